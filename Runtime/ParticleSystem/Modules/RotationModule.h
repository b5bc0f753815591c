#pragma once
// Rotation over lifetime: adds an angular speed over the normalised age to
// the particles' rotational speed, about z or about three axes.

#include <cstddef>

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class RotationModule : public ParticleSystemModule
{
public:
    explicit RotationModule(MemLabelId label);
    // Every setting to its default (also the component reset).
    void Reset();
    // Particles [from, to); the threshold is the main module's share of
    // mirrored particles.
    void Update(const ParticleSystemUpdateData& data, ParticleArrays& ps, size_t from, size_t to, const simd::float4& dt,
                float randomizeRotationDirection);
    // Every particle: the angle turned since birth, in closed form.
    void UpdateProcedural(const ParticleSystemUpdateData& data, ParticleArrays& ps);

    static const char* GetTypeString() { return "RotationModule"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve curve;
    bool separateAxes;
};

template<class TransferFunction>
void RotationModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    TransferCurve(transfer, x, "x");
    TransferCurve(transfer, y, "y");
    TransferCurve(transfer, curve, "curve");
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
}

class RotationModulePropertyBindings : public ParticleModuleBindings<RotationModulePropertyBindings>
{
public:
    static const ParticlePropertyName kNames[7];
    static ParticleProperty Resolve(ParticleSystem& system, int index);
};

// The direction of a particle's spin: +1 when its draw of the rotation
// direction exceeds the threshold, else -1 (shared with rotation by speed).
simd::float4 RotationDirection(const simd::int4& seeds, float threshold);
