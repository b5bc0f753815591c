// Probes of the generic helpers, the generic modules, the object pool and
// the pooled prop spawner, run inside the first room.
#include "tests/Game/Scripts/GameTestScripts.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <string>

#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Helpers/OptionsPanel.h"
#include "Managed/Game/Helpers/RoomAudioSets.h"
#include "Managed/VelmoEngine.UI/UI/Controls/DefaultControls.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/Text.h"
#include "Managed/Game/Framework/GenericModules.h"
#include "Managed/Game/Framework/GenericUtilities.h"
#include "Managed/Game/Framework/ObjectPool.h"
#include "Managed/Game/Framework/PooledPropSpawner.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Mesh.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/IMGUIModule.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace GameTests
{
using namespace Game;
using VelmoEngine::Object;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

namespace
{
void Probe(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    VelmoEngine::Debug::Log((std::string("PROBE ") + text).c_str());
}

VelmoEngine::GameObject* NewObject(const char* name)
{
    VelmoEngine::GameObject* go = xentra_new<VelmoEngine::GameObject>();
    if (!go)
        xentra_raise_out_of_memory();
    go->CtorWithName(xentra_string_new(name));
    return go;
}

template<class F>
std::string Raised(F&& call)
{
    XentraException* e = CatchManaged(call);
    return e ? std::string(xentra_object_get_class(e)->GetName()) : "none";
}
} // namespace

class TestItem : public VelmoEngine::ScriptableObject
{
public:
    int32_t id = 0;
    int32_t GetId() { return id; }
};

class AvailabilityProbe : public VelmoEngine::MonoBehaviour
{
public:
    bool available = true;
    bool IsAvailable() { return available; }
};

class ProbeRegistry : public XentraObject
{
public:
    XentraListRef<XentraObject*> entries;
};

// Each member reaches the copy by a different road, if at all: count, weight, label and offset are
// registered as public fields, hidden as a private one, and stored as a private one with a
// get_Stored and set_Stored pair. The log of Copies() shows which of them were carried over.
class CopySource : public VelmoEngine::MonoBehaviour
{
public:
    int32_t count = 0;
    float weight = 0.0f;
    XentraString* label = nullptr;
    Vector3 offset{};
    int32_t hidden = 0;
    int32_t stored = 0;
    int32_t get_Stored() { return stored; }
    void set_Stored(int32_t value) { stored = value; }
};

// Counts its hook calls. State 0 has no counter, and the hooks do not call the base class, so the
// numbers reflect only how often StateBehaviour runs them.
class StateProbeModule : public StateBehaviour<Transform>
{
public:
    int32_t entered1 = 0, entered2 = 0, updates1 = 0;
    void OnEnterState1() override { ++entered1; }
    void OnEnterState2() override { ++entered2; }
    void OnUpdateState1() override { ++updates1; }
};

class AnchorProbeModule : public ChildComponentsModule<Transform>
{
};

// Counts what the pool tells it. inUse is the item's own answer, separate from the pool's list of
// items handed out: clearing it does not touch that list but marks the item as one that may be
// reclaimed.
class PoolProbeItem : public XentraObject
{
public:
    int32_t taken = 0, released = 0, firstUpdates = 0;
    bool inUse = true;
    void OnReleased() { ++released; }
    void OnFirstUpdate() { ++firstUpdates; }
    void OnTaken() { ++taken; }
    bool IsInUse() { return inUse; }
};

// Adds its modules in the init hook, runs its checks once in the deferred start and follows the
// pool and the state module through the updates after that. Modules() uses state and anchorModule
// without a test, so both must have been added by then.
class HelpersProbe : public ModularBehaviour
{
public:
    StateProbeModule* state = nullptr;
    AnchorProbeModule* anchorModule = nullptr;
    // Null until Pool() has run, which also serves as the sign for OnUpdateHook() to start
    // counting.
    ObjectPool<PoolProbeItem>* pool = nullptr;
    PoolProbeItem* tracked[2] = {};
    int32_t frames = 0;

    void OnInitHook() override
    {
        ModularBehaviour::OnInitHook();
        GetOrAddModule(state);
        GetOrAddModule(anchorModule);
    }

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        Shuffles();
        Items();
        Nearest();
        Enumeration();
        Copies();
        Modules();
        Pool();
        UnbegunSpawner();
        BrokenSpawners();
    }

    // A fair shuffle of two values swaps them half of the time, so in about 1000 of the 2000 runs,
    // with a standard deviation of about 22. A shuffle that never swaps gives 0 and one that
    // always swaps gives 2000.
    void Shuffles()
    {
        int32_t swapped = 0;
        XentraArrayRef<int32_t> pair{xentra_array_new(xentra_core_classes().int32, 2)};
        for (int i = 0; i < 2000; ++i)
        {
            // Both values are written back before each run. Otherwise the result would depend on
            // the run before and not count single swaps.
            pair.Data()[0] = 0;
            pair.Data()[1] = 1;
            ShuffleIntArray(pair);
            swapped += pair.Data()[0] == 1 ? 1 : 0;
        }
        XentraArrayRef<int32_t> ten{xentra_array_new(xentra_core_classes().int32, 10)};
        for (int32_t i = 0; i < 10; ++i)
            ten.Data()[i] = i;
        ShuffleIntArray(ten);
        // Two checks of a permutation of 0 to 9: the sum stays 45 and the ten lowest bits are all
        // set, which is 1023. If 3 had been written over 4, the sum would be 44 and bit 4 clear.
        int32_t sum = 0, seen = 0;
        for (int32_t i = 0; i < 10; ++i)
        {
            sum += ten.Data()[i];
            seen |= 1 << ten.Data()[i];
        }
        XentraListRef<int32_t> empty = NewList<int32_t>();
        Probe("helpers shuffle swapped %d of 2000 permutation %d empty pick %s", swapped, (sum == 45 && seen == 1023) ? 1 : 0,
              Raised([&] { RandomElement(empty); }).c_str());
    }

    void Items()
    {
        IdDatabase<TestItem>* db = static_cast<IdDatabase<TestItem>*>(
            VelmoEngine::ScriptableObject::CreateInstance(VelmoEngine::Generic::TypeOf<IdDatabase<TestItem> >()));
        TestItem* items[3];
        for (int32_t i = 0; i < 3; ++i)
        {
            items[i] = static_cast<TestItem*>(VelmoEngine::ScriptableObject::CreateInstance(VelmoEngine::Generic::TypeOf<TestItem>()));
            items[i]->id = 10 + i;
            ListAdd(db->items, items[i]);
        }
        // The destroyed item is not taken out of db->items, so the search for 11 has to deal with
        // an entry that is still listed but dead.
        Object::DestroyImmediate(items[1]);
        // The digits differ in meaning: for 10 and 12 a 1 means that exactly this item was found,
        // for 11 and 99 that anything was found at all.
        Probe("helpers ids 10 %d 11 %d 12 %d 99 %d", db->FindById(10) == items[0] ? 1 : 0, db->FindById(11) ? 1 : 0,
              db->FindById(12) == items[2] ? 1 : 0, db->FindById(99) ? 1 : 0);
    }

    AvailabilityProbe* Candidate(const char* name, Vector3 at, bool available)
    {
        VelmoEngine::GameObject* go = NewObject(name);
        Transform::Of(go->get_transform())->set_position(at);
        AvailabilityProbe* p = VelmoEngine::Generic::AddComponent<AvailabilityProbe>(go);
        p->available = available;
        return p;
    }

    // Three candidates stand 1, 2 and 3 units from the origin used, with the nearest one busy.
    // They are listed out of order and with a null between them, so taking the first entry, or
    // stopping at the null, would give another answer than middle.
    void Nearest()
    {
        ProbeRegistry* registry = xentra_new<ProbeRegistry>();
        registry->entries = NewList<XentraObject*>();
        AvailabilityProbe* nearBusy = Candidate("near busy", Vector3{100.0f, 0.0f, 1.0f}, false);
        AvailabilityProbe* middle = Candidate("middle", Vector3{100.0f, 0.0f, 2.0f}, true);
        AvailabilityProbe* far = Candidate("far", Vector3{100.0f, 0.0f, 3.0f}, true);
        ListAdd(registry->entries, static_cast<XentraObject*>(far));
        ListAdd(registry->entries, static_cast<XentraObject*>(nullptr));
        ListAdd(registry->entries, static_cast<XentraObject*>(nearBusy));
        ListAdd(registry->entries, static_cast<XentraObject*>(middle));
        const Vector3 origin{100.0f, 0.0f, 0.0f};
        AvailabilityProbe* found = FindNearestAvailable<AvailabilityProbe>(registry, origin, 10.0f);
        // The range equals the distance of middle exactly, so the answer shows whether the limit
        // itself is still within reach.
        AvailabilityProbe* atLimit = FindNearestAvailable<AvailabilityProbe>(registry, origin, 2.0f);
        middle->available = far->available = false;
        AvailabilityProbe* none = FindNearestAvailable<AvailabilityProbe>(registry, origin, 10.0f);
        Probe("helpers nearest %s at limit %s all busy %s", NameOf(found).c_str(), atLimit ? NameOf(atLimit).c_str() : "none",
              none ? NameOf(none).c_str() : "none");
    }

    void Enumeration()
    {
        VelmoEngine::GameObject* parent = NewObject("enumerated");
        for (const char* name : {"first", "second", "third"})
            Transform::Of(NewObject(name)->get_transform())->SetParent(Transform::Of(parent->get_transform()), false);
        std::string names;
        ForEachOfEnumerable<Transform, Transform>(Transform::Of(parent->get_transform()), [&](Transform* child) { names += NameOf(child) + " "; });
        const std::string wrong = Raised([&] { ForEachOfEnumerable<Transform, Transform>(parent, [](Transform*) {}); });
        Probe("helpers children %swrong type %s", names.c_str(), wrong.c_str());
    }

    void Copies()
    {
        VelmoEngine::GameObject* from = NewObject("copy source");
        CopySource* source = VelmoEngine::Generic::AddComponent<CopySource>(from);
        // The numbers set here all differ from the defaults of the class, so one that was not
        // copied shows as zero in the log.
        source->count = 7;
        source->weight = 2.5f;
        source->label = xentra_string_new("seven");
        source->offset = Vector3{1.0f, 2.0f, 3.0f};
        source->hidden = 9;
        source->stored = 4;
        VelmoEngine::GameObject* to = NewObject("copy destination");
        CopySource* copy = CopyComponent(source, to);
        Probe("helpers copy count %d weight %.1f label %s offset %.0f %.0f %.0f hidden %d stored %d name %s same object %d", copy->count,
              copy->weight, Utf8(copy->label).c_str(), copy->offset.x, copy->offset.y, copy->offset.z, copy->hidden, copy->stored,
              NameOf(to).c_str(), copy->get_gameObject() == to ? 1 : 0);
    }

    void Modules()
    {
        // State 1 is set twice in a row, so entered1 shows whether setting the current state
        // enters it again. State 1 is also the last one set, and OnUpdateHook() later logs how
        // many updates it got.
        state->SetState(0);
        state->SetState(1);
        state->SetState(1);
        Probe("modules state %d entered1 %d entered2 %d anchor is owner %d component %d", state->get_State(), state->entered1, state->entered2,
              anchorModule->anchor == cachedTransform ? 1 : 0, anchorModule->component == cachedTransform ? 1 : 0);
    }

    // Declared here and defined further down, because their bodies need the complete TestProp and
    // TestSpawner classes.
    void UnbegunSpawner();
    void BrokenSpawners();

    // The first item is taken with Get() and the other two with GetTracked(); only the tracked
    // ones are kept in the probe, so that their first updates can be read again on the next frame.
    void Pool()
    {
        pool = ObjectPool<PoolProbeItem>::New(2, 5, nullptr);
        PoolProbeItem* a = pool->Get();
        tracked[0] = pool->GetTracked();
        tracked[1] = pool->GetTracked(); // the free stack is empty: a third item
        pool->Update();
        pool->Update(); // the frame's update already ran with the first take
        Probe("pool created %d in use %d first updates %d taken %d", pool->createdCount, pool->GetInUseCount(), tracked[0]->firstUpdates,
              a->taken);
    }

    // Updates run from the start frame; the deferred start comes a frame later.
    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        if (!pool)
            return;
        ++frames;
        if (frames == 1)
        {
            // Two updates within one frame again. Set against the number Pool() logged, the counts
            // show whether each tracked item got its first update once, however often the pool is
            // updated.
            pool->Update();
            pool->Update();
            Probe("pool next frame first updates %d %d", tracked[0]->firstUpdates, tracked[1]->firstUpdates);
            // Five handed out, every one idle: the next take reclaims three.
            pool->Get();
            pool->Get();
            // Only the items' own flags are cleared; the pool is not told. If the next take
            // reclaims three of the five and hands one out, 5 - 3 + 1 leaves 3 in use.
            XentraListRef<PoolProbeItem*> inUse{pool->GetInUseItems()};
            for (int32_t i = 0; i < inUse.Count(); ++i)
                inUse.At(i)->inUse = false;
            pool->Get();
            Probe("pool reclaimed in use %d created %d %s", pool->GetInUseCount(), pool->createdCount, Utf8(pool->ToString()).c_str());
        }
        if (frames == 10)
            Probe("modules state 1 updates %d", state->updates1);
    }
};

