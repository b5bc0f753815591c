#include "Runtime/Animation/SkinMatrixJob.h"

#include <cstring>

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorHumanoid.h"
#include "Runtime/Animation/SkeletonPoseMaths.h"
#include "Runtime/Logging/LogAssert.h"

using namespace kinetra;

namespace
{
// The temporary pose: the header, then the matrices.
struct SkinningPoseBlock
{
    uint32_t count;
};

Matrix4x4f* BlockMatrices(SkinningPoseBlock* block) { return reinterpret_cast<Matrix4x4f*>(reinterpret_cast<char*>(block) + 16); }

// Columns 0 to 2 carry w = 0, the translation column w = 1.
void ForceAffine(Matrix4x4f& m)
{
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
            float v = c == 3 ? a.Get(row, 3) : 0.0f;
            for (int k = 0; k < 3; ++k)
                v += a.Get(row, k) * b.Get(k, c);
            r.Get(row, c) = v;
        }
    ForceAffine(r);
    return r;
}
} // namespace

void* GetAnimatorSkinningPose(Animator& animator, int32_t rootBoneIndex, SkinningPose& out)
{
    const AnimatorBindingState& s = animator.GetBindingState();
    const AnimatorHumanBindings* h = s.humanBindings;
    // Only an animator that evaluates its avatar's skeleton has a pose.
    if (!h || !s.avatarState.m_SkeletonPoseOutputReady || !h->output->m_SkeletonPose || !h->avatar->m_AvatarSkeleton.Get())
        return nullptr;
    const Skeleton& skeleton = *h->avatar->m_AvatarSkeleton.Get();
    const uint32_t count = skeleton.GetNodeCount();
    if (count == 0 || h->output->m_SkeletonPose->m_X.Size() < count)
        return nullptr;
    memory::LabelAllocator temp(kMemTempJobAlloc);
    SkeletonPose* global = CreateSkeletonPose(skeleton, temp);
    void* memory = global ? temp.Allocate(16 + sizeof(Matrix4x4f) * count, 16) : nullptr;
    if (!memory)
    {
        DestroySkeletonPose(global, temp);
        return nullptr;
    }
    SkeletonPoseLocalToGlobal(skeleton, *h->output->m_SkeletonPose, *global);
    SkinningPoseBlock* block = static_cast<SkinningPoseBlock*>(memory);
    block->count = count;
    Matrix4x4f* m = BlockMatrices(block);
    for (uint32_t i = 0; i < count; ++i)
    {
        const xform& x = global->m_X.Begin()[i];
        m[i].SetTRS(Vector3f(x.t.x, x.t.y, x.t.z), Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w), Vector3f(x.s.x, x.s.y, x.s.z));
    }
    const uint32_t root = rootBoneIndex >= 0 && static_cast<uint32_t>(rootBoneIndex) < count ? static_cast<uint32_t>(rootBoneIndex) : 0;
    const float4& q = global->m_X.Begin()[root].q;
    out.rootRotation = NormalizeSafe(Quaternionf(q.x, q.y, q.z, q.w));
    out.globals = m;
    out.count = count;
    DestroySkeletonPose(global, temp);
    return block;
}

void ReleaseSkinningPose(void* token)
{
    if (!token)
        return;
    memory::LabelAllocator temp(kMemTempJobAlloc);
    temp.Deallocate(token);
}

void SkinMatrixJob(SkinMatrixJobData* data)
{
    SkinningPose pose;
    void* token = data->animator ? GetAnimatorSkinningPose(*data->animator, data->rootBoneIndex, pose) : nullptr;
    Matrix4x4f* out = data->output;
    const int32_t n = out ? data->boneCount : 0;
    if (token)
    {
        if (reinterpret_cast<uintptr_t>(out) % 16 != 0)
            VELMO_LOG_WITH_MODE("Skin matrices must be 16-byte aligned", kLogModeFatal, 0);
        const uint32_t root = data->rootBoneIndex >= 0 && static_cast<uint32_t>(data->rootBoneIndex) < pose.count ? data->rootBoneIndex : 0;
        const Vector3f t = pose.globals[root].GetPosition();
        Matrix4x4f toRoot;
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
    if (data->releaseWhenDone)
    {
        if (data->releaseSharedData && data->sharedData)
            data->releaseSharedData(data->sharedData);
        VELMO_DELETE(data, kMemTempJobAlloc);
    }
}
