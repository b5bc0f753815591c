#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "tests/Dynamics/DynamicsTestSupport.h"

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
    return MakeMesh(p, {0, 1, 2, 1, 3, 2, 4, 6, 5, 5, 6, 7, 0, 4, 1, 1, 4, 5, 2, 3, 6, 3, 7, 6, 0, 2, 4, 2, 6, 4, 1, 5, 3, 3, 5, 7});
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
    EXPECT_EQ(4u, physkit::KitTriangleMeshGetNbVertices(*physkit::KitShapeGetGeometry(*collider->GetShape()).triangleMesh));
    GameObject* box = Make("Box", {"BoxCollider", "Rigidbody"}, Vector3f(0, 2, 0));
    Step(150);
    EXPECT_NEAR(0.5f, TransformOf(box).GetPosition().y, 0.03f);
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
}