// ---- the spawner -----------------------------------------------------------------

class TestProp : public PooledProp
{
public:
    void EnterState(int32_t value) override
    {
        PooledProp::EnterState(value);
        Probe("prop %d state %d", get_gameObject()->GetInstanceID(), value);
    }
};

class TestSpawner : public PooledPropSpawner<TestProp>
{
public:
    void OnBeginHook() override
    {
        PooledPropSpawner<TestProp>::OnBeginHook();
        Probe("spawner begin hook");
    }
    void SpawnIntoSlots(int32_t index) override
    {
        PooledPropSpawner<TestProp>::SpawnIntoSlots(index);
        PooledProp* item = slots.Data()[0]->item;
        Probe("spawner slot 0 prop %d created %d value %.2f config %s parent %s", item->get_gameObject()->GetInstanceID(), pool->createdCount,
              item->spawnValue, item->config ? Utf8(item->config->label).c_str() : "none",
              NameOf(Transform::Of(item)->get_parent()).c_str());
    }
};

// A spawner made on an inactive object has not begun: its constructor has
// set its float setting and made its request list, which hands out a
// request it owns.
void HelpersProbe::UnbegunSpawner()
{
    VelmoEngine::GameObject* host = NewObject("Unbegun Spawner");
    // The order matters: the host is switched off before the component is added, so the spawner
    // does not begin.
    host->SetActive(false);
    TestSpawner* made = VelmoEngine::Generic::AddComponent<TestSpawner>(host);
    // -1 marks a missing list and so differs from 0, an empty one. The count is taken before
    // GetFreeRequest(), so that the second count shows whether the request was added to the list.
    const int32_t before = made->requests ? made->requests.Count() : -1;
    SpawnRequest<TestProp>* request = made->requests ? made->GetFreeRequest() : nullptr;
    Probe("spawner unbegun parameter %.2f requests %d free request %s, then %d", made->parameter, before,
          request && request->owner == made && !request->active ? "owned" : "none", made->requests ? made->requests.Count() : -1);
}

