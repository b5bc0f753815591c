/*
 * Hands out short-lived byte ranges by moving an offset through the current chunk, and swaps
 * chunks when the frame changes or the space runs out. Full chunks queue in m_Pool, oldest first,
 * and come back once the shared frame clock shows that the GPU has passed their frame.
 * BeginFrame() turns the recent chunk use into a target pool size, which steers both the reuse in
 * AcquireChunk() and the trimming. A current chunk that is still busy when its owner lets go moves
 * to a global retired list, drained by ReleaseRetiredMetalChunks().
 */
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"

#include <algorithm>

#include "Platform/Metal/MetalDevice.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Utilities/Word.h"

namespace
{
MetalFrameClock s_Clock;
std::mutex s_RetiredLock;
std::vector<MetalScratchChunk*> s_Retired;

// Copies the highest set bit of v - 1 into the bits below it, then adds one: 5000 becomes 4999,
// then 8191, then 8192. The decrement keeps an exact power such as 4096 unchanged.
uint32_t NextPowerOfTwo(uint32_t v)
{
    if (v <= 1)
        return 1;
    --v;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1;
}
}

MetalFrameClock& GetMetalFrameClock()
{
    return s_Clock;
}

void MetalScratchAllocation::Release()
{
    Metal::ReleaseRef(buffer);
    buffer = nullptr;
    contents = nullptr;
}

MetalScratchBuffer::MetalScratchBuffer(Metal::Device* device, int32_t id, int32_t minChunkSize, int32_t maxChunks,
                                       int32_t minKeptChunks)
    : m_Device(Metal::RetainRef(device)), m_Id(id), m_BuffersCreated(-1), m_LastFrame(-1),
      m_MinChunkSize(minChunkSize), m_MaxChunks(maxChunks), m_MinKeptChunks(minKeptChunks), m_TargetChunks(0),
      m_FramesMeasured(0), m_ChunksMeasured(0), m_ChunksThisFrame(0), m_AverageChunks(0),
      m_WindowStart(GetTimeSinceStartup()), m_MinFreeSeen(0), m_FramesSinceTrim(0), m_Current(nullptr)
{
    // Nothing is pooled yet; the call gives the trim counters their starting values.
    ReleaseAll();
}

MetalScratchBuffer::~MetalScratchBuffer()
{
    ReleaseAll();
    Metal::ReleaseRef(m_Device);
}

bool MetalScratchBuffer::IsFree(const MetalScratchChunk& chunk)
{
    // Strictly below: a chunk stamped 5 is still busy when completed is 5 and becomes free at 6.
    return chunk.frame < s_Clock.completed.load(std::memory_order_acquire);
}

void MetalScratchBuffer::DestroyChunk(MetalScratchChunk* chunk)
{
    Metal::ReleaseRef(chunk->buffer);
    VELMO_DELETE(chunk, kMemGfxDevice);
}

uint8_t* MetalScratchBuffer::Allocate(uint32_t size, MetalScratchAllocation* allocation, uint32_t alignment)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    const int32_t frame = s_Clock.frame.load(std::memory_order_acquire);
    auto aligned = [alignment](uint32_t used) {
        // The sum is made in 64 bits so that it cannot wrap. With 100 bytes used and alignment 16
        // it gives 115 / 16 * 16 = 112.
        return alignment == 0 ? used : (uint32_t)(((uint64_t)used + alignment - 1) / alignment * alignment);
    };
    uint64_t offset = m_Current != nullptr ? aligned(m_Current->used) : 0;
    // One stamp covers the whole chunk, so a chunk of another frame is not extended but replaced,
    // even with room left.
    if (m_Current == nullptr || m_Current->frame != frame || offset + size > m_Current->length)
    {
        AcquireChunk(size);
        offset = aligned(m_Current->used);
    }
    // A fresh chunk is at least as long as the request, so this is reached when the device made no
    // buffer and the length is 0.
    if (offset + size > m_Current->length)
        return nullptr;
    m_Current->used = (uint32_t)(offset + size);
    if (allocation != nullptr)
    {
        // The range gets its own reference, so the caller must Release() it before passing the
        // same struct again. Note that contents is the start of the chunk: the range begins at
        // contents + offset, which is the pointer returned.
        allocation->buffer = Metal::RetainRef(m_Current->buffer);
        allocation->contents = m_Current->contents;
        allocation->offset = (uint32_t)offset;
        allocation->size = size;
        allocation->frame = frame;
    }
    return m_Current->contents + offset;
}

