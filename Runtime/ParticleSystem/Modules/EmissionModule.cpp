/*
 * Works out how many particles a system emits in a step, from a rate over time, a rate over
 * distance and timed bursts. The two rates go through TakeWholeParticles, which keeps the unspent
 * fraction in the shared emission state, while bursts are whole counts added on top. Random draws
 * come from the generator in that same state, so the order and number of draws affect later
 * results. Counts are summed in 64 bits and saturated to int at the end. The bindings expose the
 * same settings by a flat index.
 */
#include "Runtime/ParticleSystem/Modules/EmissionModule.h"

#include <algorithm>
#include <cmath>

#include "Runtime/ParticleSystem/ParticleSystem.h"

namespace
{
// A count of particles from a float: negative and not-a-number give 0,
// beyond int32 saturates.
int64_t CountOf(float v)
{
    // Written as a negated comparison so that not-a-number, which fails every comparison, also
    // gives 0.
    if (!(v > 0.0f))
        return 0;
    // 2147483520 is the largest float below 2 to the 31st; from there on the result is the int32
    // maximum.
    return v >= 2147483520.0f ? int64_t(2147483647) : int64_t(v);
}

int SaturatedInt(int64_t v) { return v > 2147483647 ? 2147483647 : (v < 0 ? 0 : int(v)); }

// n whole particles of h + carry; the rest carries over, the spacing is the
// reciprocal of h.
uint32_t TakeWholeParticles(ParticleEmissionState& state, float h)
{
    // With h = 2.3 and a carry of 0.4 the total is 2.7: two particles now, 0.7 carried over and an
    // interval of about 0.43.
    const float total = h + state.carry;
    const int64_t n = CountOf(total);
    // A saturated count drops the remainder, which would otherwise be a huge backlog.
    state.carry = n >= 2147483647 ? 0.0f : total - float(n);
    // Restores the range [0, 1) for the carry, including when it is not a number.
    if (!(state.carry >= 0.0f) || state.carry >= 1.0f)
        state.carry = 0.0f;
    // A tiny h takes a fixed interval of 1 instead of a huge reciprocal or a division by zero.
    state.interval = h < 0.0001f ? 1.0f : 1.0f / h;
    return uint32_t(n);
}
} // namespace

// The default is a single burst of 30 at the start; a cycle count of 1 means no repeats.
void ParticleSystemEmissionBurst::Reset()
{
    time = 0.0f;
    countCurve.Reset(kCurveFixedValue, 30.0f);
    cycleCount = 1;
    repeatInterval = 0.01f;
}

// The mode decides how much randomness is used: none for a fixed count, one integer for a range,
// one float for curves.
int ParticleSystemEmissionBurst::Count(ParticleEmissionState& state, float normalizedTime) const
{
    switch (countCurve.minMaxState)
    {
    case kCurveFixedValue: return SaturatedInt(CountOf(countCurve.scalar));
    case kCurveRandomBetweenValues:
    {
        const int64_t a = CountOf(countCurve.minScalar), b = CountOf(countCurve.scalar);
        // The bounds may be entered in either order.
        const int64_t lo = std::min(a, b), hi = std::max(a, b);
        const uint32_t x = state.random.Next();
        // Both bounds can occur: for 10 to 12 a draw of 7 gives 7 % 3 = 1, so 11. The span is
        // computed in 64 bits because 0 to the int32 maximum does not fit in 32 signed bits.
        return SaturatedInt(lo + int64_t(uint64_t(x) % uint64_t(hi - lo + 1)));
    }
    default:
    {
        const float r = state.random.NextFloat();
        return SaturatedInt(CountOf(countCurve.Evaluate(normalizedTime, r)));
    }
    }
}

EmissionModule::EmissionModule(MemLabelId label) : rateOverTime(label), rateOverDistance(label), burstCount(0)
{
    Reset();
}

// Resets every burst slot, not just those in use, so raising burstCount later exposes default
// bursts.
void EmissionModule::Reset()
{
    enabled = true;
    rateOverTime.Reset(kCurveFixedValue, 10.0f);
    rateOverDistance.Reset(kCurveFixedValue, 0.0f);
    burstCount = 0;
    for (ParticleSystemEmissionBurst& b : bursts)
        b.Reset();
}

// Covers unused slots too. The lower bound on repeatInterval keeps the divisor in CountBursts
// above zero.
void EmissionModule::CheckBursts(float duration)
{
    for (ParticleSystemEmissionBurst& b : bursts)
    {
        b.time = ClampParticleFloat(b.time, 0.0f, duration);
        b.repeatInterval = ClampParticleFloat(b.repeatInterval, 0.01f, kParticleUnbounded);
    }
}

void EmissionModule::EnsureBurstCurves()
{
    for (int i = 0; i < burstCount && i < kMaxBursts; ++i)
    {
        MinMaxCurve& c = bursts[i].countCurve;
        // Setting the mode a curve already has is deliberate: it gives a slot its curves back.
        // Constant modes need none.
        if (c.minMaxState == kCurveScaledCurve || c.minMaxState == kCurveRandomBetweenCurves)
            c.SetMode(c.minMaxState);
    }
}

