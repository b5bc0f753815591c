/*
 * Lets callers fill vertex and index chunks on their own thread and carries the finished bytes to
 * the worker through the command stream. GetChunk points the handle at staging arrays,
 * ReleaseChunk writes a header and the bytes to the stream and frees the arrays, and DrawChunk
 * writes a draw command with the handle. The arrays and granted counts are shared by these calls,
 * so one chunk is open at a time: get, fill, release, then draw. While the client isn't recording,
 * the calls go straight to the real device's buffer instead.
 */
#include "Runtime/GfxDevice/threaded/ThreadedDynamicVBO.h"

#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceCommands.h"
#include "Runtime/Logging/LogAssert.h"

using namespace GfxStream;

namespace
{
// The six 32-bit fields, padding included, fill 24 bytes, so the handle starts on an 8-byte
// boundary and ends the header at 48.
struct ReleaseHeader
{
    uint32_t vertexStride;
    uint32_t indexStride;
    uint32_t vertexCount;
    uint32_t indexCount;
    int32_t topology;
    uint32_t padding;
    DynamicVBOChunkHandle handle;
};
static_assert(sizeof(ReleaseHeader) == 48, "the chunk release header is 48 bytes");

namespace threaded_dynamic_vbo_local
{
struct DrawHeader
{
    uint32_t shaderChannels;
    uint32_t formatChannels;
    VertexDeclaration* declaration;
    DynamicVBOChunkHandle handle;
    // Zero means that no range array follows the header in the stream.
    int32_t rangeCount;
    uint32_t padding;
};
static_assert(sizeof(DrawHeader) == 48, "the chunk draw header is 48 bytes");
} // namespace threaded_dynamic_vbo_local
} // namespace

// Numbered from the main thread's counter whichever thread made it first:
// its chunks are the main thread's, the worker only replays them.
ThreadedDynamicVBO::ThreadedDynamicVBO(GfxDeviceClient& client)
    : DynamicVBO(false), m_Client(client), m_Vertices(kMemTempAlloc), m_Indices(kMemTempAlloc), m_LastVertexCount(0),
      m_LastIndexCount(0), m_VertexStride(0), m_IndexStride(0), m_GrantedVertices(0), m_GrantedIndices(0), m_Topology(0),
      m_Succeeded(false), m_Thread(CurrentThreadID())
{
}

ThreadedDynamicVBO::~ThreadedDynamicVBO() { FreeStaging(); }

void ThreadedDynamicVBO::FreeStaging()
{
    m_Vertices.clear_dealloc();
    m_Indices.clear_dealloc();
}

// Sizes one staging array and returns its start. A count of 0 succeeds with a null pointer and
// leaves the array alone, which lets a chunk without indices through.
bool ThreadedDynamicVBO::Stage(dynamic_array<uint8_t>& staging, uint32_t stride, uint32_t count, void*& pointer)
{
    pointer = nullptr;
    if (count == 0)
        return true;
    // A 64-bit size: a product past what a chunk may hold is refused, never
    // wrapped into a small block.
    const uint64_t bytes = static_cast<uint64_t>(stride) * count;
    // With stride 16 and count 0x10000001 the product is 0x100000010, which 32 bits would cut to
    // 16 bytes; here it fails the limit.
    if (stride == 0 || bytes > 0x7FFFFFFFu)
    {
        ErrorString("ThreadedDynamicVBO: chunk too large");
        return false;
    }
    staging.resize_uninitialized(static_cast<size_t>(bytes));
    pointer = staging.data();
    return pointer != nullptr;
}

bool ThreadedDynamicVBO::GetChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexStride,
                                  uint32_t indexCount, int topology, DynamicVBOChunkHandle& handle)
{
    if (!m_Client.IsRecording())
        return GetRealGfxDevice().GetDynamicVBO().GetChunk(vertexStride, vertexCount, indexStride, indexCount, topology,
                                                           handle);
    m_VertexStride = vertexStride;
    m_IndexStride = indexStride;
    m_Topology = topology;
    handle = NewChunkHandle();
    void* vertices = nullptr;
    void* indices = nullptr;
    bool succeeded = Stage(m_Vertices, vertexStride, vertexCount, vertices);
    // Stage stands left of the &&, so the index array is sized even when the vertices failed. One
    // failure voids both: null pointers and grants of 0, which make ReleaseChunk refuse any
    // written count.
    succeeded = Stage(m_Indices, indexStride, indexCount, indices) && succeeded;
    handle.vertices = succeeded ? vertices : nullptr;
    handle.indices = succeeded ? indices : nullptr;
    m_GrantedVertices = succeeded ? vertexCount : 0;
    m_GrantedIndices = succeeded ? indexCount : 0;
    m_Succeeded = succeeded;
    return succeeded;
}

