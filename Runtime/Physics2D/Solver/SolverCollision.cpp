/*
 * Computes contact manifolds, closest distances and times of impact for pairs of convex shapes.
 * The collide functions store manifolds in shape-local coordinates, and InitializeWorldManifold
 * later combines them with the poses and radii to get world points, a normal and separations.
 * Distance work treats a shape as a few core points plus a radius: SetConvexProxy builds that view
 * and GjkDistance iterates on it. SweepTimeOfImpact alternates GjkDistance with root finding along
 * a SeparationAxis. The GjkCache links the two, so GjkDistance has to fill it before
 * SeparationAxis::Initialize reads it.
 */
#include "Runtime/Physics2D/Solver/SolverCollision.h"

#include "Runtime/Physics2D/Solver/SolverSettings.h"

namespace physics2d
{
// ---- manifolds ------------------------------------------------------------

void CollideCirclePair(ContactManifold& m, const b2CircleShape& a, const Pose2D& xfA, const b2CircleShape& b, const Pose2D& xfB)
{
    // Clearing the count first makes the early return mean no contact. The other manifold fields
    // keep their old contents then, so readers must check pointCount before using them.
    m.pointCount = 0;
    Vec2 pA = Mul(xfA, a.m_Center);
    Vec2 pB = Mul(xfB, b.m_Center);
    float r = a.m_Radius + b.m_Radius;
    // Comparing squares avoids a square root, and exact touching still counts: radii 1 and 0.5
    // with centres 1.5 apart give 2.25 > 2.25, which is false, so a point is made.
    if (DistanceSquared(pA, pB) > r * r)
        return;
    m.kind = kManifoldCircles;
    m.localPoint = a.m_Center;
    // The normal stays zero because InitializeWorldManifold derives it from the two centres for
    // this kind.
    m.localNormal = Vec2();
    m.pointCount = 1;
    m.points[0].localPoint = b.m_Center;
    m.points[0].id = ContactFeature();
}

void CollidePolygonWithCircle(ContactManifold& m, const b2PolygonShape& a, const Pose2D& xfA, const b2CircleShape& b, const Pose2D& xfB)
{
    m.pointCount = 0;
    // Moving the circle centre into the polygon's frame lets the loop use the stored vertices and
    // normals without transforming them.
    Vec2 c = MulT(xfA, Mul(xfB, b.m_Center));
    float r = a.m_Radius + b.m_Radius;
    int32_t normalIndex = 0;
    float separation = -kMaxFloat;
    for (int32_t i = 0; i < a.m_Count; ++i)
    {
        float s = Dot(a.m_Normals[i], c - a.m_Vertices[i]);
        // One face farther away than the combined radius is a separating axis, so the shapes
        // cannot touch. Otherwise the loop keeps the face with the largest separation as the
        // candidate for the nearest feature.
        if (s > r)
            return;
        if (s > separation)
        {
            separation = s;
            normalIndex = i;
        }
    }
    Vec2 v1 = a.m_Vertices[normalIndex];
    Vec2 v2 = a.m_Vertices[normalIndex + 1 < a.m_Count ? normalIndex + 1 : 0];

    m.kind = kManifoldFaceA;
    m.points[0].localPoint = b.m_Center;
    m.points[0].id = ContactFeature();
    // The centre is inside the polygon or practically on its boundary. A direction from a vertex
    // to the centre could point inward or vanish here, so the face normal is used directly.
    if (separation < kEpsilon)
    {
        m.localNormal = a.m_Normals[normalIndex];
        m.localPoint = 0.5f * (v1 + v2);
        m.pointCount = 1;
        return;
    }
    // u1 and u2 tell whether the centre projects before v1 or past v2. Take v1 (0,0), v2 (2,0),
    // centre (-0.3,-0.5) and r 0.55: the faces report 0.5 and 0.3 and pass, but u1 is -0.6, so the
    // corner decides. Its squared distance 0.34 exceeds 0.3025 and there is no contact.
    float u1 = Dot(c - v1, v2 - v1);
    float u2 = Dot(c - v2, v1 - v2);
    if (u1 <= 0.0f)
    {
        if (DistanceSquared(c, v1) > r * r)
            return;
        m.localNormal = c - v1;
        m.localNormal.Normalize();
        m.localPoint = v1;
    }
    else if (u2 <= 0.0f)
    {
        if (DistanceSquared(c, v2) > r * r)
            return;
        m.localNormal = c - v2;
        m.localNormal.Normalize();
        m.localPoint = v2;
    }
    else
    {
        Vec2 faceCenter = 0.5f * (v1 + v2);
        float s = Dot(c - faceCenter, a.m_Normals[normalIndex]);
        if (s > r)
            return;
        m.localNormal = a.m_Normals[normalIndex];
        m.localPoint = faceCenter;
    }
    m.pointCount = 1;
}

int32_t ClipSegmentToLine(ClipPoint out[2], const ClipPoint in[2], const Vec2& normal, float offset, int32_t vertexIndexA)
{
    // Keeps the part of the segment where Dot(normal, v) <= offset. The result is 2 when a segment
    // remains, 0 when both ends are outside, and 1 when just one end lies on the line and the
    // other is outside.
    int32_t count = 0;
    float d0 = Dot(normal, in[0].v) - offset;
    float d1 = Dot(normal, in[1].v) - offset;
    if (d0 <= 0.0f)
        out[count++] = in[0];
    if (d1 <= 0.0f)
        out[count++] = in[1];
    if (d0 * d1 < 0.0f && count < 2)
    {
        // The ends lie on opposite sides, so exactly one was kept and the crossing point becomes
        // the second. With d0 = -1 and d1 = 3, interp is 0.25, a quarter of the way from in[0] to
        // in[1]. The new id pairs the clipping vertex of the reference polygon with the incident
        // polygon's index from in[0].
        float interp = d0 / (d0 - d1);
        out[count].v = in[0].v + interp * (in[1].v - in[0].v);
        out[count].id.indexA = (uint8_t)vertexIndexA;
        out[count].id.indexB = in[0].id.indexB;
        out[count].id.kindA = ContactFeature::kVertex;
        out[count].id.kindB = ContactFeature::kFace;
        ++count;
    }
    return count;
}

namespace
{
// For each edge of p1, takes the p2 vertex lying deepest behind that edge, then returns the
// largest of those values. A positive result is a gap, a negative one an overlap depth. Two
// squares with half-width 1 whose centres are 1.5 apart on x give -0.5 for the facing edge and
// lower values for the others, so the facing edge wins.
float FindMaxSeparation(int32_t& edgeIndex, const b2PolygonShape& p1, const Pose2D& xf1, const b2PolygonShape& p2, const Pose2D& xf2)
{
    Pose2D xf = MulT(xf2, xf1);
    int32_t bestIndex = 0;
    float maxSeparation = -kMaxFloat;
    for (int32_t i = 0; i < p1.m_Count; ++i)
    {
        Vec2 n = Mul(xf.q, p1.m_Normals[i]);
        Vec2 v1 = Mul(xf, p1.m_Vertices[i]);
        float si = kMaxFloat;
        for (int32_t j = 0; j < p2.m_Count; ++j)
        {
            float sij = Dot(n, p2.m_Vertices[j] - v1);
            if (sij < si)
                si = sij;
        }
        if (si > maxSeparation)
        {
            maxSeparation = si;
            bestIndex = i;
        }
    }
    edgeIndex = bestIndex;
    return maxSeparation;
}

// Picks the edge of p2 whose normal points most directly against the reference normal and returns
// its ends in world space. The ids record the reference edge as a face and each incident end as a
// vertex, and the indices must fit in 8 bits.
void FindIncidentEdge(ClipPoint c[2], const b2PolygonShape& p1, const Pose2D& xf1, int32_t edge1, const b2PolygonShape& p2, const Pose2D& xf2)
{
    Vec2 normal1 = MulT(xf2.q, Mul(xf1.q, p1.m_Normals[edge1]));
    int32_t index = 0;
    float minDot = kMaxFloat;
    for (int32_t i = 0; i < p2.m_Count; ++i)
    {
        float dot = Dot(normal1, p2.m_Normals[i]);
        if (dot <= minDot)
        {
            minDot = dot;
            index = i;
        }
    }
    int32_t i1 = index;
    int32_t i2 = i1 + 1 < p2.m_Count ? i1 + 1 : 0;
    c[0].v = Mul(xf2, p2.m_Vertices[i1]);
    c[0].id.indexA = (uint8_t)edge1;
    c[0].id.indexB = (uint8_t)i1;
    c[0].id.kindA = ContactFeature::kFace;
    c[0].id.kindB = ContactFeature::kVertex;
    c[1].v = Mul(xf2, p2.m_Vertices[i2]);
    c[1].id.indexA = (uint8_t)edge1;
    c[1].id.indexB = (uint8_t)i2;
    c[1].id.kindA = ContactFeature::kFace;
    c[1].id.kindB = ContactFeature::kVertex;
}

// Shared by the sharp and rounded entry points. It chooses a reference face by largest separation,
// clips the opposing edge of the other polygon against that face's sides, and keeps the points
// within the combined radius. Rounded shapes get a further corner test when clipping leaves
// nothing.
void CollidePolygons(ContactManifold& m, const b2PolygonShape& a, const Pose2D& xfA, const b2PolygonShape& b, const Pose2D& xfB, bool rounded)
{
    m.pointCount = 0;
    float totalRadius = a.m_Radius + b.m_Radius;
    int32_t edgeA = 0;
    float separationA = FindMaxSeparation(edgeA, a, xfA, b, xfB);
    if (separationA > totalRadius)
        return;
    int32_t edgeB = 0;
    float separationB = FindMaxSeparation(edgeB, b, xfB, a, xfA);
    if (separationB > totalRadius)
        return;

    const b2PolygonShape* poly1;
    const b2PolygonShape* poly2;
    Pose2D xf1, xf2;
    int32_t edge1;
    bool flip;
    const float tolerance = 0.1f * kLinearSlop;
    // B becomes the reference only when it is better by more than the tolerance. On a near tie A
    // is kept, so small numeric noise does not swap the reference face and with it the point ids
    // from one step to the next.
    if (separationB > separationA + tolerance)
    {
        poly1 = &b; poly2 = &a; xf1 = xfB; xf2 = xfA; edge1 = edgeB;
        m.kind = kManifoldFaceB;
        flip = true;
    }
    else
    {
        poly1 = &a; poly2 = &b; xf1 = xfA; xf2 = xfB; edge1 = edgeA;
        m.kind = kManifoldFaceA;
        flip = false;
    }

    ClipPoint incidentEdge[2];
    FindIncidentEdge(incidentEdge, *poly1, xf1, edge1, *poly2, xf2);

    int32_t count1 = poly1->m_Count;
    int32_t iv1 = edge1;
    int32_t iv2 = edge1 + 1 < count1 ? edge1 + 1 : 0;
    Vec2 v11 = poly1->m_Vertices[iv1];
    Vec2 v12 = poly1->m_Vertices[iv2];
    Vec2 localTangent = v12 - v11;
    localTangent.Normalize();
    Vec2 localNormal = Cross(localTangent, 1.0f);
    // planePoint and localTangent need v11 and v12 in poly1's own frame, so they are computed
    // before both vertices are overwritten with world positions further down.
    Vec2 planePoint = 0.5f * (v11 + v12);
    Vec2 tangent = Mul(xf1.q, localTangent);
    Vec2 normal = Cross(tangent, 1.0f);
    v11 = Mul(xf1, v11);
    v12 = Mul(xf1, v12);
    float frontOffset = Dot(normal, v11);
    float sideOffset1 = -Dot(tangent, v11);
    float sideOffset2 = Dot(tangent, v12);
    // Sharp polygons widen the side planes by the combined radius. Rounded ones clip exactly at
    // the edge's ends, so what lies beyond an end is left to the corner test.
    if (!rounded)
    {
        sideOffset1 += totalRadius;
        sideOffset2 += totalRadius;
    }

    ClipPoint clip1[2];
    ClipPoint clip2[2];
    // The second clip runs only if the first kept two points, because it reads both entries of
    // clip1.
    bool clipped = ClipSegmentToLine(clip1, incidentEdge, -tangent, sideOffset1, iv1) >= 2 &&
                   ClipSegmentToLine(clip2, clip1, tangent, sideOffset2, iv2) >= 2;
    if (clipped)
    {
        m.localNormal = localNormal;
        m.localPoint = planePoint;
        int32_t pointCount = 0;
        for (int32_t i = 0; i < 2; ++i)
        {
            float separation = Dot(normal, clip2[i].v) - frontOffset;
            if (separation <= totalRadius)
            {
                ManifoldPoint& cp = m.points[pointCount];
                // Points are stored in the frame of poly2, the polygon that does not own the
                // reference face. InitializeWorldManifold relies on this when it picks the pose
                // for each face kind.
                cp.localPoint = MulT(xf2, clip2[i].v);
                cp.id = clip2[i].id;
                // With B as reference the clip ids were built with B's features in the A slots.
                // Swapping them makes indexA and kindA refer to shape a whichever polygon was the
                // reference.
                if (flip)
                {
                    ContactFeature cf = cp.id;
                    cp.id.indexA = cf.indexB;
                    cp.id.indexB = cf.indexA;
                    cp.id.kindA = cf.kindB;
                    cp.id.kindB = cf.kindA;
                }
                ++pointCount;
            }
        }
        m.pointCount = pointCount;
        if (pointCount > 0 || !rounded)
            return;
    }
    if (!rounded)
        return;

    // Rounded shapes whose sides do not face each other touch at a corner.
    Vec2 c0 = incidentEdge[0].v, c1 = incidentEdge[1].v;
    // Compares both ends of the incident edge with both ends of the reference edge, all in world
    // space, and keeps the closest pair.
    float d1 = DistanceSquared(c0, v11), d2 = DistanceSquared(c1, v11);
    float d3 = DistanceSquared(c0, v12), d4 = DistanceSquared(c1, v12);
    float near1 = d1 < d2 ? d1 : d2;
    float near2 = d3 < d4 ? d3 : d4;
    Vec2 referenceVertex, incidentVertex;
    float distanceSquared;
    if (near1 < near2)
    {
        referenceVertex = v11;
        incidentVertex = d1 < d2 ? c0 : c1;
        distanceSquared = near1;
    }
    else
    {
        referenceVertex = v12;
        incidentVertex = d3 < d4 ? c0 : c1;
        distanceSquared = near2;
    }
    m.pointCount = 0;
    if (distanceSquared > totalRadius * totalRadius)
        return;
    // Replaces the face kind set earlier: a corner contact behaves like two circles centred on the
    // two vertices.
    m.kind = kManifoldCircles;
    m.localNormal = Vec2();
    m.pointCount = 1;
    m.points[0].id = ContactFeature();
    // The circles kind expects localPoint in A's frame and points[0] in B's. When flipped, poly1
    // is shape b, so the reference and incident vertices trade places.
    if (!flip)
    {
        m.localPoint = MulT(xf1, referenceVertex);
        m.points[0].localPoint = MulT(xf2, incidentVertex);
    }
    else
    {
        m.localPoint = MulT(xf2, incidentVertex);
        m.points[0].localPoint = MulT(xf1, referenceVertex);
    }
}
} // namespace

void CollidePolygonPair(ContactManifold& m, const b2PolygonShape& a, const Pose2D& xfA, const b2PolygonShape& b, const Pose2D& xfB)
{
    CollidePolygons(m, a, xfA, b, xfB, false);
}

void CollideRoundedPolygonPair(ContactManifold& m, const b2PolygonShape& a, const Pose2D& xfA, const b2PolygonShape& b, const Pose2D& xfB)
{
    CollidePolygons(m, a, xfA, b, xfB, true);
}

void InitializeWorldManifold(WorldManifold& wm, const ContactManifold& m, const Pose2D& xfA, float radiusA, const Pose2D& xfB, float radiusB)
{
    // wm is left untouched when there is no contact, so its contents mean nothing for an empty
    // manifold.
    if (m.pointCount == 0)
        return;
    switch (m.kind)
    {
        case kManifoldCircles:
        {
            // Fallback direction for coinciding centres, where pointB - pointA has no usable
            // direction.
            wm.normal = {1.0f, 0.0f};
            Vec2 pointA = Mul(xfA, m.localPoint);
            Vec2 pointB = Mul(xfB, m.points[0].localPoint);
            if (DistanceSquared(pointA, pointB) > kEpsilonSquared)
            {
                wm.normal = pointB - pointA;
                wm.normal.Normalize();
            }
            // cA and cB are the surface points facing each other. With centres 1 apart and both
            // radii 0.6 they sit at 0.6 and 0.4 along the normal, giving a contact point at 0.5
            // and a separation of -0.2.
            Vec2 cA = pointA + radiusA * wm.normal;
            Vec2 cB = pointB - radiusB * wm.normal;
            wm.points[0] = 0.5f * (cA + cB);
            wm.separations[0] = Dot(cB - cA, wm.normal);
            break;
        }
        case kManifoldFaceA:
        {
            wm.normal = Mul(xfA.q, m.localNormal);
            Vec2 planePoint = Mul(xfA, m.localPoint);
            for (int32_t i = 0; i < m.pointCount; ++i)
            {
                Vec2 clipPoint = Mul(xfB, m.points[i].localPoint);
                // cA is the clip point moved along the normal onto A's surface, radiusA above the
                // face plane. With zero radii and a clip point 0.1 below the plane, the separation
                // is -0.1 and the contact point lies halfway, 0.05 below.
                Vec2 cA = clipPoint + (radiusA - Dot(clipPoint - planePoint, wm.normal)) * wm.normal;
                Vec2 cB = clipPoint - radiusB * wm.normal;
                wm.points[i] = 0.5f * (cA + cB);
                wm.separations[i] = Dot(cB - cA, wm.normal);
            }
            break;
        }
        case kManifoldFaceB:
        {
            wm.normal = Mul(xfB.q, m.localNormal);
            Vec2 planePoint = Mul(xfB, m.localPoint);
            for (int32_t i = 0; i < m.pointCount; ++i)
            {
                Vec2 clipPoint = Mul(xfA, m.points[i].localPoint);
                Vec2 cB = clipPoint + (radiusB - Dot(clipPoint - planePoint, wm.normal)) * wm.normal;
                Vec2 cA = clipPoint - radiusA * wm.normal;
                wm.points[i] = 0.5f * (cA + cB);
                wm.separations[i] = Dot(cA - cB, wm.normal);
            }
            // The loop above needs B's outward normal, so the sign is changed only afterwards. In
            // each kind the resulting normal then points from A towards B.
            wm.normal = -wm.normal;
            break;
        }
        default: break;
    }
}

bool TestShapeOverlap(const b2Shape* a, int32_t childA, const b2Shape* b, int32_t childB, const Pose2D& xfA, const Pose2D& xfB)
{
    DistanceQuery query;
    SetConvexProxy(query.proxyA, a, childA);
    SetConvexProxy(query.proxyB, b, childB);
    query.poseA = xfA;
    query.poseB = xfB;
    // With radii included, GjkDistance returns exactly 0 once the core shapes are no farther apart
    // than the sum of the radii, so the small threshold catches touching as well as overlap.
    query.useRadii = true;
    GjkCache cache;
    DistanceResult result;
    GjkDistance(result, cache, query);
    return result.distance < 10.0f * kEpsilon;
}

// ---- GJK --------------------------------------------------------------------

void SetConvexProxy(ConvexProxy& proxy, const b2Shape* shape, int32_t)
{
    // The proxy borrows the shape's vertex storage, so the shape must outlive it and stay in
    // place. A circle becomes one point and a capsule two, with the radius supplying the rounding.
    // An unhandled kind gets a count of 0, which GjkDistance answers with an early return and
    // SweepTimeOfImpact with kImpactFailed.
    switch (shape->m_Kind)
    {
        case kShapeCircle:
            proxy.vertices = &static_cast<const b2CircleShape*>(shape)->m_Center;
            proxy.count = 1;
            break;
        case kShapePolygon:
            proxy.vertices = static_cast<const b2PolygonShape*>(shape)->m_Vertices;
            proxy.count = static_cast<const b2PolygonShape*>(shape)->m_Count;
            break;
        case kShapeCapsule:
            proxy.vertices = static_cast<const b2CapsuleShape*>(shape)->m_Centers;
            proxy.count = 2;
            break;
        default:
            proxy.vertices = nullptr;
            proxy.count = 0;
            break;
    }
    proxy.radius = shape->m_Radius;
}

namespace
{
// One support pair: a world point on each shape, their difference w = wB - wA, and the weight a of
// this vertex in the point closest to the origin. The indices allow the pair to be rebuilt under
// other poses.
struct GjkVertex
{
    Vec2 wA, wB, w;
    float a = 0.0f;
    int32_t indexA = 0, indexB = 0;
};

// Holds one to three support pairs during the search. The active ones occupy the first count
// slots, so the solve steps must move survivors to the front when they drop a vertex.
struct GjkSimplex
{
    GjkVertex v[3];
    int32_t count = 0;

