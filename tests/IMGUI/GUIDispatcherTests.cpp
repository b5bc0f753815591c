// The GUI dispatcher over native behaviours: the immediate calls before the
// layout pass, the order by sort depth (front to back for input, back to
// front for repaint), display masks, the queue hand-over, keyboard focus on
// mouse down and Tab, the current-display stack, and the windows that
// take their events and layout passes between the behaviours.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/IMGUI/GUIDispatcher.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Input/InputManager.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/Managers/ManagerTest.h"

namespace
{
std::vector<std::string> s_Calls;

// A behaviour whose GUI method is a native function; the pass around it is
// the one a script behaviour's GUI call runs.
class TestBehaviour : public IGUIBehaviour
{
public:
    TestBehaviour(const char* n, bool layout, int32_t mask = 1) : name(n), layoutFlag(layout), displayMask(mask), node(this) {}
    int32_t GetGUIDisplayMask() const override { return displayMask; }
    bool UsesGUILayout() const override { return layoutFlag; }
    int32_t GetGUIInstanceID() const override { return 0; }
    GUIObjectState& GetGUIState() override { return state; }
    bool DoGUI(int layoutType, int, int displayIndex) override
    {
        DisplayGUIState& S = *GetDisplayGUIState(displayIndex);
        S.BeginPass(&state);
        s_Calls.push_back(name + ":" + std::to_string(S.currentEvent->rawType));
        if (onGUI)
            onGUI(S, layoutType);
        S.EndPass();
        return S.currentEvent->rawType == kGUIEventUsed;
    }

    std::string name;
    bool layoutFlag;
    int32_t displayMask;
    GUIObjectState state;
    GUIBehaviourNode node;
    std::function<void(DisplayGUIState&, int)> onGUI;
};

class GUIDispatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (GetGUIEventQueue() == nullptr)
            ExecuteInitializations();
        LogCapture::Begin();
        StartGUIStates();
        CreateGUIDispatcher();
        GetGUIEventQueue()->Clear();
        s_Calls.clear();
    }
    void TearDown() override
    {
        DestroyGUIDispatcher();
        StopGUIStates();
        GetGUIEventQueue()->Clear();
        LogCapture::End();
    }
    void Register(TestBehaviour& b) { GetGUIDispatcher()->RegisterBehaviour(b.node); }
    InputEventRecord Event(int32_t type, int32_t display = 0)
    {
        InputEventRecord e(display);
        e.rawType = type;
        return e;
    }
    // The behaviour uses every event of the type (and sets its layout depth).
    static std::function<void(DisplayGUIState&, int)> Uses(int32_t type, int32_t depth = 1)
    {
        return [type, depth](DisplayGUIState& S, int) {
            if (S.currentEvent->rawType == kGUIEventLayout)
                S.sortDepth = depth;
            else if (S.currentEvent->rawType == type)
                S.currentEvent->rawType = kGUIEventUsed;
        };
    }
};
} // namespace

TEST_F(GUIDispatcherTest, ImmediateBehavioursComeFirstThenLayoutOrderFrontToBackOrBackToFront)
{
    TestBehaviour plainA("A", false), plainB("B", false), back("Back", true), front("Front", true);
    back.onGUI = Uses(-1, 5);
    front.onGUI = Uses(kGUIEventMouseDown, 0);
    Register(plainA);
    Register(back);
    Register(plainB);
    Register(front);

    InputEventRecord down = Event(kGUIEventMouseDown);
    GetGUIDispatcher()->DispatchEvent(down, true);
    // Layout runs in registration order; the input walk goes by depth,
    // front (0) first, which uses the event, so Back never sees it.
    EXPECT_EQ((std::vector<std::string>{"A:0", "B:0", "Back:8", "Front:8", "Front:0"}), s_Calls);
    EXPECT_EQ(kGUIEventUsed, down.rawType);
    EXPECT_TRUE(GetGUIDispatcher()->GetMouseUsed());

    s_Calls.clear();
    GetGUIDispatcher()->RepaintDisplay(0);
    EXPECT_EQ((std::vector<std::string>{"A:7", "B:7", "Back:8", "Front:8", "Back:7", "Front:7"}), s_Calls);
    EXPECT_FALSE(GetGUIDispatcher()->GetMouseUsed());

    // Once an immediate behaviour uses the event, the later ones are not
    // called for it.
    plainA.onGUI = Uses(kGUIEventMouseUp);
    s_Calls.clear();
    InputEventRecord up = Event(kGUIEventMouseUp);
    GetGUIDispatcher()->DispatchEvent(up, true);
    EXPECT_EQ((std::vector<std::string>{"A:1", "Back:8", "Front:8"}), s_Calls);
}

