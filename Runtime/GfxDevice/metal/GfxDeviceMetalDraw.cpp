// The Metal device's draw path: vertex declarations, the per-draw
// preparation (pipeline key and state, built-in matrices, depth-stencil and
// raster state that changed) and the draws with their statistics.

#include <algorithm>
#include <cstring>

#include "Platform/Metal/MetalCommandBuffer.h"
#include "Platform/Metal/MetalDevice.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/SinglePassStereo.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalConstantAreas.h"
#include "Runtime/GfxDevice/metal/MetalTextureBinder.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Translates the engine's topology number for all the draw methods below. PrimitiveCount switches
// on the same numbers, so a new topology needs a case in both; here an unknown value is drawn as
// triangles, while there it counts as zero primitives.
Metal::PrimitiveType MetalPrimitive(int topology)
{
    switch (topology)
    {
        case 1: return Metal::kPrimitiveTypeTriangleStrip;
        case 3: return Metal::kPrimitiveTypeLine;
        case 4: return Metal::kPrimitiveTypeLineStrip;
        case 5: return Metal::kPrimitiveTypePoint;
        default: return Metal::kPrimitiveTypeTriangle; // triangles, and quads already as triangles
    }
}

// Primitives made from a vertex or index count, for the statistics alone. Integer division drops
// an incomplete last primitive: 10 vertices as a triangle list give 3. A strip needs its first
// vertices before it yields anything, so 10 give 8 triangles or 9 lines; without the guards a
// count of 0 would wrap around to a huge unsigned number.
uint32_t PrimitiveCount(int topology, uint32_t count)
{
    switch (topology)
    {
        case 0: return count / 3;
        case 1: return count >= 2 ? count - 2 : 0;
        case 2: return 2 * (count / 4);
        case 3: return count / 2;
        case 4: return count >= 1 ? count - 1 : 0;
        case 5: return count;
        default: return 0;
    }
}
}

// ---- Vertex declarations: the channel layout itself

VertexDeclaration* MetalVertexDeclarations::CreateVertexDeclaration(const VertexChannelsLayout& layout)
{
    // The label must stay the same as the one in DestroyVertexDeclaration, which frees this
    // object.
    return VELMO_NEW(VertexDeclarationMetal, kMemGfxDevice, layout);
}

void MetalVertexDeclarations::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    VELMO_DELETE(static_cast<VertexDeclarationMetal*>(declaration), kMemGfxDevice);
}

VertexDeclaration* GfxDeviceMetal::GetVertexDeclaration(const VertexChannelsLayout& layout)
{
    return m_VertexDeclarations.GetVertexDeclaration(layout);
}

// ---- Per-draw preparation

void GfxDeviceMetal::UploadBuiltinConstants()
{
    // The encoder has to exist before the binder below copies its pointer, and
    // BindRandomWriteTargets does nothing without one.
    EnsureMetalRenderPass();
    const BuiltinShaderParamValues& params = GetBuiltinParamValues();
    Matrix4x4f inverseWorld;
    InvertMatrix4x4General3D(m_WorldMatrix, inverseWorld);
    // The order is a contract: matrices[slot] is paired with builtins[slot] of each program, so
    // this list and the slot numbering must change together.
    const Matrix4x4f* matrices[kBuiltinSlotCount] = {&m_WorldMatrix,
                                                      &inverseWorld,
                                                      &params.GetMatrix(kShaderMatView),
                                                      &params.GetMatrix(kShaderMatInvView),
                                                      &params.GetMatrix(kShaderMatProj),
                                                      &params.GetMatrix(kShaderMatViewProj)};
    // Stage 0 is the vertex program and stage 1 the fragment program, as in the pipeline key. Each
    // has its own parameters, so a matrix used by both is written once per stage, at the place
    // that stage expects.
    for (int stage = 0; stage < 2; ++stage)
    {
        const GpuProgramParameters* p = m_Parameters[stage];
        if (m_Programs[stage] == nullptr || p == nullptr)
            continue;
        for (int slot = 0; slot < kBuiltinSlotCount; ++slot)
        {
            const BuiltinPerDrawMatrixParam& builtin = p->builtins[slot];
            // A negative index or a zero buffer key marks a matrix that this program does not
            // take.
            if (builtin.index < 0 || builtin.bufferKey == 0)
                continue;
            const int entry = m_ConstantAreas->Find(builtin.bufferKey);
            // 64 bytes is a whole 4x4 float matrix, 16 values of 4 bytes. The index serves as the
            // write position inside the constant area.
            if (entry >= 0)
                m_ConstantAreas->Write(entry, (uint32_t)builtin.index, matrices[slot]->GetPtr(), 64);
        }
    }
    // The stereo hook and the random-write targets come before the bind, so that constants written
    // up to this point are covered by BindChangedAreas.
    GetSinglePassStereoSupport().BeforeDraw();
    BindRandomWriteTargets();
    MetalBufferBinder binder;
    binder.render = m_RenderEncoder;
    m_ConstantAreas->BindChangedAreas(binder);
}

