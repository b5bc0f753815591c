#pragma once
// Deforming a skinned renderer's vertices once a frame: the skin matrix
// palette (bone pose x bind pose in the root bone's scale-free space), the
// blend-shape weights, and positions, normals and tangents skinned into the
// renderer's own vertex buffer, by a job writing into the mapped buffer (or
// by the device, when it skins on the GPU). One record carries everything a
// pass needs from its preparation on the main thread to its consumer.

#include <atomic>
#include <cstdint>

#include "Runtime/GfxDevice/GPUSkinningRequest.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"

class BatchedJobScheduler;
class GfxBuffer;
class GfxDevice;
class SkinnedMeshRenderer;
struct BlendShapeData;
struct GPUSkinningRequest;
struct MeshSharedData;

struct SkinningRecord
{
    // Filled by the device's buffer-write scheduling before the job runs:
    // the mapped range of the skinned vertex buffer. First, so that the
    // record is the write argument the device is handed.
    GfxBufferWriteJobArgument writeTarget;
    int32_t bonesPerVertex;  // 1, 2 or 4; 0 when no skinning applies
    const void* influences;  // int32 / BoneWeights2 / BoneWeights4 per vertex
    int32_t boneCount;
    const uint8_t* sourceVertices;
    uint8_t* destinationVertices;
    int32_t sourceStride;
    int32_t destinationStride;
    int32_t normalOffset;
    int32_t tangentOffset;
    bool hasNormals;
    bool hasTangents;
    int32_t vertexCount;
    Matrix4x4f* cachedPose;  // boneCount entries, 64-byte aligned, inside the allocation
    float* blendShapeWeights; // blendShapeCount entries, inside the allocation
    int32_t blendShapeCount;
    const BlendShapeData* blendShapeData;
    JobFence boneMatrixFence;
    bool releaseAfterRun;
    bool gpu;
    GfxBuffer* gpuSkinWeights;
    uint32_t gpuChannelMask; // GPU records: the first stream's channels, skinned as whole vertices
    MeshSharedData* sharedMeshData; // held while a CPU job reads the vertices
    SkinningJobRecord uploadJob;    // the palette as the device uploads it
    std::atomic<int32_t> refCount;

    // One allocation: the record, the palette from the next 64-byte
    // boundary, then the weights.
    static SkinningRecord* Create(int boneCount, int blendCount);
    void Retain() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // Null is ignored. The last reference waits for the bone-matrix job,
    // drops the mesh data and frees the allocation.
    static void Release(SkinningRecord* record);
    // The palette, its fence and one more reference, for the device's
    // UploadSkinMatricesFromJob, whose release drops that reference.
    SkinningJobRecord* RetainUploadJob();
    // The buffer-write job: skins into the mapped range, then drops the
    // preparer's reference when asked to.
    static void RunJob(void* record);
};

// The CPU skinning of one record (blend shapes, then bones; a plain copy
// when neither applies). Nothing without a destination.
void DeformSkinnedMesh(SkinningRecord& record);
// The kernel that skins any stride and channel offsets, writing exactly
// destination-stride bytes per vertex (the fast kernels need packed 12, 24
// or 40-byte vertices).
void SkinVerticesGeneral(const SkinningRecord& record, const uint8_t* source);

// What the animation module fills a bone-matrix job from (a plain record:
// the module installs the job function, see SkinnedMeshAnimatorHooks).
struct BoneMatrixJobData
{
    void* animator;
    const uint16_t* boneMap;
    int32_t rootSkeletonIndex;
    int32_t boneCount;
    MeshSharedData* bindPoses; // acquired when bind poses are wanted
    bool worldSpace;           // world matrices; else skin matrices relative to the root
    void* animatorTransform;   // the animator's own Transform
    bool freeAfterRun;
    Matrix4x4f* output; // 16-byte aligned
};
// Releases the bind poses and frees the record (after a job with freeAfterRun).
void FreeBoneMatrixJobData(BoneMatrixJobData* data);

// Where the skinning of a renderer starts and ends (main thread).
namespace Skinning
{
SkinningRecord* PrepareSkin(SkinnedMeshRenderer& renderer, bool gpuAllowed, BatchedJobScheduler* scheduler);
SkinningRecord* PrepareSkinForDevice(SkinnedMeshRenderer& renderer, bool gpuAllowed, BatchedJobScheduler* scheduler);
// For outside readers: the palette maps bind-pose vertices through `matrix`;
// bonesPerVertex 0 means no skinning applies.
SkinningRecord* PrepareSkinRelativeTo(SkinnedMeshRenderer& renderer, const Matrix4x4f& matrix);
// Hands a GPU record to the device, or appends a buffer-write entry for a
// CPU record (its handle becomes the renderer's pending write).
void SubmitSkin(SkinnedMeshRenderer& renderer, SkinningRecord* record, bool isLastGPU, GfxDevice& device,
                GfxBufferWriteJobEntry* entries, int& entryCount);
bool SkinNow(SkinnedMeshRenderer& renderer);
void SkinMultiple(SkinnedMeshRenderer* const* renderers, int count);
void FinishPendingSkinWrite(SkinnedMeshRenderer& renderer);
// The palette: out[i] = root x bone world matrix x bind pose (the general
// form over the bones' transforms).
bool CalculateSkinMatrices(SkinnedMeshRenderer& renderer, const Matrix4x4f& root, const Matrix4x4f* bindPoses,
                           Matrix4x4f* out, int count);
// The device's view of a GPU record (installed with the renderer class):
// waits for the palette job; false when no skinning applies or the record
// has no palette.
bool ReadRecordForGPU(const SkinningRecord& record, GPUSkinningRequest& request);
// Drops the reference the device held (installed with the reader).
void ReleaseRecordForGPU(const SkinningRecord* record);
}
