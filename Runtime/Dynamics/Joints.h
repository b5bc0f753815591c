/*
 * Declares joint components that keep their settings as plain fields beside one raw kit joint
 * pointer. The inline getters read the stored fields, so they answer without asking the kit; the
 * setters are compiled elsewhere. Joint is abstract: HingeJoint and SpringJoint each supply
 * Create, and share the protected frame, anchor and body helpers with each other through the base.
 * Which kit joint a hinge needs follows from its use flags through UsesD6.
 */
#pragma once
// Joints: a component that connects its game object's rigid body to a
// second body (or to the world) through one kit joint, with anchors, axes,
// break force and torque; the hinge joint (kit revolute joint, or a D6 joint
// when only its spring is used) and the spring joint (kit distance joint).

#include <cstdint>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

class Rigidbody;
class Transform;

struct JointSpring
{
    float spring = 0, damper = 0, targetPosition = 0;
    DECLARE_SERIALIZE_NO_PPTR(JointSpring)
};

struct JointMotor
{
    float targetVelocity = 0, force = 0;
    // An int32_t instead of a bool keeps the struct at three four-byte fields with no padding.
    int32_t freeSpin = 0;
    DECLARE_SERIALIZE_NO_PPTR(JointMotor)
};

struct JointLimits
{
    // The two ends are in degrees and KitLimit turns them into radians, so a max of 90 becomes
    // about 1.571. A default object has both ends at 0, a range of no width.
    float min = 0, max = 0, bounciness = 0, bounceMinVelocity = 0.2f, contactDistance = 0;
    DECLARE_SERIALIZE_NO_PPTR(JointLimits)
};

class Joint : public Velmo::Component
{
    DECLARE_OBJECT_CLASS(Joint, Velmo::Component)
public:
    Joint(MemLabelId label, ObjectCreationMode mode);
    ~Joint() override;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CleanupBeforeDestroy() override;
    void Deactivate(int deactivateOperation) override;
    void Reset() override;
    void CheckConsistency() override;

    Rigidbody* GetConnectedBody() const;
    void SetConnectedBody(Rigidbody* body);
    // Returns a reference into the component, so copy the value if it must outlast a later
    // SetAnchor.
    const Vector3f& GetAnchor() const { return m_Anchor; }
    void SetAnchor(const Vector3f& anchor);
    const Vector3f& GetAxis() const { return m_Axis; }
    void SetAxis(const Vector3f& axis);
    const Vector3f& GetConnectedAnchor() const { return m_ConnectedAnchor; }
    void SetConnectedAnchor(const Vector3f& anchor);
    bool GetAutoConfigureConnectedAnchor() const { return m_AutoConfigureConnectedAnchor; }
    void SetAutoConfigureConnectedAnchor(bool value);
    float GetBreakForce() const { return m_BreakForce; }
    void SetBreakForce(float force);
    float GetBreakTorque() const { return m_BreakTorque; }
    void SetBreakTorque(float torque);
    bool GetEnableCollision() const { return m_EnableCollision; }
    void SetEnableCollision(bool enable);
    bool GetEnablePreprocessing() const { return m_EnablePreprocessing; }
    void SetEnablePreprocessing(bool enable);
    float GetMassScale() const { return m_MassScale; }
    void SetMassScale(float scale);
    float GetConnectedMassScale() const { return m_ConnectedMassScale; }
    void SetConnectedMassScale(float scale);
    // The linear force the kit joint applied in the last step.
    Vector3f GetCurrentForce() const;
    physkit::KitJoint* GetKitJoint() const { return m_Joint; }
    bool IsBroken() const;

    // Pure virtual because only the derived class knows which kind of kit joint its settings call
    // for.
    virtual void Create() = 0;
    void DestroyKitJoint();

protected:
    // A derived Transfer can place fields of its own between the two parts. The order of these
    // calls sets the order of the serialized fields, so moving one changes the data layout.
    template<class TransferFunction>
    void TransferPartA(TransferFunction& transfer, bool withAxis);
    template<class TransferFunction>
    void TransferPartB(TransferFunction& transfer);
    void SetupFrames(int flags);
    void FinalizeCreate();
    void ApplyFrameChange(int flags);
    void CalculateGlobalAnchorAndAxes(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const;
    Vector3f GetConnectedAnchorWorld();
    Rigidbody* GetOwnBody() const;
    void WakeBodies();

    // Held by instance ID, not by address: the lookup can give null, and ID 0 means no second
    // body.
    PPtr<Rigidbody> m_ConnectedBody;
    Vector3f m_Anchor;
    Vector3f m_Axis;
    bool m_AutoConfigureConnectedAnchor;
    Vector3f m_ConnectedAnchor;
    float m_BreakForce;
    float m_BreakTorque;
    bool m_EnableCollision;
    bool m_EnablePreprocessing;
    float m_MassScale;
    float m_ConnectedMassScale;
    physkit::KitJoint* m_Joint;
    bool m_FramesDirty;
};

class HingeJoint : public Joint
{
    DECLARE_OBJECT_CLASS(HingeJoint, Joint)
    DECLARE_OBJECT_SERIALIZE()
public:
    HingeJoint(MemLabelId label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    void Create() override;
    void SetUseLimits(bool use);
    void SetLimits(const JointLimits& limits);
    void SetUseSpring(bool use);
    void SetSpring(const JointSpring& spring);
    void SetUseMotor(bool use);
    void SetMotor(const JointMotor& motor);
    const JointLimits& GetLimits() const { return m_Limits; }
    // The motor wins over the spring: spring alone gives true, spring with motor gives false, and
    // so does neither. The answer is worked out from the flags on each call, so flipping either
    // flag can change it while a kit joint of the other kind still exists.
    bool UsesD6() const { return m_UseSpring && !m_UseMotor; }
    // The kit limit from the limits in degrees: the angles in radians, the
    // bounce and the distance from either end at which it starts to act.
    static physkit::KitAngularLimit KitLimit(const JointLimits& limits);

private:
    // Each use flag is stored apart from its values, so a feature can be switched off and on
    // without giving up its settings.
    bool m_UseSpring;
    JointSpring m_Spring;
    bool m_UseMotor;
    JointMotor m_Motor;
    bool m_UseLimits;
    JointLimits m_Limits;
};

class SpringJoint : public Joint
{
    DECLARE_OBJECT_CLASS(SpringJoint, Joint)
    DECLARE_OBJECT_SERIALIZE()
public:
    SpringJoint(MemLabelId label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    void Create() override;
    void SetSpring(float spring);
    void SetDamper(float damper);
    void SetMinDistance(float distance);
    void SetMaxDistance(float distance);
    float GetSpring() const { return m_Spring; }
    float GetDamper() const { return m_Damper; }

private:
    float m_Spring;
    float m_Damper;
    float m_MinDistance;
    float m_MaxDistance;
    float m_Tolerance;
};

void RegisterJointClasses();
