/*
 * Decides whether a screen point hits a rect transform's rectangle, and rounds points and rects to
 * a canvas's pixel grid. The hit test tries cheap routes first: an axis-aligned box for an
 * unrotated rect, then the bounds of the world corners, then the exact quad; with a camera it
 * casts a ray instead. ScreenPointTestBounds hands out a box for a caller to keep, and
 * ScreenBoundsGeneration a number that tells whether kept boxes may be stale. The snapping
 * functions build a PixelGrid first and give back their input unsnapped where no grid applies.
 */
#include "Runtime/UI/RectTransformUtility.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasRenderer.h"

namespace UI
{
namespace
{
// Project treats a w of this magnitude or less as zero.
const float kDivideGuard = 1.0000000116860974e-07f;

// Consecutive corners share an edge, in the order bottom left, top left, top right, bottom right
// in local space. The quad test and the two ray triangles depend on this order.
void WorldCorners(RectTransform& rect, const Rectf& r, Vector3f (&out)[4])
{
    out[0] = Vector3f(r.x, r.y, 0);
    out[1] = Vector3f(r.x, r.y + r.height, 0);
    out[2] = Vector3f(r.x + r.width, r.y + r.height, 0);
    out[3] = Vector3f(r.x + r.width, r.y, 0);
    rect.TransformPoints(out, 4);
}

// Divides by w, so (4, 6, 0) with w = 2 becomes (2, 3, 0). A w near zero gives the origin instead
// of infinite values.
Vector3f Project(const Matrix4x4f& m, const Vector3f& p)
{
    const Vector4f q = m.MultiplyVector4(Vector4f(p.x, p.y, p.z, 1.0f));
    if (std::fabs(q.w) > kDivideGuard)
        return Vector3f(q.x / q.w, q.y / q.w, q.z / q.w);
    return Vector3f(0, 0, 0);
}

// The snapping context of a pixel-perfect canvas.
struct PixelGrid
{
    Matrix4x4f toReference;
    Matrix4x4f fromReference;
    Vector2f origin;
    float scale;
};

// Fills grid completely only when it returns true; after false the fields must not be used. A
// scale factor of 0 is refused because Snap divides by it.
bool MakePixelGrid(Transform& element, Canvas& canvas, PixelGrid& grid)
{
    if (canvas.GetRenderMode() == kRenderModeWorldSpace || canvas.GetScaleFactor() == 0.0f || !canvas.GetPixelPerfect())
        return false;
    // Climbs while the parent is pixel perfect too, so nested canvases in an unbroken run share
    // the grid of the topmost one.
    Canvas* reference = &canvas;
    while (reference->GetParentCanvas() && reference->GetParentCanvas()->GetPixelPerfect())
        reference = reference->GetParentCanvas();
    RectTransform* rect = dynamic_pptr_cast<RectTransform>(reference->GetTransformPtr());
    if (rect == nullptr)
        return false;
    grid.toReference = rect->GetWorldToLocalMatrix() * element.GetLocalToWorldMatrix();
    // A singular matrix cannot be undone: the input stays as it is.
    if (!InvertMatrix4x4Full(grid.toReference, grid.fromReference))
        return false;
    const Rectf r = rect->GetRect();
    grid.origin = Vector2f(r.x, r.y);
    grid.scale = canvas.GetScaleFactor();
    return true;
}

// Goes into the reference canvas's space, rounds there and comes back. Grid lines lie 1/scale
// apart, counted from the rect's corner: with scale 2 and origin 0, x = 3.3 gives floor(7.1) = 7
// and so 3.5. Depth in reference space is kept.
Vector3f Snap(const PixelGrid& grid, const Vector3f& p)
{
    Vector3f q = Project(grid.toReference, p);
    const float s = grid.scale;
    q.x = grid.origin.x + (1.0f / s) * std::floor(s * (q.x - grid.origin.x) + 0.5f);
    q.y = grid.origin.y + (1.0f / s) * std::floor(s * (q.y - grid.origin.y) + 0.5f);
    return Project(grid.fromReference, q);
}
} // namespace

// Here t is the position along the segment, 0 at a and 1 at b. For a = (0, 0), b = (10, 0) and p =
// (13, 4), t is 1.3, so the distance is taken to b and is 5. A segment of zero length is measured
// as the point a.
float PointSegmentDistance(const Vector3f& p, const Vector3f& a, const Vector3f& b)
{
    const Vector3f d = b - a;
    const float lengthSquared = Dot(d, d);
    if (lengthSquared != 0.0f)
    {
        const float t = Dot(p - a, d) / lengthSquared;
        if (t > 1.0f)
            return Magnitude(p - b);
        if (t >= 0.0f)
            return Magnitude(p - (a + d * t));
    }
    return Magnitude(p - a);
}

float PointInQuadDistance(const Vector3f (&q)[4], const Vector2f& p)
{
    bool inside = false;
    const int edges[4][2] = {{1, 0}, {2, 1}, {3, 2}, {0, 3}};
    for (const auto& e : edges)
    {
        const Vector3f& qi = q[e[0]];
        const Vector3f& qj = q[e[1]];
        // The first comparison holds only if the edge's ends lie on different sides of p.y, so the
        // division never meets equal y values.
        if ((qi.y > p.y) != (qj.y > p.y) && p.x < qi.x + (p.y - qi.y) * (qj.x - qi.x) / (qj.y - qi.y))
            inside = !inside;
    }
    if (inside)
        return 0.0f;
    const Vector3f point(p.x, p.y, 0);
    float best = INFINITY;
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f a(q[i].x, q[i].y, 0), b(q[(i + 1) % 4].x, q[(i + 1) % 4].y, 0);
        best = std::min(best, PointSegmentDistance(point, a, b));
    }
    return best;
}

