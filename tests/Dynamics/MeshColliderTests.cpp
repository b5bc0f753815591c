#include <cmath>

#include "Runtime/Dynamics/Joints.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicsKitServices.h"
#include "Runtime/Dynamics/PhysicsModule.h"
#include "Runtime/Dynamics/PhysicsQuery.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"
#include "Runtime/Graphics/MeshRenderer/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer/MeshRenderer.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Resources/UnusedAssetCollector.h"
#include "tests/Dynamics/DynamicsTestSupport.h"
#include "tests/Support/FlareOcclusion.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/StoredForm.h"

namespace mesh_collider_tests
{

namespace
{
Transform& TransformOf(GameObject* go)
{
    return *static_cast<Transform*>(go->QueryTransform());
}

Mesh* MakeMesh(const std::vector<Vector3f>& positions, const std::vector<uint32_t>& triangles)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    mesh->SetVertices(positions.data(), static_cast<uint32_t>(positions.size()));
    mesh->SetIndices(triangles.data(), static_cast<uint32_t>(triangles.size()), 0, kPrimitiveTriangles, 0, 0);
    return mesh;
}

Mesh* MakeCube()
{
    std::vector<Vector3f> p;
    for (int i = 0; i < 8; ++i)
        p.push_back(Vector3f(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f));
    Mesh* cube = MakeMesh(p, {0, 1, 2, 1, 3, 2, 4, 6, 5, 5, 6, 7, 0, 4, 1, 1, 4, 5, 2, 3, 6, 3, 7, 6, 0, 2, 4, 2, 6, 4, 1, 5, 3, 3, 5, 7});
    cube->SetName("Cube");
    return cube;
}

Mesh* MakeQuad()
{
    return MakeMesh({Vector3f(-10, 0, -10), Vector3f(-10, 0, 10), Vector3f(10, 0, 10), Vector3f(10, 0, -10)}, {0, 1, 2, 0, 2, 3});
}
}

class MeshColliderTest : public DynamicsTest
{
};

TEST_F(MeshColliderTest, BoxRestsOnATriangleMeshFloor)
{
    // A quad of two triangles given with six vertices (welded to four).
    Mesh* quad = MakeMesh({Vector3f(-10, 0, -10), Vector3f(-10, 0, 10), Vector3f(10, 0, 10), Vector3f(-10, 0, -10), Vector3f(10, 0, 10),
                           Vector3f(10, 0, -10)},
                          {0, 1, 2, 3, 4, 5});
    GameObject* floor = Make("MeshFloor", {"MeshCollider"}, Vector3f(0, 0, 0));
    MeshCollider* collider = floor->QueryComponent<MeshCollider>();
    collider->SetSharedMesh(quad);
    ASSERT_NE(nullptr, collider->GetShape());
    EXPECT_EQ(physkit::kGeometryTriangleMesh, physkit::KitShapeGetGeometryType(*collider->GetShape()));
    EXPECT_EQ(4u, physkit::KitTriangleMeshGetVertexCount(*physkit::KitShapeGetGeometry(*collider->GetShape()).triangleMesh));
    GameObject* box = Make("Box", {"BoxCollider", "Rigidbody"}, Vector3f(0, 2, 0));
    Step(150);
    EXPECT_NEAR(0.5f, TransformOf(box).GetPosition().y, 0.03f);
}

TEST_F(MeshColliderTest, ColliderHearsMeshDeletionTypedWithTheMesh)
{
    EXPECT_EQ(TypeOf<Mesh>(), kDidModifyMeshDelete.parameterType);
    EXPECT_TRUE(GetMessageHandler().HasMessageCallback(TypeOf<MeshCollider>()->runtimeTypeIndex,
                                                       kDidModifyMeshDelete.messageIndex));
}

TEST_F(MeshColliderTest, UnusedAssetCollectionKeepsTheCollidersMesh)
{
    Mesh* used = MakeCube();
    Mesh* loose = MakeCube();
    GameObject* go = Make("Rock", {"MeshCollider"}, Vector3f(0, 0, 0));
    go->QueryComponent<MeshCollider>()->SetSharedMesh(used);
    const int32_t usedID = used->GetInstanceID(), looseID = loose->GetInstanceID();
    CollectUnusedAssets(0);
    EXPECT_NE(nullptr, Object::IDToPointer(usedID));
    EXPECT_EQ(nullptr, Object::IDToPointer(looseID));
}

