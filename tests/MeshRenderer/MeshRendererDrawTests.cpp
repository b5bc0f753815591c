// Mesh renderers drawn on the OpenGL ES device with the built-in unlit
// shader, checked from pixels read back: materials per submesh, converted
// Quads and strip submeshes, and nodes that a camera's culling extracts.

#include <gtest/gtest.h>

#include <string>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererUpdateTable.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/MeshRenderer/MeshRendererNodes.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"
#include "tests/MeshRenderer/MeshRendererTestSupport.h"

namespace mesh_renderer_draw_tests
{


namespace
{
typedef std::vector<int> RGBA;
const RGBA kBlack = {0, 0, 0, 255};

// Two halves of the target, (0..16) and (16..32) by 32 high, four corners
// each. Front faces wind clockwise as the camera sees them.
const std::vector<float> kHalves = {0, 0, 0, 16, 0, 0, 16, 32, 0, 0, 32, 0, 16, 0, 0, 32, 0, 0, 32, 32, 0, 16, 32, 0};

void ExpectPixel(const RGBA& expected, const RGBA& actual, const char* where)
{
    ASSERT_EQ(4u, actual.size());
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(expected[static_cast<size_t>(c)], actual[static_cast<size_t>(c)], 1) << where << " channel " << c;
}

class MeshRendererPixelTest : public MeshRendererDrawTest
{
protected:
    MeshRenderer* MakeRenderer(const char* name, Mesh* mesh, const std::vector<Material*>& materials)
    {
        GameObject* go = MakeObject(name, {"MeshFilter", "MeshRenderer"});
        go->QueryComponent<MeshFilter>()->SetSharedMesh(mesh);
        MeshRenderer* renderer = go->QueryComponent<MeshRenderer>();
        renderer->SetMaterialCount(static_cast<int>(materials.size()));
        for (size_t i = 0; i < materials.size(); ++i)
            renderer->SetMaterialAt(materials[i]->GetInstanceID(), static_cast<int>(i));
        return renderer;
    }
};
} // namespace

TEST_F(MeshRendererPixelTest, UnlitMaterialDrawsAQuadInItsColour)
{
    Mesh* quad = MakeMesh({0, 0, 0, 32, 0, 0, 32, 32, 0, 0, 32, 0}, {{kMeshTopologyTriangles, {0, 2, 1, 0, 3, 2}}});
    MeshRenderer* renderer = MakeRenderer("Quad", quad, {ColorMaterial(0.2f, 0.6f, 1.0f)});
    ShaderPassContext context;
    EXPECT_EQ(1, renderer->DrawDirect(*device, context));
    ExpectPixel({51, 153, 255, 255}, Pixel(3, 3), "near a corner");
    ExpectPixel({51, 153, 255, 255}, Pixel(28, 29), "near the opposite corner");
}

TEST_F(MeshRendererPixelTest, EachMaterialDrawsItsSubmeshAndExtraOnesTheLast)
{
    Mesh* mesh = MakeMesh(kHalves, {{kMeshTopologyTriangles, {0, 2, 1, 0, 3, 2}}, {kMeshTopologyTriangles, {4, 6, 5, 4, 7, 6}}});
    MeshRenderer* renderer = MakeRenderer("Halves", mesh, {ColorMaterial(1, 0, 0), ColorMaterial(0, 1, 0)});
    ShaderPassContext context;
    EXPECT_EQ(2, renderer->DrawDirect(*device, context));
    ExpectPixel({255, 0, 0, 255}, Pixel(4, 16), "left");
    ExpectPixel({0, 255, 0, 255}, Pixel(28, 16), "right");

    // A third material has no submesh of its own: it draws the last one.
    renderer->SetMaterialCount(3);
    renderer->SetMaterialAt(ColorMaterial(0, 0, 1)->GetInstanceID(), 2);
    Clear();
    EXPECT_EQ(3, renderer->DrawDirect(*device, context));
    ExpectPixel({255, 0, 0, 255}, Pixel(4, 16), "left");
    ExpectPixel({0, 0, 255, 255}, Pixel(28, 16), "right");
}

TEST_F(MeshRendererPixelTest, QuadsAndStripSubmeshesDrawTheirConvertedTriangles)
{
    // Left: a Quads submesh (one quad); right: a strip whose repeated index
    // leaves one triangle, the lower right one.
    Mesh* mesh = MakeMesh(kHalves, {{kMeshTopologyQuads, {0, 3, 2, 1}}, {kMeshTopologyTriangleStrip, {5, 4, 6, 6, 7}}});
    Material* material = ColorMaterial(1, 1, 0);
    MeshRenderer* renderer = MakeRenderer("Converted", mesh, {material, material});

    RenderNodeQueue queue(kMemTempAlloc);
    LinearPageBuffer buffer(queue.GetPageAllocator());
    const int32_t index = renderer->AddAsRenderNode(queue, buffer);
    ASSERT_EQ(0, index);
    ShaderPassContext context;
    const int32_t channels = material->SetPass(0, context, 0);
    ASSERT_NE(-1, channels);
    const RenderNode& node = queue.GetNode(index);
    ASSERT_EQ(&DrawMeshRenderNode, node.drawSingle);
    node.drawSingle(queue, 0, channels, 0);
    node.drawSingle(queue, 0, channels, 1);
    ExpectPixel({255, 255, 0, 255}, Pixel(2, 30), "quad, top left");
    ExpectPixel({255, 255, 0, 255}, Pixel(14, 2), "quad, bottom right");
    ExpectPixel({255, 255, 0, 255}, Pixel(30, 2), "strip triangle");
    ExpectPixel(kBlack, Pixel(30, 30), "outside the strip's one triangle");
    queue.Cleanup();

    // A renderer without a mesh makes no node.
    GameObject* empty = MakeObject("Empty", {"MeshRenderer"});
    EXPECT_EQ(-1, empty->QueryComponent<MeshRenderer>()->AddAsRenderNode(queue, buffer));
}

// Extraction takes the references of many nodes of one mesh in blocks:
// while the nodes live the mesh's records count exactly one per node more,
// and after their cleanup none.
TEST_F(MeshRendererPixelTest, NodesOfOneMeshHoldOneReferenceEach)
{
    GetScreenManager().SetScreenSize(64, 64);
    GameObject* cameraObject = MakeObject("Camera", {"Camera"});
    cameraObject->QueryComponent<Transform>()->SetPosition(Vector3f(16, 16, -20));
    Camera* camera = cameraObject->QueryComponent<Camera>();
    Mesh* mesh = MakeMesh({0, 0, 0, 16, 0, 0, 16, 32, 0, 0, 32, 0}, {{kMeshTopologyTriangles, {0, 2, 1, 0, 3, 2}}});
    Material* material = ColorMaterial(0, 1, 1);
    const int kRenderers = 100; // more than one block of references
    for (int i = 0; i < kRenderers; ++i)
        MakeRenderer("Same", mesh, {material});
    CullingResults results;
    camera->Cull(results);
    const int32_t shared = mesh->GetSharedMeshRecord().refCount.load();
    const int32_t buffers = mesh->GetDeviceBuffersRecord().refCount.load();
    RenderNodeQueue queue(kMemTempAlloc);
    ASSERT_TRUE(RenderNodeQueue::ExtractCullingResults(results, 0, queue));
    ASSERT_EQ(kRenderers, queue.GetNodeCount());
    EXPECT_EQ(shared + kRenderers, mesh->GetSharedMeshRecord().refCount.load());
    EXPECT_EQ(buffers + kRenderers, mesh->GetDeviceBuffersRecord().refCount.load());
    queue.Cleanup();
    EXPECT_EQ(shared, mesh->GetSharedMeshRecord().refCount.load());
    EXPECT_EQ(buffers, mesh->GetDeviceBuffersRecord().refCount.load());
}

TEST_F(MeshRendererPixelTest, CulledRenderersBecomeNodesThatDrawWhereTheyAreNow)
{
    GetScreenManager().SetScreenSize(64, 64);
    GameObject* cameraObject = MakeObject("Camera", {"Camera"});
    cameraObject->QueryComponent<Transform>()->SetPosition(Vector3f(16, 16, -20));
    Camera* camera = cameraObject->QueryComponent<Camera>();

    Mesh* mesh = MakeMesh({0, 0, 0, 16, 0, 0, 16, 32, 0, 0, 32, 0}, {{kMeshTopologyTriangles, {0, 2, 1, 0, 3, 2}}});
    Material* material = ColorMaterial(0, 1, 1);
    MeshRenderer* renderer = MakeRenderer("Mover", mesh, {material});
    MeshRenderer* hidden = MakeRenderer("Behind", mesh, {material});
    hidden->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, -50));
    // Moved after it was added: culling brings its bounds up to date first.
    renderer->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(16, 0, 0));

    CullingResults results;
    camera->Cull(results);
    RenderNodeQueue queue(kMemTempAlloc);
    ASSERT_TRUE(RenderNodeQueue::ExtractCullingResults(results, 0, queue));
    ASSERT_EQ(1, queue.GetNodeCount());
    const RenderNode& node = queue.GetNode(0);
    EXPECT_EQ(renderer->GetInstanceID(), node.rendererInstanceID);
    EXPECT_NE(0u, mesh->GetMeshID());
    EXPECT_EQ(mesh->GetMeshID(), node.kindValue);
    ASSERT_EQ(1, node.materialCount);
    EXPECT_EQ(material->GetSharedDataForTesting(), node.materials[0].sharedMaterial);

    ShaderPassContext context;
    const int32_t channels = material->SetPass(0, context, 0);
    node.drawSingle(queue, 0, channels, 0);
    ExpectPixel(kBlack, Pixel(4, 16), "where the mesh was");
    ExpectPixel({0, 255, 255, 255}, Pixel(28, 16), "where it is now");
    queue.Cleanup();

    // Changed geometry since the last upload is uploaded on the main thread
    // before its node is made: the node draws the new positions.
    const std::vector<float> lower = {0, 0, 0, 16, 0, 0, 16, 8, 0, 0, 8, 0};
    mesh->SetVertices(reinterpret_cast<const Vector3f*>(lower.data()), 4);
    Clear();
    camera->Cull(results);
    ASSERT_TRUE(RenderNodeQueue::ExtractCullingResults(results, 0, queue));
    ASSERT_EQ(1, queue.GetNodeCount());
    queue.GetNode(0).drawSingle(queue, 0, channels, 0);
    ExpectPixel({0, 255, 255, 255}, Pixel(28, 4), "new lower edge");
    ExpectPixel(kBlack, Pixel(28, 16), "above the new top");
    queue.Cleanup();
}

