// Bound functions that need the script manager awake: component lists of
// components, the log entries scripts subscribe to, and resources loaded by
// path, by operation and from the built-in table.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Coroutine.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraCorlibThreading.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/Bindings/ApplicationBindings.h"
#include "Runtime/Mono/Bindings/BindingConventions.h"
#include "Runtime/Mono/Bindings/SceneBindings.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/ProceduralMaterial/SubstanceSystem.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/SceneManager/AsyncOperation.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/Transform/Transform.h"
#include "tests/ScriptingBindings/BindingsTestSupport.h"
#include "tests/Support/TestObjects.h"

namespace
{
// Receivers, type objects and lists all cross the bound functions as this one type, so the
// compiler does not notice swapped arguments. A member function's receiver comes first, ahead of
// the parameters its signature lists.
typedef XentraObject* Obj;
using VelmoEngine::Application;
using VelmoEngine::LogMessageHandler;
// The recorded entries hold this enum as a number: a plain log line shows as 3, a warning as 2 and
// an error as 0.
typedef VelmoEngine::LogType ScriptLogType;

// What the test's log handlers saw, "<list>:<condition>:<type>" each.
std::vector<std::string> s_Seen;

// Registered as a script class so that delegates can find its methods by name. The methods are
// static, so the delegates carry no target object, and what they saw goes into s_Seen or the two
// static strings.
class LogHandlers : public XentraObject
{
public:
    static void MainThread(XentraString* condition, XentraString*, ScriptLogType type) { Note("main", condition, type); }
    static void AnyThread(XentraString* condition, XentraString*, ScriptLogType type) { Note("any", condition, type); }
    static void Refuse(XentraString*, XentraString*, ScriptLogType)
    {
        xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().argumentException, "handler refused"));
    }

    // Before-render callbacks: the second one queues a third while the list
    // runs.
    static void First() { s_Seen.push_back("first"); }
    // Adding to the list from inside a callback changes its length during the run. The run
    // therefore has to look at the current length at each step and not at one taken at the start.
    static void Second()
    {
        s_Seen.push_back("second");
        VelmoEngine::BeforeRenderCallbacks::s_Entries.Add({3, Callback("Third")});
    }
    static void Third() { s_Seen.push_back("third"); }
    // Has the empty parameter list that Callback looks for; Refuse ignores its arguments, so nulls
    // do.
    static void Fail() { Refuse(nullptr, nullptr, ScriptLogType::Error); }
    // Waiting on a monitor needs it held: this raises unless the run holds
    // the list's own lock.
    static void WaitOnTheList()
    {
        // A timeout of zero keeps the wait from blocking when the lock is held. When it is not
        // held, the exception leaves before "held" is recorded.
        XentraMonitor::Wait(VelmoEngine::BeforeRenderCallbacks::s_Entries.Get(), 0);
        s_Seen.push_back("held");
    }

    // The strings the recording handler was handed last.
    static XentraString* s_Condition;
    // Both strings are kept as references and not as text, so tests can tell the same string
    // object from an equal copy.
    static XentraString* s_StackTrace;
    static void Record(XentraString* condition, XentraString* stackTrace, ScriptLogType)
    {
        s_Condition = condition;
        s_StackTrace = stackTrace;
    }
    // A script's line through the engine's own handler, from two places.
    static void Speak(XentraString* message) { VelmoEngine::DebugLogHandler::Internal_Log(ScriptLogType::Log, message, nullptr); }
    // Goes through Speak, so the message reaches the engine's handler by the same call but with
    // one more script frame in its trace.
    static void SpeakElsewhere(XentraString* message) { Speak(message); }

    static XentraDelegate* Callback(const char* method);

private:
    // Builds the text the tests compare with: "hello" logged as a plain line and seen by the
    // main-thread list becomes "main:hello:3".
    static void Note(const char* list, XentraString* condition, ScriptLogType type)
    {
        s_Seen.push_back(std::string(list) + ":" + xentra_string_to_utf8(condition).c_str() + ":" + std::to_string(static_cast<int>(type)));
    }
};

XentraString* LogHandlers::s_Condition = nullptr;
XentraString* LogHandlers::s_StackTrace = nullptr;

