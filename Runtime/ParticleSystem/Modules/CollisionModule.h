#pragma once
// Collision: live particles collide with up to six planes, or with the
// scene's colliders through the 3D or 2D physics. The settings and their
// stored form live here; the planes and the shared response in
// CollisionPlanes.cpp, the world in CollisionWorld.cpp.

#include <cstddef>
#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class Transform;
class CellDirectionCache;

enum CollisionType
{
    kCollisionPlanes = 0,
    kCollisionWorld = 1
};

enum CollisionMode
{
    kCollision3D = 0,
    kCollision2D = 1
};

enum CollisionQuality
{
    kCollisionQualityHigh = 0,
    kCollisionQualityMedium = 1,
    kCollisionQualityLow = 2
};

// The layer mask as stored: a "BitField" with its bits.
struct CollisionLayerMask
{
    uint32_t m_Bits = 0xFFFFFFFFu;
    static const char* GetTypeString() { return "BitField"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Bits, "m_Bits", TransferMetaFlags(0x400001));
    }
};

class CollisionModule : public ParticleSystemModule
{
public:
    enum { kMaxPlanes = 6 };
    explicit CollisionModule(MemLabelId label);
    ~CollisionModule() override;
    // Every setting to its default; planes, cache and generator are kept.
    void Reset();
    void SeedRandom(uint32_t seed) { random.Seed(seed); }
    // Main thread, before the update job: the planes (in simulation space)
    // and the world cache on first need.
    void Prepare(ParticleSystemUpdateData& data);
    void PreparePlanes(ParticleSystemUpdateData& data);
    void PlanesToSimulationSpace(ParticleSystemUpdateData& data) const;
    // End of the job.
    static void FreePlanes(ParticleSystemUpdateData& data);
    // Particles [from, end) after integration: contacts found, then the
    // response, then the events sorted by body.
    void Update(ParticleSystemUpdateData& data, ParticleArrays& ps, size_t from, const simd::float4& dt);
    void ApplyClamps();

    // Main thread, after the update jobs: the pushes world collision queued
    // for rigid bodies, applied through the physics and emptied.
    void ApplyForces();

    // The contacts of one update.
    struct Parameters;
    struct HitList;
    void FindPlaneCollisions(HitList& hits, const ParticleSystemUpdateData& data, const ParticleArrays& ps, const Parameters& p, size_t first) const;
    void FindWorldCollisions(HitList& hits, ParticleSystemUpdateData& data, const ParticleArrays& ps, const Parameters& p, size_t first,
                             const simd::float4& dt) const;
    void FindCachedCollisions(HitList& hits, const ParticleSystemUpdateData& data, const ParticleArrays& ps, const Parameters& p,
                              size_t begin, size_t end, const simd::float4& dt) const;
    void ApplyCollisions(const HitList& hits, ParticleSystemUpdateData& data, ParticleArrays& ps, const Parameters& p, const simd::float4& dt);

    static const char* GetTypeString() { return "CollisionModule"; }
    static bool MightContainPPtr() { return true; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    int32_t type;
    int32_t collisionMode;
    float colliderForce;
    bool multiplyColliderForceByCollisionAngle;
    bool multiplyColliderForceByParticleSpeed;
    bool multiplyColliderForceByParticleSize;
    MinMaxCurve m_Dampen;
    MinMaxCurve m_Bounce;
    MinMaxCurve m_EnergyLossOnCollision;
    float minKillSpeed;
    float maxKillSpeed;
    float radiusScale;
    bool collidesWithDynamic;
    int32_t maxCollisionShapes;
    bool interiorCollisions;
    CollisionLayerMask collidesWith;
    int32_t quality;
    float voxelSize;
    bool collisionMessages;
    PPtr<Transform> planes[kMaxPlanes];
    // Runtime only: the world cache (made on first need) and the response's
    // generator.
    CellDirectionCache* cache;
    ModuleRandom4 random;
    // The pushes of the latest update (3D and 2D records).
    struct ForceQueues;
    ForceQueues* forces;

private:
    template<class TransferFunction> void TransferOlderForms(TransferFunction& transfer);
};

template<class TransferFunction>
void CollisionModule::TransferOlderForms(TransferFunction& transfer)
{
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        // Plain floats, taken without limits.
        MinMaxCurve* curves[3] = {&m_Dampen, &m_Bounce, &m_EnergyLossOnCollision};
        const char* const names[3] = {"dampen", "bounce", "energyLossOnCollision"};
        for (int i = 0; i < 3; ++i)
        {
            float v = curves[i]->scalar;
            transfer.Transfer(v, names[i]);
            if (transfer.DidReadLastProperty())
                curves[i]->SetScalar(v);
        }
    }
    if (transfer.IsVersionSmallerOrEqual(2) && type == kCollisionWorld && collisionMode == kCollision3D)
        radiusScale = 0.01f;
}

template<class TransferFunction>
void CollisionModule::Transfer(TransferFunction& transfer)
{
    static const char* const kPlaneNames[kMaxPlanes] = {"plane0", "plane1", "plane2", "plane3", "plane4", "plane5"};
    transfer.SetVersion(3);
    ParticleSystemModule::Transfer(transfer);
    TransferClamped(transfer, type, "type", 0, 1);
    TransferClamped(transfer, collisionMode, "collisionMode", 0, 1);
    TransferClamped(transfer, colliderForce, "colliderForce", 0.0f, kParticleUnbounded);
    transfer.Transfer(multiplyColliderForceByParticleSize, "multiplyColliderForceByParticleSize");
    transfer.Transfer(multiplyColliderForceByParticleSpeed, "multiplyColliderForceByParticleSpeed");
    transfer.Transfer(multiplyColliderForceByCollisionAngle, "multiplyColliderForceByCollisionAngle");
    transfer.Align();
    for (int i = 0; i < kMaxPlanes; ++i)
        transfer.TransferWithTypeString(planes[i], kPlaneNames[i], "PPtr<Transform>");
    TransferClamped(transfer, m_Dampen, "m_Dampen", 0.0f, 1.0f);
    TransferClamped(transfer, m_Bounce, "m_Bounce", 0.0f, 2.0f);
    TransferClamped(transfer, m_EnergyLossOnCollision, "m_EnergyLossOnCollision", 0.0f, 1.0f);
    TransferClamped(transfer, minKillSpeed, "minKillSpeed", 0.0f, kParticleUnbounded);
    TransferClamped(transfer, maxKillSpeed, "maxKillSpeed", 0.0f, kParticleUnbounded);
    TransferClamped(transfer, radiusScale, "radiusScale", 0.0001f, kParticleUnbounded);
    transfer.Transfer(collidesWith, "collidesWith");
    TransferClamped(transfer, maxCollisionShapes, "maxCollisionShapes", 0, 0x7FFFFFFF);
    TransferClamped(transfer, quality, "quality", 0, 2);
    TransferClamped(transfer, voxelSize, "voxelSize", 0.0001f, kParticleUnbounded);
    transfer.Transfer(collisionMessages, "collisionMessages");
    transfer.Transfer(collidesWithDynamic, "collidesWithDynamic");
    transfer.Transfer(interiorCollisions, "interiorCollisions");
    transfer.Align();
    if (transfer.IsReading())
        TransferOlderForms(transfer);
}

// The 12 animatable properties (index 9, a flag, registered as a float).
class CollisionModulePropertyBindings : public ParticleModuleBindings<CollisionModulePropertyBindings>
{
public:
    static const ParticlePropertyName kNames[12];
    static ParticleProperty Resolve(ParticleSystem& system, int index);
};
