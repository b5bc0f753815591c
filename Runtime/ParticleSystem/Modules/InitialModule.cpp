/*
 * Fills in what a particle has at birth and applies gravity to the living ones. There are three
 * birth paths: WriteStartValues writes groups of four straight into the arrays,
 * WriteDeferredStartValues appends the births of a pending emission, and WriteEmitParamsDefaults
 * completes records whose caller set only some values. All three draw from the shared random
 * member, so the order and number of draws decide what a given seed produces. Update then runs on
 * the same arrays, adding gravity and clearing what is rebuilt in each step. The bindings at the
 * end turn an index into one animatable setting with its limits.
 */
#include "Runtime/ParticleSystem/Modules/InitialModule.h"

#include <algorithm>
#include <atomic>

#include "Runtime/Dynamics/PhysicsModule.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleRuntimeState.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemSettings.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"

using simd::float4;
using simd::int4;

InitialModule::InitialModule(MemLabelId label)
    : startLifetime(label), startSpeed(label), startColor(label), startSize(label), startSizeY(label), startSizeZ(label),
      startRotationX(label), startRotationY(label), startRotation(label), gravityModifier(label), randomizeRotationDirection(0),
      maxNumParticles(1000), size3D(false), rotation3D(false), legacyInheritVelocity(0)
{
    // The initialiser list gives the curves no values; Reset sets them, along with enabled and the
    // inherited overrides.
    Reset();
}

void InitialModule::Reset()
{
    enabled = true;
    randomizeRotationDirection = 0.0f;
    maxNumParticles = 1000;
    size3D = rotation3D = false;
    gravityModifier.Reset(kCurveFixedValue, 0.0f);
    startLifetime.Reset(kCurveFixedValue, 5.0f);
    startSpeed.Reset(kCurveFixedValue, 5.0f);
    startColor.Reset(kColorFixed);
    startSize.Reset(kCurveFixedValue, 1.0f);
    startSizeY.Reset(kCurveFixedValue, 1.0f);
    startSizeZ.Reset(kCurveFixedValue, 1.0f);
    startRotationX.Reset(kCurveFixedValue, 0.0f);
    startRotationY.Reset(kCurveFixedValue, 0.0f);
    startRotation.Reset(kCurveFixedValue, 0.0f);
    // The neutral overrides are white, factors of 1 and a zero offset, so births are unchanged
    // until a parent installs its own.
    ResetInheritedValues();
    legacyInheritVelocity = 0.0f;
}

// ---- gravity

namespace
{
std::atomic<bool> s_DefaultGravityLogged(false);
} // namespace

Vector3f InitialModule::GetGravity() const
{
    // Tested before the physics lookup, so a system with a zero multiplier neither needs that
    // module nor triggers the message.
    if (gravityModifier.scalar == 0.0f)
        return Vector3f(0, 0, 0);
    if (PhysicsModule* physics = GetIPhysics())
        return physics->GetGravity();
    // The flag is shared by all systems. exchange hands back the old value, so among threads that
    // arrive together just one sees false and logs.
    if (!s_DefaultGravityLogged.exchange(true))
        LogString("The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using a default value  of 9.81m/sec/sec "
                  "for gravity. Disable stripping in Player Settings to fix this.");
    return Vector3f(0.0f, -9.81f, 0.0f);
}

// ---- start values

