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
#include "Runtime/Graphics/Lines/LineRenderer.h"
#include "Runtime/Graphics/Lines/TrailRenderer.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Batching keys of the node kinds (plus 1 with lighting data).
enum { kLineBatchKey = 14, kTrailBatchKey = 12 };

float GameTime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time ? static_cast<float>(time->GetCurTime()) : 0.0f;
}

Matrix4x4f CurrentWorldToCamera()
{
    Camera* camera = GetCurrentCamera();
    return camera ? camera->GetWorldToViewMatrix() : Matrix4x4f(Matrix4x4f::kIdentity);
}

Matrix4x4f LocalToWorld(const Transform* transform)
{
    Matrix4x4f world(Matrix4x4f::kIdentity);
    if (transform != nullptr && transform->GetHierarchy() != nullptr)
    {
        const TransformAccess access = transform->GetTransformAccess();
        TransformHierarchy::GetLocalToWorldMatrix(*access.hierarchy, access.index, world);
    }
    return world;
}

bool PrepareRun(LineRenderer* const* renderers, int count)
{
    return LineRenderer::PrepareGeometry(GetGfxDevice().GetDynamicVBO(), renderers, count, CurrentWorldToCamera());
}

bool PrepareRun(TrailRenderer* const* renderers, int count)
{
    return TrailRenderer::PrepareGeometry(GetGfxDevice().GetDynamicVBO(), renderers, count, CurrentWorldToCamera(), GameTime());
}

bool HasGeometry(const LineRenderer& line) { return line.GetPositionCount() >= 2; }
bool HasGeometry(const TrailRenderer& trail) { return trail.GetPointCount() >= 1; }

// The run of one kind: its strips into one chunk, then a node each.
template<class R>
void ExtractStrips(RenderNodeExtractionJob& job, RendererType type, uint32_t batchKey)
{
    dynamic_array<R*> renderers(kMemTempAlloc);
    while (job.currentItem < job.endItem)
    {
        const RenderSceneNode& sceneNode = job.CurrentSceneNode();
        BaseRenderer* base = sceneNode.renderer;
        if (base == nullptr || base->GetRendererType() != type)
            break;
        ++job.currentItem;
        if ((sceneNode.flags & RenderSceneNode::kRemovedWhileLocked) != 0)
            continue;
        R& renderer = static_cast<R&>(*static_cast<Renderer*>(base));
        if (HasGeometry(renderer))
            renderers.push_back(&renderer);
    }
    if (renderers.empty() || !HasGfxDevice() || !PrepareRun(renderers.data(), static_cast<int>(renderers.size())))
        return;
    const DynamicVBO& vbo = GetGfxDevice().GetDynamicVBO();
    for (R* renderer : renderers)
    {
        LineDrawRecord record;
        if (!renderer->GetDrawRecord(vbo, record))
            continue;
        LineDrawRecord* stored = static_cast<LineDrawRecord*>(job.pageBuffer.Append(sizeof(LineDrawRecord)));
        if (stored == nullptr)
            continue;
        new (stored) LineDrawRecord(record);
        RenderNode& node = job.nodes[job.nextOutputIndex];
        BaseRenderer::FillRenderNodeBase(*renderer, node, 0.0f);
        if (job.WantsProbes())
            BaseRenderer::FillRenderNodeProbes(*renderer, node);
        BaseRenderer::FillRenderNodeMaterials(*renderer, job.pageBuffer, node);
        node.kindData = stored;
        node.kindValue = batchKey + (record.lighting ? 1u : 0u);
        node.batchFlags = kRenderNodeDynamicBatching;
        node.drawSingle = &DrawLineRenderNode;
        node.drawMultiple = &DrawLineRenderNodes;
        node.cleanup = nullptr;
        ++job.nextOutputIndex;
    }
}

