#pragma once
// The records a canvas draws from: one draw entry per UI element (and per
// nested-canvas marker) in its render data, the renderers' slots that own
// entries, the items and keys of a batch build, and the batches, draw calls
// and shared GPU geometry a build leaves in the canvas's batch data.

#include <cstdint>

#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector4.h"

class MeshVertexFormat;
class ShaderPropertySheet;

namespace UI
{
class Canvas;
struct CanvasRenderData;

enum
{
    kMaxCanvasDraws = 8,
    // A draw call's vertices stay below this, so 16-bit indices reach them.
    kMaxCanvasDrawCallVertices = 65536
};

// Render-data flags.
enum : uint16_t
{
    kCanvasRebatch = 0x2,
    kCanvasRegather = 0x4,
    kCanvasRebatchAndRegather = kCanvasRebatch | kCanvasRegather
};

// The (xmin, ymin, -xmax, -ymax) and (xmax, ymax, -xmin, -ymin) forms of a
// rectangle: two rectangles overlap when every lane of one's near form is
// below the other's far form.
struct CanvasRectForms
{
    float nearForm[4];
    float farForm[4];
};
void SetCanvasRectForms(CanvasRectForms& forms, const MinMaxAABB& box);
bool CanvasRectsOverlap(const CanvasRectForms& a, const CanvasRectForms& b);

// One element (or nested-canvas marker) as its canvas draws it.
struct CanvasDrawEntry
{
    int32_t materials[kMaxCanvasDraws];
    SubMesh subMeshes[kMaxCanvasDraws];
    int32_t drawCount;
    int32_t textureID;
    int32_t alphaTextureID;
    Vector4f mainTexelSize;
    MeshSharedData* meshData; // a counted reference, or null
    int32_t entryIndex;
    Matrix4x4f localToCanvas;
    MinMaxAABB meshBounds;
    MinMaxAABB canvasBounds;
    CanvasRectForms rect;
    ColorRGBAf color;
    float groupAlpha;
    Rectf clipRect;
    uint8_t alphaOnly;
    uint8_t clipEnabled;
    uint8_t nestedCanvas;
    uint8_t flat;
    uint8_t cull;

    // Everything zero but an identity matrix, empty boxes, white, alpha 1
    // and the flat flag.
    CanvasDrawEntry();
    // Drops the mesh-data reference.
    void ReleaseMesh();
};

// A renderer's hold on one entry of a canvas's render data.
struct CanvasRendererSlot
{
    CanvasRenderData* owner = nullptr;
    int32_t entryIndex = -1;
    int32_t slotPosition = -1;
    int32_t orderIndex = -1;
};

struct CanvasRenderData
{
    Matrix4x4f rootWorldToLocal;
    dynamic_array<CanvasRendererSlot*> slots;
    dynamic_array<CanvasDrawEntry> entries;
    uint32_t vertexTotal = 0;
    uint32_t indexTotal = 0;
    uint16_t flags = 0;
    Canvas* canvas = nullptr; // the canvas holding this record

    CanvasRenderData();
    // Appends a default entry (capacity doubling from 1).
    CanvasDrawEntry& AppendEntry();
};

// One (entry, material slot) pair a build batches.
struct CanvasBatchItem
{
    int32_t material;
    int32_t texture;
    int32_t alphaTexture;
    Vector4f texelSize;
    MeshSharedData* meshData;
    SubMesh subMesh;
    int32_t itemIndex;
    Matrix4x4f localToCanvas;
    CanvasRectForms rect;
    MinMaxAABB bounds;
    ColorRGBAf color;
    float inheritedAlpha;
    Rectf clipRect;
    uint8_t alphaOnly;
    uint8_t clipEnabled;
    uint8_t nestedCanvas;
    uint8_t flat;
    uint8_t drawable;
};


struct CanvasBatch
{
    uint8_t nestedCanvas;
    int32_t material;
    int32_t firstDrawCall;
    int32_t drawCallCount;
};

struct CanvasDrawCall
{
    ShaderPropertySheet* properties = nullptr; // counted
    DrawBuffersRange range;
};

// What the vertex and index copy of a build reads per sorted item.
struct CanvasGeometryRange
{
    MeshSharedData* meshData;
    uint32_t firstVertex;
    uint32_t vertexCount;
    uint32_t firstIndexByte;
    uint32_t indexCount;
    Matrix4x4f matrix;
    float color[4];
    uint32_t baseVertex;
    uint8_t drawn;
};

// A placed item as the depth grid holds it, once however many cells it
// covers: its rectangle's near form (all an overlap test reads of it) and
// the fields the compatibility test reads, so that testing an overlap never
// reaches back into the item array (only items with clipping, whose
// rectangles are compared too).
struct CanvasGridItem
{
    float nearForm[4];
    int32_t depth;
    int32_t material;
    int32_t texture;
    uint8_t clipEnabled;
    uint8_t alphaOnly;
};

// One placed item in one cell: the cells' lists run through these.
struct CanvasGridNode
{
    int32_t item;
    int32_t next; // the cell's next node, or -1
};

// The sort's order (depth, material, texture as unsigned, position) as two
// unsigned words.
struct CanvasSortKey
{
    uint64_t high;
    uint64_t low;
};

// The depth pass's and the sort's working arrays.
struct CanvasSortScratch
{
    dynamic_array<CanvasSortKey> keys;
    dynamic_array<int32_t> heads;
    dynamic_array<CanvasGridNode> nodes;
    dynamic_array<CanvasGridItem> placed;

    explicit CanvasSortScratch(MemLabelId label) : keys(label), heads(label), nodes(label), placed(label) {}
};

struct CanvasBatchData
{
    dynamic_array<CanvasBatch> batches;
    dynamic_array<CanvasDrawCall> drawCalls;
    int32_t usedDrawCalls = 0;
    MinMaxAABB bounds;
    CanvasBatchGeometry* buffers = nullptr; // counted
    uint32_t channelMask = 0;
    MeshVertexFormat* vertexFormat = nullptr;
    uint32_t stride = 0;
    JobFence fence;
    uint32_t uploadHandle = 0;
    // Batch renderers of this frame that hold the buffers.
    CanvasBatchUsers users;
    // The geometry build's working arrays (the prepared items, their sorted
    // order, the ranges the writer reads), kept from one build to the next:
    // a build starts only once the one before it has written.
    dynamic_array<CanvasBatchItem, 16> buildItems;
    dynamic_array<int32_t> buildOrder;
    dynamic_array<CanvasGeometryRange, 16> buildRanges;
    // Kept too: arrays made afresh each build were written to memory the
    // caches had not seen, a miss on every line.
    CanvasSortScratch sortScratch;

    CanvasBatchData();
    ~CanvasBatchData() { Release(); }
    CanvasBatchData(const CanvasBatchData&) = delete;
    CanvasBatchData& operator=(const CanvasBatchData&) = delete;
    // Waits for the job chain and the upload, then frees sheets, buffers
    // and arrays.
    void Release();
};

// Waits for the canvas's job chain, then finishes its buffer upload.
void WaitForCanvasBatchData(CanvasBatchData& data);
} // namespace UI
