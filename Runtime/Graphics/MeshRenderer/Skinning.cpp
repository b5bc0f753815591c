/*
 * Deforms skinned meshes: bone matrices and blend shape weights go in, and the renderer's skinned
 * vertex buffer receives the result, from the GPU or from CPU jobs. PrepareSkin gathers one
 * renderer's inputs into a reference-counted SkinningRecord, a single block that also stores the
 * matrix palette and the blend weights. SubmitSkin takes over that record and either issues device
 * skinning and drops its reference, or queues a buffer write entry whose job, RunJob, deforms the
 * vertices and releases the record. The palette may still be under computation in an animator job,
 * so code that reads it here waits on boneMatrixFence first. SkinNow runs this path for one
 * renderer, and SkinMultiple prepares a whole batch before it submits any of it.
 */
#include "Runtime/Graphics/MeshRenderer/Skinning.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/ComputeSkinning.h"
#include "Runtime/GfxDevice/GPUSkinningRequest.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/BlendShapes.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshRenderer/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/MeshRenderer/SkinnedMeshRendererManager.h"
#include "Runtime/Jobs/BatchedJobScheduler.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Graphics/MeshRenderer/SkinningKernels.h"
#include "Runtime/Shaders/SkinMatrixBuffer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Word.h"

// ReadRecordForGPU hands a stream's channelMask to the device as skinning flags without
// translating it. If the two sets of bits ever differed, the device would skin the wrong channels.
static_assert(kGPUSkinPosition == (1u << kShaderChannelVertex) && kGPUSkinNormal == (1u << kShaderChannelNormal) &&
                  kGPUSkinTangent == (1u << kShaderChannelTangent),
              "GPU skinning flags are the channel bits of a vertex stream");

namespace
{
// Rounded up to a multiple of 64 so the palette placed right behind the record stays 64-byte
// aligned in a 64-byte aligned block. A 200-byte record, for example, would get a 256-byte header.
const size_t kRecordHeader = (sizeof(SkinningRecord) + 63) & ~size_t(63);
// A blend shape weight at or below this counts as off when the active channels are determined.
const float kActiveBlendWeight = 0.0001f;

// Palette entries used for one vertex: the weighted sum of its bones'
// matrices (weights as stored).
void BlendMatrix(const SkinningRecord& r, int vertex, float out[16])
{
    // Bone indices are used unchecked here. PrepareSkin rejects meshes whose highest index lies
    // outside the palette, and that is what keeps these reads in range.
    const Matrix4x4f* pose = r.cachedPose;
    if (r.bonesPerVertex == 1)
    {
        // With one bone per vertex the influences are plain int32 indices without weights, so the
        // bone's 16 floats are copied as they are.
        memcpy(out, pose[static_cast<const int32_t*>(r.influences)[vertex]].m_Data, 64);
        return;
    }
    const int n = r.bonesPerVertex;
    const float* weights;
    const int32_t* bones;
    // The influence array's element type follows from bonesPerVertex: 2 means BoneWeights2, and
    // any other count that gets here is read as BoneWeights4. The array and the count must
    // therefore come from the same request to the mesh.
    if (n == 2)
    {
        const BoneWeights2& w = static_cast<const BoneWeights2*>(r.influences)[vertex];
        weights = w.weight;
        bones = w.boneIndex;
    }
    else
    {
        const BoneWeights4& w = static_cast<const BoneWeights4*>(r.influences)[vertex];
        weights = w.weight;
        bones = w.boneIndex;
    }
    for (int e = 0; e < 16; ++e)
        out[e] = 0.0f;
    // Weights are not normalised. Two bones with x translations 4 and 8 and weights 0.75 and 0.25
    // give 3 + 2 = 5; weights that sum to less than 1 would shrink the result.
    for (int k = 0; k < n; ++k)
        for (int e = 0; e < 16; ++e)
            out[e] += pose[bones[k]].m_Data[e] * weights[k];
}

// Multiplies by a column-major matrix whose translation sits in elements 12 to 14. With a pure
// translation of (5, 0, 0), the point (1, 2, 3) becomes (6, 2, 3), while a direction, with point
// false, stays (1, 2, 3). Input and output must not overlap in ways that matter to the caller's
// other data, as three floats are written.
void Apply(const float m[16], const float* in, float* out, bool point)
{
    const float x = in[0], y = in[1], z = in[2];
    for (int row = 0; row < 3; ++row)
        out[row] = m[row] * x + m[4 + row] * y + m[8 + row] * z + (point ? m[12 + row] : 0.0f);
}

// The fast kernels take packed vertices and 1, 2 or 4 bones.
SkinKernel FastKernel(const SkinningRecord& r)
{
    if (r.bonesPerVertex != 1 && r.bonesPerVertex != 2 && r.bonesPerVertex != 4)
        return nullptr;
    // Kind 2 below implies position, normal and tangent together, so tangents alone have no fast
    // kernel and go to SkinVerticesGeneral, which leaves them unskinned.
    if (r.hasTangents && !r.hasNormals)
        return nullptr;
    const int kind = r.hasTangents ? 2 : (r.hasNormals ? 1 : 0);
    // Packed sizes in bytes: position 12, plus normal 24, plus a four-float tangent 40. A stream
    // that also carries a two-float texture coordinate after the normal has stride 32, matches
    // none of these for its kind and takes the general path.
    const int strides[3] = {12, 24, 40};
    if (r.sourceStride != strides[kind] || r.destinationStride != strides[kind])
        return nullptr;
    // A matching stride does not prove the order of the attributes, so the offsets are checked as
    // well.
    if ((r.hasNormals && r.normalOffset != 12) || (r.hasTangents && r.tangentOffset != 24))
        return nullptr;
    return GetPackedSkinKernel(r.bonesPerVertex, kind);
}
} // namespace

