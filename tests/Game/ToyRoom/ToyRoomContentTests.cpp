// The toy room's content in a played scene: the 2D world it sets when it
// begins (read back through the scripting API), coarser on a weak device,
// the music set it hands to the music manager, and the room's mechanism
// moving between its stops (positions after N frames on the virtual clock).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/Game/GameBundle.h"
#include "tests/Game/GamePlayer.h"
#include "tests/Game/Helpers/ProbeRun.h"

namespace toy_room_content_tests
{

namespace
{
GameRun PlayWorldProbe(GameHome& home, bool weakDevice)
{
    GameBundle bundle;
    // The first room's drop-shadow object serves as a lamp; its shadow and
    // sound-pad materials as the dark and lit ones.
    bundle.AddBehaviour("level1", "ToyRoomWorldProbe", bundle.AddTestScript("ToyRoomWorldProbe"),
                        {{"lampPrefab", {{"pathID", 70}, {"file", "sharedassets1.assets"}}},
                         {"litSource", {{"pathID", 12}, {"file", "sharedassets1.assets"}}},
                         {"darkSource", {{"pathID", 17}, {"file", "sharedassets1.assets"}}},
                         {"loopSound", {{"pathID", 41}, {"file", "sharedassets1.assets"}}}});
    const std::string folder = home.Root() + "/bundle";
    EXPECT_TRUE(bundle.Build(folder)) << ReadFileText(folder + "/tool.log");
    GamePlayOptions options;
    options.bundle = folder;
    options.player = GameTestPlayer();
    options.frames = 300;
    // The room's weak-device set holds only the iPhone 6s (model
    // "iPhone8,1"): posing as one runs the full step, the machine's own
    // (unknown) model the coarse one.
    if (!weakDevice)
        options.extra = {"--device-model", "iPhone8,1"};
    return home.Play(options);
}

TEST(ToyRoomContent, SetsThe2DWorldAndHandsOverTheMusicSet)
{
    const struct
    {
        bool weak;
        const char* world;
    } cases[] = {
        {false, "gravity 0.00 -49.05 threshold 2.0 rotation 15.0 step 0.008333334 shadows 1 toys 30 music 1 fired 0 mechanism 1"},
        // The 1/120 s step is set first, then replaced.
        {true, "gravity 0.00 -49.05 threshold 2.0 rotation 15.0 step 0.033333335 shadows 0 toys 15 music 1 fired 0 mechanism 1"},
    };
    for (const auto& c : cases)
    {
        GameHome home;
        const GameRun run = PlayWorldProbe(home, c.weak);
        ASSERT_EQ(0, run.status) << run.output;
        EXPECT_EQ(c.world, ProbeText(run, "world")) << "weak " << c.weak;
    }
}

TEST(ToyRoomContent, TheMechanismItsIndicatorTheRoomSoundsAndServicesActInAPlayedScene)
{
    GameHome home;
    const GameRun run = PlayWorldProbe(home, false);
    ASSERT_EQ(0, run.status) << run.output;
    // Stops at y 0, 3 and 6, half a second a trip; a trigger on the way is
    // ignored; the reference stop is 2.
    const std::vector<std::string> trips = run.Lines("PROBE mechanism");
    ASSERT_EQ(2u, trips.size()) << run.output;
    // A quarter second in, the shelf stands where its linear travel time
    // puts it (the first frame after the trigger is not a whole frame).
    float y = 0.0f, linear = 0.0f;
    const size_t at = trips[0].find(" at ");
    ASSERT_NE(std::string::npos, at) << trips[0];
    ASSERT_EQ(2, std::sscanf(trips[0].c_str() + at, " at 0.00 %f linear %f", &y, &linear)) << trips[0];
    EXPECT_FLOAT_EQ(linear, y);
    EXPECT_NEAR(1.5f, y, 0.1f);
    EXPECT_NE(std::string::npos, trips[0].find("indices 2 0 1 moving 1")) << trips[0];
    EXPECT_NE(std::string::npos, trips[1].find("frame 40 at 0.00 3.00 linear 3.00 indices 2 1 1 moving 0")) << trips[1];
    // The shake stays within its amplitude and dies away on the stop.
    EXPECT_EQ("1", ProbeText(run, "shake"));
    EXPECT_EQ("at 0.000 3.000", ProbeText(run, "settled"));
    // The found-sound trigger marks collectible 11 even when no sound plays;
    // the registrant and the mix found the room.
    EXPECT_EQ("0 1 registrant 1 mix 1", ProbeText(run, "found"));
    // The toys' impact budget: 15 sounds a second, refilled a second later.
    const std::vector<std::string> budget = run.Lines("PROBE budget");
    ASSERT_EQ(2u, budget.size()) << run.output;
    EXPECT_NE(std::string::npos, budget[0].find("frame 21 15 0")) << budget[0];
    EXPECT_NE(std::string::npos, budget[1].find("frame 75 15 15")) << budget[1];
    // The indicator: while the shelf travels, the current stop's lamp blinks
    // (dark in the first half of each 0.2 s) and the body bobs by its curve;
    // at the stop the lamp of stop 1 is lit and the bob settles to 0.
    const std::vector<std::string> lamps = run.Lines("PROBE lamps");
    ASSERT_EQ(4u, lamps.size()) << run.output;
    for (size_t i = 0; i < 2; ++i)
    {
        const bool darkHalf = lamps[i].find("dark-half 1") != std::string::npos;
        EXPECT_NE(std::string::npos, lamps[i].find(std::string(darkHalf ? "ddd" : "ldd") + " dark-half")) << lamps[i];
        EXPECT_NE(std::string::npos, lamps[i].find("bob 0.500")) << lamps[i];
    }
    EXPECT_NE(lamps[0].find("dark-half 1"), lamps[1].find("dark-half 1")) << "frames 12 and 15 fall in the two halves";
    EXPECT_NE(std::string::npos, lamps[2].find("dld")) << lamps[2];
    EXPECT_NE(std::string::npos, lamps[3].find("dld")) << lamps[3];
    EXPECT_NE(std::string::npos, lamps[3].find("bob 0.000")) << lamps[3];
    // The mix's loop runs while the shelf is within 5 units (vertically) of
    // the second stop: exactly 5 stops it, 4.99 starts it again.
    const std::vector<std::string> proximity = run.Lines("PROBE proximity");
    ASSERT_EQ(3u, proximity.size()) << run.output;
    EXPECT_NE(std::string::npos, proximity[0].find("frame 50 loop 1")) << proximity[0];
    EXPECT_NE(std::string::npos, proximity[1].find("frame 56 loop 0")) << proximity[1];
    EXPECT_NE(std::string::npos, proximity[2].find("frame 62 loop 1")) << proximity[2];
    // The room's services: the impact marks' ring, their parent, look, turn
    // and size; a suction zone up in the frame it was set, down the next;
    // only the tracker of the notified transform takes state 3.
    EXPECT_EQ("ring 1 parent 1 looks masked other up 1.00 0.00 scale 0.80 zone 1", ProbeText(run, "impacts"));
    EXPECT_EQ("0.80 0.80", ProbeText(run, "impacts on a wall"));
    EXPECT_EQ("frame zone 0 trackers 3 0", ProbeText(run, "next"));
    // The puppet binding finds its bones under the model by name, in order,
    // each beside the previous template; a missing name leaves no bone.
    EXPECT_EQ("at 2.0 3.0 part 0 links Spine/none Arm/Spine null/Arm", ProbeText(run, "binding"));
    // The restore routine waits two frames; its third step lets the
    // corridor's revisit flag drop the kept arrangement (and clears the
    // flag) before restoring, here the room's preset of nothing. Disposed,
    // it ends without a restore; it cannot be reset.
    EXPECT_EQ("run 1100 flag 0 kept 0 disposed 1000 flag 1 kept 1 reset NotSupported", ProbeText(run, "restore"));
    // The room's sound classes ran every frame without a managed error.
    EXPECT_TRUE(run.Lines("Exception").empty()) << run.Lines("Exception").front();
}
} // namespace

}  // namespace toy_room_content_tests
