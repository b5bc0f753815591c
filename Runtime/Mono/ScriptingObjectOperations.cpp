/*
 * Links native objects with their managed wrappers and implements the scripting operations that
 * rest on this link: component search, messages, destruction, script object creation, object
 * listing and delayed calls by name. The wrapper holds a native pointer at a fixed offset and the
 * native object caches the wrapper; GetOrCreateManagedWrapper reads that cache first and makes a
 * wrapper when it may. InstallScriptingObjectHooks must run before other engine code can reach
 * this through the hook interfaces. Scripts may destroy objects during a call, so several
 * functions keep the instance id and check the object again afterwards.
 */
#include "Runtime/Mono/ScriptingObjectOperations.h"

#include <cstring>

#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectModelHooks.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GameCode/SendMessageQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/CallByName.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// The managed classes handled here must have their native pointer field at this byte offset; with
// any other layout the reads and writes below would hit a different field.
enum { kNativePointerOffset = 16 };

void* NativePointerOf(ScriptingObjectPtr wrapper)
{
    return wrapper ? *reinterpret_cast<void**>(reinterpret_cast<char*>(wrapper) + kNativePointerOffset) : nullptr;
}

// The wrapper must not be null here, whereas NativePointerOf accepts null and answers null.
void SetNativePointer(ScriptingObjectPtr wrapper, void* native)
{
    *reinterpret_cast<void**>(reinterpret_cast<char*>(wrapper) + kNativePointerOffset) = native;
}

class ScriptingObjectHooks : public IScriptingHooks
{
public:
    void AcquireStrong(ScriptingGCHandle& handle, ScriptingObjectPtr object) override { handle.AcquireStrong(object); }
    void Release(ScriptingGCHandle& handle) override
    {
        handle.Release();
        // Overwritten with a fresh handle, so that it reads as empty whatever Release leaves in
        // it.
        handle = ScriptingGCHandle();
    }
    ScriptingObjectPtr GetTarget(const ScriptingGCHandle& handle) override { return handle.Resolve(); }
    void SetManagedObjectNativePointer(ScriptingObjectPtr object, Object* native) override { SetNativePointer(object, native); }
    bool HasScriptingManager() override { return GetScriptingManagerPtr() != nullptr; }
};

// What the queued messages of native code (plug-ins) are delivered with: the
// same receiver search as a script's SendMessage.
class QueuedMessageScripting : public ISendMessageScripting
{
public:
    ScriptingObjectPtr NewBoxedInt(int32_t value) override { return xentra_value_box(xentra_core_classes().int32, &value); }
    ScriptingObjectPtr NewBoxedFloat(float value) override { return xentra_value_box(xentra_core_classes().single, &value); }
    ScriptingObjectPtr NewString(const char* utf8, int32_t length) override
    {
        // A negative length becomes 0 before the cast; -1 would otherwise turn into 4294967295.
        return reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNewWithLength(utf8, length < 0 ? 0u : static_cast<uint32_t>(length)));
    }
    ScriptingObjectPtr NewObjectArray(int32_t length) override
    {
        return reinterpret_cast<ScriptingObjectPtr>(xentra_array_new(xentra_core_classes().object, length < 0 ? 0 : length));
    }
    void SetArrayElement(ScriptingObjectPtr array, int32_t index, ScriptingObjectPtr element) override
    {
        ScriptingArrayPtr a = reinterpret_cast<ScriptingArrayPtr>(array);
        // The sign is tested before the cast to unsigned, and a write to a null array or outside
        // its range is ignored.
        if (a && index >= 0 && static_cast<uint32_t>(index) < ScriptingArrayLength(a))
            ScriptingArraySetPointer(a, index, element);
    }
    bool SendMessage(GameObject& target, const char* methodName, ScriptingObjectPtr argument) override
    {
        return SendMessageToGameObject(target, methodName, argument);
    }
};
} // namespace

void InstallScriptingObjectHooks()
{
    // The setters receive addresses, so both hook objects are static and outlive this call; a
    // repeated install passes the same two objects.
    static ScriptingObjectHooks s_Hooks;
    SetScriptingHooks(&s_Hooks);
    static QueuedMessageScripting s_QueuedMessages;
    SetSendMessageScripting(&s_QueuedMessages);
    InstallMonoBehaviourPersistenceHandlers();
}

// ---- wrappers --------------------------------------------------------------

ScriptingObjectPtr GetLiveManagedWrapper(const Object& object) { return object.GetCachedScriptingObject(); }

