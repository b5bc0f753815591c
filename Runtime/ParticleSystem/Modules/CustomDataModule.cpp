#include "Runtime/ParticleSystem/Modules/CustomDataModule.h"

#include "Runtime/ParticleSystem/Modules/CurveVariants.h"
#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

using simd::float4;

CustomDataModule::CustomDataModule(MemLabelId label)
    : modes{0, 0}, vectorComponentCounts{4, 4}, vectors{{MinMaxCurve(label), MinMaxCurve(label), MinMaxCurve(label), MinMaxCurve(label)},
                                                        {MinMaxCurve(label), MinMaxCurve(label), MinMaxCurve(label), MinMaxCurve(label)}},
      colors{MinMaxGradient(label), MinMaxGradient(label)}
{
    Reset();
}

void CustomDataModule::Reset()
{
    enabled = false;
    for (int s = 0; s < kStreams; ++s)
    {
        modes[s] = kCustomDataDisabled;
        vectorComponentCounts[s] = 4;
        colors[s].Reset(kColorFixed);
        for (MinMaxCurve& c : vectors[s])
            c.Reset(kCurveFixedValue, 0.0f);
    }
}

void CustomDataModule::UpdateVector(ParticleArrays& ps, int s, size_t from, size_t to) const
{
    for (int c = 0; c < vectorComponentCounts[s] && c < kComponents; ++c)
    {
        const uint32_t offset = ParticleRandomOffset::kCustomDataVector + uint32_t(4 * s + c);
        ParticleFloatArray& out = ps.customData[s][c];
        curvevariant::Visit(vectors[s][c], [&](const auto& value) {
            for (size_t i = from; i < to; i += 4)
            {
                const float4 t = simd::Load(&ps.agePercent[i]) * float4(0.01f);
                simd::Store(&out[i], value(t, ParticleRandom::Value4(simd::Load(&ps.randomSeed[i]), offset)));
            }
        });
    }
}

namespace
{
// A gradient's float colours at four times, in its own mode.
void GradientAt4(const Gradient* g, const float4& t, float out[16])
{
    const float times[4] = {t[0], t[1], t[2], t[3]};
    if (g == nullptr)
    {
        for (int i = 0; i < 16; ++i)
            out[i] = 1.0f;
        return;
    }
    if (g->GetMode() != 0)
        g->EvaluateFixed4(times, out);
    else
        g->EvaluateBlend4(times, out);
}
} // namespace

void CustomDataModule::UpdateColor(ParticleArrays& ps, int s, size_t from, size_t to) const
{
    const MinMaxGradient& g = colors[s];
    const uint32_t offset = ParticleRandomOffset::kCustomDataColor - uint32_t(s);
    const float* lo = &g.minColor.r;
    const float* hi = &g.maxColor.r;
    for (size_t i = from; i < to; i += 4)
    {
        const float4 t = simd::Load(&ps.agePercent[i]) * float4(0.01f);
        const float4 r = ParticleRandom::Value4(simd::Load(&ps.randomSeed[i]), offset);
        float a[16], b[16];
        switch (g.minMaxState)
        {
        case kColorGradient: GradientAt4(g.GetMaxGradient(), t, b); break;
        case kColorRandomBetweenGradients:
            GradientAt4(g.GetMinGradient(), t, a);
            GradientAt4(g.GetMaxGradient(), t, b);
            for (int k = 0; k < 16; ++k)
                b[k] = a[k] + r[k & 3] * (b[k] - a[k]);
            break;
        case kColorRandomGradientSample: GradientAt4(g.GetMaxGradient(), r, b); break;
        case kColorRandomBetweenColors:
            for (int k = 0; k < 16; ++k)
                b[k] = lo[k / 4] + r[k & 3] * (hi[k / 4] - lo[k / 4]);
            break;
        default:
            for (int k = 0; k < 16; ++k)
                b[k] = hi[k / 4];
            break;
        }
        for (int c = 0; c < kComponents; ++c)
            simd::Store(&ps.customData[s][c][i], float4(b[4 * c], b[4 * c + 1], b[4 * c + 2], b[4 * c + 3]));
    }
}

void CustomDataModule::Update(const ParticleSystemUpdateData&, ParticleArrays& ps, size_t from, size_t to, const float4&)
{
    for (int s = 0; s < kStreams; ++s)
    {
        if (!(s == 0 ? ps.hasCustomData1 : ps.hasCustomData2))
            continue;
        if (modes[s] == kCustomDataVector)
            UpdateVector(ps, s, from, to);
        else if (modes[s] == kCustomDataColor)
            UpdateColor(ps, s, from, to);
    }
}

const ParticlePropertyName CustomDataModulePropertyBindings::kNames[33] = {
    {"CustomDataModule.enabled", true},
    {"CustomDataModule.vector0_0.scalar", false},
    {"CustomDataModule.vector0_0.minScalar", false},
    {"CustomDataModule.vector0_1.scalar", false},
    {"CustomDataModule.vector0_1.minScalar", false},
    {"CustomDataModule.vector0_2.scalar", false},
    {"CustomDataModule.vector0_2.minScalar", false},
    {"CustomDataModule.vector0_3.scalar", false},
    {"CustomDataModule.vector0_3.minScalar", false},
    {"CustomDataModule.vector1_0.scalar", false},
    {"CustomDataModule.vector1_0.minScalar", false},
    {"CustomDataModule.vector1_1.scalar", false},
    {"CustomDataModule.vector1_1.minScalar", false},
    {"CustomDataModule.vector1_2.scalar", false},
    {"CustomDataModule.vector1_2.minScalar", false},
    {"CustomDataModule.vector1_3.scalar", false},
    {"CustomDataModule.vector1_3.minScalar", false},
    {"CustomDataModule.color0.minColor.r", false},
    {"CustomDataModule.color0.minColor.g", false},
    {"CustomDataModule.color0.minColor.b", false},
    {"CustomDataModule.color0.minColor.a", false},
    {"CustomDataModule.color0.maxColor.r", false},
    {"CustomDataModule.color0.maxColor.g", false},
    {"CustomDataModule.color0.maxColor.b", false},
    {"CustomDataModule.color0.maxColor.a", false},
    {"CustomDataModule.color1.minColor.r", false},
    {"CustomDataModule.color1.minColor.g", false},
    {"CustomDataModule.color1.minColor.b", false},
    {"CustomDataModule.color1.minColor.a", false},
    {"CustomDataModule.color1.maxColor.r", false},
    {"CustomDataModule.color1.maxColor.g", false},
    {"CustomDataModule.color1.maxColor.b", false},
    {"CustomDataModule.color1.maxColor.a", false},
};

ParticleProperty CustomDataModulePropertyBindings::Resolve(ParticleSystem& system, int index)
{
    CustomDataModule& m = system.GetModules().customData;
    if (index == 0)
        return ParticleProperty::Bool(m.enabled);
    if (index >= 1 && index <= 16)
        return ParticleProperty::CurvePart(m.vectors[(index - 1) / 8][((index - 1) / 2) % 4], (index - 1) % 2);
    if (index >= 17 && index <= 32)
        return ParticleProperty::ColorChannel(m.colors[(index - 17) / 8], (index - 17) % 8);
    return ParticleProperty::None();
}
