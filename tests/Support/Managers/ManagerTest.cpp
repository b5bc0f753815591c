/*
 * Each test runs inside its own runtime, started without the transform classes and enclosed by log
 * capture. The startup clock and the player loop state are reset on both sides, so neither carries
 * over between tests.
 */
#include "tests/Support/Managers/ManagerTest.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/Runtime/TestRuntime.h"
#include "tests/Support/TestObjects.h"

void ManagerTest::SetUp()
{
    // Capture starts before the runtime, so messages logged during the start are recorded as well.
    LogCapture::Begin();
    ResetStartupClock();
    ResetPlayerLoopState();
    TestRuntimeSetup setup;
    setup.transformClasses = false;
    setup.registerClasses = [] {
        TimeManager::RegisterClass();
        InputManager::RegisterClass();
        PlayerSettings::RegisterClass();
    };
    StartTestRuntime(setup);
}

void ManagerTest::TearDown()
{
    // The runtime stops while capture is still on, which keeps its shutdown messages in the
    // record.
    StopTestRuntime();
    LogCapture::End();
    ResetPlayerLoopState();
    ResetStartupClock();
}

TimeManager* ManagerTest::MakeTimeManager()
{
    return MakeGameManager<TimeManager>(kTimeManager);
}

InputManager* ManagerTest::MakeInputManager()
{
    return MakeGameManager<InputManager>(kInputManager);
}

bool ManagerTest::LogContains(const char* text) const
{
    return LogCapture::Contains(text);
}

int ManagerTest::CountLogs(const char* text) const
{
    return LogCapture::Count(text);
}
