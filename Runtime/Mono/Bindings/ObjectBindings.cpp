/*
 * Carries calls from managed engine classes over to native objects: bound functions resolve a
 * wrapper to its native pointer, call the engine, and wrap or convert what comes back. Component
 * lookups go either through one search request or through a fast path that writes into the
 * caller's result slot. Adding a script component has two phases that share an AddPlan: collecting
 * checks the rules and puts requirements in order, and only after that are components made. Making
 * them can run script code, so the second phase checks after each step whether the game object
 * still exists.
 */
#include "Runtime/Mono/Bindings/ObjectBindings.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/GameCode/GameObjectFind.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/Bindings/BindingConventions.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Bindings/ObjectToString.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/ScriptingEngineExceptions.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingModuleCalls.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Mono/ScriptingSupport.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// A fixed byte offset that managed code receives through GetOffsetOfInstanceIDInCPlusPlusObject.
// It is not computed from the class, so a change to the layout of Object in front of the instance
// ID has to be repeated here.
enum { kInstanceIDOffsetInNativeObject = 8 };

// The three Self helpers raise rather than return null, which is why the bindings use their result
// unchecked. Bindings that have to cope with a missing native object call
// ManagedWrapperGetNativePtr instead.
Object* SelfObject(ScriptingObjectPtr self) { return ManagedWrapperToNativeOrThrow<Object>(self); }
GameObject* SelfGameObject(ScriptingObjectPtr self) { return ManagedWrapperToNativeOrThrow<GameObject>(self); }
Velmo::Component* SelfComponent(ScriptingObjectPtr self) { return ManagedWrapperToNativeOrThrow<Velmo::Component>(self); }

// A null C string becomes an empty managed string, so callers never hand null text to scripts.
ScriptingStringPtr NewString(const char* text) { return ScriptingStringNew(text ? text : ""); }

// The wrapper of the object from its cached handle, else the general lookup.
ScriptingObjectPtr CachedWrapper(Object* object)
{
    // Lets callers pass on a missing object unchecked: a component without a game object, for
    // example, gives scripts null from get_gameObject.
    if (!object)
        return nullptr;
    const ScriptingGCHandle& handle = object->GetCachedScriptingObjectHandle();
    // A strong handle keeps the wrapper in its own field and can be read directly. Any other kind
    // is resolved only while it has a target; without one the result is null and the general
    // lookup below takes over.
    ScriptingObjectPtr wrapper = handle.kind == ScriptingGCHandle::kStrong ? handle.object
                                 : handle.HasTarget()                      ? handle.Resolve()
                                                                           : nullptr;
    return wrapper ? wrapper : GetOrCreateManagedWrapper(object);
}

ScriptingObjectPtr TransformWrapper(GameObject& gameObject) { return CachedWrapper(gameObject.QueryTransform()); }

// The receiver must be a live engine object whose type lies in the
// MonoBehaviour range.
MonoBehaviour* CoroutineReceiver(ScriptingObjectPtr self, bool starting)
{
    Object* object = SelfObject(self);
    // The type test is what makes the static_cast below valid. The starting flag changes nothing
    // but the text of the exception.
    if (object->GetInstanceID() == 0 || !object->IsDerivedFrom(TypeOf<MonoBehaviour>()))
        RaiseArgumentException("%s", starting ? "Coroutines can only be started from a MonoBehaviour"
                                              : "Coroutines can only be stopped on a MonoBehaviour");
    return static_cast<MonoBehaviour*>(object);
}

// ---- Object --------------------------------------------------------------

ScriptingObjectPtr Object_Internal_CloneSingle(ScriptingObjectPtr data)
{
    return GetOrCreateManagedWrapper(CloneObject(*SelfObject(data)));
}

// The parent of a clone. Scripts hand it over as any component: one that is
// not a transform is refused as a missing one is, before anything is copied.
Transform* CloneParentOrThrow(ScriptingObjectPtr parent)
{
    Object* native = ManagedWrapperToNativeOrThrow<Object>(parent);
    if (!native->IsDerivedFrom(TypeOf<Transform>()))
        RaiseMissingNativeObject();
    return static_cast<Transform*>(native);
}

ScriptingObjectPtr Object_Internal_CloneSingleWithParent(ScriptingObjectPtr data, ScriptingObjectPtr parent, bool worldPositionStays)
{
    // The source is resolved before the parent, so when both are missing the exception raised is
    // the one for the source.
    Object* source = SelfObject(data);
    Transform* parentTransform = CloneParentOrThrow(parent);
    return GetOrCreateManagedWrapper(CloneObjectWithParent(*source, *parentTransform, worldPositionStays));
}

ScriptingObjectPtr Object_INTERNAL_CALL_Internal_InstantiateSingle(ScriptingObjectPtr data, const Vector3f* position,
                                                                   const Quaternionf* rotation)
{
    // Position and rotation arrive by address and are dereferenced here, so the caller must pass
    // two valid pointers.
    return GetOrCreateManagedWrapper(InstantiateObjectAt(*SelfObject(data), *position, *rotation));
}

int32_t Object_GetOffsetOfInstanceIDInCPlusPlusObject() { return kInstanceIDOffsetInNativeObject; }

// Hands over the instance ID, not an address, together with the delay.
void Object_Destroy(ScriptingObjectPtr object, float delay) { DestroyWithDelay(ManagedWrapperGetInstanceID(object), delay); }

void Object_DestroyImmediate(ScriptingObjectPtr object, bool)
{
    // Uses the lookup that does not raise: a wrapper without native object arrives as null, and
    // DestroyImmediateChecked decides what that means.
    DestroyImmediateChecked(static_cast<Object*>(ManagedWrapperGetNativePtr(object)));
}

ScriptingArrayPtr Object_FindObjectsOfType(ScriptingObjectPtr type) { return FindAllObjectsOfType(type, 1); }
ScriptingStringPtr Object_get_name(ScriptingObjectPtr self) { return NewString(SelfObject(self)->GetName()); }

