#pragma once
// The typed forms of the API's look-up, creation and conversion members, as
// scripts written in C++ call them: each passes the type argument's
// reflection type to the non-generic member and converts the result. A cast
// to T keeps null and raises System.InvalidCastException for an object of
// another class; a conversion "as T" gives null instead.

#include <cstdint>

#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Object.h"
#include "Managed/VelmoEngine/Resources.h"
#include "Managed/VelmoEngine/ScriptableObject.h"
#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace Generic
{
template<class T>
XentraClass* ClassOf()
{
    return XentraClassBinding<T>::klass;
}

template<class T>
XentraReflectionType* TypeOf()
{
    return xentra_class_get_type_object(ClassOf<T>());
}

[[noreturn]] inline void RaiseInvalidCast()
{
    xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().invalidCastException, "Specified cast is not valid."));
}

[[noreturn]] inline void RaiseNullReceiver()
{
    xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().nullReferenceException, ""));
}

template<class T>
T* CastTo(XentraObject* object)
{
    if (object == nullptr)
        return nullptr;
    if (xentra_object_isinst(object, ClassOf<T>()) == nullptr)
        RaiseInvalidCast();
    return static_cast<T*>(object);
}

template<class T>
T* As(XentraObject* object)
{
    return object != nullptr && xentra_object_isinst(object, ClassOf<T>()) != nullptr ? static_cast<T*>(object) : nullptr;
}

// An array of T with element i the cast of element i, in index order; null
// for null.
template<class T>
XentraArrayRef<T*> ConvertObjects(XentraArray* objects)
{
    if (objects == nullptr)
        return XentraArrayRef<T*>{};
    const uint32_t length = objects->GetLength();
    XentraArrayRef<T*> result{xentra_array_new(ClassOf<T>(), static_cast<intptr_t>(length))};
    XentraObject* const* from = static_cast<XentraObject* const*>(objects->GetElements());
    for (uint32_t i = 0; i < length; ++i)
        result.Data()[i] = CastTo<T>(from[i]);
    return result;
}

// The array itself seen as an array of T, as a cast of an array: null for
// null; an array whose elements are not of T (or a class derived from it)
// raises System.InvalidCastException. Nothing is copied.
template<class T>
XentraArrayRef<T*> CastToArrayOf(XentraArray* objects)
{
    if (objects == nullptr)
        return XentraArrayRef<T*>{};
    const XentraClass* element = objects->GetClass()->GetElementClass();
    if (element == nullptr || !element->IsSubclassOf(ClassOf<T>()))
        RaiseInvalidCast();
    return XentraArrayRef<T*>{objects};
}

// ---- look-ups ------------------------------------------------------------------

// The fast path: a two-word record, the engine writing the found component
// into the word before the address it receives.
template<class T>
T* GetComponent(GameObject* gameObject)
{
    if (gameObject == nullptr)
        RaiseNullReceiver();
    void* record[2] = {nullptr, nullptr};
    gameObject->GetComponentFastPath(TypeOf<T>(), &record[1]);
    return static_cast<T*>(record[0]);
}

template<class T>
T* GetComponent(Component* component)
{
    if (component == nullptr)
        RaiseNullReceiver();
    void* record[2] = {nullptr, nullptr};
    component->GetComponentFastPath(TypeOf<T>(), &record[1]);
    return static_cast<T*>(record[0]);
}

template<class T>
T* GetComponentInChildren(GameObject* gameObject, bool includeInactive = false)
{
    if (gameObject == nullptr)
        RaiseNullReceiver();
    return CastTo<T>(gameObject->GetComponentInChildren(TypeOf<T>(), includeInactive));
}

template<class T>
T* GetComponentInChildren(Component* component, bool includeInactive = false)
{
    if (component == nullptr)
        RaiseNullReceiver();
    return CastTo<T>(component->GetComponentInChildren(TypeOf<T>(), includeInactive));
}

template<class T>
T* GetComponentInParent(Component* component)
{
    if (component == nullptr)
        RaiseNullReceiver();
    return CastTo<T>(component->GetComponentInParent(TypeOf<T>()));
}

template<class T>
T* AddComponent(GameObject* gameObject)
{
    if (gameObject == nullptr)
        RaiseNullReceiver();
    return As<T>(gameObject->AddComponent(TypeOf<T>()));
}

template<class T>
XentraArrayRef<T*> GetComponents(GameObject* gameObject)
{
    if (gameObject == nullptr)
        RaiseNullReceiver();
    // The engine's array already has T as its element type.
    return CastToArrayOf<T>(gameObject->GetComponentsInternal(TypeOf<T>(), true, false, true, false, nullptr));
}

