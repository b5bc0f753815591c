/*
 * Combines small meshes and checks the vertices, indices, bounds, texture coordinates, normals and
 * skin of the result. Instances go into a list in order, and that order decides how far the
 * indices of each one are raised, by the vertices before it for triangles and by the bind poses
 * before it for bones. The two flags passed to CombineMeshes choose whether submeshes are merged
 * and whether the instance matrices move the vertices. Refused or skipped input is checked through
 * the log that the fixture captures.
 */
#include <cmath>
#include <gtest/gtest.h>

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshCombiner.h"
#include "tests/Mesh/MeshTestSupport.h"

namespace mesh_combiner_tests
{

namespace
{
typedef MeshTest MeshCombinerTest;

// A unit square in the xy plane. Vertex 1 has x = 1, so its position after combining shows
// directly which offset or scale was applied.
const std::vector<float> kQuad = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
const std::vector<uint32_t> kQuadTriangles = {0, 1, 2, 0, 2, 3};

CombineInstance Instance(Mesh* mesh, int subMesh = 0)
{
    CombineInstance instance;
    instance.mesh = mesh;
    instance.subMeshIndex = subMesh;
    return instance;
}

// Gives the submesh as a triangle list, also when it is stored as a strip. The copy into a
// std::vector lets the tests compare it with literal lists.
std::vector<uint32_t> Triangles(const Mesh& mesh, int subMesh)
{
    dynamic_array<uint32_t> out(kMemTempAlloc);
    mesh.GetTriangles(out, subMesh, true);
    return std::vector<uint32_t>(out.begin(), out.end());
}

// Extracts all positions to return one, so v must be below the vertex count.
Vector3f Position(const Mesh& mesh, uint32_t v)
{
    dynamic_array<Vector3f> out(kMemTempAlloc);
    out.resize_uninitialized(mesh.GetVertexCount());
    mesh.ExtractVertices(out.data());
    return out[v];
}
} // namespace

TEST_F(MeshCombinerTest, MergesOrKeepsSubMeshesSkippingUnusableInstances)
{
    Mesh* quad = MakeMesh(kQuad, {{kMeshTopologyTriangles, kQuadTriangles}});
    Mesh* output = NewMesh("Out");
    CombineInstances instances(kMemTempAlloc);
    instances.push_back(Instance(quad));
    instances.push_back(Instance(nullptr));
    instances.push_back(Instance(quad, 3));
    instances.push_back(Instance(quad));
    // Only the last instance is moved, so the merged result shows whether its own matrix is used
    // despite the two skipped ones before it.
    instances[3].transform.SetTranslate(Vector3f(5, 0, 0));

    CombineMeshes(instances, *output, true, true);
    EXPECT_EQ(1, LogCapture::CountExactly("Combine mesh instance 1 is null."));
    EXPECT_EQ(1, LogCapture::Count("Submesh index 3 is invalid for mesh"));
    // Two of the four instances are usable, with four vertices each. The skipped ones leave no
    // gap, so the second quad's indices are raised by 4, not 12.
    EXPECT_EQ(8u, output->GetVertexCount());
    ASSERT_EQ(1, output->GetSubMeshCount());
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}), Triangles(*output, 0));
    EXPECT_FLOAT_EQ(6.0f, Position(*output, 5).x);
    EXPECT_FLOAT_EQ(6.0f, output->GetLocalAABB().GetMax().x);

    // The same output is filled again, and the earlier content must be replaced rather than
    // extended. Without matrices vertex 5 stays at x = 1 instead of 6.
    CombineMeshes(instances, *output, false, false);
    ASSERT_EQ(2, output->GetSubMeshCount());
    EXPECT_EQ((std::vector<uint32_t>{4, 5, 6, 4, 6, 7}), Triangles(*output, 1));
    EXPECT_FLOAT_EQ(1.0f, Position(*output, 5).x);
    EXPECT_TRUE(output->GetBlendShapeData().channels.empty());
}

