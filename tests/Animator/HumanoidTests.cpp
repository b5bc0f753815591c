// Avatars and the humanoid maths: a rig description builds a humanoid
// avatar that survives its stored forms, damaged avatars are refused or left
// generic, the human tables and skeleton maths give their values, and one
// human pose retargets onto rigs of different proportions.

#include <cmath>
#include <vector>

#include "Runtime/Animation/AnimationModuleInterface.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorBindingNames.h"
#include "Runtime/Animation/AnimatorBlobTransfer.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarBuilder.h"
#include "Runtime/Animation/BlobAllocator.h"
#include "Runtime/Animation/ChainedAllocator.h"
#include "Runtime/Animation/HumanIK.h"
#include "Runtime/Animation/HumanMath.h"
#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Animation/SkeletonPoseMaths.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Animator/AnimatorTestSupport.h"
#include "tests/Animator/HumanoidRig.h"
#include "tests/Support/StoredForm.h"

using namespace kinetra;
using namespace kinetra::hmath;

namespace
{
const float kPi = 3.14159265f;

class HumanoidTest : public AnimatorTest
{
protected:
    void TearDown() override
    {
        for (Object* o : m_Objects)
            DestroyObjectImmediate(o);
        m_Objects.clear();
        AnimatorTest::TearDown();
    }
    Avatar* NewAvatar()
    {
        Avatar* a = static_cast<Avatar*>(Object::Produce(TypeOf<Avatar>(), TypeOf<Avatar>(), 0, kMemBaseObject, kCreateObjectDefault));
        a->SetName("rig");
        m_Objects.push_back(a);
        return a;
    }
    Avatar* BuiltAvatar(const AvatarDescription& d)
    {
        Avatar* a = NewAvatar();
        std::string error;
        EXPECT_TRUE(BuildAvatarFromDescription(d, *a, error)) << error;
        return a;
    }
    bool Logged(const char* text)
    {
        for (const CapturedLog& e : LogCapture::Entries())
            if (e.message.find(text) != std::string::npos)
                return true;
        return false;
    }
    std::vector<Object*> m_Objects;
};

void ExpectNear(const float4& a, const float4& b, float tolerance = 1e-4f)
{
    const float4 c = QAlign(a, b);
    EXPECT_NEAR(a.x, c.x, tolerance);
    EXPECT_NEAR(a.y, c.y, tolerance);
    EXPECT_NEAR(a.z, c.z, tolerance);
    EXPECT_NEAR(a.w, c.w, tolerance);
}

void ExpectNear(const float3& a, const float3& b, float tolerance = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST_F(HumanoidTest, ARigDescriptionBuildsAHumanoidAvatarThatSurvivesTheBinaryForm)
{
    Avatar* avatar = BuiltAvatar(HumanoidRigDescription(1.0f, 1.0f));
    ASSERT_TRUE(avatar->IsHuman());
    const AvatarConstant& a = *avatar->GetAsset();
    const Human& h = *a.m_Human.Get();
    const Skeleton& hs = *h.m_Skeleton.Get();
    // The human skeleton is the root and the hips' subtree; every mapped bone
    // carries the identifier of its avatar node.
    EXPECT_EQ(hs.m_Node.Begin()[h.m_HumanBoneIndex[kHips]].m_ParentId, 0);
    for (int b = 0; b < kHumanBoneCount; ++b)
    {
        const int32_t node = h.m_HumanBoneIndex[b];
        if (node < 0)
            continue;
        const int32_t avatarNode = a.m_HumanSkeletonIndexArray.Begin()[node];
        ASSERT_GE(avatarNode, 0);
        EXPECT_EQ(a.m_AvatarSkeleton.Get()->m_ID.Begin()[avatarNode], hs.m_ID.Begin()[node]) << HumanBoneName(b);
        EXPECT_EQ(a.m_HumanSkeletonReverseIndexArray.Begin()[avatarNode], node);
    }
    EXPECT_EQ(h.m_HumanBoneIndex[kUpperChest], -1);
    EXPECT_NEAR(h.m_HumanBoneMass[kHips], 12 / 82.5f, 1e-6f);
    // The human scale is the body centre's height in the reference pose.
    EXPECT_GT(h.m_Scale, 0.9f);
    EXPECT_LT(h.m_Scale, 1.4f);
    EXPECT_EQ(avatar->GetBonePath(a.m_AvatarSkeleton.Get()->m_ID.Begin()[1]), "Hips");

    Avatar* back = NewAvatar();
    ReadBinary(*back, WriteBinary(*avatar));
    ASSERT_TRUE(back->IsHuman());
    const Human& hb = *back->GetAsset()->m_Human.Get();
    for (int b = 0; b < kHumanBoneCount; ++b)
        EXPECT_EQ(hb.m_HumanBoneIndex[b], h.m_HumanBoneIndex[b]);
    EXPECT_EQ(hb.m_Scale, h.m_Scale);
    EXPECT_EQ(back->GetAsset()->m_HumanSkeletonIndexArray.Size(), a.m_HumanSkeletonIndexArray.Size());
    EXPECT_EQ(back->GetAvatarSize(), avatar->GetAvatarSize());
    EXPECT_EQ(back->GetTOS().size(), avatar->GetTOS().size());
}

TEST_F(HumanoidTest, BadRigDescriptionsAreRefused)
{
    struct Case
    {
        const char* what;
        void (*edit)(AvatarDescription&);
    } cases[] = {
        {"unknown bone", [](AvatarDescription& d) { d.bones["Tail"] = "Hips"; }},
        {"bone on a missing node", [](AvatarDescription& d) { d.bones["Jaw"] = "Hips/Nowhere"; }},
        {"parent after child", [](AvatarDescription& d) { std::swap(d.nodes[1], d.nodes[2]); }},
        {"no hips", [](AvatarDescription& d) { d.bones.erase("Hips"); }},
        {"missing required bone", [](AvatarDescription& d) { d.bones.erase("LeftLowerArm"); }},
    };
    for (const Case& c : cases)
    {
        AvatarDescription d = HumanoidRigDescription(1, 1);
        c.edit(d);
        std::string error;
        EXPECT_FALSE(BuildAvatarFromDescription(d, *NewAvatar(), error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST_F(HumanoidTest, DamagedAvatarDataIsRefusedOrLeftGeneric)
{
    Avatar* avatar = BuiltAvatar(HumanoidRigDescription(1, 1));
    dynamic_array<UInt8> bytes = WriteBinary(*avatar);

    // Cut short: no blob at all.
    dynamic_array<UInt8> cut(kMemTempAlloc);
    cut.assign(bytes.begin(), bytes.begin() + bytes.size() / 2);
    Avatar* truncated = NewAvatar();
    ReadBinary(*truncated, cut);
    EXPECT_FALSE(truncated->IsValid());
    EXPECT_TRUE(Logged("has damaged data"));

    // A human bone naming a node past the human skeleton: generic, not gone.
    AvatarConstant& a = const_cast<AvatarConstant&>(*avatar->GetAsset());
    a.m_Human.Get()->m_HumanBoneIndex[kHead] = 1000;
    Avatar* badBone = NewAvatar();
    LogCapture::Clear();
    ReadBinary(*badBone, WriteBinary(*avatar));
    EXPECT_TRUE(badBone->IsValid());
    EXPECT_FALSE(badBone->IsHuman());
    EXPECT_TRUE(Logged("used as a generic avatar"));
}

// An older avatar (stored version 2) rebuilds its avatar-to-human array from
// the human-to-avatar one, skipping entries that name no avatar node.
TEST_F(HumanoidTest, AnOlderAvatarRebuildsItsReverseIndexSkippingBadEntries)
{
    Avatar* avatar = BuiltAvatar(HumanoidRigDescription(1, 1));
    AvatarConstant& a = const_cast<AvatarConstant&>(*avatar->GetAsset());
    for (int pass = 0; pass < 2; ++pass)
    {
        if (pass == 1)
            a.m_HumanSkeletonIndexArray.Begin()[3] = 100000;
        TypeTree tree;
        dynamic_array<UInt8> bytes(kMemTempAlloc);
        WriteWithTypeTree(*avatar, "Base", tree, bytes);
        for (size_t i = 0; i < tree.GetNodeCount(); ++i)
            if (strcmp(tree.GetString(tree.GetNode(i).m_TypeStrOffset), "AvatarConstant") == 0)
                tree.GetNode(i).m_Version = 2;
        Avatar* older = NewAvatar();
        LogCapture::Clear();
        ReadThroughTypeTree(tree, bytes, *older);
        ASSERT_TRUE(older->IsValid());
        if (pass == 0)
        {
            ASSERT_TRUE(older->IsHuman());
            const AvatarConstant& o = *older->GetAsset();
            for (uint32_t j = 0; j < o.m_HumanSkeletonReverseIndexArray.Size(); ++j)
                EXPECT_EQ(o.m_HumanSkeletonReverseIndexArray.Begin()[j], a.m_HumanSkeletonReverseIndexArray.Begin()[j]);
        }
        else
        {
            EXPECT_FALSE(older->IsHuman());
            EXPECT_TRUE(Logged("used as a generic avatar"));
        }
    }
}

TEST_F(HumanoidTest, MakeAvatarConstantMapsHumanNodesByIdentifier)
{
    memory::ChainedAllocator allocator(4096, kMemAnimation);
    BlobTransferScope scope(allocator);
    auto skeleton = [](std::initializer_list<uint32_t> ids) {
        Skeleton* s = NewBlobRecord<Skeleton>();
        const uint32_t n = static_cast<uint32_t>(ids.size());
        s->m_Node.count = s->m_ID.count = n;
        s->m_Node.data.Set(NewBlobElements<SkeletonNode>(n));
        s->m_ID.data.Set(NewBlobElements<uint32_t>(n));
        std::copy(ids.begin(), ids.end(), s->m_ID.Begin());
        return s;
    };
    Skeleton* avatarSkeleton = skeleton({30, 99, 10});
    Human* human = NewBlobRecord<Human>();
    human->m_Skeleton.Set(skeleton({10, 20, 30}));
    memory::OrvaneAllocator heap(kMemAnimation);
    AvatarConstant* a = MakeAvatarConstant(avatarSkeleton, nullptr, nullptr, human, nullptr, -1, xform(), heap);
    ASSERT_EQ(a->m_HumanSkeletonIndexArray.Size(), 3u);
    EXPECT_EQ(a->m_HumanSkeletonIndexArray.Begin()[0], 2);
    EXPECT_EQ(a->m_HumanSkeletonIndexArray.Begin()[1], -1);
    EXPECT_EQ(a->m_HumanSkeletonIndexArray.Begin()[2], 0);
    EXPECT_EQ(a->m_HumanSkeletonReverseIndexArray.Begin()[0], 2);
    EXPECT_EQ(a->m_HumanSkeletonReverseIndexArray.Begin()[1], -1);
    EXPECT_EQ(a->m_HumanSkeletonReverseIndexArray.Begin()[2], 0);
    FreeAvatarConstant(a, heap);
    FreeAvatarConstant(nullptr, heap);

    // A side without a skeleton maps nothing, yet every node of the other
    // side gets its -1; without a human the root-motion nodes are mapped.
    struct Case
    {
        Skeleton* avatar;
        Human* human;
        Skeleton* rootMotion;
        int32_t rootMotionBone;
        std::vector<int32_t> forward, reverse, rootMotionMap;
    };
    Human* boneless = NewBlobRecord<Human>();
    const Case cases[] = {
        {nullptr, human, nullptr, -1, {-1, -1, -1}, {}, {}},
        {avatarSkeleton, boneless, nullptr, -1, {}, {-1, -1, -1}, {}},
        {avatarSkeleton, nullptr, skeleton({10, 30}), 1, {}, {}, {2, 0}},
        {nullptr, nullptr, skeleton({10}), 0, {}, {}, {-1}},
        {nullptr, nullptr, nullptr, -1, {}, {}, {}},
    };
    for (const Case& c : cases)
    {
        AvatarConstant* made = MakeAvatarConstant(c.avatar, nullptr, nullptr, c.human, c.rootMotion, c.rootMotionBone, xform(), heap);
        auto entries = [](const BlobArray<int32_t>& array) { return std::vector<int32_t>(array.Begin(), array.Begin() + array.Size()); };
        EXPECT_EQ(entries(made->m_HumanSkeletonIndexArray), c.forward);
        EXPECT_EQ(entries(made->m_HumanSkeletonReverseIndexArray), c.reverse);
        EXPECT_EQ(entries(made->m_RootMotionSkeletonIndexArray), c.rootMotionMap);
        FreeAvatarConstant(made, heap);
    }
}

namespace
{
// A stored table of older human data: only the bone index table, as many
// entries as given, under a version-1 "Human".
struct StoredStaticInts
{
    dynamic_array<int> v{kMemTempAlloc};
    static const char* GetTypeString() { return "staticvector"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.TransferSTLStyleArray(v); }
};

struct StoredHumanV1
{
    StoredStaticInts bones;
    static const char* GetTypeString() { return "Human"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(bones, "m_HumanBoneIndex");
    }
};
} // namespace

// A version-1 human of 24 bones gains the upper chest at 9; one of 25 is
// left as stored, and one of more keeps its first 25.
TEST_F(HumanoidTest, AVersionOneHumanGainsTheUpperChestOnlyWhenItHasTwentyFourBones)
{
    memory::ChainedAllocator allocator(4096, kMemAnimation);
    BlobTransferScope scope(allocator);
    for (int stored : {24, 25, 30})
    {
        StoredHumanV1 old;
        for (int i = 0; i < stored; ++i)
            old.bones.v.push_back(100 + i);
        TypeTree tree;
        dynamic_array<UInt8> bytes(kMemTempAlloc);
        WriteWithTypeTree(old, "Base", tree, bytes);
        Human human;
        ASSERT_TRUE(ReadValueThroughTypeTree(tree, bytes, human, "Base"));
        for (int i = 0; i < kHumanBoneCount; ++i)
        {
            int expected = 100 + i;
            if (stored == 24)
                expected = i < 9 ? 100 + i : i == 9 ? -1 : 100 + i - 1;
            EXPECT_EQ(human.m_HumanBoneIndex[i], expected) << stored << " bones, entry " << i;
        }
    }
}

// A version-1 avatar with a root motion bone gets a root-motion skeleton
// copied from its own, with the identity index array; one without gets none.
TEST_F(HumanoidTest, AVersionOneAvatarCopiesItsSkeletonForRootMotion)
{
    Avatar* avatar = BuiltAvatar(HumanoidRigDescription(1, 1));
    AvatarConstant& a = const_cast<AvatarConstant&>(*avatar->GetAsset());
    const Skeleton& skeleton = *a.m_AvatarSkeleton.Get();
    for (int32_t bone : {-1, 4})
    {
        a.m_RootMotionBoneIndex = bone;
        a.m_RootMotionSkeleton.Set(nullptr);
        a.m_RootMotionSkeletonPose.Set(nullptr);
        a.m_RootMotionSkeletonIndexArray.count = 0;
        a.m_RootMotionSkeletonIndexArray.data.Set(nullptr);
        TypeTree tree;
        dynamic_array<UInt8> bytes(kMemTempAlloc);
        WriteWithTypeTree(*avatar, "Base", tree, bytes);
        for (size_t i = 0; i < tree.GetNodeCount(); ++i)
            if (strcmp(tree.GetString(tree.GetNode(i).m_TypeStrOffset), "AvatarConstant") == 0)
                tree.GetNode(i).m_Version = 1;
        Avatar* older = NewAvatar();
        ReadThroughTypeTree(tree, bytes, *older);
        ASSERT_TRUE(older->IsValid());
        const AvatarConstant& o = *older->GetAsset();
        const Skeleton* rootMotion = o.m_RootMotionSkeleton.Get();
        if (bone == -1)
        {
            EXPECT_TRUE(!rootMotion || rootMotion->GetNodeCount() == 0);
            EXPECT_EQ(o.m_RootMotionSkeletonIndexArray.Size(), 0u);
            continue;
        }
        ASSERT_TRUE(rootMotion);
        const uint32_t n = skeleton.GetNodeCount();
        ASSERT_EQ(rootMotion->GetNodeCount(), n);
        ASSERT_EQ(o.m_RootMotionSkeletonIndexArray.Size(), n);
        ASSERT_EQ(o.m_RootMotionSkeletonPose.Get()->m_X.Size(), n);
        for (uint32_t i = 0; i < n; ++i)
        {
            EXPECT_EQ(rootMotion->m_ID.Begin()[i], skeleton.m_ID.Begin()[i]);
            EXPECT_EQ(rootMotion->m_Node.Begin()[i].m_ParentId, skeleton.m_Node.Begin()[i].m_ParentId);
            EXPECT_EQ(o.m_RootMotionSkeletonIndexArray.Begin()[i], static_cast<int32_t>(i));
            EXPECT_EQ(o.m_RootMotionSkeletonPose.Get()->m_X.Begin()[i].t.y, a.m_AvatarSkeletonPose.Get()->m_X.Begin()[i].t.y);
        }
    }
}

// A human written with no left hand reads back with a hand of fifteen -1.
TEST_F(HumanoidTest, AHumanWrittenWithoutAHandReadsBackWithAnEmptyHand)
{
    Avatar* avatar = BuiltAvatar(HumanoidRigDescription(1, 1));
    AvatarConstant& a = const_cast<AvatarConstant&>(*avatar->GetAsset());
    a.m_Human.Get()->m_LeftHand.Set(nullptr);
    Avatar* back = NewAvatar();
    ReadBinary(*back, WriteBinary(*avatar));
    ASSERT_TRUE(back->IsHuman());
    const Hand* hand = back->GetAsset()->m_Human.Get()->m_LeftHand.Get();
    ASSERT_TRUE(hand);
    for (int32_t index : hand->m_HandBoneIndex)
        EXPECT_EQ(index, -1);
}

TEST_F(HumanoidTest, HumanTablesAndMuscleFolding)
{
    Human human;
    float sum = 0;
    for (float m : human.m_HumanBoneMass)
        sum += m;
    EXPECT_NEAR(sum, 1.0f, 1e-6f);
    EXPECT_EQ(human.m_HumanBoneMass[kChest], human.m_HumanBoneMass[kUpperChest]);
    EXPECT_NEAR(human.m_HumanBoneMass[kLeftFoot], 0.009697f, 1e-6f);
    EXPECT_EQ(HumanTDoFBone(20), kRightHand);
    EXPECT_EQ(HumanTDoFBone(21), -1);
    EXPECT_EQ(HumanTDoFBone(-1), -1);
    EXPECT_EQ(HumanExtendedBoneParent(27), 26);
    EXPECT_EQ(HumanExtendedBoneParent(40), 19);
    EXPECT_EQ(FullHumanPoseMask().word2, 0x7FFFFu);

    // Chest and upper chest missing: the spine takes the chest and half the
    // upper chest; a missing shoulder hands 15 % to the arm.
    for (int b = 0; b < kHumanBoneCount; ++b)
        human.m_HumanBoneIndex[b] = b + 1;
    human.m_HumanBoneIndex[kChest] = human.m_HumanBoneIndex[kUpperChest] = human.m_HumanBoneIndex[kLeftShoulder] = -1;
    HumanPose pose;
    pose.m_DoFArray[0] = pose.m_DoFArray[3] = pose.m_DoFArray[6] = 1;
    pose.m_DoFArray[37] = 1;
    HumanFoldMissingBoneMuscles(human, pose);
    EXPECT_FLOAT_EQ(pose.m_DoFArray[0], 2.5f);
    EXPECT_EQ(pose.m_DoFArray[3], 0);
    EXPECT_EQ(pose.m_DoFArray[6], 0);
    EXPECT_NEAR(pose.m_DoFArray[39], 0.15f, 1e-7f);
    EXPECT_EQ(pose.m_DoFArray[37], 0);

    // A missing neck hands its muscles to the head; a missing right shoulder
    // 15 % and 9/32 to the arm; a fully mapped body keeps every muscle.
    for (int b = 0; b < kHumanBoneCount; ++b)
        human.m_HumanBoneIndex[b] = b + 1;
    HumanPose all;
    for (int i = 0; i < kHumanMuscleCount; ++i)
        all.m_DoFArray[i] = 0.01f * (i + 1);
    HumanPose folded = all;
    HumanFoldMissingBoneMuscles(human, folded);
    for (int i = 0; i < kHumanMuscleCount; ++i)
        EXPECT_EQ(folded.m_DoFArray[i], all.m_DoFArray[i]) << i;
    human.m_HumanBoneIndex[kNeck] = human.m_HumanBoneIndex[kRightShoulder] = -1;
    HumanFoldMissingBoneMuscles(human, folded);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(folded.m_DoFArray[9 + i], 0) << i;
        EXPECT_FLOAT_EQ(folded.m_DoFArray[12 + i], all.m_DoFArray[9 + i] + all.m_DoFArray[12 + i]) << i;
    }
    EXPECT_FLOAT_EQ(folded.m_DoFArray[48], all.m_DoFArray[48] + 0.15f * all.m_DoFArray[46]);
    EXPECT_FLOAT_EQ(folded.m_DoFArray[49], all.m_DoFArray[49] + 0.28125f * all.m_DoFArray[47]);
    EXPECT_EQ(folded.m_DoFArray[46], 0);
    EXPECT_EQ(folded.m_DoFArray[47], 0);
}

// Sampled channels fill the pose: missing channels read 0, a missing w 1, a
// goal's t and q are always overwritten while its weights are kept.
TEST_F(HumanoidTest, APoseFromSampledValuesReadsMissingChannelsAsRest)
{
    int32_t index[kAnimatorBindingCount];
    std::fill(index, index + kAnimatorBindingCount, -1);
    const float values[] = {-2, 0.25f, 1.5f, 3};
    index[kBindingRootFirst + 6] = 0;        // RootQ.w only
    index[kBindingMuscleFirst + 54] = 1;     // the last body muscle
    index[kBindingRightFingerFirst + 19] = 2; // the last right finger muscle
    index[kBindingTDoFFirst + 3 * 20 + 2] = 3;
    HumanPose pose;
    pose.m_RootX.t = V(5, 5, 5);
    pose.m_GoalArray[1].m_X = X(V(1, 2, 3), QNormalize(Q(1, 0, 0, 1)), V(2, 2, 2));
    pose.m_GoalArray[1].m_WeightT = 0.75f;
    pose.m_LookAtWeight = Q(1, 1, 1, 1);
    HumanPoseFromValues(index, values, 4, pose);
    ExpectNear(pose.m_RootX.t, V(0, 0, 0));
    EXPECT_EQ(pose.m_RootX.q.w, -1.0f);
    EXPECT_EQ(pose.m_RootX.q.x, 0.0f);
    ExpectNear(pose.m_GoalArray[1].m_X.t, V(0, 0, 0));
    EXPECT_EQ(pose.m_GoalArray[1].m_X.q.w, 1.0f);
    EXPECT_EQ(pose.m_GoalArray[1].m_X.s.x, 2.0f);
    EXPECT_EQ(pose.m_GoalArray[1].m_WeightT, 0.75f);
    EXPECT_EQ(pose.m_LookAtWeight.x, 1.0f);
    EXPECT_EQ(pose.m_DoFArray[54], 0.25f);
    EXPECT_EQ(pose.m_DoFArray[0], 0.0f);
    EXPECT_EQ(pose.m_RightHandPose.m_DoFArray[19], 1.5f);
    ExpectNear(pose.m_TDoFArray[20], V(0, 0, 3));

    // From start and stop pairs the start is read: the clip's first pose.
    ValueDelta pairs[4];
    for (int i = 0; i < 4; ++i)
        pairs[i] = ValueDelta{values[i], 100.0f + values[i]};
    HumanPose start;
    HumanPoseFromValuePairs(index, pairs, 4, start);
    EXPECT_EQ(start.m_RootX.q.w, -1.0f);
    EXPECT_EQ(start.m_DoFArray[54], 0.25f);
    EXPECT_EQ(start.m_RightHandPose.m_DoFArray[19], 1.5f);
    ExpectNear(start.m_TDoFArray[20], V(0, 0, 3));

    HumanPoseMask words0;
    words0.word0 = 0xFFFFFFFFu;
    EXPECT_TRUE(HumanPoseMaskHasLeftFootGoal(FullHumanPoseMask()));
    EXPECT_TRUE(HumanPoseMaskHasRightFootGoal(FullHumanPoseMask()));
    EXPECT_FALSE(HumanPoseMaskHasLeftFootGoal(words0));
}

// Muscles turn every mapped bone but the hips; unmapped bones are skipped.
TEST_F(HumanoidTest, MuscleRotationsLeaveTheHipsAndSkipUnmappedBones)
{
    Avatar* avatar = BuiltAvatar(HumanoidRigDescription(1, 1));
    const Human& human = *avatar->GetAsset()->m_Human.Get();
    ASSERT_EQ(human.m_HumanBoneIndex[kUpperChest], -1);
    const SkeletonPose& reference = *human.m_SkeletonPose.Get();
    memory::ChainedAllocator allocator(1 << 16, kMemAnimation);
    BlobTransferScope scope(allocator);
    SkeletonPose* local = NewBlobRecord<SkeletonPose>();
    local->m_X.count = reference.m_X.Size();
    local->m_X.data.Set(NewBlobElements<xform>(local->m_X.count));
    SkeletonPoseCopy(reference, *local);
    const float4 hipsTurn = QNormalize(Q(0, 0.3f, 0, 1));
    local->m_X.Begin()[human.m_HumanBoneIndex[kHips]].q = hipsTurn;
    HumanPose pose;
    for (float& m : pose.m_DoFArray)
        m = 0.5f;
    HumanSetMuscleRotations(human, pose, *local);
    ExpectNear(local->m_X.Begin()[human.m_HumanBoneIndex[kHips]].q, hipsTurn);
    const int32_t spine = human.m_HumanBoneIndex[kSpine];
    EXPECT_GT(std::fabs(local->m_X.Begin()[spine].q.x - reference.m_X.Begin()[spine].q.x) +
                  std::fabs(local->m_X.Begin()[spine].q.y - reference.m_X.Begin()[spine].q.y) +
                  std::fabs(local->m_X.Begin()[spine].q.z - reference.m_X.Begin()[spine].q.z),
              0.05f);
}

// The binding names are found by their hash at their fixed places; other
// names, even one differing only in case, are not; a clip's groups follow
// from the channels it has.
TEST_F(HumanoidTest, AnimatorBindingNamesSitAtTheirIndicesAndGroupTheClipsChannels)
{
    const std::pair<const char*, int32_t> cases[] = {
        {"MotionT.x", 0}, {"RootQ.w", 13}, {"LeftFootT.x", 14}, {"RightHandQ.w", 41}, {"Spine Front-Back", 42},
        {"Right Hand In-Out", 96}, {"LeftHand.Thumb.1 Stretched", 97}, {"LeftHand.Thumb.Spread", 98}, {"RightHand.Little.3 Stretched", 136},
        {"SpineTDOF.x", 137}, {"ChestTDOF.x", 140}, {"RightHandTDOF.z", 199}, {"m_Enabled", -1}, {"motionT.x", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(FindAnimatorBindingIndex(ComputeNameHash(c.first)), c.second) << c.first;
    EXPECT_EQ(GetAnimatorBindingName(199), "RightHandTDOF.z");
    EXPECT_EQ(GetAnimatorBindingName(35), "RightHandT.x");
    EXPECT_EQ(GetAnimatorBindingName(161), "LeftToesTDOF.x");

    // The Animator's class clean-up empties the table; set-up fills it again.
    Animator::CleanupClass();
    EXPECT_TRUE(GetAnimatorBindingName(0).empty());
    EXPECT_EQ(FindAnimatorBindingIndex(ComputeNameHash("MotionT.x")), -1);
    GetEngineCallbacks().rebindAllAnimators.Register(&Animator::RebindAll);
    BuildAnimatorBindingNames();
    EXPECT_EQ(FindAnimatorBindingIndex(ComputeNameHash("MotionT.x")), 0);

    ClipMuscleConstant clip;
    std::fill(clip.m_IndexArray, clip.m_IndexArray + kAnimatorBindingCount, -1);
    clip.m_IndexArray[kBindingRootFirst + 2] = 0;
    EXPECT_TRUE(HasRootCurves(clip));
    EXPECT_FALSE(HasMotionCurves(clip));
    EXPECT_FALSE(HasHumanCurves(clip));
    std::fill(clip.m_IndexArray, clip.m_IndexArray + kAnimatorBindingCount, -1);
    clip.m_IndexArray[kBindingLeftFingerFirst] = 0;
    EXPECT_TRUE(HasHumanCurves(clip));
    EXPECT_FALSE(HasRootCurves(clip));
}

TEST_F(HumanoidTest, DegreesOfFreedomRoundTripThroughAxesAndWrap)
{
    Axes axes; // default limits: angles pass unscaled
    axes.m_Type = 1;
    for (float3 d : {V(0.3f, -0.5f, 1.2f), V(-2.0f, 0.7f, -0.1f)})
        ExpectNear(AxesQuaternionToDoF(&axes, AxesDoFToQuaternion(&axes, d)), d);
    // 4 radians act as 4 - 2 pi; pi acts as -pi.
    ExpectNear(AxesDoFToQuaternion(&axes, V(4, 0, 0)), AxesDoFToQuaternion(&axes, V(4 - 2 * kPi, 0, 0)));
    ExpectNear(AxesDoFToQuaternion(&axes, V(kPi, 0, 0)), AxesDoFToQuaternion(&axes, V(-kPi, 0, 0)));
    // Limits scale muscle values into radians: 1 at a 1.5 radian max.
    axes.m_Limit.m_Min = V(-1, -1, -1);
    axes.m_Limit.m_Max = V(1.5f, 1.5f, 1.5f);
    ExpectNear(AxesDoFToQuaternion(&axes, V(1, 0, 0)), Q(std::sin(0.75f), 0, 0, std::cos(0.75f)));
    // Type 3 is Euler angles, z y x.
    axes.m_Type = 3;
    ExpectNear(AxesDoFToQuaternion(&axes, V(0, 0, 0.5f)), Q(0, 0, std::sin(0.25f), std::cos(0.25f)));
}

// A two-bone chain on the x axis: root, top at 0, mid at 1, end at 2.
struct Limb
{
    memory::ChainedAllocator allocator{4096, kMemAnimation};
    Skeleton* skeleton = nullptr;
    SkeletonPose* local = nullptr;
    SkeletonPose* global = nullptr;
    Limb()
    {
        BlobTransferScope scope(allocator);
        skeleton = NewBlobRecord<Skeleton>();
        skeleton->m_Node.count = skeleton->m_ID.count = 4;
        skeleton->m_Node.data.Set(NewBlobElements<SkeletonNode>(4));
        skeleton->m_ID.data.Set(NewBlobElements<uint32_t>(4));
        skeleton->m_AxesArray.count = 1;
        skeleton->m_AxesArray.data.Set(NewBlobElements<Axes>(1));
        skeleton->m_AxesArray.Begin()[0].m_Type = 1;
        for (int i = 0; i < 4; ++i)
            skeleton->m_Node.Begin()[i].m_ParentId = i - 1;
        skeleton->m_Node.Begin()[2].m_AxesId = 0;
        local = CreateSkeletonPose(*skeleton, allocator);
        global = CreateSkeletonPose(*skeleton, allocator);
        local->m_X.Begin()[2].t = V(1, 0, 0);
        local->m_X.Begin()[3].t = V(1, 0, 0);
        SkeletonPoseLocalToGlobal(*skeleton, *local, *global);
    }
};

TEST_F(HumanoidTest, LimbStretchTwoBoneIKAndHint)
{
    {
        Limb limb;
        SkeletonLimbStretch(*limb.skeleton, 1, 2, 3, V(2.2f, 0, 0), 0.2f, *limb.local, *limb.global);
        EXPECT_NEAR(limb.local->m_X.Begin()[2].t.x, 1.1125f, 1e-5f);
    }
    {
        // A limb with a slight bend, which gives the plane it folds in.
        Limb limb;
        limb.local->m_X.Begin()[2].q = AxisAngle(V(0, 0, 1), 0.2f);
        SkeletonPoseLocalToGlobal(*limb.skeleton, *limb.local, *limb.global);
        const float3 goal = V(1.2f, 1.0f, 0.3f);
        SkeletonTwoBoneIK(*limb.skeleton, 1, 2, 3, goal, 1.0f, *limb.local, *limb.global);
        SkeletonPoseLocalToGlobal(*limb.skeleton, *limb.local, *limb.global);
        ExpectNear(limb.global->m_X.Begin()[3].t, goal, 1e-3f);
        // Bones keep their lengths.
        EXPECT_NEAR(Length(limb.global->m_X.Begin()[2].t - limb.global->m_X.Begin()[1].t), 1.0f, 1e-4f);
    }
    {
        Limb limb;
        const float4 top = limb.local->m_X.Begin()[1].q;
        SkeletonTwoBoneIK(*limb.skeleton, 1, 2, 3, V(1.2f, 1.0f, 0.3f), 0.0f, *limb.local, *limb.global);
        ExpectNear(limb.local->m_X.Begin()[1].q, top);
        ExpectNear(limb.local->m_X.Begin()[2].q, QIdentity());
    }
}

TEST_F(HumanoidTest, TwistIsSpreadOntoTheChild)
{
    // Upper arm (node 1), forearm (2, 60 degrees of pure twist), hand (3).
    Limb limb;
    Human human;
    human.m_Skeleton.Set(limb.skeleton);
    human.m_HumanBoneIndex[kLeftUpperArm] = 1;
    human.m_HumanBoneIndex[kLeftLowerArm] = 2;
    human.m_HumanBoneIndex[kLeftHand] = 3;
    const float twist = 60 * kPi / 180;
    limb.local->m_X.Begin()[2].q = AxisAngle(V(1, 0, 0), twist);
    SkeletonPoseLocalToGlobal(*limb.skeleton, *limb.local, *limb.global);
    const float4 handBefore = limb.global->m_X.Begin()[3].q;
    HumanScaleSegmentTwist(human, *limb.local, *limb.global, kLeftLowerArm, kLeftHand, 0.5f);
    EXPECT_NEAR(SkeletonGetDoF(*limb.skeleton, *limb.local, 2).x, twist / 2, 1e-4f);
    SkeletonPoseLocalToGlobal(*limb.skeleton, *limb.local, *limb.global);
    ExpectNear(limb.global->m_X.Begin()[3].q, handBefore);
}

// One human pose on two rigs of different proportions: each rig's joints
// turn as its axes and the muscle values say, and its body centre lands
// where the pose's root puts it, scaled by the rig's own size.
TEST_F(HumanoidTest, OnePoseRetargetsOntoTwoRigs)
{
    HumanPose pose;
    pose.m_RootX.t = V(0.2f, 1.0f, 0);
    pose.m_DoFArray[24] = 0.5f;  // Left Lower Leg Stretch
    pose.m_DoFArray[0] = -0.3f;  // Spine Front-Back
    pose.m_DoFArray[41] = 0.4f;  // Left Arm Twist In-Out
    for (float legs : {1.0f, 1.6f})
    {
        Avatar* avatar = BuiltAvatar(HumanoidRigDescription(legs, 0.8f * legs));
        ASSERT_TRUE(avatar->IsHuman());
        const Human& h = *avatar->GetAsset()->m_Human.Get();
        const Skeleton& s = *h.m_Skeleton.Get();
        memory::ChainedAllocator allocator(4096, kMemAnimation);
        SkeletonPose* local = CreateSkeletonPose(s, allocator);
        SkeletonPose* global = CreateSkeletonPose(s, allocator);
        HumanPose work;
        HumanPoseToSkeletonPose(h, pose, nullptr, xform(), work, *local, *global);

        const int knee = h.m_HumanBoneIndex[kLeftLowerLeg];
        const Axes& kneeAxes = s.m_AxesArray.Begin()[s.m_Node.Begin()[knee].m_AxesId];
        ExpectNear(local->m_X.Begin()[knee].q, AxesDoFToQuaternion(&kneeAxes, V(0, 0, 0.5f)));
        const int arm = h.m_HumanBoneIndex[kLeftUpperArm];
        const Axes& armAxes = s.m_AxesArray.Begin()[s.m_Node.Begin()[arm].m_AxesId];
        ExpectNear(local->m_X.Begin()[arm].q, AxesDoFToQuaternion(&armAxes, V(0.4f, 0, 0)));

        SkeletonPoseLocalToGlobal(s, *local, *global);
        const xform body = HumanGetCenterOfMass(h, *global);
        ExpectNear(body.t, V(0.2f, 1.0f, 0) * h.m_Scale, 1e-3f);
        ExpectNear(body.q, QIdentity(), 1e-3f);
    }
}

// The body frame: each bone's mass point from the joints around it, with
// the spine and chest falling back on the arms when bones above them are
// missing, and the body rotation from the hips' and shoulders' sides.
TEST_F(HumanoidTest, MassPointsAndBodyRotationFollowTheJoints)
{
    memory::ChainedAllocator allocator(1 << 14, kMemAnimation);
    BlobTransferScope scope(allocator);
    SkeletonPose* global = NewBlobRecord<SkeletonPose>();
    global->m_X.count = kHumanBoneCount + 1;
    global->m_X.data.Set(NewBlobElements<xform>(global->m_X.count));
    Human human;
    for (int b = 0; b < kHumanBoneCount; ++b)
    {
        human.m_HumanBoneIndex[b] = b + 1;
        global->m_X.Begin()[b + 1].t = V(0.1f * b, 1.0f + b, -0.5f * b);
    }
    auto P = [&](int b) { return global->m_X.Begin()[b + 1].t; };
    auto point = [&](int b) { return HumanGetBoneMassPoint(human, *global, b); };
    ExpectNear(point(kHips), (P(1) + P(2) + P(7)) * (1.0f / 3));
    ExpectNear(point(kSpine), (P(7) + P(8)) * 0.5f);
    ExpectNear(point(kChest), (P(8) + P(9)) * 0.5f);
    ExpectNear(point(kUpperChest), (P(9) + P(10) + P(12) + P(13)) * 0.25f);
    ExpectNear(point(kLeftLowerArm), (P(14) + P(18)) * 0.5f);
    ExpectNear(point(kRightLowerArm), (P(17) + P(19)) * 0.5f);
    ExpectNear(point(kLeftFoot), P(5));
    ExpectNear(point(kJaw), P(24));
    human.m_HumanBoneIndex[kUpperChest] = -1;
    ExpectNear(point(kChest), (P(8) + P(10) + P(12) + P(13)) * 0.25f);
    human.m_HumanBoneIndex[kLeftShoulder] = -1;
    ExpectNear(point(kChest), (P(8) + P(14) + P(15)) * (1.0f / 3));
    human.m_HumanBoneIndex[kChest] = -1;
    ExpectNear(point(kSpine), P(7) * 0.1f + (P(14) + P(15)) * 0.45f);

    // Right side on +x, arms above the legs: the identity; the same figure
    // turned a quarter about y turns the body with it, unless the human's
    // own root rotation takes that turn away.
    const float4 quarter = AxisAngle(V(0, 1, 0), kPi / 2);
    const std::pair<int, float3> joints[] = {
        {kLeftUpperLeg, V(-0.1f, 1, 0)}, {kRightUpperLeg, V(0.1f, 1, 0)}, {kLeftUpperArm, V(-0.2f, 1.5f, 0)}, {kRightUpperArm, V(0.2f, 1.5f, 0)}};
    for (const auto& j : joints)
        global->m_X.Begin()[j.first + 1].t = j.second;
    ExpectNear(HumanGetBodyRotation(human, *global), QIdentity());
    for (const auto& j : joints)
        global->m_X.Begin()[j.first + 1].t = Rotate(quarter, j.second);
    ExpectNear(HumanGetBodyRotation(human, *global), quarter);
    human.m_RootX.q = quarter;
    ExpectNear(HumanGetBodyRotation(human, *global), QIdentity());
}

// The working pose: root and goals scaled by the human's size before the
// avatar's placement applies, foot goals moved back by the foot's length
// along their own x axis; translations left out without translation degrees
// of freedom.
TEST_F(HumanoidTest, TheWorkingPoseScalesBeforePlacingAndSetsTheFeetBack)
{
    Avatar* avatar = BuiltAvatar(HumanoidRigDescription(1, 1));
    Human& h = const_cast<Human&>(*avatar->GetAsset()->m_Human.Get());
    ASSERT_FALSE(h.m_HasTDoF);
    h.m_Scale = 2;
    const Skeleton& s = *h.m_Skeleton.Get();
    const int32_t foot = h.m_HumanBoneIndex[kLeftFoot];
    const float length = s.m_AxesArray.Begin()[s.m_Node.Begin()[foot].m_AxesId].m_Length;
    memory::ChainedAllocator allocator(8192, kMemAnimation);
    SkeletonPose* local = CreateSkeletonPose(s, allocator);
    SkeletonPose* global = CreateSkeletonPose(s, allocator);
    HumanPose pose;
    pose.m_RootX.t = V(0, 1, 0);
    pose.m_GoalArray[kLeftHandGoal].m_X.t = V(0.5f, 0, 0);
    pose.m_TDoFArray[0] = V(0.1f, 0, 0);
    const xform avatarX = X(V(1, 0, 0), AxisAngle(V(0, 1, 0), kPi / 2), V(1, 1, 1));
    HumanPose work;
    HumanPoseToSkeletonPose(h, pose, nullptr, avatarX, work, *local, *global);
    ExpectNear(work.m_RootX.t, V(1, 2, 0));
    ExpectNear(local->m_X.Begin()[0].t, V(1, 2, 0));
    ExpectNear(work.m_GoalArray[kLeftHandGoal].m_X.t, V(1, 0, -1));
    // The foot goal at the origin facing the avatar's way: its x axis is the
    // avatar's, world -z.
    ExpectNear(work.m_GoalArray[kLeftFootGoal].m_X.t, V(1, 0, length));
    const int32_t spine = h.m_HumanBoneIndex[kSpine];
    ExpectNear(local->m_X.Begin()[spine].t, h.m_SkeletonPose.Get()->m_X.Begin()[spine].t);
}

// With a goal pose the skeleton takes the goal pose's muscles and
// translations while the hips stay placed by the first pose: a goal pose
// equal to the pose gives the same skeleton as none, its translation degrees
// of freedom applied once.
TEST_F(HumanoidTest, AGoalPoseReplacesTheTranslationsRatherThanAddingThem)
{
    AvatarDescription d = HumanoidRigDescription(1, 1);
    d.hasTDoF = true;
    Avatar* avatar = BuiltAvatar(d);
    const Human& h = *avatar->GetAsset()->m_Human.Get();
    ASSERT_TRUE(h.m_HasTDoF);
    const Skeleton& s = *h.m_Skeleton.Get();
    memory::ChainedAllocator allocator(8192, kMemAnimation);
    SkeletonPose* alone = CreateSkeletonPose(s, allocator);
    SkeletonPose* withGoals = CreateSkeletonPose(s, allocator);
    SkeletonPose* global = CreateSkeletonPose(s, allocator);
    HumanPose pose;
    pose.m_RootX.t = V(0, 1, 0);
    pose.m_DoFArray[0] = 0.3f;
    pose.m_TDoFArray[0] = V(0.1f, 0, 0); // the spine's
    HumanPose work;
    HumanPoseToSkeletonPose(h, pose, nullptr, xform(), work, *alone, *global);
    HumanPoseToSkeletonPose(h, pose, &pose, xform(), work, *withGoals, *global);
    const int32_t spine = h.m_HumanBoneIndex[kSpine];
    const float3 reference = h.m_SkeletonPose.Get()->m_X.Begin()[spine].t;
    EXPECT_GT(Length(alone->m_X.Begin()[spine].t - reference), 0.05f);
    for (uint32_t n = 0; n < s.GetNodeCount(); ++n)
    {
        ExpectNear(withGoals->m_X.Begin()[n].t, alone->m_X.Begin()[n].t);
        ExpectNear(withGoals->m_X.Begin()[n].q, alone->m_X.Begin()[n].q);
    }
}

// Human nodes the avatar lacks (-1, the root's included) and entries past
// the avatar skeleton are skipped when the human pose is written back.
TEST_F(HumanoidTest, WritingTheHumanPoseSkipsUnmappedAndOutOfRangeNodes)
{
    Avatar* avatar = BuiltAvatar(HumanoidRigDescription(1, 1));
    AvatarConstant& a = const_cast<AvatarConstant&>(*avatar->GetAsset());
    const Human& h = *a.m_Human.Get();
    memory::ChainedAllocator allocator(4096, kMemAnimation);
    const Skeleton& hs = *h.m_Skeleton.Get();
    const Skeleton& as = *a.m_AvatarSkeleton.Get();
    SkeletonPose* humanLocal = CreateSkeletonPose(hs, allocator);
    SkeletonPose* humanGlobal = CreateSkeletonPose(hs, allocator);
    SkeletonPose* work = CreateSkeletonPose(hs, allocator);
    SkeletonPose* avatarLocal = CreateSkeletonPose(as, allocator);
    SkeletonPose* avatarGlobal = CreateSkeletonPose(as, allocator);
    HumanPose pose, scratch;
    pose.m_RootX.t = V(0, 1, 0);
    pose.m_DoFArray[24] = 0.5f;
    HumanPoseToSkeletonPose(h, pose, nullptr, xform(), scratch, *humanLocal, *humanGlobal);
    int32_t* index = a.m_HumanSkeletonIndexArray.Begin();
    const int knee = h.m_HumanBoneIndex[kLeftLowerLeg];
    const int32_t kneeNode = index[knee];
    index[0] = -1;
    index[h.m_HumanBoneIndex[kHead]] = 100000;
    WriteHumanToAvatarPose(a, xform(), *humanLocal, *humanGlobal, *work, *avatarLocal, *avatarGlobal);
    ExpectNear(avatarLocal->m_X.Begin()[kneeNode].q, humanGlobal->m_X.Begin()[knee].q);
    const int32_t headNode = SkeletonFindNode(as, hs.m_ID.Begin()[h.m_HumanBoneIndex[kHead]]);
    ExpectNear(avatarLocal->m_X.Begin()[headNode].t, a.m_AvatarSkeletonPose.Get()->m_X.Begin()[headNode].t);
}

TEST_F(HumanoidTest, CustomBindingsOutsideTheirRangeAreRefused)
{
    const size_t before = GetRegisteredAnimationBindingTypes().size();
    KinetraAnimation animation;
    IAnimationPropertyBinding* binding = reinterpret_cast<IAnimationPropertyBinding*>(&animation);
    for (int index : {-1, 5, 19, 31, 40})
    {
        LogCapture::Clear();
        animation.RegisterAnimationBinding(TypeOf<Transform>(), index, binding);
        EXPECT_TRUE(Logged("outside the custom binding range")) << index;
        EXPECT_EQ(GetAnimationBinding(index), nullptr) << index;
    }
    EXPECT_EQ(GetRegisteredAnimationBindingTypes().size(), before);
}

// A retargeted figure ready for IK: its human skeleton's local and global
// poses, standing at its own scale.
struct IKFigure
{
    memory::ChainedAllocator allocator{4096, kMemAnimation};
    const Human* human = nullptr;
    const Skeleton* skeleton = nullptr;
    SkeletonPose *local = nullptr, *global = nullptr, *scratch = nullptr;
    HumanPose work;
    void Make(const Avatar& avatar)
    {
        human = avatar.GetAsset()->m_Human.Get();
        skeleton = human->m_Skeleton.Get();
        local = CreateSkeletonPose(*skeleton, allocator);
        global = CreateSkeletonPose(*skeleton, allocator);
        scratch = CreateSkeletonPose(*skeleton, allocator);
        // Knees and elbows slightly bent: the plane a limb folds in.
        HumanPose pose;
        pose.m_RootX.t = V(0, 1, 0);
        for (int m : {24, 32, 42, 51})
            pose.m_DoFArray[m] = 0.1f;
        HumanPoseToSkeletonPose(*human, pose, nullptr, xform(), work, *local, *global);
        local->m_X.Begin()[0] = work.m_RootX;
        SkeletonPoseLocalToGlobal(*skeleton, *local, *global);
    }
    const xform& Global(int bone) const { return global->m_X.Begin()[human->m_HumanBoneIndex[bone]]; }
    const xform& Local(int bone) const { return local->m_X.Begin()[human->m_HumanBoneIndex[bone]]; }
    void Solve()
    {
        HumanSolveIK(*human, work, *local, *global, *scratch);
        SkeletonPoseLocalToGlobal(*skeleton, *local, *global);
    }
    float3 HeadLook() const
    {
        const int32_t head = human->m_HumanBoneIndex[kHead];
        const Axes& a = skeleton->m_AxesArray.Begin()[skeleton->m_Node.Begin()[head].m_AxesId];
        return Rotate(Mul(global->m_X.Begin()[head].q, a.m_PostQ), V(0, -1, 0));
    }
};

float AngleBetween(const float3& a, const float3& b) { return std::acos(std::clamp(Dot(Normalize(a), Normalize(b)), -1.0f, 1.0f)); }

TEST_F(HumanoidTest, LimbGoalsAreReachedAndStretchTheLimbsOnlyAsFarAsAllowed)
{
    Avatar* avatar = BuiltAvatar(HumanoidRigDescription(1, 1));
    {
        IKFigure f;
        f.Make(*avatar);
        const float4 kneeBefore = f.Local(kLeftLowerLeg).q;
        // No weights: nothing moves.
        f.Solve();
        ExpectNear(f.Local(kLeftLowerLeg).q, kneeBefore);

        const float3 footGoal = f.Global(kLeftFoot).t + V(0.05f, 0.3f, 0.2f);
        const float3 handGoal = f.Global(kRightHand).t + V(-0.2f, -0.3f, 0.25f);
        f.work.m_GoalArray[kLeftFootGoal].m_X.t = footGoal;
        f.work.m_GoalArray[kLeftFootGoal].m_WeightT = 2; // acts as 1
        f.work.m_GoalArray[kRightHandGoal].m_X.t = handGoal;
        f.work.m_GoalArray[kRightHandGoal].m_WeightT = 1;
        f.Solve();
        ExpectNear(f.Global(kLeftFoot).t, footGoal, 2e-3f);
        ExpectNear(f.Global(kRightHand).t, handGoal, 2e-3f);
        // The other limbs keep their pose.
        ExpectNear(f.Local(kRightLowerLeg).q, kneeBefore);
    }
    {
        // A goal at 1.2 times the leg's reach lengthens it by the allowed 5 %.
        IKFigure f;
        f.Make(*avatar);
        const float3 hip = f.Global(kLeftUpperLeg).t;
        const float reach = Length(f.Global(kLeftLowerLeg).t - hip) + Length(f.Global(kLeftFoot).t - f.Global(kLeftLowerLeg).t);
        const float shin = Length(f.Local(kLeftFoot).t);
        f.work.m_GoalArray[kLeftFootGoal].m_X.t = hip + V(0, -1.2f * reach, 0);
        f.work.m_GoalArray[kLeftFootGoal].m_WeightT = 1;
        f.Solve();
        EXPECT_NEAR(Length(f.Local(kLeftFoot).t), shin * 1.05f, 1e-4f);
    }
    {
        // A rotation goal turns the foot's axes frame onto it.
        IKFigure f;
        f.Make(*avatar);
        const int32_t foot = f.human->m_HumanBoneIndex[kLeftFoot];
        const Axes& a = f.skeleton->m_AxesArray.Begin()[f.skeleton->m_Node.Begin()[foot].m_AxesId];
        const float4 goal = QNormalize(Mul(AxisAngle(V(1, 0, 0), 0.4f), Mul(f.Global(kLeftFoot).q, a.m_PostQ)));
        f.work.m_GoalArray[kLeftFootGoal].m_X.q = goal;
        f.work.m_GoalArray[kLeftFootGoal].m_WeightR = 1;
        f.Solve();
        ExpectNear(QNormalize(Mul(f.Global(kLeftFoot).q, a.m_PostQ)), goal, 1e-3f);
    }
}


// A hint bends the knee toward it with no position weight; a rotation goal
// equal to the foot's own frame, or its negation, leaves the foot as it is.
TEST_F(HumanoidTest, HintsActWithoutPositionWeightAndAnAlignedRotationGoalKeepsTheFoot)
{
    Avatar* avatar = BuiltAvatar(HumanoidRigDescription(1, 1));
    {
        IKFigure f;
        f.Make(*avatar);
        // A knee bent well past the straight-limb threshold.
        xform& kneeLocal = f.local->m_X.Begin()[f.human->m_HumanBoneIndex[kLeftLowerLeg]];
        kneeLocal.q = QNormalize(Mul(AxisAngle(V(1, 0, 0), 0.8f), kneeLocal.q));
        SkeletonPoseLocalToGlobal(*f.skeleton, *f.local, *f.global);
        const float3 knee = f.Global(kLeftLowerLeg).t;
        const float3 hint = knee + V(0.5f, 0, 0.5f);
        f.work.m_GoalArray[kLeftFootGoal].m_HintT = hint;
        f.work.m_GoalArray[kLeftFootGoal].m_HintWeightT = 1;
        f.Solve();
        EXPECT_LT(Length(f.Global(kLeftLowerLeg).t - hint), Length(knee - hint) - 0.01f);
    }
    for (float sign : {1.0f, -1.0f})
    {
        IKFigure f;
        f.Make(*avatar);
        const int32_t foot = f.human->m_HumanBoneIndex[kLeftFoot];
        const Axes& a = f.skeleton->m_AxesArray.Begin()[f.skeleton->m_Node.Begin()[foot].m_AxesId];
        const float4 before = f.Global(kLeftFoot).q;
        f.work.m_GoalArray[kLeftFootGoal].m_X.q = QScale(QNormalize(Mul(before, a.m_PostQ)), sign);
        f.work.m_GoalArray[kLeftFootGoal].m_WeightR = 0.5f;
        f.Solve();
        ExpectNear(f.Global(kLeftFoot).q, before, 1e-4f);
    }
}

// Hints taken from the pose: the elbow itself; for a foot, the knee moved a
// quarter of the human's size down the foot frame's y axis.
TEST_F(HumanoidTest, HintPositionsComeFromTheElbowsAndBelowTheKnees)
{
    Avatar* avatar = BuiltAvatar(HumanoidRigDescription(1, 1));
    IKFigure f;
    f.Make(*avatar);
    ExpectNear(HumanGetHintPosition(*f.human, *f.global, kLeftHandGoal), f.Global(kLeftLowerArm).t, 0);
    ExpectNear(HumanGetHintPosition(*f.human, *f.global, kRightHandGoal), f.Global(kRightLowerArm).t, 0);
    const int32_t foot = f.human->m_HumanBoneIndex[kLeftFoot];
    const Axes& a = f.skeleton->m_AxesArray.Begin()[f.skeleton->m_Node.Begin()[foot].m_AxesId];
    const float3 down = Rotate(Mul(f.Global(kLeftFoot).q, a.m_PostQ), V(0, 1, 0)) * (0.25f * f.human->m_Scale);
    ExpectNear(HumanGetHintPosition(*f.human, *f.global, kLeftFootGoal), f.Global(kLeftLowerLeg).t - down);
}

// The end bone's twist moves into the mid bone while the end keeps its
// orientation relative to the limb above; a twist under the threshold is
// left where it is.
TEST_F(HumanoidTest, TheEndBonesTwistMovesIntoTheMidBone)
{
    Avatar* avatar = BuiltAvatar(HumanoidRigDescription(1, 1));
    for (float degrees : {0.02f, 30.0f})
    {
        IKFigure f;
        f.Make(*avatar);
        const Skeleton& s = *f.skeleton;
        const int32_t M = f.human->m_HumanBoneIndex[kLeftLowerLeg], E = f.human->m_HumanBoneIndex[kLeftFoot];
        const Axes& a = s.m_AxesArray.Begin()[s.m_Node.Begin()[E].m_AxesId];
        xform* l = f.local->m_X.Begin();
        l[E].q = QNormalize(Mul(Mul(a.m_PreQ, AxisAngle(V(1, 0, 0), degrees / 57.29578f)), Conj(a.m_PostQ)));
        const float4 mid = l[M].q, end = l[E].q;
        const float4 relative = QNormalize(Mul(l[M].q, l[E].q));
        HumanTransferEndTwist(*f.human, *f.local, *f.scratch, kLeftLowerLeg, kLeftFoot, 1, 0.05f);
        if (degrees < 0.05f)
        {
            EXPECT_EQ(QDot(l[M].q, mid), QDot(mid, mid)) << degrees;
            EXPECT_EQ(QDot(l[E].q, end), QDot(end, end)) << degrees;
            continue;
        }
        ExpectNear(QNormalize(Mul(l[M].q, l[E].q)), relative, 1e-4f);
        const float4 R = QNormalize(Mul(Mul(Conj(a.m_PreQ), l[E].q), a.m_PostQ));
        EXPECT_LT(std::fabs(2 * std::atan(R.x / R.w) * 57.29578f), 1.0f);
        EXPECT_LT(std::fabs(QDot(l[M].q, mid)), 0.9999f);
    }
}

// The clamp weight keeps targets within its cone as they are and pulls one
// beyond it back toward the current look line.
TEST_F(HumanoidTest, LookAtClampLeavesNearTargetsAndPullsBackFarOnes)
{
    Avatar* avatar = BuiltAvatar(HumanoidRigDescription(1, 1));
    for (float degrees : {60.0f, 150.0f})
    {
        float missed[2];
        for (int clamped = 0; clamped < 2; ++clamped)
        {
            IKFigure f;
            f.Make(*avatar);
            const float3 look = f.HeadLook();
            const float3 side = Normalize(Cross(look, V(0, 1, 0)));
            const float3 head = f.Global(kHead).t;
            const float3 target = head + Rotate(AxisAngle(side, degrees / 57.29578f), look) * 2.0f;
            f.work.m_LookAtPosition = target;
            f.work.m_LookAtWeight = float4{clamped ? 0.5f : 0.0f, 0, 1, 0};
            f.Solve();
            missed[clamped] = AngleBetween(f.HeadLook(), target - f.Global(kHead).t);
        }
        if (degrees < 90)
            EXPECT_NEAR(missed[1], missed[0], 1e-4f);
        else
            EXPECT_GT(missed[1], missed[0] + 0.1f);
    }
}
TEST_F(HumanoidTest, LookAtTurnsTheHeadAndWithBodyWeightTheSpine)
{
    Avatar* avatar = BuiltAvatar(HumanoidRigDescription(1, 1));
    struct Case
    {
        float body, head;
        bool spineTurns;
    } cases[] = {{0, 1, false}, {1, 1, true}, {0, 0, false}};
    for (const Case& c : cases)
    {
        IKFigure f;
        f.Make(*avatar);
        const float3 head = f.Global(kHead).t;
        const float3 target = head + V(0.3f, 0.2f, 1.0f);
        const float before = AngleBetween(f.HeadLook(), target - head);
        const float4 spine = f.Local(kSpine).q;
        f.work.m_LookAtPosition = target;
        f.work.m_LookAtWeight = float4{0, c.body, c.head, 0};
        f.Solve();
        const float after = AngleBetween(f.HeadLook(), target - f.Global(kHead).t);
        if (c.head > 0)
            EXPECT_LT(after, before * 0.5f) << c.body;
        else
            EXPECT_NEAR(after, before, 1e-5f);
        EXPECT_EQ(std::fabs(QDot(spine, f.Local(kSpine).q)) < 0.99999f, c.spineTurns) << c.body;
    }
}
} // namespace