// The first of the object's components, in their order, whose class
// implements the managed interface I; null for none.
template<class I>
Component* FirstComponentImplementing(GameObject* gameObject)
{
    if (gameObject == nullptr)
        RaiseNullReceiver();
    // A query by the interface itself: the engine answers it from the
    // object's cache, with no array made.
    return gameObject->GetComponent(TypeOf<I>());
}

template<class T>
XentraArrayRef<T*> GetComponentsInChildren(GameObject* gameObject, bool includeInactive = false)
{
    if (gameObject == nullptr)
        RaiseNullReceiver();
    return CastToArrayOf<T>(gameObject->GetComponentsInternal(TypeOf<T>(), true, true, includeInactive, false, nullptr));
}

// The engine fills the list.
template<class T>
void GetComponents(GameObject* gameObject, XentraObject* list)
{
    if (gameObject == nullptr)
        RaiseNullReceiver();
    gameObject->GetComponentsInternal(TypeOf<T>(), false, false, true, false, list);
}

template<class T>
void GetComponentsInChildren(GameObject* gameObject, bool includeInactive, XentraObject* list)
{
    if (gameObject == nullptr)
        RaiseNullReceiver();
    gameObject->GetComponentsInternal(TypeOf<T>(), true, true, includeInactive, false, list);
}

template<class T>
void GetComponentsInParent(GameObject* gameObject, bool includeInactive, XentraObject* list)
{
    if (gameObject == nullptr)
        RaiseNullReceiver();
    gameObject->GetComponentsInternal(TypeOf<T>(), true, true, includeInactive, true, list);
}

// The component's game object; a null receiver or a component without one
// raises System.NullReferenceException.
inline GameObject* GameObjectOf(Component* component)
{
    if (component == nullptr)
        RaiseNullReceiver();
    GameObject* gameObject = component->get_gameObject();
    if (gameObject == nullptr)
        RaiseNullReceiver();
    return gameObject;
}

template<class T>
XentraArrayRef<T*> GetComponents(Component* component)
{
    return GetComponents<T>(GameObjectOf(component));
}

template<class T>
void GetComponents(Component* component, XentraObject* list)
{
    if (component == nullptr)
        RaiseNullReceiver();
    component->GetComponentsForListInternal(TypeOf<T>(), list);
}

template<class T>
XentraArrayRef<T*> GetComponentsInChildren(Component* component, bool includeInactive = false)
{
    return GetComponentsInChildren<T>(GameObjectOf(component), includeInactive);
}

template<class T>
void GetComponentsInChildren(Component* component, bool includeInactive, XentraObject* list)
{
    GetComponentsInChildren<T>(GameObjectOf(component), includeInactive, list);
}

template<class T>
void GetComponentsInChildren(Component* component, XentraObject* list)
{
    GetComponentsInChildren<T>(component, false, list);
}

template<class T>
void GetComponentsInParent(Component* component, bool includeInactive, XentraObject* list)
{
    GetComponentsInParent<T>(GameObjectOf(component), includeInactive, list);
}

// ---- objects and resources ----------------------------------------------------

template<class T>
T* Instantiate(T* original)
{
    Object::CheckNullArgument(original, nullptr);
    return CastTo<T>(Object::Internal_CloneSingle(original));
}

template<class T>
T* Instantiate(T* original, Vector3 position, Quaternion rotation)
{
    return CastTo<T>(Object::Instantiate(original, position, rotation));
}

template<class T>
T* Instantiate(T* original, Component* parent, bool instantiateInWorldSpace = false)
{
    return CastTo<T>(Object::Instantiate(original, parent, instantiateInWorldSpace));
}

template<class T>
T* FindObjectOfType()
{
    return CastTo<T>(Object::FindObjectOfType(TypeOf<T>()));
}

template<class T>
XentraArrayRef<T*> FindObjectsOfType()
{
    return ConvertObjects<T>(Object::FindObjectsOfType(TypeOf<T>()));
}

// A request whose path and type are stored in it.
template<class T>
ResourceRequest* LoadAsync(XentraString* path)
{
    return Resources::LoadAsync(path, TypeOf<T>());
}

template<class T>
T* GetBuiltinResource(XentraString* path)
{
    return CastTo<T>(Resources::GetBuiltinResource(TypeOf<T>(), path));
}

template<class T>
T* CreateInstance()
{
    return CastTo<T>(ScriptableObject::CreateInstance(TypeOf<T>()));
}

// 0 for a null list, else its element count.
inline int32_t SafeLength(XentraObject* list)
{
    return list != nullptr ? static_cast<XentraList*>(list)->size : 0;
}
} // namespace Generic
} // namespace VelmoEngine