// The first wrapper wins. The result is the wrapper that the object has afterwards, which may
// differ from the one passed in, so callers have to go on with the returned one.
ScriptingObjectPtr AttachManagedWrapper(ScriptingObjectPtr wrapper, Object& object)
{
    // The test and the store form one step under the lock; without it two threads could each find
    // no wrapper and attach two to the same object.
    LockObjectRegistry();
    ScriptingObjectPtr live = GetLiveManagedWrapper(object);
    if (!live && wrapper)
    {
        // Written before the wrapper is cached, because GetLiveManagedWrapper is also called
        // without this lock and its callers expect a linked wrapper.
        SetNativePointer(wrapper, &object);
        object.SetCachedScriptingObject(wrapper);
        live = wrapper;
    }
    UnlockObjectRegistry();
    return live;
}

// Allocates and attaches, without the xentra_runtime_object_init step of the next function. If
// another wrapper was attached in the meantime, that one is returned and the new one stays
// unlinked.
ScriptingObjectPtr ScriptingObjectNewWrapper(ScriptingClassPtr klass, Object& object)
{
    ScriptingObjectPtr wrapper = ScriptingObjectNew(klass);
    return wrapper ? AttachManagedWrapper(wrapper, object) : nullptr;
}

// The wrapper is returned even when its constructor raised, so a caller has to look at the
// exception as well as at the result.
ScriptingObjectPtr ScriptingObjectNewWrapperAndConstruct(ScriptingClassPtr klass, Object& object, ScriptingExceptionPtr* exception)
{
    *exception = nullptr;
    ScriptingObjectPtr wrapper = ScriptingObjectNew(klass);
    if (!wrapper)
        return nullptr;
    // Attached before the constructor runs, so that managed constructor code can already reach the
    // native object.
    ScriptingObjectPtr attached = AttachManagedWrapper(wrapper, object);
    *exception = xentra_runtime_object_init(wrapper);
    return attached;
}

ScriptingClassPtr NativeTypeToScriptingClass(const TypeRecord* type)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    return manager && type ? manager->GetClassForNativeType(type) : nullptr;
}

ScriptingObjectPtr GetOrCreateManagedWrapper(Object* object)
{
    if (!object)
        return nullptr;
    if (ScriptingObjectPtr live = GetLiveManagedWrapper(*object))
        return live;
    // Such an object gets no substitute here, since the class chosen below comes from the native
    // type and not from the script.
    if (object->HasScriptCreatedWrapper())
        return nullptr;
    // A type that the map does not cover falls back to its base. Object itself is left out, so a
    // type with no closer managed class gets null.
    for (const TypeRecord* type = object->GetType(); type && type != TypeOf<Object>(); type = type->base)
        if (ScriptingClassPtr klass = NativeTypeToScriptingClass(type))
            return ScriptingObjectNewWrapper(klass, *object);
    return nullptr;
}

int32_t ManagedWrapperGetInstanceID(ScriptingObjectPtr wrapper)
{
    // A null wrapper and one without a native pointer both give 0, the id that
    // InstanceIDToManagedWrapper turns back into null.
    Object* native = static_cast<Object*>(NativePointerOf(wrapper));
    return native ? native->GetInstanceID() : 0;
}

ScriptingObjectPtr InstanceIDToManagedWrapper(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    return GetOrCreateManagedWrapper(DereferenceInstanceID(instanceID));
}

ScriptingObjectPtr ScriptingGCHandleGetOrCreate(ScriptingGCHandle& handle, ScriptingClassPtr klass)
{
    if (ScriptingObjectPtr target = handle.Resolve())
        return target;
    // The old handle's target is gone, but the handle itself is still released before it is
    // replaced, so that it does not leak.
    handle.Release();
    handle = ScriptingGCHandle();
    ScriptingObjectPtr object = ScriptingObjectNew(klass);
    if (!object)
        return nullptr;
    handle.AcquireStrong(object);
    // The managed object stores the address of the handle, not of an Object. The handle must
    // therefore stay where it is while the managed object uses it, and ManagedWrapperGetInstanceID
    // must not be given this object.
    SetNativePointer(object, &handle);
    return object;
}

// ---- component search ------------------------------------------------------