// Sums the bursts that fire between w0 and w1. Each burst contributes at most one firing per call,
// however many of its repeats fall in the window.
int EmissionModule::CountBursts(ParticleEmissionState& state, float w0, float w1, bool allowRepeats, float duration) const
{
    int64_t total = 0;
    // Count curves are read at the end of the window, not at the burst's own time.
    const float normalized = w1 / duration;
    const int used = std::min(std::max(burstCount, 0), int(kMaxBursts));
    for (int i = 0; i < used; ++i)
    {
        const ParticleSystemEmissionBurst& b = bursts[i];
        // The window includes its start and excludes its end, so a burst on the border of two
        // consecutive windows fires once, in the later one.
        bool fires = w0 <= b.time && b.time < w1;
        // A cycle count of 0 repeats without limit.
        if (!fires && allowRepeats && b.cycleCount != 1 && b.time < w0)
        {
            // Whole repeats before the window and before its end: a repeat
            // falls inside when they differ. Compared as floats, so huge
            // counts stay defined.
            const float e = (w0 - b.time) / b.repeatInterval;
            // cycleCount includes the first firing, so 3 allows two repeats. With a burst at 1, an
            // interval of 0.5 and a window from 1.9 to 2.1, e is 1.8 and the end gives 2.2: the
            // floors 1 and 2 differ, so it fires.
            if (b.cycleCount == 0 || e < float(b.cycleCount - 1))
                fires = std::floor((w1 - b.time) / b.repeatInterval) > std::floor(e);
        }
        if (fires)
            total += b.Count(state, normalized);
    }
    return SaturatedInt(total);
}

int EmissionModule::CountOverTime(ParticleEmissionState& state, int& rateCount, float t0, float t1, float duration) const
{
    // Drawn before any test, so the generator advances here even when the rate is zero.
    const float r = state.random.NextFloat();
    // Time before zero emits nothing: a step from -0.1 to 0.2 counts as 0 to 0.2.
    const float a = std::max(t0, 0.0f), b = std::max(t1, 0.0f);
    // An end before the start means the step crossed the end of the cycle.
    const bool wrapped = b < a;
    float h = 0.0f;
    if (rateOverTime.scalar > 0.0f)
    {
        if (wrapped)
        {
            // For a cycle of 5, a step from 4.9 to 0.1 takes 0.1 of time at the rate of position
            // 0.02, then 0.1 at the rate of position 1.
            h = b * std::max(0.0f, rateOverTime.Evaluate(b / duration, r));
            h += (duration - a) * std::max(0.0f, rateOverTime.Evaluate(1.0f, r));
        }
        else
            h = (b - a) * std::max(0.0f, rateOverTime.Evaluate(b / duration, r));
    }
    int64_t burst = 0;
    if (wrapped)
    {
        burst += CountBursts(state, 0.0f, b, true, duration);
        // The small extension lets a burst placed exactly at the end of the cycle, which
        // CheckBursts permits, fall inside the half-open window.
        burst += CountBursts(state, a, duration + 0.0001f, false, duration);
    }
    else
        burst = CountBursts(state, a, b, true, duration);
    // Only the rate goes through the carry; rateCount reports that share without the bursts.
    const uint32_t n = TakeWholeParticles(state, h);
    rateCount = SaturatedInt(int64_t(n));
    return SaturatedInt(int64_t(n) + burst);
}

int EmissionModule::CountOverDistance(ParticleEmissionState& state, const Vector3f& emitterVelocity, float, float cycleTime, float step,
                                      float duration) const
{
    // Leaves before the random draw, so the carry and the generator stay untouched.
    if (rateOverDistance.scalar == 0.0f)
        return 0;
    const float r = state.random.NextFloat();
    // Speed times step is the distance covered: 2 per unit at speed 3 over a step of 0.5 gives 3
    // particles.
    const float q = std::max(0.0f, rateOverDistance.Evaluate(cycleTime / duration, r)) * step * Magnitude(emitterVelocity);
    return SaturatedInt(int64_t(TakeWholeParticles(state, q)));
}

// Looks at slot 0 alone and ignores its time; a random count still advances the generator.
int EmissionModule::FirstBurstCount(ParticleEmissionState& state, float normalizedTime) const
{
    return burstCount > 0 ? bursts[0].Count(state, normalizedTime) : 0;
}

// ---- property bindings

