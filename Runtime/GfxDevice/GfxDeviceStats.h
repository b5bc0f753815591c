#pragma once
// Counters of one rendered frame. The device layer writes the dynamic-batch
// counters, the set-pass calls and the statistics time; the backends add
// their draw counters and the buffer uploads. The layout is fixed: the threaded client copies whole
// records, and clearing and saving work on byte ranges of it.

#include <cstddef>
#include <cstdint>

struct GfxDeviceStats
{
    GfxDeviceStats();

    // Zeroes the counters that a new frame starts from; the limits block, the
    // timing fields and the two kept counters stay.
    void ResetFrame();
    // Statistics timing; several begin/end pairs in a frame add up.
    void BeginTiming();
    void EndTiming();
    // Copies the saved fields (everything but the limits block, the timing
    // start and the timing-active byte) from another record.
    void CopySavedFrom(const GfxDeviceStats& other);
    // The partial copy and clear of the client's snapshots: the counters at
    // 176-199 and the accumulated time.
    void CopyClientCounters(const GfxDeviceStats& other);
    void ClearClientCounters();
    // One upload of data into a GPU buffer: counted as a vertex upload when
    // the usage flags have bit 0, as an index upload when they have bit 1.
    void AddBufferUpload(uint32_t usageFlags, uint64_t bytes);

    // Draw counters the backends fill.
    int32_t drawCalls;                  // 0
    int32_t batches;                    // 4
    int32_t primitives;                 // 8
    int32_t triangles;                  // 12
    int32_t vertices;                   // 16
    int32_t dynamicVertexAllocations;   // 20
    int32_t dynamicIndexAllocations;    // 24
    int32_t keptCounter28;              // 28
    int32_t vertexUploads;              // 32
    int32_t indexUploads;               // 36
    int32_t counters40[6];              // 40
    int32_t dynamicBatches;             // 64
    int32_t dynamicBatchedMeshes;       // 68
    uint64_t dynamicBatchedPrimitives;  // 72
    uint64_t dynamicBatchedVertices;    // 80
    uint64_t dynamicVertexBytes;        // 88
    uint64_t dynamicIndexBytes;         // 96
    uint64_t vertexUploadBytes;         // 104
    uint64_t indexUploadBytes;          // 112
    uint64_t counters120[2];            // 120
    uint64_t setPassCalls;              // 136
    uint64_t counter144;                // 144
    uint64_t dynamicBatchingTicks;      // 152
    int32_t counter160;                 // 160
    int32_t keptCounter164;             // 164
    uint64_t counter168;                // 168
    int32_t counter176;                 // 176
    int32_t padding180;                 // 180
    uint64_t counter184;                // 184
    uint64_t counter192;                // 192
    int32_t limits[5];                  // 200: 64, 64, 4, 4, 4
    int32_t padding220;                 // 220
    uint64_t limitBytes;                // 224: 49152
    uint64_t limitReserved;             // 232: 0
    uint64_t counters240[8];            // 240
    double timingStart;                 // 304: seconds
    float accumulatedTime;              // 312: seconds
    int32_t keptValue316;               // 316
    uint8_t timingActive;               // 320
    uint8_t padding321[7];
};

static_assert(offsetof(GfxDeviceStats, dynamicIndexAllocations) == 24, "stats layout");
static_assert(offsetof(GfxDeviceStats, vertexUploads) == 32, "stats layout");
static_assert(offsetof(GfxDeviceStats, indexUploads) == 36, "stats layout");
static_assert(offsetof(GfxDeviceStats, dynamicVertexBytes) == 88, "stats layout");
static_assert(offsetof(GfxDeviceStats, vertexUploadBytes) == 104, "stats layout");
static_assert(offsetof(GfxDeviceStats, indexUploadBytes) == 112, "stats layout");
static_assert(offsetof(GfxDeviceStats, dynamicBatches) == 64, "stats layout");
static_assert(offsetof(GfxDeviceStats, setPassCalls) == 136, "stats layout");
static_assert(offsetof(GfxDeviceStats, dynamicBatchingTicks) == 152, "stats layout");
static_assert(offsetof(GfxDeviceStats, counter176) == 176, "stats layout");
static_assert(offsetof(GfxDeviceStats, limits) == 200, "stats layout");
static_assert(offsetof(GfxDeviceStats, counters240) == 240, "stats layout");
static_assert(offsetof(GfxDeviceStats, timingStart) == 304, "stats layout");
static_assert(offsetof(GfxDeviceStats, accumulatedTime) == 312, "stats layout");
static_assert(offsetof(GfxDeviceStats, timingActive) == 320, "stats layout");
static_assert(sizeof(GfxDeviceStats) == 328, "frame statistics are 328 bytes");
