#pragma once
// Joints of the 2D solver: the shared base and the eight kinds (revolute,
// prismatic, distance, target, wheel, weld, friction and motor).

#include "Runtime/Physics2D/Solver/SolverContact.h"

namespace physics2d
{
enum JointKind : int32_t
{
    kUnknownJoint = 0,
    kRevoluteJoint = 1,
    kPrismaticJoint = 2,
    kDistanceJoint = 3,
    kMouseJoint = 5,
    kWheelJoint = 7,
    kWeldJoint = 8,
    kFrictionJoint = 9,
    kMotorJoint = 11
};

struct JointDefinition
{
    int32_t kind = kUnknownJoint;
    void* userData = nullptr;
    SolverBody* bodyA = nullptr;
    SolverBody* bodyB = nullptr;
    bool collideConnected = false;
};

struct b2RevoluteJointDef : JointDefinition
{
    b2RevoluteJointDef() { kind = kRevoluteJoint; }
    Vec2 localAnchorA, localAnchorB;
    float referenceAngle = 0.0f;
    bool enableLimit = false;
    float lowerAngle = 0.0f, upperAngle = 0.0f;
    bool enableMotor = false;
    float motorSpeed = 0.0f;
    float maxMotorTorque = 0.0f;
};

struct b2PrismaticJointDef : JointDefinition
{
    b2PrismaticJointDef() { kind = kPrismaticJoint; }
    Vec2 localAnchorA, localAnchorB;
    Vec2 localAxisA{1.0f, 0.0f};
    float referenceAngle = 0.0f;
    bool enableLimit = false;
    float lowerTranslation = 0.0f, upperTranslation = 0.0f;
    bool enableMotor = false;
    float maxMotorForce = 0.0f;
    float motorSpeed = 0.0f;
};

struct b2DistanceJointDef : JointDefinition
{
    b2DistanceJointDef() { kind = kDistanceJoint; }
    Vec2 localAnchorA, localAnchorB;
    float length = 1.0f;
    float frequencyHz = 0.0f;
    float dampingRatio = 0.0f;
};

struct MouseJointDefinition : JointDefinition
{
    MouseJointDefinition() { kind = kMouseJoint; }
    Vec2 target;
    Vec2 localAnchorB;
    float maxForce = 0.0f;
    float frequencyHz = 5.0f;
    float dampingRatio = 0.7f;
};

struct b2WheelJointDef : JointDefinition
{
    b2WheelJointDef() { kind = kWheelJoint; }
    Vec2 localAnchorA, localAnchorB;
    Vec2 localAxisA{1.0f, 0.0f};
    bool enableMotor = false;
    float maxMotorTorque = 0.0f;
    float motorSpeed = 0.0f;
    float frequencyHz = 2.0f;
    float dampingRatio = 0.7f;
};
void InitializeWheelDefinition(b2WheelJointDef& def, SolverBody* bodyA, SolverBody* bodyB, const Vec2& anchor, const Vec2& axis);

struct b2WeldJointDef : JointDefinition
{
    b2WeldJointDef() { kind = kWeldJoint; }
    Vec2 localAnchorA, localAnchorB;
    float referenceAngle = 0.0f;
    float frequencyHz = 0.0f;
    float dampingRatio = 0.0f;
};

struct b2FrictionJointDef : JointDefinition
{
    b2FrictionJointDef() { kind = kFrictionJoint; }
    Vec2 localAnchorA, localAnchorB;
    float maxForce = 0.0f;
    float maxTorque = 0.0f;
};

struct b2MotorJointDef : JointDefinition
{
    b2MotorJointDef() { kind = kMotorJoint; }
    Vec2 linearOffset;
    float angularOffset = 0.0f;
    float maxForce = 1.0f;
    float maxTorque = 1.0f;
    float correctionFactor = 0.3f;
};

class b2Joint
{
public:
    explicit b2Joint(const JointDefinition& def);
    virtual Vec2 AnchorA() const = 0;
    virtual Vec2 AnchorB() const = 0;
    virtual Vec2 ReactionForce(float inv_dt) const = 0;
    virtual float ReactionTorque(float inv_dt) const = 0;
    virtual void Dump() {}
    virtual void MoveOrigin(const Vec2&) {}
    virtual ~b2Joint() = default;
    virtual void PrepareVelocitySolve(const SolverData& data) = 0;
    virtual void SolveVelocity(const SolverData& data) = 0;
    virtual bool SolvePosition(const SolverData& data) = 0;

