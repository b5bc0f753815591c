#pragma once
// How canvas batches reach the screen: screen-space overlay canvases are
// drawn straight on the device after their display's cameras, through an
// orthographic projection over the display's pixels; camera and world
// canvases become one intermediate renderer per batch in the camera's list,
// drawn by the camera like any other transparent object. Nested canvases
// draw at the place of their marker batch.

#include <cstdint>
#include <vector>

class Camera;

namespace UI
{
class Canvas;
struct CanvasBatch;

void WaitForCanvasGeometry(Canvas& canvas);
void RenderOverlayCanvases(int display);
void EmitCanvasForCamera(Canvas& canvas, Camera& camera, uint16_t& counter, bool requireActive);
void EmitCanvasesForCameras(const std::vector<Camera*>& cameras);
bool UsesClipRect(Canvas& canvas, const CanvasBatch& batch);
// The 64-bit layering key of a canvas's batch renderers.
uint64_t CanvasLayeringKey(int16_t sortingLayerValue, int16_t sortingOrder);
} // namespace UI
