/*
 * Hands out vertex and index memory for geometry that is used within a frame, and draws it. A
 * caller gets a handle, asks GetChunk for memory, writes through the handle's pointers, calls
 * ReleaseChunk with the counts used and then DrawChunk. DynamicVBO keeps the handles, the chunk
 * records and the quad conversion, while GenericDynamicVBO places the data in device buffers.
 * Records lie in static lists, two for the main thread by frame parity and one for the render
 * thread, and a handle's frame stamp and number find its record. NextFrame empties the finished
 * lists and rewinds the buffers.
 */
#include "Runtime/GfxDevice/DynamicVBO.h"

#include <atomic>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/CurrentThread.h"

namespace
{
// The top bit of a frame stamp tells which thread's numbering a handle belongs to, which leaves 31
// bits for the frame.
const uint32_t kRenderThreadBit = 0x80000000u;
// Draws with up to this many ranges are converted on the stack; longer lists use temporary heap
// memory.
const int kStackRanges = 62;

// Chunk numbers count up from 0 in each frame and are used directly as indices into the record
// lists.
std::atomic<uint32_t> s_MainChunkCounter{0};
std::atomic<uint32_t> s_RenderChunkCounter{0};
uint32_t s_MainFrame = 0;
uint32_t s_RenderFrame = 0;

struct RecordLists
{
    dynamic_array<DynamicVBOChunk> main[2]{dynamic_array<DynamicVBOChunk>(kMemDynamicArray),
                                           dynamic_array<DynamicVBOChunk>(kMemDynamicArray)};
    dynamic_array<DynamicVBOChunk> render{kMemDynamicArray};
};

RecordLists& Lists()
{
    // Built on the first call, so it doesn't depend on the order in which statics of different
    // source files are set up.
    static RecordLists s_Lists;
    return s_Lists;
}

uint32_t NextPowerOfTwo32(uint32_t v)
{
    if (v <= 1)
        return 1;
    // The decrement keeps exact powers as they are: 1024 becomes 1023, fills to 1023 and returns
    // 1024. A value of 1000 also gives 1024.
    --v;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1;
}

uint32_t DivideRoundingUp(uint64_t value, uint32_t divisor)
{
    // A divisor of 0 gives 0 instead of a division fault. Otherwise 100 by 24 gives 5, and an
    // exact multiple isn't raised.
    return divisor == 0 ? 0 : (uint32_t)((value + divisor - 1) / divisor);
}
} // namespace

// While this is false, chunks of topology 2 collect their indices in m_QuadIndices and become
// triangles at release.
bool DynamicVBO::s_DeviceDrawsQuads = false;

// The thread that constructs the object decides the numbering; the other constructor lets the
// caller choose it.
DynamicVBO::DynamicVBO() : m_QuadIndices(kMemTempAlloc), m_LastChunkOk(false), m_RenderThread(!CurrentThreadIsMainThread()) {}

DynamicVBO::DynamicVBO(bool renderThreadNumbering)
    : m_QuadIndices(kMemTempAlloc), m_LastChunkOk(false), m_RenderThread(renderThreadNumbering)
{
}

DynamicVBO::~DynamicVBO() {}

uint32_t DynamicVBO::AdvanceMainThreadFrame()
{
    // Numbering starts again at 0 because the next frame, having the other parity, fills the other
    // list. The returned value is the number of the frame that just ended.
    s_MainChunkCounter.store(0);
    return s_MainFrame++;
}

uint32_t DynamicVBO::GetMainThreadFrame()
{
    return s_MainFrame;
}

void DynamicVBO::SetRenderThreadFrame(uint32_t frame)
{
    s_RenderChunkCounter.store(0);
    s_RenderFrame = frame;
}

dynamic_array<DynamicVBOChunk>& DynamicVBO::MainThreadList(uint32_t frame)
{
    // Two neighbouring frames use different lists, so records of one frame stay readable while the
    // next frame adds its own.
    return Lists().main[frame & 1];
}

dynamic_array<DynamicVBOChunk>& DynamicVBO::RenderThreadList()
{
    return Lists().render;
}

