// The maker's app framework as the game starts it: the root the start-up
// loader's service start made, the launch counter, the promotion feed over
// a test download, the tiles and the events of taps.
#include <gtest/gtest.h>

#include "tests/Game/GameBundle.h"
#include "tests/Game/GamePlayer.h"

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
} // namespace

TEST(ReachKit, TheFeedFillsThePromotionTileAndTapsReachTheGame)
{
    GameHome home;
    GameBundle bundle;
    bundle.AddBehaviour("level1", "ReachKit Probe", bundle.AddTestScript("ReachKitProbe"), json::object());
    GameRun run = PlayBundle(home, bundle, 120);
    ASSERT_EQ(0, run.status) << run.output;
    // The start-up loader's service start initialised the core: one launch.
    EXPECT_EQ("reachkit core 1 state 2 launches 1 entry Play World feed 1", ProbeLine(run, "reachkit core")) << run.log;
    EXPECT_EQ("reachkit text image_url u_r_l a PromoTileUrl raised", ProbeLine(run, "reachkit text"));
    EXPECT_EQ("reachkit shapes 1 2 0 versions 2.2.1 2.0.7 codes [] []", ProbeLine(run, "reachkit shapes"));
    EXPECT_EQ(0u, ProbeLine(run, "reachkit device info entries 26").find("reachkit device info entries 26")) << ProbeLine(run, "reachkit device");
    EXPECT_EQ("reachkit shown state 3 parents tile 1", ProbeLine(run, "reachkit shown"));
    // Two requests, then the promotion with both placeholders replaced.
    EXPECT_EQ(2, run.Count("PROBE reachkit request"));
    EXPECT_EQ("reachkit feed state 2 requests 2 error []", ProbeLine(run, "reachkit feed"));
    const std::string promotion = ProbeLine(run, "reachkit promotion");
    EXPECT_EQ(std::string::npos, promotion.find("{streaming_assets}")) << promotion;
    EXPECT_NE(std::string::npos, promotion.find("image file://")) << promotion;
    EXPECT_NE(std::string::npos, promotion.find("page https://example.invalid/promo apps 1 tile 2 shown 1")) << promotion;
    // With a subscriber the taps hand the URLs to the game.
    EXPECT_EQ("reachkit promo tap gave https://example.invalid/promo", ProbeLine(run, "reachkit promo tap"));
    EXPECT_EQ("reachkit parents deferred gave http://127.0.0.1:8642/reachkit/parents", ProbeLine(run, "reachkit parents deferred"));
    EXPECT_EQ("reachkit hidden state 5 parents tile 0 promo tile 0", ProbeLine(run, "reachkit hidden"));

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
    bundle.AddBehaviour("level1", "ReachKit Probe", bundle.AddTestScript("ReachKitProbe"), json::object());
    const GameRun run = PlayBundle(home, bundle, 60);
    ASSERT_EQ(0, run.status) << run.output;
    const std::string feed = ProbeLine(run, "reachkit feed");
    EXPECT_NE(std::string::npos, feed.find("state 3 requests 1")) << feed;
    EXPECT_NE(std::string::npos, feed.find("HTTP/1.1 500 Internal Server Error")) << feed;
    EXPECT_NE(std::string::npos, feed.find("Server: loopback")) << feed;
}
