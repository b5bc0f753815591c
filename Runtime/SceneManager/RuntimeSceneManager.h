#pragma once
// The scenes of the running player: which is active, the special
// "DontDestroyOnLoad" scene whose objects survive single loads, the root
// transforms of each scene, and the turning of load requests (by name or
// build index) into scene records and load operations.

#include <atomic>
#include <cstdint>
#include <set>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Transform/TransformScene.h"

class GameObject;
class Object;
class Transform;
class LoadSceneOperation;
class LevelGameManager;
class LoadedObjectAwakeQueue;

enum LoadSceneMode
{
    kLoadSceneSingle = 0,
    kLoadSceneAdditive = 1,
    kLoadSceneFirst = 2
};

enum { kLevelManagerCount = 4 };

// A scene record. The transform layer knows it as RuntimeScene.
class RuntimeScene
{
public:
    enum LoadState { kNotLoaded = 0, kLoading = 1, kLoaded = 2, kUnloading = 3 };

    RuntimeScene(MemLabelId label, int32_t handle);
    ~RuntimeScene();
    RuntimeScene(const RuntimeScene&) = delete;
    RuntimeScene& operator=(const RuntimeScene&) = delete;

    void Retain() { m_RefCount.fetch_add(1); }
    // The last release frees the record under its label.
    void Release();

    int32_t GetHandle() const { return m_Handle; }
    const core::string& GetPath() const { return m_Path; }
    const core::string& GetName() const { return m_Name; }
    void SetPath(const core::string& path);
    const core::string& GetSharedAssetsPath() const { return m_SharedAssetsPath; }
    void SetSharedAssetsPath(const core::string& path) { m_SharedAssetsPath = path; }
    int GetBuildIndex() const { return m_BuildIndex; }
    void SetBuildIndex(int index) { m_BuildIndex = index; }
    int GetLoadState() const { return m_LoadState; }
    void SetLoadState(int state) { m_LoadState = state; }
    MemLabelId GetMemoryLabel() const { return m_Label; }

    int32_t GetLevelManagerID(int slot) const { return slot >= 0 && slot < kLevelManagerCount ? m_LevelManagers[slot] : 0; }
    void SetLevelManagerID(int slot, int32_t id) { if (slot >= 0 && slot < kLevelManagerCount) m_LevelManagers[slot] = id; }
    // Loaded on demand.
    Object* GetLevelManager(int slot) const;

    // The scenes this player loads all render in the main stage, the one
    // cameras cull by default (bit 63).
    uint64_t GetCullingMask() const { return 1ull << 63; }

    TransformRootList& GetRoots() { return m_Roots; }
    size_t GetRootCount() const;
    // Unlinks every root and clears each one's scene.
    void DetachAllRoots();

private:
    MemLabelId m_Label;
    std::atomic<int32_t> m_RefCount;
    int32_t m_Handle;
    core::string m_Path;
    core::string m_Name;
    core::string m_SharedAssetsPath;
    [[maybe_unused]] uint8_t m_GUID[16];
    int32_t m_BuildIndex;
    int32_t m_LoadState;
    int32_t m_LevelManagers[kLevelManagerCount];
    TransformRootList m_Roots;
};
typedef RuntimeScene SceneRecord;

struct SceneInfo
{
    core::string path;
    core::string levelPath;
    core::string sharedAssetsPath;
    int buildIndex = -1;
};

class RuntimeSceneManager : public ITransformSceneHooks
{
public:
    RuntimeSceneManager();
    ~RuntimeSceneManager() override;
    RuntimeSceneManager(const RuntimeSceneManager&) = delete;
    RuntimeSceneManager& operator=(const RuntimeSceneManager&) = delete;

