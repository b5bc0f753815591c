#pragma once
// The maker's native library as the game's scripts see it: plain functions
// with C linkage, and nothing else.
//
// Conventions of every function here:
// - String arguments are zero-terminated UTF-8 owned by the caller and valid
//   only during the call; a null pointer counts as the empty string. The
//   library copies what it needs later.
// - String results are malloc'd zero-terminated UTF-8 copies that the caller
//   releases with free(); a missing value is an empty string, never null.
// - Flags are 32-bit integers, nonzero true; flag results are 0 or 1.
// - Everything runs on the main thread and nothing blocks. Outcomes that come
//   later reach the game object "BrixReachKit" as queued messages:
//     "OnParentsDeferred"                 the parents URL given to the gate
//     "OnParentsTap", "OnPromoTap"        empty
//     "InvokeOn<Prefix>WebViewWillAppear" empty (prefix "Promo" or "Parents")
//     "InvokeOn<Prefix>WebViewDidDisappear" "error" after a failed load, else empty
//     "OnWebViewCustomLink"               the absolute URL of a tapped link
//                                         of a scheme other than http(s)
// The LZ4 file plug-in's functions are declared at the end (lz4_plugin.h).

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Debug, logging and links.
void BNDebugEnable(void);
void BNDebugDisable(void);
int32_t BNDebugIsEnabled(void);
// One breadcrumb line in the crash-report log, written literally ("%" stays).
void BNCrashReportLog(const char* text);
// Opens nothing on this platform: the URL is written to the player log.
void BNOpenURL(const char* url);

// Web view, parental gate and tiles.
void BrixReachKitOpenPromoURL(const char* url, int32_t modally);
void BrixReachKitCloseWebView(void);
// On success sends "OnParentsDeferred" with the URL when deferOpening is
// nonzero, else opens the parents page itself.
void BrixReachKitShowParentalGate(const char* parentsUrl, int32_t deferOpening);
int32_t BNIsParentalGateShowing(void);
void BrixReachKitShowPromoTile(const char* imageUrl);
void BrixReachKitHidePromoTile(int32_t animated);
void BrixReachKitShowParentsTile(int32_t animated);
void BrixReachKitHideParentsTile(int32_t animated);

// Movies. The intro movie is looked up by name in the bundle's "Data/Raw";
// other movies play from the path given. Colour components and the start
// time (seconds) are 32-bit floats.
void BrixReachKitPlayIntroMovie(const char* movieName);
void BrixReachKitPlayMovie(const char* path, int32_t aspectFit, float red, float green, float blue, float alpha, float startTime);

// Device information. Every string getter returns a new malloc'd string.
char* BNDeviceInfoBundleId(void);
char* BNDeviceInfoBundleVersion(void);
char* BNDeviceInfoBundleVersionCode(void);
char* BNDeviceInfoAppName(void);
char* BNDeviceInfoLanguage(void);
char* BNDeviceInfoLanguageCode(void);
char* BNDeviceInfoCountryCode(void);
char* BNDeviceInfoPreferredLanguages(void);
char* BNDeviceInfoOperatingSystem(void);
char* BNDeviceInfoOperatingSystemVersion(void);
char* BNDeviceInfoTimeZone(void);
char* BNDeviceInfoUrlScheme(void);
char* BNDeviceInfoVendorId(void);
int32_t BNDeviceInfoHasCamera(void);
// appsJson: a JSON array of {"bundle_id", "name", "url_scheme",
// "company_name"} objects; the answer adds "installed" ("true"/"false").
char* BNDeviceInfoInstalledAppsJSON(const char* appsJson);
// Pixels, origin at the screen's bottom-left corner.
void BNDeviceInfoSafeAreaRect(float* x, float* y, float* width, float* height);
// Points.
void BNDeviceInfoSafeAreaInsets(float* top, float* left, float* bottom, float* right);

// Event analytics: every call before BNEventAnalyticsInit is dropped.
void BNEventAnalyticsInit(const char* token);
void BNEventAnalyticsTrack(const char* eventName);
void BNEventAnalyticsTrackWithJSON(const char* eventName, const char* propertiesJson);
void BNEventAnalyticsTimeEvent(const char* eventName);
char* BNEventAnalyticsGetDistinctId(void);
void BNEventAnalyticsSetDistinctId(const char* distinctId);
void BNEventAnalyticsRegisterSuperProperties(const char* propertiesJson);

// Flags, engine and audio.
void BNSetAnimateOrientationChanges(int32_t animate);
int32_t BNGetAnimateOrientationChanges(void);
// The library's own bridge calls these; the scripts do not.
void BNEnginePause(void);
void BNEngineResume(void);
int32_t BNEngineIsPaused(void);
void BNAudioSessionActivate(void);
void BNAudioSessionDeactivate(void);

#ifdef __cplusplus
}
#endif

#include "Assets/External/BrixReachKit/Plugins/iOS/lz4_plugin.h"
