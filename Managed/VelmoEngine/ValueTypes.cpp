/*
 * Exposes the engine's small value types, such as vectors, colours, shapes and matrices, to the
 * managed runtime under their script names. Compile-time checks first fix the byte layout that the
 * engine and scripts share. A few functions then forward to the engine through internal calls:
 * name lookups, and the constructors and finalizers of the curve, gradient and offset wrappers.
 * The rest builds the managed classes from member pointers, in groups that a single entry point
 * runs in order, because later groups use types that earlier ones set up.
 */
#include "Managed/VelmoEngine/ValueTypes.h"

#include <cstddef>

#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/InternalCalls.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/RectTransform.h"
#include "Managed/VelmoEngine/ValueTypeText.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace VelmoEngine
{
// Padding or an extra member would shift the bytes that the other side reads. A C++ virtual
// function would also add a hidden table pointer and break these sizes, so Equals, GetHashCode and
// ToString become virtual through a registration flag instead.
static_assert(sizeof(Vector2) == 8 && sizeof(Vector2Int) == 8, "two-component vectors are 8 bytes");
static_assert(sizeof(Vector3) == 12 && sizeof(Vector3Int) == 12, "three-component vectors are 12 bytes");
static_assert(sizeof(Vector4) == 16 && sizeof(Quaternion) == 16 && sizeof(Color) == 16, "four floats are 16 bytes");
static_assert(sizeof(Rect) == 16 && sizeof(RectInt) == 16, "rectangles are 16 bytes");
// Bounds holds two three-component vectors, center and extents, so 2 * 12 = 24. BoundsInt reaches
// the same size with a position and a size, so equal sizes do not make the two interchangeable.
static_assert(sizeof(Bounds) == 24 && sizeof(BoundsInt) == 24, "boxes are 24 bytes");
static_assert(sizeof(Matrix4x4) == 64, "a matrix is 16 floats");
// Ray is an origin and a direction of 12 bytes each, Ray2D the same pair at 8 bytes each, and
// Plane a 12-byte normal plus a 4-byte distance.
static_assert(sizeof(Ray) == 24 && sizeof(Ray2D) == 16 && sizeof(Plane) == 16, "rays and planes");
// Color32 fits four channels of one byte each; the other two wrap a single integer.
static_assert(sizeof(Color32) == 4 && sizeof(LayerMask) == 4 && sizeof(PropertyName) == 4, "4-byte values");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// The field for row R and column C sits at byte (C * 4 + R) * 4. For m01 that is (1 * 4 + 0) * 4 =
// 16, and for m33 it is (3 * 4 + 3) * 4 = 60. A row-by-row layout would put m01 at byte 4 and fail
// this check.
static_assert(offsetof(Matrix4x4, m01) == 16 && offsetof(Matrix4x4, m33) == 60, "matrices lie column by column");
// A field placed ahead of m_Ptr in one of these wrappers would move the pointer. The build then
// stops here, rather than the wrong bytes being read at run time.
static_assert(offsetof(AnimationCurve, m_Ptr) == 16 && offsetof(Gradient, m_Ptr) == 16 && offsetof(RectOffset, m_Ptr) == 16,
              "wrappers keep their native value at byte 16");
#pragma GCC diagnostic pop

// Shape of the engine calls that take just the wrapper object and return nothing. The curve's Init
// spells out its own type because it also takes a key array.
typedef void (*WrapperFunction)(XentraObject*);

// Turns a name into its id through the engine. The call object is a function-local static, so it
// is built on the first call and reused afterwards; C++ guarantees a single construction even when
// threads race to it.
PropertyName PropertyNameUtils::PropertyNameFromString(XentraString* name)
{
    static InternalCall<int32_t (*)(XentraString*, PropertyName*)> s_Call(
        "VelmoEngine.PropertyNameUtils::PropertyNameFromString_Injected(System.String,VelmoEngine.PropertyName&)");
    // The engine fills the struct through the reference instead of returning it, and the int32_t
    // that the call does return is dropped. Starting from zero means the id is 0 if nothing is
    // written.
    PropertyName result = {0};
    s_Call(name, &result);
    return result;
}

// The id is the whole of a PropertyName, so copying it completes the value in place. Using the
// same lookup as the implicit conversion below keeps both ways of making one from a string in
// agreement.
void PropertyName::CtorFromString(XentraString* name) { id = PropertyNameUtils::PropertyNameFromString(name).id; }
PropertyName PropertyName::op_ImplicitFromString(XentraString* name) { return PropertyNameUtils::PropertyNameFromString(name); }

// Compares ids, not texts. A null argument gives false, and so does a boxed value of another
// class, even a boxed int holding the same number, since UnboxedAs accepts only the exact class.
bool PropertyName::Equals(XentraObject* other)
{
    const PropertyName* o = UnboxedAs<PropertyName>(other);
    return o && o->id == id;
}

// Only the id is stored, so the name it came from cannot be printed: an id of 42 gives
// "Unknown:42". The field's address serves as a one-element array, hence the count of 1.
XentraString* PropertyName::ToString() { return FormatInts("Unknown:{0}", &id, 1); }

// Passes the name straight on, null included, and returns the engine's integer unchanged. No
// special result is singled out here, so callers have to interpret the number themselves.
int32_t LayerMask::NameToLayer(XentraString* layerName)
{
    static InternalCall<int32_t (*)(XentraString*)> s_Call("VelmoEngine.LayerMask::NameToLayer(System.String)");
    return s_Call(layerName);
}

// Leaves m_Ptr alone: the engine's Init receives the object itself and works on it directly.
void AnimationCurve::Ctor()
{
    static InternalCall<void (*)(XentraObject*, XentraArray*)> s_Call("VelmoEngine.AnimationCurve::Init(VelmoEngine.Keyframe[])");
    // This constructor has no keys to give, so the array argument is null rather than an empty
    // array.
    s_Call(this, nullptr);
}

// Counterpart of the constructor. The native value is not managed memory, so collecting the
// wrapper would not release it; the engine gets the object one last time to do so. Finalizers run
// when the collector chooses, so nothing should depend on the moment of this call.
void AnimationCurve::Finalize()
{
    static InternalCall<WrapperFunction> s_Call("VelmoEngine.AnimationCurve::Cleanup()");
    s_Call(this);
}

// A gradient starts without any initial data from the caller, so the object is the one argument,
// unlike for a curve.
void Gradient::Ctor()
{
    static InternalCall<WrapperFunction> s_Call("VelmoEngine.Gradient::Init()");
    s_Call(this);
}

// Hands over the same object that Init received, so the engine can find the native value through
// the wrapper.
void Gradient::Finalize()
{
    static InternalCall<WrapperFunction> s_Call("VelmoEngine.Gradient::Cleanup()");
    s_Call(this);
}

// Gives the offset a native value of its own. Such an object has to reach Cleanup later, so its
// owner must stay null; Finalize skips the call otherwise.
void RectOffset::Ctor()
{
    static InternalCall<WrapperFunction> s_Call("VelmoEngine.RectOffset::Init()");
    s_Call(this);
}

void RectOffset::Finalize()
{
    // With an owner set, the native value belongs to that other object, and cleaning it up here
    // would leave the owner holding a released value. Only an offset without an owner goes on to
    // Cleanup.
    if (owner)
        return;
    static InternalCall<WrapperFunction> s_Call("VelmoEngine.RectOffset::Cleanup()");
    s_Call(this);
}

namespace
{
// Managed namespace given to the classes below. It agrees with the prefix of the internal call
// names above, so a change to one needs a change to the other.
const char kNamespace[] = "VelmoEngine";
const uint32_t kPublic = kXentraTypeAttrPublic;
// This and kOperator hold the same bits; the two names just show which role a method plays. The
// special-name bit marks methods whose names have a reserved meaning, such as .ctor and
// op_Addition.
const uint16_t kCtor = kXentraMethodPublic | kXentraMethodSpecialName;
const uint16_t kOperator = kXentraMethodPublic | kXentraMethodSpecialName;
// Matches a public static readonly field in a script: readable from anywhere, but not assignable.
const uint16_t kConstant = kXentraFieldPublic | kXentraFieldInitOnly;

// Sets up the two-component vectors, whose signatures need no larger vector. The conversions
// between Vector2 and Vector3 are left to RegisterVector3, since the Vector3 class does not exist
// yet at this point.
void RegisterVector2(XentraImage* image)
{
    // A member pointer carries a field's type and place, so the C++ struct stays the one
    // definition of the layout. Both multiply functions share the managed name op_Multiply and are
    // told apart by their parameters; their C++ names differ, so each address can be taken without
    // a cast. The constants are const in C++, hence the const_cast for StaticField, while
    // kConstant marks them read-only for scripts.
    XentraClassBuilder<Vector2>(image, kNamespace, "Vector2", kPublic)
        .Field("x", &Vector2::x)
        .Field("y", &Vector2::y)
        .Method(".ctor", &Vector2::Ctor, kCtor)
        .Method("get_Item", &Vector2::get_Item)
        .Method("set_Item", &Vector2::set_Item)
        .Method("Lerp", &Vector2::Lerp)
        .Method("Scale", &Vector2::Scale)
        .Method("Normalize", &Vector2::Normalize)
        .Method("get_normalized", &Vector2::get_normalized)
        .Method("get_magnitude", &Vector2::get_magnitude)
        .Method("get_sqrMagnitude", &Vector2::get_sqrMagnitude)
        .Method("SqrMagnitude", &Vector2::SqrMagnitude)
        .Method("Dot", &Vector2::Dot)
        .Method("Angle", &Vector2::Angle)
        .Method("SignedAngle", &Vector2::SignedAngle)
        .Method("Distance", &Vector2::Distance)
        .Method("ClampMagnitude", &Vector2::ClampMagnitude)
        .Method("op_Addition", &Vector2::op_Addition, kOperator)
        .Method("op_Subtraction", &Vector2::op_Subtraction, kOperator)
        .Method("op_UnaryNegation", &Vector2::op_UnaryNegation, kOperator)
        .Method("op_Multiply", &Vector2::op_Multiply, kOperator)
        .Method("op_Multiply", &Vector2::op_MultiplyScalar, kOperator)
        .Method("op_Division", &Vector2::op_Division, kOperator)
        .Method("op_Equality", &Vector2::op_Equality, kOperator)
        .Method("op_Inequality", &Vector2::op_Inequality, kOperator)
        .Method("get_zero", &Vector2::get_zero)
        .Method("get_one", &Vector2::get_one)
        .Method("get_up", &Vector2::get_up)
        .Method("get_down", &Vector2::get_down)
        .Method("get_right", &Vector2::get_right)
        .Method("Equals", &Vector2::Equals, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("GetHashCode", &Vector2::GetHashCode, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("ToString", &Vector2::ToString, kXentraMethodPublic | kXentraMethodVirtual)
        .StaticField("zeroVector", const_cast<Vector2*>(&Vector2::zeroVector), kConstant)
        .StaticField("oneVector", const_cast<Vector2*>(&Vector2::oneVector), kConstant)
        .StaticField("upVector", const_cast<Vector2*>(&Vector2::upVector), kConstant)
        .StaticField("downVector", const_cast<Vector2*>(&Vector2::downVector), kConstant)
        .StaticField("leftVector", const_cast<Vector2*>(&Vector2::leftVector), kConstant)
        .StaticField("rightVector", const_cast<Vector2*>(&Vector2::rightVector), kConstant)
        .StaticField("positiveInfinityVector", const_cast<Vector2*>(&Vector2::positiveInfinityVector), kConstant)
        .StaticField("negativeInfinityVector", const_cast<Vector2*>(&Vector2::negativeInfinityVector), kConstant);
    // The integer vector gets construction, equality, hashing and text in this chain, but no
    // arithmetic operators. Its constants follow the same pattern as those of Vector2.
    XentraClassBuilder<Vector2Int>(image, kNamespace, "Vector2Int", kPublic)
        .Field("x", &Vector2Int::x)
        .Field("y", &Vector2Int::y)
        .Method(".ctor", &Vector2Int::Ctor, kCtor)
        .Method("get_x", &Vector2Int::get_x)
        .Method("get_y", &Vector2Int::get_y)
        .Method("Equals", &Vector2Int::Equals, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("GetHashCode", &Vector2Int::GetHashCode, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("ToString", &Vector2Int::ToString, kXentraMethodPublic | kXentraMethodVirtual)
        .StaticField("zeroVector", const_cast<Vector2Int*>(&Vector2Int::zeroVector), kConstant)
        .StaticField("oneVector", const_cast<Vector2Int*>(&Vector2Int::oneVector), kConstant)
        .StaticField("upVector", const_cast<Vector2Int*>(&Vector2Int::upVector), kConstant)
        .StaticField("downVector", const_cast<Vector2Int*>(&Vector2Int::downVector), kConstant)
        .StaticField("leftVector", const_cast<Vector2Int*>(&Vector2Int::leftVector), kConstant)
        .StaticField("rightVector", const_cast<Vector2Int*>(&Vector2Int::rightVector), kConstant);
}

// Works in two stages: it creates the three-component classes, then reopens Vector2 through its
// class binding to add the conversions. The binding must already hold the Vector2 class, so
// RegisterVector2 has to run before this function.
void RegisterVector3(XentraImage* image)
{
    // Several managed names are bound twice: .ctor to Ctor and Ctor2, Scale to Scale and ScaleBy,
    // Normalize to NormalizeVector and Normalize, and op_Multiply to its two forms. Each pair must
    // differ in signature, or a script call could not be matched to one of them. A new overload
    // needs its own C++ name and a further entry under the shared managed name.
    XentraClassBuilder<Vector3>(image, kNamespace, "Vector3", kPublic)
        .Field("x", &Vector3::x)
        .Field("y", &Vector3::y)
        .Field("z", &Vector3::z)
        .Method(".ctor", &Vector3::Ctor, kCtor)
        .Method(".ctor", &Vector3::Ctor2, kCtor)
        .Method("get_Item", &Vector3::get_Item)
        .Method("set_Item", &Vector3::set_Item)
        .Method("Lerp", &Vector3::Lerp)
        .Method("LerpUnclamped", &Vector3::LerpUnclamped)
        .Method("MoveTowards", &Vector3::MoveTowards)
        .Method("Slerp", &Vector3::Slerp)
        .Method("RotateTowards", &Vector3::RotateTowards)
        .Method("Scale", &Vector3::Scale)
        .Method("Scale", &Vector3::ScaleBy)
        .Method("Cross", &Vector3::Cross)
        .Method("Dot", &Vector3::Dot)
        .Method("Magnitude", &Vector3::Magnitude)
        .Method("get_magnitude", &Vector3::get_magnitude)
        .Method("SqrMagnitude", &Vector3::SqrMagnitude)
        .Method("get_sqrMagnitude", &Vector3::get_sqrMagnitude)
        .Method("Normalize", &Vector3::NormalizeVector)
        .Method("Normalize", &Vector3::Normalize)
        .Method("get_normalized", &Vector3::get_normalized)
        .Method("Project", &Vector3::Project)
        .Method("ProjectOnPlane", &Vector3::ProjectOnPlane)
        .Method("Angle", &Vector3::Angle)
        .Method("Distance", &Vector3::Distance)
        .Method("ClampMagnitude", &Vector3::ClampMagnitude)
        .Method("Min", &Vector3::Min)
        .Method("Max", &Vector3::Max)
        .Method("op_Addition", &Vector3::op_Addition, kOperator)
        .Method("op_Subtraction", &Vector3::op_Subtraction, kOperator)
        .Method("op_UnaryNegation", &Vector3::op_UnaryNegation, kOperator)
        .Method("op_Multiply", &Vector3::op_Multiply, kOperator)
        .Method("op_Multiply", &Vector3::op_MultiplyScalar, kOperator)
        .Method("op_Division", &Vector3::op_Division, kOperator)
        .Method("op_Equality", &Vector3::op_Equality, kOperator)
        .Method("op_Inequality", &Vector3::op_Inequality, kOperator)
        .Method("get_zero", &Vector3::get_zero)
        .Method("get_one", &Vector3::get_one)
        .Method("get_up", &Vector3::get_up)
        .Method("get_down", &Vector3::get_down)
        .Method("get_left", &Vector3::get_left)
        .Method("get_right", &Vector3::get_right)
        .Method("get_forward", &Vector3::get_forward)
        .Method("get_back", &Vector3::get_back)
        .Method("Equals", &Vector3::Equals, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("GetHashCode", &Vector3::GetHashCode, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("ToString", &Vector3::ToString, kXentraMethodPublic | kXentraMethodVirtual)
        .StaticField("zeroVector", const_cast<Vector3*>(&Vector3::zeroVector), kConstant)
        .StaticField("oneVector", const_cast<Vector3*>(&Vector3::oneVector), kConstant)
        .StaticField("upVector", const_cast<Vector3*>(&Vector3::upVector), kConstant)
        .StaticField("downVector", const_cast<Vector3*>(&Vector3::downVector), kConstant)
        .StaticField("leftVector", const_cast<Vector3*>(&Vector3::leftVector), kConstant)
        .StaticField("rightVector", const_cast<Vector3*>(&Vector3::rightVector), kConstant)
        .StaticField("forwardVector", const_cast<Vector3*>(&Vector3::forwardVector), kConstant)
        .StaticField("backVector", const_cast<Vector3*>(&Vector3::backVector), kConstant)
        .StaticField("positiveInfinityVector", const_cast<Vector3*>(&Vector3::positiveInfinityVector), kConstant)
        .StaticField("negativeInfinityVector", const_cast<Vector3*>(&Vector3::negativeInfinityVector), kConstant);
    // Only the three fields are bound here, which is enough to give scripts the 12-byte layout
    // checked at the top.
    XentraClassBuilder<Vector3Int>(image, kNamespace, "Vector3Int", kPublic)
        .Field("x", &Vector3Int::x)
        .Field("y", &Vector3Int::y)
        .Field("z", &Vector3Int::z);
    // The conversions between the sizes, registered once both exist.
    XentraClassBuilder<Vector2>(XentraClassBinding<Vector2>::klass)
        .Method("op_Implicit", &Vector2::op_ImplicitFromVector3, kOperator)
        .Method("op_Implicit", &Vector2::op_ImplicitToVector3, kOperator);
}

// Both types hold x, y, z and w in the same 16 bytes, yet they are separate classes. UnboxedAs
// compares the class and not the size, so a boxed Vector4 does not unbox as a Quaternion.
void RegisterVector4AndQuaternion(XentraImage* image)
{
    // Three conversions share the name op_Implicit. Two bring in a Vector3 or a Vector2, and the
    // third turns a Vector4 back into a Vector3, so the source type is different in each and
    // decides which one applies.
    XentraClassBuilder<Vector4>(image, kNamespace, "Vector4", kPublic)
        .Field("x", &Vector4::x)
        .Field("y", &Vector4::y)
        .Field("z", &Vector4::z)
        .Field("w", &Vector4::w)
        .Method(".ctor", &Vector4::Ctor, kCtor)
        .Method("get_Item", &Vector4::get_Item)
        .Method("set_Item", &Vector4::set_Item)
        .Method("Lerp", &Vector4::Lerp)
        .Method("Dot", &Vector4::Dot)
        .Method("SqrMagnitude", &Vector4::SqrMagnitude)
        .Method("get_sqrMagnitude", &Vector4::get_sqrMagnitude)
        .Method("op_Subtraction", &Vector4::op_Subtraction, kOperator)
        .Method("op_Division", &Vector4::op_Division, kOperator)
        .Method("op_Equality", &Vector4::op_Equality, kOperator)
        .Method("op_Implicit", &Vector4::op_ImplicitFromVector3, kOperator)
        .Method("op_Implicit", &Vector4::op_ImplicitToVector3, kOperator)
        .Method("op_Implicit", &Vector4::op_ImplicitFromVector2, kOperator)
        .Method("get_zero", &Vector4::get_zero)
        .Method("get_one", &Vector4::get_one)
        .Method("Equals", &Vector4::Equals, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("GetHashCode", &Vector4::GetHashCode, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("ToString", &Vector4::ToString, kXentraMethodPublic | kXentraMethodVirtual)
        .StaticField("zeroVector", const_cast<Vector4*>(&Vector4::zeroVector), kConstant)
        .StaticField("oneVector", const_cast<Vector4*>(&Vector4::oneVector), kConstant)
        .StaticField("positiveInfinityVector", const_cast<Vector4*>(&Vector4::positiveInfinityVector), kConstant)
        .StaticField("negativeInfinityVector", const_cast<Vector4*>(&Vector4::negativeInfinityVector), kConstant);
    // The second op_Multiply form applies a rotation to a point, while the first combines two
    // rotations. Euler and LookRotation also have two forms each under one managed name. The
    // Internal_ helpers are registered as private, so the runtime knows them by name but script
    // code outside the type cannot call them.
    XentraClassBuilder<Quaternion>(image, kNamespace, "Quaternion", kPublic)
        .Field("x", &Quaternion::x)
        .Field("y", &Quaternion::y)
        .Field("z", &Quaternion::z)
        .Field("w", &Quaternion::w)
        .Method(".ctor", &Quaternion::Ctor, kCtor)
        .Method("get_identity", &Quaternion::get_identity)
        .Method("Dot", &Quaternion::Dot)
        .Method("op_Equality", &Quaternion::op_Equality, kOperator)
        .Method("op_Inequality", &Quaternion::op_Inequality, kOperator)
        .Method("op_Multiply", &Quaternion::op_Multiply, kOperator)
        .Method("op_Multiply", &Quaternion::op_MultiplyPoint, kOperator)
        .Method("Angle", &Quaternion::Angle)
        .Method("RotateTowards", &Quaternion::RotateTowards)
        .Method("get_eulerAngles", &Quaternion::get_eulerAngles)
        .Method("set_eulerAngles", &Quaternion::set_eulerAngles)
        .Method("Internal_MakePositive", &Quaternion::Internal_MakePositive, kXentraMethodPrivate)
        .Method("Euler", &Quaternion::Euler)
        .Method("Euler", &Quaternion::EulerVector)
        .Method("AngleAxis", &Quaternion::AngleAxis)
        .Method("FromToRotation", &Quaternion::FromToRotation)
        .Method("LookRotation", &Quaternion::LookRotation)
        .Method("LookRotation", &Quaternion::LookRotationForward)
        .Method("Slerp", &Quaternion::Slerp)
        .Method("SlerpUnclamped", &Quaternion::SlerpUnclamped)
        .Method("Lerp", &Quaternion::Lerp)
        .Method("LerpUnclamped", &Quaternion::LerpUnclamped)
        .Method("Inverse", &Quaternion::Inverse)
        .Method("Internal_ToEulerRad", &Quaternion::Internal_ToEulerRad, kXentraMethodPrivate)
        .Method("Internal_FromEulerRad", &Quaternion::Internal_FromEulerRad, kXentraMethodPrivate)
        .Method("Equals", &Quaternion::Equals, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("GetHashCode", &Quaternion::GetHashCode, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("ToString", &Quaternion::ToString, kXentraMethodPublic | kXentraMethodVirtual)
        .StaticField("identityQuaternion", const_cast<Quaternion*>(&Quaternion::identityQuaternion), kConstant);
}

// Color converts to and from Vector4, so this group must follow the one that creates Vector4.
// Within it, Color comes before Color32, whose conversions use Color.
void RegisterColours(XentraImage* image)
{
    // The three op_Multiply entries cover colour by colour, colour by number and number by colour.
    // The last two take the same types in opposite order, which still makes them distinct
    // signatures. The named colours are bound as getters, without the static fields that accompany
    // the vector constants.
    XentraClassBuilder<Color>(image, kNamespace, "Color", kPublic)
        .Field("r", &Color::r)
        .Field("g", &Color::g)
        .Field("b", &Color::b)
        .Field("a", &Color::a)
        .Method(".ctor", &Color::Ctor, kCtor)
        .Method(".ctor", &Color::CtorRGB, kCtor)
        .Method("get_red", &Color::get_red)
        .Method("get_green", &Color::get_green)
        .Method("get_blue", &Color::get_blue)
        .Method("get_white", &Color::get_white)
        .Method("get_black", &Color::get_black)
        .Method("get_yellow", &Color::get_yellow)
        .Method("get_cyan", &Color::get_cyan)
        .Method("get_magenta", &Color::get_magenta)
        .Method("get_clear", &Color::get_clear)
        .Method("op_Addition", &Color::op_Addition, kOperator)
        .Method("op_Multiply", &Color::op_Multiply, kOperator)
        .Method("op_Multiply", &Color::op_MultiplyScalar, kOperator)
        .Method("op_Multiply", &Color::op_ScalarMultiply, kOperator)
        .Method("Lerp", &Color::Lerp)
        .Method("op_Implicit", &Color::op_ImplicitToVector4, kOperator)
        .Method("op_Implicit", &Color::op_ImplicitFromVector4, kOperator)
        .Method("op_Equality", &Color::op_Equality, kOperator)
        .Method("op_Inequality", &Color::op_Inequality, kOperator)
        .Method("Equals", &Color::Equals, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("GetHashCode", &Color::GetHashCode, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("ToString", &Color::ToString, kXentraMethodPublic | kXentraMethodVirtual);
    // Both conversion directions are bound on this class, so Color's own entry does not mention
    // Color32 and can be registered first.
    XentraClassBuilder<Color32>(image, kNamespace, "Color32", kPublic)
        .Field("r", &Color32::r)
        .Field("g", &Color32::g)
        .Field("b", &Color32::b)
        .Field("a", &Color32::a)
        .Method(".ctor", &Color32::Ctor, kCtor)
        .Method("op_Implicit", &Color32::op_ImplicitFromColor, kOperator)
        .Method("op_Implicit", &Color32::op_ImplicitToColor, kOperator)
        .Method("Lerp", &Color32::Lerp)
        .Method("ToString", &Color32::ToString, kXentraMethodPublic | kXentraMethodVirtual);
}

// Ray is created ahead of Plane and Bounds, because Raycast and IntersectRay take a ray. Keep that
// order when adding shapes that refer to one another.
void RegisterShapes(XentraImage* image)
{
    // Just x, y, width and height are stored. The edge, corner, center and size accessors have no
    // field of their own, so they have to be worked out from those four, and an edge setter can
    // take effect only by changing them. Contains and Overlaps are each bound twice, with the
    // second C++ function offering another parameter list.
    XentraClassBuilder<Rect>(image, kNamespace, "Rect", kPublic)
        .Field("x", &Rect::x)
        .Field("y", &Rect::y)
        .Field("width", &Rect::width)
        .Field("height", &Rect::height)
        .Method(".ctor", &Rect::Ctor, kCtor)
        .Method("get_x", &Rect::get_x)
        .Method("set_x", &Rect::set_x)
        .Method("get_y", &Rect::get_y)
        .Method("set_y", &Rect::set_y)
        .Method("get_width", &Rect::get_width)
        .Method("set_width", &Rect::set_width)
        .Method("get_height", &Rect::get_height)
        .Method("set_height", &Rect::set_height)
        .Method("get_xMin", &Rect::get_xMin)
        .Method("set_xMin", &Rect::set_xMin)
        .Method("get_yMin", &Rect::get_yMin)
        .Method("set_yMin", &Rect::set_yMin)
        .Method("get_xMax", &Rect::get_xMax)
        .Method("set_xMax", &Rect::set_xMax)
        .Method("get_yMax", &Rect::get_yMax)
        .Method("set_yMax", &Rect::set_yMax)
        .Method("get_position", &Rect::get_position)
        .Method("get_min", &Rect::get_min)
        .Method("get_max", &Rect::get_max)
        .Method("get_size", &Rect::get_size)
        .Method("get_center", &Rect::get_center)
        .Method("Contains", &Rect::Contains)
        .Method("Contains", &Rect::Contains3)
        .Method("Overlaps", &Rect::Overlaps)
        .Method("Overlaps", &Rect::OverlapsInverse)
        .Method("OrderMinMax", &Rect::OrderMinMax, kXentraMethodPrivate)
        .Method("op_Equality", &Rect::op_Equality, kOperator)
        .Method("op_Inequality", &Rect::op_Inequality, kOperator)
        .Method("Equals", &Rect::Equals, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("GetHashCode", &Rect::GetHashCode, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("ToString", &Rect::ToString, kXentraMethodPublic | kXentraMethodVirtual);
    // Field names, order and total size equal those of Rect, but the numbers are integers. Values
    // need converting, not a byte copy: the bits of the float 1.0 read as an integer give
    // 1065353216.
    XentraClassBuilder<RectInt>(image, kNamespace, "RectInt", kPublic)
        .Field("x", &RectInt::x)
        .Field("y", &RectInt::y)
        .Field("width", &RectInt::width)
        .Field("height", &RectInt::height);
    // The end has a getter but no field, so it cannot be stored out of step with the start and the
    // length.
    XentraClassBuilder<RangeInt>(image, kNamespace, "RangeInt", kPublic)
        .Field("start", &RangeInt::start)
        .Field("length", &RangeInt::length)
        .Method("get_end", &RangeInt::get_end);
    // The fields are private and no setter is bound, so scripts supply the origin and direction
    // through the constructor and read them back through the getters.
    XentraClassBuilder<Ray>(image, kNamespace, "Ray", kPublic)
        .Field("m_Origin", &Ray::m_Origin, kXentraFieldPrivate)
        .Field("m_Direction", &Ray::m_Direction, kXentraFieldPrivate)
        .Method(".ctor", &Ray::Ctor, kCtor)
        .Method("get_origin", &Ray::get_origin)
        .Method("get_direction", &Ray::get_direction)
        .Method("GetPoint", &Ray::GetPoint)
        .Method("ToString", &Ray::ToString, kXentraMethodPublic | kXentraMethodVirtual);
    // Has the same private pair and the same access pattern as Ray, on two-component vectors.
    XentraClassBuilder<Ray2D>(image, kNamespace, "Ray2D", kPublic)
        .Field("m_Origin", &Ray2D::m_Origin, kXentraFieldPrivate)
        .Field("m_Direction", &Ray2D::m_Direction, kXentraFieldPrivate)
        .Method(".ctor", &Ray2D::Ctor, kCtor)
        .Method("get_origin", &Ray2D::get_origin)
        .Method("get_direction", &Ray2D::get_direction)
        .Method("ToString", &Ray2D::ToString, kXentraMethodPublic | kXentraMethodVirtual);
    // The normal and distance are private as well, with getters but no setters, so a script that
    // needs a different plane constructs a new one.
    XentraClassBuilder<Plane>(image, kNamespace, "Plane", kPublic)
        .Field("m_Normal", &Plane::m_Normal, kXentraFieldPrivate)
        .Field("m_Distance", &Plane::m_Distance, kXentraFieldPrivate)
        .Method(".ctor", &Plane::Ctor, kCtor)
        .Method("get_normal", &Plane::get_normal)
        .Method("get_distance", &Plane::get_distance)
        .Method("GetDistanceToPoint", &Plane::GetDistanceToPoint)
        .Method("ClosestPointOnPlane", &Plane::ClosestPointOnPlane)
        .Method("Raycast", &Plane::Raycast)
        .Method("ToString", &Plane::ToString, kXentraMethodPublic | kXentraMethodVirtual);
    // Center and extents are the stored pair; size, min and max have no fields, so set_size and
    // SetMinMax can work only by rewriting that pair. Encapsulate accepts a point or another box,
    // and IntersectRay has a second form that also deals with the distance. Both pairs rely on
    // their parameter lists to be told apart.
    XentraClassBuilder<Bounds>(image, kNamespace, "Bounds", kPublic)
        .Field("center", &Bounds::center)
        .Field("extents", &Bounds::extents)
        .Method(".ctor", &Bounds::Ctor, kCtor)
        .Method("get_center", &Bounds::get_center)
        .Method("set_center", &Bounds::set_center)
        .Method("get_extents", &Bounds::get_extents)
        .Method("set_extents", &Bounds::set_extents)
        .Method("get_size", &Bounds::get_size)
        .Method("set_size", &Bounds::set_size)
        .Method("get_min", &Bounds::get_min)
        .Method("get_max", &Bounds::get_max)
        .Method("SetMinMax", &Bounds::SetMinMax)
        .Method("Encapsulate", &Bounds::Encapsulate)
        .Method("Encapsulate", &Bounds::EncapsulateBounds)
        .Method("Contains", &Bounds::Contains)
        .Method("SqrDistance", &Bounds::SqrDistance)
        .Method("IntersectRay", &Bounds::IntersectRay)
        .Method("IntersectRay", &Bounds::IntersectRayDistance)
        .Method("ClosestPoint", &Bounds::ClosestPoint)
        .Method("op_Equality", &Bounds::op_Equality, kOperator)
        .Method("op_Inequality", &Bounds::op_Inequality, kOperator)
        .Method("Equals", &Bounds::Equals, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("GetHashCode", &Bounds::GetHashCode, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("ToString", &Bounds::ToString, kXentraMethodPublic | kXentraMethodVirtual);
    // Stores a position and a size where Bounds stores a center and extents. Reinterpreting one as
    // the other would give each vector the wrong meaning, quite apart from the different number
    // type.
    XentraClassBuilder<BoundsInt>(image, kNamespace, "BoundsInt", kPublic)
        .Field("position", &BoundsInt::position)
        .Field("size", &BoundsInt::size);
}

// Gathers the matrix and the two 4-byte wrappers. The class with the name lookup comes last, after
// PropertyName, which its method returns.
void RegisterMatrixMaskAndName(XentraImage* image)
{
    // The fields run down each column, in memory order: m10 follows m00 at byte 4, and m23 lies at
    // (3 * 4 + 2) * 4 = 56. The first digit is the row and the second the column, so reading this
    // list as rows would transpose the matrix.
    XentraClassBuilder<Matrix4x4>(image, kNamespace, "Matrix4x4", kPublic)
        .Field("m00", &Matrix4x4::m00)
        .Field("m10", &Matrix4x4::m10)
        .Field("m20", &Matrix4x4::m20)
        .Field("m30", &Matrix4x4::m30)
        .Field("m01", &Matrix4x4::m01)
        .Field("m11", &Matrix4x4::m11)
        .Field("m21", &Matrix4x4::m21)
        .Field("m31", &Matrix4x4::m31)
        .Field("m02", &Matrix4x4::m02)
        .Field("m12", &Matrix4x4::m12)
        .Field("m22", &Matrix4x4::m22)
        .Field("m32", &Matrix4x4::m32)
        .Field("m03", &Matrix4x4::m03)
        .Field("m13", &Matrix4x4::m13)
        .Field("m23", &Matrix4x4::m23)
        .Field("m33", &Matrix4x4::m33)
        .Method(".ctor", &Matrix4x4::Ctor, kCtor)
        .Method("get_zero", &Matrix4x4::get_zero)
        .Method("get_identity", &Matrix4x4::get_identity)
        .Method("op_Multiply", &Matrix4x4::op_Multiply, kOperator)
        .Method("MultiplyPoint3x4", &Matrix4x4::MultiplyPoint3x4)
        .Method("MultiplyVector", &Matrix4x4::MultiplyVector)
        .Method("Scale", &Matrix4x4::Scale)
        .Method("Translate", &Matrix4x4::Translate)
        .Method("GetColumn", &Matrix4x4::GetColumn)
        .Method("get_inverse", &Matrix4x4::get_inverse)
        .Method("SetTRS", &Matrix4x4::SetTRS)
        .Method("Inverse", &Matrix4x4::Inverse)
        .Method("TRS", &Matrix4x4::TRS)
        .Method("Equals", &Matrix4x4::Equals, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("GetHashCode", &Matrix4x4::GetHashCode, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("ToString", &Matrix4x4::ToString, kXentraMethodPublic | kXentraMethodVirtual)
        .StaticField("zeroMatrix", const_cast<Matrix4x4*>(&Matrix4x4::zeroMatrix), kConstant)
        .StaticField("identityMatrix", const_cast<Matrix4x4*>(&Matrix4x4::identityMatrix), kConstant);
    // The mask field is private, but scripts can reach its value through the accessors or the two
    // conversions with int. NameToLayer reads no mask at all; it just asks the engine about a
    // name.
    XentraClassBuilder<LayerMask>(image, kNamespace, "LayerMask", kPublic)
        .Field("m_Mask", &LayerMask::m_Mask, kXentraFieldPrivate)
        .Method("get_value", &LayerMask::get_value)
        .Method("set_value", &LayerMask::set_value)
        .Method("op_Implicit", &LayerMask::op_ImplicitToInt, kOperator)
        .Method("op_Implicit", &LayerMask::op_ImplicitFromInt, kOperator)
        .Method("NameToLayer", &LayerMask::NameToLayer);
    // The constructor and the implicit conversion each come in a string form and an integer form.
    // The string forms ask the engine for the id, while the integer forms start from a number the
    // caller already has. The id field stays private, so comparison goes through the operators or
    // Equals.
    XentraClassBuilder<PropertyName>(image, kNamespace, "PropertyName", kPublic)
        .Field("id", &PropertyName::id, kXentraFieldPrivate)
        .Method(".ctor", &PropertyName::CtorFromString, kCtor)
        .Method(".ctor", &PropertyName::CtorFromId, kCtor)
        .Method("op_Implicit", &PropertyName::op_ImplicitFromString, kOperator)
        .Method("op_Implicit", &PropertyName::op_ImplicitFromInt, kOperator)
        .Method("op_Equality", &PropertyName::op_Equality, kOperator)
        .Method("op_Inequality", &PropertyName::op_Inequality, kOperator)
        .Method("Equals", &PropertyName::Equals, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("GetHashCode", &PropertyName::GetHashCode, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("ToString", &PropertyName::ToString, kXentraMethodPublic | kXentraMethodVirtual);
    // A reference class, so it names XentraObject as its base, which the value types above leave
    // out. Its name is also part of the internal call string used for the lookup, so the two must
    // stay the same.
    XentraClassBuilder<PropertyNameUtils, XentraObject>(image, kNamespace, "PropertyNameUtils", kXentraTypeAttrPublic | kXentraTypeAttrSealed)
        .Method("PropertyNameFromString", &PropertyNameUtils::PropertyNameFromString);
}

} // namespace
} // namespace VelmoEngine

// Entry point that fills one image with these classes. The first six functions live in an unnamed
// namespace inside VelmoEngine; qualified names still reach them, but just from within this source
// file.
void RegisterManagedValueTypeClasses(XentraImage* image)
{
    // Has to stay first, since the next call reopens the Vector2 class.
    VelmoEngine::RegisterVector2(image);
    VelmoEngine::RegisterVector3(image);
    // Needs both smaller vectors: Vector4 converts from them, and rotations act on Vector3.
    VelmoEngine::RegisterVector4AndQuaternion(image);
    VelmoEngine::RegisterColours(image);
    VelmoEngine::RegisterShapes(image);
    // Follows the vectors and rotations, which functions such as TRS and SetTRS take as their
    // parts.
    VelmoEngine::RegisterMatrixMaskAndName(image);
    VelmoEngine::RegisterMathfClasses(image);
    // Keys come before curves, because a curve's Init takes an array of Keyframe.
    VelmoEngine::RegisterCurveKeyClasses(image);
    VelmoEngine::RegisterCurveClasses(image);
    VelmoEngine::RegisterRectOffsetClass(image);
}
