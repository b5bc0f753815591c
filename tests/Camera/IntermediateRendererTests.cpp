// Draw requests of one frame: mesh intermediate renderers in the global and
// a camera's list, culled and drawn like scene renderers, gone after the
// frame.

#include <vector>

#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/TemporaryRenderTexturePool.h"
#include "tests/Camera/QuadSceneSupport.h"

namespace
{
std::vector<uint32_t> s_DrawnSubMeshes;

void DrawRecordingSubMesh(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t passState, uint32_t subMesh)
{
    s_DrawnSubMeshes.push_back(subMesh);
    GetGfxDevice().SetWorldMatrixAndType(queue.GetNode(static_cast<int>(nodeIndex)).worldMatrix, 0);
    DrawQuad(passState);
}

// The mesh library's part: here every mesh draws the test quad.
bool FillQuadNode(Mesh&, LinearPageBuffer&, RenderNode& node)
{
    node.drawSingle = &DrawRecordingSubMesh;
    node.batchFlags = 0;
    return true;
}

class IntermediateRendererTest : public RenderLoopTest
{
protected:
    void SetUp() override
    {
        RenderLoopTest::SetUp();
        if (m_Device == nullptr)
            return;
        SetMeshIntermediateNodeFill(&FillQuadNode);
        s_DrawnSubMeshes.clear();
        m_Mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Mesh->AwakeAfterLoad(static_cast<AwakeFromLoadMode>(4)); // as a script's new mesh
        const Vector3f corners[4] = {Vector3f(-0.5f, -0.5f, 0), Vector3f(0.5f, -0.5f, 0), Vector3f(0.5f, 0.5f, 0), Vector3f(-0.5f, 0.5f, 0)};
        m_Mesh->SetVertices(corners, 4);
        m_Mesh->SetSubMeshCount(3, false);
        const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
        for (int s = 0; s < 3; ++s)
            m_Mesh->SetIndices(indices, 6, s, 0, 0, 0);
        m_Mesh->RecalculateBounds();
        m_Material = Material::CreateMaterial(m_Opaque, 0);
        m_Material->SetColor(PropertyNameToID("_Color"), kRed);
    }
    void TearDown() override
    {
        if (m_Device)
        {
            ClearIntermediateRenderers();
            SetMeshIntermediateNodeFill(nullptr);
        }
        RenderLoopTest::TearDown();
    }

    MeshIntermediateRenderer* Request(const Vector3f& at, float size, int subMesh = 0, int layer = 0, int32_t cameraID = 0)
    {
        Matrix4x4f m;
        m.SetTRS(at, Quaternionf::identity(), Vector3f(size, size, 1));
        return CreateMeshIntermediateRenderer(m, m_Mesh, m_Material->GetInstanceID(), layer, 1, true, subMesh, 1ull << 63, cameraID);
    }

    Mesh* m_Mesh = nullptr;
    Material* m_Material = nullptr;
};
}

TEST_F(IntermediateRendererTest, ARequestIsDrawnInItsFrameOnly)
{
    Request(Vector3f(0, 0, 10), 4);
    EXPECT_EQ(1, GetGlobalIntermediateRenderers().GetCount());
    RenderFrame();
    ExpectPixel(kWidth / 2, kHeight / 2, 255, 0, 0);
    EXPECT_EQ(0, GetGlobalIntermediateRenderers().GetCount());
    RenderFrame();
    ExpectPixel(kWidth / 2, kHeight / 2, 0, 0, 128);
    // Out of the frustum: culled like any renderer.
    Request(Vector3f(100, 0, 10), 4);
    s_DrawnSubMeshes.clear();
    RenderFrame();
    EXPECT_TRUE(s_DrawnSubMeshes.empty());
}

TEST_F(IntermediateRendererTest, SubMeshAndLayerAreKeptInRange)
{
    struct Case
    {
        int subMesh, layer;
        uint32_t drawnSubMesh;
        int expectedLayer;
    } cases[] = {{2, 3, 2, 3}, {5, 0, 0, 0}, {-1, 0, 0, 0}, {1, 40, 1, 0}};
    for (const Case& c : cases)
    {
        MeshIntermediateRenderer* r = Request(Vector3f(0, 0, 10), 4, c.subMesh, c.layer);
        EXPECT_EQ(c.expectedLayer, r->GetLayer());
        EXPECT_EQ(1u << c.expectedLayer, r->GetLayerMask());
        s_DrawnSubMeshes.clear();
        RenderFrame();
        ASSERT_EQ(1u, s_DrawnSubMeshes.size()) << c.subMesh;
        EXPECT_EQ(c.drawnSubMesh, s_DrawnSubMeshes[0]) << c.subMesh;
    }
}