namespace
{
// The emission matrix's origin and unit z axis (0 when degenerate).
void EmissionFrame(const Matrix4x4f& m, Vector3f& origin, Vector3f& direction)
{
    origin = m.GetPosition();
    const Vector3f z = m.MultiplyVector3(Vector3f(0, 0, 1));
    const float sq = z.x * z.x + z.y * z.y + z.z * z.z;
    // Written as a negated test so that a NaN lands here too. A matrix with zero scale gives a
    // zero direction instead of an infinite reciprocal.
    if (!(sq > 1e-30f))
    {
        direction = Vector3f(0, 0, 0);
        return;
    }
    const float inv = simd::ReciprocalSqrt(float4(sq))[0];
    direction = z * inv;
}

// The arrays a newborn starts from zero (the speed factor from 1).
void ResetOptionalArrays(ParticleArrays& ps, size_t p)
{
    // An array is touched only when its flag says it exists. The speed multiplier is a factor, so
    // its neutral value is 1 where the others start at 0.
    if (ps.hasEmitterVelocity)
        for (auto& a : ps.emitterVelocityAtBirth)
            a[p] = 0.0f;
    if (ps.hasNoiseChannelA)
        for (auto& a : ps.accumulatedNoise)
            a[p] = 0.0f;
    if (ps.hasNoiseChannelB)
        for (auto& a : ps.lastNoise)
            a[p] = 0.0f;
    if (ps.hasSpeedMultiplier)
        ps.speedMultiplier[p] = 1.0f;
    for (int e = 0; e < ps.extraArrayCount; ++e)
        ps.extraArrays[e][p] = 0.0f;
    for (int s = 0; s < 2; ++s)
        if (s == 0 ? ps.hasCustomData1 : ps.hasCustomData2)
            for (auto& a : ps.customData[s])
                a[p] = 0.0f;
}

float4 NonNegative(const float4& v) { return simd::Max(v, float4(0.0f)); }

void StoreColor(uint32_t* out, const uint32_t colors[4], uint32_t factor)
{
    // 0xFFFFFFFF is opaque white, the default inherited colour. Multiplying by it would change
    // nothing, so the colours pass straight through.
    for (int lane = 0; lane < 4; ++lane)
        out[lane] = factor == 0xFFFFFFFFu ? colors[lane] : MultiplyColorBytes(colors[lane], factor);
}
} // namespace

