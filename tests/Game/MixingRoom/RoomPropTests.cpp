// The room's grid volume and the chain's squash, in process; a machine's
// grab module played in the first room.
#include <gtest/gtest.h>

#include <cmath>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Props/BeatMaterial.h"
#include "Managed/Game/Props/GridVolume.h"
#include "Managed/Game/Props/WobblyChain.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "tests/Game/GameRuntime.h"
#include "tests/Game/MixingRoom/RoomProbePlay.h"

namespace
{
using VelmoEngine::Vector3;

class RoomProps : public ::testing::Test
{
protected:
    void SetUp() override { StartGameRuntime(); }

    static Game::GridVolume* Grid()
    {
        Game::GridVolume* grid = xentra_new<Game::GridVolume>();
        grid->Ctor();
        grid->Rebuild();
        return grid;
    }
};

void ExpectNear(Vector3 expected, Vector3 got)
{
    EXPECT_NEAR(expected.x, got.x, 1e-5f);
    EXPECT_NEAR(expected.y, got.y, 1e-5f);
    EXPECT_NEAR(expected.z, got.z, 1e-5f);
}

TEST_F(RoomProps, GridCellsCentresAndTheCellHoldingAPoint)
{
    ASSERT_EQ("", RaisedBy([] {
                  Game::GridVolume* grid = Grid();
                  const float third = 10.0f / 3.0f;
                  EXPECT_EQ(27, grid->cellCount);
                  ExpectNear(Vector3{-third, -third, -third}, grid->GetCellCenter(0));
                  ExpectNear(Vector3{0, 0, 0}, grid->GetCellCenter(13));
                  ExpectNear(Vector3{third, third, third}, grid->GetCellCenter(26));
                  ExpectNear(grid->GetCellCenter(0), grid->GetCellCenter(-5));
                  ExpectNear(grid->GetCellCenter(26), grid->GetCellCenter(1000));
                  // The cell that contains the point, also in its lower half.
                  EXPECT_EQ(13, grid->GetCellIndex(Vector3{-1.0f, -1.0f, -1.0f}));
                  EXPECT_EQ(0, grid->GetCellIndex(Vector3{-4.9f, -4.9f, -4.9f}));
                  EXPECT_EQ(1, grid->GetCellIndex(Vector3{-1.6f, -4.0f, -4.0f}));
                  EXPECT_EQ(-1, grid->GetCellIndex(Vector3{6.0f, 0.0f, 0.0f}));
                  EXPECT_EQ(1, grid->GetCellX(13));
                  EXPECT_EQ(2, grid->GetCellZ(26));
                  // A damaged infinite box: an infinite point's place along
                  // it is no number, so it takes the axis's first cell
                  // (where the raw conversion was undefined).
                  grid->size = Vector3{INFINITY, 10.0f, 10.0f};
                  grid->Rebuild();
                  EXPECT_EQ(3, grid->GetCellIndex(Vector3{INFINITY, -1.6f, -4.9f}));
              }));
}

TEST_F(RoomProps, RebuildsClampCountsAndKeepOccupantsWhileTheCountStands)
{
    ASSERT_EQ("", RaisedBy([] {
                  Game::GridVolume* grid = Grid();
                  XentraObject* occupant = xentra_new<Game::GridVolumeTrail>();
                  grid->cells.At(4) = occupant;
                  grid->Rebuild();
                  EXPECT_EQ(occupant, grid->cells.At(4));
                  grid->countX = 4;
                  grid->Rebuild();
                  EXPECT_EQ(36u, grid->cells.Length());
                  EXPECT_EQ(nullptr, grid->cells.At(4));
                  grid->countX = 0;
                  grid->countY = 500;
                  grid->Rebuild();
                  EXPECT_EQ(1, grid->countX);
                  EXPECT_EQ(100, grid->countY);

                  Game::GridVolumeTrail* trail = xentra_new<Game::GridVolumeTrail>();
                  trail->positions = Game::NewArray<Vector3>(3);
                  for (int i = 1; i <= 4; ++i)
                      trail->AddPosition(Vector3{static_cast<float>(i), 0, 0});
                  EXPECT_EQ(4.0f, trail->positions.At(0).x);
                  EXPECT_EQ(1, trail->writeIndex);
              }));
}

// Counts as stored, before the first rebuild clamps them: the cell
// accessors divide by the counts a rebuild would keep, so none takes a
// modulo by zero (a crash before) and a count product wraps.
TEST_F(RoomProps, CellAccessorsBeforeTheFirstRebuildDivideByKeptCounts)
{
    struct Case
    {
        int32_t x, y, z, index, cellX, cellY, cellZ;
    };
    const Case cases[] = {{0, 0, 0, 7, 0, 0, 7}, {-3, 2, 0, 7, 0, 1, 3}, {3, 3, 3, 13, 1, 1, 1}, {1000, 1, 1, 250, 50, 0, 2}};
    for (const Case& c : cases)
        ASSERT_EQ("", RaisedBy([&] {
                      Game::GridVolume* grid = xentra_new<Game::GridVolume>();
                      grid->countX = c.x;
                      grid->countY = c.y;
                      grid->countZ = c.z;
                      EXPECT_EQ(c.cellX, grid->GetCellX(c.index)) << c.x;
                      EXPECT_EQ(c.cellY, grid->GetCellY(c.index)) << c.x;
                      EXPECT_EQ(c.cellZ, grid->GetCellZ(c.index)) << c.x;
                      grid->GetCellCenter(c.index);
                  }));
    ASSERT_EQ("", RaisedBy([] {
                  Game::GridVolume* grid = xentra_new<Game::GridVolume>();
                  grid->countX = grid->countY = 65536;
                  grid->countZ = 2;
                  EXPECT_EQ(0, grid->GetCellCount());
              }));
}

// At rest length 1.0, at twice it 0.9, touching 1.2; no rest length keeps
// 1.2 instead of 0/0; one joint sits at fraction 0.
TEST_F(RoomProps, ChainSquashAndFractionsStayFinite)
{
    EXPECT_NEAR(1.0f, Game::WobblyChain::Squash(1.0f, 1.0f), 1e-6f);
    EXPECT_NEAR(0.9f, Game::WobblyChain::Squash(2.0f, 1.0f), 1e-6f);
    EXPECT_NEAR(1.2f, Game::WobblyChain::Squash(0.0f, 1.0f), 1e-6f);
    EXPECT_EQ(1.2f, Game::WobblyChain::Squash(0.5f, 0.0f));
    ASSERT_EQ("", RaisedBy([] {
                  Game::WobblyChain* chain = xentra_new<Game::WobblyChain>();
                  chain->Ctor();
                  EXPECT_TRUE(std::isinf(chain->floorHeight) && chain->floorHeight < 0.0f);
                  chain->segments = Game::NewArray<Game::ChainSegment*>(1);
                  EXPECT_EQ(0.0f, chain->Fraction(0));
                  chain->segments = Game::NewArray<Game::ChainSegment*>(3);
                  EXPECT_EQ(0.5f, chain->Fraction(1));
              }));
}
} // namespace

