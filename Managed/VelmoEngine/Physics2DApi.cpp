/*
 * Exposes the VelmoEngine 2D physics API to Xentra. Hardly any physics is computed here: methods
 * forward to engine internal calls named by signature strings, and most of the remaining logic
 * builds and normalises contact filters. Query overloads that take a layer mask with a depth range
 * go through ContactFilter2D::CreateLegacyFilter, which reads the global trigger setting;
 * overloads that take a filter skip that step. Collision2D holds instance IDs and resolves them
 * through Physics2D on demand. The last part registers the types with a Xentra image, through a
 * callback that DeclarePhysics2DModuleAssembly hands over.
 */
#include "Managed/VelmoEngine/Physics2DApi.h"

#include <cmath>
#include <cstring>

#include "Managed/VelmoEngine/InternalCalls.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace
{
// Stands for "no limit" in the shorter overloads. As a depth it is replaced by a finite extreme in
// CheckConsistency, but as a ray distance it is passed to the engine unchanged.
const float kInfinity = INFINITY;
// The two finite float extremes that replace non-finite depths, so a filter that has been through
// CheckConsistency carries ordinary numbers while still spanning the whole float range.
const float kLowestFloat = -3.4028235e38f;
const float kHighestFloat = 3.4028235e38f;

// These shapes cover instance calls, so the first parameter is the object itself. Vector2 travels
// by pointer in both directions, matching the "&" in the signature strings, which is why the
// getter and setter types for it are identical.
typedef void (*GetVector2Call)(XentraObject*, Vector2*);
typedef void (*SetVector2Call)(XentraObject*, Vector2*);
typedef float (*GetFloatCall)(XentraObject*);
typedef void (*SetFloatCall)(XentraObject*, float);
typedef bool (*GetBoolCall)(XentraObject*);
typedef void (*SetBoolCall)(XentraObject*, bool);
typedef XentraObject* (*GetObjectCall)(XentraObject*);
typedef void (*SetObjectCall)(XentraObject*, XentraObject*);
// Serves both get_motor and set_motor: the struct goes by pointer either way, and only the
// signature string decides whether the engine reads it or fills it.
typedef void (*MotorCall)(XentraObject*, JointMotor2D*);

// Declares a function-local static, so each wrapper owns one call object that is constructed the
// first time control passes through it and then reused. The compiler cannot compare Type with the
// text in Signature, so the two must be edited together. Commas inside the parentheses of a
// function-pointer type are fine as a macro argument, but a type with a bare comma, such as a
// template with two arguments, would be split.
#define VELMO_PHYSICS2D_CALL(Type, Slot, Signature) static InternalCall<Type> Slot(Signature)

// Turns the engine's out-parameter style into a return value. The call object comes in by
// reference so that the wrapper's own static is the one invoked, not a copy of it.
Vector2 GetVector2(InternalCall<GetVector2Call>& call, XentraObject* self)
{
    // Starting from zero means that a call which writes nothing yields (0, 0) and not stack
    // contents.
    Vector2 value = {0, 0};
    call(self, &value);
    return value;
}

// Does for JointMotor2D what GetVector2 does for vectors; the hinge and wheel joints share it.
// Both motor fields start at zero before the engine fills them.
JointMotor2D GetMotor(InternalCall<MotorCall>& call, XentraObject* self)
{
    JointMotor2D value = {0, 0};
    call(self, &value);
    return value;
}

// True for NaN and for infinity of either sign, so CheckConsistency treats all three alike when it
// looks at a depth.
bool IsInfiniteOrNaN(float value) { return !std::isfinite(value); }

// Limits an angle to the range from 0 to kNormalAngleUpperLimit. For example, -10 becomes 0, and
// so does negative infinity, while positive infinity becomes the upper limit. NaN fails both
// comparisons and would come out unchanged, so callers have to test for it first.
float ClampAngle(float angle) { return angle < 0.0f ? 0.0f : (angle > ContactFilter2D::kNormalAngleUpperLimit ? ContactFilter2D::kNormalAngleUpperLimit : angle); }

// Common end point for the Physics2D ray queries that write into a caller-supplied array. Origin,
// direction and filter are by-value parameters, so the pointers given to the engine refer to local
// copies and the caller's values cannot be altered through them. The engine's integer result is
// returned untouched.
int32_t RaycastNonAllocCall(Vector2 origin, Vector2 direction, float distance, ContactFilter2D filter, XentraArray* results)
{
    VELMO_PHYSICS2D_CALL(int32_t (*)(Vector2*, Vector2*, float, ContactFilter2D*, XentraArray*), s_Call,
                         "VelmoEngine.Physics2D::INTERNAL_CALL_Internal_RaycastNonAlloc(VelmoEngine.Vector2&,VelmoEngine.Vector2&,"
                         "System.Single,VelmoEngine.ContactFilter2D&,VelmoEngine.RaycastHit2D[])");
    return s_Call(&origin, &direction, distance, &filter, results);
}

// The circle counterpart of RaycastNonAllocCall, shared by OverlapCircleNonAlloc and
// OverlapCircleWithFilter. Those two differ just in where the filter comes from.
int32_t OverlapCircleNonAllocCall(Vector2 point, float radius, ContactFilter2D filter, XentraArray* results)
{
    VELMO_PHYSICS2D_CALL(int32_t (*)(Vector2*, float, ContactFilter2D*, XentraArray*), s_Call,
                         "VelmoEngine.Physics2D::INTERNAL_CALL_Internal_OverlapCircleNonAlloc(VelmoEngine.Vector2&,System.Single,"
                         "VelmoEngine.ContactFilter2D&,VelmoEngine.Collider2D[])");
    return s_Call(&point, radius, &filter, results);
}

// Backs the Collider2D::Raycast overloads. The signature lists VelmoEngine.Collider2D as an
// explicit first parameter, because this call is named as a static one; in the instance calls
// further down the object is passed as well but does not appear in the string.
int32_t ColliderRaycastCall(Collider2D* self, Vector2 direction, float distance, ContactFilter2D filter, XentraArray* results)
{
    VELMO_PHYSICS2D_CALL(int32_t (*)(XentraObject*, Vector2*, float, ContactFilter2D*, XentraArray*), s_Call,
                         "VelmoEngine.Collider2D::INTERNAL_CALL_Internal_Raycast(VelmoEngine.Collider2D,VelmoEngine.Vector2&,"
                         "System.Single,VelmoEngine.ContactFilter2D&,VelmoEngine.RaycastHit2D[])");
    return s_Call(self, &direction, distance, &filter, results);
}
} // namespace

// ---- ContactFilter2D ----------------------------------------------------------------------------

void ContactFilter2D::SetLayerMask(LayerMask mask)
{
    // Storing the mask alone would not be enough, because useLayerMask is the separate switch that
    // marks it as active. A mask of 0 therefore still counts as a mask and does not mean "no
    // filtering".
    layerMask = mask;
    useLayerMask = true;
}

// Stores the range, switches depth filtering on and then normalises. SetDepth(5, -5) ends up as
// minDepth -5 and maxDepth 5, so the order of the arguments does not matter.
void ContactFilter2D::SetDepth(float minimum, float maximum)
{
    minDepth = minimum;
    maxDepth = maximum;
    useDepth = true;
    // Has to come after both assignments, since it compares the two depths. It also normalises the
    // normal-angle pair, even though that pair was not touched here.
    CheckConsistency();
}

// Resets the object it is called on and returns a copy of it. Every field is written, so it may be
// called on a filter whose contents are indeterminate, as Collision2D::GetContacts does, and the
// return value can be ignored. Later changes to the returned copy do not reach the original.
ContactFilter2D ContactFilter2D::NoFilter()
{
    useTriggers = true;
    useLayerMask = false;
    useDepth = false;
    useOutsideDepth = false;
    useNormalAngle = false;
    useOutsideNormalAngle = false;
    // -1 has every bit set, so the mask would admit all layers even if useLayerMask were switched
    // on afterwards.
    layerMask.m_Mask = -1;
    // The depths stay infinite here because CheckConsistency is not run. A later call to it would
    // turn them into the finite extremes without switching useDepth on.
    minDepth = -kInfinity;
    maxDepth = kInfinity;
    minNormalAngle = 0.0f;
    maxNormalAngle = kNormalAngleUpperLimit;
    return *this;
}

