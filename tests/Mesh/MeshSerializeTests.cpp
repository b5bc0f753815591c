/*
 * Checks that meshes and vertex data survive being stored and read back, including old layouts and
 * damaged input. Small structs with their own Transfer methods carry the type and field names of
 * the real classes, so a test can write bytes that Mesh or VertexData then reads as its own. Plain
 * binary trips go through ReadStoredVertexData, WriteMesh and ReadMesh, while the old mesh layouts
 * go through a type tree written along with the bytes. Messages held by LogCapture are part of the
 * expected results, because refused input has to be reported as well as left out.
 */
#include <cstring>
#include <gtest/gtest.h>

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/SerializedStateCopy.h"
#include "Runtime/Serialize/TransferInstantiation.h"
#include "tests/Mesh/MeshTestSupport.h"
#include "tests/Support/StoredForm.h"

namespace
{
// An alias is enough here: the tests get their own suite name while SetUp and TearDown of MeshTest
// run around each of them.
typedef MeshTest MeshSerializeTest;

// Vertex data as stored, with records and a byte count of the test's choice.
struct StoredVertexData
{
    // The defaults describe three vertices with a position only: mask bit 0, and 3 vertices of
    // three 4-byte floats give 36 bytes.
    SInt32 channels = 1;
    UInt32 vertexCount = 3;
    dynamic_array<ChannelInfoSerialized> records{kMemTempAlloc};
    UInt32 dataSize = 36;
    dynamic_array<UInt8> bytes{kMemTempAlloc};
    static const char* GetTypeString() { return "VertexData"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(channels, "m_CurrentChannels");
        transfer.Transfer(vertexCount, "m_VertexCount");
        transfer.Transfer(records, "m_Channels");
        transfer.Align();
        transfer.TransferTypeless(&dataSize, "m_DataSize");
        // The block is sized here and not at construction because tests change dataSize
        // afterwards. The bytes written then match the announced size, and their values are all
        // zero since the tests look only at the layout.
        bytes.resize_initialized(dataSize, (UInt8)0);
        transfer.TransferTypelessData(dataSize, bytes.data());
    }
};

// Writes the stored form to memory and lets VertexData read the same bytes. Both roots use the
// name "VertexData", and the fields in StoredVertexData::Transfer have to keep the order and
// widths the reader expects.
void ReadStoredVertexData(StoredVertexData& stored, VertexData& data)
{
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    MemoryCacheWriter writer(bytes);
    BinaryStreamWriter out;
    out.GetCachedWriter().InitWrite(writer);
    out.TransferRoot(stored, "VertexData");
    // Writing is completed before bytes.size() is taken below as the length to read.
    out.GetCachedWriter().CompleteWriting();
    MemoryCacheReader reader(bytes);
    BinaryStreamReader in;
    in.GetCachedReader().InitRead(reader, 0, bytes.size());
    in.TransferRoot(data, "VertexData");
    in.GetCachedReader().End();
}

// Builds a stored form in which only record 0 describes a channel; the other records are zero, so
// their dimension of 0 marks them as absent. The mask and vertex count keep their defaults, and
// the data size is taken as given, so a caller can make it disagree with the layout.
StoredVertexData PositionsRecord(uint8_t format, uint8_t dimension, UInt32 dataSize, int recordCount = 8)
{
    StoredVertexData stored;
    stored.records.resize_initialized(recordCount, ChannelInfoSerialized{0, 0, 0, 0});
    // With a record count of 0 there is no first element to assign.
    if (recordCount > 0)
        stored.records[0] = ChannelInfoSerialized{0, 0, format, dimension};
    stored.dataSize = dataSize;
    return stored;
}

// A mesh of the layout older files hold: per-channel arrays (version 5)
// and submeshes with a strip flag (version 1).
struct OldSubMesh
{
    // The strip flag is a whole 32-bit value here, where the current SubMesh holds a topology.
    UInt32 firstByte = 0, indexCount = 0, isTriStrip = 0;
    static const char* GetTypeString() { return "SubMesh"; }
    template<class T>
    void Transfer(T& transfer)
    {
        // The version is stored with the type and is what tells the reader to convert the strip
        // flag.
        transfer.SetVersion(1);
        transfer.Transfer(firstByte, "firstByte");
        transfer.Transfer(indexCount, "indexCount");
        transfer.Transfer(isTriStrip, "isTriStrip");
    }
};

struct OldMesh
{
    core::string m_Name = "old";
    dynamic_array<OldSubMesh> m_SubMeshes{kMemTempAlloc};
    dynamic_array<UInt8> m_IndexBuffer{kMemTempAlloc};
    dynamic_array<Vector3f> m_Vertices{kMemTempAlloc};
    dynamic_array<Vector2f> m_UV{kMemTempAlloc};
    dynamic_array<UInt32> m_Colors{kMemTempAlloc};
    static const char* GetTypeString() { return "Mesh"; }
    template<class T>
    void Transfer(T& transfer)
    {
        // Version 5 marks the layout with one array per channel, which the reader has to gather
        // into a single vertex block.
        transfer.SetVersion(5);
        TRANSFER(m_Name);
        TRANSFER(m_SubMeshes);
        TRANSFER(m_IndexBuffer);
        // The index buffer is an array of bytes and can end off a four-byte boundary, as six bytes
        // of 16-bit indices do, so padding follows before the next array.
        transfer.Align();
        TRANSFER(m_Vertices);
        TRANSFER(m_UV);
        transfer.Transfer(m_Colors, "m_Colors");
    }
};
// A compressed mesh as older data may store it: the flag without any
// "m_CompressedMesh" field.
struct CompressedWithoutStreams
{
    core::string m_Name = "partial";
    UInt8 m_MeshCompression = 1;
    static const char* GetTypeString() { return "Mesh"; }
    template<class T>
    void Transfer(T& transfer)
    {
        // Version 8 keeps the reader off the conversion for per-channel arrays, so the result
        // depends on the compression flag alone.
        transfer.SetVersion(8);
        TRANSFER(m_Name);
        TRANSFER(m_MeshCompression);
        // A single byte was written last; the padding brings the stream back to a four-byte
        // boundary.
        transfer.Align();
    }
};
} // namespace