namespace
{
enum SearchTargetKind
{
    kTargetNativeType = 0,
    kTargetScriptClass = 1,
    kTargetInterface = 2
};

struct SearchTarget
{
    SearchTargetKind kind;
    ScriptingClassPtr klass;
    const TypeRecord* nativeType;
};

const TypeRecord* NativeTypeForClass(ScriptingClassPtr klass)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    return manager ? manager->GetNativeTypeForClass(klass) : nullptr;
}

// Picks the cheapest test that fits the class. Interfaces are sorted out first, then classes with
// a native type; whatever remains is taken for a script class, with nativeType left null.
SearchTarget ClassifyTarget(ScriptingClassPtr klass)
{
    SearchTarget target = {kTargetScriptClass, klass, nullptr};
    if (ScriptingClassIsInterface(klass))
        target.kind = kTargetInterface;
    else if ((target.nativeType = NativeTypeForClass(klass)))
        target.kind = kTargetNativeType;
    return target;
}

// The managed class that stands for a component: its script class, or the
// class registered for its native type.
ScriptingClassPtr ManagedClassOfComponent(Velmo::Component& component)
{
    // A behaviour's script class is returned even when it is null; there is no fallback to the
    // class of its native type.
    if (MonoBehaviour* behaviour = dynamic_pptr_cast<MonoBehaviour>(&component))
        return behaviour->GetScriptClass();
    return NativeTypeToScriptingClass(component.GetType());
}

bool Matches(const SearchTarget& target, Velmo::Component& component)
{
    switch (target.kind)
    {
        case kTargetNativeType:
            // Components of derived native types match as well, so a search for a base class finds
            // all its kinds.
            return component.IsDerivedFrom(target.nativeType);
        case kTargetScriptClass:
        {
            MonoBehaviour* behaviour = dynamic_pptr_cast<MonoBehaviour>(&component);
            ScriptingClassPtr scriptClass = behaviour ? behaviour->GetScriptClass() : nullptr;
            return scriptClass && ScriptingClassIsSubclassOfClass(scriptClass, target.klass);
        }
        case kTargetInterface:
        {
            // Native components can match too, through the managed class registered for their
            // type. The target is an interface here, hence a different subclass check from the one
            // for script classes.
            ScriptingClassPtr klass = ManagedClassOfComponent(component);
            return klass && ScriptingClassIsSubclassOf(klass, target.klass);
        }
    }
    return false;
}

// Refers to the target and the match list of the caller, so it must not outlive them. In a single
// search the first match ends each of the loops below.
struct SearchState
{
    const SearchTarget& target;
    bool single;
    dynamic_array<Velmo::Component*>& matches;

    bool Done() const { return single && !matches.empty(); }
};

// The object's answer for the searched class, from its cache: the
// components are asked their class once until they change. The matches are
// copied out, so a component added while the caller makes the wrappers
// cannot pull the answer from under it.
void SearchObject(GameObject& gameObject, SearchState& state)
{
    ComponentLookupCache& cache = gameObject.GetComponentLookupCache();
    ComponentLookupCache::Matches known;
    // An empty answer is stored as well as a full one, under the class alone. The active filters
    // therefore have to be applied by the callers and never inside this function.
    if (!cache.Find(state.target.klass, known))
    {
        Velmo::Component* room[16];
        dynamic_array<Velmo::Component*> found(kMemTempAlloc);
        found.use_borrowed_buffer(room, 16);
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            Velmo::Component* component = gameObject.GetComponentPtrAtIndex(i);
            if (component && Matches(state.target, *component))
                found.push_back(component);
        }
        cache.Store(state.target.klass, found.data(), static_cast<uint32_t>(found.size()));
        // Looked up again so that the copy below reads the cache's own storage and not the local
        // buffer.
        cache.Find(state.target.klass, known);
    }
    // A single search copies one match, though the cache was given all of them, so a later search
    // for several can use the same entry.
    for (uint32_t i = 0; i < known.count && !state.Done(); ++i)
        state.matches.push_back(known.first[i]);
}

void SearchChildren(GameObject& gameObject, bool includeInactive, SearchState& state)
{
    ITransformHierarchyHooks* hierarchy = GetTransformHierarchyHooks();
    Velmo::Component* transform = gameObject.QueryTransform();
    if (!hierarchy || !transform)
        return;
    const int count = hierarchy->GetChildCount(*transform);
    for (int i = 0; i < count && !state.Done(); ++i)
    {
        GameObject* child = hierarchy->GetChildGameObject(*transform, i);
        // An inactive child is skipped together with everything below it. Its own flag is enough,
        // because the walk gets here just through children that passed; the starting object's
        // state is not looked at.
        if (!child || !(child->IsSelfActive() || includeInactive))
            continue;
        // The child comes before its descendants and its whole subtree before the next sibling,
        // which decides the match a single search returns.
        SearchObject(*child, state);
        SearchChildren(*child, includeInactive, state);
    }
}

