/*
 * Slows particles by two means: a limit that pulls speed back towards a cap, then a drag that
 * takes speed away. Update computes the per-lane limit factor and any change of space once, then
 * runs the limit over the range in batches of four, and after that runs the drag, which reloads
 * the velocities the limit has stored. Both work on the sum of the particle's own velocity and
 * moduleVelocity, but write back only the own part. The bindings at the end expose the settings by
 * index, and those indices must agree with the name table.
 */
#include "Runtime/ParticleSystem/Modules/ClampVelocityModule.h"

#include <cmath>

#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleRuntimeState.h"
#include "Runtime/ParticleSystem/ParticleSystemSettings.h"

using simd::float4;

namespace
{
// |v| for four lanes: the refined reciprocal square root, 0 for v = 0.
float4 Length(const float4& x, const float4& y, const float4& z, float4& lengthSquared)
{
    lengthSquared = x * x + y * y + z * z;
    const float4 tiny(1e-30f);
    const float4 inv = simd::ReciprocalSqrt(lengthSquared);
    // The reciprocal root of 0 is not usable, so lanes with a squared length up to 1e-30 take 0
    // instead of the product.
    return simd::Select(simd::CompareGreater(lengthSquared, tiny), lengthSquared * inv, float4(0.0f));
}

float4 SignOf(const float4& v)
{
    const float4 one(1.0f);
    return simd::Select(simd::CompareGreater(v, float4(0.0f)), one, simd::Select(simd::CompareLess(v, float4(0.0f)), -one, float4(0.0f)));
}

// A curve at four ages, times the multiplier; a curve not kept reads flat,
// as it would be created from its constant.
float4 CurveTimes(const AnimationCurve* curve, float constant, float multiplier, const float4& t)
{
    // Without keys only zero or non-zero matters: a constant of 0 gives 0, while any other gives
    // the full multiplier, as a flat curve at 1 would.
    if (curve == nullptr)
        return float4(std::fabs(constant) > 1e-6f ? multiplier : 0.0f);
    AnimationCurve::Cache cache;
    return float4(curve->Evaluate(t[0], &cache), curve->Evaluate(t[1], &cache), curve->Evaluate(t[2], &cache),
                  curve->Evaluate(t[3], &cache)) * float4(multiplier);
}

// A limit read in another curve's mode. A curve that is not itself a pair
// of curves serves as both ends of a random pick between curves.
float4 LimitInMode(const MinMaxCurve& curve, int mode, bool fast, const float4& t, const float4& r)
{
    if (mode == kCurveFixedValue)
        return float4(curve.scalar);
    if (mode == kCurveRandomBetweenValues)
        return float4(curve.minScalar) + r * float4(curve.scalar - curve.minScalar);
    const float4 hi = fast ? curve.GetMaxFast()->Evaluate4(t) : CurveTimes(curve.GetMaxCurve(), curve.scalar, curve.scalar, t);
    // The mode asked for is that of the x curve, so this curve may hold no pair of its own; its
    // max curve is then the whole answer and r has no effect.
    if (mode != kCurveRandomBetweenCurves || curve.GetMode() != kCurveRandomBetweenCurves)
        return hi;
    const float4 lo = fast ? curve.GetMinFast()->Evaluate4(t) : CurveTimes(curve.GetMinCurve(), curve.minScalar, curve.scalar, t);
    return lo + r * (hi - lo);
}

void Multiply3x3(const float* m, const float4 in[3], float4 out[3])
{
    // The matrix is stored by columns, so m[3 + r] is row r of the second column. The output must
    // not be the input array: out[0] is written before in[0] is read for the next row.
    for (int r = 0; r < 3; ++r)
        out[r] = in[0] * float4(m[r]) + in[1] * float4(m[3 + r]) + in[2] * float4(m[6 + r]);
}
} // namespace

ClampVelocityModule::ClampVelocityModule(MemLabelId label) : x(label), y(label), z(label), magnitude(label), drag(label)
{
    enabled = false;
    // Reset leaves the limits alone, so their starting value of 1 has to be given here.
    for (MinMaxCurve* limit : {&x, &y, &z, &magnitude})
        limit->Reset(kCurveFixedValue, 1.0f);
    Reset();
}

