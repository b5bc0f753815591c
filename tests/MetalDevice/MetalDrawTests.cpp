// The Metal device's draw path: pipeline and state applied before a draw,
// streams bound once per base vertex, skipped draws, and the recorded draws.

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalConstantAreas.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/GfxDevice/metal/MetalDynamicVBO.h"
#include "tests/MetalDevice/MetalDeviceTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace metal_draw_tests
{

namespace
{
// Neither function takes a vertex attribute or a buffer, so the streams and constant buffers that
// the tests check come from the device's own binding and not from anything the shader reads.
const char kSource[] = "vertex float4 vmain(uint id [[vertex_id]]) { return float4(0.0); }\n"
                       "fragment half4 fmain() { return half4(1.0); }\n";

// Builds a program blob in three parts: a 4-byte offset to the source, the entry name with its
// closing zero, then the source without one. For "vmain" the name takes 6 bytes, so the offset
// written is 4 + 6 = 10. Type 23 goes with the vertex entry and 24 with the fragment entry; both
// programs share one source and differ in the entry name alone.
GpuProgramMetal* MakeProgram(int type, const char* entry)
{
    std::vector<uint8_t> blob(4);
    // The + 1 copies the terminating zero, which marks where the name ends and the source begins.
    blob.insert(blob.end(), entry, entry + std::strlen(entry) + 1);
    const uint32_t offset = (uint32_t)blob.size();
    std::memcpy(blob.data(), &offset, 4);
    blob.insert(blob.end(), kSource, kSource + sizeof(kSource) - 1);
    return static_cast<GpuProgramMetal*>(CreateGpuProgramMetal(type, blob.data(), blob.size()));
}

size_t Count(const Metal::EncodedPass& pass, Metal::CommandKind kind)
{
    size_t n = 0;
    for (const Metal::Command& c : pass.commands)
        n += c.kind == kind ? 1 : 0;
    return n;
}

// Returns the latest command of a kind, or null when the pass has none, so callers assert on it
// before reading fields. The pointer refers into the pass's own list: read it before recording
// more commands, which may move the list's elements.
const Metal::Command* Last(const Metal::EncodedPass& pass, Metal::CommandKind kind)
{
    const Metal::Command* found = nullptr;
    for (const Metal::Command& c : pass.commands)
        if (c.kind == kind)
            found = &c;
    return found;
}

// Gives each test a device with an 8x8 colour target, a working program pair, a vertex buffer and
// a raster state already set. A test can therefore draw at once and needs to change only the state
// it is about.
class MetalDrawTest : public MetalDeviceTest
{
protected:
    void SetUp() override
    {
        MetalDeviceTest::SetUp();
        MakeDevice();
        color = NewColorSurface(8, 8);
        SetTarget(color, nullptr);
        vertex = MakeProgram(23, "vmain");
        fragment = MakeProgram(24, "fmain");
        vertex->GetChannelMapA()[0] = 0;
        GfxBufferDesc desc;
        // Twelve vertices of 16 bytes, 192 in all. A three-vertex range at base vertex 3 reads
        // vertices 3 to 5 and stays well inside.
        desc.size = 12 * 16;
        desc.stride = 16;
        desc.target = kGfxBufferTargetVertex;
        vertices = device->CreateBuffer(desc, nullptr);
        VertexChannelsLayout layout = {};
        layout.channels[0] = ChannelInfo{0, 0, 0, 4};
        declaration = device->GetVertexDeclaration(layout);
        GfxRasterState raster = {};
        // These two values are what the raster tests start from: cull mode 2 is back culling,
        // which turns into front culling for mirrored objects, and the bias of 1 reaches the
        // encoder as -1.
        raster.cullMode = 2;
        raster.depthBias = 1;
        device->SetRasterState(device->CreateRasterState(raster));
        Bind(vertex, fragment);
    }
    void TearDown() override
    {
        // Unbinding comes first so that the device no longer has the programs as its current ones
        // when they are destroyed. The base teardown comes last because every call before it still
        // needs the device.
        Bind(nullptr, nullptr);
        device->DeleteBuffer(vertices);
        device->DestroyGpuProgram(vertex);
        device->DestroyGpuProgram(fragment);
        device->DestroyRenderSurface(color);
        MetalDeviceTest::TearDown();
    }
    void Bind(GpuProgram* v, GpuProgram* f)
    {
        // Slot 0 is the vertex stage and slot 1 the fragment stage, the same indices
        // GetCurrentProgram takes. The initialiser leaves the remaining stages null, and passing
        // two nulls unbinds everything.
        GpuProgram* programs[kShaderTypeCount] = {v, f};
        GpuProgramParameters* parameters[kShaderTypeCount] = {};
        const uint8_t* values[kShaderTypeCount] = {};
        device->SetShadersThreadable(programs, parameters, values);
    }
    // Binds the test's programs, the vertex one reading the given buffer.
    void BindReading(const ConstantBufferParam& buffer)
    {
        // The buffer is added to the fixture's parameter set, which is not emptied first: a second
        // call in the same test would declare both buffers. Finalize runs once the set is filled
        // and before the device sees it.
        parameters.constantBuffers.push_back(buffer);
        parameters.Finalize();
        GpuProgram* programs[kShaderTypeCount] = {vertex, fragment};
        GpuProgramParameters* sets[kShaderTypeCount] = {&parameters};
        const uint8_t* values[kShaderTypeCount] = {};
        device->SetShadersThreadable(programs, sets, values);
    }
    void Draw(const std::vector<DrawBuffersRange>& ranges)
    {
        // The stride repeats the one the vertex buffer was created with. With no index buffer and
        // no index format, the ranges are drawn as plain vertices.
        VertexStreamSource stream{vertices, 16};
        device->DrawBuffers(nullptr, kIndexFormatNone, &stream, 1, ranges.data(), (int)ranges.size(), declaration, 1);
    }
    // Gives the latest pass of the current command buffer. It needs a command buffer that already
    // holds a pass, since a count of zero minus one is no valid index. If a new pass begins, a
    // reference taken earlier still means the older one, so tests that may cross passes call this
    // again.
    const Metal::EncodedPass& Pass()
    {
        Metal::CommandBuffer* cb = device->GetCurrentCommandBuffer();
        return cb->GetPass(cb->GetPassCount() - 1);
    }

    RenderSurfaceBase* color = nullptr;
    GpuProgramMetal* vertex = nullptr;
    GpuProgramMetal* fragment = nullptr;
    GfxBuffer* vertices = nullptr;
    VertexDeclaration* declaration = nullptr;
    // A member rather than a local of BindReading, because the device is handed its address and
    // the test goes on drawing after that function returns.
    GpuProgramParameters parameters;
};

// One triangle per instance, so the primitive statistics equal the number of instances drawn. An
// instance count of 0 is a legal input here, and the device draws it as 1.
DrawBuffersRange Range(uint32_t baseVertex, uint32_t instances)
{
    DrawBuffersRange r;
    r.vertexCount = 3;
    r.baseVertex = baseVertex;
    r.instanceCount = instances;
    return r;
}
}

TEST_F(MetalDrawTest, RangesBindStreamsPerBaseVertexAndDrawAtLeastOneInstance)
{
    // The first two ranges share base vertex 0 and so one stream binding; the third moves to base
    // vertex 3 and binds again, which gives two bindings for three draws.
    Draw({Range(0, 0), Range(0, 2), Range(3, 1)});
    const Metal::EncodedPass& pass = Pass();
    EXPECT_EQ(Count(pass, Metal::kCmdSetRenderPipelineState), 1u);
    EXPECT_EQ(Count(pass, Metal::kCmdSetVertexBuffer), 2u);
    const Metal::Command* bind = Last(pass, Metal::kCmdSetVertexBuffer);
    // Base vertex 3 moves the binding by 3 * 16 = 48 bytes. That is added to the buffer's current
    // offset, because the data need not start at the beginning of its Metal buffer.
    EXPECT_EQ(bind->offset, BufferCurrentRange(vertices).offset + 3 * 16);
    std::vector<uint32_t> instances;
    for (const Metal::Command& c : pass.commands)
        if (c.kind == Metal::kCmdDrawPrimitives)
            instances.push_back(c.instanceCount);
    EXPECT_EQ(instances, (std::vector<uint32_t>{1, 2, 1}));
    EXPECT_EQ(device->GetFrameStats().drawCalls, 3);
    EXPECT_EQ(device->GetFrameStats().batches, 1);
    // One triangle for each instance drawn: 1 + 2 + 1 = 4, with the zero count already raised to
    // one.
    EXPECT_EQ(device->GetFrameStats().primitives, 4);
    // The second draw reuses the pipeline: no new state call.
    Draw({Range(0, 1)});
    EXPECT_EQ(Count(pass, Metal::kCmdSetRenderPipelineState), 1u);
    // After InvalidateState the pipeline is set again, though equal.
    device->InvalidateState();
    Draw({Range(0, 1)});
    EXPECT_EQ(Count(pass, Metal::kCmdSetRenderPipelineState), 2u);
}

TEST_F(MetalDrawTest, StereoDrawsEachEyeInItsViewportOrBothEyesInstanced)
{
    const Metal::EncodedPass& pass = Pass();
    // The draws recorded from `from` on: each one's instances and the
    // viewport's x in force.
    auto draws = [&](size_t from) {
        std::vector<std::pair<uint32_t, double>> out;
        double x = -1;
        // The scan starts at the first command, not at the mark, so that a viewport set before the
        // mark is still known when a later draw relies on it. An x of -1 would mean that no
        // viewport was set at all.
        for (size_t i = 0; i < pass.commands.size(); ++i)
        {
            const Metal::Command& c = pass.commands[i];
            if (c.kind == Metal::kCmdSetViewport)
                x = c.viewport.originX;
            else if (i >= from && (c.kind == Metal::kCmdDrawPrimitives || c.kind == Metal::kCmdDrawIndexedPrimitives))
                out.push_back({c.instanceCount, x});
        }
        return out;
    };
    // The two eyes share the 8-pixel-wide target: the left one covers x 0 to 4 and the right one x
    // 4 to 8. A draw's viewport x, 0 or 4, therefore tells which eye it belongs to.
    device->SetStereoVector(0, Vector4f(0, 0, 4, 8));
    device->SetStereoVector(1, Vector4f(4, 0, 4, 8));

    // Two passes: one draw per eye, each in its eye's viewport; the caller's
    // viewport is kept aside.
    device->SetSinglePassStereo(1);
    device->SetViewport(RectInt(0, 0, 8, 8));
    // The getter must answer with the caller's full rectangle, not with the half that belongs to
    // an eye, or code that saves and restores the viewport would shrink it.
    EXPECT_EQ(device->GetViewport(), RectInt(0, 0, 8, 8));
    size_t mark = pass.commands.size();
    Draw({Range(0, 0)});
    EXPECT_EQ(draws(mark), (std::vector<std::pair<uint32_t, double>>{{1, 0.0}, {1, 4.0}}));
    // Statistics count what was encoded: the single range became two draws.
    EXPECT_EQ(device->GetFrameStats().drawCalls, 2);
    mark = pass.commands.size();
    device->DrawProcedural(kPrimitiveTriangles, 3, 1);
    ASSERT_EQ(draws(mark).size(), 2u);

    // Instanced: one draw, every instance once per eye.
    device->SetSinglePassStereo(2);
    mark = pass.commands.size();
    // Instance counts are raised to at least one and then doubled: 0 gives 2, 2 gives 4, and the
    // procedural draw's 0 gives 2 again.
    Draw({Range(0, 0), Range(3, 2)});
    device->DrawProcedural(kPrimitiveTriangles, 3, 0);
    const auto instanced = draws(mark);
    ASSERT_EQ(instanced.size(), 3u);
    EXPECT_EQ(instanced[0].first, 2u);
    EXPECT_EQ(instanced[1].first, 4u);
    EXPECT_EQ(instanced[2].first, 2u);

    // Each two-pass submission leaves the other eye current; new targets
    // start again from the left eye.
    device->SetSinglePassStereo(1);
    Draw({Range(0, 0)});
    EXPECT_EQ(device->GetSinglePassStereoSupport().GetCurrentEye(), 1);
    RenderSurfaceBase* other = NewColorSurface(8, 8);
    SetTarget(other, nullptr);
    EXPECT_EQ(device->GetSinglePassStereoSupport().GetCurrentEye(), 0);
    // Stereo is switched off and the fixture's own target bound again before the extra surface
    // goes, so that no bound target is destroyed.
    device->SetSinglePassStereo(0);
    SetTarget(color, nullptr);
    device->DestroyRenderSurface(other);
}

TEST_F(MetalDrawTest, RasterStateMirrorsCullingAndNegatesDepthBias)
{
    device->SetNegativeScaleBackface(true);
    Draw({Range(0, 1)});
    const Metal::EncodedPass& pass = Pass();
    ASSERT_NE(Last(pass, Metal::kCmdSetCullMode), nullptr);
    // Back culling of a mirrored object (inverted culling off): front faces.
    EXPECT_EQ(Last(pass, Metal::kCmdSetCullMode)->index, (uint32_t)Metal::kCullModeFront);
    EXPECT_EQ(Last(pass, Metal::kCmdSetDepthBias)->floats[0], -1.0f);
    // Mirroring shows in the cull mode alone; the front-face winding stays clockwise. Flipping
    // both would cancel out and cull the wrong side.
    EXPECT_EQ(Last(pass, Metal::kCmdSetFrontFacingWinding)->index, (uint32_t)Metal::kWindingClockwise);
    // No depth surface: no depth-stencil state, the reference all the same.
    EXPECT_EQ(Count(pass, Metal::kCmdSetDepthStencilState), 0u);
    EXPECT_EQ(Count(pass, Metal::kCmdSetStencilReference), 1u);
}

// Mirrored objects follow plain ones in the same pass: each setter that
// changes culling or fill mode sets the raster state again on the next draw.
TEST_F(MetalDrawTest, CullingAndFillSettersReapplyTheRasterStateInThePass)
{
    // One setter to test, the command it must cause and the value that command must carry. The
    // lambdas capture nothing, which is what lets them convert to the plain function pointer.
    struct Case
    {
        const char* name;
        void (*change)(GfxDevice&);
        Metal::CommandKind kind;
        uint32_t expected;
    };
    const Case cases[] = {
        {"negative scale", [](GfxDevice& d) { d.SetNegativeScaleBackface(true); }, Metal::kCmdSetCullMode,
         (uint32_t)Metal::kCullModeFront},
        {"inverted culling", [](GfxDevice& d) { d.SetInvertCulling(true); }, Metal::kCmdSetCullMode,
         (uint32_t)Metal::kCullModeFront},
        {"forced cull off", [](GfxDevice& d) { d.SetForceCullMode(0); }, Metal::kCmdSetCullMode,
         (uint32_t)Metal::kCullModeNone},
        {"wireframe", [](GfxDevice& d) { d.SetWireframe(true); }, Metal::kCmdSetTriangleFillMode,
         (uint32_t)Metal::kFillModeLines},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Every case starts from plain settings, with -1 meaning no forced cull mode, so that the
        // change made by one case cannot satisfy the next. The invalidation and the first draw
        // then put the plain state into the pass.
        device->SetNegativeScaleBackface(false);
        device->SetInvertCulling(false);
        device->SetForceCullMode(-1);
        device->SetWireframe(false);
        device->InvalidateState();
        Draw({Range(0, 1)});
        const size_t passes = device->GetCurrentCommandBuffer()->GetPassCount();
        c.change(*device);
        Draw({Range(0, 1)});
        // The pass count must not have moved. A new pass starts with a new encoder and has its
        // state set anyway, which would hide a setter that fails to mark the raster state as
        // changed.
        ASSERT_EQ(device->GetCurrentCommandBuffer()->GetPassCount(), passes);
        const Metal::Command* last = Last(Pass(), c.kind);
        ASSERT_NE(last, nullptr);
        // Had the setter not led to a new state call, the last command would still be the plain
        // draw's, for example back culling where front is expected.
        EXPECT_EQ(last->index, c.expected);
    }
    // Setting what is already set re-applies nothing.
    const size_t cullCalls = Count(Pass(), Metal::kCmdSetCullMode);
    // The last case left wireframe on, so this call changes nothing and the following draw must
    // add no cull command.
    device->SetWireframe(true);
    Draw({Range(0, 1)});
    EXPECT_EQ(Count(Pass(), Metal::kCmdSetCullMode), cullCalls);
}

TEST_F(MetalDrawTest, ADrawWhosePipelineFailedIsSkippedWithoutCallsOrStatistics)
{
    GpuProgramMetal* wrong = MakeProgram(23, "fmain"); // a fragment entry as vertex program
    Bind(wrong, fragment);
    // The whole command count is compared, not just the draws, so a skipped draw may not leave
    // stream or state calls behind either.
    const size_t before = Pass().commands.size();
    Draw({Range(0, 1)});
    EXPECT_EQ(Pass().commands.size(), before);
    EXPECT_EQ(device->GetFrameStats().drawCalls, 0);
    // The working pair replaces the failed program before that one is destroyed, so the device is
    // not left with it as its current program.
    Bind(vertex, fragment);
    device->DestroyGpuProgram(wrong);
}

TEST_F(MetalDrawTest, IndirectDrawsWithoutGpuSupportReadTheArgumentsAndRefuseShortBuffers)
{
    GfxBufferDesc desc;
    // The arguments take 16 bytes, so 20 bytes leave room for offsets up to 4. Offset 0 ends at 16
    // and is read; offset 8 would end at 24 and is refused.
    desc.size = 20;
    desc.target = kGfxBufferTargetIndirectArgs;
    desc.computeID = 9;
    GfxBuffer* args = device->CreateBuffer(desc, nullptr);
    // vertex count, instances, first vertex, first instance
    const uint32_t counts[4] = {6, 2, 3, 1};
    device->SetComputeBufferData(ComputeBufferID(9), counts, sizeof(counts), 0);
    const Metal::EncodedPass& pass = Pass();

    // The layer's device has no indirect draws: the device reads the counts itself.
    ASSERT_EQ(GetGraphicsCaps()->metal.hasIndirectDrawAndDispatch, 0);
    device->DrawProceduralIndirect(kPrimitiveTriangles, ComputeBufferID(9), 0);
    EXPECT_EQ(Count(pass, Metal::kCmdDrawPrimitivesIndirect), 0u);
    const Metal::Command* cpu = Last(pass, Metal::kCmdDrawPrimitives);
    ASSERT_NE(cpu, nullptr);
    EXPECT_EQ(cpu->count, 6u);
    EXPECT_EQ(cpu->instanceCount, 2u);
    EXPECT_EQ(cpu->start, 3u);
    EXPECT_EQ(cpu->baseInstance, 1u);

    // Sixteen bytes from offset 8 pass the end of the 20-byte buffer.
    const size_t before = pass.commands.size();
    device->DrawProceduralIndirect(kPrimitiveTriangles, ComputeBufferID(9), 8);
    EXPECT_EQ(pass.commands.size(), before);
    device->DeleteBuffer(args);
}

// A buffer set as a random-write target reaches the fragment stage at its
// index with every draw.
TEST_F(MetalDrawTest, RandomWriteBuffersAreBoundToTheFragmentStageAtTheirIndex)
{
    GfxBufferDesc desc;
    desc.size = 64;
    desc.target = kGfxBufferTargetStructured;
    desc.computeID = 11;
    GfxBuffer* target = device->CreateBuffer(desc, nullptr);
    device->SetRandomWriteTargetBuffer(2, ComputeBufferID(11));
    Draw({Range(0, 1)});
    const Metal::Command* bind = nullptr;
    for (const Metal::Command& c : Pass().commands)
        if (c.kind == Metal::kCmdSetFragmentBuffer && c.index == 2)
            bind = &c;
    ASSERT_NE(bind, nullptr);
    EXPECT_EQ(bind->object, BufferCurrentRange(target).buffer);
    EXPECT_EQ(bind->offset, BufferCurrentRange(target).offset);
    // The target is cleared before its buffer is deleted; otherwise the next draw would still have
    // that buffer to bind.
    device->ClearRandomWriteTargets();
    device->DeleteBuffer(target);
}

TEST_F(MetalDrawTest, IndexedProceduralDrawsStartAtTheirIndexInTheBuffersFormat)
{
    GfxBufferDesc desc;
    desc.size = 64;
    desc.stride = 4;
    desc.target = kGfxBufferTargetIndex;
    GfxBuffer* indices = device->CreateBuffer(desc, nullptr);
    // Six indices, an instance count of 0 that is drawn as 1, start index 3 and base vertex 2. The
    // 4-byte stride makes the indices 32-bit, so the start lies 3 * 4 = 12 bytes into the buffer;
    // six indices make two triangles.
    device->DrawIndexedProcedural(indices, kPrimitiveTriangles, 6, 0, 3, 2);
    const Metal::Command* draw = Last(Pass(), Metal::kCmdDrawIndexedPrimitives);
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(draw->indexType, (uint32_t)Metal::kIndexTypeUInt32);
    EXPECT_EQ(draw->offset2, BufferCurrentRange(indices).offset + 12);
    EXPECT_EQ(draw->instanceCount, 1u);
    EXPECT_EQ(draw->baseVertex, 2);
    EXPECT_EQ(device->GetFrameStats().primitives, 2);
    device->DeleteBuffer(indices);
}

// Dynamic geometry lives in the shared scratch buffer: two chunks of a frame
// share its chunk at stride-aligned offsets, and each draw turns its offset
// into the base vertex (indexed) or first vertex (not indexed).
TEST_F(MetalDrawTest, DynamicChunksDrawFromTheSharedScratchBufferAtTheirOffsets)
{
    device->BeginDynamicVBOFrame(7);
    DynamicVBO& vbo = device->GetDynamicVBO();
    DynamicVBOChunkHandle indexed, plain;
    // Three vertices of 16 bytes and three indices of 2 bytes: 48 and 6 bytes. The second chunk
    // below asks for no indices, which later makes it a non-indexed draw.
    ASSERT_TRUE(vbo.GetChunk(16, 3, 2, 3, kPrimitiveTriangles, indexed));
    vbo.ReleaseChunk(indexed, 3, 3);
    // 5 bytes of other data leave the next chunk's start off the stride.
    device->GetScratchBuffer().Allocate(5, nullptr, 0);
    // Packed from offset 0, the 48 vertex bytes, 6 index bytes and 5 other bytes end at 59, so the
    // next start on the stride is 64. That is vertex 4 exactly; an unaligned start could not be
    // expressed as a whole first vertex.
    ASSERT_TRUE(vbo.GetChunk(16, 3, 0, 0, kPrimitiveTriangles, plain));
    vbo.ReleaseChunk(plain, 3, 0);
    EXPECT_LT((int32_t)indexed.frameStamp, 0) << "chunks are numbered as the render thread's";

    // Both records are looked up after the last GetChunk call, because an array that grows for a
    // new chunk may move its records and leave earlier references dangling.
    const MetalDynamicVBOChunk& a = MetalDynamicVBO::RecordArrayFor(indexed)[indexed.chunkNumber];
    const MetalDynamicVBOChunk& b = MetalDynamicVBO::RecordArrayFor(plain)[plain.chunkNumber];
    ASSERT_NE(a.vertexRange.buffer, nullptr);
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // label's prefix.
    EXPECT_EQ(a.vertexRange.buffer->GetLabel().rfind("ScratchBuffer0_", 0), 0u);
    EXPECT_EQ(b.vertexRange.buffer, a.vertexRange.buffer);
    EXPECT_EQ(a.vertexRange.offset % 16, 0u);
    EXPECT_EQ(b.vertexRange.offset % 16, 0u);
    EXPECT_GT(b.vertexRange.offset, a.vertexRange.offset + 48);
    EXPECT_EQ(a.indexRange.offset % 2, 0u);

    vbo.DrawChunk(indexed, 1, 1, declaration, nullptr, 0);
    vbo.DrawChunk(plain, 1, 1, declaration, nullptr, 0);
    const Metal::EncodedPass& pass = Pass();
    std::vector<const Metal::Command*> binds, draws;
    for (const Metal::Command& c : pass.commands)
    {
        // Only bindings of the scratch chunk count, which leaves out any other vertex buffer the
        // pass binds.
        if (c.kind == Metal::kCmdSetVertexBuffer && c.object == a.vertexRange.buffer)
            binds.push_back(&c);
        if (c.kind == Metal::kCmdDrawIndexedPrimitives || c.kind == Metal::kCmdDrawPrimitives)
            draws.push_back(&c);
    }
    ASSERT_EQ(binds.size(), 2u);
    ASSERT_EQ(draws.size(), 2u);
    // Indexed: bound at the base vertex the offset gives, indices at their range.
    EXPECT_EQ(binds[0]->offset, a.vertexRange.offset);
    EXPECT_EQ(draws[0]->kind, Metal::kCmdDrawIndexedPrimitives);
    EXPECT_EQ(draws[0]->object2, a.indexRange.buffer);
    EXPECT_EQ(draws[0]->offset2, a.indexRange.offset);
    EXPECT_EQ(draws[0]->count, 3u);
    // Not indexed: the buffer from its start, the first vertex shifted.
    EXPECT_EQ(binds[1]->offset, 0u);
    EXPECT_EQ(draws[1]->kind, Metal::kCmdDrawPrimitives);
    // The shift appears either in the binding or in the first vertex, never in both; binding at
    // the offset as well would move the vertices twice.
    EXPECT_EQ(draws[1]->start, b.vertexRange.offset / 16);
    EXPECT_EQ(device->GetFrameStats().dynamicVertexAllocations, 2);
    EXPECT_EQ(device->GetFrameStats().dynamicIndexBytes, 6u);
}

TEST_F(MetalDrawTest, DynamicChunkRecordsGrowToTheIndexAndANewFrameDropsTheirBuffers)
{
    device->BeginDynamicVBOFrame(3);
    DynamicVBO& vbo = device->GetDynamicVBO();
    DynamicVBOChunkHandle first;
    ASSERT_TRUE(vbo.GetChunk(16, 4, 2, 6, kPrimitiveTriangles, first));
    Metal::Buffer* chunk = MetalDynamicVBO::RecordArrayFor(first)[first.chunkNumber].vertexRange.buffer;
    ASSERT_NE(chunk, nullptr);
    // Taken while the chunk's record is alive. The test adds no reference of its own, so reading
    // the count after the new frame relies on an owner other than the records.
    const int32_t held = chunk->GetRetainCount();

    DynamicVBOChunkHandle far = first;
    // Chunk numbers are used directly as indices, so number 200 needs 201 records. Those in
    // between are created unused, with topology -1, as record 150 shows.
    far.chunkNumber = 200;
    ASSERT_NE(vbo.GetChunkRecord(far, true), nullptr);
    const dynamic_array<MetalDynamicVBOChunk>& records = MetalDynamicVBO::RecordArrayFor(far);
    EXPECT_EQ(records.size(), 201u);
    EXPECT_GE(records.capacity(), 256u);
    EXPECT_EQ(records[150].topology, -1);

    device->BeginDynamicVBOFrame(4);
    EXPECT_EQ(records.size(), 0u);
    EXPECT_EQ(chunk->GetRetainCount(), held - 2) << "the records' vertex and index ranges keep the chunk";
}

// A range's base instance and instance count reach the programs' draw-call
// information, as instanced batches drawing from one buffer fill need.
TEST_F(MetalDrawTest, DrawCallInfoHoldsTheRangesBaseInstanceAndInstanceCount)
{
    // The names are shared by the whole process, and an earlier test may already have set them up.
    if (!AreFastPropertyNamesInitialized())
        InitializeFastPropertyNames();
    ConstantBufferParam info;
    info.name = PropertyNameToID("VelmoDrawCallInfo");
    info.size = 16;
    info.bindIndex = 1;
    info.kind = kConstantBufferInstancing;
    BindReading(info);
    MetalConstantAreas& areas = device->GetConstantAreas();
    ASSERT_GE(areas.GetDrawCallInfoEntry(), 0);

    DrawBuffersRange range = Range(0, 2);
    // Base instance 3 and instance count 2 differ, so swapped words would be noticed: the first
    // word holds the base instance and the second the count.
    range.baseInstance = 3;
    Draw({range});
    uint32_t written[2] = {};
    std::memcpy(written, areas.GetEntryData(areas.GetDrawCallInfoEntry()), sizeof(written));
    EXPECT_EQ(written[0], 3u);
    EXPECT_EQ(written[1], 2u);
    Bind(nullptr, nullptr);
}

TEST_F(MetalDrawTest, AClearInsideThePassKeepsTheBoundProgramsAndTheirConstants)
{
    // The bound vertex program reads 16 bytes of "Globals" at buffer 2.
    ConstantBufferParam globals;
    globals.name = ProgramParameterNameID("Globals");
    globals.size = 16;
    globals.bindIndex = 2;
    BindReading(globals);
    const float bytes[4] = {1, 2, 3, 4};
    device->UpdateConstantBuffer(globals.GetKey(), bytes, 0);
    Draw({Range(0, 1)});

    const float green[4] = {0, 1, 0, 1};
    // The draw above has already opened the pass, and a Metal load action clears only when a pass
    // begins. To stay in the same pass the clear has to be drawn, with programs of its own, and
    // the caller's must be put back afterwards.
    device->Clear(kGfxClearColor, green, 1.0f, 0);

    EXPECT_EQ(device->GetCurrentProgram(0), vertex);
    EXPECT_EQ(device->GetCurrentProgram(1), fragment);
    MetalConstantAreas& areas = device->GetConstantAreas();
    const int entry = areas.Find(globals.GetKey());
    ASSERT_GE(entry, 0);
    const uint8_t* kept = areas.GetEntryData(entry);
    ASSERT_NE(kept, nullptr);
    // The clear's own draw must not have overwritten or dropped the values that the caller
    // uploaded before it.
    EXPECT_EQ(std::memcmp(kept, bytes, sizeof(bytes)), 0);
    // The clear drew once through the draw path, and the next draw binds the
    // caller's pipeline again.
    const size_t pipelines = Count(Pass(), Metal::kCmdSetRenderPipelineState);
    Draw({Range(0, 1)});
    EXPECT_EQ(Count(Pass(), Metal::kCmdSetRenderPipelineState), pipelines + 1);
    Bind(nullptr, nullptr);
}

// A fragment output routed through the remap, as the built-in programs write it.
const char kRoutedSource[] = "#ifndef XLT_REMAP_O\n#define XLT_REMAP_O {0, 1, 2, 3, 4, 5, 6, 7}\n#endif\n"
                             "constexpr constant uint xlt_remap_o[] = XLT_REMAP_O;\n"
                             "struct Out { half4 color [[color(xlt_remap_o[0])]]; };\n"
                             "fragment Out froute(half4 seen [[color(0)]]) { return {seen}; }\n";

TEST_F(MetalDrawTest, SubPassesShareOnePassAndEachDrawWritesItsOwnAttachment)
{
    // The same blob layout as in MakeProgram, built by hand for another source: 4 + 7 bytes for
    // "froute" and its zero put the source at offset 11. The source defines its remap only if none
    // is defined yet, so one program can be compiled again with a different routing for each
    // sub-pass.
    std::vector<uint8_t> blob(4);
    blob.insert(blob.end(), {'f', 'r', 'o', 'u', 't', 'e', 0});
    const uint32_t offset = (uint32_t)blob.size();
    std::memcpy(blob.data(), &offset, 4);
    blob.insert(blob.end(), kRoutedSource, kRoutedSource + sizeof(kRoutedSource) - 1);
    GpuProgramMetal* routed = static_cast<GpuProgramMetal*>(CreateGpuProgramMetal(24, blob.data(), blob.size()));
    ASSERT_TRUE(routed != nullptr && routed->IsSupported());
    Bind(vertex, routed);

    // Attachments: colour A, depth, colour B; sub-pass 1 writes B and reads
    // A and the depth.
    RenderSurfaceBase* second = NewColorSurface(8, 8);
    RenderSurfaceBase* depth = NewDepthSurface(8, 8);
    RenderPassSetup pass;
    for (RenderSurfaceBase* surface : {color, depth, second})
    {
        AttachmentDesc& a = pass.attachments.emplace_back();
        a.surface = surface;
        a.loadAction = kLoadActionClear;
    }
    // Depth sits between the two colours in the attachment list. Colour B is therefore attachment
    // 2 but bound colour 1, and sub-passes name attachments by their list index.
    pass.depthAttachment = 1;
    pass.subPasses.resize_initialized(2);
    pass.subPasses[0].colors.push_back(0);
    pass.subPasses[1].colors.push_back(2);
    pass.subPasses[1].inputs.push_back(0);
    pass.subPasses[1].inputs.push_back(1);

    Metal::CommandBuffer* cb = device->GetCurrentCommandBuffer();
    const size_t passesBefore = cb != nullptr ? cb->GetPassCount() : 0;
    device->BeginRenderPass(pass);
    // Each hex digit, lowest first, gives the bound colour for one shader output. Here output 0
    // goes to colour 0 and the other digits keep their own number.
    EXPECT_EQ(device->GetFetchOutputRemap(), 0x76543210u);
    Draw({Range(0, 1)});
    device->NextSubPass();
    EXPECT_EQ(device->GetFetchOutputRemap(), 0x76543211u); // B is bound colour 1
    EXPECT_EQ(device->GetFetchInputRemap(), 0x76543270u);  // the depth reads as 7
    Draw({Range(0, 1)});
    device->EndRenderPass();
    // Outside a render pass both words go back to 0x01234567, which stands for no remap. It
    // differs from the identity word 0x76543210, so the two select separate functions.
    EXPECT_EQ(device->GetFetchOutputRemap(), 0x01234567u);
    EXPECT_EQ(device->GetFetchInputRemap(), 0x01234567u);

    // One Metal pass binds both colours and the depth for both sub-passes.
    cb = device->GetCurrentCommandBuffer();
    ASSERT_NE(cb, nullptr);
    ASSERT_EQ(cb->GetPassCount(), passesBefore + 1);
    const Metal::EncodedPass& encoded = Pass();
    ASSERT_NE(encoded.pass, nullptr);
    Metal::Texture* bound[2] = {encoded.pass->ColorAttachment(0)->GetTexture(),
                                encoded.pass->ColorAttachment(1)->GetTexture()};
    EXPECT_EQ(bound[0], static_cast<RenderSurfaceMetal*>(color)->texture);
    EXPECT_EQ(bound[1], static_cast<RenderSurfaceMetal*>(second)->texture);
    EXPECT_EQ(encoded.pass->DepthAttachment()->GetTexture(), static_cast<RenderSurfaceMetal*>(depth)->texture);
    EXPECT_EQ(encoded.pass->ColorAttachment(1)->loadAction, Metal::kLoadActionClear);

    // What each draw's fragment function writes and reads, by the layer's
    // reading of the compiled source.
    std::vector<std::vector<int>> writes, reads;
    // Each sub-pass has its own pipeline because its remap is compiled into the fragment function.
    // The pipeline commands, in order, therefore show what each of the two draws writes.
    for (const Metal::Command& c : encoded.commands)
        if (c.kind == Metal::kCmdSetRenderPipelineState)
        {
            const Metal::Function* f =
                static_cast<Metal::RenderPipelineState*>(c.object)->GetDescriptor().GetFragmentFunction();
            writes.push_back(f->GetColorOutputs());
            reads.push_back(f->GetColorInputs());
        }
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0], std::vector<int>{0});
    EXPECT_EQ(writes[1], std::vector<int>{1});
    EXPECT_EQ(reads[0], std::vector<int>{0});
    EXPECT_EQ(routed->GetFunctionCount(), 3u); // no remap, and one per sub-pass

    // The fixture's fragment program takes over before the routed one is destroyed.
    Bind(vertex, fragment);
    device->DestroyGpuProgram(routed);
    device->DestroyRenderSurface(second);
    device->DestroyRenderSurface(depth);
}

