// Renderer culling: the renderer scene's nodes tested in job batches
// against the camera's planes, layers and layer distances, the visible
// lists compacted in batch order, then the visibility notifications and
// "OnWillRenderObject".

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/LODSourceRegistry.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/RendererUpdateTable.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Float4.h"
#include "Runtime/Misc/TimeManager.h"

namespace
{
const int kMinNodesPerCullingBatch = 256;
const int kMaxCullingBatches = 16;

// The culling planes four to a block, with their normals' magnitudes, for
// the box test of every node.
struct CullingPlaneBlocks
{
    struct Block
    {
        simd::float4 nx, ny, nz, d, ax, ay, az;
    };
    Block blocks[(kCullingPlaneCapacity + 3) / 4];
    int count = 0;

    void Set(const Plane* planes, int planeCount)
    {
        PlaneBlock4 raw[(kCullingPlaneCapacity + 3) / 4];
        count = TransposePlanes4(planes, planeCount, raw) / 4;
        for (int b = 0; b < count; ++b)
        {
            Block& out = blocks[b];
            out.nx = simd::LoadUnaligned(raw[b].nx);
            out.ny = simd::LoadUnaligned(raw[b].ny);
            out.nz = simd::LoadUnaligned(raw[b].nz);
            out.d = simd::LoadUnaligned(raw[b].d);
            out.ax = simd::Abs(out.nx);
            out.ay = simd::Abs(out.ny);
            out.az = simd::Abs(out.nz);
        }
    }

