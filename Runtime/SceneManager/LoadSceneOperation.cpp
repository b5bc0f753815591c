/*
 * Loads one scene in two halves and adds it to the current level or puts it in that level's place.
 * Perform reads the objects into the persistent manager's queue, IntegrateTimeSliced holds
 * activation back until the lighting is ready, and IntegrateMainThread takes the objects out of
 * the queue and wakes them. An additive load goes straight to AwakeScene; the other modes go
 * through ActivateSingle, which calls UnloadCurrentLevel before the awakening and PostLevelLoad
 * after it. The lighting service and the level-change services are process-wide and optional, so
 * their entries are tested before use.
 */
#include "Runtime/SceneManager/LoadSceneOperation.h"

#include <atomic>
#include <set>

#include "Runtime/AssetBundleManager/AssetBundle.h"
#include "Runtime/AssetBundleManager/AssetBundleManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Callbacks/LogMessageOnce.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Persistent/LoadedObjectAwakeQueue.h"
#include "Runtime/Persistent/PersistentManager.h"
#include "Runtime/SceneManager/PreloadData.h"
#include "Runtime/SceneManager/RuntimeInitializeOnLoadManager.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/PlatformBridge.h"
#include "Runtime/Utilities/Word.h"

// Scripts take the loaded scene's build index as its parameter.
MessageIdentifier kLevelWasLoaded("OnLevelWasLoaded", MessageIdentifier::kSendToScripts, GetPseudoType(kPseudoTypeInt));

namespace
{
// Hide flag 4 is object flag bit 15, the keep mark.
const int kKeepMarkHideFlag = 1 << 2;
// Delayed calls that run after a level load.
const int kRunAfterLevelLoad = 16;

bool HasKeepMark(const Object& object)
{
    return (object.GetHideFlags() & kKeepMarkHideFlag) != 0;
}

// Read on the preload thread as well as the main thread.
std::atomic<const SceneLightingService*> s_Lighting{nullptr};
}

static LevelChangeServices s_LevelChangeServices;

// The lightmap settings among the objects the load has read, or null.
Object* LoadSceneOperation::FindLoadedLightmapSettings()
{
    PersistentManager* pm = GetPersistentManager();
    const TypeRecord* type = GetGameManagerTable().types[kLightmapSettings];
    if (pm == nullptr || type == nullptr)
        return nullptr;
    Object* found = nullptr;
    // The lock covers both the list of ids and the lookups made from it. The IsOwnObject test
    // skips ids that are not this operation's, so another load's settings are not picked up.
    pm->Lock();
    dynamic_array<SInt32> ids(kMemTempAlloc);
    pm->CollectQueuedObjectIDs(ids);
    for (SInt32 id : ids)
        if (Object* object = IsOwnObject(id) ? pm->GetReadQueuedObject(id) : nullptr; object && object->IsDerivedFrom(type))
        {
            found = object;
            break;
        }
    pm->Unlock();
    return found;
}

void SetSceneLightingService(const SceneLightingService* service)
{
    // Only the pointer is kept, so the service must stay alive for as long as loads can run.
    s_Lighting.store(service);
}

LoadSceneOperation::LoadSceneOperation(RuntimeScene* scene, const core::string& levelPath, int mode, bool mustCompleteNextFrame)
    : LoadOperation(kMemFile, false),
      m_Scene(scene),
      m_LevelPath(levelPath),
      m_Mode(mode),
      m_AllowSceneActivation(true),
      m_ActivationDeferred(false),
      m_LightingReady(false),
      m_LightingSuspendedOnAsk(false),
      m_MustCompleteNextFrame(mustCompleteNextFrame)
{
    // Given back in the destructor, so the scene record lives through the work on both threads.
    if (m_Scene)
        m_Scene->Retain();
    // On the virtual clock the lighting stops updating in the frame that
    // asks for the load rather than whenever the loading thread reaches it,
    // so every run updates it in the same frames. The loading thread then
    // leaves it alone: a second suspension there would land in whichever
    // frame that thread reaches it.
    if (const SceneLightingService* lighting = s_Lighting.load(); lighting && lighting->beginLoading && IsVirtualClockEnabled())
    {
        lighting->beginLoading();
        m_LightingSuspendedOnAsk = true;
    }
}

