#pragma once
// The skeleton layer's maths: poses made and copied, local and global space
// for a skeleton or one chain, a node's rotation to and from its degrees of
// freedom through its joint axes, and the primitives of limb IK. Stateless;
// works only on the records it is given.

#include "Runtime/Animation/Skeleton.h"

namespace orvane::memory { class Allocator; }

namespace kinetra
{
namespace memory = ::orvane::memory;

// A skeleton of the given counts outside any blob: nodes without parent or
// axes, identifiers 0, default axes; each array a block of its own. Null
// without memory.
Skeleton* CreateSkeleton(uint32_t nodeCount, uint32_t axesCount, memory::Allocator& allocator);
void DestroySkeleton(Skeleton* skeleton, memory::Allocator& allocator);
// Copies nodes, identifiers and axes with their counts; false (dst
// untouched) when dst's arrays are too small to hold src's.
bool CopySkeleton(const Skeleton& src, Skeleton& dst);
// A mask holding a copy of the elements; null without memory.
SkeletonMask* CreateSkeletonMask(uint32_t count, const SkeletonMaskElement* elements, memory::Allocator& allocator);
void DestroySkeletonMask(SkeletonMask* mask, memory::Allocator& allocator);
// result[j] = i for every node i of a that `map` sends to node j of b; -1
// for the nodes of b nothing maps to.
void InvertIndexMap(int32_t* result, const int32_t* map, const Skeleton& a, const Skeleton& b);

// One transform per node, identity; null without memory.
SkeletonPose* CreateSkeletonPose(const Skeleton& skeleton, memory::Allocator& allocator);
void DestroySkeletonPose(SkeletonPose* pose, memory::Allocator& allocator);

// A node's transform as a matrix: three columns (rotation times scale, w 0)
// and the translation (w 0). Composed as matrices, a node under an unevenly
// scaled, turned parent is sheared, as a hierarchy of transforms shears it.
struct AffineX
{
    float4 c0{1, 0, 0, 0}, c1{0, 1, 0, 0}, c2{0, 0, 1, 0}, t;
};
struct AffineSkeletonPose
{
    uint32_t count = 0;
    AffineX* m_X = nullptr;
};
// One identity matrix per node; null without memory.
AffineSkeletonPose* CreateAffineSkeletonPose(const Skeleton& skeleton, memory::Allocator& allocator);
void DestroyAffineSkeletonPose(AffineSkeletonPose* pose, memory::Allocator& allocator);
// Per node: the rotation's matrix with column k times scale k, and the
// translation (the first min of the counts).
void SkeletonPoseToAffine(const SkeletonPose& src, AffineSkeletonPose& dst);
// Parents first; `local` and `global` may be the same pose.
void AffineSkeletonPoseLocalToGlobal(const Skeleton& skeleton, const AffineSkeletonPose& local, AffineSkeletonPose& global);

void SkeletonPoseCopy(const SkeletonPose& src, SkeletonPose& dst);
// dst[index[i]] = src[i]; entries that name no node of dst are skipped.
void SkeletonPoseCopyIndexed(const SkeletonPose& src, SkeletonPose& dst, uint32_t count, const int32_t* index);

void SkeletonPoseLocalToGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global);
void SkeletonPoseLocalToGlobalChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int node, int stop);
void SkeletonPoseGlobalToLocalChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int node, int stop);
void SkeletonPoseLocalToGlobalRotationChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int node, int stop);
void SkeletonPoseGlobalToLocalRotationChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int node, int stop);
float4 SkeletonGetGlobalRotation(const Skeleton& skeleton, const SkeletonPose& local, int node);

// Degrees of freedom (radians through the limits, w 0) of a node's local
// rotation, and back.
float3 SkeletonGetDoF(const Skeleton& skeleton, const SkeletonPose& pose, int node);
void SkeletonSetDoF(const Skeleton& skeleton, SkeletonPose& pose, const float3& dof, int node);
float4 AxesDoFToQuaternion(const Axes* axes, const float3& dof);
float3 AxesQuaternionToDoF(const Axes* axes, const float4& q);

float4 SkeletonAlign(const Skeleton& skeleton, const float4& reference, const float4& rotation, int node);
void SkeletonLimbStretch(const Skeleton& skeleton, int top, int mid, int end, const float3& goal, float stretch, SkeletonPose& local, SkeletonPose& global);
void SkeletonTwoBoneIK(const Skeleton& skeleton, int top, int mid, int end, const float3& goal, float weight, SkeletonPose& local, SkeletonPose& global);
void SkeletonPointToHint(const Skeleton& skeleton, int top, int mid, int end, const float3& hint, float weight, float threshold, SkeletonPose& local,
                         SkeletonPose& global);
} // namespace kinetra
