// Skeletons and poses in their stored form: a written skeleton reads back
// node for node in a fresh blob, and loaded skeletons are checked before
// use (identifiers per node, parents before children, axes in range).

#include "Runtime/Animation/AnimatorBlobTransfer.h"
#include "Runtime/Animation/ChainedAllocator.h"
#include "Runtime/Animation/Skeleton.h"
#include "Runtime/Animation/SkeletonPoseMaths.h"

#include <cstring>
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "tests/Animator/AnimatorTestSupport.h"
#include "tests/Support/StoredForm.h"

using namespace kinetra;

namespace
{
// Builds small skeletons and poses by hand, sends them through the binary writer and reader or a
// type tree, and compares what comes back with what went in. In the fixture's tests MakeChain
// gives the source record, Write turns a record into bytes and Read builds a second record from
// them. The fixture's blob records come from one allocator, through a BlobTransferScope that has
// to be open while they are made. The damage cases edit a chain in place and go straight to
// ValidateSkeleton. Tests outside the fixture count allocations and end by expecting none live.
class SkeletonTest : public AnimatorTest
{
protected:
    // A three-node chain (root, spine, head) with axes on the spine.
    Skeleton* MakeChain()
    {
        // The NewBlob calls name no allocator and take it from the open scope, so the scope comes
        // first. It closes on return, but the records stay in m_Allocator.
        BlobTransferScope scope(m_Allocator);
        Skeleton* s = NewBlobRecord<Skeleton>();
        SkeletonNode* nodes = NewBlobElements<SkeletonNode>(3);
        uint32_t* ids = NewBlobElements<uint32_t>(3);
        Axes* axes = NewBlobElements<Axes>(1);
        // Each node is {parent, axes}, both indices with -1 for none: the root has neither, the
        // spine hangs from node 0 and uses axes 0, the head hangs from node 1.
        nodes[0] = {-1, -1};
        nodes[1] = {0, 0};
        nodes[2] = {1, -1};
        ids[0] = 0;
        ids[1] = 11;
        ids[2] = 22;
        axes[0].m_Length = 0.5f;
        axes[0].m_Limit.m_Min = float3{-1, -2, -3};
        // Nothing ties a count to the number of elements allocated. The damage tests rely on this
        // when they lower a count and leave the data alone.
        s->m_Node.count = 3;
        s->m_Node.data.Set(nodes);
        s->m_ID.count = 3;
        s->m_ID.data.Set(ids);
        s->m_AxesArray.count = 1;
        s->m_AxesArray.data.Set(axes);
        return s;
    }

    template<class T>
    dynamic_array<UInt8> Write(T& record)
    {
        dynamic_array<UInt8> bytes(kMemTempAlloc);
        MemoryCacheWriter cacher(bytes);
        BinaryStreamWriter writer;
        writer.GetCachedWriter().InitWrite(cacher);
        BlobTransferScope scope(m_Allocator);
        writer.Transfer(record, "data");
        writer.GetCachedWriter().CompleteWriting();
        return bytes;
    }

    // The record is returned even when the read failed, so callers look at failed before they use
    // the contents. It lives in m_Allocator and stays usable after the bytes are gone, as in
    // Read(Write(x)), where they are a temporary.
    template<class T>
    T* Read(const dynamic_array<UInt8>& bytes, bool& failed)
    {
        MemoryCacheReader cacher(bytes);
        BinaryStreamReader reader(kNoTransferInstructionFlags, kMemDefault);
        reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
        BlobTransferScope scope(m_Allocator);
        T* record = NewBlobRecord<T>();
        reader.Transfer(*record, "data");
        // Two separate things can go wrong: the blob scope can fail, or the reader can run past
        // the end of the bytes. Both are asked before End is called on the reader and while the
        // scope is still open.
        failed = scope.Failed() || reader.GetCachedReader().IsOutOfBounds();
        reader.GetCachedReader().End();
        return record;
    }

