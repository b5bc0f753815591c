#include "Runtime/ParticleSystem/Modules/TriggerModule.h"

#include "Runtime/ParticleSystem/ParticleSystem.h"

TriggerModule::TriggerModule(MemLabelId label) : inside(kTriggerKill), outside(kTriggerIgnore), enter(kTriggerIgnore), exit(kTriggerIgnore), radiusScale(1.0f)
{
    Reset();
}

void TriggerModule::Reset()
{
    enabled = false;
    inside = kTriggerKill;
    outside = enter = exit = kTriggerIgnore;
    radiusScale = 1.0f;
}

void TriggerModule::ApplyClamps()
{
    for (int32_t* a : {&inside, &outside, &enter, &exit})
        *a = ClampParticleInt(*a, 0, 2);
    radiusScale = ClampParticleFloat(radiusScale, 0.0001f, kParticleUnbounded);
}

const ParticlePropertyName TriggerModulePropertyBindings::kNames[2] = {
    {"TriggerModule.enabled", true},
    {"TriggerModule.radiusScale", false},
};

ParticleProperty TriggerModulePropertyBindings::Resolve(ParticleSystem& system, int index)
{
    TriggerModule& m = system.GetModules().trigger;
    if (index == 0)
        return ParticleProperty::Bool(m.enabled);
    if (index == 1)
        return ParticleProperty::Float(m.radiusScale, 0.0001f, kParticleUnbounded);
    return ParticleProperty::None();
}

void TriggerModule::Update(ParticleSystemUpdateData&, ParticleArrays&, size_t, float) {}
