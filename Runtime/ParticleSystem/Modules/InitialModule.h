#pragma once
// The main module: what every new particle starts with, gravity, and the
// capacity limit of the system. Always enabled.

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/ParticleRecords.h"

// The overrides a parent particle installs while its sub-emitter spawns.
struct InheritedValues
{
    uint32_t color = 0xFFFFFFFFu;
    Vector3f sizeFactor = Vector3f(1, 1, 1);
    Vector3f rotationOffset = Vector3f(0, 0, 0);
    Vector3f axis = Vector3f(0, 0, 0);
    float lifetimeFactor = 1.0f;
    uint32_t parentSeed = 0;
    bool colorSet = false, sizeSet = false, rotationSet = false, lifetimeSet = false;
};

class InitialModule : public ParticleSystemModule
{
public:
    explicit InitialModule(MemLabelId label);
    // Every setting to its default (also the component reset).
    void Reset();
    void SeedRandom(uint32_t seed) { random.Seed(seed); }
    // Start values of particles [first, first + count) at the normalised
    // cycle time; directions come from the emission matrix's z axis.
    void WriteStartValues(const ParticleSystemUpdateData& data, ParticleArrays& ps, const Matrix4x4f& emitMatrix, size_t first,
                          size_t count, float normalizedTime);
    // The values of records whose override flag is clear.
    void WriteEmitParamsDefaults(const ParticleSystemUpdateData& data, ParticleRecord* records, size_t count, const EmitParams& params,
                                 float normalizedTime);
    // Gravity (and the clearing of per-update arrays), every step.
    void Update(const ParticleSystemUpdateData& data, ParticleArrays& ps, size_t from, size_t to, const simd::float4& dt);
    // The gravity vector in world axes times nothing: (0, 0, 0) when the
    // multiplier's scalar is 0.
    Vector3f GetGravity() const;
    void ResetInheritedValues() { inherited = InheritedValues(); }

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
    ParticleSystemModule::Transfer(transfer);
}
