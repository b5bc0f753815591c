/*
 * Exercises Polygon2D through path editing, the shape builders and generation from a sprite, and
 * reads the results back through GetPath. ShapeSource stands between the last test and
 * GenerateFromSprite: it hands over canned paths, and its call counter shows whether the outline
 * fallback was used. The later steps of each test reuse the same polygon, so they also check that
 * a builder replaces the old paths rather than adding to them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Geometry/Polygon2D.h"
#include "tests/Support/LogCapture.h"

namespace
{
// Stands in for the sprite code: supplies physics shapes or an outline.
struct ShapeSource
{
    // Takes precedence over outline: while this list has paths, GenerateFromSprite takes them and
    // does not ask for an outline.
    dynamic_array<Polygon2D::Path> shapes;
    dynamic_array<Polygon2D::Path> outline;
    int outlineCalls = 0;

    const dynamic_array<Polygon2D::Path>& GetPhysicsShape() const { return shapes; }
    void GenerateOutline(int, int, dynamic_array<Polygon2D::Path>& out, int, float)
    {
        ++outlineCalls;
        out = outline;
    }
};

Polygon2D::Path MakePath(std::initializer_list<Vector2f> points)
{
    Polygon2D::Path p;
    for (const Vector2f& v : points)
        p.push_back(v);
    return p;
}
}

TEST(Polygon2D, SetPathBounds)
{
    Polygon2D empty;
    {
        LogCapture::Scope capture;
        EXPECT_FALSE(empty.SetPath(1, MakePath({Vector2f(1, 2)})));
        EXPECT_TRUE(LogCapture::Contains("Failed setting path. Index is out of bounds."));
    }
    EXPECT_EQ(0u, empty.GetPathCount());
    {
        LogCapture::Scope capture;
        EXPECT_FALSE(empty.SetPath(-1, MakePath({Vector2f(1, 2)})));
        EXPECT_TRUE(LogCapture::Contains("Failed setting path. Index is out of bounds."));
    }
    // An index equal to the path count is valid and appends: with no paths yet, index 0 raises the
    // count to 1, while 1 and -1 were refused above.
    ASSERT_TRUE(empty.SetPath(0, MakePath({Vector2f(1, 2), Vector2f(3, 4)})));
    ASSERT_EQ(1u, empty.GetPathCount());
    EXPECT_EQ(2u, empty.GetPath(0).size());
    EXPECT_EQ(empty.GetMemoryLabel().identifier, empty.GetPath(0).get_memory_label().identifier);

    empty.SetPathCount(3);
    EXPECT_EQ(3u, empty.GetPathCount());
    EXPECT_TRUE(empty.GetPath(2).empty());
    empty.SetPathCount(1);
    EXPECT_EQ(2u, empty.GetTotalPointCount());
}

TEST(Polygon2D, ShapesFromBoxesAndRegularPolygons)
{
    Polygon2D p;
    p.SetUnitBox();
    ASSERT_EQ(1u, p.GetPathCount());
    ASSERT_EQ(4u, p.GetPath(0).size());
    EXPECT_EQ(Vector2f(1, -1), p.GetPath(0)[1]);

    p.SetRegularPolygon(4, Vector2f(1, 1), Vector2f(0, 0));
    // Four sides start at the top and go counter-clockwise in 90 degree steps. The comparison
    // needs a tolerance because float sine and cosine do not land exactly on 0.
    const Vector2f expected[4] = {Vector2f(0, 1), Vector2f(-1, 0), Vector2f(0, -1), Vector2f(1, 0)};
    ASSERT_EQ(4u, p.GetPath(0).size());
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(expected[i].x, p.GetPath(0)[i].x, 1e-6f);
        EXPECT_NEAR(expected[i].y, p.GetPath(0)[i].y, 1e-6f);
    }
    p.SetRegularPolygon(0, Vector2f(1, 1), Vector2f(0, 0));
    ASSERT_EQ(1u, p.GetPathCount());
    EXPECT_TRUE(p.GetPath(0).empty());

    const Vector2f points[3] = {Vector2f(std::nanf(""), 2), Vector2f(1, std::numeric_limits<float>::infinity()), Vector2f(3, 4)};
    p.SetPoints(points, 3);
    // One bad coordinate clears the whole point: (NaN, 2) becomes (0, 0), not (0, 2).
    p.ZeroNonFinitePoints();
    ASSERT_EQ(3u, p.GetPath(0).size());
    EXPECT_EQ(Vector2f(0, 0), p.GetPath(0)[0]);
    EXPECT_EQ(Vector2f(0, 0), p.GetPath(0)[1]);
    EXPECT_EQ(Vector2f(3, 4), p.GetPath(0)[2]);
}

TEST(Polygon2D, GenerateFromSprite)
{
    ShapeSource sprite;
    sprite.outline.push_back(MakePath({Vector2f(0, 0), Vector2f(2, 0), Vector2f(2, 2)}));
    Polygon2D p;
    p.GenerateFromSprite(sprite, Vector2f(0, 0), 200, 1, 0.25f);
    EXPECT_EQ(1, sprite.outlineCalls);
    ASSERT_EQ(1u, p.GetPathCount());
    EXPECT_EQ(Vector2f(2, 0), p.GetPath(0)[1]);

    sprite.shapes.push_back(MakePath({Vector2f(1, 1), Vector2f(2, 1), Vector2f(2, 2)}));
    sprite.shapes.push_back(MakePath({Vector2f(-1, -1), Vector2f(-2, -1), Vector2f(-2, -2)}));
    // The offset is added to each point, so (-2, -2) + (10, 20) gives (8, 18).
    p.GenerateFromSprite(sprite, Vector2f(10, 20), 200, 1, 0.25f);
    EXPECT_EQ(1, sprite.outlineCalls);
    ASSERT_EQ(2u, p.GetPathCount());
    EXPECT_EQ(Vector2f(11, 21), p.GetPath(0)[0]);
    EXPECT_EQ(Vector2f(8, 18), p.GetPath(1)[2]);
}
