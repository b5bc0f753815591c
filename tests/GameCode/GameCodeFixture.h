#pragma once
// The object model with the classes of the game code, a test behaviour that
// joins the three update managers, and a controllable clock.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/DelayedCallManager.h"

// A behaviour that records its updates ("<name>:update", ":fixed", ":late").
class TestScript : public Behaviour
{
    DECLARE_OBJECT_CLASS(TestScript, Behaviour)
public:
    TestScript(MemLabelId label, ObjectCreationMode mode);
    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    int executionOrder = 0;
    int addCount = 0;
    int removeCount = 0;
    std::function<void()> onUpdate;
    // Called at the end of every script's AddToManager, as a script's
    // OnEnable would run; cleared by the fixture.
    static std::function<void(TestScript&)> onEnable;
    BehaviourUpdateNode updateNode;
    BehaviourUpdateNode fixedNode;
    BehaviourUpdateNode lateNode;
};

std::vector<std::string>& ScriptJournal();

class TestClock : public IDelayedCallClock
{
public:
    double GetCurTime() override { return inFixedStep ? fixedTime : frameTime; }
    double GetFixedTime() override { return fixedTime; }
    double GetFrameTime() override { return frameTime; }
    int32_t GetFrameCount() override { return frame; }

    double fixedTime = 0;
    double frameTime = 0;
    int32_t frame = 0;
    bool inFixedStep = false;
};

class GameCodeTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    virtual void RegisterExtraClasses() {}
    // After type indices exist, before the message handler is initialised.
    virtual void RegisterMessageCallbacks() {}

    GameObject* NewGameObject(const char* name, bool active = true, bool withTransform = false);
    TestScript* AddScript(GameObject& go, const char* name, int order = 0);

    TestClock m_Clock;
    DelayedCallManager* m_DelayedCalls = nullptr;
};
