#pragma once
// The one way the rest of the engine reaches 2D physics: the interface the
// 2D module publishes while it is initialised (GetIPhysics2D, null when the
// module is absent). Every caller tests it for null.

#include <cstdint>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Physics2D/ParticleQueries2D.h"

class Collider2D;
class GameObject;
class Rigidbody2D;
struct ContactPair2D;
struct RaycastHit2DRecord;

class IPhysics2D
{
public:
    IPhysics2D() = default;
    IPhysics2D(const IPhysics2D&) = delete;
    IPhysics2D& operator=(const IPhysics2D&) = delete;
    virtual ~IPhysics2D() = default;

    // Steps the world by the fixed time step while the settings simulate automatically.
    virtual void FixedUpdate() = 0;
    virtual void InterpolatePoses() = 0;
    // The managed argument of a collision message (null without a maker).
    virtual void* MakeCollision2D(const ContactPair2D& record) const = 0;
    // The nearest 2D collider a 3D ray meets on its way through the depths.
    virtual bool GetRayIntersectionFirst(const Vector3f& origin, const Vector3f& direction, float distance, int32_t layerMask,
                                         RaycastHit2DRecord& hit) = 0;
    // The hit collider's rigidbody's game object, else the collider's own; null without a collider.
    virtual GameObject* GetHitGameObject(const RaycastHit2DRecord& hit) const = 0;
    // `step` holds the particles' step length first.
    virtual void FindParticleCollisions(const float* step, const ParticleCollisionBlock2D* blocks, int particleCount,
                                        const ParticleCollisionParameters2D& parameters, dynamic_array<ParticleCollisionRecord2D>& collisions,
                                        dynamic_array<ParticleForceRecord2D>& forces) = 0;
    virtual void TestParticleTriggers(ParticleTriggerBlock2D* blocks, int blockCount, Collider2D* const* colliders, int colliderCount) = 0;
    virtual void ApplyParticleForces(const dynamic_array<ParticleForceRecord2D>& forces) = 0;
    virtual Vector2f GetRigidbodyVelocity(const Rigidbody2D& body) const = 0;
    virtual bool IsRigidbodyKinematic(const Rigidbody2D& body) const = 0;
    virtual void SyncTransformsIfAutoSync() = 0;
    virtual void SetAutoSyncTransforms(bool value) = 0;
    virtual bool GetAutoSyncTransforms() const = 0;
};

// The base of the 2D queries' host; it holds nothing.
class PhysicsQuery2D
{
public:
    virtual ~PhysicsQuery2D() = default;
};
