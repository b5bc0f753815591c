#pragma once
// Facts about the app and the device for the scripts. Values that may be
// missing are optional; the C layer turns a missing value into "".
#include <optional>
#include <string>
#include <vector>

struct BNRect
{
    double x, y, width, height;
};

struct BNEdgeInsets
{
    double top, left, bottom, right;
};

class BNDeviceInfo
{
public:
    // From the bundle's Info.plist.
    static std::optional<std::string> bundleId();
    static std::string bundleVersion();
    static std::string bundleVersionCode();
    static std::optional<std::string> appName();
    // From LANGUAGE, LC_ALL, LC_MESSAGES and LANG.
    static std::vector<std::string> preferredLanguageList();
    static std::optional<std::string> language();
    static std::optional<std::string> languageCode();
    static std::optional<std::string> countryCode();
    static std::string preferredLanguages();
    static std::string operatingSystem();
    static std::string operatingSystemVersion();
    static bool hasCamera();
    static std::string timeZone();
    static std::optional<std::string> urlScheme();
    static std::optional<std::string> vendorId();
    static std::string getInstalledAppsWithUrlSchemesJSON(const std::string& json);
    // Pixels, origin bottom left; and insets in points.
    static BNRect safeAreaRect();
    static BNEdgeInsets safeAreaInsets();
};

// The answer to an installed-apps query that is not a JSON array.
extern const char* const kBNInstalledAppsFallback;
