/*
 * Carries script calls on physics objects into the native engine and turns the results into values
 * scripts can hold. A bound function gets a managed wrapper or plain pointers, finds the native
 * object through the pointer stored in the wrapper, calls the engine, and swaps native collider
 * pointers for wrappers before returning. A single macro list of calls drives both the
 * registration routines and the lookup table, so the two cannot drift apart.
 * RegisterPhysicsInternalCalls registers the calls and then installs the maker of script Collision
 * objects, which ConvertCollisionRecordToManaged builds from the viewpoint of the side being told.
 */
#include "Runtime/Dynamics/PhysicsScriptBindings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/Joints.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsModule.h"
#include "Runtime/Dynamics/PhysicsQuery.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Transform/Transform.h"

namespace
{
const char kPhysicsAssembly[] = "VelmoEngine.PhysicsModule.dll";
// Byte offset inside a managed wrapper at which the native pointer is stored. NativeOrThrow and
// NativeOrNull both read through it, so it must match the managed object layout; a wrong value
// would make them treat other bytes as an object address.
const int kNativePointerOffset = 16;
// Directions of this length or shorter are refused, which also keeps NormalizeCastDirection from
// dividing by zero.
const float kMinimumDirectionLength = 0.00001f;

// The engine object behind a wrapper; a null wrapper or one whose native
// object is gone raises System.NullReferenceException.
template<class T>
T* NativeOrThrow(ScriptingObjectPtr wrapper)
{
    // One test covers both cases: a null wrapper is never dereferenced, and a live wrapper whose
    // native pointer is null gives the same null result.
    void* native = wrapper ? *reinterpret_cast<void**>(reinterpret_cast<char*>(wrapper) + kNativePointerOffset) : nullptr;
    if (!native)
        ThrowNullReferenceForUnassigned();
    // Nothing checks the type here. The pointer is taken to be a T, so each caller must name the
    // class that the script member belongs to.
    return static_cast<T*>(native);
}

// The quiet counterpart of NativeOrThrow, for arguments where null is a legal value: a null
// wrapper and a wrapper without a native object both give null.
template<class T>
T* NativeOrNull(ScriptingObjectPtr wrapper)
{
    return wrapper ? static_cast<T*>(*reinterpret_cast<void**>(reinterpret_cast<char*>(wrapper) + kNativePointerOffset)) : nullptr;
}

// Looks the class up by name on each call. Callers check the result for null before they create
// objects or arrays from it.
ScriptingClassPtr PhysicsClass(const char* name) { return FindScriptingClass(kPhysicsAssembly, "VelmoEngine", name); }

// The unit direction, or false when the direction is too short to cast.
bool NormalizeCastDirection(const Vector3f& direction, Vector3f& unit)
{
    const float length = Magnitude(direction);
    // Written as a negated greater-than so that a NaN length is refused too, since any comparison
    // with NaN is false. A plain less-or-equal test would let it through.
    if (!(length > kMinimumDirectionLength))
        return false;
    // For example (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8). With a unit direction,
    // maxDistance is measured in world units whatever length the script passed. When the function
    // returns false, unit is left unwritten.
    unit = direction / length;
    return true;
}

// A hit record as scripts see it: the collider pointer becomes its wrapper.
void RaycastHitColliderToManaged(RaycastHit& hit)
{
    // The native pointer has to be read before the same field is overwritten below. Run this once
    // per record: a second pass would take the wrapper for a Collider.
    Collider* collider = hit.collider;
    ScriptingObjectPtr wrapper = collider ? GetOrCreateManagedWrapper(collider) : nullptr;
    // The wrapper's bits go into the field by memcpy because its type is still Collider*. From
    // here on the field must not be used as a native collider.
    memcpy(&hit.collider, &wrapper, sizeof(wrapper));
}

// Gives null when the RaycastHit class or the array cannot be had, and a zero-length array when
// there are no hits.
ScriptingArrayPtr RaycastHitArrayToManaged(const dynamic_array<RaycastHit>& hits)
{
    ScriptingClassPtr klass = PhysicsClass("RaycastHit");
    if (!klass)
        return nullptr;
    ScriptingArrayPtr array = CreateScriptingArray(klass, sizeof(RaycastHit), static_cast<int32_t>(hits.size()));
    // Leaves before the address of element 0 is asked for, as an empty array has no such element.
    if (!array || hits.empty())
        return array;
    RaycastHit* out = static_cast<RaycastHit*>(ScriptingArrayElementPtr(array, 0, sizeof(RaycastHit)));
    // The records are copied whole and then converted in the managed array, so the query's own
    // vector keeps its native collider pointers. The raw copy depends on the managed struct having
    // the same 48-byte layout as RaycastHit.
    memcpy(out, hits.data(), hits.size() * sizeof(RaycastHit));
    for (size_t i = 0; i < hits.size(); ++i)
        RaycastHitColliderToManaged(out[i]);
    return array;
}

// The answer for a direction too short to cast: scripts get an array of length 0, as they do for a
// cast that hits nothing, and null only if the class is not found.
ScriptingArrayPtr EmptyHitArray()
{
    ScriptingClassPtr klass = PhysicsClass("RaycastHit");
    return klass ? CreateScriptingArray(klass, sizeof(RaycastHit), 0) : nullptr;
}

// Run ahead of a single-hit cast so that an early return, such as the one for a refused direction,
// does not leave the caller's old collider in the record.
void ClearHitCollider(RaycastHit* hit)
{
    if (hit)
        hit->collider = nullptr;
}
} // namespace

