// Joints: revolute, D6 and distance joints between two actors or an actor
// and the world. A joint acts once all its actors are in one scene; its
// solver constraint is made again before a step whenever it changed.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

#include "Platform/PhysicsKit/KitInternal.h"

namespace physkit
{
namespace
{
// Keeps the distance between two anchors within [min, max]; outside the
// range it pulls (or pushes) back, softly when a spring is set.
class DistanceConstraint : public btTypedConstraint
{
public:
    // The pivots are in each body's mass centre space. The joint is held by reference and read at
    // each solve, so it must outlive this constraint; in return, a new range, spring or flag takes
    // effect without building the constraint again.
    DistanceConstraint(btRigidBody& a, btRigidBody& b, const btVector3& pivotA, const btVector3& pivotB, const KitJoint& joint)
        : btTypedConstraint(POINT2POINT_CONSTRAINT_TYPE, a, b), m_PivotA(pivotA), m_PivotB(pivotB), m_Joint(joint)
    {
    }

    // Asks for one row outside the range and none inside it. It measures first, and getInfo2 then
    // uses those stored anchors and errors, so the two must run in this order for a step.
    void getInfo1(btConstraintInfo1* info) override
    {
        Measure();
        info->m_numConstraintRows = m_Row != 0 ? 1 : 0;
        info->nub = info->m_numConstraintRows ? 5 : 6;
    }

    void getInfo2(btConstraintInfo2* info) override
    {
        if (m_Row == 0)
            return;
        // The axis points the way A has to move. With A at 0, B at 5 along X and a maximum of 3,
        // it is +X and draws the anchors together; with a minimum of 7 it is -X and drives them
        // apart. The error is 2 in both cases.
        const btVector3 n = m_Direction * static_cast<float>(m_Row);
        const btVector3 ra = m_WorldA - m_rbA.getCenterOfMassPosition();
        const btVector3 rb = m_WorldB - m_rbB.getCenterOfMassPosition();
        for (int i = 0; i < 3; ++i)
        {
            info->m_J1linearAxis[i] = n[i];
            if (info->m_J2linearAxis)
                info->m_J2linearAxis[i] = -n[i];
        }
        // The impulse acts at the anchors, not at the mass centres, so each body also gets the
        // turning effect of its arm.
        const btVector3 angularA = ra.cross(n);
        const btVector3 angularB = -rb.cross(n);
        for (int i = 0; i < 3; ++i)
        {
            info->m_J1angularAxis[i] = angularA[i];
            info->m_J2angularAxis[i] = angularB[i];
        }
        float erp = info->erp;
        float cfm = 0;
        // An implicit spring, stable at high stiffness. At 50 steps a second, stiffness 100 and
        // damping 2 give h * k = 2, so erp = 2 / 4 = 0.5 and cfm = 1 / 4 = 0.25. Stiffness above 0
        // keeps the divisor from being zero; with none, the range is held rigidly.
        if ((m_Joint.distanceFlags & kDistanceSpringEnabled) && m_Joint.stiffness > 0)
        {
            const float h = 1.0f / info->fps;
            const float k = m_Joint.stiffness, c = m_Joint.damping;
            erp = h * k / (h * k + c);
            cfm = 1.0f / (h * k + c);
        }
        // The row's target speed: at 60 steps a second, an erp of 0.2 and an error of 0.5 ask for
        // 60 * 0.2 * 0.5 = 6 units a second.
        info->m_constraintError[0] = info->fps * erp * m_Error;
        info->cfm[0] = cfm;
        // No negative impulse is allowed, so the row can correct the distance but cannot hold the
        // anchors at the bound when they move back into the range.
        info->m_lowerLimit[0] = 0;
        info->m_upperLimit[0] = SIMD_INFINITY;
    }

    void setParam(int, btScalar, int) override {}
    btScalar getParam(int, int) const override { return 0; }
    // The length found by the latest getInfo1, not by the bodies' present poses; 0 until the first
    // one.
    float Distance() const { return m_Length; }

private:
    void Measure()
    {
        m_WorldA = m_rbA.getCenterOfMassTransform() * m_PivotA;
        m_WorldB = m_rbB.getCenterOfMassTransform() * m_PivotB;
        const btVector3 d = m_WorldB - m_WorldA;
        m_Length = d.length();
        // Anchors that coincide have no direction, so X stands in and the division by a length
        // near zero is avoided.
        m_Direction = m_Length > 1e-6f ? d / m_Length : btVector3(1, 0, 0);
        m_Row = 0;
        const float tolerance = m_Joint.tolerance;
        if ((m_Joint.distanceFlags & kDistanceMaxEnabled) && m_Length > m_Joint.maxDistance + tolerance * 0.0f)
        {
            m_Row = 1;
            m_Error = m_Length - m_Joint.maxDistance;
        }
        else if ((m_Joint.distanceFlags & kDistanceMinEnabled) && m_Length < m_Joint.minDistance)
        {
            m_Row = -1;
            m_Error = m_Joint.minDistance - m_Length;
        }
    }

