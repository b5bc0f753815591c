/*
 * Implements the script-side transform as a thin layer over engine calls, keeping no pose or
 * hierarchy data in C++. Simple properties and conversions come from macros that pass structs by
 * pointer through a few templates. The rotation methods combine those properties with quaternion
 * arithmetic, so one script call may make several engine calls. Child enumeration is a small
 * managed object that holds the transform and an index and asks the engine at every step.
 * Registration at the end maps the C++ names onto managed ones, several of them overloaded.
 */
#include "Managed/VelmoEngine/Transform.h"

#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/InternalCalls.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace
{
// Reads a struct property through an out pointer. T is deduced from the call object, so the
// getter's return type and the pointer type in the call have to agree.
template<class T>
T GetValue(InternalCall<void (*)(XentraObject*, T*)>& call, XentraObject* self)
{
    // Initialised first, so the returned value is defined even if the call leaves it unwritten.
    T result = {};
    call(self, &result);
    return result;
}

// T is deduced from both the call and the value, so a mismatch, such as a Quaternion given to a
// Vector3 call, fails to compile.
template<class T>
void SetValue(InternalCall<void (*)(XentraObject*, T*)>& call, XentraObject* self, T value)
{
    // The address is that of this function's own copy: it is valid only during the call, and a
    // write through it would not reach the caller's variable.
    call(self, &value);
}

// Self, then input, then output. Both vectors share one type, so swapping them would compile
// without complaint.
typedef void (*ConvertCall)(XentraObject*, Vector3*, Vector3*);

// Common path of the five direction, vector and point conversions. Input and output are separate
// variables, so the engine never reads a vector it has already begun to overwrite.
Vector3 Convert(InternalCall<ConvertCall>& call, XentraObject* self, Vector3 in)
{
    Vector3 result = {};
    call(self, &in, &result);
    return result;
}

// Property is used both as the C++ name and, turned into a string, as part of the signature, so it
// must be spelt as the engine spells it. With position and "Vector3" the joined literals give
// VelmoEngine.Transform::INTERNAL_get_position(VelmoEngine.Vector3&). The signature lists only the
// value, yet the C++ pointer type still takes the object first, because this is an instance call.
#define VELMO_TRANSFORM_VALUE(Type, Property, TypeName)                                                                      \
    Type Transform::get_##Property()                                                                                         \
    {                                                                                                                        \
        static InternalCall<void (*)(XentraObject*, Type*)> s_Call("VelmoEngine.Transform::INTERNAL_get_" #Property          \
                                                                   "(VelmoEngine." TypeName "&)");                           \
        return GetValue(s_Call, this);                                                                                       \
    }
// Counterpart of the getter macro, with INTERNAL_set_ in the signature. The value still travels by
// pointer, matching the & after the type name.
#define VELMO_TRANSFORM_SETTER(Type, Property, TypeName)                                                                     \
    void Transform::set_##Property(Type value)                                                                               \
    {                                                                                                                        \
        static InternalCall<void (*)(XentraObject*, Type*)> s_Call("VelmoEngine.Transform::INTERNAL_set_" #Property          \
                                                                   "(VelmoEngine." TypeName "&)");                           \
        SetValue(s_Call, this, value);                                                                                       \
    }
// Unlike the property calls, INTERNAL_CALL_ signatures name the transform as an explicit first
// parameter. The C++ argument order is the same in both styles, the object first.
#define VELMO_TRANSFORM_CONVERT(Member)                                                                                      \
    Vector3 Transform::Member(Vector3 value)                                                                                 \
    {                                                                                                                        \
        static InternalCall<ConvertCall> s_Call("VelmoEngine.Transform::INTERNAL_CALL_" #Member                              \
                                                "(VelmoEngine.Transform,VelmoEngine.Vector3&,VelmoEngine.Vector3&)");        \
        return Convert(s_Call, this, value);                                                                                 \
    }
} // namespace