    int32_t GetKind() const { return m_Kind; }
    SolverBody* GetBodyA() const { return m_BodyA; }
    SolverBody* GetBodyB() const { return m_BodyB; }
    b2Joint* GetNext() const { return m_Next; }
    void* GetUserData() const { return m_UserData; }
    bool GetCollideConnected() const { return m_CollideConnected; }

    int32_t m_Kind;
    b2Joint* m_Prev;
    b2Joint* m_Next;
    JointEdge m_EdgeA;
    JointEdge m_EdgeB;
    SolverBody* m_BodyA;
    SolverBody* m_BodyB;
    int32_t m_Index;
    bool m_IslandFlag;
    bool m_CollideConnected;
    void* m_UserData;

protected:
    // Solver cache shared by the kinds.
    int32_t m_IndexA = 0, m_IndexB = 0;
    Vec2 m_LocalCenterA, m_LocalCenterB;
    float m_InvMassA = 0.0f, m_InvMassB = 0.0f;
    float m_InvIA = 0.0f, m_InvIB = 0.0f;
    void CacheBodies();
};

b2Joint* MakeJointFromDefinition(const JointDefinition* def, SmallBlockAllocator* allocator);
void FreeJointObject(b2Joint* joint, SmallBlockAllocator* allocator);

class b2RevoluteJoint : public b2Joint
{
public:
    explicit b2RevoluteJoint(const b2RevoluteJointDef& def);
    Vec2 AnchorA() const override;
    Vec2 AnchorB() const override;
    Vec2 ReactionForce(float inv_dt) const override { return inv_dt * Vec2(m_Impulse.x, m_Impulse.y); }
    float ReactionTorque(float inv_dt) const override { return inv_dt * m_Impulse.z; }
    void PrepareVelocitySolve(const SolverData& data) override;
    void SolveVelocity(const SolverData& data) override;
    bool SolvePosition(const SolverData& data) override;

    void EnableMotor(bool flag);
    void SetMotorSpeed(float speed);
    void SetMaxMotorTorque(float torque);
    void EnableLimit(bool flag);
    void SetLimits(float lower, float upper);
    float GetJointAngle() const;
    float GetMotorImpulse() const { return m_MotorImpulse; }
    int32_t GetLimitState() const { return m_LimitState; }
    Vec3 GetImpulse() const { return m_Impulse; }

    Vec2 m_LocalAnchorA, m_LocalAnchorB;
    Vec3 m_Impulse;
    float m_MotorImpulse;
    bool m_EnableMotor;
    float m_MaxMotorTorque, m_MotorSpeed;
    bool m_EnableLimit;
    float m_ReferenceAngle, m_LowerAngle, m_UpperAngle;
    Vec2 m_rA, m_rB;
    Mat33 m_K;
    float m_MotorMass;
    int32_t m_LimitState;
};

class b2PrismaticJoint : public b2Joint
{
public:
    explicit b2PrismaticJoint(const b2PrismaticJointDef& def);
    Vec2 AnchorA() const override;
    Vec2 AnchorB() const override;
    Vec2 ReactionForce(float inv_dt) const override;
    float ReactionTorque(float inv_dt) const override { return inv_dt * m_Impulse.y; }
    void PrepareVelocitySolve(const SolverData& data) override;
    void SolveVelocity(const SolverData& data) override;
    bool SolvePosition(const SolverData& data) override;

