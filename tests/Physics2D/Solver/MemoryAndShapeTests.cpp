#include "Runtime/Physics2D/Solver/SolverCollision.h"
#include "Runtime/Physics2D/Solver/SolverMemory.h"
#include "Runtime/Physics2D/Solver/SolverSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace physics2d;

TEST(SolverMemory, BlocksComeFromTheirSizeClassAndChunks)
{
    SmallBlockAllocator allocator;
    EXPECT_EQ(nullptr, allocator.AllocateBlock(0));
    EXPECT_EQ(32, SmallBlockAllocator::GetBlockClassSize(17));
    EXPECT_EQ(640, SmallBlockAllocator::GetBlockClassSize(513));

    // A 17-byte block freed with size 17 is handed out again for 32 bytes.
    void* a = allocator.AllocateBlock(17);
    allocator.FreeBlock(a, 17);
    EXPECT_EQ(a, allocator.AllocateBlock(32));

    // 1024 blocks of 16 bytes fill one chunk; the next opens a second one.
    int32_t chunksBefore = allocator.GetChunkCount();
    std::vector<void*> blocks;
    for (int i = 0; i < 1024; ++i)
        blocks.push_back(allocator.AllocateBlock(16));
    EXPECT_EQ(chunksBefore + 1, allocator.GetChunkCount());
    blocks.push_back(allocator.AllocateBlock(16));
    EXPECT_EQ(chunksBefore + 2, allocator.GetChunkCount());

    // Above 640 bytes the engine allocator serves the request.
    uint64_t heapBefore = GetSolverHeapAllocationCount();
    void* big = allocator.AllocateBlock(641);
    EXPECT_EQ(heapBefore + 1, GetSolverHeapAllocationCount());
    allocator.FreeBlock(big, 641);
}

TEST(SolverMemory, ScratchFallsBackToTheHeapAndStaysAligned)
{
    auto* scratch = new ScratchStackAllocator();
    void* big = scratch->PushScratch(200000);
    EXPECT_EQ(0, scratch->GetIndex());
    EXPECT_EQ(1u, scratch->GetHeapFallbackCount());
    void* small = scratch->PushScratch(64);
    EXPECT_EQ(64, scratch->GetIndex());
    scratch->PopScratch(small);
    scratch->PopScratch(big);

    // An odd count of 12-byte entries must not misalign the array after it.
    void* bodies = scratch->PushScratch(3 * 12);
    void* pointers = scratch->PushScratch(5 * (int32_t)sizeof(void*));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(pointers) % 16);
    scratch->PopScratch(pointers);
    scratch->PopScratch(bodies);
    EXPECT_EQ(0, scratch->GetIndex());
    EXPECT_EQ(0, scratch->GetEntryCount());
    delete scratch;
}

// A world past the inline storage repeats the same pushes every step: once
// they are all back, the heap block of that demand is kept, and later steps
// with the same pushes (or smaller) allocate nothing. Larger demand
// allocates again until it is back, then grows the block.
TEST(SolverMemory, ScratchPastTheInlineStorageKeepsItsHeapBlockForTheNextStep)
{
    auto* scratch = new ScratchStackAllocator();
    auto step = [&](std::vector<int32_t> sizes) {
        std::vector<char*> pushed;
        for (int32_t size : sizes)
        {
            char* p = static_cast<char*>(scratch->PushScratch(size));
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 16);
            memset(p, 0x5a, size); // each array is writable and its own
            pushed.push_back(p);
        }
        for (size_t i = 0; i < pushed.size(); ++i)
            for (size_t j = i + 1; j < pushed.size(); ++j)
                EXPECT_TRUE(pushed[i] + sizes[i] <= pushed[j] || pushed[j] + sizes[j] <= pushed[i]);
        for (size_t i = pushed.size(); i-- > 0;)
            scratch->PopScratch(pushed[i]);
        EXPECT_EQ(0, scratch->GetIndex());
        EXPECT_EQ(0, scratch->GetEntryCount());
    };
    const std::vector<int32_t> world = {60000, 30000, 50000, 24000, 8000};
    uint64_t before = GetSolverHeapAllocationCount();
    step(world);
    EXPECT_EQ(before + 3, GetSolverHeapAllocationCount()); // two past the storage, then the kept block
    EXPECT_EQ(50000 + 24000, scratch->GetSpillCapacity());

    before = GetSolverHeapAllocationCount();
    const uint32_t fallbacks = scratch->GetHeapFallbackCount();
    step(world);
    step({60000, 30000, 8000, 50000});
    EXPECT_EQ(before, GetSolverHeapAllocationCount());
    EXPECT_EQ(fallbacks + 3, scratch->GetHeapFallbackCount());

    step({90000, 200000, 16});
    EXPECT_EQ(before + 2, GetSolverHeapAllocationCount());
    EXPECT_EQ(200000, scratch->GetSpillCapacity());
    delete scratch;
}

