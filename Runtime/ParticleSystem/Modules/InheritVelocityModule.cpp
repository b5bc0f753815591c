#include "Runtime/ParticleSystem/Modules/InheritVelocityModule.h"

#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"

InheritVelocityModule::InheritVelocityModule(MemLabelId label) : m_Curve(label), m_Mode(0)
{
    Reset();
}

void InheritVelocityModule::Reset()
{
    enabled = false;
    m_Mode = 0;
    m_Curve.Reset(kCurveFixedValue, 0.0f);
}

void InheritVelocityModule::Update(const ParticleSystemUpdateData&, ParticleArrays&, size_t, size_t, const simd::float4&) {}