namespace
{
TEST(TouchGrabModule, ClaimsTheTouchOnTheNearestItemWithinReachOffersNewTouchesAndLetsGo)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 30;
    const GameRun run = RoomProbes::PlayWithProbe(home, "TouchGrabProbe", options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("claimed 0, far claimed 0 far item free, found by collider 1", RoomProbes::Probed(run, "grab missed")) << run.output;
    // (After each step: the touches kept, the near item's touch, the offers
    // the free item had.)
    EXPECT_EQ(1, run.Count("PROBE grab claimed: held 1 near held offers 0; new: held 1 near held offers 1; new: held 1 near held offers 2; "
                           "moving: held 1 near held offers 2; given up: held 0 near free offers 2; ended: held 0 near free offers 2"))
        << run.output;
}
} // namespace

namespace
{
// A pulled lever closes on 1 by the frame's share, a released one falls by
// the frame's length and stops at 0.
TEST(BeatMaterialModule, LeverLevelsRiseTowardsOneAndFallLinearlyToZero)
{
    struct Case
    {
        float level, lever, dt, expected;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 0.1f, 0.1f}, {0.5f, 0.11f, 0.5f, 0.75f}, {0.5f, 0.1f, 0.1f, 0.4f},
        {0.05f, 0.0f, 0.1f, 0.0f}, {0.0f, 0.0f, 0.1f, 0.0f},  {1.0f, 1.0f, 0.1f, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.expected, Game::BeatMaterialModule::StepLeverLevel(c.level, c.lever, c.dt), 1e-6f) << c.level << " " << c.lever;
}

TEST(BeatMaterialModule, PacesItsProgressByTheBeatAndDrivesMaterialsOnlyWhileTheGateIsOpen)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 24;
    const GameRun run = RoomProbes::PlayWithProbe(home, "BeatMaterialProbe", options);
    ASSERT_EQ(0, run.status) << run.output;
    // The first copy's level starts at 1, the others' at 0.
    EXPECT_EQ("gate 1 copies 1 [0.00 1.00 0.00 0.00 0.00] [0.00 0.00 0.00 0.00 0.00] [0.00 0.00 0.00 0.00 0.00] "
              "[0.00 0.00 0.00 0.00 0.00] found 0",
              RoomProbes::Probed(run, "beat attached"))
        << run.output;
    // At 120 beats per minute and speed 1: 0.8 a second; the second beat
    // starts it again. With the gate shut nothing else moves.
    EXPECT_EQ("progress per second 0.800, beat 1 keeps 1, beat 2 0.00; element 1, levers 0.00, targets -1.00 -1.00, "
              "[0.00 1.00 0.00 0.00 0.00] [0.00 0.00 0.00 0.00 0.00] [0.00 0.00 0.00 0.00 0.00] [0.00 0.00 0.00 0.00 0.00]",
              RoomProbes::Probed(run, "beat gate shut:"))
        << run.output;
    // Open, at speed 0: the part switched off, levers 1 and 3 pulled (parts
    // 2 and 4 show them; the first keeps 1), each part's input through its
    // own family's curves (inputs 3 and 4 share theirs), the second target
    // at 3 x input 2.
    EXPECT_EQ("element 0, levels over dt 1.000 0.000 1.000, mix over dt 0.000, second 0.60, found 1 0, "
              "[0.00 1.00 0.50 -0.50 5.00] [0.00 0.02 1.20 -1.20 4.00] [0.00 0.00 2.00 -2.00 0.00] [0.00 0.02 2.00 -2.00 0.00]",
              RoomProbes::Probed(run, "beat open:"))
        << run.output;
    // Inputs 1 and 2 down, 3 and 4 up: the pair flags stay, collectible 8;
    // the released lever's part falls to 0, the held one's rises; the mix
    // eases by 8 dt towards its curve at the mean of inputs 3 and 4.
    EXPECT_EQ("element 1, released lever falls by dt 1, mix over 8 dt 0.700, found 1, "
              "[0.00 1.00 0.00 0.00 0.00] [0.00 0.00 1.00 -1.00 0.00] [0.00 0.00 2.30 -2.30 9.00] [0.00 0.03 2.40 -2.40 12.00]",
              RoomProbes::Probed(run, "beat pairs:"))
        << run.output;
    EXPECT_EQ("copy live 0, beats after 0", RoomProbes::Probed(run, "beat torn down:")) << run.output;
    // A module that goes with its destroyed owner takes its four copies
    // along and hears the beat no more.
    EXPECT_EQ("copies 4, beats while there 1", RoomProbes::Probed(run, "beat module on its host:")) << run.output;
    EXPECT_EQ("host live 0, copies live 0 of 4, beats after 0", RoomProbes::Probed(run, "beat module gone:")) << run.output;
}
} // namespace

