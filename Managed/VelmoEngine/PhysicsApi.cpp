/*
 * Turns typed C++ calls on physics queries, bodies, colliders and joints into engine internal
 * calls, and describes the same types to the managed runtime. A wrapper that reaches the engine
 * keeps a function-local static slot built from a signature string, passes vectors, rotations and
 * hit records by address and plain numbers by value, and returns what the call gave back or wrote.
 * Shorter query overloads feed fuller ones until one that owns a slot is reached. Collision has no
 * slot and chooses between its stored body and collider instead. Registration is handed over as a
 * function and adds types before the signatures that name them.
 */
#include "Managed/VelmoEngine/PhysicsApi.h"

#include <cmath>

#include "Managed/VelmoEngine/InternalCalls.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace
{
// Stands for a query with no distance limit. It is private to this source file, so the overloads
// that leave the distance out are defined here, while the ones that take a distance can sit inline
// in the header.
const float kPhysicsInfinity = INFINITY;
const QueryTriggerInteraction kUseGlobal = QueryTriggerInteraction::UseGlobal;

// The getter and setter shapes for vectors are the same C++ type: the pointer is an output in the
// first and an input in the second. Only the signature string given to the slot tells which way
// the data flows, so the alias must be picked to agree with that string.
typedef void (*GetVector3Call)(XentraObject*, Vector3*);
typedef void (*SetVector3Call)(XentraObject*, Vector3*);
typedef float (*GetFloatCall)(XentraObject*);
typedef void (*SetFloatCall)(XentraObject*, float);
typedef bool (*GetBoolCall)(XentraObject*);
typedef void (*SetBoolCall)(XentraObject*, bool);
typedef XentraObject* (*GetObjectCall)(XentraObject*);

// Declares a static slot inside the calling method, so it is constructed once and reused by later
// calls of that method. Type may be a whole function pointer type with several parameters, because
// commas inside its parentheses do not split macro arguments. Nothing here checks Type against
// Signature; the two have to be kept in step by hand.
#define VELMO_PHYSICS_CALL(Type, Slot, Signature) static InternalCall<Type> Slot(Signature)

// Shared tail of the per-object vector getters. The slot comes in by reference, so the caller's
// static object is the one used and no copy is made.
Vector3 GetVector3(InternalCall<GetVector3Call>& call, XentraObject* self)
{
    // The internal call returns nothing and writes through the pointer, so the local needs defined
    // contents first. Were it to write nothing, the result would be (0, 0, 0) and not stack
    // garbage.
    Vector3 value = {0, 0, 0};
    call(self, &value);
    return value;
}

// A scoped enum does not convert to an integer by itself, and the query slots take a plain
// int32_t. UseGlobal crosses as 0, Ignore as 1 and Collide as 2.
int32_t Interaction(QueryTriggerInteraction interaction) { return static_cast<int32_t>(interaction); }
} // namespace

// ---- Physics ------------------------------------------------------------------------------

Vector3 Physics::get_gravity()
{
    // The property is static, so the call takes no object pointer. That is why the out-parameter
    // steps are written out here: GetVector3 would pass a self argument that this signature does
    // not have.
    VELMO_PHYSICS_CALL(void (*)(Vector3*), s_Call, "VelmoEngine.Physics::INTERNAL_get_gravity(VelmoEngine.Vector3&)");
    Vector3 value = {0, 0, 0};
    s_Call(&value);
    return value;
}

bool Physics::Raycast(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask, QueryTriggerInteraction interaction)
{
    // Adjacent string literals join into one signature with no gap, so a line break inside it must
    // not add a space. The parameters in the function pointer type follow the order of the text:
    // two vectors by address, the distance, the mask, then the trigger setting as an integer.
    VELMO_PHYSICS_CALL(bool (*)(Vector3*, Vector3*, float, int32_t, int32_t), s_Call,
                       "VelmoEngine.Physics::INTERNAL_CALL_Internal_RaycastTest(VelmoEngine.Vector3&,VelmoEngine.Vector3&,System.Single,"
                       "System.Int32,VelmoEngine.QueryTriggerInteraction)");
    // Both vectors are by-value parameters, so their addresses point at copies in this frame. They
    // stay valid until the call returns, and a write through them could not reach the caller's own
    // vectors.
    return s_Call(&origin, &direction, maxDistance, layerMask, Interaction(interaction));
}

// Names the five-argument overload directly with every default filled in. Raycast(o, d) therefore
// reaches the slot as (&o, &d, infinity, -5, 0).
bool Physics::Raycast(Vector3 origin, Vector3 direction) { return Raycast(origin, direction, kPhysicsInfinity, kDefaultRaycastLayers, kUseGlobal); }

bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit* hitInfo, float maxDistance, int32_t layerMask,
                      QueryTriggerInteraction interaction)
{
    // A different internal call from the yes-or-no test above, with the hit record placed between
    // the direction and the distance. The two slots share the name s_Call but are separate
    // statics, each local to its own overload.
    VELMO_PHYSICS_CALL(bool (*)(Vector3*, Vector3*, RaycastHit*, float, int32_t, int32_t), s_Call,
                       "VelmoEngine.Physics::INTERNAL_CALL_Internal_Raycast(VelmoEngine.Vector3&,VelmoEngine.Vector3&,VelmoEngine.RaycastHit&,"
                       "System.Single,System.Int32,VelmoEngine.QueryTriggerInteraction)");
    // The hit pointer goes through as given, with no null test and no clearing beforehand. What
    // the record holds after a false result is up to the internal call, so callers should look at
    // the returned bool before they read it.
    return s_Call(&origin, &direction, hitInfo, maxDistance, layerMask, Interaction(interaction));
}

bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit* hitInfo)
{
    return Raycast(origin, direction, hitInfo, kPhysicsInfinity, kDefaultRaycastLayers, kUseGlobal);
}

// The full Ray overload splits the ray into origin and direction, so this form and the next end in
// the same slots as the Vector3 forms. A change to either of those slots affects both families.
bool Physics::Raycast(Ray ray, RaycastHit* hitInfo) { return Raycast(ray, hitInfo, kPhysicsInfinity, kDefaultRaycastLayers, kUseGlobal); }
bool Physics::Raycast(Ray ray) { return Raycast(ray, kPhysicsInfinity, kDefaultRaycastLayers, kUseGlobal); }

// Hands back the array exactly as the internal call returned it, with no sorting, trimming or null
// test at this level. Code that needs the nearest hit has to compare the distances itself or use
// the single-hit Raycast.
XentraArray* Physics::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask, QueryTriggerInteraction interaction)
{
    VELMO_PHYSICS_CALL(XentraArray* (*)(Vector3*, Vector3*, float, int32_t, int32_t), s_Call,
                       "VelmoEngine.Physics::INTERNAL_CALL_RaycastAll(VelmoEngine.Vector3&,VelmoEngine.Vector3&,System.Single,System.Int32,"
                       "VelmoEngine.QueryTriggerInteraction)");
    return s_Call(&origin, &direction, maxDistance, layerMask, Interaction(interaction));
}

// Leaving out the distance asks for infinity, not zero. RaycastAll(o, d) becomes RaycastAll(o, d,
// infinity, -5, UseGlobal), and the Ray form below gets there after one more step that unpacks the
// ray.
XentraArray* Physics::RaycastAll(Vector3 origin, Vector3 direction) { return RaycastAll(origin, direction, kPhysicsInfinity, kDefaultRaycastLayers, kUseGlobal); }
XentraArray* Physics::RaycastAll(Ray ray) { return RaycastAll(ray, kPhysicsInfinity, kDefaultRaycastLayers, kUseGlobal); }

// The caller supplies the storage, so the result count has to be used as the limit when reading
// it. Entries past that count are not cleared here and may still hold hits from an earlier query.
int32_t Physics::RaycastNonAlloc(Ray ray, XentraArrayRef<RaycastHit> results, float maxDistance, int32_t layerMask)
{
    VELMO_PHYSICS_CALL(int32_t (*)(Vector3*, Vector3*, XentraArray*, float, int32_t, int32_t), s_Call,
                       "VelmoEngine.Physics::INTERNAL_CALL_RaycastNonAlloc(VelmoEngine.Vector3&,VelmoEngine.Vector3&,VelmoEngine.RaycastHit[],"
                       "System.Single,System.Int32,VelmoEngine.QueryTriggerInteraction)");
    // The typed array wrapper is reduced to the raw array pointer the slot expects. This query has
    // no trigger parameter of its own although the signature wants one, so the global setting is
    // always sent.
    return s_Call(&ray.m_Origin, &ray.m_Direction, results.Get(), maxDistance, layerMask, Interaction(kUseGlobal));
}

// Runs on the capsule cast, since a capsule whose two end points coincide is a sphere. With origin
// (0, 1, 0) and radius 0.5 both ends are (0, 1, 0), the segment between them has length zero, and
// what sweeps along the direction is a ball of radius 0.5.
bool Physics::SphereCast(Ray ray, float radius, RaycastHit* hitInfo, float maxDistance, int32_t layerMask, QueryTriggerInteraction interaction)
{
    VELMO_PHYSICS_CALL(bool (*)(Vector3*, Vector3*, float, Vector3*, RaycastHit*, float, int32_t, int32_t), s_Call,
                       "VelmoEngine.Physics::INTERNAL_CALL_Internal_CapsuleCast(VelmoEngine.Vector3&,VelmoEngine.Vector3&,System.Single,"
                       "VelmoEngine.Vector3&,VelmoEngine.RaycastHit&,System.Single,System.Int32,VelmoEngine.QueryTriggerInteraction)");
    // The ends are two separate locals, so the call receives a distinct address for each although
    // the values are equal. The direction follows the radius in this signature, unlike the ray
    // casts, where it comes right after the origin.
    Vector3 point1 = ray.m_Origin, point2 = ray.m_Origin, direction = ray.m_Direction;
    return s_Call(&point1, &point2, radius, &direction, hitInfo, maxDistance, layerMask, Interaction(interaction));
}

// Also serves SphereCastAll, which passes the ray's origin for both end points. Any change to the
// argument order or to how equal points are treated must keep that caller working.
XentraArray* Physics::CapsuleCastAll(Vector3 point1, Vector3 point2, float radius, Vector3 direction, float maxDistance, int32_t layerMask,
                                     QueryTriggerInteraction interaction)
{
    VELMO_PHYSICS_CALL(XentraArray* (*)(Vector3*, Vector3*, float, Vector3*, float, int32_t, int32_t), s_Call,
                       "VelmoEngine.Physics::INTERNAL_CALL_CapsuleCastAll(VelmoEngine.Vector3&,VelmoEngine.Vector3&,System.Single,"
                       "VelmoEngine.Vector3&,System.Single,System.Int32,VelmoEngine.QueryTriggerInteraction)");
    return s_Call(&point1, &point2, radius, &direction, maxDistance, layerMask, Interaction(interaction));
}

