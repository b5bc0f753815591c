#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Graphics/Sprites/TiledSpriteOutline.h"
#include "Runtime/Jobs/JobSystem.h"
#include "tests/Sprites/SpriteTestSupport.h"

namespace tiled_sprite_outline_tests
{

namespace
{
// A 4 x 4 unit sprite with a one-unit border, pivot in the middle: grid
// lines at -1 and 1 on both axes.
SpriteTilingProperty Property(int drawMode, const Vector2f& size)
{
    SpriteTilingProperty p;
    p.border = Vector4f(1, 1, 1, 1);
    p.pivot = Vector2f(0.5f, 0.5f);
    p.oldSize = Vector2f(4, 4);
    p.newSize = size;
    p.drawMode = drawMode;
    p.adaptiveTiling = false;
    p.adaptiveTilingThreshold = 0.5f;
    return p;
}

Polygon2D::Paths Paths(std::initializer_list<std::initializer_list<Vector2f>> list)
{
    Polygon2D::Paths paths(kMemTempAlloc);
    for (const auto& points : list)
    {
        Polygon2D::Path path(kMemTempAlloc);
        for (const Vector2f& p : points)
            path.push_back(p);
        paths.push_back(path);
    }
    return paths;
}

void ExpectPoint(const Vector2f& expected, const Vector2f& actual)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-5f);
    EXPECT_NEAR(expected.y, actual.y, 1e-5f);
}
} // namespace

TEST(TiledSpriteOutline, PropertiesWithinAMillionthOfAThresholdAreEqual)
{
    SpriteTilingProperty a = Property(kSpriteDrawModeTiled, Vector2f(8, 8)), b = a;
    b.adaptiveTilingThreshold += 5e-7f;
    EXPECT_FALSE(a.Differs(b));
    b.adaptiveTilingThreshold = a.adaptiveTilingThreshold + 2e-6f;
    EXPECT_TRUE(a.Differs(b));
    b = a;
    b.newSize.x = 8.0001f;
    EXPECT_TRUE(a.Differs(b));
}

TEST(TiledSpriteOutline, APathInsideOneRegionStaysThereAndClosePointsCollapse)
{
    // Two points 1e-6 apart become one.
    const Polygon2D::Paths paths = Paths({{{-0.5f, -0.5f}, {-0.5f, 0.5f}, {-0.5f, 0.500001f}, {0.5f, 0.5f}, {0.5f, -0.5f}}});
    SpriteOutlineRegions regions;
    SplitOutlineIntoRegions(paths, Property(kSpriteDrawModeSliced, Vector2f(8, 8)), regions);
    for (int r = 0; r < 9; ++r)
        EXPECT_EQ(r == 4 ? 1u : 0u, regions.regions[r].size()) << r;
    ASSERT_EQ(4u, regions.regions[4][0].size());
    // Relative to the centre region's origin (-1, -1).
    ExpectPoint(Vector2f(1.5f, 0.5f), regions.regions[4][0][0]);
    ExpectPoint(Vector2f(0.5f, 0.5f), regions.regions[4][0][1]);
}

TEST(TiledSpriteOutline, SlicedCentreIsStretchedWithItsSlice)
{
    Polygon2D out(kMemTempAlloc);
    JobFence fence;
    GenerateTiledPolygonOutline(fence, Property(kSpriteDrawModeSliced, Vector2f(8, 8)), 3,
                                Paths({{{-0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}}}), out, 0.0025f);
    SyncJobFence(fence);
    ASSERT_EQ(1u, out.GetPathCount());
    ASSERT_EQ(4u, out.GetPath(0).size());
    // The centre slice grows from 2 to 6 units: three times as far out. A
    // path starts at its last point, where the walk over it begins.
    ExpectPoint(Vector2f(1.5f, -1.5f), out.GetPath(0)[0]);
    ExpectPoint(Vector2f(-1.5f, -1.5f), out.GetPath(0)[1]);
    ExpectPoint(Vector2f(1.5f, 1.5f), out.GetPath(0)[3]);
}

