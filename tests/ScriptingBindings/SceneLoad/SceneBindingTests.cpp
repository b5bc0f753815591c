// Scene loads through the scene bindings on a bundle the data tool writes:
// the engine starts on the first scene, scripts ask for the active scene and
// its name, then load the second scene asynchronously and watch the
// operation's handle until it is done. The engine runs once per process.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/Startup/EngineEntryPoints.h"
#include "Runtime/Misc/Startup/ShellInterface.h"
#include "Runtime/Mono/Registration/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "tests/Support/Bundles/BundleDescription.h"

namespace
{
// Filled from the mkdtemp result before anything reads it. The bundle writer, the shell interface,
// the engine's start and the final cleanup all use this one string, so it has to keep its value
// for the whole run.
std::string s_Bundle;

// The pointer is the string's own buffer, so it is good only until s_Bundle is next assigned. The
// shell interface takes a plain function pointer, which is why the path sits at file scope.
const char* BundlePath() { return s_Bundle.c_str(); }
bool Silence(int, const char*, va_list) { return false; }

class OperationHandle : public XentraObject
{
public:
    void* m_Operation = nullptr;
};

// The core module's class the scene manager's binding wraps operations in.
void RegisterCoreModule(XentraImage* image)
{
    // Scripts know the field as m_Ptr. The test reads the member directly instead, to see an
    // operation attached after the load and gone after the destroy.
    XentraClassBuilder<OperationHandle, XentraObject>(image, "VelmoEngine", "AsyncOperation").Field("m_Ptr", &OperationHandle::m_Operation);
}

void WriteBundle()
{
    BundleDescription files;
    files["globalgamemanagers"] = GlobalManagersDescription("Bindings");
    files["globalgamemanagers.assets"] = PreloadOnlyDescription("globalgamemanagers.assets");
    // The number in the file name matches the build index: the test expects index 0 for First and
    // index 1 for Second.
    files["level0"] = SceneDescription("level0", "First");
    files["level1"] = SceneDescription("level1", "Second");
    files["sharedassets0.assets"] = PreloadOnlyDescription("sharedassets0.assets");
    files["sharedassets1.assets"] = PreloadOnlyDescription("sharedassets1.assets");
    WriteBundleWithDataTool(s_Bundle, files, VELMO_DATA_TOOL);
}

// F has to repeat the bound function's native signature by hand, since the cast checks nothing. A
// Scene& in the signature, for example, is an int32_t* here.
template<class F>
F Bound(const char* signature)
{
    // The ASSERT macros need a function returning void, so a missing binding is only recorded
    // here, with its signature as the message, and the null goes back to the caller.
    const void* f = xentra_codegen_lookup_internal_call(signature);
    EXPECT_NE(f, nullptr) << signature;
    return reinterpret_cast<F>(const_cast<void*>(f));
}

// A null name becomes visible text, so a failed comparison prints it and cannot confuse it with an
// empty name.
std::string Utf8(XentraString* s) { return s ? xentra_string_to_utf8(s).c_str() : "<null>"; }
} // namespace

