// The toy room and the route room are reached from the landing and left by
// their cranks: played from a bundle whose boot starts on the landing, the
// landing's door to the room is walked to and tapped, the room takes the
// arrival through its crank's entrance, and the crank, dragged open and
// tapped, travels back, where the landing puts the view at the room's door.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/Game/GameBundleVariant.h"
#include "tests/Game/GamePlayer.h"
#include "tests/Game/ProbePlay.h"

namespace
{
int LineOf(const GameRun& run, const std::string& text, int from = 0)
{
    const std::vector<std::string> lines = run.Lines("");
    for (int i = from; i < static_cast<int>(lines.size()); ++i)
        if (lines[i].find(text) != std::string::npos)
            return i;
    return -1;
}

// The landing's own script to the room's door, then the room's crank at
// (x, y), dragged toward the middle by dx, released and tapped.
std::string WayInAndBack(const std::string& landingScript, int x, int y, int dx)
{
    std::string script = ReadFileText(std::string(VELMO_GAME_SOURCE) + "/input/" + landingScript);
    char lines[512];
    std::snprintf(lines, sizeof lines,
                  "10.00 began 7 %d %d\n10.10 moved 7 %d %d\n10.30 moved 7 %d %d\n10.50 moved 7 %d %d\n10.70 moved 7 %d %d\n"
                  "10.90 ended 7 %d %d\n11.60 began 8 %d %d\n11.70 ended 8 %d %d\n",
                  x, y, x + dx / 8, y, x + dx / 2, y, x + dx * 3 / 4, y, x + dx, y, x + dx, y, x, y, x, y);
    return script + lines;
}
} // namespace

TEST(RoomWayBack, TheLandingsDoorLeadsInAndTheRoomsCrankBackOut)
{
    struct Case
    {
        const char* landingScript;
        const char* room;
        const char* content;
        int crankX, crankY, drag;
    };
    const Case cases[] = {
        {"landing-toy-room.txt", "ToyRoom", "ToyRoomContent", 119, 556, 520},
        {"landing-route-room.txt", "RouteRoom", "RouteRoomContent", 947, 536, -467},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.room);
        GameHome home;
        const std::string input = home.Root() + "/way-back.txt";
        const std::string script = WayInAndBack(c.landingScript, c.crankX, c.crankY, c.drag);
        WriteFileBytes(input, std::vector<unsigned char>(script.begin(), script.end()));
        std::string error;
        GamePlayOptions options;
        options.bundle = GameBundleStartingIn("Landing", error);
        ASSERT_FALSE(options.bundle.empty()) << error;
        options.input = input;
        options.frames = 960;
        const GameRun run = home.Play(options);
        ASSERT_EQ(0, run.status) << run.output.substr(run.output.size() > 3000 ? run.output.size() - 3000 : 0);
        const int door = LineOf(run, std::string("EntranceDoor: entering ") + c.room);
        ASSERT_GE(door, 0) << run.log;
        // In the room the crank's entrance, leading back to the landing,
        // takes the arrival.
        const int arrived = LineOf(run, std::string(c.content) + ": arrived from Landing through Landing Crank Entrance", door);
        ASSERT_GT(arrived, door) << run.log;
        EXPECT_GT(LineOf(run, "LevelEntrance: arrival through Landing Crank Entrance", arrived), arrived);
        // The crank travels back (saving); the landing puts the view at
        // the room's door.
        const int back = LineOf(run, "TravelTarget: travelling to Landing", arrived);
        ASSERT_GT(back, arrived) << run.log;
        EXPECT_GT(LineOf(run, "WorldRoot: saved at", back), back);
        EXPECT_GT(LineOf(run, std::string("ArrivalContent: placed at the door back to ") + c.room, back), back) << run.log;
        EXPECT_EQ(0, run.Count("Exception")) << run.log;
    }
}

namespace
{
// The x of a toy in the scene probe's line of that frame (NAN without one).
float ToyXAtFrame(const GameRun& run, const std::string& toy, int frame)
{
    const std::vector<std::string> lines = run.Lines("PROBE frame " + std::to_string(frame) + " toy " + toy + " ");
    return lines.empty() ? NAN : std::strtof(lines[0].c_str() + lines[0].find(toy) + toy.size(), nullptr);
}
} // namespace

// The toy room played directly: the yellow block is carried over the crank
// and let go, so that it lies in front of the crank's handle; a drag that
// starts on the handle, over the block, turns the crank open (the handle
// is the crank's as much as its base) and leaves the block lying, and a
// tap on the open crank travels.
TEST(RoomWayBack, ADragStartedOnTheCranksHandleTurnsItThoughABlockLiesOverIt)
{
    const std::string script = "3.00 began 0 512 560\n3.20 moved 0 480 550\n3.40 moved 0 420 540\n3.60 moved 0 340 530\n"
                               "3.80 moved 0 260 525\n4.00 moved 0 190 520\n4.20 moved 0 140 520\n4.40 moved 0 125 520\n"
                               "4.90 ended 0 125 520\n"
                               "6.00 began 1 119 518\n6.10 moved 1 184 518\n6.30 moved 1 379 518\n6.50 moved 1 509 518\n"
                               "6.70 moved 1 639 518\n6.90 ended 1 639 518\n"
                               "7.60 began 2 119 560\n7.70 ended 2 119 560\n";
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomScriptWithProbe(home, "ToyRoom", "level8", "ToyRoomSceneProbe", script, 540, run));
    // The room's clock starts 1.8 s into the script: the crank's drag runs
    // from frame 250 to 305, the tap comes at frame 347.
    const float before = ToyXAtFrame(run, "Yellow Block", 240), after = ToyXAtFrame(run, "Yellow Block", 300);
    ASSERT_FALSE(std::isnan(before) || std::isnan(after)) << run.log;
    // In front of the crank (at x 8.2; the room's x runs leftwards), and
    // left lying there.
    EXPECT_GT(before, 7.0f) << run.log;
    EXPECT_NEAR(before, after, 0.5f) << run.log;
    EXPECT_EQ(1, run.Count("TravelTarget: travelling to Landing")) << run.log;
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}
