#pragma once
// Services of subsystems above the player that the start-up and shut-down
// sequences call at fixed points: the managed runtime and its internal
// calls, the graphics device, the graphics-side engine state and the
// splash screen. Each subsystem installs its entries when it joins the
// build (InstallStartupServices); the sequences call every entry through the
// wrappers below, which treat a missing entry as a service with nothing to
// do. Main thread only.

struct StartupServices
{
    // Managed runtime: started with the assembly and configuration folders
    // and the runtime's argument list; false when it cannot start.
    bool (*initializeManagedRuntime)(const char* assemblyFolder, const char* configFolder, int argc, const char** argv) = nullptr;
    // Binds every engine internal call by name (right after the runtime start).
    void (*registerAllInternalCalls)() = nullptr;
    void (*cleanupManagedRuntime)() = nullptr;
    // Registers the scripting layer's engine classes (MonoBehaviour, MonoScript, ...).
    void (*registerScriptingClasses)() = nullptr;
    // The script execution-order table and the managed-attribute manager.
    void (*createScriptingSupport)() = nullptr;
    void (*destroyScriptingSupport)() = nullptr;
    // Calls a managed static method without arguments; exceptions logged.
    void (*callStaticMethod)(const char* nameSpace, const char* className, const char* methodName) = nullptr;

    // Graphics device.
    bool (*initializeGfxDevice)() = nullptr;
    bool (*hasGfxDevice)() = nullptr;
    void (*destroyGfxDevice)() = nullptr;
    void (*waitForGfxDeviceJobs)() = nullptr;
    void (*flushGfxDevice)() = nullptr;
    void (*beginFrameStats)() = nullptr;
    // Non-empty reason text when the GPU is not supported (null: supported).
    const char* (*gpuNotSupportedReason)() = nullptr;

    // Graphics-side engine state, in the order the graphics start makes it
    // (render-texture scale registry, frame timing, shader property state,
    // static vertex formats, the error shader, graphics-settings warm-up) and
    // its release.
    void (*initializeGraphicsState)() = nullptr;
    void (*cleanupGraphicsState)() = nullptr;
    // Screen manager's graphics-side resources.
    void (*createScreenGraphicsResources)() = nullptr;
    // Sets the global shader time parameters (-1: the time manager's time).
    void (*setShaderTimeParameters)(float time) = nullptr;

    // Splash screen. Without an installed splash screen the engine runs as
    // if the splash screen were disabled.
    void (*beginSplashScreen)() = nullptr;
    // True once the splash screen reached its finishing stage; the query
    // advances the splash timing.
    bool (*isSplashScreenFinished)() = nullptr;
    void (*restartSplashFinalFade)(float seconds) = nullptr;
    void (*setSplashTimingHeld)(bool held) = nullptr;

    // Audio's player-pause operation and stop of all sounds.
    void (*setAudioPaused)(bool paused) = nullptr;
    void (*stopAllAudio)() = nullptr;
    // Playable graphs of the director manager.
    void (*setPlayablesPaused)(bool paused) = nullptr;
};

// Installs the entries that are set in the argument; entries left null keep
// what an earlier call installed.
void InstallStartupServices(const StartupServices& services);
const StartupServices& GetStartupServices();
void ResetStartupServices();

// The calls of the sequences, in a namespace of their own so that they never
// clash with the services' own functions of the same names.
namespace Startup
{
bool InitializeManagedRuntime(const char* assemblyFolder, const char* configFolder, int argc, const char** argv); // true without a runtime
void RegisterAllInternalCalls();
void CleanupManagedRuntime();
bool InitializeGfxDevice(); // true without a device layer: the engine then runs without graphics
bool HasGfxDevice();
void DestroyGfxDevice();
void WaitForGfxDeviceJobs();
bool IsSplashScreenInstalled();
}
