/*
 * Picks a skinning kernel for packed vertices by bone count and vertex kind, and multiplies a
 * matrix palette in place.
 */
#include "Runtime/Graphics/MeshRenderer/SkinningKernels.h"

#include <cstddef>

#include "Runtime/Math/BatchTransforms.h"
#include "Runtime/Math/Matrix4x4.h"

// Influences reach the kernels as an untyped pointer, so only this check catches a change in
// record size.
static_assert(sizeof(BoneInfluence4) == 32 && sizeof(BoneInfluence2) == 16, "weight records the kernels read");

SkinKernel GetPackedSkinKernel(int bonesPerVertex, int kind)
{
    static const SkinKernel table[3][3] = {
        {&SkinVertices1BonePosition, &SkinVertices1BonePositionNormal, &SkinVertices1BonePositionNormalTangent},
        {&SkinVertices2BonesPosition, &SkinVertices2BonesPositionNormal, &SkinVertices2BonesPositionNormalTangent},
        {&SkinVertices4BonesPosition, &SkinVertices4BonesPositionNormal, &SkinVertices4BonesPositionNormalTangent}};
    if (kind < 0 || kind > 2)
        return nullptr;
    // Three bones have no row and give null; 4 bones with kind 1 give table[2][1].
    switch (bonesPerVertex)
    {
        case 1: return table[0][kind];
        case 2: return table[1][kind];
        case 4: return table[2][kind];
        default: return nullptr;
    }
}

// `out` must be filled beforehand, and `count` must not be negative, since the cast would make it
// huge.
void MultiplySkinMatrices(const Matrix4x4f& base, Matrix4x4f* out, const Matrix4x4f* right, int count)
{
    // The kernel reads a[i] and b[i] before it writes result[i].
    MultiplyMatrixArrayWithBase4x4(&base, out, right, out, static_cast<size_t>(count));
}
