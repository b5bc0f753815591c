#pragma once
// Optional engine modules hook their start-up and shut-down work into one
// process-wide record of callback lists through their registration
// functions. The player runs the registrations once, the initialise list
// during the engine start without graphics and the clean-up list during
// shut-down. Main thread only.

#include "Runtime/Callbacks/CallbackArray.h"

struct ModuleCallbacks;

typedef void (*ModuleRegistrationFunction)();

struct ModuleCallbacks
{
    CallbackArray initialize;                           // engine start without graphics
    CallbackArray reserved;                             // registered by every module, never run
    CallbackArray cleanup;                              // engine shut-down
    CallbackArray1<ModuleCallbacks&> afterRegistration; // once, right after the registrations
    bool modulesRegistered = false;
};

// The record, made (cleared, label "Manager") on first call and freed by the
// runtime clean-up.
ModuleCallbacks& GetModuleCallbacks();

// Sets the function that runs every module's registration function (the
// scripting bridge installs it before the engine starts).
void SetModuleRegistrationFunction(ModuleRegistrationFunction function);

// Once per record: the module registrations, then the runtime
// initialisations, then afterRegistration with the record.
void RegisterModulesOnce(ModuleCallbacks& callbacks);

// The engine core's own registration: three callbacks that have nothing to
// do, on the first three lists.
void RegisterCoreModule();
