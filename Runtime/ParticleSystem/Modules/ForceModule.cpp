#include "Runtime/ParticleSystem/Modules/ForceModule.h"

#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"

ForceModule::ForceModule(MemLabelId label) : x(label), y(label), z(label), inWorldSpace(false), randomizePerFrame(false)
{
    Reset();
}

void ForceModule::Reset()
{
    enabled = false;
    x.Reset(kCurveFixedValue, 0.0f);
    y.Reset(kCurveFixedValue, 0.0f);
    z.Reset(kCurveFixedValue, 0.0f);
    inWorldSpace = randomizePerFrame = false;
}

void ForceModule::Update(const ParticleSystemUpdateData&, ParticleArrays&, size_t, size_t, const simd::float4&) {}

void ForceModule::UpdateProcedural(const ParticleSystemUpdateData&, ParticleArrays&) {}
void ForceModule::CalculateProceduralBounds(Vector3f&, Vector3f&, float) const {}
