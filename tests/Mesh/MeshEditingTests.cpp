/*
 * Edits small meshes on the CPU side and reads the result back: vertices, channels, indices, skin
 * weights, bounds, copies, ids and listeners. Refused calls are checked by their logged message,
 * often together with the state they must leave unchanged. Message counts add up within a test, so
 * a second refusal of the same kind is expected as 2. Several tests depend on the order of their
 * edits, since bounds and bone boxes are cached and refreshed only by certain calls.
 */
#include <cmath>
#include <cstring>
#include <vector>
#include <gtest/gtest.h>

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshStrips.h"
#include "Runtime/Math/Vector4.h"
#include "tests/Mesh/MeshTestSupport.h"

namespace
{
typedef MeshTest MeshEditingTest;

// Copies into a std::vector so a result can be compared with a braced list in one expectation.
std::vector<uint32_t> ToVector(const dynamic_array<uint32_t>& a)
{
    return std::vector<uint32_t>(a.begin(), a.end());
}
} // namespace

TEST_F(MeshEditingTest, SetVerticesChecksTheTriangles)
{
    Mesh* mesh = MakeMesh({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {{kMeshTopologyTriangles, {0, 1, 3}}});
    const Vector3f three[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0)};
    // The triangle uses index 3, so at least four vertices are needed; three are refused and the
    // old four stay.
    mesh->SetVertices(three, 3);
    EXPECT_EQ(LogCapture::Count("Mesh.vertices is too small."), 1);
    EXPECT_EQ(mesh->GetVertexCount(), 4u);

    const Vector3f five[5] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(2, 2, 0), Vector3f(0, 2, 0),
                              Vector3f(4, 4, 0)};
    mesh->SetVertices(five, 5);
    EXPECT_EQ(mesh->GetVertexCount(), 5u);
    EXPECT_EQ(mesh->GetLocalAABB().GetMax().x, 4.0f) << "a new count recalculates the bounds";
    const Vector3f moved[5] = {Vector3f(0, 0, 0), Vector3f(8, 0, 0), Vector3f(2, 2, 0), Vector3f(0, 2, 0),
                               Vector3f(4, 4, 0)};
    // x = 8 now lies outside the stored maximum of 4. Moving vertices without changing their
    // number needs an explicit RecalculateBounds.
    mesh->SetVertices(moved, 5);
    EXPECT_EQ(mesh->GetLocalAABB().GetMax().x, 4.0f) << "the same count keeps them";
}

