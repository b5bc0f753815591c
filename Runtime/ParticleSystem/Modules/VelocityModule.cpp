/*
 * Adds curve-driven velocities to the particles and, for systems moved in closed form, the
 * distance that belongs to them. Update adds to moduleVelocity and overwrites speedMultiplier,
 * leaving the movement itself to other code. UpdateProcedural also moves the positions, by the
 * integral of the same curves. Both draw their random numbers from the particle's seed at the same
 * offset, so a particle gets the same numbers either way and keeps its place between two curves
 * for life. AxisCurveBounds gives the matching box of displacements.
 */
#include "Runtime/ParticleSystem/Modules/VelocityModule.h"

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/ParticleSystem/Modules/CurveVariants.h"
#include "Runtime/ParticleSystem/Modules/ParticleMath.h"
#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

using simd::float4;
namespace pm = particlemath;

VelocityModule::VelocityModule(MemLabelId label) : x(label), y(label), z(label), speedModifier(label), inWorldSpace(false)
{
    Reset();
}

void VelocityModule::Reset()
{
    enabled = false;
    inWorldSpace = false;
    x.Reset(kCurveFixedValue, 0.0f);
    y.Reset(kCurveFixedValue, 0.0f);
    z.Reset(kCurveFixedValue, 0.0f);
    // 1 is the neutral factor, as 0 is for the velocity axes.
    speedModifier.Reset(kCurveFixedValue, 1.0f);
}

namespace
{
struct AxisRandom
{
    float4 r[3];
    AxisRandom(const simd::int4& seeds, uint32_t offset)
    {
        ParticleRandom4 random(seeds, offset);
        // The draw order fixes which number belongs to x, y and z; another order would change how
        // every seeded particle moves.
        for (float4& v : r)
            v = random.NextFloat();
    }
};
} // namespace

void VelocityModule::Update(const ParticleSystemUpdateData& data, ParticleArrays& ps, size_t from, size_t to, const float4&)
{
    Matrix3x3f M;
    CalculateModuleSpaceMatrix(data.settings->moveWithTransform == kSimulationSpaceWorld, inWorldSpace, *data.state, M);
    // The visitor hands over evaluators for the curve kinds, so the kind is settled once outside
    // the loop and not for each group of four.
    curvevariant::VisitAxes(x, y, z, [&](const auto& ex, const auto& ey, const auto& ez) {
        // Whole groups are handled, so the last one may reach up to three slots past the range;
        // the arrays need room for them.
        for (size_t i = from; i < to; i += 4)
        {
            const float4 t = simd::Load(&ps.agePercent[i]) * float4(0.01f);
            const AxisRandom rk(simd::Load(&ps.randomSeed[i]), ParticleRandomOffset::kVelocity);
            const float4 v[3] = {ex(t, rk.r[0]), ey(t, rk.r[1]), ez(t, rk.r[2])};
            float4 mv[3];
            pm::Rotate(M.GetPtr(), v, mv);
            for (int k = 0; k < 3; ++k)
                simd::Store(&ps.moduleVelocity[k][i], simd::Load(&ps.moduleVelocity[k][i]) + mv[k]);
        }
    });
    // The array is filled only when the flag says it is there; EnableSpeedMultiplier allocates it.
    if (!ps.hasSpeedMultiplier)
        return;
    curvevariant::Visit(speedModifier, [&](const auto& factor) {
        for (size_t i = from; i < to; i += 4)
        {
            const float4 t = simd::Load(&ps.agePercent[i]) * float4(0.01f);
            const float4 rs = ParticleRandom::Value4(simd::Load(&ps.randomSeed[i]), ParticleRandomOffset::kSpeedModifier);
            simd::Store(&ps.speedMultiplier[i], factor(t, rs));
        }
    });
}

