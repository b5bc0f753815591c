/*
 * Hosts scripts for tests: it declares in-process assemblies of small script classes, most of
 * which write what happens to them into one shared journal, and steps the engine's managers frame
 * by frame on a virtual clock. SetUp resets the shared globals, starts the script host and creates
 * the managers; a test then builds objects with NewGameObject and AddScript, calls Frame and reads
 * the journal or the captured log. Tests steer the scripts through globals: g_Wreck,
 * g_UpdateActions, g_WaitFlag and the routine given to SetNextRoutine. TearDown destroys objects
 * before the managers they use and only then stops the host.
 */
#include "tests/MonoBehaviour/ScriptHostingFixture.h"

#include <cstring>

#include "Managed/Samples/SampleScripts.h"
#include "Managed/ScriptHostStartup/ScriptHostStartup.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/CoreApiClasses.h"
#include "Managed/VelmoEngine/Coroutine.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/Object.h"
#include "Managed/VelmoEngine/ScriptableObject.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Managed/VelmoEngine/VelmoEngineAssembly.h"
#include "Managed/VelmoEngine/YieldInstructions.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/Registration/InternalCallRegistration.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Transform/Transform.h"

MessageIdentifier kTestPing("OnTestPing", MessageIdentifier::kSendToScripts);
// Unlike the plain ping, this one carries an int, which reaches the script method as its
// parameter, and is withheld from disabled behaviours.
MessageIdentifier kTestPingEnabled("OnTestPingEnabled", MessageIdentifier::kSendToScripts | MessageIdentifier::kDontSendToDisabled,
                                   GetPseudoType(kPseudoTypeInt));

bool g_WaitFlag = false;
// Counts calls of SetupCoroutine::InvokeMember, including those that fail to find a method.
int g_InvokeMemberCalls = 0;
// One plan shared by all the wrecking classes. The first callback whose event matches uses it up.
WreckPlan g_Wreck;
// Keyed by the name of the native object, so each UpdateActor that is to have its own action needs
// a name of its own.
std::map<std::string, std::function<void()>> g_UpdateActions;

// A function-local static is built on first use, so the journal exists whatever the order of
// static initialization across the program.
std::vector<std::string>& Journal()
{
    static std::vector<std::string> s_Journal;
    return s_Journal;
}

// Copies the matching entries in the order they were written. The colon in a prefix matters: "r1:"
// finds "r1:0" and "r1:end" but not "r10:0".
std::vector<std::string> JournalOf(const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& entry : Journal())
        if (entry.compare(0, prefix.size(), prefix) == 0)
            out.push_back(entry);
    return out;
}

namespace
{
// The routine is managed, so it is held through a GC handle and not as a bare pointer.
// kXentraNoHandle means that none is set.
XentraGCHandle s_NextRoutine = kXentraNoHandle;

// The name is read when the entry is written, so an entry made while m_NativeObject is null starts
// with "<gone>" in place of the name.
std::string NativeName(VelmoEngine::Object* self)
{
    ::Object* native = static_cast<::Object*>(self->m_NativeObject);
    return native ? native->GetName() : "<gone>";
}

::MonoBehaviour* NativeOf(VelmoEngine::Object* self) { return static_cast<::MonoBehaviour*>(self->m_NativeObject); }

// ---- helpers of the engine's core module that the engine calls by name ----

class SetupCoroutine : public XentraObject
{
public:
    // The result goes back through an address that the caller provides. A null enumerator raises
    // before anything is written there.
    static void InvokeMoveNext(XentraIEnumerator* enumerator, void* returnValueAddress)
    {
        if (!enumerator)
            RaiseNullReferenceException("%s", "");
        *static_cast<bool*>(returnValueAddress) = enumerator->MoveNext();
    }
    // Resolves the one-parameter method of the name and converts the
    // argument to it.
    static XentraObject* InvokeMember(XentraObject* target, XentraString* name, XentraObject* param)
    {
        // Counted ahead of the lookup, so a call that ends in the argument exception is counted as
        // well.
        ++g_InvokeMemberCalls;
        core::string methodName = xentra_string_to_utf8(name);
        // Only a method with exactly one parameter matches. Host::NoArgs and Host::TwoArgs
        // therefore end in the exception below when asked for this way.
        XentraMethod* method = target->GetClass()->FindMethod(methodName.c_str(), 1);
        if (!method)
            RaiseArgumentException("no method %s", methodName.c_str());
        void* args[1] = {param};
        // An exception from the invoked method is caught here and raised again, so that it goes on
        // to the caller and is not lost with the null result.
        XentraException* exception = nullptr;
        XentraObject* result = xentra_runtime_invoke_convert_args(method, target, args, 1, &exception);
        if (exception)
            xentra_raise_exception(exception);
        return result;
    }
};

using ScriptableObject = VelmoEngine::ScriptableObject;

class VelmoException : public XentraException
{
};

// ---- test scripts ------------------------------------------------------

class Routine : public XentraIEnumerator
{
public:
    // Becomes the journal prefix, which lets a test tell several running routines apart.
    int32_t id = 0;
    int32_t step = 0;
    XentraObject* current = nullptr;
    // The values to yield, in order. Null counts as an empty list.
    XentraArray* yields = nullptr;

