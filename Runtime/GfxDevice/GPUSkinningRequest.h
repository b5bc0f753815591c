#pragma once
// What a backend that skins on the GPU needs to know of a skinning record.
// The record itself belongs to the renderers above the device layer, so the
// skinning code installs a reader that fills this plain view of it.

#include <cstdint>

#include "Runtime/Jobs/JobTypes.h"

class GfxBuffer;
class Matrix4x4f;
struct SkinningRecord;

// Channel flags of a skinning request: the channels skinned and captured.
enum GPUSkinningChannelFlags : uint32_t
{
    kGPUSkinPosition = 1u << 0,
    kGPUSkinNormal = 1u << 1,
    kGPUSkinTangent = 1u << 7
};

struct GPUSkinningRequest
{
    const Matrix4x4f* pose = nullptr; // boneCount matrices
    int boneCount = 0;
    GfxBuffer* boneData = nullptr;    // per-vertex weights and indices
    int bonesPerVertex = 0;           // 1, 2 or 4
    int vertexCount = 0;
    uint32_t sourceStride = 0;
    uint32_t channelFlags = kGPUSkinPosition;
};

// Fills the request from the record, waiting for the job that computes its
// pose first; false when the record cannot be skinned on the GPU.
typedef bool (*GPUSkinningRecordReader)(const SkinningRecord& record, GPUSkinningRequest& request);
void SetGPUSkinningRecordReader(GPUSkinningRecordReader reader);
GPUSkinningRecordReader GetGPUSkinningRecordReader();

// A device handed a record by UpdateSkinPoseBuffer holds one reference to
// it (the caller's own reference may be gone before a worker thread gets to
// the call) and drops it here once the pose is uploaded, or when there is
// no pose buffer to upload into. Installed with the reader; null and an
// uninstalled release are ignored.
typedef void (*GPUSkinningRecordRelease)(const SkinningRecord* record);
void SetGPUSkinningRecordRelease(GPUSkinningRecordRelease release);
GPUSkinningRecordRelease GetGPUSkinningRecordRelease();
void ReleaseSkinJob(const SkinningRecord* record);

// What UploadSkinMatricesFromJob is handed: the bone matrices a job writes
// and who lets go of them. The device waits for the fence, copies boneCount
// x 64 bytes into the buffer, then calls release(owner) once, on the thread
// that ran the upload (the worker's, behind the threaded client); the
// record must stay valid until then.
struct SkinningJobRecord
{
    JobFence fence;                           // the job writing the matrices; empty once written
    const Matrix4x4f* boneMatrices = nullptr; // boneCount matrices
    int32_t boneCount = 0;
    void* owner = nullptr;
    void (*release)(void* owner) = nullptr;   // null: nothing to release
};