dynamic_array<DynamicVBOChunk>& DynamicVBO::RecordListFor(const DynamicVBOChunkHandle& handle)
{
    if (handle.frameStamp & kRenderThreadBit)
        return RenderThreadList();
    return MainThreadList(handle.frameStamp);
}

DynamicVBOChunkHandle DynamicVBO::NewChunkHandle() const
{
    DynamicVBOChunkHandle handle;
    if (m_RenderThread)
    {
        handle.chunkNumber = s_RenderChunkCounter.fetch_add(1);
        handle.frameStamp = (s_RenderFrame & ~kRenderThreadBit) | kRenderThreadBit;
    }
    else
    {
        handle.chunkNumber = s_MainChunkCounter.fetch_add(1);
        handle.frameStamp = s_MainFrame & ~kRenderThreadBit;
    }
    return handle;
}

bool DynamicVBO::IsChunkHandleCurrent(const DynamicVBOChunkHandle& handle) const
{
    // A handle is current only with a chunk number, this frame's stamp and the same thread side as
    // this VBO. Both frame values are masked, since the stamp has no room for the top bit.
    const uint32_t frame = m_RenderThread ? s_RenderFrame : s_MainFrame;
    return handle.chunkNumber != DynamicVBOChunkHandle::kNoChunk &&
           (handle.frameStamp & ~kRenderThreadBit) == (frame & ~kRenderThreadBit) &&
           ((handle.frameStamp & kRenderThreadBit) != 0) == m_RenderThread;
}

void DynamicVBO::FailChunk(DynamicVBOChunkHandle& handle)
{
    // Finishing with zero counts ends a buffer write that had already begun, for instance when the
    // vertices were granted but the indices weren't, and moves no write offset.
    FinishChunkMemory(handle, 0, 0);
    handle.vertices = nullptr;
    handle.indices = nullptr;
    m_LastChunkOk = false;
}

bool DynamicVBO::GetChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexStride, uint32_t indexCount,
                          int topology, DynamicVBOChunkHandle& handle)
{
    CloseDeviceChunk();
    // A handle from an earlier frame is replaced by a new one, while a current handle keeps its
    // number and has its record reset below.
    if (!IsChunkHandleCurrent(handle))
        handle = NewChunkHandle();
    handle.vertices = nullptr;
    handle.indices = nullptr;
    // Creating a record may grow the list and move its contents, so record pointers shouldn't be
    // kept across calls for other chunks.
    DynamicVBOChunk* record = GetChunkRecord(handle, true);
    if (record == nullptr)
    {
        m_LastChunkOk = false;
        return false;
    }
    *record = DynamicVBOChunk();
    record->vertexStride = vertexStride;
    record->indexStride = indexStride;
    record->vertexCount = vertexCount;
    record->indexCount = indexCount;
    record->topology = topology;
    record->hasIndices = indexCount != 0;

    // Byte counts in 64 bits: a product past 32 bits is refused.
    const uint64_t vertexBytes = (uint64_t)vertexStride * vertexCount;
    uint64_t indexBytes = (uint64_t)indexStride * indexCount;
    if (vertexBytes > 0xFFFFFFFFull || indexBytes > 0xFFFFFFFFull)
    {
        FailChunk(handle);
        return false;
    }
    if (topology == 2 && !s_DeviceDrawsQuads)
    {
        // 16-bit triangle indices cannot address more than 65536 vertices.
        if (indexStride != 2 || vertexCount > 65536)
        {
            FailChunk(handle);
            return false;
        }
        // The caller writes quad indices into ordinary memory. Setting indexBytes to 0 skips the
        // device allocation, which ConvertQuadsToTriangles makes later, when the number of quads
        // is known.
        m_QuadIndices.resize_uninitialized(indexCount);
        handle.indices = indexCount != 0 ? m_QuadIndices.data() : nullptr;
        indexBytes = 0;
    }
    if (vertexBytes != 0)
    {
        handle.vertices = AllocateVertexMemory((uint32_t)vertexBytes, handle);
        if (handle.vertices == nullptr)
        {
            FailChunk(handle);
            return false;
        }
    }
    if (indexBytes != 0)
    {
        handle.indices = AllocateIndexMemory((uint32_t)indexBytes, handle);
        if (handle.indices == nullptr)
        {
            FailChunk(handle);
            return false;
        }
    }
    m_LastChunkOk = true;
    return true;
}