// Brings both ranges into a form where the minimum does not exceed the maximum and no value is NaN
// or infinite. It changes values only and leaves the use flags alone. Running it a second time
// changes nothing, so callers may repeat it freely.
void ContactFilter2D::CheckConsistency()
{
    // Non-finite depths are replaced before the comparison below, because any comparison with NaN
    // is false and the swap would then be skipped. The range (-infinity, 3) becomes
    // (-3.4028235e38, 3), and a NaN minimum gives the same result.
    if (IsInfiniteOrNaN(minDepth))
        minDepth = kLowestFloat;
    if (IsInfiniteOrNaN(maxDepth))
        maxDepth = kHighestFloat;
    if (minDepth > maxDepth)
        std::swap(minDepth, maxDepth);
    // NaN needs its own test because ClampAngle lets it through. Infinities do not, since clamping
    // already moves them to one end of the range. A NaN minimum opens the range at 0 and a NaN
    // maximum opens it at the upper limit.
    minNormalAngle = std::isnan(minNormalAngle) ? 0.0f : ClampAngle(minNormalAngle);
    maxNormalAngle = std::isnan(maxNormalAngle) ? kNormalAngleUpperLimit : ClampAngle(maxNormalAngle);
    // Swapping after clamping keeps both values in range as well as in order.
    if (minNormalAngle > maxNormalAngle)
        std::swap(minNormalAngle, maxNormalAngle);
}

// Translates the older mask-and-depth arguments into the filter that the engine calls take. With
// mask 4 and depths -infinity to infinity the result has layerMask 4, depths -3.4028235e38 to
// 3.4028235e38, and both useLayerMask and useDepth set. So "no depth limit" is expressed as a very
// wide active range, unlike in NoFilter, where the depth switch is off.
ContactFilter2D ContactFilter2D::CreateLegacyFilter(int32_t mask, float minimumDepth, float maximumDepth)
{
    ContactFilter2D filter;
    // Clears the fields that are not assigned below. In particular useNormalAngle,
    // useOutsideNormalAngle and useOutsideDepth must be false, or the query would be restricted in
    // ways the caller never asked for.
    memset(&filter, 0, sizeof(filter));
    // Read from the engine each time a filter is built, so a change to the global setting affects
    // the next legacy query. Overloads that accept a ready-made ContactFilter2D do not consult it
    // here.
    filter.useTriggers = Physics2D::get_queriesHitTriggers();
    filter.layerMask.m_Mask = mask;
    filter.useLayerMask = true;
    filter.minDepth = minimumDepth;
    filter.maxDepth = maximumDepth;
    filter.useDepth = true;
    // Runs last because it works on the depths assigned above; this is where infinite defaults
    // become finite and reversed depths are put in order.
    filter.CheckConsistency();
    return filter;
}

// ---- Collision2D --------------------------------------------------------------------------------

Collider2D* Collision2D::get_collider() { return Physics2D::GetColliderFromInstanceID(m_Collider); }
// The collision stores instance IDs, not object references, so every access to a collider or body
// makes an engine call. Code that needs the same object repeatedly should keep the result in a
// local.
Collider2D* Collision2D::get_otherCollider() { return Physics2D::GetColliderFromInstanceID(m_OtherCollider); }
Rigidbody2D* Collision2D::get_rigidbody() { return Physics2D::GetRigidbodyFromInstanceID(m_Rigidbody); }

// Prefers the transform of the body and falls back to that of the collider when there is no usable
// body. get_gameObject makes the same choice, so the two agree on which object was hit; a change
// to one belongs in the other too.
Transform* Collision2D::get_transform()
{
    Rigidbody2D* body = get_rigidbody();
    // The body is tested through Object's own conversion to bool and not with a bare pointer
    // check, so Object decides whether the reference counts as present.
    if (Object::op_Implicit(body))
        return static_cast<Transform*>(body->get_transform());
    // The collider is looked up only on the fallback path, which saves an engine call when a body
    // exists. With neither one available, a null reference is raised instead of returning null.
    Collider2D* collider = get_collider();
    if (!collider)
        RaiseNullReference();
    return static_cast<Transform*>(collider->get_transform());
}

// Follows the same path as get_transform: the body's game object when there is a body, otherwise
// the collider's, and a null reference error if that is missing too.
GameObject* Collision2D::get_gameObject()
{
    Rigidbody2D* body = get_rigidbody();
    if (Object::op_Implicit(body))
        return body->get_gameObject();
    Collider2D* collider = get_collider();
    if (!collider)
        RaiseNullReference();
    return collider->get_gameObject();
}

// Asks for the contacts between this collision's two colliders, without filtering, and writes them
// to the given array. The query is made at the time of the call; the m_Contacts field is not used.
int32_t Collision2D::GetContacts(XentraArray* contacts)
{
    ContactFilter2D filter;
    // Gives every field of the otherwise unset filter a value. The returned copy is dropped
    // because the call has already changed the local object.
    filter.NoFilter();
    return Physics2D::GetContacts(get_collider(), get_otherCollider(), filter, contacts);
}

// ---- PhysicsMaterial2D --------------------------------------------------------------------------

void PhysicsMaterial2D::Ctor()
{
    // Create_Internal takes the new material as an ordinary first argument, as its signature
    // shows, together with a name.
    VELMO_PHYSICS2D_CALL(void (*)(XentraObject*, XentraString*), s_Call,
                         "VelmoEngine.PhysicsMaterial2D::Create_Internal(VelmoEngine.PhysicsMaterial2D,System.String)");
    // This constructor has no name parameter, so a null string is passed for the name.
    s_Call(this, nullptr);
}

// ---- Rigidbody2D --------------------------------------------------------------------------------

Vector2 Rigidbody2D::get_position()
{
    // The "_Injected" calls are those where a struct crosses by reference. The string lists just
    // the Vector2&, while the C++ type has the object in front of it.
    VELMO_PHYSICS2D_CALL(GetVector2Call, s_Call, "VelmoEngine.Rigidbody2D::get_position_Injected(VelmoEngine.Vector2&)");
    return GetVector2(s_Call, this);
}

void Rigidbody2D::set_rotation(float value)
{
    VELMO_PHYSICS2D_CALL(SetFloatCall, s_Call, "VelmoEngine.Rigidbody2D::set_rotation(System.Single)");
    s_Call(this, value);
}

// The address passed on is that of the by-value parameter, which lives until the call returns. The
// same holds for the other setters here that take a struct.
void Rigidbody2D::MovePosition(Vector2 position)
{
    VELMO_PHYSICS2D_CALL(SetVector2Call, s_Call, "VelmoEngine.Rigidbody2D::MovePosition_Injected(VelmoEngine.Vector2&)");
    s_Call(this, &position);
}

Vector2 Rigidbody2D::get_velocity()
{
    VELMO_PHYSICS2D_CALL(GetVector2Call, s_Call, "VelmoEngine.Rigidbody2D::get_velocity_Injected(VelmoEngine.Vector2&)");
    return GetVector2(s_Call, this);
}

// Replaces the velocity as a whole. To change one component, read get_velocity first, modify the
// copy and write it back here.
void Rigidbody2D::set_velocity(Vector2 value)
{
    VELMO_PHYSICS2D_CALL(SetVector2Call, s_Call, "VelmoEngine.Rigidbody2D::set_velocity_Injected(VelmoEngine.Vector2&)");
    s_Call(this, &value);
}

// A float fits in a return value, so no out-parameter or zeroed local is needed, in contrast to
// the Vector2 getters.
float Rigidbody2D::get_angularVelocity()
{
    VELMO_PHYSICS2D_CALL(GetFloatCall, s_Call, "VelmoEngine.Rigidbody2D::get_angularVelocity()");
    return s_Call(this);
}

void Rigidbody2D::set_angularVelocity(float value)
{
    VELMO_PHYSICS2D_CALL(SetFloatCall, s_Call, "VelmoEngine.Rigidbody2D::set_angularVelocity(System.Single)");
    s_Call(this, value);
}

float Rigidbody2D::get_mass()
{
    VELMO_PHYSICS2D_CALL(GetFloatCall, s_Call, "VelmoEngine.Rigidbody2D::get_mass()");
    return s_Call(this);
}

// The value goes to the engine as given; no range check on mass takes place at this level.
void Rigidbody2D::set_mass(float value)
{
    VELMO_PHYSICS2D_CALL(SetFloatCall, s_Call, "VelmoEngine.Rigidbody2D::set_mass(System.Single)");
    s_Call(this, value);
}

// The engine call is typed as returning a plain XentraObject, and the static_cast narrows it
// without a runtime check. The cast is right only as long as the signature string names a getter
// for this type.
PhysicsMaterial2D* Rigidbody2D::get_sharedMaterial()
{
    VELMO_PHYSICS2D_CALL(GetObjectCall, s_Call, "VelmoEngine.Rigidbody2D::get_sharedMaterial()");
    return static_cast<PhysicsMaterial2D*>(s_Call(this));
}

