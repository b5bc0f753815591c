// The native side of the managed Mesh class: arrays in and out of channels,
// indices with their submesh rules, sizes checked against the arrays, and
// the typed channel iterators.

#include <gtest/gtest.h>

#include "Runtime/Graphics/Mesh/MeshScripting.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector4.h"
#include "tests/Mesh/MeshTestSupport.h"

namespace mesh_scripting_tests
{

namespace
{
// Four corners of a unit square, three floats each, counter-clockwise from the origin; the tests
// pick their triangles from indices 0 to 3.
const std::vector<float> kQuad = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
}

TEST_F(MeshTest, ScriptIndicesWithSubmeshMinusOneAndTheirArraySizes)
{
    Mesh* mesh = MakeMesh(kQuad, {{kMeshTopologyTriangles, {0, 1, 2}}, {kMeshTopologyTriangles, {0, 2, 3}},
                                  {kMeshTopologyTriangles, {1, 2, 3}}});
    dynamic_array<uint32_t> all(kMemTempAlloc);
    // For reading, -1 joins the indices of all submeshes in order, nine in this mesh.
    ASSERT_TRUE(MeshScripting::GetTrianglesImpl(*mesh, -1, true, all));
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 1, 2, 3}), std::vector<uint32_t>(all.begin(), all.end()));

    // -1 leaves one submesh holding the new indices.
    const int32_t indices[6] = {3, 2, 1, 0, 1, 2};
    // The array has six entries but the size given is 3, so only 3, 2, 1 are taken. The size may
    // be smaller than the array, never larger.
    ASSERT_TRUE(MeshScripting::SetIndicesImpl(*mesh, -1, kMeshTopologyTriangles, indices, 6, 3, true, 0));
    EXPECT_EQ(1, mesh->GetSubMeshCount());
    ASSERT_TRUE(MeshScripting::GetIndicesImpl(*mesh, 0, false, all));
    EXPECT_EQ((std::vector<uint32_t>{3, 2, 1}), std::vector<uint32_t>(all.begin(), all.end()));

    // A size past the array or below 0 is refused; the mesh keeps its indices.
    for (int size : {7, -3})
    {
        // Cleared on each pass so that a message from the previous size cannot satisfy the check.
        LogCapture::Clear();
        // 7 exceeds the six entries. -3 is a multiple of 3, so the triangle rule alone would not
        // catch it; the range check has to.
        EXPECT_FALSE(MeshScripting::SetIndicesImpl(*mesh, 0, kMeshTopologyTriangles, indices, 6, size, true, 0)) << size;
        EXPECT_TRUE(LogCapture::Contains("out of range")) << size;
    }
    EXPECT_EQ(3u, mesh->GetSubMesh(0).indexCount);
    const Vector3f moved[4] = {};
    // A size of 5 over an array of four is refused before the vertex count changes.
    EXPECT_FALSE(MeshScripting::SetArrayForChannelImpl(*mesh, kShaderChannelVertex, 0, 3, moved, 4, 5));
    EXPECT_EQ(4u, mesh->GetVertexCount());
    // No array holds nothing: a size above 0 is refused, not read from null.
    for (int channel : {int(kShaderChannelVertex), int(kShaderChannelNormal), int(kShaderChannelTexCoord0)})
    {
        LogCapture::Clear();
        EXPECT_FALSE(MeshScripting::SetArrayForChannelImpl(*mesh, channel, 0, 2, nullptr, 0, 4)) << channel;
        EXPECT_TRUE(LogCapture::Contains("out of range")) << channel;
    }
    EXPECT_FALSE(MeshScripting::SetIndicesImpl(*mesh, 0, kMeshTopologyTriangles, nullptr, 0, 3, true, 0));
    EXPECT_EQ(3u, mesh->GetSubMesh(0).indexCount);
    // kShaderChannelCount lies one past the last channel, so it is answered with false, as -1 is
    // in the next test.
    EXPECT_FALSE(MeshScripting::HasChannel(*mesh, kShaderChannelCount));
}