// These expansions stand outside the unnamed namespace because they define members of Transform.
// lossyScale and the two matrices get a getter only, as they have no setter in the class.
VELMO_TRANSFORM_VALUE(Vector3, position, "Vector3")
VELMO_TRANSFORM_SETTER(Vector3, position, "Vector3")
VELMO_TRANSFORM_VALUE(Vector3, localPosition, "Vector3")
VELMO_TRANSFORM_SETTER(Vector3, localPosition, "Vector3")
VELMO_TRANSFORM_VALUE(Quaternion, rotation, "Quaternion")
VELMO_TRANSFORM_SETTER(Quaternion, rotation, "Quaternion")
VELMO_TRANSFORM_VALUE(Quaternion, localRotation, "Quaternion")
VELMO_TRANSFORM_SETTER(Quaternion, localRotation, "Quaternion")
VELMO_TRANSFORM_VALUE(Vector3, localScale, "Vector3")
VELMO_TRANSFORM_SETTER(Vector3, localScale, "Vector3")
VELMO_TRANSFORM_VALUE(Vector3, lossyScale, "Vector3")
VELMO_TRANSFORM_VALUE(Matrix4x4, worldToLocalMatrix, "Matrix4x4")
VELMO_TRANSFORM_VALUE(Matrix4x4, localToWorldMatrix, "Matrix4x4")
VELMO_TRANSFORM_CONVERT(TransformDirection)
VELMO_TRANSFORM_CONVERT(InverseTransformDirection)
VELMO_TRANSFORM_CONVERT(InverseTransformVector)
VELMO_TRANSFORM_CONVERT(TransformPoint)
VELMO_TRANSFORM_CONVERT(InverseTransformPoint)
#undef VELMO_TRANSFORM_VALUE
#undef VELMO_TRANSFORM_SETTER
#undef VELMO_TRANSFORM_CONVERT

Transform* Transform::get_parentInternal()
{
    // The engine returns a plain object pointer; the static_cast doesn't check its class, and a
    // null result stays null.
    static InternalCall<XentraObject* (*)(XentraObject*)> s_Call("VelmoEngine.Transform::get_parentInternal()");
    return static_cast<Transform*>(s_Call(this));
}

// Re-parents without the rect transform check, which is made in set_parent before it comes here.
void Transform::set_parentInternal(Transform* value)
{
    static InternalCall<void (*)(XentraObject*, XentraObject*)> s_Call("VelmoEngine.Transform::set_parentInternal(VelmoEngine.Transform)");
    s_Call(this, value);
}

// The warning is advice only: the re-parenting goes ahead in either case. SetParent doesn't pass
// through here, so it never logs it.
void Transform::set_parent(Transform* value)
{
    // Compares the full name of the object's actual class, so a class derived from RectTransform,
    // having a name of its own, would not match.
    if (GetClass()->GetFullName() == "VelmoEngine.RectTransform")
        Debug::LogWarning("A RectTransform is re-parented through the parent property, which keeps its world pose; "
                          "SetParent(parent, false) keeps its local position, rotation and scale instead, as layouts usually want.",
                          this);
    set_parentInternal(value);
}

// With worldPositionStays true the world pose is kept, as SetParentKeepWorld asks; with false the
// local position, rotation and scale are kept, so the object moves along with its new parent's
// frame.
void Transform::SetParent(Transform* parent, bool worldPositionStays)
{
    static InternalCall<void (*)(XentraObject*, XentraObject*, bool)> s_Call(
        "VelmoEngine.Transform::SetParent(VelmoEngine.Transform,System.Boolean)");
    s_Call(this, parent, worldPositionStays);
}

// Sets both values in one engine call, where set_position followed by set_rotation would take two.
void Transform::SetPositionAndRotation(Vector3 position, Quaternion rotation)
{
    static InternalCall<void (*)(XentraObject*, Vector3*, Quaternion*)> s_Call(
        "VelmoEngine.Transform::INTERNAL_CALL_SetPositionAndRotation(VelmoEngine.Transform,VelmoEngine.Vector3&,VelmoEngine.Quaternion&)");
    s_Call(this, &position, &rotation);
}

