/*
 * Creates, copies, resets and frees the nodes that hold the result of one evaluation. Which
 * optional parts a node has depends on the flags it was made with, and a missing part is a null
 * pointer that the copy and reset functions skip. Nodes do not remember their allocator, so the
 * one they were made with has to be passed again when they are released.
 */
#include "Runtime/Animation/PoseNode.h"

#include <new>

#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Animation/RootMotion.h"
#include "Runtime/Animation/ValueSet.h"

namespace kinetra
{
namespace
{
namespace pose_node_local
{
template<class T>
T* NewRecord(memory::Allocator& allocator)
{
    return memory::NewRecord<T>(allocator, 16);
}
} // namespace pose_node_local

HumanPose* NewHumanPose(memory::Allocator& allocator)
{
    HumanPose* pose = pose_node_local::NewRecord<HumanPose>(allocator);
    if (pose)
        HumanPoseInit(*pose);
    return pose;
}
} // namespace

// Overwrites the node without releasing it, so a node that already holds parts must go through
// ReleasePoseNode first.
bool InitPoseNode(PoseNode& node, const ValueArrayConstant* constant, bool hasRootMotion, bool humanoid, bool singleLayer, memory::Allocator& allocator)
{
    node = PoseNode();
    node.values = CreateValueArray(constant, allocator);
    node.mask = CreateValueMask(constant, allocator);
    // A failed part does not end the work at once; the result is gathered here and one release at
    // the end undoes whatever was made.
    bool made = node.values && node.mask;
    if (hasRootMotion || humanoid)
    {
        node.motion = pose_node_local::NewRecord<RootMotionRecord>(allocator);
        made = made && node.motion;
    }
    if (humanoid)
    {
        node.human = NewHumanPose(allocator);
        made = made && node.human;
        if (!singleLayer)
        {
            node.baseHuman = NewHumanPose(allocator);
            made = made && node.baseHuman;
        }
    }
    if (!made)
        ReleasePoseNode(node, allocator);
    return made;
}

void ReleasePoseNode(PoseNode& node, memory::Allocator& allocator)
{
    DestroyValueArray(node.values, allocator);
    DestroyValueMask(node.mask, allocator);
    for (void* p : {static_cast<void*>(node.motion), static_cast<void*>(node.human), static_cast<void*>(node.baseHuman)})
        if (p)
            allocator.Deallocate(p);
    // Clears the pointers and valid flags, so that no freed part can be reached through the node.
    node = PoseNode();
}

PoseNode* MakePoseNode(const ValueArrayConstant* constant, bool hasRootMotion, bool humanoid, bool singleLayer, memory::Allocator& allocator)
{
    PoseNode* node = pose_node_local::NewRecord<PoseNode>(allocator);
    if (node && !InitPoseNode(*node, constant, hasRootMotion, humanoid, singleLayer, allocator))
    {
        // InitPoseNode has already released the parts, so only the record itself is left.
        allocator.Deallocate(node);
        return nullptr;
    }
    return node;
}

void FreePoseNode(PoseNode* node, memory::Allocator& allocator)
{
    if (!node)
        return;
    // The parts go first, because their pointers live in the record.
    ReleasePoseNode(*node, allocator);
    allocator.Deallocate(node);
}

void CopyMotionRecord(const PoseNode& src, PoseNode& dst, bool hasRootMotion, bool humanoid, const HumanPoseMask& mask)
{
    if (src.motion && dst.motion)
        RootMotionRecordCopy(*dst.motion, *src.motion, hasRootMotion, humanoid, mask);
}

void CopyHumanPoses(const PoseNode& src, PoseNode& dst, const HumanPoseMask& mask)
{
    if (src.human && dst.human)
        HumanPoseCopyMasked(*dst.human, *src.human, mask);
    if (src.baseHuman && dst.baseHuman)
        HumanPoseCopyMasked(*dst.baseHuman, *src.baseHuman, mask);
}

// Leaves motionValid and humanValid of the destination as they are.
void CopyPoseNode(const PoseNode& src, PoseNode& dst, bool hasRootMotion, bool humanoid, const HumanPoseMask& mask)
{
    if (src.values && dst.values)
        ValueArrayCopy(*src.values, *dst.values);
    if (src.mask && dst.mask)
        ValueMaskCopy(*src.mask, *dst.mask);
    CopyMotionRecord(src, dst, hasRootMotion, humanoid, mask);
    if (humanoid)
        CopyHumanPoses(src, dst, mask);
}

RootMotionRecord* ResetMotionRecord(PoseNode& node)
{
    if (node.motion)
        RootMotionRecordInit(*node.motion);
    // Cleared even when the node has no record.
    node.motionValid = 0;
    return node.motion;
}

void ResetHumanPoses(PoseNode& node)
{
    for (HumanPose* pose : {node.human, node.baseHuman})
        if (pose)
            HumanPoseInit(*pose);
    node.humanValid = 0;
}
} // namespace kinetra
