// The pointer and standalone input modules driven through a scripted input
// source and a raycaster that hits one object across a band of x.

#include <string>
#include <vector>

#include "Managed/VelmoEngine.UI/EventSystems/BaseRaycaster.h"
#include "Managed/VelmoEngine.UI/EventSystems/EventSystem.h"
#include "Managed/VelmoEngine.UI/EventSystems/ExecuteEvents.h"
#include "Managed/VelmoEngine.UI/EventSystems/StandaloneInputModule.h"
#include "Managed/VelmoEngine.UI/EventSystems/TouchInputModule.h"
#include "Managed/VelmoEngine.UI/UI/Core/ManagedInterfaces.h"
#include "Managed/VelmoEngine.UI/UI/Core/ManagedText.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "tests/UILibrary/UILibraryFixture.h"

namespace input_module_tests
{

namespace
{
namespace VE = VelmoEngine;
namespace ES = VelmoEngine::EventSystems;

// Turns the managed name into UTF-8 bytes, so journal entries can be built and compared as
// std::string.
std::string NameOf(VE::Object* o) { return VE::UI::Utf8(o->get_name()); }

// What the scripted source reports this frame.
struct ScriptedFrame
{
    // Every field here keeps its value from frame to frame until a test overwrites it. A touch or
    // button left set is therefore reported again by the next Update.
    std::vector<VE::Touch> touches;
    // Stays false in the tests that use touches alone. The fixture's mouse tests switch it on
    // before their first frame.
    bool mousePresent = false;
    VE::Vector2 mouse = {0, 0};
    // These two are edges, not a held state, and both may be true in one frame. That stands for a
    // press and release between two updates, which StateForMouseButton reports as
    // PressedAndReleased.
    bool mouseDown = false;
    bool mouseUp = false;
    // The horizontal axis and the buttons read by name.
    float horizontal = 0;
    // Kept apart from the axis value so that a test can hold the axis at 1 while reporting the
    // press on the first frame alone.
    bool horizontalDown = false;
    bool submitDown = false;
    bool cancelDown = false;
} s_Frame;

// Holds no state of its own. Each query reads s_Frame when it is called, so a test can change the
// frame after the component is attached and the next Update sees it.
class ScriptedInput : public ES::BaseInput
{
public:
    bool get_mousePresent() override { return s_Frame.mousePresent; }
    bool get_touchSupported() override { return true; }
    int32_t get_touchCount() override { return static_cast<int32_t>(s_Frame.touches.size()); }
    // An index outside the list throws from at() instead of reading past the end. A negative index
    // becomes a huge size_t and throws too.
    VE::Touch GetTouch(int32_t index) override { return s_Frame.touches.at(static_cast<size_t>(index)); }
    VE::Vector2 get_mousePosition() override { return s_Frame.mouse; }
    VE::Vector2 get_mouseScrollDelta() override { return {0, 0}; }
    // Buttons other than 0 report no press and no release, so right and middle clicks cannot add
    // entries to the journal.
    bool GetMouseButtonDown(int32_t button) override { return button == 0 && s_Frame.mouseDown; }
    bool GetMouseButtonUp(int32_t button) override { return button == 0 && s_Frame.mouseUp; }
    // Reports false even between a press and its release. The tests describe the mouse through the
    // two edges above and nothing else.
    bool GetMouseButton(int32_t) override { return false; }
    // An axis of any other name reads 0, so a move in these tests comes from the horizontal value
    // alone.
    float GetAxisRaw(XentraString* name) override { return VE::UI::Utf8(name) == "Horizontal" ? s_Frame.horizontal : 0; }
    // Names are matched exactly, and a name other than these three reads as not pressed. Submit
    // and cancel have separate flags, so one frame can carry both.
    bool GetButtonDown(XentraString* name) override
    {
        const std::string button = VE::UI::Utf8(name);
        return (button == "Horizontal" && s_Frame.horizontalDown) || (button == "Submit" && s_Frame.submitDown) ||
               (button == "Cancel" && s_Frame.cancelDown);
    }
};

// A source without touch support, whose mouse buttons the frame sets.
class NoTouchInput : public ScriptedInput
{
public:
    // Touch count, touches and mouse queries are still inherited and still read s_Frame. Only the
    // support answer differs.
    bool get_touchSupported() override { return false; }
};

// Hits its target for pointers with x in [0, 100).
class BandCaster : public ES::BaseRaycaster
{
public:
    // While this is null, Raycast adds nothing, so a caster without a target behaves like empty
    // space.
    VE::GameObject* m_Target = nullptr;
    void Raycast(ES::PointerEventData* data, XentraListRef<ES::RaycastResult> results) override
    {
        // The band is half open: 99.9 hits and 100 misses. The y coordinate plays no part. A touch
        // at 500 is a finger on the screen that touches nothing.
        if (data->position.x < 0 || data->position.x >= 100 || !m_Target)
            return;
        // Value initialisation zeroes the members not set below, so no stray distance or depth can
        // influence which hit is chosen.
        ES::RaycastResult hit{};
        hit.m_GameObject = m_Target;
        hit.module = this;
        // Numbers the hit by how many results are already in the list: 0 for the first hit, 1 if
        // another caster had added one before.
        hit.index = static_cast<float>(results.Count());
        results.Add(hit);
    }
    VE::Camera* get_eventCamera() override { return nullptr; }
};

// Writes one "name:event" entry for each pointer event it gets. The order of the journal is the
// order in which the module sent the events.
class Pad : public ES::UIBehaviour,
            public ES::IPointerEnterHandler,
            public ES::IPointerExitHandler,
            public ES::IPointerDownHandler,
            public ES::IPointerUpHandler,
            public ES::IPointerClickHandler
{
public:
    void Log(const char* event, ES::PointerEventData* data)
    {
        // The click count is shown from 2 upwards: a count of 2 gives "pad:up x2", while 0 and 1
        // give plain "pad:up".
        UIJournal().push_back(NameOf(get_gameObject()) + ":" + event + (data->clickCount > 1 ? " x" + std::to_string(data->clickCount) : ""));
    }
    void OnPointerEnter(ES::PointerEventData* d) override { Log("enter", d); }
    void OnPointerExit(ES::PointerEventData* d) override { Log("exit", d); }
    void OnPointerDown(ES::PointerEventData* d) override { Log("down", d); }
    void OnPointerUp(ES::PointerEventData* d) override { Log("up", d); }
    void OnPointerClick(ES::PointerEventData* d) override { Log("click", d); }
};

// Takes the drag and drop events but no press or click. Placed on a parent of a Pad, it shows
// which events travel up to an ancestor and which stay with the pad.
class DragTarget : public ES::UIBehaviour,
                   public ES::IInitializePotentialDragHandler,
                   public ES::IBeginDragHandler,
                   public ES::IDragHandler,
                   public ES::IEndDragHandler,
                   public ES::IDropHandler
{
public:
    void Log(const char* event) { UIJournal().push_back(NameOf(get_gameObject()) + ":" + event); }
    void OnInitializePotentialDrag(ES::PointerEventData*) override { Log("init drag"); }
    void OnBeginDrag(ES::PointerEventData*) override { Log("begin drag"); }
    // Logs the movement since the previous frame, not since the press, cut to a whole number: from
    // 53 to 58 gives "drag 5".
    void OnDrag(ES::PointerEventData* d) override { Log(("drag " + std::to_string(static_cast<int>(d->delta.x))).c_str()); }
    void OnEndDrag(ES::PointerEventData*) override { Log("end drag"); }
    void OnDrop(ES::PointerEventData*) override { Log("drop"); }
};

// Logs the navigation events it gets while selected.
class Navigated : public ES::UIBehaviour, public ES::IMoveHandler, public ES::ISubmitHandler, public ES::ICancelHandler
{
public:
    // Inside this class the name hides the scripted input of the same name, so OnMove logs a frame
    // number. Test bodies must write Navigated::s_Frame to reach this one, since plain s_Frame
    // there is the ScriptedFrame.
    static int s_Frame;
    void OnMove(ES::AxisEventData* d) override
    {
        // Up, down and no direction all read "other", so an unexpected vertical move would still
        // show in the journal.
        const char* dir = d->moveDir == ES::MoveDirection::Left ? "left" : d->moveDir == ES::MoveDirection::Right ? "right" : "other";
        UIJournal().push_back("move " + std::string(dir) + " at " + std::to_string(s_Frame));
    }
    void OnSubmit(ES::BaseEventData*) override { UIJournal().push_back("submit"); }
    void OnCancel(ES::BaseEventData*) override { UIJournal().push_back("cancel"); }
};
int Navigated::s_Frame = 0;

// Switches the event system off when the pointer leaves it.
class Unplugger : public ES::UIBehaviour, public ES::IPointerExitHandler
{
public:
    // The handler uses this without a check, so a test must set it before any exit can reach an
    // Unplugger, and clear it before the system it points to goes away.
    static ES::EventSystem* s_System;
    void OnPointerExit(ES::PointerEventData*) override
    {
        // The entry is written before the system is switched off, because switching off runs the
        // module's clearing again from inside this call. A second exit would thus show as a second
        // entry.
        UIJournal().push_back(NameOf(get_gameObject()) + ":exit");
        s_System->set_enabled(false);
    }
};
ES::EventSystem* Unplugger::s_System = nullptr;

// The interfaces of each managed class are listed here apart from its C++ bases. A handler
// interface added to one of the classes above has to be added to its list here as well.
// NoTouchInput comes after ScriptedInput, which it names as its base.
void RegisterInputTestClasses(XentraImage* image)
{
    using VE::UI::InterfaceClassOf;
    XentraClassBuilder<ScriptedInput, ES::BaseInput>(image, "UITests", "ScriptedInput");
    XentraClassBuilder<NoTouchInput, ScriptedInput>(image, "UITests", "NoTouchInput");
    XentraClassBuilder<BandCaster, ES::BaseRaycaster>(image, "UITests", "BandCaster").Field("m_Target", &BandCaster::m_Target);
    XentraClassBuilder<Pad, ES::UIBehaviour>(image, "UITests", "Pad")
        .Implements(InterfaceClassOf<ES::IPointerEnterHandler>())
        .Implements(InterfaceClassOf<ES::IPointerExitHandler>())
        .Implements(InterfaceClassOf<ES::IPointerDownHandler>())
        .Implements(InterfaceClassOf<ES::IPointerUpHandler>())
        .Implements(InterfaceClassOf<ES::IPointerClickHandler>());
    XentraClassBuilder<Navigated, ES::UIBehaviour>(image, "UITests", "Navigated")
        .Implements(InterfaceClassOf<ES::IMoveHandler>())
        .Implements(InterfaceClassOf<ES::ISubmitHandler>())
        .Implements(InterfaceClassOf<ES::ICancelHandler>());
    XentraClassBuilder<Unplugger, ES::UIBehaviour>(image, "UITests", "Unplugger").Implements(InterfaceClassOf<ES::IPointerExitHandler>());
    XentraClassBuilder<DragTarget, ES::UIBehaviour>(image, "UITests", "DragTarget")
        .Implements(InterfaceClassOf<ES::IInitializePotentialDragHandler>())
        .Implements(InterfaceClassOf<ES::IBeginDragHandler>())
        .Implements(InterfaceClassOf<ES::IDragHandler>())
        .Implements(InterfaceClassOf<ES::IEndDragHandler>())
        .Implements(InterfaceClassOf<ES::IDropHandler>());
}

// The comma expression calls AddTestClasses while the program's globals are initialised, before a
// test runs, and yields true so that the call has a variable to initialise.
const bool s_Registered = (UILibraryTest::AddTestClasses(&RegisterInputTestClasses), true);

// Every touch is finger 3 at y 10. The shared finger id makes the touches of successive frames one
// pointer, and it is the id tests pass to GetLastPointerEventData. Members not set here are zero.
VE::Touch TouchAt(float x, VE::TouchPhase phase)
{
    VE::Touch t{};
    t.m_FingerId = 3;
    t.m_Position = VE::Vector2{x, 10};
    t.m_Phase = phase;
    return t;
}

class InputModuleTest : public UILibraryTest
{
protected:
    void SetUp() override
    {
        UILibraryTest::SetUp();
        // The frame is a global shared by all tests in this file, so it starts from its defaults
        // here whatever an earlier test left in it.
        s_Frame = ScriptedFrame();
        VE::GameObject* events = NewUIObject("events");
        // The event system goes on the object before the module. The opposite order is a case of
        // its own, covered by the last test in this file.
        m_System = static_cast<ES::EventSystem*>(AddScript(events, UIClass("VelmoEngine.EventSystems", "EventSystem")));
        m_Module = static_cast<ES::StandaloneInputModule*>(AddScript(events, UIClass("VelmoEngine.EventSystems", "StandaloneInputModule")));
        auto* input = static_cast<ES::BaseInput*>(AddScript(events, TestClass("ScriptedInput")));
        m_Caster = static_cast<BandCaster*>(AddScript(events, TestClass("BandCaster")));
        // Makes the module read the scripted source. Without it the values in s_Frame would not
        // reach the module.
        m_Module->m_InputOverride = input;
        m_Module->m_ForceModuleActive = true;
        // The activation frame processes nothing.
        Frame();
        // Leaves the journal empty, so a test's expected list holds just what its own frames
        // caused.
        UIJournal().clear();
    }
    void TearDown() override
    {
        s_Frame = ScriptedFrame();
        UILibraryTest::TearDown();
    }
    // Runs one update and does not move the clock. Tests about click counts or axis repeats call
    // AdvanceTime before it.
    void Frame() { Managed([&] { m_System->Update(); }); }
    // Replaces the whole list of touches. A finger missing from the next call is gone from the
    // screen, and an empty list is a frame without fingers.
    void Touches(std::vector<VE::Touch> touches)
    {
        s_Frame.touches = std::move(touches);
        Frame();
    }
    void Target(VE::GameObject* target) { m_Caster->m_Target = target; }

