/*
 * Adds a share of the emitter's velocity to the module velocity of particles simulated in world
 * space, and does nothing in other spaces. The share comes from a curve over the particle's age,
 * and the velocity is either the emitter's present one or the one stored when the particle was
 * born. Results are summed onto what moduleVelocity already holds.
 */
#include "Runtime/ParticleSystem/Modules/InheritVelocityModule.h"

#include "Runtime/ParticleSystem/Modules/CurveVariants.h"
#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

using simd::float4;

InheritVelocityModule::InheritVelocityModule(MemLabelId label) : m_Mode(kInheritVelocityInitial), m_Curve(label)
{
    Reset();
}

void InheritVelocityModule::Reset()
{
    enabled = false;
    m_Mode = kInheritVelocityInitial;
    m_Curve.Reset(kCurveFixedValue, 0.0f);
}

void InheritVelocityModule::Update(const ParticleSystemUpdateData& data, ParticleArrays& ps, size_t from, size_t to, const float4&)
{
    if (data.settings->moveWithTransform != kSimulationSpaceWorld)
        return;
    const bool constant = m_Curve.minMaxState == kCurveFixedValue || m_Curve.minMaxState == kCurveRandomBetweenValues;
    // Curves that change with age go on even in this mode, but they need the stored birth
    // velocities, so leaving here also protects the loop below from reading arrays that are not
    // there.
    if (m_Mode == kInheritVelocityInitial && (constant || !ps.hasEmitterVelocity))
        return; // given once at birth
    const Vector3f E = data.state->emitterVelocity;
    const bool current = m_Mode == kInheritVelocityCurrent;
    // Two random constants do not qualify, since each particle then needs its own fraction.
    if (current && m_Curve.minMaxState == kCurveFixedValue)
    {
        // One velocity for every particle: formed once.
        const Vector3f add = E * m_Curve.scalar;
        for (size_t i = from; i < to; i += 4)
            for (int c = 0; c < 3; ++c)
                simd::Store(&ps.moduleVelocity[c][i], simd::Load(&ps.moduleVelocity[c][i]) + float4((&add.x)[c]));
        return;
    }
    curvevariant::Visit(m_Curve, [&](const auto& fraction) {
        for (size_t i = from; i < to; i += 4)
        {
            const float4 t = simd::Load(&ps.agePercent[i]) * float4(0.01f);
            // Drawn from the particle's seed, so its fraction stays the same from update to
            // update.
            const float4 r = ParticleRandom::Value4(simd::Load(&ps.randomSeed[i]), ParticleRandomOffset::kInheritVelocity);
            const float4 k = fraction(t, r);
            for (int c = 0; c < 3; ++c)
            {
                const float4 V = current ? float4((&E.x)[c]) : simd::Load(&ps.emitterVelocityAtBirth[c][i]);
                simd::Store(&ps.moduleVelocity[c][i], simd::Load(&ps.moduleVelocity[c][i]) + V * k);
            }
        }
    });
}

const ParticlePropertyName InheritVelocityModulePropertyBindings::kNames[3] = {
    {"InheritVelocityModule.enabled", true},
    {"InheritVelocityModule.m_Curve.scalar", false},
    {"InheritVelocityModule.m_Curve.minScalar", false},
};

ParticleProperty InheritVelocityModulePropertyBindings::Resolve(ParticleSystem& system, int index)
{
    InheritVelocityModule& m = system.GetModules().inheritVelocity;
    if (index == 0)
        return ParticleProperty::Bool(m.enabled);
    // Index 1 becomes part 0, the scalar, and index 2 part 1, the minScalar, matching kNames.
    if (index == 1 || index == 2)
        return ParticleProperty::CurvePart(m.m_Curve, index - 1, -100000.0f, 100000.0f);
    return ParticleProperty::None();
}
