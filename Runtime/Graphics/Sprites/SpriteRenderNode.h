#pragma once
// Drawing sprite render nodes. A sprite node carries references to the
// drawn render data's mesh and device buffers, the renderer colour, the
// flips and the mask interaction. One node draws through the dynamic vertex
// buffer with colour and flips baked into its vertices; a run of nodes that
// share a material pass is batched into one chunk (one draw call) within
// the batching limits; masks draw from the sprite's own device buffers.

#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"

struct MeshDeviceBuffers;
struct MeshSharedData;
struct MeshBuffers;
struct SubMeshDrawRange;
class ShaderPropertySheet;
class SpriteRenderData;
class RenderNodeReferenceReserve;
struct DeviceStencilState;

struct SpriteRenderNodeData
{
    MeshDeviceBuffers* deviceBuffers = nullptr; // one reference
    MeshSharedData* meshData = nullptr;         // one reference
    float color[4] = {1, 1, 1, 1};
    uint8_t flipX = 0;
    uint8_t flipY = 0;
    int32_t maskInteraction = 0;

    // Takes one reference to each record of the render data (from the
    // extraction job's reserve when one is given).
    void Fill(SpriteRenderData& renderData, const float colorRGBA[4], bool flipXValue, bool flipYValue, int mask,
              RenderNodeReferenceReserve* reserve = nullptr);
    // Drops both references.
    void Release();
};

// What drawing needs of a render node: its sprite data, world matrix and
// transform type, and the renderer's own property sheet (may be null).
struct SpriteDrawNode
{
    const SpriteRenderNodeData* data = nullptr;
    Matrix4x4f worldMatrix = Matrix4x4f(Matrix4x4f::kIdentity);
    int transformType = 0;
    const ShaderPropertySheet* customProperties = nullptr;
};

// Batching limits.
enum
{
    kSpriteBatchMaxVerticesPerSprite = 300,
    kSpriteBatchMaxVertexChannelProduct = 900,
    kSpriteBatchMaxIndicesPerSprite = 32000,
    kSpriteBatchMaxVertices = 65535,
    kSpriteBatchMaxIndices = 32000
};

// One node: the device's world matrix is the node's (set by the caller).
void DrawSpriteNodeSingle(const SpriteDrawNode& node, uint32_t passChannelMask);
// A run of nodes drawn with one material pass; `dynamicBatching` allows
// joining them into batches. Sets the node's world matrix itself.
void DrawSpriteNodeBatch(const SpriteDrawNode* nodes, const int* entries, int count, uint32_t passChannelMask,
                         bool dynamicBatching);
// The sprite's own device buffers for a draw of the pass's channels (the
// instanced and the mask path); false when they are not there.
bool GetSpriteNodeMeshBuffers(const SpriteRenderNodeData& data, uint32_t passChannelMask, MeshBuffers& out,
                              SubMeshDrawRange& range);

// The three mask-interaction stencil states (entry 0 is never applied).
const DeviceStencilState* GetMaskInteractionStencilState(int maskInteraction);
void CreateMaskInteractionStencilStates();
void ForgetMaskInteractionStencilStates();

// The render node queue's sprite kind: the node preparation for visible
// sprite renderers (job threads when their geometry is on the device, else
// the main thread) and the callbacks of a sprite node.
struct RenderNode;
class RenderNodeQueue;
struct RenderMultipleArgs;
int RegisterSpriteRenderNodePreparation();
void UnregisterSpriteRenderNodePreparation();
// Points the node at its record and sets its mesh id, flags and callbacks.
void AttachSpriteRenderNode(RenderNode& node, SpriteRenderNodeData& data, uint32_t meshID, int32_t batchFlags);
void SpriteRenderNodeDrawSingle(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t passState, uint32_t subMesh);
void SpriteRenderNodeDrawBatch(const RenderNodeQueue& queue, const RenderMultipleArgs& args, int32_t passState);
void SpriteRenderNodeCleanup(RenderNodeQueue& queue, uint32_t nodeIndex);

// Counters of the sprite drawing (tests and benchmarks).
struct SpriteDrawStats
{
    int singleDraws = 0;
    int batches = 0;
    int batchedSprites = 0;
};
SpriteDrawStats& GetSpriteDrawStats();
