#pragma once
// The engine's null-checked wrappers around the shell's table
// (ShellInterface in Runtime/Utilities/PlatformBridge.h, installed by the
// shell with SetShellInterface). Without an entry a wrapper does nothing and
// answers 0, false or null, except where noted below.

#include "Runtime/Utilities/PlatformBridge.h"

// Null-checked wrappers; the engine calls these.
void NotifyGfxInited();
void NotifyPresent(const FrameStatistics& stats);
void NotifyFramerateChange(int frameRate);
// Lets the player loop tell the shell of target frame-rate changes through
// NotifyFramerateChange, which reads the table at each call; a start-up step
// of the player, before scripts can change the rate.
void InstallShellNotifications();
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
