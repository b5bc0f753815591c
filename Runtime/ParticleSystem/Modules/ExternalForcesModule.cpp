#include "Runtime/ParticleSystem/Modules/ExternalForcesModule.h"

#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"

ExternalForcesModule::ExternalForcesModule(MemLabelId label) : multiplier(1.0f)
{
    Reset();
}

void ExternalForcesModule::Reset()
{
    enabled = false;
    multiplier = 1.0f;
}

void ExternalForcesModule::Update(const ParticleSystemUpdateData&, ParticleArrays&, size_t, size_t, const simd::float4&) {}
