#pragma once
// The plain functions through which the application shell starts the
// engine, drives it one frame at a time, forwards the application's
// lifecycle events and shuts it down. Main thread only (the pause functions
// warn when called from another thread). A start-up failure prints
// "   <reason>" and ends the process with status 1.
//
// The shell calls them in this order: StartStartupClock (Runtime/Misc/
// PlatformServices.h), InitRuntimeFromCommandLine, InitEngineWithoutGraphics,
// InitEngineGraphics, LoadFirstScene, SetPlayerFocus, then per tick
// BeforePlayerLoopFrame, PlayerLoopFrame and SyncPlatformUIState
// (Runtime/Utilities/PlatformBridge.h), or PausedEngineFrame in place of
// the frame while the engine is paused; CleanupEngine at termination.

#include <cstdarg>

class AsyncOperation;
struct RenderSurfaceBase;

void InitRuntimeFromCommandLine(int argc, const char** argv);
void InitEngineWithoutGraphics(const char* bundlePath);
void InitEngineGraphics();
void LoadFirstScene();
void SetPlayerFocus(bool focused);
bool GetPlayerFocus();
void BeforePlayerLoopFrame();
void PlayerLoopFrame();
// One player-loop pass with the batch-mode flag set to the argument and
// rendering enabled as its negation; carries out a quit request at its end.
void PlayerLoopFrameImpl(bool batchMode);
void EngineWillPause();
void EngineWillResume();
void SetEnginePaused(int pause);
bool IsEnginePaused();
// The shell's frame while the engine is paused (a full-screen movie plays):
// no player loop runs, but the sound output goes on, and a recording of it
// keeps pace with the frames as the device does with the wall clock.
void PausedEngineFrame();
void HandleMemoryWarning();
void CleanupEngine();
// Prints a warning (no newline) when the caller is not the main thread.
void WarnIfPauseOffMainThread();

// The pause state: 0 running, 2 paused.
enum { kPlayerRunning = 0, kPlayerPaused = 2 };
void SetPlayerPause(int state, bool notify);
int GetPlayerPause();
// Writes the state without telling anyone (the player's shutdown).
void StorePlayerPauseState(int state);

// The first scene's load operation while it runs behind the splash screen.
AsyncOperation* GetFirstSceneLoadOperation();

// Rendering and settings entries of the shell.
int GetRequestedRenderingAPIs(int maxCount, int* codes);
void FlushGfxDeviceForOrientationChange();
// The shell rebuilt its surfaces: they become the device's back buffer (the
// device's thread ownership taken for the call when the caller is not its
// thread), their size the screen size, and the active render target.
void RecreateRenderingSurfaceEngine(RenderSurfaceBase* color, RenderSurfaceBase* depth);
int GetDisplayLinkFrameRate();
int GetIOSAppInBackgroundBehavior();
// The shell's log sink: it gets every console line (log type, format and
// arguments) and answers non-zero when it handled the line.
typedef int (*LogOutputCallback)(int logType, const char* format, va_list args);
void SetLogOutputCallback(LogOutputCallback callback, int userValue);
