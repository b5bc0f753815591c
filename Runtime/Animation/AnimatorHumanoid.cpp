#include "Runtime/Animation/AnimatorHumanoid.h"

#include <algorithm>
#include <new>

#include "Runtime/Animation/AnimatorBindingNames.h"
#include "Runtime/Animation/BlobAllocator.h"
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/HumanIK.h"
#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Animation/SkeletonPoseMaths.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Transform/Transform.h"

namespace kinetra
{
AnimatorHumanBindings* CreateAnimatorHumanBindings(const AvatarConstant& avatar, const ValueArrayConstant& values,
                                                   Transform* (*findTransform)(void* context, uint32_t pathHash), void* context,
                                                   memory::Allocator& allocator)
{
    if (!avatar.IsHuman() || !avatar.m_AvatarSkeleton.Get())
        return nullptr;
    void* memory = allocator.Allocate(sizeof(AnimatorHumanBindings), alignof(AnimatorHumanBindings));
    if (!memory)
        return nullptr;
    AnimatorHumanBindings* b = new (memory) AnimatorHumanBindings();
    b->avatar = &avatar;
    std::fill(b->channelIndex, b->channelIndex + kAnimatorBindingCount, -1);
    // Float values named after animator channels carry the human pose.
    for (uint32_t i = 0; i < values.m_ValueArray.Size(); ++i)
    {
        const ValueConstant& v = values.m_ValueArray.Begin()[i];
        if (v.m_Type != kValueTypeFloat)
            continue;
        const int32_t channel = FindAnimatorBindingIndex(v.m_ID);
        if (channel >= 0)
            b->channelIndex[channel] = static_cast<int32_t>(v.m_Index);
    }
    const Skeleton& avatarSkeleton = *avatar.m_AvatarSkeleton.Get();
    const Skeleton& humanSkeleton = *avatar.m_Human.Get()->m_Skeleton.Get();
    // Only the nodes the human skeleton maps are written.
    b->nodeTransforms.resize_initialized(avatarSkeleton.GetNodeCount(), nullptr);
    for (uint32_t i = 0; i < avatar.m_HumanSkeletonIndexArray.Size(); ++i)
    {
        const int32_t node = avatar.m_HumanSkeletonIndexArray.Begin()[i];
        if (node > 0 && static_cast<uint32_t>(node) < avatarSkeleton.GetNodeCount())
            b->nodeTransforms[node] = findTransform(context, avatarSkeleton.m_ID.Begin()[node]);
    }
    b->humanLocal = CreateSkeletonPose(humanSkeleton, allocator);
    b->humanGlobal = CreateSkeletonPose(humanSkeleton, allocator);
    b->humanWork = CreateSkeletonPose(humanSkeleton, allocator);
    b->avatarLocal = CreateSkeletonPose(avatarSkeleton, allocator);
    b->avatarGlobal = CreateSkeletonPose(avatarSkeleton, allocator);
    if (!b->humanLocal || !b->humanGlobal || !b->humanWork || !b->avatarLocal || !b->avatarGlobal)
    {
        DestroyAnimatorHumanBindings(b, allocator);
        return nullptr;
    }
    return b;
}

void DestroyAnimatorHumanBindings(AnimatorHumanBindings* b, memory::Allocator& allocator)
{
    if (!b)
        return;
    for (SkeletonPose* pose : {b->humanLocal, b->humanGlobal, b->humanWork, b->avatarLocal, b->avatarGlobal})
        DestroySkeletonPose(pose, allocator);
    b->~AnimatorHumanBindings();
    allocator.Deallocate(b);
}

namespace
{
void ClearIKWeights(HumanPose& pose)
{
    for (HumanGoal& goal : pose.m_GoalArray)
        goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 0;
    pose.m_LookAtWeight = float4{0, 0, 0, 0};
}
} // namespace

void EvaluateAnimatorHuman(AnimatorHumanBindings& b, const ValueArray& values)
{
    const Human& human = *b.avatar->m_Human.Get();
    HumanPoseInit(b.pose);
    HumanPoseFromValues(b.channelIndex, values.m_FloatValues.Begin(), values.m_FloatValues.Size(), b.pose);
    // The avatar is evaluated in the animator's own space; root motion moves
    // the animator itself.
    HumanPoseToSkeletonPose(human, b.pose, nullptr, xform(), b.work, *b.humanLocal, *b.humanGlobal);
    ClearIKWeights(b.work);
    // The hints start at the pose's own knees and elbows.
    b.humanLocal->m_X.Begin()[0] = b.work.m_RootX;
    SkeletonPoseLocalToGlobal(*human.m_Skeleton.Get(), *b.humanLocal, *b.humanGlobal);
    for (int g = 0; g < kHumanGoalCount; ++g)
        b.work.m_GoalArray[g].m_HintT = HumanGetHintPosition(human, *b.humanGlobal, g);
    b.evaluated = true;
}

void SolveAnimatorHuman(AnimatorHumanBindings& b)
{
    if (!b.evaluated)
        return;
    const AvatarConstant& avatar = *b.avatar;
    const Human& human = *avatar.m_Human.Get();
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    b.humanLocal->m_X.Begin()[0] = b.work.m_RootX;
    if (HumanPoseNeedsIK(b.work))
    {
        SkeletonPoseLocalToGlobal(skeleton, *b.humanLocal, *b.humanGlobal);
        HumanSolveIK(human, b.work, *b.humanLocal, *b.humanGlobal, *b.humanWork);
    }
    ClearIKWeights(b.work);
    WriteHumanToAvatarPose(avatar, xform(), *b.humanLocal, *b.humanGlobal, *b.humanWork, *b.avatarLocal, *b.avatarGlobal);
}

void WriteAnimatorHuman(AnimatorHumanBindings& b, uint64_t changeMask)
{
    if (!b.evaluated)
        return;
    b.evaluated = false;
    const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(b.nodeTransforms.size()), b.avatarLocal->m_X.Size());
    for (uint32_t i = 1; i < n; ++i)
    {
        Transform* t = b.nodeTransforms[i];
        if (!t)
            continue;
        const xform& x = b.avatarLocal->m_X.Begin()[i];
        t->SetLocalPositionWithoutQueue(Vector3f(x.t.x, x.t.y, x.t.z), changeMask);
        t->SetLocalRotationWithoutQueue(Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w), changeMask);
    }
}

void ForgetAnimatorHumanTransform(AnimatorHumanBindings& b, const Transform* transform)
{
    for (Transform*& t : b.nodeTransforms)
        if (t == transform)
            t = nullptr;
}
} // namespace kinetra