void Object_set_name(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // The receiver is resolved before the name is converted, so a missing object raises before any
    // string work is done.
    Object* object = SelfObject(self);
    core::string text = ScriptingStringToCore(name);
    object->SetName(text.c_str());
}

void Object_set_hideFlags(ScriptingObjectPtr self, int32_t flags) { SelfObject(self)->SetHideFlags(flags); }

void Object_DontDestroyOnLoad(ScriptingObjectPtr target)
{
    // A target without native object is ignored here, unlike in the name and flag setters, which
    // raise.
    Object* object = static_cast<Object*>(ManagedWrapperGetNativePtr(target));
    if (object)
        GetRuntimeSceneManager().DontDestroyOnLoad(object);
}

// A wrapper without native object describes itself as "null".
ScriptingStringPtr Object_ToString(ScriptingObjectPtr self)
{
    core::string text = ObjectToString(static_cast<Object*>(ManagedWrapperGetNativePtr(self)));
    // The length is passed explicitly, so the managed string does not depend on where the first
    // zero character lies.
    return ScriptingStringNewWithLength(text.c_str(), static_cast<uint32_t>(text.size()));
}

// ---- GameObject ----------------------------------------------------------

// A wrapper already bound to a game object (its constructor run again) keeps
// that one: nothing is made, as the first object must not be left holding a
// wrapper bound elsewhere.
void GameObject_Internal_CreateGameObject(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    if (ManagedWrapperGetNativePtr(self))
        return;
    core::string text = ScriptingStringToCore(name);
    // A null managed name is passed on as null so that CreateScriptedGameObject puts in its
    // default. An empty string is not null and goes through as an empty name.
    GameObject* gameObject = CreateScriptedGameObject(name ? text.c_str() : nullptr);
    if (gameObject)
        AttachManagedWrapper(self, *gameObject);
}

ScriptingObjectPtr GameObject_Internal_AddComponentWithType(ScriptingObjectPtr self, ScriptingObjectPtr type)
{
    return AddComponentWithType(*SelfGameObject(self), type);
}

// Shared end point of the component lookups that do not use the fast path; they differ only in the
// arguments. GetComponentInChildren with includeInactive false, for example, sets the hierarchy
// flag alone, asks for a single result and searches towards the children.
ScriptingObjectPtr Search(GameObject* gameObject, ScriptingObjectPtr type, bool hierarchy, bool includeInactive, int32_t direction,
                          bool single, ScriptingObjectPtr list, bool typedArray)
{
    ComponentSearchRequest request;
    request.gameObject = gameObject;
    request.type = type;
    request.list = list;
    // The casts give both arms of each conditional the same unsigned type, so an enumerator is not
    // mixed with an unsigned zero.
    request.flags = (hierarchy ? uint32_t(ComponentSearchRequest::kSearchHierarchyFlag) : 0u) |
                    (includeInactive ? uint32_t(ComponentSearchRequest::kIncludeInactiveFlag) : 0u);
    request.singleResult = single;
    request.direction = direction;
    request.useRequestedClassForArray = typedArray;
    return GetComponentsWithRequest(request);
}

ScriptingObjectPtr GameObject_GetComponent(ScriptingObjectPtr self, ScriptingObjectPtr type)
{
    // Without the hierarchy flag the request stays on this one object, and the inactive flag is
    // set so that its own active state does not hide its components.
    return Search(SelfGameObject(self), type, false, true, ComponentSearchRequest::kChildren, true, nullptr, false);
}

ScriptingObjectPtr GameObject_GetComponentInChildren(ScriptingObjectPtr self, ScriptingObjectPtr type, bool includeInactive)
{
    return Search(SelfGameObject(self), type, true, includeInactive, ComponentSearchRequest::kChildren, true, nullptr, false);
}

ScriptingObjectPtr GameObject_GetComponentInParent(ScriptingObjectPtr self, ScriptingObjectPtr type)
{
    // The managed signature has no inactive switch here, so the flag is fixed to false, whereas
    // the children variant takes it from the caller.
    return Search(SelfGameObject(self), type, true, false, ComponentSearchRequest::kParents, true, nullptr, false);
}

ScriptingObjectPtr GameObject_GetComponentsInternal(ScriptingObjectPtr self, ScriptingObjectPtr type, bool typedArray, bool recursive,
                                                    bool includeInactive, bool reverse, ScriptingObjectPtr list)
{
    // The reverse argument ends up as the search direction: true searches towards the parents,
    // false towards the children. It has to be combined with recursive to set the hierarchy flag
    // as well.
    return Search(SelfGameObject(self), type, recursive, includeInactive,
                  reverse ? ComponentSearchRequest::kParents : ComponentSearchRequest::kChildren, false, list, typedArray);
}

// The managed caller passes the address one pointer past its result slot
// (the second word of its cast record); the result goes into the word before.
// A null address has no slot.
ScriptingObjectPtr* ResultSlot(void* oneFurtherThanResultValue)
{
    // With 8-byte pointers an incoming address of 0x1008 gives the slot at 0x1000. Null is tested
    // first because stepping back from it would yield an address that looks valid.
    return oneFurtherThanResultValue ? static_cast<ScriptingObjectPtr*>(oneFurtherThanResultValue) - 1 : nullptr;
}

// Takes a game object that may be null, so that the two fast-path bindings share one treatment of
// a missing receiver. The receiver is tested before the slot: if both are missing, the receiver's
// exception is the one raised.
ScriptingObjectPtr FastPath(GameObject* gameObject, ScriptingObjectPtr type, ScriptingObjectPtr* slot)
{
    if (!gameObject)
    {
        // The slot is cleared before raising, since control does not return here afterwards and
        // the caller's slot would otherwise keep its old content.
        if (slot)
            *slot = nullptr;
        RaiseInjectedNullReceiver();
    }
    if (!slot)
        RaiseArgumentNullException("oneFurtherThanResultValue");
    // The lookup finishes before the slot is written, so an exception out of it leaves the slot as
    // it was.
    ScriptingObjectPtr result = GetComponentByScriptingType(*gameObject, type);
    *slot = result;
    return result;
}

