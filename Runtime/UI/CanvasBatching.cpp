#include "Runtime/UI/CanvasBatching.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace UI
{
namespace
{
const float kInfinity = std::numeric_limits<float>::infinity();

using SortKey = CanvasSortKey;

// The four strict comparisons of CanvasRectsOverlap without a branch each:
// a's near form against b's far form.
inline bool RectsOverlap(const float (&nearForm)[4], const float (&farForm)[4])
{
    return (nearForm[0] < farForm[0]) & (nearForm[1] < farForm[1]) & (nearForm[2] < farForm[2]) & (nearForm[3] < farForm[3]);
}

// Positions are unique, so the sort's order is total and any sort gives the
// same sequence.
SortKey MakeSortKey(int32_t depth, int32_t material, int32_t texture, int32_t position)
{
    const uint64_t d = static_cast<uint32_t>(depth) ^ 0x80000000u;
    const uint64_t m = static_cast<uint32_t>(material) ^ 0x80000000u;
    return SortKey{d << 32 | m, static_cast<uint64_t>(static_cast<uint32_t>(texture)) << 32 | static_cast<uint32_t>(position)};
}

bool KeyLess(const SortKey& a, const SortKey& b)
{
    return a.high != b.high ? a.high < b.high : a.low < b.low;
}

// The grid is only a search structure: two overlapping rects always share
// a cell, whatever its size, and an item's depth (the largest over its
// cells of each cell's deepest overlapping entry, plus one for a clash
// there) is the largest over all its overlapping entries of their depth
// plus one for a clash, so no cell size changes a depth. Its cells are
// never larger than the given size but shrink to the items' mean size, so
// that a cell holds few entries to test. It spans the items' finite extent
// in at most kMaxCellsAcross cells a side; rects beyond it (non-finite
// ones) are clamped onto its border cells. A tiny bucket size or huge
// coordinates thus cannot make the pass hang.
const int32_t kMaxCellsAcross = 128;

// floor(v / c) without the int conversion overflowing on huge boxes, as
// v times 1 / c: a product rounds monotonically, and distinct floats stay
// distinct in a double's product, so two rects that overlap still share a
// cell (the only thing the grid needs), without a division's latency four
// times an item. Inside the clamp the truncation is exact (quotients past
// 2^53 are whole), so one step down for negative fractions gives the floor
// without a libm call.
int64_t CellIndex(float v, double inverseCell)
{
    const double q = static_cast<double>(v) * inverseCell;
    if (!(q == q))
        return 0;
    if (q >= 4e18)
        return static_cast<int64_t>(4e18);
    if (q <= -4e18)
        return static_cast<int64_t>(-4e18);
    const int64_t t = static_cast<int64_t>(q);
    return static_cast<double>(t) > q ? t - 1 : t;
}

class DepthGrid
{
public:
    DepthGrid(const CanvasBatchItem* items, int count, int32_t cellSize, CanvasSortScratch& scratch)
        : m_Heads(scratch.heads), m_Nodes(scratch.nodes), m_Placed(scratch.placed)
    {
        double lo[2] = {0, 0}, hi[2] = {0, 0};
        double sizes = 0;
        int finite = 0;
        for (int i = 0; i < count; ++i)
        {
            const CanvasRectForms& r = items[i].rect;
            const double box[4] = {r.nearForm[0], r.nearForm[1], -r.nearForm[2], -r.nearForm[3]};
            if (!std::isfinite(box[0]) || !std::isfinite(box[1]) || !std::isfinite(box[2]) || !std::isfinite(box[3]))
                continue;
            for (int a = 0; a < 2; ++a)
            {
                lo[a] = finite ? std::min(lo[a], box[a]) : box[a];
                hi[a] = finite ? std::max(hi[a], box[a + 2]) : box[a + 2];
            }
            sizes += std::max(box[2] - box[0], box[3] - box[1]);
            ++finite;
        }
        const double extent = std::max(hi[0] - lo[0], hi[1] - lo[1]);
        const double cell = finite ? std::min(static_cast<double>(cellSize), sizes / finite) : static_cast<double>(cellSize);
        m_InverseCell = 1.0 / std::max({1.0, cell, extent / kMaxCellsAcross});
        for (int a = 0; a < 2; ++a)
        {
            m_Origin[a] = CellIndex(static_cast<float>(lo[a]), m_InverseCell);
            m_Size[a] = static_cast<int32_t>(std::max<int64_t>(1, -CellIndex(static_cast<float>(-hi[a]), m_InverseCell) - m_Origin[a]));
        }
        m_Heads.resize_uninitialized(static_cast<size_t>(m_Size[0]) * m_Size[1]);
        m_Placed.resize_uninitialized(static_cast<size_t>(count));
        // An item of the mean size covers up to four cells.
        m_Nodes.reserve(static_cast<size_t>(count) * 4);
        Clear();
    }
    void Clear()
    {
        std::fill(m_Heads.begin(), m_Heads.end(), -1);
        m_Nodes.clear();
    }
    // The cells [x0, x1) × [y0, y1) the rect covers, within the grid.
    void CellsOf(const CanvasRectForms& rect, int32_t range[4]) const
    {
        for (int a = 0; a < 2; ++a)
        {
            const int64_t first = CellIndex(rect.nearForm[a], m_InverseCell) - m_Origin[a];
            const int64_t end = -CellIndex(rect.nearForm[a + 2], m_InverseCell) - m_Origin[a];
            range[a] = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(first, m_Size[a] - 1)));
            range[a + 2] = static_cast<int32_t>(std::max<int64_t>(range[a] + 1, std::min<int64_t>(end, m_Size[a])));
        }
    }
    int32_t Head(int32_t x, int32_t y) const { return m_Heads[static_cast<size_t>(y) * m_Size[0] + x]; }
    const CanvasGridNode& Node(int32_t i) const { return m_Nodes[static_cast<size_t>(i)]; }
    const CanvasGridItem& Placed(int32_t itemIndex) const { return m_Placed[static_cast<size_t>(itemIndex)]; }
    // The item's record, before it joins its cells.
    void Place(int32_t itemIndex, int32_t depth, const CanvasBatchItem& item)
    {
        CanvasGridItem& p = m_Placed[static_cast<size_t>(itemIndex)];
        std::copy(item.rect.nearForm, item.rect.nearForm + 4, p.nearForm);
        p.depth = depth;
        p.material = item.material;
        p.texture = item.texture;
        p.clipEnabled = item.clipEnabled;
        p.alphaOnly = item.alphaOnly;
    }
    void Add(int32_t x, int32_t y, int32_t itemIndex)
    {
        int32_t& head = m_Heads[static_cast<size_t>(y) * m_Size[0] + x];
        m_Nodes.push_back(CanvasGridNode{itemIndex, head});
        head = static_cast<int32_t>(m_Nodes.size() - 1);
    }

private:
    double m_InverseCell;
    int64_t m_Origin[2];
    int32_t m_Size[2];
    dynamic_array<int32_t>& m_Heads;
    dynamic_array<CanvasGridNode>& m_Nodes;
    dynamic_array<CanvasGridItem>& m_Placed;
};

