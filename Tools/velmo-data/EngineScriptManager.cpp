#include "Tools/velmo-data/EngineScriptManager.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Mono/MonoManager.h"

MonoManager* MakeEngineScriptManager(bool describesEngineScripts)
{
    if (!describesEngineScripts)
        return nullptr;
    MonoManager* manager =
        static_cast<MonoManager*>(Object::Produce(TypeOf<MonoManager>(), TypeOf<MonoManager>(), 0, kMemManager, kCreateObjectDefault));
    dynamic_array<core::string> names(kMemTempAlloc);
    for (const char* name : {"VelmoEngine.dll", "VelmoEngine.CoreModule.dll", "VelmoEngine.IMGUIModule.dll"})
        names.push_back(core::string(name));
    dynamic_array<int32_t> types(kMemTempAlloc);
    types.resize_initialized(names.size(), 0);
    manager->SetAssemblies(names, types);
    return manager;
}
