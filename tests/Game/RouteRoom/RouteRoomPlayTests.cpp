// The route room played as a child plays it, from a bundle whose boot
// scene loads the room: tapped cargo toys fly into the waiting traveller,
// which moves on by a fifth of its route each time while the emitters
// burst; three colours complete the room's recipe; a dragged toy dropped
// on the floor, or let go lying on it, vanishes; the fifth delivery brings
// the traveller to the end of its route.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "tests/Game/Core/RunCompare.h"
#include "tests/Game/GameBundle.h"
#include "tests/Game/GameBundleVariant.h"
#include "tests/Game/GamePlayer.h"
#include "tests/Game/ProbePlay.h"

namespace route_room_play_tests
{

namespace
{
// The script to its end: the fifth delivery, the traveller at the route's
// end and the crank's trip to the landing. Every test of the room reads
// the one play.
constexpr int kFrames = 1320;

GameRun PlayRouteRoom(GameHome& home)
{
    std::string error;
    GamePlayOptions options;
    options.bundle = GameBundleStartingIn("RouteRoom", error);
    EXPECT_FALSE(options.bundle.empty()) << error;
    options.input = std::string(VELMO_GAME_SOURCE) + "/input/route-room.txt";
    options.frames = kFrames;
    options.screenshotEvery = 60;
    return home.Play(options);
}

// The mean colour of a square of the screenshot around the point.
std::vector<int> MeanAround(const GameRun& run, int frame, int x, int y, int half)
{
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    if (!ReadRunScreenshot(run, frame, pixels, width, height))
        return {};
    long sum[3] = {0, 0, 0};
    int n = 0;
    for (int py = y - half; py <= y + half; ++py)
        for (int px = x - half; px <= x + half; ++px)
        {
            if (px < 0 || py < 0 || px >= width || py >= height)
                continue;
            const uint8_t* p = &pixels[(static_cast<size_t>(py) * width + px) * 4];
            for (int c = 0; c < 3; ++c)
                sum[c] += p[c];
            ++n;
        }
    if (n == 0)
        return {};
    return {static_cast<int>(sum[0] / n), static_cast<int>(sum[1] / n), static_cast<int>(sum[2] / n)};
}
} // namespace

TEST(RouteRoom, TappedCargoFliesIntoTheTravellerWhichMovesOnToTheEnd)
{
    GameHome home;
    const GameRun run = PlayRouteRoom(home);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_TRUE(run.Logged("StartupLoader: loading RouteRoom")) << run.log;
    // Five taps, five deliveries, each a fifth of the 12-unit route on.
    const std::vector<std::string> moves = run.Lines("CargoToy: delivered, the traveller moves on to");
    ASSERT_EQ(5u, moves.size()) << run.log;
    const char* expected[] = {"2.40 of 12.00", "4.80 of 12.00", "7.20 of 12.00", "9.60 of 12.00", "12.00 of 12.00"};
    for (size_t i = 0; i < moves.size(); ++i)
        EXPECT_NE(std::string::npos, moves[i].find(expected[i])) << moves[i];
    // Every delivery bursts the emitters with the camera shake.
    EXPECT_EQ(5, run.Count("RouteEmitterGroup: burst, camera shake 0.05 0.02 0.015"));
    // Sizes 16, 8, 32: red, yellow and blue in any order complete the recipe.
    EXPECT_TRUE(run.Logged("RouteRoomContent: cargo of size 16 delivered, 1 tags"));
    EXPECT_TRUE(run.Logged("RouteRoomContent: cargo of size 32 delivered, 3 tags"));
    EXPECT_EQ(1, run.Count("RouteRoomContent: recipe 0 complete")) << run.log;
    // The dragged toys vanished, the one dropped on the floor from the air
    // and the one let go lying on it; none of the thrown ones did.
    EXPECT_EQ(2, run.Count("CargoToy: a toy of size")) << run.log;
    EXPECT_TRUE(run.Logged("CargoToy: a toy of size 8 vanished")) << run.log;
    EXPECT_TRUE(run.Logged("CargoToy: a toy of size 16 vanished")) << run.log;
    EXPECT_EQ(1, run.Count("RouteTraveller: arrived at the route's end"));
    // Last the crank at the front right, dragged open and tapped, travels
    // (saving) to the landing, which loads after the fade.
    ASSERT_TRUE(run.Logged("TravelTarget: travelling to Landing")) << run.log;
    const std::vector<std::string> arrivals = run.Lines("LevelArrival: ");
    ASSERT_EQ(2u, arrivals.size()) << run.log;
    EXPECT_LT(run.log.find("TravelTarget: travelling to Landing"), run.log.rfind("LevelArrival: "));
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// The traveller draws itself (its renderers are off): its see-through
// bluish shell stands at the route's left end before the first delivery and
// at its right end after the fifth, with the palette-banded body inside.
TEST(RouteRoom, TheTravellerDrawsItselfWhereItsRouteTakesIt)
{
    GameHome home;
    const GameRun run = PlayRouteRoom(home);
    ASSERT_EQ(0, run.status) << run.output;
    // The shell is bluish and lighter than the blue-grey wall behind it
    // (the wall above the route's right end, where nothing stands yet).
    const std::vector<int> wall = MeanAround(run, 180, 875, 250, 12);
    ASSERT_EQ(3u, wall.size());
    const auto bluish = [&wall](const std::vector<int>& c) {
        return c.size() == 3 && c[2] > c[0] + 30 && c[0] + c[1] + c[2] > wall[0] + wall[1] + wall[2] + 60;
    };
    const std::vector<int> leftBefore = MeanAround(run, 180, 150, 390, 12), rightBefore = MeanAround(run, 180, 875, 390, 12);
    const std::vector<int> rightAfter = MeanAround(run, 1140, 875, 390, 12);
    ASSERT_EQ(3u, leftBefore.size());
    ASSERT_EQ(3u, rightBefore.size());
    ASSERT_EQ(3u, rightAfter.size());
    EXPECT_TRUE(bluish(leftBefore)) << leftBefore[0] << " " << leftBefore[1] << " " << leftBefore[2];
    EXPECT_FALSE(bluish(rightBefore)) << rightBefore[0] << " " << rightBefore[1] << " " << rightBefore[2];
    EXPECT_TRUE(bluish(rightAfter)) << rightAfter[0] << " " << rightAfter[1] << " " << rightAfter[2];
    // The body's palette bands: some row of the shell's middle column is far
    // from grey (a saturated palette colour).
    int most = 0;
    for (int y = 375; y <= 405; y += 3)
    {
        const std::vector<int> c = MeanAround(run, 1140, 875, y, 1);
        if (c.size() == 3)
            most = std::max(most, std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}));
    }
    EXPECT_GT(most, 60);
}

