/*
 * Gathers what the app knows about its device and its neighbour apps, and passes it to the native
 * analytics and to two web requests that end in one promotion. The feed routine first fetches an
 * app list, has the native side mark which of those apps are installed, then posts that list with
 * the device facts to get the promotion. Analytics and the promo tile read the feed's results, so
 * they look up the core, its native component and its feed at each use. Feed and tile share one
 * state scheme: 0 idle, 1 running, 2 ready, 3 failed, and only Reset returns them to 0.
 */
#include "Managed/Game/Framework/ReachKit/ReachKitServices.h"

#include <cmath>
#include <cstring>

#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/ReachKit/ReachKitCore.h"
#include "Managed/Game/Framework/ReachKit/ReachKitNative.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/PlayerPrefs.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/WebFetch.h"
#include "Platform/Xentra/XentraDictionary.h"

namespace Game
{
using nlohmann::json;
using nlohmann::ordered_json;
using VelmoEngine::Object;

namespace
{
// A null text comes back as "", so code that must tell null from empty tests the pointer before
// calling this, as the JSON writers below do.
std::string T(XentraString* s) { return ReachKitCalls::Text(s); }
XentraString* S(const std::string& s) { return xentra_string_new(s.c_str()); }

// For callers that cannot go on without a feed: a missing one becomes a managed null-reference
// exception. Code that can do without it asks ReachKitCore::Instance() and tests for null instead.
PromoFeed* FeedOrRaise()
{
    PromoFeed* feed = CoreOrRaise()->GetPromoFeed();
    if (!feed)
        RaiseNullReference();
    return feed;
}

// The default of 1 makes a tile count as enabled until a 0 has been stored under its key.
bool PreferenceOn(const char* key) { return VelmoEngine::PlayerPrefs::GetInt(xentra_string_new(key), 1) != 0; }

const char* const kLocaleSeparator = "_";
} // namespace

// ---- device facts -------------------------------------------------------------------

namespace ReachKitDevice
{
// Turns the engine's reachability into the framework's own numbering, which differs: the engine's
// 2 becomes 0 and then "WiFi" in ConnectionName, its 1 stays 1 and becomes "Cellular", and
// everything else becomes 2, "None". Engine values must not be handed to ConnectionName directly.
int32_t Connection()
{
    switch (VelmoEngine::Application::get_internetReachability())
    {
    case 1: return 1; // through carrier data
    case 2: return 0; // through a local network
    default: return 2;
    }
}

const char* ConnectionName(int32_t value)
{
    switch (value)
    {
    case 0: return "WiFi";
    case 1: return "Cellular";
    default: return "None";
    }
}

const char* PlatformName(int32_t value) { return value == 1 ? "Linux" : "Unknown"; }

int32_t ScreenShape(int32_t orientation, float width, float height)
{
    if (orientation == 1 || orientation == 2)
        return width / height < 0.5f ? 1 : 0;
    return height / width < 0.5f ? 2 : 0;
}

int32_t CurrentScreenShape()
{
    return ScreenShape(VelmoEngine::Screen::get_orientation(), static_cast<float>(VelmoEngine::Screen::get_width()),
                       static_cast<float>(VelmoEngine::Screen::get_height()));
}

const char* OrientationName(int32_t orientation)
{
    switch (orientation)
    {
    case 1: return "Portrait";
    case 2: return "PortraitUpsideDown";
    case 3: return "LandscapeLeft";
    case 4: return "LandscapeRight";
    case 5: return "AutoRotation";
    default: return "Unknown";
    }
}

// Language "en" and country "US" give "en_US". The separator stays even when one of the two texts
// is empty.
std::string Locale() { return T(ReachKitCalls::LanguageCode()) + kLocaleSeparator + T(ReachKitCalls::CountryCode()); }

// Splits the native side's comma-separated text without trimming. The list starts with one empty
// part, so "en,fr" gives two entries, "en," gives "en" and "", and an empty text gives a single
// empty entry, not an empty list.
std::vector<std::string> PreferredLanguages()
{
    const std::string all = T(ReachKitCalls::PreferredLanguages());
    std::vector<std::string> parts(1);
    for (char c : all)
    {
        if (c == ',')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

// The answers are the two capability texts, not JSON booleans. ReachKitDeviceInfo and the
// promotion request nest this object under one key, while the analytics defaults copy its entries
// to their top level, so a key added here must not clash with a key used there.
ReachKitProperties Capabilities()
{
    auto answer = [](bool yes) { return yes ? kCapabilityYes : kCapabilityNo; };
    ReachKitProperties c = ReachKitProperties::object();
    c["accelerometer"] = answer(VelmoEngine::SystemInfo::get_supportsAccelerometer());
    c["gyroscope"] = answer(VelmoEngine::SystemInfo::get_supportsGyroscope());
    c["location_service"] = answer(VelmoEngine::SystemInfo::get_supportsLocationService());
    c["vibration"] = answer(VelmoEngine::SystemInfo::get_supportsVibration());
    c["camera"] = answer(ReachKitCalls::HasCamera());
    return c;
}

// The array carries no names, so its order is the contract: top, left, bottom, right. The zeros
// stand if the native call leaves a value unwritten.
ReachKitProperties SafeAreaInsets()
{
    float top = 0, left = 0, bottom = 0, right = 0;
    ReachKitCalls::SafeAreaInsets(&top, &left, &bottom, &right);
    return ReachKitProperties::array({top, left, bottom, right});
}

ReachKitProperties SafeAreaRect()
{
    float x = 0, y = 0, width = 0, height = 0;
    ReachKitCalls::SafeAreaRect(&x, &y, &width, &height);
    // A list of pairs that each start with a text is built as a JSON object, so this becomes four
    // named members and not an array of arrays.
    return ReachKitProperties{{"x", x}, {"y", y}, {"width", width}, {"height", height}};
}

// The catalog's name wins unless it is empty or only white space, in which case the native app
// name is used. A name that passes the test is returned as it is, with any spaces around it.
std::string DisplayName()
{
    AppEntry* entry = CoreOrRaise()->GetAppEntry();
    if (!entry)
        RaiseNullReference();
    const std::string name = T(entry->displayName);
    if (name.find_first_not_of(" \t\r\n") != std::string::npos)
        return name;
    return T(ReachKitCalls::AppName());
}
} // namespace ReachKitDevice

// ---- JSON of the records ------------------------------------------------------------

namespace ReachKitJson
{
// Reader and writer both derive their keys here from the same Pascal-case names, which keeps the
// two directions in step. Renaming a key means changing the name in both.
std::string Key(const char* pascalName) { return TextUtils::ToSnakeCase(pascalName); }

// Null survives at two levels: a null record is written as JSON null, so positions in the array
// match those in the list, and a null text is written as null and not as "". A null list gives an
// empty array.
ordered_json FromApps(XentraListRef<InstalledAppRecord*> apps)
{
    ordered_json array = ordered_json::array();
    for (int32_t i = 0; apps && i < apps.Count(); ++i)
    {
        InstalledAppRecord* r = apps.At(i);
        if (!r)
        {
            array.push_back(nullptr);
            continue;
        }
        ordered_json o;
        o[Key("BundleId")] = r->bundleId ? ordered_json(T(r->bundleId)) : ordered_json(nullptr);
        o[Key("Name")] = r->name ? ordered_json(T(r->name)) : ordered_json(nullptr);
        o[Key("Installed")] = r->installed;
        o[Key("UrlScheme")] = r->urlScheme ? ordered_json(T(r->urlScheme)) : ordered_json(nullptr);
        o[Key("CompanyName")] = r->companyName ? ordered_json(T(r->companyName)) : ordered_json(nullptr);
        array.push_back(o);
    }
    return array;
}

namespace
{
// A missing key and a JSON null both give a null text. A value of another type makes get throw a
// json exception, which the callers that parse a reply catch as an unreadable answer.
XentraString* TextOf(const json& o, const std::string& key)
{
    const auto it = o.find(key);
    if (it == o.end() || it->is_null())
        return nullptr;
    return S(it->get<std::string>());
}

// The native side writes "true" or "false"; real booleans are taken too.
bool BoolOf(const json& o, const std::string& key)
{
    // A missing or null flag counts as false. Any other text than the four below, such as "yes" or
    // "1", throws and does not pass as false, and so does a value such as the number 1, because
    // get<bool> takes booleans only.
    const auto it = o.find(key);
    if (it == o.end() || it->is_null())
        return false;
    if (it->is_string())
    {
        const std::string v = it->get<std::string>();
        if (v == "true" || v == "True")
            return true;
        if (v == "false" || v == "False")
            return false;
        throw json::type_error::create(302, "\"" + v + "\" is not a bool", nullptr);
    }
    return it->get<bool>();
}

// Keeps a value of any JSON type as its JSON text: 42 is stored as 42, and the text Hi is stored
// with its quotation marks. FromPromotion parses that text again, so the value's type survives the
// round trip. Code that shows such a field has to parse it first.
XentraString* KeptValue(const json& o, const std::string& key)
{
    const auto it = o.find(key);
    return it == o.end() || it->is_null() ? nullptr : S(it->dump());
}
} // namespace

// The inverse of FromApps: null entries stay as null records, so users of the list must test each
// one. One malformed record throws and rejects the whole list; no partial list is returned.
XentraListRef<InstalledAppRecord*> ToApps(const json& array)
{
    if (!array.is_array())
        throw json::type_error::create(302, "the app list is not an array", nullptr);
    XentraListRef<InstalledAppRecord*> apps = NewList<InstalledAppRecord*>();
    for (const json& o : array)
    {
        if (o.is_null())
        {
            ListAdd(apps, static_cast<InstalledAppRecord*>(nullptr));
            continue;
        }
        if (!o.is_object())
            throw json::type_error::create(302, "an app record is not an object", nullptr);
        InstalledAppRecord* r = xentra_new<InstalledAppRecord>();
        r->bundleId = TextOf(o, Key("BundleId"));
        r->name = TextOf(o, Key("Name"));
        r->installed = BoolOf(o, Key("Installed"));
        r->urlScheme = TextOf(o, Key("UrlScheme"));
        r->companyName = TextOf(o, Key("CompanyName"));
        ListAdd(apps, r);
    }
    return apps;
}

// The record itself must not be null. The two addresses are plain texts, while title, appId and
// campaign hold JSON text and are parsed back into values. Plain text in one of those three fields
// would make the parse throw.
ordered_json FromPromotion(PromoRecord* record)
{
    ordered_json o;
    auto kept = [](XentraString* s) { return s ? ordered_json::parse(T(s)) : ordered_json(nullptr); };
    o[Key("ImageUrl")] = record->imageUrl ? ordered_json(T(record->imageUrl)) : ordered_json(nullptr);
    o[Key("PageUrl")] = record->pageUrl ? ordered_json(T(record->pageUrl)) : ordered_json(nullptr);
    o[Key("Title")] = kept(record->title);
    o[Key("AppId")] = kept(record->appId);
    o[Key("Campaign")] = kept(record->campaign);
    return o;
}

// A JSON null gives a null record, which the feed treats as a failure. Anything else that is not
// an object throws.
PromoRecord* ToPromotion(const json& o)
{
    if (o.is_null())
        return nullptr;
    if (!o.is_object())
        throw json::type_error::create(302, "the promotion is not an object", nullptr);
    PromoRecord* r = xentra_new<PromoRecord>();
    r->imageUrl = TextOf(o, Key("ImageUrl"));
    r->pageUrl = TextOf(o, Key("PageUrl"));
    r->title = KeptValue(o, Key("Title"));
    r->appId = KeptValue(o, Key("AppId"));
    r->campaign = KeptValue(o, Key("Campaign"));
    return r;
}
} // namespace ReachKitJson

// Managed callers cannot catch a C++ json exception, so it is turned into a managed
// FormatException here, after a warning is logged. If that class cannot be found, an argument
// exception carries the same text. Either raise leaves the function, so no list is returned after
// a failure.
XentraListRef<InstalledAppRecord*> ReadInstalledAppsAnswer(const std::string& answer)
{
    try
    {
        return ReachKitJson::ToApps(json::parse(answer));
    }
    catch (const json::exception& e)
    {
        const std::string text = std::string("the installed-apps answer could not be read: ") + e.what();
        ReachKitLog::Warning(text.c_str());
        XentraException* raised = xentra_exception_from_name_msg(xentra_get_corlib(), "System", "FormatException", text.c_str());
        xentra_raise_exception(raised ? raised : xentra_get_exception_argument(text.c_str(), nullptr));
    }
}

// The round trip through the native side: the records go out as JSON and come back as new records
// whose installed flags hold the answer. The list passed in is not changed, so a caller that wants
// the flags must use the result.
XentraListRef<InstalledAppRecord*> QueryInstalledApps(XentraListRef<InstalledAppRecord*> apps)
{
    const std::string request = ReachKitJson::FromApps(apps).dump();
    return ReadInstalledAppsAnswer(T(ReachKitCalls::InstalledAppsJSON(S(request))));
}

// ---- analytics ----------------------------------------------------------------------

namespace
{
// The routine that registers the analytics properties up to twice: at once with the facts known
// now, and again when the feed is done, because only then can the installed apps be added.
// BeforeSending starts it with the first event or timer sent while analytics is enabled.
class AnalyticsStartup : public XentraIEnumerator
{
public:
    ReachKitAnalytics* owner = nullptr;
    int32_t step = 0;
    bool MoveNext() override
    {
        ReachKitCore* core = ReachKitCore::Instance();
        switch (step)
        {
        case 0:
            if (!ReachKitAnalytics::IsEnabled())
                return true; // a frame later
            if (!core || !core->GetPromoFeed())
                return false;
            {
                // Read before Init, so that it tells which feed state Init worked from. If the
                // feed was already done, its results are in the first registration and the second
                // pass is not needed.
                const bool finished = core->GetPromoFeed()->IsDone();
                owner->Init();
                if (finished)
                    return false;
            }
            step = 1;
            return true;
        case 1:
            // Keeps waiting, one frame at a time, also while the core or its feed is gone.
            if (!core || !core->GetPromoFeed() || !core->GetPromoFeed()->IsDone())
                return true;
            // The library is already set up by now, so this call only registers the properties
            // again, with installed_apps among them if the feed ended in state 2.
            owner->Init();
            step = 2;
            return false;
        default:
            return false;
        }
    }
    XentraObject* get_Current() override { return nullptr; }
};
} // namespace

// Analytics is on when the catalog has an entry for this bundle id with an environment other than
// 0. Without the native component this raises instead of answering false, because the bundle id
// comes from the native side.
bool ReachKitAnalytics::IsEnabled()
{
    NativeOrRaise();
    AppEntry* entry = PlatformHelpers::FindEntry(ReachKitCalls::BundleId(), 1);
    return entry && entry->analyticsEnvironment != 0;
}

// Environment 1 picks the first project token of the current catalog platform and 2 the second;
// any other value, or a missing entry or platform, gives null. Init warns about a null or empty
// token but still hands it to the library.
XentraString* ReachKitAnalytics::Token()
{
    AppEntry* entry = CoreOrRaise()->GetAppEntry();
    const int32_t environment = entry ? entry->analyticsEnvironment : 0;
    if (environment != 1 && environment != 2)
        return nullptr;
    CatalogPlatform* platform = PlatformHelpers::GetCurrentPlatformComponent<CatalogPlatform>();
    if (!platform)
        return nullptr;
    return environment == 1 ? platform->analyticsProjectToken1 : platform->analyticsProjectToken2;
}

// The vendor id serves as the analytics identity. Null is returned while there is no core or no
// native component.
XentraString* ReachKitAnalytics::DistinctId()
{
    ReachKitCore* core = ReachKitCore::Instance();
    if (!core || !core->GetNative())
        return nullptr;
    return ReachKitCalls::VendorId();
}

// The returned reference points at the component's own object, which later calls extend and
// OnDestroy deletes, so callers should not hold on to it.
ReachKitProperties& ReachKitAnalytics::DefaultProperties()
{
    if (!defaultProperties)
        defaultProperties = new ReachKitProperties(ReachKitProperties::object());
    ReachKitProperties& p = *defaultProperties;
    // The presence of app_name marks the device facts as collected. They are read once per
    // component, so connection, orientation and screen size keep the values of the first call even
    // if the device changes later.
    if (!p.contains("app_name"))
    {
        p["app_name"] = ReachKitDevice::DisplayName();
        p["bundle_id"] = T(ReachKitCalls::BundleId());
        p["url_scheme"] = T(ReachKitCalls::UrlScheme());
        p["connection"] = ReachKitDevice::ConnectionName(ReachKitDevice::Connection());
        p["language_code"] = T(ReachKitCalls::LanguageCode());
        p["locale"] = ReachKitDevice::Locale();
        p["platform"] = ReachKitDevice::PlatformName(ReachKitNative::Platform());
        p["country_code"] = T(ReachKitCalls::CountryCode());
        const ReachKitProperties capabilities = ReachKitDevice::Capabilities();
        for (const auto& c : capabilities.items())
            p[c.key()] = c.value();
        p["screen_dpi"] = VelmoEngine::Screen::get_dpi();
        p["screen_orientation"] = ReachKitDevice::OrientationName(VelmoEngine::Screen::get_orientation());
        p["screen_height"] = VelmoEngine::Screen::get_height();
        p["screen_width"] = VelmoEngine::Screen::get_width();
        p["time_zone"] = T(ReachKitCalls::TimeZone());
        p["bundle_version"] = T(ReachKitCalls::BundleVersion());
        p["bundle_version_code"] = T(ReachKitCalls::BundleVersionCode());
        p["framework_version"] = ReachKitVersion::Current();
    }
    PromoFeed* feed = FeedOrRaise();
    // Unlike the facts above, the app names are asked for again at each call once the feed is
    // ready, so an app installed meanwhile appears at the next registration. Until then the key is
    // absent, which differs from an empty array: that means none of the feed's apps is installed.
    if (feed->state == 2)
    {
        if (!feed->appList || !feed->appList->apps)
            RaiseNullReference();
        NativeOrRaise();
        XentraListRef<InstalledAppRecord*> answered = QueryInstalledApps(feed->appList->apps);
        ReachKitProperties names = ReachKitProperties::array();
        for (int32_t i = 0; i < answered.Count(); ++i)
            if (answered.At(i) && answered.At(i)->installed)
                names.push_back(T(answered.At(i)->name));
        // Replaces the former array, so names do not pile up over repeated calls.
        p["installed_apps"] = names;
    }
    return p;
}

// The gate in front of each event: false means nothing may be sent, either because analytics is
// off or because there is no native component. As a side effect the first enabled call starts the
// startup routine, so no caller has to set the library up.
bool ReachKitAnalytics::BeforeSending()
{
    if (!IsEnabled())
        return false;
    if (!startupRunning)
    {
        AnalyticsStartup* routine = xentra_new<AnalyticsStartup>();
        routine->owner = this;
        // Set before the routine starts, so that a call arriving during the start cannot start a
        // second one. It is not cleared when the routine ends, which limits each component to one
        // startup run.
        startupRunning = true;
        StartCoroutine(routine);
    }
    return CoreOrRaise()->GetNative() != nullptr;
}

void ReachKitAnalytics::Track(const char* eventName)
{
    ReachKitLog::Debug((std::string("ReachKitAnalytics: ") + eventName).c_str());
    Track(eventName, nullptr);
}

// Null and empty properties both take the plain call, so the native side is not handed an empty
// object.
void ReachKitAnalytics::Track(const char* eventName, const ReachKitProperties* properties)
{
    if (!BeforeSending())
        return;
    if (properties && !properties->empty())
        ReachKitCalls::AnalyticsTrackWithJSON(xentra_string_new(eventName), S(properties->dump()));
    else
        ReachKitCalls::AnalyticsTrack(xentra_string_new(eventName));
}

void ReachKitAnalytics::TimeEvent(const char* eventName)
{
    if (!BeforeSending())
        return;
    ReachKitCalls::AnalyticsTimeEvent(xentra_string_new(eventName));
}

// Can be called repeatedly: token and distinct id go out once, guarded by initialised, while the
// super properties are registered on each call. That is what lets the startup routine call it a
// second time to add the installed apps.
void ReachKitAnalytics::Init()
{
    if (!IsEnabled())
        return;
    if (CoreOrRaise()->GetNative())
    {
        if (!initialised)
        {
            XentraString* token = Token();
            if (!token || token->GetLength() == 0)
                ReachKitLog::Warning("ReachKitAnalytics: the app catalog holds no token for this app's analytics project");
            // The order matters to a reader of the native log and to the library: it gets its
            // token first, then the identity, and the properties below follow both.
            ReachKitCalls::AnalyticsInit(token);
            XentraString* id = DistinctId();
            ReachKitCalls::AnalyticsSetDistinctId(id);
            initialised = true;
            ReachKitLog::Debug(("ReachKitAnalytics: distinct id " + T(id)).c_str());
        }
        ReachKitCalls::AnalyticsRegisterSuperProperties(S(DefaultProperties().dump()));
    }
    AppEntry* entry = CoreOrRaise()->GetAppEntry();
    // With environment 1 the registered properties are also written to the debug log, one line
    // each. defaultProperties is still null if no native component was there to register with.
    if (entry && entry->analyticsEnvironment == 1 && defaultProperties)
        for (const auto& item : defaultProperties->items())
            ReachKitLog::Debug(("ReachKitAnalytics: " + item.key() + " = " + item.value().dump()).c_str());
}

// The properties are an ordinary C++ heap object that the garbage collector does not manage, so
// the component has to free them itself. Clearing the pointer lets a later DefaultProperties call
// build a new set.
void ReachKitAnalytics::OnDestroy()
{
    delete defaultProperties;
    defaultProperties = nullptr;
}

// Answers through the native side in both cases, but with different lists: before the feed is
// ready it asks about this one identifier, afterwards about the feed's apps only, so an app
// outside that list then counts as not installed. A match needs the answered bundle id to equal
// the identifier and the installed flag to be set.
bool ReachKitAnalytics::IsAppInstalled(XentraString* identifier)
{
    PromoFeed* feed = FeedOrRaise();
    auto matches = [&](XentraListRef<InstalledAppRecord*> answered) {
        for (int32_t i = 0; answered && i < answered.Count(); ++i)
            if (answered.At(i) && answered.At(i)->installed && StringEquals(answered.At(i)->bundleId, identifier))
                return true;
        return false;
    };
    if (feed->state != 2)
    {
        bool installed = false;
        // The single query is a best effort: a missing answer or one that cannot be read raises a
        // managed exception, which is caught here and turned into false. The query on the feed's
        // list further down lets the same exception through.
        XentraException* failed = CatchManaged([&] {
            InstalledAppRecord* one = xentra_new<InstalledAppRecord>();
            one->bundleId = identifier;
            // The identifier is offered as bundle id and as URL scheme, since the caller's text
            // does not say which it is. Only the bundle id is compared in the answer.
            one->urlScheme = identifier;
            one->name = xentra_string_new("");
            one->companyName = xentra_string_new("");
            XentraListRef<InstalledAppRecord*> list = NewList<InstalledAppRecord*>();
            ListAdd(list, one);
            installed = matches(QueryInstalledApps(list));
        });
        return failed ? false : installed;
    }
    if (!feed->appList || !feed->appList->apps)
        RaiseNullReference();
    NativeOrRaise();
    return matches(QueryInstalledApps(feed->appList->apps));
}

// Builds the facts at the first call and returns that same object for the rest of the process, so
// connection, orientation and safe area describe that first moment. PromotionBody reads its values
// anew and does not use this copy.
const ReachKitProperties& ReachKitDeviceInfo()
{
    static ReachKitProperties* info = nullptr;
    if (info)
        return *info;
    NativeOrRaise();
    ReachKitProperties d = ReachKitProperties::object();
    d["device_memory"] = ReachKitNative::TotalMemory();
    d["bundle_id"] = T(ReachKitCalls::BundleId());
    d["bundle_version"] = T(ReachKitCalls::BundleVersion());
    d["bundle_version_code"] = T(ReachKitCalls::BundleVersionCode());
    d["connection"] = ReachKitDevice::ConnectionName(ReachKitDevice::Connection());
    d["language_code"] = T(ReachKitCalls::LanguageCode());
    d["locale"] = ReachKitDevice::Locale();
    d["preferred_languages"] = ReachKitDevice::PreferredLanguages();
    d["operating_system"] = T(ReachKitCalls::OperatingSystem());
    d["operating_system_version"] = T(ReachKitCalls::OperatingSystemVersion());
    d["platform"] = ReachKitDevice::PlatformName(ReachKitNative::Platform());
    d["capabilities"] = ReachKitDevice::Capabilities();
    d["country_code"] = T(ReachKitCalls::CountryCode());
    d["screen_dpi"] = VelmoEngine::Screen::get_dpi();
    d["screen_orientation"] = ReachKitDevice::OrientationName(VelmoEngine::Screen::get_orientation());
    d["screen_height"] = VelmoEngine::Screen::get_height();
    d["screen_width"] = VelmoEngine::Screen::get_width();
    d["display_height"] = VelmoEngine::Screen::get_height();
    d["display_width"] = VelmoEngine::Screen::get_width();
    d["time_zone"] = T(ReachKitCalls::TimeZone());
    d["url_scheme"] = T(ReachKitCalls::UrlScheme());
    d["vendor_id"] = T(ReachKitCalls::VendorId());
    d["framework_version"] = ReachKitVersion::Current();
    d["safe_area_insets"] = ReachKitDevice::SafeAreaInsets();
    d["safe_area_rect"] = ReachKitDevice::SafeAreaRect();
    d["screen_shape"] = ReachKitDevice::CurrentScreenShape();
    // Published only when complete: if a managed exception leaves the function earlier, info is
    // still null and the next call starts over.
    info = new ReachKitProperties(std::move(d));
    return *info;
}

// ---- tiles --------------------------------------------------------------------------

const char* const ParentsTile::kPreferenceKey = "reachkit.parents_tile";
const char* const PromoTile::kPreferenceKey = "reachkit.promo_tile";

bool ParentsTile::Enabled() { return PreferenceOn(kPreferenceKey); }

XentraString* ParentsTile::ParentsUrl()
{
    ReachKitCore* core = ReachKitCore::Instance();
    AppEntry* entry = core ? core->GetAppEntry() : nullptr;
    return entry && entry->parentsUrl ? entry->parentsUrl : nullptr;
}

// Does nothing while the parent has the tile switched off in the preferences. Otherwise the flag
// on the native component is raised before the native call, so code reacting to the tile already
// finds it marked as shown.
void ParentsTile::Show(bool animated)
{
    if (!Enabled())
        return;
    ReachKitLog::Debug("ParentsTile: show");
    NativeOrRaise()->parentsTileShown = true;
    ReachKitCalls::ShowParentsTile(animated);
}

// Does not look at the preference, so a tile that is on screen can still be taken down after it
// was switched off.
void ParentsTile::Hide(bool animated)
{
    NativeOrRaise()->parentsTileShown = false;
    ReachKitCalls::HideParentsTile(animated);
}

void ParentsTile::Stop()
{
    StopAllCoroutines();
    content = nullptr;
}

bool PromoTile::Enabled() { return PreferenceOn(kPreferenceKey); }

// Null until the feed holds a promotion. The feed has already replaced the placeholder in this
// address, so it can be used as it is.
XentraString* PromoTile::ImageUrl()
{
    ReachKitCore* core = ReachKitCore::Instance();
    PromoFeed* feed = core ? core->GetPromoFeed() : nullptr;
    return feed && feed->promotion ? feed->promotion->imageUrl : nullptr;
}

namespace
{
void Raise(XentraDelegate* event, VelmoEngine::Component* sender)
{
    if (event)
        static_cast<SenderCallback*>(event)->Invoke(sender);
}

// The tile's loading: two reply slots of the native component, read at once.
class PromoTileLoading : public XentraIEnumerator
{
public:
    PromoTile* tile = nullptr;
    int32_t step = 0;
    // Marks one reply slot as pending and reads its reply in the same step. A non-empty reply is
    // an error text and moves the tile to state 3; an empty or null one leaves the state alone.
    // The member pointers let one method serve several slots. False means there was no native
    // component, which the caller does not count as an error.
    bool ReadSlot(bool ReachKitNative::*pending, XentraString* ReachKitNative::*reply)
    {
        ReachKitCore* core = ReachKitCore::Instance();
        ReachKitNative* native = core ? core->GetNative() : nullptr;
        if (!native)
            return false;
        native->*pending = true;
        XentraString* answer = native->*reply;
        if (answer && answer->GetLength() > 0)
        {
            tile->error = answer;
            tile->state = 3;
        }
        return true;
    }
    bool MoveNext() override
    {
        if (step == 0)
        {
            tile->state = 1;
            ReadSlot(&ReachKitNative::pending5, &ReachKitNative::reply5);
            // Slot 4 is read only if slot 5 brought no error, so the first error is the one kept.
            if (tile->state != 3)
                ReadSlot(&ReachKitNative::pending4, &ReachKitNative::reply4);
            if (tile->state == 3)
                Raise(tile->Failed, tile);
            else
            {
                tile->state = 2;
                Raise(tile->Ready, tile);
            }
            step = 1;
        }
        return false;
    }
    XentraObject* get_Current() override { return nullptr; }
};
} // namespace

// Runs from state 0 only. After a success or a failure the tile must be Reset before it can load
// again.
void PromoTile::Fetch()
{
    if (state != 0)
        return;
    PromoTileLoading* routine = xentra_new<PromoTileLoading>();
    routine->tile = this;
    StartCoroutine(routine);
}

// Takes the tile down, stops a loading routine and clears error and state, so that Fetch works
// again. The subscribers of Ready and Failed are kept.
void PromoTile::Reset()
{
    NativeOrRaise()->promoTileShown = false;
    ReachKitCalls::HidePromoTile(true);
    StopAllCoroutines();
    error = nullptr;
    state = 0;
}

void PromoTile::Show() { NativeOrRaise()->ShowPromoTile(); }

void PromoTile::Hide(bool animated)
{
    NativeOrRaise()->promoTileShown = false;
    ReachKitCalls::HidePromoTile(animated);
}

// ---- the feed -----------------------------------------------------------------------

const char* const kNoDownloadError = "no web download is available in this build";
namespace
{
// Null until SetFeedDownloadFactory is called. While it is null, each request fails at once
// through FailedDownload.
FeedDownloadFactory s_DownloadFactory = nullptr;

// A download that failed at once: what the feed sees without a transport.
class FailedDownload : public FeedDownload
{
public:
    bool IsDone() override { return true; }
    std::string Error() override { return kNoDownloadError; }
    std::string Text() override { return ""; }
    std::vector<std::pair<std::string, std::string> > ResponseHeaders() override { return {}; }
};
} // namespace

void SetFeedDownloadFactory(FeedDownloadFactory factory) { s_DownloadFactory = factory; }

// ---- the feed's transport: the engine's download object ------------------------------

bool WebFetchDownload::IsDone() { return fetch && fetch->get_isDone(); }

// The feed reads an empty text as success, so a wrapper without a fetch object must report an
// error here. A null error from the engine means none and becomes empty.
std::string WebFetchDownload::Error()
{
    if (!fetch)
        return kNoDownloadError;
    XentraString* e = fetch->get_error();
    return e ? T(e) : std::string();
}

std::string WebFetchDownload::Text() { return fetch ? T(fetch->get_text()) : std::string(); }

std::vector<std::pair<std::string, std::string> > WebFetchDownload::ResponseHeaders()
{
    std::vector<std::pair<std::string, std::string> > headers;
    XentraDictionary* d = fetch ? fetch->get_responseHeaders() : nullptr;
    for (int32_t i = 0; d && i < d->get_Count(); ++i)
        headers.emplace_back(T(d->KeyAt(i)), T(static_cast<XentraString*>(d->ValueAt(i))));
    return headers;
}

// Has the signature of a download factory. Returning null is allowed: PromoFeed::Send then puts a
// failed download in its place.
FeedDownload* SendThroughWebFetch(const std::string& url, const std::string& body,
                                  const std::vector<std::pair<std::string, std::string> >& headers)
{
    XentraArray* data = xentra_array_new(xentra_core_classes().byte, static_cast<intptr_t>(body.size()));
    if (!data)
        xentra_raise_out_of_memory();
    // An empty body leaves a zero-length array, for which there is nothing to copy.
    if (!body.empty())
        std::memcpy(data->GetElements(), body.data(), body.size());
    // Header names are compared without regard to case, so "Content-Type" and "content-type" share
    // one entry and the later value wins.
    XentraDictionary* fields = XentraDictionary::New(0, XentraStringComparer::get_OrdinalIgnoreCase());
    for (const auto& h : headers)
        fields->set_Item(S(h.first), S(h.second));
    // Without the engine's web request module (not among the bundle's
    // assemblies) there is no download object: the feed fails as offline.
    VelmoEngine::WebFetch* fetch = xentra_new<VelmoEngine::WebFetch>();
    WebFetchDownload* download = fetch ? xentra_new<WebFetchDownload>() : nullptr;
    if (!download)
    {
        ReachKitLog::Error("PromoFeed: no web download object in this player (the web request module is not loaded)");
        return nullptr;
    }
    // The fetch object is tied to its wrapper before the request is constructed, so IsDone and
    // Error have something to ask as soon as the wrapper is returned.
    download->fetch = fetch;
    fetch->CtorPost(S(url), data, fields);
    return download;
}

namespace PromoFeedEndpoints
{
const char* const kBaseUrlKey = "reachkit.feed_base_url";
const char* const kDefaultBaseUrl = "http://127.0.0.1:8642/reachkit";
namespace
{
const char* const kAppListPath = "/apps";
const char* const kPromotionPath = "/promotion";
const char* const kStagingAppList = "http://127.0.0.1:8643/reachkit/apps";
const char* const kStagingPromotion = "http://127.0.0.1:8643/reachkit/promotion";
const char* const kTestAppList = "http://127.0.0.1:8644/reachkit/apps";
const char* const kTestPromotion = "http://127.0.0.1:8644/reachkit/promotion";
} // namespace

// A stored address overrides the built-in one, and a stored empty text counts as stored, because
// HasKey is asked and not the value. It is read at each use, so SetBaseUrl takes effect with the
// next request built.
std::string BaseUrl()
{
    XentraString* key = xentra_string_new(kBaseUrlKey);
    if (VelmoEngine::PlayerPrefs::HasKey(key))
        return T(VelmoEngine::PlayerPrefs::GetString(key, xentra_string_new("")));
    return kDefaultBaseUrl;
}

void SetBaseUrl(const std::string& url) { VelmoEngine::PlayerPrefs::SetString(xentra_string_new(kBaseUrlKey), S(url)); }
std::string AppListUrl() { return BaseUrl() + kAppListPath; }
std::string PromotionUrl() { return BaseUrl() + kPromotionPath; }

// Only environment 1 follows the base address and thus a stored override; 2 and 3 use fixed
// addresses. Other values, including 0, have no address. PromotionUrlFor must keep the same
// numbering, or the two requests of one fetch would go to different servers.
std::string AppListUrlFor(int32_t environment)
{
    switch (environment)
    {
    case 1: return AppListUrl();
    case 2: return kStagingAppList;
    case 3: return kTestAppList;
    default: return "";
    }
}

std::string PromotionUrlFor(int32_t environment)
{
    switch (environment)
    {
    case 1: return PromotionUrl();
    case 2: return kStagingPromotion;
    case 3: return kTestPromotion;
    default: return "";
    }
}
} // namespace PromoFeedEndpoints

const char* const PromoFeed::kClientText = "velmo-playworld";
const char* const PromoFeed::kPlaceholder = "{streaming_assets}";
const char* const PromoFeed::kFileUrlPrefix = "file://";
const char* const PromoFeed::kHeaderName = "Content-Type";
const char* const PromoFeed::kHeaderValue = "application/json";

// Returns a download object in each case, so the fetch routine can poll it without a null test.
// With no factory, or one that returns null, that object is done at once and carries an error,
// which ends the feed in state 3 by the normal path.
FeedDownload* PromoFeed::Send(const std::string& url, const std::string& body)
{
    if (s_DownloadFactory)
        if (FeedDownload* d = s_DownloadFactory(url, body, {{kHeaderName, kHeaderValue}}))
            return d;
    return xentra_new<FailedDownload>();
}

std::string PromoFeed::AppListBody()
{
    ordered_json body;
    body[TextUtils::ToSnakeCase("Platform")] = ReachKitDevice::PlatformName(1);
    body[TextUtils::ToSnakeCase("FrameworkVersion")] = ReachKitVersion::Current();
    return body.dump();
}

// Needs the app list from the first reply and raises a null reference without it, which is why the
// routine sends this request second.
std::string PromoFeed::PromotionBody()
{
    if (!appList || !appList->apps)
        RaiseNullReference();
    // The list is replaced by the native answer, so the feed itself now holds the installed flags
    // and not just this request.
    appList->apps = QueryInstalledApps(appList->apps);
    ordered_json body;
    auto key = [](const char* pascal) { return TextUtils::ToSnakeCase(pascal); };
    body[key("DeviceMemory")] = static_cast<int64_t>(-1);
    body[key("BundleId")] = T(ReachKitCalls::BundleId());
    body[key("BundleVersion")] = T(ReachKitCalls::BundleVersion());
    body[key("BundleVersionCode")] = T(ReachKitCalls::BundleVersionCode());
    // The list is put in as a JSON text inside the JSON body, not as a nested array, so the
    // receiver has to parse it a second time.
    body["apps"] = ReachKitJson::FromApps(appList->apps).dump();
    body[key("Connection")] = ReachKitDevice::ConnectionName(ReachKitDevice::Connection());
    body[key("LanguageCode")] = T(ReachKitCalls::LanguageCode());
    body[key("Locale")] = ReachKitDevice::Locale();
    body[key("OperatingSystem")] = T(ReachKitCalls::OperatingSystem());
    body[key("OperatingSystemVersion")] = T(ReachKitCalls::OperatingSystemVersion());
    body[key("Platform")] = ReachKitDevice::PlatformName(1);
    body[key("Capabilities")] = ReachKitDevice::Capabilities();
    body[key("CountryCode")] = T(ReachKitCalls::CountryCode());
    body[key("ScreenDpi")] = VelmoEngine::Screen::get_dpi();
    body[key("ScreenOrientation")] = ReachKitDevice::OrientationName(VelmoEngine::Screen::get_orientation());
    body[key("ScreenHeight")] = VelmoEngine::Screen::get_height();
    body[key("ScreenWidth")] = VelmoEngine::Screen::get_width();
    body[key("DisplayHeight")] = VelmoEngine::Screen::get_height();
    body[key("DisplayWidth")] = VelmoEngine::Screen::get_width();
    body[key("TimeZone")] = T(ReachKitCalls::TimeZone());
    body[key("UrlScheme")] = T(ReachKitCalls::UrlScheme());
    body[key("VendorId")] = T(ReachKitCalls::VendorId());
    body[key("Client")] = kClientText;
    body[key("FrameworkVersion")] = ReachKitVersion::Current();
    return body.dump();
}

void PromoFeed::Fail(const std::string& text)
{
    // The text may quote the reply's bytes: ill-formed UTF-8 becomes U+FFFD
    // so that the failure always carries its text.
    const std::string valid = json::parse(json(text).dump(-1, ' ', false, json::error_handler_t::replace)).get<std::string>();
    error = S(valid);
    // State 3 is how a failure reaches the fetch routine. The reply handlers return nothing, and
    // the routine looks at the state after calling them.
    state = 3;
}

// An empty error text means the request went through. Otherwise the failure is recorded through
// Fail, with the response headers added to its text, and true tells the handler to stop before it
// reads a body.
bool PromoFeed::DownloadFailed(FeedDownload* download)
{
    const std::string failure = download->Error();
    if (failure.empty())
        return false;
    std::string headers = "headers {";
    for (const auto& h : download->ResponseHeaders())
        headers += " " + h.first + ": " + h.second + ";";
    headers += " }";
    Fail("PromoFeed: the request failed (" + failure + "), " + headers);
    return true;
}

void PromoFeed::HandleAppListReply(FeedDownload* download)
{
    if (DownloadFailed(download))
        return;
    try
    {
        // Parsed completely before appList is assigned, so an unreadable reply does not leave a
        // half-filled list behind.
        XentraListRef<InstalledAppRecord*> apps = ReachKitJson::ToApps(json::parse(download->Text()));
        appList = xentra_new<AppList>();
        appList->apps = apps;
    }
    catch (const json::exception& e)
    {
        Fail(std::string("PromoFeed: the app list could not be read: ") + e.what());
    }
}

namespace
{
XentraString* ReplacePlaceholder(XentraString* text, const std::string& by)
{
    if (!text)
        return nullptr;
    std::string s = T(text);
    const std::string placeholder = PromoFeed::kPlaceholder;
    // The search goes on behind the inserted text. Starting again at the same place would loop
    // without end if the replacement itself contained the placeholder.
    for (size_t at = s.find(placeholder); at != std::string::npos; at = s.find(placeholder, at + by.size()))
        s.replace(at, placeholder.size(), by);
    return S(s);
}
} // namespace

void PromoFeed::HandlePromotionReply(FeedDownload* download)
{
    if (DownloadFailed(download))
        return;
    try
    {
        const std::string text = download->Text();
        // An empty text would make the parser throw, so it is taken as no record and ends in the
        // plainer failure below. A JSON null body takes the same way.
        PromoRecord* record = text.empty() ? nullptr : ReachKitJson::ToPromotion(json::parse(text));
        // A reply without a record is treated as one that could not be read.
        if (!record)
        {
            Fail("PromoFeed: the promotion reply holds no promotion");
            return;
        }
        // The promotion may point at files shipped with the app: the placeholder becomes a file
        // address of the streaming assets folder. The record is handed to the feed only after both
        // addresses are replaced, so readers do not see the raw placeholder.
        const std::string assets = std::string(kFileUrlPrefix) + T(VelmoEngine::Application::get_streamingAssetsPath());
        record->imageUrl = ReplacePlaceholder(record->imageUrl, assets);
        record->pageUrl = ReplacePlaceholder(record->pageUrl, assets);
        promotion = record;
    }
    catch (const json::exception& e)
    {
        promotion = nullptr;
        Fail(std::string("PromoFeed: the promotion could not be read: ") + e.what());
    }
}

namespace
{
// The feed's whole run as a state machine: wait for the core, request the app list, read it and
// request the promotion, read that, then report. It lives in one coroutine on the feed, so Reset
// can end it at any wait.
class PromoFeedFetch : public XentraIEnumerator
{
public:
    PromoFeed* feed = nullptr;
    FeedDownload* download = nullptr;
    int32_t step = 0;

    int32_t Environment()
    {
        ReachKitCore* core = ReachKitCore::Instance();
        return core ? core->FeedEnvironmentValue() : 0;
    }
    bool MoveNext() override
    {
        // A break leaves only the switch, and the loop runs the next step in the same frame.
        // Returning true waits a frame, returning false ends the routine. With downloads that are
        // done at once, the remaining steps run without any wait.
        for (;;)
            switch (step)
            {
            case 0:
                step = 1;
                // One frame of grace for the core to appear and choose its environment. The step
                // is advanced beforehand, so the wait happens at most once and the routine then
                // goes on either way.
                if (!ReachKitCore::Instance() || Environment() == 0)
                    return true; // one frame
                break;
            case 1:
                feed->state = 1;
                feed->lastSuccess = 0.0f;
                download = feed->Send(PromoFeedEndpoints::AppListUrlFor(Environment()), feed->AppListBody());
                step = 2;
                break;
            case 2:
                if (!download->IsDone())
                    return true;
                feed->HandleAppListReply(download);
                // A failed app list skips the promotion request, whose body could not be built
                // without the list, and goes straight to the report.
                if (feed->state == 3)
                {
                    step = 5;
                    break;
                }
                // The environment is asked again here, so both requests agree only as long as the
                // core's value stays the same during the fetch.
                download = feed->Send(PromoFeedEndpoints::PromotionUrlFor(Environment()), feed->PromotionBody());
                step = 3;
                break;
            case 3:
                if (!download->IsDone())
                    return true;
                feed->HandlePromotionReply(download);
                step = 5;
                break;
            case 5:
                // Advanced before the event is raised, so that the routine counts as finished and
                // cannot report twice.
                step = 6;
                if (feed->state == 3)
                {
                    feed->lastSuccess = 0.0f;
                    Raise(feed->Failed, feed);
                }
                else
                {
                    // State and time are set before Ready is raised, so a subscriber that reads
                    // the feed in its handler finds it finished. The time is in seconds since
                    // startup; 0 stands for no success, as set at the start, on failure and by
                    // Reset.
                    feed->state = 2;
                    feed->lastSuccess = VelmoEngine::Time::get_realtimeSinceStartup();
                    Raise(feed->Ready, feed);
                }
                return false;
            default:
                return false;
            }
    }
    XentraObject* get_Current() override { return nullptr; }
};
} // namespace

// Starts from state 0 only, so a finished or failed feed keeps its result until Reset is called.
void PromoFeed::Fetch()
{
    if (state != 0)
        return;
    PromoFeedFetch* routine = xentra_new<PromoFeedFetch>();
    routine->feed = this;
    StartCoroutine(routine);
}

// The routine is stopped first, so it cannot write a late reply into the cleared fields.
// Subscribers stay attached and hear about the next Fetch.
void PromoFeed::Reset()
{
    StopAllCoroutines();
    appList = nullptr;
    promotion = nullptr;
    error = nullptr;
    state = 0;
    lastSuccess = 0.0f;
}

// Describes the classes of this unit to the runtime. A field that holds a managed object has to be
// listed here for the collector to know it, so a new one needs its own entry. The analytics
// component's defaultProperties is left out because it is no managed object.
void RegisterReachKitServiceClasses(XentraImage* image)
{
    const uint32_t serializable = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClassBuilder<InstalledAppRecord, XentraObject>(image, "", "InstalledAppRecord", serializable)
        .Field("bundleId", &InstalledAppRecord::bundleId)
        .Field("name", &InstalledAppRecord::name)
        .Field("installed", &InstalledAppRecord::installed)
        .Field("urlScheme", &InstalledAppRecord::urlScheme)
        .Field("companyName", &InstalledAppRecord::companyName);
    XentraClassBuilder<AppList, XentraObject>(image, "", "AppList").Field("apps", &AppList::apps);
    XentraClassBuilder<PromoRecord, XentraObject>(image, "", "PromoRecord")
        .Field("imageUrl", &PromoRecord::imageUrl)
        .Field("pageUrl", &PromoRecord::pageUrl)
        .Field("title", &PromoRecord::title)
        .Field("appId", &PromoRecord::appId)
        .Field("campaign", &PromoRecord::campaign);
    // The abstract base is registered before the two downloads that name it as their parent.
    XentraClassBuilder<FeedDownload, XentraObject>(image, "", "FeedDownload", kXentraTypeAttrPublic | kXentraTypeAttrAbstract);
    XentraClassBuilder<FailedDownload, FeedDownload>(image, "", "FailedDownload");
    XentraClassBuilder<WebFetchDownload, FeedDownload>(image, "", "WebFetchDownload")
        .Field("fetch", &WebFetchDownload::fetch, kXentraFieldPrivate);
    XentraClassBuilder<ReachKitAnalytics, VelmoEngine::MonoBehaviour>(image, "", "ReachKitAnalytics")
        .Field("startupRunning", &ReachKitAnalytics::startupRunning, kXentraFieldPrivate)
        .Field("initialised", &ReachKitAnalytics::initialised, kXentraFieldPrivate)
        .Method("OnDestroy", &ReachKitAnalytics::OnDestroy, kXentraMethodPrivate);
    XentraClassBuilder<ParentsTile, VelmoEngine::MonoBehaviour>(image, "", "ParentsTile")
        .Field("content", &ParentsTile::content, kXentraFieldPrivate)
        .Method("Stop", &ParentsTile::Stop);
    XentraClassBuilder<PromoTile, VelmoEngine::MonoBehaviour>(image, "", "PromoTile")
        .Field("Ready", &PromoTile::Ready, kXentraFieldPrivate)
        .Field("Failed", &PromoTile::Failed, kXentraFieldPrivate)
        .Field("error", &PromoTile::error, kXentraFieldPrivate)
        .Field("state", &PromoTile::state, kXentraFieldPrivate)
        .Method("Fetch", &PromoTile::Fetch)
        .Method("Reset", &PromoTile::Reset);
    XentraClassBuilder<PromoFeed, VelmoEngine::MonoBehaviour>(image, "", "PromoFeed")
        .Field("Ready", &PromoFeed::Ready, kXentraFieldPrivate)
        .Field("Failed", &PromoFeed::Failed, kXentraFieldPrivate)
        .Field("appList", &PromoFeed::appList, kXentraFieldPrivate)
        .Field("promotion", &PromoFeed::promotion, kXentraFieldPrivate)
        .Field("error", &PromoFeed::error, kXentraFieldPrivate)
        .Field("state", &PromoFeed::state, kXentraFieldPrivate)
        .Field("lastSuccess", &PromoFeed::lastSuccess, kXentraFieldPrivate)
        .Method("Fetch", &PromoFeed::Fetch)
        .Method("Reset", &PromoFeed::Reset)
        .Method("IsDone", &PromoFeed::IsDone);
    // The routines after the components their fields hold, so the collector
    // knows those fields.
    XentraClassBuilder<AnalyticsStartup, XentraIEnumerator>(image, "", "ReachKitAnalyticsStartup")
        .Field("owner", &AnalyticsStartup::owner, kXentraFieldPrivate);
    XentraClassBuilder<PromoTileLoading, XentraIEnumerator>(image, "", "PromoTileLoading")
        .Field("tile", &PromoTileLoading::tile, kXentraFieldPrivate);
    // The download is listed beside the feed because the routine is what holds it while it waits
    // for the reply over several frames.
    XentraClassBuilder<PromoFeedFetch, XentraIEnumerator>(image, "", "PromoFeedFetch")
        .Field("feed", &PromoFeedFetch::feed, kXentraFieldPrivate)
        .Field("download", &PromoFeedFetch::download, kXentraFieldPrivate);
}
} // namespace Game
