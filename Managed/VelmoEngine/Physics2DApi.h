#pragma once
// The managed 2D physics module ("VelmoEngine.Physics2DModule.dll"): the
// static Physics2D queries and settings, the filter and result records the
// engine reads and fills, the collision report of 2D collision messages, and
// the wrappers of bodies, colliders, joints and effectors. Members forward to
// the 2D physics' internal calls; overloads fill in the declared defaults
// (distance Mathf.Infinity, layer mask DefaultRaycastLayers = -5, depths
// -Mathf.Infinity to Mathf.Infinity, ForceMode2D.Force).

#include <cstdint>

#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Object.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraRegistration.h"

class XentraArray;
class XentraImage;
class XentraString;

namespace VelmoEngine
{
class Collider2D;
class Rigidbody2D;
class Transform;

enum class RigidbodyType2D : int32_t
{
    Dynamic = 0,
    Kinematic = 1,
    Static = 2
};

enum class ForceMode2D : int32_t
{
    Force = 0,
    Impulse = 1
};

// 28 bytes, read by the engine's queries.
struct ContactFilter2D
{
    bool useTriggers;
    bool useLayerMask;
    bool useDepth;
    bool useOutsideDepth;
    bool useNormalAngle;
    bool useOutsideNormalAngle;
    LayerMask layerMask;
    float minDepth;
    float maxDepth;
    float minNormalAngle;
    float maxNormalAngle;

    static constexpr float kNormalAngleUpperLimit = 359.9999f;

    void SetLayerMask(LayerMask mask);
    void SetDepth(float minimum, float maximum);
    ContactFilter2D NoFilter();
    void CheckConsistency();
    static ContactFilter2D CreateLegacyFilter(int32_t layerMask, float minDepth, float maxDepth);
};

// 40 bytes, filled by the engine's queries.
struct RaycastHit2D
{
    Vector2 m_Centroid;
    Vector2 m_Point;
    Vector2 m_Normal;
    float m_Distance;
    float m_Fraction;
    Collider2D* m_Collider;

    Vector2 get_point() { return m_Point; }
    void set_point(Vector2 value) { m_Point = value; }
    Vector2 get_normal() { return m_Normal; }
    float get_distance() { return m_Distance; }
    Collider2D* get_collider() { return m_Collider; }
};

// 56 bytes, filled by the engine's contact query.
struct ContactPoint2D
{
    Vector2 m_Point;
    Vector2 m_Normal;
    Vector2 m_RelativeVelocity;
    float m_Separation;
    float m_NormalImpulse;
    float m_TangentImpulse;
    int32_t m_Collider;
    int32_t m_OtherCollider;
    int32_t m_Rigidbody;
    int32_t m_OtherRigidbody;
    int32_t m_Enabled;

    Vector2 get_point() { return m_Point; }
    Vector2 get_normal() { return m_Normal; }
};

struct JointMotor2D
{
    float m_MotorSpeed;
    float m_MaximumMotorForce;

    float get_motorSpeed() { return m_MotorSpeed; }
    void set_motorSpeed(float value) { m_MotorSpeed = value; }
};

struct JointTranslationLimits2D
{
    float m_LowerTranslation;
    float m_UpperTranslation;

    void set_min(float value) { m_LowerTranslation = value; }
    void set_max(float value) { m_UpperTranslation = value; }
};

// What a 2D collision message carries, made by the engine for each receiver;
// it holds instance ids, so a destroyed party reads as null.
class Collision2D : public XentraObject
{
public:
    int32_t m_Collider = 0;
    int32_t m_OtherCollider = 0;
    int32_t m_Rigidbody = 0;
    int32_t m_OtherRigidbody = 0;
    XentraArray* m_Contacts = nullptr;
    Vector2 m_RelativeVelocity = {0, 0};
    int32_t m_Enabled = 0;