TEST_F(GUIDispatcherTest, BehavioursOnlySeeTheirDisplaysAndEmptyListsDoNothing)
{
    InputEventRecord lonely = Event(kGUIEventMouseDown);
    GetGUIDispatcher()->DispatchEvent(lonely, true);
    EXPECT_EQ(kGUIEventMouseDown, lonely.rawType);

    TestBehaviour zero("Zero", true, 1), one("One", false, 2), both("Both", false, 3);
    Register(zero);
    Register(one);
    Register(both);
    InputEventRecord e = Event(kGUIEventMouseDown, 1);
    GetGUIDispatcher()->DispatchEvent(e, true);
    EXPECT_EQ((std::vector<std::string>{"One:0", "Both:0"}), s_Calls);
    s_Calls.clear();
    GetGUIDispatcher()->RepaintDisplay(0);
    EXPECT_EQ((std::vector<std::string>{"Both:7", "Zero:8", "Zero:7"}), s_Calls);
    // A display outside 0-7 is refused.
    InputEventRecord far = Event(kGUIEventMouseDown, 8);
    GetGUIDispatcher()->DispatchEvent(far, true);
    EXPECT_EQ(1u, LogCapture::Entries().size());
}

TEST_F(GUIDispatcherTest, UsedEventsLeaveTheQueueMovesAreNeverSentAndPoppedEventsAreNotErasedTwice)
{
    TestBehaviour b("B", false);
    b.onGUI = Uses(kGUIEventMouseDown);
    Register(b);
    GUIEventQueue& queue = *GetGUIEventQueue();
    for (int32_t type : std::vector<int32_t>{kGUIEventMouseDown, 2, kGUIEventMouseUp, kGUIEventMouseDown})
        queue.Push(Event(type));
    GetGUIDispatcher()->ProcessQueuedEvents();
    EXPECT_EQ((std::vector<std::string>{"B:0", "B:1", "B:0"}), s_Calls);
    ASSERT_EQ(2, queue.Count());
    EXPECT_EQ(2, queue.At(0)->rawType);
    EXPECT_EQ(kGUIEventMouseUp, queue.At(1)->rawType);
    // The last event of the display is the template of its repaint.
    EXPECT_EQ(kGUIEventMouseDown, GetGUIDispatcher()->GetLastEvent(0).rawType);

    // GUI code that empties the queue while handling the last used event:
    // its remembered index lies outside the queue and is left alone.
    queue.Clear();
    queue.Push(Event(kGUIEventMouseUp));
    queue.Push(Event(kGUIEventMouseDown));
    b.onGUI = [](DisplayGUIState& S, int) {
        if (S.currentEvent->rawType == kGUIEventMouseDown)
        {
            InputEventRecord popped;
            while (GetGUIEventQueue()->PopFront(popped)) {}
            S.currentEvent->rawType = kGUIEventUsed;
        }
    };
    GetGUIDispatcher()->ProcessQueuedEvents();
    EXPECT_EQ(0, queue.Count());
}

