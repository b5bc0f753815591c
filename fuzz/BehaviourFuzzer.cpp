// Sequences of script operations read from the bytes, on game objects that
// carry script behaviours whose message methods (Awake, OnEnable, Start, the
// three updates, OnDisable, OnDestroy, a message of their own, a method
// called by name) and coroutines each run one more operation from the same
// bytes, nested: creation through the bound AddComponent, immediate and
// delayed destruction, enabling, activation, re-parenting, copies, messages,
// coroutines started and stopped every way, delayed calls by name, and
// player-loop frames, and behaviours holding an event whose stored listener
// records the bytes fill (targets alive, destroyed or of another kind,
// methods known and unknown, modes in and out of range, good and bad
// argument type names), written, read back as a load reads them and
// invoked. Coroutines yield every kind of value the scheduler
// knows (null, a wait for seconds, the fixed step, the end of the frame, a
// nested routine, another coroutine, a conditional wait). After every
// top-level operation each live behaviour is checked against its game
// object, its manager membership and its coroutine list; a broken structure
// ends the run.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Managed/ScriptHostStartup/ScriptHostStartup.h"
#include "Managed/VelmoEngine/Coroutine.h"
#include "Managed/VelmoEngine/Events.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Managed/VelmoEngine/Object.h"
#include "Managed/VelmoEngine/VelmoEngineAssembly.h"
#include "Managed/VelmoEngine/YieldInstructions.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Serialize/SerializedStateCopy.h"
#include "Runtime/Mono/Registration/InternalCallRegistration.h"
#include "Runtime/Mono/CallByName.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Transform/Transform.h"
#include "fuzz/FuzzOperations.h"