    // IntersectAABBPlanes over the blocks: the same sums in the same order,
    // four planes at a time (the last block repeats the last plane). Inlined
    // with a constant count, the blocks' loop unrolls.
    __attribute__((always_inline)) bool IntersectFirst(const AABB& box, int blockCount) const
    {
        const simd::float4 cx(box.m_Center.x), cy(box.m_Center.y), cz(box.m_Center.z);
        const simd::float4 ex(box.m_Extent.x), ey(box.m_Extent.y), ez(box.m_Extent.z);
        for (int b = 0; b < blockCount; ++b)
        {
            const Block& p = blocks[b];
            const simd::float4 distance = p.nx * cx + p.ny * cy + p.nz * cz + p.d + (p.ax * ex + p.ay * ey + p.az * ez);
            if (simd::MoveMask(simd::CompareLess(distance, simd::float4(0.0f))) != 0)
                return false;
        }
        return true;
    }
};

struct CullingJob
{
    const RenderSceneNode* nodes;
    const AABB* bounds;
    const CullingParameters* parameters;
    CullingPlaneBlocks planes;
    // The scene's visibility bytes of these nodes, marked by the batches
    // (null for lists outside the scene).
    uint8_t* visibility;
    // Per layer: whether its distance limit can cut more than the far
    // plane already does.
    bool layerDistanceCuts[32];
    int32_t* visible;
    CullingFilterCallback filter;
    void* filterData;
    JobBatchRange ranges[kMaxCullingBatches];
    int visibleCounts[kMaxCullingBatches];
    // Visible nodes of a batch that asked for "OnWillRenderObject" or have
    // not yet been told they became visible.
    int willRenderCounts[kMaxCullingBatches];
    int becameVisibleCounts[kMaxCullingBatches];
    int batchCount;
    int listCount;
    int willRenderCount;
    int becameVisibleCount;
};

bool LayerDistanceTest(const AABB& bounds, int layer, const CullingParameters& p)
{
    if (p.layerCull == kLayerCullNone)
        return true;
    const float distance = p.layerFarCullDistances[layer & 31];
    if (p.layerCull == kLayerCullSpherical)
        return distance == 0.0f || Magnitude(bounds.GetCenter() - p.position) <= distance;
    const Plane far(p.cullingPlanes[5].normal, distance);
    return IntersectAABBPlanes(bounds, &far, 1);
}

// A planar limit at or beyond the far plane (the same normal, a distance
// no smaller) passes every box the far plane passed: its sum is the far
// plane's with a larger addend, and rounding keeps that order.
void SetLayerDistanceCuts(const CullingParameters& p, bool cuts[32])
{
    for (int layer = 0; layer < 32; ++layer)
    {
        const float distance = p.layerFarCullDistances[layer];
        if (p.layerCull == kLayerCullNone)
            cuts[layer] = false;
        else if (p.layerCull == kLayerCullSpherical)
            cuts[layer] = distance != 0.0f;
        else
            cuts[layer] = !(p.cullingPlaneCount >= 6 && distance >= p.cullingPlanes[5].d);
    }
}

// CullingBasicTest, inlined into the batches' loop.
inline bool BasicTest(const RenderSceneNode& node, const CullingParameters& p)
{
    if ((p.cullingMask & (1u << (node.layer & 31))) == 0)
        return false;
    if ((node.sceneCullMask & p.sceneCullMask) == 0)
        return false;
    if (node.renderer == nullptr || (node.flags & RenderSceneNode::kRemovedWhileLocked))
        return false;
    const uint32_t group = node.flags & RenderSceneNode::kLODGroupMask;
    if (group == 0)
        return true;
    return (GetSelectedLODMask(p.lodSelections, p.lodSelectionCount, node.lodDataIndex, group) & node.lodMask) != 0;
}

// A visible node: whether it asked for "OnWillRenderObject", and (with the
// scene's visibility bytes) whether it was unseen until now.
__attribute__((always_inline)) inline void CountSeen(const RenderSceneNode& node, uint8_t* visibility, int index, int& willRender,
                                                     int& becameVisible)
{
    willRender += (node.flags & RenderSceneNode::kWillRenderObject) != 0;
    if (visibility)
    {
        uint8_t& bits = visibility[index];
        becameVisible += (bits & ~kVisibleThisFrame) == 0;
        bits |= kVisibleThisFrame;
    }
}

// One batch's loop. The values it reads for every node are locals: its
// stores through byte pointers could otherwise alias them and force a
// reload per node. With `kBlocks` known, the plane blocks stay unrolled.
template<int kBlocks, bool kFiltered>
void CullRange(CullingJob& job, unsigned batch)
{
    const CullingParameters& parameters = *job.parameters;
    const JobBatchRange range = job.ranges[batch];
    const RenderSceneNode* const nodes = job.nodes;
    const AABB* const bounds = job.bounds;
    uint8_t* const visibility = job.visibility;
    const CullingPlaneBlocks planes = job.planes;
    bool layerCuts[32];
    std::memcpy(layerCuts, job.layerDistanceCuts, sizeof(layerCuts));
    int32_t* const out = job.visible + range.start;
    int count = 0, willRender = 0, becameVisible = 0;
    for (int i = range.start; i < range.start + range.count; ++i)
    {
        const RenderSceneNode& node = nodes[i];
        if (node.GetShadowCastingMode() == 3 || !BasicTest(node, parameters))
            continue;
        if (!planes.IntersectFirst(bounds[i], kBlocks > 0 ? kBlocks : planes.count))
            continue;
        if (layerCuts[node.layer & 31] && !LayerDistanceTest(bounds[i], node.layer, parameters))
            continue;
        out[count++] = i;
        // With a filter the nodes are counted and marked seen only once it
        // kept them.
        if (!kFiltered)
            CountSeen(node, visibility, i, willRender, becameVisible);
    }
    if (kFiltered)
    {
        CullingVisibleSlice slice = {out, count};
        job.filter(nodes, bounds, slice, job.filterData);
        count = slice.count < 0 ? 0 : std::min(slice.count, count);
        for (int k = 0; k < count; ++k)
            CountSeen(nodes[out[k]], visibility, out[k], willRender, becameVisible);
    }
    job.visibleCounts[batch] = count;
    job.willRenderCounts[batch] = willRender;
    job.becameVisibleCounts[batch] = becameVisible;
}

void CullBatch(void* userData, unsigned batch)
{
    CullingJob& job = *static_cast<CullingJob*>(userData);
    // A camera's six planes fill two blocks.
    if (job.filter)
        CullRange<0, true>(job, batch);
    else if (job.planes.count == 2)
        CullRange<2, false>(job, batch);
    else
        CullRange<0, false>(job, batch);
}

// Moves the batches' slices together in batch order.
void CombineBatches(void* userData)
{
    CullingJob& job = *static_cast<CullingJob*>(userData);
    int total = 0;
    job.willRenderCount = 0;
    job.becameVisibleCount = 0;
    for (int b = 0; b < job.batchCount; ++b)
    {
        const int start = job.ranges[b].start;
        if (start != total)
            std::memmove(job.visible + total, job.visible + start, sizeof(int32_t) * size_t(job.visibleCounts[b]));
        total += job.visibleCounts[b];
        job.willRenderCount += job.willRenderCounts[b];
        job.becameVisibleCount += job.becameVisibleCounts[b];
    }
    job.listCount = total;
}

// What a list's culling found beyond its visible indices.
struct CullListCounts
{
    int willRender = 0;
    int becameVisible = 0;
};

// Culls one list; with `visibility`, marks its visible nodes seen this
// frame.
CullListCounts CullList(const RenderSceneNode* nodes, const AABB* bounds, int count, const CullingResults& results,
                        VisibleIndices& out, uint8_t* visibility = nullptr)
{
    const CullingParameters& parameters = results.parameters;
    out.indices.resize_uninitialized(static_cast<size_t>(count));
    out.count = 0;
    if (count == 0)
        return CullListCounts();
    CullingJob job;
    job.nodes = nodes;
    job.bounds = bounds;
    job.parameters = &parameters;
    job.planes.Set(parameters.cullingPlanes, parameters.cullingPlaneCount);
    job.visibility = visibility;
    SetLayerDistanceCuts(parameters, job.layerDistanceCuts);
    job.visible = out.indices.data();
    job.filter = results.cullingFilter;
    job.filterData = results.cullingFilterData;
    job.batchCount = SplitIntoJobBatches(job.ranges, count, kMinNodesPerCullingBatch);
    job.listCount = 0;
    JobFence fence;
    ScheduleJobForEach(fence, &CullBatch, &job, job.batchCount, &CombineBatches);
    SyncJobFence(fence);
    out.count = job.listCount;
    CullListCounts counts;
    counts.willRender = job.willRenderCount;
    counts.becameVisible = job.becameVisibleCount;
    return counts;
}

void SendWillRenderObject(RendererScene& scene, const VisibleIndices& visible, int offset)
{
    scene.SetLocked(true);
    for (int i = 0; i < visible.count; ++i)
    {
        RenderSceneNode& node = scene.GetNodes()[offset + visible.indices[static_cast<size_t>(i)]];
        if ((node.flags & RenderSceneNode::kWillRenderObject) == 0 || node.renderer == nullptr)
            continue;
        MessageData data;
        static_cast<Renderer*>(node.renderer)->SendMessageAny(GetWillRenderObjectMessage(), data);
    }
    scene.SetLocked(false);
}

void FillCameraValues(Camera& camera, VisibleRenderersOfType& record)
{
    const float aspect = camera.GetAspect();
    const float smaller = aspect > 0.0f && aspect < 1.0f ? aspect : 1.0f;
    record.orthographic = camera.GetOrthographic();
    record.projectionValue = camera.GetProjectionMatrix().Get(1, 1);
    record.sizeScale = 2.0f * smaller * (record.orthographic ? camera.GetOrthographicSize() : 1.0f);
    record.velocity = camera.GetVelocity();
}

// Hands each renderer type with callbacks its visible renderers, so that
// per-camera geometry (lines, trails) is prepared once culling is done.
void InvokeVisibleRendererCallbacks(Camera& camera, RendererScene& scene, const CullingResults& results, int staticCount)
{
    dynamic_array<BaseRenderer*> byType[kRendererTypeCount];
    bool any = false;
    for (int t = 0; t < kRendererTypeCount; ++t)
    {
        byType[t].set_memory_label(kMemTempAlloc);
        const CallbackArray1<void*>* list = GetVisibleRenderersCallbacks(t);
        any |= list != nullptr && list->GetNumRegistered() != 0;
    }
    if (!any)
        return;
    for (int l = 0; l < 2; ++l)
    {
        const VisibleIndices& visible = results.visible[l];
        const int offset = l == 0 ? 0 : staticCount;
        for (int i = 0; i < visible.count; ++i)
        {
            const RenderSceneNode& node = scene.GetNodes()[offset + visible.indices[static_cast<size_t>(i)]];
            if (node.renderer == nullptr || (node.flags & RenderSceneNode::kRemovedWhileLocked) != 0)
                continue;
            const int type = node.renderer->GetRendererType();
            if (type >= 0 && type < kRendererTypeCount)
                byType[type].push_back(node.renderer);
        }
    }
    scene.SetLocked(true);
    for (int t = 0; t < kRendererTypeCount; ++t)
    {
        CallbackArray1<void*>* list = GetVisibleRenderersCallbacks(t);
        if (byType[t].empty() || list == nullptr || list->GetNumRegistered() == 0)
            continue;
        VisibleRenderersOfType record;
        record.rendererType = t;
        record.renderers = byType[t].data();
        record.count = static_cast<int32_t>(byType[t].size());
        record.culling = &results.parameters;
        record.worldToCamera = camera.GetWorldToViewMatrix();
        FillCameraValues(camera, record);
        list->Invoke(&record);
    }
    scene.SetLocked(false);
}
}