    memory::ChainedAllocator m_Allocator{4096, kMemAnimation};
};

TEST_F(SkeletonTest, AWrittenSkeletonReadsBackNodeForNode)
{
    Skeleton* s = MakeChain();
    // Starts as the opposite of the expected result, so a Read that left it alone would not pass.
    bool failed = true;
    Skeleton* back = Read<Skeleton>(Write(*s), failed);
    ASSERT_FALSE(failed);
    ASSERT_EQ(back->GetNodeCount(), 3u);
    EXPECT_EQ(back->m_Node.Begin()[2].m_ParentId, 1);
    EXPECT_EQ(back->m_Node.Begin()[1].m_AxesId, 0);
    EXPECT_EQ(back->m_ID.Begin()[2], 22u);
    ASSERT_EQ(back->m_AxesArray.Size(), 1u);
    EXPECT_FLOAT_EQ(back->m_AxesArray.Begin()[0].m_Length, 0.5f);
    EXPECT_FLOAT_EQ(back->m_AxesArray.Begin()[0].m_Limit.m_Min.z, -3.0f);
    // MakeChain never sets the type, so this 3 is the default of fresh axes, carried through the
    // bytes.
    EXPECT_EQ(back->m_AxesArray.Begin()[0].m_Type, 3u);
    EXPECT_EQ(SkeletonFindNode(*back, 22), 2);
    EXPECT_EQ(SkeletonFindNode(*back, 33), -1);
    core::string reason;
    EXPECT_TRUE(ValidateSkeleton(*back, reason)) << reason.c_str();

    BlobTransferScope scope(m_Allocator);
    SkeletonPose* pose = NewBlobRecord<SkeletonPose>();
    xform* x = NewBlobElements<xform>(3);
    x[2].t = float3{1, 2, 3};
    pose->m_X.count = 3;
    pose->m_X.data.Set(x);
    SkeletonPose* poseBack = Read<SkeletonPose>(Write(*pose), failed);
    ASSERT_FALSE(failed);
    ASSERT_EQ(poseBack->m_X.Size(), 3u);
    EXPECT_FLOAT_EQ(poseBack->m_X.Begin()[2].t.y, 2.0f);
    EXPECT_FLOAT_EQ(poseBack->m_X.Begin()[0].q.w, 1.0f);
    EXPECT_TRUE(ValidateSkeletonPose(*poseBack, *back, reason));
    // The pose is checked against its skeleton's node count: 3 transforms for 3 nodes passed
    // above, 2 are refused.
    poseBack->m_X.count = 2;
    EXPECT_FALSE(ValidateSkeletonPose(*poseBack, *back, reason));
}

TEST_F(SkeletonTest, DamagedSkeletonsAreRefusedWithTheirReason)
{
    struct Case
    {
        const char* what;
        void (*damage)(Skeleton&);
        const char* reason;
    };
    // Node 1 naming parent 2 breaks the rule that a parent's index is lower than its child's. -5
    // is no index, and only -1 stands for no parent. The chain has one axes entry, so a node may
    // name 0 or -1 but not 1.
    const Case cases[] = {
        {"parent after child", [](Skeleton& s) { s.m_Node.Begin()[1].m_ParentId = 2; }, "names parent 2"},
        {"parent below -1", [](Skeleton& s) { s.m_Node.Begin()[2].m_ParentId = -5; }, "names parent -5"},
        {"axes out of range", [](Skeleton& s) { s.m_Node.Begin()[2].m_AxesId = 1; }, "names axes 1"},
        {"identifiers missing", [](Skeleton& s) { s.m_ID.count = 2; }, "3 nodes but 2 identifiers"},
    };
    for (const Case& c : cases)
    {
        Skeleton* s = MakeChain();
        c.damage(*s);
        core::string reason;
        EXPECT_FALSE(ValidateSkeleton(*s, reason)) << c.what;
        // The reason is searched for a fragment, which shows that the skeleton was refused for the
        // damage done and not for something else.
        EXPECT_NE(std::string(reason.c_str()).find(c.reason), std::string::npos) << c.what << ": " << reason.c_str();
    }
}

TEST_F(SkeletonTest, NodesWithoutIdentifiersAreDroppedOnRead)
{
    Skeleton* s = MakeChain();
    // Three nodes but only two identifiers are written. On reading, the smaller count wins and
    // node 2 goes; nodes 0 and 1 have parents -1 and 0, so what is left still validates.
    s->m_ID.count = 2;
    bool failed = true;
    LogCapture::Clear();
    Skeleton* back = Read<Skeleton>(Write(*s), failed);
    EXPECT_FALSE(failed);
    EXPECT_EQ(back->m_Node.Size(), 2u);
    EXPECT_EQ(back->m_ID.Size(), 2u);
    EXPECT_TRUE(LogCapture::Contains("The skeleton has 3 nodes but 2 identifiers; only 2 nodes are kept."));
    core::string reason;
    EXPECT_TRUE(ValidateSkeleton(*back, reason)) << reason.c_str();
}

TEST_F(SkeletonTest, TruncatedBytesReadNoMoreThanTheyHold)
{
    Skeleton* s = MakeChain();
    dynamic_array<UInt8> bytes = Write(*s);
    // The chain takes 124 bytes, so the cuts fall at 0, 3, 62 and 123: no bytes, less than one
    // 4-byte count, half, and one byte short of complete.
    for (size_t cut : {size_t(0), size_t(3), bytes.size() / 2, bytes.size() - 1})
    {
        dynamic_array<UInt8> part(kMemTempAlloc);
        part.assign(bytes.begin(), bytes.begin() + cut);
        bool failed = false;
        Skeleton* back = Read<Skeleton>(part, failed);
        EXPECT_TRUE(failed) << cut;
        ASSERT_NE(back, nullptr);
        EXPECT_LE(back->m_Node.Size(), 3u) << cut;
    }
}
} // namespace