TEST_F(MeshEditingTest, ChannelSettersCheckTheirLength)
{
    Mesh* mesh = MakeMesh({0, 0, 0, 1, 0, 0, 1, 1, 0}, {{kMeshTopologyTriangles, {0, 1, 2}}});
    const Vector3f normals[2] = {};
    // Two normals for three vertices: a channel array must match the vertex count exactly.
    mesh->SetNormals(normals, 2);
    EXPECT_EQ(LogCapture::CountExactly("Mesh.normals is out of bounds. The supplied array needs to be the same size as "
                                       "the Mesh.vertices array."),
              1);
    const float uvs[4] = {};
    // The set index counts from 0 while the message counts from 1, so index 2 is reported as uv3.
    mesh->SetUVs(2, uvs, 2, 2);
    EXPECT_EQ(LogCapture::Count("Mesh.uv3 is out of bounds."), 1);
    const float uv3[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    mesh->SetUVs(1, uv3, 3, 3);
    EXPECT_EQ(mesh->GetVertexData().GetChannel(kShaderChannelTexCoord1).dimension, 3);
    float back[9] = {};
    mesh->ExtractUVs(1, back, 3);
    EXPECT_EQ(back[8], 9.0f);
    // A null array with a count of 0 is not an error: it removes the channel from the layout.
    mesh->SetUVs(1, nullptr, 3, 0);
    EXPECT_FALSE(mesh->GetVertexData().HasChannel(kShaderChannelTexCoord1));
}

TEST_F(MeshEditingTest, SetIndicesChecksAndShiftsLaterSubMeshes)
{
    Mesh* mesh = MakeMesh({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0},
                          {{kMeshTopologyTriangles, {0, 1, 2}}, {kMeshTopologyTriangles, {0, 2, 3}},
                           {kMeshTopologyTriangles, {1, 2, 3}}});
    const uint16_t four[4] = {0, 1, 2, 3};
    // Four indices are no whole number of triangles but exactly one quad, so the same array is
    // refused here and accepted just below.
    EXPECT_FALSE(mesh->SetIndices(four, 4, 1, kMeshTopologyTriangles, Mesh::kIndices16Bit, 0));
    EXPECT_EQ(LogCapture::Count("must be a multiple of 3"), 1);
    EXPECT_TRUE(mesh->SetIndices(four, 4, 1, kMeshTopologyQuads, Mesh::kIndices16Bit, 0));
    // Without kIndices16Bit the array is read as 32-bit indices, as the uint32_t arrays below rely
    // on.
    EXPECT_FALSE(mesh->SetIndices(nullptr, 3, 0, kMeshTopologyTriangles, 0, 0));
    EXPECT_EQ(LogCapture::Count("failed setting triangles. triangles is NULL"), 1);
    EXPECT_FALSE(mesh->SetIndices(four, 3, 5, kMeshTopologyTriangles, Mesh::kIndices16Bit, 0));
    EXPECT_EQ(LogCapture::Count("Submesh index is out of bounds."), 1);
    const uint32_t far[3] = {0, 1, 9};
    // Index 9 does not exist among four vertices; the whole call is refused, not just that index.
    EXPECT_FALSE(mesh->SetIndices(far, 3, 0, kMeshTopologyTriangles, 0, 0));
    EXPECT_EQ(LogCapture::Count("IndexCount: 3, VertexCount: 4"), 1);
    // An index and the base vertex beyond the vertices together, also where
    // their 32-bit sum would wrap around to a small number.
    const uint32_t wrapping[3] = {0xFFFFFFFFu, 0, 1};
    // 0xFFFFFFFF plus the base vertex 1 wraps to 0 in 32 bits, which a plain comparison with 4
    // would let through.
    EXPECT_FALSE(mesh->SetIndices(wrapping, 3, 0, kMeshTopologyTriangles, 0, 1));
    EXPECT_EQ(LogCapture::Count("IndexCount: 3, VertexCount: 4"), 2);

    const uint32_t six[6] = {0, 1, 2, 0, 2, 3};
    const uint32_t before = mesh->GetSubMesh(2).firstByte;
    ASSERT_TRUE(mesh->SetIndices(six, 6, 1, kMeshTopologyTriangles, 0, 0));
    // Submesh 1 held the four quad indices, as the refused calls changed nothing. Growing it to
    // six moves the next submesh by two indices of two bytes, 4 bytes in all.
    EXPECT_EQ(mesh->GetSubMesh(2).firstByte, before + 2 * 2);
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    ASSERT_TRUE(mesh->GetTriangles(triangles, 2, false));
    EXPECT_EQ(ToVector(triangles), (std::vector<uint32_t>{1, 2, 3})) << "the later submesh keeps its indices";
}

TEST_F(MeshEditingTest, TrianglesOfStripsQuadsAndLines)
{
    const uint16_t strip[4] = {0, 1, 2, 3};
    dynamic_array<uint32_t> out(kMemTempAlloc);
    AppendStripAsTriangles(strip, 4, out);
    // Every second window is flipped to keep the winding: (1, 2, 3) comes out as (2, 1, 3).
    EXPECT_EQ(ToVector(out), (std::vector<uint32_t>{0, 1, 2, 2, 1, 3}));
    // AppendStripAsTriangles adds to what the array holds, so it is emptied between the two
    // strips.
    out.clear();
    const uint16_t degenerate[4] = {0, 0, 1, 2};
    AppendStripAsTriangles(degenerate, 4, out);
    // The window (0, 0, 1) is dropped but still counts for the flipping: (0, 1, 2) is the second
    // window and becomes (1, 0, 2).
    EXPECT_EQ(ToVector(out), (std::vector<uint32_t>{1, 0, 2}));

    Mesh* mesh = MakeMesh({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0},
                          {{kMeshTopologyQuads, {0, 1, 2, 3}}, {kMeshTopologyLines, {0, 1}}});
    // GetTriangles replaces the old contents instead of appending: the three indices left from the
    // strip are gone from the result.
    ASSERT_TRUE(mesh->GetTriangles(out, 0, false));
    EXPECT_EQ(ToVector(out), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_FALSE(mesh->GetTriangles(out, 1, false));
    EXPECT_EQ(LogCapture::Count("Failed getting triangles. Submesh topology is lines or points."), 1);
    // The failed call also empties the array, so no triangles of the earlier submesh remain in it.
    EXPECT_TRUE(out.empty());
}

// The edges (1, 0, 0) and (0, 1, 0) have the cross product (0, 0, 1), which all three vertices
// take as their normal.
TEST_F(MeshEditingTest, NormalsOfOneTriangle)
{
    Mesh* mesh = MakeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {{kMeshTopologyTriangles, {0, 1, 2}}});
    mesh->RecalculateNormals();
    Vector3f normals[3];
    mesh->ExtractNormals(normals);
    for (const Vector3f& n : normals)
        EXPECT_TRUE(n.x == 0 && n.y == 0 && n.z == 1);
}

TEST_F(MeshEditingTest, BoneWeightsAndTheirLength)
{
    Mesh* mesh = MakeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {{kMeshTopologyTriangles, {0, 1, 2}}});
    const float uvs[6] = {0, 0, 1, 0, 0, 1};
    // The texture coordinates go in before the weights so that the stream split has data to move.
    mesh->SetUVs(0, uvs, 2, 3);
    BoneWeights4 weights[3];
    EXPECT_FALSE(mesh->SetBoneWeights(weights, 2));
    EXPECT_EQ(LogCapture::Count("Mesh.boneWeights is out of bounds."), 1);
    EXPECT_TRUE(mesh->SetBoneWeights(weights, 3));
    // Stream 0 keeps the position alone, and the texture coordinates move to stream 1.
    EXPECT_EQ(mesh->GetVertexData().GetStream(0).channelMask, 1u) << "skinned meshes split their streams";
    EXPECT_EQ(mesh->GetVertexData().GetStream(1).channelMask, 1u << kShaderChannelTexCoord0);
    float back[6] = {};
    mesh->ExtractUVs(0, back, 2);
    EXPECT_EQ(back[5], 1.0f) << "the split keeps the data";
    // Null with a count of 0 removes the skin and counts as success.
    EXPECT_TRUE(mesh->SetBoneWeights(nullptr, 0));
    EXPECT_TRUE(mesh->GetSkin().empty());
}

