/*
 * Answers point, ray, bounds and mass queries for circles, polygons and capsules, and builds
 * polygons from loose points. Queries either bring the world-space input into the shape's frame or
 * move the shape's points into the world. Bounds come back in world space, mass data in the
 * shape's frame with inertia about its origin. A rounded polygon borrows the capsule, treating
 * each side as one for ray tests. A ray that starts inside a shape reports nothing, and hit is
 * written only on success. Polygon queries expect counter-clockwise vertices, with normal i
 * belonging to the side that leaves vertex i.
 */
#include "Runtime/Physics2D/Solver/SolverShapes.h"

#include "Runtime/Physics2D/Solver/SolverMemory.h"
#include "Runtime/Physics2D/Solver/SolverSettings.h"

#include <new>

namespace physics2d
{
namespace
{
// Handed out by reference; a reset assigns over it, so references already taken stay valid and see
// the initial values.
SolverSettings2D s_Settings;

// The copy lives in a block of exactly sizeof(T), so it has to go back to the same allocator with
// that size, which GetShapeBlockSize returns for the shape's kind.
template<class T>
b2Shape* CloneInto(const T& shape, SmallBlockAllocator* allocator)
{
    void* mem = allocator->AllocateBlock((int32_t)sizeof(T));
    return new (mem) T(shape);
}

// Signed area and centroid of a polygon's vertices about their average.
float PolygonCentroid(const Vec2* vs, int32_t count, Vec2& centroid)
{
    Vec2 s;
    for (int32_t i = 0; i < count; ++i)
        s += vs[i];
    s *= 1.0f / (float)count;
    Vec2 c;
    float area = 0.0f;
    const float inv3 = 0.33333334f;
    for (int32_t i = 0; i < count; ++i)
    {
        // Working relative to the average keeps the products small for polygons far from the
        // origin. Each triangle (s, vertex, next vertex) adds its centroid, a third of e1 + e2,
        // weighted by its area.
        Vec2 e1 = vs[i] - s;
        Vec2 e2 = (i + 1 < count ? vs[i + 1] : vs[0]) - s;
        float triangleArea = 0.5f * Cross(e1, e2);
        area += triangleArea;
        c += triangleArea * inv3 * (e1 + e2);
    }
    float absArea = std::fabs(area);
    if (absArea > 0.0f)
        centroid = s + (1.0f / absArea) * c;
    else
        centroid = s;
    return absArea;
}
} // namespace

SolverSettings2D& GetSolverSettings2D() { return s_Settings; }
void ResetSolverSettings2D() { s_Settings = SolverSettings2D(); }

// Has to stay in step with the types CloneInto is used for. An unknown kind gives 0, which
// FreeBlock ignores.
int32_t GetShapeBlockSize(int32_t kind)
{
    switch (kind)
    {
        case kShapeCircle: return (int32_t)sizeof(b2CircleShape);
        case kShapePolygon: return (int32_t)sizeof(b2PolygonShape);
        case kShapeCapsule: return (int32_t)sizeof(b2CapsuleShape);
        default: return 0;
    }
}

// ---- circle ---------------------------------------------------------------

b2Shape* b2CircleShape::Clone(SmallBlockAllocator* allocator) const { return CloneInto(*this, allocator); }

bool b2CircleShape::ContainsPoint(const Pose2D& xf, const Vec2& p) const
{
    Vec2 center = Mul(xf, m_Center);
    return (p - center).LengthSquared() <= m_Radius * m_Radius;
}

// Solves |s + t * d| = radius for the smaller t, kept multiplied by rr until the hit is certain so
// that misses cost no division. For radius 1 at the origin and a ray from (-3, 0) to (1, 0): b =
// 8, rr = 16, c = -12, sigma = 16, a = 8, so the fraction is 0.5 and the hit lies at (-1, 0).
bool b2CircleShape::CastRayOnShape(RayHit& hit, const RayQuery& ray, const Pose2D& xf, int32_t) const
{
    Vec2 position = Mul(xf, m_Center);
    Vec2 s = ray.p1 - position;
    float b = s.LengthSquared() - m_Radius * m_Radius;
    Vec2 d = ray.p2 - ray.p1;
    float rr = d.LengthSquared();
    // A ray of almost no length has no direction and would make the division by rr meaningless.
    if (rr < kEpsilon)
        return false;
    float c = Dot(s, d);
    float sigma = c * c - b * rr;
    if (sigma < 0.0f)
        return false;
    float a = -(c + std::sqrt(sigma));
    // From inside the circle b is negative, the root exceeds |c| and a falls below zero, which is
    // how such rays miss.
    if (0.0f <= a && a <= ray.maxFraction * rr)
    {
        a /= rr;
        hit.fraction = a;
        hit.normal = s + a * d;
        hit.normal.Normalize();
        return true;
    }
    return false;
}

void b2CircleShape::ComputeBounds(BoundingRect2D& box, const Pose2D& xf, int32_t, bool) const
{
    Vec2 p = Mul(xf, m_Center);
    box.lower = {p.x - m_Radius, p.y - m_Radius};
    box.upper = {p.x + m_Radius, p.y + m_Radius};
}

void b2CircleShape::ComputeMassProperties(MassProperties& mass, float density) const
{
    float area = kPi * m_Radius * m_Radius;
    mass.area = area;
    mass.mass = density * area;
    mass.center = m_Center;
    // Half the squared radius is the disc about its own centre; the squared centre distance shifts
    // it to the shape's origin. Radius 1 at (2, 0) with density 1 gives 4.5 * pi.
    mass.inertia = mass.mass * (0.5f * m_Radius * m_Radius + m_Center.LengthSquared());
}

// ---- polygon --------------------------------------------------------------

b2PolygonShape::b2PolygonShape() : b2Shape(kShapePolygon) { m_Radius = GetSolverSettings2D().contactOffset; }

b2Shape* b2PolygonShape::Clone(SmallBlockAllocator* allocator) const { return CloneInto(*this, allocator); }

// The contact offset is the radius of a sharp polygon, so only what exceeds it counts as rounding.
// The comparison uses the current setting: lowering it makes polygons built earlier count as
// rounded.
bool b2PolygonShape::IsRounded() const { return m_Radius > GetSolverSettings2D().contactOffset; }

float b2PolygonShape::GetRoundingRadius() const
{
    float offset = GetSolverSettings2D().contactOffset;
    // A radius of 0.26 with an offset of 0.01 gives 0.25. A sharp polygon returns its whole
    // radius, so ComputeBounds still widens its box by that much.
    return m_Radius <= offset ? m_Radius : m_Radius - offset;
}

bool b2PolygonShape::ContainsPoint(const Pose2D& xf, const Vec2& p) const
{
    Vec2 local = MulT(xf, p);
    if (!IsRounded())
    {
        // The point is inside when it lies behind every side's line; a point exactly on a side
        // counts as inside.
        for (int32_t i = 0; i < m_Count; ++i)
            if (Dot(m_Normals[i], local - m_Vertices[i]) > 0.0f)
                return false;
        return true;
    }
    bool outside = false;
    for (int32_t i = 0; i < m_Count && !outside; ++i)
        outside = Dot(m_Normals[i], local - m_Vertices[i]) > 0.0f;
    if (!outside)
        return true;
    // Outside the core the nearest side decides: past a corner wider than a
    // right angle the point can lie outside one side yet nearest to the next.
    float rounding = m_Radius - GetSolverSettings2D().contactOffset;
    float nearest = kMaxFloat;
    for (int32_t i = 0; i < m_Count; ++i)
    {
        Vec2 a = m_Vertices[i];
        Vec2 b = m_Vertices[i + 1 < m_Count ? i + 1 : 0];
        nearest = std::fmin(nearest, DistanceSquared(local, ClosestPointOnSegment(local, a, b)));
    }
    return nearest <= rounding * rounding;
}

bool b2PolygonShape::CastRayOnShape(RayHit& hit, const RayQuery& ray, const Pose2D& xf, int32_t) const
{
    if (IsRounded())
    {
        // A ray that starts inside reports nothing, as for sharp polygons and
        // capsules; the side capsules alone would show it the far side's
        // rounding from within.
        if (ContainsPoint(xf, ray.p1))
            return false;
        // Each side as a capsule of the rounding radius; the nearest hit wins.
        b2CapsuleShape side;
        side.m_Radius = m_Radius - GetSolverSettings2D().contactOffset;
        bool found = false;
        for (int32_t i = 0; i < m_Count; ++i)
        {
            side.m_Centers[0] = m_Vertices[i];
            side.m_Centers[1] = m_Vertices[i + 1 < m_Count ? i + 1 : 0];
            RayHit sideHit;
            // Testing found first keeps hit.fraction from being read before a side has filled it
            // in.
            if (side.CastRayOnShape(sideHit, ray, xf, 0) && (!found || sideHit.fraction < hit.fraction))
            {
                hit = sideHit;
                found = true;
            }
        }
        return found;
    }

    // Both ends are moved into the polygon's frame, which leaves fractions unchanged; only the
    // normal has to be rotated back.
    Vec2 p1 = MulT(xf.q, ray.p1 - xf.p);
    Vec2 p2 = MulT(xf.q, ray.p2 - xf.p);
    Vec2 d = p2 - p1;
    // Clips the ray to the span [lower, upper] that lies behind all sides so far. Sides the ray
    // faces raise lower, sides it leaves through cut upper, and the span turning empty means a
    // miss.
    float lower = 0.0f, upper = ray.maxFraction;
    int32_t index = -1;
    for (int32_t i = 0; i < m_Count; ++i)
    {
        float numerator = Dot(m_Normals[i], m_Vertices[i] - p1);
        float denominator = Dot(m_Normals[i], d);
        // Parallel to this side the ray cannot cross it, so it misses outright if it starts in
        // front and is unaffected otherwise.
        if (denominator == 0.0f)
        {
            if (numerator < 0.0f)
                return false;
        }
        else
        {
            // Compares without dividing; the sign of the denominator turns the inequality round.
            // For a box from -1 to 1 and a ray from (-3, 0) to (1, 0), the left side has numerator
            // -2 and denominator -4, so lower becomes 0.5.
            if (denominator < 0.0f && numerator < lower * denominator)
            {
                lower = numerator / denominator;
                index = i;
            }
            else if (denominator > 0.0f && numerator < upper * denominator)
            {
                upper = numerator / denominator;
            }
        }
        if (upper < lower)
            return false;
    }
    // No index means that no side was entered after the start, as when the ray begins inside.
    if (index >= 0)
    {
        hit.fraction = lower;
        hit.normal = Mul(xf.q, m_Normals[index]);
        return true;
    }
    return false;
}

void b2PolygonShape::ComputeBounds(BoundingRect2D& box, const Pose2D& xf, int32_t, bool includeRounding) const
{
    // The box grows from vertex 0, so the polygon needs at least one vertex.
    Vec2 lower = Mul(xf, m_Vertices[0]);
    Vec2 upper = lower;
    for (int32_t i = 1; i < m_Count; ++i)
    {
        Vec2 v = Mul(xf, m_Vertices[i]);
        lower = Min(lower, v);
        upper = Max(upper, v);
    }
    if (includeRounding)
    {
        float r = GetRoundingRadius();
        lower -= Vec2(r, r);
        upper += Vec2(r, r);
    }
    box.lower = lower;
    box.upper = upper;
}

void b2PolygonShape::ComputeMassProperties(MassProperties& mass, float density) const
{
    Vec2 s;
    for (int32_t i = 0; i < m_Count; ++i)
        s += m_Vertices[i];
    if (m_Count > 0)
        s *= 1.0f / (float)m_Count;
    Vec2 center;
    float area = 0.0f;
    float inertia = 0.0f;
    const float inv3 = 0.33333334f;
    // Sums triangles fanned out from the vertex average s, so center and inertia are relative to s
    // until the end. A box from -1 to 1 has D = 2 and adds 2/3 per triangle, 8/3 in all at density
    // 1.
    for (int32_t i = 0; i < m_Count; ++i)
    {
        Vec2 e1 = m_Vertices[i] - s;
        Vec2 e2 = (i + 1 < m_Count ? m_Vertices[i + 1] : m_Vertices[0]) - s;
        float D = Cross(e1, e2);
        area += 0.5f * D;
        center += D * 0.5f * inv3 * (e1 + e2);
        float intx2 = e1.x * e1.x + e2.x * e1.x + e2.x * e2.x;
        float inty2 = e1.y * e1.y + e2.y * e1.y + e2.y * e2.y;
        inertia += D * 0.083333336f * (intx2 + inty2);
    }
    area = std::fabs(area);
    mass.area = area;
    mass.mass = density * area;
    Vec2 offset = area > 0.0f ? (1.0f / area) * center : Vec2();
    mass.center = s + offset;
    // Moves the inertia from s to the centroid (minus the squared offset) and from there to the
    // shape's origin (plus the squared centre) in one step.
    mass.inertia = density * inertia + mass.mass * (mass.center.LengthSquared() - offset.LengthSquared());
}

void b2PolygonShape::SetBoxFallback()
{
    m_Count = 4;
    m_Vertices[0] = {-1.0f, -1.0f};
    m_Vertices[1] = {1.0f, -1.0f};
    m_Vertices[2] = {1.0f, 1.0f};
    m_Vertices[3] = {-1.0f, 1.0f};
    m_Normals[0] = {0.0f, -1.0f};
    m_Normals[1] = {1.0f, 0.0f};
    m_Normals[2] = {0.0f, 1.0f};
    m_Normals[3] = {-1.0f, 0.0f};
    m_Centroid = {0.0f, 0.0f};
}

void b2PolygonShape::SetAsBox(float hx, float hy, const Vec2& center, float angle)
{
    m_Count = 4;
    m_Vertices[0] = {-hx, -hy};
    m_Vertices[1] = {hx, -hy};
    m_Vertices[2] = {hx, hy};
    m_Vertices[3] = {-hx, hy};
    m_Normals[0] = {0.0f, -1.0f};
    m_Normals[1] = {1.0f, 0.0f};
    m_Normals[2] = {0.0f, 1.0f};
    m_Normals[3] = {-1.0f, 0.0f};
    // The centroid is set directly because the box is symmetric about its centre. The corners are
    // rotated and then moved, the normals only rotated, so they keep unit length.
    m_Centroid = center;
    Pose2D xf(center, Rotation2D(angle));
    for (int32_t i = 0; i < 4; ++i)
    {
        m_Vertices[i] = Mul(xf, m_Vertices[i]);
        m_Normals[i] = Mul(xf.q, m_Normals[i]);
    }
}

// Builds the convex hull of the points, or the 2 by 2 box when they give no usable area. Points
// past kMaxPolygonVertices are ignored. The polygon is written only once the outcome is known, and
// since the points are copied first they may be its own vertices. The radius is left alone.
void SetHull(b2PolygonShape& polygon, const Vec2* points, int32_t count)
{
    if (!points || count < 3)
    {
        polygon.SetBoxFallback();
        return;
    }
    int32_t n = count < kMaxPolygonVertices ? count : kMaxPolygonVertices;

    Vec2 ps[kMaxPolygonVertices];
    int32_t tempCount = 0;
    for (int32_t i = 0; i < n; ++i)
    {
        Vec2 v = points[i];
        bool unique = true;
        for (int32_t j = 0; j < tempCount; ++j)
        {
            // Merges points closer than 0.0025 (its square is 6.25e-6), since very short sides
            // would give unreliable normals. The first of a cluster is kept.
            if (DistanceSquared(v, ps[j]) < 6.25e-6f)
            {
                unique = false;
                break;
            }
        }
        if (unique)
            ps[tempCount++] = v;
    }
    n = tempCount;
    if (n < 3)
    {
        polygon.SetBoxFallback();
        return;
    }

    // Gift wrapping from the right-most point (lowest y on ties).
    int32_t i0 = 0;
    float x0 = ps[0].x;
    for (int32_t i = 1; i < n; ++i)
    {
        float x = ps[i].x;
        // An extreme point is certain to be a hull corner, so the wrap can come back to it and
        // stop.
        if (x > x0 || (x == x0 && ps[i].y < ps[i0].y))
        {
            i0 = i;
            x0 = x;
        }
    }
    int32_t hull[kMaxPolygonVertices];
    int32_t m = 0;
    int32_t ih = i0;
    for (;;)
    {
        // Each round looks for the point with nothing to the right of the line towards it, which
        // produces counter-clockwise order.
        hull[m] = ih;
        int32_t ie = 0;
        for (int32_t j = 1; j < n; ++j)
        {
            if (ie == ih)
            {
                ie = j;
                continue;
            }
            Vec2 r = ps[ie] - ps[hull[m]];
            Vec2 v = ps[j] - ps[hull[m]];
            float c = Cross(r, v);
            if (c < 0.0f)
                ie = j;
            // Of points in line the farthest wins, so those in the middle of a side are dropped:
            // from (1, 0), the candidate (1, 1) gives way to (1, 2).
            if (c == 0.0f && v.LengthSquared() > r.LengthSquared())
                ie = j;
        }
        ++m;
        ih = ie;
        // The count limit also keeps hull within its bounds if rounding prevents the wrap from
        // closing.
        if (ie == i0 || m >= kMaxPolygonVertices)
            break;
    }
    if (m < 3)
    {
        polygon.SetBoxFallback();
        return;
    }

    Vec2 vs[kMaxPolygonVertices];
    for (int32_t i = 0; i < m; ++i)
        vs[i] = ps[hull[i]];
    Vec2 centroid;
    float area = PolygonCentroid(vs, m, centroid);
    // Collinear points wrap to a hull without area: no centroid or mass.
    if (!(area > kEpsilon))
    {
        polygon.SetBoxFallback();
        return;
    }

    polygon.m_Count = m;
    for (int32_t i = 0; i < m; ++i)
        polygon.m_Vertices[i] = vs[i];
    for (int32_t i = 0; i < m; ++i)
    {
        Vec2 edge = polygon.m_Vertices[i + 1 < m ? i + 1 : 0] - polygon.m_Vertices[i];
        // Turning the edge clockwise points outwards for counter-clockwise vertices: a bottom edge
        // (2, 0) gives (0, -2), normalized to (0, -1).
        Vec2 normal(edge.y, -edge.x);
        normal.Normalize();
        polygon.m_Normals[i] = normal;
    }
    polygon.m_Centroid = centroid;
}

// Stores a segment as a polygon of two vertices with opposite normals, one for each face. The
// radius keeps its earlier value.
void SetAsSegment(b2PolygonShape& polygon, const Vec2& p, const Vec2& q)
{
    polygon.m_Count = 2;
    polygon.m_Vertices[0] = p;
    polygon.m_Vertices[1] = q;
    polygon.m_Centroid = 0.5f * (p + q);
    Vec2 e = q - p;
    Vec2 normal(e.y, -e.x);
    normal.Normalize();
    polygon.m_Normals[0] = normal;
    polygon.m_Normals[1] = -normal;
}

// ---- capsule --------------------------------------------------------------

void SetCapsule(b2CapsuleShape& capsule, const Vec2& center1, const Vec2& center2, float radius)
{
    capsule.m_Radius = radius;
    capsule.m_Centers[0] = center1;
    capsule.m_Centers[1] = center2;
}

Vec2 ClosestPointOnSegment(const Vec2& point, const Vec2& a, const Vec2& b)
{
    Vec2 e = b - a;
    float ee = e.LengthSquared();
    if (ee < kEpsilonSquared)
        return a;
    // Clamping picks an end when the point projects past it: for (3, 4) and the segment (0, 0) to
    // (2, 0), t is 6 / 4 = 1.5, clamped to 1, giving (2, 0).
    float t = Clamp(Dot(point - a, e) / ee, 0.0f, 1.0f);
    return a + t * e;
}

b2Shape* b2CapsuleShape::Clone(SmallBlockAllocator* allocator) const { return CloneInto(*this, allocator); }

bool b2CapsuleShape::ContainsPoint(const Pose2D& xf, const Vec2& p) const
{
    Vec2 local = MulT(xf, p);
    Vec2 closest = ClosestPointOnSegment(local, m_Centers[0], m_Centers[1]);
    return DistanceSquared(local, closest) <= m_Radius * m_Radius;
}

// Hits the segment from s to t only from its right-hand side, so the caller's order of ends
// decides which way it faces. All tests are scaled by -den, leaving the division for an accepted
// hit.
bool IntersectRaySide(RayHit& hit, const RayQuery& ray, const Vec2& s, const Vec2& t)
{
    Vec2 r = t - s;
    Vec2 d = ray.p2 - ray.p1;
    float den = Cross(d, r);
    // den is the ray direction along the side's outward normal. Rays leaving or running almost
    // parallel are refused, which also keeps the divisor away from zero.
    if (!(den < -1.1920929e-5f))
        return false;
    Vec2 w = ray.p1 - s;
    float a = Cross(w, r);
    if (a < 0.0f || a > ray.maxFraction * -den)
        return false;
    float mu = Cross(w, d);
    // mu is the position along the side, from 0 to -den. The small margin at both ends lets a ray
    // through the seam between side and cap still hit.
    if (mu < den * 1.1920929e-5f || mu > -den * 1.0000119f)
        return false;
    hit.fraction = a / -den;
    Vec2 normal(r.y, -r.x);
    normal.Normalize();
    hit.normal = normal;
    return true;
}

bool b2CapsuleShape::CastRayOnShape(RayHit& hit, const RayQuery& ray, const Pose2D& xf, int32_t) const
{
    if (ContainsPoint(xf, ray.p1))
        return false;
    Vec2 a = Mul(xf, m_Centers[0]);
    Vec2 b = Mul(xf, m_Centers[1]);
    Vec2 e = b - a;
    float ee = e.LengthSquared();
    // c is the start's distance from the axis line times the axis length, positive on the right of
    // a to b. Its sign selects the one long side that can face the ray.
    float c = e.x * (a.y - ray.p1.y) - e.y * (a.x - ray.p1.x);
    // A start within one radius of the axis line can meet only the caps. A zero-length axis also
    // fails this test, which avoids dividing by zero below.
    if (c * c > ee * m_Radius * m_Radius)
    {
        float w = m_Radius / std::sqrt(ee);
        Vec2 o(e.y * w, -e.x * w);
        bool sideHit = c >= 0.0f ? IntersectRaySide(hit, ray, a + o, b + o) : IntersectRaySide(hit, ray, b - o, a - o);
        if (sideHit)
            return true;
    }
    Vec2 d = ray.p2 - ray.p1;
    float dd = d.LengthSquared();
    if (dd < kEpsilon)
        return false;
    // The loop returns the first disc that is hit, so order matters: a ray along the axis crosses
    // both, and the end nearer to its start must be tried first.
    Vec2 first = DistanceSquared(b, ray.p1) < DistanceSquared(a, ray.p1) ? b : a;
    Vec2 second = first == b ? a : b;
    const Vec2 centers[2] = {first, second};
    for (const Vec2& center : centers)
    {
        Vec2 s = ray.p1 - center;
        float sd = Dot(s, d);
        float sigma = sd * sd - dd * (s.LengthSquared() - m_Radius * m_Radius);
        if (sigma < 0.0f)
            continue;
        float mm = sd + std::sqrt(sigma);
        // mm is the negated entry point times dd, so zero or less means that the disc is entered
        // at or after the start.
        if (mm <= 0.0f && -mm <= ray.maxFraction * dd)
        {
            hit.fraction = -mm / dd;
            hit.normal = s + hit.fraction * d;
            hit.normal.Normalize();
            return true;
        }
    }
    return false;
}

void b2CapsuleShape::ComputeBounds(BoundingRect2D& box, const Pose2D& xf, int32_t, bool) const
{
    Vec2 a = Mul(xf, m_Centers[0]);
    Vec2 b = Mul(xf, m_Centers[1]);
    Vec2 r(m_Radius, m_Radius);
    box.lower = Min(a, b) - r;
    box.upper = Max(a, b) + r;
}

void b2CapsuleShape::ComputeMassProperties(MassProperties& mass, float density) const
{
    // The two rounded ends together form one full disc. A length of 2 and a radius of 0.5 give 2 +
    // 0.785 = 2.785 of area, and symmetry puts the centre at the midpoint.
    float length = Distance(m_Centers[0], m_Centers[1]);
    float rectangleArea = 2.0f * length * m_Radius;
    float discArea = kPi * m_Radius * m_Radius;
    mass.area = rectangleArea + discArea;
    mass.mass = density * mass.area;
    mass.center = 0.5f * (m_Centers[0] + m_Centers[1]);
    mass.inertia = density * rectangleArea * (length * length + m_Radius * m_Radius) / 12.0f +
                   density * discArea * (length * length / 4.0f + m_Radius * m_Radius / 2.0f) +
                   mass.mass * mass.center.LengthSquared();
}
} // namespace physics2d
