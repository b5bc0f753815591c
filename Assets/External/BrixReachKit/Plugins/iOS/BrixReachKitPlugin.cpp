// The plug-in C functions: each converts its arguments, forwards to one
// operation of the library's classes and converts the result back.
#include "Assets/External/BrixReachKit/Plugins/iOS/BrixReachKitPlugin.h"

#include <cstdlib>
#include <cstring>

#include "Assets/External/BrixReachKit/Plugins/iOS/BNAnalytics.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BNDebug.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BNDeviceInfo.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BNPlugin.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BNParentalLock.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BNUtils.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BNVelmo.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BrixReachKit.h"
#include "Platform/Analytics/AnalyticsClients.h"

namespace
{
// Main thread only.
int32_t s_AnimateOrientationChanges = 0;
// Set while a gate opened by the scripts is on its way or on screen.
uint8_t s_GateShowing = 0;
}

// Returns an owned copy, so callers may keep the text after the script's pointer has gone. The
// null test has to come first, because constructing a std::string from a null pointer is
// undefined.
std::string BNCStringToNSString(const char* text)
{
    return text != nullptr ? std::string(text) : std::string();
}

// The copy is made with strdup, which is what allows the caller to release it with free(). An
// absent value and an empty one both arrive as "". Text with an embedded zero byte is cut there,
// since the copy goes through c_str().
char* BNNSStringToCString(const std::optional<std::string>& text)
{
    return strdup(text ? text->c_str() : "");
}

extern "C" void BNDebugEnable(void)
{
    BNDebug::setEnabled(true);
}

extern "C" void BNDebugDisable(void)
{
    BNDebug::setEnabled(false);
}

// Spelled out as 1 or 0, so that scripts can compare the result with 1 and not only with zero.
extern "C" int32_t BNDebugIsEnabled(void)
{
    return BNDebug::isEnabled() ? 1 : 0;
}

extern "C" void BNCrashReportLog(const char* text)
{
    // The text is the argument of a "%@" format: percent signs stay as they are.
    Analytics::CrashReportClient::Shared().log("%@", BNCStringToNSString(text));
}

extern "C" void BNOpenURL(const char* url)
{
    BNOpenURLText(BNCStringToNSString(url));
}

// The getters below share one pattern: the optional text from BNDeviceInfo goes straight into
// BNNSStringToCString. Each call allocates again, so a script that polls a getter must free every
// result, the empty ones included.
extern "C" char* BNDeviceInfoBundleId(void) { return BNNSStringToCString(BNDeviceInfo::bundleId()); }
extern "C" char* BNDeviceInfoBundleVersion(void) { return BNNSStringToCString(BNDeviceInfo::bundleVersion()); }
extern "C" char* BNDeviceInfoBundleVersionCode(void) { return BNNSStringToCString(BNDeviceInfo::bundleVersionCode()); }
extern "C" char* BNDeviceInfoAppName(void) { return BNNSStringToCString(BNDeviceInfo::appName()); }
extern "C" char* BNDeviceInfoLanguage(void) { return BNNSStringToCString(BNDeviceInfo::language()); }
extern "C" char* BNDeviceInfoLanguageCode(void) { return BNNSStringToCString(BNDeviceInfo::languageCode()); }
extern "C" char* BNDeviceInfoCountryCode(void) { return BNNSStringToCString(BNDeviceInfo::countryCode()); }
extern "C" char* BNDeviceInfoPreferredLanguages(void) { return BNNSStringToCString(BNDeviceInfo::preferredLanguages()); }
extern "C" char* BNDeviceInfoOperatingSystem(void) { return BNNSStringToCString(BNDeviceInfo::operatingSystem()); }
extern "C" char* BNDeviceInfoOperatingSystemVersion(void) { return BNNSStringToCString(BNDeviceInfo::operatingSystemVersion()); }
extern "C" char* BNDeviceInfoTimeZone(void) { return BNNSStringToCString(BNDeviceInfo::timeZone()); }
extern "C" char* BNDeviceInfoUrlScheme(void) { return BNNSStringToCString(BNDeviceInfo::urlScheme()); }
extern "C" char* BNDeviceInfoVendorId(void) { return BNNSStringToCString(BNDeviceInfo::vendorId()); }

extern "C" int32_t BNDeviceInfoHasCamera(void)
{
    return BNDeviceInfo::hasCamera() ? 1 : 0;
}