void ClampVelocityModule::Reset()
{
    enabled = false;
    inWorldSpace = false;
    separateAxis = false;
    multiplyDragByParticleSize = true;
    multiplyDragByParticleVelocity = true;
    dampen = 0.0f;
    drag.Reset(kCurveFixedValue, 0.0f);
}

void ClampVelocityModule::ApplyClamps()
{
    for (MinMaxCurve* limit : {&x, &y, &z, &magnitude})
        limit->ClampNonNegative();
    // Written so that a value that is not a number fails the first test and becomes 0.
    dampen = dampen >= 0.0f ? (dampen > 1.0f ? 1.0f : dampen) : 0.0f;
    drag.ClampNonNegative100000();
}

void ClampVelocityModule::LimitMagnitude(ParticleArrays& ps, size_t i, const float4& factor) const
{
    const float4 t = simd::Load(&ps.agePercent[i]) * float4(0.01f);
    const simd::int4 seeds = simd::Load(&ps.randomSeed[i]);
    const float4 limit = magnitude.Evaluate4(t, ParticleRandom::Value4(seeds, kLimitSalt));
    float4 v[3], a[3];
    for (int k = 0; k < 3; ++k)
    {
        a[k] = simd::Load(&ps.moduleVelocity[k][i]);
        v[k] = simd::Load(&ps.velocity[k][i]) + a[k];
    }
    float4 sq;
    const float4 s = Length(v[0], v[1], v[2], sq);
    // Only lanes above the limit change, and they lose the share "factor" of their excess: speed
    // 10 with limit 4 and factor 0.5 gives 10 + 0.5 * (4 - 10) = 7.
    const float4 limited = simd::Select(simd::CompareGreater(s, limit), s + factor * (limit - s), s);
    const float4 scale = simd::Select(simd::CompareGreater(sq, float4(1e-30f)), limited * simd::ReciprocalSqrt(sq), float4(0.0f));
    // The module velocity is taken off again so that the sum, not the own velocity, meets the
    // limit. Along one axis, own 8 plus module 2 is 10; limited to 7, the own part is stored as 5.
    // A sum of zero stores -a, which is what was there already.
    for (int k = 0; k < 3; ++k)
        simd::Store(&ps.velocity[k][i], v[k] * scale - a[k]);
}

void ClampVelocityModule::LimitPerAxis(ParticleArrays& ps, size_t i, const float4& factor, const float* toModule, const float* fromModule) const
{
    const float4 t = simd::Load(&ps.agePercent[i]) * float4(0.01f);
    const simd::int4 seeds = simd::Load(&ps.randomSeed[i]);
    // Outputs 1, 2 and 3 of one generator for x, y and z.
    ParticleRandom4 random(seeds, kLimitSalt);
    const float4 r0 = random.NextFloat(), r1 = random.NextFloat(), r2 = random.NextFloat();
    // The y and z curves are read in the x curve's mode, through the fast
    // forms only when all three have them.
    const int mode = x.GetMode();
    const bool fast = x.IsOptimized() && y.IsOptimized() && z.IsOptimized();
    const float4 limits[3] = {LimitInMode(x, mode, fast, t, r0), LimitInMode(y, mode, fast, t, r1), LimitInMode(z, mode, fast, t, r2)};
    float4 v[3], a[3];
    for (int k = 0; k < 3; ++k)
    {
        a[k] = simd::Load(&ps.moduleVelocity[k][i]);
        v[k] = simd::Load(&ps.velocity[k][i]) + a[k];
    }
    // Both the sum and the module part are turned, because the subtraction below happens in the
    // space of the limits. Null matrices mean the two spaces already agree.
    if (toModule != nullptr)
    {
        float4 mv[3], ma[3];
        Multiply3x3(toModule, v, mv);
        Multiply3x3(toModule, a, ma);
        for (int k = 0; k < 3; ++k)
        {
            v[k] = mv[k];
            a[k] = ma[k];
        }
    }
    float4 out[3];
    for (int k = 0; k < 3; ++k)
    {
        const float4 c = simd::Abs(v[k]);
        // The limit applies to the size of each component, and the sign is put back afterwards: -6
        // with limit 2 and factor 0.5 becomes 4, then -4.
        const float4 limited = simd::Select(simd::CompareGreater(c, limits[k]), c + factor * (limits[k] - c), c);
        out[k] = SignOf(v[k]) * limited - a[k];
    }
    if (fromModule != nullptr)
    {
        float4 back[3];
        Multiply3x3(fromModule, out, back);
        for (int k = 0; k < 3; ++k)
            out[k] = back[k];
    }
    for (int k = 0; k < 3; ++k)
        simd::Store(&ps.velocity[k][i], out[k]);
}