TEST_F(MeshRendererPixelTest, DynamicMeshReuploadedEachFrameDrawsItsNewPositions)
{
    // As a pool of marks does: one dynamic mesh cleared and filled again
    // every frame with the same vertex count, the quad moving each time.
    const std::vector<float> left = {0, 0, 0, 16, 0, 0, 16, 32, 0, 0, 32, 0};
    const std::vector<float> right = {16, 0, 0, 32, 0, 0, 32, 32, 0, 16, 32, 0};
    const std::vector<uint32_t> quad = {0, 2, 1, 0, 3, 2};
    Mesh* mesh = MakeMesh(left, {{kMeshTopologyTriangles, quad}});
    mesh->MarkDynamic();
    MeshRenderer* renderer = MakeRenderer("Marks", mesh, {ColorMaterial(1, 0, 1)});
    ShaderPassContext context;
    for (int frame = 0; frame < 6; ++frame)
    {
        const bool onRight = frame % 2 == 1;
        mesh->Clear(true);
        mesh->SetVertices(reinterpret_cast<const Vector3f*>((onRight ? right : left).data()), 4);
        mesh->SetIndices(quad.data(), static_cast<uint32_t>(quad.size()), 0, kMeshTopologyTriangles, 0, 0);
        Clear();
        EXPECT_EQ(1, renderer->DrawDirect(*device, context));
        const std::string where = "frame " + std::to_string(frame);
        ExpectPixel({255, 0, 255, 255}, Pixel(onRight ? 28 : 4, 16), (where + ", drawn side").c_str());
        ExpectPixel(kBlack, Pixel(onRight ? 4 : 28, 16), (where + ", other side").c_str());
        // Ends the frame as the player does: the buffers just drawn from
        // count as in flight for the next upload.
        device->EndFrame();
    }
}

}  // namespace mesh_renderer_draw_tests
