/*
 * Implements the managed base of engine objects: most methods pass straight to an engine call
 * named by its managed signature, while equality, instance ids and argument checks are worked out
 * here from the wrapper's native pointer. A wrapper whose pointer is null counts as destroyed and
 * compares equal to null, so a plain pointer test and op_Equality can disagree about the same
 * object. The Instantiate overloads check their arguments and then choose one of three engine
 * clone calls. Registration is split: Object comes first, the classes built on it follow, and only
 * then the Object members whose signatures name those classes.
 */
#include "Managed/VelmoEngine/Object.h"

#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Managed/VelmoEngine/VelmoEngineAssembly.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
int32_t Object::InstanceIDOffset = -1;

namespace
{
const char* const kInstantiateNullMessage = "Instantiate was given no object to copy.";
const char* const kInstantiatePlacedRefusedMessage = "A ScriptableObject cannot be instantiated at a position and rotation.";

// The class whose objects cannot be cloned at a position and rotation,
// looked up in Object's assembly on first use; until that assembly has it,
// no object is refused.
XentraClass* PlacedCloneRefusedClass()
{
    // A failed lookup is not remembered: the pointer stays null and the next call tries again.
    // Once found, the class is kept for the life of the process.
    static XentraClass* s_Class = nullptr;
    if (!s_Class && XentraClassBinding<Object>::klass)
        s_Class = XentraClassBinding<Object>::klass->GetImage()->GetClass("VelmoEngine", "ScriptableObject");
    return s_Class;
}
}

void RaiseNullReference()
{
    xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().nullReferenceException, ""));
}

XentraString* Object::get_name()
{
    static InternalCall<XentraString* (*)(XentraObject*)> s_Call("VelmoEngine.Object::get_name()");
    return s_Call(this);
}

void Object::set_name(XentraString* name)
{
    static InternalCall<void (*)(XentraObject*, XentraString*)> s_Call("VelmoEngine.Object::set_name(System.String)");
    s_Call(this, name);
}

void Object::set_hideFlags(HideFlags flags)
{
    static InternalCall<void (*)(XentraObject*, int32_t)> s_Call("VelmoEngine.Object::set_hideFlags(VelmoEngine.HideFlags)");
    s_Call(
        this, static_cast<int32_t>(flags));
}

XentraString* Object::ToString()
{
    static InternalCall<XentraString* (*)(XentraObject*)> s_Call("VelmoEngine.Object::ToString()");
    return s_Call(this);
}

int32_t Object::GetOffsetOfInstanceIDInCPlusPlusObject()
{
    static InternalCall<int32_t (*)()> s_Call("VelmoEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject()");
    return s_Call();
}

bool Object::Equals(XentraObject* other)
{
    // The type test gives null for an object of another class. That case has to be told apart from
    // a null argument before CompareObjects, which would take the null for a missing object and
    // report a destroyed wrapper equal to, say, a string.
    Object* asObject = static_cast<Object*>(xentra_object_isinst(other, XentraClassBinding<Object>::klass));
    if (other && !asObject)
        return false;
    return CompareObjects(this, asObject);
}

int32_t Object::GetInstanceID()
{
    // A destroyed wrapper has no native memory to read, so its id is 0.
    if (!m_NativeObject)
        return 0;
    // The engine is asked for the offset once and the answer serves every later call on any
    // object; -1 marks it as not yet asked.
    if (InstanceIDOffset == -1)
        InstanceIDOffset = GetOffsetOfInstanceIDInCPlusPlusObject();
    int32_t id;
    // Reads the id straight from native memory without an engine call. With an offset of 8, the
    // four bytes starting 8 past the native address become the id. Copying bytes avoids reading
    // through a pointer of the wrong type.
    __builtin_memcpy(&id, static_cast<const char*>(m_NativeObject) + InstanceIDOffset, sizeof(id));
    return id;
}

void Object::Destroy(Object* obj, float t)
{
    static InternalCall<void (*)(XentraObject*, float)> s_Call("VelmoEngine.Object::Destroy(VelmoEngine.Object,System.Single)");
    s_Call(obj, t);
}

// The short form means no delay.
void Object::Destroy(Object* obj) { Destroy(obj, 0.0f); }

void Object::DestroyImmediate(Object* obj, bool allowDestroyingAssets)
{
    static InternalCall<void (*)(XentraObject*, bool)> s_Call("VelmoEngine.Object::DestroyImmediate(VelmoEngine.Object,System.Boolean)");
    s_Call(
        obj, allowDestroyingAssets);
}

// Destroying assets has to be asked for explicitly; the short form passes false.
void Object::DestroyImmediate(Object* obj) { DestroyImmediate(obj, false); }

XentraArray* Object::FindObjectsOfType(XentraReflectionType* type)
{
    static InternalCall<XentraArray* (*)(XentraObject*)> s_Call("VelmoEngine.Object::FindObjectsOfType(System.Type)");
    return s_Call(type);
}

