/*
 * Keeps the list of runtime scenes and carries them through loading, activation, merging and
 * unloading. A load creates a scene, enters it in the scene list and the loading list and queues
 * an operation; FinishSceneLoad later marks the scene on top of the integrating stack as loaded.
 * Both lists own a reference, while the active pointer and the integrating stack own none. Root
 * transforms are linked into their scene and point back at it, so the two sides must change
 * together. Engine callbacks pass unloads and active-scene changes on to the scripting layer.
 */
#include "Runtime/SceneManager/RuntimeSceneManager.h"

#include <new>

#include "Runtime/AssetBundleManager/AssetBundleManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Callbacks/RuntimeStatic.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Persistent/LoadedObjectAwakeQueue.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

namespace
{
RuntimeStatic<RuntimeSceneManager> s_SceneManager("SceneManager", "RuntimeSceneManager", kMemSceneManager, 16,
                                                  kRuntimeStaticCreateAtInitialization, 10);
// Only the pointer is kept, so the table must stay alive until another one or null is set.
const SceneManagerScriptCallbacks* s_ScriptCallbacks = nullptr;

// The caller receives the scene with a reference count of one. The label is passed twice: for the
// allocation, and for the scene to keep, because Release must free with the same label.
RuntimeScene* NewScene(MemLabelId label)
{
    return VELMO_NEW(RuntimeScene, label, label, NewRuntimeInstanceID());
}

void OnSceneUnloaded(int handle)
{
    if (s_ScriptCallbacks && s_ScriptCallbacks->sceneUnloaded)
        s_ScriptCallbacks->sceneUnloaded(handle);
}

void OnActiveSceneChanged(int previous, int next)
{
    if (s_ScriptCallbacks && s_ScriptCallbacks->activeSceneChanged)
        s_ScriptCallbacks->activeSceneChanged(previous, next);
}

// Every object of a transform's hierarchy: the game objects and their components.
void CollectHierarchyIDs(Transform& transform, std::set<int32_t>& out)
{
    if (GameObject* go = transform.GetGameObjectPtr())
    {
        out.insert(go->GetInstanceID());
        for (int i = 0; i < go->GetComponentCount(); ++i)
            if (Velmo::Component* c = go->GetComponentPtrAtIndex(i))
                out.insert(c->GetInstanceID());
    }
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
        if (Transform* child = transform.GetChild(static_cast<int>(i)))
            CollectHierarchyIDs(*child, out);
}
}

void SetSceneManagerScriptCallbacks(const SceneManagerScriptCallbacks* callbacks)
{
    s_ScriptCallbacks = callbacks;
}

const SceneManagerScriptCallbacks* GetSceneManagerScriptCallbacks()
{
    return s_ScriptCallbacks;
}

// Without a transform or a scene the result has all 64 bits set, so the mask filters nothing out.
uint64_t GetCullSceneMask(GameObject& gameObject)
{
    Transform* transform = dynamic_pptr_cast<Transform>(gameObject.QueryTransform());
    RuntimeScene* scene = transform ? transform->GetScene() : nullptr;
    return scene ? scene->GetCullingMask() : ~0ull;
}

RuntimeSceneManager& GetRuntimeSceneManager()
{
    return *s_SceneManager.Get();
}

RuntimeSceneManager* GetRuntimeSceneManagerPtr()
{
    return s_SceneManager.Get();
}

// ---------------------------------------------------------------------------
// RuntimeScene

RuntimeScene::RuntimeScene(MemLabelId label, int32_t handle)
    : m_Label(label), m_RefCount(1), m_Handle(handle), m_GUID(), m_BuildIndex(-1), m_LoadState(kNotLoaded), m_LevelManagers()
{
}

// Transforms can outlive the scene; detaching them leaves none pointing at freed memory.
RuntimeScene::~RuntimeScene()
{
    DetachAllRoots();
}

void RuntimeScene::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The caller must not touch the scene after giving up its own.
    if (m_RefCount.fetch_sub(1) == 1)
        VELMO_DELETE(this, m_Label);
}