TEST_F(MeshColliderTest, ConvexMeshBodyFallsOntoTheFloor)
{
    MakeFloor();
    GameObject* toy = Make("Toy", {"MeshCollider", "Rigidbody"}, Vector3f(0, 3, 0));
    MeshCollider* collider = toy->QueryComponent<MeshCollider>();
    collider->SetConvex(true);
    collider->SetSharedMesh(MakeCube());
    ASSERT_NE(nullptr, collider->GetShape());
    EXPECT_EQ(physkit::kGeometryConvexMesh, physkit::KitShapeGetGeometryType(*collider->GetShape()));
    Step(150);
    EXPECT_NEAR(0.5f, TransformOf(toy).GetPosition().y, 0.03f);
}

TEST_F(MeshColliderTest, ConcaveMeshRulesForTriggersAndBodies)
{
    GameObject* go = Make("Concave", {"MeshCollider", "Rigidbody"}, Vector3f(0, 3, 0));
    MeshCollider* collider = go->QueryComponent<MeshCollider>();
    collider->SetSharedMesh(MakeCube());
    EXPECT_EQ(nullptr, collider->GetShape());
    collider->SetIsTrigger(true);
    EXPECT_EQ(1, CountLogs("Triggers on concave MeshColliders are not supported"));
    EXPECT_FALSE(collider->GetIsTrigger());
    Step(1);
    EXPECT_EQ(1, CountLogs("Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported"));
    // Logged at the step as an error naming the object and its mesh.
    const std::string expected = std::string(
        "Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported in Velmo 5.\nIf you want to use a non-convex mesh "
        "either make the Rigidbody kinematic or remove the Rigidbody component.") + " Scene hierarchy path \"Concave\", Mesh asset path \"\" Mesh name \"Cube\"";
    ASSERT_EQ(1, LogCapture::CountExactly(expected.c_str()));
    for (const CapturedLog& entry : LogCapture::Entries())
        if (entry.message == expected)
            EXPECT_EQ(kLogScriptingError, entry.mode);
}

TEST_F(MeshColliderTest, CollidersOfAMeshShareItsKitMeshUnlessTheScaleMustBeBaked)
{
    Mesh* cube = MakeCube();
    auto shapeOf = [](GameObject* go) { return physkit::KitShapeGetGeometry(*go->QueryComponent<MeshCollider>()->GetShape()); };
    auto make = [&](const char* name, const Vector3f& position, const Vector3f& scale) {
        GameObject* go = Make(name, {"MeshCollider"}, position);
        TransformOf(go).SetLocalScale(scale);
        MeshCollider* collider = go->QueryComponent<MeshCollider>();
        collider->SetConvex(true);
        collider->SetSharedMesh(cube);
        EXPECT_NE(nullptr, collider->GetShape()) << name;
        return go;
    };
    // Uniform (2, 2, 2) twice, and (1, 2, 1) without rotation: one shared
    // kit mesh, the scale in the geometry.
    GameObject* a = make("A", Vector3f(0, 0, 0), Vector3f(2, 2, 2));
    GameObject* b = make("B", Vector3f(5, 0, 0), Vector3f(2, 2, 2));
    GameObject* tall = make("Tall", Vector3f(10, 0, 0), Vector3f(1, 2, 1));
    EXPECT_TRUE(a->QueryComponent<MeshCollider>()->UsesSharedKitMesh());
    EXPECT_EQ(shapeOf(a).convexMesh, shapeOf(b).convexMesh);
    EXPECT_EQ(shapeOf(a).convexMesh, shapeOf(tall).convexMesh);
    EXPECT_EQ(2.0f, shapeOf(a).meshScaling.scale.y);
    EXPECT_EQ(2.0f, shapeOf(tall).meshScaling.scale.y);
    EXPECT_EQ(1.0f, shapeOf(tall).meshScaling.scale.x);
    EXPECT_EQ(1, GetCollisionMeshCacheCount());

    // A rotated child of a non-uniformly scaled parent is skewed: its own
    // mesh, scale baked in, mesh scale 1.
    GameObject* parent = Make("Parent", {}, Vector3f(0, 10, 0));
    TransformOf(parent).SetLocalScale(Vector3f(1, 3, 1));
    GameObject* skewed = make("Skewed", Vector3f(0, 10, 0), Vector3f(1, 1, 1));
    TransformOf(skewed).SetParent(&TransformOf(parent));
    TransformOf(skewed).SetLocalRotation(Quaternionf(0, 0, 0.38268343f, 0.92387953f));
    skewed->QueryComponent<MeshCollider>()->SetConvex(true);
    MeshCollider* skewedCollider = skewed->QueryComponent<MeshCollider>();
    EXPECT_FALSE(skewedCollider->UsesSharedKitMesh());
    EXPECT_NE(shapeOf(a).convexMesh, shapeOf(skewed).convexMesh);
    EXPECT_EQ(1.0f, shapeOf(skewed).meshScaling.scale.y);

    // Other cooking options cook their own too; a scale change on a shared
    // collider only rewrites the geometry's scale.
    Make("Dummy", {"SphereCollider", "Rigidbody"}, Vector3f(100, 0, 0));
    TransformOf(b).SetLocalScale(Vector3f(3, 3, 3));
    Step(1);
    EXPECT_EQ(shapeOf(a).convexMesh, shapeOf(b).convexMesh);
    EXPECT_EQ(3.0f, shapeOf(b).meshScaling.scale.x);

    // A changed mesh marks its cache stale and its colliders as modified:
    // their shapes stay, the cache keeps the kit mesh they share, and a
    // collider set to the mesh again cooks its own from the new data.
    physkit::KitConvexMesh* before = shapeOf(a).convexMesh;
    std::vector<Vector3f> bigger;
    for (int i = 0; i < 8; ++i)
        bigger.push_back(Vector3f(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f));
    cube->SetVertices(bigger.data(), 8);
    cube->NotifyObjectUsers(kDidModifyMesh);
    EXPECT_EQ(before, shapeOf(a).convexMesh);
    EXPECT_EQ(before, GetCollisionMeshCache(*cube).convex);
    EXPECT_TRUE(GetCollisionMeshCache(*cube).stale);
    a->QueryComponent<MeshCollider>()->SetSharedMesh(cube);
    ASSERT_NE(nullptr, a->QueryComponent<MeshCollider>()->GetShape());
    EXPECT_NE(before, shapeOf(a).convexMesh);
    EXPECT_FALSE(a->QueryComponent<MeshCollider>()->UsesSharedKitMesh());
    EXPECT_EQ(1.0f, shapeOf(a).meshScaling.scale.x);
    EXPECT_EQ(before, shapeOf(b).convexMesh);
    EXPECT_EQ(8u, physkit::KitConvexMeshGetVertexCount(*shapeOf(b).convexMesh));
    // Pre-cooking finds the slot filled and leaves the cache stale.
    PrecookCollisionMeshes(*cube, 2);
    b->QueryComponent<MeshCollider>()->SetSharedMesh(cube);
    EXPECT_FALSE(b->QueryComponent<MeshCollider>()->UsesSharedKitMesh());
    DestroyObjectImmediate(cube);
    EXPECT_EQ(nullptr, a->QueryComponent<MeshCollider>()->GetShape());
    EXPECT_EQ(0, GetCollisionMeshCacheCount());
}

