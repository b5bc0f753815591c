// Kit objects released through their common base, and height fields: their
// descriptions, samples, surface and bodies resting on them.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "tests/PhysicsKit/KitTestSupport.h"

namespace kit_object_tests
{

using namespace kittest;

namespace
{
// Tests the life and the behaviour of kit objects. Bytes is an in-memory stream that takes what
// the cooking writes and plays it back to the creation calls, so a mesh is cooked once and can be
// created again after a rewind. The lifetime tests run one round of create, use and release twice
// and compare the allocator's live block count after each. The height field tests build a source
// from a vector of samples, then check the refusals, the sample and height lookups, the queries
// and the resting bodies against heights worked out by hand.
struct Bytes : KitOutputStream, KitInputStream
{
    std::vector<uint8_t> data;
    // Index of the next byte to read. Writes append at the end of data and leave it alone, so a
    // reader that wants the bytes again must set it back to 0.
    size_t position = 0;
    uint32_t write(const void* src, uint32_t count) override
    {
        data.insert(data.end(), static_cast<const uint8_t*>(src), static_cast<const uint8_t*>(src) + count);
        return count;
    }
    uint32_t read(void* dest, uint32_t count) override
    {
        // Clamped to what is left, so position never passes data.size() and the unsigned
        // subtraction cannot wrap. A read at the end copies nothing and returns 0.
        const size_t n = std::min<size_t>(count, data.size() - position);
        std::memcpy(dest, data.data() + position, n);
        position += n;
        return static_cast<uint32_t>(n);
    }
};

const KitVec3 kCube[] = {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {-1, -1, 1}, {1, -1, 1}, {-1, 1, 1}, {1, 1, 1}};
// Two triangles over the first four points of the cube, sharing the edge from 1 to 2. The other
// four points belong to no triangle.
const uint32_t kQuad[] = {0, 1, 2, 1, 3, 2};

// The cast goes through void*, so the compiler accepts a pointer of any type. Pass a static or
// moving body and nothing else.
KitActor* AsActor(void* p) { return reinterpret_cast<KitActor*>(p); }

// Five rows of nine columns: a plateau of height 20 over columns 0-4, a
// step of 10 at column 5 and a floor of 0 from column 6 on.
std::vector<int16_t> StepSamples()
{
    const int16_t profile[9] = {20, 20, 20, 20, 20, 10, 0, 0, 0};
    std::vector<int16_t> samples;
    // The same profile in each row makes 45 samples whose height changes along the columns alone,
    // so a test may pick its row freely.
    for (int row = 0; row < 5; ++row)
        samples.insert(samples.end(), profile, profile + 9);
    return samples;
}

// The source borrows the vector's storage and does not copy it, so the vector must stay alive and
// unresized until the create call has returned. Rows times columns has to equal the vector's size,
// as in 5 * 9 = 45, or the creation is refused.
KitHeightFieldSource Describe(const std::vector<int16_t>& samples, uint32_t rows, uint32_t columns)
{
    KitHeightFieldSource desc;
    desc.rows = rows;
    desc.columns = columns;
    desc.samples = samples.data();
    desc.sampleCount = static_cast<uint32_t>(samples.size());
    return desc;
}

bool RayDown(const KitScene& scene, float x, float z, KitQueryHit& hit)
{
    KitHitBuffer buffer;
    KitQueryFilterData filter;
    // The ray covers y from 20 down to -20, so the surface under test must lie between them. On a
    // miss hit keeps its old contents.
    if (!KitSceneRaycast(scene, {x, 20, z}, {0, -1, 0}, 40, buffer, kHitDefault, filter, nullptr) || !buffer.hasBlockingHit)
        return false;
    hit = buffer.blockingHit;
    return true;
}
}

// A released object's blocks go back: a second round of the same objects
// ends with as many blocks live as the first (the first also grows the
// physics object's and the scene's lists, which stay).
TEST_F(KitTest, EveryKitObjectReleasesThroughItsBaseAsItsKindDoes)
{
    KitCooking* cooking = KitCreateCooking(kKitVersion, *foundation, KitCookingSettings());
    ASSERT_NE(nullptr, cooking);
    KitMeshSource desc;
    desc.points = kCube;
    desc.pointCount = 8;
    Bytes hullBytes;
    ASSERT_TRUE(KitCookConvexMesh(*cooking, desc, hullBytes));
    desc.triangles = kQuad;
    desc.triangleCount = 2;
    Bytes triangleBytes;
    ASSERT_TRUE(KitCookTriangleMesh(*cooking, desc, triangleBytes));
    KitReleaseCooking(cooking);
    const std::vector<int16_t> samples = StepSamples();

    const auto round = [&] {
        // The creations of the round before moved both positions on. Without the rewind the second
        // round would find no bytes to read.
        hullBytes.position = triangleBytes.position = 0;
        KitStaticBody* still = KitCreateStaticBody(*physics, At(0, 0, 0));
        KitMovingBody* body = KitCreateMovingBody(*physics, At(0, 2, 0));
        KitShape* shape = KitActorCreateShape(*AsActor(body), KitGeometry::Sphere(0.5f), *material);
        struct Case
        {
            KitObject* object;
            KitObjectKind kind;
        };
        // The entries are made in list order, and the release below picks the shape out as
        // cases[2], so a new entry belongs after it. The bodies and the shape are made beforehand
        // because the joint and the later calls need them too.
        const Case cases[] = {
            {KitAsObject(KitCreateMaterial(*physics, 0.1f, 0.1f, 0)), kKitObjectMaterial},
            {KitAsObject(still), kKitObjectStaticBody},
            {KitAsObject(shape), kKitObjectShape},
            {KitAsObject(body), kKitObjectMovingBody},
            {KitAsObject(KitCreateJoint(*physics, kJointD6, nullptr, At(0, 0, 0), AsActor(body), At(1, 0, 0))), kKitObjectJoint},
            {KitAsObject(KitCreateConvexMesh(*physics, hullBytes)), kKitObjectConvexMesh},
            {KitAsObject(KitCreateTriangleMesh(*physics, triangleBytes)), kKitObjectTriangleMesh},
            {KitAsObject(KitCreateHeightField(*physics, Describe(samples, 5, 9))), kKitObjectHeightField},
        };
        for (const Case& c : cases)
        {
            ASSERT_NE(nullptr, c.object) << c.kind;
            EXPECT_EQ(c.kind, KitObjectGetKind(*c.object));
            EXPECT_EQ(1u, KitObjectGetReferenceCount(*c.object)) << c.kind;
            // Comparing two truth values checks both directions at once: the conversion must give
            // a pointer for its own kind and null for the seven others.
            EXPECT_EQ(c.kind == kKitObjectConvexMesh, KitObjectAsConvexMesh(c.object) != nullptr) << c.kind;
            EXPECT_EQ(c.kind == kKitObjectTriangleMesh, KitObjectAsTriangleMesh(c.object) != nullptr) << c.kind;
            EXPECT_EQ(c.kind == kKitObjectHeightField, KitObjectAsHeightField(c.object) != nullptr) << c.kind;
        }
        KitSceneAddActor(*scene, *AsActor(still));
        KitSceneAddActor(*scene, *AsActor(body));
        // Each goes as its kind's release takes it: the shape off its actor,
        // the actors out of their scene, the counted ones with their last
        // reference.
        KitReleaseObject(cases[2].object);
        EXPECT_EQ(0u, KitActorGetShapeCount(*AsActor(body)));
        // The shape is skipped because it is already gone. The rest go in list order, so the body
        // is released before the joint attached to it, and the joint's own release must still work
        // after that.
        for (const Case& c : cases)
            if (c.kind != kKitObjectShape)
                KitReleaseObject(c.object);
        // A null object is accepted without a message, since the test ends by expecting no
        // messages.
        KitReleaseObject(nullptr);
        // No call took the actors out of the scene, so a count of 0 shows that their release did.
        EXPECT_EQ(0u, KitSceneGetActorCount(*scene, kActorTypeStatic | kActorTypeDynamic));
    };
    round();
    const long settled = allocator.live.load();
    round();
    EXPECT_EQ(settled, allocator.live.load());
    EXPECT_TRUE(errors.messages.empty());
}

TEST_F(KitTest, ASharedMeshOrHeightFieldLivesOnWhileAShapeHoldsIt)
{
    KitCooking* cooking = KitCreateCooking(kKitVersion, *foundation, KitCookingSettings());
    KitMeshSource desc;
    desc.points = kCube;
    desc.pointCount = 8;
    Bytes hullBytes;
    ASSERT_TRUE(KitCookConvexMesh(*cooking, desc, hullBytes));
    KitReleaseCooking(cooking);
    const std::vector<int16_t> samples = StepSamples();

    const auto round = [&] {
        hullBytes.position = 0;
        KitConvexMesh* hull = KitCreateConvexMesh(*physics, hullBytes);
        KitHeightField* field = KitCreateHeightField(*physics, Describe(samples, 5, 9));
        ASSERT_NE(nullptr, hull);
        ASSERT_NE(nullptr, field);
        KitStaticBody* ground = KitCreateStaticBody(*physics, At(0, 0, 0));
        // Sample 20 at a height scale of 0.05 puts the plateau's top at y 1. With both spacings at
        // 1 the field covers x 0 to 8 and z 0 to 4.
        KitActorCreateShape(*AsActor(ground), KitGeometry::HeightField(field, 0.05f, 1, 1), *material);
        // Moved to x 20, clear of the field's end at x 8, so the ray cast there can meet nothing
        // but the hull, whose top is also at y 1.
        KitShapeSetLocalPose(*KitActorCreateShape(*AsActor(ground), KitGeometry::Convex(hull, KitMeshScaling()), *material),
                             At(20, 0, 0));
        KitSceneAddActor(*scene, *AsActor(ground));
        // One reference is the caller's and one belongs to the shape.
        EXPECT_EQ(2u, KitObjectGetReferenceCount(*KitAsObject(hull)));
        EXPECT_EQ(2u, KitObjectGetReferenceCount(*KitAsObject(field)));

        // The caller's references go; the shapes' keep both alive and working.
        const long held = allocator.live.load();
        KitReleaseObject(KitAsObject(hull));
        KitReleaseObject(KitAsObject(field));
        EXPECT_EQ(held, allocator.live.load());
        // Both pointers may still be used here because the shapes hold the last references. Once
        // the ground is released below they dangle.
        EXPECT_EQ(1u, KitObjectGetReferenceCount(*KitAsObject(hull)));
        EXPECT_EQ(1u, KitObjectGetReferenceCount(*KitAsObject(field)));
        EXPECT_EQ(8u, KitConvexMeshGetVertexCount(*hull));
        EXPECT_EQ(20, KitHeightFieldGetSample(*field, 2, 1));
        KitQueryHit hit;
        // x 1 and z 2 is column 1 and row 2, on the plateau.
        ASSERT_TRUE(RayDown(*scene, 1, 2, hit));
        EXPECT_NEAR(1.0f, hit.position.y, 1e-4f);
        ASSERT_TRUE(RayDown(*scene, 20, 0, hit));
        EXPECT_NEAR(1.0f, hit.position.y, 0.01f); // the hull's margin

        // With the actor go its shapes and the last references.
        KitReleaseObject(KitAsObject(ground));
        EXPECT_LT(allocator.live.load(), held);
    };
    round();
    const long settled = allocator.live.load();
    round();
    EXPECT_EQ(settled, allocator.live.load());
    EXPECT_TRUE(errors.messages.empty());
}

TEST_F(KitTest, BadHeightFieldDescriptionsAreRefused)
{
    const std::vector<int16_t> samples(12, 3);
    struct Case
    {
        uint32_t rows, columns;
        bool samples;
        uint32_t count;
        const char* error;
    };
    // In the first two cases the count equals rows times columns, so the range check alone can
    // refuse them. The third breaks both rules and must report the range, which fixes the order of
    // the checks. A null pointer counts as 0 samples whatever sampleCount says, and the last two
    // give too many and too few.
    const Case cases[] = {
        {1, 12, true, 12, "a height field needs 2 to 4096 rows and columns (1 rows, 12 columns given)"},
        {12, 0, true, 0, "a height field needs 2 to 4096 rows and columns (12 rows, 0 columns given)"},
        {4097, 2, true, 12, "a height field needs 2 to 4096 rows and columns (4097 rows, 2 columns given)"},
        {3, 4, false, 12, "a height field of 3 rows and 4 columns needs 12 samples (0 given)"},
        {3, 3, true, 12, "a height field of 3 rows and 3 columns needs 9 samples (12 given)"},
        {4, 4, true, 12, "a height field of 4 rows and 4 columns needs 16 samples (12 given)"},
    };
    for (const Case& c : cases)
    {
        // Clears the messages of earlier cases, so that a match can come only from this one.
        errors.messages.clear();
        KitHeightFieldSource desc;
        desc.rows = c.rows;
        desc.columns = c.columns;
        desc.samples = c.samples ? samples.data() : nullptr;
        desc.sampleCount = c.count;
        EXPECT_EQ(nullptr, KitCreateHeightField(*physics, desc)) << c.error;
        EXPECT_TRUE(errors.Contains(c.error)) << c.error;
    }

    // Spacing that is not above 0 makes no geometry; a simulated height
    // field goes only on a still or kinematic body.
    KitHeightField* field = KitCreateHeightField(*physics, Describe(samples, 3, 4));
    ASSERT_NE(nullptr, field);
    KitStaticBody* ground = KitCreateStaticBody(*physics, At(0, 0, 0));
    // Each geometry has a single defect: no height scale, a negative row spacing, a column spacing
    // that is not a number, and no field. A check for one of them cannot hide the lack of another.
    for (const KitGeometry& g : {KitGeometry::HeightField(field, 0, 1, 1), KitGeometry::HeightField(field, 1, -1, 1),
                                 KitGeometry::HeightField(field, 1, 1, std::nanf("")), KitGeometry::HeightField(nullptr, 1, 1, 1)})
    {
        EXPECT_FALSE(KitGeometryIsValid(g));
        EXPECT_EQ(nullptr, KitActorCreateShape(*AsActor(ground), g, *material));
    }
    KitMovingBody* body = KitCreateMovingBody(*physics, At(0, 0, 0));
    errors.messages.clear();
    EXPECT_EQ(nullptr, KitActorCreateShape(*AsActor(body), KitGeometry::HeightField(field, 1, 1, 1), *material));
    EXPECT_TRUE(errors.Contains("a height field can take part in the simulation only on a still or kinematic body"));
    // The same shape that was just refused is accepted once the body is kinematic.
    KitBodySetFlag(*body, kBodyKinematic, true);
    KitShape* carried = KitActorCreateShape(*AsActor(body), KitGeometry::HeightField(field, 1, 1, 1), *material);
    ASSERT_NE(nullptr, carried);
    // Turning the flag off would leave a simulated height field on a freely moving body, so the
    // call must leave the flag set.
    KitBodySetFlag(*body, kBodyKinematic, false);
    EXPECT_TRUE(KitBodyGetFlags(*body) & kBodyKinematic);
    KitReleaseHeightField(field);
    KitReleaseActor(AsActor(body));
    KitReleaseActor(AsActor(ground));
}

TEST_F(KitTest, AHeightFieldReadsBackItsSamplesAndItsSurface)
{
    // Heights that differ at every sample and cells that are not flat, so a
    // wrong index or split shows.
    std::vector<int16_t> samples = {-5, 2, -1, 5, -3, 8, 12, 20, 9, 25, 26, 29};
    // Samples are stored row by row, so sample (r, c) is element r * 3 + c: sample (3, 1) is
    // element 10, which is 26.
    KitHeightField* field = KitCreateHeightField(*physics, Describe(samples, 4, 3));
    ASSERT_NE(nullptr, field);
    samples.assign(samples.size(), 0); // the kit keeps its own copy
    EXPECT_EQ(4u, KitHeightFieldGetRowCount(*field));
    EXPECT_EQ(3u, KitHeightFieldGetColumnCount(*field));
    EXPECT_EQ(-5, KitHeightFieldGetSample(*field, 0, 0));
    EXPECT_EQ(-1, KitHeightFieldGetSample(*field, 0, 2));
    EXPECT_EQ(-3, KitHeightFieldGetSample(*field, 1, 1));
    EXPECT_EQ(26, KitHeightFieldGetSample(*field, 3, 1));
    // Row 4 is one past the last. The lookup answers 0, which no real sample here holds, and
    // reports the position.
    EXPECT_EQ(0, KitHeightFieldGetSample(*field, 4, 0));
    EXPECT_TRUE(errors.Contains("sample (4, 0) is outside the height field's 4 rows and 3 columns"));

    // The surface over the cells' two triangles, split from (r, c + 1) to
    // (r + 1, c).
    struct Point
    {
        float row, column, height;
    };
    // In cell (0, 0) the corners are -5 and 2, then 5 and -3. Point (0.25, 0.5) has fractions that
    // sum to less than 1, so it lies on the triangle at the near corner: -5 + 0.25 * 10 + 0.5 * 7
    // = 1. Point (0.75, 0.5) lies past the split and is measured from the far corner: -3 + 0.25 *
    // 5 + 0.5 * 8 = 2.25. Splitting along the other diagonal would give -2.75 and -1.5. Point (3,
    // 2) is the last sample, with no cell beyond it, and must still be answered.
    const Point points[] = {{0, 0, -5},         {3, 2, 29},        {0.5f, 0, 0},        {0, 0.5f, -1.5f},
                            {0.25f, 0.5f, 1},   {0.75f, 0.5f, 2.25f}, {1.5f, 1.25f, 11.25f}, {2.6f, 1.7f, 20.1f},
                            {3, 1.5f, 27.5f},   {1.2f, 2, 8.2f}};
    for (const Point& p : points)
    {
        float height = 0;
        ASSERT_TRUE(KitHeightFieldGetHeight(*field, p.row, p.column, height)) << p.row << ", " << p.column;
        EXPECT_NEAR(p.height, height, 1e-4f) << p.row << ", " << p.column;
    }
    float height = 0;
    EXPECT_FALSE(KitHeightFieldGetHeight(*field, 3.01f, 0, height));
    EXPECT_FALSE(KitHeightFieldGetHeight(*field, 0, -0.01f, height));
    // A NaN compares false with everything, so the lookup has to accept what is proved inside
    // instead of rejecting what is proved outside.
    EXPECT_FALSE(KitHeightFieldGetHeight(*field, std::nanf(""), 0, height));

    // A ray from above meets the shape where the queries put the surface:
    // sample (0, 0) at the actor's origin, rows along Z, columns along X.
    const float heightScale = 0.1f, rowScale = 0.5f, columnScale = 2.0f;
    // The three scales differ and the actor is off the origin on each axis, so swapped spacings or
    // a lost offset would move the hits.
    KitStaticBody* ground = KitCreateStaticBody(*physics, At(-1, 0.5f, 3));
    KitActorCreateShape(*AsActor(ground), KitGeometry::HeightField(field, heightScale, rowScale, columnScale), *material);
    KitSceneAddActor(*scene, *AsActor(ground));
    for (const Point& p : points)
    {
        KitQueryHit hit;
        // Point (1.5, 1.25) becomes x 1.5 and z 3.75, and its height of 11.25 becomes y 0.5 +
        // 1.125 = 1.625.
        const float x = -1 + p.column * columnScale, z = 3 + p.row * rowScale;
        ASSERT_TRUE(RayDown(*scene, x, z, hit)) << p.row << ", " << p.column;
        EXPECT_NEAR(0.5f + p.height * heightScale, hit.position.y, 1e-4f) << p.row << ", " << p.column;
        EXPECT_GT(hit.normal.y, 0) << p.row << ", " << p.column;
    }
    KitVec3 minimum, maximum;
    // The shape was not kept when it was created, so the lambda asks the actor for its single one.
    KitShapeGetWorldBounds(*[&] {
        KitShape* shape = nullptr;
        KitActorGetShapes(*AsActor(ground), &shape, 1);
        return shape;
    }(), minimum, maximum);
    // Columns 0 to 2 at spacing 2 span x -1 to 3, rows 0 to 3 at spacing 0.5 span z 3 to 4.5, and
    // samples -5 to 29 at scale 0.1 span y 0 to 3.4.
    EXPECT_NEAR(-1, minimum.x, 0.05f);
    EXPECT_NEAR(3, maximum.x, 0.05f);
    EXPECT_NEAR(0.5f - 0.5f, minimum.y, 0.05f);
    EXPECT_NEAR(0.5f + 2.9f, maximum.y, 0.05f);
    EXPECT_NEAR(3, minimum.z, 0.05f);
    EXPECT_NEAR(4.5f, maximum.z, 0.05f);
    KitQueryHit miss;
    // x -1.5 would be column -0.25, just off the field's edge, while z 3.5 is well inside the
    // rows.
    EXPECT_FALSE(RayDown(*scene, -1.5f, 3.5f, miss));
    KitReleaseHeightField(field);
}

TEST_F(KitTest, BodiesDroppedOnAHeightFieldRestOnItsSampledSurface)
{
    const std::vector<int16_t> samples = StepSamples();
    KitHeightField* field = KitCreateHeightField(*physics, Describe(samples, 5, 9));
    ASSERT_NE(nullptr, field);
    // Plateau top at y 1.5 over x -1 .. 3, floor at y 0.5 from x 5 on.
    KitStaticBody* ground = KitCreateStaticBody(*physics, At(-1, 0.5f, 0));
    KitShape* surface = KitActorCreateShape(*AsActor(ground), KitGeometry::HeightField(field, 0.05f, 0.5f, 1), *material);
    ASSERT_NE(nullptr, surface);
    KitShapeSetContactOffset(*surface, 0.01f);
    KitSceneAddActor(*scene, *AsActor(ground));
    // The shape's own reference keeps the field alive for the rest of the test.
    KitReleaseHeightField(field);

    // Casts and overlaps meet the same surface: the plateau, then the floor.
    KitHitBuffer buffer;
    KitQueryFilterData filter;
    // The sphere stops with its centre one radius above the surface: 4 - (1.5 + 0.25) = 2.25 over
    // the plateau and 4 - (0.5 + 0.25) = 3.25 over the floor.
    ASSERT_TRUE(KitSceneSweep(*scene, KitGeometry::Sphere(0.25f), At(0.5f, 4, 1), {0, -1, 0}, 10, buffer, kHitDefault, filter, nullptr));
    EXPECT_NEAR(2.25f, buffer.blockingHit.distance, 0.01f);
    ASSERT_TRUE(KitSceneSweep(*scene, KitGeometry::Sphere(0.25f), At(6, 4, 1), {0, -1, 0}, 10, buffer, kHitDefault, filter, nullptr));
    EXPECT_NEAR(3.25f, buffer.blockingHit.distance, 0.01f);
    KitQueryHit touches[2];
    buffer.touches = touches;
    buffer.touchCapacity = 2;
    // The sphere's lowest point decides: 1.45 is below the plateau at 1.5, 1.55 is above it, and
    // 0.45 is below the floor at 0.5.
    EXPECT_TRUE(KitSceneOverlap(*scene, KitGeometry::Sphere(0.25f), At(0.5f, 1.7f, 1), buffer, filter, nullptr));
    EXPECT_FALSE(KitSceneOverlap(*scene, KitGeometry::Sphere(0.25f), At(0.5f, 1.8f, 1), buffer, filter, nullptr));
    EXPECT_TRUE(KitSceneOverlap(*scene, KitGeometry::Sphere(0.25f), At(6, 0.7f, 1), buffer, filter, nullptr));

    // The ball comes down at column 1.5 on row 2, right on the line between two rows of cells, and
    // must not be pushed sideways by that inner edge.
    KitMovingBody* ball = KitCreateMovingBody(*physics, At(0.5f, 4, 1));
    KitShapeSetContactOffset(*KitActorCreateShape(*AsActor(ball), KitGeometry::Sphere(0.25f), *material), 0.01f);
    KitBodySetMassAndUpdateInertia(*ball, 1);
    KitSceneAddActor(*scene, *AsActor(ball));
    KitMovingBody* box = MakeBox({6, 4, 1}, {0.2f, 0.2f, 0.2f});

    // Three simulated seconds, to let both bodies fall and settle before their poses are read.
    Step(1.0f / 60, 180);
    const KitVec3 ballAt = KitActorGetGlobalPose(*AsActor(ball)).p;
    const KitVec3 boxAt = KitActorGetGlobalPose(*AsActor(box)).p;
    // Resting heights are the surface plus the half size: 1.5 + 0.25 for the ball and 0.5 + 0.2
    // for the box.
    EXPECT_NEAR(1.75f, ballAt.y, 0.03f);
    EXPECT_NEAR(0.5f, ballAt.x, 0.03f);
    EXPECT_NEAR(0.7f, boxAt.y, 0.03f);
    EXPECT_NEAR(6.0f, boxAt.x, 0.05f);
    EXPECT_NEAR(0.0f, KitBodyGetLinearVelocity(*box).y, 0.01f);
    EXPECT_GE(events.Count(kEventTouchFound), 2);
}
}