    // Writes the step on every call and "end" when the values have run out. With id 3 and two
    // yields, three calls leave "r3:0", "r3:1", then "r3:2" and "r3:end". The step does not
    // advance past the end, so a further call would write the last two again.
    bool MoveNext() override
    {
        const std::string prefix = "r" + std::to_string(id) + ":";
        Journal().push_back(prefix + std::to_string(step));
        if (!yields || static_cast<uint32_t>(step) >= yields->GetLength())
        {
            Journal().push_back(prefix + "end");
            current = nullptr;
            return false;
        }
        // The step moves on after the value is taken, so it counts the values handed out so far.
        current = static_cast<XentraObject**>(yields->GetElements())[step++];
        return true;
    }
    XentraObject* get_Current() override { return current; }
};

// Keeps no state of its own: every instance reads the same global, so clearing g_WaitFlag releases
// all coroutines that wait on one, the next time each is asked.
class WaitWhileFlag : public VelmoEngine::ConditionalYieldInstruction
{
public:
    bool get_isWaiting() override { return g_WaitFlag; }
};

// The handle stays set after the call, so a second start gets the same enumerator, at the step it
// has reached, until SetNextRoutine replaces it. Returns null when none is set.
XentraIEnumerator* TakeNextRoutine()
{
    XentraObject* routine = s_NextRoutine == kXentraNoHandle ? nullptr : xentra_gchandle_get_target(s_NextRoutine);
    return static_cast<XentraIEnumerator*>(routine);
}

// Writes "name:event" for each message. Its methods are not virtual: a derived class hides the
// ones it changes and must register its own versions under the same names, while the rest remain
// those registered here.
class Recorder : public VelmoEngine::MonoBehaviour
{
public:
    void Log(const char* event) { Journal().push_back(NativeName(this) + ":" + event); }
    void Awake() { Log("Awake"); }
    void OnEnable() { Log("OnEnable"); }
    void Start() { Log("Start"); }
    void Update() { Log("Update"); }
    void LateUpdate() { Log("LateUpdate"); }
    void FixedUpdate() { Log("FixedUpdate"); }
    void OnDisable() { Log("OnDisable"); }
    void OnDestroy() { Log("OnDestroy"); }
    void OnTestPing() { Log("OnTestPing"); }
    // The value is part of the entry: 7 sent to an object named "a" gives "a:OnTestPingEnabled 7".
    void OnTestPingEnabled(int32_t value) { Log(("OnTestPingEnabled " + std::to_string(value)).c_str()); }
};

// Switches its own behaviour off while Awake is still running. Logging comes first, so the Awake
// entry stands before anything that the switch sets off.
class AwakeDisabler : public Recorder
{
public:
    void Awake()
    {
        Log("Awake");
        NativeOf(this)->SetEnabled(false);
    }
};

// The raise leaves the method at once, so the entry has to be written before it to show that Awake
// ran.
class AwakeThrower : public Recorder
{
public:
    void Awake()
    {
        Log("Awake");
        RaiseInvalidOperationException("awake failed");
    }
};

// Each of its updates raises.
class UpdateThrower : public Recorder
{
public:
    void Update()
    {
        Log("Update");
        RaiseInvalidOperationException("update failed");
    }
};

// Lets a test act from inside the update pass, for example to destroy or disable another object
// while the manager is walking its list. Without an entry for its name it behaves like a plain
// Recorder.
class UpdateActor : public Recorder
{
public:
    void Update()
    {
        Log("Update");
        auto it = g_UpdateActions.find(NativeName(this));
        if (it != g_UpdateActions.end())
            it->second();
    }
};

// Has Start and no other message, for the case of a script without any per-frame method.
class StartOnly : public VelmoEngine::MonoBehaviour
{
public:
    void Start() { Journal().push_back(NativeName(this) + ":Start"); }
};

// A behaviour with one serialized field of its own.
class Tuned : public VelmoEngine::MonoBehaviour
{
public:
    int32_t level = 1;
};

// Tries to destroy itself again from inside its own OnDestroy and journals the answer. The destroy
// call is evaluated before Log reads the name, so that second entry shows "<gone>" if the call has
// cut the wrapper off from its native object.
class SelfDestroyer : public Recorder
{
public:
    void OnDestroy()
    {
        Log("OnDestroy");
        Log(DestroyObjectImmediate(NativeOf(this)) ? "destroyed inside" : "refused inside");
    }
};

// Logs its messages as Recorder does, but in the one that the plan names it also destroys an
// object or adds a component, which tests how the engine copes with changes in the middle of a
// callback.
class Wrecker : public Recorder
{
public:
    // The plan's target is -1 for this behaviour, 0 for its game object, and otherwise an instance
    // id. An event that does not match is only logged.
    void Wreck(const char* event)
    {
        Log(event);
        if (g_Wreck.event != event)
            return;
        // Cleared before acting, because destroying can send OnDisable and OnDestroy back into
        // this method. A plan for "OnDisable" aimed at the behaviour itself would otherwise match
        // again from within its own destruction.
        g_Wreck.event.clear();
        ::MonoBehaviour* self = NativeOf(this);
        ::Object* target = g_Wreck.target == -1 ? static_cast<::Object*>(self)
                           : g_Wreck.target == 0 ? static_cast<::Object*>(self->GetGameObjectPtr())
                                                 : ::Object::IDToPointer(g_Wreck.target);
        // A plan that adds a component ends here and never goes on to destroy the target.
        if (g_Wreck.addComponent)
        {
            ::Object* added = AddComponents(*self->GetGameObjectPtr(), TypeOf<::MonoBehaviour>(), nullptr);
            // Keeps the id and not the pointer, so a test can look the object up later even if it
            // has been destroyed since. Zero records that nothing was added.
            g_Wreck.added = added ? added->GetInstanceID() : 0;
            return;
        }
        // The flags are set ahead of the destruction, so that it already meets them. A value of -1
        // leaves them as they are.
        if (g_Wreck.hideFlags != -1)
            target->SetHideFlags(g_Wreck.hideFlags);
        // Chooses which of the two destroy paths is exercised; both get the same target.
        if (g_Wreck.checked)
            DestroyImmediateChecked(target);
        else
            DestroyObjectImmediate(target);
    }
    void Awake() { Wreck("Awake"); }
    void OnEnable() { Wreck("OnEnable"); }
    void OnDisable() { Wreck("OnDisable"); }
    void OnDestroy() { Wreck("OnDestroy"); }
};

// A wrecker whose constructor also follows the plan, for the event "ctor".
class ConstructorWrecker : public Wrecker
{
public:
    // Registered as the class's constructor, so it runs while the managed instance is being
    // created, ahead of any message to it.
    void Construct() { Wreck("ctor"); }
};

// A wrecker that follows the plan in its serialization callbacks, for the
// events "OnBeforeSerialize" and "OnAfterDeserialize".
class SerializationWrecker : public Wrecker
{
public:
    int32_t level = 1;
    void OnBeforeSerialize() { Wreck("OnBeforeSerialize"); }
    void OnAfterDeserialize() { Wreck("OnAfterDeserialize"); }
};

// The newest object of the class: the copy being made, when a copy's data
// is read.
::Object* Newest(const TypeRecord* type)
{
    dynamic_array<::Object*> objects(kMemTempAlloc);
    // Taking the front element as the newest depends on the order that this search returns when
    // its last argument is true.
    FindObjectsOfType(type, objects, true);
    return objects.empty() ? nullptr : objects.front();
}

// A serializable part whose constructor follows the plan for the event
// "part": for target -1 it destroys the newest game object, for 0 the game
// object that the newest behaviour's data names.
class WreckingPart : public XentraObject
{
public:
    int32_t weight = 0;
    void Construct()
    {
        // Parts are also built when no plan is meant for them, and those must pass through without
        // effect. Clearing the event below limits the destruction to one part.
        if (g_Wreck.event != "part")
            return;
        g_Wreck.event.clear();
        ::MonoBehaviour* holder = static_cast<::MonoBehaviour*>(Newest(TypeOf<::MonoBehaviour>()));
        ::Object* target = g_Wreck.target == -1 ? Newest(TypeOf<GameObject>())
                           : g_Wreck.target == 0 ? static_cast<::Object*>(holder ? holder->GetGameObjectPtr() : nullptr)
                                                 : ::Object::IDToPointer(g_Wreck.target);
        DestroyObjectImmediate(target);
    }
};

class PartHolder : public VelmoEngine::MonoBehaviour
{
public:
    // The class of this field is registered as serializable, so reading a holder's data builds a
    // part, and the part's constructor runs in the middle of that read.
    WreckingPart* part = nullptr;
};

class CoroutineStart : public VelmoEngine::MonoBehaviour
{
public:
    // Returning an enumerator makes Start a coroutine. It is null if the test has not called
    // SetNextRoutine.
    XentraIEnumerator* Start() { return TakeNextRoutine(); }
};

// A target for calls by name. The methods differ in parameter count and type to cover argument
// lookup and conversion. Entries begin with a fixed "host:" and not with the object's name, so two
// hosts cannot be told apart in the journal.
class Host : public VelmoEngine::MonoBehaviour
{
public:
    void Log(const std::string& text) { Journal().push_back("host:" + text); }
    XentraIEnumerator* Routine() { return TakeNextRoutine(); }
    XentraIEnumerator* Other() { return TakeNextRoutine(); }
    void NoArgs() { Log("NoArgs"); }
    // std::to_string writes six decimals, so 1.5 appears as "TakeFloat 1.500000". TakeDouble reads
    // the same way.
    void TakeFloat(float value) { Log("TakeFloat " + std::to_string(value)); }
    void TakeInt(int32_t value) { Log("TakeInt " + std::to_string(value)); }
    void TakeDouble(double value) { Log("TakeDouble " + std::to_string(value)); }
    void TakeString(XentraString* value) { Log("TakeString " + std::string(xentra_string_to_utf8(value).c_str())); }
    // Logs the runtime class and not the value, which shows the type in which a boxed argument
    // arrived.
    void TakeObject(XentraObject* value) { Log(std::string("TakeObject ") + (value ? value->GetClass()->GetName() : "null")); }
    void TwoArgs(int32_t, int32_t) { Log("TwoArgs"); }
    void Ping40455() { Log("Ping40455"); }
    void Ping131866() { Log("Ping131866"); }
    // Has no instance and so cannot use Log; it writes the prefix itself to keep its entry in line
    // with the others.
    static void StaticNoArgs() { Journal().push_back("host:StaticNoArgs"); }
    // Cancels its own repeated invocation from inside it.
    void CancelSelf()
    {
        Log("CancelSelf");
        CancelInvoke(*NativeOf(this), "CancelSelf");
    }
    // Schedules "NoArgs" as a bound function would, from managed code.
    void InvokeWithRate(float rate) { InvokeRepeatingByName(*NativeOf(this), xentra_string_new("NoArgs"), 1.0f, rate); }
    // A component search without a type, as a bound function would make it.
    void SearchWithoutType()
    {
        ComponentSearchRequest request;
        request.gameObject = NativeOf(this)->GetGameObjectPtr();
        GetComponentsWithRequest(request);
    }
};

// Entries carry the fixed prefix "Settings:" and no object name, so they do not say which instance
// wrote them.
class Settings : public ScriptableObject
{
public:
    void Log(const char* event) { Journal().push_back(std::string("Settings:") + event); }
    void Awake() { Log("Awake"); }
    void OnEnable() { Log("OnEnable"); }
    void OnDisable() { Log("OnDisable"); }
    void OnDestroy() { Log("OnDestroy"); }
};

// Holds engine objects the way game code does: in a field that is not
// serialized and in a static field.
class Keeper : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Object* held = nullptr;
    static VelmoEngine::Object* pinned;
};
VelmoEngine::Object* Keeper::pinned = nullptr;