// Works on whole groups of four, so slots past the count are written too and the arrays need room
// for them. With first 8 and count 5, end becomes 8 + 8 = 16, and slots 13 to 15 hold spare
// values. The velocity stored is just the unit emission direction; startSpeed is not applied here.
void InitialModule::WriteStartValues(const ParticleSystemUpdateData&, ParticleArrays& ps, const Matrix4x4f& emitMatrix, size_t first,
                                     size_t count, float normalizedTime)
{
    Vector3f origin, direction;
    EmissionFrame(emitMatrix, origin, direction);
    const InheritedValues& in = inherited;
    // An inherited axis of zero length, which is the default, counts as not given, and the z axis
    // takes its place.
    const Vector3f axis = SqrMagnitude(in.axis) > 0.00001f ? in.axis : Vector3f(0, 0, 1);
    const float4 t(normalizedTime);
    const float4 rrd(randomizeRotationDirection), one(1.0f);
    const size_t end = first + ((count + 3) & ~size_t(3));
    for (size_t i = first; i < end; i += 4)
    {
        // The order of draws is part of the result: seeds, lifetime, sizes, rotations, colour. The
        // y and z sizes and the x and y rotations draw only when they are in use, so adding,
        // moving or removing a draw shifts every later value of the sequence.
        const int4 seeds = random.state.Next();
        simd::Store(&ps.randomSeed[i], seeds);
        for (int k = 0; k < 3; ++k)
        {
            simd::Store(&ps.position[k][i], float4((&origin.x)[k]));
            simd::Store(&ps.velocity[k][i], float4((&direction.x)[k]));
            simd::Store(&ps.moduleVelocity[k][i], float4(0.0f));
        }
        simd::Store(&ps.agePercent[i], float4(0.0f));
        // Derived from the seeds of these particles rather than from a further draw, so it does
        // not advance the generator.
        const float4 u = ParticleRandom::Value4(seeds, ParticleRandomOffset::kRotationDirection);

        // The floor keeps a lifetime of zero, whether from the curve or from the parent's factor,
        // from making the reciprocal below infinite.
        const float4 life = simd::Max(float4(0.00001f), float4(in.lifetimeFactor) * startLifetime.Evaluate4(t, random.NextFloat()));
        simd::Store(&ps.invStartLifetime[i], simd::Reciprocal(life));

        const float4 sx = float4(in.sizeFactor.x) * NonNegative(startSize.Evaluate4(t, random.NextFloat()));
        simd::Store(&ps.size[0][i], sx);
        // has3DSize says whether the y and z arrays exist, size3D whether they have curves of
        // their own. Without the latter both are based on the x size.
        if (ps.has3DSize)
        {
            float4 sy, sz;
            if (size3D)
            {
                sy = float4(in.sizeFactor.y) * NonNegative(startSizeY.Evaluate4(t, random.NextFloat()));
                sz = float4(in.sizeFactor.z) * NonNegative(startSizeZ.Evaluate4(t, random.NextFloat()));
            }
            else
            {
                sy = float4(in.sizeFactor.y) * NonNegative(sx);
                sz = float4(in.sizeFactor.z) * NonNegative(sx);
            }
            simd::Store(&ps.size[1][i], sy);
            simd::Store(&ps.size[2][i], sz);
        }
        // The current size starts as a copy of the start size, so code that prefers currentSize,
        // as the lights module does, finds a valid value from birth on.
        if (ps.hasSize)
            for (int k = 0; k < (ps.has3DSize ? 3 : 1); ++k)
                simd::Store(&ps.currentSize[k][i], simd::Load(&ps.size[k][i]));

        // randomizeRotationDirection is the share of particles turned the other way: at 0.25, a u
        // of 0.6 keeps the sign and a u of 0.1 flips it. The inherited offset is added before the
        // sign is applied, so it is mirrored as well: offset 10 and curve value 20 become -30 when
        // flipped.
        const float4 sign = simd::Select(simd::CompareGreater(u, rrd), one, -one);
        simd::Store(&ps.rotation[2][i], sign * (float4(in.rotationOffset.z) + startRotation.Evaluate4(t, random.NextFloat())));
        if (ps.has3DRotation)
        {
            float4 rx(0.0f), ry(0.0f);
            if (rotation3D)
            {
                rx = sign * (float4(in.rotationOffset.x) + startRotationX.Evaluate4(t, random.NextFloat()));
                ry = sign * (float4(in.rotationOffset.y) + startRotationY.Evaluate4(t, random.NextFloat()));
            }
            simd::Store(&ps.rotation[0][i], rx);
            simd::Store(&ps.rotation[1][i], ry);
        }
        if (ps.hasRotationalSpeed)
            for (int k = ps.has3DRotation ? 0 : 2; k < 3; ++k)
                simd::Store(&ps.rotationalSpeed[k][i], float4(0.0f));

        for (size_t lane = 0; lane < 4; ++lane)
        {
            const size_t p = i + lane;
            ResetOptionalArrays(ps, p);
            if (p < first + count)
            {
                // Bits and rings exist for the live count only.
                if (ps.hasLightsBitset && p < ps.lightsBitset.Size())
                    ps.lightsBitset.Set(p, false);
                if (ps.hasSecondBitset && p < ps.secondBitset.Size())
                    ps.secondBitset.Set(p, false);
                if (ps.hasHistoryRing && p < ps.historyRing.GetParticleCount())
                    ps.historyRing.ResetParticle(p);
            }
            if (ps.hasTrailExtraWord)
                ps.trailExtraWord[p] = in.parentSeed;
        }

        alignas(16) uint32_t colors[4];
        startColor.Evaluate4(t, random.NextFloat(), colors);
        StoreColor(&ps.color[i], colors, in.color);
        if (ps.hasAxisOfRotation)
            for (int k = 0; k < 3; ++k)
                simd::Store(&ps.rotationAxis[k][i], float4((&axis.x)[k]));
    }
}

