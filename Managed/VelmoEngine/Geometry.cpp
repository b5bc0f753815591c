/*
 * Implements the larger operations of the geometric value types: rectangle overlap, ray against
 * plane, bounds queries, comparison and text. Rectangles and planes are computed here, while the
 * spatial queries on Bounds go to the engine, which receives addresses of local copies. Text is
 * produced by shared formatting helpers from runs of floats or from the texts of the parts.
 */
#include "Managed/VelmoEngine/InternalCalls.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/ValueTypeText.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
// ---- Rect ----------------------------------------------------------------------

bool Rect::Overlaps(Rect other)
{
    // Strict comparisons, so rectangles that merely touch do not overlap: with x ranges 0 to 2 and
    // 2 to 4, the test 2 < 2 fails. Both rectangles need their minimum below their maximum.
    return other.get_xMax() > get_xMin() && other.get_xMin() < get_xMax() && other.get_yMax() > get_yMin() &&
           other.get_yMin() < get_yMax();
}

bool Rect::OverlapsInverse(Rect other, bool allowInverse)
{
    Rect self = *this;
    if (allowInverse)
    {
        self = OrderMinMax(self);
        other = OrderMinMax(other);
    }
    return self.Overlaps(other);
}

// Turns a negative size into a positive one covering the same area: x 5 with width -3 becomes x 2
// with width 3. The maximum is read before the width changes, because it depends on it.
Rect Rect::OrderMinMax(Rect rect)
{
    if (rect.get_xMin() > rect.get_xMax())
    {
        float xMax = rect.get_xMax();
        rect.width = -rect.width;
        rect.x = xMax;
    }
    if (rect.get_yMin() > rect.get_yMax())
    {
        float yMax = rect.get_yMax();
        rect.height = -rect.height;
        rect.y = yMax;
    }
    return rect;
}

bool Rect::Equals(XentraObject* other)
{
    const Rect* o = UnboxedAs<Rect>(other);
    return o && FloatEquals(x, o->x) && FloatEquals(y, o->y) && FloatEquals(width, o->width) && FloatEquals(height, o->height);
}

XentraString* Rect::ToString()
{
    // Reads four consecutive floats starting at x, so the fields must stay adjacent and in the
    // order x, y, width, height.
    return FormatFloats("(x:{0:F2}, y:{1:F2}, width:{2:F2}, height:{3:F2})", &x, 4);
}

// ---- rays and planes -------------------------------------------------------------

XentraString* Ray::ToString()
{
    XentraString* parts[2] = {m_Origin.ToString(), m_Direction.ToString()};
    return FormatStrings("Origin: {0}, Dir: {1}", parts, 2);
}

XentraString* Ray2D::ToString()
{
    XentraString* parts[2] = {m_Origin.ToString(), m_Direction.ToString()};
    return FormatStrings("Origin: {0}, Dir: {1}", parts, 2);
}

bool Plane::Raycast(Ray ray, float* enter)
{
    float vdot = Vector3::Dot(ray.m_Direction, m_Normal);
    // For normal (0,1,0), distance 0, origin (0,5,0) and direction (0,-1,0), vdot is -1 and ndot
    // is -5, so enter is 5.
    float ndot = -Vector3::Dot(ray.m_Origin, m_Normal) - m_Distance;
    // A ray parallel to the plane would divide by nearly zero; it counts as a miss with enter 0.
    if (Mathf::Approximately(vdot, 0.0f))
    {
        *enter = 0.0f;
        return false;
    }
    *enter = ndot / vdot;
    // A plane behind the origin gives false but still leaves the negative distance in enter.
    return *enter > 0.0f;
}

XentraString* Plane::ToString()
{
    float values[4] = {m_Normal.x, m_Normal.y, m_Normal.z, m_Distance};
    return FormatFloats("(normal:({0:F1}, {1:F1}, {2:F1}), distance:{3:F1})", values, 4);
}

// ---- Bounds ----------------------------------------------------------------------

bool Bounds::Contains(Vector3 point)
{
    static InternalCall<bool (*)(Bounds*, Vector3*)> s_Call(
        "VelmoEngine.Bounds::INTERNAL_CALL_Internal_Contains(VelmoEngine.Bounds&,VelmoEngine.Vector3&)");
    // The engine gets the address of a copy, so this object stays unchanged whatever the call
    // does.
    Bounds self = *this;
    return s_Call(&self, &point);
}

float Bounds::SqrDistance(Vector3 point)
{
    static InternalCall<float (*)(Bounds*, Vector3*)> s_Call(
        "VelmoEngine.Bounds::INTERNAL_CALL_Internal_SqrDistance(VelmoEngine.Bounds&,VelmoEngine.Vector3&)");
    Bounds self = *this;
    return s_Call(&self, &point);
}

bool Bounds::IntersectRayDistance(Ray ray, float* distance)
{
    static InternalCall<bool (*)(Ray*, Bounds*, float*)> s_Call(
        "VelmoEngine.Bounds::INTERNAL_CALL_Internal_IntersectRay(VelmoEngine.Ray&,VelmoEngine.Bounds&,System.Single&)");
    Bounds self = *this;
    return s_Call(&ray, &self, distance);
}

bool Bounds::IntersectRay(Ray ray)
{
    float distance = 0.0f;
    // The distance is required by the call and dropped here.
    return IntersectRayDistance(ray, &distance);
}

Vector3 Bounds::ClosestPoint(Vector3 point)
{
    static InternalCall<void (*)(Bounds*, Vector3*, Vector3*)> s_Call(
        "VelmoEngine.Bounds::INTERNAL_CALL_Internal_GetClosestPoint(VelmoEngine.Bounds&,VelmoEngine.Vector3&,VelmoEngine.Vector3&)");
    Bounds self = *this;
    Vector3 result = {};
    s_Call(&self, &point, &result);
    return result;
}

bool Bounds::Equals(XentraObject* other)
{
    const Bounds* o = UnboxedAs<Bounds>(other);
    return o && center.EqualsValue(o->center) && extents.EqualsValue(o->extents);
}

XentraString* Bounds::ToString()
{
    XentraString* parts[2] = {center.ToString(), extents.ToString()};
    return FormatStrings("Center: {0}, Extents: {1}", parts, 2);
}
} // namespace VelmoEngine