namespace
{
enum { kSlots = fuzzsupport::OperationInput::kSlots, kMaxDepth = 3, kMaxCopiedNodes = 16, kMaxRoutineSteps = 4 };

MessageIdentifier kFuzzPing("OnFuzzPing", MessageIdentifier::kSendToScripts);

// The input being played and the game objects it made, by instance id.
struct Driver : fuzzsupport::OperationInput
{
    // Every game object made or copied (a copy's whole tree), by instance
    // id: the checks and the clean-up walk these and their children instead
    // of the whole registry, whose walk costs its largest size so far.
    std::vector<int32_t> made;
};

Driver s_Driver;
TimeManager* s_Time = nullptr;
DelayedCallManager* s_Delayed = nullptr;
XentraClass* s_ActorClass = nullptr;
XentraClass* s_StarterClass = nullptr;
XentraClass* s_EventHolderClass = nullptr;
const XentraMethod* s_RunMethod = nullptr;
// The last coroutine handle a start gave back and the last routine started,
// for stopping by handle and by enumerator.
XentraGCHandle s_LastCoroutine = kXentraNoHandle;
XentraGCHandle s_LastRoutine = kXentraNoHandle;

void Hold(XentraGCHandle& handle, XentraObject* object)
{
    if (handle != kXentraNoHandle)
        xentra_gchandle_free(handle);
    handle = object ? xentra_gchandle_new(object, false) : kXentraNoHandle;
}

XentraObject* Held(XentraGCHandle handle) { return handle != kXentraNoHandle ? xentra_gchandle_get_target(handle) : nullptr; }

struct DepthGuard
{
    DepthGuard() { ++s_Driver.depth; }
    ~DepthGuard() { --s_Driver.depth; }
};

GameObject* SlotObject(int slot) { return s_Driver.SlotObject(slot); }
Transform* SlotTransform(int slot) { return s_Driver.SlotTransform(slot); }

// The pick-th script behaviour of the slot's game object (wrapping).
MonoBehaviour* SlotBehaviour(int slot, int pick)
{
    GameObject* go = SlotObject(slot);
    if (!go)
        return nullptr;
    MonoBehaviour* found[8];
    int count = 0;
    for (int i = 0; i < go->GetComponentCount() && count < 8; ++i)
        if (MonoBehaviour* b = dynamic_pptr_cast<MonoBehaviour>(go->GetComponentPtrAtIndex(i)))
            found[count++] = b;
    return count ? found[pick % count] : nullptr;
}

// A made game object and, for a copy, every game object below it.
void Remember(GameObject& go)
{
    s_Driver.made.push_back(go.GetInstanceID());
    Transform* t = dynamic_pptr_cast<Transform>(go.QueryTransform());
    for (size_t i = 0; t && i < t->GetChildrenCount(); ++i)
        if (Transform* child = t->GetChild(static_cast<int>(i)); child && child->GetGameObjectPtr())
            Remember(*child->GetGameObjectPtr());
}

void Keep(Object* object)
{
    GameObject* go = dynamic_pptr_cast<GameObject>(object);
    if (!go)
        return;
    Remember(*go);
    for (int i = 0; i < kSlots; ++i)
        if (!SlotObject(i))
        {
            s_Driver.slots[i] = go->GetInstanceID();
            return;
        }
}

int SubtreeSize(Transform* t)
{
    if (!t)
        return 1;
    int size = 1;
    for (size_t i = 0; i < t->GetChildrenCount() && size <= kMaxCopiedNodes; ++i)
        size += SubtreeSize(t->GetChild(static_cast<int>(i)));
    return size;
}

template<class T>
T* Wrapper(Object* object)
{
    return object ? static_cast<T*>(GetOrCreateManagedWrapper(object)) : nullptr;
}

VelmoEngine::MonoBehaviour* Instance(MonoBehaviour* behaviour)
{
    return behaviour ? static_cast<VelmoEngine::MonoBehaviour*>(behaviour->GetInstance()) : nullptr;
}

void RunOperation();

// FUZZ_TRACE prints each operation and the script event that ran it, to
// read a crash input back.
bool Tracing()
{
    static const bool s_Trace = std::getenv("FUZZ_TRACE") != nullptr;
    return s_Trace;
}

// Called from the scripts' methods: one nested operation, when the bytes
// ask.
void React(const char* event)
{
    if (s_Driver.depth >= kMaxDepth || !s_Driver.More() || (s_Driver.Next() & 3) != 0)
        return;
    if (Tracing())
        std::fprintf(stderr, "%*s%s:\n", s_Driver.depth * 2, "", event);
    DepthGuard guard;
    RunOperation();
}

// ---- the scripts ---------------------------------------------------------

// A routine that runs one more operation at each step and yields what the
// bytes choose; owner is the behaviour it was made for, by instance id.
class FuzzRoutine : public XentraIEnumerator
{
public:
    int32_t owner = 0;
    int32_t steps = 0;
    XentraObject* current = nullptr;

    bool MoveNext() override;
    XentraObject* get_Current() override { return current; }
};

// A conditional wait that waits for a number of frames the bytes choose.
class FuzzWait : public VelmoEngine::ConditionalYieldInstruction
{
public:
    int32_t frames = 0;
    bool get_isWaiting() override { return frames-- > 0; }
};

// A behaviour with an event; its listener methods only count, so that what
// a damaged record makes them do is seen and nothing nests.
class FuzzEventHolder : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Events::VelmoEvent* onFuzz = nullptr;
    static int s_Heard;

    void Construct() { onFuzz = VelmoEngine::Events::VelmoEvent::New(); }
    void Heard() { ++s_Heard; }
    void HeardInt(int32_t) { ++s_Heard; }
    void HeardText(XentraString*) { ++s_Heard; }
    void HeardObject(VelmoEngine::Object*) { ++s_Heard; }
};
int FuzzEventHolder::s_Heard = 0;

FuzzRoutine* NewRoutine(int32_t owner)
{
    FuzzRoutine* routine = xentra_new<FuzzRoutine>();
    routine->owner = owner;
    return routine;
}