LoadSceneOperation::~LoadSceneOperation()
{
    if (m_Scene)
        m_Scene->Release();
}

LoadSceneOperation::TimingListeners& LoadSceneOperation::GetTimingListeners()
{
    static TimingListeners s_Listeners;
    return s_Listeners;
}

void LoadSceneOperation::ReportTimes(float performMs, float integrateMs, float slicedMs, float totalMs)
{
    if (m_Scene)
        GetTimingListeners().Invoke(m_Scene->GetBuildIndex(), performMs, integrateMs, slicedMs, totalMs, m_Scene->GetName().c_str());
}

// Gathers the ids to read ahead of the scene: from the PreloadData object when there is one,
// otherwise from the loaded bundle that holds the scene. When neither is found the list stays
// empty and Perform has nothing to preload.
void LoadSceneOperation::CollectPreloadData(dynamic_array<int32_t>& preload)
{
    PathNamePersistentManager* pm = GetPathNamePersistentManager();
    if (!pm || m_Scene->GetSharedAssetsPath().empty())
        return;
    // The preload list is looked up as local id 1 of the shared-assets file.
    const int32_t id = pm->GetInstanceIDFromPathAndLocalID(m_Scene->GetSharedAssetsPath(), 1);
    if (id == 0)
        return;
    Object* object = FindLiveObject(id);
    // A list that is not live yet is read here, ahead of everything else, because its contents
    // decide what Perform loads next.
    if (!object && pm->IsStoredObjectAvailable(id))
    {
        pm->LoadObjectsByInstanceID(&id, 1, nullptr, false);
        object = pm->GetReadQueuedObject(id);
    }
    if (PreloadData* data = dynamic_pptr_cast<PreloadData>(object))
    {
        for (const PPtr<Object>& asset : data->m_Assets)
            if (asset.GetInstanceID() != 0)
                preload.push_back(asset.GetInstanceID());
        // The bundles it names add what their assets need first.
        if (!data->m_Dependencies.empty())
            CollectPreloadDependencies(GetAssetBundleManager(), nullptr, &data->m_Dependencies, preload, kPreloadAllInFileOrder, false);
        return;
    }
    // Our bundles are not stored objects: the loaded bundle holding the
    // scene stands for the asset bundle of its shared-assets file.
    AssetBundleManager& bundles = GetAssetBundleManager();
    // Held until the function returns, so the bundle pointer found below is used only under the
    // lock.
    AutoReadLockT lock(bundles.GetLock());
    if (const AssetBundle* bundle = bundles.FindSceneBundleByPathLocked(m_Scene->GetPath()))
        bundle->GetScenePreloadData(m_Scene->GetPath(), preload);
}