TEST_F(GUIDispatcherTest, AnUnusedMouseDownClearsKeyboardFocusAndTabCyclesIt)
{
    TestBehaviour first("First", true), second("Second", true);
    first.onGUI = [](DisplayGUIState& S, int) {
        S.objectState->firstFocusableID = 11;
        S.objectState->lastFocusableID = 12;
    };
    second.onGUI = [](DisplayGUIState& S, int) {
        S.objectState->firstFocusableID = 21;
        S.objectState->lastFocusableID = 22;
    };
    Register(first);
    Register(second);
    GetGUIDispatcher()->GetPersistentRecord(0).keyboardControl = 5;
    InputEventRecord down = Event(kGUIEventMouseDown);
    GetGUIDispatcher()->DispatchEvent(down, true);
    EXPECT_EQ(0, GetGUIDispatcher()->GetPersistentRecord(0).keyboardControl);

    // No state holds focus: Tab takes the first focusable control of the
    // first state, Shift+Tab (either character) the last of the last.
    struct Case
    {
        uint16_t character;
        int32_t modifiers;
        int32_t control;
    } cases[] = {{9, 0, 11}, {9, 1, 22}, {25, 1, 22}, {25, 0, 11}};
    for (const Case& c : cases)
    {
        InputEventRecord tab = Event(4);
        tab.character = c.character;
        tab.modifiers = c.modifiers;
        GetGUIDispatcher()->DispatchEvent(tab, true);
        EXPECT_EQ(c.control, GetGUIDispatcher()->GetPersistentRecord(0).keyboardControl) << c.character << "/" << c.modifiers;
    }
}

TEST(GUIFocusTest, CyclingFollowsTheFocusedStateWithWrapAround)
{
    GUIObjectState a, b, c;
    a.firstFocusableID = 1;
    a.lastFocusableID = 2;
    c.firstFocusableID = 5;
    c.lastFocusableID = 6;
    const std::vector<GUIObjectState*> states = {&a, &b, &c};
    EXPECT_EQ(1, CycleKeyboardFocus(states, true));
    EXPECT_EQ(6, CycleKeyboardFocus(states, false));
    // Focus inside c with nothing after it: forward wraps to a; backward
    // asks c's own "before" id first.
    c.holdsKeyboardFocus = 1;
    c.idBeforeFocused = 5;
    EXPECT_EQ(1, CycleKeyboardFocus(states, true));
    EXPECT_EQ(5, CycleKeyboardFocus(states, false));
    c.idBeforeFocused = -1;
    EXPECT_EQ(2, CycleKeyboardFocus(states, false));
    c.idAfterFocused = 6;
    EXPECT_EQ(6, CycleKeyboardFocus(states, true));
    GUIObjectState none;
    EXPECT_EQ(0, CycleKeyboardFocus({&none, &b}, true));
    EXPECT_EQ(0, CycleKeyboardFocus({&none, &b}, false));
    EXPECT_EQ(0, CycleKeyboardFocus({}, true));
}

TEST(GUIFocusTest, DeclaredControlsRecordTheIdsAroundTheFocusedOne)
{
    // Controls 3, 4, 5 declared in order; the keyboard control and the
    // window's focus flag decide which one holds the focus.
    struct Case
    {
        int32_t keyboardControl, focusFlag;
        int32_t before, after, holds, focusedAnswer;
    } cases[] = {
        {0, 1, -1, -1, 0, 0},  // no focus
        {3, 1, -1, 4, 1, 3},   // the first has it
        {4, 1, 3, 5, 1, 4},    // the middle one
        {5, 1, 4, -1, 1, 5},   // the last
        {4, 0, -1, -1, 0, 0},  // an unfocused window: nobody holds it
        {9, 1, -1, -1, 0, 0},  // another behaviour's control
    };
    for (const Case& c : cases)
    {
        DisplayGUIState S(0);
        GUIObjectState o;
        S.BeginPass(&o);
        S.keyboardControl = c.keyboardControl;
        S.focusFlag = c.focusFlag;
        int32_t answered = 0;
        for (int32_t id : {3, 4, 5})
            answered = AddFocusableControl(S, id) ? id : answered;
        EXPECT_FALSE(AddFocusableControl(S, 0)) << "0 is no control";
        S.EndPass();
        EXPECT_EQ(3, o.firstFocusableID);
        EXPECT_EQ(5, o.lastFocusableID);
        EXPECT_EQ(c.before, o.idBeforeFocused) << c.keyboardControl << "/" << c.focusFlag;
        EXPECT_EQ(c.after, o.idAfterFocused) << c.keyboardControl << "/" << c.focusFlag;
        EXPECT_EQ(c.holds, o.holdsKeyboardFocus) << c.keyboardControl << "/" << c.focusFlag;
        EXPECT_EQ(c.focusedAnswer, answered) << c.keyboardControl << "/" << c.focusFlag;
    }
}

