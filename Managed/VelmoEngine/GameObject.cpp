/*
 * Carries calls on game objects, components and behaviours over to the engine and publishes them
 * to the managed runtime. A wrapper keeps its internal call in a function-local static built from
 * the managed signature, so the quoted text and the C++ function type beside it describe the same
 * function and must change together. Look-ups by type on a component first fetch its game object
 * and run there, while its fast path and list look-up go straight to the engine. Registration
 * makes the classes in one pass and adds their members in a second.
 */
#include "Managed/VelmoEngine/GameObject.h"

#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace
{
// Shapes of the engine functions shared by several calls: the receiver comes first, passed as a
// plain object, and a type object follows where there is one.
typedef XentraObject* (*ObjectOfObject)(XentraObject*);
typedef XentraObject* (*ObjectOfObjectType)(XentraObject*, XentraObject*);
// Returns nothing: the engine writes the component into the word before the address in the last
// argument. A caller with a two-word record passes &record[1] and reads record[0].
typedef void (*FastPath)(XentraObject*, XentraObject*, void*);

// The engine fills a result list in place, writing the found components
// into its item array as its item count: it must be a list whose items can
// hold them. Every component found is a Component and an instance of the
// searched type, so either class will do as the element class. Anything
// else would be written over as if it were such a list.
void CheckResultList(XentraReflectionType* searchType, XentraObject* resultList)
{
    // Null means that no list is to be filled: the array-returning look-ups pass it through
    // GetComponentsInternal.
    if (!resultList)
        return;
    // The result is tested for null before use, so an object with no list element class ends at
    // the exception below.
    XentraClass* element = xentra_class_get_list_element_class(resultList->GetClass());
    // Without a search type, the Component test alone decides.
    XentraClass* searched = searchType ? xentra_type_object_get_class(searchType) : nullptr;
    XentraClass* component = XentraClassBinding<Component>::klass;
    // The test goes from the stored class up to the element class. In a search for Behaviour, a
    // list of Object passes because Component derives from Object, whereas a list of GameObject
    // fails both halves and raises.
    if (element && ((component && component->IsSubclassOf(element)) || (searched && searched->IsSubclassOf(element))))
        return;
    xentra_raise_exception(
        xentra_get_exception_argument("The result list must be a List of a type the found components can be stored as.", "resultList"));
}
}

// ---- Component -------------------------------------------------------------

Component* Component::get_transform()
{
    // The static is constructed on the first call and reused by later ones, for whichever
    // component they are made on.
    static InternalCall<ObjectOfObject> s_Call("VelmoEngine.Component::get_transform()");
    return static_cast<Component*>(s_Call(this));
}

// May give null, which callers have to handle; GameObjectOrRaise turns that into an exception.
GameObject* Component::get_gameObject()
{
    static InternalCall<ObjectOfObject> s_Call("VelmoEngine.Component::get_gameObject()");
    return static_cast<GameObject*>(s_Call(this));
}

// Stops the look-ups below from running on a null game object: the caller gets a managed null
// reference exception instead.
GameObject* Component::GameObjectOrRaise()
{
    GameObject* gameObject = get_gameObject();
    if (!gameObject)
        RaiseNullReference();
    return gameObject;
}

// The search covers the whole game object, so it can return a sibling of this component as well as
// the component itself.
Component* Component::GetComponent(XentraReflectionType* type) { return GameObjectOrRaise()->GetComponent(type); }

Component* Component::GetComponentInChildren(XentraReflectionType* type, bool includeInactive)
{
    return GameObjectOrRaise()->GetComponentInChildren(type, includeInactive);
}

Component* Component::GetComponentInParent(XentraReflectionType* type) { return GameObjectOrRaise()->GetComponentInParent(type); }

// Unlike GetComponent, this passes the component itself to the engine without fetching the game
// object first. The answer arrives through the pointer, so the caller must clear its record
// beforehand to be able to read "none" as null.
void Component::GetComponentFastPath(XentraReflectionType* type, void* oneFurtherThanResultValue)
{
    static InternalCall<FastPath> s_Call("VelmoEngine.Component::GetComponentFastPath(System.Type,System.IntPtr)");
    s_Call(this, type,
                                                                                                          oneFurtherThanResultValue);
}

