/*
 * Samples colour gradients for four times at once and multiplies colours by the result, here read
 * at the particle's age. Both samplers find a starting key from the earliest time of the group and
 * let each lane search on from there, which relies on key times in rising order.
 * MultiplySingleByGradient is the path for one particle and also serves colour by speed;
 * ParticleColorRecord builds its input when the particle sits in the arrays.
 */
#include "Runtime/ParticleSystem/Modules/ColorModule.h"

#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

using simd::float4;

namespace
{
// The first index from `from` whose sample time lies after the earliest
// time of the group (not-a-number lanes left out), the last index when
// none does: every lane's own search can start there.
int FirstSampleAfterGroup(const GradientKeyTable& g, const float4& t, int from)
{
    float earliest = __builtin_inff();
    for (int lane = 0; lane < 4; ++lane)
        if (t[lane] < earliest)
            earliest = t[lane];
    // With keys at 0, 0.25, 0.5 and 1 and an earliest time of 0.3, the search stops at index 2.
    int k = from;
    while (k < g.count - 1 && !(g.times[k] > earliest))
        ++k;
    return k;
}
} // namespace

void SampleGradientBlend4(const GradientKeyTable& g, const float4& t, uint32_t out[4])
{
    // Starting at 1 keeps k - 1 a valid key for the blend.
    const int start = g.count > 1 ? FirstSampleAfterGroup(g, t, 1) : 1;
    for (int lane = 0; lane < 4; ++lane)
    {
        if (g.count <= 0)
        {
            out[lane] = 0xFFFFFFFFu;
            continue;
        }
        const float x = t[lane];
        int k = start;
        while (k < g.count - 1 && !(g.times[k] > x))
            ++k;
        if (g.count < 2)
        {
            out[lane] = g.colors[0].GetUInt32();
            continue;
        }
        int f = 0;
        if (g.times[k] != g.times[k - 1])
        {
            const float d = x - g.times[k - 1];
            // Keys at 0.25 and 0.75 with x = 0.5 give 0.25 * 2 * 255 = 127.5, cut to 127. A time
            // before the first key gives 0, so the first colour holds there.
            f = int((d < 0.0f ? 0.0f : (d > 1.0f ? 1.0f : d)) * g.reciprocalIntervals[k] * 255.0f);
            f = f < 0 ? 0 : (f > 255 ? 255 : f);
        }
        out[lane] = LerpColorBytesBy(g.colors[k - 1].GetUInt32(), g.colors[k].GetUInt32(), f);
    }
}

void SampleGradientFixed4(const GradientKeyTable& g, const float4& t, uint32_t out[4])
{
    const int start = g.count > 0 ? FirstSampleAfterGroup(g, t, 0) : 0;
    for (int lane = 0; lane < 4; ++lane)
    {
        if (g.count <= 0)
        {
            out[lane] = 0xFFFFFFFFu;
            continue;
        }
        // The comparison is strict, so a time equal to a key's takes the next colour. With keys at
        // 0.5 and 1, a time of 0.3 reads the first colour and 0.5 the second.
        int k = start;
        while (k < g.count - 1 && !(g.times[k] > t[lane]))
            ++k;
        out[lane] = g.colors[k].GetUInt32();
    }
}

ColorModule::ColorModule(MemLabelId label) : gradient(label)
{
    Reset();
}

void ColorModule::Reset()
{
    enabled = false;
    gradient.Reset(kColorGradient);
}

void ColorModule::Update(const ParticleArrays& ps, uint32_t* colors, size_t count) const
{
    MultiplyByGradient(gradient, ps, colors, count, ParticleRandomOffset::kColor,
                       [](const ParticleArrays& a, size_t i) { return simd::Load(&a.agePercent[i]) * float4(0.01f); });
}

float ParticleRecordAge(const ParticleRecord& p)
{
    // Runs from 0 at birth to 1 at the end of life; a zero lifetime counts as age 0 and avoids the
    // division.
    return p.startLifetime != 0.0f ? (p.startLifetime - p.remainingLifetime) / p.startLifetime : 0.0f;
}

ParticleRecord ParticleColorRecord(const ParticleArrays& ps, size_t i)
{
    ParticleRecord r = {};
    r.randomSeed = ps.randomSeed[i];
    r.startColor = ps.color[i];
    const float inv = ps.invStartLifetime[i];
    // Rebuilds the lifetimes from the stored inverse: 0.2 with an age of 60 gives a lifetime of 5
    // with 2 left, from which ParticleRecordAge gets 0.6 again. A zero inverse gives zero for
    // both.
    r.startLifetime = inv != 0.0f ? 1.0f / inv : 0.0f;
    r.remainingLifetime = inv != 0.0f ? (1.0f - ps.agePercent[i] * 0.01f) / inv : 0.0f;
    for (int k = 0; k < 3; ++k)
    {
        (&r.position.x)[k] = ps.position[k][i];
        (&r.velocity.x)[k] = ps.velocity[k][i];
        (&r.animatedVelocity.x)[k] = ps.moduleVelocity[k][i];
    }
    return r;
}

void MultiplySingleByGradient(const MinMaxGradient& gradient, float t, float r, uint32_t& color)
{
    const int mode = gradient.minMaxState;
    // Each gradient is asked whether it is fixed only in the modes listed for it; in other modes
    // its flag stays false.
    const bool minFixed = mode == kColorRandomBetweenGradients && colorloops::IsFixed(gradient.GetMinGradient());
    const bool maxFixed = (mode == kColorGradient || mode == kColorRandomBetweenGradients || mode == kColorRandomGradientSample) &&
                          colorloops::IsFixed(gradient.GetMaxGradient());
    alignas(16) uint32_t c[4];
    // The four lanes get the same time and random value, so lane 0 holds the answer.
    gradient.Evaluate4(float4(t), float4(r), minFixed, maxFixed, c);
    color = MultiplyColorBytesSingle(color, c[0]);
}

void ColorModule::UpdateSingle(const ParticleRecord& particle, uint32_t& color) const
{
    // Uses the same random offset as Update, which keeps the two paths in step.
    MultiplySingleByGradient(gradient, ParticleRecordAge(particle), ParticleRandom::Value(particle.randomSeed, ParticleRandomOffset::kColor), color);
}

void ColorModule::ApplySingle(const ParticleArrays& ps, size_t index, uint32_t& color) const
{
    UpdateSingle(ParticleColorRecord(ps, index), color);
}

// ---- property bindings

const ParticlePropertyName ColorModulePropertyBindings::kNames[9] = {
    {"ColorModule.enabled", true},
    {"ColorModule.gradient.minColor.r", false},
    {"ColorModule.gradient.minColor.g", false},
    {"ColorModule.gradient.minColor.b", false},
    {"ColorModule.gradient.minColor.a", false},
    {"ColorModule.gradient.maxColor.r", false},
    {"ColorModule.gradient.maxColor.g", false},
    {"ColorModule.gradient.maxColor.b", false},
    {"ColorModule.gradient.maxColor.a", false},
};

ParticleProperty ColorModulePropertyBindings::Resolve(ParticleSystem& system, int index)
{
    ColorModule& m = system.GetModules().color;
    if (index == 0)
        return ParticleProperty::Bool(m.enabled);
    // As in kNames, the four channels of minColor come first, then those of maxColor, so index 5
    // is channel 4, the red of maxColor.
    if (index >= 1 && index <= 8)
        return ParticleProperty::ColorChannel(m.gradient, index - 1);
    return ParticleProperty::None();
}