TEST_F(MetalDrawTest, SubPassRemapWordsSkipTheDepthAttachmentWhereverItIs)
{
    std::vector<RenderSurfaceBase*> colors = {color};
    for (int i = 0; i < 8; ++i)
        colors.push_back(NewColorSurface(8, 8));
    RenderSurfaceBase* depth = NewDepthSurface(8, 8);
    // Colours are numbered without the depth, and a depth input reads as 7. In "depth first",
    // attachments 1 and 2 are colours 0 and 1: outputs {2, 1} give low digits 1 then 0, so the
    // word ends in 01, while inputs {0, 2} give 7 then 1 and end in 17.
    const struct
    {
        const char* name;
        int colorCount, depthIndex; // the depth is inserted at depthIndex
        std::vector<int32_t> outputs, inputs;
        uint32_t outputWord, inputWord;
        int boundColors;
    } cases[] = {
        {"no depth", 3, -1, {2, 0}, {1}, 0x76543202u, 0x76543211u, 3},
        {"depth first", 2, 0, {2, 1}, {0, 2}, 0x76543201u, 0x76543217u, 2},
        {"depth last", 2, 2, {1}, {2, 0}, 0x76543211u, 0x76543207u, 2},
        {"nine colours bind each sub-pass alone", 9, -1, {8}, {}, 0x01234567u, 0x01234567u, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderPassSetup pass;
        // The colour index moves on only when a colour is taken, so the depth is inserted without
        // using one up. With depthIndex 0 and two colours the list is depth, colors[0], colors[1].
        for (int i = 0, next = 0; i < c.colorCount + (c.depthIndex >= 0 ? 1 : 0); ++i)
        {
            AttachmentDesc& a = pass.attachments.emplace_back();
            a.surface = i == c.depthIndex ? depth : colors[next++];
        }
        pass.depthAttachment = c.depthIndex;
        pass.subPasses.resize_initialized(1);
        for (int32_t o : c.outputs)
            pass.subPasses[0].colors.push_back(o);
        for (int32_t in : c.inputs)
            pass.subPasses[0].inputs.push_back(in);
        LogCapture::Scope log;
        device->BeginRenderPass(pass);
        EXPECT_EQ(device->GetFetchOutputRemap(), c.outputWord);
        EXPECT_EQ(device->GetFetchInputRemap(), c.inputWord);
        EXPECT_EQ(device->GetActiveRenderTargetCount(), c.boundColors);
        // Metal binds at most eight colours in a pass. Nine cannot share one, so the device warns
        // once and binds just the single colour this sub-pass writes, without a remap.
        EXPECT_EQ(LogCapture::Count("binds its sub-passes one by one"), c.colorCount > 8 ? 1 : 0);
        device->EndRenderPass();
    }
    SetTarget(color, nullptr);
    // Starts at 1 because colors[0] is the fixture's own surface, which TearDown destroys.
    for (size_t i = 1; i < colors.size(); ++i)
        device->DestroyRenderSurface(colors[i]);
    device->DestroyRenderSurface(depth);
}

}  // namespace metal_draw_tests