// Spawners set up wrongly in a scene raise the runtime's errors: without a
// pool, with a missing slot, with a slot whose anchors are missing or empty.
void HelpersProbe::BrokenSpawners()
{
    // Puts one missing piece in place between calls, so that each spawn() meets a different lack:
    // first no pool, then a null slot entry, then a slot without anchors, and last an anchor array
    // of length zero. Changing the order of these steps changes which error each name in the log
    // belongs to.
    VelmoEngine::GameObject* host = NewObject("Broken Spawner");
    host->SetActive(false);
    TestSpawner* made = VelmoEngine::Generic::AddComponent<TestSpawner>(host);
    VelmoEngine::GameObject* prefabHost = NewObject("Broken Spawner Prefab");
    prefabHost->SetActive(false);
    made->prefab = VelmoEngine::Generic::AddComponent<TestProp>(prefabHost);
    SpawnSlot* slot = xentra_new<SpawnSlot>();
    slot->Ctor();
    made->slots = XentraArrayRef<SpawnSlot*>{xentra_array_new(XentraClassBinding<SpawnSlot>::klass, 1)};
    // The qualified name calls the base body directly and passes by TestSpawner's override, which
    // would go on to read the item of slot 0.
    auto spawn = [&] { return Raised([&] { made->PooledPropSpawner<TestProp>::SpawnIntoSlots(-1); }); };
    const std::string noPool = spawn();
    made->pool = ObjectPool<TestProp>::New(0, 20, PoolFactory::Create(made, "CreateProp"));
    const std::string noSlot = spawn();
    made->slots.Data()[0] = slot;
    const std::string noAnchors = spawn();
    slot->anchors = XentraArrayRef<Transform*>{xentra_array_new(XentraClassBinding<Transform>::klass, 0)};
    Probe("spawner broken pool %s slot %s anchors %s empty anchors %s", noPool.c_str(), noSlot.c_str(), noAnchors.c_str(), spawn().c_str());
}

