/*
 * Joint components hold serialized settings, while m_Joint points at the live solver joint made
 * from them. A concrete class's CreateJoint fills its own kind of definition, and
 * CreateSolverJoint in the base accepts any of these through the common JointDefinition type.
 * Teardown goes through the virtual DestroyJoint, whose flag says whether state kept for the next
 * creation should be dropped; OnBodyGoing passes true there for a destroyed body and false for a
 * deactivated one. Animated values take a separate path, RefreshAnimatedProperties, which does
 * nothing unless a class overrides it.
 */
#pragma once
// 2D joint components: the abstract joint with its connected body, break
// thresholds and break-list link; the abstract anchored joint with its two
// anchors and their automatic configuration; and the eight concrete joints,
// each filling one solver joint definition.

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Physics2D/Solver/SolverJoints.h"

class Rigidbody2D;

// Held by value in the hinge, slider and wheel joints and handed out by const reference. To change
// one number, copy the struct, edit the copy and pass it back through SetMotor.
struct JointMotor2D
{
    float m_MotorSpeed = 0.0f;
    float m_MaximumMotorForce = 10000.0f;
    DECLARE_SERIALIZE_NO_PPTR(JointMotor2D)
};

// The default span is 359 - 0 = 359, one short of a full turn in degrees. Only the hinge joint
// uses this struct.
struct JointAngleLimits2D
{
    float m_LowerAngle = 0.0f;
    float m_UpperAngle = 359.0f;
    DECLARE_SERIALIZE_NO_PPTR(JointAngleLimits2D)
};

struct JointTranslationLimits2D
{
    // Both ends default to 0, so the range is a single point until someone sets it.
    float m_LowerTranslation = 0.0f;
    float m_UpperTranslation = 0.0f;
    DECLARE_SERIALIZE_NO_PPTR(JointTranslationLimits2D)
};

struct JointSuspension2D
{
    float m_DampingRatio = 0.7f;
    float m_Frequency = 2.0f;
    // Read in degrees, 90 is the y axis, so an untouched suspension stands upright.
    float m_Angle = 90.0f;
    DECLARE_SERIALIZE_NO_PPTR(JointSuspension2D)
};