// ---- Physics -----------------------------------------------------------------------------

void Physics_Bind_INTERNAL_get_gravity(Vector3f* out)
{
    // With no physics manager, gravity reads as zero and no exception is raised.
    PhysicsManager* manager = GetPhysicsManagerPtr();
    *out = manager ? manager->GetGravity() : Vector3f(0, 0, 0);
}

ScriptingArrayPtr Physics_Bind_INTERNAL_CALL_RaycastAll(const Vector3f* origin, const Vector3f* direction, float maxDistance, int32_t layerMask,
                                                        int32_t queryTriggerInteraction)
{
    Ray ray;
    // The unit direction is written straight into the ray; the origin is filled in only once the
    // direction has been accepted.
    if (!NormalizeCastDirection(*direction, ray.direction))
        return EmptyHitArray();
    ray.origin = *origin;
    return RaycastHitArrayToManaged(PhysicsQuery::RaycastAll(ray, maxDistance, layerMask, queryTriggerInteraction));
}

// The hits in the query's order, as many as the caller's array holds.
int32_t Physics_Bind_INTERNAL_CALL_RaycastNonAlloc(const Vector3f* origin, const Vector3f* direction, ScriptingArrayPtr results, float maxDistance,
                                                   int32_t layerMask, int32_t queryTriggerInteraction)
{
    // The array's length is the limit on what may be written. It is tested before the direction,
    // so an array without room costs no query.
    const int capacity = static_cast<int>(ScriptingArrayLengthSafe(results));
    Ray ray;
    if (capacity <= 0 || !NormalizeCastDirection(*direction, ray.direction))
        return 0;
    ray.origin = *origin;
    const dynamic_array<RaycastHit>& hits = PhysicsQuery::RaycastAll(ray, maxDistance, layerMask, queryTriggerInteraction);
    // The query gathers its full result first and the cut is made here. With 7 hits and room for
    // 4, the first 4 in query order are kept, which need not be the nearest. With 2 hits and room
    // for 4, elements 2 and 3 keep their earlier contents.
    const int count = std::min(capacity, static_cast<int>(hits.size()));
    RaycastHit* out = static_cast<RaycastHit*>(ScriptingArrayElementPtr(results, 0, sizeof(RaycastHit)));
    for (int i = 0; i < count; ++i)
    {
        // Copied first and converted second, because the conversion rewrites the collider field in
        // place and the query's vector is const.
        out[i] = hits[static_cast<size_t>(i)];
        RaycastHitColliderToManaged(out[i]);
    }
    return count;
}

int32_t Physics_Bind_INTERNAL_CALL_OverlapSphereNonAlloc(const Vector3f* position, float radius, ScriptingArrayPtr results, int32_t layerMask,
                                                         int32_t queryTriggerInteraction)
{
    const int capacity = static_cast<int>(ScriptingArrayLengthSafe(results));
    if (capacity <= 0)
        return 0;
    // The query writes native pointers, which cannot go into a managed array directly, so they
    // land in a temporary buffer of the same capacity and are wrapped one by one below.
    dynamic_array<Collider*> found(kMemTempAlloc);
    found.resize_initialized(static_cast<size_t>(capacity), nullptr);
    const int n = PhysicsQuery::OverlapSphereNonAlloc(*position, radius, found.data(), capacity, layerMask, queryTriggerInteraction);
    // Bounded by both the count and the capacity, so neither the buffer nor the script's array is
    // overrun whatever count comes back. Elements from n onwards are not touched.
    for (int i = 0; i < n && i < capacity; ++i)
        ScriptingArraySetPointer(results, i, GetOrCreateManagedWrapper(found[static_cast<size_t>(i)]));
    return n;
}

