#pragma once
// The run-time records an Animator builds from its avatar when it binds:
// what it carries between frames (state), what it writes before each
// evaluation (input), what an evaluation fills (output, bound to the
// controller's values while one is attached) and the scratch poses of the
// humanoid steps. Each is made, bound and freed through the functions here
// on the caller's allocator; every free accepts null.

#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/BlobAllocator.h"
#include "Runtime/Animation/SkeletonPoseMaths.h"

namespace kinetra
{
struct HumanPose;
struct RootMotionRecord;
struct ValueArray;
struct ValueArrayConstant;
struct ValueMask;

// What an animator carries between frames.
struct AvatarState
{
    xform m_AvatarX;
    xform m_LeftFootX;
    xform m_RightFootX;
    float3 m_Pivot;
    float m_PivotWeight = 0.5f;
    bool m_FirstEval = true;
    bool m_SkeletonPoseOutputReady = false;
};

struct AvatarEvalInput
{
    float m_DeltaTime = 0;
    // The match target: kind -1 is none (nothing here sets another).
    int32_t m_TargetIndex = -1;
    float m_TargetTime = 1;
    float m_PivotFactor = 1;
    bool m_StabilizeFeet = false;
    bool m_SingleLayer = false;
    bool m_VelocityBlending = false;
    bool m_GoalsFromPose = false; // the evaluation produced a human pose: the feet goals come from it
};

struct AvatarEvalOutput
{
    ValueArray* m_Values = nullptr;
    ValueMask* m_ValueMask = nullptr;
    SkeletonPose* m_SkeletonPose = nullptr; // over the avatar skeleton
    AffineSkeletonPose* m_GlobalPose = nullptr; // its global matrices
    RootMotionRecord* m_Motion = nullptr;
    HumanPose* m_HumanPoseBeforeIK = nullptr;
    HumanPose* m_HumanPose = nullptr;
};

struct AvatarScratch
{
    // Local, global and work poses of the human skeleton.
    SkeletonPose* m_HumanLocal = nullptr;
    SkeletonPose* m_HumanGlobal = nullptr;
    SkeletonPose* m_HumanWork = nullptr;
    xform m_NextAvatarX;
    bool m_IKFirstPass = false;
    bool m_IKSolve = false;
    bool m_PosePending = false;
};

// Null without memory.
AvatarEvalInput* MakeAvatarEvalInput(const AvatarConstant& avatar, memory::Allocator& allocator);
void FreeAvatarEvalInput(AvatarEvalInput* input, memory::Allocator& allocator);
AvatarState* MakeAvatarState(const AvatarConstant& avatar, memory::Allocator& allocator);
void FreeAvatarState(AvatarState* state, memory::Allocator& allocator);
// The human skeleton's poses for a humanoid avatar with an avatar skeleton.
AvatarScratch* MakeAvatarScratch(const AvatarConstant& avatar, memory::Allocator& allocator);
void FreeAvatarScratch(AvatarScratch* scratch, memory::Allocator& allocator);
// Without values-only: the skeleton and global poses over an avatar
// skeleton with nodes. With it (an animator writing its own transform
// hierarchy): the skeleton pose only for a humanoid, no global pose. A
// humanoid gets both human poses either way.
AvatarEvalOutput* MakeAvatarEvalOutput(const AvatarConstant& avatar, bool valuesOnly, memory::Allocator& allocator);
void FreeAvatarEvalOutput(AvatarEvalOutput* output, memory::Allocator& allocator);
// The values and mask of the controller's layout, and with motion the
// motion record; false (nothing left bound) without memory.
bool BindAvatarEvalOutput(AvatarEvalOutput& output, bool withMotion, const ValueArrayConstant* constant, memory::Allocator& allocator);
void UnbindAvatarEvalOutput(AvatarEvalOutput& output, memory::Allocator& allocator);
// The first evaluation lasts while the steps take no time.
void AdvanceAvatarState(AvatarState& state, float deltaTime);
} // namespace kinetra
