#pragma once
// A 2D physics world for the tests: the engine's object model, the 2D
// classes, the 2D settings in their table slot and a probe component that
// journals the 2D messages its game object gets.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Transform/Transform.h"

class Physics2DProbe : public Velmo::Component
{
    DECLARE_OBJECT_CLASS(Physics2DProbe, Velmo::Component)
public:
    Physics2DProbe(MemLabelId label, ObjectCreationMode mode) : Velmo::Component(label, mode) {}
    int GetSupportedMessages() override;
};

struct Probe2DEntry
{
    std::string message;
    std::string receiver;
    std::string other;
    Vector2f relativeVelocity;
};

class Physics2DTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A game object at the position with the listed components after its transform, and a probe.
    GameObject* Make(const char* name, std::initializer_list<const char*> classes, const Vector2f& position);
    // A static floor: a 20 x 1 box whose top face is at y = 0.
    GameObject* MakeFloor();
    void Step(int count, float dt = 0.02f);
    std::vector<Probe2DEntry> Entries(const std::string& message) const;

    PhysicsManager2D* m_Manager = nullptr;
    Physics2DSettings* m_Settings = nullptr;
};

std::vector<Probe2DEntry>& Probe2DJournal();
// Run by the probe after it journals each message (none by default).
std::function<void(const Probe2DEntry&)>& Probe2DAction();
