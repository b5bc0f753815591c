#include "Runtime/ParticleSystem/Modules/SizeBySpeedModule.h"

#include <algorithm>

#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"

SizeBySpeedModule::SizeBySpeedModule(MemLabelId label) : x(label), y(label), z(label), range(0, 1), separateAxes(false)
{
    Reset();
}

void SizeBySpeedModule::Reset()
{
    enabled = false;
    x.Reset(kCurveScaledCurve, 1.0f);
    y.Reset(kCurveScaledCurve, 1.0f);
    z.Reset(kCurveScaledCurve, 1.0f);
    range = Vector2f(0, 1);
    separateAxes = false;
}

void SizeBySpeedModule::Update(const ParticleSystemUpdateData&, ParticleArrays&, size_t, size_t, bool) {}

float SizeBySpeedModule::GetLargestValue() const
{
    float v = x.GetValueRange().max;
    if (separateAxes)
        v = std::max(v, std::max(y.GetValueRange().max, z.GetValueRange().max));
    return v;
}
