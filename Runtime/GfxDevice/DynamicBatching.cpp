/*
 * Merges several small meshes into one draw by writing their vertices, already in world space, and
 * their shifted indices into a single dynamic chunk. BeginDynamicBatching takes the chunk, each
 * DynamicBatchMesh call appends one mesh at the write pointers, and EndDynamicBatching releases
 * the chunk, draws it with an identity matrix and adds to the frame statistics. The three share
 * m_DynamicBatch, whose inBatch flag turns the later calls into no-ops when the chunk wasn't
 * granted. The free functions do the layout, vertex and index work and keep no state.
 */
#include "Runtime/GfxDevice/DynamicBatching.h"

#include <chrono>
#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
enum
{
    kChannelPosition = 0,
    kChannelNormal = 1,
    kChannelTangent = 7,
    // Transform types whose matrix scales: normals need their length back.
    kScaleTransformBits = 1 | 2
};

// These channels go through the matrix and are written as floats. The others are copied byte for
// byte in their source format.
bool IsGeometricChannel(int channel)
{
    return channel == kChannelPosition || channel == kChannelNormal || channel == kChannelTangent;
}

// Nanoseconds of the steady clock, which never runs backwards; only the difference of two readings
// has a meaning.
uint64_t NowTicks()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// Indices a mesh adds to the batch, stitching indices of a strip included.
uint64_t BatchIndicesOf(int topology, uint32_t indexCount, bool stitch)
{
    // The result must equal what CopyIndicesWithOffset writes, since DynamicBatchMesh checks the
    // room with it before copying. A stitched strip of 5 indices takes 5 + 1 + 2 = 8, and 10 quad
    // indices make two whole quads, so 12.
    switch (topology)
    {
        case kPrimitiveQuads: return indexCount / 4 * 6;
        case kPrimitiveTriangleStrip: return uint64_t(indexCount) + (indexCount & 1) + (stitch ? 2 : 0);
        default: return indexCount;
    }
}
} // namespace

uint32_t BuildBatchVertexLayout(const ChannelInfo* sourceChannels, uint32_t channelMask, ChannelInfo out[kMaxVertexChannels])
{
    uint32_t offset = 0;
    for (int c = 0; c < kMaxVertexChannels; ++c)
    {
        // Channels left out keep dimension 0, which TransformBatchVertices takes as the sign to
        // skip them.
        out[c] = ChannelInfo{0, 0, 0, 0};
        const ChannelInfo& src = sourceChannels[c];
        if ((channelMask & (1u << c)) == 0 || src.dimension == 0)
            continue;
        // Geometric channels get a fixed size whatever the source has. Position, normal and a
        // two-float channel thus land at offsets 0, 12 and 24, with a stride of 32.
        const uint8_t dimension = IsGeometricChannel(c) ? (c == kChannelTangent ? 4 : 3) : src.dimension;
        const uint8_t format = IsGeometricChannel(c) ? static_cast<uint8_t>(kVertexFormatFloat) : src.format;
        out[c] = ChannelInfo{0, static_cast<uint8_t>(offset), format, dimension};
        offset += static_cast<uint32_t>(GetVertexFormatSize(format)) * dimension;
    }
    return offset;
}

bool CanTransformBatchVertices(const GfxDynamicBatchVertexSource& source, uint32_t firstVertex, uint32_t vertexCount,
                               uint32_t channelMask)
{
    // The sum is made in 64 bits, because in 32 bits a first vertex near the top of the range
    // would wrap to a small number and pass.
    if (uint64_t(firstVertex) + vertexCount > source.vertexCount)
        return false;
    for (int c = 0; c < kMaxVertexChannels; ++c)
    {
        const ChannelInfo& src = source.channels[c];
        if ((channelMask & (1u << c)) == 0 || src.dimension == 0)
            continue;
        // TransformBatchVertices reads geometric channels into an array of four floats, which is
        // why more than four components or another format is refused here.
        if (src.stream >= kMaxVertexStreams || source.streams[src.stream] == nullptr || src.dimension > 4 ||
            GetVertexFormatSize(src.format) == 0 || (IsGeometricChannel(c) && src.format != kVertexFormatFloat))
            return false;
    }
    return true;
}

