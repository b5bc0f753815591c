#include "Runtime/ParticleSystem/Modules/LightsModule.h"

#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

LightsModule::LightsModule(MemLabelId label)
    : ratio(0.0f), randomDistribution(true), useParticleColor(true), sizeAffectsRange(true), alphaAffectsIntensity(true), rangeCurve(label),
      intensityCurve(label), maxLights(20), ratioAccumulator(0.0f), activeLights(label), freeLights(label), templateData(nullptr), templateID(0)
{
    Reset();
}

LightsModule::~LightsModule()
{
    Release();
}

void LightsModule::Reset()
{
    enabled = false;
    ratio = 0.0f;
    randomDistribution = useParticleColor = sizeAffectsRange = alphaAffectsIntensity = true;
    rangeCurve.Reset(kCurveFixedValue, 1.0f);
    intensityCurve.Reset(kCurveFixedValue, 1.0f);
    maxLights = 20;
    ratioAccumulator = 0.0f;
    Release();
}

void LightsModule::Release()
{
    if (templateData != nullptr)
        templateData->Release();
    templateData = nullptr;
    templateID = 0;
    for (dynamic_array<SharedLightData*>* list : {&activeLights, &freeLights})
    {
        for (SharedLightData* l : *list)
            l->Release();
        list->clear();
    }
}

void LightsModule::ApplyClamps()
{
    ratio = ClampParticleFloat(ratio, 0.0f, 1.0f);
    rangeCurve.ClampNonNegative();
    intensityCurve.ClampNonNegative();
    maxLights = ClampParticleInt(maxLights, 0, 0x7FFFFFFF);
}

void LightsModule::AssignLights(ParticleArrays& ps, size_t first, size_t count)
{
    if (!ps.hasLightsBitset)
        return;
    const size_t end = ps.lightsBitset.Size();
    for (size_t i = first; i < end; ++i)
    {
        bool carries = false;
        if (randomDistribution)
            carries = ratio != 0.0f && random.NextFloat() <= ratio;
        else if (i < first + count)
        {
            ratioAccumulator += ratio;
            if (ratioAccumulator >= 1.0f)
            {
                carries = true;
                ratioAccumulator -= 1.0f;
            }
        }
        ps.lightsBitset.Set(i, carries);
    }
}

const ParticlePropertyName LightsModulePropertyBindings::kNames[10] = {
    {"LightsModule.enabled", true},
    {"LightsModule.ratio", false},
    {"LightsModule.randomDistribution", true},
    {"LightsModule.useParticleColor", true},
    {"LightsModule.sizeAffectsRange", true},
    {"LightsModule.alphaAffectsIntensity", true},
    {"LightsModule.rangeCurve.scalar", false},
    {"LightsModule.rangeCurve.minScalar", false},
    {"LightsModule.intensityCurve.scalar", false},
    {"LightsModule.intensityCurve.minScalar", false},
};

ParticleProperty LightsModulePropertyBindings::Resolve(ParticleSystem& system, int index)
{
    LightsModule& m = system.GetModules().lights;
    switch (index)
    {
    case 0: return ParticleProperty::Bool(m.enabled);
    case 1: return ParticleProperty::Float(m.ratio, 0.0f, 1.0f);
    case 2: return ParticleProperty::Bool(m.randomDistribution);
    case 3: return ParticleProperty::Bool(m.useParticleColor);
    case 4: return ParticleProperty::Bool(m.sizeAffectsRange);
    case 5: return ParticleProperty::Bool(m.alphaAffectsIntensity);
    case 6:
    case 7: return ParticleProperty::CurvePart(m.rangeCurve, index - 6, 0.0f);
    case 8:
    case 9: return ParticleProperty::CurvePart(m.intensityCurve, index - 8, 0.0f);
    default: return ParticleProperty::None();
    }
}

void LightsModule::Prepare(ParticleSystemUpdateData&) {}
void LightsModule::Update(ParticleSystemUpdateData&, ParticleArrays&, size_t) {}
