/*
 * Turns visible line and trail strips into render nodes, draws those nodes, and keeps the
 * renderers' bounds and the trails' points up to date when transforms move. Extraction first ends
 * the strips' geometry jobs, then copies each current draw record into the page buffer, where the
 * node's draw functions find it. Trails take one more step than lines: points are recorded from
 * the moved transforms before the transform job data is created. The register functions connect
 * these paths to the engine, and the trail system index they share is -1 while no system is
 * registered.
 */
#include "Runtime/Graphics/Lines/LineRenderNodes.h"

#include <new>
#include <type_traits>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/RendererUpdateTable.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Lines/LineDraw.h"
#include "Runtime/Graphics/Lines/LineGeometryJobs.h"
#include "Runtime/Graphics/Lines/LineRenderer.h"
#include "Runtime/Graphics/Lines/TrailRenderer.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

namespace
{
float GameTime()
{
    // Without a time manager the time is 0.
    TimeManager* time = GetTimeManagerPtr();
    return time ? static_cast<float>(time->GetCurTime()) : 0.0f;
}

Matrix4x4f LocalToWorld(const Transform* transform)
{
    // Stays the identity when there is no transform or it has no hierarchy.
    Matrix4x4f world(Matrix4x4f::kIdentity);
    if (transform != nullptr && transform->GetHierarchy() != nullptr)
    {
        const TransformAccess access = transform->GetTransformAccess();
        TransformHierarchy::GetLocalToWorldMatrix(*access.hierarchy, access.index, world);
    }
    return world;
}

// A line needs two positions of its own. For a trail one recorded point is enough, as the head is
// the second point of the strip.
bool HasGeometry(const LineRenderer& line) { return line.GetPositionCount() >= 2; }
bool HasGeometry(const TrailRenderer& trail) { return trail.GetPointCount() >= 1; }

// The run of one kind: a node each for the strips this camera prepared
// after culling (a strip it did not prepare has no current record).
template<class R>
void ExtractStrips(RenderNodeExtractionJob& job, RendererType type, uint32_t batchKey)
{
    dynamic_array<R*> renderers(kMemTempAlloc);
    while (job.currentItem < job.endItem)
    {
        const RenderSceneNode& sceneNode = job.CurrentSceneNode();
        BaseRenderer* base = sceneNode.renderer;
        // Stops at the first node of another kind and leaves currentItem on it, so that the run's
        // end is where the next extraction goes on.
        if (base == nullptr || base->GetRendererType() != type)
            break;
        // Advanced before the checks below, so a skipped renderer still counts as consumed.
        ++job.currentItem;
        if ((sceneNode.flags & RenderSceneNode::kRemovedWhileLocked) != 0)
            continue;
        R& renderer = static_cast<R&>(*static_cast<Renderer*>(base));
        if (HasGeometry(renderer))
            renderers.push_back(&renderer);
    }
    // The run's items are already consumed here, so returning early does not leave them to be
    // visited again.
    if (renderers.empty() || !HasGfxDevice())
        return;
    // The strips' jobs end here: their chunk must be handed back before it
    // is drawn.
    FinishStripGeometryJobs(GetGfxDevice());
    const DynamicVBO& vbo = GetGfxDevice().GetDynamicVBO();
    for (R* renderer : renderers)
    {
        LineDrawRecord record;
        if (!renderer->GetDrawRecord(vbo, record))
            continue;
        // The slot is claimed only by the increment at the end of the loop. When attaching the
        // record fails, the next strip fills the same slot again, so the output has no gaps.
        RenderNode& node = job.nodes[job.nextOutputIndex];
        BaseRenderer::FillRenderNodeBase(*renderer, node, 0.0f);
        if (job.WantsProbes())
            BaseRenderer::FillRenderNodeProbes(*renderer, node);
        BaseRenderer::FillRenderNodeMaterials(*renderer, job.pageBuffer, node);
        if (!AttachStripRecord(record, batchKey, job.pageBuffer, node))
        {
            // The materials were already filled in, and this node will not be output, so they are
            // released here.
            ReleaseRenderNodeMaterials(node);
            continue;
        }
        ++job.nextOutputIndex;
    }
}

void ExtractLines(RenderNodeExtractionJob& job) { ExtractStrips<LineRenderer>(job, kRendererLine, kLineBatchKey); }
void ExtractTrails(RenderNodeExtractionJob& job) { ExtractStrips<TrailRenderer>(job, kRendererTrail, kTrailBatchKey); }

// The strips' geometry jobs are ended on the main thread.
void ExtractOnJob(RenderNodeExtractionJob& job)
{
    // Hands over one item and steps past it; the run is not gathered on the job thread.
    RenderNodeQueue::DeferToMainThread(job);
    ++job.currentItem;
}

template<class R>
void UpdateStripTransforms(void* userData, const TransformAccess* entries, int count)
{
    const RendererTransformJobData& job = *static_cast<const RendererTransformJobData*>(userData);
    for (int i = 0; i < count; ++i)
    {
        // The entry names only a slot in a hierarchy, so the renderer is looked up through the
        // transform and its game object. An entry that lacks one of these is skipped.
        const Transform* transform = entries[i].hierarchy->transforms[entries[i].index];
        GameObject* go = transform ? transform->GetGameObjectPtr() : nullptr;
        R* renderer = go ? go->QueryComponent<R>() : nullptr;
        if (renderer == nullptr)
            continue;
        const Matrix4x4f world = LocalToWorld(transform);
        // Comes before SetTransformInfo, which is given the renderer's world and local bounds.
        renderer->UpdateBounds(world);
        const uint32_t type = static_cast<uint32_t>(TransformHierarchy::GetWorldTransformType(*entries[i].hierarchy, entries[i].index));
        renderer->SetTransformInfo(job.frameIndex, world, renderer->GetWorldBoundsField(), renderer->GetRenderData().localBounds, type);
    }
}

void LineTransformJob(void* userData, int, const TransformAccess* entries, const uint64_t*, int count)
{
    UpdateStripTransforms<LineRenderer>(userData, entries, count);
}

void TrailTransformJob(void* userData, int, const TransformAccess* entries, const uint64_t*, int count)
{
    UpdateStripTransforms<TrailRenderer>(userData, entries, count);
}

// The trail system: its own interest in the trails' transforms, so that
// points are recorded from the transforms that moved, before the bounds
// job of the same pass reads them.
int s_TrailSystem = -1;

void RecordTrailPoints(const TransformAccess* entries, int count, float now)
{
    for (int i = 0; i < count; ++i)
    {
        const Transform* transform = entries[i].hierarchy->transforms[entries[i].index];
        GameObject* go = transform ? transform->GetGameObjectPtr() : nullptr;
        if (go == nullptr)
            continue;
        // The position comes from the hierarchy's current local-to-world matrix, so a moved parent
        // counts as well.
        Matrix4x4f world;
        TransformHierarchy::GetLocalToWorldMatrix(*entries[i].hierarchy, entries[i].index, world);
        const Vector3f position = world.GetPosition();
        // Goes through the whole component list, so several trails on one object each get the
        // point.
        for (int c = 0; c < go->GetComponentCount(); ++c)
        {
            TrailRenderer* trail = dynamic_pptr_cast<TrailRenderer>(go->GetComponentPtrAtIndex(c));
            if (trail == nullptr)
                continue;
            // The order matters: the new point goes in, expired ones go out, and the box is then
            // updated for the points that remain.
            trail->AddPoint(position, now);
            trail->RemoveExpiredPoints(now, false);
            trail->UpdatePointBox(position);
        }
    }
}

void RecordPointsJob(void* userData, int, const TransformAccess* entries, const uint64_t*, int count)
{
    RecordTrailPoints(entries, count, *static_cast<const float*>(userData));
}

void* CreateTrailTransformJobData(RendererScene* scene, MemLabelId label)
{
    float now = GameTime();
    // Points are recorded first, so the job data created below and the bounds job that follows see
    // the new ones. The jobs get the address of the local time, which is valid only until this
    // function returns.
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        if (s_TrailSystem >= 0)
            dispatch->CollectChangesWithJobs(1ull << s_TrailSystem, &RecordPointsJob, &now);
    return CreateRendererTransformJobData(scene, label);
}

void* CreateTrailTransformJobDataForOne(RendererScene* scene, Renderer& renderer, MemLabelId label)
{
    Transform* transform = renderer.GetRenderingTransform();
    if (s_TrailSystem >= 0 && transform != nullptr && transform->GetHierarchy() != nullptr)
    {
        const TransformAccess access = transform->GetTransformAccess();
        // The single-renderer path tests the trail system's bit itself. For system 5 it shifts the
        // changed mask right by 5 and looks at the lowest bit; a transform that has not moved
        // records no point here.
        if ((access.hierarchy->changed[access.index] >> s_TrailSystem) & 1u)
            RecordTrailPoints(&access, 1, GameTime());
    }
    return CreateRendererTransformJobDataForOne(scene, renderer, label);
}

const LineDrawRecord* StripRecordOf(const RenderNodeQueue& queue, unsigned nodeIndex)
{
    // An index past the queue's nodes gives null, which the draw functions treat as nothing to
    // draw. The cast below relies on the node having been set up by AttachStripRecord.
    if (nodeIndex >= static_cast<unsigned>(queue.GetTotalNodeCount()))
        return nullptr;
    return static_cast<const LineDrawRecord*>(queue.GetNode(static_cast<int>(nodeIndex)).kindData);
}

// The node's per-renderer values, when it has any.
void SetNodeProperties(GfxDevice& device, const RenderNodeQueue& queue, unsigned nodeIndex)
{
    const RenderNode& node = queue.GetNode(static_cast<int>(nodeIndex));
    if (node.propertySheet != nullptr)
        device.SetShaderPropertiesCopied(*node.propertySheet);
}

// Up to this many ranges live on the stack (count x 24 + 4 bytes below
// 2000); more go to a temporary block.
const int kStackStripRanges = 83;
} // namespace

