#pragma once
// Managed wrappers of engine objects and the script-facing operations built
// on them. Every engine object that scripts can see has at most one wrapper,
// an object of the managed class registered for its native type, whose first
// field (byte 16) points back at the native object. The engine object holds
// the wrapper through its GC handle record (a strong handle).

#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

class Object;
class GameObject;
class MonoBehaviour;
struct TypeRecord;

// ---- wrappers --------------------------------------------------------------

// Installs the object model's hold on wrappers: strong handles, targets and
// the clearing of a wrapper's native pointer. Run once at scripting start.
void InstallScriptingObjectHooks();

// Links the wrapper to the object unless the object already has a live
// wrapper; returns the wrapper in effect. Under the object-registry lock.
ScriptingObjectPtr AttachManagedWrapper(ScriptingObjectPtr wrapper, Object& object);
// The object's live wrapper, made on first use from the managed class of the
// nearest type (towards Object, exclusive) that has one. Null for null, for
// classes whose wrapper is made by script, and when no type has a class.
ScriptingObjectPtr GetOrCreateManagedWrapper(Object* object);
ScriptingObjectPtr ScriptingObjectNewWrapper(ScriptingClassPtr klass, Object& object);
// Also runs the parameterless constructor after attaching; its exception
// goes to *exception.
ScriptingObjectPtr ScriptingObjectNewWrapperAndConstruct(ScriptingClassPtr klass, Object& object, ScriptingExceptionPtr* exception);
// The object's wrapper when it still refers to the object, else null.
ScriptingObjectPtr GetLiveManagedWrapper(const Object& object);

// 0 when the wrapper or its native object is missing.
int32_t ManagedWrapperGetInstanceID(ScriptingObjectPtr wrapper);
ScriptingObjectPtr InstanceIDToManagedWrapper(int32_t instanceID);

// Native records that are not engine objects: the live object of the
// record's handle, else a new object of the class holding the record's
// address in its first field, kept by a strong handle in the record.
struct ScriptingGCHandle;
ScriptingObjectPtr ScriptingGCHandleGetOrCreate(ScriptingGCHandle& handle, ScriptingClassPtr klass);

// ---- component search ------------------------------------------------------

struct ComponentSearchRequest
{
    enum
    {
        kSearchHierarchyFlag = 1 << 0,   // byte 0 of the flags word
        kIncludeInactiveFlag = 1 << 16   // byte 2
    };
    enum Direction : int32_t
    {
        kChildren = 0,
        kParents = 1
    };

    GameObject* gameObject = nullptr;
    ScriptingObjectPtr type = nullptr;   // System.Type
    ScriptingObjectPtr list = nullptr;   // a List of one type parameter, or null
    uint32_t flags = 0;
    bool singleResult = false;
    int32_t direction = kChildren;
    bool useRequestedClassForArray = false;
};

// The wrapper of the first match (single result), a new array of the
// matches' wrappers, or null after filling the given list. A null type
// raises System.ArgumentException "Type cannot be null.".
ScriptingObjectPtr GetComponentsWithRequest(const ComponentSearchRequest& request);
ScriptingObjectPtr GetComponentByScriptingType(GameObject& gameObject, ScriptingObjectPtr type);

// ---- operations ------------------------------------------------------------

bool SendMessageToGameObject(GameObject& gameObject, const char* methodName, ScriptingObjectPtr argument);
void DestroyWithDelay(int32_t instanceID, float delaySeconds);
bool DestroyImmediateChecked(Object* object);
ScriptingObjectPtr CreateScriptableObjectFromType(ScriptingObjectPtr type, bool runAwake);
void CreateScriptableObjectForExistingInstance(ScriptingObjectPtr instance);
const TypeRecord* FindNativeTypeForScriptingClass(ScriptingClassPtr klass);
ScriptingClassPtr NativeTypeToScriptingClass(const TypeRecord* type);
ScriptingArrayPtr FindAllObjectsOfType(ScriptingObjectPtr type, int mode);
// Raises VelmoEngine.VelmoException for a repeat rate that is neither 0 nor
// above 1e-5.
void InvokeRepeatingByName(MonoBehaviour& behaviour, ScriptingStringPtr methodName, float delay, float repeatRate);
// Cancels the pending invocations of the name (all of them for null).
void CancelInvoke(MonoBehaviour& behaviour, const char* methodName);
