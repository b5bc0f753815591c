#include "Classes/ShellBindings.h"

#include "Classes/DeviceSettings.h"
#include "Classes/RenderingAPI.h"
#include "Classes/Velmo/DisplayManager.h"
#include "Classes/Velmo/VelmoAppController.h"
#include "Runtime/Misc/Startup/ShellInterface.h"
#include "Runtime/Utilities/PlatformBridge.h"

namespace
{
void NotifyGfxInitedShell()
{
    if (VelmoAppController* app = VelmoAppController::Current())
        app->callbackGfxInited();
}

void NotifyPresentShell(const FrameStatistics& stats)
{
    if (VelmoAppController* app = VelmoAppController::Current())
        app->callbackPresent(stats);
}

void NotifyFramerateChangeShell(int rate)
{
    if (VelmoAppController* app = VelmoAppController::Current())
        app->callbackFramerateChange(rate);
}

void* MainDisplayContext() { return GetMainDisplayEAGLContextShell(); }
void* LaunchContext() { return Shell::GetEAGLContext(); }
void SetCurrentContext(void* context) { Shell::SetCurrentEAGLContext(static_cast<HeadlessGLContext*>(context)); }
void* CurrentContext() { return Shell::GetCurrentEAGLContext(); }

}

void InstallShellInterface()
{
    ShellInterface shell;
    shell.notifyGfxInited = NotifyGfxInitedShell;
    shell.notifyPresent = NotifyPresentShell;
    shell.notifyFramerateChange = NotifyFramerateChangeShell;
    shell.quitApplication = ShellQuitApplicationImpl;
    shell.getDisplayCount = GetDisplayCountShell;
    shell.getDisplaySystemSize = GetDisplaySystemSizeShell;
    shell.getDisplayRenderingSize = GetDisplayRenderingSizeShell;
    shell.startDisplaysFrame = StartDisplaysFrameShell;
    shell.releaseDisplaysEngineSurfaces = ReleaseDisplaysEngineSurfacesShell;
    shell.getMainDisplayEAGLContext = MainDisplayContext;
    shell.selectedRenderingAPI = Shell::VelmoSelectedRenderingAPI;
    shell.getBundlePath = Shell::GetBundlePath;
    shell.getDocumentsPath = Shell::GetDocumentsPath;
    shell.getLibraryPath = Shell::GetLibraryPath;
    shell.getCachesPath = Shell::GetCachesPath;
    shell.queryProcessorCount = Shell::QueryProcessorCount;
    shell.queryPreferredLanguage = Shell::QueryPreferredLanguage;
    SetShellInterface(shell);

    ShellCallbacks callbacks;
    callbacks.getDeviceDPI = Shell::GetDeviceDPI;
    callbacks.getMainRenderingContext = LaunchContext;
    callbacks.initMainDisplayRendering = InitMainDisplayRendering;
    callbacks.getMainDisplaySurfaceContext = MainDisplayContext;
    callbacks.getDisplayManagerContext = MainDisplayContext;
    callbacks.setCurrentRenderingContext = SetCurrentContext;
    callbacks.getCurrentRenderingContext = CurrentContext;
    SetShellCallbacks(callbacks);
}