void ClampVelocityModule::ApplyDrag(ParticleArrays& ps, size_t i, const float4& dt) const
{
    const float4 t = simd::Load(&ps.agePercent[i]) * float4(0.01f);
    const simd::int4 seeds = simd::Load(&ps.randomSeed[i]);
    const float4 d = drag.Evaluate4(t, ParticleRandom::Value4(seeds, kDragSalt));
    float4 v[3], a[3];
    for (int k = 0; k < 3; ++k)
    {
        a[k] = simd::Load(&ps.moduleVelocity[k][i]);
        v[k] = simd::Load(&ps.velocity[k][i]) + a[k];
    }
    float4 sq;
    const float4 speed = Length(v[0], v[1], v[2], sq);
    float4 k = d;
    if (multiplyDragByParticleSize)
    {
        const ParticleFloatArray* sizes = ps.hasSize ? ps.currentSize : ps.size;
        float4 s = simd::Load(&sizes[0][i]);
        if (ps.has3DSize)
            s = simd::Max(s, simd::Max(simd::Load(&sizes[1][i]), simd::Load(&sizes[2][i])));
        const float4 half = s * float4(0.5f);
        // Scales the drag by the area of a disc whose diameter is the largest size component: size
        // 2 gives a half of 1 and a factor of about 3.14.
        k = k * float4(3.14159265f) * half * half;
    }
    if (multiplyDragByParticleVelocity)
        k = k * speed * speed;
    // The floor at 0 lets strong drag stop a particle but not reverse it: speed 5, k 20 and dt 0.5
    // would otherwise give -5.
    const float4 slowed = simd::Max(float4(0.0f), speed - dt * k);
    // Lanes at rest would divide 0 by 0; the select discards that result.
    const float4 scale = simd::Select(simd::CompareGreater(speed, float4(1e-15f)), slowed / speed, float4(0.0f));
    for (int c = 0; c < 3; ++c)
        simd::Store(&ps.velocity[c][i], v[c] * scale - a[c]);
}

void ClampVelocityModule::Update(const ParticleSystemSettings& settings, const ParticleRuntimeState& state, ParticleArrays& ps,
                                 size_t first, size_t end, const float4& dt) const
{
    if (dampen > 0.0f)
    {
        // The excess shrinks by (1 - dampen) per thirtieth of a second.
        float f[4];
        // Using a power makes the result independent of the step length: dampen 0.5 gives 0.5 over
        // 1/30 s and 0.75 over 1/15 s, the same as two shorter steps. It is computed per lane
        // because dt may differ between lanes.
        for (int lane = 0; lane < 4; ++lane)
            f[lane] = 1.0f - std::pow(1.0f - dampen, 30.0f * dt[lane]);
        const float4 factor(f[0], f[1], f[2], f[3]);
        const bool worldSimulation = settings.moveWithTransform == 1;
        float toModule[9], fromModule[9];
        // Only the per-axis limit depends on the orientation of the axes; the length limit is
        // taken in simulation space as it is.
        const bool convert = separateAxis && inWorldSpace != worldSimulation;
        if (convert)
        {
            const Matrix4x4f& localToWorld = state.simulationMatrix;
            const Matrix4x4f& worldToLocal = state.worldToSimulation;
            const Matrix4x4f& in = worldSimulation ? worldToLocal : localToWorld;
            const Matrix4x4f& out = worldSimulation ? localToWorld : worldToLocal;
            for (int c = 0; c < 3; ++c)
                for (int r = 0; r < 3; ++r)
                {
                    // Only the 3x3 part is copied, since velocities are directions and must not
                    // pick up the translation. The column order is the one Multiply3x3 reads.
                    toModule[c * 3 + r] = in.Get(r, c);
                    fromModule[c * 3 + r] = out.Get(r, c);
                }
        }
        // A batch is handled whole even when end falls inside it: from 0 to 6 the batches start at
        // 0 and 4 and touch index 7, so the arrays need room up to a multiple of four.
        for (size_t i = first; i < end; i += 4)
        {
            if (separateAxis)
                LimitPerAxis(ps, i, factor, convert ? toModule : nullptr, convert ? fromModule : nullptr);
            else
                LimitMagnitude(ps, i, factor);
        }
    }
    if (drag.scalar != 0.0f)
        for (size_t i = first; i < end; i += 4)
            ApplyDrag(ps, i, dt);
}