XentraObject* ChooseYield(int32_t owner)
{
    const uint8_t choice = s_Driver.Next();
    switch (choice % 7)
    {
        case 0:
            return nullptr;
        case 1:
        {
            VelmoEngine::WaitForSeconds* wait = xentra_new<VelmoEngine::WaitForSeconds>();
            wait->m_Duration = static_cast<float>(choice / 8 % 4) * 0.1f;
            return wait;
        }
        case 2:
            return xentra_new<VelmoEngine::WaitForFixedUpdate>();
        case 3:
            return xentra_new<VelmoEngine::WaitForEndOfFrame>();
        case 4:
            return NewRoutine(owner);
        case 5:
        {
            // Another coroutine of the same behaviour, started here.
            MonoBehaviour* behaviour = dynamic_pptr_cast<MonoBehaviour>(Object::IDToPointer(owner));
            VelmoEngine::MonoBehaviour* instance = Instance(behaviour);
            return instance && instance->IsAlive() ? instance->StartCoroutine(NewRoutine(owner)) : nullptr;
        }
        default:
        {
            FuzzWait* wait = xentra_new<FuzzWait>();
            wait->frames = choice / 8 % 4;
            return wait;
        }
    }
}

bool FuzzRoutine::MoveNext()
{
    React("MoveNext");
    if (++steps > kMaxRoutineSteps || !s_Driver.More() || (s_Driver.Next() & 7) == 0)
    {
        current = nullptr;
        return false;
    }
    current = ChooseYield(owner);
    return true;
}

class FuzzActor : public VelmoEngine::MonoBehaviour
{
public:
    void Awake() { React("Awake"); }
    void OnEnable() { React("OnEnable"); }
    void Start() { React("Start"); }
    void Update() { React("Update"); }
    void LateUpdate() { React("LateUpdate"); }
    void FixedUpdate() { React("FixedUpdate"); }
    void OnDisable() { React("OnDisable"); }
    void OnDestroy() { React("OnDestroy"); }
    void OnFuzzPing() { React("OnFuzzPing"); }
    void Poke() { React("Poke"); }
    XentraIEnumerator* Routine() { return NewRoutine(GetInstanceID()); }
};

// Its Start is a coroutine.
class FuzzStarter : public FuzzActor
{
public:
    XentraIEnumerator* Start()
    {
        React("Start");
        return NewRoutine(GetInstanceID());
    }
};

// The managed frame the top-level operations run in, as a script's own
// call of the engine would.
class FuzzDriver : public XentraObject
{
public:
    static void Run() { RunOperation(); }
};

// ---- the operations ------------------------------------------------------

void TraceTarget(const char* what, Object* target)
{
    if (!Tracing())
        return;
    const char* kind = !target ? "none" : dynamic_pptr_cast<GameObject>(target) ? "object" : "component";
    std::fprintf(stderr, "%*s%s %s %d\n", s_Driver.depth * 2, "", what, kind, target ? target->GetInstanceID() : 0);
}

XentraReflectionType* ScriptType(int pick) { return xentra_class_get_type_object((pick & 1) ? s_StarterClass : s_ActorClass); }

void CreateObject(int a, int b)
{
    VelmoEngine::GameObject* made = xentra_new<VelmoEngine::GameObject>();
    made->CtorWithName(xentra_string_new("fuzz"));
    GameObject* go = static_cast<GameObject*>(made->m_NativeObject);
    if (!go)
        return;
    const int32_t id = go->GetInstanceID();
    TraceTarget("made", go);
    Keep(go);
    if (!(b & 0x80))
        if (Transform* parent = SlotTransform(a))
            if (Transform* t = dynamic_pptr_cast<Transform>(go->QueryTransform()))
                t->SetParent(parent, kWorldPositionStays);
    if (Object::IDToPointer(id))
        made->AddComponent(ScriptType(b));
}

void AddBehaviour(int a, int b)
{
    if (VelmoEngine::GameObject* go = Wrapper<VelmoEngine::GameObject>(SlotObject(a)))
        go->AddComponent(ScriptType(b));
}

// The object the kind picks for a slot: the behaviour, the game object, its
// parent's game object.
Object* Target(int a, int kind)
{
    switch (kind % 3)
    {
        case 0:
            return SlotBehaviour(a, kind / 4);
        case 1:
            return SlotObject(a);
        default:
        {
            Transform* t = SlotTransform(a);
            Transform* parent = t ? t->GetParent() : nullptr;
            return parent ? parent->GetGameObjectPtr() : nullptr;
        }
    }
}

