#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

#include "Runtime/ParticleSystem/ParticleSystem.h"

int32_t TruncateParticleFloat(float v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483520.0f)
        return 2147483647;
    if (v <= -2147483648.0f)
        return int32_t(-2147483647 - 1);
    return int32_t(v);
}

ParticleProperty ParticleProperty::ColorChannel(MinMaxGradient& g, int index)
{
    ColorRGBAf& c = index < 4 ? g.minColor : g.maxColor;
    float* channels[4] = {&c.r, &c.g, &c.b, &c.a};
    return Float(*channels[index & 3]);
}

float GetParticleProperty(const ParticleProperty& p)
{
    switch (p.kind)
    {
    case ParticleProperty::kBool:
    case ParticleProperty::kFloatNonZero: return *static_cast<const bool*>(p.target) ? 1.0f : 0.0f;
    case ParticleProperty::kFloat:
    case ParticleProperty::kComponent: return *static_cast<const float*>(p.target);
    case ParticleProperty::kInt: return float(*static_cast<const int32_t*>(p.target));
    case ParticleProperty::kScalar: return static_cast<const MinMaxCurve*>(p.target)->scalar;
    case ParticleProperty::kMinScalar: return static_cast<const MinMaxCurve*>(p.target)->minScalar;
    default: return 0.0f;
    }
}

namespace
{
void WriteCurve(MinMaxCurve& curve, bool isMin, float value, float lo, float hi)
{
    if (isMin)
        curve.minScalar = value;
    else
        curve.scalar = value;
    if (lo == -kParticleUnbounded && hi == kParticleUnbounded)
        curve.UpdateOptimized();
    else
        curve.ClampScalars(lo, hi);
}
} // namespace

void SetParticleProperty(ParticleSystem& system, const ParticleProperty& p, float value)
{
    if (p.kind == ParticleProperty::kNone)
        return;
    system.SyncJobs(true);
    switch (p.kind)
    {
    case ParticleProperty::kBool: *static_cast<bool*>(p.target) = ParticlePropertyBool(value); break;
    case ParticleProperty::kFloatNonZero: *static_cast<bool*>(p.target) = value != 0.0f; break;
    case ParticleProperty::kFloat: *static_cast<float*>(p.target) = ClampParticleFloat(value, p.lo, p.hi); break;
    case ParticleProperty::kInt:
        *static_cast<int32_t*>(p.target) = ClampParticleInt(TruncateParticleFloat(value), TruncateParticleFloat(p.lo), TruncateParticleFloat(p.hi));
        break;
    case ParticleProperty::kScalar: WriteCurve(*static_cast<MinMaxCurve*>(p.target), false, value, p.lo, p.hi); break;
    case ParticleProperty::kMinScalar: WriteCurve(*static_cast<MinMaxCurve*>(p.target), true, value, p.lo, p.hi); break;
    case ParticleProperty::kComponent:
        *static_cast<float*>(p.target) = value;
        for (int i = 0; i < p.components; ++i)
            p.vector[i] = ClampParticleFloat(p.vector[i], p.lo, p.hi);
        break;
    default: break;
    }
}

namespace
{
ClampVelocityModulePropertyBindings s_ClampVelocityBindings;
ColorModulePropertyBindings s_ColorBindings;
EmissionModulePropertyBindings s_EmissionBindings;
InitialModulePropertyBindings s_InitialBindings;
ShapeModulePropertyBindings s_ShapeBindings;

IParticleSystemModulePropertyBindings* const s_AllBindings[] = {
    &s_ClampVelocityBindings, &s_ColorBindings, &s_EmissionBindings, &s_InitialBindings, &s_ShapeBindings};
} // namespace

IParticleSystemModulePropertyBindings* const* GetParticleModuleBindings() { return s_AllBindings; }

void RegisterParticleModuleProperties(ParticlePropertyTable& table)
{
    for (IParticleSystemModulePropertyBindings* b : s_AllBindings)
        b->RegisterProperties(table);
    table.Sort();
}
