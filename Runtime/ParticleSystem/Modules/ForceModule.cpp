/*
 * Applies an acceleration given by three curves over a particle's age, in one of two ways. Update
 * adds one step's worth to the velocities, while UpdateProcedural works out in closed form what
 * the force has given since birth and adds that to velocity and position. Both rotate the result
 * by the matrix from CalculateModuleSpaceMatrix and draw their random fractions through Fractions,
 * in x, y, z order.
 */
#include "Runtime/ParticleSystem/Modules/ForceModule.h"

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/ParticleSystem/Modules/CurveVariants.h"
#include "Runtime/ParticleSystem/Modules/ParticleMath.h"
#include "Runtime/ParticleSystem/Modules/VelocityModule.h"
#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

using simd::float4;
namespace pm = particlemath;

ForceModule::ForceModule(MemLabelId label) : x(label), y(label), z(label), inWorldSpace(false), randomizePerFrame(false)
{
    Reset();
}

void ForceModule::Reset()
{
    enabled = false;
    inWorldSpace = randomizePerFrame = false;
    x.Reset(kCurveFixedValue, 0.0f);
    y.Reset(kCurveFixedValue, 0.0f);
    z.Reset(kCurveFixedValue, 0.0f);
}

namespace
{
// r0, r1, r2 of a group: three outputs of the particle's own stream, or of
// the module's per-update generator (which steps for every group).
void Fractions(ModuleRandom4& perFrame, bool perUpdate, const simd::int4& seeds, float4 r[3])
{
    // The shared generator moves on by three draws for each group, so these values depend on how
    // many groups were processed before.
    if (perUpdate)
    {
        for (int k = 0; k < 3; ++k)
            r[k] = perFrame.NextFloat();
        return;
    }
    // The stream is rebuilt from the seeds on every call, so a particle gets the same three
    // fractions in each update and in the procedural path too.
    ParticleRandom4 own(seeds, ParticleRandomOffset::kForce);
    for (int k = 0; k < 3; ++k)
        r[k] = own.NextFloat();
}
} // namespace

void ForceModule::Update(const ParticleSystemUpdateData& data, ParticleArrays& ps, size_t from, size_t to, const float4& dt)
{
    Matrix3x3f M;
    CalculateModuleSpaceMatrix(data.settings->moveWithTransform == kSimulationSpaceWorld, inWorldSpace, *data.state, M);
    const bool perUpdate = randomizePerFrame;
    curvevariant::VisitAxes(x, y, z, [&](const auto& ex, const auto& ey, const auto& ez) {
        for (size_t i = from; i < to; i += 4)
        {
            // Ages are stored as percentages, and the curves take 0 to 1: 25 becomes 0.25.
            const float4 t = simd::Load(&ps.agePercent[i]) * float4(0.01f);
            float4 r[3];
            Fractions(random, perUpdate, simd::Load(&ps.randomSeed[i]), r);
            const float4 f[3] = {ex(t, r[0]), ey(t, r[1]), ez(t, r[2])};
            float4 mf[3];
            pm::Rotate(M.GetPtr(), f, mf);
            for (int k = 0; k < 3; ++k)
                simd::Store(&ps.velocity[k][i], simd::Load(&ps.velocity[k][i]) + dt * mf[k]);
        }
    });
}

void ForceModule::UpdateProcedural(const ParticleSystemUpdateData& data, ParticleArrays& ps)
{
    Matrix3x3f M;
    CalculateModuleSpaceMatrix(data.settings->moveWithTransform == kSimulationSpaceWorld, inWorldSpace, *data.state, M);
    // The first set of integrals gives velocity, the second distance. They are set up once here
    // and then evaluated for every group.
    const curvevariant::Integral once[3] = {curvevariant::Integral(x, false, x), curvevariant::Integral(y, false, x), curvevariant::Integral(z, false, x)};
    const curvevariant::Integral twice[3] = {curvevariant::Integral(x, true, x), curvevariant::Integral(y, true, x), curvevariant::Integral(z, true, x)};
    const size_t n = ps.GetParticleCount();
    for (size_t i = 0; i < n; i += 4)
    {
        const float4 t = simd::Load(&ps.agePercent[i]) * float4(0.01f);
        // The integrals run over normalised age, so velocity needs one factor of the lifetime and
        // distance two. With a constant force of 2, a lifetime of 4 and half of it gone, velocity
        // is 4 * (2 * 0.5) = 4 and distance 16 * (2 * 0.125) = 4, the same as 2 seconds at
        // acceleration 2.
        const float4 L = simd::Reciprocal(simd::Load(&ps.invStartLifetime[i]));
        float4 r[3];
        // Always the particle's own stream, whatever randomizePerFrame says: a total since birth
        // needs one fraction that holds for the whole life.
        Fractions(random, false, simd::Load(&ps.randomSeed[i]), r);
        float4 dv[3], dp[3], mv[3], mp[3];
        for (int k = 0; k < 3; ++k)
        {
            dv[k] = L * once[k](t, r[k]);
            dp[k] = L * L * twice[k](t, r[k]);
        }
        pm::Rotate(M.GetPtr(), dv, mv);
        pm::Rotate(M.GetPtr(), dp, mp);
        for (int k = 0; k < 3; ++k)
        {
            // These are totals since birth, not increments, so the arrays must arrive without this
            // force in them; a second call on the same values would count it twice.
            simd::Store(&ps.velocity[k][i], simd::Load(&ps.velocity[k][i]) + mv[k]);
            simd::Store(&ps.position[k][i], simd::Load(&ps.position[k][i]) + mp[k]);
        }
    }
}

void ForceModule::CalculateProceduralBounds(Vector3f& boxMin, Vector3f& boxMax, const Matrix4x4f& worldToLocal, float time) const
{
    const MinMaxCurve* axes[3] = {&x, &y, &z};
    AxisCurveBounds(axes, true, time, inWorldSpace, worldToLocal, boxMin, boxMax);
}

const ParticlePropertyName ForceModulePropertyBindings::kNames[8] = {
    {"ForceModule.enabled", true},      {"ForceModule.x.scalar", false},    {"ForceModule.x.minScalar", false},
    {"ForceModule.y.scalar", false},    {"ForceModule.y.minScalar", false}, {"ForceModule.z.scalar", false},
    {"ForceModule.z.minScalar", false}, {"ForceModule.randomizePerFrame", true},
};

ParticleProperty ForceModulePropertyBindings::Resolve(ParticleSystem& system, int index)
{
    ForceModule& m = system.GetModules().force;
    MinMaxCurve* curves[] = {&m.x, &m.y, &m.z};
    // Index 7 is taken out first because the enabled flag and the two scalars of each of the three
    // curves fill 0 to 6, in the order of kNames.
    if (index == 7)
        return ParticleProperty::Bool(m.randomizePerFrame);
    return EnabledAndCurves(m.enabled, curves, 3, index);
}
