/*
 * Copies an animator's global skeleton pose into a temporary block and turns it into one skin
 * matrix per mesh bone. SkinMatrixJob takes the pose from GetAnimatorSkinningPose, brings it into
 * the root bone's space, applies the bind poses and gives the block back through
 * ReleaseSkinningPose; without a pose it writes identities. Skinned mesh renderers get here
 * through a table of hooks, whose BoneMatrixJob translates the renderer's record into a
 * SkinMatrixJobData. The pose block comes from the temporary job allocator, so whoever takes a
 * pose must release it by its token.
 */
#include "Runtime/Animation/SkinMatrixJob.h"

#include <cstring>

#include "Runtime/Animation/AnimationModuleInterface.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorHumanoid.h"
#include "Runtime/Animation/SkeletonPoseMaths.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshRenderer/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/MeshRenderer/Skinning.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/Transform/Transform.h"

using namespace kinetra;

namespace
{
// The temporary pose: the header, then the matrices.
struct SkinningPoseBlock
{
    // Uses 4 of the 16 bytes in front of the matrices; the rest is padding that keeps them
    // aligned.
    uint32_t count;
};

// The offset of 16 must match the size and alignment asked for in GetAnimatorSkinningPose.
Matrix4x4f* BlockMatrices(SkinningPoseBlock* block) { return reinterpret_cast<Matrix4x4f*>(reinterpret_cast<char*>(block) + 16); }

// Columns 0 to 2 carry w = 0, the translation column w = 1.
void ForceAffine(Matrix4x4f& m)
{
    // Storage is by column, so element column * 4 + 3 is a column's w.
    m.m_Data[3] = m.m_Data[7] = m.m_Data[11] = 0;
    m.m_Data[15] = 1;
}

// The upper 3x4 of a x b for affine matrices.
Matrix4x4f AffineProduct(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 3; ++row)
        {
            // The bottom row of b is taken as 0, 0, 0, 1: a's translation enters the last column
            // once and the others not at all.
            float v = c == 3 ? a.Get(row, 3) : 0.0f;
            for (int k = 0; k < 3; ++k)
                v += a.Get(row, k) * b.Get(k, c);
            r.Get(row, c) = v;
        }
    ForceAffine(r);
    return r;
}
} // namespace

