// The creature room's classes: probes placed in the first room work them
// as the room does, and the tests read what they logged.
#include <gtest/gtest.h>

#include "tests/Game/GameBundle.h"
#include "tests/Game/GamePlayer.h"

namespace
{
// The probes of the suite, each reading a family of the room's classes on
// its own objects, and the frames the slowest needs (the path scroller's
// ten-second cycle and more).
const char* const kCreatureProbes[] = {"CreatureMusicAssetsProbe", "BoneChainProbe", "CreaturePartsProbe", "PathScrollerProbe",
                                       "CurveMoverProbe", "PathPoseProbe", "SplinePoolProbe", "LidProbe", "DanglingChainProbe",
                                       "DetachablePieceProbe"};
constexpr int kCreatureProbeFrames = 1700;

// The first room with every probe of the suite, played headless: each test
// asks for the same run and reads its own probe's lines, so the run is
// played once (GameRunCache.h) instead of once per probe.
class CreatureProbeRun : public ::testing::Test
{
protected:
    GameRun Run()
    {
        for (const char* probe : kCreatureProbes)
            m_Bundle.AddBehaviour("level1", probe, m_Bundle.AddTestScript(probe), nlohmann::json::object());
        GamePlayOptions options;
        options.bundle = m_Home.Root() + "/bundle";
        EXPECT_TRUE(m_Bundle.Build(options.bundle)) << ReadFileText(options.bundle + "/tool.log");
        options.player = GameTestPlayer();
        options.frames = kCreatureProbeFrames;
        return m_Home.Play(options);
    }

    // The text after "PROBE <name> " of the first such line.
    static std::string Probed(const GameRun& run, const std::string& name)
    {
        const std::vector<std::string> lines = run.Lines("PROBE " + name + " ");
        if (lines.empty())
            return "(not logged)";
        const std::string& line = lines.front();
        return line.substr(line.find("PROBE " + name + " ") + name.size() + 7);
    }

    GameHome m_Home;
    GameBundle m_Bundle;
};
} // namespace

TEST_F(CreatureProbeRun, SoundSequencesAndMusicTracks)
{
    const GameRun run = Run();
    ASSERT_EQ(0, run.status) << run.output;
    // Cycling wraps, ping-pong turns at both ends, a single ping-pong sound
    // stays at 0, any other mode repeats the current sound.
    EXPECT_EQ("cycle1 0,0,0 cycle3 0,1,2,0,1 ping3 0,1,2,1,0,1,2 ping2 0,1,0,1 ping1 0,0,0 repeat 2,2,2", Probed(run, "sequence order"));
    // No sounds is the null reference; an index past the end is the index
    // error before anything plays or moves.
    EXPECT_EQ("none NullReferenceException past IndexOutOfRangeException index after 2", Probed(run, "sequence errors"));
    EXPECT_EQ("1.0 1.0 0.0 1.0 0.0 1.0 1.0 flags 0000000", Probed(run, "track defaults"));
    // The last of two writes stands; channels outside 1..6 write nothing and
    // need no track.
    EXPECT_EQ("mixLevelB 0.6 frequencyC 0.25 volume 1.0 flags 0000110 null channel 7 fine, channel 1 NullReferenceException",
              Probed(run, "track set"));
    EXPECT_EQ("without none seek fired 110 sync without source NullReferenceException reset 1 destroyed none", Probed(run, "track beats"));
}

TEST_F(CreatureProbeRun, BoneChannelsResolveAverageAndApply)
{
    const GameRun run = Run();
    ASSERT_EQ(0, run.status) << run.output;
    // Names are exact: the wrong case is not a bone.
    EXPECT_EQ("Head 59 Face 72 Root 0 head ArgumentException none ArgumentException", Probed(run, "bones parse"));
    // A known index is kept without a lookup; a new name needs the room's
    // creature.
    EXPECT_EQ("known none 59 outside the room NullReferenceException", Probed(run, "bones resolve"));
    // ((0, 3, 0) + (1, 0, 0)) / 2.
    EXPECT_EQ("0.50 1.50 0.00", Probed(run, "bones average"));
    // 0.1 × 20 = 2 degrees about x; (1 + 0.5 × 2) × 1.5 = 3; the nose moves
    // 0.25 × 2 × 2 = 1 along its rest frame's z.
    EXPECT_EQ("turn 2.00 0.00 0.00 scale 3.00 nose 0.00 0.00 1.00", Probed(run, "bones apply"));
    EXPECT_EQ("NullReferenceException", Probed(run, "bones apply unbound"));
}

