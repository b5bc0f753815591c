/*
 * Brings up one managed runtime per process for the binding tests and supplies the wrappers,
 * probes and fixtures they share. A small test assembly holds two managed classes: a wrapper
 * around a native pointer, and a caller whose method runs whatever body is currently set, so that
 * an exception raised in native code comes back as a value. Some engine calls are looked up, kept
 * in file-level pointers and then replaced by recorders that forward to them, so the engine's own
 * calls must be registered first. The fixtures start and stop the object model around each test,
 * while the managed side, the recorders and the log capture stay up.
 */
#include "tests/ScriptingBindings/BindingsTestSupport.h"

#include <gtest/gtest.h>

#include "Managed/VelmoEngine/VelmoEngineAssembly.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Mono/Registration/InternalCallRegistration.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Threads/CurrentThread.h"
#include "tests/Support/Runtime/TestRuntime.h"

namespace
{
// Borrowed from the caller of RunAsInternalCall and set only while that call is running. It is a
// file-level pointer because the managed method that reads it takes no arguments.
const std::function<void()>* s_Body = nullptr;

class TestCaller : public XentraObject
{
public:
    // Static and without parameters, to match the lookup of "Run" with zero arguments in
    // RunAsInternalCall.
    static void Run() { (*s_Body)(); }
};

void RegisterBindingsTest(XentraImage* image)
{
    XentraClassBuilder<TestWrapper, XentraObject>(image, "BindingsTest", "Wrapper").Field("m_NativeObject", &TestWrapper::m_NativeObject);
    XentraClassBuilder<TestCaller, XentraObject>(image, "BindingsTest", "Caller").Method("Run", &TestCaller::Run);
}

struct KeyframeValue
{
    float time, value, inSlope, outSlope;
};
struct AlphaKeyValue
{
    float alpha, time;
};
class AsyncOperationHandle : public TestWrapper
{
};
class ResourceRequestHandle : public AsyncOperationHandle
{
};

// The classes of the core module that bound functions create, added to the
// engine's core module where it does not have them yet.
void RegisterCoreModule(XentraImage* image)
{
    // Skipped when the module already has the class, so it is not declared twice. The four floats
    // make 16 bytes per element, which is the key size the curve binding checks arrays against.
    if (!xentra_class_from_name(image, "VelmoEngine", "Keyframe"))
        XentraClassBuilder<KeyframeValue>(image, "VelmoEngine", "Keyframe")
            .Field("m_Time", &KeyframeValue::time)
            .Field("m_Value", &KeyframeValue::value)
            .Field("m_InTangent", &KeyframeValue::inSlope)
            .Field("m_OutTangent", &KeyframeValue::outSlope);
    if (!xentra_class_from_name(image, "VelmoEngine", "GradientAlphaKey"))
        XentraClassBuilder<AlphaKeyValue>(image, "VelmoEngine", "GradientAlphaKey")
            .Field("alpha", &AlphaKeyValue::alpha)
            .Field("time", &AlphaKeyValue::time);
    // One check covers both handle classes: if AsyncOperation is present, ResourceRequest is taken
    // to be present too.
    if (xentra_class_from_name(image, "VelmoEngine", "AsyncOperation"))
        return;
    // The parent is the test assembly's wrapper class, which puts the native pointer in the first
    // field. TestWrapperClass reads s_TestImage, so the test assembly has to be open before this
    // runs.
    XentraClassBuilder<AsyncOperationHandle, XentraObject>(image, "VelmoEngine", "AsyncOperation", kXentraTypeAttrPublic, 0,
                                                           TestWrapperClass());
    XentraClassBuilder<ResourceRequestHandle, AsyncOperationHandle>(image, "VelmoEngine", "ResourceRequest");
}

bool SilenceConsole(int, const char*, va_list) { return false; }

// The function that was registered before the recorder took its place; the recorder forwards to
// it.
const void* s_EngineLogException = nullptr;

// Stands in for the log handler's exception call: notes the error, then
// passes it on to the engine's function.
void RecordLogException(XentraException* error, XentraObject* context)
{
    // Noted before forwarding, so the error is on the list even if the engine's function does not
    // return normally.
    LoggedExceptions().push_back(error);
    reinterpret_cast<void (*)(XentraException*, XentraObject*)>(const_cast<void*>(s_EngineLogException))(error, context);
}

// Registered before any test can call it: managed callers keep the function
// they resolved first, so a later registration would not reach them.
void RecordLoggedExceptions()
{
    // The lookup has to come before the registration. In the reverse order the name would lead to
    // the recorder, which would then forward to itself without end. The lookup takes the full
    // signature, the registration only the part before the parenthesis.
    s_EngineLogException =
        xentra_codegen_lookup_internal_call("VelmoEngine.DebugLogHandler::Internal_LogException(System.Exception,VelmoEngine.Object)");
    xentra_register_internal_call("VelmoEngine.DebugLogHandler::Internal_LogException", reinterpret_cast<const void*>(&RecordLogException));
}

const void* s_EngineUnhandledError = nullptr;

// Each call overwrites the texts and flags of the one before, while the counter keeps growing. A
// test can thus check both how often the hook fired and what it passed last.
void RecordUnhandledErrorTexts(XentraString* type, XentraString* message, XentraString* stackTrace)
{
    UnhandledErrorTexts& r = RecordedUnhandledError();
    ++r.calls;
    // Taken from the pointers themselves, so that a test can tell a null string without relying on
    // the converted text.
    r.typeNull = !type;
    r.messageNull = !message;
    r.stackTraceNull = !stackTrace;
    r.type = xentra_string_to_utf8(type).c_str();
    r.message = xentra_string_to_utf8(message).c_str();
    r.stackTrace = xentra_string_to_utf8(stackTrace).c_str();
    reinterpret_cast<void (*)(XentraString*, XentraString*, XentraString*)>(const_cast<void*>(s_EngineUnhandledError))(type, message,
                                                                                                                     stackTrace);
}

void RecordUnhandledErrors()
{
    s_EngineUnhandledError = LookUpInternalCall(
        "VelmoEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler(System.String,System.String,System.String)");
    xentra_register_internal_call("VelmoEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler",
                                  reinterpret_cast<const void*>(&RecordUnhandledErrorTexts));
}

// Set once by StartBindingsRuntime. TestWrapperClass, NewWrapper and RunAsInternalCall look their
// classes up through it, so they depend on the runtime having been started.
XentraImage* s_TestImage = nullptr;

const void* s_EngineCoroutineRelease = nullptr;
const void* s_EngineOperationDestroy = nullptr;

// Shared body of the two release replacements. The engine function comes as a parameter because
// the internal call itself receives nothing but the handle.
void ReleaseOrRaise(const void* engineFunction, XentraObject* self)
{
    HandleReleaseStandIns& standIns = ReleaseStandIns();
    // The null test matters because `target` is null until a test sets it: without it, releasing a
    // null handle would match and be counted.
    if (self && self == standIns.target.load())
    {
        // Counted whether or not it raises. With `raise` set, the exception leaves before the
        // engine's function is reached, so the native record stays with the handle; with `raise`
        // clear, the call goes on to the engine.
        ++standIns.calls;
        if (standIns.raise.load())
            xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().invalidOperationException, "release failed"));
    }
    reinterpret_cast<void (*)(XentraObject*)>(const_cast<void*>(engineFunction))(self);
}
void CoroutineReleaseOrRaise(XentraObject* self) { ReleaseOrRaise(s_EngineCoroutineRelease, self); }
void OperationDestroyOrRaise(XentraObject* self) { ReleaseOrRaise(s_EngineOperationDestroy, self); }