// Returns the block as a token, with `out` pointing into it, or null with `out` untouched. The
// matrices are copies, so they stay valid until the token is released, whatever happens to the
// animator's output.
void* GetAnimatorSkinningPose(Animator& animator, int32_t rootBoneIndex, SkinningPose& out)
{
    const AnimatorBindingState& s = animator.GetBindingState();
    // Only an optimised hierarchy's avatar output carries a global pose.
    const AvatarEvalOutput* output = s.humanBindings ? s.humanBindings->output : s.avatarPose;
    const AvatarConstant* avatar = s.avatarConstant;
    const Skeleton* skeleton = avatar ? avatar->m_AvatarSkeleton.Get() : nullptr;
    if (!output || !output->m_GlobalPose || !output->m_SkeletonPose || !skeleton)
        return nullptr;
    const uint32_t count = skeleton->GetNodeCount();
    // Both poses must cover the whole skeleton, since the loops below run over its node count
    // without further checks.
    if (count == 0 || output->m_SkeletonPose->m_X.Size() < count || output->m_GlobalPose->count < count)
        return nullptr;
    memory::OrvaneAllocator temp(kMemTempJobAlloc);
    // Allocated before the fallback pose, so the failure path further down has to free it.
    void* memory = temp.Allocate(16 + sizeof(Matrix4x4f) * count, 16);
    if (!memory)
        return nullptr;
    // A root index outside the skeleton falls back to node 0; SkinMatrixJob repeats this choice
    // for the translation.
    const int root = rootBoneIndex >= 0 && static_cast<uint32_t>(rootBoneIndex) < count ? rootBoneIndex : 0;
    const AffineSkeletonPose* global = output->m_GlobalPose;
    AffineSkeletonPose* rebuilt = nullptr;
    float4 rootRotation;
    if (s.avatarState.m_SkeletonPoseOutputReady)
        rootRotation = SkeletonGetGlobalRotation(*skeleton, *output->m_SkeletonPose, root);
    else
    {
        // No pose this frame yet: the default pose where the animator stands.
        const SkeletonPose* defaults = avatar->m_DefaultPose.Get();
        SkeletonPose* local = defaults && defaults->m_X.Size() >= count ? CreateSkeletonPose(*skeleton, temp) : nullptr;
        rebuilt = local ? CreateAffineSkeletonPose(*skeleton, temp) : nullptr;
        // Covers a missing or too short default pose as well as failed allocations; `local` may
        // exist here without `rebuilt`.
        if (!rebuilt)
        {
            DestroySkeletonPose(local, temp);
            temp.Deallocate(memory);
            return nullptr;
        }
        SkeletonPoseCopy(*defaults, *local);
        // Node 0 takes the animator's world transform, so that composing the hierarchy below puts
        // each node in world space.
        if (Transform* t = animator.OwnTransform())
        {
            const Vector3f p = t->GetPosition(), sc = t->GetLossyScale();
            const Quaternionf q = t->GetRotation();
            xform& x = local->m_X.Begin()[0];
            x.t = float3{p.x, p.y, p.z};
            x.q = float4{q.x, q.y, q.z, q.w};
            x.s = float3{sc.x, sc.y, sc.z};
        }
        SkeletonPoseToAffine(*local, *rebuilt);
        AffineSkeletonPoseLocalToGlobal(*skeleton, *rebuilt, *rebuilt);
        // Has to come before `local` is destroyed; `rebuilt` lives on until its matrices are
        // copied.
        rootRotation = SkeletonGetGlobalRotation(*skeleton, *local, root);
        DestroySkeletonPose(local, temp);
        global = rebuilt;
    }
    SkinningPoseBlock* block = static_cast<SkinningPoseBlock*>(memory);
    block->count = count;
    Matrix4x4f* m = BlockMatrices(block);
    for (uint32_t i = 0; i < count; ++i)
    {
        const AffineX& x = global->m_X[i];
        const float4* columns[4] = {&x.c0, &x.c1, &x.c2, &x.t};
        for (int c = 0; c < 4; ++c)
        {
            m[i].Get(0, c) = columns[c]->x;
            m[i].Get(1, c) = columns[c]->y;
            m[i].Get(2, c) = columns[c]->z;
        }
        ForceAffine(m[i]);
    }
    // Null when the animator's own output was the source; that pose is not ours to free.
    DestroyAffineSkeletonPose(rebuilt, temp);
    out.rootRotation = NormalizeSafe(Quaternionf(rootRotation.x, rootRotation.y, rootRotation.z, rootRotation.w));
    out.globals = m;
    out.count = count;
    return block;
}

void ReleaseSkinningPose(void* token)
{
    if (!token)
        return;
    memory::OrvaneAllocator temp(kMemTempJobAlloc);
    temp.Deallocate(token);
}

// Writes boneCount matrices to the output whether or not a pose is found, then does the clean-up
// the record asks for.
void SkinMatrixJob(SkinMatrixJobData* data)
{
    SkinningPose pose;
    void* token = data->animator ? GetAnimatorSkinningPose(*data->animator, data->rootBoneIndex, pose) : nullptr;
    Matrix4x4f* out = data->output;
    // A null output makes the count 0: nothing is written, yet the token and the record are still
    // released.
    const int32_t n = out ? data->boneCount : 0;
    if (token)
    {
        if (reinterpret_cast<uintptr_t>(out) % 16 != 0)
            VELMO_LOG_WITH_MODE("Skin matrices must be 16-byte aligned", kLogModeFatal, 0);
        // The same fallback as in GetAnimatorSkinningPose, so translation and rotation belong to
        // one node.
        const uint32_t root = data->rootBoneIndex >= 0 && static_cast<uint32_t>(data->rootBoneIndex) < pose.count ? data->rootBoneIndex : 0;
        const Vector3f t = pose.globals[root].GetPosition();
        Matrix4x4f toRoot;
        // Only the root's translation and rotation are undone; its scale stays in the resulting
        // matrices.
        toRoot.SetTRInverse(t, pose.rootRotation);
        for (int32_t i = 0; i < n; ++i)
        {
            // A bone the avatar lacks keeps the identity.
            const int32_t node = data->boneIndices ? data->boneIndices[i] : -1;
            if (node < 0 || static_cast<uint32_t>(node) >= pose.count)
            {
                out[i].SetIdentity();
                continue;
            }
            const Matrix4x4f& g = pose.globals[node];
            if (data->copyGlobalMatrices)
            {
                out[i] = g;
                ForceAffine(out[i]);
            }
            else
            {
                // Read from right to left: the bind pose takes a vertex into bone space, g into
                // global space and toRoot into the root bone's space.
                const Matrix4x4f m = AffineProduct(toRoot, g);
                out[i] = data->bindPoses ? AffineProduct(m, data->bindPoses[i]) : m;
            }
        }
    }
    else
    {
        ErrorString("no animated pose. thread failure.");
        for (int32_t i = 0; i < n; ++i)
            out[i].SetIdentity();
    }
    ReleaseSkinningPose(token);
    // A record on the caller's stack must leave this flag 0, as BoneMatrixJob does. The shared
    // data goes first because its pointer and callback are read from the record.
    if (data->releaseWhenDone)
    {
        if (data->releaseSharedData && data->sharedData)
            data->releaseSharedData(data->sharedData);
        VELMO_DELETE(data, kMemTempJobAlloc);
    }
}

