#pragma once
// Rotation by speed: adds an angular speed over the particle's speed,
// mapped from a speed range onto [0, 1], about z or about three axes.

#include <cstddef>

#include "Runtime/Math/Vector2.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class RotationBySpeedModule : public ParticleSystemModule
{
public:
    explicit RotationBySpeedModule(MemLabelId label);
    // Every setting to its default (also the component reset).
    void Reset();
    void Update(const ParticleSystemUpdateData& data, ParticleArrays& ps, size_t from, size_t to, const simd::float4& dt,
                float randomizeRotationDirection);
    void ApplyClamps();

    static const char* GetTypeString() { return "RotationBySpeedModule"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve curve;
    Vector2f range;
    bool separateAxes;
};

template<class TransferFunction>
void RotationBySpeedModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    TransferCurve(transfer, x, "x");
    TransferCurve(transfer, y, "y");
    TransferCurve(transfer, curve, "curve");
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
    transfer.Transfer(range, "range");
    ApplyClamps();
}

class RotationBySpeedModulePropertyBindings : public ParticleModuleBindings<RotationBySpeedModulePropertyBindings>
{
public:
    static const ParticlePropertyName kNames[9];
    static ParticleProperty Resolve(ParticleSystem& system, int index);
};
