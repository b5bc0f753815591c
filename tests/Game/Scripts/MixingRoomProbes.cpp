// Probes of the mixing room's pieces in the first room: colour groups on
// private material copies, and the bubble row's pool driven by direct calls.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/SaveModules.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/Game/Helpers/TrailPools.h"
#include "Managed/Game/MixingRoom/BalloonPool.h"
#include "Managed/Game/MixingRoom/Balloons.h"
#include "Managed/Game/MixingRoom/BubbleQueue.h"
#include "Managed/Game/MixingRoom/ColorGroups.h"
#include "Managed/Game/MixingRoom/DrainLever.h"
#include "Managed/Game/MixingRoom/LiquidVessel.h"
#include "Managed/Game/MixingRoom/LookAtModule.h"
#include "Managed/Game/MixingRoom/LookTargetPicker.h"
#include "Managed/Game/MixingRoom/MaterialInstanceSet.h"
#include "Managed/Game/MixingRoom/MeshBaker.h"
#include "Managed/Game/MixingRoom/MixCreature.h"
#include "Managed/Game/MixingRoom/CreatureAnimatorModule.h"
#include "Managed/Game/MixingRoom/CreatureLook.h"
#include "Managed/Game/MixingRoom/CreatureMaker.h"
#include "Managed/Game/MixingRoom/CreatureSkin.h"
#include "Managed/Game/MixingRoom/SpotSet.h"
#include "Managed/Game/MixingRoom/ValueSource.h"
#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Helpers/CurveTypes.h"
#include "Managed/Game/MixingRoom/MixRecipe.h"
#include "Managed/Game/MixingRoom/MixRoomContent.h"
#include "Managed/Game/MixingRoom/MixingVessel.h"
#include "Managed/Game/MixingRoom/PaletteTextureGrid.h"
#include "Managed/Game/Helpers/TouchDrag.h"
#include "Managed/Game/MixingRoom/PouringBottle.h"
#include "Managed/Game/Core/CameraRig.h"
#include "Managed/Game/MixingRoom/RoomGuide.h"
#include "Managed/Game/MixingRoom/RoomModules.h"
#include "Managed/Game/Core/InteractionServices.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Particles/ParticleEffects.h"
#include "Managed/Game/Particles/ParticleRig.h"
#include "Managed/Game/Particles/ParticleTriggerSounds.h"
#include "Managed/Game/Particles/SplatDecals.h"
#include "Managed/Game/Shared/SmallTypes.h"
#include "Managed/Game/Props/BeatMaterial.h"
#include "Managed/Game/Touch/TouchSpinner.h"
#include "Managed/Game/Props/TouchGrab.h"
#include "Managed/Game/Props/TouchInstrument.h"
#include "Managed/Game/CreatureRoom/MusicAssets.h"
#include "Managed/Game/Core/Collectibles.h"
#include "Managed/Game/Framework/MusicManager.h"
#include "Managed/Game/Helpers/LevelContent.h"
#include "Managed/Game/Shared/GameConstants.h"
#include "Managed/Game/Shared/SmallBehaviours.h"
#include "Managed/Game/Props/WobblyChain.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Runtime/Utilities/Random.h"
#include "Managed/Game/Props/RoomSnapshot.h"
#include "Managed/Game/Props/ToyHolder.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/AnimatorApi.h"
#include "Managed/VelmoEngine/AudioModule.h"
#include "Managed/VelmoEngine/Texture.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mesh.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/Sprite.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "tests/Game/Scripts/ProbeSupport.h"

namespace GameTests
{
using namespace Game;
using VelmoEngine::Color;
using VelmoEngine::GameObject;
using VelmoEngine::Material;
using VelmoEngine::Object;
using VelmoEngine::Renderer;
using VelmoEngine::Transform;

namespace
{
// A curve straight between the points.
VelmoEngine::AnimationCurve* Straight(std::initializer_list<std::pair<float, float> > points)
{
    // The points are copied into a vector because the loop reads the neighbours p[i - 1] and p[i +
    // 1] by index, which an initializer_list does not offer.
    const std::vector<std::pair<float, float> > p(points);
    const int n = static_cast<int>(p.size());
    XentraArrayRef<VelmoEngine::Keyframe> keys{xentra_array_new(XentraClassBinding<VelmoEngine::Keyframe>::klass, static_cast<uint32_t>(n))};
    for (int i = 0; i < n; ++i)
    {
        // The slope of the line arriving from the previous point, and below it the slope of the
        // line leaving for the next. For the points (0, 0), (0.5, 1), (1, 0) the middle key gets 2
        // in and -2 out, a sharp corner. Two points at the same time would divide by zero, so the
        // times have to rise strictly.
        const float in = i > 0 ? (p[i].second - p[i - 1].second) / (p[i].first - p[i - 1].first) : 0.0f;
        const float out = i < n - 1 ? (p[i + 1].second - p[i].second) / (p[i + 1].first - p[i].first) : 0.0f;
        // An end key has a neighbour on one side alone, so that side's slope is used for both of
        // its tangents. A single point gets 0 on both sides.
        keys.At(i).CtorWithTangents(p[i].first, p[i].second, i > 0 ? in : out, i < n - 1 ? out : in);
    }
    // Allocation and construction are two separate calls for these runtime objects: xentra_new
    // gives the object, and the constructor call that follows fills it with the keys.
    VelmoEngine::AnimationCurve* curve = xentra_new<VelmoEngine::AnimationCurve>();
    VelmoEngine::CurveMembers::CtorWithKeys(curve, keys);
    return curve;
}

// Makes an asset object through the engine's CreateInstance by its runtime type. The result comes
// back as the base type, and the static cast is sound because the type asked for is T itself.
template<class T>
T* NewAssetOf()
{
    return static_cast<T*>(VelmoEngine::ScriptableObject::CreateInstance(VelmoEngine::Generic::TypeOf<T>()));
}

// Returns the object's transform, first moving it under the parent if there is one. With a null
// parent the object stays where it was created, so callers also use this as a short way from
// object to transform.
Transform* Under(GameObject* child, Transform* parent)
{
    Transform* t = Transform::Of(child->get_transform());
    if (parent)
        t->SetParent(parent, false);
    return t;
}

// Makes an active object, parents it, and adds the renderer last. It returns the renderer and not
// the object, since callers go on to set its material or store it in a renderer field.
template<class R>
R* NewRendererObject(const char* name, Transform* parent)
{
    GameObject* go = NewProbeObject(name, true);
    Under(go, parent);
    return VelmoEngine::Generic::AddComponent<R>(go);
}

// The first material of the room's renderers.
Material* SceneMaterial()
{
    // Walks the renderers in the order the engine returns them and takes the first live shared
    // material. The result is the room's own material, not a copy, so a caller that recoloured it
    // would recolour the room; it is null when no renderer has one.
    XentraArrayRef<Renderer*> scene = VelmoEngine::Generic::FindObjectsOfType<Renderer>();
    for (uint32_t i = 0; i < scene.Length(); ++i)
        if (Object::op_Implicit(scene.At(static_cast<int32_t>(i))->get_sharedMaterial()))
            return scene.At(static_cast<int32_t>(i))->get_sharedMaterial();
    return nullptr;
}

// Formats a colour to two decimals for the report lines, for example "0.20 0.20 0.20 0.50". The
// string is returned by value, so calling c_str() on it inside a ProbeLine call holds until that
// call ends.
std::string Rgba(Color c)
{
    char text[64];
    snprintf(text, sizeof(text), "%.2f %.2f %.2f %.2f", c.r, c.g, c.b, c.a);
    return text;
}
} // namespace

// Two groups of key 1 over three line renderers sharing one material; a
// flash of (0.5, 0, 0, 1) on a curve rising to 1 at 0.5 s and back to 0 at
// 1 s. Then a key without groups, and the copies' release at teardown.
class ColorGroupProbe : public ModularBehaviour
{
public:
    // Null before the deferred start and again once the last check has been reported; the update
    // hook does nothing in both cases.
    ColorGroupSet* set = nullptr;
    // The material all three renderers start with. Its colour is read again during the flash, to
    // compare it with the colours of the groups' copies.
    Material* shared = nullptr;
    Renderer* first = nullptr;
    Renderer* second = nullptr;
    Renderer* third = nullptr;
    // The material found on the first renderer once the set is active. It is remembered apart from
    // the set, so that its release can be tested after the set's object has been destroyed.
    Material* firstCopy = nullptr;
    // The game time of the previous update, which lets the timed steps fire on the one frame that
    // crosses their moment.
    float lastTime = 0.0f;
    // When the flash was asked for, or -1 before that. The later checks are timed from this moment
    // and not from a fixed clock time, so they keep their distance from the flash when a frame
    // runs late.
    float flashAt = -1.0f;

    // Builds one group with the given key. Null members are stored as they come and still count
    // toward the array's length, so {first, nullptr, second} gives three entries with a gap in the
    // middle.
    ColorGroupModule* Group(int32_t key, std::initializer_list<Renderer*> members)
    {
        ColorGroupModule* group = NewModule<ColorGroupModule>();
        group->groupKey = key;
        // Up to 1 at half a second and back to 0 at one second: a quarter of a second in, the
        // curve stands at 0.5, which is where the rising check reads the colours.
        group->flashCurve = Straight({{0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 0.0f}});
        group->renderers = NewArray<Renderer*>(static_cast<int32_t>(members.size()));
        int32_t i = 0;
        for (Renderer* r : members)
            group->renderers.At(i++) = r;
        return group;
    }

    void OnDeferredStartHook() override
    {
        // The base class's hook runs first, as in the other overrides here, so the behaviour's own
        // work is done before the probe adds to it.
        ModularBehaviour::OnDeferredStartHook();
        // A material of the room whose shader has the colour property.
        XentraString* colour = xentra_string_new("_Color");
        Material* base = nullptr;
        // The search stops at the first material with the property, because the loop condition
        // also tests that nothing has been found yet. A material without the colour property would
        // leave the colour reads further on with nothing to report.
        XentraArrayRef<Renderer*> scene = VelmoEngine::Generic::FindObjectsOfType<Renderer>();
        for (uint32_t i = 0; i < scene.Length() && !base; ++i)
        {
            Material* m = scene.At(static_cast<int32_t>(i))->get_sharedMaterial();
            if (Object::op_Implicit(m) && m->HasProperty(colour))
                base = m;
        }
        ProbeLine("groups base %d", base ? 1 : 0);
        // The probe takes its own copy of the room's material before recolouring it, so the
        // renderers of the room keep their look. The half alpha differs from the flash's alpha of
        // 1, which makes a change of alpha visible in the report too.
        shared = xentra_new<Material>();
        shared->CtorWithMaterial(base);
        shared->SetColor(xentra_string_new("_Color"), Color{0.2f, 0.2f, 0.2f, 0.5f});
        first = NewRendererObject<VelmoEngine::LineRenderer>("GroupA1", nullptr);
        second = NewRendererObject<VelmoEngine::LineRenderer>("GroupA2", nullptr);
        third = NewRendererObject<VelmoEngine::LineRenderer>("GroupB1", nullptr);
        for (Renderer* r : {first, second, third})
            r->set_sharedMaterial(shared);
        // The object is created inactive so that both groups are in place by the time it is
        // switched on. Activating it first would start the set with an empty group list.
        GameObject* go = NewProbeObject("ColorGroups", false);
        set = VelmoEngine::Generic::AddComponent<ColorGroupSet>(go);
        set->groups = NewArray<ColorGroupModule*>(2);
        // Both groups carry key 1, so one SetGroupColor call has to reach two separate groups. The
        // null between the two renderers checks that a gap in the list is passed over.
        set->groups.At(0) = Group(1, {first, nullptr, second});
        set->groups.At(1) = Group(1, {third});
        go->SetActive(true);
        // Read after the activation, since the line below expects the renderers to hold the
        // groups' copies by now and no longer the shared material.
        firstCopy = first->get_sharedMaterial();
        // Within a group the renderers must share one copy, while the other group has a copy of
        // its own. The second flag also asks that the copy is not the original shared material.
        ProbeLine("groups copies shared %d distinct %d start %s", first->get_sharedMaterial() == second->get_sharedMaterial() ? 1 : 0,
                  first->get_sharedMaterial() != third->get_sharedMaterial() && firstCopy != shared ? 1 : 0,
                  Rgba(set->groups.At(0)->startColour).c_str());
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        if (!set)
            return;
        const float now = VelmoEngine::Time::get_time();
        // True on a single frame, the one with lastTime < when <= now. With a last frame at 0.99 s
        // and this one at 1.01 s, at(1.0f) holds now and no longer on the next frame, because
        // lastTime is then 1.01.
        auto at = [&](float when) { return lastTime < when && now >= when; };
        XentraString* colour = xentra_string_new("_Color");
        if (at(1.0f))
        {
            // No group has key 7, so this call has nothing to change. It comes before the real
            // flash so that any effect it had would show in the colours reported later.
            set->SetGroupColor(7, Color{1, 1, 1, 1});
            set->SetGroupColor(1, Color{0.5f, 0.0f, 0.0f, 1.0f});
            flashAt = now;
        }
        if (flashAt >= 0.0f && at(flashAt + 0.25f))
            ProbeLine("groups rising %s %s %s shared %s", Rgba(first->get_sharedMaterial()->GetColor(colour)).c_str(),
                      Rgba(second->get_sharedMaterial()->GetColor(colour)).c_str(), Rgba(third->get_sharedMaterial()->GetColor(colour)).c_str(),
                      Rgba(shared->GetColor(colour)).c_str());
        if (flashAt >= 0.0f && at(flashAt + 1.5f))
        {
            // One and a half seconds after the flash began is well past the curve's end at one
            // second, so the colour should be back and the group idle. A negative flashTime is how
            // a group says that no flash is running.
            ProbeLine("groups after %s idle %d", Rgba(first->get_sharedMaterial()->GetColor(colour)).c_str(),
                      set->groups.At(0)->flashTime < 0.0f ? 1 : 0);
            // The set's object is destroyed here, but the copy is examined a fifth of a second
            // later. Destruction takes effect after the current frame's updates, so a check on
            // this line would still find the copy alive.
            Object::Destroy(set->get_gameObject());
        }
        if (flashAt >= 0.0f && at(flashAt + 1.7f))
        {
            // op_Implicit tells whether the engine object is still alive; the pointer itself stays
            // non-null after the object is gone. Clearing the set afterwards ends the probe's
            // updates.
            ProbeLine("groups released %d", Object::op_Implicit(firstCopy) ? 0 : 1);
            set = nullptr;
        }
        // This has to stay the last statement: the at() tests above compare against the previous
        // frame's time, and an earlier assignment would make them false on every frame.
        lastTime = now;
    }
};

// A row of at most 5 from a pool of 10, the probe calling in the queue's
// incoming bubbles (without icons) and draining it.
class BubbleQueueProbe : public ModularBehaviour
{
public:
    BubbleQueue* queue = nullptr;
    // The previous update's time, used by the at() test in the same way as in the colour group
    // probe.
    float lastTime = 0.0f;

    // Builds a template with a line renderer as its body and, on request, a sprite renderer as its
    // icon. It is parked 50 units below the origin, since the template itself is an active object
    // that would otherwise stand in the room.
    static GameObject* Template(const char* name, bool withIcon)
    {
        GameObject* go = NewProbeObject(name, true);
        Transform* t = Under(go, nullptr);
        t->set_position(VelmoEngine::Vector3{0.0f, -50.0f, 0.0f});
        NewRendererObject<VelmoEngine::LineRenderer>("Body", t);
        if (withIcon)
            NewRendererObject<VelmoEngine::SpriteRenderer>("Icon", t);
        return go;
    }

    // Describes the row in order, one word for each item: flag, colon, state, then "o" if its
    // overlay is drawn and "c" if its connector is drawn. An item with flag 3 in state 1 with both
    // drawn reads "3:1oc".
    std::string Row()
    {
        std::string text;
        for (int32_t i = 0; i < queue->items.Count(); ++i)
        {
            BubbleQueueItem* item = queue->items.At(i);
            char one[48];
            snprintf(one, sizeof(one), "%s%d:%d%s%s", i ? " " : "", item->flag, item->state, item->overlayRenderer->get_enabled() ? "o" : "",
                     item->connectorRenderer->get_enabled() ? "c" : "");
            text += one;
        }
        return text;
    }

    // The queue's templates, renderers and curves, on the queue's object.
    static void Configure(BubbleQueue* queue, GameObject* go, VelmoEngine::MonoBehaviour* lever)
    {
        // This setup is static because PourProbe borrows it for its own queue. It has to run while
        // the queue's object is still inactive, as the pool is made from these templates by the
        // time the object has been switched on.
        queue->bubblePrefab = Template("Bubble", true);
        queue->connectorPrefab = Template("Connector", false);
        queue->overlayPrefab = Template("Overlay", false);
        // The row hangs under the queue's own object, unlike the four single renderers below,
        // which are made without a parent.
        queue->rowAnchor = Under(NewProbeObject("Row", true), Transform::Of(go->get_transform()));
        queue->hintRenderer = NewRendererObject<VelmoEngine::SpriteRenderer>("Hint", nullptr);
        queue->incomingRenderer = NewRendererObject<VelmoEngine::SpriteRenderer>("Incoming", nullptr);
        queue->machineRenderer = NewRendererObject<VelmoEngine::SpriteRenderer>("Machine", nullptr);
        queue->glowRenderer = NewRendererObject<VelmoEngine::SpriteRenderer>("Glow", nullptr);
        // The field takes a plain behaviour, so the calling probe passes itself in place of a real
        // lever.
        queue->lever = lever;
        // A single entry that answers to flag 1 and has no icon, which is the case the deferred
        // start checks with ShowIngredient. PourProbe later widens the mask and adds an icon.
        queue->iconEntries = NewArray<BubbleIconEntry*>(1);
        queue->iconEntries.At(0) = xentra_new<BubbleIconEntry>();
        queue->iconEntries.At(0)->flagMask = 1;
        // The plain curves all run for one second, so any movement of the queue that follows them
        // takes about that long. The waits between the steps of the update hook are chosen against
        // this length.
        VelmoEngine::AnimationCurve* rise = Straight({{0.0f, 0.0f}, {1.0f, 1.0f}});
        VelmoEngine::AnimationCurve* fall = Straight({{0.0f, 1.0f}, {1.0f, 0.0f}});
        VelmoEngine::AnimationCurve* flat = Straight({{0.0f, 0.0f}, {1.0f, 0.0f}});
        queue->growScaleCurve = queue->connectorGrowScaleCurve = rise;
        queue->growOffsetCurve = queue->incomingOffsetCurve = flat;
        // Two units by the end of the second, while the grow and incoming offsets stay flat at 0.
        // An item seen moving along this curve is therefore one that is flying off.
        queue->flyOffsetCurve = Straight({{0.0f, 0.0f}, {1.0f, 2.0f}});
        queue->shrinkScaleCurve = queue->connectorScaleCurve = fall;
        // An overshoot past 1 must stay opaque.
        queue->incomingAlphaCurve = queue->glowAlphaCurve = queue->hintAlphaCurve = Straight({{0.0f, 1.004f}, {1.0f, 1.004f}});
    }

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        GameObject* go = NewProbeObject("Bubbles", false);
        queue = VelmoEngine::Generic::AddComponent<BubbleQueue>(go);
        Configure(queue, go, this);
        // Activating the configured object is what starts the queue; the pool length and child
        // count printed below exist only after it.
        go->SetActive(true);
        // The hint is started first, so the report shows it next to the incoming bubble that
        // should not have appeared.
        queue->StartHint();
        queue->ShowIngredient(1); // an entry without an icon shows nothing
        ProbeLine("bubbles pool %d children %d hint %d incoming %d", static_cast<int>(queue->pool.Length()),
                  Transform::Of(go->get_transform())->get_childCount(), queue->hintActive ? 1 : 0, queue->incomingActive ? 1 : 0);
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        if (!queue)
            return;
        const float now = VelmoEngine::Time::get_time();
        auto at = [&](float when) { return lastTime < when && now >= when; };
        if (at(1.0f))
        {
            // Six bubbles called in within one frame, one more than the row holds. Each call
            // arrives while the one before is still fresh, which puts the queue's handling of
            // overlapping arrivals to the test.
            for (int32_t flag = 1; flag <= 6; ++flag)
                queue->ShowIncoming(nullptr, flag);
            // The alpha curve stands at 1.004, and 1.004 times 255 is 256.02, past what a byte can
            // hold. The printed value shows whether the conversion stops at 255 or wraps round to
            // something near 0.
            ProbeLine("bubbles sixth row %s incoming %d alpha %d", Row().c_str(), queue->incomingFlag,
                      static_cast<int>(VelmoEngine::Color32::op_ImplicitFromColor(queue->incomingRenderer->get_color()).a));
        }
        if (at(1.1f))
            ProbeLine("bubbles opaque %d", static_cast<int>(VelmoEngine::Color32::op_ImplicitFromColor(queue->incomingRenderer->get_color()).a));
        if (at(3.5f))
        {
            // Two and a half seconds after the last call the one-second curves have long run out,
            // so the states printed here are the resting ones.
            ProbeLine("bubbles settled %s next %d", Row().c_str(), queue->nextPoolIndex);
            // Flags 7 to 11 bring the count to eleven on a pool of ten, so the last must take a
            // slot that was used before.
            for (int32_t flag = 7; flag <= 11; ++flag)
                queue->ShowIncoming(nullptr, flag);
            // The eleventh bubble would still be the incoming one at this point; committing it
            // moves it into the row, where the search below can find it.
            queue->CommitIncoming();
            bool reused = false;
            // The pointer comparison with pool slot 0 proves that the same object was taken again,
            // and the flag proves that it now stands for the eleventh bubble and not for the
            // first.
            for (int32_t i = 0; i < queue->items.Count(); ++i)
                reused = reused || (queue->items.At(i) == queue->pool.At(0) && queue->items.At(i)->flag == 11);
            ProbeLine("bubbles eleventh in slot 0 %d next %d", reused ? 1 : 0, queue->nextPoolIndex);
        }
        if (at(5.0f))
        {
            // Drain is called with 1 here and with 0 further down; the reports call the first
            // flying and the second shrinking.
            queue->Drain(1);
            std::string offsets;
            // Read in the same frame as the drain, before any time has passed, so the numbers are
            // the starting progress of each item in hundredths. Differences between them show how
            // the departures are staggered.
            for (int32_t i = 0; i < queue->items.Count(); ++i)
                offsets += (i ? " " : "") + std::to_string(static_cast<int>(std::lround(queue->items.At(i)->leaveProgress * 100)));
            ProbeLine("bubbles fly %s", offsets.c_str());
        }
        if (at(6.2f))
        {
            // 1.2 seconds after the drain, a little more than the one-second flight curve. An item
            // still counted here would be one that had not finished leaving.
            ProbeLine("bubbles flown %d", queue->ItemCount());
            // The row is filled again with three bubbles and drained in the same frame, without
            // committing the third, so the second kind of drain also meets a bubble that has just
            // come in.
            for (int32_t flag = 1; flag <= 3; ++flag)
                queue->ShowIncoming(nullptr, flag);
            queue->Drain(0);
            std::string progress;
            // As in the flight report, the starting progress in hundredths, with "o" added for an
            // item whose overlay is still drawn as it begins to shrink.
            for (int32_t i = 0; i < queue->items.Count(); ++i)
                progress += (i ? " " : "") + std::to_string(static_cast<int>(std::lround(queue->items.At(i)->leaveProgress * 100))) +
                            (queue->items.At(i)->overlayRenderer->get_enabled() ? "o" : "");
            ProbeLine("bubbles shrink %s", progress.c_str());
        }
        if (at(7.0f))
            ProbeLine("bubbles shrunk %d", queue->ItemCount());
        lastTime = now;
    }
};