// Writes the eye index and, unless bit 0 of the flags is set, the block for both eyes, then binds
// what was written. The binder takes the current encoder, so this belongs inside a draw whose
// render pass is already open.
void GfxDeviceMetal::SetStereoConstants(int eye, uint32_t flags)
{
    MetalBufferBinder binder;
    binder.render = m_RenderEncoder;
    const int eyeEntry = m_ConstantAreas->GetStereoEyeIndexEntry();
    if (eyeEntry >= 0)
    {
        // Eye 2 stands for both eyes and is written as index 0; 0 and 1 pass through unchanged.
        const int32_t index = eye == 2 ? 0 : eye;
        m_ConstantAreas->Write(eyeEntry, 0, &index, sizeof(index));
    }
    // With bit 0 set only the per-draw area is bound again, and the both-eyes block is neither
    // written nor rebound.
    if (flags & 1)
    {
        m_ConstantAreas->BindPerDrawArea(binder);
        return;
    }
    // Both eyes' block: each entry a left and right pair.
    const int globals = m_ConstantAreas->GetStereoGlobalsEntry();
    if (globals >= 0)
    {
        const StereoConstantBuffer& both = GetSinglePassStereoSupport().GetBuffer(1);
        m_ConstantAreas->Write(globals, 0, &both, sizeof(both));
    }
    m_ConstantAreas->BindChangedAreas(binder);
}

// The fragment stage writes into its random-write targets at their own
// indices: a texture without a sampler, or a buffer it is now the writer of.
void GfxDeviceMetal::BindRandomWriteTargets()
{
    if (m_RenderEncoder == nullptr)
        return;
    // The highest index is inclusive, and a negative one means the loop does not run. At most 8
    // targets are looked at, and a texture at an index wins over a buffer at the same index.
    for (int i = 0; i <= m_RandomWriteHighest && i < 8; ++i)
    {
        if (m_RandomWriteTextures[i].m_ID != 0)
        {
            // The -1 is the sampler slot: a write target has none.
            m_TextureBinder->SetTexture(MetalTextureBinder::kStageFragment, i, -1, m_RandomWriteTextures[i].m_ID,
                                        m_RenderEncoder, nullptr);
            continue;
        }
        GfxBuffer* buffer = FindComputeBuffer(m_RandomWriteBuffers[i]);
        if (buffer == nullptr)
            continue;
        const MetalScratchAllocation& range = BufferCurrentRange(buffer);
        if (range.buffer == nullptr)
            continue;
        m_RenderEncoder->SetFragmentBuffer(range.buffer, range.offset, (uint32_t)i);
        // The write is tied to the current command buffer. ReadIndirectArguments waits for GPU
        // writes to a buffer before the CPU reads it, so a writer that went unrecorded could lead
        // to stale draw counts.
        RecordBufferGpuWrite(buffer, m_CommandBuffer);
    }
}