// Takes radians and a world-space axis, unlike the public methods, which take degrees. Callers
// convert both before coming here.
void Transform::RotateAroundInternal(Vector3 axis, float radians)
{
    static InternalCall<void (*)(XentraObject*, Vector3*, float)> s_Call(
        "VelmoEngine.Transform::INTERNAL_CALL_RotateAroundInternal(VelmoEngine.Transform,VelmoEngine.Vector3&,System.Single)");
    s_Call(this, &axis, radians);
}

// The angles become one quaternion, and relativeTo decides on which side of the current rotation
// it is applied. If the transform is already turned 90 degrees about y, its own x axis lies along
// the world z line, so a turn about x gives different results in the two modes.
void Transform::Rotate(Vector3 eulers, Space relativeTo)
{
    Quaternion q = Quaternion::Euler(eulers.x, eulers.y, eulers.z);
    // Only Self is tested for, so any other value takes the world path below.
    if (relativeTo == Space::Self)
    {
        // Multiplying on the right applies q first, in the transform's own axes. The local
        // rotation is enough here, as the parent's rotation plays no part.
        set_localRotation(get_localRotation() * q);
        return;
    }
    // The world rotation is read once and used three times, so all the factors below belong to the
    // same pose.
    Quaternion r = get_rotation();
    // inner is the world turn q expressed in the transform's own axes: inverse(r) * q * r.
    // Multiplied by r on the left in the last step, it reduces to q * r for a unit quaternion,
    // which is q applied after the current rotation, about world axes.
    Quaternion inner = Quaternion::Inverse(r) * q;
    inner = inner * r;
    set_rotation(r * inner);
}

void Transform::RotateAxis(Vector3 axis, float angle, Space relativeTo)
{
    // RotateAroundInternal expects a world axis, so an axis given in the transform's own frame is
    // converted first. For any other value of relativeTo the axis is taken as world space already.
    if (relativeTo == Space::Self)
        axis = Of(this)->TransformDirection(axis);
    // The factor is pi / 180: 90 degrees becomes about 1.5708 radians.
    RotateAroundInternal(axis, angle * 0.017453292f);
}

// Moves the transform along a circle around point and turns it by the same angle, so it keeps the
// same side towards the point.
void Transform::RotateAround(Vector3 point, Vector3 axis, float angle)
{
    Vector3 p = get_position();
    // AngleAxis takes the angle in degrees, while the internal call at the end needs radians; the
    // two uses of angle are not interchangeable.
    Quaternion q = Quaternion::AngleAxis(angle, axis);
    // Rotates the offset from the point, not the position itself. With point (1,0,0), position
    // (3,0,0) and 180 degrees about y, the offset (2,0,0) becomes (-2,0,0) and the new position is
    // (-1,0,0).
    p = point + q * (p - point);
    set_position(p);
    // Moving leaves the orientation as it was, so the turn is applied separately.
    RotateAroundInternal(axis, angle * 0.017453292f);
}

// All four managed LookAt overloads end here, the target versions after reading the target's
// position.
void Transform::LookAt(Vector3 worldPosition, Vector3 worldUp)
{
    static InternalCall<void (*)(XentraObject*, Vector3*, Vector3*)> s_Call(
        "VelmoEngine.Transform::INTERNAL_CALL_LookAt(VelmoEngine.Transform,VelmoEngine.Vector3&,VelmoEngine.Vector3&)");
    s_Call(this, &worldPosition, &worldUp);
}

void Transform::LookAtTarget(Transform* target, Vector3 worldUp)
{
    // A target that fails Object's own conversion to bool leaves the rotation unchanged and raises
    // nothing. The target's position is read once, so the transform doesn't go on following it.
    if (Object::op_Implicit(target))
        LookAt(target->get_position(), worldUp);
}

