#include "Runtime/ParticleSystem/Modules/CustomDataModule.h"

#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"

CustomDataModule::CustomDataModule(MemLabelId label) : modes{0, 0}
{
    Reset();
}

void CustomDataModule::Reset()
{
    enabled = false;
    modes[0] = modes[1] = 0;
}

void CustomDataModule::Update(const ParticleSystemUpdateData&, ParticleArrays&, size_t, size_t, const simd::float4&) {}
