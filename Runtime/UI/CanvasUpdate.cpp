/*
 * Brings a canvas tree up to date for drawing: takes transform changes, regathers elements when
 * flagged, syncs changed renderers and calls the geometry build, canvas by canvas from the parent
 * down. The regather and rebatch flags on the render data connect the steps: attaching, detaching
 * and moving raise them, and the gather and the build lower them. A gather lays out draw entries
 * in hierarchy order, with markers where nested canvases draw, then numbers the renderers across
 * the whole sorting tree.
 */
#include "Runtime/UI/CanvasUpdate.h"

#include <algorithm>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGeometryJobs.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"

namespace UI
{
namespace
{
// Holds the child's place among the parent's entries. The box is the child's rectangle carried
// into the parent's space; without a RectTransform it stays empty.
void AppendMarker(Canvas& parent, Canvas& child)
{
    CanvasRenderData& data = parent.GetRenderData();
    CanvasDrawEntry& entry = data.AppendEntry();
    entry.nestedCanvas = 1;
    entry.entryIndex = static_cast<int32_t>(data.entries.size() - 1);
    Transform* transform = child.GetTransformPtr();
    if (transform)
        MultiplyMatrices3x4(data.rootWorldToLocal, transform->GetLocalToWorldMatrix(), entry.localToCanvas);
    if (RectTransform* rect = dynamic_pptr_cast<RectTransform>(transform))
    {
        const Rectf r = rect->GetRect();
        // A negative width or height swaps the edges: x 10 with width -4 spans 6 to 10.
        entry.meshBounds = MinMaxAABB(Vector3f(std::min(r.x, r.x + r.width), std::min(r.y, r.y + r.height), 0),
                                      Vector3f(std::max(r.x, r.x + r.width), std::max(r.y, r.y + r.height), 0));
    }
    MinMaxAABB box;
    if (entry.meshBounds.IsValid())
        for (int i = 0; i < 8; ++i)
        {
            // The three bits of i pick min or max per axis, so 5 gives max x, min y, max z. Under
            // rotation any corner can become the extreme one.
            const Vector3f corner((i & 1) ? entry.meshBounds.m_Max.x : entry.meshBounds.m_Min.x,
                                  (i & 2) ? entry.meshBounds.m_Max.y : entry.meshBounds.m_Min.y,
                                  (i & 4) ? entry.meshBounds.m_Max.z : entry.meshBounds.m_Min.z);
            box.Encapsulate(entry.localToCanvas.MultiplyPoint3(corner));
        }
    entry.canvasBounds = box;
    SetCanvasRectForms(entry.rect, box);
}

// The child of 'canvas' whose chain holds 'nearest' (or 'nearest' itself
// when it has no parent).
Canvas* ChildOf(Canvas& canvas, Canvas* nearest)
{
    // If canvas holds A and A holds B, a nearest of B climbs to A. A chain that never meets canvas
    // ends at its topmost member, so Walk checks the result against the child list.
    Canvas* c = nearest;
    while (c->GetParentCanvas() && c->GetParentCanvas() != &canvas)
        c = c->GetParentCanvas();
    return c;
}

// Depth-first: a renderer takes its slot before its children and its pop slot after them. A
// transform without an active renderer adds nothing itself, but its children are still visited, so
// a nested canvas is noticed at the first active renderer under it.
void Walk(Canvas& canvas, Transform* transform, int& nestedCounter)
{
    GameObject* go = transform->GetGameObjectPtr();
    CanvasRenderer* renderer = go ? go->QueryComponent<CanvasRenderer>() : nullptr;
    if (renderer && go->IsActive())
    {
        Canvas* nearest = FindCanvasAbove(transform);
        if (nearest == &canvas)
        {
            renderer->AcquireCanvasSlot(&canvas, false);
            for (size_t i = 0; i < transform->GetChildrenCount(); ++i)
                Walk(canvas, transform->GetChild(static_cast<int>(i)), nestedCounter);
            if (renderer->GetHasPopInstruction() && go->IsActive())
                renderer->AcquireCanvasSlot(&canvas, true);
            return;
        }
        if (nearest)
        {
            Canvas* child = ChildOf(canvas, nearest);
            // A child that sorts on its own is drawn by the manager, not in
            // place of a marker: it gets none, so later markers still draw
            // the children they stand for.
            const dynamic_array<Canvas*>& children = canvas.GetChildCanvases();
            const bool listed = std::find(children.begin(), children.end(), child) != children.end();
            // An order of -1 means no marker yet. Several renderers under one child can arrive
            // here; the first adds the marker and sets the order, and the rest add nothing.
            if (listed && child->GetNestedOrder() == -1.0f)
            {
                AppendMarker(canvas, *child);
                child->SetNestedOrder(static_cast<float>(nestedCounter++));
            }
            return;
        }
    }
    for (size_t i = 0; i < transform->GetChildrenCount(); ++i)
        Walk(canvas, transform->GetChild(static_cast<int>(i)), nestedCounter);
}

// Numbers renderers in one sequence, descending into child canvases where markers stand. Markers
// take an entry but no slot, so an entry index ahead of p reveals them: with entries A, marker, B,
// the slots are A and B, and B's index 2 against p 1 sends the count through the child before B.
void AssignOrderIndices(Canvas& canvas, int& counter)
{
    CanvasRenderData& data = canvas.GetRenderData();
    const dynamic_array<Canvas*>& children = canvas.GetChildCanvases();
    size_t nextChild = 0;
    int p = 0;
    for (CanvasRendererSlot* slot : data.slots)
    {
        if (slot)
        {
            while (slot->entryIndex > p && nextChild < children.size())
            {
                AssignOrderIndices(*children[nextChild++], counter);
                ++p;
            }
            slot->orderIndex = counter++;
        }
        // Advances for a null slot too, since a detached renderer's entry still occupies its
        // index.
        ++p;
    }
    // Numbers the children not reached above, such as those whose markers follow the last
    // renderer.
    while (nextChild < children.size())
        AssignOrderIndices(*children[nextChild++], counter);
}

void TakeMovedCanvases(Canvas& canvas)
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    Transform* transform = canvas.GetTransformPtr();
    const int system = GetCanvasMoveSystem();
    if (dispatch == nullptr || transform == nullptr || transform->GetHierarchy() == nullptr || system < 0)
        return;
    const TransformAccess a = transform->GetTransformAccess();
    // This canvas's own bit decides whether the list is fetched (system 3 tests the value 8), but
    // a fetched list updates every canvas in it.
    if ((a.hierarchy->changed[a.index] & (1ull << system)) == 0)
        return;
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    dispatch->GetChangedTransforms(system, changed);
    for (const TransformAccess& c : changed)
    {
        Transform* t = c.hierarchy->transforms[c.index];
        GameObject* go = t ? t->GetGameObjectPtr() : nullptr;
        if (Canvas* moved = go ? go->QueryComponent<Canvas>() : nullptr)
        {
            moved->StoreRootWorldToLocal();
            moved->GetRenderData().flags |= kCanvasRebatchAndRegather;
        }
    }
}

void TakeOrderChanges()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    const int system = GetCanvasOrderSystem();
    if (dispatch == nullptr || system < 0)
        return;
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    dispatch->GetChangedTransforms(system, changed);
    for (const TransformAccess& c : changed)
    {
        Transform* t = c.hierarchy->transforms[c.index];
        GameObject* go = t ? t->GetGameObjectPtr() : nullptr;
        if (Canvas* on = go ? go->QueryComponent<Canvas>() : nullptr)
            if (Canvas* parent = on->GetParentCanvas())
                parent->GetRenderData().flags |= kCanvasRegather;
    }
}
} // namespace