int32_t Transform::get_childCount()
{
    static InternalCall<int32_t (*)(XentraObject*)> s_Call("VelmoEngine.Transform::get_childCount()");
    return s_Call(this);
}

// The index is passed on unchecked; the range check and its exception belong to the engine.
Transform* Transform::GetChild(int32_t index)
{
    static InternalCall<XentraObject* (*)(XentraObject*, int32_t)> s_Call("VelmoEngine.Transform::GetChild(System.Int32)");
    return static_cast<Transform*>(s_Call(this, index));
}

void Transform::SetAsFirstSibling()
{
    static InternalCall<void (*)(XentraObject*)> s_Call("VelmoEngine.Transform::SetAsFirstSibling()");
    s_Call(this);
}

int32_t Transform::GetSiblingIndex()
{
    static InternalCall<int32_t (*)(XentraObject*)> s_Call("VelmoEngine.Transform::GetSiblingIndex()");
    return s_Call(this);
}

// A null result passes through the cast unchanged, so callers should test it before use.
Transform* Transform::Find(XentraString* name)
{
    static InternalCall<XentraObject* (*)(XentraObject*, XentraString*)> s_Call("VelmoEngine.Transform::Find(System.String)");
    return static_cast<Transform*>(s_Call(this, name));
}

bool Transform::IsChildOf(Transform* parent)
{
    static InternalCall<bool (*)(XentraObject*, XentraObject*)> s_Call("VelmoEngine.Transform::IsChildOf(VelmoEngine.Transform)");
    return s_Call(this, parent);
}

bool Transform::get_hasChanged()
{
    static InternalCall<bool (*)(XentraObject*)> s_Call("VelmoEngine.Transform::get_hasChanged()");
    return s_Call(this);
}

// Creates a new enumerator per call, so nested loops over the same transform don't disturb each
// other's index.
XentraIEnumerator* Transform::GetEnumerator()
{
    TransformEnumerator* e = xentra_new<TransformEnumerator>();
    // A failed allocation raises here, before the fields are written through a null pointer.
    if (!e)
        xentra_raise_out_of_memory();
    e->outer = this;
    // One before the first child, so that the first MoveNext lands on index 0.
    e->currentIndex = -1;
    return e;
}

// With two children the index goes from -1 to 0 and 1, returning true, then to 2, returning false.
// The count is read again each time, so children added or removed during a loop change where it
// ends.
bool TransformEnumerator::MoveNext()
{
    // outer is null until GetEnumerator sets it, so an enumerator made any other way raises a null
    // reference error here.
    if (!outer)
        RaiseNullReference();
    // The index advances even past the end, and further calls keep raising it; Reset brings it
    // back to -1.
    ++currentIndex;
    return currentIndex < outer->get_childCount();
}

XentraObject* TransformEnumerator::get_Current()
{
    if (!outer)
        RaiseNullReference();
    // Nothing is cached: the child is fetched anew on every read. Before the first MoveNext, or
    // after the last one, the index lies outside the children and GetChild raises.
    return outer->GetChild(currentIndex);
}