void SearchParents(GameObject& gameObject, bool includeInactive, SearchState& state)
{
    ITransformHierarchyHooks* hierarchy = GetTransformHierarchyHooks();
    for (GameObject* level = &gameObject; level && !state.Done();)
    {
        // An inactive level is not searched, but the climb goes on above it, whereas the child
        // search drops the whole branch. The starting object is filtered in the same way.
        if (includeInactive || level->IsActive())
            SearchObject(*level, state);
        Velmo::Component* transform = level->QueryTransform();
        level = hierarchy && transform ? hierarchy->GetParentGameObject(*transform) : nullptr;
    }
}

// Writes the wrappers into the caller's managed list. The result is null on success and on failure
// alike, because the answer travels in the list.
ScriptingObjectPtr FillList(XentraList* list, const dynamic_array<Velmo::Component*>& matches)
{
    const uint32_t count = static_cast<uint32_t>(matches.size());
    XentraArray* items = list->items;
    // An array that is long enough is reused: with room for 8, 3 matches keep it and set the size
    // to 3, while 10 matches need a new array of 10.
    if (!items || items->GetLength() < count)
    {
        items = xentra_array_new(xentra_list_get_element_class(list), count);
        // A failed allocation returns before the list is changed, so its old array, size and
        // version stay together.
        if (!items)
            return nullptr;
        list->items = items;
    }
    for (uint32_t i = 0; i < count; ++i)
        ScriptingArraySetPointer(items, static_cast<int32_t>(i), GetOrCreateManagedWrapper(matches[i]));
    list->size = static_cast<int32_t>(count);
    // As in the .NET list, the changed version lets a running enumerator notice that the contents
    // were replaced.
    ++list->version;
    return nullptr;
}
} // namespace

ScriptingObjectPtr GetComponentsWithRequest(const ComponentSearchRequest& request)
{
    // A component without a game object has nothing to search: a given list
    // reads as a search that found nothing, and the caller gets the exception
    // of a missing receiver.
    if (!request.gameObject)
    {
        if (request.list)
            FillList(reinterpret_cast<XentraList*>(request.list), dynamic_array<Velmo::Component*>(kMemTempAlloc));
        // The raise does not come back, which is why the game object is used unchecked below. With
        // both the object and the type missing, this exception is the one raised.
        ScriptingRaiseManagedException(CreateNullReferenceException());
    }
    ScriptingClassPtr klass = request.type ? ScriptingClassFromSystemType(request.type) : nullptr;
    if (!klass)
        RaiseArgumentException("Type cannot be null.");
    const SearchTarget target = ClassifyTarget(klass);
    // Most searches find a few components: they are gathered beside the
    // array, and only a longer list takes heap memory.
    Velmo::Component* room[16];
    dynamic_array<Velmo::Component*> matches(kMemTempAlloc);
    matches.use_borrowed_buffer(room, 16);
    SearchState state = {target, request.singleResult, matches};

    GameObject& gameObject = *request.gameObject;
    const bool hierarchy = (request.flags & ComponentSearchRequest::kSearchHierarchyFlag) != 0;
    const bool includeInactive = (request.flags & ComponentSearchRequest::kIncludeInactiveFlag) != 0;
    // Without the hierarchy flag the object is searched even when it is inactive; the inactive
    // flag then has no effect.
    if (!hierarchy)
        SearchObject(gameObject, state);
    else if (request.direction == ComponentSearchRequest::kParents)
        SearchParents(gameObject, includeInactive, state);
    else if (request.direction == ComponentSearchRequest::kChildren)
    {
        // The starting object comes first and whatever its state, unlike in the parent search,
        // which skips it when it is inactive and inactive objects are not wanted.
        SearchObject(gameObject, state);
        SearchChildren(gameObject, includeInactive, state);
    }

    // The single result takes precedence over a given list, which then stays untouched.
    if (request.singleResult)
        return matches.empty() ? nullptr : GetOrCreateManagedWrapper(matches[0]);
    if (request.list)
        return FillList(reinterpret_cast<XentraList*>(request.list), matches);
    // The element class decides the managed type of the array: the requested class, or the general
    // component class for callers that did not ask for it.
    ScriptingClassPtr elementClass = request.useRequestedClassForArray ? klass : GetCoreModuleScriptingClasses()->component;
    ScriptingArrayPtr array = CreateScriptingArray(elementClass, sizeof(void*), static_cast<int32_t>(matches.size()));
    if (!array)
        return nullptr;
    for (size_t i = 0; i < matches.size(); ++i)
        ScriptingArraySetPointer(array, static_cast<int32_t>(i), GetOrCreateManagedWrapper(matches[i]));
    return reinterpret_cast<ScriptingObjectPtr>(array);
}

