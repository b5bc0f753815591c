/*
 * Scales particle sizes by a curve factor looked up at the particle's speed. Update starts from
 * the currentSize written by the size over lifetime pass if that ran, and otherwise from the start
 * size, so it has to run after that pass. The largest factor is available separately, under the
 * same floor of 0 that Update applies.
 */
#include "Runtime/ParticleSystem/Modules/SizeBySpeedModule.h"

#include <algorithm>

#include "Runtime/ParticleSystem/Modules/CurveVariants.h"
#include "Runtime/ParticleSystem/Modules/ParticleMath.h"
#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

using simd::float4;

SizeBySpeedModule::SizeBySpeedModule(MemLabelId label) : curve(label), y(label), z(label), range(0, 1), separateAxes(false)
{
    Reset();
}

void SizeBySpeedModule::Reset()
{
    enabled = false;
    separateAxes = false;
    range = Vector2f(0, 1);
    for (MinMaxCurve* c : {&curve, &y, &z})
        c->Reset(kCurveScaledCurve, 1.0f);
}

void SizeBySpeedModule::ApplyClamps()
{
    range.x = ClampParticleFloat(range.x, 0.0f, kParticleUnbounded);
    range.y = ClampParticleFloat(range.y, 0.0f, kParticleUnbounded);
}

float SizeBySpeedModule::GetLargestValue() const
{
    // Starting from 0 matches the clamp in Update, where a negative factor acts as 0. y and z
    // count only with separate axes, because Update does not read them otherwise.
    float largest = std::max(curve.GetValueRange().max, 0.0f);
    if (separateAxes)
        largest = std::max({largest, y.GetValueRange().max, z.GetValueRange().max});
    return largest;
}

void SizeBySpeedModule::Update(const ParticleSystemUpdateData&, ParticleArrays& ps, size_t, size_t to, bool sizeRan)
{
    if (!ps.hasSize)
        return;
    float scale, offset;
    RangeToUnitScaleOffset(range.x, range.y, scale, offset);
    // Without separate axes all three rows share one curve, so a 3D size keeps its proportions.
    // Without a 3D size only row 0 runs, even if the axes are separate.
    const MinMaxCurve* rows[3] = {&curve, separateAxes ? &y : &curve, separateAxes ? &z : &curve};
    const int rowCount = ps.has3DSize ? 3 : 1;
    for (int k = 0; k < rowCount; ++k)
    {
        const ParticleFloatArray& from = sizeRan ? ps.currentSize[k] : ps.size[k];
        auto loop = [&](const auto& factor, bool needsSpeed) {
            // Whole groups of four are loaded and stored, so the arrays need room past to: with to
            // = 6 the second group covers 4 to 7.
            for (size_t i = 0; i < to; i += 4)
            {
                const float4 u = particlemath::UnitSpeed(ps, i, needsSpeed, scale, offset);
                const float4 r = ParticleRandom::Value4(simd::Load(&ps.randomSeed[i]), ParticleRandomOffset::kSizeBySpeed);
                simd::Store(&ps.currentSize[k][i], simd::Load(&from[i]) * simd::Max(float4(0.0f), factor(u, r)));
            }
        };
        // A fixed value or a random pick between two values does not depend on the speed, so the
        // loop is told that it needs none.
        const bool constant = rows[k]->minMaxState == kCurveFixedValue || rows[k]->minMaxState == kCurveRandomBetweenValues;
        curvevariant::Visit(*rows[k], [&](const auto& factor) { loop(factor, !constant); });
    }
}

const ParticlePropertyName SizeBySpeedModulePropertyBindings::kNames[9] = {
    {"SizeBySpeedModule.enabled", true},      {"SizeBySpeedModule.curve.scalar", false}, {"SizeBySpeedModule.curve.minScalar", false},
    {"SizeBySpeedModule.y.scalar", false},    {"SizeBySpeedModule.y.minScalar", false},  {"SizeBySpeedModule.z.scalar", false},
    {"SizeBySpeedModule.z.minScalar", false}, {"SizeBySpeedModule.range.x", false},      {"SizeBySpeedModule.range.y", false},
};

ParticleProperty SizeBySpeedModulePropertyBindings::Resolve(ParticleSystem& system, int index)
{
    SizeBySpeedModule& m = system.GetModules().sizeBySpeed;
    MinMaxCurve* curves[] = {&m.curve, &m.y, &m.z};
    // Names 7 and 8 are the two range components, 0 and 1 of the vector, with the same limits as
    // ApplyClamps. The indices below them go to the flag and the curves.
    if (index == 7 || index == 8)
        return ParticleProperty::Component(&m.range.x, 2, index - 7, 0.0f, kParticleUnbounded);
    return EnabledAndCurves(m.enabled, curves, 3, index);
}
