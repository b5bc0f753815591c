/*
 * Answers a view controller's questions about orientation, status bar, screen edges and home
 * indicator, and turns its view events into notifications. The controllers cache none of these
 * answers: each call asks the engine, the shell or an installed override again. The two derived
 * controllers narrow the orientation mask, and the fixed one also reports its orientation to the
 * application when it appears.
 */
#include "Classes/UI/VelmoViewController.h"

#include "Classes/InfoPlist.h"
#include "Classes/ShellAssert.h"
#include "Classes/ShellNotifications.h"
#include "Classes/Velmo/VelmoAppController.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/Startup/EngineEntryPoints.h"
#include "Runtime/Utilities/PlatformBridge.h"

#include <cstdio>

namespace
{
    // The sender is the application's root controller, not the controller whose event ran, and is
    // null while there is no application.
    void PostViewNotification(const char* name)
    {
        VelmoAppController* app = VelmoAppController::Current();
        ShellNotificationCenter::Default().Post(name, app != nullptr ? app->rootViewController() : nullptr);
    }
}

int EnabledOrientationsMask()
{
    // Bit 0 stays clear because the codes start at 1: with codes 1 and 3 enabled the mask is 2 | 8
    // = 10.
    int mask = 0;
    for (int code = 1; code <= 4; ++code)
        if (IsOrientationEnabled(code))
            mask |= 1 << code;
    return mask;
}

int OrientationAfterTransform(int current, int degrees)
{
    ShellAssert(degrees == 0 || degrees == 90 || degrees == -90 || degrees == 180 || degrees == -180,
                "rotDeg == 0 || rotDeg == 90 || rotDeg == -90 || rotDeg == 180 || rotDeg == -180");
    // This check also guards the table below, whose column is the code minus one.
    if (current < 1 || current > 4)
    {
        printf("rotation unhandled: %d\n", degrees);
        return current;
    }
    // Quarter turns run 1, 3, 2, 4 and back to 1, and the -90 row undoes the 90 row: 1 goes to 3
    // at 90, and 3 returns to 1 at -90.
    static const int kAfter[4][4] = {
        {1, 2, 3, 4},  // 0
        {3, 4, 2, 1},  // 90
        {4, 3, 1, 2},  // -90
        {2, 1, 4, 3}}; // 180 or -180
    const int row = degrees == 0 ? 0 : degrees == 90 ? 1 : degrees == -90 ? 2 : 3;
    return kAfter[row][current - 1];
}

int VelmoViewControllerBase::supportedInterfaceOrientations() const
{
    // All four.
    return (1 << 1) | (1 << 2) | (1 << 3) | (1 << 4);
}

bool VelmoViewControllerBase::prefersStatusBarHidden() const
{
    return Shell::GetStatusBarHidden();
}

int VelmoViewControllerBase::preferredStatusBarStyle() const
{
    return Shell::GetStatusBarStyle();
}

namespace
{
int (*s_ScreenEdgesOverride)() = nullptr;
}

void SetScreenEdgesDeferringSystemGesturesOverride(int (*answer)())
{
    s_ScreenEdgesOverride = answer;
}

int VelmoViewControllerBase::preferredScreenEdgesDeferringSystemGestures() const
{
    if (s_ScreenEdgesOverride != nullptr)
        return s_ScreenEdgesOverride();
    // The mask of 15 keeps just the four edge bits.
    return (int)(GetDeferSystemGesturesMode() & 15u);
}

bool VelmoViewControllerBase::prefersHomeIndicatorAutoHidden() const
{
    return GetHideHomeButton();
}

void VelmoViewControllerBase::viewWillAppear() { PostViewNotification(kVelmoViewWillAppear); }
void VelmoViewControllerBase::viewDidAppear() { PostViewNotification(kVelmoViewDidAppear); }
void VelmoViewControllerBase::viewWillDisappear() { PostViewNotification(kVelmoViewWillDisappear); }
void VelmoViewControllerBase::viewDidDisappear() { PostViewNotification(kVelmoViewDidDisappear); }
void VelmoViewControllerBase::viewWillLayoutSubviews() { PostViewNotification(kVelmoViewWillLayoutSubviews); }
void VelmoViewControllerBase::viewDidLayoutSubviews() { PostViewNotification(kVelmoViewDidLayoutSubviews); }

int VelmoDefaultViewController::supportedInterfaceOrientations() const
{
    ShellAssert(IsAutorotationRequested(), "VelmoDefaultViewController should be used only if velmo is set to autorotate");
    return EnabledOrientationsMask();
}

void VelmoFixedOrientationViewController::viewWillAppear()
{
    // The application is given the orientation before the base class posts the notification, so
    // listeners run after that update.
    if (VelmoAppController* app = VelmoAppController::Current())
        app->updateAppOrientation(m_Orientation);
    VelmoViewControllerBase::viewWillAppear();
}
