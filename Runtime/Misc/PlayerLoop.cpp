/*
 * Runs one engine frame by calling the filled slots in three fixed phases: frame start, a
 * fixed-step phase repeated as the time manager asks, and frame end. It also holds the rendering
 * and presenting steps that slot functions call back into. These steps reach the graphics side
 * through a set of optional function pointers and share two flags: one for a drawn frame not yet
 * shown, one for a present owed after a screen change. The state has no locking, so it relies on
 * use from one thread.
 */
#include "Runtime/Misc/PlayerLoop.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Utilities/PlatformBridge.h"

PlayerLoopCallbacks gPlayerLoopCallbacks = {};

namespace
{
bool s_InsidePlayerLoop = false;
// Sampled once at the start of a frame, so the slots of one frame agree even if the play mode
// changes halfway.
bool s_PlayModeThisFrame = false;
bool s_RenderingEnabled = true;
// Set by PlayerRender and cleared by PresentFrame; slot 16 reads it to decide whether a picture is
// still to be shown.
bool s_FrameAwaitingPresent = true;
// Starts true, so the first PresentFrameIfNeeded with mode 0 presents.
bool s_PresentAfterScreenChange = true;
int s_TargetFrameRate = -1;
void (*s_NotifyFramerateChange)(int) = nullptr;
PlayerRenderServices s_Render;
FrameStatistics s_FrameStats;

// The call order around the fixed-step phase.
const uint8_t kFrameStartOrder[] = { 0, 1, 3, 2, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                                     23, 24, 25, 26, 27, 36, 28, 29, 30, 31, 32, 33, 34, 35, 37 };
// Slot 51 runs second in the step, ahead of 39 to 50.
const uint8_t kFixedStepOrder[] = { 38, 51, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50 };
// Slots 7 and 100 are in none of the three lists, so filling one does not make PlayerLoop call it;
// slot 100 is reached through slot 111. Several slots run out of numeric order, such as 60 before
// 56 and 63 before 62, so a slot's place must be read from the list.
const uint8_t kFrameEndOrder[] = { 52, 53, 54, 55, 60, 56, 57, 58, 59, 61, 63, 62, 64, 65, 66, 67, 68, 69, 70,
                                   71, 72, 73, 74, 75, 80, 81, 112, 76, 77, 78, 82, 83, 84, 85, 86, 87, 88, 89,
                                   90, 91, 79, 92, 93, 113, 94, 95, 96, 97, 98, 99, 111, 101, 102, 114, 103, 104,
                                   105, 106, 107, 108, 109, 110 };

// The array's length is part of its type, so the loop bound follows the list when entries are
// added. Each slot is read just before its call: one that an earlier slot cleared in the same pass
// is skipped, and one newly filled is run.
template<size_t N>
inline void CallSlots(const uint8_t (&order)[N])
{
    const PlayerLoopSlotFunction* slots = gPlayerLoopCallbacks.slots;
    for (size_t i = 0; i < N; ++i)
        if (PlayerLoopSlotFunction f = slots[order[i]])
            f();
}

// Clears the recursion guard however the pass is left.
struct InsideLoopScope
{
    InsideLoopScope() { s_InsidePlayerLoop = true; }
    ~InsideLoopScope() { s_InsidePlayerLoop = false; }
};
}

PlayerLoopCallbacks& GetPlayerLoopCallbacks()
{
    return gPlayerLoopCallbacks;
}

void PlayerLoop()
{
    // The test comes before the scope object is made. Otherwise the refused inner call would clear
    // the guard on its way out while the outer frame was still running.
    if (s_InsidePlayerLoop)
    {
        ErrorString("An abnormal situation has occurred: the PlayerLoop internal function has been called recursively. "
                    "Please contact Customer Support with a sample project so that we can reproduce the problem and "
                    "troubleshoot it.");
        return;
    }
    InsideLoopScope scope;
    s_PlayModeThisFrame = IsInPlayMode();

    CallSlots(kFrameStartOrder);
    // Slot 0 has already updated the time. If StepFixedTime answers true, true, false, the
    // fixed-step list runs twice; if it answers false at once, or there is no time manager, it
    // does not run.
    if (TimeManager* time = GetTimeManagerPtr())
        while (time->StepFixedTime())
            CallSlots(kFixedStepOrder);
    CallSlots(kFrameEndOrder);
}

bool PlayerLoopIsInPlayMode()
{
    return s_PlayModeThisFrame;
}

bool PlayerLoopIsRenderingEnabled()
{
    return s_RenderingEnabled;
}

void SetPlayerLoopRenderingEnabled(bool enabled)
{
    s_RenderingEnabled = enabled;
}

bool IsFrameAwaitingPresent()
{
    return s_FrameAwaitingPresent;
}

void SetFrameAwaitingPresent(bool awaiting)
{
    s_FrameAwaitingPresent = awaiting;
}

bool IsPresentAfterScreenChange()
{
    return s_PresentAfterScreenChange;
}

void SetPresentAfterScreenChange(bool present)
{
    s_PresentAfterScreenChange = present;
}

void SetPlayerRenderServices(const PlayerRenderServices& services)
{
    s_Render = services;
}

const PlayerRenderServices& GetPlayerRenderServices()
{
    return s_Render;
}

