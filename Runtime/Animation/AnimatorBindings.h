#pragma once
// How an Animator finds the transform standing for its avatar's root and,
// for an optimised hierarchy (only a few transforms exposed as direct
// children of the root, the rest of the skeleton living in the avatar's
// pose), which exposed transform takes which node's pose and how that pose
// is written to them.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"

class Transform;
namespace kinetra
{
struct AvatarConstant;
struct Skeleton;
struct SkeletonPose;
struct AffineSkeletonPose;
struct xform;
}

// A transform below the root of an optimised hierarchy.
struct ExposedTransform
{
    Transform* transform = nullptr;
    // The node its path hash names among the skeleton's name ids; -1 none.
    int32_t node = -1;
    // The node whose pose it takes: its own, or the node of the root bone
    // of a skinned mesh on it.
    int32_t poseNode = -1;
    // Its node needs the scale written.
    bool scale = false;
};

// The path hash register of a transform below the root: the parent's
// register, "/" unless the parent is the root, the name's bytes.
uint32_t ChildPathRegister(uint32_t parentRegister, bool parentIsRoot, const Transform& child);

// The transform among `start` and its descendants that best matches the
// avatar skeleton: with a full hierarchy by the skeleton nodes found below
// it, optimised by its direct children named after skeleton nodes. Null
// when none matches.
Transform* FindAvatarRoot(const kinetra::Skeleton& skeleton, const uint32_t* nameIDs, uint32_t nameIDCount, Transform& start, bool fullHierarchy);

// The direct children of `root` that take a node's pose, in child order.
void BindExposedTransforms(Transform& root, const kinetra::AvatarConstant& avatar, dynamic_array<ExposedTransform>& out);

// Writes each exposed transform from the global pose, relative to the
// pose's node 0.
void WriteExposedTransforms(const dynamic_array<ExposedTransform>& exposed, const kinetra::Skeleton& skeleton, const kinetra::SkeletonPose& local,
                            const kinetra::AffineSkeletonPose& global, uint64_t changeMask);