    // Lookups.
    virtual RuntimeScene* GetSceneByHandle(int32_t handle);
    RuntimeScene* GetActiveScene() override;
    void GetScenes(dynamic_array<RuntimeScene*>& out);
    int GetSceneCount() const { return static_cast<int>(m_Scenes.size()); }
    RuntimeScene* GetSceneAt(int index) const { return index >= 0 && static_cast<size_t>(index) < m_Scenes.size() ? m_Scenes[index] : nullptr; }
    RuntimeScene& GetDontDestroyOnLoadScene() { return *m_DontDestroyOnLoad; }
    size_t GetLoadingSceneCount() const { return m_Loading.size(); }
    // By name (build index -1) a loaded asset bundle's scene whose files are
    // both held comes first, then the build settings' list.
    static bool GetSceneInfo(const core::string& name, int buildIndex, SceneInfo& out);

    // Loading.
    LoadSceneOperation* LoadSceneAsync(const core::string& name, int buildIndex, bool additive, bool mustCompleteNextFrame);
    LoadSceneOperation* LoadSceneInternal(const core::string& path, const core::string& levelPath, const core::string& sharedAssetsPath,
                                          int buildIndex, int mode, bool mustCompleteNextFrame, RuntimeScene** outScene);
    RuntimeScene* LoadSceneSync(const core::string& path, const core::string& levelPath, const core::string& sharedAssetsPath,
                                int buildIndex, int mode);
    RuntimeScene* CreateAndActivateEmptyScene();

    // Managing.
    bool SetActiveScene(RuntimeScene* scene);
    bool CanUnloadScene(RuntimeScene* scene);
    bool UnloadScene(RuntimeScene* scene);
    virtual void MergeScenes(RuntimeScene* source, RuntimeScene* destination);
    void UnloadAllScenes();
    void DropLoadingScenes();
    bool DontDestroyOnLoad(Object* object);
    void CollectDontDestroyOnLoadObjects(std::set<int32_t>& out);
    void PushIntegratingScene(RuntimeScene* scene);
    void FinishSceneLoad(RuntimeScene* scene, int mode);
    void RegisterLevelManagers(RuntimeScene& scene, const LoadedObjectAwakeQueue* groups);
    void SetLevelManagersCurrent(RuntimeScene& scene);

    // The transform layer's hooks.
    RuntimeScene* GetSceneForWokenRoot() override;
    void AddRootToScene(RuntimeScene& scene, Transform& transform) override;
    void RemoveRootFromScene(Transform& transform) override;
    int64_t GetSceneHandle(const RuntimeScene* scene) override { return scene ? scene->GetHandle() : 0; }

private:
    void UnloadSceneInternal(RuntimeScene& scene);
    void DestroyLevelManagers(RuntimeScene& scene);
    bool IsInSceneList(const RuntimeScene* scene) const;
    void RemoveFromSceneList(RuntimeScene* scene);
    static void MarkLevelManagers(const void* self, void* collector);

    dynamic_array<RuntimeScene*> m_Scenes;
    dynamic_array<RuntimeScene*> m_Loading;
    RuntimeScene* m_Active;
    dynamic_array<RuntimeScene*> m_Integrating;
    RuntimeScene* m_DontDestroyOnLoad;
};

// The cull mask of the scene the game object's transform belongs to; all
// bits when it has no transform or is in no scene.
uint64_t GetCullSceneMask(GameObject& gameObject);

// Created by the runtime initialisation, null after the clean-up.
RuntimeSceneManager& GetRuntimeSceneManager();
RuntimeSceneManager* GetRuntimeSceneManagerPtr();

// The managed scene events; installed by the scripting layer.
struct SceneManagerScriptCallbacks
{
    void (*sceneLoaded)(int32_t handle, int mode);
    void (*sceneUnloaded)(int32_t handle);
    void (*activeSceneChanged)(int32_t previous, int32_t next);
};
void SetSceneManagerScriptCallbacks(const SceneManagerScriptCallbacks* callbacks);
const SceneManagerScriptCallbacks* GetSceneManagerScriptCallbacks();

// The first scene of the player ("level0"): an empty scene is made active,
// then build index 0 loads in first-scene mode, synchronously or as an
// operation (returned with one reference). An empty scene list is an error
// and a failed start.
bool LoadFirstScene(bool async, LoadSceneOperation** outOperation);