// ---- the touch time module --------------------------------------------------------

class TouchTimeOwner;

class TouchTimeProbeModule : public TouchTimeModule<TouchTimeOwner>
{
public:
    void OnAttachHook() override
    {
        TouchTimeModule<TouchTimeOwner>::OnAttachHook();
        CacheOwnerComponent();
    }
};

// A unit cube's renderer at the owner's place is its renderer set; a
// handler ahead of every other claims each touch, so the module only sees
// claimed records. Each change of the module's last touch time is logged.
class TouchTimeOwner : public ModularBehaviour
{
public:
    RendererSet* rendererSet = nullptr;
    TouchTimeProbeModule* touchTime = nullptr;
    // Minus infinity is also the module's expected time before the first touch. The two compare
    // equal, so OnUpdateHook() logs nothing until a touch has been recorded.
    float seen = -std::numeric_limits<float>::infinity();

    void OnInitHook() override
    {
        ModularBehaviour::OnInitHook();
        VelmoEngine::Mesh* cube = xentra_new<VelmoEngine::Mesh>();
        cube->Ctor();
        XentraArrayRef<Vector3> corners{xentra_array_new(XentraClassOf<Vector3>::Get(), 8)};
        // The bits of i choose the signs: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 is
        // binary 101 and so lies at 0.5, -0.5, 0.5.
        for (int32_t i = 0; i < 8; ++i)
            corners.Data()[i] = Vector3{i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f};
        cube->set_vertices(corners);
        XentraArrayRef<int32_t> triangles{xentra_array_new(xentra_core_classes().int32, 6)};
        // Two triangles, not a closed cube: 0 1 2 lies on the side at z = -0.5 and 5 6 7 on the
        // one at z = 0.5. As they include the opposite corners 0 and 7, they still span the full
        // unit box.
        const int32_t indices[6] = {0, 1, 2, 5, 6, 7};
        std::copy(indices, indices + 6, triangles.Data());
        cube->set_triangles(triangles);
        VelmoEngine::Generic::AddComponent<VelmoEngine::MeshFilter>(get_gameObject())->set_sharedMesh(cube);
        rendererSet = xentra_new<RendererSet>();
        rendererSet->renderers = XentraArrayRef<VelmoEngine::Renderer*>{xentra_array_new(XentraClassBinding<VelmoEngine::Renderer>::klass, 1)};
        rendererSet->renderers.Data()[0] = VelmoEngine::Generic::AddComponent<VelmoEngine::MeshRenderer>(get_gameObject());
        GetOrAddModule(touchTime);
    }
    void OnBeginHook() override
    {
        ModularBehaviour::OnBeginHook();
        // The handler is bound by the name ClaimAll, so the registration below has to list the
        // method under exactly this name. INT32_MAX is the largest order an int32_t can hold.
        TouchInputAddHandler(TouchHandlerDelegate::Create(this, "ClaimAll"), INT32_MAX);
    }
    void ClaimAll(XentraList* touches)
    {
        XentraListRef<TouchRecord*> list{touches};
        for (int32_t i = 0; i < list.Count(); ++i)
            list.At(i)->claimed = true;
    }
    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        const float start = touchTime->GetLastTouchTime();
        Probe("touch time starts %s, component %d", std::isinf(start) && start < 0 ? "-inf" : "set", touchTime->component == this ? 1 : 0);
    }
    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        const float now = touchTime->GetLastTouchTime();
        if (now == seen)
            return;
        seen = now;
        Probe("touched at %.2f", now);
    }
};

