// velmo-player: plays a bundle folder (one holding "Data") in a window, or
// headless, until it is told to quit. See PlayerOptions.h for the options.
#include "Assets/External/BrixReachKit/Plugins/iOS/BNShellHooks.h"
#include "Classes/DeviceSettings.h"
#include "Classes/ShellBindings.h"
#include "Classes/PlayerOptions.h"
#include "Platform/Clock/Clock.h"
#include "Classes/PlayerSession.h"
#include "Classes/RenderingAPI.h"
#include "Classes/ShellAssert.h"
#include "Classes/UncaughtException.h"
#include "Classes/UI/VelmoView.h"
#include "Classes/Velmo/DisplayManager.h"
#include "Classes/Velmo/VelmoAppController.h"
#include "Managed/Game/GameAssembly.h"
#ifdef VELMO_GAME_TEST_SCRIPTS
// The game tests' script assembly, in the test player only.
void DeclareGameTestScriptsAssembly();
#endif
#include "Managed/Samples/SampleScripts.h"
#include "Managed/VelmoEngine.UI/UIAssembly.h"
#include "Platform/Image/PNGFile.h"
#include "Platform/Metal/MetalDevice.h"
#include "Platform/Metal/MetalObject.h"
#include "Platform/Shell/ShellDisplayLink.h"
#include "Platform/Shell/ShellInputScript.h"
#include "Platform/Shell/ShellRunLoop.h"
#include "Platform/Shell/ShellWindow.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/Drawing/SplashScreen.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/Startup/EngineEntryPoints.h"
#include "Runtime/Misc/Startup/ShellInterface.h"
#include "Runtime/Utilities/PlatformBridge.h"
#include "Runtime/Utilities/Random.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
    FILE* gLogFile = nullptr;
    const char kRegisteredModulesMarker = 0;

    // The engine's console lines: standard output, and the log file.
    int LogToSystemConsole(int logType, const char* format, va_list args)
    {
        va_list copy;
        va_copy(copy, args);
        vfprintf(stdout, format, args);
        fflush(stdout);
        if (gLogFile != nullptr)
        {
            vfprintf(gLogFile, format, copy);
            fflush(gLogFile);
        }
        va_end(copy);
        return 1;
    }

    void ShellLog(const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        LogToSystemConsole(0, format, args);
        va_end(args);
    }

    bool IsDebuggerAttachedToConsole()
    {
        FILE* status = fopen("/proc/self/status", "r");
        if (status == nullptr)
            return false;
        char line[256];
        int tracer = 0;
        while (fgets(line, sizeof(line), status) != nullptr)
            if (sscanf(line, "TracerPid: %d", &tracer) == 1)
                break;
        fclose(status);
        return tracer != 0;
    }

    void ShellLogText(const char* text)
    {
        ShellLog("%s", text);
    }

    void InitShellEnvironment()
    {
        InstallUncaughtExceptionHook(&ShellLogText);
        // Under a debugger the engine keeps its default output.
        if (!IsDebuggerAttachedToConsole())
            SetLogOutputCallback(LogToSystemConsole, 0);
    }

    void RegisterShellFeatures()
    {
        // Precise stylus details stay off.
        SetStylusDetails(false);
    }

    const uint32_t kVirtualClockSeed = 0x5eed1234u;

    // On the virtual clock every scene wakes with the scripts' draws started
    // afresh from the run's seed: a room then draws the same values however
    // it was reached and whatever the rooms before it drew, so a scripted
    // play of the building meets each room as that room's own script,
    // played from the boot scene, does.
    void RestartDrawsForScene(int, void*, int) { SeedGlobalRandom(kVirtualClockSeed); }

    bool MakeFolder(const std::string& path)
    {
        if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST)
            return true;
        ShellLog("Could not create the folder '%s': %s\n", path.c_str(), strerror(errno));
        return false;
    }

}

