/*
 * Checks frustum and polygon helpers against shapes whose results can be worked out by hand. Most
 * inputs start from the identity matrix, which makes the frustum the cube from -1 to 1, so slices,
 * clipped polygons, screen rectangles, hull points and bounding spheres have simple coordinates.
 * Corners 0 to 3 form the face at z = -1 and 4 to 7 the one at z = 1, and later steps build on
 * that order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Geometry/FrustumGeometry.h"
#include "Runtime/Math/Matrix4x4.h"

TEST(FrustumGeometry, CornersAndSlices)
{
    Vector3f corners[8];
    CalculateFrustumCorners(Matrix4x4f::identity, corners);
    EXPECT_EQ(Vector3f(-1, -1, -1), corners[0]);
    EXPECT_EQ(Vector3f(1, 1, -1), corners[2]);
    EXPECT_EQ(Vector3f(-1, 1, 1), corners[7]);

    Matrix4x4f degenerate = Matrix4x4f::identity;
    // The matrix is applied to the cube corners as it stands. Corner 0 gets w = 0 and is reported
    // as the zero vector; corner 1 gets w = 2, so (1, -1, -1) becomes (0.5, -0.5, -0.5).
    degenerate.Get(3, 0) = 1.0f;  // w = x + 1 vanishes at x = -1
    CalculateFrustumCorners(degenerate, corners);
    EXPECT_EQ(Vector3f(0, 0, 0), corners[0]);
    EXPECT_EQ(Vector3f(0.5f, -0.5f, -0.5f), corners[1]);

    CalculateFrustumCorners(Matrix4x4f::identity, corners);
    Vector3f slice[8];
    CalculateFrustumSliceCorners(corners, slice, 0.0f, 1.0f);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(corners[i], slice[i]);
    // Fractions run along the edge from corner i to i + 4: z = -1 + 0.25 * 2 = -0.5 and -1 + 0.5 *
    // 2 = 0.
    CalculateFrustumSliceCorners(corners, slice, 0.25f, 0.5f);
    EXPECT_EQ(Vector3f(-1, -1, -0.5f), slice[0]);
    EXPECT_EQ(Vector3f(-1, -1, 0.0f), slice[4]);
}

TEST(FrustumGeometry, ClipPolygonByPlane)
{
    const Vector3f triangle[3] = {Vector3f(0, -1, 0), Vector3f(1, -2, 0), Vector3f(0, -3, 0)};
    Vector3f out[8], cap[8];
    // Starts at 9 to show that a fully clipped polygon resets the count to 0.
    uint8_t count = 9, capCount = 0;
    EXPECT_FALSE(ClipPolygonByPlane(3, triangle, Plane(0, 1, 0, 0), count, out, capCount, cap));
    EXPECT_EQ(0, count);
    EXPECT_EQ(0, capCount);

    const Vector3f square[4] = {Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(1, 1, 0), Vector3f(-1, 1, 0)};
    // Keeps x >= 0. Two edges cross the plane, and their crossing points go both into the result
    // and into the cap: 2 kept + 2 new = 4.
    ASSERT_TRUE(ClipPolygonByPlane(4, square, Plane(1, 0, 0, 0), count, out, capCount, cap));
    ASSERT_EQ(4, count);
    ASSERT_EQ(2, capCount);
    EXPECT_EQ(Vector3f(0, -1, 0), cap[0]);
    EXPECT_EQ(Vector3f(0, 1, 0), cap[1]);
    int kept = 0;
    // Counts the surviving corners instead of comparing by index, so the result may start at any
    // vertex.
    for (int i = 0; i < count; ++i)
        kept += out[i] == Vector3f(1, -1, 0) || out[i] == Vector3f(1, 1, 0);
    EXPECT_EQ(2, kept);
    // Two points are refused as a polygon even though they lie on opposite sides of the plane.
    EXPECT_FALSE(ClipPolygonByPlane(2, square, Plane(1, 0, 0, 0), count, out, capCount, cap));
}

TEST(FrustumGeometry, ScreenRectIsClampedToTheViewport)
{
    // A cube of side 4 around the origin, seen through the identity.
    const Vector3f quads[8] = {Vector3f(-2, -2, 0.5f), Vector3f(2, -2, 0.5f), Vector3f(2, 2, 0.5f), Vector3f(-2, 2, 0.5f),
                               Vector3f(-0.5f, -0.5f, -5), Vector3f(0.25f, -0.5f, -5), Vector3f(0.25f, 0.25f, -5), Vector3f(-0.5f, 0.25f, -5)};
    const uint8_t counts[2] = {4, 4};
    MinMaxAABB rect;
    CalculatePolyhedronScreenRect(quads, counts, 2, Plane(0, 0, 1, 1), Matrix4x4f::identity, rect);
    // The second quad lies behind the clip plane z >= -1.
    EXPECT_EQ(-1.0f, rect.m_Min.x);
    EXPECT_EQ(1.0f, rect.m_Max.y);
    // The second quad, at z = -5, would have pulled this minimum below 0.5 if it had not been
    // clipped.
    EXPECT_EQ(0.5f, rect.m_Min.z);

    MinMaxAABB empty;
    // With everything clipped away the rectangle stays invalid, so callers have to test IsValid
    // before using it.
    CalculatePolyhedronScreenRect(quads + 4, counts, 1, Plane(0, 0, 1, 1), Matrix4x4f::identity, empty);
    EXPECT_FALSE(empty.IsValid());
}

TEST(FrustumGeometry, ShadowCasterHullPoints)
{
    Vector3f corners[8];
    CalculateFrustumCorners(Matrix4x4f::identity, corners);
    dynamic_array<Vector3f> points;
    CalculateShadowCasterHullPoints(corners, Vector3f(0, -1, 0), MinMaxAABB(Vector3f(5, 5, 5), Vector3f(6, 6, 6)), points);
    EXPECT_EQ(0u, points.size());

    CalculateShadowCasterHullPoints(corners, Vector3f(0, -1, 0), MinMaxAABB(Vector3f(-2, -2, -2), Vector3f(2, 4, 2)), points);
    // The box contains the whole cube, so nothing is cut: 6 faces * 4 corners * 2 points = 48.
    ASSERT_EQ(48u, points.size());
    // Points come in pairs: a hull point, then the same point moved against the light direction up
    // to the box top at y = 4.
    for (size_t i = 0; i < points.size(); i += 2)
    {
        EXPECT_EQ(points[i].x, points[i + 1].x);
        EXPECT_EQ(points[i].z, points[i + 1].z);
        EXPECT_EQ(4.0f, points[i + 1].y);
    }

    // Cutting the slice in half adds the cut faces; every point stays in the box.
    points.clear();
    CalculateShadowCasterHullPoints(corners, Vector3f(0, -1, 0), MinMaxAABB(Vector3f(-2, 0, -2), Vector3f(2, 4, 2)), points);
    ASSERT_GT(points.size(), 0u);
    for (const Vector3f& p : points)
        EXPECT_GE(p.y, 0.0f);
}

TEST(FrustumGeometry, SpheresAndPyramid)
{
    Vector3f corners[8];
    CalculateFrustumCorners(Matrix4x4f::identity, corners);
    Vector3f center;
    float radius;
    CalculateFrustumSliceBoundingSphere(corners, center, radius);
    // Accepts a sphere centred on the origin or one at least as large as the cube's own, sqrt(3).
    // The loop below holds the firm rule that each corner is enclosed.
    EXPECT_TRUE(CompareApproximately(Vector3f(0, 0, 0), center, 1e-5f) || radius >= std::sqrt(3.0f) - 1e-5f);
    for (const Vector3f& c : corners)
        EXPECT_LE(Magnitude(c - center), radius + 1e-4f);

    // These points are not coplanar and each lies 1 from the origin, so the unit sphere is the
    // only solution.
    const Vector3f tetra[4] = {Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    CalculateCircumsphere(tetra, center, radius);
    EXPECT_TRUE(CompareApproximately(Vector3f(0, 0, 0), center, 1e-5f));
    EXPECT_NEAR(1.0f, radius, 1e-5f);

    Vector3f pyramid[5];
    // The apex comes first, then the base corners in ring order. With 2 and 1 the base lies at z =
    // 2 and reaches 2 to either side.
    CalculateSpotLightPyramid(Matrix4x4f::identity, pyramid, 2.0f, 1.0f);
    EXPECT_EQ(Vector3f(0, 0, 0), pyramid[0]);
    EXPECT_EQ(Vector3f(-2, -2, 2), pyramid[1]);
    EXPECT_EQ(Vector3f(2, -2, 2), pyramid[2]);
    EXPECT_EQ(Vector3f(2, 2, 2), pyramid[3]);
    EXPECT_EQ(Vector3f(-2, 2, 2), pyramid[4]);
}