// The name is derived from the path: "Assets/Levels/Intro.scene" gives "Intro".
void RuntimeScene::SetPath(const core::string& path)
{
    m_Path = path;
    m_Name = RemovePathExtension(GetPathLastComponent(path));
}

Object* RuntimeScene::GetLevelManager(int slot) const
{
    return DereferenceInstanceID(GetLevelManagerID(slot));
}

// Walks the whole list, so the cost grows with the number of roots.
size_t RuntimeScene::GetRootCount() const
{
    size_t n = 0;
    for (const TransformRootLink* l = m_Roots.Begin(); l != m_Roots.End(); l = l->next)
        ++n;
    return n;
}

// Takes the head link until the list is empty and clears each owner's scene pointer, so that list
// and transforms agree. No object is destroyed and no scene callback is invoked here.
void RuntimeScene::DetachAllRoots()
{
    while (!m_Roots.IsEmpty())
    {
        TransformRootLink& link = *const_cast<TransformRootLink*>(m_Roots.Begin());
        Transform* owner = link.owner;
        TransformRootList::Unlink(link);
        if (owner)
            owner->SetSceneInternal(nullptr);
    }
}

// ---------------------------------------------------------------------------
// RuntimeSceneManager

RuntimeSceneManager::RuntimeSceneManager()
    : m_Scenes(kMemSceneManager), m_Loading(kMemSceneManager), m_Active(nullptr), m_Integrating(kMemSceneManager)
{
    // Held apart from m_Scenes, so it does not count as a loaded scene in CanUnloadScene and
    // cannot be unloaded through UnloadScene.
    m_DontDestroyOnLoad = NewScene(kMemSceneManager);
    m_DontDestroyOnLoad->SetPath("DontDestroyOnLoad");
    m_DontDestroyOnLoad->SetLoadState(RuntimeScene::kLoaded);
    GlobalCallbacks& callbacks = GetEngineCallbacks();
    callbacks.gcMarkRoots.Register(&RuntimeSceneManager::MarkLevelManagers, this);
    callbacks.sceneUnloaded.Register(&OnSceneUnloaded);
    callbacks.activeSceneChanged.Register(&OnActiveSceneChanged);
    SetTransformSceneHooks(this);
}

RuntimeSceneManager::~RuntimeSceneManager()
{
    // Cleared only while they are still this manager's, so hooks installed by another owner stay
    // in place.
    if (GetTransformSceneHooks() == this)
        SetTransformSceneHooks(nullptr);
    GlobalCallbacks& callbacks = GetEngineCallbacks();
    callbacks.gcMarkRoots.Unregister(&RuntimeSceneManager::MarkLevelManagers, this);
    callbacks.sceneUnloaded.Unregister(&OnSceneUnloaded);
    callbacks.activeSceneChanged.Unregister(&OnActiveSceneChanged);
    // Each list gives back its own reference; a scene that is still loading is in both. The roots
    // are detached explicitly below, since a reference held elsewhere could keep a scene alive
    // past its Release.
    for (RuntimeScene* scene : m_Loading)
        scene->Release();
    for (RuntimeScene* scene : m_Scenes)
    {
        scene->DetachAllRoots();
        scene->Release();
    }
    m_DontDestroyOnLoad->DetachAllRoots();
    m_DontDestroyOnLoad->Release();
}

// Reports the level managers to the collector, as scenes hold them by instance ID only. The
// collector argument must really be a GenerateIDFunctor, because static_cast checks nothing. An ID
// of 0 marks an empty slot.
void RuntimeSceneManager::MarkLevelManagers(const void* self, void* collector)
{
    if (!collector)
        return;
    GenerateIDFunctor* visitor = static_cast<GenerateIDFunctor*>(collector);
    const RuntimeSceneManager* manager = static_cast<const RuntimeSceneManager*>(self);
    for (RuntimeScene* scene : manager->m_Scenes)
        for (int slot = 0; slot < kLevelManagerCount; ++slot)
            if (int32_t id = scene->GetLevelManagerID(slot))
                visitor->MapInstanceID(id, kNoTransferFlags);
}