XentraClass* LogHandlersClass()
{
    // The static initialiser declares and opens the assembly on the first call only, so later
    // tests in the process do not declare it again. Declaring comes before opening, because
    // opening goes by the declared name.
    static XentraImage* image = [] {
        xentra_declare_assembly("LogHandlerTest.dll", [](XentraImage* target) {
            XentraClassBuilder<LogHandlers, XentraObject>(target, "Tests", "LogHandlers")
                .Method("MainThread", &LogHandlers::MainThread)
                .Method("AnyThread", &LogHandlers::AnyThread)
                .Method("Refuse", &LogHandlers::Refuse)
                .Method("First", &LogHandlers::First)
                .Method("Second", &LogHandlers::Second)
                .Method("Third", &LogHandlers::Third)
                .Method("Fail", &LogHandlers::Fail)
                .Method("WaitOnTheList", &LogHandlers::WaitOnTheList)
                .Method("Record", &LogHandlers::Record)
                .Method("Speak", &LogHandlers::Speak)
                .Method("SpeakElsewhere", &LogHandlers::SpeakElsewhere);
        });
        return xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "LogHandlerTest.dll"));
    }();
    return xentra_class_from_name(image, "Tests", "LogHandlers");
}

LogMessageHandler* Handler(const char* method)
{
    // The 3 is the parameter count: condition, stack trace and type. Name and count together have
    // to fit a method registered above.
    const XentraMethod* target = LogHandlersClass()->FindMethod(method, 3);
    // Each call makes a new delegate object. Tests remove a handler by passing another Handler of
    // the same name, which relies on delegates being equal when method and target are equal.
    return static_cast<LogMessageHandler*>(xentra_delegate_new(XentraClassOf<LogMessageHandler>::Get(), nullptr, target));
}

XentraDelegate* LogHandlers::Callback(const char* method)
{
    // Looks for a method without parameters, and uses the low-memory handler's class as the
    // delegate type because it takes none either.
    return xentra_delegate_new(XentraClassOf<VelmoEngine::LowMemoryHandler>::Get(), nullptr, LogHandlersClass()->FindMethod(method, 0));
}

// The script-side handle of resource loads, where the engine's core module
// does not declare it.
class ManagerResourceRequestHandle : public VelmoEngine::AsyncOperation
{
};

void DeclareResourceRequest()
{
    XentraImage* core = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.CoreModule.dll"));
    // The fixture runs this before each test, while the image can still hold the class from an
    // earlier one. The lookup keeps it from being declared twice.
    if (!xentra_class_from_name(core, "VelmoEngine", "ResourceRequest"))
        XentraClassBuilder<ManagerResourceRequestHandle, VelmoEngine::AsyncOperation>(core, "VelmoEngine", "ResourceRequest");
}

class ScriptManagerBindingTest : public BindingsScriptedObjectTest
{
protected:
    // The resource tests create a ResourceManager, so its class has to be registered along with
    // the ones the base fixture needs.
    void RegisterClasses() override
    {
        BindingsScriptedObjectTest::RegisterClasses();
        ResourceManager::RegisterClass();
    }
    void SetUp() override
    {
        BindingsScriptedObjectTest::SetUp();
        DeclareResourceRequest();
        // The assembly list the player's data carries: the engine's main
        // assembly, whose classes live in the core module it loads.
        WakeScriptManager({"VelmoEngine.dll"});
        // Both records are emptied last, so whatever the startup above logged does not count. The
        // built-in resource test depends on this when it expects no captured logs at all.
        s_Seen.clear();
        ClearCapturedLogs();
    }
    void TearDown() override
    {
        // Forwarding stays on after the last handler is removed, so it is switched off by hand.
        // The handler lists are static and would otherwise carry delegates into the next test.
        SetLogCallbackDefined(false);
        Application::onLogMessage = nullptr;
        Application::onLogMessageThreaded = nullptr;
        BindingsObjectModelTest::TearDown();
    }