// A mirrored scale cannot ride in a mesh's geometry: the collider cooks
// its own mesh with the mirror baked in, and rays find it where it is: a
// unit cube's hull side on from x = 5, a one-sided floor from 5 above the
// side it faces once mirrored (below when Y is mirrored).
TEST_F(MeshColliderTest, AMirroredMeshIsCookedWithItsScaleBakedIn)
{
    const Vector3f mirrors[] = {Vector3f(-1, 1, 1), Vector3f(-2, -2, 2), Vector3f(-2, -2, -2)};
    Mesh* cube = MakeCube();
    Mesh* floor = MakeQuad();
    for (bool convex : {true, false})
    {
        for (const Vector3f& scale : mirrors)
        {
            SCOPED_TRACE(testing::Message() << (convex ? "hull " : "floor ") << scale.x << " " << scale.y << " " << scale.z);
            GameObject* go = Make("Mirrored", {"MeshCollider"}, Vector3f(0, 0, 0));
            TransformOf(go).SetLocalScale(scale);
            MeshCollider* collider = go->QueryComponent<MeshCollider>();
            collider->SetConvex(convex);
            collider->SetSharedMesh(convex ? cube : floor);
            EXPECT_FALSE(collider->UsesSharedKitMesh());
            if (collider->GetShape())
                EXPECT_EQ(1.0f, physkit::KitShapeGetGeometry(*collider->GetShape()).meshScaling.scale.x);
            const float side = scale.y < 0 ? -1.0f : 1.0f;
            const Ray ray = convex ? Ray{Vector3f(5, 0, 0), Vector3f(-1, 0, 0)} : Ray{Vector3f(3, 5 * side, 3), Vector3f(0, -side, 0)};
            RaycastHit hit = {};
            EXPECT_TRUE(PhysicsQuery::Raycast(ray, 10, -1, 0, hit));
            EXPECT_NEAR(convex ? 5 - 0.5f * std::fabs(scale.x) : 5.0f, hit.distance, 0.01f);
            DestroyObjectImmediate(go);
        }
    }
}

