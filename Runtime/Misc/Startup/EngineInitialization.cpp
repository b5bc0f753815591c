#include "Runtime/Misc/Startup/EngineInitialization.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "Modules/Audio/Public/IAudio.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Callbacks/ModuleCallbacks.h"
#include "Runtime/Callbacks/ModuleInterfaces.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GfxDevice/FrameTimingManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/Player/PlayerLoopSlots.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/Startup/Registration/RegisterAllClasses.h"
#include "Runtime/Misc/Startup/StartupServices.h"
#include "Runtime/Mono/Bindings/ObjectBindings.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingSupport.h"
#include "Runtime/Persistent/LoadedObjectAwakeQueue.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Graphics/TemporaryRenderTexturePool.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/SceneManager/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Mono/ScriptingModuleCalls.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Persistent/PersistentManager.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/SceneManager/AsyncOperation.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/SceneManager/PreloadData.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/Serialize/SafeReadConverters.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "Runtime/TextRendering/ITextRendering.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Utilities/EngineVersion.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"
#include "Runtime/GfxDevice/ComputeSkinning.h"

#ifndef VELMO_BUILD_CHANGESET
#define VELMO_BUILD_CHANGESET "0"
#endif

namespace
{
bool s_GraphicsInitialized = false;

// The start-up loading of the global managers, over the path-name
// persistent manager.
class PersistentManagerLoading : public IManagerLoadingHooks
{
public:
    int32_t GetInstanceIDFromPathAndLocalID(const core::string& path, int64_t localID) override
    {
        PathNamePersistentManager* manager = GetPathNamePersistentManager();
        return manager ? manager->GetInstanceIDFromPathAndLocalID(path, localID) : 0;
    }

    bool GetPreloadAssetInstanceIDs(Object& preloadData, dynamic_array<int32_t>& out) override
    {
        PreloadData* preload = dynamic_pptr_cast<PreloadData>(&preloadData);
        if (!preload)
            return false;
        out.clear();
        out.reserve(preload->m_Assets.size());
        for (const PPtr<Object>& asset : preload->m_Assets)
            out.push_back(asset.GetInstanceID());
        return true;
    }

    void LoadObjectsByInstanceID(int32_t* instanceIDs, int count) override
    {
        if (PersistentManager* manager = GetPersistentManager())
            manager->LoadObjectsByInstanceID(instanceIDs, count, nullptr, true);
    }

    int LoadFileCompletely(const core::string& path) override
    {
        PersistentManager* manager = GetPersistentManager();
        return manager && manager->LoadWholeFile(path) ? 0 : 1;
    }
};

PersistentManagerLoading s_ManagerLoading;

const TypeRecord* FindTypeOrPlaceholder(int persistentTypeID)
{
    return GetTypeRegistryPtr() ? GetTypeRegistry().GetTypeByPersistentIDOrPlaceholder(persistentTypeID) : nullptr;
}

const TypeRecord* FindTypeByID(int persistentTypeID)
{
    return GetTypeRegistryPtr() ? FindTypeByPersistentID(persistentTypeID) : nullptr;
}

void DerivedClassNames(const char* className, dynamic_array<const char*>& names)
{
    const TypeRecord* type = GetTypeRegistryPtr() ? FindTypeByName(className) : nullptr;
    if (!type)
        return;
    dynamic_array<const TypeRecord*> derived(kMemTempAlloc);
    GetTypeRegistry().FindAllDerivedTypes(type, derived, kFindAllDerivedTypes);
    for (const TypeRecord* record : derived)
        names.push_back(record->className);
}

int ScriptExecutionOrderOf(MonoBehaviour& behaviour)
{
    MonoScript* script = dynamic_pptr_cast<MonoScript>(Object::IDToPointer(behaviour.GetScriptInstanceID()));
    return script ? script->GetExecutionOrder() : 0;
}

// The disable notifications of the script objects left once the scene
// hierarchies are gone: ascending execution order, discovery order kept
// among equals, each behaviour resolved again before its call (an earlier
// one may have destroyed it).
void DisableRemainingScriptObjects()
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    FindInstanceIDsOfType(TypeOf<MonoBehaviour>(), ids);
    std::vector<std::pair<int, int32_t> > ordered;
    ordered.reserve(ids.size());
    for (int32_t id : ids)
        if (MonoBehaviour* behaviour = dynamic_pptr_cast<MonoBehaviour>(Object::IDToPointer(id)))
            ordered.emplace_back(ScriptExecutionOrderOf(*behaviour), id);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const std::pair<int, int32_t>& a, const std::pair<int, int32_t>& b) { return a.first < b.first; });
    for (const std::pair<int, int32_t>& entry : ordered)
    {
        MonoBehaviour* behaviour = dynamic_pptr_cast<MonoBehaviour>(Object::IDToPointer(entry.second));
        if (behaviour && !behaviour->IsAddedToManager())
            behaviour->CallScriptableObjectDisable();
    }
}