TEST_F(IntermediateRendererTest, ADestroyedMeshMakesNoNode)
{
    Request(Vector3f(0, 0, 10), 4);
    DestroyObject(m_Mesh);
    RenderFrame();
    ExpectPixel(kWidth / 2, kHeight / 2, 0, 0, 128);
    EXPECT_TRUE(s_DrawnSubMeshes.empty());
}

TEST_F(IntermediateRendererTest, ACameraListIsDrawnByThatCameraAlone)
{
    m_Camera->SetNormalizedViewportRect(Rectf(0, 0, 0.5f, 1));
    Camera* right = MakeColoredCamera("Right", 0, 0.5f, 0, Rectf(0.5f, 0, 0.5f, 1));
    Request(Vector3f(0, 0, 10), 20, 0, 0, right->GetInstanceID());
    RenderFrame();
    ExpectPixel(kWidth / 4, kHeight / 2, 0, 0, 128);
    ExpectPixel(3 * kWidth / 4, kHeight / 2, 255, 0, 0);
    ASSERT_NE(nullptr, FindPerCameraIntermediateRenderers(right->GetInstanceID()));
    EXPECT_EQ(0, FindPerCameraIntermediateRenderers(right->GetInstanceID())->GetCount());
    // Requests for a camera that is disabled before the frame draws are
    // dropped with it.
    Request(Vector3f(0, 0, 10), 20, 0, 0, right->GetInstanceID());
    right->SetEnabled(false);
    EXPECT_EQ(0, FindPerCameraIntermediateRenderers(right->GetInstanceID())->GetCount());
    right->SetEnabled(true);
    // The camera's list goes with the camera.
    const int32_t id = right->GetInstanceID();
    DestroyGameObjectHierarchy(*right->GetGameObjectPtr());
    EXPECT_EQ(nullptr, FindPerCameraIntermediateRenderers(id));
}

// The frame's walk uses up a camera's requests when it renders it, as an
// explicit render does: the cameras after it see none left.
TEST_F(IntermediateRendererTest, TheWalkUsesUpACamerasRequestsAsItRendersIt)
{
    m_Camera->SetNormalizedViewportRect(Rectf(0, 0, 0.5f, 1));
    Camera* right = MakeColoredCamera("Right", 0, 0.5f, 0, Rectf(0.5f, 0, 0.5f, 1));
    const int32_t id = m_Camera->GetInstanceID();
    Request(Vector3f(0, 0, 10), 20, 0, 0, id);
    int left = -1;
    CameraProbe::onMessage = [&](const std::string& message, CameraProbe& probe) {
        if (message == "OnPreRender" && probe.GetGameObjectPtr() == right->GetGameObjectPtr())
            left = FindPerCameraIntermediateRenderers(id)->GetCount();
    };
    RenderFrame();
    CameraProbe::onMessage = nullptr;
    EXPECT_EQ(0, left);
    ExpectPixel(kWidth / 4, kHeight / 2, 255, 0, 0);
}

TEST_F(IntermediateRendererTest, TheSamePropertyBlockIsCopiedOnce)
{
    MeshIntermediateRenderer* r = Request(Vector3f(0, 0, 10), 4);
    ShaderPropertySheet block(kMemShader);
    const float red[4] = {1, 0, 0, 1};
    block.SetVector(PropertyNameToID("_Color"), red, 0);
    r->SetPropertyBlock(block);
    const ShaderPropertySheet* first = r->GetCustomProperties();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, r->GetRenderData().propertySheet);
    r->SetPropertyBlock(block);
    EXPECT_EQ(first, r->GetCustomProperties());
    // Other values while the loops hold the sheet: a fresh copy.
    const float green[4] = {0, 1, 0, 1};
    block.SetVector(PropertyNameToID("_Color"), green, 0);
    r->SetPropertyBlock(block);
    EXPECT_NE(first, r->GetCustomProperties());
    EXPECT_EQ(r->GetCustomProperties(), r->GetRenderData().propertySheet);
}

