/*
 * Turns script-side scene calls into engine calls and passes the engine's scene notifications on
 * to script callbacks. A Scene holds just an integer handle, so its name and build index are
 * fetched from the engine on each request. The load overloads all reduce to one internal call that
 * takes a name or an index plus two flags. Subscribers are kept in three static delegate pointers,
 * which the add and remove methods swap atomically and the Internal_ methods read atomically
 * before invoking. RegisterSceneManagementClasses makes these types and methods known to the
 * runtime image under their script names.
 */
#include "Managed/VelmoEngine/SceneManagement.h"

#include <atomic>
#include <string>

#include "Managed/VelmoEngine/DelegateUtility.h"
#include "Managed/VelmoEngine/InternalCalls.h"
#include "Managed/VelmoEngine/ValueTypeText.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace SceneManagement
{
namespace
{
// A combined list must keep the list's own callback class.
void CheckListClass(XentraDelegate* result, XentraClass* expected)
{
    // Null is a valid result, since removing the last callback leaves an empty list. The class
    // must match exactly, so a derived class is refused too.
    if (!result || result->GetClass() == expected)
        return;
    std::string message = std::string("Object of type '") + result->GetClass()->GetFullName().c_str() + "' cannot be converted to type '" +
                          expected->GetFullName().c_str() + "'.";
    // Raised before ChangeList reaches its exchange, so the stored list stays as it was.
    xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().invalidCastException, message.c_str()));
}

// Builds the new list from a snapshot and stores it only if the static still holds that snapshot.
// If two threads add A and B to an empty list, both start from null; once A is stored, the other
// exchange fails, and its next pass combines B with A instead of overwriting it.
template<class D>
void ChangeList(D*& list, D* value, bool add)
{
    // The lists are plain pointers, so code that may run alongside this must also reach them
    // through atomic_ref, as the Internal_ methods do.
    std::atomic_ref<D*> slot(list);
    D* current = slot.load();
    for (;;)
    {
        XentraDelegate* changed = add ? xentra_delegate_combine(current, value) : VelmoEngineInternal::RemoveLastOccurrence(current, value);
        CheckListClass(changed, XentraClassBinding<D>::klass);
        // A failed exchange writes the list's present value into current, so the next pass needs
        // no new load. The weak form may also fail with nothing changed, which costs one more
        // pass. The static_cast is unchecked and relies on CheckListClass above.
        if (slot.compare_exchange_weak(current, static_cast<D*>(changed)))
            return;
    }
}
} // namespace

XentraString* Scene::GetNameInternal(int32_t sceneHandle)
{
    // Constructed on the first call and kept for later ones. The compiler can't compare the
    // signature text with the function pointer type, so the two must be changed together.
    static InternalCall<XentraString* (*)(int32_t)> s_Call("VelmoEngine.SceneManagement.Scene::GetNameInternal(System.Int32)");
    return s_Call(sceneHandle);
}

int32_t Scene::GetBuildIndexInternal(int32_t sceneHandle)
{
    static InternalCall<int32_t (*)(int32_t)> s_Call("VelmoEngine.SceneManagement.Scene::GetBuildIndexInternal(System.Int32)");
    return s_Call(sceneHandle);
}

XentraString* Scene::get_name() { return GetNameInternal(m_Handle); }
int32_t Scene::get_buildIndex() { return GetBuildIndexInternal(m_Handle); }

bool Scene::Equals(XentraObject* other)
{
    // A null result here gives false before any handle is read. Equality rests on the handle
    // alone, which is also the hash code, so equal scenes hash alike.
    const Scene* o = UnboxedAs<Scene>(other);
    return o && o->m_Handle == m_Handle;
}

// Null means no subscribers, and the matching Internal_ method then does nothing.
SceneLoadedCallback* SceneManager::sceneLoaded = nullptr;
SceneUnloadedCallback* SceneManager::sceneUnloaded = nullptr;
ActiveSceneChangedCallback* SceneManager::activeSceneChanged = nullptr;

