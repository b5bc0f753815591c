#pragma once
// Collision with planes and with the world, and its events.

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/ParticleRecords.h"

class CollisionModule : public ParticleSystemModule
{
public:
    explicit CollisionModule(MemLabelId label);
    // Every setting to its default (also the component reset).
    void Reset();
    void SeedRandom(uint32_t seed) { random.Seed(seed); }
    void Prepare(ParticleSystemUpdateData& data) {}
    // After integration, on the particles from `from` on.
    void Update(ParticleSystemUpdateData& data, ParticleArrays& ps, size_t from, const simd::float4& dt);

    static const char* GetTypeString() { return "CollisionModule"; }
    static bool MightContainPPtr() { return true; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    MinMaxCurve dampen;
    MinMaxCurve bounce;
    MinMaxCurve lifetimeLoss;
    uint64_t worldCacheWords[3];
    void* worldCache;
    ModuleRandom4 random;
    int32_t type;          // 0 planes, 1 world
    int32_t collisionMode; // 0 3D, otherwise 2D
    int32_t quality;       // 0 high, 1 medium, 2 low
    bool collisionMessages;
};

template<class TransferFunction>
void CollisionModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
}
