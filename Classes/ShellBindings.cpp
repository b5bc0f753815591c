#include "Classes/ShellBindings.h"

#include "Classes/DeviceSettings.h"
#include "Classes/RenderingAPI.h"
#include "Classes/Velmo/DisplayManager.h"
#include "Classes/Velmo/VelmoAppController.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/ShellSurfacesGLES.h"
#include "Runtime/Misc/PlatformServices.h"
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

// The OpenGL ES backend's side of the shell's surfaces.
SurfaceDescGLES BackendDescription(const RenderSurfaceDescription& d)
{
    SurfaceDescGLES desc;
    desc.width = (int32_t)d.width;
    desc.height = (int32_t)d.height;
    desc.depth = (int32_t)d.depth;
    desc.samples = (int32_t)d.samples;
    desc.backBuffer = (uint8_t)d.flag;
    desc.hasStencil = supportsPackedDepthStencil ? 1 : 0;
    return desc;
}

RenderSurfaceBase* BackendSystemColorSurface(RenderSurfaceBase* existing, bool color, uint32_t texture, uint32_t renderbuffer,
                                             uint32_t format, const RenderSurfaceDescription& d)
{
    return GLESCreateSystemColorSurface(existing, color, texture, renderbuffer, format, BackendDescription(d));
}

RenderSurfaceBase* BackendCreateOrReset(RenderSurfaceBase* existing, bool color, const RenderSurfaceDescription& d)
{
    return CreateOrResetRenderSurface(existing, color, BackendDescription(d));
}

void BackendBlit(RenderSurfaceBase* source, RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    BlitToSystemSurfaceBeforePresent(source, color, depth, IsLinearColorSpaceActive());
}

void BackendDestroy(RenderSurfaceBase* surface)
{
    DestroyRenderSurface(surface);
}

// What the OpenGL ES device asks of the shell. The device lives in the main
// display's context, the one every frame runs in.
void PrepareRenderingForDevice(int)
{
    InitMainDisplayRendering();
    Shell::SetCurrentEAGLContext(GetMainDisplayEAGLContextShell());
}

void MakeMainContextCurrent()
{
    Shell::SetCurrentEAGLContext(GetMainDisplayEAGLContextShell());
}

void ReleaseContextForDevice()
{
    Shell::SetCurrentEAGLContext(nullptr);
}

// The device's present: the shell presents the finished frame.
void PresentFromDevice(const GfxDeviceStats&)
{
    NotifyPresentShell(FrameStatistics());
}

void BackendRecreate(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebuffer)
{
    GLESSetBackBufferSurfaces(color, depth, framebuffer);
}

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

    EngineSurfaceFunctions surfaces;
    surfaces.createSystemColorSurface = BackendSystemColorSurface;
    surfaces.createOrResetRenderSurface = BackendCreateOrReset;
    surfaces.destroyRenderSurface = BackendDestroy;
    surfaces.attachSystemSurface = GLESAttachSystemSurface;
    surfaces.blitToSystemSurfaceBeforePresent = BackendBlit;
    surfaces.bindFramebuffer = GLESBindFramebuffer;
    surfaces.setCurrentContext = GLESSetCurrentContext;
    surfaces.isExtensionSupported = IsGLESExtensionSupported;
    surfaces.recreateRenderingSurfaceEngine = BackendRecreate;
    SetEngineSurfaceFunctions(surfaces);

    ShellHooksGLES hooks;
    hooks.getRenderingAPI = Shell::VelmoSelectedRenderingAPI;
    hooks.prepareRendering = PrepareRenderingForDevice;
    hooks.makeContextCurrent = MakeMainContextCurrent;
    hooks.releaseContext = ReleaseContextForDevice;
    hooks.reportFrameStats = PresentFromDevice;
    hooks.clearSystemSurfaces = ReleaseDisplaysEngineSurfacesShell;
    SetShellHooksGLES(hooks);
}

