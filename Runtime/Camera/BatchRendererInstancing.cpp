/*
 * Connects a batch renderer run to the shared instanced drawing code. DrawRenderNodesInstanced
 * copies the run into instanced entries and wraps the queue as a node source, whose callbacks read
 * nodes and hand fences back to the queue. Layout and channels come from the state prepared for
 * the current pass.
 */
#include "Runtime/Camera/BatchRendererInstancing.h"

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Transform/TransformHierarchy.h"

namespace
{
// The view receives pointers into the node, such as its matrix, so it is valid only while the
// queue's nodes stay in place.
void ReadRenderNode(const void* nodes, uint32_t nodeIndex, InstancedNodeView& view)
{
    const RenderNodeQueue& queue = *static_cast<const RenderNodeQueue*>(nodes);
    const RenderNode& node = queue.GetNode(static_cast<int>(nodeIndex));
    view.objectToWorld = node.worldMatrix.GetPtr();
    view.flags = (node.transformType & kOddNegativeScaleTransform) ? kInstancedNodeNegativeScale : 0;
    view.customProperties = node.propertySheet;
    view.lodFade = node.lodFade;
    view.customPropertiesHash = node.propertySheetHashes[1];
    view.meshKey = node.kindValue;
    view.rendererData = node.kindData;
    view.spriteColor = nullptr;
    view.rendererInstanceID = node.rendererInstanceID;
}

// The queue waits for every fill before its nodes go away.
void KeepFence(void* owner, const JobFence& fence)
{
    static_cast<RenderNodeQueue*>(owner)->AddDependentFence(fence);
}
} // namespace

int DrawRenderNodesInstanced(const RenderNodeQueue& queue, const RenderMultipleArgs& args, InstancedMeshSetup setup)
{
    if (args.instancing == nullptr || args.count <= 0 || !HasGfxDevice())
        return 0;
    dynamic_array<InstancedBatchEntry> batch(kMemTempAlloc);
    batch.reserve(static_cast<size_t>(args.count));
    // Indices beyond the queue are skipped, so the batch can be shorter than the run: entries 3,
    // 900 and 4 in a queue of 10 nodes leave two.
    for (int i = 0; i < args.count; ++i)
        if (args.entries[i].nodeIndex < static_cast<uint32_t>(queue.GetTotalNodeCount()))
            batch.push_back(InstancedBatchEntry{args.entries[i].nodeIndex, args.entries[i].subMeshIndex});
    InstancedNodeSource source;
    source.nodes = &queue;
    source.readNode = &ReadRenderNode;
    source.keepFence = &KeepFence;
    // The queue is read-only to the draw; only its fence list grows.
    source.fenceOwner = const_cast<RenderNodeQueue*>(&queue);
    return DrawInstancedBatch(GetGfxDevice(), args.instancing->layout, source, batch.data(), static_cast<uint32_t>(batch.size()),
                              args.instancing->channels, setup);
}
