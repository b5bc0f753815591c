// The procedural materials' places in the rest of the engine: the player
// loop's slot 84, the loading steps, renderer.material and the texture
// reloads. Each asks for the generation system first and does nothing
// without one, which in this configuration is always.

#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/ProceduralMaterial/ProceduralMaterial.h"
#include "Runtime/ProceduralMaterial/ProceduralTexture.h"
#include "Runtime/ProceduralMaterial/SubstanceSystem.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/SceneManager/PreloadManager.h"

namespace
{
constexpr int kSubstanceSlot = 84;

void SubstanceFrameUpdate()
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->Update(false);
}

bool SubstanceIsBusy()
{
    SubstanceSystem* system = GetSubstanceSystem();
    return system && system->IsBusy();
}

void SubstanceLoadingStep(bool integrationStep)
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->Update(integrationStep);
}

void SubstanceLoadStarted()
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->NoteLoadStarted();
}

void SubstanceWaitAfterLoad()
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->WaitForAll();
}

Material* InstanceProceduralMaterial(Material& shared)
{
    ProceduralMaterial* procedural = dynamic_pptr_cast<ProceduralMaterial>(&shared);
    return procedural ? ProceduralMaterial::CloneForInstance(*procedural) : nullptr;
}

void ReloadProceduralTextures(bool unload, bool reload) { ProceduralMaterial::ReloadAll(unload, reload); }

void StartProceduralMaterials(void*)
{
    GetPlayerLoopCallbacks().slots[kSubstanceSlot] = &SubstanceFrameUpdate;
    SetPreloadGenerationHooks(PreloadGenerationHooks{&SubstanceIsBusy, &SubstanceLoadingStep, &SubstanceLoadStarted});
    SetResourceLoadCompletionHook(&SubstanceWaitAfterLoad);
    SetMaterialInstanceFactory(&InstanceProceduralMaterial);
    TextureHooks hooks = GetTextureHooks();
    hooks.reloadProceduralTextures = &ReloadProceduralTextures;
    hooks.isProceduralTexture = &IsProceduralTexture;
    SetTextureHooks(hooks);
}

void StopProceduralMaterials(void*)
{
    PlayerLoopCallbacks& table = GetPlayerLoopCallbacks();
    if (table.slots[kSubstanceSlot] == &SubstanceFrameUpdate)
        table.slots[kSubstanceSlot] = nullptr;
    SetPreloadGenerationHooks(PreloadGenerationHooks{nullptr, nullptr, nullptr});
    SetResourceLoadCompletionHook(nullptr);
    SetMaterialInstanceFactory(nullptr);
    TextureHooks hooks = GetTextureHooks();
    hooks.reloadProceduralTextures = nullptr;
    hooks.isProceduralTexture = nullptr;
    SetTextureHooks(hooks);
}

RegisterRuntimeInitializeAndCleanup s_ProceduralMaterialLifetime(&StartProceduralMaterials, &StopProceduralMaterials, 1);
} // namespace

void RegisterProceduralMaterialModule()
{
    // Referenced by the module table so that the lifetime above is linked in.
}
