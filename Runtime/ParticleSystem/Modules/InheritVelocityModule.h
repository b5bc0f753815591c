#pragma once
// Inherit velocity: particles of a world-space system move with a fraction
// of the emitter's velocity, from their birth on (initial) or the emitter's
// present one (current).

#include <cstddef>

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

enum InheritVelocityMode
{
    kInheritVelocityInitial = 0,
    kInheritVelocityCurrent = 1
};

class InheritVelocityModule : public ParticleSystemModule
{
public:
    explicit InheritVelocityModule(MemLabelId label);
    // Every setting to its default (also the component reset).
    void Reset();
    // moduleVelocity of particles [from, to) += V k.
    void Update(const ParticleSystemUpdateData& data, ParticleArrays& ps, size_t from, size_t to, const simd::float4& dt);

    static const char* GetTypeString() { return "InheritVelocityModule"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    int32_t m_Mode;
    MinMaxCurve m_Curve;
};

template<class TransferFunction>
void InheritVelocityModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    TransferClamped(transfer, m_Mode, "m_Mode", 0, 1);
    TransferClamped(transfer, m_Curve, "m_Curve", -100000.0f, 100000.0f);
}

class InheritVelocityModulePropertyBindings : public ParticleModuleBindings<InheritVelocityModulePropertyBindings>
{
public:
    static const ParticlePropertyName kNames[3];
    static ParticleProperty Resolve(ParticleSystem& system, int index);
};