namespace
{
// The spark pixels of a box of the screenshot: warm (a lit orange-yellow)
// and dark (near black, what sparks drawn from a texture without colour
// leave on the wall).
struct SparkPixels
{
    int warm = 0, dark = 0;
};

SparkPixels SparksIn(const GameRun& run, int frame, int x0, int y0, int x1, int y1)
{
    SparkPixels s;
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    if (!ReadRunScreenshot(run, frame, pixels, width, height))
        return s;
    for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(width, x1); ++x)
        {
            const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            s.warm += p[0] > 150 && p[0] > p[2] + 70 && p[1] > p[2] + 30;
            s.dark += p[0] < 45 && p[1] < 45 && p[2] < 55;
        }
    return s;
}
} // namespace

// The first delivery (the toy tapped at 3 s lands about 1.4 s later) bursts
// the sparks over the traveller: warm soft discs fill the wall around it
// where there were none before the tap, and none of the wall turns dark.
TEST(RouteRoom, TheDeliveryBurstsWarmSparksOverTheTraveller)
{
    GameHome home;
    const GameRun run = PlayRouteRoom(home);
    ASSERT_EQ(0, run.status) << run.output;
    // The wall around the traveller's first stop, under the pulse lamps.
    const SparkPixels before = SparksIn(run, 180, 200, 230, 460, 400);
    const SparkPixels burst = SparksIn(run, 360, 200, 230, 460, 400);
    EXPECT_GT(burst.warm, before.warm + 400) << before.warm << " -> " << burst.warm;
    EXPECT_LE(burst.dark, before.dark + 20) << before.dark << " -> " << burst.dark;
}

TEST(RouteRoom, RunsRepeatExactly)
{
    GameHome home, other;
    const GameRun first = PlayRouteRoom(home);
    const GameRun second = PlayRouteRoom(other);
    ASSERT_EQ(0, first.status) << first.output;
    ASSERT_EQ(0, second.status) << second.output;
    for (const std::string& difference : RunDifferences(first, home.PersistentData(), second, other.PersistentData()))
        ADD_FAILURE() << difference;
}