ScriptingObjectPtr GetComponentByScriptingType(GameObject& gameObject, ScriptingObjectPtr type)
{
    ScriptingClassPtr klass = type ? ScriptingClassFromSystemType(type) : nullptr;
    // A class with a native type is asked of the object directly, without the search and its
    // cache. A null type is not answered here but passed on, so that the request raises its
    // argument exception.
    if (klass && !ScriptingClassIsInterface(klass))
        if (const TypeRecord* nativeType = NativeTypeForClass(klass))
            return GetOrCreateManagedWrapper(gameObject.QueryComponentByType(nativeType));
    ComponentSearchRequest request;
    request.gameObject = &gameObject;
    request.type = type;
    request.flags = ComponentSearchRequest::kIncludeInactiveFlag;
    request.singleResult = true;
    request.useRequestedClassForArray = true;
    return GetComponentsWithRequest(request);
}

// ---- messages and destruction ----------------------------------------------

bool SendMessageToGameObject(GameObject& gameObject, const char* methodName, ScriptingObjectPtr argument)
{
    // An inactive object receives nothing, and the caller gets the same false as when no script
    // has the method.
    if (!gameObject.IsActive())
        return false;
    // This just logs; the message is still delivered.
    if (GetDisallowedCallMask() & kDisallowSendMessage)
        LogString("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate.");
    const int32_t id = gameObject.GetInstanceID();
    // Made before the first script runs, so that it covers each destruction during the calls
    // below.
    const ObjectDestructionWatch watch;
    bool found = false;
    // The list and its length are read again at every step: receivers may
    // add or remove components.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        MonoBehaviour* behaviour = dynamic_pptr_cast<MonoBehaviour>(gameObject.GetComponentPtrAtIndex(i));
        // Components that are not scripts and behaviours without a live managed instance are
        // passed over and do not count as receivers.
        if (!behaviour || !behaviour->IsInstanceAlive())
            continue;
        ScriptingMethodPtr method = FindMethodCached(behaviour->GetScriptClass(), methodName);
        if (!method)
            continue;
        // Arbitrary script code runs here, so neither the behaviour nor the game object may be
        // touched again before the check below. If the object is gone, the result is still true,
        // as the message was received.
        InvokeMethodOrCoroutineChecked(*behaviour, method, argument);
        // Found again without loading: a destroyed game object of a loaded
        // file is not read back in.
        if (!watch.IsAlive(id, &gameObject))
            return true;
        found = true;
    }
    return found;
}

namespace
{
// Disables the game object's behaviours in order. A behaviour's OnDisable
// may destroy the game object (DestroyImmediate in a script): false then,
// and the walk stops.
bool DisableBehavioursOf(GameObject& gameObject, const ObjectDestructionWatch& watch)
{
    const int32_t id = gameObject.GetInstanceID();
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        if (Behaviour* behaviour = dynamic_pptr_cast<Behaviour>(gameObject.GetComponentPtrAtIndex(i)))
        {
            behaviour->SetEnabled(false);
            // Tested before the loop condition reads the component count, which would otherwise
            // touch a destroyed object.
            if (!watch.IsAlive(id, &gameObject))
                return false;
        }
    return true;
}

// The game object's behaviours, then those of its direct children; stops
// when the disabling destroyed the game object, whose transform and
// children then are gone too.
void DisableBehavioursOfTree(GameObject& gameObject, const ObjectDestructionWatch& watch)
{
    if (!DisableBehavioursOf(gameObject, watch))
        return;
    ITransformHierarchyHooks* hierarchy = GetTransformHierarchyHooks();
    Velmo::Component* transform = gameObject.QueryTransform();
    if (!hierarchy || !transform)
        return;
    const int32_t id = gameObject.GetInstanceID();
    // The child count is read again at each step, because disabling a child's behaviours may
    // change the hierarchy.
    for (int i = 0; i < hierarchy->GetChildCount(*transform); ++i)
        if (GameObject* child = hierarchy->GetChildGameObject(*transform, i))
        {
            // The result is ignored on purpose of the walk: a destroyed child does not end it,
            // just the loss of the parent does, which the next check finds.
            DisableBehavioursOf(*child, watch);
            if (!watch.IsAlive(id, &gameObject))
                return;
        }
}
}

