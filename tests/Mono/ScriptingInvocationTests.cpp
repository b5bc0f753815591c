/*
 * Tests the layer above the plain facade: class lookup, the per-module class registries,
 * ScriptingInvocation, module calls, and the logging of exceptions and stack traces. Small C++
 * classes are registered under the names the engine looks for, so its lookups find them as if they
 * were the real modules. The fixture declares these assemblies once and, for each test, turns
 * aborting off and captures the log, which most checks read. Registries and declared assemblies
 * outlive a test, so tests that alter a registry clear or rebuild it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/ScriptingEngineExceptions.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingExceptionLog.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingStackTrace.h"
#include "tests/Mono/EngineTestAssembly.h"
#include "tests/Support/LogCapture.h"
#include "Runtime/Mono/ScriptingModuleCalls.h"

namespace
{
// Stand-ins for a few classes of the engine's core and particle modules.
class CoreTrace : public XentraObject
{
public:
    static XentraString* Extract() { return xentra_string_new("Game.Update ()"); }
    static XentraString* Postprocess(XentraString* text, bool) { return text; }
    static bool s_FailExtract;
    static void ExtractString(XentraObject* exception, XentraString** message, XentraString** stackTrace)
    {
        // Lets a test make the extraction itself raise, so that handling one exception runs into a
        // second.
        if (s_FailExtract)
            RaiseArgumentException("cannot extract");
        XentraException* e = static_cast<XentraException*>(exception);
        *message = xentra_string_new((core::string("Caught: ") + xentra_string_to_utf8(e->message)).c_str());
        *stackTrace = xentra_string_new("Game.Fail ()");
    }
};

bool CoreTrace::s_FailExtract = false;

class Particles : public XentraObject
{
};
class ParticleItem : public XentraObject
{
};

class Game : public XentraObject
{
public:
    // Counts the calls that reach Add, so a test can tell a refused call from one that returned
    // nothing. SetUp resets it.
    static int32_t s_Calls;
    int32_t hits = 0;
    void Hit() { ++hits; }
    static int32_t Add(int32_t a, int32_t b)
    {
        ++s_Calls;
        return a + b;
    }
    static bool IsPositive(int32_t a) { return a > 0; }
    static XentraString* Name() { return xentra_string_new("game"); }
    // Needs no return value, since the raiser unwinds out of the method.
    static bool Fail(XentraString* text) { RaiseInvalidOperationException("%s", xentra_string_to_utf8(text).c_str()); }
    static void FailEngine(int32_t code) { RaiseVelmoException("engine failure %d", code); }
};
int32_t Game::s_Calls = 0;

// Stand-ins for the immediate-mode GUI's and the attribute helper's entry points.
class GuiUtility : public XentraObject
{
public:
    static int32_t s_Began;
    // Packs the three arguments into decimal digits, so one number shows their values and order:
    // 1, 2, 3 gives 123.
    static void BeginGUI(int32_t skinMode, int32_t instanceID, int32_t useLayout) { s_Began = skinMode * 100 + instanceID * 10 + useLayout; }
    static void EndGUI(int32_t layoutType)
    {
        // A negative layout type makes the call fail, with the value in the message so that the
        // log entry can be matched to the call.
        if (layoutType < 0)
            RaiseArgumentException("layout %d", layoutType);
    }
    // Answers whether an object arrived, so true shows that the argument came through and that the
    // boolean result was unboxed.
    static bool EndGUIFromException(XentraObject* exception) { return exception != nullptr; }
};
int32_t GuiUtility::s_Began = 0;

class AttributeHelper : public XentraObject
{
public:
    static XentraObject* ParentType(XentraObject* type) { return type; }
    // Answers a fixed order that differs from 0, the value the manager gives when there is no
    // answer.
    static int32_t Order(XentraObject* type)
    {
        if (!type)
            RaiseArgumentNullException("type");
        return -50;
    }
};

class EngineException : public XentraException
{
};

class EngineClip : public XentraObject
{
};
class EngineBoth : public XentraObject
{
};
class EngineBothAudio : public XentraObject
{
};

const char kCore[] = "VelmoEngine.CoreModule.dll";
const char kParticles[] = "VelmoEngine.ParticleSystemModule.dll";

// Registers just part of what the core registry asks for. AnimationCurve and SetProjectFolder are
// left out, and tests count on the log entries for these misses; adding them here would break
// those tests.
void RegisterCore(XentraImage* image)
{
    XentraClassBuilder<CoreTrace, XentraObject>(image, "VelmoEngine", "StackTraceUtility")
        .Method("ExtractStackTrace", &CoreTrace::Extract)
        .Method("PostprocessStacktrace", &CoreTrace::Postprocess)
        .Method("ExtractStringFromExceptionInternal", &CoreTrace::ExtractString);
    XentraClassBuilder<Game, XentraObject>(image, "Game", "Game")
        .Field("hits", &Game::hits)
        .Method("Hit", &Game::Hit)
        .Method("Add", &Game::Add)
        .Method("IsPositive", &Game::IsPositive)
        .Method("Name", &Game::Name)
        .Method("Fail", &Game::Fail)
        .Method("FailEngine", &Game::FailEngine);
    // Derives from the runtime's exception class, so the instance has the message and trace fields
    // that the raising code fills.
    XentraClassBuilder<EngineException, XentraException>(image, "VelmoEngine", "VelmoException");
    XentraClassBuilder<AttributeHelper, XentraObject>(image, "VelmoEngine", "AttributeHelperEngine")
        .Method("GetParentTypeDisallowingMultipleInclusion", &AttributeHelper::ParentType)
        .Method("GetDefaultExecutionOrderFor", &AttributeHelper::Order);
}

void RegisterImgui(XentraImage* image)
{
    XentraClassBuilder<GuiUtility, XentraObject>(image, "VelmoEngine", "GUIUtility")
        .Method("BeginGUI", &GuiUtility::BeginGUI)
        .Method("EndGUI", &GuiUtility::EndGUI)
        .Method("EndGUIFromException", &GuiUtility::EndGUIFromException);
}

// Two classes share the name "Both" in different namespaces, which makes the order of the
// namespace search visible.
void RegisterEngineModule(XentraImage* image)
{
    XentraClassBuilder<EngineClip, XentraObject>(image, "VelmoEngine.Playables", "Clip");
    XentraClassBuilder<EngineBoth, XentraObject>(image, "VelmoEngine", "Both");
    XentraClassBuilder<EngineBothAudio, XentraObject>(image, "VelmoEngine.Audio", "Both");
}

void RegisterParticles(XentraImage* image)
{
    // The outer class is kept to nest Particle in it, so that Particle is found as
    // "ParticleSystem/Particle".
    XentraClass* outer = XentraClassBuilder<Particles, XentraObject>(image, "VelmoEngine", "ParticleSystem");
    XentraClassBuilder<ParticleItem, XentraObject>(image, "VelmoEngine", "Particle").NestedIn(outer);
}

// Says whether the exception was logged before the hook ran.
void UnhandledHookAfterLog(XentraException*) { fprintf(stderr, "reported after %d log entries\n", LogCapture::Count("Caught: fatal")); }

// Shared setup for the tests below; m_Game is the class most of them invoke.
class ScriptingInvocationTest : public testing::Test
{
protected:
    // Runs once for the suite, after the domain exists. The UI module and VelmoEngine.dll are not
    // declared here, as some tests depend on their absence.
    static void SetUpTestSuite()
    {
        xentra_domain_get();
        xentra_declare_assembly(kCore, &RegisterCore);
        xentra_declare_assembly(kParticles, &RegisterParticles);
        xentra_declare_assembly("VelmoEngine.IMGUIModule.dll", &RegisterImgui);
        xentra_declare_assembly("VelmoEngine.TestModule.dll", &RegisterEngineModule);
    }
    void SetUp() override
    {
        // With aborting on, a raised exception ends the process, as the last test shows; the other
        // tests need it handed back.
        xentra_set_unhandled_exception_abort(false);
        // Builds the core registry before the capture begins, so that the misses it logs do not
        // show up in the entries a test counts.
        GetCoreModuleScriptingClasses();
        LogCapture::Begin();
        m_Game = FindScriptingClass(kCore, "Game", "Game");
        ASSERT_NE(m_Game, nullptr);
        Game::s_Calls = 0;
    }
    void TearDown() override
    {
        LogCapture::End();
        // Puts aborting back on, so the setting does not leak into other suites of the executable.
        xentra_set_unhandled_exception_abort(true);
    }

    // Compares whole messages, so a text that is merely part of a longer entry does not count.
    bool Logged(const std::string& text) const { return LogCapture::CountExactly(text.c_str()) > 0; }

    ScriptingClassPtr m_Game = nullptr;
};

TEST_F(ScriptingInvocationTest, NestedNamesWalkTheNestedClasses)
{
    ScriptingClassPtr outer = FindScriptingClass(kParticles, "VelmoEngine", "ParticleSystem");
    // Each slash steps into a nested class of the one before it.
    ScriptingClassPtr nested = FindScriptingClass(kParticles, "VelmoEngine", "ParticleSystem/Particle");
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(ScriptingClassGetDeclaringType(nested), outer);
    EXPECT_EQ(FindScriptingClass(kParticles, "VelmoEngine", "ParticleSystem/Nope"), nullptr);
    // Particle has no nested classes, so the walk ends in null, and like the miss before it this
    // lookup logs nothing.
    EXPECT_EQ(FindScriptingClass(kParticles, "VelmoEngine", "ParticleSystem/Particle/Deeper"), nullptr);
    EXPECT_TRUE(LogCapture::Entries().empty());

    ParticleSystemModuleScriptingClasses* registry = GetParticleSystemModuleScriptingClasses();
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(registry->particleSystemParticle, nested);
    // This class is not registered in the module, so its entry stays null while the record itself
    // is still built.
    EXPECT_EQ(registry->particleCollisionEvent, nullptr);
    EXPECT_TRUE(LogCapture::Entries().empty()); // every entry of that registry is optional
}

TEST_F(ScriptingInvocationTest, MissesOfRequiredEntriesAreLoggedOncePerBuild)
{
    EXPECT_EQ(GetScriptingClassOrLogError(kCore, "Game", "Missing"), nullptr);
    EXPECT_TRUE(Logged("Unable to find type [VelmoEngine.CoreModule.dll]Game.Missing"));
    EXPECT_EQ(GetScriptingMethodOrLogError(kCore, "Game", "Game", "Missing"), nullptr);
    EXPECT_TRUE(Logged("Unable to find method Missing in [VelmoEngine.CoreModule.dll]Game.Game"));
    EXPECT_NE(GetScriptingMethodOrLogError(kCore, "Game", "Game", "Add"), nullptr);

    CoreModuleScriptingClasses* first = GetCoreModuleScriptingClasses();
    LogCapture::Clear();
    // The same pointer and an empty log together show that the record is built once and then
    // reused.
    EXPECT_EQ(GetCoreModuleScriptingClasses(), first);
    EXPECT_TRUE(LogCapture::Entries().empty());
    EXPECT_NE(first->stackTraceUtility_ExtractStackTrace, nullptr);
    // A required entry that was missed is null in the record, so code that uses it has to check.
    EXPECT_EQ(first->animationCurve, nullptr);

    // The clear list frees the record; the next request builds it again and
    // logs the misses again.
    ClearScriptingClassRegistries();
    CoreModuleScriptingClasses* rebuilt = GetCoreModuleScriptingClasses();
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_TRUE(Logged("Unable to find type [VelmoEngine.CoreModule.dll]VelmoEngine.AnimationCurve"));
    EXPECT_TRUE(Logged("Unable to find method SetProjectFolder in [VelmoEngine.CoreModule.dll]VelmoEngine.StackTraceUtility"));
    EXPECT_NE(rebuilt->stackTraceUtility_PostprocessStacktrace, nullptr);

    // The rebuild list runs each registered build once.
    LogCapture::Clear();
    RebuildScriptingClassRegistries();
    // Counts the matching entries, because Logged cannot tell one miss from two.
    int animationCurveMisses = 0;
    for (const CapturedLog& e : LogCapture::Entries())
        animationCurveMisses += e.message == "Unable to find type [VelmoEngine.CoreModule.dll]VelmoEngine.AnimationCurve";
    EXPECT_EQ(animationCurveMisses, 1);
    EXPECT_NE(GetCoreModuleScriptingClasses()->stackTraceUtility_ExtractStackTrace, nullptr);
}

// What a log handler saw of the core registry while a miss was logged.
CoreModuleScriptingClasses* s_RegistrySeenByLog = nullptr;
// An entry read through the record while the build is still going on; its value does not matter.
ScriptingClassPtr s_EntrySeenByLog = nullptr;
int s_LogsDuringBuild = 0;
// Acts on the first entry and only counts the later ones. If the request for the registry logged
// something itself, the counter is already raised, so the handler would not recurse.
void ReadRegistryFromLog(const LogEntry&, LogType, bool)
{
    if (s_LogsDuringBuild++ != 0)
        return;
    s_RegistrySeenByLog = GetCoreModuleScriptingClasses();
    // Read through it: a freed record is caught here.
    s_EntrySeenByLog = s_RegistrySeenByLog ? s_RegistrySeenByLog->_androidJNIHelper : nullptr;
}

TEST_F(ScriptingInvocationTest, LogHandlersDuringABuildSeeTheRecordBeingBuilt)
{
    // A log handler that reads the registry (the forwarding of log entries
    // to scripts does) while a build logs its misses gets the record being
    // filled: no second build, no freed record.
    const char* const kBuilds[] = {"build after a clear", "rebuild of a live record"};
    for (const char* build : kBuilds)
    {
        SCOPED_TRACE(build);
        const bool rebuild = std::string(build) == "rebuild of a live record";
        // A rebuild needs a live record to replace, while the other variant needs none to exist,
        // so that the next request builds it.
        if (rebuild)
            GetCoreModuleScriptingClasses();
        else
            ClearScriptingClassRegistries();
        LogCapture::Clear();
        s_RegistrySeenByLog = nullptr;
        s_LogsDuringBuild = 0;
        // Registered after the preparation above, so that the counter covers just the build under
        // test.
        GetEngineCallbacks().logMessage.Register(&ReadRegistryFromLog);
        if (rebuild)
            RebuildScriptingClassRegistries();
        // After a clear this request does the build; after a rebuild it returns the record the
        // rebuild left.
        CoreModuleScriptingClasses* built = GetCoreModuleScriptingClasses();
        // Unregistered before the checks, so the handler does not stay active for later tests.
        GetEngineCallbacks().logMessage.Unregister(&ReadRegistryFromLog);

        EXPECT_GT(s_LogsDuringBuild, 0);
        // The handler must have been given the very record that was finished later, not a
        // temporary one.
        EXPECT_EQ(s_RegistrySeenByLog, built);
        // A second build set off by the handler would log this miss twice.
        EXPECT_EQ(LogCapture::CountExactly("Unable to find type [VelmoEngine.CoreModule.dll]VelmoEngine.AnimationCurve"), 1);
        EXPECT_NE(built->stackTraceUtility_ExtractStackTrace, nullptr);
    }
}

TEST_F(ScriptingInvocationTest, RegistryOfAMissingAssemblyReportsItOnce)
{
    ClearScriptingClassRegistries();
    LogCapture::Clear();
    UIModuleScriptingClasses* registry = GetUIModuleScriptingClasses();
    // A missing assembly still gives a record, with null entries, so callers check the entries and
    // not the record.
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(registry->canvas_SendWillRenderCanvases, nullptr);
    // Two entries: one for the assembly, which is not reported again for each lookup in it, and
    // one for the required method.
    ASSERT_EQ(LogCapture::Entries().size(), 2u);
    EXPECT_EQ(LogCapture::Entries()[0].message, "Unable to open assembly VelmoEngine.UIModule.dll");
    EXPECT_EQ(LogCapture::Entries()[1].message, "Unable to find method SendWillRenderCanvases in [VelmoEngine.UIModule.dll]VelmoEngine.Canvas");
}

TEST_F(ScriptingInvocationTest, ConstructorsFindTheirMethodAndTypedResultsUnbox)
{
    // The blocks of this test go through the ways to name a method: class and name, assembly with
    // namespace, class and name, a method already found, and the two forms with a target object.
    ScriptingInvocation add(m_Game, "Add");
    add.AddInt(2);
    add.AddInt(40);
    EXPECT_EQ(add.InvokeInt(), 42);

    ScriptingInvocation positive(kCore, "Game", "Game", "IsPositive");
    positive.AddInt(3);
    EXPECT_TRUE(positive.InvokeBool());
    // Clear drops the arguments but keeps the method, so the same invocation can run again with
    // -3.
    positive.Clear();
    positive.AddInt(-3);
    EXPECT_FALSE(positive.InvokeBool());

    ScriptingInvocation name(ScriptingFindMethodByName(m_Game, "Name"));
    EXPECT_EQ(ScriptingStringToCoreDirect(name.InvokeString()), core::string("game"));

    ScriptingObjectPtr game = ScriptingObjectNew(m_Game);
    ScriptingInvocation hit(game, "Hit");
    hit.Invoke();
    ScriptingInvocation hitAgain(game, ScriptingFindMethodByName(m_Game, "Hit"));
    hitAgain.Invoke();
    // Both invocations run on the same object, so two hits show that each of them passed its
    // target.
    EXPECT_EQ(static_cast<Game*>(game)->hits, 2);

    ScriptingInvocation missing(kCore, "Game", "NoClass", "Add");
    EXPECT_EQ(missing.method, nullptr);
    // An invocation without a method does not crash but gives 0, which looks the same as a real
    // result of 0; checking the method field tells them apart.
    EXPECT_EQ(missing.InvokeInt(), 0);
}

TEST_F(ScriptingInvocationTest, ArgumentCountChecks)
{
    ScriptingInvocation add(m_Game, "Add");
    add.AddInt(1);
    ScriptingExceptionPtr exception = nullptr;
    // One argument for two parameters: the checked form returns null, and the call counter shows
    // that Add never ran.
    EXPECT_EQ(add.InvokeChecked(&exception), nullptr);
    EXPECT_EQ(Game::s_Calls, 0);

    add.AddInt(2);
    add.AddInt(3);
    // Three arguments are cut to the two Add takes. The last one goes, so the result is 1 + 2 = 3.
    add.ClampArgumentCount();
    EXPECT_EQ(add.GetCount(), 2);
    ScriptingObjectPtr result = add.InvokeChecked(&exception);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(*static_cast<int32_t*>(ScriptingObjectUnbox(result)), 3);
}

TEST_F(ScriptingInvocationTest, RaisedExceptionsAreReturnedAndLoggedAgainstTheContext)
{
    ScriptingInvocation fail(m_Game, "Fail");
    fail.AddString("broken");
    // This number comes back as the instance ID of the log entry, which links the entry to an
    // object.
    fail.logContext = 1234;
    ScriptingExceptionPtr exception = nullptr;
    EXPECT_FALSE(fail.InvokeBool(&exception));
    ASSERT_NE(exception, nullptr);
    ASSERT_EQ(LogCapture::Entries().size(), 1u);
    EXPECT_EQ(LogCapture::Entries()[0].message, "Caught: broken");
    EXPECT_EQ(LogCapture::Entries()[0].instanceID, 1234);
    EXPECT_EQ(LogCapture::Entries()[0].mode, 0x20100);

    LogCapture::Clear();
    fail.logException = false;
    // Turning off the logging does not change the call: the arguments are still in place and the
    // exception is still handed back.
    EXPECT_EQ(fail.Invoke(&exception, false), nullptr);
    EXPECT_NE(exception, nullptr);
    EXPECT_TRUE(LogCapture::Entries().empty());
}

// An exception whose text the managed extraction cannot give (it raised
// itself) leaves only the extraction's error, no empty exception entry.
TEST_F(ScriptingInvocationTest, ExceptionWhoseTextCannotBeExtractedLeavesOnlyTheExtractionError)
{
    ScriptingInvocation fail(m_Game, "Fail");
    fail.AddString("broken");
    ScriptingExceptionPtr exception = nullptr;
    // Set only around the invocation and reset before the first assertion, since a failed
    // assertion leaves the test and would keep the flag on for later ones.
    CoreTrace::s_FailExtract = true;
    fail.Invoke(&exception, false);
    CoreTrace::s_FailExtract = false;
    ASSERT_NE(exception, nullptr);
    // A single entry: the failed extraction is reported by class name, and the lost text "broken"
    // does not produce an empty entry beside it.
    ASSERT_EQ(LogCapture::Entries().size(), 1u);
    EXPECT_EQ(LogCapture::Entries()[0].message, "Couldn't extract exception string from exception (another exception of class "
                                                "'ArgumentException' was thrown while processing the stack trace)");
}

TEST_F(ScriptingInvocationTest, ModuleCallsLogOnlyWhenTheCallerTakesNoException)
{
    CallBeginGUI(1, 2, 3);
    EXPECT_EQ(GuiUtility::s_Began, 123);
    EXPECT_TRUE(CallEndGUIFromException(ScriptingObjectNew(m_Game)));
    EXPECT_FALSE(CallEndGUIFromException(nullptr));

    LogCapture::Clear();
    ScriptingExceptionPtr exception = nullptr;
    // A caller that passes an exception pointer takes over the reporting, so nothing is logged.
    // The next call passes none, and its exception goes to the log.
    CallEndGUI(-1, &exception);
    EXPECT_NE(exception, nullptr);
    EXPECT_TRUE(LogCapture::Entries().empty());
    CallEndGUI(-2);
    ASSERT_EQ(LogCapture::Entries().size(), 1u);
    EXPECT_EQ(LogCapture::Entries()[0].message, "Caught: layout -2");

    // A method the registry could not find makes the call do nothing.
    LogCapture::Clear();
    CallMakeMasterEventCurrent(0, &exception);
    // The pointer still held the exception from CallEndGUI, so null here shows that it is reset
    // even when no method runs.
    EXPECT_EQ(exception, nullptr);
    EXPECT_TRUE(LogCapture::Entries().empty());
}

TEST_F(ScriptingInvocationTest, AttributeQueriesAnswerThroughTheHelper)
{
    // The manager has to be created before it can be fetched, and after it is destroyed the getter
    // answers null again.
    CreateManagedAttributeManager();
    ManagedAttributeManager* manager = GetManagedAttributeManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetParentTypeDisallowingMultipleInclusion(m_Game), m_Game);
    EXPECT_EQ(manager->GetDefaultExecutionOrderFor(m_Game), -50);
    // A null class gives the default 0, not the -50 of the helper and not an exception.
    EXPECT_EQ(manager->GetDefaultExecutionOrderFor(nullptr), 0);
    // The helper's method is missing here: the query answers null.
    EXPECT_EQ(manager->GetRequiredComponents(m_Game), nullptr);
    DestroyManagedAttributeManager();
    EXPECT_EQ(GetManagedAttributeManager(), nullptr);
}

TEST_F(ScriptingInvocationTest, EngineClassesAreSearchedInNamespaceOrder)
{
    // Clip exists only in the Playables namespace, so finding it shows that the search goes on
    // past the first namespace.
    ScriptingClassPtr clip = FindEngineClass("Clip", "Test");
    ASSERT_NE(clip, nullptr);
    EXPECT_STREQ(ScriptingClassGetNamespace(clip), "VelmoEngine.Playables");
    ScriptingClassPtr both = FindEngineClass("Both", "Test");
    ASSERT_NE(both, nullptr);
    // Both namespaces have this class; the plain engine namespace comes before the audio one.
    EXPECT_STREQ(ScriptingClassGetNamespace(both), "VelmoEngine");
    EXPECT_EQ(FindEngineClass("Nothing", "Test"), nullptr);
}

TEST_F(ScriptingInvocationTest, EngineExceptionsTakeTheirClassByNameOrFallBack)
{
    ScriptingExceptionPtr exception = nullptr;
    ScriptingInvocation fail(m_Game, "FailEngine");
    fail.logException = false;
    fail.AddInt(7);
    fail.Invoke(&exception, false);
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(ScriptingClassGetName(ScriptingObjectGetClass(exception)), "VelmoException");
    EXPECT_STREQ(ScriptingClassGetNamespace(ScriptingObjectGetClass(exception)), "VelmoEngine");
    EXPECT_EQ(xentra_string_to_utf8(exception->message), core::string("engine failure 7"));

    // A core module without the class: the base exception class.
    GetCoreModuleScriptingClasses()->velmoException = nullptr;
    fail.Invoke(&exception, false);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(ScriptingObjectGetClass(exception), xentra_core_classes().exception);
    EXPECT_EQ(xentra_string_to_utf8(exception->message), core::string("engine failure 7"));
    // Throws away the altered record, so that the next request looks the class up again.
    ClearScriptingClassRegistries();
}

// Logs an error through the managed stack-trace provider, then asks it for
// a trace itself; ends the process with 0 when that trace is empty.
[[noreturn]] void LogWithoutTheEngineAssemblyAndExit()
{
    // With this provider in place the error below asks for its stack trace through the managed
    // lookup, the path that could start itself again.
    SetStackTraceProvider(&ExtractManagedStackTraceForLog);
    ErrorString("an error while the engine assembly is missing");
    // Removed first, so that the direct call below is the only extraction then under way, whatever
    // it logs.
    SetStackTraceProvider(nullptr);
    core::string processed, raw, file;
    int line = 0;
    ExtractManagedStackTraceForLog("msg", processed, raw, 0, file, line, 0, 0);
    std::fprintf(stderr, "raw stack trace: [%s]\n", raw.c_str());
    std::fflush(stderr);
    // Ends at once, without exit handlers or static destructors, so the exit code carries just the
    // result: 0 for an empty trace, 1 otherwise.
    std::_Exit(raw.empty() ? 0 : 1);
}

TEST_F(ScriptingInvocationTest, LogStackTraceWithoutTheEngineAssemblyEndsAfterOneLookup)
{
    // Without the engine assembly the lookup logs that it cannot open it, and
    // that entry's own stack trace must not start another one. Other tests of
    // this executable declare and open the assembly, which then stays, so
    // this runs in a fresh process of it where no test has.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The process must end with code 0 and print empty brackets. Endless nesting would crash it or
    // never get to the print.
    EXPECT_EXIT(LogWithoutTheEngineAssemblyAndExit(), testing::ExitedWithCode(0), "raw stack trace: \\[\\]");
}

TEST_F(ScriptingInvocationTest, LogStackTracesComeFromTheEngineAssembly)
{
    // From here on the assembly exists for the rest of this process, so the lookup on the main
    // thread finds the class.
    DeclareEngineTestAssembly();
    core::string processed, raw, file("Game.cs");
    int line = 3;
    ExtractManagedStackTraceForLog("msg", processed, raw, 0, file, line, 0, 0);
    // The file and line handed in are added as a last line of their own behind the managed trace.
    EXPECT_EQ(raw, core::string("Engine.Frame ()\n[Game.cs line 3]"));
    EXPECT_EQ(processed, raw); // the core module's post-processing returns its input

    core::string untouched("kept");
    core::string none;
    // With this mode both strings stay as they were; they are not emptied.
    ExtractManagedStackTraceForLog("msg", untouched, none, 0, file, line, kLogModeNoStackTrace, 0);
    EXPECT_EQ(untouched, core::string("kept"));
    EXPECT_TRUE(none.empty());

    // Off the main thread no lookup runs (the main thread may be changing
    // the assemblies at that moment): a thread attached to the runtime (a
    // finalizer, a loading thread) gets its trace from the class the main
    // thread found; a thread not attached gets none.
    core::string offMain("kept"), offMainRaw;
    std::thread([&] { ExtractManagedStackTraceForLog("msg", offMain, offMainRaw, 0, file, line, 0, 0); }).join();
    EXPECT_EQ(offMain, core::string("kept"));
    EXPECT_TRUE(offMainRaw.empty());
    core::string attachedRaw;
    // Depends on the main thread's extraction at the start of this test, which found the class;
    // this thread does no lookup of its own. It has to attach first and detach before it ends.
    std::thread([&] {
        ScriptingThreadPtr thread = ScriptingThreadAttach(ScriptingGetDomain());
        core::string processedOff;
        ExtractManagedStackTraceForLog("msg", processedOff, attachedRaw, 0, file, line, 0, 0);
        ScriptingThreadDetach(thread);
    }).join();
    EXPECT_EQ(attachedRaw, core::string("Engine.Frame ()\n[Game.cs line 3]"));

    ManagedExceptionText text;
    ExtractExceptionText(CreateInvalidOperationException("bad %d", 1), text);
    EXPECT_EQ(text.message, core::string("Caught: bad 1"));
    EXPECT_EQ(text.stackTrace, core::string("Game.Fail ()"));
    // The trace "Game.Fail ()" names no file position, and the line is reported as -1.
    EXPECT_EQ(text.line, -1);
}

// The exception is logged before the process ends, also for a caller that
// asked the invocation not to log it (it would have logged it afterwards).
TEST_F(ScriptingInvocationTest, RaisedExceptionEndsTheProcessWhileAbortIsOnAfterItsLogEntry)
{
    // In this style the child process starts the executable afresh and runs just this test, so it
    // does not inherit threads or state from earlier tests.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The hook prints how many entries exist when it runs, so a count of 1 and not 0 proves that
    // the log entry came first. Both values must give the same, since no caller is left to log it
    // later.
    for (const bool logException : { true, false })
        EXPECT_DEATH(
            {
                LogCapture::Begin();
                xentra_set_unhandled_exception_abort(true);
                xentra_set_unhandled_exception_hook(&UnhandledHookAfterLog);
                ScriptingInvocation fail(m_Game, "Fail");
                fail.AddString("fatal");
                fail.logException = logException;
                fail.Invoke();
            },
            "reported after 1 log entries")
            << logException;
}
} // namespace