void Component::GetComponentsForListInternal(XentraReflectionType* searchType, XentraObject* resultList)
{
    static InternalCall<void (*)(XentraObject*, XentraObject*, XentraObject*)> s_Call("VelmoEngine.Component::GetComponentsForListInternal(System.Type,System.Object)");
    // Must come before the call: the engine fills the list in place, and a list of the wrong kind
    // would already be overwritten by the time the call returned.
    CheckResultList(searchType, resultList);
    s_Call(this, searchType, resultList);
}

// Takes no receiver: the count belongs to the engine as a whole. Compare it with a value kept
// earlier to learn whether a cached look-up still holds.
int64_t Component::INTERNAL_GetComponentsChangedCount()
{
    static InternalCall<int64_t (*)()> s_Call("VelmoEngine.Component::INTERNAL_GetComponentsChangedCount()");
    return s_Call();
}

int64_t Component::INTERNAL_GetComponentsOrEnabledChangedCount()
{
    static InternalCall<int64_t (*)()> s_Call("VelmoEngine.Component::INTERNAL_GetComponentsOrEnabledChangedCount()");
    return s_Call();
}

// ---- Behaviour -------------------------------------------------------------

bool Behaviour::get_enabled()
{
    static InternalCall<bool (*)(XentraObject*)> s_Call("VelmoEngine.Behaviour::get_enabled()");
    return s_Call(this);
}

void Behaviour::set_enabled(bool value)
{
    static InternalCall<void (*)(XentraObject*, bool)> s_Call("VelmoEngine.Behaviour::set_enabled(System.Boolean)");
    s_Call(this, value);
}

// Asks the engine for the combined answer instead of deriving it here from get_enabled and the
// game object's active state.
bool Behaviour::get_isActiveAndEnabled()
{
    static InternalCall<bool (*)(XentraObject*)> s_Call("VelmoEngine.Behaviour::get_isActiveAndEnabled()");
    return s_Call(this);
}

// ---- GameObject ------------------------------------------------------------

void GameObject::Internal_CreateGameObject(GameObject* self, XentraString* name)
{
    // The wrapper travels as an ordinary first argument, because the managed method is static and
    // takes the new object as its parameter.
    static InternalCall<void (*)(XentraObject*, XentraString*)> s_Call("VelmoEngine.GameObject::Internal_CreateGameObject(VelmoEngine.GameObject,System.String)");
    s_Call(self, name);
}

// The null name is handed to the engine as it is; no default name is chosen here.
void GameObject::Ctor() { Internal_CreateGameObject(this, nullptr); }

void GameObject::CtorWithName(XentraString* name) { Internal_CreateGameObject(this, name); }

// Works in a fixed order: check the kind of array, create the game object, raise for a null array,
// then add the components in index order. A wrongly typed array therefore leaves nothing behind,
// while a null array raises after the game object has been created.
void GameObject::CtorWithComponents(XentraString* name, XentraArray* components)
{
    // The types are read as object references: an array of values (an int
    // array handed over as the type array) is refused before anything is
    // made, as a mistyped argument is, instead of its values being read as
    // references to type objects.
    const XentraClass* element = components ? components->GetClass()->GetElementClass() : nullptr;
    // A null array skips this test and is dealt with after creation. The element class is tested
    // for null first, so an object that is not an array is refused too.
    if (components && (!element || element->IsValueType()))
    {
        core::string message = "Object of type '" + components->GetClass()->GetFullName() + "' cannot be converted to type 'System.Type[]'.";
        xentra_raise_exception(xentra_get_exception_argument(message.c_str(), "components"));
    }
    Internal_CreateGameObject(this, name);
    if (!components)
        RaiseNullReference();
    // Reads the array's storage directly as type references, which relies on the value-type check
    // above having passed.
    XentraReflectionType** types = static_cast<XentraReflectionType**>(components->GetElements());
    // An empty array adds nothing. Components added by earlier passes are already on the object
    // when a later one is added.
    for (uint32_t i = 0; i < components->GetLength(); ++i)
        AddComponent(types[i]);
}

Component* GameObject::Internal_AddComponentWithType(XentraReflectionType* componentType)
{
    static InternalCall<ObjectOfObjectType> s_Call("VelmoEngine.GameObject::Internal_AddComponentWithType(System.Type)");
    return static_cast<Component*>(s_Call(this, componentType));
}

// Hands back the engine's result unchanged, so a null result reaches the caller; the typed
// AddComponent in Generics.h keeps it null.
Component* GameObject::AddComponent(XentraReflectionType* componentType) { return Internal_AddComponentWithType(componentType); }

