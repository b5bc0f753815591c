// Runs of mesh nodes drawn through the batch callback: small meshes merge
// into one dynamic batch in world space (pixels read back), the batching
// limits, and the index copy that stitches strips; and the device's own
// batch of meshes handed one by one.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/MeshRenderer/MeshBatching.h"
#include "Runtime/Graphics/MeshRenderer/MeshRenderingData.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "Runtime/Transform/Transform.h"
#include "tests/MeshRenderer/MeshRendererTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace mesh_batching_tests
{

namespace
{
// Checks batching at three levels: render nodes passed to RenderMeshBatch, nodes grouped into runs
// by BatchRenderer, and meshes handed straight to the device's dynamic batch. The drawing tests
// place objects, turn them into nodes, draw a run and compare both counters and pixels, since a
// right count alone would not show a misplaced mesh. The counters are global: those of
// RenderMeshBatch are cleared before a run, while the device's frame statistics are compared with
// a copy taken earlier. The grouping test draws nothing and records the callbacks in s_Draws
// instead. The remaining tests call the limit and index-copy functions directly.
typedef std::vector<int> RGBA;

// Each colour channel may be off by one to allow for rounding; alpha is not compared.
bool IsColor(const RGBA& p, int r, int g, int b)
{
    return std::abs(p[0] - r) <= 1 && std::abs(p[1] - g) <= 1 && std::abs(p[2] - b) <= 1;
}

// Place builds the objects, the test adds their renderers to a queue as nodes, and DrawRun draws
// the chosen entries as one run.
class MeshBatchingTest : public MeshRendererDrawTest
{
protected:
    MeshRenderer* Place(Mesh* mesh, Material* material, float x, float y, const char* name)
    {
        GameObject* go = MakeObject(name, {"MeshFilter", "MeshRenderer"});
        go->QueryComponent<MeshFilter>()->SetSharedMesh(mesh);
        go->QueryComponent<Transform>()->SetPosition(Vector3f(x, y, 0));
        MeshRenderer* renderer = go->QueryComponent<MeshRenderer>();
        // The slot count is set first so that slot 0 exists when the material is put in it.
        renderer->SetMaterialCount(1);
        renderer->SetMaterialAt(material->GetInstanceID(), 0);
        return renderer;
    }
    // Draws the run through the batch callback with the material's first
    // pass, the batching counters cleared first.
    void DrawRun(const RenderNodeQueue& queue, const std::vector<BatchRendererEntry>& entries, Material* material,
                 bool dynamicBatching = true)
    {
        ShaderPassContext context;
        const int32_t channels = material->SetPass(0, context, 0);
        // A failing ASSERT leaves only this helper, not the test that called it, so the test goes
        // on to its own counter and pixel checks.
        ASSERT_NE(-1, channels);
        // Cleared just before the draw, so that the counts a test reads belong to this run alone,
        // even when the test draws several times.
        GetMeshBatchingStats() = MeshBatchingStats();
        RenderMultipleArgs args = {};
        // The arguments point into the caller's vector, which must stay unchanged until
        // RenderMeshBatch returns.
        args.entries = entries.data();
        args.count = static_cast<int32_t>(entries.size());
        args.dynamicBatching = dynamicBatching;
        args.notMultiPass = true;
        RenderMeshBatch(queue, args, channels);
    }
};
} // namespace

TEST_F(MeshBatchingTest, SmallMeshesDrawAsOneBatchWhereTheirTransformsPutThem)
{
    // An 8 x 8 square, and a strip of the same square (0, 1, 3, 2).
    Mesh* quad = MakeMesh({0, 0, 0, 8, 0, 0, 8, 8, 0, 0, 8, 0}, {{kMeshTopologyTriangles, {0, 2, 1, 0, 3, 2}}});
    Material* material = ColorMaterial(1, 0, 1);
    RenderNodeQueue queue(kMemTempAlloc);
    // The node data takes its pages from the queue's allocator, so the runs are drawn before
    // queue.Cleanup is called at the end.
    LinearPageBuffer buffer(queue.GetPageAllocator());
    const Vector3f places[3] = {Vector3f(2, 2, 0), Vector3f(20, 4, 0), Vector3f(12, 22, 0)};
    std::vector<BatchRendererEntry> entries;
    for (int i = 0; i < 3; ++i)
    {
        MeshRenderer* r = Place(quad, material, places[i].x, places[i].y, "Square");
        // An entry pairs the index of the node in the queue with the sub-mesh to draw, here the
        // mesh's only one.
        entries.push_back({static_cast<uint32_t>(r->AddAsRenderNode(queue, buffer)), 0});
    }
    DrawRun(queue, entries, material);
    EXPECT_EQ(1, GetMeshBatchingStats().dynamicBatches);
    EXPECT_EQ(3, GetMeshBatchingStats().dynamicBatchedMeshes);
    EXPECT_EQ(0, GetMeshBatchingStats().singleDraws);
    // Adding 4 to a corner gives the middle of its 8 x 8 square, such as (6, 6) for the one at (2,
    // 2). A batch that ignored the transforms would stack the squares at the origin and leave
    // these pixels black.
    for (const Vector3f& p : places)
        EXPECT_TRUE(IsColor(Pixel(static_cast<int>(p.x) + 4, static_cast<int>(p.y) + 4), 255, 0, 255)) << p.x << "," << p.y;
    EXPECT_TRUE(IsColor(Pixel(16, 16), 0, 0, 0)) << "between the squares";

    // Without batching allowed each node draws through its own callback,
    // to the same pixels.
    Clear();
    DrawRun(queue, entries, material, false);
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
    // The arguments are filled in by hand here, and notMultiPass stays false from the zeroed
    // struct; the run is still expected to batch.
    ShaderPassContext context;
    const int32_t channels = material->SetPass(0, context, 0);
    GetMeshBatchingStats() = MeshBatchingStats();
    RenderMultipleArgs args = {};
    args.entries = entries.data();
    args.count = 2;
    args.dynamicBatching = true;
    RenderMeshBatch(queue, args, channels);
    EXPECT_EQ(1, GetMeshBatchingStats().dynamicBatches);
    // The triangle's long side runs along x + y = 10. The centre of pixel (3, 3) sums to 7 and is
    // inside, while that of (7, 7) sums to 15 and is outside.
    EXPECT_TRUE(IsColor(Pixel(3, 3), 0, 255, 0));
    // This pixel lies in the half of the square that only the strip's fourth index adds, so losing
    // the end of the second strip would show here.
    EXPECT_TRUE(IsColor(Pixel(27, 27), 0, 255, 0));
    EXPECT_TRUE(IsColor(Pixel(15, 15), 0, 0, 0)) << "between the strips";
    EXPECT_TRUE(IsColor(Pixel(7, 7), 0, 0, 0)) << "beyond the triangle's long side";

    // Strips without indices write no join: the square joins the triangle
    // across them, to the same pixels.
    Clear();
    Mesh* empty = MakeMesh({0, 0, 0, 0, 6, 0, 6, 0, 0}, {{kMeshTopologyTriangleStrip, {}}});
    // The old node indices are read out of entries before it is cleared below. The order is empty,
    // triangle, empty, square, which puts an empty strip both at the start of the batch and
    // between two strips that need a join.
    const uint32_t withEmpty[4] = {static_cast<uint32_t>(Place(empty, material, 40, 40, "Empty")->AddAsRenderNode(queue, buffer)),
                                   entries[0].nodeIndex,
                                   static_cast<uint32_t>(Place(empty, material, 40, 40, "Empty")->AddAsRenderNode(queue, buffer)),
                                   entries[1].nodeIndex};
    entries.clear();
    for (uint32_t node : withEmpty)
        entries.push_back({node, 0});
    DrawRun(queue, entries, material);
    EXPECT_EQ(1, GetMeshBatchingStats().dynamicBatches);
    // Empty strips add no indices but still count as batched meshes, hence 4 and not 2.
    EXPECT_EQ(4, GetMeshBatchingStats().dynamicBatchedMeshes);
    EXPECT_TRUE(IsColor(Pixel(3, 3), 0, 255, 0));
    EXPECT_TRUE(IsColor(Pixel(27, 27), 0, 255, 0));
    EXPECT_TRUE(IsColor(Pixel(15, 15), 0, 0, 0)) << "between the strips";
    queue.Cleanup();
}

TEST_F(MeshBatchingTest, AVertexRangePastTheMeshIsDrawnOnItsOwn)
{
    // A sub-mesh whose vertex range says more vertices than the mesh has
    // (as a damaged file can) is drawn on its own; the others still batch.
    Material* material = ColorMaterial(0, 1, 0);
    RenderNodeQueue queue(kMemTempAlloc);
    LinearPageBuffer buffer(queue.GetPageAllocator());
    std::vector<BatchRendererEntry> entries;
    Mesh* damaged = MakeMesh({0, 0, 0, 0, 6, 0, 6, 0, 0, 6, 6, 0}, {{kMeshTopologyTriangles, {0, 1, 2, 2, 1, 3}}});
    // The mesh has 4 vertices and its sub-mesh now claims 200. That is below the 300 vertices that
    // the limits test accepts, so the range keeps this mesh out of the batch and not its size. The
    // change is made before the node is added.
    damaged->GetSharedMeshRecord().m_SubMeshes[0].vertexCount = 200;
    Mesh* sound = MakeMesh({0, 0, 0, 0, 6, 0, 6, 0, 0, 6, 6, 0}, {{kMeshTopologyTriangles, {0, 1, 2, 2, 1, 3}}});
    entries.push_back({static_cast<uint32_t>(Place(sound, material, 2, 2, "A")->AddAsRenderNode(queue, buffer)), 0});
    entries.push_back({static_cast<uint32_t>(Place(sound, material, 12, 2, "B")->AddAsRenderNode(queue, buffer)), 0});
    entries.push_back({static_cast<uint32_t>(Place(damaged, material, 22, 2, "Damaged")->AddAsRenderNode(queue, buffer)), 0});
    DrawRun(queue, entries, material);
    // The two meshes ahead of the damaged one form the batch, and the damaged one makes up the
    // single draw.
    EXPECT_EQ(1, GetMeshBatchingStats().dynamicBatches);
    EXPECT_EQ(2, GetMeshBatchingStats().dynamicBatchedMeshes);
    EXPECT_EQ(1, GetMeshBatchingStats().singleDraws);
    EXPECT_TRUE(IsColor(Pixel(5, 5), 0, 255, 0));
    EXPECT_TRUE(IsColor(Pixel(15, 5), 0, 255, 0));
    queue.Cleanup();
}

TEST_F(MeshBatchingTest, ARunReachingTheIndexLimitDrawsAsTwoBatches)
{
    // Four line meshes of 8000 indices fit one run (32000), but a batch ends
    // before its indices reach 32000: three meshes, then the last one. Each
    // line runs along the middle of a pixel row.
    std::vector<uint32_t> lines;
    // Repeating one pair 4000 times gives 8000 indices on just 2 vertices, so the run meets the
    // index limit while its vertex count stays at 8.
    for (int i = 0; i < 4000; ++i)
        lines.insert(lines.end(), {0, 1});
    Mesh* mesh = MakeMesh({0, 0, 0, 8, 0, 0}, {{kMeshTopologyLines, lines}});
    Material* material = ColorMaterial(1, 1, 0);
    RenderNodeQueue queue(kMemTempAlloc);
    LinearPageBuffer buffer(queue.GetPageAllocator());
    std::vector<BatchRendererEntry> entries;
    for (int i = 0; i < 4; ++i)
        entries.push_back({static_cast<uint32_t>(Place(mesh, material, 2, 2.5f + 6 * i, "Line")->AddAsRenderNode(queue, buffer)), 0});
    DrawRun(queue, entries, material);
    // After three meshes the batch holds 24000 indices, and a fourth would bring it to exactly
    // 32000, which already counts as full. The fourth mesh is left alone, yet it is drawn as a
    // dynamic batch of one, so no single draw is counted.
    EXPECT_EQ(2, GetMeshBatchingStats().dynamicBatches);
    EXPECT_EQ(4, GetMeshBatchingStats().dynamicBatchedMeshes);
    EXPECT_EQ(0, GetMeshBatchingStats().singleDraws);
    // The lines lie at y 2.5, 8.5, 14.5 and 20.5, the centres of pixel rows 2, 8, 14 and 20.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(IsColor(Pixel(5, 2 + 6 * i), 255, 255, 0)) << "line " << i;
    queue.Cleanup();
}

TEST_F(MeshBatchingTest, StaticBatchMergesFollowingIndexRangesIntoOneDraw)
{
    // One combined mesh of three squares in world space, one submesh each,
    // and a renderer per submesh.
    std::vector<float> positions;
    std::vector<std::pair<int, std::vector<uint32_t>>> subMeshes;
    for (int s = 0; s < 3; ++s)
    {
        // The squares start at x 2, 12 and 22 and are 6 wide, which leaves a gap of 4 between
        // neighbours.
        const float x = 2.0f + 10.0f * s;
        positions.insert(positions.end(), {x, 2, 0, x + 6, 2, 0, x + 6, 8, 0, x, 8, 0});
        // Each square owns four vertices of the combined mesh, so its indices start at 4 * s:
        // square 2 uses 8, 10, 9 and 8, 11, 10.
        const uint32_t b = 4u * s;
        subMeshes.push_back({kMeshTopologyTriangles, {b, b + 2, b + 1, b, b + 3, b + 2}});
    }
    Mesh* combined = MakeMesh(positions, subMeshes);
    Material* material = ColorMaterial(0, 1, 1);
    RenderNodeQueue queue(kMemTempAlloc);
    LinearPageBuffer buffer(queue.GetPageAllocator());
    uint32_t nodes[3];
    for (int s = 0; s < 3; ++s)
    {
        // The renderers stay at the origin because the combined vertices are already in world
        // space; any offset here would be added to them.
        MeshRenderer* r = Place(combined, material, 0, 0, "Part");
        // Renderer s stands for one sub-mesh, the one numbered s, and its entry below has to name
        // that same sub-mesh.
        r->SetStaticBatchInfo(static_cast<uint16_t>(s), 1);
        nodes[s] = static_cast<uint32_t>(r->AddAsRenderNode(queue, buffer));
    }
    struct Case
    {
        std::vector<uint32_t> subMeshes;
        int ranges;
    } const cases[] = {
        {{0, 1, 2}, 1}, // each range starts where the one before ends
        {{0, 2}, 2},    // the middle one is missing: two ranges, one draw
    };
    for (const Case& c : cases)
    {
        // Each case starts from a cleared target; otherwise the middle square of the first case
        // would still be lit when the second expects it to be missing.
        Clear();
        std::vector<BatchRendererEntry> entries;
        for (uint32_t s : c.subMeshes)
            entries.push_back({nodes[s], s});
        // This has to be a copy, since the device goes on counting and only the difference belongs
        // to this run.
        const GfxDeviceStats before = device->GetFrameStats();
        DrawRun(queue, entries, material);
        EXPECT_EQ(1, GetMeshBatchingStats().staticBatches) << c.ranges;
        EXPECT_EQ(0, GetMeshBatchingStats().dynamicBatches + GetMeshBatchingStats().singleDraws);
        EXPECT_EQ(1, device->GetFrameStats().batches - before.batches);
        // Ranges that do not touch each count as a draw call inside the one batch: sub-meshes 0
        // and 2 give 2 draw calls, while 0, 1 and 2 join into a single one.
        EXPECT_EQ(c.ranges, device->GetFrameStats().drawCalls - before.drawCalls);
        for (int s = 0; s < 3; ++s)
        {
            const bool drawn = std::find(c.subMeshes.begin(), c.subMeshes.end(), uint32_t(s)) != c.subMeshes.end();
            // Comparing with drawn checks both directions: a listed square must be visible, and
            // one left out must not be.
            EXPECT_EQ(drawn, IsColor(Pixel(5 + 10 * s, 5), 0, 255, 255)) << "square " << s << " of " << c.ranges;
        }
    }
    queue.Cleanup();
}

namespace
{
// The draws the batch renderer asks of its nodes: each run's node indices,
// whether it was a multi-draw and whether it asked for dynamic batching.
struct RecordedDraw
{
    std::vector<uint32_t> nodes;
    bool multiple;
    bool dynamic;
    // Comparing the expected and recorded vectors needs this; node order counts, so a run with its
    // nodes swapped is not equal.
    bool operator==(const RecordedDraw& o) const { return nodes == o.nodes && multiple == o.multiple && dynamic == o.dynamic; }
};
// The node callbacks are plain functions with no argument for a test's own data, so they record
// here. The list is cleared before each case.
std::vector<RecordedDraw> s_Draws;

void RecordSingle(const RenderNodeQueue&, uint32_t node, int32_t, uint32_t)
{
    // A single draw is told nothing about batching, so both flags are recorded as false.
    s_Draws.push_back({{node}, false, false});
}

void RecordMultiple(const RenderNodeQueue&, const RenderMultipleArgs& args, int32_t)
{
    // Keeps the dynamic batching flag exactly as the batch renderer passed it, which is what tells
    // the multi-pass case from the others.
    RecordedDraw draw{{}, true, args.dynamicBatching};
    for (int i = 0; i < args.count; ++i)
        draw.nodes.push_back(args.entries[i].nodeIndex);
    s_Draws.push_back(draw);
}
} // namespace

// Runs of the batch renderer: nodes join while they share callbacks and
// batch words; a multi-pass run asks for no dynamic batching; a shader
// that does not batch LOD-fading objects draws a fading node alone.
TEST_F(MeshBatchingTest, TheBatchRendererGroupsLikeNodesIntoRuns)
{
    Material* material = ColorMaterial(1, 1, 1);
    Shader* shader = material->GetShader();
    ShaderLabShader* runtime = shader->GetShaderLabShader();
    ShaderPass& pass = *runtime->GetActiveSubShader().m_Passes[0];
    // The reference acquired here is given back by the Release at the end of the test.
    SharedMaterialData* shared = material->AcquireSharedMaterialData();
    // The cases write the batching mode into the shader itself, so its own value is kept and put
    // back after the loop.
    const uint8_t savedMode = runtime->m_DisableBatching;
    struct Node
    {
        uint32_t batchWord;
        float lodFade;
    };
    // Expected draws list the runs in order. In the first case nodes 0 and 1 share word 1 and go
    // to drawMultiple, while node 2 with word 2 forms a run of one and goes to drawSingle. With
    // mode 1, two equal nodes are still drawn one at a time.
    const struct
    {
        const char* name;
        std::vector<Node> nodes;
        bool multiPass;
        uint8_t batchingMode;
        std::vector<RecordedDraw> expected;
    } cases[] = {
        {"another batch word", {{1, 0}, {1, 0}, {2, 0}}, false, 0, {{{0, 1}, true, true}, {{2}, false, false}}},
        {"multi-pass", {{1, 0}, {1, 0}}, true, 0, {{{0, 1}, true, false}}},
        {"LOD fading, mode 2", {{1, 0}, {1, 0}, {1, 0.5f}}, false, 2, {{{0, 1}, true, true}, {{2}, false, false}}},
        {"never batch, mode 1", {{1, 0}, {1, 0}}, false, 1, {{{0}, false, false}, {{1}, false, false}}},
    };
    for (const auto& c : cases)
    {
        RenderNodeQueue queue(kMemTempAlloc);
        for (const Node& n : c.nodes)
        {
            RenderNode& node = queue.GetNodeArray().emplace_back();
            // Zeroing comes before the assignments, so the nodes of a case can differ only in
            // batch word and LOD fade, and a split between them must come from one of those two.
            std::memset(static_cast<void*>(&node), 0, sizeof(RenderNode));
            node.worldMatrix = Matrix4x4f(Matrix4x4f::kIdentity);
            node.drawSingle = &RecordSingle;
            node.drawMultiple = &RecordMultiple;
            node.batchFlags = kRenderNodeDynamicBatching;
            node.batchWord = n.batchWord;
            node.lodFade = n.lodFade;
        }
        // The nodes were appended directly to the queue's array, so the queue is told separately
        // how many it holds.
        queue.SetCounts(static_cast<int>(c.nodes.size()), 0);
        // The mode is set before the batch renderer is created and the pass applied, so the whole
        // case runs under it.
        runtime->m_DisableBatching = c.batchingMode;
        s_Draws.clear();
        {
            BatchRenderer batch(nullptr, queue, true, false);
            ShaderPassContext context;
            ASSERT_NE(-1, batch.ApplyShaderPass(context, *shared, shader, pass, 0, kRenderNodeDynamicBatching, c.multiPass, nullptr));
            for (uint32_t i = 0; i < c.nodes.size(); ++i)
                batch.Add(BatchRendererEntry{i, 0});
            // No further node follows to end the last run, so it is flushed before the recorded
            // draws are compared.
            batch.Flush(kBreakEndOfList);
        }
        EXPECT_EQ(c.expected, s_Draws) << c.name;
        queue.Cleanup();
    }
    runtime->m_DisableBatching = savedMode;
    shared->Release();
}

TEST(MeshBatchingRules, IndexCopyStitchesStripsAndLimitsBoundBatches)
{
    // 3 then 4 strip indices: 3 + 1 (odd repeat) + 2 (stitch) + 4.
    uint16_t out[16] = {};
    const uint16_t a[3] = {0, 1, 2}, b[4] = {0, 1, 2, 3};
    // Writing starts at out + 1. The odd strip gets its last index repeated, giving 0, 1, 2, 2, so
    // the next strip begins at an even position and keeps its winding.
    uint32_t n = CopyIndicesWithOffset(out + 1, a, 3, 0, 0, true);
    EXPECT_EQ(4u, n);
    // The join repeats the last index written and the first one to come, 2 and 3, then the strip
    // follows with 3 added: 3, 4, 5, 6. Triangles that use an index twice have no area, so the
    // join is invisible.
    n += CopyIndicesWithOffset(out + 1 + n, b, 4, 0, 3, true);
    EXPECT_EQ(10u, n);
    const uint16_t expected[10] = {0, 1, 2, 2, 2, 3, 3, 4, 5, 6};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(expected[i], out[1 + i]) << i;
    // An empty strip writes neither indices nor a join, which is what the test with empty meshes
    // relies on.
    EXPECT_EQ(0u, CopyIndicesWithOffset(out, a, 0, 0, 0, true));

    // Bits 0, 2 and 6 come back with bits 3, 4 and 5 filled in, 0x45 becoming 0x7D. A mask of bits
    // 0 and 1 alone is returned as it is.
    EXPECT_EQ(0x7Cu | 1u, WidenChannelMask(1u | (1u << 2) | (1u << 6)));
    EXPECT_EQ(3u, WidenChannelMask(3u));
}

TEST_F(MeshRendererTest, DynamicBatchingLimitsFollowVertexAndAttributeCounts)
{
    std::vector<float> positions(3 * 300, 0.0f);
    Mesh* mesh = MakeMesh(positions, {{kMeshTopologyTriangles, {0, 1, 2}}});
    const MeshSharedData& data = mesh->GetSharedData();
    // Two limits are at work: 301 vertices are refused even with a single attribute, and 300 pass
    // with two attributes (600) but not with four (1200).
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
    // Ten vertices with one attribute are far inside both limits, so the last argument alone
    // causes the refusal.
    EXPECT_FALSE(IsDynamicBatchable(data, 1u, 10, true));
    // The mesh data's own switches keep it out of batches.
    MeshSharedData& shared = const_cast<MeshSharedData&>(data);
    // Both names refer to the same object, so a write through shared is seen through data. Each
    // switch is put back before the next check so that it is tested on its own.
    shared.batchingAllowed = 0;
    EXPECT_FALSE(IsDynamicBatchable(data, 1u, 10, false));
    shared.batchingAllowed = 1;
    shared.exclusionWord = 1;
    EXPECT_FALSE(IsDynamicBatchable(data, 1u, 10, false));
    shared.exclusionWord = 0;
}

namespace
{
// Positions only, one stream of three floats per vertex.
GfxDynamicBatchVertexSource PositionSource(const std::vector<float>& positions)
{
    // Zeroing leaves the other streams and channels empty. The source keeps a pointer into
    // positions and copies nothing, so the vector has to outlive it.
    GfxDynamicBatchVertexSource source = {};
    source.streams[0] = reinterpret_cast<const uint8_t*>(positions.data());
    // Three floats of 4 bytes each; Batch passes the same 12 as the stride when it begins the
    // batch.
    source.strides[0] = 12;
    source.channels[0] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
    source.vertexCount = static_cast<uint32_t>(positions.size() / 3);
    return source;
}

Matrix4x4f Translation(float x, float y)
{
    Matrix4x4f m(Matrix4x4f::kIdentity);
    m.SetTranslate(Vector3f(x, y, 0));
    return m;
}
} // namespace

// The device's own batch: meshes handed one by one land in one chunk where
// their matrices put them, and the batch draws once at its end.
class DeviceDynamicBatchTest : public MeshBatchingTest
{
protected:
    // All meshes of a batch share one set of positions and differ in their indices and
    // translation. The indices are held by pointer, so the caller's vectors must live until the
    // call returns.
    void Batch(int topology, const std::vector<std::pair<const std::vector<uint16_t>*, Vector3f>>& meshes,
               const std::vector<float>& positions, uint32_t* indicesWritten = nullptr)
    {
        Material* material = ColorMaterial(1, 1, 0);
        ShaderPassContext context;
        const int32_t channels = material->SetPass(0, context, 0);
        ASSERT_NE(-1, channels);
        GfxDevice& d = GetGfxDevice();
        VertexChannelsLayout layout = {};
        // Matches the channel in PositionSource, so the declaration given to the batch describes
        // the same vertices that the meshes supply.
        layout.channels[0] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
        const GfxDynamicBatchVertexSource source = PositionSource(positions);
        d.BeginDynamicBatching(channels, 1, 12, d.GetVertexDeclaration(layout), 64, 64, topology);
        ASSERT_TRUE(d.GetDynamicBatchState().inBatch);
        for (const auto& mesh : meshes)
        {
            const Matrix4x4f m = Translation(mesh.second.x, mesh.second.y);
            d.DynamicBatchMesh(&m, &source, 0, static_cast<int32_t>(source.vertexCount), mesh.first->data(),
                               static_cast<uint32_t>(mesh.first->size()), 0, 0);
        }
        // Read while the batch is still open, after the last mesh and before EndDynamicBatching.
        if (indicesWritten != nullptr)
            *indicesWritten = d.GetDynamicBatchState().indicesWritten;
        d.EndDynamicBatching(0);
        EXPECT_FALSE(d.GetDynamicBatchState().inBatch);
    }
};

TEST_F(DeviceDynamicBatchTest, MeshesDrawInOneBatchWhereTheirMatricesPutThemAndCountInTheFrameStats)
{
    const std::vector<float> square = {0, 0, 0, 8, 0, 0, 8, 8, 0, 0, 8, 0};
    const std::vector<uint16_t> triangles = {0, 2, 1, 0, 3, 2};
    const GfxDeviceStats before = GetGfxDevice().GetFrameStats();
    Batch(kPrimitiveTriangles, {{&triangles, Vector3f(2, 2, 0)}, {&triangles, Vector3f(20, 18, 0)}}, square);
    // A reference, unlike the copy above it, so the first batch's counts are read before another
    // batch is drawn.
    const GfxDeviceStats& after = GetGfxDevice().GetFrameStats();
    EXPECT_TRUE(IsColor(Pixel(6, 6), 255, 255, 0));
    EXPECT_TRUE(IsColor(Pixel(24, 22), 255, 255, 0));
    EXPECT_TRUE(IsColor(Pixel(4, 22), 0, 0, 0)) << "no mesh there";
    EXPECT_TRUE(IsColor(Pixel(14, 14), 0, 0, 0)) << "between the squares";
    EXPECT_EQ(1, after.dynamicBatches - before.dynamicBatches);
    EXPECT_EQ(2, after.dynamicBatchedMeshes - before.dynamicBatchedMeshes);
    // Two meshes of two triangles each make 4 primitives, and two squares of four vertices make 8
    // vertices.
    EXPECT_EQ(4u, after.dynamicBatchedPrimitives - before.dynamicBatchedPrimitives);
    EXPECT_EQ(8u, after.dynamicBatchedVertices - before.dynamicBatchedVertices);
    EXPECT_EQ(1, after.drawCalls - before.drawCalls);

    // Quads become two triangles each, counted as two primitives a quad.
    Clear();
    const std::vector<uint16_t> quad = {0, 3, 2, 1};
    Batch(kPrimitiveQuads, {{&quad, Vector3f(2, 2, 0)}, {&quad, Vector3f(20, 18, 0)}}, square);
    EXPECT_TRUE(IsColor(Pixel(6, 6), 255, 255, 0));
    EXPECT_TRUE(IsColor(Pixel(24, 22), 255, 255, 0));
    // The difference is still taken from the start of the test: 4 primitives from the triangles
    // plus 2 quads of 2 triangles each make 8.
    EXPECT_EQ(8u, GetGfxDevice().GetFrameStats().dynamicBatchedPrimitives - before.dynamicBatchedPrimitives);
}

TEST_F(DeviceDynamicBatchTest, StripsAreStitchedAndAMeshPastTheBatchIsRefused)
{
    // Strips of 3 and 4 indices: 3 + 1 (odd repeat) + 2 (stitch) + 4.
    const std::vector<float> square = {0, 0, 0, 0, 6, 0, 6, 0, 0, 6, 6, 0};
    const std::vector<uint16_t> three = {0, 1, 2}, four = {0, 1, 2, 3};
    uint32_t written = 0;
    Batch(kPrimitiveTriangleStrip, {{&three, Vector3f(2, 2, 0)}, {&four, Vector3f(22, 22, 0)}}, square, &written);
    EXPECT_EQ(10u, written);
    EXPECT_TRUE(IsColor(Pixel(3, 3), 255, 255, 0));
    EXPECT_TRUE(IsColor(Pixel(27, 27), 255, 255, 0));
    EXPECT_TRUE(IsColor(Pixel(15, 15), 0, 0, 0)) << "between the strips";
    EXPECT_TRUE(IsColor(Pixel(7, 7), 0, 0, 0)) << "beyond the triangle's long side";

    // Vertices beyond the source, or more than the batch holds, are refused
    // whole with an error.
    GfxDevice& d = GetGfxDevice();
    const GfxDynamicBatchVertexSource source = PositionSource(square);
    const Matrix4x4f identity(Matrix4x4f::kIdentity);
    LogCapture::Begin();
    d.BeginDynamicBatching(1, 1, 12, nullptr, 4, 8, kPrimitiveTriangles);
    // Starting at vertex 2 and taking 4 would reach vertex 6 of a source that has 4, so this is
    // the first refusal.
    d.DynamicBatchMesh(&identity, &source, 2, 4, four.data(), 3, 0, 0);
    d.DynamicBatchMesh(&identity, &source, 0, 4, four.data(), 3, 0, 0);
    // The mesh before it took 4 vertices and 3 indices. Another one would bring the batch to 8 and
    // 6, more than the sizes of 4 and 8 given at the start can hold.
    d.DynamicBatchMesh(&identity, &source, 0, 4, four.data(), 3, 0, 0);
    // The totals are those of the one accepted mesh, so neither refused mesh left anything behind
    // in the batch.
    EXPECT_EQ(4u, d.GetDynamicBatchState().verticesWritten);
    EXPECT_EQ(3u, d.GetDynamicBatchState().indicesWritten);
    d.EndDynamicBatching(0);
    LogCapture::End();
    ASSERT_EQ(2u, LogCapture::Entries().size());
    EXPECT_EQ("DynamicBatchMesh: the mesh's vertices do not match the batch's layout", LogCapture::Entries()[0].message);
    EXPECT_EQ("DynamicBatchMesh: the mesh does not fit in what the batch asked for", LogCapture::Entries()[1].message);
}

}  // namespace mesh_batching_tests
