#pragma once
// Geometry that jobs write straight into device memory: buffer writes
// mapped per job, and dynamic-VBO chunks shared by the jobs of one call.

#include <cstdint>
#include <mutex>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/Jobs/JobTypes.h"

class GfxBuffer;

// One job of ScheduleBufferWriteJobs: the low 24 bits of the handle are its
// slot; the argument record receives the mapped pointers and byte counts.
struct GfxBufferWriteJobEntry
{
    uint32_t handle;
    struct GfxBufferWriteJobArgument* argument;
    GfxBuffer* vertexBuffer;
    int32_t vertexOffset;
    int32_t vertexBytes;
    GfxBuffer* indexBuffer;
    int32_t indexOffset;
    int32_t indexBytes;
};
static_assert(sizeof(GfxBufferWriteJobEntry) == 48, "buffer-write entries are 48 bytes");

struct GfxBufferWriteJobArgument
{
    void* vertices;
    void* indices;
    uint32_t vertexBytes;
    uint32_t indexBytes;
};

// One job of ScheduleDynamicVBOJobs: the counts and strides are the
// caller's, the output pointers are filled in.
struct GfxDynamicVBOJobHeader
{
    void* vertices;
    void* indices;
    int32_t vertexCount;
    int32_t indexCount;
    int32_t vertexStride;
    int32_t indexStride;
};
static_assert(sizeof(GfxDynamicVBOJobHeader) == 32, "dynamic-VBO job headers are 32 bytes");

// Called with the fence of the jobs a ScheduleDynamicVBOJobs call made.
typedef void (*GfxGeometryJobsAfterFunc)(const JobFence& fence);

struct GeometryJobSlot
{
    GfxBuffer* vertexBuffer = nullptr;
    GfxBuffer* indexBuffer = nullptr;
    uint32_t vertexBytes = 0;
    uint32_t indexBytes = 0;
    JobFence fence;
};

struct GeometryJobState
{
    dynamic_array<GeometryJobSlot> slots;
    std::recursive_mutex lock;
    DynamicVBOChunkHandle sharedChunk;
    uint32_t sharedVertexCount = 0;
    uint32_t sharedIndexCount = 0;
    JobFence sharedFence;
    int32_t sharedSerial = 0;
    int32_t chunksStarted = 0;
    int32_t chunksEnded = 0;
    // The job-handle allocator: a generation per slot (high 8 bits of a
    // handle) and whether the slot's handle is out.
    dynamic_array<uint8_t> generations;
    dynamic_array<uint8_t> inUse;

    explicit GeometryJobState(MemLabelId label) : slots(label), generations(label), inUse(label) {}
};
