#include "Runtime/Misc/Startup/ShellInterface.h"

#include <cstdlib>
#include <unistd.h>

#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Utilities/PlatformDevice.h"

namespace
{
ShellInterface s_Shell;
}

void SetShellInterface(const ShellInterface& shell)
{
    s_Shell = shell;
    SetFramerateChangeNotification(&NotifyFramerateChange);
}

const ShellInterface& GetShellInterface() { return s_Shell; }

void ResetShellInterface() { s_Shell = ShellInterface(); }

void NotifyGfxInited()
{
    if (s_Shell.notifyGfxInited)
        s_Shell.notifyGfxInited();
}

void NotifyPresent(const FrameStatistics& stats)
{
    if (s_Shell.notifyPresent)
        s_Shell.notifyPresent(stats);
}

void NotifyFramerateChange(int frameRate)
{
    if (s_Shell.notifyFramerateChange)
        s_Shell.notifyFramerateChange(frameRate);
}

void ShellQuitApplication()
{
    if (s_Shell.quitApplication)
    {
        s_Shell.quitApplication();
        return;
    }
    exit(0);
}

int GetDisplayCount() { return s_Shell.getDisplayCount ? s_Shell.getDisplayCount() : 1; }

void GetDisplaySystemSize(void* screen, int* width, int* height)
{
    if (s_Shell.getDisplaySystemSize)
        s_Shell.getDisplaySystemSize(screen, width, height);
}

void GetDisplayRenderingSize(void* screen, int* width, int* height)
{
    if (s_Shell.getDisplayRenderingSize)
        s_Shell.getDisplayRenderingSize(screen, width, height);
}

void StartDisplaysFrame()
{
    if (s_Shell.startDisplaysFrame)
        s_Shell.startDisplaysFrame();
}

void ReleaseDisplaysEngineSurfaces()
{
    if (s_Shell.releaseDisplaysEngineSurfaces)
        s_Shell.releaseDisplaysEngineSurfaces();
}

void* GetMainDisplayEAGLContext() { return s_Shell.getMainDisplayEAGLContext ? s_Shell.getMainDisplayEAGLContext() : nullptr; }

void StartMotionSensors()
{
    if (s_Shell.startMotionSensors)
        s_Shell.startMotionSensors();
}

void UpdateMotionSensors()
{
    if (s_Shell.updateMotionSensors)
        s_Shell.updateMotionSensors();
}

void StopGyroUpdates()
{
    if (s_Shell.stopGyroUpdates)
        s_Shell.stopGyroUpdates();
}

bool MotionHasGyro() { return s_Shell.motionHasGyro ? s_Shell.motionHasGyro() : false; }

void UpdateJoysticks()
{
    if (s_Shell.updateJoysticks)
        s_Shell.updateJoysticks();
}

const char* GetBundlePath()
{
    if (s_Shell.getBundlePath)
        return s_Shell.getBundlePath();
    // Computed once and kept, like the shell's own answer.
    static char* s_CurrentDirectory = getcwd(nullptr, 0);
    return s_CurrentDirectory ? s_CurrentDirectory : ".";
}

const char* GetLibraryPath() { return s_Shell.getLibraryPath ? s_Shell.getLibraryPath() : nullptr; }
const char* GetCachesPath() { return s_Shell.getCachesPath ? s_Shell.getCachesPath() : nullptr; }

int QueryProcessorCount() { return s_Shell.queryProcessorCount ? s_Shell.queryProcessorCount() : GetProcessorCount(); }

const char* QueryPreferredLanguage() { return s_Shell.queryPreferredLanguage ? s_Shell.queryPreferredLanguage() : nullptr; }
