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
    EXPECT_EQ("green 0.50 child green 0.50 template green 1.00", RoomProbes::Probed(run, "rig tinted")) << run.output;
}
} // namespace

namespace
{
TEST(ParticleTriggerSounds, PlayPerEnteredParticleOnlyInRangeAndStopAtAnEntryWithoutSource)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 60;
    const GameRun run = RoomProbes::PlayWithProbe(home, "TriggerSoundProbe", options, [](GameBundle& bundle) {
        nlohmann::json& objects = bundle.File("sharedassets1.assets")["objects"];
        objects.push_back({{"class", "MonoBehaviour"},
                           {"pathID", 80001},
                           {"fields",
                            {{"m_GameObject", nullptr},
                             {"m_Enabled", 1},
                             {"m_Script", {{"file", "globalgamemanagers.assets"}, {"pathID", 110}}},
                             {"m_Name", "Trigger Tap"},
                             {"clips", {{{"pathID", 20}}}},
                             {"volume", 0.5}}}});
        return nlohmann::json{{"sound", {{"file", "sharedassets1.assets"}, {"pathID", 80001}}}};
    });
    ASSERT_EQ(0, run.status) << run.output;
    // Initialised on its system; a trigger step with no entries counts none.
    EXPECT_EQ("system 1 enabled 1 entered 1 count 0 reference 1", RoomProbes::Probed(run, "trigger source")) << run.output;
    // (Flags: entered, event.)
    EXPECT_EQ("first pass near 00 far 11 heard 3, no source first near 01 far 11, far at 7 near 00 far 00 (blocked heard 0), then heard 4",
              RoomProbes::Probed(run, "trigger sounds"))
        << run.output;
}
} // namespace
