#pragma once
// Lights: real-time lights that follow a share of the particles, each a
// copy of a template light's data whose position, colour, intensity and
// range follow its particle. The renderer gathers at most maxLights of them
// per system and culling pass.

#include <cstddef>
#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class Light;
class SharedLightData;
struct ExtraLightCallbackData;

class LightsModule : public ParticleSystemModule
{
public:
    explicit LightsModule(MemLabelId label);
    ~LightsModule() override;
    // Every setting to its default and every light released; the light
    // reference is kept.
    void Reset();
    // The carrier choice's generator and accumulator (at each play).
    void SeedRandom(uint32_t seed)
    {
        random.Seed(seed);
        ratioAccumulator = 0.0f;
    }
    // Drops the template data and every pooled light.
    void Release();
    void DropLights() { Release(); }
    void Cleanup() { Release(); }
    // Main thread, before the update job: the template light's data.
    void Prepare(ParticleSystemUpdateData& data);
    // Which of the new particles [first, first + count) carry a light.
    void AssignLights(ParticleArrays& ps, size_t first, size_t count);
    void MarkNewParticles(ParticleArrays& ps, size_t first, size_t count) { AssignLights(ps, first, count); }
    // In the update job: the lights the renderer let go return to the
    // pool, and every carrier gets a light that follows it.
    void Update(ParticleSystemUpdateData& data, ParticleArrays& ps, size_t from);
    // Main thread, for one light type of a culling pass: at most maxLights
    // lights looked at, the visible ones added to the pass.
    void GatherLights(ExtraLightCallbackData& pass) const;
    void ApplyClamps();

    static const char* GetTypeString() { return "LightsModule"; }
    static bool MightContainPPtr() { return true; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    PPtr<Light> light;
    float ratio;
    bool randomDistribution;
    bool useParticleColor;
    bool sizeAffectsRange;
    bool alphaAffectsIntensity;
    MinMaxCurve rangeCurve;
    MinMaxCurve intensityCurve;
    int32_t maxLights;
    // Runtime only.
    ParticleRandom random;
    float ratioAccumulator;
    dynamic_array<SharedLightData*> activeLights;
    dynamic_array<SharedLightData*> freeLights;
    const SharedLightData* templateData;
    int32_t templateID;
    bool meshParticles; // the renderer draws meshes (sizes as volumes)
};

template<class TransferFunction>
void LightsModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    TransferClamped(transfer, ratio, "ratio", 0.0f, 1.0f);
    transfer.TransferWithTypeString(light, "light", "PPtr<Light>");
    transfer.Transfer(randomDistribution, "randomDistribution");
    transfer.Transfer(useParticleColor, "color");
    transfer.Transfer(sizeAffectsRange, "range");
    transfer.Transfer(alphaAffectsIntensity, "intensity");
    TransferClamped(transfer, rangeCurve, "rangeCurve", 0.0f, kParticleUnbounded);
    TransferClamped(transfer, intensityCurve, "intensityCurve", 0.0f, kParticleUnbounded);
    TransferClamped(transfer, maxLights, "maxLights", 0, 0x7FFFFFFF);
}

class LightsModulePropertyBindings : public ParticleModuleBindings<LightsModulePropertyBindings>
{
public:
    static const ParticlePropertyName kNames[10];
    static ParticleProperty Resolve(ParticleSystem& system, int index);
};
