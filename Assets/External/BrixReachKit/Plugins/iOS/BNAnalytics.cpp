/*
 * Two flows meet here. On the launch notification BNAnalytics picks the output folder, starts the
 * crash-report and attribution clients, and later passes attribution changes to BNEventAnalytics
 * as super properties. BNEventAnalytics puts its tracking calls behind one flag that
 * initializeWithToken sets, so super properties arriving before that call are dropped.
 * Initialisation also asks for the search-ads details, retrying through
 * BNEventAnalyticsTimerHandler; the answer ends in SearchAdsDetailsReceived, which records in the
 * user defaults that the event went out.
 */
#include "Assets/External/BrixReachKit/Plugins/iOS/BNAnalytics.h"

#include <cstdio>

#include "Assets/External/BrixReachKit/Plugins/iOS/BNDebug.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BNDeviceInfo.h"
#include "Classes/ShellNotifications.h"
#include "Platform/Overlay/OverlayApplication.h"
#include "Platform/Plist/PropertyList.h"
#include "Platform/UserDefaults/UserDefaults.h"
#include "Runtime/Files/DataFolders.h"

const char* const kBNSearchAdsSentKey = "ProductAnalytics.searchAdsEventSent";
const char* const kBNAttributionConfigName = "AttributionClient.plist";

namespace
{
// Main thread only.
bool s_Initialized = false;

const char* const kUserDefaultsOwner = "BrixReachKit";

// Strings come back as they are, because serializing them as JSON would wrap them in quotes.
std::string ValueDescription(const BNJSON& value)
{
    return value.is_string() ? value.get<std::string>() : BNUtils::bn_serializeMessageJSON(value);
}

// The caller passes its own __LINE__, so the log points at the version test and not at this
// helper.
void WarnAboutUnknownVersion(int line)
{
    for (int i = 0; i < 10; ++i)
        BNSystemLog("*****************************************");
    BNSystemLog("IMPORTANT:");
    BNSystemLog("APPLE CHANGED THE VERSION INFO DICTIONARY FOR SEARCH ADS");
    BNSystemLog("PLEASE TAKE A LOOK AT THIS CODE AND UPDATE IT");
    char where[512];
    snprintf(where, sizeof(where), "file:%s line:%d", __FILE__, line);
    BNSystemLog(where);
    for (int i = 0; i < 10; ++i)
        BNSystemLog("*****************************************");
}

// The properties of the search-ads event from the attribution details;
// none when the details are empty.
std::optional<BNJSON> SearchAdsProperties(const BNJSON& details)
{
    // The contains test has to come first: details is const, so indexing cannot insert a missing
    // key.
    if (details.is_object() && details.contains("Version3.1") && details["Version3.1"].is_object())
    {
        // A copy, so the version entry added below leaves the caller's details unchanged.
        BNJSON properties = details["Version3.1"];
        properties["Attribution Dictionary Version"] = "3.1";
        return properties;
    }
    // Empty details and details that are no object get here too, so the warning is logged even
    // when no properties are returned.
    WarnAboutUnknownVersion(__LINE__);
    if (!details.is_object() || details.empty())
        return std::nullopt;
    // Only the first entry decides the form. {"Version4": {"a": 1}} gives {"a": 1, "Attribution
    // Dictionary Version": "Version4"}: the whole key is the version here, where the known form
    // stores just "3.1".
    const auto first = details.begin();
    if (first.value().is_object())
    {
        BNJSON properties = first.value();
        properties["Attribution Dictionary Version"] = first.key();
        return properties;
    }
    // A flat dictionary keeps its keys, with each value turned into text. The loop runs after the
    // version is set, so a details key of the same name would replace "Unknown".
    BNJSON properties = BNJSON::object();
    properties["Attribution Dictionary Version"] = "Unknown";
    for (auto it = details.begin(); it != details.end(); ++it)
        properties[it.key()] = ValueDescription(it.value());
    return properties;
}

// Runs on the main thread as the success block of the request. The properties are built before the
// sent flag is looked at, so an unknown version is logged even on launches that send nothing.
void SearchAdsDetailsReceived(const BNJSON& details)
{
    std::optional<BNJSON> properties = SearchAdsProperties(details);
    if (properties)
    {
        PropertyListValue info;
        ReadPropertyListFile(BNUtils::mainBundlePath() + "/Info.plist", info);
        (*properties)["App Id"] = BNDeviceInfo::bundleId().value_or("");
        (*properties)["App Name"] = info.GetString("CFBundleName");
    }
    UserDefaults& defaults = GetStandardUserDefaults();
    // A missing value, a value of another type and an integer 0 all count as not sent yet.
    const UserDefaults::Value sent = defaults.Get(kBNSearchAdsSentKey);
    if (sent.type == UserDefaults::kInteger && sent.integer != 0)
        return;
    // Empty details still produce the event, only without properties, and they set the flag as
    // well.
    if (properties)
        BNEventAnalytics::trackEvent("iOS Search Ad Info Received", *properties);
    else
        BNEventAnalytics::trackEvent("iOS Search Ad Info Received");
    // Written after the event is handed over: if the app ends between the two steps, the event
    // goes out again at a later launch instead of being lost.
    defaults.SetInteger(kBNSearchAdsSentKey, 1, kUserDefaultsOwner);
    defaults.Synchronize();
}

// Without a vendor identifier the client gets an empty id, not a null one.
std::string NewDistinctId()
{
    const std::optional<std::string> vendor = BNDeviceInfo::vendorId();
    return vendor.value_or("");
}
} // namespace

