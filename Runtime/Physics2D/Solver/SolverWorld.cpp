/*
 * Runs a 2D rigid-body world whose bodies and joints hang in linked lists, with Step moving them
 * forward. Step refreshes contacts, gathers touching or jointed bodies into islands that are
 * solved one at a time, then treats fast bodies impact by impact and finally refreshes trigger
 * contacts. Island flags, sweeps and the new-contact flag carry state between these phases, so
 * their order matters. While Step holds the lock, creation and destruction are refused. The
 * queries only read the broad-phase tree.
 */
#include "Runtime/Physics2D/Solver/SolverWorld.h"

#include "Runtime/Physics2D/Solver/SolverIsland.h"
#include "Runtime/Physics2D/Solver/SolverSettings.h"

#include <new>

namespace physics2d
{
SolverWorld::SolverWorld(const Vec2& gravity)
    : m_Flags(kWorldClearForces), m_ContactRegistry(&m_BlockAllocator), m_BodyList(nullptr), m_JointList(nullptr), m_BodyCount(0),
      m_JointCount(0), m_Gravity(gravity), m_AllowSleep(true), m_InvDt0(0.0f), m_WarmStarting(true), m_ContinuousPhysics(true),
      m_SubStepping(false), m_StepComplete(true)
{
}

// No block is handed back one by one here: the allocators are members and are destroyed after this
// body has run, with the contact registry going before them.
SolverWorld::~SolverWorld()
{
    // Fixtures are released without touching the broad phase, which goes next.
    for (SolverBody* b = m_BodyList; b; b = b->m_Next)
    {
        SolverFixture* f = b->m_FixtureList;
        while (f)
        {
            SolverFixture* next = f->m_Next;
            f->m_ProxyCount = 0;
            f->ReleaseFixture(&m_BlockAllocator);
            f = next;
        }
    }
}

// Returns null while a step runs. A new body goes to the head of the list, so a walk over
// m_BodyList meets the newest first.
SolverBody* SolverWorld::CreateBody(const BodyDefinition& def)
{
    if (IsLocked())
        return nullptr;
    void* mem = m_BlockAllocator.AllocateBlock((int32_t)sizeof(SolverBody));
    SolverBody* b = new (mem) SolverBody();
    b->InitializeBody(def, this);
    b->m_Prev = nullptr;
    b->m_Next = m_BodyList;
    if (m_BodyList)
        m_BodyList->m_Prev = b;
    m_BodyList = b;
    ++m_BodyCount;
    return b;
}

// Does nothing on null or during a step. Joints go first, because DestroyJoint still walks the
// contacts and fixtures of its bodies; contacts go before the fixtures they refer to; the body
// itself is unlinked and freed last.
void SolverWorld::DestroyBody(SolverBody* b)
{
    if (!b || IsLocked())
        return;
    JointEdge* je = b->m_JointList;
    while (je)
    {
        // The edge is a member of the joint, so its successor must be read before DestroyJoint
        // frees the joint.
        JointEdge* next = je->next;
        DestroyJoint(je->joint);
        je = next;
    }
    b->m_JointList = nullptr;

    ContactEdge* ce = b->m_ContactList;
    while (ce)
    {
        ContactEdge* next = ce->next;
        m_ContactRegistry.RemoveContact(ce->contact);
        ce = next;
    }
    b->m_ContactList = nullptr;

    SolverFixture* f = b->m_FixtureList;
    while (f)
    {
        SolverFixture* next = f->m_Next;
        f->DestroyProxies(&m_ContactRegistry.m_BroadPhase);
        f->ReleaseFixture(&m_BlockAllocator);
        m_BlockAllocator.FreeBlock(f, (int32_t)sizeof(SolverFixture));
        f = next;
    }
    b->m_FixtureList = nullptr;
    b->m_FixtureCount = 0;

    if (b->m_Prev)
        b->m_Prev->m_Next = b->m_Next;
    if (b->m_Next)
        b->m_Next->m_Prev = b->m_Prev;
    if (b == m_BodyList)
        m_BodyList = b->m_Next;
    --m_BodyCount;
    m_BlockAllocator.FreeBlock(b, (int32_t)sizeof(SolverBody));
}

void SolverWorld::FlagContactsForFiltering(SolverBody* bodyA, SolverBody* bodyB)
{
    for (ContactEdge* edge = bodyB->m_ContactList; edge; edge = edge->next)
        if (edge->other == bodyA)
            edge->contact->FlagForFiltering();
}

// Returns null during a step, on a null definition, on a missing body or when no joint could be
// made. The joint is linked three times: into the world's list and, through its two embedded
// edges, into each body's list, where edge A names body B as the other and edge B names body A.
b2Joint* SolverWorld::CreateJoint(const JointDefinition* def)
{
    if (!def || IsLocked())
        return nullptr;
    if (!def->bodyA || !def->bodyB)
        return nullptr;
    b2Joint* j = MakeJointFromDefinition(def, &m_BlockAllocator);
    if (!j)
        return nullptr;

    j->m_Prev = nullptr;
    j->m_Next = m_JointList;
    if (m_JointList)
        m_JointList->m_Prev = j;
    m_JointList = j;
    ++m_JointCount;

    j->m_EdgeA.joint = j;
    j->m_EdgeA.other = j->m_BodyB;
    j->m_EdgeA.prev = nullptr;
    j->m_EdgeA.next = j->m_BodyA->m_JointList;
    if (j->m_BodyA->m_JointList)
        j->m_BodyA->m_JointList->prev = &j->m_EdgeA;
    j->m_BodyA->m_JointList = &j->m_EdgeA;

    j->m_EdgeB.joint = j;
    j->m_EdgeB.other = j->m_BodyA;
    j->m_EdgeB.prev = nullptr;
    j->m_EdgeB.next = j->m_BodyB->m_JointList;
    if (j->m_BodyB->m_JointList)
        j->m_BodyB->m_JointList->prev = &j->m_EdgeB;
    j->m_BodyB->m_JointList = &j->m_EdgeB;

    // Contacts made before the joint existed must be filtered again, since the joint now keeps
    // this pair from colliding.
    if (!def->collideConnected)
        FlagContactsForFiltering(def->bodyA, def->bodyB);
    return j;
}

// Undoes the three links made by CreateJoint, then frees the joint. The two bodies and the collide
// flag are copied out first, because j must not be read after FreeJointObject.
void SolverWorld::DestroyJoint(b2Joint* j)
{
    if (!j || IsLocked())
        return;
    bool collideConnected = j->m_CollideConnected;

    if (j->m_Prev)
        j->m_Prev->m_Next = j->m_Next;
    if (j->m_Next)
        j->m_Next->m_Prev = j->m_Prev;
    if (j == m_JointList)
        m_JointList = j->m_Next;

    SolverBody* bodyA = j->m_BodyA;
    SolverBody* bodyB = j->m_BodyB;
    bodyA->WakeBody();
    bodyB->WakeBody();

    if (j->m_EdgeA.prev)
        j->m_EdgeA.prev->next = j->m_EdgeA.next;
    if (j->m_EdgeA.next)
        j->m_EdgeA.next->prev = j->m_EdgeA.prev;
    if (&j->m_EdgeA == bodyA->m_JointList)
        bodyA->m_JointList = j->m_EdgeA.next;

    if (j->m_EdgeB.prev)
        j->m_EdgeB.prev->next = j->m_EdgeB.next;
    if (j->m_EdgeB.next)
        j->m_EdgeB.next->prev = j->m_EdgeB.prev;
    if (&j->m_EdgeB == bodyB->m_JointList)
        bodyB->m_JointList = j->m_EdgeB.next;

    FreeJointObject(j, &m_BlockAllocator);
    --m_JointCount;
    if (!collideConnected)
    {
        FlagContactsForFiltering(bodyA, bodyB);
        // The joint kept the two from touching, so they have no contact left
        // to refilter: their pairs are looked for again before the next step
        // moves them, or bodies that overlap would sink into each other until
        // a proxy left its fat box.
        for (SolverFixture* f = bodyB->m_FixtureList; f; f = f->m_Next)
            for (int32_t i = 0; i < f->m_ProxyCount; ++i)
                m_ContactRegistry.m_BroadPhase.TouchProxy(f->m_Proxies[i].proxyId);
        m_Flags |= kWorldNewFixture;
    }
}

void SolverWorld::SetAllowSleeping(bool flag)
{
    if (flag == m_AllowSleep)
        return;
    m_AllowSleep = flag;
    if (!flag)
        for (SolverBody* b = m_BodyList; b; b = b->m_Next)
            b->WakeBody();
}

// Contacts are refreshed at the current poses before the islands move the bodies, and impacts are
// handled after that. With dt of zero or less both solving phases are skipped and m_InvDt0 keeps
// its value, while contacts and triggers are still refreshed.
void SolverWorld::Step(int32_t velocityIterations, int32_t positionIterations, float dt)
{
    StepTimer stepTimer;
    if (m_Flags & kWorldNewFixture)
    {
        m_ContactRegistry.FindNewContacts();
        m_Flags &= ~kWorldNewFixture;
    }
    m_Flags |= kWorldLocked;

    StepParameters step;
    step.dt = dt;
    step.velocityIterations = velocityIterations;
    step.positionIterations = positionIterations;
    step.inv_dt = dt > 0.0f ? 1.0f / dt : 0.0f;
    // Length of this step relative to the last one: after a step of 0.02 (m_InvDt0 = 50), a dt of
    // 0.01 gives 0.5. The first step gets 0.
    step.dtRatio = m_InvDt0 * dt;
    step.warmStarting = m_WarmStarting;

    {
        StepTimer timer;
        m_ContactRegistry.UpdateContacts();
        m_Profile.collide = timer.GetMilliseconds();
    }
    // False after a sub-step that ended early: the islands have already moved the bodies for that
    // step, and only the remaining impacts are worked off.
    if (m_StepComplete && step.dt > 0.0f)
    {
        StepTimer timer;
        SolveIslands(step);
        m_Profile.solve = timer.GetMilliseconds();
    }
    if (m_ContinuousPhysics && step.dt > 0.0f)
    {
        StepTimer timer;
        SolveTimeOfImpact(step);
        m_Profile.solveTOI = timer.GetMilliseconds();
    }
    if (step.dt > 0.0f)
        m_InvDt0 = step.inv_dt;
    if (m_Flags & kWorldClearForces)
    {
        for (SolverBody* body = m_BodyList; body; body = body->GetNext())
        {
            body->m_Force = Vec2();
            body->m_Torque = 0.0f;
        }
    }

    // Trigger overlaps follow the poses at the end of the step.
    b2ContactListener* listener = m_ContactRegistry.m_ContactListener;
    for (b2Contact* c = m_ContactRegistry.m_ContactList; c; c = c->GetNext())
    {
        if (!c->IsEnabled())
            continue;
        SolverFixture* fixtureA = c->GetFixtureA();
        SolverFixture* fixtureB = c->GetFixtureB();
        if (!fixtureA->IsSensor() && !fixtureB->IsSensor())
            continue;
        SolverBody* bodyA = fixtureA->GetBody();
        SolverBody* bodyB = fixtureB->GetBody();
        bool movingA = bodyA->IsAwake() && bodyA->GetKind() != kStaticBody;
        bool movingB = bodyB->IsAwake() && bodyB->GetKind() != kStaticBody;
        if (movingA || movingB)
            RefreshContact(c, listener);
    }

    // Unlocked only now, so that listener calls made during the trigger pass still find the world
    // locked.
    m_Flags &= ~kWorldLocked;
    m_Profile.step = stepTimer.GetMilliseconds();
}

// Flood-fills the graph of bodies linked by touching contacts and joints. Each awake, active,
// non-static seed collects the bodies it can reach without passing through a static one, and that
// island is solved before the next is gathered. The island marks on bodies, contacts and joints
// keep anything from being added twice to one island. Afterwards the moved fixtures are
// synchronized and new pairs are sought.
void SolverWorld::SolveIslands(const StepParameters& step)
{
    m_Profile.solveInit = 0.0f;
    m_Profile.solveVelocity = 0.0f;
    m_Profile.solvePosition = 0.0f;

    // Sized for the worst case, in which all bodies, contacts and joints form one island, and
    // reused through Clear.
    SimulationIsland island(m_BodyCount, m_ContactRegistry.m_ContactCount, m_JointCount, &m_ScratchAllocator, m_ContactRegistry.m_ContactListener);

    for (SolverBody* b = m_BodyList; b; b = b->m_Next)
        b->m_Flags &= ~(kBodyIsland | kBodyStartAsleep);
    for (b2Contact* c = m_ContactRegistry.m_ContactList; c; c = c->m_Next)
        c->m_Flags &= ~kContactIsland;
    for (b2Joint* j = m_JointList; j; j = j->m_Next)
        j->m_IslandFlag = false;

    // A body is marked as it is pushed, so it enters the stack at most once per island and
    // m_BodyCount slots cannot overflow.
    int32_t stackSize = m_BodyCount;
    SolverBody** stack = (SolverBody**)m_ScratchAllocator.PushScratch(stackSize * (int32_t)sizeof(SolverBody*));
    for (SolverBody* seed = m_BodyList; seed; seed = seed->m_Next)
    {
        if (seed->m_Flags & kBodyIsland)
            continue;
        if (!seed->IsAwake() || !seed->IsActive())
            continue;
        if (seed->GetKind() == kStaticBody)
            continue;

        island.Clear();
        int32_t stackCount = 0;
        stack[stackCount++] = seed;
        seed->m_Flags |= kBodyIsland;

        while (stackCount > 0)
        {
            SolverBody* b = stack[--stackCount];
            island.AddBody(b);
            // A static body is added but its edges are not followed. Two separate piles of boxes
            // on one ground body therefore stay two islands instead of merging.
            if (b->GetKind() == kStaticBody)
            {
                b->PutBodyToSleep();
                continue;
            }
            if (!b->IsAwake())
            {
                b->m_Flags |= kBodyAwake;
                b->m_SleepTime = 0.0f;
            }

            for (ContactEdge* ce = b->m_ContactList; ce; ce = ce->next)
            {
                b2Contact* contact = ce->contact;
                if (contact->m_Flags & kContactIsland)
                    continue;
                if (!contact->IsEnabled() || !contact->IsTouching())
                    continue;
                if (contact->m_FixtureA->m_Sensor || contact->m_FixtureB->m_Sensor)
                    continue;
                SolverBody* bodyA = contact->m_FixtureA->m_Body;
                SolverBody* bodyB = contact->m_FixtureB->m_Body;
                if (bodyA->GetKind() != kDynamicBody && bodyB->GetKind() != kDynamicBody)
                    continue;
                // Added before the neighbour is tested: a contact leading back to a body already
                // taken still has to be solved.
                island.AddContact(contact);
                contact->m_Flags |= kContactIsland;
                SolverBody* other = ce->other;
                if (other->m_Flags & kBodyIsland)
                    continue;
                stack[stackCount++] = other;
                other->m_Flags |= kBodyIsland;
            }

            for (JointEdge* je = b->m_JointList; je; je = je->next)
            {
                if (je->joint->m_IslandFlag)
                    continue;
                SolverBody* other = je->other;
                if (!other->IsActive())
                    continue;
                island.AddJoint(je->joint);
                je->joint->m_IslandFlag = true;
                if (other->m_Flags & kBodyIsland)
                    continue;
                stack[stackCount++] = other;
                other->m_Flags |= kBodyIsland;
            }
        }

        StepProfile profile;
        island.SolveIsland(profile, step, m_Gravity, m_AllowSleep);
        m_Profile.solveInit += profile.solveInit;
        m_Profile.solveVelocity += profile.solveVelocity;
        m_Profile.solvePosition += profile.solvePosition;

        // Static bodies give their mark back, so the next island can include the same ground.
        // Other bodies keep it, which bars them from a second island and tells the loop below
        // whose fixtures to synchronize.
        for (int32_t i = 0; i < island.m_BodyCount; ++i)
        {
            SolverBody* b = island.m_Bodies[i];
            if (b->GetKind() == kStaticBody)
                b->m_Flags &= ~kBodyIsland;
        }
    }
    m_ScratchAllocator.PopScratch(stack);

    StepTimer timer;
    for (SolverBody* b = m_BodyList; b; b = b->GetNext())
    {
        if (!(b->m_Flags & kBodyIsland))
            continue;
        if (b->GetKind() == kStaticBody)
            continue;
        b->SynchronizeFixtures();
    }
    // The impact phase examines existing contacts only, so pairs brought together by the motion
    // need theirs now.
    m_ContactRegistry.FindNewContacts();
    m_Profile.broadphase = timer.GetMilliseconds();
}

// Each pass finds the contact with the earliest impact, sets its two bodies back to that moment,
// gathers neighbours touching there into a small island and solves it over the rest of the step.
// Passes repeat until no impact is left before the end of the step, or stop after one when
// sub-stepping.
void SolverWorld::SolveTimeOfImpact(const StepParameters& step)
{
    SimulationIsland island(2 * 32, 32, 0, &m_ScratchAllocator, m_ContactRegistry.m_ContactListener);

    // A fresh step starts with all sweeps at fraction 0 and no cached impacts. On resuming after a
    // sub-step they are kept, since they record how far the earlier passes got.
    if (m_StepComplete)
    {
        for (SolverBody* b = m_BodyList; b; b = b->m_Next)
        {
            b->m_Flags &= ~kBodyIsland;
            b->m_Sweep.alpha0 = 0.0f;
        }
        for (b2Contact* c = m_ContactRegistry.m_ContactList; c; c = c->m_Next)
        {
            c->m_Flags &= ~(kContactToi | kContactIsland);
            c->m_ToiCount = 0;
            c->m_Toi = 1.0f;
        }
    }

    for (;;)
    {
        b2Contact* minContact = nullptr;
        float minAlpha = 1.0f;
        for (b2Contact* c = m_ContactRegistry.m_ContactList; c; c = c->m_Next)
        {
            if (!c->IsEnabled())
                continue;
            // The count rises each time the contact is picked, so it is picked at most nine times
            // per step. Without a limit, bodies wedged together could keep the loop running.
            if (c->m_ToiCount > 8)
                continue;
            float alpha = 1.0f;
            if (c->m_Flags & kContactToi)
            {
                alpha = c->m_Toi;
            }
            else
            {
                SolverFixture* fA = c->GetFixtureA();
                SolverFixture* fB = c->GetFixtureB();
                if (fA->IsSensor() || fB->IsSensor())
                    continue;
                SolverBody* bA = fA->GetBody();
                SolverBody* bB = fB->GetBody();
                bool activeA = bA->IsAwake() && bA->m_Kind != kStaticBody;
                bool activeB = bB->IsAwake() && bB->m_Kind != kStaticBody;
                if (!activeA && !activeB)
                    continue;
                if (!bA->IsContinuous() && !bB->IsContinuous())
                    continue;

                float alpha0 = bA->m_Sweep.alpha0;
                // Both sweeps must start at the same fraction before they are compared. If A
                // stands at 0.25 and B at 0.5 after an earlier impact, A is advanced to 0.5.
                if (bA->m_Sweep.alpha0 < bB->m_Sweep.alpha0)
                {
                    alpha0 = bB->m_Sweep.alpha0;
                    bA->m_Sweep.Advance(alpha0);
                }
                else if (bB->m_Sweep.alpha0 < bA->m_Sweep.alpha0)
                {
                    alpha0 = bA->m_Sweep.alpha0;
                    bB->m_Sweep.Advance(alpha0);
                }

                ImpactQuery query;
                SetConvexProxy(query.proxyA, fA->GetShape(), c->GetChildIndexA());
                SetConvexProxy(query.proxyB, fB->GetShape(), c->GetChildIndexB());
                query.sweepA = bA->m_Sweep;
                query.sweepB = bB->m_Sweep;
                query.maxFraction = 1.0f;
                ImpactResult result;
                SweepTimeOfImpact(result, query);
                // beta measures only the part of the step still ahead, alpha the whole step: with
                // alpha0 = 0.5 and beta = 0.5 the impact lies at 0.75.
                float beta = result.fraction;
                if (result.state == kImpactTouching)
                    alpha = std::fmin(alpha0 + (1.0f - alpha0) * beta, 1.0f);
                else
                    alpha = 1.0f;
                c->m_Toi = alpha;
                c->m_Flags |= kContactToi;
            }
            if (alpha < minAlpha)
            {
                minContact = c;
                minAlpha = alpha;
            }
        }

        // An impact this close to the end counts as none, which also keeps the remaining time, the
        // divisor of subStep.inv_dt, above zero.
        if (!minContact || 1.0f - 10.0f * kEpsilon < minAlpha)
        {
            m_StepComplete = true;
            break;
        }

        SolverFixture* fA = minContact->GetFixtureA();
        SolverFixture* fB = minContact->GetFixtureB();
        SolverBody* bA = fA->GetBody();
        SolverBody* bB = fB->GetBody();
        BodySweep backup1 = bA->m_Sweep;
        BodySweep backup2 = bB->m_Sweep;
        bA->AdvanceBody(minAlpha);
        bB->AdvanceBody(minAlpha);

        RefreshContact(minContact, m_ContactRegistry.m_ContactListener);
        minContact->m_Flags &= ~kContactToi;
        ++minContact->m_ToiCount;

        // The pair needs no response after all. Disabling the contact makes later passes skip it,
        // and the saved sweeps put both bodies back at their end-of-step poses.
        if (!minContact->IsEnabled() || !minContact->IsTouching())
        {
            minContact->SetEnabled(false);
            bA->m_Sweep = backup1;
            bB->m_Sweep = backup2;
            bA->m_Sweep.GetPose(bA->m_Pose, 1.0f);
            bB->m_Sweep.GetPose(bB->m_Pose, 1.0f);
            continue;
        }

        bA->WakeBody();
        bB->WakeBody();
        island.Clear();
        island.AddBody(bA);
        island.AddBody(bB);
        island.AddContact(minContact);
        bA->m_Flags |= kBodyIsland;
        bB->m_Flags |= kBodyIsland;
        minContact->m_Flags |= kContactIsland;

        SolverBody* bodies[2] = {bA, bB};
        for (SolverBody* body : bodies)
        {
            if (body->m_Kind != kDynamicBody)
                continue;
            for (ContactEdge* ce = body->m_ContactList; ce; ce = ce->next)
            {
                // The island has fixed room for 64 bodies and 32 contacts; once either is full,
                // further neighbours are left out of this pass.
                if (island.m_BodyCount == island.m_BodyCapacity)
                    break;
                if (island.m_ContactCount == island.m_ContactCapacity)
                    break;
                b2Contact* contact = ce->contact;
                if (contact->m_Flags & kContactIsland)
                    continue;
                SolverBody* other = ce->other;
                if (other->m_Kind == kDynamicBody && !body->IsContinuous() && !other->IsContinuous())
                    continue;
                if (contact->m_FixtureA->m_Sensor || contact->m_FixtureB->m_Sensor)
                    continue;

                BodySweep backup = other->m_Sweep;
                // A neighbour is set back to the moment of impact so that touching is judged at
                // one common time. One already in the island has been moved there before.
                if (!(other->m_Flags & kBodyIsland))
                    other->AdvanceBody(minAlpha);
                RefreshContact(contact, m_ContactRegistry.m_ContactListener);
                if (!contact->IsEnabled() || !contact->IsTouching())
                {
                    other->m_Sweep = backup;
                    other->m_Sweep.GetPose(other->m_Pose, 1.0f);
                    continue;
                }
                contact->m_Flags |= kContactIsland;
                island.AddContact(contact);
                if (other->m_Flags & kBodyIsland)
                    continue;
                other->m_Flags |= kBodyIsland;
                if (other->m_Kind != kStaticBody)
                    other->WakeBody();
                island.AddBody(other);
            }
        }

        // Covers what is left of the step: an impact at 0.25 of a 0.02 step leaves 0.015.
        StepParameters subStep;
        subStep.dt = (1.0f - minAlpha) * step.dt;
        subStep.inv_dt = 1.0f / subStep.dt;
        subStep.dtRatio = 1.0f;
        subStep.positionIterations = 20;
        subStep.velocityIterations = step.velocityIterations;
        subStep.warmStarting = false;
        island.SolveIslandTimeOfImpact(subStep, bA->m_IslandIndex, bB->m_IslandIndex);

        for (int32_t i = 0; i < island.m_BodyCount; ++i)
        {
            SolverBody* body = island.m_Bodies[i];
            body->m_Flags &= ~kBodyIsland;
            if (body->m_Kind != kDynamicBody)
                continue;
            body->SynchronizeFixtures();
            // These bodies now follow new paths, so the impact times cached for their contacts are
            // stale and must be computed again.
            for (ContactEdge* ce = body->m_ContactList; ce; ce = ce->next)
                ce->contact->m_Flags &= ~(kContactToi | kContactIsland);
        }

        m_ContactRegistry.FindNewContacts();

        // Stops after one impact. The next Step finds m_StepComplete false, skips the islands and
        // goes on from the kept sweeps.
        if (m_SubStepping)
        {
            m_StepComplete = false;
            break;
        }
    }
}

// Tests only the boxes stored in the tree, so a reported fixture may still not overlap the given
// box. The callback runs per proxy, so a fixture with several children can come up more than once.
void SolverWorld::QueryFixtures(b2QueryCallback* callback, const BoundingRect2D& box) const
{
    if (!callback)
        return;
    const BroadPhase& bp = m_ContactRegistry.m_BroadPhase;
    auto visitor = [&](int32_t id) {
        FixtureProxy* proxy = (FixtureProxy*)bp.GetUserData(id);
        return callback->OnFixtureFound(proxy->fixture);
    };
    bp.GetTree().Query(visitor, box);
}

void SolverWorld::QueryProxies(b2QueryProxyCallback* callback, const BoundingRect2D& box) const
{
    if (!callback)
        return;
    const BroadPhase& bp = m_ContactRegistry.m_BroadPhase;
    auto visitor = [&](int32_t id) { return callback->OnProxyFound((FixtureProxy*)bp.GetUserData(id)); };
    bp.GetTree().Query(visitor, box);
}

// The tree picks candidate proxies and the shape computes the exact hit. What the leaf returns
// goes back to the tree: the callback's answer on a hit, the unchanged maxFraction on a miss, so a
// miss does not shorten the ray.
void SolverWorld::CastRay(b2RayCastCallback* callback, const Vec2& p1, const Vec2& p2) const
{
    if (!callback)
        return;
    const BroadPhase& bp = m_ContactRegistry.m_BroadPhase;
    AabbTree::RayInput input{p1, p2, 1.0f};
    auto leaf = [&](const AabbTree::RayInput& sub, int32_t id) -> float {
        FixtureProxy* proxy = (FixtureProxy*)bp.GetUserData(id);
        SolverFixture* fixture = proxy->fixture;
        RayQuery query{sub.p1, sub.p2, sub.maxFraction};
        RayHit hit;
        if (fixture->GetShape()->CastRayOnShape(hit, query, fixture->GetBody()->GetPose(), proxy->childIndex))
        {
            float fraction = hit.fraction;
            // From (0, 0) to (10, 0), a fraction of 0.25 gives the point (2.5, 0).
            Vec2 point = (1.0f - fraction) * sub.p1 + fraction * sub.p2;
            return callback->OnRayHit(fixture, point, hit.normal, fraction);
        }
        return sub.maxFraction;
    };
    bp.GetTree().RayCastTree(leaf, input);
}

} // namespace physics2d