// The DontDestroyOnLoad scene is not in the list, so it is compared separately at the end. An
// unknown handle gives null.
RuntimeScene* RuntimeSceneManager::GetSceneByHandle(int32_t handle)
{
    for (RuntimeScene* scene : m_Scenes)
        if (scene->GetHandle() == handle)
            return scene;
    return m_DontDestroyOnLoad->GetHandle() == handle ? m_DontDestroyOnLoad : nullptr;
}

// While no scene is active, the one being integrated stands in for it. The result carries no
// reference and can be null.
RuntimeScene* RuntimeSceneManager::GetActiveScene()
{
    if (m_Active)
        return m_Active;
    return m_Integrating.empty() ? nullptr : m_Integrating.back();
}

// Appends to the output without clearing it and takes no references. Scenes that are still loading
// or unloading are included.
void RuntimeSceneManager::GetScenes(dynamic_array<RuntimeScene*>& out)
{
    for (RuntimeScene* scene : m_Scenes)
        if (scene->GetLoadState() != RuntimeScene::kNotLoaded)
            out.push_back(scene);
}

RuntimeScene* RuntimeSceneManager::GetSceneForWokenRoot()
{
    // The scene being activated takes the roots its objects wake.
    if (!m_Integrating.empty())
        return m_Integrating.back();
    // Next comes the load queued last: with A active and B, then C loading, the root goes to C.
    // Without a pending load it goes to the active scene, which can be null.
    if (!m_Loading.empty() && m_Loading.back())
        return m_Loading.back();
    return m_Active;
}

bool RuntimeSceneManager::IsInSceneList(const RuntimeScene* scene) const
{
    for (RuntimeScene* s : m_Scenes)
        if (s == scene)
            return true;
    return false;
}

void RuntimeSceneManager::RemoveFromSceneList(RuntimeScene* scene)
{
    for (size_t i = 0; i < m_Scenes.size(); ++i)
        if (m_Scenes[i] == scene)
        {
            // Erased before the Release, which may delete the scene, so the list does not keep a
            // dangling pointer. The loop ends here because the erase has shifted the entries.
            m_Scenes.erase(m_Scenes.begin() + i);
            scene->Release();
            return;
        }
}

// ---------------------------------------------------------------------------
// Lookup and loading

namespace
{
// Whether the file system serves a file at the path (a mounted bundle
// archive's entry, for the paths of bundle scenes).
bool IsFileHeld(const core::string& path)
{
    FileSystem* files = GetFileSystem();
    if (files == nullptr || path.empty())
        return false;
    FileSystemHandler* handler = files->FindHandler(path.c_str());
    FileEntryData entry(path.c_str());
    return handler != nullptr && handler->Exists(entry);
}

// A scene of that name in a loaded asset bundle whose scene file and
// shared-assets file are both held.
bool FindBundleScene(const core::string& name, SceneInfo& out)
{
    // The paths are gathered in locals so that the output stays untouched on failure; GetSceneInfo
    // then goes on to the build settings with an empty SceneInfo.
    core::string path, levelPath, sharedAssetsPath;
    if (!GetSceneArchivePaths(GetAssetBundleManager(), name, path, levelPath, sharedAssetsPath))
        return false;
    if (path.empty() || levelPath.empty() || sharedAssetsPath.empty())
        return false;
    if (!IsFileHeld(levelPath) || !IsFileHeld(sharedAssetsPath))
        return false;
    out.path = path;
    out.levelPath = levelPath;
    out.sharedAssetsPath = sharedAssetsPath;
    return true;
}
} // namespace