    // Edge length for two vertices and twice the signed area for three. ReadCache uses it to judge
    // whether a stored simplex still has a similar shape.
    float GetMetric() const
    {
        switch (count)
        {
            case 2: return Distance(v[0].w, v[1].w);
            case 3: return Cross(v[1].w - v[0].w, v[2].w - v[0].w);
            default: return 0.0f;
        }
    }

    void ReadCache(const GjkCache& cache, const ConvexProxy& pa, const Pose2D& xfA, const ConvexProxy& pb, const Pose2D& xfB)
    {
        count = cache.count;
        for (int32_t i = 0; i < count; ++i)
        {
            GjkVertex& vx = v[i];
            vx.indexA = cache.indexA[i];
            vx.indexB = cache.indexB[i];
            vx.wA = Mul(xfA, pa.vertices[vx.indexA]);
            vx.wB = Mul(xfB, pb.vertices[vx.indexB]);
            vx.w = vx.wB - vx.wA;
            vx.a = 0.0f;
        }
        if (count > 1)
        {
            float metric1 = cache.metric;
            float metric2 = GetMetric();
            // The cached simplex is dropped if its size changed by more than a factor of two or it
            // collapsed. A cached metric of 4 accepts current values from 2 to 8. A triangle whose
            // winding flipped has a negative metric and is dropped too.
            if (metric2 < 0.5f * metric1 || 2.0f * metric1 < metric2 || metric2 < kEpsilon)
                count = 0;
        }
        // Starts from vertex 0 of both proxies, so the search always has one valid pair. Both
        // proxies must therefore hold at least one vertex, which GjkDistance checks beforehand.
        if (count == 0)
        {
            GjkVertex& vx = v[0];
            vx.indexA = 0;
            vx.indexB = 0;
            vx.wA = Mul(xfA, pa.vertices[0]);
            vx.wB = Mul(xfB, pb.vertices[0]);
            vx.w = vx.wB - vx.wA;
            vx.a = 1.0f;
            count = 1;
        }
    }

