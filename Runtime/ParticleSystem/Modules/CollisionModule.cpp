/*
 * Holds the collision settings' lifetime, defaults and ranges, hands queued pushes to the physics,
 * and maps animated properties to the settings. The force queues live as long as the module and
 * are emptied by each ApplyForces call, while the cache may never exist. The ranges in ApplyClamps
 * and in Resolve have to be kept in step, so that animation cannot set what loading would refuse.
 */
#include "Runtime/ParticleSystem/Modules/CollisionModule.h"

#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/ParticleSystem/Modules/CollisionInternals.h"

#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Utilities/CellDirectionCache.h"

CollisionModule::CollisionModule(MemLabelId label)
    : type(kCollisionPlanes), collisionMode(kCollision3D), colliderForce(0.0f), multiplyColliderForceByCollisionAngle(true),
      multiplyColliderForceByParticleSpeed(false), multiplyColliderForceByParticleSize(false), m_Dampen(label), m_Bounce(label),
      m_EnergyLossOnCollision(label), minKillSpeed(0.0f), maxKillSpeed(10000.0f), radiusScale(1.0f), collidesWithDynamic(true),
      maxCollisionShapes(256), interiorCollisions(false), quality(kCollisionQualityHigh), voxelSize(0.5f), collisionMessages(false), cache(nullptr),
      forces(VELMO_NEW(ForceQueues, kMemParticles, kMemParticles))
{
    // The curves have only their memory label so far; this gives them their values: dampen 0,
    // bounce 1 and energy loss 0.
    Reset();
}

CollisionModule::~CollisionModule()
{
    // The cache is made on first need and may still be null, whereas the queues are allocated in
    // the constructor and need no test.
    if (cache != nullptr)
        VELMO_DELETE(cache, kMemParticles);
    VELMO_DELETE(forces, kMemParticles);
}

void CollisionModule::ApplyForces()
{
    if (!forces->forces3D.empty())
        if (PhysXRaycast* raycast = GetIRaycast())
            raycast->ApplyParticleForces(forces->forces3D);
    if (!forces->forces2D.empty() && GetIPhysics2D() != nullptr)
        ApplyParticleForces2D(forces->forces2D);
    // Cleared even when the physics was not available, so that old pushes are dropped instead of
    // piling up and being applied in a later frame.
    forces->forces3D.clear();
    forces->forces2D.clear();
}

void CollisionModule::Reset()
{
    enabled = false;
    type = kCollisionPlanes;
    collisionMode = kCollision3D;
    colliderForce = 0.0f;
    multiplyColliderForceByCollisionAngle = true;
    multiplyColliderForceByParticleSpeed = multiplyColliderForceByParticleSize = false;
    m_Dampen.Reset(kCurveFixedValue, 0.0f);
    m_Bounce.Reset(kCurveFixedValue, 1.0f);
    m_EnergyLossOnCollision.Reset(kCurveFixedValue, 0.0f);
    minKillSpeed = 0.0f;
    maxKillSpeed = 10000.0f;
    radiusScale = 1.0f;
    collidesWithDynamic = true;
    maxCollisionShapes = 256;
    interiorCollisions = false;
    collidesWith.m_Bits = 0xFFFFFFFFu;
    quality = kCollisionQualityHigh;
    voxelSize = 0.5f;
    collisionMessages = false;
}

void CollisionModule::ApplyClamps()
{
    // Keeps the stored integers within the values of their enums, as damaged data could hold
    // others.
    type = ClampParticleInt(type, 0, 1);
    collisionMode = ClampParticleInt(collisionMode, 0, 1);
    colliderForce = ClampParticleFloat(colliderForce, 0.0f, kParticleUnbounded);
    m_Dampen.Clamp01();
    // Unlike the other two curves, bounce may go up to 2, so a value above 1 is kept.
    m_Bounce.Clamp02();
    m_EnergyLossOnCollision.Clamp01();
    minKillSpeed = ClampParticleFloat(minKillSpeed, 0.0f, kParticleUnbounded);
    maxKillSpeed = ClampParticleFloat(maxKillSpeed, 0.0f, kParticleUnbounded);
    // The lower bound is above 0, so a stored 0 becomes 0.0001 and the radius scale stays
    // positive; voxelSize has the same floor.
    radiusScale = ClampParticleFloat(radiusScale, 0.0001f, kParticleUnbounded);
    maxCollisionShapes = ClampParticleInt(maxCollisionShapes, 0, 0x7FFFFFFF);
    quality = ClampParticleInt(quality, 0, 2);
    voxelSize = ClampParticleFloat(voxelSize, 0.0001f, kParticleUnbounded);
}

// Entry i must describe what Resolve returns for case i; the two are tied together by position
// alone.
const ParticlePropertyName CollisionModulePropertyBindings::kNames[12] = {
    {"CollisionModule.enabled", true},
    {"CollisionModule.m_Dampen.scalar", false},
    {"CollisionModule.m_Dampen.minScalar", false},
    {"CollisionModule.m_Bounce.scalar", false},
    {"CollisionModule.m_Bounce.minScalar", false},
    {"CollisionModule.m_EnergyLossOnCollision.scalar", false},
    {"CollisionModule.m_EnergyLossOnCollision.minScalar", false},
    {"CollisionModule.minKillSpeed", false},
    {"CollisionModule.maxKillSpeed", false},
    {"CollisionModule.collidesWithDynamic", false},
    {"CollisionModule.radiusScale", false},
    {"CollisionModule.colliderForce", false},
};

// Turns an index into a handle on the setting together with its allowed range; an unknown index
// gives the None property instead of failing.
ParticleProperty CollisionModulePropertyBindings::Resolve(ParticleSystem& system, int index)
{
    CollisionModule& m = system.GetModules().collision;
    const float inf = kParticleUnbounded;
    switch (index)
    {
    case 0: return ParticleProperty::Bool(m.enabled);
    case 1:
    // The second argument picks the part of the curve, 0 for scalar and 1 for minScalar; for the
    // bounce pair, index 4 gives 4 - 3 = 1, its minScalar.
    case 2: return ParticleProperty::CurvePart(m.m_Dampen, index - 1, 0.0f, 1.0f);
    case 3:
    case 4: return ParticleProperty::CurvePart(m.m_Bounce, index - 3, 0.0f, 2.0f);
    case 5:
    case 6: return ParticleProperty::CurvePart(m.m_EnergyLossOnCollision, index - 5, 0.0f, 1.0f);
    case 7: return ParticleProperty::Float(m.minKillSpeed, 0.0f, inf);
    case 8: return ParticleProperty::Float(m.maxKillSpeed, 0.0f, inf);
    case 9: return ParticleProperty::Bool(m.collidesWithDynamic);
    case 10: return ParticleProperty::Float(m.radiusScale, 0.0001f, inf);
    case 11: return ParticleProperty::Float(m.colliderForce, 0.0f, inf);
    default: return ParticleProperty::None();
    }
}