ScriptingArrayPtr Physics_Bind_INTERNAL_CALL_CapsuleCastAll(const Vector3f* point1, const Vector3f* point2, float radius, const Vector3f* direction,
                                                            float maxDistance, int32_t layerMask, int32_t queryTriggerInteraction)
{
    Vector3f unit;
    // The end points and radius go to the query as given; only the direction is normalized, so
    // that maxDistance stays a world distance.
    if (!NormalizeCastDirection(*direction, unit))
        return EmptyHitArray();
    return RaycastHitArrayToManaged(PhysicsQuery::CapsuleCastAll(*point1, *point2, radius, unit, maxDistance, layerMask, queryTriggerInteraction));
}

void Physics_Bind_IgnoreCollision(ScriptingObjectPtr collider1, ScriptingObjectPtr collider2, bool ignore)
{
    // Both wrappers are resolved before the manager is looked up, so a missing collider raises its
    // exception even when there is no manager to record the pair.
    Collider* a = NativeOrThrow<Collider>(collider1);
    Collider* b = NativeOrThrow<Collider>(collider2);
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->IgnoreCollision(*a, *b, ignore);
}

bool Physics_Bind_INTERNAL_CALL_Internal_Raycast(const Vector3f* origin, const Vector3f* direction, RaycastHit* hit, float maxDistance,
                                                 int32_t layerMask, int32_t queryTriggerInteraction)
{
    // Comes before the direction test, so a refused direction also returns with a null collider in
    // the record.
    ClearHitCollider(hit);
    Ray ray;
    if (!NormalizeCastDirection(*direction, ray.direction))
        return false;
    ray.origin = *origin;
    if (!PhysicsQuery::Raycast(ray, maxDistance, layerMask, queryTriggerInteraction, *hit))
        return false;
    // Done only on a hit. The query has just stored a native Collider pointer, which a script must
    // not see as an object reference.
    RaycastHitColliderToManaged(*hit);
    return true;
}

bool Physics_Bind_INTERNAL_CALL_Internal_CapsuleCast(const Vector3f* point1, const Vector3f* point2, float radius, const Vector3f* direction,
                                                     RaycastHit* hit, float maxDistance, int32_t layerMask, int32_t queryTriggerInteraction)
{
    // Same order as the ray version: clear, normalize, cast, and convert the collider only after a
    // hit.
    ClearHitCollider(hit);
    Vector3f unit;
    if (!NormalizeCastDirection(*direction, unit))
        return false;
    if (!PhysicsQuery::CapsuleCast(*point1, *point2, radius, unit, maxDistance, layerMask, queryTriggerInteraction, *hit))
        return false;
    RaycastHitColliderToManaged(*hit);
    return true;
}

bool Physics_Bind_INTERNAL_CALL_Internal_RaycastTest(const Vector3f* origin, const Vector3f* direction, float maxDistance, int32_t layerMask,
                                                     int32_t queryTriggerInteraction)
{
    // Answers yes or no without a hit record, so there is no collider to clear or convert.
    Ray ray;
    if (!NormalizeCastDirection(*direction, ray.direction))
        return false;
    ray.origin = *origin;
    return PhysicsQuery::RaycastTest(ray, maxDistance, layerMask, queryTriggerInteraction);
}

// ---- Rigidbody ---------------------------------------------------------------------------

namespace
{
// Shared entry check for the Rigidbody calls below: a missing body raises before any engine call
// is made or any output is written.
Rigidbody* Body(ScriptingObjectPtr self) { return NativeOrThrow<Rigidbody>(self); }
}

