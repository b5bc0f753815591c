#pragma once
// The 2D rigid body: one solver body per component, with body types, mass
// rules, drags, gravity scale, constraints (rotation freeze and the position
// freeze through wheel joints to the ground body), forces, moves and the
// pose history used for interpolation.

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Solver/SolverBody.h"

class Transform;
class Collider2D;
struct BuiltinRootMotionData;
namespace physics2d
{
class b2Joint;
}

enum RigidbodyType2D { kRigidbodyDynamic = 0, kRigidbodyKinematic = 1, kRigidbodyStatic = 2 };
enum RigidbodyConstraints2D { kFreezePositionX2D = 1, kFreezePositionY2D = 2, kFreezeRotation2D = 4 };
enum ForceMode2D { kForceMode2DForce = 0, kForceMode2DImpulse = 1 };
enum RigidbodyInterpolation2D { kInterpolateNone = 0, kInterpolate = 1, kExtrapolate = 2 };

struct Pose2DRecord
{
    Vector2f position;
    float angle = 0.0f; // radians
};

class Rigidbody2D : public Velmo::Component, public physics2d::SolverBodyOwner
{
    DECLARE_OBJECT_CLASS(Rigidbody2D, Velmo::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    Rigidbody2D(MemLabelId label, ObjectCreationMode mode);
    ~Rigidbody2D() override;

    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Deactivate(int deactivateOperation) override;
    void CleanupBeforeDestroy() override;

    physics2d::SolverBody* GetBody() const { return m_Body; }
    void CreateBody();
    // The deactivation operation says why: 1 the component and 2 its game
    // object are about to be destroyed, 0 the object is deactivated.
    void DestroyBody(int deactivateOperation);
    Transform& GetTransform() const;
    int GetTransformDepth() const;

    int GetBodyType() const { return m_BodyType; }
    // A change (or force) rebuilds the shapes, resets the poses and ends pending moves.
    void SetBodyType(int type, bool force = false);
    bool GetSimulated() const { return m_Simulated; }
    // Switches the body in and out of the simulation; nothing is created or destroyed.
    void SetSimulated(bool simulated, bool resetPoses = true);
    bool GetUseFullKinematicContacts() const { return m_UseFullKinematicContacts; }
    void SetUseFullKinematicContacts(bool value);
    bool GetUseAutoMass() const { return m_UseAutoMass; }
    void SetUseAutoMass(bool value);
    float GetMass() const { return m_Mass; }
    void SetMass(float mass);
    float GetDrag() const { return m_LinearDrag; }
    void SetDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float drag);
    float GetGravityScale() const { return m_GravityScale; }
    void SetGravityScale(float scale);
    int32_t GetMaterial() const { return m_Material.GetInstanceID(); }
    void SetMaterial(int32_t materialInstanceID);
    int GetInterpolation() const { return m_Interpolate; }
    void SetInterpolation(int mode) { m_Interpolate = mode < 0 || mode > 2 ? 0 : mode; }
    int GetSleepingMode() const { return m_SleepingMode; }
    void SetSleepingMode(int mode);
    int GetCollisionDetection() const { return m_CollisionDetection; }
    void SetCollisionDetection(int mode);
    int GetConstraints() const { return m_Constraints; }
    void SetConstraints(int constraints);

    Vector2f GetVelocity() const;
    void SetVelocity(const Vector2f& velocity);
    float GetAngularVelocity() const; // degrees per second
    void SetAngularVelocity(float degreesPerSecond);
    Vector2f GetPosition() const;
    float GetRotation() const; // degrees
    void SetPosition(const Vector2f& position);
    void SetRotation(float degrees);
    // The body travels to the target during the next step; the velocity it
    // had (or one set meanwhile) applies again after it.
    void MovePosition(const Vector2f& position);
    void MoveRotation(float degrees);
    void AddForce(const Vector2f& force, int mode);
    void AddForceAtPosition(const Vector2f& force, const Vector2f& position, int mode);
    // Torque in the solver's units.
    void AddTorque(float torque, int mode);
    bool IsAwake() const;
    // Without a body (its object inactive) nothing sleeps.
    bool IsSleeping() const { return m_Body && !IsAwake(); }
    void WakeUp();
    void Sleep();
    float GetInertia() const;
    Vector2f GetWorldCenterOfMass() const;
    // The centre of mass in the body's frame: (0, 0) without a body or for a static one.
    Vector2f GetCenterOfMass() const;
    // With a body only: the given local centre replaces the colliders' own.
    void SetCenterOfMass(const Vector2f& center);
    // The colliders whose fixtures are on the body, each once, by address.
    int GetAttachedColliders(std::vector<Collider2D*>& out) const;
    // Root motion of an animator on the same object.
    void ApplyAnimatorMove(BuiltinRootMotionData& record);