int main(int argc, char** argv)
{
    StartStartupClock();

    PlayerOptions options;
    std::string error;
    if (!ParsePlayerOptions(argc, argv, options, error))
    {
        fprintf(stdout, "   %s\n", error.c_str());
        fprintf(stderr, "%s", PlayerUsageText());
        return 1;
    }
    if (options.help)
    {
        fputs(PlayerUsageText(), stdout);
        return 0;
    }
    if (!options.logPath.empty())
    {
        gLogFile = fopen(options.logPath.c_str(), "w");
        if (gLogFile == nullptr)
        {
            fprintf(stdout, "   could not open the log file %s: %s\n", options.logPath.c_str(), strerror(errno));
            return 1;
        }
        SetShellLogFile(gLogFile);
    }
    if (!options.screenshotDir.empty() && !MakeFolder(options.screenshotDir))
        return 1;
    ShellInputScript script;
    if (!options.inputPath.empty() && !LoadShellInputScript(options.inputPath.c_str(), script))
    {
        fprintf(stdout, "   could not read the input script %s\n", options.inputPath.c_str());
        return 1;
    }

    if (!options.deviceModel.empty())
        Shell::SetDeviceModelOverride(options.deviceModel.c_str());
    if (options.noSplash)
        SetSplashScreenSuppressed(true);

    char resolved[PATH_MAX];
    Shell::SetBundlePath(realpath(options.bundlePath.c_str(), resolved) != nullptr ? resolved : options.bundlePath.c_str());

    // The script assemblies this player carries: the sample bundle's and
    // the game's (a test player adds the game tests' own).
    DeclareSampleScriptsAssembly();
    DeclareGameScriptsAssembly();
    // The UI library's assembly, which scenes' UI components name.
    DeclareVelmoEngineUIAssembly();
#ifdef VELMO_GAME_TEST_SCRIPTS
    DeclareGameTestScriptsAssembly();
#endif
    InitShellEnvironment();
    InstallShellInterface();
    // Before any scene loads its cameras and lights: their command-buffer
    // lists come from this library.
    InstallCameraCommandBufferHooks();
    std::vector<const char*> engineArgs;
    for (const std::string& arg : options.engineArguments)
        engineArgs.push_back(arg.c_str());
    InitRuntimeFromCommandLine((int)engineArgs.size(), engineArgs.data());
    ShellLog("-> registered mono modules %p\n", (const void*)&kRegisteredModulesMarker);
    RegisterShellFeatures();
    signal(SIGPIPE, SIG_IGN);
    if (options.fixedDeltaTime > 0.0)
    {
        SetVirtualClockStep(options.fixedDeltaTime);
        // The virtual clock repeats exactly, and so must the scripts' draws.
        SeedGlobalRandom(kVirtualClockSeed);
        GetEngineCallbacks().beforeSceneAwake.Register(&RestartDrawsForScene);
    }
    if (options.clockTimeOfDay >= 0.0)
        Clock::SetLocalTimeOfDay(options.clockTimeOfDay);

    if (options.metal)
    {
        // The layer's default device answers no sample-count query: the
        // shell's compatibility shim gives it one.
        Metal::DeviceConfig config;
        config.sampleCountQuery = false;
        Metal::EnableDefaultDevice(config);
    }
    ShellRunLoop runLoop;
    InstallShellTerminationSignalHandlers();
    VelmoAppSettings settings;
    settings.bundlePath = Shell::GetBundlePath();
    settings.headless = options.headless;
    settings.fixedStep = options.fixedDeltaTime;
    settings.width = options.screenWidth;
    settings.height = options.screenHeight;
    for (int i = 0; i < 4; ++i)
        settings.safeAreaInsets[i] = options.safeAreaInsets[i];
    VelmoAppController* app = new VelmoAppController(runLoop, settings);
    // The maker's plug-ins: their shell hooks, before launch.
    BrixReachKitInstall();
    PlayerSession session(options, *app);
    if (!script.events.empty() || !script.windowEvents.empty())
        session.SetInputScript(script);
    session.Attach();
    {
        // Objects autoreleased outside a frame's own pool (start-up, the
        // run loop's other work) go at the end.
        Metal::AutoreleasePool pool;
        app->didFinishLaunching();
        runLoop.Run();
    }

    delete app;
    Shell::ReleaseRenderingAPI();
    // After the contexts: a window's contexts live on its display connection.
    ShellWindow::ShutdownWindowSystem();
    if (gLogFile != nullptr)
        fclose(gLogFile);
    return 0;
}