TEST_F(MeshTest, ScriptChannelArraysFollowTheirTables)
{
    Mesh* mesh = MakeMesh(kQuad, {{kMeshTopologyTriangles, {0, 1, 2}}});
    EXPECT_FALSE(MeshScripting::HasChannel(*mesh, -1));
    EXPECT_TRUE(MeshScripting::HasChannel(*mesh, kShaderChannelVertex));
    EXPECT_FALSE(MeshScripting::HasChannel(*mesh, kShaderChannelTexCoord1));

    // uv1 with 3 floats a vertex, read back as 2, 3 and 4 floats.
    const float uvs[12] = {0.5f, 1, 2, 0.25f, 3, 4, 1, 5, 6, 0, 7, 8};
    // Array length and size count vertices, not floats: four entries of three floats cover the
    // twelve values.
    ASSERT_TRUE(MeshScripting::SetArrayForChannelImpl(*mesh, kShaderChannelTexCoord1, 0, 3, uvs, 4, 4));
    MeshChannelArray out;
    ASSERT_TRUE(MeshScripting::GetAllocArrayFromChannelImpl(*mesh, kShaderChannelTexCoord1, 0, 3, out));
    ASSERT_EQ(4u, out.count);
    // elementSize is in bytes: three floats make 12, and the four-float read below gives 16.
    ASSERT_EQ(12, out.elementSize);
    EXPECT_EQ(0, memcmp(out.bytes.data(), uvs, sizeof(uvs)));
    ASSERT_TRUE(MeshScripting::GetAllocArrayFromChannelImpl(*mesh, kShaderChannelTexCoord1, 0, 4, out));
    EXPECT_EQ(16, out.elementSize);
    // dim 1 sets nothing and reads nothing.
    EXPECT_FALSE(MeshScripting::SetArrayForChannelImpl(*mesh, kShaderChannelTexCoord2, 0, 1, uvs, 12, 4));
    EXPECT_FALSE(MeshScripting::HasChannel(*mesh, kShaderChannelTexCoord2));
    EXPECT_FALSE(MeshScripting::GetAllocArrayFromChannelImpl(*mesh, kShaderChannelTexCoord1, 0, 1, out));
    // The refused read also empties the result, which still held 64 bytes from the four-float read
    // before it.
    EXPECT_EQ(0u, out.bytes.size());

    // Colours stored as 4-byte colours: read as floats or bytes; the float
    // iterator of that channel is the null one.
    const ColorRGBA32 colors[4] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 255), ColorRGBA32(0, 0, 255, 255),
                                   ColorRGBA32(255, 255, 255, 0)};
    ASSERT_TRUE(MeshScripting::SetArrayForChannelImpl(*mesh, kShaderChannelColor, 1, 4, colors, 4, 4));
    ASSERT_TRUE(MeshScripting::GetAllocArrayFromChannelImpl(*mesh, kShaderChannelColor, 0, 4, out));
    ASSERT_EQ(16, out.elementSize);
    // Float 4 + 1 is the green of the second colour, stored as 255 and read back as 1.0.
    EXPECT_EQ(1.0f, reinterpret_cast<const float*>(out.bytes.data())[4 + 1]);
    // The typed iterators do not convert: format and dimension must match what is stored, or the
    // pointer is null. Only the array getters turn bytes into floats.
    EXPECT_EQ(nullptr, GetChannelBegin<ColorRGBAf>(*mesh, kShaderChannelColor, kVertexFormatFloat, 4).pointer);
    StrideIterator<ColorRGBA32> c = GetChannelBegin<ColorRGBA32>(*mesh, kShaderChannelColor, kVertexFormatColor, 4);
    const StrideIterator<ColorRGBA32> end = GetChannelEnd<ColorRGBA32>(*mesh, kShaderChannelColor, kVertexFormatColor, 4);
    int n = 0;
    for (; c != end; ++c, ++n)
        EXPECT_EQ(colors[n].g, (*c).g);
    // Without this count a loop that never ran would pass unnoticed.
    EXPECT_EQ(4, n);
    // An invalid channel gives a null pointer with a stride of 1, not 0.
    StrideIterator<Vector3f> none = GetChannelDataAndStride<Vector3f>(mesh->GetVertexData(), -1, 0);
    EXPECT_EQ(nullptr, none.pointer);
    EXPECT_EQ(1, none.stride);
}

TEST_F(MeshTest, ScriptCombineKeepsDefaultLightmapOffsetsWithoutLightmapData)
{
    Mesh* a = MakeMesh(kQuad, {{kMeshTopologyTriangles, {0, 1, 2, 0, 2, 3}}});
    Mesh* target = NewMesh("Combined");
    ManagedCombineInstance records[2];
    for (ManagedCombineInstance& r : records)
    {
        r.meshInstanceID = a->GetInstanceID();
        r.subMeshIndex = 0;
        r.transform = Matrix4x4f(Matrix4x4f::kIdentity);
        // Set to values that would show if applied: a coordinate of 1 would become 1 * 0.5 + 0.25
        // = 0.75.
        r.lightmapScaleOffset = Vector4f(0.5f, 0.5f, 0.25f, 0.25f);
        r.realtimeLightmapScaleOffset = Vector4f(0.5f, 0.5f, 0.25f, 0.25f);
    }
    records[1].transform.SetPosition(Vector3f(2, 0, 0));
    const float uv1[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    // The records name the mesh by instance id, so coordinates set after they were filled still
    // reach the combine.
    a->SetUVs(1, uv1, 2, 4);
    MeshScripting::CombineMeshesImpl(*target, records, 2, true, true, false);
    // Both records use the same four-vertex mesh, and its vertices are added once per record.
    ASSERT_EQ(8u, target->GetVertexCount());
    std::vector<float> combined(16);
    target->ExtractUVs(1, combined.data(), 2);
    // Scale-offset (1, 1, 0, 0): the second set passes unchanged.
    EXPECT_EQ(1.0f, combined[2 * 2]);
    // Vertex 6 is corner 2 of the second copy, so both instances are checked, the first by its u
    // and this one by its v.
    EXPECT_EQ(1.0f, combined[2 * 6 + 1]);

    dynamic_array<Matrix4x4f> poses(kMemTempAlloc);
    MeshScripting::GetBindposes(*target, poses);
    // Combining leaves the target without bind poses; those read below come only from the explicit
    // SetBindposes call.
    EXPECT_TRUE(poses.empty());
    const Matrix4x4f two[2] = {Matrix4x4f(Matrix4x4f::kIdentity), Matrix4x4f(Matrix4x4f::kIdentity)};
    MeshScripting::SetBindposes(*target, two, 2);
    MeshScripting::GetBindposes(*target, poses);
    EXPECT_EQ(2u, poses.size());
}

}  // namespace mesh_scripting_tests
