#pragma once
// The keys the shell reads from the bundle's Info.plist (beside "Data"),
// read once on first use; a missing or damaged file gives every key its
// default.
#include <string>
#include <vector>

namespace Shell
{
    // "UILaunchStoryboardName", null when absent.
    const char* GetLaunchStoryboardName();
    // "UISupportedInterfaceOrientations" (the strings of the array).
    const std::vector<std::string>& GetSupportedInterfaceOrientations();
    // "Velmo_LoadingActivityIndicatorStyle", -1 when absent.
    int GetLoadingActivityIndicatorStyle();
    // "UIStatusBarHidden" (true when absent) and "UIStatusBarStyle" (1 for
    // "UIStatusBarStyleLightContent", else 0).
    bool GetStatusBarHidden();
    int GetStatusBarStyle();
    // Forgets what was read (the bundle changed; tests).
    void ReloadInfoPlist();
}
