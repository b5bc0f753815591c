#pragma once
// Skin matrices from an animator's own pose, for skinned meshes whose bones
// exist only inside the animator: one matrix per mesh bone, relative to the
// renderer's root bone and, when bind poses are given, times the bone's
// bind pose. Runs on a job worker after the animator's evaluation.

#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

class Animator;

struct SkinMatrixJobData
{
    Animator* animator = nullptr;
    // Per mesh bone, its node in the avatar skeleton.
    const int16_t* boneIndices = nullptr;
    // The avatar node of the renderer's root bone.
    int32_t rootBoneIndex = 0;
    // The mesh's bind poses (one per bone) or null; `sharedData` is the
    // reference the caller took on the mesh data that holds them, given back
    // through `releaseSharedData` when the job releases its record.
    const Matrix4x4f* bindPoses = nullptr;
    void* sharedData = nullptr;
    void (*releaseSharedData)(void* sharedData) = nullptr;
    // The global matrices as they are (no root space, no bind poses).
    int32_t copyGlobalMatrices = 0;
    int32_t boneCount = 0;
    // The job releases the shared data and frees this record (allocated on
    // TempJobAlloc with VELMO_NEW) when done.
    int32_t releaseWhenDone = 0;
    // boneCount matrices, 16-byte aligned.
    Matrix4x4f* output = nullptr;
};

// The animator's global pose for skinning: one matrix per avatar skeleton
// node and the root bone's global rotation, in a temporary block; null
// without a pose this frame.
struct SkinningPose
{
    const Matrix4x4f* globals = nullptr;
    uint32_t count = 0;
    Quaternionf rootRotation = Quaternionf::identity();
};
void* GetAnimatorSkinningPose(Animator& animator, int32_t rootBoneIndex, SkinningPose& out);
void ReleaseSkinningPose(void* token);

void SkinMatrixJob(SkinMatrixJobData* data);

// What skinned mesh renderers call to map their bones onto an animator's
// skeleton and take their bone matrices from its pose: installed while the
// animation module runs.
void InstallSkinnedMeshAnimatorHooks();
void RemoveSkinnedMeshAnimatorHooks();