void InstallReleaseStandIns()
{
    // Both engine functions are fetched before either name is registered again, for otherwise the
    // replacements would find themselves.
    s_EngineCoroutineRelease = LookUpInternalCall("VelmoEngine.Coroutine::ReleaseCoroutine()");
    s_EngineOperationDestroy = LookUpInternalCall("VelmoEngine.AsyncOperation::InternalDestroy()");
    xentra_register_internal_call("VelmoEngine.Coroutine::ReleaseCoroutine", reinterpret_cast<const void*>(&CoroutineReleaseOrRaise));
    xentra_register_internal_call("VelmoEngine.AsyncOperation::InternalDestroy", reinterpret_cast<const void*>(&OperationDestroyOrRaise));
}
} // namespace

// The local static is built on first use, and the language makes that thread-safe. Its fields are
// atomics, so a release arriving on another thread can read them while a test changes them.
HandleReleaseStandIns& ReleaseStandIns()
{
    static HandleReleaseStandIns s_StandIns;
    return s_StandIns;
}

void StartBindingsRuntime()
{
    // The initialiser of a local static runs once, so the first test to get here pays for the
    // start and later calls return at once. Nothing in this file undoes it.
    static bool started = [] {
        SetMainThreadID();
        xentra_domain_get();
        DeclareVelmoEngineAssembly();
        xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.dll");
        xentra_declare_assembly("BindingsTest.dll", &RegisterBindingsTest);
        // Must precede RegisterCoreModule, whose handle classes derive from the wrapper class
        // found in this image.
        s_TestImage = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "BindingsTest"));
        RegisterCoreModule(xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.CoreModule.dll")));
        // Builds the class registry after the core module has received its extra classes, and
        // before the log capture begins, so that misses logged while building it do not show up in
        // a test's log.
        GetCoreModuleScriptingClasses();
        RegisterAllInternalCalls();
        // The replacements follow RegisterAllInternalCalls, because they need the engine's
        // functions to be there to look up and must be the last ones registered under their names.
        InstallReleaseStandIns();
        RecordLoggedExceptions();
        RecordUnhandledErrors();
        LogCapture::Begin();
        SetConsoleHook(&SilenceConsole);
        return true;
    }();
    (void)started;
}