namespace
{
bool InBox(const float (&box)[4], const Vector2f& p) { return p.x >= box[0] && p.x <= box[1] && p.y >= box[2] && p.y <= box[3]; }

// An unrotated chain keeps the rect axis-aligned: its world corners are two
// x and two y values.
bool UnrotatedBounds(RectTransform& rect, const Rectf& r, float (&box)[4])
{
    float xs[2] = {r.x, r.x + r.width};
    float ys[2] = {r.y, r.y + r.height};
    if (!rect.TransformUnrotatedRect(xs, ys))
        return false;
    // A mirrored axis can return its two ends in reverse; InBox needs the minimum first.
    box[0] = std::min(xs[0], xs[1]);
    box[1] = std::max(xs[0], xs[1]);
    box[2] = std::min(ys[0], ys[1]);
    box[3] = std::max(ys[0], ys[1]);
    return true;
}

void CornerBounds(const Vector3f (&corners)[4], float (&box)[4])
{
    box[0] = box[1] = corners[0].x;
    box[2] = box[3] = corners[0].y;
    for (int i = 1; i < 4; ++i)
    {
        box[0] = std::min(box[0], corners[i].x);
        box[1] = std::max(box[1], corners[i].x);
        box[2] = std::min(box[2], corners[i].y);
        box[3] = std::max(box[3], corners[i].y);
    }
}

// Shared by all watched rects, so one moved transform makes every kept box count as stale.
uint64_t s_ScreenBoundsMoves = 0;
} // namespace

