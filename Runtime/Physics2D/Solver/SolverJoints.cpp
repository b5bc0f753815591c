/*
 * Builds joints from definitions and turns their constraints into impulses on the joined bodies.
 * PrepareVelocitySolve caches body data, lever arms and effective masses and replays the impulses
 * kept from the step before, SolveVelocity corrects the relative velocity that remains and adds to
 * those totals, and SolvePosition moves the bodies to remove drift and reports whether the error
 * is within tolerance. The prepare call must come first, since the others rely on what it caches.
 * Joints affect one another through the shared arrays in SolverData; where two bodies take part, B
 * receives the impulse and A its opposite.
 */
#include "Runtime/Physics2D/Solver/SolverJoints.h"

#include "Runtime/Physics2D/Solver/SolverMemory.h"
#include "Runtime/Physics2D/Solver/SolverSettings.h"

#include <new>

namespace physics2d
{
namespace
{
// Turns a frequency in cycles per second into radians per second: 2 gives about 12.57.
constexpr float kTwoPi = 2.0f * kPi;

// Has to name the same class for a kind as MakeJointFromDefinition does, because the size handed
// back to the allocator must be the size that was taken. A new joint kind needs a case in both
// switches.
int32_t JointObjectSize(int32_t kind)
{
    switch (kind)
    {
        case kRevoluteJoint: return (int32_t)sizeof(b2RevoluteJoint);
        case kPrismaticJoint: return (int32_t)sizeof(b2PrismaticJoint);
        case kDistanceJoint: return (int32_t)sizeof(b2DistanceJoint);
        case kMouseJoint: return (int32_t)sizeof(b2MouseJoint);
        case kWheelJoint: return (int32_t)sizeof(b2WheelJoint);
        case kWeldJoint: return (int32_t)sizeof(b2WeldJoint);
        case kFrictionJoint: return (int32_t)sizeof(b2FrictionJoint);
        case kMotorJoint: return (int32_t)sizeof(b2MotorJoint);
        default: return 0;
    }
}

template<class T, class D>
b2Joint* Construct(const JointDefinition* def, SmallBlockAllocator* allocator)
{
    // The size taken here is that of the concrete class, and FreeJointObject finds it again from
    // the kind alone.
    void* mem = allocator->AllocateBlock((int32_t)sizeof(T));
    // The cast relies on def->kind having picked the matching D, so the kind field and the real
    // type of the definition must agree.
    return new (mem) T(*static_cast<const D*>(def));
}

} // namespace

// The joint starts outside any list. The copies of body data that the solver works with are filled
// later, by PrepareVelocitySolve.
b2Joint::b2Joint(const JointDefinition& def)
    : m_Kind(def.kind), m_Prev(nullptr), m_Next(nullptr), m_BodyA(def.bodyA), m_BodyB(def.bodyB), m_Index(0), m_IslandFlag(false),
      m_CollideConnected(def.collideConnected), m_UserData(def.userData)
{
}

// Copies the body values that the iterations use, so that they need not go back to the bodies. It
// has to run in each solve: a body's island index changes when the islands are gathered anew, and
// its mass data may have changed since the last step.
void b2Joint::CacheBodies()
{
    m_IndexA = m_BodyA->m_IslandIndex;
    m_IndexB = m_BodyB->m_IslandIndex;
    m_LocalCenterA = m_BodyA->m_Sweep.localCenter;
    m_LocalCenterB = m_BodyB->m_Sweep.localCenter;
    m_InvMassA = m_BodyA->m_InvMass;
    m_InvMassB = m_BodyB->m_InvMass;
    m_InvIA = m_BodyA->m_InvI;
    m_InvIB = m_BodyB->m_InvI;
}

// Gives null for a null argument or a kind that is not listed, and takes no memory in either case.
// A joint made here goes back through FreeJointObject, with the same allocator.
b2Joint* MakeJointFromDefinition(const JointDefinition* def, SmallBlockAllocator* allocator)
{
    if (!def || !allocator)
        return nullptr;
    switch (def->kind)
    {
        case kRevoluteJoint: return Construct<b2RevoluteJoint, b2RevoluteJointDef>(def, allocator);
        case kPrismaticJoint: return Construct<b2PrismaticJoint, b2PrismaticJointDef>(def, allocator);
        case kDistanceJoint: return Construct<b2DistanceJoint, b2DistanceJointDef>(def, allocator);
        case kMouseJoint: return Construct<b2MouseJoint, MouseJointDefinition>(def, allocator);
        case kWheelJoint: return Construct<b2WheelJoint, b2WheelJointDef>(def, allocator);
        case kWeldJoint: return Construct<b2WeldJoint, b2WeldJointDef>(def, allocator);
        case kFrictionJoint: return Construct<b2FrictionJoint, b2FrictionJointDef>(def, allocator);
        case kMotorJoint: return Construct<b2MotorJoint, b2MotorJointDef>(def, allocator);
        default: return nullptr;
    }
}

void FreeJointObject(b2Joint* joint, SmallBlockAllocator* allocator)
{
    if (!joint)
        return;
    // The kind is read before the destructor runs, because the object must not be read after it.
    int32_t size = JointObjectSize(joint->m_Kind);
    joint->~b2Joint();
    allocator->FreeBlock(joint, size);
}

// ---- revolute -------------------------------------------------------------------

enum LimitState : int32_t { kInactiveLimit = 0, kAtLowerLimit = 1, kAtUpperLimit = 2, kEqualLimits = 3 };

// m_Impulse keeps the push of the pin in x and y and the turning push of the limit in z. The motor
// has a total of its own, because its clamp must not touch the other two.
b2RevoluteJoint::b2RevoluteJoint(const b2RevoluteJointDef& def) : b2Joint(def)
{
    m_LocalAnchorA = def.localAnchorA;
    m_LocalAnchorB = def.localAnchorB;
    m_ReferenceAngle = def.referenceAngle;
    m_Impulse = Vec3();
    m_MotorImpulse = 0.0f;
    m_LowerAngle = def.lowerAngle;
    m_UpperAngle = def.upperAngle;
    m_MaxMotorTorque = def.maxMotorTorque;
    m_MotorSpeed = def.motorSpeed;
    m_EnableLimit = def.enableLimit;
    m_EnableMotor = def.enableMotor;
    m_LimitState = kInactiveLimit;
    m_MotorMass = 0.0f;
}

Vec2 b2RevoluteJoint::AnchorA() const { return m_BodyA->GetWorldPoint(m_LocalAnchorA); }
Vec2 b2RevoluteJoint::AnchorB() const { return m_BodyB->GetWorldPoint(m_LocalAnchorB); }
// The result is not wrapped to one turn here: angles of 7 for B and 0.5 for A with a reference of
// 0.25 give 6.25. Limits are compared with the same unwrapped difference.
float b2RevoluteJoint::GetJointAngle() const { return m_BodyB->m_Sweep.a - m_BodyA->m_Sweep.a - m_ReferenceAngle; }

// Both bodies are woken so that a joint at rest reacts to the change. Unlike EnableLimit, this has
// no test for an unchanged flag, so a repeated call wakes them too.
void b2RevoluteJoint::EnableMotor(bool flag)
{
    m_BodyA->WakeBody();
    m_BodyB->WakeBody();
    m_EnableMotor = flag;
}

void b2RevoluteJoint::SetMotorSpeed(float speed)
{
    m_BodyA->WakeBody();
    m_BodyB->WakeBody();
    m_MotorSpeed = speed;
}

void b2RevoluteJoint::SetMaxMotorTorque(float torque)
{
    m_BodyA->WakeBody();
    m_BodyB->WakeBody();
    m_MaxMotorTorque = torque;
}

void b2RevoluteJoint::EnableLimit(bool flag)
{
    // Without this return a repeated call would wake the bodies and throw away the limit impulse
    // that the next warm start uses.
    if (flag == m_EnableLimit)
        return;
    m_BodyA->WakeBody();
    m_BodyB->WakeBody();
    m_EnableLimit = flag;
    m_Impulse.z = 0.0f;
}

// The stored z impulse was built up against the old limits and would push wrongly at the next warm
// start, so it is cleared with them. The values are taken as given, so the caller must keep lower
// at or below upper.
void b2RevoluteJoint::SetLimits(float lower, float upper)
{
    if (lower == m_LowerAngle && upper == m_UpperAngle)
        return;
    m_BodyA->WakeBody();
    m_BodyB->WakeBody();
    m_Impulse.z = 0.0f;
    m_LowerAngle = lower;
    m_UpperAngle = upper;
}

// Sets up one system of three rows: the pin in x and y, the angle in z. The limit state chosen
// here from the angle at the start of the step holds for all velocity iterations and for
// SolvePosition.
void b2RevoluteJoint::PrepareVelocitySolve(const SolverData& data)
{
    CacheBodies();
    float aA = data.positions[m_IndexA].a;
    Vec2 vA = data.velocities[m_IndexA].v;
    float wA = data.velocities[m_IndexA].w;
    float aB = data.positions[m_IndexB].a;
    Vec2 vB = data.velocities[m_IndexB].v;
    float wB = data.velocities[m_IndexB].w;
    Rotation2D qA(aA), qB(aB);
    // The arms run from the centre of mass and not from the body's origin, because an impulse
    // turns a body about its centre of mass.
    m_rA = Mul(qA, m_LocalAnchorA - m_LocalCenterA);
    m_rB = Mul(qB, m_LocalAnchorB - m_LocalCenterB);
    float mA = m_InvMassA, mB = m_InvMassB, iA = m_InvIA, iB = m_InvIB;
    // With both inverse inertias at 0 no impulse can turn either body. The z row and column of m_K
    // are then zero, so the motor and the limit are left out and just the pin is solved.
    bool fixedRotation = (iA + iB == 0.0f);

    // The matrix maps an impulse to the change of relative velocity it causes at the anchors, and
    // it is symmetric, so the mirrored terms are copied. With mA = mB = 1, iA = iB = 2, rA = (1,
    // 0) and rB = (-1, 0), ex.x is 2 but ey.y is 1 + 1 + 2 + 2 = 6, since a push across the arms
    // also turns the bodies.
    m_K.ex.x = mA + mB + m_rA.y * m_rA.y * iA + m_rB.y * m_rB.y * iB;
    m_K.ey.x = -m_rA.y * m_rA.x * iA - m_rB.y * m_rB.x * iB;
    m_K.ez.x = -m_rA.y * iA - m_rB.y * iB;
    m_K.ex.y = m_K.ey.x;
    m_K.ey.y = mA + mB + m_rA.x * m_rA.x * iA + m_rB.x * m_rB.x * iB;
    m_K.ez.y = m_rA.x * iA + m_rB.x * iB;
    m_K.ex.z = m_K.ez.x;
    m_K.ey.z = m_K.ez.y;
    m_K.ez.z = iA + iB;

    m_MotorMass = iA + iB;
    // The guard leaves 0 in place when neither body can turn, and a mass of 0 gives no impulse.
    if (m_MotorMass > 0.0f)
        m_MotorMass = 1.0f / m_MotorMass;
    if (!m_EnableMotor || fixedRotation)
        m_MotorImpulse = 0.0f;

    if (m_EnableLimit && !fixedRotation)
    {
        float jointAngle = aB - aA - m_ReferenceAngle;
        // A range narrower than twice the slop counts as one locked angle. With limits that close,
        // the state could otherwise jump from one side to the other between steps.
        if (std::fabs(m_UpperAngle - m_LowerAngle) < 2.0f * kAngularSlop)
        {
            m_LimitState = kEqualLimits;
        }
        else if (jointAngle <= m_LowerAngle)
        {
            // A total from the upper limit is zero or negative and one from the lower limit zero
            // or positive, so a change of side must not replay the old one.
            if (m_LimitState != kAtLowerLimit)
                m_Impulse.z = 0.0f;
            m_LimitState = kAtLowerLimit;
        }
        else if (jointAngle >= m_UpperAngle)
        {
            if (m_LimitState != kAtUpperLimit)
                m_Impulse.z = 0.0f;
            m_LimitState = kAtUpperLimit;
        }
        else
        {
            m_LimitState = kInactiveLimit;
            m_Impulse.z = 0.0f;
        }
    }
    else
    {
        m_LimitState = kInactiveLimit;
    }

    if (data.step.warmStarting)
    {
        // Starting from the last step's impulses puts the iterations close to the answer from the
        // first round. An impulse is force times time, hence the scaling by dtRatio.
        m_Impulse *= data.step.dtRatio;
        m_MotorImpulse *= data.step.dtRatio;
        Vec2 P(m_Impulse.x, m_Impulse.y);
        vA -= mA * P;
        // The turning effect on a body is the pin's push at its arm plus the motor and limit
        // impulses, which act on the angle directly and need no arm.
        wA -= iA * (Cross(m_rA, P) + m_MotorImpulse + m_Impulse.z);
        vB += mB * P;
        wB += iB * (Cross(m_rB, P) + m_MotorImpulse + m_Impulse.z);
    }
    else
    {
        m_Impulse = Vec3();
        m_MotorImpulse = 0.0f;
    }
    data.velocities[m_IndexA].v = vA;
    data.velocities[m_IndexA].w = wA;
    data.velocities[m_IndexB].v = vB;
    data.velocities[m_IndexB].w = wB;
}

void b2RevoluteJoint::SolveVelocity(const SolverData& data)
{
    Vec2 vA = data.velocities[m_IndexA].v;
    float wA = data.velocities[m_IndexA].w;
    Vec2 vB = data.velocities[m_IndexB].v;
    float wB = data.velocities[m_IndexB].w;
    float mA = m_InvMassA, mB = m_InvMassB, iA = m_InvIA, iB = m_InvIB;
    bool fixedRotation = (iA + iB == 0.0f);

    // The motor goes first, so the pin and the limit are solved after it and have the last word in
    // an iteration. At equal limits the angle is locked and a motor would have nothing to turn.
    if (m_EnableMotor && m_LimitState != kEqualLimits && !fixedRotation)
    {
        float Cdot = wB - wA - m_MotorSpeed;
        float impulse = -m_MotorMass * Cdot;
        float oldImpulse = m_MotorImpulse;
        float maxImpulse = data.step.dt * m_MaxMotorTorque;
        // The clamp is on the running total and not on this round's share, so a later round may
        // take back what an earlier one gave. With a bound of 2, a total of 1.5 and a new impulse
        // of 1, the total becomes 2 and just 0.5 is applied.
        m_MotorImpulse = Clamp(m_MotorImpulse + impulse, -maxImpulse, maxImpulse);
        impulse = m_MotorImpulse - oldImpulse;
        wA -= iA * impulse;
        wB += iB * impulse;
    }

    if (m_EnableLimit && m_LimitState != kInactiveLimit && !fixedRotation)
    {
        Vec2 Cdot1 = vB + Cross(wB, m_rB) - vA - Cross(wA, m_rA);
        float Cdot2 = wB - wA;
        Vec3 Cdot(Cdot1.x, Cdot1.y, Cdot2);
        // Pin and limit are solved as one system, so that correcting the angle does not pull the
        // anchors apart again.
        Vec3 impulse = -SolveLinear3(m_K, Cdot);
        if (m_LimitState == kEqualLimits)
        {
            m_Impulse += impulse;
        }
        else if (m_LimitState == kAtLowerLimit || m_LimitState == kAtUpperLimit)
        {
            float newImpulse = m_Impulse.z + impulse.z;
            // A limit may push but not pull: the total must stay at or above 0 at the lower limit
            // and at or below 0 at the upper one.
            bool release = m_LimitState == kAtLowerLimit ? newImpulse < 0.0f : newImpulse > 0.0f;
            if (release)
            {
                // The limit lets go, so its whole total is taken back and the pin is solved alone.
                // Taking back m_Impulse.z also changes the anchor velocity, by that amount times
                // the z column, and the right-hand side allows for it in advance. With a total of
                // 0.4, the applied z is -0.4 and the new total is 0.
                Vec2 rhs = -Cdot1 + m_Impulse.z * Vec2(m_K.ez.x, m_K.ez.y);
                Vec2 reduced = SolveLinear2(m_K, rhs);
                impulse.x = reduced.x;
                impulse.y = reduced.y;
                impulse.z = -m_Impulse.z;
                m_Impulse.x += reduced.x;
                m_Impulse.y += reduced.y;
                m_Impulse.z = 0.0f;
            }
            else
            {
                m_Impulse += impulse;
            }
        }
        Vec2 P(impulse.x, impulse.y);
        vA -= mA * P;
        wA -= iA * (Cross(m_rA, P) + impulse.z);
        vB += mB * P;
        wB += iB * (Cross(m_rB, P) + impulse.z);
    }
    else
    {
        // No limit is active, so the x and y part of the matrix is enough. This also covers the
        // case where neither body can turn and the z row holds just zeros.
        Vec2 Cdot = vB + Cross(wB, m_rB) - vA - Cross(wA, m_rA);
        Vec2 impulse = SolveLinear2(m_K, -Cdot);
        m_Impulse.x += impulse.x;
        m_Impulse.y += impulse.y;
        vA -= mA * impulse;
        wA -= iA * Cross(m_rA, impulse);
        vB += mB * impulse;
        wB += iB * Cross(m_rB, impulse);
    }
    data.velocities[m_IndexA].v = vA;
    data.velocities[m_IndexA].w = wA;
    data.velocities[m_IndexB].v = vB;
    data.velocities[m_IndexB].w = wB;
}

// Corrects the limit angle first and the pin second, because turning the bodies moves their
// anchors. The angular error is measured before its correction, and the pin error after that turn
// but before its own.
bool b2RevoluteJoint::SolvePosition(const SolverData& data)
{
    const SolverSettings2D& settings = GetSolverSettings2D();
    Vec2 cA = data.positions[m_IndexA].c;
    float aA = data.positions[m_IndexA].a;
    Vec2 cB = data.positions[m_IndexB].c;
    float aB = data.positions[m_IndexB].a;
    float mA = m_InvMassA, mB = m_InvMassB, iA = m_InvIA, iB = m_InvIB;
    bool fixedRotation = (iA + iB == 0.0f);

    float angularError = 0.0f;
    if (m_EnableLimit && m_LimitState != kInactiveLimit && !fixedRotation)
    {
        float angle = aB - aA - m_ReferenceAngle;
        float C = 0.0f;
        if (m_LimitState == kEqualLimits)
        {
            C = Clamp(angle - m_LowerAngle, -settings.maxAngularCorrection, settings.maxAngularCorrection);
            angularError = std::fabs(C);
        }
        else if (m_LimitState == kAtLowerLimit)
        {
            C = angle - m_LowerAngle;
            angularError = -C;
            // The slop is added back so that a small overshoot stays and the limit remains in
            // contact from step to step. With a lower limit of 0, a slop of 0.03 and an angle of
            // -0.05, the error counts as 0.05 but the correction removes 0.02.
            C = Clamp(C + kAngularSlop, -settings.maxAngularCorrection, 0.0f);
        }
        else if (m_LimitState == kAtUpperLimit)
        {
            C = angle - m_UpperAngle;
            angularError = C;
            C = Clamp(C - kAngularSlop, 0.0f, settings.maxAngularCorrection);
        }
        // m_MotorMass is 1 / (iA + iB) from the set-up, which is also the mass that a push on the
        // limit angle meets, whether or not the motor is on.
        float limitImpulse = -m_MotorMass * C;
        aA -= iA * limitImpulse;
        aB += iB * limitImpulse;
    }

    // The arms are worked out again from the angles just corrected; m_rA and m_rB date from the
    // start of the step.
    Rotation2D qA(aA), qB(aB);
    Vec2 rA = Mul(qA, m_LocalAnchorA - m_LocalCenterA);
    Vec2 rB = Mul(qB, m_LocalAnchorB - m_LocalCenterB);
    Vec2 C = cB + rB - cA - rA;
    float positionError = C.Length();
    Mat22 K;
    K.ex.x = mA + mB + iA * rA.y * rA.y + iB * rB.y * rB.y;
    K.ex.y = -iA * rA.x * rA.y - iB * rB.x * rB.y;
    K.ey.x = K.ex.y;
    K.ey.y = mA + mB + iA * rA.x * rA.x + iB * rB.x * rB.x;
    Vec2 impulse = -K.Solve(C);
    cA -= mA * impulse;
    aA -= iA * Cross(rA, impulse);
    cB += mB * impulse;
    aB += iB * Cross(rB, impulse);

    data.positions[m_IndexA].c = cA;
    data.positions[m_IndexA].a = aA;
    data.positions[m_IndexB].c = cB;
    data.positions[m_IndexB].a = aB;
    return positionError <= kLinearSlop && angularError <= kAngularSlop;
}

// ---- prismatic ------------------------------------------------------------------

b2PrismaticJoint::b2PrismaticJoint(const b2PrismaticJointDef& def) : b2Joint(def)
{
    m_LocalAnchorA = def.localAnchorA;
    m_LocalAnchorB = def.localAnchorB;
    m_LocalXAxisA = def.localAxisA;
    // The axis needs unit length because translations and impulses are measured along it with
    // plain dot products, and a length of 2 would double them. The perpendicular is derived
    // afterwards and so has unit length too: (1, 0) gives (0, 1).
    m_LocalXAxisA.Normalize();
    m_LocalYAxisA = Cross(1.0f, m_LocalXAxisA);
    m_ReferenceAngle = def.referenceAngle;
    m_Impulse = Vec3();
    m_MotorMass = 0.0f;
    m_MotorImpulse = 0.0f;
    m_LowerTranslation = def.lowerTranslation;
    m_UpperTranslation = def.upperTranslation;
    m_MaxMotorForce = def.maxMotorForce;
    m_MotorSpeed = def.motorSpeed;
    m_EnableLimit = def.enableLimit;
    m_EnableMotor = def.enableMotor;
    m_LimitState = kInactiveLimit;
    m_Axis = Vec2();
    m_Perp = Vec2();
    m_s1 = m_s2 = m_a1 = m_a2 = 0.0f;
}

Vec2 b2PrismaticJoint::AnchorA() const { return m_BodyA->GetWorldPoint(m_LocalAnchorA); }
Vec2 b2PrismaticJoint::AnchorB() const { return m_BodyB->GetWorldPoint(m_LocalAnchorB); }

// Impulse divided by time is force, hence inv_dt. Motor and limit act along the same axis and are
// added up; m_Impulse.y is the turning part and does not belong in a force.
Vec2 b2PrismaticJoint::ReactionForce(float inv_dt) const
{
    return inv_dt * (m_Impulse.x * m_Perp + (m_MotorImpulse + m_Impulse.z) * m_Axis);
}

// The axis belongs to body A and turns with it. Anchors at (1, 2) and (4, 6) with a world axis of
// (1, 0) give 3, and the offset across the axis does not count.
float b2PrismaticJoint::GetJointTranslation() const
{
    Vec2 pA = m_BodyA->GetWorldPoint(m_LocalAnchorA);
    Vec2 pB = m_BodyB->GetWorldPoint(m_LocalAnchorB);
    Vec2 axis = Mul(m_BodyA->GetPose().q, m_LocalXAxisA);
    return Dot(pB - pA, axis);
}

void b2PrismaticJoint::EnableLimit(bool flag)
{
    // An unchanged flag must not cost the joint its sleep or the limit impulse kept for the warm
    // start.
    if (flag == m_EnableLimit)
        return;
    m_BodyA->WakeBody();
    m_BodyB->WakeBody();
    m_EnableLimit = flag;
    m_Impulse.z = 0.0f;
}

void b2PrismaticJoint::SetLimits(float lower, float upper)
{
    if (lower == m_LowerTranslation && upper == m_UpperTranslation)
        return;
    m_BodyA->WakeBody();
    m_BodyB->WakeBody();
    m_LowerTranslation = lower;
    m_UpperTranslation = upper;
    // The limit's total was built up at the old bounds, so it must not be replayed at the new
    // ones. The other parts of the impulse do not depend on the limits and stay.
    m_Impulse.z = 0.0f;
}

void b2PrismaticJoint::EnableMotor(bool flag)
{
    m_BodyA->WakeBody();
    m_BodyB->WakeBody();
    m_EnableMotor = flag;
}

void b2PrismaticJoint::SetMotorSpeed(float speed)
{
    m_BodyA->WakeBody();
    m_BodyB->WakeBody();
    m_MotorSpeed = speed;
}

void b2PrismaticJoint::SetMaxMotorForce(float force)
{
    m_BodyA->WakeBody();
    m_BodyB->WakeBody();
    m_MaxMotorForce = force;
}

// The rows of the system are motion across the axis, the relative angle, and motion along the axis
// for the limit. m_Impulse follows that order, so the turning part is in y here and not in z as in
// the revolute joint.
void b2PrismaticJoint::PrepareVelocitySolve(const SolverData& data)
{
    CacheBodies();
    Vec2 cA = data.positions[m_IndexA].c;
    float aA = data.positions[m_IndexA].a;
    Vec2 vA = data.velocities[m_IndexA].v;
    float wA = data.velocities[m_IndexA].w;
    Vec2 cB = data.positions[m_IndexB].c;
    float aB = data.positions[m_IndexB].a;
    Vec2 vB = data.velocities[m_IndexB].v;
    float wB = data.velocities[m_IndexB].w;
    Rotation2D qA(aA), qB(aB);
    Vec2 rA = Mul(qA, m_LocalAnchorA - m_LocalCenterA);
    Vec2 rB = Mul(qB, m_LocalAnchorB - m_LocalCenterB);
    Vec2 d = (cB - cA) + rB - rA;
    float mA = m_InvMassA, mB = m_InvMassB, iA = m_InvIA, iB = m_InvIB;

    m_Axis = Mul(qA, m_LocalXAxisA);
    // A's arm reaches to B's anchor, d + rA, and not to A's own anchor: the axis turns with A, and
    // the push acts on it where B is.
    m_a1 = Cross(d + rA, m_Axis);
    m_a2 = Cross(rB, m_Axis);
    m_MotorMass = mA + mB + iA * m_a1 * m_a1 + iB * m_a2 * m_a2;
    if (m_MotorMass > 0.0f)
        m_MotorMass = 1.0f / m_MotorMass;

    m_Perp = Mul(qA, m_LocalYAxisA);
    m_s1 = Cross(d + rA, m_Perp);
    m_s2 = Cross(rB, m_Perp);

    float k11 = mA + mB + iA * m_s1 * m_s1 + iB * m_s2 * m_s2;
    float k12 = iA * m_s1 + iB * m_s2;
    float k13 = iA * m_s1 * m_a1 + iB * m_s2 * m_a2;
    float k22 = iA + iB;
    // When neither body can turn, k12 and k23 are 0 as well, so putting 1 here keeps the system
    // solvable without a change to the linear rows. The turning impulse that comes out has no
    // effect, since iA and iB are 0.
    if (k22 == 0.0f)
        k22 = 1.0f;
    float k23 = iA * m_a1 + iB * m_a2;
    float k33 = mA + mB + iA * m_a1 * m_a1 + iB * m_a2 * m_a2;
    m_K.ex = {k11, k12, k13};
    m_K.ey = {k12, k22, k23};
    m_K.ez = {k13, k23, k33};

    if (m_EnableLimit)
    {
        // This is the distance that GetJointTranslation measures, taken here from the solver's
        // positions.
        float translation = Dot(m_Axis, d);
        if (std::fabs(m_UpperTranslation - m_LowerTranslation) < 2.0f * kLinearSlop)
        {
            m_LimitState = kEqualLimits;
        }
        else if (translation <= m_LowerTranslation)
        {
            if (m_LimitState != kAtLowerLimit)
                m_Impulse.z = 0.0f;
            m_LimitState = kAtLowerLimit;
        }
        else if (translation >= m_UpperTranslation)
        {
            if (m_LimitState != kAtUpperLimit)
                m_Impulse.z = 0.0f;
            m_LimitState = kAtUpperLimit;
        }
        else
        {
            m_LimitState = kInactiveLimit;
            m_Impulse.z = 0.0f;
        }
    }
    else
    {
        m_LimitState = kInactiveLimit;
        // Without an active limit SolveVelocity leaves z alone, so an old value would come back
        // with the warm start if it were not cleared.
        m_Impulse.z = 0.0f;
    }
    if (!m_EnableMotor)
        m_MotorImpulse = 0.0f;

    if (data.step.warmStarting)
    {
        m_Impulse *= data.step.dtRatio;
        m_MotorImpulse *= data.step.dtRatio;
        // Motor and limit push along the same axis with the same arms, so they are applied as one
        // impulse.
        float F = m_MotorImpulse + m_Impulse.z;
        Vec2 P = m_Impulse.x * m_Perp + F * m_Axis;
        float LA = m_Impulse.x * m_s1 + m_Impulse.y + F * m_a1;
        float LB = m_Impulse.x * m_s2 + m_Impulse.y + F * m_a2;
        vA -= mA * P;
        wA -= iA * LA;
        vB += mB * P;
        wB += iB * LB;
    }
    else
    {
        m_Impulse = Vec3();
        m_MotorImpulse = 0.0f;
    }
    data.velocities[m_IndexA].v = vA;
    data.velocities[m_IndexA].w = wA;
    data.velocities[m_IndexB].v = vB;
    data.velocities[m_IndexB].w = wB;
}

void b2PrismaticJoint::SolveVelocity(const SolverData& data)
{
    Vec2 vA = data.velocities[m_IndexA].v;
    float wA = data.velocities[m_IndexA].w;
    Vec2 vB = data.velocities[m_IndexB].v;
    float wB = data.velocities[m_IndexB].w;
    float mA = m_InvMassA, mB = m_InvMassB, iA = m_InvIA, iB = m_InvIB;

    // The velocities are captured by reference, so a call changes the locals at once and the
    // constraint solved next sees the result. They go back into the shared arrays at the end of
    // the method.
    auto apply = [&](const Vec2& P, float LA, float LB) {
        vA -= mA * P;
        wA -= iA * LA;
        vB += mB * P;
        wB += iB * LB;
    };

    if (m_EnableMotor && m_LimitState != kEqualLimits)
    {
        float Cdot = Dot(m_Axis, vB - vA) + m_a2 * wB - m_a1 * wA;
        // The speed still missing is multiplied by the motor mass: a target of 3, a present speed
        // of 1 and a mass of 0.5 ask for an impulse of 1. The clamp on the total below may cut
        // this down.
        float impulse = m_MotorMass * (m_MotorSpeed - Cdot);
        float oldImpulse = m_MotorImpulse;
        float maxImpulse = data.step.dt * m_MaxMotorForce;
        m_MotorImpulse = Clamp(m_MotorImpulse + impulse, -maxImpulse, maxImpulse);
        impulse = m_MotorImpulse - oldImpulse;
        apply(impulse * m_Axis, impulse * m_a1, impulse * m_a2);
    }

    // Read after the motor has been applied, so that the rows across the axis and for the angle
    // also correct what the motor has disturbed.
    Vec2 Cdot1(Dot(m_Perp, vB - vA) + m_s2 * wB - m_s1 * wA, wB - wA);
    if (m_EnableLimit && m_LimitState != kInactiveLimit)
    {
        float Cdot2 = Dot(m_Axis, vB - vA) + m_a2 * wB - m_a1 * wA;
        Vec3 Cdot(Cdot1.x, Cdot1.y, Cdot2);
        // The old totals are kept because the clamp works on the totals, while the bodies must
        // receive just the difference.
        Vec3 f1 = m_Impulse;
        Vec3 df = SolveLinear3(m_K, -Cdot);
        m_Impulse += df;
        if (m_LimitState == kAtLowerLimit)
            m_Impulse.z = m_Impulse.z > 0.0f ? m_Impulse.z : 0.0f;
        else if (m_LimitState == kAtUpperLimit)
            m_Impulse.z = m_Impulse.z < 0.0f ? m_Impulse.z : 0.0f;
        // The clamp may have left z at another value than the full solve asked for, so x and y are
        // solved again for the z that was kept. The effect of the change in z moves to the
        // right-hand side through the z column. If nothing was clamped, x and y come out as
        // before.
        Vec2 b = -Cdot1 - (m_Impulse.z - f1.z) * Vec2(m_K.ez.x, m_K.ez.y);
        Vec2 f2r = SolveLinear2(m_K, b) + Vec2(f1.x, f1.y);
        m_Impulse.x = f2r.x;
        m_Impulse.y = f2r.y;
        df = m_Impulse - f1;
        apply(df.x * m_Perp + df.z * m_Axis, df.x * m_s1 + df.y + df.z * m_a1, df.x * m_s2 + df.y + df.z * m_a2);
    }
    else
    {
        Vec2 df = SolveLinear2(m_K, -Cdot1);
        m_Impulse.x += df.x;
        m_Impulse.y += df.y;
        apply(df.x * m_Perp, df.x * m_s1 + df.y, df.x * m_s2 + df.y);
    }
    data.velocities[m_IndexA].v = vA;
    data.velocities[m_IndexA].w = wA;
    data.velocities[m_IndexB].v = vB;
    data.velocities[m_IndexB].w = wB;
}

// Arms, axes and matrix are built again from the present angles. The limit is tested afresh as
// well, and m_LimitState is not used, because the integration may have carried the bodies past a
// limit that was inactive during the velocity solve.
bool b2PrismaticJoint::SolvePosition(const SolverData& data)
{
    const SolverSettings2D& settings = GetSolverSettings2D();
    Vec2 cA = data.positions[m_IndexA].c;
    float aA = data.positions[m_IndexA].a;
    Vec2 cB = data.positions[m_IndexB].c;
    float aB = data.positions[m_IndexB].a;
    Rotation2D qA(aA), qB(aB);
    float mA = m_InvMassA, mB = m_InvMassB, iA = m_InvIA, iB = m_InvIB;

    Vec2 rA = Mul(qA, m_LocalAnchorA - m_LocalCenterA);
    Vec2 rB = Mul(qB, m_LocalAnchorB - m_LocalCenterB);
    Vec2 d = cB + rB - cA - rA;
    Vec2 axis = Mul(qA, m_LocalXAxisA);
    float a1 = Cross(d + rA, axis);
    float a2 = Cross(rB, axis);
    Vec2 perp = Mul(qA, m_LocalYAxisA);
    float s1 = Cross(d + rA, perp);
    float s2 = Cross(rB, perp);

    Vec2 C1(Dot(perp, d), aB - aA - m_ReferenceAngle);
    float linearError = std::fabs(C1.x);
    float angularError = std::fabs(C1.y);
    bool active = false;
    float C2 = 0.0f;
    if (m_EnableLimit)
    {
        float translation = Dot(axis, d);
        if (std::fabs(m_UpperTranslation - m_LowerTranslation) < 2.0f * kLinearSlop)
        {
            // The clamp bounds the correction but not the reported error, so a joint that is far
            // off closes the gap over several rounds and returns false meanwhile.
            C2 = Clamp(translation - m_LowerTranslation, -settings.maxLinearCorrection, settings.maxLinearCorrection);
            linearError = std::fmax(linearError, std::fabs(translation - m_LowerTranslation));
            active = true;
        }
        else if (translation <= m_LowerTranslation)
        {
            // With a lower limit of 0, a slop of 0.01 and a translation of -0.05, the correction
            // works on -0.04 and the error reported is 0.05. The slop that is left keeps the limit
            // in contact.
            C2 = Clamp(translation - m_LowerTranslation + kLinearSlop, -settings.maxLinearCorrection, 0.0f);
            linearError = std::fmax(linearError, m_LowerTranslation - translation);
            active = true;
        }
        else if (translation >= m_UpperTranslation)
        {
            C2 = Clamp(translation - m_UpperTranslation - kLinearSlop, 0.0f, settings.maxLinearCorrection);
            linearError = std::fmax(linearError, translation - m_UpperTranslation);
            active = true;
        }
    }

    Vec3 impulse;
    float k11 = mA + mB + iA * s1 * s1 + iB * s2 * s2;
    float k12 = iA * s1 + iB * s2;
    float k22 = iA + iB;
    if (k22 == 0.0f)
        k22 = 1.0f;
    if (active)
    {
        float k13 = iA * s1 * a1 + iB * s2 * a2;
        float k23 = iA * a1 + iB * a2;
        float k33 = mA + mB + iA * a1 * a1 + iB * a2 * a2;
        Mat33 K;
        K.ex = {k11, k12, k13};
        K.ey = {k12, k22, k23};
        K.ez = {k13, k23, k33};
        impulse = SolveLinear3(K, -Vec3(C1.x, C1.y, C2));
    }
    else
    {
        Mat22 K;
        K.ex = {k11, k12};
        K.ey = {k12, k22};
        Vec2 impulse1 = K.Solve(-C1);
        // A z of 0 lets the code below serve both cases.
        impulse = Vec3(impulse1.x, impulse1.y, 0.0f);
    }

    Vec2 P = impulse.x * perp + impulse.z * axis;
    float LA = impulse.x * s1 + impulse.y + impulse.z * a1;
    float LB = impulse.x * s2 + impulse.y + impulse.z * a2;
    cA -= mA * P;
    aA -= iA * LA;
    cB += mB * P;
    aB += iB * LB;
    data.positions[m_IndexA].c = cA;
    data.positions[m_IndexA].a = aA;
    data.positions[m_IndexB].c = cB;
    data.positions[m_IndexB].a = aB;
    // The errors were measured before this call's correction, so the round that brings the joint
    // into tolerance can still return false and the next one confirms it.
    return linearError <= kLinearSlop && angularError <= kAngularSlop;
}

// ---- wheel ----------------------------------------------------------------------

void InitializeWheelDefinition(b2WheelJointDef& def, SolverBody* bodyA, SolverBody* bodyB, const Vec2& anchor, const Vec2& axis)
{
    def.bodyA = bodyA;
    def.bodyB = bodyB;
    def.localAnchorA = bodyA->GetLocalPoint(anchor);
    def.localAnchorB = bodyB->GetLocalPoint(anchor);
    // The world axis is turned into A's frame. It should have unit length, because the
    // b2WheelJoint constructor takes it as it stands, without normalising it as the prismatic
    // joint does.
    def.localAxisA = MulT(bodyA->GetPose().q, axis);
}

b2WheelJoint::b2WheelJoint(const b2WheelJointDef& def) : b2Joint(def)
{
    m_LocalAnchorA = def.localAnchorA;
    m_LocalAnchorB = def.localAnchorB;
    m_LocalXAxisA = def.localAxisA;
    // The wheel is held along this perpendicular, while the spring works along the axis itself.
    m_LocalYAxisA = Cross(1.0f, m_LocalXAxisA);
    m_Mass = 0.0f;
    m_Impulse = 0.0f;
    m_MotorMass = 0.0f;
    m_MotorImpulse = 0.0f;
    m_SpringMass = 0.0f;
    m_SpringImpulse = 0.0f;
    m_MaxMotorTorque = def.maxMotorTorque;
    m_MotorSpeed = def.motorSpeed;
    m_EnableMotor = def.enableMotor;
    m_FrequencyHz = def.frequencyHz;
    m_DampingRatio = def.dampingRatio;
    m_Bias = 0.0f;
    m_Gamma = 0.0f;
    m_ax = Vec2();
    m_ay = Vec2();
    m_sAx = m_sBx = m_sAy = m_sBy = 0.0f;
}

Vec2 b2WheelJoint::AnchorA() const { return m_BodyA->GetWorldPoint(m_LocalAnchorA); }
Vec2 b2WheelJoint::AnchorB() const { return m_BodyB->GetWorldPoint(m_LocalAnchorB); }

void b2WheelJoint::EnableMotor(bool flag)
{
    m_BodyA->WakeBody();
    m_BodyB->WakeBody();
    m_EnableMotor = flag;
}

void b2WheelJoint::SetMotorSpeed(float speed)
{
    m_BodyA->WakeBody();
    m_BodyB->WakeBody();
    m_MotorSpeed = speed;
}

void b2WheelJoint::SetMaxMotorTorque(float torque)
{
    m_BodyA->WakeBody();
    m_BodyB->WakeBody();
    m_MaxMotorTorque = torque;
}

void b2WheelJoint::PrepareVelocitySolve(const SolverData& data)
{
    CacheBodies();
    float mA = m_InvMassA, mB = m_InvMassB, iA = m_InvIA, iB = m_InvIB;
    Vec2 cA = data.positions[m_IndexA].c;
    float aA = data.positions[m_IndexA].a;
    Vec2 vA = data.velocities[m_IndexA].v;
    float wA = data.velocities[m_IndexA].w;
    Vec2 cB = data.positions[m_IndexB].c;
    float aB = data.positions[m_IndexB].a;
    Vec2 vB = data.velocities[m_IndexB].v;
    float wB = data.velocities[m_IndexB].w;
    Rotation2D qA(aA), qB(aB);
    Vec2 rA = Mul(qA, m_LocalAnchorA - m_LocalCenterA);
    Vec2 rB = Mul(qB, m_LocalAnchorB - m_LocalCenterB);
    Vec2 d = cB + rB - cA - rA;

    // Rigid part: it stops motion across the axis, with A's arm again reaching to B's anchor.
    m_ay = Mul(qA, m_LocalYAxisA);
    m_sAy = Cross(d + rA, m_ay);
    m_sBy = Cross(rB, m_ay);
    m_Mass = mA + mB + iA * m_sAy * m_sAy + iB * m_sBy * m_sBy;
    if (m_Mass > 0.0f)
        m_Mass = 1.0f / m_Mass;

    m_SpringMass = 0.0f;
    m_Bias = 0.0f;
    m_Gamma = 0.0f;
    if (m_FrequencyHz > 0.0f)
    {
        m_ax = Mul(qA, m_LocalXAxisA);
        m_sAx = Cross(d + rA, m_ax);
        m_sBx = Cross(rB, m_ax);
        float invMass = mA + mB + iA * m_sAx * m_sAx + iB * m_sBx * m_sBx;
        // If neither body can move there is nothing for the spring to act on, and its mass, bias
        // and softness stay at the zeros set above.
        if (invMass > 0.0f)
        {
            // The spring becomes a soft constraint: frequency and damping ratio give a damping and
            // a stiffness for the mass m, and these give the softness m_Gamma and the bias. With m
            // = 1, omega = 10, ratio 0.5 and h = 0.02, damp is 10, k is 100, m_Gamma is 1 / (0.02
            // * 12), about 4.17, and m_Bias is about 8.33 * C.
            float m = 1.0f / invMass;
            float C = Dot(d, m_ax);
            float omega = kTwoPi * m_FrequencyHz;
            float damp = 2.0f * m * m_DampingRatio * omega;
            float k = m * omega * omega;
            float h = data.step.dt;
            m_Gamma = h * (damp + h * k);
            if (m_Gamma > 0.0f)
                m_Gamma = 1.0f / m_Gamma;
            m_Bias = C * h * k * m_Gamma;
            // The softness is added to the inverse mass, which makes the impulse smaller than a
            // rigid constraint would need and lets the joint give way. In the example above the
            // spring mass is 1 / 5.17, about 0.19.
            m_SpringMass = invMass + m_Gamma;
            if (m_SpringMass > 0.0f)
                m_SpringMass = 1.0f / m_SpringMass;
        }
    }
    else
    {
        // SolveVelocity skips the spring at this frequency, so an old impulse would otherwise stay
        // in the total.
        m_SpringImpulse = 0.0f;
    }

    if (m_EnableMotor)
    {
        m_MotorMass = iA + iB;
        if (m_MotorMass > 0.0f)
            m_MotorMass = 1.0f / m_MotorMass;
    }
    else
    {
        m_MotorMass = 0.0f;
        m_MotorImpulse = 0.0f;
    }

    if (data.step.warmStarting && (m_FrequencyHz > 0.0f || m_EnableMotor))
    {
        m_Impulse *= data.step.dtRatio;
        m_SpringImpulse *= data.step.dtRatio;
        m_MotorImpulse *= data.step.dtRatio;
        Vec2 P = m_Impulse * m_ay + m_SpringImpulse * m_ax;
        float LA = m_Impulse * m_sAy + m_SpringImpulse * m_sAx + m_MotorImpulse;
        float LB = m_Impulse * m_sBy + m_SpringImpulse * m_sBx + m_MotorImpulse;
        vA -= m_InvMassA * P;
        wA -= m_InvIA * LA;
        vB += m_InvMassB * P;
        wB += m_InvIB * LB;
    }
    else
    {
        m_Impulse = 0.0f;
        m_SpringImpulse = 0.0f;
        m_MotorImpulse = 0.0f;
    }
    data.velocities[m_IndexA].v = vA;
    data.velocities[m_IndexA].w = wA;
    data.velocities[m_IndexB].v = vB;
    data.velocities[m_IndexB].w = wB;
}

// Spring and motor come first and the rigid constraint across the axis last, so the wheel leaves
// an iteration without sideways speed at its anchor.
void b2WheelJoint::SolveVelocity(const SolverData& data)
{
    float mA = m_InvMassA, mB = m_InvMassB, iA = m_InvIA, iB = m_InvIB;
    Vec2 vA = data.velocities[m_IndexA].v;
    float wA = data.velocities[m_IndexA].w;
    Vec2 vB = data.velocities[m_IndexB].v;
    float wB = data.velocities[m_IndexB].w;

    if (m_FrequencyHz > 0.0f)
    {
        float Cdot = Dot(m_ax, vB - vA) + m_sBx * wB - m_sAx * wA;
        // m_Gamma times the total so far takes off what the spring has already given. Without it
        // the rounds would add the spring force again and again instead of settling on one value.
        float impulse = -m_SpringMass * (Cdot + m_Bias + m_Gamma * m_SpringImpulse);
        m_SpringImpulse += impulse;
        Vec2 P = impulse * m_ax;
        vA -= mA * P;
        wA -= iA * impulse * m_sAx;
        vB += mB * P;
        wB += iB * impulse * m_sBx;
    }
    if (m_EnableMotor)
    {
        float Cdot = wB - wA - m_MotorSpeed;
        float impulse = -m_MotorMass * Cdot;
        float oldImpulse = m_MotorImpulse;
        float maxImpulse = data.step.dt * m_MaxMotorTorque;
        // The bound applies to the motor's total over the step, and just the change of that total
        // reaches the bodies.
        m_MotorImpulse = Clamp(m_MotorImpulse + impulse, -maxImpulse, maxImpulse);
        impulse = m_MotorImpulse - oldImpulse;
        wA -= iA * impulse;
        wB += iB * impulse;
    }
    {
        float Cdot = Dot(m_ay, vB - vA) + m_sBy * wB - m_sAy * wA;
        float impulse = -m_Mass * Cdot;
        m_Impulse += impulse;
        Vec2 P = impulse * m_ay;
        vA -= mA * P;
        wA -= iA * impulse * m_sAy;
        vB += mB * P;
        wB += iB * impulse * m_sBy;
    }
    data.velocities[m_IndexA].v = vA;
    data.velocities[m_IndexA].w = wA;
    data.velocities[m_IndexB].v = vB;
    data.velocities[m_IndexB].w = wB;
}

// Corrects the offset across the axis alone. Travel along the axis is left to the spring and the
// angle of the wheel is free, so neither counts as an error.
bool b2WheelJoint::SolvePosition(const SolverData& data)
{
    Vec2 cA = data.positions[m_IndexA].c;
    float aA = data.positions[m_IndexA].a;
    Vec2 cB = data.positions[m_IndexB].c;
    float aB = data.positions[m_IndexB].a;
    Rotation2D qA(aA), qB(aB);
    Vec2 rA = Mul(qA, m_LocalAnchorA - m_LocalCenterA);
    Vec2 rB = Mul(qB, m_LocalAnchorB - m_LocalCenterB);
    Vec2 d = (cB - cA) + rB - rA;
    Vec2 ay = Mul(qA, m_LocalYAxisA);
    float sAy = Cross(d + rA, ay);
    float sBy = Cross(rB, ay);
    float C = Dot(d, ay);
    // The mass is weighed with the lever arms the push is applied with: the
    // arms of the velocity set-up go stale as a body turns, and a push sized
    // for them could fling a spinning body round and the anchor further off.
    float k = m_InvMassA + m_InvMassB + m_InvIA * sAy * sAy + m_InvIB * sBy * sBy;
    // When neither body can move k is 0, and an impulse of 0 leaves the positions as they are
    // instead of dividing by zero.
    float impulse = k != 0.0f ? -C / k : 0.0f;
    Vec2 P = impulse * ay;
    cA -= m_InvMassA * P;
    aA -= m_InvIA * impulse * sAy;
    cB += m_InvMassB * P;
    aB += m_InvIB * impulse * sBy;
    data.positions[m_IndexA].c = cA;
    data.positions[m_IndexA].a = aA;
    data.positions[m_IndexB].c = cB;
    data.positions[m_IndexB].a = aB;
    return std::fabs(C) <= kLinearSlop;
}

// ---- weld -----------------------------------------------------------------------

b2WeldJoint::b2WeldJoint(const b2WeldJointDef& def) : b2Joint(def)
{
    m_LocalAnchorA = def.localAnchorA;
    m_LocalAnchorB = def.localAnchorB;
    m_ReferenceAngle = def.referenceAngle;
    m_FrequencyHz = def.frequencyHz;
    m_DampingRatio = def.dampingRatio;
    // x and y hold the push at the anchor, z the push on the angle.
    m_Impulse = Vec3();
    m_Bias = 0.0f;
    m_Gamma = 0.0f;
}

Vec2 b2WeldJoint::AnchorA() const { return m_BodyA->GetWorldPoint(m_LocalAnchorA); }
Vec2 b2WeldJoint::AnchorB() const { return m_BodyB->GetWorldPoint(m_LocalAnchorB); }

namespace
{
// Fills the matrix for two point rows and one angle row, with the same terms as the revolute
// joint. K.ez.z is 0 when neither body can turn, and the callers test it before they work with the
// full matrix.
void BuildPointAngleK(Mat33& K, const Vec2& rA, const Vec2& rB, float mA, float mB, float iA, float iB)
{
    K.ex.x = mA + mB + rA.y * rA.y * iA + rB.y * rB.y * iB;
    K.ey.x = -rA.y * rA.x * iA - rB.y * rB.x * iB;
    K.ez.x = -rA.y * iA - rB.y * iB;
    K.ex.y = K.ey.x;
    K.ey.y = mA + mB + rA.x * rA.x * iA + rB.x * rB.x * iB;
    K.ez.y = rA.x * iA + rB.x * iB;
    K.ex.z = K.ez.x;
    K.ey.z = K.ez.y;
    K.ez.z = iA + iB;
}
} // namespace

void b2WeldJoint::PrepareVelocitySolve(const SolverData& data)
{
    CacheBodies();
    float aA = data.positions[m_IndexA].a;
    Vec2 vA = data.velocities[m_IndexA].v;
    float wA = data.velocities[m_IndexA].w;
    float aB = data.positions[m_IndexB].a;
    Vec2 vB = data.velocities[m_IndexB].v;
    float wB = data.velocities[m_IndexB].w;
    Rotation2D qA(aA), qB(aB);
    m_rA = Mul(qA, m_LocalAnchorA - m_LocalCenterA);
    m_rB = Mul(qB, m_LocalAnchorB - m_LocalCenterB);
    float mA = m_InvMassA, mB = m_InvMassB, iA = m_InvIA, iB = m_InvIB;

    Mat33 K;
    BuildPointAngleK(K, m_rA, m_rB, mA, mB, iA, iB);
    if (m_FrequencyHz > 0.0f)
    {
        // In the soft case the anchor stays rigid and just the angle gets a spring. The point
        // block is therefore inverted by itself, and the angular mass is put into ez.z below.
        InvertUpper2x2(K, m_Mass);
        float invM = iA + iB;
        // If neither body can turn, m is 0, and d, k, m_Gamma and the angular mass follow it to 0,
        // so the spring gives no impulse and nothing is divided by zero.
        float m = invM > 0.0f ? 1.0f / invM : 0.0f;
        float C = aB - aA - m_ReferenceAngle;
        float omega = kTwoPi * m_FrequencyHz;
        float d = 2.0f * m * m_DampingRatio * omega;
        float k = m * omega * omega;
        float h = data.step.dt;
        m_Gamma = h * (d + h * k);
        m_Gamma = m_Gamma != 0.0f ? 1.0f / m_Gamma : 0.0f;
        m_Bias = C * h * k * m_Gamma;
        // As in the wheel joint, the softness joins the inverse mass before it is inverted, so the
        // angle gives way under load.
        invM += m_Gamma;
        m_Mass.ez.z = invM != 0.0f ? 1.0f / invM : 0.0f;
    }
    else if (K.ez.z == 0.0f)
    {
        // The angle row is all zeros, so the full matrix has no inverse; the point block is
        // inverted alone.
        InvertUpper2x2(K, m_Mass);
        m_Gamma = 0.0f;
        m_Bias = 0.0f;
    }
    else
    {
        InvertSymmetric3x3(K, m_Mass);
        m_Gamma = 0.0f;
        m_Bias = 0.0f;
    }

    if (data.step.warmStarting)
    {
        // The mass matrix may differ between steps, but what is kept is an impulse, so it can be
        // replayed in the soft and in the rigid case alike.
        m_Impulse *= data.step.dtRatio;
        Vec2 P(m_Impulse.x, m_Impulse.y);
        vA -= mA * P;
        wA -= iA * (Cross(m_rA, P) + m_Impulse.z);
        vB += mB * P;
        wB += iB * (Cross(m_rB, P) + m_Impulse.z);
    }
    else
    {
        m_Impulse = Vec3();
    }
    data.velocities[m_IndexA].v = vA;
    data.velocities[m_IndexA].w = wA;
    data.velocities[m_IndexB].v = vB;
    data.velocities[m_IndexB].w = wB;
}

void b2WeldJoint::SolveVelocity(const SolverData& data)
{
    Vec2 vA = data.velocities[m_IndexA].v;
    float wA = data.velocities[m_IndexA].w;
    Vec2 vB = data.velocities[m_IndexB].v;
    float wB = data.velocities[m_IndexB].w;
    float mA = m_InvMassA, mB = m_InvMassB, iA = m_InvIA, iB = m_InvIB;

    if (m_FrequencyHz > 0.0f)
    {
        // The soft angle is solved first, and the anchor velocity below is read with the new wA
        // and wB, so the rigid part has the last word.
        float Cdot2 = wB - wA;
        float impulse2 = -m_Mass.ez.z * (Cdot2 + m_Bias + m_Gamma * m_Impulse.z);
        m_Impulse.z += impulse2;
        wA -= iA * impulse2;
        wB += iB * impulse2;

        Vec2 Cdot1 = vB + Cross(wB, m_rB) - vA - Cross(wA, m_rA);
        Vec2 impulse1 = -Mul22(m_Mass, Cdot1);
        m_Impulse.x += impulse1.x;
        m_Impulse.y += impulse1.y;
        vA -= mA * impulse1;
        wA -= iA * Cross(m_rA, impulse1);
        vB += mB * impulse1;
        wB += iB * Cross(m_rB, impulse1);
    }
    else
    {
        Vec2 Cdot1 = vB + Cross(wB, m_rB) - vA - Cross(wA, m_rA);
        float Cdot2 = wB - wA;
        // m_Mass already holds an inverse, so a product takes the place of a solve. Point and
        // angle are corrected together, and neither disturbs the other.
        Vec3 impulse = -Mul(m_Mass, Vec3(Cdot1.x, Cdot1.y, Cdot2));
        m_Impulse += impulse;
        Vec2 P(impulse.x, impulse.y);
        vA -= mA * P;
        wA -= iA * (Cross(m_rA, P) + impulse.z);
        vB += mB * P;
        wB += iB * (Cross(m_rB, P) + impulse.z);
    }
    data.velocities[m_IndexA].v = vA;
    data.velocities[m_IndexA].w = wA;
    data.velocities[m_IndexB].v = vB;
    data.velocities[m_IndexB].w = wB;
}

bool b2WeldJoint::SolvePosition(const SolverData& data)
{
    Vec2 cA = data.positions[m_IndexA].c;
    float aA = data.positions[m_IndexA].a;
    Vec2 cB = data.positions[m_IndexB].c;
    float aB = data.positions[m_IndexB].a;
    Rotation2D qA(aA), qB(aB);
    float mA = m_InvMassA, mB = m_InvMassB, iA = m_InvIA, iB = m_InvIB;
    Vec2 rA = Mul(qA, m_LocalAnchorA - m_LocalCenterA);
    Vec2 rB = Mul(qB, m_LocalAnchorB - m_LocalCenterB);
    Mat33 K;
    // Built from the present arms, since m_Mass belongs to the angles at the start of the step
    // and, in the soft case, contains the softness.
    BuildPointAngleK(K, rA, rB, mA, mB, iA, iB);

    Vec2 C1 = cB + rB - cA - rA;
    float positionError = C1.Length();
    float angularError = 0.0f;
    if (m_FrequencyHz > 0.0f)
    {
        // With a spring the angle may be off its reference. angularError stays at 0, and just the
        // anchor has to be within tolerance.
        Vec2 P = -SolveLinear2(K, C1);
        cA -= mA * P;
        aA -= iA * Cross(rA, P);
        cB += mB * P;
        aB += iB * Cross(rB, P);
    }
    else
    {
        float C2 = aB - aA - m_ReferenceAngle;
        angularError = std::fabs(C2);
        Vec3 impulse;
        // The full system can be solved just when a body is able to turn. Otherwise the angle is
        // left alone, but its error still counts in the result.
        if (K.ez.z > 0.0f)
        {
            impulse = -SolveLinear3(K, Vec3(C1.x, C1.y, C2));
        }
        else
        {
            Vec2 impulse2 = -SolveLinear2(K, C1);
            impulse = Vec3(impulse2.x, impulse2.y, 0.0f);
        }
        Vec2 P(impulse.x, impulse.y);
        cA -= mA * P;
        aA -= iA * (Cross(rA, P) + impulse.z);
        cB += mB * P;
        aB += iB * (Cross(rB, P) + impulse.z);
    }
    data.positions[m_IndexA].c = cA;
    data.positions[m_IndexA].a = aA;
    data.positions[m_IndexB].c = cB;
    data.positions[m_IndexB].a = aB;
    return positionError <= kLinearSlop && angularError <= kAngularSlop;
}

// ---- distance -------------------------------------------------------------------

b2DistanceJoint::b2DistanceJoint(const b2DistanceJointDef& def) : b2Joint(def)
{
    m_LocalAnchorA = def.localAnchorA;
    m_LocalAnchorB = def.localAnchorB;
    m_Length = def.length;
    m_FrequencyHz = def.frequencyHz;
    m_DampingRatio = def.dampingRatio;
    m_Impulse = 0.0f;
    m_Gamma = 0.0f;
    m_Bias = 0.0f;
    m_Mass = 0.0f;
}

Vec2 b2DistanceJoint::AnchorA() const { return m_BodyA->GetWorldPoint(m_LocalAnchorA); }
Vec2 b2DistanceJoint::AnchorB() const { return m_BodyB->GetWorldPoint(m_LocalAnchorB); }

// Works with a single row along the line between the anchors, so m_Impulse is one number and m_u
// gives its direction from A to B.
void b2DistanceJoint::PrepareVelocitySolve(const SolverData& data)
{
    CacheBodies();
    Vec2 cA = data.positions[m_IndexA].c;
    float aA = data.positions[m_IndexA].a;
    Vec2 vA = data.velocities[m_IndexA].v;
    float wA = data.velocities[m_IndexA].w;
    Vec2 cB = data.positions[m_IndexB].c;
    float aB = data.positions[m_IndexB].a;
    Vec2 vB = data.velocities[m_IndexB].v;
    float wB = data.velocities[m_IndexB].w;
    Rotation2D qA(aA), qB(aB);
    m_rA = Mul(qA, m_LocalAnchorA - m_LocalCenterA);
    m_rB = Mul(qB, m_LocalAnchorB - m_LocalCenterB);
    m_u = cB + m_rB - cA - m_rA;
    float length = m_u.Length();
    // A tiny separation has no useful direction. With m_u at zero the impulses along it are zero
    // vectors, so the joint moves nothing in this velocity solve and no division by a near-zero
    // length takes place.
    if (length > kLinearSlop)
        m_u *= 1.0f / length;
    else
        m_u = Vec2();

    // The cross product tells how strongly a push along the line turns the body. It is 0 when the
    // line runs through the centre of mass, and then just the plain mass counts.
    float crAu = Cross(m_rA, m_u);
    float crBu = Cross(m_rB, m_u);
    float invMass = m_InvMassA + m_InvIA * crAu * crAu + m_InvMassB + m_InvIB * crBu * crBu;
    m_Mass = invMass != 0.0f ? 1.0f / invMass : 0.0f;

    if (m_FrequencyHz > 0.0f)
    {
        // C is the stretch: anchors 3 apart with a length of 2 give C = 1. The bias is then
        // positive and makes the impulse negative, which draws the anchors together.
        float C = length - m_Length;
        float omega = kTwoPi * m_FrequencyHz;
        float d = 2.0f * m_Mass * m_DampingRatio * omega;
        float k = m_Mass * omega * omega;
        float h = data.step.dt;
        m_Gamma = h * (d + h * k);
        m_Gamma = m_Gamma != 0.0f ? 1.0f / m_Gamma : 0.0f;
        m_Bias = C * h * k * m_Gamma;
        // Damping and stiffness above need the plain effective mass, so m_Mass is replaced by the
        // softened one just after they have been worked out.
        invMass += m_Gamma;
        m_Mass = invMass != 0.0f ? 1.0f / invMass : 0.0f;
    }
    else
    {
        m_Gamma = 0.0f;
        m_Bias = 0.0f;
    }

    if (data.step.warmStarting)
    {
        m_Impulse *= data.step.dtRatio;
        Vec2 P = m_Impulse * m_u;
        vA -= m_InvMassA * P;
        wA -= m_InvIA * Cross(m_rA, P);
        vB += m_InvMassB * P;
        wB += m_InvIB * Cross(m_rB, P);
    }
    else
    {
        m_Impulse = 0.0f;
    }
    data.velocities[m_IndexA].v = vA;
    data.velocities[m_IndexA].w = wA;
    data.velocities[m_IndexB].v = vB;
    data.velocities[m_IndexB].w = wB;
}

void b2DistanceJoint::SolveVelocity(const SolverData& data)
{
    Vec2 vA = data.velocities[m_IndexA].v;
    float wA = data.velocities[m_IndexA].w;
    Vec2 vB = data.velocities[m_IndexB].v;
    float wB = data.velocities[m_IndexB].w;
    Vec2 vpA = vA + Cross(wA, m_rA);
    Vec2 vpB = vB + Cross(wB, m_rB);
    float Cdot = Dot(m_u, vpB - vpA);
    // A rigid joint has m_Bias and m_Gamma at 0, so the same line serves both cases and then just
    // cancels the speed along the line.
    float impulse = -m_Mass * (Cdot + m_Bias + m_Gamma * m_Impulse);
    m_Impulse += impulse;
    Vec2 P = impulse * m_u;
    vA -= m_InvMassA * P;
    wA -= m_InvIA * Cross(m_rA, P);
    vB += m_InvMassB * P;
    wB += m_InvIB * Cross(m_rB, P);
    data.velocities[m_IndexA].v = vA;
    data.velocities[m_IndexA].w = wA;
    data.velocities[m_IndexB].v = vB;
    data.velocities[m_IndexB].w = wB;
}

bool b2DistanceJoint::SolvePosition(const SolverData& data)
{
    // A spring is allowed to be off its length, so there is no error to remove here. Returning
    // true keeps it from holding back the island's early exit and its sleep.
    if (m_FrequencyHz > 0.0f)
        return true;
    const SolverSettings2D& settings = GetSolverSettings2D();
    Vec2 cA = data.positions[m_IndexA].c;
    float aA = data.positions[m_IndexA].a;
    Vec2 cB = data.positions[m_IndexB].c;
    float aB = data.positions[m_IndexB].a;
    Rotation2D qA(aA), qB(aB);
    Vec2 rA = Mul(qA, m_LocalAnchorA - m_LocalCenterA);
    Vec2 rB = Mul(qB, m_LocalAnchorB - m_LocalCenterB);
    Vec2 u = cB + rB - cA - rA;
    // Normalize scales u to unit length and gives back the length it had before.
    float length = u.Normalize();
    float C = Clamp(length - m_Length, -settings.maxLinearCorrection, settings.maxLinearCorrection);
    // The mass is the one from the velocity set-up. It contains no softness, because joints with a
    // spring have already returned.
    float impulse = -m_Mass * C;
    Vec2 P = impulse * u;
    cA -= m_InvMassA * P;
    aA -= m_InvIA * Cross(rA, P);
    cB += m_InvMassB * P;
    aB += m_InvIB * Cross(rB, P);
    data.positions[m_IndexA].c = cA;
    data.positions[m_IndexA].a = aA;
    data.positions[m_IndexB].c = cB;
    data.positions[m_IndexB].a = aB;
    return std::fabs(C) < kLinearSlop;
}

// ---- target ---------------------------------------------------------------------

b2MouseJoint::b2MouseJoint(const MouseJointDefinition& def) : b2Joint(def)
{
    m_Target = def.target;
    m_LocalAnchorB = def.localAnchorB;
    m_MaxForce = def.maxForce;
    m_FrequencyHz = def.frequencyHz;
    m_DampingRatio = def.dampingRatio;
    m_Impulse = Vec2();
    m_Beta = 0.0f;
    m_Gamma = 0.0f;
}

Vec2 b2MouseJoint::AnchorB() const { return m_BodyB->GetWorldPoint(m_LocalAnchorB); }

// The body is woken so that it follows the new target; if it is awake already, just the target
// changes.
void b2MouseJoint::SetTarget(const Vec2& target)
{
    if (!m_BodyB->IsAwake())
        m_BodyB->WakeBody();
    m_Target = target;
}

// Just body B is pulled, towards a fixed point in the world. Body A's island index and mass are
// not needed, so the four values of B are copied here and CacheBodies is not called.
void b2MouseJoint::PrepareVelocitySolve(const SolverData& data)
{
    m_IndexB = m_BodyB->m_IslandIndex;
    m_LocalCenterB = m_BodyB->m_Sweep.localCenter;
    m_InvMassB = m_BodyB->m_InvMass;
    m_InvIB = m_BodyB->m_InvI;
    Vec2 cB = data.positions[m_IndexB].c;
    float aB = data.positions[m_IndexB].a;
    Vec2 vB = data.velocities[m_IndexB].v;
    float wB = data.velocities[m_IndexB].w;
    Rotation2D qB(aB);
    float mass = m_BodyB->GetMass();

    // The floor on the frequency keeps omega above 0, so the stiffness of a body with mass does
    // not vanish when the frequency is set to 0.
    float omega = kTwoPi * (m_FrequencyHz > 0.0001f ? m_FrequencyHz : 0.0001f);
    float d = 2.0f * mass * m_DampingRatio * omega;
    float k = mass * omega * omega;
    float h = data.step.dt;
    // A body with no mass makes d and k both 0. The tiny stiffness then keeps the divisor for
    // m_Gamma above 0 as long as the step has a length.
    if (d + h * k <= kEpsilon)
        k = kEpsilon;
    m_Gamma = h * (d + h * k);
    if (m_Gamma != 0.0f)
        m_Gamma = 1.0f / m_Gamma;
    m_Beta = h * k * m_Gamma;

    m_rB = Mul(qB, m_LocalAnchorB - m_LocalCenterB);
    Mat22 K;
    // m_Gamma on the diagonal softens both directions alike and helps to keep the matrix
    // invertible.
    K.ex.x = m_InvMassB + m_InvIB * m_rB.y * m_rB.y + m_Gamma;
    K.ex.y = -m_InvIB * m_rB.x * m_rB.y;
    K.ey.x = K.ex.y;
    K.ey.y = m_InvMassB + m_InvIB * m_rB.x * m_rB.x + m_Gamma;
    m_Mass = K.GetInverse();
    // The offset from the target, turned into a velocity by m_Beta. It is worked out once per
    // step, so the iterations all aim at the same correction.
    m_C = m_Beta * (cB + m_rB - m_Target);
    // Takes 2 percent off the spin in each step, whatever its length: 10 becomes 9.8. The point
    // constraint alone does not slow a body that spins about the anchor.
    wB *= 0.98f;

    if (data.step.warmStarting)
    {
        m_Impulse *= data.step.dtRatio;
        vB += m_InvMassB * m_Impulse;
        wB += m_InvIB * Cross(m_rB, m_Impulse);
    }
    else
    {
        m_Impulse = Vec2();
    }
    data.velocities[m_IndexB].v = vB;
    data.velocities[m_IndexB].w = wB;
}

void b2MouseJoint::SolveVelocity(const SolverData& data)
{
    Vec2 vB = data.velocities[m_IndexB].v;
    float wB = data.velocities[m_IndexB].w;
    Vec2 Cdot = vB + Cross(wB, m_rB);
    Vec2 impulse = Mul(m_Mass, -(Cdot + m_C + m_Gamma * m_Impulse));
    Vec2 oldImpulse = m_Impulse;
    m_Impulse += impulse;
    float maxImpulse = data.step.dt * m_MaxForce;
    // The length of the total is limited, and not x and y one by one, so the pull keeps its
    // direction. A total of (3, 4) with a bound of 2.5 becomes (1.5, 2).
    if (m_Impulse.LengthSquared() > maxImpulse * maxImpulse)
        m_Impulse *= maxImpulse / m_Impulse.Length();
    // The total may have been shortened, so the body gets the difference from the old total and
    // not the impulse first computed.
    impulse = m_Impulse - oldImpulse;
    vB += m_InvMassB * impulse;
    wB += m_InvIB * Cross(m_rB, impulse);
    data.velocities[m_IndexB].v = vB;
    data.velocities[m_IndexB].w = wB;
}

// ---- friction and motor -----------------------------------------------------------

namespace
{
// The inverse takes a relative velocity at the anchors to the impulse that changes it by that
// amount, and callers negate the product to cancel the velocity. The friction and motor joints
// both use it.
Mat22 LinearMass(const Vec2& rA, const Vec2& rB, float mA, float mB, float iA, float iB)
{
    Mat22 K;
    K.ex.x = mA + mB + iA * rA.y * rA.y + iB * rB.y * rB.y;
    K.ex.y = -iA * rA.x * rA.y - iB * rB.x * rB.y;
    K.ey.x = K.ex.y;
    K.ey.y = mA + mB + iA * rA.x * rA.x + iB * rB.x * rB.x;
    return K.GetInverse();
}

void ClampToLength(Vec2& v, float maxLength)
{
    // Just vectors that are too long are touched: (6, 8) with a maximum of 5 becomes (3, 4). A
    // zero vector fails this test for a non-negative maximum, so it is not normalised.
    if (v.LengthSquared() > maxLength * maxLength)
    {
        v.Normalize();
        v *= maxLength;
    }
}
} // namespace

b2FrictionJoint::b2FrictionJoint(const b2FrictionJointDef& def) : b2Joint(def)
{
    m_LocalAnchorA = def.localAnchorA;
    m_LocalAnchorB = def.localAnchorB;
    m_LinearImpulse = Vec2();
    m_AngularImpulse = 0.0f;
    m_MaxForce = def.maxForce;
    m_MaxTorque = def.maxTorque;
    m_AngularMass = 0.0f;
}

Vec2 b2FrictionJoint::AnchorA() const { return m_BodyA->GetWorldPoint(m_LocalAnchorA); }
Vec2 b2FrictionJoint::AnchorB() const { return m_BodyB->GetWorldPoint(m_LocalAnchorB); }

// There is no position error and no bias in this set-up. The joint brakes relative motion and does
// not bring the bodies back to where they were.
void b2FrictionJoint::PrepareVelocitySolve(const SolverData& data)
{
    CacheBodies();
    float aA = data.positions[m_IndexA].a;
    Vec2 vA = data.velocities[m_IndexA].v;
    float wA = data.velocities[m_IndexA].w;
    float aB = data.positions[m_IndexB].a;
    Vec2 vB = data.velocities[m_IndexB].v;
    float wB = data.velocities[m_IndexB].w;
    Rotation2D qA(aA), qB(aB);
    m_rA = Mul(qA, m_LocalAnchorA - m_LocalCenterA);
    m_rB = Mul(qB, m_LocalAnchorB - m_LocalCenterB);
    float mA = m_InvMassA, mB = m_InvMassB, iA = m_InvIA, iB = m_InvIB;
    m_LinearMass = LinearMass(m_rA, m_rB, mA, mB, iA, iB);
    m_AngularMass = iA + iB;
    // If neither body can turn, the angular mass stays 0 and the angular part gives no impulse.
    if (m_AngularMass > 0.0f)
        m_AngularMass = 1.0f / m_AngularMass;

    if (data.step.warmStarting)
    {
        m_LinearImpulse *= data.step.dtRatio;
        m_AngularImpulse *= data.step.dtRatio;
        Vec2 P = m_LinearImpulse;
        vA -= mA * P;
        wA -= iA * (Cross(m_rA, P) + m_AngularImpulse);
        vB += mB * P;
        wB += iB * (Cross(m_rB, P) + m_AngularImpulse);
    }
    else
    {
        m_LinearImpulse = Vec2();
        m_AngularImpulse = 0.0f;
    }
    data.velocities[m_IndexA].v = vA;
    data.velocities[m_IndexA].w = wA;
    data.velocities[m_IndexB].v = vB;
    data.velocities[m_IndexB].w = wB;
}

// The angular part goes first, and the linear part then reads the anchor velocity with the new wA
// and wB.
void b2FrictionJoint::SolveVelocity(const SolverData& data)
{
    Vec2 vA = data.velocities[m_IndexA].v;
    float wA = data.velocities[m_IndexA].w;
    Vec2 vB = data.velocities[m_IndexB].v;
    float wB = data.velocities[m_IndexB].w;
    float mA = m_InvMassA, mB = m_InvMassB, iA = m_InvIA, iB = m_InvIB;
    float h = data.step.dt;
    {
        float Cdot = wB - wA;
        float impulse = -m_AngularMass * Cdot;
        float oldImpulse = m_AngularImpulse;
        // The largest torque times the step length is the largest turning impulse of a step.
        // Relative spin that this can stop is brought to 0, and faster spin is just slowed down.
        float maxImpulse = h * m_MaxTorque;
        m_AngularImpulse = Clamp(m_AngularImpulse + impulse, -maxImpulse, maxImpulse);
        impulse = m_AngularImpulse - oldImpulse;
        wA -= iA * impulse;
        wB += iB * impulse;
    }
    {
        Vec2 Cdot = vB + Cross(wB, m_rB) - vA - Cross(wA, m_rA);
        Vec2 impulse = -Mul(m_LinearMass, Cdot);
        Vec2 oldImpulse = m_LinearImpulse;
        m_LinearImpulse += impulse;
        // The total may point in any direction, so its length is limited and friction is equally
        // strong all round.
        ClampToLength(m_LinearImpulse, h * m_MaxForce);
        impulse = m_LinearImpulse - oldImpulse;
        vA -= mA * impulse;
        wA -= iA * Cross(m_rA, impulse);
        vB += mB * impulse;
        wB += iB * Cross(m_rB, impulse);
    }
    data.velocities[m_IndexA].v = vA;
    data.velocities[m_IndexA].w = wA;
    data.velocities[m_IndexB].v = vB;
    data.velocities[m_IndexB].w = wB;
}

b2MotorJoint::b2MotorJoint(const b2MotorJointDef& def) : b2Joint(def)
{
    m_LinearOffset = def.linearOffset;
    m_AngularOffset = def.angularOffset;
    m_LinearImpulse = Vec2();
    m_AngularImpulse = 0.0f;
    m_MaxForce = def.maxForce;
    m_MaxTorque = def.maxTorque;
    m_CorrectionFactor = def.correctionFactor;
    m_AngularError = 0.0f;
    m_AngularMass = 0.0f;
}

Vec2 b2MotorJoint::AnchorA() const { return m_BodyA->GetPosition(); }
Vec2 b2MotorJoint::AnchorB() const { return m_BodyB->GetPosition(); }

void b2MotorJoint::SetLinearOffset(const Vec2& offset)
{
    // The comparison is exact, so setting the same offset again leaves sleeping bodies asleep.
    if (offset.x == m_LinearOffset.x && offset.y == m_LinearOffset.y)
        return;
    m_BodyA->WakeBody();
    m_BodyB->WakeBody();
    m_LinearOffset = offset;
}

void b2MotorJoint::SetAngularOffset(float offset)
{
    // As with the linear offset, just a real change wakes the bodies.
    if (offset == m_AngularOffset)
        return;
    m_BodyA->WakeBody();
    m_BodyB->WakeBody();
    m_AngularOffset = offset;
}

void b2MotorJoint::PrepareVelocitySolve(const SolverData& data)
{
    CacheBodies();
    Vec2 cA = data.positions[m_IndexA].c;
    float aA = data.positions[m_IndexA].a;
    Vec2 vA = data.velocities[m_IndexA].v;
    float wA = data.velocities[m_IndexA].w;
    Vec2 cB = data.positions[m_IndexB].c;
    float aB = data.positions[m_IndexB].a;
    Vec2 vB = data.velocities[m_IndexB].v;
    float wB = data.velocities[m_IndexB].w;
    Rotation2D qA(aA), qB(aB);
    // This joint works on the body origins. Seen from the centre of mass, the origin lies at minus
    // the local centre, turned into the world.
    m_rA = Mul(qA, -m_LocalCenterA);
    m_rB = Mul(qB, -m_LocalCenterB);
    float mA = m_InvMassA, mB = m_InvMassB, iA = m_InvIA, iB = m_InvIB;
    m_LinearMass = LinearMass(m_rA, m_rB, mA, mB, iA, iB);
    m_AngularMass = iA + iB;
    if (m_AngularMass > 0.0f)
        m_AngularMass = 1.0f / m_AngularMass;
    // The offset is given in A's frame and turns with it: (2, 0) with A at a quarter turn asks for
    // B's origin 2 above A's. Both errors are taken once per step and stay the same during the
    // iterations.
    m_LinearError = cB + m_rB - cA - m_rA - Mul(qA, m_LinearOffset);
    m_AngularError = aB - aA - m_AngularOffset;

    if (data.step.warmStarting)
    {
        // The totals may have been cut by the force and torque bounds in the last step; the warm
        // start replays what was really applied.
        m_LinearImpulse *= data.step.dtRatio;
        m_AngularImpulse *= data.step.dtRatio;
        Vec2 P = m_LinearImpulse;
        vA -= mA * P;
        wA -= iA * (Cross(m_rA, P) + m_AngularImpulse);
        vB += mB * P;
        wB += iB * (Cross(m_rB, P) + m_AngularImpulse);
    }
    else
    {
        m_LinearImpulse = Vec2();
        m_AngularImpulse = 0.0f;
    }
    data.velocities[m_IndexA].v = vA;
    data.velocities[m_IndexA].w = wA;
    data.velocities[m_IndexB].v = vB;
    data.velocities[m_IndexB].w = wB;
}

void b2MotorJoint::SolveVelocity(const SolverData& data)
{
    Vec2 vA = data.velocities[m_IndexA].v;
    float wA = data.velocities[m_IndexA].w;
    Vec2 vB = data.velocities[m_IndexB].v;
    float wB = data.velocities[m_IndexB].w;
    float mA = m_InvMassA, mB = m_InvMassB, iA = m_InvIA, iB = m_InvIB;
    float h = data.step.dt;
    float inv_h = data.step.inv_dt;
    {
        // The bias asks for m_CorrectionFactor of the error to be removed in one step. With an
        // error of 0.5, a factor of 0.3 and an inv_h of 50 it is 7.5, and over a step of 0.02 that
        // takes away 0.15.
        float Cdot = wB - wA + inv_h * m_CorrectionFactor * m_AngularError;
        float impulse = -m_AngularMass * Cdot;
        float oldImpulse = m_AngularImpulse;
        float maxImpulse = h * m_MaxTorque;
        m_AngularImpulse = Clamp(m_AngularImpulse + impulse, -maxImpulse, maxImpulse);
        impulse = m_AngularImpulse - oldImpulse;
        wA -= iA * impulse;
        wB += iB * impulse;
    }
    {
        // Same scheme as for the angle, now with the velocity of B's origin relative to A's. It is
        // read after the angular impulse, which has changed wA and wB.
        Vec2 Cdot = vB + Cross(wB, m_rB) - vA - Cross(wA, m_rA) + inv_h * m_CorrectionFactor * m_LinearError;
        Vec2 impulse = -Mul(m_LinearMass, Cdot);
        Vec2 oldImpulse = m_LinearImpulse;
        m_LinearImpulse += impulse;
        // The bound limits how hard the joint drives B. If something holds B back, the total stops
        // at this length and the remaining error is measured again in the next step.
        ClampToLength(m_LinearImpulse, h * m_MaxForce);
        impulse = m_LinearImpulse - oldImpulse;
        vA -= mA * impulse;
        wA -= iA * Cross(m_rA, impulse);
        vB += mB * impulse;
        wB += iB * Cross(m_rB, impulse);
    }
    data.velocities[m_IndexA].v = vA;
    data.velocities[m_IndexA].w = wA;
    data.velocities[m_IndexB].v = vB;
    data.velocities[m_IndexB].w = wB;
}
} // namespace physics2d