// Values are evaluated four at a time but stored one by one, because outCount need not be a
// multiple of 4 after an earlier batch. A batch of 5 and then one of 3, with no group skipped,
// fill slots 0 to 7 without a gap. The arrays must already have room for the whole batch. The
// inherited overrides play no part here.
void InitialModule::WriteDeferredStartValues(const ParticleSystemSettings& settings, ParticleArrays& ps, const Matrix4x4f& emitMatrix,
                                             const EmissionBatch& batch, size_t& outCount)
{
    Vector3f origin, direction;
    EmissionFrame(emitMatrix, origin, direction);
    const float4 t(batch.emissionTime / settings.lengthInSec);
    const float4 rrd(randomizeRotationDirection), one(1.0f);
    const uint64_t n = batch.count;
    for (uint64_t g = 0; g < n; g += 4)
    {
        // The lifetime comes first: a group that has wholly outlived it is
        // not created and consumes nothing more.
        const float4 life = simd::Max(float4(0.000001f), startLifetime.Evaluate4(t, random.NextFloat()));
        float lived[4];
        bool any = false;
        for (int lane = 0; lane < 4; ++lane)
        {
            const uint64_t k = g + uint64_t(lane);
            // Births below spreadCount lie one spacing apart; the rest share the age of the batch.
            // With age 1, spacing 0.1 and firstFraction 0.5, particle 2 has lived 1 + 0.1 * 2.5 =
            // 1.25.
            const float offset = k < batch.spreadCount ? batch.spacing * (batch.firstFraction + float(k)) : 0.0f;
            lived[lane] = batch.age + offset;
            // Spare lanes of the last group must not keep it alive, hence k < n. One living lane
            // is enough for the whole group to be created, members whose lifetime is already over
            // included.
            any = any || (k < n && !(lived[lane] > life[lane]));
        }
        if (!any)
            continue;
        const int4 seeds = random.state.Next();
        const float4 u = ParticleRandom::Value4(seeds, ParticleRandomOffset::kRotationDirection);
        const float4 sx = NonNegative(startSize.Evaluate4(t, random.NextFloat()));
        float4 sy = sx, sz = sx;
        if (ps.has3DSize && size3D)
        {
            sy = NonNegative(startSizeY.Evaluate4(t, random.NextFloat()));
            sz = NonNegative(startSizeZ.Evaluate4(t, random.NextFloat()));
        }
        const float4 sign = simd::Select(simd::CompareGreater(u, rrd), one, -one);
        const float4 rz = sign * startRotation.Evaluate4(t, random.NextFloat());
        float4 rx(0.0f), ry(0.0f);
        if (ps.has3DRotation && rotation3D)
        {
            rx = sign * startRotationX.Evaluate4(t, random.NextFloat());
            ry = sign * startRotationY.Evaluate4(t, random.NextFloat());
        }
        alignas(16) uint32_t colors[4];
        startColor.Evaluate4(t, random.NextFloat(), colors);
        for (int lane = 0; lane < 4; ++lane)
        {
            // Spare lanes are not stored, so outCount grows by real births alone.
            if (g + uint64_t(lane) >= n)
                break;
            const size_t p = outCount++;
            ps.randomSeed[p] = uint32_t(seeds[lane]);
            for (int k = 0; k < 3; ++k)
            {
                ps.position[k][p] = (&origin.x)[k];
                ps.velocity[k][p] = (&direction.x)[k];
                ps.moduleVelocity[k][p] = 0.0f;
            }
            const float L = life[lane];
            ps.invStartLifetime[p] = 1.0f / L;
            // The share of life already spent: with L = 2 and 0.5 lived this is (1 - 1.5 / 2) *
            // 100 = 25. A member that has outlived its lifetime inside a living group gets more
            // than 100, for example 125 after 2.5.
            ps.agePercent[p] = (1.0f - (L - lived[lane]) / L) * 100.0f;
            ps.size[0][p] = sx[lane];
            if (ps.has3DSize)
            {
                ps.size[1][p] = sy[lane];
                ps.size[2][p] = sz[lane];
            }
            if (ps.hasSize)
                for (int k = 0; k < (ps.has3DSize ? 3 : 1); ++k)
                    ps.currentSize[k][p] = ps.size[k][p];
            ps.rotation[2][p] = rz[lane];
            if (ps.has3DRotation)
            {
                ps.rotation[0][p] = rx[lane];
                ps.rotation[1][p] = ry[lane];
            }
            // The x and y spin rates exist only with 3D rotation.
            if (ps.hasRotationalSpeed)
                for (int k = ps.has3DRotation ? 0 : 2; k < 3; ++k)
                    ps.rotationalSpeed[k][p] = 0.0f;
            if (ps.hasAxisOfRotation)
            {
                ps.rotationAxis[0][p] = ps.rotationAxis[1][p] = 0.0f;
                ps.rotationAxis[2][p] = 1.0f;
            }
            ResetOptionalArrays(ps, p);
            if (ps.hasLightsBitset && p < ps.lightsBitset.Size())
                ps.lightsBitset.Set(p, false);
            ps.color[p] = colors[lane];
        }
    }
}

