#pragma once
// Services of subsystems that the start-up and shut-down sequences call at
// fixed points and that are not part of the build yet: the graphics-side
// engine state and the splash screen; and replacements for the managed
// runtime's start, the graphics device's creation and the GPU support check. Each subsystem installs its entries when it joins the build (InstallStartupServices); the sequences call every entry through the
// wrappers below, which treat a missing entry as a service with nothing to
// do. Main thread only.

struct StartupServices
{
    // Replaces the managed runtime's start (the engine assembly declared,
    // every internal call registered, the runtime booted with the assembly
    // and configuration folders); false when it cannot start.
    bool (*initializeManagedRuntime)(const char* assemblyFolder, const char* configFolder, int argc, const char** argv) = nullptr;
    // Registers classes beyond the engine's own (tests, plug-ins).
    void (*registerExtraClasses)() = nullptr;

    // Replaces the graphics device's creation (tests); false when it fails.
    bool (*initializeGfxDevice)() = nullptr;
    // Replaces the check of the device's caps (tests): non-empty reason text
    // when the GPU is not supported (null: supported).
    const char* (*gpuNotSupportedReason)() = nullptr;

    // Graphics-side engine state, in the order the graphics start makes it
    // (render-texture scale registry, frame timing, shader property state,
    // static vertex formats, the error shader, graphics-settings warm-up) and
    // its release.
    void (*initializeGraphicsState)() = nullptr;
    void (*cleanupGraphicsState)() = nullptr;
    // The screen manager's graphics-side resources.
    void (*createScreenGraphicsResources)() = nullptr;
    // Sets the global shader time parameters (-1: the time manager's time).
    void (*setShaderTimeParameters)(float time) = nullptr;

    // Splash screen. Without an installed splash screen the engine runs as
    // if the splash screen were disabled.
    void (*beginSplashScreen)() = nullptr;
    // True once the splash screen reached its finishing stage; the query
    // advances the splash timing.
    bool (*isSplashScreenFinished)() = nullptr;
    // True once the logos are through (the fade has begun); without this
    // entry the finished query stands in.
    bool (*isSplashScreenFinishing)() = nullptr;
    void (*restartSplashFinalFade)(float seconds) = nullptr;
    void (*setSplashTimingHeld)(bool held) = nullptr;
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
bool InitializeManagedRuntime(const char* assemblyFolder, const char* configFolder, int argc, const char** argv);
void CleanupManagedRuntime();
// In batch mode, and when the shell chose no rendering API, the engine runs
// without a device and this answers true. Otherwise the OpenGL ES backend is
// registered, the device layer creates the device for the shell's API and
// the frame's device steps are pointed at it; false when that fails.
bool InitializeGfxDevice();
bool IsSplashScreenInstalled();
}