void DynamicVBO::ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t verticesWritten, uint32_t indicesWritten)
{
    if (!IsChunkHandleCurrent(handle))
        return;
    DynamicVBOChunk* record = GetChunkRecord(handle, false);
    if (record == nullptr)
        return;
    // Never more than the chunk was granted.
    record->vertexCount = verticesWritten < record->vertexCount ? verticesWritten : record->vertexCount;
    record->indexCount = indicesWritten < record->indexCount ? indicesWritten : record->indexCount;
    if (record->topology == 2 && !s_DeviceDrawsQuads)
    {
        // This must come before FinishChunkMemory, because it allocates the index memory and
        // changes the index count that the finish uses.
        ConvertQuadsToTriangles(handle, *record);
        m_QuadIndices.clear_dealloc();
    }
    FinishChunkMemory(handle, record->vertexCount, record->indexCount);
}

bool DynamicVBO::ConvertQuadsToTriangles(DynamicVBOChunkHandle& handle, DynamicVBOChunk& record)
{
    const bool hadIndices = record.hasIndices != 0;
    // Quads without indices are counted by their vertices, and their corners are numbered 0, 1, 2,
    // 3 and so on in the loop.
    const uint32_t n = hadIndices ? record.indexCount : record.vertexCount;
    record.topology = 0;
    record.hasIndices = 1;
    // The count stays 0 until the triangles are written. With hasIndices set, the draw calls skip
    // such a chunk, which covers both an empty chunk and a failed allocation.
    record.indexCount = 0;
    if (n == 0)
        return true;
    const uint32_t quads = n / 4;
    if (quads == 0)
        return true;
    // Each quad takes six 16-bit indices, or 12 bytes. GetChunk let only an index stride of 2
    // through on this path, so the record's stride fits the result.
    uint16_t* out = static_cast<uint16_t*>(AllocateIndexMemory(quads * 12, handle));
    handle.indices = out;
    if (out == nullptr)
        return false;
    const uint16_t* in = hadIndices ? m_QuadIndices.data() : nullptr;
    for (uint32_t q = 0; q < quads; ++q)
    {
        uint16_t corner[4];
        for (int k = 0; k < 4; ++k)
            corner[k] = in != nullptr ? in[q * 4 + k] : (uint16_t)(q * 4 + k);
        const uint16_t tris[6] = {corner[0], corner[1], corner[2], corner[0], corner[2], corner[3]};
        memcpy(out + q * 6, tris, sizeof(tris));
    }
    record.indexCount = quads * 6;
    return true;
}

void DynamicVBO::DrawChunkInstanced(const DynamicVBOChunkHandle& handle, uint32_t shaderChannels, uint32_t formatChannels,
                                    VertexDeclaration* declaration, uint32_t instanceCount)
{
    CloseDeviceChunk();
    if (!IsChunkHandleCurrent(handle))
        return;
    const DynamicVBOChunk* record = GetChunkRecord(handle, false);
    // An indexed chunk without indices, or one without vertices, has nothing to draw.
    if (record == nullptr || (record->hasIndices && record->indexCount == 0) || record->vertexCount == 0)
        return;
    DrawBuffersRange range;
    range.topology = record->topology;
    range.indexCount = record->hasIndices ? record->indexCount : 0;
    range.vertexCount = record->vertexCount;
    range.instanceCount = instanceCount;
    DrawChunkRanges(handle, shaderChannels, formatChannels, declaration, &range, 1, record->vertexStride, record->indexStride);
}

