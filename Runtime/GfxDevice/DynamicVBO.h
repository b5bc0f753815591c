#pragma once
// The device's buffer for geometry written each frame (immediate drawing,
// batching, sprites, lines, particles, UI). A user asks for a chunk, writes
// into the pointers it gets, releases it with the counts written and draws
// it, all within one frame. The base implements that protocol; subclasses
// place the memory and draw. Each backend makes its own through
// GfxDevice::CreateDynamicVBO; callers reach it with GfxDevice::GetDynamicVBO.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"

class GfxBuffer;
class GfxDevice;
class VertexDeclaration;
struct DrawBuffersRange;
struct VertexStreamSource;

// Held by the user, possibly from frame to frame: the chunk's memory, its
// number in the frame's record list and the frame it belongs to (bit 31 set
// for a render-thread VBO).
struct DynamicVBOChunkHandle
{
    void* vertices = nullptr;
    void* indices = nullptr;
    uint32_t chunkNumber = kNoChunk;
    uint32_t frameStamp = 0;

    static constexpr uint32_t kNoChunk = 0xFFFFFFFFu;
};
static_assert(sizeof(DynamicVBOChunkHandle) == 24, "chunk handles are 24 bytes");

struct DynamicVBOChunk
{
    uint8_t hasIndices = 0;
    uint32_t vertexStride = 0;
    uint32_t indexStride = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    int32_t topology = -1;
    GfxBuffer* vertexBuffer = nullptr;
    GfxBuffer* indexBuffer = nullptr;
    uint32_t vertexByteOffset = 0;
    uint32_t indexByteOffset = 0;
};

// One range of DrawChunk; firstVertex and firstIndexByte are byte offsets
// inside the chunk's memory. The strides of the first range are used.
struct DynamicVBODrawRange
{
    uint32_t vertexStride;
    uint32_t firstVertex;
    uint32_t vertexCount;
    uint32_t indexStride;
    uint32_t firstIndexByte;
    uint32_t indexCount;
};
static_assert(sizeof(DynamicVBODrawRange) == 24, "draw ranges are 24 bytes");

class DynamicVBO
{
public:
    DynamicVBO();
    virtual ~DynamicVBO();

    // False (null pointers, nothing to write) when memory cannot be had, or
    // for quads with 32-bit indices on a device without native quads.
    virtual bool GetChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexStride, uint32_t indexCount,
                          int topology, DynamicVBOChunkHandle& handle);
    // The counts are clamped to what GetChunk granted.
    virtual void ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t verticesWritten, uint32_t indicesWritten);
    // Without ranges the whole chunk is drawn as one range.
    virtual void DrawChunk(const DynamicVBOChunkHandle& handle, uint32_t shaderChannels, uint32_t formatChannels,
                           VertexDeclaration* declaration, const DynamicVBODrawRange* ranges, int rangeCount);
    // The whole chunk drawn once with `instanceCount` instances.
    void DrawChunkInstanced(const DynamicVBOChunkHandle& handle, uint32_t shaderChannels, uint32_t formatChannels,
                            VertexDeclaration* declaration, uint32_t instanceCount);
    // A new frame begins on the render thread.
    virtual void NextFrame(uint32_t frameNumber);
    virtual DynamicVBOChunk* GetChunkRecord(const DynamicVBOChunkHandle& handle, bool create) { return nullptr; }

    bool GetChunkShortIndices(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexCount, int topology,
                              DynamicVBOChunkHandle& handle)
    {
        return GetChunk(vertexStride, vertexCount, 2, indexCount, topology, handle);
    }
    DynamicVBOChunkHandle NewChunkHandle() const;
    bool IsChunkHandleCurrent(const DynamicVBOChunkHandle& handle) const;
    bool IsRenderThreadVBO() const { return m_RenderThread; }
    bool LastChunkOk() const { return m_LastChunkOk; }

    // The main thread's frame moves on; returns the old frame number.
    static uint32_t AdvanceMainThreadFrame();
    static uint32_t GetMainThreadFrame();

    // Whether the device draws quads itself (no conversion to triangles).
    static bool s_DeviceDrawsQuads;