void Rigidbody2D::set_sharedMaterial(PhysicsMaterial2D* value)
{
    VELMO_PHYSICS2D_CALL(SetObjectCall, s_Call, "VelmoEngine.Rigidbody2D::set_sharedMaterial(VelmoEngine.PhysicsMaterial2D)");
    s_Call(this, value);
}

Vector2 Rigidbody2D::get_centerOfMass()
{
    VELMO_PHYSICS2D_CALL(GetVector2Call, s_Call, "VelmoEngine.Rigidbody2D::get_centerOfMass_Injected(VelmoEngine.Vector2&)");
    return GetVector2(s_Call, this);
}

// Passes the vector unchanged. No coordinate conversion happens on this side, for this setter or
// for get_centerOfMass.
void Rigidbody2D::set_centerOfMass(Vector2 value)
{
    VELMO_PHYSICS2D_CALL(SetVector2Call, s_Call, "VelmoEngine.Rigidbody2D::set_centerOfMass_Injected(VelmoEngine.Vector2&)");
    s_Call(this, &value);
}

float Rigidbody2D::get_angularDrag()
{
    VELMO_PHYSICS2D_CALL(GetFloatCall, s_Call, "VelmoEngine.Rigidbody2D::get_angularDrag()");
    return s_Call(this);
}

void Rigidbody2D::set_angularDrag(float value)
{
    VELMO_PHYSICS2D_CALL(SetFloatCall, s_Call, "VelmoEngine.Rigidbody2D::set_angularDrag(System.Single)");
    s_Call(this, value);
}

float Rigidbody2D::get_gravityScale()
{
    VELMO_PHYSICS2D_CALL(GetFloatCall, s_Call, "VelmoEngine.Rigidbody2D::get_gravityScale()");
    return s_Call(this);
}

void Rigidbody2D::set_gravityScale(float value)
{
    VELMO_PHYSICS2D_CALL(SetFloatCall, s_Call, "VelmoEngine.Rigidbody2D::set_gravityScale(System.Single)");
    s_Call(this, value);
}

// The enum crosses the boundary as a 32-bit integer, so the enumerators of RigidbodyType2D have to
// keep the same numbers as the engine's.
RigidbodyType2D Rigidbody2D::get_bodyType()
{
    VELMO_PHYSICS2D_CALL(int32_t (*)(XentraObject*), s_Call, "VelmoEngine.Rigidbody2D::get_bodyType()");
    return static_cast<RigidbodyType2D>(s_Call(this));
}

void Rigidbody2D::set_bodyType(RigidbodyType2D value)
{
    VELMO_PHYSICS2D_CALL(void (*)(XentraObject*, int32_t), s_Call, "VelmoEngine.Rigidbody2D::set_bodyType(VelmoEngine.RigidbodyType2D)");
    s_Call(this, static_cast<int32_t>(value));
}

// A static body set non-kinematic becomes dynamic.
void Rigidbody2D::set_isKinematic(bool value)
{
    // Goes through set_bodyType, so the previous body type is overwritten and not remembered: true
    // followed by false leaves a body Dynamic whatever it was before.
    set_bodyType(value ? RigidbodyType2D::Kinematic : RigidbodyType2D::Dynamic);
}

bool Rigidbody2D::get_simulated()
{
    VELMO_PHYSICS2D_CALL(GetBoolCall, s_Call, "VelmoEngine.Rigidbody2D::get_simulated()");
    return s_Call(this);
}

// The signature's System.Boolean corresponds to the C++ bool in SetBoolCall; the flag is passed on
// as it is.
void Rigidbody2D::set_simulated(bool value)
{
    VELMO_PHYSICS2D_CALL(SetBoolCall, s_Call, "VelmoEngine.Rigidbody2D::set_simulated(System.Boolean)");
    s_Call(this, value);
}

// The mode goes along as an integer, so the engine tells Force from Impulse and nothing is scaled
// here. The typedefs at the top do not cover this parameter list, hence the inline function type.
void Rigidbody2D::AddForce(Vector2 force, ForceMode2D mode)
{
    VELMO_PHYSICS2D_CALL(void (*)(XentraObject*, Vector2*, int32_t), s_Call,
                         "VelmoEngine.Rigidbody2D::AddForce_Injected(VelmoEngine.Vector2&,VelmoEngine.ForceMode2D)");
    s_Call(this, &force, static_cast<int32_t>(mode));
}

// Both vectors have the same type, so the compiler would not notice if they were exchanged. Force
// comes first and position second, here and in the engine call.
void Rigidbody2D::AddForceAtPosition(Vector2 force, Vector2 position, ForceMode2D mode)
{
    VELMO_PHYSICS2D_CALL(void (*)(XentraObject*, Vector2*, Vector2*, int32_t), s_Call,
                         "VelmoEngine.Rigidbody2D::AddForceAtPosition_Injected(VelmoEngine.Vector2&,VelmoEngine.Vector2&,VelmoEngine.ForceMode2D)");
    s_Call(this, &force, &position, static_cast<int32_t>(mode));
}

// Torque is a single float, so it is passed by value and the call needs no "_Injected" form,
// unlike AddForce.
void Rigidbody2D::AddTorque(float torque, ForceMode2D mode)
{
    VELMO_PHYSICS2D_CALL(void (*)(XentraObject*, float, int32_t), s_Call,
                         "VelmoEngine.Rigidbody2D::AddTorque(System.Single,VelmoEngine.ForceMode2D)");
    s_Call(this, torque, static_cast<int32_t>(mode));
}

// ---- colliders ----------------------------------------------------------------------------------

Vector2 Collider2D::get_offset()
{
    VELMO_PHYSICS2D_CALL(GetVector2Call, s_Call, "VelmoEngine.Collider2D::get_offset_Injected(VelmoEngine.Vector2&)");
    return GetVector2(s_Call, this);
}

void Collider2D::set_offset(Vector2 value)
{
    VELMO_PHYSICS2D_CALL(SetVector2Call, s_Call, "VelmoEngine.Collider2D::set_offset_Injected(VelmoEngine.Vector2&)");
    s_Call(this, &value);
}

// Returns whatever reference the engine supplies, including null, so callers should check the
// result before using it.
Rigidbody2D* Collider2D::get_attachedRigidbody()
{
    VELMO_PHYSICS2D_CALL(GetObjectCall, s_Call, "VelmoEngine.Collider2D::get_attachedRigidbody()");
    return static_cast<Rigidbody2D*>(s_Call(this));
}

Bounds Collider2D::get_bounds()
{
    VELMO_PHYSICS2D_CALL(void (*)(XentraObject*, Bounds*), s_Call, "VelmoEngine.Collider2D::get_bounds_Injected(VelmoEngine.Bounds&)");
    Bounds value;
    // Cleared for the same reason as in GetVector2: if the engine wrote nothing, the caller would
    // get zero bounds and not indeterminate values.
    memset(&value, 0, sizeof(value));
    s_Call(this, &value);
    return value;
}

// The filter is used exactly as the caller built it. CheckConsistency is not applied and the
// global trigger setting is not read here, which is the difference from the mask-based overloads.
int32_t Collider2D::Raycast(Vector2 direction, ContactFilter2D contactFilter, XentraArray* results, float distance)
{
    return ColliderRaycastCall(this, direction, distance, contactFilter, results);
}

int32_t Collider2D::Raycast(Vector2 direction, ContactFilter2D contactFilter, XentraArray* results)
{
    // The filter in second place selects the four-argument filter overload; the mask overload with
    // four arguments has the results array there.
    return Raycast(direction, contactFilter, results, kInfinity);
}

// Casts from this collider with the older argument style. The arguments are repacked into a
// filter, which costs one extra engine call for the trigger setting before the query itself.
int32_t Collider2D::Raycast(Vector2 direction, XentraArray* results, float distance, int32_t layerMask, float minDepth, float maxDepth)
{
    return ColliderRaycastCall(this, direction, distance, ContactFilter2D::CreateLegacyFilter(layerMask, minDepth, maxDepth), results);
}

int32_t Collider2D::Raycast(Vector2 direction, XentraArray* results, float distance, int32_t layerMask)
{
    // The infinite depths become the finite float extremes inside CreateLegacyFilter, so every
    // finite depth lies within the range.
    return Raycast(direction, results, distance, layerMask, -kInfinity, kInfinity);
}

Vector2 BoxCollider2D::get_size()
{
    VELMO_PHYSICS2D_CALL(GetVector2Call, s_Call, "VelmoEngine.BoxCollider2D::get_size_Injected(VelmoEngine.Vector2&)");
    return GetVector2(s_Call, this);
}

// Has its own engine call even though BoxCollider2D has a getter of the same name; the two classes
// share just Collider2D as a base, which has no size.
Vector2 CapsuleCollider2D::get_size()
{
    VELMO_PHYSICS2D_CALL(GetVector2Call, s_Call, "VelmoEngine.CapsuleCollider2D::get_size_Injected(VelmoEngine.Vector2&)");
    return GetVector2(s_Call, this);
}