// With a delay of 0 the object's behaviours are disabled here and the object is then handed over
// for destruction; with 2.5 it is handed over without being disabled first. In both cases the
// deletion itself is left to DestroyObjectDelayed.
void DestroyWithDelay(int32_t instanceID, float delaySeconds)
{
    if (!IsInPlayMode())
    {
        ErrorString("Destroy may not be called from edit mode! Use DestroyImmediate instead.\nAlso think twice if you really want to "
                    "destroy something in edit mode. Since this will destroy objects permanently.");
        return;
    }
    Object* object = DereferenceInstanceID(instanceID);
    if (!object)
        return;
    const ObjectDestructionWatch watch;
    // A delay that is not greater than 0, not-a-number included, disables
    // at once.
    if (!(delaySeconds > 0.0f))
    {
        // A behaviour is disabled alone, a game object with its tree; any other object has nothing
        // to disable and goes straight on.
        if (Behaviour* behaviour = dynamic_pptr_cast<Behaviour>(object))
            behaviour->SetEnabled(false);
        else if (GameObject* gameObject = dynamic_pptr_cast<GameObject>(object))
            DisableBehavioursOfTree(*gameObject, watch);
    }
    // The disabling above may have destroyed the object; found again without
    // loading, so that a destroyed object of a loaded file is not read back.
    if (!watch.IsAlive(instanceID, object))
        return;
    if (IsDestroyAllowedNow(object))
        DestroyObjectDelayed(object, delaySeconds);
}

// False covers both a destruction that is not allowed now and one that failed, so callers cannot
// tell the two apart.
bool DestroyImmediateChecked(Object* object)
{
    if (!IsDestroyAllowedNow(object))
        return false;
    return DestroyObjectImmediate(object);
}

// ---- scriptable objects ----------------------------------------------------