ScriptingObjectPtr GameObject_GetComponentFastPath(ScriptingObjectPtr self, ScriptingObjectPtr type, void* oneFurtherThanResultValue)
{
    // The lookup must not raise by itself here: FastPath needs the null game object to clear the
    // result slot before it raises.
    return FastPath(static_cast<GameObject*>(ManagedWrapperGetNativePtr(self)), type, ResultSlot(oneFurtherThanResultValue));
}

ScriptingObjectPtr GameObject_get_transform(ScriptingObjectPtr self) { return TransformWrapper(*SelfGameObject(self)); }
int32_t GameObject_get_layer(ScriptingObjectPtr self) { return static_cast<int32_t>(SelfGameObject(self)->GetLayer()); }
void GameObject_set_layer(ScriptingObjectPtr self, int32_t layer) { SelfGameObject(self)->SetLayer(layer); }

void GameObject_SetActive(ScriptingObjectPtr self, bool active)
{
    GameObject* gameObject = SelfGameObject(self);
    if (active)
        gameObject->Activate();
    else
        gameObject->Deactivate(0);
}

bool GameObject_get_activeSelf(ScriptingObjectPtr self) { return SelfGameObject(self)->IsSelfActive(); }
bool GameObject_get_activeInHierarchy(ScriptingObjectPtr self) { return SelfGameObject(self)->IsActive(); }

void GameObject_SendMessage(ScriptingObjectPtr self, ScriptingStringPtr methodName, ScriptingObjectPtr value, int32_t)
{
    GameObject* gameObject = SelfGameObject(self);
    // The converted name is a local copy that has to outlive the send, as SendMessageToGameObject
    // works on its character pointer.
    core::string name = ScriptingStringToCore(methodName);
    SendMessageToGameObject(*gameObject, name.c_str(), value);
}

ScriptingObjectPtr GameObject_Find(ScriptingStringPtr name)
{
    core::string path = ScriptingStringToCore(name);
    return GetOrCreateManagedWrapper(FindGameObjectByPath(path.c_str()));
}

// ---- Component, Behaviour, ScriptableObject, Coroutine -------------------

ScriptingObjectPtr Component_get_gameObject(ScriptingObjectPtr self) { return CachedWrapper(SelfComponent(self)->GetGameObjectPtr()); }

ScriptingObjectPtr Component_get_transform(ScriptingObjectPtr self)
{
    Velmo::Component* component = SelfComponent(self);
    GameObject* gameObject = component->GetGameObjectPtr();
    // Raises for a component without game object, while get_gameObject answers the same state with
    // null. There is no object to take a transform from.
    if (!gameObject)
        RaiseVelmoException("The component is not attached to any game object!");
    return TransformWrapper(*gameObject);
}

ScriptingObjectPtr Component_GetComponentFastPath(ScriptingObjectPtr self, ScriptingObjectPtr type, void* oneFurtherThanResultValue)
{
    Velmo::Component* component = static_cast<Velmo::Component*>(ManagedWrapperGetNativePtr(self));
    // A missing component and a component without game object both become a null game object, so
    // FastPath clears the slot and raises the same exception for either.
    return FastPath(component ? component->GetGameObjectPtr() : nullptr, type, ResultSlot(oneFurtherThanResultValue));
}

void Component_GetComponentsForListInternal(ScriptingObjectPtr self, ScriptingObjectPtr type, ScriptingObjectPtr list)
{
    Velmo::Component* component = SelfComponent(self);
    // The results go into the caller's list, so the return value of the search is not used.
    Search(component->GetGameObjectPtr(), type, false, true, ComponentSearchRequest::kChildren, false, list, false);
}

int64_t Component_INTERNAL_GetComponentsChangedCount() { return static_cast<int64_t>(GameObject::GetComponentsChangedCount()); }
// Both counts only grow, so their sum moves whenever either does.
int64_t Component_INTERNAL_GetComponentsOrEnabledChangedCount()
{
    // For example, 10 component changes and 4 membership changes give 14, and one more of either
    // kind gives 15. The value is good for noticing that something changed, not for telling which
    // of the two did.
    return static_cast<int64_t>(GameObject::GetComponentsChangedCount() + Behaviour::GetMembershipChangedCount());
}

// Getter and setter resolve the receiver as a component, not as a Behaviour, because GetEnabled
// and SetEnabled are called through the component type.
bool Behaviour_get_enabled(ScriptingObjectPtr self) { return SelfComponent(self)->GetEnabled(); }
void Behaviour_set_enabled(ScriptingObjectPtr self, bool enabled) { SelfComponent(self)->SetEnabled(enabled); }
bool Behaviour_get_isActiveAndEnabled(ScriptingObjectPtr self)
{
    // Answers from the behaviour's membership in its manager instead of combining the enabled flag
    // with the active state here.
    return ManagedWrapperToNativeOrThrow<Behaviour>(self)->IsAddedToManager();
}

// Completes a managed instance that already exists, whereas CreateInstanceFromType below starts
// from nothing but the type.
void ScriptableObject_Internal_CreateScriptableObject(ScriptingObjectPtr self) { CreateScriptableObjectForExistingInstance(self); }
ScriptingObjectPtr ScriptableObject_CreateInstanceFromType(ScriptingObjectPtr type) { return CreateScriptableObjectFromType(type, true); }

// The handle lets go of its record, as an operation handle does: a second
// release (the finaliser run again) finds none instead of a freed record.
void Coroutine_ReleaseCoroutine(ScriptingObjectPtr self)
{
    // Taking the pointer out of the handle has to come before the release, so that the handle
    // never refers to a record that has been given back.
    Coroutine* record = static_cast<Coroutine*>(ManagedWrapperTakeNativePtr(self));
    if (!record)
        return;
    Coroutine::ReleaseFromScript(record);
}

// ---- MonoBehaviour -------------------------------------------------------

void MonoBehaviour_Invoke(ScriptingObjectPtr self, ScriptingStringPtr methodName, float time)
{
    // A plain Invoke shares the repeating entry point and passes a repeat interval of 0.
    InvokeRepeatingByName(*ManagedWrapperToNativeOrThrow<MonoBehaviour>(self), methodName, time, 0.0f);
}