// The array is untyped in C++, but the signature names Collider[], so that is the element type the
// caller has to supply. As with the ray version, only as many entries as the returned count belong
// to this query.
int32_t Physics::OverlapSphereNonAlloc(Vector3 position, float radius, XentraArray* results, int32_t layerMask, QueryTriggerInteraction interaction)
{
    VELMO_PHYSICS_CALL(int32_t (*)(Vector3*, float, XentraArray*, int32_t, int32_t), s_Call,
                       "VelmoEngine.Physics::INTERNAL_CALL_OverlapSphereNonAlloc(VelmoEngine.Vector3&,System.Single,VelmoEngine.Collider[],"
                       "System.Int32,VelmoEngine.QueryTriggerInteraction)");
    return s_Call(&position, radius, results, layerMask, Interaction(interaction));
}

// The flag works in both directions: true turns collisions between the pair off, false turns them
// on again. Both pointers are forwarded without a null test.
void Physics::IgnoreCollision(Collider* collider1, Collider* collider2, bool ignore)
{
    VELMO_PHYSICS_CALL(void (*)(XentraObject*, XentraObject*, bool), s_Call,
                       "VelmoEngine.Physics::IgnoreCollision(VelmoEngine.Collider,VelmoEngine.Collider,System.Boolean)");
    s_Call(collider1, collider2, ignore);
}

// ---- Rigidbody -------------------------------------------------------------------------------

Vector3 Rigidbody::get_velocity()
{
    // Every read goes to the engine, because the wrapper object keeps no copy of the velocity.
    // Code that needs the same value several times should hold it in a local.
    VELMO_PHYSICS_CALL(GetVector3Call, s_Call, "VelmoEngine.Rigidbody::INTERNAL_get_velocity(VelmoEngine.Vector3&)");
    return GetVector3(s_Call, this);
}

void Rigidbody::set_velocity(Vector3 value)
{
    // Vectors cross by address even when they are inputs. The parameter is this method's own copy,
    // so the pointer is good for the length of the call.
    VELMO_PHYSICS_CALL(SetVector3Call, s_Call, "VelmoEngine.Rigidbody::INTERNAL_set_velocity(VelmoEngine.Vector3&)");
    s_Call(this, &value);
}

Vector3 Rigidbody::get_angularVelocity()
{
    VELMO_PHYSICS_CALL(GetVector3Call, s_Call, "VelmoEngine.Rigidbody::INTERNAL_get_angularVelocity(VelmoEngine.Vector3&)");
    return GetVector3(s_Call, this);
}

void Rigidbody::set_angularVelocity(Vector3 value)
{
    VELMO_PHYSICS_CALL(SetVector3Call, s_Call, "VelmoEngine.Rigidbody::INTERNAL_set_angularVelocity(VelmoEngine.Vector3&)");
    s_Call(this, &value);
}

float Rigidbody::get_drag()
{
    // A float fits in an ordinary return value, so the scalar properties need neither an
    // out-parameter nor the INTERNAL_ form of the name that the vector properties use.
    VELMO_PHYSICS_CALL(GetFloatCall, s_Call, "VelmoEngine.Rigidbody::get_drag()");
    return s_Call(this);
}

void Rigidbody::set_drag(float value)
{
    // System.Single in the text is the 32-bit float of the C++ type. The number is forwarded as it
    // is, with no range check or clamping on this side.
    VELMO_PHYSICS_CALL(SetFloatCall, s_Call, "VelmoEngine.Rigidbody::set_drag(System.Single)");
    s_Call(this, value);
}

float Rigidbody::get_angularDrag()
{
    VELMO_PHYSICS_CALL(GetFloatCall, s_Call, "VelmoEngine.Rigidbody::get_angularDrag()");
    return s_Call(this);
}

void Rigidbody::set_angularDrag(float value)
{
    VELMO_PHYSICS_CALL(SetFloatCall, s_Call, "VelmoEngine.Rigidbody::set_angularDrag(System.Single)");
    s_Call(this, value);
}

float Rigidbody::get_mass()
{
    VELMO_PHYSICS_CALL(GetFloatCall, s_Call, "VelmoEngine.Rigidbody::get_mass()");
    return s_Call(this);
}

void Rigidbody::set_mass(float value)
{
    // Zero and negative masses are not filtered here; whatever the engine does with them applies.
    VELMO_PHYSICS_CALL(SetFloatCall, s_Call, "VelmoEngine.Rigidbody::set_mass(System.Single)");
    s_Call(this, value);
}

void Rigidbody::set_useGravity(bool value)
{
    // System.Boolean pairs with the C++ bool of SetBoolCall. This property has a setter only in
    // this wrapper, so code that needs the current state has to remember what it set.
    VELMO_PHYSICS_CALL(SetBoolCall, s_Call, "VelmoEngine.Rigidbody::set_useGravity(System.Boolean)");
    s_Call(this, value);
}

bool Rigidbody::get_isKinematic()
{
    VELMO_PHYSICS_CALL(GetBoolCall, s_Call, "VelmoEngine.Rigidbody::get_isKinematic()");
    return s_Call(this);
}

void Rigidbody::set_isKinematic(bool value)
{
    VELMO_PHYSICS_CALL(SetBoolCall, s_Call, "VelmoEngine.Rigidbody::set_isKinematic(System.Boolean)");
    s_Call(this, value);
}

void Rigidbody::set_detectCollisions(bool value)
{
    VELMO_PHYSICS_CALL(SetBoolCall, s_Call, "VelmoEngine.Rigidbody::set_detectCollisions(System.Boolean)");
    s_Call(this, value);
}

