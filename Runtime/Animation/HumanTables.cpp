/*
 * Stores the humanoid rig's fixed tables and returns their entries by index, and sets a Human to
 * its starting state. Bone numbers tie the tables together: the parent, muscle, translation and
 * goal tables all refer to the same bone order. Apart from HumanTDoFBone, the lookups do no range
 * check, so callers must pass valid indices.
 */
#include "Runtime/Animation/HumanTables.h"

#include "Runtime/Animation/AvatarConstant.h"

namespace kinetra
{
namespace
{
// Indexed by HumanBone, so both lists must keep the same order.
const char* const kBoneNames[kHumanBoneCount] = {
    "Hips", "LeftUpperLeg", "RightUpperLeg", "LeftLowerLeg", "RightLowerLeg", "LeftFoot", "RightFoot", "Spine", "Chest", "UpperChest",
    "Neck", "Head", "LeftShoulder", "RightShoulder", "LeftUpperArm", "RightUpperArm", "LeftLowerArm", "RightLowerArm", "LeftHand",
    "RightHand", "LeftToes", "RightToes", "LeftEye", "RightEye", "Jaw"};

// Muscles run trunk and head 0-14, eyes and jaw 15-20, left leg 21-28, right leg 29-36, left arm
// 37-45, right arm 46-54. HumanPoseMirror relies on these numbers.
const char* const kMuscleNames[kHumanMuscleCount] = {
    "Spine Front-Back", "Spine Left-Right", "Spine Twist Left-Right", "Chest Front-Back", "Chest Left-Right", "Chest Twist Left-Right",
    "UpperChest Front-Back", "UpperChest Left-Right", "UpperChest Twist Left-Right", "Neck Nod Down-Up", "Neck Tilt Left-Right",
    "Neck Turn Left-Right", "Head Nod Down-Up", "Head Tilt Left-Right", "Head Turn Left-Right", "Left Eye Down-Up", "Left Eye In-Out",
    "Right Eye Down-Up", "Right Eye In-Out", "Jaw Close", "Jaw Left-Right", "Left Upper Leg Front-Back", "Left Upper Leg In-Out",
    "Left Upper Leg Twist In-Out", "Left Lower Leg Stretch", "Left Lower Leg Twist In-Out", "Left Foot Up-Down", "Left Foot Twist In-Out",
    "Left Toes Up-Down", "Right Upper Leg Front-Back", "Right Upper Leg In-Out", "Right Upper Leg Twist In-Out", "Right Lower Leg Stretch",
    "Right Lower Leg Twist In-Out", "Right Foot Up-Down", "Right Foot Twist In-Out", "Right Toes Up-Down", "Left Shoulder Down-Up",
    "Left Shoulder Front-Back", "Left Arm Down-Up", "Left Arm Front-Back", "Left Arm Twist In-Out", "Left Forearm Stretch",
    "Left Forearm Twist In-Out", "Left Hand Down-Up", "Left Hand In-Out", "Right Shoulder Down-Up", "Right Shoulder Front-Back",
    "Right Arm Down-Up", "Right Arm Front-Back", "Right Arm Twist In-Out", "Right Forearm Stretch", "Right Forearm Twist In-Out",
    "Right Hand Down-Up", "Right Hand In-Out"};

const char* const kFingerNames[5] = {"Thumb", "Index", "Middle", "Ring", "Little"};
const char* const kPhalanxNames[3] = {"Proximal", "Intermediate", "Distal"};
const char* const kFingerMuscleNames[4] = {"1 Stretched", "Spread", "2 Stretched", "3 Stretched"};

// A parent's index is always lower than its child's, so one ascending pass meets parents first.
// From 25 on, each finger is a chain of three starting at a hand: 25 hangs from 18, 26 from 25, 27
// from 26.
const int32_t kExtendedParents[kHumanExtendedBoneCount] = {
    -1, 0, 0, 1, 2, 3, 4, 0, 7, 8, 9, 10, 9, 9, 12, 13, 14, 15, 16, 17, 5, 6, 11, 11, 11,
    18, 25, 26, 18, 28, 29, 18, 31, 32, 18, 34, 35, 18, 37, 38,
    19, 40, 41, 19, 43, 44, 19, 46, 47, 19, 49, 50, 19, 52, 53};

// A -1 can sit between used slots, so a loop must skip it rather than stop there: the left lower
// leg (bone 3) has stretch 24 in slot 0, nothing in slot 1 and twist 25 in slot 2. Each of the 55
// muscles appears exactly once.
const int32_t kBoneMuscles[kHumanBoneCount][3] = {
    {-1, -1, -1}, {21, 22, 23}, {29, 30, 31}, {24, -1, 25}, {32, -1, 33}, {26, 27, -1}, {34, 35, -1}, {0, 1, 2}, {3, 4, 5},
    {6, 7, 8}, {9, 10, 11}, {12, 13, 14}, {37, 38, -1}, {46, 47, -1}, {39, 40, 41}, {48, 49, 50}, {42, -1, 43}, {51, -1, 52},
    {44, 45, -1}, {53, 54, -1}, {28, -1, -1}, {36, -1, -1}, {15, 16, -1}, {17, 18, -1}, {19, 20, -1}};

// Slots run trunk 0-4, left leg 5-8, right leg 9-12, left arm 13-16, right arm 17-20, with toes
// closing each leg. A slot's mask bit is 62 plus its index.
const int32_t kTDoFBones[kHumanTDoFCount] = {7, 8, 9, 10, 11, 1, 3, 5, 20, 2, 4, 6, 21, 12, 14, 16, 18, 13, 15, 17, 19};

// In all four rows the goal bone is also the end of the limb.
const int32_t kGoals[kHumanGoalCount][4] = {{5, 1, 3, 5}, {6, 2, 4, 6}, {18, 14, 16, 18}, {19, 15, 17, 19}};

// Relative weights that add up to 82.5, not 1; the eyes and jaw count for nothing.
const float kDefaultMass[kHumanBoneCount] = {12, 10, 10, 4, 4, 0.8f, 0.8f, 2.5f, 12, 12, 1, 4, 0.5f,
                                             0.5f, 2, 2, 1.5f, 1.5f, 0.5f, 0.5f, 0.2f, 0.2f, 0, 0, 0};
} // namespace

const char* HumanBoneName(int bone) { return kBoneNames[bone]; }
const char* HumanMuscleName(int muscle) { return kMuscleNames[muscle]; }
const char* HumanFingerName(int finger) { return kFingerNames[finger]; }
const char* HumanPhalanxName(int phalanx) { return kPhalanxNames[phalanx]; }
const char* HumanFingerMuscleName(int dof) { return kFingerMuscleNames[dof]; }
int32_t HumanExtendedBoneParent(int bone) { return kExtendedParents[bone]; }
int32_t HumanBoneMuscle(int bone, int slot) { return kBoneMuscles[bone][slot]; }
// The unsigned cast turns negative slots into huge values, so one comparison rejects both ends of
// the range.
int32_t HumanTDoFBone(int slot) { return static_cast<unsigned>(slot) < kHumanTDoFCount ? kTDoFBones[slot] : -1; }
int32_t HumanGoalBone(int goal, int column) { return kGoals[goal][column]; }
// Returns the raw table value; the masses stored by InitHuman are divided by the total.
float HumanDefaultBoneMass(int bone) { return kDefaultMass[bone]; }

void InitHuman(Human& human)
{
    human.m_RootX = xform();
    human.m_Skeleton.Set(nullptr);
    human.m_SkeletonPose.Set(nullptr);
    human.m_LeftHand.Set(nullptr);
    human.m_RightHand.Set(nullptr);
    human.m_Handles = BlobArray<Handle>();
    human.m_ColliderArray = BlobArray<Collider>();
    human.m_Scale = 1;
    human.m_ArmTwist = human.m_ForeArmTwist = human.m_UpperLegTwist = human.m_LegTwist = 0.5f;
    human.m_ArmStretch = human.m_LegStretch = 0.05f;
    human.m_FeetSpacing = 0;
    human.m_HasLeftHand = human.m_HasRightHand = human.m_HasTDoF = false;
    float sum = 0;
    for (int i = 0; i < kHumanBoneCount; ++i)
    {
        // Unmapped has to be -1 because 0 is a valid index.
        human.m_HumanBoneIndex[i] = -1;
        human.m_ColliderIndex[i] = -1;
        human.m_HumanBoneMass[i] = kDefaultMass[i];
        sum += kDefaultMass[i];
    }
    // Needs the complete sum, hence a second loop. The hips end up with 12 / 82.5, about 0.145.
    for (float& mass : human.m_HumanBoneMass)
        mass /= sum;
}
} // namespace kinetra