    Collider2D* get_collider();
    Collider2D* get_otherCollider();
    Rigidbody2D* get_rigidbody();
    Transform* get_transform();
    GameObject* get_gameObject();
    Vector2 get_relativeVelocity() { return m_RelativeVelocity; }
    int32_t GetContacts(XentraArray* contacts);
};

class PhysicsMaterial2D : public Object
{
public:
    void Ctor();
};

class Rigidbody2D : public Component
{
public:
    void Ctor() {}
    Vector2 get_position();
    void set_rotation(float value);
    void MovePosition(Vector2 position);
    Vector2 get_velocity();
    void set_velocity(Vector2 value);
    float get_angularVelocity();
    void set_angularVelocity(float value);
    float get_mass();
    void set_mass(float value);
    PhysicsMaterial2D* get_sharedMaterial();
    void set_sharedMaterial(PhysicsMaterial2D* value);
    Vector2 get_centerOfMass();
    void set_centerOfMass(Vector2 value);
    float get_angularDrag();
    void set_angularDrag(float value);
    float get_gravityScale();
    void set_gravityScale(float value);
    RigidbodyType2D get_bodyType();
    void set_bodyType(RigidbodyType2D value);
    bool get_isKinematic() { return get_bodyType() == RigidbodyType2D::Kinematic; }
    void set_isKinematic(bool value);
    bool get_simulated();
    void set_simulated(bool value);
    void AddForce(Vector2 force, ForceMode2D mode);
    void AddForce(Vector2 force) { AddForce(force, ForceMode2D::Force); }
    void AddForceAtPosition(Vector2 force, Vector2 position, ForceMode2D mode);
    void AddTorque(float torque, ForceMode2D mode);
    void AddTorque(float torque) { AddTorque(torque, ForceMode2D::Force); }
};

class Collider2D : public Behaviour
{
public:
    Vector2 get_offset();
    void set_offset(Vector2 value);
    Rigidbody2D* get_attachedRigidbody();
    Bounds get_bounds();
    int32_t Raycast(Vector2 direction, ContactFilter2D contactFilter, XentraArray* results, float distance);
    int32_t Raycast(Vector2 direction, ContactFilter2D contactFilter, XentraArray* results);
    int32_t Raycast(Vector2 direction, XentraArray* results, float distance, int32_t layerMask, float minDepth, float maxDepth);
    int32_t Raycast(Vector2 direction, XentraArray* results, float distance, int32_t layerMask);
};

class BoxCollider2D : public Collider2D
{
public:
    Vector2 get_size();
};

class CapsuleCollider2D : public Collider2D
{
public:
    Vector2 get_size();
};

class CircleCollider2D : public Collider2D
{
public:
    float get_radius();
    void set_radius(float value);
};

class PolygonCollider2D : public Collider2D
{
public:
    XentraArray* get_points();
    void set_points(XentraArray* value);
};

class Joint2D : public Behaviour
{
public:
    Rigidbody2D* get_connectedBody();
    void set_connectedBody(Rigidbody2D* value);
    void set_enableCollision(bool value);
};

class AnchoredJoint2D : public Joint2D
{
public:
    Vector2 get_anchor();
    void set_anchor(Vector2 value);
    Vector2 get_connectedAnchor();
    void set_connectedAnchor(Vector2 value);
    void set_autoConfigureConnectedAnchor(bool value);
};

class FrictionJoint2D : public AnchoredJoint2D
{
public:
    void set_maxForce(float value);
    void set_maxTorque(float value);
};

class HingeJoint2D : public AnchoredJoint2D
{
public:
    bool get_useMotor();
    void set_useMotor(bool value);
    JointMotor2D get_motor();
    void set_motor(JointMotor2D value);
};

class RelativeJoint2D : public Joint2D
{
public:
    void set_maxForce(float value);
    void set_autoConfigureOffset(bool value);
};

class SliderJoint2D : public AnchoredJoint2D
{
public:
    void set_useLimits(bool value);
    void set_limits(JointTranslationLimits2D value);
};

class SpringJoint2D : public AnchoredJoint2D
{
public:
    void set_autoConfigureDistance(bool value);
    float get_distance();
    void set_distance(float value);
    void set_dampingRatio(float value);
    void set_frequency(float value);
};

class TargetJoint2D : public Joint2D
{
public:
    void set_target(Vector2 value);
    float get_frequency();
    void set_frequency(float value);
};

class WheelJoint2D : public AnchoredJoint2D
{
public:
    void set_useMotor(bool value);
    JointMotor2D get_motor();
    void set_motor(JointMotor2D value);
};

class Effector2D : public Behaviour
{
};

class AreaEffector2D : public Effector2D
{
public:
    void set_forceVariation(float value);
};

class Physics2D : public XentraObject
{
public:
    static constexpr int32_t kDefaultRaycastLayers = -5;

