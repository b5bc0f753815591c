/*
 * Transforms vertices into packed batch records, choosing the narrowest kernel that fits the
 * layout and flags. TransformVerticesForBatch tries the sprite writers first, then the
 * fixed-layout table, and leaves the rest to TransformVerticesGeneral, which resolves flags and
 * matrices into a plain struct for the general kernel. The flag word carries the option bits in
 * its low half and the vertex colour in its high half. GetBatchOutputVertexSize gives the record
 * size for a set of options, so callers can size the output.
 */
#include "Runtime/Math/BatchedVertexTransform.h"

#include <cmath>
#include <cstring>

#include "Runtime/Math/BatchTransforms.h"
#include "Runtime/Math/BatchTransformsInternal.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
// The sprite writers receive only a matrix and a colour, so each other option must have the one
// setting they fit. Mirroring is allowed because the caller folds it into the matrix.
bool IsSpriteFastPath(int normalOffset, int tangentOffset, uint32_t stride, const uint8_t* source, const uint8_t* further,
                      uint32_t furtherSize, uint32_t furtherStride, uint32_t flags)
{
    if ((flags & kBatchFacingNegativeZ) == 0 || (flags & kBatchWriteColor) == 0)
        return false;
    // Sizes 8 to 11 all amount to two whole words, the uv pair that fills the 20-byte record after
    // the position.
    if (normalOffset >= 0 || tangentOffset >= 0 || stride != 20 || furtherSize < 8 || furtherSize > 11)
        return false;
    if (further != nullptr && (furtherStride != stride || further != source + 12))
        return false;
    // No sprite writer produces a tangent without a normal.
    if ((flags & kBatchGenerateTangent) && !(flags & kBatchGenerateNormal))
        return false;
    return (flags & (kBatchWriteZeroes | kBatchInverseTransposeNormals)) == 0;
}
}

// A source normal or tangent and its generate flag share one slot, so having both adds it once.
// With a normal, colour and furtherSize 10 the record is 12 + 12 + 4 + 8 = 36 bytes, as an
// incomplete word is dropped.
uint32_t GetBatchOutputVertexSize(bool hasNormal, bool hasTangent, uint32_t furtherSize, uint32_t flags)
{
    uint32_t size = 12;
    if (hasNormal || (flags & kBatchGenerateNormal))
        size += 12;
    if (flags & kBatchWriteColor)
        size += 4;
    size += furtherSize / 4 * 4;
    if (flags & kBatchWriteZeroes)
        size += 8;
    if (hasTangent || (flags & kBatchGenerateTangent))
        size += 16;
    return size;
}

void TransformVerticesGeneral(uint8_t* out, const Matrix4x4f& matrix, uint32_t count, const uint8_t* in, int normalOffset,
                              int tangentOffset, uint32_t stride, const uint8_t* further, uint32_t furtherSize,
                              uint32_t furtherStride, uint64_t flagWord)
{
    const uint32_t flags = static_cast<uint32_t>(flagWord);
    const uint32_t color = static_cast<uint32_t>(flagWord >> 32);
    const bool hasNormal = normalOffset >= 0;
    const bool hasTangent = tangentOffset >= 0;
    // Which of the flags 1, 2, 4 and 8 the variant honours.
    const bool generating = (flags & (kBatchGenerateNormal | kBatchWriteColor | kBatchWriteZeroes | kBatchGenerateTangent)) != 0;
    // A normal or tangent present in the source wins over the flag that would generate one.
    const bool genNormal = generating && !hasNormal && (flags & kBatchGenerateNormal);
    const bool genTangent = generating && !hasTangent && (flags & kBatchGenerateTangent);
    const bool writeColor = generating && (flags & kBatchWriteColor);
    const bool writeZeroes = generating && (flags & kBatchWriteZeroes);
    const uint32_t words = further != nullptr ? furtherSize / 4 : 0;

    // Under non-uniform scale the plain matrix would tilt normals off their surface; the inverse
    // transpose keeps them perpendicular.
    Matrix3x3f n(matrix);
    if (flags & kBatchInverseTransposeNormals)
        n.InvertTranspose();
    // The mirror goes into a copy used for positions alone. Normals and tangents are derived from
    // the matrix as given.
    Matrix4x4f mirrored = matrix;
    if (flags & (kBatchMirrorX | kBatchMirrorY))
        mirrored.Scale(Vector3f((flags & kBatchMirrorX) ? -1.0f : 1.0f, (flags & kBatchMirrorY) ? -1.0f : 1.0f, 1.0f));
    const float* raw = matrix.m_Data;
    const float s = (flags & kBatchFacingNegativeZ) ? -1.0f : 1.0f;

    // The loop runs in the kernel build the processor has (fused multiply-add
    // inline rather than a library call per product); both builds agree.
    GeneralVertexLoop loop;
    loop.in = in;
    loop.out = out;
    loop.count = count;
    loop.stride = stride;
    memcpy(loop.position, mirrored.m_Data, sizeof(loop.position));
    // Spreads the packed 3x3 columns to four floats each, so column 1 moves from elements 3 to 5
    // into 4 to 6. The zero gives the fourth lane a defined value.
    for (int c = 0; c < 3; ++c)
    {
        memcpy(loop.normal + 4 * c, n.m_Data + 3 * c, 3 * sizeof(float));
        loop.normal[4 * c + 3] = 0.0f;
    }
    memcpy(loop.tangent, raw, sizeof(loop.tangent));
    // A generated normal is the third column of the normal matrix, the direction of the local z
    // axis, negated when facing negative z. It is the same for the whole batch and is not
    // normalised here.
    loop.generatedNormal[0] = s * n.m_Data[6];
    loop.generatedNormal[1] = s * n.m_Data[7];
    loop.generatedNormal[2] = s * n.m_Data[8];
    // The generated tangent follows the local x axis, with the facing sign as its fourth
    // component.
    loop.generatedTangent[0] = raw[0];
    loop.generatedTangent[1] = raw[1];
    loop.generatedTangent[2] = raw[2];
    loop.generatedTangent[3] = s;
    loop.further = further;
    loop.furtherWords = words;
    loop.furtherStride = furtherStride;
    loop.normalOffset = hasNormal ? normalOffset : -1;
    loop.tangentOffset = hasTangent ? tangentOffset : -1;
    loop.color = color;
    loop.genNormal = genNormal;
    loop.genTangent = genTangent;
    loop.writeColor = writeColor;
    loop.writeZeroes = writeZeroes;
    GetActiveBatchKernels().general(loop);
}

