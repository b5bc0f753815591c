// The maker's app framework as the game starts it: the root the start-up
// loader's service start made, the launch counter, the promotion feed over
// a test download, the tiles and the events of taps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "Tools/reachkit-feed/ReachKitFeed.h"
#include "tests/Game/GameBundle.h"
#include "tests/Game/GamePlayer.h"

namespace reach_kit_tests
{

namespace
{
using nlohmann::json;

std::string ProbeLine(const GameRun& run, const std::string& prefix)
{
    const std::vector<std::string> lines = run.Lines("PROBE " + prefix);
    return lines.empty() ? "" : lines.front().substr(lines.front().find("PROBE ") + 6);
}

GameRun PlayBundle(GameHome& home, GameBundle& bundle, int frames)
{
    const std::string folder = home.Root() + "/bundle";
    EXPECT_TRUE(bundle.Build(folder)) << ReadFileText(folder + "/tool.log");
    GamePlayOptions options;
    options.bundle = folder;
    options.player = GameTestPlayer();
    options.frames = frames;
    return home.Play(options);
}
// An input script of the test's own, in the run's home.
std::string WriteScript(GameHome& home, const char* name, const std::string& text)
{
    const std::string path = home.Root() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "w");
    EXPECT_TRUE(f) << path;
    if (f)
    {
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
    return path;
}
} // namespace

TEST(ReachKit, TheFeedFillsThePromotionTileAndTapsReachTheGame)
{
    GameHome home;
    GameBundle bundle;
    bundle.AddBehaviour("level0", "Canned Feed", bundle.AddTestScript("CannedFeed"), json::object());
    bundle.AddBehaviour("level1", "ReachKit Probe", bundle.AddTestScript("ReachKitProbe"), json::object());
    // The analytics project's token is the catalog's setting.
    json& catalog = bundle.Object("resources.assets", 43)["fields"];
    ASSERT_EQ("velmo-playworld-live", catalog["analyticsProjectToken1"]);
    catalog["analyticsProjectToken1"] = "project-one";
    GameRun run = PlayBundle(home, bundle, 120);
    ASSERT_EQ(0, run.status) << run.output;
    // The start-up loader's service start initialised the core (one launch),
    // and the room's set-up has shown the tiles.
    EXPECT_EQ("reachkit core 1 state 3 launches 1 entry Play World feed 1", ProbeLine(run, "reachkit core")) << run.log;
    EXPECT_EQ("reachkit text image_url u_r_l a PromoTileUrl raised", ProbeLine(run, "reachkit text"));
    EXPECT_EQ("reachkit analytics token project-one", ProbeLine(run, "reachkit analytics token"));
    EXPECT_EQ("reachkit shapes 1 2 0 versions 2.2.1 2.0.7 codes [] []", ProbeLine(run, "reachkit shapes"));
    // The engine version reads its first three characters; a shorter or
    // non-decimal text answers -1.
    EXPECT_EQ("reachkit engine versions 304 -1 -1 -1 fixed -1 -1", ProbeLine(run, "reachkit engine versions"));
    EXPECT_EQ(0u, ProbeLine(run, "reachkit device info entries 26").find("reachkit device info entries 26")) << ProbeLine(run, "reachkit device");
    EXPECT_EQ("reachkit shown state 3 parents tile 1", ProbeLine(run, "reachkit shown"));
    // Two requests, then the promotion with both placeholders replaced (the
    // refetch after the promotion page two more).
    EXPECT_EQ(4, run.Count("PROBE reachkit request"));
    EXPECT_EQ("reachkit feed state 2 requests 2 error []", ProbeLine(run, "reachkit feed"));
    const std::string promotion = ProbeLine(run, "reachkit promotion");
    EXPECT_EQ(std::string::npos, promotion.find("{streaming_assets}")) << promotion;
    EXPECT_NE(std::string::npos, promotion.find("image file://")) << promotion;
    EXPECT_NE(std::string::npos, promotion.find("page https://example.invalid/promo apps 1 tile 2 shown 1")) << promotion;
    // With a subscriber the taps hand the URLs to the game.
    EXPECT_EQ("reachkit promo tap gave https://example.invalid/promo", ProbeLine(run, "reachkit promo tap"));
    EXPECT_EQ("reachkit parents deferred gave http://127.0.0.1:8642/reachkit/parents", ProbeLine(run, "reachkit parents deferred"));
    EXPECT_EQ("reachkit hidden state 5 parents tile 0 promo tile 0", ProbeLine(run, "reachkit hidden"));
    EXPECT_EQ("reachkit resumed hidden 1 pending 1, closed pending 0 page 0 requests 2", ProbeLine(run, "reachkit resumed"));
    // A destroyed root comes back as a new core with its seven children,
    // except after the quit message.
    EXPECT_EQ("reachkit rebuilt new state 0 children 7 quitting none again made", ProbeLine(run, "reachkit rebuilt"));

    // A second launch counts 2.
    run = PlayBundle(home, bundle, 60);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_NE(std::string::npos, ProbeLine(run, "reachkit core").find("launches 2")) << ProbeLine(run, "reachkit core");
}

TEST(ReachKit, AServerErrorFailsTheFeedWithTheHeadersAndSendsNoPromotionRequest)
{
    GameHome home;
    GameBundle bundle;
    bundle.AddBehaviour("level0", "Prefs", bundle.AddTestScript("PrefsSetter"), {{"key", "test.feed.fail"}, {"value", 1}});
    bundle.AddBehaviour("level0", "Canned Feed", bundle.AddTestScript("CannedFeed"), json::object());
    bundle.AddBehaviour("level1", "ReachKit Probe", bundle.AddTestScript("ReachKitProbe"), json::object());
    const GameRun run = PlayBundle(home, bundle, 60);
    ASSERT_EQ(0, run.status) << run.output;
    const std::string feed = ProbeLine(run, "reachkit feed");
    EXPECT_NE(std::string::npos, feed.find("state 3 requests 1")) << feed;
    EXPECT_NE(std::string::npos, feed.find("HTTP/1.1 500 Internal Server Error")) << feed;
    EXPECT_NE(std::string::npos, feed.find("Server: loopback")) << feed;
}

// The first room as its input script plays it, with the feed's loopback
// server: both corner tiles show; a tap on the parents tile reaches the
// game's receiver "BrixReachKit", whose gate takes a typed birth year and
// opens the parents' page, which the page's close action closes again.
TEST(ReachKit, TheParentsTileGateAndPageRunInTheFirstRoomAsItsScriptPlaysThem)
{
    std::string error;
    std::unique_ptr<LoopbackHttpServer> feed = ReachKitFeed::Start(std::string(VELMO_GAME_SOURCE) + "/feed", 0, error);
    ASSERT_TRUE(feed) << error;
    GameHome home;
    GameBundle bundle;
    bundle.AddBehaviour("level0", "Feed URL", bundle.AddTestScript("PrefsSetter"),
                        {{"key", "reachkit.feed_base_url"}, {"value", 0}, {"text", feed->Url(ReachKitFeed::kPathPrefix)}});
    json& catalog = bundle.Object("resources.assets", 43)["fields"]["entries"][0];
    ASSERT_EQ("http://127.0.0.1:8642/reachkit/parents", catalog["parentsUrl"]);
    catalog["parentsUrl"] = feed->Url("/reachkit/parents");
    const std::string folder = home.Root() + "/bundle";
    ASSERT_TRUE(bundle.Build(folder)) << ReadFileText(folder + "/tool.log");
    GamePlayOptions options;
    options.bundle = folder;
    options.player = GameTestPlayer();
    options.input = std::string(VELMO_GAME_SOURCE) + "/input/first-room.txt";
    options.frames = 960;
    options.screenshotEvery = 30;
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ(2, run.Count("RoomTiles: showing the corner tiles"));
    // Every message of the library found its receiver.
    EXPECT_EQ(0, run.Count("SendMessage: object")) << run.log;

    // The feed's two POSTs, the tile image, and the page opened with its
    // query parameters, which asks the feed for the app list and the
    // promotion itself (with an empty body).
    std::vector<std::string> asked;
    for (const TestHttpRequest& r : feed->Requests())
        asked.push_back(r.method + " " + r.target.substr(0, r.target.find('?')) + (r.body == "{}" ? " from the page" : ""));
    EXPECT_EQ(1, std::count(asked.begin(), asked.end(), "POST /reachkit/apps")) << testing::PrintToString(asked);
    EXPECT_EQ(1, std::count(asked.begin(), asked.end(), "POST /reachkit/promotion"));
    EXPECT_EQ(1, std::count(asked.begin(), asked.end(), "POST /reachkit/apps from the page"));
    EXPECT_EQ(1, std::count(asked.begin(), asked.end(), "POST /reachkit/promotion from the page"));
    EXPECT_NE(asked.end(), std::find(asked.begin(), asked.end(), "GET /reachkit/promo-tile.png"));
    EXPECT_EQ(1, std::count(asked.begin(), asked.end(), "GET /reachkit/parents"));

    // 10.5 s: the gate over the dimmed room (its blue title bar); 13 s: the
    // white page; 16 s: the room again with the orange parents tile at the
    // top left and the promotion tile's sky and hill at the bottom right.
    const std::vector<int> title = ReadRunPixel(run, 630, 430, 289), dimmed = ReadRunPixel(run, 630, 512, 700);
    ASSERT_EQ(3u, title.size());
    EXPECT_GT(title[2], 150) << "blue title";
    EXPECT_LT(title[0], 100);
    ASSERT_EQ(3u, dimmed.size());
    EXPECT_LT(dimmed[0] + dimmed[1] + dimmed[2], 3 * 90) << "the room under the gate is dimmed";
    EXPECT_EQ((std::vector<int>{255, 255, 255}), ReadRunPixel(run, 780, 1000, 700)) << "the parents' page, beside its column";
    const std::vector<int> parents = ReadRunPixel(run, 960, 30, 26), sky = ReadRunPixel(run, 960, 900, 640), hill = ReadRunPixel(run, 960, 900, 740);
    ASSERT_EQ(3u, parents.size());
    EXPECT_GT(parents[0], 200) << "orange parents tile";
    EXPECT_LT(parents[2], 80);
    ASSERT_EQ(3u, sky.size());
    EXPECT_GT(sky[2], sky[0] + 60) << "the tile image's sky";
    ASSERT_EQ(3u, hill.size());
    EXPECT_GT(hill[1], hill[0] + 60) << "the tile image's hill";

    // The analytics events, as JSON lines in the game's data folder: the tap
    // and the gate passed.
    const std::string events = ReadFileText(home.PersistentData() + "/analytics-events.jsonl");
    EXPECT_NE(std::string::npos, events.find("{\"event\":\"Parents Tile Tapped\"")) << events;
    int passed = 0;
    std::istringstream lines(events);
    for (std::string line; std::getline(lines, line);)
        passed += line.find("\"event\":\"Lock Screen - Impression\"") != std::string::npos && line.find("\"unlocks\":\"yes\"") != std::string::npos;
    EXPECT_EQ(1, passed) << events;
}

// The corner tile is drawn by the shell's overlay over the engine's frame:
// with the quality's anti-aliasing on (the toy room's tier settings turn it
// on for good), the overlay must still reach the resolved image.
TEST(ReachKit, TheParentsTileShowsOverAnAntiAliasedFrame)
{
    std::string error;
    std::unique_ptr<LoopbackHttpServer> feed = ReachKitFeed::Start(std::string(VELMO_GAME_SOURCE) + "/feed", 0, error);
    ASSERT_TRUE(feed) << error;
    GameHome home;
    GameBundle bundle;
    bundle.AddBehaviour("level0", "Feed URL", bundle.AddTestScript("PrefsSetter"),
                        {{"key", "reachkit.feed_base_url"}, {"value", 0}, {"text", feed->Url(ReachKitFeed::kPathPrefix)}});
    bundle.AddBehaviour("level0", "Anti-aliasing", bundle.AddTestScript("AntiAliasingSetter"), {{"samples", 4}});
    const std::string folder = home.Root() + "/bundle";
    ASSERT_TRUE(bundle.Build(folder)) << ReadFileText(folder + "/tool.log");
    GamePlayOptions options;
    options.bundle = folder;
    options.player = GameTestPlayer();
    options.frames = 360;
    options.screenshotEvery = 360;
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ(1, run.Count("RoomTiles: showing the corner tiles")) << run.log;
    const std::vector<int> parents = ReadRunPixel(run, 360, 30, 26);
    ASSERT_EQ(3u, parents.size());
    EXPECT_GT(parents[0], 200) << "orange parents tile: " << testing::PrintToString(parents);
    EXPECT_LT(parents[2], 80);
}

// The parents' page's mail link, tapped: the page closes and the link
// reaches the game's subscribers to the framework's custom-link event.
TEST(ReachKit, AMailLinkOnTheParentsPageClosesItAndReachesTheGame)
{
    std::string error;
    std::unique_ptr<LoopbackHttpServer> feed = ReachKitFeed::Start(std::string(VELMO_GAME_SOURCE) + "/feed", 0, error);
    ASSERT_TRUE(feed) << error;
    GameHome home;
    GameBundle bundle;
    bundle.AddBehaviour("level0", "Feed URL", bundle.AddTestScript("PrefsSetter"),
                        {{"key", "reachkit.feed_base_url"}, {"value", 0}, {"text", feed->Url(ReachKitFeed::kPathPrefix)}});
    bundle.AddBehaviour("level1", "Link Probe", bundle.AddTestScript("CustomLinkProbe"), json::object());
    json& catalog = bundle.Object("resources.assets", 43)["fields"]["entries"][0];
    catalog["parentsUrl"] = feed->Url("/reachkit/parents");
    const std::string folder = home.Root() + "/bundle";
    ASSERT_TRUE(bundle.Build(folder)) << ReadFileText(folder + "/tool.log");
    // The room's own script, the page's close control swapped for its link.
    std::string input = ReadFileText(std::string(VELMO_GAME_SOURCE) + "/input/first-room.txt");
    const size_t close = input.find("14.00 webview handleAction");
    ASSERT_NE(std::string::npos, close);
    input = input.substr(0, close) + "14.00 webview-link mailto:parents@example.com\n";
    const std::string script = WriteScript(home, "mail-link.txt", input);
    GamePlayOptions options;
    options.bundle = folder;
    options.player = GameTestPlayer();
    options.input = script;
    options.frames = 960;
    options.screenshotEvery = 30;
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("reachkit custom link mailto:parents@example.com", ProbeLine(run, "reachkit custom link")) << run.log;
    EXPECT_EQ(0, run.Count("SendMessage: object")) << run.log;
    // 13 s: the white page; 16 s: the room again, the parents tile at the top left.
    EXPECT_EQ((std::vector<int>{255, 255, 255}), ReadRunPixel(run, 780, 1000, 700)) << "the parents' page, beside its column";
    const std::vector<int> parents = ReadRunPixel(run, 960, 30, 26);
    ASSERT_EQ(3u, parents.size());
    EXPECT_GT(parents[0], 200) << "orange parents tile";
    EXPECT_LT(parents[2], 80);
}

// A screen with a notch (the player's --safe-area): the first room's parents
// tile keeps to the safe area's top-left corner, clear of the notch.
TEST(ReachKit, TheParentsTileKeepsClearOfTheNotch)
{
    std::string error;
    std::unique_ptr<LoopbackHttpServer> feed = ReachKitFeed::Start(std::string(VELMO_GAME_SOURCE) + "/feed", 0, error);
    ASSERT_TRUE(feed) << error;
    GameHome home;
    GameBundle bundle;
    bundle.AddBehaviour("level0", "Feed URL", bundle.AddTestScript("PrefsSetter"),
                        {{"key", "reachkit.feed_base_url"}, {"value", 0}, {"text", feed->Url(ReachKitFeed::kPathPrefix)}});
    const std::string folder = home.Root() + "/bundle";
    ASSERT_TRUE(bundle.Build(folder)) << ReadFileText(folder + "/tool.log");
    GamePlayOptions options;
    options.bundle = folder;
    options.player = GameTestPlayer();
    options.frames = 360;
    options.screenshotEvery = 360;
    options.extra = {"--safe-area", "40,60,0,0"};
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ(1, run.Count("RoomTiles: showing the corner tiles")) << run.log;
    const std::vector<int> tile = ReadRunPixel(run, 360, 60 + 30, 40 + 26), notch = ReadRunPixel(run, 360, 30, 26);
    ASSERT_EQ(3u, tile.size());
    EXPECT_GT(tile[0], 200) << "orange parents tile: " << testing::PrintToString(tile);
    EXPECT_LT(tile[2], 80);
    ASSERT_EQ(3u, notch.size());
    EXPECT_FALSE(notch[0] > 200 && notch[2] < 80) << "the tile under the notch: " << testing::PrintToString(notch);
}

// The gate refuses a year (1, typed as the first digit of 1980): while its
// card waits for the keyboard to go down before it shakes, the child taps
// the field again, types the rest of 1980 and the arrow; the gate still
// closes without opening the parents' page.
TEST(ReachKit, ARefusedYearInTheFirstRoomGivesNoSecondTry)
{
    std::string error;
    std::unique_ptr<LoopbackHttpServer> feed = ReachKitFeed::Start(std::string(VELMO_GAME_SOURCE) + "/feed", 0, error);
    ASSERT_TRUE(feed) << error;
    GameHome home;
    GameBundle bundle;
    bundle.AddBehaviour("level0", "Feed URL", bundle.AddTestScript("PrefsSetter"),
                        {{"key", "reachkit.feed_base_url"}, {"value", 0}, {"text", feed->Url(ReachKitFeed::kPathPrefix)}});
    json& catalog = bundle.Object("resources.assets", 43)["fields"]["entries"][0];
    catalog["parentsUrl"] = feed->Url("/reachkit/parents");
    const std::string folder = home.Root() + "/bundle";
    ASSERT_TRUE(bundle.Build(folder)) << ReadFileText(folder + "/tool.log");
    // The room's own script up to the year, then the refused year and the
    // second try while the keyboard goes down (0.3 s after the arrow; the
    // shake takes 0.28 s more).
    std::string input = ReadFileText(std::string(VELMO_GAME_SOURCE) + "/input/first-room.txt");
    const size_t year = input.find("11.50 type 1980");
    ASSERT_NE(std::string::npos, year);
    input = input.substr(0, year) +
            "11.50 type 1\n12.00 began 5 592 448\n12.10 ended 5 592 448\n"
            "12.15 began 6 540 392\n12.16 ended 6 540 392\n12.20 type 980\n12.25 began 7 592 448\n12.26 ended 7 592 448\n";
    const std::string script = WriteScript(home, "second-try.txt", input);
    GamePlayOptions options;
    options.bundle = folder;
    options.player = GameTestPlayer();
    options.input = script;
    options.frames = 840;
    options.screenshotEvery = 840;
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ(0, run.Count("SendMessage: object")) << run.log;
    for (const TestHttpRequest& r : feed->Requests())
        EXPECT_EQ(std::string::npos, r.target.find("/reachkit/parents")) << "the parents' page was opened";
    const std::string events = ReadFileText(home.PersistentData() + "/analytics-events.jsonl");
    int refused = 0, passed = 0;
    std::istringstream lines(events);
    for (std::string line; std::getline(lines, line);)
        if (line.find("\"event\":\"Lock Screen - Impression\"") != std::string::npos)
            (line.find("\"unlocks\":\"yes\"") != std::string::npos ? passed : refused) += 1;
    EXPECT_EQ(1, refused) << events;
    EXPECT_EQ(0, passed) << events;
    // 14 s: the room again, its parents tile at the top left.
    const std::vector<int> parents = ReadRunPixel(run, 840, 30, 26);
    ASSERT_EQ(3u, parents.size());
    EXPECT_GT(parents[0], 200) << "orange parents tile";
}

}  // namespace reach_kit_tests
