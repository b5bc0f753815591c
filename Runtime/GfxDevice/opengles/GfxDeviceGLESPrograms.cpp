// What the OpenGL ES device does between the setting of a pass and the GL
// draw: the current GLSL program and its values, property sheets applied to
// it, the per-draw preparation with the built-in matrices, and the draw
// loops with their frame statistics.

#include <algorithm>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/BufferPoolGLES.h"
#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"
#include "Runtime/GfxDevice/opengles/VertexDeclarationGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

namespace
{
// Shader stage slots of a pass.
enum
{
    kStageSlotVertex = 1,
    kStageSlotFragment = 2,
    kStageSlotHull = 3,
    kStageSlotDomain = 4,
    kStageSlotGeometry = 5
};

// Counts whole primitives for the frame statistics and drops leftover vertices. A quad counts as
// two triangles, so 10 vertices make 2 quads and the result is 4. The strip cases test n first
// because the unsigned subtraction would otherwise wrap to a huge count.
uint32_t PrimitiveCount(int topology, uint32_t n)
{
    switch (topology)
    {
        case kPrimitiveTriangles: return n / 3;
        case kPrimitiveTriangleStrip: return n >= 2 ? n - 2 : 0;
        case kPrimitiveQuads: return (n / 4) * 2;
        case kPrimitiveLines: return n / 2;
        case kPrimitiveLineStrip: return n >= 1 ? n - 1 : 0;
        case kPrimitivePoints: return n;
        default: return 0;
    }
}

uint32_t IndexBufferName(GfxBuffer* buffer)
{
    BufferGLES* gles = static_cast<BufferGLES*>(buffer);
    DataBufferGLES* data = gles != nullptr ? gles->GetDataBuffer() : nullptr;
    return data != nullptr ? data->GetName() : 0;
}

void MarkUsed(GfxBuffer* buffer)
{
    BufferGLES* gles = static_cast<BufferGLES*>(buffer);
    if (gles != nullptr && gles->GetDataBuffer() != nullptr)
        gles->GetDataBuffer()->RecordRender();
}

// Never reset, so the warning appears once per run and not at each draw.
bool g_LoggedTopologyMismatch = false;

// Only logged: the draw is still issued.
void CheckGeometryTopology(const GlslGpuProgramGLES* program, int topology)
{
    if (program == nullptr || !program->HasStage(kGlslStageGeometry) ||
        program->GetGeometryInputTopology() == topology || g_LoggedTopologyMismatch)
        return;
    g_LoggedTopologyMismatch = true;
    WarningString("The given primitive topology does not match with the topology expected by the geometry shader");
}
} // namespace

bool GfxDeviceGLES::IsShaderStageActive(int shaderType) const
{
    if (m_CurrentProgram == nullptr)
        return false;
    switch (shaderType)
    {
        case kStageSlotVertex: return m_CurrentProgram->HasStage(kGlslStageVertex);
        case kStageSlotFragment: return m_CurrentProgram->HasStage(kGlslStageFragment);
        case kStageSlotHull: return m_CurrentProgram->HasStage(kGlslStageHull);
        case kStageSlotDomain: return m_CurrentProgram->HasStage(kGlslStageDomain);
        case kStageSlotGeometry: return m_CurrentProgram->HasStage(kGlslStageGeometry);
        default: return false;
    }
}

// Current parameters are dropped before they are deleted. The program is dropped with them,
// because the upload code needs both and takes either one being null as having no program.
void GfxDeviceGLES::DestroyGpuProgramParameters(GpuProgramParameters* parameters)
{
    if (parameters == nullptr)
        return;
    if (parameters == m_CurrentParameters)
    {
        m_CurrentParameters = nullptr;
        m_CurrentProgram = nullptr;
    }
    VELMO_DELETE(parameters, kMemShader);
}

// The device has to let go of the pointer before the base class destroys the program, or the next
// draw could use a program that is gone.
void GfxDeviceGLES::DestroyGpuProgram(GpuProgram* program)
{
    ForgetProgram(program);
    GfxDevice::DestroyGpuProgram(program);
}

