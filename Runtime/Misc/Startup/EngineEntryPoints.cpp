/*
 * Gives the app shell its entry points for starting, running, pausing and ending the engine.
 * Start-up goes from the command line to the engine without graphics, then the graphics, then the
 * first scene; later steps depend on the settings and device that earlier ones set up. Each frame
 * runs PlayerLoop and afterwards moves the splash screen's hand-over along and looks for a quit
 * request. Pausing is in two steps: a "will" call queues the message for scripts, and
 * SetEnginePaused then changes the state, with a shared flag that keeps the message from being
 * sent twice.
 */
#include "Runtime/Misc/Startup/EngineEntryPoints.h"

#include <cstdio>
#include <cstdlib>

#include "Modules/Audio/Public/IAudio.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Files/DataFolders.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/AssetCatalogFileSystem.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerPrefs.h"
#include "Runtime/Misc/Startup/PlayerStartup.h"
#include "Runtime/Misc/Startup/GraphicsStartupHooks.h"
#include "Runtime/Misc/Startup/ShellInterface.h"
#include "Runtime/Misc/Startup/StartupServices.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/SceneManager/AsyncOperation.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/PlatformBridge.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/LocalFileSystem.h"

namespace
{
// Non-null just while a splash screen holds back the first scene. UpdateFirstSceneHandOver
// releases it.
AsyncOperation* s_FirstSceneLoadOperation = nullptr;
AssetCatalogFileSystemHandler* s_AssetCatalogHandler = nullptr;
// True from EngineWillPause or EngineWillResume until the next SetEnginePaused, which then leaves
// out its own message.
bool s_PauseMessageAlreadySent = false;
bool s_TouchStateResetDone = false;
int s_PauseState = kPlayerRunning;
bool s_Focus = false;
LogOutputCallback s_LogOutput = nullptr;

const float kSplashFinalFadeSeconds = 0.5f;

// Start-up failures end the process: the phase logged the reason already.
[[noreturn]] void StartupFailed(const char* message)
{
    ConsolePrint("   %s\n", message);
    exit(1);
}

// The build settings stand for the global managers as a whole: while they are missing, pause and
// focus changes are ignored.
bool GlobalManagersLoaded()
{
    return GetBuildSettingsPtr() != nullptr;
}

void SendApplicationPause(bool paused)
{
    MessageData data(GetPseudoType(kPseudoTypeBool), paused ? 1 : 0);
    SendMessageToAllActiveGameObjects(kApplicationPause, data);
}

// False until the player settings exist, so the answer can change during start-up. The unguarded
// calls of isSplashScreenFinished in this file sit behind this test.
bool IsSplashScreenEnabled()
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings && settings->m_SplashScreen.m_ShowVelmoSplashScreen && Startup::IsSplashScreenInstalled();
}

core::string ShellBundlePath()
{
    return core::string(GetBundlePath());
}

// The app's own folder inside a shell folder: the company and product
// folders of the player settings (the defaults before they are loaded).
core::string AppFolderInShellFolder(const char* base)
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    // A null base folder or missing settings are passed on as empty strings.
    return AppFolderIn(base ? core::string(base) : core::string(), settings ? settings->companyName : core::string(),
                       settings ? settings->productName : core::string());
}

core::string ShellCachesPath() { return AppFolderInShellFolder(GetCachesPath()); }

core::string ShellPersistentDataPath() { return AppFolderInShellFolder(GetShellInterface().getDocumentsPath ? GetShellInterface().getDocumentsPath() : nullptr); }

core::string ShellLibraryPath()
{
    const char* path = GetLibraryPath();
    return path ? core::string(path) : core::string();
}