void ExtractLines(RenderNodeExtractionJob& job) { ExtractStrips<LineRenderer>(job, kRendererLine, kLineBatchKey); }
void ExtractTrails(RenderNodeExtractionJob& job) { ExtractStrips<TrailRenderer>(job, kRendererTrail, kTrailBatchKey); }

// The strips are built with the camera's matrix on the main thread.
void ExtractOnJob(RenderNodeExtractionJob& job)
{
    RenderNodeQueue::DeferToMainThread(job);
    ++job.currentItem;
}

template<class R>
void UpdateStripTransforms(void* userData, const TransformAccess* entries, int count, bool recordPoints)
{
    const RendererTransformJobData& job = *static_cast<const RendererTransformJobData*>(userData);
    const float now = recordPoints ? GameTime() : 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const Transform* transform = entries[i].hierarchy->transforms[entries[i].index];
        GameObject* go = transform ? transform->GetGameObjectPtr() : nullptr;
        R* renderer = go ? go->QueryComponent<R>() : nullptr;
        if (renderer == nullptr)
            continue;
        const Matrix4x4f world = LocalToWorld(transform);
        if constexpr (std::is_same_v<R, TrailRenderer>)
        {
            const Vector3f position = world.GetPosition();
            renderer->AddPoint(position, now);
            renderer->RemoveExpiredPoints(now, false);
            renderer->UpdatePointBox(position);
        }
        renderer->UpdateBounds(world);
        renderer->SetTransformInfo(job.frameIndex, world, renderer->GetWorldBoundsField(), renderer->GetRenderData().localBounds, 0);
    }
}

void LineTransformJob(void* userData, int, const TransformAccess* entries, const uint64_t*, int count)
{
    UpdateStripTransforms<LineRenderer>(userData, entries, count, false);
}

void TrailTransformJob(void* userData, int, const TransformAccess* entries, const uint64_t*, int count)
{
    UpdateStripTransforms<TrailRenderer>(userData, entries, count, true);
}

void DrawRecord(const RenderNode& node, int passState)
{
    if (node.kindData == nullptr || !HasGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    device.SetWorldMatrixAndType(Matrix4x4f(Matrix4x4f::kIdentity), 0);
    DrawLineDrawRecord(device, device.GetDynamicVBO(), *static_cast<const LineDrawRecord*>(node.kindData), static_cast<uint32_t>(passState));
}
} // namespace

void DrawLineRenderNode(const RenderNodeQueue& queue, unsigned nodeIndex, int passState, unsigned)
{
    if (passState == -1 || nodeIndex >= static_cast<unsigned>(queue.GetTotalNodeCount()))
        return;
    DrawRecord(queue.GetNode(static_cast<int>(nodeIndex)), passState);
}

void DrawLineRenderNodes(const RenderNodeQueue& queue, const RenderMultipleArgs& args, int passState)
{
    if (passState == -1)
        return;
    for (int i = 0; i < args.count; ++i)
        DrawLineRenderNode(queue, args.entries[i].nodeIndex, passState, 0);
}

void RegisterLineRenderNodes()
{
    RegisterRenderNodeExtractor(kRendererLine, &ExtractLines, &ExtractOnJob, nullptr, nullptr);
    GetRendererUpdateTable().RegisterRendererType(kRendererLine, &LineTransformJob, &CreateRendererTransformJobData,
                                                  &CreateRendererTransformJobDataForOne, &FreeRendererTransformJobData);
}

void UnregisterLineRenderNodes() { UnregisterRenderNodeExtractor(kRendererLine); }

void RegisterTrailRenderNodes()
{
    RegisterRenderNodeExtractor(kRendererTrail, &ExtractTrails, &ExtractOnJob, nullptr, nullptr);
    GetRendererUpdateTable().RegisterRendererType(kRendererTrail, &TrailTransformJob, &CreateRendererTransformJobData,
                                                  &CreateRendererTransformJobDataForOne, &FreeRendererTransformJobData);
}

void UnregisterTrailRenderNodes() { UnregisterRenderNodeExtractor(kRendererTrail); }