Scene SceneManager::GetActiveScene()
{
    static InternalCall<void (*)(Scene*)> s_Call(
        "VelmoEngine.SceneManagement.SceneManager::INTERNAL_CALL_GetActiveScene(VelmoEngine.SceneManagement.Scene&)");
    // The engine returns the scene through the pointer, so the local is zeroed first and has a
    // defined handle even if nothing is written to it.
    Scene scene = {};
    s_Call(&scene);
    return scene;
}

// Callers here identify the scene in one of two ways: a name with index -1, or a null name with a
// build index. LoadSceneByIndex(3), for example, arrives as (null, 3, false, true).
XentraObject* SceneManager::LoadSceneAsyncNameIndexInternal(XentraString* sceneName, int32_t sceneBuildIndex, bool isAdditive,
                                                            bool mustCompleteNextFrame)
{
    static InternalCall<XentraObject* (*)(XentraString*, int32_t, bool, bool)> s_Call(
        "VelmoEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal(System.String,System.Int32,System.Boolean,"
        "System.Boolean)");
    return s_Call(sceneName, sceneBuildIndex, isAdditive, mustCompleteNextFrame);
}

// The LoadScene forms pass true for mustCompleteNextFrame and drop the returned operation; the
// LoadSceneAsync forms pass false and hand it to the caller.
void SceneManager::LoadScene(XentraString* sceneName) { LoadSceneAsyncNameIndexInternal(sceneName, -1, false, true); }
void SceneManager::LoadSceneWithMode(XentraString* sceneName, LoadSceneMode mode)
{
    LoadSceneAsyncNameIndexInternal(sceneName, -1, mode == LoadSceneMode::Additive, true);
}
void SceneManager::LoadSceneByIndex(int32_t sceneBuildIndex) { LoadSceneAsyncNameIndexInternal(nullptr, sceneBuildIndex, false, true); }
void SceneManager::LoadSceneByIndexWithMode(int32_t sceneBuildIndex, LoadSceneMode mode)
{
    LoadSceneAsyncNameIndexInternal(nullptr, sceneBuildIndex, mode == LoadSceneMode::Additive, true);
}
XentraObject* SceneManager::LoadSceneAsync(int32_t sceneBuildIndex)
{
    return LoadSceneAsyncNameIndexInternal(nullptr, sceneBuildIndex, false, false);
}
XentraObject* SceneManager::LoadSceneAsyncWithMode(int32_t sceneBuildIndex, LoadSceneMode mode)
{
    return LoadSceneAsyncNameIndexInternal(nullptr, sceneBuildIndex, mode == LoadSceneMode::Additive, false);
}
XentraObject* SceneManager::LoadSceneAsyncByName(XentraString* sceneName, LoadSceneMode mode)
{
    return LoadSceneAsyncNameIndexInternal(sceneName, -1, mode == LoadSceneMode::Additive, false);
}

void SceneManager::add_sceneLoaded(SceneLoadedCallback* value) { ChangeList(sceneLoaded, value, true); }
void SceneManager::remove_sceneLoaded(SceneLoadedCallback* value) { ChangeList(sceneLoaded, value, false); }
void SceneManager::add_sceneUnloaded(SceneUnloadedCallback* value) { ChangeList(sceneUnloaded, value, true); }
void SceneManager::remove_sceneUnloaded(SceneUnloadedCallback* value) { ChangeList(sceneUnloaded, value, false); }
void SceneManager::add_activeSceneChanged(ActiveSceneChangedCallback* value) { ChangeList(activeSceneChanged, value, true); }
void SceneManager::remove_activeSceneChanged(ActiveSceneChangedCallback* value) { ChangeList(activeSceneChanged, value, false); }

void SceneManager::Internal_SceneLoaded(Scene scene, LoadSceneMode mode)
{
    // The list is read once into a local, so a concurrent removal can't turn it null between the
    // test and the call. A callback that subscribes or unsubscribes during the call replaces the
    // static, not this local pointer.
    if (SceneLoadedCallback* list = std::atomic_ref<SceneLoadedCallback*>(sceneLoaded).load())
        list->Invoke(scene, mode);
}

void SceneManager::Internal_SceneUnloaded(Scene scene)
{
    if (SceneUnloadedCallback* list = std::atomic_ref<SceneUnloadedCallback*>(sceneUnloaded).load())
        list->Invoke(scene);
}

