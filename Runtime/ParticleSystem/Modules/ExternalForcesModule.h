#pragma once
// External forces: the scene's wind zones push the live particles, each
// zone's wind scaled by the multiplier and the step. The zones are read
// from a snapshot taken on the main thread before the update job.

#include <cstddef>
#include <cstdint>

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

// One wind zone as the update job sees it.
struct WindZoneRecord
{
    float position[3];
    float direction[3]; // the zone's forward axis with its scale
    int32_t mode;       // 0 directional, 1 spherical, others ignored
    float radius;
    float strength;     // the main strength with its pulse
};

// The snapshot of one update (kept in the update data).
struct WindZoneSnapshot
{
    WindZoneRecord* records;
    int64_t count;
    float time;
};

class ExternalForcesModule : public ParticleSystemModule
{
public:
    explicit ExternalForcesModule(MemLabelId label);
    void Reset();
    // Main thread, before the job: the snapshot of every wind zone.
    void Prepare(ParticleSystemUpdateData& data);
    static void PrepareWindZones(ParticleSystemUpdateData& data);
    static void GatherWindZones(ParticleSystemUpdateData& data);
    // After the job.
    static void ReleaseWindZones(ParticleSystemUpdateData& data);
    // velocity of particles [from, to) += the winds over the step.
    void Update(const ParticleSystemUpdateData& data, ParticleArrays& ps, size_t from, size_t to, const simd::float4& dt);

    static const char* GetTypeString() { return "ExternalForcesModule"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    float multiplier;
};

template<class TransferFunction>
void ExternalForcesModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(multiplier, "multiplier");
}

class ExternalForcesModulePropertyBindings : public ParticleModuleBindings<ExternalForcesModulePropertyBindings>
{
public:
    static const ParticlePropertyName kNames[2];
    static ParticleProperty Resolve(ParticleSystem& system, int index);
};

// A zone's strength at a time: main (1 + pulse (cos a + cos 0.375 a +
// cos 0.05 a) 0.333) with a = time pi frequency.
float WindZonePulse(float main, float pulseMagnitude, float pulseFrequency, float time);
