// The particle lights a culling pass gets: the lights module of every
// system whose renderer the pass's camera sees. Seen, not playing: a system
// that a script steps with Simulate is paused and out of the manager's list,
// yet its particles, and the lights they carry, are on screen.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"

void ParticleSystemRenderer::GatherLights(void* cullingData)
{
    ExtraLightCallbackData& pass = *static_cast<ExtraLightCallbackData*>(cullingData);
    if (pass.results == nullptr)
        return;
    const CullingResults& results = *pass.results;
    // The scene's static and dynamic nodes; the intermediate renderers of
    // lists 2 and 3 are never particle renderers.
    for (int l = 0; l < 2; ++l)
    {
        const RendererCullingList& list = results.rendererLists[l];
        const VisibleIndices& visible = results.visible[l];
        for (int i = 0; i < visible.count; ++i)
        {
            const int32_t index = visible.indices[static_cast<size_t>(i)];
            if (list.nodes == nullptr || index < 0 || index >= list.count)
                continue;
            const RenderSceneNode& node = list.nodes[index];
            if (node.renderer == nullptr || (node.flags & RenderSceneNode::kRemovedWhileLocked) != 0 ||
                node.renderer->GetRendererType() != kRendererParticleSystem)
                continue;
            const ParticleSystemRenderer& renderer = *static_cast<const ParticleSystemRenderer*>(static_cast<const Renderer*>(node.renderer));
            GameObject* go = renderer.GetGameObjectPtr();
            ParticleSystem* system = go != nullptr ? go->QueryComponent<ParticleSystem>() : nullptr;
            if (system == nullptr || !system->GetModules().lights.enabled)
                continue;
            // The lights follow the particles of the latest update.
            system->SyncJobs(false);
            system->GetModules().lights.GatherLights(pass);
        }
    }
}

void RegisterParticleLightsCallback()
{
    CallbackArray1<void*>& list = GetEngineCallbacks().extraLightsForCulling;
    if (!list.IsRegistered(&ParticleSystemRenderer::GatherLights))
        list.Register(&ParticleSystemRenderer::GatherLights);
}

void UnregisterParticleLightsCallback() { GetEngineCallbacks().extraLightsForCulling.Unregister(&ParticleSystemRenderer::GatherLights); }
