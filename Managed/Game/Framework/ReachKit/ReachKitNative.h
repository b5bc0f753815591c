#pragma once
// The app framework's bridge to the maker's native library: every native
// function the scripts call, with its marshalling (texts go as temporary
// UTF-8 buffers, text results are copied and their native buffers freed),
// the device facts built on them, and, as a component on the framework's
// root, the record of which page and tile are on screen and the request
// routines' reply slots.

#include <cstdint>
#include <string>

#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace Game
{
namespace ReachKitCalls
{
// The native functions (a null text goes as a null pointer).
void DebugEnable();
void DebugDisable();
bool DebugIsEnabled();
void OpenURL(XentraString* url);
void OpenPromoURL(XentraString* url, bool modally);
void CloseWebView();
XentraString* BundleId();
XentraString* BundleVersion();
XentraString* BundleVersionCode();
XentraString* AppName();
XentraString* Language();
XentraString* LanguageCode();
XentraString* CountryCode();
XentraString* PreferredLanguages();
XentraString* OperatingSystem();
XentraString* OperatingSystemVersion();
XentraString* TimeZone();
XentraString* UrlScheme();
XentraString* VendorId();
bool HasCamera();
XentraString* InstalledAppsJSON(XentraString* appsJson);
void AnalyticsInit(XentraString* token);
void AnalyticsTrack(XentraString* eventName);
void AnalyticsTrackWithJSON(XentraString* eventName, XentraString* propertiesJson);
void AnalyticsTimeEvent(XentraString* eventName);
XentraString* AnalyticsGetDistinctId();
void AnalyticsSetDistinctId(XentraString* distinctId);
void AnalyticsRegisterSuperProperties(XentraString* propertiesJson);
void ShowPromoTile(XentraString* imageUrl);
void HidePromoTile(bool animated);
void ShowParentsTile(bool animated);
void HideParentsTile(bool animated);
void ShowParentalGate(XentraString* parentsUrl, bool defer);
void PlayIntroMovie(XentraString* movieName);
void PlayMovie(XentraString* path, bool aspectFit, float red, float green, float blue, float alpha, float startTime);
void CrashReportLog(XentraString* text);
void SetAnimateOrientationChanges(bool animate);
void SafeAreaRect(float* x, float* y, float* width, float* height);
void SafeAreaInsets(float* top, float* left, float* bottom, float* right);
bool IsParentalGateShowing();

// The text as UTF-8 ("" for none).
std::string Text(XentraString* s);
} // namespace ReachKitCalls

class ReachKitNative : public VelmoEngine::MonoBehaviour
{
public:
    bool extraPageOpen = false;
    bool promoPageOpen = false;
    bool parentsPageOpen = false;
    XentraString* reply1 = nullptr;
    bool pending1 = false;
    XentraString* reply2 = nullptr;
    bool pending2 = false;
    XentraString* reply3 = nullptr;
    bool pending3 = false;
    XentraString* reply4 = nullptr;
    bool pending4 = false;
    XentraString* reply5 = nullptr;
    bool pending5 = false;
    bool noticeShown = false;
    bool parentsTileShown = false;
    bool promoTileShown = false;

    // Fixed values of this platform.
    static const char* const kVendorName;   // the first fixed text
    static const char* const kUnknownText;  // the second fixed text
    static XentraString* Manufacturer();    // kVendorName
    static XentraString* CarrierName();     // ""
    static XentraString* AdvertisingId();   // ""
    static XentraString* DeviceFamily();    // kUnknownText
    static XentraString* ProcessorType();   // kUnknownText
    static XentraString* DeviceModel();
    static XentraString* DeviceName();
    static int64_t TotalMemory() { return -1; }
    static int64_t FreeStorage() { return -1; }
    static XentraString* TelephonyCapability(); // the capabilities' "no"
    static int32_t Platform() { return 1; }
    static bool IsSupportedDevice() { return true; }

    // -1 when the version text does not parse.
    static float EngineVersion();
    static float EngineVersionOf(const std::string& version);
    static const char* const kVersionSeparator;

    void ShowParentsTile(bool animated);
    void HideParentsTile(bool animated);
    // Needs the core's promotion feed with a current promotion.
    void ShowPromoTile();
    void HidePromoTile(bool animated);
    void MarkNotice();
    void LogState();
    void MarkPending1() { pending1 = true; }
    void MarkPending2() { pending2 = true; }
    void MarkPending4() { pending4 = true; }
    void MarkPending5() { pending5 = true; }
};

void RegisterReachKitNativeClasses(XentraImage* image);
} // namespace Game