UnhandledErrorTexts& RecordedUnhandledError()
{
    static UnhandledErrorTexts s_Texts;
    return s_Texts;
}

std::vector<XentraException*>& LoggedExceptions()
{
    static std::vector<XentraException*> s_Logged;
    return s_Logged;
}

XentraClass* TestWrapperClass() { return xentra_class_from_name(s_TestImage, "BindingsTest", "Wrapper"); }

// The wrapper merely carries the pointer and frees nothing. Handle tests start with null and let
// the bound constructor call fill the field in.
TestWrapper* NewWrapper(void* native)
{
    TestWrapper* w = static_cast<TestWrapper*>(xentra_object_new(TestWrapperClass()));
    w->m_NativeObject = native;
    return w;
}

// Goes through a real managed invocation, because a raised managed exception needs a managed call
// around it to be caught. The invocation hands it back through the out parameter, and null means
// the body finished normally.
XentraException* RunAsInternalCall(const std::function<void()>& body)
{
    const XentraMethod* run = xentra_class_from_name(s_TestImage, "BindingsTest", "Caller")->FindMethod("Run", 0);
    s_Body = &body;
    XentraException* exception = nullptr;
    xentra_runtime_invoke(run, nullptr, nullptr, &exception);
    // Reset so that no pointer to the caller's function outlives the call.
    s_Body = nullptr;
    return exception;
}

// Turns the exception into plain strings, so that tests can compare them without holding a managed
// object. For a body that raises nothing, both strings are empty.
Raised Raise(const std::function<void()>& body)
{
    XentraException* e = RunAsInternalCall(body);
    return {ExceptionClassName(e), ExceptionMessage(e)};
}

std::string ExceptionClassName(XentraException* e)
{
    // The full name includes the namespace, as in "System.ArgumentException".
    return e ? xentra_object_get_class(e)->GetFullName().c_str() : "";
}

std::string ExceptionMessage(XentraException* e)
{
    return e ? xentra_string_to_utf8(e->message).c_str() : "";
}

const void* LookUpInternalCall(const char* signature)
{
    const void* f = xentra_codegen_lookup_internal_call(signature);
    // EXPECT rather than ASSERT, because the ASSERT macros need a function returning void. A
    // missing registration is reported with its signature, and the caller still receives the null
    // pointer.
    EXPECT_NE(f, nullptr) << signature;
    return f;
}

void BindingsObjectModelTest::SetUp()
{
    StartBindingsRuntime();
    ResetPlayerLoopState();
    TestRuntimeSetup setup;
    setup.persistence = UsesPersistence();
    // The lambdas reach the virtual methods of the derived fixture, which works because gtest
    // calls SetUp on the fully built object. The test runtime decides when each one runs.
    setup.registerClasses = [this] { RegisterClasses(); };
    setup.afterTypesIndexed = [this] { AfterTypesIndexed(); };
    StartTestRuntime(setup);
}

void BindingsObjectModelTest::TearDown()
{
    StopTestRuntime();
    ResetPlayerLoopState();
}

// The transform is added before the parent is set, since parenting works between transforms.
// Activation comes last, so the object becomes active with its name, transform and parent in
// place. A given parent must have a transform of its own.
GameObject* BindingsObjectModelTest::NewNode(const char* name, GameObject* parent)
{
    GameObject* go = Make<GameObject>();
    go->SetName(name);
    Transform* t = Make<Transform>();
    go->AddComponent(t);
    if (parent)
        t->SetParent(static_cast<Transform*>(parent->QueryTransform()));
    go->Activate();
    return go;
}

void BindingsObjectModelTest::WakeScriptManager(std::initializer_list<const char*> assemblies)
{
    MonoManager* manager =
        static_cast<MonoManager*>(Object::Produce(TypeOf<MonoManager>(), TypeOf<MonoManager>(), 0, kMemManager, kCreateObjectDefault));
    dynamic_array<core::string> names(kMemTempAlloc);
    for (const char* name : assemblies)
        names.push_back(core::string(name));
    // Runs parallel to the names, with one zero per assembly: two names give the types {0, 0}.
    dynamic_array<int32_t> types(kMemTempAlloc);
    types.resize_initialized(names.size(), 0);
    manager->SetAssemblies(names, types);
    // Woken only after the list is set, so that waking finds the assemblies.
    manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
}

void BindingsScriptedObjectTest::SetUp()
{
    // The base fixture goes first: it starts the runtime and registers the classes, and the two
    // hook installers build on that.
    BindingsObjectModelTest::SetUp();
    RegisterGameObjectUtilityHooks();
    InstallScriptingObjectHooks();
}

void BindingsScriptedObjectTest::RegisterClasses()
{
    Behaviour::RegisterClass();
    NamedObject::RegisterClass();
    MonoScript::RegisterClass();
    MonoManager::RegisterClass();
    RegisterMonoBehaviourClass();
}

void BindingsScriptedObjectTest::AfterTypesIndexed() { InitGameManagerTypes(); }