// The engine services that answer through the shell: folders, game
// controllers, frame-rate changes and the application-pause message of the
// iOS update slot.
void InstallShellServices(const char* bundlePath)
{
    const ShellInterface& shell = GetShellInterface();
    InstallShellNotifications();
    SetApplicationPath(bundlePath);
    // Starts with null hooks; just those backed by a function of the shell are filled in below,
    // and the set is installed in one go.
    LocalFileSystemPlatformHooks hooks = {};
    if (shell.getBundlePath)
        hooks.applicationBundlePath = &ShellBundlePath;
    if (shell.getCachesPath)
    {
        hooks.cachesFolder = &ShellCachesPath;
        SetCachesFolderPathFunction(&ShellCachesPath);
    }
    if (shell.getDocumentsPath)
        SetPersistentDataFolderPathFunction(&ShellPersistentDataPath);
    if (shell.getLibraryPath)
        hooks.libraryFolder = &ShellLibraryPath;
    SetLocalFileSystemPlatformHooks(hooks);
    if (shell.updateJoysticks)
        SetJoystickPollFunction(&UpdateJoysticks);

    // The current accessors are read, changed in one member and written back, so those installed
    // elsewhere are kept.
    EngineBridgeAccessors accessors = GetEngineBridgeAccessors();
    accessors.sendApplicationPause = &SendApplicationPause;
    SetEngineBridgeAccessors(accessors);
}

void ApplyStartOrientation(PlayerSettings& settings)
{
    ScreenManagerIPhone& screen = GetScreenManager();
    // The allowed directions are set before an orientation is requested. The arguments go
    // landscape right, then landscape left.
    screen.ApplyAllowedAutorotation(settings.allowedAutorotateToPortrait, settings.allowedAutorotateToPortraitUpsideDown,
                                    settings.allowedAutorotateToLandscapeRight, settings.allowedAutorotateToLandscapeLeft);
    // Indexed by the setting: 0 gives kPortrait, 2 gives kLandscapeRight and 4 gives
    // kAutoRotation. With a value outside 0 to 4, such as 5, no orientation is requested.
    static const int kRequested[] = { kPortrait, kPortraitUpsideDown, kLandscapeRight, kLandscapeLeft, kAutoRotation };
    const int setting = settings.defaultScreenOrientation;
    if (setting >= 0 && setting < 5)
        screen.RequestOrientation(kRequested[setting]);
}

// The console prints a line itself only when the shell's sink did not
// handle it.
bool ForwardToLogOutput(int level, const char* format, va_list args)
{
    // The sink's 0 means "not handled" and becomes true here, which tells the console to print the
    // line.
    return !s_LogOutput || s_LogOutput(level, format, args) == 0;
}

// The splash screen's hand-over of the first scene, once it is finishing.
void UpdateFirstSceneHandOver()
{
    // Without a splash screen the operation was not kept, so this returns at once in each frame.
    if (!s_FirstSceneLoadOperation || !IsSplashScreenEnabled())
        return;
    const StartupServices& services = GetStartupServices();
    // The finished query would never answer true here: the timing is held
    // until the scene is in.
    const bool finishing = services.isSplashScreenFinishing ? services.isSplashScreenFinishing()
                                                            : services.isSplashScreenFinished();
    if (!finishing)
        return;
    AsyncOperation* operation = s_FirstSceneLoadOperation;
    if (!operation->IsDone())
    {
        // True just once. The first finishing frame lets the scene activate, restarts the fade at
        // 0.5 seconds and holds the splash timing; later frames return below until the scene is
        // in.
        if (!operation->GetAllowSceneActivation())
        {
            operation->SetAllowSceneActivation(true);
            if (services.restartSplashFinalFade)
                services.restartSplashFinalFade(kSplashFinalFadeSeconds);
            if (services.setSplashTimingHeld)
                services.setSplashTimingHeld(true);
        }
        return;
    }
    // Cleared before the release, so GetFirstSceneLoadOperation cannot hand out an operation that
    // has been given back.
    s_FirstSceneLoadOperation = nullptr;
    operation->Release();
    if (services.setSplashTimingHeld)
        services.setSplashTimingHeld(false);
}
}

void InitRuntimeFromCommandLine(int argc, const char** argv)
{
    // Leaves out the program name: an argc of 3 gives two arguments, starting at argv[1]. An argc
    // of 0 gives none, and argv is not moved past its start.
    const char** arguments = argc > 0 ? argv + 1 : argv;
    const int count = argc > 0 ? argc - 1 : 0;
    if (!InitBootConfig(arguments, count, "%s/%s/%s", GetBundlePath(), "Data", "boot.config"))
    {
        // A missing boot configuration is not fatal; the settings then come from the command line
        // alone.
        VELMO_LOG_WITH_MODE("no boot config - using default values", 512, 0);
        InitBootConfigFromArguments(arguments, count);
    }
    SetupArgv(argc, argv);
    ParseGfxThreadingOptions();
    RuntimeInitialize();
}

