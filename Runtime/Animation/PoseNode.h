#pragma once
// The result of one playable evaluation: a value set with the flags of the
// values written, the motion record of the step (with root motion or for a
// humanoid) and, for a humanoid, the mixed human pose and the pose of the
// layers below (unless the animator has a single layer). Made, copied and
// reset through the functions here, all on the caller's allocator.

#include <cstdint>

#include "Runtime/Animation/BlobAllocator.h"
#include "Runtime/Animation/ControllerConstant.h"

namespace kinetra
{
struct ValueArray;
struct ValueArrayConstant;
struct ValueMask;
struct RootMotionRecord;
struct HumanPose;

struct PoseNode
{
    ValueArray* values = nullptr;
    ValueMask* mask = nullptr;
    RootMotionRecord* motion = nullptr;
    int32_t motionValid = 0;
    HumanPose* human = nullptr;
    HumanPose* baseHuman = nullptr;
    int32_t humanValid = 0;
};

// What a parent hands a child to evaluate into; the child raises the foot
// IK flag when its pose asks for foot IK.
struct PoseNodeRef
{
    PoseNode* node = nullptr;
    uint8_t footIK = 0;
};

// Builds the parts of a node the flags call for into `node`; false (the
// parts made so far released) without memory.
bool InitPoseNode(PoseNode& node, const ValueArrayConstant* constant, bool hasRootMotion, bool humanoid, bool singleLayer, memory::Allocator& allocator);
// Releases the parts and clears the node.
void ReleasePoseNode(PoseNode& node, memory::Allocator& allocator);
// A node record of its own; null without memory.
PoseNode* MakePoseNode(const ValueArrayConstant* constant, bool hasRootMotion, bool humanoid, bool singleLayer, memory::Allocator& allocator);
void FreePoseNode(PoseNode* node, memory::Allocator& allocator);

// Values (each array as far as both reach), mask, motion record and, for a
// humanoid, the human poses.
void CopyPoseNode(const PoseNode& src, PoseNode& dst, bool hasRootMotion, bool humanoid, const HumanPoseMask& mask);
void CopyMotionRecord(const PoseNode& src, PoseNode& dst, bool hasRootMotion, bool humanoid, const HumanPoseMask& mask);
// The human pose, and the base pose when the destination has one.
void CopyHumanPoses(const PoseNode& src, PoseNode& dst, const HumanPoseMask& mask);
// The motion record to its initial values (when there is one), motion
// valid cleared; answers the record.
RootMotionRecord* ResetMotionRecord(PoseNode& node);
void ResetHumanPoses(PoseNode& node);
} // namespace kinetra
