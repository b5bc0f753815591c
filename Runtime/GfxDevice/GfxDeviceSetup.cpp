// The process's graphics device: the current and real device globals, the
// real-device thread, the threading mode, backend registration, creation at
// graphics start-up and destruction at shutdown.

#include "Runtime/GfxDevice/GfxDevice.h"

#include <atomic>

#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/PlatformDevice.h"
#include "Runtime/GfxDevice/ComputeSkinning.h"

namespace
{
// The current device is the one the engine calls, the real device is the backend. In direct modes
// both name the same object.
GfxDevice* s_CurrentDevice = nullptr;
GfxDevice* s_RealDevice = nullptr;
// Written when the worker takes the backend over or hands it back, read by
// any thread.
std::atomic<ThreadId> s_RealDeviceThread;
// Tells whether s_RealDeviceThread has been set. It is stored after the thread with release order,
// so a reader that sees true also sees the thread.
std::atomic<bool> s_HasRealDeviceThread(false);
// The mode in effect, which creation may change to suit the renderer; the requested mode below is
// only an input to that choice.
int s_ThreadingMode = kGfxThreadingModeDirect;
int s_RequestedThreadingMode = kGfxThreadingModeNotForced;

enum { kMaxRendererId = 32, kEndOfFramePlayerLoopSlot = 72 };
// Static storage starts as null, so a renderer nobody registered has no factory.
GfxDeviceFactory s_Factories[kMaxRendererId];
GfxClientDeviceFactory s_ClientFactory = nullptr;

void DestroyDevice(GfxDevice* device)
{
    VELMO_DELETE(device, kMemGfxDevice);
}

// Start-up hooks left unset are skipped.
void CallHook(void (*hook)())
{
    if (hook != nullptr)
        hook();
}
}

// ---- Globals

bool HasGfxDevice() { return s_CurrentDevice != nullptr; }
// Requires a device. Code that can run before creation or after destruction must use the unchecked
// getter or test HasGfxDevice.
GfxDevice& GetGfxDevice() { return *s_CurrentDevice; }
GfxDevice* GetGfxDeviceUnchecked() { return s_CurrentDevice; }
// Replaces the pointer only: the earlier device is not destroyed and the real-device global is
// left alone.
void SetGfxDevice(GfxDevice* device) { s_CurrentDevice = device; }
GfxDevice& GetRealGfxDevice() { return *s_RealDevice; }
GfxDevice* GetRealGfxDeviceUnchecked() { return s_RealDevice; }
void SetRealGfxDevice(GfxDevice* device) { s_RealDevice = device; }

// False on every thread until a real-device thread has been set.
bool IsRealGfxDeviceThread()
{
    return s_HasRealDeviceThread.load(std::memory_order_acquire) &&
           pthread_equal(s_RealDeviceThread.load(std::memory_order_relaxed), CurrentThreadID()) != 0;
}

// Does not consult the flag, so the value has meaning only after SetRealGfxDeviceThread.
ThreadId GetRealGfxDeviceThread() { return s_RealDeviceThread.load(std::memory_order_relaxed); }

void SetRealGfxDeviceThread(ThreadId thread)
{
    s_RealDeviceThread.store(thread, std::memory_order_relaxed);
    s_HasRealDeviceThread.store(true, std::memory_order_release);
    // A device that becomes the real one later misses this notice, so whoever installs it must set
    // the thread again, as CreateThreadedClientDevice does.
    if (s_RealDevice != nullptr)
        s_RealDevice->OnRealDeviceThreadChanged(thread);
}

int GetRequestedGfxThreadingMode() { return s_RequestedThreadingMode; }
void SetRequestedGfxThreadingMode(int mode) { s_RequestedThreadingMode = mode; }
int GetGfxThreadingMode() { return s_ThreadingMode; }
void SetGfxThreadingMode(int mode) { s_ThreadingMode = mode; }

// ---- Backend registration

void RegisterGfxDeviceFactory(int renderer, GfxDeviceFactory factory)
{
    if (renderer >= 0 && renderer < kMaxRendererId)
        s_Factories[renderer] = factory;
}

GfxDeviceFactory GetGfxDeviceFactory(int renderer)
{
    return (renderer >= 0 && renderer < kMaxRendererId) ? s_Factories[renderer] : nullptr;
}

void RegisterGfxClientDeviceFactory(GfxClientDeviceFactory factory) { s_ClientFactory = factory; }

// ---- Options and mode choice

