/*
 * Computes the corner points, spheres, rectangles and hull points that describe frustums and light
 * volumes. Corners i and i + 4 are the two ends of one side edge, and the slice, face and sphere
 * code depend on that order. Every polygon clip runs through one bounded routine, which writes the
 * surviving outline and appends the crossing points to a second list. The shadow hull feeds a
 * slice's six faces through it once per box plane, closes each cut with those crossing points,
 * then extends the surviving vertices toward the light.
 */
#include "Runtime/Geometry/FrustumGeometry.h"

#include <cmath>

#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
const Vector3f kClipCorners[8] = {
    Vector3f(-1, -1, -1), Vector3f(1, -1, -1), Vector3f(1, 1, -1), Vector3f(-1, 1, -1),
    Vector3f(-1, -1, 1),  Vector3f(1, -1, 1),  Vector3f(1, 1, 1),  Vector3f(-1, 1, 1),
};

// Indices into the corner array for the near, far, left, right, bottom and top face, in that
// order.
const int kFrustumFaces[6][4] = {
    {0, 1, 2, 3}, {7, 6, 5, 4}, {0, 3, 7, 4}, {1, 5, 6, 2}, {4, 5, 1, 0}, {6, 7, 3, 2},
};

// Limits of the working storage.
const int kScreenRectMaxPolygons = 64;
const int kScreenRectMaxVertices = 128;
const int kHullMaxPolygons = 128;
const int kHullMaxVertices = 256;
// Vertex counts are stored as uint8_t, so one polygon can hold no more than this.
const int kMaxPolygonVertices = 255;

// This form returns exactly p at t = 0 and exactly q at t = 1, so a slice from 0 to 1 reproduces
// the finite input corners.
Vector3f Lerp3(const Vector3f& p, const Vector3f& q, float t)
{
    return q * t + p * (1.0f - t);
}

// Clips a polygon into at most `room` vertices (the rest is dropped, which
// keeps a bad caller from writing past the working buffers).
bool ClipPolygonBounded(uint8_t count, const Vector3f* v, const Plane& plane, uint8_t& outCount, Vector3f* out, int room,
                        uint8_t& capCount, Vector3f* cap, int capRoom)
{
    outCount = 0;
    if (count < 3)
        return false;
    int emitted = 0;
    auto emit = [&](const Vector3f& p) {
        if (emitted < room && emitted < kMaxPolygonVertices)
            out[emitted++] = p;
    };
    // capCount is continued, not reset, so one cap list can gather the crossings of several
    // polygons; the caller sets it to 0 before the first.
    auto emitCap = [&](const Vector3f& p) {
        if (capCount < capRoom && capCount < kMaxPolygonVertices)
            cap[capCount++] = p;
    };
    // Each edge emits only its end vertex and any crossing, because the previous edge already
    // handled its start. A square with two adjacent vertices inside gives 1 + 1 + 0 + 2 = 4
    // vertices.
    for (int i = 0; i < count; ++i)
    {
        const int j = (i + 1) % count;
        // A vertex exactly on the plane counts as inside.
        const bool insideI = plane.GetDistanceToPoint(v[i]) >= 0.0f;
        const bool insideJ = plane.GetDistanceToPoint(v[j]) >= 0.0f;
        if (insideI && insideJ)
        {
            emit(v[j]);
        }
        else if (insideI != insideJ)
        {
            Vector3f hit;
            // An edge that changes side by a distance within the intersection test's parallel
            // tolerance yields no crossing point, but an inside end vertex is still kept below.
            if (IntersectSegmentPlane(v[i], v[j], plane, &hit))
            {
                emit(hit);
                emitCap(hit);
            }
            if (insideJ)
                emit(v[j]);
        }
    }
    outCount = static_cast<uint8_t>(emitted);
    return emitted != 0;
}
}

void CalculateFrustumCorners(const Matrix4x4f& clipToWorld, Vector3f outCorners[8])
{
    for (int i = 0; i < 8; ++i)
        clipToWorld.PerspectiveMultiplyPoint3(kClipCorners[i], outCorners[i]);
}