// A build index of -1 selects lookup by name; any other value selects lookup by index and ignores
// the name. Other negative values, such as -2, fail, as do indices at or past the scene count.
bool RuntimeSceneManager::GetSceneInfo(const core::string& name, int buildIndex, SceneInfo& out)
{
    out = SceneInfo();
    BuildSettings* build = GetBuildSettingsPtr();
    if (buildIndex == -1)
    {
        // A loaded bundle's scene first; its build index stays -1.
        if (FindBundleScene(name, out))
            return true;
        const int index = build ? build->FindSceneIndex(name) : -1;
        if (index >= 0)
        {
            out.buildIndex = index;
            out.path = build->GetScenePathAt(index);
            out.levelPath = build->GetLevelPathAt(index);
        }
    }
    else
    {
        if (!build || buildIndex < 0 || buildIndex >= build->GetSceneCount())
            return false;
        out.buildIndex = buildIndex;
        out.path = build->GetScenePathAt(buildIndex);
        out.levelPath = build->GetLevelPathAt(buildIndex);
    }
    // A name that matched nothing has left both paths empty.
    if (out.path.empty() && out.levelPath.empty())
        return false;
    // Bundle scenes have already returned with their own shared-assets path, so the index is at
    // least 0 here: scene 3 gets "sharedassets3.assets".
    out.sharedAssetsPath = FormatString("sharedassets%d.assets", out.buildIndex);
    return true;
}

// Returns null after logging an error if the scene is not found. Otherwise the caller owns a
// reference to the operation and must release it; the queue holds a separate one.
LoadSceneOperation* RuntimeSceneManager::LoadSceneAsync(const core::string& name, int buildIndex, bool additive, bool mustCompleteNextFrame)
{
    SceneInfo info;
    if (!GetSceneInfo(name, buildIndex, info))
    {
        // A call with index 7 and a name reports the index, because the name played no part in
        // that lookup.
        if (buildIndex >= 0)
            ErrorString(FormatString("Scene with build index: %d couldn't be loaded because it has not been added to the build settings.\nTo add a scene to the build settings use the menu File->Build Settings...",
                                     buildIndex).c_str());
        else if (!name.empty())
            ErrorString(FormatString("Scene '%s' couldn't be loaded because it has not been added to the build settings or the AssetBundle has not been loaded.\nTo add a scene to the build settings use the menu File->Build Settings...",
                                     name.c_str()).c_str());
        else
            ErrorString(FormatString("Cannot load scene: Invalid scene name (empty string) and invalid build index %d", buildIndex).c_str());
        return nullptr;
    }
    return LoadSceneInternal(info.path, info.levelPath, info.sharedAssetsPath, info.buildIndex, additive ? kLoadSceneAdditive : kLoadSceneSingle,
                             mustCompleteNextFrame, nullptr);
}

LoadSceneOperation* RuntimeSceneManager::LoadSceneInternal(const core::string& path, const core::string& levelPath,
                                                           const core::string& sharedAssetsPath, int buildIndex, int mode,
                                                           bool mustCompleteNextFrame, RuntimeScene** outScene)
{
    RuntimeScene* scene = NewScene(kMemSceneLoad);
    scene->SetPath(path);
    scene->SetSharedAssetsPath(sharedAssetsPath);
    scene->SetBuildIndex(buildIndex);
    // The scene list takes over the reference the scene was created with.
    m_Scenes.push_back(scene);
    LoadSceneOperation* operation = VELMO_NEW(LoadSceneOperation, kMemFile, scene, levelPath, mode, mustCompleteNextFrame);
    scene->SetLoadState(RuntimeScene::kLoading);
    // This second reference belongs to the loading list; FinishSceneLoad or DropLoadingScenes
    // gives it back.
    scene->Retain();
    m_Loading.push_back(scene);
    // Queued only once the state and both lists are set, since the operation may be picked up from
    // here on.
    GetPreloadManager().AddToQueue(operation);
    // Only a single load also creates an unload-unused-assets operation, after its own load is
    // queued. Nothing here waits for it, so the reference is dropped at once.
    if (mode == kLoadSceneSingle)
        CreateUnloadUnusedAssetsOperation(1)->Release();
    if (outScene)
        *outScene = scene;
    return operation;
}

