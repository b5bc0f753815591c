/*
 * Gives scripts their entry points for async operations, scene queries, scene loads and resource
 * lookups, and carries scene events the other way, from the engine into managed methods of
 * SceneManager. A script names a scene by an int32 handle that is looked up again on each query,
 * with 0 standing for no scene. A started load is wrapped in a managed handle, and the handle and
 * the operation refer to each other until InternalDestroy separates them. The scene events travel
 * through a static callback table that is installed at runtime initialization and taken out at
 * cleanup.
 */
#include "Runtime/Mono/Bindings/SceneBindings.h"

#include "Runtime/Mono/Bindings/BindingConventions.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingSupport.h"
#include "Runtime/ProceduralMaterial/SubstanceSystem.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/SceneManager/AsyncOperation.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"

namespace
{
// Changes the 26 ASCII capitals alone ('A' is 65 and becomes 97, 'a'), whatever the locale; the
// bytes of other characters pass through unchanged.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// A new managed handle of the class whose first field is the operation; the
// operation keeps the handle alive while it runs and the handle owns the
// caller's reference.
ScriptingObjectPtr WrapOperation(ScriptingClassPtr klass, AsyncOperation* operation)
{
    ScriptingObjectPtr handle = klass ? ScriptingObjectNew(klass) : nullptr;
    if (!handle)
    {
        // Without a handle nobody would own the caller's reference, so it is given up here; a null
        // class takes this path too.
        operation->Release();
        return nullptr;
    }
    ManagedWrapperSetNativePtr(handle, operation);
    operation->SetScriptingObject(handle);
    return handle;
}

// The property functions below use the result without a null test, relying on the throw for a
// handle that has no operation.
AsyncOperation* Operation(ScriptingObjectPtr self) { return ManagedHandleGetRecordOrThrow<AsyncOperation>(self); }

// ---- AsyncOperation ------------------------------------------------------

void AsyncOperation_InternalDestroy(ScriptingObjectPtr self)
{
    AsyncOperation* operation = static_cast<AsyncOperation*>(ManagedWrapperTakeNativePtr(self));
    if (!operation)
        return;
    // The operation lets go of its handle first, while the reference owned by that handle still
    // keeps the operation alive. Release may drop the last reference, so nothing may touch the
    // operation after it.
    operation->ReleaseScriptingObject();
    operation->Release();
}

bool AsyncOperation_get_isDone(ScriptingObjectPtr self) { return Operation(self)->IsDone(); }
float AsyncOperation_get_progress(ScriptingObjectPtr self) { return Operation(self)->GetProgress(); }
void AsyncOperation_set_allowSceneActivation(ScriptingObjectPtr self, bool allow) { Operation(self)->SetAllowSceneActivation(allow); }

// ---- scenes --------------------------------------------------------------

RuntimeScene* SceneByHandle(int32_t handle)
{
    // A missing manager and handle 0 both give null, so callers have a single case to test.
    RuntimeSceneManager* manager = GetRuntimeSceneManagerPtr();
    return manager && handle != 0 ? manager->GetSceneByHandle(handle) : nullptr;
}

ScriptingStringPtr Scene_GetNameInternal(int32_t handle)
{
    RuntimeScene* scene = SceneByHandle(handle);
    if (!scene)
        return nullptr;
    const core::string& name = scene->GetName();
    return ScriptingStringNewWithLength(name.c_str(), static_cast<uint32_t>(name.size()));
}

// A missing scene is reported as -1 here, whereas handles use 0 for it.
int32_t Scene_GetBuildIndexInternal(int32_t handle)
{
    RuntimeScene* scene = SceneByHandle(handle);
    return scene ? scene->GetBuildIndex() : -1;
}

// Writes the result on every path. With no active scene the script receives 0, which SceneByHandle
// turns into null, so a later name query gives a null string and a build index query gives -1.
void SceneManager_INTERNAL_CALL_GetActiveScene(int32_t* out)
{
    RuntimeSceneManager* manager = GetRuntimeSceneManagerPtr();
    RuntimeScene* scene = manager ? manager->GetActiveScene() : nullptr;
    *out = scene ? scene->GetHandle() : 0;
}

ScriptingObjectPtr SceneManager_LoadSceneAsyncNameIndexInternal(ScriptingStringPtr name, int32_t buildIndex, bool additive,
                                                                bool mustCompleteNextFrame)
{
    LoadSceneOperation* operation =
        GetRuntimeSceneManager().LoadSceneAsync(ScriptingStringToCore(name), buildIndex, additive, mustCompleteNextFrame);
    if (!operation)
        return nullptr;
    // A missing class record is passed on as a null class, which makes WrapOperation release the
    // operation instead of leaking it.
    CoreModuleScriptingClasses* core = GetCoreModuleScriptingClasses();
    return WrapOperation(core ? core->asyncOperation : nullptr, operation);
}

// ---- resources -----------------------------------------------------------

ScriptingObjectPtr Resources_LoadAsyncInternal(ScriptingStringPtr path, ScriptingObjectPtr)
{
    LoadResourceOperation* operation = LoadResourceAsync(ResourcePathWithSlashes(ScriptingStringToCore(path)));
    if (!operation)
        return nullptr;
    CoreModuleScriptingClasses* core = GetCoreModuleScriptingClasses();
    return WrapOperation(core ? core->resourceRequest : nullptr, operation);
}
// Walks the entries stored under the path and returns the first that fits the type, either the
// object itself or a component on it. If a path holds a texture and then a game object, a request
// for a component type passes over the texture and searches the game object.
ScriptingObjectPtr Resources_Load(ScriptingStringPtr path, ScriptingObjectPtr type)
{
    ScriptingNullCheckSystemType(type);
    ScriptingClassPtr klass = ScriptingClassFromSystemType(type);
    core::string lookup = ResourcePathWithSlashes(ScriptingStringToCore(path));
    // Global managers without a resource manager hold no resources.
    ResourceManager* manager = GetResourceManagerPtr();
    if (!manager)
        return nullptr;
    ResourceManager& resources = *manager;
    ResourceManager::Range range = resources.GetPathRange(lookup);
    ScriptingObjectPtr result = nullptr;
    for (auto it = range.first; it != range.second && !result; ++it)
    {
        // An entry whose object cannot be obtained is skipped, so a later entry under the same
        // path can still answer.
        Object* object = it->second.Dereference();
        if (!object)
            continue;
        // Runs before the type test, so the dependencies of an object that is then rejected are
        // preloaded as well.
        resources.PreloadDependencies(object->GetInstanceID());
        ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(object);
        if (wrapper && klass && ScriptingClassIsSubclassOf(ScriptingObjectGetClass(wrapper), klass))
            result = wrapper;
        else if (GameObject* gameObject = dynamic_pptr_cast<GameObject>(object))
        {
            // Reached when the game object itself is not of the requested class. If the search
            // finds no component, the result stays null and the loop moves on to the next entry.
            ComponentSearchRequest request;
            request.gameObject = gameObject;
            request.type = type;
            request.singleResult = true;
            request.useRequestedClassForArray = true;
            result = GetComponentsWithRequest(request);
        }
    }
    // A loaded procedural material is generated before the script gets it.
    if (SubstanceSystem* substances = GetSubstanceSystem())
        substances->WaitForAll();
    return result;
}

ScriptingObjectPtr Resources_GetBuiltinResource(ScriptingObjectPtr type, ScriptingStringPtr path)
{
    ScriptingNullCheckSystemType(type);
    return GetBuiltinResource(type, ScriptingStringToCore(path));
}
} // namespace

