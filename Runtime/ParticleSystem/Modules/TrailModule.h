#pragma once
// Trails: in per-particle mode each selected particle records a history of
// positions with times, dropped once older than the trail lifetime; in
// ribbon mode the renderer joins the particles themselves. Every other
// setting is read by the core and the renderer.

#include <cstddef>
#include <cstdint>

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

enum TrailMode
{
    kTrailModePerParticle = 0,
    kTrailModeRibbon = 1
};

class TrailModule : public ParticleSystemModule
{
public:
    explicit TrailModule(MemLabelId label);
    // Every setting to its default, the clock to 0.
    void Reset();
    // Expires and records points of particles [from, end) after the step.
    void Update(const ParticleSystemUpdateData& data, ParticleArrays& ps, size_t from, float step);
    void ApplyClamps();

    static const char* GetTypeString() { return "TrailModule"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    int32_t mode;
    float ratio;
    MinMaxCurve lifetime;
    float minVertexDistance;
    int32_t textureMode;
    int32_t ribbonCount;
    bool worldSpace;
    bool dieWithParticles;
    bool sizeAffectsWidth;
    bool sizeAffectsLifetime;
    bool inheritParticleColor;
    bool generateLightingData;
    bool splitSubEmitterRibbons;
    MinMaxGradient colorOverLifetime;
    MinMaxCurve widthOverTrail;
    MinMaxGradient colorOverTrail;
    // Runtime only: the trails start again at the next update (the mode or
    // the space changed), and the trail clock.
    bool needsReset;
    float trailTime;
};

template<class TransferFunction>
void TrailModule::Transfer(TransferFunction& transfer)
{
    const int32_t oldMode = mode;
    const bool oldWorldSpace = worldSpace;
    ParticleSystemModule::Transfer(transfer);
    TransferClamped(transfer, mode, "mode", 0, 1);
    TransferClamped(transfer, ratio, "ratio", 0.0f, 1.0f);
    TransferClamped(transfer, lifetime, "lifetime", 0.0f, 1.0f);
    TransferClamped(transfer, minVertexDistance, "minVertexDistance", 0.0f, kParticleUnbounded);
    TransferClamped(transfer, textureMode, "textureMode", 0, 3);
    transfer.Transfer(ribbonCount, "ribbonCount");
    if (ribbonCount <= 0)
        ribbonCount = 1;
    transfer.Transfer(worldSpace, "worldSpace");
    transfer.Transfer(dieWithParticles, "dieWithParticles");
    transfer.Transfer(sizeAffectsWidth, "sizeAffectsWidth");
    transfer.Transfer(sizeAffectsLifetime, "sizeAffectsLifetime");
    transfer.Transfer(inheritParticleColor, "inheritParticleColor");
    transfer.Transfer(generateLightingData, "generateLightingData");
    transfer.Transfer(splitSubEmitterRibbons, "splitSubEmitterRibbons");
    transfer.Align();
    transfer.Transfer(colorOverLifetime, "colorOverLifetime");
    TransferClamped(transfer, widthOverTrail, "widthOverTrail", 0.0f, kParticleUnbounded);
    transfer.Transfer(colorOverTrail, "colorOverTrail");
    if (mode != oldMode || worldSpace != oldWorldSpace)
        needsReset = true;
}

class TrailModulePropertyBindings : public ParticleModuleBindings<TrailModulePropertyBindings>
{
public:
    static const ParticlePropertyName kNames[27];
    static ParticleProperty Resolve(ParticleSystem& system, int index);
};
