#pragma once
// The client's dynamic vertex buffer: chunks are written into staging arrays
// on the calling thread; at release the bytes travel through the command
// stream and the worker copies them into a chunk of the backend's buffer.

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/Threads/CurrentThread.h"

class GfxDeviceClient;

class ThreadedDynamicVBO : public DynamicVBO
{
public:
    explicit ThreadedDynamicVBO(GfxDeviceClient& client);
    ~ThreadedDynamicVBO() override;

    bool GetChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexStride, uint32_t indexCount, int topology,
                  DynamicVBOChunkHandle& handle) override;
    void ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t verticesWritten, uint32_t indicesWritten) override;
    void DrawChunk(const DynamicVBOChunkHandle& handle, uint32_t shaderChannels, uint32_t formatChannels,
                   VertexDeclaration* declaration, const DynamicVBODrawRange* ranges, int rangeCount) override;

protected:
    // The backend's hooks: the client never places memory or draws itself.
    void* AllocateVertexMemory(uint32_t, const DynamicVBOChunkHandle&) override { return nullptr; }
    void* AllocateIndexMemory(uint32_t, const DynamicVBOChunkHandle&) override { return nullptr; }
    void DrawChunkRanges(const DynamicVBOChunkHandle&, uint32_t, uint32_t, VertexDeclaration*, DrawBuffersRange*, int,
                         uint32_t, uint32_t) override {}
    void FinishChunkMemory(const DynamicVBOChunkHandle&, uint32_t, uint32_t) override {}

private:
    void FreeStaging();
    static bool Stage(dynamic_array<uint8_t>& staging, uint32_t stride, uint32_t count, void*& pointer);

    GfxDeviceClient& m_Client;
    dynamic_array<uint8_t> m_Vertices;
    dynamic_array<uint8_t> m_Indices;
    uint32_t m_LastVertexCount;
    uint32_t m_LastIndexCount;
    uint32_t m_VertexStride;
    uint32_t m_IndexStride;
    uint32_t m_GrantedVertices;
    uint32_t m_GrantedIndices;
    int32_t m_Topology;
    bool m_Succeeded;
    ThreadId m_Thread;
};
