/*
 * Matches transforms to an avatar's skeleton by the CRC-32 of their names or paths, and writes an
 * evaluated pose to the exposed transforms of an optimised hierarchy. FindAvatarRoot scores a
 * start transform and its descendants and picks the best. BindExposedTransforms lists a root's
 * direct children that have a node to follow, and WriteExposedTransforms takes that list with a
 * pose. The binder leaves the scale flag of its entries false; the writer sets scale just where
 * the flag is true.
 */
#include "Runtime/Animation/AnimatorBindings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/HumanMath.h"
#include "Runtime/Animation/Skeleton.h"
#include "Runtime/Animation/SkeletonPoseMaths.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshRenderer/SkinnedMeshRenderer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Crc32.h"

using namespace kinetra;
using namespace kinetra::hmath;

namespace
{
const char* NameOf(const Transform& t)
{
    const GameObject* go = t.GetGameObjectPtr();
    return go ? go->GetName() : "";
}

// Hashes the bare name. For a direct child of the root this equals the path hash, as
// ChildPathRegister puts no "/" before it.
uint32_t NameHash(const Transform& t)
{
    const char* name = NameOf(t);
    return Crc32Finalize(Crc32Update(Crc32Init(), name, strlen(name)));
}

// Lists parents before their descendants, so among equal scores FindAvatarRoot keeps the outer or
// earlier transform.
void ListCandidates(Transform& t, dynamic_array<Transform*>& out)
{
    out.push_back(&t);
    for (size_t i = 0; i < t.GetChildrenCount(); ++i)
        if (Transform* child = t.GetChild(static_cast<int>(i)))
            ListCandidates(*child, out);
}

// The skeleton nodes found below `t`, which stands for `node`: for each
// child node, the first child transform (searching from the one after the
// children already matched, wrapping) whose path hash is the node's id.
int ScoreBelow(const Skeleton& s, const Transform& t, uint32_t reg, bool isCandidate, int node, uint32_t depth)
{
    const size_t children = t.GetChildrenCount();
    const uint32_t nodes = std::min(s.GetNodeCount(), s.m_ID.Size());
    // The child count is a divisor below, so zero must leave here. The depth limit ends the
    // recursion if damaged parent ids form a loop.
    if (children == 0 || depth > nodes)
        return 0;
    int total = 0;
    size_t matched = 0;
    for (uint32_t j = 0; j < nodes; ++j)
    {
        if (s.m_Node.Begin()[j].m_ParentId != node || static_cast<int>(j) == node)
            continue;
        for (size_t k = 0; k < children; ++k)
        {
            // With children A, B, C and nodes in the same order, the search after A's match starts
            // at B and hits at once.
            const Transform* child = t.GetChild(static_cast<int>((matched + k) % children));
            if (!child)
                continue;
            const uint32_t r = ChildPathRegister(reg, isCandidate, *child);
            // The finalised value serves the comparison alone. The open register goes down the
            // recursion, so that "Hips" can be continued to "Hips/Spine".
            if (Crc32Finalize(r) != s.m_ID.Begin()[j])
                continue;
            ++matched;
            total += 1 + ScoreBelow(s, *child, r, false, static_cast<int>(j), depth + 1);
            break;
        }
    }
    return total;
}

int ScoreExposed(const Transform& t, const uint32_t* nameIDs, uint32_t count)
{
    int score = 0;
    for (size_t i = 0; i < t.GetChildrenCount(); ++i)
        if (const Transform* child = t.GetChild(static_cast<int>(i)))
        {
            const uint32_t hash = NameHash(*child);
            for (uint32_t n = 0; n < count; ++n)
                score += nameIDs[n] == hash;
        }
    return score;
}

int32_t FindNameID(const AvatarConstant& avatar, uint32_t hash)
{
    const BlobArray<uint32_t>& ids = avatar.m_SkeletonNameIDArray;
    for (uint32_t i = 0; i < ids.Size(); ++i)
        if (ids.Begin()[i] == hash)
            return static_cast<int32_t>(i);
    return -1;
}

// A skinned mesh on an exposed transform follows its root bone's node.
int32_t SkinnedRootNode(const Transform& t, const Skeleton& skeleton)
{
    const GameObject* go = t.GetGameObjectPtr();
    const SkinnedMeshRenderer* renderer = go ? go->QueryComponent<SkinnedMeshRenderer>() : nullptr;
    const Mesh* mesh = renderer ? renderer->GetMesh() : nullptr;
    if (!mesh || mesh->GetRootBoneNameHash() == 0)
        return -1;
    return SkeletonFindNode(skeleton, mesh->GetRootBoneNameHash());
}
} // namespace

uint32_t ChildPathRegister(uint32_t parentRegister, bool parentIsRoot, const Transform& child)
{
    uint32_t r = parentRegister;
    if (!parentIsRoot)
        r = Crc32Update(r, "/", 1);
    const char* name = NameOf(child);
    return Crc32Update(r, name, strlen(name));
}