int32_t CellDepth(const DepthGrid& grid, int32_t x, int32_t y, const CanvasBatchItem& item, const CanvasBatchItem* items)
{
    int32_t deepest = -1;
    bool incompatible = false;
    for (int32_t n = grid.Head(x, y); n >= 0; n = grid.Node(n).next)
    {
        const int32_t placed = grid.Node(n).item;
        const CanvasGridItem& entry = grid.Placed(placed);
        if (!RectsOverlap(entry.nearForm, item.rect.farForm))
            continue;
        // The item is flat and no nested canvas (the pass keeps others out
        // of the grid): CanvasBatchItemsCompatible's remaining tests.
        const bool clash = entry.material != item.material || entry.clipEnabled != item.clipEnabled || entry.texture != item.texture ||
                           entry.alphaOnly != item.alphaOnly ||
                           (entry.clipEnabled && CanvasBatchItemsCompatible(items[placed], item) != 0);
        if (entry.depth > deepest)
        {
            deepest = entry.depth;
            incompatible = clash;
        }
        else if (entry.depth == deepest)
            incompatible = incompatible || clash;
    }
    return deepest < 0 ? 0 : deepest + (incompatible ? 1 : 0);
}

bool ClipRectsEqual(const Rectf& a, const Rectf& b)
{
    return std::fabs(a.x - b.x) <= 0.000001f && std::fabs(a.y - b.y) <= 0.000001f && std::fabs(a.width - b.width) <= 0.000001f &&
           std::fabs(a.height - b.height) <= 0.000001f;
}