// A registry of two sets of one template system (five copies, and none):
// names found whatever their case, six plays going round the five copies,
// one shared material on every copy, a set of no copies playing nothing.
class EffectRegistryProbe : public ModularBehaviour
{
public:
    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        GameObject* templateObject = NewProbeObject("Burst Template", true);
        // The template is turned by 45 degrees and the registry's object, below, by -90. As the
        // two differ, the yaw printed at the end tells which of them a copy follows.
        Transform::Of(templateObject->get_transform())->set_rotation(VelmoEngine::Quaternion::Euler(0.0f, 45.0f, 0.0f));
        VelmoEngine::ParticleSystem* system = VelmoEngine::Generic::AddComponent<VelmoEngine::ParticleSystem>(templateObject);
        // The system brings its renderer along.
        Renderer* drawn = VelmoEngine::Generic::GetComponent<VelmoEngine::ParticleSystemRenderer>(templateObject);
        // The renderer normally arrives together with the particle system. Adding one by hand
        // covers the case where it does not, so that the material has somewhere to go.
        if (!drawn)
            drawn = VelmoEngine::Generic::AddComponent<VelmoEngine::ParticleSystemRenderer>(templateObject);
        ProbeLine("effects renderer %d", drawn ? 1 : 0);
        if (drawn)
            drawn->set_sharedMaterial(SceneMaterial());
        // Inactive until both sets are filled in, because the copies are made from these sets when
        // the registry starts.
        GameObject* go = NewProbeObject("Effects", false);
        Transform::Of(go->get_transform())->set_rotation(VelmoEngine::Quaternion::Euler(0.0f, -90.0f, 0.0f));
        ParticleEffectRegistry* registry = VelmoEngine::Generic::AddComponent<ParticleEffectRegistry>(go);
        registry->effectSets = NewArray<ParticleEffectSet*>(2);
        const char* names[2] = {"Burst", "Empty"};
        for (int32_t i = 0; i < 2; ++i)
        {
            ParticleEffectSet* set = xentra_new<ParticleEffectSet>();
            set->Ctor();
            set->name = xentra_string_new(names[i]);
            set->prefab = system;
            // Both sets use the same template and differ in the number of copies, so whatever
            // separates their results comes from the count alone.
            set->copyCount = i == 0 ? 5 : 0;
            registry->effectSets.At(i) = set;
        }
        go->SetActive(true);
        ParticleEffectSet* burst = registry->GetEffectSet(xentra_string_new("burst"));
        // Three spellings must return the very same set, and a name that is not registered must
        // return null. The lookup of "spark" is part of the same flag, so a registry that found
        // something for any name would fail it.
        const bool found = burst && burst == registry->GetEffectSet(xentra_string_new("BURST")) &&
                           burst == registry->GetEffectSet(xentra_string_new("Burst")) && !registry->GetEffectSet(xentra_string_new("spark"));
        std::string order;
        for (int32_t k = 0; k < 6; ++k)
        {
            // The index is noted before each play. Going round five copies gives 0 1 2 3 4 0, and
            // the sixth play lands on copy 0 again.
            order += std::to_string(burst->nextCopy) + (k < 5 ? " " : "");
            // Every play has its own x, equal to the loop counter. Copy 0 is first put at 0 and
            // then, by the sixth play, at 5, so its printed x shows that the last play moved it.
            burst->PlayAt(VelmoEngine::Vector3{static_cast<float>(k), 0.0f, 0.0f});
        }
        // Asked for twice and compared, so a call that made a new material each time would clear
        // the flag; the loop then looks for the same material on each copy's renderer.
        Material* shared = burst->GetSharedMaterial();
        bool everyCopy = shared == burst->GetSharedMaterial();
        for (uint32_t k = 0; k < burst->copies.Length(); ++k)
            everyCopy = everyCopy && burst->copies.At(static_cast<int32_t>(k))->renderer->get_sharedMaterial() == shared;
        const float yaw = burst->copies.At(3)->transform->get_eulerAngles().y;
        ParticleEffectSet* empty = registry->GetEffectSet(xentra_string_new("empty"));
        // Playing a set with no copies has to pass quietly. The report that follows is printed
        // only if this call returns.
        empty->PlayAt(VelmoEngine::Vector3{0.0f, 0.0f, 0.0f});
        ProbeLine("effects found %d order %s copy 0 at x %.0f playing %d shared %d template yaw %.0f empty %d material %d", found ? 1 : 0,
                  order.c_str(), burst->copies.At(0)->transform->get_position().x, burst->copies.At(0)->system->get_isPlaying() ? 1 : 0,
                  everyCopy ? 1 : 0, yaw, static_cast<int>(empty->copies.Length()), empty->GetSharedMaterial() ? 1 : 0);
    }
};

// A garland of three beads hanging 0.5 apart under an anchor, in lagging
// mode; the anchor jumps 1 to the right: the chain is flattened, every bead
// trails after it, the first (whose parent is rigid) keeps its offset.
class WobblyChainProbe : public ModularBehaviour
{
public:
    // Null until the deferred start has built the chain, which keeps the update hook idle until
    // then.
    WobblyChain* chain = nullptr;
    Transform* anchor = nullptr;
    Transform* root = nullptr;
    float lastTime = 0.0f;

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        anchor = Under(NewProbeObject("Garland Anchor", true), nullptr);
        anchor->set_position(VelmoEngine::Vector3{0.0f, 3.0f, 0.0f});
        root = Under(NewProbeObject("Garland", true), nullptr);
        // The beads are nested, each under the one before, at heights 2.5, 2.0 and 1.5. The chain
        // is expected to flatten this, so the nesting is part of the test.
        Transform* parent = root;
        for (int i = 0; i < 3; ++i)
        {
            Transform* bead = Under(NewProbeObject("Bead", true), parent);
            bead->set_position(VelmoEngine::Vector3{0.0f, 2.5f - 0.5f * static_cast<float>(i), 0.0f});
            parent = bead;
        }
        GameObject* go = NewProbeObject("Garland Motion", false);
        chain = VelmoEngine::Generic::AddComponent<WobblyChain>(go);
        chain->chainRoot = root;
        chain->chainAnchor = anchor;
        chain->lagging = true;
        // Constant curves at 1 for the blends and the rotation speed take them out of the picture.
        // What is left to tell the beads apart is the position speed.
        VelmoEngine::AnimationCurve* one = Straight({{0.0f, 1.0f}, {1.0f, 1.0f}});
        chain->positionBlendCurve = chain->rotationBlendCurve = chain->rotationSpeedCurve = one;
        // The speed falls from 0.5 at the start of the curve to 0.25 at its end, so the pull
        // differs from one end of the curve to the other.
        chain->positionSpeedCurve = Straight({{0.0f, 0.5f}, {1.0f, 0.25f}});
        // Naming the anchor as a rigid parent concerns the first bead, which hangs directly from
        // it; the report below reads that bead's rigid flag.
        Game::ListAdd(chain->rigidParents, anchor);
        go->SetActive(true);
        // A child count of 3 under the root means the nested beads became siblings; the nested
        // form would give 1. The update hook relies on this when it reaches the beads with
        // GetChild(0) to GetChild(2).
        ProbeLine("chain flat %d segments %d rigid %d", root->get_childCount(), static_cast<int>(chain->segments.Length()),
                  chain->segments.At(0)->rigid ? 1 : 0);
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        if (!chain)
            return;
        const float now = VelmoEngine::Time::get_time();
        auto at = [&](float when) { return lastTime < when && now >= when; };
        // The anchor moves 1 to the right in a single step and stays there. Everything the chain
        // does afterwards is a response to this one jump.
        if (at(1.0f))
            anchor->set_position(VelmoEngine::Vector3{1.0f, 3.0f, 0.0f});
        // A twentieth of a second after the jump the last bead must not have arrived yet; 0.9 of
        // the 1 unit is the line between "behind" and "there".
        if (at(1.05f))
            ProbeLine("chain moving first %.2f last %s", root->GetChild(0)->get_position().x,
                      root->GetChild(2)->get_position().x < 0.9f ? "behind" : "there");
        // Three seconds later the chain should have come to rest, and the three x values show
        // where. The middle bead's local scale shows whether the motion left it squashed.
        if (at(4.0f))
            ProbeLine("chain settled %.2f %.2f %.2f squash %.2f", root->GetChild(0)->get_position().x, root->GetChild(1)->get_position().x,
                      root->GetChild(2)->get_position().x, root->GetChild(1)->get_localScale().x);
        lastTime = now;
    }
};

// A rig of one template system with a child system: built once out of view
// under its default name; a burst scales the authored start speed by the
// speed curve (empty curves count as 1); rotations reach every wrapper.
class ParticleRigProbe : public ModularBehaviour
{
public:
    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        GameObject* templateObject = NewProbeObject("Rig Template", true);
        VelmoEngine::ParticleSystem* system = VelmoEngine::Generic::AddComponent<VelmoEngine::ParticleSystem>(templateObject);
        // The template's start speed of 3 is the base for the two bursts below, and it is read
        // again at the end to show that the template itself was left alone.
        system->get_main().set_startSpeed(VelmoEngine::ParticleSystem::MinMaxCurve::op_Implicit(3.0f));
        GameObject* childObject = NewProbeObject("Rig Template Child", true);
        Under(childObject, Transform::Of(templateObject->get_transform()));
        VelmoEngine::Generic::AddComponent<VelmoEngine::ParticleSystem>(childObject);
        ParticleRig* rig = xentra_new<ParticleRig>();
        rig->entries = NewArray<ParticleRigEntry*>(1);
        rig->entries.At(0) = xentra_new<ParticleRigEntry>();
        rig->entries.At(0)->system = system;
        // The null name asks for the rig's default name, which is printed later.
        rig->Build(nullptr, false);
        Transform* firstRoot = rig->root;
        // Noted now, because the burst further down gives a position of its own and the height at
        // which the rig was first built could no longer be told.
        const float builtY = firstRoot->get_position().y;
        // A second build under another name must change nothing: the root noted before is compared
        // with the rig's root, and the name printed is the one from the first build.
        rig->Build(xentra_string_new("Again"), false);
        ParticleEffectWrapper* w = rig->wrappers.At(0);
        rig->BurstAt(VelmoEngine::Vector3{1.0f, 2.0f, 3.0f}, VelmoEngine::Quaternion::identityQuaternion, 0.5f);
        // No speed curve has been set yet, so the factor counts as 1 and the start speed should
        // read 3.0.
        const float plain = w->system->get_main().get_startSpeed().get_constant();
        // A constant curve at 2 makes the second burst independent of the 0.5 passed to it: 3
        // times 2 gives 6.0. Had the burst changed the template too, the last number of the report
        // would no longer be 3.0.
        rig->speedFactorCurve = Straight({{0.0f, 2.0f}, {1.0f, 2.0f}});
        rig->Burst(0.5f);
        const float doubled = w->system->get_main().get_startSpeed().get_constant();
        // The first argument is 5 although the rig holds a single entry; the wrapper's yaw, read
        // below, should still come out as 90.
        rig->SetRotations(5, VelmoEngine::Quaternion::Euler(0.0f, 90.0f, 0.0f));
        ProbeLine("rig kept %d name %s at y %.0f wrappers %d children %d speed %.1f then %.1f turned %.0f template %.1f", firstRoot == rig->root ? 1 : 0,
                  xentra_string_to_utf8(firstRoot->get_name()).c_str(), builtY, static_cast<int>(rig->wrappers.Length()),
                  static_cast<int>(w->children.Length()), plain, doubled, w->transform->get_eulerAngles().y,
                  system->get_main().get_startSpeed().get_constant());
        // The clone must have a live root of its own while pointing at the same entries array. The
        // second flag compares the array references and not the contents.
        ParticleRig* copy = rig->Clone(nullptr, true);
        ProbeLine("rig clone built %d shares entries %d", Object::op_Implicit(copy->root) && copy->root != rig->root ? 1 : 0,
                  copy->entries.Get() == rig->entries.Get() ? 1 : 0);
        // An entry's tint reaches the systems below its own as well.
        ParticleRig* tinted = xentra_new<ParticleRig>();
        tinted->entries = NewArray<ParticleRigEntry*>(1);
        tinted->entries.At(0) = xentra_new<ParticleRigEntry>();
        tinted->entries.At(0)->system = system;
        // Pure red has a green of 0, so mixing it in pulls green down. Green is therefore the
        // channel the report reads, on the wrapper's system, on its child and on the template,
        // whose value should stay as it was.
        tinted->entries.At(0)->tint = VelmoEngine::Color{1.0f, 0.0f, 0.0f, 1.0f};
        tinted->entries.At(0)->tintAmount = 0.5f;
        tinted->Build(nullptr, false);
        ParticleEffectWrapper* tw = tinted->wrappers.At(0);
        ProbeLine("rig tinted green %.2f child green %.2f template green %.2f", tw->system->get_main().get_startColor().get_color().g,
                  tw->children.At(0)->system->get_main().get_startColor().get_color().g, system->get_main().get_startColor().get_color().g);
    }
};

// Three pours into a vessel of a stand-in mixing room (its content set as
// the root's mixing-room view): a bubble for each, the splash systems of the
// ingredients' masks, colour group 1 flashing in the last colour, the event
// for each; clearing the recipe sends the bubbles off.
class PourProbe : public ModularBehaviour
{
public:
    // Not assigned anywhere in this class: it is registered under its name without the private
    // flag that the working fields carry. The queue needs an icon here, since an entry without one
    // shows nothing.
    VelmoEngine::Sprite* icon = nullptr;
    // Counts the calls of Heard, while lastHeard keeps the flag of the latest. Three pours should
    // give 3, with 4 as the last flag.
    int32_t heard = 0;
    int32_t lastHeard = 0;

    // Called through a delegate that finds it by the name "Heard" with one argument, so the
    // registration at the end of the code has to list it under exactly that name.
    void Heard(int32_t flag)
    {
        ++heard;
        lastHeard = flag;
    }

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        GameObject* queueObject = NewProbeObject("Pour Bubbles", false);
        BubbleQueue* queue = VelmoEngine::Generic::AddComponent<BubbleQueue>(queueObject);
        // The bubble probe's setup is used again; the two lines below change what it set for the
        // icon entry, before the queue is switched on.
        BubbleQueueProbe::Configure(queue, queueObject, this);
        // 31 is 1 + 2 + 4 + 8 + 16, so this one entry covers the five single-bit flags, among them
        // the 4 and 8 poured here.
        queue->iconEntries.At(0)->flagMask = 31;
        queue->iconEntries.At(0)->icon = icon;
        queueObject->SetActive(true);

        Renderer* tinted = NewRendererObject<VelmoEngine::LineRenderer>("Pour Group", nullptr);
        // The room's own material goes in without a copy. The colour group gives its renderers
        // private copies, so the flash does not reach the room's surfaces.
        tinted->set_sharedMaterial(SceneMaterial());
        GameObject* groupObject = NewProbeObject("Pour Groups", false);
        ColorGroupSet* groups = VelmoEngine::Generic::AddComponent<ColorGroupSet>(groupObject);
        groups->groups = NewArray<ColorGroupModule*>(1);
        groups->groups.At(0) = NewModule<ColorGroupModule>();
        groups->groups.At(0)->groupKey = 1;
        // This curve starts at 1, so the flash is at its height from the first moment, and the
        // check right after the pours needs no waiting.
        groups->groups.At(0)->flashCurve = Straight({{0.0f, 1.0f}, {1.0f, 0.0f}});
        groups->groups.At(0)->renderers = NewArray<Renderer*>(1);
        groups->groups.At(0)->renderers.At(0) = tinted;
        groupObject->SetActive(true);

        GameObject* splashObject = NewProbeObject("Pour Splash", true);
        RoomSplashEffect* splash = VelmoEngine::Generic::AddComponent<RoomSplashEffect>(splashObject);
        splash->systems = NewArray<SplashSystemEntry*>(3);
        for (int32_t i = 0; i < 3; ++i)
        {
            GameObject* part = NewProbeObject("Splash Part", true);
            VelmoEngine::ParticleSystem* system = VelmoEngine::Generic::AddComponent<VelmoEngine::ParticleSystem>(part);
            // The systems are stopped first, so that one found playing afterwards was started by a
            // pour. The three digits in the report should read 110: flags 4 and 8 are poured and
            // 16 is not.
            system->StopAll();
            splash->systems.At(i) = xentra_new<SplashSystemEntry>();
            splash->systems.At(i)->system = system;
            splash->systems.At(i)->flags = 4 << i; // 4, 8, 16
        }

        // The room object stays inactive throughout. It serves as a holder for the queue, the
        // splash and the groups, and its own start never runs here.
        GameObject* roomObject = NewProbeObject("Stand-in Mixing Room", false);
        MixRoomContent* room = VelmoEngine::Generic::AddComponent<MixRoomContent>(roomObject);
        room->bubbleQueue = queue;
        room->splashEffect = splash;
        room->colorGroups = groups;
        GameRootGet<WorldRoot>()->roomContent4 = room;

        GameObject* vesselObject = NewProbeObject("Pour Vessel", false);
        LiquidVessel* vessel = VelmoEngine::Generic::AddComponent<LiquidVessel>(vesselObject);
        // An inactive object's component may not have run its constructor yet. The recipe serves
        // as the sign: without one, the constructor is called by hand, because the next line
        // subscribes to an event of that recipe.
        if (!vessel->mix)
            vessel->Ctor();
        vessel->mix->add_IngredientAdded(static_cast<IngredientHandler*>(NewDelegate(XentraClassBinding<IngredientHandler>::klass, this, "Heard", 1)));
        // Flag 4 comes twice with two different colours. That separates counting pours from
        // counting kinds, and the last colour, (0.2, 0.2, 0.9), is the one the group should be
        // flashing in.
        const int32_t flags[3] = {4, 8, 4};
        const Color colours[3] = {Color{0.9f, 0.2f, 0.2f, 1}, Color{0.2f, 0.9f, 0.2f, 1}, Color{0.2f, 0.2f, 0.9f, 1}};
        for (int32_t i = 0; i < 3; ++i)
        {
            // A new info object for every pour, with the flag both as the ingredient's own flag
            // and as the mask of its colour.
            IngredientInfo* info = xentra_new<IngredientInfo>();
            info->flag = flags[i];
            info->colour = xentra_new<IngredientColour>();
            info->colour->mask = flags[i];
            info->colour->colour = colours[i];
            vessel->AddIngredient(info);
        }
        // The bubbles are spread over two places: those already in the row and the one still
        // coming in. Both are printed, since the third pour's bubble has had no time to settle.
        ProbeLine("pour bubbles %d incoming %d splashes %d%d%d group %s flashing %d heard %d last %d code %d", queue->ItemCount(),
                  queue->incomingActive ? queue->incomingFlag : 0, splash->systems.At(0)->system->get_isPlaying() ? 1 : 0,
                  splash->systems.At(1)->system->get_isPlaying() ? 1 : 0, splash->systems.At(2)->system->get_isPlaying() ? 1 : 0,
                  Rgba(groups->groups.At(0)->flashColour).c_str(), groups->groups.At(0)->flashTime >= 0.0f ? 1 : 0, heard, lastHeard,
                  vessel->mix->Code);
        vessel->mix->Clear(1);
        // Counted in the same call as the clearing, so the number shows that the items were marked
        // at once and did not wait for an animation.
        int32_t drained = 0;
        for (int32_t i = 0; i < queue->items.Count(); ++i)
            drained += queue->items.At(i)->IsDrained() ? 1 : 0;
        ProbeLine("pour cleared bubbles %d drained %d incoming %d count %d", queue->ItemCount(), drained, queue->incomingActive ? 1 : 0,
                  vessel->mix->Count());
        GameRootGet<WorldRoot>()->roomContent4 = nullptr;
    }
};

// A squeak wave over the three balloons of a stand-in mixing room whose
// guide waits: it starts as the wait passes half a second and squeaks the
// head, a balloon in flight leaves it running, a balloon under a finger
// ends it.
class BalloonWaveProbe : public ModularBehaviour
{
public:
    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        // None of the objects here is activated, so the engine does not update them. The pool
        // moves on exactly when the probe calls it, which makes the results below depend on two
        // calls.
        MixRoomContent* room = VelmoEngine::Generic::AddComponent<MixRoomContent>(NewProbeObject("Stand-in Mixing Room", false));
        room->roomGuide = VelmoEngine::Generic::AddComponent<RoomGuide>(NewProbeObject("Wave Guide", false));
        room->roomGuide->state = RoomGuide::kWaiting;
        GameRootGet<WorldRoot>()->roomContent4 = room;
        BalloonPool* pool = VelmoEngine::Generic::AddComponent<BalloonPool>(NewProbeObject("Wave Pool", false));
        // As with the pour vessel, the constructor is called by hand if it has not run; the empty
        // line tells, and the balloons are added to that line below.
        if (!pool->line)
            pool->Ctor();
        // With a single curve there is nothing to choose between, and it rises evenly from 0 to 1
        // over one second.
        pool->waveCurves = NewArray<VelmoEngine::AnimationCurve*>(1);
        pool->waveCurves.At(0) = Straight({{0.0f, 0.0f}, {1.0f, 1.0f}});
        for (int32_t i = 0; i < 3; ++i)
        {
            GameObject* balloonObject = NewProbeObject("Wave Balloon", false);
            // The balloon goes onto the object before its pool item, and both share that object.
            VelmoEngine::Generic::AddComponent<Balloon>(balloonObject);
            ListAdd(pool->line, VelmoEngine::Generic::AddComponent<BalloonItem>(balloonObject));
        }
        pool->line.At(2)->dragState = 2; // thrown, on its way to the creature
        // A hundredth of a second short of the half second. The update below adds one frame's
        // time, which at the usual frame lengths is more than 0.01 s and so carries the wait past
        // the limit.
        pool->guideWaitTime = 0.49f;
        pool->OnUpdateHook();
        // Kept before the second update, which is meant to end the wave. A waveTime of 0 or more
        // means that a wave is running.
        const float inFlight = pool->waveTime;
        const int32_t squeaked = pool->waveNextItem;
        // The second balloon now counts as under a finger. The thrown one keeps its state 2, so
        // what changes the outcome between the two updates is this one assignment.
        pool->line.At(1)->dragState = 1;
        pool->OnUpdateHook();
        ProbeLine("wave in flight running %d squeaked %d dragged running %d", inFlight >= 0.0f ? 1 : 0, squeaked, pool->waveTime >= 0.0f ? 1 : 0);
        GameRootGet<WorldRoot>()->roomContent4 = nullptr;
    }
};

// A look-target set at (0, 10, 0) with its default 1 unit to the right and
// candidates 5 to the right and 1 up: look points within 2 units come back
// exactly, farther ones at 2 units; clearing the kind keeps the target; a
// destroyed target is replaced by a new pick; 30 picks reach all three.
class LookTargetProbe : public ModularBehaviour
{
public:
    LookTargetPicker* picker = nullptr;
    // The default target, kept here as well as in the set, because the probe aims at it directly
    // and later destroys it.
    Transform* near = nullptr;
    int32_t frames = 0;

    // Places an object at the given x and y with z 0. All positions of this probe lie in that
    // plane, which is why the look points are printed as x and y alone.
    Transform* At(const char* name, float x, float y)
    {
        Transform* t = Under(NewProbeObject(name, true), nullptr);
        t->set_position(VelmoEngine::Vector3{x, y, 0.0f});
        return t;
    }

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        Transform* base = At("Look Set", 0.0f, 10.0f);
        // The set sits on the object at (0, 10, 0), so distances are measured from there: 1 to the
        // default, 5 to the far candidate and 1 to the upper one.
        LookTargetSet* set = VelmoEngine::Generic::AddComponent<LookTargetSet>(base->get_gameObject());
        set->targets = xentra_new<LookTargets>();
        near = set->targets->defaultTarget = At("Look Default", 1.0f, 10.0f);
        set->targets->firstCandidate = At("Look Far", 5.0f, 10.0f);
        set->targets->secondCandidate = At("Look Up", 0.0f, 11.0f);
        GameObject* go = NewProbeObject("Look Picker", false);
        picker = VelmoEngine::Generic::AddComponent<LookTargetPicker>(go);
        // The provider is given before the picker's object is switched on, so the picker finds its
        // set when it starts.
        picker->provider = set;
        go->SetActive(true);
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        if (!picker)
            return;
        ++frames;
        // Asks the picker for a fresh look point on each call and formats it, so the same lambda
        // can be used before and after a change of target.
        auto point = [&]() {
            const VelmoEngine::Vector3 p = picker->GetLookPoint();
            char text[48];
            snprintf(text, sizeof(text), "%.1f %.1f", p.x, p.y);
            return std::string(text);
        };
        if (frames == 3)
        {
            // The target is set by hand, which leaves chance out of this part. For the candidate 5
            // units to the right the point should be cut to 2 units, "2.0 10.0"; the default at 1
            // unit should come back unchanged as "1.0 10.0".
            picker->currentTarget = picker->candidates.At(0);
            const std::string far = point();
            picker->currentTarget = near;
            picker->currentKind = LookTargetPicker::kDefault;
            const std::string close = point();
            picker->ClearKind();
            ProbeLine("look far %s near %s cleared kind %d still %s", far.c_str(), close.c_str(), picker->get_CurrentKind(), point().c_str());
            // Destroyed at the end of this step and looked at two frames later, when the object is
            // certainly gone.
            Object::Destroy(near->get_gameObject());
        }
        if (frames == 5)
        {
            // The result is thrown away. The call is made for its side effect: asked for a look
            // point with a dead target, the picker has to choose again.
            point();
            int32_t seen[3] = {0, 0, 0};
            // Thirty picks make it very unlikely to miss one of three. If the three were equally
            // likely, a given one would be missed with a chance of (2/3) to the 30th, about 5 in a
            // million.
            for (int i = 0; i < 30; ++i)
            {
                picker->PickTarget();
                // The first two counters belong to the two candidates. Whatever else is picked,
                // the destroyed default included, goes into the third.
                seen[picker->currentTarget == picker->candidates.At(0) ? 0 : picker->currentTarget == picker->candidates.At(1) ? 1 : 2]++;
            }
            // A pick may land on the destroyed default again; the look point
            // then turns to a live target.
            point();
            // The counts depend on chance, so the report says for each target whether it was
            // reached and leaves the numbers out, which keeps the line the same from run to run.
            ProbeLine("look repicked %d picks %d %d %d", Object::op_Implicit(picker->currentTarget) ? 1 : 0, seen[0] > 0 ? 1 : 0, seen[1] > 0 ? 1 : 0,
                      seen[2] > 0 ? 1 : 0);
        }
    }
};