// A scriptable object whose constructor destroys its own native object.
class SelfDestroyingSettings : public ScriptableObject
{
public:
    void Construct()
    {
        Journal().push_back("SelfDestroyingSettings:ctor");
        // The constructor can run without a native object attached, and then there is nothing to
        // destroy.
        if (m_NativeObject)
            DestroyObjectImmediate(NativeOf(this));
    }
    // An entry from here means that creation went on to Awake after the constructor had run.
    void Awake() { Journal().push_back("SelfDestroyingSettings:Awake"); }
};

// Two message methods that take parameters they may not: each is logged when
// the class's cache is built.
class FaultyMethods : public VelmoEngine::MonoBehaviour
{
public:
    void Update(int32_t) {}
    void LateUpdate(int32_t) {}
};

// A scriptable object with a message method that takes a parameter it may not.
class FaultySettings : public ScriptableObject
{
public:
    // A correct message beside the faulty one, which shows whether the class still receives its
    // other messages.
    void Awake() { Journal().push_back("FaultySettings:Awake"); }
    void Update(int32_t) {}
};

// Registered with the abstract attribute, for tests that ask the engine for an instance of a class
// that cannot have one. An "abstract:Update" entry would mean that one ran anyway.
class AbstractScript : public VelmoEngine::MonoBehaviour
{
public:
    void Update() { Journal().push_back("abstract:Update"); }
};