void ParseGfxThreadingOptions()
{
    // The first match wins, so direct beats st and st beats mt when several are given. With none
    // of them the requested mode stays as it was.
    if (HasCommandLineArgument("force-gfx-direct"))
        s_RequestedThreadingMode = kGfxThreadingModeDirect;
    else if (HasCommandLineArgument("force-gfx-st"))
        s_RequestedThreadingMode = kGfxThreadingModeNonThreadedClient;
    else if (HasCommandLineArgument("force-gfx-mt"))
        s_RequestedThreadingMode = kGfxThreadingModeThreaded;
}

// A forced mode overrides everything. Otherwise a non-interactive session gets the non-threaded
// client, and threading needs both the player setting and at least two processors.
static int ChooseGfxThreadingMode()
{
    if (s_RequestedThreadingMode != kGfxThreadingModeNotForced)
        return s_RequestedThreadingMode;
    if (!IsInteractiveSession())
        return kGfxThreadingModeNonThreadedClient;
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    // Missing settings do not rule out threading; only settings that turn it off do.
    if (settings != nullptr && !settings->GetMobileMTRenderingBaked())
        return kGfxThreadingModeDirect;
    if (GetProcessorCount() < 2)
        return kGfxThreadingModeDirect;
    return kGfxThreadingModeThreaded;
}

int FitGfxThreadingModeToRenderer(int mode, int renderer)
{
    switch (renderer)
    {
        // These renderers keep the mode they are given, apart from a direct request handled below;
        // any other renderer runs direct.
        case 2: case 4: case 12: case 13: case 14: case 16: case 18: case 20: case 21: case 22: case 23:
            break;
        default:
            return kGfxThreadingModeDirect;
    }
    if (mode != kGfxThreadingModeDirectRequested)
        return mode;
    // A direct request survives for these four only: renderer 13 keeps it, while renderer 2 gets
    // the threaded fallback, which CreateThreadedClientDevice treats as threaded.
    const bool keepsDirect = renderer == 13 || renderer == 18 || renderer == 21 || renderer == 23;
    return keepsDirect ? kGfxThreadingModeDirectRequested : kGfxThreadingModeThreadedFallback;
}

static int RendererForShellAPI(int api)
{
    switch (api)
    {
        case kShellRenderingAPIOpenGLES2: return kGfxRendererOpenGLES20;
        case kShellRenderingAPIOpenGLES3: return kGfxRendererOpenGLES3x;
        case kShellRenderingAPIMetal: return kGfxRendererMetal;
        // An unknown shell API maps to the null renderer, for which CreateRealGfxDevice makes no
        // device.
        default: return kGfxRendererNull;
    }
}

// ---- Creation

GfxDevice* CreateRealGfxDevice(int renderer)
{
    // Set before the factory runs, so backend code that asks IsRealGfxDeviceThread during
    // construction gets true on this thread.
    SetRealGfxDeviceThread(CurrentThreadID());
    switch (renderer)
    {
        case kGfxRendererOpenGLES20:
        case kGfxRendererOpenGLES3x:
        case kGfxRendererOpenGLCore:
        case kGfxRendererMetal:
            break;
        default:
            return nullptr;
    }
    GfxDeviceFactory factory = GetGfxDeviceFactory(renderer);
    // Null when no backend is registered for the renderer. The result is not stored in the
    // real-device global; that is left to the caller.
    return factory != nullptr ? factory(renderer) : nullptr;
}

GfxDevice* CreateThreadedClientDevice(int renderer, int flags)
{
    const int mode = s_ThreadingMode;
    const bool wantsClient = mode != kGfxThreadingModeDirect && mode != kGfxThreadingModeDirectRequested;
    if (wantsClient && s_ClientFactory != nullptr)
    {
        const bool threaded = mode == kGfxThreadingModeThreaded || mode == kGfxThreadingModeThreadedFallback;
        // A client device is returned without touching the real-device globals here.
        return s_ClientFactory(renderer, flags, threaded);
    }
    // Direct, or no client in this build: the backend device alone.
    GfxDevice* device = CreateRealGfxDevice(renderer);
    if (device == nullptr)
        return nullptr;
    // No client could be made, so the mode is lowered to match what was built; InitializeGfxDevice
    // tests it afterwards.
    if (wantsClient)
        s_ThreadingMode = kGfxThreadingModeDirect;
    SetRealGfxDevice(device);
    // CreateRealGfxDevice set the thread before this device was the real one, so it is set again
    // for the device to be notified.
    SetRealGfxDeviceThread(CurrentThreadID());
    return device;
}