    btVector3 m_PivotA, m_PivotB, m_WorldA, m_WorldB, m_Direction;
    float m_Length = 0, m_Error = 0;
    // 1 when the anchors are too far apart, -1 when too close, 0 when no row is needed. It doubles
    // as the sign of the row's axis, while m_Error stays positive in both cases.
    int m_Row = 0;
    const KitJoint& m_Joint;
};

// The ends of an angular limit that act on an angle: bit 0 the lower end,
// bit 1 the upper, each once the angle is within the contact distance of it.
int ActiveLimitEnds(const KitAngularLimit& limit, btScalar angle)
{
    // With limits -0.5 and 0.5, contact distance 0.1 and angle 0.45, only the upper end is near
    // (0.05 left), giving 2. A narrow range can give 3, both ends at once. With contact distance 0
    // an end acts only once it has been passed.
    return (angle - limit.lower < limit.contactDistance ? 1 : 0) | (limit.upper - angle < limit.contactDistance ? 2 : 0);
}

int CountEnds(int ends)
{
    return (ends & 1) + ((ends >> 1) & 1);
}

// Writes one row per acting end from the given row on. The angle grows as
// body B turns about the world axis relative to body A; each row pushes the
// turn away from its end and never pulls it there.
void WriteLimitRows(btTypedConstraint::btConstraintInfo2* info, int row, int ends, const KitAngularLimit& limit, btScalar angle,
                    const btVector3& axis, btScalar rate)
{
    // The row number moves on only for an acting end, so the rows stay packed and their number
    // equals the CountEnds that getInfo1 reserved.
    for (int end = 0; end < 2; ++end)
    {
        if (!(ends & (1 << end)))
            continue;
        // The lower end drives the angle up, the upper end drives it down.
        const btScalar side = end == 0 ? 1 : -1;
        // Room left before the end, and how fast the turn closes on it.
        const btScalar separation = end == 0 ? angle - limit.lower : limit.upper - angle;
        // Positive when the turn heads for the end: at the lower end a rate of -2 closes at 2.
        const btScalar closing = -side * rate;
        // The solver lays its rows out rowskip values apart. Only angular axes are written, so a
        // row turns the bodies without pushing them.
        const int s = row++ * info->rowskip;
        for (int i = 0; i < 3; ++i)
        {
            info->m_J1angularAxis[s + i] = -side * axis[i];
            info->m_J2angularAxis[s + i] = side * axis[i];
        }
        // Three cases, here at 60 steps a second and an erp of 0.2. Past the end and closing at 4
        // with restitution 0.5, the turn must leave at 2; restitution is capped at 1 so a bounce
        // gains no speed. With 0.05 left, the target is -3, so closing at up to 3 is allowed. Past
        // it by 0.02 without a bounce, it is pushed back at 0.24.
        btScalar target;
        if (separation <= 0 && limit.restitution > 0 && closing > limit.bounceThreshold)
            target = std::min(limit.restitution, 1.0f) * closing;
        else if (separation > 0)
            target = -separation * info->fps; // may close the gap, not pass it
        else
            target = -separation * info->fps * info->erp;
        info->m_constraintError[s] = target;
        info->cfm[s] = 0;
        info->m_lowerLimit[s] = 0;
        // Together with the zero lower limit this makes the row one-sided, like a contact.
        info->m_upperLimit[s] = SIMD_INFINITY;
    }
}

// One of the solver's joints with our angular limit rows after its own rows.
// Derived gives the limit in force (null when there is none) and the limited
// angle with its world axis.
template<class Base, class Derived>
class WithLimitRows : public Base
{
public:
    using Base::Base;

    void getInfo1(btTypedConstraint::btConstraintInfo1* info) override
    {
        // The base must fill in its own count first: the number of its rows is where the limit
        // rows begin.
        Base::getInfo1(info);
        m_BaseRows = info->m_numConstraintRows;
        const KitAngularLimit* limit = Self().ActiveLimit();
        btVector3 axis;
        // The acting ends are stored so that getInfo2 writes exactly the rows reserved here, with
        // no second decision that could differ.
        m_Ends = limit ? ActiveLimitEnds(*limit, Self().LimitAngle(axis)) : 0;
        info->m_numConstraintRows += CountEnds(m_Ends);
        info->nub -= CountEnds(m_Ends);
    }

    void getInfo2(btTypedConstraint::btConstraintInfo2* info) override
    {
        Base::getInfo2(info);
        if (!m_Ends)
            return;
        btVector3 axis;
        const btScalar angle = Self().LimitAngle(axis);
        // B's turning speed relative to A about the limit axis, positive while the angle grows,
        // which is the sign WriteLimitRows expects.
        const btScalar rate = (this->m_rbB.getAngularVelocity() - this->m_rbA.getAngularVelocity()).dot(axis);
        WriteLimitRows(info, m_BaseRows, m_Ends, *Self().ActiveLimit(), angle, axis, rate);
    }

private:
    // Derived names the class itself, so its ActiveLimit and LimitAngle are reached by a plain
    // cast, without virtual calls.
    Derived& Self() { return static_cast<Derived&>(*this); }

    int m_BaseRows = 0;
    int m_Ends = 0;
};

// The solver's hinge with the limit rows of ours: it holds the other five
// axes and runs the drive, the limit acts as a contact does.
class RevoluteConstraint : public WithLimitRows<btHingeConstraint, RevoluteConstraint>
{
public:
    // The frames must already have the hinge axis on Z; MakeConstraint turns them. The joint is
    // kept by reference for its limit and flags.
    RevoluteConstraint(btRigidBody& a, btRigidBody& b, const btTransform& frameA, const btTransform& frameB, const KitJoint& joint)
        : WithLimitRows(a, b, frameA, frameB), m_Joint(joint)
    {
    }

    const KitAngularLimit* ActiveLimit() const { return (m_Joint.revoluteFlags & kRevoluteLimitEnabled) ? &m_Joint.limit : nullptr; }

    btScalar LimitAngle(btVector3& axis)
    {
        // The hinge axis is the Z column of A's frame, brought into world space by A's rotation.
        axis = m_rbA.getCenterOfMassTransform().getBasis() * getAFrame().getBasis().getColumn(2);
        return Angle();
    }

    // B's turn relative to A about the hinge axis, in [-pi, pi]; the
    // solver's own hinge angle is A's relative to B.
    btScalar Angle() { return -getHingeAngle(m_rbA.getCenterOfMassTransform(), m_rbB.getCenterOfMassTransform()); }

private:
    const KitJoint& m_Joint;
};

// The solver's six-axis joint with a twist limit of ours: a limited twist is
// free to the solver and held by our rows.
class D6Constraint : public WithLimitRows<btGeneric6DofSpring2Constraint, D6Constraint>
{
public:
    D6Constraint(btRigidBody& a, btRigidBody& b, const btTransform& frameA, const btTransform& frameB, const KitJoint& joint)
        : WithLimitRows(a, b, frameA, frameB), m_Joint(joint)
    {
    }