Component* GameObject::GetComponent(XentraReflectionType* type)
{
    static InternalCall<ObjectOfObjectType> s_Call("VelmoEngine.GameObject::GetComponent(System.Type)");
    return static_cast<Component*>(
        s_Call(this, type));
}

void GameObject::GetComponentFastPath(XentraReflectionType* type, void* oneFurtherThanResultValue)
{
    static InternalCall<FastPath> s_Call("VelmoEngine.GameObject::GetComponentFastPath(System.Type,System.IntPtr)");
    s_Call(this, type,
                                                                                                           oneFurtherThanResultValue);
}

Component* GameObject::GetComponentInChildren(XentraReflectionType* type, bool includeInactive)
{
    static InternalCall<XentraObject* (*)(XentraObject*, XentraObject*, bool)> s_Call("VelmoEngine.GameObject::GetComponentInChildren(System.Type,System.Boolean)");
    return static_cast<Component*>(s_Call(this, type, includeInactive));
}

Component* GameObject::GetComponentInParent(XentraReflectionType* type)
{
    static InternalCall<ObjectOfObjectType> s_Call("VelmoEngine.GameObject::GetComponentInParent(System.Type)");
    return static_cast<Component*>(
        s_Call(this, type));
}

// One entry point for several look-ups, chosen by flags. The typed forms use recursive false for
// the object alone, recursive true for children, and recursive and reverse both true for parents.
// With a null resultList they use the returned array; with a list they ignore it and read the
// list.
XentraArray* GameObject::GetComponentsInternal(XentraReflectionType* type, bool useSearchTypeAsArrayReturnType, bool recursive,
                                               bool includeInactive, bool reverse, XentraObject* resultList)
{
    typedef XentraArray* (*Fn)(XentraObject*, XentraObject*, bool, bool, bool, bool, XentraObject*);
    // The two literals join into one signature. Its four booleans stand in the same order as in
    // Fn, and since they share a type, the compiler would not notice two of them being swapped.
    static InternalCall<Fn> s_Call("VelmoEngine.GameObject::GetComponentsInternal(System.Type,System.Boolean,System.Boolean,"
                                    "System.Boolean,System.Boolean,System.Object)");
    // Done ahead of the call for the same reason as in GetComponentsForListInternal; a null list
    // passes.
    CheckResultList(type, resultList);
    return s_Call(this, type, useSearchTypeAsArrayReturnType,
                                                                                    recursive, includeInactive, reverse, resultList);
}

Component* GameObject::get_transform()
{
    static InternalCall<ObjectOfObject> s_Call("VelmoEngine.GameObject::get_transform()");
    return static_cast<Component*>(s_Call(this));
}

int32_t GameObject::get_layer()
{
    static InternalCall<int32_t (*)(XentraObject*)> s_Call("VelmoEngine.GameObject::get_layer()");
    return s_Call(this);
}

void GameObject::set_layer(int32_t value)
{
    static InternalCall<void (*)(XentraObject*, int32_t)> s_Call("VelmoEngine.GameObject::set_layer(System.Int32)");
    s_Call(this, value);
}

void GameObject::SetActive(bool value)
{
    static InternalCall<void (*)(XentraObject*, bool)> s_Call("VelmoEngine.GameObject::SetActive(System.Boolean)");
    s_Call(this, value);
}

bool GameObject::get_activeSelf()
{
    static InternalCall<bool (*)(XentraObject*)> s_Call("VelmoEngine.GameObject::get_activeSelf()");
    return s_Call(this);
}

bool GameObject::get_activeInHierarchy()
{
    static InternalCall<bool (*)(XentraObject*)> s_Call("VelmoEngine.GameObject::get_activeInHierarchy()");
    return s_Call(this);
}

void GameObject::SendMessage(XentraString* methodName, XentraObject* value, SendMessageOptions options)
{
    static InternalCall<void (*)(XentraObject*, XentraString*, XentraObject*, int32_t)> s_Call("VelmoEngine.GameObject::SendMessage(System.String,System.Object,VelmoEngine.SendMessageOptions)");
    // The signature names the enum, but the engine function takes a plain 32-bit integer, which is
    // the enum's underlying type.
    s_Call(
        this, methodName, value, static_cast<int32_t>(options));
}

// Static, so the name is the sole argument and no receiver is checked.
GameObject* GameObject::Find(XentraString* name)
{
    static InternalCall<XentraObject* (*)(XentraString*)> s_Call("VelmoEngine.GameObject::Find(System.String)");
    return static_cast<GameObject*>(
        s_Call(name));
}