// Works in order: the Space enum, the bare Transform class, its nested enumerator, then
// Transform's methods.
void RegisterTransformClasses(XentraImage* image)
{
    XentraClassBuilder<Space>(image, "VelmoEngine", "Space").Value("World", Space::World).Value("Self", Space::Self);
    XentraClass* transform = XentraClassBuilder<Transform, Component>(image, "VelmoEngine", "Transform");
    // Without the class there is nothing to nest the enumerator in or add methods to, so both are
    // skipped; Space has been registered by then.
    if (!transform)
        return;
    // NestedIn needs the Transform class, which is why that class is created first and filled in
    // afterwards.
    XentraClassBuilder<TransformEnumerator, XentraIEnumerator>(image, "", "Enumerator", 0)
        .Field("outer", &TransformEnumerator::outer, kXentraFieldPrivate)
        .Field("currentIndex", &TransformEnumerator::currentIndex, kXentraFieldPrivate)
        .NestedIn(transform);
    // Reopens the existing class by pointer instead of creating another. Rotate, LookAt and
    // SetParent appear several times: the managed overloads differ by parameter types, while the
    // distinct C++ names let each address be taken without a cast. The internal parent accessors
    // and RotateAroundInternal are marked private, leaving scripts the public methods built on
    // them.
    XentraClassBuilder<Transform>(transform)
        .Method("get_position", &Transform::get_position)
        .Method("set_position", &Transform::set_position)
        .Method("get_localPosition", &Transform::get_localPosition)
        .Method("set_localPosition", &Transform::set_localPosition)
        .Method("get_rotation", &Transform::get_rotation)
        .Method("set_rotation", &Transform::set_rotation)
        .Method("get_localRotation", &Transform::get_localRotation)
        .Method("set_localRotation", &Transform::set_localRotation)
        .Method("get_localScale", &Transform::get_localScale)
        .Method("set_localScale", &Transform::set_localScale)
        .Method("get_lossyScale", &Transform::get_lossyScale)
        .Method("get_worldToLocalMatrix", &Transform::get_worldToLocalMatrix)
        .Method("get_localToWorldMatrix", &Transform::get_localToWorldMatrix)
        .Method("get_eulerAngles", &Transform::get_eulerAngles)
        .Method("set_eulerAngles", &Transform::set_eulerAngles)
        .Method("get_localEulerAngles", &Transform::get_localEulerAngles)
        .Method("set_localEulerAngles", &Transform::set_localEulerAngles)
        .Method("get_right", &Transform::get_right)
        .Method("set_right", &Transform::set_right)
        .Method("get_up", &Transform::get_up)
        .Method("set_up", &Transform::set_up)
        .Method("get_forward", &Transform::get_forward)
        .Method("set_forward", &Transform::set_forward)
        .Method("get_parent", &Transform::get_parent)
        .Method("set_parent", &Transform::set_parent)
        .Method("get_parentInternal", &Transform::get_parentInternal, kXentraMethodPrivate)
        .Method("set_parentInternal", &Transform::set_parentInternal, kXentraMethodPrivate)
        .Method("SetParent", &Transform::SetParentKeepWorld)
        .Method("SetParent", &Transform::SetParent)
        .Method("SetPositionAndRotation", &Transform::SetPositionAndRotation)
        .Method("Rotate", &Transform::Rotate)
        .Method("Rotate", &Transform::RotateSelf)
        .Method("Rotate", &Transform::RotateXYZ)
        .Method("Rotate", &Transform::RotateAxis)
        .Method("Rotate", &Transform::RotateAxisSelf)
        .Method("RotateAround", &Transform::RotateAround)
        .Method("RotateAroundInternal", &Transform::RotateAroundInternal, kXentraMethodPrivate)
        .Method("LookAt", &Transform::LookAtTarget)
        .Method("LookAt", &Transform::LookAtTargetUp)
        .Method("LookAt", &Transform::LookAt)
        .Method("LookAt", &Transform::LookAtPoint)
        .Method("TransformDirection", &Transform::TransformDirection)
        .Method("InverseTransformDirection", &Transform::InverseTransformDirection)
        .Method("InverseTransformVector", &Transform::InverseTransformVector)
        .Method("TransformPoint", &Transform::TransformPoint)
        .Method("InverseTransformPoint", &Transform::InverseTransformPoint)
        .Method("get_childCount", &Transform::get_childCount)
        .Method("GetChild", &Transform::GetChild)
        .Method("SetAsFirstSibling", &Transform::SetAsFirstSibling)
        .Method("GetSiblingIndex", &Transform::GetSiblingIndex)
        .Method("Find", &Transform::Find)
        .Method("IsChildOf", &Transform::IsChildOf)
        .Method("get_hasChanged", &Transform::get_hasChanged)
        .Method("GetEnumerator", &Transform::GetEnumerator);
}
} // namespace VelmoEngine