void CalculateFrustumSliceCorners(const Vector3f in[8], Vector3f out[8], float a, float b)
{
    // Filled separately so that in and out may be the same array.
    Vector3f result[8];
    for (int i = 0; i < 4; ++i)
    {
        // With a = 0.25 and b = 0.5 the new near quad lies a quarter of the way along the side
        // edges and the new far quad halfway.
        result[i] = Lerp3(in[i], in[i + 4], a);
        result[i + 4] = Lerp3(in[i], in[i + 4], b);
    }
    for (int i = 0; i < 8; ++i)
        out[i] = result[i];
}

bool ClipPolygonByPlane(uint8_t vertexCount, const Vector3f* vertices, const Plane& plane, uint8_t& outCount, Vector3f* outVertices,
                        uint8_t& capCount, Vector3f* capVertices)
{
    return ClipPolygonBounded(vertexCount, vertices, plane, outCount, outVertices, kMaxPolygonVertices, capCount, capVertices,
                              kMaxPolygonVertices);
}

// Grows the caller's rect by the projected polygons, so a fresh result needs an empty box passed
// in. Clipping comes before the perspective divide, so only points on the positive side of
// clipPlane are projected.
void CalculatePolyhedronScreenRect(const Vector3f* vertices, const uint8_t* polygonCounts, int polygonCount, const Plane& clipPlane,
                                   const Matrix4x4f& viewProjection, MinMaxAABB& rect)
{
    Vector3f clipped[kScreenRectMaxVertices];
    Vector3f cap[kScreenRectMaxVertices];
    uint8_t capCount = 0;
    int used = 0;
    const Vector3f* polygon = vertices;
    for (int p = 0; p < polygonCount && p < kScreenRectMaxPolygons; ++p)
    {
        const uint8_t count = polygonCounts[p];
        uint8_t outCount = 0;
        const int room = kScreenRectMaxVertices - used;
        if (room > 0 && ClipPolygonBounded(count, polygon, clipPlane, outCount, clipped + used, room, capCount, cap, kScreenRectMaxVertices))
        {
            for (int i = 0; i < outCount; ++i)
            {
                Vector3f projected;
                viewProjection.PerspectiveMultiplyPoint3(clipped[used + i], projected);
                rect.Encapsulate(projected);
            }
            used += outCount;
        }
        // The input polygons are packed end to end, so the pointer moves on even when this one was
        // clipped away or skipped.
        polygon += count;
    }
    // Only x and y are limited to the clip range; z keeps its projected depth. A rect wholly off
    // screen ends up inverted: x from 2 to 3 becomes min 2, max 1, which IsValid rejects. An empty
    // rect stays empty.
    rect.m_Min.x = std::fmax(rect.m_Min.x, -1.0f);
    rect.m_Min.y = std::fmax(rect.m_Min.y, -1.0f);
    rect.m_Max.x = std::fmin(rect.m_Max.x, 1.0f);
    rect.m_Max.y = std::fmin(rect.m_Max.y, 1.0f);
}

namespace
{
// Polygons stored back to back: counts[i] is the size of polygon i, and its first vertex is found
// by adding up the counts before it.
struct HullBuffer
{
    Vector3f vertices[kHullMaxVertices];
    uint8_t counts[kHullMaxPolygons];
    int polygonCount;
    int vertexCount;
};

// Casts v + t·(-L), t ≥ 0, through the box and answers the exit point.
bool ExitTowardsLight(const Vector3f& v, const Vector3f& lightDirection, const MinMaxAABB& box, Vector3f& out)
{
    const Vector3f dir = -lightDirection;
    // Starting at 0 rejects a box that lies entirely behind the point.
    float tMin = 0.0f;
    float tMax = 1e30f;
    for (int axis = 2; axis >= 0; --axis)
    {
        const float d = dir[axis];
        // The ray runs parallel to these two faces, so no division is possible; it can only hit if
        // the point already lies between them.
        if (std::fabs(d) <= 1e-10f)
        {
            if (v[axis] < box.m_Min[axis] || v[axis] > box.m_Max[axis])
                return false;
            continue;
        }
        float t1 = (box.m_Min[axis] - v[axis]) / d;
        float t2 = (box.m_Max[axis] - v[axis]) / d;
        if (t1 > t2)
        {
            float t = t1;
            t1 = t2;
            t2 = t;
        }
        tMin = std::fmax(tMin, t1);
        tMax = std::fmin(tMax, t2);
        if (tMin > tMax)
            return false;
    }
    // A point at z = 2 with light direction (0, 0, -1) and box z from 0 to 10 gets t from -2 to 8,
    // and leaves at z = 10.
    out = v + dir * tMax;
    return true;
}
}