    void WriteCache(GjkCache& cache) const
    {
        cache.metric = GetMetric();
        cache.count = (uint16_t)count;
        for (int32_t i = 0; i < count; ++i)
        {
            cache.indexA[i] = (uint8_t)v[i].indexA;
            cache.indexB[i] = (uint8_t)v[i].indexB;
        }
    }

    Vec2 GetSearchDirection() const
    {
        if (count == 1)
            return -v[0].w;
        if (count == 2)
        {
            // The direction is the edge's perpendicular on the side of the origin. For w1 (1,-1)
            // and w2 (1,1) the cross product is 2, so the left perpendicular (-2,0) is returned,
            // which points at the origin.
            Vec2 e12 = v[1].w - v[0].w;
            if (Cross(e12, -v[0].w) > 0.0f)
                return Cross(1.0f, e12);
            return Cross(e12, 1.0f);
        }
        return Vec2();
    }

    void GetWitnessPoints(Vec2& pA, Vec2& pB) const
    {
        switch (count)
        {
            case 1:
                pA = v[0].wA;
                pB = v[0].wB;
                break;
            case 2:
                pA = v[0].a * v[0].wA + v[1].a * v[1].wA;
                pB = v[0].a * v[0].wB + v[1].a * v[1].wB;
                break;
            case 3:
                pA = v[0].a * v[0].wA + v[1].a * v[1].wA + v[2].a * v[2].wA;
                // Three vertices mean the origin is enclosed and the shapes overlap, so both
                // witness points are made identical and the distance comes out as exactly 0.
                pB = pA;
                break;
            default: break;
        }
    }