// Reads in the order of dependence: the preload assets, the shared-assets file, then the scene's
// own objects. Progress stops at 0.9, and IntegrateMainThread sets the rest once the scene is
// active.
void LoadSceneOperation::Perform()
{
    NotePreloadGenerationLoadStarted();
    if (const SceneLightingService* lighting = s_Lighting.load(); lighting && lighting->beginLoading && !m_LightingSuspendedOnAsk)
        lighting->beginLoading();
    PathNamePersistentManager* pm = GetPathNamePersistentManager();
    if (!pm)
    {
        ErrorString("Cannot load a scene without the persistent manager.");
        m_Progress = 0.9f;
        return;
    }
    // Comes before the first read, as NoteOwnQueuedObjects comes after the last, so the two calls
    // bracket what this load puts in the queue.
    NoteQueuedBeforeLoading();
    dynamic_array<int32_t> preload(kMemTempAlloc);
    CollectPreloadData(preload);

    const core::string error = pm->GetLoadErrorMessage(m_LevelPath);
    if (!error.empty())
        ErrorString(error.c_str());

    dynamic_array<SInt64> pathIDs(kMemTempAlloc);
    dynamic_array<const TypeRecord*> classes(kMemTempAlloc);
    dynamic_array<SInt64> sceneList(kMemTempAlloc);
    pm->Lock();
    pm->GetStoredPathIDsAndClasses(m_LevelPath, pathIDs, classes);
    const TypeRecord* globalManager = TypeOf<GlobalGameManager>();
    for (size_t i = 0; i < pathIDs.size(); ++i)
    {
        const TypeRecord* type = i < classes.size() ? classes[i] : nullptr;
        // Global managers stored in the level file are not loaded with the scene. An entry without
        // a known type is kept.
        if (type && type->IsDerivedFrom(globalManager))
            continue;
        sceneList.push_back(pathIDs[i]);
    }
    pm->Unlock();

    LoadProgress progress;
    // The total counts scene objects and preload ids: 8 of the one and 5 of the other give 13.
    // Objects of the shared-assets file are not in it.
    SetUpProgress(progress, static_cast<float>(sceneList.size() + preload.size()));
    pm->LoadObjectsByInstanceID(preload.data(), static_cast<int>(preload.size()), &progress, true);
    preload.clear_dealloc();
    // A scene without a shared-assets file loads without one.
    if (!m_Scene->GetSharedAssetsPath().empty() && pm->GetLoadErrorMessage(m_Scene->GetSharedAssetsPath()).empty())
        pm->LoadWholeFile(m_Scene->GetSharedAssetsPath(), nullptr, nullptr, -1, false, &progress);

    if (!sceneList.empty())
    {
        dynamic_array<SInt32> instanceIDs(sceneList.size(), kMemTempAlloc);
        pm->LoadWholeFile(m_LevelPath, sceneList.data(), instanceIDs.data(), static_cast<int>(sceneList.size()), true, &progress);
    }
    // Read: the files close their streams until something reads them again.
    // A file held in memory (an asset bundle's) keeps its own.
    const core::string* files[] = {&m_LevelPath, &m_Scene->GetSharedAssetsPath()};
    for (const core::string* path : files)
        if (!path->empty() && !pm->IsMemoryFile(*path))
            pm->UnloadStream(*path);
    NoteOwnQueuedObjects();
    m_Progress = 0.9f;
}

// Answers true when nothing is left to do before activation. The base class's work comes first,
// then one refused call after the read has finished, then the question to the lighting.
bool LoadSceneOperation::IntegrateTimeSliced(int milliseconds)
{
    if (!LoadOperation::IntegrateTimeSliced(milliseconds))
        return false;
    // Activation comes at least one frame after loading finished.
    if (!m_ActivationDeferred && GetState() == kPerformed)
    {
        // Set once, so only the first call that finds the load performed is turned away; the next
        // one goes on to the lighting.
        m_ActivationDeferred = true;
        return false;
    }
    // The lighting resumes when the load completes, so it is asked even
    // for a scene without lightmap settings.
    const SceneLightingService* lighting = s_Lighting.load();
    // While Perform is still running, true means only that no sliced work is left; the preload
    // manager tests the state itself before it activates. A remembered yes saves asking the
    // service again.
    if (m_LightingReady || GetState() != kPerformed || lighting == nullptr || lighting->isSceneLightingReady == nullptr)
        return true;
    // The first scene is passed on as mode 0, so the service never receives kLoadSceneFirst.
    m_LightingReady = lighting->isSceneLightingReady(milliseconds, m_Scene->GetHandle(), FindLoadedLightmapSettings(),
                                                     m_Mode == kLoadSceneFirst ? 0 : m_Mode);
    return m_LightingReady;
}

