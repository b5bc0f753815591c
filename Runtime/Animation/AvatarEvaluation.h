#pragma once
// The avatar steps between evaluating an animator's playables and writing
// its transforms: carry the frame's root motion into the body transform,
// keep the feet pivot planted, turn the human pose into skeleton goals and
// stabilise the feet, run the humanoid IK, and write the solved human
// skeleton back into the avatar's pose. All but the first act only on a
// humanoid avatar.

#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/RootMotion.h"

namespace kinetra
{
// What an animator carries between frames.
struct AvatarState
{
    xform m_AvatarX;
    xform m_LeftFootX;
    xform m_RightFootX;
    float3 m_Pivot;
    float m_PivotWeight = 0.5f;
    bool m_FirstEval = true;
};

struct AvatarEvalInput
{
    float m_DeltaTime = 0;
    float m_PivotFactor = 1;
    bool m_StabilizeFeet = false;
    bool m_SingleLayer = false;
    bool m_GoalsFromPose = false; // the feet goals come from the evaluated pose
};

struct AvatarEvalOutput
{
    RootMotionRecord m_Motion;
    HumanPose m_PoseBeforeIK;
    HumanPose m_Pose;
    SkeletonPose* m_AvatarLocal = nullptr;
};

struct AvatarScratch
{
    SkeletonPose* m_HumanLocal = nullptr;
    SkeletonPose* m_HumanGlobal = nullptr;
    SkeletonPose* m_HumanWork = nullptr;
    SkeletonPose* m_AvatarGlobal = nullptr;
    xform m_NextAvatarX;
    bool m_IKFirstPass = false;
    bool m_IKSolve = false;
};

// Rotation vector of a quaternion, component by component (2 atan(v/w)),
// and the quaternion of such a vector.
float3 RotationVector(const float4& q);
float4 QuaternionOfRotationVector(const float3& v);

void AccumulateAvatarX(const AvatarConstant& avatar, const RootMotionRecord& motion, AvatarState& state);
void ApplyFeetPivot(const AvatarConstant& avatar, const AvatarEvalInput& input, AvatarState& state, AvatarScratch& scratch, AvatarEvalOutput& output);
// foot 0 is the left foot, 1 the right.
void StabiliseFootGoal(int foot, const AvatarConstant& avatar, const AvatarEvalInput& input, AvatarState& state, const AvatarScratch& scratch,
                       AvatarEvalOutput& output);
void PrepareHumanGoals(const AvatarConstant& avatar, const AvatarEvalInput& input, AvatarEvalOutput& output, AvatarState& state, AvatarScratch& scratch,
                       bool singleLayer);
void HumanIKStep(const AvatarConstant& avatar, AvatarEvalOutput& output, AvatarState& state, AvatarScratch& scratch, bool firstPass);
} // namespace kinetra