// Logs the key-down events its GUI passes see, as the script reads them,
// and owns two focusable controls (ids 1 and 2): each change of the one
// with keyboard focus is logged.
class GuiKeyProbe : public VelmoEngine::MonoBehaviour
{
public:
    int32_t focused = 0;
    void OnGUI()
    {
        VelmoEngine::Event* e = VelmoEngine::Event::get_current();
        if (e && e->get_type() == 4)
            Probe("gui key %s", Utf8(e->ToString()).c_str());
        // Both controls are added on every pass, whether or not the first has the focus; leaving
        // the loop early would drop the second. 0 means that neither has it.
        int32_t now = 0;
        for (int32_t id : {1, 2})
            now = VelmoEngine::GUIUtility::AddFocusableControl(id) ? id : now;
        if (now != focused)
            Probe("gui focus %d", now);
        focused = now;
    }
};

class TestDragController : public VelmoEngine::MonoBehaviour
{
public:
    void Carry(VelmoEngine::GameObject* carried, TouchRecord* touch)
    {
        Probe("carried %d finger %d", carried->GetInstanceID(), touch->fingerId);
    }
};

// Wakes after the game root (its execution order is first) and reads the
// sound bank cache as the rooms' behaviours do in their wake.
class SoundBankWakeProbe : public VelmoEngine::MonoBehaviour
{
public:
    // Only reads the cache and asks for slots 1 to 9; slot 0 is left out of the line. Each filled
    // slot is logged by its number, so with slots 2 and 5 filled the line ends in 2 5.
    void Awake()
    {
        std::string slots;
        for (int i = 1; i < 10; ++i)
            if (SoundBankCache::Slot(i))
                slots += " " + std::to_string(i);
        Probe("sound bank at wake: shared %d, room slots%s", Object::op_Implicit(SoundBankCache::shared) ? 1 : 0,
              slots.empty() ? " none" : slots.c_str());
    }
};