void ThreadedDynamicVBO::ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t verticesWritten, uint32_t indicesWritten)
{
    if (!m_Client.IsRecording())
        return GetRealGfxDevice().GetDynamicVBO().ReleaseChunk(handle, verticesWritten, indicesWritten);
    m_Succeeded = false;
    // Counts beyond the grant would stream bytes past the staging arrays.
    if (verticesWritten > m_GrantedVertices || indicesWritten > m_GrantedIndices)
    {
        ErrorString("ThreadedDynamicVBO: released more than the chunk was granted");
        // Zero vertices sends the release into the drop path below.
        verticesWritten = 0;
    }
    // A filled index array means indices were asked for, so writing none drops the chunk. A chunk
    // granted without indices passes with its vertices alone.
    if (verticesWritten == 0 || (indicesWritten == 0 && !m_Indices.empty()))
    {
        // A dropped chunk leaves nothing for DrawChunk to draw.
        m_LastVertexCount = 0;
        m_LastIndexCount = 0;
        m_GrantedVertices = m_GrantedIndices = 0;
        FreeStaging();
        return;
    }
    m_LastVertexCount = verticesWritten;
    m_LastIndexCount = indicesWritten;
    ThreadedStreamBuffer& stream = *m_Client.GetCurrentStream();
    ReleaseHeader header = {m_VertexStride, m_IndexStride, verticesWritten, indicesWritten, m_Topology, 0, handle};
    // Command, header, vertices, then indices: the counts and strides in the header give the sizes
    // of the two blocks after it, and an index count of 0 means there is no second block.
    WriteU32(stream, kGfxCmd_DynamicVBOReleaseChunk);
    WriteAligned(stream, header);
    stream.WriteStreamingData(m_Vertices.data(), static_cast<size_t>(verticesWritten) * m_VertexStride, 4, 4096);
    if (indicesWritten != 0)
        stream.WriteStreamingData(m_Indices.data(), static_cast<size_t>(indicesWritten) * m_IndexStride, 4, 4096);
    m_Client.SubmitCommands();
    m_GrantedVertices = m_GrantedIndices = 0;
    FreeStaging();
}

void ThreadedDynamicVBO::DrawChunk(const DynamicVBOChunkHandle& handle, uint32_t shaderChannels,
                                   uint32_t formatChannels, VertexDeclaration* declaration,
                                   const DynamicVBODrawRange* ranges, int rangeCount)
{
    if (!m_Client.IsRecording())
    {
        GfxDevice& backend = GetRealGfxDevice();
        backend.GetDynamicVBO().DrawChunk(handle, shaderChannels, formatChannels,
                                          BackendDeclaration(backend, declaration), ranges, rangeCount);
        return;
    }
    m_Client.BeforeDrawCall();
    const bool hasRanges = ranges != nullptr && rangeCount > 0;
    // Without ranges the last released chunk decides, so after a dropped chunk the count is 0 and
    // no command is written.
    const uint32_t count = hasRanges ? ranges[0].vertexCount : m_LastVertexCount;
    if (count == 0)
        return;
    ThreadedStreamBuffer& stream = *m_Client.GetCurrentStream();
    threaded_dynamic_vbo_local::DrawHeader header = {shaderChannels, formatChannels, declaration, handle, hasRanges ? rangeCount : 0, 0};
    WriteU32(stream, kGfxCmd_DynamicVBODrawChunk);
    WriteAligned(stream, header);
    if (hasRanges)
        WriteArray(stream, ranges, sizeof(DynamicVBODrawRange) * static_cast<size_t>(rangeCount), 4);
    m_Client.SubmitCommands();
}