// In this group vectors and quaternions cross the boundary through pointers, while floats, bools
// and the force mode are passed by value. The bindings do no range checks of their own; values
// reach the Rigidbody methods as the script gave them.
void Rigidbody_Bind_INTERNAL_get_velocity(ScriptingObjectPtr self, Vector3f* out) { *out = Body(self)->GetVelocity(); }
void Rigidbody_Bind_INTERNAL_set_velocity(ScriptingObjectPtr self, const Vector3f* value) { Body(self)->SetVelocity(*value); }
void Rigidbody_Bind_INTERNAL_get_angularVelocity(ScriptingObjectPtr self, Vector3f* out) { *out = Body(self)->GetAngularVelocity(); }
void Rigidbody_Bind_INTERNAL_set_angularVelocity(ScriptingObjectPtr self, const Vector3f* value) { Body(self)->SetAngularVelocity(*value); }
float Rigidbody_Bind_get_drag(ScriptingObjectPtr self) { return Body(self)->GetDrag(); }
void Rigidbody_Bind_set_drag(ScriptingObjectPtr self, float value) { Body(self)->SetDrag(value); }
float Rigidbody_Bind_get_angularDrag(ScriptingObjectPtr self) { return Body(self)->GetAngularDrag(); }
void Rigidbody_Bind_set_angularDrag(ScriptingObjectPtr self, float value) { Body(self)->SetAngularDrag(value); }
float Rigidbody_Bind_get_mass(ScriptingObjectPtr self) { return Body(self)->GetMass(); }
void Rigidbody_Bind_set_mass(ScriptingObjectPtr self, float value) { Body(self)->SetMass(value); }
void Rigidbody_Bind_set_useGravity(ScriptingObjectPtr self, bool value) { Body(self)->SetUseGravity(value); }
bool Rigidbody_Bind_get_isKinematic(ScriptingObjectPtr self) { return Body(self)->GetIsKinematic(); }
void Rigidbody_Bind_set_isKinematic(ScriptingObjectPtr self, bool value) { Body(self)->SetIsKinematic(value); }
void Rigidbody_Bind_INTERNAL_CALL_AddForce(ScriptingObjectPtr self, const Vector3f* force, int32_t mode) { Body(self)->AddForce(*force, mode); }
void Rigidbody_Bind_set_detectCollisions(ScriptingObjectPtr self, bool value) { Body(self)->SetDetectCollisions(value); }
void Rigidbody_Bind_INTERNAL_get_position(ScriptingObjectPtr self, Vector3f* out) { *out = Body(self)->GetPosition(); }
void Rigidbody_Bind_INTERNAL_get_rotation(ScriptingObjectPtr self, Quaternionf* out) { *out = Body(self)->GetRotation(); }
void Rigidbody_Bind_INTERNAL_CALL_MovePosition(ScriptingObjectPtr self, const Vector3f* position) { Body(self)->MovePosition(*position); }
void Rigidbody_Bind_INTERNAL_CALL_MoveRotation(ScriptingObjectPtr self, const Quaternionf* rotation) { Body(self)->MoveRotation(*rotation); }

// ---- Joint, SpringJoint -------------------------------------------------------------------

namespace
{
Joint* JointOf(ScriptingObjectPtr self) { return NativeOrThrow<Joint>(self); }
}

ScriptingObjectPtr Joint_Bind_get_connectedBody(ScriptingObjectPtr self)
{
    // A joint without a connected body gives null to the script, and no wrapper is requested for
    // it.
    Rigidbody* body = JointOf(self)->GetConnectedBody();
    return body ? GetOrCreateManagedWrapper(body) : nullptr;
}

void Joint_Bind_set_connectedBody(ScriptingObjectPtr self, ScriptingObjectPtr body)
{
    // The joint itself must exist, so it is resolved with the throwing lookup, while the body
    // argument may be null and uses the quiet one.
    Joint* joint = JointOf(self);
    // By instance id: a wrapper whose body is gone connects to nothing.
    Rigidbody* native = NativeOrNull<Rigidbody>(body);
    // Id 0 stands for no body and skips the lookup, so passing null from a script disconnects the
    // joint. Any other id is resolved back to an object and cast to Rigidbody.
    const int32_t id = native ? native->GetInstanceID() : 0;
    joint->SetConnectedBody(id ? dynamic_pptr_cast<Rigidbody>(Object::IDToPointer(id)) : nullptr);
}

void Joint_Bind_INTERNAL_get_connectedAnchor(ScriptingObjectPtr self, Vector3f* out) { *out = JointOf(self)->GetConnectedAnchor(); }
void Joint_Bind_INTERNAL_set_connectedAnchor(ScriptingObjectPtr self, const Vector3f* value) { JointOf(self)->SetConnectedAnchor(*value); }
void Joint_Bind_set_autoConfigureConnectedAnchor(ScriptingObjectPtr self, bool value) { JointOf(self)->SetAutoConfigureConnectedAnchor(value); }
void Joint_Bind_set_breakForce(ScriptingObjectPtr self, float value) { JointOf(self)->SetBreakForce(value); }
// These two resolve to SpringJoint directly, since the setters are called on that class and
// JointOf would give only a Joint.
void SpringJoint_Bind_set_spring(ScriptingObjectPtr self, float value) { NativeOrThrow<SpringJoint>(self)->SetSpring(value); }
void SpringJoint_Bind_set_damper(ScriptingObjectPtr self, float value) { NativeOrThrow<SpringJoint>(self)->SetDamper(value); }

