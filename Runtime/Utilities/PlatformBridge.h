#pragma once
// The engine's side of the boundary with the application shell. Every call
// the engine makes into the shell goes through one table of function
// pointers, ShellInterface, that the shell fills at launch and installs with
// SetShellInterface before it calls the first engine entry point; the
// services of later subsystems the bridge reads (camera registry, graphics
// device statistics, scripts) go through accessors that may still be null.
// Every entry may stay null: with nothing installed every query answers
// false, 0 or empty, so the engine and its tests run without a shell.

#include <cstdint>

#include "Runtime/Containers/String.h"

// Per-frame counters handed to the shell's present callback.
struct FrameStatistics
{
    int32_t drawCalls = 0;
    int32_t batches = 0;
    int32_t triangles = 0;
    int32_t vertices = 0;
    int32_t setPassCalls = 0;
    int32_t shadowCasters = 0;
    int32_t renderTextureChanges = 0;
    int32_t usedTextureCount = 0;
    int64_t usedTextureBytes = 0;
    // The player's own per-frame record.
    float frameTime = 0.0f;
    float cpuTime = 0.0f;
    float gpuTime = 0.0f;
};

// The shell implements the entries under names of its own and must not
// define functions with the names of the engine's null-checked wrappers
// (Runtime/Misc/Startup/ShellInterface.h: NotifyGfxInited, ...) or of the
// bridge functions below. All entries are called on the main thread, except
// notifyPresent and the main display's context accessors, which the graphics
// device may call on the thread that executes its commands.
struct ShellInterface
{
    // Graphics callbacks.
    void (*notifyGfxInited)() = nullptr;                            // the device exists (inside InitEngineGraphics)
    void (*notifyPresent)(const FrameStatistics& stats) = nullptr;   // present the finished frame
    void (*notifyFramerateChange)(int frameRate) = nullptr;         // scripts changed the target frame rate

    // Quit requested by scripts, after CleanupEngine: the shell's quit
    // handler, or the end of the process with status 0.
    void (*quitApplication)() = nullptr;

    // Displays. Screens are the opaque connections of the display list.
    int (*getDisplayCount)() = nullptr;
    void (*getDisplaySystemSize)(void* screen, int* width, int* height) = nullptr;
    void (*getDisplayRenderingSize)(void* screen, int* width, int* height) = nullptr;
    void (*startDisplaysFrame)() = nullptr;
    void (*releaseDisplaysEngineSurfaces)() = nullptr;               // CleanupEngine
    void* (*getMainDisplayEAGLContext)() = nullptr;

    // Rendering contexts of the shell, opaque to the engine.
    void* (*getMainRenderingContext)() = nullptr;
    void (*initMainDisplayRendering)() = nullptr;
    void* (*getMainDisplaySurfaceContext)() = nullptr;
    void* (*getDisplayManagerContext)() = nullptr;
    void (*setCurrentRenderingContext)(void* context) = nullptr;
    void* (*getCurrentRenderingContext)() = nullptr;

    // On-screen keyboard.
    void (*keyboardOpen)(int type, bool autocorrection, bool multiline, bool secure, bool alert, const char* text,
                         const char* placeholder) = nullptr;
    void (*keyboardShow)() = nullptr;
    void (*keyboardLoseFocus)() = nullptr;
    void (*keyboardSetText)(const char* text) = nullptr;
    core::string (*keyboardGetText)() = nullptr;
    bool (*keyboardIsActive)() = nullptr;
    int (*keyboardStatus)() = nullptr; // 0 editing, 1 done, 2 canceled
    bool (*keyboardExists)() = nullptr;
    void (*keyboardSetInputHidden)(bool hidden) = nullptr;
    void (*keyboardGetSelection)(int* start, int* length) = nullptr;

    // Orientation, home indicator, system gestures and screen sleep.
    void (*refreshEnabledOrientations)() = nullptr;
    void (*notifyHideHomeButtonChange)() = nullptr;
    void (*notifyDeferSystemGesturesChange)() = nullptr;
    bool (*isScreenSleepAllowed)() = nullptr;
    void (*setScreenSleepAllowed)(bool allowed) = nullptr;

    // Motion sensors and game controllers.
    void (*startMotionSensors)() = nullptr;                          // InitEngineGraphics
    void (*updateMotionSensors)() = nullptr;                         // BeforePlayerLoopFrame, every frame
    void (*stopGyroUpdates)() = nullptr;
    bool (*motionHasGyro)() = nullptr;
    void (*updateJoysticks)() = nullptr;

    // Folders. Strings belong to the shell and live for the process; null
    // when the shell cannot tell.
    const char* (*getBundlePath)() = nullptr;
    const char* (*getLibraryPath)() = nullptr;
    const char* (*getCachesPath)() = nullptr;
    const char* (*getDocumentsPath)() = nullptr;
    // Sets (exclude) or removes a file's backup-exclusion attribute; true on success.
    bool (*setNoBackupAttribute)(const char* path, bool exclude) = nullptr;

