#pragma once
// Real-time lights that follow a share of the particles.

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/ParticleRecords.h"

struct LightListHead
{
    LightListHead* next;
    LightListHead* previous;
    LightListHead() : next(this), previous(this) {}
};

class LightsModule : public ParticleSystemModule
{
public:
    explicit LightsModule(MemLabelId label);
    // Every setting to its default (also the component reset).
    void Reset();
    void SeedRandom(uint32_t seed) { random.Seed(seed); }
    void Prepare(ParticleSystemUpdateData& data) {}
    void DropLights() {}
    void Cleanup() {}
    void MarkNewParticles(ParticleArrays& ps, size_t first, size_t count) {}
    void Update(ParticleSystemUpdateData& data, ParticleArrays& ps, size_t from) {}
    // The template light's range (1 without a template).
    float GetTemplateRange() const { return 1.0f; }

    static const char* GetTypeString() { return "LightsModule"; }
    static bool MightContainPPtr() { return true; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    uint32_t flagsWord;
    MinMaxCurve rangeCurve;
    MinMaxCurve intensityCurve;
    ParticleRandom random;
    LightListHead lights;
    LightListHead freeLights;
    uint32_t tailWord;
    int32_t lightTemplate; // instance id
    float ratio;
    int32_t maxLights;
    bool useRange;
    float rangeMultiplier;
};

template<class TransferFunction>
void LightsModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
}