// ---- Collider, BoxCollider, SphereCollider ------------------------------------------------------

namespace
{
// Plays the part for Collider calls that Body plays for Rigidbody calls.
Collider* ColliderOf(ScriptingObjectPtr self) { return NativeOrThrow<Collider>(self); }
}

bool Collider_Bind_get_enabled(ScriptingObjectPtr self) { return ColliderOf(self)->GetEnabled(); }
void Collider_Bind_set_enabled(ScriptingObjectPtr self, bool value) { ColliderOf(self)->SetEnabled(value); }

ScriptingObjectPtr Collider_Bind_get_attachedRigidbody(ScriptingObjectPtr self)
{
    // A collider that has no rigidbody gives null, which is an ordinary answer here and not an
    // error.
    Rigidbody* body = ColliderOf(self)->GetRigidbody();
    return body ? GetOrCreateManagedWrapper(body) : nullptr;
}

void Collider_Bind_set_isTrigger(ScriptingObjectPtr self, bool value) { ColliderOf(self)->SetIsTrigger(value); }

void Collider_Bind_INTERNAL_CALL_ClosestPoint(ScriptingObjectPtr self, const Vector3f* position, Vector3f* out)
{
    Collider* collider = ColliderOf(self);
    // The query wants the collider's pose as separate arguments, so it is read from the transform
    // at the time of the call. The position parameter of this binding is the point being tested,
    // and it goes in last, not as the pose.
    const Transform& transform = collider->GetTransform();
    *out = PhysicsQuery::ClosestPoint(*collider, transform.GetPosition(), transform.GetRotation(), *position);
}

void Collider_Bind_INTERNAL_get_bounds(ScriptingObjectPtr self, AABB* out) { *out = ColliderOf(self)->GetBounds(); }

bool Collider_Bind_INTERNAL_CALL_Internal_Raycast(ScriptingObjectPtr self, const Ray* ray, RaycastHit* hit, float maxDistance)
{
    // Cleared before the collider is resolved, so the record holds no old collider even if the
    // lookup raises.
    ClearHitCollider(hit);
    Collider* collider = ColliderOf(self);
    // Tests this one collider and takes neither a layer mask nor a trigger choice. The ray's
    // direction is handed on as received, without the length test used by the scene casts.
    if (!collider->Raycast(ray->origin, ray->direction, *hit, maxDistance))
        return false;
    RaycastHitColliderToManaged(*hit);
    return true;
}

void BoxCollider_Bind_INTERNAL_set_center(ScriptingObjectPtr self, const Vector3f* value) { NativeOrThrow<BoxCollider>(self)->SetCenter(*value); }
void BoxCollider_Bind_INTERNAL_get_size(ScriptingObjectPtr self, Vector3f* out) { *out = NativeOrThrow<BoxCollider>(self)->GetSize(); }
void BoxCollider_Bind_INTERNAL_set_size(ScriptingObjectPtr self, const Vector3f* value) { NativeOrThrow<BoxCollider>(self)->SetSize(*value); }
void SphereCollider_Bind_INTERNAL_get_center(ScriptingObjectPtr self, Vector3f* out) { *out = NativeOrThrow<SphereCollider>(self)->GetCenter(); }
float SphereCollider_Bind_get_radius(ScriptingObjectPtr self) { return NativeOrThrow<SphereCollider>(self)->GetRadius(); }
void SphereCollider_Bind_set_radius(ScriptingObjectPtr self, float value) { NativeOrThrow<SphereCollider>(self)->SetRadius(value); }

// ---- registration -------------------------------------------------------------------------

