#pragma once
// One block per root transform: the local position, rotation and scale of
// the root and every descendant in flat per-node arrays, the parent index of
// every node, a depth-first chain through the used nodes, a free chain
// through the unused ones, and the per-node change and interest bits of the
// change dispatch. A transform reaches its numbers through {block, index}.

#include <cstdint>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class FixedBlockPool;
class Transform;
class Matrix3x3f;
class Matrix4x4f;
struct TransformHierarchy;

struct TransformAccess
{
    TransformHierarchy* hierarchy;
    int32_t index;
};

// Position (x, y, z and a lane without meaning), rotation (x, y, z, w) and
// scale (x, y, z and a lane without meaning) of one node.
struct alignas(16) TransformTRS
{
    Vector4f position;
    Quaternionf rotation;
    Vector4f scale;
};

// Bits of a node's transform type.
enum TransformType
{
    kNoScaleTransform = 0,
    kUniformScaleTransform = 1,
    kNonUniformScaleTransform = 2,
    kOddNegativeScaleTransform = 4
};

struct TransformHierarchy
{
    uint32_t capacity;
    int32_t firstFree;
    TransformTRS* localTRS;
    int32_t* parentIndices;
    int32_t* deepChildCount;
    Transform** transforms;
    int32_t dispatchListIndex;
    uint64_t combinedChanged;
    uint64_t positionInterest;
    uint64_t rotationInterest;
    uint64_t scaleInterest;
    uint64_t* changed;
    uint64_t* interested;
    uint32_t* hierarchyInterested;
    int32_t* transformType;
    int32_t* next;
    int32_t* prev;
    MemLabelId label;
    // The pool the block came from; null for a block from the heap.
    FixedBlockPool* pool;

    // Creation and release.
    static TransformHierarchy* Create(uint32_t capacity, MemLabelId label);
    static void Destroy(TransformHierarchy* hierarchy);

    // Node copying. Keep-all mode (clone false) keeps every interest; clone
    // mode keeps only keepMask / keepHierarchyMask.
    static void CopySubtreeToEmpty(const TransformHierarchy& source, int sourceNode, TransformHierarchy& destination,
                                   uint64_t keepMask, uint64_t markMask, uint32_t keepHierarchyMask, bool clone);
    static void CopySubtreeToFreeNodes(const TransformHierarchy& source, int sourceNode, TransformHierarchy& destination,
                                       int& outFirst, int& outLast, uint64_t keepMask, uint64_t markMask,
                                       uint32_t keepHierarchyMask, bool clone);
    static void UpdateTransformPointers(TransformHierarchy& hierarchy, int firstNode);
    // For instantiation: links copied nodes to their (fresh) transforms and
    // rebuilds their father and child pointers from the node tree.
    static void WireClonedTransforms(TransformHierarchy& hierarchy, Transform* const* sourceTransformPerNode,
                                     const int32_t* newIndexPerSourceIndex, int firstNode);

    // Order and count primitives.
    static void AddToDeepChildCount(TransformHierarchy& hierarchy, int node, int delta);
    static void LinkRunAfter(TransformHierarchy& hierarchy, int after, int first, int last);
    // Takes the run first … last out of the depth-first chain.
    static void CutRun(TransformHierarchy& hierarchy, int first, int last);
    // Puts a run (already cut out) at the front of the free chain.
    static void FreeRun(TransformHierarchy& hierarchy, int first, int last);
    // The last chain entry of the node's subtree.
    static int GetLastInSubtree(const TransformHierarchy& hierarchy, int node);

    // Marks the node's subtree: changed |= mask & interested. A node without
    // children (an animated leaf, as a rule) is marked inline.
    static void MarkSubtree(TransformHierarchy& hierarchy, int node, uint64_t mask)
    {
        if (hierarchy.deepChildCount[node] != 1)
            return MarkSubtreeWithChildren(hierarchy, node, mask);
        const uint64_t bits = mask & hierarchy.interested[node];
        hierarchy.changed[node] |= bits;
        hierarchy.combinedChanged |= bits;
    }
    static void MarkSubtreeWithChildren(TransformHierarchy& hierarchy, int node, uint64_t mask);

    // Transform types.
    static int CalculateTransformType(const TransformHierarchy& hierarchy, int node);
    static void UpdateTransformType(TransformHierarchy& hierarchy, int node);
    static int GetWorldTransformType(const TransformHierarchy& hierarchy, int node);

    // World-space queries (walks along the parent indices).
    static Vector3f GetWorldPosition(const TransformHierarchy& hierarchy, int node);
    static Quaternionf GetWorldRotation(const TransformHierarchy& hierarchy, int node);
    static void GetWorldPositionAndRotation(const TransformHierarchy& hierarchy, int node, Vector3f& position, Quaternionf& rotation);
    static void GetWorldScale(const TransformHierarchy& hierarchy, int node, Matrix3x3f& out);
    static void GetLocalToWorldMatrix(const TransformHierarchy& hierarchy, int node, Matrix4x4f& out);
    static void GetWorldToLocalMatrix(const TransformHierarchy& hierarchy, int node, Matrix4x4f& out);
    static Vector3f TransformPoint(const TransformHierarchy& hierarchy, int node, const Vector3f& point);
    // TransformPoint for each of the points, in one walk up the hierarchy
    // (the same results per point, but for the sign of a zero).
    static void TransformPoints(const TransformHierarchy& hierarchy, int node, Vector3f* points, int count);
    // The x and y of the four corners {xs[i], ys[j]} of a rect in the node's
    // plane, in world space, as TransformPoints gives them, when no level up
    // the chain is rotated: the corners then stay two x and two y values.
    // False, with xs and ys left in any state, when a level is rotated or a
    // coordinate on the way is not finite.
    static bool TransformUnrotatedRect(const TransformHierarchy& hierarchy, int node, float (&xs)[2], float (&ys)[2]);
    static Vector3f TransformDirection(const TransformHierarchy& hierarchy, int node, const Vector3f& direction);
    // Conversions into the node's space, applied from the block root down.
    static Vector3f InverseTransformPosition(const TransformHierarchy& hierarchy, int node, const Vector3f& position);
    static void InverseTransformRotation(const TransformHierarchy& hierarchy, int node, Quaternionf& rotation);
    static Vector3f InverseTransformDirection(const TransformHierarchy& hierarchy, int node, const Vector3f& direction);
    static Vector3f InverseTransformVector(const TransformHierarchy& hierarchy, int node, const Vector3f& vector);

    // World placement: world position, world rotation and the scale matrix
    // (inverse world rotation times the world rotation-and-scale matrix).
    static void WorldToParentSpace(const TransformAccess& parent, Vector3f& position, Quaternionf& rotation);
    static bool SetWorldPlacement(const TransformAccess& access, const Vector3f& position, const Quaternionf& rotation, const Matrix3x3f& scaleMatrix);
    static void CopyWorldPlacement(const TransformAccess& access, Vector3f& position, Quaternionf& rotation, Matrix3x3f& scaleMatrix);
};

// A rotation normalised for storage: the identity when its squared length is
// at most 1e-30.
Quaternionf NormalizeTransformRotation(const Quaternionf& q);
// Mirror correction of a rotation by a scale (its own inverse).
Quaternionf MirrorRotationByScale(const Quaternionf& q, const Vector4f& scale);