void SceneManager::Internal_ActiveSceneChanged(Scene previous, Scene next)
{
    if (ActiveSceneChangedCallback* list = std::atomic_ref<ActiveSceneChangedCallback*>(activeSceneChanged).load())
        list->Invoke(previous, next);
}

void RegisterSceneManagementClasses(XentraImage* image)
{
    const char ns[] = "VelmoEngine.SceneManagement";
    const uint16_t operatorFlags = kXentraMethodPublic | kXentraMethodVirtual;
    // Types are registered ahead of those that use them: the mode and Scene, then the callback
    // types over them, then SceneManager with its callback fields.
    XentraClassBuilder<LoadSceneMode>(image, ns, "LoadSceneMode")
        .Value("Single", LoadSceneMode::Single)
        .Value("Additive", LoadSceneMode::Additive);
    XentraClassBuilder<Scene>(image, ns, "Scene")
        .Field("m_Handle", &Scene::m_Handle, kXentraFieldPrivate)
        .Method("get_handle", &Scene::get_handle)
        .Method("get_name", &Scene::get_name)
        .Method("get_buildIndex", &Scene::get_buildIndex)
        .Method("GetHashCode", &Scene::GetHashCode, operatorFlags)
        .Method("Equals", &Scene::Equals, operatorFlags)
        .Method("GetNameInternal", &Scene::GetNameInternal, kXentraMethodPrivate)
        .Method("GetBuildIndexInternal", &Scene::GetBuildIndexInternal, kXentraMethodPrivate);
    // These three argument lists must stay in step with the callback typedefs in the header.
    Events::RegisterCallbackType<Scene, LoadSceneMode>(image);
    Events::RegisterCallbackType<Scene>(image);
    Events::RegisterCallbackType<Scene, Scene>(image);
    const uint16_t engineCalled = kXentraMethodPrivate;
    // Several C++ methods share one script name here: four become LoadScene and three
    // LoadSceneAsync, so only their parameter types tell them apart. The Internal_ names must keep
    // their spelling, because the engine finds them by name.
    XentraClassBuilder<SceneManager, XentraObject>(image, ns, "SceneManager", kXentraTypeAttrPublic)
        .StaticField("sceneLoaded", &SceneManager::sceneLoaded, kXentraFieldPrivate)
        .StaticField("sceneUnloaded", &SceneManager::sceneUnloaded, kXentraFieldPrivate)
        .StaticField("activeSceneChanged", &SceneManager::activeSceneChanged, kXentraFieldPrivate)
        .Method("GetActiveScene", &SceneManager::GetActiveScene)
        .Method("LoadScene", &SceneManager::LoadScene)
        .Method("LoadScene", &SceneManager::LoadSceneWithMode)
        .Method("LoadScene", &SceneManager::LoadSceneByIndex)
        .Method("LoadScene", &SceneManager::LoadSceneByIndexWithMode)
        .Method("LoadSceneAsync", &SceneManager::LoadSceneAsync)
        .Method("LoadSceneAsync", &SceneManager::LoadSceneAsyncWithMode)
        .Method("LoadSceneAsync", &SceneManager::LoadSceneAsyncByName)
        .Method("LoadSceneAsyncNameIndexInternal", &SceneManager::LoadSceneAsyncNameIndexInternal, kXentraMethodPrivate)
        .Method("add_sceneLoaded", &SceneManager::add_sceneLoaded)
        .Method("remove_sceneLoaded", &SceneManager::remove_sceneLoaded)
        .Method("add_sceneUnloaded", &SceneManager::add_sceneUnloaded)
        .Method("remove_sceneUnloaded", &SceneManager::remove_sceneUnloaded)
        .Method("add_activeSceneChanged", &SceneManager::add_activeSceneChanged)
        .Method("remove_activeSceneChanged", &SceneManager::remove_activeSceneChanged)
        .Method("Internal_SceneLoaded", &SceneManager::Internal_SceneLoaded, engineCalled)
        .Method("Internal_SceneUnloaded", &SceneManager::Internal_SceneUnloaded, engineCalled)
        .Method("Internal_ActiveSceneChanged", &SceneManager::Internal_ActiveSceneChanged, engineCalled);
}
} // namespace SceneManagement
} // namespace VelmoEngine