TEST_F(GUIDispatcherTest, BehavioursLeavingOrJoiningDuringAnEventAreHandled)
{
    TestBehaviour a("A", false), b("B", false), late("Late", false);
    a.onGUI = [&](DisplayGUIState&, int) {
        b.node.RemoveFromList();
        GetGUIDispatcher()->RegisterBehaviour(late.node);
    };
    Register(a);
    Register(b);
    InputEventRecord e = Event(kGUIEventMouseDown);
    GetGUIDispatcher()->DispatchEvent(e, true);
    EXPECT_EQ((std::vector<std::string>{"A:0"}), s_Calls);
    s_Calls.clear();
    a.onGUI = nullptr;
    GetGUIDispatcher()->DispatchEvent(e, true);
    EXPECT_EQ((std::vector<std::string>{"A:0", "Late:0"}), s_Calls);
}

TEST_F(GUIDispatcherTest, TheCurrentDisplayStackRefusesPushesBeyondItsCapacity)
{
    EXPECT_EQ(0, GetCurrentDisplayIndex());
    for (int i = 0; i < kGUIDisplayStackCapacity; ++i)
        ASSERT_TRUE(PushCurrentDisplay(i % 8));
    EXPECT_EQ(7, GetCurrentDisplayIndex());
    EXPECT_FALSE(PushCurrentDisplay(3));
    EXPECT_EQ(7, GetCurrentDisplayIndex());
    ASSERT_EQ(1u, LogCapture::Entries().size());
    // A dispatch while the stack is full runs nothing.
    TestBehaviour b("B", false);
    Register(b);
    InputEventRecord e = Event(kGUIEventMouseDown, 2);
    GetGUIDispatcher()->DispatchEvent(e, true);
    EXPECT_TRUE(s_Calls.empty());
    for (int i = 0; i < kGUIDisplayStackCapacity; ++i)
        PopCurrentDisplay();
    EXPECT_EQ(0, GetCurrentDisplayIndex());
    PopCurrentDisplay();
    EXPECT_EQ(0, GetCurrentDisplayIndex());
}

namespace
{
// Windows of display 0, declared by a layout behaviour in every layout pass.
class GUIWindowTest : public GUIDispatcherTest
{
protected:
    void SetUp() override
    {
        GUIDispatcherTest::SetUp();
        list = new GUIWindowList();
        GetGUIDispatcher()->GetPersistentRecord(0).windowList = list;
        layout.onGUI = [this](DisplayGUIState& S, int) {
            if (S.currentEvent->rawType != kGUIEventLayout)
                return;
            for (int32_t id : declared)
                if (GUIWindow* w = S.windowList->FindWindow(id))
                    w->used = 1;
        };
        Register(layout);
    }
    // The window steps keep the clip stack balanced and the matrices
    // invertible: nothing is logged.
    void TearDown() override
    {
        for (const CapturedLog& entry : LogCapture::Entries())
            ADD_FAILURE() << entry.message;
        GUIDispatcherTest::TearDown();
    }
    GUIWindow* Add(int32_t id, const Rectf& rect)
    {
        GUIWindow* w = new GUIWindow();
        w->id = id;
        w->rect = rect;
        w->depth = static_cast<int32_t>(list->windows.size());
        list->windows.push_back(w);
        declared.push_back(id);
        return w;
    }
    InputEventRecord MouseEvent(int32_t type, float x, float y)
    {
        InputEventRecord e = Event(type);
        e.mousePosition = Vector2f(x, y);
        return e;
    }
    std::vector<int32_t> Order() const
    {
        std::vector<int32_t> ids;
        for (const GUIWindow* w : list->windows)
            ids.push_back(w->id);
        return ids;
    }