// Works on records instead of the arrays and leaves alone what the params mark as set. A lifetime,
// size, rotation or colour that is set also skips its draws, so the flags shift the random
// sequence, while the seeds are drawn for every group regardless.
void InitialModule::WriteEmitParamsDefaults(const ParticleSystemUpdateData& data, const Matrix4x4f& emitMatrix, ParticleRecord* records,
                                            size_t count, const EmitParams& params, float normalizedTime)
{
    const Vector3f origin = emitMatrix.GetPosition();
    const Vector3f direction = emitMatrix.MultiplyVector3(Vector3f(0, 0, 1));
    // Without a system there are no arrays to ask. The axis then stays as the caller left it, and
    // the default x and y rotations are 0.
    const bool keepsAxes = data.system != nullptr && data.system->GetParticles().hasAxisOfRotation;
    const bool threeRotations = data.system != nullptr && data.system->GetParticles().has3DRotation;
    const float4 t(normalizedTime);
    for (size_t g = 0; g < count; g += 4)
    {
        const int4 seeds = random.state.Next();
        // life, the sizes and rz stay uninitialised when the matching flag is set. The lane loop
        // reads them under the same flags, so each pair of tests has to change together.
        float4 life, sx, sy, sz, rx(0.0f), ry(0.0f), rz;
        if (!params.startLifetimeSet)
            life = simd::Max(float4(0.00001f), startLifetime.Evaluate4(t, random.NextFloat()));
        if (!params.startSizeSet)
        {
            sx = NonNegative(startSize.Evaluate4(t, random.NextFloat()));
            sy = size3D ? NonNegative(startSizeY.Evaluate4(t, random.NextFloat())) : sx;
            sz = size3D ? NonNegative(startSizeZ.Evaluate4(t, random.NextFloat())) : sx;
        }
        if (!params.rotationSet)
        {
            if (threeRotations)
            {
                rx = startRotationX.Evaluate4(t, random.NextFloat());
                ry = startRotationY.Evaluate4(t, random.NextFloat());
            }
            rz = startRotation.Evaluate4(t, random.NextFloat());
        }
        alignas(16) uint32_t colors[4] = {0, 0, 0, 0};
        if (!params.startColorSet)
            startColor.Evaluate4(t, random.NextFloat(), colors);
        // Records have no padding to rely on, so the last group stops at count: a count of 6 uses
        // four lanes, then two.
        for (size_t lane = 0; lane < 4 && g + lane < count; ++lane)
        {
            ParticleRecord& p = records[g + lane];
            if (!params.randomSeedSet)
                p.randomSeed = uint32_t(seeds[int(lane)]);
            if (!params.positionSet)
                p.position = origin;
            if (!params.velocitySet)
                p.velocity = direction;
            if (!params.axisOfRotationSet && keepsAxes)
                p.axisOfRotation = Vector3f(0, 0, 1);
            if (!params.rotationSet)
                p.rotation = Vector3f(rx[int(lane)], ry[int(lane)], rz[int(lane)]);
            if (!params.rotationalSpeedSet)
                p.rotationalSpeed = Vector3f(0, 0, 0);
            if (!params.startSizeSet)
                p.startSize = Vector3f(sx[int(lane)], sy[int(lane)], sz[int(lane)]);
            if (!params.startColorSet)
                p.startColor = colors[lane];
            // Both lifetimes have to agree at birth, so a startLifetime given by the caller is
            // copied to the remaining time as well.
            if (!params.startLifetimeSet)
                p.startLifetime = p.remainingLifetime = life[int(lane)];
            else
                p.remainingLifetime = p.startLifetime;
        }
    }
}