    static Obj TypeObject(ScriptingClassPtr klass) { return xentra_class_get_type_object(klass); }
    static ScriptingClassPtr ComponentClass() { return GetCoreModuleScriptingClasses()->component; }
    // The list starts with one wrapper that has no native object. A call that forgot to clear the
    // list would leave that entry behind, giving size 2 where one match is expected, or 1 where
    // none is.
    static XentraList* ComponentList()
    {
        XentraList* list = xentra_list_new(xentra_list_class_get(ComponentClass()), 4);
        Obj stale = NewWrapper(nullptr);
        // The list takes the address of the element, which for a reference is the address of the
        // variable holding it.
        xentra_list_add(list, &stale);
        return list;
    }
};

} // namespace

TEST_F(ScriptManagerBindingTest, ComponentListsOfComponentsWithAndWithoutGameObject)
{
    auto forList = BoundFunction<void (*)(Obj, Obj, Obj)>("VelmoEngine.Component::GetComponentsForListInternal(System.Type,System.Object)");
    GameObject* node = NewNode("Node");
    Velmo::Component* transform = node->QueryTransform();
    XentraList* list = ComponentList();
    // The transform is itself a Component, so a search by the base class finds it and nothing else
    // on a new node.
    forList(GetOrCreateManagedWrapper(transform), TypeObject(ComponentClass()), list);
    ASSERT_EQ(list->size, 1);
    // Compares references: asking again for an object's wrapper gives the same wrapper.
    EXPECT_EQ(static_cast<Obj*>(list->items->GetElements())[0], GetOrCreateManagedWrapper(transform));

    // A component without a game object raises like a missing receiver and
    // leaves its list reading as a search that found nothing.
    Transform* detached = Make<Transform>();
    list = ComponentList();
    // Read after the stale entry went in, so the change of one expected below belongs to the bound
    // call alone.
    const int32_t version = list->version;
    const Raised detachedRaised = Raise([&] { forList(NewWrapper(detached), TypeObject(ComponentClass()), list); });
    EXPECT_EQ(detachedRaised.klass, "System.NullReferenceException");
    EXPECT_EQ(detachedRaised.message, "");
    EXPECT_EQ(list->size, 0);
    // The list is cleared even though the call raises, and clearing counts as a change to it. A
    // script that was enumerating the list can notice this from the version.
    EXPECT_EQ(list->version, version + 1);

    // So does any other request without a game object.
    ComponentSearchRequest request;
    // Only the type and the single-result flag are filled in.
    request.type = TypeObject(ComponentClass());
    request.singleResult = true;
    EXPECT_EQ(Raise([&] { GetComponentsWithRequest(request); }).klass, "System.NullReferenceException");
}

TEST_F(ScriptManagerBindingTest, ComponentFastPathsWriteTheWordBeforeTheAddressTheyGet)
{
    auto gameObjectFastPath = BoundFunction<Obj (*)(Obj, Obj, void*)>("VelmoEngine.GameObject::GetComponentFastPath(System.Type,System.IntPtr)");
    auto componentFastPath = BoundFunction<Obj (*)(Obj, Obj, void*)>("VelmoEngine.Component::GetComponentFastPath(System.Type,System.IntPtr)");
    GameObject* node = NewNode("Node");
    Obj transform = GetOrCreateManagedWrapper(node->QueryTransform());
    Obj component = TypeObject(ComponentClass());
    // A transform is no Behaviour, so on a node with nothing else this type gives the case without
    // a match.
    Obj behaviour = TypeObject(NativeTypeToScriptingClass(TypeOf<Behaviour>()));
    // Differs from null and from the results expected below, so a slot set to null can be told
    // from a slot nobody wrote.
    Obj sentinel = NewWrapper(nullptr);
    struct Case
    {
        const char* name;
        Obj (*call)(Obj, Obj, void*);
        Obj receiver;
        Obj type;
        // Expected both as the return value and in the record's first word.
        Obj result;
        // Empty means no exception, which is also the class name Raise gives when nothing was
        // raised.
        const char* raised;
    } cases[] = {
        {"game object", gameObjectFastPath, GetOrCreateManagedWrapper(node), component, transform, ""},
        {"component", componentFastPath, transform, component, transform, ""},
        {"no match", gameObjectFastPath, GetOrCreateManagedWrapper(node), behaviour, nullptr, ""},
        {"game object gone", gameObjectFastPath, NewWrapper(nullptr), component, nullptr, "System.NullReferenceException"},
        {"component without game object", componentFastPath, NewWrapper(Make<Transform>()), component, nullptr, "System.NullReferenceException"},
    };
    for (const Case& c : cases)
    {
        // The managed caller's cast record: the result slot, then the word
        // whose address it passes.
        Obj record[2] = {sentinel, sentinel};
        Obj answered = sentinel;
        EXPECT_EQ(Raise([&] { answered = c.call(c.receiver, c.type, &record[1]); }).klass, c.raised) << c.name;
        // Holds for the raising cases too: the slot has to be null by the time the exception
        // leaves, not still the sentinel.
        EXPECT_EQ(record[0], c.result) << c.name;
        // The word whose address was passed must stay untouched; only the one before it is
        // written.
        EXPECT_EQ(record[1], sentinel) << c.name;
        // A call that raises never returns, so the assignment to answered does not happen and
        // there is nothing to compare.
        if (!*c.raised)
        {
            EXPECT_EQ(answered, c.result) << c.name;
        }
    }
}

