#pragma once
// The files a bundle carries beside its Data folder, from the description's
// "bundle" folder: "info.json" becomes the Info.plist (its keys with string,
// integer, boolean and string-list values), "launch-images.json" lists the
// launch images to write as plain-colour PNGs ({"name", "width", "height",
// "color": [r, g, b, a]}), and "GameCenter.json" (achievement descriptions
// and leaderboard titles) is checked and copied. A description without that
// folder writes nothing.
#include <string>

// False (reported on stderr) when a bundle file is malformed or cannot be
// written; dataDir is the Data folder being built.
bool WriteBundleFiles(const std::string& descriptionDir, const std::string& dataDir);
