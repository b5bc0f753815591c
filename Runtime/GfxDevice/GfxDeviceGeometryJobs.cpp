// The device's bookkeeping for geometry written by jobs: buffers mapped per
// job and unmapped when the job has ended, and one dynamic-VBO chunk shared
// by the jobs of a call.

#include <numeric>

#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Jobs/BatchedJobScheduler.h"
#include "Runtime/Jobs/JobSystem.h"

namespace
{
// A handle keeps the slot index in its low 24 bits and the slot's generation in the top 8, so
// generation 3 of slot 5 is 0x03000005.
const uint32_t kSlotMask = 0x00FFFFFFu;

// Divides instead of masking because vertex strides need not be powers of two: 36 aligned to 16
// gives 48.
uint64_t AlignUp(uint64_t value, uint64_t alignment) { return alignment == 0 ? value : (value + alignment - 1) / alignment * alignment; }
} // namespace

// Creates the state on first use. Methods that only end or free jobs test m_GeometryJobs
// themselves, so they do not create it just to find it empty.
GeometryJobState& GfxDevice::GetGeometryJobs()
{
    if (m_GeometryJobs == nullptr)
        m_GeometryJobs = VELMO_NEW(GeometryJobState, m_MemLabel, m_MemLabel);
    return *m_GeometryJobs;
}

// Takes the lowest free slot and adds one when none is free. The new generation makes handles from
// the slot's earlier use invalid.
uint32_t GfxDevice::AllocateGeometryJobHandle()
{
    GeometryJobState& state = GetGeometryJobs();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    size_t slot = 0;
    while (slot < state.inUse.size() && state.inUse[slot])
        ++slot;
    if (slot == state.inUse.size())
    {
        // A larger index would spill into the generation bits, so 0, meaning no job, is returned
        // instead.
        if (slot > kSlotMask)
            return 0;
        state.inUse.push_back(0);
        state.generations.push_back(0);
    }
    state.inUse[slot] = 1;
    // Generation 0 is never handed out, so a zero handle is never valid (the
    // wrap is tested in 8 bits: callers keep 0 as "no job" and would never
    // end slot 0's job).
    const uint8_t next = (uint8_t)(state.generations[slot] + 1);
    // From 255 the 8-bit sum wraps to 0 and is replaced by 1, so slot 0 then gives 0x01000000.
    state.generations[slot] = next == 0 ? 1 : next;
    return ((uint32_t)state.generations[slot] << 24) | (uint32_t)slot;
}

// A handle is valid only while its slot is in use by the same generation, so a handle that was
// already ended or freed is rejected even after the slot is reused.
bool GfxDevice::IsGeometryJobHandleValid(uint32_t handle) const
{
    if (m_GeometryJobs == nullptr)
        return false;
    const uint32_t slot = handle & kSlotMask;
    return slot < m_GeometryJobs->inUse.size() && m_GeometryJobs->inUse[slot] &&
           m_GeometryJobs->generations[slot] == (handle >> 24);
}

// Gives up the handle without waiting for the job or ending its buffer writes; EndGeometryJob does
// both. What the slot recorded stays there until the slot is ended.
bool GfxDevice::FreeGeometryJobHandle(uint32_t handle)
{
    if (!IsGeometryJobHandleValid(handle))
        return false;
    std::lock_guard<std::recursive_mutex> guard(m_GeometryJobs->lock);
    m_GeometryJobs->inUse[handle & kSlotMask] = 0;
    return true;
}