// Waits for all asynchronous operations, not just this load, so work queued earlier adds to the
// wait. The returned scene belongs to the scene list; the caller gets no reference.
RuntimeScene* RuntimeSceneManager::LoadSceneSync(const core::string& path, const core::string& levelPath, const core::string& sharedAssetsPath,
                                                 int buildIndex, int mode)
{
    RuntimeScene* scene = nullptr;
    LoadSceneOperation* operation = LoadSceneInternal(path, levelPath, sharedAssetsPath, buildIndex, mode, false, &scene);
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    operation->Release();
    return scene;
}

// Passing no groups gives the scene newly made level managers. They must exist and the state must
// be kLoaded before SetActiveScene, which makes the managers current and refuses a scene in
// another state.
RuntimeScene* RuntimeSceneManager::CreateAndActivateEmptyScene()
{
    RuntimeScene* scene = NewScene(kMemSceneManager);
    m_Scenes.push_back(scene);
    RegisterLevelManagers(*scene, nullptr);
    scene->SetLoadState(RuntimeScene::kLoaded);
    SetActiveScene(scene);
    return scene;
}

// ---------------------------------------------------------------------------
// Level managers

void RuntimeSceneManager::RegisterLevelManagers(RuntimeScene& scene, const LoadedObjectAwakeQueue* groups)
{
    const ManagerTable& table = GetGameManagerTable();
    // The slots are filled in three passes: forget the old IDs, adopt managers among the loaded
    // objects, then create defaults for what is still empty. Forgetting an ID does not destroy its
    // object.
    for (int slot = 0; slot < kLevelManagerCount; ++slot)
        scene.SetLevelManagerID(slot, 0);
    for (int slot = 0; slot < kLevelManagerCount; ++slot)
    {
        const TypeRecord* type = table.types[kOcclusionCullingSettings + slot];
        if (!type || !groups)
            continue;
        for (const AwakeQueueEntry& entry : groups->GetList(0))
        {
            // The type must match exactly; an object of a derived type does not fill the slot.
            if (!entry.object || entry.object->GetType() != type)
                continue;
            // The first manager of a type wins. A second one is logged and left out of the slot.
            if (scene.GetLevelManager(slot))
            {
                ErrorString(FormatString("Multiple managers are loaded of type: %s", type->className).c_str());
                continue;
            }
            // An object that is not a level manager leaves the slot at 0, so the last pass creates
            // a default for it.
            scene.SetLevelManagerID(slot, entry.object->IsDerivedFrom(TypeOf<LevelGameManager>()) ? entry.instanceID : 0);
        }
    }
    for (int slot = 0; slot < kLevelManagerCount; ++slot)
    {
        const TypeRecord* type = table.types[kOcclusionCullingSettings + slot];
        if (!type || scene.GetLevelManager(slot))
            continue;
        Object* manager = Object::Produce(type, type, 0, kMemBaseObject, kCreateObjectDefault);
        if (!manager)
            continue;
        // This object was not read from a file, so it gets its default values and its awake step
        // here before the scene learns its ID.
        manager->Reset();
        manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
        manager->SetName(type->className);
        scene.SetLevelManagerID(slot, manager->GetInstanceID());
    }
}

// Writes every slot, including those without a manager, so that no manager of the previous scene
// is left current.
void RuntimeSceneManager::SetLevelManagersCurrent(RuntimeScene& scene)
{
    for (int slot = 0; slot < kLevelManagerCount; ++slot)
        SetGameManager(kOcclusionCullingSettings + slot, dynamic_pptr_cast<GameManager>(scene.GetLevelManager(slot)));
}

// A manager that is already gone is skipped, but its slot is still cleared, so the scene keeps no
// stale ID.
void RuntimeSceneManager::DestroyLevelManagers(RuntimeScene& scene)
{
    for (int slot = 0; slot < kLevelManagerCount; ++slot)
    {
        if (Object* manager = Object::IDToPointer(scene.GetLevelManagerID(slot)))
            DestroyObjectImmediate(manager);
        scene.SetLevelManagerID(slot, 0);
    }
}

// ---------------------------------------------------------------------------
// Activation and unloading

