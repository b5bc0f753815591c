// The route room's car pool at its limit, by a probe in the room: more than
// 30 cars out crash the first idle ones to make room, a car held in its box
// survives, a crash bursts in the car's colour and a box's next car hangs
// where the first one did.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/Game/GameBundleVariant.h"
#include "tests/Game/GamePlayer.h"
#include "tests/Game/Helpers/ProbeRun.h"

TEST(RouteCarsPool, BeyondThirtyCarsTheFirstIdleOnesCrashToMakeRoom)
{
    GameHome home;
    std::string error;
    GamePlayOptions options;
    options.bundle = GameBundleStartingInWithProbe("RouteRoom", "level9", "RouteCarsProbe", error);
    ASSERT_FALSE(options.bundle.empty()) << error;
    options.player = GameTestPlayer();
    options.frames = 420;
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_FALSE(run.Logged("Exception")) << run.log;

    EXPECT_EQ("in use 0 crashes 0", ProbeText(run, "idle crash"));
    // The 31st car out visits the first car of the active list: the red
    // car held in its box is busy and survives, and nothing else crashes.
    EXPECT_TRUE(run.Logged("(spawn 31), 31 cars out, 0 crashed for room")) << run.log;
    EXPECT_EQ("31st out 31 first busy 1 crashes 0", ProbeText(run, "cars"));
    // Taken out and let go, the red car is free and falls out of its hold.
    EXPECT_EQ("busy 0 box state 1", ProbeText(run, "red let go"));
    float fell = 0.0f;
    ASSERT_EQ(1, std::sscanf(ProbeText(run, "red fell").c_str(), "%f", &fell)) << run.log;
    EXPECT_GT(fell, 0.2f);
    // Its box brings out the next car, the 32nd: the visit crashes the free
    // red car at the head of the list (back in the pool, in its own red)
    // and spares the blue car held in the other box.
    EXPECT_EQ(1, run.Count("PathCar: car 1 crashed to make room at")) << run.log;
    EXPECT_TRUE(run.Logged("(spawn 32), 31 cars out, 1 crashed for room")) << run.log;
    EXPECT_TRUE(run.Logged("PathCarManager: a crash, 31 cars out, 1 crashes")) << run.log;
    EXPECT_EQ("1 out 31 red in use 0 active 0 colour 0.95 0.20 0.20", ProbeText(run, "crash"));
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