// CreateJoint is pure virtual, so this class cannot be instantiated, and neither can
// AnchoredJoint2D, which does not implement it either. A new joint type must supply CreateJoint.
class Joint2D : public Behaviour
{
    DECLARE_OBJECT_CLASS(Joint2D, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    Joint2D(MemLabelId label, ObjectCreationMode mode);
    ~Joint2D() override;

    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Deactivate(int deactivateOperation) override;
    void CleanupBeforeDestroy() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    virtual void CreateJoint() = 0;
    // The hinge, fixed and slider joints override this, and they are the ones with a reference
    // angle to carry over. Pass discard as false when the joint will come back with the same
    // bodies.
    virtual void DestroyJoint(bool discard);
    // After animated properties were written: push them into the live joint.
    virtual void RefreshAnimatedProperties() {}
    // Only TargetJoint2D answers true. Code that maps the solver joint's two bodies back to own
    // and connected has to ask this first.
    virtual bool UsesSwappedBodies() const { return false; }
    // TargetJoint2D answers false: it inherits m_ConnectedRigidBody but has no use for it.
    virtual bool SupportsConnectedBody() const { return true; }

    void ReCreateJoint(bool discard);
    void SetConnectedBody(Rigidbody2D* body);
    Rigidbody2D* GetConnectedBody() const;
    bool GetEnableCollision() const { return m_EnableCollision; }
    void SetEnableCollision(bool enable);
    float GetBreakForce() const { return m_BreakForce; }
    void SetBreakForce(float force);
    float GetBreakTorque() const { return m_BreakTorque; }
    void SetBreakTorque(float torque);
    // A raw pointer to the live solver joint. Don't keep it across DestroyJoint or ReCreateJoint.
    physics2d::b2Joint* GetSolverJoint() const { return m_Joint; }
    Rigidbody2D* GetOwnRigidbody() const;
    // Called when a body the solver joint uses goes away; a body destroyed
    // (not only deactivated) takes what the joint remembered along.
    void OnBodyGoing(bool destroyed) { DestroyJoint(destroyed); }

    // The manager's break list (intrusive).
    Joint2D* m_BreakNext = nullptr;
    // The links live inside the joint, so a joint must leave the list before its memory goes. The
    // back link allows that without walking the list.
    Joint2D* m_BreakPrev = nullptr;
    // The links alone can't tell membership: in a null-terminated list a sole entry has both links
    // null, just like a joint that is in no list.
    bool m_InBreakList = false;

protected:
    // False when the joint or a set connected body is missing or inactive.
    bool CanCreate() const;
    // Takes the definition by non-const reference, so the fields common to all joints can still be
    // written after the subclass has filled its own.
    void CreateSolverJoint(physics2d::JointDefinition& definition);
    physics2d::SolverBody* OwnBody() const;
    physics2d::SolverBody* ConnectedBody() const;
    bool HasConnectedBody() const { return GetConnectedBody() != nullptr; }

    PPtr<Rigidbody2D> m_ConnectedRigidBody;
    bool m_EnableCollision;
    float m_BreakForce;
    float m_BreakTorque;
    bool m_AnchorsConfigured;
    // A plain integer rather than a pointer, so it can outlast the body it stands for without
    // dangling.
    int32_t m_PreviousConnectedBody;
    // Has no initializer, unlike the break-list fields, so the constructor must set it before
    // anything reads it.
    physics2d::b2Joint* m_Joint;
};

// Base of the hinge, fixed, slider, spring, wheel and friction joints. The relative and target
// joints derive from Joint2D directly and share none of the anchor or reference angle state here.
class AnchoredJoint2D : public Joint2D
{
    DECLARE_OBJECT_CLASS(AnchoredJoint2D, Joint2D)
    DECLARE_OBJECT_SERIALIZE()
public:
    AnchoredJoint2D(MemLabelId label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;

    Vector2f GetAnchor() const { return m_Anchor; }
    virtual void SetAnchor(const Vector2f& anchor);
    Vector2f GetConnectedAnchor() const { return m_ConnectedAnchor; }
    virtual void SetConnectedAnchor(const Vector2f& anchor);
    bool GetAutoConfigureConnectedAnchor() const { return m_AutoConfigureConnectedAnchor; }
    void SetAutoConfigureConnectedAnchor(bool value);

    // Returns both anchors through its arguments and is not const, so a call may also change the
    // component. GetAnchorDistance is const and takes such a pair as input.
    void ComputeLocalAnchors(physics2d::Vec2& anchorA, physics2d::Vec2& anchorB);
    float GetAnchorDistance(const physics2d::Vec2& anchorA, const physics2d::Vec2& anchorB) const;

protected:
    // The reference angle of the fixed, hinge and slider joints across re-creation.
    float ReferenceAngle() const;
    // Takes the same kind of discard flag as DestroyJoint. A deactivated body sends false, so the
    // current angle can be kept for the next creation; a destroyed body sends true, and the memory
    // goes with it.
    void RememberReferenceAngle(bool discard, float current);

    Vector2f m_Anchor;
    Vector2f m_ConnectedAnchor;
    bool m_AutoConfigureConnectedAnchor;
    // A separate flag is needed because 0 is a valid angle and can't stand for "nothing
    // remembered".
    bool m_ReferenceAngleRemembered;
    float m_RememberedReferenceAngle;
};

class HingeJoint2D : public AnchoredJoint2D
{
    DECLARE_OBJECT_CLASS(HingeJoint2D, AnchoredJoint2D)
    DECLARE_OBJECT_SERIALIZE()
public:
    HingeJoint2D(MemLabelId label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    void RefreshAnimatedProperties() override;
    void CreateJoint() override;
    void DestroyJoint(bool discard) override;

    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool use);
    const JointMotor2D& GetMotor() const { return m_Motor; }
    void SetMotor(const JointMotor2D& motor);
    bool GetUseLimits() const { return m_UseLimits; }
    void SetUseLimits(bool use);
    const JointAngleLimits2D& GetLimits() const { return m_AngleLimits; }
    void SetLimits(const JointAngleLimits2D& limits);

private:
    JointMotor2D m_Motor;
    JointAngleLimits2D m_AngleLimits;
    // Kept apart from m_Motor, so turning the motor off loses neither its speed nor its force
    // limit.
    bool m_UseMotor;
    bool m_UseLimits;
};

class FixedJoint2D : public AnchoredJoint2D
{
    DECLARE_OBJECT_CLASS(FixedJoint2D, AnchoredJoint2D)
    DECLARE_OBJECT_SERIALIZE()
public:
    FixedJoint2D(MemLabelId label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    void RefreshAnimatedProperties() override;
    void CreateJoint() override;
    void DestroyJoint(bool discard) override;

private:
    float m_DampingRatio;
    float m_Frequency;
};

class SliderJoint2D : public AnchoredJoint2D
{
    DECLARE_OBJECT_CLASS(SliderJoint2D, AnchoredJoint2D)
    DECLARE_OBJECT_SERIALIZE()
public:
    SliderJoint2D(MemLabelId label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    void RefreshAnimatedProperties() override;
    void CreateJoint() override;
    void DestroyJoint(bool discard) override;

    float GetAngle() const { return m_Angle; }
    // Only stores the value. It neither touches a live solver joint nor clears
    // m_AutoConfigureAngle.
    void SetAngle(float degrees) { m_Angle = degrees; }
    bool GetAutoConfigureAngle() const { return m_AutoConfigureAngle; }
    const JointMotor2D& GetMotor() const { return m_Motor; }
    void SetAutoConfigureAngle(bool value) { m_AutoConfigureAngle = value; }
    void SetUseLimits(bool use);
    void SetMotor(const JointMotor2D& motor);
    const JointTranslationLimits2D& GetLimits() const { return m_TranslationLimits; }
    void SetLimits(const JointTranslationLimits2D& limits);

private:
    float m_Angle;
    JointMotor2D m_Motor;
    JointTranslationLimits2D m_TranslationLimits;
    bool m_UseMotor;
    bool m_UseLimits;
    bool m_AutoConfigureAngle;
};

class SpringJoint2D : public AnchoredJoint2D
{
    DECLARE_OBJECT_CLASS(SpringJoint2D, AnchoredJoint2D)
    DECLARE_OBJECT_SERIALIZE()
public:
    SpringJoint2D(MemLabelId label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    void RefreshAnimatedProperties() override;
    void CreateJoint() override;

    float GetDistance() const { return m_Distance; }
    void SetDistance(float distance);
    void SetDampingRatio(float ratio);
    void SetFrequency(float frequency);
    bool GetAutoConfigureDistance() const { return m_AutoConfigureDistance; }
    void SetAutoConfigureDistance(bool value) { m_AutoConfigureDistance = value; }

private:
    float m_Distance;
    float m_DampingRatio;
    float m_Frequency;
    bool m_AutoConfigureDistance;
};

class WheelJoint2D : public AnchoredJoint2D
{
    DECLARE_OBJECT_CLASS(WheelJoint2D, AnchoredJoint2D)
    DECLARE_OBJECT_SERIALIZE()
public:
    WheelJoint2D(MemLabelId label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    void RefreshAnimatedProperties() override;
    void CreateJoint() override;

    void SetUseMotor(bool use);
    const JointMotor2D& GetMotor() const { return m_Motor; }
    void SetMotor(const JointMotor2D& motor);
    const JointSuspension2D& GetSuspension() const { return m_Suspension; }
    // Stores the struct and nothing more, unlike the motor setters, which are defined out of line.
    void SetSuspension(const JointSuspension2D& suspension) { m_Suspension = suspension; }

private:
    JointSuspension2D m_Suspension;
    JointMotor2D m_Motor;
    bool m_UseMotor;
};

class FrictionJoint2D : public AnchoredJoint2D
{
    DECLARE_OBJECT_CLASS(FrictionJoint2D, AnchoredJoint2D)
    DECLARE_OBJECT_SERIALIZE()
public:
    FrictionJoint2D(MemLabelId label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    void RefreshAnimatedProperties() override;
    void CreateJoint() override;

    void SetMaxForce(float force);
    void SetMaxTorque(float torque);

private:
    float m_MaxForce;
    float m_MaxTorque;
};

// Has no anchors: the wanted placement is given as a linear and an angular offset.
class RelativeJoint2D : public Joint2D
{
    DECLARE_OBJECT_CLASS(RelativeJoint2D, Joint2D)
    DECLARE_OBJECT_SERIALIZE()
public:
    RelativeJoint2D(MemLabelId label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    void RefreshAnimatedProperties() override;
    void CreateJoint() override;

    void SetMaxForce(float force);
    void SetAutoConfigureOffset(bool value) { m_AutoConfigureOffset = value; }
    Vector2f GetLinearOffset() const { return m_LinearOffset; }
    void SetLinearOffset(const Vector2f& offset);
    // Degrees.
    float GetAngularOffset() const { return m_AngularOffset; }

private:
    float m_MaxForce;
    float m_MaxTorque;
    float m_CorrectionScale;
    Vector2f m_LinearOffset;
    float m_AngularOffset;
    bool m_AutoConfigureOffset;
};

// Joins one body to a target point instead of to a second body, which is why both body queries
// below are overridden.
class TargetJoint2D : public Joint2D
{
    DECLARE_OBJECT_CLASS(TargetJoint2D, Joint2D)
    DECLARE_OBJECT_SERIALIZE()
public:
    TargetJoint2D(MemLabelId label, ObjectCreationMode mode);
    void Reset() override;
    // A joint added to an object aims where the object stands.
    void ResetFromSiblings() override;
    void CheckConsistency() override;
    void RefreshAnimatedProperties() override;
    void CreateJoint() override;
    bool UsesSwappedBodies() const override { return true; }
    bool SupportsConnectedBody() const override { return false; }

    Vector2f GetTarget() const { return m_Target; }
    void SetTarget(const Vector2f& target);
    void SetAutoConfigureTarget(bool value) { m_AutoConfigureTarget = value; }
    float GetFrequency() const { return m_Frequency; }
    void SetFrequency(float frequency);
    // Unrelated to AnchoredJoint2D::SetAnchor: this class doesn't derive from it, and this setter
    // is non-virtual and only stores.
    void SetAnchor(const Vector2f& anchor) { m_Anchor = anchor; }

private:
    Vector2f m_Anchor;
    Vector2f m_Target;
    float m_MaxForce;
    float m_DampingRatio;
    float m_Frequency;
    bool m_AutoConfigureTarget;
};

void RegisterJoint2DClasses();