TEST(SolverMemory, MatrixSolvesTreatSingularMatricesAsZero)
{
    Mat33 singular;
    singular.ex = {1, 2, 3};
    singular.ey = {2, 4, 6};
    singular.ez = {0, 0, 1};
    Vec3 x = SolveLinear3(singular, Vec3(1, 1, 1));
    EXPECT_EQ(0.0f, x.x);
    EXPECT_EQ(0.0f, x.y);
    EXPECT_EQ(0.0f, x.z);

    Mat33 m;
    m.ex = {4, 1, 0};
    m.ey = {1, 3, 0};
    m.ez = {0, 0, 2};
    Vec3 b(1, 2, 3);
    Vec3 s = SolveLinear3(m, b);
    Vec3 back = Mul(m, s);
    EXPECT_NEAR(1.0f, back.x, 1e-5f);
    EXPECT_NEAR(2.0f, back.y, 1e-5f);
    EXPECT_NEAR(3.0f, back.z, 1e-5f);
    Mat33 inv;
    InvertSymmetric3x3(m, inv);
    Vec3 s2 = Mul(inv, b);
    EXPECT_NEAR(s.x, s2.x, 1e-5f);
    EXPECT_NEAR(s.z, s2.z, 1e-5f);
    Vec2 s3 = SolveLinear2(m, Vec2(1, 2));
    EXPECT_NEAR(1.0f, 4 * s3.x + s3.y, 1e-5f);
}

TEST(SolverShapes, MassFiguresFollowTheShapes)
{
    b2CircleShape circle;
    circle.m_Radius = 0.5f;
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    b2CapsuleShape capsule;
    SetCapsule(capsule, Vec2(0, -0.5f), Vec2(0, 0.5f), 0.5f);

    struct Case
    {
        const b2Shape* shape;
        float mass, inertia, area;
    } cases[] = {
        {&circle, 0.785398f, 0.0981748f, 0.785398f},
        {&box, 1.0f, 0.1666667f, 1.0f},
        {&capsule, 1.785398f, 0.398691f, 1.785398f},
    };
    for (const Case& c : cases)
    {
        MassProperties mass;
        c.shape->ComputeMassProperties(mass, 1.0f);
        EXPECT_NEAR(c.mass, mass.mass, 1e-5f) << c.shape->m_Kind;
        EXPECT_NEAR(c.inertia, mass.inertia, 1e-5f) << c.shape->m_Kind;
        EXPECT_NEAR(c.area, mass.area, 1e-5f) << c.shape->m_Kind;
    }
}