BNAnalytics& BNAnalytics::sharedInstance()
{
    // Allocated and not deleted here, so the pointer given to the attribution client as its
    // delegate stays valid while the process runs.
    static BNAnalytics* instance = new BNAnalytics;
    return *instance;
}

BNAnalytics::BNAnalytics()
{
    // The handler holds a bare this, so the registration must not outlive the object; the
    // destructor asks for its removal.
    ShellNotificationCenter::Default().AddObserver(this, kShellApplicationDidFinishLaunchingNotification,
                                                   [this](const ShellNotification&) { applicationDidFinishLaunching(); });
}

BNAnalytics::~BNAnalytics()
{
    ShellNotificationCenter::Default().RemoveObserver(this, nullptr);
}

void BNAnalytics::applicationDidFinishLaunching()
{
    BNSystemLog("BNAnalytics -> applicationDidFinishLaunching");
    // The clients' files go to the player's data folder unless a folder is set.
    if (Analytics::GetOutputFolder().empty())
        Analytics::SetOutputFolder(GetPersistentDataPath().c_str());
    Analytics::CrashReportClient::Shared().start();
    // A missing configuration gives no token and the production environment.
    PropertyListValue config;
    ReadPropertyListFile(BNUtils::frameworkResourcePath(kBNAttributionConfigName), config);
    Analytics::AttributionConfig attribution;
    attribution.appToken = config.GetString("AppToken");
    // Only a true "Debug" entry selects the sandbox; a missing one counts as false.
    attribution.environment = config.GetBoolean("Debug", false) ? "sandbox" : "production";
    // Has to be set before start, which receives the whole structure. Changes then come back
    // through attributionChanged.
    attribution.delegate = this;
    Analytics::AttributionClient::Shared().start(attribution);
}

// Parts the attribution lacks are left out instead of being registered as empty text. If it has
// none of the four, an empty object is still passed on.
void BNAnalytics::attributionChanged(const Analytics::Attribution& attribution)
{
    BNJSON properties = BNJSON::object();
    if (attribution.hasAdGroup)
        properties["Attribution Ad Group"] = attribution.adGroup;
    if (attribution.hasCampaign)
        properties["Attribution Campaign"] = attribution.campaign;
    if (attribution.hasCreative)
        properties["Attribution Creative"] = attribution.creative;
    if (attribution.hasNetwork)
        properties["Attribution Network"] = attribution.network;
    BNEventAnalytics::registerSuperProperties(properties);
}

// The first token wins: a later call, even with another token, only writes a debug line.
void BNEventAnalytics::initializeWithToken(const std::string& token)
{
    if (s_Initialized)
    {
        BNDebug::log("Product analytics is already initialized");
        return;
    }
    Analytics::ProductClient::SharedInstanceWithToken(token, NewDistinctId());
    // Set once the client exists and before the request goes out, because the request's success
    // block tracks an event and trackEvent refuses to work while the flag is false.
    s_Initialized = true;
    // With 3 retries there are at most four requests: the first, then others carrying the counts
    // 2, 1 and 0, each after a delay of 5. The failure block runs if the one with count 0 also
    // ends in error code 0.
    requestSearchAdAttributionDetails(5, 3, SearchAdsDetailsReceived,
                                      [] { BNSystemLog("Failed to get attribution dictionary for search ads"); });
}

// More than a getter: it serves as the guard of the tracking calls and logs each refusal when the
// debug log is on.
bool BNEventAnalytics::isInitialized()
{
    if (!s_Initialized)
        BNDebug::log("Product analytics is not initialized");
    return s_Initialized;
}

