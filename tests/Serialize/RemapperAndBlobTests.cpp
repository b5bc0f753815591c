#include <gtest/gtest.h>

#include <map>

#include "Runtime/Serialize/BlobWriter.h"
#include "tests/Serialize/SerializeTestSupport.h"

namespace
{
struct Ref
{
    SInt32 m_InstanceID = 0;
    static const char* GetTypeString() { return "PPtr<Object>"; }
    template<class T> void Transfer(T& transfer) { transfer.TransferPPtr(m_InstanceID); }
};

// A small object graph: each object has a strong and a weak reference.
struct Node
{
    Ref strong;
    Ref weak;
    dynamic_array<Ref> list;
    template<class T> void Transfer(T& transfer)
    {
        transfer.Transfer(strong, "strong", kStrongPPtrMask);
        TRANSFER(weak);
        transfer.Transfer(list, "list", kStrongPPtrMask | kHideInEditorMask);
    }
};

std::map<SInt32, Node> s_Objects;

bool VisitObject(SInt32 instanceID, PPtrRemapper& remapper)
{
    auto it = s_Objects.find(instanceID);
    if (it == s_Objects.end())
        return false;
    remapper.TransferRoot(it->second, "Node");
    return true;
}

struct Recorder : GenerateIDFunctor
{
    std::vector<std::pair<SInt32, UInt32>> seen;
    SInt32 MapInstanceID(SInt32 id, TransferMetaFlags flags) override
    {
        seen.push_back({ id, flags });
        return id + 100;
    }
};

std::vector<SInt32> Collect(SInt32 start)
{
    std::set<SInt32> ids;
    CollectReferencedObjects(start, ids);
    return std::vector<SInt32>(ids.begin(), ids.end());
}
}

TEST(PPtrRemapper, MetaFlagsNestAndPop)
{
    PPtrRemapper remapper(kNoTransferInstructionFlags, false);
    EXPECT_EQ(remapper.GetMetaFlags(), 0u);
    remapper.PushMetaFlag(kStrongPPtrMask);
    remapper.PushMetaFlag(kHideInEditorMask);
    EXPECT_EQ(remapper.GetMetaFlags(), 0x41u);
    remapper.PopMetaFlag();
    EXPECT_EQ(remapper.GetMetaFlags(), 0x40u);
    remapper.PopMetaFlag();
    remapper.PopMetaFlag(); // the bottom stays
    EXPECT_EQ(remapper.GetMetaFlags(), 0u);
}

TEST(PPtrRemapper, VisitsEveryReferenceAndWritesBackOnlyWhenAsked)
{
    Node node;
    node.strong.m_InstanceID = 1;
    node.weak.m_InstanceID = 2;
    node.list.push_back(Ref{ 3 });
    for (bool writeBack : { false, true })
    {
        Node copy = node;
        Recorder recorder;
        PPtrRemapper remapper(kNoTransferInstructionFlags, writeBack);
        remapper.SetGenerateIDFunctor(&recorder);
        remapper.TransferRoot(copy, "Node");
        std::vector<std::pair<SInt32, UInt32>> expected = { { 1, 0x40 }, { 2, 0 }, { 3, 0x41 } };
        EXPECT_EQ(recorder.seen, expected);
        EXPECT_EQ(copy.strong.m_InstanceID, writeBack ? 101 : 1);
        EXPECT_EQ(copy.weak.m_InstanceID, writeBack ? 102 : 2);
        EXPECT_EQ(copy.list[0].m_InstanceID, writeBack ? 103 : 3);
        EXPECT_EQ(remapper.GetMetaFlags(), 0u);
    }
}

TEST(IDCollector, FollowsStrongReferencesOnce)
{
    SetRemapObjectTransferFunction(&VisitObject);
    s_Objects.clear();
    s_Objects[10].strong.m_InstanceID = 10; // refers to itself
    EXPECT_EQ(Collect(10), (std::vector<SInt32>{ 10 }));

    // A -> B (strong) -> C (weak): A and B; B -> A closes a cycle.
    s_Objects[1].strong.m_InstanceID = 2;
    s_Objects[2].weak.m_InstanceID = 3;
    s_Objects[2].list.push_back(Ref{ 1 });
    s_Objects[3];
    EXPECT_EQ(Collect(1), (std::vector<SInt32>{ 1, 2 }));

    // A reference to an object that does not exist is skipped.
    s_Objects[4].strong.m_InstanceID = 404;
    EXPECT_EQ(Collect(4), (std::vector<SInt32>{ 4 }));
    EXPECT_TRUE(Collect(404).empty());
    SetRemapObjectTransferFunction(nullptr);
    s_Objects.clear();
}

namespace
{
struct BlobLeaf
{
    DECLARE_SERIALIZE_NO_PPTR(BlobLeaf)
    UInt8 tag = 0;
    UInt32 value = 0;
};
template<class T> void BlobLeaf::Transfer(T& transfer) { TRANSFER(tag); TRANSFER(value); }

struct BlobRoot
{
    DECLARE_SERIALIZE_NO_PPTR(BlobRoot)
    UInt32 count = 0;
    OffsetPtr<BlobLeaf> leaf;
    OffsetPtr<UInt32> first;
    OffsetPtr<UInt32> second;
    OffsetPtr<BlobLeaf> none;
};
template<class T> void BlobRoot::Transfer(T& transfer)
{
    TRANSFER(count);
    TRANSFER(leaf);
    transfer.TransferBlobArray(first, count, "first");
    transfer.TransferBlobArray(second, count, "second");
    TRANSFER(none);
}

template<class T>
T At(const dynamic_array<UInt8>& blob, size_t offset)
{
    T value;
    memcpy(&value, blob.data() + offset, sizeof(T));
    return value;
}
}