// A disabled concave collider on a dynamic body has no shape and reports
// nothing: the message it queued goes with its links.
TEST_F(MeshColliderTest, ADisabledConcaveColliderDropsItsQueuedMessage)
{
    GameObject* go = Make("Concave", {"MeshCollider", "Rigidbody"}, Vector3f(0, 3, 0));
    MeshCollider* collider = go->QueryComponent<MeshCollider>();
    collider->SetSharedMesh(MakeCube());
    collider->SetEnabled(false);
    Step(1);
    EXPECT_EQ(0, CountLogs("Non-convex MeshCollider with non-kinematic Rigidbody"));
    collider->SetEnabled(true);
    Step(1);
    EXPECT_EQ(1, CountLogs("Non-convex MeshCollider with non-kinematic Rigidbody"));
}

// A mesh with vertices but no primitives gives no shape, convex or not,
// and nothing is cooked or reported.
// The closest point on a convex hull is found like that on a primitive; a
// concave mesh is refused with the warning and gives the point back.
TEST_F(MeshColliderTest, ClosestPointWorksOnConvexMeshesAndRefusesConcaveOnes)
{
    const char* kRefused =
        "Physics.ClosestPoint can only be used with a BoxCollider, SphereCollider, CapsuleCollider and a convex MeshCollider.";
    struct Case
    {
        bool convex;
        Vector3f query;
        Vector3f expected;
        int warnings;
    };
    const Case cases[] = {
        {true, Vector3f(5, 0, 0), Vector3f(2.5f, 0, 0), 0},
        {true, Vector3f(2, 2.25f, 0), Vector3f(2, 0.5f, 0), 0},
        {true, Vector3f(2.1f, 0, 0), Vector3f(2.1f, 0, 0), 0}, // inside
        {false, Vector3f(5, 0, 0), Vector3f(5, 0, 0), 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.convex ? "convex" : "concave");
        GameObject* go = Make("Hull", {"MeshCollider"}, Vector3f(2, 0, 0));
        MeshCollider* collider = go->QueryComponent<MeshCollider>();
        collider->SetConvex(c.convex);
        collider->SetSharedMesh(MakeCube());
        ASSERT_NE(nullptr, collider->GetShape());
        LogCapture::Clear();
        const Vector3f closest =
            PhysicsQuery::ClosestPoint(*collider, TransformOf(go).GetPosition(), TransformOf(go).GetRotation(), c.query);
        EXPECT_NEAR(c.expected.x, closest.x, 1e-3f);
        EXPECT_NEAR(c.expected.y, closest.y, 1e-3f);
        EXPECT_NEAR(c.expected.z, closest.z, 1e-3f);
        EXPECT_EQ(c.warnings, LogCapture::Count(kRefused));
        DestroyObjectImmediate(go);
    }
}

TEST_F(MeshColliderTest, AMeshWithoutPrimitivesGivesNoShape)
{
    std::vector<Vector3f> points;
    for (int i = 0; i < 8; ++i)
        points.push_back(Vector3f(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f));
    Mesh* cloud = MakeMesh(points, {});
    ASSERT_EQ(8u, cloud->GetVertexCount());
    for (bool convex : {true, false})
    {
        GameObject* go = Make(convex ? "Hull" : "Triangles", {"MeshCollider"}, Vector3f(0, 0, 0));
        MeshCollider* collider = go->QueryComponent<MeshCollider>();
        collider->SetConvex(convex);
        collider->SetSharedMesh(cloud);
        EXPECT_EQ(nullptr, collider->GetShape()) << convex;
    }
    EXPECT_EQ(0, GetCollisionMeshCacheCount());
    EXPECT_EQ(0, CountLogs(""));
}

// A mesh whose data left the CPU is named in the error, and an instanced
// one by the place of the object it was made for.
TEST_F(MeshColliderTest, AnInaccessibleMeshIsNamedWithItsOwnersPlace)
{
    GameObject* parent = Make("Cave", {}, Vector3f(0, 0, 0));
    GameObject* rock = Make("Rock", {"MeshFilter"}, Vector3f(0, 0, 0));
    TransformOf(rock).SetParent(&TransformOf(parent));
    Mesh* asset = MakeCube();
    Mesh* instanced = Mesh::InstantiateForComponent(asset, *rock->QueryComponent<MeshFilter>());
    const std::string prefix = "CollisionMeshData couldn't be created because the mesh has been marked as non-accessible. ";
    const struct
    {
        Mesh* mesh;
        std::string details;
    } cases[] = {
        {asset, "Mesh asset path \"\" Mesh name \"Cube\""},
        {instanced, "Scene hierarchy path \"Cave/Rock\", Mesh asset path \"\" Mesh name \"Cube Instance\""},
    };
    for (const auto& c : cases)
    {
        c.mesh->SetIsReadable(false);
        dynamic_array<Vector3f> vertices(kMemTempAlloc);
        dynamic_array<uint32_t> indices(kMemTempAlloc), remap(kMemTempAlloc);
        EXPECT_FALSE(ExtractCollisionMeshData(*c.mesh, vertices, indices, remap, 0));
        EXPECT_EQ(1, LogCapture::CountExactly((prefix + c.details).c_str())) << c.details;
    }
}