namespace
{
// The position in this table is the property index that CurveOf and the getter and setter decode,
// so reordering or inserting a name means changing them too.
const char* const kClampVelocityNames[] = {
    "ClampVelocityModule.enabled",           "ClampVelocityModule.x.scalar",         "ClampVelocityModule.x.minScalar",
    "ClampVelocityModule.y.scalar",          "ClampVelocityModule.y.minScalar",      "ClampVelocityModule.z.scalar",
    "ClampVelocityModule.z.minScalar",       "ClampVelocityModule.magnitude.scalar", "ClampVelocityModule.magnitude.minScalar",
    "ClampVelocityModule.dampen",            "ClampVelocityModule.drag.scalar",      "ClampVelocityModule.drag.minScalar"};

MinMaxCurve* CurveOf(ClampVelocityModule& m, int index)
{
    MinMaxCurve* curves[] = {&m.x, &m.y, &m.z, &m.magnitude};
    // Pairs of indices share a curve: 5 and 6 both give (index - 1) / 2 = 2, the z curve.
    if (index >= 1 && index <= 8)
        return curves[(index - 1) / 2];
    return index == 10 || index == 11 ? &m.drag : nullptr;
}
} // namespace

void ClampVelocityModulePropertyBindings::RegisterProperties(ParticlePropertyTable& table)
{
    for (int i = 0; i < 12; ++i)
        table.Add(kClampVelocityNames[i], this, i == 0 ? kParticlePropertyBool : kParticlePropertyFloat, i);
}

float ClampVelocityModulePropertyBindings::GetPropertyValue(ParticleSystem& system, int index)
{
    ClampVelocityModule& m = system.GetModules().clampVelocity;
    if (index == 0)
        return m.enabled ? 1.0f : 0.0f;
    if (index == 9)
        return m.dampen;
    const MinMaxCurve* curve = CurveOf(m, index);
    if (curve == nullptr)
        return 0.0f;
    // In the first eight the scalar has the odd index, but the drag pair starts at 10 after
    // dampen, so its scalar is even and needs its own test.
    const bool scalar = index == 10 || (index >= 1 && index <= 8 && index % 2 == 1);
    return scalar ? curve->scalar : curve->minScalar;
}

void ClampVelocityModulePropertyBindings::SetPropertyValue(ParticleSystem& system, int index, float value)
{
    if (index < 0 || index > 11)
        return;
    // Comes before the first write, so that an update still under way does not read settings while
    // they change.
    system.SyncJobs(true);
    ClampVelocityModule& m = system.GetModules().clampVelocity;
    if (index == 0)
    {
        m.enabled = ParticlePropertyBool(value);
        return;
    }
    if (index == 9)
    {
        m.dampen = value >= 0.0f ? (value > 1.0f ? 1.0f : value) : 0.0f;
        return;
    }
    // Cannot be null here: the range test and the returns for 0 and 9 leave just the indices that
    // CurveOf maps.
    MinMaxCurve& curve = *CurveOf(m, index);
    const bool scalar = index == 10 || (index >= 1 && index <= 8 && index % 2 == 1);
    if (scalar)
        curve.SetScalar(value);
    else
        curve.minScalar = value;
    // The same clamps as in ApplyClamps, so an animated value keeps to the range of a loaded one.
    if (index >= 10)
        curve.ClampNonNegative100000();
    else
        curve.ClampNonNegative();
}