    // Finds the point of the segment closest to the origin and drops a vertex that does not
    // contribute. For w1 (-1,1) and w2 (3,1), d12_1 is 12 and d12_2 is 4, giving weights 0.75 and
    // 0.25 and the closest point (0,1).
    void Solve2()
    {
        Vec2 w1 = v[0].w, w2 = v[1].w;
        Vec2 e12 = w2 - w1;
        float d12_2 = -Dot(w1, e12);
        if (d12_2 <= 0.0f)
        {
            v[0].a = 1.0f;
            count = 1;
            return;
        }
        float d12_1 = Dot(w2, e12);
        if (d12_1 <= 0.0f)
        {
            v[1].a = 1.0f;
            count = 1;
            v[0] = v[1];
            return;
        }
        float inv = 1.0f / (d12_1 + d12_2);
        v[0].a = d12_1 * inv;
        v[1].a = d12_2 * inv;
        count = 2;
    }

    // Tests which region of the triangle is nearest the origin: a vertex, an edge or the interior.
    // Multiplying by n123 makes the area terms independent of winding. Weights are written before
    // a vertex is copied forward, since the copy carries its weight along.
    void Solve3()
    {
        Vec2 w1 = v[0].w, w2 = v[1].w, w3 = v[2].w;
        Vec2 e12 = w2 - w1;
        float d12_1 = Dot(w2, e12);
        float d12_2 = -Dot(w1, e12);
        Vec2 e13 = w3 - w1;
        float d13_1 = Dot(w3, e13);
        float d13_2 = -Dot(w1, e13);
        Vec2 e23 = w3 - w2;
        float d23_1 = Dot(w3, e23);
        float d23_2 = -Dot(w2, e23);
        float n123 = Cross(e12, e13);
        float d123_1 = n123 * Cross(w2, w3);
        float d123_2 = n123 * Cross(w3, w1);
        float d123_3 = n123 * Cross(w1, w2);

        if (d12_2 <= 0.0f && d13_2 <= 0.0f)
        {
            v[0].a = 1.0f;
            count = 1;
            return;
        }
        if (d12_1 > 0.0f && d12_2 > 0.0f && d123_3 <= 0.0f)
        {
            float inv = 1.0f / (d12_1 + d12_2);
            v[0].a = d12_1 * inv;
            v[1].a = d12_2 * inv;
            count = 2;
            return;
        }
        if (d13_1 > 0.0f && d13_2 > 0.0f && d123_2 <= 0.0f)
        {
            float inv = 1.0f / (d13_1 + d13_2);
            v[0].a = d13_1 * inv;
            v[2].a = d13_2 * inv;
            count = 2;
            v[1] = v[2];
            return;
        }
        if (d12_1 <= 0.0f && d23_2 <= 0.0f)
        {
            v[1].a = 1.0f;
            count = 1;
            v[0] = v[1];
            return;
        }
        if (d13_1 <= 0.0f && d23_1 <= 0.0f)
        {
            v[2].a = 1.0f;
            count = 1;
            v[0] = v[2];
            return;
        }
        if (d23_1 > 0.0f && d23_2 > 0.0f && d123_1 <= 0.0f)
        {
            float inv = 1.0f / (d23_1 + d23_2);
            v[1].a = d23_1 * inv;
            v[2].a = d23_2 * inv;
            count = 2;
            v[0] = v[2];
            return;
        }
        // Reached when the origin is inside. For (-1,-1), (2,-1), (0,2) the areas are 4, 2 and 3
        // of a total 9, so the weights are 4/9, 2/9 and 3/9, and the weighted sum is the origin.
        float inv = 1.0f / (d123_1 + d123_2 + d123_3);
        v[0].a = d123_1 * inv;
        v[1].a = d123_2 * inv;
        v[2].a = d123_3 * inv;
        count = 3;
    }
};
} // namespace

void GjkDistance(DistanceResult& out, GjkCache& cache, const DistanceQuery& query)
{
    const ConvexProxy& pa = query.proxyA;
    const ConvexProxy& pb = query.proxyB;
    const Pose2D& xfA = query.poseA;
    const Pose2D& xfB = query.poseB;
    out = DistanceResult();
    if (pa.count <= 0 || pb.count <= 0)
        return;

    GjkSimplex simplex;
    simplex.ReadCache(cache, pa, xfA, pb, xfB);

    int32_t saveA[3], saveB[3];
    int32_t iter = 0;
    while (iter < 20)
    {
        // The indices are saved before solving because the solve step may drop or reorder
        // vertices, and the duplicate test further down must see the set as it was.
        int32_t saveCount = simplex.count;
        for (int32_t i = 0; i < saveCount; ++i)
        {
            saveA[i] = simplex.v[i].indexA;
            saveB[i] = simplex.v[i].indexB;
        }
        if (simplex.count == 2)
            simplex.Solve2();
        else if (simplex.count == 3)
            simplex.Solve3();
        if (simplex.count == 3)
            break;

        Vec2 d = simplex.GetSearchDirection();
        // The origin lies on the current vertex or edge, so no meaningful search direction is
        // left.
        if (d.LengthSquared() < kEpsilonSquared)
            break;

        // The new pair is written to the first free slot but not counted yet. At most two vertices
        // are active here, so the slot is within the array, and a duplicate is discarded simply by
        // not raising count.
        GjkVertex& vertex = simplex.v[simplex.count];
        // Since w is wB - wA, the farthest difference along d needs A's support point along -d and
        // B's along d. Directions are rotated into each local frame because the proxy vertices are
        // local.
        vertex.indexA = pa.SupportIndex(MulT(xfA.q, -d));
        vertex.wA = Mul(xfA, pa.vertices[vertex.indexA]);
        vertex.indexB = pb.SupportIndex(MulT(xfB.q, d));
        vertex.wB = Mul(xfB, pb.vertices[vertex.indexB]);
        vertex.w = vertex.wB - vertex.wA;
        ++iter;

        bool duplicate = false;
        for (int32_t i = 0; i < saveCount; ++i)
        {
            if (vertex.indexA == saveA[i] && vertex.indexB == saveB[i])
            {
                duplicate = true;
                break;
            }
        }
        // A pair seen before means no vertex lies closer to the origin in this direction, so the
        // search has converged. It also prevents cycling between the same vertices.
        if (duplicate)
            break;
        ++simplex.count;
    }

    simplex.GetWitnessPoints(out.pointA, out.pointB);
    out.distance = Distance(out.pointA, out.pointB);
    out.iterations = iter;
    simplex.WriteCache(cache);

    if (query.useRadii)
    {
        float rA = pa.radius, rB = pb.radius;
        // The iteration ignores radii; they are applied here. Cores 5 apart with radii 1 and 2
        // give distance 2, with pointA moved 1 and pointB moved 2 towards each other. Otherwise
        // both points collapse to the midpoint and the distance is 0.
        if (out.distance > rA + rB && out.distance > kEpsilon)
        {
            out.distance -= rA + rB;
            Vec2 normal = out.pointB - out.pointA;
            normal.Normalize();
            out.pointA += rA * normal;
            out.pointB -= rB * normal;
        }
        else
        {
            Vec2 p = 0.5f * (out.pointA + out.pointB);
            out.pointA = p;
            out.pointB = p;
            out.distance = 0.0f;
        }
    }
}

// ---- time of impact ---------------------------------------------------------

namespace
{
// Measures the gap between two sweeping proxies along one axis taken from the closest features at
// a given time. For kPoints the axis is a fixed world direction; for the face kinds it is a normal
// local to the owning body and turns with it, and localPoint is the midpoint of that face.
struct SeparationAxis
{
    enum Kind { kPoints = 0, kFaceA = 1, kFaceB = 2 };
    const ConvexProxy* proxyA;
    const ConvexProxy* proxyB;
    BodySweep sweepA, sweepB;
    int kind = kPoints;
    Vec2 localPoint;
    Vec2 axis;