// An empty path raises an exception, while a missing manager or class just gives null. The path is
// tested first, so it raises even when the others are missing.
ScriptingObjectPtr GetBuiltinResource(ScriptingObjectPtr type, const core::string& path)
{
    if (path.empty())
        RaiseArgumentException("Invalid path");
    BuiltinResourceManager* builtins = GetBuiltinResourceManager();
    ScriptingClassPtr klass = type ? ScriptingClassFromSystemType(type) : nullptr;
    if (!builtins || !klass)
        return nullptr;
    // The nearest engine class up the managed class's ancestry; the manager
    // logs a name it does not have.
    const TypeRecord* nativeType = FindNativeTypeForScriptingClass(klass);
    ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(builtins->GetResource(nativeType, path.c_str()));
    // The lookup used an engine class that may be an ancestor of the requested class, so the
    // resource found can be too general; it is then answered with null.
    return wrapper && ScriptingClassIsSubclassOf(ScriptingObjectGetClass(wrapper), klass) ? wrapper : nullptr;
}

// Matches whole directory names, not bare prefixes: "UI/Icons/a" is in "ui/icons" because a slash
// follows the eight matching characters, but "UI/Iconset" is not, since an 'e' follows. An empty
// directory contains every path. Backslashes do not count as separators, so convert them with
// ResourcePathWithSlashes beforehand.
bool PathIsInDirectoryIgnoreCase(const core::string& path, const core::string& directory)
{
    if (directory.empty())
        return true;
    if (path.size() < directory.size())
        return false;
    for (size_t i = 0; i < directory.size(); ++i)
        if (LowerAscii(path[i]) != LowerAscii(directory[i]))
            return false;
    // The size comparison comes first so that the path is indexed at the directory's length only
    // when it is longer. The last test accepts a directory written with its own trailing slash.
    return path.size() == directory.size() || path[directory.size()] == '/' || directory[directory.size() - 1] == '/';
}

