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

namespace
{
// A drag right by half the screen's width turns the head 5 degrees left
// (the head starts at rest, its offset at identity); its touch is claimed
// for the handlers after it; after the lift it drifts back. A finger put
// down while a framework page is open is not followed.
TEST(LookAroundHead, AHalfScreenDragTurnsItFiveDegreesAndItDriftsBack)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 420;
    options.input = home.Root() + "/touches.txt";
    std::ofstream script(options.input);
    script << "3.50 began 0 200 384\n";
    for (int i = 1; i <= 16; ++i)
        script << 3.5 + i * 0.025 << " moved 0 " << 200 + i * 32 << " 384\n";
    script << "4.80 ended 0 712 384\n";
    // Down while the parents' page is open, up after it closed.
    script << "5.10 began 0 300 300\n5.50 ended 0 300 300\n";
    script.close();
    // An introduction of 0.5 s: the head is ready 0.4 s after it begins.
    const GameRun run = RoomProbes::PlayWithProbe(home, "LookAroundHeadProbe", options, [](GameBundle& bundle) {
        return nlohmann::json{{"clips", RoomProbes::AddLegacyClips(bundle, {0.5f, 1.0f, 0.5f})}};
    });
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("yaw 0.00 ready 0", Probed(run, "head first")) << run.output;
    EXPECT_EQ("yaw -5.0 pitch 0.0 following 1 claimed 1", Probed(run, "head turned")) << run.output;
    EXPECT_EQ("0", Probed(run, "head with a page open following")) << run.output;
    EXPECT_EQ("yaw 0.0 following 0", Probed(run, "head back")) << run.output;
}

// A finger 0.05 viewport units from a part with a falling straight curve:
// target 0.5, push toward 0.15; the closing clip stops the pushing.
TEST(CelebrationProp, AFingerNearAPartPushesItAndClosingLetsItGo)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 420;
    options.input = home.Root() + "/touches.txt";
    std::ofstream(options.input) << "3.50 began 0 512 384\n6.00 ended 0 512 384\n";
    const GameRun run = RoomProbes::PlayWithProbe(home, "CelebrationPropProbe", options, [](GameBundle& bundle) {
        return nlohmann::json{{"clips", RoomProbes::AddLegacyClips(bundle, {0.5f, 1.0f, 0.5f})}};
    });
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("0.05 0.50 at 0.2 0.00", Probed(run, "prop target at")) << run.output;
    EXPECT_EQ("target 0.50 push 0.150 tracked 1", Probed(run, "prop pressed")) << run.output;
    EXPECT_EQ("push 0.000 tracked 1 pushing 0", Probed(run, "prop closed")) << run.output;
}
} // namespace