void DestroyNow(int a, int b)
{
    TraceTarget("destroy", Target(a, b));
    if (VelmoEngine::Object* target = Wrapper<VelmoEngine::Object>(Target(a, b)))
        VelmoEngine::Object::DestroyImmediate(target);
}

void DestroyLater(int a, int b)
{
    if (VelmoEngine::Object* target = Wrapper<VelmoEngine::Object>(Target(a, b)))
        VelmoEngine::Object::Destroy(target, static_cast<float>(b / 4 % 4) * 0.1f);
}

void Enable(int a, int b)
{
    if (VelmoEngine::Behaviour* behaviour = Wrapper<VelmoEngine::Behaviour>(SlotBehaviour(a, b / 2)))
        behaviour->set_enabled((b & 1) != 0);
}

void Activate(int a, int b)
{
    TraceTarget("activate", SlotObject(a));
    if (VelmoEngine::GameObject* go = Wrapper<VelmoEngine::GameObject>(SlotObject(a)))
        go->SetActive((b & 1) != 0);
}

void Reparent(int a, int b)
{
    TraceTarget("move", SlotObject(a));
    TraceTarget("under", (b & 0x80) ? nullptr : SlotObject(b));
    if (Transform* t = SlotTransform(a))
        t->SetParent((b & 0x80) ? nullptr : SlotTransform(b), (b & 0x40) ? kLocalPositionStays : kWorldPositionStays);
}

void Copy(int a, int b)
{
    GameObject* go = SlotObject(a);
    TraceTarget("copy", go);
    if (!go || SubtreeSize(SlotTransform(a)) > kMaxCopiedNodes)
        return;
    VelmoEngine::Object* original = Wrapper<VelmoEngine::Object>(go);
    Transform* parent = (b & 0x80) ? nullptr : SlotTransform(b);
    VelmoEngine::Object* copy = parent ? VelmoEngine::Object::Instantiate(original, Wrapper<VelmoEngine::Component>(parent), (b & 0x40) != 0)
                                       : VelmoEngine::Object::Instantiate(original);
    if (copy)
        Keep(static_cast<Object*>(copy->m_NativeObject));
}

void Message(int a, int b)
{
    if (b & 1)
    {
        if (VelmoEngine::GameObject* go = Wrapper<VelmoEngine::GameObject>(SlotObject(a)))
            go->SendMessage(xentra_string_new("OnFuzzPing"), nullptr, VelmoEngine::SendMessageOptions::DontRequireReceiver);
        return;
    }
    MessageData data;
    if (Transform* t = SlotTransform(a))
        t->BroadcastMessageAny(kFuzzPing, data);
}

void StartRoutine(int a, int b)
{
    MonoBehaviour* behaviour = SlotBehaviour(a, b / 2);
    VelmoEngine::MonoBehaviour* instance = Instance(behaviour);
    if (!instance || !instance->IsAlive())
        return;
    FuzzRoutine* routine = (b & 1) ? nullptr : NewRoutine(behaviour->GetInstanceID());
    Hold(s_LastRoutine, routine);
    VelmoEngine::Coroutine* started = routine ? instance->StartCoroutine(routine) : instance->StartCoroutine(xentra_string_new("Routine"));
    Hold(s_LastCoroutine, started);
}

void StopRoutine(int a, int b)
{
    VelmoEngine::MonoBehaviour* instance = Instance(SlotBehaviour(a, b / 4));
    if (!instance || !instance->IsAlive())
        return;
    switch (b % 4)
    {
        case 0:
            instance->StopCoroutine(xentra_string_new("Routine"));
            break;
        case 1:
            if (XentraObject* started = Held(s_LastCoroutine))
                instance->StopCoroutine(static_cast<VelmoEngine::Coroutine*>(started));
            break;
        case 2:
            if (XentraObject* routine = Held(s_LastRoutine))
                instance->StopCoroutine(static_cast<XentraIEnumerator*>(routine));
            break;
        default:
            instance->StopAllCoroutines();
            break;
    }
}

