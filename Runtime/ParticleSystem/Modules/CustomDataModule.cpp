/*
 * Fills the per-particle custom float streams from curves or gradients. Update sends each stream
 * that is present to the vector or the colour path by its mode; both paths choose an evaluation
 * form once and then loop over particles in groups of four. Random values are derived from the
 * particle's stored seed and a fixed offset, so a particle keeps the same fraction from one update
 * to the next. Stores cover whole groups, so the arrays need room for the last group past the end
 * of the range.
 */
#include "Runtime/ParticleSystem/Modules/CustomDataModule.h"

#include <algorithm>

#include "Runtime/ParticleSystem/Modules/CurveVariants.h"
#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

using simd::float4;

// The initial lists mainly hand the memory label to every curve and gradient; Reset then sets the
// actual defaults.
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

// Components at or above the stream's component count are not written and keep what the arrays
// already hold.
void CustomDataModule::UpdateVector(ParticleArrays& ps, int s, size_t from, size_t to) const
{
    // The second test keeps the index inside the arrays even if the stored count exceeds four.
    for (int c = 0; c < vectorComponentCounts[s] && c < kComponents; ++c)
    {
        // Each component of each stream draws its own random value: stream 1, component 2 uses the
        // base offset plus 6.
        const uint32_t offset = ParticleRandomOffset::kCustomDataVector + uint32_t(4 * s + c);
        ParticleFloatArray& out = ps.customData[s][c];
        curvevariant::Visit(vectors[s][c], [&](const auto& value) {
            for (size_t i = from; i < to; i += 4)
            {
                // Ages are stored as percentages while curves take 0 to 1, so 25 becomes 0.25.
                const float4 t = simd::Load(&ps.agePercent[i]) * float4(0.01f);
                simd::Store(&out[i], value(t, ParticleRandom::Value4(simd::Load(&ps.randomSeed[i]), offset)));
            }
        });
    }
}

namespace
{
// The evaluation forms of a colour stream. Each fills out[4 * channel +
// lane] for the four particles of a group at ages t with random values r;
// the form is chosen once per stream and call.
struct OneColor
{
    // Points at four consecutive floats, in the order r, g, b, a; the colour must outlive the
    // form.
    const float* c;
    void operator()(const float4&, const float4&, float out[16]) const
    {
        // The channel is k / 4 and the lane k % 4, so k = 6 is green for the third particle.
        for (int k = 0; k < 16; ++k)
            out[k] = c[k / 4];
    }
};

struct TwoColors
{
    const float* lo;
    const float* hi;
    void operator()(const float4&, const float4& r, float out[16]) const
    {
        // The random value goes by lane, not by channel, so all four channels of a particle are
        // mixed by the same fraction.
        for (int k = 0; k < 16; ++k)
            out[k] = lo[k / 4] + r[k & 3] * (hi[k / 4] - lo[k / 4]);
    }
};

// A gradient's float colours at four times, blended or stepped.
template<bool Fixed>
void GradientAt4(const Gradient& g, const float4& t, float out[16])
{
    const float times[4] = {t[0], t[1], t[2], t[3]};
    if (Fixed)
        g.EvaluateFixed4(times, out);
    else
        g.EvaluateBlend4(times, out);
}

// One gradient at the age, or (Sample) at the random value.
template<bool Fixed, bool Sample>
struct OneGradient
{
    // Sample is a compile-time choice, so the particle loop makes no test for it.
    const Gradient* g;
    void operator()(const float4& t, const float4& r, float out[16]) const { GradientAt4<Fixed>(*g, Sample ? r : t, out); }
};

template<bool MinFixed, bool MaxFixed>
struct TwoGradients
{
    const Gradient* lo;
    const Gradient* hi;
    void operator()(const float4& t, const float4& r, float out[16]) const
    {
        // The upper end is written straight into out and then mixed in place, so only the lower
        // end needs a buffer.
        float a[16];
        GradientAt4<MinFixed>(*lo, t, a);
        GradientAt4<MaxFixed>(*hi, t, out);
        for (int k = 0; k < 16; ++k)
            out[k] = a[k] + r[k & 3] * (out[k] - a[k]);
    }
};

// Any mode other than 0 is evaluated as stepped.
bool IsFixed(const Gradient& g) { return g.GetMode() != 0; }

// Two gradients of which one is missing: that end reads white.
struct TwoGradientsOrWhite
{
    // Either pointer may be null, or both, in which case the result is plain white.
    const Gradient* lo;
    const Gradient* hi;
    static void At(const Gradient* g, const float4& t, float out[16])
    {
        if (g == nullptr)
            std::fill(out, out + 16, 1.0f);
        else if (IsFixed(*g))
            GradientAt4<true>(*g, t, out);
        else
            GradientAt4<false>(*g, t, out);
    }
    void operator()(const float4& t, const float4& r, float out[16]) const
    {
        float a[16];
        At(lo, t, a);
        At(hi, t, out);
        for (int k = 0; k < 16; ++k)
            out[k] = a[k] + r[k & 3] * (out[k] - a[k]);
    }
};

template<bool Sample, class Body>
void VisitOneGradient(const Gradient& g, Body&& body)
{
    if (IsFixed(g))
        body(OneGradient<true, Sample>{&g});
    else
        body(OneGradient<false, Sample>{&g});
}

// Runs body(form) with the form of the stream's gradient; a gradient mode
// whose gradient is missing reads white.
template<class Body>
void VisitColorForm(const MinMaxGradient& g, Body&& body)
{
    // OneColor holds a pointer, so white needs storage it can point at.
    static const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const Gradient* lo = g.GetMinGradient();
    const Gradient* hi = g.GetMaxGradient();
    switch (g.minMaxState)
    {
    case kColorGradient:
        if (hi != nullptr)
            return VisitOneGradient<false>(*hi, body);
        return body(OneColor{kWhite});
    // Here the random value replaces the age as the gradient position, so the colour stays the
    // same over the particle's life.
    case kColorRandomGradientSample:
        if (hi != nullptr)
            return VisitOneGradient<true>(*hi, body);
        return body(OneColor{kWhite});
    case kColorRandomBetweenGradients:
        if (lo == nullptr || hi == nullptr)
            return body(TwoGradientsOrWhite{lo, hi});
        // Each end keeps its own blended or stepped mode, which gives four combinations fixed
        // before the loop starts.
        if (IsFixed(*lo))
            return IsFixed(*hi) ? body(TwoGradients<true, true>{lo, hi}) : body(TwoGradients<true, false>{lo, hi});
        return IsFixed(*hi) ? body(TwoGradients<false, true>{lo, hi}) : body(TwoGradients<false, false>{lo, hi});
    // Taking the address of r relies on the four channels lying next to each other in the colour
    // type.
    case kColorRandomBetweenColors: return body(TwoColors{&g.minColor.r, &g.maxColor.r});
    // The fixed colour and any unlisted mode use maxColor.
    default: return body(OneColor{&g.maxColor.r});
    }
}
} // namespace