Transform* FindAvatarRoot(const Skeleton& skeleton, const uint32_t* nameIDs, uint32_t nameIDCount, Transform& start, bool fullHierarchy)
{
    dynamic_array<Transform*> candidates(kMemTempAlloc);
    ListCandidates(start, candidates);
    Transform* best = nullptr;
    int bestScore = 0;
    // Used by the early stop below: with n = 10, five candidates remain after i = 4, so a best
    // score of 5 ends the search there.
    const size_t n = candidates.size();
    for (size_t i = 0; i < n; ++i)
    {
        const Transform& c = *candidates[i];
        // The full score starts at node 0 and looks only below the candidate, whose own name plays
        // no part.
        const int score = fullHierarchy ? ScoreBelow(skeleton, c, Crc32Init(), true, 0, 0) : ScoreExposed(c, nameIDs, nameIDCount);
        if (score > bestScore)
        {
            bestScore = score;
            best = candidates[i];
        }
        // No later candidate has more transforms below it than remain.
        if (bestScore > 0 && static_cast<size_t>(bestScore) >= n - 1 - i)
            break;
    }
    return best;
}

void BindExposedTransforms(Transform& root, const AvatarConstant& avatar, dynamic_array<ExposedTransform>& out)
{
    out.clear();
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    if (!skeleton)
        return;
    for (size_t i = 0; i < root.GetChildrenCount(); ++i)
    {
        Transform* child = root.GetChild(static_cast<int>(i));
        if (!child)
            continue;
        ExposedTransform e;
        e.transform = child;
        e.node = FindNameID(avatar, NameHash(*child));
        // The name ids and the nodes are separate arrays; an index past the last node counts as no
        // match.
        if (e.node >= static_cast<int32_t>(skeleton->GetNodeCount()))
            e.node = -1;
        e.poseNode = e.node;
        // A skinned mesh's root bone takes precedence for the pose, while node keeps the child's
        // own match: a child named after node 12 whose mesh has its root bone at node 3 gets node
        // 12 and poseNode 3. A child without a match of its own is still bound this way.
        const int32_t skinned = SkinnedRootNode(*child, *skeleton);
        if (skinned >= 0)
            e.poseNode = skinned;
        if (e.poseNode >= 0)
            out.push_back(e);
    }
}

void WriteExposedTransforms(const dynamic_array<ExposedTransform>& exposed, const Skeleton& skeleton, const SkeletonPose& local,
                            const AffineSkeletonPose& global, uint64_t changeMask)
{
    // The smallest of the three sizes bounds each index used below, including the read of element
    // 0.
    const uint32_t count = std::min({global.count, local.m_X.Size(), skeleton.GetNodeCount()});
    if (count == 0)
        return;
    // The root's transform: the animator's own, which the exposed transforms
    // are children of.
    const xform& r = local.m_X.Begin()[0];
    const float3 inverseScale = Reciprocal(r.s);
    const float4 inverseRotation = Conj(r.q);
    // Undoes the root's rotation first and its scale second, the reverse of how they were applied.
    // With an unrotated root at (1, 0, 0) of scale 2, a node at (5, 0, 0) has the offset (4, 0, 0)
    // and lands at (2, 0, 0). The caller subtracts the translation, as the matrix columns used for
    // scale are directions and must not have it removed.
    auto fromRoot = [&](const float4& v) { return Scale(Rotate(inverseRotation, V(v.x, v.y, v.z)), inverseScale); };
    for (const ExposedTransform& e : exposed)
    {
        if (!e.transform || e.poseNode < 0 || static_cast<uint32_t>(e.poseNode) >= count)
            continue;
        const AffineX& n = global.m_X[e.poseNode];
        const float3 p = fromRoot(float4{n.t.x - r.t.x, n.t.y - r.t.y, n.t.z - r.t.z, 0});
        // Taken from the local rotations, because the matrix columns also carry scale.
        const float4 q = QNormalize(Mul(inverseRotation, SkeletonGetGlobalRotation(skeleton, local, e.poseNode)));
        e.transform->SetLocalPositionWithoutQueue(Vector3f(p.x, p.y, p.z), changeMask);
        e.transform->SetLocalRotationWithoutQueue(Quaternionf(q.x, q.y, q.z, q.w), changeMask);
        if (!e.scale)
            continue;
        // The extent of the node's matrix, seen from the root, along each
        // axis of its new local rotation.
        const float4 columns[3] = {n.c0, n.c1, n.c2};
        // Example: unrotated, with a root scale of 2, a column c0 of (6, 0, 0) becomes (3, 0, 0),
        // and its dot product with the x axis gives a scale of 3.
        const float3 axes[3] = {V(1, 0, 0), V(0, 1, 0), V(0, 0, 1)};
        float s[3];
        for (int k = 0; k < 3; ++k)
            s[k] = Dot(fromRoot(columns[k]), Rotate(q, axes[k]));
        e.transform->SetLocalScaleWithoutQueue(Vector3f(s[0], s[1], s[2]), changeMask);
    }
}
