/*
 * Allocates and frees the records an animator works with, on the allocator the caller passes. Each
 * function that builds several parts either returns them all or frees what it got and reports
 * failure, so callers see no half-made record. An evaluation output lives longer than its binding:
 * values, mask and motion can be bound and unbound repeatedly while its poses stay. The allocator
 * used for freeing must be the one used for making.
 */
#include "Runtime/Animation/AvatarRecords.h"

#include <new>

#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Animation/RootMotion.h"
#include "Runtime/Animation/SkeletonPoseMaths.h"
#include "Runtime/Animation/ValueSet.h"

namespace kinetra
{
namespace
{
using memory::NewRecord;
using memory::Release;

// Initialised only after a successful allocation; null is handed on for the caller to count as a
// failure.
HumanPose* NewHumanPose(memory::Allocator& allocator)
{
    HumanPose* pose = NewRecord<HumanPose>(allocator, 16);
    if (pose)
        HumanPoseInit(*pose);
    return pose;
}

// A skeleton without nodes is treated like a missing one, so no pose is made for it.
bool HasNodes(const Skeleton* skeleton) { return skeleton && skeleton->GetNodeCount() > 0; }
} // namespace

AvatarEvalInput* MakeAvatarEvalInput(const AvatarConstant&, memory::Allocator& allocator) { return NewRecord<AvatarEvalInput>(allocator, 4); }

void FreeAvatarEvalInput(AvatarEvalInput* input, memory::Allocator& allocator) { Release(input, allocator); }

AvatarState* MakeAvatarState(const AvatarConstant&, memory::Allocator& allocator) { return NewRecord<AvatarState>(allocator, 16); }

void FreeAvatarState(AvatarState* state, memory::Allocator& allocator) { Release(state, allocator); }

AvatarScratch* MakeAvatarScratch(const AvatarConstant& avatar, memory::Allocator& allocator)
{
    AvatarScratch* scratch = NewRecord<AvatarScratch>(allocator, 16);
    // One return serves two cases: null when the allocation failed, and a scratch whose pose
    // pointers stay null when the avatar has no use for them.
    if (!scratch || !avatar.IsHuman() || !avatar.m_AvatarSkeleton.Get())
        return scratch;
    const Skeleton& human = *avatar.m_Human.Get()->m_Skeleton.Get();
    scratch->m_HumanLocal = CreateSkeletonPose(human, allocator);
    scratch->m_HumanGlobal = CreateSkeletonPose(human, allocator);
    scratch->m_HumanWork = CreateSkeletonPose(human, allocator);
    if (!scratch->m_HumanLocal || !scratch->m_HumanGlobal || !scratch->m_HumanWork)
    {
        FreeAvatarScratch(scratch, allocator);
        return nullptr;
    }
    return scratch;
}

void FreeAvatarScratch(AvatarScratch* scratch, memory::Allocator& allocator)
{
    if (!scratch)
        return;
    // After a failure in MakeAvatarScratch some of these are null, so DestroySkeletonPose has to
    // accept null.
    for (SkeletonPose* pose : {scratch->m_HumanLocal, scratch->m_HumanGlobal, scratch->m_HumanWork})
        DestroySkeletonPose(pose, allocator);
    allocator.Deallocate(scratch);
}

AvatarEvalOutput* MakeAvatarEvalOutput(const AvatarConstant& avatar, bool valuesOnly, memory::Allocator& allocator)
{
    AvatarEvalOutput* output = NewRecord<AvatarEvalOutput>(allocator, 8);
    if (!output)
        return nullptr;
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    const bool human = avatar.m_Human.Get() != nullptr;
    // Collects the result of every allocation, so all failures share the one clean-up below. For a
    // humanoid with values-only set, the skeleton pose and both human poses count, but no global
    // pose is attempted.
    bool made = true;
    if (HasNodes(skeleton) && (!valuesOnly || human))
    {
        output->m_SkeletonPose = CreateSkeletonPose(*skeleton, allocator);
        made = output->m_SkeletonPose != nullptr;
    }
    if (HasNodes(skeleton) && !valuesOnly)
    {
        output->m_GlobalPose = CreateAffineSkeletonPose(*skeleton, allocator);
        made = made && output->m_GlobalPose;
    }
    if (human)
    {
        output->m_HumanPoseBeforeIK = NewHumanPose(allocator);
        output->m_HumanPose = NewHumanPose(allocator);
        made = made && output->m_HumanPoseBeforeIK && output->m_HumanPose;
    }
    if (!made)
    {
        FreeAvatarEvalOutput(output, allocator);
        return nullptr;
    }
    return output;
}

void FreeAvatarEvalOutput(AvatarEvalOutput* output, memory::Allocator& allocator)
{
    if (!output)
        return;
    // The bound records are reachable only through the output, so they must go before it does.
    UnbindAvatarEvalOutput(*output, allocator);
    DestroySkeletonPose(output->m_SkeletonPose, allocator);
    DestroyAffineSkeletonPose(output->m_GlobalPose, allocator);
    Release(output->m_HumanPoseBeforeIK, allocator);
    Release(output->m_HumanPose, allocator);
    allocator.Deallocate(output);
}

bool BindAvatarEvalOutput(AvatarEvalOutput& output, bool withMotion, const ValueArrayConstant* constant, memory::Allocator& allocator)
{
    // An earlier binding is released first; otherwise binding to another controller would leak its
    // values, mask and motion. It also means a failed call does not keep the old binding.
    UnbindAvatarEvalOutput(output, allocator);
    if (withMotion)
    {
        output.m_Motion = NewRecord<RootMotionRecord>(allocator, 16);
        if (output.m_Motion)
            RootMotionRecordInit(*output.m_Motion);
    }
    output.m_Values = CreateValueArray(constant, allocator);
    output.m_ValueMask = CreateValueMask(constant, allocator);
    // A null motion record is a failure only if motion was asked for.
    if ((withMotion && !output.m_Motion) || !output.m_Values || !output.m_ValueMask)
    {
        UnbindAvatarEvalOutput(output, allocator);
        return false;
    }
    return true;
}

void UnbindAvatarEvalOutput(AvatarEvalOutput& output, memory::Allocator& allocator)
{
    Release(output.m_Motion, allocator);
    DestroyValueArray(output.m_Values, allocator);
    DestroyValueMask(output.m_ValueMask, allocator);
    // Nulled so that unbinding again, as FreeAvatarEvalOutput does, does not release the same
    // records twice.
    output.m_Motion = nullptr;
    output.m_Values = nullptr;
    output.m_ValueMask = nullptr;
}

// Once false the flag stays false: steps of 0, 0, 0.02, 0 give true, true, false, false.
void AdvanceAvatarState(AvatarState& state, float deltaTime) { state.m_FirstEval = state.m_FirstEval && deltaTime == 0; }
} // namespace kinetra