namespace
{
// The binary form carries no padding: three counts for an empty skeleton,
// 40 bytes per transform and nineteen 4-byte values per joint axes.
TEST_F(SkeletonTest, BinaryFormsHoldExactlyTheirFields)
{
    BlobTransferScope scope(m_Allocator);
    Skeleton* empty = NewBlobRecord<Skeleton>();
    EXPECT_EQ(Write(*empty).size(), 12u);
    bool failed = true;
    Skeleton* back = Read<Skeleton>(Write(*empty), failed);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(back->m_Node.data.IsNull() && back->m_ID.data.IsNull() && back->m_AxesArray.data.IsNull());

    Skeleton* chain = MakeChain();
    EXPECT_EQ(Write(*chain).size(), 4 + 3 * 8 + 4 + 3 * 4 + 4 + 19 * 4u);
    // MakeChain opened and closed a scope inside this one; the allocations from here on rely on
    // the outer scope being in force again.
    SkeletonPose* pose = NewBlobRecord<SkeletonPose>();
    pose->m_X.count = 5;
    pose->m_X.data.Set(NewBlobElements<xform>(5));
    EXPECT_EQ(Write(*pose).size(), 4 + 40 * 5u);
}

// An older skeleton without axes and with nodes that only stored their axes
// index: the axes stay as they were and the parents keep -1.
struct StoredNode
{
    // 0 differs from the -1 that a new node holds, so the test can tell a value read from one left
    // alone.
    int32_t axes = 0;
    static const char* GetTypeString() { return "Node"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(axes, "m_AxesId"); }
};

struct StoredSkeleton
{
    dynamic_array<StoredNode> nodes{kMemTempAlloc};
    dynamic_array<uint32_t> ids{kMemTempAlloc};
    static const char* GetTypeString() { return "Skeleton"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Stored and current fields are matched by these names, not by the C++ member names. No
        // axes array is transferred, so the type tree has no entry for it.
        transfer.Transfer(nodes, "m_Node");
        transfer.Transfer(ids, "m_ID");
    }
};

TEST_F(SkeletonTest, ATypeTreeWithoutFieldsLeavesThemAsTheyWere)
{
    StoredSkeleton old;
    old.nodes.resize_initialized(2);
    // One identifier per node; with fewer, the read would drop nodes and the count of 2 below
    // would not hold.
    old.ids.push_back(7);
    old.ids.push_back(8);
    TypeTree tree;
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    WriteWithTypeTree(old, "Skeleton", tree, bytes);

    BlobTransferScope scope(m_Allocator);
    Skeleton* s = NewBlobRecord<Skeleton>();
    ASSERT_TRUE(ReadValueThroughTypeTree(tree, bytes, *s, "Skeleton"));
    ASSERT_EQ(s->GetNodeCount(), 2u);
    EXPECT_EQ(s->m_Node.Begin()[1].m_ParentId, -1);
    EXPECT_EQ(s->m_Node.Begin()[1].m_AxesId, 0);
    EXPECT_EQ(s->m_ID.Begin()[1], 8u);
    EXPECT_EQ(s->m_AxesArray.Size(), 0u);
    EXPECT_TRUE(s->m_AxesArray.data.IsNull());

    // The type tree names the fields and marks vectors as value types.
    TypeTree written;
    Skeleton* chain = MakeChain();
    TypeTreeBuilder builder(written, kNoTransferInstructionFlags, chain, sizeof(*chain));
    builder.TransferRoot(*chain, "Skeleton");
    bool sawFloat4 = false;
    for (size_t i = 0; i < written.GetNodeCount(); ++i)
        if (strcmp(written.GetString(written.GetNode(i).m_TypeStrOffset), "float4") == 0)
        {
            sawFloat4 = true;
            EXPECT_NE(written.GetNode(i).m_MetaFlag & 0x200000, 0);
        }
    EXPECT_TRUE(sawFloat4);
}
} // namespace