TEST_F(MeshCombinerTest, MergedSubMeshSpansEveryVertex)
{
    // The triangle leaves vertex 0 of each quad unused.
    Mesh* quad = MakeMesh(kQuad, {{kMeshTopologyTriangles, {1, 2, 3}}});
    Mesh* output = NewMesh("Out");
    CombineInstances instances(kMemTempAlloc);
    instances.push_back(Instance(quad));
    instances.push_back(Instance(quad));
    instances[1].transform.SetTranslate(Vector3f(5, 0, 0));
    CombineMeshes(instances, *output, true, true);
    ASSERT_EQ(1, output->GetSubMeshCount());
    const SubMesh& merged = output->GetSubMesh(0);
    EXPECT_EQ(0u, merged.firstVertex);
    // The triangles use vertices 1 to 7 only, but the range must cover all eight, so it cannot be
    // derived from the lowest and highest index.
    EXPECT_EQ(8u, merged.vertexCount);
    EXPECT_FLOAT_EQ(0.0f, merged.localAABB.GetMin().x) << "bounds of the referenced vertices";
    // The rightmost used vertex of the moved quad has x = 1 + 5 = 6.
    EXPECT_FLOAT_EQ(6.0f, merged.localAABB.GetMax().x);
}

TEST_F(MeshCombinerTest, MirroringMatrixReversesTheIndexList)
{
    Mesh* quad = MakeMesh(kQuad, {{kMeshTopologyTriangles, kQuadTriangles}});
    CombineInstances instances(kMemTempAlloc);
    instances.push_back(Instance(quad));
    // Scaling one axis by -1 turns each triangle's facing around. Reading 0, 1, 2, 0, 2, 3 from
    // back to front restores it and gives 3, 2, 0, 2, 1, 0.
    instances[0].transform.SetScale(Vector3f(-1, 1, 1));
    // The index order is reversed in both runs; the flag only decides whether the positions are
    // mirrored as well.
    for (bool useMatrices : {true, false})
    {
        Mesh* output = NewMesh("Out");
        CombineMeshes(instances, *output, true, useMatrices);
        EXPECT_EQ((std::vector<uint32_t>{3, 2, 0, 2, 1, 0}), Triangles(*output, 0)) << useMatrices;
        EXPECT_FLOAT_EQ(useMatrices ? -1.0f : 1.0f, Position(*output, 1).x);
    }
}

TEST_F(MeshCombinerTest, LightmapScaleOffsetMakesSecondCoordinates)
{
    Mesh* quad = MakeMesh(kQuad, {{kMeshTopologyTriangles, kQuadTriangles}});
    const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    quad->SetUVs(0, uv, 2, 4);
    CombineInstances instances(kMemTempAlloc);
    instances.push_back(Instance(quad));
    // The first two values scale and the last two offset. The corner (1, 1) becomes (0.5 * 1 +
    // 0.5, 0.5 * 1 + 0) = (1, 0.5).
    instances[0].lightmapScaleOffset = Vector4f(0.5f, 0.5f, 0.5f, 0.0f);
    Mesh* output = NewMesh("Out");
    CombineMeshes(instances, *output, true, false);
    // The source has only the first coordinate set, so the second one must be made from it while
    // the first stays as it was.
    ASSERT_TRUE(output->GetVertexData().HasChannel(kShaderChannelTexCoord1));
    EXPECT_FALSE(output->GetVertexData().HasChannel(kShaderChannelTexCoord2));
    float uv0[8], uv1[8];
    output->ExtractUVs(0, uv0, 2);
    output->ExtractUVs(1, uv1, 2);
    for (int v = 0; v < 4; ++v)
    {
        EXPECT_FLOAT_EQ(uv[v * 2], uv0[v * 2]);
        EXPECT_FLOAT_EQ(0.5f + 0.5f * uv[v * 2], uv1[v * 2]);
        EXPECT_FLOAT_EQ(0.5f * uv[v * 2 + 1], uv1[v * 2 + 1]);
    }
}

