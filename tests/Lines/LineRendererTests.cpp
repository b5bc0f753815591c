/*
 * Runs LineRenderer on real objects and checks its stored points, vertex counts, prepared
 * geometry, bounds, render nodes and stored form. The geometry tests share one order: set the
 * lines up, call PrepareGeometryJobs on a StripTestDevice, then ask for a draw record or a node,
 * which is available only until the dynamic buffer moves to its next frame. Offsets and sizes are
 * expected as literal numbers, so a change to the vertex layout or to the packing shows up here.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/RendererUpdateTable.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Graphics/Lines/LineGeometry.h"
#include "Runtime/Graphics/Lines/LineGeometryJobs.h"
#include "Runtime/Graphics/Lines/LineParameters.h"
#include "Runtime/Graphics/Lines/LineRenderNodes.h"
#include "Runtime/Graphics/Lines/LineRenderer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Math/Matrix4x4.h"
#include "tests/Lines/LinesTestSupport.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/StoredForm.h"

namespace
{
class LineRendererTest : public LinesTest
{
protected:
    // Gives null when the object or the component could not be made. The line comes back without a
    // Reset, so a test that needs the two default points calls Reset itself.
    LineRenderer* MakeLine()
    {
        GameObject* go = CreateGameObjectWithComponents("line", {"Transform", "LineRenderer"});
        return go ? go->QueryComponent<LineRenderer>() : nullptr;
    }
};
}

TEST_F(LineRendererTest, PositionsAreCheckedAndResized)
{
    LineRenderer* line = MakeLine();
    ASSERT_NE(nullptr, line);
    line->Reset();
    ASSERT_EQ(2, line->GetPositionCount());
    EXPECT_EQ(Vector3f(0, 0, 1), line->GetPosition(1));

    line->SetPosition(0, Vector3f(5, 0, 0));
    // Growing keeps the points already there and fills the new ones with zero: going from 2 to 3
    // leaves (5,0,0) at index 0 and puts (0,0,0) at index 2.
    line->SetPositionCount(3);
    EXPECT_EQ(Vector3f(5, 0, 0), line->GetPosition(0));
    EXPECT_EQ(Vector3f(0, 0, 0), line->GetPosition(2));
    EXPECT_TRUE(LogCapture::Entries().empty());

    // With three points, 3 is the first index out of range. The write is refused with one message
    // that carries this renderer's instance ID, and the line does not grow.
    line->SetPosition(3, Vector3f(1, 1, 1));
    ASSERT_EQ(1u, LogCapture::Entries().size());
    EXPECT_EQ("LineRenderer.SetPosition index out of bounds!", LogCapture::Entries()[0].message);
    EXPECT_EQ(line->GetInstanceID(), LogCapture::Entries()[0].instanceID);
    EXPECT_EQ(3, line->GetPositionCount());

    LogCapture::Clear();
    // A negative count is reported but still acts as 0, so the three points are gone afterwards.
    line->SetPositionCount(-1);
    ASSERT_EQ(1u, LogCapture::Entries().size());
    EXPECT_EQ("LineRenderer.SetPositionsCount: Vertex count can't be set to negative value!", LogCapture::Entries()[0].message);
    EXPECT_EQ(0, line->GetPositionCount());
}

TEST_F(LineRendererTest, VertexCountsFollowCornersCapsAndLoop)
{
    // Each position gives two vertices. With two positions, one cap vertex raises 4 to 16, so the
    // ends add 12. An open line turns only at inner positions: 3 positions with 2 corner vertices
    // give 6 + 1 * 2 * 2 = 10. A loop adds one closing pair and ignores caps: 4 positions give 8 +
    // 2 = 10. It also turns at every position: 3 positions with 1 corner vertex give 6 + 2 + 3 * 2
    // = 14.
    struct Case { int positions; bool loop; int corners; int caps; int want; };
    const Case cases[] = {
        {2, false, 0, 0, 4}, {2, false, 0, 1, 16}, {3, false, 2, 0, 10}, {4, true, 0, 3, 10}, {3, true, 1, 0, 14},
    };
    LineRenderer* line = MakeLine();
    for (const Case& c : cases)
    {
        line->SetPositionCount(c.positions);
        line->SetLoop(c.loop);
        line->GetWritableParameters().numCornerVertices = c.corners;
        line->GetWritableParameters().numCapVertices = c.caps;
        EXPECT_EQ(c.want, line->GetVertexCount()) << c.positions << " " << c.loop << " " << c.corners << " " << c.caps;
    }
}

// Lines of one camera share a chunk; each starts at a multiple of its own
// vertex size, and the draw record keeps the count that was built.
TEST_F(LineRendererTest, PreparationPacksLinesAndRecordsTheBuiltCount)
{
    LineRenderer* a = MakeLine();
    LineRenderer* single = MakeLine();
    LineRenderer* b = MakeLine();
    a->Reset();
    a->SetPositionCount(5);  // 10 vertices of 24 bytes
    single->Reset();
    // One position spans no segment. Such a line may sit in the batch without failing it, but it
    // gets no draw record.
    single->SetPositionCount(1);
    b->Reset();
    b->GetWritableParameters().generateLightingData = true;
    const Gradient::ColorKey colors[2] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
    b->GetWritableParameters().colorGradient.SetColorKeys(colors, 2);
    b->GetWritableParameters().alignment = kLineAlignmentFaceLocalZ;
    b->SetPosition(0, Vector3f(0, 0, 0));
    b->SetPosition(1, Vector3f(1, 0, 0));

    StripTestDevice device;
    MemoryVBO& vbo = device.Memory();
    LineRenderer* lines[] = {a, single, b};
    ASSERT_TRUE(LineRenderer::PrepareGeometryJobs(device, lines, 3, Matrix4x4f::identity));
    // The jobs write into the chunk, so they must finish before its memory is read below.
    FinishStripGeometryJobs(device);
    LineDrawRecord ra, rb, rs;
    ASSERT_TRUE(a->GetDrawRecord(vbo, ra));
    ASSERT_TRUE(b->GetDrawRecord(vbo, rb));
    EXPECT_FALSE(single->GetDrawRecord(vbo, rs));
    EXPECT_EQ(0u, ra.vertexByteOffset);
    EXPECT_EQ(10u, ra.vertexCount);
    // The first line fills 10 * 24 = 240 bytes. A lit vertex takes 52 bytes, and the next multiple
    // of 52 is 5 * 52 = 260, so 20 bytes stay unused between the two lines.
    EXPECT_EQ(260u, rb.vertexByteOffset);
    // These 4 * 52 = 208 bytes end at 468. The least common multiple of 24 and 52 is 312, so the
    // chunk needs two such units, 624 bytes.
    EXPECT_EQ(4u, rb.vertexCount);
    EXPECT_TRUE(rb.lighting);
    // The chunk is counted in the common multiple of the two sizes.
    ASSERT_EQ(2u * 312u, vbo.memory.size());

    // b's vertices: a one-unit band from red to blue.
    float y0, y1;
    ColorRGBA32 c0, c3;
    // Vertices come in pairs, one on each side of the line: 0 and 1 belong to the first point, 2
    // and 3 to the last. In the lit layout y is at byte 4 and the colour at byte 24.
    memcpy(&y0, &vbo.memory[260 + 4], 4);
    memcpy(&y1, &vbo.memory[260 + 52 + 4], 4);
    memcpy(&c0, &vbo.memory[260 + 24], 4);
    memcpy(&c3, &vbo.memory[260 + 3 * 52 + 24], 4);
    EXPECT_FLOAT_EQ(1.0f, std::fabs(y1 - y0));
    EXPECT_EQ(ColorRGBA32(255, 0, 0, 255), c0);
    EXPECT_EQ(ColorRGBA32(0, 0, 255, 255), c3);

    // Growing the line after preparation does not change what is drawn.
    a->SetPositionCount(50);
    // The line itself would now need 100 vertices, but the chunk holds 10, and a draw of the new
    // count would run past what was built.
    ASSERT_TRUE(a->GetDrawRecord(vbo, ra));
    EXPECT_EQ(10u, ra.vertexCount);

    // A chunk of an earlier frame is not drawn.
    DynamicVBO::AdvanceMainThreadFrame();
    EXPECT_FALSE(a->GetDrawRecord(vbo, ra));
}

TEST_F(LineRendererTest, BoundsWidenByHalfTheMultiplier)
{
    LineRenderer* line = MakeLine();
    line->Reset();
    line->SetWidthMultiplier(2.0f);
    line->SetPosition(0, Vector3f(0, 0, 0));
    line->SetPosition(1, Vector3f(4, 2, 0));
    Matrix4x4f world;
    world.SetTranslate(Vector3f(10, 0, 0));
    line->UpdateBounds(world);
    EXPECT_EQ(Vector3f(2, 1, 0), line->GetRenderData().worldBounds.GetCenter());
    // The points alone span an extent of (2,1,0). Half of the multiplier 2 is added on every axis,
    // z included, which gives (3,2,1).
    EXPECT_EQ(Vector3f(3, 2, 1), line->GetRenderData().worldBounds.GetExtent());
    // World-space points are not moved by the transform, so the local box has to undo the
    // translation: 2 - 10 = -8.
    EXPECT_EQ(Vector3f(-8, 1, 0), line->GetRenderData().localBounds.GetCenter());

    // The same points now count as local and the transform does move them: 2 + 10 = 12.
    line->SetUseWorldSpace(false);
    line->UpdateBounds(world);
    EXPECT_EQ(Vector3f(12, 1, 0), line->GetRenderData().worldBounds.GetCenter());
}

TEST_F(LineRendererTest, CheckConsistencyValidatesParameters)
{
    LineRenderer* line = MakeLine();
    line->SetWidthMultiplier(-1.0f);
    line->GetWritableParameters().numCornerVertices = 200;
    // A value written straight into the parameters passes no setter, so the limits are applied
    // here: a width below 0 becomes 0, and 200 corner vertices become 90.
    line->CheckConsistency();
    EXPECT_EQ(0.0f, line->GetWidthMultiplier());
    EXPECT_EQ(90, line->GetParameters().numCornerVertices);
}

// A transform with a flat axis: the local box comes through the general
// inverse (the flat axis maps to 0), and the renderer takes the
// transform's world type.
TEST_F(LineRendererTest, BoundsSurviveAFlatScaleAndCarryTheTransformType)
{
    LineRenderer* line = MakeLine();
    line->Reset();
    line->SetWidthMultiplier(2.0f);
    line->SetPosition(0, Vector3f(0, 0, 0));
    line->SetPosition(1, Vector3f(4, 2, 0));
    Transform* transform = line->GetGameObject().QueryComponent<Transform>();
    transform->SetPosition(Vector3f(10, 0, 0));
    transform->SetLocalScale(Vector3f(2, 0, 1));
    GetRendererUpdateTable().ProcessTransformChanges(GetRendererScene());
    const auto& data = line->GetRenderData();
    EXPECT_EQ(Vector3f(2, 1, 0), data.worldBounds.GetCenter());
    // In x the centre maps to (2 - 10) / 2 = -4 and the extent 3 to 3 / 2 = 1.5. In y the scale is
    // 0 and a plain division would fail, so centre and extent both come out as 0. The z scale is 1
    // and keeps the extent 1.
    EXPECT_NEAR(-4.0f, data.localBounds.GetCenter().x, 1e-5f);
    EXPECT_NEAR(0.0f, data.localBounds.GetCenter().y, 1e-5f);
    EXPECT_NEAR(1.5f, data.localBounds.GetExtent().x, 1e-5f);
    EXPECT_NEAR(0.0f, data.localBounds.GetExtent().y, 1e-5f);
    EXPECT_NEAR(1.0f, data.localBounds.GetExtent().z, 1e-5f);
    // Checked apart from the equality below, which would also hold if both sides were 0.
    EXPECT_NE(0u, data.transformType);
    EXPECT_EQ(static_cast<uint32_t>(transform->GetTransformType()), data.transformType);
}

// Every node of a line is made the same way: through the renderer
// interface a command buffer uses, or appended by AddAsRenderNode, it draws
// the range the last preparation built; a line without one adds nothing.
TEST_F(LineRendererTest, NodesDrawWhatTheLastPreparationBuilt)
{
    StripTestDevice device;
    // The node calls take no device, so the local one is made global for them. It is unset at the
    // end, before it goes out of scope.
    SetGfxDevice(&device);
    LineRenderer* line = MakeLine();
    line->Reset();
    LineRenderer* single = MakeLine();
    single->Reset();
    single->SetPositionCount(1);
    LineRenderer* lines[] = {line, single};
    ASSERT_TRUE(LineRenderer::PrepareGeometryJobs(device, lines, 2, Matrix4x4f::identity));

    RenderNodeQueue queue(kMemTempAlloc);
    LinearPageBuffer buffer(queue.GetPageAllocator());
    // FillRenderNode writes into a slot that already exists, so one is made and counted first.
    // AddAsRenderNode appends its own, which is why it returns 1 below.
    queue.GetNodeArray().resize_initialized(1, RenderNode());
    queue.SetCounts(1, 0);
    RenderNodeFillArgs args{0.0f, 0, &buffer, false};
    ASSERT_EQ(0, line->FillRenderNode(queue, args));
    const RenderNode& node = queue.GetNode(0);
    EXPECT_EQ(&DrawLineRenderNode, node.drawSingle);
    EXPECT_EQ(&DrawLineRenderNodes, node.drawMultiple);
    EXPECT_EQ(14u, node.kindValue);
    ASSERT_NE(nullptr, node.kindData);
    EXPECT_EQ(4u, static_cast<const LineDrawRecord*>(node.kindData)->vertexCount);

    EXPECT_EQ(1, line->AddAsRenderNode(queue, buffer));
    EXPECT_EQ(-1, single->AddAsRenderNode(queue, buffer));
    EXPECT_EQ(2, queue.GetTotalNodeCount());
    // A chunk of an earlier frame gives no node.
    DynamicVBO::AdvanceMainThreadFrame();
    EXPECT_EQ(-1, line->AddAsRenderNode(queue, buffer));
    EXPECT_EQ(2, queue.GetTotalNodeCount());
    queue.Cleanup();
    SetGfxDevice(nullptr);
}

namespace
{
// A line as files of the older layout store it: the world-space flag under
// its first name.
struct StoredOldLine
{
    dynamic_array<Vector3f> m_Positions{kMemDefault};
    bool m_WorldSpace = false;
    bool m_Loop = true;

    static const char* GetTypeString() { return "LineRenderer"; }
    static bool MightContainPPtr() { return false; }
    template<class T>
    void Transfer(T& transfer)
    {
        TRANSFER(m_Positions);
        transfer.Align();
        TRANSFER(m_WorldSpace);
        TRANSFER(m_Loop);
    }
};

std::string ChildNames(const TypeTreeIterator& node)
{
    std::string names;
    for (TypeTreeIterator it = node.Children(); !it.IsNull(); it = it.Next())
        names += std::string(it.Name()) + " ";
    return names;
}
}

TEST_F(LineRendererTest, StoredFormKeepsItsOrderAndReadsTheOldFlagName)
{
    LineRenderer* line = MakeLine();
    line->Reset();
    TypeTree tree;
    TypeTreeBuilder builder(tree, kNoTransferInstructionFlags, line, sizeof(*line));
    line->VirtualRedirectTransfer(builder);
    const std::string names = ChildNames(tree.Root());
    // The renderer's own fields follow the base's, in this order.
    const std::string own = "m_Positions m_Parameters m_UseWorldSpace m_Loop ";
    // The sizes are unsigned, so the subtraction in the next check would wrap if the list of names
    // were the shorter one.
    ASSERT_GT(names.size(), own.size());
    EXPECT_EQ(own, names.substr(names.size() - own.size())) << names;
    TypeTreeIterator positions = tree.Root().Children();
    while (!positions.IsNull() && std::string(positions.Name()) != "m_Positions")
        positions = positions.Next();
    ASSERT_FALSE(positions.IsNull());
    TypeTreeIterator element = positions.Children().Children().Next();
    ASSERT_FALSE(element.IsNull());
    EXPECT_STREQ("Vector3f", element.Type());
    EXPECT_NE(0u, element.MetaFlags() & kTransferAsValueType);

    StoredOldLine stored;
    stored.m_Positions.push_back(Vector3f(1, 2, 3));
    stored.m_Positions.push_back(Vector3f(4, 5, 6));
    stored.m_Positions.push_back(Vector3f(7, 8, 9));
    TypeTree oldTree;
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    WriteWithTypeTree(stored, "LineRenderer", oldTree, bytes);
    ASSERT_TRUE(ReadThroughTypeTree(oldTree, bytes, *line));
    // Reset leaves a line in world space, so false here must come from the stored m_WorldSpace
    // field.
    EXPECT_FALSE(line->GetUseWorldSpace());
    EXPECT_TRUE(line->GetLoop());
    ASSERT_EQ(3, line->GetPositionCount());
    EXPECT_EQ(Vector3f(7, 8, 9), line->GetPosition(2));
}