// The mixing room played by its input script: each pour's end (the vessel's
// fill, colour, recipe and bubbles), and the room as it opens (what the
// save poured back in).
// The maker's collectibles and the skin's index in the mixing room as it
// stands once begun (no input): five pours of kind 16 find collectible 3;
// four pours find 4 only when they hold the three required kinds (2, 4, 8,
// which always share one with 1, 2 and 4); the twentieth creature is the last counted, and from the next
// on each finds 5. The creature's skin grid has 16 cells: index 40 is kept
// as 15 and reaches the shader as 40.
// A bottle outside the room (no settings: its loop plays nothing) flown by
// its curves: the follow curve's 1.5 at 0.5 s overshoots the pour point,
// and a pour started while it flies home starts from where it is.
class PouringBottleProbe : public ModularBehaviour
{
public:
    PouringBottle* bottle = nullptr;
    // The body is set kinematic, so the bottle is moved by its own code along the curves and not
    // by gravity or collisions.
    VelmoEngine::Rigidbody* body = nullptr;
    int32_t frame = 0;
    // The x at the moment of the second pour, printed one frame later beside the new x.
    float before = 0.0f;

    // The bottle's x in the world. It starts at 0 and the pour point lies at 2, so a follow curve
    // value of v corresponds to x = 2v: the curve's 1.5 is x 3.00 and its end value 1 is x 2.00.
    float X() { return Transform::Of(bottle)->get_position().x; }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        // The steps are set by frame number while the report lines speak of seconds, so their
        // times hold at 60 frames a second: from frame 10 to 40 is half a second and to 100 one
        // and a half.
        ++frame;
        if (frame == 2)
        {
            // Built inactive, so that the collider, the body, the pour point and both curves are
            // there before the bottle starts.
            GameObject* go = NewProbeObject("Probe Bottle", false);
            VelmoEngine::Generic::AddComponent<VelmoEngine::BoxCollider>(go);
            body = VelmoEngine::Generic::AddComponent<VelmoEngine::Rigidbody>(go);
            body->set_isKinematic(true);
            GameObject* point = NewProbeObject("Probe Pour Point", true);
            Transform::Of(static_cast<VelmoEngine::Component*>(point->get_transform()))->set_position(VelmoEngine::Vector3{2.0f, 0.0f, 0.0f});
            bottle = VelmoEngine::Generic::AddComponent<PouringBottle>(go);
            bottle->bottle = Transform::Of(bottle);
            bottle->pourPoint = Transform::Of(static_cast<VelmoEngine::Component*>(point->get_transform()));
            bottle->followCurve = Straight({{0.0f, 0.0f}, {0.5f, 1.5f}, {1.0f, 1.0f}});
            // The way home takes a fifth of a second, far shorter than the way out. The second
            // pour is timed against this: six frames after the stop is about 0.1 s, in the middle
            // of the return.
            bottle->returnCurve = Straight({{0.0f, 0.0f}, {0.2f, 1.0f}});
            go->SetActive(true);
        }
        else if (frame == 10)
            bottle->StartPouring();
        else if (frame == 40)
            ProbeLine("bottle at 0.5 s x %.2f", X());
        else if (frame == 100)
        {
            // By now the follow curve has passed its end at one second, so the overshoot is over
            // and the bottle should stand on the point.
            ProbeLine("bottle at 1.5 s x %.2f at the point %d", X(), bottle->IsAtPourPoint() ? 1 : 0);
            bottle->StopPouring();
        }
        else if (frame == 106)
        {
            // Noted before the call, so the next frame's x can be compared with it. A flight that
            // restarted from home would show as a jump back toward 0.
            before = X();
            bottle->StartPouring();
        }
        else if (frame == 107)
            ProbeLine("bottle poured again from x %.2f, next frame %.2f", before, X());
        else if (frame == 200)
            bottle->StopPouring();
        else if (frame == 230)
            ProbeLine("bottle home x %.2f pouring %d", X(), bottle->IsPouring() ? 1 : 0);
    }
};

// The look-at module's angles and joints on a looker at the origin facing
// +z, its head there too, called directly: nothing without hold time; a
// point far ahead gives 0 and 0, one closer than a unit (the facing axis is
// subtracted from the direction) 2 and -2; a target switched off is still
// looked at where it was, and its hold runs down even with keep set; a
// weight of 0 leaves the joint, 0.5 turns it half of its curves' angle.
class LookAtProbe : public ModularBehaviour
{
public:
    // The module is made and driven by the probe itself; no behaviour owns it, so its updates are
    // the calls made below.
    LookAtModule* look = nullptr;
    GameObject* targetObject = nullptr;
    Transform* joint = nullptr;
    int32_t frame = 0;

    // Has the module compute its angles and formats them with the looking flag. This is more than
    // a reading: the computation also uses up hold time, which the switched-off target's check
    // depends on. Adding 0.0f turns a negative zero into a plain one.
    std::string Angles()
    {
        float y = 0.0f, p = 0.0f;
        look->ComputeAngles(&y, &p);
        char text[64];
        snprintf(text, sizeof text, "%.2f %.2f looking %d", y + 0.0f, p + 0.0f, look->isLooking ? 1 : 0); // no -0
        return text;
    }

    // Euler angles come back between 0 and 360; this turns the upper half into negative turns, so
    // 315 becomes -45 while 45 stays 45.
    static float Signed(float degrees) { return degrees > 180.0f ? degrees - 360.0f : degrees; }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        // The whole probe runs once, in the third update. The counter goes on rising afterwards
        // and does not meet 3 again.
        if (++frame != 3)
            return;
        GameObject* looker = NewProbeObject("Looker", true);
        Transform* at = Transform::Of(static_cast<VelmoEngine::Component*>(looker->get_transform()));
        // The position and rotation are set to zero and identity explicitly, so the angles below
        // can be worked out from the target points alone.
        at->set_position(VelmoEngine::Vector3{});
        at->set_rotation(VelmoEngine::Quaternion::get_identity());
        GameObject* jointObject = NewProbeObject("Looker Joint", true);
        joint = Transform::Of(static_cast<VelmoEngine::Component*>(jointObject->get_transform()));
        joint->set_rotation(VelmoEngine::Quaternion::get_identity());
        targetObject = NewProbeObject("Look Target", true);
        Transform* target = Transform::Of(static_cast<VelmoEngine::Component*>(targetObject->get_transform()));
        target->set_position(VelmoEngine::Vector3{3.0f, 0.0f, 5.0f});

        look = NewModule<LookAtModule>();
        // The looker serves both as the module's component and as its head, which leaves no offset
        // between the two.
        look->component = at;
        look->head = at;
        look->joints = NewArray<LookAtJoint*>(1);
        LookAtJoint* entry = xentra_new<LookAtJoint>();
        entry->joint = joint;
        // The yaw curve gives 90 degrees at an input of 1, and the pitch curve is flat at 0, so
        // any turn of the joint comes from yaw.
        entry->yawCurve = Straight({{0.0f, 0.0f}, {1.0f, 90.0f}});
        entry->pitchCurve = Straight({{0.0f, 0.0f}, {1.0f, 0.0f}});
        look->joints.At(0) = entry;

        // Asked before any LookAt call, so there is no hold time yet and the module should report
        // that it is not looking.
        ProbeLine("look without hold %s", Angles().c_str());
        look->LookAtPoint(1, VelmoEngine::Vector3{0.0f, 0.0f, 5.0f}, 2.0f);
        ProbeLine("look far ahead %s", Angles().c_str());
        // The same direction as before at a tenth of the distance. That isolates the effect of a
        // point closer than one unit.
        look->LookAtPoint(1, VelmoEngine::Vector3{0.0f, 0.0f, 0.5f}, 2.0f);
        ProbeLine("look near ahead %s", Angles().c_str());
        look->LookAtTransform(target, 1, 2.0f);
        const std::string seen = Angles();
        // Taken between the two angle computations, so the comparison below shows that the second
        // one, with the target already switched off, still used up hold time.
        const float held = look->holdTime;
        targetObject->SetActive(false);
        const std::string gone = Angles();
        ProbeLine("look target %s, switched off %s, hold runs down %d", seen.c_str(), gone.c_str(), look->holdTime < held ? 1 : 0);
        look->SetWeight(0.0f);
        // With weight 0 the ordinary update must leave the joint alone; its yaw should stay at the
        // 0 it was given above.
        look->UpdateLook();
        const float still = joint->get_eulerAngles().y;
        look->SetWeight(0.5f);
        // The angles are handed in directly here, 1 for yaw and 0 for pitch. The curve gives 90
        // degrees, and the weight of 0.5 should leave 45.
        look->ApplyToJoints(1.0f, 0.0f);
        ProbeLine("look weight 0 turns %.1f, weight 0.5 turns %.1f", Signed(still), Signed(joint->get_eulerAngles().y));
    }
};

// Waits until the room has stood for 120 updates, then runs its checks in one go by calling the
// maker with recipes made up for them. Within each rule the recipe that should miss is counted
// before the one that should hit, so the 0 is read before anything here could have turned it into
// a 1.
class MakerCollectiblesProbe : public ModularBehaviour
{
public:
    // Counts updates with the room present. While there is no room the test in the update hook
    // ends before reaching the increment.
    int32_t frame = 0;

    // Builds a recipe by adding the flags one after another, so a repeated flag counts as a pour
    // each time: five times 16 is five pours of one kind.
    static MixRecipe* Pours(std::initializer_list<int32_t> flags)
    {
        MixRecipe* recipe = MixRecipe::New();
        for (int32_t flag : flags)
            recipe->AddIngredient(flag);
        return recipe;
    }

    // The found state of a collectible as 1 or 0, ready for the report lines.
    static int32_t Found(int32_t id) { return CollectibleIsFound(id) ? 1 : 0; }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        MixRoomContent* room = MixRoomView();
        if (!room || ++frame != 120)
            return;
        CreatureMaker* maker = room->creatureMaker;
        // Printed before any recipe is counted, so the log shows which collectibles were already
        // found when the probe began.
        ProbeLine("maker masks required %d any of %d, found %d %d %d", maker->requiredMask, maker->anyOfMask, Found(3), Found(4), Found(5));
        maker->CountCollectibles(Pours({16, 16, 16, 16}));
        const int32_t fourStars = Found(3);
        maker->CountCollectibles(Pours({16, 16, 16, 16, 16}));
        ProbeLine("maker four stars %d five stars %d", fourStars, Found(3));
        // Four pours, which is enough, but with 1 where 8 is needed. The recipe of three pours
        // that follows has the three kinds and is one pour short. Together they show that both
        // conditions matter.
        maker->CountCollectibles(Pours({2, 4, 1, 16}));
        const int32_t withoutEight = Found(4);
        maker->CountCollectibles(Pours({2, 4, 8}));
        const int32_t threePours = Found(4);
        maker->CountCollectibles(Pours({2, 4, 8, 16}));
        ProbeLine("maker complete without 8 %d, three pours %d, four %d", withoutEight, threePours, Found(4));
        // Setting the counter to 19 makes the next creature the twentieth without producing the
        // others.
        maker->creaturesMade = 19;
        maker->CountCreature();
        const int32_t twentieth = Found(5);
        // The stored number is read between the two counts, so the report can show whether the
        // extra creature changed it.
        const int32_t stored = CollectionStore::Instance->get_CreaturesMade();
        maker->CountCreature();
        ProbeLine("maker twentieth counted %d stored %d found %d, next counted %d stored %d found %d", maker->creaturesMade, stored, twentieth,
                  maker->creaturesMade, CollectionStore::Instance->get_CreaturesMade(), Found(5));
        CreatureSkinModule* skin = room->creature->skin;
        // The grid has 16 cells, numbered 0 to 15, so 40 lies outside. The module should keep 15
        // for itself while the material instances receive the 40 as it was given.
        skin->SetSkinIndex(40);
        std::string sent;
        // Reads the value back from every material instance, so an instance that was left out
        // would show as a different number in the list.
        for (int32_t i = 0; i < skin->instances->Count(); ++i)
            sent += (i ? " " : "") + std::to_string(skin->instances->InstanceAt(i)->GetIntID(skin->skinIndexProperty));
        ProbeLine("maker skin cells %d index 40 keeps %d sends %s", skin->skinGrid->CellCount(), skin->skinIndex, sent.c_str());
    }
};

// An observer of the real room: it gives no input and changes nothing in the play. For each thing
// it follows it keeps the last frame's value, compares it with the current one, prints a line when
// the two differ and then stores the new value. The Report methods each cover one part of the room
// and are called once per update from the hook.
class MixingRoomProbe : public ModularBehaviour
{
public:
    // Set with the opening report. The lever report also waits for it, so that the levers' state
    // while the room opens is not taken for play.
    bool reported = false;
    // Whether liquid was arriving in the vessel on the last frame; a change from true to false
    // marks a pour's end.
    bool wasReceiving = false;
    // The time of the first update that found the room, or -1 before that. The opening report and
    // the intro's times count from here.
    float openedAt = -1.0f;
    bool leverWasHeld = false;
    bool flapWasOpen = false;
    float heldAt = 0.0f;
    // When the vessel was first found empty during the current hold, or -1 while it has not been.
    float emptyAt = -1.0f;
    // The instance ids of the vessel sounds playing on the last frame. A sound whose id is not in
    // here has just started.
    std::vector<int32_t> vesselSounds;
    int32_t introPlayed = 0;
    // The time of the current drain's first frame of gas, or -1 before any drain; the balloon's
    // filling time is measured from it.
    float gasAt = -1.0f;
    LiquidVessel* filling = nullptr;
    bool fullReported = false;
    // The last state of each pool item by index, with -1 for an item that is free. Beside it,
    // itemHeld keeps 1 for an item under a finger, 2 for one on its way back and 0 for neither.
    std::vector<int32_t> itemStates;
    std::vector<int32_t> itemHeld;

    // Turns the recipe's own text into UTF-8 for the log.
    static std::string Recipe(MixRecipe* mix) { return Utf8(mix->ToString()); }

    // The splash marks after a pour: how many are alive, where the uploaded
    // mesh has each active mark's first corner (x y) and where its middle
    // shows on screen (@x,y).
    static void ReportMarks(MixRoomContent* room)
    {
        SplatDecalPool* pool = room->decalPool;
        if (!pool || !pool->mesh)
            return;
        // The marks are stepped on background jobs, so the running step has to be finished before
        // the marks and the mesh are read here.
        pool->WaitForStep();
        // The vertices are read back from the mesh, so the report shows what was uploaded for
        // drawing. Each mark owns four in a row: mark i has the vertices 4i to 4i + 3.
        XentraArrayRef<VelmoEngine::Vector3> uploaded = pool->mesh->get_vertices();
        std::string text;
        for (uint32_t i = 0; i < pool->decals.Length() && 4 * i < uploaded.Length(); ++i)
            if (pool->decals.At(static_cast<int32_t>(i))->IsActive())
            {
                char one[64];
                const VelmoEngine::Vector3 v = uploaded.At(static_cast<int32_t>(4 * i));
                snprintf(one, sizeof one, " %u:%.2f,%.2f", i, v.x, v.y);
                text += one;
                // Where the mark's middle shows in a screenshot (y down).
                VelmoEngine::Vector3 centre = v;
                // Adds the other three corners to the first; the sum times 0.25 further down is
                // the middle of the quad.
                for (uint32_t k = 1; k < 4 && 4 * i + k < uploaded.Length(); ++k)
                    centre = VelmoEngine::Vector3::op_Addition(centre, uploaded.At(static_cast<int32_t>(4 * i + k)));
                VelmoEngine::Camera* camera = VelmoEngine::Camera::get_main();
                // Without a main camera the mark keeps its mesh position in the report and the
                // screen part is left out.
                if (!Object::op_Implicit(camera))
                    continue;
                const VelmoEngine::Vector3 screen = camera->WorldToScreenPoint(VelmoEngine::Vector3::op_Multiply(centre, 0.25f));
                // Screen points count y from the bottom and screenshots from the top, so y is
                // taken from the height: with a height of 720, a y of 700 becomes 20.
                snprintf(one, sizeof one, "@%.0f,%.0f", screen.x, static_cast<float>(camera->get_pixelHeight()) - screen.y);
                text += one;
            }
        ProbeLine("mix marks alive %d mesh%s", pool->AliveCount(), text.c_str());
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        // The view is asked for anew on every update, because the probe may run before the room is
        // there or after it has gone.
        MixRoomContent* room = MixRoomView();
        if (!room)
            return;
        MixingVessel* vessel = room->mixingVessel;
        const float now = VelmoEngine::Time::get_time();
        if (openedAt < 0.0f)
            openedAt = now;
        if (!reported && now - openedAt > 0.5f)
        {
            // Half a second gives the room time to pour the saved recipe back in before it is
            // described.
            reported = true;
            ProbeLine("mix room opened recipe \"%s\" code %d fill %.2f colour %s bubbles %d", Recipe(vessel->mix).c_str(), vessel->mix->Code,
                      vessel->GetFillFraction(), Rgba(vessel->liquid->colour).c_str(), room->bubbleQueue->ItemCount() + (room->bubbleQueue->incomingActive ? 1 : 0));
            BalloonPool* pool = room->balloonHolder->pool;
            // State 2 is a balloon standing in its slot, so balloons that are still on their way
            // are not listed as part of the opening.
            for (int32_t i = 0; i < pool->line.Count(); ++i)
                if (BalloonItem* item = pool->line.At(i); item->state == 2)
                    ProbeLine("mix opening balloon %d %s", i, Balloon(item).c_str());
        }
        if (wasReceiving && !vessel->isReceiving)
            ProbeLine("mix poured at %.2f fill %.2f colour %s recipe \"%s\" code %d bubbles %d", now, vessel->GetFillFraction(),
                      Rgba(vessel->liquid->colour).c_str(), Recipe(vessel->mix).c_str(), vessel->mix->Code,
                      room->bubbleQueue->ItemCount() + (room->bubbleQueue->incomingActive ? 1 : 0));
        if (wasReceiving && !vessel->isReceiving)
            ReportMarks(room);
        // Stored after both tests above, which compare it with the vessel's present state. Moving
        // it up would hide the end of every pour.
        wasReceiving = vessel->isReceiving;
        ReportLevers(room, now);
        ReportBursts(room, now);
        ReportVesselSounds(vessel, now);
        ReportBubblePops(room, now);
        ReportBalloons(room, now);
        ReportBalloonLook(room);
        ReportToy(room, now);
        ReportShake(room);
        ReportCreature(room, now);
        ReportFan(room, now);
        ReportGuide(room, now);
        IntroSequenceModule* intro = room->introSequence;
        // nextIndex names the item to come, so the one just played is one less. An intro that has
        // not moved on prints nothing.
        if (intro->nextIndex != introPlayed)
            ProbeLine("mix intro item %d at %.2f state %d", intro->nextIndex - 1, now - openedAt, intro->state);
        introPlayed = intro->nextIndex;
    }

    // Starts at 0, so a guide that begins in state 0 prints nothing until it changes.
    int32_t guideState = 0;
    bool pointerShown = false;
    bool waving = false;
    // The number of squeaks in the running wave, kept up to date while it runs.
    int32_t squeaks = 0;

    // The room guide's state as it changes, where its pointer first shows
    // on screen, and the balloon line's squeak waves while it waits.
    void ReportGuide(MixRoomContent* room, float now)
    {
        RoomGuide* guide = room->roomGuide;
        if (!Object::op_Implicit(guide))
            return;
        if (guide->GetState() != guideState)
        {
            guideState = guide->GetState();
            ProbeLine("mix guide state %d at %.2f shown %d ready %d", guideState, now, guide->timesShown, guide->IsReady() ? 1 : 0);
        }
        // The pointer's renderer is the sign used for its being shown. The line is printed when it
        // appears, not while it stays.
        const bool shown = guide->pointerRenderer->get_enabled();
        if (shown && !pointerShown)
            ProbeLine("mix guide pointer shows at %.2f view %d", now, RoomViewIndex());
        pointerShown = shown;
        BalloonPool* pool = room->balloonHolder->pool;
        const bool wave = pool->waveTime >= 0.0f;
        if (wave && !waving)
        {
            squeaks = 0;
            ProbeLine("mix wave %d starts at %.2f line %d waited %.2f", pool->waveCount, now, pool->line.Count(), pool->guideWaitTime);
        }
        // Copied on each frame of the wave, so that at its end the last value from the running
        // wave is printed, whatever the pool does with its own counter by then.
        if (wave)
            squeaks = pool->waveNextItem;
        if (!wave && waving)
            ProbeLine("mix wave ends at %.2f squeaks %d", now, squeaks);
        waving = wave;
    }

    // The spinner's speed on the last frame, the mark against which a kick is recognised.
    float fanSpeed = 0.0f;
    bool fanTurning = false;

    // The room's spinners: each kick with the speed it left after its
    // frame's friction, and when they come to rest with their angle.
    void ReportFan(MixRoomContent* room, float now)
    {
        XentraArrayRef<Corridors::TouchSpinner*> spinners = room->spinModule->spinners;
        if (!spinners || spinners.Length() == 0)
            return;
        // Of the room's spinners the first is the one followed; a room with an empty list is left
        // before this line.
        Corridors::TouchSpinner* fan = spinners.At(0);
        // Friction lowers the speed from frame to frame, so a rise of more than 1 means a new
        // kick. The margin keeps tiny changes from counting.
        if (fan->speed > fanSpeed + 1.0f)
        {
            // Where its hub shows in a screenshot (y down).
            VelmoEngine::Camera* camera = VelmoEngine::Camera::get_main();
            const VelmoEngine::Vector3 hub = camera->WorldToScreenPoint(Transform::Of(fan->spinTransform)->get_position());
            ProbeLine("mix fan kicked at %.2f speed %.1f angle %.1f @%.0f,%.0f", now, fan->speed, fan->angle, hub.x,
                      static_cast<float>(camera->get_pixelHeight()) - hub.y);
        }
        // Rest means a speed of exactly 0, so a spinner that is merely very slow still counts as
        // turning.
        const bool turning = fan->speed != 0.0f;
        if (fanTurning && !turning)
            ProbeLine("mix fan at rest at %.2f angle %.1f", now, fan->angle);
        fanTurning = turning;
        fanSpeed = fan->speed;
    }

    // The look as last printed. The next one is compared with it as a whole text, so a change in
    // any of its parts prints a new line.
    std::string creatureLook;
    int32_t creaturePhase = -1;
    int32_t lastView = 0;
    int32_t creatureState = 0;
    bool creatureLooking = false;
    // No gaze has mode -1 at the start as far as this probe is concerned, so the first comparison
    // prints the opening gaze.
    int32_t gazeMode = -1;
    VelmoEngine::Transform* gazeObject = nullptr;

    // What the creature shows: its recipe's code as the look's seed, skin
    // cell and pattern, shape set, accessories, the baked tufts and the
    // bones the look moves; and its walks, states and gaze as they change.
    void ReportCreature(MixRoomContent* room, float now)
    {
        MixCreature* c = room->creature;
        // The creature's parts are filled in step by step as it starts; until the skin has its
        // material instances there is no look to describe.
        if (!Object::op_Implicit(c) || !c->skin || !c->skin->instances)
            return;
        CreatureSkinModule* skin = c->skin;
        std::string offsets;
        for (int32_t i = 0; i < c->pose->offsets.Count(); ++i)
        {
            TransformOffsetAccumulator* o = c->pose->offsets.At(i);
            char one[96];
            const VelmoEngine::Vector3 sc = o->target->get_localScale();
            // For every bone the look moves, the name and the vertical scale, separated by commas.
            snprintf(one, sizeof one, "%s%s %.2f", i ? ", " : "", Utf8(o->target->get_name()).c_str(), sc.y);
            offsets += one;
        }
        int32_t tufts = 0;
        // The shape may have no bakers at all, which the loop condition checks before asking for
        // the length. The sum is the number of tuft copies over all bakers from their last bake.
        for (uint32_t i = 0; c->shape->bakers && i < c->shape->bakers.Length(); ++i)
            tufts += c->shape->bakers.At(static_cast<int32_t>(i))->lastCopyCount;
        char text[400];
        // The text is cut to the buffer if it grows longer. The cut text is what gets compared and
        // stored, so a change past the end would not print a line.
        snprintf(text, sizeof text, "seed %d skin %d pattern %s shape set %d accessories %d tufts %d bones [%s]", c->pose->seed,
                 skin->skinIndex, Object::op_Implicit(skin->pattern) ? Utf8(skin->pattern->get_name()).c_str() : "none", skin->shapeSetId,
                 skin->accessoryMask, tufts, offsets.c_str());
        if (text != creatureLook)
        {
            creatureLook = text;
            ProbeLine("mix creature look at %.2f recipe \"%s\" %s made %d", now, Recipe(room->creatureMaker->get_LastRecipe()).c_str(), text,
                      room->creatureMaker->creaturesMade);
        }
        CreatureWalkModule* walk = c->walk;
        VelmoEngine::Camera* camera = GameRootGet<WorldRoot>()->mainCamera;
        if (walk->phase != creaturePhase)
        {
            creaturePhase = walk->phase;
            const VelmoEngine::Vector3 p = Transform::Of(c)->get_position();
            ProbeLine("mix creature walk phase %d at %.2f x %.2f", walk->phase, now, p.x);
        }
        // A change of view also tells how many balloons are in the line, and describes the first
        // one if there is any.
        const int32_t view = RoomViewIndex();
        if (view != lastView)
        {
            lastView = view;
            BalloonPool* pool = room->balloonHolder->pool;
            ProbeLine("mix view %d at %.2f balloons %d%s%s", view, now, pool->line.Count(), pool->line.Count() ? " head " : "",
                      pool->line.Count() ? Balloon(pool->line.At(0)).c_str() : "");
        }
        const int32_t state = c->animation->animator->GetCurrentAnimatorStateInfo(0).get_nameID();
        if (state != creatureState)
        {
            creatureState = state;
            const char* names[] = {"Idle", "Idle Look", "Wiggle", "Eat", "Make", "Giggle", "Gesture", "Cheer"};
            const char* name = "?";
            // The animator gives a hash and not a name, and a hash cannot be turned back. The
            // known names are hashed and compared instead; a state that matches none of them is
            // printed as "?".
            for (const char* n : names)
                if (VelmoEngine::Animator::StringToHash(xentra_string_new(n)) == state)
                    name = n;
            ProbeLine("mix creature state %s at %.2f queue %d", name, now, room->creatureMaker->get_QueueCount());
        }
        if (c->gaze->isLooking != creatureLooking)
        {
            creatureLooking = c->gaze->isLooking;
            ProbeLine("mix creature gaze %d at %.2f mode %d", creatureLooking ? 1 : 0, now, c->gaze->mode);
        }
        // What the gaze turns to, as it changes: an object by name, else the
        // point before the balloon line.
        VelmoEngine::Transform* gazeTarget = c->gaze->mode == 1 ? c->gaze->target : nullptr;
        // Mode and target are both compared, because the gaze can pass from one object to another
        // while the mode stays the same.
        if (c->gaze->mode != gazeMode || gazeTarget != gazeObject)
        {
            gazeMode = c->gaze->mode;
            gazeObject = gazeTarget;
            const std::string what = gazeTarget ? Utf8(VelmoEngine::Generic::GameObjectOf(gazeTarget)->get_name()) : std::string("the line");
            ProbeLine("mix creature gazes at %s at %.2f hold %.2f", what.c_str(), now, c->gaze->holdTime);
        }
        (void)camera;
    }

