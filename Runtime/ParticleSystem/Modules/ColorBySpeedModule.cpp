#include "Runtime/ParticleSystem/Modules/ColorBySpeedModule.h"

#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"

ColorBySpeedModule::ColorBySpeedModule(MemLabelId label) : gradient(label), range(0, 1)
{
    Reset();
}

void ColorBySpeedModule::Reset()
{
    enabled = false;
    gradient.Reset(kColorGradient);
    range = Vector2f(0, 1);
}

void ColorBySpeedModule::Update(const ParticleArrays&, uint32_t*, size_t) const {}
void ColorBySpeedModule::ApplySingle(const ParticleArrays&, size_t, uint32_t&) const {}
