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
    // Works on a copy, because the caller's entries are const here and keep naming the client's
    // buffers.
    out.assign(entries, entries + count);
    for (GfxBufferWriteJobEntry& entry : out)
    {
        entry.vertexBuffer = BackendBuffer(entry.vertexBuffer);
        entry.indexBuffer = BackendBuffer(entry.indexBuffer);
    }
}
} // namespace

// Hands client entries to the backend in one call, however long the list is. The converted copy is
// in temporary memory that ends with this function, so the entries' address means nothing after
// the return.
void ScheduleBackendBufferWriteJobs(GfxDevice& backend, void* jobFunction, const void* entries, int count)
{
    dynamic_array<GfxBufferWriteJobEntry> converted(kMemTempAlloc);
    ToBackendEntries(static_cast<const GfxBufferWriteJobEntry*>(entries), count, converted);
    backend.ScheduleBufferWriteJobs(jobFunction, converted.data(), count, true);
}

// Decides the route for the job, skinning, batching and release methods: true means write a
// command, false means call the backend directly. Both flags must be set, so a recording without a
// stream still gives false.
bool GfxDeviceClient::StreamsJobs()
{
    if (!m_HasStream || !m_Recording)
        return false;
    // A true answer has this side effect on the current context, so the callers do their null and
    // range checks first: a call that does nothing must not turn a reusable list into a one-shot
    // one.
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
    // With count 2500 the parts start at 0, 1024 and 2048 and hold 1024, 1024 and 452 entries.
    // Each part is a complete command with its own function pointer and count, so the reader needs
    // no knowledge of the split.
    for (int first = 0; first < count; first += kMaxBufferWriteJobsPerCommand)
    {
        const int part = std::min(count - first, kMaxBufferWriteJobsPerCommand);
        WriteCommand(kGfxCmd_ScheduleBufferWriteJobs);
        WritePtr(stream, jobFunction);
        WriteI32(stream, part);
        // The entries are copied with the client's buffers still in them. The part is at least 1
        // here, so the array is never the empty case in which WriteArray reserves nothing.
        WriteArray(stream, list + first, sizeof(GfxBufferWriteJobEntry) * static_cast<size_t>(part), 8);
        SubmitCommands();
    }
}

void GfxDeviceClient::ScheduleDynamicVBOJobs(void* jobFunction, void* combineFunction, void* afterFunction,
                                             void* jobHeaders, int count, int topology, void* chunkOut)
{
    // On the direct route the backend itself fills chunkOut; on the stream route the caller gets a
    // client handle instead.
    if (!StreamsJobs())
        return m_Backend->ScheduleDynamicVBOJobs(jobFunction, combineFunction, afterFunction, jobHeaders, count,
                                                 topology, chunkOut);
    // The caller holds a handle of the client's buffer at once; the worker
    // takes the backend's chunk for the jobs.
    const DynamicVBOChunkHandle handle = GetDynamicVBO().NewChunkHandle();
    // A caller may pass null when it does not want the handle; the command carries the handle
    // either way.
    if (chunkOut != nullptr)
        *static_cast<DynamicVBOChunkHandle*>(chunkOut) = handle;
    ThreadedStreamBuffer& stream = *m_CurrentStream;
    WriteCommand(kGfxCmd_ScheduleDynamicVBOJobs);
    WritePtr(stream, jobFunction);
    WritePtr(stream, combineFunction);
    WritePtr(stream, afterFunction);
    WriteI32(stream, count);
    // Only the address of the headers travels, unlike the buffer-write entries, which are copied.
    // The headers must stay valid until the command has been carried out.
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
    // The backend is told the slot, not the handle: checking handles is the client's work on both
    // routes.
    const uint32_t slot = GeometryJobSlotOf(handle);
    if (!StreamsJobs())
        return m_Backend->EndGeometryJobSlotIndex(slot);
    // Not submitted here, so the command goes out with a later submit.
    WriteCommand(kGfxCmd_EndGeometryJob);
    WriteU32(*m_CurrentStream, slot);
}

