/*
 * Adds a spin that depends on how fast each particle moves. Update turns the speed into a position
 * on the curves through the scale and offset derived from range, evaluates the curves four
 * particles at a time, and adds the result to the rotational speed with the sign from
 * RotationDirection. Because it adds, the array must already hold this step's starting value when
 * Update runs. The bindings class exposes the same settings by index.
 */
#include "Runtime/ParticleSystem/Modules/RotationBySpeedModule.h"

#include "Runtime/ParticleSystem/Modules/CurveVariants.h"
#include "Runtime/ParticleSystem/Modules/ParticleMath.h"
#include "Runtime/ParticleSystem/Modules/RotationModule.h"
#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

using simd::float4;

RotationBySpeedModule::RotationBySpeedModule(MemLabelId label) : x(label), y(label), curve(label), range(0, 1), separateAxes(false)
{
    Reset();
}

void RotationBySpeedModule::Reset()
{
    enabled = false;
    separateAxes = false;
    range = Vector2f(0, 1);
    x.Reset(kCurveFixedValue, 0.0f);
    y.Reset(kCurveFixedValue, 0.0f);
    curve.Reset(kCurveFixedValue, 0.7853982f);
}

void RotationBySpeedModule::ApplyClamps()
{
    // Each end is clamped on its own; their order is left as given.
    range.x = ClampParticleFloat(range.x, 0.0f, kParticleUnbounded);
    range.y = ClampParticleFloat(range.y, 0.0f, kParticleUnbounded);
}

void RotationBySpeedModule::Update(const ParticleSystemUpdateData&, ParticleArrays& ps, size_t from, size_t to, const float4&, float threshold)
{
    if (!ps.hasRotationalSpeed)
        return;
    float scale, offset;
    RangeToUnitScaleOffset(range.x, range.y, scale, offset);
    const MinMaxCurve* axes[3] = {&x, &y, &curve};
    // Slot 2 is the z axis, so without separate axes only curve is evaluated and x and y are
    // ignored.
    for (int k = separateAxes && ps.has3DRotation ? 0 : 2; k < 3; ++k)
    {
        // Constant modes ignore the curve position, so the speed is needed only for these two.
        const bool needsSpeed = axes[k]->minMaxState == kCurveScaledCurve || axes[k]->minMaxState == kCurveRandomBetweenCurves;
        curvevariant::Visit(*axes[k], [&](const auto& speed) {
            for (size_t i = from; i < to; i += 4)
            {
                const simd::int4 seeds = simd::Load(&ps.randomSeed[i]);
                const float4 u = particlemath::UnitSpeed(ps, i, needsSpeed, scale, offset);
                const float4 r = ParticleRandom::Value4(seeds, ParticleRandomOffset::kRotationBySpeed);
                const float4 d = RotationDirection(seeds, threshold);
                simd::Store(&ps.rotationalSpeed[k][i], simd::Load(&ps.rotationalSpeed[k][i]) + d * speed(u, r));
            }
        });
    }
}

// Resolve depends on this order: enabled, two entries per curve, then range at 7 and 8.
const ParticlePropertyName RotationBySpeedModulePropertyBindings::kNames[9] = {
    {"RotationBySpeedModule.enabled", true},          {"RotationBySpeedModule.x.scalar", false},
    {"RotationBySpeedModule.x.minScalar", false},     {"RotationBySpeedModule.y.scalar", false},
    {"RotationBySpeedModule.y.minScalar", false},     {"RotationBySpeedModule.curve.scalar", false},
    {"RotationBySpeedModule.curve.minScalar", false}, {"RotationBySpeedModule.range.x", false},
    {"RotationBySpeedModule.range.y", false},
};

ParticleProperty RotationBySpeedModulePropertyBindings::Resolve(ParticleSystem& system, int index)
{
    RotationBySpeedModule& m = system.GetModules().rotationBySpeed;
    MinMaxCurve* curves[] = {&m.x, &m.y, &m.curve};
    // Index 8 gives component 1, range.y.
    if (index == 7 || index == 8)
        return ParticleProperty::Component(&m.range.x, 2, index - 7, 0.0f, kParticleUnbounded);
    return EnabledAndCurves(m.enabled, curves, 3, index);
}