Object* Object::FindObjectOfType(XentraReflectionType* type)
{
    // Gathers every match and keeps the first, so it costs as much as the full search. The order
    // is whatever the engine returned.
    XentraArray* objects = FindObjectsOfType(type);
    // Element 0 exists only in a non-empty array, so both a null and an empty result become null
    // here.
    if (!objects || objects->GetLength() == 0)
        return nullptr;
    return static_cast<Object**>(objects->GetElements())[0];
}

void Object::DontDestroyOnLoad(Object* target)
{
    static InternalCall<void (*)(XentraObject*)> s_Call("VelmoEngine.Object::DontDestroyOnLoad(VelmoEngine.Object)");
    s_Call(target);
}

Object* Object::Internal_CloneSingle(Object* data)
{
    static InternalCall<XentraObject* (*)(XentraObject*)> s_Call("VelmoEngine.Object::Internal_CloneSingle(VelmoEngine.Object)");
    return static_cast<Object*>(
        s_Call(data));
}

Object* Object::Internal_CloneSingleWithParent(Object* data, Component* parent, bool worldPositionStays)
{
    typedef XentraObject* (*Fn)(XentraObject*, XentraObject*, bool);
    // The managed signature names Transform where the C++ side carries a Component pointer.
    static InternalCall<Fn> s_Call("VelmoEngine.Object::Internal_CloneSingleWithParent(VelmoEngine.Object,VelmoEngine.Transform,System.Boolean)");
    return static_cast<Object*>(s_Call(
        data, reinterpret_cast<XentraObject*>(parent), worldPositionStays));
}

Object* Object::Instantiate(Object* original)
{
    // The null message selects the default text. This tests the reference only: a destroyed
    // wrapper is not null and goes on to the engine.
    CheckNullArgument(original, nullptr);
    return Internal_CloneSingle(original);
}

Object* Object::Instantiate(Object* original, Component* parent, bool instantiateInWorldSpace)
{
    // op_Equality treats a destroyed parent like a null one, so either gives a clone without a
    // parent. A plain pointer test would pass a destroyed parent on to the engine.
    if (op_Equality(reinterpret_cast<Object*>(parent), nullptr))
        return Internal_CloneSingle(original);
    CheckNullArgument(original, nullptr);
    return Internal_CloneSingleWithParent(original, parent, instantiateInWorldSpace);
}

Object* Object::INTERNAL_CALL_Internal_InstantiateSingle(Object* data, Vector3* position, Quaternion* rotation)
{
    // The two pointers match the by-reference parameters, written with & in the managed signature,
    // so the values have to stay alive for the length of the call.
    typedef XentraObject* (*Fn)(XentraObject*, Vector3*, Quaternion*);
    static InternalCall<Fn> s_Call(
        "VelmoEngine.Object::INTERNAL_CALL_Internal_InstantiateSingle(VelmoEngine.Object,VelmoEngine.Vector3&,VelmoEngine.Quaternion&)");
    return static_cast<Object*>(s_Call(data, position, rotation));
}

Object* Object::Instantiate(Object* original, Vector3 position, Quaternion rotation)
{
    CheckNullArgument(original, nullptr);
    // May be null while the class cannot be found, hence the test before the type check; in that
    // case the clone goes ahead.
    XentraClass* refused = PlacedCloneRefusedClass();
    if (refused && xentra_object_isinst(original, refused))
        xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().argumentException, kInstantiatePlacedRefusedMessage));
    // position and rotation are this call's own copies.
    return INTERNAL_CALL_Internal_InstantiateSingle(original, &position, &rotation);
}

bool Object::IsNativeObjectAlive(Object* o)
{
    // Raises for a null reference, unlike CompareObjects, which accepts null and counts it as
    // equal to a destroyed object.
    if (!o)
        RaiseNullReference();
    return o->IsAlive();
}

void Object::CheckNullArgument(XentraObject* arg, XentraString* message)
{
    if (arg)
        return;
    // The caller's managed text is converted to UTF-8 when given. The local string owns the
    // characters that the exception is created from.
    core::string text = message ? xentra_string_to_utf8(message) : core::string(kInstantiateNullMessage);
    xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().argumentException, text.c_str()));
}