void FillVisibleRenderersCameraValues(Camera& camera, VisibleRenderersOfType& record)
{
    FillCameraValues(camera, record);
}

CallbackArray1<void*>* GetVisibleRenderersCallbacks(int rendererType)
{
    GlobalCallbacks& callbacks = GetEngineCallbacks();
    switch (rendererType)
    {
    case kRendererMesh: return &callbacks.visibleMeshRenderers;
    case kRendererSkinnedMesh: return &callbacks.visibleSkinnedMeshRenderers;
    case kRendererSprite: return &callbacks.visibleSpriteRenderers;
    case kRendererParticleSystem: return &callbacks.visibleParticleRenderers;
    case kRendererLine: return &callbacks.visibleLineRenderers;
    case kRendererTrail: return &callbacks.visibleTrailRenderers;
    default: return rendererType > 0 && rendererType < kRendererTypeCount ? &callbacks.visibleOtherRenderers : nullptr;
    }
}

bool CullingBasicTest(const RenderSceneNode& node, const CullingParameters& p)
{
    return BasicTest(node, p);
}

namespace
{
// This frame's draw requests: the global ones (list 2) and the camera's own
// (list 3).
void CullIntermediateRenderers(Camera& camera, CullingResults& results)
{
    const IntermediateRendererList& global = GetGlobalIntermediateRenderers();
    results.rendererLists[2] = RendererCullingList{global.GetBounds(), global.GetNodes(), global.GetCount()};
    CullList(global.GetNodes(), global.GetBounds(), global.GetCount(), results, results.visible[2]);
    if (const IntermediateRendererList* own = FindPerCameraIntermediateRenderers(camera.GetInstanceID()))
    {
        results.rendererLists[3] = RendererCullingList{own->GetBounds(), own->GetNodes(), own->GetCount()};
        CullList(own->GetNodes(), own->GetBounds(), own->GetCount(), results, results.visible[3]);
    }
}
}