    // Null for a locked or free twist, so the extra rows appear only for a limited one.
    const KitAngularLimit* ActiveLimit() const { return m_Joint.motion[kD6Twist] == kD6Limited ? &m_Joint.twistLimit : nullptr; }

    // B's turn about A's frame X axis relative to A's frame, in [-pi, pi].
    btScalar LimitAngle(btVector3& axis) const
    {
        const btTransform a = m_rbA.getCenterOfMassTransform() * getFrameOffsetA();
        const btTransform b = m_rbB.getCenterOfMassTransform() * getFrameOffsetB();
        axis = a.getBasis().getColumn(0);
        // The X and W parts of the relative rotation carry the twist. Doubling the arctangent can
        // reach 2 pi either way, hence the wrap: x = 0.7071 with w = -0.7071 gives 3 pi / 2, which
        // becomes -pi / 2.
        const btQuaternion q = a.getRotation().inverse() * b.getRotation();
        btScalar angle = 2 * btAtan2(q.x(), q.w());
        if (angle > SIMD_PI)
            angle -= SIMD_2_PI;
        else if (angle < -SIMD_PI)
            angle += SIMD_2_PI;
        return angle;
    }

private:
    const KitJoint& m_Joint;
};

// A missing actor and a static one both resolve to the scene's world body. joint.scene must be set
// for those, so constraints are made only for a joint that is in a scene.
btRigidBody& BodyOf(const KitJoint& joint, KitActor* actor)
{
    if (actor && actor->dynamic)
        return *actor->body;
    return *joint.scene->worldBody;
}

// A frame given in an actor's space, in the space of its solver body.
btTransform BodyFrame(KitActor* actor, const KitPose& frame)
{
    // With no actor the frame is already in world space. A static actor's pose is folded in, so a
    // change to that pose calls for a new constraint. A dynamic body's origin is its mass centre:
    // with the centre at 1 along X, a frame at 3 lies at 2.
    if (!actor)
        return ToBt(frame);
    if (!actor->dynamic)
        return ToBt(actor->pose) * ToBt(frame);
    return ToBt(actor->cmassLocalPose).inverse() * ToBt(frame);
}

// Missing actors are skipped, but at least one real actor must be in a scene. On false the output
// may still hold the scene of the first actor, so read it only when the answer is true.
bool AllInScene(const KitJoint& joint, KitScene*& scene)
{
    scene = nullptr;
    for (KitActor* actor : joint.actors)
    {
        if (!actor)
            continue;
        if (!actor->scene || (scene && scene != actor->scene))
            return false;
        scene = actor->scene;
    }
    return scene != nullptr;
}

void SyncJointScene(KitJoint& joint)
{
    KitScene* scene = nullptr;
    const bool active = AllInScene(joint, scene);
    // Leaving comes before joining. SceneRemoveJoint clears joint.scene, so a joint whose actors
    // moved to another scene falls through to the second test and is added there.
    if (joint.scene && (!active || joint.scene != scene))
        SceneRemoveJoint(*joint.scene, joint);
    if (active && !joint.scene)
        SceneAddJoint(*scene, joint);
    // Set even when the scene stays the same, since the actors or the poses folded into the frames
    // may have changed.
    joint.dirty = true;
}

// Copies the frames, drive velocity, axis motions and twist spring into the solver's object, so
// setters of these must mark the joint dirty. Nothing is added to the world here; JointBuild does
// that.
btTypedConstraint* MakeConstraint(KitJoint& joint)
{
    btRigidBody& a = BodyOf(joint, joint.actors[0]);
    btRigidBody& b = BodyOf(joint, joint.actors[1]);
    btTransform frameA = BodyFrame(joint.actors[0], joint.frames[0]);
    btTransform frameB = BodyFrame(joint.actors[1], joint.frames[1]);
    switch (joint.type)
    {
        case kJointRevolute:
        {
            // The solver's hinge turns about Z, ours about X.
            const btTransform xToZ(btQuaternion(btVector3(0, 1, 0), SIMD_HALF_PI));
            // A quarter turn about Y puts the frame's old X axis on Z. It is applied to both
            // frames on the right, so their relative angle is unchanged.
            RevoluteConstraint* hinge = new RevoluteConstraint(a, b, frameA * xToZ, frameB * xToZ, joint);
            // The solver's motor turns A relative to B; ours turns the
            // joint's angle, B's relative to A. Its impulse follows the
            // step (JointBuild).
            if (joint.revoluteFlags & kRevoluteDriveEnabled)
                hinge->enableAngularMotor(true, -joint.driveVelocity, 0);
            return hinge;
        }
        case kJointD6:
        {
            D6Constraint* d6 = new D6Constraint(a, b, frameA, frameB, joint);
            for (int axis = 0; axis < 6; ++axis)
            {
                // Free is a lower bound above the upper; a limited twist is
                // free here and held by the joint's own rows.
                const bool free = joint.motion[axis] == kD6Free || (joint.motion[axis] == kD6Limited && axis == kD6Twist);
                // Both bounds at 0 hold the axis where the two frames line up.
                d6->setLimit(axis, free ? 1 : 0, free ? -1 : 0);
            }
            // With stiffness and damping both 0 the spring stays off and the twist is left to its
            // motion setting.
            if (joint.twistStiffness > 0 || joint.twistDamping > 0)
            {
                d6->enableSpring(kD6Twist, true);
                d6->setStiffness(kD6Twist, joint.twistStiffness);
                d6->setDamping(kD6Twist, joint.twistDamping);
                // The solver's twist position is A's turn relative to B; the
                // target is the joint's twist, B's relative to A.
                d6->setEquilibriumPoint(kD6Twist, -joint.twistTarget);
            }
            return d6;
        }
        case kJointDistance:
            // Only the anchor points matter to a distance joint; the rotations of its frames are
            // dropped.
            return new DistanceConstraint(a, b, frameA.getOrigin(), frameB.getOrigin(), joint);
        default:
            // JointBuild checks for this null and leaves the joint without a constraint.
            return nullptr;
    }
}
}

namespace
{
// The sequential impulse solver with a response of each joint's own: a
// joint's rows see its actors' inverse masses and inertias scaled, and rows
// with too small a response act with no impulse. The rows are made by the
// base solver; this one rescales the rows of the joints that ask for it and
// solves those rows itself, leaving every other row to the base row solver.
class KitSolver : public btSequentialImpulseConstraintSolver
{
public:
    btScalar solveGroup(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds, int numManifolds,
                        btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info,
                        btIDebugDraw* debugDrawer, btDispatcher* dispatcher) override
    {
        // Row functions are plain function pointers with no room for an owner, so SolveRow finds
        // its solver through this. It is set only while a group is solved and is kept per thread,
        // so solvers running on different threads do not see each other.
        s_Current = this;
        const btScalar result = btSequentialImpulseConstraintSolver::solveGroup(
            bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info, debugDrawer, dispatcher);
        s_Current = nullptr;
        return result;
    }

protected:
    void convertJoints(btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info) override
    {
        btSequentialImpulseConstraintSolver::convertJoints(constraints, numConstraints, info);
        // Clearing before resizing puts each entry back to inactive; resizing alone would keep
        // marks from the previous solve.
        m_LinearScales.clear();
        m_LinearScales.resize(static_cast<size_t>(m_tmpSolverNonContactConstraintPool.size()));
        int row = 0;
        // The joints' rows lie in the pool in constraint order. The running index has to advance
        // past rows that are not rescaled too, or later joints would scale the wrong rows.
        for (int i = 0; i < numConstraints; ++i)
        {
            const int rows = m_tmpConstraintSizesPool[i].m_numConstraintRows;
            if (const KitJoint* joint = static_cast<const KitJoint*>(constraints[i]->getUserConstraintPtr()))
                if (rows > 0 && Rescales(*joint))
                    ScaleRows(*constraints[i], *joint, row, rows);
            row += rows;
        }
        // The base solver picks its row functions during the setup that
        // runs this: take the generic one it chose, then stand in for it.
        if (getActiveConstraintRowSolverGeneric() != &SolveRow)
            m_Plain = getActiveConstraintRowSolverGeneric();
        setConstraintRowSolverGeneric(&SolveRow);
    }

private:
    // The inertia scales are folded into the row itself by ScaleRows, but the linear impulse is
    // multiplied by the body's inverse mass only when applied, so the mass scales are kept here
    // for SolveRow.
    struct LinearScale
    {
        bool active = false;
        btScalar a = 1, b = 1;
    };