void GfxDeviceGLES::ForgetProgram(const GpuProgram* program)
{
    if (program != nullptr && program == m_CurrentProgram)
    {
        m_CurrentProgram = nullptr;
        m_CurrentParameters = nullptr;
    }
}

// Makes the program of the first slot holding a GLSL program current and doesn't look at the slots
// after it. As the old program is cleared first, a pass without a GLSL program leaves none set,
// and draws then take the early branch of UploadBuiltinConstants.
void GfxDeviceGLES::SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                                         GpuProgramParameters* const parameters[kShaderTypeCount],
                                         const uint8_t* const parameterBuffers[kShaderTypeCount])
{
    m_CurrentProgram = nullptr;
    m_CurrentParameters = nullptr;
    for (int slot = 0; slot < kShaderTypeCount; ++slot)
    {
        GpuProgram* program = programs[slot];
        if (program == nullptr || program->GetProgramKind() != kGpuProgramFlavourGLSL)
            continue;
        m_CurrentProgram = static_cast<GlslGpuProgramGLES*>(program);
        m_CurrentParameters = parameters[slot];
        const uint8_t* values = parameterBuffers[slot];
        if (m_CurrentParameters != nullptr && values != nullptr)
        {
            // A negative block size is treated as 0, which gives an empty range instead of an end
            // that lies before the start.
            const uint8_t* end = values + (m_CurrentParameters->valueBlockSize > 0 ? m_CurrentParameters->valueBlockSize : 0);
            m_CurrentProgram->ApplyParameters(m_ParameterStamp, *m_CurrentParameters, values, end, true);
            ++m_ParameterStamp;
        }
        break;
    }
    // The new program has uniforms of its own, so the matrices must be sent again even if none of
    // them changed.
    m_BuiltinMatricesChanged = 1;
}

// Applies a property sheet to the current program. The sheet is first turned into a block of
// values by the current parameters, so a program has to be set before this call; without one the
// sheet is ignored.
void GfxDeviceGLES::SetShaderPropertiesCopied(const ShaderPropertySheet& properties)
{
    if (m_CurrentProgram == nullptr || m_CurrentParameters == nullptr)
        return;
    m_PropertyValues.clear();
    m_CurrentParameters->PrepareValuesFromSheet(&properties, m_PropertyValues);
    m_CurrentProgram->ApplyParameters(m_ParameterStamp, *m_CurrentParameters, m_PropertyValues.data(),
                                      m_PropertyValues.data() + m_PropertyValues.size(), false);
    ++m_ParameterStamp;
}

void GfxDeviceGLES::SetWorldMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetWorldMatrix(matrix);
    m_BuiltinMatricesChanged = 1;
}

// The stereo part keeps the mono matrices of its shared buffer in step.
void GfxDeviceGLES::SetViewMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetViewMatrix(matrix);
    GetSinglePassStereoSupport().UploadViewMatrices();
}

void GfxDeviceGLES::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetProjectionMatrix(matrix);
    GetSinglePassStereoSupport().UploadProjection();
}

void GfxDeviceGLES::UpdateViewProjectionMatrix()
{
    GfxDevice::UpdateViewProjectionMatrix();
    GetSinglePassStereoSupport().UploadViewProjection();
}

// The buffer is marked as used but not as written, so its data gets no new write stamp here. A
// counter bound along with it is still marked as written by BindComputeBufferCounter.
void GfxDeviceGLES::BindProgramBuffer(int binding, uint32_t handle, int counterBinding, int counterOffset)
{
    // Bit 31: a buffer texture the program samples; -1 a counter alone.
    BindComputeBuffer(ComputeBufferID(static_cast<int32_t>(handle)), binding,
                      MakeCounterBinding(counterBinding, counterOffset), true, false);
}