void InvokeByName(int a, int b)
{
    MonoBehaviour* behaviour = SlotBehaviour(a, b / 4);
    VelmoEngine::MonoBehaviour* instance = Instance(behaviour);
    if (!instance || !instance->IsAlive())
        return;
    switch (b % 4)
    {
        case 0:
            instance->Invoke(xentra_string_new("Poke"), static_cast<float>(b / 16 % 4) * 0.1f);
            break;
        case 1:
            InvokeRepeatingByName(*behaviour, xentra_string_new("Poke"), 0.0f, static_cast<float>(1 + b / 16 % 4) * 0.1f);
            break;
        case 2:
            CancelInvoke(*behaviour, (b & 0x10) ? "Poke" : nullptr);
            break;
        default:
            CallMethodByName(*behaviour, "Poke");
            break;
    }
}

// One player-loop frame, as the player runs its steps.
void Frame()
{
    s_Time->Update();
    s_Delayed->Update(kRunStartupFrame);
    while (s_Time->StepFixedTime())
    {
        GetFixedBehaviourManager().Update();
        s_Delayed->Update(kRunFixedFrameRate);
    }
    GetBehaviourManager().Update();
    s_Delayed->Update(kRunDynamicFrameRate);
    GetLateBehaviourManager().Update();
    s_Delayed->Update(kEndOfFrame);
}

// The holder behaviour the slot's game object has, added when it has none.
MonoBehaviour* EventHolderOf(GameObject& go)
{
    for (int i = 0; i < go.GetComponentCount(); ++i)
        if (MonoBehaviour* b = dynamic_pptr_cast<MonoBehaviour>(go.GetComponentPtrAtIndex(i)))
            if (b->GetInstance() && xentra_object_isinst(b->GetInstance(), s_EventHolderClass))
                return b;
    VelmoEngine::GameObject* wrapper = Wrapper<VelmoEngine::GameObject>(&go);
    wrapper->AddComponent(xentra_class_get_type_object(s_EventHolderClass));
    for (int i = go.GetComponentCount() - 1; i >= 0; --i)
        if (MonoBehaviour* b = dynamic_pptr_cast<MonoBehaviour>(go.GetComponentPtrAtIndex(i)))
            if (b->GetInstance() && xentra_object_isinst(b->GetInstance(), s_EventHolderClass))
                return b;
    return nullptr;
}

// A listener's target: the holder, another slot's game object or behaviour,
// or a game object destroyed at once, so that its record dangles.
VelmoEngine::Object* ListenerTarget(MonoBehaviour& holder, uint8_t pick)
{
    switch (pick % 4)
    {
        case 0: return static_cast<VelmoEngine::Object*>(holder.GetInstance());
        case 1: return Wrapper<VelmoEngine::Object>(SlotObject(pick / 4));
        case 2: return Instance(SlotBehaviour(pick / 4, pick / 16));
        default:
        {
            GameObject* gone = CreateGameObjectWithComponents("Fuzz Gone", {"Transform"});
            VelmoEngine::Object* wrapper = Wrapper<VelmoEngine::Object>(gone);
            DestroyObjectImmediate(gone);
            return wrapper;
        }
    }
}