// One registration routine per call, named after it, each handing its
// (name, bound function) pair to the managed runtime.
#define VELMO_PHYSICS_CALLS(X) \
    X(Physics, INTERNAL_get_gravity, "VelmoEngine.Physics::INTERNAL_get_gravity") \
    X(Physics, INTERNAL_CALL_RaycastAll, "VelmoEngine.Physics::INTERNAL_CALL_RaycastAll") \
    X(Physics, INTERNAL_CALL_OverlapSphereNonAlloc, "VelmoEngine.Physics::INTERNAL_CALL_OverlapSphereNonAlloc") \
    X(Physics, INTERNAL_CALL_RaycastNonAlloc, "VelmoEngine.Physics::INTERNAL_CALL_RaycastNonAlloc") \
    X(Physics, INTERNAL_CALL_CapsuleCastAll, "VelmoEngine.Physics::INTERNAL_CALL_CapsuleCastAll") \
    X(Physics, IgnoreCollision, "VelmoEngine.Physics::IgnoreCollision") \
    X(Physics, INTERNAL_CALL_Internal_Raycast, "VelmoEngine.Physics::INTERNAL_CALL_Internal_Raycast") \
    X(Physics, INTERNAL_CALL_Internal_CapsuleCast, "VelmoEngine.Physics::INTERNAL_CALL_Internal_CapsuleCast") \
    X(Physics, INTERNAL_CALL_Internal_RaycastTest, "VelmoEngine.Physics::INTERNAL_CALL_Internal_RaycastTest") \
    X(Rigidbody, INTERNAL_get_velocity, "VelmoEngine.Rigidbody::INTERNAL_get_velocity") \
    X(Rigidbody, INTERNAL_set_velocity, "VelmoEngine.Rigidbody::INTERNAL_set_velocity") \
    X(Rigidbody, INTERNAL_get_angularVelocity, "VelmoEngine.Rigidbody::INTERNAL_get_angularVelocity") \
    X(Rigidbody, INTERNAL_set_angularVelocity, "VelmoEngine.Rigidbody::INTERNAL_set_angularVelocity") \
    X(Rigidbody, get_drag, "VelmoEngine.Rigidbody::get_drag") \
    X(Rigidbody, set_drag, "VelmoEngine.Rigidbody::set_drag") \
    X(Rigidbody, get_angularDrag, "VelmoEngine.Rigidbody::get_angularDrag") \
    X(Rigidbody, set_angularDrag, "VelmoEngine.Rigidbody::set_angularDrag") \
    X(Rigidbody, get_mass, "VelmoEngine.Rigidbody::get_mass") \
    X(Rigidbody, set_mass, "VelmoEngine.Rigidbody::set_mass") \
    X(Rigidbody, set_useGravity, "VelmoEngine.Rigidbody::set_useGravity") \
    X(Rigidbody, get_isKinematic, "VelmoEngine.Rigidbody::get_isKinematic") \
    X(Rigidbody, set_isKinematic, "VelmoEngine.Rigidbody::set_isKinematic") \
    X(Rigidbody, INTERNAL_CALL_AddForce, "VelmoEngine.Rigidbody::INTERNAL_CALL_AddForce") \
    X(Rigidbody, set_detectCollisions, "VelmoEngine.Rigidbody::set_detectCollisions") \
    X(Rigidbody, INTERNAL_get_position, "VelmoEngine.Rigidbody::INTERNAL_get_position") \
    X(Rigidbody, INTERNAL_get_rotation, "VelmoEngine.Rigidbody::INTERNAL_get_rotation") \
    X(Rigidbody, INTERNAL_CALL_MovePosition, "VelmoEngine.Rigidbody::INTERNAL_CALL_MovePosition") \
    X(Rigidbody, INTERNAL_CALL_MoveRotation, "VelmoEngine.Rigidbody::INTERNAL_CALL_MoveRotation") \
    X(Joint, get_connectedBody, "VelmoEngine.Joint::get_connectedBody") \
    X(Joint, set_connectedBody, "VelmoEngine.Joint::set_connectedBody") \
    X(Joint, INTERNAL_get_connectedAnchor, "VelmoEngine.Joint::INTERNAL_get_connectedAnchor") \
    X(Joint, INTERNAL_set_connectedAnchor, "VelmoEngine.Joint::INTERNAL_set_connectedAnchor") \
    X(Joint, set_autoConfigureConnectedAnchor, "VelmoEngine.Joint::set_autoConfigureConnectedAnchor") \
    X(Joint, set_breakForce, "VelmoEngine.Joint::set_breakForce") \
    X(SpringJoint, set_spring, "VelmoEngine.SpringJoint::set_spring") \
    X(SpringJoint, set_damper, "VelmoEngine.SpringJoint::set_damper") \
    X(Collider, get_enabled, "VelmoEngine.Collider::get_enabled") \
    X(Collider, set_enabled, "VelmoEngine.Collider::set_enabled") \
    X(Collider, get_attachedRigidbody, "VelmoEngine.Collider::get_attachedRigidbody") \
    X(Collider, set_isTrigger, "VelmoEngine.Collider::set_isTrigger") \
    X(Collider, INTERNAL_CALL_ClosestPoint, "VelmoEngine.Collider::INTERNAL_CALL_ClosestPoint") \
    X(Collider, INTERNAL_get_bounds, "VelmoEngine.Collider::INTERNAL_get_bounds") \
    X(Collider, INTERNAL_CALL_Internal_Raycast, "VelmoEngine.Collider::INTERNAL_CALL_Internal_Raycast") \
    X(BoxCollider, INTERNAL_set_center, "VelmoEngine.BoxCollider::INTERNAL_set_center") \
    X(BoxCollider, INTERNAL_get_size, "VelmoEngine.BoxCollider::INTERNAL_get_size") \
    X(BoxCollider, INTERNAL_set_size, "VelmoEngine.BoxCollider::INTERNAL_set_size") \
    X(SphereCollider, INTERNAL_get_center, "VelmoEngine.SphereCollider::INTERNAL_get_center") \
    X(SphereCollider, get_radius, "VelmoEngine.SphereCollider::get_radius") \
    X(SphereCollider, set_radius, "VelmoEngine.SphereCollider::set_radius")

