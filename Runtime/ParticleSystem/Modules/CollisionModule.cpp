#include "Runtime/ParticleSystem/Modules/CollisionModule.h"

#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"

CollisionModule::CollisionModule(MemLabelId label) : dampen(label), bounce(label), lifetimeLoss(label), worldCacheWords{0, 0, 0}, worldCache(nullptr), type(0), collisionMode(0), quality(0), collisionMessages(false)
{
    Reset();
}

void CollisionModule::Reset()
{
    enabled = false;
    dampen.Reset(kCurveFixedValue, 0.0f);
    bounce.Reset(kCurveFixedValue, 1.0f);
    lifetimeLoss.Reset(kCurveFixedValue, 0.0f);
    type = collisionMode = quality = 0;
    collisionMessages = false;
}

void CollisionModule::Update(ParticleSystemUpdateData&, ParticleArrays&, size_t, const simd::float4&) {}
