#pragma once
// The Metal device's graphics buffer. It never owns a fixed Metal buffer:
// its contents live in a range of a private scratch buffer, and a buffer
// written again while the GPU may still read its current range moves to a
// fresh one instead of waiting. Compute buffers carry a 4-byte counter in
// front of their data. A wrapper (no scratch buffer of its own) only names a
// range of someone else's memory, for the dynamic vertex buffer's draws.

#include <cstdint>
#include <memory>
#include <string>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"

namespace Metal
{
    class CommandBuffer;
    class Device;
}

class BufferMetal : public GfxBuffer
{
public:
    BufferMetal(Metal::Device* device, const GfxBufferDesc& desc, const void* initialData, bool wrapper);
    ~BufferMetal() override;

    // CPU pointer for writing size bytes (0: to the end) at offset of the
    // whole range (the counter header included).
    uint8_t* BeginWrite(uint64_t offset, uint64_t size);
    // The data (size 0: the full size) written from its start, past the
    // counter header.
    void Upload(const void* data, uint64_t size);
    // The range is used in this frame: its storage stays until the GPU has
    // finished the frame.
    void StampFrame();
    // Bound for a draw or dispatch: stamped, and for compute buffers the
    // command buffer remembered as a fence when it writes data or counter.
    void RecordUse(Metal::CommandBuffer* commandBuffer, bool writesData);
    // A wrapper names the given range (retained) as its contents.
    void WrapRange(const MetalScratchAllocation& range);
    void SetDebugName(const char* name);
    void ApplyDebugName();

    // The fences CPU access to GPU-written data waits on.
    Metal::CommandBuffer* GetLastDataWrite() const { return m_LastDataWrite; }
    Metal::CommandBuffer* GetLastCounterWrite() const { return m_LastCounterWrite; }
    bool IsGpuWritePending() const { return m_GpuWritePending; }
    void ClearGpuWritePending() { m_GpuWritePending = false; }
    void DropFence(Metal::CommandBuffer*& fence);
    Metal::CommandBuffer*& DataFence() { return m_LastDataWrite; }
    Metal::CommandBuffer*& CounterFence() { return m_LastCounterWrite; }

    const MetalScratchAllocation& GetCurrent() const { return m_Current; }
    uint32_t GetHeaderBytes() const { return (uint32_t)m_HeaderBytes; }
    uint64_t GetTotalBytes() const { return m_TotalBytes; }
    bool HasCounter() const { return m_HasCounter; }
    bool IsMultiBuffered() const { return m_MultiBuffered; }
    bool IsCompute() const { return m_Compute; }
    const std::string& GetDebugName() const { return m_DebugName; }
    const MetalScratchBuffer* GetScratch() const { return m_Scratch.get(); }
    // The data (past the counter header) and the counter of the current range.
    uint8_t* GetContents() const;
    uint8_t* GetCounter() const;

private:
    void ReleaseResources();

    MetalScratchAllocation m_Current;
    std::unique_ptr<MetalScratchBuffer> m_Scratch;
    std::string m_DebugName;
    bool m_MultiBuffered = false;
    bool m_OwnsScratch = false;
    bool m_Compute = false;
    bool m_HasCounter = false;
    bool m_GpuWritePending = false;
    uint64_t m_HeaderBytes = 0;
    uint64_t m_TotalBytes = 0;
    Metal::CommandBuffer* m_LastDataWrite = nullptr;    // retained
    Metal::CommandBuffer* m_LastCounterWrite = nullptr; // retained
};

inline BufferMetal* AsMetalBuffer(GfxBuffer* buffer)
{
    return static_cast<BufferMetal*>(buffer);
}