void InitEngineWithoutGraphics(const char* bundlePath)
{
    const core::string bundle(bundlePath ? bundlePath : "");
    const core::string dataFolder = JoinPath(bundle, core::string("Data"));
    const core::string managedFolder = JoinPath(dataFolder, core::string("Managed"));

    // Static, so the array is still valid if the managed runtime keeps the pointer after this
    // call.
    static const char* s_RuntimeArguments[] = { "" };
    if (!Startup::InitializeManagedRuntime(managedFolder.c_str(), managedFolder.c_str(), 1, s_RuntimeArguments))
        StartupFailed("XENTRA intialization failed");

    // The "res:" file system and the shell's folder functions are put in place before
    // PlayerInitEngineNoGraphics, so they are ready for files opened during it. CleanupEngine must
    // delete the handler with the same memory label.
    s_AssetCatalogHandler = VELMO_NEW(AssetCatalogFileSystemHandler, kMemPermanent, "res:", GetAssetCatalogFolder(bundle).c_str());
    GetFileSystem()->Mount(s_AssetCatalogHandler);
    InstallShellServices(bundle.c_str());

    if (!PlayerInitEngineNoGraphics(dataFolder, bundle))
        StartupFailed("engine intialization failed");

    // Looked up after the engine's start; without settings no orientation is applied.
    if (PlayerSettings* settings = GetPlayerSettingsPtr())
        ApplyStartOrientation(*settings);
}

void InitEngineGraphics()
{
    // The order matters: the device exists before the screen resources, and those before the
    // engine's graphics start. The splash screen begins last, when it has something to draw with.
    if (!Startup::InitializeGfxDevice())
        StartupFailed("gfx device intialization failed");
    const StartupServices& services = GetStartupServices();
    if (services.createScreenGraphicsResources)
        services.createScreenGraphicsResources();
    if (!PlayerInitEngineGraphics())
        StartupFailed("gfx intialization failed");
    StartMotionSensors();
    ResetTouches();
    if (IsSplashScreenEnabled() && services.beginSplashScreen)
        services.beginSplashScreen();
}

void LoadFirstScene()
{
    if (!IsSplashScreenEnabled())
        StartFirstSceneLoad(false);
    else
    {
        // The scene loads behind the splash screen but may not activate yet.
        // UpdateFirstSceneHandOver gives the permission once the splash is finishing.
        s_FirstSceneLoadOperation = StartFirstSceneLoad(true);
        if (s_FirstSceneLoadOperation)
            s_FirstSceneLoadOperation->SetAllowSceneActivation(false);
    }
    if (HasGfxDevice())
        GetGfxDevice().BeginFrameStats();
}

AsyncOperation* GetFirstSceneLoadOperation()
{
    return s_FirstSceneLoadOperation;
}

void PlayerLoopFrame()
{
    PlayerLoopFrameImpl(false);
}

void PlayerLoopFrameImpl(bool batchMode)
{
    // Set before PlayerLoop, because the slots read both values to decide whether to draw and
    // present.
    SetBatchmode(batchMode);
    SetPlayerLoopRenderingEnabled(!batchMode);
    PlayerLoop();
    UpdateFirstSceneHandOver();
    InputManager* input = GetInputManagerPtr();
    // Checked after the frame has returned, so the engine is not torn down while slots are still
    // running. The input pointer is not used after the clean-up.
    if (input && input->IsQuitRequested())
    {
        CleanupEngine();
        ShellQuitApplication();
    }
}

void BeforePlayerLoopFrame()
{
    // While the player is paused or the splash screen is still up, touches and motion sensors are
    // not updated.
    if (s_PauseState != kPlayerRunning)
        return;
    if (IsSplashScreenEnabled() && !GetStartupServices().isSplashScreenFinished())
        return;
    // Happens once, in the first frame that gets past the tests above, so play does not begin with
    // touch state from start-up or the splash.
    if (!s_TouchStateResetDone)
    {
        ResetTouches();
        s_TouchStateResetDone = true;
    }
    UpdateMotionSensors();
    UpdateTouchesForFrame();
}

