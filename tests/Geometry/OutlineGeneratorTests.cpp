/*
 * Traces outlines of opaque pixels in small generated images and checks the paths, their
 * simplification and the triangulated mesh. The helpers draw the images and measure results
 * independently of the code under test, through signed area, winding number and summed triangle
 * area. Outlines run along pixel corners, so areas without an offset are exact whole numbers. The
 * later tests cover the limit of 16-bit mesh indices and the merging of overlapping contours.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Geometry/OutlineGenerator.h"
#include "Runtime/Geometry/Tessellator.h"
#include "tests/Support/LogCapture.h"

namespace
{
// An RGBA image whose opaque pixels are given by a predicate.
template<class F>
std::vector<uint8_t> Image(int w, int h, F opaque)
{
    // Starts fully transparent; an opaque pixel only gets its alpha byte set. Pixel (3, 4) of an 8
    // wide image has its alpha at (4 * 8 + 3) * 4 + 3 = 143.
    std::vector<uint8_t> rgba(size_t(w) * h * 4, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (opaque(x, y))
                rgba[(size_t(y) * w + x) * 4 + 3] = 255;
    return rgba;
}

// Shoelace formula: the sign tells the direction of travel and the size is the enclosed area. The
// modulo joins the last point to the first.
double SignedArea(const dynamic_array<OutlinePoint>& p)
{
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i)
    {
        const OutlinePoint& u = p[i];
        const OutlinePoint& v = p[(i + 1) % p.size()];
        a += double(u.x) * v.y - double(u.y) * v.x;
    }
    return a / 2;
}

// Counts the edges that cross the horizontal ray to the right of the point, +1 upwards and -1
// downwards; a result other than 0 means inside. One end of the y range is inclusive and the other
// exclusive, so a vertex lying exactly on the ray is not counted twice.
int Winding(const dynamic_array<OutlinePoint>& p, float x, float y)
{
    int w = 0;
    for (size_t i = 0; i < p.size(); ++i)
    {
        const OutlinePoint& a = p[i];
        const OutlinePoint& b = p[(i + 1) % p.size()];
        const float side = (b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y);
        if (a.y <= y && b.y > y && side > 0)
            ++w;
        else if (a.y > y && b.y <= y && side < 0)
            --w;
    }
    return w;
}

// Adds absolute areas, so the triangles' orientation does not matter. A gap lowers the sum and an
// overlap raises it.
double TriangleArea(const dynamic_array<Vector2f>& v, const dynamic_array<uint16_t>& idx)
{
    double a = 0;
    for (size_t t = 0; t + 2 < idx.size(); t += 3)
    {
        const Vector2f& p = v[idx[t]];
        const Vector2f& q = v[idx[t + 1]];
        const Vector2f& r = v[idx[t + 2]];
        a += std::fabs((double(q.x) - p.x) * (double(r.y) - p.y) - (double(q.y) - p.y) * (double(r.x) - p.x)) / 2;
    }
    return a;
}

// A 10 x 10 opaque square with a 4 x 4 hole in its middle.
bool Ring(int x, int y)
{
    return x >= 1 && x < 11 && y >= 1 && y < 11 && !(x >= 4 && x < 8 && y >= 4 && y < 8);
}

// Tests pixel centres, hence the 0.5. The values are captured by copy because the returned lambda
// outlives this call.
auto Disk(float cx, float cy, float r)
{
    return [=](int x, int y) { return (x + 0.5f - cx) * (x + 0.5f - cx) + (y + 0.5f - cy) * (y + 0.5f - cy) <= r * r; };
}
}

TEST(OutlineGenerator, EmptyAndTinyImages)
{
    OutlineGenerator g;
    std::vector<uint8_t> clear = Image(8, 8, [](int, int) { return false; });
    g.Generate(clear.data(), 8, 8, 0, true, 0, 1, 0.0f, 1.0f);
    EXPECT_EQ(0, g.GetPathCount());
    Rectf r;
    EXPECT_FALSE(g.GetBoundsRect(r));

    // A single opaque pixel is too small to give a path.
    std::vector<uint8_t> one = Image(8, 8, [](int x, int y) { return x == 3 && y == 4; });
    g.Generate(one.data(), 8, 8, 0, true, 0, 1, 0.0f, 1.0f);
    EXPECT_EQ(0, g.GetPathCount());

    LogCapture::Scope capture;
    // Missing pixels and a zero width are both refused with a log message, and no path remains.
    g.Generate(nullptr, 8, 8, 0, true, 0, 1, 0.0f, 1.0f);
    g.Generate(one.data(), 0, 8, 0, true, 0, 1, 0.0f, 1.0f);
    EXPECT_EQ(0, g.GetPathCount());
    EXPECT_TRUE(LogCapture::Contains("Outline generation needs pixels"));
}

TEST(OutlineGenerator, BlockRingAndExtrude)
{
    OutlineGenerator g;
    std::vector<uint8_t> block = Image(4, 4, [](int x, int y) { return x >= 1 && x < 3 && y >= 1 && y < 3; });
    g.Generate(block.data(), 4, 4, 0, true, 0, 1, 0.0f, 0.0f);
    ASSERT_EQ(1, g.GetPathCount());
    EXPECT_EQ(OutlinePath::kOuter, g.GetPath(0).GetKind());
    // Pixels 1 and 2 are opaque, so the outline runs from corner 1 to corner 3 on both axes: 2 * 2
    // = 4.
    EXPECT_EQ(4.0f, g.GetPath(0).GetArea());
    dynamic_array<Vector2f> points;
    ASSERT_TRUE(g.CopyPath(0, points));
    ASSERT_EQ(4u, points.size());
    for (const Vector2f& p : points)
        EXPECT_TRUE((p.x == 1 || p.x == 3) && (p.y == 1 || p.y == 3));
    Rectf bounds;
    ASSERT_TRUE(g.GetBoundsRect(bounds));
    // The rectangle holds position and size, not two corners.
    EXPECT_EQ(Rectf(1, 1, 2, 2), bounds);

    // A 4 x 4 transparent hole leaves 3 x 3 unmarked corners: a hole of area 4.
    std::vector<uint8_t> ringImage = Image(12, 12, Ring);
    g.Generate(ringImage.data(), 12, 12, 0, true, 0, 1, 0.0f, 1.0f);
    ASSERT_EQ(2, g.GetPathCount());
    EXPECT_EQ(OutlinePath::kOuter, g.GetPath(0).GetKind());
    EXPECT_EQ(OutlinePath::kHole, g.GetPath(1).GetKind());
    // GetArea reports the area as traced. The offset of 1 shows only in the saved points, whose
    // outer area exceeds 100 below.
    EXPECT_EQ(100.0f, g.GetPath(0).GetArea());
    EXPECT_EQ(4.0f, g.GetPath(1).GetArea());
    const double outer = SignedArea(g.GetPath(0).GetSavedPoints());
    const double hole = SignedArea(g.GetPath(1).GetSavedPoints());
    // The product is negative only if the two paths run in opposite directions; which one runs
    // clockwise is left open.
    EXPECT_LT(outer * hole, 0.0);
    // Pushed outward: the outer grows, the hole shrinks.
    EXPECT_GT(std::fabs(outer), 100.0);
    EXPECT_LT(std::fabs(hole), 4.0);

    // With this flag off the hole is not reported and only the outer path remains.
    g.Generate(ringImage.data(), 12, 12, 0, false, 0, 1, 0.0f, 1.0f);
    EXPECT_EQ(1, g.GetPathCount());

    // Extrude 2 grows one pixel into a city-block diamond of 13 pixels; its
    // corner outline is the octagon of area 5 x 5 - 4 x 2.
    std::vector<uint8_t> dot = Image(9, 9, [](int x, int y) { return x == 4 && y == 4; });
    g.Generate(dot.data(), 9, 9, 0, true, 2, 1, 0.0f, 0.0f);
    ASSERT_EQ(1, g.GetPathCount());
    EXPECT_EQ(17.0f, g.GetPath(0).GetArea());

    // Alpha at or below the tolerance is transparent.
    std::vector<uint8_t> faint = block;
    for (size_t i = 3; i < faint.size(); i += 4)
        faint[i] = faint[i] ? 200 : 0;
    // The opaque pixels now have alpha 200, equal to the tolerance, so nothing counts as opaque.
    g.Generate(faint.data(), 4, 4, 200, true, 0, 1, 0.0f, 0.0f);
    EXPECT_EQ(0, g.GetPathCount());
}

TEST(OutlineGenerator, StraightEdgesCollapseToCorners)
{
    OutlineGenerator g;
    // The outline is 99 long and 2 high. Points along its straight sides carry no shape, so only
    // the four corners may stay.
    std::vector<uint8_t> strip = Image(101, 4, [](int x, int y) { return x < 99 && y >= 1 && y < 3; });
    g.Generate(strip.data(), 101, 4, 0, true, 0, 1, 0.0f, 0.0f);
    ASSERT_EQ(1, g.GetPathCount());
    EXPECT_EQ(4u, g.GetPath(0).GetSavedPoints().size());
}

TEST(OutlineGenerator, VertexRemovalGrowsTheOutline)
{
    const int w = 40, h = 40;
    auto opaque = Disk(20, 20, 14);
    std::vector<uint8_t> disk = Image(w, h, opaque);
    OutlineGenerator g;
    // The saved points are the outline before simplification and GetPoints the reduced one, so the
    // two counts can be compared.
    g.Generate(disk.data(), w, h, 0, true, 0, 1, 0.75f, 1.0f);
    ASSERT_EQ(1, g.GetPathCount());
    const OutlinePath& path = g.GetPath(0);
    const size_t saved = path.GetSavedPoints().size();
    ASSERT_GE(saved, 8u);
    EXPECT_LT(path.GetPoints().size(), saved);
    EXPECT_GE(path.GetPoints().size(), 4u);
    // Simplified points must stay on whole pixel corners.
    for (const OutlinePoint& p : path.GetPoints())
    {
        EXPECT_EQ(std::floor(p.x), p.x);
        EXPECT_EQ(std::floor(p.y), p.y);
        EXPECT_GE(p.x, 0.0f);
        EXPECT_LE(p.x, float(w));
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            if (opaque(x, y))
            {
                // Simplification may add area but not lose any: each opaque pixel centre must
                // remain inside the reduced outline.
                EXPECT_NE(0, Winding(path.GetPoints(), x + 0.5f, y + 0.5f)) << x << "," << y;
            }
        }

    // Full simplification stops at four points.
    g.Generate(disk.data(), w, h, 0, true, 0, 1, 1.0f, 1.0f);
    ASSERT_EQ(1, g.GetPathCount());
    EXPECT_GE(g.GetPath(0).GetPoints().size(), 4u);

    // Automatic detail picks a level on its own.
    g.Generate(disk.data(), w, h, 0, true, 0, 1, -1.0f, 1.0f);
    ASSERT_EQ(1, g.GetPathCount());
    // A negative detail value selects automatic mode. The count saved above is a copy, so it is
    // still usable after g has generated again.
    EXPECT_LE(g.GetPath(0).GetPoints().size(), saved + 4);
}

TEST(OutlineGenerator, SplitRefinementKeepsTheFarthestPoints)
{
    std::vector<uint8_t> disk = Image(40, 40, Disk(20, 20, 14));
    OutlineGenerator g;
    // The 0 before the detail value selects split refinement, where the previous test passed 1 for
    // vertex removal.
    g.Generate(disk.data(), 40, 40, 0, true, 0, 0, 0.75f, 0.0f);
    ASSERT_EQ(1, g.GetPathCount());
    const OutlinePath& path = g.GetPath(0);
    const size_t saved = path.GetSavedPoints().size();
    // Detail 0.75 keeps a quarter of the points, rounded down, but not fewer than four: 30 saved
    // points would give 7, and 16 would give 4.
    const size_t target = size_t(0.25f * float(saved));
    EXPECT_EQ(target < 5 ? 4u : target, path.GetPoints().size());
    for (const OutlinePoint& p : path.GetPoints())
        EXPECT_EQ(std::floor(p.x), p.x);
}

TEST(OutlineGenerator, TriangulateCoversTheShape)
{
    std::vector<uint8_t> ringImage = Image(12, 12, Ring);
    OutlineGenerator g;
    g.Generate(ringImage.data(), 12, 12, 0, true, 0, 1, 0.0f, 0.0f);
    ASSERT_EQ(2, g.GetPathCount());
    dynamic_array<Vector2f> vertices;
    dynamic_array<uint16_t> indices;
    ASSERT_TRUE(g.Triangulate(vertices, indices, true));
    EXPECT_EQ(8u, vertices.size());
    EXPECT_EQ(0u, indices.size() % 3);
    // The outer square of 100 minus the traced hole of 4. The 8 vertices are the four corners of
    // each path.
    EXPECT_NEAR(96.0, TriangleArea(vertices, indices), 1e-4);
}

TEST(OutlineGenerator, ManySeparateShapesTriangulate)
{
    // 32 x 32 separate 2 x 2 blocks: 4,096 vertices, 2 triangles each.
    const int w = 128, h = 128;
    // Blocks of 2 pixels with gaps of 2 repeat every 4 pixels, so 128 / 4 = 32 fit on each axis.
    std::vector<uint8_t> blocks = Image(w, h, [](int x, int y) { return x % 4 < 2 && y % 4 < 2; });
    OutlineGenerator g;
    g.Generate(blocks.data(), w, h, 0, true, 0, 1, 0.0f, 0.0f);
    ASSERT_EQ(32 * 32, g.GetPathCount());
    dynamic_array<Vector2f> vertices;
    dynamic_array<uint16_t> indices;
    ASSERT_TRUE(g.Triangulate(vertices, indices, true));
    EXPECT_EQ(4096u, vertices.size());
    EXPECT_EQ(32u * 32u * 6u, indices.size());
    EXPECT_NEAR(32.0 * 32.0 * 4.0, TriangleArea(vertices, indices), 1e-3);
}

TEST(OutlineGenerator, MeshBeyondSixteenBitIndicesIsRefused)
{
    // n distinct corners in triangles; a corner repeated within 1e-5 reuses
    // the first vertex.
    auto corners = [](int n, dynamic_array<Vector2f>& v, dynamic_array<uint32_t>& t) {
        // Lays the corners out on a grid 1000 wide, so no two of them coincide; corner 65534 lands
        // at (534, 65).
        for (int i = 0; i < n; ++i)
            v.push_back(Vector2f(float(i % 1000), float(i / 1000)));
        // Sits within the merge distance of vertex 0, so index n has to be mapped to 0 and adds no
        // vertex.
        v.push_back(Vector2f(0.000005f, 0.0f));
        for (int i = 0; i < n; ++i)
            t.push_back(uint32_t(i));
        t.push_back(uint32_t(n));
        // Pads to whole triangles by repeating index 0: 65535 + 1 indices become 65538.
        while (t.size() % 3)
            t.push_back(0);
    };
    struct Case { int distinct; bool ok; };
    // With 65535 vertices the highest index is 65534. One vertex more is refused, although its
    // index 65535 would still fit into 16 bits.
    for (Case c : {Case{65535, true}, Case{65536, false}})
    {
        dynamic_array<Vector2f> in, outVertices;
        dynamic_array<uint32_t> triangles;
        dynamic_array<uint16_t> outIndices;
        corners(c.distinct, in, triangles);
        // A leftover vertex shows that the outputs are replaced on success and emptied on failure.
        outVertices.push_back(Vector2f(7, 7));
        LogCapture::Scope capture;
        EXPECT_EQ(c.ok, OutlineGenerator::BuildIndexedMesh(in, triangles, outVertices, outIndices)) << c.distinct;
        if (c.ok)
        {
            EXPECT_EQ(65535u, outVertices.size());
            ASSERT_EQ(triangles.size(), outIndices.size());
            EXPECT_EQ(0, outIndices[c.distinct]);  // the near duplicate of vertex 0
            EXPECT_EQ(65534, outIndices[65534]);
            EXPECT_TRUE(LogCapture::Entries().empty());
        }
        else
        {
            EXPECT_TRUE(outVertices.empty());
            EXPECT_TRUE(outIndices.empty());
            EXPECT_TRUE(LogCapture::Contains("16-bit indices"));
        }
    }
    dynamic_array<Vector2f> in, outVertices;
    dynamic_array<uint32_t> bad;
    dynamic_array<uint16_t> outIndices;
    // Refers to vertex 5 of an empty list, which must be refused and logged.
    bad.push_back(5);
    LogCapture::Scope capture;
    EXPECT_FALSE(OutlineGenerator::BuildIndexedMesh(in, bad, outVertices, outIndices));
    EXPECT_TRUE(LogCapture::Contains("does not exist"));
}

TEST(Tessellator, NonZeroWindingMergesOverlaps)
{
    const float a[8] = {0, 0, 2, 0, 2, 2, 0, 2};
    const float b[8] = {1, 1, 3, 1, 3, 3, 1, 3};
    Tessellator t;
    t.AddContour(a, 8, 4);
    t.AddContour(b, 8, 4);
    ASSERT_TRUE(t.Tessellate());
    double area = 0;
    const auto& v = t.GetVertices();
    const auto& idx = t.GetTriangleIndices();
    ASSERT_EQ(0u, idx.size() % 3);
    for (size_t i = 0; i < idx.size(); i += 3)
    {
        const Vector2f& p = v[idx[i]];
        const Vector2f& q = v[idx[i + 1]];
        const Vector2f& r = v[idx[i + 2]];
        area += std::fabs((q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x)) / 2;
    }
    // Counting the shared part twice would give 8, and leaving it out as a hole would give 6.
    EXPECT_NEAR(7.0, area, 1e-5);  // two squares of 4 overlapping by 1
}
