#pragma once
// Writes the maker's library bundle "BrixReachKit.bundle" into a bundle
// folder: the two fonts (copied from the given files under the names the
// library registers), the images the gate and the tiles show (drawn here),
// the "ParentalLock" strings, the "BNWebView" layout, the attribution
// client's launch configuration and the bridge's page-side script.
#include <string>

struct ReachKitBundleSources
{
    std::string blackFont; // copied as "VAGRoundedStd-Black.otf" (skipped when empty)
    std::string lightFont; // copied as "VAGRoundedStd-Light.otf"
};

// False with the reason when something cannot be written.
bool WriteReachKitBundle(const std::string& bundleFolder, const ReachKitBundleSources& sources, std::string& error);
