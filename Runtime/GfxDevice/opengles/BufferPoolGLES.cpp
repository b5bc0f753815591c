/*
 * Hands out GL buffers by usage and size and takes them back for reuse once the GPU has finished
 * with them. Drawing code stamps a buffer with RecordRender; Release compares that stamp with the
 * last completed frame and puts the buffer either in the pending list or in the free list of its
 * usage. AdvanceFrame, run once per frame, moves the completed frame forward, retries the pending
 * buffers and prunes idle ones now and then. Buffers keep a reference to their pool, so the pool
 * must outlive those it has handed out.
 */
#include "Runtime/GfxDevice/opengles/BufferPoolGLES.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLESDefines.h"
#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Starting above zero keeps render stamp 0 free to mean not rendered yet. It also sets the lag
// without fences: the completed frame starts at 0 and both counters rise together, so they stay 4
// apart.
const uint32_t kFirstFrame = 4;
const uint32_t kPruneInterval = 10;
const float kPruneScore = 59.0f;

BufferPoolGLES* s_Pool = nullptr;

// Indexed by DataBufferUsageGLES, so the order must follow that enum and a new usage needs an
// entry here.
const uint32_t kUsageHints[kDataBufferUsageCount] = {
    GL_STATIC_DRAW, GL_DYNAMIC_DRAW, GL_STREAM_DRAW, GL_STATIC_COPY, GL_STATIC_DRAW, GL_DYNAMIC_DRAW,
    GL_STREAM_DRAW, GL_STATIC_DRAW, GL_DYNAMIC_DRAW, GL_DYNAMIC_DRAW, GL_DYNAMIC_DRAW};

// All three entry points are required together, since AdvanceFrame creates, polls and deletes
// fences. Otherwise the pool counts frames.
bool HasFences(const GLInterfaceGLES& api)
{
    const GraphicsCaps* caps = api.GetCaps();
    return caps != nullptr && caps->gles.level >= kGLContextLevelES30 && api.glFenceSync != nullptr &&
           api.glClientWaitSync != nullptr && api.glDeleteSync != nullptr;
}

size_t MinimumBufferSize(const GLInterfaceGLES& api)
{
    const GraphicsCaps* caps = api.GetCaps();
    return caps != nullptr ? (size_t)caps->gles.minBufferSize : 0;
}
} // namespace

// Index buffers differ from the rest when copy buffers are missing: they fall back to the element
// array target, the others to the array target. With copy buffers but no free choice of target,
// every valid usage goes through copy write.
uint32_t BufferTargetForUsage(const GLInterfaceGLES& api, int usage)
{
    const GraphicsCaps* caps = api.GetCaps();
    const bool anyTarget = caps != nullptr && caps->gles.hasBufferBindAnyTarget;
    const bool copyBuffers = caps != nullptr && caps->gles.hasCopyBuffer;
    const uint32_t copyOr = copyBuffers ? (uint32_t)kBufferTargetCopyWrite : (uint32_t)kBufferTargetArray;
    switch (usage)
    {
        case kDataBufferVertexStatic: case kDataBufferVertexDynamic: case kDataBufferVertexStream:
            return anyTarget ? (uint32_t)kBufferTargetArray : copyOr;
        case kDataBufferIndexStatic: case kDataBufferIndexDynamic: case kDataBufferIndexStream:
            if (anyTarget || !copyBuffers)
                return kBufferTargetElementArray;
            return kBufferTargetCopyWrite;
        case kDataBufferVertexCopy: case kDataBufferUnused: case kDataBufferUniform: case kDataBufferCompute:
        case kDataBufferRandomWriteCopy:
            return copyOr;
        default: return kInvalidBufferTargetGLES;
    }
}

