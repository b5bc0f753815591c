// The IMGUI module: what its start publishes and installs and its stop
// removes, suspension, the GUI target displays without a managed runtime,
// the filtered event type scripts read as Event.type, and the window
// rectangle calls of the layout scripts.

#include <gtest/gtest.h>

#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/IMGUI/GUIDispatcher.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"
#include "tests/Support/LogCapture.h"

namespace
{
class IMGUIModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (GetGUIEventQueue() == nullptr)
            ExecuteInitializations();
        LogCapture::Begin();
        IMGUIModuleStart();
    }
    void TearDown() override
    {
        IMGUIModuleStop();
        LogCapture::End();
    }
};
} // namespace

TEST_F(IMGUIModuleTest, StartPublishesTheModuleAndHooksAndStopRemovesThem)
{
    IIMGUI* gui = GetIIMGUI();
    ASSERT_NE(nullptr, gui);
    EXPECT_NE(nullptr, GetGUIDispatcher());
    EXPECT_NE(nullptr, GetDisplayGUIState(7));
    EXPECT_NE(nullptr, GetPlayerLoopCallbacks().slots[55]);
    EXPECT_NE(nullptr, GetPlayerLoopCallbacks().renderDisplayOverlay);
    // Without a managed runtime every class draws on display 0 only.
    EXPECT_EQ(1, gui->GetGUITargetDisplays(nullptr));
    EXPECT_EQ(nullptr, gui->GetGUIStyleClass());

    // Suspended, no GUI method runs.
    GetEngineCallbacks().suspendGUI.Invoke();
    EXPECT_EQ(1, GetGUISharedState().suspended);
    GUIObjectState state;
    EXPECT_FALSE(gui->CallBehaviourGUI(0, state, 1, 0, nullptr, 0));
    GetEngineCallbacks().resumeGUI.Invoke();
    EXPECT_EQ(0, GetGUISharedState().suspended);
    // An unknown behaviour runs nothing either.
    EXPECT_FALSE(gui->CallBehaviourGUI(0, state, 1, 0, nullptr, 123456));

    IMGUIModuleStop();
    EXPECT_EQ(nullptr, GetIIMGUI());
    EXPECT_EQ(nullptr, GetGUIDispatcher());
    EXPECT_EQ(nullptr, GetPlayerLoopCallbacks().slots[55]);
    EXPECT_EQ(nullptr, GetPlayerLoopCallbacks().renderDisplayOverlay);
    IMGUIModuleStart();
}

TEST_F(IMGUIModuleTest, EventTypesAreIgnoredOutsideTheClipAndWhileTheGUIIsDisabled)
{
    DisplayGUIState& S = *GetDisplayGUIState(1);
    InputEventRecord event(1);
    event.mousePosition = Vector2f(50, 50);
    S.clipStack.Begin(event);
    Vector2f scroll(0, 0);
    S.clipStack.Push(event, Rectf(0, 0, 10, 10), scroll, Vector2f(0, 0));
    ASSERT_FALSE(S.clipStack.IsMouseInside());
    struct Case
    {
        int32_t type;
        int32_t enabled;
        int32_t filtered;
    } cases[] = {
        {0, 1, 11}, {1, 1, 11}, {9, 1, 11}, {10, 1, 11}, {16, 1, 11}, {4, 1, 4}, {7, 1, 7},
        {4, 0, 11}, {0, 0, 11}, {7, 0, 7}, {8, 0, 8}, {12, 0, 12},
    };
    for (const Case& c : cases)
    {
        S.enabled = c.enabled;
        event.rawType = c.type;
        EXPECT_EQ(c.filtered, GetFilteredGUIEventType(event)) << c.type << " enabled " << c.enabled;
    }
    // Inside the clip the type is itself.
    S.enabled = 1;
    S.clipStack.Pop(event);
    event.rawType = 0;
    event.mousePosition = Vector2f(5, 5);
    S.clipStack.Apply(event);
    EXPECT_EQ(0, GetFilteredGUIEventType(event));
    S.clipStack.End(event);
}