bool RuntimeSceneManager::SetActiveScene(RuntimeScene* scene)
{
    // Choosing the scene that is already active also returns false and invokes no callback.
    if (!scene || scene->GetLoadState() != RuntimeScene::kLoaded || scene == m_Active)
        return false;
    RuntimeScene* previous = m_Active;
    // The pointer and the managers switch before the callback, so listeners already see the new
    // scene. If there was no previous scene, they receive handle 0 for it.
    m_Active = scene;
    SetLevelManagersCurrent(*scene);
    GetEngineCallbacks().activeSceneChanged.Invoke(previous ? previous->GetHandle() : 0, scene->GetHandle());
    return true;
}

void RuntimeSceneManager::PushIntegratingScene(RuntimeScene* scene)
{
    m_Integrating.push_back(scene);
}

// Works on the scene pushed last onto the integrating stack and does nothing when the stack is
// empty.
void RuntimeSceneManager::FinishSceneLoad(RuntimeScene* scene, int mode)
{
    if (m_Integrating.empty())
        return;
    RuntimeScene* top = m_Integrating.back();
    // Has to precede SetActiveScene below, which turns down a scene that is not kLoaded.
    top->SetLoadState(RuntimeScene::kLoaded);
    for (size_t i = 0; i < m_Loading.size(); ++i)
        if (m_Loading[i] == top)
        {
            m_Loading.erase(m_Loading.begin() + i);
            // Gives back the loading list's reference. The one held by the scene list keeps the
            // scene usable below.
            top->Release();
            break;
        }
    m_Integrating.pop_back();
    // A scene that is already active stays active; the newly loaded one takes over only when there
    // is none.
    if (!m_Active)
        SetActiveScene(top);
    if (s_ScriptCallbacks && s_ScriptCallbacks->sceneLoaded)
        s_ScriptCallbacks->sceneLoaded(top->GetHandle(), mode);
}

// A kNotLoaded entry may go without the last-scene check. Refusing kUnloading keeps a callback
// from unloading the same scene again while UnloadScene is still at work on it.
bool RuntimeSceneManager::CanUnloadScene(RuntimeScene* scene)
{
    if (!scene || !IsInSceneList(scene))
        return false;
    switch (scene->GetLoadState())
    {
        case RuntimeScene::kNotLoaded: return true;
        case RuntimeScene::kLoaded: break;
        default: return false;
    }
    // Only kLoaded scenes count: with one loaded and another still loading the total is 1, and the
    // unload is refused.
    int loaded = 0;
    for (RuntimeScene* s : m_Scenes)
        loaded += s->GetLoadState() == RuntimeScene::kLoaded;
    if (loaded <= 1)
    {
        WarningString(FormatString("Unloading the last loaded scene %s(build index: %d), is not supported. Please use SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene.",
                                   scene->GetPath().c_str(), scene->GetBuildIndex()).c_str());
        return false;
    }
    return true;
}

bool RuntimeSceneManager::UnloadScene(RuntimeScene* scene)
{
    if (!CanUnloadScene(scene))
        return false;
    scene->SetLoadState(RuntimeScene::kUnloading);
    UnloadSceneInternal(*scene);
    // Comes last because it may delete the scene. Until then, callbacks can still find the scene
    // by its handle.
    RemoveFromSceneList(scene);
    return true;
}