// Brings the encoder to the state a draw needs: open pass, pipeline, constants, then depth-stencil
// and raster state if they changed. On false the caller must not encode a draw. On true the key is
// filled, and callers read the first vertex-stream slot and the default-colour bit back out of it.
// Procedural draws pass no layout, no streams and a zero mask.
bool GfxDeviceMetal::PrepareDraw(const VertexChannelsLayout* layout, const VertexStreamSource* streams, int streamCount,
                                 uint32_t attributeMask, MetalPipelineKey& key)
{
    EnsureMetalRenderPass();
    if (m_RenderEncoder == nullptr)
        return false;
    const RenderSurfaceMetal* depth = static_cast<const RenderSurfaceMetal*>(m_Active.depth);
    // A depth surface can be present without a texture behind it; the depth-stencil state below is
    // only set when there is a real one.
    const bool noTexture = depth == nullptr || (depth->flags & kMetalSurfaceNoTexture);
    const bool hasDepthTexture = !noTexture && depth->texture != nullptr;

    key = MetalPipelineKey();
    key.vertex = static_cast<const GpuProgramMetal*>(m_Programs[0]);
    key.fragment = static_cast<const GpuProgramMetal*>(m_Programs[1]);
    // The key holds a pointer to the layout, not its contents. Callers with vertex data pass the
    // layout inside the vertex declaration, not a temporary.
    key.layout = layout;
    key.blend = m_CurrentBlend;
    key.inputRemap = m_FetchInputRemap;
    key.outputRemap = m_FetchOutputRemap;
    for (int s = 0; s < streamCount && s < 4; ++s)
    {
        // Strides are kept in the key as single bytes, so a larger one would be cut: 256 would
        // become 0 and select a pipeline with the wrong vertex layout. The whole draw is given up
        // instead.
        if (streams[s].stride > 254)
        {
            ErrorString(FormatString("Metal: vertex stream %d has a stride of %u bytes; the draw is skipped", s,
                                     streams[s].stride)
                            .c_str());
            return false;
        }
        key.strides[s] = (uint8_t)streams[s].stride;
    }
    const uint32_t mask = attributeMask & 0xFFu;
    // A channel that the caller asks for but the layout lacks (dimension 0) sets the
    // default-colour bit. The draw then binds m_DefaultColorBuffer as an extra vertex buffer.
    for (int i = 0; i < 8; ++i)
        if ((mask & (1u << i)) && (layout == nullptr || layout->channels[i].dimension == 0))
            key.packed |= kMetalKeyDefaultColorBit;
    const int formatIndex = GetRenderTargetFormatIndex();
    if (formatIndex < 0)
        return false;
    const GpuProgramParameters* vp = m_Parameters[0];
    // Vertex streams share the vertex stage's buffer slots with the program's own buffers, so they
    // start after them: 2 constant buffers and 1 other buffer put stream 0 in slot 3.
    const uint32_t firstBuffer = vp != nullptr ? (uint32_t)(vp->constantBuffers.size() + vp->buffers.size()) : 0u;
    // Clamping to 31 keeps the slot within the five bits that the draws mask with 31 when they
    // read it back; a larger value would spill into the neighbouring fields of the packed word.
    key.packed |= (std::min(firstBuffer, 31u) << kMetalKeyFirstBufferShift) | (mask << kMetalKeyAttributeMaskShift) |
                  ((uint32_t)formatIndex << kMetalKeyFormatIndexShift);

    // Found before any constants are uploaded, so a draw without a usable pipeline stops here and
    // leaves the dirty flags set for the next one.
    Metal::RenderPipelineState* state = GetRenderPipelineState(key);
    if (state == nullptr)
        return false;
    UploadBuiltinConstants();
    if (state != m_CurrentPipeline)
    {
        m_CurrentPipeline = state;
        m_RenderEncoder->SetRenderPipelineState(state);
    }
    if (m_DepthStencilDirty)
    {
        m_DepthStencilDirty = false;
        if (hasDepthTexture)
            m_RenderEncoder->SetDepthStencilState(GetDepthStencilState());
        // The reference is unsigned in Metal, so a negative value is raised to 0; -1 would
        // otherwise turn into 4294967295.
        m_RenderEncoder->SetStencilReferenceValue((uint32_t)std::max(m_StencilRef, 0));
    }
    // Without a current raster state the flag stays set, and the change is applied by the first
    // draw that has one.
    if (m_RasterDirty && m_CurrentRaster != nullptr)
    {
        m_RasterDirty = false;
        const GfxRasterState& r = m_CurrentRaster->sourceState;
        // A forced cull mode replaces the one in the raster state; -1 means nothing is forced.
        const int cull = m_ForceCullMode != -1 ? m_ForceCullMode : r.cullMode;
        // True when negative scale and inverted culling are both off or both on, since two
        // reversals cancel out. With exactly one of them on, the culled face swaps: cull mode 2
        // gives back faces in the first case and front faces in the second.
        const bool flip = m_NegativeScale == (m_InvertCulling != 0);
        Metal::CullMode mode = Metal::kCullModeNone;
        if (cull == 2)
            mode = flip ? Metal::kCullModeBack : Metal::kCullModeFront;
        else if (cull == 1)
            mode = flip ? Metal::kCullModeFront : Metal::kCullModeBack;
        m_RenderEncoder->SetCullMode(mode);
        // Inverting the projection mirrors the image and so reverses the winding of triangles on
        // screen. The front-face winding follows it, which is why SetInvertProjectionMatrix marks
        // the raster state dirty.
        m_RenderEncoder->SetFrontFacingWinding(m_InvertProjectionMatrix ? Metal::kWindingCounterClockwise
                                                                        : Metal::kWindingClockwise);
        // Depth is stored reversed: biases change sign.
        m_RenderEncoder->SetDepthBias(-((float)r.depthBias + m_GlobalDepthBias),
                                      -(r.slopeScaledDepthBias + m_GlobalSlopeDepthBias), 0.0f);
        m_RenderEncoder->SetTriangleFillMode(m_Wireframe ? Metal::kFillModeLines : Metal::kFillModeFill);
    }
    return true;
}

