// Mesh renderers that share an instanced pass draw through the camera's
// batch renderer as one instanced draw, each where its transform puts it.

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/MeshRenderer/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer/MeshRenderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/InstancingLayout.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "Runtime/Transform/Transform.h"
#include "tests/MeshRenderer/MeshRendererTestSupport.h"

namespace instanced_batch_tests
{

namespace
{
// Compares three channels with a tolerance of 1, so rounding of the stored colours cannot fail a
// test: 254 passes for 255, 253 does not. `p` needs at least three entries, and a fourth is
// ignored.
bool IsColor(const std::vector<int>& p, int r, int g, int b)
{
    return std::abs(p[0] - r) <= 1 && std::abs(p[1] - g) <= 1 && std::abs(p[2] - b) <= 1;
}

class InstancedBatchTest : public MeshRendererDrawTest
{
protected:
    void SetUp() override
    {
        MeshRendererDrawTest::SetUp();
        InitInstancingSupport();
    }
    // Puts one square on its own GameObject, queues it and answers its node index. The position is
    // set before AddAsRenderNode so that the node is made from the final transform.
    uint32_t Place(Mesh* mesh, Material* material, float x, float y, RenderNodeQueue& queue, LinearPageBuffer& buffer)
    {
        GameObject* go = MakeObject("Square", {"MeshFilter", "MeshRenderer"});
        go->QueryComponent<MeshFilter>()->SetSharedMesh(mesh);
        go->QueryComponent<Transform>()->SetPosition(Vector3f(x, y, 0));
        MeshRenderer* renderer = go->QueryComponent<MeshRenderer>();
        renderer->SetMaterialCount(1);
        renderer->SetMaterialAt(material->GetInstanceID(), 0);
        return static_cast<uint32_t>(renderer->AddAsRenderNode(queue, buffer));
    }
    // Draws the nodes as one run of the material's first pass; answers the
    // device's draw calls.
    int DrawRun(RenderNodeQueue& queue, Material& material, const std::vector<uint32_t>& nodes, bool instancingWanted,
                bool& instanced)
    {
        // The device's counter may already hold earlier draws, so the run's cost is the difference
        // between two readings.
        const int before = device->GetFrameStats().drawCalls;
        BatchRenderer batch(nullptr, queue, false, instancingWanted);
        ShaderPassContext context;
        SharedMaterialData* shared = material.AcquireSharedMaterialData();
        Shader* shader = material.GetShader();
        ShaderPass& pass = *shader->GetShaderLabShader()->GetActiveSubShader().m_Passes[0];
        // The first node's batch flags stand for the whole run, so `nodes` must not be empty.
        const int32_t flags = queue.GetNode(static_cast<int>(nodes[0])).batchFlags;
        EXPECT_NE(-1, batch.ApplyShaderPass(context, *shared, shader, pass, 0, flags, false, nullptr));
        // Whether the run is instanced is read after the pass is applied and before the flush ends
        // the run.
        instanced = batch.GetInstancing() != nullptr;
        for (uint32_t node : nodes)
            batch.Add(BatchRendererEntry{node, 0});
        // Flushing before the counter is read makes draws that are still pending count towards the
        // result.
        batch.Flush(kBreakEndOfList);
        shared->Release();
        return device->GetFrameStats().drawCalls - before;
    }
};
} // namespace

TEST_F(InstancedBatchTest, RenderersOfAnInstancedPassDrawInOneCallWhereTheirTransformsPutThem)
{
    // A 6 by 6 square with a corner at the origin, so a renderer's position is the square's lowest
    // x and y, and 3 further on both axes is its centre.
    Mesh* quad = MakeMesh({0, 0, 0, 6, 0, 0, 6, 6, 0, 0, 6, 0}, {{kMeshTopologyTriangles, {0, 2, 1, 0, 3, 2}}});
    Material* material = ColorMaterial(0, 1, 1);
    material->SetEnableInstancingVariants(true);
    ASSERT_TRUE(material->GetShader()->GetShaderLabShader()->GetActiveSubShader().m_Passes[0]->m_HasInstancingVariant);
    RenderNodeQueue queue(kMemTempAlloc);
    LinearPageBuffer buffer(queue.GetPageAllocator());
    // The squares do not overlap: the first covers x 1 to 7, the second x 9 to 15. Instances drawn
    // with a wrong or shared transform would therefore leave some of the sampled centres black.
    const Vector2f places[5] = {{1, 1}, {9, 3}, {17, 5}, {25, 20}, {4, 24}};
    std::vector<uint32_t> nodes;
    for (const Vector2f& p : places)
        nodes.push_back(Place(quad, material, p.x, p.y, queue, buffer));

    bool instanced = false;
    EXPECT_EQ(1, DrawRun(queue, *material, nodes, true, instanced));
    EXPECT_TRUE(instanced);
    for (const Vector2f& p : places)
        EXPECT_TRUE(IsColor(Pixel(static_cast<int>(p.x) + 3, static_cast<int>(p.y) + 3), 0, 255, 255)) << p.x << "," << p.y;
    // This pixel lies in the gap between the second square, which ends at x 15, and the third,
    // which starts at x 17.
    EXPECT_TRUE(IsColor(Pixel(16, 14), 0, 0, 0)) << "between the squares";

    // Without instancing (the loop's or the material's choice) each renderer
    // draws alone, to the same pixels.
    for (bool materialInstancing : {false, true})
    {
        // Wipes the previous draw's squares; without this the old pixels would satisfy the colour
        // checks below.
        Clear();
        material->SetEnableInstancingVariants(materialInstancing);
        // Exactly one switch is off in each round: first the material's while the loop asks for
        // instancing, then the loop's while the material allows it. Either one alone must give
        // five draws for five renderers.
        EXPECT_EQ(5, DrawRun(queue, *material, nodes, !materialInstancing, instanced));
        EXPECT_FALSE(instanced);
        for (const Vector2f& p : places)
            EXPECT_TRUE(IsColor(Pixel(static_cast<int>(p.x) + 3, static_cast<int>(p.y) + 3), 0, 255, 255));
    }
    queue.Cleanup();
}

// A renderer whose own values differ from the run's joins an instanced run
// only when the instance buffer can carry them.
TEST_F(InstancedBatchTest, ARendererWithValuesTheInstanceBufferCannotCarryBreaksTheRun)
{
    Mesh* quad = MakeMesh({0, 0, 0, 6, 0, 0, 6, 6, 0, 0, 6, 0}, {{kMeshTopologyTriangles, {0, 2, 1, 0, 3, 2}}});
    Material* material = ColorMaterial(0, 1, 1);
    material->SetEnableInstancingVariants(true);
    RenderNodeQueue queue(kMemTempAlloc);
    LinearPageBuffer buffer(queue.GetPageAllocator());
    const uint32_t first = Place(quad, material, 1, 1, queue, buffer);
    BatchRenderer batch(nullptr, queue, false, true);
    ShaderPassContext context;
    SharedMaterialData* shared = material->AcquireSharedMaterialData();
    Shader* shader = material->GetShader();
    ShaderPass& pass = *shader->GetShaderLabShader()->GetActiveSubShader().m_Passes[0];
    const int32_t flags = queue.GetNode(static_cast<int>(first)).batchFlags;
    ASSERT_NE(-1, batch.ApplyShaderPass(context, *shared, shader, pass, 0, flags, false, nullptr));
    ASSERT_NE(nullptr, batch.GetInstancing());
    batch.Add(BatchRendererEntry{first, 0});

    ShaderPropertySheet plain, textured;
    textured.SetTextureWithID(PropertyNameToID("_MainTex"), 3, 2, 0);
    const struct
    {
        ShaderPropertySheet* sheet;
        uint32_t hashes[2];
        int expected;
    } cases[] = {
        {&plain, {5, 7}, kBreakNone},
        {&textured, {6, 8}, kBreakInstancingProperties},
        {&textured, {6, 8}, kBreakInstancingProperties}, // the run still cannot carry them
    };
    for (const auto& c : cases)
    {
        // Works on a copy of the first node, which keeps everything else equal and leaves the
        // queued node unchanged. Only the sheet and its hashes can then cause a break.
        RenderNode other = queue.GetNode(static_cast<int>(first));
        other.propertySheet = c.sheet;
        other.propertySheetHashes[0] = c.hashes[0];
        other.propertySheetHashes[1] = c.hashes[1];
        EXPECT_EQ(c.expected, batch.BreaksBatch(other, flags)) << "hash " << c.hashes[1];
    }
    batch.Flush(kBreakEndOfList);
    shared->Release();
    queue.Cleanup();
}

}  // namespace instanced_batch_tests
