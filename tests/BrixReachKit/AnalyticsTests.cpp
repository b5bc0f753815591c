// The analytics wrappers: nothing before initialisation, the first token
// kept, events as JSON lines, timed events, super properties from the
// attribution, and the search-ads request with its retries.
#include "tests/BrixReachKit/ReachKitTestSupport.h"

#include <cstdlib>

#include "Assets/External/BrixReachKit/Plugins/iOS/BNAnalytics.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BrixReachKitPlugin.h"
#include "Platform/UserDefaults/UserDefaults.h"

namespace analytics_tests
{

namespace
{
// A search-ads service of the test's own: answers each request with the
// next scripted reply (an error code, or the details when none).
class ScriptedSearchAds : public Analytics::SearchAdsClient
{
public:
    // The error flag decides which part counts: code is passed on for an error, details for a
    // success.
    struct Reply
    {
        bool error;
        int code;
        nlohmann::ordered_json details;
    };
    std::vector<Reply> replies;
    // Times come from the application's clock, the one that Advance moves, so the gaps between
    // retries can be measured without waiting.
    std::vector<double> requestTimes;
    bool responds = true;

    bool respondsToAttributionDetails() const override { return responds; }
    void requestAttributionDetails(Completion completion) override
    {
        requestTimes.push_back(OverlayApplication::Shared().now());
        // Taken by value because the erase below would leave a reference to the front element
        // dangling. With no script left, the answer is error 0.
        const Reply reply = replies.empty() ? Reply{true, 0, {}} : replies.front();
        if (!replies.empty())
            replies.erase(replies.begin());
        // The completion runs inside the request call. The error pointer refers to the local
        // reply, so it is valid just for the duration of that call; null stands for success.
        if (reply.error)
            completion(nlohmann::ordered_json::object(), &reply.code);
        else
            completion(reply.details, nullptr);
    }
};

// Takes ownership of a C string returned by the plug-in: copies it, then frees it. The pointer
// must not be null, since std::string cannot be built from null.
std::string Take(char* text)
{
    std::string copy = text;
    free(text);
    return copy;
}
} // namespace

class EventAnalytics : public ReachKitTest
{
protected:
    // Call this before BNEventAnalyticsInit, which sends the first request. The returned pointer
    // lets the test add replies and read the request times afterwards.
    std::shared_ptr<ScriptedSearchAds> InstallSearchAds()
    {
        auto client = std::make_shared<ScriptedSearchAds>();
        Analytics::SetSearchAdsClient(client);
        return client;
    }
};

TEST_F(EventAnalytics, EveryCallBeforeInitialisationIsDropped)
{
    BNEventAnalyticsTrack("Early");
    BNEventAnalyticsTrackWithJSON("Early", "{\"a\":1}");
    BNEventAnalyticsTimeEvent("Early");
    BNEventAnalyticsSetDistinctId("someone");
    BNEventAnalyticsRegisterSuperProperties("{\"a\":1}");
    // Without a client the getter still returns an allocated empty string, which the caller has to
    // free like any other.
    EXPECT_EQ("", Take(BNEventAnalyticsGetDistinctId()));
    EXPECT_TRUE(AnalyticsLines("analytics-events.jsonl").empty());
    // Without a search-ads service, initialisation says so in the log.
    BNEventAnalyticsInit("first-token");
    EXPECT_EQ(1, LogCapture::CountExactly("ADClient Not Available"));
    BNEventAnalyticsTrack("Late");
    // The early events are dropped for good and not queued until initialisation.
    EXPECT_EQ(std::vector<std::string>{"Late"}, TrackedEvents());
}

TEST_F(EventAnalytics, TheFirstTokenIsKeptAndEventsCarryTheirProperties)
{
    BNEventAnalyticsInit("first-token");
    BNEventAnalyticsInit("second-token");
    // An assertion rather than an expectation, because the next line dereferences the pointer.
    ASSERT_NE(nullptr, Analytics::ProductClient::SharedInstance());
    EXPECT_EQ("first-token", Analytics::ProductClient::SharedInstance()->token());

    BNEventAnalyticsRegisterSuperProperties("{\"room\":\"elevator\"}");
    BNEventAnalyticsRegisterSuperProperties("[1,2]"); // not an object: ignored
    BNEventAnalyticsSetDistinctId("child-7");
    EXPECT_EQ("child-7", Take(BNEventAnalyticsGetDistinctId()));
    BNEventAnalyticsTrackWithJSON("Tapped", "{\"what\":\"door\",\"count\":2}");
    // Properties that parse to something other than an object, or do not parse, discard the whole
    // event instead of sending it bare.
    BNEventAnalyticsTrackWithJSON("Ignored", "[\"not\", \"an object\"]");
    BNEventAnalyticsTrackWithJSON("Ignored", "{broken");
    // Starts a timer under this event name. The next event tracked with that name carries the
    // elapsed time, here the 2.5 seconds advanced below.
    BNEventAnalyticsTimeEvent("App Closed");
    Advance(2.5);
    BNEventAnalyticsTrack("App Closed");

    std::vector<nlohmann::json> lines = AnalyticsLines("analytics-events.jsonl");
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("Tapped", lines[0]["event"]);
    EXPECT_EQ("door", lines[0]["properties"]["what"]);
    EXPECT_EQ(2, lines[0]["properties"]["count"]);
    // The super property registered earlier is merged into the event beside its own properties,
    // and the rejected array has not replaced it.
    EXPECT_EQ("elevator", lines[0]["properties"]["room"]);
    EXPECT_EQ("child-7", lines[0]["properties"]["distinct_id"]);
    EXPECT_TRUE(lines[0]["properties"]["time"].is_number());
    // The timer belongs to "App Closed", so an event tracked while no timer ran for its name has
    // no duration.
    EXPECT_FALSE(lines[0]["properties"].contains("$duration"));
    EXPECT_EQ("App Closed", lines[1]["event"]);
    EXPECT_NEAR(2.5, lines[1]["properties"]["$duration"].get<double>(), 1e-9);
}

TEST_F(EventAnalytics, AttributionChangesBecomeSuperPropertiesOnceInitialised)
{
    Analytics::Attribution attribution;
    attribution.campaign = "spring";
    // Each text field has its own flag saying that it was supplied, so a field must be filled in
    // together with its flag.
    attribution.hasCampaign = true;
    attribution.network = "search";
    attribution.hasNetwork = true;
    BNAnalytics::sharedInstance().attributionChanged(attribution); // dropped: not initialised
    BNEventAnalyticsInit("token");
    // The change reported before initialisation is not replayed, so it has to be reported again
    // below.
    EXPECT_TRUE(Analytics::ProductClient::SharedInstance()->superProperties().empty());
    BNAnalytics::sharedInstance().attributionChanged(attribution);
    EXPECT_EQ("{\"Attribution Campaign\":\"spring\",\"Attribution Network\":\"search\"}",
              Analytics::ProductClient::SharedInstance()->superProperties().dump());
}

TEST_F(EventAnalytics, LaunchStartsTheCrashAndAttributionClientsFromTheConfiguration)
{
    // The configuration must be in place before the launch call, which reads it.
    WriteBundleFile("BrixReachKit.bundle/AttributionClient.plist",
                    "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>AppToken</key><string>abc</string>"
                    "<key>Debug</key><true/></dict></plist>");
    BNAnalytics::sharedInstance().applicationDidFinishLaunching();
    EXPECT_TRUE(LogCapture::Contains("BNAnalytics -> applicationDidFinishLaunching"));
    EXPECT_TRUE(Analytics::CrashReportClient::Shared().isStarted());
    EXPECT_EQ("abc", Analytics::AttributionClient::Shared().config().appToken);
    // The Debug flag in the configuration selects the sandbox environment.
    EXPECT_EQ("sandbox", Analytics::AttributionClient::Shared().config().environment);
    std::vector<nlohmann::json> lines = AnalyticsLines("attribution.jsonl");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("sandbox", lines.back()["environment"]);
    EXPECT_FALSE(lines.back().dump().find("abc") != std::string::npos) << "the app token stays out of the file";
}

TEST_F(EventAnalytics, SearchAdsVersion31DetailsAreSentOncePerInstallation)
{
    WriteInfoPlist("<key>CFBundleIdentifier</key><string>com.velmo.playworld</string><key>CFBundleName</key><string>PlayWorld</string>");
    auto ads = InstallSearchAds();
    // The outer key names the dictionary's version, and the object beneath it holds the values
    // that become event properties.
    ads->replies.push_back({false, 0, {{"Version3.1", {{"iad-campaign-id", "15"}, {"iad-attribution", "true"}}}}});
    BNEventAnalyticsInit("token");
    // The answer reaches the event through the main queue, so time has to pass before the file is
    // read.
    Advance(0.1);
    std::vector<nlohmann::json> lines = AnalyticsLines("analytics-events.jsonl");
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ("iOS Search Ad Info Received", lines[0]["event"]);
    const nlohmann::json& p = lines[0]["properties"];
    EXPECT_EQ("15", p["iad-campaign-id"]);
    // For this known version the prefix is removed: "Version3.1" is reported as "3.1".
    EXPECT_EQ("3.1", p["Attribution Dictionary Version"]);
    EXPECT_EQ("com.velmo.playworld", p["App Id"]);
    EXPECT_EQ("PlayWorld", p["App Name"]);
    // The counter lives in the user defaults, which is what lets it hold for an installation
    // instead of a single run.
    EXPECT_EQ(1, GetStandardUserDefaults().Get(kBNSearchAdsSentKey).integer);

    // With the counter at 1 the event is not sent again.
    ads->replies.push_back({false, 0, {{"Version3.1", {{"iad-campaign-id", "16"}}}}});
    // Repeats the request with a success callback that makes the counter check itself. The counter
    // is 1, so the new campaign "16" is not tracked.
    BNEventAnalytics::requestSearchAdAttributionDetails(5, 3, [](const BNJSON& d) {
        if (GetStandardUserDefaults().Get(kBNSearchAdsSentKey).integer == 0)
            BNEventAnalytics::trackEvent("iOS Search Ad Info Received", d);
    }, nullptr);
    Advance(0.1);
    EXPECT_EQ(1u, AnalyticsLines("analytics-events.jsonl").size());
}

TEST_F(EventAnalytics, OtherVersionKeysWarnAndNameTheirVersion)
{
    struct Case
    {
        nlohmann::ordered_json details;
        const char* version;
        const char* key;
        const char* value;
    };
    // In the first row an unexpected version holds an object, so its full key becomes the version
    // and its content the properties. In the second row the version key holds plain text, so the
    // version is "Unknown" and the top-level entries are used, with the number 3 turned into the
    // text "3".
    const Case cases[] = {
        {{{"Version4.0", {{"iad-keyword", "blocks"}}}}, "Version4.0", "iad-keyword", "blocks"},
        {{{"Version4.0", "flat"}, {"count", 3}}, "Unknown", "count", "3"},
    };
    for (const Case& c : cases)
    {
        // Each row needs a fresh start: an initialised client would ignore the new token, and a
        // counter left at 1 would hold the event back.
        BNEventAnalytics::resetForTests();
        ReleaseStandardUserDefaults();
        GetStandardUserDefaults().Remove(kBNSearchAdsSentKey);
        auto ads = InstallSearchAds();
        ads->replies.push_back({false, 0, c.details});
        // Cleared for each row, because the count of 20 below is exact and would otherwise include
        // the previous row's lines.
        LogCapture::Clear();
        BNEventAnalyticsInit("token");
        Advance(0.1);
        EXPECT_EQ(20, LogCapture::CountExactly("*****************************************"));
        EXPECT_TRUE(LogCapture::Contains("APPLE CHANGED THE VERSION INFO DICTIONARY FOR SEARCH ADS"));
        EXPECT_TRUE(LogCapture::Contains("BNAnalytics.cpp line:"));
        // The newest line is the one that belongs to this row.
        const nlohmann::json p = AnalyticsLines("analytics-events.jsonl").back()["properties"];
        EXPECT_EQ(c.version, p["Attribution Dictionary Version"]);
        EXPECT_EQ(c.value, p[c.key]);
    }
}

TEST_F(EventAnalytics, ErrorZeroRetriesThreeTimesFiveSecondsApartThenFails)
{
    auto ads = InstallSearchAds(); // every reply: error 0
    BNEventAnalyticsInit("token");
    // The requests fall at about 0, 5, 10 and 15 seconds. Running on to 30 shows that no fifth one
    // follows.
    Advance(30);
    // One first attempt and three retries.
    ASSERT_EQ(4u, ads->requestTimes.size());
    // Five seconds, plus the frames of the hops through the main queue.
    for (size_t i = 1; i < 4; ++i)
        EXPECT_NEAR(5.0, ads->requestTimes[i] - ads->requestTimes[i - 1], 2.5 / 60.0);
    // Failure is reported once, after the last retry, and not for each attempt.
    EXPECT_EQ(1, LogCapture::CountExactly("Failed to get attribution dictionary for search ads"));
    EXPECT_TRUE(AnalyticsLines("analytics-events.jsonl").empty());
}

TEST_F(EventAnalytics, ErrorOneFailsAtOnceAndOtherCodesEndQuietly)
{
    auto ads = InstallSearchAds();
    ads->replies.push_back({true, 1, {}});
    BNEventAnalyticsInit("token");
    // Long enough for all three retries, had code 1 allowed them.
    Advance(20);
    EXPECT_EQ(1u, ads->requestTimes.size());
    EXPECT_EQ(1, LogCapture::CountExactly("Failed to get attribution dictionary for search ads"));

    int successes = 0, failures = 0;
    ads->replies.push_back({true, 7, {}});
    // Code 7 calls neither callback and is not retried, so the total becomes 2 requests: one from
    // initialisation and this one.
    BNEventAnalytics::requestSearchAdAttributionDetails(5, 3, [&](const BNJSON&) { ++successes; }, [&] { ++failures; });
    Advance(20);
    EXPECT_EQ(0, successes + failures);
    EXPECT_EQ(2u, ads->requestTimes.size());

    ads->responds = false;
    // Both callbacks may be null here. The message is expected at once, without advancing the
    // clock, because availability is checked up front.
    BNEventAnalytics::requestSearchAdAttributionDetails(5, 3, nullptr, nullptr);
    EXPECT_TRUE(LogCapture::Contains("iOS 10 ADClient call does not exist"));
}

}  // namespace analytics_tests
