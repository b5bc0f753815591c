// Projectors through a whole camera render: the projector component's
// projection node draws the receivers inside its frustum again with its
// material, in the queue order of the forward loop.

#include "Runtime/Camera/ProjectorRendering.h"

#include <vector>

#include "Runtime/Allocator/PageAllocator.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Camera/QuadSceneSupport.h"

namespace
{
class ProjectorDrawTest : public RenderLoopTest
{
protected:
    // Looking along +z from (x, 0, 0): an orthographic frustum 2 * size
    // wide, out to 20.
    ProjectorComponent* MakeProjector(float x, float size, const ColorRGBAf& color, int layer = 0)
    {
        GameObject* go = CreateGameObjectWithComponents("Projector", {"Transform", "Projector"});
        go->SetLayer(layer);
        go->QueryComponent<Transform>()->SetPosition(Vector3f(x, 0, 0));
        ProjectorComponent* projector = go->QueryComponent<ProjectorComponent>();
        projector->m_Orthographic = true;
        projector->m_OrthographicSize = size;
        projector->m_FarClipPlane = 20.0f;
        Material* material = Material::CreateMaterial(m_Transparent, 0);
        material->SetColor(PropertyNameToID("_Color"), color);
        projector->m_Material = material;
        return projector;
    }
};
}

TEST_F(ProjectorDrawTest, AProjectorDrawsItsReceiversAgainWithItsMaterial)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no GLES device";
    // Two red quads at depth 10, left and right of the view centre; the
    // projector covers x in [0, 4] only.
    MakeQuad("Left", Vector3f(-2, 0, 10), 2.0f, kRed);
    TestRenderer* right = MakeQuad("Right", Vector3f(2, 0, 10), 2.0f, kRed);
    ProjectorComponent* projector = MakeProjector(2.0f, 2.0f, kGreen);
    EXPECT_EQ(1, GetEnabledProjectorCount());
    const int leftX = kWidth / 2 - 11, rightX = kWidth / 2 + 11;
    RenderFrame();
    ExpectPixel(leftX, kHeight / 2, 255, 0, 0);
    ExpectPixel(rightX, kHeight / 2, 0, 255, 0);
    ExpectPixel(2, 2, 0, 0, 128);

    // A receiver on an ignored layer keeps its own colour.
    right->GetGameObject().SetLayer(3);
    right->OnLayersChanged();
    projector->m_IgnoreLayers = 1u << 3;
    RenderFrame();
    ExpectPixel(rightX, kHeight / 2, 255, 0, 0);
    projector->m_IgnoreLayers = 0;

    // A projector on a layer the camera does not render adds no node; a
    // disabled one is out of the map.
    projector->GetGameObject().SetLayer(4);
    m_Camera->SetCullingMask(~(1u << 4));
    RenderFrame();
    ExpectPixel(rightX, kHeight / 2, 255, 0, 0);
    m_Camera->SetCullingMask(~0u);
    RenderFrame();
    ExpectPixel(rightX, kHeight / 2, 0, 255, 0);
    projector->SetEnabled(false);
    EXPECT_EQ(0, GetEnabledProjectorCount());
    RenderFrame();
    ExpectPixel(rightX, kHeight / 2, 255, 0, 0);
}

namespace
{
std::vector<uint32_t> s_ProjectorReceiverSubMeshes;
void RecordProjectorReceiverSubMesh(const RenderNodeQueue&, uint32_t, int32_t, uint32_t subMesh)
{
    s_ProjectorReceiverSubMeshes.push_back(subMesh);
}
}

TEST_F(ProjectorDrawTest, AStaticBatchedReceiverDrawsOnlyItsOwnSubMeshes)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no GLES device";
    // Three materials over a batch range of two sub-meshes starting at 5:
    // the third material draws the range's last sub-mesh again.
    ProjectorComponent* projector = MakeProjector(0.0f, 2.0f, kGreen);
    RenderNodeQueue queue(kMemRenderer);
    queue.GetNodeArray().resize(2);
    queue.SetCounts(1, 1);
    RenderNode& receiver = queue.GetNode(0);
    receiver = RenderNode();
    receiver.worldBounds = AABB(Vector3f(0, 0, 10), Vector3f(1, 1, 1));
    receiver.worldMatrix.SetIdentity();
    receiver.materialCount = 3;
    receiver.staticBatchFirstSubMesh = 5;
    receiver.staticBatchSubMeshCount = 2;
    receiver.drawSingle = &RecordProjectorReceiverSubMesh;
    queue.GetNode(1) = RenderNode();
    LinearPageBuffer buffer(queue.GetPageAllocator());
    ASSERT_TRUE(AddProjectorRenderNode(1, 1, projector->GetSettings(), queue.GetNodes(), 1, buffer, *m_Camera));
    s_ProjectorReceiverSubMeshes.clear();
    DrawProjectorNode(queue, 1, 0, 0);
    EXPECT_EQ((std::vector<uint32_t>{5, 6, 6}), s_ProjectorReceiverSubMeshes);
    projector->SetEnabled(false);
}