    GUIWindowList* list = nullptr;
    std::vector<int32_t> declared;
    TestBehaviour layout{"L", true};
};
} // namespace

TEST_F(GUIWindowTest, AMouseDownOnABackWindowBringsItToTheFrontAndFocusesIt)
{
    Add(1, Rectf(0, 0, 100, 100));
    Add(2, Rectf(50, 50, 100, 100));

    InputEventRecord back = MouseEvent(kGUIEventMouseDown, 120, 120);
    GetGUIDispatcher()->DispatchEvent(back, true);
    EXPECT_EQ((std::vector<int32_t>{2, 1}), Order());
    EXPECT_EQ(0, list->windows[0]->depth);
    EXPECT_EQ(1, list->windows[1]->depth);
    EXPECT_EQ(2, list->focusedWindow);
    // Without a modal window the behaviours still get the press.
    EXPECT_EQ((std::vector<std::string>{"L:8", "L:0"}), s_Calls);

    // Where both overlap the front window is hit; the left and top edges
    // belong to a window, the right and bottom ones do not.
    InputEventRecord overlap = MouseEvent(kGUIEventMouseDown, 60, 60);
    GetGUIDispatcher()->DispatchEvent(overlap, true);
    EXPECT_EQ(2, list->focusedWindow);
    InputEventRecord edge = MouseEvent(kGUIEventMouseDown, 0, 0);
    GetGUIDispatcher()->DispatchEvent(edge, true);
    EXPECT_EQ((std::vector<int32_t>{1, 2}), Order());
    EXPECT_EQ(1, list->focusedWindow);
    InputEventRecord outside = MouseEvent(kGUIEventMouseDown, 150, 150);
    GetGUIDispatcher()->DispatchEvent(outside, true);
    EXPECT_EQ(-1, list->focusedWindow);
    EXPECT_EQ((std::vector<int32_t>{1, 2}), Order());

    // A repaint with the mouse over a window reports the mouse as used by
    // the GUI; over no window it does not, and hover stays allowed.
    InputEventRecord over = MouseEvent(kGUIEventRepaint, 10, 10);
    GetGUIDispatcher()->DispatchEvent(over, false);
    EXPECT_TRUE(GetGUIDispatcher()->GetMouseUsed());
    InputEventRecord away = MouseEvent(kGUIEventRepaint, 400, 400);
    GetGUIDispatcher()->DispatchEvent(away, false);
    EXPECT_FALSE(GetGUIDispatcher()->GetMouseUsed());
    EXPECT_EQ(1, GetGUISharedState().hoverAllowed);
}

