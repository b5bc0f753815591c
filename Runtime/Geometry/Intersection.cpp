/*
 * Tests whether boxes, spheres, planes, rays, segments and triangles meet, and for some pairs
 * where. Tests against plane sets take the positive side as inside and reject a volume only when
 * it lies wholly behind a single plane, so a volume near a corner of the set can be accepted
 * without touching the enclosed space. The block variants do the same on planes first regrouped in
 * fours by TransposePlanes4, whose return value is the count they expect. Ray and plane queries
 * build on one another, from the nearest hit through the front-face test to the plain
 * intersection.
 */
#include "Runtime/Geometry/Intersection.h"

#include <cmath>
#include <limits>

#include "Runtime/Math/Matrix4x4.h"

// Touching boxes do not count: centers 2 apart with half extents 1 and 1 fail 2 < 2 here but pass
// the inclusive version. The negated comparison makes NaN a miss.
bool IntersectAABBAABB(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(b.m_Center[i] - a.m_Center[i]) < a.m_Extent[i] + b.m_Extent[i]))
            return false;
    return true;
}

bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(b.m_Center[i] - a.m_Center[i]) <= a.m_Extent[i] + b.m_Extent[i]))
            return false;
    return true;
}

bool IntersectMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b)
{
    for (int i = 0; i < 3; ++i)
        if (a.m_Min[i] > b.m_Max[i] || a.m_Max[i] < b.m_Min[i])
            return false;
    return true;
}

bool IntersectionMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& out)
{
    if (!IntersectMinMaxAABB(a, b))
        return false;
    // Boxes that merely touch give a result with zero thickness. On a miss, out is left unchanged.
    out.m_Min = Max(a.m_Min, b.m_Min);
    out.m_Max = Min(a.m_Max, b.m_Max);
    return true;
}

bool IntersectAABBSphere(const AABB& box, const Sphere& sphere)
{
    // The comparison is strict, so a sphere that just touches the box misses, and so does one of
    // radius 0 even inside it.
    return SqrDistancePointAABB(sphere.center, box) < sphere.radius * sphere.radius;
}

