/*
 * Joins the engine to the shell by filling tables of function pointers. The small functions in the
 * unnamed namespace adapt signatures: they turn context pointers to and from void*, look up the
 * current application controller, or negate a flag. InstallShellInterface installs the general
 * table first, then the gyro services, the display queries, the OpenGL ES hooks, the Metal hooks
 * and the web connection. During a run the engine calls back through these entries.
 */
#include "Classes/ShellBindings.h"

#include "Platform/Shell/ShellWindow.h"

#include "Classes/DeviceSettings.h"
#include "Classes/MetalShellBindings.h"
#include "Classes/RenderingAPI.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/Velmo/DisplayManager.h"
#include "Classes/Velmo/Sensors.h"
#include "Classes/Velmo/VelmoAppController.h"
#include "Classes/Velmo/VelmoWWWConnection.h"
#include "Platform/Shell/ShellWindow.h"
#include "Runtime/Plugins/PluginRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/Startup/ShellInterface.h"
#include "Runtime/Utilities/PlatformBridge.h"

namespace
{
void NotifyGfxInitedShell()
{
    // Without a current application controller the notification is dropped. The present and frame
    // rate notifications below follow the same rule.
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

// The tables carry contexts as void*, so their types stay out of the engine's interface. This is
// the main display's context, while LaunchContext returns the one made when the rendering API was
// chosen.
void* MainDisplayContext() { return GetMainDisplayEAGLContextShell(); }
void* LaunchContext() { return Shell::GetEAGLContext(); }
// The cast is valid only for pointers that came from this shell's own context functions.
void SetCurrentContext(void* context) { Shell::SetCurrentEAGLContext(static_cast<HeadlessGLContext*>(context)); }
void* CurrentContext() { return Shell::GetCurrentEAGLContext(); }

// Colour-gamut facts for the platform services: the screen's, and the
// graphics capabilities' wide-colour support.
bool DisplayP3Screen() { return Shell::IsDisplayP3Screen(); }
bool WideColorGamutCaps() { return GetGraphicsCaps()->hasWideColorGamut != 0; }

// What the OpenGL ES device asks of the shell. The device lives in the main
// display's context, the one every frame runs in.
void PrepareRenderingForDevice(int)
{
    // The display's rendering is set up before its context is asked for, so the device starts with
    // that context current.
    InitMainDisplayRendering();
    Shell::SetCurrentEAGLContext(GetMainDisplayEAGLContextShell());
}

void MakeMainContextCurrent()
{
    Shell::SetCurrentEAGLContext(GetMainDisplayEAGLContextShell());
}

void ReleaseContextForDevice()
{
    // Leaves the calling side with no current context; MakeMainContextCurrent brings the main
    // display's one back.
    Shell::SetCurrentEAGLContext(nullptr);
}

// Screen sleep is the negation of the application's idle-timer setting.
bool ScreenSleepAllowed() { return !ShellIsIdleTimerDisabled(); }
// Inverted like the getter: allowing sleep passes false, which leaves the idle timer enabled.
void SetScreenSleepAllowedShell(bool allowed) { ShellSetIdleTimerDisabled(!allowed); }

// The engine keyboard object drives the shell's keyboard through these.
core::string KeyboardText() { return core::string(KeyboardGetText().c_str()); }
int KeyboardStatusShell()
{
    // Existing does not create a delegate, so asking for the status has no side effect, and 0 is
    // reported when there is none. KeyboardText differs: it goes through KeyboardGetText, which
    // creates the delegate on demand.
    KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
    return keyboard != nullptr ? keyboard->status() : 0;
}

// The device's present: the shell presents the finished frame.
void PresentFromDevice(const GfxDeviceStats&)
{
    // The device's own statistics are not passed on; the controller receives a default-constructed
    // FrameStatistics.
    NotifyPresentShell(FrameStatistics());
}
} // namespace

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
    // The same context function also fills getMainDisplaySurfaceContext and
    // getDisplayManagerContext below, so these three requests give the same answer.
    shell.getMainDisplayEAGLContext = MainDisplayContext;
    shell.getBundlePath = Shell::GetBundlePath;
    shell.getLibraryPath = Shell::GetLibraryPath;
    shell.getCachesPath = Shell::GetCachesPath;
    shell.queryProcessorCount = Shell::QueryProcessorCount;
    shell.queryPreferredLanguage = Shell::QueryPreferredLanguage;
    shell.getDeviceDPI = Shell::GetDeviceDPI;
    // This one is the launch context from the API selection, which is null under Metal.
    shell.getMainRenderingContext = LaunchContext;
    shell.initMainDisplayRendering = InitMainDisplayRendering;
    shell.refreshEnabledOrientations = RefreshEnabledOrientations;
    shell.getMainDisplaySurfaceContext = MainDisplayContext;
    shell.getDisplayManagerContext = MainDisplayContext;
    shell.setCurrentRenderingContext = SetCurrentContext;
    shell.getCurrentRenderingContext = CurrentContext;
    shell.getDeviceName = Shell::QueryDeviceName;
    shell.getSystemVersion = Shell::QuerySystemVersion;
    shell.getDeviceModel = Shell::QueryDeviceModel;
    shell.getVendorIdentifier = Shell::CachedVendorIdentifier;
    shell.getDocumentsPath = Shell::GetDocumentsPath;
    shell.getDeviceGeneration = Shell::GetDeviceGeneration;
    shell.getSelectedRenderingAPI = Shell::VelmoSelectedRenderingAPI;
    shell.getFallbackFontList = Shell::GetFallbackFontList;
    shell.setNoBackupAttribute = Shell::SetNoBackupAttribute;
    shell.startMotionSensors = Shell::StartMotionSensors;
    shell.updateMotionSensors = Shell::UpdateMotionSensors;
    shell.stopGyroUpdates = Shell::StopGyroUpdates;
    shell.motionHasGyro = Shell::MotionHasGyro;
    shell.updateJoysticks = Shell::UpdateJoysticks;
    shell.isScreenSleepAllowed = ScreenSleepAllowed;
    shell.setScreenSleepAllowed = SetScreenSleepAllowedShell;
    shell.keyboardOpen = KeyboardOpen;
    shell.keyboardShow = KeyboardActivate;
    shell.keyboardLoseFocus = KeyboardDeactivate;
    shell.keyboardSetText = KeyboardSetText;
    shell.keyboardGetText = KeyboardText;
    shell.keyboardIsActive = KeyboardIsActive;
    shell.keyboardStatus = KeyboardStatusShell;
    shell.keyboardExists = KeyboardExists;
    shell.keyboardSetInputHidden = KeyboardSetInputHidden;
    shell.keyboardGetSelection = KeyboardGetSelection;
    // Handed over after the last field is filled, so the engine is not given a half-filled table.
    SetShellInterface(shell);
    Shell::InstallGyroServices();

    SetDisplayP3ScreenQuery(DisplayP3Screen);
    SetWideColorGamutSupportQuery(WideColorGamutCaps);

    ShellHooksGLES hooks;
    hooks.getRenderingAPI = Shell::VelmoSelectedRenderingAPI;
    hooks.prepareRendering = PrepareRenderingForDevice;
    hooks.makeContextCurrent = MakeMainContextCurrent;
    hooks.releaseContext = ReleaseContextForDevice;
    hooks.reportFrameStats = PresentFromDevice;
    // Runs at the start of a device frame, whereas reportFrameStats above is the point where the
    // finished frame is presented.
    hooks.beginFrame = FinishWindowCopiesShell;
    // The same function serves releaseDisplaysEngineSurfaces in the general table, so both routes
    // release the displays' surfaces alike.
    hooks.clearSystemSurfaces = ReleaseDisplaysEngineSurfacesShell;
    hooks.notifyDeviceEvent = PluginsDeviceEventHookGLES;
    SetShellHooksGLES(hooks);
    InstallMetalShellHooks();

    InstallWebConnection();
}