    float Initialize(const GjkCache& cache, const ConvexProxy* pa, const BodySweep& sa, const ConvexProxy* pb, const BodySweep& sb, float t1)
    {
        proxyA = pa;
        proxyB = pb;
        sweepA = sa;
        sweepB = sb;
        Pose2D xfA, xfB;
        sweepA.GetPose(xfA, t1);
        sweepB.GetPose(xfB, t1);
        if (cache.count == 1)
        {
            kind = kPoints;
            Vec2 pointA = Mul(xfA, proxyA->vertices[cache.indexA[0]]);
            Vec2 pointB = Mul(xfB, proxyB->vertices[cache.indexB[0]]);
            axis = pointB - pointA;
            return axis.Normalize();
        }
        // The same A vertex twice means the closest feature on B is an edge. A count of 3 does not
        // get this far, because SweepTimeOfImpact returns first when the distance is 0.
        if (cache.indexA[0] == cache.indexA[1])
        {
            kind = kFaceB;
            Vec2 b1 = proxyB->vertices[cache.indexB[0]];
            Vec2 b2 = proxyB->vertices[cache.indexB[1]];
            axis = Cross(b2 - b1, 1.0f);
            axis.Normalize();
            Vec2 normal = Mul(xfB.q, axis);
            localPoint = 0.5f * (b1 + b2);
            Vec2 pointB = Mul(xfB, localPoint);
            Vec2 pointA = Mul(xfA, proxyA->vertices[cache.indexA[0]]);
            float s = Dot(pointA - pointB, normal);
            // The edge's vertex order does not say which side the other shape is on, so the axis
            // is turned until the separation at t1 is not negative.
            if (s < 0.0f)
            {
                axis = -axis;
                s = -s;
            }
            return s;
        }
        kind = kFaceA;
        Vec2 a1 = proxyA->vertices[cache.indexA[0]];
        Vec2 a2 = proxyA->vertices[cache.indexA[1]];
        axis = Cross(a2 - a1, 1.0f);
        axis.Normalize();
        Vec2 normal = Mul(xfA.q, axis);
        localPoint = 0.5f * (a1 + a2);
        Vec2 pointA = Mul(xfA, localPoint);
        Vec2 pointB = Mul(xfB, proxyB->vertices[cache.indexB[0]]);
        float s = Dot(pointB - pointA, normal);
        if (s < 0.0f)
        {
            axis = -axis;
            s = -s;
        }
        return s;
    }