// scaleClass selects the method: 0 means the axes have unit length, a nonzero value without bit 2
// means one uniform scale, and bit 2 sends the test down the general path.
bool IntersectTransformedAABBSphere(const AABB& localBox, const Matrix4x4f& m, int scaleClass, const Sphere& sphere)
{
    const Vector3f c0 = m.GetAxisX(), c1 = m.GetAxisY(), c2 = m.GetAxisZ();
    if ((scaleClass & 2) == 0)
    {
        // Moves the sphere into box space instead of transforming the box. One factor k normalizes
        // the axis and the other undoes the scale: at scale 2, a world offset of 4 gives 0.25 * (2
        // * 4) = 2, and the radius is halved.
        const float k = scaleClass != 0 ? 1.0f / Magnitude(c0) : 1.0f;
        const Vector3f delta = sphere.center - m.GetPosition();
        const float k2 = k * k;
        const Vector3f local(k2 * Dot(c0, delta), k2 * Dot(c1, delta), k2 * Dot(c2, delta));
        const float radius = k * sphere.radius;
        return SqrDistancePointAABB(local, localBox) < radius * radius;
    }

    const Vector3f delta = sphere.center - m.MultiplyPoint3(localBox.m_Center);
    const float r2 = sphere.radius * sphere.radius;
    // The sphere contains the box center, so the axis work below can be skipped.
    if (SqrMagnitude(delta) < r2)
        return true;

    Vector3f axes[3] = {c0, c1, c2};
    float lengths[3];
    for (int i = 0; i < 3; ++i)
    {
        lengths[i] = Magnitude(axes[i]);
        // An axis scaled to zero stays a zero vector rather than being divided by 0.
        if (lengths[i] != 0.0f)
            axes[i] = axes[i] / lengths[i];
    }
    float skew = 0.0f;
    // The largest absolute cosine between any two axes; 0 means they are all perpendicular.
    for (int i = 0; i < 3; ++i)
        skew = std::fmax(skew, std::fabs(Dot(axes[i], axes[(i + 1) % 3])));

    if (skew <= 1e-4f)
    {
        float sum = 0.0f;
        for (int i = 0; i < 3; ++i)
        {
            // With perpendicular axes this is the point-to-box distance in world units: the half
            // size is the local extent times the axis length, so extent 1 on an axis of length 3
            // reaches 3.
            const float v = std::fmax(std::fabs(Dot(delta, axes[i])) - std::fabs(localBox.m_Extent[i] * lengths[i]), 0.0f);
            sum += v * v;
        }
        return sum < r2;
    }

    // Skewed axes: separate along the face normals of the parallelepiped,
    // the rows of the inverse axis matrix.
    Matrix4x4f axisMatrix;
    axisMatrix.SetIdentity();
    for (int i = 0; i < 3; ++i)
        for (int r = 0; r < 3; ++r)
            axisMatrix.Get(r, i) = axes[i][r];
    Matrix4x4f inverse;
    InvertMatrix4x4General3D(axisMatrix, inverse);
    const Vector3f columns[3] = {c0, c1, c2};
    float largest = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        // Row i of the inverse is perpendicular to the other two axes, so only axis i contributes
        // to the half thickness u. A row too short to normalize becomes zero and cannot separate
        // the shapes.
        Vector3f a(inverse.Get(i, 0), inverse.Get(i, 1), inverse.Get(i, 2));
        const float len = Magnitude(a);
        a = len < 1e-5f ? Vector3f(0.0f, 0.0f, 0.0f) : a / len;
        const float u = localBox.m_Extent[i] * Dot(columns[i], a);
        const float v = std::fmax(std::fabs(Dot(delta, a)) - std::fabs(u), 0.0f);
        largest = std::fmax(largest, v);
    }
    // The face normals are not perpendicular here, so their distances cannot be summed as squares.
    // The largest one is a lower bound of the true distance, so a sphere just off an edge or
    // corner may still be accepted.
    return largest < sphere.radius;
}

namespace
{
// Plane value of the box corner farthest along the normal; below 0 the whole box is behind the
// plane. For normal (1, 0, 0), d = 0 and extent 2, center x = -3 gives -1 and x = -1 gives 1. The
// sign does not depend on the normal's length.
inline float BoxPlaneDistance(const AABB& box, const Plane& p)
{
    const Vector3f& n = p.normal;
    return Dot(n, box.m_Center) + p.d + (std::fabs(n.x) * box.m_Extent.x + std::fabs(n.y) * box.m_Extent.y + std::fabs(n.z) * box.m_Extent.z);
}
}

bool IntersectAABBPlanes(const AABB& box, const Plane* planes, int count)
{
    for (int i = 0; i < count; ++i)
        if (BoxPlaneDistance(box, planes[i]) < 0.0f)
            return false;
    return true;
}

bool IntersectAABBFrustum(const AABB& box, const Plane planes[6])
{
    return IntersectAABBPlanes(box, planes, 6);
}

bool IntersectAABBPlanesMasked(const AABB& box, const Plane* planes, uint32_t mask)
{
    // Bit k selects planes[k], so mask 5 tests planes 0 and 2. The loop stops after the highest
    // set bit, and a mask of 0 accepts the box.
    for (int k = 0; mask != 0; ++k, mask >>= 1)
        if ((mask & 1u) && BoxPlaneDistance(box, planes[k]) < 0.0f)
            return false;
    return true;
}

int TransposePlanes4(const Plane* planes, int count, PlaneBlock4* out)
{
    if (count <= 0)
        return 0;
    // Rounds up to a multiple of 4, so 6 planes become 8 slots and out must hold 2 blocks. The
    // spare slots repeat the last plane, which cannot change the outcome of a test.
    const int padded = (count + 3) & ~3;
    for (int i = 0; i < padded; ++i)
    {
        const Plane& p = planes[i < count ? i : count - 1];
        PlaneBlock4& block = out[i / 4];
        block.nx[i % 4] = p.normal.x;
        block.ny[i % 4] = p.normal.y;
        block.nz[i % 4] = p.normal.z;
        block.d[i % 4] = p.d;
    }
    return padded;
}