    // At the default scales of 1 and threshold of 0 a joint's rows are left as the base solver
    // made them.
    static bool Rescales(const KitJoint& joint)
    {
        return joint.invMassScale[0] != 1 || joint.invMassScale[1] != 1 || joint.invInertiaScale[0] != 1 ||
               joint.invInertiaScale[1] != 1 || joint.minResponseThreshold > 0;
    }

    void ScaleRows(btTypedConstraint& constraint, const KitJoint& joint, int first, int count)
    {
        const btRigidBody& a = constraint.getRigidBodyA();
        const btRigidBody& b = constraint.getRigidBodyB();
        const btScalar massA = a.getInvMass() * joint.invMassScale[0];
        const btScalar massB = b.getInvMass() * joint.invMassScale[1];
        for (int r = first; r < first + count; ++r)
        {
            btSolverConstraint& c = m_tmpSolverNonContactConstraintPool[r];
            // These hold the inverse inertia times the row's angular axis, so scaling them scales
            // the turn each impulse gives.
            c.m_angularComponentA *= joint.invInertiaScale[0];
            c.m_angularComponentB *= joint.invInertiaScale[1];
            // The speed change along the row per unit of impulse, from both bodies. For a purely
            // linear row with unit axes, inverse masses 1 and 0.5 and mass scales 0.5 and 1, it is
            // 0.5 + 0.5 = 1, where the unscaled value was 1.5.
            const btScalar response = massA * c.m_contactNormal1.length2() +
                                      (a.getInvInertiaTensorWorld() * c.m_relpos1CrossNormal).dot(c.m_relpos1CrossNormal) *
                                          joint.invInertiaScale[0] +
                                      massB * c.m_contactNormal2.length2() +
                                      (b.getInvInertiaTensorWorld() * c.m_relpos2CrossNormal).dot(c.m_relpos2CrossNormal) *
                                          joint.invInertiaScale[1];
            const bool kept = response > SIMD_EPSILON && response >= joint.minResponseThreshold;
            // With that response going from 1.5 to 1, the factor goes from 2/3 to 1 and a bias of
            // 4 becomes 4 * 1.5 = 6. The bias must be rescaled before the old factor is
            // overwritten.
            const btScalar jacobian = kept ? 1 / response : 0;
            // The row's bias was worked out against the old response.
            c.m_rhs = c.m_jacDiagABInv != 0 && kept ? c.m_rhs * (jacobian / c.m_jacDiagABInv) : 0;
            c.m_jacDiagABInv = jacobian;
            // A dropped row stays in the pool, but with both limits at 0 its impulse is clamped to
            // nothing.
            if (!kept)
                c.m_lowerLimit = c.m_upperLimit = 0;
            LinearScale& scale = m_LinearScales[static_cast<size_t>(r)];
            scale.active = true;
            scale.a = joint.invMassScale[0];
            scale.b = joint.invMassScale[1];
        }
    }

    const LinearScale* ScaleOf(const btSolverConstraint& c) const
    {
        // An empty pool has no first element to take an address from.
        if (m_tmpSolverNonContactConstraintPool.size() == 0)
            return nullptr;
        // Friction rows come here too, from a pool of their own: a row is one
        // of the joints' only if its address falls on a row of their pool.
        // Subtracting pointers into different pools would give a wild index.
        const uintptr_t first = reinterpret_cast<uintptr_t>(&m_tmpSolverNonContactConstraintPool[0]);
        const uintptr_t at = reinterpret_cast<uintptr_t>(&c);
        // An address below the pool or not on a row boundary belongs to another pool; the index
        // test that follows rules out addresses past the end.
        if (at < first || (at - first) % sizeof(btSolverConstraint) != 0)
            return nullptr;
        const size_t index = (at - first) / sizeof(btSolverConstraint);
        if (index >= m_LinearScales.size() || index >= static_cast<size_t>(m_tmpSolverNonContactConstraintPool.size()) ||
            !m_LinearScales[index].active)
            return nullptr;
        return &m_LinearScales[index];
    }