namespace
{
// Each LOD source's selection for this camera; the shadow casters' culling
// copies the parameters and so draws the same levels.
void SelectLODLevels(Camera& camera, CullingResults& results)
{
    TimeManager* time = GetTimeManagerPtr();
    const float frameTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
    results.parameters.lodSelectionCount = ComputeLODSelections(
        camera.GetInstanceID(), results.parameters.lodParameters, frameTime, results.lodSourceData, kMaxLODSources);
    results.parameters.lodSelections = results.lodSourceData;
}
} // namespace

void CullRenderers(Camera& camera, CullingResults& results)
{
    for (VisibleIndices& list : results.visible)
    {
        list.indices.clear();
        list.count = 0;
    }
    for (RendererCullingList& list : results.rendererLists)
        list = RendererCullingList();
    SelectLODLevels(camera, results);
    RendererScene* scene = GetRendererScenePtr();
    if (scene == nullptr)
        return;
    // Registrations that waited while a camera rendered land now, before
    // the results take pointers into the nodes (a no-op while locked).
    scene->PrepareForCamera();
    if (RendererUpdateTable* table = GetRendererUpdateTablePtr())
        table->ProcessTransformChanges(*scene);
    const int staticCount = scene->GetStaticNodeCount();
    results.rendererLists[0] = RendererCullingList{scene->GetBounds(), scene->GetNodes(), staticCount};
    results.rendererLists[1] = RendererCullingList{scene->GetBounds() + staticCount, scene->GetNodes() + staticCount,
                                                   scene->GetDynamicNodeCount()};
    // The batches mark the visible nodes and count those that need a
    // notification, so the lists are walked again only when one does.
    uint8_t* visibility = scene->GetVisibility();
    const CullListCounts staticCounts =
        CullList(scene->GetNodes(), scene->GetBounds(), staticCount, results, results.visible[0], visibility);
    const CullListCounts dynamicCounts =
        CullList(scene->GetNodes() + staticCount, scene->GetBounds() + staticCount, scene->GetDynamicNodeCount(),
                 results, results.visible[1], visibility + staticCount);
    if (staticCounts.becameVisible != 0)
        scene->SendBecameVisible(results.visible[0].indices.data(), results.visible[0].count, 0);
    if (dynamicCounts.becameVisible != 0)
        scene->SendBecameVisible(results.visible[1].indices.data(), results.visible[1].count, staticCount);
    if (staticCounts.willRender != 0)
        SendWillRenderObject(*scene, results.visible[0], 0);
    if (dynamicCounts.willRender != 0)
        SendWillRenderObject(*scene, results.visible[1], staticCount);
    // Scripts run by "OnWillRenderObject" may have moved their renderers.
    if (RendererUpdateTable* table = GetRendererUpdateTablePtr())
        table->ProcessTransformChanges(*scene);
    InvokeVisibleRendererCallbacks(camera, *scene, results, staticCount);
    CullIntermediateRenderers(camera, results);
}