// ---- Draws

void GfxDeviceMetal::DrawBuffers(GfxBuffer* indexBuffer, int indexFormat, const VertexStreamSource* streams,
                                 int streamCount, const DrawBuffersRange* ranges, int rangeCount,
                                 VertexDeclaration* declaration, uint32_t channelMask)
{
    if (declaration == nullptr || rangeCount <= 0)
        return;
    // The stereo code draws once, once per eye, or instanced for both eyes.
    GetSinglePassStereoSupport().Draw(
        StereoDrawArguments{indexBuffer, indexFormat, streams, streamCount, ranges, rangeCount, declaration, channelMask});
    AfterDrawCall();
}

// Encodes one draw per range with a single pipeline. AfterDrawCall is left to DrawBuffers, which
// runs it once after the stereo code has finished, however many times the ranges were drawn.
void GfxDeviceMetal::DrawBuffersStereo(const StereoDrawArguments& draw, bool instancedStereo)
{
    const VertexChannelsLayout& layout = static_cast<VertexDeclarationMetal*>(draw.declaration)->layout;
    MetalPipelineKey key;
    if (!PrepareDraw(&layout, draw.streams, draw.streamCount, draw.channelMask, key))
        return;
    // For instanced stereo the instance count is doubled by a shift, one copy for each eye.
    const uint32_t instanceShift = instancedStereo ? 1u : 0u;
    const uint32_t firstBuffer = (key.packed >> kMetalKeyFirstBufferShift) & 31u;
    MetalBufferBinder binder;
    binder.render = m_RenderEncoder;
    const int info = m_ConstantAreas->GetDrawCallInfoEntry();
    uint32_t boundBaseVertex = 0;
    for (int i = 0; i < draw.rangeCount; ++i)
    {
        const DrawBuffersRange& range = draw.ranges[i];
        const uint32_t instances = std::max(range.instanceCount, 1u);
        if (info >= 0)
        {
            // The draw calls below take no base instance, so the base reaches the shader through
            // these constants. The count here is the one before stereo doubling: 3 instances drawn
            // for both eyes are written as 3 but drawn as 6.
            const uint32_t drawInfo[2] = {range.baseInstance, instances};
            m_ConstantAreas->Write(info, 0, drawInfo, sizeof(drawInfo));
        }
        // Has to follow the write above and precede the draw, so that each range sees its own draw
        // info.
        m_ConstantAreas->BindPerDrawArea(binder);
        // The base vertex is applied by moving the stream offsets, so streams are bound again only
        // when it changes. The first range binds them in any case, because boundBaseVertex starts
        // at 0 with nothing bound yet.
        if (i == 0 || range.baseVertex != boundBaseVertex)
        {
            BindVertexStreams(draw.streams, draw.streamCount, firstBuffer, (int32_t)range.baseVertex);
            boundBaseVertex = range.baseVertex;
        }
        // BindVertexStreams uses at most four slots from firstBuffer on, so the default colour
        // goes in the next one, firstBuffer + 4.
        if (key.packed & kMetalKeyDefaultColorBit)
            m_RenderEncoder->SetVertexBuffer(m_DefaultColorBuffer, 0, firstBuffer + 4);
        const uint32_t drawnInstances = instances << instanceShift;
        uint32_t counted;
        if (draw.indexBuffer != nullptr)
        {
            const MetalScratchAllocation& indices = BufferCurrentRange(draw.indexBuffer);
            RecordBufferUse(draw.indexBuffer, m_CommandBuffer);
            m_RenderEncoder->DrawIndexedPrimitives(
                MetalPrimitive(range.topology), range.indexCount,
                draw.indexFormat == kIndexFormat32 ? Metal::kIndexTypeUInt32 : Metal::kIndexTypeUInt16, indices.buffer,
                indices.offset + range.firstIndexByte, drawnInstances);
            counted = range.indexCount;
        }
        else
        {
            m_RenderEncoder->DrawPrimitives(MetalPrimitive(range.topology), range.firstVertex, range.vertexCount,
                                            drawnInstances);
            counted = range.vertexCount;
        }
        const int32_t primitives = (int32_t)(PrimitiveCount(range.topology, counted) * drawnInstances);
        m_FrameStats.drawCalls += 1;
        m_FrameStats.primitives += primitives;
        m_FrameStats.triangles += primitives;
        m_FrameStats.vertices += (int32_t)(range.vertexCount * drawnInstances);
        // All ranges of one call form a single batch, though each one is a draw call of its own.
        if (i == 0)
            m_FrameStats.batches += 1;
    }
}