// The JSON is passed on as plain text and is not parsed here; a null argument reaches BNDeviceInfo
// as the empty string.
extern "C" char* BNDeviceInfoInstalledAppsJSON(const char* appsJson)
{
    return BNNSStringToCString(BNDeviceInfo::getInstalledAppsWithUrlSchemesJSON(BNCStringToNSString(appsJson)));
}

extern "C" void BNDeviceInfoSafeAreaRect(float* x, float* y, float* width, float* height)
{
    // Read once, so that the four outputs describe the same rectangle. Each pointer is tested
    // separately: a caller that needs only the height may pass null for the rest.
    const BNRect rect = BNDeviceInfo::safeAreaRect();
    if (x) *x = (float)rect.x;
    if (y) *y = (float)rect.y;
    if (width) *width = (float)rect.width;
    if (height) *height = (float)rect.height;
}

extern "C" void BNDeviceInfoSafeAreaInsets(float* top, float* left, float* bottom, float* right)
{
    // The outputs follow the order top, left, bottom, right. All four have the same type, so a
    // swapped pair would still compile.
    const BNEdgeInsets insets = BNDeviceInfo::safeAreaInsets();
    if (top) *top = (float)insets.top;
    if (left) *left = (float)insets.left;
    if (bottom) *bottom = (float)insets.bottom;
    if (right) *right = (float)insets.right;
}

extern "C" void BNEventAnalyticsInit(const char* token)
{
    BNDebug::log("The scripts ask to initialize product analytics");
    BNEventAnalytics::initializeWithToken(BNCStringToNSString(token));
}

extern "C" void BNEventAnalyticsTrack(const char* eventName)
{
    // Converted once and used for both the log line and the event, so the two carry the same name.
    const std::string name = BNCStringToNSString(eventName);
    BNDebug::log("The scripts track the product analytics event " + name);
    BNEventAnalytics::trackEvent(name);
}

extern "C" void BNEventAnalyticsTrackWithJSON(const char* eventName, const char* propertiesJson)
{
    const std::string json = BNCStringToNSString(propertiesJson);
    const std::optional<BNJSON> properties = BNUtils::bn_deserializeMessageJSON(json);
    // Valid JSON is not enough: "[1,2]" parses but is no object, and properties need names. A
    // rejected payload drops the whole event; it is not sent without its properties.
    if (!properties || !properties->is_object())
    {
        BNDebug::log("Product analytics event properties are invalid data: " + json);
        return;
    }
    BNEventAnalytics::trackEvent(BNCStringToNSString(eventName), *properties);
}

extern "C" void BNEventAnalyticsTimeEvent(const char* eventName)
{
    BNEventAnalytics::timeEvent(BNCStringToNSString(eventName));
}

extern "C" char* BNEventAnalyticsGetDistinctId(void)
{
    // The log line and the returned copy come from this one read, so they agree.
    const std::string id = BNEventAnalytics::getDistinctID();
    BNDebug::log("Product analytics distinct id: " + id);
    return BNNSStringToCString(id);
}

extern "C" void BNEventAnalyticsSetDistinctId(const char* distinctId)
{
    const std::string id = BNCStringToNSString(distinctId);
    BNDebug::log("Product analytics distinct id becomes " + id);
    BNEventAnalytics::setDistinctID(id);
}

extern "C" void BNEventAnalyticsRegisterSuperProperties(const char* propertiesJson)
{
    BNDebug::log("The scripts register product analytics super properties");
    const std::string json = BNCStringToNSString(propertiesJson);
    const std::optional<BNJSON> properties = BNUtils::bn_deserializeMessageJSON(json);
    // The same test as in BNEventAnalyticsTrackWithJSON: anything other than a JSON object is
    // logged and nothing is registered.
    if (!properties || !properties->is_object())
    {
        BNDebug::log("Product analytics super properties are invalid data: " + json);
        return;
    }
    BNEventAnalytics::registerSuperProperties(*properties);
}

extern "C" void BNSetAnimateOrientationChanges(int32_t animate)
{
    s_AnimateOrientationChanges = animate;
}

extern "C" int32_t BNGetAnimateOrientationChanges(void)
{
    return s_AnimateOrientationChanges;
}

extern "C" void BrixReachKitOpenPromoURL(const char* url, int32_t modally)
{
    // The last argument is the prefix of the web view's messages, so this page reports through
    // "InvokeOnPromoWebViewWillAppear" and its counterpart for closing.
    BrixReachKit::sharedInstance().openURL(BNCStringToNSString(url), modally != 0, "Promo");
}

