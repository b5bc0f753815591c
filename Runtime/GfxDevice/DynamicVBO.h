#pragma once
// The device's buffer for geometry written each frame (immediate drawing,
// batching, particles, UI). Each backend makes its own through
// GfxDevice::CreateDynamicVBO; callers reach it with GfxDevice::GetDynamicVBO.

#include <cstdint>

class VertexDeclaration;

// Writable memory handed out by GetChunk: vertex and index pointers, an id
// and the frame tag the chunk belongs to.
struct ChunkHandle
{
    void* vertexData = nullptr;
    void* indexData = nullptr;
    uint32_t id = 0;
    uint32_t frameTag = 0;
};
static_assert(sizeof(ChunkHandle) == 24, "chunk handles are 24 bytes");

// One range of DrawChunk; its third member is the vertex count.
struct DynamicVBODrawRange
{
    uint32_t firstIndex;
    uint32_t indexCount;
    uint32_t vertexCount;
    uint32_t baseVertex;
    uint32_t firstVertex;
    uint32_t padding;
};
static_assert(sizeof(DynamicVBODrawRange) == 24, "draw ranges are 24 bytes");

class DynamicVBO
{
public:
    virtual ~DynamicVBO() {}

    // Fills the handle's pointers with writable memory for the counts.
    virtual bool GetChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexStride, uint32_t indexCount,
                          int topology, ChunkHandle& handle) = 0;
    virtual void ReleaseChunk(ChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount) = 0;
    // Without ranges the whole chunk is drawn as one range.
    virtual void DrawChunk(const ChunkHandle& handle, uint32_t channelMask, uint32_t vertexStride,
                           VertexDeclaration* declaration, const DynamicVBODrawRange* ranges, int rangeCount) = 0;
    // A new frame begins on the render thread.
    virtual void BeginFrame(uint32_t frameNumber) = 0;
};
