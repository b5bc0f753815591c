#include "Runtime/ParticleSystem/Modules/ColorModule.h"

#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"

ColorModule::ColorModule(MemLabelId label) : gradient(label)
{
    Reset();
}

void ColorModule::Reset()
{
    enabled = false;
    gradient.Reset(kColorGradient);
}

void ColorModule::Update(const ParticleArrays&, uint32_t*, size_t) const {}
void ColorModule::ApplySingle(const ParticleArrays&, size_t, uint32_t&) const {}
