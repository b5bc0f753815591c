// The room's grid volume and the chain's squash, in process; a machine's
// grab module played in the first room.
#include <gtest/gtest.h>

#include <cmath>

#include "Managed/Game/Framework/ListUtility.h"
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