ScriptingObjectPtr MonoBehaviour_StartCoroutine_Auto_Internal(ScriptingObjectPtr self, ScriptingObjectPtr enumerator)
{
    // Called only for its exception: a missing receiver is reported before a null enumerator. The
    // type test of the receiver follows last, in CoroutineReceiver.
    SelfObject(self);
    ScriptingNullCheckPointer(enumerator);
    return StartCoroutineManaged(*CoroutineReceiver(self, true), enumerator);
}

ScriptingObjectPtr MonoBehaviour_StartCoroutine(ScriptingObjectPtr self, ScriptingStringPtr methodName, ScriptingObjectPtr value)
{
    SelfObject(self);
    ScriptingNullCheckPointer(methodName);
    // The receiver's type is checked before the method name is converted, so a refused call does
    // no string work.
    MonoBehaviour* behaviour = CoroutineReceiver(self, true);
    core::string name = ScriptingStringToCore(methodName);
    return StartCoroutineByName(*behaviour, name.c_str(), value);
}

void MonoBehaviour_StopCoroutine(ScriptingObjectPtr self, ScriptingStringPtr methodName)
{
    MonoBehaviour* behaviour = ManagedWrapperToNativeOrThrow<MonoBehaviour>(self);
    core::string name = ScriptingStringToCore(methodName);
    StopCoroutineByName(*behaviour, name.c_str());
}

void MonoBehaviour_StopCoroutineViaEnumerator_Auto(ScriptingObjectPtr self, ScriptingObjectPtr enumerator)
{
    // Keeps the order of the start functions: missing receiver, then null enumerator, then a
    // receiver of the wrong type.
    SelfObject(self);
    ScriptingNullCheckPointer(enumerator);
    StopCoroutineViaEnumerator(*CoroutineReceiver(self, false), enumerator);
}

void MonoBehaviour_StopCoroutine_Auto(ScriptingObjectPtr self, ScriptingObjectPtr coroutine)
{
    SelfObject(self);
    // A handle that ReleaseCoroutine has emptied holds no record, so the null check raises for it
    // before StopCoroutineByObject could be given a null record.
    Coroutine* record = static_cast<Coroutine*>(ScriptingNullCheckPointer(ManagedWrapperGetNativePtr(coroutine)));
    StopCoroutineByObject(*CoroutineReceiver(self, false), record);
}

void MonoBehaviour_StopAllCoroutines(ScriptingObjectPtr self) { StopAllCoroutines(*ManagedWrapperToNativeOrThrow<MonoBehaviour>(self)); }
// The item array of a managed list (its first field); null for null. Any
// other object's first field is no item array (a string's length, a
// wrapper's native pointer): it is refused instead of being handed out.
ScriptingObjectPtr NoAllocHelpers_ExtractArrayFromList(ScriptingObjectPtr list)
{
    // Having a list element class is the test for being a list. Null skips the test and is passed
    // on.
    if (list && !xentra_class_get_list_element_class(list->GetClass()))
        RaiseArgumentException("%s", "The object to extract an array from is not a List.");
    // The wrapper accessor serves here because a wrapper keeps its native pointer in the same
    // place where a list keeps its item array, the first field.
    return static_cast<ScriptingObjectPtr>(ManagedWrapperGetNativePtr(list));
}
} // namespace

GameObject* CreateScriptedGameObject(const char* name)
{
    // The Transform is part of the creation itself, so a scripted game object starts out with one
    // and get_transform has something to return.
    return CreateGameObjectWithComponents(name ? name : "New Game Object", {"Transform"});
}

namespace
{
// One component an add request makes: a native type, or a script behaviour
// with its class and script.
struct PlannedComponent
{
    // Null while a script behaviour is still being collected; CollectScriptToAdd sets the
    // MonoBehaviour type once its requirements are in the list.
    const TypeRecord* type;
    // Null for a native component.
    ScriptingClassPtr klass;
    // Null for a native component, and set back to null once DestroyUnusedScripts has destroyed
    // it.
    MonoScript* script;
    // True while the plan owns the script. It turns false just before the script is bound to its
    // behaviour, and a stored script has it false from the start.
    bool scriptMadeHere;
};

// What one add request has collected. Every rule check of the request runs
// before its first component is made, so a refusal adds nothing.
struct AddPlan
{
    // Base class of script behaviours. When it is null, no scripts are made for required classes
    // that have none.
    ScriptingClassPtr scriptBase = nullptr;
    // Kept in creation order: whatever a behaviour requires stands before the behaviour.
    dynamic_array<PlannedComponent> toAdd{kMemTempAlloc};
    // Passed to every native collect call of the request, so the calls share one record of
    // accepted types instead of each starting afresh.
    dynamic_array<const TypeRecord*> acceptedTypes{kMemTempAlloc};
    // Script classes whose own checks have passed. AcceptedOrPresent reads the list to leave out
    // repeated and circular requirements.
    dynamic_array<ScriptingClassPtr> acceptedClasses{kMemTempAlloc};