// The engine's classes split as the engine looks them up: Object in
// "VelmoEngine.dll", the rest in the core module.
void RegisterEngine(XentraImage* image) { VelmoEngine::RegisterObjectClass(image); }

// Adds nothing to its base. It exists so that NewTestCallback has a delegate class to create.
class TestCallback : public XentraMulticastDelegate
{
};

// Targets of the test callbacks; each journals what it receives.
class Callbacks : public XentraObject
{
public:
    static void Completed(XentraObject* operation)
    {
        Journal().push_back(std::string("completed ") + (operation ? operation->GetClass()->GetName() : "null"));
    }
    // Writes its entry before raising, so a test can tell a callback that ran and failed from one
    // that was never called.
    static void Raise(XentraObject*)
    {
        Journal().push_back("raise");
        RaiseInvalidOperationException("callback failed");
    }
    static void Work(XentraObject* state)
    {
        // The state must be null or a boxed 32-bit integer, since it is unboxed without a type
        // check. A boxed 7 gives "work 7" and null gives "work -1".
        int32_t value = state ? *static_cast<int32_t*>(xentra_object_unbox(state)) : -1;
        Journal().push_back("work " + std::to_string(value));
    }
};

// The order of the groups matters, because some of them leave out what an earlier one has already
// registered.
void RegisterCoreModule(XentraImage* image)
{
    RegisterManagedObjectClasses(image);
    RegisterManagedCoroutineClasses(image);
    // What the sample scripts log and read through; after the object model,
    // so Object keeps only its overloads without value types.
    RegisterManagedBindingSupportClasses(image);
    RegisterManagedValueTypeClasses(image);
    RegisterManagedApplicationClasses(image);
    // The counting coroutine entries stand in for the API's own, which the
    // core classes then leave out.
    XentraClassBuilder<SetupCoroutine, XentraObject>(image, "VelmoEngine", "SetupCoroutine")
        .Method("InvokeMoveNext", &SetupCoroutine::InvokeMoveNext)
        .Method("InvokeMember", &SetupCoroutine::InvokeMember);
    RegisterManagedCoreApiClasses(image);
    // ISerializationCallbackReceiver comes with the core API classes above.
    XentraClassBuilder<VelmoException, XentraException>(image, "VelmoEngine", "VelmoException");
}