// ---- Records

SkinningRecord* SkinningRecord::Create(int boneCount, int blendCount)
{
    // Each matrix takes 64 bytes and at least one is reserved, so cachedPose points into the block
    // even with no bones. Three bones and five blend weights need 192 + 20 bytes after the header.
    const size_t palette = std::max<size_t>(static_cast<size_t>(std::max(boneCount, 0)) * 64, 64);
    const size_t size = kRecordHeader + palette + static_cast<size_t>(std::max(blendCount, 0)) * 4;
    uint8_t* block = static_cast<uint8_t*>(VELMO_MALLOC_ALIGNED(kMemTempJobAlloc, size, 64));
    // Only the header is cleared. The palette and the blend weights start with undefined contents
    // and must be filled before anything reads them.
    memset(block, 0, kRecordHeader);
    SkinningRecord* record = new (block) SkinningRecord();
    // The creator owns this first reference and must pass it on or release it.
    record->refCount.store(1, std::memory_order_relaxed);
    record->releaseAfterRun = true;
    record->cachedPose = reinterpret_cast<Matrix4x4f*>(block + kRecordHeader);
    if ((reinterpret_cast<uintptr_t>(record->cachedPose) & 63) != 0)
        ErrorString("cachedPose should be 64-byte aligned");
    record->blendShapeWeights = blendCount > 0 ? reinterpret_cast<float*>(block + kRecordHeader + palette) : nullptr;
    return record;
}

// Drops one reference, and the last one tears the record down; null is accepted. The release
// decrement together with the acquire fence makes writes by other reference holders visible before
// the destruction.
void SkinningRecord::Release(SkinningRecord* record)
{
    if (record == nullptr || record->refCount.fetch_sub(1, std::memory_order_release) != 1)
        return;
    std::atomic_thread_fence(std::memory_order_acquire);
    // An animator job may still be writing into the palette inside this block, so the memory
    // cannot be freed until that job is done.
    if (!record->boneMatrixFence.IsEmpty())
        SyncJobFence(record->boneMatrixFence);
    if (record->sharedMeshData != nullptr)
        record->sharedMeshData->Release();
    // The record sits at the start of the block, so freeing its address also frees the palette and
    // the blend weights.
    record->~SkinningRecord();
    VELMO_FREE(kMemTempJobAlloc, record);
}

// The returned job is a member of this record and points at its palette, so it needs a reference
// of its own. Whoever consumes the job must call its release callback once, or the record is never
// freed.
SkinningJobRecord* SkinningRecord::RetainUploadJob()
{
    Retain();
    uploadJob.fence = boneMatrixFence;
    uploadJob.boneMatrices = cachedPose;
    uploadJob.boneCount = boneCount;
    uploadJob.owner = this;
    uploadJob.release = [](void* owner) { Release(static_cast<SkinningRecord*>(owner)); };
    return &uploadJob;
}

// Job entry point for CPU skinning. Even when the mapping is missing or too small,
// DeformSkinnedMesh still waits for the palette and the record is still released; just no vertices
// are written.
void SkinningRecord::RunJob(void* data)
{
    SkinningRecord* record = static_cast<SkinningRecord*>(data);
    if (record->writeTarget.vertices != nullptr)
    {
        // The mapped range is the buffer; a smaller mapping than the
        // vertices need is not written past.
        const size_t need = static_cast<size_t>(record->vertexCount) * static_cast<size_t>(record->destinationStride);
        if (record->writeTarget.vertexBytes >= need)
            record->destinationVertices = static_cast<uint8_t*>(record->writeTarget.vertices);
        else
            record->destinationVertices = nullptr;
    }
    // When releaseAfterRun is set, the record may be gone after the Release below, so nothing may
    // touch it from there on.
    DeformSkinnedMesh(*record);
    if (record->releaseAfterRun)
        Release(record);
}