namespace
{
TEST(TouchInstrument, KeysFromTheLevelsPropsSoundUnderTheFingerAndFadeWhenItLeaves)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 50;
    const GameRun run = RoomProbes::PlayWithProbe(home, "TouchInstrumentProbe", options);
    ASSERT_EQ(0, run.status) << run.output;
    // Keys 0 and 1 on the left (pan parameters 0 and 0.5), 3 on the right
    // (0.5); the missing prop's key has no object; all hidden.
    EXPECT_EQ("parents 1 1 1, pans -1.00 0.00 0.00, collider 1.10 1.15 1.00 kinematic 1, renderers 0, unknown name raised; "
              "[0 up 0.00 0 0] [0 up 0.00 0 0] - [0 up 0.00 0 0]",
              RoomProbes::Probed(run, "instrument set up:"))
        << run.output;
    EXPECT_EQ("hit 1 played 1, burst between 1 at z 1 playing 1", RoomProbes::Probed(run, "instrument struck:")) << run.output;
    // Only the Bell, first of the two under the finger, starts in that call;
    // resting there never restarts it, so the next call passes on to the
    // Drum behind it, which starts (a second reaction). On the Horn the
    // Bell fades in a quarter second and springs back while the Horn goes
    // down; let go, the Horn fades and comes up.
    EXPECT_EQ("shown and struck: [1 down 1.00 1 0] [1 up 0.00 0 0] - [1 up 0.00 0 0] reactions 1; restarted; "
              "resting, sound going on: [1 down 1.00 1 10] [1 up 0.00 0 0] - [1 down 1.00 1 9] reactions 2; "
              "moved to the Horn: [1 up 1.00 1 10] [1 down 1.00 1 0] - [1 down 1.00 1 9] reactions 3; bell silent after 0.25 s; "
              "let go: [1 up 0.00 0 0] [1 up 1.00 1 27] - [1 up 1.00 1 30] reactions 3; "
              "after: [1 up 0.00 0 0] [1 up 0.93 1 25] - [1 up 0.93 1 27] reactions 3",
              RoomProbes::Probed(run, "instrument played"))
        << run.output;
}
} // namespace
