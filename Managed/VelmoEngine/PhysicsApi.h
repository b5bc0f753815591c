/*
 * Declares the C++ face of the physics module: value records whose memory layout is shared with
 * the engine, wrapper classes that hold no physics state of their own, and static queries. Inline
 * overloads add one missing argument or unpack a Ray and pass the call on, until it reaches an
 * overload defined in the source file that makes the internal call. Collision is different in that
 * it carries data, and its transform and game object are worked out from the stored body and
 * collider.
 */
#pragma once
// The managed physics module ("VelmoEngine.PhysicsModule.dll"): the static
// Physics queries, the hit and collision records the engine fills, and the
// wrappers of bodies, colliders and joints. Members forward to the 3D
// physics' internal calls; overloads fill in the declared defaults
// (distance Mathf.Infinity, layer mask DefaultRaycastLayers = -5,
// QueryTriggerInteraction.UseGlobal, ForceMode.Force).

#include <cstdint>

#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Object.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraRegistration.h"

// Used only through pointers here, so the full definitions are not needed.
class XentraArray;
class XentraImage;

namespace VelmoEngine
{
// The underlying type is fixed because the value crosses to the engine as a 32-bit integer. The
// numbers are part of that agreement and must not be reordered.
enum class QueryTriggerInteraction : int32_t
{
    UseGlobal = 0,
    Ignore = 1,
    Collide = 2
};

enum class ForceMode : int32_t
{
    Force = 0,
    Impulse = 1,
    VelocityChange = 2,
    // Skips 3 and 4, so the values are not consecutive and must not be used as table indexes.
    Acceleration = 5
};

class Rigidbody;
class Transform;

// Declared ahead because RaycastHit holds a pointer to it, while Collider's own Raycast takes a
// RaycastHit pointer.
class Collider;

// 48 bytes, filled by the engine's queries.
struct RaycastHit
{
    // Order and types fix the layout: 12 + 12 + 4 + 4 + 8 bytes put the collider pointer at offset
    // 40, which is already aligned to 8, and its 8 bytes bring the total to 48. That sum assumes
    // 64-bit pointers.
    Vector3 m_Point;
    Vector3 m_Normal;
    int32_t m_TriangleIndex;
    float m_Distance;
    Vector2 m_Barycentric;
    Collider* m_Collider;

    Vector3 get_point() { return m_Point; }
    Vector3 get_normal() { return m_Normal; }
    float get_distance() { return m_Distance; }
    Collider* get_collider() { return m_Collider; }
};

// 36 bytes.
struct ContactPoint
{
    Vector3 m_Point;
    Vector3 m_Normal;
    // The two colliders are given as instance IDs, not pointers, so a contact cannot be followed
    // to its colliders directly. With the separation the sizes add up to 12 + 12 + 4 + 4 + 4 = 36,
    // without padding.
    int32_t m_ThisColliderInstanceID;
    int32_t m_OtherColliderInstanceID;
    float m_Separation;

    Vector3 get_point() { return m_Point; }
};

// Has no data members: each property is a round trip to the engine, and a getter always asks
// again.
class Rigidbody : public Component
{
public:
    // Nothing to set up on this side, but registration needs a method to bind to the ".ctor"
    // entry.
    void Ctor() {}
    Vector3 get_velocity();
    void set_velocity(Vector3 value);
    Vector3 get_angularVelocity();
    void set_angularVelocity(Vector3 value);
    float get_drag();
    void set_drag(float value);
    float get_angularDrag();
    void set_angularDrag(float value);
    float get_mass();
    void set_mass(float value);
    void set_useGravity(bool value);
    bool get_isKinematic();
    void set_isKinematic(bool value);
    void set_detectCollisions(bool value);
    Vector3 get_position();
    Quaternion get_rotation();
    void AddForce(Vector3 force, ForceMode mode);
    void AddForce(Vector3 force) { AddForce(force, ForceMode::Force); }
    void MovePosition(Vector3 position);
    void MoveRotation(Quaternion rotation);
};

// Base of the specific shapes, holding what applies to all of them. Its Raycast tests this
// collider alone, in contrast to the static queries in Physics.
class Collider : public Component
{
public:
    bool get_enabled();
    void set_enabled(bool value);
    Rigidbody* get_attachedRigidbody();
    void set_isTrigger(bool value);
    Vector3 ClosestPoint(Vector3 position);
    Bounds get_bounds();
    bool Raycast(Ray ray, RaycastHit* hitInfo, float maxDistance);
};

class BoxCollider : public Collider
{
public:
    void set_center(Vector3 value);
    Vector3 get_size();
    void set_size(Vector3 value);
};

class SphereCollider : public Collider
{
public:
    Vector3 get_center();
    float get_radius();
    void set_radius(float value);
};

// Adds nothing to Collider; the separate type lets the runtime tell this shape from the others.
class CapsuleCollider : public Collider
{
};

class MeshCollider : public Collider
{
};

// Holds the settings shared by its derived joints. The connected body and the anchor are
// independent properties, and setting one here does not write the other.
class Joint : public Component
{
public:
    Rigidbody* get_connectedBody();
    void set_connectedBody(Rigidbody* value);
    Vector3 get_connectedAnchor();
    void set_connectedAnchor(Vector3 value);
    void set_autoConfigureConnectedAnchor(bool value);
    void set_breakForce(float value);
};

class HingeJoint : public Joint
{
};

class SpringJoint : public Joint
{
public:
    void set_spring(float value);
    void set_damper(float value);
};

// What a collision message carries, made by the engine for each receiver.
class Collision : public XentraObject
{
public:
    // The initializers give an instance built in C++ zero vectors and null references. In that
    // state get_transform and get_gameObject end in the null reference error, because there is
    // neither a body nor a collider.
    Vector3 m_Impulse = {};
    Vector3 m_RelativeVelocity = {};
    Rigidbody* m_Rigidbody = nullptr;
    Collider* m_Collider = nullptr;
    XentraArray* m_Contacts = nullptr;

