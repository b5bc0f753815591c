// The worker's side of geometry jobs, GPU skinning, dynamic batching and
// deferred releases.

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/ThreadedDeviceRecords.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

using namespace GfxStream;

namespace
{
// Reads the job's description and passes it to the device. The stream has the count before the
// headers while the device call takes the headers first, so the locals also serve to reorder them.
void ScheduleDynamicVBOJobs(ThreadedStreamBuffer& stream, GfxDevice& device)
{
    void* jobFunction = ReadPtr<void>(stream);
    void* combineFunction = ReadPtr<void>(stream);
    void* afterFunction = ReadPtr<void>(stream);
    const int32_t count = ReadI32(stream);
    void* headers = ReadPtr<void>(stream);
    const int32_t topology = ReadI32(stream);
    // The handle is copied to a local and the device gets the address of that copy. Anything the
    // device writes there is dropped when this function returns.
    DynamicVBOChunkHandle handle = ReadAligned<DynamicVBOChunkHandle>(stream);
    device.ScheduleDynamicVBOJobs(jobFunction, combineFunction, afterFunction, headers, count, topology, &handle);
}

// Replaces the client's buffers in the command with the backend's and starts the skinning. Null
// buffers stay null through the Backend helpers, and the integer runNow becomes a bool.
void SkinOnGPU(ThreadedStreamBuffer& stream, GfxDevice& device)
{
    const GfxSkinOnGPUCommand& command = ReadAligned<GfxSkinOnGPUCommand>(stream);
    const VertexStreamSource source = {BackendBuffer(command.source.buffer), command.source.stride};
    device.SkinOnGPU(source, BackendBuffer(command.boneData), BackendPoseBuffer(command.poses),
                     BackendBuffer(command.output), command.vertexCount, command.bonesPerVertex, command.channelFlags,
                     command.runNow != 0);
}

void UploadSkinMatricesFromJob(ThreadedStreamBuffer& stream, GfxDevice& device)
{
    // Read into a local first, so that the pose buffer is taken from the stream before the job
    // record, whatever order the call evaluates its arguments in.
    GfxBuffer* poseBuffer = ReadPtr<GfxBuffer>(stream);
    device.UploadSkinMatricesFromJob(BackendBuffer(poseBuffer), ReadPtr<SkinningJobRecord>(stream));
}
} // namespace

// Runs one command of this group, whose id has already been read, and returns true. For an id it
// does not know it returns false and reads nothing, so the stream position still fits another
// handler.
bool GfxDeviceWorker::ExecuteJobCommand(uint32_t id, ThreadedStreamBuffer& stream, GfxDevice& device)
{
    switch (id)
    {
        case kGfxCmd_ScheduleBufferWriteJobs:
        {
            void* jobFunction = ReadPtr<void>(stream);
            const int32_t count = ReadI32(stream);
            // A count of zero or less gives 0 bytes; without the test, -1 converted to size_t
            // would become a huge length.
            const size_t bytes = sizeof(GfxBufferWriteJobEntry) * static_cast<size_t>(count > 0 ? count : 0);
            const void* entries = ReadArray(stream, bytes, 8);
            // Entries name client buffers, so they go through ScheduleBackendBufferWriteJobs,
            // which puts the backend's buffers in their place. Without an entry array nothing is
            // scheduled, but the command still counts as handled.
            if (entries != nullptr)
                ScheduleBackendBufferWriteJobs(device, jobFunction, entries, count);
            return true;
        }
        case kGfxCmd_ScheduleDynamicVBOJobs:
            ScheduleDynamicVBOJobs(stream, device);
            // The stream space is given back once the device call has returned.
            stream.ReadReleaseData();
            return true;
        case kGfxCmd_EndGeometryJob: device.EndGeometryJobSlotIndex(ReadU32(stream)); return true;
        case kGfxCmd_EndAllGeometryJobs: device.EndAllGeometryJobs(); return true;
        case kGfxCmd_CreateGPUSkinPoseBuffer:
            // Fills in the proxy the client already holds. Later commands on the same proxy depend
            // on this one having run first.
            ReadPtr<ThreadedGPUSkinPoseBuffer>(stream)->backend = device.CreateGPUSkinPoseBuffer();
            return true;
        case kGfxCmd_DeleteGPUSkinPoseBuffer:
        {
            ThreadedGPUSkinPoseBuffer* proxy = ReadPtr<ThreadedGPUSkinPoseBuffer>(stream);
            // The proxy does not release the backend's buffer itself, so that is deleted first, if
            // there is one, while the pointer to it can still be read.
            if (proxy->backend != nullptr)
                device.DeleteGPUSkinPoseBuffer(proxy->backend);
            VELMO_DELETE(proxy, kMemGfxThread);
            return true;
        }
        case kGfxCmd_UpdateSkinPoseBuffer:
        {
            ThreadedGPUSkinPoseBuffer* proxy = ReadPtr<ThreadedGPUSkinPoseBuffer>(stream);
            // The proxy is used without a null test, unlike in SkinOnGPU, so this command must
            // name a real pose buffer that has not been deleted.
            device.UpdateSkinPoseBuffer(proxy->backend, ReadPtr<const SkinningRecord>(stream));
            return true;
        }
        case kGfxCmd_SkinOnGPU: SkinOnGPU(stream, device); return true;
        case kGfxCmd_UploadSkinMatricesFromJob: UploadSkinMatricesFromJob(stream, device); return true;
        case kGfxCmd_BeginDynamicBatching:
        {
            // The setup is copied out of the stream. Its declaration is a client one, and
            // translating it may create the backend's declaration here, on the first draw that
            // uses it.
            const GfxDynamicBatchSetup setup = ReadAligned<GfxDynamicBatchSetup>(stream);
            device.BeginDynamicBatching(setup.channels, setup.sourceChannels, setup.vertexStride,
                                        BackendDeclaration(device, setup.declaration), setup.maxVertices,
                                        setup.maxIndices, setup.topology);
            return true;
        }
        case kGfxCmd_DynamicBatchMesh:
        {
            // The matrix and the source record are read where they lie, then
            // the space goes back.
            const GfxDynamicBatchMeshRecord& record = ReadAligned<GfxDynamicBatchMeshRecord>(stream);
            // The device gets addresses inside the stream, so the release below must not move
            // ahead of this call.
            device.DynamicBatchMesh(&record.matrix, &record.vertexSource, record.firstVertex, record.vertexCount,
                                    record.indices, record.indexCount, record.baseVertex, record.transformFlags);
            stream.ReadReleaseData();
            return true;
        }
        case kGfxCmd_EndDynamicBatching: device.EndDynamicBatching(ReadU32(stream)); return true;
        case kGfxCmd_RecordSetPassCall: device.RecordSetPassCall(); return true;
        // The worker drops the references itself, as the base device does.
        case kGfxCmd_ReleaseSharedMeshData: device.GfxDevice::ReleaseSharedMeshData(ReadPtr<SharedMeshData>(stream)); return true;
        case kGfxCmd_ReleaseSharedTextureData:
            // The qualified name calls the base version directly, bypassing any override in the
            // backend.
            device.GfxDevice::ReleaseSharedTextureData(ReadPtr<SharedTextureData>(stream));
            return true;
        case kGfxCmd_ReleaseAsyncCommandArg:
            device.GfxDevice::ReleaseAsyncCommandArg(ReadPtr<GfxDeviceAsyncCommand::Arg>(stream));
            return true;
        default: return false;
    }
}