    // A balloon of the line: its recipe, gas colour, fill, world position
    // and where its body shows on the screen.
    static std::string Balloon(BalloonItem* item)
    {
        // The class has to be written with its namespace here, since this function has the same
        // name and hides it.
        Game::Balloon* b = item->GetBalloon();
        const VelmoEngine::Vector3 p = Transform::Of(item)->get_position();
        const VelmoEngine::Vector3 body = Transform::Of(item->body)->get_position();
        VelmoEngine::Camera* camera = GameRootGet<WorldRoot>()->mainCamera;
        // The screen position is that of the body, while the world position printed next to it is
        // that of the item, the point that moves from slot to slot.
        const VelmoEngine::Vector3 screen = camera->WorldToScreenPoint(body);
        char text[200];
        snprintf(text, sizeof text, "recipe \"%s\" colour %s fill %.2f at %.2f %.2f screen %.0f %.0f", Recipe(b->mix).c_str(),
                 Rgba(b->liquid->colour).c_str(), b->GetFillFraction(), p.x, p.y, screen.x,
                 static_cast<float>(VelmoEngine::Screen::get_height()) - screen.y);
        return text;
    }

    bool toyHeld = false;

    // The toy the child carries, as its holder starts and stops holding it,
    // and where it lies then.
    void ReportToy(MixRoomContent* room, float now)
    {
        ToyHolder* holder = room->toyHolder;
        // A holder that does not exist counts as holding nothing, so losing the holder is reported
        // like letting go.
        const bool held = Object::op_Implicit(holder) && holder->get_HasToy();
        if (held == toyHeld)
            return;
        toyHeld = held;
        // When the toy has just been let go the holder no longer gives it, so the line then shows
        // "-" and a position of zero.
        VelmoEngine::Component* toy = held ? holder->get_Toy() : nullptr;
        const VelmoEngine::Vector3 p = toy ? ToyCalls::GetTransform(toy)->get_position() : VelmoEngine::Vector3{};
        ProbeLine("mix toy held %d at %.2f %s at %.2f %.2f line %d hold %.2f", held ? 1 : 0, now,
                  toy ? Utf8(VelmoEngine::Generic::GameObjectOf(toy)->get_name()).c_str() : "-", p.x, p.y, room->balloonHolder->pool->line.Count(), room->creature->gaze->holdTimer);
    }

    // How the head balloon of the line is drawn, on the frames the test
    // reads while it rests in its slot: its label and shine values, and
    // where the body's face (the sphere's +z, which the upright turn points
    // at the camera) and the points of its face meridian a fifth of the
    // height above and below it (v 0.3 and 0.7: the sphere has radius 0.5
    // and v = y + 0.5) show on the screen.
    void ReportBalloonLook(MixRoomContent* room)
    {
        const int32_t frame = VelmoEngine::Time::get_frameCount();
        // Two fixed frames are enough, since the input script plays the same way each time; on all
        // others the method leaves at once.
        if (frame != 1050 && frame != 1350)
            return;
        BalloonPool* pool = room->balloonHolder->pool;
        // A balloon that is not in its slot would move between the report and the picture, so such
        // a frame is skipped.
        if (pool->line.Count() == 0 || pool->line.At(0)->state != 2)
            return;
        BalloonItem* item = pool->line.At(0);
        VelmoEngine::Material* m = item->GetBalloon()->GetBodyMaterial();
        VelmoEngine::Transform* body = Transform::Of(item->body);
        VelmoEngine::Camera* camera = GameRootGet<WorldRoot>()->mainCamera;
        const float height = static_cast<float>(VelmoEngine::Screen::get_height());
        // Finds the point on the sphere's front at texture height v and projects it. For v 0.7 it
        // lies 0.2 above the middle, and its depth is the root of 0.25 - 0.04, about 0.46; for v
        // 0.5 it is the full radius of 0.5.
        auto screen = [&](float v, float* x, float* y) {
            const float up = v - 0.5f;
            const VelmoEngine::Vector3 s = camera->WorldToScreenPoint(body->TransformPoint({0.0f, up, std::sqrt(0.25f - up * up)}));
            *x = s.x;
            *y = height - s.y;
        };
        float face[2], low[2], high[2];
        screen(0.5f, &face[0], &face[1]);
        screen(0.3f, &low[0], &low[1]);
        screen(0.7f, &high[0], &high[1]);
        ProbeLine("mix balloon look frame %d label %.0f shown %.0f scroll %.3f face %.0f %.0f v0.3 %.0f %.0f v0.7 %.0f %.0f", frame,
                  m->GetFloat(xentra_string_new("_LabelIndex")), m->GetFloat(xentra_string_new("_HasLabel")),
                  m->GetFloat(xentra_string_new("_Scroll")), face[0], face[1], low[0], low[1], high[0], high[1]);
    }

    // The pump's balloon from the gas's first frame to full, and the line's
    // balloons as they arrive, are grabbed and come back to their slots.
    void ReportBalloons(MixRoomContent* room, float now)
    {
        // The second lever's machine is taken to be the gas machine without a check at run time,
        // so this holds as long as the room's levers are wired that way.
        GasMachine* gas = static_cast<GasMachine*>(room->secondLever->machine);
        // (Each drain's gas starts its own count.)
        if (gas->drainingFrames == 1)
            gasAt = now;
        BalloonPump* pump = room->balloonPump;
        // The pump has moved on to another balloon, so the full report is armed again for the new
        // one.
        if (pump->balloon != filling)
        {
            filling = pump->balloon;
            fullReported = false;
        }
        if (filling && gasAt >= 0.0f && !fullReported && filling->IsFull())
        {
            fullReported = true;
            ProbeLine("mix balloon full %.2f s after the gas, pressure %.2f", now - gasAt, pump->pressure);
        }
        BalloonPool* pool = room->balloonHolder->pool;
        // The memories follow the size of the pool. Entries added here start at 0, which is
        // neither the free state nor one of the two states reported below.
        itemStates.resize(pool->items.Length(), 0);
        itemHeld.resize(pool->items.Length(), 0);
        for (uint32_t i = 0; i < pool->items.Length(); ++i)
        {
            BalloonItem* item = pool->items.At(static_cast<int32_t>(i));
            const int32_t state = item->free ? -1 : item->state;
            // A touch goes before returning: a balloon caught again on its way back counts as held
            // and not as returning.
            const int32_t held = item->HasTouch() ? 1 : item->returning ? 2 : 0;
            // State 1 is the flight from the pump to the line and state 2 the stand in a slot, so
            // the two tests below catch leaving and arriving.
            if (state == 1 && itemStates[i] != 1)
                ProbeLine("mix balloon %u leaves the pump at %.2f %s", i, now, Balloon(item).c_str());
            if (state == 2 && itemStates[i] == 1)
                ProbeLine("mix balloon %u arrives in slot %d at %.2f %s line %d", i, item->slotIndex, now, Balloon(item).c_str(),
                          pool->GetCount());
            if (held == 1 && itemHeld[i] != 1)
                ProbeLine("mix balloon %u grabbed at %.2f", i, now);
            // This line is printed before the block below resets the lowest height, so it still
            // sees the value of the grab that has just ended.
            if (held != 1 && itemHeld[i] == 1)
                ProbeLine("mix balloon %u let go at %.2f, lowest %.2f above its slot", i, now, lowestAboveSlot);
            // The lowest point is kept as a height relative to the balloon's slot, so a pull
            // downward gives a negative number. One value serves all the balloons, and it is reset
            // on the frame one of them is let go.
            if (held == 1)
                lowestAboveSlot = std::min(lowestAboveSlot, Transform::Of(item)->get_position().y - item->slotPoint.y);
            else if (itemHeld[i] == 1)
                lowestAboveSlot = 1e9f;
            // From returning to neither held nor returning: the balloon has reached its slot
            // again.
            if (held == 0 && itemHeld[i] == 2)
                ProbeLine("mix balloon %u back in slot %d at %.2f %s", i, item->slotIndex, now, Balloon(item).c_str());
            itemStates[i] = state;
            itemHeld[i] = held;
        }
    }
    // A very large start value, so the first height measured during a grab replaces it.
    float lowestAboveSlot = 1e9f;
    bool shakeReported = false;
    // The registry's next copy as last seen. A burst moves it on, and the value from before is the
    // copy that was played.
    int32_t burstCopy = 0;

    // Each burst of a balloon fed to the creature: the copy played, where,
    // and the palette cell whose first colour the copies' shared material
    // took.
    void ReportBursts(MixRoomContent* room, float now)
    {
        ParticleEffectRegistry* registry = room->effectRegistry;
        if (!Object::op_Implicit(registry))
            return;
        ParticleEffectSet* set = registry->GetEffectSet(xentra_string_new("Balloon Burst"));
        // Nothing has been played while the index stays the same. Since the index goes round, the
        // comparison is for being different and not for being greater.
        if (!set || set->nextCopy == burstCopy)
            return;
        const int32_t played = burstCopy;
        burstCopy = set->nextCopy;
        ParticleEffectInstance* copy = set->copies.At(played);
        const VelmoEngine::Vector3 at = copy->transform->get_position();
        if (!Object::op_Implicit(set->sharedMaterial))
        {
            ProbeLine("mix burst copy %d plays at %.2f without its shared material", played, now);
            return;
        }
        const VelmoEngine::Color c = set->sharedMaterial->GetColor(xentra_string_new("_Color"));
        // The cell stays -1 when no palette colour matches. The loop stops at the first match, so
        // of two cells with the same colour the lower number is reported.
        int32_t cell = -1;
        XentraArrayRef<PaletteCell*> cells = room->palette->cells;
        for (uint32_t i = 0; cell < 0 && i < cells.Length(); ++i)
        {
            const VelmoEngine::Color p = cells.At(static_cast<int32_t>(i))->colours.At(0);
            // The three differences are added and compared with a ten-thousandth, which allows for
            // rounding on the way through the material. Alpha is left out.
            if (std::fabs(p.r - c.r) + std::fabs(p.g - c.g) + std::fabs(p.b - c.b) < 1e-4f)
                cell = static_cast<int32_t>(i);
        }
        ProbeLine("mix burst copy %d plays at %.2f (%.1f, %.1f, %.1f) playing %d shared by the copies %d colour of palette cell %d", played, now,
                  at.x, at.y, at.z, copy->system->get_isPlaying() ? 1 : 0,
                  Object::op_Equality(set->copies.At(set->copies.Length() - 1)->renderer->get_sharedMaterial(), set->sharedMaterial) ? 1 : 0, cell);
    }

    // The room's first shake (a pour's splash): the jars' shares of it and
    // the pump's own shake.
    void ReportShake(MixRoomContent* room)
    {
        XentraArrayRef<RoomShakeItem*> items = room->shakeModule->items;
        // Reported once. The method waits until the first of the three items has a time of 0 or
        // more, which means its shake has begun.
        if (shakeReported || items.Length() != 3 || items.At(0)->time < 0.0f)
            return;
        shakeReported = true;
        // The other two strengths are divided by this one. The first share is then 1 by
        // definition, which is why it stands in the text as a fixed 1.00.
        const float first = items.At(0)->strength;
        ProbeLine("mix shake shares 1.00 %.2f %.2f strength in [0.5, 1] %d pump shaking %d", items.At(1)->strength / first,
                  items.At(2)->strength / first, first >= 0.5f && first <= 1.0f ? 1 : 0, room->balloonPump->shakeTimer > 0.0f ? 1 : 0);
    }

    // The ids of the sources that were playing a pop on the last frame, used in the same way as
    // the vessel's list.
    std::vector<int32_t> popping;
    int32_t pops = 0;
    bool bubblesLive = false;

    // The gas bubbles of a drain, once the last has gone: how many popped
    // (a pop sound started).
    void ReportBubblePops(MixRoomContent* room, float now)
    {
        // Searches all the audio sources again on each frame, since sources may come and go while
        // the bubbles pop.
        XentraArrayRef<VelmoEngine::AudioSource*> sources = VelmoEngine::Generic::FindObjectsOfType<VelmoEngine::AudioSource>();
        std::vector<int32_t> playing;
        for (uint32_t i = 0; i < sources.Length(); ++i)
        {
            VelmoEngine::AudioSource* source = sources.At(static_cast<int32_t>(i));
            VelmoEngine::AudioClip* clip = source->get_clip();
            if (!source->get_isPlaying() || !Object::op_Implicit(clip) || Utf8(clip->get_name()) != "Bubble Pop")
                continue;
            playing.push_back(source->GetInstanceID());
            // A source that was not playing a pop on the last frame has just started one. A sound
            // that lasts several frames is counted once.
            if (std::find(popping.begin(), popping.end(), source->GetInstanceID()) == popping.end())
                ++pops;
        }
        popping = playing;
        VelmoEngine::ParticleSystem* bubbles = static_cast<GasMachine*>(room->secondLever->machine)->bubbles;
        // The particle system stops when its last bubble has gone. The count is printed on that
        // frame and starts again from 0 for the next drain.
        const bool live = !bubbles->get_isStopped();
        if (bubblesLive && !live)
        {
            ProbeLine("mix bubbles gone at %.2f popped %d", now, pops);
            pops = 0;
        }
        bubblesLive = live;
    }

    // The vessel's sounds as they start, with the pitch the fill gives.
    void ReportVesselSounds(MixingVessel* vessel, float now)
    {
        XentraArrayRef<VelmoEngine::AudioSource*> sources = VelmoEngine::Generic::FindObjectsOfType<VelmoEngine::AudioSource>();
        std::vector<int32_t> playing;
        for (uint32_t i = 0; i < sources.Length(); ++i)
        {
            VelmoEngine::AudioSource* source = sources.At(static_cast<int32_t>(i));
            VelmoEngine::AudioClip* clip = source->get_clip();
            if (!source->get_isPlaying() || !Object::op_Implicit(clip))
                continue;
            const std::string name = Utf8(clip->get_name());
            // rfind with position 0 tests for a beginning: names that start with "Vessel" pass and
            // any others are skipped.
            if (name.rfind("Vessel", 0) != 0)
                continue;
            // The list is built anew on each frame and replaces the old one at the end, so a
            // source that falls silent can be reported again when it next starts.
            playing.push_back(source->GetInstanceID());
            if (std::find(vesselSounds.begin(), vesselSounds.end(), source->GetInstanceID()) == vesselSounds.end())
                ProbeLine("mix vessel sound %s at %.2f pitch %.2f", name.c_str(), now,
                          VelmoEngine::Generic::GetComponent<VesselSounds>(static_cast<VelmoEngine::Component*>(vessel))->GetPitch());
        }
        vesselSounds = playing;
    }

    // The flap lever's flap, and the other lever's hold: when the vessel
    // ran empty under it and when it let go (the bubbles leaving then).
    void ReportLevers(MixRoomContent* room, float now)
    {
        DrainLever* flapped = room->firstLever;
        DrainLever* lever = room->secondLever;
        MixingVessel* vessel = room->mixingVessel;
        if (flapped->flapOpen != flapWasOpen)
            ProbeLine("mix flap %s at %.2f lever held %d", flapped->flapOpen ? "opens" : "closes", now, flapped->get_IsHeld() ? 1 : 0);
        flapWasOpen = flapped->flapOpen;
        // The first frame of a hold: the time is noted and the empty mark cleared, so that each
        // hold is measured on its own.
        if (lever->get_IsHeld() && !leverWasHeld && reported)
        {
            heldAt = now;
            emptyAt = -1.0f;
        }
        // Takes the first frame of the hold on which the fill is 0 or below. Later frames keep it,
        // because the mark is then no longer negative.
        if (lever->get_IsHeld() && emptyAt < 0.0f && vessel->fillLevel <= 0.0f)
            emptyAt = now;
        // The first frame after the hold. The bubbles are counted now, when their leaving has been
        // started by the same release.
        if (!lever->get_IsHeld() && leverWasHeld && reported)
        {
            int32_t leaving = 0;
            for (int32_t i = 0; i < room->bubbleQueue->items.Count(); ++i)
                leaving += room->bubbleQueue->items.At(i)->IsLeaving() ? 1 : 0;
            // Both times are measured from the grab. If the vessel had not run empty during the
            // hold, the mark is still -1 and the second number comes out negative.
            ProbeLine("mix lever let go %.2f s after the grab, empty after %.2f s, recipe \"%s\" bubbles leaving %d", now - heldAt,
                      emptyAt - heldAt, Recipe(vessel->mix).c_str(), leaving);
        }
        // Stored last, since the two tests for the beginning and the end of a hold compare against
        // it.
        leverWasHeld = lever->get_IsHeld();
    }
};

// The mixing room's pump and balloon pool driven directly, with no input:
// the string's reach; gas for one frame (a second pour during the release
// is ignored); a balloon let go with a unit of gas leaks out in 2 s; three
// restored recipes stand in slots 0-2 at once, and a finger between two of
// them takes the one it is on; a take at the limit returns
// the oldest and the line shifts, each balloon a tenth of a shift later
// than the one before; a throw at speed 1.2 lands after 0.8 / 1.2 s,
// clears the hint flag through the room and makes the idle creature cheer
// while the balloon flies; liquid poured into the vessel
// with no touch in the room wiggles the flap lever until the pour ends.
class BalloonProbe : public ModularBehaviour
{
public:
    // Counts the updates on which the pump has a balloon. The update hook leaves before counting
    // while the pump stands empty, so waits given in frames are longer when a change of balloon
    // falls into them.
    int32_t frame = 0;
    // The place in the sequence, from 0 to 11. Each block of the update hook waits for its step,
    // does its work and sets the next one; no block answers to 11, which ends the probe.
    int32_t step = 0;
    // The time at which the step being measured began. It is used again from step to step, so it
    // is set right where the measured action is started.
    float mark = 0.0f;
    // The balloon that received the first gas. When the pump holds another one, this balloon has
    // been let go.
    LiquidVessel* watched = nullptr;
    // The balloon's pooled trail: whether it rides on the balloon, and its
    // trail time (0 while hidden).
    static std::string TrailState(BalloonItem* item)
    {
        // Describes the trail as a piece of text to append. A balloon without a trail gives "
        // none"; otherwise the parent shows whether the pooled trail is attached to this balloon.
        if (!item->trail)
            return " none";
        char text[64];
        snprintf(text, sizeof text, " on the balloon %d time %.2f", item->trail->transform->get_parent() == Transform::Of(item) ? 1 : 0,
                 item->trail->renderer->get_time());
        return text;
    }
    BalloonItem* thrown = nullptr;
    // Kept as a pointer, because the test for the ignored second pour asks whether the pump still
    // holds this very colour object.
    LiquidColour* red = nullptr;
    // Seconds the creature spent in its cheer while the balloon flew.
    float cheered = 0.0f;

    // Builds a recipe with one pour for each flag in the list.
    static MixRecipe* Recipe(std::initializer_list<int32_t> flags)
    {
        MixRecipe* r = MixRecipe::New();
        for (int32_t f : flags)
            r->AddIngredient(f);
        return r;
    }

    static LiquidColour* Colour(float r, float g, float b)
    {
        LiquidColour* c = LiquidColour::New();
        c->colour = Color{r, g, b, 1.0f};
        return c;
    }

    // Compares the hash of the creature's current animator state, on layer 0, with the hash of the
    // given name.
    static bool CreatureIn(MixRoomContent* room, const char* state)
    {
        VelmoEngine::Animator* a = room->creature->animation->animator;
        return a->GetCurrentAnimatorStateInfo(0).get_nameID() == VelmoEngine::Animator::StringToHash(xentra_string_new(state));
    }

    // A finger on one balloon of the line at 0.6 of its radius from its
    // centre, toward a neighbour whose pick sphere reaches there too: the
    // slot of the balloon it takes (-1 none). Let go at once, so it floats
    // back.
    static int32_t TouchTowards(BalloonItem* on, BalloonItem* neighbour, float* radius)
    {
        const VelmoEngine::Vector3 centre = Transform::Of(on->body)->get_position();
        *radius = 0.5f * Transform::Of(on->body)->get_lossyScale().x;
        // A direction of length 1, so multiplying it by 0.6 of the radius gives a point that still
        // lies inside the first balloon, off its centre toward the neighbour.
        const VelmoEngine::Vector3 toward = (Transform::Of(neighbour->body)->get_position() - centre).get_normalized();
        const VelmoEngine::Vector3 screen = TouchInputCamera()->WorldToScreenPoint(centre + toward * (0.6f * *radius));
        TouchRecord* touch = TouchRecord::New();
        // Start, previous and current position are the same point, so the touch begins without any
        // movement that could pass for a drag.
        touch->position = touch->startPosition = touch->previousPosition = VelmoEngine::Vector2{screen.x, screen.y};
        touch->phase = TouchRecord::kBegan;
        XentraListRef<TouchRecord*> list = NewList<TouchRecord*>();
        ListAdd(list, touch);
        // The touch goes in through the room's own router, so the choice between overlapping
        // balloons is made by the code that handles real fingers.
        VelmoEngine::Generic::FindObjectOfType<BalloonTouchRouter>()->HandleTouches(list.list);
        int32_t taken = -1;
        // Asks both balloons, since the wrong one may have taken the touch. The drag is cancelled
        // on whichever holds it, so the next touch finds both free.
        for (BalloonItem* item : {on, neighbour})
            if (item->IsHeldBy(touch))
            {
                taken = item->slotIndex;
                item->CancelDrag();
            }
        return taken;
    }

    // The head of the line stands in front of the second balloon, its pick
    // sphere reaching over the second's face.
    static void ReportTouchBetween(BalloonPool* pool)
    {
        BalloonItem* head = pool->line.At(0);
        BalloonItem* second = pool->line.At(1);
        float radius = 0.0f;
        // The two touches mirror each other: one on the second balloon toward the head, one on the
        // head toward the second. Each should give the slot of the balloon it lies on, 1 and then
        // 0.
        const int32_t onSecond = TouchTowards(second, head, &radius);
        const int32_t onHead = TouchTowards(head, second, &radius);
        ProbeLine("balloon touches between the head and the second (0.6 of the %.2f radius in) take slots %d and %d", radius, onSecond, onHead);
    }