// Fills the holder's stored listeners from the bytes, writes the behaviour,
// reads it back into a second holder (or itself) as a load does, and
// invokes the read event.
void LoadEvents(int a, int b)
{
    static const char* const kMethods[] = {"Heard", "HeardInt", "HeardText", "HeardObject", "NoSuchMethod", "", "Construct", "set_enabled"};
    static const char* const kTypeNames[] = {"VelmoEngine.Object, VelmoEngine", "VelmoEngine.GameObject, VelmoEngine.CoreModule",
                                             "Fuzz.NoSuchType, Nowhere", "", ",,,", "System.Int32"};
    GameObject* go = SlotObject(a);
    if (!go || go->IsDestroying())
        return;
    MonoBehaviour* holder = EventHolderOf(*go);
    auto* instance = holder ? static_cast<FuzzEventHolder*>(holder->GetInstance()) : nullptr;
    if (!instance || !instance->onFuzz)
        return;
    namespace EV = VelmoEngine::Events;
    EV::PersistentListenerGroup* group = instance->onFuzz->m_PersistentGroup;
    if (!group || !group->m_Entries)
        return;
    group->m_Entries.list->size = 0;
    for (int i = 0; i < b % 5; ++i)
    {
        auto* listener = static_cast<EV::PersistentListener*>(EV::NewInitialized(XentraClassOf<EV::PersistentListener>::Get()));
        listener->m_TargetObject = ListenerTarget(*holder, s_Driver.Next());
        listener->m_Method = xentra_string_new(kMethods[s_Driver.Next() % 8]);
        listener->m_ListenerMode = static_cast<EV::ListenerMode>(static_cast<int8_t>(s_Driver.Next()));
        listener->m_ListenerState = static_cast<EV::ListenerState>(s_Driver.Next() % 4);
        if (listener->m_ListenerArguments)
        {
            listener->m_ListenerArguments->m_ObjectArgTypeName = xentra_string_new(kTypeNames[s_Driver.Next() % 6]);
            listener->m_ListenerArguments->m_ObjectArg = ListenerTarget(*holder, s_Driver.Next());
            listener->m_ListenerArguments->m_IntArg = s_Driver.Next();
        }
        group->m_Entries.Add(listener);
    }
    instance->onFuzz->MarkPersistentCallsDirty();

    dynamic_array<UInt8> stored(kMemTempAlloc);
    if (!WriteObjectToMemory(*holder, stored, kNoTransferInstructionFlags))
        return;
    MonoBehaviour* reader = (b & 8) ? EventHolderOf(*go) : holder;
    if (!reader || !ReadObjectFromMemory(*reader, stored, kNoTransferInstructionFlags))
        return;
    auto* loaded = static_cast<FuzzEventHolder*>(reader->GetInstance());
    const int heard = FuzzEventHolder::s_Heard;
    if (loaded && loaded->onFuzz)
        loaded->onFuzz->Invoke();
    if (Tracing())
        std::fprintf(stderr, "%*sevent of %d records read back, %d listeners ran\n", s_Driver.depth * 2, "",
                     loaded && loaded->onFuzz && loaded->onFuzz->m_PersistentGroup ? loaded->onFuzz->m_PersistentGroup->m_Entries.Count() : -1,
                     FuzzEventHolder::s_Heard - heard);
}

void RunOperation()
{
    ++s_Driver.operations;
    const uint8_t op = s_Driver.Next();
    const int a = s_Driver.Next();
    const int b = s_Driver.Next();
    if (Tracing())
        std::fprintf(stderr, "%*sop %d a %d b %d\n", s_Driver.depth * 2, "", op % 14, a % kSlots, b);
    switch (op % 14)
    {
        case 0: CreateObject(a, b); break;
        case 1: AddBehaviour(a, b); break;
        case 2: DestroyNow(a, b); break;
        case 3: DestroyLater(a, b); break;
        case 4: Enable(a, b); break;
        case 5: Activate(a, b); break;
        case 6: Reparent(a, b); break;
        case 7: Copy(a, b); break;
        case 8: Message(a, b); break;
        case 9: StartRoutine(a, b); break;
        case 10: StopRoutine(a, b); break;
        case 11: InvokeByName(a, b); break;
        case 12: LoadEvents(a, b); break;
        default:
            // Scripts do not run the player loop: frames are top-level only.
            if (s_Driver.depth == 0)
                for (int i = 0; i <= b % 3; ++i)
                    Frame();
            break;
    }
}

// ---- the checks ----------------------------------------------------------

