// Projector matrices and the render node a projector adds for its receivers.

#include "Runtime/Allocator/PageAllocator.h"
#include "Runtime/Camera/ProjectorRendering.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "tests/Lighting/LightingTestSupport.h"

// Feeds orthographic projectors to CalculateProjectorMatrices and AddProjectorRenderNode and
// compares the matrices, the node and its receiver list with values worked out by hand. The first
// test needs no fixture and reads points through the matrices. The second uses one camera, one
// material and one node array for all its calls, so each camera change is undone before the next
// case, and the node's material reference is given back before the material is destroyed.
TEST(ProjectorMatrices, TheFrustumMapsOntoTextureSpaceAndDepthOntoX)
{
    Projector projector;
    projector.orthographic = true;
    projector.orthographicSize = 2.0f;
    projector.aspectRatio = 1.5f;
    projector.nearClip = 1.0f;
    projector.farClip = 11.0f;
    ProjectorNodeData data;
    // False does not mean an empty result here: the matrices are filled all the same, and the rest
    // of the test reads them.
    EXPECT_FALSE(CalculateProjectorMatrices(projector, nullptr, data));

    // Half height 2 and half width 2 * 1.5 = 3 give x -3..3 and y -2..2. So (1.5, -1) maps to u =
    // (1.5 + 3) / 6 = 0.75 and v = (-1 + 2) / 4 = 0.25.
    struct Case
    {
        Vector3f point;
        float u, v;
    } const cases[] = {{Vector3f(-3, -2, 6), 0, 0}, {Vector3f(3, 2, 6), 1, 1}, {Vector3f(0, 0, 6), 0.5f, 0.5f},
                       {Vector3f(1.5f, -1, 6), 0.75f, 0.25f}};
    for (const Case& c : cases)
    {
        const Vector3f uv = data.matrices.projector.MultiplyPoint3(c.point);
        EXPECT_NEAR(c.u, uv.x, 1e-5f) << c.point.x;
        EXPECT_NEAR(c.v, uv.y, 1e-5f) << c.point.y;
    }
    // Distance over far, and 0..1 from near to far, both in x.
    EXPECT_NEAR(6.0f / 11.0f, data.matrices.distance.MultiplyPoint3(Vector3f(0, 0, 6)).x, 1e-5f);
    // (6 - 1) / (11 - 1) = 0.5, counted from the near plane, while the distance above counts from
    // the projector itself.
    EXPECT_NEAR(0.5f, data.matrices.clip.MultiplyPoint3(Vector3f(0, 0, 6)).x, 1e-5f);
    EXPECT_NEAR(0.0f, data.matrices.clip.MultiplyPoint3(Vector3f(0, 0, 1)).x, 1e-5f);
}

TEST_F(LightingTest, AProjectorBecomesOneNodeOverTheReceiversInItsFrustum)
{
    Camera* camera = MakeCamera();
    Material* material = NewTestObject<Material>();
    Projector projector;
    projector.orthographic = true;
    projector.orthographicSize = 2.0f;
    projector.nearClip = 0.5f;
    projector.farClip = 20.0f;
    projector.material = material;
    projector.ignoreLayers = 1u << 4;

    // Slots 0 to 2 are possible receivers; slot 3 stays free for the projector's own node.
    RenderNode nodes[4] = {};
    nodes[0].worldBounds = AABB(Vector3f(0, 0, 5), Vector3f(1, 1, 1));    // inside
    nodes[1].worldBounds = AABB(Vector3f(30, 0, 5), Vector3f(1, 1, 1));   // beside the frustum
    nodes[2].worldBounds = AABB(Vector3f(0.5f, 0, 8), Vector3f(1, 1, 1)); // inside, on an ignored layer
    nodes[2].layer = 4;
    PageAllocator allocator("ProjectorTest", kMemRenderer);
    LinearPageBuffer buffer(allocator);

    // No material, and a layer the camera does not render: no node.
    Projector bare = projector;
    bare.material = nullptr;
    EXPECT_FALSE(AddProjectorRenderNode(7, 3, bare, nodes, 3, buffer, *camera));
    camera->SetCullingMask(~1u);
    EXPECT_FALSE(AddProjectorRenderNode(7, 3, projector, nodes, 3, buffer, *camera));
    camera->SetCullingMask(~0u);

    // A camera bound to a scene keeps a projector of a scene sharing its mask.
    RuntimeScene scene(kMemSceneManager, 1);
    Transform* placed = static_cast<Transform*>(camera->GetGameObject().QueryTransform());
    ASSERT_NE(nullptr, placed);
    placed->SetSceneInternal(&scene);
    camera->SetSceneBinding(&scene);
    projector.transform = placed;
    // Kept in a local, not asserted at once: a failing ASSERT leaves the function, and the camera
    // and transform must first let go of the scene, which is a local too.
    const bool added = AddProjectorRenderNode(7, 3, projector, nodes, 3, buffer, *camera);
    camera->SetSceneBinding(nullptr);
    placed->SetSceneInternal(nullptr);
    projector.transform = nullptr;
    ASSERT_TRUE(added);
    const RenderNode& node = nodes[3];
    EXPECT_EQ(kRenderNodeProjection, node.nodeKind);
    EXPECT_EQ(7u, node.kindValue);
    EXPECT_EQ(&DrawProjectorNode, node.drawSingle);
    const ProjectorNodeData* data = static_cast<const ProjectorNodeData*>(node.kindData);
    ASSERT_NE(nullptr, data);
    ASSERT_EQ(1u, data->receiverCount);
    EXPECT_EQ(0u, data->receivers[0]);
    EXPECT_EQ(material, data->material);
    EXPECT_NE(nullptr, data->sharedMaterial);

    // Nothing inside: no node, and the material reference is not kept.
    Projector away = projector;
    // The receivers stay where they are; with every layer bit ignored, none of them qualifies.
    away.ignoreLayers = ~0u;
    EXPECT_FALSE(AddProjectorRenderNode(8, 3, away, nodes, 3, buffer, *camera));
    // No draw runs here to give back the node's reference, so the test does. This relies on the
    // refused call having left slot 3 as the accepted one wrote it.
    if (data->sharedMaterial)
    {
        ProjectorNodeData* mutableData = static_cast<ProjectorNodeData*>(nodes[3].kindData);
        mutableData->sharedMaterial->Release();
        mutableData->sharedMaterial = nullptr;
    }
    DestroyObject(material);
}