// ---- live particles

void InitialModule::Update(const ParticleSystemUpdateData& data, ParticleArrays& ps, size_t from, size_t to, const float4& dt)
{
    // Gravity goes into velocity and builds up from step to step, while moduleVelocity is cleared
    // for modules that add to it, such as the inherit velocity module. This has to run before
    // them, or their contribution is lost. Stores cover groups of four counted from the start of
    // the range, so up to three slots past its end are touched.
    const ParticleSystemSettings& settings = *data.settings;
    const float t = data.state->time / settings.lengthInSec;
    const Vector3f g = GetGravity();
    const bool world = settings.moveWithTransform == kSimulationSpaceWorld;
    const Matrix4x4f& toSimulation = data.state->worldToSimulation;
    // The gravity of one step in simulation axes, lane by lane.
    float4 step[3];
    // Gravity is given in world axes. For the other simulation spaces the matrix turns it as a
    // direction, without its translation.
    const Vector3f gs = world ? g : toSimulation.MultiplyVector3(g);
    for (int k = 0; k < 3; ++k)
        step[k] = float4((&gs.x)[k]) * dt;
    const int mode = gravityModifier.minMaxState;
    if (mode == kCurveRandomBetweenCurves || mode == kCurveRandomBetweenValues)
    {
        for (size_t i = from; i < to; i += 4)
        {
            // The random factor comes from the particle's stored seed, so a particle keeps its
            // place between the two limits for life instead of jittering from step to step.
            const float4 m = gravityModifier.Evaluate4(float4(t), ParticleRandom::Value4(simd::Load(&ps.randomSeed[i]), ParticleRandomOffset::kGravity));
            for (int k = 0; k < 3; ++k)
                simd::Store(&ps.velocity[k][i], simd::Load(&ps.velocity[k][i]) + step[k] * m);
        }
    }
    else if (SqrMagnitude(g) > 9.99999905e-9f)
    {
        // One multiplier serves all particles in this branch, so the increment is worked out once:
        // gravity of -9.81, a dt of 0.02 and a multiplier of 2 add -0.3924 to each y velocity.
        // Gravity shorter than about 0.0001 skips the loop.
        const float m = gravityModifier.Evaluate(t, 0.0f);
        float4 add[3];
        for (int k = 0; k < 3; ++k)
            add[k] = step[k] * float4(m);
        for (size_t i = from; i < to; i += 4)
            for (int k = 0; k < 3; ++k)
                simd::Store(&ps.velocity[k][i], simd::Load(&ps.velocity[k][i]) + add[k]);
    }
    for (size_t i = from; i < to; i += 4)
        for (int k = 0; k < 3; ++k)
            simd::Store(&ps.moduleVelocity[k][i], float4(0.0f));
    const ParticleModuleSet& modules = *data.modules;
    // Spin rates are cleared only while one of the rotation modules is enabled. With both off, the
    // stored rates carry over to the next step.
    if (ps.hasRotationalSpeed && (modules.rotation.enabled || modules.rotationBySpeed.enabled))
        for (size_t i = from; i < to; i += 4)
            for (int k = ps.has3DRotation ? 0 : 2; k < 3; ++k)
                simd::Store(&ps.rotationalSpeed[k][i], float4(0.0f));
}

// ---- property bindings