// Parents come before the classes derived from them: Recorder before Wrecker, and Wrecker before
// its two variants. Names given here are the ones that lookups use, so a new message method has no
// effect until it is added to its class's entry, and helpers such as Log are left out.
void RegisterTestScripts(XentraImage* image)
{
    XentraClassBuilder<Routine, XentraIEnumerator>(image, "Tests", "Routine")
        .Field("id", &Routine::id)
        .Field("step", &Routine::step)
        .Field("current", &Routine::current)
        .Field("yields", &Routine::yields);
    XentraClassBuilder<TestCallback, XentraMulticastDelegate>(image, "Tests", "TestCallback");
    XentraClassBuilder<Callbacks, XentraObject>(image, "Tests", "Callbacks")
        .Method("Completed", &Callbacks::Completed)
        .Method("Raise", &Callbacks::Raise)
        .Method("Work", &Callbacks::Work);
    XentraClassBuilder<WaitWhileFlag, VelmoEngine::ConditionalYieldInstruction>(image, "Tests", "WaitWhileFlag")
        .VirtualMethod("get_isWaiting", &WaitWhileFlag::get_isWaiting);
    XentraClassBuilder<Recorder, VelmoEngine::MonoBehaviour>(image, "Tests", "Recorder")
        .Method("Awake", &Recorder::Awake)
        .Method("OnEnable", &Recorder::OnEnable)
        .Method("Start", &Recorder::Start)
        .Method("Update", &Recorder::Update)
        .Method("LateUpdate", &Recorder::LateUpdate)
        .Method("FixedUpdate", &Recorder::FixedUpdate)
        .Method("OnDisable", &Recorder::OnDisable)
        .Method("OnDestroy", &Recorder::OnDestroy)
        .Method("OnTestPing", &Recorder::OnTestPing)
        .Method("OnTestPingEnabled", &Recorder::OnTestPingEnabled);
    // Each of these variants registers only the method it replaces and names Recorder as its
    // parent for the others.
    XentraClassBuilder<AwakeDisabler, Recorder>(image, "Tests", "AwakeDisabler").Method("Awake", &AwakeDisabler::Awake);
    XentraClassBuilder<AwakeThrower, Recorder>(image, "Tests", "AwakeThrower").Method("Awake", &AwakeThrower::Awake);
    XentraClassBuilder<UpdateThrower, Recorder>(image, "Tests", "UpdateThrower").Method("Update", &UpdateThrower::Update);
    XentraClassBuilder<UpdateActor, Recorder>(image, "Tests", "UpdateActor").Method("Update", &UpdateActor::Update);
    XentraClassBuilder<StartOnly, VelmoEngine::MonoBehaviour>(image, "Tests", "StartOnly").Method("Start", &StartOnly::Start);
    XentraClassBuilder<Tuned, VelmoEngine::MonoBehaviour>(image, "Tests", "Tuned").Field("level", &Tuned::level);
    XentraClassBuilder<SelfDestroyer, Recorder>(image, "Tests", "SelfDestroyer").Method("OnDestroy", &SelfDestroyer::OnDestroy);
    // These four hide Recorder's methods of the same names. Start, the updates and the pings are
    // not repeated, as they stay with the parent.
    XentraClassBuilder<Wrecker, Recorder>(image, "Tests", "Wrecker")
        .Method("Awake", &Wrecker::Awake)
        .Method("OnEnable", &Wrecker::OnEnable)
        .Method("OnDisable", &Wrecker::OnDisable)
        .Method("OnDestroy", &Wrecker::OnDestroy);
    XentraClassBuilder<ConstructorWrecker, Wrecker>(image, "Tests", "ConstructorWrecker").Constructor(&ConstructorWrecker::Construct);
    // The interface is looked up in the core module while this class is being registered, so that
    // module has to be declared before the test scripts are opened.
    XentraClassBuilder<SerializationWrecker, Wrecker>(image, "Tests", "SerializationWrecker")
        .Implements(xentra_class_from_name(xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.CoreModule.dll")),
                                           "VelmoEngine", "ISerializationCallbackReceiver"))
        .Field("level", &SerializationWrecker::level)
        .Method("OnBeforeSerialize", &SerializationWrecker::OnBeforeSerialize)
        .Method("OnAfterDeserialize", &SerializationWrecker::OnAfterDeserialize);
    // The attributes are spelled out here to add the serializable flag, on which PartHolder's
    // field depends.
    XentraClassBuilder<WreckingPart, XentraObject>(image, "Tests", "WreckingPart", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("weight", &WreckingPart::weight)
        .Constructor(&WreckingPart::Construct);
    XentraClassBuilder<PartHolder, VelmoEngine::MonoBehaviour>(image, "Tests", "PartHolder").Field("part", &PartHolder::part);
    XentraClassBuilder<CoroutineStart, VelmoEngine::MonoBehaviour>(image, "Tests", "CoroutineStart").Method("Start", &CoroutineStart::Start);
    XentraClassBuilder<Host, VelmoEngine::MonoBehaviour>(image, "Tests", "Host")
        .Method("Routine", &Host::Routine)
        .Method("Other", &Host::Other)
        .Method("NoArgs", &Host::NoArgs)
        .Method("TakeFloat", &Host::TakeFloat)
        .Method("TakeInt", &Host::TakeInt)
        .Method("TakeDouble", &Host::TakeDouble)
        .Method("TakeString", &Host::TakeString)
        .Method("TakeObject", &Host::TakeObject)
        .Method("TwoArgs", &Host::TwoArgs)
        .Method("Ping40455", &Host::Ping40455)
        .Method("Ping131866", &Host::Ping131866)
        .Method("StaticNoArgs", &Host::StaticNoArgs)
        .Method("CancelSelf", &Host::CancelSelf)
        .Method("InvokeWithRate", &Host::InvokeWithRate)
        .Method("SearchWithoutType", &Host::SearchWithoutType);
    XentraClassBuilder<Settings, ScriptableObject>(image, "Tests", "Settings")
        .Method("Awake", &Settings::Awake)
        .Method("OnEnable", &Settings::OnEnable)
        .Method("OnDisable", &Settings::OnDisable)
        .Method("OnDestroy", &Settings::OnDestroy);
    // The instance field is marked as not serialized, so a reference in it is not part of the
    // behaviour's data. The static one is registered by its address.
    XentraClassBuilder<Keeper, VelmoEngine::MonoBehaviour>(image, "Tests", "Keeper")
        .Field("held", &Keeper::held, kXentraFieldPublic | kXentraFieldNotSerialized)
        .StaticField("pinned", &Keeper::pinned);
    XentraClassBuilder<SelfDestroyingSettings, ScriptableObject>(image, "Tests", "SelfDestroyingSettings")
        .Constructor(&SelfDestroyingSettings::Construct)
        .Method("Awake", &SelfDestroyingSettings::Awake);
    XentraClassBuilder<FaultyMethods, VelmoEngine::MonoBehaviour>(image, "Tests", "FaultyMethods")
        .Method("Update", &FaultyMethods::Update)
        .Method("LateUpdate", &FaultyMethods::LateUpdate);
    XentraClassBuilder<FaultySettings, ScriptableObject>(image, "Tests", "FaultySettings")
        .Method("Awake", &FaultySettings::Awake)
        .Method("Update", &FaultySettings::Update);
    XentraClassBuilder<AbstractScript, VelmoEngine::MonoBehaviour>(image, "Tests", "AbstractScript",
                                                                   kXentraTypeAttrPublic | kXentraTypeAttrAbstract)
        .Method("Update", &AbstractScript::Update);
}

// Runs its body once per process, on the first SetUp. Declared assemblies outlast a single test,
// so later tests reuse them.
void DeclareTestAssemblies()
{
    static bool declared = [] {
        // Called for its effect alone: the domain has to be there before calls and assemblies are
        // registered with it.
        xentra_domain_get();
        // A scriptable object's constructor reaches the engine even where
        // the other internal calls stay unregistered.
        xentra_register_internal_call("VelmoEngine.ScriptableObject::Internal_CreateScriptableObject",
                                      reinterpret_cast<const void*>(&CreateScriptableObjectForExistingInstance));
        xentra_declare_assembly("VelmoEngine.dll", &RegisterEngine);
        xentra_declare_assembly("VelmoEngine.CoreModule.dll", &RegisterCoreModule);
        xentra_declare_assembly("TestScripts.dll", &RegisterTestScripts);
        DeclareSampleScriptsAssembly();
        xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.dll");
        return true;
    }();
    (void)declared;
}

XentraImage* ImageOf(const char* assembly) { return xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), assembly)); }
} // namespace

