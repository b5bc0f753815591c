#pragma once
// Drawing a run of mesh nodes that share a pass with few draw calls:
// consecutive index ranges of one static batch merge into one draw, and
// small meshes are transformed to world space on job threads into one
// dynamic-buffer chunk drawn at once (dynamic batching).

#include <cstdint>

#include "Runtime/GfxDevice/DynamicBatching.h"

struct BatchRendererEntry;
struct MeshSharedData;
struct RenderMultipleArgs;
class RenderNodeQueue;

enum
{
    kDynamicBatchMaxMeshVertices = 300,
    kDynamicBatchMaxMeshAttributes = 900,
    kDynamicBatchMaxVertices = 65535,
    kDynamicBatchMaxIndices = 32000,
    kDynamicBatchMeshesPerJob = 64,
    kStaticBatchMaxIndices = 0x60000
};

// Colour and texture-coordinate bits (2 to 6) filled from the lowest set to
// the highest set, so meshes using other uv sets share a batch.
uint32_t WidenChannelMask(uint32_t mask);
bool IsDynamicBatchable(const MeshSharedData& mesh, uint32_t channelMask, uint32_t vertexCount, bool extraFlag);
bool HaveSameChannelFormats(const MeshSharedData& mesh, uint32_t channelMask, const MeshSharedData& reference);
// Position, normal and tangent as floats in the first stream, and whole
// vertices a multiple of 4 bytes.
bool HasPackedVertexLayout(const MeshSharedData& mesh);

// The batch callback of mesh nodes: static batches, dynamic batches, and
// single nodes through their own callback.
void RenderMeshBatch(const RenderNodeQueue& queue, const RenderMultipleArgs& args, int32_t passState);

struct MeshBatchingStats
{
    int staticBatches = 0;
    int dynamicBatches = 0;
    int dynamicBatchedMeshes = 0;
    int singleDraws = 0;
};
MeshBatchingStats& GetMeshBatchingStats();
