/*
 * Brings up the engine core for a host that runs scripts, creates its MonoManager and shuts the
 * core down again. StartScriptHostEngine has to come first, since CreateScriptHostMonoManager
 * produces an object of a type registered there; StopScriptHostEngine comes last.
 */
#include "Managed/ScriptHostStartup/ScriptHostStartup.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Transform/Transform.h"

void StartScriptHostEngine(void (*registerMore)())
{
    ExecuteInitializations();
    InitializeObjectRegistry();
    RegisterGameObjectClasses();
    RegisterTransformClasses();
    RegisterGameManagerClasses();
    Behaviour::RegisterClass();
    DelayedCallManager::RegisterClass();
    TimeManager::RegisterClass();
    NamedObject::RegisterClass();
    TextAsset::RegisterClass();
    MonoScript::RegisterClass();
    MonoManager::RegisterClass();
    RegisterMonoBehaviourClass();
    // A host adds its own classes here, while registration is still open: the type indices are
    // assigned just below, over what is registered by then.
    if (registerMore)
        registerMore();
    RegisterPseudoTypes();
    GetTypeRegistry().AssignTypeIndices();
    GetMessageHandler().SetBaseType(TypeOf<Object>());
    InitGameManagerTypes();
    GetTypeRegistry().CallInitCallbacks();
    GetTypeRegistry().CallPostInitCallbacks();
    GetMessageHandler().Initialize();
    RegisterGameObjectUtilityHooks();
    InstallScriptingObjectHooks();
}

MonoManager* CreateScriptHostMonoManager(const char* const* assemblies, int count)
{
    MonoManager* manager =
        static_cast<MonoManager*>(Object::Produce(TypeOf<MonoManager>(), TypeOf<MonoManager>(), 0, kMemManager, kCreateObjectDefault));
    dynamic_array<core::string> names(kMemTempAlloc);
    // A null entry ends the list early: {"A.dll", null, "B.dll"} with a count of 3 gives only
    // "A.dll".
    for (int i = 0; i < count && assemblies[i]; ++i)
        names.push_back(core::string(assemblies[i]));
    dynamic_array<int32_t> types(kMemTempAlloc);
    // SetAssemblies takes the two arrays side by side, so there is one type, 0, for each name
    // kept.
    types.resize_initialized(names.size(), 0);
    manager->SetAssemblies(names, types);
    manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
    return manager;
}

void StopScriptHostEngine()
{
    // Mirrors the start: the types' cleanup callbacks run first, and ExecuteCleanup, the
    // counterpart of the very first call, runs last.
    GetTypeRegistry().CallCleanupCallbacks();
    ExecuteCleanup();
}
