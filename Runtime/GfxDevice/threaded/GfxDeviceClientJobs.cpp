// The client's geometry jobs, GPU skinning, dynamic batching and deferred
// releases. These test the stream, not the recording flag: without a worker
// they reach the backend at once, even while a display list is recorded.
// Recorded into a list they run once and the list is dropped, since a
// release or a job must never replay.

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GPUSkinningRequest.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceCommands.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

using namespace GfxStream;

namespace
{
// Entries one buffer-write command carries (48 bytes each).
const int kMaxBufferWriteJobsPerCommand = 1024;

// The backend's buffers in a copy of buffer-write entries.
void ToBackendEntries(const GfxBufferWriteJobEntry* entries, int count, dynamic_array<GfxBufferWriteJobEntry>& out)
{
    out.assign(entries, entries + count);
    for (GfxBufferWriteJobEntry& entry : out)
    {
        entry.vertexBuffer = BackendBuffer(entry.vertexBuffer);
        entry.indexBuffer = BackendBuffer(entry.indexBuffer);
    }
}
} // namespace

void ScheduleBackendBufferWriteJobs(GfxDevice& backend, void* jobFunction, const void* entries, int count)
{
    dynamic_array<GfxBufferWriteJobEntry> converted(kMemTempAlloc);
    ToBackendEntries(static_cast<const GfxBufferWriteJobEntry*>(entries), count, converted);
    backend.ScheduleBufferWriteJobs(jobFunction, converted.data(), count, true);
}

bool GfxDeviceClient::StreamsJobs()
{
    if (!m_HasStream || !m_Recording)
        return false;
    m_CurrentContext->oneShot = true;
    return true;
}

// ---- Geometry jobs

void GfxDeviceClient::ScheduleBufferWriteJobs(void* jobFunction, void* entries, int count, bool fromClient)
{
    if (count <= 0 || entries == nullptr)
        return;
    if (!StreamsJobs())
        return ScheduleBackendBufferWriteJobs(*m_Backend, jobFunction, entries, count);
    // The entries lie in the stream: a long list goes as several commands,
    // so none comes near half the ring.
    const GfxBufferWriteJobEntry* list = static_cast<const GfxBufferWriteJobEntry*>(entries);
    ThreadedStreamBuffer& stream = *m_CurrentStream;
    for (int first = 0; first < count; first += kMaxBufferWriteJobsPerCommand)
    {
        const int part = std::min(count - first, kMaxBufferWriteJobsPerCommand);
        WriteCommand(kGfxCmd_ScheduleBufferWriteJobs);
        WritePtr(stream, jobFunction);
        WriteI32(stream, part);
        WriteArray(stream, list + first, sizeof(GfxBufferWriteJobEntry) * static_cast<size_t>(part), 8);
        SubmitCommands();
    }
}

void GfxDeviceClient::ScheduleDynamicVBOJobs(void* jobFunction, void* combineFunction, void* afterFunction,
                                             void* jobHeaders, int count, int topology, void* chunkOut)
{
    if (!StreamsJobs())
        return m_Backend->ScheduleDynamicVBOJobs(jobFunction, combineFunction, afterFunction, jobHeaders, count,
                                                 topology, chunkOut);
    // The caller holds a handle of the client's buffer at once; the worker
    // takes the backend's chunk for the jobs.
    const DynamicVBOChunkHandle handle = GetDynamicVBO().NewChunkHandle();
    if (chunkOut != nullptr)
        *static_cast<DynamicVBOChunkHandle*>(chunkOut) = handle;
    ThreadedStreamBuffer& stream = *m_CurrentStream;
    WriteCommand(kGfxCmd_ScheduleDynamicVBOJobs);
    WritePtr(stream, jobFunction);
    WritePtr(stream, combineFunction);
    WritePtr(stream, afterFunction);
    WriteI32(stream, count);
    WritePtr(stream, jobHeaders);
    WriteI32(stream, topology);
    WriteAligned(stream, handle);
    SubmitCommands();
}

void GfxDeviceClient::EndGeometryJob(uint32_t handle)
{
    // Handles are the client's: one it did not hand out ends nothing.
    if (!FreeGeometryJobHandle(handle))
        return;
    const uint32_t slot = GeometryJobSlotOf(handle);
    if (!StreamsJobs())
        return m_Backend->EndGeometryJobSlotIndex(slot);
    WriteCommand(kGfxCmd_EndGeometryJob);
    WriteU32(*m_CurrentStream, slot);
}

void GfxDeviceClient::EndAllGeometryJobs()
{
    FreeAllGeometryJobHandles();
    if (!StreamsJobs())
        return m_Backend->EndAllGeometryJobs();
    WriteCommand(kGfxCmd_EndAllGeometryJobs);
    SubmitCommands();
}

// ---- GPU skinning

GPUSkinPoseBuffer* GfxDeviceClient::CreateGPUSkinPoseBuffer()
{
    ThreadedGPUSkinPoseBuffer* proxy = VELMO_NEW(ThreadedGPUSkinPoseBuffer, kMemGfxThread);
    if (!StreamsJobs())
    {
        proxy->backend = m_Backend->CreateGPUSkinPoseBuffer();
        return proxy;
    }
    WriteCommand(kGfxCmd_CreateGPUSkinPoseBuffer);
    WritePtr(*m_CurrentStream, proxy);
    SubmitCommands();
    return proxy;
}