Vector3 Rigidbody::get_position()
{
    // Asks the body itself, not its transform, so the answer is the physics side's idea of the
    // position. MovePosition is the matching way to request a change through the body.
    VELMO_PHYSICS_CALL(GetVector3Call, s_Call, "VelmoEngine.Rigidbody::INTERNAL_get_position(VelmoEngine.Vector3&)");
    return GetVector3(s_Call, this);
}

Quaternion Rigidbody::get_rotation()
{
    // GetVector3 handles vectors only, so the same zero, call and return steps are repeated for
    // the four-component type.
    VELMO_PHYSICS_CALL(void (*)(XentraObject*, Quaternion*), s_Call, "VelmoEngine.Rigidbody::INTERNAL_get_rotation(VelmoEngine.Quaternion&)");
    // All zeros is just a defined starting value. It is not the identity rotation, whose last
    // component is 1, so it must not be taken for a meaningful default.
    Quaternion value = {0, 0, 0, 0};
    s_Call(this, &value);
    return value;
}

void Rigidbody::AddForce(Vector3 force, ForceMode mode)
{
    VELMO_PHYSICS_CALL(void (*)(XentraObject*, Vector3*, int32_t), s_Call,
                       "VelmoEngine.Rigidbody::INTERNAL_CALL_AddForce(VelmoEngine.Rigidbody,VelmoEngine.Vector3&,VelmoEngine.ForceMode)");
    // The mode crosses as its numeric value, not its position in the enum: Acceleration is sent as
    // 5 although it is listed fourth.
    s_Call(this, &force, static_cast<int32_t>(mode));
}

void Rigidbody::MovePosition(Vector3 position)
{
    // This signature spells out the body as its first parameter, while the INTERNAL_set_ ones
    // leave the object implied. In native form both take the object pointer first and then the
    // vector's address, so SetVector3Call fits either.
    VELMO_PHYSICS_CALL(SetVector3Call, s_Call, "VelmoEngine.Rigidbody::INTERNAL_CALL_MovePosition(VelmoEngine.Rigidbody,VelmoEngine.Vector3&)");
    s_Call(this, &position);
}

void Rigidbody::MoveRotation(Quaternion rotation)
{
    // The rotation version of MovePosition. It needs its own pointer type because the second
    // argument is a Quaternion.
    VELMO_PHYSICS_CALL(void (*)(XentraObject*, Quaternion*), s_Call,
                       "VelmoEngine.Rigidbody::INTERNAL_CALL_MoveRotation(VelmoEngine.Rigidbody,VelmoEngine.Quaternion&)");
    s_Call(this, &rotation);
}

// ---- Collider, BoxCollider, SphereCollider ------------------------------------------------------

bool Collider::get_enabled()
{
    VELMO_PHYSICS_CALL(GetBoolCall, s_Call, "VelmoEngine.Collider::get_enabled()");
    return s_Call(this);
}

void Collider::set_enabled(bool value)
{
    VELMO_PHYSICS_CALL(SetBoolCall, s_Call, "VelmoEngine.Collider::set_enabled(System.Boolean)");
    s_Call(this, value);
}

Rigidbody* Collider::get_attachedRigidbody()
{
    VELMO_PHYSICS_CALL(GetObjectCall, s_Call, "VelmoEngine.Collider::get_attachedRigidbody()");
    // The slot returns the common base pointer, and the downcast is unchecked: it relies on the
    // signature belonging to a property that yields a Rigidbody. A null result stays null through
    // the cast, so callers must be ready for a collider without a body.
    return static_cast<Rigidbody*>(s_Call(this));
}

void Collider::set_isTrigger(bool value)
{
    VELMO_PHYSICS_CALL(SetBoolCall, s_Call, "VelmoEngine.Collider::set_isTrigger(System.Boolean)");
    s_Call(this, value);
}

Vector3 Collider::ClosestPoint(Vector3 position)
{
    // Two vector addresses follow the collider: the query point to read, then the result to write.
    // Both have the same type, so swapping them would still compile and would return the zero
    // vector or nonsense.
    VELMO_PHYSICS_CALL(void (*)(XentraObject*, Vector3*, Vector3*), s_Call,
                       "VelmoEngine.Collider::INTERNAL_CALL_ClosestPoint(VelmoEngine.Collider,VelmoEngine.Vector3&,VelmoEngine.Vector3&)");
    Vector3 result = {0, 0, 0};
    s_Call(this, &position, &result);
    return result;
}

Bounds Collider::get_bounds()
{
    VELMO_PHYSICS_CALL(void (*)(XentraObject*, Bounds*), s_Call, "VelmoEngine.Collider::INTERNAL_get_bounds(VelmoEngine.Bounds&)");
    // Empty braces zero the whole structure before the call fills it, whatever fields Bounds has.
    Bounds value = {};
    s_Call(this, &value);
    return value;
}

bool Collider::Raycast(Ray ray, RaycastHit* hitInfo, float maxDistance)
{
    // Tests this one collider, so there is no layer mask or trigger argument. The ray crosses
    // whole as a single address, unlike the Physics queries, which send its origin and direction
    // separately.
    VELMO_PHYSICS_CALL(bool (*)(XentraObject*, Ray*, RaycastHit*, float), s_Call,
                       "VelmoEngine.Collider::INTERNAL_CALL_Internal_Raycast(VelmoEngine.Collider,VelmoEngine.Ray&,VelmoEngine.RaycastHit&,"
                       "System.Single)");
    return s_Call(this, &ray, hitInfo, maxDistance);
}