TEST_F(CreatureProbeRun, PartsPullDuckBendSwingAndBlend)
{
    const GameRun run = Run();
    ASSERT_EQ(0, run.status) << run.output;
    // 1.05946 ^ 3 = 1.1892.
    EXPECT_EQ("weight 1.50 pull 0.75 mix -0.25 second -0.25 over 0.25 pitch 1.1892 flagged 1", Probed(run, "parts pull"));
    EXPECT_EQ("toward half 1 back within reach 1", Probed(run, "parts settled"));
    EXPECT_EQ("left 1 right -1 slow 0 0 tap 1 armed 0", Probed(run, "parts switch"));
    EXPECT_EQ("signed before 1 ended past 1 1 sign 0", Probed(run, "parts swing"));
    EXPECT_EQ("0.50 volume 0.50", Probed(run, "parts belly held"));
    EXPECT_EQ("0.00", Probed(run, "parts belly released"));
}

// The pull-to-reveal part: held, a pull within 0.01 of its reach (0.995 of
// 1) reveals the hidden bone, 0.985 does not; let go it stays out at the
// reach and hides in the first step below it; out its handle is pushed
// forward, held within the reach a little forward, let go a little back;
// its extra object hides while it is held, even through a linked part's
// release, and shows again when it is let go.
TEST_F(CreatureProbeRun, RevealPartsRevealAtTheirReachAndHideBelowIt)
{
    const GameRun run = Run();
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("shy 0 revealed 1 bone 0.00 out forward 1 kept 1 hidden 1 bone -1.00", Probed(run, "parts reveal pull"));
    EXPECT_EQ("held 1 let go 1", Probed(run, "parts reveal depth"));
    EXPECT_EQ("held 0 linked release 0 released 1 touch 0", Probed(run, "parts reveal extras"));
}

// The spring part's offset range and length limit, its axis filter ahead of
// the rest frame, its partner's mirror and the blocker that drops its finger;
// the tilt part's tilt, wobble and release.
TEST_F(CreatureProbeRun, SpringAndTiltParts)
{
    const GameRun run = Run();
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("0.00 0.00 1.00 own 1.00", Probed(run, "parts spring range"));
    EXPECT_EQ("0.00 1.00 0.00", Probed(run, "parts spring axis"));
    EXPECT_EQ("idle 0.00 mirrored 0.20 -0.30 weight same 1", Probed(run, "parts spring partner"));
    EXPECT_EQ("touch 0 recentring 1 held 0 marker 1 offset 0.00", Probed(run, "parts spring blocked"));
    // Held: Lerp(1, Lerp(0, 1, 12 / 60), 0.5) = 0.6, the angles 0.6 x 16 / 60
    // of the way; let go they ease back by 10 / 60.
    EXPECT_EQ("0.60 0.00 angles -0.160 0.000 volume 0.06", Probed(run, "parts tilt held"));
    EXPECT_EQ("0.00 angles -0.133 volume 0.00", Probed(run, "parts tilt released"));
}

// At 0.1 cycles a second the offset wraps every 10 s; a new target is
// glided toward at 4 a second (0.1 + 0.4 × (1 − (1 − 4/60)^15) after a
// quarter second); a backward speed gives a negative phase, which the
// path's offset takes as it is.
TEST_F(CreatureProbeRun, PathScrollersGlideToTheirSpeedAndWrapTheOffset)
{
    const GameRun run = Run();
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("10.0 s speed 0.100", Probed(run, "scroller cycle"));
    EXPECT_EQ("0.36", Probed(run, "scroller glide"));
    EXPECT_EQ("phase negative offset same", Probed(run, "scroller backward"));
}

TEST_F(CreatureProbeRun, CurveMoversMoveOnceAndStayAtTheEnd)
{
    const GameRun run = Run();
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("after 2.0 s at 4.00", Probed(run, "mover stopped"));
    EXPECT_EQ("moving 0 at 4.00 progress 1.00", Probed(run, "mover replayed"));
}

// On a straight path along +z a side facing is -x and a tangent lifted by
// an up offset leans half way up; a look target at the path point leaves
// only the offset; facings without a target or source compute nothing.
// The placer puts a marker at each facing's point, turned its way; poses
// are captured in the target parent's space, and the first of two poses
// with one id is found. A prefab filler puts one clone at the origin of
// each slot of its shelf, in the slot's own scale; a shelf without slots
// takes none.
TEST_F(CreatureProbeRun, FacingsPlacersAndPoses)
{
    const GameRun run = Run();
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("side (-1.00, 0.00, 0.00) lifted (0.00, 0.71, 0.71) on target (0.00, 1.00, 0.00) computed 1 without target 0 other source 0",
              Probed(run, "facing"));
    const std::vector<std::string> facings = run.Lines("PROBE facing copy ");
    ASSERT_EQ(1u, facings.size()) << run.log;
    EXPECT_NE(std::string::npos, facings[0].find("copy 0.50 (0.00, 0.71, 0.71)")) << facings[0];
    EXPECT_EQ("2 | z 0.75 facing (1.00, 0.00, 0.00) at 0.25 | z 2.25 facing (0.00, 0.00, 1.00) at 0.75", Probed(run, "placed"));
    EXPECT_EQ("at (-2.00, 0.00, 0.00) turn 270.0 first 1 missing 0 other 0 marker -1 loose NullReferenceException", Probed(run, "pose"));
    EXPECT_EQ("2 | 1 at (0.00, 2.00, 0.00) scale (1.00, 1.00, 1.00) | 1 at (1.00, 2.00, 0.00) scale (1.00, 1.00, 1.00) bare none drawn none",
              Probed(run, "filler"));
}

