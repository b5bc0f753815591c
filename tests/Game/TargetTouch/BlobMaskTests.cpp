// The blob mask's sizes, radii and tier keyword, in process.
#include <gtest/gtest.h>

#include "Managed/Game/Core/DeviceFilters.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Props/BlobMask.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "tests/Game/GameRuntime.h"
#include "tests/Game/MixingRoom/RoomProbePlay.h"

namespace
{
// The mask is 128 high and the rounded aspect (at least 1) times 128 wide.
TEST(BlobMask, TheMaskIsARoundedAspectOfSquaresAndRadiiFollowTheState)
{
    const struct
    {
        int width, height, maskWidth;
    } screens[] = {{1024, 768, 128}, {2532, 1170, 256}, {1170, 2532, 128}, {200, 1000, 128}, {2560, 1000, 384}, {100, 0, 128}};
    for (const auto& s : screens)
        EXPECT_EQ(s.maskWidth, Game::BlobMaskRenderer::MaskWidth(s.width, s.height)) << s.width << " x " << s.height;
    EXPECT_EQ(0.6f, Game::BlobMaskRenderer::BaseRadius(0));
    EXPECT_EQ(1.0f, Game::BlobMaskRenderer::BaseRadius(2));
    EXPECT_EQ(0.7f, Game::BlobMaskRenderer::BaseRadius(3));
    EXPECT_EQ(0.6f, Game::BlobMaskRenderer::BaseRadius(4));
}

// The first entry whose filter leaves the device out wins, even when a later
// one would too; none chosen when no filter leaves it out.
TEST(BlobMask, OnlyTheFirstTierThatLeavesTheDeviceOutIsChosen)
{
    StartGameRuntime();
    ASSERT_EQ("", RaisedBy([] {
                  const auto entry = [](bool excludes) {
                      Game::DeviceGenerationSet* set = xentra_new<Game::DeviceGenerationSet>();
                      set->isComputed = true;
                      set->cachedAnswer = excludes;
                      Game::TierKeyword* k = xentra_new<Game::TierKeyword>();
                      k->keyword = xentra_string_new("TIER");
                      k->filter = set;
                      return k;
                  };
                  const struct
                  {
                      bool first, second, third;
                      int chosen;
                  } cases[] = {{false, true, true, 1}, {true, true, false, 0}, {false, false, false, -1}};
                  for (const auto& c : cases)
                  {
                      Game::BlobMaskRenderer* renderer = xentra_new<Game::BlobMaskRenderer>();
                      renderer->tierKeywords = Game::NewArray<Game::TierKeyword*>(3);
                      renderer->tierKeywords.At(0) = entry(c.first);
                      renderer->tierKeywords.At(1) = entry(c.second);
                      renderer->tierKeywords.At(2) = entry(c.third);
                      EXPECT_EQ(c.chosen, renderer->ChosenKeyword());
                  }
              }));
}
} // namespace

namespace
{
using RoomProbes::Probed;

// Two blobs in the first room: the one at rest is drawn at its core with
// radius 1 (state 2); the one moving at speed 20 halfway between body and
// core (0.5 up) with 0.7 grown by a fifth (0.84, squared 0.71) and its
// squash. A blob added after begin takes no slot; the slot of one taken off
// the roster goes to zero, its shape kept.
TEST(BlobMask, BlobsFillTheirSlotsFixedAtBegin)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 30;
    const GameRun run = RoomProbes::PlayWithProbe(home, "BlobMaskProbe", options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("2 texture 128 x 128 layer on blobs 1 display copy 1", Probed(run, "blob mask slots")) << run.log;
    EXPECT_EQ("(1.00 5.00 1.00) moving (0.50 5.00 0.71) shape 1.50 0.50", Probed(run, "blob mask rest")) << run.log;
    EXPECT_EQ("slots 2 moving (0.50 5.00 0.71)", Probed(run, "blob mask added")) << run.log;
    EXPECT_EQ("slots 2 rest (1.00 5.00 1.00) gone 0.00 0.00 0.00 0.00 shape kept 1.50", Probed(run, "blob mask removed")) << run.log;
    // Destroyed with its room, the renderer takes its mask and both
    // material copies with it (each visit left them behind before).
    EXPECT_EQ("texture 1 copies 1 1", Probed(run, "blob mask released")) << run.log;
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}
} // namespace