void PlayerRender(bool presentNow)
{
    // Repeats the check after a repair that reports success, since the device may still be
    // invalid. A failed or missing repair gives up the frame before the awaiting flag is set, so
    // an undrawn frame does not ask to be presented.
    if (s_Render.isDeviceStateValid)
    {
        while (!s_Render.isDeviceStateValid())
        {
            if (!s_Render.handleInvalidDeviceState || !s_Render.handleInvalidDeviceState())
            {
                LogString("Skipped rendering frame because GfxDevice is in invalid state (device lost)");
                return;
            }
        }
    }
    if (s_Render.renderOffscreenCameras)
        s_Render.renderOffscreenCameras();
    if (s_Render.setBackBufferActive)
        s_Render.setBackBufferActive();
    // A frame already open on the device is continued, not opened a second time. Without the
    // isInsideFrame query it is taken as not open.
    if (s_Render.beginFrame && !(s_Render.isInsideFrame && s_Render.isInsideFrame()))
        s_Render.beginFrame();

    const int displayCount = s_Render.getDisplayCount ? s_Render.getDisplayCount() : 1;
    for (int display = 0; display < displayCount; ++display)
    {
        if (!IsNotFlag(display)) // only display 0 is drawn in the main loop on this platform
            continue;
        if (s_Render.setCurrentDisplay)
            s_Render.setCurrentDisplay(display);
        if (s_Render.setActiveDisplay)
            s_Render.setActiveDisplay(display);
        if (s_Render.renderDisplayCameras)
            s_Render.renderDisplayCameras(display);
        // The hook runs between the display's cameras and its overlays.
        if (gPlayerLoopCallbacks.renderDisplay)
            gPlayerLoopCallbacks.renderDisplay(display);
        RenderDisplayOverlays(display);
    }

    // If the device answers false, the work is left for slot 72.
    if (s_Render.frameMaintenanceWhileRendering && s_Render.frameMaintenanceWhileRendering() && s_Render.frameMaintenance)
        s_Render.frameMaintenance();
    if (s_Render.setBackBufferActive)
        s_Render.setBackBufferActive();
    // Must come before the present below, which clears the flag; set afterwards, it would make
    // slot 16 present the same picture again.
    s_FrameAwaitingPresent = true;

    if (presentNow)
    {
        if (s_Render.endFrame)
            s_Render.endFrame();
        PresentFrame();
    }
    if (s_Render.setCurrentDisplay)
        s_Render.setCurrentDisplay(0);
}

void RenderDisplayOverlays(int displayIndex)
{
    // Overlays are drawn with sRGB writing off, and the earlier setting is put back at the end.
    // Without a getter the value put back is false.
    const bool srgb = s_Render.getSRGBWrite ? s_Render.getSRGBWrite() : false;
    if (s_Render.setSRGBWrite)
        s_Render.setSRGBWrite(false);
    if (gPlayerLoopCallbacks.renderDisplayOverlay)
        gPlayerLoopCallbacks.renderDisplayOverlay(displayIndex);
    if (s_Render.isSplashScreenShowing && s_Render.drawSplashScreen && s_Render.isSplashScreenShowing())
        s_Render.drawSplashScreen();
    if (s_Render.setSRGBWrite)
        s_Render.setSRGBWrite(srgb);
}

void PresentFrame()
{
    if (s_Render.setInvertProjectionMatrix)
        s_Render.setInvertProjectionMatrix(false);
    if (s_Render.presentFrame)
        s_Render.presentFrame();
    s_FrameAwaitingPresent = false;
}

// With mode 0 and the screen-change flag set, the first call presents and a second one does not,
// because the flag is cleared on the way out whatever the mode. Mode 1 presents regardless of the
// flag, and other values present nothing.
void PresentFrameIfNeeded(int presentMode)
{
    if (presentMode == 1 || (presentMode == 0 && s_PresentAfterScreenChange))
        PresentFrame();
    s_PresentAfterScreenChange = false;
}

void SetTargetFrameRate(int frameRate)
{
    // Stored before the notification, so a callback that asks GetTargetFrameRate gets the new
    // rate. The callback also hears of a rate equal to the old one.
    s_TargetFrameRate = frameRate;
    if (s_NotifyFramerateChange)
        s_NotifyFramerateChange(frameRate);
}

int GetTargetFrameRate()
{
    return s_TargetFrameRate;
}

// Installing a function does not report the current rate; the first call comes with the next
// SetTargetFrameRate. Null turns the notification off.
void SetFramerateChangeNotification(void (*notify)(int frameRate))
{
    s_NotifyFramerateChange = notify;
}

const FrameStatistics& GetFrameStats()
{
    return s_FrameStats;
}

void CameraRenderHooks(void* camera)
{
    if (gPlayerLoopCallbacks.cameraRenderBegin)
        gPlayerLoopCallbacks.cameraRenderBegin(camera);
    if (gPlayerLoopCallbacks.cameraRenderEnd)
        gPlayerLoopCallbacks.cameraRenderEnd();
}

// Belongs between frames: it also drops the recursion guard and the render services, which a
// running frame still depends on.
void ResetPlayerLoopState()
{
    gPlayerLoopCallbacks = PlayerLoopCallbacks();
    s_InsidePlayerLoop = false;
    s_PlayModeThisFrame = false;
    s_RenderingEnabled = true;
    s_FrameAwaitingPresent = true;
    s_PresentAfterScreenChange = true;
    s_TargetFrameRate = -1;
    s_NotifyFramerateChange = nullptr;
    s_Render = PlayerRenderServices();
}