const ParticlePropertyName InitialModulePropertyBindings::kNames[30] = {
    {"looping", true},
    {"simulationSpeed", false},
    {"startDelay", false},
    {"InitialModule.startLifetime.scalar", false},
    {"InitialModule.startLifetime.minScalar", false},
    {"InitialModule.startSpeed.scalar", false},
    {"InitialModule.startSpeed.minScalar", false},
    {"InitialModule.startSize.scalar", false},
    {"InitialModule.startSize.minScalar", false},
    {"InitialModule.startSizeY.scalar", false},
    {"InitialModule.startSizeY.minScalar", false},
    {"InitialModule.startSizeZ.scalar", false},
    {"InitialModule.startSizeZ.minScalar", false},
    {"InitialModule.startRotationX.scalar", false},
    {"InitialModule.startRotationX.minScalar", false},
    {"InitialModule.startRotationY.scalar", false},
    {"InitialModule.startRotationY.minScalar", false},
    {"InitialModule.startRotation.scalar", false},
    {"InitialModule.startRotation.minScalar", false},
    {"InitialModule.startColor.minColor.r", false},
    {"InitialModule.startColor.minColor.g", false},
    {"InitialModule.startColor.minColor.b", false},
    {"InitialModule.startColor.minColor.a", false},
    {"InitialModule.startColor.maxColor.r", false},
    {"InitialModule.startColor.maxColor.g", false},
    {"InitialModule.startColor.maxColor.b", false},
    {"InitialModule.startColor.maxColor.a", false},
    {"InitialModule.randomizeRotationDirection", false},
    {"InitialModule.gravityModifier.scalar", false},
    {"InitialModule.gravityModifier.minScalar", false},
};

ParticleProperty InitialModulePropertyBindings::Resolve(ParticleSystem& system, int index)
{
    ParticleSystemSettings& s = system.GetSettings();
    InitialModule& m = system.GetModules().initial;
    // These indices are pairs, scalar then minScalar, and curves, lo and hi all have to follow the
    // order of kNames. Index 10 gives c = 7 / 2 = 3, which is startSizeY, and 7 % 2 = 1, which is
    // its minScalar.
    if (index >= 3 && index <= 18)
    {
        MinMaxCurve* curves[] = {&m.startLifetime, &m.startSpeed, &m.startSize, &m.startSizeY, &m.startSizeZ,
                                 &m.startRotationX, &m.startRotationY, &m.startRotation};
        const int c = (index - 3) / 2;
        // The limits for lifetime, speed and sizes repeat the clamps in Transfer and should change
        // with them. The start rotations are not clamped there and are unbounded here.
        const float lo[] = {0.0001f, -100000.0f, 0.0f, 0.0f, 0.0f, -kParticleUnbounded, -kParticleUnbounded, -kParticleUnbounded};
        const float hi[] = {kParticleUnbounded, 100000.0f, 100000.0f, 100000.0f, 100000.0f, kParticleUnbounded, kParticleUnbounded, kParticleUnbounded};
        return ParticleProperty::CurvePart(*curves[c], (index - 3) % 2, lo[c], hi[c]);
    }
    // Eight channels, minColor from r to a and then maxColor: index 25 becomes channel 6,
    // maxColor.b.
    if (index >= 19 && index <= 26)
        return ParticleProperty::ColorChannel(m.startColor, index - 19);
    switch (index)
    {
    case 0: return ParticleProperty::Bool(s.looping);
    case 1: return ParticleProperty::Float(s.simulationSpeed, 0.0f, 100.0f);
    case 2: return ParticleProperty::Scalar(s.startDelay);
    case 27: return ParticleProperty::Float(m.randomizeRotationDirection, 0.0f, 1.0f);
    case 28: return ParticleProperty::Scalar(m.gravityModifier, -100000.0f, 100000.0f);
    case 29: return ParticleProperty::MinScalar(m.gravityModifier, -100000.0f, 100000.0f);
    default: return ParticleProperty::None();
    }
}
