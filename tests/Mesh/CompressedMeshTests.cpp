/*
 * Checks the compressed mesh codec from single packed values up to whole meshes. The first test
 * packs floats and integers directly in a PackedBitVector. The others either call Compress and
 * Decompress themselves or set a compression level and let WriteMesh and ReadMesh carry the mesh,
 * then compare the result within the error the bit widths allow. Damaged data must be refused
 * before the target mesh is touched.
 */
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/Color.h"
#include "tests/Mesh/MeshTestSupport.h"

namespace
{
typedef MeshTest CompressedMeshTest;

// Weights of one vertex through the codec.
BoneWeights4 RoundTripWeights(const BoneWeights4& in, Mesh& mesh)
{
    // The mesh is source and target at once: Decompress replaces the weights set here, so one mesh
    // can serve a whole table of cases.
    mesh.SetBoneWeights(&in, 1);
    CompressedMesh compressed;
    compressed.Compress(mesh, MeshCompressionSettings{20, 10, 16, 8});
    compressed.Decompress(mesh);
    return mesh.GetSkin()[0];
}
} // namespace

TEST(PackedBitVector, FloatsAndInts)
{
    const float values[3] = {0.0f, 0.5f, 1.0f};
    PackedBitVector floats(true);
    // Two bits give the codes 0 to 3 over the range 0 to 1. The middle value scales to 0.5 * 3 =
    // 1.5, is stored as 2 and comes back as 2 / 3.
    floats.PackFloats(values, 1, 4, 3, 2, false);
    EXPECT_EQ(floats.m_BitSize, 2);
    EXPECT_EQ(floats.ReadValue(1), 2u);
    EXPECT_EQ(floats.ReadValue(2), 3u);
    float back[3];
    ASSERT_TRUE(floats.UnpackFloats(back, 1, 4, 0, -1));
    EXPECT_NEAR(back[1], 0.6667f, 1e-4f);
    EXPECT_EQ(back[2], 1.0f);

    // Equal values have no range, so they need no bits at all and are restored from the stored
    // start value alone.
    const float same[2] = {3.0f, 3.0f};
    floats.PackFloats(same, 1, 4, 2, 8, false);
    EXPECT_EQ(floats.m_BitSize, 0);
    ASSERT_TRUE(floats.UnpackFloats(back, 1, 4, 0, -1));
    EXPECT_EQ(back[1], 3.0f);

    // With the last argument true the width follows the range: 0.25 is two halvings of 1, so 16
    // bits become 14.
    const float quarter[2] = {0.0f, 0.25f};
    floats.PackFloats(quarter, 2, 8, 1, 16, true);
    EXPECT_EQ(floats.m_BitSize, 14);
    // A range so small that the scaled width would be below one bit.
    const float tiny[2] = {0.0f, 1e-9f};
    floats.PackFloats(tiny, 2, 8, 1, 8, true);
    EXPECT_EQ(floats.m_BitSize, 1);
    // Two values of one bit each fit in a single byte.
    EXPECT_EQ(floats.m_Data.size(), 1u);

    const uint32_t ints[3] = {0, 5, 3};
    PackedBitVector packed;
    packed.PackInts(ints, 3);
    // The largest value, 5, needs three bits, and three values of three bits make 9 bits, hence
    // two bytes.
    EXPECT_EQ(packed.m_BitSize, 3);
    EXPECT_EQ(packed.m_Data.size(), 2u);
    uint32_t unpacked[3];
    ASSERT_TRUE(packed.UnpackInts(unpacked));
    EXPECT_EQ(unpacked[1], 5u);
}

