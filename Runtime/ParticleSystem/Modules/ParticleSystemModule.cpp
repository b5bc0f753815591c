/*
 * Holds what the modules share: the matrix into simulation space, the reads and writes of
 * animatable values, and the list of binding objects. For a property access, a binding's Resolve
 * turns an index into a ParticleProperty, and the get or set function here goes through its
 * untyped pointer. The kind alone decides the cast, so kind and target type have to match.
 * Registration walks the same list to fill the name table.
 */
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

#include "Runtime/Math/FloatToInt.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

void CalculateModuleSpaceMatrix(bool worldSimulation, bool moduleInWorld, const ParticleRuntimeState& state, Matrix3x3f& out)
{
    // Needed as the base: with both spaces world only the diagonal is overwritten below, and with
    // both local nothing is.
    out.SetIdentity();
    const Vector3f& scale = state.emitterScale;
    if (worldSimulation != moduleInWorld)
    {
        if (worldSimulation)
        {
            // Rotation alone; the emitter scale does not enter in this case.
            QuaternionToMatrix3x3(state.worldRotation, out);
            return;
        }
        // Scaling column c by scale component c applies the scale to the vector before the matrix.
        // With scale (2, 1, 1) only the first column doubles.
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                out.Get(r, c) = state.worldToSimulation.Get(r, c) * (&scale.x)[c];
        return;
    }
    if (worldSimulation)
        for (int k = 0; k < 3; ++k)
            out.Get(k, k) = (&scale.x)[k];
}

ParticleProperty ParticleProperty::ColorChannel(MinMaxGradient& g, int index)
{
    ColorRGBAf& c = index < 4 ? g.minColor : g.maxColor;
    float* channels[4] = {&c.r, &c.g, &c.b, &c.a};
    // The low two bits pick the channel: index 6 is in maxColor, and 6 & 3 = 2 gives its b.
    return Float(*channels[index & 3]);
}

ParticleProperty EnabledAndCurves(bool& enabled, MinMaxCurve* const* curves, int count, int index, float lo, float hi)
{
    if (index == 0)
        return ParticleProperty::Bool(enabled);
    // With three curves, indices 1 to 6 are valid: 5 gives curves[2] and its scalar, while 7 falls
    // through to None.
    if (index >= 1 && index <= 2 * count)
        return ParticleProperty::CurvePart(*curves[(index - 1) / 2], (index - 1) % 2, lo, hi);
    return ParticleProperty::None();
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
    // The default limits are exactly these constants, so an exact comparison detects a property
    // without limits. Either branch must follow the write, because the fast form is built from the
    // scalars. ClampScalars limits both constants, not just the one written.
    if (lo == -kParticleUnbounded && hi == kParticleUnbounded)
        curve.UpdateOptimized();
    else
        curve.ClampScalars(lo, hi);
}
} // namespace

void SetParticleProperty(ParticleSystem& system, const ParticleProperty& p, float value)
{
    // Leaves before the wait, so an unknown index does not stall on jobs.
    if (p.kind == ParticleProperty::kNone)
        return;
    // Has to precede the write, since running jobs may be reading the module's settings.
    system.SyncJobs(true);
    switch (p.kind)
    {
    case ParticleProperty::kBool: *static_cast<bool*>(p.target) = ParticlePropertyBool(value); break;
    case ParticleProperty::kFloatNonZero: *static_cast<bool*>(p.target) = value != 0.0f; break;
    case ParticleProperty::kFloat: *static_cast<float*>(p.target) = ClampParticleFloat(value, p.lo, p.hi); break;
    // The limits are stored as floats, so they go through the same conversion as the value before
    // the integer clamp.
    case ParticleProperty::kInt:
        *static_cast<int32_t*>(p.target) = ClampParticleInt(TruncateToInt32Saturated(value), TruncateToInt32Saturated(p.lo), TruncateToInt32Saturated(p.hi));
        break;
    case ParticleProperty::kScalar: WriteCurve(*static_cast<MinMaxCurve*>(p.target), false, value, p.lo, p.hi); break;
    case ParticleProperty::kMinScalar: WriteCurve(*static_cast<MinMaxCurve*>(p.target), true, value, p.lo, p.hi); break;
    case ParticleProperty::kComponent:
        *static_cast<float*>(p.target) = value;
        // Writing one component also pulls the others into range. The vector pointer and count
        // must therefore describe the whole array that holds the target.
        for (int i = 0; i < p.components; ++i)
            p.vector[i] = ClampParticleFloat(p.vector[i], p.lo, p.hi);
        break;
    default: break;
    }
}

namespace
{
// Registration stores pointers to these objects in the table; static storage keeps them valid as
// long as the program runs.
ClampVelocityModulePropertyBindings s_ClampVelocityBindings;
CollisionModulePropertyBindings s_CollisionBindings;
ColorBySpeedModulePropertyBindings s_ColorBySpeedBindings;
ColorModulePropertyBindings s_ColorBindings;
CustomDataModulePropertyBindings s_CustomDataBindings;
ExternalForcesModulePropertyBindings s_ExternalForcesBindings;
EmissionModulePropertyBindings s_EmissionBindings;
ForceModulePropertyBindings s_ForceBindings;
InheritVelocityModulePropertyBindings s_InheritVelocityBindings;
InitialModulePropertyBindings s_InitialBindings;
LightsModulePropertyBindings s_LightsBindings;
NoiseModulePropertyBindings s_NoiseBindings;
RotationBySpeedModulePropertyBindings s_RotationBySpeedBindings;
RotationModulePropertyBindings s_RotationBindings;
ShapeModulePropertyBindings s_ShapeBindings;
SizeBySpeedModulePropertyBindings s_SizeBySpeedBindings;
SizeModulePropertyBindings s_SizeBindings;
TrailModulePropertyBindings s_TrailBindings;
TriggerModulePropertyBindings s_TriggerBindings;
UVModulePropertyBindings s_UVBindings;
VelocityModulePropertyBindings s_VelocityBindings;

// The order is the registration order. A list shorter than the count would still compile and leave
// null entries, which the loop below would call through.
IParticleSystemModulePropertyBindings* const s_AllBindings[kParticleModuleBindingsCount] = {
    &s_ClampVelocityBindings, &s_CollisionBindings, &s_ColorBySpeedBindings, &s_ColorBindings, &s_CustomDataBindings,
    &s_ExternalForcesBindings, &s_EmissionBindings, &s_ForceBindings, &s_InheritVelocityBindings, &s_InitialBindings,
    &s_LightsBindings, &s_NoiseBindings, &s_RotationBySpeedBindings, &s_RotationBindings, &s_ShapeBindings,
    &s_SizeBySpeedBindings, &s_SizeBindings, &s_TrailBindings, &s_TriggerBindings, &s_UVBindings,
    &s_VelocityBindings};
} // namespace

IParticleSystemModulePropertyBindings* const* GetParticleModuleBindings() { return s_AllBindings; }

void RegisterParticleModuleProperties(ParticlePropertyTable& table)
{
    for (IParticleSystemModulePropertyBindings* b : s_AllBindings)
        b->RegisterProperties(table);
    // Sorted once, after the last module has added its names.
    table.Sort();
}