// The scripting layer's parts of object loading, copying and ordering.
bool BehaviourExecutionOrder(Object& object, int& order)
{
    MonoBehaviour* behaviour = dynamic_pptr_cast<MonoBehaviour>(&object);
    if (!behaviour || !behaviour->GetScriptCache())
        return false;
    order = behaviour->GetScriptCache()->executionOrder;
    return true;
}

void* ExchangeSerializationContext(void* context)
{
    void* previous = GetSerializationThreadLocal();
    SetSerializationThreadLocal(context);
    return previous;
}

void CloneScript(Object& copy, Object& source)
{
    MonoBehaviour* to = dynamic_pptr_cast<MonoBehaviour>(&copy);
    MonoBehaviour* from = dynamic_pptr_cast<MonoBehaviour>(&source);
    if (to && from)
        to->CopyScriptFrom(*from);
}

// A static method by assembly, namespace, class and name, found in the class
// or its ancestors; false when the class or the method is missing. An
// exception is logged by the invocation.
bool InvokeStaticScriptMethod(const char* assembly, const char* nameSpace, const char* className, const char* methodName)
{
    ScriptingClassPtr klass = ScriptingClassFromAssembly(assembly, nameSpace, className);
    ScriptingMethodPtr method = klass ? ScriptingFindMethodByName(klass, methodName) : nullptr;
    if (!method)
        return false;
    ScriptingInvocation invocation(method);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    return true;
}

const AwakeQueueScriptingHooks s_AwakeQueueScripting = { &GetLoadCategory, &GetObjectOrder, &ExchangeSerializationContext };

void* PreloadThreadDomain() { return ScriptingGetDomain(); }
void AttachPreloadThread(void* domain) { ScriptingThreadAttachScope::Enter(static_cast<ScriptingDomainPtr>(domain)); }
void DetachPreloadThread()
{
    if (ScriptingThreadPtr thread = ScriptingThreadCurrent())
        ScriptingThreadDetach(thread);
}
const PreloadThreadScriptingHooks s_PreloadThreadScripting = { &PreloadThreadDomain, &AttachPreloadThread, &DetachPreloadThread };