TEST_F(MeshEditingTest, ClearKeepsTheBoundsAndOptionallyTheLayout)
{
    Mesh* mesh = MakeMesh({0, 0, 0, 2, 0, 0, 0, 2, 0}, {{kMeshTopologyTriangles, {0, 1, 2}}});
    mesh->RecalculateBounds();
    mesh->Clear(true);
    EXPECT_EQ(mesh->GetVertexCount(), 0u);
    // The layout survives without vertices: the position bit is still set in the channel mask.
    // Clear(false) below drops that as well.
    EXPECT_EQ(mesh->GetVertexData().GetChannelMask(), 1u);
    EXPECT_EQ(mesh->GetTotalIndexCount(), 0u);
    EXPECT_EQ(mesh->GetLocalAABB().GetMax().x, 2.0f) << "bounds are left as they were";
    mesh->Clear(false);
    EXPECT_EQ(mesh->GetVertexData().GetChannelMask(), 0u);
}

TEST_F(MeshEditingTest, ClearDropsTheSkinWeightsButKeepsTheBindPoses)
{
    Mesh* mesh = MakeMesh({0, 0, 0, 2, 0, 0, 0, 2, 0}, {{kMeshTopologyTriangles, {0, 1, 2}}});
    const Matrix4x4f poses[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    mesh->SetBindposes(poses, 2);
    BoneWeights4 weights[3] = {};
    ASSERT_TRUE(mesh->SetBoneWeights(weights, 3));
    // The second pass clears a mesh that is already empty, so the bind poses have to survive both
    // calls in turn.
    for (bool keepLayout : {true, false})
    {
        mesh->Clear(keepLayout);
        EXPECT_TRUE(mesh->GetSkin().empty());
        EXPECT_EQ(mesh->GetBindPose().size(), 2u) << keepLayout;
    }
}

TEST_F(MeshEditingTest, InstantiatingNeverResetsAMeshThatHasVertices)
{
    Mesh* owner = NewMesh("Owner");
    // An uploaded unreadable mesh: vertices without their CPU block.
    Mesh* shared = MakeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {{kMeshTopologyTriangles, {0, 1, 2}}});
    // Drops the bytes but keeps the vertex count and layout. Emptiness must therefore be judged by
    // the count: a test for missing data would take this mesh for an empty one and reuse it.
    shared->GetWritableVertexData().FreeData();
    Mesh* copy = Mesh::InstantiateForComponent(shared, *owner);
    EXPECT_NE(copy, shared);
    EXPECT_EQ(shared->GetVertexCount(), 3u) << "the shared mesh is left alone";
    EXPECT_STREQ(shared->GetName(), "TestMesh");
    // The copy remembers the instance id of the object it was made for.
    EXPECT_EQ(copy->GetInstantiatedForID(), owner->GetInstanceID());
    EXPECT_EQ(copy->GetVertexCount(), 3u) << "the copy has the layout, without data";
    EXPECT_EQ(LogCapture::Count("Corrupt vertex data"), 0);

    Mesh* empty = NewMesh("Empty");
    // The same pointer comes back, and the reused mesh takes the owner's name.
    EXPECT_EQ(Mesh::InstantiateForComponent(empty, *owner), empty) << "a mesh without vertices is reused";
    EXPECT_STREQ(empty->GetName(), "Owner");
}