// The old handle is released before a new one is taken, so repeated calls leak none. Passing null
// just clears it, as TearDown does.
void SetNextRoutine(ScriptingObjectPtr routine)
{
    if (s_NextRoutine != kXentraNoHandle)
        xentra_gchandle_free(s_NextRoutine);
    s_NextRoutine = routine ? xentra_gchandle_new(routine, false) : kXentraNoHandle;
}

// Null is allowed among the yields and takes up a step like any other value. An empty list gives a
// routine that writes "r2:0" and "r2:end" on its first call, for id 2.
ScriptingObjectPtr MakeRoutine(int id, std::initializer_list<ScriptingObjectPtr> yields)
{
    Routine* routine = xentra_new<Routine>();
    routine->id = id;
    routine->yields = xentra_array_new(xentra_core_classes().object, static_cast<intptr_t>(yields.size()));
    int i = 0;
    for (ScriptingObjectPtr value : yields)
        static_cast<XentraObject**>(routine->yields->GetElements())[i++] = value;
    return routine;
}

// Sets the duration field directly, so no managed constructor with a parameter is needed.
ScriptingObjectPtr NewWaitForSeconds(float seconds)
{
    VelmoEngine::WaitForSeconds* wait = xentra_new<VelmoEngine::WaitForSeconds>();
    wait->m_Duration = seconds;
    return wait;
}