float CircleCollider2D::get_radius()
{
    VELMO_PHYSICS2D_CALL(GetFloatCall, s_Call, "VelmoEngine.CircleCollider2D::get_radius()");
    return s_Call(this);
}

void CircleCollider2D::set_radius(float value)
{
    VELMO_PHYSICS2D_CALL(SetFloatCall, s_Call, "VelmoEngine.CircleCollider2D::set_radius(System.Single)");
    s_Call(this, value);
}

// The array is returned as the engine hands it over. Whether it is a fresh copy is not decided
// here, so call set_points to apply edited points instead of relying on changes to the array.
XentraArray* PolygonCollider2D::get_points()
{
    VELMO_PHYSICS2D_CALL(XentraArray* (*)(XentraObject*), s_Call, "VelmoEngine.PolygonCollider2D::get_points()");
    return s_Call(this);
}

void PolygonCollider2D::set_points(XentraArray* value)
{
    VELMO_PHYSICS2D_CALL(void (*)(XentraObject*, XentraArray*), s_Call, "VelmoEngine.PolygonCollider2D::set_points(VelmoEngine.Vector2[])");
    s_Call(this, value);
}

// ---- joints and the effector --------------------------------------------------------------------

Rigidbody2D* Joint2D::get_connectedBody()
{
    VELMO_PHYSICS2D_CALL(GetObjectCall, s_Call, "VelmoEngine.Joint2D::get_connectedBody()");
    return static_cast<Rigidbody2D*>(s_Call(this));
}

void Joint2D::set_connectedBody(Rigidbody2D* value)
{
    VELMO_PHYSICS2D_CALL(SetObjectCall, s_Call, "VelmoEngine.Joint2D::set_connectedBody(VelmoEngine.Rigidbody2D)");
    s_Call(this, value);
}

// Forwarded on the Joint2D base, so the joint types derived from it inherit this setter and need
// no version of their own.
void Joint2D::set_enableCollision(bool value)
{
    VELMO_PHYSICS2D_CALL(SetBoolCall, s_Call, "VelmoEngine.Joint2D::set_enableCollision(System.Boolean)");
    s_Call(this, value);
}

Vector2 AnchoredJoint2D::get_anchor()
{
    VELMO_PHYSICS2D_CALL(GetVector2Call, s_Call, "VelmoEngine.AnchoredJoint2D::get_anchor_Injected(VelmoEngine.Vector2&)");
    return GetVector2(s_Call, this);
}

// The anchor pair is defined once on AnchoredJoint2D and serves the friction, hinge, slider,
// spring and wheel joints registered below as its subclasses.
void AnchoredJoint2D::set_anchor(Vector2 value)
{
    VELMO_PHYSICS2D_CALL(SetVector2Call, s_Call, "VelmoEngine.AnchoredJoint2D::set_anchor_Injected(VelmoEngine.Vector2&)");
    s_Call(this, &value);
}

Vector2 AnchoredJoint2D::get_connectedAnchor()
{
    VELMO_PHYSICS2D_CALL(GetVector2Call, s_Call, "VelmoEngine.AnchoredJoint2D::get_connectedAnchor_Injected(VelmoEngine.Vector2&)");
    return GetVector2(s_Call, this);
}

void AnchoredJoint2D::set_connectedAnchor(Vector2 value)
{
    VELMO_PHYSICS2D_CALL(SetVector2Call, s_Call, "VelmoEngine.AnchoredJoint2D::set_connectedAnchor_Injected(VelmoEngine.Vector2&)");
    s_Call(this, &value);
}

// Independent of set_connectedAnchor on this side: neither setter touches the other's value, so
// any interaction between them takes place in the engine.
void AnchoredJoint2D::set_autoConfigureConnectedAnchor(bool value)
{
    VELMO_PHYSICS2D_CALL(SetBoolCall, s_Call, "VelmoEngine.AnchoredJoint2D::set_autoConfigureConnectedAnchor(System.Boolean)");
    s_Call(this, value);
}

void FrictionJoint2D::set_maxForce(float value)
{
    VELMO_PHYSICS2D_CALL(SetFloatCall, s_Call, "VelmoEngine.FrictionJoint2D::set_maxForce(System.Single)");
    s_Call(this, value);
}

void FrictionJoint2D::set_maxTorque(float value)
{
    VELMO_PHYSICS2D_CALL(SetFloatCall, s_Call, "VelmoEngine.FrictionJoint2D::set_maxTorque(System.Single)");
    s_Call(this, value);
}

bool HingeJoint2D::get_useMotor()
{
    VELMO_PHYSICS2D_CALL(GetBoolCall, s_Call, "VelmoEngine.HingeJoint2D::get_useMotor()");
    return s_Call(this);
}

void HingeJoint2D::set_useMotor(bool value)
{
    VELMO_PHYSICS2D_CALL(SetBoolCall, s_Call, "VelmoEngine.HingeJoint2D::set_useMotor(System.Boolean)");
    s_Call(this, value);
}

// Returns a copy of the motor. Changing its speed has no effect on the joint until the struct is
// passed back to set_motor.
JointMotor2D HingeJoint2D::get_motor()
{
    VELMO_PHYSICS2D_CALL(MotorCall, s_Call, "VelmoEngine.HingeJoint2D::get_motor_Injected(VelmoEngine.JointMotor2D&)");
    return GetMotor(s_Call, this);
}

// Writes speed and maximum force together. To change one of them, start from get_motor so that the
// other keeps its value. The use-motor flag is separate and is not altered here.
void HingeJoint2D::set_motor(JointMotor2D value)
{
    VELMO_PHYSICS2D_CALL(MotorCall, s_Call, "VelmoEngine.HingeJoint2D::set_motor_Injected(VelmoEngine.JointMotor2D&)");
    s_Call(this, &value);
}

// Declared again on RelativeJoint2D because this class derives from Joint2D and not from
// FrictionJoint2D, which has a setter of the same name but a different engine call.
void RelativeJoint2D::set_maxForce(float value)
{
    VELMO_PHYSICS2D_CALL(SetFloatCall, s_Call, "VelmoEngine.RelativeJoint2D::set_maxForce(System.Single)");
    s_Call(this, value);
}

void RelativeJoint2D::set_autoConfigureOffset(bool value)
{
    VELMO_PHYSICS2D_CALL(SetBoolCall, s_Call, "VelmoEngine.RelativeJoint2D::set_autoConfigureOffset(System.Boolean)");
    s_Call(this, value);
}

void SliderJoint2D::set_useLimits(bool value)
{
    VELMO_PHYSICS2D_CALL(SetBoolCall, s_Call, "VelmoEngine.SliderJoint2D::set_useLimits(System.Boolean)");
    s_Call(this, value);
}

// Both ends of the range are sent in one struct. This does not switch limits on; set_useLimits
// controls that with a call of its own.
void SliderJoint2D::set_limits(JointTranslationLimits2D value)
{
    VELMO_PHYSICS2D_CALL(void (*)(XentraObject*, JointTranslationLimits2D*), s_Call,
                         "VelmoEngine.SliderJoint2D::set_limits_Injected(VelmoEngine.JointTranslationLimits2D&)");
    s_Call(this, &value);
}

void SpringJoint2D::set_autoConfigureDistance(bool value)
{
    VELMO_PHYSICS2D_CALL(SetBoolCall, s_Call, "VelmoEngine.SpringJoint2D::set_autoConfigureDistance(System.Boolean)");
    s_Call(this, value);
}

float SpringJoint2D::get_distance()
{
    VELMO_PHYSICS2D_CALL(GetFloatCall, s_Call, "VelmoEngine.SpringJoint2D::get_distance()");
    return s_Call(this);
}

// Passes the distance on without touching the automatic setting, which has its own setter above.
void SpringJoint2D::set_distance(float value)
{
    VELMO_PHYSICS2D_CALL(SetFloatCall, s_Call, "VelmoEngine.SpringJoint2D::set_distance(System.Single)");
    s_Call(this, value);
}

void SpringJoint2D::set_dampingRatio(float value)
{
    VELMO_PHYSICS2D_CALL(SetFloatCall, s_Call, "VelmoEngine.SpringJoint2D::set_dampingRatio(System.Single)");
    s_Call(this, value);
}

void SpringJoint2D::set_frequency(float value)
{
    VELMO_PHYSICS2D_CALL(SetFloatCall, s_Call, "VelmoEngine.SpringJoint2D::set_frequency(System.Single)");
    s_Call(this, value);
}

