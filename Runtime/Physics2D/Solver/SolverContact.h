/*
 * Holds the contact record for a pair of fixture children and the solver that works on an array of
 * such contacts. A contact carries its fixtures, manifold, state bits and surface values, and
 * derived classes supply the collision test through ComputeManifold. The solver shares the
 * position and velocity arrays of a SimulationIsland, which writes the results back to the bodies.
 * In a full island step the calls run PrepareVelocityConstraints, WarmStartContacts, repeated
 * SolveContactVelocities, StoreContactImpulses, then repeated SolveContactPositions.
 */
#pragma once
// Contacts of the 2D solver (one per overlapping pair of fixture children)
// and the contact solver that turns touching contacts into impulses.

#include "Runtime/Physics2D/Solver/SolverBody.h"
#include "Runtime/Physics2D/Solver/SolverCollision.h"

namespace physics2d
{
class b2ContactListener;
class ScratchStackAllocator;

// The values are single bits combined in b2Contact::m_Flags, so a new flag needs a bit of its own.
// Touching and enabled together give 0x2 | 0x4 = 0x6, and SetEnabled(false) then leaves 0x2.
enum ContactFlags : uint32_t
{
    kContactIsland = 0x1,
    kContactTouching = 0x2,
    kContactEnabled = 0x4,
    kContactFilter = 0x8,
    kContactToi = 0x20,
    kContactHeldDisabled = 0x40
};

class b2Contact
{
public:
    b2Contact(SolverFixture* fixtureA, int32_t indexA, SolverFixture* fixtureB, int32_t indexB);
    virtual void ComputeManifold(ContactManifold& manifold, const Pose2D& xfA, const Pose2D& xfB) = 0;
    virtual ~b2Contact() = default;

    ContactManifold& GetManifold() { return m_Manifold; }
    const ContactManifold& GetManifold() const { return m_Manifold; }
    void GetWorldManifold(WorldManifold& wm) const;
    bool IsTouching() const { return (m_Flags & kContactTouching) != 0; }
    bool IsEnabled() const { return (m_Flags & kContactEnabled) != 0; }
    void SetEnabled(bool flag) { if (flag) m_Flags |= kContactEnabled; else m_Flags &= ~kContactEnabled; }
    // Sets the bit and does nothing else; the pair is not filtered at this point.
    void FlagForFiltering() { m_Flags |= kContactFilter; }
    b2Contact* GetNext() const { return m_Next; }
    SolverFixture* GetFixtureA() const { return m_FixtureA; }
    SolverFixture* GetFixtureB() const { return m_FixtureB; }
    int32_t GetChildIndexA() const { return m_IndexA; }
    int32_t GetChildIndexB() const { return m_IndexB; }
    float GetFriction() const { return m_Friction; }
    void SetFriction(float f) { m_Friction = f; }
    float GetRestitution() const { return m_Restitution; }
    void SetRestitution(float r) { m_Restitution = r; }
    float GetTangentSpeed() const { return m_TangentSpeed; }
    void SetTangentSpeed(float s) { m_TangentSpeed = s; }
    // Friction and restitution mixed from the two fixtures as at creation.
    void ResetMaterialMix();

    uint32_t m_Flags;
    b2Contact* m_Prev;
    b2Contact* m_Next;
    ContactEdge m_NodeA;
    ContactEdge m_NodeB;
    SolverFixture* m_FixtureA;
    SolverFixture* m_FixtureB;
    int32_t m_IndexA, m_IndexB;
    ContactManifold m_Manifold;
    float m_RadiusA, m_RadiusB;
    int32_t m_ToiCount;
    float m_Toi;
    float m_Friction, m_Restitution, m_TangentSpeed;
};

// A manifold copy that keeps the two radii (what the listener sees as the old manifold).
struct ContactManifoldWithRadii
{
    ContactManifold manifold;
    float radiusA, radiusB;
};

b2Contact* CreateContactForPair(SolverFixture* fixtureA, int32_t indexA, SolverFixture* fixtureB, int32_t indexB, SmallBlockAllocator* allocator);
void DestroyContact(b2Contact* contact, SmallBlockAllocator* allocator);
void RefreshContact(b2Contact* contact, b2ContactListener* listener);
// Which class a pair of shape kinds gets (for tests and tools): 0 none, else 1..6 in table order.
int32_t GetContactClassForKinds(int32_t kindA, int32_t kindB, bool* primary);

// ---- contact solver --------------------------------------------------------

struct StepParameters
{
    float dt = 0.0f;
    float inv_dt = 0.0f;
    // Joints multiply their stored impulses by this before using them again, which fits an impulse
    // from a step of another length to the present one. A stored impulse of 4 and a ratio of 0.5
    // give a warm start of 2.
    float dtRatio = 0.0f;
    int32_t velocityIterations = 0;
    int32_t positionIterations = 0;
    bool warmStarting = true;
};

// Entry i belongs to the body whose m_IslandIndex is i. The point is the centre of mass in the
// world, not the body's origin, so the pose has to be worked out again after a solve.
struct IslandPosition
{
    Vec2 c;
    float a;
};

struct IslandVelocity
{
    Vec2 v;
    float w;
};

// Joints take this by const reference and still write their results through it: const covers the
// pointer members, not the arrays behind them.
struct SolverData
{
    StepParameters step;
    IslandPosition* positions;
    IslandVelocity* velocities;
};

struct VelocityConstraintPoint
{
    Vec2 rA, rB;
    float normalImpulse, tangentImpulse;
    float normalMass, tangentMass;
    float velocityBias;
};

struct ContactVelocityConstraint
{
    // SimulationIsland reads the first pointCount entries, so pointCount has to stay within 0 to
    // 2.
    VelocityConstraintPoint points[2];
    Vec2 normal;
    Mat22 normalMass;
    Mat22 K;
    int32_t indexA, indexB;
    float invMassA, invMassB;
    float invIA, invIB;
    float friction, restitution, tangentSpeed;
    int32_t pointCount;
    int32_t contactIndex;
};

struct ContactPositionConstraint
{
    Vec2 localPoints[2];
    Vec2 localNormal;
    Vec2 localPoint;
    int32_t indexA, indexB;
    float invMassA, invMassB;
    Vec2 localCenterA, localCenterB;
    float invIA, invIB;
    int32_t kind;
    float radiusA, radiusB;
    int32_t pointCount;
};

struct ContactSolverDefinition
{
    StepParameters step;
    // ReportImpulses pairs contact i with velocity constraint i, so the order must not change
    // while the solver is in use.
    b2Contact** contacts;
    int32_t count;
    IslandPosition* positions;
    IslandVelocity* velocities;
    ScratchStackAllocator* allocator;
};

class ContactSolver
{
public:
    explicit ContactSolver(const ContactSolverDefinition& def) { BuildContactSolver(def); }
    ~ContactSolver() { ReleaseContactSolver(); }

    void BuildContactSolver(const ContactSolverDefinition& def);
    void ReleaseContactSolver();
    void PrepareVelocityConstraints();
    void WarmStartContacts();
    void SolveContactVelocities();
    void StoreContactImpulses();
    bool SolveContactPositions();
    bool SolveTOIContactPositions(int32_t toiIndexA, int32_t toiIndexB);

    StepParameters m_Step;
    IslandPosition* m_Positions;
    IslandVelocity* m_Velocities;
    ScratchStackAllocator* m_Allocator;
    ContactPositionConstraint* m_PositionConstraints;
    ContactVelocityConstraint* m_VelocityConstraints;
    b2Contact** m_Contacts;
    int32_t m_Count;
};
} // namespace physics2d
