/*
 * Advances a group of bodies by one step, or by one time-of-impact sub-step, on flat arrays
 * instead of on the bodies. Body state is copied into m_Positions and m_Velocities, contacts and
 * joints correct the velocities in turns, these are integrated into positions, and the result is
 * written back. A full step also reduces position errors after the integration and may put the
 * group to sleep. Joints find their bodies in the arrays by island index, so the lists must be
 * filled before a solve.
 */
#include "Runtime/Physics2D/Solver/SolverIsland.h"

#include "Runtime/Physics2D/Solver/SolverBroadPhase.h"
#include "Runtime/Physics2D/Solver/SolverJoints.h"
#include "Runtime/Physics2D/Solver/SolverMemory.h"
#include "Runtime/Physics2D/Solver/SolverSettings.h"
#include "Runtime/Physics2D/Solver/SolverWorld.h"

namespace physics2d
{
SimulationIsland::SimulationIsland(int32_t bodyCapacity, int32_t contactCapacity, int32_t jointCapacity, ScratchStackAllocator* allocator,
                                   b2ContactListener* listener)
    : m_Allocator(allocator), m_Listener(listener), m_BodyCount(0), m_JointCount(0), m_ContactCount(0), m_BodyCapacity(bodyCapacity),
      m_ContactCapacity(contactCapacity), m_JointCapacity(jointCapacity)
{
    // The arrays keep this size for the life of the island, so the capacities must cover the
    // largest group that will be gathered in it.
    m_Bodies = (SolverBody**)allocator->PushScratch(bodyCapacity * (int32_t)sizeof(SolverBody*));
    m_Contacts = (b2Contact**)allocator->PushScratch(contactCapacity * (int32_t)sizeof(b2Contact*));
    m_Joints = (b2Joint**)allocator->PushScratch(jointCapacity * (int32_t)sizeof(b2Joint*));
    m_Velocities = (IslandVelocity*)allocator->PushScratch(bodyCapacity * (int32_t)sizeof(IslandVelocity));
    m_Positions = (IslandPosition*)allocator->PushScratch(bodyCapacity * (int32_t)sizeof(IslandPosition));
}

SimulationIsland::~SimulationIsland()
{
    // Scratch memory goes back in the reverse of the order it was taken: the positions were pushed
    // last and come off first. A new array needs its push and its pop placed to match.
    m_Allocator->PopScratch(m_Positions);
    m_Allocator->PopScratch(m_Velocities);
    m_Allocator->PopScratch(m_Joints);
    m_Allocator->PopScratch(m_Contacts);
    m_Allocator->PopScratch(m_Bodies);
}

namespace
{
// Cuts back a velocity that would carry a body too far or turn it too much in one step, then moves
// by what is left. The reduced velocity is stored too, so the cut lasts beyond this move.
void IntegratePositions(SolverBody** bodies, int32_t count, IslandPosition* positions, IslandVelocity* velocities, float h)
{
    const SolverSettings2D& settings = GetSolverSettings2D();
    for (int32_t i = 0; i < count; ++i)
    {
        Vec2 c = positions[i].c;
        float a = positions[i].a;
        Vec2 v = velocities[i].v;
        float w = velocities[i].w;
        Vec2 translation = h * v;
        // Squares are compared so that a root is needed just when the limit is passed. With h =
        // 0.5, a speed of 8 and a limit of 2, the translation is 4, the speed is scaled by 2 / 4
        // to 4, and the move becomes 2.
        if (Dot(translation, translation) > settings.maxTranslationSquared)
            v *= settings.maxTranslation / translation.Length();
        float rotation = h * w;
        if (rotation * rotation > settings.maxRotationSquared)
            w *= settings.maxRotation / std::fabs(rotation);
        c += h * v;
        a += h * w;
        positions[i].c = c;
        positions[i].a = a;
        velocities[i].v = v;
        velocities[i].w = w;
    }
}

// The solver moves the centre of mass while the pose holds the body's origin, so the origin is
// derived again. The rotation must be set first because the origin is found with it: centre (5,
// 0), local centre (1, 0) and a quarter turn give (5, 0) - (0, 1) = (5, -1).
void WriteBack(SolverBody* body, const IslandPosition& position, const IslandVelocity& velocity)
{
    body->m_Sweep.c = position.c;
    body->m_Sweep.a = position.a;
    body->m_LinearVelocity = velocity.v;
    body->m_AngularVelocity = velocity.w;
    body->m_Pose.q.Set(body->m_Sweep.a);
    body->m_Pose.p = body->m_Sweep.c - Mul(body->m_Pose.q, body->m_Sweep.localCenter);
}
} // namespace

void SimulationIsland::SolveIsland(StepProfile& profile, const StepParameters& step, const Vec2& gravity, bool allowSleep)
{
    StepTimer timer;
    float h = step.dt;

    for (int32_t i = 0; i < m_BodyCount; ++i)
    {
        SolverBody* b = m_Bodies[i];
        Vec2 c = b->m_Sweep.c;
        float a = b->m_Sweep.a;
        Vec2 v = b->m_LinearVelocity;
        float w = b->m_AngularVelocity;
        // The start of the step is kept before anything moves, so that the sweep spans the old and
        // the new position.
        b->m_Sweep.c0 = b->m_Sweep.c;
        b->m_Sweep.a0 = b->m_Sweep.a;
        if (b->m_Kind == kDynamicBody)
        {
            v += h * (b->m_GravityScale * gravity + b->m_InvMass * b->m_Force);
            w += h * b->m_InvI * b->m_Torque;
            // Dividing by 1 + h * damping keeps the factor between 0 and 1 for non-negative
            // damping, where 1 - h * damping could turn negative and reverse the body. With h =
            // 0.02 and damping 5 the factor is 1 / 1.1, about 0.91.
            v *= 1.0f / (1.0f + h * b->m_LinearDamping);
            w *= 1.0f / (1.0f + h * b->m_AngularDamping);
        }
        m_Positions[i].c = c;
        m_Positions[i].a = a;
        m_Velocities[i].v = v;
        m_Velocities[i].w = w;
    }

    SolverData data;
    data.step = step;
    data.positions = m_Positions;
    data.velocities = m_Velocities;

    ContactSolverDefinition def;
    def.step = step;
    def.contacts = m_Contacts;
    def.count = m_ContactCount;
    def.positions = m_Positions;
    def.velocities = m_Velocities;
    def.allocator = m_Allocator;
    ContactSolver contactSolver(def);
    contactSolver.PrepareVelocityConstraints();
    if (step.warmStarting)
        contactSolver.WarmStartContacts();
    for (int32_t i = 0; i < m_JointCount; ++i)
        m_Joints[i]->PrepareVelocitySolve(data);
    profile.solveInit = timer.GetMilliseconds();

    timer.Reset();
    for (int32_t iteration = 0; iteration < step.velocityIterations; ++iteration)
    {
        // Joints go before contacts within an iteration, so the contacts have the last word and a
        // joint cannot undo their result in the final round.
        for (int32_t j = 0; j < m_JointCount; ++j)
            m_Joints[j]->SolveVelocity(data);
        contactSolver.SolveContactVelocities();
    }
    contactSolver.StoreContactImpulses();
    profile.solveVelocity = timer.GetMilliseconds();

    IntegratePositions(m_Bodies, m_BodyCount, m_Positions, m_Velocities, h);

    timer.Reset();
    // Stays false when the iterations run out or there are none, and that keeps the island awake
    // below.
    bool positionSolved = false;
    for (int32_t i = 0; i < step.positionIterations; ++i)
    {
        bool contactsOkay = contactSolver.SolveContactPositions();
        bool jointsOkay = true;
        for (int32_t j = 0; j < m_JointCount; ++j)
        {
            // The call stands apart from the && so that a joint is still solved after an earlier
            // one has missed its tolerance.
            bool jointOkay = m_Joints[j]->SolvePosition(data);
            jointsOkay = jointsOkay && jointOkay;
        }
        if (contactsOkay && jointsOkay)
        {
            positionSolved = true;
            break;
        }
    }

    for (int32_t i = 0; i < m_BodyCount; ++i)
    {
        SolverBody* body = m_Bodies[i];
        if (body->m_Kind == kStaticBody)
            continue;
        WriteBack(body, m_Positions[i], m_Velocities[i]);
    }
    profile.solvePosition = timer.GetMilliseconds();

    // The impulses are read from the solver's own constraints, so they must be reported before
    // those are released.
    ReportImpulses(contactSolver.m_VelocityConstraints);
    contactSolver.ReleaseContactSolver();

    if (allowSleep)
    {
        const SolverSettings2D& settings = GetSolverSettings2D();
        // The smallest sleep time decides for the whole island, so one moving body, or one without
        // auto sleep, keeps the others awake. With times 0.6 and 0.3 and a timeToSleep of 0.5, the
        // island has to rest for another 0.2.
        float minSleepTime = kMaxFloat;
        const float linTolSqr = settings.linearSleepTolerance * settings.linearSleepTolerance;
        const float angTolSqr = settings.angularSleepTolerance * settings.angularSleepTolerance;
        for (int32_t i = 0; i < m_BodyCount; ++i)
        {
            SolverBody* b = m_Bodies[i];
            if (b->m_Kind == kStaticBody)
                continue;
            if (!(b->m_Flags & kBodyAutoSleep) || b->m_AngularVelocity * b->m_AngularVelocity > angTolSqr ||
                Dot(b->m_LinearVelocity, b->m_LinearVelocity) > linTolSqr)
            {
                b->m_SleepTime = 0.0f;
                minSleepTime = 0.0f;
            }
            else
            {
                b->m_SleepTime += h;
                if (b->m_SleepTime < minSleepTime)
                    minSleepTime = b->m_SleepTime;
            }
        }
        if (minSleepTime >= settings.timeToSleep && positionSolved)
        {
            for (int32_t i = 0; i < m_BodyCount; ++i)
                m_Bodies[i]->PutBodyToSleep();
        }
    }
}

// Goes the other way round from SolveIsland: overlap is pushed out first, and the velocities are
// solved at the corrected positions. Forces, damping and joints play no part, and
// StoreContactImpulses is not called.
void SimulationIsland::SolveIslandTimeOfImpact(const StepParameters& subStep, int32_t toiIndexA, int32_t toiIndexB)
{
    for (int32_t i = 0; i < m_BodyCount; ++i)
    {
        SolverBody* b = m_Bodies[i];
        m_Positions[i].c = b->m_Sweep.c;
        m_Positions[i].a = b->m_Sweep.a;
        m_Velocities[i].v = b->m_LinearVelocity;
        m_Velocities[i].w = b->m_AngularVelocity;
    }

    ContactSolverDefinition def;
    def.contacts = m_Contacts;
    def.count = m_ContactCount;
    def.allocator = m_Allocator;
    def.step = subStep;
    def.positions = m_Positions;
    def.velocities = m_Velocities;
    ContactSolver contactSolver(def);

    for (int32_t i = 0; i < subStep.positionIterations; ++i)
    {
        if (contactSolver.SolveTOIContactPositions(toiIndexA, toiIndexB))
            break;
    }

    // The corrected positions of the two impacting bodies become the start of their sweeps. This
    // has to happen before IntegratePositions, which overwrites the same entries with the end of
    // the sub-step.
    m_Bodies[toiIndexA]->m_Sweep.c0 = m_Positions[toiIndexA].c;
    m_Bodies[toiIndexA]->m_Sweep.a0 = m_Positions[toiIndexA].a;
    m_Bodies[toiIndexB]->m_Sweep.c0 = m_Positions[toiIndexB].c;
    m_Bodies[toiIndexB]->m_Sweep.a0 = m_Positions[toiIndexB].a;

    contactSolver.PrepareVelocityConstraints();
    for (int32_t i = 0; i < subStep.velocityIterations; ++i)
        contactSolver.SolveContactVelocities();

    IntegratePositions(m_Bodies, m_BodyCount, m_Positions, m_Velocities, subStep.dt);
    for (int32_t i = 0; i < m_BodyCount; ++i)
        WriteBack(m_Bodies[i], m_Positions[i], m_Velocities[i]);

    ReportImpulses(contactSolver.m_VelocityConstraints);
    contactSolver.ReleaseContactSolver();
}

// The impulse struct lives for one turn of the loop, so a listener must copy whatever it wants to
// keep after AfterSolve returns.
void SimulationIsland::ReportImpulses(const ContactVelocityConstraint* constraints)
{
    if (!m_Listener)
        return;
    for (int32_t i = 0; i < m_ContactCount; ++i)
    {
        b2Contact* c = m_Contacts[i];
        const ContactVelocityConstraint& vc = constraints[i];
        ContactImpulse impulse;
        impulse.count = vc.pointCount;
        for (int32_t j = 0; j < vc.pointCount; ++j)
        {
            impulse.normalImpulses[j] = vc.points[j].normalImpulse;
            impulse.tangentImpulses[j] = vc.points[j].tangentImpulse;
        }
        m_Listener->AfterSolve(c, &impulse);
    }
}
} // namespace physics2d