TEST_F(ScriptManagerBindingTest, LogEntriesReachTheSubscribedHandlers)
{
    Application::add_onLogMessage(Handler("MainThread"));
    Application::add_onLogMessageThreaded(Handler("AnyThread"));
    EXPECT_TRUE(IsLogCallbackDefined());
    LogString("hello");
    WarningString("careful");
    // Entries logged on another thread reach the any-thread list only.
    Application::CallLogCallback(xentra_string_new("elsewhere"), xentra_string_new(""), ScriptLogType::Error, false);
    // For each line the main-thread list runs before the any-thread list. Two lines through two
    // lists give four entries, and the error sent with false as its last argument adds just one.
    EXPECT_EQ(s_Seen, (std::vector<std::string>{"main:hello:3", "any:hello:3", "main:careful:2", "any:careful:2", "any:elsewhere:0"}));

    // A handler added twice runs twice; removing it once leaves one.
    s_Seen.clear();
    Application::add_onLogMessage(Handler("MainThread"));
    Application::remove_onLogMessageThreaded(Handler("AnyThread"));
    LogString("twice");
    Application::remove_onLogMessage(Handler("MainThread"));
    LogString("once");
    Application::remove_onLogMessage(Handler("MainThread"));
    LogString("none");
    // The main list holds two handlers at "twice", one at "once" and none at "none". The
    // any-thread list lost its only handler before the first of these lines, so no "any" entry
    // appears.
    EXPECT_EQ(s_Seen, (std::vector<std::string>{"main:twice:3", "main:twice:3", "main:once:3"}));
    // Removing the last handler leaves null, not an empty delegate.
    EXPECT_EQ(Application::onLogMessage, nullptr);
    // Forwarding stays on with nothing subscribed.
    EXPECT_TRUE(IsLogCallbackDefined());
}

// What the native handlers below were called with.
std::vector<std::string> s_NativeSeen;
// A std::string cannot be built from a null pointer, so null texts are spelled out. This also lets
// the test tell a null trace from an empty one.
void NativeLogHook(const char* condition, const char* stackTrace, int32_t type)
{
    s_NativeSeen.push_back(std::string(condition ? condition : "<null>") + "|" + (stackTrace ? stackTrace : "<null>") + "|" +
                           std::to_string(type));
}
void NativeLowMemoryHook() { s_NativeSeen.push_back("low memory"); }