bool AttachStripRecord(const LineDrawRecord& record, uint32_t batchKey, LinearPageBuffer& buffer, RenderNode& node)
{
    // The callers' record is a local, so the node points at a copy in the page buffer, which must
    // outlive the node. On failure the node has not been touched.
    LineDrawRecord* stored = static_cast<LineDrawRecord*>(buffer.Append(sizeof(LineDrawRecord)));
    if (stored == nullptr)
        return false;
    new (stored) LineDrawRecord(record);
    node.kindData = stored;
    // The lighting flag is added to the key, so strips of one kind with different vertex formats
    // get different values.
    node.kindValue = batchKey + (record.lighting ? 1u : 0u);
    node.batchFlags = kRenderNodeDynamicBatching;
    node.drawSingle = &DrawLineRenderNode;
    node.drawMultiple = &DrawLineRenderNodes;
    // The record's memory belongs to the page buffer, so the node has nothing of its own to clean
    // up for it.
    node.cleanup = nullptr;
    return true;
}

template<class R>
int32_t FillStripRenderNode(R& renderer, RenderNodeQueue& queue, const RenderNodeFillArgs& args, uint32_t batchKey)
{
    // Returns -1 when there is nothing to draw or no device; the queue is not touched in that
    // case.
    if (!HasGeometry(renderer) || !HasGfxDevice())
        return -1;
    // The jobs must end before the record is asked for, since their chunk is handed back to the
    // dynamic VBO here.
    FinishStripGeometryJobs(GetGfxDevice());
    LineDrawRecord record;
    if (!renderer.GetDrawRecord(GetGfxDevice().GetDynamicVBO(), record))
        return -1;
    // The qualified name calls the base version directly, even where R overrides the function.
    const int32_t index = renderer.BaseRenderer::FillRenderNode(queue, args);
    if (index < 0)
        return index;
    RenderNode& node = queue.GetNode(index);
    if (!AttachStripRecord(record, batchKey, *args.pageBuffer, node))
    {
        // The base call has filled the node's materials, so giving up now has to release them.
        ReleaseRenderNodeMaterials(node);
        return -1;
    }
    return index;
}