// Nothing is checked in this loop: the source must have passed CanTransformBatchVertices with the
// same range and mask, and dst must have room for vertexCount times the stride.
uint32_t TransformBatchVertices(uint8_t* dst, const GfxDynamicBatchVertexSource& source, uint32_t firstVertex,
                                uint32_t vertexCount, uint32_t channelMask, const Matrix4x4f& matrix,
                                uint32_t transformFlags)
{
    ChannelInfo output[kMaxVertexChannels];
    const uint32_t stride = BuildBatchVertexLayout(source.channels, channelMask, output);
    const bool renormalize = (transformFlags & kScaleTransformBits) != 0;
    for (uint32_t v = 0; v < vertexCount; ++v, dst += stride)
    {
        const size_t vertex = size_t(firstVertex) + v;
        for (int c = 0; c < kMaxVertexChannels; ++c)
        {
            const ChannelInfo& out = output[c];
            if (out.dimension == 0)
                continue;
            const ChannelInfo& src = source.channels[c];
            const uint8_t* in = source.streams[src.stream] + vertex * source.strides[src.stream] + src.offset;
            if (!IsGeometricChannel(c))
            {
                memcpy(dst + out.offset, in, static_cast<size_t>(GetVertexFormatSize(src.format)) * src.dimension);
                continue;
            }
            // Components the source lacks keep these defaults: a two-float position gets z = 0,
            // and a three-float tangent gets a fourth component of 1.
            float f[4] = {0, 0, 0, 1};
            memcpy(f, in, static_cast<size_t>(src.dimension) * 4);
            Vector3f r = c == kChannelPosition ? matrix.MultiplyPoint3(Vector3f(f[0], f[1], f[2]))
                                               : matrix.MultiplyVector3(Vector3f(f[0], f[1], f[2]));
            if (c != kChannelPosition && renormalize)
            {
                const float length = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
                // A zero vector stays zero instead of being divided by its length. A normal scaled
                // to (0, 2, 0) comes back as (0, 1, 0).
                if (length > 0.0f)
                    r = r * (1.0f / length);
            }
            // f[3] isn't touched, so a tangent's fourth component passes through without the
            // matrix.
            f[0] = r.x, f[1] = r.y, f[2] = r.z;
            memcpy(dst + out.offset, f, static_cast<size_t>(out.dimension) * 4);
        }
    }
    return vertexCount;
}

uint32_t CopyIndicesWithOffset(uint16_t* dst, const uint16_t* src, uint32_t count, uint32_t firstVertex, uint32_t baseVertex,
                               bool stitch)
{
    if (count == 0)
        return 0;
    // The difference may wrap below zero, and the cast to 16 bits makes it right again: with
    // firstVertex 30 and baseVertex 10, source index 32 becomes 12.
    const uint32_t offset = baseVertex - firstVertex;
    uint32_t written = 0;
    if (baseVertex > 0 && stitch)
    {
        // Reads the index just before dst, so the previous mesh must end exactly there. A strip
        // ending in 3 and one starting at 4 join as 3, 3, 4, 4, and the triangles across the join
        // have no area.
        dst[0] = dst[-1];
        dst[1] = static_cast<uint16_t>(src[0] + offset);
        written = 2;
    }
    for (uint32_t i = 0; i < count; ++i)
        dst[written + i] = static_cast<uint16_t>(src[i] + offset);
    written += count;
    // Padding to an even count makes the next strip start at an even position, which keeps the
    // winding of its triangles.
    if ((count & 1) && stitch)
    {
        dst[written] = dst[written - 1];
        ++written;
    }
    return written;
}

