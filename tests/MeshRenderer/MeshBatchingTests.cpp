// Runs of mesh nodes drawn through the batch callback: small meshes merge
// into one dynamic batch in world space (pixels read back), the batching
// limits, and the index copy that stitches strips.

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/MeshRenderer/MeshBatching.h"
#include "Runtime/Graphics/MeshRenderer/MeshRenderingData.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"
#include "tests/MeshRenderer/MeshRendererTestSupport.h"

namespace mesh_batching_tests
{

namespace
{
typedef std::vector<int> RGBA;

bool IsColor(const RGBA& p, int r, int g, int b)
{
    return std::abs(p[0] - r) <= 1 && std::abs(p[1] - g) <= 1 && std::abs(p[2] - b) <= 1;
}

class MeshBatchingTest : public MeshRendererDrawTest
{
protected:
    MeshRenderer* Place(Mesh* mesh, Material* material, float x, float y, const char* name)
    {
        GameObject* go = MakeObject(name, {"MeshFilter", "MeshRenderer"});
        go->QueryComponent<MeshFilter>()->SetSharedMesh(mesh);
        go->QueryComponent<Transform>()->SetPosition(Vector3f(x, y, 0));
        MeshRenderer* renderer = go->QueryComponent<MeshRenderer>();
        renderer->SetMaterialCount(1);
        renderer->SetMaterialAt(material->GetInstanceID(), 0);
        return renderer;
    }
};
} // namespace

TEST_F(MeshBatchingTest, SmallMeshesDrawAsOneBatchWhereTheirTransformsPutThem)
{
    // An 8 x 8 square, and a strip of the same square (0, 1, 3, 2).
    Mesh* quad = MakeMesh({0, 0, 0, 8, 0, 0, 8, 8, 0, 0, 8, 0}, {{kMeshTopologyTriangles, {0, 2, 1, 0, 3, 2}}});
    Material* material = ColorMaterial(1, 0, 1);
    RenderNodeQueue queue(kMemTempAlloc);
    LinearPageBuffer buffer(queue.GetPageAllocator());
    const Vector3f places[3] = {Vector3f(2, 2, 0), Vector3f(20, 4, 0), Vector3f(12, 22, 0)};
    std::vector<BatchRendererEntry> entries;
    for (int i = 0; i < 3; ++i)
    {
        MeshRenderer* r = Place(quad, material, places[i].x, places[i].y, "Square");
        entries.push_back({static_cast<uint32_t>(r->AddAsRenderNode(queue, buffer)), 0});
    }
    ShaderPassContext context;
    const int32_t channels = material->SetPass(0, context, 0);
    ASSERT_NE(-1, channels);
    GetMeshBatchingStats() = MeshBatchingStats();
    RenderMultipleArgs args = {};
    args.entries = entries.data();
    args.count = 3;
    args.dynamicBatching = true;
    args.notMultiPass = true;
    RenderMeshBatch(queue, args, channels);
    EXPECT_EQ(1, GetMeshBatchingStats().dynamicBatches);
    EXPECT_EQ(3, GetMeshBatchingStats().dynamicBatchedMeshes);
    EXPECT_EQ(0, GetMeshBatchingStats().singleDraws);
    for (const Vector3f& p : places)
        EXPECT_TRUE(IsColor(Pixel(static_cast<int>(p.x) + 4, static_cast<int>(p.y) + 4), 255, 0, 255)) << p.x << "," << p.y;
    EXPECT_TRUE(IsColor(Pixel(16, 16), 0, 0, 0)) << "between the squares";

    // Without batching allowed each node draws through its own callback,
    // to the same pixels.
    Clear();
    args.dynamicBatching = false;
    RenderMeshBatch(queue, args, channels);
    EXPECT_EQ(3, GetMeshBatchingStats().singleDraws);
    for (const Vector3f& p : places)
        EXPECT_TRUE(IsColor(Pixel(static_cast<int>(p.x) + 4, static_cast<int>(p.y) + 4), 255, 0, 255));
    queue.Cleanup();
}

TEST_F(MeshBatchingTest, BatchedStripsAreStitchedWithoutStrayTriangles)
{
    // Two strips of 3 and 4 indices; stitching must not join them with
    // visible triangles.
    Mesh* tri = MakeMesh({0, 0, 0, 0, 6, 0, 6, 0, 0}, {{kMeshTopologyTriangleStrip, {0, 1, 2}}});
    Mesh* square = MakeMesh({0, 0, 0, 0, 6, 0, 6, 0, 0, 6, 6, 0}, {{kMeshTopologyTriangleStrip, {0, 1, 2, 3}}});
    Material* material = ColorMaterial(0, 1, 0);
    RenderNodeQueue queue(kMemTempAlloc);
    LinearPageBuffer buffer(queue.GetPageAllocator());
    std::vector<BatchRendererEntry> entries;
    entries.push_back({static_cast<uint32_t>(Place(tri, material, 2, 2, "Tri")->AddAsRenderNode(queue, buffer)), 0});
    entries.push_back({static_cast<uint32_t>(Place(square, material, 22, 22, "Square")->AddAsRenderNode(queue, buffer)), 0});
    ShaderPassContext context;
    const int32_t channels = material->SetPass(0, context, 0);
    GetMeshBatchingStats() = MeshBatchingStats();
    RenderMultipleArgs args = {};
    args.entries = entries.data();
    args.count = 2;
    args.dynamicBatching = true;
    RenderMeshBatch(queue, args, channels);
    EXPECT_EQ(1, GetMeshBatchingStats().dynamicBatches);
    EXPECT_TRUE(IsColor(Pixel(3, 3), 0, 255, 0));
    EXPECT_TRUE(IsColor(Pixel(27, 27), 0, 255, 0));
    EXPECT_TRUE(IsColor(Pixel(15, 15), 0, 0, 0)) << "between the strips";
    EXPECT_TRUE(IsColor(Pixel(7, 7), 0, 0, 0)) << "beyond the triangle's long side";
    queue.Cleanup();
}

TEST(MeshBatchingRules, IndexCopyStitchesStripsAndLimitsBoundBatches)
{
    // 3 then 4 strip indices: 3 + 1 (odd repeat) + 2 (stitch) + 4.
    uint16_t out[16] = {};
    const uint16_t a[3] = {0, 1, 2}, b[4] = {0, 1, 2, 3};
    uint32_t n = CopyIndicesWithOffset(out + 1, a, 3, 0, 0, true);
    EXPECT_EQ(4u, n);
    n += CopyIndicesWithOffset(out + 1 + n, b, 4, 0, 3, true);
    EXPECT_EQ(10u, n);
    const uint16_t expected[10] = {0, 1, 2, 2, 2, 3, 3, 4, 5, 6};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(expected[i], out[1 + i]) << i;
    EXPECT_EQ(0u, CopyIndicesWithOffset(out, a, 0, 0, 0, true));

    EXPECT_EQ(0x7Cu | 1u, WidenChannelMask(1u | (1u << 2) | (1u << 6)));
    EXPECT_EQ(3u, WidenChannelMask(3u));
}

TEST_F(MeshRendererTest, DynamicBatchingLimitsFollowVertexAndAttributeCounts)
{
    std::vector<float> positions(3 * 300, 0.0f);
    Mesh* mesh = MakeMesh(positions, {{kMeshTopologyTriangles, {0, 1, 2}}});
    const MeshSharedData& data = mesh->GetSharedData();
    struct Case
    {
        uint32_t vertices, mask;
        bool batchable;
    } const cases[] = {
        {301, 1u, false},
        {300, 1u | 2u | (1u << 3) | (1u << 4), false}, // 4 attributes: 1200
        {300, 1u | (1u << 2), true},                   // 2 attributes: 600
        {100, WidenChannelMask(1u | 2u | (1u << 3) | (1u << 6)), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.batchable, IsDynamicBatchable(data, c.mask, c.vertices, false)) << c.vertices << " " << c.mask;
    EXPECT_FALSE(IsDynamicBatchable(data, 1u, 10, true));
}

}  // namespace mesh_batching_tests
