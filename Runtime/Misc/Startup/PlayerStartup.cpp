/*
 * Takes the player from a bare process to its first scene and back down. RuntimeInitialize
 * provides memory and files, on which PlayerInitEngineNoGraphics builds persistence, the engine
 * core and the settings managers; PlayerInitEngineGraphics adds the device and loads the managers
 * that need it. A false result from either start function means the next phase must not run, since
 * it relies on what the failed one had to set up. PlayerCleanup goes through PrepareQuit itself,
 * and RuntimeCleanup comes last because it destroys the file system.
 */
#include "Runtime/Misc/Startup/PlayerStartup.h"

#include "Modules/Audio/Public/IAudio.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerPrefs.h"
#include "Runtime/Misc/Startup/EngineEntryPoints.h"
#include "Runtime/Misc/Startup/EngineInitialization.h"
#include "Runtime/Misc/Startup/StartupServices.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/Persistent/PersistentManager.h"
#include "Runtime/SceneManager/AsyncOperation.h"
#include "Runtime/SceneManager/EngineServices.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertyLookups.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/Files/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

namespace
{
bool s_RuntimeInitialized = false;
// Set by RuntimeInitialize and kept after RuntimeCleanup.
ThreadId s_MainThread;

const char kGlobalManagersFile[] = "globalgamemanagers";
const char kGlobalManagersAssetsFile[] = "globalgamemanagers.assets";
const char kPlayerDataArchive[] = "data.velmo3d";
const char kFirstLevelFile[] = "level0";
const char kFirstSharedAssetsFile[] = "sharedassets0.assets";

void MapBuiltinResourcePaths(const core::string& applicationFolder)
{
    PersistentManager* manager = GetPersistentManager();
    manager->SetPathRedirect(core::string("library/velmo default resources"),
                             JoinPath(applicationFolder, core::string("Data/velmo default resources")));
    core::string extra("Resources/velmo_builtin_extra");
    // The key is lower case while the target keeps its spelling: "resources/velmo_builtin_extra"
    // leads to "Resources/velmo_builtin_extra". Only A to Z change, and the target stays relative,
    // unlike the default resources above, which are joined to the application folder.
    core::string lowered(extra);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    manager->SetPathRedirect(lowered, extra);
}

// Some managers of a quitting player close their connections.
void DisconnectNetworkManagers()
{
    for (int index : { kNetworkManager, kMasterServerInterface })
        if (GameManager* manager = GetGameManager(index))
            manager->NetworkOnApplicationQuit();
}
}

bool IsRuntimeInitialized()
{
    return s_RuntimeInitialized;
}

ThreadId GetRuntimeMainThread()
{
    return s_MainThread;
}

void RuntimeInitialize()
{
    if (s_RuntimeInitialized)
        return;
    s_MainThread = CurrentThreadID();
    SetMainThreadID();
    // Set before the registered initializations run, so they already see an initialised runtime
    // and a nested call returns at once.
    s_RuntimeInitialized = true;
    MemoryManager::InitializeMainThread();
    // The file system comes before ExecuteInitializations so that registered code can use files.
    CreateFileSystem();
    ExecuteInitializations();
}