    // Scripts made for the request that no behaviour of it took.
    void DestroyUnusedScripts()
    {
        // Runs after successful and refused requests alike. Entries whose script was bound have
        // lost their flag by then, so what remains are scripts of a refused plan, of components
        // that could not be made, or of a loop that ended early.
        for (PlannedComponent& c : toAdd)
            if (c.scriptMadeHere && c.script)
            {
                DestroyObject(c.script);
                c.script = nullptr;
            }
    }
};

// The native component type a class of the engine's namespaces names; null
// for any other class.
const TypeRecord* NativeComponentTypeOf(ScriptingClassPtr klass)
{
    const char* nameSpace = ScriptingClassGetNamespace(klass);
    // The whole name is compared without regard to case, the prefix exactly. The 12 characters
    // include the dot, so VelmoEngine.UI passes while VelmoEngineTools does not.
    const bool engineNamespace = nameSpace && (strcasecmp(nameSpace, "VelmoEngine") == 0 || std::strncmp(nameSpace, "VelmoEngine.", 12) == 0);
    const TypeRecord* type = engineNamespace ? FindTypeByName(ScriptingClassGetName(klass)) : nullptr;
    // A name may match a registered type that is no component, and such a type must not reach the
    // add functions.
    return type && type->IsDerivedFrom(TypeOf<Velmo::Component>()) ? type : nullptr;
}

// Whether the request has accepted, or the game object holds, a component of
// the class or of one derived from it.
bool AcceptedOrPresent(GameObject& gameObject, const AddPlan& plan, ScriptingClassPtr klass)
{
    // The direction matters: an accepted derived class satisfies a requirement for its base, but
    // an accepted base does not satisfy a requirement for a derived class.
    for (ScriptingClassPtr accepted : plan.acceptedClasses)
        if (ScriptingClassIsSubclassOf(accepted, klass))
            return true;
    // Null for script classes, which switches off both the loop over accepted native types and the
    // native comparison further down.
    const TypeRecord* engineType = NativeComponentTypeOf(klass);
    if (engineType)
        for (const TypeRecord* accepted : plan.acceptedTypes)
            if (accepted->IsDerivedFrom(engineType))
                return true;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Velmo::Component* component = gameObject.GetComponentPtrAtIndex(i);
        // Script behaviours share one native type, so they are told apart by their script class.
        // Other components are compared by native type.
        if (MonoBehaviour* behaviour = dynamic_pptr_cast<MonoBehaviour>(component))
        {
            // A behaviour may have no script class; it then counts as no match.
            ScriptingClassPtr own = behaviour->GetScriptClass();
            if (own && ScriptingClassIsSubclassOf(own, klass))
                return true;
        }
        else if (component && engineType && component->GetType()->IsDerivedFrom(engineType))
            return true;
    }
    return false;
}

// Whether the script's state lets a behaviour of it be added; otherwise the
// reason goes to error.
bool CanAddScript(MonoScript& script, ScriptingClassPtr klass, core::string& error)
{
    const char* name = ScriptingClassGetName(klass);
    const int32_t type = script.GetScriptType();
    // A script whose class does not exist skips the editor test, so it gets the message about the
    // mismatched name instead.
    if (type != ScriptTypeClassDoesNotExist && script.IsEditorScript())
    {
        error = FormatString("Can't add script behaviour %s because it is an editor script. To attach a script it needs to be outside the 'Editor' folder.", name);
        return false;
    }
    // One state admits the script. The other cases choose a text for error and leave the switch
    // for the shared false return.
    switch (type)
    {
        case ScriptTypeMonoBehaviour:
            return true;
        case ScriptTypeClassDoesNotExist:
            error = FormatString("Can't add script behaviour %s. The scripts file name does not match the name of the class defined in the script!", name);
            break;
        case ScriptTypeInterface:
            error = FormatString("Can't add script behaviour %s. The script can't be an interface!", name);
            break;
        case ScriptTypeAbstract:
            error = FormatString("Can't add script behaviour %s. The script class can't be abstract!", name);
            break;
        case ScriptTypeNotInitialized:
            error = FormatString("Script %s has not finished compilation yet. Please wait until compilation of the script has finished and try again.", name);
            break;
        case ScriptTypeGeneric:
            error = FormatString("Can't add script behaviour %s. Generic MonoBehaviours are not supported!", name);
            break;
        // Takes in every remaining state, so a script type added later is refused by default
        // rather than admitted.
        default:
            error = FormatString("Can't add script behaviour %s. The script needs to derive from MonoBehaviour!", name);
            break;
    }
    return false;
}

// A script class that is, or derives from, a class marked single-instance
// is refused while the game object holds a script of that marked class:
// the refusal's text goes to error.
bool RefusedAsSecondInstance(GameObject& gameObject, ScriptingClassPtr klass, core::string& error)
{
    ManagedAttributeManager* attributes = GetManagedAttributeManager();
    // The marked class may be a base of the requested one. If Base is marked and A and B derive
    // from it, adding B while A is present is refused, since A is a subclass of Base. Without an
    // attribute manager the rule does not apply.
    ScriptingClassPtr single = attributes ? attributes->GetParentTypeDisallowingMultipleInclusion(klass) : nullptr;
    if (!single)
        return false;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        MonoBehaviour* behaviour = dynamic_pptr_cast<MonoBehaviour>(gameObject.GetComponentPtrAtIndex(i));
        ScriptingClassPtr existing = behaviour ? behaviour->GetScriptClass() : nullptr;
        // Passes over native components, behaviours without a script class and scripts outside the
        // marked family.
        if (!existing || !ScriptingClassIsSubclassOf(existing, single))
            continue;
        const char* name = ScriptingClassGetName(klass);
        const char* existingName = ScriptingClassGetName(existing);
        // If the script found is the marked class itself, one sentence is enough. Otherwise a
        // second line names the marked base, because the two class names alone would not show why
        // they exclude each other.
        if (existing == single)
            error = FormatString("Can't add '%s' to %s because a '%s' is already added to the game object!", name, gameObject.GetName(),
                                 existingName);
        else
            error = FormatString("Can't add '%s' to %s because a '%s' is already added to the game object!\nA GameObject can only "
                                 "contain one '%s' component.",
                                 name, gameObject.GetName(), existingName, ScriptingClassGetName(single));
        return true;
    }
    return false;
}

// Appends the native types collected into the plan's to-add list.
void TakeNative(AddPlan& plan, const dynamic_array<const TypeRecord*>& collected, size_t count)
{
    // The separate count lets the caller leave entries off the end, as CollectScriptToAdd does
    // with the behaviour type.
    for (size_t i = 0; i < count; ++i)
        plan.toAdd.push_back(PlannedComponent{collected[i], nullptr, nullptr, false});
}

