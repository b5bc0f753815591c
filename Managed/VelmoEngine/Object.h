#pragma once
// VelmoEngine.Object: the managed base class of every engine object scripts
// can hold. A wrapper keeps the address of its native object in its only
// field; the scripting bridge zeroes it when the native object goes away,
// and the equality rules make such a wrapper compare equal to null.

#include <cstdint>

#include "Managed/VelmoEngine/InternalCalls.h"
#include "Platform/Xentra/XentraObject.h"

class XentraImage;

namespace VelmoEngine
{
class Component;
struct Quaternion;
struct Vector3;

// The bits scripts give `set_hideFlags`.
enum class HideFlags : int32_t
{
    None = 0,
    HideInHierarchy = 1,
    HideInInspector = 2,
    DontSaveInEditor = 4,
    NotEditable = 8,
    DontSaveInBuild = 16,
    DontUnloadUnusedAsset = 32,
    DontSave = 52,
    HideAndDontSave = 61
};

// Raises System.NullReferenceException with an empty message.
[[noreturn]] void RaiseNullReference();

class Object : public XentraObject
{
public:
    void* m_NativeObject = nullptr;

    // Byte offset of the instance id in a native object; -1 until asked.
    static int32_t InstanceIDOffset;

    XentraString* get_name();
    void set_name(XentraString* name);
    void set_hideFlags(HideFlags flags);
    XentraString* ToString();
    bool Equals(XentraObject* other);
    int32_t GetInstanceID();

    static int32_t GetOffsetOfInstanceIDInCPlusPlusObject();
    static void Destroy(Object* obj, float t);
    static void Destroy(Object* obj);
    static void DestroyImmediate(Object* obj, bool allowDestroyingAssets);
    static void DestroyImmediate(Object* obj);
    static XentraArray* FindObjectsOfType(XentraReflectionType* type);
    static Object* FindObjectOfType(XentraReflectionType* type);
    static void DontDestroyOnLoad(Object* target);
    static Object* Internal_CloneSingle(Object* data);
    static Object* Internal_CloneSingleWithParent(Object* data, Component* parent, bool worldPositionStays);
    static Object* Instantiate(Object* original);
    static Object* Instantiate(Object* original, Component* parent, bool instantiateInWorldSpace);
    // The clone at a position and rotation; the values are passed to the
    // engine by address.
    static Object* Instantiate(Object* original, Vector3 position, Quaternion rotation);
    static Object* INTERNAL_CALL_Internal_InstantiateSingle(Object* data, Vector3* position, Quaternion* rotation);

    // Inline: the UI's per-element paths ask it of every cached component.
    static bool CompareObjects(Object* lhs, Object* rhs)
    {
        if (!lhs && !rhs)
            return true;
        if (!rhs)
            return !lhs->IsAlive();
        if (!lhs)
            return !rhs->IsAlive();
        return lhs == rhs;
    }
    static bool op_Equality(Object* x, Object* y) { return CompareObjects(x, y); }
    static bool op_Inequality(Object* x, Object* y) { return !CompareObjects(x, y); }
    static bool op_Implicit(Object* exists) { return !CompareObjects(exists, nullptr); }
    static bool IsNativeObjectAlive(Object* o);
    static void CheckNullArgument(XentraObject* arg, XentraString* message);

    bool IsAlive() const { return m_NativeObject != nullptr; }
};

// Stands for a script object whose class could not be loaded; like every
// engine object it reaches native code as its native pointer and is rebuilt
// from it.
class FailedToLoadScriptObject : public Object
{
};

// VelmoEngine.Object and HideFlags; the group of Object calls it first.
void RegisterObjectClass(XentraImage* image);
// The members of Object that name the value and component classes, once
// those exist.
void RegisterObjectMembersOfComponents();

static_assert(sizeof(Object) == 24, "the native pointer is the wrapper's only field, at byte 16");
} // namespace VelmoEngine