void VelocityModule::UpdateProcedural(const ParticleSystemUpdateData& data, ParticleArrays& ps)
{
    Matrix3x3f M;
    CalculateModuleSpaceMatrix(data.settings->moveWithTransform == kSimulationSpaceWorld, inWorldSpace, *data.state, M);
    const MinMaxCurve* axes[3] = {&x, &y, &z};
    const curvevariant::Integral integrals[3] = {curvevariant::Integral(x, false, x), curvevariant::Integral(y, false, x),
                                                 curvevariant::Integral(z, false, x)};
    const size_t n = ps.GetParticleCount();
    for (size_t i = 0; i < n; i += 4)
    {
        const float4 t = simd::Load(&ps.agePercent[i]) * float4(0.01f);
        // The integral runs over the normalised age, so the lifetime turns it into a distance: a
        // constant 2 at half of a 5 second life gives 5 * 1 = 5 units, the same as 2 per second
        // for 2.5 seconds.
        const float4 L = simd::Reciprocal(simd::Load(&ps.invStartLifetime[i]));
        const AxisRandom rk(simd::Load(&ps.randomSeed[i]), ParticleRandomOffset::kVelocity);
        float4 v[3], d[3], mv[3], md[3];
        for (int k = 0; k < 3; ++k)
        {
            v[k] = axes[k]->Evaluate4(t, rk.r[k]);
            d[k] = L * integrals[k](t, rk.r[k]);
        }
        pm::Rotate(M.GetPtr(), v, mv);
        pm::Rotate(M.GetPtr(), d, md);
        for (int k = 0; k < 3; ++k)
        {
            simd::Store(&ps.position[k][i], simd::Load(&ps.position[k][i]) + md[k]);
            simd::Store(&ps.moduleVelocity[k][i], simd::Load(&ps.moduleVelocity[k][i]) + mv[k]);
        }
    }
}

void AxisCurveBounds(const MinMaxCurve* axes[3], bool doubleIntegral, float time, bool inWorldSpace, const Matrix4x4f& worldToLocal,
                     Vector3f& boxMin, Vector3f& boxMax)
{
    // An axis range of [-1, 3] with time 2 gives [-2, 6], and with the double integral, whose
    // scale is 4, [-4, 12].
    const float scale = doubleIntegral ? time * time : time;
    for (int k = 0; k < 3; ++k)
    {
        const CurveRange range = doubleIntegral ? axes[k]->DoubleIntegralRange() : axes[k]->IntegralRange();
        (&boxMin.x)[k] = scale * range.min;
        (&boxMax.x)[k] = scale * range.max;
    }
    if (!inWorldSpace)
        return;
    Matrix4x4f rotation = worldToLocal;
    // A displacement has no place of its own, so the matrix's translation must not shift the box.
    rotation.SetPosition(Vector3f(0, 0, 0));
    MinMaxAABB out;
    TransformMinMaxAABB(MinMaxAABB(boxMin, boxMax), rotation, out);
    boxMin = out.GetMin();
    boxMax = out.GetMax();
}

void VelocityModule::CalculateProceduralBounds(Vector3f& boxMin, Vector3f& boxMax, const Matrix4x4f& worldToLocal, float time) const
{
    const MinMaxCurve* axes[3] = {&x, &y, &z};
    AxisCurveBounds(axes, false, time, inWorldSpace, worldToLocal, boxMin, boxMax);
}

const ParticlePropertyName VelocityModulePropertyBindings::kNames[9] = {
    {"VelocityModule.enabled", true},
    {"VelocityModule.x.scalar", false},
    {"VelocityModule.x.minScalar", false},
    {"VelocityModule.y.scalar", false},
    {"VelocityModule.y.minScalar", false},
    {"VelocityModule.z.scalar", false},
    {"VelocityModule.z.minScalar", false},
    {"VelocityModule.speedModifier.scalar", false},
    {"VelocityModule.speedModifier.minScalar", false},
};

ParticleProperty VelocityModulePropertyBindings::Resolve(ParticleSystem& system, int index)
{
    VelocityModule& m = system.GetModules().velocity;
    // The order must match the scalar and minScalar pairs in kNames, so that index 7 reaches
    // speedModifier.
    MinMaxCurve* curves[] = {&m.x, &m.y, &m.z, &m.speedModifier};
    return EnabledAndCurves(m.enabled, curves, 4, index);
}
