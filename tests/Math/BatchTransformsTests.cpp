/*
 * Checks the batch routines that multiply matrices and write transformed, sprite and skinned
 * vertices into packed byte buffers. Results are compared with the plain matrix functions within a
 * tolerance, and between the active and scalar kernel sets bit for bit. Output buffers carry a few
 * guard bytes after the last record, so a write past the end is noticed. The kernels are called by
 * table index or function pointer, and the tests work out the record layout that each one must
 * produce.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Math/BatchTransforms.h"
#include "Runtime/Math/BatchTransformsInternal.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
// Combines translation, rotation and uneven scale, so a swapped factor or a transposed matrix
// changes the result. The seed gives different but repeatable matrices.
Matrix4x4f TestMatrix(float seed)
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(1.5f * seed, -2, 3), Normalize(Quaternionf(0.1f * seed, 0.7f, -0.2f, 0.6f)), Vector3f(1.25f, 0.5f, 2));
    return m;
}

// n counts floats, not bytes. The caller must have sized the buffer, as nothing is grown here.
void Write(std::vector<uint8_t>& buf, size_t at, const float* v, int n)
{
    memcpy(buf.data() + at, v, n * 4);
}

// Copies the bytes instead of casting the pointer, so the record may start at any address.
Vector3f Read3(const uint8_t* p)
{
    Vector3f v;
    memcpy(&v, p, 12);
    return v;
}

// Fill value for output buffers; bytes behind the last record must still hold it after a kernel
// has run.
const uint8_t kGuard = 0xCD;
}

TEST(BatchTransforms, MatrixKernels)
{
    Matrix4x4f a[3] = {TestMatrix(1), TestMatrix(2), TestMatrix(3)};
    Matrix4x4f b[3] = {TestMatrix(4), TestMatrix(5), TestMatrix(6)};
    Matrix4x4f r[3], rb[3];
    MultiplyMatrixArray4x4(a, b, r, 3);
    // An identity base must leave the products unchanged to the last bit, so the two arrays can be
    // compared with memcmp.
    MultiplyMatrixArrayWithBase4x4(&Matrix4x4f::identity, a, b, rb, 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(0, memcmp(&r[i], &rb[i], sizeof(Matrix4x4f)));
        Matrix4x4f single;
        MultiplyMatrices4x4(&a[i], &b[i], &single);
        EXPECT_EQ(0, memcmp(&r[i], &single, sizeof(Matrix4x4f)));
        // Against the plain product of rows and columns.
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 4; ++col)
            {
                float s = 0;
                for (int k = 0; k < 4; ++k)
                    s += a[i].Get(row, k) * b[i].Get(k, col);
                EXPECT_NEAR(s, r[i].Get(row, col), 1e-5f);
            }
    }
    Matrix4x4f t, copy;
    TransposeMatrix4x4(a[0].m_Data, t.m_Data);
    EXPECT_EQ(a[0].Get(1, 2), t.Get(2, 1));
    CopyMatrix4x4(a[0].m_Data, copy.m_Data);
    EXPECT_EQ(0, memcmp(&a[0], &copy, sizeof(Matrix4x4f)));
}

TEST(BatchTransforms, TransformFamilyLayouts)
{
    const int kStride = 64;
    const int kCount = 3;
    // An input vertex takes 64 bytes: position at 0, normal at 12, tangent at 24 and a 20-byte
    // block at 40, with 4 bytes unused.
    std::vector<uint8_t> in(kStride * kCount, 0);
    for (int v = 0; v < kCount; ++v)
    {
        const float pn[6] = {1.0f + v, 2, 3, 0, 1, 0};
        const float tangent[4] = {1, 0, 0, -1};
        Write(in, v * kStride, pn, 6);
        Write(in, v * kStride + 24, tangent, 4);
        for (int b = 0; b < 20; ++b)
            in[v * kStride + 40 + b] = uint8_t(v * 20 + b);
    }
    const Matrix4x4f m = TestMatrix(1);
    for (int entry = 0; entry < 18; ++entry)
    {
        // The table index encodes the layout. The remainder by 6 is the number of 4-byte words
        // copied from the block, entries from 6 on add a normal, and entries from 12 on add a
        // tangent too. Entry 14 copies 14 % 6 = 2 words, so its record is 12 + 12 + 8 + 16 = 48
        // bytes.
        const int block = (entry % 6) * 4;
        const bool normal = entry >= 6;
        const bool tangent = entry >= 12;
        const int record = 12 + (normal ? 12 : 0) + block + (tangent ? 16 : 0);
        std::vector<uint8_t> out(record * kCount + 16, kGuard);
        // Block and tangent have their own input pointers, both advanced by the same stride. The
        // second argument is the end of the input, which takes the place of a vertex count.
        s_TransformVerticesTable[entry](in.data(), in.data() + kStride * kCount, in.data() + 40, &m, out.data(), kStride, in.data() + 24);
        for (int v = 0; v < kCount; ++v)
        {
            const uint8_t* o = out.data() + v * record;
            EXPECT_TRUE(CompareApproximately(m.MultiplyPoint3(Vector3f(1.0f + v, 2, 3)), Read3(o), 1e-5f)) << entry;
            // Walks through the output record in its fixed order: position, normal, block,
            // tangent. Absent parts take no room, so the offset moves on only for those present.
            int at = 12;
            if (normal)
            {
                // Directions are transformed without translation and are not brought back to unit
                // length, so the matrix's scale stays in the result.
                EXPECT_TRUE(CompareApproximately(m.MultiplyVector3(Vector3f(0, 1, 0)), Read3(o + at), 1e-5f)) << entry;
                at += 12;
            }
            EXPECT_EQ(0, memcmp(o + at, in.data() + v * kStride + 40, block)) << entry;
            at += block;
            if (tangent)
            {
                EXPECT_TRUE(CompareApproximately(m.MultiplyVector3(Vector3f(1, 0, 0)), Read3(o + at), 1e-5f)) << entry;
                float w;
                memcpy(&w, o + at + 12, 4);
                // The fourth tangent component is passed through untransformed.
                EXPECT_EQ(-1.0f, w);
            }
        }
        for (int g = 0; g < 16; ++g)
            EXPECT_EQ(kGuard, out[record * kCount + g]) << "entry " << entry << " wrote past its records";
    }
}

TEST(BatchTransforms, SpriteWriters)
{
    const float vertex[5] = {1, 2, 3, 0.25f, 0.75f};
    const uint32_t color = 0x11223344;
    typedef void (*Writer)(const uint8_t*, const uint8_t*, const Matrix4x4f*, uint8_t*, uint32_t);
    struct Case { Writer writer; int record; bool normal; bool tangent; };
    // Position, colour and the last two input floats take 12 + 4 + 8 = 24 bytes. A normal adds 12
    // to make 36, and a tangent adds 16 to make 52.
    const Case cases[] = {
        {&TransformSpriteVertices, 24, false, false},
        {&TransformSpriteVerticesNormal, 36, true, false},
        {&TransformSpriteVerticesNormalTangent, 52, true, true},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> out(c.record + 8, kGuard);
        const uint8_t* in = reinterpret_cast<const uint8_t*>(vertex);
        c.writer(in, in + 20, &Matrix4x4f::identity, out.data(), color);
        EXPECT_EQ(Vector3f(1, 2, 3), Read3(out.data()));
        int at = 12;
        if (c.normal)
        {
            // The input holds no normal or tangent, so the writers supply fixed ones: (0, 0, -1)
            // here and (1, 0, 0, -1) below.
            EXPECT_EQ(Vector3f(0, 0, -1), Read3(out.data() + at));
            at += 12;
        }
        uint32_t written;
        memcpy(&written, out.data() + at, 4);
        EXPECT_EQ(color, written);
        EXPECT_EQ(0, memcmp(out.data() + at + 4, vertex + 3, 8));
        // Steps over the colour (4 bytes) and the two copied floats (8 bytes).
        at += 12;
        if (c.tangent)
        {
            float t[4];
            memcpy(t, out.data() + at, 16);
            EXPECT_EQ(1.0f, t[0]);
            EXPECT_EQ(0.0f, t[1]);
            EXPECT_EQ(0.0f, t[2]);
            EXPECT_EQ(-1.0f, t[3]);
        }
        for (int g = 0; g < 8; ++g)
            EXPECT_EQ(kGuard, out[c.record + g]);
    }
}

TEST(BatchTransforms, SkinningBlendsWithoutRenormalising)
{
    Matrix4x4f bones[3];
    bones[0].SetTranslate(Vector3f(10, 0, 0));
    bones[1].SetScale(Vector3f(2, 2, 2));
    bones[2] = TestMatrix(2);
    const float vertex[10] = {1, 1, 1, 0, 0, 1, 0, 1, 0, -1};
    const uint8_t* in = reinterpret_cast<const uint8_t*>(vertex);

    // With one bone the influence is a bare bone index without a weight; this one selects
    // bones[2].
    int32_t one = 2;
    // Scaling the weights up to a sum of 1 would double the result. As they stand, the point (1,
    // 1, 1) goes to 0.25 · (11, 1, 1) + 0.25 · (2, 2, 2) = (3.25, 0.75, 0.75).
    BoneInfluence2 two = {{0.25f, 0.25f}, {0, 1}};  // weights sum to 0.5
    // The unused slots have weight 0 but still name an existing bone, so reading that matrix stays
    // within the array.
    BoneInfluence4 four = {{0.5f, 0.5f, 0, 0}, {0, 1, 2, 2}};
    struct Case { SkinVerticesFunc f; const void* influence; int record; Matrix4x4f blended; };
    Matrix4x4f half, mix;
    for (int i = 0; i < 16; ++i)
    {
        // Blending the matrices first and transforming once equals the weighted sum of the
        // transformed points, which gives an independent expected value.
        half.m_Data[i] = 0.25f * bones[0].m_Data[i] + 0.25f * bones[1].m_Data[i];
        mix.m_Data[i] = 0.5f * bones[0].m_Data[i] + 0.5f * bones[1].m_Data[i];
    }
    const Case cases[] = {
        {&SkinVertices1BonePosition, &one, 12, bones[2]},
        {&SkinVertices1BonePositionNormal, &one, 24, bones[2]},
        {&SkinVertices1BonePositionNormalTangent, &one, 40, bones[2]},
        {&SkinVertices2BonesPosition, &two, 12, half},
        {&SkinVertices2BonesPositionNormal, &two, 24, half},
        {&SkinVertices2BonesPositionNormalTangent, &two, 40, half},
        {&SkinVertices4BonesPosition, &four, 12, mix},
        {&SkinVertices4BonesPositionNormal, &four, 24, mix},
        {&SkinVertices4BonesPositionNormalTangent, &four, 40, mix},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> out(c.record + 8, kGuard);
        // Input and output records have the same size here, so the end pointer at in + record
        // makes the call process exactly one vertex.
        c.f(bones, in, in + c.record, c.influence, out.data());
        EXPECT_TRUE(CompareApproximately(c.blended.MultiplyPoint3(Vector3f(1, 1, 1)), Read3(out.data()), 1e-5f)) << c.record;
        if (c.record >= 24)
        {
            EXPECT_TRUE(CompareApproximately(c.blended.MultiplyVector3(Vector3f(0, 0, 1)), Read3(out.data() + 12), 1e-5f));
        }
        if (c.record == 40)
        {
            float w;
            // The tangent starts at 24, so its fourth component lies at 24 + 12 = 36.
            memcpy(&w, out.data() + 36, 4);
            EXPECT_EQ(-1.0f, w);
        }
        for (int g = 0; g < 8; ++g)
            EXPECT_EQ(kGuard, out[c.record + g]);
    }
}

TEST(BatchTransforms, FourWideAndScalarBuildsAgreeBitForBit)
{
    const BatchKernels& active = GetActiveBatchKernels();
    // Passing true asks for the scalar set, the reference for the comparisons below.
    const BatchKernels& scalar = GetActiveBatchKernels(true);
    const Matrix4x4f m = TestMatrix(3);
    const int kCount = 37;
    std::vector<float> in(kCount * 10);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = float(i % 17) * 0.37f - 2.9f;
    // Floats 3 to 5 are the first vertex's normal in the 40-byte layout. memcmp tells -0.0 from
    // 0.0, which a float comparison would not.
    in[4] = -0.0f;  // a zero product keeps its sign on both paths
    in[3] = 0.0f;
    in[5] = 0.0f;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(in.data());
    std::vector<uint8_t> a(kCount * 40), b(kCount * 40);
    // Entry 12 has a normal, a tangent and no block, so a record is 12 + 12 + 16 = 40 bytes, as in
    // the input. The block pointer must be given, but no bytes are copied from it.
    active.transform[12](p, p + kCount * 40, p, &m, a.data(), 40, p + 24);
    scalar.transform[12](p, p + kCount * 40, p, &m, b.data(), 40, p + 24);
    EXPECT_EQ(0, memcmp(a.data(), b.data(), a.size()));

    // Packed positions (and positions with normals) take the eight-groups-
    // at-a-time path; 37 leaves a remainder.
    for (int count : {1, 8, 37})
    {
        std::vector<uint8_t> pa(count * 24 + 4, kGuard), pb(count * 24 + 4, kGuard);
        active.transform[6](p, p + count * 24, nullptr, &m, pa.data(), 24, nullptr);
        scalar.transform[6](p, p + count * 24, nullptr, &m, pb.data(), 24, nullptr);
        EXPECT_EQ(0, memcmp(pa.data(), pb.data(), pa.size())) << count;
        EXPECT_EQ(kGuard, pa[count * 24]);
    }
    for (int count : {1, 8, 37})
    {
        std::vector<uint8_t> pa(count * 12 + 4, kGuard), pb(count * 12 + 4, kGuard);
        active.transform[0](p, p + count * 12, nullptr, &m, pa.data(), 12, nullptr);
        scalar.transform[0](p, p + count * 12, nullptr, &m, pb.data(), 12, nullptr);
        EXPECT_EQ(0, memcmp(pa.data(), pb.data(), pa.size())) << count;
        EXPECT_EQ(kGuard, pa[count * 12]);
        Vector3f last;
        memcpy(&last, pa.data() + (count - 1) * 12, 12);
        // Equal output from both builds could still be wrong in both, so the last vertex, which
        // the remainder handles for 37, is also checked against the plain matrix function.
        EXPECT_TRUE(CompareApproximately(m.MultiplyPoint3(Vector3f(in.data() + (count - 1) * 3)), last, 1e-5f));
    }

    Matrix4x4f bones[2] = {TestMatrix(1), TestMatrix(2)};
    std::vector<BoneInfluence2> weights(kCount, BoneInfluence2{{0.3f, 0.7f}, {1, 0}});
    // Skin entry 5 is the two-bone form with position, normal and tangent, so it uses the same
    // 40-byte records.
    active.skin[5](bones, p, p + kCount * 40, weights.data(), a.data());
    scalar.skin[5](bones, p, p + kCount * 40, weights.data(), b.data());
    EXPECT_EQ(0, memcmp(a.data(), b.data(), a.size()));

    // The general loop with every field it can write: position, normal,
    // colour, a further block, zeroes and tangent.
    GeneralVertexLoop loop = {};
    loop.in = p;
    loop.count = kCount;
    loop.stride = 40;
    memcpy(loop.position, m.m_Data, sizeof(loop.position));
    for (int c = 0; c < 3; ++c)
        memcpy(loop.normal + 4 * c, bones[1].m_Data + 4 * c, 3 * sizeof(float));
    memcpy(loop.tangent, bones[0].m_Data, sizeof(loop.tangent));
    // The block covers input bytes 12 to 19 and the tangent bytes 20 to 35. They overlap the
    // normal, which does no harm because the input is only read.
    loop.further = p + 12;
    loop.furtherWords = 2;
    loop.furtherStride = 40;
    loop.normalOffset = 12;
    loop.tangentOffset = 20;
    loop.color = 0x11223344u;
    loop.writeColor = loop.writeZeroes = true;
    // Position, normal, colour, block and tangent take 12 + 12 + 4 + 8 + 16 = 52 bytes of a
    // 60-byte record, which leaves 8 for the zeroes.
    std::vector<uint8_t> ga(kCount * 60 + 4, kGuard), gb(kCount * 60 + 4, kGuard);
    loop.out = ga.data();
    active.general(loop);
    loop.out = gb.data();
    scalar.general(loop);
    EXPECT_EQ(0, memcmp(ga.data(), gb.data(), ga.size()));
    EXPECT_EQ(kGuard, ga[kCount * 60]);

    Matrix4x4f ra, rb;
    active.multiply(bones[0].m_Data, bones[1].m_Data, ra.m_Data);
    scalar.multiply(bones[0].m_Data, bones[1].m_Data, rb.m_Data);
    EXPECT_EQ(0, memcmp(&ra, &rb, sizeof(ra)));
}