// The gap between 1 and 4 matters to the option tests: High is the third name, index 2, but has
// the value 4, so a mix-up of index and value shows at once. Low and Medium have the same number
// for both.
enum class ProbeQuality : int32_t
{
    Low = 0,
    Medium = 1,
    High = 4
};

class ProbeOptionsPage : public OptionsPage
{
public:
    void Initialize() override { Probe("options page initialised, panel %d", Object::op_Implicit(panel) ? 1 : 0); }
};

// The options panel's generic pieces over a drop-down made by the UI
// library's default controls: the enum drop-down, the option cache by key
// and section, an option's value from the drop-down and back, the lock,
// pages and the disabled panel.
class OptionsProbe : public VelmoEngine::MonoBehaviour
{
public:
    // No member of ProbeQuality is -1, so this value in the log means that the callback was not
    // run.
    int32_t picked = -1;

    void OnQuality(ProbeQuality q) { picked = static_cast<int32_t>(q); }

    // Gives, for example, Low,Medium,High value 2: the texts in list order and then the selected
    // index, which is not the enum's value.
    static std::string Shown(VelmoEngine::UI::Dropdown* d)
    {
        std::string options;
        XentraListRef<VelmoEngine::UI::Dropdown::OptionData*> list = d->get_options();
        for (int32_t i = 0; i < list.Count(); ++i)
            options += std::string(i ? "," : "") + xentra_string_to_utf8(list.At(i)->get_text()).c_str();
        return options + " value " + std::to_string(d->get_value());
    }

    static std::string ParentName(VelmoEngine::Component* c)
    {
        Transform* parent = Transform::Of(c)->get_parent();
        return parent ? xentra_string_to_utf8(parent->get_name()).c_str() : "none";
    }

    // A single long scenario in which steps build on the state earlier ones left: the option made
    // for the key is then changed by a choice, by SetValue and under the lock. Moving a step can
    // change the numbers logged after it.
    void Start()
    {
        VelmoEngine::GameObject* host = xentra_new<VelmoEngine::GameObject>();
        host->CtorWithName(xentra_string_new("Options"));
        OptionsPanel* panel = VelmoEngine::Generic::AddComponent<OptionsPanel>(host);
        panel->defaultContainer = Transform::Of(host->get_transform());
        VelmoEngine::UI::DefaultControls::Resources none = {};
        panel->dropdownPrefab = VelmoEngine::UI::DefaultControls::CreateDropdown(none);
        panel->dropdownPrefab->SetActive(false);
        Probe("options panel enabled %d", OptionsPanel::IsEnabled() ? 1 : 0);

        // The enum drop-down tells the callback the member of the chosen name.
        auto* callback = static_cast<ValueChanged<ProbeQuality>*>(
            NewDelegate(XentraClassOf<ValueChanged<ProbeQuality> >::Get(), this, "OnQuality", 1));
        // High is the third name, so as the start choice it should show as index 2. The last
        // argument is null, and the parent's name in the log shows where the drop-down was put
        // without it.
        VelmoEngine::UI::Dropdown* quality = panel->AddEnumDropdown<ProbeQuality>(xentra_string_new("Quality"), callback, ProbeQuality::High, nullptr);
        Probe("enum dropdown %s name %s active %d under %s", Shown(quality).c_str(), xentra_string_to_utf8(quality->get_gameObject()->get_name()).c_str(),
              quality->get_gameObject()->get_activeSelf() ? 1 : 0, ParentName(quality).c_str());
        quality->set_value(1);
        Probe("enum dropdown picked %d", picked);

        // The option of a key: made once, under its label's section.
        XentraString* key = xentra_string_new("probe.quality");
        ProbeQuality first = OptionsPanel::GetOption<EnumOption<ProbeQuality> >(key, ProbeQuality::Medium, xentra_string_new("Graphics"));
        // Asks for the same key with another default. An option kept from the first call answers
        // Medium, 1, again; one made anew would answer Low, 0.
        ProbeQuality second = OptionsPanel::GetOption<EnumOption<ProbeQuality> >(key, ProbeQuality::Low, xentra_string_new("Graphics"));
        auto* option = static_cast<EnumOption<ProbeQuality>*>(OptionsPanel::options->get_Item(key));
        Probe("option %d %d index %d names %d section %s control under %s shows %s", static_cast<int>(first), static_cast<int>(second),
              option->selectedIndex, option->names.Count(), xentra_string_to_utf8(option->section->get_name()).c_str(),
              ParentName(option->dropdown).c_str(), Shown(option->dropdown).c_str());
        // A choice in the drop-down becomes the option's value.
        OptionsPanel::stamp = 7;
        // Index 2 has to come back as High, 4, not as 2. The stamp was set to 7 just before, so
        // the number logged shows whether the choice marked the option with it.
        option->dropdown->set_value(2);
        Probe("option after choice %d index %d stamp %d answer %d", static_cast<int>(option->value), option->selectedIndex, option->stamp,
              static_cast<int>(OptionsPanel::GetOption<EnumOption<ProbeQuality> >(key, ProbeQuality::Low, xentra_string_new("Graphics"))));
        // SetValue: the current value changes nothing; another shows in the
        // drop-down; a locked panel keeps the value.
        const ProbeQuality same = option->SetValue(ProbeQuality::High);
        const ProbeQuality low = option->SetValue(ProbeQuality::Low);
        // The lock covers a single call and is released at once, since the steps below use the
        // same panel. The option stood at Low before it, so a refused Medium logs 0 and leaves the
        // drop-down at index 0.
        panel->optionsLocked = true;
        const ProbeQuality locked = option->SetValue(ProbeQuality::Medium);
        panel->optionsLocked = false;
        Probe("option set %d %d %d dropdown %d", static_cast<int>(same), static_cast<int>(low), static_cast<int>(locked), option->dropdown->get_value());
        // Pages and the instance call.
        panel->AddPage<ProbeOptionsPage>();
        // The page count is added, not assigned, so a callback run twice would double the number
        // and one not run at all would leave 0.
        int calls = 0;
        OptionsPanel::InvokeOnInstance([&calls](OptionsPanel* p) { calls += p->pages.Count(); });
        // A disabled panel answers the default.
        panel->set_enabled(false);
        // This key was not used before, so no kept option can supply the answer: the default
        // Medium gives 1.
        Probe("options pages %d, disabled answer %d", calls,
              static_cast<int>(OptionsPanel::GetOption<EnumOption<ProbeQuality> >(xentra_string_new("probe.other"), ProbeQuality::Medium,
                                                                                   xentra_string_new("Graphics"))));
    }
};

