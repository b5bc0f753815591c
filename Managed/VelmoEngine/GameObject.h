#pragma once
// The managed classes of scene objects: VelmoEngine.GameObject, the
// components attached to it and the behaviours that can be switched on and
// off. They hold no state of their own: every member calls the engine
// through an internal call or composes such calls.

#include <cstdint>

#include "Managed/VelmoEngine/Object.h"

namespace VelmoEngine
{
class GameObject;

// Passed unchanged to the engine's message dispatch.
enum class SendMessageOptions : int32_t
{
    RequireReceiver = 0,
    DontRequireReceiver = 1
};

class Component : public Object
{
public:
    void Ctor() {}

    Component* get_transform();
    GameObject* get_gameObject();
    Component* GetComponent(XentraReflectionType* type);
    Component* GetComponentInChildren(XentraReflectionType* type, bool includeInactive);
    Component* GetComponentInParent(XentraReflectionType* type);
    void GetComponentFastPath(XentraReflectionType* type, void* oneFurtherThanResultValue);
    void GetComponentsForListInternal(XentraReflectionType* searchType, XentraObject* resultList);
    void GetComponents(XentraReflectionType* type, XentraObject* results) { GetComponentsForListInternal(type, results); }
    // Grows with every change to any game object's list of components (or
    // to a component's class): answers kept while it holds are still true.
    static int64_t INTERNAL_GetComponentsChangedCount();
    // Grows with the count above and with every behaviour's active-and-enabled
    // answer changing.
    static int64_t INTERNAL_GetComponentsOrEnabledChangedCount();

private:
    GameObject* GameObjectOrRaise();
};

class Behaviour : public Component
{
public:
    bool get_enabled();
    void set_enabled(bool value);
    bool get_isActiveAndEnabled();
};

class GameObject : public Object
{
public:
    // The managed constructors: the native game object (with its transform)
    // is made by the engine and bound to this wrapper.
    void Ctor();
    void CtorWithName(XentraString* name);
    void CtorWithComponents(XentraString* name, XentraArray* components);

    Component* AddComponent(XentraReflectionType* componentType);
    Component* GetComponent(XentraReflectionType* type);
    void GetComponentFastPath(XentraReflectionType* type, void* oneFurtherThanResultValue);
    Component* GetComponentInChildren(XentraReflectionType* type, bool includeInactive);
    Component* GetComponentInParent(XentraReflectionType* type);
    XentraArray* GetComponentsInternal(XentraReflectionType* type, bool useSearchTypeAsArrayReturnType, bool recursive,
                                       bool includeInactive, bool reverse, XentraObject* resultList);
    Component* get_transform();
    int32_t get_layer();
    void set_layer(int32_t value);
    void SetActive(bool value);
    bool get_activeSelf();
    bool get_activeInHierarchy();
    void SendMessage(XentraString* methodName, XentraObject* value, SendMessageOptions options);
    static GameObject* Find(XentraString* name);
    GameObject* get_gameObject() { return this; }

    static void Internal_CreateGameObject(GameObject* self, XentraString* name);
    Component* Internal_AddComponentWithType(XentraReflectionType* componentType);
};

void RegisterGameObjectClasses(XentraImage* image);
} // namespace VelmoEngine