TEST(SolverShapes, RayCastsReportFractionNormalOrNothing)
{
    b2CircleShape circle;
    circle.m_Radius = 1.0f;
    RayHit hit;
    RayQuery ray{Vec2(-3, 0), Vec2(3, 0), 1.0f};
    ASSERT_TRUE(circle.CastRayOnShape(hit, ray, Pose2D(), 0));
    EXPECT_NEAR(1.0f / 3.0f, hit.fraction, 1e-6f);
    EXPECT_NEAR(-1.0f, hit.normal.x, 1e-6f);
    EXPECT_NEAR(0.0f, hit.normal.y, 1e-6f);
    EXPECT_FALSE(circle.CastRayOnShape(hit, RayQuery{Vec2(-3, 0), Vec2(-3, 0), 1.0f}, Pose2D(), 0));

    // Rays that start inside a capsule or a sharp polygon report nothing.
    b2CapsuleShape capsule;
    SetCapsule(capsule, Vec2(-1, 0), Vec2(1, 0), 0.5f);
    EXPECT_FALSE(capsule.CastRayOnShape(hit, RayQuery{Vec2(0, 0), Vec2(0, 5), 1.0f}, Pose2D(), 0));
    b2PolygonShape box;
    box.SetAsBox(1, 1);
    EXPECT_FALSE(box.CastRayOnShape(hit, RayQuery{Vec2(0, 0), Vec2(0, 5), 1.0f}, Pose2D(), 0));

    // From above: the capsule side and the box face, both with an upward normal.
    ASSERT_TRUE(capsule.CastRayOnShape(hit, RayQuery{Vec2(0, 3), Vec2(0, -3), 1.0f}, Pose2D(), 0));
    EXPECT_NEAR(2.5f / 6.0f, hit.fraction, 1e-5f);
    EXPECT_NEAR(1.0f, hit.normal.y, 1e-5f);
    ASSERT_TRUE(capsule.CastRayOnShape(hit, RayQuery{Vec2(3, 0), Vec2(-3, 0), 1.0f}, Pose2D(), 0));
    EXPECT_NEAR(1.5f / 6.0f, hit.fraction, 1e-5f);
    EXPECT_NEAR(1.0f, hit.normal.x, 1e-5f);
    Pose2D moved(Vec2(10, 0), Rotation2D(0.0f));
    ASSERT_TRUE(box.CastRayOnShape(hit, RayQuery{Vec2(10, 4), Vec2(10, -4), 1.0f}, moved, 0));
    EXPECT_NEAR(3.0f / 8.0f, hit.fraction, 1e-6f);
    EXPECT_NEAR(1.0f, hit.normal.y, 1e-6f);
}

TEST(SolverShapes, RoundedPolygonsContainTheirRounding)
{
    b2PolygonShape box;
    box.SetAsBox(1, 1);
    box.m_Radius = 0.11f; // 0.1 of rounding beyond the contact offset
    EXPECT_TRUE(box.ContainsPoint(Pose2D(), Vec2(1.05f, 0.0f)));
    EXPECT_FALSE(box.ContainsPoint(Pose2D(), Vec2(1.1f, 1.1f)));
    EXPECT_NEAR(0.1f, box.GetRoundingRadius(), 1e-6f);

    // Past a wide corner a point can lie outside two sides yet nearest to
    // the second one: it is inside when within the rounding of that side.
    Vec2 ring[6];
    for (int i = 0; i < 6; ++i)
        ring[i] = Vec2(std::cos(1.0471976f * (float)i), std::sin(1.0471976f * (float)i));
    b2PolygonShape hexagon;
    SetHull(hexagon, ring, 6);
    hexagon.m_Radius = 0.11f;
    const int32_t corner = 1; // shared by sides 0 and 1, both of which the point is outside
    const Vec2 n1 = hexagon.m_Normals[corner];
    const float turn = 0.43633232f; // 25 degrees from side 1's normal towards its far end
    const Vec2 dir(n1.x * std::cos(turn) - n1.y * std::sin(turn), n1.x * std::sin(turn) + n1.y * std::cos(turn));
    const Vec2 nearSide = hexagon.m_Vertices[corner] + 0.102f * dir; // 0.0924 from side 1, 0.102 from the corner
    ASSERT_GT(Dot(hexagon.m_Normals[0], nearSide - hexagon.m_Vertices[0]), 0.0f);
    ASSERT_GT(Dot(hexagon.m_Normals[1], nearSide - hexagon.m_Vertices[1]), 0.0f);
    EXPECT_TRUE(hexagon.ContainsPoint(Pose2D(), nearSide));
    EXPECT_FALSE(hexagon.ContainsPoint(Pose2D(), hexagon.m_Vertices[corner] + 0.105f * hexagon.m_Normals[0]));

    // Rays hit the rounding from outside; from inside they report nothing,
    // not the far side's rounding seen from within.
    RayHit hit;
    ASSERT_TRUE(box.CastRayOnShape(hit, RayQuery{Vec2(0, 3), Vec2(0, -3), 1.0f}, Pose2D(), 0));
    EXPECT_NEAR(1.9f / 6.0f, hit.fraction, 1e-5f);
    EXPECT_NEAR(1.0f, hit.normal.y, 1e-5f);
    EXPECT_FALSE(box.CastRayOnShape(hit, RayQuery{Vec2(0, 0), Vec2(0, 5), 1.0f}, Pose2D(), 0));
    EXPECT_FALSE(box.CastRayOnShape(hit, RayQuery{Vec2(1.05f, 0), Vec2(-5, 0), 1.0f}, Pose2D(), 0));

    // At exactly the contact offset the polygon is sharp, but its box is still padded.
    b2PolygonShape sharp;
    sharp.SetAsBox(1, 1);
    EXPECT_FALSE(sharp.IsRounded());
    EXPECT_FALSE(sharp.ContainsPoint(Pose2D(), Vec2(1.005f, 0.0f)));
    BoundingRect2D bounds;
    sharp.ComputeBounds(bounds, Pose2D(), 0, true);
    EXPECT_NEAR(-1.01f, bounds.lower.x, 1e-6f);
    EXPECT_NEAR(1.01f, bounds.upper.y, 1e-6f);
}