TEST_F(MeshCombinerTest, OutputGoesThirtyTwoBitWhenAnInputIsOrVerticesExceedSixteenBits)
{
    // Eight vertices would fit in 16 bits; the one wide input is enough to make the output wide.
    Mesh* small = MakeMesh(kQuad, {{kMeshTopologyTriangles, kQuadTriangles}});
    Mesh* wide = MakeMesh(kQuad, {{kMeshTopologyTriangles, kQuadTriangles}}, kIndexFormat32);
    CombineInstances instances(kMemTempAlloc);
    instances.push_back(Instance(small));
    instances.push_back(Instance(wide));
    Mesh* output = NewMesh("Out");
    CombineMeshes(instances, *output, true, false);
    EXPECT_EQ(kIndexFormat32, output->GetIndexFormat());

    // Two 16-bit meshes of 40000 vertices each: the second one's indices
    // pass 65535 and must survive.
    std::vector<float> positions(40000 * 3, 0.0f);
    for (uint32_t v = 0; v < 40000; ++v)
        positions[v * 3] = (float)v;
    Mesh* big = MakeMesh(positions, {{kMeshTopologyTriangles, {0, 39998, 39999}}});
    instances.clear();
    instances.push_back(Instance(big));
    instances.push_back(Instance(big));
    CombineMeshes(instances, *output, true, false);
    EXPECT_EQ(kIndexFormat32, output->GetIndexFormat());
    // The second copy is raised by 40000, so its last index is 79999. Cut to 16 bits it would be
    // 14463.
    EXPECT_EQ((std::vector<uint32_t>{0, 39998, 39999, 40000, 79998, 79999}), Triangles(*output, 0));
}

TEST_F(MeshCombinerTest, StripSubMeshGivesAllItsTriangles)
{
    Mesh* strip = MakeMesh({0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0, 2, 0, 0, 2, 1, 0},
                           {{kMeshTopologyTriangleStrip, {0, 1, 2, 3, 4, 5}}});
    CombineInstances instances(kMemTempAlloc);
    instances.push_back(Instance(strip));
    instances.push_back(Instance(strip));
    Mesh* output = NewMesh("Out");
    CombineMeshes(instances, *output, true, false);
    // The source strip read as a list is the expected result, so the test does not depend on how
    // the winding of alternate triangles is kept.
    const std::vector<uint32_t> once = Triangles(*strip, 0);
    // A strip of six indices holds four triangles, which take 12 indices as a list.
    ASSERT_EQ(12u, once.size());
    const std::vector<uint32_t> both = Triangles(*output, 0);
    ASSERT_EQ(24u, both.size());
    for (size_t i = 0; i < 12; ++i)
    {
        EXPECT_EQ(once[i], both[i]);
        // The first strip brings six vertices, so the second one's indices are raised by 6.
        EXPECT_EQ(once[i] + 6, both[12 + i]);
    }
}

TEST_F(MeshCombinerTest, CombiningIntoAnInputOrUnreadableMeshIsRefused)
{
    Mesh* quad = MakeMesh(kQuad, {{kMeshTopologyTriangles, kQuadTriangles}});
    Mesh* other = MakeMesh(kQuad, {{kMeshTopologyTriangles, {0, 1, 2}}});
    CombineInstances instances(kMemTempAlloc);
    instances.push_back(Instance(other));
    // The output is the second input, so looking at the first instance alone would miss it.
    instances.push_back(Instance(quad));
    CombineMeshes(instances, *quad, true, false);
    EXPECT_EQ(1, LogCapture::Count("Cannot combine into a mesh that is also in the CombineInstances input: TestMesh"));
    // The refused call must leave the quad's own two triangles in place.
    EXPECT_EQ(kQuadTriangles, Triangles(*quad, 0));

    Mesh* locked = NewMesh("Locked");
    // The inputs are fine here, so the refusal can only come from the output, which has to stay
    // empty.
    locked->SetIsReadable(false);
    CombineMeshes(instances, *locked, true, false);
    EXPECT_EQ(1, LogCapture::Count("Cannot combine into mesh that does not allow access: Locked"));
    EXPECT_EQ(0u, locked->GetVertexCount());
}

