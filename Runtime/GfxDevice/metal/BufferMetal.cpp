/*
 * Keeps a buffer's bytes in a range of its own scratch buffer and swaps that range for a new one
 * when a write arrives while the GPU may still read it. Upload gets its destination from
 * BeginWrite, copies, then calls StampFrame to record the current frame on the range. The next
 * BeginWrite compares that stamp with the completed frame to choose between writing in place and
 * moving. RecordUse stamps as well, so being bound also protects a range.
 */
#include "Runtime/GfxDevice/metal/BufferMetal.h"

#include <algorithm>
#include <cstring>

#include "Platform/Metal/MetalCommandBuffer.h"
#include "Platform/Metal/MetalDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

BufferMetal::BufferMetal(Metal::Device* device, const GfxBufferDesc& desc, const void* initialData, bool wrapper)
    : GfxBuffer(desc)
{
    ReleaseResources();
    m_OwnsScratch = !wrapper;
    if (m_Desc.size == 0)
    {
        ConsolePrint("Metal: buffer with 0 size was requested\n");
        m_Desc.size = 1;
    }
    m_Compute = desc.computeID != 0;
    m_HasCounter = (desc.target & (kGfxBufferTargetAppend | kGfxBufferTargetCounter)) != 0;
    m_MultiBuffered = m_OwnsScratch && (m_Compute || desc.usage != kGfxBufferUsageStatic);
    m_TotalBytes = m_Desc.size;
    if (m_Compute)
    {
        // A 64-byte compute buffer takes 68 bytes, with its data starting at byte 4.
        m_TotalBytes += 4;
        m_HeaderBytes = 4;
    }
    if (m_OwnsScratch)
    {
        const int32_t chunks = m_MultiBuffered ? 16 : 1;
        m_Scratch.reset(new MetalScratchBuffer(device, m_Compute ? 4 : 1, (int32_t)m_TotalBytes, chunks,
                                               m_MultiBuffered ? 4 : 1));
        // Skipped for a multi-buffered buffer with initial data, because Upload reaches
        // BeginWrite, which allocates when there is no range. Other buffers need their range now,
        // as BeginWrite never allocates for them.
        if (initialData == nullptr || !m_MultiBuffered)
            m_Scratch->Allocate((uint32_t)m_TotalBytes, &m_Current, 1);
        if (initialData != nullptr)
            Upload(initialData, 0);
    }
    if (m_Compute)
    {
        m_DebugName = FormatString("Compute_%d", (int)desc.computeID);
        ApplyDebugName();
        // The counter starts at zero, and so does data nobody gave.
        if (m_Current.contents != nullptr)
            std::memset(m_Current.contents + m_Current.offset, 0,
                        initialData != nullptr ? (size_t)m_HeaderBytes : (size_t)m_TotalBytes);
    }
}

BufferMetal::~BufferMetal()
{
    ReleaseResources();
}

void BufferMetal::ReleaseResources()
{
    m_Current.Release();
    m_Current = MetalScratchAllocation();
    DropFence(m_LastDataWrite);
    DropFence(m_LastCounterWrite);
    m_Scratch.reset();
}

void BufferMetal::DropFence(Metal::CommandBuffer*& fence)
{
    Metal::ReleaseRef(fence);
    fence = nullptr;
}

uint8_t* BufferMetal::BeginWrite(uint64_t offset, uint64_t size)
{
    (void)size;
    const int32_t completed = GetMetalFrameClock().completed.load(std::memory_order_acquire);
    // A stamp equal to the completed frame still counts as in use: with completed at 7, a range
    // stamped 7 moves and one stamped 6 is rewritten in place.
    if (m_MultiBuffered && (m_Current.buffer == nullptr || m_Current.frame >= completed))
    {
        // The old range is released only after the copy, so its bytes stay readable until then.
        MetalScratchAllocation old = m_Current;
        m_Current = MetalScratchAllocation();
        m_Scratch->BeginFrame();
        uint8_t* range = m_Scratch->Allocate((uint32_t)m_TotalBytes, &m_Current, 1);
        // A write may cover only part of the buffer, so the remaining bytes and the counter are
        // carried over.
        if (range != nullptr && old.contents != nullptr)
            std::memcpy(range, old.contents + old.offset, std::min<uint32_t>(m_Current.size, old.size));
        old.Release();
        // The label sits on the Metal buffer, so it is set again after a move.
        ApplyDebugName();
    }
    if (m_Current.contents == nullptr)
        return nullptr;
    return m_Current.contents + m_Current.offset + offset;
}

void BufferMetal::Upload(const void* data, uint64_t size)
{
    if (data == nullptr || m_Scratch == nullptr)
        return;
    // The data follows a compute buffer's counter and is the caller's size.
    if (size == 0 || size > m_Desc.size)
        size = m_Desc.size;
    uint8_t* destination = BeginWrite(m_HeaderBytes, size);
    if (destination == nullptr)
        return;
    std::memcpy(destination, data, (size_t)size);
    StampFrame();
}

void BufferMetal::StampFrame()
{
    m_Current.frame = GetMetalFrameClock().frame.load(std::memory_order_acquire);
    if (m_Scratch != nullptr)
        m_Scratch->MarkUsed(m_Current, m_Current.frame);
}

void BufferMetal::RecordUse(Metal::CommandBuffer* commandBuffer, bool writesData)
{
    StampFrame();
    if (!m_Compute || commandBuffer == nullptr)
        return;
    if (writesData)
    {
        Metal::Assign(m_LastDataWrite, commandBuffer);
        m_GpuWritePending = true;
    }
    // Unlike the data fence, this one is replaced on every recorded use, even when writesData is
    // false.
    if (m_HasCounter)
    {
        Metal::Assign(m_LastCounterWrite, commandBuffer);
        m_GpuWritePending = true;
    }
}

void BufferMetal::WrapRange(const MetalScratchAllocation& range)
{
    m_Current.Release();
    m_Current = range;
    Metal::RetainRef(m_Current.buffer);
}

void BufferMetal::SetDebugName(const char* name)
{
    m_DebugName = name != nullptr ? name : "";
    ApplyDebugName();
}

void BufferMetal::ApplyDebugName()
{
    if (m_Current.buffer != nullptr && !m_DebugName.empty())
        m_Current.buffer->SetLabel(m_DebugName.c_str());
}

uint8_t* BufferMetal::GetContents() const
{
    return m_Current.contents != nullptr ? m_Current.contents + m_Current.offset + m_HeaderBytes : nullptr;
}

uint8_t* BufferMetal::GetCounter() const
{
    return m_HeaderBytes != 0 && m_Current.contents != nullptr ? m_Current.contents + m_Current.offset : nullptr;
}
