#include "Assets/External/BrixReachKit/Plugins/iOS/BNShellHooks.h"

#include "Assets/External/BrixReachKit/Plugins/iOS/BNAnalytics.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BrixReachKitPlugin.h"
#include "Classes/UI/ShellOverlay.h"
#include "Classes/UI/VelmoViewController.h"
#include "Platform/Analytics/AnalyticsClients.h"
#include "Platform/Overlay/OverlayApplication.h"

namespace
{
// The library defers the system's gestures on all four screen edges.
int AllScreenEdges()
{
    return 15;
}
} // namespace

void BrixReachKitInstall()
{
    SetScreenEdgesDeferringSystemGesturesOverride(AllScreenEdges);
    Shell::SetAnimateOrientationChangesQuery(BNGetAnimateOrientationChanges);
    // Timed events measure the overlay's clock, which runs on the display
    // link's (virtual, headless) time.
    Analytics::SetClock([] { return OverlayApplication::Shared().now(); });
    BNAnalytics::sharedInstance();
}