void RuntimeSceneManager::UnloadSceneInternal(RuntimeScene& scene)
{
    if (m_Active == &scene)
    {
        // The scene stays active until another takes over, so listeners are
        // told it as the previous one.
        for (RuntimeScene* other : m_Scenes)
            if (other != &scene && other->GetLoadState() == RuntimeScene::kLoaded)
            {
                SetActiveScene(other);
                break;
            }
        // No other loaded scene took over, so the pointer is cleared without an activeSceneChanged
        // callback.
        if (m_Active == &scene)
            m_Active = nullptr;
    }
    // A snapshot of the roots: a root whose destruction is refused leaves
    // the list instead of being tried again forever.
    dynamic_array<int32_t> roots(kMemTempAlloc);
    // Instance IDs are stored instead of pointers: destroying one root can take others with it,
    // and the lookup below then finds nothing where a pointer would dangle.
    for (const TransformRootLink* l = scene.GetRoots().Begin(); l != scene.GetRoots().End(); l = l->next)
        if (l->owner && l->owner->GetGameObjectPtr())
            roots.push_back(l->owner->GetGameObjectPtr()->GetInstanceID());
    for (int32_t id : roots)
    {
        GameObject* go = dynamic_pptr_cast<GameObject>(Object::IDToPointer(id));
        if (!go || DestroyObjectImmediate(go))
            continue;
        // The scene is compared first, since callbacks during the destruction may have moved the
        // root to another scene.
        if (Transform* t = dynamic_pptr_cast<Transform>(go->QueryTransform()))
            if (t->GetSceneInternal() == &scene)
                RemoveRootFromScene(*t);
    }
    // Roots without a game object cannot be destroyed here either.
    scene.DetachAllRoots();
    // Listeners are told when the roots are gone but before the level managers are destroyed and
    // the state becomes kNotLoaded.
    GetEngineCallbacks().sceneUnloaded.Invoke(scene.GetHandle());
    DestroyLevelManagers(scene);
    scene.SetLoadState(RuntimeScene::kNotLoaded);
}

// Moves the roots from the head of one list to the tail of the other, so they keep their order
// behind those already there. The source is empty before it is unloaded, so the moved objects are
// not destroyed with it. If UnloadScene refuses, the moves stand and the source stays listed.
void RuntimeSceneManager::MergeScenes(RuntimeScene* source, RuntimeScene* destination)
{
    if (!source || !destination || source == destination)
        return;
    while (!source->GetRoots().IsEmpty())
    {
        TransformRootLink& link = *const_cast<TransformRootLink*>(source->GetRoots().Begin());
        TransformRootList::Unlink(link);
        destination->GetRoots().PushBack(link);
        if (link.owner)
            link.owner->SetSceneInternal(destination);
    }
    GetEngineCallbacks().scenesMerged.Invoke(source->GetHandle(), destination->GetHandle());
    UnloadScene(source);
}

void RuntimeSceneManager::UnloadAllScenes()
{
    // A handler may unload scenes (a script's SceneManager.UnloadScene),
    // which leave the list: each scene is found again by its handle, and one
    // no longer loaded has heard of its unload already.
    dynamic_array<int32_t> loaded(kMemTempAlloc);
    for (RuntimeScene* scene : m_Scenes)
        if (scene->GetLoadState() == RuntimeScene::kLoaded)
            loaded.push_back(scene->GetHandle());
    for (int32_t handle : loaded)
    {
        RuntimeScene* scene = GetSceneByHandle(handle);
        if (scene && scene->GetLoadState() == RuntimeScene::kLoaded)
            GetEngineCallbacks().sceneUnloaded.Invoke(handle);
    }
    // Unlike UnloadSceneInternal, this destroys level managers but no root game objects; the roots
    // are only detached. Scenes still loading keep their place and reference in the list, so
    // pending loads do not lose them.
    dynamic_array<RuntimeScene*> kept(kMemSceneManager);
    for (RuntimeScene* scene : m_Scenes)
    {
        if (scene->GetLoadState() == RuntimeScene::kLoading)
        {
            kept.push_back(scene);
            continue;
        }
        if (scene->GetLoadState() == RuntimeScene::kLoaded)
        {
            DestroyLevelManagers(*scene);
            scene->DetachAllRoots();
        }
        scene->Release();
    }
    m_Scenes.swap(kept);
    // The old active scene may have been released above, so the pointer must not survive.
    m_Active = nullptr;
}

void RuntimeSceneManager::DropLoadingScenes()
{
    dynamic_array<RuntimeScene*> loading(kMemTempAlloc);
    // The list is emptied before any unloading, so callbacks raised below no longer find these
    // scenes in it.
    loading.swap(m_Loading);
    for (RuntimeScene* scene : loading)
    {
        // Gives up only the loading list's reference; the scene list's own carries the scene
        // through the unload until RemoveFromSceneList drops it.
        scene->Release();
        UnloadSceneInternal(*scene);
        RemoveFromSceneList(scene);
    }
}