TEST_F(ScriptManagerBindingTest, NativeFunctionsServeAsHandlersWithTheirTextsInUtf8)
{
    // The fixture clears s_Seen but not this list, so the test does it itself.
    s_NativeSeen.clear();
    LogMessageHandler* hook = LogMessageHandler::FromNativeFunction(&NativeLogHook);
    ASSERT_NE(hook, nullptr);
    Application::add_onLogMessageThreaded(hook);
    Application::add_onLogMessage(Handler("MainThread"));
    const char16_t text[] = u"caf\u00e9 \u2603";
    // Six UTF-16 units without the terminator: c, a, f, é, a space and the snowman. In UTF-8 they
    // take nine bytes, as é needs two and the snowman three.
    XentraString* condition = xentra_string_new_utf16(text, 6);
    // The result is the exception that escaped the call, so null means that it ran through.
    ASSERT_EQ(RunAsInternalCall([&] { Application::CallLogCallback(condition, xentra_string_new("at Room.Run"), ScriptLogType::Warning, true); }),
              nullptr);
    // The null trace must reach the native function as a null pointer, and false keeps the entry
    // from the main-thread list.
    ASSERT_EQ(RunAsInternalCall([&] { Application::CallLogCallback(xentra_string_new("away"), nullptr, ScriptLogType::Error, false); }),
              nullptr);
    EXPECT_EQ(s_NativeSeen, (std::vector<std::string>{"caf\xc3\xa9 \xe2\x98\x83|at Room.Run|2", "away|<null>|0"}));
    // The script handler of the main-thread list ran first, and only there.
    EXPECT_EQ(s_Seen.size(), 1u);
    // Takes the delegate made above, so hook has to be kept until here.
    Application::remove_onLogMessageThreaded(hook);
    EXPECT_EQ(Application::onLogMessageThreaded, nullptr);

    s_NativeSeen.clear();
    Application::onLowMemory = VelmoEngine::LowMemoryHandler::FromNativeFunction(&NativeLowMemoryHook);
    ASSERT_EQ(RunAsInternalCall([] { Application::CallLowMemory(); }), nullptr);
    Application::onLowMemory = nullptr;
    // With no handler set the call does nothing: the list below still holds just the one entry
    // from the first call.
    ASSERT_EQ(RunAsInternalCall([] { Application::CallLowMemory(); }), nullptr);
    EXPECT_EQ(s_NativeSeen, (std::vector<std::string>{"low memory"}));
    // A null function gives no delegate at all, rather than one that would call null.
    EXPECT_EQ(LogMessageHandler::FromNativeFunction(nullptr), nullptr);
}

TEST_F(ScriptManagerBindingTest, AScriptsLineReachesHandlersAsItsOwnStringAndARepeatedTraceAsOne)
{
    Application::add_onLogMessage(Handler("Record"));
    // The trace setting lasts beyond this test, so the old value is kept and put back near the
    // end.
    const int traces = GetStackTraceLogType(LogType_Log);
    SetStackTraceLogType(LogType_Log, kStackTraceLogScriptOnly);
    const auto speak = [](const char* method, XentraString* message) {
        void* args[] = {message};
        XentraException* raised = nullptr;
        // Invoked through the runtime by registered name, as a script call would be. The trace is
        // expected to name the script class and method, as in "LogHandlers:Speak (".
        xentra_runtime_invoke(LogHandlersClass()->FindMethod(method, 1), nullptr, args, &raised);
        EXPECT_EQ(raised, nullptr) << method;
    };
    XentraString* first = xentra_string_new("from a script");
    speak("Speak", first);
    // The same object and not merely equal text: a script's message must not be turned into a new
    // string on its way to the handler.
    EXPECT_EQ(LogHandlers::s_Condition, first);
    const std::string trace = xentra_string_to_utf8(LogHandlers::s_StackTrace).c_str();
    EXPECT_NE(trace.find("LogHandlers:Speak ("), std::string::npos) << trace;
    XentraString* firstTrace = LogHandlers::s_StackTrace;

    // The same place again: the handler gets the trace string it had.
    XentraString* second = xentra_string_new("from a script");
    speak("Speak", second);
    // The second message has the same text in a different object, so this would fail if the
    // handler were given the string from the first call.
    EXPECT_EQ(LogHandlers::s_Condition, second);
    // Compares references, so a trace with the same text but made anew would fail.
    EXPECT_EQ(LogHandlers::s_StackTrace, firstTrace);
    // Another place: a trace of its own.
    speak("SpeakElsewhere", first);
    const std::string elsewhere = xentra_string_to_utf8(LogHandlers::s_StackTrace).c_str();
    EXPECT_NE(elsewhere.find("LogHandlers:SpeakElsewhere ("), std::string::npos) << elsewhere;
    EXPECT_NE(LogHandlers::s_StackTrace, firstTrace);
    // An engine line has no script string: its text is made into one.
    LogString("engine line");
    EXPECT_EQ(std::string(xentra_string_to_utf8(LogHandlers::s_Condition).c_str()), "engine line");
    SetStackTraceLogType(LogType_Log, traces);
    // Two calls of Speak and one of SpeakElsewhere log this text; the engine line has a text of
    // its own.
    EXPECT_EQ(LogCapture::CountExactly("from a script"), 3);
}