// Id 0 means that none is held. Awakening takes an id only if the mesh has none, and destruction
// frees it for reuse, so an id identifies a mesh only while that mesh lives.
TEST_F(MeshEditingTest, MeshIdsAreTakenOnAwakeAndGivenBackAtDestruction)
{
    Mesh* first = NewMesh("First");
    Mesh* second = NewMesh("Second");
    EXPECT_EQ(0u, first->GetMeshID()) << "no id before the mesh is awoken";
    first->AwakeAfterLoad(kDefaultAwakeFromLoad);
    second->AwakeAfterLoad(kDefaultAwakeFromLoad);
    // Saved in a local because the mesh is gone when the id is compared for the last time.
    const uint32_t id = first->GetMeshID();
    EXPECT_NE(0u, id);
    EXPECT_NE(0u, second->GetMeshID());
    EXPECT_NE(id, second->GetMeshID());
    first->AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(id, first->GetMeshID()) << "a mesh keeps the id it holds";

    DestroyObject(first);
    Mesh* third = NewMesh("Third");
    third->AwakeAfterLoad(kDefaultAwakeFromLoad);
    // The second mesh still holds its own id, so the freed one is handed out ahead of any unused
    // number.
    EXPECT_EQ(id, third->GetMeshID()) << "the freed id is the next one handed out";
}

namespace
{
struct CountingListener : MeshListener
{
    void OnMeshDestroyed(Mesh&) override { ++destroyed; }
    // Reads the bounds from inside the callback, so lastMaxX shows whether the mesh had already
    // stored the new box when it notified.
    void OnMeshBoundsChanged(Mesh& mesh) override
    {
        ++boundsChanged;
        lastMaxX = mesh.GetLocalAABB().GetMax().x;
    }
    int destroyed = 0, boundsChanged = 0;
    float lastMaxX = 0.0f;
};
} // namespace