// Appends the vertices of the slice clipped to bounds, each followed by the place where a ray
// toward the light leaves bounds. Existing contents of outPoints are kept, and nothing is added
// when the slice and the box do not overlap.
void CalculateShadowCasterHullPoints(const Vector3f corners[8], const Vector3f& lightDirection, const MinMaxAABB& bounds,
                                     dynamic_array<Vector3f>& outPoints)
{
    HullBuffer buffers[2];
    HullBuffer* src = &buffers[0];
    HullBuffer* dst = &buffers[1];
    src->polygonCount = 6;
    src->vertexCount = 24;
    for (int f = 0; f < 6; ++f)
    {
        src->counts[f] = 4;
        for (int k = 0; k < 4; ++k)
            src->vertices[f * 4 + k] = corners[kFrustumFaces[f][k]];
    }

    // The normals point into the box, so the positive side that clipping keeps is the inside. With
    // m_Min.y = -2, a point at y = 0 is at distance 2 from the first plane.
    const Plane planes[6] = {
        Plane(0, 1, 0, -bounds.m_Min.y), Plane(0, -1, 0, bounds.m_Max.y), Plane(1, 0, 0, -bounds.m_Min.x),
        Plane(-1, 0, 0, bounds.m_Max.x), Plane(0, 0, 1, -bounds.m_Min.z), Plane(0, 0, -1, bounds.m_Max.z),
    };

    for (int p = 0; p < 6; ++p)
    {
        // Collects the crossings of all polygons with this one plane, hence a new count per plane.
        Vector3f cap[kHullMaxVertices];
        uint8_t capCount = 0;
        dst->polygonCount = 0;
        dst->vertexCount = 0;
        const Vector3f* polygon = src->vertices;
        for (int i = 0; i < src->polygonCount; ++i)
        {
            const uint8_t count = src->counts[i];
            const int room = kHullMaxVertices - dst->vertexCount;
            uint8_t outCount = 0;
            if (dst->polygonCount < kHullMaxPolygons && room > 0 &&
                ClipPolygonBounded(count, polygon, planes[p], outCount, dst->vertices + dst->vertexCount, room, capCount, cap, kHullMaxVertices))
            {
                dst->counts[dst->polygonCount++] = outCount;
                dst->vertexCount += outCount;
            }
            polygon += count;
        }
        if (dst->polygonCount == 0)
            return;
        // The cut leaves an opening that the crossing points close as a new polygon. Without it, a
        // box lying wholly inside the slice would lose every face and give no points. The sixth
        // plane needs no cap: no clip follows, and its crossing points are already in the clipped
        // faces.
        if (p < 5 && capCount > 0 && dst->polygonCount < kHullMaxPolygons && dst->vertexCount + capCount <= kHullMaxVertices)
        {
            for (int i = 0; i < capCount; ++i)
                dst->vertices[dst->vertexCount + i] = cap[i];
            dst->counts[dst->polygonCount++] = capCount;
            dst->vertexCount += capCount;
        }
        // The result becomes the next plane's input, so after the loop src holds the final
        // polygons.
        HullBuffer* t = src;
        src = dst;
        dst = t;
    }

    // Room for two points per vertex: the vertex itself and its exit point.
    outPoints.reserve(outPoints.size() + static_cast<size_t>(src->vertexCount) * 2);
    for (int i = 0; i < src->vertexCount; ++i)
    {
        // Vertices shared by neighboring polygons are appended once per polygon. One that rounding
        // left slightly outside bounds may have no exit point and is then added alone.
        const Vector3f& v = src->vertices[i];
        outPoints.push_back(v);
        Vector3f exit;
        if (ExitTowardsLight(v, lightDirection, bounds, exit))
            outPoints.push_back(exit);
    }
}