bool PlayerInitEngineNoGraphics(const core::string& dataFolder, const core::string& applicationFolder)
{
    WaitForNativeDebuggerIfRequested(GetGlobalBootConfig());
    SetCurrentDirectoryAtStartup(dataFolder);
    // The redirects of the next step are stored in this manager, so it has to exist first.
    CreatePathNamePersistentManager();
    MapBuiltinResourcePaths(applicationFolder);

    if (!InitializeEngineNoGraphics())
    {
        ConsolePrint("PlayerInitEngineNoGraphics: InitializeEngine failed\n");
        return false;
    }

    // The archive is optional. It is mounted before the managers file is looked for, so that the
    // lookup can also find a file inside it.
    const core::string archive = JoinPath(dataFolder, core::string(kPlayerDataArchive));
    if (IsFileCreated(archive))
        GetFileSystem()->MountPlayerDataArchive(dataFolder.c_str(), archive.c_str());

    if (!IsFileCreated(JoinPath(dataFolder, core::string(kGlobalManagersFile))))
    {
        ConsolePrint("No GlobalGameManagers file was found at %s, quitting player!\n", dataFolder.c_str());
        return false;
    }

    core::string error = LoadGlobalManagersWithoutGraphics(core::string(kGlobalManagersFile));
    // A build without scenes has no first scene: refused here, before anything
    // could read the first entry of the list.
    if (error.empty() && GetBuildSettingsPtr() && GetBuildSettingsPtr()->GetSceneCount() == 0)
        error = "The build settings list no scenes; there is no first scene to load.";
    if (!error.empty())
    {
        ConsolePrint("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
        return false;
    }

    // Reached only with the settings managers loaded and without an error, so listeners can read
    // the settings.
    GetEngineCallbacks().globalManagersLoaded.Invoke();
    return true;
}

bool PlayerInitEngineGraphics()
{
    if (!InitializeEngineGraphics())
    {
        ConsolePrint("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n");
        return false;
    }

    const StartupServices& services = GetStartupServices();
    core::string reason;
    // Three cases: without the service the device's own caps supply the message; a service that
    // returns null accepts the GPU, leaving the reason empty; a service that returns text refuses
    // it with that text.
    if (services.gpuNotSupportedReason == nullptr)
        reason = GetGraphicsCapsErrorMessage(*GetGraphicsCaps());
    else if (const char* replaced = services.gpuNotSupportedReason())
        reason = replaced;
    if (!reason.empty())
    {
        ConsolePrint("PlayerInitEngineGraphics: GPU not supported; %s\n", reason.c_str());
        return false;
    }

    // Loaded only after the GPU was accepted, because these managers need a working device.
    core::string error = LoadGlobalManagersWithGraphics(core::string(kGlobalManagersFile), core::string(kGlobalManagersAssetsFile), -1);
    if (!error.empty())
    {
        ConsolePrint("PlayerInitEngineGraphics: %s\n", error.c_str());
        return false;
    }
    Shader::LoadDefault();

    // The service replaces the engine's own setter; the two are not both run.
    if (services.setShaderTimeParameters)
        services.setShaderTimeParameters(-1.0f);
    else
        SetShaderTimeValues(-1.0f);
    GetEngineCallbacks().playerGraphicsReady.Invoke();
    return true;
}

AsyncOperation* StartFirstSceneLoad(bool async)
{
    // Listeners of the next callback get an active scene, so objects they create have somewhere to
    // go before the first real scene loads.
    GetRuntimeSceneManager().CreateAndActivateEmptyScene();
    GetEngineCallbacks().beforeFirstSceneLoad.Invoke();
    return LoadFirstLevel(async);
}

AsyncOperation* LoadFirstLevel(bool async)
{
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    scenes.GetDontDestroyOnLoadScene().DetachAllRoots();
    if (TimeManager* time = GetTimeManagerPtr())
        time->ResetTime();

    // The roots are detached and the time is reset before this check, so both have happened even
    // when null is returned for an empty list.
    BuildSettings* build = GetBuildSettingsPtr();
    if (!build || build->GetSceneCount() == 0)
    {
        ErrorString("The first scene cannot be loaded: the build settings list no scenes.");
        return nullptr;
    }
    // Entry 0 of the scene list supplies the path, while its data comes from the fixed names
    // level0 and sharedassets0.assets.
    const core::string path = build->GetScenePathAt(0);
    const core::string level(kFirstLevelFile);
    const core::string sharedAssets(kFirstSharedAssetsFile);
    if (async)
        return scenes.LoadSceneInternal(path, level, sharedAssets, 0, kLoadSceneFirst, false, nullptr);
    scenes.LoadSceneSync(path, level, sharedAssets, 0, kLoadSceneFirst);
    return nullptr;
}

bool PrepareQuit(bool force)
{
    // Without player settings there is no loaded player to stop, so the quit steps are skipped.
    if (!GetPlayerSettingsPtr())
        return true;
    if (InputManager* input = GetInputManagerPtr())
        input->SetQuitRequested(true);
    MessageData none;
    // Scripts hear of the quit first, while audio, network managers and preloading still work.
    SendMessageToAllActiveGameObjects(kApplicationQuit, none);

    // The audio module's stop of everything it plays for video textures.
    if (IAudio* audio = GetIAudio())
        audio->VideoTextureStopAll();
    DisconnectNetworkManagers();
    GetScreenManager().SetAllowCursorLock(false);
    // Loading stops before the half-loaded scenes are dropped, so that no operation goes on
    // filling a scene that is gone.
    StopPreloadManager();
    if (RuntimeSceneManager* scenes = GetRuntimeSceneManagerPtr())
        scenes->DropLoadingScenes();
    return true;
}

bool PlayerCleanup(bool force)
{
    StorePlayerPauseState(kPlayerPaused);
    PrepareQuit(force);
    GetEngineCallbacks().beforePlayerCleanup.Invoke();
    DestroyPreloadManager();
    // Comes after PrepareQuit so that preferences written by scripts in their quit handlers are
    // saved too.
    PlayerPrefsSave();
    // Every object is destroyed here, which is why the persistent manager, the managed runtime and
    // the job system are taken down only afterwards.
    ShutdownEngine();

    ClearTouchSlots();
    DestroyPathNamePersistentManager();
    ReleaseAsyncReadManager();
    Startup::CleanupManagedRuntime();
    CleanupJobSystem();
    return true;
}

void RuntimeCleanup()
{
    if (!s_RuntimeInitialized)
        return;
    s_RuntimeInitialized = false;
    // Registered cleanups run while the file system still exists, mirroring the order of
    // RuntimeInitialize.
    ExecuteCleanup();
    DestroyFileSystem();
    ClearCurrentDirectory();
    MemoryManager::OnFrameEnd(true);
    // Last, because the steps above still free memory on this thread.
    MemoryManager::DetachThread();
}
