#pragma once
// The 200 attribute names by which curves on the Animator drive its motion,
// root, goal, muscle, finger and translation channels. Their order is the
// layout of a muscle clip's index array; a name is found by its CRC-32.

#include <cstdint>

#include "Runtime/Containers/String.h"

namespace kinetra
{
struct ClipMuscleConstant;

enum AnimatorBindingGroup
{
    kBindingMotionFirst = 0,
    kBindingRootFirst = 7,
    kBindingGoalFirst = 14,
    kBindingMuscleFirst = 42,
    kBindingLeftFingerFirst = 97,
    kBindingRightFingerFirst = 117,
    kBindingTDoFFirst = 137,
    kAnimatorBindingCount = 200
};

void BuildAnimatorBindingNames();
void ReleaseAnimatorBindingNames();
// Empty until the table is built.
const core::string& GetAnimatorBindingName(int index);
// The index of the name with the hash, or -1.
int32_t FindAnimatorBindingIndex(uint32_t hash);
// The hash of the name at the index (building the table when needed), 0
// outside the table.
uint32_t GetAnimatorBindingHash(int index);

bool HasMotionCurves(const ClipMuscleConstant& clip);
bool HasRootCurves(const ClipMuscleConstant& clip);
bool HasHumanCurves(const ClipMuscleConstant& clip);
uint32_t GetClipCurveCount(const ClipMuscleConstant& clip);

// The standard CRC-32 of a name's bytes: the hash of parameters, states
// and bindings.
uint32_t ComputeNameHash(const char* name);
} // namespace kinetra
