/*
 * Recomputes the current size from the start size and a curve factor over age. Because Update
 * reads size and overwrites currentSize, results do not build up from one update to the next, but
 * a factor applied to currentSize earlier in the pass is lost.
 */
#include "Runtime/ParticleSystem/Modules/SizeModule.h"

#include <algorithm>

#include "Runtime/ParticleSystem/Modules/CurveVariants.h"
#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

using simd::float4;

SizeModule::SizeModule(MemLabelId label) : curve(label), y(label), z(label), separateAxes(false)
{
    Reset();
}

void SizeModule::Reset()
{
    enabled = false;
    separateAxes = false;
    for (MinMaxCurve* c : {&curve, &y, &z})
        c->Reset(kCurveScaledCurve, 1.0f);
}

float SizeModule::GetLargestValue() const
{
    float largest = std::max(curve.GetValueRange().max, 0.0f);
    if (separateAxes)
        largest = std::max({largest, y.GetValueRange().max, z.GetValueRange().max});
    return largest;
}

void SizeModule::Update(const ParticleSystemUpdateData&, ParticleArrays& ps, size_t, size_t to)
{
    if (!ps.hasSize)
        return;
    const MinMaxCurve* rows[3] = {&curve, separateAxes ? &y : &curve, separateAxes ? &z : &curve};
    const int rowCount = ps.has3DSize ? 3 : 1;
    for (int k = 0; k < rowCount; ++k)
        curvevariant::Visit(*rows[k], [&](const auto& factor) {
            for (size_t i = 0; i < to; i += 4)
            {
                // agePercent runs in percent, the curves in fractions: 25 becomes 0.25. The random
                // value comes from the particle's own seed, so its pick between two curves holds
                // from update to update.
                const float4 t = simd::Load(&ps.agePercent[i]) * float4(0.01f);
                const float4 r = ParticleRandom::Value4(simd::Load(&ps.randomSeed[i]), ParticleRandomOffset::kSize);
                // The floor at 0 keeps a curve that dips below zero from giving a negative size: a
                // start size of 2 gives 1 at factor 0.5 and 0 at factor -0.5.
                simd::Store(&ps.currentSize[k][i], simd::Load(&ps.size[k][i]) * simd::Max(float4(0.0f), factor(t, r)));
            }
        });
}

const ParticlePropertyName SizeModulePropertyBindings::kNames[7] = {
    {"SizeModule.enabled", true},         {"SizeModule.curve.scalar", false}, {"SizeModule.curve.minScalar", false},
    {"SizeModule.y.scalar", false},       {"SizeModule.y.minScalar", false},  {"SizeModule.z.scalar", false},
    {"SizeModule.z.minScalar", false},
};

ParticleProperty SizeModulePropertyBindings::Resolve(ParticleSystem& system, int index)
{
    SizeModule& m = system.GetModules().size;
    // The order has to follow kNames, where the names after enabled come in pairs of scalar and
    // minScalar for curve, y and z.
    MinMaxCurve* curves[] = {&m.curve, &m.y, &m.z};
    return EnabledAndCurves(m.enabled, curves, 3, index);
}