void GfxDeviceClient::EndAllGeometryJobs()
{
    // The client's handles are freed at once on either route, before the backend has ended the
    // jobs.
    FreeAllGeometryJobHandles();
    if (!StreamsJobs())
        return m_Backend->EndAllGeometryJobs();
    WriteCommand(kGfxCmd_EndAllGeometryJobs);
    SubmitCommands();
}

// ---- GPU skinning

GPUSkinPoseBuffer* GfxDeviceClient::CreateGPUSkinPoseBuffer()
{
    // The caller gets this proxy at once, even when the backend's pose buffer does not exist yet.
    // On the stream route its address goes into the command, and later commands name the same
    // proxy, so none of them needs the backend's pointer at the time of writing.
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
        // A proxy without a backend buffer has nothing to delete there, but the proxy itself still
        // has to go.
        if (proxy->backend != nullptr)
            m_Backend->DeleteGPUSkinPoseBuffer(proxy->backend);
        VELMO_DELETE(proxy, kMemGfxThread);
        return;
    }
    // The proxy is not deleted on this route: commands already in the stream may still hold its
    // address, so it must outlive them and is handed over with this one.
    WriteCommand(kGfxCmd_DeleteGPUSkinPoseBuffer);
    WritePtr(*m_CurrentStream, proxy);
    SubmitCommands();
}

void GfxDeviceClient::UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const SkinningRecord* record)
{
    // Without a pose buffer there is nothing to update, but the record still has to be released,
    // so it is not simply dropped.
    if (buffer == nullptr)
        return ReleaseSkinJob(record);
    ThreadedGPUSkinPoseBuffer* proxy = static_cast<ThreadedGPUSkinPoseBuffer*>(buffer);
    GPUSkinningRecordReader reader = GetGPUSkinningRecordReader();
    GPUSkinningRequest request;
    // The bone count is set on the proxy now, on the calling side, so it is known without waiting
    // for the worker. The record must be read before its address is handed on below. With no
    // record, no reader or a failed read, the proxy keeps its former count.
    if (record != nullptr && reader != nullptr && reader(*record, request))
        proxy->SetBoneCount(request.boneCount);
    if (!StreamsJobs())
        return m_Backend->UpdateSkinPoseBuffer(proxy->backend, record);
    WriteCommand(kGfxCmd_UpdateSkinPoseBuffer);
    WritePtr(*m_CurrentStream, proxy);
    WritePtr(*m_CurrentStream, record);
    SubmitCommands();
}

void GfxDeviceClient::SkinOnGPU(const VertexStreamSource& source, GfxBuffer* boneData, GPUSkinPoseBuffer* poses,
                                GfxBuffer* output, int vertexCount, int bonesPerVertex, uint32_t channelFlags,
                                bool runNow)
{
    // The null test covers the client's objects, before any of them is converted or written.
    if (source.buffer == nullptr || boneData == nullptr || output == nullptr || poses == nullptr)
        return;
    if (!StreamsJobs())
        return m_Backend->SkinOnGPU(VertexStreamSource{BackendBuffer(source.buffer), source.stride},
                                    BackendBuffer(boneData), BackendPoseBuffer(poses), BackendBuffer(output),
                                    vertexCount, bonesPerVertex, channelFlags, runNow);
    // Zeroed first, so the padding bytes that are copied into the stream have a defined value.
    GfxSkinOnGPUCommand command = {};
    command.source = source;
    command.boneData = boneData;
    command.poses = poses;
    command.output = output;
    command.vertexCount = vertexCount;
    command.bonesPerVertex = bonesPerVertex;
    command.channelFlags = channelFlags;
    command.runNow = runNow ? 1 : 0;
    WriteCommand(kGfxCmd_SkinOnGPU);
    // Aligned to 8 because the structure holds pointers: with the 4-byte id at position 0, the 56
    // bytes lie at 8 to 63 and positions 4 to 7 are skipped.
    WriteAligned(*m_CurrentStream, command);
    SubmitCommands();
}

