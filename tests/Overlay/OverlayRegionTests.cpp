// The drawn region: rectangles that overlap merge into their union (again
// until none overlaps), touching ones stay apart, and past the capacity the
// two whose union adds the least area merge.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Platform/Overlay/OverlayTypes.h"

namespace
{
std::vector<OverlayRect> Sorted(const OverlayRegion& region)
{
    std::vector<OverlayRect> rects;
    for (int i = 0; i < region.count(); ++i)
        rects.push_back(region[i]);
    std::sort(rects.begin(), rects.end(), [](const OverlayRect& a, const OverlayRect& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    return rects;
}

TEST(OverlayRegion, OverlapsMergeTouchingRectanglesStayApart)
{
    struct Case
    {
        const char* name;
        std::vector<OverlayRect> added;
        std::vector<OverlayRect> expected;
    };
    const Case cases[] = {
        {"apart", {{0, 0, 4, 4}, {10, 10, 4, 4}}, {{0, 0, 4, 4}, {10, 10, 4, 4}}},
        {"overlapping", {{0, 0, 4, 4}, {2, 2, 4, 4}}, {{0, 0, 6, 6}}},
        {"touching", {{0, 0, 4, 4}, {4, 0, 4, 4}}, {{0, 0, 4, 4}, {4, 0, 4, 4}}},
        {"inside", {{0, 0, 8, 8}, {2, 2, 2, 2}}, {{0, 0, 8, 8}}},
        {"a bridge", {{0, 0, 4, 4}, {10, 0, 4, 4}, {3, 1, 8, 2}}, {{0, 0, 14, 4}}},
        {"a union reaching a third", {{0, 0, 4, 4}, {6, 6, 4, 4}, {3, 3, 4, 4}}, {{0, 0, 10, 10}}},
        {"empty", {{0, 0, 0, 4}, {1, 1, 3, -1}}, {}},
    };
    for (const Case& c : cases)
    {
        OverlayRegion region;
        for (const OverlayRect& r : c.added)
            region.add(r);
        EXPECT_EQ(c.expected, Sorted(region)) << c.name;
    }
}

TEST(OverlayRegion, BeyondItsCapacityTheClosestPairMerges)
{
    OverlayRegion region;
    // A row of unit squares two apart, and the ninth one just right of the
    // first: those two merge, adding least.
    for (int i = 0; i < OverlayRegion::kCapacity; ++i)
        region.add({10.0 * i, 0, 1, 1});
    region.add({1.5, 0, 1, 1});
    ASSERT_EQ(OverlayRegion::kCapacity, region.count());
    EXPECT_EQ((OverlayRect{0, 0, 2.5, 1}), Sorted(region).front());
    EXPECT_EQ(2.5 + (OverlayRegion::kCapacity - 1), region.area());
}

TEST(OverlayRegion, ClippingAndSnappingToCanvasPixels)
{
    OverlayRegion points;
    points.add({-2, 1.25, 4, 2});   // half outside the screen
    points.add({10.2, 0, 2.5, 1});  // grows to whole pixels
    points.add({40, 40, 4, 4});     // off the screen
    const OverlayRegion pixels = points.clippedAndSnapped({0, 0, 32, 24}, 2);
    EXPECT_EQ((std::vector<OverlayRect>{{20, 0, 6, 2}, {0, 2, 4, 5}}), Sorted(pixels));
}
} // namespace
