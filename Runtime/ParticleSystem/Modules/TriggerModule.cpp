#include "Runtime/ParticleSystem/Modules/TriggerModule.h"

#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"

TriggerModule::TriggerModule(MemLabelId label) : reservedWords{0, 0, 0}
{
    Reset();
}

void TriggerModule::Reset()
{
    enabled = false;
    for (int32_t& a : actions)
        a = 0;
    for (int32_t& c : colliders)
        c = 0;
}

void TriggerModule::Update(ParticleSystemUpdateData&, ParticleArrays&, size_t) {}
