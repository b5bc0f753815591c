/*
 * Forwards engine calls to optional entries of the shell's function table. The table is looked up
 * again at every call, so an entry can appear or vanish between calls without the engine
 * registering anything anew. Most wrappers merely forward; releasing the display surfaces also has
 * to settle which thread owns the graphics device.
 */
#include "Runtime/Misc/Startup/ShellInterface.h"

#include <cstdlib>
#include <unistd.h>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Utilities/PlatformDevice.h"

namespace
{
const ShellInterface& Shell() { return GetShellInterface(); }
} // namespace

void NotifyGfxInited()
{
    if (Shell().notifyGfxInited)
        Shell().notifyGfxInited();
}

void NotifyPresent(const FrameStatistics& stats)
{
    if (Shell().notifyPresent)
        Shell().notifyPresent(stats);
}

void NotifyFramerateChange(int frameRate)
{
    if (Shell().notifyFramerateChange)
        Shell().notifyFramerateChange(frameRate);
}

void InstallShellNotifications()
{
    // The player loop holds this wrapper and not the shell's entry, so a shell without the entry
    // costs nothing but a check.
    SetFramerateChangeNotification(&NotifyFramerateChange);
}

void ShellQuitApplication()
{
    if (Shell().quitApplication)
    {
        // The shell may return before the process has ended, so callers must expect to go on
        // running after this call.
        Shell().quitApplication();
        return;
    }
    exit(0);
}

int GetDisplayCount() { return Shell().getDisplayCount ? Shell().getDisplayCount() : 1; }

// Callers should set width and height beforehand, since without an entry they keep their old
// values.
void GetDisplaySystemSize(void* screen, int* width, int* height)
{
    if (Shell().getDisplaySystemSize)
        Shell().getDisplaySystemSize(screen, width, height);
}

void GetDisplayRenderingSize(void* screen, int* width, int* height)
{
    if (Shell().getDisplayRenderingSize)
        Shell().getDisplayRenderingSize(screen, width, height);
}

void StartDisplaysFrame()
{
    if (Shell().startDisplaysFrame)
        Shell().startDisplaysFrame();
}

void ReleaseDisplaysEngineSurfaces()
{
    if (!Shell().releaseDisplaysEngineSurfaces)
        return;
    // The shell frees its surfaces on the real device. Under the threaded
    // device the worker may still be replaying a present into them, so this
    // thread takes the device (after everything queued has run) for the
    // release.
    GfxDevice* device = GetGfxDeviceUnchecked();
    // False without a device and on the thread that already runs the real one. The answer is kept
    // in a variable so that the release below matches the acquire exactly.
    const bool takeOwnership = device && !IsRealGfxDeviceThread();
    if (takeOwnership)
        device->AcquireThreadOwnership();
    Shell().releaseDisplaysEngineSurfaces();
    if (takeOwnership)
        device->ReleaseThreadOwnership();
}

void* GetMainDisplayEAGLContext() { return Shell().getMainDisplayEAGLContext ? Shell().getMainDisplayEAGLContext() : nullptr; }

void StartMotionSensors()
{
    if (Shell().startMotionSensors)
        Shell().startMotionSensors();
}

void UpdateMotionSensors()
{
    if (Shell().updateMotionSensors)
        Shell().updateMotionSensors();
}

void StopGyroUpdates()
{
    if (Shell().stopGyroUpdates)
        Shell().stopGyroUpdates();
}

bool MotionHasGyro() { return Shell().motionHasGyro ? Shell().motionHasGyro() : false; }

void UpdateJoysticks()
{
    if (Shell().updateJoysticks)
        Shell().updateJoysticks();
}

const char* GetBundlePath()
{
    if (Shell().getBundlePath)
        return Shell().getBundlePath();
    // Computed once and kept, like the shell's own answer.
    static char* s_CurrentDirectory = getcwd(nullptr, 0);
    return s_CurrentDirectory ? s_CurrentDirectory : ".";
}

const char* GetLibraryPath() { return Shell().getLibraryPath ? Shell().getLibraryPath() : nullptr; }
const char* GetCachesPath() { return Shell().getCachesPath ? Shell().getCachesPath() : nullptr; }

int QueryProcessorCount() { return Shell().queryProcessorCount ? Shell().queryProcessorCount() : GetProcessorCount(); }

const char* QueryPreferredLanguage() { return Shell().queryPreferredLanguage ? Shell().queryPreferredLanguage() : nullptr; }