// The output depends on the options, not on the path taken, so the tests run from the most
// specialised kernel to the most general.
void TransformVerticesForBatch(uint8_t* out, const Matrix4x4f& matrix, uint32_t count, const uint8_t* in, int normalOffset,
                               int tangentOffset, uint32_t stride, const uint8_t* further, uint32_t furtherSize,
                               uint32_t furtherStride, uint64_t flagWord)
{
    if (count == 0)
        return;
    const uint32_t flags = static_cast<uint32_t>(flagWord);
    const uint32_t color = static_cast<uint32_t>(flagWord >> 32);
    // Widened before multiplying: 200,000,000 vertices of 24 bytes make 4.8 billion, more than 32
    // bits hold.
    const uint8_t* end = in + static_cast<size_t>(count) * stride;

    if (IsSpriteFastPath(normalOffset, tangentOffset, stride, in, further, furtherSize, furtherStride, flags))
    {
        Matrix4x4f mirrored = matrix;
        if (flags & (kBatchMirrorX | kBatchMirrorY))
            mirrored.Scale(Vector3f((flags & kBatchMirrorX) ? -1.0f : 1.0f, (flags & kBatchMirrorY) ? -1.0f : 1.0f, 1.0f));
        // The tangent is tested first because the fast path admits it only together with a normal.
        if (flags & kBatchGenerateTangent)
            TransformSpriteVerticesNormalTangent(in, end, &mirrored, out, color);
        else if (flags & kBatchGenerateNormal)
            TransformSpriteVerticesNormal(in, end, &mirrored, out, color);
        else
            TransformSpriteVertices(in, end, &mirrored, out, color);
        return;
    }

    // The table kernels advance every input pointer by one stride, handle at most five words and
    // know no flags, so anything else goes to the general loop.
    const bool ownStream = further != nullptr && furtherStride != stride;
    if (ownStream || furtherSize >= 24 || flags != 0)
    {
        TransformVerticesGeneral(out, matrix, count, in, normalOffset, tangentOffset, stride, further, furtherSize,
                                 furtherStride, flagWord);
        return;
    }
    // Fixed layouts: the block right behind the position (or the normal),
    // the normal at byte 12, the tangent anywhere.
    const uint32_t block = further != nullptr ? furtherSize / 4 : 0;
    const bool normal = normalOffset >= 0, tangent = tangentOffset >= 0;
    // Stays -1 for layouts without a table row: a tangent without a normal, or a normal that is
    // not at byte 12.
    int table = -1;
    if (!normal && !tangent)
        table = 0;
    else if (normal && normalOffset == 12 && !tangent)
        table = 6;
    else if (normal && normalOffset == 12 && tangent)
        table = 12;
    if (table < 0 || block > 5)
    {
        TransformVerticesGeneral(out, matrix, count, in, normalOffset, tangentOffset, stride, further, furtherSize,
                                 furtherStride, flagWord);
        return;
    }
    // The row start plus the word count picks the entry: a normal, a tangent and an 8-byte block
    // give 12 + 2 = 14, and the largest index is 12 + 5 = 17. The tangent pointer addresses the
    // first vertex's tangent and then moves by the stride.
    s_TransformVerticesTable[table + block](in, end, further, &matrix, out, static_cast<int>(stride),
                                            tangent ? in + tangentOffset : nullptr);
}
