#include "Runtime/ParticleSystem/Modules/InitialModule.h"

#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/ParticleSystem/ParticleSystemSettings.h"
#include "Runtime/ParticleSystem/ParticleRuntimeState.h"

InitialModule::InitialModule(MemLabelId label) : startLifetime(label), startSpeed(label), startColor(label), startSize(label), startSizeY(label), startSizeZ(label), startRotationX(label), startRotationY(label), startRotation(label), gravityModifier(label), randomizeRotationDirection(0), maxNumParticles(1000), size3D(false), rotation3D(false), legacyInheritVelocity(0)
{
    Reset();
}

void InitialModule::Reset()
{
    enabled = true;
    startLifetime.Reset(kCurveFixedValue, 5.0f);
    startSpeed.Reset(kCurveFixedValue, 5.0f);
    startColor.Reset(kColorFixed);
    startSize.Reset(kCurveFixedValue, 1.0f);
    startSizeY.Reset(kCurveFixedValue, 1.0f);
    startSizeZ.Reset(kCurveFixedValue, 1.0f);
    startRotationX.Reset(kCurveFixedValue, 0.0f);
    startRotationY.Reset(kCurveFixedValue, 0.0f);
    startRotation.Reset(kCurveFixedValue, 0.0f);
    gravityModifier.Reset(kCurveFixedValue, 0.0f);
    randomizeRotationDirection = 0.0f;
    maxNumParticles = 1000;
    size3D = rotation3D = false;
    ResetInheritedValues();
    legacyInheritVelocity = 0.0f;
}


namespace
{
// Salts of the quantities a new particle draws from its seed.
const uint32_t kLifetimeSalt = 0x8E3A7C11u;
const uint32_t kSizeSalt = 0x3B51D0A5u;
const uint32_t kRotationSalt = 0x6F2C9E47u;
const uint32_t kColorSalt = 0x1D8B42F3u;
} // namespace

void InitialModule::WriteStartValues(const ParticleSystemUpdateData&, ParticleArrays& ps, const Matrix4x4f& emitMatrix, size_t first,
                                     size_t count, float normalizedTime)
{
    const Vector3f direction = emitMatrix.MultiplyVector3(Vector3f(0.0f, 0.0f, 1.0f));
    const Vector3f origin = emitMatrix.GetPosition();
    const size_t end = (first + count + 3) & ~size_t(3);
    for (size_t g = first; g < end; g += 4)
    {
        const simd::int4 seeds = random.state.Next();
        simd::Store(&ps.randomSeed[g], seeds);
    }
    for (size_t i = first; i < first + count; ++i)
    {
        const uint32_t seed = ps.randomSeed[i];
        for (int k = 0; k < 3; ++k)
        {
            ps.position[k][i] = (&origin.x)[k];
            ps.velocity[k][i] = (&direction.x)[k];
            ps.moduleVelocity[k][i] = 0.0f;
        }
        const float lifetime = startLifetime.Evaluate(normalizedTime, ParticleRandom::Value(seed, kLifetimeSalt));
        ps.invStartLifetime[i] = 1.0f / lifetime;
        ps.agePercent[i] = 0.0f;
        const float r = ParticleRandom::Value(seed, kSizeSalt);
        ps.size[0][i] = startSize.Evaluate(normalizedTime, r);
        if (ps.has3DSize)
        {
            ps.size[1][i] = size3D ? startSizeY.Evaluate(normalizedTime, r) : ps.size[0][i];
            ps.size[2][i] = size3D ? startSizeZ.Evaluate(normalizedTime, r) : ps.size[0][i];
        }
        ps.rotation[2][i] = startRotation.Evaluate(normalizedTime, ParticleRandom::Value(seed, kRotationSalt));
        if (ps.has3DRotation)
        {
            ps.rotation[0][i] = rotation3D ? startRotationX.Evaluate(normalizedTime, ParticleRandom::Value(seed, kRotationSalt)) : 0.0f;
            ps.rotation[1][i] = rotation3D ? startRotationY.Evaluate(normalizedTime, ParticleRandom::Value(seed, kRotationSalt)) : 0.0f;
        }
        if (ps.hasRotationalSpeed)
        {
            ps.rotationalSpeed[2][i] = 0.0f;
            if (ps.has3DRotation)
                ps.rotationalSpeed[0][i] = ps.rotationalSpeed[1][i] = 0.0f;
        }
        if (ps.hasAxisOfRotation)
        {
            ps.rotationAxis[0][i] = 0.0f;
            ps.rotationAxis[1][i] = 1.0f;
            ps.rotationAxis[2][i] = 0.0f;
        }
        if (ps.hasSize)
            for (int k = 0; k < (ps.has3DSize ? 3 : 1); ++k)
                ps.currentSize[k][i] = ps.size[k][i];
        ps.color[i] = startColor.Evaluate(normalizedTime, ParticleRandom::Value(seed, kColorSalt));
        if (ps.hasEmitterVelocity)
            for (int k = 0; k < 3; ++k)
                ps.emitterVelocityAtBirth[k][i] = 0.0f;
        if (ps.hasNoiseChannelA)
            for (int k = 0; k < 3; ++k)
                ps.accumulatedNoise[k][i] = 0.0f;
        if (ps.hasNoiseChannelB)
            for (int k = 0; k < 3; ++k)
                ps.lastNoise[k][i] = 0.0f;
        if (ps.hasSpeedMultiplier)
            ps.speedMultiplier[i] = 1.0f;
        for (int e = 0; e < ps.extraArrayCount; ++e)
            ps.extraArrays[e][i] = 0.0f;
        if (ps.hasLightsBitset)
            ps.lightsBitset.Set(i, false);
        if (ps.hasSecondBitset)
            ps.secondBitset.Set(i, false);
        if (ps.hasTrailExtraWord)
            ps.trailExtraWord[i] = 0;
        for (int s = 0; s < 2; ++s)
            if (s == 0 ? ps.hasCustomData1 : ps.hasCustomData2)
                for (auto& a : ps.customData[s])
                    a[i] = 0.0f;
    }
}