// ---- the skinned mesh renderers' way to an animator's pose --------------------------------

namespace
{
// Starts at the object itself and climbs, so the nearest animator wins; null when the chain ends
// without one.
Object* FindAnimatorInParents(GameObject& gameObject)
{
    for (Transform* t = gameObject.QueryComponent<Transform>(); t; t = t->GetParent())
        if (GameObject* go = t->GetGameObjectPtr())
            if (Animator* animator = go->QueryComponent<Animator>())
                return animator;
    return nullptr;
}

Transform* AnimatorTransform(Object* animator) { return static_cast<Animator*>(animator)->OwnTransform(); }

// Unsigned entries are written as signed ones; a -1 is held as 65535 and reads as -1 again once
// BoneMatrixJob casts the map back.
bool MapBones(Object* animator, const uint32_t* hashes, int count, uint16_t* out)
{
    IAnimation* animation = GetIAnimation();
    return animation && animation->MapBonesToAvatarSkeleton(animator, hashes, count, reinterpret_cast<int16_t*>(out));
}

JobFence* PoseFence(Object* animator)
{
    IAnimation* animation = GetIAnimation();
    return animation ? animation->GetAnimatorJobFence(animator) : nullptr;
}

// The renderer's record, as the skin matrix job reads it.
void BoneMatrixJob(void* userData)
{
    BoneMatrixJobData* data = static_cast<BoneMatrixJobData*>(userData);
    SkinMatrixJobData job;
    job.animator = static_cast<Animator*>(data->animator);
    job.boneIndices = reinterpret_cast<const int16_t*>(data->boneMap);
    job.rootBoneIndex = data->rootSkeletonIndex;
    job.bindPoses = data->bindPoses && !data->bindPoses->m_BindPose.empty() ? data->bindPoses->m_BindPose.data() : nullptr;
    // With fewer bind poses than bones the job would read past the array, so none is applied and
    // the bones come out in root space only.
    if (job.bindPoses && static_cast<int32_t>(data->bindPoses->m_BindPose.size()) < data->boneCount)
        job.bindPoses = nullptr;
    job.copyGlobalMatrices = data->worldSpace ? 1 : 0;
    job.boneCount = data->boneCount;
    job.output = data->output;
    // The record lives on this stack frame and its releaseWhenDone stays 0, so the job does not
    // try to free it.
    SkinMatrixJob(&job);
    if (data->freeAfterRun)
        FreeBoneMatrixJobData(data);
}

void AddDestroyCallback(Object* animator, void (*callback)(void* user), void* user)
{
    static_cast<Animator*>(animator)->AddDestroyListener(callback, user);
}

void RemoveDestroyCallback(Object* animator, void (*callback)(void* user), void* user)
{
    static_cast<Animator*>(animator)->RemoveDestroyListener(callback, user);
}
} // namespace

void InstallSkinnedMeshAnimatorHooks()
{
    // The renderers hold animators as plain Object pointers. The hooks cast them back without a
    // check, so they must be given only what findAnimatorInParents returned or another true
    // Animator.
    SkinnedMeshAnimatorHooks hooks;
    hooks.findAnimatorInParents = &FindAnimatorInParents;
    hooks.getAnimatorTransform = &AnimatorTransform;
    hooks.mapBonesToSkeleton = &MapBones;
    hooks.getPoseFence = &PoseFence;
    hooks.boneMatrixJob = &BoneMatrixJob;
    hooks.addDestroyCallback = &AddDestroyCallback;
    hooks.removeDestroyCallback = &RemoveDestroyCallback;
    SetSkinnedMeshAnimatorHooks(hooks);
}

// Puts a default-constructed table in place of the installed one.
void RemoveSkinnedMeshAnimatorHooks() { SetSkinnedMeshAnimatorHooks(SkinnedMeshAnimatorHooks()); }
