/*
 * Turns calls on the analytics clients into JSON objects appended to log files. Events, crash
 * breadcrumbs and client starts all end in WriteLine, which drops the line while no output folder
 * is set, so the folder has to be set before anything worth keeping is reported. The folder, the
 * clock and the installed clients are function-local statics, built at first use and shared by the
 * whole process without a lock.
 */
#include "Platform/Analytics/AnalyticsClients.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "Runtime/Logging/LogAssert.h"

namespace Analytics
{
namespace
{
std::string& Folder()
{
    static std::string folder;
    return folder;
}

std::function<double()>& Clock()
{
    static std::function<double()> clock;
    return clock;
}

// Only differences between two readings mean anything: the default steady clock has no calendar
// epoch, so the "time" fields come from WallSeconds instead.
double Now()
{
    if (Clock())
        return Clock()();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::unique_ptr<ProductClient>& SharedProduct()
{
    static std::unique_ptr<ProductClient> client;
    return client;
}

std::shared_ptr<SearchAdsClient>& SearchAds()
{
    static std::shared_ptr<SearchAdsClient> client;
    return client;
}

// One line appended to a file of the output folder.
void WriteLine(const char* fileName, const Json& line)
{
    if (Folder().empty())
        return;
    const std::string path = OutputPath(fileName);
    FILE* file = fopen(path.c_str(), "a");
    if (file == nullptr)
    {
        LogMessage(("Analytics: cannot write " + path).c_str(), 0, __FILE__, __LINE__, kLogModeError, 0, 0, nullptr);
        return;
    }
    // Indent -1 keeps the object on one line, one record per line. The replace handler substitutes
    // invalid UTF-8, where the default handler would throw.
    const std::string text = line.dump(-1, ' ', false, Json::error_handler_t::replace);
    fprintf(file, "%s\n", text.c_str());
    fclose(file);
}

int64_t WallSeconds()
{
    return (int64_t)time(nullptr);
}
} // namespace

void SetOutputFolder(const std::string& folder)
{
    Folder() = folder;
}

const std::string& GetOutputFolder()
{
    return Folder();
}

void SetClock(std::function<double()> clock)
{
    Clock() = std::move(clock);
}

std::string OutputPath(const char* fileName)
{
    return Folder() + "/" + fileName;
}

ProductClient& ProductClient::SharedInstanceWithToken(const std::string& token, const std::string& defaultDistinctId)
{
    // The constructor is private, so std::make_unique could not reach it. Once a client exists,
    // both arguments are ignored.
    if (!SharedProduct())
        SharedProduct().reset(new ProductClient(token, defaultDistinctId));
    return *SharedProduct();
}

ProductClient* ProductClient::SharedInstance()
{
    return SharedProduct().get();
}

void ProductClient::ResetSharedInstance()
{
    // References and pointers handed out earlier dangle after this; super properties and running
    // timers go with the client.
    SharedProduct().reset();
}

void ProductClient::track(const std::string& event, const Json& properties)
{
    // Works on a copy, so an event's own properties override super properties of the same name for
    // this event alone.
    Json all = m_SuperProperties;
    if (properties.is_object())
        for (auto it = properties.begin(); it != properties.end(); ++it)
            all[it.key()] = it.value();
    // Set after the merge, so a caller's property named "distinct_id" or "time" is overwritten.
    all["distinct_id"] = m_DistinctId;
    all["time"] = WallSeconds();
    auto timer = m_Timers.find(event);
    if (timer != m_Timers.end())
    {
        // A timer serves one event: started at 10.0 and tracked at 12.5, it gives 2.5 and is
        // erased, so the next track of that name has no duration.
        all["$duration"] = Now() - timer->second;
        m_Timers.erase(timer);
    }
    Json line = Json::object();
    line["event"] = event;
    line["properties"] = all;
    WriteLine("analytics-events.jsonl", line);
}

void ProductClient::timeEvent(const std::string& event)
{
    // Timing the same event again restarts its timer.
    m_Timers[event] = Now();
}

void ProductClient::identify(const std::string& distinctId)
{
    m_DistinctId = distinctId;
}

void ProductClient::registerSuperProperties(const Json& properties)
{
    if (!properties.is_object())
        return;
    for (auto it = properties.begin(); it != properties.end(); ++it)
        m_SuperProperties[it.key()] = it.value();
}

CrashReportClient& CrashReportClient::Shared()
{
    static CrashReportClient client;
    return client;
}

void CrashReportClient::start()
{
    if (m_Started)
        return;
    m_Started = true;
    Json line = Json::object();
    line["started"] = true;
    line["time"] = WallSeconds();
    WriteLine("crash-reports.jsonl", line);
}

void CrashReportClient::log(const std::string& format, const std::string& argument)
{
    std::string text;
    for (size_t i = 0; i < format.size(); ++i)
    {
        // At the last character compare sees only one character, so a lone trailing "%" is copied
        // as it is. "a%@b" with "X" gives "aXb".
        if (format.compare(i, 2, "%@") == 0)
        {
            text += argument;
            ++i;
        }
        else
            text += format[i];
    }
    Json line = Json::object();
    line["breadcrumb"] = text;
    line["time"] = WallSeconds();
    WriteLine("crash-reports.jsonl", line);
}

AttributionClient& AttributionClient::Shared()
{
    static AttributionClient client;
    return client;
}

void AttributionClient::start(const AttributionConfig& config)
{
    // Unlike the crash client's start, a repeated call takes effect: it replaces the configuration
    // and writes another line.
    m_Config = config;
    m_Started = true;
    Json line = Json::object();
    line["started"] = true;
    // The token identifies the app to the service: it is not written out.
    line["has_app_token"] = !config.appToken.empty();
    line["environment"] = config.environment;
    line["time"] = WallSeconds();
    WriteLine("attribution.jsonl", line);
}

void AttributionClient::reportAttribution(const Attribution& attribution)
{
    // The delegate is a raw pointer that is not owned here, so it must outlive its use. Changes
    // reported before start are dropped, not queued.
    if (m_Started && m_Config.delegate != nullptr)
        m_Config.delegate->attributionChanged(attribution);
}

void SetSearchAdsClient(std::shared_ptr<SearchAdsClient> client)
{
    SearchAds() = std::move(client);
}

std::shared_ptr<SearchAdsClient> GetSearchAdsClient()
{
    // The returned copy shares ownership, so a caller's client survives being replaced during a
    // request.
    return SearchAds();
}
} // namespace Analytics
