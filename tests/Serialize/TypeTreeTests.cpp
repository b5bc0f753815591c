/*
 * Checks how type trees are built from Transfer templates, how they are stored and read back, and
 * how they are used to find a field in raw object data. Describe turns a tree into text for
 * comparison, StoreFlat and PutNested write the two stored forms by hand, and Read feeds such
 * bytes to ReadTypeTree. The damage tests change one thing in otherwise good data and expect a
 * refusal with a logged message. The stored layouts are fixed in those helpers, so byte positions
 * in the tests depend on them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Callbacks/CommonStrings.h"
#include "tests/Serialize/SerializeTestSupport.h"

namespace
{
// Expected for nested trees with too many children or too many levels. The flat form reports its
// faults with messages of its own.
const char* const kHeaderInvalid = "Fatal error while reading file. Header is invalid!";

// The sizes add up to 4 + 1 + 4 = 9, while the stream takes 12 bytes because of the Align after b.
// The tests use this gap between recorded size and stored size.
struct IntBoolInt
{
    SInt32 a = 1;
    bool b = true;
    SInt32 c = 3;
    template<class T> void Transfer(T& transfer) { TRANSFER(a); TRANSFER(b); transfer.Align(); TRANSFER(c); }
};

// An array two levels down, with a plain field after it. It shows how a variable size spreads
// upwards and how siblings are found across a nested subtree.
struct WithArray
{
    struct Inner
    {
        DECLARE_SERIALIZE_NO_PPTR(Inner)
        dynamic_array<SInt32> list;
    };
    Inner inner;
    SInt32 after = 0;
    template<class T> void Transfer(T& transfer) { TRANSFER(inner); TRANSFER(after); }
};

template<class T>
void WithArray::Inner::Transfer(T& transfer)
{
    TRANSFER(list);
}

struct ValueType
{
    static const char* GetTypeString() { return "Vector2f"; }
    // The builder puts this flag on the node of such a field and on the nodes of its members.
    static constexpr TransferMetaFlags GetTransferMetaFlags() { return kTransferAsValueType; }
    float x = 0, y = 0;
    template<class T> void Transfer(T& transfer) { TRANSFER(x); TRANSFER(y); }
};

// The transfer order differs from the order in memory: position is declared first but transferred
// last. Byte offsets must therefore come from addresses, not from the sequence of calls.
struct Flagged
{
    ValueType position;
    SInt32 visible = 0;
    SInt32 debugOnly = 0;
    UInt8 hash[16] = {};
    template<class T> void Transfer(T& transfer)
    {
        TRANSFER(visible);
        transfer.Transfer(debugOnly, "debugOnly", kDebugPropertyMask);
        TransferFixedArray(transfer, hash, "bytes");
        TRANSFER(position);
    }
};

// Writes one line per node in stored order, indented by one space per level: type, name, byte
// size. Meta flags, indices and versions are left out, so equal text does not mean equal trees.
std::string Describe(const TypeTree& tree)
{
    std::string out;
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator it(&tree, i);
        out += std::string(it.GetNode()->m_Level, ' ') + it.Type() + " " + it.Name() + " " + std::to_string(it.ByteSize()) + "\n";
    }
    return out;
}

// Stores a tree in the node-array form.
dynamic_array<UInt8> StoreFlat(const TypeTree& tree, bool bigEndian)
{
    // Two four-byte counts come first, then 24 bytes per node, then the string buffer. Within a
    // node the level is at byte 2, the type offset at 4, the name offset at 8 and the byte size at
    // 12. FlatFormRefusesDamagedTrees patches these positions by number.
    ByteWriter w(bigEndian);
    w.Put<SInt32>(static_cast<SInt32>(tree.GetNodeCount())).Put<SInt32>(static_cast<SInt32>(tree.GetStringBuffer().size()));
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        const TypeTreeNode& n = tree.GetNode(i);
        w.Put<SInt16>(n.m_Version).Put<UInt8>(n.m_Level).Put<UInt8>(n.m_IsArray).Put<UInt32>(n.m_TypeStrOffset);
        w.Put<UInt32>(n.m_NameStrOffset).Put<SInt32>(n.m_ByteSize).Put<SInt32>(n.m_Index).Put<UInt32>(n.m_MetaFlag);
    }
    w.Bytes(tree.GetStringBuffer().data(), tree.GetStringBuffer().size());
    return w.Data();
}

// The cursor is local, so the position after reading is lost. A cut shortens the readable range
// from its end and must not exceed the size of the data.
bool Read(TypeTree& tree, const dynamic_array<UInt8>& data, int version, bool swap, size_t cut = 0)
{
    const UInt8* cursor = data.data();
    return ReadTypeTree(tree, &cursor, data.data() + data.size() - cut, version, swap);
}

// One node of the nested form.
void PutNested(ByteWriter& w, const char* type, const char* name, SInt32 size, SInt32 children, int version)
{
    // Both strings keep their terminating zero and are not padded. The number of SInt32 values
    // after them depends on the version: four for version 3, seven for version 2 and six for the
    // others. The child count comes last, and the children follow directly, depth first.
    w.Bytes(type, strlen(type) + 1).Bytes(name, strlen(name) + 1).Put<SInt32>(size);
    if (version == 2)
        w.Put<SInt32>(0);
    if (version != 3)
        w.Put<SInt32>(0);
    w.Put<SInt32>(0).Put<SInt32>(1);
    if (version != 3)
        w.Put<SInt32>(0);
    w.Put<SInt32>(children);
}
}

// Names of the common buffer are stored as their offsets there, whether or
// not the runtime has built its lookup table yet.
TEST(TypeTree, CommonNamesAreStoredAsBufferOffsets)
{
    TypeTree tree;
    TypeTreeIterator node = tree.AddChildNode(tree.Root());
    const struct
    {
        // Offsets count the terminating zero of each name: "AABB" takes bytes 0 to 4, so
        // "AnimationClip" starts at 5. Inserting a name into the common buffer would shift the
        // later ones and change the meaning of stored trees.
        const char* name;
        UInt32 offset;
    } cases[] = { { "AABB", 0 }, { "AnimationClip", 5 }, { "m_Name", 427 }, { "Type*", 1051 }, { "BoundsInt", 1083 } };
    for (const auto& c : cases)
    {
        tree.SetFieldName(node, c.name);
        // The top bit marks an offset into the common buffer. For "m_Name" the stored value is
        // 0x80000000 | 427, or 0x800001AB.
        EXPECT_EQ(node.GetNode()->m_NameStrOffset, 0x80000000u | c.offset) << c.name;
        EXPECT_STREQ(node.Name(), c.name);
    }
    // Common names must not be copied into the tree's own buffer.
    EXPECT_TRUE(tree.GetStringBuffer().empty());
}

TEST(TypeTree, BuilderRecordsSizesAlignmentAndNames)
{
    IntBoolInt value;
    TypeTree tree;
    GenerateTypeTree(value, tree, "IntBoolInt");
    // The root size is the plain sum of its fields, 9, without the padding after b. Alignment is
    // recorded in the meta flags instead.
    EXPECT_EQ(Describe(tree), "IntBoolInt Base 9\n int a 4\n bool b 1\n int c 4\n");
    TypeTreeIterator root = tree.Root();
    TypeTreeIterator b = root.Children().Next();
    // The Align call comes after b in Transfer, so the flag lands on the node of the field just
    // transferred. The root gets a different flag, which says that something below it is aligned.
    EXPECT_EQ(b.MetaFlags() & kAlignBytesFlag, static_cast<UInt32>(kAlignBytesFlag));
    EXPECT_EQ(root.MetaFlags() & kAnyChildUsesAlignBytesFlag, static_cast<UInt32>(kAnyChildUsesAlignBytesFlag));
    EXPECT_EQ(root.Children().MetaFlags(), 0u);
    // "int" and "bool" come from the common table, the others from the tree.
    EXPECT_NE(root.Children().GetNode()->m_TypeStrOffset & kCommonStringOffsetBit, 0u);
    EXPECT_EQ(root.GetNode()->m_TypeStrOffset & kCommonStringOffsetBit, 0u);
    EXPECT_EQ(root.Children().GetNode()->m_Index, 1);
    // Byte offsets of the fields in the object.
    EXPECT_EQ(root.Children().GetByteOffset(), static_cast<SInt32>(offsetof(IntBoolInt, a)));
    // This is the place of c in memory, not in the stream.
    EXPECT_EQ(root.Last().GetByteOffset(), static_cast<SInt32>(offsetof(IntBoolInt, c)));

    // A reader that honours the alignment finds c at offset 8.
    dynamic_array<UInt8> data = WriteToMemory(value);
    ASSERT_EQ(data.size(), 12u);
    IntBoolInt copy;
    // The default of c is 3, the same as the stored value. Without this reset a read that skipped
    // c would pass.
    copy.c = 0;
    SafeReadFromMemory(tree, data, copy, "IntBoolInt");
    EXPECT_EQ(copy.c, 3);
}

TEST(TypeTree, ArraysMakeEveryAncestorVariable)
{
    WithArray value;
    TypeTree tree;
    GenerateTypeTree(value, tree, "WithArray");
    // The array node has no fixed size, so its size is -1, and so is that of each node above it up
    // to the root. The sibling field after keeps its size of 4.
    EXPECT_EQ(Describe(tree), "WithArray Base -1\n"
                              " Inner inner -1\n"
                              "  vector list -1\n"
                              "   Array Array -1\n"
                              "    int size 4\n"
                              "    int data 4\n"
                              " int after 4\n");
    EXPECT_TRUE(TypeTreeIterator(&tree, 3).IsArray());
    // Nodes are numbered in the order of the text above, from 0. Node 5 is the element and node 3
    // the array. Node 6 directly follows node 5 but belongs to the root, so Next on node 5 gives
    // null.
    EXPECT_EQ(TypeTreeIterator(&tree, 5).Father().GetIndex(), 3u);
    EXPECT_EQ(TypeTreeIterator(&tree, 4).Next().GetIndex(), 5u);
    EXPECT_TRUE(TypeTreeIterator(&tree, 5).Next().IsNull());
}

TEST(TypeTree, IndicesOffsetsAndFixedArrayNames)
{
    Flagged value;
    TypeTree tree;
    // With this flag debug properties get index -1 and do not use up a number, so the indices run
    // 1, -1, 2.
    GenerateTypeTree(value, tree, "Flagged", kIgnoreDebugPropertiesForIndex);
    TypeTreeIterator visible = tree.Root().Children();
    TypeTreeIterator debug = visible.Next();
    EXPECT_EQ(visible.GetNode()->m_Index, 1);
    EXPECT_EQ(debug.GetNode()->m_Index, -1);
    TypeTreeIterator first = debug.Next();
    // A fixed array has no array node. Its elements are direct children of the owner, named with
    // their position.
    EXPECT_STREQ(first.Name(), "bytes[0]");
    EXPECT_STREQ(first.Type(), "UInt8");
    EXPECT_EQ(first.GetNode()->m_Index, 2);
    // A value type's node and its members carry the type's meta flag.
    TypeTreeIterator position = tree.Root().Last();
    EXPECT_STREQ(position.Name(), "position");
    EXPECT_EQ(position.MetaFlags(), static_cast<UInt32>(kTransferAsValueType));
    EXPECT_EQ(position.Last().MetaFlags(), static_cast<UInt32>(kTransferAsValueType));
    EXPECT_EQ(position.Last().GetByteOffset(), static_cast<SInt32>(offsetof(Flagged, position) + offsetof(ValueType, y)));

    // A field address outside the object and the script block: no offset.
    TypeTree other;
    SInt32 outside = 0;
    UInt8 script[8];
    TypeTreeBuilder builder(other, kNoTransferInstructionFlags, &value, sizeof(value));
    // Addresses inside the script block are recorded relative to that block, with the top bit set
    // to tell them from offsets in the object.
    builder.SetScriptBlock(script, sizeof(script));
    builder.BeginTransfer("Base", "Flagged", &value, kNoTransferFlags);
    builder.Transfer(outside, "outside");
    builder.Transfer(*reinterpret_cast<SInt32*>(script + 4), "scripted");
    builder.EndTransfer();
    EXPECT_EQ(other.Root().Children().GetByteOffset(), -1);
    // The field lies 4 bytes into the script block, so the result is 0x80000000 + 4.
    EXPECT_EQ(static_cast<UInt32>(other.Root().Last().GetByteOffset()), 0x80000004u);

    // An address a multiple of 4 GB away is outside too, though its low 32
    // bits of distance fall inside the object. The address is never read.
    TypeTree far;
    TypeTreeBuilder farBuilder(far, kNoTransferInstructionFlags, &value, sizeof(value));
    farBuilder.BeginTransfer("Base", "Flagged", &value, kNoTransferFlags);
    // The distance is 2^32 + 4, so a calculation cut to 32 bits would wrongly give offset 4. The
    // shift needs a 64-bit uintptr_t.
    const void* farAway = reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(&value) + (uintptr_t(1) << 32) + 4);
    // BeginTransfer takes a plain pointer, so no reference to the invalid address has to be
    // formed.
    farBuilder.BeginTransfer("far", "int", farAway, kNoTransferFlags);
    farBuilder.EndTransfer();
    farBuilder.EndTransfer();
    EXPECT_EQ(far.Root().Children().GetByteOffset(), -1);
}

TEST(TypeTree, NamesOutsideTheCommonTableAreSharedInTheTree)
{
    TypeTree tree;
    TypeTreeIterator a = tree.AddChildNode(tree.Root());
    TypeTreeIterator b = tree.AddChildNode(tree.Root());
    tree.SetFieldName(a, "customName");
    tree.SetFieldName(b, "customName");
    tree.SetTypeName(a, "OtherName");
    EXPECT_EQ(a.GetNode()->m_NameStrOffset, b.GetNode()->m_NameStrOffset);
    EXPECT_STREQ(b.Name(), "customName");
    EXPECT_STREQ(a.Type(), "OtherName");
    // "customName" is set on two nodes but stored once: 10 + 9 characters plus two terminating
    // zeros make 21 bytes.
    EXPECT_EQ(tree.GetStringBuffer().size(), strlen("customName") + strlen("OtherName") + 2);
}

TEST(TypeTree, FlatFormRoundTripsInBothByteOrders)
{
    WithArray value;
    TypeTree tree;
    GenerateTypeTree(value, tree, "WithArray");
    for (bool big : { false, true })
    {
        dynamic_array<UInt8> stored = StoreFlat(tree, big);
        TypeTree back;
        // Swapping is requested just for the big-endian copy, as the other one is in the order the
        // reader uses by default.
        ASSERT_TRUE(Read(back, stored, 17, big));
        EXPECT_TRUE(back.IsEqual(tree));
        EXPECT_EQ(Describe(back), Describe(tree));
    }
}

// Each damaged stored tree is refused with its message.
TEST(TypeTree, FlatFormRefusesDamagedTrees)
{
    WithArray value;
    TypeTree good;
    GenerateTypeTree(value, good, "WithArray");
    // Skips the two counts at the start of the stored data.
    const size_t nodesStart = 8;
    struct Case
    {
        const char* message;
        size_t node;   // node to damage (byte offsets inside it below)
        size_t offset; // within the node record
        UInt32 value;
        size_t width;
        size_t cut;    // bytes cut from the end of the data
    };
    // Node 2 has level 2 below node 1 at level 1, so setting it to 0 makes a second root and 4
    // makes a jump. 5000 has no top bit and points into the tree's own strings, while 1094 must
    // stay beyond the end of the common buffer if names are added there. 0xFFFFFFFE is -2; a size
    // of -1 is legal and marks a variable size.
    const Case cases[] = {
        { "Invalid type tree: the root node's level is not 0", 0, 2, 1, 1, 0 },
        { "Invalid type tree: a second root node", 2, 2, 0, 1, 0 },
        { "Invalid type tree: a node's level jumps by more than one", 2, 2, 4, 1, 0 },
        { "Invalid type tree: a name offset lies outside the string buffers", 1, 4, 5000, 4, 0 },
        { "Invalid type tree: a name offset lies outside the string buffers", 1, 8, 0x80000000u | 1094, 4, 0 },
        { "Invalid type tree: a node has a negative byte size", 1, 12, 0xFFFFFFFEu, 4, 0 },
        { "Invalid type tree: its nodes and names run past the end of the type data", 0, 0, 0, 0, 1 },
    };
    for (const Case& c : cases)
    {
        dynamic_array<UInt8> stored = StoreFlat(good, false);
        // A width of 0 leaves the bytes alone, for the row that cuts the data instead. Otherwise
        // node 2, offset 2 patches byte 8 + 48 + 2 = 58. A width of 1 copies the lowest byte of
        // value, which relies on a little-endian host.
        if (c.width)
            memcpy(stored.data() + nodesStart + c.node * 24 + c.offset, &c.value, c.width);
        LogCapture::Scope capture;
        TypeTree tree;
        EXPECT_FALSE(Read(tree, stored, 17, false, c.cut)) << c.message;
        EXPECT_EQ(LogCapture::CountExactly(c.message), 1) << c.message;
    }
    struct CountCase
    {
        SInt32 nodes;
        SInt32 strings;
        const char* message;
    };
    // In the last row the nodes and names would need about 25 * 2^31 bytes. The size check has to
    // be made in more than 32 bits, or the sum could wrap to something that seems to fit.
    const CountCase counts[] = {
        { 0, 0, "Invalid type tree: it has no nodes" },
        { -3, 0, "Invalid type tree: it has no nodes" },
        { 1, -1, "Invalid type tree: negative string buffer size" },
        { 0x7FFFFFFF, 0x7FFFFFFF, "Invalid type tree: its nodes and names run past the end of the type data" },
    };
    for (const CountCase& c : counts)
    {
        ByteWriter w;
        w.Put<SInt32>(c.nodes).Put<SInt32>(c.strings);
        // Room for exactly one node record, so the row with one node is refused for its string
        // size and not for missing node data.
        for (int i = 0; i < 24; ++i)
            w.Put<UInt8>(0);
        LogCapture::Scope capture;
        TypeTree tree;
        EXPECT_FALSE(Read(tree, w.Data(), 17, false)) << c.message;
        EXPECT_EQ(LogCapture::CountExactly(c.message), 1) << c.message;
    }
}

TEST(TypeTree, NestedFormReadsAndRenamesIntegerTypes)
{
    // These versions cover the three record layouts that PutNested can write; 9 and 11 share one.
    for (int version : { 3, 2, 9, 11 })
    {
        ByteWriter w(true);
        PutNested(w, "MyClass", "Base", -1, 2, version);
        PutNested(w, "SInt32", "m_Count", 4, 0, version);
        PutNested(w, "UInt32", "m_Mask", 4, 0, version);
        TypeTree tree;
        ASSERT_TRUE(Read(tree, w.Data(), version, true)) << version;
        // Older type names are replaced while reading: SInt32 becomes int and UInt32 becomes
        // unsigned int. Sizes and field names stay as stored.
        EXPECT_EQ(Describe(tree), "MyClass Base -1\n int m_Count 4\n unsigned int m_Mask 4\n") << version;
    }
}

TEST(TypeTree, NestedFormRefusesDamagedTrees)
{
    {
        ByteWriter w;
        // The child count of 5001 has to be answered with the header message. The data ends after
        // this one node.
        PutNested(w, "Root", "Base", -1, 5001, 9);
        LogCapture::Scope capture;
        TypeTree tree;
        EXPECT_FALSE(Read(tree, w.Data(), 9, false));
        EXPECT_EQ(LogCapture::CountExactly(kHeaderInvalid), 1);
    }
    {
        // 49 levels below the root are read; the 50th is refused.
        for (int depth : { 49, 50 })
        {
            ByteWriter w;
            // Each node promises one child, so the leaf ends up at level depth. With 49 it is
            // still accepted, with 50 it is one level too deep.
            for (int i = 0; i < depth; ++i)
                PutNested(w, "Node", "child", -1, 1, 9);
            PutNested(w, "int", "leaf", 4, 0, 9);
            LogCapture::Scope capture;
            TypeTree tree;
            EXPECT_EQ(Read(tree, w.Data(), 9, false), depth < 50) << depth;
            EXPECT_EQ(LogCapture::CountExactly(kHeaderInvalid), depth < 50 ? 0 : 1) << depth;
        }
    }
    {
        ByteWriter w;
        // Writes the 12 characters without a terminating zero, so the search for the end of the
        // name reaches the end of the data.
        w.Bytes("Unterminated", 12);
        LogCapture::Scope capture;
        TypeTree tree;
        EXPECT_FALSE(Read(tree, w.Data(), 9, false));
        EXPECT_EQ(LogCapture::CountExactly("Invalid type tree: a name runs past the end of the type data"), 1);
    }
    {
        ByteWriter w;
        PutNested(w, "Root", "Base", -1, 1, 9); // promises a child that is not there
        LogCapture::Scope capture;
        TypeTree tree;
        EXPECT_FALSE(Read(tree, w.Data(), 9, false));
        // Which message appears is left open here; it is enough that the refusal is logged.
        EXPECT_FALSE(LogCapture::Messages().empty());
    }
}

// The search adds up the sizes of the fields ahead of m_Script to find its position, so it works
// as long as these are fixed.
TEST(TypeTree, FindsTheScriptReferenceInObjectData)
{
    const TestNode nodes[] = {
        { 0, "MonoBehaviour", "Base", -1, 0, false },
        { 1, "PPtr<GameObject>", "m_GameObject", 12, 0, false },
        { 1, "UInt8", "m_Enabled", 1, kAlignBytesFlag, false },
        { 1, "PPtr<MonoScript>", "m_Script", 12, 0, false },
        { 1, "string", "m_Name", -1, 0, false },
    };
    TypeTree tree;
    BuildTypeTree(tree, nodes, 5);
    for (bool big : { false, true })
    {
        ByteWriter w(big);
        // The fields before the script reference take 4 + 8 bytes for the game object and 1 + 3
        // for the aligned flag, so m_Script starts at byte 16. Missing the alignment would read
        // from byte 13.
        w.Put<SInt32>(0).Put<SInt64>(0).Put<UInt8>(1).Pad().Put<SInt32>(2).Put<SInt32>(-5).Put<SInt32>(0);
        MemoryCacheReader cacher(w.Data());
        CachedReader reader;
        reader.InitRead(cacher, 0, w.Data().size());
        SInt32 file = 0;
        SInt64 path = 0;
        ASSERT_TRUE(FindScriptReferenceInObjectData(tree, 0, reader, big, file, path));
        EXPECT_EQ(file, 2);
        EXPECT_EQ(path, -5);
        reader.End();
    }
    // Without a stored m_Script, or after a variable-size field, there is none.
    TypeTree noScript;
    // The first three nodes stop before m_Script.
    BuildTypeTree(noScript, nodes, 3);
    TypeTree variableFirst;
    // Here the string comes before m_Script. Its size is -1 in the tree, so no position can be
    // worked out from the tree.
    const TestNode late[] = { nodes[0], nodes[4], nodes[3] };
    BuildTypeTree(variableFirst, late, 3);
    dynamic_array<UInt8> zeros(64, static_cast<UInt8>(0), kMemTempAlloc);
    MemoryCacheReader cacher(zeros);
    CachedReader reader;
    reader.InitRead(cacher, 0, zeros.size());
    SInt32 file;
    SInt64 path;
    EXPECT_FALSE(FindScriptReferenceInObjectData(noScript, 0, reader, false, file, path));
    EXPECT_FALSE(FindScriptReferenceInObjectData(variableFirst, 0, reader, false, file, path));
}