// The key has the size in its high half and the name in its low half: 0x0000004000000007 is name 7
// with 64 bytes. When the buffer exists already, a null data pointer changes nothing.
void GfxDeviceGLES::UpdateConstantBuffer(uint64_t nameAndSize, const void* data, uint32_t flags)
{
    const size_t length = static_cast<size_t>(nameAndSize >> 32);
    // A buffer named before any program declares it is made here, so what
    // it holds is what the first program to declare it reads.
    // The buffer of exactly this size first: a resized buffer holds the
    // binding, and its smaller namesake no longer does.
    int index = m_ConstantBuffers.Find(nameAndSize);
    if (index < 0)
        index = m_ConstantBuffers.FindByID(static_cast<uint32_t>(nameAndSize));
    if (index < 0)
    {
        m_ConstantBuffers.FindOrCreate(nameAndSize, data, length);
        return;
    }
    if (data == nullptr)
        return;
    // The buffer found by name may be smaller than the key says. Sending 64 bytes to a 48-byte
    // buffer writes the first 48 and drops the rest.
    m_ConstantBuffers.UpdateData(index, 0, data, std::min(length, m_ConstantBuffers.GetSize(index)));
}

// Works pair by pair: the binding of the buffer with the old key moves to the buffer with the new
// key, which is created without data if it doesn't exist yet. Equal keys are skipped, as there is
// nothing to move.
void GfxDeviceGLES::SetConstantBuffers(const uint64_t* oldKeys, const uint64_t* newKeys, int count, int flags)
{
    for (int i = 0; i < count; ++i)
    {
        if (oldKeys[i] == newKeys[i])
            continue;
        const int to = m_ConstantBuffers.FindOrCreate(newKeys[i], nullptr, 0);
        m_ConstantBuffers.MoveBinding(m_ConstantBuffers.Find(oldKeys[i]), to);
    }
    m_ConstantBufferFlags = flags;
}

// Sends one matrix to where the program expects it: into a constant buffer when the parameter has
// a buffer key, otherwise to a plain uniform of the current variant. Both the program and its
// parameters must be set, and the uniform path also needs the program in use in GL.
void GfxDeviceGLES::UploadBuiltinMatrix(int slot, const Matrix4x4f& matrix)
{
    const BuiltinPerDrawMatrixParam& builtin = m_CurrentParameters->builtins[slot];
    if (builtin.index < 0)
        return;
    if (builtin.bufferKey != 0)
    {
        // For a constant buffer the index is a byte offset, and the 64 bytes are the 16 floats of
        // the matrix. UploadBuiltinConstants applies the constant buffers after the matrices, so
        // the draw gets the new values.
        const int buffer = m_ConstantBuffers.Find(builtin.bufferKey);
        if (buffer >= 0)
            m_ConstantBuffers.UpdateData(buffer, static_cast<size_t>(builtin.index), matrix.GetPtr(), 64);
        return;
    }
    const GlslProgramVariantGLES& variant = m_CurrentProgram->GetVariant(m_CurrentProgram->GetCurrentVariant());
    const GLint location = variant.builtinLocations[slot];
    if (location < 0)
        return;
    // A vectorised matrix is declared as an array of four vec4, which GL refuses to fill through
    // the matrix call. Both calls read the same 16 floats.
    if (builtin.vectorised)
        m_Api.glUniform4fv(location, 4, matrix.GetPtr());
    else
        m_Api.glUniformMatrix4fv(location, 1, GL_FALSE, matrix.GetPtr());
}

