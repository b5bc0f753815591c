#include "Runtime/ParticleSystem/Modules/TrailModule.h"

#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"

TrailModule::TrailModule(MemLabelId label) : lifetime(label), colorOverLifetime(label), widthOverTrail(label), colorOverTrail(label), mode(0), ribbonCount(1), textureMode(0), worldSpace(false), sizeAffectsWidth(true), sizeAffectsLifetime(false), dieWithParticles(true), inheritParticleColor(true), generateLightingData(false), splitSubEmitterRibbons(false)
{
    Reset();
}

void TrailModule::Reset()
{
    enabled = false;
    lifetime.Reset(kCurveFixedValue, 1.0f);
    colorOverLifetime.Reset(kColorFixed);
    widthOverTrail.Reset(kCurveFixedValue, 1.0f);
    colorOverTrail.Reset(kColorFixed);
    mode = 0;
    ribbonCount = 1;
    textureMode = 0;
    worldSpace = false;
    sizeAffectsWidth = true;
    sizeAffectsLifetime = false;
    dieWithParticles = true;
    inheritParticleColor = true;
    generateLightingData = false;
    splitSubEmitterRibbons = false;
}

void TrailModule::Update(const ParticleSystemUpdateData&, ParticleArrays&, size_t) {}