// Gives back the bind pose reference taken when the job was scheduled, then the block itself. Null
// is accepted.
void FreeBoneMatrixJobData(BoneMatrixJobData* data)
{
    if (data == nullptr)
        return;
    if (data->bindPoses != nullptr)
        data->bindPoses->Release();
    VELMO_FREE(kMemTempJobAlloc, data);
}

// ---- Kernels

void SkinVerticesGeneral(const SkinningRecord& r, const uint8_t* source)
{
    const int count = r.vertexCount;
    // Tangents without normals: only positions are skinned, the rest of
    // each vertex is copied as it is.
    const bool normals = r.hasNormals;
    // Must agree with FastKernel, which sends tangents without normals here.
    const bool tangents = r.hasTangents && r.hasNormals;
    for (int v = 0; v < count; ++v)
    {
        const uint8_t* in = source + static_cast<size_t>(v) * r.sourceStride;
        uint8_t* out = r.destinationVertices + static_cast<size_t>(v) * r.destinationStride;
        // The vertex is built in a local copy and stored whole, so nothing
        // is written beyond destination-stride bytes.
        alignas(16) uint8_t local[256];
        const size_t bytes = static_cast<size_t>(std::min(r.destinationStride, 256));
        // Starts from the source vertex, so attributes that are not skinned, such as colours or
        // texture coordinates in the same stream, reach the output unchanged.
        memcpy(local, in, std::min<size_t>(bytes, static_cast<size_t>(r.sourceStride)));
        float m[16];
        BlendMatrix(r, v, m);
        float p[3], src[4];
        memcpy(src, in, 12);
        Apply(m, src, p, true);
        memcpy(local, p, 12);
        // An attribute is skinned only if all of it fits in the output vertex. Normals go through
        // the same blended matrix as positions but without its translation, and they are not
        // renormalised.
        if (normals && r.normalOffset + 12 <= static_cast<int>(bytes))
        {
            memcpy(src, in + r.normalOffset, 12);
            Apply(m, src, p, false);
            memcpy(local + r.normalOffset, p, 12);
        }
        // Only x, y and z are transformed. The tangent's fourth float keeps the value copied from
        // the source vertex, so just 12 of its 16 bytes are written back.
        if (tangents && r.tangentOffset + 16 <= static_cast<int>(bytes))
        {
            memcpy(src, in + r.tangentOffset, 16);
            Apply(m, src, p, false);
            memcpy(local + r.tangentOffset, p, 12);
        }
        memcpy(out, local, bytes);
    }
}

// Applies blend shapes first and bones second, since the palette has to act on the already morphed
// vertices. With neither active the source is copied through, so the target buffer still receives
// valid vertices.
void DeformSkinnedMesh(SkinningRecord& r)
{
    // This wait comes before the early return and before any palette read, because the animator's
    // job may still be filling cachedPose.
    if (!r.boneMatrixFence.IsEmpty())
        SyncJobFence(r.boneMatrixFence);
    if (r.destinationVertices == nullptr || r.sourceVertices == nullptr || r.vertexCount <= 0)
        return;
    // Sized by the source stride, which the plain copies below also use for the destination.
    // PrepareSkin sets both strides to the same value.
    const size_t bytes = static_cast<size_t>(r.vertexCount) * static_cast<size_t>(r.sourceStride);
    const bool bones = r.bonesPerVertex != 0 && r.cachedPose != nullptr && r.influences != nullptr;
    const bool blend = r.blendShapeCount > 0 && r.blendShapeData != nullptr;
    if (!bones && !blend)
    {
        memcpy(r.destinationVertices, r.sourceVertices, bytes);
        return;
    }
    const uint8_t* source = r.sourceVertices;
    uint8_t* blended = nullptr;
    if (blend)
    {
        // With the 16 bytes of slack the fast kernels read past the last position.
        blended = static_cast<uint8_t*>(VELMO_MALLOC_ALIGNED(kMemTempAlloc, bytes + 16, 16));
        memset(blended + bytes, 0, 16);
        BlendShapeSkinInput input;
        input.sourceVertices = r.sourceVertices;
        input.vertexCount = static_cast<uint32_t>(r.vertexCount);
        input.stride = static_cast<uint32_t>(r.sourceStride);
        input.normalOffset = static_cast<uint32_t>(r.normalOffset);
        input.tangentOffset = static_cast<uint32_t>(r.tangentOffset);
        input.hasNormals = r.hasNormals;
        input.hasTangents = r.hasTangents;
        input.weights = r.blendShapeWeights;
        input.weightCount = r.blendShapeCount;
        input.shapes = r.blendShapeData;
        // Morphs into the temporary buffer rather than the destination, so the skinning below can
        // read a complete source while it writes its output.
        ApplyBlendShapes(input, blended);
        if (!bones)
            memcpy(r.destinationVertices, blended, bytes);
        source = blended;
    }
    if (bones)
    {
        if (SkinKernel fast = FastKernel(r))
            fast(r.cachedPose, source, source + bytes, r.influences, r.destinationVertices);
        else
            SkinVerticesGeneral(r, source);
    }
    if (blended != nullptr)
        VELMO_FREE(kMemTempAlloc, blended);
}