void GfxDeviceClient::DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    ThreadedGPUSkinPoseBuffer* proxy = static_cast<ThreadedGPUSkinPoseBuffer*>(buffer);
    if (!StreamsJobs())
    {
        if (proxy->backend != nullptr)
            m_Backend->DeleteGPUSkinPoseBuffer(proxy->backend);
        VELMO_DELETE(proxy, kMemGfxThread);
        return;
    }
    WriteCommand(kGfxCmd_DeleteGPUSkinPoseBuffer);
    WritePtr(*m_CurrentStream, proxy);
    SubmitCommands();
}

void GfxDeviceClient::UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const SkinningRecord* record)
{
    if (buffer == nullptr)
        return;
    ThreadedGPUSkinPoseBuffer* proxy = static_cast<ThreadedGPUSkinPoseBuffer*>(buffer);
    GPUSkinningRecordReader reader = GetGPUSkinningRecordReader();
    GPUSkinningRequest request;
    if (record != nullptr && reader != nullptr && reader(*record, request))
        proxy->SetBoneCount(request.boneCount);
    if (!StreamsJobs())
        return m_Backend->UpdateSkinPoseBuffer(proxy->backend, record);
    WriteCommand(kGfxCmd_UpdateSkinPoseBuffer);
    WritePtr(*m_CurrentStream, proxy);
    WritePtr(*m_CurrentStream, record);
    SubmitCommands();
}

void GfxDeviceClient::SkinOnGPU(const SkinningRecord* record, GfxBuffer* source, GfxBuffer* destination,
                                GPUSkinPoseBuffer* poses)
{
    if (record == nullptr || source == nullptr || destination == nullptr || poses == nullptr)
        return;
    if (!StreamsJobs())
        return m_Backend->SkinOnGPU(record, BackendBuffer(source), BackendBuffer(destination), BackendPoseBuffer(poses));
    ThreadedStreamBuffer& stream = *m_CurrentStream;
    WriteCommand(kGfxCmd_SkinOnGPU);
    WritePtr(stream, record);
    WritePtr(stream, source);
    WritePtr(stream, destination);
    WritePtr(stream, poses);
    SubmitCommands();
}

void GfxDeviceClient::UploadSkinMatricesFromJob(SkinningJobRecord* job)
{
    if (!StreamsJobs())
        return m_Backend->UploadSkinMatricesFromJob(job);
    WriteCommand(kGfxCmd_UploadSkinMatricesFromJob);
    WritePtr(*m_CurrentStream, job);
    SubmitCommands();
}

// ---- Dynamic batching and set-pass counting

void GfxDeviceClient::BeginDynamicBatching(void* batchSetup)
{
    if (batchSetup == nullptr)
        return;
    if (!StreamsJobs())
    {
        GfxDynamicBatchSetup setup = *static_cast<const GfxDynamicBatchSetup*>(batchSetup);
        setup.declaration = BackendDeclaration(*m_Backend, setup.declaration);
        return m_Backend->BeginDynamicBatching(&setup);
    }
    WriteCommand(kGfxCmd_BeginDynamicBatching);
    WriteAligned(*m_CurrentStream, *static_cast<const GfxDynamicBatchSetup*>(batchSetup));
}

void GfxDeviceClient::DynamicBatchMesh(void* meshRecord)
{
    if (meshRecord == nullptr)
        return;
    if (!StreamsJobs())
        return m_Backend->DynamicBatchMesh(meshRecord);
    WriteCommand(kGfxCmd_DynamicBatchMesh);
    WriteAligned(*m_CurrentStream, *static_cast<const GfxDynamicBatchMeshRecord*>(meshRecord));
    SubmitCommands();
}

void GfxDeviceClient::EndDynamicBatching(uint32_t value)
{
    if (!StreamsJobs())
        return m_Backend->EndDynamicBatching(value);
    WriteCommand(kGfxCmd_EndDynamicBatching);
    WriteU32(*m_CurrentStream, value);
    SubmitCommands();
}

void GfxDeviceClient::RecordSetPassCall()
{
    if (!StreamsJobs())
        return m_Backend->RecordSetPassCall();
    WriteCommand(kGfxCmd_RecordSetPassCall);
}

// ---- Deferred releases: the worker drops the reference after every
// earlier command, including those that read the data by pointer.

void GfxDeviceClient::ReleaseSharedMeshData(SharedMeshData* data)
{
    if (data == nullptr)
        return;
    if (!StreamsJobs())
        return m_Backend->ReleaseSharedMeshData(data);
    WriteCommand(kGfxCmd_ReleaseSharedMeshData);
    WritePtr(*m_CurrentStream, data);
}

void GfxDeviceClient::ReleaseSharedTextureData(SharedTextureData* data)
{
    if (data == nullptr)
        return;
    if (!StreamsJobs())
        return m_Backend->ReleaseSharedTextureData(data);
    WriteCommand(kGfxCmd_ReleaseSharedTextureData);
    WritePtr(*m_CurrentStream, data);
}

void GfxDeviceClient::ReleaseAsyncCommandArg(GfxDeviceAsyncCommand::Arg* arg)
{
    if (arg == nullptr)
        return;
    if (!StreamsJobs())
        return m_Backend->ReleaseAsyncCommandArg(arg);
    WriteCommand(kGfxCmd_ReleaseAsyncCommandArg);
    WritePtr(*m_CurrentStream, arg);
}