// Compares two written forms instead of going through the fields one by one, so a field that is
// lost or changed on reading shows up as a byte difference. The mesh has bind pose, skin, bone
// hashes, bounds and two topologies set, to give those fields content that could be lost.
TEST_F(MeshSerializeTest, WrittenMeshReadsBackToTheSameBytes)
{
    Mesh* mesh = MakeMesh({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0},
                          {{kMeshTopologyTriangles, {0, 1, 2}}, {kMeshTopologyQuads, {0, 1, 2, 3}}});
    MeshSharedData& shared = mesh->GetWritableSharedData();
    shared.m_BindPose.push_back(Matrix4x4f::identity);
    shared.m_Skin.resize_initialized(4, BoneWeights4());
    // One vertex gets a weight that differs from its neighbours, so the check on the copy also
    // shows that the skin entries kept their order.
    shared.m_Skin[1].weight[0] = 1.0f;
    dynamic_array<uint32_t> hashes(kMemTempAlloc);
    hashes.push_back(0x1234);
    mesh->SetBoneNameHashes(hashes);
    mesh->SetLocalAABB(AABB(Vector3f(0.5f, 0.5f, 0), Vector3f(0.5f, 0.5f, 0)));
    const dynamic_array<UInt8> first = WriteMesh(*mesh);

    Mesh* copy = NewMesh("copy");
    ReadMesh(first, *copy);
    EXPECT_EQ(copy->GetVertexCount(), 4u);
    EXPECT_EQ(copy->GetSubMeshCount(), 2);
    EXPECT_EQ(copy->GetSubMesh(1).topology, kMeshTopologyQuads);
    EXPECT_EQ(copy->GetSkin()[1].weight[0], 1.0f);
    // MakeMesh names its mesh "TestMesh"; with the same name on the copy, the name cannot account
    // for a difference between the two forms.
    copy->SetName("TestMesh");
    const dynamic_array<UInt8> second = WriteMesh(*copy);
    // The sizes are asserted first because memcmp reads first.size() bytes from both arrays.
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(memcmp(first.data(), second.data(), first.size()), 0);
    EXPECT_TRUE(LogCapture::Entries().empty());
}

