// The toy room and the route room are reached from the landing and left by
// their cranks: played from a bundle whose boot starts on the landing, the
// landing's door to the room is walked to and tapped, the room takes the
// arrival through its crank's entrance, and the crank, dragged open and
// tapped, travels back, where the landing puts the view at the room's door.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/Game/GameBundleVariant.h"
#include "tests/Game/GamePlayer.h"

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
