#pragma once
// Scene queries: ray casts (closest, any, all), capsule casts, sphere and box
// overlaps and the closest point on a collider, all filtered by layer mask,
// trigger choice and the bodies' detect-collisions flag; and the raycast
// interface other subsystems reach physics through.

#include <cstdint>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

class Collider;
class GameObject;

struct RaycastHit
{
    Vector3f point;
    Vector3f normal;
    int32_t triangleIndex;
    float distance;
    Vector2f barycentric;
    Collider* collider;
};
static_assert(sizeof(RaycastHit) == 48, "RaycastHit is shared with scripts");

enum QueryTriggerInteraction
{
    kQueryTriggerUseGlobal = 0,
    kQueryTriggerIgnore = 1,
    kQueryTriggerCollide = 2
};

// The touch buffers (128 entries each) and the all-hits result vector.
class PhysicsQueryBuffers
{
public:
    enum { kTouchBufferSize = 128 };
    PhysicsQueryBuffers();
    physkit::KitQueryHit rayTouches[kTouchBufferSize];
    physkit::KitQueryHit sweepTouches[kTouchBufferSize];
    physkit::KitQueryHit overlapTouches[kTouchBufferSize];
    dynamic_array<RaycastHit> results;
};

// What a box overlap hands each collider to.
class OverlapCollector
{
public:
    virtual ~OverlapCollector() = default;
    virtual void Collect(Collider& collider) = 0;
};

namespace PhysicsQuery
{
bool Raycast(const Ray& ray, float maxDistance, int layerMask, int triggerInteraction, RaycastHit& hit);
bool RaycastTest(const Ray& ray, float maxDistance, int layerMask, int triggerInteraction);
const dynamic_array<RaycastHit>& RaycastAll(const Ray& ray, float maxDistance, int layerMask, int triggerInteraction);
bool CapsuleCast(const Vector3f& p1, const Vector3f& p2, float radius, const Vector3f& direction, float maxDistance,
                 int layerMask, int triggerInteraction, RaycastHit& hit);
const dynamic_array<RaycastHit>& CapsuleCastAll(const Vector3f& p1, const Vector3f& p2, float radius, const Vector3f& direction,
                                               float maxDistance, int layerMask, int triggerInteraction);
int OverlapSphereNonAlloc(const Vector3f& centre, float radius, Collider** results, int capacity, int layerMask,
                          int triggerInteraction);
void OverlapBoxWithCallback(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& rotation, int layerMask,
                            int triggerInteraction, OverlapCollector& collector);
Vector3f ClosestPoint(Collider& collider, const Vector3f& position, const Quaternionf& rotation, const Vector3f& point);
// The kit capsule (along X) through two points.
void CapsuleFromSegment(const Vector3f& p1, const Vector3f& p2, float radius, physkit::KitGeometry& geometry, physkit::KitPose& pose);
}

// Particle records, laid out by the particle system: blocks of four
// particles in lanes.
struct ParticleCollisionBlock
{
    int32_t index[4];
    float startX[4], startY[4], startZ[4];
    float endX[4], endY[4], endZ[4];
    float radius[4];
};
static_assert(sizeof(ParticleCollisionBlock) == 128, "laid out by the particle system");

struct ParticleInsideBlock
{
    float unused[4];
    float startX[4], startY[4], startZ[4];
    float endX[4], endY[4], endZ[4];
    float radius[4];
    int32_t result[4];
};
static_assert(sizeof(ParticleInsideBlock) == 144, "laid out by the particle system");

struct ParticleCollisionParameters
{
    int32_t collidesWith;
    int32_t maxCollisionShapes;
    float colliderForce;
    bool collidesWithDynamic;
    bool multiplyColliderForceByParticleSize;
    bool multiplyColliderForceByParticleSpeed;
    bool multiplyColliderForceByCollisionAngle;
};

struct ParticleCollisionRecord
{
    int32_t particleIndex;
    Vector3f start;
    Vector3f direction;
    Vector3f normal;
    Vector3f point;
    int32_t colliderInstanceID;
    int32_t bodyOrColliderInstanceID;
};

class Rigidbody;
struct ParticleForceRecord
{
    Vector3f force;
    Vector3f position;
    Rigidbody* body;
};

// The raycast interface published while the physics module runs. The
// particle operations read the kit scene only, so several may run at once on
// job threads while nothing changes the scene.
class PhysXRaycast
{
public:
    virtual ~PhysXRaycast() = default;
    // time[0] is the step the particles moved over; with a step of 0 or less
    // no force records are made (the collision records stay).
    virtual void BatchParticleCollision(const float* time, const ParticleCollisionBlock* blocks, int particleCount,
                                        const ParticleCollisionParameters& parameters,
                                        dynamic_array<ParticleCollisionRecord>& collisions,
                                        dynamic_array<ParticleForceRecord>& forces) const;
    virtual void ApplyParticleForces(const dynamic_array<ParticleForceRecord>& forces) const;
    virtual void BatchParticleInsideTest(ParticleInsideBlock* blocks, int blockCount, Collider* const* colliders,
                                         int colliderCount) const;
    virtual bool Raycast(const Ray& ray, int layerMask, int triggerInteraction, RaycastHit& hit, float maxDistance);
    virtual void RaycastAll(const Ray& ray, int layerMask, int triggerInteraction, dynamic_array<RaycastHit>& out, float maxDistance);
    virtual GameObject* GetHitGameObject(const RaycastHit& hit) const;
};

void CreatePhysXRaycast();
void DestroyPhysXRaycast();

void ConvertToRaycastHit(const physkit::KitQueryHit& kitHit, RaycastHit& hit, bool withUV = true);
void ShapeWorldBounds(const physkit::KitShape& shape, Vector3f& minimum, Vector3f& maximum);
