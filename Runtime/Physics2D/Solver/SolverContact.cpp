/*
 * Creates, refreshes and destroys contacts between two fixtures, and solves them with accumulated
 * impulses. A table indexed by both shape kinds picks the contact class; RefreshContact runs its
 * ComputeManifold, carries impulses over from the previous manifold and reports changes in
 * touching. ContactSolver copies the manifolds into scratch constraints, so BuildContactSolver
 * comes first, then PrepareVelocityConstraints, WarmStartContacts, SolveContactVelocities and
 * StoreContactImpulses, with ReleaseContactSolver last. The position passes need just the
 * constraints from the build step and edit the shared position array directly.
 */
#include "Runtime/Physics2D/Solver/SolverContact.h"

#include "Runtime/Physics2D/Solver/SolverBroadPhase.h"
#include "Runtime/Physics2D/Solver/SolverMemory.h"
#include "Runtime/Physics2D/Solver/SolverSettings.h"

#include <new>

namespace physics2d
{
namespace
{
// Turns a capsule into a segment polygon that carries the capsule's radius, so the polygon
// routines can handle it. The centres stay in local space; the caller hands the pose to the
// collide routine.
b2PolygonShape MakeSegmentPolygon(const b2CapsuleShape& capsule, const Pose2D&)
{
    b2PolygonShape polygon;
    SetAsSegment(polygon, capsule.m_Centers[0], capsule.m_Centers[1]);
    polygon.m_Radius = capsule.m_Radius;
    return polygon;
}

class b2CircleContact : public b2Contact
{
public:
    using b2Contact::b2Contact;
    void ComputeManifold(ContactManifold& m, const Pose2D& xfA, const Pose2D& xfB) override
    {
        CollideCirclePair(m, *static_cast<b2CircleShape*>(m_FixtureA->GetShape()), xfA, *static_cast<b2CircleShape*>(m_FixtureB->GetShape()), xfB);
    }
};

class b2PolygonAndCircleContact : public b2Contact
{
public:
    using b2Contact::b2Contact;
    void ComputeManifold(ContactManifold& m, const Pose2D& xfA, const Pose2D& xfB) override
    {
        // The unchecked casts rely on CreateContactForPair, which puts the polygon in slot A and
        // the circle in slot B whichever order its caller used.
        CollidePolygonWithCircle(m, *static_cast<b2PolygonShape*>(m_FixtureA->GetShape()), xfA, *static_cast<b2CircleShape*>(m_FixtureB->GetShape()), xfB);
    }
};

class b2PolygonContact : public b2Contact
{
public:
    using b2Contact::b2Contact;
    void ComputeManifold(ContactManifold& m, const Pose2D& xfA, const Pose2D& xfB) override
    {
        const b2PolygonShape& a = *static_cast<b2PolygonShape*>(m_FixtureA->GetShape());
        const b2PolygonShape& b = *static_cast<b2PolygonShape*>(m_FixtureB->GetShape());
        float offset = GetSolverSettings2D().contactOffset;
        // Both radii must be within the contact offset to take the plain polygon path. With an
        // offset of 0.01, radii of 0.01 and 0.05 go to the rounded routine.
        if (a.m_Radius <= offset && b.m_Radius <= offset)
            CollidePolygonPair(m, a, xfA, b, xfB);
        else
            CollideRoundedPolygonPair(m, a, xfA, b, xfB);
    }
};

class b2CapsuleContact : public b2Contact
{
public:
    using b2Contact::b2Contact;
    void ComputeManifold(ContactManifold& m, const Pose2D& xfA, const Pose2D& xfB) override
    {
        // These polygons are rebuilt on the stack for each call, so the manifold must not depend
        // on their addresses afterwards.
        b2PolygonShape a = MakeSegmentPolygon(*static_cast<b2CapsuleShape*>(m_FixtureA->GetShape()), xfA);
        b2PolygonShape b = MakeSegmentPolygon(*static_cast<b2CapsuleShape*>(m_FixtureB->GetShape()), xfB);
        CollideRoundedPolygonPair(m, a, xfA, b, xfB);
    }
};

class b2CapsuleAndCircleContact : public b2Contact
{
public:
    using b2Contact::b2Contact;
    void ComputeManifold(ContactManifold& m, const Pose2D& xfA, const Pose2D& xfB) override
    {
        b2PolygonShape a = MakeSegmentPolygon(*static_cast<b2CapsuleShape*>(m_FixtureA->GetShape()), xfA);
        CollidePolygonWithCircle(m, a, xfA, *static_cast<b2CircleShape*>(m_FixtureB->GetShape()), xfB);
    }
};

class b2PolygonAndCapsuleContact : public b2Contact
{
public:
    using b2Contact::b2Contact;
    void ComputeManifold(ContactManifold& m, const Pose2D& xfA, const Pose2D& xfB) override
    {
        b2PolygonShape b = MakeSegmentPolygon(*static_cast<b2CapsuleShape*>(m_FixtureB->GetShape()), xfB);
        CollideRoundedPolygonPair(m, *static_cast<b2PolygonShape*>(m_FixtureA->GetShape()), xfA, b, xfB);
    }
};

// CreateOf allocates and DestroyOf frees with this one size, whatever the class. A contact class
// that adds data members would outgrow the block.
constexpr int32_t kContactBlockSize = (int32_t)sizeof(b2CircleContact);
static_assert(sizeof(b2PolygonContact) == sizeof(b2CircleContact) && sizeof(b2PolygonAndCapsuleContact) == sizeof(b2CircleContact),
              "contact classes share one block size");

using CreateRoutine = b2Contact* (*)(SolverFixture*, int32_t, SolverFixture*, int32_t, SmallBlockAllocator*);
using DestroyRoutine = void (*)(b2Contact*, SmallBlockAllocator*);

// A null create means the pair of kinds has no contact class, and classId 0 says the same to
// GetContactClassForKinds. The primary flag tells whether the fixture order already matches what
// the class expects.
struct PairEntry
{
    CreateRoutine create = nullptr;
    DestroyRoutine destroy = nullptr;
    bool primary = false;
    int32_t classId = 0;
};

PairEntry s_Table[kShapeKindCount][kShapeKindCount];
bool s_TableFilled = false;

// Both child indices are dropped and the contact is built with 0 for each. The object is placed in
// allocator memory, so it must be released through DestroyOf and not with delete.
template<class T>
b2Contact* CreateOf(SolverFixture* a, int32_t, SolverFixture* b, int32_t, SmallBlockAllocator* allocator)
{
    void* mem = allocator->AllocateBlock(kContactBlockSize);
    return new (mem) T(a, 0, b, 0);
}

// Placement new needs an explicit destructor call, and it has to run before the block goes back to
// the allocator.
void DestroyOf(b2Contact* c, SmallBlockAllocator* allocator)
{
    c->~b2Contact();
    allocator->FreeBlock(c, kContactBlockSize);
}

// Fills the mirrored cell too, so lookups work in either order. Polygon with circle is primary;
// circle with polygon gets the same functions and class id but primary false, which makes the
// creator swap the fixtures.
template<class T>
void Register(int32_t kindA, int32_t kindB, int32_t classId)
{
    s_Table[kindA][kindB] = {&CreateOf<T>, &DestroyOf, true, classId};
    if (kindA != kindB)
        s_Table[kindB][kindA] = {&CreateOf<T>, &DestroyOf, false, classId};
}

// Runs its registrations once; later calls return at the flag. The functions that read the table
// call this first, so no separate setup call is needed.
void FillTable()
{
    if (s_TableFilled)
        return;
    Register<b2CircleContact>(kShapeCircle, kShapeCircle, 1);
    Register<b2PolygonAndCircleContact>(kShapePolygon, kShapeCircle, 2);
    Register<b2PolygonContact>(kShapePolygon, kShapePolygon, 3);
    Register<b2CapsuleContact>(kShapeCapsule, kShapeCapsule, 4);
    Register<b2CapsuleAndCircleContact>(kShapeCapsule, kShapeCircle, 5);
    Register<b2PolygonAndCapsuleContact>(kShapePolygon, kShapeCapsule, 6);
    s_TableFilled = true;
}

bool ValidKind(int32_t kind) { return kind >= 0 && kind < kShapeKindCount; }
} // namespace

// Starts enabled but not touching, so the first refresh that finds an overlap reports
// ContactBegan. Both fixtures must already have a shape and material values, because these are
// read here.
b2Contact::b2Contact(SolverFixture* fixtureA, int32_t, SolverFixture* fixtureB, int32_t)
{
    m_Flags = kContactEnabled;
    m_FixtureA = fixtureA;
    m_FixtureB = fixtureB;
    m_IndexA = 0;
    m_IndexB = 0;
    m_Manifold.pointCount = 0;
    m_Prev = nullptr;
    m_Next = nullptr;
    m_NodeA = ContactEdge();
    m_NodeB = ContactEdge();
    m_ToiCount = 0;
    m_Toi = 0.0f;
    ResetMaterialMix();
    m_TangentSpeed = 0.0f;
    m_RadiusA = fixtureA->GetShape()->m_Radius;
    m_RadiusB = fixtureB->GetShape()->m_Radius;
}

void b2Contact::ResetMaterialMix()
{
    m_Friction = std::sqrt(m_FixtureA->GetFriction() * m_FixtureB->GetFriction());
    m_Restitution = m_FixtureA->GetRestitution() > m_FixtureB->GetRestitution() ? m_FixtureA->GetRestitution() : m_FixtureB->GetRestitution();
}

// Uses the bodies' current poses with the stored local manifold, so the result follows any
// movement since the last refresh.
void b2Contact::GetWorldManifold(WorldManifold& wm) const
{
    InitializeWorldManifold(wm, m_Manifold, m_FixtureA->GetBody()->GetPose(), m_RadiusA, m_FixtureB->GetBody()->GetPose(), m_RadiusB);
}

// Returns 0 for a kind out of range, and then leaves *primary unwritten. A valid pair without a
// class also returns 0, but sets *primary to false. The pointer may be null.
int32_t GetContactClassForKinds(int32_t kindA, int32_t kindB, bool* primary)
{
    FillTable();
    if (!ValidKind(kindA) || !ValidKind(kindB))
        return 0;
    if (primary)
        *primary = s_Table[kindA][kindB].primary;
    return s_Table[kindA][kindB].classId;
}

// Returns null when a kind is out of range or the pair has no class, so callers must check. The
// contact may hold the fixtures in swapped order: a circle passed first with a polygon second ends
// up as fixture B.
b2Contact* CreateContactForPair(SolverFixture* fixtureA, int32_t indexA, SolverFixture* fixtureB, int32_t indexB, SmallBlockAllocator* allocator)
{
    FillTable();
    int32_t kindA = fixtureA->GetShape()->m_Kind;
    int32_t kindB = fixtureB->GetShape()->m_Kind;
    if (!ValidKind(kindA) || !ValidKind(kindB))
        return nullptr;
    const PairEntry& entry = s_Table[kindA][kindB];
    if (!entry.create)
        return nullptr;
    if (entry.primary)
        return entry.create(fixtureA, indexA, fixtureB, indexB, allocator);
    return entry.create(fixtureB, indexB, fixtureA, indexA, allocator);
}

void DestroyContact(b2Contact* contact, SmallBlockAllocator* allocator)
{
    FillTable();
    SolverFixture* fixtureA = contact->GetFixtureA();
    SolverFixture* fixtureB = contact->GetFixtureB();
    // Bodies that were pressing on each other may lose their support when the contact goes, so
    // both are woken. Sensor pairs exert no force and are left asleep.
    if (contact->m_Manifold.pointCount > 0 && !fixtureA->IsSensor() && !fixtureB->IsSensor())
    {
        fixtureA->GetBody()->WakeBody();
        fixtureB->GetBody()->WakeBody();
    }
    // The kinds are read before the contact's memory is freed. Either fixture order finds the
    // right function, because mirrored cells share the same DestroyOf.
    int32_t kindA = fixtureA->GetShape()->m_Kind;
    int32_t kindB = fixtureB->GetShape()->m_Kind;
    s_Table[kindA][kindB].destroy(contact, allocator);
}

void RefreshContact(b2Contact* c, b2ContactListener* listener)
{
    // Copied first because ComputeManifold writes into the contact's own manifold. The copy
    // supplies the impulses to carry over and the old manifold given to BeforeSolve.
    ContactManifoldWithRadii old{c->m_Manifold, c->m_RadiusA, c->m_RadiusB};
    // Enabled is restored on each refresh, so clearing that flag alone lasts until the next one.
    // kContactHeldDisabled keeps the contact disabled for longer.
    if (!(c->m_Flags & kContactHeldDisabled))
        c->m_Flags |= kContactEnabled;

    bool wasTouching = (c->m_Flags & kContactTouching) != 0;
    bool sensor = c->m_FixtureA->IsSensor() || c->m_FixtureB->IsSensor();
    SolverBody* bodyA = c->m_FixtureA->GetBody();
    SolverBody* bodyB = c->m_FixtureB->GetBody();
    const Pose2D& xfA = bodyA->GetPose();
    const Pose2D& xfB = bodyB->GetPose();
    bool touching;
    if (sensor)
    {
        touching = TestShapeOverlap(c->m_FixtureA->GetShape(), c->m_IndexA, c->m_FixtureB->GetShape(), c->m_IndexB, xfA, xfB);
        // A sensor pair keeps its state in the touching flag alone; with no points it gives the
        // solver nothing to push on.
        c->m_Manifold.pointCount = 0;
    }
    else
    {
        // Read again because the shape's radius may have changed since the contact was created or
        // last refreshed.
        c->m_RadiusA = c->m_FixtureA->GetShape()->m_Radius;
        c->m_RadiusB = c->m_FixtureB->GetShape()->m_Radius;
        c->ComputeManifold(c->m_Manifold, xfA, xfB);
        touching = c->m_Manifold.pointCount > 0;
        for (int32_t i = 0; i < c->m_Manifold.pointCount; ++i)
        {
            ManifoldPoint& mp = c->m_Manifold.points[i];
            // Points start cold unless an old point has the same feature key. If the old keys were
            // 5 and 7 and the new ones are 7 and 9, point 7 keeps its impulses and point 9 begins
            // at zero.
            mp.normalImpulse = 0.0f;
            mp.tangentImpulse = 0.0f;
            uint32_t key = mp.id.Key();
            for (int32_t j = 0; j < old.manifold.pointCount; ++j)
            {
                const ManifoldPoint& op = old.manifold.points[j];
                if (op.id.Key() == key)
                {
                    mp.normalImpulse = op.normalImpulse;
                    mp.tangentImpulse = op.tangentImpulse;
                    break;
                }
            }
        }
        // Waking only on a change lets a steadily resting pair fall asleep; waking on every
        // refresh would prevent that.
        if (touching != wasTouching)
        {
            bodyA->WakeBody();
            bodyB->WakeBody();
        }
    }
    if (touching)
        c->m_Flags |= kContactTouching;
    else
        c->m_Flags &= ~kContactTouching;

    // Callbacks come after the flags are updated, so the listener sees the new state. Began and
    // ended fire on a change, while BeforeSolve fires on each refresh of a touching non-sensor
    // pair. Its old manifold is a local copy and is valid only during the call.
    if (listener)
    {
        if (!wasTouching && touching)
            listener->ContactBegan(c);
        if (wasTouching && !touching)
            listener->ContactEnded(c);
        if (!sensor && touching)
            listener->BeforeSolve(c, &old.manifold);
    }
}

// ---- contact solver ----------------------------------------------------------

void ContactSolver::BuildContactSolver(const ContactSolverDefinition& def)
{
    m_Step = def.step;
    m_Allocator = def.allocator;
    m_Count = def.count;
    m_Positions = def.positions;
    m_Velocities = def.velocities;
    m_Contacts = def.contacts;
    // Pushed in this order and popped in reverse by ReleaseContactSolver. Scratch allocations made
    // afterwards should be popped before that call.
    m_PositionConstraints = (ContactPositionConstraint*)m_Allocator->PushScratch(m_Count * (int32_t)sizeof(ContactPositionConstraint));
    m_VelocityConstraints = (ContactVelocityConstraint*)m_Allocator->PushScratch(m_Count * (int32_t)sizeof(ContactVelocityConstraint));

    for (int32_t i = 0; i < m_Count; ++i)
    {
        b2Contact* contact = m_Contacts[i];
        SolverBody* bodyA = contact->GetFixtureA()->GetBody();
        SolverBody* bodyB = contact->GetFixtureB()->GetBody();
        const ContactManifold& manifold = contact->GetManifold();
        int32_t pointCount = manifold.pointCount;

        ContactVelocityConstraint& vc = m_VelocityConstraints[i];
        // Scratch memory is raw, so the constraint is set to its defaults before the fields are
        // filled.
        vc = ContactVelocityConstraint();
        vc.friction = contact->m_Friction;
        vc.restitution = contact->m_Restitution;
        vc.tangentSpeed = contact->m_TangentSpeed;
        // These index m_Positions and m_Velocities, so the bodies' island indices must be assigned
        // before this call.
        vc.indexA = bodyA->m_IslandIndex;
        vc.indexB = bodyB->m_IslandIndex;
        vc.invMassA = bodyA->m_InvMass;
        vc.invMassB = bodyB->m_InvMass;
        vc.invIA = bodyA->m_InvI;
        vc.invIB = bodyB->m_InvI;
        vc.contactIndex = i;
        vc.pointCount = pointCount;

        ContactPositionConstraint& pc = m_PositionConstraints[i];
        pc.indexA = bodyA->m_IslandIndex;
        pc.indexB = bodyB->m_IslandIndex;
        pc.invMassA = bodyA->m_InvMass;
        pc.invMassB = bodyB->m_InvMass;
        pc.localCenterA = bodyA->m_Sweep.localCenter;
        pc.localCenterB = bodyB->m_Sweep.localCenter;
        pc.invIA = bodyA->m_InvI;
        pc.invIB = bodyB->m_InvI;
        pc.localNormal = manifold.localNormal;
        pc.localPoint = manifold.localPoint;
        pc.pointCount = pointCount;
        pc.radiusA = contact->m_RadiusA;
        pc.radiusB = contact->m_RadiusB;
        pc.kind = manifold.kind;

        for (int32_t j = 0; j < pointCount; ++j)
        {
            const ManifoldPoint& cp = manifold.points[j];
            VelocityConstraintPoint& vcp = vc.points[j];
            // An impulse is force times time, so last step's value is scaled by the ratio of step
            // lengths: an impulse of 4 with a dtRatio of 0.5 starts at 2. Without warm starting
            // both impulses start from zero.
            if (m_Step.warmStarting)
            {
                vcp.normalImpulse = m_Step.dtRatio * cp.normalImpulse;
                vcp.tangentImpulse = m_Step.dtRatio * cp.tangentImpulse;
            }
            else
            {
                vcp.normalImpulse = 0.0f;
                vcp.tangentImpulse = 0.0f;
            }
            // Placeholders until PrepareVelocityConstraints computes the arms, masses and bias
            // from the island positions.
            vcp.rA = Vec2();
            vcp.rB = Vec2();
            vcp.normalMass = 0.0f;
            vcp.tangentMass = 0.0f;
            vcp.velocityBias = 0.0f;
            pc.localPoints[j] = cp.localPoint;
        }
    }
}

// Clearing the allocator makes a second call do nothing. The constraint arrays must not be used
// after this.
void ContactSolver::ReleaseContactSolver()
{
    if (!m_Allocator)
        return;
    m_Allocator->PopScratch(m_VelocityConstraints);
    m_Allocator->PopScratch(m_PositionConstraints);
    m_Allocator = nullptr;
}

// Works out the world normal, lever arms, effective masses and bounce target once, so the velocity
// iterations can reuse them. It must run before WarmStartContacts, because the bounce target
// depends on the incoming velocities.
void ContactSolver::PrepareVelocityConstraints()
{
    const float velocityThreshold = GetSolverSettings2D().velocityThreshold;
    for (int32_t i = 0; i < m_Count; ++i)
    {
        ContactVelocityConstraint& vc = m_VelocityConstraints[i];
        ContactPositionConstraint& pc = m_PositionConstraints[i];
        const ContactManifold& manifold = m_Contacts[vc.contactIndex]->GetManifold();
        int32_t indexA = vc.indexA, indexB = vc.indexB;
        float mA = vc.invMassA, mB = vc.invMassB, iA = vc.invIA, iB = vc.invIB;

        Vec2 cA = m_Positions[indexA].c;
        float aA = m_Positions[indexA].a;
        Vec2 vA = m_Velocities[indexA].v;
        float wA = m_Velocities[indexA].w;
        Vec2 cB = m_Positions[indexB].c;
        float aB = m_Positions[indexB].a;
        Vec2 vB = m_Velocities[indexB].v;
        float wB = m_Velocities[indexB].w;

        Pose2D xfA, xfB;
        // Island positions are centres of mass, so the body origin has to be recovered. With c =
        // (5, 0), a local centre of (1, 0) and a quarter turn, the rotated centre is (0, 1) and
        // the origin is (5, -1).
        xfA.q.Set(aA);
        xfB.q.Set(aB);
        xfA.p = cA - Mul(xfA.q, pc.localCenterA);
        xfB.p = cB - Mul(xfB.q, pc.localCenterB);

        WorldManifold wm;
        InitializeWorldManifold(wm, manifold, xfA, pc.radiusA, xfB, pc.radiusB);
        vc.normal = wm.normal;

        int32_t pointCount = vc.pointCount;
        for (int32_t j = 0; j < pointCount; ++j)
        {
            VelocityConstraintPoint& vcp = vc.points[j];
            vcp.rA = wm.points[j] - cA;
            vcp.rB = wm.points[j] - cB;
            float rnA = Cross(vcp.rA, vc.normal);
            float rnB = Cross(vcp.rB, vc.normal);
            // The inverse of this sum is the impulse needed per unit of normal velocity change.
            // With mA = mB = 1, iA = 2, rnA = 1 and iB = 0 it is 4, so normalMass is 0.25. Two
            // bodies with no inverse mass or inertia give 0, which yields no impulse instead of a
            // division by zero.
            float kNormal = mA + mB + iA * rnA * rnA + iB * rnB * rnB;
            vcp.normalMass = kNormal > 0.0f ? 1.0f / kNormal : 0.0f;

            // The warm start and the velocity solve derive the tangent by the same expression; if
            // one changed, the stored tangentImpulse would point the wrong way.
            Vec2 tangent = Cross(vc.normal, 1.0f);
            float rtA = Cross(vcp.rA, tangent);
            float rtB = Cross(vcp.rB, tangent);
            float kTangent = mA + mB + iA * rtA * rtA + iB * rtB * rtB;
            vcp.tangentMass = kTangent > 0.0f ? 1.0f / kTangent : 0.0f;

            vcp.velocityBias = 0.0f;
            float vRel = Dot(vc.normal, vB + Cross(wB, vcp.rB) - vA - Cross(wA, vcp.rA));
            // Only approaches faster than the threshold bounce, which keeps resting contacts from
            // jittering. With a threshold of 1 and restitution of 0.5, vRel = -4 gives a target of
            // +2, while vRel = -0.5 gives 0.
            if (vRel < -velocityThreshold)
                vcp.velocityBias = -vc.restitution * vRel;
        }

        // Two points on one normal influence each other, so they are solved together through the
        // 2x2 matrix K. The off-diagonal k12 is how much an impulse at one point changes the
        // normal velocity at the other.
        if (vc.pointCount == 2)
        {
            VelocityConstraintPoint& p1 = vc.points[0];
            VelocityConstraintPoint& p2 = vc.points[1];
            float rn1A = Cross(p1.rA, vc.normal);
            float rn1B = Cross(p1.rB, vc.normal);
            float rn2A = Cross(p2.rA, vc.normal);
            float rn2B = Cross(p2.rB, vc.normal);
            float k11 = mA + mB + iA * rn1A * rn1A + iB * rn1B * rn1B;
            float k22 = mA + mB + iA * rn2A * rn2A + iB * rn2B * rn2B;
            float k12 = mA + mB + iA * rn1A * rn2A + iB * rn1B * rn2B;
            const float maxConditionNumber = 1000.0f;
            // Rejects a nearly singular K, which arises when the two points are almost redundant.
            // With k11 = k22 = 2, k12 = 1 gives 4 < 3000 and passes; k12 = 1.999 gives 4 against
            // about 3.999 and fails.
            if (k11 * k11 < maxConditionNumber * (k11 * k22 - k12 * k12))
            {
                vc.K.ex = {k11, k12};
                vc.K.ey = {k12, k22};
                vc.normalMass = vc.K.GetInverse();
            }
            else
            {
                // Drops the second point from the velocity solve alone. The position constraint
                // keeps its own pointCount, so overlap is still corrected at both points.
                vc.pointCount = 1;
            }
        }
    }
}

// Applies the starting impulses from the build step, so the iterations begin near last step's
// answer. It needs the normals and arms from PrepareVelocityConstraints, and changes nothing when
// the impulses are zero.
void ContactSolver::WarmStartContacts()
{
    for (int32_t i = 0; i < m_Count; ++i)
    {
        ContactVelocityConstraint& vc = m_VelocityConstraints[i];
        int32_t indexA = vc.indexA, indexB = vc.indexB;
        float mA = vc.invMassA, iA = vc.invIA, mB = vc.invMassB, iB = vc.invIB;
        Vec2 vA = m_Velocities[indexA].v;
        float wA = m_Velocities[indexA].w;
        Vec2 vB = m_Velocities[indexB].v;
        float wB = m_Velocities[indexB].w;
        Vec2 normal = vc.normal;
        Vec2 tangent = Cross(normal, 1.0f);
        for (int32_t j = 0; j < vc.pointCount; ++j)
        {
            VelocityConstraintPoint& vcp = vc.points[j];
            Vec2 P = vcp.normalImpulse * normal + vcp.tangentImpulse * tangent;
            // The normal points from A to B, so A receives -P and B receives +P. Each solver
            // routine here keeps this sign convention.
            wA -= iA * Cross(vcp.rA, P);
            vA -= mA * P;
            wB += iB * Cross(vcp.rB, P);
            vB += mB * P;
        }
        // Written back before the next contact is read, because contacts that share a body must
        // see each other's changes.
        m_Velocities[indexA].v = vA;
        m_Velocities[indexA].w = wA;
        m_Velocities[indexB].v = vB;
        m_Velocities[indexB].w = wB;
    }
}

// Performs one iteration over the contacts. Each contact works with velocities already changed by
// earlier ones, so repeated calls bring the whole set closer to agreement; impulses accumulate
// across calls.
void ContactSolver::SolveContactVelocities()
{
    for (int32_t i = 0; i < m_Count; ++i)
    {
        ContactVelocityConstraint& vc = m_VelocityConstraints[i];
        int32_t indexA = vc.indexA, indexB = vc.indexB;
        float mA = vc.invMassA, iA = vc.invIA, mB = vc.invMassB, iB = vc.invIB;
        int32_t pointCount = vc.pointCount;
        Vec2 vA = m_Velocities[indexA].v;
        float wA = m_Velocities[indexA].w;
        Vec2 vB = m_Velocities[indexB].v;
        float wB = m_Velocities[indexB].w;
        Vec2 normal = vc.normal;
        Vec2 tangent = Cross(normal, 1.0f);
        float friction = vc.friction;

        // Friction goes first so that the normal constraint, which prevents penetration, has the
        // last word. Its limit therefore uses the normal impulse accumulated so far.
        for (int32_t j = 0; j < pointCount; ++j)
        {
            VelocityConstraintPoint& vcp = vc.points[j];
            Vec2 dv = vB + Cross(wB, vcp.rB) - vA - Cross(wA, vcp.rA);
            // Subtracting tangentSpeed makes friction drive the surfaces towards that relative
            // speed instead of to rest, as on a conveyor belt.
            float vt = Dot(dv, tangent) - vc.tangentSpeed;
            float lambda = vcp.tangentMass * (-vt);
            float maxFriction = friction * vcp.normalImpulse;
            // The running total is clamped, not the increment, so a later iteration can take back
            // excess. With friction 0.5 and a normal impulse of 4 the limit is 2; a total of 1.5
            // plus 1 is cut to 2, and only 0.5 is applied.
            float newImpulse = Clamp(vcp.tangentImpulse + lambda, -maxFriction, maxFriction);
            lambda = newImpulse - vcp.tangentImpulse;
            vcp.tangentImpulse = newImpulse;
            Vec2 P = lambda * tangent;
            vA -= mA * P;
            wA -= iA * Cross(vcp.rA, P);
            vB += mB * P;
            wB += iB * Cross(vcp.rB, P);
        }

        if (pointCount == 1)
        {
            VelocityConstraintPoint& vcp = vc.points[0];
            Vec2 dv = vB + Cross(wB, vcp.rB) - vA - Cross(wA, vcp.rA);
            float vn = Dot(dv, normal);
            float lambda = -vcp.normalMass * (vn - vcp.velocityBias);
            // Contacts may push but not pull, so the total stays at or above zero. A total of 3
            // with lambda -5 becomes 0, and the applied change is -3.
            float newImpulse = vcp.normalImpulse + lambda > 0.0f ? vcp.normalImpulse + lambda : 0.0f;
            lambda = newImpulse - vcp.normalImpulse;
            vcp.normalImpulse = newImpulse;
            Vec2 P = lambda * normal;
            vA -= mA * P;
            wA -= iA * Cross(vcp.rA, P);
            vB += mB * P;
            wB += iB * Cross(vcp.rB, P);
        }
        else if (pointCount == 2)
        {
            // Finds total impulses x with x >= 0 and resulting normal velocities >= 0, where a
            // point with a positive impulse ends at its target velocity.
            VelocityConstraintPoint& cp1 = vc.points[0];
            VelocityConstraintPoint& cp2 = vc.points[1];
            Vec2 a(cp1.normalImpulse, cp2.normalImpulse);
            Vec2 dv1 = vB + Cross(wB, cp1.rB) - vA - Cross(wA, cp1.rA);
            Vec2 dv2 = vB + Cross(wB, cp2.rB) - vA - Cross(wA, cp2.rA);
            float vn1 = Dot(dv1, normal);
            float vn2 = Dot(dv2, normal);
            Vec2 b(vn1 - cp1.velocityBias, vn2 - cp2.velocityBias);
            // Removes the effect of the impulses already applied, so x below is the new total and
            // not an increment.
            b -= Mul(vc.K, a);

            // Applies just the difference between the new total x and the old total a, then stores
            // x as the accumulated impulses.
            auto apply = [&](const Vec2& x) {
                Vec2 d = x - a;
                Vec2 P1 = d.x * normal;
                Vec2 P2 = d.y * normal;
                vA -= mA * (P1 + P2);
                wA -= iA * (Cross(cp1.rA, P1) + Cross(cp2.rA, P2));
                vB += mB * (P1 + P2);
                wB += iB * (Cross(cp1.rB, P1) + Cross(cp2.rB, P2));
                cp1.normalImpulse = x.x;
                cp2.normalImpulse = x.y;
            };

            // Tries the possible contact states in turn and takes the first that fits. The body
            // runs once; the loop only provides something to break out of.
            for (;;)
            {
                Vec2 x = -Mul(vc.normalMass, b);
                if (x.x >= 0.0f && x.y >= 0.0f)
                {
                    apply(x);
                    break;
                }
                // Only the first point pushes, and the second must not be approaching. With K rows
                // (2, 1) and (1, 2) and b = (-4, 1), the joint solution (3, -2) is rejected; here
                // x becomes (2, 0), vn2 is 1 * 2 + 1 = 3, and it is accepted.
                x.x = -cp1.normalMass * b.x;
                x.y = 0.0f;
                vn2 = vc.K.ex.y * x.x + b.y;
                if (x.x >= 0.0f && vn2 >= 0.0f)
                {
                    apply(x);
                    break;
                }
                // The mirrored case: only the second point pushes, and vn1 is the check.
                x.x = 0.0f;
                x.y = -cp2.normalMass * b.y;
                vn1 = vc.K.ey.x * x.y + b.x;
                if (x.y >= 0.0f && vn1 >= 0.0f)
                {
                    apply(x);
                    break;
                }
                // Both points separate without help, so any accumulated impulse is taken back.
                x = Vec2();
                if (b.x >= 0.0f && b.y >= 0.0f)
                {
                    apply(x);
                    break;
                }
                // No state fitted, which rounding can cause; velocities and impulses keep their
                // values from before this block.
                break;
            }
        }

        m_Velocities[indexA].v = vA;
        m_Velocities[indexA].w = wA;
        m_Velocities[indexB].v = vB;
        m_Velocities[indexB].w = wB;
    }
}

// Copies the final totals into the contacts' manifolds, where RefreshContact matches them by
// feature key and the next build uses them for warm starting. It must run before the scratch
// constraints are released.
void ContactSolver::StoreContactImpulses()
{
    for (int32_t i = 0; i < m_Count; ++i)
    {
        ContactVelocityConstraint& vc = m_VelocityConstraints[i];
        ContactManifold& manifold = m_Contacts[vc.contactIndex]->GetManifold();
        for (int32_t j = 0; j < vc.pointCount; ++j)
        {
            manifold.points[j].normalImpulse = vc.points[j].normalImpulse;
            manifold.points[j].tangentImpulse = vc.points[j].tangentImpulse;
        }
    }
}

namespace
{
// Re-evaluates one manifold point at the given poses, so corrections already made count. The
// returned normal points from A to B for each manifold kind, and a negative separation means
// overlap.
void ComputeSeparation(const ContactPositionConstraint& pc, const Pose2D& xfA, const Pose2D& xfB, int32_t index, Vec2& normal, Vec2& point, float& separation)
{
    switch (pc.kind)
    {
        case kManifoldCircles:
        {
            Vec2 pointA = Mul(xfA, pc.localPoint);
            Vec2 pointB = Mul(xfB, pc.localPoints[0]);
            normal = pointB - pointA;
            normal.Normalize();
            point = 0.5f * (pointA + pointB);
            // Centres 1.5 apart with radii of 1 each give a separation of -0.5.
            separation = Dot(pointB - pointA, normal) - pc.radiusA - pc.radiusB;
            break;
        }
        case kManifoldFaceA:
        {
            normal = Mul(xfA.q, pc.localNormal);
            Vec2 planePoint = Mul(xfA, pc.localPoint);
            Vec2 clipPoint = Mul(xfB, pc.localPoints[index]);
            separation = Dot(clipPoint - planePoint, normal) - pc.radiusA - pc.radiusB;
            point = clipPoint;
            break;
        }
        default:
        {
            normal = Mul(xfB.q, pc.localNormal);
            Vec2 planePoint = Mul(xfB, pc.localPoint);
            Vec2 clipPoint = Mul(xfA, pc.localPoints[index]);
            separation = Dot(clipPoint - planePoint, normal) - pc.radiusA - pc.radiusB;
            point = clipPoint;
            // B owns the reference face, so its normal points towards A. It is flipped only after
            // the separation is measured, since flipping earlier would reverse the sign of the
            // distance.
            normal = -normal;
            break;
        }
    }
}

// Pushes overlapping bodies apart by moving positions directly, leaving velocities alone so the
// correction adds no energy. Returns true when the deepest overlap found is within the tolerance;
// both callers pass a negative one, so an empty list succeeds.
bool SolvePositions(ContactPositionConstraint* constraints, int32_t count, IslandPosition* positions, float baumgarte, float tolerance,
                    int32_t toiIndexA, int32_t toiIndexB, bool toi)
{
    const float maxLinearCorrection = GetSolverSettings2D().maxLinearCorrection;
    float minSeparation = 0.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        ContactPositionConstraint& pc = constraints[i];
        int32_t indexA = pc.indexA, indexB = pc.indexB;
        float mA = pc.invMassA, iA = pc.invIA, mB = pc.invMassB, iB = pc.invIB;
        // In a time of impact pass only the two named bodies may move. Zero inverse mass and
        // inertia make any other body act as immovable.
        if (toi)
        {
            if (indexA != toiIndexA && indexA != toiIndexB)
            {
                mA = 0.0f;
                iA = 0.0f;
            }
            if (indexB != toiIndexA && indexB != toiIndexB)
            {
                mB = 0.0f;
                iB = 0.0f;
            }
        }
        Vec2 cA = positions[indexA].c;
        float aA = positions[indexA].a;
        Vec2 cB = positions[indexB].c;
        float aB = positions[indexB].a;

        for (int32_t j = 0; j < pc.pointCount; ++j)
        {
            // Rebuilt for each point because correcting the previous one has already moved cA, aA,
            // cB and aB.
            Pose2D xfA, xfB;
            xfA.q.Set(aA);
            xfB.q.Set(aB);
            xfA.p = cA - Mul(xfA.q, pc.localCenterA);
            xfB.p = cB - Mul(xfB.q, pc.localCenterB);
            Vec2 normal, point;
            float separation;
            ComputeSeparation(pc, xfA, xfB, j, normal, point, separation);
            Vec2 rA = point - cA;
            Vec2 rB = point - cB;
            // Taken before this point is corrected, so a pass that fixes a deep overlap can still
            // return false and a further pass confirms the result.
            if (separation < minSeparation)
                minSeparation = separation;
            // Leaves an overlap of kLinearSlop in place so contacts do not flicker on and off, and
            // caps each correction to avoid overshoot. With a slop of 0.01 and baumgarte of 0.2, a
            // separation of -0.11 gives C = -0.02, while -0.005 gives a positive product that
            // clamps to 0.
            float C = Clamp(baumgarte * (separation + kLinearSlop), -maxLinearCorrection, 0.0f);
            float rnA = Cross(rA, normal);
            float rnB = Cross(rB, normal);
            float K = mA + mB + iA * rnA * rnA + iB * rnB * rnB;
            float impulse = K > 0.0f ? -C / K : 0.0f;
            Vec2 P = impulse * normal;
            cA -= mA * P;
            aA -= iA * Cross(rA, P);
            cB += mB * P;
            aB += iB * Cross(rB, P);
        }
        positions[indexA].c = cA;
        positions[indexA].a = aA;
        positions[indexB].c = cB;
        positions[indexB].a = aB;
    }
    return minSeparation >= tolerance;
}
} // namespace

// Accepts overlap up to three times the slop, since each pass resolves only a fraction of the
// error. The -1 indices are ignored because toi is false.
bool ContactSolver::SolveContactPositions()
{
    return SolvePositions(m_PositionConstraints, m_Count, m_Positions, GetSolverSettings2D().baumgarte, -3.0f * kLinearSlop, -1, -1, false);
}

// Uses its own correction factor and half the tolerance of the regular pass. The arguments are
// island indices, like those stored in the constraints.
bool ContactSolver::SolveTOIContactPositions(int32_t toiIndexA, int32_t toiIndexB)
{
    return SolvePositions(m_PositionConstraints, m_Count, m_Positions, GetSolverSettings2D().toiBaumgarte, -1.5f * kLinearSlop, toiIndexA, toiIndexB, true);
}
} // namespace physics2d
