// The managed scene manager over a bundle the data tool writes: the active
// scene's handle, name and index, loads by index and mode, the notifications
// in their order, and the refusals. The engine runs once per process.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Managed/VelmoEngine/SceneManagement.h"
#include "Managed/VelmoEngine/VelmoEngineAssembly.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/AssetBundleManager/AssetBundle.h"
#include "Runtime/AssetBundleManager/AssetBundleManager.h"
#include "Runtime/AssetBundles/ArchiveStorageReader.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/Startup/EngineEntryPoints.h"
#include "Runtime/Misc/Startup/ShellInterface.h"
#include "Runtime/Mono/Registration/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "tests/AssetBundles/ArchiveTestSupport.h"
#include "tests/Support/Bundles/BundleDescription.h"
#include "tests/Support/LogCapture.h"

namespace
{
namespace SM = VelmoEngine::SceneManagement;
using namespace testsupport;

// Starts the engine over a two-scene bundle in a temporary directory, then drives the managed
// scene API through one long test. StartEngine writes the data, brings up the native engine and
// then the scripting side. The listeners append lines to the list that Heard returns, and the test
// compares that list after a load. Loads are asynchronous, so the test waits on the preload
// manager before it reads their results. The stages depend on each other: the additive load
// expects the second scene to be active, and the archive is built from the level files written at
// start.
std::string s_Bundle;
// Handed to the shell as a function without arguments, so the path has to live at file scope. The
// returned pointer stays valid only while s_Bundle is left unchanged.
const char* BundlePath() { return s_Bundle.c_str(); }
bool Silence(int, const char*, va_list) { return false; }

// Keeps the notifications in the order they arrive, one line each: handle 7 loaded in mode 1 reads
// "loaded 7 1". The list is returned by reference, so the test can clear it in place between
// loads.
std::vector<std::string>& Heard()
{
    static std::vector<std::string> s_Heard;
    return s_Heard;
}

// The listeners of the test, as scripts add them.
class Listener : public XentraObject
{
public:
    static void Loaded(SM::Scene scene, SM::LoadSceneMode mode)
    {
        Heard().push_back("loaded " + std::to_string(scene.m_Handle) + " " + std::to_string(static_cast<int>(mode)));
    }
    // Has the same parameters as Loaded, so it makes a valid callback for the removal case. If it
    // ever ran, its line would break the comparison of the whole list.
    static void NeverAdded(SM::Scene, SM::LoadSceneMode) { Heard().push_back("never added"); }
    static void Changed(SM::Scene previous, SM::Scene next)
    {
        Heard().push_back("changed " + std::to_string(previous.m_Handle) + " " + std::to_string(next.m_Handle));
    }
};

// The method names given here are the strings that Callback looks up, so both places have to
// change together.
void RegisterListeners(XentraImage* image)
{
    XentraClassBuilder<Listener, XentraObject>(image, "Tests", "Listener").Method("Loaded", &Listener::Loaded).Method("NeverAdded", &Listener::NeverAdded).Method("Changed", &Listener::Changed);
}

// Builds a delegate of type D around a listener method. The target is null because the listener
// methods are static, and the lookup asks for two parameters, which fits each of them. It relies
// on the classes StartEngine registers, so it has to be called after that.
template<class D>
D* Callback(const char* method)
{
    XentraClass* listener = XentraClassBinding<Listener>::klass;
    return static_cast<D*>(xentra_delegate_new(XentraClassBinding<D>::klass, nullptr, listener->FindMethod(method, 2)));
}

void StartEngine()
{
    char pattern[] = "/tmp/velmo-scene-api-XXXXXX";
    // mkdtemp replaces the X characters in place, so the pattern must be a writable array, and
    // afterwards it holds the real directory name.
    ASSERT_NE(nullptr, mkdtemp(pattern));
    s_Bundle = pattern;
    // getenv gives null only when the variable is absent, so setting VELMO_TEST_CONSOLE to
    // anything, even an empty value, runs the test without the silencing hook.
    SetConsoleHook(getenv("VELMO_TEST_CONSOLE") ? nullptr : &Silence);
    ShellInterface shell;
    shell.getBundlePath = &BundlePath;
    SetShellInterface(shell);
    BundleDescription files;
    files["globalgamemanagers"] = GlobalManagersDescription("SceneApi");
    files["globalgamemanagers.assets"] = PreloadOnlyDescription("globalgamemanagers.assets");
    // The two levels become build indices 0 and 1, and each has a shared assets file with the same
    // number.
    files["level0"] = SceneDescription("level0", "First");
    files["level1"] = SceneDescription("level1", "Second");
    files["sharedassets0.assets"] = PreloadOnlyDescription("sharedassets0.assets");
    files["sharedassets1.assets"] = PreloadOnlyDescription("sharedassets1.assets");
    WriteBundleWithDataTool(s_Bundle, files, VELMO_DATA_TOOL);
    SetVirtualClockStep(1.0 / 60.0);
    const char* argv[] = {"velmo-player", "-batchmode"};
    InitRuntimeFromCommandLine(2, argv);
    InitEngineWithoutGraphics(s_Bundle.c_str());
    InitEngineGraphics();
    LoadFirstScene();
    xentra_domain_get();
    DeclareVelmoEngineAssembly();
    xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.dll");
    // The assembly is declared together with the function that registers its classes and is then
    // opened by the same name, so the two strings must agree.
    xentra_declare_assembly("SceneApiTests.dll", &RegisterListeners);
    xentra_domain_assembly_open(xentra_domain_get(), "SceneApiTests.dll");
    GetCoreModuleScriptingClasses();
    RegisterAllInternalCalls();
    // Capture begins last, so messages logged during start-up are not among those the test
    // searches.
    LogCapture::Begin();
}
} // namespace

