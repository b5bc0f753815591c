// Mesh renderers as render nodes: the extractors that turn visible mesh
// renderers into nodes (on job threads when their meshes and materials are
// ready, else on the main thread), and the callbacks that draw and release
// them.

#include "Runtime/Graphics/MeshRenderer/MeshRendererNodes.h"

#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/MeshRenderer/MeshBatching.h"
#include "Runtime/Graphics/MeshRenderer/MeshRenderer.h"
#include "Runtime/Graphics/MeshRenderer/MeshRenderingData.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// The type tag is tested first, as the cast to Renderer is valid only for that kind; the class
// check then guards the second cast. Anything else gives null.
MeshRenderer* MeshRendererOf(const RenderSceneNode& sceneNode)
{
    if (sceneNode.renderer == nullptr || sceneNode.renderer->GetRendererType() != kRendererMesh)
        return nullptr;
    Renderer* renderer = static_cast<Renderer*>(sceneNode.renderer);
    return renderer->Is<MeshRenderer>() ? static_cast<MeshRenderer*>(renderer) : nullptr;
}

bool HasPendingUpload(const Mesh* mesh)
{
    return mesh != nullptr && (mesh->GetChangeFlags() & (kMeshVerticesChanged | kMeshIndicesChanged)) != 0;
}

// Undoes what the base and material steps put into a node that will not be used. Mesh references
// need no release here, because FinishMeshNode can fail only before its Init call.
void DropNodeReferences(RenderNode& node)
{
    if (node.propertySheet)
        node.propertySheet->Release();
    node.propertySheet = nullptr;
    ReleaseRenderNodeMaterials(node);
}

// Fills the node's mesh data and callbacks (the base and materials are in);
// an extraction job passes its reserve for the mesh references.
bool FinishMeshNode(MeshRenderer& renderer, LinearPageBuffer& buffer, RenderNode& node, RenderNodeReferenceReserve* reserve)
{
    // The record lives in the page buffer, not on the heap, so it is never deleted singly. A
    // failed allocation returns before the node is touched.
    MeshRenderingData* data = static_cast<MeshRenderingData*>(buffer.Append(sizeof(MeshRenderingData)));
    if (data == nullptr)
        return false;
    data->Init(*renderer.GetCachedMesh(), renderer.GetCachedAdditionalMesh(), renderer.GetInstanceID(), nullptr, nullptr, reserve);
    node.kindData = data;
    node.kindValue = renderer.GetCachedMesh()->GetMeshID();
    // Each node may be batched dynamically, but instancing is offered only to nodes outside a
    // static batch. IsStaticBatched relies on the base fields being filled already.
    node.batchFlags = kRenderNodeDynamicBatching | (node.IsStaticBatched() ? 0 : kRenderNodeInstancing);
    node.drawSingle = &DrawMeshRenderNode;
    node.drawMultiple = &RenderMeshBatch;
    node.cleanup = &CleanupMeshRenderNode;
    return true;
}

void ExtractMeshRenderers(RenderNodeExtractionJob& job, bool mainThread)
{
    while (job.currentItem < job.endItem)
    {
        const RenderSceneNode& sceneNode = job.CurrentSceneNode();
        // Stops at the first item of another renderer type and leaves currentItem on it. For two
        // mesh renderers followed by another type, both are handled and currentItem ends on the
        // third item.
        if (sceneNode.renderer == nullptr || sceneNode.renderer->GetRendererType() != kRendererMesh)
            return;
        MeshRenderer* renderer = MeshRendererOf(sceneNode);
        if ((sceneNode.flags & RenderSceneNode::kRemovedWhileLocked) != 0 || renderer == nullptr ||
            renderer->GetCachedMesh() == nullptr)
        {
            ++job.currentItem;
            continue;
        }
        Mesh* mesh = renderer->GetCachedMesh();
        Mesh* additional = renderer->GetCachedAdditionalMesh();
        // Mesh uploads are left to the main thread, so a job hands the item over and moves on
        // without using an output slot.
        if (!mainThread && (HasPendingUpload(mesh) || HasPendingUpload(additional)))
        {
            RenderNodeQueue::DeferToMainThread(job);
            ++job.currentItem;
            continue;
        }
        // A job thread has deferred such items above, so these uploads run on the main thread.
        if (HasPendingUpload(mesh))
            mesh->CreateMesh();
        if (HasPendingUpload(additional))
            additional->CreateMesh();

        // The node is built in place in the next output slot. The index advances only after
        // success, so a slot whose item failed is reused by the following item and the output has
        // no gaps.
        RenderNode& node = job.nodes[job.nextOutputIndex];
        BaseRenderer::FillRenderNodeBase(*renderer, node, job.CurrentLODFade());
        if (job.WantsProbes())
            BaseRenderer::FillRenderNodeProbes(*renderer, node);
        bool filled = true;
        if (mainThread)
            BaseRenderer::FillRenderNodeMaterials(*renderer, job.pageBuffer, node);
        else
            filled = BaseRenderer::TryFillRenderNodeMaterials(*renderer, job, node);
        if (filled)
            filled = FinishMeshNode(*renderer, job.pageBuffer, node, &job.references);
        // A failed item must give back its references before its slot is reused. A job then defers
        // it for another attempt, while on the main thread it is left out.
        if (!filled)
        {
            DropNodeReferences(node);
            if (!mainThread)
                RenderNodeQueue::DeferToMainThread(job);
            ++job.currentItem;
            continue;
        }
        ++job.nextOutputIndex;
        ++job.currentItem;
    }
}