// A core-module static method without arguments, once the scripts are
// loaded; an exception is logged by the invocation.
void InvokeCoreStaticMethod(ScriptingMethodPtr CoreModuleScriptingClasses::*member)
{
    if (!GetMonoManager())
        return;
    CoreModuleScriptingClasses* core = GetCoreModuleScriptingClasses();
    ScriptingMethodPtr method = core ? core->*member : nullptr;
    if (!method)
        return;
    ScriptingInvocation invocation(method);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

// The player-loop slot of the fixed phase that runs the work other threads
// posted to the main thread's synchronization context.
const int kSynchronizationContextPlayerLoopSlot = 49;
void ExecuteSynchronizationContextTasks()
{
    InvokeCoreStaticMethod(&CoreModuleScriptingClasses::velmoSynchronizationContext_ExecuteTasks);
}

// The player-loop slot after the fixed phase that sends the mouse messages
// to the objects under the pointer, in play mode when the build says its
// scripts use them. Cameras rendering into textures are skipped (1).
const int kMouseEventsPlayerLoopSlot = 56;
void SendScriptMouseEvents()
{
    if (!GetMonoManager() || !PlayerLoopIsInPlayMode())
        return;
    BuildSettings* build = GetBuildSettingsPtr();
    if (!build || !build->usesOnMouseEvents)
        return;
    CoreModuleScriptingClasses* core = GetCoreModuleScriptingClasses();
    ScriptingMethodPtr method = core ? core->sendMouseEvents_DoSendMouseEvents : nullptr;
    if (!method)
        return;
    ScriptingInvocation invocation(method);
    invocation.AddInt(1);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

// The player-loop hook of slot 75 that runs the scripts' before-render
// callbacks (Application.onBeforeRender).
void InvokeManagedBeforeRender()
{
    InvokeCoreStaticMethod(&CoreModuleScriptingClasses::application_InvokeOnBeforeRender);
}

// The caches that hold objects give them up before the clean-up destroys the
// rest: the text meshes, and every temporary render texture, handed out or
// free (they carry the keep mark, which the first pass over the objects
// passes by, and the pool would go on listing them).
void ReleaseCachedObjects()
{
    if (TextRendering::ITextRendering* text = GetTextRenderingInterface())
        text->ClearTextMeshCache();
    if (TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool())
        pool->Cleanup();
}

void InstallScriptingServices()
{
    InstallScriptingObjectHooks();
    SetAwakeQueueScriptingHooks(&s_AwakeQueueScripting);
    SetBehaviourExecutionOrderFunction(&BehaviourExecutionOrder);
    SetCloneScriptFunction(&CloneScript);
    InstallAddScriptComponentByName();
    SetInvokeStaticScriptMethodFunction(&InvokeStaticScriptMethod);
    SetCleanupScriptObjectsFunction(&DisableRemainingScriptObjects);
    SetReleaseCachedObjectsFunction(&ReleaseCachedObjects);
    SetPreloadThreadScriptingHooks(&s_PreloadThreadScripting);
    SetInvokeCompletionEventFunction(&InvokeAsyncOperationCompletionEvent);
    GetPlayerLoopCallbacks().slots[kSynchronizationContextPlayerLoopSlot] = &ExecuteSynchronizationContextTasks;
    GetPlayerLoopCallbacks().slots[kMouseEventsPlayerLoopSlot] = &SendScriptMouseEvents;
    GetPlayerLoopCallbacks().managedBeforeRender = &InvokeManagedBeforeRender;
}

void RemoveScriptingServices()
{
    PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
    if (loop.slots[kSynchronizationContextPlayerLoopSlot] == &ExecuteSynchronizationContextTasks)
        loop.slots[kSynchronizationContextPlayerLoopSlot] = nullptr;
    if (loop.slots[kMouseEventsPlayerLoopSlot] == &SendScriptMouseEvents)
        loop.slots[kMouseEventsPlayerLoopSlot] = nullptr;
    if (loop.managedBeforeRender == &InvokeManagedBeforeRender)
        loop.managedBeforeRender = nullptr;
    SetInvokeCompletionEventFunction(nullptr);
    SetPreloadThreadScriptingHooks(nullptr);
    SetReleaseCachedObjectsFunction(nullptr);
    SetCleanupScriptObjectsFunction(nullptr);
    SetInvokeStaticScriptMethodFunction(nullptr);
    SetAddScriptComponentByNameFunction(nullptr);
    SetCloneScriptFunction(nullptr);
    SetBehaviourExecutionOrderFunction(nullptr);
    SetAwakeQueueScriptingHooks(nullptr);
}

// A level change's steps that belong to the layers above the scene manager.
void WaitForGfxDeviceJobs()
{
    if (HasGfxDevice())
        GfxDeviceWaitOnPendingJobFences();
}

void ReleaseUnusedRenderTextures()
{
    if (TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool())
        pool->DestroyUnused(0);
    if (HasGfxDevice())
        GetGfxDevice().InvalidateState();
}

void ReapplyQualitySettings()
{
    if (QualitySettings* quality = GetQualitySettingsPtr())
        quality->ApplySettings(-1, false);
}

void AudioBeforeLevelUnload()
{
    if (IAudio* audio = GetIAudio())
        audio->BeforeLevelUnload();
}

LevelChangeServices MakeLevelChangeServices()
{
    LevelChangeServices services;
    services.beforeLevelUnload = &AudioBeforeLevelUnload;
    services.waitForGfxDeviceJobs = &WaitForGfxDeviceJobs;
    services.releaseUnusedRenderTextures = &ReleaseUnusedRenderTextures;
    services.collectManagedHeap = &ScriptingGCCollect;
    services.reapplyQualitySettings = &ReapplyQualitySettings;
    return services;
}

// The object model's services that the layers above it provide, installed
// once the classes are registered and indexed.
void InstallObjectModelServices()
{
    SetLevelChangeServices(MakeLevelChangeServices());
    SetQualityLevelQuery(&GetCurrentQualityLevelForPlatform);
    SetPersistentTypeLookup(&FindTypeByID, &FindTypeOrPlaceholder);
    SetDerivedClassNamesFunction(&DerivedClassNames);
    SetManagerLoadingHooks(&s_ManagerLoading);
    RegisterGameObjectUtilityHooks();
    InstallScriptingServices();
}

void RemoveObjectModelServices()
{
    SetLevelChangeServices(LevelChangeServices());
    SetQualityLevelQuery(nullptr);
    if (GetManagerLoadingHooks() == &s_ManagerLoading)
        SetManagerLoadingHooks(nullptr);
    RemoveScriptingServices();
    SetDerivedClassNamesFunction(nullptr);
    SetPersistentTypeLookup(nullptr, nullptr);
}
}

const char* GetFullEngineVersionText()
{
    // Static storage, not an engine string: the text outlives the engine's
    // allocators, which are torn down at cleanup. The build identifier is
    // twelve lower-case hexadecimal digits: twelve zeros when the build had
    // no changeset to give.
    static const char* const s_Text = [] {
        static char text[64];
        char id[13] = "000000000000";
        const char* changeset = VELMO_BUILD_CHANGESET;
        bool valid = std::strlen(changeset) == 12;
        for (int i = 0; valid && i < 12; ++i)
            valid = (changeset[i] >= '0' && changeset[i] <= '9') || (changeset[i] >= 'a' && changeset[i] <= 'f');
        if (valid)
            std::memcpy(id, changeset, 12);
        std::snprintf(text, sizeof(text), "3042.7.5k2 (%s)", id);
        return text;
    }();
    return s_Text;
}

const char* GetEngineVersionWithChangeset() { return GetFullEngineVersionText(); }

bool IsEngineGraphicsInitialized()
{
    return s_GraphicsInitialized;
}

bool InitializeEngineNoGraphics()
{
    SetMainThreadID();
    StartBatchDeleteThread();

    RegisterAllClasses();
    // Classes beyond the engine's own (a test's, a plug-in's).
    if (GetStartupServices().registerExtraClasses)
        GetStartupServices().registerExtraClasses();
    GetTypeRegistry().AssignTypeIndices();
    InstallObjectModelServices();

    CreateObjectOrderTable();
    CreateManagedAttributeManager();
    CreateAsyncReadManager();
    GetMessageHandler().SetBaseType(TypeOf<Object>());
    InitGameManagerTypes();

    ModuleCallbacks& modules = GetModuleCallbacks();
    RegisterModulesOnce(modules);
    modules.initialize.Invoke();

    InitScreenManager();
    GetTypeRegistry().CallInitCallbacks();
    RegisterPlayerLoopCallbacks();
    return true;
}

// The device's built-in compute shaders come from the built-in resources.
static BuiltinComputeShader* FetchBuiltinComputeShader(GfxDevice& device, const char* name)
{
    BuiltinResourceManager* builtins = GetBuiltinResourceManager();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    if (builtins == nullptr || !builtins->ReadStoredResource(nullptr, name, bytes))
        return nullptr;
    return CreateBuiltinComputeShader(device, bytes.data(), bytes.size());
}

bool InitializeEngineGraphics()
{
    if (s_GraphicsInitialized)
        return true;
    ConsolePrint("Initialize engine version: %s\n", GetEngineVersionWithChangeset());

    const StartupServices& services = GetStartupServices();
    CreateFrameTimingManager();
    InitializeJobSystem();
    if (services.initializeGraphicsState)
        services.initializeGraphicsState();
    // The global shader properties: passes drawn outside a camera (overlay
    // canvases, GUI, splash) and camera canvases read their depth test there.
    CreateGlobalPassContext();
    GetTypeRegistry().CallPostInitCallbacks();
    GetMessageHandler().Initialize();
    if (BuiltinResourceManager* builtins = GetBuiltinResourceManager())
        builtins->InitializeResources();
    SetBuiltinComputeShaderFetcher(&FetchBuiltinComputeShader);

    s_GraphicsInitialized = true;
    GetEngineCallbacks().initializedEngineGraphics.Invoke();
    return true;
}

bool CleanupEngineGraphics()
{
    if (!s_GraphicsInitialized)
        return true;
    if (GetStartupServices().cleanupGraphicsState)
        GetStartupServices().cleanupGraphicsState();
    if (BuiltinResourceManager* builtins = GetBuiltinResourceManager())
        builtins->DestroyAllResources();
    // The error shader's runtime form outlives the shader (every shader
    // that fell back shares it); the next graphics start sets up anew.
    Shader::UnloadDefaultShaders();
    DestroyGlobalPassContext();
    DestroyFrameTimingManager();
    s_GraphicsInitialized = false;
    return true;
}

void ShutdownEngine()
{
    if (HasGfxDevice())
    {
        GfxDeviceWaitOnPendingJobFences();
        GetGfxDevice().FlushCommands();
    }

    // No frame may run on slots whose managers are about to go.
    UnregisterPlayerLoopCallbacks();
    CleanupAllObjects();

    DestroyManagedAttributeManager();
    DestroyObjectOrderTable();
    GetMessageHandler().Cleanup();
    GetTypeRegistry().CallCleanupCallbacks();

    ModuleCallbacks& modules = GetModuleCallbacks();
    RegisterModulesOnce(modules);
    modules.cleanup.Invoke();

    CleanupEngineGraphics();
    StopBatchDeleteThread();
    ReleaseScreenManager();
    RemoveObjectModelServices();
    ShutdownJobSystemThreads();
}
