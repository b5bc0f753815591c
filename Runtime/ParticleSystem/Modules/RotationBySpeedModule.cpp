#include "Runtime/ParticleSystem/Modules/RotationBySpeedModule.h"

#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"

RotationBySpeedModule::RotationBySpeedModule(MemLabelId label) : x(label), y(label), z(label), range(0, 1), separateAxes(false)
{
    Reset();
}

void RotationBySpeedModule::Reset()
{
    enabled = false;
    x.Reset(kCurveFixedValue, 0.0f);
    y.Reset(kCurveFixedValue, 0.0f);
    z.Reset(kCurveFixedValue, 0.7853982f);
    range = Vector2f(0, 1);
    separateAxes = false;
}

void RotationBySpeedModule::Update(const ParticleSystemUpdateData&, ParticleArrays&, size_t, size_t, const simd::float4&, float) {}
