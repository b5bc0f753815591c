// The particle lights a culling pass gets: the lights module of every
// system whose renderer is visible in the scene and in the pass's layers.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemManager.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"

void ParticleSystemRenderer::GatherLights(void* cullingData)
{
    ExtraLightCallbackData& pass = *static_cast<ExtraLightCallbackData*>(cullingData);
    ParticleSystemManager* manager = GetParticleSystemManagerPtr();
    if (manager == nullptr)
        return;
    for (size_t i = 0; i < manager->GetActiveCount(); ++i)
    {
        ParticleSystem* system = manager->GetActive(i);
        if (system == nullptr || !system->GetModules().lights.enabled || system->GetGameObjectPtr() == nullptr)
            continue;
        const ParticleSystemRenderer* renderer = system->GetGameObject().QueryComponent<ParticleSystemRenderer>();
        if (renderer == nullptr || !renderer->IsVisibleInScene() || ((1u << renderer->GetLayer()) & pass.job->cullingMask) == 0)
            continue;
        // The lights follow the particles of the latest update.
        system->SyncJobs(false);
        system->GetModules().lights.GatherLights(pass);
    }
}
