#pragma once
// The main module: what every new particle starts with (lifetime, speed,
// colour, size, rotation), how strongly gravity pulls, and the capacity
// limit of the system. Always enabled.

#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/ParticleRecords.h"

struct EmissionBatch;

// The overrides a parent particle installs while its sub-emitter spawns.
struct InheritedValues
{
    uint32_t color = 0xFFFFFFFFu;
    Vector3f sizeFactor = Vector3f(1, 1, 1);
    Vector3f rotationOffset = Vector3f(0, 0, 0);
    Vector3f axis = Vector3f(0, 0, 0);
    float lifetimeFactor = 1.0f;
    uint32_t parentSeed = 0;
};

class InitialModule : public ParticleSystemModule
{
public:
    explicit InitialModule(MemLabelId label);
    // Every setting to its default (also the component reset); the
    // generator is left alone.
    void Reset();
    void SeedRandom(uint32_t seed) { random.Seed(seed); }

    // Start values of particles [first, first + count) (first a multiple
    // of 4) at the normalised cycle time; origin and direction from the
    // emission matrix.
    void WriteStartValues(const ParticleSystemUpdateData& data, ParticleArrays& ps, const Matrix4x4f& emitMatrix, size_t first,
                          size_t count, float normalizedTime);
    // The births of one pending emission of the fast simulation, written
    // from outCount on; particles that outlived their lifetime are not
    // created. outCount grows by the number created.
    void WriteDeferredStartValues(const ParticleSystemSettings& settings, ParticleArrays& ps, const Matrix4x4f& emitMatrix,
                                  const EmissionBatch& batch, size_t& outCount);
    // The values of records whose override flag is clear.
    void WriteEmitParamsDefaults(const ParticleSystemUpdateData& data, const Matrix4x4f& emitMatrix, ParticleRecord* records,
                                 size_t count, const EmitParams& params, float normalizedTime);
    // Gravity and the clearing of the per-step arrays, every step.
    void Update(const ParticleSystemUpdateData& data, ParticleArrays& ps, size_t from, size_t to, const simd::float4& dt);
    // The gravity vector: (0, 0, 0) when the multiplier's scalar is 0, else
    // the physics gravity, or the default with a one-time message.
    Vector3f GetGravity() const;
    void ResetInheritedValues() { inherited = InheritedValues(); }
    void SetInheritedValues(const InheritedValues& values) { inherited = values; }

    static const char* GetTypeString() { return "InitialModule"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    MinMaxCurve startLifetime;
    MinMaxCurve startSpeed;
    MinMaxGradient startColor;
    MinMaxCurve startSize;
    MinMaxCurve startSizeY;
    MinMaxCurve startSizeZ;
    MinMaxCurve startRotationX;
    MinMaxCurve startRotationY;
    MinMaxCurve startRotation;
    MinMaxCurve gravityModifier;
    float randomizeRotationDirection;
    int32_t maxNumParticles;
    bool size3D;
    bool rotation3D;
    ModuleRandom4 random;
    // Set around the births a parent particle causes in this system.
    InheritedValues inherited;
    // Only filled from data of the first form.
    float legacyInheritVelocity;
};

template<class TransferFunction>
void InitialModule::Transfer(TransferFunction& transfer)
{
    enabled = true;
    transfer.SetVersion(3);
    ParticleSystemModule::Transfer(transfer);
    TransferClamped(transfer, startLifetime, "startLifetime", 0.0001f, kParticleUnbounded);
    TransferClamped(transfer, startSpeed, "startSpeed", -100000.0f, 100000.0f);
    transfer.Transfer(startColor, "startColor");
    TransferClamped(transfer, startSize, "startSize", 0.0f, 100000.0f);
    TransferClamped(transfer, startSizeY, "startSizeY", 0.0f, 100000.0f);
    TransferClamped(transfer, startSizeZ, "startSizeZ", 0.0f, 100000.0f);
    transfer.Transfer(startRotationX, "startRotationX");
    transfer.Transfer(startRotationY, "startRotationY");
    transfer.Transfer(startRotation, "startRotation");
    TransferClamped(transfer, randomizeRotationDirection, "randomizeRotationDirection", 0.0f, 1.0f);
    TransferClamped(transfer, maxNumParticles, "maxNumParticles", 0, 0x7FFFFFFF);
    transfer.Transfer(size3D, "size3D");
    transfer.Transfer(rotation3D, "rotation3D");
    transfer.Align();
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(2))
    {
        // The gravity multiplier was a plain float.
        float gravity = gravityModifier.scalar;
        transfer.Transfer(gravity, "gravityModifier");
        if (transfer.DidReadLastProperty())
            gravityModifier.Reset(kCurveFixedValue, gravity);
        gravityModifier.ClampSymmetric100000();
    }
    else
        TransferClamped(transfer, gravityModifier, "gravityModifier", -100000.0f, 100000.0f);
    // The first form kept the inherited emitter velocity here: read, never
    // written (the system turns it into the inherit velocity module).
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1))
        transfer.Transfer(legacyInheritVelocity, "inheritVelocity");
    enabled = true;
}

// The 30 animatable properties; the first three are the system's settings.
class InitialModulePropertyBindings : public ParticleModuleBindings<InitialModulePropertyBindings>
{
public:
    static const ParticlePropertyName kNames[30];
    static ParticleProperty Resolve(ParticleSystem& system, int index);
};
