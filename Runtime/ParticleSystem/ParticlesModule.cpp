/*
 * Connects the particle system to the engine's start-up, player loop and shutdown. Module
 * callbacks and class initialisation both lead to the same interface object, so creating and
 * releasing it tolerate being called twice. Class clean-up detaches the update functions before it
 * destroys the manager they belong to.
 */
#include "Runtime/ParticleSystem/ParticlesModule.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Callbacks/ModuleCallbacks.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemManager.h"
#include "Runtime/ParticleSystem/ParticleSystemPropertyBinding.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/Serialize/TypeTreeReader.h"

void IParticleSystem::SyncAllParticleJobs()
{
    if (ParticleSystemManager* manager = GetParticleSystemManagerPtr())
        manager->SyncAllJobs();
}

namespace
{
// Runs back to back the two update steps that the player loop otherwise calls from separate slots.
void RunAfterSceneLoad()
{
    ParticleSystemManager::UpdateAllSystems();
    ParticleSystemManager::EndUpdateAllSystems();
}

// Reached from the module callback and from class initialisation; whichever comes first makes the
// object, and the null test keeps the second from replacing and leaking it.
void CreateModuleInterface()
{
    if (GetIParticleSystem() == nullptr)
        SetIParticleSystem(VELMO_NEW(IParticleSystem, kMemParticles));
}

// Clearing the published pointer lets the second of the two clean-up paths find null instead of
// deleting the object again.
void ReleaseModuleInterface()
{
    if (IParticleSystem* module = GetIParticleSystem())
    {
        VELMO_DELETE(module, kMemParticles);
        SetIParticleSystem(nullptr);
    }
}

void NothingToDo() {}
} // namespace

// The manager is created before the loop slots and the level-load callback are set, so no update
// can be called through them before it exists.
void ParticleSystem::InitializeClass()
{
    TypeTreeReader::RegisterRenamedField("ParticleSystem", "speed", "simulationSpeed");
    CreateParticleSystemManager();
    CreateModuleInterface();
    RegisterParticleSystemPropertyBinding();
    RegisterShapeMeshMessages();
    RegisterParticleTransformSystems();
    PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
    loop.slots[ParticleSystemManager::kUpdateSlot] = &ParticleSystemManager::UpdateAllSystems;
    loop.slots[ParticleSystemManager::kEndUpdateSlot] = &ParticleSystemManager::EndUpdateAllSystems;
    CallbackArray& loaded = GetEngineCallbacks().postLevelLoad;
    // Keeps a repeated initialisation from running the update twice after each load.
    if (!loaded.IsRegistered(&RunAfterSceneLoad))
        loaded.Register(&RunAfterSceneLoad);
}

void ParticleSystem::CleanupClass()
{
    PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
    // A slot is emptied only while it still holds this module's function, so a function that
    // something else has put there survives.
    if (loop.slots[ParticleSystemManager::kUpdateSlot] == &ParticleSystemManager::UpdateAllSystems)
        loop.slots[ParticleSystemManager::kUpdateSlot] = nullptr;
    if (loop.slots[ParticleSystemManager::kEndUpdateSlot] == &ParticleSystemManager::EndUpdateAllSystems)
        loop.slots[ParticleSystemManager::kEndUpdateSlot] = nullptr;
    GetEngineCallbacks().postLevelLoad.Unregister(&RunAfterSceneLoad);
    UnregisterParticleTransformSystems();
    CleanupParticleSystemPropertyBinding();
    DestroyParticleSystemManager();
    ReleaseModuleInterface();
}

void RegisterParticleSystemModule()
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    callbacks.reserved.Register(&NothingToDo);
    callbacks.initialize.Register(&CreateModuleInterface);
    callbacks.cleanup.Register(&ReleaseModuleInterface);
}

void RegisterParticleSystemClasses()
{
    ParticleSystem::RegisterClass();
    RegisterParticleSystemRendererClass();
}