    // The creature stands in its plain idle, in no transition: a throw now
    // meets it free to react.
    static bool CreatureRestsInIdle(MixRoomContent* room)
    {
        return CreatureIn(room, "Idle") && room->creature->animation->animator->GetNextAnimatorStateInfo(0).get_nameID() == 0;
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        MixRoomContent* room = MixRoomView();
        if (!room || !room->balloonPump || !room->balloonPump->balloon)
            return;
        BalloonPump* pump = room->balloonPump;
        BalloonPool* pool = room->balloonHolder->pool;
        const float now = VelmoEngine::Time::get_time();
        ++frame;
        if (step == 0 && frame == 30)
        {
            Game::Balloon* b = static_cast<Game::Balloon*>(pump->balloon);
            const VelmoEngine::Vector3 j = Transform::Of(b->anchorJoint)->get_position();
            // One point is far above the joint and one close to it. The far one should come back
            // at the string's full reach, while the near one, a tenth of a unit away, shows what
            // is done with a point that is within it.
            const VelmoEngine::Vector3 far = b->ClampToAnchor(j + VelmoEngine::Vector3{0.0f, 1.0f, 0.0f});
            const VelmoEngine::Vector3 near = b->ClampToAnchor(j + VelmoEngine::Vector3{0.0f, 0.1f, 0.0f});
            ProbeLine("balloon reach %.2f %.2f", far.y - j.y, near.y - j.y);
            red = Colour(1.0f, 0.0f, 0.0f);
            watched = pump->balloon;
            // A single call stands for a single frame of gas; from here on the pump is left to
            // itself.
            pump->Receive(red, Recipe({1}));
            mark = now;
            step = 1;
        }
        else if (step == 1)
        {
            // Twelve counted frames after the gas, while the release is under way. If the colour
            // is still the first object, the second pour was not taken in.
            if (frame == 42)
            {
                pump->Receive(Colour(0.0f, 0.0f, 1.0f), Recipe({4}));
                ProbeLine("balloon second pour ignored %d pressure %.2f", pump->gasColour == red ? 1 : 0, pump->pressure);
            }
            // The pump has another balloon, so the first has been let go. Its fill, state and
            // recipe are read from the balloon itself, which is still remembered here.
            if (pump->balloon != watched)
            {
                BalloonItem* item = static_cast<Game::Balloon*>(watched)->poolItem;
                ProbeLine("balloon one frame of gas: let go %.2f s later, fill %.2f state %d recipe \"%s\"", now - mark,
                          watched->fillLevel, item->state, Utf8(watched->mix->ToString()).c_str());
                step = 2;
            }
        }
        else if (step == 2)
        {
            // The next balloon, given a unit of gas and drained to a stop (as
            // key G does), is let go by the pump: it drifts off and leaks.
            Game::Balloon* b = static_cast<Game::Balloon*>(pump->balloon);
            // Poured straight into the balloon and not through the pump, so the amount is known to
            // be one unit. The recipe is null, which leaves the balloon without one.
            b->PourIn(red, nullptr, 1.0f);
            b->Drain(0, 0.0f);
            thrown = b->poolItem;
            // The draws the release's flight takes, replayed from the same
            // state: its steering pause, then the backward and the sideways
            // speed, in that order.
            const RandState before = GetGlobalRandom();
            // The result is not kept. The call is made to move the generator on, since the two
            // speeds are the second and third draws.
            VelmoEngine::Random::Range(0.05f, 0.1f);
            const float back = VelmoEngine::Random::Range(3.0f, 5.0f);
            const float sideways = VelmoEngine::Random::Range(3.0f, 5.0f);
            // Putting the state back makes the release draw the same three numbers again. Without
            // this line its speeds would be the next ones in the sequence and the comparison would
            // fail.
            GetGlobalRandom() = before;
            pump->ReleaseBalloon();
            // An exact comparison is meant here: the same state and the same ranges give the same
            // bits. Backward is along -z, hence the sign.
            ProbeLine("balloon flight back %d sideways %d", b->flightVelocity.z == -back ? 1 : 0, b->flightVelocity.x == sideways ? 1 : 0);
            mark = now;
            step = 3;
        }
        else if (step == 3 && thrown->free)
        {
            ProbeLine("balloon leaked out after %.2f s fill %.2f line %d", now - mark, thrown->GetBalloon()->fillLevel, pool->GetCount());
            // A clean line, then three recipes restored.
            for (int32_t i = pool->line.Count() - 1; i >= 0; --i)
                if (pool->line.At(i)->GetBalloon() != pump->balloon)
                    pool->Return(pool->line.At(i));
            XentraListRef<MixRecipe*> recipes = NewList<MixRecipe*>();
            ListAdd(recipes, Recipe({1, 2}));
            ListAdd(recipes, Recipe({4}));
            ListAdd(recipes, Recipe({8, 16}));
            // Restored in one call, and described in the same frame, so the slots and states show
            // that the balloons stand there at once and do not fly in.
            pool->Restore(recipes);
            std::string text;
            for (int32_t i = 0; i < pool->line.Count(); ++i)
            {
                BalloonItem* item = pool->line.At(i);
                char one[96];
                // Slot, state, fill and recipe for each balloon, separated by colons.
                snprintf(one, sizeof one, " %d:%d:%.2f:%s", item->slotIndex, item->state, item->GetBalloon()->GetFillFraction(),
                         Utf8(item->GetMix()->ToString()).c_str());
                text += one;
            }
            ProbeLine("balloon restored%s", text.c_str());
            step = 4;
        }
        else if (step == 4 && pump->balloon)
        {
            // Done before the fourth recipe is added, while the three restored balloons stand in
            // their slots.
            ReportTouchBetween(pool);
            XentraListRef<MixRecipe*> more = NewList<MixRecipe*>();
            // One more recipe brings the line to the number at which the next take has to reach
            // for its oldest balloon.
            ListAdd(more, Recipe({2}));
            pool->Restore(more);
            step = 5;
        }
        else if (step == 5 && pump->balloon)
        {
            // Remembered before the take, so it can be compared both with the new head and with
            // the balloon that was handed out.
            BalloonItem* oldest = pool->line.At(0);
            const int32_t before = pool->GetCount();
            BalloonItem* taken = pool->Take();
            ProbeLine("balloon take at %d: the oldest left the head %d, taken %s, line %d", before, pool->line.At(0) != oldest ? 1 : 0,
                      taken == oldest ? "again" : "another", pool->GetCount());
            // The balloon goes back at once, because this step is about the line and not about
            // using it; the line is then laid out again to start the shift.
            pool->Return(taken);
            pool->RelayoutLine();
            std::string text;
            // Progress values read in the frame the shift starts. Balloons in state 2 are the ones
            // standing in the line, and the differences between their values show the delay from
            // one to the next.
            for (int32_t i = 0; i < pool->line.Count(); ++i)
                if (pool->line.At(i)->state == 2)
                {
                    char one[32];
                    snprintf(one, sizeof one, " %.2f", pool->line.At(i)->shiftProgress);
                    text += one;
                }
            ProbeLine("balloon shift starts%s", text.c_str());
            step = 6;
        }
        else if (step == 6 && pool->IsSettled() && frame > 400 && CreatureRestsInIdle(room))
        {
            // The head is thrown by hand. The aim is given relative to its slot, 1 to the left and
            // 2 down, so the throw does not depend on where the line stands in the room.
            thrown = pool->line.At(0);
            thrown->throwAim = thrown->slotPoint + VelmoEngine::Vector3{-1.0f, -2.0f, 0.0f};
            thrown->throwSpeed = 1.2f;
            // Puts the balloon into the state it has under a finger, because a throw starts from a
            // held balloon.
            thrown->dragState = 1;
            // Turned into text before the throw; read afterwards, the same balloon would already
            // show its new state.
            const std::string before = TrailState(thrown);
            thrown->StartThrow();
            ProbeLine("balloon trail before the throw%s, thrown%s", before.c_str(), TrailState(thrown).c_str());
            mark = now;
            step = 7;
        }
        else if (step == 7 && !thrown->free)
        {
            // Adds up the frame times during which the cheer is the current state. The sum stays 0
            // if the creature did not react while the balloon was in the air.
            if (CreatureIn(room, "Cheer"))
                cheered += VelmoEngine::Time::get_deltaTime();
        }
        else if (step == 7)
        {
            // The balloon is free again, so it has landed. The remembered pointer is still good
            // for asking about its trail, as the item stays in the pool.
            ProbeLine("balloon trail after landing%s", TrailState(thrown).c_str());
            ProbeLine("balloon throw landed after %.2f s, hint flag %d line %d", now - mark, room->RoomSave()->get_HintFlag() ? 1 : 0,
                      pool->GetCount());
            ProbeLine("balloon throw cheered for %.2f s", cheered);
            // Taken again (as the pump takes it after its next release),
            // the fed balloon joins the line empty: the recipes stored into
            // the save are those of the line's filled balloons alone.
            BalloonItem* again = pool->Take();
            ProbeLine("balloon taken again after the feed: the fed one %d, recipe \"%s\", %d of line %d collected", again == thrown ? 1 : 0,
                      Utf8(again->GetMix()->ToString()).c_str(), pool->CollectRecipes().Count(), pool->GetCount());
            pool->Return(again);
            step = 8;
        }
        else if (step == 8)
        {
            // Liquid arrives in the vessel while nobody touches the room:
            // the flap lever wiggles, then settles once the pour ends.
            room->mixingVessel->PourIn(red, nullptr, 0.05f);
            mark = now;
            // The height is cleared before the watching begins, so it covers this wiggle alone.
            highest = 0.0f;
            step = 9;
        }
        else if (step >= 9 && step <= 10)
            WatchWiggle(room, now);
    }

    // The greatest height of the handle above its rest position since the pour.
    float highest = 0.0f;
    float wiggleStart = -1.0f;
    float wiggleFull = -1.0f;

    void WatchWiggle(MixRoomContent* room, float now)
    {
        DrainLever* lever = room->firstLever;
        // Taken on each frame before the other tests, so the frame on which the report is printed
        // is included.
        highest = std::max(highest, lever->handle->get_localPosition().y - lever->handleRest.y);
        // The two times are taken once each, at the first weight above 0 and at the first full
        // weight; their difference is the time the wiggle takes to build up.
        if (wiggleStart < 0.0f && lever->wiggleWeight > 0.0f)
            wiggleStart = now;
        if (wiggleFull < 0.0f && lever->wiggleWeight >= 1.0f)
            wiggleFull = now;
        // Half a second at full weight gives the handle time to reach its highest point before the
        // height is reported.
        if (step == 9 && wiggleFull >= 0.0f && now - wiggleFull > 0.5f)
        {
            TouchBehaviour* tracker = room->activityTracker;
            // Without a tracker the last touch is given as -1. Otherwise the time shows that the
            // wiggle began while the room had not been touched lately.
            ProbeLine("lever wiggle starts %.2f s after the pour, weight 1 after %.2f s more, rises up to %.3f, last touch %.2f",
                      wiggleStart - mark, wiggleFull - wiggleStart, highest,
                      Object::op_Implicit(tracker) ? tracker->GetLastActivityTime() : -1.0f);
            // A transfer of nothing marks the end of the pour, and the time of settling counts
            // from here.
            room->mixingVessel->Transfer(nullptr, 0.0f);
            mark = now;
            step = 10;
        }
        else if (step == 10 && lever->wiggleWeight <= 0.0f)
        {
            // The handle must be back within a millionth of its rest height, so a wiggle that
            // faded out but left the handle displaced would show as 0.
            ProbeLine("lever wiggle settles %.2f s after the pour ended, handle at rest %d", now - mark,
                      std::fabs(lever->handle->get_localPosition().y - lever->handleRest.y) < 1e-6f ? 1 : 0);
            step = 11;
        }
    }
};

// Splash-mark pools placed in the first room: one of no marks stamps
// nothing; one of three, stepped on the background jobs, shows a stamped
// mark appearing, then resting, then fading away when its surface's marks
// fade, and recycles it.
class SplatPoolProbe : public ModularBehaviour
{
public:
    // A pool of no marks, against which a stamp must do nothing.
    SplatDecalPool* empty = nullptr;
    SplatDecalPool* pool = nullptr;
    // Three marks 0.4, 0.8 and 1.2 from a pickup point of radius 1.
    SplatDecalPool* pickup = nullptr;
    // A hundred marks with ten spare: from the 91st alive on, each stamp
    // fades the oldest resting mark.
    SplatDecalPool* crowd = nullptr;
    bool pickupReported = false;
    int32_t frame = 0;

    // The same line for both axes, so a mark scaled by this pair keeps its shape. The pickup pool
    // later replaces its wobble with two different lines.
    static CurvePair* Pair(float from, float to)
    {
        CurvePair* c = xentra_new<CurvePair>();
        c->curveX = Straight({{0.0f, from}, {1.0f, to}});
        c->curveY = Straight({{0.0f, from}, {1.0f, to}});
        return c;
    }

    // Sets everything up on an inactive object and then switches it on, since the marks are made
    // to the given count when the pool starts. The failure probe uses it as well.
    static SplatDecalPool* NewPool(const char* name, int32_t count)
    {
        GameObject* go = NewProbeObject(name, false);
        SplatDecalPool* p = VelmoEngine::Generic::AddComponent<SplatDecalPool>(go);
        p->decalCount = count;
        p->spareCount = 1;
        p->appearCurve = Pair(0.0f, 1.0f);
        p->fadeCurve = Pair(1.0f, 0.0f);
        p->wobbleCurve = Pair(1.0f, 1.0f);
        // A flat curve at 0 keeps the marks from sliding, so their positions stay where they were
        // stamped.
        p->slideCurve = Straight({{0.0f, 0.0f}, {1.0f, 0.0f}});
        go->SetActive(true);
        return p;
    }

    // One digit for each mark, in the order of the pool. It waits for the background step first,
    // so the states are not read while they are being changed.
    std::string States()
    {
        pool->WaitForStep();
        std::string text;
        for (uint32_t i = 0; i < pool->decals.Length(); ++i)
            text += std::to_string(pool->decals.At(static_cast<int32_t>(i))->state);
        return text;
    }

    // Lists the indices of the fading marks, or "none"; it waits for the step for the same reason.
    static std::string Fading(SplatDecalPool* p)
    {
        p->WaitForStep();
        std::string text;
        for (uint32_t i = 0; i < p->decals.Length(); ++i)
            if (p->decals.At(static_cast<int32_t>(i))->IsFading())
                text += (text.empty() ? "" : " ") + std::to_string(i);
        return text.empty() ? "none" : text;
    }

    // Marks facing the viewer (normal -z), so the depth offset leaves x and y.
    static void Stamp(SplatDecalPool* p, Transform* surface, float x, float y)
    {
        p->SpawnDecal(surface, 0, VelmoEngine::Vector3{x, y, 0.0f}, VelmoEngine::Vector3{0.0f, 0.0f, -1.0f}, 1.0f);
    }

    void ProbeRules(Transform* surface)
    {
        if (frame == 2)
        {
            // The three stamps lie on one line through the pickup point, so which of them are
            // picked up depends on their distance alone: 0.4 and 0.8 are inside the radius of 1,
            // and 1.2 is outside.
            pickup = NewPool("Pickup Marks", 3);
            // The wobble's two curves differ, so a quad that takes one for
            // the other shows.
            pickup->wobbleCurve->curveX = Straight({{0.0f, 1.25f}, {1.0f, 1.5f}});
            pickup->wobbleCurve->curveY = Straight({{0.0f, 0.5f}, {1.0f, 1.0f}});
            for (float x : {0.4f, 0.8f, 1.2f})
                Stamp(pickup, surface, x, 0.0f);
            crowd = NewPool("Crowded Marks", 100);
            // Raised from the 1 that NewPool gives. With 100 marks and 10 spare, 90 may be alive
            // before fading has to begin, and the loop below stamps exactly those 90.
            crowd->spareCount = 10;
            for (int32_t i = 0; i < 90; ++i)
                Stamp(crowd, surface, 0.1f * i, 5.0f);
        }
        else if (frame == 60)
        {
            pickup->WaitForStep();
            // The wait before this line matters: the point must not be set while a step that could
            // read it is still running.
            pickup->SetPickupPoint(surface, 0.0f, 0.0f, 1.0f);
            crowd->WaitForStep();
            // Counted before the extra stamp, so the report shows the 90 and then which mark the
            // ninety-first sends off.
            const int32_t before = crowd->AliveCount();
            Stamp(crowd, surface, 0.0f, 6.0f);
            ProbeLine("splat crowd alive %d, the 91st fades %s", before, Fading(crowd).c_str());
        }
        else if (frame > 60 && frame < 90 && !pickupReported)
        {
            // Read in the frame the point was used, before a later step
            // decays the wobble (by 10 a second).
            pickup->WaitForStep();
            // An armed point has not been used by a step yet. The method then leaves without
            // reporting and tries again on the next frame.
            if (pickup->pickupPoint->armed)
                return;
            pickupReported = true;
            std::string text;
            for (uint32_t i = 0; i < 3; ++i)
            {
                SplatDecal* d = pickup->decals.At(static_cast<int32_t>(i));
                char one[80];
                // The amount of a mark that does not wobble is printed as 0, so a leftover value
                // cannot be mistaken for a result.
                snprintf(one, sizeof one, "%sstate %d attached %d wobble %d %.2f", i ? ", " : "", d->state, d->attached ? 1 : 0,
                         d->wobbling ? 1 : 0, d->wobbling ? d->wobbleAmount : 0.0f);
                text += one;
            }
            ProbeLine("splat pickup %s", text.c_str());
            // Mark 1 is the one stamped at 0.8, inside the radius, and therefore one that should
            // be wobbling now.
            ProbeLine("splat wobbling quad %s", WobblingQuad(pickup, 1).c_str());
        }
        if (frame == 62 || frame == 64)
        {
            crowd->WaitForStep();
            const int32_t before = crowd->AliveCount();
            // Chosen before the stamp, because the stamp itself changes which marks are resting.
            // Afterwards the same index is asked whether it has begun to fade.
            const int32_t oldest = OldestResting(crowd);
            const int32_t fadingBefore = FadingCount(crowd);
            // The x depends on the frame, so the two stamps land in different places.
            Stamp(crowd, surface, 0.1f * frame, 6.0f);
            const bool oldestFades = crowd->decals.At(oldest)->IsFading();
            ProbeLine("splat crowd frame %d alive %d fading before %d, the oldest resting fades %d, fading %d", frame, before, fadingBefore,
                      oldestFades ? 1 : 0, FadingCount(crowd));
        }
    }

    // A wobbling mark's corners in the pool's vertices against a twin's,
    // given the scale the step must give it: the size lerped toward the
    // wobble pair's value at the phase (CurvePair.Evaluate) times the size,
    // by the amount. Bit for bit, with the scale it took.
    static std::string WobblingQuad(SplatDecalPool* p, int32_t i)
    {
        SplatDecal* d = p->decals.At(i);
        // A quad can only be compared while the mark rests and wobbles; otherwise the appear or
        // fade scaling would also have a part in it.
        if (!d->wobbling || !d->IsResting())
            return "not wobbling";
        const VelmoEngine::Vector2 s = VelmoEngine::Vector2::Lerp(VelmoEngine::Vector2{d->size, d->size},
                                                                  p->wobbleCurve->Evaluate(d->wobblePhase) * d->size, d->wobbleAmount);
        // The twin gets the mark's own rotation setting, durations, size and slide, then its
        // placement and its surface data below. Its corners can differ only through the scale
        // handed to UpdateQuad.
        SplatDecal* twin = SplatDecal::New(d->followRotation, d->appearDuration, d->fadeDuration, d->size, 0.0f, 0.0f, 1.0f, 1.0f,
                                           d->slideDuration, d->slideHeight);
        twin->position = d->position;
        twin->rotation = d->rotation;
        twin->offset = d->offset;
        twin->sizeMultiplier = d->sizeMultiplier;
        twin->followsSurface = d->followsSurface;
        twin->localPosition = d->localPosition;
        twin->rotationAtSpawn = d->rotationAtSpawn;
        twin->surfaceRotationAtSpawn = d->surfaceRotationAtSpawn;
        twin->surfaceSnapshot = d->surfaceSnapshot;
        twin->UpdateQuad(s.x, s.y, 1.0f);
        // A comparison of bytes is stricter than one of numbers: it tells 0 from -0 and allows no
        // rounding. The mark's corners are the four vertices that start at 4i in the pool's array.
        const bool same = std::memcmp(&p->vertices.At(4 * i), twin->corners.Data(), 4 * sizeof(VelmoEngine::Vector3)) == 0 &&
                          std::memcmp(&d->scale, &twin->scale, sizeof(VelmoEngine::Vector3)) == 0;
        char text[96];
        // The scale is divided by the size, so the two factors can be held against the wobble
        // curves, whose x line lies between 1.25 and 1.5 and whose y line between 0.5 and 1.
        snprintf(text, sizeof text, "%s, scale %.3f %.3f of its size", same ? "to the bit" : "differs", d->scale.x / d->size, d->scale.y / d->size);
        return text;
    }

    // The first resting mark of the greatest age.
    static int32_t OldestResting(SplatDecalPool* p)
    {
        int32_t best = -1;
        for (uint32_t i = 0; i < p->decals.Length(); ++i)
        {
            SplatDecal* d = p->decals.At(static_cast<int32_t>(i));
            // The comparison is strict, so of several marks of the same age the first is kept.
            if (d->IsResting() && (best < 0 || d->age > p->decals.At(best)->age))
                best = static_cast<int32_t>(i);
        }
        // Falls back to 0 when no mark rests, so the result can be used as an index into a pool
        // that has marks.
        return best < 0 ? 0 : best;
    }

    // Reads the marks without waiting for the step, so callers have to wait first, as ProbeRules
    // does.
    static int32_t FadingCount(SplatDecalPool* p)
    {
        int32_t n = 0;
        for (uint32_t i = 0; i < p->decals.Length(); ++i)
            n += p->decals.At(static_cast<int32_t>(i))->IsFading() ? 1 : 0;
        return n;
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        ++frame;
        // The probe's own transform is the surface for all the stamps. The call that fades the
        // marks on a surface uses it to pick them out.
        Transform* surface = Transform::Of(this);
        ProbeRules(surface);
        if (frame == 2)
        {
            empty = NewPool("No Marks", 0);
            // The stamp into the empty pool has no index it could use. Reaching the report below
            // means the call returned without trying one.
            empty->SpawnDecal(surface, 0, VelmoEngine::Vector3{0.0f, 0.0f, 0.0f}, VelmoEngine::Vector3{0.0f, 1.0f, 0.0f}, 1.0f);
            pool = NewPool("Three Marks", 3);
            pool->SpawnDecal(surface, 0, VelmoEngine::Vector3{1.0f, 2.0f, 0.0f}, VelmoEngine::Vector3{0.0f, 1.0f, 0.0f}, 1.0f);
            ProbeLine("splat empty pool marks %u, three-pool states %s", empty->decals.Length(), States().c_str());
        }
        else if (frame == 4)
            ProbeLine("splat appearing %s", States().c_str());
        else if (frame == 60)
        {
            ProbeLine("splat resting %s alive %d", States().c_str(), pool->AliveCount());
            // Fades by surface and not by mark. A single mark was stamped into this pool, so the
            // other two must stay as they are.
            pool->FadeDecalsOn(surface);
        }
        else if (frame == 120)
        {
            // The report reads the free list and a mark's position directly, so the step has to be
            // finished even though States waits as well.
            pool->WaitForStep();
            ProbeLine("splat faded %s free %d mark y %.0f", States().c_str(), pool->freeIndices.Count(), pool->decals.At(0)->position.y);
        }
    }
};

// A pool whose step raises on the worker (its appear curve is gone): the
// main thread reports it at its next frame step and the game quits.
class SplatFailureProbe : public ModularBehaviour
{
public:
    SplatDecalPool* pool = nullptr;
    int32_t frame = 0;

    // Sets the failure up in the second update and then only reports. The lines that follow give
    // the frames the game still ran, so the last of them tells how soon it quit.
    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        ++frame;
        if (frame == 2)
        {
            pool = SplatPoolProbe::NewPool("Failing Marks", 2);
            pool->SpawnDecal(Transform::Of(this), 0, VelmoEngine::Vector3{}, VelmoEngine::Vector3{0.0f, 1.0f, 0.0f}, 1.0f);
            // The curve is taken away after the pool has started and the mark has been stamped.
            // The trouble then arises inside the background step and not in one of the calls made
            // here.
            pool->appearCurve = nullptr;
            ProbeLine("splat failing step queued");
        }
        else if (frame > 2)
            ProbeLine("splat still running at frame %d", frame);
    }
};

// A mesh baker on a row of six vertices along x (reds 1 1 0 1 0.5 1), one
// exclusion 0.1 from the last vertex and a squashed one 0.3 beside the
// second, and two variants (a triangle and a quad): the copies land on the
// first, fourth and fifth vertices (the fifth at half size); indices past
// the list clamp; a base without colours takes a copy on every vertex;
// weight 0 hides the bake; the copies and the replaced bake are destroyed.
class MeshBakerProbe : public ModularBehaviour
{
public:
    // The baker under test, on a mesh with colours; plain is the one whose mesh has none.
    MeshBaker* baker = nullptr;
    MeshBaker* plain = nullptr;
    int32_t frame = 0;
    // Mesh counts are taken over the whole program, so they are useful as differences: before the
    // first bake, after it and after the second.
    int32_t meshesBefore = 0;
    int32_t meshesAfterFirst = 0;