void BNEventAnalytics::trackEvent(const std::string& name, const BNJSON& properties)
{
    if (!isInitialized())
        return;
    // The properties are serialized before BNDebug::log checks its switch, so this cost is paid
    // with the debug log off as well.
    BNDebug::log("Product analytics tracks " + name + " with " + BNUtils::bn_serializeMessageJSON(properties));
    Analytics::ProductClient::SharedInstance()->track(name, properties);
}

void BNEventAnalytics::trackEvent(const std::string& name)
{
    if (!isInitialized())
        return;
    BNDebug::log("Product analytics tracks " + name);
    Analytics::ProductClient::SharedInstance()->track(name);
}

void BNEventAnalytics::timeEvent(const std::string& name)
{
    if (!isInitialized())
        return;
    BNDebug::log("Start event timer for " + name);
    Analytics::ProductClient::SharedInstance()->timeEvent(name);
}

// An empty result is ambiguous: it means no initialisation, or a client that was started without a
// vendor identifier.
std::string BNEventAnalytics::getDistinctID()
{
    if (!isInitialized())
        return "";
    return Analytics::ProductClient::SharedInstance()->distinctId();
}

void BNEventAnalytics::setDistinctID(const std::string& distinctId)
{
    if (!isInitialized())
        return;
    Analytics::ProductClient::SharedInstance()->identify(distinctId);
}

void BNEventAnalytics::registerSuperProperties(const BNJSON& value)
{
    if (!isInitialized())
        return;
    // An array or plain text is turned away with a debug line only; the caller gets no result to
    // check.
    if (!value.is_object())
    {
        BNDebug::log("Super properties are not in the valid json format");
        return;
    }
    Analytics::ProductClient::SharedInstance()->registerSuperProperties(value);
}

// Details lead to success, error code 1 to failure at once, and error code 0 to another try until
// the count is used up. If the client or its call is unavailable, a log line is written and
// neither block runs.
void BNEventAnalytics::requestSearchAdAttributionDetails(double timeBetweenRetries, int64_t numberOfRetries, SuccessBlock success,
                                                         FailureBlock failure)
{
    std::shared_ptr<Analytics::SearchAdsClient> client = Analytics::GetSearchAdsClient();
    if (!client)
    {
        BNSystemLog("ADClient Not Available");
        return;
    }
    if (!client->respondsToAttributionDetails())
    {
        BNSystemLog("iOS 10 ADClient call does not exist");
        return;
    }
    // Captures by value, since the answer may come after this function has returned.
    client->requestAttributionDetails([=](const BNJSON& details, const int* errorCode) {
        // Any thread: only work for the main queue is made here.
        if (errorCode == nullptr)
        {
            // The reference belongs to the client's call, while the main-thread work may run
            // later, so it needs its own copy.
            BNJSON copy = details;
            OverlayApplication::Shared().performOnMainThread([success, copy] {
                if (success)
                    success(copy);
            });
            return;
        }
        // Read before the switch to the main thread, for the same reason: the pointer must not be
        // followed later.
        const int code = *errorCode;
        if (code == 1)
            OverlayApplication::Shared().performOnMainThread([failure] {
                if (failure)
                    failure();
            });
        else if (code == 0)
            OverlayApplication::Shared().performOnMainThread([=] {
                if (numberOfRetries > 0)
                {
                    // The lambda given to after holds the handler, which keeps it alive until the
                    // timer fires.
                    auto handler = std::make_shared<BNEventAnalyticsTimerHandler>();
                    handler->timeBetweenRetries = timeBetweenRetries;
                    handler->numberOfRetries = numberOfRetries - 1;
                    handler->successBlock = success;
                    handler->failureBlock = failure;
                    OverlayApplication::Shared().after(timeBetweenRetries, [handler] { handler->retryTimer(); });
                }
                else if (failure)
                    OverlayApplication::Shared().performOnMainThread(failure);
            });
    });
}

// The sent flag in the user defaults stays, so a test that expects the search-ads event again must
// clear that key itself.
void BNEventAnalytics::resetForTests()
{
    s_Initialized = false;
    Analytics::ProductClient::ResetSharedInstance();
}

void BNEventAnalyticsTimerHandler::retryTimer()
{
    // Keeps the handler alive to the last line, whoever else lets go of it meanwhile. This needs a
    // handler owned by a shared_ptr, as the request creates it.
    std::shared_ptr<BNEventAnalyticsTimerHandler> keep = shared_from_this();
    BNEventAnalytics::requestSearchAdAttributionDetails(timeBetweenRetries, numberOfRetries, successBlock, failureBlock);
    // The request took the blocks by value, so they can be dropped here, along with whatever they
    // capture.
    successBlock = nullptr;
    failureBlock = nullptr;
}