TEST_F(IntermediateRendererTest, AnExplicitRenderOrACubemapFaceUsesUpTheCamerasRequests)
{
    const int32_t id = m_Camera->GetInstanceID();
    Request(Vector3f(0, 0, 10), 4, 0, 0, id);
    s_DrawnSubMeshes.clear();
    m_Camera->Render(0);
    EXPECT_EQ(1u, s_DrawnSubMeshes.size());
    EXPECT_EQ(0, FindPerCameraIntermediateRenderers(id)->GetCount());
    m_Camera->Render(0);
    EXPECT_EQ(1u, s_DrawnSubMeshes.size());

    // Ahead (+Z) and behind (-Z): the request ahead is drawn by the first
    // face rendered, the +Z face, and is gone for the -Z face.
    Request(Vector3f(0, 0, 10), 4, 0, 0, id);
    Request(Vector3f(0, 0, -10), 4, 0, 0, id);
    s_DrawnSubMeshes.clear();
    RenderTexture* cube = static_cast<RenderTexture*>(
        Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    cube->Reset();
    cube->SetWidth(16);
    cube->SetHeight(16);
    cube->SetDimension(kTexDimCube);
    cube->AwakeAfterLoad(kDefaultAwakeFromLoad);
    CreateTemporaryRenderTexturePool();
    EXPECT_TRUE(m_Camera->RenderToCubemap(cube, (1 << 4) | (1 << 5)));
    DestroyTemporaryRenderTexturePool();
    EXPECT_EQ(1u, s_DrawnSubMeshes.size());
    EXPECT_EQ(0, FindPerCameraIntermediateRenderers(id)->GetCount());
}

// The map of camera lists: open addressing with 64 buckets at first, growth
// at two thirds, deleted buckets reused; lists cleared between frames keep
// their entries.
TEST_F(IntermediateRendererTest, TheCameraListMapGrowsAtTwoThirdsAndReusesErasedEntries)
{
    if (m_Device == nullptr)
        GTEST_SKIP();
    DestroyPerCameraIntermediateRenderers();
    CreatePerCameraIntermediateRenderers();
    PerCameraIntermediateRenderers* map = GetPerCameraIntermediateRenderers();
    ASSERT_NE(nullptr, map);
    EXPECT_EQ(0u, map->lists.allocated_bytes());

    // A camera without a list: nothing happens.
    ClearPerCameraList(5000, 0);
    ErasePerCameraList(5000);
    EXPECT_EQ(0, map->lists.size());

    for (int32_t id = 1; id <= 42; ++id)
        GetOrCreatePerCameraList(id);
    EXPECT_EQ(64u, map->lists.capacity());
    GetOrCreatePerCameraList(43);
    EXPECT_EQ(128u, map->lists.capacity());
    EXPECT_EQ(43, map->lists.size());

    // Erasing and re-adding a camera takes its old bucket back.
    const auto* bucket = map->lists.find(7).bucket();
    const int32_t left = map->lists.inserts_left();
    ErasePerCameraList(7);
    EXPECT_EQ(nullptr, FindPerCameraIntermediateRenderers(7));
    EXPECT_EQ(42, map->lists.size());
    GetOrCreatePerCameraList(7);
    EXPECT_EQ(bucket, map->lists.find(7).bucket());
    EXPECT_EQ(left, map->lists.inserts_left());

    // Clearing from an index keeps the requests before it; clearing all
    // leaves every list empty and every camera present.
    for (int i = 0; i < 3; ++i)
        Request(Vector3f(0, 0, 10), 1, 0, 0, 7);
    Request(Vector3f(0, 0, 10), 1, 0, 0, 9);
    ClearPerCameraList(7, 1);
    EXPECT_EQ(1, FindPerCameraIntermediateRenderers(7)->GetCount());
    ClearAllPerCameraLists();
    EXPECT_EQ(0, FindPerCameraIntermediateRenderers(7)->GetCount());
    EXPECT_EQ(0, FindPerCameraIntermediateRenderers(9)->GetCount());
    EXPECT_EQ(43, map->lists.size());

    DestroyPerCameraIntermediateRenderers();
    EXPECT_EQ(nullptr, GetPerCameraIntermediateRenderers());
    EXPECT_EQ(nullptr, FindPerCameraIntermediateRenderers(7));
    CreatePerCameraIntermediateRenderers();
}