TEST_F(ScriptManagerBindingTest, AHandlerThatRaisesIsLoggedOnceAndStopsItsList)
{
    // Escaping errors are logged rather than treated as unhandled.
    xentra_set_unhandled_exception_abort(false);
    // The order matters: the handler that raises has to sit before the one whose silence is
    // checked.
    Application::add_onLogMessageThreaded(Handler("Refuse"));
    Application::add_onLogMessageThreaded(Handler("AnyThread"));
    LogString("trigger");
    // Put back right after the one line that needs it off, so later errors are treated as before.
    xentra_set_unhandled_exception_abort(true);
    EXPECT_EQ(LogCapture::Count("trigger"), 1);
    // The refusing handler is still subscribed while its own error is logged. A count of one shows
    // that this did not set off a further refusal that was logged in turn.
    EXPECT_EQ(LogCapture::Count("handler refused"), 1);
    // The handler after the one that raised never ran.
    EXPECT_EQ(s_Seen, std::vector<std::string>{});
}

TEST_F(ScriptManagerBindingTest, BeforeRenderCallbacksRunInListOrder)
{
    using VelmoEngine::BeforeRenderCallbacks;
    Application::InvokeOnBeforeRender();
    // The steps below reach into the list directly, so the test stops here if there is none after
    // a run with nothing added.
    ASSERT_TRUE(BeforeRenderCallbacks::s_Entries);
    // A null callback is skipped; one added while the list runs still runs.
    BeforeRenderCallbacks::s_Entries.Add({1, LogHandlers::Callback("First")});
    BeforeRenderCallbacks::s_Entries.Add({2, nullptr});
    BeforeRenderCallbacks::s_Entries.Add({2, LogHandlers::Callback("Second")});
    // The list is first, null, second when the run starts, and Second appends a fourth entry that
    // the same run still has to reach.
    EXPECT_EQ(Raise([] { Application::InvokeOnBeforeRender(); }).klass, "");
    EXPECT_EQ(s_Seen, (std::vector<std::string>{"first", "second", "third"}));

    // A callback that raises ends the run; the next run starts again.
    BeforeRenderCallbacks::s_Entries.Get()->size = 1;
    // The size was cut to 1, so only First is left ahead of this entry. The number 0 is lower than
    // First's 1, yet First still runs before it: the run goes by position in the list and does not
    // sort by number.
    BeforeRenderCallbacks::s_Entries.Add({0, LogHandlers::Callback("Fail")});
    BeforeRenderCallbacks::s_Entries.Add({0, LogHandlers::Callback("Third")});
    s_Seen.clear();
    EXPECT_EQ(Raise([] { Application::InvokeOnBeforeRender(); }).klass, "System.ArgumentException");
    // Run twice to show that the exception leaves nothing behind that would block the next run.
    // Each run records "first" and ends before Third.
    EXPECT_EQ(Raise([] { Application::InvokeOnBeforeRender(); }).klass, "System.ArgumentException");
    EXPECT_EQ(s_Seen, (std::vector<std::string>{"first", "first"}));
    BeforeRenderCallbacks::s_Entries.Get()->size = 0;

    // The run holds the list object's monitor, the lock scripts take to
    // change the list, and lets it go however the run ends.
    BeforeRenderCallbacks::s_Entries.Add({0, LogHandlers::Callback("WaitOnTheList")});
    s_Seen.clear();
    EXPECT_EQ(Raise([] { Application::InvokeOnBeforeRender(); }).klass, "");
    EXPECT_EQ(s_Seen, std::vector<std::string>{"held"});
    // Exit raises when the calling thread does not hold the monitor, so the exception shows that
    // the run has released it.
    EXPECT_EQ(Raise([] { XentraMonitor::Exit(BeforeRenderCallbacks::s_Entries.Get()); }).klass,
              "System.Threading.SynchronizationLockException");
    // The list is static and TearDown does not touch it, so it has to be emptied here.
    BeforeRenderCallbacks::s_Entries.Get()->size = 0;
}