TEST_F(MeshEditingTest, ListenersHearOfBoundsChangesAndOfTheMeshGoingAway)
{
    Mesh* mesh = MakeMesh({0, 0, 0, 2, 0, 0, 0, 2, 0}, {{kMeshTopologyTriangles, {0, 1, 2}}});
    CountingListener stays, leaves;
    mesh->AddListener(stays);
    mesh->AddListener(leaves);
    const Vector3f wider[3] = {{0, 0, 0}, {5, 0, 0}, {0, 2, 0}};
    // The count stays at three, so this call alone keeps the bounds; RecalculateBounds is what
    // moves the maximum to 5.
    mesh->SetVertices(wider, 3);
    mesh->RecalculateBounds();
    EXPECT_EQ(stays.lastMaxX, 5.0f) << "told after the new bounds are in place";
    // The exact number of notifications so far is left open; later checks compare against this
    // value.
    const int afterRecalculate = stays.boundsChanged;
    EXPECT_GE(afterRecalculate, 1);
    EXPECT_EQ(leaves.boundsChanged, afterRecalculate);

    leaves.Unlink();
    mesh->RecalculateSubMeshBounds(0);
    // Recalculating the bounds of one submesh notifies exactly once.
    EXPECT_EQ(stays.boundsChanged, afterRecalculate + 1);
    EXPECT_EQ(leaves.boundsChanged, afterRecalculate) << "unlinked listeners hear nothing more";
    DestroyObject(mesh);
    EXPECT_EQ(stays.destroyed, 1);
    // Destruction unlinks the listener as well, so one that outlives its mesh is not left in a
    // list that no longer exists.
    EXPECT_FALSE(stays.IsLinked());
    EXPECT_EQ(leaves.destroyed, 0);
}