// Runs the given draw for each active eye in stereo mode 1, and exactly once in the other modes.
// The callable may run twice or not at all, so it must bind its per-draw constants itself and
// leave one-time work to the caller.
template <class Draw>
void GfxDeviceMetal::DrawPerStereoEye(Draw draw)
{
    if (GetSinglePassStereoMode() != 1)
    {
        draw();
        return;
    }
    // Eye masks: bit 0 left, bit 1 right. The current eye first, so that an
    // eye switch is saved where the previous draw ended on that eye.
    SinglePassStereoSupport& stereo = GetSinglePassStereoSupport();
    const int mask = GetStereoActiveEye();
    // Eye 0 has mask 1 and eye 1 has mask 2, and 3 - first is the other eye. With eye 1 current
    // and both active, first is 2: the right eye is drawn, then one switch and the left. With only
    // the left active, the first test fails and the switch comes before the single draw.
    const int first = stereo.GetCurrentEye() == 1 ? 2 : 1;
    if (mask & first)
        draw();
    if (mask & (3 - first))
    {
        stereo.SwitchEye();
        draw();
    }
}

void GfxDeviceMetal::DrawProcedural(int topology, int vertexCount, int instanceCount)
{
    MetalPipelineKey key;
    // The count is tested first, so an empty draw does not open a render pass. There are no vertex
    // streams: the shader builds its vertices from the vertex index.
    if (vertexCount <= 0 || !PrepareDraw(nullptr, nullptr, 0, 0, key))
        return;
    // A count of zero or less is drawn as one instance. The shift then doubles it when one
    // instanced draw covers both eyes: 3 becomes 6.
    const uint32_t instances = (uint32_t)std::max(instanceCount, 1) << StereoInstanceShift();
    DrawPerStereoEye([&] {
        BindPerDrawConstants();
        m_RenderEncoder->DrawPrimitives(MetalPrimitive(topology), 0, (uint32_t)vertexCount, instances);
        // Counted inside the callable, so a draw repeated for the second eye enters the statistics
        // twice.
        CountDraw(topology, (uint32_t)vertexCount, instances);
    });
    AfterDrawCall();
}

void GfxDeviceMetal::AfterDrawCall()
{
    GetSinglePassStereoSupport().AfterDraw();
}

// Returns 1 only in stereo mode 2, and only when the stereo code says one instanced draw serves
// both eyes. Mode 1 repeats the draw in DrawPerStereoEye instead, so doubling and repeating do not
// add up.
uint32_t GfxDeviceMetal::StereoInstanceShift() const
{
    return GetSinglePassStereoMode() == 2 && GetSinglePassStereoSupport().InstancedDrawCoversBothEyes() ? 1u : 0u;
}

// Called within each eye's draw, after a possible eye switch, so that the draw uses that eye's
// constants.
void GfxDeviceMetal::BindPerDrawConstants()
{
    MetalBufferBinder binder;
    binder.render = m_RenderEncoder;
    m_ConstantAreas->BindPerDrawArea(binder);
}

// ---- Indexed procedural and indirect draws

void GfxDeviceMetal::CountDraw(int topology, uint32_t count, uint32_t instances)
{
    const int32_t primitives = (int32_t)(PrimitiveCount(topology, count) * instances);
    m_FrameStats.drawCalls += 1;
    m_FrameStats.batches += 1;
    m_FrameStats.primitives += primitives;
    m_FrameStats.triangles += primitives;
    m_FrameStats.vertices += (int32_t)(count * instances);
}

// Copies count 32-bit words of draw arguments to the CPU, for devices where the GPU cannot fetch
// them itself. Returns false, with out untouched, when there is no buffer, the range runs past its
// end or the memory cannot be read by the CPU. It can block while the GPU finishes writing.
bool GfxDeviceMetal::ReadIndirectArguments(GfxBuffer* buffer, uint32_t offset, uint32_t count, uint32_t* out)
{
    if (buffer == nullptr)
        return false;
    // The sum is made in 64 bits: in 32 bits an offset of 4294967288 plus 16 would wrap to 8 and
    // pass the test.
    if ((uint64_t)offset + count * 4u > buffer->GetSize())
    {
        ErrorString(FormatString("Metal: indirect draw arguments at %u pass the end of a %llu-byte buffer", offset,
                                 (unsigned long long)buffer->GetSize())
                        .c_str());
        return false;
    }
    // Earlier GPU work may still be writing the counts.
    WaitForGpuWrite(buffer);
    const MetalScratchAllocation& current = BufferCurrentRange(buffer);
    if (current.contents == nullptr)
        return false;
    // The buffer's data offset is added here just as in the GPU-read draws, so both paths take
    // their arguments from the same bytes.
    std::memcpy(out, current.contents + BufferDataOffset(buffer) + offset, count * 4u);
    return true;
}

