// The challenge target in front of the first room's camera, held by touches
// the way the level door button holds them.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/Game/MixingRoom/RoomProbePlay.h"

namespace
{
using RoomProbes::Probed;

// It grows in from zero; a press shows it pressed and held; a lift on it
// completes, a slide off and lift cancels, a press beside it misses; a beat
// at phase 0 swells it.
TEST(ChallengeTarget, HoldsCompleteOnTheTargetAndCancelOffIt)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 300;
    options.input = home.Root() + "/touches.txt";
    std::ofstream(options.input) << "3.50 began 0 512 384\n3.60 ended 0 512 384\n"
                                    "3.80 began 0 512 384\n3.85 moved 0 900 384\n3.90 ended 0 900 384\n"
                                    "4.10 began 0 100 384\n4.15 ended 0 100 384\n";
    const GameRun run = RoomProbes::PlayWithProbe(home, "ChallengeTargetProbe", options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("scale 0.00 collider 1", Probed(run, "target appeared")) << run.output;
    EXPECT_EQ("scale 0.85 holding 1 touch 1", Probed(run, "target pressed")) << run.output;
    EXPECT_EQ("early heard begin complete begin cancel miss result 2", Probed(run, "target grown")) << run.output;
    EXPECT_EQ("scale 1.08", Probed(run, "target beat")) << run.output;
}
} // namespace