// Brings the GL state up to date just before a draw; each draw entry calls it. The order matters:
// the pending render pass first, then the program, the matrices, stereo, the constant buffers, and
// last the random-write targets and barriers.
void GfxDeviceGLES::UploadBuiltinConstants()
{
    GetFramebufferCache().ApplyPendingRenderPass();
    // Constant buffers and barriers are handled even without a usable program.
    // m_BuiltinMatricesChanged isn't cleared on this path, so the matrices still go out at the
    // first draw that has a program.
    if (m_CurrentProgram == nullptr || m_CurrentParameters == nullptr || m_CurrentProgram->GetVariantCount() == 0)
    {
        m_ConstantBuffers.Apply(m_Api, 2, false);
        PrepareRandomWritesAndBarriers();
        return;
    }
    // The glUniform calls act on the program in use, so it has to be applied before a matrix is
    // sent.
    m_CurrentProgram->ApplyProgram(m_ParameterStamp, *m_CurrentParameters, 0);
    if (m_BuiltinMatricesChanged)
    {
        UploadBuiltinMatrix(kBuiltinSlotObjectToWorld, m_WorldMatrix);
        Matrix4x4f inverse;
        InvertMatrix4x4General3D(m_WorldMatrix, inverse);
        UploadBuiltinMatrix(kBuiltinSlotWorldToObject, inverse);
        // A new program has seen none of the matrices yet.
        UploadBuiltinMatrix(kBuiltinSlotMatrixV, m_BuiltinParams.matrices[kShaderMatView]);
        UploadBuiltinMatrix(kBuiltinSlotMatrixInvV, m_BuiltinParams.matrices[kShaderMatInvView]);
        UploadBuiltinMatrix(kBuiltinSlotProjection, m_BuiltinParams.matrices[kShaderMatProj]);
        UploadBuiltinMatrix(kBuiltinSlotMatrixVP, m_BuiltinParams.matrices[kShaderMatViewProj]);
        m_BuiltinMatrixDirty = 0;
        m_BuiltinMatricesChanged = 0;
    }
    GetSinglePassStereoSupport().BeforeDraw();
    m_ConstantBuffers.Apply(m_Api, 2, false);
    PrepareRandomWritesAndBarriers();
}

void GfxDeviceGLES::DrawBuffersStereo(const StereoDrawArguments& draw, bool instancedStereo)
{
    DrawLoop(draw.indexBuffer, draw.indexFormat, draw.streams, draw.streamCount, draw.ranges, draw.rangeCount,
             draw.declaration, draw.channelMask, instancedStereo);
}

void GfxDeviceGLES::AfterDrawCall()
{
    GetSinglePassStereoSupport().AfterDraw();
}

// Skipped on devices without random writes. The targets are bound before the flush, so that
// barriers found to be needed while binding are part of it.
void GfxDeviceGLES::PrepareRandomWritesAndBarriers()
{
    if ((GetGraphicsCaps()->featureFlags & kGfxFeatureRandomWrite) == 0)
        return;
    BindRandomWriteTargets();
    FlushPendingBarriers();
}

// Checks the buffers the draw will read against their last shader write, with the barrier kind
// that fits each use. This has to run before UploadBuiltinConstants, which flushes the pending
// barriers.
void GfxDeviceGLES::CheckDrawReads(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                                   GfxBuffer* args)
{
    CheckBufferRead(indexBuffer, kBarrierElementArray);
    for (int i = 0; i < streamCount && streams != nullptr; ++i)
        CheckBufferRead(streams[i].buffer, kBarrierVertexAttrib);
    CheckBufferRead(args, kBarrierCommand);
}