// Without clear no GL buffer is made here; the name stays 0 until the first upload, map or copy
// allocates storage. An invalid usage is logged and keeps the dynamic hint.
DataBufferGLES::DataBufferGLES(BufferPoolGLES& pool, size_t size, int usage, bool clear)
    : m_Pool(pool)
    , m_Name(0)
    , m_Size(size)
    , m_Usage((uint32_t)usage)
    , m_UsageHint(GL_DYNAMIC_DRAW)
    , m_StorageAllocated(0)
    , m_MappedReadOnly(0)
    , m_AllocationFrame(0)
    , m_LastUpdateFrame(0)
    , m_LastRenderFrame(0)
{
    if (usage < 0 || usage >= kDataBufferUsageCount)
        ConsolePrint("ERROR: Invalid DataBufferGLES usage: %d", usage);
    else
        m_UsageHint = kUsageHints[usage];
    if (clear)
    {
        AllocateStorage(size, nullptr);
        Api().ClearBufferData(m_Name, TargetIndex(), 0, size);
    }
}

DataBufferGLES::~DataBufferGLES()
{
    if (m_Name != 0)
        Api().DeleteBuffer(m_Name);
}

GLInterfaceGLES& DataBufferGLES::Api() const
{
    return m_Pool.GetInterface();
}

int DataBufferGLES::TargetIndex() const
{
    const uint32_t target = BufferTargetForUsage(Api(), (int)m_Usage);
    // An invalid usage uploads through the array target.
    return target == kInvalidBufferTargetGLES ? kBufferTargetArray : (int)target;
}

// Makes the GL buffer on the first call and respecifies the same name later, so the name stays
// stable. The old contents are not carried over.
void DataBufferGLES::AllocateStorage(size_t size, const void* data)
{
    if (m_Name != 0)
        Api().BufferData(m_Name, TargetIndex(), size, data, m_UsageHint);
    else
        m_Name = Api().CreateBuffer(TargetIndex(), size, data, m_UsageHint);
    m_Size = size;
    m_AllocationFrame = m_Pool.GetCurrentFrame();
    m_StorageAllocated = 1;
}

void DataBufferGLES::EnsureStorage(size_t size)
{
    if (!m_StorageAllocated || m_Size < size)
        AllocateStorage(size, nullptr);
}

void DataBufferGLES::Upload(size_t offset, size_t size, const void* data)
{
    if (!m_StorageAllocated)
    {
        // A first upload that covers the whole buffer allocates and fills it in one GL call. A
        // partial one needs storage of the full size first, because BufferSubData cannot create
        // any.
        if (offset == 0 && size == m_Size)
        {
            AllocateStorage(size, data);
            RecordUpdate();
            return;
        }
        AllocateStorage(m_Size, nullptr);
    }
    if (data != nullptr)
        Api().BufferSubData(m_Name, TargetIndex(), offset, size, data);
    RecordUpdate();
}

void* DataBufferGLES::Map(size_t offset, size_t length, uint32_t access)
{
    if (!m_StorageAllocated)
        AllocateStorage(m_Size, nullptr);
    // Remembered for Unmap, which does not count a read-only mapping as an update.
    m_MappedReadOnly = (access & GL_MAP_READ_BIT) && !(access & GL_MAP_WRITE_BIT);
    return Api().MapBufferRange(m_Name, TargetIndex(), offset, length, access);
}

void DataBufferGLES::FlushMapped(size_t offset, size_t length)
{
    const GraphicsCaps* caps = Api().GetCaps();
    if (caps != nullptr && caps->gles.hasMapBufferRange)
        Api().FlushMappedBufferRange(m_Name, TargetIndex(), offset, length);
}

void DataBufferGLES::Unmap()
{
    Api().UnmapBuffer(m_Name, TargetIndex());
    if (!m_MappedReadOnly)
        RecordUpdate();
}

void DataBufferGLES::CopyFrom(DataBufferGLES& source, size_t sourceOffset, size_t destinationOffset, size_t size)
{
    if (!m_StorageAllocated)
        AllocateStorage(m_Size, nullptr);
    Api().CopyBufferData(source.m_Name, m_Name, sourceOffset, destinationOffset, size);
    RecordUpdate();
}

