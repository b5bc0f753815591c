#pragma once
// The native geometry behind the managed RectTransformUtility: the hit test
// of a screen point against a rect transform's rectangle, and the snapping
// of points and rectangles to the pixel grid of a pixel-perfect canvas.

#include <cstdint>

#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

class Camera;
class Transform;

namespace UI
{
class Canvas;
class RectTransform;

bool RectangleContainsScreenPoint(RectTransform* rect, const Vector2f& screenPoint, Camera* camera);
// The box (x min, x max, y min, y max, inclusive) outside which
// RectangleContainsScreenPoint without a camera is false; NaN for no rect.
// The rect's transform is watched from then on for ScreenBoundsGeneration.
void ScreenPointTestBounds(RectTransform* rect, float (&box)[4]);
// Moves on whenever a box ScreenPointTestBounds gave may have changed: a
// watched transform or one above it moved, turned, scaled or changed parent,
// or any rect transform was placed anew. 0 when no change can be watched.
uint64_t ScreenBoundsGeneration();
Vector2f PixelAdjustPoint(const Vector2f& point, Transform* element, Canvas* canvas);
Rectf PixelAdjustRect(RectTransform* rect, Canvas* canvas);
// 0 inside the quad (even-odd rule), else the distance to its nearest edge.
float PointInQuadDistance(const Vector3f (&corners)[4], const Vector2f& point);
float PointSegmentDistance(const Vector3f& p, const Vector3f& a, const Vector3f& b);
} // namespace UI