    // Manager side.
    // What a transform synchronisation saw change on this body's transform;
    // animated: the animation system wrote it.
    struct TransformChange
    {
        bool position = false, rotation = false, scale = false, animated = false;
    };
    void SyncTransformToBody(const TransformChange& change);
    // The pose the body and its transform agreed on last (a write-back, a
    // follow or a synchronisation).
    void RecordPose(const Vector2f& position, float angle);
    // The kinematic child of an awake body follows its transform.
    void FollowTransform();
    // A body whose pose went infinite or NaN starts again at the origin.
    void ResetInvalidPose();
    void RestoreLinearAfterMove();
    void RestoreAngularAfterMove();
    void FinishPendingMoves()
    {
        RestoreLinearAfterMove();
        RestoreAngularAfterMove();
    }
    // The nearest ancestor's body, or null (none, or this body is static).
    Rigidbody2D* GetParentBody() const;
    void FindParentBody(const Rigidbody2D* skip);
    Pose2DRecord& GetPreviousPose() { return m_PreviousPose; }
    Pose2DRecord& GetCurrentPose() { return m_CurrentPose; }
    const Pose2DRecord& GetLastTransformPose() const { return m_LastTransformPose; }
    bool HasPreviousPose() const { return m_PreviousPoseValid; }
    void SetPreviousPoseValid(bool valid) { m_PreviousPoseValid = valid; }
    void RefreshColliders();
    void RefreshColliderContacts();
    void InvalidateContacts();
    void UpdateConstraintJoints(bool removeOnly);

    // Solver callbacks.
    bool UsesAutoMass() const override { return m_UseAutoMass; }
    float GetOwnerMass() const override { return m_Mass; }
    void SetAutoMassResult(float mass) override { m_Mass = mass; }
    bool GetExplicitCenterOfMass(physics2d::Vec2& center) const override;
    void OnBodyMassUpdated(physics2d::SolverBody* body) override;

    static void InitializeClass();

private:
    void ApplySettingsToBody(AwakeFromLoadMode mode);
    void ResetPosesToBody();
    void RecreateAttachedJoints();
    void ForNearestChildBodies(const Rigidbody2D* skip);
    static int SolverKind(int bodyType);
    bool RefuseOnStatic(const char* what) const;
    float FixedStep() const;

    int32_t m_BodyType;
    bool m_Simulated;
    bool m_UseFullKinematicContacts;
    bool m_UseAutoMass;
    float m_Mass;
    float m_LinearDrag;
    float m_AngularDrag;
    float m_GravityScale;
    PPtr<PhysicsMaterial2D> m_Material;
    int32_t m_Interpolate;
    int32_t m_SleepingMode;
    int32_t m_CollisionDetection;
    int32_t m_Constraints;

    physics2d::SolverBody* m_Body;
    physics2d::b2Joint* m_FreezeJoints[2];
    // Held by id: an ancestor may go away without telling this body.
    int32_t m_ParentBodyID;
    bool m_LinearMovePending;
    bool m_AngularMovePending;
    Vector2f m_SavedVelocity;
    float m_SavedAngularVelocity; // radians per second
    Pose2DRecord m_PreviousPose;
    Pose2DRecord m_CurrentPose;
    Pose2DRecord m_LastTransformPose;
    bool m_PreviousPoseValid;
    bool m_HasCustomCenterOfMass;
    Vector2f m_CustomCenterOfMass;
};

// The angle about z of a rotation (twice atan2(z, w), negated quaternion when w < 0).
float ZAngleOf(const Quaternionf& q);
void RegisterRigidbody2DClass();