namespace
{
// A skeleton made outside a blob holds the defaults, copies into one of the
// same size, and goes back whole; a mask copies its elements; an index map
// turned around names, per target node, the node that maps to it.
TEST(SkeletonRecords, MadeCopiedAndFreedOutsideABlob)
{
    CountingAllocator allocator;
    Skeleton* s = CreateSkeleton(3, 1, allocator);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->GetNodeCount(), 3u);
    EXPECT_EQ(s->m_Node.Begin()[2].m_ParentId, -1);
    EXPECT_EQ(s->m_Node.Begin()[2].m_AxesId, -1);
    EXPECT_EQ(s->m_ID.Begin()[1], 0u);
    EXPECT_EQ(s->m_AxesArray.Begin()[0].m_Type, 3u);
    EXPECT_EQ(s->m_AxesArray.Begin()[0].m_Limit.m_Max.x, -1.0f);
    s->m_Node.Begin()[1].m_ParentId = 0;
    s->m_Node.Begin()[2] = {1, 0};
    s->m_ID.Begin()[2] = 22;
    s->m_AxesArray.Begin()[0].m_Length = 0.25f;

    Skeleton* copy = CreateSkeleton(3, 1, allocator);
    Skeleton* small = CreateSkeleton(2, 1, allocator);
    ASSERT_TRUE(copy && small);
    ASSERT_TRUE(CopySkeleton(*s, *copy));
    EXPECT_EQ(copy->m_Node.Begin()[2].m_ParentId, 1);
    EXPECT_EQ(copy->m_ID.Begin()[2], 22u);
    EXPECT_EQ(copy->m_AxesArray.Begin()[0].m_Length, 0.25f);
    // Copying needs equal counts: 3 nodes into 2 is refused and the target keeps its 2 nodes.
    EXPECT_FALSE(CopySkeleton(*s, *small));
    EXPECT_EQ(small->GetNodeCount(), 2u);