    static bool get_queriesHitTriggers();
    static Vector2 get_gravity();
    static void set_gravity(Vector2 value);
    static float get_velocityThreshold();
    static void set_velocityThreshold(float value);
    static float get_maxRotationSpeed();
    static void set_maxRotationSpeed(float value);
    static Collider2D* GetColliderFromInstanceID(int32_t instanceID);
    static Rigidbody2D* GetRigidbodyFromInstanceID(int32_t instanceID);

    static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask, float minDepth, float maxDepth);
    static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask, float minDepth);
    static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask);
    static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance);
    static RaycastHit2D Raycast(Vector2 origin, Vector2 direction);
    static int32_t Raycast(Vector2 origin, Vector2 direction, ContactFilter2D contactFilter, XentraArray* results, float distance);
    static int32_t Raycast(Vector2 origin, Vector2 direction, ContactFilter2D contactFilter, XentraArray* results);
    static int32_t RaycastNonAlloc(Vector2 origin, Vector2 direction, XentraArray* results, float distance, int32_t layerMask, float minDepth,
                                   float maxDepth);
    static int32_t RaycastNonAlloc(Vector2 origin, Vector2 direction, XentraArray* results, float distance);
    static XentraArray* GetRayIntersectionAll(Ray ray, float distance, int32_t layerMask);
    static XentraArray* GetRayIntersectionAll(Ray ray, float distance);
    static XentraArray* GetRayIntersectionAll(Ray ray);
    // Fills the caller's array from its start; the number of hits written.
    static int32_t GetRayIntersectionNonAlloc(Ray ray, XentraArrayRef<RaycastHit2D> results, float distance, int32_t layerMask);
    static XentraArray* OverlapCircleAll(Vector2 point, float radius, int32_t layerMask, float minDepth, float maxDepth);
    static XentraArray* OverlapCircleAll(Vector2 point, float radius, int32_t layerMask);
    static int32_t OverlapCircleNonAlloc(Vector2 point, float radius, XentraArray* results, int32_t layerMask, float minDepth, float maxDepth);
    static int32_t OverlapCircleNonAlloc(Vector2 point, float radius, XentraArray* results, int32_t layerMask);
    static int32_t OverlapCircleWithFilter(Vector2 point, float radius, ContactFilter2D contactFilter, XentraArray* results);
    static int32_t GetContacts(Collider2D* collider1, Collider2D* collider2, ContactFilter2D contactFilter, XentraArray* contacts);
};

static_assert(sizeof(ContactFilter2D) == 28, "a filter crosses as 28 bytes");
static_assert(sizeof(RaycastHit2D) == 40, "a 2D hit crosses as 40 bytes");
static_assert(sizeof(ContactPoint2D) == 56, "a 2D contact point crosses as 56 bytes");
static_assert(sizeof(JointMotor2D) == 8 && sizeof(JointTranslationLimits2D) == 8, "motors and limits cross as 8 bytes");

void RegisterPhysics2DModuleClasses(XentraImage* image);
// Declares "VelmoEngine.Physics2DModule.dll" to the managed runtime.
void DeclarePhysics2DModuleAssembly();
} // namespace VelmoEngine
