/*
 * Measures, tests and transforms axis-aligned boxes. The center/extent transforms move the center
 * as a point and derive the new extent from absolute matrix entries, while the corner-based ones
 * transform eight points and fit a box around the results. Each transform reads what it needs from
 * the input box before overwriting it, so input and output may be the same object.
 */
#include "Runtime/Geometry/AABB.h"

#include <cmath>
#include <limits>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

// constinit sets this up at compile time, so initializers of other static objects may already read
// it.
constinit const AABB AABB::zero(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));

void MinMaxAABB::Init()
{
    // Infinities are neutral when boxes are merged: encapsulating an untouched box leaves the
    // other one as it was.
    const float inf = std::numeric_limits<float>::infinity();
    m_Min = Vector3f(inf, inf, inf);
    m_Max = Vector3f(-inf, -inf, -inf);
}

void AABB::GetCorners(Vector3f out[8]) const
{
    // For example, k = 5 (binary 101) gives +x, -y, +z.
    for (int k = 0; k < 8; ++k)
    {
        out[k] = Vector3f(m_Center.x + ((k & 1) ? m_Extent.x : -m_Extent.x),
                          m_Center.y + ((k & 2) ? m_Extent.y : -m_Extent.y),
                          m_Center.z + ((k & 4) ? m_Extent.z : -m_Extent.z));
    }
}

bool AABB::ContainsPoint(const Vector3f& p) const
{
    for (int i = 0; i < 3; ++i)
        if (p[i] < m_Center[i] - m_Extent[i] || p[i] > m_Center[i] + m_Extent[i])
            return false;
    return true;
}

void ClosestPointOnAABB(const Vector3f& point, const AABB& box, Vector3f& outPoint, float& outSqrDistance)
{
    Vector3f clamped;
    float sqr = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float offset = point[i] - box.m_Center[i];
        const float e = box.m_Extent[i];
        // Offset 3 with half extent 1 clamps to 1 and leaves 2 outside, adding 4 to the squared
        // distance.
        float c = offset;
        if (c < -e)
            c = -e;
        else if (c > e)
            c = e;
        const float outside = offset - c;
        sqr += outside * outside;
        clamped[i] = c;
    }
    // An inside point is returned as given; rebuilding it from center plus offset could change it
    // by rounding.
    if (sqr == 0.0f)
    {
        outPoint = point;
        outSqrDistance = 0.0f;
        return;
    }
    outPoint = box.m_Center + clamped;
    outSqrDistance = sqr;
}

float SqrDistancePointAABB(const Vector3f& point, const AABB& box)
{
    float sqr = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        // Negative when the point lies between the two faces of this axis, which then adds
        // nothing.
        float outside = std::fabs(point[i] - box.m_Center[i]) - box.m_Extent[i];
        if (outside > 0.0f)
            sqr += outside * outside;
    }
    return sqr;
}

namespace
{
// The absolute products of row i add up to the farthest reach of any corner along axis i. A
// quarter turn about z takes extent (1, 2, 3) to (2, 1, 3).
template<class M>
Vector3f RotateExtent(const M& m, const Vector3f& e)
{
    Vector3f r;
    for (int i = 0; i < 3; ++i)
        r[i] = std::fabs(m.Get(i, 0) * e.x) + std::fabs(m.Get(i, 1) * e.y) + std::fabs(m.Get(i, 2) * e.z);
    return r;
}
}

void TransformAABB(const AABB& box, const Matrix4x4f& m, AABB& out)
{
    const Vector3f extent = RotateExtent(m, box.m_Extent);
    out.m_Center = m.MultiplyPoint3(box.m_Center);
    out.m_Extent = extent;
}

void TransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& out)
{
    Matrix3x3f r;
    QuaternionToMatrix3x3(rotation, r);
    const Vector3f extent = RotateExtent(r, box.m_Extent);
    out.m_Center = r.MultiplyVector3(box.m_Center) + position;
    out.m_Extent = extent;
}

void InverseTransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& out)
{
    Matrix3x3f r;
    // The conjugate is the inverse rotation only for a unit quaternion.
    QuaternionToMatrix3x3(Conjugate(rotation), r);
    const Vector3f extent = RotateExtent(r, box.m_Extent);
    out.m_Center = r.MultiplyVector3(box.m_Center - position);
    out.m_Extent = extent;
}

namespace
{
MinMaxAABB TransformedCornerBounds(const Vector3f corners[8], const Matrix4x4f& m)
{
    MinMaxAABB r;
    for (int k = 0; k < 8; ++k)
        r.Encapsulate(m.MultiplyPoint3(corners[k]));
    return r;
}
}

void TransformAABBByCorners(const AABB& box, const Matrix4x4f& m, AABB& out)
{
    Vector3f corners[8];
    box.GetCorners(corners);
    MinMaxAABB r = TransformedCornerBounds(corners, m);
    out.m_Center = (r.m_Min + r.m_Max) * 0.5f;
    out.m_Extent = (r.m_Max - r.m_Min) * 0.5f;
}

void TransformMinMaxAABB(const MinMaxAABB& box, const Matrix4x4f& m, MinMaxAABB& out)
{
    Vector3f corners[8];
    for (int k = 0; k < 8; ++k)
        corners[k] = Vector3f((k & 1) ? box.m_Max.x : box.m_Min.x, (k & 2) ? box.m_Max.y : box.m_Min.y, (k & 4) ? box.m_Max.z : box.m_Min.z);
    out = TransformedCornerBounds(corners, m);
}

bool IsContainedInAABB(const AABB& inner, const AABB& outer)
{
    const Vector3f innerMin = inner.GetMin(), innerMax = inner.GetMax();
    const Vector3f outerMin = outer.GetMin(), outerMax = outer.GetMax();
    // The negated form makes a NaN bound count as not contained; shared faces are allowed.
    for (int i = 0; i < 3; ++i)
        if (!(innerMin[i] >= outerMin[i] && innerMax[i] <= outerMax[i]))
            return false;
    return true;
}