// Walks the top-level fields of the generated type tree. From m_SubMeshes to the last field each
// must have a hide-in-editor flag; fields before it are passed over unchecked.
TEST_F(MeshSerializeTest, TypeTreeMarksTopLevelFieldsAndPlacesTheBoundsInTheMesh)
{
    Mesh* mesh = MakeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {{kMeshTopologyTriangles, {0, 1, 2}}});
    TypeTree tree(kMemTempAlloc);
    GenerateObjectTypeTree(*mesh, tree, kNoTransferInstructionFlags);
    TypeTreeIterator field = tree.Root().Children();
    while (!field.IsNull() && strcmp(field.Name(), "m_SubMeshes") != 0)
        field = field.Next();
    // Without this stop a missing m_SubMeshes would leave the next loop with nothing to check, and
    // the flag test would pass for no reason.
    ASSERT_FALSE(field.IsNull());
    TypeTreeIterator bounds;
    for (; !field.IsNull(); field = field.Next())
    {
        EXPECT_NE(field.MetaFlags() & kHideInEditorMask, 0u) << field.Name();
        if (strcmp(field.Name(), "m_LocalAABB") == 0)
            bounds = field;
    }
    ASSERT_FALSE(bounds.IsNull());
    // The tree's byte offsets count from the start of the object, so the expected value is the
    // distance between the two addresses.
    const SInt32 offset = static_cast<SInt32>(reinterpret_cast<const char*>(&mesh->GetLocalAABB()) - reinterpret_cast<const char*>(mesh));
    EXPECT_EQ(bounds.GetByteOffset(), offset);
    // The last child of the bounds is their second vector; it follows a first vector of three
    // floats, hence 12 bytes.
    EXPECT_EQ(bounds.Last().GetByteOffset(), offset + 12);
}

// The number of stored records decides how the channels are read: eight use the current numbering,
// six the older one, none falls back to the mask, and another count such as seven is refused with
// a message.
TEST_F(MeshSerializeTest, StoredChannelRecords)
{
    {
        VertexData data;
        StoredVertexData stored = PositionsRecord(kVertexFormatFloat, 3, 36);
        ReadStoredVertexData(stored, data);
        EXPECT_EQ(data.GetVertexCount(), 3u);
        EXPECT_EQ(data.GetChannelMask(), 1u);
    }
    {
        // Six records: the sixth is the tangent.
        VertexData data;
        StoredVertexData stored = PositionsRecord(kVertexFormatFloat, 3, 3 * 28, 6);
        // Bits 0 and 5: position and, in the six-channel numbering, tangent. A vertex takes 12 +
        // 16 = 28 bytes, which is why the tangent starts at offset 12.
        stored.channels = 0x21;
        stored.records[5] = ChannelInfoSerialized{0, 12, kVertexFormatFloat, 4};
        ReadStoredVertexData(stored, data);
        EXPECT_TRUE(data.HasChannel(kShaderChannelTangent));
        EXPECT_EQ(data.GetChannel(kShaderChannelTangent).offset, 12);
    }
    {
        // No records: the old mask numbering with default formats.
        VertexData data;
        StoredVertexData stored = PositionsRecord(0, 0, 3 * 28, 0);
        stored.channels = 0x21;
        ReadStoredVertexData(stored, data);
        // Old bit 5 moves to bit 7, so 0x21 becomes 0x81.
        EXPECT_EQ(data.GetChannelMask(), 0x81u);
    }
    VertexData seven;
    StoredVertexData stored = PositionsRecord(kVertexFormatFloat, 3, 36, 7);
    ReadStoredVertexData(stored, seven);
    EXPECT_EQ(LogCapture::Count("Unknown shader channel count"), 1);
    EXPECT_EQ(seven.GetChannelMask(), 0u);
}

// Each case breaks one thing. The five-component case announces 3 * 5 * 4 = 60 bytes, so its size
// agrees with its layout and only the dimension is at fault. The last one has 20 bytes where three
// positions need 36. The vertex count must drop to zero along with the data, or later readers
// would index a null block.
TEST_F(MeshSerializeTest, DamagedVertexDataLeavesNoVertices)
{
    struct Case
    {
        uint8_t format, dimension;
        UInt32 dataSize;
    } cases[] = {
        {13, 3, 36},                // a format past the size table
        {kVertexFormatFloat, 5, 60}, // more than four components
        {kVertexFormatFloat, 3, 20}, // a block smaller than the layout
    };
    for (const Case& c : cases)
    {
        // Clearing per case makes the count of 1 below belong to this case and not to the sum so
        // far.
        LogCapture::Clear();
        VertexData data;
        StoredVertexData stored = PositionsRecord(c.format, c.dimension, c.dataSize);
        ReadStoredVertexData(stored, data);
        EXPECT_EQ(data.GetVertexCount(), 0u) << (int)c.format << " " << (int)c.dimension;
        EXPECT_EQ(data.GetDataPtr(), nullptr);
        EXPECT_EQ(LogCapture::Count("Corrupt vertex data"), 1);
    }
}