    void EnableLimit(bool flag);
    void SetLimits(float lower, float upper);
    void EnableMotor(bool flag);
    void SetMotorSpeed(float speed);
    void SetMaxMotorForce(float force);
    float GetJointTranslation() const;

    Vec2 m_LocalAnchorA, m_LocalAnchorB;
    Vec2 m_LocalXAxisA, m_LocalYAxisA;
    float m_ReferenceAngle;
    Vec3 m_Impulse;
    float m_MotorImpulse;
    float m_LowerTranslation, m_UpperTranslation;
    float m_MaxMotorForce, m_MotorSpeed;
    bool m_EnableLimit, m_EnableMotor;
    int32_t m_LimitState;
    Vec2 m_Axis, m_Perp;
    float m_s1, m_s2, m_a1, m_a2;
    Mat33 m_K;
    float m_MotorMass;
};

class b2WheelJoint : public b2Joint
{
public:
    explicit b2WheelJoint(const b2WheelJointDef& def);
    Vec2 AnchorA() const override;
    Vec2 AnchorB() const override;
    Vec2 ReactionForce(float inv_dt) const override { return inv_dt * (m_Impulse * m_ay + m_SpringImpulse * m_ax); }
    float ReactionTorque(float inv_dt) const override { return inv_dt * m_MotorImpulse; }
    void PrepareVelocitySolve(const SolverData& data) override;
    void SolveVelocity(const SolverData& data) override;
    bool SolvePosition(const SolverData& data) override;

    void EnableMotor(bool flag);
    void SetMotorSpeed(float speed);
    void SetMaxMotorTorque(float torque);
    void SetSpringFrequencyHz(float hz) { m_FrequencyHz = hz; }
    void SetSpringDampingRatio(float ratio) { m_DampingRatio = ratio; }

    float m_FrequencyHz, m_DampingRatio;
    Vec2 m_LocalAnchorA, m_LocalAnchorB;
    Vec2 m_LocalXAxisA, m_LocalYAxisA;
    float m_Impulse, m_MotorImpulse, m_SpringImpulse;
    float m_MaxMotorTorque, m_MotorSpeed;
    bool m_EnableMotor;
    Vec2 m_ax, m_ay;
    float m_sAx, m_sBx, m_sAy, m_sBy;
    float m_Mass, m_MotorMass, m_SpringMass;
    float m_Bias, m_Gamma;
};

class b2WeldJoint : public b2Joint
{
public:
    explicit b2WeldJoint(const b2WeldJointDef& def);
    Vec2 AnchorA() const override;
    Vec2 AnchorB() const override;
    Vec2 ReactionForce(float inv_dt) const override { return inv_dt * Vec2(m_Impulse.x, m_Impulse.y); }
    float ReactionTorque(float inv_dt) const override { return inv_dt * m_Impulse.z; }
    void PrepareVelocitySolve(const SolverData& data) override;
    void SolveVelocity(const SolverData& data) override;
    bool SolvePosition(const SolverData& data) override;

    float m_FrequencyHz, m_DampingRatio, m_Bias;
    Vec2 m_LocalAnchorA, m_LocalAnchorB;
    float m_ReferenceAngle, m_Gamma;
    Vec3 m_Impulse;
    Vec2 m_rA, m_rB;
    Mat33 m_Mass;
};

class b2DistanceJoint : public b2Joint
{
public:
    explicit b2DistanceJoint(const b2DistanceJointDef& def);
    Vec2 AnchorA() const override;
    Vec2 AnchorB() const override;
    Vec2 ReactionForce(float inv_dt) const override { return (inv_dt * m_Impulse) * m_u; }
    float ReactionTorque(float) const override { return 0.0f; }
    void PrepareVelocitySolve(const SolverData& data) override;
    void SolveVelocity(const SolverData& data) override;
    bool SolvePosition(const SolverData& data) override;