void DynamicVBO::DrawChunk(const DynamicVBOChunkHandle& handle, uint32_t shaderChannels, uint32_t formatChannels,
                           VertexDeclaration* declaration, const DynamicVBODrawRange* ranges, int rangeCount)
{
    CloseDeviceChunk();
    // A handle of another frame may name a record past the current list.
    if (!IsChunkHandleCurrent(handle))
        return;
    const DynamicVBOChunk* record = GetChunkRecord(handle, false);
    if (record == nullptr || (record->hasIndices && record->indexCount == 0) || record->vertexCount == 0)
        return;
    // Stands for the full chunk when the caller gives no ranges; EndDynamicBatching draws this
    // way.
    DynamicVBODrawRange whole = {record->vertexStride, 0, record->vertexCount, record->indexStride, 0,
                                 record->indexCount};
    if (ranges == nullptr || rangeCount <= 0)
    {
        ranges = &whole;
        rangeCount = 1;
    }
    DrawBuffersRange stackRanges[kStackRanges];
    dynamic_array<DrawBuffersRange> heapRanges(kMemTempAlloc);
    // The ranges are converted into a copy because DrawChunkRanges adds the chunk's buffer offsets
    // to them in place.
    DrawBuffersRange* converted = stackRanges;
    if (rangeCount > kStackRanges)
    {
        heapRanges.resize_initialized(rangeCount, DrawBuffersRange());
        converted = heapRanges.data();
    }
    for (int i = 0; i < rangeCount; ++i)
    {
        DrawBuffersRange& out = converted[i];
        out = DrawBuffersRange();
        out.topology = record->topology;
        if (record->hasIndices)
        {
            out.firstIndexByte = ranges[i].firstIndexByte;
            out.indexCount = ranges[i].indexCount;
            // In an indexed draw the start is added to every index as the base vertex, and
            // firstVertex stays at its default. Without indices it is the first vertex itself.
            out.baseVertex = ranges[i].firstVertex;
        }
        else
            out.firstVertex = ranges[i].firstVertex;
        out.vertexCount = ranges[i].vertexCount;
    }
    // The strides of the first range are used for the whole draw.
    DrawChunkRanges(handle, shaderChannels, formatChannels, declaration, converted, rangeCount, ranges[0].vertexStride,
                    ranges[0].indexStride);
}

void DynamicVBO::NextFrame(uint32_t frameNumber)
{
    // The render thread goes on to the frame after the finished one, and its chunk numbers restart
    // at 0.
    SetRenderThreadFrame(frameNumber + 1);
}

// ---- GenericDynamicVBO

GenericDynamicVBO::GenericDynamicVBO(GfxDevice& device, int mode, uint32_t minVertexBytes, uint32_t minIndexBytes)
    : m_Device(device), m_Mode(mode), m_VertexBuffers(m_Vertices.buffers)
{
    m_Vertices.minimumSize = minVertexBytes;
    m_Vertices.target = kGfxBufferTargetVertex;
    m_Indices.minimumSize = minIndexBytes;
    m_Indices.target = kGfxBufferTargetIndex;
    m_Vertices.buffers.reserve(8);
    m_Indices.buffers.reserve(8);
    // The lists are static and shared by all instances; reserving here spares the first 64 records
    // of each list a reallocation.
    RecordLists& lists = Lists();
    for (dynamic_array<DynamicVBOChunk>* list : {&lists.main[0], &lists.main[1], &lists.render})
        list->reserve(64);
}

GenericDynamicVBO::~GenericDynamicVBO()
{
    // Buffers made by EnsureBuffer belong to this object and go back to the device here. Slots can
    // be null after a failed creation.
    for (Side* side : {&m_Vertices, &m_Indices})
        for (GfxBuffer* buffer : side->buffers)
            if (buffer != nullptr)
                m_Device.DeleteBuffer(buffer);
    RecordLists& lists = Lists();
    lists.main[0].clear_dealloc();
    lists.main[1].clear_dealloc();
    lists.render.clear_dealloc();
}

DynamicVBOChunk* GenericDynamicVBO::GetChunkRecord(const DynamicVBOChunkHandle& handle, bool create)
{
    if (handle.chunkNumber == DynamicVBOChunkHandle::kNoChunk)
        return nullptr;
    dynamic_array<DynamicVBOChunk>& list = RecordListFor(handle);
    if (handle.chunkNumber >= list.size())
    {
        if (!create)
            return nullptr;
        // Numbers may arrive with gaps: asking for chunk 5 in a list of two grows it to six and
        // fills the gap with default records.
        list.resize_initialized((size_t)handle.chunkNumber + 1, DynamicVBOChunk());
    }
    return &list[handle.chunkNumber];
}