// Collects a script behaviour of the class: the behaviour's own rule
// checks, its script's admission, the single-instance rule, then what its
// require-component attributes name (native types and scripts, each
// collected with every rule), the behaviour itself last.
bool CollectScriptToAdd(GameObject& gameObject, ScriptingClassPtr klass, MonoScript* script, bool scriptMadeHere, AddPlan& plan,
                        core::string& error)
{
    // The plan owns a script made for it from here on, refused or not.
    const size_t entry = plan.toAdd.size();
    // A provisional entry without a type. Its place is remembered as an index, not a reference,
    // because later appends may move the array's storage.
    plan.toAdd.push_back(PlannedComponent{nullptr, klass, script, scriptMadeHere});
    dynamic_array<const TypeRecord*> collected(kMemTempAlloc);
    // The code below counts on a successful collect ending with the MonoBehaviour type itself: it
    // takes size() - 1 entries, which would wrap around for an empty list.
    if (!CollectComponentsToAdd(gameObject, TypeOf<MonoBehaviour>(), collected, plan.acceptedTypes, &error))
        return false;
    // Admission comes first, so an abstract class, for example, is refused for that and not for a
    // second instance. A null script skips admission but still has to pass the single-instance
    // rule.
    if ((script && !CanAddScript(*script, klass, error)) || RefusedAsSecondInstance(gameObject, klass, error))
        return false;
    // Must happen before the requirements are walked. If A requires B and B requires A, A already
    // counts as accepted when B is collected, and the recursion ends there.
    plan.acceptedClasses.push_back(klass);
    // What the behaviour type itself requires comes first, the behaviour
    // after its script's requirements.
    TakeNative(plan, collected, collected.size() - 1);
    ManagedAttributeManager* attributes = GetManagedAttributeManager();
    ScriptingArrayPtr required = attributes ? attributes->GetRequiredComponents(klass) : nullptr;
    // The array is null when there is no attribute manager, hence the safe variant of the length
    // call.
    const int32_t count = static_cast<int32_t>(ScriptingArrayLengthSafe(required));
    for (int32_t i = 0; i < count; ++i)
    {
        ScriptingObjectPtr type = ScriptingArrayGetPointer(required, i);
        ScriptingClassPtr requiredClass = type ? ScriptingClassFromSystemType(type) : nullptr;
        // Skips entries that name no class, and requirements that the object or this request
        // already meets.
        if (!requiredClass || AcceptedOrPresent(gameObject, plan, requiredClass))
            continue;
        if (const TypeRecord* native = NativeComponentTypeOf(requiredClass))
        {
            // The array is reused for each native requirement; without clearing it, types taken
            // earlier would enter the plan again.
            collected.clear();
            if (!CollectRequiredComponent(gameObject, native, collected, plan.acceptedTypes, &error))
                return false;
            // Takes the full count, unlike the call for the behaviour type above: here the last
            // type is the required component itself and has to be made too.
            TakeNative(plan, collected, collected.size());
            continue;
        }
        ScriptingManager* manager = GetScriptingManagerPtr();
        // Without a scripting manager no stored script can be found, and the requirement is
        // treated like one whose class has none.
        MonoScript* requiredScript = manager ? FindMonoScriptForClass(manager->GetScripts(), requiredClass) : nullptr;
        // A behaviour class may have no stored script here: it gets one,
        // as a class added on its own does.
        const bool made = !requiredScript && plan.scriptBase && ScriptingClassIsSubclassOf(requiredClass, plan.scriptBase);
        if (made)
            requiredScript = CreateMonoScriptForClass(requiredClass);
        // A requirement that is neither a native component nor has a script, stored or made, is
        // passed over; it does not refuse the request.
        if (!requiredScript)
            continue;
        // The nested call puts the required script's own requirements in front of it. Its refusal
        // refuses the whole request, and the entries collected so far stay in the plan for the
        // script cleanup.
        if (!CollectScriptToAdd(gameObject, requiredClass, requiredScript, made, plan, error))
            return false;
    }
    // The behaviour itself, after everything it requires.
    PlannedComponent self = plan.toAdd[entry];
    // The index still holds, because everything collected since, nested calls included, was placed
    // behind this entry. With itself at 0, a native requirement N and a script B, the list goes
    // from self, N, B to N, B, self.
    plan.toAdd.erase(plan.toAdd.begin() + entry);
    // Only now does the entry get its type, so a plan that was collected to the end has a type in
    // every entry.
    self.type = TypeOf<MonoBehaviour>();
    plan.toAdd.push_back(self);
    return true;
}

// Makes what the plan collected, in order; the requested behaviour, made
// last, or null.
Velmo::Component* AddPlannedComponents(GameObject& gameObject, AddPlan& plan, core::string& error)
{
    // Read before anything is added, because the game object may be gone by the time the ID is
    // needed.
    const int32_t goID = gameObject.GetInstanceID();
    // Set up before the first component is made, so that it covers the wake-up of every component
    // in the plan.
    const ObjectDestructionWatch watch;
    Velmo::Component* last = nullptr;
    for (PlannedComponent& c : plan.toAdd)
    {
        core::string text;
        // Each component reports into its own text, which is then appended, so an earlier message
        // is not lost when a later component is made.
        last = AddComponentInternal(gameObject, c.type, &text);
        error += text;
        // A component's wake-up may destroy the game object (a script's
        // DestroyImmediate in Awake): nothing more is added then.
        if (!watch.IsAlive(goID, &gameObject))
            return nullptr;
        // A component that could not be made does not stop the loop. Its script keeps
        // scriptMadeHere and is destroyed later as unused.
        if (!last || !c.script)
            continue;
        // Binding the script wakes the behaviour up: its Awake or OnEnable
        // may destroy it or its game object.
        MonoScript* script = c.script;
        // Ownership ends before the script is bound: the early return below must not leave the
        // flag set on a script that a behaviour already uses.
        c.scriptMadeHere = false;
        // The ID has to be read before SetScript, after which the component may no longer exist.
        const int32_t addedID = last->GetInstanceID();
        const ObjectDestructionWatch bound;
        static_cast<MonoBehaviour*>(last)->SetScript(script->GetInstanceID());
        // A behaviour that destroyed itself is reported as null, but the remaining entries are
        // still made as long as the game object lives.
        if (!bound.IsAlive(addedID, last))
            last = nullptr;
        if (!watch.IsAlive(goID, &gameObject))
            return nullptr;
    }
    return last;
}