// The target is a plain Vector2 and not an anchor: TargetJoint2D derives directly from Joint2D, so
// the AnchoredJoint2D accessors do not exist on it.
void TargetJoint2D::set_target(Vector2 value)
{
    VELMO_PHYSICS2D_CALL(SetVector2Call, s_Call, "VelmoEngine.TargetJoint2D::set_target_Injected(VelmoEngine.Vector2&)");
    s_Call(this, &value);
}

float TargetJoint2D::get_frequency()
{
    VELMO_PHYSICS2D_CALL(GetFloatCall, s_Call, "VelmoEngine.TargetJoint2D::get_frequency()");
    return s_Call(this);
}

void TargetJoint2D::set_frequency(float value)
{
    VELMO_PHYSICS2D_CALL(SetFloatCall, s_Call, "VelmoEngine.TargetJoint2D::set_frequency(System.Single)");
    s_Call(this, value);
}

void WheelJoint2D::set_useMotor(bool value)
{
    VELMO_PHYSICS2D_CALL(SetBoolCall, s_Call, "VelmoEngine.WheelJoint2D::set_useMotor(System.Boolean)");
    s_Call(this, value);
}

JointMotor2D WheelJoint2D::get_motor()
{
    VELMO_PHYSICS2D_CALL(MotorCall, s_Call, "VelmoEngine.WheelJoint2D::get_motor_Injected(VelmoEngine.JointMotor2D&)");
    return GetMotor(s_Call, this);
}

// Uses the same struct and call shape as HingeJoint2D but a different signature. The two joints
// have no motor base class in common, so a change to motor handling has to be made in both.
void WheelJoint2D::set_motor(JointMotor2D value)
{
    VELMO_PHYSICS2D_CALL(MotorCall, s_Call, "VelmoEngine.WheelJoint2D::set_motor_Injected(VelmoEngine.JointMotor2D&)");
    s_Call(this, &value);
}

void AreaEffector2D::set_forceVariation(float value)
{
    VELMO_PHYSICS2D_CALL(SetFloatCall, s_Call, "VelmoEngine.AreaEffector2D::set_forceVariation(System.Single)");
    s_Call(this, value);
}

// ---- Physics2D ----------------------------------------------------------------------------------

bool Physics2D::get_queriesHitTriggers()
{
    // Physics2D is static, so these calls have no object parameter and cannot use the typedefs at
    // the top, which all begin with one.
    VELMO_PHYSICS2D_CALL(bool (*)(), s_Call, "VelmoEngine.Physics2D::get_queriesHitTriggers()");
    return s_Call();
}

// Spells out the out-parameter steps itself because GetVector2 always passes an object first, and
// this call has none.
Vector2 Physics2D::get_gravity()
{
    VELMO_PHYSICS2D_CALL(void (*)(Vector2*), s_Call, "VelmoEngine.Physics2D::get_gravity_Injected(VelmoEngine.Vector2&)");
    Vector2 value{};
    s_Call(&value);
    return value;
}

float Physics2D::get_velocityThreshold()
{
    VELMO_PHYSICS2D_CALL(float (*)(), s_Call, "VelmoEngine.Physics2D::get_velocityThreshold()");
    return s_Call();
}

float Physics2D::get_maxRotationSpeed()
{
    VELMO_PHYSICS2D_CALL(float (*)(), s_Call, "VelmoEngine.Physics2D::get_maxRotationSpeed()");
    return s_Call();
}

// Sets the gravity for the whole 2D physics world, as opposed to the per-body scale in
// Rigidbody2D::set_gravityScale.
void Physics2D::set_gravity(Vector2 value)
{
    VELMO_PHYSICS2D_CALL(void (*)(Vector2*), s_Call, "VelmoEngine.Physics2D::set_gravity_Injected(VelmoEngine.Vector2&)");
    s_Call(&value);
}

void Physics2D::set_velocityThreshold(float value)
{
    VELMO_PHYSICS2D_CALL(void (*)(float), s_Call, "VelmoEngine.Physics2D::set_velocityThreshold(System.Single)");
    s_Call(value);
}

void Physics2D::set_maxRotationSpeed(float value)
{
    VELMO_PHYSICS2D_CALL(void (*)(float), s_Call, "VelmoEngine.Physics2D::set_maxRotationSpeed(System.Single)");
    s_Call(value);
}

// Turns the integer IDs kept in collision data back into objects. The cast is unchecked and a null
// result is passed on, which is why Collision2D tests for null before using a collider.
Collider2D* Physics2D::GetColliderFromInstanceID(int32_t instanceID)
{
    VELMO_PHYSICS2D_CALL(XentraObject* (*)(int32_t), s_Call, "VelmoEngine.Physics2D::GetColliderFromInstanceID(System.Int32)");
    return static_cast<Collider2D*>(s_Call(instanceID));
}

Rigidbody2D* Physics2D::GetRigidbodyFromInstanceID(int32_t instanceID)
{
    VELMO_PHYSICS2D_CALL(XentraObject* (*)(int32_t), s_Call, "VelmoEngine.Physics2D::GetRigidbodyFromInstanceID(System.Int32)");
    return static_cast<Rigidbody2D*>(s_Call(instanceID));
}

// The full form, to which the four shorter single-hit overloads lead. It returns the hit by value,
// so no array is involved; the filter is built first and handed to the engine by pointer together
// with the hit to fill.
RaycastHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask, float minDepth, float maxDepth)
{
    VELMO_PHYSICS2D_CALL(void (*)(Vector2*, Vector2*, float, ContactFilter2D*, RaycastHit2D*), s_Call,
                         "VelmoEngine.Physics2D::INTERNAL_CALL_Internal_Raycast(VelmoEngine.Vector2&,VelmoEngine.Vector2&,System.Single,"
                         "VelmoEngine.ContactFilter2D&,VelmoEngine.RaycastHit2D&)");
    ContactFilter2D filter = ContactFilter2D::CreateLegacyFilter(layerMask, minDepth, maxDepth);
    RaycastHit2D hit;
    // If the engine leaves the struct alone, the caller receives a hit with every field zero,
    // including the collider.
    memset(&hit, 0, sizeof(hit));
    s_Call(&origin, &direction, distance, &filter, &hit);
    return hit;
}

// Gives a lower depth bound only. With minDepth 2 the active range becomes 2 to 3.4028235e38 after
// normalisation.
RaycastHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask, float minDepth)
{
    return Raycast(origin, direction, distance, layerMask, minDepth, kInfinity);
}

RaycastHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask)
{
    return Raycast(origin, direction, distance, layerMask, -kInfinity, kInfinity);
}

// Without a mask the query uses kDefaultRaycastLayers and not all layers. Pass a mask explicitly
// to reach layers outside that set.
RaycastHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction, float distance)
{
    return Raycast(origin, direction, distance, kDefaultRaycastLayers, -kInfinity, kInfinity);
}

// The distance stays infinite all the way to the engine, since CheckConsistency deals with depths
// and angles but not with distances.
RaycastHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction)
{
    return Raycast(origin, direction, kInfinity, kDefaultRaycastLayers, -kInfinity, kInfinity);
}

// Overload for callers with their own filter. The array moves from fourth to last place on the way
// to the engine call, and the filter is passed on as it stands.
int32_t Physics2D::Raycast(Vector2 origin, Vector2 direction, ContactFilter2D contactFilter, XentraArray* results, float distance)
{
    return RaycastNonAllocCall(origin, direction, distance, contactFilter, results);
}

int32_t Physics2D::Raycast(Vector2 origin, Vector2 direction, ContactFilter2D contactFilter, XentraArray* results)
{
    return RaycastNonAllocCall(origin, direction, kInfinity, contactFilter, results);
}

// Combines the mask-based arguments with a caller-supplied array, so repeated queries can reuse
// one buffer. The filter is a temporary that is copied into the helper's parameter, and the helper
// takes the address of that copy.
int32_t Physics2D::RaycastNonAlloc(Vector2 origin, Vector2 direction, XentraArray* results, float distance, int32_t layerMask, float minDepth,
                                   float maxDepth)
{
    return RaycastNonAllocCall(origin, direction, distance, ContactFilter2D::CreateLegacyFilter(layerMask, minDepth, maxDepth), results);
}

// There is a jump from this four-argument form to the seven-argument one; with RaycastNonAlloc,
// choosing a mask means giving the depths as well.
int32_t Physics2D::RaycastNonAlloc(Vector2 origin, Vector2 direction, XentraArray* results, float distance)
{
    return RaycastNonAlloc(origin, direction, results, distance, kDefaultRaycastLayers, -kInfinity, kInfinity);
}

