/*
 * Declares the data passed between collision detection and contact solving. The collide functions
 * fill a ContactManifold in body-local coordinates, so it stays meaningful while bodies move, and
 * InitializeWorldManifold turns it into world points from two poses and radii. GjkDistance and
 * SweepTimeOfImpact take convex proxies instead of shapes, with a GjkCache passed in and out of
 * the distance call.
 */
#pragma once
// Narrow phase (contact manifolds of two shape children), GJK distance and
// time of impact between two moving convex proxies.

#include "Runtime/Physics2D/Solver/SolverShapes.h"

namespace physics2d
{
struct ContactFeature
{
    enum Kind : uint8_t { kVertex = 0, kFace = 1 };
    uint8_t indexA = 0, indexB = 0, kindA = 0, kindB = 0;
    // Packs the four bytes into one integer so that two features compare in one test. Index 2 on
    // A, index 1 on B, kindA 1 and kindB 0 give 2 + 256 + 65536 = 65794.
    uint32_t Key() const { return (uint32_t)indexA | ((uint32_t)indexB << 8) | ((uint32_t)kindA << 16) | ((uint32_t)kindB << 24); }
};

struct ManifoldPoint
{
    // For kManifoldFaceA this is in B's frame, for kManifoldFaceB in A's; for circles it is the
    // point on B.
    Vec2 localPoint;
    float normalImpulse = 0.0f;
    float tangentImpulse = 0.0f;
    ContactFeature id;
};

enum ManifoldKind : int32_t { kManifoldCircles = 0, kManifoldFaceA = 1, kManifoldFaceB = 2 };

struct ContactManifold
{
    ManifoldPoint points[2];
    Vec2 localNormal;
    // In the frame of the body owning the reference face, or in A's frame for circles.
    Vec2 localPoint;
    int32_t kind = kManifoldCircles;
    int32_t pointCount = 0;
};

struct WorldManifold
{
    Vec2 normal;
    Vec2 points[2];
    float separations[2] = {0.0f, 0.0f};
};

struct ClipPoint
{
    Vec2 v;
    ContactFeature id;
};

void CollideCirclePair(ContactManifold& m, const b2CircleShape& a, const Pose2D& xfA, const b2CircleShape& b, const Pose2D& xfB);
void CollidePolygonWithCircle(ContactManifold& m, const b2PolygonShape& a, const Pose2D& xfA, const b2CircleShape& b, const Pose2D& xfB);
void CollidePolygonPair(ContactManifold& m, const b2PolygonShape& a, const Pose2D& xfA, const b2PolygonShape& b, const Pose2D& xfB);
void CollideRoundedPolygonPair(ContactManifold& m, const b2PolygonShape& a, const Pose2D& xfA, const b2PolygonShape& b, const Pose2D& xfB);
void InitializeWorldManifold(WorldManifold& wm, const ContactManifold& m, const Pose2D& xfA, float radiusA, const Pose2D& xfB, float radiusB);
bool TestShapeOverlap(const b2Shape* a, int32_t childA, const b2Shape* b, int32_t childB, const Pose2D& xfA, const Pose2D& xfB);
int32_t ClipSegmentToLine(ClipPoint out[2], const ClipPoint in[2], const Vec2& normal, float offset, int32_t vertexIndexA);

// ---- distance -------------------------------------------------------------

struct ConvexProxy
{
    // Borrowed: the proxy does not free the array, which must outlive it.
    const Vec2* vertices = nullptr;
    int32_t count = 0;
    float radius = 0.0f;

    // Needs at least one vertex, since vertices[0] is read before the loop. Ties keep the lowest
    // index: dots of 0, 2, 2 return 1.
    int32_t SupportIndex(const Vec2& d) const
    {
        int32_t best = 0;
        float bestValue = Dot(vertices[0], d);
        for (int32_t i = 1; i < count; ++i)
        {
            float value = Dot(vertices[i], d);
            if (value > bestValue)
            {
                best = i;
                bestValue = value;
            }
        }
        return best;
    }
};
void SetConvexProxy(ConvexProxy& proxy, const b2Shape* shape, int32_t childIndex);

struct GjkCache
{
    float metric = 0.0f;
    uint16_t count = 0;
    uint8_t indexA[3] = {0, 0, 0};
    uint8_t indexB[3] = {0, 0, 0};
};

struct DistanceQuery
{
    ConvexProxy proxyA, proxyB;
    Pose2D poseA, poseB;
    bool useRadii = false;
};

struct DistanceResult
{
    Vec2 pointA, pointB;
    float distance = 0.0f;
    int32_t iterations = 0;
};

void GjkDistance(DistanceResult& out, GjkCache& cache, const DistanceQuery& query);

enum ImpactState : int32_t { kImpactUnknown = 0, kImpactFailed, kImpactOverlapped, kImpactTouching, kImpactSeparated };

struct ImpactQuery
{
    ConvexProxy proxyA, proxyB;
    BodySweep sweepA, sweepB;
    float maxFraction = 1.0f;
};

struct ImpactResult
{
    int32_t state = kImpactUnknown;
    float fraction = 0.0f;
};

void SweepTimeOfImpact(ImpactResult& out, const ImpactQuery& query);
} // namespace physics2d