    // Looks for the deepest vertices along the axis at time t and reports them through the
    // indices. For a face kind, the side owning the face gets -1, since localPoint stands in for
    // its vertex.
    float FindMinSeparation(int32_t& indexA, int32_t& indexB, float t) const
    {
        Pose2D xfA, xfB;
        sweepA.GetPose(xfA, t);
        sweepB.GetPose(xfB, t);
        switch (kind)
        {
            case kPoints:
            {
                indexA = proxyA->SupportIndex(MulT(xfA.q, axis));
                indexB = proxyB->SupportIndex(MulT(xfB.q, -axis));
                Vec2 pointA = Mul(xfA, proxyA->vertices[indexA]);
                Vec2 pointB = Mul(xfB, proxyB->vertices[indexB]);
                return Dot(pointB - pointA, axis);
            }
            case kFaceA:
            {
                Vec2 normal = Mul(xfA.q, axis);
                Vec2 pointA = Mul(xfA, localPoint);
                indexA = -1;
                indexB = proxyB->SupportIndex(MulT(xfB.q, -normal));
                Vec2 pointB = Mul(xfB, proxyB->vertices[indexB]);
                return Dot(pointB - pointA, normal);
            }
            default:
            {
                Vec2 normal = Mul(xfB.q, axis);
                Vec2 pointB = Mul(xfB, localPoint);
                indexB = -1;
                indexA = proxyA->SupportIndex(MulT(xfA.q, -normal));
                Vec2 pointA = Mul(xfA, proxyA->vertices[indexA]);
                return Dot(pointA - pointB, normal);
            }
        }
    }

