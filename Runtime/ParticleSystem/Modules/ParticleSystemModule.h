#pragma once
// The base of the 22 particle modules: the "enabled" flag, transferred first
// by every module as a bool followed by alignment to 4 bytes. Module
// behaviour is reached through ordinary member functions that the core
// calls at fixed points of an update (the protocol of the module Parts);
// the only virtual operations are the destructors.

#include <cstdint>

#include "Runtime/Math/Float4.h"
#include "Runtime/ParticleSystem/MinMaxCurve.h"
#include "Runtime/ParticleSystem/MinMaxGradient.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"

class ParticleArrays;
class ParticleSystem;
struct ParticleSystemSettings;
struct ParticleRuntimeState;
struct ParticleSystemUpdateData;

class IParticleSystemProperties
{
public:
    virtual ~IParticleSystemProperties() = default;
};

class ParticleSystemModule : public IParticleSystemProperties
{
public:
    ParticleSystemModule() : enabled(false) {}

    bool GetEnabled() const { return enabled; }
    void SetEnabled(bool on) { enabled = on; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
    }

    bool enabled;
};

// A module-space 4-lane random generator seeded with 0 in every lane (x 0,
// y 1, z 1812433254, w 1900727103) until the system's seed is applied.
struct ModuleRandom4
{
    simd::XorShift128x4 state;
    ModuleRandom4() { state.SeedLanes(simd::int4(0)); }
    void Seed(uint32_t seed) { state.Seed(seed); }
};