void ExtractOnMainThread(RenderNodeExtractionJob& job) { ExtractMeshRenderers(job, true); }
void ExtractOnJobThread(RenderNodeExtractionJob& job) { ExtractMeshRenderers(job, false); }

void DrawNodeSubMesh(const RenderNode& node, int32_t passState, uint32_t subMesh)
{
    // Nothing is drawn for an unusable pass, for a node whose data was already cleaned up, or
    // without a device.
    if (passState == -1 || node.kindData == nullptr || !HasGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    device.SetWorldMatrixAndType(node.worldMatrix, static_cast<int>(node.transformType));
    if (node.propertySheet != nullptr)
        device.SetShaderPropertiesCopied(*node.propertySheet);
    DrawMeshRenderingData(device, *static_cast<const MeshRenderingData*>(node.kindData), static_cast<uint32_t>(passState),
                          static_cast<int>(subMesh));
}
}

void DrawMeshRenderNode(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t passState, uint32_t subMesh)
{
    if (static_cast<int>(nodeIndex) < queue.GetTotalNodeCount())
        DrawNodeSubMesh(queue.GetNode(static_cast<int>(nodeIndex)), passState, subMesh);
}

void DrawMeshRenderNodes(const RenderNodeQueue& queue, const RenderMultipleArgs& args, int32_t passState)
{
    // Instanced runs go to the batch code; the others are drawn entry by entry below.
    if (args.instancing)
    {
        RenderMeshBatch(queue, args, passState);
        return;
    }
    // Each object of the run with its own matrix: the device draws them one
    // after another with the state the run shares.
    for (int i = 0; i < args.count; ++i)
        DrawMeshRenderNode(queue, args.entries[i].nodeIndex, passState, args.entries[i].subMeshIndex);
}

void CleanupMeshRenderNode(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    if (static_cast<int>(nodeIndex) >= queue.GetTotalNodeCount())
        return;
    RenderNode& node = queue.GetNode(static_cast<int>(nodeIndex));
    // Release gives up the record's references, while its memory stays with the page buffer.
    // Clearing kindData makes a second cleanup harmless and turns later draws of this node into
    // no-ops.
    if (node.kindData != nullptr)
        static_cast<MeshRenderingData*>(node.kindData)->Release();
    node.kindData = nullptr;
}

int32_t AddMeshRendererAsRenderNode(MeshRenderer& renderer, RenderNodeQueue& queue, LinearPageBuffer& buffer)
{
    Mesh* mesh = renderer.GetCachedMesh();
    if (mesh == nullptr)
        return -1;
    if (HasPendingUpload(mesh))
        mesh->CreateMesh();
    if (HasPendingUpload(renderer.GetCachedAdditionalMesh()))
        renderer.GetCachedAdditionalMesh()->CreateMesh();
    renderer.UpdateTransformInfo();
    dynamic_array<RenderNode>& nodes = queue.GetNodeArray();
    const int32_t index = static_cast<int32_t>(nodes.size());
    nodes.resize_uninitialized(nodes.size() + 1);
    // The reference is taken after the resize, which may move the array. With 5 nodes present, the
    // new one gets index 5.
    RenderNode& node = nodes[static_cast<size_t>(index)];
    BaseRenderer::FillRenderNodeBase(renderer, node, 0.0f);
    BaseRenderer::FillRenderNodeMaterials(renderer, buffer, node);
    // On failure the references are dropped first and the array then shrinks to its old size, so
    // the queue's counts, raised only further down, still match.
    if (!FinishMeshNode(renderer, buffer, node, nullptr))
    {
        DropNodeReferences(node);
        nodes.resize_uninitialized(nodes.size() - 1);
        return -1;
    }
    queue.SetCounts(queue.GetNodeCount() + 1, queue.GetExtraNodeCount());
    return index;
}

// The draw data of a mesh drawn by an intermediate renderer (no renderer
// component, no additional mesh).
bool FillMeshIntermediateNode(Mesh& mesh, LinearPageBuffer& buffer, RenderNode& node)
{
    MeshRenderingData* data = static_cast<MeshRenderingData*>(buffer.Append(sizeof(MeshRenderingData)));
    if (data == nullptr)
        return false;
    data->Init(mesh, nullptr, 0, nullptr, nullptr);
    node.kindData = data;
    node.batchFlags = kRenderNodeDynamicBatching | kRenderNodeInstancing;
    node.drawSingle = &DrawMeshRenderNode;
    // Unlike component renderers, which use RenderMeshBatch directly, these nodes go through
    // DrawMeshRenderNodes, so a run without instancing is drawn one object at a time.
    node.drawMultiple = &DrawMeshRenderNodes;
    node.cleanup = &CleanupMeshRenderNode;
    return true;
}

void RegisterMeshRendererNodeExtractors()
{
    RegisterRenderNodeExtractor(kRendererMesh, &ExtractOnMainThread, &ExtractOnJobThread, nullptr, nullptr);
    SetMeshIntermediateNodeFill(&FillMeshIntermediateNode);
}

// Takes back both registrations made above, so neither the extractor table nor the intermediate
// renderers keep a pointer to these functions.
void UnregisterMeshRendererNodeExtractors()
{
    UnregisterRenderNodeExtractor(kRendererMesh);
    SetMeshIntermediateNodeFill(nullptr);
}