void CalculateFrustumSliceBoundingSphere(const Vector3f corners[8], Vector3f& outCenter, float& outRadius)
{
    const Vector3f& p0 = corners[0];
    const Vector3f& p1 = corners[3];
    const Vector3f& p2 = corners[5];
    const Vector3f& p3 = corners[7];

    // Tries the sphere whose diameter is the far quad's diagonal. With a near half size of 1, a
    // far half size of 3 and the quads one unit apart, the squared radius is 18 and the near
    // corners are at 3, so it fits.
    Vector3f center = (p2 + p3) * 0.5f;
    float r2 = SqrMagnitude(p2 - center);
    if (SqrMagnitude(p0 - center) <= r2 && SqrMagnitude(p1 - center) <= r2)
    {
        outCenter = center;
        outRadius = std::sqrt(r2);
        return;
    }
    center = (p0 + p1) * 0.5f;
    r2 = SqrMagnitude(p0 - center);
    if (SqrMagnitude(p2 - center) <= r2 && SqrMagnitude(p3 - center) <= r2)
    {
        outCenter = center;
        outRadius = std::sqrt(r2);
        return;
    }
    // These four corners do not share a plane in a proper frustum, which the circumsphere needs.
    // If the frustum is symmetric about its axis, the sphere through them passes through the other
    // four corners too.
    const Vector3f points[4] = {p0, p1, p2, p3};
    CalculateCircumsphere(points, outCenter, outRadius);
}

namespace
{
float Determinant4(const float rows[4][4])
{
    Matrix4x4f m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.Get(r, c) = rows[r][c];
    return m.GetDeterminant();
}
}

// Solves a|P|² - dx·x - dy·y - dz·z + c = 0 for the four points by determinants; the center is
// (dx, dy, dz) / 2a. The points must not be coplanar, since a would then be 0. For the origin and
// the points at 2 on each axis, a = -8 and dx = dy = dz = -16, giving center (1, 1, 1), and c = 0
// gives radius √3.
void CalculateCircumsphere(const Vector3f p[4], Vector3f& outCenter, float& outRadius)
{
    float rows[4][4];
    auto fill = [&](int column0, int column1, int column2, int column3) {
        for (int i = 0; i < 4; ++i)
        {
            const float values[5] = {p[i].x, p[i].y, p[i].z, SqrMagnitude(p[i]), 1.0f};
            rows[i][0] = values[column0];
            rows[i][1] = values[column1];
            rows[i][2] = values[column2];
            rows[i][3] = values[column3];
        }
    };
    // Column codes: 0 x, 1 y, 2 z, 3 |P|², 4 one.
    fill(0, 1, 2, 4);
    const float a = Determinant4(rows);
    fill(3, 1, 2, 4);
    const float dx = Determinant4(rows);
    fill(0, 3, 2, 4);
    const float dy = Determinant4(rows);
    fill(0, 1, 3, 4);
    const float dz = Determinant4(rows);
    fill(3, 0, 1, 2);
    const float c = Determinant4(rows);

    const double scale = 0.5 / static_cast<double>(a);
    outCenter = Vector3f(static_cast<float>(dx * scale), static_cast<float>(dy * scale), static_cast<float>(dz * scale));
    outRadius = std::sqrt(SqrMagnitude(outCenter) - c / a);
}

void CalculateSpotLightPyramid(const Matrix4x4f& m, Vector3f out[5], float range, float cotangent)
{
    // The cotangent is that of the half angle and must not be 0: range 10 with cotangent 2 gives a
    // base reaching 5 to each side. The apex goes first, then the four base corners in order
    // around the quad.
    const float h = range / cotangent;
    out[0] = m.GetPosition();
    out[1] = m.MultiplyPoint3(Vector3f(-h, -h, range));
    out[2] = m.MultiplyPoint3(Vector3f(h, -h, range));
    out[3] = m.MultiplyPoint3(Vector3f(h, h, range));
    out[4] = m.MultiplyPoint3(Vector3f(-h, h, range));
}