TEST_F(MeshCombinerTest, NormalsFollowTheMatrixScaleClass)
{
    Mesh* quad = MakeMesh(kQuad, {{kMeshTopologyTriangles, kQuadTriangles}});
    const float r = std::sqrt(0.5f);
    // Three normals have unit length and the last has length 2, which shows whether lengths are
    // kept or reset.
    const Vector3f normals[4] = {Vector3f(r, r, 0), Vector3f(r, r, 0), Vector3f(r, r, 0), Vector3f(0, 0, 2)};
    quad->SetNormals(normals, 4);
    // Normals follow the inverse transpose, not the matrix itself: scaling x by 2 turns (r, r, 0)
    // into (r / 2, r, 0), which normalizes to (1, 2, 0) / sqrt(5). A uniform scale keeps the
    // direction, and the length must stay 2 rather than become 6.
    struct Case
    {
        Vector3f scale;
        Vector3f expected0;
        float length3;
    } cases[] = {
        {Vector3f(2, 1, 1), Vector3f(1 / std::sqrt(5.0f), 2 / std::sqrt(5.0f), 0), 1.0f}, // non-uniform: unit length
        {Vector3f(3, 3, 3), Vector3f(r, r, 0), 2.0f},                                     // uniform: source length kept
    };
    for (const Case& c : cases)
    {
        CombineInstances instances(kMemTempAlloc);
        instances.push_back(Instance(quad));
        instances[0].transform.SetScale(c.scale);
        Mesh* output = NewMesh("Out");
        CombineMeshes(instances, *output, true, true);
        Vector3f out[4];
        output->ExtractNormals(out);
        EXPECT_NEAR(c.expected0.x, out[0].x, 1e-5f);
        EXPECT_NEAR(c.expected0.y, out[0].y, 1e-5f);
        EXPECT_NEAR(c.length3, std::sqrt(out[3].x * out[3].x + out[3].y * out[3].y + out[3].z * out[3].z), 1e-5f);
    }
}

TEST_F(MeshCombinerTest, BoneIndicesAreRaisedByEarlierBindPoses)
{
    const Matrix4x4f identity(Matrix4x4f::kIdentity);
    auto skinned = [&](int bones, uint32_t rootHash) {
        Mesh* mesh = MakeMesh(kQuad, {{kMeshTopologyTriangles, kQuadTriangles}});
        std::vector<Matrix4x4f> poses(bones, identity);
        mesh->SetBindposes(poses.data(), bones);
        BoneWeights4 w[4];
        for (int v = 0; v < 4; ++v)
        {
            w[v].weight[0] = 1;
            // Bones repeat over the four vertices: 0, 1, 0, 1 with two bones and 0, 1, 2, 0 with
            // three.
            w[v].boneIndex[0] = v % bones;
        }
        mesh->SetBoneWeights(w, 4);
        mesh->SetRootBoneNameHash(rootHash);
        return mesh;
    };
    Mesh* plain = MakeMesh(kQuad, {{kMeshTopologyTriangles, kQuadTriangles}});
    CombineInstances instances(kMemTempAlloc);
    instances.push_back(Instance(skinned(2, 11)));
    instances.push_back(Instance(plain));
    instances.push_back(Instance(skinned(3, 22)));
    Mesh* output = NewMesh("Out");
    CombineMeshes(instances, *output, true, false);
    // One mesh with skin is enough to give all 12 vertices an entry, including the four of the
    // plain mesh.
    ASSERT_EQ(12u, output->GetSkin().size());
    EXPECT_EQ(5u, output->GetBindPose().size());
    // No input sets bone name hashes, yet the output holds one for each of its five bind poses.
    EXPECT_EQ(5u, output->GetBoneNameHashes().size());
    // The first skinned instance decides the root bone, so 22 is not used.
    EXPECT_EQ(11u, output->GetRootBoneNameHash());
    // The plain mesh brings no bind poses, so the last instance is raised by 2 and its bones 0, 1,
    // 2, 0 become 2, 3, 4, 2.
    const int32_t expected[12] = {0, 1, 0, 1, 0, 0, 0, 0, 2, 3, 4, 2};
    for (int v = 0; v < 12; ++v)
        EXPECT_EQ(expected[v], output->GetSkin()[v].boneIndex[0]) << v;
    // Vertex 5 belongs to the plain mesh; its bone index of 0 carries no weight.
    EXPECT_EQ(0.0f, output->GetSkin()[5].weight[0]);
}

}  // namespace mesh_combiner_tests