TEST(SolverShapes, HullsFallBackToTheBoxOnDegenerateInput)
{
    auto isFallback = [](const b2PolygonShape& p) {
        return p.m_Count == 4 && p.m_Vertices[0] == Vec2(-1, -1) && p.m_Vertices[2] == Vec2(1, 1);
    };
    b2PolygonShape polygon;
    Vec2 near[3] = {{0, 0}, {0.001f, 0}, {1, 1}};
    SetHull(polygon, near, 3);
    EXPECT_TRUE(isFallback(polygon));

    Vec2 collinear[4] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    SetHull(polygon, collinear, 4);
    EXPECT_TRUE(isFallback(polygon));
    MassProperties mass;
    polygon.ComputeMassProperties(mass, 1.0f);
    EXPECT_NEAR(4.0f, mass.mass, 1e-6f);

    SetHull(polygon, nullptr, 0);
    EXPECT_TRUE(isFallback(polygon));

    // Nine points on a circle: only the first eight are used, counter-clockwise.
    Vec2 ring[9];
    for (int i = 0; i < 9; ++i)
        ring[i] = Vec2(std::cos(i * 0.6981317f), std::sin(i * 0.6981317f));
    SetHull(polygon, ring, 9);
    EXPECT_EQ(8, polygon.m_Count);
    for (int i = 0; i < polygon.m_Count; ++i)
    {
        Vec2 e1 = polygon.m_Vertices[(i + 1) % 8] - polygon.m_Vertices[i];
        Vec2 e2 = polygon.m_Vertices[(i + 2) % 8] - polygon.m_Vertices[(i + 1) % 8];
        EXPECT_GT(Cross(e1, e2), 0.0f);
        EXPECT_NEAR(1.0f, polygon.m_Normals[i].Length(), 1e-5f);
    }
}

TEST(SolverDistance, CirclesAndSweeps)
{
    b2CircleShape a, b;
    a.m_Radius = 1.0f;
    b.m_Radius = 1.0f;
    DistanceQuery query;
    SetConvexProxy(query.proxyA, &a, 0);
    SetConvexProxy(query.proxyB, &b, 0);
    query.poseA = Pose2D(Vec2(0, 0), Rotation2D(0.0f));
    query.poseB = Pose2D(Vec2(3, 0), Rotation2D(0.0f));
    query.useRadii = true;
    GjkCache cache;
    DistanceResult result;
    GjkDistance(result, cache, query);
    EXPECT_NEAR(1.0f, result.distance, 1e-6f);
    EXPECT_NEAR(1.0f, result.pointA.x, 1e-6f);
    EXPECT_NEAR(2.0f, result.pointB.x, 1e-6f);

    query.poseB = Pose2D(Vec2(1, 0), Rotation2D(0.0f));
    GjkCache cache2;
    GjkDistance(result, cache2, query);
    EXPECT_EQ(0.0f, result.distance);
    EXPECT_NEAR(0.5f, result.pointA.x, 1e-6f);

    // Box against box: GJK finds the face distance.
    b2PolygonShape boxA, boxB;
    boxA.SetAsBox(0.5f, 0.5f);
    boxB.SetAsBox(0.5f, 0.5f);
    DistanceQuery boxes;
    SetConvexProxy(boxes.proxyA, &boxA, 0);
    SetConvexProxy(boxes.proxyB, &boxB, 0);
    boxes.poseB = Pose2D(Vec2(2.0f, 0.3f), Rotation2D(0.0f));
    GjkCache cache3;
    GjkDistance(result, cache3, boxes);
    EXPECT_NEAR(1.0f, result.distance, 1e-5f);

    struct SweepCase
    {
        Vec2 startB, endB;
        int32_t state;
        float fraction;
    } sweeps[] = {
        {{5, 0}, {-5, 0}, kImpactTouching, -1.0f}, // passes through: touches part way
        {{3, 0}, {8, 0}, kImpactSeparated, 1.0f},  // moves away
        {{0.5f, 0}, {5, 0}, kImpactTouching, 0.0f}, // within the target at the start
        {{0, 0}, {5, 0}, kImpactOverlapped, 0.0f},    // the cores overlap
    };
    b2CircleShape small;
    small.m_Radius = 0.5f;
    for (const SweepCase& c : sweeps)
    {
        ImpactQuery impact;
        SetConvexProxy(impact.proxyA, &small, 0);
        SetConvexProxy(impact.proxyB, &small, 0);
        impact.sweepA.c0 = impact.sweepA.c = Vec2();
        impact.sweepB.c0 = c.startB;
        impact.sweepB.c = c.endB;
        ImpactResult out;
        SweepTimeOfImpact(out, impact);
        EXPECT_EQ(c.state, out.state);
        if (c.fraction >= 0.0f)
            EXPECT_NEAR(c.fraction, out.fraction, 1e-6f);
        else
        {
            // Touch within the target: centre distance about 1 - 0.015.
            float x = 5.0f - 10.0f * out.fraction;
            EXPECT_NEAR(0.985f, x, 0.01f);
        }
    }
}

