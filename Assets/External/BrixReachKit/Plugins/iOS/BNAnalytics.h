#pragma once
// The analytics wrappers: BNAnalytics starts the crash-report and
// attribution clients at launch and hands attribution changes on as super
// properties; BNEventAnalytics wraps the product-analytics client for the
// scripts and the library, refusing every call until it is initialised with
// a token, and sends the install's search-ads attribution once.
#include <functional>
#include <memory>
#include <string>

#include "Assets/External/BrixReachKit/Plugins/iOS/BNUtils.h"
#include "Platform/Analytics/AnalyticsClients.h"

class BNAnalytics : public Analytics::AttributionDelegate
{
public:
    // Made once (the library's load hook makes it before launch).
    static BNAnalytics& sharedInstance();
    ~BNAnalytics() override;

    void applicationDidFinishLaunching();
    void attributionChanged(const Analytics::Attribution& attribution) override;

private:
    BNAnalytics();
};

class BNEventAnalytics
{
public:
    typedef std::function<void(const BNJSON& details)> SuccessBlock;
    typedef std::function<void()> FailureBlock;

    static void initializeWithToken(const std::string& token);
    static bool isInitialized();
    static void trackEvent(const std::string& name, const BNJSON& properties);
    static void trackEvent(const std::string& name);
    static void timeEvent(const std::string& name);
    static std::string getDistinctID();
    static void setDistinctID(const std::string& distinctId);
    static void registerSuperProperties(const BNJSON& value);
    static void requestSearchAdAttributionDetails(double timeBetweenRetries, int64_t numberOfRetries, SuccessBlock success,
                                                  FailureBlock failure);
    // Forgets the initialisation and the client (tests).
    static void resetForTests();
};

class BNEventAnalyticsTimerHandler : public std::enable_shared_from_this<BNEventAnalyticsTimerHandler>
{
public:
    double timeBetweenRetries = 0;
    int64_t numberOfRetries = 0;
    BNEventAnalytics::SuccessBlock successBlock;
    BNEventAnalytics::FailureBlock failureBlock;

    void retryTimer();
};

// The user-defaults key of the search-ads event's sent counter.
extern const char* const kBNSearchAdsSentKey;
// The launch configuration of the attribution client in the library's bundle.
extern const char* const kBNAttributionConfigName;