// Vertices 0 and 1 belong to bone 0 and vertex 2 to bone 1. The second pose moves by 10 in x, so
// vertex (0, 2, 0) lands at (10, 2, 0) in that bone's box, while bone 0 reaches x = 2.
TEST_F(MeshEditingTest, BoneBoundsFollowBindPosesAndAreDroppedOnGeometryChanges)
{
    Mesh* mesh = MakeMesh({0, 0, 0, 2, 0, 0, 0, 2, 0}, {{kMeshTopologyTriangles, {0, 1, 2}}});
    Matrix4x4f poses[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    poses[1].SetTranslate(Vector3f(10, 0, 0));
    mesh->SetBindposes(poses, 2);
    BoneWeights4 weights[3] = {};
    for (BoneWeights4& w : weights)
        w.weight[0] = 1.0f;
    weights[2].boneIndex[0] = 1;
    ASSERT_TRUE(mesh->SetBoneWeights(weights, 3));
    ASSERT_EQ(mesh->GetBoneBounds().size(), 2u);
    EXPECT_EQ(mesh->GetBoneBounds()[0].maximum.x, 2.0f);
    EXPECT_EQ(mesh->GetBoneBounds()[1].minimum.x, 10.0f) << "a bone's box is in its bind pose's space";
    EXPECT_EQ(mesh->GetBoneBounds()[1].maximum.y, 2.0f);

    // Vertices moved behind the mesh's back: the cached boxes stay until a
    // change of vertices or indices is announced, and either drops them.
    for (bool indices : {false, true})
    {
        uint32_t stride = 0;
        // Vertex 1 is the one that sets the maximum x of bone 0, so a stale box is visible at
        // once.
        float* x = reinterpret_cast<float*>(mesh->GetWritableVertexData().GetChannelData(kShaderChannelVertex, 1, stride));
        *x = indices ? 5.0f : 4.0f;
        EXPECT_EQ(mesh->GetBoneBounds()[0].maximum.x, indices ? 4.0f : 2.0f);
        // The first pass announces only vertices, the second only indices. The values go from 2 to
        // 4 and then from 4 to 5, each time only after this call.
        mesh->SetChannelsDirty(indices ? 0 : 1u << kShaderChannelVertex, indices);
        EXPECT_EQ(mesh->GetBoneBounds()[0].maximum.x, indices ? 5.0f : 4.0f) << indices;
    }

    // Two bind poses allow the indices 0 and 1. The setter accepts index 2 all the same; the
    // mistake shows as an empty list of boxes and one logged error.
    weights[1].boneIndex[0] = 2;
    ASSERT_TRUE(mesh->SetBoneWeights(weights, 3));
    EXPECT_TRUE(mesh->GetBoneBounds().empty());
    EXPECT_EQ(LogCapture::Count("Bone index is not within the number of bones."), 1);
}

// Only three-float normals are transformed; a normal stored in another
// format is copied as it is, and never read past its own bytes.
TEST_F(MeshEditingTest, CopyTransformedTurnsOnlyThreeFloatNormals)
{
    struct Case
    {
        VertexChannelFormat normal;
        // Whether the normal is expected to change; otherwise its bytes must arrive untouched.
        bool transformed;
    };
    const Case cases[] = {
        {{kVertexFormatFloat, 3}, true},
        {{kVertexFormatFloat, 2}, false},
        {{kVertexFormatFloat, 1}, false},
        {{kVertexFormatFloat16, 4}, false},
    };
    Matrix4x4f matrix;
    // An uneven scale tells a correct normal transform from a plain one: multiplying by the matrix
    // itself would double x instead of halving it.
    matrix.SetScale(Vector3f(2, 1, 1));
    const float r = 1.0f / std::sqrt(2.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "normal dimension " << (int)c.normal.dimension << " format "
                                        << (int)c.normal.format);
        Mesh* source = MakeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {{kMeshTopologyTriangles, {0, 1, 2}}});
        VertexChannelFormats formats;
        memcpy(formats, GetDefaultChannelFormats(), sizeof(formats));
        formats[kShaderChannelNormal] = c.normal;
        // Position and normal alone in one stream, the normal last, so a
        // read of twelve bytes at the last vertex runs past the buffer.
        VertexStreamMasks streams = {};
        const uint32_t normal = 1u << kShaderChannelNormal;
        streams[0] = 1u | normal;
        ASSERT_TRUE(source->ResizeVertices(3, 1u | normal, normal, formats, streams));
        uint32_t stride = 0;
        uint8_t* p = source->GetWritableVertexData().GetChannelData(kShaderChannelNormal, 0, stride);
        ASSERT_NE(p, nullptr);
        // Bytes of one normal: 12, 8 and 4 for the float cases, and 8 for four half floats.
        const size_t size = (size_t)c.normal.dimension * (c.normal.format == kVertexFormatFloat ? 4 : 2);
        const float values[3] = {r, r, 0};
        for (int v = 0; v < 3; ++v)
            if (c.normal.format == kVertexFormatFloat)
                memcpy(p + v * stride, values, size);
            else
                memset(p + v * stride, 0x3C, size);
        // Collects only the normal bytes of each vertex, skipping the positions between them, so
        // that source and copy compare even if their strides differ.
        std::vector<uint8_t> before;
        for (int v = 0; v < 3; ++v)
            before.insert(before.end(), p + v * stride, p + v * stride + size);

        Mesh* copy = NewMesh("Copy");
        copy->CopyTransformed(*source, matrix);
        ASSERT_EQ(copy->GetVertexCount(), 3u);
        const VertexData& data = copy->GetVertexData();
        // The copy must keep the stored format; the byte comparison below relies on size fitting
        // both meshes.
        ASSERT_EQ(data.GetChannel(kShaderChannelNormal).format, c.normal.format);
        ASSERT_EQ(data.GetChannel(kShaderChannelNormal).dimension, c.normal.dimension);
        uint32_t copyStride = 0;
        const uint8_t* q = data.GetChannelData(kShaderChannelNormal, 0, copyStride);
        ASSERT_NE(q, nullptr);
        if (c.transformed)
        {
            Vector3f n;
            // Takes the last vertex, whose normal ends the stream. Twelve bytes are right here
            // because only the three-float case gets this far.
            memcpy(&n, q + 2 * copyStride, 12);
            // The inverse transpose halves x before renormalising.
            const float length = std::sqrt(0.25f + 1.0f);
            // (r, r, 0) becomes (r / 2, r, 0). The common factor r cancels on normalising, leaving
            // (0.5, 1, 0) / 1.118, about (0.447, 0.894, 0).
            EXPECT_NEAR(n.x, 0.5f / length, 1e-5f);
            EXPECT_NEAR(n.y, 1.0f / length, 1e-5f);
            EXPECT_EQ(n.z, 0.0f);
        }
        else
        {
            std::vector<uint8_t> after;
            for (int v = 0; v < 3; ++v)
                after.insert(after.end(), q + v * copyStride, q + v * copyStride + size);
            EXPECT_EQ(after, before);
        }
        Vector3f positions[3];
        copy->ExtractVertices(positions);
        // Positions are transformed whatever the normal's format: x = 1 doubles to 2.
        EXPECT_EQ(positions[1].x, 2.0f);
    }
}
