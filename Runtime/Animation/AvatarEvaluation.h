#pragma once
// The avatar steps between evaluating an animator's playables and writing
// its transforms: carry the frame's root motion into the body transform,
// keep the feet pivot planted, turn the human pose into skeleton goals and
// stabilise the feet, run the humanoid IK, and write the solved human
// skeleton back into the avatar's pose. All but the first act only on a
// humanoid avatar, and each needs the output's motion record and human
// poses for it.

#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/AvatarRecords.h"
#include "Runtime/Animation/RootMotion.h"

namespace kinetra
{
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
