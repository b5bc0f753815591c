#pragma once
// Shapes of the 2D solver: circle, convex polygon of at most 8 vertices
// (optionally rounded) and capsule.

#include "Runtime/Physics2D/Solver/SolverMath.h"

namespace physics2d
{
class SmallBlockAllocator;

enum ShapeKind : int32_t
{
    kShapeCircle = 0,
    kShapeReserved1 = 1,
    kShapePolygon = 2,
    kShapeReserved3 = 3,
    kShapeCapsule = 4,
    kShapeKindCount = 5
};

struct RayQuery
{
    Vec2 p1, p2;
    float maxFraction = 1.0f;
};

struct RayHit
{
    Vec2 normal;
    float fraction = 0.0f;
};

struct MassProperties
{
    float mass = 0.0f;
    Vec2 center;
    float inertia = 0.0f;
    float area = 0.0f;
};

class b2Shape
{
public:
    explicit b2Shape(int32_t kind) : m_Kind(kind) {}
    virtual ~b2Shape() = default;
    virtual b2Shape* Clone(SmallBlockAllocator* allocator) const = 0;
    virtual int32_t GetChildCount() const { return 1; }
    virtual bool ContainsPoint(const Pose2D& xf, const Vec2& p) const = 0;
    virtual bool CastRayOnShape(RayHit& hit, const RayQuery& ray, const Pose2D& xf, int32_t childIndex) const = 0;
    virtual void ComputeBounds(BoundingRect2D& box, const Pose2D& xf, int32_t childIndex, bool includeRounding) const = 0;
    virtual void ComputeMassProperties(MassProperties& mass, float density) const = 0;
    virtual float GetRoundingRadius() const { return m_Radius; }

    int32_t m_Kind;
    float m_Radius = 0.0f;
};

class b2CircleShape : public b2Shape
{
public:
    b2CircleShape() : b2Shape(kShapeCircle) {}
    b2Shape* Clone(SmallBlockAllocator* allocator) const override;
    bool ContainsPoint(const Pose2D& xf, const Vec2& p) const override;
    bool CastRayOnShape(RayHit& hit, const RayQuery& ray, const Pose2D& xf, int32_t childIndex) const override;
    void ComputeBounds(BoundingRect2D& box, const Pose2D& xf, int32_t childIndex, bool includeRounding) const override;
    void ComputeMassProperties(MassProperties& mass, float density) const override;

    Vec2 m_Center;
};

class b2PolygonShape : public b2Shape
{
public:
    b2PolygonShape();
    b2Shape* Clone(SmallBlockAllocator* allocator) const override;
    bool ContainsPoint(const Pose2D& xf, const Vec2& p) const override;
    bool CastRayOnShape(RayHit& hit, const RayQuery& ray, const Pose2D& xf, int32_t childIndex) const override;
    void ComputeBounds(BoundingRect2D& box, const Pose2D& xf, int32_t childIndex, bool includeRounding) const override;
    void ComputeMassProperties(MassProperties& mass, float density) const override;
    float GetRoundingRadius() const override;

    bool IsRounded() const;
    void SetBoxFallback();
    // An axis-aligned box of half extents hx, hy around a centre, turned by angle.
    void SetAsBox(float hx, float hy, const Vec2& center = Vec2(), float angle = 0.0f);

    Vec2 m_Centroid;
    Vec2 m_Vertices[kMaxPolygonVertices];
    Vec2 m_Normals[kMaxPolygonVertices];
    int32_t m_Count = 0;
};

class b2CapsuleShape : public b2Shape
{
public:
    b2CapsuleShape() : b2Shape(kShapeCapsule) {}
    b2Shape* Clone(SmallBlockAllocator* allocator) const override;
    bool ContainsPoint(const Pose2D& xf, const Vec2& p) const override;
    bool CastRayOnShape(RayHit& hit, const RayQuery& ray, const Pose2D& xf, int32_t childIndex) const override;
    void ComputeBounds(BoundingRect2D& box, const Pose2D& xf, int32_t childIndex, bool includeRounding) const override;
    void ComputeMassProperties(MassProperties& mass, float density) const override;

    Vec2 m_Centers[2]; // the two end-circle centres, body frame
};

void SetCapsule(b2CapsuleShape& capsule, const Vec2& center1, const Vec2& center2, float radius);
// Convex hull of up to 8 of the points; degenerate input (fewer than three
// distinct points, or a hull without area) becomes the 2x2 box.
void SetHull(b2PolygonShape& polygon, const Vec2* points, int32_t count);
void SetAsSegment(b2PolygonShape& polygon, const Vec2& p, const Vec2& q);
Vec2 ClosestPointOnSegment(const Vec2& point, const Vec2& a, const Vec2& b);
bool IntersectRaySide(RayHit& hit, const RayQuery& ray, const Vec2& s, const Vec2& t);
// Size of the block that holds a shape of the kind (0 for the reserved kinds).
int32_t GetShapeBlockSize(int32_t kind);
} // namespace physics2d