TEST_F(IMGUIModuleTest, TheWindowRectCallsActOnTheCurrentDisplaysWindows)
{
    RegisterIMGUIInternalCalls();
    typedef void (*GetRect)(int32_t, Rectf*);
    typedef void (*MoveRect)(int32_t, const Rectf*);
    GetRect get = reinterpret_cast<GetRect>(const_cast<void*>(xentra_codegen_lookup_internal_call(
        "VelmoEngine.GUILayoutUtility::INTERNAL_CALL_Internal_GetWindowRect(System.Int32,VelmoEngine.Rect&)")));
    MoveRect move = reinterpret_cast<MoveRect>(const_cast<void*>(xentra_codegen_lookup_internal_call(
        "VelmoEngine.GUILayoutUtility::INTERNAL_CALL_Internal_MoveWindow(System.Int32,VelmoEngine.Rect&)")));
    ASSERT_NE(nullptr, get);
    ASSERT_NE(nullptr, move);

    GUIWindowList list;
    GUIWindow* window = new GUIWindow();
    window->id = 7;
    window->rect = Rectf(1, 2, 3, 4);
    list.windows.push_back(window);
    DisplayGUIState& second = *GetDisplayGUIState(2);
    second.windowList = &list;
    ASSERT_TRUE(PushCurrentDisplay(2));

    Rectf r(9, 9, 9, 9);
    get(7, &r);
    EXPECT_TRUE(r == Rectf(1, 2, 3, 4));
    const Rectf moved(5, 6, 7, 8);
    move(7, &moved);
    EXPECT_EQ(1, window->moved);
    get(8, &r);
    EXPECT_TRUE(r == Rectf());
    // Display 0 has no list.
    PopCurrentDisplay();
    get(7, &r);
    EXPECT_TRUE(r == Rectf());
    second.windowList = nullptr;
    EXPECT_TRUE(window->rect == moved);
}

namespace
{
int s_SecondDisplay = 0;
void QuerySizes(void* connection, int* renderingWidth, int* renderingHeight, int* systemWidth, int* systemHeight)
{
    const bool second = connection == &s_SecondDisplay;
    *renderingWidth = *systemWidth = second ? 200 : 320;
    *renderingHeight = *systemHeight = second ? 100 : 240;
}

// Where a repaint's projection puts a GUI point of the display, in device x.
float ProjectedX(int display, float x)
{
    DisplayGUIState& S = *GetDisplayGUIState(display);
    InputEventRecord event(display);
    event.rawType = kGUIEventRepaint;
    S.clipStack.Begin(event);
    const float projected = S.clipStack.GetProjection().MultiplyPoint3(Vector3f(x, 0, 0)).x;
    S.clipStack.End(event);
    return projected;
}
} // namespace

TEST_F(IMGUIModuleTest, ARepaintSpansTheRenderingSizeOfItsOwnDisplay)
{
    GetScreenManager().SetScreenSize(320, 240);
    int first = 0;
    void* connections[] = {&first, &s_SecondDisplay};
    ClearDisplayTable();
    SetQueryDisplaySizesFunction(&QuerySizes);
    UpdateDisplayList(connections, 2);
    // The right edge of each display's GUI area is the right edge of the
    // device's view: the screen for display 0, 200 points for display 1.
    EXPECT_NEAR(1.0f, ProjectedX(0, 320), 0.01f);
    EXPECT_NEAR(1.0f, ProjectedX(1, 200), 0.01f);
    EXPECT_NEAR(-1.0f, ProjectedX(1, 0), 0.01f);
    // A display that is not connected draws over the screen.
    EXPECT_NEAR(1.0f, ProjectedX(2, 320), 0.01f);
    UpdateDisplayList(nullptr, 0);
    SetQueryDisplaySizesFunction(nullptr);
    ClearDisplayTable();
}
