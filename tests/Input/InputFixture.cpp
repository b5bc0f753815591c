/*
 * Base set-up runs first; the resets then clear input state kept outside the fixture, so tests
 * start alike.
 */
#include "InputFixture.h"

#include "Runtime/Input/MouseEmulation.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"

void InputTest::SetUp()
{
    ManagerTest::SetUp();
    ResetTouches();
    ClearTouchSlots();
    ResetMouseEmulation();
    RegisterKeyboardToolbarView(nullptr, -1);
    GetScreenManager().SetScreenSize(640, 960);
}
