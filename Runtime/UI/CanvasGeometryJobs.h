#pragma once
// The geometry build of one canvas as a job chain: items are prepared from
// the draw entries in parallel ranges and compacted, sorted and batched, and
// the device's asynchronous buffer write fills the canvas's one vertex
// buffer and one 16-bit index buffer. The main thread only schedules; the
// canvas's fence and upload handle say when the batches and buffers are
// complete.

#include "Runtime/UI/CanvasTypes.h"

namespace UI
{
struct CanvasGeometrySettings
{
    bool notWorldSpace = true;
    float bucketSize = 0.1f;
    int32_t canvasCellSize = 120;
    uint32_t channelFlags = 0; // 1 uv1, 2 uv2, 4 uv3, 8 normal, 16 tangent
};

// The mesh channel mask and vertex stride of the canvas vertex format.
uint32_t CanvasChannelMaskFromFlags(uint32_t channelFlags);
uint32_t CanvasVertexStride(uint32_t channelFlags);

// Sets the vertex layout and makes or keeps the buffers record.
void PrepareCanvasBuffers(CanvasBatchData& data, uint32_t vertexCount, uint32_t indexCount, uint32_t channelFlags);

// Whether materials are alive, asked of the object registry once for each
// run of one material id (a pass over items asks mostly the same).
class LiveMaterialCheck
{
public:
    bool IsLive(int32_t material);

private:
    int32_t m_Last = 0;
    bool m_LastLive = false;
};

// Fills one item from draw k of the entry; false when the item is not kept.
// `materials`, when given, answers whether its material is alive.
bool PrepareCanvasBatchItem(CanvasBatchItem& item, const CanvasDrawEntry& entry, int k, bool notWorldSpace,
                            LiveMaterialCheck* materials = nullptr);

void BuildCanvasGeometry(CanvasBatchData& data, int entryCount, const CanvasDrawEntry* entries, uint32_t vertexCount,
                         uint32_t indexCount, const CanvasGeometrySettings& settings, float canvasAlpha);

// Statistics of the builds (benchmarks and tests): buffer records made.
int GetCanvasBufferCreationCount();
} // namespace UI