namespace
{

// The stored cooking fields of a mesh collider, as a file gives them.
struct StoredCooking
{
    int32_t m_CookingOptions = 14;
    float m_SkinWidth = 0.01f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        TRANSFER(m_CookingOptions);
        TRANSFER(m_SkinWidth);
    }
};
}

// A non-convex collider on a body follows the body's kinematic state: a
// triangle shape while kinematic, none (and the message) while dynamic.
TEST_F(MeshColliderTest, ATriangleMeshFollowsItsBodyBetweenKinematicAndDynamic)
{
    GameObject* floor = Make("Floor", {"Rigidbody", "MeshCollider"}, Vector3f(0, 0, 0));
    Rigidbody* body = floor->QueryComponent<Rigidbody>();
    body->SetUseGravity(false);
    MeshCollider* collider = floor->QueryComponent<MeshCollider>();
    collider->SetSharedMesh(MakeQuad());
    EXPECT_EQ(nullptr, collider->GetShape()) << "a dynamic body";
    body->SetIsKinematic(true);
    ASSERT_NE(nullptr, collider->GetShape());
    GameObject* box = Make("Box", {"BoxCollider", "Rigidbody"}, Vector3f(0, 2, 0));
    Step(150);
    EXPECT_NEAR(0.5f, TransformOf(box).GetPosition().y, 0.03f);

    body->SetIsKinematic(false);
    EXPECT_EQ(nullptr, collider->GetShape());
    Step(1);
    EXPECT_EQ(1, CountLogs("Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported"));
    Step(30);
    EXPECT_LT(TransformOf(box).GetPosition().y, 0.0f) << "the box falls through";

    body->SetIsKinematic(true);
    TransformOf(box).SetPosition(Vector3f(0, 2, 0));
    box->QueryComponent<Rigidbody>()->SetVelocity(Vector3f(0, 0, 0));
    Step(150);
    EXPECT_NEAR(0.5f, TransformOf(box).GetPosition().y, 0.03f) << "kinematic again";
}

namespace
{
struct StoredKinematic
{
    bool m_IsKinematic = false;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_IsKinematic);
    }
};

void LoadKinematic(Rigidbody& body, bool kinematic)
{
    StoredKinematic stored;
    stored.m_IsKinematic = kinematic;
    TypeTree tree;
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    WriteWithTypeTree(stored, "Rigidbody", tree, bytes);
    ASSERT_TRUE(ReadThroughTypeTree(tree, bytes, body));
    body.AwakeAfterLoad(kDefaultAwakeFromLoad);
}
}

// A kinematic state loaded onto a live body switches it as the setter does:
// the triangle shape comes and goes, and a body let go falls at once.
TEST_F(MeshColliderTest, ALoadedKinematicStateRebuildsTheShapesOfItsBody)
{
    GameObject* go = Make("Floor", {"Rigidbody", "MeshCollider"}, Vector3f(0, 0, 0));
    Rigidbody* body = go->QueryComponent<Rigidbody>();
    MeshCollider* collider = go->QueryComponent<MeshCollider>();
    collider->SetSharedMesh(MakeQuad());
    ASSERT_EQ(nullptr, collider->GetShape());
    LoadKinematic(*body, true);
    ASSERT_NE(nullptr, collider->GetShape());
    Step(60);
    EXPECT_EQ(0.0f, TransformOf(go).GetPosition().y);
    LoadKinematic(*body, false);
    EXPECT_EQ(nullptr, collider->GetShape());
    Step(10);
    EXPECT_LT(TransformOf(go).GetPosition().y, -0.1f);
}

// Added at run time beside a mesh filter, a collider takes the filter's mesh.
TEST_F(MeshColliderTest, AColliderAddedBesideAMeshFilterCollidesWithItsMesh)
{
    GameObject* floor = Make("Floor", {"MeshFilter"}, Vector3f(0, 0, 0));
    Mesh* quad = MakeQuad();
    floor->QueryComponent<MeshFilter>()->SetSharedMesh(quad);
    ASSERT_NE(nullptr, AddComponentByName(*floor, "MeshCollider", nullptr));
    MeshCollider* collider = floor->QueryComponent<MeshCollider>();
    EXPECT_EQ(quad, collider->GetSharedMesh());
    ASSERT_NE(nullptr, collider->GetShape());
    GameObject* box = Make("Box", {"BoxCollider", "Rigidbody"}, Vector3f(0, 2, 0));
    Step(150);
    EXPECT_NEAR(0.5f, TransformOf(box).GetPosition().y, 0.03f);
}