// A component stands for its game object. Only a root can be moved, because scenes link root
// transforms alone and children follow their parent.
bool RuntimeSceneManager::DontDestroyOnLoad(Object* object)
{
    if (Velmo::Component* component = dynamic_pptr_cast<Velmo::Component>(object))
        object = component->GetGameObjectPtr();
    GameObject* go = dynamic_pptr_cast<GameObject>(object);
    if (!go)
        return false;
    Transform* transform = dynamic_pptr_cast<Transform>(go->QueryTransform());
    if (!transform || transform->GetParent())
    {
        WarningString("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects.");
        return false;
    }
    // Must come before AddRootToScene, which ignores a transform that is still listed.
    RemoveRootFromScene(*transform);
    AddRootToScene(*m_DontDestroyOnLoad, *transform);
    return true;
}

void RuntimeSceneManager::AddRootToScene(RuntimeScene& scene, Transform& transform)
{
    if (transform.GetRootLink().IsListed())
        return;
    scene.GetRoots().PushBack(transform.GetRootLink());
    // Set before the callback, so a listener that asks the root for its scene gets the new one. A
    // root without a game object is added silently.
    transform.SetSceneInternal(&scene);
    if (GameObject* go = transform.GetGameObjectPtr())
        GetEngineCallbacks().rootAddedToScene.Invoke(*go);
}

void RuntimeSceneManager::RemoveRootFromScene(Transform& transform)
{
    TransformRootList::Unlink(transform.GetRootLink());
    transform.SetSceneInternal(nullptr);
}

// Replaces the previous contents of the output. The set ends up with the IDs of whole hierarchies,
// not just the roots.
void RuntimeSceneManager::CollectDontDestroyOnLoadObjects(std::set<int32_t>& out)
{
    out.clear();
    for (const TransformRootLink* l = m_DontDestroyOnLoad->GetRoots().Begin(); l != m_DontDestroyOnLoad->GetRoots().End(); l = l->next)
        if (l->owner)
            CollectHierarchyIDs(*l->owner, out);
}

// ---------------------------------------------------------------------------
// The first scene

bool LoadFirstScene(bool async, LoadSceneOperation** outOperation)
{
    // Cleared first, so a failure leaves the caller with null instead of an old pointer.
    if (outOperation)
        *outOperation = nullptr;
    BuildSettings* build = GetBuildSettingsPtr();
    if (!build || build->GetSceneCount() == 0 || build->GetLevelPathAt(0).empty())
    {
        ErrorString("No scene to load: the build settings list no scenes.");
        return false;
    }
    RuntimeSceneManager& manager = GetRuntimeSceneManager();
    manager.GetDontDestroyOnLoadScene().DetachAllRoots();
    // Gives the beforeFirstSceneLoad listeners an active scene with level managers to work in
    // before any level has been loaded.
    manager.CreateAndActivateEmptyScene();
    GetEngineCallbacks().beforeFirstSceneLoad.Invoke();
    const core::string path = build->GetScenePathAt(0);
    // "level0": the level file the build settings derive for index 0.
    const core::string level = build->GetLevelPathAt(0);
    if (async)
    {
        LoadSceneOperation* operation = manager.LoadSceneInternal(path, level, "sharedassets0.assets", 0, kLoadSceneFirst, false, nullptr);
        // A caller who asked for the operation takes over its reference. Otherwise it is released,
        // and the queue's own reference keeps the operation alive.
        if (outOperation)
            *outOperation = operation;
        else
            operation->Release();
        return true;
    }
    manager.LoadSceneSync(path, level, "sharedassets0.assets", 0, kLoadSceneFirst);
    // The loaded scene is not examined: true means that a first scene was listed and its load was
    // run, or queued in the asynchronous case.
    return true;
}