TEST_F(CompressedMeshTest, SkinWeightSteps)
{
    Mesh* mesh = MakeMesh({0, 0, 0}, {});
    // Weights are stored in steps of 1 / 31 and must still add up to 31 steps. 0.5 * 31 = 15.5 is
    // cut to 15, and the last weight in use takes the remaining 16. With four quarters, three are
    // cut from 7.75 to 7 and the fourth gets 31 - 21 = 10. A vertex without weight comes back
    // fully bound to its first slot.
    struct Case
    {
        float in[4];
        float out[4];
    } cases[] = {
        {{0.5f, 0.5f, 0, 0}, {15 / 31.0f, 16 / 31.0f, 0, 0}},
        {{1, 0, 0, 0}, {1, 0, 0, 0}},
        {{0.25f, 0.25f, 0.25f, 0.25f}, {7 / 31.0f, 7 / 31.0f, 7 / 31.0f, 10 / 31.0f}},
        {{0, 0, 0, 0}, {1, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        BoneWeights4 in;
        memcpy(in.weight, c.in, sizeof(in.weight));
        in.boneIndex[0] = 4, in.boneIndex[1] = 5, in.boneIndex[2] = 6, in.boneIndex[3] = 7;
        const BoneWeights4 out = RoundTripWeights(in, *mesh);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(out.weight[k], c.out[k], 1e-6f) << c.in[0] << " slot " << k;
        // The fourth bone index is checked only where its weight is in use.
        if (c.in[3] != 0)
        {
            EXPECT_EQ(out.boneIndex[3], 7);
        }
    }
}

TEST_F(CompressedMeshTest, LevelsDecodeWithinTheirBitWidths)
{
    const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0.5f};
    for (int level = 1; level <= 3; ++level)
    {
        Mesh* mesh = MakeMesh(positions, {{kMeshTopologyTriangles, {0, 1, 2, 0, 2, 3}}});
        const ColorRGBA32 colors[4] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 255),
                                       ColorRGBA32(0, 0, 255, 255), ColorRGBA32(10, 20, 30, 40)};
        mesh->SetColors32(colors, 4);
        const float uvs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
        mesh->SetUVs(0, uvs, 2, 4);
        mesh->SetMeshCompression(level);
        Mesh* copy = NewMesh("copy");
        ReadMesh(WriteMesh(*mesh), *copy);
        MeshCompressionSettings settings;
        ASSERT_TRUE(GetMeshCompressionSettings(level, settings));
        ASSERT_EQ(copy->GetVertexCount(), 4u) << level;
        Vector3f back[4];
        copy->ExtractVertices(back);
        // The z values span at most 1, so the largest code divides that span into steps. Rounding
        // stays within one step. The shift needs positionBits below 32.
        const float positionStep = 1.0f / (float)((1u << settings.positionBits) - 1);
        for (int v = 0; v < 4; ++v)
            EXPECT_NEAR(back[v].z, positions[v * 3 + 2], positionStep) << level;
        ColorRGBA32 colorsBack[4];
        copy->ExtractColors32(colorsBack);
        // At 8 bits, for example, the step is 256 >> 8 = 1 and the allowed error 2.
        const int colorStep = 256 >> settings.colorBits;
        EXPECT_NEAR(colorsBack[3].g, 20, colorStep + 1) << level;
        dynamic_array<uint32_t> triangles(kMemTempAlloc);
        ASSERT_TRUE(copy->GetTriangles(triangles, 0, false));
        EXPECT_EQ(triangles.size(), 6u);
        // The last index shows that the order of the list survives, not just its length.
        EXPECT_EQ(triangles[5], 3u);
    }
}

TEST_F(CompressedMeshTest, ThirtyTwoBitIndicesSurvive)
{
    // 70000 vertices exceed what 16 bits can address: index 69999 cut to 16 bits would read back
    // as 4463.
    std::vector<float> positions(70000 * 3, 0.0f);
    positions[69999 * 3] = 1.0f;
    Mesh* mesh = MakeMesh(positions, {{kMeshTopologyTriangles, {0, 69998, 69999}}}, kIndexFormat32);
    CompressedMesh compressed;
    compressed.Compress(*mesh, MeshCompressionSettings{20, 10, 16, 8});
    Mesh* copy = NewMesh("copy");
    ASSERT_TRUE(compressed.Decompress(*copy));
    EXPECT_EQ(copy->GetIndexFormat(), kIndexFormat32);
    EXPECT_EQ(copy->ReadIndexAt(0, 2), 69999u);
}

