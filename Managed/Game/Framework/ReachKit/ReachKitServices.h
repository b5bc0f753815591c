#pragma once
// The app framework's service components on the root's children: the
// analytics client with the device facts it sends, the parents and
// promotion tiles, and the promotion feed that asks the maker's server for
// its app list and the promotion to show with two JSON requests.
//
// The feed's requests go through a download factory: the game installs
// SendThroughWebFetch (the engine's download object), tests their own with
// SetFeedDownloadFactory. Without one every request fails at once with
// kNoDownloadError (the feed ends failed, as it does for a network failure).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Managed/Game/Framework/ReachKit/ReachKitConfig.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"

namespace VelmoEngine
{
class WebFetch;
}

namespace Game
{
typedef nlohmann::ordered_json ReachKitProperties;

// ---- device facts -------------------------------------------------------------------

namespace ReachKitDevice
{
// Connection: Wi-Fi 0, cellular 1, none 2. Screen shape: regular 0, tall 1,
// wide 2.
int32_t Connection();
const char* ConnectionName(int32_t value);
const char* PlatformName(int32_t value);
int32_t ScreenShape(int32_t orientation, float width, float height);
int32_t CurrentScreenShape();
const char* OrientationName(int32_t orientation);
std::string Locale();
std::vector<std::string> PreferredLanguages();
ReachKitProperties Capabilities();
ReachKitProperties SafeAreaInsets();
ReachKitProperties SafeAreaRect();
// The catalog entry's name when it is not blank, else the app's name;
// needs the entry.
std::string DisplayName();
} // namespace ReachKitDevice

// ---- the feed's records -------------------------------------------------------------

class InstalledAppRecord : public XentraObject
{
public:
    XentraString* bundleId = nullptr;
    XentraString* name = nullptr;
    bool installed = false;
    XentraString* urlScheme = nullptr;
    XentraString* companyName = nullptr;
};

class AppList : public XentraObject
{
public:
    XentraListRef<InstalledAppRecord*> apps;
};

// The promotion: its image URL, its page URL and three values kept as
// received (JSON texts).
class PromoRecord : public XentraObject
{
public:
    XentraString* imageUrl = nullptr;
    XentraString* pageUrl = nullptr;
    XentraString* title = nullptr;
    XentraString* appId = nullptr;
    XentraString* campaign = nullptr;
};

// The snake-case JSON of the records (the feed's serializer settings).
namespace ReachKitJson
{
std::string Key(const char* pascalName); // TextUtils::ToSnakeCase
nlohmann::ordered_json FromApps(XentraListRef<InstalledAppRecord*> apps);
// Raise nlohmann::json errors for bad input.
XentraListRef<InstalledAppRecord*> ToApps(const nlohmann::json& array);
nlohmann::ordered_json FromPromotion(PromoRecord* record);
PromoRecord* ToPromotion(const nlohmann::json& object);
} // namespace ReachKitJson

// The native side's installed-apps answer (the JSON app list); an answer
// that does not read is logged and raises System.FormatException, as a bad
// reply does for the callers' managed handlers.
XentraListRef<InstalledAppRecord*> ReadInstalledAppsAnswer(const std::string& answer);
// The installed-apps query through the native side.
XentraListRef<InstalledAppRecord*> QueryInstalledApps(XentraListRef<InstalledAppRecord*> apps);

// ---- the analytics client -----------------------------------------------------------

class ReachKitAnalytics : public VelmoEngine::MonoBehaviour
{
public:
    bool startupRunning = false;
    bool initialised = false;
    ReachKitProperties* defaultProperties = nullptr; // made on first use

    static bool IsEnabled();
    // The token of the app entry's analytics project (environment 1 or 2),
    // a setting of the app catalog; none for another environment or when
    // the catalog does not hold it.
    static XentraString* Token();
    static bool IsAppInstalled(XentraString* identifier);
    XentraString* DistinctId();
    ReachKitProperties& DefaultProperties();