void InitialModule::WriteEmitParamsDefaults(const ParticleSystemUpdateData&, ParticleRecord* records, size_t count, const EmitParams& params,
                                            float normalizedTime)
{
    for (size_t i = 0; i < count; ++i)
    {
        ParticleRecord& p = records[i];
        if (!params.randomSeedSet)
            p.randomSeed = random.state.Next()[0];
        const uint32_t seed = p.randomSeed;
        if (!params.positionSet)
            p.position = Vector3f(0, 0, 0);
        if (!params.velocitySet)
            p.velocity = Vector3f(0, 0, 1);
        if (!params.startLifetimeSet)
        {
            p.startLifetime = startLifetime.Evaluate(normalizedTime, ParticleRandom::Value(seed, kLifetimeSalt));
            p.remainingLifetime = p.startLifetime;
        }
        if (!params.startSizeSet)
        {
            const float r = ParticleRandom::Value(seed, kSizeSalt);
            const float sx = startSize.Evaluate(normalizedTime, r);
            p.startSize = Vector3f(sx, size3D ? startSizeY.Evaluate(normalizedTime, r) : sx, size3D ? startSizeZ.Evaluate(normalizedTime, r) : sx);
        }
        if (!params.rotationSet)
            p.rotation = Vector3f(0, 0, startRotation.Evaluate(normalizedTime, ParticleRandom::Value(seed, kRotationSalt)));
        if (!params.rotationalSpeedSet)
            p.rotationalSpeed = Vector3f(0, 0, 0);
        if (!params.startColorSet)
            p.startColor = startColor.Evaluate(normalizedTime, ParticleRandom::Value(seed, kColorSalt));
        if (!params.axisOfRotationSet)
            p.axisOfRotation = Vector3f(0, 0, 0);
    }
}

void InitialModule::Update(const ParticleSystemUpdateData& data, ParticleArrays& ps, size_t from, size_t to, const simd::float4& dt)
{
    const Vector3f g = GetGravity();
    if (g.x == 0.0f && g.y == 0.0f && g.z == 0.0f)
        return;
    // Gravity acts in world axes: into simulation space unless simulating
    // in the world.
    Vector3f local = g;
    if (data.settings->moveWithTransform != 1)
        local = data.state->worldToSimulation.MultiplyVector3(g);
    for (size_t i = from; i < to; i += 4)
    {
        const simd::float4 t = simd::Load(&ps.agePercent[i]) * simd::float4(0.01f);
        const simd::float4 m = gravityModifier.Evaluate4(t, ParticleRandom::Value4(simd::Load(&ps.randomSeed[i]), 0xE2B7C3C3u)) * dt;
        for (int k = 0; k < 3; ++k)
            simd::Store(&ps.velocity[k][i], simd::Load(&ps.velocity[k][i]) + m * simd::float4((&local.x)[k]));
    }
}

Vector3f InitialModule::GetGravity() const
{
    if (gravityModifier.scalar == 0.0f)
        return Vector3f(0, 0, 0);
    return Vector3f(0.0f, -9.81f, 0.0f);
}