// Whether the item may join the draw call begun by first.
bool JoinsDrawCall(const CanvasBatchItem& first, const CanvasBatchItem& item)
{
    return !item.nestedCanvas && item.material == first.material && item.clipEnabled == first.clipEnabled &&
           item.texture == first.texture && item.alphaOnly == first.alphaOnly &&
           (!first.clipEnabled || ClipRectsEqual(item.clipRect, first.clipRect));
}

float ByteChannel(float v)
{
    const float clamped = std::max(0.0f, std::min(1.0f, v));
    return static_cast<float>(static_cast<int>(clamped * 255.0f + 0.5f)) / 255.0f;
}

void PrepareSheet(CanvasDrawCall& call, const CanvasBatchItem& first)
{
    if (call.properties == nullptr)
        call.properties = VELMO_NEW(ShaderPropertySheet, kMemShader, kMemShader);
    else if (call.properties->GetRefCount() >= 2)
    {
        // A batch renderer of an earlier frame still draws with it.
        call.properties->Release();
        call.properties = VELMO_NEW(ShaderPropertySheet, kMemShader, kMemShader);
    }
    else
        call.properties->Clear(true);
    const CanvasShaderProperties& ids = GetCanvasShaderProperties();
    ShaderPropertySheet& sheet = *call.properties;
    sheet.ReserveProperties(6);
    sheet.SetTextureWithID(ids.mainTex, first.texture, 2, 0);
    sheet.SetVector(ids.mainTexTexelSize, first.texelSize.GetPtr(), 0);
    sheet.SetTextureWithID(ids.alphaTex, first.alphaTexture, 2, 0);
    const float add[4] = {first.alphaOnly ? 1.0f : 0.0f, first.alphaOnly ? 1.0f : 0.0f, first.alphaOnly ? 1.0f : 0.0f, 0.0f};
    sheet.SetVector(ids.textureSampleAdd, add, 0);
    sheet.SetFloat(ids.useClipRect, 0, first.clipEnabled ? 1.0f : 0.0f);
    const Rectf& r = first.clipRect;
    const float clip[4] = {first.clipEnabled ? r.x : -kInfinity, first.clipEnabled ? r.y : -kInfinity,
                           first.clipEnabled ? r.x + r.width : kInfinity, first.clipEnabled ? r.y + r.height : kInfinity};
    sheet.SetVector(ids.clipRect, clip, 0);
}

// The canvas's share of every drawn colour: its 8-bit channels, in linear
// space when the player renders linear (alpha never converted).
struct CanvasColourFactor
{
    float channel[4];

    CanvasColourFactor(const float canvas[4], bool linear)
    {
        for (int i = 0; i < 4; ++i)
        {
            const float c = ByteChannel(canvas[i]);
            channel[i] = linear && i < 3 ? GammaToLinearSpace(c) : c;
        }
    }
};

// The drawn colour: the canvas's factor times the item's colour (linear
// when the player renders linear); alpha times the inherited alpha.
void ItemColour(const CanvasColourFactor& canvas, const CanvasBatchItem& item, bool linear, float out[4])
{
    const float rgb[3] = {item.color.r, item.color.g, item.color.b};
    for (int i = 0; i < 3; ++i)
        out[i] = canvas.channel[i] * (linear ? GammaToLinearSpace(rgb[i]) : rgb[i]);
    out[3] = canvas.channel[3] * item.color.a * item.inheritedAlpha;
}
} // namespace

void SetCanvasRectForms(CanvasRectForms& forms, const MinMaxAABB& box)
{
    forms.nearForm[0] = box.m_Min.x;
    forms.nearForm[1] = box.m_Min.y;
    forms.nearForm[2] = -box.m_Max.x;
    forms.nearForm[3] = -box.m_Max.y;
    forms.farForm[0] = box.m_Max.x;
    forms.farForm[1] = box.m_Max.y;
    forms.farForm[2] = -box.m_Min.x;
    forms.farForm[3] = -box.m_Min.y;
}

bool CanvasRectsOverlap(const CanvasRectForms& a, const CanvasRectForms& b)
{
    // a.xmin < b.xmax, a.ymin < b.ymax, b.xmin < a.xmax, b.ymin < a.ymax as
    // one four-lane comparison of a's near form against b's far form.
    return RectsOverlap(a.nearForm, b.farForm);
}

