/*
 * Adds a spin that follows a particle's normalised age. Update accumulates an angular speed for
 * stepped simulation, while UpdateProcedural adds the whole angle turned so far straight to the
 * rotation, so the two are alternatives for the same curves. Both take their random numbers from
 * the particle's own seed with the same offsets, which keeps curve blend and direction the same
 * from call to call.
 */
#include "Runtime/ParticleSystem/Modules/RotationModule.h"

#include "Runtime/ParticleSystem/Modules/CurveVariants.h"
#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

using simd::float4;

const float kQuarterPi = 0.7853982f;

// The draw depends only on the seed, so a particle never changes direction while its seed and the
// threshold stay the same. A draw equal to the threshold gives -1.
simd::float4 RotationDirection(const simd::int4& seeds, float threshold)
{
    const float4 rd = ParticleRandom::Value4(seeds, ParticleRandomOffset::kRotationDirection);
    return simd::Select(simd::CompareGreater(rd, float4(threshold)), float4(1.0f), float4(-1.0f));
}

RotationModule::RotationModule(MemLabelId label) : x(label), y(label), curve(label), separateAxes(false)
{
    Reset();
}

void RotationModule::Reset()
{
    enabled = false;
    separateAxes = false;
    x.Reset(kCurveFixedValue, 0.0f);
    y.Reset(kCurveFixedValue, 0.0f);
    curve.Reset(kCurveFixedValue, kQuarterPi);
}

void RotationModule::Update(const ParticleSystemUpdateData&, ParticleArrays& ps, size_t from, size_t to, const float4&, float threshold)
{
    if (!ps.hasRotationalSpeed)
        return;
    const MinMaxCurve* axes[3] = {&x, &y, &curve};
    for (int k = separateAxes && ps.has3DRotation ? 0 : 2; k < 3; ++k)
        curvevariant::Visit(*axes[k], [&](const auto& speed) {
            for (size_t i = from; i < to; i += 4)
            {
                const simd::int4 seeds = simd::Load(&ps.randomSeed[i]);
                // agePercent runs to 100: 25 becomes 0.25.
                const float4 t = simd::Load(&ps.agePercent[i]) * float4(0.01f);
                const float4 r = ParticleRandom::Value4(seeds, ParticleRandomOffset::kRotation);
                const float4 d = RotationDirection(seeds, threshold);
                simd::Store(&ps.rotationalSpeed[k][i], simd::Load(&ps.rotationalSpeed[k][i]) + d * speed(t, r));
            }
        });
}

void RotationModule::UpdateProcedural(const ParticleSystemUpdateData& data, ParticleArrays& ps)
{
    // Without module data the threshold is 0, so every draw above 0 turns the positive way.
    const float threshold = data.modules != nullptr ? data.modules->initial.randomizeRotationDirection : 0.0f;
    const MinMaxCurve* axes[3] = {&x, &y, &curve};
    const size_t n = ps.GetParticleCount();
    for (int k = separateAxes && ps.has3DRotation ? 0 : 2; k < 3; ++k)
    {
        const curvevariant::Integral angle(*axes[k], false);
        for (size_t i = 0; i < n; i += 4)
        {
            const simd::int4 seeds = simd::Load(&ps.randomSeed[i]);
            const float4 t = simd::Load(&ps.agePercent[i]) * float4(0.01f);
            const float4 L = simd::Reciprocal(simd::Load(&ps.invStartLifetime[i]));
            const float4 r = ParticleRandom::Value4(seeds, ParticleRandomOffset::kRotation);
            const float4 d = RotationDirection(seeds, threshold);
            // The integral is over normalised age, so the lifetime converts it to seconds. A
            // constant 0.785 with a lifetime of 4 at half age gives 4 * 0.5 * 0.785 = 1.57
            // radians.
            simd::Store(&ps.rotation[k][i], simd::Load(&ps.rotation[k][i]) + L * d * angle(t, r));
        }
    }
}

const ParticlePropertyName RotationModulePropertyBindings::kNames[7] = {
    {"RotationModule.enabled", true},          {"RotationModule.x.scalar", false},     {"RotationModule.x.minScalar", false},
    {"RotationModule.y.scalar", false},        {"RotationModule.y.minScalar", false},  {"RotationModule.curve.scalar", false},
    {"RotationModule.curve.minScalar", false},
};

// Index 0 is enabled, then each curve takes two, in the order of kNames.
ParticleProperty RotationModulePropertyBindings::Resolve(ParticleSystem& system, int index)
{
    RotationModule& m = system.GetModules().rotation;
    MinMaxCurve* curves[] = {&m.x, &m.y, &m.curve};
    return EnabledAndCurves(m.enabled, curves, 3, index);
}