// Issues one GL draw per range and adds it to the frame statistics. Program, constants and
// barriers must be ready. With base-vertex support DrawBuffers has already bound the attributes;
// without it they are bound here, as the base vertex changes.
void GfxDeviceGLES::DrawLoop(GfxBuffer* indexBuffer, int indexFormat, const VertexStreamSource* streams, int streamCount,
                             const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                             uint32_t channelMask, bool instancedStereo)
{
    const GraphicsCaps& caps = *GetGraphicsCaps();
    const VertexDeclarationGLES* gles = static_cast<const VertexDeclarationGLES*>(declaration);
    int64_t boundBaseVertex = -1;
    const int indexSize = indexFormat == kIndexFormat32 ? 4 : 2;
    for (int i = 0; i < rangeCount; ++i)
    {
        const DrawBuffersRange& range = ranges[i];
        // An instance count of 0 stands for a draw without instancing. It becomes 2 in instanced
        // stereo, is passed on as 0 otherwise, and counts as 1 in the statistics.
        const int instances = static_cast<int>(range.instanceCount);
        // Both eyes in one draw: every instance is drawn once per eye.
        const int drawnInstances = instancedStereo ? (instances > 0 ? instances * 2 : 2) : instances;
        int baseVertex = static_cast<int>(range.baseVertex);
        if (!caps.gles.hasBaseVertex)
        {
            // Neighbouring ranges with the same base vertex reuse the binding. The base vertex is
            // then part of the attribute binding, so the draw gets 0; passing it there too would
            // apply it twice.
            if (boundBaseVertex != range.baseVertex)
            {
                BindVertexAttributes(*this, channelMask, gles, streams, range.baseVertex, streamCount, range.vertexCount);
                boundBaseVertex = range.baseVertex;
            }
            baseVertex = 0;
        }
        CheckGeometryTopology(m_CurrentProgram, range.topology);
        uint32_t n;
        if (indexBuffer != nullptr)
        {
            m_Api.BindElementArrayBuffer(IndexBufferName(indexBuffer));
            m_Api.DrawElements(range.topology, range.firstIndexByte, static_cast<int>(range.indexCount), baseVertex,
                               drawnInstances, indexSize);
            n = range.indexCount;
        }
        else
        {
            m_Api.DrawArrays(range.topology, static_cast<int>(range.firstVertex), static_cast<int>(range.vertexCount),
                             drawnInstances);
            n = range.vertexCount;
        }
        // The statistics use the requested instances and not the doubled ones of stereo: a
        // triangle list of 12 indices with 5 instances adds 4 * 5 = 20 primitives in both cases.
        const int k = instances > 0 ? instances : 1;
        const int32_t primitives = static_cast<int32_t>(PrimitiveCount(range.topology, n)) * k;
        m_FrameStats.drawCalls += 1;
        m_FrameStats.primitives += primitives;
        m_FrameStats.triangles += primitives;
        m_FrameStats.vertices += static_cast<int32_t>(range.vertexCount) * k;
        if (i == 0)
            m_FrameStats.batches += 1;
    }
}

// Describes the state the coming draw runs with, for the observer that DrawBuffers calls. The
// device itself isn't changed, and where no state is set the record keeps its defaults.
GfxDrawStateRecord GfxDeviceGLES::MakeDrawStateRecord(const VertexChannelsLayout& layout, uint32_t channelMask) const
{
    GfxDrawStateRecord record;
    // Only the channels the draw feeds the program.
    for (int c = 0; c < kMaxVertexChannels; ++c)
        if (channelMask & (1u << c))
            record.layout.channels[c] = layout.channels[c];
    // The window's own target is recorded as format 0; a depth surface
    // without a buffer (a system record) as no depth, else 1 or, with
    // stencil, 2.
    const RenderSurfaceGLES* color = static_cast<const RenderSurfaceGLES*>(GetActiveRenderColorSurface(0));
    const RenderSurfaceGLES* depth = static_cast<const RenderSurfaceGLES*>(GetActiveRenderDepthSurface());
    if (color != nullptr && !color->isBackBuffer)
        record.colorFormat = color->format;
    // With the window as colour target, depth is recorded as 2 if the depth surface is the
    // window's own too, and as 0 if not; hasStencil isn't consulted.
    if (color != nullptr && color->isBackBuffer)
        record.depthFormat = depth != nullptr && depth->isBackBuffer ? 2 : 0;
    else if (depth != nullptr && (depth->flags & kSurfaceFlagSystem) == 0)
        record.depthFormat = depth->hasStencil ? 2 : 1;
    if (color != nullptr)
        record.samples = std::max(1, color->samples);
    if (m_CurrentBlend != nullptr)
    {
        record.blend = m_CurrentBlend->sourceState.renderTargets[0];
        record.blend.padding = 0;
        record.alphaToMask = m_CurrentBlend->sourceState.alphaToMask;
    }
    if (m_CurrentDepth != nullptr)
        record.depth = m_CurrentDepth->sourceState;
    // The textures on the units the program samples, whoever bound them (a
    // pass that sets none samples what the last one left).
    const size_t samplers = m_CurrentParameters != nullptr ? m_CurrentParameters->textures.size() : 0;
    for (size_t i = 0; i < samplers && record.textureCount < GfxDrawStateRecord::kMaxTextures; ++i)
    {
        // Units outside the 64 that are tracked are skipped, as are units without a known texture,
        // so the record can list fewer textures than the program samples.
        const int unit = m_CurrentParameters->textures[i].index;
        if (unit < 0 || unit >= 64)
            continue;
        const TextureGLES* texture = m_UnitTextureIDs[unit] != 0 ? FindTextureGLES(m_UnitTextureIDs[unit]) : nullptr;
        if (texture == nullptr)
            continue;
        GfxDrawStateTexture& entry = record.textures[record.textureCount++];
        entry.unit = unit;
        // A 3D texture is recorded as 3, a cube map as 4 and a 2D array as 5; other targets are
        // recorded as 2.
        entry.dimension = texture->target == GL_TEXTURE_3D ? 3 : texture->target == GL_TEXTURE_CUBE_MAP ? 4
                        : texture->target == GL_TEXTURE_2D_ARRAY ? 5 : 2;
        entry.format = texture->format;
        entry.sampler = texture->sampler;
        entry.mips = texture->mipCount > 1;
        // A power of two has a single bit set: 256 & 255 is 0, while 96 & 95 is 64. The test for n
        // > 0 is needed because 0 would pass the bit test.
        const auto pot = [](int32_t n) { return n > 0 && (n & (n - 1)) == 0; };
        entry.pot = pot(texture->width) && pot(texture->height);
    }
    return record;
}