// A live behaviour: its game object is live and lists it once; it is in the
// managers exactly while enabled on an active game object; its instance
// refers back to it; its coroutines are its own.
void CheckBehaviour(MonoBehaviour& behaviour)
{
    GameObject* go = behaviour.GetGameObjectPtr();
    if (!go)
        return;
    if (Object::IDToPointer(go->GetInstanceID()) != go)
        __builtin_trap();
    int listed = 0;
    for (int i = 0; i < go->GetComponentCount(); ++i)
        listed += go->GetComponentPtrAtIndex(i) == &behaviour ? 1 : 0;
    if (listed != 1)
        __builtin_trap();
    if (!go->IsDestroying() && behaviour.IsAddedToManager() != (behaviour.GetEnabled() && go->IsActive()))
        __builtin_trap();
    ScriptingObjectPtr instance = behaviour.GetInstance();
    if (instance && static_cast<VelmoEngine::Object*>(instance)->m_NativeObject != &behaviour)
        __builtin_trap();
    CoroutineListNode& head = behaviour.GetActiveCoroutines();
    int walked = 0;
    for (CoroutineListNode* node = head.next; node && node != &head; node = node->next)
    {
        if (static_cast<Coroutine*>(node)->behaviour != &behaviour || node->next->previous != node || ++walked > 100000)
            __builtin_trap();
    }
}

void CheckObject(GameObject& go)
{
    for (int i = 0; i < go.GetComponentCount(); ++i)
    {
        Velmo::Component* component = go.GetComponentPtrAtIndex(i);
        if (!component || component->GetGameObjectPtr() != &go)
            __builtin_trap();
        if (MonoBehaviour* behaviour = dynamic_pptr_cast<MonoBehaviour>(component))
            CheckBehaviour(*behaviour);
    }
    Transform* t = dynamic_pptr_cast<Transform>(go.QueryTransform());
    for (size_t i = 0; t && i < t->GetChildrenCount(); ++i)
    {
        Transform* child = t->GetChild(static_cast<int>(i));
        if (!child || child->GetParent() != t || !child->GetGameObjectPtr())
            __builtin_trap();
        CheckObject(*child->GetGameObjectPtr());
    }
}

bool IsRoot(GameObject& go)
{
    Transform* t = dynamic_pptr_cast<Transform>(go.QueryTransform());
    return !t || !t->GetParent();
}

// Every live root among the made objects, with its hierarchy.
void CheckAll()
{
    for (int32_t id : s_Driver.made)
        if (GameObject* go = dynamic_pptr_cast<GameObject>(Object::IDToPointer(id)); go && IsRoot(*go))
            CheckObject(*go);
}

// Made objects that were re-parented under others go with their roots.
void ClearScene()
{
    for (int32_t id : s_Driver.made)
        if (GameObject* go = dynamic_pptr_cast<GameObject>(Object::IDToPointer(id)))
        {
            Transform* t = dynamic_pptr_cast<Transform>(go->QueryTransform());
            while (t && t->GetParent())
                t = t->GetParent();
            DestroyObjectImmediate(t ? t->GetGameObjectPtr() : go);
        }
    s_Delayed->ClearAll();
    Hold(s_LastCoroutine, nullptr);
    Hold(s_LastRoutine, nullptr);
}

// ---- start-up ------------------------------------------------------------

void RegisterEngine(XentraImage* image) { VelmoEngine::RegisterObjectClass(image); }

void RegisterCoreModule(XentraImage* image)
{
    RegisterManagedValueTypeClasses(image);
    RegisterManagedObjectClasses(image);
    RegisterManagedCoroutineClasses(image);
    VelmoEngine::Events::RegisterEventClasses(image);
}