TEST_F(MeshSerializeTest, SubMeshesOutsideTheBuffersAreDropped)
{
    Mesh* mesh = MakeMesh({0, 0, 0, 1, 0, 0, 1, 1, 0},
                          {{kMeshTopologyTriangles, {0, 1, 2}}, {kMeshTopologyTriangles, {0, 1, 2}},
                           {kMeshTopologyTriangles, {0, 1, 2}}});
    MeshSharedData& shared = mesh->GetWritableSharedData();
    // The buffer holds 9 indices of 2 bytes, 18 in all. This submesh starts at byte 6 and would
    // now need 60 more.
    shared.m_SubMeshes[1].indexCount = 30; // past the index buffer
    shared.m_SubMeshes[2].baseVertex = 1;  // index 2 + 1 is not a vertex
    Mesh* copy = NewMesh("copy");
    ReadMesh(WriteMesh(*mesh), *copy);
    // Only the untouched first submesh is left, and each dropped one has its own message.
    EXPECT_EQ(copy->GetSubMeshCount(), 1);
    EXPECT_EQ(LogCapture::Count("it is dropped"), 2);
}

// Stores a version 5 mesh with its type tree and reads it into a current Mesh, which must gather
// the separate arrays into one vertex block and turn the strip flag into a topology.
TEST_F(MeshSerializeTest, OldLayoutsConvert)
{
    OldMesh old;
    old.m_Vertices.push_back(Vector3f(1, 2, 3));
    old.m_Vertices.push_back(Vector3f(4, 5, 6));
    old.m_Vertices.push_back(Vector3f(7, 8, 9));
    // One colour for three vertices: the channel must still appear in the converted mesh, whereas
    // the empty m_UV must not produce one.
    old.m_Colors.push_back(0xFF0000FFu);
    old.m_SubMeshes.push_back(OldSubMesh{0, 3, 1});
    const uint16_t indices[3] = {0, 1, 2};
    old.m_IndexBuffer.resize_uninitialized(6);
    memcpy(old.m_IndexBuffer.data(), indices, 6);
    TypeTree tree;
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    WriteWithTypeTree(old, "Mesh", tree, bytes);

    Mesh* mesh = NewMesh();
    ReadThroughTypeTree(tree, bytes, *mesh);
    EXPECT_EQ(mesh->GetVertexData().GetChannelMask(), 0x5u) << "position and colour only";
    EXPECT_EQ(mesh->GetVertexCount(), 3u);
    uint32_t stride = 0;
    // Vertex 2 is the third one stored, (7, 8, 9), so its z is 9.
    const float* p = reinterpret_cast<const float*>(mesh->GetVertexData().GetChannelData(kShaderChannelVertex, 2, stride));
    EXPECT_EQ(p[2], 9.0f);
    ASSERT_EQ(mesh->GetSubMeshCount(), 1);
    EXPECT_EQ(mesh->GetSubMesh(0).topology, kMeshTopologyTriangleStrip);
}

// Asking for two weights per vertex cuts the four stored ones down and scales the rest to a sum of
// 1: 0.6 and 0.2 add up to 0.8, giving 0.75 and 0.25. The second vertex has no weight to scale by,
// so its first bone takes everything.
TEST_F(MeshSerializeTest, TwoBoneWeights)
{
    Mesh* mesh = MakeMesh({0, 0, 0, 1, 0, 0}, {});
    MeshSharedData& shared = mesh->GetWritableSharedData();
    shared.m_Skin.resize_initialized(2, BoneWeights4());
    shared.m_Skin[0].weight[0] = 0.6f;
    shared.m_Skin[0].weight[1] = 0.2f;
    shared.m_Skin[0].weight[2] = 0.2f;
    const BoneWeights2* pairs = static_cast<const BoneWeights2*>(mesh->GetSkinWeights(2));
    EXPECT_NEAR(pairs[0].weight[0], 0.75f, 1e-6f);
    EXPECT_NEAR(pairs[0].weight[1], 0.25f, 1e-6f);
    EXPECT_EQ(pairs[1].weight[0], 1.0f) << "no weight on the first two bones";
    EXPECT_EQ(pairs[1].weight[1], 0.0f);
}

TEST_F(MeshSerializeTest, CompressedFormWithoutStoredStreamsKeepsTheGeometry)
{
    CompressedWithoutStreams stored;
    TypeTree tree;
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    WriteWithTypeTree(stored, "Mesh", tree, bytes);
    // The target has geometry before the read, so the test can tell values that were kept from
    // values that were never there.
    Mesh* mesh = MakeMesh({0, 0, 0, 1, 0, 0, 1, 1, 0}, {{kMeshTopologyTriangles, {0, 1, 2}}});
    ASSERT_TRUE(ReadThroughTypeTree(tree, bytes, *mesh));
    EXPECT_EQ(mesh->GetMeshCompression(), 1);
    EXPECT_EQ(mesh->GetVertexCount(), 3u);
    EXPECT_EQ(mesh->GetTotalIndexCount(), 3u);
}