    // Makes one of three meshes by its number of vertices: 6 is the row used as a body, 4 a quad
    // and 3 a triangle. The two small tables are read for the row alone, since they have six
    // entries.
    static VelmoEngine::Mesh* NewMesh(int32_t n, bool colours)
    {
        VelmoEngine::Mesh* mesh = xentra_new<VelmoEngine::Mesh>();
        mesh->Ctor();
        XentraArrayRef<VelmoEngine::Vector3> v = NewArray<VelmoEngine::Vector3>(n);
        XentraArrayRef<VelmoEngine::Vector3> normals = NewArray<VelmoEngine::Vector3>(n);
        XentraArrayRef<VelmoEngine::Vector4> tangents = NewArray<VelmoEngine::Vector4>(n);
        XentraArrayRef<VelmoEngine::Vector2> uv = NewArray<VelmoEngine::Vector2>(n);
        XentraArrayRef<Color> c = NewArray<Color>(n);
        const float reds[6] = {1.0f, 1.0f, 0.0f, 1.0f, 0.5f, 1.0f};
        const float xs[6] = {0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 3.0f};
        for (int32_t i = 0; i < n; ++i)
        {
            // The small shapes are laid out two to a row, 0.1 apart: index 0 at (0, 0), 1 at (0.1,
            // 0), 2 at (0, 0.1) and 3 at (0.1, 0.1).
            v.At(i) = n == 6 ? VelmoEngine::Vector3{xs[i], 0.0f, 0.0f} : VelmoEngine::Vector3{0.1f * (i % 2), 0.1f * (i / 2), 0.0f};
            normals.At(i) = VelmoEngine::Vector3{0.0f, 1.0f, 0.0f};
            tangents.At(i) = VelmoEngine::Vector4{1.0f, 0.0f, 0.0f, 1.0f};
            uv.At(i) = VelmoEngine::Vector2{0.1f * i, 0.5f};
            c.At(i) = Color{n == 6 ? reds[i] : 1.0f, 1.0f, 1.0f, 1.0f};
        }
        mesh->set_vertices(v);
        mesh->set_normals(normals);
        mesh->set_tangents(tangents);
        mesh->set_uv(uv);
        // Leaving the colours out altogether, and not setting them to white, is what makes the
        // plain body a different case for the baker.
        if (colours)
            mesh->set_colors(c);
        // Six indices make the quad's two triangles. The row gets a single triangle of its first
        // three vertices, which is enough, as its vertices are what the baker goes by.
        XentraArrayRef<int32_t> tris = NewArray<int32_t>(n == 4 ? 6 : 3);
        const int32_t quad[6] = {0, 2, 1, 1, 2, 3};
        for (uint32_t i = 0; i < tris.Length(); ++i)
            tris.At(static_cast<int32_t>(i)) = n == 4 ? quad[i] : static_cast<int32_t>(i);
        mesh->set_triangles(tris);
        return mesh;
    }

    static int32_t MeshCount() { return static_cast<int32_t>(VelmoEngine::Generic::FindObjectsOfType<VelmoEngine::Mesh>().Length()); }

    // Builds a body at the given height with its two variants. That makes three meshes for each
    // baker, a number the mesh counts further down rely on.
    MeshBaker* NewBaker(const char* name, bool colours, float y)
    {
        GameObject* body = NewProbeObject(name, false);
        Transform::Of(body->get_transform())->set_position(VelmoEngine::Vector3{0.0f, y, 0.0f});
        VelmoEngine::Generic::AddComponent<VelmoEngine::MeshFilter>(body)->set_sharedMesh(NewMesh(6, colours));
        VelmoEngine::Generic::AddComponent<VelmoEngine::MeshRenderer>(body)->set_sharedMaterial(SceneMaterial());
        MeshBaker* b = VelmoEngine::Generic::AddComponent<MeshBaker>(body);
        // The variants are in the order triangle, quad, so index 0 is the triangle and index 1 the
        // quad; the clamped indices are checked against this.
        b->variants = NewList<VelmoEngine::Mesh*>();
        ListAdd(b->variants, NewMesh(3, true));
        ListAdd(b->variants, NewMesh(4, true));
        body->SetActive(true);
        return b;
    }

    static BakeExclusion* Exclusion(float x, float y, bool squashed)
    {
        GameObject* go = NewProbeObject("Exclusion", true);
        Transform::Of(go->get_transform())->set_position(VelmoEngine::Vector3{x, y, 0.0f});
        BakeExclusion* e = xentra_new<BakeExclusion>();
        e->center = Transform::Of(go->get_transform());
        // The squared radius 0.04 is a radius of 0.2. The last vertex at 3.0 is 0.1 from the
        // exclusion at 3.1 and falls inside. The second vertex at 0.5 is 0.3 from the one at 0.8,
        // outside a round one, so it is the squashing that has to reach it.
        e->sqrRadius = 0.04f;
        e->squashed = squashed;
        return e;
    }

    // Describes the bake from its output object: copies, vertices, the variant index as the baker
    // keeps it, whether it is drawn, and the first texture coordinate, with -1 for a mesh that has
    // none.
    std::string Baked(MeshBaker* b)
    {
        VelmoEngine::Mesh* mesh = VelmoEngine::Generic::GetComponent<VelmoEngine::MeshFilter>(b->outputObject)->get_sharedMesh();
        XentraArrayRef<VelmoEngine::Vector3> v = mesh->get_vertices();
        char text[160];
        snprintf(text, sizeof text, "copies %d vertices %u variant %d shown %d uv %.2f", b->lastCopyCount, v.Length(), b->variantIndex,
                 b->outputRenderer->get_enabled() ? 1 : 0, mesh->get_uv().Length() ? mesh->get_uv().At(0).x : -1.0f);
        return text;
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        ++frame;
        if (frame == 2)
        {
            meshesBefore = MeshCount();
            baker = NewBaker("Baked Body", true, -40.0f);
            baker->exclusions = NewList<BakeExclusion*>();
            ListAdd(baker->exclusions, Exclusion(3.1f, -40.0f, false));
            ListAdd(baker->exclusions, Exclusion(0.8f, -40.0f, true));
            // Past the end of a list of two, so the quad at index 1 should be used: three copies
            // of four vertices make 12.
            baker->variantIndex = 5;
            baker->Rebuild();
            ProbeLine("baker first %s", Baked(baker).c_str());
            meshesBefore += 3; // the body's and the variants' meshes, made here
        }
        else if (frame == 3)
        {
            // Counted a frame after the first bake, when meshes the bake destroyed on its way are
            // gone as well.
            meshesAfterFirst = MeshCount();
            // Below the list this time, which should give the triangle: three copies of three
            // vertices make 9.
            baker->variantIndex = -3;
            baker->Rebuild();
            ProbeLine("baker second %s", Baked(baker).c_str());
            plain = NewBaker("Plain Body", false, -45.0f);
            plain->Rebuild();
            ProbeLine("baker plain %s", Baked(plain).c_str());
        }
        else if (frame == 4)
        {
            // The second bake replaced the first; the plain one adds its
            // body, variants and bake.
            ProbeLine("baker meshes after the first bake +%d, after the second +%d", meshesAfterFirst - meshesBefore,
                      MeshCount() - meshesAfterFirst - 4);
            // The baker still bakes with a weight of 0, and the renderer's flag shows whether the
            // result is hidden.
            baker->weight = 0.0f;
            baker->Rebuild();
            ProbeLine("baker weight 0 shown %d", baker->outputRenderer->get_enabled() ? 1 : 0);
        }
    }
};

// A creature of four parts (two named "Ear", a hidden "Tail", a tufted
// "Body" with a mesh baker) in front of the camera: a pose of two offsets on
// "Ear" reaches both ears and accumulates (positions add, rotations and
// scales multiply) at the pulse's end; the tail shown by scale keeps its
// rotation; a reset puts every part back; a shape layer with sources bakes
// the tufts (same seed, same draws), one without hides them; the creature
// turns to face the camera.
class MixCreatureProbe : public ModularBehaviour
{
public:
    MixCreature* creature = nullptr;
    // Both ears carry the same name and hang under different parents, so they are kept in a plain
    // array to be read one by one.
    Transform* ears[2] = {};
    Transform* tail = nullptr;
    MeshBaker* tufts = nullptr;
    int32_t frame = 0;

    // Makes a named part at a place relative to its parent; the pose finds its parts by these
    // names.
    static Transform* Part(const char* name, Transform* parent, VelmoEngine::Vector3 at)
    {
        Transform* t = Under(NewProbeObject(name, true), parent);
        t->set_localPosition(at);
        return t;
    }

    // Position, scale and turn relative to the parent. Of the turn the z angle is enough, because
    // the offsets used here turn about z alone.
    static std::string Pose(Transform* t)
    {
        char text[128];
        const VelmoEngine::Vector3 p = t->get_localPosition(), s = t->get_localScale(), e = t->get_localEulerAngles();
        snprintf(text, sizeof text, "at %.2f %.2f %.2f scale %.2f %.2f %.2f turn %.0f", p.x, p.y, p.z, s.x, s.y, s.z, e.z);
        return text;
    }

    // A value with its kind and, for a range, its limits. The limits default to 0 for kinds that
    // do not use them.
    static ValueSource* Source(int32_t kind, float value, float lo = 0.0f, float hi = 0.0f)
    {
        ValueSource* v = xentra_new<ValueSource>();
        v->kind = kind;
        v->floatValue = value;
        v->minimum = lo;
        v->maximum = hi;
        return v;
    }

    // Puts the whole creature together on an inactive object, from its parts to its modules, and
    // switches it on last, so that its start finds everything in place.
    void Build()
    {
        GameObject* go = NewProbeObject("Creature", false);
        Transform* root = Transform::Of(go->get_transform());
        Transform* camera = Transform::Of(TouchInputCamera());
        // Six units in front of the camera and two to the side, so the direction to the camera is
        // not the one the creature would have by default.
        root->set_position(camera->get_position() + camera->get_forward() * 6.0f + VelmoEngine::Vector3{2.0f, 0.0f, 0.0f});
        Transform* head = Part("Head", root, VelmoEngine::Vector3{0, 1, 0});
        ears[0] = Part("Ear", head, VelmoEngine::Vector3{-0.5f, 0, 0});
        // This ear hangs under a part of its own and not under the head, so a search by name that
        // stops at the first find or stays in one branch would miss it.
        ears[1] = Part("Ear", Part("Side", root, VelmoEngine::Vector3{}), VelmoEngine::Vector3{0.5f, 0, 0});
        tail = Part("Tail", root, VelmoEngine::Vector3{0, 0, -1});
        // A scale of zero is how this part is hidden; giving it a scale later brings it into view.
        tail->set_localScale(VelmoEngine::Vector3{});
        GameObject* body = NewProbeObject("Body", false);
        Under(body, root);
        VelmoEngine::Generic::AddComponent<VelmoEngine::MeshFilter>(body)->set_sharedMesh(MeshBakerProbe::NewMesh(6, true));
        VelmoEngine::Generic::AddComponent<VelmoEngine::MeshRenderer>(body)->set_sharedMaterial(SceneMaterial());
        tufts = VelmoEngine::Generic::AddComponent<MeshBaker>(body);
        tufts->variants = NewList<VelmoEngine::Mesh*>();
        ListAdd(tufts->variants, MeshBakerProbe::NewMesh(3, true));
        body->SetActive(true);
        creature = VelmoEngine::Generic::AddComponent<MixCreature>(go);
        // The skin's data as a scene gives it: no shape sets or accessories,
        // and a grid of skin cells.
        creature->skin = NewModule<CreatureSkinModule>();
        creature->skin->parts = xentra_new<PartsLibrary>();
        creature->skin->skinGrid = xentra_new<SkinGrid>();
        creature->skin->skinGrid->texture = xentra_new<VelmoEngine::Texture2D>();
        creature->skin->skinGrid->texture->CtorWithSize(16, 16);
        VelmoEngine::Generic::AddComponent<VelmoEngine::Animator>(go);
        creature->animation = NewModule<CreatureAnimatorModule>();
        creature->animation->heightProbe = head;
        creature->pose = NewModule<CreaturePoseModule>();
        // The pulse takes half a second. At 60 frames a second that is about 30 frames, so the
        // reading four frames after the pose is applied falls inside it and the one at frame 50
        // well after.
        creature->pose->pulseCurve = Straight({{0.0f, 0.0f}, {0.5f, 1.0f}});
        creature->pose->pulseScale = xentra_new<Vector2Curve>();
        creature->pose->pulseScale->Ctor();
        // During the pulse the creature is first wide and flat, 1.3 by 0.7, and is back to 1 by 1
        // at the end.
        creature->pose->pulseScale->xCurve = Straight({{0.0f, 1.3f}, {1.0f, 1.0f}});
        creature->pose->pulseScale->yCurve = Straight({{0.0f, 0.7f}, {1.0f, 1.0f}});
        go->SetActive(true);
    }

    // Two offsets for the same name, so their joining can be seen: the positions add up to 2 in y,
    // the turns to 90 degrees, and the scales multiply to 2 x 1.5 = 3 in x and 2 in y and z.
    PoseLayer* EarPose()
    {
        PoseLayer* layer = xentra_new<PoseLayer>();
        layer->set = true;
        layer->offsets = NewArray<BoneOffset*>(2);
        for (int32_t i = 0; i < 2; ++i)
        {
            BoneOffset* b = xentra_new<BoneOffset>();
            b->boneName = xentra_string_new("Ear");
            b->position = VelmoEngine::Vector3{0.0f, 1.0f, 0.0f};
            b->eulerAngles = VelmoEngine::Vector3{0.0f, 0.0f, i == 1 ? 90.0f : 0.0f};
            b->scale = i == 0 ? VelmoEngine::Vector3{2.0f, 2.0f, 2.0f} : VelmoEngine::Vector3{1.5f, 1.0f, 1.0f};
            layer->offsets.At(i) = b;
        }
        return layer;
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        ++frame;
        if (frame == 2)
            Build();
        else if (frame == 4)
        {
            creature->pose->ApplyPoseLayer(EarPose());
            // The tail is shown through its scale alone. The rotation read later should still be
            // the one it started with, whose w is 1.
            creature->pose->SetPartScale(tail, VelmoEngine::Vector3{0.5f, 0.5f, 0.5f});
            ProbeLine("creature pulse %.2f s, %d parts", creature->pose->pulseDuration, creature->pose->offsets.Count());
        }
        else if (frame == 8)
            ProbeLine("creature mid-pulse ear scale %.2f", ears[0]->get_localScale().x);
        else if (frame == 50)
        {
            ProbeLine("creature ears %s | %s", Pose(ears[0]).c_str(), Pose(ears[1]).c_str());
            ProbeLine("creature tail %s rotation w %.2f", Pose(tail).c_str(), tail->get_localRotation().w);
            Transform* self = Transform::Of(creature);
            VelmoEngine::Vector3 toCamera = Transform::Of(TouchInputCamera())->get_position() - self->get_position();
            // The height is left out, as the creature turns about the vertical. A result of 1.000
            // means that it faces the camera exactly on the floor plane.
            toCamera.y = 0.0f;
            ProbeLine("creature faces the camera %.3f", VelmoEngine::Vector3::Dot(self->get_forward(), toCamera.get_normalized()));
            creature->pose->ResetOffsets();
            ProbeLine("creature reset ears %s | tail %s, %d parts", Pose(ears[0]).c_str(), Pose(tail).c_str(), creature->pose->offsets.Count());

            ShapeLayer* shape = xentra_new<ShapeLayer>();
            shape->set = true;
            shape->blendWeight = Source(ValueSource::kRange, 0.0f, 0.5f, 1.5f);
            // The range goes below 0 and past the single variant in the baker's list, so the draw
            // may well be an index that has to be brought back into the list.
            shape->variantIndex = Source(ValueSource::kRange, 0.0f, -2.0f, 4.0f);
            // Each of the two calls gets a new generator with the seed 7. Passing the same
            // generator twice would continue its sequence and give other numbers.
            creature->shape->ApplyShapeLayer(shape, SeededRandom::New(7));
            // Noted before the second call overwrites the baker's values; the two draws are then
            // compared exactly.
            const float w1 = tufts->weight;
            const int32_t v1 = tufts->variantIndex;
            creature->shape->ApplyShapeLayer(shape, SeededRandom::New(7));
            ProbeLine("creature tufts bakers %u same draws %d weight in range %d copies %d shown %d", creature->shape->bakers.Length(),
                      w1 == tufts->weight && v1 == tufts->variantIndex ? 1 : 0, w1 >= 0.5f && w1 <= 1.5f ? 1 : 0, tufts->lastCopyCount,
                      tufts->outputRenderer->get_enabled() ? 1 : 0);
            // An empty layer has no sources to draw from, so no generator is needed and null is
            // passed. The tufts should end with weight 0 and be hidden.
            creature->shape->ApplyShapeLayer(xentra_new<ShapeLayer>(), nullptr);
            ProbeLine("creature tufts without sources weight %.2f shown %d", tufts->weight, tufts->outputRenderer->get_enabled() ? 1 : 0);
        }
    }
};


// Trigger sounds by their rules, with the player's pass called directly on
// sources placed about the listener: three entered particles in range play
// three sounds in one pass; a source 10 along x (range 7) stays silent and
// keeps both flags until it comes within 7; an entry whose object has no
// source ends the pass, so the entries after it wait.
class TriggerSoundProbe : public ModularBehaviour
{
public:
    // Registered without the private flag and not assigned in this class. Its first clip is what
    // Heard looks for.
    OneShotSoundAsset* sound = nullptr;
    ParticleTriggerSoundPlayer* player = nullptr;
    // A second player whose first entry has no source, to show what that does to the entry behind
    // it.
    ParticleTriggerSoundPlayer* blocked = nullptr;
    ParticleTriggerSource* near = nullptr;
    ParticleTriggerSource* far = nullptr;
    int32_t frame = 0;
    int32_t heardBefore = 0;
    float listenerX = 0.0f;
    // Gathers the results of several frames into one text, which is printed at the end.
    std::string report;

    // Counts the audio sources that are playing the sound's first clip right now, so it has to be
    // asked soon after a pass, before the sounds run out.
    int32_t Heard()
    {
        XentraArrayRef<VelmoEngine::AudioSource*> sources = VelmoEngine::Generic::FindObjectsOfType<VelmoEngine::AudioSource>();
        int32_t n = 0;
        for (uint32_t i = 0; i < sources.Length(); ++i)
        {
            VelmoEngine::AudioSource* source = sources.At(static_cast<int32_t>(i));
            n += source->get_isPlaying() && source->get_clip() == sound->clips.At(0) ? 1 : 0;
        }
        return n;
    }

    // Makes a source at the given x and calls its init hook directly, so it is ready within the
    // same frame.
    ParticleTriggerSource* Source(const char* name, float x)
    {
        GameObject* go = NewProbeObject(name, true);
        Transform::Of(go->get_transform())->set_position(VelmoEngine::Vector3{x, 0.0f, 0.0f});
        VelmoEngine::Generic::AddComponent<VelmoEngine::ParticleSystem>(go);
        ParticleTriggerSource* source = VelmoEngine::Generic::AddComponent<ParticleTriggerSource>(go);
        source->OnInitHook();
        return source;
    }

    static ParticleTriggerSoundEntry* Entry(VelmoEngine::Component* source, OneShotSoundAsset* sound)
    {
        ParticleTriggerSoundEntry* entry = xentra_new<ParticleTriggerSoundEntry>();
        entry->source = source;
        // Each entry reacts to particles and to events, with the same sound for both. Heard then
        // counts the two kinds together.
        entry->playPerParticle = entry->playOnEvent = true;
        entry->particleSound = entry->eventSound = sound;
        return entry;
    }

    ParticleTriggerSoundPlayer* Player(std::initializer_list<VelmoEngine::Component*> sources)
    {
        // The player's object stays inactive and its begin hook is called by hand. Passes happen
        // when Step makes them and not on every frame.
        GameObject* go = NewProbeObject("Trigger Sounds", false);
        ParticleTriggerSoundPlayer* p = VelmoEngine::Generic::AddComponent<ParticleTriggerSoundPlayer>(go);
        p->entries = NewArray<ParticleTriggerSoundEntry*>(static_cast<int32_t>(sources.size()));
        int32_t i = 0;
        for (VelmoEngine::Component* source : sources)
            p->entries.At(i++) = Entry(source, sound);
        p->OnBeginHook();
        return p;
    }

    // Runs one pass and then appends the four flags: entered and event for the near source, then
    // the same for the far one. A flag that is still 1 after the pass was not dealt with.
    void Step(const char* what, ParticleTriggerSoundPlayer* p)
    {
        p->OnMixHook();
        char text[160];
        snprintf(text, sizeof text, "%s%s near %d%d far %d%d", report.empty() ? "" : ", ", what, near->particlesEntered ? 1 : 0,
                 near->eventFlag ? 1 : 0, far->particlesEntered ? 1 : 0, far->eventFlag ? 1 : 0);
        report += text;
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        const int32_t at = frame++;
        if (at == 2)
        {
            // Positions are taken relative to the listener, since the range is measured from it;
            // the near source is 1 away and the far one 10.
            listenerX = Transform::Of(VelmoEngine::Generic::FindObjectOfType<VelmoEngine::AudioListener>())->get_position().x;
            near = Source("Near Source", listenerX + 1.0f);
            far = Source("Far Source", listenerX + 10.0f);
            GameObject* plain = NewProbeObject("No Source", true);
            player = Player({near, far});
            // The first entry points to a transform whose object has no trigger source; the near
            // source stands behind it.
            blocked = Player({plain->get_transform(), near});
            // (No particle reached a trigger: the step counts none.)
            near->OnParticleTrigger();
            ProbeLine("trigger source system %d enabled %d entered %d count %d reference %d", near->system ? 1 : 0, near->triggerEnabled ? 1 : 0,
                      near->particlesEntered ? 1 : 0, near->enteredCount, player->referenceTransform ? 1 : 0);
            // The counts are set by hand, because no real particle has entered anything. The near
            // source has three particles and no event, the far one two particles and an event.
            near->enteredCount = 3;
            far->particlesEntered = true;
            far->enteredCount = 2;
            far->RaiseEvent(nullptr);
            Step("first pass", player);
        }
        else if (at == 4)
        {
            // Counted before the blocked player's pass, so that sounds still running from the
            // first pass are taken off again two frames later.
            heardBefore = Heard();
            near->RaiseEvent(nullptr);
            Step("no source first", blocked);
        }
        else if (at == 6)
        {
            const int32_t blockedHeard = Heard() - heardBefore;
            // Exactly at the range of 7, which should count as within it.
            Transform::Of(far)->set_position(VelmoEngine::Vector3{listenerX + 7.0f, 0.0f, 0.0f});
            // A new base for the count, since the next number is meant to hold only what this pass
            // starts.
            heardBefore = Heard();
            Step("far at 7", player);
            char text[64];
            snprintf(text, sizeof text, " (blocked heard %d)", blockedHeard);
            report += text;
        }
        else if (at == 8)
            ProbeLine("trigger sounds %s, then heard %d", report.c_str(), Heard() - heardBefore);
        // The frame after the first pass; the number of sounds it started is added to the text
        // here, which places it between the first step and the second.
        if (at == 3)
        {
            char text[32];
            snprintf(text, sizeof text, " heard %d", Heard());
            report += text;
        }
    }
};


// A float a machine's input, lever or speed dial shows, and a target that
// keeps the last float it was sent.
class ProbeDial : public VelmoEngine::MonoBehaviour
{
public:
    // Set directly by the probe. The module under test asks for it through the method registered
    // as GetDialValue.
    float value = 0.0f;
    float GetDialValue() { return value; }
};

// Remembers what it was sent last. The start value of -1 lies outside what the curves give for
// inputs of 0 and up, so it shows that nothing has been sent.
class ProbeValueTarget : public VelmoEngine::MonoBehaviour
{
public:
    float received = -1.0f;
    void SetValue(float v) { received = v; }
};

// A beat-driven machine's look driven by hand: dials for its inputs, levers
// and speed, flag holders for the level's gate and the playing flag, a
// music track whose clock beats when the probe advances it, and straight
// response curves whose values tell which input and family each material
// float came from (A: x, x+1, x+2; B: -x, -x-1, -x-2; C: 10x, 20x, 30x).
class BeatMaterialProbe : public ModularBehaviour
{
public:
    BeatMaterialModule* beat = nullptr;
    MachinePart* part = nullptr;
    GameObject* element = nullptr;
    // The gate is not handed to the module directly. It reaches the module through the level
    // content during the attach, and a flag of true opens it.
    PlaceholderBehaviour* gate = nullptr;
    PlaceholderBehaviour* playing = nullptr;
    Creature::MusicTrack* track = nullptr;
    ProbeDial* dials[8] = {}; // inputs 0-3, levers 4-6, speed 7
    ProbeValueTarget* targets[2] = {};
    Material* source = nullptr;
    // One of the first module's copies, remembered so that its end can be checked after the
    // teardown.
    Material* tornCopy = nullptr;
    // Written in the teardown's frame and printed in the next; -1 would mean that it was not
    // measured.
    int32_t beatsAfterTeardown = -1;
    int32_t frame = 0;
    // The frame times added up while the gate is shut, to turn the progress into a rate.
    float elapsed = 0.0f;
    // A second module on a host of its own, which is destroyed: the module
    // goes with it and takes its copies along.
    LevelContentBehaviour* machineLevel = nullptr;
    GameObject* host = nullptr;
    BeatMaterialModule* gone = nullptr;
    // A separate array of the doomed module's copies, because the module may let go of its own
    // when it is torn down.
    XentraArrayRef<Material*> goneCopies;
    int32_t goneBeats = 0;

    ProbeDial* Dial(const char* name)
    {
        return VelmoEngine::Generic::AddComponent<ProbeDial>(NewProbeObject(name, true));
    }