// Stored cooking options with bit 0 inflate a convex hull by the skin width;
// a new skin width rebuilds it.
TEST_F(MeshColliderTest, AnInflatedHullGrowsByTheSkinWidth)
{
    GameObject* floor = Make("Hull", {"MeshCollider"}, Vector3f(0, 0, 0));
    TransformOf(floor).SetLocalScale(Vector3f(20, 1, 20));
    MeshCollider* collider = floor->QueryComponent<MeshCollider>();
    StoredCooking stored;
    stored.m_CookingOptions = 15;
    stored.m_SkinWidth = 0.25f;
    TypeTree tree;
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    WriteWithTypeTree(stored, "MeshCollider", tree, bytes);
    ASSERT_TRUE(ReadThroughTypeTree(tree, bytes, *collider));
    EXPECT_EQ(15, collider->GetCookingOptions());
    collider->SetConvex(true);
    collider->SetSharedMesh(MakeCube());
    ASSERT_NE(nullptr, collider->GetShape());
    EXPECT_FALSE(collider->UsesSharedKitMesh());
    GameObject* box = Make("Box", {"BoxCollider", "Rigidbody"}, Vector3f(0, 3, 0));
    Step(150);
    EXPECT_NEAR(1.25f, TransformOf(box).GetPosition().y, 0.04f);

    collider->SetSkinWidth(0.75f);
    TransformOf(box).SetPosition(Vector3f(0, 3, 0));
    Step(150);
    EXPECT_NEAR(1.75f, TransformOf(box).GetPosition().y, 0.04f);
    // The cooking's own parameters are given back after each cook.
    EXPECT_EQ(0.025f, physkit::KitCookingGetSettings(*GetKitCooking()).skinWidth);

    // A width loaded onto the live collider rebuilds the hull as it wakes.
    stored.m_SkinWidth = 0.5f;
    TypeTree reloadTree;
    dynamic_array<UInt8> reloadBytes(kMemTempAlloc);
    WriteWithTypeTree(stored, "MeshCollider", reloadTree, reloadBytes);
    ASSERT_TRUE(ReadThroughTypeTree(reloadTree, reloadBytes, *collider));
    collider->AwakeAfterLoad(kDefaultAwakeFromLoad);
    TransformOf(box).SetPosition(Vector3f(0, 3, 0));
    Step(150);
    EXPECT_NEAR(1.5f, TransformOf(box).GetPosition().y, 0.04f);
}

namespace
{
// A mesh's stored cooked collision bytes, as a file gives them.
struct StoredCookedMesh
{
    dynamic_array<UInt8> m_BakedConvexCollisionMesh{kMemTempAlloc};
    dynamic_array<UInt8> m_BakedTriangleCollisionMesh{kMemTempAlloc};
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_BakedConvexCollisionMesh);
        transfer.Align();
        TRANSFER(m_BakedTriangleCollisionMesh);
        transfer.Align();
    }
};
}

// The mesh keeps its shared kit meshes in step with itself whether or not
// a collider uses it: stale when its geometry changes, released when it
// goes, cooked as it wakes when its usage flags ask, filled from the cooked
// bytes it was stored with.
TEST_F(MeshColliderTest, AMeshDrivesItsSharedKitMeshesWithoutColliders)
{
    Mesh* cube = MakeCube();
    GameObject* first = Make("First", {"MeshCollider"}, Vector3f(0, 0, 0));
    first->QueryComponent<MeshCollider>()->SetConvex(true);
    first->QueryComponent<MeshCollider>()->SetSharedMesh(cube);
    ASSERT_TRUE(first->QueryComponent<MeshCollider>()->UsesSharedKitMesh());
    DestroyObjectImmediate(first);
    std::vector<Vector3f> bigger;
    for (int i = 0; i < 8; ++i)
        bigger.push_back(Vector3f(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f));
    cube->SetVertices(bigger.data(), 8);
    GameObject* second = Make("Second", {"MeshCollider"}, Vector3f(0, 0, 0));
    MeshCollider* collider = second->QueryComponent<MeshCollider>();
    collider->SetConvex(true);
    collider->SetSharedMesh(cube);
    ASSERT_NE(nullptr, collider->GetShape());
    EXPECT_FALSE(collider->UsesSharedKitMesh()) << "the cached hull is the old cube's";
    DestroyObjectImmediate(second);
    DestroyObjectImmediate(cube);
    EXPECT_EQ(0, GetCollisionMeshCacheCount());

    Mesh* flagged = MakeCube();
    flagged->SetMeshUsageFlags(6);
    flagged->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_NE(nullptr, GetCollisionMeshCache(*flagged).convex);
    EXPECT_NE(nullptr, GetCollisionMeshCache(*flagged).triangles);

    StoredCookedMesh stored;
    GetIPhysics()->CookMeshToBytes(*flagged, true, false, false, stored.m_BakedConvexCollisionMesh);
    ASSERT_FALSE(stored.m_BakedConvexCollisionMesh.empty());
    Mesh* baked = MakeCube();
    TypeTree tree;
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    WriteWithTypeTree(stored, "Mesh", tree, bytes);
    ASSERT_TRUE(ReadThroughTypeTree(tree, bytes, *baked));
    const CollisionMeshCache& cache = GetCollisionMeshCache(*baked);
    ASSERT_NE(nullptr, cache.convex);
    EXPECT_EQ(8u, physkit::KitConvexMeshGetVertexCount(*cache.convex));
    EXPECT_EQ(nullptr, cache.triangles);
    DestroyObjectImmediate(flagged);
    DestroyObjectImmediate(baked);
    EXPECT_EQ(0, GetCollisionMeshCacheCount());
}

