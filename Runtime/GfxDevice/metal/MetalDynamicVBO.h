#pragma once
// The Metal device's dynamic vertex buffer: every chunk's vertices and
// indices are ranges of the device's shared scratch buffer, so there is no
// ring buffer of its own and nothing to map; a draw binds the scratch
// buffer's Metal buffer and turns the range's offset into the draw's base
// (or first) vertex. Chunks are always numbered as the render thread's.

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"

class GfxDeviceMetal;

struct MetalDynamicVBOChunk : DynamicVBOChunk
{
    MetalScratchAllocation vertexRange; // buffer retained
    MetalScratchAllocation indexRange;  // buffer retained
};

class MetalDynamicVBO : public DynamicVBO
{
public:
    MetalDynamicVBO(GfxDeviceMetal& device, MetalScratchBuffer& scratch);
    ~MetalDynamicVBO() override;

    void NextFrame(uint32_t frameNumber) override;
    DynamicVBOChunk* GetChunkRecord(const DynamicVBOChunkHandle& handle, bool create) override;

    // The record array a handle's tag selects (inspection).
    static dynamic_array<MetalDynamicVBOChunk>& RecordArrayFor(const DynamicVBOChunkHandle& handle);

protected:
    void* AllocateVertexMemory(uint32_t bytes, const DynamicVBOChunkHandle& handle) override;
    void* AllocateIndexMemory(uint32_t bytes, const DynamicVBOChunkHandle& handle) override;
    void DrawChunkRanges(const DynamicVBOChunkHandle& handle, uint32_t shaderChannels, uint32_t formatChannels,
                         VertexDeclaration* declaration, DrawBuffersRange* ranges, int count, uint32_t vertexStride,
                         uint32_t indexStride) override;
    // Scratch memory needs no unmapping or flushing.
    void FinishChunkMemory(const DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount) override {}
    void CloseDeviceChunk() override;

private:
    GfxDeviceMetal& m_Device;
    MetalScratchBuffer& m_Scratch;
};