void DataBufferGLES::RecordUpdate()
{
    m_LastUpdateFrame = m_Pool.GetCurrentFrame();
}

void DataBufferGLES::RecordRender()
{
    m_LastRenderFrame = m_Pool.GetCurrentFrame();
}

BufferPoolGLES::BufferPoolGLES(GLInterfaceGLES& api)
    : m_Api(api)
    , m_CurrentFrame(kFirstFrame)
    , m_Pending(kMemGfxDevice)
    , m_FenceCount(0)
    , m_CompletedFrame(0)
{
}

BufferPoolGLES::~BufferPoolGLES()
{
    ReleaseAll();
    for (Fence& fence : m_Fences)
        m_Api.glDeleteSync((GLsync)fence.sync);
    m_Fences.clear();
}

// A buffer is busy while its last render frame lies after the completed one. Stamp 0 is not busy,
// as the completed frame cannot be below 0. Without fences, a buffer drawn in frame 4 is free once
// the completed frame reaches 4, after four calls of AdvanceFrame.
bool BufferPoolGLES::IsInFlight(const DataBufferGLES& buffer) const
{
    const uint32_t last = buffer.GetLastRenderFrame();
    return last <= m_CurrentFrame && m_CompletedFrame < last;
}

DataBufferGLES* BufferPoolGLES::Acquire(size_t size, int usage, bool clear)
{
    const bool pooled = usage >= 0 && usage < kDataBufferUsageCount;
    const size_t minimum = MinimumBufferSize(m_Api);
    if (pooled)
    {
        std::multimap<size_t, DataBufferGLES*>& list = m_FreeLists[usage];
        // The smallest free buffer that is large enough; if even this one exceeds the limit, all
        // later ones do too.
        auto it = list.lower_bound(size);
        if (it != list.end())
        {
            // Compute buffers must match the size exactly. Others may be up to half as large
            // again: for 1000 bytes a free buffer of 1400 is taken and one of 1600 is left, unless
            // the minimum size raises the limit.
            size_t limit = size;
            if (usage != kDataBufferCompute)
            {
                limit = size * 3 / 2;
                if (limit < minimum)
                    limit = minimum;
            }
            if (it->first <= limit)
            {
                DataBufferGLES* buffer = it->second;
                list.erase(it);
                if (clear)
                {
                    // A buffer parked before its first upload has no storage
                    // yet: it gets its whole size before the zeroes go in.
                    buffer->EnsureStorage(buffer->GetSize());
                    m_Api.ClearBufferData(buffer->GetName(), (int)BufferTargetForUsage(m_Api, usage), 0, size);
                }
                return buffer;
            }
        }
    }
    size_t allocated = size;
    if (usage != kDataBufferCompute && allocated < minimum)
        allocated = minimum;
    return VELMO_NEW(DataBufferGLES, kMemGfxDevice, *this, allocated, usage, clear);
}

// The caller gives up the buffer here, whichever list it lands in. Null is ignored, and a buffer
// with an invalid usage is deleted because it has no free list.
void BufferPoolGLES::Release(DataBufferGLES* buffer)
{
    if (buffer == nullptr)
        return;
    if (IsInFlight(*buffer))
    {
        m_Pending.push_back(buffer);
        return;
    }
    const int usage = buffer->GetUsage();
    if (usage < 0 || usage >= kDataBufferUsageCount)
    {
        Free(buffer);
        return;
    }
    m_FreeLists[usage].insert(std::make_pair((size_t)buffer->GetSize(), buffer));
}

