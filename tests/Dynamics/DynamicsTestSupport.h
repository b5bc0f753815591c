#pragma once
// A physics world for the tests: the engine's object model with the job
// system, the physics classes, a physics manager in its table slot and a
// probe component that journals the physics messages its game object gets.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/Joints.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Transform/Transform.h"

class PhysicsProbe : public Velmo::Component
{
    DECLARE_OBJECT_CLASS(PhysicsProbe, Velmo::Component)
public:
    PhysicsProbe(MemLabelId label, ObjectCreationMode mode) : Velmo::Component(label, mode) {}
    // Every physics message, so that the pairs of its game object report.
    int GetSupportedMessages() override;
};

struct ProbeEntry
{
    std::string message;
    std::string receiver;
    std::string other;        // the other collider's game object (triggers, collisions)
    Vector3f relativeVelocity; // collisions
    float force = 0;          // joint breaks
};

class DynamicsTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Classes a fixture needs beyond physics (registered with the others).
    virtual void RegisterMoreClasses() {}

    // A game object at the position with the listed components (Transform
    // first is added), a probe and the name.
    GameObject* Make(const char* name, std::initializer_list<const char*> classes, const Vector3f& position);
    // A static floor: a 20 x 1 x 20 box whose top face is at y = 0.
    GameObject* MakeFloor();
    void Step(int count, float dt = 0.02f);
    std::vector<ProbeEntry> Entries(const std::string& message) const;
    int CountLogs(const char* text) const;

    PhysicsManager* m_Manager = nullptr;
};

std::vector<ProbeEntry>& ProbeJournal();
// Runs after each journaled message (cleared by every test's set-up).
extern std::function<void(const ProbeEntry&)> g_OnProbeMessage;