    ES::EventSystem* m_System = nullptr;
    ES::StandaloneInputModule* m_Module = nullptr;
    BandCaster* m_Caster = nullptr;
};

// The finger moves from 50 to 51, which stays inside the band and under the drag threshold, so the
// release still counts as a click on the pad.
TEST_F(InputModuleTest, ATapOnAPadSendsDownUpClickAndLeaves)
{
    VE::GameObject* pad = NewUIObject("pad");
    AddScript(pad, TestClass("Pad"));
    Target(pad);
    Touches({TouchAt(50, VE::TouchPhase::Began)});
    Touches({TouchAt(51, VE::TouchPhase::Ended)});
    Touches({});
    EXPECT_EQ(UIJournal(), (std::vector<std::string>{"pad:enter", "pad:down", "pad:up", "pad:click", "pad:exit"}));
    // The pointer data of a finger lives from its press to its release. Keeping it would let a
    // later tap inherit old press state.
    Managed([&] { EXPECT_EQ(m_Module->GetLastPointerEventData(3), nullptr); });
}

// Both taps end in an exit although no empty frame lies between them, so the exit belongs to the
// release frame. The second tap starts with new pointer data, which is why no entry carries " x2"
// even though no time passes.
TEST_F(InputModuleTest, ATouchFirstSeenMovingCountsAsPressedAndTapsNeverCountTwo)
{
    VE::GameObject* pad = NewUIObject("pad");
    AddScript(pad, TestClass("Pad"));
    Target(pad);
    // No Began phase is ever reported for this finger. Having no pointer data yet is what makes it
    // count as pressed.
    Touches({TouchAt(50, VE::TouchPhase::Moved)});
    Touches({TouchAt(50, VE::TouchPhase::Ended)});
    Touches({TouchAt(50, VE::TouchPhase::Began)});
    Touches({TouchAt(50, VE::TouchPhase::Ended)});
    const std::vector<std::string> expected = {"pad:enter", "pad:down", "pad:up", "pad:click", "pad:exit",
                                               "pad:enter", "pad:down", "pad:up", "pad:click", "pad:exit"};
    EXPECT_EQ(UIJournal(), expected);
}

// The pad has no drag handler, so the drag events go to its parent. At 58 the finger is 8 pixels
// from the press at 50: the drag begins and the pad gets its up there, without a click. The deltas
// are 58 - 53 = 5 and 60 - 58 = 2. On release the drop comes before the end of the drag.
TEST_F(InputModuleTest, ADragPastTheThresholdCancelsTheClickAndDropsOnRelease)
{
    VE::GameObject* parent = NewUIObject("scroller");
    VE::GameObject* pad = NewUIObject("pad", parent);
    AddScript(parent, TestClass("DragTarget"));
    AddScript(pad, TestClass("Pad"));
    Target(pad);
    Touches({TouchAt(50, VE::TouchPhase::Began)});
    Touches({TouchAt(53, VE::TouchPhase::Moved)}); // under the 5-pixel threshold
    // A resting finger adds no entry, as no drag has begun yet. It also makes 53 the position from
    // which the next delta is measured.
    Touches({TouchAt(53, VE::TouchPhase::Stationary)});
    Touches({TouchAt(58, VE::TouchPhase::Moved)});
    Touches({TouchAt(60, VE::TouchPhase::Moved)});
    Touches({TouchAt(60, VE::TouchPhase::Ended)});
    const std::vector<std::string> expected = {
        "pad:enter", "pad:down", "scroller:init drag",
        "scroller:begin drag", "pad:up", "scroller:drag 5", "scroller:drag 2",
        "scroller:drop", "scroller:end drag", "pad:exit"};
    EXPECT_EQ(UIJournal(), expected);
}

TEST_F(InputModuleTest, TheMouseClicksWithinOneFrameAndNotWhileTouchesAreThere)
{
    VE::GameObject* pad = NewUIObject("pad");
    AddScript(pad, TestClass("Pad"));
    Target(pad);
    s_Frame.mousePresent = true;
    s_Frame.mouse = VE::Vector2{20, 20};
    // With no button set, this frame sends just the enter.
    Frame();
    s_Frame.mouseDown = s_Frame.mouseUp = true;
    // The touch lies outside the band, so it sends nothing itself, yet its presence keeps the
    // mouse press of the same frame from being handled. Were the mouse handled too, down, up and
    // click would appear twice.
    s_Frame.touches = {TouchAt(500, VE::TouchPhase::Began)};
    Frame();
    // The button flags are still set, so the next frame is handled as a press and release by the
    // mouse.
    s_Frame.touches.clear();
    Frame();
    EXPECT_EQ(UIJournal(), (std::vector<std::string>{"pad:enter", "pad:down", "pad:up", "pad:click"}));
    // Unlike a finger, the mouse stays over the pad after its release, so there is no exit entry
    // and the pointer still counts as over an object.
    Managed([&] { EXPECT_TRUE(m_System->IsPointerOverGameObject()); });
}

TEST_F(InputModuleTest, MousePressesOfOneTargetWithin300MillisecondsCountOn)
{
    VE::GameObject* pad = NewUIObject("pad");
    AddScript(pad, TestClass("Pad"));
    Target(pad);
    s_Frame.mousePresent = true;
    s_Frame.mouse = VE::Vector2{20, 20};
    // The second press comes 0.2 s after the first and raises the count to 2. The third comes 0.4
    // s after the second, past the 0.3 s limit, and starts again at 1. Since pointer-down is sent
    // before the count is updated, the third press still logs "pad:down x2", while its up and
    // click are back to plain entries.
    for (double wait : {0.0, 0.2, 0.4})
    {
        AdvanceTime(wait);
        s_Frame.mouseDown = true;
        s_Frame.mouseUp = false;
        Frame();
        s_Frame.mouseDown = false;
        s_Frame.mouseUp = true;
        Frame();
    }
    // The count changes after pointer-down is sent; a mouse press enters
    // through the move step that follows it.
    const std::vector<std::string> expected = {"pad:down", "pad:enter", "pad:up", "pad:click",
                                               "pad:down", "pad:up x2", "pad:click x2", "pad:down x2", "pad:up", "pad:click"};
    EXPECT_EQ(UIJournal(), expected);
}

TEST_F(UILibraryTest, TheTouchModuleFakesATouchFromTheMouseWithoutTouchSupport)
{
    // This test runs on the plain library fixture, which does not know s_Frame, so it resets the
    // frame itself at the start and again at the end.
    s_Frame = ScriptedFrame();
    VE::GameObject* events = NewUIObject("events");
    auto* system = static_cast<ES::EventSystem*>(AddScript(events, UIClass("VelmoEngine.EventSystems", "EventSystem")));
    auto* module = static_cast<ES::TouchInputModule*>(AddScript(events, UIClass("VelmoEngine.EventSystems", "TouchInputModule")));
    module->m_InputOverride = static_cast<ES::BaseInput*>(AddScript(events, TestClass("NoTouchInput")));
    auto* caster = static_cast<BandCaster*>(AddScript(events, TestClass("BandCaster")));
    VE::GameObject* pad = NewUIObject("pad");
    AddScript(pad, TestClass("Pad"));
    caster->m_Target = pad;
    s_Frame.mouse = VE::Vector2{20, 20};
    auto frame = [&] { Managed([&] { system->Update(); }); };
    frame(); // without touch support the module is supported only when forced
    Managed([&] { EXPECT_EQ(system->get_currentInputModule(), nullptr); });
    module->m_ForceModuleActive = true;
    frame(); // activated
    // The new position is still inside the band. The mouse stands in for a finger here, and a
    // finger that is not down has no hover, so the pad gets no enter until the press.
    s_Frame.mouse = VE::Vector2{40, 20};
    frame(); // hovering sends nothing
    s_Frame.mouseDown = true;
    frame();
    s_Frame.mouseDown = false;
    // The release ends the faked touch like a real one: up, click and then exit in the same frame.
    s_Frame.mouseUp = true;
    frame();
    s_Frame = ScriptedFrame();
    EXPECT_EQ(UIJournal(), (std::vector<std::string>{"pad:enter", "pad:down", "pad:up", "pad:click", "pad:exit"}));
}

TEST_F(InputModuleTest, AnExitHandlerThatSwitchesTheSystemOffEndsTheClearingOnce)
{
    VE::GameObject* plug = NewUIObject("plug");
    AddScript(plug, TestClass("Unplugger"));
    // Set before the first touch, because the handler dereferences it on whatever exit comes
    // first.
    Unplugger::s_System = m_System;
    Target(plug);
    // Puts the pointer over the object. Without an entered object the clearing below would have
    // nobody to send an exit to.
    Touches({TouchAt(50, VE::TouchPhase::Began)});
    UIJournal().clear();
    // Switching the system off deactivates the module, which clears again
    // from inside the first clearing.
    Managed([&] { m_Module->ClearSelection(); });
    // One entry shows that the nested clearing does not send the exit a second time for the same
    // pointer.
    EXPECT_EQ(UIJournal(), (std::vector<std::string>{"plug:exit"}));
    Managed([&] {
        EXPECT_FALSE(m_System->get_enabled());
        // The pointer data is gone after the nested and the outer clearing, so the outer one copes
        // with a store emptied while it was running.
        EXPECT_EQ(m_Module->GetLastPointerEventData(3), nullptr);
    });
    Unplugger::s_System = nullptr;
}

TEST_F(InputModuleTest, ThresholdAndPressStatesFollowTheirRules)
{
    // The limit is inclusive: (3, 4) is exactly 5 away and starts a drag, while (3, 3.9) is about
    // 4.92 away and does not. With the last argument false, the distance is ignored and no
    // movement at all is enough.
    EXPECT_TRUE(ES::PointerInputModule::ShouldStartDrag({0, 0}, {3, 4}, 5, true));
    EXPECT_FALSE(ES::PointerInputModule::ShouldStartDrag({0, 0}, {3, 3.9f}, 5, true));
    EXPECT_TRUE(ES::PointerInputModule::ShouldStartDrag({0, 0}, {0, 0}, 5, false));
    const struct
    {
        bool down, up;
        ES::FramePressState expected;
    } cases[] = {{true, true, ES::FramePressState::PressedAndReleased},
                 {true, false, ES::FramePressState::Pressed},
                 {false, true, ES::FramePressState::Released},
                 {false, false, ES::FramePressState::NotChanged}};
    for (const auto& c : cases)
    {
        // No frame is run here. StateForMouseButton asks the input source directly, so changing
        // the two flags is enough.
        s_Frame.mouseDown = c.down;
        s_Frame.mouseUp = c.up;
        Managed([&] { EXPECT_EQ(m_Module->StateForMouseButton(0), c.expected); });
    }
}
TEST_F(InputModuleTest, AHeldAxisMovesAtOnceAfterTheRepeatDelayThenAtTheRateAndAReversalWaitsOnlyTheRate)
{
    VE::GameObject* nav = NewUIObject("nav");
    AddScript(nav, TestClass("Navigated"));
    // Move, submit and cancel go to the selected object, whatever the pointer is over.
    Managed([&] { m_System->SetSelectedGameObjectAlone(nav); });
    // 0.03 s frames: the press moves at once, the held axis after 0.5 s
    // (frame 17), then every 0.1 s (21, 25); turned round without a new
    // press it moves once 0.1 s have passed (29).
    for (int frame = 0; frame <= 31; ++frame)
    {
        Navigated::s_Frame = frame;
        s_Frame.horizontal = frame < 26 ? 1.0f : -1.0f;
        // The press is reported in frame 0 alone. The reversal in frame 26 is therefore a mere
        // change of sign and has to wait for the repeat rate.
        s_Frame.horizontalDown = frame == 0;
        AdvanceTime(frame == 0 ? 0.0 : 0.03);
        Frame();
    }
    const std::vector<std::string> expected = {"move right at 0", "move right at 17", "move right at 21", "move right at 25",
                                               "move left at 29"};
    EXPECT_EQ(UIJournal(), expected);
    UIJournal().clear();
    // Inside the dead zone nothing moves; submit and cancel of one frame
    // arrive in that order.
    s_Frame.horizontal = 0.5f;
    // A full second is longer than both the repeat delay and the rate, so a missing move here can
    // be put down to the axis value of 0.5 and not to a wait.
    AdvanceTime(1.0);
    s_Frame.submitDown = s_Frame.cancelDown = true;
    Frame();
    EXPECT_EQ(UIJournal(), (std::vector<std::string>{"submit", "cancel"}));
}

// A module a game derives reaches the pointer store as the library's own
// modules do: the first look-up with create makes the data and says so.
TEST_F(InputModuleTest, DerivedModulesReachThePointerDataOperations)
{
    // Looked up by name and number of parameters, then called through the runtime, which is the
    // path a derived managed class takes, not a direct C++ call.
    XentraClass* klass = UIClass("VelmoEngine.EventSystems", "PointerInputModule");
    const XentraMethod* getData = klass->FindMethod("GetPointerData", 3);
    const XentraMethod* touchData = klass->FindMethod("GetTouchPointerEventData", 3);
    ASSERT_TRUE(getData && touchData);
    Managed([&] {
        int32_t id = 7;
        bool create = true;
        ES::PointerEventData* data = nullptr;
        // Each argument is passed by address. The second is the address of a pointer, through
        // which the method hands back the data it found or made.
        void* args[3] = {&id, &data, &create};
        XentraException* raised = nullptr;
        XentraObject* made = xentra_runtime_invoke(getData, m_Module, args, &raised);
        ASSERT_EQ(raised, nullptr);
        EXPECT_TRUE(*static_cast<bool*>(xentra_object_unbox(made)));
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->pointerId, 7);
        ES::PointerEventData* again = nullptr;
        // A separate variable receives the second result. Comparing it with the first then proves
        // that the same object came back, not that an old value was left in place.
        args[1] = &again;
        XentraObject* second = xentra_runtime_invoke(getData, m_Module, args, &raised);
        // The create flag is still true, but pointer 7 already exists, so nothing is made and the
        // answer is false.
        EXPECT_FALSE(*static_cast<bool*>(xentra_object_unbox(second)));
        EXPECT_EQ(again, data);
    });
    // A missing pointer data is the caller's null reference.
    EXPECT_EQ("System.NullReferenceException", ExceptionClassName(RunAsInternalCall([&] { m_Module->RemovePointerData(nullptr); })));
    EXPECT_EQ("System.NullReferenceException", ExceptionClassName(RunAsInternalCall([&] { m_Module->CopyFromTo(nullptr, nullptr); })));
}

TEST_F(InputModuleTest, TheStringFormHasAHeadingABlankLineThenEachPointer)
{
    Touches({TouchAt(50, VE::TouchPhase::Began)});
    std::string text;
    Managed([&] { text = VE::UI::Utf8(m_Module->ToString()); });
    const std::string heading = "<b>Pointer Input Module of type: </b>VelmoEngine.EventSystems.StandaloneInputModule\n\n<B>Pointer:</b> 3\n";
    // Compares the beginning alone, since the text of the pointer data itself follows the heading.
    EXPECT_EQ(text.substr(0, heading.size()), heading);
    // The event system shows its current module in the module's own form.
    std::string systemText;
    Managed([&] { systemText = VE::UI::Utf8(m_System->ToString()); });
    EXPECT_NE(systemText.find("\n\n\n" + heading), std::string::npos) << systemText;
}

// A module enabled before the event system came to its object is listed
// once another module updates the list; chosen, it reaches the system.
TEST_F(UILibraryTest, AModuleEnabledBeforeItsEventSystemReachesItOnceListed)
{
    // The plain fixture does not reset the scripted frame, so values of an earlier test are
    // cleared here.
    s_Frame = ScriptedFrame();
    VE::GameObject* events = NewUIObject("events");
    auto* early = static_cast<ES::StandaloneInputModule*>(AddScript(events, UIClass("VelmoEngine.EventSystems", "StandaloneInputModule")));
    early->m_InputOverride = static_cast<ES::BaseInput*>(AddScript(events, TestClass("ScriptedInput")));
    // The module is set up in full before there is an event system on the object, so its own
    // enabling finds none to report to.
    early->m_ForceModuleActive = true;
    auto* system = static_cast<ES::EventSystem*>(AddScript(events, UIClass("VelmoEngine.EventSystems", "EventSystem")));
    // Enabling this second module makes the event system collect the modules of its object again,
    // and that puts the early one on the list.
    AddScript(events, UIClass("VelmoEngine.EventSystems", "TouchInputModule"));
    auto* caster = static_cast<BandCaster*>(AddScript(events, TestClass("BandCaster")));
    VE::GameObject* pad = NewUIObject("pad");
    AddScript(pad, TestClass("Pad"));
    caster->m_Target = pad;
    // The list is taken by value and moved into the frame, which then holds it until the next call
    // replaces it.
    auto frame = [&](std::vector<VE::Touch> touches) {
        s_Frame.touches = std::move(touches);
        Managed([&] { system->Update(); });
    };
    frame({}); // activated
    frame({TouchAt(50, VE::TouchPhase::Began)});
    frame({TouchAt(50, VE::TouchPhase::Ended)});
    s_Frame = ScriptedFrame();
    EXPECT_EQ(UIJournal(), (std::vector<std::string>{"pad:enter", "pad:down", "pad:up", "pad:click", "pad:exit"}));
    Managed([&] {
        EXPECT_EQ(system->get_currentInputModule(), early);
        // The module had no system when it was enabled, so this link must have been filled in
        // later. Without it the touches above could not have reached the pad.
        EXPECT_EQ(early->get_eventSystem(), system);
    });
}
} // namespace

}  // namespace input_module_tests