bool IntersectAABBPlaneBlocks(const AABB& box, const PlaneBlock4* blocks, int paddedCount)
{
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    for (int b = 0; b < paddedCount / 4; ++b)
    {
        const PlaneBlock4& p = blocks[b];
        // Starting at 0 means that only a negative distance, a plane with the box behind it, can
        // lower the value.
        float lowest = 0.0f;
        for (int l = 0; l < 4; ++l)
        {
            const float dist = p.nx[l] * c.x + p.ny[l] * c.y + p.nz[l] * c.z + p.d[l] +
                               (std::fabs(p.nx[l]) * e.x + std::fabs(p.ny[l]) * e.y + std::fabs(p.nz[l]) * e.z);
            lowest = std::fmin(lowest, dist);
        }
        if (lowest < 0.0f)
            return false;
    }
    return true;
}

bool IntersectSpherePlaneBlocks(const Sphere& sphere, const PlaneBlock4* blocks, int paddedCount)
{
    const Vector3f& c = sphere.center;
    for (int b = 0; b < paddedCount / 4; ++b)
    {
        const PlaneBlock4& p = blocks[b];
        bool outside = false;
        // The plane value is compared with a length, so the normals must be unit vectors. A sphere
        // that just touches a plane from behind still passes.
        for (int l = 0; l < 4; ++l)
            outside |= p.nx[l] * c.x + p.ny[l] * c.y + p.nz[l] * c.z + p.d[l] < -sphere.radius;
        if (outside)
            return false;
    }
    return true;
}

float DistanceOutsidePlanes(const Vector3f& point, const Plane* planes, int count)
{
    bool found = false;
    float closest = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const float d = planes[i].GetDistanceToPoint(point);
        // Among the planes the point is behind, keeps the one it is least far behind: distances
        // -5, -2 and 3 return 2. A point behind none returns 0.
        if (d < 0.0f && (!found || d > closest))
        {
            closest = d;
            found = true;
        }
    }
    return found ? -closest : 0.0f;
}

bool IntersectRayAABB(const Ray& ray, const AABB& box, float* outEnter, float* outExit)
{
    float enter = -std::numeric_limits<float>::infinity();
    float exit = std::numeric_limits<float>::infinity();
    for (int i = 0; i < 3; ++i)
    {
        // Division by a zero component is intended and gives an infinity that the comparisons
        // below can handle.
        const float inv = 1.0f / ray.direction[i];
        const float offset = box.m_Center[i] - ray.origin[i];
        float t1 = inv * (offset - box.m_Extent[i]);
        float t2 = inv * (offset + box.m_Extent[i]);
        // A zero direction inside the slab gives -inf and +inf; outside it,
        // both infinities share a sign and the ray misses.
        if (std::isnan(t1) || std::isnan(t2))
        {
            // Infinity times 0 gives NaN when the direction component is zero and the origin lies
            // exactly in a face's plane. The strict test then makes such a grazing ray a miss.
            if (offset - box.m_Extent[i] < 0.0f && offset + box.m_Extent[i] > 0.0f)
                continue;
            return false;
        }
        const float tNear = std::fmin(t1, t2);
        const float tFar = std::fmax(t1, t2);
        enter = std::fmax(enter, tNear);
        exit = std::fmin(exit, tFar);
        // Misses when the slab intervals do not overlap or the box lies behind the origin. If the
        // origin is inside the box, enter stays negative and is reported that way.
        if (exit < enter || exit < 0.0f)
            return false;
    }
    if (outEnter)
        *outEnter = enter;
    if (outExit)
        *outExit = exit;
    return true;
}

bool IntersectRayAABB(const Ray& ray, const AABB& box, float* outEnter)
{
    return IntersectRayAABB(ray, box, outEnter, nullptr);
}