// Publishes the enum, then the three classes, then their members. The strings are the names
// managed code binds to, so renaming a C++ method must leave its string alone.
void RegisterGameObjectClasses(XentraImage* image)
{
    const uint32_t pub = kXentraTypeAttrPublic;
    const uint16_t ctor = kXentraMethodPublic | kXentraMethodSpecialName;
    // Registered ahead of the classes because SendMessage has a parameter of this type.
    XentraClassBuilder<SendMessageOptions>(image, "VelmoEngine", "SendMessageOptions")
        .Value("RequireReceiver", SendMessageOptions::RequireReceiver)
        .Value("DontRequireReceiver", SendMessageOptions::DontRequireReceiver);

    // The classes first: their members name each other.
    XentraClass* component = XentraClassBuilder<Component, Object>(image, "VelmoEngine", "Component", pub);
    XentraClass* behaviour = XentraClassBuilder<Behaviour, Component>(image, "VelmoEngine", "Behaviour", pub);
    XentraClass* gameObject = XentraClassBuilder<GameObject, Object>(image, "VelmoEngine", "GameObject", pub);
    // Stops before any member is added if one of the three classes could not be made, since member
    // signatures such as get_gameObject refer to the other classes.
    if (!component || !behaviour || !gameObject)
        return;

    // Reopens the class made above instead of creating another, hence no image, name or parent
    // here.
    XentraClassBuilder<Component>(component)
        .Constructor(&Component::Ctor)
        .Method("get_transform", &Component::get_transform)
        .Method("get_gameObject", &Component::get_gameObject)
        .Method("GetComponent", &Component::GetComponent)
        .Method("GetComponentInChildren", &Component::GetComponentInChildren)
        .Method("GetComponentInParent", &Component::GetComponentInParent)
        .Method("GetComponentFastPath", &Component::GetComponentFastPath, kXentraMethodPrivate)
        .Method("GetComponentsForListInternal", &Component::GetComponentsForListInternal, kXentraMethodPrivate)
        .Method("INTERNAL_GetComponentsChangedCount", &Component::INTERNAL_GetComponentsChangedCount, kXentraMethodPrivate)
        .Method("INTERNAL_GetComponentsOrEnabledChangedCount", &Component::INTERNAL_GetComponentsOrEnabledChangedCount, kXentraMethodPrivate)
        .Method("GetComponents", &Component::GetComponents);

    XentraClassBuilder<Behaviour>(behaviour)
        .Method("get_enabled", &Behaviour::get_enabled)
        .Method("set_enabled", &Behaviour::set_enabled)
        .Method("get_isActiveAndEnabled", &Behaviour::get_isActiveAndEnabled);

    // The three constructors share the name ".ctor" and are told apart by their parameters: none,
    // a name, or a name with an array.
    XentraClassBuilder<GameObject>(gameObject)
        .Method(".ctor", &GameObject::Ctor, ctor)
        .Method(".ctor", &GameObject::CtorWithName, ctor)
        .Method(".ctor", &GameObject::CtorWithComponents, ctor)
        .Method("Internal_CreateGameObject", &GameObject::Internal_CreateGameObject, kXentraMethodPrivate)
        .Method("Internal_AddComponentWithType", &GameObject::Internal_AddComponentWithType, kXentraMethodPrivate)
        .Method("AddComponent", &GameObject::AddComponent)
        .Method("GetComponent", &GameObject::GetComponent)
        .Method("GetComponentFastPath", &GameObject::GetComponentFastPath, kXentraMethodPrivate)
        .Method("GetComponentInChildren", &GameObject::GetComponentInChildren)
        .Method("GetComponentInParent", &GameObject::GetComponentInParent)
        .Method("GetComponentsInternal", &GameObject::GetComponentsInternal, kXentraMethodPrivate)
        .Method("get_transform", &GameObject::get_transform)
        .Method("get_layer", &GameObject::get_layer)
        .Method("set_layer", &GameObject::set_layer)
        .Method("SetActive", &GameObject::SetActive)
        .Method("get_activeSelf", &GameObject::get_activeSelf)
        .Method("get_activeInHierarchy", &GameObject::get_activeInHierarchy)
        .Method("SendMessage", &GameObject::SendMessage)
        .Method("Find", &GameObject::Find)
        .Method("get_gameObject", &GameObject::get_gameObject);
}
} // namespace VelmoEngine