extern "C" void BrixReachKitCloseWebView(void)
{
    BrixReachKit::sharedInstance().closeWebView();
}

// Only starts the gate and returns; the outcome arrives later in one of two closures. Passing the
// gate leads to the parents page or to a message for the scripts, failing it leads to neither.
// Both closures lower s_GateShowing and track the same event.
extern "C" void BrixReachKitShowParentalGate(const char* parentsUrl, int32_t deferOpening)
{
    // A copy: the caller's string is gone when the gate is passed.
    const std::string url = BNCStringToNSString(parentsUrl);
    // Captured by value along with the URL, because the closure can run after this function's
    // arguments are gone.
    const bool defer = deferOpening != 0;
    // Raised before the gate is displayed. A script that asks straight after this call gets 1, and
    // a closure that ran during displayWithCompletion could not have its 0 overwritten afterwards.
    s_GateShowing = 1;
    // The result is unused; the shared object is simply reached before the gate goes up.
    BrixReachKit::sharedInstance();
    // This local reference ends when the function returns, so it is not what keeps the gate alive
    // on screen.
    std::shared_ptr<BNParentalLock> gate = BNParentalLock::view();
    gate->displayWithCompletion(
        [url, defer] {
            // Both outcomes use the same event name and context; only "unlocks" tells them apart,
            // "yes" here and "no" in the other closure. Reports that filter on these texts depend
            // on both places.
            BNJSON properties = BNJSON::object();
            properties["unlocks"] = "yes";
            properties["context"] = "for parents";
            BNEventAnalytics::trackEvent("Lock Screen - Impression", properties);
            // Lowered before the message is sent or the page opened, so that code reached from
            // either already sees the gate as gone.
            s_GateShowing = 0;
            // With deferOpening 1 the scripts receive the URL and decide when to open it; with 0
            // the page opens here, not modally, under the "Parents" prefix.
            if (defer)
                BNVelmo::sendMessageToGameObject(kBrixReachKitGameObject, "OnParentsDeferred", url);
            else
                BrixReachKit::sharedInstance().openURL(url, false, "Parents");
        },
        [] {
            // Nothing is sent to the scripts on this path. They can notice the refusal by
            // BNIsParentalGateShowing falling back to 0 without an "OnParentsDeferred".
            s_GateShowing = 0;
            BNJSON properties = BNJSON::object();
            properties["unlocks"] = "no";
            properties["context"] = "for parents";
            BNEventAnalytics::trackEvent("Lock Screen - Impression", properties);
        });
}

// Answers 1 from the request onwards, not from the moment the gate is visible, until one of the
// two closures has run.
extern "C" int32_t BNIsParentalGateShowing(void)
{
    return s_GateShowing != 0 ? 1 : 0;
}

extern "C" void BrixReachKitShowPromoTile(const char* imageUrl)
{
    BrixReachKit::sharedInstance().showPromoTileWithURL(BNCStringToNSString(imageUrl));
}

extern "C" void BrixReachKitHidePromoTile(int32_t animated)
{
    BrixReachKit::sharedInstance().hidePromoTileAnimated(animated != 0);
}

extern "C" void BrixReachKitShowParentsTile(int32_t animated)
{
    BrixReachKit::sharedInstance().showParentsTileAnimated(animated != 0);
}

extern "C" void BrixReachKitHideParentsTile(int32_t animated)
{
    BrixReachKit::sharedInstance().hideParentsTileAnimated(animated != 0);
}

extern "C" void BrixReachKitPlayIntroMovie(const char* movieName)
{
    // Takes a bare name, unlike BrixReachKitPlayMovie, which needs a path.
    BrixReachKit::sharedInstance().playIntroMovie(BNCStringToNSString(movieName));
}

extern "C" void BrixReachKitPlayMovie(const char* path, int32_t aspectFit, float red, float green, float blue, float alpha,
                                      float startTime)
{
    // The initialiser fills the fields by position: red, green, blue, alpha. Widening float to
    // double is exact, so no component changes.
    const OverlayColor color = {(double)red, (double)green, (double)blue, (double)alpha};
    // The argument order differs from the C function's: the aspect flag comes second there and
    // last here, after the start time.
    BrixReachKit::sharedInstance().playMovie(BNCStringToNSString(path), color, (double)startTime, aspectFit != 0);
}