void BoxCollider::set_center(Vector3 value)
{
    // The slot is bound to BoxCollider's own signature. Collider has no center property here, and
    // SphereCollider reads its center through a different call.
    VELMO_PHYSICS_CALL(SetVector3Call, s_Call, "VelmoEngine.BoxCollider::INTERNAL_set_center(VelmoEngine.Vector3&)");
    s_Call(this, &value);
}

Vector3 BoxCollider::get_size()
{
    VELMO_PHYSICS_CALL(GetVector3Call, s_Call, "VelmoEngine.BoxCollider::INTERNAL_get_size(VelmoEngine.Vector3&)");
    return GetVector3(s_Call, this);
}

void BoxCollider::set_size(Vector3 value)
{
    VELMO_PHYSICS_CALL(SetVector3Call, s_Call, "VelmoEngine.BoxCollider::INTERNAL_set_size(VelmoEngine.Vector3&)");
    s_Call(this, &value);
}

Vector3 SphereCollider::get_center()
{
    // Same native shape as the box getters, so GetVector3 serves here too; only the signature text
    // differs.
    VELMO_PHYSICS_CALL(GetVector3Call, s_Call, "VelmoEngine.SphereCollider::INTERNAL_get_center(VelmoEngine.Vector3&)");
    return GetVector3(s_Call, this);
}

float SphereCollider::get_radius()
{
    VELMO_PHYSICS_CALL(GetFloatCall, s_Call, "VelmoEngine.SphereCollider::get_radius()");
    return s_Call(this);
}

void SphereCollider::set_radius(float value)
{
    VELMO_PHYSICS_CALL(SetFloatCall, s_Call, "VelmoEngine.SphereCollider::set_radius(System.Single)");
    s_Call(this, value);
}

// ---- Joint, SpringJoint -------------------------------------------------------------------------

Rigidbody* Joint::get_connectedBody()
{
    VELMO_PHYSICS_CALL(GetObjectCall, s_Call, "VelmoEngine.Joint::get_connectedBody()");
    // Unchecked downcast from the base pointer, on the same terms as
    // Collider::get_attachedRigidbody.
    return static_cast<Rigidbody*>(s_Call(this));
}

void Joint::set_connectedBody(Rigidbody* value)
{
    VELMO_PHYSICS_CALL(void (*)(XentraObject*, XentraObject*), s_Call, "VelmoEngine.Joint::set_connectedBody(VelmoEngine.Rigidbody)");
    // The body converts implicitly to its base pointer, and null is passed on unchanged, not
    // refused here.
    s_Call(this, value);
}

Vector3 Joint::get_connectedAnchor()
{
    VELMO_PHYSICS_CALL(GetVector3Call, s_Call, "VelmoEngine.Joint::INTERNAL_get_connectedAnchor(VelmoEngine.Vector3&)");
    return GetVector3(s_Call, this);
}

void Joint::set_connectedAnchor(Vector3 value)
{
    // Sets the anchor and nothing else. The automatic anchor setting is a separate property, and
    // this wrapper does not touch it, so code that relies on both has to set both.
    VELMO_PHYSICS_CALL(SetVector3Call, s_Call, "VelmoEngine.Joint::INTERNAL_set_connectedAnchor(VelmoEngine.Vector3&)");
    s_Call(this, &value);
}

void Joint::set_autoConfigureConnectedAnchor(bool value)
{
    VELMO_PHYSICS_CALL(SetBoolCall, s_Call, "VelmoEngine.Joint::set_autoConfigureConnectedAnchor(System.Boolean)");
    s_Call(this, value);
}

void Joint::set_breakForce(float value)
{
    // The limit goes through unmodified, infinity included.
    VELMO_PHYSICS_CALL(SetFloatCall, s_Call, "VelmoEngine.Joint::set_breakForce(System.Single)");
    s_Call(this, value);
}

void SpringJoint::set_spring(float value)
{
    VELMO_PHYSICS_CALL(SetFloatCall, s_Call, "VelmoEngine.SpringJoint::set_spring(System.Single)");
    s_Call(this, value);
}

void SpringJoint::set_damper(float value)
{
    VELMO_PHYSICS_CALL(SetFloatCall, s_Call, "VelmoEngine.SpringJoint::set_damper(System.Single)");
    s_Call(this, value);
}

// ---- Collision --------------------------------------------------------------------------------------

Transform* Collision::get_transform()
{
    // op_Implicit is the engine's liveness test, which a plain pointer comparison cannot replace:
    // a reference may be non-null while its object has been destroyed. For a collider on a child
    // of a body, a live body wins, so the body's transform comes back and not the child's.
    if (Object::op_Implicit(m_Rigidbody))
        return static_cast<Transform*>(m_Rigidbody->get_transform());
    // Reached when there is no live body. Here only the reference itself is tested, and the
    // statement after it uses the pointer, so the code depends on RaiseNullReference not
    // returning.
    if (!m_Collider)
        RaiseNullReference();
    return static_cast<Transform*>(m_Collider->get_transform());
}

GameObject* Collision::get_gameObject()
{
    // Makes the same choice as get_transform. The two must stay alike, or one collision could
    // report a transform and a game object that belong to different objects.
    if (Object::op_Implicit(m_Rigidbody))
        return m_Rigidbody->get_gameObject();
    if (!m_Collider)
        RaiseNullReference();
    return m_Collider->get_gameObject();
}

// ---- registration ---------------------------------------------------------------------------------