TEST_F(GUIWindowTest, AModalWindowKeepsMousePressesFromTheBehaviours)
{
    Add(1, Rectf(0, 0, 100, 100));
    GUIWindow* modal = new GUIWindow();
    modal->id = 9;
    modal->rect = Rectf(200, 200, 50, 50);
    list->modalWindow = modal;
    declared.push_back(9);

    // Type in, whether a capture is held, type the behaviours see.
    struct Case
    {
        int32_t type;
        int32_t capture;
        int32_t seen;
    };
    const Case cases[] = {
        {kGUIEventMouseDown, 0, kGUIEventIgnore}, {kGUIEventScrollWheel, 0, kGUIEventIgnore},
        {kGUIEventMouseUp, 0, kGUIEventIgnore},   {kGUIEventMouseUp, 5, kGUIEventMouseUp},
        {4 /* key down */, 0, 4},
    };
    for (const Case& c : cases)
    {
        s_Calls.clear();
        GetGUISharedState().captureID = c.capture;
        InputEventRecord e = MouseEvent(c.type, 10, 10);
        GetGUIDispatcher()->DispatchEvent(e, true);
        EXPECT_EQ((std::vector<std::string>{"L:8", "L:" + std::to_string(c.seen)}), s_Calls) << c.type << " " << c.capture;
        EXPECT_EQ(c.seen, e.rawType);
    }
    GetGUISharedState().captureID = 0;
    // The press went to the modal window: it takes the focus, the window
    // under the mouse does not.
    InputEventRecord down = MouseEvent(kGUIEventMouseDown, 10, 10);
    GetGUIDispatcher()->DispatchEvent(down, true);
    EXPECT_EQ(9, list->focusedWindow);
    EXPECT_EQ(modal, list->modalWindow);
    EXPECT_EQ((std::vector<int32_t>{1}), Order());
}

TEST_F(GUIWindowTest, MovingAWindowToItsOwnRectLeavesTheMovedFlagAndUnknownIdsAnswerZero)
{
    GUIWindow* w = Add(3, Rectf(10, 20, 30, 40));
    DisplayGUIState& S = *GetDisplayGUIState(0);
    EXPECT_TRUE(GetWindowRect(S, 3) == Rectf()) << "no list outside an event";
    S.windowList = list;

    MoveWindow(S, 3, Rectf(10, 20, 30, 40));
    EXPECT_EQ(0, w->moved);
    MoveWindow(S, 4, Rectf(1, 2, 3, 4));
    EXPECT_TRUE(GetWindowRect(S, 4) == Rectf());
    EXPECT_TRUE(w->rect == Rectf(10, 20, 30, 40));
    MoveWindow(S, 3, Rectf(10, 20, 30, 41));
    EXPECT_EQ(1, w->moved);
    EXPECT_TRUE(GetWindowRect(S, 3) == Rectf(10, 20, 30, 41));
    S.windowList = nullptr;
}

TEST_F(GUIWindowTest, ALayoutPassDeclaringNoWindowDeletesThemAllAndClearsTheFocus)
{
    Add(1, Rectf(0, 0, 10, 10));
    Add(2, Rectf(20, 0, 10, 10));
    GUIWindow* modal = new GUIWindow();
    modal->id = 9;
    list->modalWindow = modal;
    list->focusedWindow = 1;

    // Only window 1 declared: the others go, the focus stays with it.
    declared = {1};
    InputEventRecord key = Event(4);
    GetGUIDispatcher()->DispatchEvent(key, true);
    EXPECT_EQ((std::vector<int32_t>{1}), Order());
    EXPECT_EQ(nullptr, list->modalWindow);
    EXPECT_EQ(1, list->focusedWindow);

    declared.clear();
    InputEventRecord again = Event(4);
    GetGUIDispatcher()->DispatchEvent(again, true);
    EXPECT_TRUE(list->windows.empty());
    EXPECT_EQ(-1, list->focusedWindow);
}

namespace
{
class GUIRepaintInputTest : public ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        if (GetGUIEventQueue() == nullptr)
            ExecuteInitializations();
        StartGUIStates();
        CreateGUIDispatcher();
    }
    void TearDown() override
    {
        DestroyGUIDispatcher();
        StopGUIStates();
        GetGUIEventQueue()->Clear();
        ManagerTest::TearDown();
    }
};
} // namespace

TEST_F(GUIRepaintInputTest, EachDisplaysRepaintClearsTheInputResetFlag)
{
    InputManager* input = MakeInputManager();
    input->SetInputResetFlag(true);
    GetGUIDispatcher()->RepaintDisplay(8); // refused: nothing changes
    EXPECT_TRUE(input->GetInputResetFlag());
    GetGUIDispatcher()->RepaintDisplay(3);
    EXPECT_FALSE(input->GetInputResetFlag());
}