    static btScalar SolveRow(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c)
    {
        const KitSolver* solver = s_Current;
        const LinearScale* scale = solver ? solver->ScaleOf(c) : nullptr;
        // A row without a scale goes to the row function the base solver chose.
        if (!scale)
            return solver && solver->m_Plain ? solver->m_Plain(a, b, c) : 0;
        // The impulse still missing: the bias, less the softness term, less what the speed changes
        // gathered so far already achieve along the row.
        btScalar delta = c.m_rhs - btScalar(c.m_appliedImpulse) * c.m_cfm;
        delta -= (c.m_contactNormal1.dot(a.internalGetDeltaLinearVelocity()) +
                  c.m_relpos1CrossNormal.dot(a.internalGetDeltaAngularVelocity())) * c.m_jacDiagABInv;
        delta -= (c.m_contactNormal2.dot(b.internalGetDeltaLinearVelocity()) +
                  c.m_relpos2CrossNormal.dot(b.internalGetDeltaAngularVelocity())) * c.m_jacDiagABInv;
        const btScalar total = btScalar(c.m_appliedImpulse) + delta;
        // The limits apply to the running total, not to this one change. With 3 applied, a change
        // of -5 and a lower limit of 0, the change becomes -3 and the total 0, so an earlier
        // impulse can be taken back but not reversed.
        if (total < c.m_lowerLimit)
        {
            delta = c.m_lowerLimit - btScalar(c.m_appliedImpulse);
            c.m_appliedImpulse = c.m_lowerLimit;
        }
        else if (total > c.m_upperLimit)
        {
            delta = c.m_upperLimit - btScalar(c.m_appliedImpulse);
            c.m_appliedImpulse = c.m_upperLimit;
        }
        else
            c.m_appliedImpulse = total;
        // The mass scale enters here and must match the one used for the response in ScaleRows;
        // otherwise each pass would overshoot or fall short of its target.
        a.internalApplyImpulse(c.m_contactNormal1 * a.internalGetInvMass() * scale->a, c.m_angularComponentA, delta);
        b.internalApplyImpulse(c.m_contactNormal2 * b.internalGetInvMass() * scale->b, c.m_angularComponentB, delta);
        // Turns the impulse change back into a speed error, which is the measure the solver
        // compares across rows; dropped rows count as 0.
        return c.m_jacDiagABInv != 0 ? delta / c.m_jacDiagABInv : 0;
    }