// Prepares once for all ranges: attributes, read checks, then program, constants and barriers. The
// draw follows, and last the buffers it used are marked. Without a vertex declaration nothing is
// drawn.
void GfxDeviceGLES::DrawBuffers(GfxBuffer* indexBuffer, int indexFormat, const VertexStreamSource* streams,
                                int streamCount, const DrawBuffersRange* ranges, int rangeCount,
                                VertexDeclaration* declaration, uint32_t channelMask)
{
    if (declaration == nullptr)
        return;
    // With base-vertex draws a single attribute binding serves all ranges, so it is given the
    // largest vertex count among them: ranges of 100 and 250 vertices bind with 250.
    uint32_t maxVertices = 0;
    for (int i = 0; i < rangeCount; ++i)
        if (ranges[i].vertexCount > maxVertices)
            maxVertices = ranges[i].vertexCount;
    if (GetGraphicsCaps()->gles.hasBaseVertex)
        BindVertexAttributes(*this, channelMask, static_cast<const VertexDeclarationGLES*>(declaration), streams, 0,
                             streamCount, maxVertices);
    CheckDrawReads(indexBuffer, streams, streamCount, nullptr);
    if (GfxDrawStateObserver observer = GetGfxDrawStateObserver())
        observer(MakeDrawStateRecord(static_cast<const VertexDeclarationGLES*>(declaration)->GetLayout(), channelMask));
    UploadBuiltinConstants();
    GetSinglePassStereoSupport().Draw(
        StereoDrawArguments{indexBuffer, indexFormat, streams, streamCount, ranges, rangeCount, declaration, channelMask});
    MarkUsed(indexBuffer);
    for (int i = 0; i < streamCount; ++i)
        MarkUsed(streams[i].buffer);
    m_ConstantBuffers.RecordRender();
    AfterDrawCall();
}