    // Device facts, with the same ownership of strings as the folders.
    float (*getDeviceDPI)() = nullptr;
    const char* (*getDeviceName)() = nullptr;
    const char* (*getSystemVersion)() = nullptr;
    const char* (*getDeviceModel)() = nullptr;
    const char* (*getVendorIdentifier)() = nullptr; // null when withheld
    int (*getDeviceGeneration)() = nullptr;
    int (*queryProcessorCount)() = nullptr;
    const char* (*queryPreferredLanguage)() = nullptr;
    // The rendering API the shell selected: 0 none, 2 OpenGL ES 2, 3 OpenGL ES 3, 4 Metal.
    int (*getSelectedRenderingAPI)() = nullptr;
    // Null-terminated list of the system fonts tried for missing glyphs.
    const char** (*getFallbackFontList)() = nullptr;
};

// Copies the table; a later call replaces the whole of it (an empty table
// takes the shell away again).
void SetShellInterface(const ShellInterface& shell);
const ShellInterface& GetShellInterface();

// Services of later subsystems, installed by them when they start.
struct EngineBridgeAccessors
{
    // Marks every registered camera for a screen change (camera registry).
    void (*markCamerasForScreenChange)() = nullptr;
    // The graphics device's counters of the frame; false without a device.
    bool (*getGfxDeviceFrameStats)(FrameStatistics& out) = nullptr;
    // The player's per-frame record (frame, CPU and GPU times).
    void (*getPlayerFrameStats)(FrameStatistics& out) = nullptr;
    // Sends the display list to the scripts and raises their event.
    void (*sendDisplayListToScripts)() = nullptr;
    // Sends the application-pause message with its flag to every active
    // game object.
    void (*sendApplicationPause)(bool paused) = nullptr;
    // The player settings' home-indicator flag and system-gesture edge mask.
    bool (*getHideHomeButton)() = nullptr;
    uint32_t (*getDeferSystemGesturesMode)() = nullptr;
    // The program that copies the final image to the shell's surface, made
    // and released by the graphics backend; srgb converts on the way.
    void* (*createSystemSurfaceBlitProgram)(bool srgb) = nullptr;
    void (*destroySystemSurfaceBlitProgram)(void* program) = nullptr;
    // 0 gamma, 1 linear, -1 without player settings; and whether the
    // graphics settings ask for the sRGB conversion of the final copy.
    int (*getActiveColorSpace)() = nullptr;
    bool (*wantsSRGBSurfaceBlit)() = nullptr;
};

void SetEngineBridgeAccessors(const EngineBridgeAccessors& accessors);
const EngineBridgeAccessors& GetEngineBridgeAccessors();

// Keyboard bridge.
class KeyboardOnScreen
{
public:
    KeyboardOnScreen(const core::string& text, int keyboardType, bool autocorrection, bool multiline, bool secure,
                     bool alert, const core::string& placeholder);
    ~KeyboardOnScreen();

    int GetKeyboardType() const { return m_KeyboardType; }
    const core::string& GetPlaceholder() const { return m_Placeholder; }

private:
    int m_KeyboardType;
    core::string m_Placeholder;
    bool m_Autocorrection;
    bool m_Multiline;
    bool m_Secure;
    bool m_Alert;
};

void HideKeyboard();
void SetKeyboardVisible(bool visible);
bool IsKeyboardActive();
bool IsKeyboardDone();
bool WasKeyboardCanceled();
bool CanGetKeyboardSelection();
core::string GetKeyboardText();
void SetKeyboardText(const core::string& text);
void SetKeyboardInputHidden(bool hidden);
void GetKeyboardSelection(int& start, int& length);

// Graphics-context bridge for the GLES backend. InitializeContextBridge keeps
// the shell's main context, makes the main display's context current (the
// display manager's when the display has none), tells the cameras and drops
// the blit program; true when a main context exists.
bool InitializeContextBridge();
void ActivateMainContext();
void DeactivateContext();
void* GetCurrentContext();
void* GetMainContext();
// Made once on first use (null without a backend).
void* GetSystemSurfaceBlitProgram();
void ReleaseSystemSurfaceBlitProgram();

// Hands the frame's statistics (graphics device counters, zero without a
// device, plus the player's record) to the shell's present entry.
void PresentFrameWithStats();

bool GetHideHomeButton();
uint32_t GetDeferSystemGesturesMode();

// Notifications from the shell, handled by the player loop.
void NotifyDisplaysChanged();
void NotifyApplicationPause();
void NotifyApplicationResume();
bool IsApplicationPausePending();
bool IsApplicationResumePending();
// Takes back a pause message that no frame has sent yet.
void WithdrawApplicationPause();
void ProcessPendingNotifications();

// Deferred updates for the shell, run on the main thread.
void SetShowKeyboardPending();
void NotifyHideHomeButtonChanged();
void NotifyDeferSystemGesturesChanged();
void SyncPlatformUIState();