ScriptingClassPtr ScriptBaseClass()
{
    // Prefers the class table of the core module and falls back to a lookup by name. The result
    // can still be null, and the callers allow for that.
    CoreModuleScriptingClasses* core = GetCoreModuleScriptingClasses();
    ScriptingClassPtr scriptBase = core ? core->monoBehaviour : nullptr;
    return scriptBase ? scriptBase : FindScriptingClass("VelmoEngine.dll", "VelmoEngine", "MonoBehaviour");
}

// The script behaviour of the class with everything it requires, or null
// with the reasons in the error text.
Velmo::Component* AddScriptBehaviour(GameObject& gameObject, ScriptingClassPtr klass, MonoScript* script, bool scriptMadeHere,
                                     ScriptingClassPtr scriptBase, core::string& error)
{
    // The plan has no destructor that destroys scripts, so this function must reach
    // DestroyUnusedScripts on both outcomes and has no early return.
    AddPlan plan;
    plan.scriptBase = scriptBase;
    Velmo::Component* added = nullptr;
    if (CollectScriptToAdd(gameObject, klass, script, scriptMadeHere, plan, error))
        added = AddPlannedComponents(gameObject, plan, error);
    // A refused add leaves nothing that refers to a script made for it.
    plan.DestroyUnusedScripts();
    return added;
}

Velmo::Component* AddScriptComponentByName(GameObject& gameObject, const char* className, core::string* error, bool& found)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    MonoScript* script = manager ? FindMonoScriptByName(manager->GetScripts(), className) : nullptr;
    ScriptingClassPtr klass = script ? script->GetScriptClass() : nullptr;
    // Tells an unknown name from a refusal: a null result with found true means that the class
    // exists but was not added. With found false, error stays untouched.
    found = klass != nullptr;
    if (!found)
        return nullptr;
    // A class that is no behaviour is refused by the script's admission.
    core::string text;
    // The script comes from the manager's stored ones, so it is passed as not made here, and a
    // refusal leaves it alone.
    Velmo::Component* added = AddScriptBehaviour(gameObject, klass, script, false, ScriptBaseClass(), text);
    // Written on success as well, which replaces whatever the caller's string held before,
    // possibly with empty text.
    if (error)
        *error = text;
    return added;
}
} // namespace

void InstallAddScriptComponentByName()
{
    // The function has internal linkage, so this pointer is how code elsewhere gets to call it.
    SetAddScriptComponentByNameFunction(&AddScriptComponentByName);
}

ScriptingObjectPtr AddComponentWithType(GameObject& gameObject, ScriptingObjectPtr type)
{
    // Read at the start because the messages at the end need it, and by then a component's wake-up
    // may have destroyed the game object.
    const int32_t id = gameObject.GetInstanceID();
    ScriptingClassPtr klass = type ? ScriptingClassFromSystemType(type) : nullptr;
    if (!klass)
    {
        LogMessage("AddComponent asking for invalid type", 0, "", 54, kLogModeWarning, id, 0, nullptr);
        return nullptr;
    }
    ScriptingClassPtr scriptBase = ScriptBaseClass();
    // Tested ahead of the subclass branch, so the bare base class gets a message of its own and
    // never reaches the script handling.
    if (klass == scriptBase)
    {
        LogMessage("AddComponent with MonoBehaviour is not allowed. Create a class that derives from MonoBehaviour and add it instead.",
                   0, "", 61, kLogModeError, id, 0, nullptr);
        return nullptr;
    }
    core::string error;
    Velmo::Component* added = nullptr;
    // If the base class could not be found, every type takes the native branch below.
    if (scriptBase && ScriptingClassIsSubclassOf(klass, scriptBase))
    {
        ScriptingManager* manager = GetScriptingManagerPtr();
        MonoScript* script = manager ? FindMonoScriptForClass(manager->GetScripts(), klass) : nullptr;
        // The flag goes along with the script, so one created just for this request is destroyed
        // again if no behaviour takes it.
        const bool scriptMadeHere = !script;
        if (scriptMadeHere)
            script = CreateMonoScriptForClass(klass);
        added = AddScriptBehaviour(gameObject, klass, script, scriptMadeHere, scriptBase, error);
    }
    else
    {
        const TypeRecord* engineType = FindTypeByName(ScriptingClassGetName(klass));
        if (!engineType)
        {
            char text[1024];
            // The buffer bounds the message: text beyond 1023 characters is cut off and the result
            // stays terminated.
            std::snprintf(text, sizeof(text), "AddComponent asking for \"%s\" which is not a Velmo engine type.", ScriptingClassGetName(klass));
            LogMessage(text, 0, "", 71, kLogModeWarning, id, 0, nullptr);
            return nullptr;
        }
        // Native types skip the AddPlan. AddComponents reports through the same error string, so
        // both branches share the ending below.
        added = AddComponents(gameObject, engineType, &error);
    }
    if (added)
        return GetOrCreateManagedWrapper(added);
    // Reached only when nothing was added, so text collected during a successful add is not
    // logged. An empty error means a silent null, as when a wake-up destroys the game object
    // without any message.
    if (!error.empty())
        LogMessage(error.c_str(), 0, "", 97, kLogModeLog, id, 0, nullptr);
    return nullptr;
}

void CollectGameObjectsWithTag(uint16_t tag, dynamic_array<GameObject*>& out)
{
    // Matches are appended and out is never cleared, so earlier content stays. Without the lists
    // it is left unchanged.
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    if (!lists)
        return;
    // The tagged list is walked first, so its objects come before those of the untagged list. Both
    // are rings whose head is no object: the walk starts behind the head and ends on returning to
    // it, or at a null link.
    for (ActiveGameObjectNode* head : {&lists->tagged, &lists->untagged})
        for (ActiveGameObjectNode* n = head->next; n && n != head; n = n->next)
            if (n->owner && n->owner->GetTag() == tag)
            {
                // Doubles the capacity by hand, starting from 1: five matches put into an empty
                // array take it through 1, 2 and 4 to 8, so the number of reallocations stays
                // small.
                if (out.size() == out.capacity())
                    out.reserve(out.capacity() ? out.capacity() * 2 : 1);
                out.push_back(n->owner);
            }
}

