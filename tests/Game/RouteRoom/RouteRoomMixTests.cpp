// The route room's music mix in a played scene: the route loop at full
// level while the room camera is within 5 units (in x) of the first
// marker, at half level from exactly 5 on; and the small classes of the
// room's objects.
#include <gtest/gtest.h>

#include <string>

#include "tests/Game/GameBundle.h"
#include "tests/Game/GamePlayer.h"

namespace
{
TEST(RouteRoomMix, TheRouteLoopIsFullNearTheFirstMarkerAndHalfFromFiveUnitsAndTheSmallClassesAct)
{
    GameHome home;
    GameBundle bundle;
    // The first room's hold loop stands in for the route loop.
    bundle.AddBehaviour("level1", "RouteRoomMixProbe", bundle.AddTestScript("RouteRoomMixProbe"),
                        {{"loopSound", {{"pathID", 41}, {"file", "sharedassets1.assets"}}},
                         {"childPrefab", {{"pathID", 70}, {"file", "sharedassets1.assets"}}}});
    const std::string folder = home.Root() + "/bundle";
    ASSERT_TRUE(bundle.Build(folder)) << ReadFileText(folder + "/tool.log");
    GamePlayOptions options;
    options.bundle = folder;
    options.player = GameTestPlayer();
    options.frames = 200;
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;
    const std::vector<std::string> levels = run.Lines("PROBE route loop");
    ASSERT_EQ(4u, levels.size()) << run.output;
    const char* expected[] = {"at 10 1.00", "at 20 0.50", "at 30 1.00", "at 40 0.50"};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NE(std::string::npos, levels[i].find(expected[i])) << levels[i];
    // The small classes of the route room's objects.
    const std::vector<std::string> small = run.Lines("PROBE small");
    ASSERT_EQ(1u, small.size()) << run.output;
    EXPECT_NE(std::string::npos, small[0].find("point 15.0 1.0 0.0 quiet 1 0")) << small[0];
    const std::vector<std::string> spawned = run.Lines("PROBE spawner");
    ASSERT_EQ(1u, spawned.size()) << run.output;
    EXPECT_NE(std::string::npos, spawned[0].find("children 2")) << spawned[0];
    EXPECT_TRUE(run.Lines("Exception").empty()) << run.Lines("Exception").front();
}
// The fourth room's ambience mix over a least build of its view: loops B
// and A follow their ranges, C is silent up to intensity 0.5, a range of
// exactly 0 leaves its loop at its last level, the loop sound follows its
// range times the record's level and the bank loop's volume (0.5 + 0.7),
// and during a level transition no loop is refreshed.
TEST(RouteRoomMix, TheFourthRoomsAmbienceFollowsTheIntensityOutsideTransitions)
{
    GameHome home;
    GameBundle bundle;
    bundle.AddBehaviour("level1", "FourthRoomMixProbe", bundle.AddTestScript("FourthRoomMixProbe"),
                        {{"loopSound", {{"pathID", 41}, {"file", "sharedassets1.assets"}}}});
    const std::string folder = home.Root() + "/bundle";
    ASSERT_TRUE(bundle.Build(folder)) << ReadFileText(folder + "/tool.log");
    GamePlayOptions options;
    options.bundle = folder;
    options.player = GameTestPlayer();
    options.frames = 200;
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;
    const std::vector<std::string> steps = run.Lines("PROBE fourth mix at");
    ASSERT_EQ(4u, steps.size()) << run.output;
    const char* expected[] = {
        "at 60 x 0.25 loops A 0.75 B 0.25 C -1.00 sound 0.75 transition 0",
        "at 70 x 0.00 loops A 1.00 B 0.25 C -1.00 sound 0.60 transition 0",
        "at 80 x 1.00 loops A 1.00 B 1.00 C 1.00 sound 1.20 transition 0",
        "at 90 x 0.75 loops A 1.00 B 1.00 C 1.00 sound 1.20 transition 1",
    };
    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_NE(std::string::npos, steps[i].find(expected[i])) << steps[i];
    EXPECT_TRUE(run.Lines("Exception").empty()) << run.Lines("Exception").front();
}
} // namespace