TEST_F(ScriptManagerBindingTest, ResourcesLoadByPathAndType)
{
    auto load = BoundFunction<Obj (*)(XentraString*, Obj)>("VelmoEngine.Resources::Load(System.String,System.Type)");
    GameObject* item = NewNode("Item");
    GameObject* other = NewNode("Other");
    ResourceManager* resources = MakeGameManager<ResourceManager>(kResourceManager);
    // Entries are stored in lower case with forward slashes. The lookup accepts other spellings,
    // so "Folder\\Item" finds "folder/item", but the whole path has to match: "folder" alone finds
    // nothing.
    resources->AddEntry("folder/item", item->GetInstanceID());
    resources->AddEntry("folder/other", other->GetInstanceID());
    ScriptingClassPtr gameObjectClass = NativeTypeToScriptingClass(TypeOf<GameObject>());
    ASSERT_NE(gameObjectClass, nullptr);

    struct Case
    {
        const char* path;
        ScriptingClassPtr type;
        Obj expected;
    } cases[] = {
        {"Folder\\Item", gameObjectClass, GetOrCreateManagedWrapper(item)},
        {"FOLDER/other", gameObjectClass, GetOrCreateManagedWrapper(other)},
        // A game-object resource gives its component of the type.
        {"folder\\item", ComponentClass(), GetOrCreateManagedWrapper(item->QueryTransform())},
        {"folder", gameObjectClass, nullptr},
        {"nothing/here", gameObjectClass, nullptr},
    };
    for (const Case& c : cases)
    {
        // A made-up address that is only compared, never followed. Were the assignment skipped, it
        // would fail the cases that expect null.
        Obj found = reinterpret_cast<Obj>(1);
        EXPECT_EQ(Raise([&] { found = load(xentra_string_new(c.path), TypeObject(c.type)); }).klass, "") << c.path;
        EXPECT_EQ(found, c.expected) << c.path;
    }
    const Raised noType = Raise([&] { load(xentra_string_new("folder/item"), nullptr); });
    EXPECT_EQ(noType.klass, "System.NullReferenceException");
    // A null type gives the message "(null)", while a component without a game object raises the
    // same exception class with an empty message.
    EXPECT_EQ(noType.message, "(null)");

    // With a procedural-material system the load returns once its work is
    // done (an upload for a material that is gone, here).
    SubstanceSystem& substances = *CreateSubstanceSystem();
    substances.AddPendingUpload(0, 0, SubstanceOutputImage{SubstanceSystem::KitAllocate(16, 16), 2, 2, 0, 0, 1});
    ASSERT_EQ(substances.GetPendingUploadCount(), 1);
    // The path has no entry, and still the pending upload count drops from 1 to 0: the work is
    // completed whether or not the load finds something.
    EXPECT_EQ(Raise([&] { load(xentra_string_new("nothing/here"), TypeObject(gameObjectClass)); }).klass, "");
    EXPECT_EQ(substances.GetPendingUploadCount(), 0);
    EXPECT_FALSE(substances.IsBusy());
    DestroySubstanceSystem();
}

// Global managers without a resource manager hold no resources: a load by
// path finds nothing.
TEST_F(ScriptManagerBindingTest, ResourcesLoadWithoutAResourceManagerFindsNothing)
{
    auto load = BoundFunction<Obj (*)(XentraString*, Obj)>("VelmoEngine.Resources::Load(System.String,System.Type)");
    // The fixture registers the ResourceManager class without creating an instance, and this makes
    // sure that none is left from another test.
    ASSERT_EQ(GetResourceManagerPtr(), nullptr);
    Obj found = reinterpret_cast<Obj>(1);
    EXPECT_EQ(Raise([&] { found = load(xentra_string_new("folder/item"), TypeObject(ComponentClass())); }).klass, "");
    EXPECT_EQ(found, nullptr);
}