void RegisterPhysicsModuleClasses(XentraImage* image)
{
    // Shared namespace text for the types added below; it does not follow automatically from the
    // C++ namespace.
    const char* ns = "VelmoEngine";
    // Two attribute flags joined with a bitwise or. They are used once, for Rigidbody's ".ctor"
    // entry.
    const uint16_t ctor = kXentraMethodPublic | kXentraMethodSpecialName;
    // The enums come first because later method signatures mention them. Builders for enums and
    // plain structs take one template argument; those for classes also name the base.
    XentraClassBuilder<QueryTriggerInteraction>(image, ns, "QueryTriggerInteraction")
        .Value("UseGlobal", QueryTriggerInteraction::UseGlobal)
        .Value("Ignore", QueryTriggerInteraction::Ignore)
        .Value("Collide", QueryTriggerInteraction::Collide);
    // Each name is paired with its C++ constant, so the gap in the numbering carries over and
    // Acceleration is registered as 5.
    XentraClassBuilder<ForceMode>(image, ns, "ForceMode")
        .Value("Force", ForceMode::Force)
        .Value("Impulse", ForceMode::Impulse)
        .Value("VelocityChange", ForceMode::VelocityChange)
        .Value("Acceleration", ForceMode::Acceleration);

    // Rigidbody precedes Collider, Joint and Collision, which all name it in a method or field.
    // The registered names are separate string literals, so renaming a C++ method does not rename
    // its entry. AddForce is overloaded, and the casts tell the compiler which address is meant.
    XentraClassBuilder<Rigidbody, Component>(image, ns, "Rigidbody")
        .Method(".ctor", &Rigidbody::Ctor, ctor)
        .Method("get_velocity", &Rigidbody::get_velocity)
        .Method("set_velocity", &Rigidbody::set_velocity)
        .Method("get_angularVelocity", &Rigidbody::get_angularVelocity)
        .Method("set_angularVelocity", &Rigidbody::set_angularVelocity)
        .Method("get_drag", &Rigidbody::get_drag)
        .Method("set_drag", &Rigidbody::set_drag)
        .Method("get_angularDrag", &Rigidbody::get_angularDrag)
        .Method("set_angularDrag", &Rigidbody::set_angularDrag)
        .Method("get_mass", &Rigidbody::get_mass)
        .Method("set_mass", &Rigidbody::set_mass)
        .Method("set_useGravity", &Rigidbody::set_useGravity)
        .Method("get_isKinematic", &Rigidbody::get_isKinematic)
        .Method("set_isKinematic", &Rigidbody::set_isKinematic)
        .Method("set_detectCollisions", &Rigidbody::set_detectCollisions)
        .Method("get_position", &Rigidbody::get_position)
        .Method("get_rotation", &Rigidbody::get_rotation)
        .Method("AddForce", static_cast<void (Rigidbody::*)(Vector3, ForceMode)>(&Rigidbody::AddForce))
        .Method("AddForce", static_cast<void (Rigidbody::*)(Vector3)>(&Rigidbody::AddForce))
        .Method("MovePosition", &Rigidbody::MovePosition)
        .Method("MoveRotation", &Rigidbody::MoveRotation);

    // The collider and the hit name each other: its ray cast joins it once the hit type stands.
    XentraClass* collider = XentraClassBuilder<Collider, Component>(image, ns, "Collider")
                                .Method("get_enabled", &Collider::get_enabled)
                                .Method("set_enabled", &Collider::set_enabled)
                                .Method("get_attachedRigidbody", &Collider::get_attachedRigidbody)
                                .Method("set_isTrigger", &Collider::set_isTrigger)
                                .Method("ClosestPoint", &Collider::ClosestPoint)
                                .Method("get_bounds", &Collider::get_bounds);
    // The derived colliders follow Collider because each builder names it as the base class.
    XentraClassBuilder<BoxCollider, Collider>(image, ns, "BoxCollider")
        .Method("set_center", &BoxCollider::set_center)
        .Method("get_size", &BoxCollider::get_size)
        .Method("set_size", &BoxCollider::set_size);
    XentraClassBuilder<SphereCollider, Collider>(image, ns, "SphereCollider")
        .Method("get_center", &SphereCollider::get_center)
        .Method("get_radius", &SphereCollider::get_radius)
        .Method("set_radius", &SphereCollider::set_radius);
    // No members of their own are added for these two; they are registered so that the types exist
    // under Collider.
    XentraClassBuilder<CapsuleCollider, Collider>(image, ns, "CapsuleCollider");
    XentraClassBuilder<MeshCollider, Collider>(image, ns, "MeshCollider");

    // Joint has to stand before its two derived types, and after Rigidbody, which its connected
    // body accessors use.
    XentraClassBuilder<Joint, Component>(image, ns, "Joint")
        .Method("get_connectedBody", &Joint::get_connectedBody)
        .Method("set_connectedBody", &Joint::set_connectedBody)
        .Method("get_connectedAnchor", &Joint::get_connectedAnchor)
        .Method("set_connectedAnchor", &Joint::set_connectedAnchor)
        .Method("set_autoConfigureConnectedAnchor", &Joint::set_autoConfigureConnectedAnchor)
        .Method("set_breakForce", &Joint::set_breakForce);
    XentraClassBuilder<HingeJoint, Joint>(image, ns, "HingeJoint");
    XentraClassBuilder<SpringJoint, Joint>(image, ns, "SpringJoint")
        .Method("set_spring", &SpringJoint::set_spring)
        .Method("set_damper", &SpringJoint::set_damper);

    // All six fields are listed in declaration order, including the triangle index and barycentric
    // pair that no accessor here reads. They are marked private on the managed side although the
    // C++ members are public, so managed code goes through the accessors.
    XentraClassBuilder<RaycastHit>(image, ns, "RaycastHit")
        .Field("m_Point", &RaycastHit::m_Point, kXentraFieldPrivate)
        .Field("m_Normal", &RaycastHit::m_Normal, kXentraFieldPrivate)
        .Field("m_TriangleIndex", &RaycastHit::m_TriangleIndex, kXentraFieldPrivate)
        .Field("m_Distance", &RaycastHit::m_Distance, kXentraFieldPrivate)
        .Field("m_Barycentric", &RaycastHit::m_Barycentric, kXentraFieldPrivate)
        .Field("m_Collider", &RaycastHit::m_Collider, kXentraFieldPrivate)
        .Method("get_point", &RaycastHit::get_point)
        .Method("get_normal", &RaycastHit::get_normal)
        .Method("get_distance", &RaycastHit::get_distance)
        .Method("get_collider", &RaycastHit::get_collider);
    // Opens the class kept from above through its pointer instead of creating a second one, and
    // adds the method that takes a RaycastHit. This line has to stay below the RaycastHit
    // registration.
    XentraClassBuilder<Collider, Component>(collider).Method("Raycast", &Collider::Raycast);
    XentraClassBuilder<ContactPoint>(image, ns, "ContactPoint")
        .Field("m_Point", &ContactPoint::m_Point, kXentraFieldPrivate)
        .Field("m_Normal", &ContactPoint::m_Normal, kXentraFieldPrivate)
        .Field("m_ThisColliderInstanceID", &ContactPoint::m_ThisColliderInstanceID, kXentraFieldPrivate)
        .Field("m_OtherColliderInstanceID", &ContactPoint::m_OtherColliderInstanceID, kXentraFieldPrivate)
        .Field("m_Separation", &ContactPoint::m_Separation, kXentraFieldPrivate)
        .Method("get_point", &ContactPoint::get_point);

    // Placed after Rigidbody and Collider because its fields refer to both. It names XentraObject
    // as its base, which makes it a class, unlike the hit and contact structs.
    XentraClassBuilder<Collision, XentraObject>(image, ns, "Collision")
        .Field("m_Impulse", &Collision::m_Impulse, kXentraFieldPrivate)
        .Field("m_RelativeVelocity", &Collision::m_RelativeVelocity, kXentraFieldPrivate)
        .Field("m_Rigidbody", &Collision::m_Rigidbody, kXentraFieldPrivate)
        .Field("m_Collider", &Collision::m_Collider, kXentraFieldPrivate)
        .Field("m_Contacts", &Collision::m_Contacts, kXentraFieldPrivate)
        .Method("get_relativeVelocity", &Collision::get_relativeVelocity)
        .Method("get_rigidbody", &Collision::get_rigidbody)
        .Method("get_collider", &Collision::get_collider)
        .Method("get_contacts", &Collision::get_contacts)
        .Method("get_transform", &Collision::get_transform)
        .Method("get_gameObject", &Collision::get_gameObject);
    XentraClassBuilder<ControllerColliderHit, XentraObject>(image, ns, "ControllerColliderHit")
        .Field("m_Controller", &ControllerColliderHit::m_Controller, kXentraFieldPrivate);

    // The address of an overloaded function is ambiguous until a target type selects one, and
    // these aliases supply it. Raycast has sixteen forms: origin and direction or a Ray, with or
    // without a hit record, times four argument lengths.
    typedef bool (*RaycastTestOrigin)(Vector3, Vector3, float, int32_t, QueryTriggerInteraction);
    typedef bool (*RaycastTestOriginMask)(Vector3, Vector3, float, int32_t);
    typedef bool (*RaycastTestOriginDistance)(Vector3, Vector3, float);
    typedef bool (*RaycastTestOriginShort)(Vector3, Vector3);
    typedef bool (*RaycastHitOrigin)(Vector3, Vector3, RaycastHit*, float, int32_t, QueryTriggerInteraction);
    typedef bool (*RaycastHitOriginMask)(Vector3, Vector3, RaycastHit*, float, int32_t);
    typedef bool (*RaycastHitOriginDistance)(Vector3, Vector3, RaycastHit*, float);
    typedef bool (*RaycastHitOriginShort)(Vector3, Vector3, RaycastHit*);
    typedef bool (*RaycastTestRay)(Ray, float, int32_t, QueryTriggerInteraction);
    typedef bool (*RaycastHitRay)(Ray, RaycastHit*, float, int32_t, QueryTriggerInteraction);
    typedef bool (*RaycastHitRayDistance)(Ray, RaycastHit*, float);
    typedef bool (*RaycastHitRayShort)(Ray, RaycastHit*);
    typedef bool (*RaycastTestRayShort)(Ray);
    typedef bool (*RaycastTestRayDistance)(Ray, float);
    typedef bool (*RaycastTestRayMask)(Ray, float, int32_t);
    // RaycastAll has eight forms, since it has no hit record variant: two ways to give the ray
    // times four argument lengths.
    typedef XentraArray* (*AllOriginDistance)(Vector3, Vector3, float);
    typedef XentraArray* (*AllRayDistance)(Ray, float);
    typedef bool (*RaycastHitRayMask)(Ray, RaycastHit*, float, int32_t);
    typedef XentraArray* (*AllRayMask)(Ray, float, int32_t);
    typedef XentraArray* (*AllOrigin)(Vector3, Vector3, float, int32_t, QueryTriggerInteraction);
    typedef XentraArray* (*AllOriginMask)(Vector3, Vector3, float, int32_t);
    typedef XentraArray* (*AllOriginShort)(Vector3, Vector3);
    typedef XentraArray* (*AllRay)(Ray, float, int32_t, QueryTriggerInteraction);
    typedef XentraArray* (*AllRayShort)(Ray);
    // The first float is the radius and the one after the hit record is the distance. In the
    // SphereAll aliases the two floats are neighbours, so only their order tells them apart.
    typedef bool (*Sphere)(Ray, float, RaycastHit*, float, int32_t, QueryTriggerInteraction);
    typedef bool (*SphereMask)(Ray, float, RaycastHit*, float, int32_t);
    typedef bool (*SphereDistance)(Ray, float, RaycastHit*, float);
    typedef XentraArray* (*SphereAll)(Ray, float, float, int32_t, QueryTriggerInteraction);
    typedef XentraArray* (*SphereAllMask)(Ray, float, float, int32_t);
    typedef int32_t (*Overlap)(Vector3, float, XentraArray*, int32_t, QueryTriggerInteraction);
    typedef int32_t (*OverlapMask)(Vector3, float, XentraArray*, int32_t);
    typedef void (*Ignore)(Collider*, Collider*, bool);
    typedef void (*IgnoreShort)(Collider*, Collider*);
    // Comes last because its signatures use the enums, the hit record and Collider. An overload
    // added to the header stays unregistered until it gets an alias and a line here. Methods with
    // a single form, such as RaycastNonAlloc and CapsuleCastAll, need no cast.
    XentraClassBuilder<Physics, XentraObject>(image, ns, "Physics", kXentraTypeAttrPublic)
        .Method("get_gravity", &Physics::get_gravity)
        .Method("Raycast", static_cast<RaycastTestOrigin>(&Physics::Raycast))
        .Method("Raycast", static_cast<RaycastTestOriginMask>(&Physics::Raycast))
        .Method("Raycast", static_cast<RaycastTestOriginDistance>(&Physics::Raycast))
        .Method("Raycast", static_cast<RaycastTestOriginShort>(&Physics::Raycast))
        .Method("Raycast", static_cast<RaycastHitOrigin>(&Physics::Raycast))
        .Method("Raycast", static_cast<RaycastHitOriginMask>(&Physics::Raycast))
        .Method("Raycast", static_cast<RaycastHitOriginDistance>(&Physics::Raycast))
        .Method("Raycast", static_cast<RaycastHitOriginShort>(&Physics::Raycast))
        .Method("Raycast", static_cast<RaycastTestRay>(&Physics::Raycast))
        .Method("Raycast", static_cast<RaycastHitRay>(&Physics::Raycast))
        .Method("Raycast", static_cast<RaycastHitRayDistance>(&Physics::Raycast))
        .Method("Raycast", static_cast<RaycastHitRayShort>(&Physics::Raycast))
        .Method("Raycast", static_cast<RaycastTestRayShort>(&Physics::Raycast))
        .Method("Raycast", static_cast<RaycastHitRayMask>(&Physics::Raycast))
        .Method("Raycast", static_cast<RaycastTestRayDistance>(&Physics::Raycast))
        .Method("Raycast", static_cast<RaycastTestRayMask>(&Physics::Raycast))
        .Method("RaycastAll", static_cast<AllOrigin>(&Physics::RaycastAll))
        .Method("RaycastAll", static_cast<AllOriginMask>(&Physics::RaycastAll))
        .Method("RaycastAll", static_cast<AllOriginShort>(&Physics::RaycastAll))
        .Method("RaycastAll", static_cast<AllRay>(&Physics::RaycastAll))
        .Method("RaycastAll", static_cast<AllRayShort>(&Physics::RaycastAll))
        .Method("RaycastAll", static_cast<AllRayMask>(&Physics::RaycastAll))
        .Method("RaycastAll", static_cast<AllOriginDistance>(&Physics::RaycastAll))
        .Method("RaycastAll", static_cast<AllRayDistance>(&Physics::RaycastAll))
        .Method("RaycastNonAlloc", &Physics::RaycastNonAlloc)
        .Method("SphereCast", static_cast<Sphere>(&Physics::SphereCast))
        .Method("SphereCast", static_cast<SphereMask>(&Physics::SphereCast))
        .Method("SphereCast", static_cast<SphereDistance>(&Physics::SphereCast))
        .Method("SphereCastAll", static_cast<SphereAll>(&Physics::SphereCastAll))
        .Method("SphereCastAll", static_cast<SphereAllMask>(&Physics::SphereCastAll))
        .Method("CapsuleCastAll", &Physics::CapsuleCastAll)
        .Method("OverlapSphereNonAlloc", static_cast<Overlap>(&Physics::OverlapSphereNonAlloc))
        .Method("OverlapSphereNonAlloc", static_cast<OverlapMask>(&Physics::OverlapSphereNonAlloc))
        .Method("IgnoreCollision", static_cast<Ignore>(&Physics::IgnoreCollision))
        .Method("IgnoreCollision", static_cast<IgnoreShort>(&Physics::IgnoreCollision));
}

// Passes the address of the registration function along with the assembly name, and builds no
// class itself. The types exist only once that function has been run with an image.
void DeclarePhysicsModuleAssembly() { xentra_declare_assembly("VelmoEngine.PhysicsModule.dll", &RegisterPhysicsModuleClasses); }
} // namespace VelmoEngine
