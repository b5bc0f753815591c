#pragma once
// The geometry work of dynamic batching, shared by the device's synchronous
// batch (BeginDynamicBatching, DynamicBatchMesh, EndDynamicBatching) and the
// batch jobs of the mesh renderers: index copies that join strips, quads
// turned into triangles, and vertices moved into world space.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Matrix4x4f;

// Where a batched mesh's vertices are read: up to four interleaved streams
// (the address of vertex 0 and the stride of each), the channels in them,
// and the number of vertices the streams hold. It travels by value through
// the threaded device; the vertex data stays in the caller's memory.
struct GfxDynamicBatchVertexSource
{
    const uint8_t* streams[kMaxVertexStreams];
    uint32_t strides[kMaxVertexStreams];
    ChannelInfo channels[kMaxVertexChannels];
    uint32_t vertexCount;
    uint32_t padding[3];
};
static_assert(sizeof(GfxDynamicBatchVertexSource) == 96, "the vertex-source record is 96 bytes");

// The vertex a batch writes: the channels of `channelMask` that the source
// has, packed in channel order into one stream; positions and normals as
// three floats, tangents as four, the other channels in their own formats.
// Returns the stride (0 for no channel).
uint32_t BuildBatchVertexLayout(const ChannelInfo* sourceChannels, uint32_t channelMask,
                                ChannelInfo out[kMaxVertexChannels]);

// True when the positions, normals and tangents of `channelMask` are floats
// (the transform reads them so) and the vertices firstVertex to
// firstVertex + vertexCount lie inside the source.
bool CanTransformBatchVertices(const GfxDynamicBatchVertexSource& source, uint32_t firstVertex, uint32_t vertexCount,
                               uint32_t channelMask);

// Writes vertices firstVertex to firstVertex + vertexCount of the source into
// `dst` in the batch layout of `channelMask`: positions by the matrix,
// normals and tangents by its rotation and scale (made unit length again when
// `transformFlags` holds a scale bit), other channels copied. Returns the
// vertices written.
uint32_t TransformBatchVertices(uint8_t* dst, const GfxDynamicBatchVertexSource& source, uint32_t firstVertex,
                                uint32_t vertexCount, uint32_t channelMask, const Matrix4x4f& matrix,
                                uint32_t transformFlags);

// 16-bit indices moved by (baseVertex - firstVertex); strips are stitched to
// the index before dst with two degenerate indices when baseVertex is above
// 0, and an odd count repeats its last index. Returns the indices written.
uint32_t CopyIndicesWithOffset(uint16_t* dst, const uint16_t* src, uint32_t count, uint32_t firstVertex, uint32_t baseVertex,
                               bool stitch);

// Each whole quad of `count` indices as two triangles (0, 1, 2, 0, 2, 3).
// Returns the indices written (count / 4 x 6).
uint32_t ExpandQuadIndices(const uint16_t* src, uint32_t count, uint16_t* dst);

// The primitives that `indexCount` indices of a topology draw.
uint64_t CountBatchPrimitives(int topology, uint32_t indexCount);
