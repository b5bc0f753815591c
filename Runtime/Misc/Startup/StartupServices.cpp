#include "Runtime/Misc/Startup/StartupServices.h"

namespace
{
StartupServices s_Services;

template<class T>
void Take(T& target, T source)
{
    if (source)
        target = source;
}
}

void InstallStartupServices(const StartupServices& s)
{
    StartupServices& d = s_Services;
    Take(d.initializeManagedRuntime, s.initializeManagedRuntime);
    Take(d.registerAllInternalCalls, s.registerAllInternalCalls);
    Take(d.cleanupManagedRuntime, s.cleanupManagedRuntime);
    Take(d.registerScriptingClasses, s.registerScriptingClasses);
    Take(d.createScriptingSupport, s.createScriptingSupport);
    Take(d.destroyScriptingSupport, s.destroyScriptingSupport);
    Take(d.callStaticMethod, s.callStaticMethod);
    Take(d.initializeGfxDevice, s.initializeGfxDevice);
    Take(d.hasGfxDevice, s.hasGfxDevice);
    Take(d.destroyGfxDevice, s.destroyGfxDevice);
    Take(d.waitForGfxDeviceJobs, s.waitForGfxDeviceJobs);
    Take(d.flushGfxDevice, s.flushGfxDevice);
    Take(d.beginFrameStats, s.beginFrameStats);
    Take(d.gpuNotSupportedReason, s.gpuNotSupportedReason);
    Take(d.initializeGraphicsState, s.initializeGraphicsState);
    Take(d.cleanupGraphicsState, s.cleanupGraphicsState);
    Take(d.createScreenGraphicsResources, s.createScreenGraphicsResources);
    Take(d.setShaderTimeParameters, s.setShaderTimeParameters);
    Take(d.beginSplashScreen, s.beginSplashScreen);
    Take(d.isSplashScreenFinished, s.isSplashScreenFinished);
    Take(d.restartSplashFinalFade, s.restartSplashFinalFade);
    Take(d.setSplashTimingHeld, s.setSplashTimingHeld);
    Take(d.setAudioPaused, s.setAudioPaused);
    Take(d.stopAllAudio, s.stopAllAudio);
    Take(d.setPlayablesPaused, s.setPlayablesPaused);
}

const StartupServices& GetStartupServices() { return s_Services; }

void ResetStartupServices() { s_Services = StartupServices(); }

namespace Startup
{
bool InitializeManagedRuntime(const char* assemblyFolder, const char* configFolder, int argc, const char** argv)
{
    return s_Services.initializeManagedRuntime ? s_Services.initializeManagedRuntime(assemblyFolder, configFolder, argc, argv) : true;
}

void RegisterAllInternalCalls()
{
    if (s_Services.registerAllInternalCalls)
        s_Services.registerAllInternalCalls();
}

void CleanupManagedRuntime()
{
    if (s_Services.cleanupManagedRuntime)
        s_Services.cleanupManagedRuntime();
}

bool InitializeGfxDevice() { return s_Services.initializeGfxDevice ? s_Services.initializeGfxDevice() : true; }

bool HasGfxDevice() { return s_Services.hasGfxDevice ? s_Services.hasGfxDevice() : false; }

void DestroyGfxDevice()
{
    if (s_Services.destroyGfxDevice)
        s_Services.destroyGfxDevice();
}

void WaitForGfxDeviceJobs()
{
    if (s_Services.waitForGfxDeviceJobs)
        s_Services.waitForGfxDeviceJobs();
}

bool IsSplashScreenInstalled() { return s_Services.isSplashScreenFinished != nullptr; }
}
