// The device operations of transform-feedback skinning.
#include "Runtime/GfxDevice/GPUSkinningRequest.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TransformFeedbackSkinningGLES.h"
#include "Runtime/Logging/LogAssert.h"

// Bridges the device's generic skinning calls to transform feedback. Pose buffers are made here as
// TransformFeedbackSkinPoseBuffer, and the unchecked downcasts in the other methods rely on that.
// Without hasGPUSkinningTF creation yields null, which upload and deletion take as nothing to do.
// Matrices reach a buffer directly or through a skinning record, and SkinOnGPU packs buffers and
// counts into one request for QueueTFSkinning.
GPUSkinPoseBuffer* GfxDeviceGLES::CreateGPUSkinPoseBuffer()
{
    if (!GetGraphicsCaps()->hasGPUSkinningTF)
        return nullptr;
    return VELMO_NEW(TransformFeedbackSkinPoseBuffer, kMemGfxDevice);
}

void GfxDeviceGLES::DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* buffer)
{
    if (buffer != nullptr)
        VELMO_DELETE(buffer, kMemGfxDevice);
}

void GfxDeviceGLES::UploadSkinPose(GPUSkinPoseBuffer* buffer, const Matrix4x4f* matrices, int boneCount)
{
    if (buffer == nullptr)
        return;
    static_cast<TransformFeedbackSkinPoseBuffer*>(buffer)->UploadMatrices(matrices, boneCount);
}

void GfxDeviceGLES::UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const SkinningRecord* record)
{
    GPUSkinningRecordReader reader = GetGPUSkinningRecordReader();
    GPUSkinningRequest request;
    if (buffer != nullptr && record != nullptr && reader != nullptr && reader(*record, request))
        UploadSkinPose(buffer, request.pose, request.boneCount);
    // Runs on every path, even when nothing was uploaded, and must stay after the upload, which
    // still reads the pose obtained from the record.
    ReleaseSkinJob(record);
}

void GfxDeviceGLES::SkinOnGPU(const VertexStreamSource& source, GfxBuffer* boneData, GPUSkinPoseBuffer* poses,
                              GfxBuffer* output, int vertexCount, int bonesPerVertex, uint32_t channelFlags,
                              bool runNow)
{
    TFSkinningRequestGLES request;
    request.source = source;
    request.boneData = boneData;
    request.output = output;
    request.pose = static_cast<TransformFeedbackSkinPoseBuffer*>(poses);
    request.vertexCount = vertexCount;
    request.bonesPerVertex = bonesPerVertex;
    request.channelFlags = channelFlags;
    QueueTFSkinning(*this, request, runNow);
}
