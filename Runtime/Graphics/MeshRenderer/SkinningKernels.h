#pragma once
// The batch-transform kernels skinning uses, behind names of its own (the
// kernels' weight records and the mesh's share a layout, not a type).

#include <cstdint>

class Matrix4x4f;

typedef void (*SkinKernel)(const Matrix4x4f* bones, const uint8_t* vertexIn, const uint8_t* vertexInEnd,
                           const void* influences, uint8_t* output);
// Packed 12 (kind 0), 24 (kind 1) or 40-byte (kind 2) vertices with 1, 2 or
// 4 bones; null for another bone count.
SkinKernel GetPackedSkinKernel(int bonesPerVertex, int kind);
// out[i] = base x out[i] x right[i].
void MultiplySkinMatrices(const Matrix4x4f& base, Matrix4x4f* out, const Matrix4x4f* right, int count);