    void Track(const char* eventName);
    void Track(const char* eventName, const ReachKitProperties* properties);
    void TimeEvent(const char* eventName);
    void Init();
    void OnDestroy();

private:
    bool BeforeSending();
};

// The device-information dictionary, built once.
const ReachKitProperties& ReachKitDeviceInfo();

// ---- the tiles ----------------------------------------------------------------------

class ParentsTile : public VelmoEngine::MonoBehaviour
{
public:
    XentraObject* content = nullptr;
    static const char* const kPreferenceKey;

    static bool Enabled();
    static XentraString* ParentsUrl();
    static void Show(bool animated);
    static void Hide(bool animated);
    void Stop();
};

class PromoTile : public VelmoEngine::MonoBehaviour
{
public:
    XentraDelegate* Ready = nullptr;
    XentraDelegate* Failed = nullptr;
    XentraString* error = nullptr;
    int32_t state = 0;
    static const char* const kPreferenceKey;

    static bool Enabled();
    static XentraString* ImageUrl();
    void Fetch();
    void Reset();
    static void Show();
    static void Hide(bool animated);
};

// ---- the feed -----------------------------------------------------------------------

// One request of the feed, as the legacy download object answers it.
class FeedDownload : public XentraObject
{
public:
    virtual bool IsDone() = 0;
    // "" when the status was below 400 and no network error occurred.
    virtual std::string Error() = 0;
    virtual std::string Text() = 0;
    virtual std::vector<std::pair<std::string, std::string> > ResponseHeaders() = 0;
};

// Makes a POST download of the body with the headers (URL "" when the
// environment has none).
typedef FeedDownload* (*FeedDownloadFactory)(const std::string& url, const std::string& body,
                                             const std::vector<std::pair<std::string, std::string> >& headers);
void SetFeedDownloadFactory(FeedDownloadFactory factory);
extern const char* const kNoDownloadError;

// The transport the game installs: a POST through the engine's download
// object (WebFetch), its error text, reply text and response headers.
class WebFetchDownload : public FeedDownload
{
public:
    VelmoEngine::WebFetch* fetch = nullptr;

    bool IsDone() override;
    std::string Error() override;
    std::string Text() override;
    std::vector<std::pair<std::string, std::string> > ResponseHeaders() override;
};
FeedDownload* SendThroughWebFetch(const std::string& url, const std::string& body,
                                  const std::vector<std::pair<std::string, std::string> >& headers);

namespace PromoFeedEndpoints
{
extern const char* const kBaseUrlKey;
extern const char* const kDefaultBaseUrl;
std::string BaseUrl();
void SetBaseUrl(const std::string& url);
std::string AppListUrl();
std::string PromotionUrl();
// By the feed environment; "" for none.
std::string AppListUrlFor(int32_t environment);
std::string PromotionUrlFor(int32_t environment);
} // namespace PromoFeedEndpoints

class PromoFeed : public VelmoEngine::MonoBehaviour
{
public:
    XentraDelegate* Ready = nullptr;
    XentraDelegate* Failed = nullptr;
    AppList* appList = nullptr;
    PromoRecord* promotion = nullptr;
    XentraString* error = nullptr;
    int32_t state = 0;
    float lastSuccess = 0.0f;

    static const char* const kClientText;
    static const char* const kPlaceholder;
    static const char* const kFileUrlPrefix;
    static const char* const kHeaderName;
    static const char* const kHeaderValue;

    void Fetch();
    void Reset();
    bool IsDone() { return state == 2 || state == 3; }

    // The request bodies and the reply handling (the fetch routine's steps).
    std::string AppListBody();
    std::string PromotionBody();
    void HandleAppListReply(FeedDownload* download);
    void HandlePromotionReply(FeedDownload* download);
    FeedDownload* Send(const std::string& url, const std::string& body);

private:
    void Fail(const std::string& text);
    bool DownloadFailed(FeedDownload* download);
};

void RegisterReachKitServiceClasses(XentraImage* image);
} // namespace Game
