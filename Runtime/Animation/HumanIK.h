#pragma once
// The humanoid IK pass over the human skeleton's pose: the look-at stage
// turns spine, neck, head and eyes toward the look-at target, then each limb
// goal's position (with stretch, two-bone solve and hint), then each goal's
// rotation with the end bone's twist moved into the mid bone.

#include "Runtime/Animation/HumanPose.h"

namespace kinetra
{
float4 HumanLookAtBoneRotation(const xform& bone, const float3& reference, const float4& frame, const float3& axis, const float3& target, float weight);
void HumanLookAt(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global);
float3 HumanGetHintPosition(const Human& human, const SkeletonPose& global, int goal);
void HumanTransferEndTwist(const Human& human, SkeletonPose& local, SkeletonPose& scratch, int midBone, int endBone, int iterations, float minTwistDegrees);
void HumanSetGoalRotation(const Human& human, const float4& rotation, int goal, SkeletonPose& local, SkeletonPose& global, SkeletonPose& scratch);
// `global` must hold the global transforms of `local` on entry.
void HumanSolveIK(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global, SkeletonPose& scratch);
// Whether any look-at or goal weight asks for IK.
bool HumanPoseNeedsIK(const HumanPose& pose);
} // namespace kinetra