TEST(SolverNarrowPhase, BoxesFaceToFaceGiveTwoStablePoints)
{
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    ContactManifold m1, m2;
    Pose2D xfA(Vec2(0, 0), Rotation2D(0.0f));
    Pose2D xfB(Vec2(0, 1.0f), Rotation2D(0.0f));
    CollidePolygonPair(m1, box, xfA, box, xfB);
    ASSERT_EQ(2, m1.pointCount);
    Pose2D xfB2(Vec2(0.01f, 0.999f), Rotation2D(0.0f));
    CollidePolygonPair(m2, box, xfA, box, xfB2);
    ASSERT_EQ(2, m2.pointCount);
    EXPECT_EQ(m1.points[0].id.Key(), m2.points[0].id.Key());
    EXPECT_EQ(m1.points[1].id.Key(), m2.points[1].id.Key());
    WorldManifold wm;
    InitializeWorldManifold(wm, m1, xfA, box.m_Radius, xfB, box.m_Radius);
    EXPECT_NEAR(1.0f, wm.normal.y, 1e-6f);
    EXPECT_NEAR(-0.02f, wm.separations[0], 1e-5f);

    // Apart beyond both radii: no points.
    CollidePolygonPair(m1, box, xfA, box, Pose2D(Vec2(0, 1.1f), Rotation2D(0.0f)));
    EXPECT_EQ(0, m1.pointCount);
}

TEST(SolverNarrowPhase, CapsulesCollideAsRoundedSegments)
{
    b2PolygonShape a, b;
    SetAsSegment(a, Vec2(-1, 0), Vec2(1, 0));
    a.m_Radius = 0.25f;
    SetAsSegment(b, Vec2(-1, 0), Vec2(1, 0));
    b.m_Radius = 0.25f;
    ContactManifold m;
    // Parallel, side by side: two face points over the overlap.
    CollideRoundedPolygonPair(m, a, Pose2D(), b, Pose2D(Vec2(0.5f, 0.45f), Rotation2D(0.0f)));
    EXPECT_EQ(2, m.pointCount);
    // Beside each other with no overlap along the sides and the ends beyond the radii: nothing.
    CollideRoundedPolygonPair(m, a, Pose2D(), b, Pose2D(Vec2(3.0f, 0.3f), Rotation2D(0.0f)));
    EXPECT_EQ(0, m.pointCount);
    // End to end within the radii: one circles point from the vertex fallback.
    CollideRoundedPolygonPair(m, a, Pose2D(), b, Pose2D(Vec2(2.4f, 0.0f), Rotation2D(0.0f)));
    EXPECT_EQ(1, m.pointCount);
    EXPECT_EQ(kManifoldCircles, m.kind);
}
