#pragma once
// Kernels that run over whole arrays of matrices and vertices: matrix
// products, the vertex-stream transform family, sprite-vertex writers and
// CPU skinning. Each member has a fixed argument list, validates nothing,
// allocates nothing and keeps no state; callers pick the member that fits
// their vertex layout. Arithmetic is single precision with fused
// multiply-add; the four-wide path and the scalar fallback give the same
// bits.

#include <cstddef>
#include <cstdint>

class Matrix4x4f;

void CopyMatrix4x4(const float* source, float* destination);
void TransposeMatrix4x4(const float* source, float* destination);
// result = a · b; result may alias neither input.
void MultiplyMatrices4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* result);
void MultiplyMatrixArray4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* result, size_t count);
void MultiplyMatrixArrayWithBase4x4(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* result, size_t count);

// Vertex-stream transform family. Input records of `stride` bytes start with
// the position (and the normal at byte 12 when handled); the tangent and the
// pass-through block are read through their own pointers advancing by the
// same stride. Output records are packed: position, normal, block, tangent.
typedef void (*TransformVerticesFunc)(const uint8_t* positionIn, const uint8_t* positionInEnd, const uint8_t* passThroughIn,
                                      const Matrix4x4f* matrix, uint8_t* output, int stride, const uint8_t* tangentIn);
// Entry N/4 positions only, 6 + N/4 positions and normals, 12 + N/4
// positions, normals and tangents, for pass-through blocks of N = 0..20 bytes.
extern const TransformVerticesFunc s_TransformVerticesTable[18];

// Sprite writers: input records {position 3 floats, uv 2 floats} (20 bytes).
void TransformSpriteVertices(const uint8_t* vertexIn, const uint8_t* vertexInEnd, const Matrix4x4f* matrix, uint8_t* output, uint32_t color);
void TransformSpriteVerticesNormal(const uint8_t* vertexIn, const uint8_t* vertexInEnd, const Matrix4x4f* matrix, uint8_t* output, uint32_t color);
void TransformSpriteVerticesNormalTangent(const uint8_t* vertexIn, const uint8_t* vertexInEnd, const Matrix4x4f* matrix, uint8_t* output, uint32_t color);

struct BoneInfluence2
{
    float weight[2];
    int32_t boneIndex[2];
};

struct BoneInfluence4
{
    float weight[4];
    int32_t boneIndex[4];
};

// Skinning: records of 12 (position), 24 (position, normal) or 40 bytes
// (position, normal, tangent) in and out. `influences` points at one int32
// bone index, one BoneInfluence2 or one BoneInfluence4 per vertex.
typedef void (*SkinVerticesFunc)(const Matrix4x4f* bones, const uint8_t* vertexIn, const uint8_t* vertexInEnd, const void* influences, uint8_t* output);
void SkinVertices1BonePosition(const Matrix4x4f* bones, const uint8_t* vertexIn, const uint8_t* vertexInEnd, const void* influences, uint8_t* output);
void SkinVertices1BonePositionNormal(const Matrix4x4f* bones, const uint8_t* vertexIn, const uint8_t* vertexInEnd, const void* influences, uint8_t* output);
void SkinVertices1BonePositionNormalTangent(const Matrix4x4f* bones, const uint8_t* vertexIn, const uint8_t* vertexInEnd, const void* influences, uint8_t* output);
void SkinVertices2BonesPosition(const Matrix4x4f* bones, const uint8_t* vertexIn, const uint8_t* vertexInEnd, const void* influences, uint8_t* output);
void SkinVertices2BonesPositionNormal(const Matrix4x4f* bones, const uint8_t* vertexIn, const uint8_t* vertexInEnd, const void* influences, uint8_t* output);
void SkinVertices2BonesPositionNormalTangent(const Matrix4x4f* bones, const uint8_t* vertexIn, const uint8_t* vertexInEnd, const void* influences, uint8_t* output);
void SkinVertices4BonesPosition(const Matrix4x4f* bones, const uint8_t* vertexIn, const uint8_t* vertexInEnd, const void* influences, uint8_t* output);
void SkinVertices4BonesPositionNormal(const Matrix4x4f* bones, const uint8_t* vertexIn, const uint8_t* vertexInEnd, const void* influences, uint8_t* output);
void SkinVertices4BonesPositionNormalTangent(const Matrix4x4f* bones, const uint8_t* vertexIn, const uint8_t* vertexInEnd, const void* influences, uint8_t* output);