// ---- Preparation

namespace Skinning
{
namespace
{
// Returns the index of the last active channel plus one, not the number of active channels:
// weights 0, 50, 0, 30, 0 give 4. The weights can then be copied as one prefix. The search is
// limited to the shorter of channel count and weight array, so neither is overrun.
int ActiveBlendCount(const SkinnedMeshRenderer& renderer)
{
    const dynamic_array<float>& weights = renderer.GetBlendShapeWeights();
    const int m = static_cast<int>(std::min<size_t>(renderer.GetBlendShapeChannelCount(), weights.size()));
    for (int i = m - 1; i >= 0; --i)
        if (weights[static_cast<size_t>(i)] > kActiveBlendWeight)
            return i + 1;
    return 0;
}

// The skinned stream must hold float positions, normals and tangents as
// the kernels read them; other layouts are refused rather than misread.
bool CheckSkinnedStream(const Mesh& mesh, int32_t rendererID)
{
    const VertexData& vd = mesh.GetVertexData();
    const ChannelInfo& position = vd.GetChannel(kShaderChannelVertex);
    bool ok = position.dimension == 3 && position.format == kVertexFormatFloat && position.stream == 0 &&
              position.offset == 0;
    for (int channel : {static_cast<int>(kShaderChannelNormal), static_cast<int>(kShaderChannelTangent)})
    {
        // A normal or tangent that is absent or stored in another stream is not skinned, so its
        // format does not matter here.
        const ChannelInfo& info = vd.GetChannel(channel);
        if (info.dimension == 0 || info.stream != 0)
            continue;
        ok = ok && info.format == kVertexFormatFloat && info.dimension == (channel == kShaderChannelNormal ? 3 : 4);
    }
    if (!ok)
        ErrorStringWithInstanceID(FormatString("Skinned mesh '%s' needs float positions, normals and tangents in its "
                                               "first vertex stream; it is not skinned.",
                                               mesh.GetName())
                                      .c_str(),
                                  rendererID);
    return ok;
}

// With 20 bind poses a highest index of 19 passes and 20 fails. A value of -1 is accepted as well.
bool BonesInRange(Mesh& mesh, int boneCount)
{
    const int maxBone = mesh.GetMaxBoneIndex();
    return maxBone >= -1 && maxBone < boneCount;
}

// The animator path: the bone matrices come from a job of the animation
// module over the renderer's bone map.
bool ScheduleAnimatorPalette(SkinnedMeshRenderer& renderer, Mesh& mesh, SkinningRecord& record, int bones,
                             BatchedJobScheduler* scheduler)
{
    const SkinnedMeshAnimatorHooks& hooks = GetSkinnedMeshAnimatorHooks();
    Object* animator = renderer.GetBoundAnimator();
    // Each reason to fail is tested before anything is allocated or scheduled, so the caller has
    // only its record to release.
    if (hooks.boneMatrixJob == nullptr || animator == nullptr || renderer.GetBoneToSkeletonMap().empty())
        return false;
    BoneMatrixJobData* data =
        static_cast<BoneMatrixJobData*>(VELMO_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(BoneMatrixJobData), 16));
    *data = BoneMatrixJobData();
    data->animator = animator;
    // Borrowed from the renderer, not copied: the map must not change or be reallocated until this
    // job has finished.
    data->boneMap = renderer.GetBoneToSkeletonMap().data();
    data->rootSkeletonIndex = renderer.GetRootSkeletonIndex();
    data->boneCount = bones;
    // This reference keeps the bind poses alive while the job runs. FreeBoneMatrixJobData returns
    // it.
    data->bindPoses = mesh.AcquireSharedMeshData();
    data->worldSpace = false;
    data->animatorTransform = hooks.getAnimatorTransform ? hooks.getAnimatorTransform(animator) : nullptr;
    data->freeAfterRun = true;
    // The job writes straight into the record's block, which is why Release waits for the fence
    // before freeing it.
    data->output = record.cachedPose;
    JobFence* poseFence = hooks.getPoseFence ? hooks.getPoseFence(animator) : nullptr;
    // Copied before poseFence is overwritten below, so the job waits for the pose work that was
    // pending before it and not for itself.
    const JobFence dependency = poseFence ? *poseFence : JobFence();
    JobFence& fence = renderer.GetBoneMatrixFence();
    if (scheduler != nullptr)
        scheduler->ScheduleJob(fence, hooks.boneMatrixJob, data, dependency);
    else
        ScheduleJobDepends(fence, hooks.boneMatrixJob, data, dependency);
    // The animator waits for this job before it changes its pose.
    if (poseFence != nullptr)
        *poseFence = fence;
    // The renderer and the record both keep the fence: the record's copy is what the skinning job,
    // the GPU read and Release wait on.
    record.boneMatrixFence = fence;
    return true;
}
} // namespace