// The job record is passed by address on both routes, so on the stream route it must stay valid
// until the command is carried out. The pose buffer is converted here only for the direct call.
void GfxDeviceClient::UploadSkinMatricesFromJob(GfxBuffer* poseBuffer, SkinningJobRecord* job)
{
    if (!StreamsJobs())
        return m_Backend->UploadSkinMatricesFromJob(BackendBuffer(poseBuffer), job);
    WriteCommand(kGfxCmd_UploadSkinMatricesFromJob);
    WritePtr(*m_CurrentStream, poseBuffer);
    WritePtr(*m_CurrentStream, job);
    SubmitCommands();
}

// ---- Dynamic batching and set-pass counting

void GfxDeviceClient::BeginDynamicBatching(int32_t channels, int32_t sourceChannels, uint32_t vertexStride,
                                           VertexDeclaration* declaration, uint64_t maxVertices,
                                           uint64_t maxIndices, int32_t topology)
{
    if (!StreamsJobs())
        return m_Backend->BeginDynamicBatching(channels, sourceChannels, vertexStride,
                                               BackendDeclaration(*m_Backend, declaration), maxVertices, maxIndices,
                                               topology);
    // The initialisers follow the field order of the structure; the two zeros are its padding
    // words. The declaration stays the client's in the command, while the direct call above
    // converts it.
    const GfxDynamicBatchSetup setup = {channels,    sourceChannels, vertexStride, 0, declaration,
                                        maxVertices, maxIndices,     topology,     0};
    // Left unsubmitted; the submit of the first mesh or of the batch's end takes it along.
    WriteCommand(kGfxCmd_BeginDynamicBatching);
    WriteAligned(*m_CurrentStream, setup);
}

void GfxDeviceClient::DynamicBatchMesh(const Matrix4x4f* matrix, const GfxDynamicBatchVertexSource* source,
                                       int32_t firstVertex, int32_t vertexCount, const uint16_t* indices,
                                       uint32_t indexCount, int32_t baseVertex, int32_t transformFlags)
{
    if (matrix == nullptr || source == nullptr)
        return;
    if (!StreamsJobs())
        return m_Backend->DynamicBatchMesh(matrix, source, firstVertex, vertexCount, indices, indexCount, baseVertex,
                                           transformFlags);
    // The matrix and the source record are copied; the mesh data stays where it is.
    GfxDynamicBatchMeshRecord record;
    // Copied by value, so the caller may change or drop its matrix and source record as soon as
    // this returns. The index data, passed by address, must stay unchanged until the worker has
    // read it.
    record.matrix = *matrix;
    record.vertexSource = *source;
    record.firstVertex = firstVertex;
    record.vertexCount = vertexCount;
    record.indices = indices;
    record.indexCount = indexCount;
    record.baseVertex = baseVertex;
    record.transformFlags = transformFlags;
    // The record is not zeroed as a whole, so the padding is set by hand before all 192 bytes are
    // copied.
    record.padding = 0;
    WriteCommand(kGfxCmd_DynamicBatchMesh);
    WriteAligned(*m_CurrentStream, record);
    SubmitCommands();
}

void GfxDeviceClient::EndDynamicBatching(uint32_t transformType)
{
    if (!StreamsJobs())
        return m_Backend->EndDynamicBatching(transformType);
    WriteCommand(kGfxCmd_EndDynamicBatching);
    WriteU32(*m_CurrentStream, transformType);
    SubmitCommands();
}

void GfxDeviceClient::RecordSetPassCall()
{
    if (!StreamsJobs())
        return m_Backend->RecordSetPassCall();
    // The id is the whole command; a payload added here would have to be read on the other side
    // too.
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
    // Until this command is reached the data stays referenced, which earlier batch commands that
    // point into it depend on.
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
