#pragma once
// Rigid bodies: one dynamic kit actor per body that gathers the colliders of
// its game object and the children below it, moved by the simulation (or by
// its transform when kinematic), with forces, velocities, constraints and
// interpolation.

#include <cstdint>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

class Transform;

enum RigidbodyConstraints
{
    kFreezePositionX = 2,
    kFreezePositionY = 4,
    kFreezePositionZ = 8,
    kFreezeRotationX = 16,
    kFreezeRotationY = 32,
    kFreezeRotationZ = 64,
    kFreezePosition = 14,
    kFreezeRotation = 112
};

enum ForceMode
{
    kForceModeForce = 0,
    kForceModeImpulse = 1,
    kForceModeVelocityChange = 2,
    kForceModeAcceleration = 5
};

struct BodyColliderLink;

class Rigidbody : public Velmo::Component
{
    DECLARE_OBJECT_CLASS(Rigidbody, Velmo::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    Rigidbody(MemLabelId label, ObjectCreationMode mode);
    ~Rigidbody() override;

    void Reset() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Deactivate(int deactivateOperation) override;
    void CleanupBeforeDestroy() override;
    void SupportedMessagesChanged(int mask) override;
    void CheckConsistency() override;

    // The kit actor: made at the first awake, kept outside the kit scene
    // while the game object is inactive, released before destruction.
    physkit::KitMovingBody* GetActor() const { return m_Actor; }
    physkit::KitActor* GetKitActor() const { return reinterpret_cast<physkit::KitActor*>(m_Actor); }
    // Creates the actor, or re-creates it when only its place in the scene
    // changes: the new actor takes the old one's velocities and settings,
    // and the colliders put their shapes back through their own creation.
    bool CreateActor(bool addToScene = true);
    bool IsInScene() const { return m_InScene; }
    // The actor's colliders lose their shapes; with moveColliders the active
    // ones attach elsewhere (a body higher up, or their own static actor).
    void ReleaseActor(bool moveColliders);
    Transform& GetTransform() const;

    // The kit actor's values (the fields without an actor): a value the
    // kit refused is not reported as set.
    float GetMass() const;
    void SetMass(float mass);
    float GetDrag() const;
    void SetDrag(float drag);
    float GetAngularDrag() const;
    void SetAngularDrag(float drag);
    bool GetUseGravity() const { return m_UseGravity; }
    void SetUseGravity(bool use);
    bool GetIsKinematic() const { return m_IsKinematic; }
    // A change rebuilds the colliders of the kinematic-dependent list.
    void SetIsKinematic(bool kinematic);
    // Links a collider whose shape depends on the kinematic state (at the
    // head, leaving any earlier list).
    void AttachColliderNode(BodyColliderLink& link);
    int GetInterpolation() const { return m_Interpolate; }
    void SetInterpolation(int mode);
    int GetConstraints() const { return m_Constraints; }
    void SetConstraints(int constraints);
    int GetCollisionDetectionMode() const { return m_CollisionDetection; }
    void SetCollisionDetectionMode(int mode);
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    void SetDetectCollisions(bool detect);

    Vector3f GetVelocity();
    void SetVelocity(const Vector3f& velocity);
    Vector3f GetAngularVelocity();
    void SetAngularVelocity(const Vector3f& velocity);
    void AddForce(const Vector3f& force, int mode);
    void AddTorque(const Vector3f& torque, int mode);
    void AddForceAtPosition(const Vector3f& force, const Vector3f& position, int mode);
    bool IsSleeping();
    void WakeUp();
    void Sleep();
    void MovePosition(const Vector3f& position);
    // Teleports.
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    void MoveRotation(const Quaternionf& rotation);
    Vector3f GetPosition();
    Quaternionf GetRotation();
    void GetGlobalPose(Vector3f& position, Quaternionf& rotation) const;

    // Kit side.
    void SyncTransformToActor(bool teleport);
    void TeleportToTransform();
    void ApplyConstraints();
    void UpdateMassDistribution();
    void UpdateShapeReportBits();
    bool GetKinematicTargetFromTransform() const { return m_KinematicTargetFromTransform; }
    RigidbodyInterpolationRecord& GetInterpolationRecord() { return m_InterpolationRecord; }
    int GetTransformDepth() const;
    const RigidbodyOrderNode& GetOrderNode() const { return m_OrderNode; }
    // The animator's root motion: a kinematic body moves by it, a simulated
    // one takes it as velocity, keeping the gravity weight's share of its
    // own vertical velocity and gravity.
    void OnAnimatorMoveBuiltin(struct BuiltinRootMotionData& record);

private:
    void ApplySettingsToActor();
    void ApplyManagerDefaults();
    void UpdateInterpolationLink();
    void AttachColliders();
    void UnlinkOrder();

    float m_Mass;
    float m_Drag;
    float m_AngularDrag;
    bool m_UseGravity;
    bool m_IsKinematic;
    uint8_t m_Interpolate;
    int32_t m_Constraints;
    int32_t m_CollisionDetection;
    // The mode last pushed to the kit actor and its shapes: pushing it again
    // would have the kit filter every pair of the body anew.
    int32_t m_AppliedDetection = 0;
    bool m_DetectCollisions;
    bool m_KinematicTargetFromTransform;
    physkit::KitMovingBody* m_Actor;
    bool m_InScene = false;
    BodyColliderLink* m_KinematicColliders = nullptr;
    RigidbodyInterpolationRecord m_InterpolationRecord;
    RigidbodyOrderNode m_OrderNode;
};

void RegisterRigidbodyClass();
// The handler of "OnAnimatorMoveBuiltin" (after the message identifiers are
// registered).
void RegisterRigidbodyMessages();
