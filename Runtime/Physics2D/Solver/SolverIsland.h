/*
 * Gathers bodies, contacts and joints in fixed arrays and solves them as one system. The arrays
 * are taken from the scratch allocator at construction and Clear resets just the counts, so one
 * object can serve several islands in turn.
 */
#pragma once
// A group of bodies joined by touching contacts and joints, solved together
// for one step (or one time-of-impact sub-step), and put to sleep together.

#include "Runtime/Physics2D/Solver/SolverContact.h"

namespace physics2d
{
class b2Joint;
class b2ContactListener;
struct StepProfile;

class SimulationIsland
{
public:
    SimulationIsland(int32_t bodyCapacity, int32_t contactCapacity, int32_t jointCapacity, ScratchStackAllocator* allocator, b2ContactListener* listener);
    ~SimulationIsland();

    void Clear() { m_BodyCount = 0; m_ContactCount = 0; m_JointCount = 0; }
    // The place in the list becomes the body's index into m_Positions and m_Velocities. Adding the
    // body to another island overwrites it, so the joints read it afresh when a solve begins.
    void AddBody(SolverBody* body)
    {
        body->m_IslandIndex = m_BodyCount;
        m_Bodies[m_BodyCount++] = body;
    }
    void AddContact(b2Contact* contact) { m_Contacts[m_ContactCount++] = contact; }
    void AddJoint(b2Joint* joint) { m_Joints[m_JointCount++] = joint; }

    void SolveIsland(StepProfile& profile, const StepParameters& step, const Vec2& gravity, bool allowSleep);
    void SolveIslandTimeOfImpact(const StepParameters& subStep, int32_t toiIndexA, int32_t toiIndexB);
    void ReportImpulses(const ContactVelocityConstraint* constraints);

    ScratchStackAllocator* m_Allocator;
    b2ContactListener* m_Listener;
    SolverBody** m_Bodies;
    b2Contact** m_Contacts;
    b2Joint** m_Joints;
    IslandPosition* m_Positions;
    IslandVelocity* m_Velocities;
    int32_t m_BodyCount, m_JointCount, m_ContactCount;
    int32_t m_BodyCapacity, m_ContactCapacity, m_JointCapacity;
};
} // namespace physics2d
