/*
 * Gives the noise settings their defaults, clamps them and exposes 25 of their values to animation
 * by index. The constructor ends in Reset, so a new module and a reset one hold the same values.
 * The name table and Resolve form a pair: a name's position in the table is the index that Resolve
 * turns into a field pointer with its write limits. The limits here repeat those of Transfer in
 * the header, so a changed range has to change in each place.
 */
#include "Runtime/ParticleSystem/Modules/NoiseModule.h"

#include "Runtime/ParticleSystem/ParticleSystem.h"

NoiseModule::NoiseModule(MemLabelId label)
    : strength(label), strengthY(label), strengthZ(label), frequency(0.5f), separateAxes(false), damping(true), octaves(1),
      octaveMultiplier(0.5f), octaveScale(2.0f), quality(2), scrollSpeed(label), remap(label), remapY(label), remapZ(label),
      remapEnabled(false), positionAmount(label), rotationAmount(label), sizeAmount(label), scrollOffset(0.0f)
{
    // The initialiser list hands the curves only the memory label; their defaults here, such as
    // the remap line, come from Reset.
    Reset();
}

namespace
{
// The straight line from (0, -1) to (1, 1): u in [0, 1] back to 2u - 1.
void ResetRemap(MinMaxCurve& c)
{
    c.Reset(kCurveScaledCurve, 1.0f);
    AnimationCurve::Keyframe keys[2] = {AnimationCurve::Keyframe(0.0f, -1.0f), AnimationCurve::Keyframe(1.0f, 1.0f)};
    // A rise of 2 over a run of 1 gives slope 2. Equal slopes at both ends keep the segment
    // straight, so u = 0.75 maps to 0.5.
    keys[0].inSlope = keys[0].outSlope = keys[1].inSlope = keys[1].outSlope = 2.0f;
    c.EnsureMaxCurve().Assign(keys, keys + 2);
    // Has to follow the key assignment, or the fast form would not reflect the new keys.
    c.UpdateOptimized();
}
} // namespace

void NoiseModule::Reset()
{
    enabled = false;
    for (MinMaxCurve* c : {&strength, &strengthY, &strengthZ, &positionAmount})
        c->Reset(kCurveFixedValue, 1.0f);
    for (MinMaxCurve* c : {&scrollSpeed, &rotationAmount, &sizeAmount})
        c->Reset(kCurveFixedValue, 0.0f);
    for (MinMaxCurve* c : {&remap, &remapY, &remapZ})
        ResetRemap(*c);
    frequency = 0.5f;
    separateAxes = false;
    damping = true;
    octaves = 1;
    octaveMultiplier = 0.5f;
    octaveScale = 2.0f;
    quality = 2;
    remapEnabled = false;
    scrollOffset = 0.0f;
}

void NoiseModule::ApplyClamps()
{
    // A NaN ends up at the low limit, here 0.0001, so the frequency stays above zero. Curves are
    // left alone; Transfer and the property writes clamp those.
    frequency = ClampParticleFloat(frequency, 0.0001f, 100000.0f);
    octaves = ClampParticleInt(octaves, 1, 4);
    octaveMultiplier = ClampParticleFloat(octaveMultiplier, 0.0f, 1.0f);
    octaveScale = ClampParticleFloat(octaveScale, 1.0f, 4.0f);
    quality = ClampParticleInt(quality, 0, 2);
}

// The order is fixed by the index arithmetic in Resolve: scalar directly before minScalar in each
// pair. Inserting a name shifts every later index.
const ParticlePropertyName NoiseModulePropertyBindings::kNames[25] = {
    {"NoiseModule.enabled", true},
    {"NoiseModule.strength.scalar", false},
    {"NoiseModule.strength.minScalar", false},
    {"NoiseModule.strengthY.scalar", false},
    {"NoiseModule.strengthY.minScalar", false},
    {"NoiseModule.strengthZ.scalar", false},
    {"NoiseModule.strengthZ.minScalar", false},
    {"NoiseModule.frequency", false},
    {"NoiseModule.damping", true},
    {"NoiseModule.octaveMultiplier", false},
    {"NoiseModule.octaveScale", false},
    {"NoiseModule.scrollSpeed.scalar", false},
    {"NoiseModule.scrollSpeed.minScalar", false},
    {"NoiseModule.remap.scalar", false},
    {"NoiseModule.remap.minScalar", false},
    {"NoiseModule.remapY.scalar", false},
    {"NoiseModule.remapY.minScalar", false},
    {"NoiseModule.remapZ.scalar", false},
    {"NoiseModule.remapZ.minScalar", false},
    {"NoiseModule.positionAmount.scalar", false},
    {"NoiseModule.positionAmount.minScalar", false},
    {"NoiseModule.rotationAmount.scalar", false},
    {"NoiseModule.rotationAmount.minScalar", false},
    {"NoiseModule.sizeAmount.scalar", false},
    {"NoiseModule.sizeAmount.minScalar", false},
};

ParticleProperty NoiseModulePropertyBindings::Resolve(ParticleSystem& system, int index)
{
    NoiseModule& m = system.GetModules().noise;
    const float lo = -100000.0f, hi = 100000.0f;
    MinMaxCurve* clamped[3] = {&m.strength, &m.strengthY, &m.strengthZ};
    MinMaxCurve* clampedLate[4] = {&m.scrollSpeed, &m.remap, &m.remapY, &m.remapZ};
    MinMaxCurve* amounts[3] = {&m.positionAmount, &m.rotationAmount, &m.sizeAmount};
    // Index 4 gives curve 3 / 2 = 1 (strengthY) and part 3 % 2 = 1 (minScalar).
    if (index >= 1 && index <= 6)
        return ParticleProperty::CurvePart(*clamped[(index - 1) / 2], (index - 1) % 2, lo, hi);
    if (index >= 11 && index <= 18)
        return ParticleProperty::CurvePart(*clampedLate[(index - 11) / 2], (index - 11) % 2, lo, hi);
    // No limits are passed, so writes to the amounts are unclamped.
    if (index >= 19 && index <= 24)
        return ParticleProperty::CurvePart(*amounts[(index - 19) / 2], (index - 19) % 2);
    switch (index)
    {
    case 0: return ParticleProperty::Bool(m.enabled);
    case 7: return ParticleProperty::Float(m.frequency, 0.0001f, 100000.0f);
    // Stored as a bool but written as value != 0, so 0.25 turns damping on.
    case 8: return ParticleProperty::NonZero(m.damping);
    case 9: return ParticleProperty::Float(m.octaveMultiplier, 0.0f, 1.0f);
    case 10: return ParticleProperty::Float(m.octaveScale, 1.0f, 4.0f);
    default: return ParticleProperty::None();
    }
}