    void Build()
    {
        GameObject* partObject = NewProbeObject("Machine Part", true);
        element = NewProbeObject("Glowing Element", true);
        part = VelmoEngine::Generic::AddComponent<MachinePart>(partObject);
        part->elements = NewArray<GameObject*>(1);
        part->elements.At(0) = element;
        gate = VelmoEngine::Generic::AddComponent<PlaceholderBehaviour>(NewProbeObject("Gate", true));
        playing = VelmoEngine::Generic::AddComponent<PlaceholderBehaviour>(NewProbeObject("Playing", true));
        playing->flag = true;
        // The track is an asset made on the spot. Its clock gets three beat marks at 100, 200 and
        // 300, and time passes on it when the probe calls Advance.
        track = NewAssetOf<Creature::MusicTrack>();
        track->beatClock = MusicEventTrack::Create();
        track->beatClock->tempo = 120.0f;
        track->beatClock->Add(100, 0);
        track->beatClock->Add(200, 0);
        track->beatClock->Add(300, 0);
        for (int i = 0; i < 8; ++i)
            dials[i] = Dial("Dial");
        dials[7]->value = 1.0f;
        for (auto*& t : targets)
            t = VelmoEngine::Generic::AddComponent<ProbeValueTarget>(NewProbeObject("Value Target", true));

        // Made and constructed by hand and not attached to a behaviour; the probe calls its hooks
        // itself, which is why owner and component are assigned here.
        beat = xentra_new<BeatMaterialModule>();
        beat->Ctor();
        beat->owner = this;
        beat->beatSource = track;
        beat->speedSource = dials[7];
        beat->playingSource = playing;
        source = SceneMaterial();
        // The same material four times, so copies that differ from each other must have been made
        // separately and not once for each source.
        beat->sourceMaterials = NewArray<Material*>(4);
        beat->inputs = NewArray<VelmoEngine::Component*>(4);
        beat->levers = NewArray<VelmoEngine::Component*>(3);
        for (int i = 0; i < 4; ++i)
        {
            beat->sourceMaterials.At(i) = source;
            beat->inputs.At(i) = dials[i];
        }
        for (int i = 0; i < 3; ++i)
            beat->levers.At(i) = dials[4 + i];
        // With an input of 0.5 the first material would read 0.5, -0.5 and 5 for A, B and C, and
        // the second 1.5, -1.5 and 10. The values lie far enough apart that a mixed-up curve can
        // be told from the number.
        beat->curveA1 = Straight({{0, 0}, {1, 1}});
        beat->curveA2 = Straight({{0, 1}, {1, 2}});
        beat->curveA34 = Straight({{0, 2}, {1, 3}});
        beat->curveB1 = Straight({{0, 0}, {1, -1}});
        beat->curveB2 = Straight({{0, -1}, {1, -2}});
        beat->curveB34 = Straight({{0, -2}, {1, -3}});
        beat->curveC1 = Straight({{0, 0}, {1, 10}});
        beat->curveC2 = Straight({{0, 0}, {1, 20}});
        beat->curveC34 = Straight({{0, 0}, {1, 30}});
        // The two targets get curves of slope 2 and 3, so a value sent to the wrong one would
        // stand out in the same way.
        beat->mixCurve = Straight({{0, 0}, {1, 2}});
        beat->secondTargetCurve = Straight({{0, 0}, {1, 3}});
        beat->valueTargets = NewArray<Object*>(2);
        beat->valueTargets.At(0) = targets[0];
        beat->valueTargets.At(1) = targets[1];
        beat->component = part;
    }

    // The gate comes from the level content's view controller at attach.
    void Attach()
    {
        WorldRoot* root = GameRootGet<WorldRoot>();
        // The level content is a global of the running game. It is replaced for the length of the
        // attach and put back right after, so other objects do not see the probe's level.
        LevelContentBehaviour* before = root->levelContent;
        LevelContentBehaviour* content = VelmoEngine::Generic::AddComponent<LevelContentBehaviour>(NewProbeObject("Machine Level", false));
        content->viewController = gate;
        machineLevel = content;
        root->levelContent = content;
        beat->OnAttachHook();
        root->levelContent = before;
        // Set again after the attach hook, so the module begins with the machine part as its
        // component whatever the attach left there.
        beat->component = part;
        beat->OnBeginHook();
    }

    // The same module's settings on a machine part's own modular behaviour,
    // attached, begun on the beat clock, and the host destroyed.
    void AttachToDoomedHost()
    {
        // Unlike the first module, this one is attached the normal way, to a modular behaviour on
        // its own object. That is what lets it go down together with the host.
        host = NewProbeObject("Doomed Machine", true);
        VelmoEngine::Generic::AddComponent<MachinePart>(host);
        ModularBehaviour* owner = VelmoEngine::Generic::AddComponent<ModularBehaviour>(host);
        gone = xentra_new<BeatMaterialModule>();
        gone->Ctor();
        gone->beatSource = track;
        gone->speedSource = dials[7];
        gone->playingSource = playing;
        // The settings are the same arrays and curves the first module uses. The material copies
        // are made for each module separately, so destroying these leaves the shared settings
        // usable.
        gone->sourceMaterials = beat->sourceMaterials;
        gone->inputs = beat->inputs;
        gone->levers = beat->levers;
        gone->valueTargets = beat->valueTargets;
        gone->curveA1 = beat->curveA1;
        gone->curveA2 = beat->curveA2;
        gone->curveA34 = beat->curveA34;
        gone->curveB1 = beat->curveB1;
        gone->curveB2 = beat->curveB2;
        gone->curveB34 = beat->curveB34;
        gone->curveC1 = beat->curveC1;
        gone->curveC2 = beat->curveC2;
        gone->curveC34 = beat->curveC34;
        gone->mixCurve = beat->mixCurve;
        gone->secondTargetCurve = beat->secondTargetCurve;
        WorldRoot* root = GameRootGet<WorldRoot>();
        LevelContentBehaviour* before = root->levelContent;
        // The machine level made in Attach is used once more, again for the length of this attach
        // only.
        root->levelContent = machineLevel;
        owner->AttachModule(gone);
        root->levelContent = before;
        gone->OnBeginHook();
        goneCopies = NewArray<Material*>(gone->materialInstances.Length());
        for (uint32_t k = 0; k < gone->materialInstances.Length(); ++k)
            goneCopies.At(static_cast<int32_t>(k)) = gone->materialInstances.At(static_cast<int32_t>(k));
        goneBeats = gone->beatCount;
        // The clock is moved while the host still lives, to show that the module hears beats at
        // all. Without this, silence after the destruction would prove nothing.
        track->beatClock->Advance(450);
        ProbeLine("beat module on its host: copies %d, beats while there %d", static_cast<int32_t>(goneCopies.Length()),
                  gone->beatCount - goneBeats);
        Object::Destroy(host);
    }

    // Reads one property back from the k-th material copy, so the checks look at what the shader
    // would get.
    float Float(int k, const char* name) { return beat->materialInstances.At(k)->GetFloat(xentra_string_new(name)); }

    std::string Floats()
    {
        std::string text;
        for (int k = 0; k < 4; ++k)
        {
            char one[96];
            // For each of the four copies, in this order: progress, level and the responses A, B
            // and C.
            snprintf(one, sizeof one, "%s[%.2f %.2f %.2f %.2f %.2f]", k ? " " : "", Float(k, Names::kBeatProgressProperty),
                     Float(k, Names::kBeatLevelProperty), Float(k, Names::kBeatResponseAProperty), Float(k, Names::kBeatResponseBProperty),
                     Float(k, Names::kBeatResponseCProperty));
            text += one;
        }
        return text;
    }

    void SetInputs(float a, float b, float c, float d)
    {
        dials[0]->value = a;
        dials[1]->value = b;
        dials[2]->value = c;
        dials[3]->value = d;
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        const int32_t at = frame++;
        const float dt = VelmoEngine::Time::get_deltaTime();
        if (at == 2)
        {
            Build();
            Attach();
            ProbeLine("beat attached gate %d copies %d %s found %d", beat->gateSource == gate ? 1 : 0,
                      beat->materialInstances.At(0) != source && beat->materialInstances.At(1) != beat->materialInstances.At(0) ? 1 : 0,
                      Floats().c_str(), beat->collectibleFound ? 1 : 0);
            // The first update comes on the next frame, so the values just printed are those set
            // by attaching and beginning.
            return;
        }
        if (at < 3)
            return;
        // The gate is shut for twelve frames: progress and beats only.
        if (at <= 14)
        {
            // Inputs and a lever are set to 1 although the gate is shut. If they had any effect
            // now, the element, the levers or the targets would show it at the end of these
            // frames.
            playing->flag = false;
            SetInputs(1, 1, 1, 1);
            dials[4]->value = 1.0f;
            beat->OnUpdateHook();
            // Adds the same frame time the module has just used, so the division below gives a
            // rate that does not depend on the frame rate.
            elapsed += dt;
            if (at == 14)
            {
                const float before = beat->progress;
                // Moves the clock past the first mark, and the next call moves it past the others.
                // The progress is read in between to tell the effect of the first beat from that
                // of the later ones.
                track->beatClock->Advance(150);
                const float afterOdd = beat->progress;
                track->beatClock->Advance(250);
                // The targets still hold their -1 if nothing was sent while the gate was shut, and
                // the lever level should still be 0.
                ProbeLine("beat gate shut: progress per second %.3f, beat 1 keeps %d, beat 2 %.2f; element %d, levers %.2f, targets %.2f %.2f, %s",
                          before / elapsed, afterOdd == before ? 1 : 0, beat->progress, element->get_activeSelf() ? 1 : 0, beat->leverLevels.At(0),
                          targets[0]->received, targets[1]->received, Floats().c_str());
                gate->flag = true;
                // Two inputs of the first pair are above 0 and the second pair is at 0. Next time
                // it is the other way round, so each pair is seen working alone.
                SetInputs(0.5f, 0.2f, 0.0f, 0.0f);
                dials[4]->value = 1.0f;
                dials[5]->value = 0.0f;
                dials[6]->value = 1.0f;
                dials[7]->value = 0.0f;
            }
            return;
        }
        if (at == 15)
        {
            beat->OnUpdateHook();
            // Levels that grow with time are divided by the frame time, so the numbers printed are
            // speeds and stay the same at any frame rate.
            ProbeLine("beat open: element %d, levels over dt %.3f %.3f %.3f, mix over dt %.3f, second %.2f, found %d %d, %s",
                      element->get_activeSelf() ? 1 : 0, beat->leverLevels.At(0) / dt, beat->leverLevels.At(1) / dt, beat->leverLevels.At(2) / dt,
                      targets[0]->received / dt, targets[1]->received, beat->pairAFlag ? 1 : 0, CollectibleIsFound(8) ? 1 : 0, Floats().c_str());
            SetInputs(0.0f, 0.0f, 0.3f, 0.4f);
            dials[4]->value = 0.0f;
            playing->flag = true;
            return;
        }
        if (at == 16)
        {
            const float lever = beat->leverLevels.At(0);
            beat->OnUpdateHook();
            // The lever was let go, so its level must fall by one frame time, within a millionth.
            // The level from before the update was noted above.
            ProbeLine("beat pairs: element %d, released lever falls by dt %d, mix over 8 dt %.3f, found %d, %s", element->get_activeSelf() ? 1 : 0,
                      std::fabs(lever - beat->leverLevels.At(0) - dt) < 1e-6f ? 1 : 0, targets[0]->received / (8.0f * dt),
                      CollectibleIsFound(8) ? 1 : 0, Floats().c_str());
            tornCopy = beat->materialInstances.At(0);
            // The teardown is called directly. The clock is then moved on in the same frame, and
            // any beat counted now would mean that the module is still listening.
            beat->OnTeardownHook();
            const int32_t beats = beat->beatCount;
            track->beatClock->Advance(350);
            beatsAfterTeardown = beat->beatCount - beats;
        }
        // Destroyed at the end of the teardown's frame.
        if (at == 17)
        {
            ProbeLine("beat torn down: copy live %d, beats after %d", Object::op_Implicit(tornCopy) ? 1 : 0, beatsAfterTeardown);
            AttachToDoomedHost();
        }
        // The host went at the end of frame 17, its module's copies at the
        // end of the next.
        if (at == 20)
        {
            // Three frames later the host and then the copies have been destroyed, so none of the
            // four should be alive.
            int32_t live = 0;
            for (int32_t k = 0; k < 4; ++k)
                live += Object::op_Implicit(goneCopies.At(k)) ? 1 : 0;
            // The module object can still be asked through this pointer, although its host is
            // gone. Its count must stand still while the clock passes further marks.
            const int32_t beats = gone->beatCount;
            track->beatClock->Advance(350);
            ProbeLine("beat module gone: host live %d, copies live %d of %d, beats after %d", Object::op_Implicit(host) ? 1 : 0, live,
                      static_cast<int32_t>(goneCopies.Length()), gone->beatCount - beats);
        }
    }
};

// A level's props played as an instrument, its touches made by hand: the
// keys Bell (by name), Horn (by id), a missing prop, and Drum (by name)
// right behind the Bell; two keys a side.
class TouchInstrumentProbe : public ModularBehaviour
{
public:
    TouchInstrument* instrument = nullptr;
    AnimatedListener* listener = nullptr;
    VelmoEngine::ParticleSystem* burst = nullptr;
    // One touch record used for the whole play: struck, held, moved to another key and let go.
    TouchRecord* finger = nullptr;
    int32_t frame = 0;
    // The time at which the Bell was first found silent after the finger had moved away, or -1
    // before that.
    float movedAt = -1.0f;
    float elapsed = 0.0f;
    std::string report;

    // Places a prop on the ray through a screen point, d along it. Two props with the same x and y
    // and different distances lie exactly one behind the other on the screen.
    static Transform* Prop(const char* name, float x, float y, float d)
    {
        GameObject* go = NewProbeObject(name, true);
        TouchRecord* touch = TouchRecord::New();
        touch->position = VelmoEngine::Vector2{x, y};
        Transform* t = Transform::Of(go->get_transform());
        t->set_position(TouchToWorldRay(touch).GetPoint(d));
        return t;
    }

    // A key names its prop by name or by number, with -1 for no number and an empty name for no
    // name. Its clip has 44100 samples at 44100 a second, so it lasts one second.
    static InstrumentKey* Key(const char* name, int32_t id)
    {
        InstrumentKey* key = xentra_new<InstrumentKey>();
        key->propName = xentra_string_new(name);
        key->propId = id;
        key->clip = VelmoEngine::AudioClip::Create(xentra_string_new(name), 44100, 1, 44100, false, nullptr, nullptr);
        return key;
    }

    InstrumentKey* KeyAt(int i) { return instrument->keys.At(i); }

    // For each key: active, down or up, volume, playing, and the angle between its rest and
    // present rotation. A key whose prop was not found has no object and is shown as "-".
    std::string Keys()
    {
        std::string text;
        for (int i = 0; i < 4; ++i)
        {
            InstrumentKey* k = KeyAt(i);
            char one[96];
            if (!k->keyObject)
                snprintf(one, sizeof one, "%s-", i ? " " : "");
            else
                snprintf(one, sizeof one, "%s[%d %s %.2f %d %.0f]", i ? " " : "", k->keyObject->get_activeSelf() ? 1 : 0, k->pressed ? "down" : "up",
                         k->volume, k->source->get_isPlaying() ? 1 : 0,
                         VelmoEngine::Quaternion::Angle(k->restRotation, k->keyTransform->get_localRotation()));
            text += one;
        }
        return text;
    }

    void Build()
    {
        GameObject* levelObject = NewProbeObject("Instrument Level", false);
        LevelContentBehaviour* content = VelmoEngine::Generic::AddComponent<LevelContentBehaviour>(levelObject);
        PropRegistry* registry = VelmoEngine::Generic::AddComponent<PropRegistry>(levelObject);
        registry->propNames = NewArray<XentraString*>(3);
        registry->props = NewArray<Transform*>(3);
        const char* names[3] = {"Bell", "Horn", "Drum"};
        // Screen x, screen y and distance for each prop. Bell and Drum share the point (300, 300),
        // at 8 and 10, so a touch there has to choose the Bell in front.
        const float where[3][3] = {{300, 300, 8}, {700, 300, 8}, {300, 300, 10}};
        for (int i = 0; i < 3; ++i)
        {
            registry->propNames.At(i) = xentra_string_new(names[i]);
            registry->props.At(i) = Prop(names[i], where[i][0], where[i][1], where[i][2]);
        }
        InstrumentLevelParts* parts = VelmoEngine::Generic::AddComponent<InstrumentLevelParts>(levelObject);
        parts->audioHolder = NewProbeObject("Instrument Sounds", true);
        burst = parts->hitParticles = VelmoEngine::Generic::AddComponent<VelmoEngine::ParticleSystem>(NewProbeObject("Key Burst", true));
        listener = parts->listener = VelmoEngine::Generic::AddComponent<AnimatedListener>(NewProbeObject("Listener", true));

        instrument = VelmoEngine::Generic::AddComponent<TouchInstrument>(NewProbeObject("Instrument", false));
        instrument->Ctor();
        instrument->leftParent = Transform::Of(NewProbeObject("Left Keys", true)->get_transform());
        instrument->rightParent = Transform::Of(NewProbeObject("Right Keys", true)->get_transform());
        instrument->bodyRenderer = NewRendererObject<VelmoEngine::MeshRenderer>("Body", nullptr);
        instrument->leftRenderer = NewRendererObject<VelmoEngine::MeshRenderer>("Left Side", nullptr);
        instrument->rightRenderer = NewRendererObject<VelmoEngine::MeshRenderer>("Right Side", nullptr);
        instrument->keys = NewArray<InstrumentKey*>(4);
        // The prop numbers are places in the registry's list: 1 is the Horn, while 7 lies past its
        // three entries and leaves the third key without a prop.
        instrument->keys.At(0) = Key("Bell", -1);
        instrument->keys.At(1) = Key("", 1);
        instrument->keys.At(2) = Key("", 7);
        instrument->keys.At(3) = Key("Drum", -1);
        instrument->leftCount = 2;
        instrument->rightCount = 2;
        // The pan runs from -1 on the left to 1 on the right across the keys, and a pressed key is
        // turned by up to 30 degrees.
        instrument->panCurve = Straight({{0, -1}, {1, 1}});
        instrument->pressCurve = Straight({{0, 0}, {1, 30}});

        WorldRoot* root = GameRootGet<WorldRoot>();
        LevelContentBehaviour* before = root->levelContent;
        root->levelContent = content;
        // The init hook is called by hand on an inactive object, while the probe's level is the
        // current one, because the instrument looks its props up in that level.
        instrument->OnInitHook();
        // A name that is not in the registry should raise a managed exception. It is caught here,
        // so the probe goes on and reports it.
        const std::string unknown = CatchManaged([&] { registry->ParseId(xentra_string_new("Flute")); }) ? "raised" : "none";
        root->levelContent = before;
        char text[300];
        snprintf(text, sizeof text, "set up: parents %d %d %d, pans %.2f %.2f %.2f, collider %.2f %.2f %.2f kinematic %d, renderers %d, unknown name %s; %s",
                 KeyAt(0)->keyTransform->get_parent() == instrument->leftParent ? 1 : 0,
                 KeyAt(1)->keyTransform->get_parent() == instrument->leftParent ? 1 : 0,
                 KeyAt(3)->keyTransform->get_parent() == instrument->rightParent ? 1 : 0, KeyAt(0)->source->get_panStereo(),
                 KeyAt(1)->source->get_panStereo(), KeyAt(3)->source->get_panStereo(), KeyAt(0)->keyCollider->get_size().x,
                 KeyAt(0)->keyCollider->get_size().y, KeyAt(0)->keyCollider->get_size().z,
                 VelmoEngine::Generic::GetComponent<VelmoEngine::Rigidbody>(static_cast<VelmoEngine::Component*>(KeyAt(0)->keyTransform))->get_isKinematic() ? 1 : 0,
                 instrument->bodyRenderer->get_enabled() ? 1 : 0, unknown.c_str(), Keys().c_str());
        ProbeLine("instrument %s", text);
    }

    // Appends the state of the keys and the listener's number of reactions under a short label.
    void Note(const char* what)
    {
        char text[300];
        snprintf(text, sizeof text, "%s%s: %s reactions %d", report.empty() ? "" : "; ", what, Keys().c_str(), listener->reactions);
        report += text;
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        const int32_t at = frame++;
        const float dt = VelmoEngine::Time::get_deltaTime();
        if (at == 2)
            Build();
        if (at < 3)
            return;
        if (at == 3)
        {
            instrument->Show();
            finger = TouchRecord::New();
            finger->position = VelmoEngine::Vector2{300.0f, 300.0f};
            finger->phase = TouchRecord::kBegan;
            // Tested before playing, as PlayTouch changes the state of the keys.
            const bool hit = instrument->HitTest(finger);
            const bool played = instrument->PlayTouch(finger);
            // The burst should appear halfway between the key and the touched point in x and y, at
            // the depth of the touch; both are compared with a tolerance of a ten-thousandth.
            const VelmoEngine::Vector3 b = Transform::Of(burst)->get_position();
            const VelmoEngine::Vector3 bell = KeyAt(0)->keyTransform->get_position();
            const VelmoEngine::Vector3 point = TouchToWorldPointAtZ(finger, TouchInstrument::kTouchDepth);
            ProbeLine("instrument struck: hit %d played %d, burst between %d at z %d playing %d", hit ? 1 : 0, played ? 1 : 0,
                      std::fabs(b.x - (bell.x + point.x) * 0.5f) < 1e-4f && std::fabs(b.y - (bell.y + point.y) * 0.5f) < 1e-4f ? 1 : 0,
                      std::fabs(b.z - point.z) < 1e-4f ? 1 : 0, burst->get_isPlaying() ? 1 : 0);
            Note("shown and struck");
            return;
        }
        // The finger rests on the Bell for ten frames.
        if (at <= 13)
        {
            finger->phase = TouchRecord::kHeld;
            instrument->OnUpdateHook();
            // A finger that rests on a key must not strike it again. A true result is written into
            // the report.
            const bool again = instrument->PlayTouch(finger);
            if (again)
                report += "; restarted";
            if (at == 13)
            {
                // A sound time above 0 shows that the clip has gone on since the strike; a restart
                // on each frame would keep it near 0.
                const float time = KeyAt(0)->source->get_time();
                Note(time > 0.0f ? "resting, sound going on" : "resting, sound at its start");
                // The same finger slides from the Bell's point to the Horn's without being lifted.
                finger->position = VelmoEngine::Vector2{700.0f, 300.0f};
                const bool horn = instrument->PlayTouch(finger);
                Note(horn ? "moved to the Horn" : "moved, nothing started");
            }
            return;
        }
        instrument->OnUpdateHook();
        // Counts from the first frame after the finger moved, so the time printed for the Bell is
        // how long its sound took to end.
        elapsed += dt;
        InstrumentKey* bell = KeyAt(0);
        if (movedAt < 0.0f && !bell->source->get_isPlaying())
        {
            movedAt = elapsed;
            char text[64];
            snprintf(text, sizeof text, "; bell silent after %.2f s", movedAt);
            report += text;
        }
        if (at == 40)
        {
            // The state is noted right after the release and once more a frame later, to show what
            // changes at once and what takes an update.
            instrument->ReleaseTouch(finger);
            Note("let go");
        }
        if (at == 41)
        {
            Note("after");
            ProbeLine("instrument played %s", report.c_str());
        }
    }
};

// An item that counts the touches offered to it.
class OfferCountingItem : public GrabbableItem
{
public:
    // The override counts the offer and does nothing else. It does not call the base class, so
    // this item does not take a touch by this path and stays free.
    int32_t offers = 0;
    void OfferTouch(TouchRecord*) override { ++offers; }
};

// A machine's loose items grabbed through its grab module, its touches
// made by hand: a touch that misses every item, and one on an item 150
// along its ray, are neither claimed nor kept; one on the near item is
// claimed and held, and offered to the free (counting) item each frame
// while it is new, not once it moves; un-claimed, the item lets go on the
// next update; a second grab lets go when its touch ends.
class TouchGrabProbe : public ModularBehaviour
{
public:
    GrabbableItemSet* set = nullptr;
    TouchGrabModule* grab = nullptr;
    OfferCountingItem* counting = nullptr;
    // The touch that is meant to be held. Note compares the near item's touch with it, which tells
    // "held" from some "other" touch.
    TouchRecord* held = nullptr;
    int32_t frame = 0;
    std::string report;

    // A new touch that has just begun, at the given screen point.
    static TouchRecord* Touch(float x, float y)
    {
        TouchRecord* touch = TouchRecord::New();
        touch->position = VelmoEngine::Vector2{x, y};
        touch->phase = TouchRecord::kBegan;
        return touch;
    }

    // An item with a unit box d along the ray through the screen point.
    template<class T>
    static T* Item(const char* name, float x, float y, float d)
    {
        GameObject* go = NewProbeObject(name, true);
        // The item is placed through the same ray a touch at that point would cast, so it lies
        // under the finger wherever the camera stands.
        VelmoEngine::Ray ray = TouchToWorldRay(Touch(x, y));
        Transform::Of(go->get_transform())->set_position(ray.GetPoint(d));
        T* item = VelmoEngine::Generic::AddComponent<T>(go);
        item->itemCollider = VelmoEngine::Generic::AddComponent<VelmoEngine::BoxCollider>(go);
        return item;
    }

