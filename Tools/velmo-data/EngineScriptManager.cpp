#include "Tools/velmo-data/EngineScriptManager.h"

#include "Managed/VelmoEngine/VelmoEngineAssembly.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Mono/MonoManager.h"

MonoManager* MakeEngineScriptManager(bool describesEngineScripts)
{
    if (!describesEngineScripts)
        return nullptr;
    MonoManager* manager =
        static_cast<MonoManager*>(Object::Produce(TypeOf<MonoManager>(), TypeOf<MonoManager>(), 0, kMemManager, kCreateObjectDefault));
    dynamic_array<core::string> names(kMemTempAlloc);
    // Every engine assembly: the engine's class records ask for the classes
    // of each module once the scripts open.
    for (int i = 0; i < kVelmoEngineAssemblyCount; ++i)
        names.push_back(core::string(kVelmoEngineAssemblyNames[i]));
    dynamic_array<int32_t> types(kMemTempAlloc);
    types.resize_initialized(names.size(), 0);
    manager->SetAssemblies(names, types);
    return manager;
}