// The level managers are registered, and for a non-additive load made current, before the queue is
// awakened, so that objects wake with the new scene's managers in place. The callbacks on either
// side receive the same queue.
void LoadSceneOperation::AwakeScene(LoadedObjectAwakeQueue& groups)
{
    RuntimeSceneManager& manager = GetRuntimeSceneManager();
    manager.RegisterLevelManagers(*m_Scene, &groups);
    if (m_Mode != kLoadSceneAdditive)
        manager.SetLevelManagersCurrent(*m_Scene);
    GlobalCallbacks& callbacks = GetEngineCallbacks();
    callbacks.beforeSceneAwake.Invoke(m_Scene->GetHandle(), &groups, m_Mode);
    groups.CheckConsistencyAndAwakeAll(kDidLoadFromDisk);
    callbacks.afterSceneAwake.Invoke(m_Scene->GetHandle(), &groups, m_Mode);
}

// Replaces the current level in a fixed order: mark what must survive, unload, then register and
// wake the new objects. The first scene takes this path too.
void LoadSceneOperation::ActivateSingle(LoadedObjectAwakeQueue& groups)
{
    // The scene that opened the on-screen keyboard goes: its input loses focus.
    HideKeyboard();
    RuntimeSceneManager& manager = GetRuntimeSceneManager();
    std::set<int32_t> protectedIDs;
    manager.CollectDontDestroyOnLoadObjects(protectedIDs);
    dynamic_array<int32_t> marked(kMemTempAlloc);
    for (int32_t id : protectedIDs)
        if (Object* object = Object::IDToPointer(id))
            if (!HasKeepMark(*object))
            {
                // Only objects without the mark receive it and are listed, so one that carried it
                // before the load still has it afterwards.
                object->SetHideFlags(object->GetHideFlags() | kKeepMarkHideFlag);
                marked.push_back(id);
            }
    GetEngineCallbacks().afterLoadingStep.Invoke(true);
    if (s_LevelChangeServices.beforeLevelUnload)
        s_LevelChangeServices.beforeLevelUnload();
    UnloadCurrentLevel();
    // Looked up again by id, because a pointer taken before the unload could be stale by now.
    for (int32_t id : marked)
        if (Object* object = Object::IDToPointer(id))
            object->SetHideFlags(object->GetHideFlags() & ~kKeepMarkHideFlag);
    // The new objects enter the ID map only after the unload, which resolves the objects it
    // destroys through that map.
    groups.RegisterInIDMap();
    AwakeScene(groups);
    PostLevelLoad();
    GetEngineCallbacks().afterLoadingStep.Invoke(true);
    if (m_Mode != kLoadSceneFirst)
    {
        MessageData data(GetPseudoType(kPseudoTypeInt), m_Scene->GetBuildIndex());
        SendMessageToAllActiveGameObjects(kLevelWasLoaded, data);
    }
    GetEngineCallbacks().levelLoaded.Invoke();
    if (TimeManager* time = GetTimeManagerPtr())
        time->OnLevelLoaded();
}

// All awakening happens between PushIntegratingScene and FinishSceneLoad. Progress reaches 1 only
// after the queue has been cleared.
void LoadSceneOperation::IntegrateMainThread()
{
    RuntimeSceneManager& manager = GetRuntimeSceneManager();
    manager.PushIntegratingScene(m_Scene);
    FreeQueueBlocks();
    GetEngineCallbacks().afterLoadingStep.Invoke(true);

    // The scene's objects leave the persistent manager's queue in one pass.
    LoadedObjectAwakeQueue groups(kMemSerialization);
    TakeOwnQueuedObjects(groups);
    // An additive load leaves the current level alone: no unload, no PostLevelLoad and no
    // level-loaded notices.
    if (m_Mode == kLoadSceneAdditive)
    {
        groups.RegisterInIDMap();
        AwakeScene(groups);
        GetEngineCallbacks().afterLoadingStep.Invoke(true);
    }
    else
    {
        ActivateSingle(groups);
        if (m_Mode == kLoadSceneFirst)
        {
            GetEngineCallbacks().afterLoadingStep.Invoke(true);
            if (GameManager* physics = GetGameManager(kPhysicsManager))
                physics->AwakeAfterLoad(kDefaultAwakeFromLoad);
        }
    }
    GetEngineCallbacks().afterLoadingStep.Invoke(true);
    // The lighting hears of the loaded scene from the scene-awake callbacks.
    manager.FinishSceneLoad(m_Scene, m_Mode);
    // Only for the first scene, and after FinishSceneLoad, so the scene record is settled before
    // this code runs.
    if (m_Mode == kLoadSceneFirst)
        RuntimeInitializeOnLoadManager::ExecuteInitializeOnLoad(GetRuntimeInitializeOnLoadManager(), false);
    groups.Clear();
    m_Progress = 1.0f;
}