TEST(TiledSpriteOutline, ACrossingPathIsCutAtTheGridAndTiledPathsRepeat)
{
    // A path across the whole sprite reaches every region it crosses.
    const Polygon2D::Paths paths = Paths({{{-2, -2}, {-2, 2}, {2, 2}, {2, -2}}});
    SpriteOutlineRegions regions;
    SplitOutlineIntoRegions(paths, Property(kSpriteDrawModeTiled, Vector2f(8, 4)), regions);
    int filled = 0;
    for (int r = 0; r < 9; ++r)
        filled += regions.regions[r].empty() ? 0 : 1;
    EXPECT_EQ(9, filled);

    // The centre region of a 0.2 unit square tiles 3 x 1 times when the
    // centre grows from 2 to 6 units across.
    Polygon2D out(kMemTempAlloc);
    JobFence fence;
    GenerateTiledPolygonOutline(fence, Property(kSpriteDrawModeTiled, Vector2f(8, 4)), 3,
                                Paths({{{-0.1f, -0.1f}, {-0.1f, 0.1f}, {0.1f, 0.1f}, {0.1f, -0.1f}}}), out, 0.0025f);
    SyncJobFence(fence);
    ASSERT_EQ(3u, out.GetPathCount());
    for (size_t i = 0; i < 3; ++i)
        ExpectPoint(Vector2f(-2.1f + 2.0f * i, -0.1f), out.GetPath(i)[1]);
}

TEST(TiledSpriteOutline, PathsOfTooFewPointsAreDropped)
{
    Polygon2D out(kMemTempAlloc);
    JobFence fence;
    GenerateTiledPolygonOutline(fence, Property(kSpriteDrawModeSliced, Vector2f(8, 8)), 3, Paths({{{-0.5f, 0}, {0.5f, 0}}}), out,
                                0.0025f);
    SyncJobFence(fence);
    EXPECT_EQ(0u, out.GetPathCount());
}

TEST(TiledSpriteOutline, ASlicedBoxFollowsTheRendererSize)
{
    Polygon2D out(kMemTempAlloc);
    JobFence fence;
    GenerateTiledBoxOutline(fence, Property(kSpriteDrawModeSliced, Vector2f(8, 6)), Vector2f(-2, -2), Vector2f(2, 2), out, 0.0025f);
    SyncJobFence(fence);
    ASSERT_EQ(1u, out.GetPathCount());
    ASSERT_EQ(4u, out.GetPath(0).size());
    ExpectPoint(Vector2f(-4, -3), out.GetPath(0)[0]);
    ExpectPoint(Vector2f(-4, 3), out.GetPath(0)[1]);
    ExpectPoint(Vector2f(4, 3), out.GetPath(0)[2]);
    ExpectPoint(Vector2f(4, -3), out.GetPath(0)[3]);
}

// A tiled box whose corners lie inside the middle band becomes one box per
// tile; a corner outside the band stretches the last cell to it, the other
// cells ending at their tile edges.
TEST(TiledSpriteOutline, ATiledBoxInTheMiddleBandGivesOneBoxPerTile)
{
    struct Case
    {
        Vector2f b;
        float lastCellEnd;   // upper right of the last cell
        float firstCellEnd;  // upper right of the first cell
    };
    // The centre grows from 2 to 6 units: three tiles from -3 to 3.
    const Case cases[] = {{Vector2f(0.5f, 0.5f), 2.5f, -1.5f}, {Vector2f(1.5f, 1.5f), 3.5f, -1.0f}};
    for (const Case& c : cases)
    {
        Polygon2D out(kMemTempAlloc);
        JobFence fence;
        GenerateTiledBoxOutline(fence, Property(kSpriteDrawModeTiled, Vector2f(8, 8)), Vector2f(-0.5f, -0.5f), c.b, out, 0.0025f);
        SyncJobFence(fence);
        ASSERT_EQ(9u, out.GetPathCount()) << c.b.x;
        for (size_t cell = 0; cell < 9; ++cell)
        {
            const Polygon2D::Path& path = out.GetPath(static_cast<int>(cell));
            ASSERT_EQ(4u, path.size());
            const float column = float(cell % 3), row = float(cell / 3);
            ExpectPoint(Vector2f(-2.5f + 2 * column, -2.5f + 2 * row), path[0]);
            const float endX = cell % 3 == 2 ? c.lastCellEnd : c.firstCellEnd + 2 * column;
            const float endY = cell / 3 == 2 ? c.lastCellEnd : c.firstCellEnd + 2 * row;
            ExpectPoint(Vector2f(endX, endY), path[2]);
        }
    }
}