    void Note(const char* what)
    {
        char text[200];
        // The number of touches the module keeps, whose touch the near item holds, and the offers
        // counted so far.
        snprintf(text, sizeof text, "%s%s: held %d near %s offers %d", report.empty() ? "" : "; ", what, grab->heldTouches.Count(),
                 set->items.At(0)->heldTouch ? (set->items.At(0)->heldTouch == held ? "held" : "other") : "free", counting->offers);
        report += text;
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        const int32_t at = frame++;
        if (at == 2)
        {
            set = VelmoEngine::Generic::AddComponent<GrabbableItemSet>(NewProbeObject("Machine Items", true));
            set->items = NewArray<GrabbableItem*>(3);
            set->items.At(0) = Item<GrabbableItem>("Near Item", 300.0f, 300.0f, 10.0f);
            set->items.At(1) = Item<GrabbableItem>("Far Item", 600.0f, 300.0f, 150.0f);
            set->items.At(2) = counting = Item<OfferCountingItem>("Counting Item", 800.0f, 300.0f, 10.0f);
            // The module is made by hand and not attached, so it runs when the probe calls it. Its
            // owner is the probe and its component the set of items.
            grab = xentra_new<TouchGrabModule>();
            grab->Ctor();
            grab->owner = this;
            grab->component = set;
        }
        else if (at == 4)
        {
            // No item lies on this point. Neither this touch nor the far one should be claimed,
            // and the number of held touches noted later would show if one had been kept.
            TouchRecord* miss = Touch(100.0f, 600.0f);
            grab->HandleTouch(miss);
            TouchRecord* far = Touch(600.0f, 300.0f);
            grab->HandleTouch(far);
            // The lookup is tried with a collider that belongs to an item and with null, which
            // must find none.
            ProbeLine("grab missed claimed %d, far claimed %d far item %s, found by collider %d", miss->claimed ? 1 : 0, far->claimed ? 1 : 0,
                      set->items.At(1)->heldTouch ? "held" : "free",
                      grab->FindItemByCollider(set->items.At(2)->itemCollider) == counting && !grab->FindItemByCollider(nullptr) ? 1 : 0);
            held = Touch(300.0f, 300.0f);
            grab->HandleTouch(held);
            Note(held->claimed ? "claimed" : "not claimed");
        }
        else if (at == 5 || at == 6)
        {
            grab->UpdateTouches();
            Note("new");
            // Changed after the second update, so two updates see the touch as new and the next
            // one sees it moving. The offers should rise twice and then stop.
            if (at == 6)
                held->phase = TouchRecord::kHeld;
        }
        else if (at == 7)
        {
            grab->UpdateTouches();
            Note("moving");
            // Taking the claim away stands for other code giving the touch up. The item is
            // expected to notice it on the next update.
            held->claimed = false;
        }
        else if (at == 8)
        {
            grab->UpdateTouches();
            Note("given up");
            // A second touch at the same point, to show that the item can be grabbed again after
            // it was given up. It is ended straight away, which tests the other way of letting go.
            held = Touch(300.0f, 300.0f);
            grab->HandleTouch(held);
            held->phase = TouchRecord::kEnded;
            grab->UpdateTouches();
            Note("ended");
            ProbeLine("grab %s", report.c_str());
        }
    }
};

// A balloon drawn through the balloons' shader in front of the wall: at
// rest until frame 40, then pulled down by its string (the stretch vector
// straight down, amount 0.6), and from frame 70 with the shine scrolled. It
// says where on screen its centre and the points 0.7 and 1.4 below it fall.
class BalloonShaderProbe : public ModularBehaviour
{
public:
    // The material with the balloons' shader, registered without the private flag and not assigned
    // here. The probe works on a copy, so its colour and stretch do not reach the original.
    Material* material = nullptr;
    Material* copy = nullptr;
    int32_t frame = 0;

    // A sphere of radius 0.5 in 16 rings of 24 (uv round and up).
    static VelmoEngine::Mesh* Sphere()
    {
        // One more ring and one more side than there are cells, 17 x 25 = 425 vertices. The last
        // column repeats the first place with a u of 1 in place of 0, so the texture closes
        // without running backward.
        const int32_t rings = 16, sides = 24, n = (rings + 1) * (sides + 1);
        XentraArrayRef<VelmoEngine::Vector3> v = NewArray<VelmoEngine::Vector3>(n), normals = NewArray<VelmoEngine::Vector3>(n);
        XentraArrayRef<VelmoEngine::Vector2> uv = NewArray<VelmoEngine::Vector2>(n);
        XentraArrayRef<int32_t> tris = NewArray<int32_t>(6 * rings * sides);
        for (int32_t r = 0; r <= rings; ++r)
            for (int32_t k = 0; k <= sides; ++k)
            {
                // The angle up runs from the bottom pole to the top one: at ring 0 the y is -1 and
                // at ring 16 it is 1, in step with the texture's v from 0 to 1.
                const float up = 3.14159265f * static_cast<float>(r) / rings, round = 6.2831853f * static_cast<float>(k) / sides;
                const VelmoEngine::Vector3 d{std::sin(up) * std::cos(round), -std::cos(up), std::sin(up) * std::sin(round)};
                const int32_t i = r * (sides + 1) + k;
                // The direction has length 1, so it serves as the normal as it is and, halved, as
                // the place on a sphere of radius 0.5.
                v.At(i) = d * 0.5f;
                normals.At(i) = d;
                uv.At(i) = VelmoEngine::Vector2{static_cast<float>(k) / sides, static_cast<float>(r) / rings};
            }
        int32_t t = 0;
        for (int32_t r = 0; r < rings; ++r)
            for (int32_t k = 0; k < sides; ++k)
            {
                // a is a corner of the cell and b the one above it in the next ring. The six
                // indices make two triangles that share the edge from b to a + 1.
                const int32_t a = r * (sides + 1) + k, b = a + sides + 1;
                for (int32_t corner : {a, b, a + 1, a + 1, b, b + 1})
                    tris.At(t++) = corner;
            }
        VelmoEngine::Mesh* mesh = xentra_new<VelmoEngine::Mesh>();
        mesh->Ctor();
        mesh->set_vertices(v);
        mesh->set_normals(normals);
        mesh->set_uv(uv);
        mesh->set_triangles(tris);
        return mesh;
    }

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        Transform* camera = Transform::Of(TouchInputCamera());
        GameObject* go = NewProbeObject("Probe Balloon", true);
        Transform* t = Transform::Of(go->get_transform());
        // Up and to the left, in front of the room's back wall.
        t->set_position(camera->get_position() + camera->get_forward() * 5.0f + camera->get_up() * 1.0f - camera->get_right() * 1.5f);
        // Turned like the camera, so the balloon's own up is up on the screen and a stretch
        // straight down runs down the picture.
        t->set_rotation(camera->get_rotation());
        VelmoEngine::Generic::AddComponent<VelmoEngine::MeshFilter>(go)->set_sharedMesh(Sphere());
        copy = xentra_new<Material>();
        copy->CtorWithMaterial(material);
        copy->set_color(Color{0.95f, 0.2f, 0.3f, 1.0f});
        VelmoEngine::Generic::AddComponent<VelmoEngine::MeshRenderer>(go)->set_sharedMaterial(copy);
        VelmoEngine::Camera* view = TouchInputCamera();
        // The three points are projected once, at rest, since the balloon's transform does not
        // move; the stretch happens in the shader.
        const VelmoEngine::Vector3 down = t->get_up() * -1.0f;
        const VelmoEngine::Vector3 at = view->WorldToScreenPoint(t->get_position());
        const VelmoEngine::Vector3 near = view->WorldToScreenPoint(t->get_position() + down * 0.7f);
        const VelmoEngine::Vector3 far = view->WorldToScreenPoint(t->get_position() + down * 1.4f);
        // Window pixels from the top.
        const float h = static_cast<float>(VelmoEngine::Screen::get_height());
        ProbeLine("balloon shader centre %d %d below %d %d far %d %d", static_cast<int>(at.x), static_cast<int>(h - at.y), static_cast<int>(near.x),
                  static_cast<int>(h - near.y), static_cast<int>(far.x), static_cast<int>(h - far.y));
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        ++frame;
        // Without the copy there is nothing to change; the deferred start makes it.
        if (!copy)
            return;
        if (frame == 40)
        {
            // Direction and amount are set together, so there is no frame with one and not the
            // other.
            copy->SetVector(xentra_string_new("_StretchVector"), VelmoEngine::Vector4{0.0f, -1.0f, 0.0f, 0.0f});
            copy->SetFloat(xentra_string_new("_StretchAmount"), 0.6f);
        }
        if (frame == 70)
            copy->SetFloat(xentra_string_new("_Scroll"), 0.5f);
    }
};

// The toy the child carries: where the room's toy holder takes and lets it
// go, and where it comes to rest after (still for half a second), with
// whether the first view shows it. Then the room is entered again from a
// kept snapshot that left the toy beyond the strip's end, and where the toy
// stands two frames later.
class ToyDropProbe : public ModularBehaviour
{
public:
    // Whether the toy was held on the last update; a difference starts the reports.
    bool held = false;
    bool falling = false;
    // How long the toy has been lying still, in seconds; any movement sets it back to 0.
    float stillFor = 0.0f;
    // The frame of the restore, or -1 before it. It also keeps the restore from being done a
    // second time.
    int32_t restoredAt = -1;
    VelmoEngine::Vector3 last = {};
    // Remembered while it is held, because the holder no longer gives it once it has been let go,
    // and the fall is followed from then on.
    VelmoEngine::Component* toy = nullptr;

    // The position, and whether it falls inside the screen. A point behind the camera can project
    // into the screen's area too, so its depth has to be above 0 as well.
    static std::string Where(VelmoEngine::Component* toy)
    {
        const VelmoEngine::Vector3 p = ToyCalls::GetTransform(toy)->get_position();
        VelmoEngine::Camera* camera = GameRootGet<WorldRoot>()->mainCamera;
        const VelmoEngine::Vector3 screen = camera->WorldToScreenPoint(p);
        const float width = static_cast<float>(VelmoEngine::Screen::get_width());
        const float height = static_cast<float>(VelmoEngine::Screen::get_height());
        const bool seen = screen.z > 0.0f && screen.x >= 0.0f && screen.x < width && screen.y >= 0.0f && screen.y < height;
        char text[160];
        snprintf(text, sizeof text, "%.2f %.2f %.2f seen %d", p.x, p.y, p.z, seen ? 1 : 0);
        return text;
    }

    void EnterAgainWithTheToyAt(MixRoomContent* room, VelmoEngine::Vector3 at)
    {
        RoomSnapshotKeeper* keeper = VelmoEngine::Generic::GetComponent<RoomSnapshotKeeper>(static_cast<VelmoEngine::Component*>(room));
        // A snapshot of the room as it stands is taken and only the toy's place is changed, so
        // everything else is restored to what it already is.
        RoomSnapshot* snapshot = RoomSnapshot::Capture(keeper->catalogue, keeper->registry);
        snapshot->toyStates.At(0)->position = at;
        const int32_t scene = room->sceneIndex;
        // The list of kept snapshots is made when it is first needed. The snapshot then goes into
        // the place of this room's scene, where the restore looks for it.
        if (!RoomSnapshotKeeper::kept)
            RoomSnapshotKeeper::kept = NewArray<RoomSnapshot*>(RoomSnapshotKeeper::kSceneSlots);
        RoomSnapshotKeeper::kept.At(scene) = snapshot;
        keeper->RestoreOnEntering(scene);
        // The place is printed right after the restore and once more two frames later, to show
        // what the room does with a toy that starts beyond its end.
        ProbeLine("toy entered again from a snapshot at %s", Where(toy).c_str());
        restoredAt = VelmoEngine::Time::get_frameCount();
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        MixRoomContent* room = MixRoomView();
        if (!room || !Object::op_Implicit(room->toyHolder))
            return;
        // Compared for equality, so the line is printed on that one frame.
        if (restoredAt >= 0 && VelmoEngine::Time::get_frameCount() == restoredAt + 2)
            ProbeLine("toy stands at %s", Where(toy).c_str());
        const bool now = room->toyHolder->get_HasToy();
        if (now != held)
        {
            held = now;
            if (held)
                toy = room->toyHolder->get_Toy();
            if (toy)
                ProbeLine("toy %s at %s", held ? "taken" : "let go", Where(toy).c_str());
            // The fall begins when the toy is let go, and a new grab ends it. The time lying still
            // starts from 0 in both cases.
            falling = !held;
            stillFor = 0.0f;
        }
        if (!falling || !toy)
            return;
        const VelmoEngine::Vector3 p = ToyCalls::GetTransform(toy)->get_position();
        // Less than 0.002 units since the last frame counts as still. The half second required
        // below keeps the top of a bounce, where the toy hardly moves for a moment, from passing
        // as rest.
        stillFor = (p - last).get_magnitude() < 0.002f ? stillFor + VelmoEngine::Time::get_deltaTime() : 0.0f;
        last = p;
        if (stillFor < 0.5f)
            return;
        falling = false;
        ProbeLine("toy rests at %s", Where(toy).c_str());
        // Where the strip's far end used to keep a ball flung that way.
        if (restoredAt < 0)
            EnterAgainWithTheToyAt(room, VelmoEngine::Vector3{-8.55f, -1.15f, 1.5f});
    }
};

// A toy held on the drag spring under a finger that stops: once the finger
// has been still for a second, the toy's largest speed over the next half
// second and how far it sits from the drag point; then, let go there, its
// speed across the floor as it leaves and how far across the floor it has
// gone half a second later (its fall left out).
class DragSpringProbe : public ModularBehaviour
{
public:
    // The body on the spring, kept after the drag ends so that its movement can be followed.
    VelmoEngine::Rigidbody* body = nullptr;
    // The drag's target on the last frame. Comparing it with the present one tells whether the
    // finger has moved.
    VelmoEngine::Vector3 finger = {};
    float stillFor = 0.0f;
    float peak = 0.0f;
    // Seconds since the release, or -1 while the release has not been seen. It is not set back, so
    // the first drag that ends is the one measured.
    float sinceRelease = -1.0f;
    VelmoEngine::Vector3 releasedAt = {};

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        InteractionServices* services = RootInteractionServices();
        TouchBehaviour* drag = services ? services->GetDragHandler() : nullptr;
        // The current tracker may be of another kind. The cast then gives null, and the frame is
        // handled as one without a drag.
        DragTracker3D* tracker = drag ? dynamic_cast<DragTracker3D*>(drag->GetCurrentTracker()) : nullptr;
        const float dt = VelmoEngine::Time::get_deltaTime();
        if (tracker && tracker->IsActive() && Object::op_Implicit(tracker->body))
        {
            body = tracker->body;
            const VelmoEngine::Vector3 point = tracker->targetPoint;
            stillFor = (point - finger).get_magnitude() < 1e-4f ? stillFor + dt : 0.0f;
            finger = point;
            const float speed = body->get_velocity().get_magnitude();
            // The first second is left out, since the toy is still catching up then. What is
            // wanted is the swinging that remains afterwards.
            if (stillFor >= 1.0f && stillFor < 1.5f)
                peak = std::max(peak, speed);
            // True on the one frame on which the time still passes 1.5 s: the time before this
            // frame was below it.
            if (stillFor >= 1.5f && stillFor - dt < 1.5f)
            {
                VelmoEngine::Vector3 off = body->get_position() - tracker->GetDragPoint();
                ProbeLine("drag held still: top speed %.2f, %.2f from the drag point", peak, off.get_magnitude());
            }
            return;
        }
        if (!Object::op_Implicit(body))
            return;
        // The first frame without the drag. Place and speed are taken here, before gravity and the
        // floor have changed them much.
        if (sinceRelease < 0.0f)
        {
            sinceRelease = 0.0f;
            releasedAt = body->get_position();
            const VelmoEngine::Vector3 v = body->get_velocity();
            // Speed from x and z alone, so the fall does not count; the distance below is worked
            // out in the same way.
            ProbeLine("drag let go at speed %.2f across the floor", std::sqrt(v.x * v.x + v.z * v.z));
            return;
        }
        sinceRelease += dt;
        if (sinceRelease >= 0.5f && sinceRelease - dt < 0.5f)
        {
            const VelmoEngine::Vector3 p = body->get_position();
            ProbeLine("drag let go: %.2f across the floor after half a second",
                      std::sqrt((p.x - releasedAt.x) * (p.x - releasedAt.x) + (p.z - releasedAt.z) * (p.z - releasedAt.z)));
        }
    }
};

// Registers each probe and helper class with the script image under its name. The second template
// argument is the base class in the runtime and has to match the C++ one. Fields are listed by
// name where the probe keeps references to engine or managed objects; plain counters and times are
// not listed.
void RegisterMixingRoomProbes(XentraImage* image)
{
    XentraClassBuilder<DragSpringProbe, ModularBehaviour>(image, "GameTests", "DragSpringProbe");
    XentraClassBuilder<BalloonWaveProbe, ModularBehaviour>(image, "GameTests", "BalloonWaveProbe");
    // The fields carry the private flag, which marks them as the probe's own working references
    // and not as settings.
    XentraClassBuilder<TouchInstrumentProbe, ModularBehaviour>(image, "GameTests", "TouchInstrumentProbe")
        .Field("instrument", &TouchInstrumentProbe::instrument, kXentraFieldPrivate)
        .Field("listener", &TouchInstrumentProbe::listener, kXentraFieldPrivate)
        .Field("burst", &TouchInstrumentProbe::burst, kXentraFieldPrivate)
        .Field("finger", &TouchInstrumentProbe::finger, kXentraFieldPrivate);
    // This method is found by name while the game runs, so the string has to stay equal to the one
    // the beat module asks for.
    XentraClassBuilder<ProbeDial, VelmoEngine::MonoBehaviour>(image, "GameTests", "ProbeDial").Method("GetDialValue", &ProbeDial::GetDialValue);
    // The receiving side of the same arrangement: the module sends its values to a method called
    // SetValue.
    XentraClassBuilder<ProbeValueTarget, VelmoEngine::MonoBehaviour>(image, "GameTests", "ProbeValueTarget").Method("SetValue", &ProbeValueTarget::SetValue);
    // The material is listed without the private flag, unlike the copy beside it, because the
    // probe expects to be given it.
    XentraClassBuilder<BalloonShaderProbe, ModularBehaviour>(image, "GameTests", "BalloonShaderProbe")
        .Field("material", &BalloonShaderProbe::material)
        .Field("copy", &BalloonShaderProbe::copy, kXentraFieldPrivate);
    // The arrays of dials and targets are not listed here. The module's own arrays refer to them
    // as well, through its inputs, levers and value targets.
    XentraClassBuilder<BeatMaterialProbe, ModularBehaviour>(image, "GameTests", "BeatMaterialProbe")
        .Field("beat", &BeatMaterialProbe::beat, kXentraFieldPrivate)
        .Field("part", &BeatMaterialProbe::part, kXentraFieldPrivate)
        .Field("element", &BeatMaterialProbe::element, kXentraFieldPrivate)
        .Field("gate", &BeatMaterialProbe::gate, kXentraFieldPrivate)
        .Field("playing", &BeatMaterialProbe::playing, kXentraFieldPrivate)
        .Field("track", &BeatMaterialProbe::track, kXentraFieldPrivate)
        .Field("source", &BeatMaterialProbe::source, kXentraFieldPrivate)
        .Field("tornCopy", &BeatMaterialProbe::tornCopy, kXentraFieldPrivate)
        .Field("machineLevel", &BeatMaterialProbe::machineLevel, kXentraFieldPrivate)
        .Field("host", &BeatMaterialProbe::host, kXentraFieldPrivate)
        .Field("gone", &BeatMaterialProbe::gone, kXentraFieldPrivate)
        .Field("goneCopies", &BeatMaterialProbe::goneCopies, kXentraFieldPrivate);
    // Registered with GrabbableItem as its base, so the item set can hold it beside ordinary items
    // and calls reach the counting override.
    XentraClassBuilder<OfferCountingItem, GrabbableItem>(image, "GameTests", "OfferCountingItem");
    XentraClassBuilder<TouchGrabProbe, ModularBehaviour>(image, "GameTests", "TouchGrabProbe")
        .Field("set", &TouchGrabProbe::set, kXentraFieldPrivate)
        .Field("grab", &TouchGrabProbe::grab, kXentraFieldPrivate)
        .Field("counting", &TouchGrabProbe::counting, kXentraFieldPrivate)
        .Field("held", &TouchGrabProbe::held, kXentraFieldPrivate);
    // The sound is the one setting here; the players and the two sources are made by the probe.
    XentraClassBuilder<TriggerSoundProbe, ModularBehaviour>(image, "GameTests", "TriggerSoundProbe")
        .Field("sound", &TriggerSoundProbe::sound)
        .Field("player", &TriggerSoundProbe::player, kXentraFieldPrivate)
        .Field("blocked", &TriggerSoundProbe::blocked, kXentraFieldPrivate)
        .Field("near", &TriggerSoundProbe::near, kXentraFieldPrivate)
        .Field("far", &TriggerSoundProbe::far, kXentraFieldPrivate);
    XentraClassBuilder<MixCreatureProbe, ModularBehaviour>(image, "GameTests", "MixCreatureProbe")
        .Field("creature", &MixCreatureProbe::creature, kXentraFieldPrivate)
        .Field("tail", &MixCreatureProbe::tail, kXentraFieldPrivate)
        .Field("tufts", &MixCreatureProbe::tufts, kXentraFieldPrivate);
    XentraClassBuilder<MeshBakerProbe, ModularBehaviour>(image, "GameTests", "MeshBakerProbe")
        .Field("baker", &MeshBakerProbe::baker, kXentraFieldPrivate)
        .Field("plain", &MeshBakerProbe::plain, kXentraFieldPrivate);
    XentraClassBuilder<MixingRoomProbe, ModularBehaviour>(image, "GameTests", "MixingRoomProbe");
    XentraClassBuilder<ToyDropProbe, ModularBehaviour>(image, "GameTests", "ToyDropProbe");
    XentraClassBuilder<MakerCollectiblesProbe, ModularBehaviour>(image, "GameTests", "MakerCollectiblesProbe");
    XentraClassBuilder<LookAtProbe, ModularBehaviour>(image, "GameTests", "LookAtProbe")
        .Field("look", &LookAtProbe::look, kXentraFieldPrivate)
        .Field("targetObject", &LookAtProbe::targetObject, kXentraFieldPrivate)
        .Field("joint", &LookAtProbe::joint, kXentraFieldPrivate);
    XentraClassBuilder<PouringBottleProbe, ModularBehaviour>(image, "GameTests", "PouringBottleProbe")
        .Field("bottle", &PouringBottleProbe::bottle, kXentraFieldPrivate)
        .Field("body", &PouringBottleProbe::body, kXentraFieldPrivate);
    XentraClassBuilder<BalloonProbe, ModularBehaviour>(image, "GameTests", "BalloonProbe");
    XentraClassBuilder<SplatPoolProbe, ModularBehaviour>(image, "GameTests", "SplatPoolProbe");
    XentraClassBuilder<SplatFailureProbe, ModularBehaviour>(image, "GameTests", "SplatFailureProbe");
    XentraClassBuilder<LookTargetProbe, ModularBehaviour>(image, "GameTests", "LookTargetProbe")
        .Field("picker", &LookTargetProbe::picker, kXentraFieldPrivate)
        .Field("near", &LookTargetProbe::near, kXentraFieldPrivate);
    // Heard is listed as a method because the delegate in the pour probe is built from its name,
    // and the icon is listed without the private flag because the probe does not make one itself.
    XentraClassBuilder<PourProbe, ModularBehaviour>(image, "GameTests", "PourProbe")
        .Field("icon", &PourProbe::icon)
        .Method("Heard", &PourProbe::Heard);
    XentraClassBuilder<ParticleRigProbe, ModularBehaviour>(image, "GameTests", "ParticleRigProbe");
    XentraClassBuilder<WobblyChainProbe, ModularBehaviour>(image, "GameTests", "WobblyChainProbe")
        .Field("chain", &WobblyChainProbe::chain, kXentraFieldPrivate)
        .Field("anchor", &WobblyChainProbe::anchor, kXentraFieldPrivate)
        .Field("root", &WobblyChainProbe::root, kXentraFieldPrivate);
    XentraClassBuilder<EffectRegistryProbe, ModularBehaviour>(image, "GameTests", "EffectRegistryProbe");
    // The copied material is listed beside the shared one, since the probe still asks for it after
    // the set that made it has been destroyed.
    XentraClassBuilder<ColorGroupProbe, ModularBehaviour>(image, "GameTests", "ColorGroupProbe")
        .Field("set", &ColorGroupProbe::set, kXentraFieldPrivate)
        .Field("shared", &ColorGroupProbe::shared, kXentraFieldPrivate)
        .Field("first", &ColorGroupProbe::first, kXentraFieldPrivate)
        .Field("second", &ColorGroupProbe::second, kXentraFieldPrivate)
        .Field("third", &ColorGroupProbe::third, kXentraFieldPrivate)
        .Field("firstCopy", &ColorGroupProbe::firstCopy, kXentraFieldPrivate);
    XentraClassBuilder<BubbleQueueProbe, ModularBehaviour>(image, "GameTests", "BubbleQueueProbe")
        .Field("queue", &BubbleQueueProbe::queue, kXentraFieldPrivate);
}
} // namespace GameTests