const ParticlePropertyName EmissionModulePropertyBindings::kNames[46] = {
    {"EmissionModule.enabled", true},
    {"EmissionModule.rateOverTime.scalar", false},
    {"EmissionModule.rateOverTime.minScalar", false},
    {"EmissionModule.rateOverDistance.scalar", false},
    {"EmissionModule.rateOverDistance.minScalar", false},
    {"EmissionModule.m_Bursts.Array.data[0].countCurve.scalar", false},
    {"EmissionModule.m_Bursts.Array.data[0].countCurve.minScalar", false},
    {"EmissionModule.m_Bursts.Array.data[1].countCurve.scalar", false},
    {"EmissionModule.m_Bursts.Array.data[1].countCurve.minScalar", false},
    {"EmissionModule.m_Bursts.Array.data[2].countCurve.scalar", false},
    {"EmissionModule.m_Bursts.Array.data[2].countCurve.minScalar", false},
    {"EmissionModule.m_Bursts.Array.data[3].countCurve.scalar", false},
    {"EmissionModule.m_Bursts.Array.data[3].countCurve.minScalar", false},
    {"EmissionModule.m_Bursts.Array.data[4].countCurve.scalar", false},
    {"EmissionModule.m_Bursts.Array.data[4].countCurve.minScalar", false},
    {"EmissionModule.m_Bursts.Array.data[5].countCurve.scalar", false},
    {"EmissionModule.m_Bursts.Array.data[5].countCurve.minScalar", false},
    {"EmissionModule.m_Bursts.Array.data[6].countCurve.scalar", false},
    {"EmissionModule.m_Bursts.Array.data[6].countCurve.minScalar", false},
    {"EmissionModule.m_Bursts.Array.data[7].countCurve.scalar", false},
    {"EmissionModule.m_Bursts.Array.data[7].countCurve.minScalar", false},
    {"EmissionModule.m_Bursts.Array.data[0].time", false},
    {"EmissionModule.m_Bursts.Array.data[1].time", false},
    {"EmissionModule.m_Bursts.Array.data[2].time", false},
    {"EmissionModule.m_Bursts.Array.data[3].time", false},
    {"EmissionModule.m_Bursts.Array.data[4].time", false},
    {"EmissionModule.m_Bursts.Array.data[5].time", false},
    {"EmissionModule.m_Bursts.Array.data[6].time", false},
    {"EmissionModule.m_Bursts.Array.data[7].time", false},
    {"EmissionModule.m_Bursts.Array.data[0].cycleCount", false},
    {"EmissionModule.m_Bursts.Array.data[1].cycleCount", false},
    {"EmissionModule.m_Bursts.Array.data[2].cycleCount", false},
    {"EmissionModule.m_Bursts.Array.data[3].cycleCount", false},
    {"EmissionModule.m_Bursts.Array.data[4].cycleCount", false},
    {"EmissionModule.m_Bursts.Array.data[5].cycleCount", false},
    {"EmissionModule.m_Bursts.Array.data[6].cycleCount", false},
    {"EmissionModule.m_Bursts.Array.data[7].cycleCount", false},
    {"EmissionModule.m_Bursts.Array.data[0].repeatInterval", false},
    {"EmissionModule.m_Bursts.Array.data[1].repeatInterval", false},
    {"EmissionModule.m_Bursts.Array.data[2].repeatInterval", false},
    {"EmissionModule.m_Bursts.Array.data[3].repeatInterval", false},
    {"EmissionModule.m_Bursts.Array.data[4].repeatInterval", false},
    {"EmissionModule.m_Bursts.Array.data[5].repeatInterval", false},
    {"EmissionModule.m_Bursts.Array.data[6].repeatInterval", false},
    {"EmissionModule.m_Bursts.Array.data[7].repeatInterval", false},
    {"EmissionModule.m_BurstCount", false},
};

// The ranges follow the order of kNames, so inserting a name shifts every block after it.
ParticleProperty EmissionModulePropertyBindings::Resolve(ParticleSystem& system, int index)
{
    EmissionModule& m = system.GetModules().emission;
    if (index == 0)
        return ParticleProperty::Bool(m.enabled);
    if (index >= 1 && index <= 4)
        return ParticleProperty::CurvePart(index <= 2 ? m.rateOverTime : m.rateOverDistance, (index - 1) % 2, 0.0f);
    // Two entries per burst: index 8 gives burst 1 and part 1, its countCurve.minScalar.
    if (index >= 5 && index <= 20)
        return ParticleProperty::CurvePart(m.bursts[(index - 5) / 2].countCurve, (index - 5) % 2, 0.0f);
    if (index >= 21 && index <= 28)
        return ParticleProperty::Float(m.bursts[index - 21].time, 0.0f);
    if (index >= 29 && index <= 36)
        return ParticleProperty::Int(m.bursts[index - 29].cycleCount, 0.0f, 2147483520.0f);
    // The positive minimum keeps an animated interval usable as a divisor.
    if (index >= 37 && index <= 44)
        return ParticleProperty::Float(m.bursts[index - 37].repeatInterval, 0.0001f);
    if (index == 45)
        return ParticleProperty::Int(m.burstCount, 0.0f, 8.0f);
    return ParticleProperty::None();
}

void EmissionModulePropertyBindings::SetPropertyValue(ParticleSystem& system, int index, float value)
{
    // The value must be stored first, because EnsureBurstCurves walks the slots up to the new
    // burstCount.
    ParticleModuleBindings::SetPropertyValue(system, index, value);
    // Slots coming into use get back the curves a read released.
    if (index == 45)
        system.GetModules().emission.EnsureBurstCurves();
}
