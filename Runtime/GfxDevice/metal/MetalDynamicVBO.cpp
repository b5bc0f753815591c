/*
 * Serves dynamic geometry from the device's scratch buffer and keeps, per chunk, a record of the
 * vertex and index ranges it got. A record has to be made by GetChunkRecord with `create` set
 * before memory can be allocated for it; DrawChunkRanges then wraps the ranges as temporary
 * buffers and rebases the draw ranges onto them. NextFrame releases the records whose turn has
 * come. The record arrays are static, so all instances share them, and constructing one empties
 * them.
 */
#include "Runtime/GfxDevice/metal/MetalDynamicVBO.h"

#include "Platform/Metal/MetalObject.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

namespace
{
// Two arrays by the parity of a non-negative tag and one for negative tags,
// which is where this device's numbering puts every record.
struct MetalChunkRecords
{
    dynamic_array<MetalDynamicVBOChunk> byParity[2]{dynamic_array<MetalDynamicVBOChunk>(kMemDynamicArray),
                                                    dynamic_array<MetalDynamicVBOChunk>(kMemDynamicArray)};
    dynamic_array<MetalDynamicVBOChunk> negative{kMemDynamicArray};
};

MetalChunkRecords& Records()
{
    static MetalChunkRecords s_Records;
    return s_Records;
}

// Must run before records are dropped, since their ranges hold references on the scratch buffers.
void ReleaseRanges(dynamic_array<MetalDynamicVBOChunk>& records)
{
    for (MetalDynamicVBOChunk& record : records)
    {
        record.vertexRange.Release();
        record.indexRange.Release();
    }
}

uint32_t DivideRoundingUp(uint64_t value, uint32_t divisor)
{
    // A zero divisor gives 0 instead of a division fault. Offset 4096 with stride 32 gives vertex
    // 128; offset 4100 would give 129.
    return divisor == 0 ? 0 : (uint32_t)((value + divisor - 1) / divisor);
}

// A wrapper's range starts at the scratch buffer's start: the rebased draw
// ranges carry the chunk's offset.
MetalScratchAllocation FromBufferStart(const MetalScratchAllocation& range)
{
    // Keeping the offset here would count it twice. A range of 512 bytes at 4096 becomes offset 0
    // and size 4608, which ends at the same byte.
    MetalScratchAllocation whole = range;
    whole.offset = 0;
    whole.size = range.offset + range.size;
    return whole;
}
}

MetalDynamicVBO::MetalDynamicVBO(GfxDeviceMetal& device, MetalScratchBuffer& scratch)
    : DynamicVBO(true), m_Device(device), m_Scratch(scratch)
{
    MetalChunkRecords& records = Records();
    for (dynamic_array<MetalDynamicVBOChunk>* array : {&records.byParity[0], &records.byParity[1], &records.negative})
    {
        array->clear_dealloc();
        array->set_memory_label(kMemRenderer);
        array->reserve(64);
    }
}

MetalDynamicVBO::~MetalDynamicVBO()
{
    MetalChunkRecords& records = Records();
    for (dynamic_array<MetalDynamicVBOChunk>* array : {&records.byParity[0], &records.byParity[1], &records.negative})
    {
        ReleaseRanges(*array);
        array->clear_dealloc();
    }
}

dynamic_array<MetalDynamicVBOChunk>& MetalDynamicVBO::RecordArrayFor(const DynamicVBOChunkHandle& handle)
{
    MetalChunkRecords& records = Records();
    // The cast tests the stamp's top bit: 0x80000000 and above select the negative array, while 6
    // selects the even one and 7 the odd one.
    if ((int32_t)handle.frameStamp < 0)
        return records.negative;
    return records.byParity[handle.frameStamp & 1];
}

void MetalDynamicVBO::CloseDeviceChunk()
{
    m_Device.CloseSharedGeometryChunk();
}

void MetalDynamicVBO::NextFrame(uint32_t frameNumber)
{
    DynamicVBO::NextFrame(frameNumber);
    MetalChunkRecords& records = Records();
    // Parity records live until the next frame of the same parity: frame 8 frees what stamp 6
    // left, while the records of stamp 7 stay. Records with negative stamps go at every call.
    for (dynamic_array<MetalDynamicVBOChunk>* array : {&records.byParity[frameNumber & 1], &records.negative})
    {
        ReleaseRanges(*array);
        array->resize_uninitialized(0);
    }
}

DynamicVBOChunk* MetalDynamicVBO::GetChunkRecord(const DynamicVBOChunkHandle& handle, bool create)
{
    if (handle.chunkNumber == DynamicVBOChunkHandle::kNoChunk)
        return nullptr;
    dynamic_array<MetalDynamicVBOChunk>& records = RecordArrayFor(handle);
    if (handle.chunkNumber >= records.size())
    {
        if (!create)
            return nullptr;
        // Doubling keeps chunks numbered one after another from reallocating each time: from 64,
        // chunk 200 takes the capacity to 128 and then 256. Growth can move the records, so a
        // pointer from an earlier call must not be kept across a creating one.
        size_t capacity = records.capacity();
        if (capacity <= handle.chunkNumber)
        {
            while (capacity <= handle.chunkNumber)
                capacity = capacity == 0 ? 64 : capacity * 2;
            records.reserve(capacity);
        }
        // Numbers skipped on the way to this one get default records too.
        records.resize_initialized((size_t)handle.chunkNumber + 1, MetalDynamicVBOChunk());
    }
    return &records[handle.chunkNumber];
}