// In the route room: the emitters' curves at progress / their end time (one
// that ends at 0 is read at 0, not at progress / 0), selections by group bits,
// one shared material copy per slot, the pulse chain's fade, the
// traveller's zero width at progress 0, its proximity test, its
// settling on the fourth frame after a stop request, and the list updater's
// walk (the glow kept at the traveller's anchor, entries in joining order).
TEST(RouteRoom, EmittersTravellerAndPulsesFollowTheirRules)
{
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "RouteRoom", "level9", "RouteRoomProbe", 300, run));
    const auto line = [&](const std::string& start) {
        const std::vector<std::string> lines = run.Lines("PROBE " + start);
        return lines.size() == 1 ? lines[0].substr(lines[0].find("PROBE ") + 6) : std::string("(") + std::to_string(lines.size()) + " lines)";
    };
    // A curve over 0..2 is read at progress / 2 (the rule as written).
    EXPECT_EQ("curves wide 0.25 1.00 point 3.00 3.00 none 0.00", line("curves"));
    // Mask 4 starts none; mask 2 the sparks and the fountain; mask 1 the trail and the sparks.
    EXPECT_EQ("selections 000 011 110", line("selections"));
    EXPECT_EQ("material copies shared 1 is slot copy 1 other kept 1", line("material"));
    EXPECT_EQ("pulses 0.80 0.48 0.16 final 0.80 single 0.60", line("pulses"));
    EXPECT_EQ("grow-in at 0: 0.00 0.50 0.00", line("grow-in"));
    EXPECT_EQ("close level 0 higher near 1 higher far 0", line("close"));
    EXPECT_EQ("anchors both 1 empty raises the index error 1", line("anchors"));
    EXPECT_EQ("pinned at 1.50 2.00 -0.50", line("pinned"));
    EXPECT_EQ("listed 1 off by 0.000 0.000 0.000 order 123 then 13 entries 4 -> 3", line("listed"));
    // A contact on a collider of a child of the traveller's body counts as
    // the traveller: the toy flies in (state 5) instead of vanishing.
    EXPECT_EQ("lip contact settled 1 state 5", line("lip contact"));
    // Met while still under the finger, the toy lets go of the finger's
    // handle and flies in straight; back in the pool it is held no more
    // (one still held could never be picked from its slot again).
    EXPECT_EQ("held contact state 5 arc 0 handles 0 grabbed after 0", line("held contact"));
    // A toy bounced off the moving traveller falls through everything; once
    // wholly below the floor it is back in the pool, not lost to it.
    EXPECT_EQ("bounced state 1 active 0 in the pool 1", line("bounced"));
    std::string settled;
    for (const std::string& l : run.Lines("PROBE settled "))
        settled += l.substr(l.find("PROBE settled ") + 14) + "; ";
    EXPECT_EQ("0 after 0; 0 after 1; 0 after 2; 0 after 3; 1 after 4; 1 after 5; ", settled);
    // Each tap throws within the drawn factors of the distance (at most 0.8
    // of rise per unit of height), the toss counter cycles through 0 to 4,
    // and only the toy let go fast makes the throw sound (pitch above 0.4).
    EXPECT_EQ("throws within 11111 tosses 12340 state 4 timing 1 throw sounds 10000", line("throws"));
    // A release within the tap time tosses by time alone, even after a
    // sweep the finger's own record takes for no tap.
    EXPECT_EQ("quick sweep handle tap 0 tosses 1 handle kept 0", line("quick sweep"));
    EXPECT_EQ("slow release state 4 timing 0", line("slow release state"));
    EXPECT_EQ("slow release next frame timing 1", line("slow release next"));
    const std::vector<std::string> impacts = run.Lines("PROBE impact after ");
    ASSERT_EQ(2u, impacts.size()) << run.log;
    EXPECT_NE(std::string::npos, impacts[0].find("sounds 0")) << impacts[0];
    EXPECT_NE(std::string::npos, impacts[1].find("sounds 1")) << impacts[1];
    const std::vector<std::string> reused = run.Lines("PROBE reused impact after ");
    ASSERT_EQ(1u, reused.size()) << run.log;
    EXPECT_NE(std::string::npos, reused[0].find("sounds 0")) << reused[0];
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

}  // namespace route_room_play_tests