// Takes its counts from argsBuffer at argsOffset. They aren't known on the CPU, so the attributes
// are bound with a vertex count of 0 and the frame statistics are left alone.
void GfxDeviceGLES::DrawBuffersIndirect(GfxBuffer* indexBuffer, int indexFormat, const VertexStreamSource* streams,
                                        int streamCount, int topology, GfxBuffer* argsBuffer, uint32_t argsOffset,
                                        VertexDeclaration* declaration)
{
    BufferGLES* args = static_cast<BufferGLES*>(argsBuffer);
    if (args == nullptr || args->GetDataBuffer() == nullptr || declaration == nullptr)
        return;
    // The indirect entry carries no attribute mask: the program's own.
    const uint32_t channelMask = m_CurrentProgram != nullptr ? m_CurrentProgram->GetChannelMask() : 1u;
    // Set before the read checks and before UploadBuiltinConstants, whose last step flushes the
    // pending barriers; any later would be too late for this draw.
    m_RequiredBarriers = kBarriersForIndirectDraws;
    if (GetGraphicsCaps()->gles.hasBaseVertex)
        BindVertexAttributes(*this, channelMask, static_cast<const VertexDeclarationGLES*>(declaration), streams, 0,
                             streamCount, 0);
    CheckDrawReads(indexBuffer, streams, streamCount, args);
    UploadBuiltinConstants();
    CheckGeometryTopology(m_CurrentProgram, topology);
    const uint32_t argsName = args->GetDataBuffer()->GetName();
    if (indexBuffer != nullptr)
    {
        m_Api.BindElementArrayBuffer(IndexBufferName(indexBuffer));
        m_Api.DrawElementsIndirect(topology, argsName, argsOffset, indexFormat == kIndexFormat32 ? 4 : 2);
    }
    else
        m_Api.DrawArraysIndirect(topology, argsName, argsOffset);
    MarkUsed(indexBuffer);
    for (int i = 0; i < streamCount; ++i)
        MarkUsed(streams[i].buffer);
    m_ConstantBuffers.RecordRender();
    AfterDrawCall();
}

// Binds no vertex attributes, so the vertex shader has to work out its vertices from the vertex
// index.
void GfxDeviceGLES::DrawProcedural(int topology, int vertexCount, int instanceCount)
{
    UploadBuiltinConstants();
    m_Api.DrawArrays(topology, 0, vertexCount, instanceCount);
}

void GfxDeviceGLES::DrawIndexedProcedural(GfxBuffer* indexBuffer, int topology, int indexCount, int instanceCount,
                                          int startIndex, int baseVertex)
{
    if (indexBuffer == nullptr)
        return;
    CheckDrawReads(indexBuffer, nullptr, 0, nullptr);
    UploadBuiltinConstants();
    const int indexSize = indexBuffer->GetStride() == 4 ? 4 : 2;
    m_Api.BindElementArrayBuffer(IndexBufferName(indexBuffer));
    // The start index becomes a byte offset: index 6 with 2-byte indices starts at byte 12.
    // Casting first makes the multiplication run at pointer width.
    m_Api.DrawElements(topology, static_cast<uintptr_t>(startIndex) * indexSize, indexCount, 0, instanceCount, indexSize);
}

// The arguments come from a compute buffer that a kernel may just have written, which is why it
// goes through CheckDrawReads as the argument buffer. An ID of 0 or a buffer without storage drops
// the draw.
void GfxDeviceGLES::DrawProceduralIndirect(int topology, ComputeBufferID args, uint32_t offset)
{
    BufferGLES* buffer = args.m_ID != 0 ? FindComputeBuffer(args) : nullptr;
    if (buffer == nullptr || buffer->GetDataBuffer() == nullptr)
        return;
    m_RequiredBarriers = kBarriersForIndirectDraws;
    CheckDrawReads(nullptr, nullptr, 0, buffer);
    UploadBuiltinConstants();
    m_Api.DrawArraysIndirect(topology, buffer->GetDataBuffer()->GetName(), offset);
}

// Both the index buffer and the arguments are needed, and the call returns before it changes state
// if either is missing. Both are also checked for earlier shader writes.
void GfxDeviceGLES::DrawIndexedProceduralIndirect(GfxBuffer* indexBuffer, int topology, ComputeBufferID args,
                                                  uint32_t offset)
{
    BufferGLES* buffer = args.m_ID != 0 ? FindComputeBuffer(args) : nullptr;
    if (indexBuffer == nullptr || buffer == nullptr || buffer->GetDataBuffer() == nullptr)
        return;
    m_RequiredBarriers = kBarriersForIndirectDraws;
    CheckDrawReads(indexBuffer, nullptr, 0, buffer);
    UploadBuiltinConstants();
    m_Api.BindElementArrayBuffer(IndexBufferName(indexBuffer));
    m_Api.DrawElementsIndirect(topology, buffer->GetDataBuffer()->GetName(), offset,
                               indexBuffer->GetStride() == 4 ? 4 : 2);
}