void* MetalDynamicVBO::AllocateVertexMemory(uint32_t bytes, const DynamicVBOChunkHandle& handle)
{
    // No record is created here: an unknown handle gets null and leaves the statistics untouched.
    MetalDynamicVBOChunk* record = static_cast<MetalDynamicVBOChunk*>(GetChunkRecord(handle, false));
    if (record == nullptr)
        return nullptr;
    // A handle asked again in one frame keeps its record: the old range goes.
    record->vertexRange.Release();
    record->vertexRange = MetalScratchAllocation();
    // The stride goes along with the request because DrawChunkRanges later expresses the offset as
    // a whole number of vertices.
    uint8_t* memory = m_Scratch.Allocate(bytes, &record->vertexRange, record->vertexStride);
    GfxDeviceStats& stats = m_Device.GetFrameStats();
    // The request is counted even if the scratch buffer returned null.
    stats.dynamicVertexAllocations += 1;
    stats.dynamicVertexBytes += bytes;
    return memory;
}

void* MetalDynamicVBO::AllocateIndexMemory(uint32_t bytes, const DynamicVBOChunkHandle& handle)
{
    MetalDynamicVBOChunk* record = static_cast<MetalDynamicVBOChunk*>(GetChunkRecord(handle, false));
    if (record == nullptr)
        return nullptr;
    record->indexRange.Release();
    record->indexRange = MetalScratchAllocation();
    uint8_t* memory = m_Scratch.Allocate(bytes, &record->indexRange, record->indexStride);
    GfxDeviceStats& stats = m_Device.GetFrameStats();
    stats.dynamicIndexAllocations += 1;
    stats.dynamicIndexBytes += bytes;
    return memory;
}

void MetalDynamicVBO::DrawChunkRanges(const DynamicVBOChunkHandle& handle, uint32_t shaderChannels,
                                      uint32_t formatChannels, VertexDeclaration* declaration,
                                      DrawBuffersRange* ranges, int count, uint32_t vertexStride, uint32_t indexStride)
{
    MetalDynamicVBOChunk* record = static_cast<MetalDynamicVBOChunk*>(GetChunkRecord(handle, false));
    // Without vertex memory nothing is drawn.
    if (record == nullptr || record->vertexRange.buffer == nullptr)
        return;
    const bool indexed = record->hasIndices && record->indexRange.buffer != nullptr;
    GfxBufferDesc desc;
    desc.size = record->vertexRange.size;
    desc.target = kGfxBufferTargetVertex;
    desc.usage = kGfxBufferUsageDynamic;
    BufferMetal vertices(nullptr, desc, nullptr, true);
    vertices.WrapRange(FromBufferStart(record->vertexRange));
    BufferMetal indices(nullptr, desc, nullptr, true);
    if (indexed)
        indices.WrapRange(FromBufferStart(record->indexRange));

    uint64_t used = 0;
    for (int i = 0; i < count; ++i)
    {
        // The caller's ranges are changed in place, so passing the same array twice would add the
        // offsets twice. With indices, baseVertex comes in as bytes and leaves as a vertex number:
        // range offset 4096, base 320 and stride 32 give 138.
        DrawBuffersRange& range = ranges[i];
        if (indexed)
        {
            range.firstIndexByte += record->indexRange.offset;
            range.baseVertex = DivideRoundingUp((uint64_t)record->vertexRange.offset + range.baseVertex, vertexStride);
        }
        else
            range.firstVertex = DivideRoundingUp((uint64_t)record->vertexRange.offset + range.firstVertex, vertexStride);
        // Counted from the buffer's start, as the rebased vertex numbers are: base 138 with 100
        // vertices makes 238 vertices for the default stream to cover.
        const uint64_t end = (uint64_t)range.firstVertex + range.baseVertex + range.vertexCount;
        if (end > used)
            used = end;
    }
    VertexStreamSource streams[kMaxVertexStreams] = {};
    streams[0] = VertexStreamSource{&vertices, vertexStride};
    int streamCount = 1;
    AddDefaultVertexStream(m_Device, streams, streamCount, (uint32_t)used, shaderChannels, formatChannels);
    // An index stride other than 4 is drawn as 16-bit.
    const int format = !indexed ? kIndexFormatNone : (indexStride == 4 ? kIndexFormat32 : kIndexFormat16);
    m_Device.DrawBuffers(indexed ? &indices : nullptr, format, streams, streamCount, ranges, count, declaration,
                         shaderChannels);
}