bool GenericDynamicVBO::EnsureBuffer(Side& side, int slot, uint32_t size)
{
    // In mode 1 a buffer has exactly the size asked for. Otherwise sizes are rounded up to a power
    // of two, so a buffer can serve later requests that differ a little.
    const uint32_t requested = m_Mode == 1 ? size : NextPowerOfTwo32(size);
    while ((int)side.buffers.size() <= slot)
        side.buffers.push_back(nullptr);
    GfxBuffer*& buffer = side.buffers[slot];
    // An existing buffer is replaced when it is too small or, in mode 1, when its size differs at
    // all.
    if (buffer != nullptr && ((m_Mode == 1 && buffer->GetSize() != size) || buffer->GetSize() < size))
    {
        m_Device.DeleteBuffer(buffer);
        buffer = nullptr;
    }
    if (buffer == nullptr)
    {
        GfxBufferDesc desc;
        desc.size = requested;
        desc.target = side.target;
        desc.usage = m_Mode;
        desc.flags = 1;
        buffer = m_Device.CreateBuffer(desc, nullptr);
    }
    return buffer != nullptr && buffer->GetSize() >= size;
}

void* GenericDynamicVBO::Allocate(Side& side, uint32_t bytes, uint32_t stride, GfxBuffer*& recordBuffer)
{
    // In mode 1 every allocation moves on to the next slot and starts at offset 0. In other modes
    // chunks share a buffer until it is full.
    if (m_Mode == 1)
    {
        side.slot += 1;
        side.writeOffset = 0;
    }
    else
    {
        if (side.slot < 0)
            side.slot = 0;
        if (stride > 1)
            side.writeOffset = DivideRoundingUp(side.writeOffset, stride) * stride;
        const GfxBuffer* current = side.slot < (int)side.buffers.size() ? side.buffers[side.slot] : nullptr;
        // The test is >=, so a chunk that would end exactly at the buffer's end also goes to the
        // next slot.
        if (current != nullptr && (uint64_t)side.writeOffset + bytes >= current->GetSize())
        {
            side.slot += 1;
            side.writeOffset = 0;
        }
    }
    // Small requests are raised to the side's minimum size, which leaves room for more chunks in
    // the same buffer.
    const uint32_t size = bytes > side.minimumSize ? bytes : side.minimumSize;
    if (!EnsureBuffer(side, side.slot, size))
        return nullptr;
    // Stored before the write begins, so that FinishChunkMemory finds the buffer even when
    // BeginBufferWrite returns null.
    recordBuffer = side.buffers[side.slot];
    return m_Device.BeginBufferWrite(recordBuffer, side.writeOffset, bytes);
}

void* GenericDynamicVBO::AllocateVertexMemory(uint32_t bytes, const DynamicVBOChunkHandle& handle)
{
    DynamicVBOChunk* record = GetChunkRecord(handle, false);
    if (record == nullptr)
        return nullptr;
    return Allocate(m_Vertices, bytes, record->vertexStride, record->vertexBuffer);
}

void* GenericDynamicVBO::AllocateIndexMemory(uint32_t bytes, const DynamicVBOChunkHandle& handle)
{
    DynamicVBOChunk* record = GetChunkRecord(handle, false);
    if (record == nullptr)
        return nullptr;
    // Index data stays aligned to its own stride.
    return Allocate(m_Indices, bytes, record->indexStride != 0 ? record->indexStride : 2, record->indexBuffer);
}

void GenericDynamicVBO::FinishChunkMemory(const DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount)
{
    DynamicVBOChunk* record = GetChunkRecord(handle, false);
    if (record == nullptr)
        return;
    const uint32_t indexStride = record->indexStride;
    // The product fits in 32 bits, because GetChunk refused larger chunks and ReleaseChunk never
    // raises the vertex count.
    const uint32_t vertexBytes = record->vertexStride * vertexCount;
    const uint32_t indexBytes = indexStride * indexCount;
    // The offset is taken before it moves on and so marks the chunk's start. It advances only by
    // the bytes used, which leaves the unwritten rest to the next chunk.
    record->vertexByteOffset = m_Vertices.writeOffset;
    m_Vertices.writeOffset += vertexBytes;
    record->indexByteOffset = m_Indices.writeOffset;
    m_Indices.writeOffset += indexBytes;
    if (record->vertexBuffer != nullptr)
        m_Device.EndBufferWrite(record->vertexBuffer, vertexBytes);
    if (record->indexBuffer != nullptr)
        m_Device.EndBufferWrite(record->indexBuffer, indexBytes);
}