TEST_F(MeshColliderTest, CookedBytesReadBackAndAFailedHullIsReported)
{
    PhysicsModule* module = GetIPhysics();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    Mesh* cube = MakeCube();
    for (bool convex : {true, false})
    {
        module->CookMeshToBytes(*cube, convex, false, false, bytes);
        ASSERT_FALSE(bytes.empty()) << convex;
        physkit::KitObject* kitMesh = module->CreateKitMeshFromCookedData(convex, bytes.data(), static_cast<uint32_t>(bytes.size()));
        ASSERT_NE(nullptr, kitMesh) << convex;
        if (convex)
            module->ReleaseKitConvexMesh(kitMesh);
        else
            module->ReleaseKitMesh(kitMesh);
    }

    // A point the kit refuses gives no hull: the mesh named in the error,
    // the bytes emptied and the cooking's settings left as they were.
    Mesh* quad = MakeMesh({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(std::nanf(""), 0, 1), Vector3f(0, 1, 0)}, {0, 1, 2, 0, 2, 3});
    quad->SetName("Flat");
    const physkit::KitCookingSettings before = physkit::KitCookingGetSettings(*GetKitCooking());
    const char* text = "Failed to create Convex Mesh from source mesh \"Flat\". Source mesh is likely have too many smooth surface "
                       "regions. Please reduce the surface smoothness of the source mesh. Alternatively turn on Inflate Mesh and "
                       "increase the Skin Width sufficiently for this mesh.";
    module->CookMeshToBytes(*quad, true, false, false, bytes);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(nullptr, CreateKitMesh(*quad, true, 1, nullptr, 0, 0.2f));
    EXPECT_EQ(2, LogCapture::CountExactly(text));
    const physkit::KitCookingSettings& after = physkit::KitCookingGetSettings(*GetKitCooking());
    EXPECT_EQ(before.skinWidth, after.skinWidth);
    EXPECT_EQ(before.meshSpeedChoice, after.meshSpeedChoice);
    EXPECT_EQ(before.meshPreparationFlags, after.meshPreparationFlags);
}

// The module cooks a kit mesh from a mesh with the caller's options, the
// caller owning it.
TEST_F(MeshColliderTest, TheModuleCooksAKitMeshWithTheCallersOptions)
{
    PhysicsModule* module = GetIPhysics();
    Mesh* cube = MakeCube();
    physkit::KitObject* hull = module->CreateKitMesh(*cube, true, kDefaultMeshCookingOptions, nullptr, 0, 0.0f);
    ASSERT_NE(nullptr, hull);
    EXPECT_EQ(8u, physkit::KitConvexMeshGetVertexCount(*physkit::KitObjectAsConvexMesh(hull)));
    module->ReleaseKitConvexMesh(hull);
    physkit::KitObject* triangles = module->CreateKitMesh(*cube, false, kDefaultMeshCookingOptions, nullptr, 0, 0.0f);
    ASSERT_NE(nullptr, triangles);
    EXPECT_EQ(12u, physkit::KitTriangleMeshGetTriangleCount(*physkit::KitObjectAsTriangleMesh(triangles)));
    module->ReleaseKitMesh(triangles);
}

