#pragma once
// The calls the engine makes into the application shell, as one table of
// function pointers the shell fills at launch (SetShellInterface), before it
// calls the first engine entry point. Every entry may stay null: the engine's
// wrapper below then does nothing and answers 0, false or null, so the
// engine and its tests run without a shell.
//
// The shell implements the entries under names of its own and must not
// define functions with the wrapper names below (NotifyGfxInited, ...); the
// engine calls only the wrappers. The on-screen keyboard, orientation
// refresh and home-indicator notifications stay in ShellCallbacks
// (Runtime/Utilities/PlatformBridge.h), which the shell installs with
// SetShellCallbacks.
//
// All entries are called on the main thread, except notifyPresent, which the
// graphics device calls on the thread that executes its commands.

struct FrameStatistics;

struct ShellInterface
{
    // Graphics callbacks.
    void (*notifyGfxInited)() = nullptr;                          // the device exists (inside InitEngineGraphics)
    void (*notifyPresent)(const FrameStatistics& stats) = nullptr; // present the finished frame
    void (*notifyFramerateChange)(int frameRate) = nullptr;       // scripts changed the target frame rate

    // Quit requested by scripts, after CleanupEngine: the shell's quit
    // handler, or the end of the process with status 0.
    void (*quitApplication)() = nullptr;

    // Displays. Screens are the opaque connections of the display list.
    int (*getDisplayCount)() = nullptr;
    void (*getDisplaySystemSize)(void* screen, int* width, int* height) = nullptr;
    void (*getDisplayRenderingSize)(void* screen, int* width, int* height) = nullptr;
    void (*startDisplaysFrame)() = nullptr;
    void (*releaseDisplaysEngineSurfaces)() = nullptr;             // CleanupEngine
    void* (*getMainDisplayEAGLContext)() = nullptr;

    // Motion sensors.
    void (*startMotionSensors)() = nullptr;                        // InitEngineGraphics
    void (*updateMotionSensors)() = nullptr;                       // BeforePlayerLoopFrame, every frame
    void (*stopGyroUpdates)() = nullptr;
    bool (*motionHasGyro)() = nullptr;
    void (*updateJoysticks)() = nullptr;

    // Folders (strings owned by the shell, kept for the process).
    const char* (*getBundlePath)() = nullptr;
    const char* (*getLibraryPath)() = nullptr;
    const char* (*getCachesPath)() = nullptr;

    // Device facts.
    int (*queryProcessorCount)() = nullptr;
    const char* (*queryPreferredLanguage)() = nullptr;
};

// Copies the table (a later call replaces it). The frame-rate notification
// of the player loop is pointed at NotifyFramerateChange here.
void SetShellInterface(const ShellInterface& shell);
const ShellInterface& GetShellInterface();
// Back to an empty table (tests).
void ResetShellInterface();

// Null-checked wrappers; the engine calls these.
void NotifyGfxInited();
void NotifyPresent(const FrameStatistics& stats);
void NotifyFramerateChange(int frameRate);
// Without a shell entry the process ends with status 0.
void ShellQuitApplication();

int GetDisplayCount();                // 1 without a shell
void GetDisplaySystemSize(void* screen, int* width, int* height);    // outputs untouched without a shell
void GetDisplayRenderingSize(void* screen, int* width, int* height); // outputs untouched without a shell
void StartDisplaysFrame();
void ReleaseDisplaysEngineSurfaces();
void* GetMainDisplayEAGLContext();

void StartMotionSensors();
void UpdateMotionSensors();
void StopGyroUpdates();
bool MotionHasGyro();
void UpdateJoysticks();

// Null without a shell, except GetBundlePath, which falls back to the
// process's current directory so that "Data" resolves beside it.
const char* GetBundlePath();
const char* GetLibraryPath();
const char* GetCachesPath();
int QueryProcessorCount();            // the machine's processor count without a shell
const char* QueryPreferredLanguage();
