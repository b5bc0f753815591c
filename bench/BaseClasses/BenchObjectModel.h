#pragma once
// Starts the object model once for a benchmark executable as the engine
// start does: the memory manager's main thread, the runtime registry, the
// object model's classes (and those of the area being measured, when given)
// and the type indices. Baselines call it too, so that both sides allocate
// through the same, fully set-up allocators.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"

inline void StartObjectModelForBench(void (*registerAreaClasses)() = nullptr)
{
    static bool s_Started = false;
    if (s_Started)
        return;
    s_Started = true;
    MemoryManager::InitializeMainThread();
    ExecuteInitializations();
    RegisterGameObjectClasses();
    if (registerAreaClasses)
        registerAreaClasses();
    RegisterPseudoTypes();
    GetTypeRegistry().AssignTypeIndices();
    GetMessageHandler().SetBaseType(TypeOf<Object>());
    GetTypeRegistry().CallInitCallbacks();
    GetMessageHandler().Initialize();
}
