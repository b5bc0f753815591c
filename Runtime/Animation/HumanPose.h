#pragma once
// The human pose that carries a humanoid pose between clip evaluation, the
// avatar steps and retargeting: body placement, limb goals, look-at, body
// and finger muscles and translation degrees of freedom; the 83-bit mask
// over its parts; and the operations that turn it into the skeleton pose of
// a humanoid avatar.

#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/HumanTables.h"

namespace kinetra
{
// HumanGoal, HandPose and HumanPose are the clip's records (ClipMuscle.h).

// Bit 0 root, 1-55 muscles, 56-59 goals, 60/61 fingers, 62-82 translations.
HumanPoseMask FullHumanPoseMask();
bool HumanPoseMaskHas(const HumanPoseMask& mask, int bit);
bool HumanPoseMaskHasLeftFootGoal(const HumanPoseMask& mask);
bool HumanPoseMaskHasRightFootGoal(const HumanPoseMask& mask);

void HumanPoseInit(HumanPose& pose);
void HandPoseInit(HandPose& pose);
void HandInit(Hand& hand);
void HandPoseCopyMuscles(const HandPose& src, HandPose& dst);
// Fills the animated parts from sampled values: `index` gives for each of
// the 200 animator bindings its value in `values`, or -1 (missing channels
// read 0, a missing quaternion w reads 1; zero quaternions give identity).
void HumanPoseFromValues(const int32_t* index, const float* values, uint32_t valueCount, HumanPose& pose);
// The same from a clip's start and stop value pairs, reading the start of
// each: the pose at the clip's start.
void HumanPoseFromValuePairs(const int32_t* index, const ValueDelta* pairs, uint32_t pairCount, HumanPose& pose);

// Pose arithmetic on the root and goal transforms and the muscle, finger and
// translation values (never the look-at, goal weights and hints).
void HumanPoseClear(HumanPose& pose);
void HumanPoseCopy(HumanPose& dst, const HumanPose& src, bool skipTransforms);
// The start of a weighted mix: zero rotations as well.
void HumanPoseZero(HumanPose& pose);
// Parts outside the mask are reset (identity, 0); a full mask is a copy.
void HumanPoseCopyMasked(HumanPose& dst, const HumanPose& src, const HumanPoseMask& mask);
void HumanPoseResetMasked(HumanPose& pose, const HumanPoseMask& mask);
// dst = a composed with b; dst = a relative to b.
void HumanPoseAdd(HumanPose& dst, const HumanPose& a, const HumanPose& b);
void HumanPoseSub(HumanPose& dst, const HumanPose& a, const HumanPose& b);
// Toward the identity by w, rotations through their Gibbs vectors.
void HumanPoseScale(HumanPose& dst, const HumanPose& src, float w);
void HumanPoseMirror(HumanPose& pose);
void HumanPoseAccumulate(HumanPose& acc, const HumanPose& src, float w);
void HumanPoseFinishAccumulate(HumanPose& acc, float totalWeight);
void HumanPoseBlendMasked(HumanPose& dst, const HumanPose& src, const HumanPoseMask& mask, float w);
void HumanPoseAddAdditiveMasked(HumanPose& dst, const HumanPose& additive, const HumanPoseMask& mask, float w);

// Muscles to skeleton rotations.
void HandPoseToSkeletonPose(const Hand& hand, const Skeleton& skeleton, const HandPose& pose, SkeletonPose& skeletonPose);
void HumanSetBoneMuscleRotation(const Human& human, const HumanPose& pose, SkeletonPose& skeletonPose, int bone);
void HumanSetMuscleRotations(const Human& human, const HumanPose& pose, SkeletonPose& skeletonPose);
void HumanFoldMissingBoneMuscles(const Human& human, HumanPose& pose);

// The body frame.
float3 HumanGetBoneMassPoint(const Human& human, const SkeletonPose& globalPose, int bone);
float4 HumanGetBodyRotation(const Human& human, const SkeletonPose& globalPose);
xform HumanGetCenterOfMass(const Human& human, const SkeletonPose& globalPose);

// Retargeting: the human skeleton's local pose from a human pose.
void HumanApplyTranslationDoF(const Human& human, const HumanPose& pose, SkeletonPose& localPose, SkeletonPose& globalPose);
void HumanPoseToSkeletonPose(const Human& human, const HumanPose& pose, const HumanPose* goalPose, const xform& avatarX, HumanPose& work,
                             SkeletonPose& localPose, SkeletonPose& globalPose);
// Twist of the limb segments spread onto their children.
void HumanScaleSegmentTwist(const Human& human, SkeletonPose& localPose, SkeletonPose& scratch, int segmentBone, int childBone, float factor);
void HumanDistributeTwist(const Human& human, SkeletonPose& localPose, SkeletonPose& scratch);

// The solved human skeleton written into the avatar skeleton's local pose.
// `human` is the human skeleton's local pose; global and work are scratch
// poses of the human skeleton; avatarGlobal a scratch pose of the avatar.
void WriteHumanToAvatarPose(const AvatarConstant& avatar, const xform& avatarX, SkeletonPose& human, SkeletonPose& humanGlobal,
                            SkeletonPose& humanWork, SkeletonPose& avatarLocal, SkeletonPose& avatarGlobal);
} // namespace kinetra
