#pragma once
// A canvas's element list: renderer slots attached to its render data, the
// gathering that rebuilds the list from the transform hierarchy (a nested
// canvas becomes one marker entry), the order indices that give every
// element its global drawing position, and the per-frame update of a canvas
// and its children that copies dirty renderers and starts a re-batch.

#include "Runtime/UI/CanvasTypes.h"

namespace UI
{
class Canvas;

void AttachRendererSlot(CanvasRendererSlot& slot, CanvasRenderData& data);
void DetachRendererSlot(CanvasRendererSlot& slot, CanvasRenderData* data);
void ClearRenderData(CanvasRenderData& data);
void ReleaseRenderData(CanvasRenderData& data);

// The gathering, run by UpdateCanvas on the re-gather bit.
void GatherCanvasElements(Canvas& canvas);
// Whether child a sorts before child b among their parent's children.
bool ChildCanvasLess(const Canvas* a, const Canvas* b);
void UpdateCanvas(Canvas& canvas, bool placeRoot);
const MinMaxAABB& GetCanvasBounds(Canvas& canvas);

// The transform systems of canvases (moves 7, sibling order 32).
int GetCanvasMoveSystem();
int GetCanvasOrderSystem();
} // namespace UI