// Takes a Ray and sends the mask directly as an integer. No ContactFilter2D is built, so there is
// no depth range and the trigger setting is not read on this side. The engine supplies the result
// array.
XentraArray* Physics2D::GetRayIntersectionAll(Ray ray, float distance, int32_t layerMask)
{
    VELMO_PHYSICS2D_CALL(XentraArray* (*)(Ray*, float, int32_t), s_Call,
                         "VelmoEngine.Physics2D::INTERNAL_CALL_GetRayIntersectionAll(VelmoEngine.Ray&,System.Single,System.Int32)");
    return s_Call(&ray, distance, layerMask);
}

// The typed XentraArrayRef shows in the signature that the elements are RaycastHit2D; Get()
// extracts the plain array pointer that the engine call needs. The array is second here but last
// in the engine call.
int32_t Physics2D::GetRayIntersectionNonAlloc(Ray ray, XentraArrayRef<RaycastHit2D> results, float distance, int32_t layerMask)
{
    VELMO_PHYSICS2D_CALL(int32_t (*)(Ray*, float, int32_t, XentraArray*), s_Call,
                         "VelmoEngine.Physics2D::INTERNAL_CALL_GetRayIntersectionNonAlloc(VelmoEngine.Ray&,System.Single,System.Int32,"
                         "VelmoEngine.RaycastHit2D[])");
    return s_Call(&ray, distance, layerMask, results.Get());
}

XentraArray* Physics2D::GetRayIntersectionAll(Ray ray, float distance) { return GetRayIntersectionAll(ray, distance, kDefaultRaycastLayers); }
// Goes straight to the three-argument form with unlimited distance and the default layers.
XentraArray* Physics2D::GetRayIntersectionAll(Ray ray) { return GetRayIntersectionAll(ray, kInfinity, kDefaultRaycastLayers); }

// Returns an array supplied by the engine, whereas OverlapCircleNonAlloc fills one that the caller
// provides. Mask and depths are turned into a filter in the same way for both.
XentraArray* Physics2D::OverlapCircleAll(Vector2 point, float radius, int32_t layerMask, float minDepth, float maxDepth)
{
    VELMO_PHYSICS2D_CALL(XentraArray* (*)(Vector2*, float, ContactFilter2D*), s_Call,
                         "VelmoEngine.Physics2D::INTERNAL_CALL_Internal_OverlapCircleAll(VelmoEngine.Vector2&,System.Single,"
                         "VelmoEngine.ContactFilter2D&)");
    // Kept in a named local because the engine call takes its address, and a temporary returned by
    // value has none that can be taken.
    ContactFilter2D filter = ContactFilter2D::CreateLegacyFilter(layerMask, minDepth, maxDepth);
    return s_Call(&point, radius, &filter);
}

XentraArray* Physics2D::OverlapCircleAll(Vector2 point, float radius, int32_t layerMask)
{
    return OverlapCircleAll(point, radius, layerMask, -kInfinity, kInfinity);
}

// In this family the results array comes before the mask, while in OverlapCircleAll the mask
// directly follows the radius. The helper puts the filter before the array again to match the
// engine's order.
int32_t Physics2D::OverlapCircleNonAlloc(Vector2 point, float radius, XentraArray* results, int32_t layerMask, float minDepth, float maxDepth)
{
    return OverlapCircleNonAllocCall(point, radius, ContactFilter2D::CreateLegacyFilter(layerMask, minDepth, maxDepth), results);
}

int32_t Physics2D::OverlapCircleNonAlloc(Vector2 point, float radius, XentraArray* results, int32_t layerMask)
{
    return OverlapCircleNonAlloc(point, radius, results, layerMask, -kInfinity, kInfinity);
}

// The caller's filter replaces the mask and depth arguments, so the trigger behaviour comes from
// its useTriggers field and not from the global setting.
int32_t Physics2D::OverlapCircleWithFilter(Vector2 point, float radius, ContactFilter2D contactFilter, XentraArray* results)
{
    return OverlapCircleNonAllocCall(point, radius, contactFilter, results);
}

// Passes both colliders on in the given order and without a null check. Collision2D::GetContacts
// arrives here with the results of two ID lookups, either of which may be null.
int32_t Physics2D::GetContacts(Collider2D* collider1, Collider2D* collider2, ContactFilter2D contactFilter, XentraArray* contacts)
{
    VELMO_PHYSICS2D_CALL(int32_t (*)(XentraObject*, XentraObject*, ContactFilter2D*, XentraArray*), s_Call,
                         "VelmoEngine.Physics2D::INTERNAL_CALL_GetColliderColliderContacts(VelmoEngine.Collider2D,VelmoEngine.Collider2D,"
                         "VelmoEngine.ContactFilter2D&,VelmoEngine.ContactPoint2D[])");
    return s_Call(collider1, collider2, &contactFilter, contacts);
}

// ---- registration -------------------------------------------------------------------------------

