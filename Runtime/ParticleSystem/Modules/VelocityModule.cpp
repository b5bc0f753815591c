#include "Runtime/ParticleSystem/Modules/VelocityModule.h"

#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"

VelocityModule::VelocityModule(MemLabelId label) : x(label), y(label), z(label), speedModifier(label), inWorldSpace(false)
{
    Reset();
}

void VelocityModule::Reset()
{
    enabled = false;
    x.Reset(kCurveFixedValue, 0.0f);
    y.Reset(kCurveFixedValue, 0.0f);
    z.Reset(kCurveFixedValue, 0.0f);
    speedModifier.Reset(kCurveFixedValue, 1.0f);
    inWorldSpace = false;
}

void VelocityModule::Update(const ParticleSystemUpdateData&, ParticleArrays&, size_t, size_t, const simd::float4&) {}

void VelocityModule::UpdateProcedural(const ParticleSystemUpdateData&, ParticleArrays&) {}
void VelocityModule::CalculateProceduralBounds(Vector3f&, Vector3f&, float) const {}