void GenericDynamicVBO::DrawChunkRanges(const DynamicVBOChunkHandle& handle, uint32_t shaderChannels,
                                        uint32_t formatChannels, VertexDeclaration* declaration,
                                        DrawBuffersRange* ranges, int count, uint32_t vertexStride,
                                        uint32_t indexStride)
{
    const DynamicVBOChunk* record = GetChunkRecord(handle, false);
    // A chunk without vertex bytes never got a buffer and isn't drawn.
    if (record == nullptr || record->vertexBuffer == nullptr)
        return;
    VertexStreamSource streams[kMaxVertexStreams] = {};
    streams[0] = VertexStreamSource{record->vertexBuffer, vertexStride};
    int streamCount = 1;
    uint64_t largest = 0;
    for (int i = 0; i < count; ++i)
    {
        DrawBuffersRange& range = ranges[i];
        if (record->indexBuffer != nullptr)
        {
            range.firstIndexByte += record->indexByteOffset;
            // Turns the byte offset into a vertex number: a chunk at byte 480 with stride 24
            // starts at vertex 20.
            range.baseVertex = DivideRoundingUp((uint64_t)record->vertexByteOffset + range.baseVertex, vertexStride);
        }
        else
            range.firstVertex = DivideRoundingUp((uint64_t)record->vertexByteOffset + range.firstVertex, vertexStride);
        // Only one of firstVertex and baseVertex is set for a range, so the sum is the end of its
        // vertices, counted from the start of the buffer. The largest end tells how many vertices
        // the default stream must cover.
        const uint64_t end = (uint64_t)range.firstVertex + range.baseVertex + range.vertexCount;
        if (end > largest)
            largest = end;
    }
    AddDefaultVertexStream(m_Device, streams, streamCount, (uint32_t)largest, shaderChannels, formatChannels);
    const int format =
        record->indexBuffer == nullptr ? kIndexFormatNone : (indexStride == 4 ? kIndexFormat32 : kIndexFormat16);
    m_Device.DrawBuffers(record->indexBuffer, format, streams, streamCount, ranges, count, declaration, shaderChannels);
}

void GenericDynamicVBO::CloseDeviceChunk()
{
    // GetChunk and both draw calls come here before they test the handle, so the device's shared
    // chunk is closed even when they then refuse the request.
    m_Device.CloseSharedGeometryChunk();
}

void GenericDynamicVBO::NextFrame(uint32_t frameNumber)
{
    DynamicVBO::NextFrame(frameNumber);
    // Only the list of the finished frame's parity is emptied; the other one may already hold
    // records of the next frame.
    MainThreadList(frameNumber).resize_uninitialized(0);
    // Has to go with the restart of the render thread's chunk numbers, since both begin again at
    // 0.
    RenderThreadList().resize_uninitialized(0);
    for (Side* side : {&m_Vertices, &m_Indices})
    {
        if (side->slot != -1)
            side->slot = m_Mode == 1 ? -1 : 0;
        side->writeOffset = 0;
    }
}

void AddDefaultVertexStream(GfxDevice& device, VertexStreamSource* streams, int& streamCount, uint32_t vertexCount,
                            uint32_t shaderChannels, uint32_t formatChannels)
{
    // Channels that the shader reads and the vertex format lacks, limited to those in the device's
    // channel mask. With none of them left, no stream is added.
    const uint32_t needed = shaderChannels & ~formatChannels & GetGraphicsCaps()->vertexChannelMask & 0xFFu;
    if (needed == 0 || streamCount >= kMaxVertexStreams)
        return;
    uint32_t stride = 0;
    GfxBuffer* buffer = device.GetDefaultVertexBuffer(0, vertexCount, &stride);
    if (buffer == nullptr)
        return;
    // The stream goes after the existing ones and raises the caller's count, which DrawBuffers
    // receives next.
    streams[streamCount++] = VertexStreamSource{buffer, stride};
}