bool IntersectRayPlane(const Ray& ray, const Plane& plane, float* outT)
{
    const float d = Dot(ray.direction, plane.normal);
    // A nearly parallel ray leaves outT unwritten.
    if (std::fabs(d) <= 1e-6f)
        return false;
    // Stored even when the plane is behind the origin, so a false result can still change outT. An
    // origin on the plane has t = 0 and is not a hit.
    const float t = (-Dot(ray.origin, plane.normal) - plane.d) / d;
    *outT = t;
    return t > 0.0f;
}

bool IntersectRayPlaneFrontFace(const Ray& ray, const Plane& plane, float* outT)
{
    // Rays moving along the normal would leave through the back of the plane, so they are
    // rejected.
    if (Dot(ray.direction, plane.normal) > 0.0f)
        return false;
    return IntersectRayPlane(ray, plane, outT);
}

float FindNearestPlaneHit(const Ray& ray, const Plane* planes, int count, int* outIndex)
{
    int best = -1;
    float bestT = -1.0f;
    for (int i = 0; i < count; ++i)
    {
        float t;
        // t is read only after a hit has set it. On equal distances the lower index stays, and
        // without a hit both the index and the result are -1.
        if (IntersectRayPlaneFrontFace(ray, planes[i], &t) && (best < 0 || t < bestT))
        {
            best = i;
            bestT = t;
        }
    }
    *outIndex = best;
    return best < 0 ? -1.0f : bestT;
}

bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f* outPoint)
{
    const Vector3f ab = b - a;
    const float d = Dot(ab, plane.normal);
    if (std::fabs(d) <= 1e-6f)
        return false;
    // The fraction of the way from a to b: plane distances 1 and -3 give -1 / -4 = 0.25. Both end
    // points count as hits.
    const float t = (-Dot(a, plane.normal) - plane.d) / d;
    if (t < 0.0f || t > 1.0f)
        return false;
    *outPoint = a + ab * t;
    return true;
}

// Only a-b is limited to its end points; c and d merely define an infinite line. Segment
// (0,0)-(4,0) and the line through (1,1) and (1,2) meet at (1,0), with t = 1/4.
bool IntersectSegmentLine2D(const Vector2f& a, const Vector2f& b, const Vector2f& c, const Vector2f& d, Vector2f* outPoint)
{
    const Vector2f ab = b - a;
    const Vector2f cd = d - c;
    const float det = Cross(ab, cd);
    if (std::fabs(det) <= 1e-6f)
        return false;
    const float t = Cross(c - a, cd) / det;
    // The small margin accepts a crossing at an end point that rounding pushed slightly outside.
    if (t < -1e-5f || t > 1.0f + 1e-5f)
        return false;
    *outPoint = a + ab * t;
    return true;
}

// Möller–Trumbore test: u and v are the hit's weights for b and c, found without first computing
// the triangle's plane. Either side of the triangle can be hit, because only the magnitude of det
// is checked.
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float* outT)
{
    const Vector3f e1 = b - a;
    const Vector3f e2 = c - a;
    const Vector3f p = Cross(ray.direction, e2);
    const float det = Dot(e1, p);
    if (std::fabs(det) < 1e-6f)
        return false;
    const Vector3f q = ray.origin - a;
    const float u = Dot(q, p) / det;
    if (u < 0.0f || u > 1.0f)
        return false;
    const Vector3f r = Cross(q, e1);
    const float v = Dot(ray.direction, r) / det;
    // v needs no upper check of its own, since u is already at least 0. Hits on an edge or corner
    // count.
    if (v < 0.0f || u + v > 1.0f)
        return false;
    const float t = Dot(e2, r) / det;
    // Unlike IntersectRayPlane, an origin lying on the surface, t = 0, is a hit.
    if (t < 0.0f)
        return false;
    if (outT)
        *outT = t;
    return true;
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return IntersectRayTriangle(ray, a, b, c, nullptr);
}

float TriangleArea3D(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    // The cross product's length is the area of the parallelogram on the two edges, so
    // perpendicular edges of 3 and 4 give 6. Points on one line give 0.
    return 0.5f * Magnitude(Cross(b - a, c - a));
}