// Builds the record for one renderer, or returns null when there is nothing to skin or an input is
// unusable. The caller owns the returned reference. With a scheduler the palette job is only
// batched, so the caller must kick the scheduler before anything waits on that palette.
SkinningRecord* PrepareSkin(SkinnedMeshRenderer& renderer, bool gpuAllowed, BatchedJobScheduler* scheduler)
{
    renderer.SetSkinBeforeDraw(false);
    Mesh* mesh = renderer.GetCachedMesh();
    if (mesh == nullptr || mesh->GetSubMeshCount() == 0 || mesh->GetVertexCount() == 0 ||
        mesh->GetVertexData().GetDataPtr() == nullptr)
        return nullptr;
    if (!CheckSkinnedStream(*mesh, renderer.GetInstanceID()))
        return nullptr;
    const int bindPoses = static_cast<int>(mesh->GetBindPose().size());
    const int activeBlend = ActiveBlendCount(renderer);
    const bool hasChannels = !mesh->GetBlendShapeData().channels.empty();
    bool skin = false, blend = false, gpu = false;
    // Without bind poses or skin weights bones cannot apply, so the mesh is deformed by its blend
    // shapes alone, on the CPU.
    if (bindPoses < 1 || mesh->GetSkin().empty())
        blend = hasChannels;
    else
    {
        // The kernels index the palette with these bone numbers directly, so a mismatch has to be
        // stopped here.
        if (!BonesInRange(*mesh, bindPoses))
        {
            ErrorStringWithInstanceID("Bone weights do not match bones.", renderer.GetInstanceID());
            return nullptr;
        }
        // Binding to the animator is tried last, and only when the renderer has neither its own
        // bones nor a bone map yet.
        skin = !renderer.GetBones().empty() || !renderer.GetBoneToSkeletonMap().empty() || renderer.BindToAnimator();
        if (!skin)
            blend = hasChannels;
        else
        {
            blend = activeBlend > 0;
            // An active blend shape forces the CPU path, because the record's morph data is
            // consumed by DeformSkinnedMesh and not by the device calls in SubmitSkin.
            gpu = gpuAllowed && activeBlend == 0 && renderer.CanUseGPUSkinning();
        }
    }
    const int bones = skin ? bindPoses : 0;
    const int blendCount = blend ? activeBlend : 0;
    SkinningRecord* record = SkinningRecord::Create(bones, blendCount);
    record->boneCount = bones;
    record->blendShapeCount = blendCount;
    record->vertexCount = static_cast<int32_t>(mesh->GetVertexCount());
    record->gpu = gpu;
    if (skin)
    {
        record->bonesPerVertex = renderer.GetBonesPerVertex();
        record->influences = mesh->GetSkinWeights(record->bonesPerVertex);
        // The renderer's own bones win over the animator's map. Their matrices are computed right
        // here on the calling thread, whereas the animator path may return with its palette still
        // pending.
        if (!renderer.GetBones().empty())
        {
            Transform* root = renderer.GetRootBoneTransform();
            // The palette is relative to the root bone with its scale left out, or to world space
            // when there is no root bone.
            const Matrix4x4f rootMatrix = root ? root->GetWorldToLocalMatrixNoScale() : Matrix4x4f(Matrix4x4f::kIdentity);
            if (!CalculateSkinMatrices(renderer, rootMatrix, mesh->GetBindPose().data(), record->cachedPose, bones))
            {
                SkinningRecord::Release(record);
                return nullptr;
            }
        }
        else if (!ScheduleAnimatorPalette(renderer, *mesh, *record, bones, scheduler))
        {
            SkinningRecord::Release(record);
            return nullptr;
        }
    }
    else
        record->cachedPose = nullptr;
    if (blend && blendCount > 0)
    {
        // The weights are copied, so later changes on the renderer do not reach a job in flight,
        // while the shapes themselves are only pointed to. ActiveBlendCount never exceeds the
        // weight array, so this copy stays inside it.
        memcpy(record->blendShapeWeights, renderer.GetBlendShapeWeights().data(), static_cast<size_t>(blendCount) * 4);
        record->blendShapeData = &mesh->GetBlendShapeData();
    }
    const VertexData& vd = mesh->GetVertexData();
    record->sourceVertices = vd.GetStreamData(0);
    record->sourceStride = record->destinationStride = static_cast<int32_t>(vd.GetStream(0).stride);
    // Done before SubmitSkin, which fetches the skinned vertex buffer as the target of the write.
    renderer.EnsureSkinnedVertexBuffer(gpu);
    // Offsets and flags serve the CPU kernels. For the GPU path PrepareSkinForDevice supplies the
    // stream's channel mask instead.
    if (!gpu)
    {
        const ChannelInfo& normal = vd.GetChannel(kShaderChannelNormal);
        const ChannelInfo& tangent = vd.GetChannel(kShaderChannelTangent);
        record->hasNormals = normal.dimension != 0 && normal.stream == 0;
        record->normalOffset = normal.offset;
        record->hasTangents = tangent.dimension != 0 && tangent.stream == 0;
        record->tangentOffset = tangent.offset;
    }
    return record;
}