// Replaces separators one for one, so the length stays the same; case and doubled slashes are left
// as they are.
core::string ResourcePathWithSlashes(const core::string& path)
{
    core::string out = path;
    for (size_t i = 0; i < out.size(); ++i)
        if (out[i] == '\\')
            out[i] = '/';
    return out;
}

namespace
{
// ---- scene notifications to scripts --------------------------------------

// Calls one of SceneManager's engine-called members with the handle values
// (a Scene is its int32 handle); an error a callback raises is logged by
// the invocation.
void InvokeSceneNotification(ScriptingMethodPtr CoreModuleScriptingClasses::*member, int32_t first, int32_t second, bool two)
{
    // Managed code can run only on an attached thread, so on any other the notification is
    // dropped.
    if (!ScriptingThreadIsAttached())
        return;
    // With a script manager the record is built on demand; without one only
    // a record something else built is used, so a notification never opens
    // the core module itself.
    CoreModuleScriptingClasses* core = GetScriptingManagerPtr() ? GetCoreModuleScriptingClasses() : FindCoreModuleScriptingClasses();
    // The member pointer picks the method, which lets one function serve all three events. A
    // missing record or method ends the call silently.
    ScriptingMethodPtr method = core ? core->*member : nullptr;
    if (!method)
        return;
    ScriptingInvocation invocation(method);
    invocation.AddInt(first);
    if (two)
        invocation.AddInt(second);
    invocation.Invoke();
}

void NotifySceneLoaded(int32_t handle, int mode)
{
    InvokeSceneNotification(&CoreModuleScriptingClasses::sceneManager_Internal_SceneLoaded, handle, mode, true);
}

void NotifySceneUnloaded(int32_t handle)
{
    // The 0 is a filler: with the last argument false, only the handle is passed to the managed
    // method.
    InvokeSceneNotification(&CoreModuleScriptingClasses::sceneManager_Internal_SceneUnloaded, handle, 0, false);
}

void NotifyActiveSceneChanged(int32_t previous, int32_t next)
{
    InvokeSceneNotification(&CoreModuleScriptingClasses::sceneManager_Internal_ActiveSceneChanged, previous, next, true);
}

// Needs static lifetime because the scene manager is given its address, which also serves as its
// identity at removal.
const SceneManagerScriptCallbacks kSceneNotifications = {&NotifySceneLoaded, &NotifySceneUnloaded, &NotifyActiveSceneChanged};

void InstallSceneNotifications(void*) { SetSceneManagerScriptCallbacks(&kSceneNotifications); }
void RemoveSceneNotifications(void*)
{
    // Clears the callbacks only while this table is the installed one, so a table set by other
    // code in the meantime stays in place.
    if (GetSceneManagerScriptCallbacks() == &kSceneNotifications)
        SetSceneManagerScriptCallbacks(nullptr);
}

// Constructing this static object registers the pair; the callbacks themselves are set when
// initialization runs.
RegisterRuntimeInitializeAndCleanup s_SceneNotifications(&InstallSceneNotifications, &RemoveSceneNotifications);
} // namespace

// Ties managed class and method names to the functions above. Helpers such as SceneByHandle are
// called from C++ alone and have no entry.
VELMO_REGISTER_BINDING(AsyncOperation, InternalDestroy, AsyncOperation_InternalDestroy)
VELMO_REGISTER_BINDING(AsyncOperation, get_isDone, AsyncOperation_get_isDone)
VELMO_REGISTER_BINDING(AsyncOperation, get_progress, AsyncOperation_get_progress)
VELMO_REGISTER_BINDING(AsyncOperation, set_allowSceneActivation, AsyncOperation_set_allowSceneActivation)
VELMO_REGISTER_BINDING(Resources, Load, Resources_Load)
VELMO_REGISTER_BINDING(Resources, LoadAsyncInternal, Resources_LoadAsyncInternal)
VELMO_REGISTER_BINDING(Resources, GetBuiltinResource, Resources_GetBuiltinResource)
VELMO_REGISTER_BINDING(SceneManagement_Scene, GetNameInternal, Scene_GetNameInternal)
VELMO_REGISTER_BINDING(SceneManagement_Scene, GetBuildIndexInternal, Scene_GetBuildIndexInternal)
VELMO_REGISTER_BINDING(SceneManagement_SceneManager, INTERNAL_CALL_GetActiveScene, SceneManager_INTERNAL_CALL_GetActiveScene)
VELMO_REGISTER_BINDING(SceneManagement_SceneManager, LoadSceneAsyncNameIndexInternal, SceneManager_LoadSceneAsyncNameIndexInternal)