template<class R>
int32_t AddStripRenderNode(R& renderer, RenderNodeQueue& queue, LinearPageBuffer& buffer)
{
    // Appends a slot and raises the count before filling, because the fill writes to an existing
    // node. With 10 nodes the new index is 10 and the array grows to 11; if the fill fails, the
    // count and the array both go back, so no empty node stays behind.
    const int32_t index = queue.GetTotalNodeCount();
    queue.GetNodeArray().resize_initialized(static_cast<size_t>(index) + 1, RenderNode());
    queue.SetCounts(queue.GetNodeCount() + 1, queue.GetExtraNodeCount());
    RenderNodeFillArgs args{0.0f, index, &buffer, false};
    if (renderer.FillRenderNode(queue, args) >= 0)
        return index;
    queue.SetCounts(queue.GetNodeCount() - 1, queue.GetExtraNodeCount());
    queue.GetNodeArray().resize_uninitialized(static_cast<size_t>(index));
    return -1;
}

// The template bodies are in this source file, so the two renderer kinds are instantiated here for
// callers elsewhere to link against.
template int32_t FillStripRenderNode<LineRenderer>(LineRenderer&, RenderNodeQueue&, const RenderNodeFillArgs&, uint32_t);
template int32_t FillStripRenderNode<TrailRenderer>(TrailRenderer&, RenderNodeQueue&, const RenderNodeFillArgs&, uint32_t);
template int32_t AddStripRenderNode<LineRenderer>(LineRenderer&, RenderNodeQueue&, LinearPageBuffer&);
template int32_t AddStripRenderNode<TrailRenderer>(TrailRenderer&, RenderNodeQueue&, LinearPageBuffer&);