ScriptingObjectPtr NewEngineObject(const char* className) { return xentra_object_new(xentra_class_from_name(ImageOf("VelmoEngine.CoreModule.dll"), "VelmoEngine", className)); }

ScriptingObjectPtr NewWaitWhileFlag() { return xentra_new<WaitWhileFlag>(); }

// The delegate has no target because the callbacks are static. The name must be that of a
// one-parameter method of Callbacks: "Completed", "Raise" or "Work".
XentraDelegate* NewTestCallback(const char* method)
{
    XentraClass* callbacks = xentra_class_from_name(ImageOf("TestScripts.dll"), "Tests", "Callbacks");
    return xentra_delegate_new(xentra_class_from_name(ImageOf("TestScripts.dll"), "Tests", "TestCallback"), nullptr,
                               callbacks->FindMethod(method, 1));
}

ScriptingClassPtr ScriptHostingTest::ScriptClass(const char* name) { return xentra_class_from_name(ImageOf("TestScripts.dll"), "Tests", name); }

ScriptingClassPtr ScriptHostingTest::EngineClass(const char* name)
{
    return xentra_class_from_name(ImageOf("VelmoEngine.CoreModule.dll"), "VelmoEngine", name);
}

// Shared state is cleared before the engine starts, since the globals and the journal outlive each
// test. A derived fixture that overrides this must call it first, as BoundScriptHostingTest does.
void ScriptHostingTest::SetUp()
{
    DeclareTestAssemblies();
    Journal().clear();
    g_WaitFlag = false;
    g_InvokeMemberCalls = 0;
    g_Wreck = WreckPlan();
    g_UpdateActions.clear();
    // Several test scripts raise on purpose, and an unhandled exception must not end the test
    // process. TearDown turns the abort on again.
    xentra_set_unhandled_exception_abort(false);
    // Capturing begins before the host starts, so messages logged during startup are caught too.
    LogCapture::Begin();
    StartScriptHostEngine();

    // The clock is reset and given its fixed step before the time manager is created, which makes
    // times the same on every run, however fast the machine is.
    ResetStartupClock();
    SetVirtualClockStep(0.1);
    m_Time = static_cast<TimeManager*>(Object::Produce(TypeOf<TimeManager>(), TypeOf<TimeManager>(), 0, kMemManager, kCreateObjectDefault));
    SetGameManager(kTimeManager, m_Time);
    // Equal to the clock step, so a frame has about one fixed step.
    m_Time->SetFixedDeltaTime(0.1f);
    m_Delayed = static_cast<DelayedCallManager*>(
        Object::Produce(TypeOf<DelayedCallManager>(), TypeOf<DelayedCallManager>(), 0, kMemManager, kCreateObjectDefault));
    SetGameManager(kDelayedCallManager, m_Delayed);

    // These names must match the ones declared in DeclareTestAssemblies, and the count passed
    // below must follow the length of this list.
    const char* const assemblies[] = {"VelmoEngine.dll", "VelmoEngine.CoreModule.dll", "TestScripts.dll", "SampleScripts.dll"};
    m_Manager = CreateScriptHostMonoManager(assemblies, 4);
}

