/*
 * Declares the world together with its flags, timings and query callbacks. Callers create bodies
 * and joints through the world, call Step repeatedly and read results from the lists or through
 * the callbacks. The simple setters act at once, even during a step, whereas creating or
 * destroying bodies and joints is refused while IsLocked holds. Some state, such as the previous
 * inverse step length and the step-complete flag, lives on from one Step to the next.
 */
#pragma once
// The root of the 2D solver: owns the allocators, the contact registry with
// its broad phase, the bodies and the joints, and advances the simulation
// one fixed step at a time.

#include "Runtime/Physics2D/Solver/SolverBroadPhase.h"
#include "Runtime/Physics2D/Solver/SolverJoints.h"

namespace physics2d
{
enum WorldFlags : int32_t
{
    kWorldNewFixture = 0x1, // look for new contacts before the next step (a fixture came, or a joint that kept two bodies apart went)
    kWorldLocked = 0x2,
    // Set by the constructor. Step then zeroes the force and torque of each body at its end, so a
    // force acts for one step unless applied again.
    kWorldClearForces = 0x4
};

// Times of the last Step in milliseconds. The solveInit, solveVelocity and solvePosition values
// are sums over all islands; a phase that is skipped leaves its old value standing.
struct StepProfile
{
    float step = 0.0f;
    float collide = 0.0f;
    float solve = 0.0f;
    float solveInit = 0.0f;
    float solveVelocity = 0.0f;
    float solvePosition = 0.0f;
    float broadphase = 0.0f;
    float solveTOI = 0.0f;
};

class b2QueryCallback
{
public:
    virtual ~b2QueryCallback() = default;
    virtual bool OnFixtureFound(SolverFixture* fixture) = 0;
};

class b2QueryProxyCallback
{
public:
    virtual ~b2QueryProxyCallback() = default;
    virtual bool OnProxyFound(FixtureProxy* proxy) = 0;
};

// The value returned from OnRayHit goes straight to the tree as the result for that proxy, so it
// decides how the cast continues.
class b2RayCastCallback
{
public:
    virtual ~b2RayCastCallback() = default;
    virtual float OnRayHit(SolverFixture* fixture, const Vec2& point, const Vec2& normal, float fraction) = 0;
};

class SolverWorld
{
public:
    explicit SolverWorld(const Vec2& gravity);
    ~SolverWorld();
    SolverWorld(const SolverWorld&) = delete;
    SolverWorld& operator=(const SolverWorld&) = delete;

    // Filter and listener are held as plain pointers and not deleted by the world's own
    // destructor, so the caller keeps them alive while they are set.
    void SetContactFilter(b2ContactFilter* filter) { m_ContactRegistry.m_ContactFilter = filter; }
    void SetContactListener(b2ContactListener* listener) { m_ContactRegistry.m_ContactListener = listener; }

    SolverBody* CreateBody(const BodyDefinition& def);
    void DestroyBody(SolverBody* body);
    b2Joint* CreateJoint(const JointDefinition* def);
    void DestroyJoint(b2Joint* joint);

    void Step(int32_t velocityIterations, int32_t positionIterations, float dt);

    void QueryFixtures(b2QueryCallback* callback, const BoundingRect2D& box) const;
    void QueryProxies(b2QueryProxyCallback* callback, const BoundingRect2D& box) const;
    void CastRay(b2RayCastCallback* callback, const Vec2& p1, const Vec2& p2) const;

    void DestroyAllContacts() { m_ContactRegistry.DestroyAllContacts(); }
    void FindNewContacts() { m_ContactRegistry.FindNewContacts(); }

    bool IsLocked() const { return (m_Flags & kWorldLocked) != 0; }
    void SetGravity(const Vec2& g) { m_Gravity = g; }
    Vec2 GetGravity() const { return m_Gravity; }
    void SetAllowSleeping(bool flag);
    bool GetAllowSleeping() const { return m_AllowSleep; }
    void SetWarmStarting(bool flag) { m_WarmStarting = flag; }
    void SetContinuousPhysics(bool flag) { m_ContinuousPhysics = flag; }
    void SetSubStepping(bool flag) { m_SubStepping = flag; }
    SolverBody* GetBodyList() const { return m_BodyList; }
    b2Joint* GetJointList() const { return m_JointList; }
    b2Contact* GetContactList() const { return m_ContactRegistry.m_ContactList; }
    int32_t GetBodyCount() const { return m_BodyCount; }
    int32_t GetJointCount() const { return m_JointCount; }
    int32_t GetContactCount() const { return m_ContactRegistry.m_ContactCount; }
    int32_t GetProxyCount() const { return m_ContactRegistry.m_BroadPhase.GetProxyCount(); }
    const StepProfile& GetProfile() const { return m_Profile; }
    float GetPreviousInverseDt() const { return m_InvDt0; }
    SmallBlockAllocator& GetBlockAllocator() { return m_BlockAllocator; }
    ScratchStackAllocator& GetScratchAllocator() { return m_ScratchAllocator; }
    ContactRegistry& GetContactRegistry() { return m_ContactRegistry; }
    const BroadPhase& GetBroadPhase() const { return m_ContactRegistry.m_BroadPhase; }

private:
    friend class SolverBody;
    friend class SolverFixture;

    void SolveIslands(const StepParameters& step);
    void SolveTimeOfImpact(const StepParameters& step);
    void FlagContactsForFiltering(SolverBody* bodyA, SolverBody* bodyB);

    // Declaration order matters: the contact registry is built with the address of this allocator,
    // so the allocator must be constructed before it and destroyed after it.
    SmallBlockAllocator m_BlockAllocator;
    ScratchStackAllocator m_ScratchAllocator;
    int32_t m_Flags;
    ContactRegistry m_ContactRegistry;
    SolverBody* m_BodyList;
    b2Joint* m_JointList;
    int32_t m_BodyCount;
    int32_t m_JointCount;
    Vec2 m_Gravity;
    bool m_AllowSleep;
    float m_InvDt0;
    bool m_WarmStarting;
    bool m_ContinuousPhysics;
    bool m_SubStepping;
    // False only between sub-steps of one unfinished step; it makes the next Step resume the
    // impacts instead of solving islands again.
    bool m_StepComplete;
    StepProfile m_Profile;
};
} // namespace physics2d
