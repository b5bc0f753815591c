#pragma once
// VelmoEngine.SceneManagement: the Scene handle value and the static
// SceneManager, which packs load requests into one internal call and keeps
// the three callback lists the engine fires by name when scenes load,
// unload and change.

#include <cstdint>

#include "Managed/VelmoEngine/Events.h"
#include "Platform/Xentra/XentraObject.h"

class XentraImage;

namespace VelmoEngine
{
namespace SceneManagement
{
// 1 adds to the loaded scenes; every other value replaces them.
enum class LoadSceneMode : int32_t
{
    Single = 0,
    Additive = 1
};

struct Scene
{
    int32_t m_Handle;

    int32_t get_handle() { return m_Handle; }
    // Null for a handle of no loaded scene.
    XentraString* get_name();
    // -1 for a handle of no scene.
    int32_t get_buildIndex();
    int32_t GetHashCode() { return m_Handle; }
    bool Equals(XentraObject* other);

    static XentraString* GetNameInternal(int32_t sceneHandle);
    static int32_t GetBuildIndexInternal(int32_t sceneHandle);
};

// The callback types of the three lists, the event system's callback
// types over scenes.
typedef Events::EventCallbackT<Scene, LoadSceneMode> SceneLoadedCallback;
typedef Events::EventCallbackT<Scene> SceneUnloadedCallback;
typedef Events::EventCallbackT<Scene, Scene> ActiveSceneChangedCallback;

class SceneManager : public XentraObject
{
public:
    static SceneLoadedCallback* sceneLoaded;
    static SceneUnloadedCallback* sceneUnloaded;
    static ActiveSceneChangedCallback* activeSceneChanged;

    static Scene GetActiveScene();
    static void LoadScene(XentraString* sceneName);
    static void LoadSceneWithMode(XentraString* sceneName, LoadSceneMode mode);
    static void LoadSceneByIndex(int32_t sceneBuildIndex);
    static void LoadSceneByIndexWithMode(int32_t sceneBuildIndex, LoadSceneMode mode);
    // The operation of the load, or null when the engine starts none.
    static XentraObject* LoadSceneAsync(int32_t sceneBuildIndex);
    static XentraObject* LoadSceneAsyncWithMode(int32_t sceneBuildIndex, LoadSceneMode mode);
    static XentraObject* LoadSceneAsyncByName(XentraString* sceneName, LoadSceneMode mode);
    static XentraObject* LoadSceneAsyncNameIndexInternal(XentraString* sceneName, int32_t sceneBuildIndex, bool isAdditive,
                                                         bool mustCompleteNextFrame);

    // Thread-safe: combined or removed with compare-and-exchange retries.
    static void add_sceneLoaded(SceneLoadedCallback* value);
    static void remove_sceneLoaded(SceneLoadedCallback* value);
    static void add_sceneUnloaded(SceneUnloadedCallback* value);
    static void remove_sceneUnloaded(SceneUnloadedCallback* value);
    static void add_activeSceneChanged(ActiveSceneChangedCallback* value);
    static void remove_activeSceneChanged(ActiveSceneChangedCallback* value);

    // Called by the engine.
    static void Internal_SceneLoaded(Scene scene, LoadSceneMode mode);
    static void Internal_SceneUnloaded(Scene scene);
    static void Internal_ActiveSceneChanged(Scene previous, Scene next);
};

void RegisterSceneManagementClasses(XentraImage* image);
} // namespace SceneManagement
} // namespace VelmoEngine
