#pragma once
// Canvas batching: a depth pass over a grid gives every item a depth so that
// overlapping items that cannot share a draw call get different depths; the
// items are sorted by depth, material, texture and position; runs of one
// material become batches and runs inside them that share texture and
// clipping become draw calls with a property sheet each.

#include "Runtime/UI/CanvasTypes.h"

namespace UI
{
// 0 when the candidate may share the placed item's draw call, else why not:
// 1 not flat, 2 nested canvas, 4 material, 8 clip flag, 16 texture, 32
// alpha-only flag, 64 clip rectangle.
int32_t CanvasBatchItemsCompatible(const CanvasBatchItem& placed, const CanvasBatchItem& candidate);

// The grid cell of a box's larger side: trunc(min(|m| x f, 2147483520)).
int32_t CanvasCellSizeOfExtent(float largerSide, float bucketSize);

// The depth pass and the sort: order receives the count items' positions in
// order (the items themselves are never moved).
void SortCanvasBatchOrder(const CanvasBatchItem* items, int count, int32_t* order, int32_t cellSize);
// The same in working arrays the caller keeps.
void SortCanvasBatchOrder(const CanvasBatchItem* items, int count, int32_t* order, int32_t cellSize, CanvasSortScratch& scratch);
// The same, with sortedItems receiving copies of the items in order.
void SortCanvasBatchItems(const CanvasBatchItem* items, int count, CanvasBatchItem* sortedItems, int32_t cellSize);

// Batches and draw calls of the sorted items; ranges receives one record per
// item. The caller empties the batch list, the used count and the bounds.
void BuildCanvasBatches(CanvasBatchData& data, const CanvasBatchItem* sortedItems, CanvasGeometryRange* ranges, int count,
                        const float canvasColour[4]);
// The same over items[order[0]], items[order[1]], ...
void BuildCanvasBatches(CanvasBatchData& data, const CanvasBatchItem* items, const int32_t* order, CanvasGeometryRange* ranges, int count,
                        const float canvasColour[4]);

// The shader property ids of the UI module.
struct CanvasShaderProperties
{
    int32_t mainTex, alphaTex, mainTexTexelSize, textureSampleAdd, useClipRect, clipRect;
};
const CanvasShaderProperties& GetCanvasShaderProperties();
// Property ids live as long as the names' registry: made again whenever the
// UI classes start.
void InitializeCanvasShaderProperties();
} // namespace UI