void CustomDataModule::UpdateColor(ParticleArrays& ps, int s, size_t from, size_t to) const
{
    // Stream 1 uses the offset one below that of stream 0, so the two streams draw separate random
    // values.
    const uint32_t offset = ParticleRandomOffset::kCustomDataColor - uint32_t(s);
    VisitColorForm(colors[s], [&](const auto& color) {
        float c[16];
        for (size_t i = from; i < to; i += 4)
        {
            const float4 t = simd::Load(&ps.agePercent[i]) * float4(0.01f);
            color(t, ParticleRandom::Value4(simd::Load(&ps.randomSeed[i]), offset), c);
            // The form's output is grouped by channel, so each run of four floats is one store
            // into that channel's array.
            for (int k = 0; k < kComponents; ++k)
                simd::Store(&ps.customData[s][k][i], float4(c[4 * k], c[4 * k + 1], c[4 * k + 2], c[4 * k + 3]));
        }
    });
}

void CustomDataModule::Update(const ParticleSystemUpdateData&, ParticleArrays& ps, size_t from, size_t to, const float4&)
{
    for (int s = 0; s < kStreams; ++s)
    {
        // A stream whose flag is off is skipped whatever its mode says.
        if (!(s == 0 ? ps.hasCustomData1 : ps.hasCustomData2))
            continue;
        // A disabled stream writes nothing, so earlier values stay in its arrays.
        if (modes[s] == kCustomDataVector)
            UpdateVector(ps, s, from, to);
        else if (modes[s] == kCustomDataColor)
            UpdateColor(ps, s, from, to);
    }
}

// The order is a contract with Resolve, which works from the index alone: 1 switch, 16 curve parts
// and 16 colour channels make 33.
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
    // Eight entries per stream, two per component: index 12 gives 11 / 8 = 1, (11 / 2) % 4 = 1 and
    // 11 % 2 = 1, which is vector1_1.minScalar.
    if (index >= 1 && index <= 16)
        return ParticleProperty::CurvePart(m.vectors[(index - 1) / 8][((index - 1) / 2) % 4], (index - 1) % 2);
    // Eight entries per gradient, the four of minColor first: index 30 gives gradient 1 and
    // channel 5, which is color1.maxColor.g.
    if (index >= 17 && index <= 32)
        return ParticleProperty::ColorChannel(m.colors[(index - 17) / 8], (index - 17) % 8);
    return ParticleProperty::None();
}