// A ray on a triangle mesh reports the triangle in the mesh's own order and
// the barycentric coordinates of the point on it, from the scene and from
// the collider's own cast alike; a capsule cast has none.
TEST_F(MeshColliderTest, RayHitsOnATriangleMeshNameTheTriangleAndWhereOnIt)
{
    GameObject* floor = Make("Floor", {"MeshCollider"}, Vector3f(0, 0, 0));
    MeshCollider* collider = floor->QueryComponent<MeshCollider>();
    collider->SetSharedMesh(MakeQuad());
    struct Case
    {
        float x, z;
        int triangle;
        float u, v;
    };
    for (const Case& c : {Case{-5, 5, 0, 0.5f, 0.25f}, Case{5, -5, 1, 0.25f, 0.5f}})
    {
        const Ray ray{Vector3f(c.x, 5, c.z), Vector3f(0, -1, 0)};
        RaycastHit hit;
        ASSERT_TRUE(PhysicsQuery::Raycast(ray, 10, -1, 0, hit)) << c.x;
        EXPECT_EQ(c.triangle, hit.triangleIndex);
        EXPECT_NEAR(c.u, hit.barycentric.x, 1e-5f);
        EXPECT_NEAR(c.v, hit.barycentric.y, 1e-5f);
        const dynamic_array<RaycastHit>& all = PhysicsQuery::RaycastAll(ray, 10, -1, 0);
        ASSERT_EQ(1u, all.size());
        EXPECT_NEAR(c.u, all[0].barycentric.x, 1e-5f);
        EXPECT_NEAR(c.v, all[0].barycentric.y, 1e-5f);
        RaycastHit own;
        ASSERT_TRUE(collider->Raycast(ray.origin, ray.direction, own, 10)) << c.x;
        EXPECT_EQ(c.triangle, own.triangleIndex);
        EXPECT_NEAR(c.u, own.barycentric.x, 1e-5f);
        EXPECT_NEAR(c.v, own.barycentric.y, 1e-5f);
    }
    RaycastHit swept;
    ASSERT_TRUE(PhysicsQuery::CapsuleCast(Vector3f(-5, 5, 5), Vector3f(-5, 5, 5), 0.5f, Vector3f(0, -1, 0), 10, -1, 0, swept));
    EXPECT_EQ(Vector2f(0, 0), swept.barycentric);
}

class RendererFitTest : public DynamicsTest
{
protected:
    void RegisterMoreClasses() override
    {
        RegisterCameraModuleClasses();
        RegisterTextureClasses();
        Shader::RegisterClass();
        ScriptMapper::RegisterClass();
        Material::RegisterClass();
        PlayerSettings::RegisterClass();
        RegisterMeshRendererClasses();
    }
};

TEST_F(RendererFitTest, PrimitiveCollidersAddedBesideARendererFitItsBounds)
{
    // Bounds from (-1, 0, -0.5) to (3, 2, 1.5): centre (1, 1, 0.5), extents (2, 1, 1).
    Mesh* mesh = MakeMesh({Vector3f(-1, 0, -0.5f), Vector3f(3, 2, 1.5f), Vector3f(3, 0, -0.5f)}, {0, 1, 2});
    mesh->RecalculateBounds();
    GameObject* go = Make("Drawn", {"MeshFilter", "MeshRenderer"}, Vector3f(0, 0, 0));
    go->QueryComponent<MeshFilter>()->SetSharedMesh(mesh);
    AddComponentByName(*go, "BoxCollider", nullptr);
    AddComponentByName(*go, "SphereCollider", nullptr);
    AddComponentByName(*go, "CapsuleCollider", nullptr);
    const BoxCollider& box = *go->QueryComponent<BoxCollider>();
    EXPECT_EQ(Vector3f(4, 2, 2), box.GetSize());
    EXPECT_EQ(Vector3f(1, 1, 0.5f), box.GetCenter());
    const SphereCollider& sphere = *go->QueryComponent<SphereCollider>();
    EXPECT_EQ(2.0f, sphere.GetRadius());
    EXPECT_EQ(Vector3f(1, 1, 0.5f), sphere.GetCenter());
    const CapsuleCollider& capsule = *go->QueryComponent<CapsuleCollider>();
    EXPECT_EQ(2.0f, capsule.GetRadius());
    EXPECT_EQ(2.0f, capsule.GetHeight());
    EXPECT_EQ(1, capsule.GetDirection());
    EXPECT_EQ(Vector3f(1, 1, 0.5f), capsule.GetCenter());
    // A joint hangs from the top of the bounds.
    AddComponentByName(*go, "Rigidbody", nullptr);
    AddComponentByName(*go, "HingeJoint", nullptr);
    EXPECT_EQ(Vector3f(0, 2, 0), go->QueryComponent<HingeJoint>()->GetAnchor());
}

}  // namespace mesh_collider_tests

namespace mesh_collider_tests
{
// Flares test for occlusion through the physics module's ray test.
TEST_F(RendererFitTest, AFlareBehindAColliderFadesOut)
{
    GetScreenManager().SetScreenSize(1024, 768);
    GameObject* eye = Make("Eye", {"Camera", "FlareLayer"}, Vector3f(0, 0, 0));
    ASSERT_NE(nullptr, Make("Wall", {"BoxCollider"}, Vector3f(0, 0, 5)));
    ExpectOnlyTheFlareBehindTheWallHidden(*eye->QueryComponent<Camera>());
}
} // namespace mesh_collider_tests