void AttachRendererSlot(CanvasRendererSlot& slot, CanvasRenderData& data)
{
    // Both indices are read before the appends, so they name the elements about to be added; they
    // drift apart once markers exist. The array keeps the slot's address, so the slot must stay in
    // place while attached.
    slot.slotPosition = static_cast<int32_t>(data.slots.size());
    slot.entryIndex = static_cast<int32_t>(data.entries.size());
    slot.owner = &data;
    data.AppendEntry();
    data.slots.push_back(&slot);
    data.flags |= kCanvasRebatchAndRegather;
}

void DetachRendererSlot(CanvasRendererSlot& slot, CanvasRenderData* data)
{
    if (slot.owner)
    {
        CanvasRenderData& owner = *slot.owner;
        if (slot.entryIndex >= 0 && static_cast<size_t>(slot.entryIndex) < owner.entries.size())
            owner.entries[static_cast<size_t>(slot.entryIndex)].ReleaseMesh();
        // The position is emptied, not erased, so the indices held by other slots stay right until
        // the next gather.
        if (slot.slotPosition >= 0 && static_cast<size_t>(slot.slotPosition) < owner.slots.size())
            owner.slots[static_cast<size_t>(slot.slotPosition)] = nullptr;
        owner.flags |= kCanvasRebatchAndRegather;
    }
    slot.owner = nullptr;
    slot.entryIndex = slot.slotPosition = slot.orderIndex = -1;
    if (data)
        data->flags |= kCanvasRebatchAndRegather;
}

void ClearRenderData(CanvasRenderData& data)
{
    if (data.canvas)
        WaitForCanvasBatchData(data.canvas->GetBatchData());
    for (CanvasRendererSlot* slot : data.slots)
        if (slot && slot->owner == &data)
        {
            if (slot->entryIndex >= 0 && static_cast<size_t>(slot->entryIndex) < data.entries.size())
                data.entries[static_cast<size_t>(slot->entryIndex)].ReleaseMesh();
            slot->owner = nullptr;
            slot->entryIndex = slot->slotPosition = slot->orderIndex = -1;
        }
    data.slots.clear();
    // Covers markers and entries without a live slot; those released above are already null.
    for (CanvasDrawEntry& entry : data.entries)
        entry.ReleaseMesh();
    data.entries.clear();
    data.vertexTotal = data.indexTotal = 0;
    data.flags = 0;
}

void ReleaseRenderData(CanvasRenderData& data)
{
    ClearRenderData(data);
    data.slots.clear_dealloc();
    data.entries.clear_dealloc();
}

