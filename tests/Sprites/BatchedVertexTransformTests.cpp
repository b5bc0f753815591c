/*
 * Checks the vertex transform for batches in two ways: against values worked out by hand for
 * single flags, and bit for bit against the general loop, TransformVerticesGeneral. The helper
 * `Transform` sends the same two sprite vertices through either function, while the mesh test
 * builds its own interleaved vertices in three shapes. Output buffers are sized by
 * GetBatchOutputVertexSize and filled with marker values beforehand, so a float left unwritten
 * shows up.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Math/BatchedVertexTransform.h"
#include "Runtime/Math/Matrix4x4.h"

namespace batched_vertex_transform_tests
{

namespace
{
// Two sprite vertices: position and two texture-coordinate words.
const float kSprite[10] = {1, 2, 3, 0.25f, 0.5f, -4, 5, 6, 0.75f, 1};

// The source stride stays at 20 bytes; `furtherSize` changes only how much of the data after the
// position is passed on. Without flags, 8 further bytes give 12 + 8 = 20 bytes per output vertex,
// or 10 floats for the two.
std::vector<float> Transform(uint32_t flags, const Matrix4x4f& m, uint32_t furtherSize = 8, bool general = false)
{
    const uint8_t* in = reinterpret_cast<const uint8_t*>(kSprite);
    const uint32_t size = GetBatchOutputVertexSize(false, false, furtherSize, flags);
    std::vector<float> out(size / 4 * 2, -99.0f);
    auto fn = general ? &TransformVerticesGeneral : &TransformVerticesForBatch;
    // Both -1 offsets say that the source has no normal and no tangent. The further data starts at
    // byte 12, behind the three position floats.
    fn(reinterpret_cast<uint8_t*>(out.data()), m, 2, in, -1, -1, 20, in + 12, furtherSize, 20,
       MakeBatchFlagWord(flags, 0x11223344u));
    return out;
}

// The nine terms of the 3 x 3 part are non-zero and differ from each other, so a term dropped or
// swapped in one loop changes the result.
Matrix4x4f SomeMatrix()
{
    Matrix4x4f m(Matrix4x4f::kIdentity);
    const float values[16] = {0.5f, 0.25f, 0.1f, 0, -0.3f, 1.5f, 0.2f, 0, 0.7f, -0.1f, 2.0f, 0, 10, -20, 3, 1};
    memcpy(m.m_Data, values, sizeof(values));
    return m;
}
} // namespace

TEST(BatchedVertexTransform, FlagsShapeTheOutput)
{
    const Matrix4x4f id(Matrix4x4f::kIdentity);
    // No flags, 8 bytes further: position and the two words.
    std::vector<float> plain = Transform(0, id);
    ASSERT_EQ(plain.size(), 10u);
    EXPECT_EQ((std::vector<float>{1, 2, 3, 0.25f, 0.5f}), std::vector<float>(plain.begin(), plain.begin() + 5));
    // Mirroring along x negates x only.
    std::vector<float> mirrored = Transform(kBatchMirrorX, id);
    EXPECT_EQ(mirrored[0], -1.0f);
    EXPECT_EQ(mirrored[1], 2.0f);
    // The second vertex starts at float 5, and its x of -4 becomes 4.
    EXPECT_EQ(mirrored[5], 4.0f);
    // Generated normal: +z, -z with the facing flag.
    std::vector<float> n = Transform(kBatchGenerateNormal, id);
    // The normal comes right after the position, at floats 3 to 5, ahead of the two words.
    EXPECT_EQ((std::vector<float>{0, 0, 1}), std::vector<float>(n.begin() + 3, n.begin() + 6));
    n = Transform(kBatchGenerateNormal | kBatchFacingNegativeZ, id);
    EXPECT_EQ((std::vector<float>{0, 0, -1}), std::vector<float>(n.begin() + 3, n.begin() + 6));
    // Generated tangent with the facing flag: (1, 0, 0, -1) after the words.
    std::vector<float> t = Transform(kBatchGenerateTangent | kBatchFacingNegativeZ, id);
    // Two vertices of 3 + 2 + 4 floats.
    ASSERT_EQ(t.size(), 18u);
    EXPECT_EQ((std::vector<float>{1, 0, 0, -1}), std::vector<float>(t.begin() + 5, t.begin() + 9));
    // Zero bytes sit after the further data, before the tangent.
    std::vector<float> z = Transform(kBatchWriteZeroes | kBatchGenerateTangent, id);
    // Two vertices of 3 + 2 + 2 + 4 floats: the zeroes fill floats 5 and 6 and the tangent floats
    // 7 to 10. Without the facing flag its w is +1.
    ASSERT_EQ(z.size(), 22u);
    EXPECT_EQ(z[5], 0.0f);
    EXPECT_EQ(z[6], 0.0f);
    EXPECT_EQ(z[7], 1.0f);
    EXPECT_EQ(z[10], 1.0f);
    // Six bytes of further data copy one word.
    std::vector<float> six = Transform(0, id, 6);
    // The 6 bytes are cut to 4, so a vertex has four floats and the second one starts at index 4.
    ASSERT_EQ(six.size(), 8u);
    EXPECT_EQ(six[3], 0.25f);
    EXPECT_EQ(six[4], -4.0f);
}

TEST(BatchedVertexTransform, SpriteLayoutsGiveTheGeneralLoopsBits)
{
    const Matrix4x4f m = SomeMatrix();
    const uint32_t base = kBatchWriteColor | kBatchFacingNegativeZ;
    // The sprite shapes (with and without normal, mirrored along y) and the
    // flagless fixed layouts equal the general loop bit for bit.
    for (uint32_t flags : {base, base | kBatchGenerateNormal, base | kBatchGenerateNormal | kBatchGenerateTangent,
                           base | kBatchMirrorY, base | kBatchMirrorY | kBatchGenerateNormal, 0u})
    {
        for (uint32_t further : {8u, 4u, 0u})
        {
            // The shorter further sizes are compared only without flags, which leaves eight
            // combinations: five flagged and three plain.
            if (flags != 0 && further != 8)
                continue;
            const std::vector<float> fast = Transform(flags, m, further), general = Transform(flags, m, further, true);
            ASSERT_EQ(fast.size(), general.size());
            // Comparing bytes is stricter than comparing floats: 0 and -0 count as different.
            EXPECT_EQ(0, memcmp(fast.data(), general.data(), fast.size() * 4)) << "flags " << flags << " further " << further;
        }
    }
}

TEST(BatchedVertexTransform, InterleavedMeshLayoutsGiveTheGeneralLoopsBitsAndMirrorOnlyPositions)
{
    // Vertex: position, normal, `further` bytes of further data, tangent.
    const Matrix4x4f m = SomeMatrix();
    for (int shape = 0; shape < 3; ++shape)
    {
        const bool normal = shape >= 1, tangent = shape == 2;
        for (uint32_t further = 0; further <= 20; further += 4)
        {
            // With normal, tangent and 8 further bytes, the further data starts at 24, the tangent
            // at 32, and the stride is 48.
            const uint32_t furtherAt = normal ? 24 : 12;
            const int tangentAt = tangent ? static_cast<int>(furtherAt + further) : -1;
            const uint32_t stride = furtherAt + further + (tangent ? 16 : 0);
            std::vector<float> source(stride / 4 * 3);
            // Steps of 1/8 are exact in a float and give each element its own value, so reading
            // from a wrong offset shows.
            for (size_t i = 0; i < source.size(); ++i)
                source[i] = 0.125f * static_cast<float>(i) - 1.5f;
            const uint8_t* in = reinterpret_cast<const uint8_t*>(source.data());
            const uint8_t* block = further != 0 ? in + furtherAt : nullptr;
            const uint32_t size = GetBatchOutputVertexSize(normal, tangent, further, 0);
            // The two fills differ on purpose: a float that neither loop writes would otherwise
            // compare equal.
            std::vector<float> fast(size / 4 * 3, -99.0f), general(size / 4 * 3, -77.0f);
            TransformVerticesForBatch(reinterpret_cast<uint8_t*>(fast.data()), m, 3, in, normal ? 12 : -1, tangentAt, stride, block,
                                      further, stride, 0);
            TransformVerticesGeneral(reinterpret_cast<uint8_t*>(general.data()), m, 3, in, normal ? 12 : -1, tangentAt, stride, block,
                                     further, stride, 0);
            EXPECT_EQ(0, memcmp(fast.data(), general.data(), fast.size() * 4)) << "shape " << shape << " further " << further;

            // Mirrored along x: positions flip, the source's normal and tangent do not.
            const Matrix4x4f id(Matrix4x4f::kIdentity);
            // With the identity matrix, any change to the values comes from the mirror flag alone.
            std::vector<float> flipped(size / 4 * 3, -55.0f);
            TransformVerticesForBatch(reinterpret_cast<uint8_t*>(flipped.data()), id, 3, in, normal ? 12 : -1, tangentAt, stride, block,
                                      further, stride, MakeBatchFlagWord(kBatchMirrorX, 0));
            for (int v = 0; v < 3; ++v)
            {
                const float* src = source.data() + v * stride / 4;
                const float* out = flipped.data() + v * size / 4;
                EXPECT_EQ(-src[0], out[0]);
                EXPECT_EQ(src[1], out[1]);
                if (normal)
                    EXPECT_EQ(0, memcmp(src + 3, out + 3, 12)) << "normal of vertex " << v;
                // The tangent is the last four floats of an output vertex.
                if (tangent)
                    EXPECT_EQ(0, memcmp(src + tangentAt / 4, out + size / 4 - 4, 16)) << "tangent of vertex " << v;
            }
        }
    }
}

}  // namespace batched_vertex_transform_tests