void ScriptHostingTest::TearDown()
{
    // Root game objects go with their hierarchies; ids first, since each
    // destruction frees the children too.
    dynamic_array<int32_t> ids(kMemTempAlloc);
    FindInstanceIDsOfType(TypeOf<GameObject>(), ids);
    // A child that went with its parent no longer resolves from its id, so the cast gives null and
    // the child is passed over.
    for (int32_t id : ids)
        if (GameObject* go = dynamic_pptr_cast<GameObject>(Object::IDToPointer(id)))
        {
            Transform* transform = dynamic_pptr_cast<Transform>(go->QueryTransform());
            // An object without a transform has no parent that could take it along, so it is
            // destroyed here like a root.
            if (!transform || !transform->GetParent())
                DestroyObjectImmediate(go);
        }
    // Catches what belongs to no game object: scriptable objects and behaviours that were never
    // attached.
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindObjectsOfType(TypeOf<MonoBehaviour>(), objects);
    for (Object* o : objects)
        DestroyObjectImmediate(o);
    // The managers go after the scripts, whose OnDisable and OnDestroy may still cancel or
    // schedule calls.
    DestroyObject(m_Delayed);
    DestroyObject(m_Manager);
    objects.clear();
    FindObjectsOfType(TypeOf<Object>(), objects);
    // Sweeps up what is left. The time manager is held back so that it outlives the rest and is
    // destroyed just once, below.
    for (Object* o : objects)
        if (o != m_Time)
            DestroyObject(o);
    DestroyObject(m_Time);
    // Frees the GC handle while the script host is still running.
    SetNextRoutine(nullptr);
    SetVirtualClockStep(0.0);
    ResetStartupClock();
    // Comes after the destructions above, which still go through DestroyObjectImmediate.
    SetDestroyObjectImmediateFunction(nullptr);
    StopScriptHostEngine();
    // Ends after the host has stopped, so messages from its shutdown are captured and do not
    // escape.
    LogCapture::End();
    xentra_set_unhandled_exception_abort(true);
}

// The base goes first, so the runtime is up when the calls are registered. Registration happens
// once per process and is not repeated for later tests.
void BoundScriptHostingTest::SetUp()
{
    ScriptHostingTest::SetUp();
    static bool registered = [] {
        RegisterAllInternalCalls();
        return true;
    }();
    (void)registered;
}

// The transform is attached and parented before activation, so the object becomes active in its
// final place in the hierarchy. With active false it stays inactive, and the test chooses when its
// scripts wake.
GameObject* ScriptHostingTest::NewGameObject(const char* name, bool active, GameObject* parent)
{
    GameObject* go = static_cast<GameObject*>(Object::Produce(TypeOf<GameObject>(), TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
    go->SetName(name);
    Transform* transform = static_cast<Transform*>(Object::Produce(TypeOf<Transform>(), TypeOf<Transform>(), 0, kMemBaseObject, kCreateObjectDefault));
    go->AddComponent(transform);
    if (parent)
        transform->SetParent(dynamic_pptr_cast<Transform>(parent->QueryTransform()));
    if (active)
        go->Activate();
    return go;
}

// The class is set before the behaviour is attached, because attaching to an active object can
// wake the script at once, and Awake needs the managed instance to exist by then.
MonoBehaviour* ScriptHostingTest::AddScript(GameObject& gameObject, const char* className)
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
        Object::Produce(TypeOf<MonoBehaviour>(), TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
    behaviour->SetScriptByClass(ScriptClass(className));
    gameObject.AddComponent(behaviour);
    return behaviour;
}

// One frame in the order that scripts depend on: time, startup calls, fixed steps, updates, late
// updates, end of frame. Time comes first so that all later phases see the new frame's values.
void ScriptHostingTest::Frame()
{
    m_Time->Update();
    m_Delayed->Update(kRunStartupFrame);
    // Runs as often as the accumulated time calls for, which may be not at all. Delayed calls for
    // the fixed rate follow each step and do not wait for the last.
    while (m_Time->StepFixedTime())
    {
        GetFixedBehaviourManager().Update();
        m_Delayed->Update(kRunFixedFrameRate);
    }
    GetBehaviourManager().Update();
    // Placed between the two passes: delayed calls due in this phase run after every Update and
    // before any LateUpdate.
    m_Delayed->Update(kRunDynamicFrameRate);
    GetLateBehaviourManager().Update();
    m_Delayed->Update(kEndOfFrame);
}

void ScriptHostingTest::Frames(int count)
{
    for (int i = 0; i < count; ++i)
        Frame();
}

// Searches everything captured since SetUp, including the host's startup messages.
bool ScriptHostingTest::Logged(const std::string& text) const { return LogCapture::Contains(text.c_str()); }

int ScriptHostingTest::CountLogs(const std::string& text) const { return LogCapture::Count(text.c_str()); }

const std::vector<CapturedLog>& ScriptHostingTest::Logs() const { return LogCapture::Entries(); }