namespace
{
CanvasShaderProperties s_Properties = {-1, -1, -1, -1, -1, -1};
}

void InitializeCanvasShaderProperties()
{
    s_Properties = {FastPropertyName("_MainTex").index,           FastPropertyName("_AlphaTex").index,
                    FastPropertyName("_MainTex_TexelSize").index, FastPropertyName("_TextureSampleAdd").index,
                    FastPropertyName("_UseClipRect").index,       FastPropertyName("_ClipRect").index};
}

const CanvasShaderProperties& GetCanvasShaderProperties()
{
    if (s_Properties.mainTex < 0)
        InitializeCanvasShaderProperties();
    return s_Properties;
}

int32_t CanvasBatchItemsCompatible(const CanvasBatchItem& placed, const CanvasBatchItem& candidate)
{
    if (&placed == &candidate)
        return 0;
    if (!candidate.flat)
        return 1;
    if (candidate.nestedCanvas)
        return 2;
    if (placed.material != candidate.material)
        return 4;
    if (placed.clipEnabled != candidate.clipEnabled)
        return 8;
    if (placed.texture != candidate.texture)
        return 16;
    if (placed.alphaOnly != candidate.alphaOnly)
        return 32;
    if (placed.clipEnabled && !ClipRectsEqual(placed.clipRect, candidate.clipRect))
        return 64;
    return 0;
}

int32_t CanvasCellSizeOfExtent(float largerSide, float bucketSize)
{
    // A damaged stored bucket size may be negative: no cell is smaller than 0.
    const float value = std::max(0.0f, std::min(std::fabs(largerSide) * bucketSize, 2147483520.0f));
    return value == value ? static_cast<int32_t>(value) : 0;
}

void SortCanvasBatchOrder(const CanvasBatchItem* items, int count, int32_t* order, int32_t cellSize)
{
    CanvasSortScratch scratch(kMemTempJobAlloc);
    SortCanvasBatchOrder(items, count, order, cellSize, scratch);
}

void SortCanvasBatchOrder(const CanvasBatchItem* items, int count, int32_t* order, int32_t cellSize, CanvasSortScratch& scratch)
{
    if (count <= 0)
        return;
    dynamic_array<SortKey>& keys = scratch.keys;
    keys.resize_uninitialized(static_cast<size_t>(count));
    DepthGrid grid(items, count, cellSize, scratch);
    int32_t baseDepth = 0;
    int32_t maxDepth = 0;
    bool inRun = false;
    for (int i = 0; i < count; ++i)
    {
        const CanvasBatchItem& item = items[i];
        if (!item.flat || item.nestedCanvas)
        {
            // Each of a run of such items lies above everything before it.
            keys[static_cast<size_t>(i)] = MakeSortKey(++maxDepth, item.material, item.texture, i);
            inRun = true;
            continue;
        }
        if (inRun)
        {
            grid.Clear();
            baseDepth = maxDepth + 1;
            inRun = false;
        }
        int32_t cells[4];
        grid.CellsOf(item.rect, cells);
        // Each cell is read before the item joins it, and the item's own
        // record is read only by later items.
        int32_t depth = 0;
        for (int32_t y = cells[1]; y < cells[3]; ++y)
            for (int32_t x = cells[0]; x < cells[2]; ++x)
            {
                depth = std::max(depth, CellDepth(grid, x, y, item, items));
                grid.Add(x, y, i);
            }
        grid.Place(i, depth, item);
        depth += baseDepth;
        keys[static_cast<size_t>(i)] = MakeSortKey(depth, item.material, item.texture, i);
        maxDepth = std::max(maxDepth, depth);
    }
    // Through a lambda, so that the comparison inlines into the sort.
    std::sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) { return KeyLess(a, b); });
    for (int i = 0; i < count; ++i)
        order[i] = static_cast<int32_t>(static_cast<uint32_t>(keys[static_cast<size_t>(i)].low));
}

void SortCanvasBatchItems(const CanvasBatchItem* items, int count, CanvasBatchItem* sortedItems, int32_t cellSize)
{
    if (count <= 0)
        return;
    dynamic_array<int32_t> order(kMemTempJobAlloc);
    order.resize_uninitialized(static_cast<size_t>(count));
    SortCanvasBatchOrder(items, count, order.data(), cellSize);
    for (int i = 0; i < count; ++i)
        sortedItems[i] = items[order[static_cast<size_t>(i)]];
}

