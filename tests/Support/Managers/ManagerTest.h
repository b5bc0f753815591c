#pragma once
// The runtime started with the game-manager classes, the time manager, the
// input manager and the player settings registered; the managers are made on request and put in
// their table slots. Logs are captured while a test runs.

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameManager.h"

class TimeManager;
class InputManager;

class ManagerTest : public ::testing::Test
{
public:
    void SetUp() override;
    void TearDown() override;

    TimeManager* MakeTimeManager();
    InputManager* MakeInputManager();
    bool LogContains(const char* text) const;
    int CountLogs(const char* text) const;
};
