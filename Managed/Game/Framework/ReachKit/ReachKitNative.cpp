/*
 * Carries calls from game code to the plug-in's C functions and brings their answers back.
 * ReachKitCalls converts at the border: managed texts go in as temporary UTF-8, native texts come
 * back as managed ones, and booleans cross as 1 or 0. ReachKitNative is the component above it,
 * which notes what was last requested in flags before it forwards tile calls, answers device
 * questions from constants or the engine, and reads the engine version as a number. Showing the
 * promotion tile also goes through ReachKitCore, because the image address is held by the
 * promotion feed. Registration at the end exposes the component's state and tile methods by name.
 */
#include "Managed/Game/Framework/ReachKit/ReachKitNative.h"

#include <clocale>
#include <cstdlib>
#include <cstring>

#include "Assets/External/BrixReachKit/Plugins/iOS/BrixReachKitPlugin.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/ReachKit/ReachKitCore.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"

namespace Game
{
namespace ReachKitCalls
{
namespace
{
// A temporary UTF-8 copy of a text argument, freed when the call returns.
class Utf8Arg
{
public:
    // Null is remembered apart from the text, so the plug-in can tell a missing argument (nullptr)
    // from an empty one ("").
    explicit Utf8Arg(XentraString* s) : m_Null(!s), m_Text(s ? xentra_string_to_utf8(s).c_str() : "") {}
    // The pointer is good only while this object lives. As a temporary argument that is until the
    // end of the calling statement, so native code that needs the text later must keep its own
    // copy.
    const char* Get() const { return m_Null ? nullptr : m_Text.c_str(); }

private:
    bool m_Null;
    std::string m_Text;
};

// A native text result as a managed text; the native buffer is released.
XentraString* Result(char* native)
{
    // The managed text has to be made before the buffer is freed. A null answer becomes an empty
    // text, so callers get no null from a plug-in that has nothing to say.
    XentraString* s = xentra_string_new(native ? native : "");
    // The plug-in must hand over a buffer from the malloc family, and hand it over for good: a
    // literal or a cached pointer would break here. Freeing null does nothing.
    std::free(native);
    return s;
}
} // namespace

// Null and empty both give an empty string here, unlike Utf8Arg, so this suits logging and parsing
// but not calls where null has its own meaning.
std::string Text(XentraString* s) { return s ? std::string(xentra_string_to_utf8(s).c_str()) : std::string(); }

void DebugEnable() { BNDebugEnable(); }
void DebugDisable() { BNDebugDisable(); }
bool DebugIsEnabled() { return BNDebugIsEnabled() != 0; }
void OpenURL(XentraString* url) { BNOpenURL(Utf8Arg(url).Get()); }
void OpenPromoURL(XentraString* url, bool modally) { BrixReachKitOpenPromoURL(Utf8Arg(url).Get(), modally ? 1 : 0); }
void CloseWebView() { BrixReachKitCloseWebView(); }
XentraString* BundleId() { return Result(BNDeviceInfoBundleId()); }
XentraString* BundleVersion() { return Result(BNDeviceInfoBundleVersion()); }
XentraString* BundleVersionCode() { return Result(BNDeviceInfoBundleVersionCode()); }
XentraString* AppName() { return Result(BNDeviceInfoAppName()); }
XentraString* Language() { return Result(BNDeviceInfoLanguage()); }
XentraString* LanguageCode() { return Result(BNDeviceInfoLanguageCode()); }
XentraString* CountryCode() { return Result(BNDeviceInfoCountryCode()); }
XentraString* PreferredLanguages() { return Result(BNDeviceInfoPreferredLanguages()); }
XentraString* OperatingSystem() { return Result(BNDeviceInfoOperatingSystem()); }
XentraString* OperatingSystemVersion() { return Result(BNDeviceInfoOperatingSystemVersion()); }
XentraString* TimeZone() { return Result(BNDeviceInfoTimeZone()); }
XentraString* UrlScheme() { return Result(BNDeviceInfoUrlScheme()); }
XentraString* VendorId() { return Result(BNDeviceInfoVendorId()); }
bool HasCamera() { return BNDeviceInfoHasCamera() != 0; }
// The argument's copy outlives the native call because both sit in one statement, and Result then
// takes over the returned buffer.
XentraString* InstalledAppsJSON(XentraString* appsJson) { return Result(BNDeviceInfoInstalledAppsJSON(Utf8Arg(appsJson).Get())); }
void AnalyticsInit(XentraString* token) { BNEventAnalyticsInit(Utf8Arg(token).Get()); }
void AnalyticsTrack(XentraString* eventName) { BNEventAnalyticsTrack(Utf8Arg(eventName).Get()); }
void AnalyticsTrackWithJSON(XentraString* eventName, XentraString* propertiesJson)
{
    BNEventAnalyticsTrackWithJSON(Utf8Arg(eventName).Get(), Utf8Arg(propertiesJson).Get());
}
void AnalyticsTimeEvent(XentraString* eventName) { BNEventAnalyticsTimeEvent(Utf8Arg(eventName).Get()); }
XentraString* AnalyticsGetDistinctId() { return Result(BNEventAnalyticsGetDistinctId()); }
void AnalyticsSetDistinctId(XentraString* distinctId) { BNEventAnalyticsSetDistinctId(Utf8Arg(distinctId).Get()); }
void AnalyticsRegisterSuperProperties(XentraString* propertiesJson) { BNEventAnalyticsRegisterSuperProperties(Utf8Arg(propertiesJson).Get()); }
void ShowPromoTile(XentraString* imageUrl) { BrixReachKitShowPromoTile(Utf8Arg(imageUrl).Get()); }
void HidePromoTile(bool animated) { BrixReachKitHidePromoTile(animated ? 1 : 0); }
void ShowParentsTile(bool animated) { BrixReachKitShowParentsTile(animated ? 1 : 0); }
void HideParentsTile(bool animated) { BrixReachKitHideParentsTile(animated ? 1 : 0); }
void ShowParentalGate(XentraString* parentsUrl, bool defer) { BrixReachKitShowParentalGate(Utf8Arg(parentsUrl).Get(), defer ? 1 : 0); }
void PlayIntroMovie(XentraString* movieName) { BrixReachKitPlayIntroMovie(Utf8Arg(movieName).Get()); }
void PlayMovie(XentraString* path, bool aspectFit, float red, float green, float blue, float alpha, float startTime)
{
    BrixReachKitPlayMovie(Utf8Arg(path).Get(), aspectFit ? 1 : 0, red, green, blue, alpha, startTime);
}
void CrashReportLog(XentraString* text) { BNCrashReportLog(Utf8Arg(text).Get()); }
void SetAnimateOrientationChanges(bool animate) { BNSetAnimateOrientationChanges(animate ? 1 : 0); }
void SafeAreaRect(float* x, float* y, float* width, float* height)
{
    // The locals start at zero, so the caller gets zeros for whatever the plug-in leaves
    // unwritten. The four output pointers are written without a check and must not be null.
    float a = 0, b = 0, c = 0, d = 0;
    BNDeviceInfoSafeAreaRect(&a, &b, &c, &d);
    *x = a;
    *y = b;
    *width = c;
    *height = d;
}
// The order is top, left, bottom, right, not the x, y, width, height of SafeAreaRect; all eight
// are plain floats, so the compiler will not notice a swap.
void SafeAreaInsets(float* top, float* left, float* bottom, float* right)
{
    float a = 0, b = 0, c = 0, d = 0;
    BNDeviceInfoSafeAreaInsets(&a, &b, &c, &d);
    *top = a;
    *left = b;
    *bottom = c;
    *right = d;
}
bool IsParentalGateShowing() { return BNIsParentalGateShowing() != 0; }
} // namespace ReachKitCalls

const char* const ReachKitNative::kVendorName = "Velmo";
const char* const ReachKitNative::kUnknownText = "unknown";
const char* const ReachKitNative::kVersionSeparator = ".";

// These answers need no plug-in call: the maker is a constant, carrier and advertising id are
// empty, family and processor are "unknown", and model and name come from the engine.
XentraString* ReachKitNative::Manufacturer() { return xentra_string_new(kVendorName); }
XentraString* ReachKitNative::CarrierName() { return xentra_string_new(""); }
XentraString* ReachKitNative::AdvertisingId() { return xentra_string_new(""); }
XentraString* ReachKitNative::DeviceFamily() { return xentra_string_new(kUnknownText); }
XentraString* ReachKitNative::ProcessorType() { return xentra_string_new(kUnknownText); }
XentraString* ReachKitNative::DeviceModel() { return VelmoEngine::SystemInfo::get_deviceModel(); }
XentraString* ReachKitNative::DeviceName() { return VelmoEngine::SystemInfo::get_deviceName(); }
XentraString* ReachKitNative::TelephonyCapability() { return xentra_string_new(kCapabilityNo); }

float ReachKitNative::EngineVersion() { return EngineVersionOf(ReachKitCalls::Text(VelmoEngine::Application::get_velmoVersion())); }

// Returns the leading part of the version as a number, or -1 when it cannot be read. With "." as
// the decimal mark "5.6.1" gives 5.6, but "2021.3" is cut to "202" and gives 202, so results
// compare sensibly only between versions of the same shape.
float ReachKitNative::EngineVersionOf(const std::string& version)
{
    // The separator becomes the culture's decimal separator, then the first
    // three characters are read as a number in that culture: a shorter text,
    // or one that is no plain decimal number, does not parse.
    const lconv* culture = std::localeconv();
    // strtof expects the decimal mark of the current C locale, so the text must use the same one:
    // under a comma locale "5.6" has to become "5,6" or reading would stop after the 5.
    const std::string decimal = culture && culture->decimal_point ? culture->decimal_point : ".";
    std::string localised;
    for (size_t i = 0; i < version.size();)
    {
        if (version.compare(i, std::strlen(kVersionSeparator), kVersionSeparator) == 0)
        {
            localised += decimal;
            i += std::strlen(kVersionSeparator);
        }
        else
            localised += version[i++];
    }
    const std::string head = localised.size() >= 3 ? localised.substr(0, 3) : std::string();
    // strtof alone would also accept hexadecimal, "inf" and "nan"; this character check keeps them
    // out. Exponents stay allowed, so "1e5" reads as 100000.
    const bool plain = !head.empty() && head.find_first_not_of("0123456789+-eE \t" + decimal) == std::string::npos;
    char* end = nullptr;
    const float value = plain ? std::strtof(head.c_str(), &end) : 0.0f;
    while (end && (*end == ' ' || *end == '\t'))
        ++end;
    // The whole head must be used up, apart from trailing blanks. "5-6" passes the character
    // check, but strtof stops at the minus sign, so the result is -1.
    if (!plain || !end || end == head.c_str() || *end != '\0')
    {
        ReachKitLog::Debug(("ReachKitNative: the engine version \"" + version + "\" is not a number").c_str());
        return -1.0f;
    }
    return value;
}

void ReachKitNative::ShowParentsTile(bool animated)
{
    // The flag records the last request, not what the screen shows, since nothing is read back
    // from the plug-in.
    parentsTileShown = true;
    ReachKitCalls::ShowParentsTile(animated);
}

void ReachKitNative::HideParentsTile(bool animated)
{
    parentsTileShown = false;
    ReachKitCalls::HideParentsTile(animated);
}

// Call this only once the feed holds a promotion. A missing core (not playing, or quitting), feed
// or promotion raises a null reference instead of being ignored.
void ReachKitNative::ShowPromoTile()
{
    promoTileShown = true;
    ReachKitCore* core = ReachKitCore::Instance();
    PromoFeed* feed = core ? core->GetPromoFeed() : nullptr;
    if (!feed || !feed->promotion)
        RaiseNullReference();
    ReachKitLog::Debug(("ReachKitNative: promotion tile " + ReachKitCalls::Text(feed->promotion->imageUrl)).c_str());
    ReachKitCalls::ShowPromoTile(feed->promotion->imageUrl);
}

// Needs neither core nor feed, so unlike showing, hiding also works when the core is gone.
void ReachKitNative::HidePromoTile(bool animated)
{
    promoTileShown = false;
    ReachKitCalls::HidePromoTile(animated);
}

// Only sets the flag and logs; no native call is made.
void ReachKitNative::MarkNotice()
{
    noticeShown = true;
    ReachKitLog::Debug("ReachKitNative: notice marked");
}

void ReachKitNative::LogState()
{
    // The flags print as 1 or 0. The text is put together before Debug is called, so that cost is
    // paid even when the log is silent.
    ReachKitLog::Debug(("ReachKitNative: pages promo " + std::to_string(promoPageOpen) + " parents " + std::to_string(parentsPageOpen) +
                        ", tiles promo " + std::to_string(promoTileShown) + " parents " + std::to_string(parentsTileShown))
                           .c_str());
}

void RegisterReachKitNativeClasses(XentraImage* image)
{
    // The strings are the names the runtime knows these members by, so renaming a C++ member does
    // not require changing its string, while changing a string breaks lookups by the old name. The
    // device answers, the version reading and LogState are not in the list.
    XentraClassBuilder<ReachKitNative, VelmoEngine::MonoBehaviour>(image, "", "ReachKitNative")
        .Field("extraPageOpen", &ReachKitNative::extraPageOpen, kXentraFieldPrivate)
        .Field("promoPageOpen", &ReachKitNative::promoPageOpen, kXentraFieldPrivate)
        .Field("parentsPageOpen", &ReachKitNative::parentsPageOpen, kXentraFieldPrivate)
        .Field("reply1", &ReachKitNative::reply1, kXentraFieldPrivate)
        .Field("pending1", &ReachKitNative::pending1, kXentraFieldPrivate)
        .Field("reply2", &ReachKitNative::reply2, kXentraFieldPrivate)
        .Field("pending2", &ReachKitNative::pending2, kXentraFieldPrivate)
        .Field("reply3", &ReachKitNative::reply3, kXentraFieldPrivate)
        .Field("pending3", &ReachKitNative::pending3, kXentraFieldPrivate)
        .Field("reply4", &ReachKitNative::reply4, kXentraFieldPrivate)
        .Field("pending4", &ReachKitNative::pending4, kXentraFieldPrivate)
        .Field("reply5", &ReachKitNative::reply5, kXentraFieldPrivate)
        .Field("pending5", &ReachKitNative::pending5, kXentraFieldPrivate)
        .Field("noticeShown", &ReachKitNative::noticeShown, kXentraFieldPrivate)
        .Field("parentsTileShown", &ReachKitNative::parentsTileShown, kXentraFieldPrivate)
        .Field("promoTileShown", &ReachKitNative::promoTileShown, kXentraFieldPrivate)
        .Method("ShowParentsTile", &ReachKitNative::ShowParentsTile)
        .Method("HideParentsTile", &ReachKitNative::HideParentsTile)
        .Method("ShowPromoTile", &ReachKitNative::ShowPromoTile)
        .Method("HidePromoTile", &ReachKitNative::HidePromoTile)
        .Method("MarkNotice", &ReachKitNative::MarkNotice);
}
} // namespace Game