TEST(BlobWriter, BuildsABlockUsableInPlace)
{
    BlobLeaf leaf{ 7, 0xA1B2C3D4 };
    UInt32 a[3] = { 1, 2, 3 };
    UInt32 b[3] = { 1, 2, 3 };
    BlobRoot root;
    root.count = 3;
    root.leaf.Set(&leaf);
    root.first.Set(a);
    root.second.Set(b);
    for (bool share : { false, true })
    {
        dynamic_array<UInt8> blob(kMemTempAlloc);
        BlobWriter writer(blob, kNoTransferInstructionFlags, kBuildNoTargetPlatform);
        writer.SetShareEqualData(share);
        writer.Transfer(root, "Base");
        // The copy is the same structure, with offsets valid inside the block.
        const BlobRoot* copy = reinterpret_cast<const BlobRoot*>(blob.data());
        EXPECT_EQ(copy->count, 3u);
        ASSERT_FALSE(copy->leaf.IsNull());
        EXPECT_EQ(copy->leaf->tag, 7);
        EXPECT_EQ(copy->leaf->value, 0xA1B2C3D4u);
        EXPECT_EQ(copy->first.Get()[2], 3u);
        EXPECT_EQ(copy->second.Get()[1], 2u);
        EXPECT_TRUE(copy->none.IsNull());
        // Equal arrays are shared: the second points at the first copy and
        // the block does not grow by it.
        EXPECT_EQ(copy->first.Get() == copy->second.Get(), share);
        EXPECT_EQ(blob.size(), sizeof(BlobRoot) + sizeof(BlobLeaf) + (share ? 12u : 24u));
    }
}

TEST(BlobWriter, OffsetWidthAndByteOrderFollowTheTarget)
{
    struct Case
    {
        int platform;
        bool swap;
        size_t width;
    };
    const Case cases[] = { { kBuildNoTargetPlatform, false, 8 }, { 19, false, 8 }, { 9, false, 4 }, { 9, true, 4 }, { 24, true, 8 } };
    for (const Case& c : cases)
    {
        dynamic_array<UInt8> blob(kMemTempAlloc);
        BlobWriter writer(blob, c.swap ? kSwapEndianess : kNoTransferInstructionFlags, c.platform);
        EXPECT_EQ(writer.Uses64BitOffsets(), c.width == 8);
        writer.Push(16, nullptr, 8);
        SInt64 head = 0x0102030405060708LL;
        writer.Transfer(head, "head"); // the pointer slot lands at 8
        BlobSharingRecord share;
        writer.WriteOffsetPointer(true, share, 16);
        UInt32 pointee = 0x11223344;
        writer.Transfer(pointee, "data"); // its own allocation at 16
        writer.ShareEqualPointee(share, 16);
        BlobSharingRecord null;
        writer.WriteOffsetPointer(false, null, 4);
        writer.Pop();
        ASSERT_EQ(blob.size(), 20u);
        SInt64 slot = c.width == 8 ? At<SInt64>(blob, 8) : At<SInt32>(blob, 8);
        SInt64 expected = 8;
        UInt32 value = At<UInt32>(blob, 16);
        if (c.swap)
        {
            SwapEndianBytes(slot);
            if (c.width == 4)
                slot = static_cast<SInt32>(slot >> 32);
            SwapEndianBytes(value);
            EXPECT_EQ(blob[0], 0x01);
        }
        EXPECT_EQ(slot, expected);
        EXPECT_EQ(value, 0x11223344u);
        // The null pointer holds 0 and made no allocation.
        if (c.width == 4)
        {
            EXPECT_EQ(At<UInt32>(blob, 12), 0u);
        }
    }
}

// A pointee equal to bytes that run over the end of what was written before
// it must not be shared: the pointer would reach past the block.
TEST(BlobWriter, SharesOnlyCopiesInsideTheRecordedData)
{
    dynamic_array<UInt8> blob(kMemTempAlloc);
    BlobWriter writer(blob, kNoTransferInstructionFlags, kBuildNoTargetPlatform);
    writer.SetShareEqualData(true);
    writer.Push(16, nullptr, 8);
    SInt64 head = 0x0101010101010101LL;
    writer.Transfer(head, "head");
    BlobSharingRecord share;
    writer.WriteOffsetPointer(true, share, 1);
    // Eight zero bytes: equal to bytes 9..16, which overlap the pointee.
    UInt8 zeros[8] = {};
    writer.Push(8, zeros, 1);
    for (UInt8& z : zeros)
        writer.Transfer(z, "data");
    writer.Pop();
    writer.ShareEqualPointee(share, 1);
    writer.Pop();
    ASSERT_EQ(blob.size(), 24u);
    EXPECT_EQ(At<SInt64>(blob, 8), 8);
}

TEST(BlobWriter, TypeTreesDescribeOffsetPointers)
{
    BlobRoot root;
    TypeTree tree;
    TypeTreeBuilder builder(tree, kNoTransferInstructionFlags);
    builder.TransferWithTypeString(root.leaf, "m_Leaf", "OffsetPtr");
    EXPECT_STREQ(tree.Root().Type(), "OffsetPtr");
    EXPECT_STREQ(tree.Root().Children().Name(), "data");
    EXPECT_STREQ(tree.Root().Children().Type(), "BlobLeaf");
}