TEST_F(ScriptManagerBindingTest, ResourcesLoadAsynchronouslyThroughARequestHandle)
{
    auto loadAsync = BoundFunction<Obj (*)(XentraString*, Obj)>("VelmoEngine.Resources::LoadAsyncInternal(System.String,System.Type)");
    auto isDone = BoundFunction<bool (*)(Obj)>("VelmoEngine.AsyncOperation::get_isDone()");
    auto destroy = BoundFunction<void (*)(Obj)>("VelmoEngine.AsyncOperation::InternalDestroy()");
    GameObject* item = NewNode("Item");
    MakeGameManager<ResourceManager>(kResourceManager)->AddEntry("folder/item", item->GetInstanceID());

    Obj handle = loadAsync(xentra_string_new("Folder\\Item"), TypeObject(ComponentClass()));
    ASSERT_NE(handle, nullptr);
    // This is the class that the fixture declares when the core module has none.
    EXPECT_EQ(xentra_object_get_class(handle), GetCoreModuleScriptingClasses()->resourceRequest);
    EXPECT_NE(ManagedWrapperGetNativePtr(handle), nullptr);
    // Carries the load to its end, so isDone may be expected to be true straight afterwards.
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    EXPECT_TRUE(isDone(handle));
    destroy(handle);
    EXPECT_EQ(ManagedWrapperGetNativePtr(handle), nullptr);
    // The first destroy cleared the native pointer, so this one has to cope with a handle that
    // holds nothing.
    destroy(handle);
}

TEST_F(ScriptManagerBindingTest, BuiltinResourcesCheckTheirArguments)
{
    auto builtin = BoundFunction<Obj (*)(Obj, XentraString*)>("VelmoEngine.Resources::GetBuiltinResource(System.Type,System.String)");
    Obj gameObjectType = TypeObject(NativeTypeToScriptingClass(TypeOf<GameObject>()));
    // The name given is not empty, so the null type alone causes the exception. The next check
    // turns this around, with a good type and an empty name.
    const Raised noType = Raise([&] { builtin(nullptr, xentra_string_new("Cube.fbx")); });
    EXPECT_EQ(noType.klass, "System.NullReferenceException");
    EXPECT_EQ(noType.message, "(null)");
    const Raised noPath = Raise([&] { builtin(gameObjectType, xentra_string_new("")); });
    EXPECT_EQ(noPath.klass, "System.ArgumentException");
    EXPECT_EQ(noPath.message, "Invalid path");

    // Before the table is filled an unknown name gives null quietly; after,
    // the table logs it.
    BuiltinResourceManager* table = GetBuiltinResourceManager();
    ASSERT_NE(table, nullptr);
    Obj found = reinterpret_cast<Obj>(1);
    EXPECT_EQ(Raise([&] { found = builtin(gameObjectType, xentra_string_new("Unknown.asset")); }).klass, "");
    EXPECT_EQ(found, nullptr);
    // Relies on the logs having been cleared in SetUp and on nothing being logged by the checks
    // above, exceptions included.
    EXPECT_TRUE(CapturedLogs().empty());
    table->InitializeResources();
    EXPECT_EQ(builtin(gameObjectType, xentra_string_new("Unknown.asset")), nullptr);
    EXPECT_TRUE(WasLogged("The resource Unknown.asset could not be loaded from the resource file!"));
    // The table comes from a getter and is not owned by this test, so what InitializeResources
    // filled in is removed again.
    table->DestroyAllResources();
}

// The typed asynchronous load keeps its path and type(T) in the request and
// gives the asset once done.
TEST_F(ScriptManagerBindingTest, TypedAsynchronousLoadsStoreTheirTypeInTheRequest)
{
    GameObject* item = NewNode("Item");
    MakeGameManager<ResourceManager>(kResourceManager)->AddEntry("folder/item", item->GetInstanceID());
    XentraString* path = xentra_string_new("Folder\\Item");
    VelmoEngine::ResourceRequest* request = nullptr;
    ASSERT_EQ(RunAsInternalCall([&] { request = VelmoEngine::Generic::LoadAsync<VelmoEngine::GameObject>(path); }), nullptr);
    ASSERT_NE(request, nullptr);
    // The request keeps the very string it was given, with its capital letters and backslash, even
    // though the lookup matches the entry "folder/item".
    EXPECT_EQ(request->m_Path, path);
    EXPECT_EQ(request->m_Type, VelmoEngine::Generic::TypeOf<VelmoEngine::GameObject>());
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    // Asked only after the wait, since the asset is there once the operation is done. It is the
    // same wrapper that the object already has.
    EXPECT_EQ(static_cast<XentraObject*>(request->get_asset()), GetOrCreateManagedWrapper(item));
}
