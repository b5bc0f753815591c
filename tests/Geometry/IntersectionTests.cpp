/*
 * Pins down the edge behaviour of box, plane, sphere, ray and triangle queries: whether touching
 * counts, what happens to outputs on a miss, and which units distances use. Where several routines
 * answer the same question, such as the box transforms or the frustum tests, they run on the same
 * input and must agree. Values are mostly small whole numbers, so many results are compared
 * exactly; rotated ones use a tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
// Builds a cube from its centre and half-size e, so the default spans 2 units per axis.
AABB Box(float cx, float cy, float cz, float e = 1.0f)
{
    return AABB(Vector3f(cx, cy, cz), Vector3f(e, e, e));
}
}

TEST(AABB, OverlapTestsOnTouchingBoxes)
{
    // On x these span -1..1, 1..3, 1.5..3.5 and 0.25..0.75, so the second shares just the plane x
    // = 1 with the first.
    const AABB a = Box(0, 0, 0), touching = Box(2, 0, 0), apart = Box(2.5f, 0, 0), inside = Box(0.5f, 0, 0, 0.25f);
    // Sharing a face is no overlap for the strict test, but it is one for the inclusive and
    // min/max tests.
    EXPECT_FALSE(IntersectAABBAABB(a, touching));
    EXPECT_TRUE(IntersectAABBAABBInclusive(a, touching));
    EXPECT_TRUE(IntersectMinMaxAABB(MinMaxAABB(a.GetMin(), a.GetMax()), MinMaxAABB(touching.GetMin(), touching.GetMax())));
    EXPECT_FALSE(IntersectAABBAABBInclusive(a, apart));
    EXPECT_TRUE(IntersectAABBAABB(a, inside));
    EXPECT_TRUE(IsContainedInAABB(inside, a));
    EXPECT_TRUE(IsContainedInAABB(a, a));
    EXPECT_FALSE(IsContainedInAABB(a, inside));

    // Filled with 9s to show that a failed intersection leaves the output untouched.
    MinMaxAABB out(Vector3f(9, 9, 9), Vector3f(9, 9, 9));
    EXPECT_FALSE(IntersectionMinMaxAABB(MinMaxAABB(a.GetMin(), a.GetMax()), MinMaxAABB(apart.GetMin(), apart.GetMax()), out));
    EXPECT_EQ(Vector3f(9, 9, 9), out.m_Min);
    // Takes the larger minimum and the smaller maximum per axis; on y that is max(0, -1) = 0 and
    // min(2, 1) = 1.
    ASSERT_TRUE(IntersectionMinMaxAABB(MinMaxAABB(Vector3f(0, 0, 0), Vector3f(2, 2, 2)), MinMaxAABB(Vector3f(1, -1, 1), Vector3f(3, 1, 3)), out));
    EXPECT_EQ(Vector3f(1, 0, 1), out.m_Min);
    EXPECT_EQ(Vector3f(2, 1, 2), out.m_Max);
}

TEST(AABB, PointsCornersAndDistances)
{
    // Centre equals extent, so the box runs from the origin to (2, 4, 6). Corner index bits 0, 1
    // and 2 select the maximum on x, y and z.
    const AABB b(Vector3f(1, 2, 3), Vector3f(1, 2, 3));
    Vector3f corners[8];
    b.GetCorners(corners);
    EXPECT_EQ(Vector3f(0, 0, 0), corners[0]);
    EXPECT_EQ(Vector3f(2, 0, 0), corners[1]);
    EXPECT_EQ(Vector3f(0, 4, 0), corners[2]);
    EXPECT_EQ(Vector3f(2, 4, 6), corners[7]);

    const Vector3f surface(2, 1, 3);
    EXPECT_TRUE(b.ContainsPoint(surface));
    Vector3f closest;
    float sqr = -1;
    ClosestPointOnAABB(surface, b, closest, sqr);
    EXPECT_EQ(surface, closest);
    EXPECT_EQ(0.0f, sqr);

    EXPECT_FALSE(b.ContainsPoint(Vector3f(3, 1, 3)));
    // Clamping to the box gives (2, 4, 3), and the squared distance is 2 * 2 + 1 * 1 = 5.
    ClosestPointOnAABB(Vector3f(4, 5, 3), b, closest, sqr);
    EXPECT_EQ(Vector3f(2, 4, 3), closest);
    EXPECT_EQ(5.0f, sqr);
    EXPECT_EQ(5.0f, SqrDistancePointAABB(Vector3f(4, 5, 3), b));

    // A sphere just touching the box does not intersect it.
    EXPECT_FALSE(IntersectAABBSphere(b, Sphere(Vector3f(4, 2, 3), 2.0f)));
    // The centre is 2 away from the face x = 2, so the radius must exceed 2.
    EXPECT_TRUE(IntersectAABBSphere(b, Sphere(Vector3f(4, 2, 3), 2.001f)));
}

TEST(AABB, Transforms)
{
    const AABB b(Vector3f(1, 0, 0), Vector3f(1, 2, 3));
    // The angle is in radians: a quarter turn about z, which maps x to y and swaps the x and y
    // extents.
    const Quaternionf q = EulerToQuaternion(Vector3f(0, 0, 3.14159265f * 0.5f));
    Matrix4x4f m;
    m.SetTR(Vector3f(10, 0, 0), q);
    AABB fast, corners, byRotation, back;
    TransformAABB(b, m, fast);
    TransformAABBByCorners(b, m, corners);
    TransformAABB(b, Vector3f(10, 0, 0), q, byRotation);
    // The centre (1, 0, 0) turns to (0, 1, 0) and then moves by 10 on x; the extent (1, 2, 3)
    // becomes (2, 1, 3).
    EXPECT_TRUE(CompareApproximately(Vector3f(10, 1, 0), fast.m_Center, 1e-5f));
    EXPECT_TRUE(CompareApproximately(Vector3f(2, 1, 3), fast.m_Extent, 1e-5f));
    EXPECT_TRUE(CompareApproximately(fast.m_Center, corners.m_Center, 1e-5f));
    EXPECT_TRUE(CompareApproximately(fast.m_Extent, corners.m_Extent, 1e-5f));
    EXPECT_TRUE(CompareApproximately(fast.m_Center, byRotation.m_Center, 1e-5f));
    // The round trip restores the box because a quarter turn maps axes onto axes. At other angles
    // the enclosing box would grow and not come back to its old size.
    InverseTransformAABB(byRotation, Vector3f(10, 0, 0), q, back);
    EXPECT_TRUE(CompareApproximately(b.m_Center, back.m_Center, 1e-5f));
    EXPECT_TRUE(CompareApproximately(b.m_Extent, back.m_Extent, 1e-5f));

    MinMaxAABB mm(b.GetMin(), b.GetMax()), out;
    TransformMinMaxAABB(mm, m, out);
    EXPECT_TRUE(CompareApproximately(corners.GetMin(), out.m_Min, 1e-5f));
    EXPECT_TRUE(CompareApproximately(corners.GetMax(), out.m_Max, 1e-5f));
}

TEST(Intersection, PlaneTests)
{
    // Unit-cube frustum |x|, |y|, |z| <= 1 in the order left, right, bottom, top, near, far.
    const Plane planes[6] = {Plane(1, 0, 0, 1), Plane(-1, 0, 0, 1), Plane(0, 1, 0, 1), Plane(0, -1, 0, 1), Plane(0, 0, 1, 1), Plane(0, 0, -1, 1)};
    struct Case { AABB box; bool expected; };
    // With half-size 0.5, a box centred at 1.4 begins at 0.9 and still reaches in, while one at
    // 1.6 begins at 1.1 and is out.
    const Case cases[] = {
        {Box(0, 0, 0, 0.5f), true}, {Box(1.4f, 0, 0, 0.5f), true}, {Box(1.6f, 0, 0, 0.5f), false}, {Box(0, -3, 0, 0.5f), false},
    };
    PlaneBlock4 blocks[2];
    // Planes are packed in blocks of four, so 6 rounds up to 8. The two spare lanes repeat the
    // last plane, which cannot change a result.
    ASSERT_EQ(8, TransposePlanes4(planes, 6, blocks));
    EXPECT_EQ(planes[5].normal.z, blocks[1].nz[2]);
    EXPECT_EQ(planes[5].normal.z, blocks[1].nz[3]);
    EXPECT_EQ(planes[5].d, blocks[1].d[3]);
    EXPECT_EQ(0, TransposePlanes4(planes, 0, blocks));
    // Filled again so that the cases below do not depend on the empty call before.
    ASSERT_EQ(8, TransposePlanes4(planes, 6, blocks));
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.expected, IntersectAABBFrustum(c.box, planes));
        EXPECT_EQ(c.expected, IntersectAABBPlaneBlocks(c.box, blocks, 8));
        EXPECT_EQ(c.expected, IntersectSpherePlaneBlocks(Sphere(c.box.m_Center, 0.5f), blocks, 8));
    }
    // With no planes to test, or none selected by the mask, nothing can reject the box.
    EXPECT_TRUE(IntersectAABBPlanes(Box(100, 0, 0), planes, 0));
    EXPECT_TRUE(IntersectAABBPlanesMasked(Box(100, 0, 0), planes, 0));
    // Mask bit i selects plane i. At x = 100 the box is inside the left plane (bit 0) but far
    // outside the right one (bit 1).
    EXPECT_TRUE(IntersectAABBPlanesMasked(Box(100, 0, 0), planes, 1u << 0));
    EXPECT_FALSE(IntersectAABBPlanesMasked(Box(100, 0, 0), planes, 1u << 1));

    const Plane two[2] = {Plane(1, 0, 0, -3), Plane(0, 1, 0, -1)};
    // The origin is 3 outside the first plane and 1 outside the second; the expected result is the
    // smaller distance.
    EXPECT_EQ(1.0f, DistanceOutsidePlanes(Vector3f(0, 0, 0), two, 2));
    EXPECT_EQ(0.0f, DistanceOutsidePlanes(Vector3f(5, 5, 0), two, 2));
    EXPECT_EQ(0.0f, DistanceOutsidePlanes(Vector3f(0, 0, 0), two, 0));
}

TEST(Intersection, TransformedBoxAgainstSphere)
{
    const AABB local(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    struct Case { Matrix4x4f m; int scaleClass; };
    Matrix4x4f uniform, nonUniform, skewed;
    uniform.SetTRS(Vector3f(5, 0, 0), Quaternionf::identity(), Vector3f(2, 2, 2));
    nonUniform.SetTRS(Vector3f(5, 0, 0), EulerToQuaternion(Vector3f(0, 0.5f, 0)), Vector3f(1, 3, 1));
    skewed.SetIdentity();
    skewed.Get(0, 1) = 1.0f;  // x' = x + y
    skewed.SetPosition(Vector3f(5, 0, 0));
    // Class 1 goes with the uniform scale; class 2 covers both non-uniform scale and skew.
    const Case cases[] = {{uniform, 1}, {nonUniform, 2}, {skewed, 2}};
    for (const Case& c : cases)
    {
        // Far away: out; at the centre: in.
        EXPECT_FALSE(IntersectTransformedAABBSphere(local, c.m, c.scaleClass, Sphere(Vector3f(50, 0, 0), 1.0f)));
        EXPECT_TRUE(IntersectTransformedAABBSphere(local, c.m, c.scaleClass, Sphere(Vector3f(5, 0, 0), 0.1f)));
    }
    // Uniform scale 2: the world box reaches x = 7; a sphere at 8 of radius 1.01 touches it.
    EXPECT_TRUE(IntersectTransformedAABBSphere(local, uniform, 1, Sphere(Vector3f(8, 0, 0), 1.01f)));
    // The gap is 8 - 7 = 1, so 0.99 falls just short.
    EXPECT_FALSE(IntersectTransformedAABBSphere(local, uniform, 1, Sphere(Vector3f(8, 0, 0), 0.99f)));
    // Non-uniform: y reaches 3.
    EXPECT_TRUE(IntersectTransformedAABBSphere(local, nonUniform, 2, Sphere(Vector3f(5, 3.5f, 0), 0.6f)));
    // Turning about y leaves heights alone, so the gap is 3.5 - 3 = 0.5, between the two radii.
    EXPECT_FALSE(IntersectTransformedAABBSphere(local, nonUniform, 2, Sphere(Vector3f(5, 3.5f, 0), 0.4f)));
}

TEST(Intersection, RaysAndSegments)
{
    float enter = 0, exit = 0;
    // The ray starts inside the box, so the entry distance is negative, behind the origin.
    ASSERT_TRUE(IntersectRayAABB(Ray(Vector3f(0, 0, 0), Vector3f(1, 0, 0)), Box(0, 0, 0), &enter, &exit));
    EXPECT_EQ(-1.0f, enter);
    EXPECT_EQ(1.0f, exit);
    // Distances count in direction lengths: the face is 4 units away and the direction has length
    // 2, which gives 2.
    ASSERT_TRUE(IntersectRayAABB(Ray(Vector3f(-5, 0.5f, 0), Vector3f(2, 0, 0)), Box(0, 0, 0), &enter));
    EXPECT_EQ(2.0f, enter);
    EXPECT_FALSE(IntersectRayAABB(Ray(Vector3f(-5, 1.5f, 0), Vector3f(1, 0, 0)), Box(0, 0, 0), &enter));
    EXPECT_FALSE(IntersectRayAABB(Ray(Vector3f(5, 0, 0), Vector3f(1, 0, 0)), Box(0, 0, 0), &enter));

    // Keeps its value when the ray runs parallel to the plane.
    float t = 42.0f;
    EXPECT_FALSE(IntersectRayPlane(Ray(Vector3f(0, 1, 0), Vector3f(1, 0, 0)), Plane(0, 1, 0, 0), &t));
    EXPECT_EQ(42.0f, t);
    EXPECT_TRUE(IntersectRayPlane(Ray(Vector3f(0, 2, 0), Vector3f(0, -1, 0)), Plane(0, 1, 0, 0), &t));
    EXPECT_EQ(2.0f, t);
    // The ray would meet the plane at distance 2, but from behind, which the front-face variant
    // refuses.
    EXPECT_FALSE(IntersectRayPlaneFrontFace(Ray(Vector3f(0, -2, 0), Vector3f(0, 1, 0)), Plane(0, 1, 0, 0), &t));

    // Along +x these are met at 5, 3 and -1. The negative hit lies behind the origin and is
    // ignored, so index 1 wins.
    const Plane walls[3] = {Plane(-1, 0, 0, 5), Plane(-1, 0, 0, 3), Plane(1, 0, 0, 1)};
    int index = 7;
    EXPECT_EQ(3.0f, FindNearestPlaneHit(Ray(Vector3f(0, 0, 0), Vector3f(1, 0, 0)), walls, 3, &index));
    EXPECT_EQ(1, index);
    // Without a hit both the distance and the index become -1.
    EXPECT_EQ(-1.0f, FindNearestPlaneHit(Ray(Vector3f(0, 0, 0), Vector3f(1, 0, 0)), walls, 0, &index));
    EXPECT_EQ(-1, index);

    Vector3f hit;
    // The end points lie at -1 and 3 from the plane, so the crossing is a quarter of the way
    // along, at y = 0.
    EXPECT_TRUE(IntersectSegmentPlane(Vector3f(0, -1, 0), Vector3f(0, 3, 0), Plane(0, 1, 0, 0), &hit));
    EXPECT_EQ(Vector3f(0, 0, 0), hit);
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(0, 1, 0), Vector3f(0, 3, 0), Plane(0, 1, 0, 0), &hit));

    Vector2f p;
    // The line passes 0.000005 beyond the segment's end and is still accepted; 0.0001 beyond is
    // refused.
    EXPECT_TRUE(IntersectSegmentLine2D(Vector2f(0, 0), Vector2f(1, 0), Vector2f(1.000005f, -1), Vector2f(1.000005f, 1), &p));
    EXPECT_FALSE(IntersectSegmentLine2D(Vector2f(0, 0), Vector2f(1, 0), Vector2f(1.0001f, -1), Vector2f(1.0001f, 1), &p));
    EXPECT_FALSE(IntersectSegmentLine2D(Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector2f(1, 1), &p));

    const Vector3f a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    EXPECT_TRUE(IntersectRayTriangle(Ray(Vector3f(0.2f, 0.2f, 1), Vector3f(0, 0, -1)), a, b, c, &t));
    EXPECT_EQ(1.0f, t);
    EXPECT_TRUE(IntersectRayTriangle(Ray(Vector3f(0.2f, 0.2f, -1), Vector3f(0, 0, 1)), a, b, c));  // back face
    // Inside this triangle x + y may not exceed 1; here it is 1.6.
    EXPECT_FALSE(IntersectRayTriangle(Ray(Vector3f(0.8f, 0.8f, 1), Vector3f(0, 0, -1)), a, b, c));
    EXPECT_FALSE(IntersectRayTriangle(Ray(Vector3f(0.2f, 0.2f, 1), Vector3f(0, 0, 1)), a, b, c));
    EXPECT_EQ(0.5f, TriangleArea3D(a, b, c));
}