void DrawLineRenderNode(const RenderNodeQueue& queue, unsigned nodeIndex, int passState, unsigned)
{
    const LineDrawRecord* record = StripRecordOf(queue, nodeIndex);
    if (passState == -1 || record == nullptr || !HasGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    // The builder has already put the vertices into world space, so a renderer's own matrix would
    // transform them twice.
    device.SetWorldMatrixAndType(Matrix4x4f(Matrix4x4f::kIdentity), 0);
    SetNodeProperties(device, queue, nodeIndex);
    DrawLineDrawRecord(device, device.GetDynamicVBO(), *record, static_cast<uint32_t>(passState));
}

// The batch's strips are ranges of their kind's chunk: one chunk draw for
// them all. A strip of another chunk or vertex format (a trail beside a
// line, a line with lighting data beside one without) starts a draw of its
// own rather than being read from the wrong chunk.
void DrawLineRenderNodes(const RenderNodeQueue& queue, const RenderMultipleArgs& args, int passState)
{
    if (passState == -1 || args.count <= 0 || !HasGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    device.SetWorldMatrixAndType(Matrix4x4f(Matrix4x4f::kIdentity), 0);

    const LineDrawRecord* stackRecords[kStackStripRanges];
    DynamicVBODrawRange stackRanges[kStackStripRanges];
    dynamic_array<const LineDrawRecord*> heapRecords(kMemTempAlloc);
    dynamic_array<DynamicVBODrawRange> heapRanges(kMemTempAlloc);
    const LineDrawRecord** records = stackRecords;
    DynamicVBODrawRange* ranges = stackRanges;
    // Up to 83 entries use the stack arrays, and 84 or more the temporary ones. Sizing by the
    // entry count is enough, as a run cannot be longer than that.
    if (args.count > kStackStripRanges)
    {
        heapRecords.resize_uninitialized(static_cast<size_t>(args.count));
        heapRanges.resize_uninitialized(static_cast<size_t>(args.count));
        records = heapRecords.data();
        ranges = heapRanges.data();
    }
    int run = 0;
    for (int i = 0; i < args.count; ++i)
    {
        const unsigned nodeIndex = args.entries[i].nodeIndex;
        const LineDrawRecord* record = StripRecordOf(queue, nodeIndex);
        // A node without a record is passed over and does not end the current run.
        if (record == nullptr)
            continue;
        // Compares with the first record of the run. For two matching lines followed by a trail,
        // the lines are drawn together when the trail arrives, the run restarts with the trail at
        // index 0, and the call after the loop draws it.
        if (run > 0 && !LineDrawRecordsShareDraw(*records[0], *record))
        {
            DrawLineDrawRecords(vbo, records, run, static_cast<uint32_t>(passState), ranges);
            run = 0;
        }
        // Set after a finished run has been drawn, so this node's values cannot reach the strips
        // of the run before it.
        SetNodeProperties(device, queue, nodeIndex);
        records[run++] = record;
    }
    // Draws the last run, which no later record has closed. The run is 0 here when no node had a
    // record.
    DrawLineDrawRecords(vbo, records, run, static_cast<uint32_t>(passState), ranges);
}

void RegisterLineRenderNodes()
{
    RegisterRenderNodeExtractor(kRendererLine, &ExtractLines, &ExtractOnJob, nullptr, nullptr);
    // Lines use the common job data functions, as they have no points to record when a transform
    // moves.
    GetRendererUpdateTable().RegisterRendererType(kRendererLine, &LineTransformJob, &CreateRendererTransformJobData,
                                                  &CreateRendererTransformJobDataForOne, &FreeRendererTransformJobData);
    GetEngineCallbacks().visibleLineRenderers.Register(&LineRenderer::PrepareVisibleLines);
}

void UnregisterLineRenderNodes()
{
    UnregisterRenderNodeExtractor(kRendererLine);
    GetEngineCallbacks().visibleLineRenderers.Unregister(&LineRenderer::PrepareVisibleLines);
}

void RegisterTrailRenderNodes()
{
    // Registered once: a second call finds the index set and keeps it. The index has to exist
    // before the functions below can record points, since both check it first.
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        if (s_TrailSystem < 0)
            s_TrailSystem = dispatch->RegisterSystem(kInterestPosition | kInterestRotation | kInterestScale);
    RegisterRenderNodeExtractor(kRendererTrail, &ExtractTrails, &ExtractOnJob, nullptr, nullptr);
    // The trail versions of the create functions record points and then call the common ones; the
    // common free function still fits, as the data comes from those.
    GetRendererUpdateTable().RegisterRendererType(kRendererTrail, &TrailTransformJob, &CreateTrailTransformJobData,
                                                  &CreateTrailTransformJobDataForOne, &FreeRendererTransformJobData);
    GetEngineCallbacks().visibleTrailRenderers.Register(&TrailRenderer::PrepareVisibleTrails);
}

void UnregisterTrailRenderNodes()
{
    UnregisterRenderNodeExtractor(kRendererTrail);
    GetEngineCallbacks().visibleTrailRenderers.Unregister(&TrailRenderer::PrepareVisibleTrails);
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        if (s_TrailSystem >= 0)
            dispatch->UnregisterSystem(&s_TrailSystem);
    // Reset even when the dispatch is already gone, so a later registration asks for a new index
    // and does not reuse a stale one.
    s_TrailSystem = -1;
}

// Gives -1 while no trail system is registered, so callers must check before shifting by it.
int GetTrailTransformSystem() { return s_TrailSystem; }