protected:
    // A backend whose chunks are always numbered as the render thread's.
    explicit DynamicVBO(bool renderThreadNumbering);

    virtual void* AllocateVertexMemory(uint32_t bytes, const DynamicVBOChunkHandle& handle) = 0;
    virtual void* AllocateIndexMemory(uint32_t bytes, const DynamicVBOChunkHandle& handle) = 0;
    virtual void DrawChunkRanges(const DynamicVBOChunkHandle& handle, uint32_t shaderChannels, uint32_t formatChannels,
                                 VertexDeclaration* declaration, DrawBuffersRange* ranges, int count,
                                 uint32_t vertexStride, uint32_t indexStride) = 0;
    virtual void FinishChunkMemory(const DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount) = 0;
    // The device releases the chunk its own batched drawing still holds
    // open: memory handed out before that chunk's release would overlap it.
    virtual void CloseDeviceChunk() {}

    // The records of the handle's side and frame (process-wide lists).
    static dynamic_array<DynamicVBOChunk>& RecordListFor(const DynamicVBOChunkHandle& handle);
    static dynamic_array<DynamicVBOChunk>& MainThreadList(uint32_t frame);
    static dynamic_array<DynamicVBOChunk>& RenderThreadList();
    static void SetRenderThreadFrame(uint32_t frame);

private:
    bool ConvertQuadsToTriangles(DynamicVBOChunkHandle& handle, DynamicVBOChunk& record);
    void FailChunk(DynamicVBOChunkHandle& handle);

    dynamic_array<uint16_t> m_QuadIndices;
    bool m_LastChunkOk;
    bool m_RenderThread;
};

// The dynamic vertex buffer over a device's own buffers. Mode 1: each chunk
// takes the next buffer slot, whose buffer is exactly the chunk's size;
// mode 2: chunks are appended into power-of-two buffers.
class GenericDynamicVBO : public DynamicVBO
{
public:
    GenericDynamicVBO(GfxDevice& device, int mode, uint32_t minVertexBytes, uint32_t minIndexBytes);
    ~GenericDynamicVBO() override;

    void NextFrame(uint32_t frameNumber) override;
    DynamicVBOChunk* GetChunkRecord(const DynamicVBOChunkHandle& handle, bool create) override;

    size_t GetVertexBufferCount() const { return m_VertexBuffers.size(); }
    GfxBuffer* GetVertexBuffer(size_t slot) const { return m_VertexBuffers[slot]; }

protected:
    void* AllocateVertexMemory(uint32_t bytes, const DynamicVBOChunkHandle& handle) override;
    void* AllocateIndexMemory(uint32_t bytes, const DynamicVBOChunkHandle& handle) override;
    void DrawChunkRanges(const DynamicVBOChunkHandle& handle, uint32_t shaderChannels, uint32_t formatChannels,
                         VertexDeclaration* declaration, DrawBuffersRange* ranges, int count, uint32_t vertexStride,
                         uint32_t indexStride) override;
    void FinishChunkMemory(const DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount) override;
    void CloseDeviceChunk() override;

private:
    struct Side
    {
        dynamic_array<GfxBuffer*> buffers{kMemDefault};
        uint32_t writeOffset = 0;
        int slot = -1;
        uint32_t minimumSize = 0;
        uint32_t target = 0;
    };
    void* Allocate(Side& side, uint32_t bytes, uint32_t stride, GfxBuffer*& recordBuffer);
    bool EnsureBuffer(Side& side, int slot, uint32_t size);

    GfxDevice& m_Device;
    int m_Mode;
    Side m_Vertices;
    Side m_Indices;
    dynamic_array<GfxBuffer*>& m_VertexBuffers;
};

// Appends the device's default stream (kind 0) for `vertexCount` vertices
// when the shader reads channels the format lacks that the device defaults.
void AddDefaultVertexStream(GfxDevice& device, VertexStreamSource* streams, int& streamCount, uint32_t vertexCount,
                            uint32_t shaderChannels, uint32_t formatChannels);
