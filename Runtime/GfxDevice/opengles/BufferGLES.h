#pragma once
// The OpenGL ES device's GPU buffer: its storage is a pool buffer, replaced
// by a fresh one when a write would reach storage the GPU may still read.

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class DataBufferGLES;

// What the device tracks of a compute buffer: the last shader write, where
// its counter lives while bound (a slot of the shared counter buffer) and
// the buffer texture made for it.
struct ComputeTrackingGLES
{
    uint64_t writeStamp = 0;
    int32_t counterBinding = -1;
    int32_t counterOffset = 0;
    int32_t counterSlot = -1;
    uint64_t counterStamp = 0;
    uint32_t textureID = 0;
};

class BufferGLES : public GfxBuffer
{
public:
    BufferGLES(const GfxBufferDesc& desc, const void* initialData);
    ~BufferGLES() override;

    static const uint32_t kComputeTargets = kGfxBufferTargetStructured | kGfxBufferTargetRaw |
                                            kGfxBufferTargetAppend | kGfxBufferTargetCounter |
                                            kGfxBufferTargetIndirectArgs;

    // Pool usage kind of a description: compute 9; index mode + 4 (below 3,
    // else 5); vertex the mode (below 4, else 1); otherwise 0.
    static int UsageFor(const GfxBufferDesc& desc);

    // Keeps the data buffer when it holds `size` bytes and the GPU is done
    // with it; otherwise swaps it for a fresh pool buffer of that size.
    void EnsureDataBuffer(size_t size);

    bool IsCompute() const { return (m_Desc.target & kComputeTargets) != 0; }
    int GetUpdateMode() const { return m_Desc.usage; }
    DataBufferGLES* GetDataBuffer() const { return m_Data; }
    DataBufferGLES* GetCounterBuffer() const { return m_Counter; }
    int GetUsage() const { return m_Usage; }
    // Compute buffers with storage only.
    ComputeTrackingGLES* GetTracking() const { return m_Tracking; }

    // CPU staging of writes where buffers cannot be mapped.
    dynamic_array<uint8_t> m_Staging;
    size_t m_WriteOffset = 0;
    uint8_t m_Mapped = 0;

private:
    DataBufferGLES* m_Data;
    DataBufferGLES* m_Counter;
    int m_Usage;
    ComputeTrackingGLES* m_Tracking;
};