// The order matters for classes that build on one another: an enum comes before its option class,
// and a base module or pool before the class or field that uses it. Methods that are bound by
// name, such as OnQuality and ClaimAll, have to be listed here under that name.
void RegisterHelperProbes(XentraImage* image)
{
    XentraClassBuilder<ProbeQuality>(image, "GameTests", "ProbeQuality")
        .Value("Low", ProbeQuality::Low)
        .Value("Medium", ProbeQuality::Medium)
        .Value("High", ProbeQuality::High);
    EnumOption<ProbeQuality>::RegisterClass(image, "ProbeQuality");
    XentraClassBuilder<ProbeOptionsPage, OptionsPage>(image, "GameTests", "ProbeOptionsPage")
        .Method("Initialize", &ProbeOptionsPage::Initialize, kXentraMethodPublic | kXentraMethodVirtual);
    XentraClassBuilder<OptionsProbe, VelmoEngine::MonoBehaviour>(image, "GameTests", "OptionsProbe")
        .Method("OnQuality", &OptionsProbe::OnQuality)
        .Method("Start", &OptionsProbe::Start, kXentraMethodPrivate);
    XentraClassBuilder<SoundBankWakeProbe, VelmoEngine::MonoBehaviour>(image, "GameTests", "SoundBankWakeProbe")
        .Method("Awake", &SoundBankWakeProbe::Awake, kXentraMethodPrivate);
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<TestItem, VelmoEngine::ScriptableObject>(image, "GameTests", "TestItem")
        .Implements(IdentifiedItemInterface())
        .Field("id", &TestItem::id)
        .Method("GetId", &TestItem::GetId, slot);
    IdDatabase<TestItem>::RegisterClass(image, "IdDatabase`1<TestItem>");
    XentraClassBuilder<AvailabilityProbe, VelmoEngine::MonoBehaviour>(image, "GameTests", "AvailabilityProbe")
        .Field("available", &AvailabilityProbe::available);
    XentraClassBuilder<ProbeRegistry, XentraObject>(image, "GameTests", "ProbeRegistry");
    // The private flags on hidden and stored are part of the test: making them public would change
    // what Copies() is there to show.
    XentraClassBuilder<CopySource, VelmoEngine::MonoBehaviour>(image, "GameTests", "CopySource")
        .Field("count", &CopySource::count)
        .Field("weight", &CopySource::weight)
        .Field("label", &CopySource::label)
        .Field("offset", &CopySource::offset)
        .Field("hidden", &CopySource::hidden, kXentraFieldPrivate)
        .Field("stored", &CopySource::stored, kXentraFieldPrivate)
        .Method("get_Stored", &CopySource::get_Stored)
        .Method("set_Stored", &CopySource::set_Stored);
    OwnerComponentModule2<Transform>::RegisterClass(image, "OwnerComponentModule2`1<Transform>");
    StateBehaviour<Transform>::RegisterClass(image, "StateBehaviour`1<Transform>");
    XentraClassBuilder<StateProbeModule, StateBehaviour<Transform> >(image, "GameTests", "StateProbeModule")
        .Method("OnEnterState1", &StateProbeModule::OnEnterState1, slot)
        .Method("OnEnterState2", &StateProbeModule::OnEnterState2, slot)
        .Method("OnUpdateState1", &StateProbeModule::OnUpdateState1, slot);
    OwnerComponentModule<Transform>::RegisterClass(image, "OwnerComponentModule`1<Transform>");
    ChildComponentsModule<Transform>::RegisterClass(image, "ChildComponentsModule`1<Transform>");
    XentraClassBuilder<AnchorProbeModule, ChildComponentsModule<Transform> >(image, "GameTests", "AnchorProbeModule");
    XentraClassBuilder<PoolProbeItem, XentraObject>(image, "GameTests", "PoolProbeItem").Implements(PoolItemInterface());
    ObjectPool<PoolProbeItem>::RegisterClass(image, "ObjectPool`1<PoolProbeItem>");
    XentraClassBuilder<HelpersProbe, ModularBehaviour>(image, "GameTests", "HelpersProbe")
        .Field("state", &HelpersProbe::state, kXentraFieldPrivate)
        .Field("anchorModule", &HelpersProbe::anchorModule, kXentraFieldPrivate)
        .Field("pool", &HelpersProbe::pool, kXentraFieldPrivate);
    // TestProp comes first, as the spawner's generic class is made for it and TestSpawner in turn
    // derives from that.
    XentraClassBuilder<TestProp, PooledProp>(image, "GameTests", "TestProp").Method("EnterState", &TestProp::EnterState, slot);
    PooledPropSpawner<TestProp>::RegisterClass(image, "TestProp");
    XentraClassBuilder<TestSpawner, PooledPropSpawner<TestProp> >(image, "GameTests", "TestSpawner")
        .Method("OnBeginHook", &TestSpawner::OnBeginHook, slot)
        .Method("SpawnIntoSlots", &TestSpawner::SpawnIntoSlots, slot);
    // The module's fields name its owner's class, so the owner's field of the
    // module follows the module.
    XentraClass* touchOwner = XentraClassBuilder<TouchTimeOwner, ModularBehaviour>(image, "GameTests", "TouchTimeOwner")
                                  .Field("rendererSet", &TouchTimeOwner::rendererSet, kXentraFieldPrivate)
                                  .Method("OnInitHook", &TouchTimeOwner::OnInitHook, slot)
                                  .Method("OnBeginHook", &TouchTimeOwner::OnBeginHook, slot)
                                  .Method("OnDeferredStartHook", &TouchTimeOwner::OnDeferredStartHook, slot)
                                  .Method("OnUpdateHook", &TouchTimeOwner::OnUpdateHook, slot)
                                  .Method("ClaimAll", &TouchTimeOwner::ClaimAll);
    OwnerComponentModule<TouchTimeOwner>::RegisterClass(image, "OwnerComponentModule`1<TouchTimeOwner>");
    TouchTimeModule<TouchTimeOwner>::RegisterClass(image, "TouchTimeModule`1<TouchTimeOwner>");
    XentraClassBuilder<TouchTimeProbeModule, TouchTimeModule<TouchTimeOwner> >(image, "GameTests", "TouchTimeProbeModule")
        .Method("OnAttachHook", &TouchTimeProbeModule::OnAttachHook, slot);
    // Opens the class made above a second time through the kept pointer and adds the one field
    // that had to wait for its type.
    XentraClassBuilder<TouchTimeOwner>(touchOwner).Field("touchTime", &TouchTimeOwner::touchTime, kXentraFieldPrivate);
    XentraClassBuilder<GuiKeyProbe, VelmoEngine::MonoBehaviour>(image, "GameTests", "GuiKeyProbe")
        .Method("OnGUI", &GuiKeyProbe::OnGUI, kXentraMethodPrivate);
    XentraClassBuilder<TestDragController, VelmoEngine::MonoBehaviour>(image, "GameTests", "TestDragController")
        .Method("Carry", &TestDragController::Carry);
}
} // namespace GameTests