    const int32_t map[2] = {2, -1};
    int32_t inverse[3] = {7, 7, 7};
    // Node 0 of small maps to 2, so entry 2 becomes 0. Node 1 maps to -1 and adds nothing, which
    // leaves entries 0 and 1 at -1.
    InvertIndexMap(inverse, map, *small, *s);
    EXPECT_EQ(inverse[0], -1);
    EXPECT_EQ(inverse[1], -1);
    EXPECT_EQ(inverse[2], 0);

    const SkeletonMaskElement elements[2] = {{5, 0.5f}, {6, 1}};
    SkeletonMask* mask = CreateSkeletonMask(2, elements, allocator);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->m_Data.Begin()[1].m_PathHash, 6u);
    EXPECT_EQ(mask->m_Data.Begin()[0].m_Weight, 0.5f);

    for (Skeleton* k : {s, copy, small})
        DestroySkeleton(k, allocator);
    DestroySkeletonMask(mask, allocator);
    DestroySkeleton(nullptr, allocator);
    DestroySkeletonMask(nullptr, allocator);
    EXPECT_EQ(allocator.live, 0);
}

// A parent scaled to 0 on an axis gives its child 0 there, not infinity;
// degrees of freedom through default limits come back as given within a
// half turn, and angles past it wrap.
TEST(SkeletonPoseMaths, ZeroScaleAndDegreesOfFreedom)
{
    CountingAllocator allocator;
    Skeleton* s = CreateSkeleton(2, 1, allocator);
    SkeletonPose* global = CreateSkeletonPose(*s, allocator);
    SkeletonPose* local = CreateSkeletonPose(*s, allocator);
    ASSERT_TRUE(s && global && local);
    s->m_Node.Begin()[1] = {0, 0};
    global->m_X.Begin()[0].s = float3{0, 2, 1};
    global->m_X.Begin()[1].t = float3{3, 4, 5};
    global->m_X.Begin()[1].s = float3{6, 6, 6};
    // The parent has no rotation or offset, so local values are the global ones divided by its
    // scale: y gives 4 / 2 = 2 for translation and 6 / 2 = 3 for scale, while x would divide by 0
    // and gives 0 instead.
    SkeletonPoseGlobalToLocalChain(*s, *global, *local, 1, 0);
    const xform& child = local->m_X.Begin()[1];
    EXPECT_EQ(child.t.x, 0.0f);
    EXPECT_FLOAT_EQ(child.t.y, 2.0f);
    EXPECT_EQ(child.s.x, 0.0f);
    EXPECT_FLOAT_EQ(child.s.y, 3.0f);

    s->m_AxesArray.Begin()[0].m_Type = 1;
    struct Case
    {
        float3 in, out;
    };
    const float kPi = 3.14159265f;
    for (const Case c : {Case{{0.3f, -0.5f, 1.2f}, {0.3f, -0.5f, 1.2f}}, Case{{-2.5f, 0, 0.7f}, {-2.5f, 0, 0.7f}},
                         Case{{4, 0, 0}, {4 - 2 * kPi, 0, 0}}})
    {
        // Set writes the joint angles into node 1's local transform and Get works them out again
        // from it, so the tolerance covers a float round trip. 4 is past half a turn and comes
        // back as 4 - 2 * pi, about -2.283, the same rotation.
        SkeletonSetDoF(*s, *local, c.in, 1);
        const float3 back = SkeletonGetDoF(*s, *local, 1);
        EXPECT_NEAR(back.x, c.out.x, 1e-4f) << c.in.x;
        EXPECT_NEAR(back.y, c.out.y, 1e-4f) << c.in.x;
        EXPECT_NEAR(back.z, c.out.z, 1e-4f) << c.in.x;
    }
    DestroySkeletonPose(global, allocator);
    DestroySkeletonPose(local, allocator);
    DestroySkeleton(s, allocator);
    EXPECT_EQ(allocator.live, 0);
}
} // namespace