// Adds the device's inputs to a GPU record: the weight buffer that matches its bones per vertex
// and the channel mask of stream 0. CPU records pass through unchanged.
SkinningRecord* PrepareSkinForDevice(SkinnedMeshRenderer& renderer, bool gpuAllowed, BatchedJobScheduler* scheduler)
{
    SkinningRecord* record = PrepareSkin(renderer, gpuAllowed, scheduler);
    if (record != nullptr && record->gpu)
    {
        Mesh* mesh = renderer.GetCachedMesh();
        record->gpuSkinWeights = mesh != nullptr ? mesh->GetSkinWeightBuffer(record->bonesPerVertex) : nullptr;
        // The device writes every channel it skins, packed, so it must know
        // all the stream holds (its flags use the channel bits).
        record->gpuChannelMask = mesh != nullptr ? mesh->GetVertexData().GetStream(0).channelMask : 0;
    }
    return record;
}

// Like PrepareSkin, but the palette is relative to the given matrix and is computed before
// returning, with no job and no GPU choice. The record has no vertex pointers, strides or
// attribute offsets; these must be set before DeformSkinnedMesh can use it.
SkinningRecord* PrepareSkinRelativeTo(SkinnedMeshRenderer& renderer, const Matrix4x4f& matrix)
{
    Mesh* mesh = renderer.GetCachedMesh();
    if (mesh == nullptr)
        return nullptr;
    const int bindPoses = static_cast<int>(mesh->GetBindPose().size());
    const int activeBlend = ActiveBlendCount(renderer);
    const bool hasChannels = !mesh->GetBlendShapeData().channels.empty();
    bool skin = false, blend = false;
    if (bindPoses < 1 || mesh->GetSkin().empty())
        blend = hasChannels;
    else
    {
        skin = !renderer.GetBones().empty() || !renderer.GetBoneToSkeletonMap().empty() || renderer.BindToAnimator();
        blend = skin ? activeBlend > 0 : hasChannels;
    }
    const int blendCount = blend ? activeBlend : 0;
    SkinningRecord* record = SkinningRecord::Create(bindPoses, blendCount);
    record->boneCount = bindPoses;
    record->blendShapeCount = blendCount;
    record->vertexCount = static_cast<int32_t>(mesh->GetVertexCount());
    if (skin)
    {
        record->bonesPerVertex = renderer.GetBonesPerVertex();
        record->influences = mesh->GetSkinWeights(record->bonesPerVertex);
        if (!CalculateSkinMatrices(renderer, matrix, mesh->GetBindPose().data(), record->cachedPose, bindPoses))
        {
            SkinningRecord::Release(record);
            return nullptr;
        }
    }
    if (blendCount > 0)
    {
        memcpy(record->blendShapeWeights, renderer.GetBlendShapeWeights().data(), static_cast<size_t>(blendCount) * 4);
        record->blendShapeData = &mesh->GetBlendShapeData();
    }
    return record;
}