bool RectangleContainsScreenPoint(RectTransform* rect, const Vector2f& screenPoint, Camera* camera)
{
    if (rect == nullptr)
        return false;
    const Rectf r = rect->GetRect();
    float box[4];
    // A point strictly inside the unrotated bounds is inside the quad and
    // one outside is off it; one on an edge takes the quad test below,
    // whose edge rules decide.
    if (!camera && UnrotatedBounds(*rect, r, box))
    {
        if (!InBox(box, screenPoint))
            return false;
        if (screenPoint.x > box[0] && screenPoint.x < box[1] && screenPoint.y > box[2] && screenPoint.y < box[3])
            return true;
    }
    // Reached with a camera, with a rotated chain, or with a point exactly on an edge of the
    // unrotated box.
    Vector3f corners[4];
    WorldCorners(*rect, r, corners);
    if (camera)
    {
        const Ray ray = camera->ScreenPointToRay(Vector3f(screenPoint.x, screenPoint.y, 0));
        // The two triangles share the diagonal from corner 0 to corner 2 and together cover the
        // quad.
        return IntersectRayTriangle(ray, corners[0], corners[1], corners[2]) || IntersectRayTriangle(ray, corners[0], corners[2], corners[3]);
    }
    // Outside the corners' bounds the point is off every edge too, so the
    // distance (the costly part over many rects) is only needed inside them.
    CornerBounds(corners, box);
    if (!InBox(box, screenPoint))
        return false;
    return PointInQuadDistance(corners, screenPoint) == 0.0f;
}

void ScreenPointTestBounds(RectTransform* rect, float (&box)[4])
{
    // Comparisons with NaN are false, so this box contains no point, in line with the hit test's
    // answer for a null rect.
    box[0] = box[1] = box[2] = box[3] = NAN;
    if (rect == nullptr)
        return;
    // Marked before the rect is read, so that every later change reaches
    // ScreenBoundsGeneration.
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    const int system = CanvasRenderer::GetScreenBoundsSystem();
    if (dispatch && system >= 0 && rect->GetHierarchy())
    {
        const TransformAccess access = rect->GetTransformAccess();
        if (!TransformChangeDispatch::GetSystemInterested(*access.hierarchy, access.index, system))
            dispatch->SetSystemInterested(*access.hierarchy, access.index, system, true);
    }
    const Rectf r = rect->GetRect();
    if (UnrotatedBounds(*rect, r, box))
        return;
    Vector3f corners[4];
    WorldCorners(*rect, r, corners);
    CornerBounds(corners, box);
}

uint64_t ScreenBoundsGeneration()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    const int system = CanvasRenderer::GetScreenBoundsSystem();
    if (dispatch == nullptr || system < 0)
        return 0;
    // Collecting clears the marks: the count remembers that they were set.
    if (dispatch->CheckChanged(uint64_t(1) << system, kJobFlagWaiterRuns))
        ++s_ScreenBoundsMoves;
    // The leading 1 keeps real generations apart from the 0 for no watching: 3 moves and 5
    // placements give 9.
    return 1 + s_ScreenBoundsMoves + RectTransform::GetPlacementChangeCount();
}

Vector2f PixelAdjustPoint(const Vector2f& point, Transform* element, Canvas* canvas)
{
    PixelGrid grid;
    if (element == nullptr || canvas == nullptr || !MakePixelGrid(*element, *canvas, grid))
        return point;
    const Vector3f snapped = Snap(grid, Vector3f(point.x, point.y, 0));
    return Vector2f(snapped.x, snapped.y);
}

Rectf PixelAdjustRect(RectTransform* rect, Canvas* canvas)
{
    if (rect == nullptr)
        return Rectf(0, 0, 0, 0);
    const Rectf r = rect->GetRect();
    PixelGrid grid;
    if (canvas == nullptr || !MakePixelGrid(*rect, *canvas, grid))
        return r;
    // Each side is snapped through its midpoint, and the size follows from the snapped sides. With
    // a grid of step 1 aligned to the rect's space, x = 0.4 and width 10.3 give sides 0 and 11, so
    // the width becomes 11.
    const Vector3f left = Snap(grid, Vector3f(r.x, r.y + r.height / 2, 0));
    const Vector3f bottom = Snap(grid, Vector3f(r.x + r.width / 2, r.y, 0));
    const Vector3f right = Snap(grid, Vector3f(r.x + r.width, r.y + r.height / 2, 0));
    const Vector3f top = Snap(grid, Vector3f(r.x + r.width / 2, r.y + r.height, 0));
    return Rectf(left.x, bottom.y, right.x - left.x, top.y - bottom.y);
}
} // namespace UI