    float m_FrequencyHz, m_DampingRatio, m_Bias;
    Vec2 m_LocalAnchorA, m_LocalAnchorB;
    float m_Gamma, m_Impulse, m_Length;
    Vec2 m_u, m_rA, m_rB;
    float m_Mass;
};

class b2MouseJoint : public b2Joint
{
public:
    explicit b2MouseJoint(const MouseJointDefinition& def);
    Vec2 AnchorA() const override { return m_Target; }
    Vec2 AnchorB() const override;
    Vec2 ReactionForce(float inv_dt) const override { return inv_dt * m_Impulse; }
    float ReactionTorque(float) const override { return 0.0f; }
    void MoveOrigin(const Vec2& newOrigin) override { m_Target -= newOrigin; }
    void PrepareVelocitySolve(const SolverData& data) override;
    void SolveVelocity(const SolverData& data) override;
    bool SolvePosition(const SolverData&) override { return true; }

    void SetTarget(const Vec2& target);
    void SetMaxForce(float f) { m_MaxForce = f; }
    void SetFrequency(float hz) { m_FrequencyHz = hz; }
    void SetDampingRatio(float ratio) { m_DampingRatio = ratio; }

    Vec2 m_LocalAnchorB, m_Target;
    float m_FrequencyHz, m_DampingRatio, m_Beta;
    Vec2 m_Impulse;
    float m_MaxForce, m_Gamma;
    Vec2 m_rB;
    Mat22 m_Mass;
    Vec2 m_C;
};

class b2FrictionJoint : public b2Joint
{
public:
    explicit b2FrictionJoint(const b2FrictionJointDef& def);
    Vec2 AnchorA() const override;
    Vec2 AnchorB() const override;
    Vec2 ReactionForce(float inv_dt) const override { return inv_dt * m_LinearImpulse; }
    float ReactionTorque(float inv_dt) const override { return inv_dt * m_AngularImpulse; }
    void PrepareVelocitySolve(const SolverData& data) override;
    void SolveVelocity(const SolverData& data) override;
    bool SolvePosition(const SolverData&) override { return true; }

    void SetMaxForce(float f) { m_MaxForce = f; }
    void SetMaxTorque(float t) { m_MaxTorque = t; }

    Vec2 m_LocalAnchorA, m_LocalAnchorB;
    Vec2 m_LinearImpulse;
    float m_AngularImpulse;
    float m_MaxForce, m_MaxTorque;
    Vec2 m_rA, m_rB;
    Mat22 m_LinearMass;
    float m_AngularMass;
};

class b2MotorJoint : public b2Joint
{
public:
    explicit b2MotorJoint(const b2MotorJointDef& def);
    Vec2 AnchorA() const override;
    Vec2 AnchorB() const override;
    Vec2 ReactionForce(float inv_dt) const override { return inv_dt * m_LinearImpulse; }
    float ReactionTorque(float inv_dt) const override { return inv_dt * m_AngularImpulse; }
    void PrepareVelocitySolve(const SolverData& data) override;
    void SolveVelocity(const SolverData& data) override;
    bool SolvePosition(const SolverData&) override { return true; }

    void SetMaxForce(float f) { m_MaxForce = f; }
    void SetMaxTorque(float t) { m_MaxTorque = t; }
    void SetCorrectionFactor(float f) { m_CorrectionFactor = f; }
    void SetLinearOffset(const Vec2& offset);
    void SetAngularOffset(float offset);

    Vec2 m_LinearOffset;
    float m_AngularOffset;
    Vec2 m_LinearImpulse;
    float m_AngularImpulse;
    float m_MaxForce, m_MaxTorque, m_CorrectionFactor;
    Vec2 m_rA, m_rB;
    Vec2 m_LinearError;
    float m_AngularError;
    Mat22 m_LinearMass;
    float m_AngularMass;
};
} // namespace physics2d
