// The palette sampler over pixels in process: cells of columns from the
// left, rows from the bottom within each cell.
#include <gtest/gtest.h>

#include <string>

#include "Managed/Game/RouteRoom/RouteSmallClasses.h"
#include "tests/Game/GameRuntime.h"

namespace
{
TEST(PixelRowSampler, CellsAreBlocksOfColumnsAndRowsCountFromTheBottom)
{
    std::string starts;
    ASSERT_EQ("", RaisedBy([&] {
                  // A 12 × 2 texture whose red channel is the pixel's index.
                  XentraArrayRef<VelmoEngine::Color> pixels{xentra_array_new(XentraClassBinding<VelmoEngine::Color>::klass, 24)};
                  for (int32_t i = 0; i < 24; ++i)
                      pixels.At(i) = {static_cast<float>(i), 0.0f, 0.0f, 1.0f};
                  Game::PixelRowSampler* sampler = xentra_new<Game::PixelRowSampler>();
                  sampler->SampleFrom(pixels, 12, 4, 2, 3);
                  starts = std::to_string(sampler->rows.Length());
                  for (uint32_t i = 0; i < sampler->rows.Length(); ++i)
                  {
                      XentraArrayRef<VelmoEngine::Color> row = sampler->rows.At(static_cast<int32_t>(i))->colours;
                      starts += " " + std::to_string(static_cast<int>(row.At(0).r)) + "-" + std::to_string(static_cast<int>(row.At(3).r));
                  }
              }));
    // Row 3 is the second pixel row of the second cell: from index 4 + 12.
    EXPECT_EQ("6 0-3 12-15 4-7 16-19 8-11 20-23", starts);
    // A cell beyond the texture's pixels is the index error, not a read past them.
    EXPECT_EQ("IndexOutOfRangeException", RaisedBy([] {
                  XentraArrayRef<VelmoEngine::Color> pixels{xentra_array_new(XentraClassBinding<VelmoEngine::Color>::klass, 8)};
                  xentra_new<Game::PixelRowSampler>()->SampleFrom(pixels, 4, 4, 2, 2);
              }));
}
} // namespace
