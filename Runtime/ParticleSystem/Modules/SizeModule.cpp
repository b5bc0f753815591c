#include "Runtime/ParticleSystem/Modules/SizeModule.h"

#include <algorithm>

#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"

SizeModule::SizeModule(MemLabelId label) : x(label), y(label), z(label), separateAxes(false)
{
    Reset();
}

void SizeModule::Reset()
{
    enabled = false;
    x.Reset(kCurveScaledCurve, 1.0f);
    y.Reset(kCurveScaledCurve, 1.0f);
    z.Reset(kCurveScaledCurve, 1.0f);
    separateAxes = false;
}

void SizeModule::Update(const ParticleSystemUpdateData&, ParticleArrays&, size_t, size_t) {}

float SizeModule::GetLargestValue() const
{
    float v = x.GetValueRange().max;
    if (separateAxes)
        v = std::max(v, std::max(y.GetValueRange().max, z.GetValueRange().max));
    return v;
}