// The first two arguments name the managed class and method, the third the native function. A
// binding added above needs a line here, and a renamed managed method has to be renamed here too.
VELMO_REGISTER_BINDING(Behaviour, get_enabled, Behaviour_get_enabled)
VELMO_REGISTER_BINDING(Behaviour, set_enabled, Behaviour_set_enabled)
VELMO_REGISTER_BINDING(Behaviour, get_isActiveAndEnabled, Behaviour_get_isActiveAndEnabled)
VELMO_REGISTER_BINDING(Component, get_gameObject, Component_get_gameObject)
VELMO_REGISTER_BINDING(Component, get_transform, Component_get_transform)
VELMO_REGISTER_BINDING(Component, GetComponentFastPath, Component_GetComponentFastPath)
VELMO_REGISTER_BINDING(Component, GetComponentsForListInternal, Component_GetComponentsForListInternal)
VELMO_REGISTER_BINDING(Component, INTERNAL_GetComponentsChangedCount, Component_INTERNAL_GetComponentsChangedCount)
VELMO_REGISTER_BINDING(Component, INTERNAL_GetComponentsOrEnabledChangedCount, Component_INTERNAL_GetComponentsOrEnabledChangedCount)
VELMO_REGISTER_BINDING(Coroutine, ReleaseCoroutine, Coroutine_ReleaseCoroutine)
VELMO_REGISTER_BINDING(GameObject, Internal_CreateGameObject, GameObject_Internal_CreateGameObject)
VELMO_REGISTER_BINDING(GameObject, Internal_AddComponentWithType, GameObject_Internal_AddComponentWithType)
VELMO_REGISTER_BINDING(GameObject, GetComponent, GameObject_GetComponent)
VELMO_REGISTER_BINDING(GameObject, GetComponentInChildren, GameObject_GetComponentInChildren)
VELMO_REGISTER_BINDING(GameObject, GetComponentInParent, GameObject_GetComponentInParent)
VELMO_REGISTER_BINDING(GameObject, GetComponentsInternal, GameObject_GetComponentsInternal)
VELMO_REGISTER_BINDING(GameObject, GetComponentFastPath, GameObject_GetComponentFastPath)
VELMO_REGISTER_BINDING(GameObject, get_transform, GameObject_get_transform)
VELMO_REGISTER_BINDING(GameObject, get_layer, GameObject_get_layer)
VELMO_REGISTER_BINDING(GameObject, set_layer, GameObject_set_layer)
VELMO_REGISTER_BINDING(GameObject, SetActive, GameObject_SetActive)
VELMO_REGISTER_BINDING(GameObject, get_activeSelf, GameObject_get_activeSelf)
VELMO_REGISTER_BINDING(GameObject, get_activeInHierarchy, GameObject_get_activeInHierarchy)
VELMO_REGISTER_BINDING(GameObject, SendMessage, GameObject_SendMessage)
VELMO_REGISTER_BINDING(GameObject, Find, GameObject_Find)
VELMO_REGISTER_BINDING(MonoBehaviour, Invoke, MonoBehaviour_Invoke)
VELMO_REGISTER_BINDING(MonoBehaviour, StartCoroutine_Auto_Internal, MonoBehaviour_StartCoroutine_Auto_Internal)
VELMO_REGISTER_BINDING(MonoBehaviour, StartCoroutine, MonoBehaviour_StartCoroutine)
VELMO_REGISTER_BINDING(MonoBehaviour, StopCoroutine, MonoBehaviour_StopCoroutine)
VELMO_REGISTER_BINDING(MonoBehaviour, StopCoroutineViaEnumerator_Auto, MonoBehaviour_StopCoroutineViaEnumerator_Auto)
VELMO_REGISTER_BINDING(MonoBehaviour, StopCoroutine_Auto, MonoBehaviour_StopCoroutine_Auto)
VELMO_REGISTER_BINDING(MonoBehaviour, StopAllCoroutines, MonoBehaviour_StopAllCoroutines)
VELMO_REGISTER_BINDING(NoAllocHelpers, ExtractArrayFromList, NoAllocHelpers_ExtractArrayFromList)
VELMO_REGISTER_BINDING(Object, Internal_CloneSingle, Object_Internal_CloneSingle)
VELMO_REGISTER_BINDING(Object, Internal_CloneSingleWithParent, Object_Internal_CloneSingleWithParent)
VELMO_REGISTER_BINDING(Object, INTERNAL_CALL_Internal_InstantiateSingle, Object_INTERNAL_CALL_Internal_InstantiateSingle)
VELMO_REGISTER_BINDING(Object, GetOffsetOfInstanceIDInCPlusPlusObject, Object_GetOffsetOfInstanceIDInCPlusPlusObject)
VELMO_REGISTER_BINDING(Object, Destroy, Object_Destroy)
VELMO_REGISTER_BINDING(Object, DestroyImmediate, Object_DestroyImmediate)
VELMO_REGISTER_BINDING(Object, FindObjectsOfType, Object_FindObjectsOfType)
VELMO_REGISTER_BINDING(Object, get_name, Object_get_name)
VELMO_REGISTER_BINDING(Object, set_name, Object_set_name)
VELMO_REGISTER_BINDING(Object, set_hideFlags, Object_set_hideFlags)
VELMO_REGISTER_BINDING(Object, DontDestroyOnLoad, Object_DontDestroyOnLoad)
VELMO_REGISTER_BINDING(Object, ToString, Object_ToString)
VELMO_REGISTER_BINDING(ScriptableObject, Internal_CreateScriptableObject, ScriptableObject_Internal_CreateScriptableObject)
VELMO_REGISTER_BINDING(ScriptableObject, CreateInstanceFromType, ScriptableObject_CreateInstanceFromType)
