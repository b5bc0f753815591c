/*
 * Packs strip jobs into one temporary block, hands the block to the device and builds the vertices
 * on job threads. StripBatch lays the strips out one after another and passes its jobs to
 * ScheduleStripGeometryJobs, which moves their references into the block. RunStripJob then builds
 * one strip and drops its references, and FreeStripBatch destroys the records with the block. The
 * pending flag links scheduling to FinishStripGeometryJobs, which has to run before the chunk is
 * drawn.
 */
#include "Runtime/Graphics/Lines/LineGeometryJobs.h"

#include <atomic>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Lines/LineGeometry.h"
#include "Runtime/Graphics/Lines/LineParameters.h"
#include "Runtime/Graphics/Lines/LineRenderer.h"
#include "Runtime/Graphics/Lines/TrailRenderer.h"

namespace
{
// One allocation per batch: a preface naming the job records, the device's
// headers (indexed by the job function), then the job records.
struct StripBatchPreface
{
    StripGeometryJob* jobs;
    int32_t count;
};
// Equal to the block's 32-byte alignment, so the headers behind the preface start on a 32-byte
// boundary too.
const size_t kPrefaceBytes = 32;
static_assert(sizeof(StripBatchPreface) <= kPrefaceBytes, "the preface fits ahead of the headers");

std::atomic<bool> s_Pending{false};

StripBatchPreface& PrefaceOf(void* headers)
{
    // The device passes back only the headers pointer, so the preface is found at a fixed distance
    // ahead of it.
    return *reinterpret_cast<StripBatchPreface*>(static_cast<uint8_t*>(headers) - kPrefaceBytes);
}

void ReleaseReferences(StripGeometryJob& job)
{
    if (job.positions != nullptr)
        job.positions->Release();
    if (job.points != nullptr)
        job.points->Release();
    if (job.parameters != nullptr)
        job.parameters->Release();
    // With the pointers cleared, a second call on the same record releases nothing.
    job.positions = nullptr;
    job.points = nullptr;
    job.parameters = nullptr;
}

void BuildTrail(uint8_t* out, const StripGeometryJob& job)
{
    // The head first, then the live points from the newest to the oldest.
    const dynamic_array<TrailPoint>& ring = job.points->points;
    const int size = static_cast<int>(ring.size());
    const int live = job.pointCount - 1;
    dynamic_array<Vector3f> ribbon(kMemTempJobAlloc);
    ribbon.resize_uninitialized(static_cast<size_t>(job.pointCount));
    ribbon[0] = job.head;
    // Walks the ring backwards from the newest point. With size 8, oldestIndex 6 and 4 live
    // points, the indices are 9 % 8 = 1, then 0, 7 and 6. With no live point the loop is skipped,
    // so an empty ring never reaches the modulo.
    for (int k = 0; k < live; ++k)
        ribbon[static_cast<size_t>(k + 1)] = ring[static_cast<size_t>((job.oldestIndex + live - 1 - k) % size)].position;
    LineGeometry::Build(out, *job.parameters, job.A, job.B, ribbon.data(), job.pointCount, false);
}

void RunStripJob(void* headers, unsigned index)
{
    const GfxDynamicVBOJobHeader& header = static_cast<GfxDynamicVBOJobHeader*>(headers)[index];
    StripGeometryJob& job = PrefaceOf(headers).jobs[index];
    // Without vertex memory the strip is not built, but the references below are still dropped.
    if (header.vertices != nullptr)
    {
        uint8_t* out = static_cast<uint8_t*>(header.vertices);
        if (job.points != nullptr)
            BuildTrail(out, job);
        else if (job.positions != nullptr)
            LineGeometry::Build(out, *job.parameters, job.A, job.B, job.positions->positions.data(), job.pointCount, job.loop);
    }
    ReleaseReferences(job);
}

void FreeStripBatch(void* headers)
{
    StripBatchPreface& preface = PrefaceOf(headers);
    // The records were made by placement new, so their destructors are called by hand before the
    // block is freed from its true start, ahead of the headers.
    for (int i = 0; i < preface.count; ++i)
        preface.jobs[i].~StripGeometryJob();
    VELMO_FREE(kMemTempJobAlloc, static_cast<uint8_t*>(headers) - kPrefaceBytes);
}
} // namespace