void BufferPoolGLES::AdvanceFrame()
{
    if (HasFences(m_Api))
    {
        // Fences are queued in frame order, so the first one not yet signalled ends the search.
        // The zero timeout makes this a poll that does not stall the frame.
        while (!m_Fences.empty())
        {
            Fence& oldest = m_Fences.front();
            if (m_Api.glClientWaitSync((GLsync)oldest.sync, 0, 0) != GL_ALREADY_SIGNALED)
                break;
            m_CompletedFrame = oldest.frame;
            m_Api.glDeleteSync((GLsync)oldest.sync);
            m_Fences.pop_front();
            --m_FenceCount;
        }
        // Placed after the frame's commands and tagged with the frame now ending, hence before the
        // counter goes up.
        m_Fences.push_back(Fence{(void*)m_Api.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0), m_CurrentFrame});
        ++m_FenceCount;
    }
    else
        ++m_CompletedFrame;
    ++m_CurrentFrame;
    RecyclePending();
    if (m_CurrentFrame % kPruneInterval == 0)
        Prune();
}

void BufferPoolGLES::RecyclePending()
{
    for (size_t i = 0; i < m_Pending.size();)
    {
        DataBufferGLES* buffer = m_Pending[i];
        if (IsInFlight(*buffer))
        {
            ++i;
            continue;
        }
        // The last entry fills the gap, so i stays put and that entry is checked next. Release
        // cannot append the buffer again, as it was just found idle.
        m_Pending[i] = m_Pending.back();
        m_Pending.resize_uninitialized(m_Pending.size() - 1);
        Release(buffer);
    }
}

void BufferPoolGLES::Prune()
{
    for (std::multimap<size_t, DataBufferGLES*>& list : m_FreeLists)
    {
        for (auto it = list.begin(); it != list.end();)
        {
            DataBufferGLES* buffer = it->second;
            // Size counts as extra age: one point per 6000 bytes, at most 50. A 600000-byte buffer
            // reaches the limit after 9 idle frames, a 600-byte one after 59; the deletion itself
            // waits for the next pruning frame.
            float sizeScore = (float)buffer->GetSize() * 0.00016666666f;
            if (sizeScore > 50.0f)
                sizeScore = 50.0f;
            const float score = (float)(uint32_t)(m_CurrentFrame - buffer->GetLastRenderFrame()) + sizeScore;
            if (score >= kPruneScore && !IsInFlight(*buffer))
            {
                it = list.erase(it);
                Free(buffer);
            }
            else
                ++it;
        }
    }
}

size_t BufferPoolGLES::GetFreeCount(int usage) const
{
    return usage >= 0 && usage < kDataBufferUsageCount ? m_FreeLists[usage].size() : 0;
}

// Deletes the object and its GL buffer but leaves the lists alone; the caller removes the entry.
void BufferPoolGLES::Free(DataBufferGLES* buffer)
{
    VELMO_DELETE(buffer, kMemGfxDevice);
}

// Frees pending buffers without asking whether they are in flight. Buffers still held by callers
// are not tracked here and stay theirs.
void BufferPoolGLES::ReleaseAll()
{
    for (DataBufferGLES* buffer : m_Pending)
        Free(buffer);
    m_Pending.clear();
    for (std::multimap<size_t, DataBufferGLES*>& list : m_FreeLists)
    {
        for (auto& entry : list)
            Free(entry.second);
        list.clear();
    }
}

BufferPoolGLES& GetBufferPoolGLES()
{
    // The GL interface is dereferenced at once, so it must exist before the first call.
    if (s_Pool == nullptr)
        s_Pool = VELMO_NEW(BufferPoolGLES, kMemGfxDevice, *GetGLInterfaceGLES());
    return *s_Pool;
}

BufferPoolGLES* FindBufferPoolGLES()
{
    return s_Pool;
}

void DestroyBufferPoolGLES()
{
    if (s_Pool == nullptr)
        return;
    VELMO_DELETE(s_Pool, kMemGfxDevice);
    // Reset so that FindBufferPoolGLES reports no pool and a later first use builds a new one.
    s_Pool = nullptr;
}
