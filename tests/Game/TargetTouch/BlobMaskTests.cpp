// The blob mask's sizes, radii and tier keyword, in process.
#include <gtest/gtest.h>

#include "Managed/Game/Core/DeviceFilters.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Props/BlobMask.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "tests/Game/GameRuntime.h"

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