// Pastes names together: the entry (Rigidbody, get_drag) defines Register_Rigidbody_get_drag,
// which registers the address of Rigidbody_Bind_get_drag. An entry whose function is missing or
// named differently therefore fails to compile.
#define VELMO_PHYSICS_REGISTER(Class, Member, Name) \
    void Register_##Class##_##Member() { xentra_register_internal_call(Name, reinterpret_cast<const void*>(&Class##_Bind_##Member)); }
// The expansion takes the address of each bound function, so it has to stand after all their
// definitions.
VELMO_PHYSICS_CALLS(VELMO_PHYSICS_REGISTER)
#undef VELMO_PHYSICS_REGISTER

namespace
{
// The same list expanded as data, one row per call in list order: 49 rows, with indexes 0 to 48.
// Adding an entry to the list extends both this table and the registration.
const InternalCallBinding kPhysicsCalls[] = {
#define VELMO_PHYSICS_BINDING(Class, Member, Name) { Name, reinterpret_cast<const void*>(&Class##_Bind_##Member) },
    VELMO_PHYSICS_CALLS(VELMO_PHYSICS_BINDING)
#undef VELMO_PHYSICS_BINDING
};
}

namespace
{
// Collision messages reach scripts through the module interface.
ScriptingObjectPtr MakeScriptCollision(const void* record)
{
    // The record arrives as an untyped pointer and is cast unchecked, so whoever calls the
    // installed maker must pass a CollisionRecord. Without a physics module the script gets a null
    // collision.
    PhysicsModule* physics = GetIPhysics();
    return physics ? static_cast<ScriptingObjectPtr>(physics->ConvertCollisionToScript(*static_cast<const CollisionRecord*>(record))) : nullptr;
}
}

// Kept as a function of its own, so the collision maker can be installed without registering the
// calls again.
void InstallPhysicsScriptCollisions()
{
    SetScriptCollisionMaker(&MakeScriptCollision);
}

// Calls every Register_ routine in list order and then installs the collision maker, so one call
// sets up both routes between scripts and physics.
void RegisterPhysicsInternalCalls()
{
#define VELMO_PHYSICS_CALL_REGISTRATION(Class, Member, Name) Register_##Class##_##Member();
    VELMO_PHYSICS_CALLS(VELMO_PHYSICS_CALL_REGISTRATION)
#undef VELMO_PHYSICS_CALL_REGISTRATION
    InstallPhysicsScriptCollisions();
}

// Offers the same names and addresses as a table, for a caller that wants to read the bindings
// without running the registration routines.
InternalCallTable GetPhysicsInternalCallTable() { return MakeInternalCallTable(kPhysicsCalls); }

// Derived from the array's size, so it follows the macro list without a number to keep up to date.
int GetPhysicsInternalCallCount() { return static_cast<int>(sizeof(kPhysicsCalls) / sizeof(kPhysicsCalls[0])); }

const char* GetPhysicsInternalCallName(int index)
{
    // Valid indexes run from 0 to the count minus one; a negative index or one equal to the count
    // gives null and never reads past the table.
    return index >= 0 && index < GetPhysicsInternalCallCount() ? kPhysicsCalls[index].name : nullptr;
}

// ---- the script Collision -------------------------------------------------------------------