uint32_t ExpandQuadIndices(const uint16_t* src, uint32_t count, uint16_t* dst)
{
    // One to three indices after the last whole quad are dropped.
    const uint32_t quads = count / 4;
    for (uint32_t q = 0; q < quads; ++q, src += 4, dst += 6)
    {
        const uint16_t triangles[6] = {src[0], src[1], src[2], src[0], src[2], src[3]};
        memcpy(dst, triangles, sizeof(triangles));
    }
    return quads * 6;
}

uint64_t CountBatchPrimitives(int topology, uint32_t indexCount)
{
    switch (topology)
    {
        case kPrimitiveTriangles: return indexCount / 3;
        case kPrimitiveTriangleStrip: return indexCount > 2 ? indexCount - 2 : 0;
        case kPrimitiveQuads: return uint64_t(indexCount) / 4 * 2;
        case kPrimitiveLines: return indexCount / 2;
        case kPrimitiveLineStrip: return indexCount > 1 ? indexCount - 1 : 0;
        default: return indexCount;
    }
}

// ---- The device's synchronous batch

void GfxDevice::BeginDynamicBatching(int32_t channels, int32_t sourceChannels, uint32_t vertexStride,
                                     VertexDeclaration* declaration, uint64_t maxVertices, uint64_t maxIndices,
                                     int32_t topology)
{
    GfxDynamicBatchState& batch = m_DynamicBatch;
    batch.startTicks = NowTicks();
    // Cleared before the limits are tested, so a refused batch leaves the other two calls without
    // effect.
    batch.inBatch = 0;
    const uint64_t indexCapacity = topology == kPrimitiveQuads ? maxIndices / 4 * 6 : maxIndices;
    if (maxVertices > 0xFFFFFFFFull || indexCapacity > 0xFFFFFFFFull)
    {
        ErrorString("BeginDynamicBatching: the batch asks for more vertices or indices than a chunk holds");
        return;
    }
    batch.channels = static_cast<uint32_t>(channels);
    batch.sourceChannels = static_cast<uint32_t>(sourceChannels);
    batch.maxVertices = static_cast<uint32_t>(maxVertices);
    batch.maxIndices = static_cast<uint32_t>(indexCapacity);
    batch.vertexStride = vertexStride;
    batch.topology = topology;
    batch.declaration = declaration;
    batch.verticesWritten = 0;
    batch.indicesWritten = 0;
    batch.meshCount = 0;
    DynamicVBO& vbo = GetDynamicVBO();
    batch.chunk = vbo.NewChunkHandle();
    // Quads are expanded by DynamicBatchMesh, so the chunk is asked for as triangles and the VBO's
    // own quad conversion stays out of it.
    const int chunkTopology = topology == kPrimitiveQuads ? kPrimitiveTriangles : topology;
    batch.inBatch = vbo.GetChunkShortIndices(vertexStride, batch.maxVertices, batch.maxIndices, chunkTopology, batch.chunk);
    batch.vertexWrite = static_cast<uint8_t*>(batch.chunk.vertices);
    batch.indexWrite = static_cast<uint16_t*>(batch.chunk.indices);
}

