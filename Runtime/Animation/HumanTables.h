#pragma once
// The constant tables of the humanoid rig: 25 body bones with their
// hierarchy, 55 body muscles and their bones, fingers, translation degrees of
// freedom, limb goals and default masses. Every order here is part of stored
// data and fixed.

#include <cstdint>

namespace kinetra
{
struct Human;

enum
{
    kHumanMuscleCount = 55,
    kHumanFingerMuscleCount = 20,
    kHumanTDoFCount = 21,
    kHumanGoalCount = 4,
    kHumanExtendedBoneCount = 55,
    kHumanExtendedMuscleCount = 95
};

enum HumanBone
{
    kHips = 0, kLeftUpperLeg, kRightUpperLeg, kLeftLowerLeg, kRightLowerLeg, kLeftFoot, kRightFoot, kSpine, kChest, kUpperChest,
    kNeck, kHead, kLeftShoulder, kRightShoulder, kLeftUpperArm, kRightUpperArm, kLeftLowerArm, kRightLowerArm, kLeftHand,
    kRightHand, kLeftToes, kRightToes, kLeftEye, kRightEye, kJaw
};

enum HumanGoalIndex { kLeftFootGoal = 0, kRightFootGoal, kLeftHandGoal, kRightHandGoal };
enum HumanGoalColumn { kGoalBone = 0, kGoalUpper, kGoalLower, kGoalEnd };

const char* HumanBoneName(int bone);
const char* HumanMuscleName(int muscle);
const char* HumanFingerName(int finger);
const char* HumanPhalanxName(int phalanx);
const char* HumanFingerMuscleName(int dof);
// The parent of an extended bone (25 body bones, then 15 left and 15 right
// finger bones); -1 for the hips.
int32_t HumanExtendedBoneParent(int bone);
// The muscle of slot 0..2 of a body bone, or -1.
int32_t HumanBoneMuscle(int bone, int slot);
// The bone of a translation slot; -1 for slots outside 0..20.
int32_t HumanTDoFBone(int slot);
// The bones of a goal's limb, by HumanGoalColumn.
int32_t HumanGoalBone(int goal, int column);
float HumanDefaultBoneMass(int bone);

// The state of a new Human: identity root, no skeleton, unmapped bones and
// colliders, masses summing to 1, scale 1, twists 0.5, stretches 0.05.
void InitHuman(Human& human);
} // namespace kinetra