namespace
{
// The managed ContactPoint record.
struct ManagedContactPoint
{
    Vector3f point;
    Vector3f normal;
    // Colliders are stored here as instance ids, not references, so filling a contact creates no
    // wrappers. An id of 0 means there is no collider.
    int32_t thisColliderInstanceID;
    int32_t otherColliderInstanceID;
    float separation;
};
// Two vectors of 12 bytes, two ids and a float of 4 bytes each: 24 + 8 + 4 = 36. A change in size
// would shift every element after the first in the managed array.
static_assert(sizeof(ManagedContactPoint) == 36, "ContactPoint is shared with scripts");

// Writes a managed field by name as raw bytes. A name the class does not have is skipped silently,
// so a renamed field keeps its initial value. T must have exactly the size of the managed field,
// because sizeof(T) bytes are copied with no check.
template<class T>
void SetField(ScriptingObjectPtr object, ScriptingClassPtr klass, const char* name, const T& value)
{
    if (ScriptingFieldPtr field = ScriptingClassGetFieldByName(klass, name))
        memcpy(reinterpret_cast<char*>(object) + ScriptingFieldGetOffset(field), &value, sizeof(T));
}

// Lets a contact with no collider be written as id 0, where calling GetInstanceID on null would
// not be possible.
int32_t InstanceIDOf(const Collider* collider) { return collider ? collider->GetInstanceID() : 0; }

// Used for the body and the collider, either of which may be null in a collision record.
ScriptingObjectPtr WrapperOrNull(Object* object) { return object ? GetOrCreateManagedWrapper(object) : nullptr; }
}

ScriptingObjectPtr ConvertCollisionRecordToManaged(const CollisionRecord& record)
{
    // Both classes are found before anything is created, so a failed lookup returns null and
    // leaves no half-filled object.
    ScriptingClassPtr collisionClass = PhysicsClass("Collision");
    ScriptingClassPtr contactClass = PhysicsClass("ContactPoint");
    if (!collisionClass || !contactClass)
        return nullptr;
    ScriptingObjectPtr collision = ScriptingObjectNew(collisionClass);
    if (!collision)
        return nullptr;
    // Side B hears of side A as it is stored; side A of side B, mirrored.
    const bool flipped = record.flipped;
    // The script is told about the other side: it gets B's body and collider normally, and A's
    // when flipped is set.
    Rigidbody* body = flipped ? record.bodyA : record.bodyB;
    Collider* collider = flipped ? record.colliderA : record.colliderB;
    // The sign changes when the record is not flipped, the opposite case from the normals below. A
    // stored (0, -3, 0) is given as (0, 3, 0) unflipped and stays (0, -3, 0) when flipped.
    const Vector3f relativeVelocity = flipped ? record.relativeVelocity : -record.relativeVelocity;

    // Created even when there are no contacts, so the script finds an empty array. If creation
    // fails, the loop is skipped, m_Contacts is set to null and the collision is still returned.
    ScriptingArrayPtr contacts = CreateScriptingArray(contactClass, sizeof(ManagedContactPoint), static_cast<int32_t>(record.contacts.size()));
    if (contacts && !record.contacts.empty())
    {
        ManagedContactPoint* out = static_cast<ManagedContactPoint*>(ScriptingArrayElementPtr(contacts, 0, sizeof(ManagedContactPoint)));
        for (size_t i = 0; i < record.contacts.size(); ++i)
        {
            const ContactNode& node = record.contacts[i];
            out[i].point = node.point;
            // A stored normal of (0, 1, 0) stays as it is for the unflipped side and becomes (0,
            // -1, 0) for the flipped one. The point and the separation are the same from either
            // side.
            out[i].normal = flipped ? -node.normal : node.normal;
            // The two ids swap along with the normal, so "this" names the listener's own collider
            // and "other" names the one it touched.
            out[i].thisColliderInstanceID = InstanceIDOf(flipped ? node.colliderB : node.colliderA);
            out[i].otherColliderInstanceID = InstanceIDOf(flipped ? node.colliderA : node.colliderB);
            out[i].separation = node.separation;
        }
    }
    SetField(collision, collisionClass, "m_Impulse", record.impulse);
    SetField(collision, collisionClass, "m_RelativeVelocity", relativeVelocity);
    // Wrappers are made at this point, and a null body, as for a collider without a rigidbody, is
    // stored as a null reference.
    SetField(collision, collisionClass, "m_Rigidbody", WrapperOrNull(body));
    SetField(collision, collisionClass, "m_Collider", WrapperOrNull(collider));
    SetField(collision, collisionClass, "m_Contacts", contacts);
    return collision;
}
