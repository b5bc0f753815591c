/*
 * Keeps one table of optional replacements for start-up steps and runs the engine's own version
 * where an entry is empty. Several installers can fill the table in turn, and the phases read it
 * when they need a step. A replacement for the managed runtime or the graphics device runs instead
 * of the default, not in addition to it. The default graphics path first hands the device layer
 * its hooks, then creates the device and finally connects the modules that draw with it.
 */
#include "Runtime/Plugins/PluginRegistry.h"
#include "Runtime/Misc/Startup/StartupServices.h"

#include "Runtime/Camera/CameraRenderServices.h"

#include "Managed/VelmoEngine/VelmoEngineAssembly.h"
#include "Runtime/Mono/Registration/ModuleRegistration.h"
#include "Runtime/Mono/Registration/InternalCallRegistration.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/SinglePassStereo.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PluginInterfaceRegistry.h"
#include "Runtime/Graphics/AsyncUploadManager.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/GpuFencePool.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Callbacks/ModuleCallbacks.h"
#include "Runtime/Misc/Startup/GraphicsStartupHooks.h"
#include "Runtime/Misc/Startup/ShellInterface.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Utilities/Argv.h"

namespace
{
StartupServices s_Services;

// A null source leaves the target alone, so partial tables add up: the splash screen's install
// sets five entries and keeps an initializeGfxDevice that is already there. An entry therefore
// cannot be cleared this way, only with ResetStartupServices.
template<class T>
void Take(T& target, T source)
{
    if (source)
        target = source;
}
}

void InstallStartupServices(const StartupServices& s)
{
    // Each entry is copied by name; a new field of StartupServices needs its own line here or its
    // installs are silently lost.
    StartupServices& d = s_Services;
    Take(d.initializeManagedRuntime, s.initializeManagedRuntime);
    Take(d.registerExtraClasses, s.registerExtraClasses);
    Take(d.initializeGfxDevice, s.initializeGfxDevice);
    Take(d.gpuNotSupportedReason, s.gpuNotSupportedReason);
    Take(d.initializeGraphicsState, s.initializeGraphicsState);
    Take(d.cleanupGraphicsState, s.cleanupGraphicsState);
    Take(d.createScreenGraphicsResources, s.createScreenGraphicsResources);
    Take(d.setShaderTimeParameters, s.setShaderTimeParameters);
    Take(d.beginSplashScreen, s.beginSplashScreen);
    Take(d.isSplashScreenFinished, s.isSplashScreenFinished);
    Take(d.isSplashScreenFinishing, s.isSplashScreenFinishing);
    Take(d.restartSplashFinalFade, s.restartSplashFinalFade);
    Take(d.setSplashTimingHeld, s.setSplashTimingHeld);
}

const StartupServices& GetStartupServices() { return s_Services; }

// Not to be called while a replaced managed runtime is up: CleanupManagedRuntime reads the table
// to tell who started it.
void ResetStartupServices() { s_Services = StartupServices(); }

namespace Startup
{
bool InitializeManagedRuntime(const char* assemblyFolder, const char* configFolder, int argc, const char** argv)
{
    // Set ahead of the branch so that a replacement runtime finds the module registration too.
    SetModuleRegistrationFunction(&RegisterAllModules);
    if (s_Services.initializeManagedRuntime)
        return s_Services.initializeManagedRuntime(assemblyFolder, configFolder, argc, argv);
    // The assembly and the internal calls are declared before the runtime starts, so that it can
    // find them as it loads.
    DeclareVelmoEngineAssembly();
    SetScriptingInternalCallRegistration(&RegisterAllInternalCalls);
    return InitializeScriptingRuntime(configFolder, assemblyFolder, argc, argv);
}

void CleanupManagedRuntime()
{
    // Ends only a runtime the default path started; a replacement has to end its own.
    if (!s_Services.initializeManagedRuntime)
        CleanupScriptingRuntime();
}

bool InitializeGfxDevice()
{
    // A replacement skips everything below, including the hooks and InstallGraphicsStartupHooks,
    // so it must set up whatever it needs of them.
    if (s_Services.initializeGfxDevice)
        return s_Services.initializeGfxDevice();
    // Success without a device: true does not promise that one exists, which is why code such as
    // PendingTextureUpload checks for it.
    if (IsBatchmode() || GetShellRenderingAPI() == 0)
        return true;
    // The stereo block of every device names its built-in buffers by these ids.
    ResolveStereoPropertyIDs([](const char* name) -> int32_t { return PropertyNameToID(name); });
    RegisterGfxDeviceGLES();
    // The client the threading modes 1 and 2 create over a device that allows them.
    RegisterGfxDeviceClient();
    // Starts from the current hooks so that entries not named here are kept.
    GfxDeviceStartupHooks hooks = GetGfxDeviceStartupHooks();
    hooks.getShellRenderingAPI = &GetShellRenderingAPI;
    hooks.notifyGfxInited = &NotifyGfxInited;
    hooks.createGpuFenceQueue = [] { CreateGpuFencePool(); };
    hooks.destroyGpuFenceQueue = &DestroyGpuFencePool;
    hooks.processGpuFenceQueue = &ProcessCurrentGpuFencePool;
    hooks.releaseGpuFence = &ReleaseGpuFence;
    // The device layer passes plain integers; the lambda turns them into the upload manager's
    // types.
    hooks.processAsyncUploads = [](GfxDevice& device, int timeSliceMs, int bufferSizeMiB, int stopTexture) {
        GetAsyncUploadManager().AsyncResourceUpload(device, timeSliceMs, bufferSizeMiB, TextureID(stopTexture));
    };
    hooks.waitForAsyncUpload = [](GfxDevice& device, int texture, void* request, uint64_t generation,
                                  int bufferSizeMiB) {
        const AsyncUploadHandle handle = {static_cast<AsyncUploadCommand*>(request), static_cast<uint32_t>(generation)};
        GetAsyncUploadManager().SyncAsyncResourceUpload(device, TextureID(texture), handle, bufferSizeMiB);
    };
    // Each frame's end starts a new frame of dynamic geometry: without it
    // every chunk takes a new buffer slot and the buffers pile up.
    hooks.nextGeometryFrameNumber = &DynamicVBO::AdvanceMainThreadFrame;
    hooks.getPluginRenderEvents = &GetPluginRenderEventCallbacks;
    hooks.queryRenderPlugins = &QueryRenderPlugins;
    SetGfxDeviceStartupHooks(hooks);
    // The leading :: picks the global function; without it this function would call itself. The
    // hooks are set by now because creating the device may already use them.
    if (!::InitializeGfxDevice())
        return false;
    InstallGfxDevicePlayerRenderServices();
    InstallCameraPlayerRenderServices();
    // Comes before the startup hooks, whose default texture provider reads the built-in texture
    // slots.
    InitializeBuiltinTextures();
    InstallGraphicsStartupHooks();
    return true;
}

// Judged by a single entry, which stays null when the splash screen is suppressed and nobody else
// installs it.
bool IsSplashScreenInstalled() { return s_Services.isSplashScreenFinished != nullptr; }
}