    // Like FindMinSeparation but with the vertices held fixed, which gives the root finder one
    // continuous function of t. The index that may be -1 is not read for that kind.
    float Evaluate(int32_t indexA, int32_t indexB, float t) const
    {
        Pose2D xfA, xfB;
        sweepA.GetPose(xfA, t);
        sweepB.GetPose(xfB, t);
        switch (kind)
        {
            case kPoints:
                return Dot(Mul(xfB, proxyB->vertices[indexB]) - Mul(xfA, proxyA->vertices[indexA]), axis);
            case kFaceA:
            {
                Vec2 normal = Mul(xfA.q, axis);
                return Dot(Mul(xfB, proxyB->vertices[indexB]) - Mul(xfA, localPoint), normal);
            }
            default:
            {
                Vec2 normal = Mul(xfB.q, axis);
                return Dot(Mul(xfA, proxyA->vertices[indexA]) - Mul(xfB, localPoint), normal);
            }
        }
    }
};
} // namespace

void SweepTimeOfImpact(ImpactResult& out, const ImpactQuery& query)
{
    out.state = kImpactUnknown;
    out.fraction = query.maxFraction;
    const ConvexProxy* pa = &query.proxyA;
    const ConvexProxy* pb = &query.proxyB;
    if (pa->count <= 0 || pb->count <= 0)
    {
        out.state = kImpactFailed;
        return;
    }
    BodySweep sweepA = query.sweepA;
    BodySweep sweepB = query.sweepB;
    sweepA.Normalize();
    sweepB.Normalize();
    float tMax = query.maxFraction;

    float totalRadius = pa->radius + pb->radius;
    // Aims for a slight overlap of the rounded surfaces rather than exact contact, with one slop
    // as the lower limit. A combined radius of 10 slops gives a target of 7, while 2 slops would
    // give -1 and is raised to 1.
    float target = totalRadius - 3.0f * kLinearSlop;
    if (target < kLinearSlop)
        target = kLinearSlop;
    const float tolerance = 0.25f * kLinearSlop;

    float t1 = 0.0f;
    GjkCache cache;
    DistanceQuery distanceQuery;
    distanceQuery.proxyA = query.proxyA;
    distanceQuery.proxyB = query.proxyB;
    // Core distances are wanted here, because the target already accounts for the radii.
    distanceQuery.useRadii = false;

    for (int32_t iter = 0;;)
    {
        Pose2D xfA, xfB;
        sweepA.GetPose(xfA, t1);
        sweepB.GetPose(xfB, t1);
        distanceQuery.poseA = xfA;
        distanceQuery.poseB = xfB;
        DistanceResult distance;
        GjkDistance(distance, cache, distanceQuery);
        // The cores themselves overlap, so no axis can be derived from the cache. The fraction is
        // reported as 0, even if t1 has already advanced.
        if (distance.distance <= 0.0f)
        {
            out.state = kImpactOverlapped;
            out.fraction = 0.0f;
            return;
        }
        if (distance.distance < target + tolerance)
        {
            out.state = kImpactTouching;
            out.fraction = t1;
            return;
        }

        SeparationAxis fcn;
        fcn.Initialize(cache, pa, sweepA, pb, sweepB, t1);
        bool done = false;
        float t2 = tMax;
        for (int32_t pushBackIter = 0;;)
        {
            int32_t indexA = 0, indexB = 0;
            float s2 = fcn.FindMinSeparation(indexA, indexB, t2);
            // Even the deepest points at t2 stay beyond the target along this axis, so the result
            // is separated for the full interval.
            if (s2 > target + tolerance)
            {
                out.state = kImpactSeparated;
                out.fraction = tMax;
                done = true;
                break;
            }
            // The gap at t2 is within the tolerance band, so t1 advances to t2. The outer loop
            // then measures the distance again, since another feature pair may be closest at that
            // time.
            if (s2 > target - tolerance)
            {
                t1 = t2;
                break;
            }
            // Evaluates the same vertices at t1. A value already below the band leaves no bracket
            // for the root search and ends in failure, and one inside the band means the shapes
            // touch at t1.
            float s1 = fcn.Evaluate(indexA, indexB, t1);
            if (s1 < target - tolerance)
            {
                out.state = kImpactFailed;
                out.fraction = t1;
                done = true;
                break;
            }
            if (s1 <= target + tolerance)
            {
                out.state = kImpactTouching;
                out.fraction = t1;
                done = true;
                break;
            }
            float a1 = t1, a2 = t2;
            for (int32_t rootIter = 0; rootIter < 50;)
            {
                float t;
                // Bisection and interpolation take turns: halving guarantees progress,
                // interpolation speeds it up. With target 1 and a linear gap from 3 at time 0 to 0
                // at time 1, the first try 0.5 gives 1.5, and the second interpolates to 0.667,
                // where the gap is 1.
                if (rootIter & 1)
                    t = a1 + (target - s1) * (a2 - a1) / (s2 - s1);
                else
                    t = 0.5f * (a1 + a2);
                ++rootIter;
                float s = fcn.Evaluate(indexA, indexB, t);
                if (std::fabs(s - target) < tolerance)
                {
                    t2 = t;
                    break;
                }
                // s1 stays above the target and s2 at or below it, so a1 and a2 keep enclosing the
                // crossing.
                if (s > target)
                {
                    a1 = t;
                    s1 = s;
                }
                else
                {
                    a2 = t;
                    s2 = s;
                }
            }
            ++pushBackIter;
            // Caps how often t2 is pulled back for one axis. done is still false, so the outer
            // loop starts over with a new distance query.
            if (pushBackIter == 8)
                break;
        }
        ++iter;
        if (done)
            return;
        // Without a result after 20 rounds the state is failed, and the fraction is the time
        // reached so far.
        if (iter == 20)
        {
            out.state = kImpactFailed;
            out.fraction = t1;
            return;
        }
    }
}
} // namespace physics2d
