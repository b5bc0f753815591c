/*
 * Keeps one lazily created record of module callback lists and runs the module registrations once
 * for it. The registration function has to be set before RegisterModulesOnce, which reads the
 * pointer only on its first full run; a null pointer skips that step.
 */
#include "Runtime/Callbacks/ModuleCallbacks.h"

#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Callbacks/RuntimeStatic.h"

namespace
{
RuntimeStatic<ModuleCallbacks> s_ModuleCallbacks("ModuleCallbacks", "ModuleCallbacks", kMemManager, 16,
                                                 kRuntimeStaticCreateOnFirstUse, 0);

ModuleRegistrationFunction s_ModuleRegistration = nullptr;

void CoreModuleInitialize() {}
void CoreModuleReserved() {}
void CoreModuleCleanup() {}
} // namespace

ModuleCallbacks& GetModuleCallbacks()
{
    // The record's members clear themselves; a failed allocation has been
    // reported by the memory manager as out of memory.
    return *s_ModuleCallbacks.EnsureCreated();
}

void SetModuleRegistrationFunction(ModuleRegistrationFunction function)
{
    s_ModuleRegistration = function;
}

void RegisterModulesOnce(ModuleCallbacks& callbacks)
{
    if (callbacks.modulesRegistered)
        return;
    if (s_ModuleRegistration != nullptr)
        s_ModuleRegistration();
    // Runs after the registrations so that entries they add to the runtime registry are included,
    // and before afterRegistration so that its callbacks find the initialisations done.
    ExecuteInitializations();
    callbacks.afterRegistration.Invoke(callbacks);
    callbacks.modulesRegistered = true;
}

void RegisterCoreModule()
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    callbacks.initialize.Register(&CoreModuleInitialize);
    callbacks.reserved.Register(&CoreModuleReserved);
    callbacks.cleanup.Register(&CoreModuleCleanup);
}