// Clones at the anchors keep the anchor as parent and take its entry's
// values; the slots' clones step their phase by 0.2; eight path clones sit
// at 0, 0.125, ..., 0.875 (not the path's end), even and odd in turn, and
// move with the path's offset. Pickers go round; an empty one, or a
// negative index, is the index error; no prototype is the null reference.
TEST_F(CreatureProbeRun, PoolSpawnersCloneAtAnchorsSlotsAndAlongThePath)
{
    const GameRun run = Run();
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("| Flower0@Anchor 0 First,First at (0.00, 1.00, 0.00) int 7 float 0.5 ref 1 | Flower1@Anchor 1 First,First at (0.00, 1.00, 0.00) "
              "int 8 float 0.5 ref 1",
              Probed(run, "pool first"));
    EXPECT_EQ("4 | Bubble3@Pool Second,Second int 13 phase 0.60", Probed(run, "pool second"));
    EXPECT_EQ("| Bubble0@Pool Even,Even t 0.000 rate 2 delay 0.0 z 0.000 | Bubble1@Pool Odd,Odd t 0.125 rate 3 delay 0.1 z 0.375"
              " | Bubble2@Pool Even,Even t 0.250 rate 2 delay 0.0 z 0.750 | Bubble3@Pool Odd,Odd t 0.375 rate 3 delay 0.1 z 1.125"
              " | Bubble4@Pool Even,Even t 0.500 rate 2 delay 0.0 z 1.500 | Bubble5@Pool Odd,Odd t 0.625 rate 3 delay 0.1 z 1.875"
              " | Bubble6@Pool Even,Even t 0.750 rate 2 delay 0.0 z 2.250 | Bubble7@Pool Odd,Odd t 0.875 rate 3 delay 0.1 z 2.625",
              Probed(run, "pool spline"));
    // Half a cycle on: 0 + 0.5 and 0.875 + 0.5 wrapped to 0.375.
    EXPECT_EQ("1.500 1.125", Probed(run, "pool offset"));
    EXPECT_EQ("Anchor 0 Anchor 1 Anchor 0 Anchor 0 100 101 102 100 by 4 Anchor 1 by -1 IndexOutOfRangeException empty IndexOutOfRangeException",
              Probed(run, "pool picks"));
    EXPECT_EQ("each once 1", Probed(run, "pool shuffled"));
    EXPECT_EQ("off 1 on 1", Probed(run, "pool anchors"));
    EXPECT_EQ("prototypes NullReferenceException", Probed(run, "pool without"));
}

// Lids open over their time (0.75 s and 1.5 s: 45 and 90 frames) to the
// full 160 degrees, the pair only once both have; the slow one shuts in
// 1.5 s again and stays marked opened; a progress landing on 1 exactly
// opens. A rotation stack is its rest times its offsets in order. Missing
// references are the null-reference error.
TEST_F(CreatureProbeRun, LidsSwingOpenAndShutAndRotationStacksMultiply)
{
    const GameRun run = Run();
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("quick 45 slow 90 both 90 at 160.0 degrees, shut after 90 still opened 1; exact 1; stack off by 0.00 degrees, "
              "missing source NullReferenceException, missing lid NullReferenceException",
              Probed(run, "lids"));
}

// A chain's holder leaves its parent at start; pulling the end 2 sideways
// moves it 1.4, 1 up or down lifts it 0.3 (never lower), 1 in depth moves
// it 1. A chain of one link has no sticks and turns nothing. A chain of
// three unit links laid out sideways hangs after 200 fixed steps: its
// heavy end about its length below the top, nearly under it.
TEST_F(CreatureProbeRun, DanglingChainsHangAndTheirHolderFollowsTheEnd)
{
    const GameRun run = Run();
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("holder detached 1, moves (1.40 0.00 0.00) (0.00 0.30 0.00) (0.00 0.30 0.00) (0.00 0.00 1.00); one link sticks 0 "
              "turned 0; hung end 3.1 below the top, 0.3 aside",
              Probed(run, "chain"));
}

// A piece released toward its end hides when it gets there, also when a
// step lands exactly on the end rather than past it.
TEST_F(CreatureProbeRun, AReleasedPieceHidesAtItsEnd)
{
    const GameRun run = Run();
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("lands exactly 1 progress 1.000 shown 0", Probed(run, "piece"));
}
