#include "Runtime/ParticleSystem/Modules/RotationModule.h"

#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"

RotationModule::RotationModule(MemLabelId label) : x(label), y(label), z(label), separateAxes(false)
{
    Reset();
}

void RotationModule::Reset()
{
    enabled = false;
    x.Reset(kCurveFixedValue, 0.0f);
    y.Reset(kCurveFixedValue, 0.0f);
    z.Reset(kCurveFixedValue, 0.7853982f);
    separateAxes = false;
}

void RotationModule::Update(const ParticleSystemUpdateData&, ParticleArrays&, size_t, size_t, const simd::float4&, float) {}
void RotationModule::UpdateProcedural(const ParticleSystemUpdateData&, ParticleArrays&) {}