void RegisterFuzzScripts(XentraImage* image)
{
    XentraClassBuilder<FuzzRoutine, XentraIEnumerator>(image, "Fuzz", "FuzzRoutine")
        .Field("owner", &FuzzRoutine::owner)
        .Field("steps", &FuzzRoutine::steps)
        .Field("current", &FuzzRoutine::current);
    XentraClassBuilder<FuzzWait, VelmoEngine::ConditionalYieldInstruction>(image, "Fuzz", "FuzzWait")
        .Field("frames", &FuzzWait::frames)
        .VirtualMethod("get_isWaiting", &FuzzWait::get_isWaiting);
    XentraClassBuilder<FuzzActor, VelmoEngine::MonoBehaviour>(image, "Fuzz", "FuzzActor")
        .Method("Awake", &FuzzActor::Awake)
        .Method("OnEnable", &FuzzActor::OnEnable)
        .Method("Start", &FuzzActor::Start)
        .Method("Update", &FuzzActor::Update)
        .Method("LateUpdate", &FuzzActor::LateUpdate)
        .Method("FixedUpdate", &FuzzActor::FixedUpdate)
        .Method("OnDisable", &FuzzActor::OnDisable)
        .Method("OnDestroy", &FuzzActor::OnDestroy)
        .Method("OnFuzzPing", &FuzzActor::OnFuzzPing)
        .Method("Poke", &FuzzActor::Poke)
        .Method("Routine", &FuzzActor::Routine);
    XentraClassBuilder<FuzzStarter, FuzzActor>(image, "Fuzz", "FuzzStarter").Method("Start", &FuzzStarter::Start);
    XentraClassBuilder<FuzzDriver, XentraObject>(image, "Fuzz", "FuzzDriver").Method("Run", &FuzzDriver::Run);
    XentraClassBuilder<FuzzEventHolder, VelmoEngine::MonoBehaviour>(image, "Fuzz", "FuzzEventHolder")
        .Field("onFuzz", &FuzzEventHolder::onFuzz)
        .Constructor(&FuzzEventHolder::Construct)
        .Method("Heard", &FuzzEventHolder::Heard)
        .Method("HeardInt", &FuzzEventHolder::HeardInt)
        .Method("HeardText", &FuzzEventHolder::HeardText)
        .Method("HeardObject", &FuzzEventHolder::HeardObject);
}

XentraImage* ImageOf(const char* assembly) { return xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), assembly)); }

bool QuietConsole(int, const char*, va_list) { return false; }
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    xentra_domain_get();
    xentra_declare_assembly("VelmoEngine.dll", &RegisterEngine);
    xentra_declare_assembly("VelmoEngine.CoreModule.dll", &RegisterCoreModule);
    xentra_declare_assembly("FuzzScripts.dll", &RegisterFuzzScripts);
    xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.dll");
    // A managed exception from a script is logged, not fatal.
    xentra_set_unhandled_exception_abort(false);
    StartScriptHostEngine();
    if (!std::getenv("FUZZ_VERBOSE"))
        SetConsoleHook(&QuietConsole);
    RegisterAllInternalCalls();

    ResetStartupClock();
    SetVirtualClockStep(0.1);
    s_Time = static_cast<TimeManager*>(Object::Produce(TypeOf<TimeManager>(), TypeOf<TimeManager>(), 0, kMemManager, kCreateObjectDefault));
    SetGameManager(kTimeManager, s_Time);
    s_Time->SetFixedDeltaTime(0.1f);
    s_Delayed = static_cast<DelayedCallManager*>(
        Object::Produce(TypeOf<DelayedCallManager>(), TypeOf<DelayedCallManager>(), 0, kMemManager, kCreateObjectDefault));
    SetGameManager(kDelayedCallManager, s_Delayed);
    const char* const assemblies[] = { "VelmoEngine.dll", "VelmoEngine.CoreModule.dll", "FuzzScripts.dll" };
    CreateScriptHostMonoManager(assemblies, 3);

    XentraImage* scripts = ImageOf("FuzzScripts.dll");
    s_ActorClass = xentra_class_from_name(scripts, "Fuzz", "FuzzActor");
    s_StarterClass = xentra_class_from_name(scripts, "Fuzz", "FuzzStarter");
    s_EventHolderClass = xentra_class_from_name(scripts, "Fuzz", "FuzzEventHolder");
    s_RunMethod = xentra_class_from_name(scripts, "Fuzz", "FuzzDriver")->FindMethod("Run", 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    s_Driver = Driver();
    s_Driver.data = data;
    s_Driver.size = size;
    while (s_Driver.More())
    {
        // What a top-level operation raises ends it, as it would end the
        // script call that made it.
        XentraException* exception = nullptr;
        xentra_runtime_invoke(s_RunMethod, nullptr, nullptr, &exception);
        CheckAll();
    }
    // Nothing the scripts would do is wanted while everything goes.
    s_Driver.size = 0;
    ClearScene();
    return 0;
}
