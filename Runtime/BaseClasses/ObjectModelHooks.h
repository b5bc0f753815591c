#pragma once
// The services the object model calls in subsystems built on top of it: the
// persistent manager (loading objects of files by instance id; references of
// streams are translated by the persistent reference remapper that the
// serialization layer declares), the scripting
// bridge (managed wrappers of engine objects), the scene layer (adding
// components by class) and the transform hierarchy (parents and children of
// a game object's transform). Each subsystem installs its implementation at
// start-up; until then every call site behaves as if the service had nothing
// to offer (no file objects, no managed wrappers, no hierarchy).

#include "Runtime/Mono/ScriptingGCHandle.h"
#include <cstdint>

class Object;
class GameObject;
struct TypeRecord;
namespace Velmo { class Component; }

class IPersistentManagerHooks
{
public:
    virtual ~IPersistentManagerHooks() {}
    // Returns the object, loading it from its file when needed, or null.
    virtual Object* LoadObjectByID(int32_t instanceID) = 0;
    // An object the loader produced for the id but has not registered yet.
    virtual Object* FindLoadingObjectThreadSafe(int32_t instanceID) = 0;
    // Registry, then objects being loaded, then a load; for the loading thread.
    virtual Object* LoadObjectThreadSafe(int32_t instanceID) = 0;
    virtual bool IsInstanceIDLoadable(int32_t instanceID) = 0;
    // Forgets the file association of an object and clears its persistent bit.
    virtual void DetachObjectFromFile(int32_t instanceID, bool removeFromFileList) = 0;
    // The awake pass of activation: sorts the objects into the loader's
    // category order and calls AwakeAfterLoad with the mode on each.
    virtual void AwakeObjectQueue(Object* const* objects, int count, int awakeMode) = 0;
};

void SetPersistentManagerHooks(IPersistentManagerHooks* hooks);
IPersistentManagerHooks* GetPersistentManagerHooks();

// The scripting layer's handle types (header only: no link dependency).
// An engine object holds its managed wrapper through a ScriptingGCHandle.
class IScriptingHooks
{
public:
    virtual ~IScriptingHooks() {}
    virtual void AcquireStrong(ScriptingGCHandle& handle, ScriptingObjectPtr object) = 0;
    virtual void Release(ScriptingGCHandle& handle) = 0;
    virtual ScriptingObjectPtr GetTarget(const ScriptingGCHandle& handle) = 0;
    // Writes the native-object pointer of a managed wrapper (null severs it).
    virtual void SetManagedObjectNativePointer(ScriptingObjectPtr object, Object* native) = 0;
    // Whether the scripting manager exists (it is loaded with the managers).
    virtual bool HasScriptingManager() = 0;
};

void SetScriptingHooks(IScriptingHooks* hooks);
IScriptingHooks* GetScriptingHooks();

// The transform hierarchy as the game object sees it. Transforms are
// components; their classes live with the hierarchy.
class ITransformHierarchyHooks
{
public:
    virtual ~ITransformHierarchyHooks() {}
    virtual GameObject* GetParentGameObject(Velmo::Component& transform) = 0;
    virtual int GetChildCount(Velmo::Component& transform) = 0;
    virtual GameObject* GetChildGameObject(Velmo::Component& transform, int index) = 0;
    // Moves the giver's children (order kept, present ones skipped) to the
    // receiver and, with the flag, its local position, rotation and scale.
    virtual void MoveChildren(Velmo::Component& giver, Velmo::Component& receiver, bool moveLocalTransform) = 0;
    // Puts the new transform in the old one's place in the hierarchy.
    virtual void ReplaceTransform(Velmo::Component& oldTransform, Velmo::Component& newTransform) = 0;
    virtual int64_t GetSceneHandle(Velmo::Component& transform) = 0;
};

void SetTransformHierarchyHooks(ITransformHierarchyHooks* hooks);
ITransformHierarchyHooks* GetTransformHierarchyHooks();

// The scene layer's add-component operation (class rules, "OnDidAddComponent").
typedef Velmo::Component* (*AddComponentByClassFunction)(GameObject& gameObject, const TypeRecord* type);
void SetAddComponentByClassFunction(AddComponentByClassFunction function);
AddComponentByClassFunction GetAddComponentByClassFunction();