// Binds up to four streams in consecutive slots from firstBuffer. A stream without a buffer is
// skipped but keeps its slot, so the ones after it do not move.
void GfxDeviceMetal::BindVertexStreams(const VertexStreamSource* streams, int streamCount, uint32_t firstBuffer,
                                       int32_t baseVertex)
{
    for (int s = 0; s < streamCount && s < 4; ++s)
    {
        const GfxBuffer* b = streams[s].buffer;
        const MetalScratchAllocation* current = b != nullptr ? &BufferCurrentRange(b) : nullptr;
        if (current == nullptr || current->buffer == nullptr)
            continue;
        // Moves the start of the stream past baseVertex vertices: 100 with a stride of 32 adds
        // 3200 bytes. Each stream moves by its own stride, so they stay in step.
        m_RenderEncoder->SetVertexBuffer(current->buffer, current->offset + (uint64_t)baseVertex * streams[s].stride,
                                         firstBuffer + (uint32_t)s);
        RecordBufferUse(const_cast<GfxBuffer*>(b), m_CommandBuffer);
    }
}

namespace
{
// Procedural draws are given no index format, so it follows from the buffer's element size: 4
// bytes mean 32-bit indices, and other sizes are taken as 16-bit.
Metal::IndexType IndexTypeOf(const GfxBuffer* indexBuffer)
{
    return indexBuffer->GetDesc().stride == 4 ? Metal::kIndexTypeUInt32 : Metal::kIndexTypeUInt16;
}
}

void GfxDeviceMetal::DrawIndexedProcedural(GfxBuffer* indexBuffer, int topology, int indexCount, int instanceCount,
                                           int startIndex, int baseVertex)
{
    MetalPipelineKey key;
    if (indexBuffer == nullptr || indexCount <= 0 || startIndex < 0 || !PrepareDraw(nullptr, nullptr, 0, 0, key))
        return;
    const Metal::IndexType type = IndexTypeOf(indexBuffer);
    const MetalScratchAllocation& indices = BufferCurrentRange(indexBuffer);
    RecordBufferUse(indexBuffer, m_CommandBuffer);
    const uint32_t instances = (uint32_t)std::max(instanceCount, 1) << StereoInstanceShift();
    DrawPerStereoEye([&] {
        BindPerDrawConstants();
        // The start index becomes a byte offset, so index 6 is 12 bytes in for 16-bit indices and
        // 24 for 32-bit ones. With no streams to shift, the base vertex goes to the draw itself.
        m_RenderEncoder->DrawIndexedPrimitives(MetalPrimitive(topology), (uint32_t)indexCount, type, indices.buffer,
                                               indices.offset +
                                                   (uint64_t)startIndex * (type == Metal::kIndexTypeUInt32 ? 4 : 2),
                                               instances, baseVertex);
        CountDraw(topology, (uint32_t)indexCount, instances);
    });
    AfterDrawCall();
}

void GfxDeviceMetal::DrawProceduralIndirect(int topology, ComputeBufferID args, uint32_t offset)
{
    GfxBuffer* arguments = FindComputeBuffer(args);
    if (arguments == nullptr)
        return;
    const bool gpuReads = GetGraphicsCaps()->metal.hasIndirectDrawAndDispatch != 0;
    // vertex count, instance count, first vertex, first instance
    uint32_t a[4] = {};
    // Arguments are read or range-checked before PrepareDraw, so a bad request ends before it
    // opens a pass or changes encoder state.
    if (!gpuReads && !ReadIndirectArguments(arguments, offset, 4, a))
        return;
    if (gpuReads && (uint64_t)offset + 16 > arguments->GetSize())
    {
        ErrorString(FormatString("Metal: indirect draw arguments at %u pass the end of a %llu-byte buffer", offset,
                                 (unsigned long long)arguments->GetSize())
                        .c_str());
        return;
    }
    MetalPipelineKey key;
    if (!PrepareDraw(nullptr, nullptr, 0, 0, key))
        return;
    DrawPerStereoEye([&] {
        BindPerDrawConstants();
        if (gpuReads)
        {
            const MetalScratchAllocation& range = BufferCurrentRange(arguments);
            m_RenderEncoder->DrawPrimitivesIndirect(MetalPrimitive(topology), range.buffer,
                                                    BufferDataOffset(arguments) + offset);
            // The CPU does not know the counts when the GPU reads them, so this adds a draw call
            // and a batch but no primitives or vertices.
            CountDraw(topology, 0, 1);
        }
        else if (a[0] != 0)
        {
            m_RenderEncoder->DrawPrimitives(MetalPrimitive(topology), a[2], a[0], std::max(a[1], 1u), a[3]);
            CountDraw(topology, a[0], std::max(a[1], 1u));
        }
    });
    AfterDrawCall();
}