TEST(TiledSpriteOutline, APartialTileCutsThePathAtItsCoveredPart)
{
    // The centre grows from 2 to 5 units: two whole tiles and half a tile,
    // whose covered part is 1.5 to 2.5 across.
    Polygon2D out(kMemTempAlloc);
    JobFence fence;
    GenerateTiledPolygonOutline(fence, Property(kSpriteDrawModeTiled, Vector2f(7, 4)), 3,
                                Paths({{{-0.1f, -0.1f}, {-0.1f, 0.1f}, {0.1f, 0.1f}, {0.1f, -0.1f}}}), out, 0.0025f);
    SyncJobFence(fence);
    ASSERT_EQ(3u, out.GetPathCount());
    float minX = 1e9f, maxX = -1e9f;
    for (const Vector2f& p : out.GetPath(2))
    {
        minX = std::fmin(minX, p.x);
        maxX = std::fmax(maxX, p.x);
    }
    EXPECT_NEAR(2.4f, minX, 1e-5f);
    EXPECT_NEAR(2.5f, maxX, 1e-5f);
    EXPECT_GE(out.GetPath(2).size(), 3u);
}

TEST(TiledSpriteOutline, APathLeavingThePartialTileReturnsAlongItsEdge)
{
    // The path leaves the covered part (1.5 to 2.5 across) and comes back to
    // a point nearer the exit than the return: the cut on the edge must come
    // before that point, or the outline crosses itself.
    Polygon2D out(kMemTempAlloc);
    JobFence fence;
    GenerateTiledPolygonOutline(fence, Property(kSpriteDrawModeTiled, Vector2f(7, 4)), 3,
                                Paths({{{0.6f, -0.6f}, {0.6f, 0.9f}, {-0.8f, -0.5f}, {-0.4f, -0.6f}}}), out, 0.0025f);
    SyncJobFence(fence);
    ASSERT_EQ(3u, out.GetPathCount());
    const Polygon2D::Path& path = out.GetPath(2);
    ASSERT_EQ(4u, path.size());
    // The path may start anywhere; its order is what counts.
    size_t start = 0;
    while (start < path.size() && std::fabs(path[start].x - 2.1f) > 1e-5f)
        ++start;
    ASSERT_LT(start, path.size());
    const Vector2f expected[4] = {{2.1f, -0.6f}, {2.5f, -0.6f}, {2.5f, 0.3f}, {1.7f, -0.5f}};
    for (size_t i = 0; i < 4; ++i)
        ExpectPoint(expected[i], path[(start + i) % 4]);
}

TEST(TiledSpriteOutline, APointOnTheGridLineBeyondThePartialTileIsCutAtItsEdge)
{
    // A box that reaches past the top grid line: its cuts at that line lie
    // on the centre's top edge. In the half tile (1.5 to 2.5 across) the cut
    // past 2.5 is outside the covered part and must not stretch the outline
    // out to where the half tile is not drawn.
    Polygon2D out(kMemTempAlloc);
    JobFence fence;
    GenerateTiledPolygonOutline(fence, Property(kSpriteDrawModeTiled, Vector2f(7, 4)), 3,
                                Paths({{{-0.5f, -0.5f}, {-0.5f, 1.5f}, {0.6f, 1.5f}, {0.6f, -0.5f}}}), out, 0.0025f);
    SyncJobFence(fence);
    ASSERT_GT(out.GetPathCount(), 0u);
    float maxX = -1e9f;
    for (size_t p = 0; p < out.GetPathCount(); ++p)
        for (const Vector2f& point : out.GetPath(static_cast<int>(p)))
            maxX = std::fmax(maxX, point.x);
    EXPECT_NEAR(2.5f, maxX, 1e-5f);
}

}  // namespace tiled_sprite_outline_tests
