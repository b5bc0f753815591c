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
}

TEST_F(KitTest, ARevoluteJointHoldsItsAnchorAndBreaksOverItsForce)
{
    KitRigidDynamic* bob = MakeBox({1, 5, 0}, {0.1f, 0.1f, 0.1f}, 1.0f);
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

TEST_F(KitTest, ADistanceJointKeepsItsRange)
{
    KitRigidDynamic* bob = MakeBox({0, 3, 0}, {0.1f, 0.1f, 0.1f});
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
    KitCooking* cooking = KitCreateCooking(kKitVersion, *foundation, KitCookingParams());
    ASSERT_NE(nullptr, cooking);
    KitMeshDesc desc;
    desc.points = kCube;
    desc.pointCount = 9;
    Bytes hull;
    ASSERT_TRUE(KitCookConvexMesh(*cooking, desc, hull));
    KitConvexMesh* convex = KitCreateConvexMesh(*physics, hull);
    ASSERT_NE(nullptr, convex);
    EXPECT_EQ(8u, KitConvexMeshGetNbVertices(*convex));
    desc.triangles = kQuad;
    desc.triangleCount = 2;
    Bytes triangles;
    ASSERT_TRUE(KitCookTriangleMesh(*cooking, desc, triangles));
    KitTriangleMesh* mesh = KitCreateTriangleMesh(*physics, triangles);
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ(2u, KitTriangleMeshGetNbTriangles(*mesh));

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
    KitRigidStatic* floor = KitCreateRigidStatic(*physics, At(0, 0, 0));
    KitPose flat;
    flat.q = KitQuat{-0.70710678f, 0, 0, 0.70710678f}; // the quad's +Z normal turned up
    KitShape* shape = KitActorCreateShape(*AsActor(floor), KitGeometry::Triangles(mesh, KitMeshScale()), *material);
    ASSERT_NE(nullptr, shape);
    KitShapeSetLocalPose(*shape, flat);
    KitSceneAddActor(*scene, *AsActor(floor));
    KitRigidDynamic* ball = KitCreateRigidDynamic(*physics, At(0, 1, 0));
    KitActorCreateShape(*AsActor(ball), KitGeometry::Sphere(0.25f), *material);
    KitBodyUpdateMassAndInertia(*ball, 1.0f);
    KitSceneAddActor(*scene, *AsActor(ball));
    Step(0.02f, 60);
    // The quad lies at z = -1, so turned up it is the plane y = -1.
    EXPECT_NEAR(-0.75f, Y(AsActor(ball)), 0.03f);
    EXPECT_EQ(nullptr, KitActorCreateShape(*AsActor(ball), KitGeometry::Triangles(mesh, KitMeshScale()), *material));
    KitReleaseTriangleMesh(mesh);
    KitReleaseConvexMesh(convex);
    KitReleaseCooking(cooking);
}

}  // namespace kit_joint_cooking_tests
