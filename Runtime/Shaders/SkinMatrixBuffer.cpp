/*
 * Keeps one structured buffer of 64-byte matrices sized to the job's bone count, replacing it when
 * that count changes.
 */
#include "Runtime/Shaders/SkinMatrixBuffer.h"

#include "Runtime/GfxDevice/GPUSkinningRequest.h"
#include "Runtime/GfxDevice/GfxDevice.h"

void SkinMatrixBuffer::Update(GfxDevice& device, SkinningJobRecord* job)
{
    if (job == nullptr)
        return;
    const int32_t bones = job->boneCount;
    // A job without bones keeps the present buffer for later reuse.
    if (bones > 0 && (!buffer || bones != boneCount))
    {
        if (buffer)
            device.DeleteBuffer(buffer);
        GfxBufferDesc desc;
        desc.size = static_cast<uint64_t>(bones) * 64;
        desc.stride = 64;
        desc.target = kGfxBufferTargetStructured;
        desc.computeID = static_cast<uint32_t>(device.CreateComputeBufferID().m_ID);
        buffer = device.CreateBuffer(desc, nullptr);
        boneCount = bones;
    }
    device.UploadSkinMatricesFromJob(bones > 0 ? buffer : nullptr, job);
}

void SkinMatrixBuffer::Release(GfxDevice& device)
{
    if (buffer)
        device.DeleteBuffer(buffer);
    // boneCount keeps its old value; the null buffer alone makes the next Update with bones create
    // a new one.
    buffer = nullptr;
}
