#pragma once
// How many particles are born: over time, over distance and in bursts.

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/ParticleRecords.h"

// The emission state of a system (kept in its runtime state): the spacing
// (interval) and carry of the spread particles, and the stream of the
// rate emission.
struct ParticleEmissionState
{
    float interval = 0.0f;
    float carry = 0.0f;
    float distanceCarry = 0.0f;
    ParticleRandom random;

    void Clear(uint32_t seed)
    {
        interval = carry = distanceCarry = 0.0f;
        random.Seed(seed);
    }
};

struct ParticleSystemEmissionBurst
{
    float time = 0.0f;
    int32_t cycleCount = 1;
    float repeatInterval = 0.01f;
    float probability = 1.0f;
    MinMaxCurve countCurve;
    explicit ParticleSystemEmissionBurst(MemLabelId label = kMemParticles) : countCurve(label) {}
};

class EmissionModule : public ParticleSystemModule
{
public:
    enum { kMaxBursts = 8 };
    explicit EmissionModule(MemLabelId label);
    // Every setting to its default (also the component reset).
    void Reset();
    // Keeps burst times within the duration.
    void CheckBursts(float duration) {}
    // Rate particles and the total with bursts between two cycle times;
    // leaves the spacing and fraction of the spread ones in the state.
    int CountOverTime(ParticleEmissionState& state, int& rateCount, float fromTime, float toTime, float duration) const;
    // Particles of the distance rate for the emitter velocity over a step.
    int CountOverDistance(ParticleEmissionState& state, const Vector3f& emitterVelocity, float time, float cycleTime, float step,
                          float duration) const;

    static const char* GetTypeString() { return "EmissionModule"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    MinMaxCurve rateOverTime;
    MinMaxCurve rateOverDistance;
    ParticleSystemEmissionBurst bursts[kMaxBursts];
    int32_t burstCount;
};

template<class TransferFunction>
void EmissionModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
}
