#pragma once
// Filling instancing constant buffers from property sheets and drawing a
// mesh instanced in groups of at most a layout's maximum.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;
class InstancingLayout;
class ShaderPropertySheet;
struct JobFence;

// The bytes each of the layout's buffers needs for n instances, and the
// size each is registered with (rounded as the support flags say).
void ComputeInstancedBufferSizes(const InstancingLayout& layout, uint32_t n, dynamic_array<uint32_t>& byteSizes, dynamic_array<uint64_t>& keys);

// Writes instances first .. first + count - 1 into the buffers (one
// destination per layout buffer, element 0 at the destination): the
// per-instance matrices for the matrix built-ins, every other entry from
// the per-draw sheet's arrays, else the default sheet's value, else zeros.
void FillInstancedFromSheet(const InstancingLayout& layout, uint8_t* const* destinations, uint32_t first, uint32_t count,
                            const ShaderPropertySheet* perDraw, const ShaderPropertySheet* defaults, const float* matrices);

// The sheet path of instanced drawing: "velmo_ObjectToWorldArray" of the
// sheet gives the instance count and matrices; ordinary uniforms are set
// through the device's properties. Answers the number of draws issued.
int DrawInstancedFromSheet(GfxDevice& device, const InstancingLayout& layout, const ShaderPropertySheet& perDraw, GfxBuffer* indexBuffer,
                           const VertexStreamSource* streams, int streamCount, const DrawBuffersRange& range, VertexDeclaration* declaration,
                           uint32_t channels);

// Fills the buffers for one default instance (zeros, identity matrix),
// sized for the layout's maximum; false unless the layout is of dynamic size.
bool PrewarmInstancedBuffers(GfxDevice& device, const InstancingLayout& layout);

// ---- The renderer path: a batch of render nodes sharing one pass.

// The fields of a render node the renderer path reads.
struct InstancedNodeView
{
    const float* objectToWorld = nullptr; // 16 floats
    uint8_t flags = 0;                    // bit 2: negative scale
    const ShaderPropertySheet* customProperties = nullptr;
    float lodFade = 0.0f;
    uint32_t customPropertiesHash = 0; // layout hash of customProperties
    uint32_t meshKey = 0;
    const void* rendererData = nullptr;
    // Sprite renderers only: the colour (4 floats) directly followed by the
    // flip bytes (x, y); null for every other renderer.
    const float* spriteColor = nullptr;
    int32_t rendererInstanceID = 0;
};

enum { kInstancedNodeNegativeScale = 1 << 2 };

// One object of a batch: a node of the queue and the sub-mesh it draws.
struct InstancedBatchEntry
{
    uint32_t nodeIndex;
    uint32_t subMeshIndex;
};

// The render-node queue as this layer sees it. The reader runs on the fill
// job's thread too, so it only reads; the queue keeps each fill's fence
// (keepFence) so its nodes outlive the job.
struct InstancedNodeSource
{
    const void* nodes = nullptr;
    void (*readNode)(const void* nodes, uint32_t nodeIndex, InstancedNodeView& view) = nullptr;
    void (*keepFence)(void* owner, const JobFence& fence) = nullptr;
    void* fenceOwner = nullptr;
};

// The mesh buffers of one sub-mesh, filled by the renderer's set-up.
struct InstancedMeshDraw
{
    GfxBuffer* indexBuffer = nullptr;
    VertexStreamSource streams[kMaxVertexStreams] = {};
    int streamCount = 0;
    DrawBuffersRange range;
    VertexDeclaration* declaration = nullptr;
};
typedef bool (*InstancedMeshSetup)(const void* rendererData, uint32_t channels, uint32_t subMeshIndex, InstancedMeshDraw& draw);

// Writes instances 0 .. count - 1 of the batch into the buffers: built-in
// values from the nodes, ordinary properties from each renderer's own sheet,
// else the default sheet, else zeros.
void FillInstancedFromRenderers(const InstancingLayout& layout, uint8_t* const* destinations, const InstancedNodeSource& source,
                                const InstancedBatchEntry* batch, uint32_t count, const ShaderPropertySheet* defaults);

// Draws the batch in runs of one mesh and sub-mesh, filling the buffers
// once per group of at most the layout's maximum instances (a job per fill).
// Answers the number of draws issued.
int DrawInstancedBatch(GfxDevice& device, const InstancingLayout& layout, const InstancedNodeSource& source,
                       const InstancedBatchEntry* batch, uint32_t count, uint32_t channels, InstancedMeshSetup setup);