void GfxDevice::FreeAllGeometryJobHandles()
{
    if (m_GeometryJobs == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> guard(m_GeometryJobs->lock);
    for (uint8_t& used : m_GeometryJobs->inUse)
        used = 0;
}

// Ends the slot's work but leaves its handle in use. The mask lets a caller pass either a bare
// index or a whole handle.
void GfxDevice::EndGeometryJobSlotIndex(uint32_t slot)
{
    if (m_GeometryJobs == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> guard(m_GeometryJobs->lock);
    EndGeometryJobSlot(slot & kSlotMask);
}

// Waits for and ends each slot that writes to the buffer, so no slot refers to it afterwards. A
// slot that matches through one buffer has its other buffer ended too.
void GfxDevice::EndGeometryJobsWritingTo(const GfxBuffer* buffer)
{
    if (m_GeometryJobs == nullptr || buffer == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> guard(m_GeometryJobs->lock);
    for (uint32_t s = 0; s < m_GeometryJobs->slots.size(); ++s)
    {
        const GeometryJobSlot& slot = m_GeometryJobs->slots[s];
        if (slot.vertexBuffer == buffer || slot.indexBuffer == buffer)
            EndGeometryJobSlot(s);
    }
}

// Maps each entry's vertex and index ranges, hands the pointers to the job through its argument,
// and notes the buffers in the handle's slot so that EndGeometryJobSlot can finish the writes
// later.
void GfxDevice::ScheduleBufferWriteJobs(void* jobFunction, void* entries, int count, bool fromClient)
{
    GeometryJobState& state = GetGeometryJobs();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    BatchedJobScheduler scheduler(kJobFlagNone, 64);
    state.slots.reserve(128);
    GfxBufferWriteJobEntry* list = static_cast<GfxBufferWriteJobEntry*>(entries);
    for (int i = 0; i < count; ++i)
    {
        GfxBufferWriteJobEntry& entry = list[i];
        const uint32_t slotIndex = entry.handle & kSlotMask;
        // Allocating a handle does not grow this array, so it is extended here up to the handle's
        // index. The reference below is taken afterwards because growing may move the elements.
        while (state.slots.size() <= slotIndex)
            state.slots.push_back(GeometryJobSlot());
        GeometryJobSlot& slot = state.slots[slotIndex];
        GfxBufferWriteJobArgument& argument = *entry.argument;
        // Cleared first so that a job whose range is empty or could not be mapped sees null and
        // zero bytes, not values from an earlier use.
        argument.vertices = argument.indices = nullptr;
        argument.vertexBytes = argument.indexBytes = 0;
        if (entry.vertexBuffer != nullptr && entry.vertexBytes > 0)
        {
            void* mapped = BeginBufferWrite(entry.vertexBuffer, (size_t)entry.vertexOffset, (size_t)entry.vertexBytes);
            if (mapped != nullptr)
            {
                // Recorded only when mapping succeeded, because a buffer noted in the slot is what
                // makes EndGeometryJobSlot call EndBufferWrite on it.
                slot.vertexBuffer = entry.vertexBuffer;
                slot.vertexBytes = (uint32_t)entry.vertexBytes;
                argument.vertexBytes = (uint32_t)entry.vertexBytes;
            }
            argument.vertices = mapped;
        }
        if (entry.indexBuffer != nullptr && entry.indexBytes > 0)
        {
            void* mapped = BeginBufferWrite(entry.indexBuffer, (size_t)entry.indexOffset, (size_t)entry.indexBytes);
            if (mapped != nullptr)
            {
                slot.indexBuffer = entry.indexBuffer;
                slot.indexBytes = (uint32_t)entry.indexBytes;
                argument.indexBytes = (uint32_t)entry.indexBytes;
            }
            argument.indices = mapped;
        }
        // The job is scheduled even when neither buffer was mapped, so the job function must cope
        // with null pointers.
        scheduler.ScheduleJob(slot.fence, reinterpret_cast<JobFunc>(jobFunction), entry.argument);
    }
    // A client in front hands in entries already holding this device's
    // buffers, so fromClient needs no conversion here.
    (void)fromClient;
}

// Callers hold the lock and have checked that the state exists.
void GfxDevice::EndGeometryJobSlot(uint32_t slotIndex)
{
    GeometryJobState& state = *m_GeometryJobs;
    if (slotIndex >= state.slots.size())
        return;
    GeometryJobSlot& slot = state.slots[slotIndex];
    if (slot.vertexBuffer == nullptr && slot.indexBuffer == nullptr)
    {
        // A job that got no mapped memory may still be running, so its fence is waited for even
        // though there is nothing to unmap.
        if (!slot.fence.IsEmpty())
            SyncJobFence(slot.fence);
        return;
    }
    // The wait comes before EndBufferWrite, since the job writes through the mapped pointers until
    // its fence completes.
    SyncJobFence(slot.fence);
    if (slot.vertexBuffer != nullptr)
        EndBufferWrite(slot.vertexBuffer, slot.vertexBytes);
    if (slot.indexBuffer != nullptr)
        EndBufferWrite(slot.indexBuffer, slot.indexBytes);
    // Cleared so that ending the slot a second time does not end the same writes again.
    slot.vertexBuffer = slot.indexBuffer = nullptr;
    slot.vertexBytes = slot.indexBytes = 0;
}

void GfxDevice::EndGeometryJob(uint32_t handle)
{
    if (!IsGeometryJobHandleValid(handle))
        return;
    std::lock_guard<std::recursive_mutex> guard(m_GeometryJobs->lock);
    // The handle is freed and the slot ended under one lock, so AllocateGeometryJobHandle cannot
    // hand the slot out in between.
    m_GeometryJobs->inUse[handle & kSlotMask] = 0;
    EndGeometryJobSlot(handle & kSlotMask);
}

// Needs existing state and a held lock. The started and ended counters differ only while a chunk
// is open, so a repeated call returns at once.
void GfxDevice::EndSharedGeometryChunk()
{
    GeometryJobState& state = *m_GeometryJobs;
    if (state.chunksStarted == state.chunksEnded)
        return;
    SyncJobFence(state.sharedFence);
    // A chunk handle the dynamic VBO no longer regards as current is dropped without being
    // released.
    if (m_DynamicVBO != nullptr && m_DynamicVBO->IsChunkHandleCurrent(state.sharedChunk))
        m_DynamicVBO->ReleaseChunk(state.sharedChunk, state.sharedVertexCount, state.sharedIndexCount);
    state.sharedChunk = DynamicVBOChunkHandle();
    state.sharedVertexCount = state.sharedIndexCount = 0;
    state.sharedSerial = 0;
    ++state.chunksEnded;
}

void GfxDevice::CloseSharedGeometryChunk()
{
    if (m_GeometryJobs == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> guard(m_GeometryJobs->lock);
    EndSharedGeometryChunk();
}

void GfxDevice::EndAllGeometryJobs()
{
    if (m_GeometryJobs == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> guard(m_GeometryJobs->lock);
    for (uint8_t& used : m_GeometryJobs->inUse)
        used = 0;
    for (uint32_t s = 0; s < m_GeometryJobs->slots.size(); ++s)
        EndGeometryJobSlot(s);
    EndSharedGeometryChunk();
}

// Lays out the data of all jobs in one dynamic-VBO chunk, gives each header its own start pointers
// and schedules the jobs. The chunk stays open until EndSharedGeometryChunk has waited for them.
void GfxDevice::ScheduleDynamicVBOJobs(void* jobFunction, void* combineFunction, void* afterFunction, void* jobHeaders,
                                       int count, int topology, void* chunkOut)
{
    GeometryJobState& state = GetGeometryJobs();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    // The state holds a single shared chunk, so the previous one is waited for and released before
    // its fields are reused.
    EndSharedGeometryChunk();
    GfxDynamicVBOJobHeader* headers = static_cast<GfxDynamicVBOJobHeader*>(jobHeaders);

    // Common strides: the least common multiple of the jobs' own.
    uint64_t vertexStride = 1, indexStride = 1;
    for (int i = 0; i < count; ++i)
    {
        if (headers[i].vertexStride > 0)
            vertexStride = std::lcm(vertexStride, (uint64_t)headers[i].vertexStride);
        if (headers[i].indexStride > 0)
            indexStride = std::lcm(indexStride, (uint64_t)headers[i].indexStride);
    }
    // Each job starts at the next multiple of its own stride.
    uint64_t vertexBytes = 0, indexBytes = 0;
    dynamic_array<uint64_t> offsets(kMemTempAlloc);
    offsets.resize_uninitialized((size_t)count * 2);
    // With three 12-byte vertices and then four 16-byte ones, the first job takes bytes 0 to 35,
    // the second starts at 48 and the total is 112.
    for (int i = 0; i < count; ++i)
    {
        const GfxDynamicVBOJobHeader& h = headers[i];
        const uint64_t vb = h.vertexCount > 0 && h.vertexStride > 0 ? (uint64_t)h.vertexCount * h.vertexStride : 0;
        const uint64_t ib = h.indexCount > 0 && h.indexStride > 0 ? (uint64_t)h.indexCount * h.indexStride : 0;
        vertexBytes = AlignUp(vertexBytes, h.vertexStride > 0 ? (uint64_t)h.vertexStride : 1);
        indexBytes = AlignUp(indexBytes, h.indexStride > 0 ? (uint64_t)h.indexStride : 1);
        offsets[i * 2] = vertexBytes;
        offsets[i * 2 + 1] = indexBytes;
        vertexBytes += vb;
        indexBytes += ib;
    }
    // Rounded up to whole common strides: in that example the common stride is 48, so 112 bytes
    // need 3 units, or 144 bytes.
    const uint64_t vertexCount = (vertexBytes + vertexStride - 1) / vertexStride;
    const uint64_t indexCount = (indexBytes + indexStride - 1) / indexStride;
    DynamicVBOChunkHandle* chunk = static_cast<DynamicVBOChunkHandle*>(chunkOut);
    DynamicVBOChunkHandle local;
    DynamicVBOChunkHandle& handle = chunk != nullptr ? *chunk : local;
    handle = DynamicVBOChunkHandle();
    bool gotChunk = false;
    // The sums are 64-bit but GetChunk takes 32-bit values, so a larger result skips the request
    // instead of being cut short. Nothing is requested when there is no data at all.
    if ((vertexCount != 0 || indexCount != 0) && vertexCount <= 0xFFFFFFFFull && indexCount <= 0xFFFFFFFFull &&
        vertexStride <= 0xFFFFFFFFull && indexStride <= 0xFFFFFFFFull)
        gotChunk = GetDynamicVBO().GetChunk((uint32_t)vertexStride, (uint32_t)vertexCount, (uint32_t)indexStride,
                                            (uint32_t)indexCount, topology, handle);
    for (int i = 0; i < count; ++i)
    {
        GfxDynamicVBOJobHeader& h = headers[i];
        // Without a chunk, or for a job with no vertices, the pointer is null, and the job still
        // runs.
        const bool hasVertices = gotChunk && handle.vertices != nullptr && h.vertexCount > 0 && h.vertexStride > 0;
        const bool hasIndices = gotChunk && handle.indices != nullptr && h.indexCount > 0 && h.indexStride > 0;
        h.vertices = hasVertices ? static_cast<uint8_t*>(handle.vertices) + offsets[i * 2] : nullptr;
        h.indices = hasIndices ? static_cast<uint8_t*>(handle.indices) + offsets[i * 2 + 1] : nullptr;
    }
    JobFence fence;
    if (count > 0)
        ScheduleJobForEachDepends(fence, reinterpret_cast<JobForEachFunc>(jobFunction), jobHeaders, count, JobFence(),
                                  reinterpret_cast<JobFunc>(combineFunction));
    if (gotChunk)
    {
        // The chunk's fence and counts are kept because releasing it needs both.
        ++state.chunksStarted;
        state.sharedChunk = handle;
        state.sharedVertexCount = (uint32_t)vertexCount;
        state.sharedIndexCount = (uint32_t)indexCount;
        state.sharedFence = fence;
        state.sharedSerial = state.chunksStarted;
    }
    // Called even when no chunk was obtained or count is 0, in which case the fence is empty. The
    // lock is still held during the call.
    if (afterFunction != nullptr)
        reinterpret_cast<GfxGeometryJobsAfterFunc>(afterFunction)(fence);
}
