#include "Runtime/ParticleSystem/Modules/NoiseModule.h"

#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"

NoiseModule::NoiseModule(MemLabelId label) : strength(label), sizeAmount(label), scrollOffset(0)
{
    Reset();
}

void NoiseModule::Reset()
{
    enabled = false;
    strength.Reset(kCurveFixedValue, 1.0f);
    sizeAmount.Reset(kCurveFixedValue, 0.0f);
    scrollOffset = 0.0f;
}

void NoiseModule::Update(const ParticleSystemUpdateData&, ParticleArrays&, size_t, size_t, const simd::float4&, bool, float) {}
void NoiseModule::UpdateSize(const ParticleSystemUpdateData&, ParticleArrays&, size_t, size_t, bool) {}
