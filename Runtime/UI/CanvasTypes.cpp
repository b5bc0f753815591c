/*
 * Sets up draw entries with defaults, grows the entry array and tears down a canvas's batch data.
 * Mesh data, property sheets and geometry buffers are counted references, so teardown gives each
 * one back and clears the pointer or array that held it. A build may still be writing into the
 * batch data, which is why its release begins with a wait.
 */
#include "Runtime/UI/CanvasTypes.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace UI
{
CanvasDrawEntry::CanvasDrawEntry()
    : materials(), subMeshes(), drawCount(0), textureID(0), alphaTextureID(0), mainTexelSize(), meshData(nullptr), entryIndex(0),
      localToCanvas(Matrix4x4f::kIdentity), rect(), color(1, 1, 1, 1), groupAlpha(1.0f), clipRect(), alphaOnly(0), clipEnabled(0),
      nestedCanvas(0), flat(1), cull(0)
{
    for (SubMesh& s : subMeshes)
        s.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

void CanvasDrawEntry::ReleaseMesh()
{
    // The pointer is cleared after the release, so a second call on the same entry does nothing;
    // ClearRenderData relies on this when it passes over entries twice.
    if (meshData)
        meshData->Release();
    meshData = nullptr;
}

CanvasRenderData::CanvasRenderData()
    : rootWorldToLocal(Matrix4x4f::kIdentity), slots(kMemRenderer), entries(kMemRenderer)
{
}

CanvasDrawEntry& CanvasRenderData::AppendEntry()
{
    if (entries.size() == entries.capacity())
        entries.reserve(entries.capacity() == 0 ? 1 : entries.capacity() * 2);
    // Capacity grows 1, 2, 4, 8; the returned reference points into the array and dangles once a
    // later append moves it.
    entries.push_back(CanvasDrawEntry());
    return entries.back();
}

CanvasBatchData::CanvasBatchData()
    : batches(kMemRenderer), drawCalls(kMemRenderer), buildItems(kMemRenderer), buildOrder(kMemRenderer), buildRanges(kMemRenderer), sortScratch(kMemRenderer)
{
}

void WaitForCanvasBatchData(CanvasBatchData& data)
{
    // The buffer write waits for the build first, so its end covers both:
    // one wait instead of a sleep for the build and another for the write.
    if (data.uploadHandle != 0 && HasGfxDevice())
        GetGfxDevice().EndGeometryJob(data.uploadHandle);
    data.uploadHandle = 0;
    if (!data.fence.IsEmpty())
        SyncJobFence(data.fence);
}

void CanvasBatchData::Release()
{
    WaitForCanvasBatchData(*this);
    for (CanvasDrawCall& call : drawCalls)
        if (call.properties)
            call.properties->Release();
    drawCalls.clear_dealloc();
    batches.clear_dealloc();
    buildItems.clear_dealloc();
    buildOrder.clear_dealloc();
    buildRanges.clear_dealloc();
    sortScratch.keys.clear_dealloc();
    sortScratch.heads.clear_dealloc();
    sortScratch.nodes.clear_dealloc();
    sortScratch.placed.clear_dealloc();
    if (buffers)
        buffers->Release();
    buffers = nullptr;
    usedDrawCalls = 0;
    vertexFormat = nullptr;
    channelMask = 0;
    uploadHandle = 0;
    bounds = MinMaxAABB();
}
} // namespace UI
