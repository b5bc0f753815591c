/*
 * Binds a humanoid avatar once and then carries each frame's pose through records it reuses.
 * Evaluation fills the output's human pose and runs a first IK pass, the solve runs the second and
 * turns the human skeleton into the avatar's skeleton pose, and the write copies that pose to the
 * transforms. The `evaluated` flag ties the steps together: evaluation sets it, solving, posing
 * and writing return at once without it, and a final write clears it.
 */
#include "Runtime/Animation/AnimatorHumanoid.h"

#include <algorithm>
#include <new>

#include "Runtime/Animation/AnimatorBindingNames.h"
#include "Runtime/Animation/BlobAllocator.h"
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/HumanIK.h"
#include "Runtime/Animation/HumanMath.h"
#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Animation/SkeletonPoseMaths.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Transform/Transform.h"

namespace kinetra
{
// The bindings keep a pointer to the avatar, so it has to outlive them. Null also comes back for
// an avatar that is not human or has no skeleton.
AnimatorHumanBindings* CreateAnimatorHumanBindings(const AvatarConstant& avatar, const ValueArrayConstant& values,
                                                   Transform* (*findTransform)(void* context, uint32_t pathHash), void* context, bool valuesOnly,
                                                   memory::Allocator& allocator)
{
    if (!avatar.IsHuman() || !avatar.m_AvatarSkeleton.Get())
        return nullptr;
    void* memory = allocator.Allocate(sizeof(AnimatorHumanBindings), alignof(AnimatorHumanBindings));
    if (!memory)
        return nullptr;
    AnimatorHumanBindings* b = new (memory) AnimatorHumanBindings();
    b->avatar = &avatar;
    // -1 marks a channel that no value carries.
    std::fill(b->channelIndex, b->channelIndex + kAnimatorBindingCount, -1);
    // Float values named after animator channels carry the human pose.
    for (uint32_t i = 0; i < values.m_ValueArray.Size(); ++i)
    {
        const ValueConstant& v = values.m_ValueArray.Begin()[i];
        if (v.m_Type != kValueTypeFloat)
            continue;
        const int32_t channel = FindAnimatorBindingIndex(v.m_ID);
        // The stored index is the value's place among the floats, not its place `i` in this list,
        // because evaluation hands it over together with the float array.
        if (channel >= 0)
            b->channelIndex[channel] = static_cast<int32_t>(v.m_Index);
    }
    const Skeleton& avatarSkeleton = *avatar.m_AvatarSkeleton.Get();
    // Only the nodes the human skeleton maps are written.
    b->nodeTransforms.resize_initialized(avatarSkeleton.GetNodeCount(), nullptr);
    for (uint32_t i = 0; i < avatar.m_HumanSkeletonIndexArray.Size(); ++i)
    {
        const int32_t node = avatar.m_HumanSkeletonIndexArray.Begin()[i];
        // Skips the root and unmapped negative entries. With 7 nodes, the entries -1, 0, 3 and 7
        // leave just node 3 bound.
        if (node > 0 && static_cast<uint32_t>(node) < avatarSkeleton.GetNodeCount())
            b->nodeTransforms[node] = findTransform(context, avatarSkeleton.m_ID.Begin()[node]);
    }
    // Kept parallel to nodeTransforms. Nodes without a transform hold a plain xform() that is not
    // written back.
    b->defaultPose.resize_initialized(b->nodeTransforms.size(), xform());
    for (size_t i = 0; i < b->nodeTransforms.size(); ++i)
        if (const Transform* t = b->nodeTransforms[i])
        {
            const Vector3f p = t->GetLocalPosition();
            const Quaternionf q = t->GetLocalRotation();
            b->defaultPose[i].t = float3{p.x, p.y, p.z};
            b->defaultPose[i].q = float4{q.x, q.y, q.z, q.w};
        }
    b->state = MakeAvatarState(avatar, allocator);
    b->input = MakeAvatarEvalInput(avatar, allocator);
    b->scratch = MakeAvatarScratch(avatar, allocator);
    b->output = MakeAvatarEvalOutput(avatar, valuesOnly, allocator);
    const bool bound = b->output && BindAvatarEvalOutput(*b->output, true, &values, allocator);
    b->avatarGlobal = CreateSkeletonPose(avatarSkeleton, allocator);
    // Failures are checked together here, so the destroy call can be handed a mix of made records
    // and null ones.
    if (!b->state || !b->input || !b->scratch || !bound || !b->output->m_SkeletonPose || !b->avatarGlobal)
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
    FreeAvatarState(b->state, allocator);
    FreeAvatarEvalInput(b->input, allocator);
    FreeAvatarScratch(b->scratch, allocator);
    FreeAvatarEvalOutput(b->output, allocator);
    DestroySkeletonPose(b->avatarGlobal, allocator);
    // The object was made with placement new, so its destructor has to run by hand to release the
    // arrays before the memory goes back.
    b->~AnimatorHumanBindings();
    allocator.Deallocate(b);
}

void EvaluateAnimatorHuman(AnimatorHumanBindings& b, const ValueArray& values, const HumanPose* mixed, const xform* body, const HumanPose* base)
{
    auto fill = [&](HumanPose& pose, const HumanPose* from) {
        HumanPoseInit(pose);
        if (from)
            HumanPoseCopy(pose, *from, false);
        else
            HumanPoseFromValues(b.channelIndex, values.m_FloatValues.Begin(), values.m_FloatValues.Size(), pose);
        if (!body)
            return;
        pose.m_RootX = *body;
        // Moves a goal from body space to world space: with an unrotated body at (0, 0, 5), a goal
        // at (1, 0, 0) ends at (1, 0, 5).
        for (HumanGoal& goal : pose.m_GoalArray)
            goal.m_X = hmath::Compose(*body, goal.m_X);
    };
    fill(*b.output->m_HumanPose, mixed);
    // A base pose counts only if the output has a second human pose to hold it.
    const bool singleLayer = !base || !b.output->m_HumanPoseBeforeIK;
    if (!singleLayer)
        fill(*b.output->m_HumanPoseBeforeIK, base);
    b.input->m_SingleLayer = singleLayer;
    PrepareHumanGoals(*b.avatar, *b.input, *b.output, *b.state, *b.scratch, singleLayer);
    // The first pass places the hints at the pose's own knees and elbows.
    HumanIKStep(*b.avatar, *b.output, *b.state, *b.scratch, true);
    b.evaluated = true;
}

void ApplyHumanFeetPivot(AnimatorHumanBindings& b, float deltaTime, RootMotionRecord& motion)
{
    b.input->m_DeltaTime = deltaTime;
    *b.output->m_Motion = motion;
    ApplyFeetPivot(*b.avatar, *b.input, *b.state, *b.scratch, *b.output);
    // The step works on the output's own record, so the corrected motion has to be copied back to
    // the caller.
    motion = *b.output->m_Motion;
}

void SolveAnimatorHuman(AnimatorHumanBindings& b)
{
    if (!b.evaluated)
        return;
    // The false flag makes this the second pass, which uses the goals set since evaluation. It
    // must run before the skeleton poses in the scratch are converted.
    HumanIKStep(*b.avatar, *b.output, *b.state, *b.scratch, false);
    AvatarScratch& s = *b.scratch;
    WriteHumanToAvatarPose(*b.avatar, b.state->m_AvatarX, *s.m_HumanLocal, *s.m_HumanGlobal, *s.m_HumanWork, *b.output->m_SkeletonPose, *b.avatarGlobal);
}

// Does the conversion of the solve without its IK pass, into the same skeleton pose, which a later
// solve overwrites.
void PoseAnimatorHumanBeforeIK(AnimatorHumanBindings& b)
{
    if (!b.evaluated)
        return;
    AvatarScratch& s = *b.scratch;
    WriteHumanToAvatarPose(*b.avatar, b.state->m_AvatarX, *s.m_HumanLocal, *s.m_HumanGlobal, *s.m_HumanWork, *b.output->m_SkeletonPose, *b.avatarGlobal);
}

void WriteAnimatorHuman(AnimatorHumanBindings& b, uint64_t changeMask, bool keepEvaluated)
{
    if (!b.evaluated)
        return;
    // Unless kept, the flag drops here, so a second write without a new evaluation changes
    // nothing.
    b.evaluated = keepEvaluated;
    const SkeletonPose& local = *b.output->m_SkeletonPose;
    const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(b.nodeTransforms.size()), local.m_X.Size());
    // Starts at 1 because node 0 is the animator's own transform, which is not moved here.
    for (uint32_t i = 1; i < n; ++i)
    {
        Transform* t = b.nodeTransforms[i];
        if (!t)
            continue;
        const xform& x = local.m_X.Begin()[i];
        t->SetLocalPositionWithoutQueue(Vector3f(x.t.x, x.t.y, x.t.z), changeMask);
        t->SetLocalRotationWithoutQueue(Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w), changeMask);
    }
}

// Does not look at `evaluated`, so the bind pose can be restored before a first evaluation or
// after a final write.
void WriteAnimatorHumanDefaults(AnimatorHumanBindings& b, uint64_t changeMask)
{
    const size_t n = std::min(b.nodeTransforms.size(), b.defaultPose.size());
    for (size_t i = 1; i < n; ++i)
        if (Transform* t = b.nodeTransforms[i])
        {
            const xform& x = b.defaultPose[i];
            t->SetLocalPositionWithoutQueue(Vector3f(x.t.x, x.t.y, x.t.z), changeMask);
            t->SetLocalRotationWithoutQueue(Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w), changeMask);
        }
}

void ForgetAnimatorHumanTransform(AnimatorHumanBindings& b, const Transform* transform)
{
    // Compares pointers without reading the transform and goes through the whole array, as several
    // nodes may share one. Entries are nulled, not removed, so node indices still match the
    // skeleton.
    for (Transform*& t : b.nodeTransforms)
        if (t == transform)
            t = nullptr;
}
} // namespace kinetra
