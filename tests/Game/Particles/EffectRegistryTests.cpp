// The room's effect sets in the first room: names, round-robin copies, the
// shared material and a set of no copies.
#include <gtest/gtest.h>

#include "tests/Game/MixingRoom/RoomProbePlay.h"

namespace
{
TEST(ParticleEffectRegistry, SetsAreFoundByAnyCaseAndPlayTheirCopiesInTurn)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 60;
    const GameRun run = RoomProbes::PlayWithProbe(home, "EffectRegistryProbe", options);
    ASSERT_EQ(0, run.status) << run.output;
    // Six plays: copies 0 1 2 3 4 then 0 again, moved to the sixth place;
    // every copy keeps the template's world rotation.
    EXPECT_EQ("1 order 0 1 2 3 4 0 copy 0 at x 5 playing 1 shared 1 template yaw 45 empty 0 material 0",
              RoomProbes::Probed(run, "effects found"))
        << run.output;
}
} // namespace

namespace
{
TEST(ParticleRig, BuildsOnceScalesTheAuthoredSpeedAndTurnsItsWrappers)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 60;
    const GameRun run = RoomProbes::PlayWithProbe(home, "ParticleRigProbe", options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("1 name Particle Rig at y -42 wrappers 1 children 1 speed 3.0 then 6.0 turned 90 template 3.0", RoomProbes::Probed(run, "rig kept"))
        << run.output;
    EXPECT_EQ("1 shares entries 1", RoomProbes::Probed(run, "rig clone built")) << run.output;
}
} // namespace