TEST(SceneBindings, ScriptsSeeTheActiveSceneAndLoadTheNextOneAsynchronously)
{
    char pattern[] = "/tmp/velmo-scene-bindings-XXXXXX";
    // mkdtemp overwrites the trailing X characters in place and creates the directory, hence a
    // writable array and not a string literal.
    ASSERT_NE(nullptr, mkdtemp(pattern));
    s_Bundle = pattern;
    // With VELMO_TEST_CONSOLE set to anything, no hook is installed.
    SetConsoleHook(getenv("VELMO_TEST_CONSOLE") ? nullptr : &Silence);
    ShellInterface shell;
    shell.getBundlePath = &BundlePath;
    SetShellInterface(shell);
    WriteBundle();
    SetVirtualClockStep(1.0 / 60.0);
    const char* argv[] = {"velmo-player", "-batchmode"};
    InitRuntimeFromCommandLine(2, argv);
    InitEngineWithoutGraphics(s_Bundle.c_str());
    // The module registrations' names, in the records of registered classes.
    for (const auto& [type, module] : {std::pair{"Rigidbody2D", "Physics2D"}, {"SpriteMask", "SpriteMask"}, {"Animator", "Animation"}, {"Transform", "Core"}})
    {
        const TypeRecord* record = FindTypeByName(type);
        // Stops the test before the next line would read through a null record.
        ASSERT_NE(record, nullptr) << type;
        EXPECT_STREQ(record->module, module) << type;
    }
    InitEngineGraphics();
    LoadFirstScene();

    xentra_domain_get();
    xentra_declare_assembly("VelmoEngine.CoreModule.dll", &RegisterCoreModule);
    xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.CoreModule.dll");
    GetCoreModuleScriptingClasses();
    // The Bound lookups below search what this call registers, so it has to come first.
    RegisterAllInternalCalls();

    auto activeScene = Bound<void (*)(int32_t*)>(
        "VelmoEngine.SceneManagement.SceneManager::INTERNAL_CALL_GetActiveScene(VelmoEngine.SceneManagement.Scene&)");
    auto sceneName = Bound<XentraString* (*)(int32_t)>("VelmoEngine.SceneManagement.Scene::GetNameInternal(System.Int32)");
    auto buildIndex = Bound<int32_t (*)(int32_t)>("VelmoEngine.SceneManagement.Scene::GetBuildIndexInternal(System.Int32)");
    auto loadAsync = Bound<XentraObject* (*)(XentraString*, int32_t, bool, bool)>(
        "VelmoEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal(System.String,System.Int32,System.Boolean,System.Boolean)");
    auto isDone = Bound<bool (*)(XentraObject*)>("VelmoEngine.AsyncOperation::get_isDone()");
    auto progress = Bound<float (*)(XentraObject*)>("VelmoEngine.AsyncOperation::get_progress()");
    auto destroy = Bound<void (*)(XentraObject*)>("VelmoEngine.AsyncOperation::InternalDestroy()");

    int32_t first = 0;
    activeScene(&first);
    // Zero is the value the variable started with, so this shows that the binding really wrote a
    // handle.
    ASSERT_NE(first, 0);
    EXPECT_EQ(Utf8(sceneName(first)), "First");
    EXPECT_EQ(buildIndex(first), 0);
    // A handle that belongs to no scene gives a null name and index -1; neither call raises.
    EXPECT_EQ(sceneName(987654), nullptr);
    EXPECT_EQ(buildIndex(987654), -1);

    // The scene is picked by name here, with -1 as the index. The next call does the reverse: an
    // empty name and index 1.
    EXPECT_EQ(loadAsync(xentra_string_new("Missing"), -1, false, false), nullptr) << "a scene outside the build is refused";
    XentraObject* operation = loadAsync(xentra_string_new(""), 1, false, false);
    ASSERT_NE(operation, nullptr);
    EXPECT_NE(static_cast<OperationHandle*>(operation)->m_Operation, nullptr);
    // Has to be asked before the wait below, which is what carries the operation to its end.
    EXPECT_FALSE(isDone(operation));
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    EXPECT_TRUE(isDone(operation));
    EXPECT_FLOAT_EQ(progress(operation), 1.0f);
    int32_t second = 0;
    activeScene(&second);
    EXPECT_NE(second, first);
    EXPECT_EQ(Utf8(sceneName(second)), "Second");
    EXPECT_EQ(buildIndex(second), 1);
    destroy(operation);
    // Destroying clears the pointer in the script object, so the second destroy meets a null
    // operation and must get through that too.
    EXPECT_EQ(static_cast<OperationHandle*>(operation)->m_Operation, nullptr);
    destroy(operation);

    SetConsoleHook(nullptr);
    std::error_code ignored;
    // The error_code overload reports a failed removal through its argument, so leftover files
    // cannot make the test throw.
    std::filesystem::remove_all(s_Bundle, ignored);
}