GfxDevice* CreateGfxDeviceForRenderer(int renderer, int flags)
{
    const int previousMode = s_ThreadingMode;
    s_ThreadingMode = FitGfxThreadingModeToRenderer(previousMode, renderer);
    GfxDevice* device = CreateThreadedClientDevice(renderer, flags);
    // Fitting may have changed the mode for this renderer. Restoring it lets a caller try another
    // renderer from the original choice.
    if (device == nullptr)
        s_ThreadingMode = previousMode;
    return device;
}

// Returns null on failure with no current device set. On success the device, its caps, the
// start-up hooks and the end-of-frame callback are in place, in that order.
GfxDevice* InitializeGfxDevice()
{
    const GfxDeviceStartupHooks& hooks = GetGfxDeviceStartupHooks();
    s_ThreadingMode = ChooseGfxThreadingMode();
    GetEngineCallbacks().beforeGraphicsDeviceCreated.Invoke();
    // Remembered so that a failure removes the map only if this call made it.
    const bool createdMap = GetTextureIdMap() == nullptr;
    CreateTextureIDMap();

    const int api = hooks.getShellRenderingAPI != nullptr ? hooks.getShellRenderingAPI() : 0;
    GfxDevice* device = CreateGfxDeviceForRenderer(RendererForShellAPI(api), 0);
    if (device == nullptr)
    {
        // Nothing stays half created.
        if (createdMap)
            DestroyTextureIDMap();
        return nullptr;
    }

    // Must come before the caps update, which takes the renderer from the current device.
    SetGfxDevice(device);
    if (s_ThreadingMode == kGfxThreadingModeDirect)
    {
        SetRealGfxDevice(device);
        SetRealGfxDeviceThread(CurrentThreadID());
    }
    // Runs ahead of the hooks, so they find the derived flags settled.
    UpdateCapsAfterDeviceCreation(*GetGraphicsCaps());
    CallHook(hooks.createRenderTextureBookkeeping);
    if (GetGraphicsCaps()->hasGPUFences)
        CallHook(hooks.createGpuFenceQueue);
    CallHook(hooks.setBackBufferActive);
    GetPlayerLoopCallbacks().slots[kEndOfFramePlayerLoopSlot] = GfxDeviceEndOfFrame;
    CallHook(hooks.notifyGfxInited);
    return device;
}

// ---- Destruction

// Destroys the device `held` names and clears it, and `other` too when it
// names the same device; false when `held` names none.
static bool DestroyHeldDevice(GfxDevice*& held, GfxDevice*& other)
{
    GfxDevice* device = held;
    if (device == nullptr)
        return false;
    // Cleared before the destruction, so the second global does not name the device while it is
    // being torn down.
    if (other == device)
        other = nullptr;
    DestroyDevice(device);
    // Cleared only after the destruction, so code run by the destructor can still reach the device
    // through this global.
    held = nullptr;
    return true;
}

void DestroyGfxDevice()
{
    // The built-in compute kernels go with the device that made them.
    if (s_CurrentDevice != nullptr)
        ReleaseBuiltinSkinningComputeShader(*s_CurrentDevice);
    // In direct modes the current device is the real one: it is destroyed
    // once, here, and the real-device global must not keep the freed object.
    if (!DestroyHeldDevice(s_CurrentDevice, s_RealDevice))
        return;
    // The slot is emptied only if it still holds this callback; one installed by someone else is
    // kept.
    if (GetPlayerLoopCallbacks().slots[kEndOfFramePlayerLoopSlot] == GfxDeviceEndOfFrame)
        GetPlayerLoopCallbacks().slots[kEndOfFramePlayerLoopSlot] = nullptr;

    const GfxDeviceStartupHooks& hooks = GetGfxDeviceStartupHooks();
    // This teardown follows the device's destruction, so the texture map still exists while the
    // destructor runs.
    CallHook(hooks.releaseCapsFormatTables);
    DestroyTextureIDMap();
    CallHook(hooks.destroyRenderTextureBookkeeping);
    CallHook(hooks.destroyGpuFenceQueue);
}

// Where both globals name one device, this clears the current one as well, and a later
// DestroyGfxDevice returns early without running its teardown hooks.
void DestroyRealGfxDevice() { DestroyHeldDevice(s_RealDevice, s_CurrentDevice); }

// ---- Frame end

void GfxDeviceFrameMaintenance()
{
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (device == nullptr)
        return;
    const GfxDeviceStartupHooks& hooks = GetGfxDeviceStartupHooks();
    // The frame number comes from the hook; if it is unset, no new dynamic-VBO frame begins.
    if (hooks.nextGeometryFrameNumber != nullptr)
        device->BeginDynamicVBOFrame(hooks.nextGeometryFrameNumber());
    CallHook(hooks.processGpuFenceQueue);
}

