#include "Runtime/ParticleSystem/Modules/LightsModule.h"

#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"

LightsModule::LightsModule(MemLabelId label) : flagsWord(0), rangeCurve(label), intensityCurve(label), tailWord(0), lightTemplate(0), ratio(0), maxLights(20), useRange(true), rangeMultiplier(1.0f)
{
    Reset();
}

void LightsModule::Reset()
{
    enabled = false;
    rangeCurve.Reset(kCurveFixedValue, 1.0f);
    intensityCurve.Reset(kCurveFixedValue, 1.0f);
    lightTemplate = 0;
    ratio = 0.0f;
    maxLights = 20;
    useRange = true;
    rangeMultiplier = 1.0f;
}