// Fills out with the world matrices of the bones first and then turns them into the palette in
// place, so out is both input and result. On false its contents must not be used.
bool CalculateSkinMatrices(SkinnedMeshRenderer& renderer, const Matrix4x4f& root, const Matrix4x4f* bindPoses,
                           Matrix4x4f* out, int count)
{
    if (count <= 0)
        return false;
    if (!SkinnedMeshRendererManager::GetBoneWorldMatrices(renderer, out, count))
        return false;
    // Without bind poses the result is just each bone's matrix relative to root.
    if (bindPoses == nullptr)
    {
        for (int i = 0; i < count; ++i)
            out[i] = root * out[i];
        return true;
    }
    MultiplySkinMatrices(root, out, bindPoses, count);
    return true;
}

// Ends the buffer write that is still open for this renderer. Zero means none is open, so repeated
// calls do nothing.
void FinishPendingSkinWrite(SkinnedMeshRenderer& renderer)
{
    uint32_t& handle = renderer.PendingWriteHandle();
    if (handle == 0)
        return;
    if (HasGfxDevice())
        GetGfxDevice().EndGeometryJob(handle);
    handle = 0;
}

// Consumes the caller's reference to the record on each path. A CPU record appends exactly one
// entry when a target buffer exists, so entries needs room for one more; a GPU record appends
// none.
void SubmitSkin(SkinnedMeshRenderer& renderer, SkinningRecord* record, bool isLastGPU, GfxDevice& device,
                GfxBufferWriteJobEntry* entries, int& entryCount)
{
    // The previous write must end before its target buffer is used again, and before its handle is
    // overwritten below, or it could no longer be ended.
    FinishPendingSkinWrite(renderer);
    GfxBuffer* target = renderer.GetSkinnedVertexBuffer();
    if (record->gpu)
    {
        // Compute skinning reads the palette from the renderer's matrix
        // buffer, which the device fills once the palette's job is done.
        const GraphicsCaps* caps = GetGraphicsCaps();
        SkinMatrixBuffer* matrices =
            caps != nullptr && caps->hasComputeSkinning ? renderer.GetComputeSkinState() : nullptr;
        // RetainUploadJob adds a reference of its own, so the Release at the end of this branch
        // cannot free the palette under a pending upload.
        if (matrices != nullptr)
            matrices->Update(device, record->RetainUploadJob());
        else
        {
            // The device holds a reference until it has read the palette.
            record->Retain();
            device.UpdateSkinPoseBuffer(renderer.GetGPUSkinPoseBuffer(), record);
        }
        MeshBuffers buffers;
        Mesh* mesh = renderer.GetCachedMesh();
        if (mesh != nullptr && target != nullptr && mesh->GetMeshBuffers(buffers, mesh->GetVertexData().GetStream(0).channelMask, nullptr, false) &&
            buffers.streamCount > 0)
        {
            if (matrices != nullptr)
            {
                // The device reads the pose record during the call.
                ComputeSkinPoseBuffer poses(matrices->buffer, matrices->boneCount);
                device.SkinOnGPUWithComputeShader(record, buffers.streams[0].buffer, target, &poses);
            }
            else
            {
                // Each request runs at once, so one renderer without mesh
                // buffers never leaves the others' queued.
                GPUSkinningRequest request;
                if (ReadRecordForGPU(*record, request))
                    device.SkinOnGPU(VertexStreamSource{buffers.streams[0].buffer, request.sourceStride},
                                     request.boneData, renderer.GetGPUSkinPoseBuffer(), target, request.vertexCount,
                                     request.bonesPerVertex, request.channelFlags, true);
            }
        }
        (void)isLastGPU;
        SkinningRecord::Release(record);
        return;
    }
    // Without a target no job will run to release the record, so it is released here.
    if (target == nullptr)
    {
        SkinningRecord::Release(record);
        return;
    }
    // The job reads the source vertices later, so it holds the mesh data alive through this
    // reference, which SkinningRecord::Release gives back.
    if (Mesh* mesh = renderer.GetCachedMesh())
        record->sharedMeshData = mesh->AcquireSharedMeshData();
    const uint32_t handle = device.AllocateGeometryJobHandle();
    // Kept on the renderer so that FinishPendingSkinWrite can end this write later.
    renderer.PendingWriteHandle() = handle;
    GfxBufferWriteJobEntry& entry = entries[entryCount++];
    entry.handle = handle;
    entry.argument = &record->writeTarget;
    entry.vertexBuffer = target;
    entry.vertexOffset = 0;
    // The whole buffer is requested. RunJob compares the size actually mapped with what the
    // vertices need before it writes.
    entry.vertexBytes = static_cast<int32_t>(target->GetSize());
    entry.indexBuffer = nullptr;
    entry.indexOffset = 0;
    entry.indexBytes = 0;
}