void GfxDevice::DynamicBatchMesh(const Matrix4x4f* matrix, const GfxDynamicBatchVertexSource* source,
                                 int32_t firstVertex, int32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                                 int32_t baseVertex, int32_t transformFlags)
{
    GfxDynamicBatchState& batch = m_DynamicBatch;
    if (!batch.inBatch || matrix == nullptr || source == nullptr || indexCount == 0)
        return;
    const int topology = batch.topology;
    const bool strip = topology == kPrimitiveTriangleStrip;
    // CopyIndicesWithOffset makes the same decision from a base vertex above 0; the two conditions
    // must stay in step.
    const bool stitch = strip && batch.verticesWritten > 0;
    const uint64_t newIndices = BatchIndicesOf(topology, indexCount, stitch);
    ChannelInfo layout[kMaxVertexChannels];
    // All tests come before the first write, so a refused mesh leaves the batch as it was and
    // later meshes can still be added.
    if (firstVertex < 0 || vertexCount <= 0 || (indexCount != 0 && indices == nullptr) ||
        BuildBatchVertexLayout(source->channels, batch.sourceChannels, layout) != batch.vertexStride ||
        !CanTransformBatchVertices(*source, static_cast<uint32_t>(firstVertex), static_cast<uint32_t>(vertexCount),
                                   batch.sourceChannels))
    {
        ErrorString("DynamicBatchMesh: the mesh's vertices do not match the batch's layout");
        return;
    }
    if (uint64_t(batch.verticesWritten) + uint32_t(vertexCount) > batch.maxVertices ||
        batch.indicesWritten + newIndices > batch.maxIndices)
    {
        ErrorString("DynamicBatchMesh: the mesh does not fit in what the batch asked for");
        return;
    }
    // The source's indices plus baseVertex address its vertices from
    // firstVertex on, which land at the batch's vertex count; only the
    // difference enters the copy.
    const uint32_t sourceFirst = static_cast<uint32_t>(firstVertex) - static_cast<uint32_t>(baseVertex);
    uint32_t written;
    if (topology == kPrimitiveQuads)
    {
        // Quads are expanded in temporary memory first, since the shift to the batch's vertices
        // works on a finished index list.
        dynamic_array<uint16_t> triangles(kMemTempAlloc);
        triangles.resize_uninitialized(indexCount / 4 * 6);
        const uint32_t count = ExpandQuadIndices(indices, indexCount, triangles.data());
        written = CopyIndicesWithOffset(batch.indexWrite, triangles.data(), count, sourceFirst, batch.verticesWritten, false);
    }
    else
        written = CopyIndicesWithOffset(batch.indexWrite, indices, indexCount, sourceFirst, batch.verticesWritten, strip);
    const uint32_t vertices = TransformBatchVertices(batch.vertexWrite, *source, static_cast<uint32_t>(firstVertex),
                                                     static_cast<uint32_t>(vertexCount), batch.sourceChannels, *matrix,
                                                     static_cast<uint32_t>(transformFlags));
    // The counters move only after both copies, which use the old vertex count as base and the old
    // pointers as target.
    batch.indexWrite += written;
    batch.vertexWrite += size_t(vertices) * batch.vertexStride;
    batch.indicesWritten += written;
    batch.verticesWritten += vertices;
    ++batch.meshCount;
}

void GfxDevice::EndDynamicBatching(uint32_t transformType)
{
    GfxDynamicBatchState& batch = m_DynamicBatch;
    if (!batch.inBatch)
        return;
    DynamicVBO& vbo = GetDynamicVBO();
    // The release must come before the draw: it cuts the chunk to the counts really written and
    // ends the buffer writes.
    vbo.ReleaseChunk(batch.chunk, batch.verticesWritten, batch.indicesWritten);
    // The vertices are already in world space, so the mesh's own matrix would move them twice.
    SetWorldMatrixAndType(Matrix4x4f(Matrix4x4f::kIdentity), static_cast<int>(transformType));
    vbo.DrawChunk(batch.chunk, batch.channels, batch.sourceChannels, batch.declaration, nullptr, 0);
    batch.vertexWrite = nullptr;
    batch.indexWrite = nullptr;
    // Quads were written as two triangles of six indices each.
    const uint32_t primitiveIndices = batch.topology == kPrimitiveQuads ? batch.indicesWritten / 6 * 4 : batch.indicesWritten;
    m_FrameStats.dynamicBatches += 1;
    m_FrameStats.dynamicBatchedMeshes += static_cast<int32_t>(batch.meshCount);
    m_FrameStats.dynamicBatchedPrimitives += CountBatchPrimitives(batch.topology, primitiveIndices);
    m_FrameStats.dynamicBatchedVertices += batch.verticesWritten;
    m_FrameStats.dynamicBatchingTicks += NowTicks() - batch.startTicks;
    batch.inBatch = 0;
}
