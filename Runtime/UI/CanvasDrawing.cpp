/*
 * Draws the batches that BuildCanvasBatches left in each canvas, by two routes: overlay canvases
 * go straight to the device for one display, and other callers hand a canvas to a camera as
 * intermediate renderers. Both routes wait for the canvas's geometry before reading its batch
 * data, then walk the batches in their sorted order. A nested-canvas batch holds the place of the
 * next child canvas, so recursing there keeps the child between its parent's batches. The clip
 * flag that selects the shader keyword is read back from the draw calls' property sheets.
 */
#include "Runtime/UI/CanvasDrawing.h"

#include <cmath>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxPassMarkers.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasBatching.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasUpdate.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"

namespace UI
{
namespace
{
void SetGUIZTestMode(float value)
{
    if (ShaderPassContext* context = GetGlobalPassContextPtr())
    {
        context->properties.SetFloat(FastPropertyName("velmo_GUIZTestMode").index, 0, value);
    }
}

// Clears the stencil alone, so colours already on the display stay beneath the overlay.
// _ScreenParams receives the size and one plus its reciprocal: 1920 by 1080 gives about (1920,
// 1080, 1.00052, 1.00093). A zero side gives 1 there instead of dividing by zero.
void BeginOverlayPass(int display)
{
    GfxDevice& device = GetGfxDevice();
    const float clear[4] = {0, 0, 0, 0};
    device.Clear(kGfxClearStencil, clear, 1.0f, 0);
    float w = 0, h = 0;
    Canvas::GetRenderingDisplaySize(display, w, h);
    const int x0 = 0, y0 = 0;
    // Rounded, not truncated: a reported 1079.6 becomes 1080 pixels.
    const int width = static_cast<int>(std::lround(w)) - x0;
    const int height = static_cast<int>(std::lround(h)) - y0;
    device.SetViewport(RectInt(x0, y0, width, height));
    InitializeBuiltinParamNames();
    int index = -1;
    if (FindBuiltinVectorParam("_ScreenParams", index) && index >= 0)
    {
        const float fw = static_cast<float>(width), fh = static_cast<float>(height);
        device.GetBuiltinParamValues().SetVector(index, Vector4f(fw, fh, fw != 0 ? 1.0f + 1.0f / fw : 1.0f, fh != 0 ? 1.0f + 1.0f / fh : 1.0f));
    }
    SetGUIZTestMode(8.0f);
}

// Reads back the flag PrepareSheet wrote; a missing sheet or property counts as unclipped.
float UseClipRectOf(const CanvasDrawCall& call)
{
    if (call.properties == nullptr)
        return 0.0f;
    const int index = call.properties->FindPropertyIndex(GetCanvasShaderProperties().useClipRect, kShaderPropFloat);
    return index >= 0 ? call.properties->GetFloat(index) : 0.0f;
}

void DrawOverlayBatch(Canvas& canvas, const CanvasBatch& batch)
{
    CanvasBatchData& data = canvas.GetBatchData();
    Material* material = batch.material != 0 ? dynamic_pptr_cast<Material>(FindLiveObject(batch.material)) : nullptr;
    if (material == nullptr || data.buffers == nullptr || data.vertexFormat == nullptr)
        return;
    // The keyword lives on the material, which other batches may share, so it is set or cleared
    // each time, and before SetPass. One clipped draw call turns it on for the whole batch; the
    // unclipped ones carry an infinite rectangle in their sheets, so nothing of theirs is cut.
    if (UsesClipRect(canvas, batch))
        material->EnableKeyword("VELMO_UI_CLIP_RECT");
    else
        material->DisableKeyword("VELMO_UI_CLIP_RECT");
    Shader* shader = material->GetShader();
    ShaderLabShader* runtime = shader ? shader->GetShaderLabShader() : nullptr;
    ShaderPassContext* global = GetGlobalPassContextPtr();
    if (runtime == nullptr || global == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    const VertexStreamSource stream = {data.buffers->vertexBuffer, data.stride};
    // Passes are the outer loop, so the pass state is set once for all draw calls: two passes over
    // three calls draw 0, 1, 2 and then 0, 1, 2 again.
    for (int pass = 0; pass < material->GetPassCount(); ++pass)
    {
        const int32_t channels = material->SetPass(pass, *global, runtime->m_ActiveSubShader);
        if (channels == -1)
            continue;
        // The declaration depends on the channels this pass reported, so it cannot be fetched once
        // before the loop.
        VertexDeclaration* declaration = data.vertexFormat->GetVertexDeclaration(static_cast<uint32_t>(channels), nullptr, false);
        for (int c = 0; c < batch.drawCallCount; ++c)
        {
            const CanvasDrawCall& call = data.drawCalls[static_cast<size_t>(batch.firstDrawCall + c)];
            if (call.properties)
                device.SetShaderPropertiesCopied(*call.properties);
            device.DrawBuffers(data.buffers->indexBuffer, kIndexFormat16, &stream, 1, &call.range, 1, declaration,
                               static_cast<uint32_t>(channels));
        }
    }
}

// Batches A, marker, B with one child draw A, then the whole child, then B.
void DrawOverlayCanvas(Canvas& canvas)
{
    WaitForCanvasGeometry(canvas);
    CanvasBatchData& data = canvas.GetBatchData();
    dynamic_array<Canvas*>& children = canvas.GetChildCanvases();
    size_t nextChild = 0;
    for (const CanvasBatch& batch : data.batches)
    {
        // A marker past the last child is drawn as any batch is: its
        // material and draw calls decide what that draws.
        if (batch.nestedCanvas && nextChild < children.size())
        {
            DrawOverlayCanvas(*children[nextChild++]);
            continue;
        }
        float w = 0, h = 0;
        Canvas::GetRenderingDisplaySize(canvas.GetTargetDisplay(), w, h);
        Matrix4x4f ortho;
        // One canvas unit is one pixel with the origin at a corner, so (w / 2, h / 2) lands in the
        // centre.
        ortho.SetOrtho(0, w, 0, h, -1000, 1000);
        canvas.GetOverlayMatrix() = ortho * canvas.GetRootLocalToWorldMatrix();
        GfxDevice& device = GetGfxDevice();
        // The whole transform sits in the projection, with view and world left at identity. It is
        // set again for each batch because a child drawn in between leaves its own matrices on the
        // device.
        device.SetProjectionMatrix(canvas.GetOverlayMatrix());
        device.SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
        device.SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
        DrawOverlayBatch(canvas, batch);
    }
    // With no batches there are no markers either, so the children are reached here.
    if (data.batches.empty())
        for (Canvas* child : children)
            DrawOverlayCanvas(*child);
}

void EmitBatch(Canvas& canvas, const CanvasBatch& batch, Camera& camera, uint16_t drawIndex, const Matrix4x4f& matrix, int layer)
{
    const MinMaxAABB& bounds = GetCanvasBounds(canvas);
    // Bounds still in their empty state have no usable centre: infinity plus minus infinity is
    // NaN. The box covers the canvas, not the single batch.
    if ((bounds.m_Min.x == INFINITY && bounds.m_Min.y == INFINITY && bounds.m_Min.z == INFINITY) ||
        (bounds.m_Max.x == -INFINITY && bounds.m_Max.y == -INFINITY && bounds.m_Max.z == -INFINITY))
        return;
    CanvasBatchData& data = canvas.GetBatchData();
    const AABB box(bounds.GetCenter(), bounds.GetExtent());
    CanvasBatchIntermediateRenderer* renderer = CreateCanvasBatchIntermediateRenderer(
        data.users, data.buffers, data.vertexFormat, data.stride, matrix, static_cast<int16_t>(drawIndex), box, batch.material, layer,
        0, false, UsesClipRect(canvas, batch), camera.GetInstanceID());
    if (renderer == nullptr)
        return;
    // The key comes from the sorting root, so canvases under the same root get equal keys and
    // differ by drawIndex.
    const Canvas* root = canvas.GetSortingRoot();
    renderer->SetSortingData(CanvasLayeringKey(root->GetSortingLayerValue(), root->GetSortingOrder()));
    for (int c = 0; c < batch.drawCallCount; ++c)
    {
        const CanvasDrawCall& call = data.drawCalls[static_cast<size_t>(batch.firstDrawCall + c)];
        // PrepareSheet replaces a sheet that a renderer still holds, so rebuilding the canvas
        // leaves the emitted one unchanged.
        renderer->AddSubBatch(call.range, call.properties);
    }
}
} // namespace

// Layer fills the upper and order the lower 16 bits of the low word, both biased so that negative
// values compare below positive ones unsigned. Layer 0, order 0 gives 0x80008000; layer -1, order
// 5 gives 0x7FFF8005, which is smaller. The biased order spans 0 to 65535 and cannot spill into
// the layer. The high bits are the same in every key.
uint64_t CanvasLayeringKey(int16_t sortingLayerValue, int16_t sortingOrder)
{
    const uint32_t low = (static_cast<uint32_t>(static_cast<int32_t>(sortingLayerValue) * 65536) ^ 0x80000000u) |
                         static_cast<uint32_t>(static_cast<int32_t>(sortingOrder) + 32768);
    return static_cast<uint64_t>(low) | 0xFFFFF00000000000ull;
}

void WaitForCanvasGeometry(Canvas& canvas)
{
    WaitForCanvasBatchData(canvas.GetBatchData());
}

bool UsesClipRect(Canvas& canvas, const CanvasBatch& batch)
{
    CanvasBatchData& data = canvas.GetBatchData();
    for (int c = 0; c < batch.drawCallCount; ++c)
    {
        const size_t index = static_cast<size_t>(batch.firstDrawCall + c);
        if (index < data.drawCalls.size() && UseClipRectOf(data.drawCalls[index]) != 0.0f)
            return true;
    }
    return false;
}

void RenderOverlayCanvases(int display)
{
    CanvasManager* manager = GetCanvasManager();
    if (manager == nullptr || !HasGfxDevice())
        return;
    bool begun = false;
    GfxPassMarker marker("Overlay canvases");
    // A copy, so changes to the manager's list while drawing do not disturb the loop.
    const std::vector<Canvas*> canvases = manager->GetCanvases();
    for (Canvas* canvas : canvases)
    {
        if (canvas->GetRootCanvas()->GetTargetDisplay() != display || canvas->GetRenderMode() != kRenderModeScreenSpaceOverlay)
            continue;
        // Set up at the first matching canvas, so a display without one keeps its stencil and
        // viewport.
        if (!begun)
        {
            BeginOverlayPass(display);
            begun = true;
        }
        DrawOverlayCanvas(*canvas);
    }
}

// The counter is shared through the recursion, so indices follow drawing order across canvases.
// From 0, batches A, marker, B with a two-batch child give A 1, the child 2 and 3, and B 4. It
// advances even when EmitBatch adds no renderer.
void EmitCanvasForCamera(Canvas& canvas, Camera& camera, uint16_t& counter, bool requireActive)
{
    WaitForCanvasGeometry(canvas);
    if (requireActive && !(camera.IsActive() && camera.GetEnabled()))
        return;
    GameObject* go = canvas.GetGameObjectPtr();
    const int layer = go ? static_cast<int>(go->GetLayer()) : 0;
    const Matrix4x4f matrix = canvas.GetRootLocalToWorldMatrix();
    CanvasBatchData& data = canvas.GetBatchData();
    dynamic_array<Canvas*>& children = canvas.GetChildCanvases();
    size_t nextChild = 0;
    for (const CanvasBatch& batch : data.batches)
    {
        if (batch.nestedCanvas && nextChild < children.size())
        {
            EmitCanvasForCamera(*children[nextChild++], camera, counter, requireActive);
            continue;
        }
        ++counter;
        EmitBatch(canvas, batch, camera, counter, matrix, layer);
    }
    if (data.batches.empty())
        for (Canvas* child : children)
            EmitCanvasForCamera(*child, camera, counter, requireActive);
}
} // namespace UI