void GfxDeviceMetal::DrawIndexedProceduralIndirect(GfxBuffer* indexBuffer, int topology, ComputeBufferID args,
                                                   uint32_t offset)
{
    GfxBuffer* arguments = FindComputeBuffer(args);
    if (arguments == nullptr || indexBuffer == nullptr)
        return;
    const bool gpuReads = GetGraphicsCaps()->metal.hasIndirectDrawAndDispatch != 0;
    // index count, instance count, first index, base vertex, first instance
    uint32_t a[5] = {};
    if (!gpuReads && !ReadIndirectArguments(arguments, offset, 5, a))
        return;
    if (gpuReads && (uint64_t)offset + 20 > arguments->GetSize())
    {
        ErrorString(FormatString("Metal: indirect draw arguments at %u pass the end of a %llu-byte buffer", offset,
                                 (unsigned long long)arguments->GetSize())
                        .c_str());
        return;
    }
    MetalPipelineKey key;
    if (!PrepareDraw(nullptr, nullptr, 0, 0, key))
        return;
    const Metal::IndexType type = IndexTypeOf(indexBuffer);
    const MetalScratchAllocation& indices = BufferCurrentRange(indexBuffer);
    RecordBufferUse(indexBuffer, m_CommandBuffer);
    const uint64_t indexSize = type == Metal::kIndexTypeUInt32 ? 4 : 2;
    DrawPerStereoEye([&] {
        BindPerDrawConstants();
        if (gpuReads)
        {
            const MetalScratchAllocation& range = BufferCurrentRange(arguments);
            // The index buffer is passed from its beginning, as Metal takes the first index from
            // the argument buffer. The CPU path below has to add that offset itself.
            m_RenderEncoder->DrawIndexedPrimitivesIndirect(MetalPrimitive(topology), type, indices.buffer,
                                                           indices.offset, range.buffer,
                                                           BufferDataOffset(arguments) + offset);
            CountDraw(topology, 0, 1);
        }
        else if (a[0] != 0)
        {
            // Word 3, the base vertex, is signed, hence the cast: 4294967295 in the array means
            // -1.
            m_RenderEncoder->DrawIndexedPrimitives(MetalPrimitive(topology), a[0], type, indices.buffer,
                                                   indices.offset + (uint64_t)a[2] * indexSize, std::max(a[1], 1u),
                                                   (int32_t)a[3], a[4]);
            CountDraw(topology, a[0], std::max(a[1], 1u));
        }
    });
    AfterDrawCall();
}