void GfxDeviceEndOfFrame()
{
    GfxDevice* device = GetGfxDeviceUnchecked();
    // Such a device reports maintenance while rendering through the player services, so doing it
    // here too would advance the frame twice.
    if (device == nullptr || device->EndsFrameInRender())
        return;
    // Pending jobs are waited for before maintenance begins the next dynamic-VBO frame.
    device->WaitOnPendingJobFences();
    GfxDeviceFrameMaintenance();
}

// ---- Player frame rendering

namespace
{
// Without a device this and the next function answer true, so the player sees no invalid state to
// recover from; the other queries mostly answer false.
bool RenderIsDeviceStateValid() { return !HasGfxDevice() || GetGfxDevice().IsValidState(); }
bool RenderHandleInvalidDeviceState() { return !HasGfxDevice() || GetGfxDevice().HandleInvalidState(); }
bool RenderIsInsideFrame() { return HasGfxDevice() && GetGfxDevice().IsInsideFrame(); }
void RenderBeginFrame() { if (HasGfxDevice()) GetGfxDevice().BeginFrame(); }
void RenderEndFrame() { if (HasGfxDevice()) GetGfxDevice().EndFrame(); }
void RenderPresentFrame() { if (HasGfxDevice()) GetGfxDevice().PresentFrame(); }
bool RenderPresentsAtFrameEnd() { return HasGfxDevice() && GetGfxDevice().HandlesPresent(); }
void RenderSetInvertProjection(bool invert) { if (HasGfxDevice()) GetGfxDevice().SetInvertProjectionMatrix(invert); }
void RenderResetFrameStats() { if (HasGfxDevice()) GetGfxDevice().ResetFrameStats(); }
// True without a device, in agreement with GfxDeviceEndOfFrame, which does nothing in that case.
bool RenderMaintenanceWhileRendering() { return !HasGfxDevice() || GetGfxDevice().EndsFrameInRender(); }
bool RenderGetSRGBWrite() { return HasGfxDevice() && GetGfxDevice().GetSRGBWrite(); }
void RenderSetSRGBWrite(bool enabled) { if (HasGfxDevice()) GetGfxDevice().SetSRGBWrite(enabled); }
void RenderSetActiveDisplay(int display) { if (HasGfxDevice()) GetGfxDevice().SetActiveDisplay(display); }
}

void InstallGfxDevicePlayerRenderServices()
{
    // Works on a copy of the installed services, so entries not assigned below keep their values,
    // and the set is handed back in one call at the end.
    PlayerRenderServices services = GetPlayerRenderServices();
    services.isDeviceStateValid = &RenderIsDeviceStateValid;
    services.handleInvalidDeviceState = &RenderHandleInvalidDeviceState;
    services.isInsideFrame = &RenderIsInsideFrame;
    services.beginFrame = &RenderBeginFrame;
    services.endFrame = &RenderEndFrame;
    services.presentFrame = &RenderPresentFrame;
    services.presentsAtFrameEnd = &RenderPresentsAtFrameEnd;
    services.setInvertProjectionMatrix = &RenderSetInvertProjection;
    services.resetFrameStats = &RenderResetFrameStats;
    services.frameMaintenanceWhileRendering = &RenderMaintenanceWhileRendering;
    services.frameMaintenance = &GfxDeviceFrameMaintenance;
    services.getSRGBWrite = &RenderGetSRGBWrite;
    services.setSRGBWrite = &RenderSetSRGBWrite;
    services.setActiveDisplay = &RenderSetActiveDisplay;
    SetPlayerRenderServices(services);
}

bool GfxDeviceHasGPUFencePassed(GPUFenceHandle fence)
{
    GfxDevice* real = GetRealGfxDeviceUnchecked();
    // With no real device a fence counts as passed, so code waiting on it does not wait forever.
    return real == nullptr || real->HasGPUFencePassed(fence);
}

void GfxDeviceReleaseGPUFence(GPUFenceHandle fence)
{
    if (GfxDevice* real = GetRealGfxDeviceUnchecked())
        real->ReleaseGPUFence(fence);
}

void GfxDeviceWaitOnPendingJobFences()
{
    // Job fences are asked of the current device, whereas the GPU fence functions above go to the
    // real one.
    if (GfxDevice* device = GetGfxDeviceUnchecked())
        device->WaitOnPendingJobFences();
}