void MetalScratchBuffer::MarkUsed(const MetalScratchAllocation& range, int32_t frame)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // The stamp can only rise; an older frame number must not make the chunk look free early.
    if (m_Current != nullptr && range.buffer != nullptr && m_Current->buffer == range.buffer && m_Current->frame < frame)
        m_Current->frame = frame;
}

// The caller holds m_Lock. The outgoing chunk joins the back of the pool, so the front is the one
// that has waited longest and the best candidate for reuse.
void MetalScratchBuffer::AcquireChunk(uint32_t size)
{
    if (m_Current != nullptr)
        m_Pool.push_back(m_Current);
    m_Current = nullptr;
    const int32_t n = (int32_t)m_Pool.size();
    MetalScratchChunk* taken = nullptr;
    // Below the target a new chunk is made even if an old one is free, which lets the pool grow to
    // its usual load. With no target yet, reuse is tried at once.
    if (m_TargetChunks == 0 || n >= m_TargetChunks)
    {
        if (!m_Pool.empty() && IsFree(*m_Pool.front()))
        {
            taken = m_Pool.front();
            m_Pool.pop_front();
            taken->used = 0;
            if (taken->length >= size)
                m_Current = taken;
        }
    }
    if (m_Current == nullptr)
    {
        // n was counted before a chunk was taken out. A chunk in taken at this point was free but
        // too short, so it is destroyed here or refilled below.
        if (n < m_MaxChunks)
        {
            if (taken != nullptr)
                DestroyChunk(taken);
            MetalScratchChunk* chunk = VELMO_NEW(MetalScratchChunk, kMemGfxDevice);
            *chunk = MetalScratchChunk{m_Id, nullptr, 0, 0, 0, nullptr};
            CreateChunkBuffer(*chunk, size);
            m_Current = chunk;
        }
        else
        {
            // Reuse a record: its old buffer goes (a command buffer that
            // still reads it holds its own reference).
            if (taken == nullptr)
            {
                taken = m_Pool.front();
                m_Pool.pop_front();
            }
            Metal::ReleaseRef(taken->buffer);
            taken->buffer = nullptr;
            CreateChunkBuffer(*taken, size);
            m_Current = taken;
        }
    }
    m_Current->used = 0;
    m_Current->frame = s_Clock.frame.load(std::memory_order_acquire);
    // Recycled chunks count as well as new ones: the statistics measure demand, not creation.
    ++m_ChunksThisFrame;
}

void MetalScratchBuffer::CreateChunkBuffer(MetalScratchChunk& chunk, uint32_t size)
{
    const uint32_t length = (uint32_t)m_MinChunkSize >= size ? (uint32_t)m_MinChunkSize : NextPowerOfTwo(size);
    Metal::Buffer* buffer = m_Device != nullptr ? m_Device->NewBufferWithLength(length, 0) : nullptr;
    ++m_BuffersCreated;
    chunk.buffer = buffer;
    // On failure the length of 0 makes the next Allocate() that needs space ask for another chunk.
    chunk.length = buffer != nullptr ? (uint32_t)buffer->Length() : 0;
    chunk.contents = buffer != nullptr ? static_cast<uint8_t*>(buffer->Contents()) : nullptr;
    if (buffer != nullptr)
        buffer->SetLabel(FormatString("ScratchBuffer%d_%i", m_Id, m_BuffersCreated).c_str());
}

