#include "Runtime/ParticleSystem/Modules/EmissionModule.h"

#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include <algorithm>

EmissionModule::EmissionModule(MemLabelId label) : rateOverTime(label), rateOverDistance(label), burstCount(0)
{
    Reset();
}

void EmissionModule::Reset()
{
    enabled = true;
    rateOverTime.Reset(kCurveFixedValue, 10.0f);
    rateOverDistance.Reset(kCurveFixedValue, 0.0f);
    burstCount = 0;
}


int EmissionModule::CountOverTime(ParticleEmissionState& state, int& rateCount, float fromTime, float toTime, float duration) const
{
    rateCount = 0;
    const float step = toTime >= fromTime ? toTime - fromTime : toTime + duration - fromTime;
    const float rate = rateOverTime.Evaluate(duration > 0.0f ? toTime / duration : 0.0f, state.random.NextFloat());
    if (rate > 0.0f && step > 0.0f)
    {
        const float total = state.carry + rate * step;
        const float whole = total < 2147483520.0f ? float(int64_t(total)) : 2147483520.0f;
        rateCount = int(whole);
        state.interval = 1.0f / (rate * step);
        state.carry = total - whole;
    }
    int bursts = 0;
    for (int b = 0; b < burstCount && b < kMaxBursts; ++b)
    {
        const float t = this->bursts[b].time;
        const bool inside = toTime >= fromTime ? (t >= fromTime && t < toTime) : (t >= fromTime || t < toTime);
        if (inside)
            bursts += std::max(0, int(this->bursts[b].countCurve.Evaluate(0.0f, state.random.NextFloat())));
    }
    return rateCount + bursts;
}

int EmissionModule::CountOverDistance(ParticleEmissionState& state, const Vector3f& emitterVelocity, float, float cycleTime, float step,
                                      float duration) const
{
    const float speed = Magnitude(emitterVelocity);
    const float rate = rateOverDistance.Evaluate(duration > 0.0f ? cycleTime / duration : 0.0f, state.random.NextFloat());
    if (!(rate > 0.0f) || !(speed > 0.0f))
        return 0;
    const float total = state.distanceCarry + rate * speed * step;
    const float whole = total < 2147483520.0f ? float(int64_t(total)) : 2147483520.0f;
    state.distanceCarry = total - whole;
    return int(whole);
}