void RegisterPhysics2DModuleClasses(XentraImage* image)
{
    const char* ns = "VelmoEngine";
    // Constructors are marked as special-name methods, following the .NET convention for ".ctor".
    const uint16_t ctor = kXentraMethodPublic | kXentraMethodSpecialName;
    XentraClassBuilder<RigidbodyType2D>(image, ns, "RigidbodyType2D")
        .Value("Dynamic", RigidbodyType2D::Dynamic)
        .Value("Kinematic", RigidbodyType2D::Kinematic)
        .Value("Static", RigidbodyType2D::Static);
    XentraClassBuilder<ForceMode2D>(image, ns, "ForceMode2D").Value("Force", ForceMode2D::Force).Value("Impulse", ForceMode2D::Impulse);

    // The fields are registered without the private flag, unlike those of the other structs, so
    // managed code can set them directly. That is how a filter may reach a query without having
    // passed through CheckConsistency.
    XentraClassBuilder<ContactFilter2D>(image, ns, "ContactFilter2D")
        .Field("useTriggers", &ContactFilter2D::useTriggers)
        .Field("useLayerMask", &ContactFilter2D::useLayerMask)
        .Field("useDepth", &ContactFilter2D::useDepth)
        .Field("useOutsideDepth", &ContactFilter2D::useOutsideDepth)
        .Field("useNormalAngle", &ContactFilter2D::useNormalAngle)
        .Field("useOutsideNormalAngle", &ContactFilter2D::useOutsideNormalAngle)
        .Field("layerMask", &ContactFilter2D::layerMask)
        .Field("minDepth", &ContactFilter2D::minDepth)
        .Field("maxDepth", &ContactFilter2D::maxDepth)
        .Field("minNormalAngle", &ContactFilter2D::minNormalAngle)
        .Field("maxNormalAngle", &ContactFilter2D::maxNormalAngle)
        .Method("SetLayerMask", &ContactFilter2D::SetLayerMask)
        .Method("SetDepth", &ContactFilter2D::SetDepth)
        .Method("NoFilter", &ContactFilter2D::NoFilter)
        .Method("CheckConsistency", &ContactFilter2D::CheckConsistency)
        .Method("CreateLegacyFilter", &ContactFilter2D::CreateLegacyFilter);
    // All the fields are described, including the ones with no accessor here, while only the point
    // and the normal get a getter.
    XentraClassBuilder<ContactPoint2D>(image, ns, "ContactPoint2D")
        .Field("m_Point", &ContactPoint2D::m_Point, kXentraFieldPrivate)
        .Field("m_Normal", &ContactPoint2D::m_Normal, kXentraFieldPrivate)
        .Field("m_RelativeVelocity", &ContactPoint2D::m_RelativeVelocity, kXentraFieldPrivate)
        .Field("m_Separation", &ContactPoint2D::m_Separation, kXentraFieldPrivate)
        .Field("m_NormalImpulse", &ContactPoint2D::m_NormalImpulse, kXentraFieldPrivate)
        .Field("m_TangentImpulse", &ContactPoint2D::m_TangentImpulse, kXentraFieldPrivate)
        .Field("m_Collider", &ContactPoint2D::m_Collider, kXentraFieldPrivate)
        .Field("m_OtherCollider", &ContactPoint2D::m_OtherCollider, kXentraFieldPrivate)
        .Field("m_Rigidbody", &ContactPoint2D::m_Rigidbody, kXentraFieldPrivate)
        .Field("m_OtherRigidbody", &ContactPoint2D::m_OtherRigidbody, kXentraFieldPrivate)
        .Field("m_Enabled", &ContactPoint2D::m_Enabled, kXentraFieldPrivate)
        .Method("get_point", &ContactPoint2D::get_point)
        .Method("get_normal", &ContactPoint2D::get_normal);
    XentraClassBuilder<JointMotor2D>(image, ns, "JointMotor2D")
        .Field("m_MotorSpeed", &JointMotor2D::m_MotorSpeed, kXentraFieldPrivate)
        .Field("m_MaximumMotorForce", &JointMotor2D::m_MaximumMotorForce, kXentraFieldPrivate)
        .Method("get_motorSpeed", &JointMotor2D::get_motorSpeed)
        .Method("set_motorSpeed", &JointMotor2D::set_motorSpeed);
    XentraClassBuilder<JointTranslationLimits2D>(image, ns, "JointTranslationLimits2D")
        .Field("m_LowerTranslation", &JointTranslationLimits2D::m_LowerTranslation, kXentraFieldPrivate)
        .Field("m_UpperTranslation", &JointTranslationLimits2D::m_UpperTranslation, kXentraFieldPrivate)
        .Method("set_min", &JointTranslationLimits2D::set_min)
        .Method("set_max", &JointTranslationLimits2D::set_max);

    // Precedes Rigidbody2D because the shared-material accessors there mention this type.
    XentraClassBuilder<PhysicsMaterial2D, Object>(image, ns, "PhysicsMaterial2D").Method(".ctor", &PhysicsMaterial2D::Ctor, ctor);

    // AddForce and AddTorque appear twice because each has an overload without a mode. An
    // overloaded name has no single address, so the casts select which function is meant;
    // AddForceAtPosition has one form and needs no cast.
    XentraClassBuilder<Rigidbody2D, Component>(image, ns, "Rigidbody2D")
        .Method(".ctor", &Rigidbody2D::Ctor, ctor)
        .Method("get_position", &Rigidbody2D::get_position)
        .Method("set_rotation", &Rigidbody2D::set_rotation)
        .Method("MovePosition", &Rigidbody2D::MovePosition)
        .Method("get_velocity", &Rigidbody2D::get_velocity)
        .Method("set_velocity", &Rigidbody2D::set_velocity)
        .Method("get_angularVelocity", &Rigidbody2D::get_angularVelocity)
        .Method("set_angularVelocity", &Rigidbody2D::set_angularVelocity)
        .Method("get_mass", &Rigidbody2D::get_mass)
        .Method("set_mass", &Rigidbody2D::set_mass)
        .Method("get_sharedMaterial", &Rigidbody2D::get_sharedMaterial)
        .Method("set_sharedMaterial", &Rigidbody2D::set_sharedMaterial)
        .Method("get_centerOfMass", &Rigidbody2D::get_centerOfMass)
        .Method("set_centerOfMass", &Rigidbody2D::set_centerOfMass)
        .Method("get_angularDrag", &Rigidbody2D::get_angularDrag)
        .Method("set_angularDrag", &Rigidbody2D::set_angularDrag)
        .Method("get_gravityScale", &Rigidbody2D::get_gravityScale)
        .Method("set_gravityScale", &Rigidbody2D::set_gravityScale)
        .Method("get_bodyType", &Rigidbody2D::get_bodyType)
        .Method("set_bodyType", &Rigidbody2D::set_bodyType)
        .Method("get_isKinematic", &Rigidbody2D::get_isKinematic)
        .Method("set_isKinematic", &Rigidbody2D::set_isKinematic)
        .Method("get_simulated", &Rigidbody2D::get_simulated)
        .Method("set_simulated", &Rigidbody2D::set_simulated)
        .Method("AddForce", static_cast<void (Rigidbody2D::*)(Vector2, ForceMode2D)>(&Rigidbody2D::AddForce))
        .Method("AddForce", static_cast<void (Rigidbody2D::*)(Vector2)>(&Rigidbody2D::AddForce))
        .Method("AddForceAtPosition", &Rigidbody2D::AddForceAtPosition)
        .Method("AddTorque", static_cast<void (Rigidbody2D::*)(float, ForceMode2D)>(&Rigidbody2D::AddTorque))
        .Method("AddTorque", static_cast<void (Rigidbody2D::*)(float)>(&Rigidbody2D::AddTorque));

    // Names for the four Collider2D::Raycast overloads, used in the casts below. If an overload's
    // parameter list changes, the matching typedef must follow, or the cast no longer compiles.
    typedef int32_t (Collider2D::*CastFilterDistance)(Vector2, ContactFilter2D, XentraArray*, float);
    typedef int32_t (Collider2D::*CastFilter)(Vector2, ContactFilter2D, XentraArray*);
    typedef int32_t (Collider2D::*CastLegacy)(Vector2, XentraArray*, float, int32_t, float, float);
    typedef int32_t (Collider2D::*CastLegacyMask)(Vector2, XentraArray*, float, int32_t);
    XentraClassBuilder<Collider2D, Behaviour>(image, ns, "Collider2D")
        .Method("get_offset", &Collider2D::get_offset)
        .Method("set_offset", &Collider2D::set_offset)
        .Method("get_attachedRigidbody", &Collider2D::get_attachedRigidbody)
        .Method("get_bounds", &Collider2D::get_bounds)
        .Method("Raycast", static_cast<CastFilterDistance>(&Collider2D::Raycast))
        .Method("Raycast", static_cast<CastFilter>(&Collider2D::Raycast))
        .Method("Raycast", static_cast<CastLegacy>(&Collider2D::Raycast))
        .Method("Raycast", static_cast<CastLegacyMask>(&Collider2D::Raycast));
    // The hit and the collision name colliders and bodies: they follow them.
    XentraClassBuilder<RaycastHit2D>(image, ns, "RaycastHit2D")
        .Field("m_Centroid", &RaycastHit2D::m_Centroid, kXentraFieldPrivate)
        .Field("m_Point", &RaycastHit2D::m_Point, kXentraFieldPrivate)
        .Field("m_Normal", &RaycastHit2D::m_Normal, kXentraFieldPrivate)
        .Field("m_Distance", &RaycastHit2D::m_Distance, kXentraFieldPrivate)
        .Field("m_Fraction", &RaycastHit2D::m_Fraction, kXentraFieldPrivate)
        .Field("m_Collider", &RaycastHit2D::m_Collider, kXentraFieldPrivate)
        .Method("get_point", &RaycastHit2D::get_point)
        .Method("set_point", &RaycastHit2D::set_point)
        .Method("get_normal", &RaycastHit2D::get_normal)
        .Method("get_distance", &RaycastHit2D::get_distance)
        .Method("get_collider", &RaycastHit2D::get_collider);
    // The ID fields are registered as they are stored, while get_collider, get_otherCollider and
    // get_rigidbody offer the resolved objects.
    XentraClassBuilder<Collision2D, XentraObject>(image, ns, "Collision2D")
        .Field("m_Collider", &Collision2D::m_Collider, kXentraFieldPrivate)
        .Field("m_OtherCollider", &Collision2D::m_OtherCollider, kXentraFieldPrivate)
        .Field("m_Rigidbody", &Collision2D::m_Rigidbody, kXentraFieldPrivate)
        .Field("m_OtherRigidbody", &Collision2D::m_OtherRigidbody, kXentraFieldPrivate)
        .Field("m_Contacts", &Collision2D::m_Contacts, kXentraFieldPrivate)
        .Field("m_RelativeVelocity", &Collision2D::m_RelativeVelocity, kXentraFieldPrivate)
        .Field("m_Enabled", &Collision2D::m_Enabled, kXentraFieldPrivate)
        .Method("get_collider", &Collision2D::get_collider)
        .Method("get_otherCollider", &Collision2D::get_otherCollider)
        .Method("get_rigidbody", &Collision2D::get_rigidbody)
        .Method("get_transform", &Collision2D::get_transform)
        .Method("get_gameObject", &Collision2D::get_gameObject)
        .Method("get_relativeVelocity", &Collision2D::get_relativeVelocity)
        .Method("GetContacts", &Collision2D::GetContacts);
    XentraClassBuilder<BoxCollider2D, Collider2D>(image, ns, "BoxCollider2D").Method("get_size", &BoxCollider2D::get_size);
    XentraClassBuilder<CapsuleCollider2D, Collider2D>(image, ns, "CapsuleCollider2D").Method("get_size", &CapsuleCollider2D::get_size);
    XentraClassBuilder<CircleCollider2D, Collider2D>(image, ns, "CircleCollider2D")
        .Method("get_radius", &CircleCollider2D::get_radius)
        .Method("set_radius", &CircleCollider2D::set_radius);
    XentraClassBuilder<PolygonCollider2D, Collider2D>(image, ns, "PolygonCollider2D")
        .Method("get_points", &PolygonCollider2D::get_points)
        .Method("set_points", &PolygonCollider2D::set_points);

    // Must come before the joint types below, which name it directly or through AnchoredJoint2D as
    // their base.
    XentraClassBuilder<Joint2D, Behaviour>(image, ns, "Joint2D")
        .Method("get_connectedBody", &Joint2D::get_connectedBody)
        .Method("set_connectedBody", &Joint2D::set_connectedBody)
        .Method("set_enableCollision", &Joint2D::set_enableCollision);
    XentraClassBuilder<AnchoredJoint2D, Joint2D>(image, ns, "AnchoredJoint2D")
        .Method("get_anchor", &AnchoredJoint2D::get_anchor)
        .Method("set_anchor", &AnchoredJoint2D::set_anchor)
        .Method("get_connectedAnchor", &AnchoredJoint2D::get_connectedAnchor)
        .Method("set_connectedAnchor", &AnchoredJoint2D::set_connectedAnchor)
        .Method("set_autoConfigureConnectedAnchor", &AnchoredJoint2D::set_autoConfigureConnectedAnchor);
    XentraClassBuilder<FrictionJoint2D, AnchoredJoint2D>(image, ns, "FrictionJoint2D")
        .Method("set_maxForce", &FrictionJoint2D::set_maxForce)
        .Method("set_maxTorque", &FrictionJoint2D::set_maxTorque);
    XentraClassBuilder<HingeJoint2D, AnchoredJoint2D>(image, ns, "HingeJoint2D")
        .Method("get_useMotor", &HingeJoint2D::get_useMotor)
        .Method("set_useMotor", &HingeJoint2D::set_useMotor)
        .Method("get_motor", &HingeJoint2D::get_motor)
        .Method("set_motor", &HingeJoint2D::set_motor);
    // Derives from Joint2D directly, so it is registered without the anchor accessors that the
    // hinge and friction joints inherit.
    XentraClassBuilder<RelativeJoint2D, Joint2D>(image, ns, "RelativeJoint2D")
        .Method("set_maxForce", &RelativeJoint2D::set_maxForce)
        .Method("set_autoConfigureOffset", &RelativeJoint2D::set_autoConfigureOffset);
    XentraClassBuilder<SliderJoint2D, AnchoredJoint2D>(image, ns, "SliderJoint2D")
        .Method("set_useLimits", &SliderJoint2D::set_useLimits)
        .Method("set_limits", &SliderJoint2D::set_limits);
    XentraClassBuilder<SpringJoint2D, AnchoredJoint2D>(image, ns, "SpringJoint2D")
        .Method("set_autoConfigureDistance", &SpringJoint2D::set_autoConfigureDistance)
        .Method("get_distance", &SpringJoint2D::get_distance)
        .Method("set_distance", &SpringJoint2D::set_distance)
        .Method("set_dampingRatio", &SpringJoint2D::set_dampingRatio)
        .Method("set_frequency", &SpringJoint2D::set_frequency);
    XentraClassBuilder<TargetJoint2D, Joint2D>(image, ns, "TargetJoint2D")
        .Method("set_target", &TargetJoint2D::set_target)
        .Method("get_frequency", &TargetJoint2D::get_frequency)
        .Method("set_frequency", &TargetJoint2D::set_frequency);
    XentraClassBuilder<WheelJoint2D, AnchoredJoint2D>(image, ns, "WheelJoint2D")
        .Method("set_useMotor", &WheelJoint2D::set_useMotor)
        .Method("get_motor", &WheelJoint2D::get_motor)
        .Method("set_motor", &WheelJoint2D::set_motor);
    // Has no members of its own here; it is registered so that AreaEffector2D can name it as its
    // base.
    XentraClassBuilder<Effector2D, Behaviour>(image, ns, "Effector2D");
    XentraClassBuilder<AreaEffector2D, Effector2D>(image, ns, "AreaEffector2D").Method("set_forceVariation", &AreaEffector2D::set_forceVariation);

    // These are ordinary function pointers and not member pointers, because the Physics2D methods
    // are static. They single out overloads in the list below; for instance, CastShort selects the
    // two-vector Raycast with default layers and unlimited distance.
    typedef RaycastHit2D (*CastFull)(Vector2, Vector2, float, int32_t, float, float);
    typedef RaycastHit2D (*CastMin)(Vector2, Vector2, float, int32_t, float);
    typedef RaycastHit2D (*CastMask)(Vector2, Vector2, float, int32_t);
    typedef RaycastHit2D (*CastDistance)(Vector2, Vector2, float);
    typedef RaycastHit2D (*CastShort)(Vector2, Vector2);
    typedef int32_t (*CastWithFilterDistance)(Vector2, Vector2, ContactFilter2D, XentraArray*, float);
    typedef int32_t (*CastWithFilter)(Vector2, Vector2, ContactFilter2D, XentraArray*);
    typedef int32_t (*NonAllocFull)(Vector2, Vector2, XentraArray*, float, int32_t, float, float);
    typedef int32_t (*NonAllocDistance)(Vector2, Vector2, XentraArray*, float);
    typedef XentraArray* (*IntersectionMask)(Ray, float, int32_t);
    typedef XentraArray* (*IntersectionDistance)(Ray, float);
    typedef XentraArray* (*IntersectionShort)(Ray);
    typedef XentraArray* (*OverlapAllFull)(Vector2, float, int32_t, float, float);
    typedef XentraArray* (*OverlapAllMask)(Vector2, float, int32_t);
    typedef int32_t (*OverlapFull)(Vector2, float, XentraArray*, int32_t, float, float);
    typedef int32_t (*OverlapMask)(Vector2, float, XentraArray*, int32_t);
    // Comes last because its signatures mention hits, filters, colliders and bodies, all described
    // above. Seven entries share the name Raycast: five return a single hit, and two fill an array
    // and return an integer.
    XentraClassBuilder<Physics2D, XentraObject>(image, ns, "Physics2D", kXentraTypeAttrPublic)
        .Method("get_queriesHitTriggers", &Physics2D::get_queriesHitTriggers)
        .Method("get_gravity", &Physics2D::get_gravity)
        .Method("set_gravity", &Physics2D::set_gravity)
        .Method("get_velocityThreshold", &Physics2D::get_velocityThreshold)
        .Method("set_velocityThreshold", &Physics2D::set_velocityThreshold)
        .Method("get_maxRotationSpeed", &Physics2D::get_maxRotationSpeed)
        .Method("set_maxRotationSpeed", &Physics2D::set_maxRotationSpeed)
        .Method("GetColliderFromInstanceID", &Physics2D::GetColliderFromInstanceID)
        .Method("GetRigidbodyFromInstanceID", &Physics2D::GetRigidbodyFromInstanceID)
        .Method("Raycast", static_cast<CastFull>(&Physics2D::Raycast))
        .Method("Raycast", static_cast<CastMin>(&Physics2D::Raycast))
        .Method("Raycast", static_cast<CastMask>(&Physics2D::Raycast))
        .Method("Raycast", static_cast<CastDistance>(&Physics2D::Raycast))
        .Method("Raycast", static_cast<CastShort>(&Physics2D::Raycast))
        .Method("Raycast", static_cast<CastWithFilterDistance>(&Physics2D::Raycast))
        .Method("Raycast", static_cast<CastWithFilter>(&Physics2D::Raycast))
        .Method("RaycastNonAlloc", static_cast<NonAllocFull>(&Physics2D::RaycastNonAlloc))
        .Method("RaycastNonAlloc", static_cast<NonAllocDistance>(&Physics2D::RaycastNonAlloc))
        .Method("GetRayIntersectionAll", static_cast<IntersectionMask>(&Physics2D::GetRayIntersectionAll))
        .Method("GetRayIntersectionAll", static_cast<IntersectionDistance>(&Physics2D::GetRayIntersectionAll))
        .Method("GetRayIntersectionAll", static_cast<IntersectionShort>(&Physics2D::GetRayIntersectionAll))
        .Method("GetRayIntersectionNonAlloc", &Physics2D::GetRayIntersectionNonAlloc)
        .Method("OverlapCircleAll", static_cast<OverlapAllFull>(&Physics2D::OverlapCircleAll))
        .Method("OverlapCircleAll", static_cast<OverlapAllMask>(&Physics2D::OverlapCircleAll))
        .Method("OverlapCircleNonAlloc", static_cast<OverlapFull>(&Physics2D::OverlapCircleNonAlloc))
        .Method("OverlapCircleNonAlloc", static_cast<OverlapMask>(&Physics2D::OverlapCircleNonAlloc))
        .Method("OverlapCircleWithFilter", &Physics2D::OverlapCircleWithFilter)
        .Method("GetContacts", &Physics2D::GetContacts);
}

// Passes the registration function as a pointer along with the assembly name and registers no
// class in its own body. xentra_declare_assembly decides when the callback runs and which image it
// receives.
void DeclarePhysics2DModuleAssembly() { xentra_declare_assembly("VelmoEngine.Physics2DModule.dll", &RegisterPhysics2DModuleClasses); }
} // namespace VelmoEngine
