#include "InputFixture.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Input/MouseEmulation.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/TestObjects.h"

void InputTest::SetUp()
{
    LogCapture::Begin();
    ResetStartupClock();
    ResetPlayerLoopState();
    ExecuteInitializations();
    RegisterGameObjectClasses();
    RegisterGameManagerClasses();
    TimeManager::RegisterClass();
    InputManager::RegisterClass();
    RegisterPseudoTypes();
    GetTypeRegistry().AssignTypeIndices();
    GetTypeRegistry().CallInitCallbacks();
    ResetTouches();
    ClearTouchSlots();
    ResetMouseEmulation();
    RegisterKeyboardToolbarView(nullptr, -1);
    GetScreenManager().SetScreenSize(640, 960);
}

void InputTest::TearDown()
{
    DestroyAllObjects();
    GetTypeRegistry().CallCleanupCallbacks();
    ExecuteCleanup();
    LogCapture::End();
    ResetPlayerLoopState();
    ResetStartupClock();
}

TimeManager* InputTest::MakeTimeManager()
{
    return MakeGameManager<TimeManager>(kTimeManager);
}

InputManager* InputTest::MakeInputManager()
{
    return MakeGameManager<InputManager>(kInputManager);
}

bool InputTest::LogContains(const char* text) const
{
    return LogCapture::Contains(text);
}

int InputTest::CountLogs(const char* text) const
{
    return LogCapture::Count(text);
}