void MetalScratchBuffer::BeginFrame()
{
    const int32_t frame = s_Clock.frame.load(std::memory_order_acquire);
    if (m_LastFrame == frame)
        return;
    m_LastFrame = frame;
    const double now = GetTimeSinceStartup();
    if (now - m_WindowStart >= 10.0)
    {
        m_WindowStart = now;
        m_FramesMeasured = 0;
        m_ChunksMeasured = 0;
    }
    // Frames that took no chunk are left out, so idle time does not lower the average. Five chunks
    // over two measured frames give an average of 5 / 2 = 2 and a target of 6.
    if (m_ChunksThisFrame != 0)
    {
        ++m_FramesMeasured;
        m_ChunksMeasured += m_ChunksThisFrame;
        m_AverageChunks = m_ChunksMeasured / m_FramesMeasured;
        m_TargetChunks = 3 * m_AverageChunks;
        m_ChunksThisFrame = 0;
    }
    TrimCheck();
}

void MetalScratchBuffer::TrimCheck()
{
    if (++m_FramesSinceTrim < 60)
        return;
    int32_t free = 0;
    for (const MetalScratchChunk* chunk : m_Pool)
        if (IsFree(*chunk))
            ++free;
    m_MinFreeSeen = std::min(m_MinFreeSeen, free);
    if (m_MinFreeSeen >= 2)
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        // Gives back about a third of the surplus, at least one chunk: 8 free chunks release (8 -
        // 1) / 3 = 2. The loop stops earlier at the kept minimum or the target.
        int32_t toRelease = std::max(1, (m_MinFreeSeen - 1) / 3);
        for (auto it = m_Pool.begin(); it != m_Pool.end() && toRelease > 0;)
        {
            const int32_t size = (int32_t)m_Pool.size();
            if (size <= m_MinKeptChunks || (m_TargetChunks != 0 && size <= m_TargetChunks))
                break;
            if (IsFree(**it))
            {
                DestroyChunk(*it);
                it = m_Pool.erase(it);
                --toRelease;
            }
            else
                ++it;
        }
    }
    m_MinFreeSeen = m_MaxChunks;
    m_FramesSinceTrim = 0;
}

void MetalScratchBuffer::ReleaseAll()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    for (MetalScratchChunk* chunk : m_Pool)
        DestroyChunk(chunk);
    m_Pool.clear();
    if (m_Current != nullptr)
    {
        // A busy chunk cannot wait in this object, which may be in its destructor, so the static
        // list takes it over. The locks nest as m_Lock, then s_RetiredLock; keep that order.
        if (IsFree(*m_Current))
            DestroyChunk(m_Current);
        else
        {
            std::lock_guard<std::mutex> retiredLock(s_RetiredLock);
            s_Retired.push_back(m_Current);
        }
        m_Current = nullptr;
    }
    m_MinFreeSeen = m_MaxChunks;
    m_FramesSinceTrim = 0;
}

void ReleaseRetiredMetalChunks(bool force)
{
    std::lock_guard<std::mutex> lock(s_RetiredLock);
    if (!force && s_Clock.frame.load() % 10 != 0)
        return;
    // Read once, so that the whole pass judges the chunks against the same frame.
    const int32_t completed = s_Clock.completed.load(std::memory_order_acquire);
    for (auto it = s_Retired.begin(); it != s_Retired.end();)
    {
        if (force || (*it)->frame < completed)
        {
            Metal::ReleaseRef((*it)->buffer);
            VELMO_DELETE(*it, kMemGfxDevice);
            it = s_Retired.erase(it);
        }
        else
            ++it;
    }
}

size_t GetRetiredMetalChunkCount()
{
    std::lock_guard<std::mutex> lock(s_RetiredLock);
    return s_Retired.size();
}