namespace
{
// Scriptable objects are backed by a native MonoBehaviour that is given no game object;
// FindAllObjectsOfType recognises them partly by that.
MonoBehaviour* NewScriptObject()
{
    return static_cast<MonoBehaviour*>(
        Object::Produce(TypeOf<MonoBehaviour>(), TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
}

void ResetAndAwakeScriptObject(MonoBehaviour& behaviour)
{
    behaviour.Reset();
    behaviour.ResetFromSiblings();
    // Comes after both resets, so the awake step works on the reset values.
    behaviour.AwakeAfterLoad(static_cast<AwakeFromLoadMode>(4));
}
}

ScriptingObjectPtr CreateScriptableObjectFromType(ScriptingObjectPtr type, bool runAwake)
{
    ScriptingClassPtr klass = type ? ScriptingClassFromSystemType(type) : nullptr;
    if (!klass)
        return nullptr;
    MonoBehaviour* behaviour = NewScriptObject();
    if (!behaviour)
        return nullptr;
    // Saved before any script code can run, because the pointer may be dangling after the next
    // call while the id can still be looked up.
    const int32_t id = behaviour->GetInstanceID();
    behaviour->SetScriptByClass(klass);
    // The script's constructor may have destroyed the new object.
    behaviour = dynamic_pptr_cast<MonoBehaviour>(Object::IDToPointer(id));
    // Without runAwake the object is returned with its script set but neither reset nor awakened,
    // and that step is left to the caller.
    if (behaviour && runAwake)
        ResetAndAwakeScriptObject(*behaviour);
    // The awake step runs script code too, so the object is looked up once more before its
    // instance is read.
    behaviour = dynamic_pptr_cast<MonoBehaviour>(Object::IDToPointer(id));
    return behaviour ? behaviour->GetInstance() : nullptr;
}

void CreateScriptableObjectForExistingInstance(ScriptingObjectPtr instance)
{
    // An instance that already has a native pointer is linked, so a second call for it changes
    // nothing.
    if (!instance || NativePointerOf(instance))
        return;
    ScriptingClassPtr klass = ScriptingObjectGetClass(instance);
    const char* nameSpace = ScriptingClassGetNamespace(klass);
    const char* name = ScriptingClassGetName(klass);
    // For a class Foo in namespace Game the text starts with Game.Foo and ends with new Foo;
    // without a namespace the dot is left out. The message does not stop the creation below.
    LogString(FormatString("%s%s%s must be instantiated using the ScriptableObject.CreateInstance method instead of new %s.", nameSpace,
                           *nameSpace ? "." : "", name, name)
                  .c_str());
    MonoBehaviour* behaviour = NewScriptObject();
    if (!behaviour)
        return;
    const int32_t id = behaviour->GetInstanceID();
    // Passing the instance binds the managed object that already exists, where
    // CreateScriptableObjectFromType passes the class alone.
    behaviour->SetScriptByClass(klass, instance);
    // A log callback told of the class's faults may have destroyed it.
    behaviour = dynamic_pptr_cast<MonoBehaviour>(Object::IDToPointer(id));
    if (behaviour)
        ResetAndAwakeScriptObject(*behaviour);
}

// Climbs from the class to the first ancestor whose name belongs to a fitting native type. A
// script class Enemy below MonoBehaviour has no native type of its own name, so the climb ends at
// MonoBehaviour. A class outside the engine's Object hierarchy gives null at once.
const TypeRecord* FindNativeTypeForScriptingClass(ScriptingClassPtr klass)
{
    const CoreModuleScriptingClasses* core = GetCoreModuleScriptingClasses();
    // VelmoEngine.Object, where the native type maps take it from.
    ScriptingClassPtr engineObject = FindScriptingClass("VelmoEngine.dll", "VelmoEngine", "Object");
    if (!engineObject || !klass)
        return nullptr;
    const bool scriptClass = (core->monoBehaviour && ScriptingClassIsSubclassOf(klass, core->monoBehaviour)) ||
                             (core->scriptableObject && ScriptingClassIsSubclassOf(klass, core->scriptableObject));
    for (ScriptingClassPtr k = klass; k && ScriptingClassIsSubclassOf(k, engineObject); k = ScriptingClassGetParent(k))
    {
        const char* name = ScriptingClassGetName(k);
        // There is no separate native type to look for here: scriptable objects are native
        // MonoBehaviours, so the name is exchanged before the lookup.
        if (strcmp(ScriptingClassGetNamespace(k), "VelmoEngine") == 0 && strcmp(name, "ScriptableObject") == 0)
            name = "MonoBehaviour";
        const TypeRecord* type = FindTypeByName(name);
        // Guards against equal names: a script class that happens to be called like a native
        // component type finds that type, but the type is not a MonoBehaviour, so the climb goes
        // on.
        if (type && type->IsDerivedFrom(TypeOf<MonoBehaviour>()) == scriptClass)
            return type;
    }
    return nullptr;
}

ScriptingArrayPtr FindAllObjectsOfType(ScriptingObjectPtr typeObject, int mode)
{
    ScriptingClassPtr klass = typeObject ? ScriptingClassFromSystemType(typeObject) : nullptr;
    if (!klass)
    {
        ErrorString("FindAllObjectsOfType: Invalid Type");
        return nullptr;
    }
    const TypeRecord* type = FindNativeTypeForScriptingClass(klass);
    if (!type)
    {
        ErrorString((core::string("FindAllObjectsOfType: The type has to be derived from VelmoEngine.Object. Type is ") +
                     ScriptingClassGetName(klass) + ".")
                        .c_str());
        return nullptr;
    }
    dynamic_array<Object*> objects(kMemTempAlloc);
    // This collects by native type and may give far more than was asked for: for a script class it
    // gathers behaviours of other scripts as well, which the wrapper's class sorts out below.
    FindObjectsOfType(type, objects, true);

    dynamic_array<ScriptingObjectPtr> kept(kMemTempAlloc);
    for (Object* object : objects)
    {
        // The 4 is tested as a single bit, so flags of 5 are skipped and flags of 3 are not. Mode
        // 2 alone keeps such objects.
        if (mode != 2 && (object->GetHideFlags() & 4))
            continue;
        if (mode == 1)
        {
            // Mode 1 leaves out persistent objects and, below, inactive ones. An object that is
            // neither a game object nor a component has no active state and passes.
            if (object->IsPersistent())
                continue;
            if (GameObject* gameObject = dynamic_pptr_cast<GameObject>(object))
            {
                if (!gameObject->IsActive())
                    continue;
            }
            else if (MonoBehaviour* behaviour = dynamic_pptr_cast<MonoBehaviour>(object))
            {
                // This branch has to come before the general component test, because a
                // MonoBehaviour is a component as well. A scriptable object has no game object to
                // be active with, so it is kept without asking.
                const bool scriptable = behaviour->GetScriptTypeOrMinusOne() == ScriptTypeScriptableObject && !behaviour->GetGameObjectPtr();
                if (!scriptable && !behaviour->IsActive())
                    continue;
            }
            else if (Velmo::Component* component = dynamic_pptr_cast<Velmo::Component>(object))
            {
                if (!component->IsActive())
                    continue;
            }
        }
        // Makes missing wrappers on the way; an object that can have none is left out of the
        // result.
        ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(object);
        if (wrapper && ScriptingClassIsSubclassOf(ScriptingObjectGetClass(wrapper), klass))
            kept.push_back(wrapper);
    }
    // Sized after the filtering, so the array has no gaps. If it cannot be made, the loop is
    // skipped and null is returned.
    ScriptingArrayPtr array = CreateScriptingArray(klass, sizeof(void*), static_cast<int32_t>(kept.size()));
    for (size_t i = 0; array && i < kept.size(); ++i)
        ScriptingArraySetPointer(array, static_cast<int32_t>(i), kept[i]);
    return array;
}

// ---- repeated invocation ---------------------------------------------------

namespace
{
int InvokeNamedMethod(Object* object, void* userData)
{
    // The cast relies on the id having been registered by InvokeRepeatingByName, which takes it
    // from a MonoBehaviour.
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
    if (behaviour->IsInstanceAlive())
        CallMethodByName(*behaviour, static_cast<const char*>(userData));
    return 1;
}

// Must use the same memory label as the allocation in InvokeRepeatingByName, whose copy it frees.
void FreeMethodName(void* userData) { VELMO_FREE(kMemString, userData); }

// Compares the text and not the pointers, because each delayed call owns its own copy of the name.
int MatchMethodName(void* userData, void* matchData) { return strcmp(static_cast<const char*>(userData), static_cast<const char*>(matchData)) == 0; }

[[noreturn]] void RaiseVelmoException(const char* message)
{
    // If the engine's exception class was not found, the runtime's base exception carries the
    // message, so that something is raised in any case.
    ScriptingClassPtr klass = GetCoreModuleScriptingClasses()->velmoException;
    if (!klass)
        klass = xentra_core_classes().exception;
    ScriptingRaiseManagedException(xentra_exception_from_class_msg(klass, message));
}
}

void InvokeRepeatingByName(MonoBehaviour& behaviour, ScriptingStringPtr methodName, float delay, float repeatRate)
{
    // Written so that not-a-number fails too: 0.00002 and exactly 0 pass, while 0.000005, 0.00001
    // itself and negative rates raise.
    if (!(repeatRate > 1e-5f || repeatRate == 0.0f))
        RaiseVelmoException("Invoke repeat rate has to be larger than 0.00001F)");
    const core::string name = ScriptingStringToCoreDirect(methodName);
    // The delayed call outlives this function's string, so it gets its own copy, with one byte
    // more for the terminator: a name of 4 characters takes 5 bytes.
    char* copy = static_cast<char*>(VELMO_MALLOC(kMemString, name.size() + 1));
    memcpy(copy, name.c_str(), name.size() + 1);
    DelayedCallManager* delayed = GetDelayedCallManagerPtr();
    if (!delayed)
    {
        // Nobody has taken over the copy yet, so it is freed here. Once it is handed to the
        // manager, FreeMethodName goes with it for that purpose.
        FreeMethodName(copy);
        return;
    }
    // Registered by instance id and not by pointer, so the queue holds no address of a behaviour
    // that may be destroyed before the delay ends.
    delayed->CallDelayed(&InvokeNamedMethod, behaviour.GetInstanceID(), copy, &FreeMethodName, kRunFixedFrameRate | kRunDynamicFrameRate,
                         delay, repeatRate);
}

void CancelInvoke(MonoBehaviour& behaviour, const char* methodName)
{
    // The function pointer narrows the request to calls made by InvokeRepeatingByName. A null name
    // passes no matcher, so the names are not compared; the const_cast is harmless because
    // MatchMethodName just reads the text.
    if (DelayedCallManager* delayed = GetDelayedCallManagerPtr())
        delayed->CancelCallDelayed(behaviour.GetInstanceID(), &InvokeNamedMethod, methodName ? &MatchMethodName : nullptr,
                                   const_cast<char*>(methodName));
}
