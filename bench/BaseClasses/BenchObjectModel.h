#pragma once
// Starts the object model once for a benchmark executable: the runtime
// registry, the object model's classes and the type indices.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"

inline void StartObjectModelForBench()
{
    static bool s_Started = false;
    if (s_Started)
        return;
    s_Started = true;
    ExecuteInitializations();
    RegisterGameObjectClasses();
    RegisterPseudoTypes();
    GetTypeRegistry().AssignTypeIndices();
    GetMessageHandler().SetBaseType(TypeOf<Object>());
    GetTypeRegistry().CallInitCallbacks();
    GetMessageHandler().Initialize();
}