    static thread_local const KitSolver* s_Current;
    // The base solver's own row function. convertJoints does not store SolveRow here, because
    // SolveRow would then call itself without end.
    btSingleConstraintRowSolver m_Plain = nullptr;
    // One entry for each row of the joints' pool, under the same index.
    KitVector<LinearScale> m_LinearScales;
};

thread_local const KitSolver* KitSolver::s_Current = nullptr;
}

btSequentialImpulseConstraintSolver* CreateKitSolver()
{
    return new KitSolver();
}

namespace
{
// Zero passes: an inverse mass or inertia scale of 0 makes this joint treat the body as immovable
// in that respect. A refused value leaves the caller's setting unchanged.
bool ValidScale(float value, const char* what)
{
    if (std::isfinite(value) && value >= 0)
        return true;
    KIT_ERROR(kKitInvalidParameter, "%s: %g must be finite and at least 0", what, value);
    return false;
}
}

// An index other than 1 means the first actor. The joint is not marked dirty because the solver
// reads the scales afresh at each solve.
void KitJointSetInvMassScale(KitJoint& joint, int actorIndex, float scale)
{
    if (ValidScale(scale, "KitJointSetInvMassScale"))
        joint.invMassScale[actorIndex == 1 ? 1 : 0] = scale;
}

float KitJointGetInvMassScale(const KitJoint& joint, int actorIndex)
{
    return joint.invMassScale[actorIndex == 1 ? 1 : 0];
}

void KitJointSetInvInertiaScale(KitJoint& joint, int actorIndex, float scale)
{
    if (ValidScale(scale, "KitJointSetInvInertiaScale"))
        joint.invInertiaScale[actorIndex == 1 ? 1 : 0] = scale;
}

float KitJointGetInvInertiaScale(const KitJoint& joint, int actorIndex)
{
    return joint.invInertiaScale[actorIndex == 1 ? 1 : 0];
}

void KitJointSetMinResponseThreshold(KitJoint& joint, float threshold)
{
    // Rows whose response is below this get no impulse; 0 turns the test off. Like the scales, it
    // is read at each solve.
    if (ValidScale(threshold, "KitJointSetMinResponseThreshold"))
        joint.minResponseThreshold = threshold;
}

float KitJointGetMinResponseThreshold(const KitJoint& joint)
{
    return joint.minResponseThreshold;
}

KitJoint::~KitJoint()
{
    // Does not take the constraint out of a world. KitReleaseJoint leaves the scene first, which
    // has already removed it and set the pointer to null.
    delete constraint;
}

void JointDestroyConstraint(KitJoint& joint)
{
    if (!joint.constraint)
        return;
    // The world keeps its own pointer to the constraint, so it has to let go before the delete.
    if (joint.inWorld && joint.scene)
        joint.scene->world->removeConstraint(joint.constraint);
    joint.inWorld = false;
    delete joint.constraint;
    joint.constraint = nullptr;
}

// Expects joint.scene to be set. A dirty joint gets a new constraint; an unchanged one only has
// its per-step values refreshed, so changes to the break force or the drive's force limit reach
// the solver this way.
void JointBuild(KitJoint& joint, float stepLength)
{
    if (joint.dirty || !joint.constraint)
    {
        JointDestroyConstraint(joint);
        joint.constraint = MakeConstraint(joint);
        if (!joint.constraint)
            return;
        // The solver writes its forces into the joint itself, where KitJointGetForce reads them.
        joint.constraint->setJointFeedback(&joint.feedback);
        joint.constraint->setUserConstraintPtr(&joint);
        joint.constraint->enableFeedback(true);
        // Whether the joined bodies may collide is settled when the constraint is added, which is
        // why changing that flag marks the joint dirty.
        joint.scene->world->addConstraint(joint.constraint, !(joint.constraintFlags & kConstraintCollisionEnabled));
        joint.inWorld = true;
        joint.dirty = false;
        // A sleeping body would not respond to the new constraint, so both ends are woken.
        // Kinematic bodies are not moved by joints and are left alone.
        for (KitActor* actor : joint.actors)
            if (actor && actor->dynamic && !(actor->rigidFlags & kBodyKinematic))
                actor->body->activate(true);
    }
    // The drive's force limit and the break force act over one step.
    if (joint.type == kJointRevolute && (joint.revoluteFlags & kRevoluteDriveEnabled))
        static_cast<btHingeConstraint*>(joint.constraint)->setMaxMotorImpulse(std::min(joint.driveForceLimit, 1e30f) * stepLength);
    // The solver compares impulses, so a break force of 600 over a step of 1/60 becomes 10. The
    // product is taken in double and capped because a huge or infinite force could overflow a
    // float.
    const double threshold = static_cast<double>(joint.breakForce) * stepLength;
    joint.constraint->setBreakingImpulseThreshold(threshold > FLT_MAX ? FLT_MAX : static_cast<float>(threshold));
    // Applied on each call, so a broken joint stays off even when its constraint has just been
    // made anew.
    joint.constraint->setEnabled(!(joint.constraintFlags & kConstraintBroken));
}

// Only links the two; the constraint is made later by JointBuild. The joint must not be in a scene
// yet, or its old scene would keep listing it.
void SceneAddJoint(KitScene& scene, KitJoint& joint)
{
    joint.scene = &scene;
    scene.joints.push_back(&joint);
    joint.dirty = true;
}

namespace
{
// A body the joint held would hang asleep where it was: losing the joint
// wakes it.
void WakeHeldBodies(const KitJoint& joint)
{
    for (KitActor* actor : joint.actors)
        if (actor && actor->dynamic && actor->scene && !(actor->rigidFlags & kBodyKinematic))
            actor->body->activate(true);
}
}

void SceneRemoveJoint(KitScene& scene, KitJoint& joint)
{
    WakeHeldBodies(joint);
    // Needs joint.scene to reach the world, so it comes before the pointer is cleared below.
    JointDestroyConstraint(joint);
    scene.joints.erase(std::remove(scene.joints.begin(), scene.joints.end(), &joint), scene.joints.end());
    joint.scene = nullptr;
}

void PhysicsJointsActorChanged(KitPhysics& physics, KitActor& actor)
{
    // SyncJointScene edits the scene's joint list, not this one, so the loop can call it while
    // walking.
    for (KitJoint* joint : physics.joints)
        if (joint->actors[0] == &actor || joint->actors[1] == &actor)
            SyncJointScene(*joint);
}

void PhysicsJointsActorReleased(KitPhysics& physics, KitActor& actor)
{
    for (KitJoint* joint : physics.joints)
        for (KitActor*& end : joint->actors)
            if (end == &actor)
            {
                // Cleared before the sync so that waking and scene checks no longer touch the
                // leaving actor. A null end stands for the world, so the joint stays in the scene
                // if its other actor is in one.
                end = nullptr;
                SyncJointScene(*joint);
            }
}

// The joint enters a scene at once when its actors are already in one; otherwise it waits for
// PhysicsJointsActorChanged. The caller releases the result with KitReleaseJoint; errors are
// reported and give null.
KitJoint* KitCreateJoint(KitPhysics& physics, int type, KitActor* actor0, const KitPose& frame0, KitActor* actor1,
                         const KitPose& frame1)
{
    if (type < kJointRevolute || type > kJointDistance)
    {
        KIT_ERROR(kKitInvalidParameter, "KitCreateJoint: joint type %d is unknown", type);
        return nullptr;
    }
    // This also catches two null actors, a joint from the world to itself.
    if (actor0 == actor1)
    {
        KIT_ERROR(kKitInvalidParameter, "KitCreateJoint: a joint needs two different actors");
        return nullptr;
    }
    // Refuses static with static and static with the world, in either order, since nothing could
    // move.
    if ((actor0 && !actor0->dynamic && (!actor1 || !actor1->dynamic)) || (!actor0 && actor1 && !actor1->dynamic))
    {
        KIT_ERROR(kKitInvalidParameter, "KitCreateJoint: at least one of the actors must be dynamic");
        return nullptr;
    }
    if (!IsValidPose(frame0) || !IsValidPose(frame1))
    {
        KIT_ERROR(kKitInvalidParameter, "KitCreateJoint: a local frame is not finite or its rotation is not a unit quaternion");
        return nullptr;
    }
    KitJoint* joint = new KitJoint();
    joint->type = type;
    joint->physics = &physics;
    joint->actors[0] = actor0;
    joint->actors[1] = actor1;
    joint->frames[0] = frame0;
    joint->frames[1] = frame1;
    physics.joints.push_back(joint);
    SyncJointScene(*joint);
    return joint;
}

void KitReleaseJoint(KitJoint* joint)
{
    if (!joint)
        return;
    // Leaving the scene destroys the constraint and wakes the bodies. The physics object's list is
    // cleaned next, and only then is the joint deleted, so no list keeps a dangling pointer.
    if (joint->scene)
        SceneRemoveJoint(*joint->scene, *joint);
    KitVector<KitJoint*>& list = joint->physics->joints;
    list.erase(std::remove(list.begin(), list.end(), joint), list.end());
    delete joint;
}

int KitJointGetType(const KitJoint& joint) { return joint.type; }
void KitJointSetExternalReference(KitJoint& joint, void* reference) { joint.externalReference = reference; }
void* KitJointGetExternalReference(const KitJoint& joint) { return joint.externalReference; }

void KitJointSetActors(KitJoint& joint, KitActor* actor0, KitActor* actor1)
{
    if (actor0 == actor1)
    {
        KIT_ERROR(kKitInvalidParameter, "KitJointSetActors: a joint needs two different actors");
        return;
    }
    // The frames are kept, and are read from now on in the new actors' spaces.
    joint.actors[0] = actor0;
    joint.actors[1] = actor1;
    SyncJointScene(joint);
}

void KitJointGetActors(const KitJoint& joint, KitActor*& actor0, KitActor*& actor1)
{
    actor0 = joint.actors[0];
    actor1 = joint.actors[1];
}

void KitJointSetLocalPose(KitJoint& joint, int actorIndex, const KitPose& pose)
{
    if ((actorIndex != 0 && actorIndex != 1) || !IsValidPose(pose))
    {
        KIT_ERROR(kKitInvalidParameter, "KitJointSetLocalPose: actor index %d must be 0 or 1, the pose finite with a unit rotation",
                  actorIndex);
        return;
    }
    joint.frames[actorIndex] = pose;
    // The frame is copied into the constraint when that is made, so it must be made again.
    joint.dirty = true;
}

KitPose KitJointGetLocalPose(const KitJoint& joint, int actorIndex)
{
    return joint.frames[actorIndex == 1 ? 1 : 0];
}

void KitJointSetBreakForce(KitJoint& joint, float force, float torque)
{
    // Infinity is accepted as a force that does not break; JointBuild caps it.
    if (std::isnan(force) || std::isnan(torque) || force < 0 || torque < 0)
    {
        KIT_ERROR(kKitInvalidParameter, "KitJointSetBreakForce: force %g and torque %g must be at least 0", force, torque);
        return;
    }
    joint.breakForce = force;
    joint.breakTorque = torque;
}

void KitJointGetBreakForce(const KitJoint& joint, float& force, float& torque)
{
    force = joint.breakForce;
    torque = joint.breakTorque;
}

void KitJointSetConstraintFlag(KitJoint& joint, uint32_t flag, bool value)
{
    // Only the step breaks a joint, and it reports the break; a break is for
    // good, so a caller can neither break a joint unreported nor mend one.
    if (flag & kConstraintBroken)
    {
        KIT_ERROR(kKitInvalidOperation,
                  "KitJointSetConstraintFlag: the broken flag belongs to the simulation; it is not set or cleared by hand");
        // Only this bit is dropped; other flags in the same call still apply.
        flag &= ~kConstraintBroken;
    }
    const uint32_t flags = value ? (joint.constraintFlags | flag) : (joint.constraintFlags & ~flag);
    // The exclusive or finds bits that really change, so setting the collision flag to the value
    // it has costs no new constraint.
    if ((flags ^ joint.constraintFlags) & kConstraintCollisionEnabled)
        joint.dirty = true;
    joint.constraintFlags = flags;
}

uint32_t KitJointGetConstraintFlags(const KitJoint& joint) { return joint.constraintFlags; }

void KitJointGetForce(const KitJoint& joint, KitVec3& force, KitVec3& torque)
{
    // Without a constraint nothing has been solved, so both are zero rather than left over from an
    // earlier one.
    if (!joint.constraint)
    {
        force = KitVec3();
        torque = KitVec3();
        return;
    }
    force = FromBt(joint.feedback.m_appliedForceBodyA);
    torque = FromBt(joint.feedback.m_appliedTorqueBodyA);
}

namespace
{
// Guards the setters that belong to one joint type: a wrong type is reported under the caller's
// name and nothing is changed.
bool CheckType(const KitJoint& joint, int type, const char* what)
{
    if (joint.type == type)
        return true;
    KIT_ERROR(kKitInvalidOperation, "%s: the joint is of type %d, not %d", what, joint.type, type);
    return false;
}
}

namespace
{
bool ValidLimitResponse(const KitAngularLimit& limit)
{
    // A limit with a spring is refused because WriteLimitRows has no use for stiffness or damping.
    // Infinite ends are refused too.
    return std::isfinite(limit.lower) && std::isfinite(limit.upper) && std::isfinite(limit.restitution) &&
           std::isfinite(limit.bounceThreshold) && std::isfinite(limit.contactDistance) && limit.restitution >= 0 &&
           limit.bounceThreshold >= 0 && limit.contactDistance >= 0 && limit.stiffness == 0 && limit.damping == 0;
}
}

void KitRevoluteSetLimit(KitJoint& joint, const KitAngularLimit& limit)
{
    if (!CheckType(joint, kJointRevolute, "KitRevoluteSetLimit"))
        return;
    if (!ValidLimitResponse(limit) || limit.lower > limit.upper || limit.lower < -6.2831853f || limit.upper > 6.2831853f)
    {
        KIT_ERROR(kKitInvalidParameter, "KitRevoluteSetLimit: limit %g..%g must be ordered within -2 pi..2 pi, with finite responses "
                  "at least 0 and no spring",
                  limit.lower, limit.upper);
        return;
    }
    // The limit has no effect until kRevoluteLimitEnabled is set through KitRevoluteSetFlag.
    joint.limit = limit;
    joint.dirty = true;
}

KitAngularLimit KitRevoluteGetLimit(const KitJoint& joint)
{
    return joint.limit;
}

void KitRevoluteSetDrive(KitJoint& joint, float velocity, float forceLimit)
{
    if (!CheckType(joint, kJointRevolute, "KitRevoluteSetDrive"))
        return;
    // An infinite force limit is allowed, since JointBuild caps it before multiplying by the step
    // length. The drive runs only while kRevoluteDriveEnabled is set.
    if (!std::isfinite(velocity) || std::isnan(forceLimit) || forceLimit < 0)
    {
        KIT_ERROR(kKitInvalidParameter, "KitRevoluteSetDrive: velocity %g must be finite and force limit %g at least 0", velocity,
                  forceLimit);
        return;
    }
    joint.driveVelocity = velocity;
    joint.driveForceLimit = forceLimit;
    joint.dirty = true;
}

void KitRevoluteSetFlag(KitJoint& joint, uint32_t flag, bool value)
{
    if (!CheckType(joint, kJointRevolute, "KitRevoluteSetFlag"))
        return;
    joint.revoluteFlags = value ? (joint.revoluteFlags | flag) : (joint.revoluteFlags & ~flag);
    // The drive flag is read when the hinge is made, so a change needs a new one.
    joint.dirty = true;
}

uint32_t KitRevoluteGetFlags(const KitJoint& joint) { return joint.revoluteFlags; }

float KitRevoluteGetAngle(const KitJoint& joint)
{
    // 0 is also a real angle, so it does not tell whether a constraint exists. With one, the angle
    // comes from the bodies' present transforms. The type test is what makes the cast below valid.
    if (joint.type != kJointRevolute || !joint.constraint)
        return 0;
    return static_cast<RevoluteConstraint*>(joint.constraint)->Angle();
}

void KitD6SetMotion(KitJoint& joint, int axis, int motion)
{
    if (!CheckType(joint, kJointD6, "KitD6SetMotion"))
        return;
    if (axis < 0 || axis > 5 || motion < kD6Locked || motion > kD6Free)
    {
        KIT_ERROR(kKitInvalidParameter, "KitD6SetMotion: axis %d must be in 0..5 and motion %d in 0..2", axis, motion);
        return;
    }
    joint.motion[axis] = motion;
    joint.dirty = true;
}

int KitD6GetMotion(const KitJoint& joint, int axis)
{
    // An axis out of range answers locked, without an error.
    return axis >= 0 && axis < 6 ? joint.motion[axis] : kD6Locked;
}

void KitD6SetTwistLimit(KitJoint& joint, const KitAngularLimit& limit)
{
    if (!CheckType(joint, kJointD6, "KitD6SetTwistLimit"))
        return;
    if (!ValidLimitResponse(limit) || limit.lower > limit.upper)
    {
        KIT_ERROR(kKitInvalidParameter, "KitD6SetTwistLimit: limit %g..%g must be ordered, with finite responses at least 0 and no spring",
                  limit.lower, limit.upper);
        return;
    }
    // Acts only while the twist motion is kD6Limited; the limit may be set before or after that
    // motion.
    joint.twistLimit = limit;
    joint.dirty = true;
}

KitAngularLimit KitD6GetTwistLimit(const KitJoint& joint)
{
    return joint.twistLimit;
}

void KitD6SetTwistDrive(KitJoint& joint, float stiffness, float damping, float forceLimit, float targetAngle)
{
    if (!CheckType(joint, kJointD6, "KitD6SetTwistDrive"))
        return;
    // The force limit may be infinite but not NaN; the other three must be finite.
    if (!std::isfinite(stiffness) || !std::isfinite(damping) || stiffness < 0 || damping < 0 || std::isnan(forceLimit) ||
        !std::isfinite(targetAngle))
    {
        KIT_ERROR(kKitInvalidParameter, "KitD6SetTwistDrive: stiffness %g and damping %g must be finite and at least 0, the force limit "
                  "a number and the target angle %g finite",
                  stiffness, damping, targetAngle);
        return;
    }
    joint.twistStiffness = stiffness;
    joint.twistDamping = damping;
    joint.twistForceLimit = forceLimit;
    joint.twistTarget = targetAngle;
    joint.dirty = true;
}

void KitDistanceSetRange(KitJoint& joint, float minDistance, float maxDistance)
{
    if (!CheckType(joint, kJointDistance, "KitDistanceSetRange"))
        return;
    if (!std::isfinite(minDistance) || !std::isfinite(maxDistance) || minDistance < 0 || maxDistance < 0)
    {
        KIT_ERROR(kKitInvalidParameter, "KitDistanceSetRange: distances %g and %g must be finite and at least 0", minDistance,
                  maxDistance);
        return;
    }
    // The constraint reads the range at each solve, so no rebuild is needed.
    joint.minDistance = minDistance;
    joint.maxDistance = maxDistance;
}

void KitDistanceGetRange(const KitJoint& joint, float& minDistance, float& maxDistance)
{
    minDistance = joint.minDistance;
    maxDistance = joint.maxDistance;
}

void KitDistanceSetSpring(KitJoint& joint, float stiffness, float damping)
{
    if (!CheckType(joint, kJointDistance, "KitDistanceSetSpring"))
        return;
    if (!std::isfinite(stiffness) || !std::isfinite(damping) || stiffness < 0 || damping < 0)
    {
        KIT_ERROR(kKitInvalidParameter, "KitDistanceSetSpring: stiffness %g and damping %g must be finite and at least 0", stiffness,
                  damping);
        return;
    }
    // Softens the range only while kDistanceSpringEnabled is set and stiffness is above 0; damping
    // alone leaves the joint rigid.
    joint.stiffness = stiffness;
    joint.damping = damping;
}

void KitDistanceSetTolerance(KitJoint& joint, float tolerance)
{
    if (!CheckType(joint, kJointDistance, "KitDistanceSetTolerance"))
        return;
    if (!std::isfinite(tolerance) || tolerance < 0)
    {
        KIT_ERROR(kKitInvalidParameter, "KitDistanceSetTolerance: tolerance %g must be finite and at least 0", tolerance);
        return;
    }
    joint.tolerance = tolerance;
}

void KitDistanceSetFlag(KitJoint& joint, uint32_t flag, bool value)
{
    if (!CheckType(joint, kJointDistance, "KitDistanceSetFlag"))
        return;
    // Read at each solve, like the range, so the joint is not marked dirty.
    joint.distanceFlags = value ? (joint.distanceFlags | flag) : (joint.distanceFlags & ~flag);
}

uint32_t KitDistanceGetFlags(const KitJoint& joint) { return joint.distanceFlags; }

float KitDistanceGetDistance(const KitJoint& joint)
{
    // Unlike KitRevoluteGetAngle, this gives the length measured during the latest solve, so it
    // lags behind a pose set since then.
    if (joint.type != kJointDistance || !joint.constraint)
        return 0;
    return static_cast<const DistanceConstraint*>(joint.constraint)->Distance();
}
}
