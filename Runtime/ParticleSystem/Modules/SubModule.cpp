#include "Runtime/ParticleSystem/Modules/SubModule.h"

#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

SubModule::SubModule(MemLabelId label) : subEmitters(label)
{
    Reset();
}

void SubModule::Reset()
{
    enabled = false;
    subEmitters.clear();
}

int SubModule::GetSubEmitterPtrs(ParticleSystem** systems, int* kinds, int capacity) const
{
    int n = 0;
    for (const SubEmitterEntry& entry : subEmitters)
    {
        if (n >= capacity)
            break;
        ParticleSystem* system = dynamic_pptr_cast<ParticleSystem>(DereferenceInstanceID(entry.emitter));
        if (system == nullptr || system->GetGameObjectPtr() == nullptr || !system->GetGameObjectPtr()->IsActive())
            continue;
        bool duplicate = false;
        for (int k = 0; k < n; ++k)
            duplicate |= systems[k] == system;
        if (duplicate)
            continue;
        systems[n] = system;
        if (kinds)
            kinds[n] = entry.type;
        ++n;
    }
    return n;
}

void SubModule::RaiseEvents(ParticleSystemUpdateData&, ParticleArrays&, size_t, float) {}