    Vector3 get_relativeVelocity() { return m_RelativeVelocity; }
    // Returns the stored reference untested, so it may name a destroyed body. get_transform and
    // get_gameObject make the liveness check themselves.
    Rigidbody* get_rigidbody() { return m_Rigidbody; }
    Collider* get_collider() { return m_Collider; }
    // The array itself, not a copy.
    XentraArray* get_contacts() { return m_Contacts; }
    // Those of the body when it is alive, else of the collider.
    Transform* get_transform();
    GameObject* get_gameObject();
};

class ControllerColliderHit : public XentraObject
{
public:
    Component* m_Controller = nullptr;
};

class Physics : public XentraObject
{
public:
    // In two's complement -5 is every bit set except bit 2 (value 4), so as a layer mask it
    // selects all layers but number 2.
    static constexpr int32_t kDefaultRaycastLayers = -5;

    static Vector3 get_gravity();

    static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask, QueryTriggerInteraction interaction);
    // One step of a chain that adds an argument at a time: Raycast(o, d, 10) calls this form with
    // -5, which calls the five-argument form with UseGlobal, and that one makes the internal call.
    static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask)
    {
        return Raycast(origin, direction, maxDistance, layerMask, QueryTriggerInteraction::UseGlobal);
    }
    static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance) { return Raycast(origin, direction, maxDistance, kDefaultRaycastLayers); }
    static bool Raycast(Vector3 origin, Vector3 direction);
    static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit* hitInfo, float maxDistance, int32_t layerMask,
                        QueryTriggerInteraction interaction);
    static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit* hitInfo, float maxDistance, int32_t layerMask)
    {
        return Raycast(origin, direction, hitInfo, maxDistance, layerMask, QueryTriggerInteraction::UseGlobal);
    }
    // The type of the third argument separates this family from the plain test. A literal 0 there
    // would fit neither a float nor a pointer better, so pass 0.0f or a real pointer.
    static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit* hitInfo, float maxDistance)
    {
        return Raycast(origin, direction, hitInfo, maxDistance, kDefaultRaycastLayers);
    }
    static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit* hitInfo);
    // Here the Ray forms join the Vector3 ones, so both give the same result for the same ray. The
    // ray's members are passed on as they are, without normalizing the direction.
    static bool Raycast(Ray ray, float maxDistance, int32_t layerMask, QueryTriggerInteraction interaction)
    {
        return Raycast(ray.m_Origin, ray.m_Direction, maxDistance, layerMask, interaction);
    }
    static bool Raycast(Ray ray, RaycastHit* hitInfo, float maxDistance, int32_t layerMask, QueryTriggerInteraction interaction)
    {
        return Raycast(ray.m_Origin, ray.m_Direction, hitInfo, maxDistance, layerMask, interaction);
    }
    static bool Raycast(Ray ray, RaycastHit* hitInfo, float maxDistance)
    {
        return Raycast(ray, hitInfo, maxDistance, kDefaultRaycastLayers, QueryTriggerInteraction::UseGlobal);
    }
    static bool Raycast(Ray ray, RaycastHit* hitInfo, float maxDistance, int32_t layerMask)
    {
        return Raycast(ray, hitInfo, maxDistance, layerMask, QueryTriggerInteraction::UseGlobal);
    }
    static bool Raycast(Ray ray, float maxDistance, int32_t layerMask)
    {
        return Raycast(ray, maxDistance, layerMask, QueryTriggerInteraction::UseGlobal);
    }
    static bool Raycast(Ray ray, float maxDistance) { return Raycast(ray, maxDistance, kDefaultRaycastLayers); }
    static bool Raycast(Ray ray, RaycastHit* hitInfo);
    static bool Raycast(Ray ray);

    static XentraArray* RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask, QueryTriggerInteraction interaction);
    static XentraArray* RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask)
    {
        return RaycastAll(origin, direction, maxDistance, layerMask, QueryTriggerInteraction::UseGlobal);
    }
    static XentraArray* RaycastAll(Vector3 origin, Vector3 direction, float maxDistance)
    {
        return RaycastAll(origin, direction, maxDistance, kDefaultRaycastLayers);
    }
    static XentraArray* RaycastAll(Vector3 origin, Vector3 direction);
    // Joins the origin and direction form in the same way, so only that form needs an internal
    // call.
    static XentraArray* RaycastAll(Ray ray, float maxDistance, int32_t layerMask, QueryTriggerInteraction interaction)
    {
        return RaycastAll(ray.m_Origin, ray.m_Direction, maxDistance, layerMask, interaction);
    }
    static XentraArray* RaycastAll(Ray ray, float maxDistance, int32_t layerMask)
    {
        return RaycastAll(ray, maxDistance, layerMask, QueryTriggerInteraction::UseGlobal);
    }
    static XentraArray* RaycastAll(Ray ray, float maxDistance) { return RaycastAll(ray, maxDistance, kDefaultRaycastLayers); }
    static XentraArray* RaycastAll(Ray ray);
    // Fills the caller's array from its start; the number of hits written.
    static int32_t RaycastNonAlloc(Ray ray, XentraArrayRef<RaycastHit> results, float maxDistance, int32_t layerMask);

    // The radius comes before the hit record and the distance after it. No overload leaves the
    // distance out, so a caller wanting no limit has to pass infinity.
    static bool SphereCast(Ray ray, float radius, RaycastHit* hitInfo, float maxDistance, int32_t layerMask, QueryTriggerInteraction interaction);
    static bool SphereCast(Ray ray, float radius, RaycastHit* hitInfo, float maxDistance, int32_t layerMask)
    {
        return SphereCast(ray, radius, hitInfo, maxDistance, layerMask, QueryTriggerInteraction::UseGlobal);
    }
    static bool SphereCast(Ray ray, float radius, RaycastHit* hitInfo, float maxDistance)
    {
        return SphereCast(ray, radius, hitInfo, maxDistance, kDefaultRaycastLayers);
    }
    static XentraArray* CapsuleCastAll(Vector3 point1, Vector3 point2, float radius, Vector3 direction, float maxDistance, int32_t layerMask,
                                       QueryTriggerInteraction interaction);
    static XentraArray* SphereCastAll(Ray ray, float radius, float maxDistance, int32_t layerMask, QueryTriggerInteraction interaction)
    {
        // Both capsule ends are the ray's origin, which reduces the capsule to a sphere. The
        // single-hit SphereCast uses the same idea with its own internal call.
        return CapsuleCastAll(ray.m_Origin, ray.m_Origin, radius, ray.m_Direction, maxDistance, layerMask, interaction);
    }
    static XentraArray* SphereCastAll(Ray ray, float radius, float maxDistance, int32_t layerMask)
    {
        return SphereCastAll(ray, radius, maxDistance, layerMask, QueryTriggerInteraction::UseGlobal);
    }
    static int32_t OverlapSphereNonAlloc(Vector3 position, float radius, XentraArray* results, int32_t layerMask,
                                         QueryTriggerInteraction interaction);
    static int32_t OverlapSphereNonAlloc(Vector3 position, float radius, XentraArray* results, int32_t layerMask)
    {
        return OverlapSphereNonAlloc(position, radius, results, layerMask, QueryTriggerInteraction::UseGlobal);
    }
    static void IgnoreCollision(Collider* collider1, Collider* collider2, bool ignore);
    // The short form means ignore; undoing it takes the three-argument form with false.
    static void IgnoreCollision(Collider* collider1, Collider* collider2) { IgnoreCollision(collider1, collider2, true); }
};

// Stops the build if a changed field, type or pointer size alters the record, since the engine
// would otherwise write at the wrong offsets.
static_assert(sizeof(RaycastHit) == 48, "a hit crosses as 48 bytes");
static_assert(sizeof(ContactPoint) == 36, "a contact point crosses as 36 bytes");

void RegisterPhysicsModuleClasses(XentraImage* image);
// Declares "VelmoEngine.PhysicsModule.dll" to the managed runtime.
void DeclarePhysicsModuleAssembly();
} // namespace VelmoEngine
