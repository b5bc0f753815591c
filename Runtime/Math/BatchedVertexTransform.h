#pragma once
// The vertex writer of dynamic batches: transforms a range of source
// vertices by one matrix and writes them packed, one after another, into a
// batch's vertex memory. It can mirror the geometry, write one colour into
// every vertex and generate a normal and a tangent for geometry without them
// (sprites), so that lit shaders can draw it. Fixed layouts (the 20-byte
// sprite vertex, interleaved meshes with up to 20 bytes of further data) go
// through the batch kernels; everything else through one general loop with
// the same arithmetic, so every path gives the same bits.

#include <cstddef>
#include <cstdint>

class Matrix4x4f;

// Low 32 bits of the flag word; the high 32 bits carry a colour.
enum BatchVertexFlags : uint32_t
{
    kBatchGenerateNormal = 1,
    kBatchWriteColor = 2,
    kBatchWriteZeroes = 4,
    kBatchGenerateTangent = 8,
    kBatchInverseTransposeNormals = 16,
    kBatchFacingNegativeZ = 32,
    kBatchMirrorX = 64,
    kBatchMirrorY = 128
};

inline uint64_t MakeBatchFlagWord(uint32_t flags, uint32_t color)
{
    return static_cast<uint64_t>(flags) | (static_cast<uint64_t>(color) << 32);
}

// Bytes written per vertex for a source with or without normal and tangent,
// `furtherSize` bytes of further data and the flags.
uint32_t GetBatchOutputVertexSize(bool hasNormal, bool hasTangent, uint32_t furtherSize, uint32_t flags);

// Writes `count` vertices. The source vertex starts with its position (3
// floats); normalOffset and tangentOffset are byte offsets inside it or -1.
// The further data (colour and texture coordinates) are read from their own
// pointer, advancing by furtherStride; a null pointer is no block. The
// caller sizes the destination (count x GetBatchOutputVertexSize).
void TransformVerticesForBatch(uint8_t* destination, const Matrix4x4f& matrix, uint32_t count, const uint8_t* source,
                               int normalOffset, int tangentOffset, uint32_t stride, const uint8_t* further,
                               uint32_t furtherSize, uint32_t furtherStride, uint64_t flagWord);

// The general loop on its own (tests compare it with the fixed layouts).
void TransformVerticesGeneral(uint8_t* destination, const Matrix4x4f& matrix, uint32_t count, const uint8_t* source,
                              int normalOffset, int tangentOffset, uint32_t stride, const uint8_t* further,
                              uint32_t furtherSize, uint32_t furtherStride, uint64_t flagWord);
