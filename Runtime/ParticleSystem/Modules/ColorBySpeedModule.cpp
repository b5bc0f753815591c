/*
 * Multiplies colours by a gradient read at the particle's speed instead of its age. Update handles
 * a whole draw through the SIMD path, while ApplySingle packs one array entry into a record for
 * UpdateSingle, which does the same steps in scalar form. Both paths derive scale and offset from
 * range and use the same random offset, so a change to one has to be made in the other.
 */
#include "Runtime/ParticleSystem/Modules/ColorBySpeedModule.h"

#include <algorithm>
#include <cmath>

#include "Runtime/ParticleSystem/Modules/ColorModule.h"
#include "Runtime/ParticleSystem/Modules/ParticleMath.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

using simd::float4;

ColorBySpeedModule::ColorBySpeedModule(MemLabelId label) : gradient(label), range(0, 1)
{
    Reset();
}

void ColorBySpeedModule::Reset()
{
    enabled = false;
    gradient.Reset(kColorGradient);
    range = Vector2f(0, 1);
}

void ColorBySpeedModule::ApplyClamps()
{
    range.x = std::max(range.x, 0.0f);
    range.y = std::max(range.y, 0.0f);
}

void ColorBySpeedModule::Update(const ParticleArrays& ps, uint32_t* colors, size_t count) const
{
    float scale, offset;
    // Maps range.x to 0 and range.y to 1. A range of 2 to 6 gives scale 0.25 and offset -0.5, so a
    // speed of 5 reads the gradient at 0.75.
    RangeToUnitScaleOffset(range.x, range.y, scale, offset);
    MultiplyByGradient(gradient, ps, colors, count, ParticleRandomOffset::kColorBySpeed, [scale, offset](const ParticleArrays& a, size_t i) {
        return simd::Clamp(particlemath::Speed(a, i) * float4(scale) + float4(offset), float4(0.0f), float4(1.0f));
    });
}

void ColorBySpeedModule::UpdateSingle(const ParticleRecord& p, uint32_t& color) const
{
    float scale, offset;
    RangeToUnitScaleOffset(range.x, range.y, scale, offset);
    const Vector3f v = p.velocity + p.animatedVelocity;
    const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    const float t = std::min(1.0f, std::max(0.0f, speed * scale + offset));
    MultiplySingleByGradient(gradient, t, ParticleRandom::Value(p.randomSeed, ParticleRandomOffset::kColorBySpeed), color);
}

void ColorBySpeedModule::ApplySingle(const ParticleArrays& ps, size_t index, uint32_t& color) const
{
    UpdateSingle(ParticleColorRecord(ps, index), color);
}

const ParticlePropertyName ColorBySpeedModulePropertyBindings::kNames[11] = {
    {"ColorBySpeedModule.enabled", true},
    {"ColorBySpeedModule.gradient.minColor.r", false},
    {"ColorBySpeedModule.gradient.minColor.g", false},
    {"ColorBySpeedModule.gradient.minColor.b", false},
    {"ColorBySpeedModule.gradient.minColor.a", false},
    {"ColorBySpeedModule.gradient.maxColor.r", false},
    {"ColorBySpeedModule.gradient.maxColor.g", false},
    {"ColorBySpeedModule.gradient.maxColor.b", false},
    {"ColorBySpeedModule.gradient.maxColor.a", false},
    {"ColorBySpeedModule.range.x", false},
    {"ColorBySpeedModule.range.y", false},
};

ParticleProperty ColorBySpeedModulePropertyBindings::Resolve(ParticleSystem& system, int index)
{
    ColorBySpeedModule& m = system.GetModules().colorBySpeed;
    if (index == 0)
        return ParticleProperty::Bool(m.enabled);
    // Indices follow the order of kNames, so both have to change together: 1 to 4 are the channels
    // of minColor, 5 to 8 those of maxColor.
    if (index >= 1 && index <= 8)
        return ParticleProperty::ColorChannel(m.gradient, index - 1);
    // The lower bound of 0 is the one ApplyClamps enforces.
    if (index == 9 || index == 10)
        return ParticleProperty::Component(&m.range.x, 2, index - 9, 0.0f, kParticleUnbounded);
    return ParticleProperty::None();
}