namespace
{
// The sorted items in place, or the items through their order.
struct InPlace
{
    const CanvasBatchItem* items;
    const CanvasBatchItem& operator[](int p) const { return items[p]; }
};
struct ThroughOrder
{
    const CanvasBatchItem* items;
    const int32_t* order;
    const CanvasBatchItem& operator[](int p) const { return items[order[p]]; }
};

template<class Sorted>
void BuildBatchesOf(CanvasBatchData& data, const Sorted& sortedItems, CanvasGeometryRange* ranges, int count, const float canvasColour[4])
{
    const bool linear = IsSheetLinearColorSpace();
    const CanvasColourFactor canvas(canvasColour, linear);
    uint32_t V = 0, I = 0;
    int p = 0;
    while (p < count)
    {
        const CanvasBatchItem& head = sortedItems[p];
        if (head.nestedCanvas)
        {
            data.batches.push_back(CanvasBatch{1, 0, data.usedDrawCalls, 0});
            ranges[p].meshData = nullptr;
            ranges[p].drawn = 0;
            ++p;
            continue;
        }
        CanvasBatch batch = {0, head.material, data.usedDrawCalls, 0};
        int end = p;
        while (end < count && !sortedItems[end].nestedCanvas && sortedItems[end].material == head.material)
            ++end;
        while (p < end)
        {
            if (data.usedDrawCalls == static_cast<int32_t>(data.drawCalls.size()))
            {
                CanvasDrawCall slot;
                slot.range.topology = -1;
                data.drawCalls.push_back(slot);
            }
            CanvasDrawCall& call = data.drawCalls[static_cast<size_t>(data.usedDrawCalls++)];
            const CanvasBatchItem& first = sortedItems[p];
            PrepareSheet(call, first);
            call.range = DrawBuffersRange();
            call.range.topology = kPrimitiveTriangles;
            call.range.firstIndexByte = 2 * I;
            call.range.baseVertex = V;
            const int begin = p;
            while (p < end && (p == begin || JoinsDrawCall(first, sortedItems[p])))
            {
                const CanvasBatchItem& item = sortedItems[p];
                CanvasGeometryRange& range = ranges[p];
                // The entry's mesh, which the entry keeps while the chain runs.
                range.meshData = item.meshData;
                if (!item.drawable)
                {
                    range.drawn = 0;
                    ++p;
                    continue;
                }
                // An item that alone reaches the 16-bit limit cannot be drawn:
                // it is skipped (left to the caller's warning) instead of
                // ending draw calls before itself forever.
                if (item.subMesh.vertexCount >= kMaxCanvasDrawCallVertices)
                {
                    range.drawn = 0;
                    ++p;
                    continue;
                }
                if (V - call.range.baseVertex + item.subMesh.vertexCount >= kMaxCanvasDrawCallVertices)
                    break;
                range.firstVertex = item.subMesh.firstVertex;
                range.vertexCount = item.subMesh.vertexCount;
                range.firstIndexByte = item.subMesh.firstByte;
                range.indexCount = item.subMesh.indexCount;
                range.matrix = item.localToCanvas;
                range.baseVertex = call.range.baseVertex;
                range.drawn = 1;
                ItemColour(canvas, item, linear, range.color);
                V += item.subMesh.vertexCount;
                I += item.subMesh.indexCount;
                data.bounds.Encapsulate(item.bounds);
                ++p;
            }
            call.range.vertexCount = V - call.range.baseVertex;
            call.range.indexCount = I - call.range.firstIndexByte / 2;
            ++batch.drawCallCount;
        }
        data.batches.push_back(batch);
    }
}
} // namespace

void BuildCanvasBatches(CanvasBatchData& data, const CanvasBatchItem* sortedItems, CanvasGeometryRange* ranges, int count,
                        const float canvasColour[4])
{
    BuildBatchesOf(data, InPlace{sortedItems}, ranges, count, canvasColour);
}

void BuildCanvasBatches(CanvasBatchData& data, const CanvasBatchItem* items, const int32_t* order, CanvasGeometryRange* ranges, int count,
                        const float canvasColour[4])
{
    BuildBatchesOf(data, ThroughOrder{items, order}, ranges, count, canvasColour);
}
} // namespace UI