TEST(SceneManagerApi, LoadsScenesAndTellsListenersInOrder)
{
    StartEngine();
    SM::Scene first = SM::SceneManager::GetActiveScene();
    ASSERT_NE(first.m_Handle, 0);
    EXPECT_EQ(std::string(xentra_string_to_utf8(first.get_name()).c_str()), "First");
    EXPECT_EQ(first.get_buildIndex(), 0);
    // Handle 0 stands for no scene: it has a null name and build index -1 instead of raising.
    SM::Scene none = {0};
    EXPECT_EQ(none.get_name(), nullptr);
    EXPECT_EQ(none.get_buildIndex(), -1);
    SM::Scene same = first;
    int32_t handle = first.m_Handle;
    EXPECT_TRUE(first.Equals(xentra_value_box(XentraClassBinding<SM::Scene>::klass, &same)));
    // A boxed integer holding the same number is not equal, so the boxed type counts as well as
    // the handle.
    EXPECT_FALSE(first.Equals(xentra_value_box(xentra_core_classes().int32, &handle)));
    EXPECT_EQ(first.GetHashCode(), handle);

    // A build index outside the list logs the engine's text and starts nothing.
    EXPECT_EQ(SM::SceneManager::LoadSceneAsync(99), nullptr);
    EXPECT_TRUE(LogCapture::Contains("Scene with build index: 99 couldn't be loaded because it has not been added to the build "
                                     "settings.\nTo add a scene to the build settings use the menu File->Build Settings..."));

    SM::SceneManager::add_sceneLoaded(Callback<SM::SceneLoadedCallback>("Loaded"));
    SM::SceneLoadedCallback* twice = Callback<SM::SceneLoadedCallback>("Loaded");
    SM::SceneManager::add_sceneLoaded(twice);
    SM::SceneManager::remove_sceneLoaded(twice);
    // A callback never added leaves the list unchanged.
    SM::SceneManager::remove_sceneLoaded(Callback<SM::SceneLoadedCallback>("NeverAdded"));
    SM::SceneManager::add_activeSceneChanged(Callback<SM::ActiveSceneChangedCallback>("Changed"));

    // Mode 2 is not additive: the second scene replaces the first.
    XentraObject* operation = SM::SceneManager::LoadSceneAsyncWithMode(1, static_cast<SM::LoadSceneMode>(2));
    ASSERT_NE(operation, nullptr);
    // The callbacks have run by the time this returns, so the list can be read without further
    // waiting.
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    SM::Scene second = SM::SceneManager::GetActiveScene();
    EXPECT_EQ(second.get_buildIndex(), 1);
    // The value still carries its old handle. A handle whose scene is gone answers with a null
    // name, just as handle 0 does.
    EXPECT_EQ(first.get_name(), nullptr) << "the first scene was unloaded";
    // The single load unloads the first scene, so no scene is active when
    // the second completes: the change (from 0) comes first, then the load;
    // the callback removed after adding it twice runs once.
    const std::vector<std::string> expected = {"changed 0 " + std::to_string(second.m_Handle),
                                               "loaded " + std::to_string(second.m_Handle) + " 0"};
    // The listener hears mode 0 although 2 was passed in, so the number given by the caller is not
    // simply handed on.
    EXPECT_EQ(Heard(), expected);

    // Additive: the active scene stays, the loaded callback hears mode 1.
    Heard().clear();
    ASSERT_NE(SM::SceneManager::LoadSceneAsyncWithMode(0, SM::LoadSceneMode::Additive), nullptr);
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    EXPECT_EQ(SM::SceneManager::GetActiveScene().m_Handle, second.m_Handle);
    // A change of active scene would have added a second line.
    ASSERT_EQ(Heard().size(), 1u);
    // The handle of the new scene is not known here, so just the last two characters are compared:
    // "loaded 7 1" ends in " 1".
    EXPECT_EQ(Heard()[0].substr(Heard()[0].size() - 2), " 1");

    // A scene of a loaded bundle: its level and shared-assets files are
    // entries of a mounted archive, and the scene loads by its name.
    const Bytes level = [] {
        // The files StartEngine wrote for build index 0 are reused as the content of the archive.
        const std::string text = ReadWholeFile(s_Bundle + "/Data/level0");
        return Bytes(text.begin(), text.end());
    }();
    const Bytes shared = [] {
        const std::string text = ReadWholeFile(s_Bundle + "/Data/sharedassets0.assets");
        return Bytes(text.begin(), text.end());
    }();
    ASSERT_FALSE(level.empty());
    ASSERT_FALSE(shared.empty());
    CurrentArchiveSpec spec;
    spec.payload = level;
    spec.payload.insert(spec.payload.end(), shared.begin(), shared.end());
    // The payload is the level followed directly by the shared assets, so the second entry starts
    // at level.size(). With a level of 100 bytes and shared assets of 40, the entries cover bytes
    // 0 to 99 and 100 to 139.
    spec.nodes = {{"BuildPlayer-Level9", 0, level.size(), 4}, {"BuildPlayer-Level9.sharedAssets", level.size(), shared.size(), 4}};
    const std::string archive = s_Bundle + "/scenes.bundle";
    ASSERT_TRUE(WriteWholeFile(archive, BuildCurrentArchive(spec).bytes));

    SceneInfo info;
    AssetBundle bundle;
    bundle.SetBundleName(core::string("scenes"));
    bundle.SetPathsKeepCase(true);
    // The bundle lists the scene by its full path; the "Level9" used for lookups is that path
    // without its folder and extension.
    bundle.AddContainerEntry(core::string("Assets/Scenes/Level9.velmo"), AssetBundleAssetInfo());
    ArchiveStorageReader* reader = VELMO_NEW(ArchiveStorageReader, kMemFile, kMemFile);
    ASSERT_EQ(reader->ReadHeader(archive.c_str(), 0, true), kArchiveReadOk);
    // This has to match the name given to MountArchive below, because the expected file paths join
    // it between the "archive:/" prefix and the entry name.
    reader->SetMountName(core::string("CAB-scenes/"));
    bundle.SetArchiveReader(reader);
    // Gives up the test's own reference once the bundle has the reader; the pointer is not used
    // here afterwards.
    reader->Release();
    ASSERT_TRUE(GetAssetBundleManager().AddBundle(&bundle));
    // Known to the bundle but its files not held: not found.
    EXPECT_FALSE(RuntimeSceneManager::GetSceneInfo(core::string("Level9"), -1, info));

    ArchiveFileSystem* mounted = VELMO_NEW(ArchiveFileSystem, kMemFile, kMemFile, "archive:");
    ASSERT_TRUE(mounted->MountArchive(archive.c_str(), "CAB-scenes/"));
    ASSERT_TRUE(GetFileSystem()->Mount(mounted));
    // The same lookup failed a moment ago. Mounting the archive is what has changed since, so the
    // bundle entry and the mounted files are both needed.
    ASSERT_TRUE(RuntimeSceneManager::GetSceneInfo(core::string("Level9"), -1, info));
    EXPECT_STREQ(info.path.c_str(), "Assets/Scenes/Level9.velmo");
    EXPECT_STREQ(info.levelPath.c_str(), "archive:/CAB-scenes/BuildPlayer-Level9");
    EXPECT_STREQ(info.sharedAssetsPath.c_str(), "archive:/CAB-scenes/BuildPlayer-Level9.sharedAssets");
    // A scene from a bundle has no place in the build list, so the index stays -1.
    EXPECT_EQ(info.buildIndex, -1);

    Heard().clear();
    XentraObject* byName = SM::SceneManager::LoadSceneAsyncByName(xentra_string_new("Level9"), SM::LoadSceneMode::Additive);
    ASSERT_NE(byName, nullptr);
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    ASSERT_EQ(Heard().size(), 1u);
    // The scene was added without becoming active, so its handle is read from the notification.
    // Skipping "loaded " in "loaded 12 1" leaves "12 1", and atoi stops at the space and gives 12.
    SM::Scene fromBundle = {std::atoi(Heard()[0].c_str() + std::strlen("loaded "))};
    EXPECT_NE(fromBundle.m_Handle, 0);
    EXPECT_EQ(fromBundle.get_buildIndex(), -1);
    EXPECT_EQ(std::string(xentra_string_to_utf8(fromBundle.get_name()).c_str()), "Level9");

    // By its path as the bundle lists it: the same scene files.
    ASSERT_TRUE(RuntimeSceneManager::GetSceneInfo(core::string("Assets/Scenes/Level9.velmo"), -1, info));
    EXPECT_STREQ(info.levelPath.c_str(), "archive:/CAB-scenes/BuildPlayer-Level9");
    Heard().clear();
    ASSERT_NE(SM::SceneManager::LoadSceneAsyncByName(xentra_string_new("Assets/Scenes/Level9.velmo"), SM::LoadSceneMode::Additive), nullptr);
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    ASSERT_EQ(Heard().size(), 1u);
    SM::Scene byPath = {std::atoi(Heard()[0].c_str() + std::strlen("loaded "))};
    // Loading the same files again makes a separate scene and does not hand back the earlier one.
    EXPECT_NE(byPath.m_Handle, fromBundle.m_Handle);
    EXPECT_EQ(byPath.get_buildIndex(), -1);
    EXPECT_EQ(std::string(xentra_string_to_utf8(byPath.get_name()).c_str()), "Level9");

    // An unknown name logs the engine's text and loads nothing.
    EXPECT_EQ(SM::SceneManager::LoadSceneAsyncByName(xentra_string_new("NoSuchScene"), SM::LoadSceneMode::Additive), nullptr);
    EXPECT_TRUE(LogCapture::Contains("Scene 'NoSuchScene' couldn't be loaded because it has not been added to the build settings or the "
                                     "AssetBundle has not been loaded.\nTo add a scene to the build settings use the menu File->Build "
                                     "Settings..."));
    // The manager was given the address of a local variable, so the bundle must be taken out
    // before the test returns.
    GetAssetBundleManager().RemoveBundle(&bundle);
    // The archive is still mounted at this point, so the lookup fails because the bundle is gone.
    // This is the reverse of the earlier case, where the bundle was known and its files were not.
    EXPECT_FALSE(RuntimeSceneManager::GetSceneInfo(core::string("Level9"), -1, info));
    // Unmounting comes before the delete, or the file system would be left with a pointer to freed
    // memory.
    GetFileSystem()->Unmount(mounted);
    VELMO_DELETE(mounted, kMemFile);

    SetConsoleHook(nullptr);
    std::error_code ignored;
    // The overload taking an error code does not throw, so a failed clean-up does not fail the
    // test.
    std::filesystem::remove_all(s_Bundle, ignored);
}