void SetPlayerFocus(bool focused)
{
    // A focus change this early is neither stored nor sent, so GetPlayerFocus still gives the
    // earlier value.
    if (!GlobalManagersLoaded())
        return;
    s_Focus = focused;
    MessageData data(GetPseudoType(kPseudoTypeBool), focused ? 1 : 0);
    SendMessageToAllActiveGameObjects(kApplicationFocus, data);
}

bool GetPlayerFocus()
{
    return s_Focus;
}

void HandleMemoryWarning()
{
    // Native listeners are called first and do not depend on scripting; the managed call is left
    // out when scripting is not up or has no such method.
    GetEngineCallbacks().lowMemory.Invoke();
    if (!GetScriptingManagerPtr())
        return;
    CoreModuleScriptingClasses* classes = GetCoreModuleScriptingClasses();
    if (!classes || !classes->application_CallLowMemory)
        return;
    // An exception is logged by the invocation and goes no further.
    ScriptingInvocation invocation(classes->application_CallLowMemory);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

// Gives a warning and nothing more: the pause function that called it carries on.
void WarnIfPauseOffMainThread()
{
    if (!pthread_equal(CurrentThreadID(), GetRuntimeMainThread()))
    {
        printf("Warning: Calling VelmoPause functions should be done on the main thread!");
        // The text has no line end, so without the flush it could sit in the output buffer.
        fflush(stdout);
    }
}

void EngineWillPause()
{
    WarnIfPauseOffMainThread();
    if (s_PauseState == kPlayerPaused || IsApplicationResumePending())
        return;
    // NotifyApplicationPause queues the message, which reaches the scripts through the platform
    // slot of a later frame. The flag tells the SetEnginePaused that follows not to send it again.
    s_PauseMessageAlreadySent = true;
    NotifyApplicationPause();
}

void EngineWillResume()
{
    WarnIfPauseOffMainThread();
    if (s_PauseState != kPlayerPaused)
        return;
    if (IsApplicationPausePending())
    {
        // Paused with no frame between (a plug-in's or a movie's pause): the
        // scripts never heard of the pause. Left queued, it would reach them
        // after the resume that SetEnginePaused sends and leave them paused.
        WithdrawApplicationPause();
        // The flag is left false here, so SetEnginePaused(0) sends the resume message itself.
        return;
    }
    s_PauseMessageAlreadySent = true;
    NotifyApplicationResume();
}

void SetEnginePaused(int pause)
{
    WarnIfPauseOffMainThread();
    // Sent directly when no "will" call queued it, and before the state changes, so scripts hear
    // of a pause while audio and time still run.
    if (!s_PauseMessageAlreadySent)
        SendApplicationPause(pause == 1);
    s_PauseMessageAlreadySent = false;
    SetPlayerPause(pause != 0 ? kPlayerPaused : kPlayerRunning, true);
    // Saved after the message, so values that scripts set in response are included. iOS may end a
    // suspended app without further notice.
    PlayerPrefsSave();
}

bool IsEnginePaused()
{
    return s_PauseState == kPlayerPaused;
}

// For use while PlayerLoop is not being run: it steps the audio alone and does nothing when the
// player is not paused.
void PausedEngineFrame()
{
    if (!IsEnginePaused())
        return;
    if (IAudio* audio = GetIAudio())
        audio->PausedFrame();
}

void SetPlayerPause(int state, bool notify)
{
    // Repeating the current state has no effect, so listeners hear of real changes. Before the
    // managers are loaded the new state is not stored either.
    if (state == s_PauseState || !GlobalManagersLoaded())
        return;
    // Any state other than running pauses audio and directors, while the cursor changes below and
    // the true sent to listeners need kPlayerPaused itself.
    const bool paused = state != kPlayerRunning;
    if (IAudio* audio = GetIAudio())
        audio->SetPlayerPaused(paused);
    if (DirectorManager* director = GetDirectorManagerPtr())
        director->SetPaused(paused);
    if (TimeManager* time = GetTimeManagerPtr())
        time->OnPauseChanged();
    if (state == kPlayerPaused)
    {
        GetScreenManager().SetCursorInsideWindow(false);
        GetScreenManager().SetAllowCursorLock(false);
    }
    // Stored after the subsystems were told, so GetPlayerPause still gives the old state during
    // OnPauseChanged. The listeners below already see the new one.
    s_PauseState = state;
    if (notify)
        GetEngineCallbacks().playerPauseChanged.Invoke(state == kPlayerPaused);
}

int GetPlayerPause()
{
    return s_PauseState;
}

// Changes the state alone: audio, directors, time and listeners are not told. SetPlayerPause does
// the full change.
void StorePlayerPauseState(int state)
{
    s_PauseState = state;
}

int GetRequestedRenderingAPIs(int maxCount, int* codes)
{
    int written = 0;
    if (BuildSettings* build = GetBuildSettingsPtr())
    {
        const int count = static_cast<int>(build->m_GraphicsAPIs.size());
        // Unknown entries are skipped but count towards maxCount, which limits the entries looked
        // at. A list of 16, 5, 8 with maxCount 3 writes 4 and 2 and returns 2. The number written
        // cannot pass maxCount, so codes needs room for that many.
        for (int i = 0; i < count && i < maxCount; ++i)
        {
            switch (build->m_GraphicsAPIs[i])
            {
                case 16: codes[written++] = 4; break;
                case 11: codes[written++] = 3; break;
                case 8: codes[written++] = 2; break;
                default: break;
            }
        }
    }
    // With no usable entry, or before the build settings are loaded, the answer is the single code
    // 2.
    if (written == 0 && maxCount > 0)
    {
        codes[0] = 2;
        written = 1;
    }
    return written;
}

void FlushGfxDeviceForOrientationChange()
{
    if (HasGfxDevice())
        GetGfxDevice().FlushCommands();
}

void RecreateRenderingSurfaceEngine(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    GfxDevice* device = GetGfxDeviceUnchecked();
    // A caller on another thread must own the device while it swaps the surfaces. The decision is
    // kept in a variable so that the release at the end matches what was acquired here.
    const bool takeOwnership = device && !IsRealGfxDeviceThread();
    if (takeOwnership)
        device->AcquireThreadOwnership();
    if (device)
        device->SetBackBufferColorDepthSurface(color, depth);
    // The screen size follows the new colour surface; with a null one the old size stays.
    if (color)
        GetScreenManager().SetScreenSize(color->width, color->height);
    if (device && GetGfxDeviceStartupHooks().setBackBufferActive)
        GetGfxDeviceStartupHooks().setBackBufferActive();
    if (takeOwnership)
        device->ReleaseThreadOwnership();
}

int GetDisplayLinkFrameRate()
{
    const int rate = GetTargetFrameRate();
    // Scripts that set no rate leave -1, which gives 30, as does 0; a rate of 60 is passed on as
    // it is.
    return rate < 1 ? 30 : rate;
}

int GetIOSAppInBackgroundBehavior()
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings ? settings->iosAppInBackgroundBehavior : 0;
}

void SetLogOutputCallback(LogOutputCallback callback, int)
{
    // Stored before the hook is installed, so the forwarder finds its sink from the first line. A
    // null callback removes the hook and the console prints by itself again. The second parameter
    // is not used.
    s_LogOutput = callback;
    SetConsoleHook(callback ? &ForwardToLogOutput : nullptr);
}

void CleanupEngine()
{
    // Unmounted before it is deleted, so the file system is not left with a dangling handler.
    // Setting the pointer to null lets a second call pass over this block.
    if (s_AssetCatalogHandler)
    {
        if (FileSystem* fs = GetFileSystem())
            fs->Unmount(s_AssetCatalogHandler);
        VELMO_DELETE(s_AssetCatalogHandler, kMemPermanent);
        s_AssetCatalogHandler = nullptr;
    }
    // Takes things down from the top: the player goes first, then the built-in textures and
    // display surfaces while the device they belong to still exists, then the device, and the
    // runtime last.
    PlayerCleanup(true);
    CleanupGraphicsStartupHooks();
    ClearBuiltinTextures();
    ReleaseDisplaysEngineSurfaces();
    DestroyGfxDevice();
    RuntimeCleanup();
}
