// The route room's car pool at its limit, by a probe in the room: more than
// 30 cars out crash the first idle ones to make room, a car held in its box
// survives, a crash bursts in the car's colour and a box's next car hangs
// where the first one did.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/Game/GamePlayer.h"
#include "tests/Game/ProbePlay.h"
#include "tests/Game/Helpers/ProbeRun.h"

TEST(RouteCarsPool, BeyondThirtyCarsTheFirstIdleOnesCrashToMakeRoom)
{
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "RouteRoom", "level9", "RouteCarsProbe", 420, run));
    EXPECT_FALSE(run.Logged("Exception")) << run.log;

    // A spawn and return through the pool a frame, once warmed up,
    // allocates no managed memory (a spawn within the pool's size logs
    // nothing).
    EXPECT_EQ("bytes 0 over 40 cycles, 2 out", ProbeText(run, "spawn"));
    EXPECT_EQ("in use 0 crashes 0", ProbeText(run, "idle crash"));
    // The waiting box takes spins: each adds 1 to 3 about the car's forward
    // axis, backwards about one time in four.
    int spins = 0, inRange = 0, backwards = 0, state = -1;
    ASSERT_EQ(4, std::sscanf(ProbeText(run, "spins").c_str(), "%d in range %d backwards %d state %d", &spins, &inRange, &backwards, &state))
        << run.log;
    EXPECT_EQ(40, inRange);
    EXPECT_EQ(0, state);
    EXPECT_GE(backwards, 5);
    EXPECT_LE(backwards, 16);
    // A free car hitting the floor at 3.1 crashes; at 2.9 nothing happens.
    const std::vector<std::string> floorCrashes = run.Lines("PathCar: car 1 crashed at");
    ASSERT_FALSE(floorCrashes.empty()) << run.log;
    float relative = 0.0f;
    ASSERT_EQ(1, std::sscanf(floorCrashes[0].c_str() + floorCrashes[0].find("relative speed ") + 15, "%f", &relative)) << floorCrashes[0];
    EXPECT_GT(relative, 3.0f);
    EXPECT_LT(relative, 3.1f);
    EXPECT_NE(std::string::npos, floorCrashes[0].find("into Room Floor")) << floorCrashes[0];
    EXPECT_EQ(1u, floorCrashes.size()) << run.log;
    EXPECT_EQ("at x -2.0 still out", ProbeText(run, "dropped"));
    // The 31st car out visits the first car of the active list: the red
    // car held in its box is busy and survives, and nothing else crashes.
    EXPECT_TRUE(run.Logged("), 31 cars out, 0 crashed for room")) << run.log;
    EXPECT_EQ("31st out 31 first busy 1 crashes 1", ProbeText(run, "cars"));
    // Taken out and let go, the red car is free and falls out of its hold.
    EXPECT_EQ("busy 0 box state 1", ProbeText(run, "red let go"));
    float fell = 0.0f;
    ASSERT_EQ(1, std::sscanf(ProbeText(run, "red fell").c_str(), "%f", &fell)) << run.log;
    EXPECT_GT(fell, 0.2f);
    // Its box brings out the next car, the 32nd: the visit crashes the free
    // red car at the head of the list (back in the pool, in its own red)
    // and spares the blue car held in the other box.
    EXPECT_EQ(1, run.Count("PathCar: car 1 crashed to make room at")) << run.log;
    EXPECT_TRUE(run.Logged("), 31 cars out, 1 crashed for room")) << run.log;
    EXPECT_TRUE(run.Logged("PathCarManager: a crash, 31 cars out, 2 crashes")) << run.log;
    EXPECT_EQ("2 out 31 red in use 0 active 0 colour 0.95 0.20 0.20", ProbeText(run, "crash"));
    // The lid's opening curve, half the door's time long, has the lid fully
    // up halfway through the door's opening.
    EXPECT_EQ("open dy 0.300 dz 0.100", ProbeText(run, "lid half"));
    // The door stands open by 0.9 and turned by 2 degrees as the box brings
    // out that car, and the closing box takes no spin.
    EXPECT_EQ("dx 0.000 dy 0.000 dz -0.900 angle 2.00", ProbeText(run, "door open"));
    EXPECT_EQ("closing 0.000", ProbeText(run, "spin while"));
    // Each box's car hangs at its place, the one brought out at the open
    // door carried back in as the door closes.
    for (const std::string& line : run.Lines("PROBE hang "))
    {
        float off = 1.0f;
        ASSERT_EQ(1, std::sscanf(line.c_str() + line.find(" off ") + 5, "%f", &off)) << line;
        EXPECT_LT(off, 0.05f) << line;
    }
    EXPECT_EQ(3u, run.Lines("PROBE hang ").size()) << run.log;
    EXPECT_NE(std::string::npos, ProbeText(run, "hang closed").find("state 0")) << run.log;
}