// Returns true once a record was submitted, which does not mean that the vertices are finished: a
// CPU write may still be running under the renderer's pending handle.
bool SkinNow(SkinnedMeshRenderer& renderer)
{
    if (!HasGfxDevice())
        return false;
    SkinningRecord* record = PrepareSkinForDevice(renderer, true, nullptr);
    if (record == nullptr)
        return false;
    GfxDevice& device = GetGfxDevice();
    GfxBufferWriteJobEntry entry;
    int count = 0;
    SubmitSkin(renderer, record, true, device, &entry, count);
    // The count stays 0 when the device skinned on the GPU or there was no target buffer, and then
    // no job is needed.
    if (count != 0)
        device.ScheduleBufferWriteJobs(reinterpret_cast<void*>(&SkinningRecord::RunJob), &entry, count, false);
    return true;
}

// Works in two passes so that all animator palette jobs are batched and started before any
// submission has to wait for one of them.
void SkinMultiple(SkinnedMeshRenderer* const* renderers, int count)
{
    if (count <= 0 || !HasGfxDevice())
        return;
    dynamic_array<SkinningRecord*> records(kMemTempAlloc);
    dynamic_array<SkinnedMeshRenderer*> owners(kMemTempAlloc);
    records.reserve(static_cast<size_t>(count));
    owners.reserve(static_cast<size_t>(count));
    BatchedJobScheduler scheduler(kJobFlagNone, -1);
    int lastGPU = -1;
    for (int i = 0; i < count; ++i)
    {
        SkinningRecord* record = PrepareSkinForDevice(*renderers[i], true, &scheduler);
        // Renderers that cannot be skinned are skipped, so indices into records differ from
        // indices into renderers; owners keeps the pairing.
        if (record == nullptr)
            continue;
        record->releaseAfterRun = true;
        // An index into records: if renderer 0 is skipped and renderers 1 and 2 use the GPU, this
        // ends up as 1.
        if (record->gpu)
            lastGPU = static_cast<int>(records.size());
        records.push_back(record);
        owners.push_back(renderers[i]);
    }
    // Must come before the submissions, since a GPU submission can block on a palette fence, and
    // its job has to be started by then.
    scheduler.KickJobs();
    if (records.empty())
        return;
    dynamic_array<GfxBufferWriteJobEntry> entries(kMemTempAlloc);
    // One entry per record is the upper limit, as GPU records add none; entryCount tells how many
    // were really filled.
    entries.resize_uninitialized(records.size());
    int entryCount = 0;
    GfxDevice& device = GetGfxDevice();
    for (size_t i = 0; i < records.size(); ++i)
        SubmitSkin(*owners[i], records[i], static_cast<int>(i) == lastGPU, device, entries.data(), entryCount);
    if (entryCount != 0)
        device.ScheduleBufferWriteJobs(reinterpret_cast<void*>(&SkinningRecord::RunJob), entries.data(), entryCount, false);
}

void ReleaseRecordForGPU(const SkinningRecord* record)
{
    // The reference count is the record's shared state, not its contents.
    SkinningRecord::Release(const_cast<SkinningRecord*>(record));
}

// Translates a record into a device request, first waiting until its palette is complete. Returns
// false for a record without bones or palette, and then the request is left untouched.
bool ReadRecordForGPU(const SkinningRecord& record, GPUSkinningRequest& request)
{
    // The fence is the record's own: waiting on it changes nothing a reader sees.
    SkinningRecord& r = const_cast<SkinningRecord&>(record);
    if (!r.boneMatrixFence.IsEmpty())
        SyncJobFence(r.boneMatrixFence);
    if (r.bonesPerVertex == 0 || r.cachedPose == nullptr)
        return false;
    request.pose = r.cachedPose;
    request.boneCount = r.boneCount;
    request.boneData = r.gpuSkinWeights;
    request.bonesPerVertex = r.bonesPerVertex;
    request.vertexCount = r.vertexCount;
    request.sourceStride = static_cast<uint32_t>(r.sourceStride);
    // The stream's own mask is preferred. Without it the flags come from the CPU fields: position
    // and normals without tangents give kGPUSkinPosition | kGPUSkinNormal.
    if (r.gpu && r.gpuChannelMask != 0)
        request.channelFlags = r.gpuChannelMask;
    else
        request.channelFlags =
            kGPUSkinPosition | (r.hasNormals ? kGPUSkinNormal : 0u) | (r.hasTangents ? kGPUSkinTangent : 0u);
    return true;
}
} // namespace Skinning