TEST_F(CompressedMeshTest, CorruptVectorsLeaveTheMeshUnchanged)
{
    Mesh* mesh = MakeMesh({0, 0, 0, 1, 0, 0, 1, 1, 0}, {{kMeshTopologyTriangles, {0, 1, 2}}});
    CompressedMesh good;
    good.Compress(*mesh, MeshCompressionSettings{20, 10, 16, 8});
    // Each entry changes one property of an otherwise valid mesh of three vertices. Seven position
    // values, for instance, cannot be split into groups of x, y and z.
    struct Damage
    {
        const char* what;
        void (*apply)(CompressedMesh&);
    } damages[] = {
        {"seven position values", [](CompressedMesh& c) { c.m_Vertices.m_NumItems = 7; }},
        {"bit size above 32", [](CompressedMesh& c) { c.m_Triangles.m_BitSize = 40; }},
        {"data shorter than its items", [](CompressedMesh& c) { c.m_Vertices.m_Data.resize_uninitialized(2); }},
        {"triangle past the vertices", [](CompressedMesh& c) {
             const uint32_t far[3] = {0, 1, 9};
             c.m_Triangles.PackInts(far, 3);
         }},
        {"uv sets longer than the data", [](CompressedMesh& c) { c.m_UVInfo = 0x7; }},
        // Zero-bit vectors hold no bytes: their lengths must not be trusted.
        {"zero-bit triangles past four per vertex", [](CompressedMesh& c) {
             c.m_Triangles.m_BitSize = 0;
             c.m_Triangles.m_NumItems = 0x40000000;
             c.m_Triangles.m_Data.clear();
         }},
        {"zero-bit positions of a billion vertices", [](CompressedMesh& c) {
             c.m_Vertices.m_BitSize = 0;
             // The count is a multiple of three and still fits in 32 unsigned bits, so neither a
             // remainder nor a wrapped number gives it away.
             c.m_Vertices.m_NumItems = 3u * 0x40000000u;
             c.m_Vertices.m_Data.clear();
         }},
    };
    for (const Damage& d : damages)
    {
        LogCapture::Clear();
        CompressedMesh bad;
        bad.Compress(*mesh, MeshCompressionSettings{20, 10, 16, 8});
        d.apply(bad);
        // The target has two vertices and the compressed mesh three, so a count of 2 afterwards
        // shows that nothing was written.
        Mesh* target = MakeMesh({0, 0, 0, 2, 0, 0}, {});
        EXPECT_FALSE(bad.Decompress(*target)) << d.what;
        EXPECT_EQ(LogCapture::CountExactly("Corrupt compressed mesh"), 1) << d.what;
        EXPECT_EQ(target->GetVertexCount(), 2u) << d.what;
    }
}

// The stored submeshes give byte offsets in the writer's index width; a
// 32-bit mesh whose indices all fit in 16 bits must keep that width when read
// back, or every submesh after the first points into the wrong indices.
TEST_F(CompressedMeshTest, ThirtyTwoBitSubmeshesKeepTheirOffsets)
{
    const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    Mesh* mesh = MakeMesh(positions, {{kMeshTopologyTriangles, {0, 1, 2}}, {kMeshTopologyTriangles, {0, 2, 3}}},
                          kIndexFormat32);
    mesh->SetMeshCompression(1);
    Mesh* copy = NewMesh("copy");
    ReadMesh(WriteMesh(*mesh), *copy);
    ASSERT_EQ(copy->GetSubMeshCount(), 2);
    // The second submesh starts 12 bytes in, after three indices of 4 bytes. Read with 2-byte
    // indices, the same offset would mean index 6, past the end of the list.
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    ASSERT_TRUE(copy->GetTriangles(triangles, 1, false));
    ASSERT_EQ(triangles.size(), 3u);
    EXPECT_EQ(triangles[0], 0u);
    EXPECT_EQ(triangles[1], 2u);
    EXPECT_EQ(triangles[2], 3u);
}
