#pragma once
// The objects the client hands out at once while the worker makes the
// backend's own later: each record carries the backend object's pointer,
// which the worker fills in (or the client, when it calls the backend
// directly). The record's address is the object's identity on both threads.

#include <atomic>
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

class GfxDevice;
struct ComputeProgram;
struct ConstantBuffer;
typedef ComputeProgram* ComputeProgramHandle;
typedef ConstantBuffer* ConstantBufferHandle;

struct ThreadedBlendState : DeviceBlendState
{
    const DeviceBlendState* backend = nullptr;
};
struct ThreadedDepthState : DeviceDepthState
{
    const DeviceDepthState* backend = nullptr;
};
struct ThreadedStencilState : DeviceStencilState
{
    const DeviceStencilState* backend = nullptr;
};
struct ThreadedRasterState : DeviceRasterState
{
    const DeviceRasterState* backend = nullptr;
};

// A buffer of the client: its description, the staging block of an open
// write and the backend's buffer.
class ThreadedBuffer : public GfxBuffer
{
public:
    explicit ThreadedBuffer(const GfxBufferDesc& desc) : GfxBuffer(desc) {}
    // The backend's buffer is deleted through DeleteBuffer, never here.
    ~ThreadedBuffer() override {}

    void* staging = nullptr;
    uint64_t stagingOffset = 0;
    uint64_t stagingSize = 0;
    GfxBuffer* backend = nullptr;
};

// The backend buffer of a client buffer (null stays null).
inline GfxBuffer* BackendBuffer(GfxBuffer* buffer)
{
    return buffer != nullptr ? static_cast<ThreadedBuffer*>(buffer)->backend : nullptr;
}

// A render surface of the client: the description the engine edits, the
// backend's surface, a carried word and the tracking state (0 untouched,
// 2 rendered to while bound, 3 rendered to and since unbound). A failed
// backend creation is reported in its own flag, so that the worker never
// writes a word the main thread edits.
struct ClientSurface : RenderSurfaceBase
{
    RenderSurfaceBase* backend;
    uint32_t carried;
    uint32_t trackingState;
    std::atomic<uint32_t> createFailed;
};

inline ClientSurface* AsClientSurface(RenderSurfaceBase* surface) { return static_cast<ClientSurface*>(surface); }
inline RenderSurfaceBase* BackendSurface(RenderSurfaceBase* surface)
{
    return surface != nullptr ? AsClientSurface(surface)->backend : nullptr;
}
// Whether the worker reported that the backend could not create the surface.
bool ClientSurfaceCreateFailed(const RenderSurfaceBase* surface);

// A vertex declaration of the client: the layout, and the backend's
// declaration made on the thread that first draws with it.
class ThreadedVertexDeclaration : public VertexDeclaration
{
public:
    explicit ThreadedVertexDeclaration(const VertexChannelsLayout& layout) : layout(layout) {}
    VertexDeclaration* backend = nullptr;
    VertexChannelsLayout layout;
};

// The process-wide cache of client declarations, shared by every client
// through a reference count.
class ThreadedVertexDeclarationCache : public VertexDeclarationCache
{
public:
    ThreadedVertexDeclarationCache() : m_References(1) {}
    ~ThreadedVertexDeclarationCache() override;
    // Takes a reference on the process's cache, making it when none exists.
    static ThreadedVertexDeclarationCache* Acquire();
    // Drops a reference; the last one destroys the cache.
    void Release();
    static ThreadedVertexDeclarationCache* Get();

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsLayout& layout) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;

private:
    std::atomic<int32_t> m_References;
};

// The backend declaration of a client declaration, made on first use by the
// calling (drawing) thread.
VertexDeclaration* BackendDeclaration(GfxDevice& backend, VertexDeclaration* declaration);

// A skin pose buffer of the client: the bone count the client last saw and
// the backend's pose buffer (made by the worker). It releases nothing itself:
// DeleteGPUSkinPoseBuffer deletes the backend's.
class ThreadedGPUSkinPoseBuffer : public GPUSkinPoseBuffer
{
public:
    ThreadedGPUSkinPoseBuffer() : GPUSkinPoseBuffer(0) {}
    void SetBoneCount(int count) { m_BoneCount = count; }
    GPUSkinPoseBuffer* backend = nullptr;
};

inline GPUSkinPoseBuffer* BackendPoseBuffer(GPUSkinPoseBuffer* buffer)
{
    return buffer != nullptr ? static_cast<ThreadedGPUSkinPoseBuffer*>(buffer)->backend : nullptr;
}

// The backend's buffer-write job scheduling for entries that name client
// buffers (the entries are copied with the backend's buffers).
void ScheduleBackendBufferWriteJobs(GfxDevice& backend, void* jobFunction, const void* entries, int count);

// The cell the client hands out as a compute program: the backend's program
// once the worker (or, without one, the client) has created it.
struct ThreadedComputeProgramCell
{
    ComputeProgramHandle backend = nullptr;
};
inline ThreadedComputeProgramCell* AsComputeCell(ComputeProgramHandle program)
{
    return reinterpret_cast<ThreadedComputeProgramCell*>(program);
}
inline ComputeProgramHandle BackendComputeProgram(ComputeProgramHandle program)
{
    return program != nullptr ? AsComputeCell(program)->backend : nullptr;
}

// The record the client hands out as a compute constant buffer.
struct ThreadedConstantBufferRecord
{
    ConstantBufferHandle backend = nullptr;
    int32_t size = 0;
};
inline ThreadedConstantBufferRecord* AsConstantBufferRecord(ConstantBufferHandle buffer)
{
    return reinterpret_cast<ThreadedConstantBufferRecord*>(buffer);
}
inline ConstantBufferHandle BackendConstantBuffer(ConstantBufferHandle buffer)
{
    return buffer != nullptr ? AsConstantBufferRecord(buffer)->backend : nullptr;
}

// A plug-in event record (32 bytes) whose second 64-bit field, when set,
// points to a handle cell: the field becomes the backend object the cell
// holds. Works on the caller's copy.
void ResolvePluginRecordCell(uint8_t* record);

// A render pass with every attachment's surface replaced by its backend
// surface (null stays null).
void ToBackendRenderPass(const RenderPassSetup& pass, RenderPassSetup& out);

// The stream form of a render pass (GfxDeviceClientPasses.cpp).
class ThreadedStreamBuffer;
void WriteRenderPass(ThreadedStreamBuffer& stream, const RenderPassSetup& pass);
void ReadRenderPass(ThreadedStreamBuffer& stream, RenderPassSetup& pass);