void StripBatch::Add(const StripGeometryJob& job, bool lighting, LineDrawRecord& record)
{
    const uint32_t size = job.vertexSize;
    // Rounds the running end up to a whole number of this strip's vertices. After three 24-byte
    // vertices the end is 72; a 52-byte strip then starts at (72 + 51) / 52 * 52 = 104.
    record.vertexByteOffset = size == 0 ? m_End : (m_End + size - 1) / size * size;
    record.vertexCount = job.vertexCount;
    record.lighting = lighting;
    m_End = record.vertexByteOffset + job.vertexCount * size;
    m_Jobs.push_back(job);
    // Only the address is kept, so the record must stay in place until Schedule has filled or
    // cleared it.
    m_Records.push_back(&record);
}

bool StripBatch::Schedule(GfxDevice& device)
{
    if (m_Jobs.empty())
        return true;
    DynamicVBOChunkHandle chunk;
    const bool ok = ScheduleStripGeometryJobs(device, m_Jobs.data(), static_cast<int>(m_Jobs.size()), chunk);
    for (LineDrawRecord* record : m_Records)
    {
        if (ok)
            record->chunk = chunk;
        else
            *record = LineDrawRecord();
    }
    return ok;
}

bool ScheduleStripGeometryJobs(GfxDevice& device, StripGeometryJob* jobs, int count, DynamicVBOChunkHandle& chunk)
{
    chunk = DynamicVBOChunkHandle();
    if (count <= 0)
        return false;
    const size_t headerBytes = sizeof(GfxDynamicVBOJobHeader) * static_cast<size_t>(count);
    uint8_t* block = static_cast<uint8_t*>(
        VELMO_MALLOC_ALIGNED(kMemTempJobAlloc, kPrefaceBytes + headerBytes + sizeof(StripGeometryJob) * static_cast<size_t>(count), 32));
    GfxDynamicVBOJobHeader* headers = reinterpret_cast<GfxDynamicVBOJobHeader*>(block + kPrefaceBytes);
    StripGeometryJob* copies = reinterpret_cast<StripGeometryJob*>(block + kPrefaceBytes + headerBytes);
    for (int i = 0; i < count; ++i)
    {
        // The copy takes the pointers without adding references; clearing the source below keeps
        // one owner for each.
        new (&copies[i]) StripGeometryJob(jobs[i]);
        headers[i] = GfxDynamicVBOJobHeader{nullptr, nullptr, static_cast<int32_t>(jobs[i].vertexCount), 0,
                                            static_cast<int32_t>(jobs[i].vertexSize), 2};
        // The references now travel with the job.
        jobs[i].parameters = nullptr;
        jobs[i].positions = nullptr;
        jobs[i].points = nullptr;
    }
    // Written before scheduling, since a job may start at once and finds its record through the
    // preface.
    new (block) StripBatchPreface{copies, count};
    device.ScheduleDynamicVBOJobs(reinterpret_cast<void*>(&RunStripJob), reinterpret_cast<void*>(&FreeStripBatch), nullptr, headers,
                                  count, kPrimitiveTriangleStrip, &chunk);
    // Set even when no chunk comes back, because the jobs still run and have to be waited for.
    s_Pending = true;
    // A threaded client hands out its handle at once and fills the memory
    // on its worker, so a handle without vertices is still the chunk.
    return chunk.chunkNumber != DynamicVBOChunkHandle::kNoChunk;
}

void FinishStripGeometryJobs(GfxDevice& device)
{
    // Reading and clearing in one step lets a repeated call return without waiting when nothing
    // new was scheduled.
    if (s_Pending.exchange(false))
        device.EndAllGeometryJobs();
}
