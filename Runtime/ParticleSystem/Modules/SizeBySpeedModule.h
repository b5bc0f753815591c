#pragma once
// Size by speed: the current size times a factor over the particle's speed
// mapped from a speed range onto [0, 1].

#include <cstddef>

#include "Runtime/Math/Vector2.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class SizeBySpeedModule : public ParticleSystemModule
{
public:
    explicit SizeBySpeedModule(MemLabelId label);
    // Every setting to its default (also the component reset).
    void Reset();
    // currentSize of particles [0, to); sizeRan: the size over lifetime
    // module wrote currentSize in this pass (its factor is kept).
    void Update(const ParticleSystemUpdateData& data, ParticleArrays& ps, size_t from, size_t to, bool sizeRan);
    float GetLargestValue() const;
    void ApplyClamps();

    static const char* GetTypeString() { return "SizeBySpeedModule"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    MinMaxCurve curve;
    MinMaxCurve y;
    MinMaxCurve z;
    Vector2f range;
    bool separateAxes;
};

template<class TransferFunction>
void SizeBySpeedModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    TransferCurve(transfer, curve, "curve");
    TransferCurve(transfer, y, "y");
    TransferCurve(transfer, z, "z");
    transfer.Transfer(range, "range");
    ApplyClamps();
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
}

class SizeBySpeedModulePropertyBindings : public ParticleModuleBindings<SizeBySpeedModulePropertyBindings>
{
public:
    static const ParticlePropertyName kNames[9];
    static ParticleProperty Resolve(ParticleSystem& system, int index);
};
