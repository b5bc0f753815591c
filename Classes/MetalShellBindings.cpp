/*
 * Fills the table of hooks through which the Metal graphics device reaches the shell, then
 * registers the device's factory. The small adapters look up the display manager, the main display
 * or the app controller at each call and keep nothing themselves, so they also work before those
 * objects exist or after they are gone.
 */
#include "Classes/MetalShellBindings.h"

#include "Classes/RenderingAPI.h"
#include "Classes/Velmo/DisplayManager.h"
#include "Classes/Velmo/DisplaySurfaceMetal.h"
#include "Classes/Velmo/VelmoAppController.h"
#include "Platform/Metal/MetalDevice.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Misc/Startup/ShellInterface.h"
#include "Runtime/Plugins/PluginRegistry.h"

namespace
{
// The api check comes before surfaceMTL(), so a surface of another rendering API is never handed
// out as a Metal record.
VelmoDisplaySurfaceMTL* MainRecord()
{
    DisplayManager* manager = DisplayManager::Instance();
    DisplayConnection* main = manager != nullptr ? manager->mainDisplay() : nullptr;
    if (main == nullptr || main->surface() == nullptr || main->surface()->api != apiMetal)
        return nullptr;
    return main->surfaceMTL();
}

Metal::Device* RetainedDevice()
{
    // Goes through RetainRef so that the caller gets a reference of its own.
    return Metal::RetainRef(Shell::GetMetalDevice());
}

Metal::CommandQueue* MainCommandQueue()
{
    VelmoDisplaySurfaceMTL* record = MainRecord();
    return record != nullptr ? record->commandQueue : nullptr;
}

void MainDisplaySurfaces(RenderSurfaceBase** color, RenderSurfaceBase** depth)
{
    // Both outputs are written even without a Metal surface, so the caller never reads a stale
    // pointer.
    VelmoDisplaySurfaceMTL* record = MainRecord();
    *color = record != nullptr ? record->engineColorSurface : nullptr;
    *depth = record != nullptr ? record->engineDepthSurface : nullptr;
}

void EndMainDisplayFrameRendering()
{
    if (DisplayManager* manager = DisplayManager::Instance())
        manager->endFrameRendering();
}

// The device's present: the shell presents the finished frame.
void PresentFromDevice(const GfxDeviceStats&)
{
    // The device's own statistics are dropped; the callback gets an empty FrameStatistics.
    if (VelmoAppController* app = VelmoAppController::Current())
        app->callbackPresent(FrameStatistics());
}

int OSVersion()
{
    Metal::Device* device = Shell::GetMetalDevice();
    return device != nullptr ? device->GetConfig().osVersion : 110000;
}

// Plug-ins get the Metal device object when the device is made, no handle
// when it goes.
void DeviceEvent(GfxDevice*, int renderer, int event)
{
    // Only event 0 passes the device; any other event passes null.
    PluginsSetGraphicsDevice(event == 0 ? static_cast<void*>(GetMetalLayerDevice()) : nullptr, renderer, event);
}

Metal::Texture* AcquireDrawable(void* record)
{
    // The hook carries the record untyped, so it must be a VelmoDisplaySurfaceMTL pointer.
    return MetalAcquireDrawable(static_cast<VelmoDisplaySurfaceMTL*>(record));
}
} // namespace

void InstallMetalShellHooks()
{
    MetalShellHooks hooks;
    hooks.getDevice = RetainedDevice;
    hooks.getFrameworkBundle = Shell::GetMetalBundle;
    hooks.initializeRendering = InitMainDisplayRendering;
    hooks.installShims = InstallMetalCompatibilityShims;
    hooks.getCommandQueue = MainCommandQueue;
    hooks.getMainDisplaySurfaces = MainDisplaySurfaces;
    hooks.startFrameRendering = StartDisplaysFrameShell;
    hooks.endFrameRendering = EndMainDisplayFrameRendering;
    hooks.reportFrameStats = PresentFromDevice;
    hooks.getOSVersion = OSVersion;
    hooks.notifyDeviceEvent = DeviceEvent;
    hooks.acquireDrawable = AcquireDrawable;
    SetMetalShellHooks(hooks);
    // Comes last, so the hooks are in place before the factory can make a device.
    RegisterGfxDeviceMetal();
}
