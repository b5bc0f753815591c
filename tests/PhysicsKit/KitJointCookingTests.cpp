#include <cmath>
#include <cstring>
#include <vector>

#include "tests/PhysicsKit/KitTestSupport.h"

namespace kit_joint_cooking_tests
{

using namespace kittest;

namespace
{
KitActor* AsActor(void* p) { return reinterpret_cast<KitActor*>(p); }

struct Bytes : KitOutputStream, KitInputStream
{
    std::vector<uint8_t> data;
    size_t position = 0;
    uint32_t write(const void* src, uint32_t count) override
    {
        data.insert(data.end(), static_cast<const uint8_t*>(src), static_cast<const uint8_t*>(src) + count);
        return count;
    }
    uint32_t read(void* dest, uint32_t count) override
    {
        const size_t n = std::min<size_t>(count, data.size() - position);
        std::memcpy(dest, data.data() + position, n);
        position += n;
        return static_cast<uint32_t>(n);
    }
};

const KitVec3 kCube[] = {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {-1, -1, 1}, {1, -1, 1}, {-1, 1, 1}, {1, 1, 1}, {0, 0, 0}};
const uint32_t kQuad[] = {0, 1, 2, 1, 3, 2};

// The quad (the cube's z = -1 side) cooked as a triangle mesh.
bool CookQuad(KitCooking& cooking, Bytes& out)
{
    KitMeshSource desc;
    desc.points = kCube;
    desc.pointCount = 9;
    desc.triangles = kQuad;
    desc.triangleCount = 2;
    return KitCookTriangleMesh(cooking, desc, out);
}
}

TEST_F(KitTest, ARevoluteJointHoldsItsAnchorAndBreaksOverItsForce)
{
    KitMovingBody* bob = MakeBox({1, 5, 0}, {0.1f, 0.1f, 0.1f}, 1.0f);
    KitJoint* hinge = KitCreateJoint(*physics, kJointRevolute, nullptr, At(0, 5, 0), AsActor(bob), At(-1, 0, 0));
    ASSERT_NE(nullptr, hinge);
    int marker = 0;
    KitJointSetExternalReference(*hinge, &marker);
    KitPose axisZ;
    // Turning about world Z: the frame's X axis along Z.
    axisZ.q = KitQuat{0, -0.70710678f, 0, 0.70710678f};
    axisZ.p = KitVec3{0, 5, 0};
    KitJointSetLocalPose(*hinge, 0, axisZ);
    KitPose bobFrame = axisZ;
    bobFrame.p = KitVec3{-1, 0, 0};
    KitJointSetLocalPose(*hinge, 1, bobFrame);
    Step(0.02f, 50);
    const KitVec3 p = KitActorGetGlobalPose(*AsActor(bob)).p;
    EXPECT_NEAR(1.0f, std::sqrt(p.x * p.x + (p.y - 5) * (p.y - 5)), 0.02f);
    EXPECT_NEAR(0.0f, p.z, 0.01f);
    EXPECT_TRUE(events.broken.empty());
    // Its weight at the bottom of the swing is well above 1 N.
    KitJointSetBreakForce(*hinge, 1.0f, 3.4028235e38f);
    Step(0.02f, 5);
    ASSERT_EQ(1u, events.broken.size());
    EXPECT_EQ(&marker, events.broken[0]);
    EXPECT_NE(0u, KitJointGetConstraintFlags(*hinge) & kConstraintBroken);
    KitReleaseJoint(hinge);
}

// Only a step breaks a joint, and a broken joint stays broken: a caller can
// neither break one unreported nor bring one back after its break was told.
TEST_F(KitTest, TheBrokenFlagIsNotTheCallersToChange)
{
    KitMovingBody* bob = MakeBox({1, 5, 0}, {0.1f, 0.1f, 0.1f}, 1.0f);
    KitJoint* hinge = KitCreateJoint(*physics, kJointRevolute, nullptr, At(0, 5, 0), AsActor(bob), At(-1, 0, 0));
    ASSERT_NE(nullptr, hinge);
    KitPose axisZ;
    axisZ.q = KitQuat{0, -0.70710678f, 0, 0.70710678f};
    axisZ.p = KitVec3{0, 5, 0};
    KitJointSetLocalPose(*hinge, 0, axisZ);
    axisZ.p = KitVec3{-1, 0, 0};
    KitJointSetLocalPose(*hinge, 1, axisZ);
    const auto reach = [&] {
        const KitVec3 p = KitActorGetGlobalPose(*AsActor(bob)).p;
        return std::sqrt(p.x * p.x + (p.y - 5) * (p.y - 5) + p.z * p.z);
    };
    errors.messages.clear();
    KitJointSetConstraintFlag(*hinge, kConstraintBroken, true);
    EXPECT_EQ(1u, errors.messages.size());
    EXPECT_EQ(0u, KitJointGetConstraintFlags(*hinge) & kConstraintBroken);
    Step(0.02f, 50);
    EXPECT_NEAR(1.0f, reach(), 0.02f);
    EXPECT_TRUE(events.broken.empty());

    KitJointSetBreakForce(*hinge, 1.0f, 3.4028235e38f);
    Step(0.02f, 5);
    ASSERT_EQ(1u, events.broken.size());
    errors.messages.clear();
    KitJointSetConstraintFlag(*hinge, kConstraintBroken, false);
    EXPECT_EQ(1u, errors.messages.size());
    EXPECT_NE(0u, KitJointGetConstraintFlags(*hinge) & kConstraintBroken);
    KitJointSetBreakForce(*hinge, 3.4028235e38f, 3.4028235e38f);
    Step(0.02f, 25);
    // Free of the hinge it falls away from the anchor.
    EXPECT_GT(reach(), 1.5f);
    EXPECT_EQ(1u, events.broken.size());
    KitReleaseJoint(hinge);
}

// A box spinning at 4 rad/s about world Z, free of gravity and damping, on a
// hinge to the world whose turn axis is that Z; the joint of the given type
// with its turn limited by the limit.
namespace
{
KitJoint* SpinningOnALimit(KitPhysics& physics, KitMovingBody* box, int type, const KitAngularLimit& limit)
{
    KitActor* actor = AsActor(box);
    KitActorSetActorFlag(*actor, kActorDisableGravity, true);
    KitBodySetAngularDamping(*box, 0.0f);
    KitPose axisZ;
    axisZ.q = KitQuat{0, -0.70710678f, 0, 0.70710678f};
    axisZ.p = KitVec3{0, 5, 0};
    KitPose own = axisZ;
    own.p = KitVec3{0, 0, 0};
    KitJoint* joint = KitCreateJoint(physics, type, nullptr, axisZ, actor, own);
    if (!joint)
        return nullptr;
    if (type == kJointRevolute)
    {
        KitRevoluteSetFlag(*joint, kRevoluteLimitEnabled, true);
        KitRevoluteSetLimit(*joint, limit);
    }
    else
    {
        KitD6SetMotion(*joint, kD6Twist, kD6Limited);
        KitD6SetTwistLimit(*joint, limit);
    }
    KitBodySetAngularVelocity(*box, KitVec3{0, 0, 4});
    return joint;
}

// The box's turn about Z from its start.
float Turn(KitActor* actor)
{
    const KitQuat q = KitActorGetGlobalPose(*actor).q;
    return 2.0f * std::atan2(q.z, q.w);
}
}

// The limit meets the turn at 0.5 rad, passed by up to a step's turn: faster
// than the threshold it sends the turn back at the restitution's share of
// its speed; slower it takes the speed and only pulls the turn back to the
// end; the same for a revolute limit and a D6 twist limit.
TEST_F(KitTest, AnAngularLimitBouncesAboveItsThresholdAndStopsBelowIt)
{
    struct Case
    {
        int type;
        float restitution, threshold;
        bool bounces; // else stopped
    };
    const Case cases[] = {
        {kJointRevolute, 0.5f, 1.0f, true}, {kJointRevolute, 0.5f, 6.0f, false}, {kJointRevolute, 0.0f, 0.0f, false},
        {kJointD6, 0.5f, 1.0f, true},       {kJointD6, 0.5f, 6.0f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << (c.type == kJointRevolute ? "revolute" : "D6") << " restitution " << c.restitution
                                          << " threshold " << c.threshold);
        KitMovingBody* box = MakeBox({0, 5, 0}, {0.5f, 0.5f, 0.5f});
        KitAngularLimit limit;
        limit.lower = -0.5f;
        limit.upper = 0.5f;
        limit.restitution = c.restitution;
        limit.bounceThreshold = c.threshold;
        limit.contactDistance = 0.00001f;
        KitJoint* joint = SpinningOnALimit(*physics, box, c.type, limit);
        ASSERT_NE(nullptr, joint);
        Step(0.02f, 25);
        const float spin = KitBodyGetAngularVelocity(*box).z;
        if (c.bounces)
        {
            EXPECT_NEAR(-2.0f, spin, 0.05f);
            EXPECT_LT(Turn(AsActor(box)), 0.0f);
        }
        else
        {
            // The pull back from 0.06 past the end is under a fifth of the
            // overshoot per step.
            EXPECT_GE(spin, -0.7f);
            EXPECT_LE(spin, 0.0f);
            EXPECT_GT(Turn(AsActor(box)), 0.3f);
        }
        KitReleaseJoint(joint);
        KitReleaseActor(AsActor(box));
    }
}

// Met within its contact distance the limit holds the turn from passing its
// end in the step; met at a distance near zero it acts only once passed.
TEST_F(KitTest, AnAngularLimitActsFromItsContactDistance)
{
    struct Case
    {
        float contactDistance;
        float most, least; // bounds of the furthest turn
    };
    const Case cases[] = {{0.2f, 0.5f, 0.495f}, {0.00001f, 0.6f, 0.53f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.contactDistance);
        KitMovingBody* box = MakeBox({0, 5, 0}, {0.5f, 0.5f, 0.5f});
        KitAngularLimit limit;
        limit.lower = -0.5f;
        limit.upper = 0.5f;
        limit.contactDistance = c.contactDistance;
        KitJoint* joint = SpinningOnALimit(*physics, box, kJointRevolute, limit);
        ASSERT_NE(nullptr, joint);
        float furthest = 0;
        for (int i = 0; i < 15; ++i)
        {
            Step(0.03f);
            furthest = std::max(furthest, Turn(AsActor(box)));
        }
        EXPECT_LE(furthest, c.most + 1e-4f);
        EXPECT_GE(furthest, c.least);
        KitReleaseJoint(joint);
        KitReleaseActor(AsActor(box));
    }
}

// The drive, the limits and the reported angle share one angle: actor 1's
// turn relative to actor 0 about the joint's X axis.
TEST_F(KitTest, ARevoluteDriveTurnsTheJointAngleAtItsVelocity)
{
    struct Case
    {
        bool boxIsActor1;
        float spin; // the box's about Z
    };
    for (const Case& c : {Case{true, 2.0f}, Case{false, -2.0f}})
    {
        SCOPED_TRACE(c.boxIsActor1 ? "box is actor 1" : "box is actor 0");
        KitMovingBody* box = MakeBox({0, 5, 0}, {0.5f, 0.5f, 0.5f});
        KitActorSetActorFlag(*AsActor(box), kActorDisableGravity, true);
        KitBodySetAngularDamping(*box, 0.0f);
        KitPose axisZ;
        axisZ.q = KitQuat{0, -0.70710678f, 0, 0.70710678f};
        axisZ.p = KitVec3{0, 5, 0};
        KitPose own = axisZ;
        own.p = KitVec3{0, 0, 0};
        KitJoint* hinge = c.boxIsActor1 ? KitCreateJoint(*physics, kJointRevolute, nullptr, axisZ, AsActor(box), own)
                                        : KitCreateJoint(*physics, kJointRevolute, AsActor(box), own, nullptr, axisZ);
        ASSERT_NE(nullptr, hinge);
        KitRevoluteSetDrive(*hinge, 2.0f, 1000.0f);
        KitRevoluteSetFlag(*hinge, kRevoluteDriveEnabled, true);
        Step(0.02f, 25);
        EXPECT_NEAR(c.spin, KitBodyGetAngularVelocity(*box).z, 0.02f);
        EXPECT_NEAR(c.spin * 0.5f, Turn(AsActor(box)), 0.05f);
        EXPECT_NEAR(1.0f, KitRevoluteGetAngle(*hinge), 0.05f);
        KitReleaseJoint(hinge);
        KitReleaseActor(AsActor(box));
    }
}

TEST_F(KitTest, AnInvalidAngularLimitIsRefused)
{
    KitMovingBody* box = MakeBox({0, 5, 0}, {0.5f, 0.5f, 0.5f});
    KitJoint* hinge = KitCreateJoint(*physics, kJointRevolute, nullptr, At(0, 5, 0), AsActor(box), At(0, 0, 0));
    ASSERT_NE(nullptr, hinge);
    KitAngularLimit limit;
    limit.lower = -0.25f;
    limit.upper = 0.25f;
    limit.restitution = 0.5f;
    KitRevoluteSetLimit(*hinge, limit);
    for (float KitAngularLimit::*field :
         {&KitAngularLimit::restitution, &KitAngularLimit::bounceThreshold, &KitAngularLimit::contactDistance,
          &KitAngularLimit::stiffness, &KitAngularLimit::damping})
    {
        KitAngularLimit bad = limit;
        bad.*field = -1.0f;
        KitRevoluteSetLimit(*hinge, bad);
    }
    // A spring at the ends is a soft limit, which this kit does not solve.
    for (float KitAngularLimit::*field : {&KitAngularLimit::stiffness, &KitAngularLimit::damping})
    {
        KitAngularLimit soft = limit;
        soft.restitution = 0.25f;
        soft.*field = 10.0f;
        KitRevoluteSetLimit(*hinge, soft);
    }
    EXPECT_TRUE(errors.Contains("KitRevoluteSetLimit: limit -0.25..0.25 must be ordered"));
    const KitAngularLimit kept = KitRevoluteGetLimit(*hinge);
    EXPECT_EQ(0.5f, kept.restitution);
    EXPECT_EQ(0.0f, kept.bounceThreshold);
    EXPECT_EQ(0.05f, kept.contactDistance);
    KitReleaseJoint(hinge);
}

TEST_F(KitTest, ADistanceJointKeepsItsRange)
{
    KitMovingBody* bob = MakeBox({0, 3, 0}, {0.1f, 0.1f, 0.1f});
    KitJoint* rope = KitCreateJoint(*physics, kJointDistance, nullptr, At(0, 5, 0), AsActor(bob), At(0, 0, 0));
    ASSERT_NE(nullptr, rope);
    KitDistanceSetRange(*rope, 0.0f, 2.5f);
    KitDistanceSetFlag(*rope, kDistanceMaxEnabled, true);
    Step(0.02f, 100);
    EXPECT_NEAR(2.5f, 5.0f - Y(AsActor(bob)), 0.03f);
    KitReleaseJoint(rope);
}

TEST_F(KitTest, CookedMeshesRoundTripAndDamagedOnesAreRefused)
{
    KitCooking* cooking = KitCreateCooking(kKitVersion, *foundation, KitCookingSettings());
    ASSERT_NE(nullptr, cooking);
    KitMeshSource desc;
    desc.points = kCube;
    desc.pointCount = 9;
    Bytes hull;
    ASSERT_TRUE(KitCookConvexMesh(*cooking, desc, hull));
    KitConvexMesh* convex = KitCreateConvexMesh(*physics, hull);
    ASSERT_NE(nullptr, convex);
    EXPECT_EQ(8u, KitConvexMeshGetVertexCount(*convex));
    Bytes triangles;
    ASSERT_TRUE(CookQuad(*cooking, triangles));
    KitTriangleMesh* mesh = KitCreateTriangleMesh(*physics, triangles);
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ(2u, KitTriangleMeshGetTriangleCount(*mesh));

    // Damaged forms: truncated, wrong kind, bad version, bad counts, bad index.
    struct Damage
    {
        size_t offset;
        uint32_t value;
        size_t truncate;
    };
    const Damage damages[] = {{0, 0, 30}, {8, 1, 0}, {4, 9, 0}, {12, 0, 0}, {16, 0x7FFFFFFF, 0}, {20 + 9 * 12, 77, 0}};
    for (const Damage& d : damages)
    {
        Bytes bad;
        bad.data = triangles.data;
        if (d.truncate)
            bad.data.resize(d.truncate);
        else
            std::memcpy(bad.data.data() + d.offset, &d.value, 4);
        EXPECT_EQ(nullptr, KitCreateTriangleMesh(*physics, bad)) << d.offset;
    }
    Bytes wrongKind;
    wrongKind.data = triangles.data;
    EXPECT_EQ(nullptr, KitCreateConvexMesh(*physics, wrongKind));

    // A sphere falls onto the triangle floor and stays on it.
    KitStaticBody* floor = KitCreateStaticBody(*physics, At(0, 0, 0));
    KitPose flat;
    flat.q = KitQuat{-0.70710678f, 0, 0, 0.70710678f}; // the quad's +Z normal turned up
    KitShape* shape = KitActorCreateShape(*AsActor(floor), KitGeometry::Triangles(mesh, KitMeshScaling()), *material);
    ASSERT_NE(nullptr, shape);
    KitShapeSetLocalPose(*shape, flat);
    KitSceneAddActor(*scene, *AsActor(floor));
    KitMovingBody* ball = KitCreateMovingBody(*physics, At(0, 1, 0));
    KitActorCreateShape(*AsActor(ball), KitGeometry::Sphere(0.25f), *material);
    KitBodyUpdateMassAndInertia(*ball, 1.0f);
    KitSceneAddActor(*scene, *AsActor(ball));
    Step(0.02f, 60);
    // The quad lies at z = -1, so turned up it is the plane y = -1.
    EXPECT_NEAR(-0.75f, Y(AsActor(ball)), 0.03f);
    EXPECT_EQ(nullptr, KitActorCreateShape(*AsActor(ball), KitGeometry::Triangles(mesh, KitMeshScaling()), *material));
    // Nor can a query-only triangle shape on it be switched to simulate later.
    KitShape* queryOnly =
        KitActorCreateShape(*AsActor(ball), KitGeometry::Triangles(mesh, KitMeshScaling()), *material, kShapeSceneQuery);
    ASSERT_NE(nullptr, queryOnly);
    errors.messages.clear();
    KitShapeSetFlag(*queryOnly, kShapeSimulation, true);
    EXPECT_EQ(uint32_t(kShapeSceneQuery), KitShapeGetFlags(*queryOnly));
    EXPECT_TRUE(errors.Contains("KitShapeSetFlag: a triangle mesh cannot simulate on a dynamic body that is not kinematic"));
    Step(0.02f, 10);
    EXPECT_NEAR(-0.75f, Y(AsActor(ball)), 0.03f);
    KitReleaseTriangleMesh(mesh);
    KitReleaseConvexMesh(convex);
    KitReleaseCooking(cooking);
}

// A sweep that starts inside reports no depth unless asked; asked, the depth
// comes as a negative distance with the normal leading out, against a box
// and against the nearest side of a triangle mesh.
TEST_F(KitTest, ASweepStartingInsideGivesItsDepthWhenAsked)
{
    const KitGeometry ball = KitGeometry::Sphere(0.1f);
    const KitVec3 down{0, -1, 0};
    const KitGeometry slab = KitGeometry::Box(10, 0.5f, 10);
    const KitPose slabPose = At(0, -0.5f, 0);
    KitQueryHit hit;
    ASSERT_TRUE(KitGeometrySweep(down, 1, ball, At(0, -0.05f, 0), slab, slabPose, hit, kHitDistance | kHitNormal));
    EXPECT_EQ(0.0f, hit.distance);
    ASSERT_TRUE(KitGeometrySweep(down, 1, ball, At(0, -0.05f, 0), slab, slabPose, hit,
                                 kHitDistance | kHitNormal | kHitMinimumTranslation));
    EXPECT_NEAR(-0.15f, hit.distance, 1e-3f);
    EXPECT_NEAR(1.0f, hit.normal.y, 1e-3f);
    // A sweep that starts outside is not changed by the flag.
    ASSERT_TRUE(KitGeometrySweep(down, 1, ball, At(0, 0.5f, 0), slab, slabPose, hit,
                                 kHitDistance | kHitNormal | kHitMinimumTranslation));
    EXPECT_NEAR(0.4f, hit.distance, 1e-2f);

    KitCooking* cooking = KitCreateCooking(kKitVersion, *foundation, KitCookingSettings());
    ASSERT_NE(nullptr, cooking);
    Bytes bytes;
    ASSERT_TRUE(CookQuad(*cooking, bytes));
    KitTriangleMesh* mesh = KitCreateTriangleMesh(*physics, bytes);
    ASSERT_NE(nullptr, mesh);
    // The quad is the plane z = -1; the ball's centre lies 0.05 behind it.
    const KitGeometry quad = KitGeometry::Triangles(mesh, KitMeshScaling());
    ASSERT_TRUE(KitGeometrySweep({0, 0, 1}, 1, KitGeometry::Sphere(0.2f), At(0, 0, -1.05f), quad, At(0, 0, 0), hit,
                                 kHitDistance | kHitNormal | kHitMinimumTranslation));
    EXPECT_NEAR(-0.15f, hit.distance, 1e-3f);
    EXPECT_NEAR(-1.0f, hit.normal.z, 1e-3f);
    KitReleaseTriangleMesh(mesh);
    KitReleaseCooking(cooking);
}

}  // namespace kit_joint_cooking_tests