// ---------------------------------------------------------------------------
// Level unload and post-load steps

void CollectSceneGameObjectIDs(dynamic_array<int32_t>& out)
{
    // Ids are handed out instead of pointers because destroying one object can take others in the
    // list with it. The ids are appended; what the caller already had in the array stays.
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindObjectsOfType(TypeOf<GameObject>(), objects);
    for (Object* object : objects)
        if (!object->IsPersistent() && !HasKeepMark(*object))
            out.push_back(object->GetInstanceID());
}

void SetLevelChangeServices(const LevelChangeServices& services)
{
    // The table is copied, so the caller's struct need not outlive the call.
    s_LevelChangeServices = services;
}

const LevelChangeServices& GetLevelChangeServices()
{
    return s_LevelChangeServices;
}

void UnloadCurrentLevel()
{
    // Not part of the unload's time.
    if (s_LevelChangeServices.waitForGfxDeviceJobs)
        s_LevelChangeServices.waitForGfxDeviceJobs();
    const uint64_t start = GetMonotonicTicks();
    dynamic_array<int32_t> ids(kMemTempAlloc);
    CollectSceneGameObjectIDs(ids);
    // The first pass destroys the roots, so that a hierarchy goes from its top down. An object
    // without a transform counts as a root.
    for (int32_t id : ids)
        if (GameObject* go = dynamic_pptr_cast<GameObject>(Object::IDToPointer(id)))
        {
            Transform* t = dynamic_pptr_cast<Transform>(go->QueryTransform());
            if (!t || !t->GetParent())
                DestroyObjectImmediate(go);
        }
    // The second pass removes whatever is left of the list. Ids of objects that went with their
    // roots resolve to null and are skipped.
    for (int32_t id : ids)
        if (Object* object = Object::IDToPointer(id))
            DestroyObjectImmediate(object);
    if (RuntimeSceneManager* manager = GetRuntimeSceneManagerPtr())
        manager->UnloadAllScenes();
    // These callbacks run before the clock is read again, so their time is part of the logged
    // figure.
    GetEngineCallbacks().afterLevelUnload.Invoke();
    // Nanoseconds become seconds and then milliseconds: 2,500,000 ns is 0.0025 s, logged as 2.5
    // ms.
    const double ms = static_cast<double>(TicksToNanoseconds(GetMonotonicTicks() - start)) * 1e-9 * 1000.0;
    ConsolePrint("UnloadTime: %f ms\n", ms);
}

// Expects the new level's objects to be awake already. Physics is woken before the delayed calls
// run, so those calls find it refreshed, and the quality settings come last.
void PostLevelLoad()
{
    const LevelChangeServices& services = s_LevelChangeServices;
    GetEngineCallbacks().postLevelLoad.Invoke();
    if (services.releaseUnusedRenderTextures)
        services.releaseUnusedRenderTextures();
    ClearLogMessageOnce();
    if (services.collectManagedHeap)
        services.collectManagedHeap();
    // The lighting code keeps no per-level state of its own to rebuild.
    if (GameManager* physics = GetGameManager(kPhysicsManager))
        physics->AwakeAfterLoad(kDefaultAwakeFromLoad);
    if (DelayedCallManager* delayed = dynamic_pptr_cast<DelayedCallManager>(GetGameManager(kDelayedCallManager)))
        delayed->Update(kRunAfterLevelLoad);
    if (services.reapplyQualitySettings)
        services.reapplyQualitySettings();
}
