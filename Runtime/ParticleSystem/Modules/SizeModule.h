#pragma once
// Size over lifetime: the current size is the start size times a factor
// over the normalised age, one for all axes or one per axis.

#include <cstddef>

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class SizeModule : public ParticleSystemModule
{
public:
    explicit SizeModule(MemLabelId label);
    // Every setting to its default (also the component reset).
    void Reset();
    // currentSize of particles [0, to) (the first index is not used: every
    // size is recomputed).
    void Update(const ParticleSystemUpdateData& data, ParticleArrays& ps, size_t from, size_t to);
    // The largest factor the curves give (bounds).
    float GetLargestValue() const;

    static const char* GetTypeString() { return "SizeModule"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    MinMaxCurve curve;
    MinMaxCurve y;
    MinMaxCurve z;
    bool separateAxes;
};

template<class TransferFunction>
void SizeModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    TransferCurve(transfer, curve, "curve");
    TransferCurve(transfer, y, "y");
    TransferCurve(transfer, z, "z");
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
}

class SizeModulePropertyBindings : public ParticleModuleBindings<SizeModulePropertyBindings>
{
public:
    static const ParticlePropertyName kNames[7];
    static ParticleProperty Resolve(ParticleSystem& system, int index);
};
