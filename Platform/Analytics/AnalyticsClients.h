#pragma once
// Local stand-ins for the outside analytics services: a product-analytics
// client (events with properties, super properties, a distinct id and the
// time; timed events with their duration), a crash-report client (start and
// breadcrumb lines) and an attribution client (its configuration, and the
// attribution changes it reports). Each writes JSON lines to a file of its
// own in the output folder and sends nothing anywhere:
//   "analytics-events.jsonl"  {"event", "properties": {..., "distinct_id",
//                             "time"[, "$duration"]}}
//   "crash-reports.jsonl"     {"breadcrumb", "time"} and {"started", "time"}
//   "attribution.jsonl"       {"started", "has_app_token", "environment", "time"}
// The search-ads attribution service is a client the embedder installs;
// none is installed by default. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace Analytics
{
typedef nlohmann::ordered_json Json;

// Where the files go; nothing is written while it is empty.
void SetOutputFolder(const std::string& folder);
const std::string& GetOutputFolder();
// The clock of timed events (seconds); a steady clock by default.
void SetClock(std::function<double()> clock);
// The path of one of the files above in the output folder.
std::string OutputPath(const char* fileName);

class ProductClient
{
public:
    // The shared client, made with the first token given; later calls
    // answer the same client.
    static ProductClient& SharedInstanceWithToken(const std::string& token, const std::string& defaultDistinctId);
    // Null until made.
    static ProductClient* SharedInstance();
    // Drops the shared client (tests).
    static void ResetSharedInstance();

    const std::string& token() const { return m_Token; }
    void track(const std::string& event, const Json& properties = Json::object());
    void timeEvent(const std::string& event);
    const std::string& distinctId() const { return m_DistinctId; }
    void identify(const std::string& distinctId);
    void registerSuperProperties(const Json& properties);
    const Json& superProperties() const { return m_SuperProperties; }

private:
    ProductClient(const std::string& token, const std::string& distinctId) : m_Token(token), m_DistinctId(distinctId) {}
    std::string m_Token;
    std::string m_DistinctId;
    Json m_SuperProperties = Json::object();
    std::map<std::string, double> m_Timers;
};

class CrashReportClient
{
public:
    static CrashReportClient& Shared();
    void start();
    bool isStarted() const { return m_Started; }
    // One breadcrumb: the format with each "%@" replaced by the next
    // argument's text, as given (no other formatting is done).
    void log(const std::string& format, const std::string& argument);

private:
    bool m_Started = false;
};

struct Attribution
{
    std::string adGroup, campaign, creative, network;
    bool hasAdGroup = false, hasCampaign = false, hasCreative = false, hasNetwork = false;
};

class AttributionDelegate
{
public:
    virtual ~AttributionDelegate() {}
    virtual void attributionChanged(const Attribution& attribution) = 0;
};

struct AttributionConfig
{
    std::string appToken;
    std::string environment; // "sandbox" or "production"
    AttributionDelegate* delegate = nullptr;
};

class AttributionClient
{
public:
    static AttributionClient& Shared();
    void start(const AttributionConfig& config);
    bool isStarted() const { return m_Started; }
    const AttributionConfig& config() const { return m_Config; }
    // A change of the install's attribution, as the service would report it.
    void reportAttribution(const Attribution& attribution);

private:
    bool m_Started = false;
    AttributionConfig m_Config;
};

// The search-ads attribution service.
class SearchAdsClient
{
public:
    virtual ~SearchAdsClient() {}
    // Whether the client answers the attribution-details request at all.
    virtual bool respondsToAttributionDetails() const = 0;
    // Answers once, on any thread, with the details (a JSON object) and an
    // error code (none: no error).
    typedef std::function<void(const Json& details, const int* errorCode)> Completion;
    virtual void requestAttributionDetails(Completion completion) = 0;
};
// The installed client (none by default: the service is absent).
void SetSearchAdsClient(std::shared_ptr<SearchAdsClient> client);
std::shared_ptr<SearchAdsClient> GetSearchAdsClient();
} // namespace Analytics