void RegisterObjectClass(XentraImage* image)
{
    // The last two values are combinations: DontSave is 4 + 16 + 32 = 52, and HideAndDontSave adds
    // 1 and 8 to make 61.
    XentraClassBuilder<HideFlags>(image, "VelmoEngine", "HideFlags")
        .Value("None", HideFlags::None)
        .Value("HideInHierarchy", HideFlags::HideInHierarchy)
        .Value("HideInInspector", HideFlags::HideInInspector)
        .Value("DontSaveInEditor", HideFlags::DontSaveInEditor)
        .Value("NotEditable", HideFlags::NotEditable)
        .Value("DontSaveInBuild", HideFlags::DontSaveInBuild)
        .Value("DontUnloadUnusedAsset", HideFlags::DontUnloadUnusedAsset)
        .Value("DontSave", HideFlags::DontSave)
        .Value("HideAndDontSave", HideFlags::HideAndDontSave);

    // These types pick one overload each, since the address of an overloaded method is ambiguous
    // by itself. Destroy1 also serves the one-argument DestroyImmediate, whose signature is the
    // same.
    typedef void (*DestroyT)(Object*, float);
    typedef void (*Destroy1)(Object*);
    typedef void (*DestroyImmediateB)(Object*, bool);
    typedef Object* (*Instantiate1)(Object*);
    // ToString and Equals are not virtual in C++; this flag makes them virtual for the managed
    // runtime.
    const uint16_t virtualMethod = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<Object, XentraObject>(image, "VelmoEngine", "Object", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("m_NativeObject", &Object::m_NativeObject, kXentraFieldPrivate)
        .StaticField("InstanceIDOffset", &Object::InstanceIDOffset, kXentraFieldPrivate)
        .Method("get_name", &Object::get_name)
        .Method("set_name", &Object::set_name)
        .Method("set_hideFlags", &Object::set_hideFlags)
        .Method("ToString", &Object::ToString, virtualMethod)
        .Method("Equals", &Object::Equals, virtualMethod)
        .Method("GetInstanceID", &Object::GetInstanceID)
        .Method("GetOffsetOfInstanceIDInCPlusPlusObject", &Object::GetOffsetOfInstanceIDInCPlusPlusObject, kXentraMethodPrivate)
        .Method("Destroy", static_cast<DestroyT>(&Object::Destroy))
        .Method("Destroy", static_cast<Destroy1>(&Object::Destroy))
        .Method("DestroyImmediate", static_cast<DestroyImmediateB>(&Object::DestroyImmediate))
        .Method("DestroyImmediate", static_cast<Destroy1>(&Object::DestroyImmediate))
        .Method("FindObjectsOfType", &Object::FindObjectsOfType)
        .Method("FindObjectOfType", &Object::FindObjectOfType)
        .Method("DontDestroyOnLoad", &Object::DontDestroyOnLoad)
        .Method("Internal_CloneSingle", &Object::Internal_CloneSingle, kXentraMethodPrivate)
        .Method("Instantiate", static_cast<Instantiate1>(&Object::Instantiate))
        .Method("CompareObjects", &Object::CompareObjects, kXentraMethodPrivate)
        .Method("op_Equality", &Object::op_Equality, kXentraMethodPublic | kXentraMethodSpecialName)
        .Method("op_Inequality", &Object::op_Inequality, kXentraMethodPublic | kXentraMethodSpecialName)
        .Method("op_Implicit", &Object::op_Implicit, kXentraMethodPublic | kXentraMethodSpecialName)
        .Method("IsNativeObjectAlive", &Object::IsNativeObjectAlive, kXentraMethodPrivate)
        .Method("CheckNullArgument", &Object::CheckNullArgument, kXentraMethodPrivate);
}

void RegisterObjectMembersOfComponents()
{
    typedef Object* (*InstantiateParent)(Object*, Component*, bool);
    typedef Object* (*InstantiatePlaced)(Object*, Vector3, Quaternion);
    // Extends the class already bound, so Object has to be registered before this runs. The two
    // remaining Instantiate overloads are added here because they take a Component, or a Vector3
    // and a Quaternion.
    XentraClassBuilder<Object>(XentraClassBinding<Object>::klass)
        .Method("INTERNAL_CALL_Internal_InstantiateSingle", &Object::INTERNAL_CALL_Internal_InstantiateSingle, kXentraMethodPrivate)
        .Method("Instantiate", static_cast<InstantiatePlaced>(&Object::Instantiate))
        .Method("Internal_CloneSingleWithParent", &Object::Internal_CloneSingleWithParent, kXentraMethodPrivate)
        .Method("Instantiate", static_cast<InstantiateParent>(&Object::Instantiate));
}
} // namespace VelmoEngine

// The Object group: Object, then the scene-object classes that derive from it.
// Object may already be registered in an assembly of its own
// ("VelmoEngine.dll", where the engine's type maps look for it); the rest
// then derives from that one.
void RegisterManagedObjectClasses(XentraImage* image)
{
    // Registering Object again would give a second class beside the one already bound.
    if (!XentraClassBinding<VelmoEngine::Object>::klass)
        VelmoEngine::RegisterObjectClass(image);
    VelmoEngine::RegisterGameObjectClasses(image);
    // Has to follow the line above, which brings in the classes these signatures name.
    VelmoEngine::RegisterObjectMembersOfComponents();
    XentraClassBuilder<VelmoEngine::FailedToLoadScriptObject, VelmoEngine::Object>(image, "VelmoEngine", "FailedToLoadScriptObject");
    // Adds MonoBehaviour without its coroutine members; those are left to
    // RegisterMonoBehaviourCoroutineMembers.
    VelmoEngine::RegisterMonoBehaviourClass(image);
}