void GfxDeviceMetal::DrawBuffersIndirect(GfxBuffer* indexBuffer, int indexFormat, const VertexStreamSource* streams,
                                         int streamCount, int topology, GfxBuffer* argsBuffer, uint32_t argsOffset,
                                         VertexDeclaration* declaration)
{
    if (declaration == nullptr || argsBuffer == nullptr)
        return;
    const bool gpuReads = GetGraphicsCaps()->metal.hasIndirectDrawAndDispatch != 0;
    // Indexed arguments have one more word, the base vertex: 20 bytes against 16. Both the read
    // and the range check depend on it.
    const uint32_t words = indexBuffer != nullptr ? 5u : 4u;
    uint32_t a[5] = {};
    if (!gpuReads && !ReadIndirectArguments(argsBuffer, argsOffset, words, a))
        return;
    if (gpuReads && (uint64_t)argsOffset + words * 4u > argsBuffer->GetSize())
    {
        ErrorString(FormatString("Metal: indirect draw arguments at %u pass the end of a %llu-byte buffer", argsOffset,
                                 (unsigned long long)argsBuffer->GetSize())
                        .c_str());
        return;
    }
    const VertexChannelsLayout& layout = static_cast<VertexDeclarationMetal*>(declaration)->layout;
    // This call is given no channel mask, so it is built from the layout's non-empty channels:
    // channels 0 and 3 give 1 + 8 = 9.
    uint32_t channelMask = 0;
    for (int i = 0; i < 8; ++i)
        if (layout.channels[i].dimension != 0)
            channelMask |= 1u << i;
    MetalPipelineKey key;
    if (!PrepareDraw(&layout, streams, streamCount, channelMask, key))
        return;
    const uint32_t firstBuffer = (key.packed >> kMetalKeyFirstBufferShift) & 31u;
    // The base vertex is 0 because the first or base vertex is part of the arguments and is
    // applied by the draw. Moving the streams as well would count it twice.
    BindVertexStreams(streams, streamCount, firstBuffer, 0);
    if (key.packed & kMetalKeyDefaultColorBit)
        m_RenderEncoder->SetVertexBuffer(m_DefaultColorBuffer, 0, firstBuffer + 4);
    // The counts are the GPU's: the draw-call info says one instance from 0.
    const int info = m_ConstantAreas->GetDrawCallInfoEntry();
    if (info >= 0)
    {
        const uint32_t drawInfo[2] = {0, 1};
        m_ConstantAreas->Write(info, 0, drawInfo, sizeof(drawInfo));
    }
    const Metal::IndexType type = indexFormat == kIndexFormat32 ? Metal::kIndexTypeUInt32 : Metal::kIndexTypeUInt16;
    const MetalScratchAllocation& args = BufferCurrentRange(argsBuffer);
    if (indexBuffer != nullptr)
        RecordBufferUse(indexBuffer, m_CommandBuffer);
    DrawPerStereoEye([&] {
        BindPerDrawConstants();
        if (indexBuffer != nullptr)
        {
            const MetalScratchAllocation& indices = BufferCurrentRange(indexBuffer);
            if (gpuReads)
                m_RenderEncoder->DrawIndexedPrimitivesIndirect(MetalPrimitive(topology), type, indices.buffer,
                                                               indices.offset, args.buffer,
                                                               BufferDataOffset(argsBuffer) + argsOffset);
            else if (a[0] != 0)
                m_RenderEncoder->DrawIndexedPrimitives(
                    MetalPrimitive(topology), a[0], type, indices.buffer,
                    indices.offset + (uint64_t)a[2] * (type == Metal::kIndexTypeUInt32 ? 4 : 2), std::max(a[1], 1u),
                    (int32_t)a[3], a[4]);
        }
        else if (gpuReads)
            m_RenderEncoder->DrawPrimitivesIndirect(MetalPrimitive(topology), args.buffer,
                                                    BufferDataOffset(argsBuffer) + argsOffset);
        else if (a[0] != 0)
            m_RenderEncoder->DrawPrimitives(MetalPrimitive(topology), a[2], a[0], std::max(a[1], 1u), a[3]);
        // With GPU-read arguments the array is still all zero, so this records one draw call and
        // one batch without primitives.
        CountDraw(topology, a[0], std::max(a[1], 1u));
    });
    AfterDrawCall();
}

// ---- Depth bias and projection flips change the raster state

void GfxDeviceMetal::SetGlobalDepthBias(float bias, float slopeBias)
{
    // Compared before the base class takes the new values; afterwards there would be no difference
    // left to see. PrepareDraw adds these biases to those of the raster state.
    if (bias != m_GlobalDepthBias || slopeBias != m_GlobalSlopeDepthBias)
        m_RasterDirty = true;
    GfxThreadableDevice::SetGlobalDepthBias(bias, slopeBias);
}

void GfxDeviceMetal::SetInvertCulling(bool invert)
{
    // The stored value is an integer flag, so it is reduced to true or false before the
    // comparison. An unchanged setting returns early and costs the next draw nothing.
    if ((m_InvertCulling != 0) == invert)
        return;
    m_InvertCulling = invert ? 1 : 0;
    m_StateChanged = 1;
    m_RasterDirty = true;
}

// -1 removes the override and brings back the raster state's own cull mode at the next draw.
void GfxDeviceMetal::SetForceCullMode(int cullMode)
{
    if (m_ForceCullMode == cullMode)
        return;
    m_ForceCullMode = cullMode;
    m_StateChanged = 1;
    m_RasterDirty = true;
}

void GfxDeviceMetal::SetWireframe(bool wire)
{
    if (m_Wireframe != wire)
        m_RasterDirty = true;
    m_Wireframe = wire;
}

// Affects only which face is culled, together with SetInvertCulling; the test in PrepareDraw lets
// the two cancel each other.
void GfxDeviceMetal::SetNegativeScaleBackface(bool flip)
{
    if (m_NegativeScale != flip)
        m_RasterDirty = true;
    m_NegativeScale = flip;
}

void GfxDeviceMetal::SetInvertProjectionMatrix(bool enable)
{
    // Must be read before the base class call, which stores the new value and would make the
    // comparison come out equal.
    const bool changed = enable != GetInvertProjectionMatrix();
    GfxThreadableDevice::SetInvertProjectionMatrix(enable);
    if (changed)
    {
        m_RasterDirty = true;
        m_DepthStencilDirty = true;
    }
}