bool ChildCanvasLess(const Canvas* a, const Canvas* b)
{
    if (a->GetRenderMode() != kRenderModeScreenSpaceOverlay)
    {
        // Each child's own layer: the one it was stored with, even when it
        // does not sort on its own.
        if (a->GetOwnSortingLayerValue() != b->GetOwnSortingLayerValue())
            return a->GetOwnSortingLayerValue() < b->GetOwnSortingLayerValue();
    }
    if (a->GetSortingOrder() != b->GetSortingOrder())
        return a->GetSortingOrder() < b->GetSortingOrder();
    const float na = a->GetNestedOrder(), nb = b->GetNestedOrder();
    // Children without a marker sort last: orders 1, -1, 0 become 0, 1, -1. Returning false here
    // also keeps two unmarked children equal, as the sort requires.
    if (na == -1.0f)
        return false;
    return na < nb || nb == -1.0f;
}

void GatherCanvasElements(Canvas& canvas)
{
    CanvasRenderData& data = canvas.GetRenderData();
    ClearRenderData(data);
    // Reset before the walk, which adds a marker only for a child still at -1.
    for (Canvas* child : canvas.GetChildCanvases())
        child->SetNestedOrder(-1.0f);
    int nested = 0;
    if (Transform* transform = canvas.GetTransformPtr())
        Walk(canvas, transform, nested);
    dynamic_array<Canvas*>& children = canvas.GetChildCanvases();
    // Sorted after the walk, since the comparison reads the nested orders it assigned; the
    // numbering then follows the sorted lists.
    std::stable_sort(children.begin(), children.end(), &ChildCanvasLess);
    int counter = 0;
    AssignOrderIndices(*canvas.GetSortingRoot(), counter);
    // Cleared last because AttachRendererSlot raises the regather bit; left set, it would force a
    // gather on the next update.
    data.flags = static_cast<uint16_t>((data.flags & ~kCanvasRegather) | kCanvasRebatch);
}

void UpdateCanvas(Canvas& canvas, bool placeRoot)
{
    CanvasBatchData& batch = canvas.GetBatchData();
    // The next build reuses the batch's working arrays, so the last one must have finished.
    if (!batch.fence.IsEmpty())
        WaitForCanvasBatchData(batch);
    if (placeRoot)
        canvas.UpdateCanvasRectTransform(true);
    TakeMovedCanvases(canvas);
    const float alpha = GetInheritedCanvasAlpha(canvas);
    // Any renderer's sweep takes the changes of every renderer.
    CanvasRenderer::SweepAllTransformChanges();
    TakeOrderChanges();
    CanvasRenderData& data = canvas.GetRenderData();
    // Gathering comes before the sync, because renderers copy their values into entries that a
    // gather throws away.
    if (data.flags & kCanvasRegather)
        GatherCanvasElements(canvas);
    if (CanvasManager* manager = GetCanvasManager())
    {
        std::vector<CanvasRenderer*> dirty;
        manager->TakeDirtyRenderers(&canvas, dirty);
        for (CanvasRenderer* renderer : dirty)
            renderer->SyncDirtyState();
    }
    if (data.flags & kCanvasRebatch)
    {
        CanvasGeometrySettings settings;
        settings.notWorldSpace = canvas.GetRenderMode() != kRenderModeWorldSpace;
        const float bucket = canvas.GetRootCanvas()->GetSortingBucketNormalizedSize();
        settings.bucketSize = bucket != 0.0f ? bucket : 0.1f;
        settings.canvasCellSize = canvas.ComputeCanvasCellSize();
        settings.channelFlags = static_cast<uint32_t>(canvas.GetAdditionalShaderChannelsFlag());
        // An inherited alpha of 0 passes an entry count of 0; the build is still called and the
        // flag still lowered.
        BuildCanvasGeometry(batch, alpha > 0.0f ? static_cast<int>(data.entries.size()) : 0, data.entries.data(), data.vertexTotal,
                            data.indexTotal, settings, alpha);
        data.flags &= static_cast<uint16_t>(~kCanvasRebatch);
        canvas.MarkBoundsDirtyUpwards();
    }
    dynamic_array<Canvas*>& children = canvas.GetChildCanvases();
    for (size_t i = 0; i < children.size(); ++i)
        UpdateCanvas(*children[i], placeRoot);
}

// Cached until marked dirty, then rebuilt from the canvas's own batch bounds and, recursively, its
// children's. The wait lets a running build finish before its bounds are read; merging goes into a
// copy, leaving the batch's box unchanged.
const MinMaxAABB& GetCanvasBounds(Canvas& canvas)
{
    if (canvas.AreBoundsDirty())
    {
        WaitForCanvasBatchData(canvas.GetBatchData());
        MinMaxAABB bounds = canvas.GetBatchData().bounds;
        for (Canvas* child : canvas.GetChildCanvases())
            bounds.Encapsulate(GetCanvasBounds(*child));
        canvas.GetBoundsField() = bounds;
        canvas.SetBoundsClean();
    }
    return canvas.GetBoundsField();
}
} // namespace UI
