// The graphic raycaster over an overlay canvas the engine gathers (so the
// renderers have their depths), and the whole path from a tap to a click.

#include <functional>
#include <string>
#include <vector>

#include "Managed/VelmoEngine.UI/EventSystems/EventSystem.h"
#include "Managed/VelmoEngine.UI/EventSystems/ExecuteEvents.h"
#include "Managed/VelmoEngine.UI/EventSystems/GraphicRaycaster.h"
#include "Managed/VelmoEngine.UI/EventSystems/StandaloneInputModule.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Button.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Toggle.h"
#include "Managed/VelmoEngine.UI/UI/Core/CanvasUpdateRegistry.h"
#include "Managed/VelmoEngine.UI/UI/Core/ManagedInterfaces.h"
#include "Managed/VelmoEngine.UI/UI/Core/ManagedText.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/Graphic.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/RectTransform.h"
#include "Managed/VelmoEngine/UIModule.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasDrawing.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/CanvasUpdate.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"
#include "tests/GfxDevice/TestGfxDevice.h"
#include "tests/UILibrary/UILibraryFixture.h"

namespace graphic_raycaster_tests
{

namespace
{
namespace VE = VelmoEngine;
namespace ES = VelmoEngine::EventSystems;
using VE::UI::CanvasUpdateRegistry;
using VE::UI::GraphicRaycaster;

// UTF-8 form of the managed name, used in journal entries and in the hit lists that the tests
// compare.
std::string NameOf(VE::Object* o) { return VE::UI::Utf8(o->get_name()); }

// A drawn rectangle that journals its pointer events.
class Button : public VE::UI::Graphic, public ES::IPointerClickHandler, public ES::IPointerDownHandler
{
public:
    // This Button is a bare graphic with two handlers, not VE::UI::Button, which the tests create
    // through NewUIButton. Its separate click and down entries tell a press from a finished tap.
    void OnPointerClick(ES::PointerEventData*) override { UIJournal().push_back(NameOf(get_gameObject()) + ":click"); }
    void OnPointerDown(ES::PointerEventData*) override { UIJournal().push_back(NameOf(get_gameObject()) + ":down"); }
};

// A plain drawn rectangle.
class Panel : public VE::UI::Graphic
{
};

// A button whose raycast filter switches another graphic off, as a script's
// filter may.
class SwitchingButton : public Button, public VE::ICanvasRaycastFilter
{
public:
    // Shared by all instances and kept beyond a single test, so the test that sets it must reset
    // it to null.
    static inline VE::UI::Graphic* s_SwitchedOff = nullptr;
    // Accepts the location whatever it does on the side, so the switching button itself still
    // counts as hit.
    bool IsRaycastLocationValid(VE::Vector2, VE::Camera*) override
    {
        if (s_SwitchedOff)
            s_SwitchedOff->set_enabled(false);
        return true;
    }
};

// Static listeners for click and toggle events. Delegates are bound to these methods with a null
// target, so the tests need no instance.
class ClickLog : public XentraObject
{
public:
    static void Clicked() { UIJournal().push_back("UI: button clicked"); }
    static void Toggled(bool on) { UIJournal().push_back(std::string("UI: toggle ") + (on ? "on" : "off")); }
};

// The touches that TouchInput reports for the next update. It is global state: SetUp empties it,
// and the tap helpers fill and empty it again.
std::vector<VE::Touch> s_Touches;

// Reports touch support and no mouse, with idle axes and buttons, so s_Touches is the only source
// of input the module sees.
class TouchInput : public ES::BaseInput
{
public:
    bool get_mousePresent() override { return false; }
    bool get_touchSupported() override { return true; }
    int32_t get_touchCount() override { return static_cast<int32_t>(s_Touches.size()); }
    // The bounds-checked access throws on an index beyond the touch count instead of reading past
    // the vector.
    VE::Touch GetTouch(int32_t index) override { return s_Touches.at(static_cast<size_t>(index)); }
    float GetAxisRaw(XentraString*) override { return 0; }
    bool GetButtonDown(XentraString*) override { return false; }
    VE::Vector2 get_mousePosition() override { return {0, 0}; }
};

// A button whose raycast filter raises the first time it is asked, as a
// failing script's filter does.
class FailingFilterButton : public Button, public VE::ICanvasRaycastFilter
{
public:
    // A one-shot switch: a test sets it, and the filter clears it when it fires.
    static inline bool s_Raise = false;
    bool IsRaycastLocationValid(VE::Vector2, VE::Camera*) override
    {
        if (s_Raise)
        {
            // Cleared before the raise, because the raise does not return. The next raycast
            // through this filter then passes.
            s_Raise = false;
            xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().invalidOperationException, "filter failed"));
        }
        return true;
    }
};

// Registers Button ahead of the two classes that name it as their base. Those two declare only the
// filter interface, since the pointer interfaces are declared on Button.
void RegisterRaycastTestClasses(XentraImage* image)
{
    XentraClassBuilder<Button, VE::UI::Graphic>(image, "UITests", "Button")
        .Implements(VE::UI::InterfaceClassOf<ES::IPointerClickHandler>())
        .Implements(VE::UI::InterfaceClassOf<ES::IPointerDownHandler>());
    XentraClassBuilder<TouchInput, ES::BaseInput>(image, "UITests", "TouchInput");
    XentraClassBuilder<Panel, VE::UI::Graphic>(image, "UITests", "Panel");
    XentraClassBuilder<FailingFilterButton, Button>(image, "UITests", "FailingFilterButton").Implements(VE::UI::InterfaceClassOf<VE::ICanvasRaycastFilter>());
    XentraClassBuilder<SwitchingButton, Button>(image, "UITests", "SwitchingButton").Implements(VE::UI::InterfaceClassOf<VE::ICanvasRaycastFilter>());
    // The method names are those the tests pass to FindMethod when they build delegates, together
    // with the argument count: 0 for Clicked, 1 for Toggled.
    XentraClassBuilder<ClickLog, XentraObject>(image, "UITests", "ClickLog")
        .Method("Clicked", &ClickLog::Clicked)
        .Method("Toggled", &ClickLog::Toggled);
}

// Runs the registration request while the globals are initialised, before a test asks for one of
// these classes.
const bool s_Registered = (UILibraryTest::AddTestClasses(&RegisterRaycastTestClasses), true);

class GraphicRaycasterTest : public UILibraryTest
{
protected:
    // Installs the test device before the base fixture sets up its scene, then builds the canvas
    // object with its raycaster that the tests hang their graphics on.
    void SetUp() override
    {
        m_Device = new TestGfxDevice();
        SetGfxDevice(m_Device);
        SetRealGfxDevice(m_Device);
        UILibraryTest::SetUp();
        CreateGlobalPassContext();
        // The tests' coordinates depend on this size: x runs to 320 and y to 240, and y = 120 is
        // the middle of the screen.
        GetScreenManager().SetScreenSize(320, 240);
        // Touches left behind by a test that stopped halfway must not reach this one.
        s_Touches.clear();
        m_CanvasObject = NewUIObject("canvas");
        // The canvas is a native component, added through the native object; the raycaster below
        // is a script and goes through AddScript.
        m_Canvas = static_cast<UI::Canvas*>(AddComponents(*Native(m_CanvasObject), TypeOf<UI::Canvas>(), nullptr));
        m_Canvas->SetRenderMode(0);
        m_Raycaster = static_cast<GraphicRaycaster*>(AddScript(m_CanvasObject, UIClass("VelmoEngine.UI", "GraphicRaycaster")));
    }
    // Undoes SetUp in reverse order. The base fixture goes first, while the device still exists,
    // and the global device pointers are cleared before the device is deleted, so that they do not
    // point to freed memory.
    void TearDown() override
    {
        UILibraryTest::TearDown();
        DestroyGlobalPassContext();
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        delete m_Device;
    }
    // Valid only while the wrapper still has its native object; neither the pointer nor its type
    // is checked.
    static ::GameObject* Native(VE::GameObject* go) { return static_cast<::GameObject*>(go->m_NativeObject); }
    // A button over the x range of the screen, full height.
    Button* NewButton(const char* name, float left, float width, const char* buttonClass = "Button")
    {
        // The anchors run from 0 to 1 in height and sit at 0 in width, so the zero height in the
        // size delta means the full height of the canvas, and the width is taken as given.
        // NewButton("right", 200, 100) covers x from 200 to 300.
        VE::GameObject* go = NewUIObject(name, m_CanvasObject);
        AddComponents(*Native(go), TypeOf<UI::CanvasRenderer>(), nullptr);
        Managed([&] {
            VE::RectTransform* rect = RectOf(go);
            rect->set_anchorMin({0, 0});
            rect->set_anchorMax({0, 1});
            rect->set_pivot({0, 0});
            rect->set_anchoredPosition({left, 0});
            rect->set_sizeDelta({width, 0});
        });
        // The cast is unchecked, so buttonClass must name Button or a class derived from it.
        return static_cast<Button*>(AddScript(go, TestClass(buttonClass)));
    }
    // A UI button drawn by a panel, over the x range of the screen.
    VE::UI::Button* NewUIButton(const char* name, float left, float width)
    {
        // Uses the same placement as NewButton, but the drawing and the control are two
        // components: the panel is the graphic and the button reacts.
        VE::GameObject* go = NewUIObject(name, m_CanvasObject);
        AddComponents(*Native(go), TypeOf<UI::CanvasRenderer>(), nullptr);
        Managed([&] {
            VE::RectTransform* rect = RectOf(go);
            rect->set_anchorMin({0, 0});
            rect->set_anchorMax({0, 1});
            rect->set_pivot({0, 0});
            rect->set_anchoredPosition({left, 0});
            rect->set_sizeDelta({width, 0});
        });
        // The panel is added before the button. The tests later read it back through
        // get_targetGraphic without having assigned it.
        AddScript(go, TestClass("Panel"));
        return static_cast<VE::UI::Button*>(AddScript(go, UIClass("VelmoEngine.UI", "Button")));
    }
    // Plays one tap as three updates: finger down, finger up, and one with no touch at all. The
    // finger id and the position stay the same across both phases, so they belong to one pointer.
    void Tap(ES::EventSystem* system, float x)
    {
        for (VE::TouchPhase phase : {VE::TouchPhase::Began, VE::TouchPhase::Ended})
        {
            VE::Touch touch{};
            touch.m_FingerId = 1;
            touch.m_Position = VE::Vector2{x, 120};
            touch.m_Phase = phase;
            // Replaces the list, so each update sees exactly one touch in one phase.
            s_Touches = {touch};
            Managed([&] { system->Update(); });
        }
        s_Touches.clear();
        Managed([&] { system->Update(); });
    }
    ES::EventSystem* NewEventSystem()
    {
        VE::GameObject* events = NewUIObject("events");
        auto* system = static_cast<ES::EventSystem*>(AddScript(events, UIClass("VelmoEngine.EventSystems", "EventSystem")));
        auto* module = static_cast<ES::StandaloneInputModule*>(AddScript(events, UIClass("VelmoEngine.EventSystems", "StandaloneInputModule")));
        // The override is in place before the first update, so the module does not take its input
        // from the default source.
        module->m_InputOverride = static_cast<ES::BaseInput*>(AddScript(events, TestClass("TouchInput")));
        return system;
    }
    // The graphics rebuilt, then the canvases placed and gathered.
    void Frame()
    {
        // Runs as managed code because rebuilding the graphics reaches script classes. A test
        // calls Frame after creating its graphics and before its first raycast, since their depths
        // come from the gathering.
        Managed([] { VE::Canvas::SendWillRenderCanvases(); });
        UI::PlaceScreenSpaceCanvases();
        UI::UpdateCanvases();
        // Waits for each canvas's geometry to be finished, so the checks that follow do not run
        // beside unfinished work. Without a manager there is nothing to wait for.
        if (UI::CanvasManager* manager = UI::GetCanvasManager())
            for (UI::Canvas* canvas : manager->GetCanvases())
                UI::WaitForCanvasGeometry(*canvas);
    }
    // The raycaster's hits at the point, or what the raycast raised.
    XentraException* TryHitsAt(float x, float y, std::vector<std::string>& names)
    {
        // Appends "name@index" for each hit. The names are written only after Raycast has
        // returned, so a raycast that raises leaves the caller's vector as it was.
        return RunAsInternalCall([&] {
            ES::PointerEventData* data = ES::PointerEventData::New(nullptr);
            data->position = VE::Vector2{x, y};
            XentraListRef<ES::RaycastResult> hits{xentra_list_new(xentra_list_class_get(XentraClassOf<ES::RaycastResult>::Get()), 0)};
            m_Raycaster->Raycast(data, hits);
            for (int32_t i = 0; i < hits.Count(); ++i)
                names.push_back(NameOf(hits.At(i).m_GameObject) + "@" + std::to_string(static_cast<int>(hits.At(i).index)));
        });
    }
    // For raycasts that are expected to succeed: an exception fails the test and its class name is
    // shown. Tests that expect or tolerate a failure call TryHitsAt instead.
    std::vector<std::string> HitsAt(float x, float y)
    {
        std::vector<std::string> names;
        XentraException* raised = TryHitsAt(x, y, names);
        EXPECT_EQ(nullptr, raised) << (raised ? ExceptionClassName(raised) : "");
        return names;
    }

    // Owned by the fixture: made in SetUp and deleted in TearDown.
    TestGfxDevice* m_Device = nullptr;
    VE::GameObject* m_CanvasObject = nullptr;
    UI::Canvas* m_Canvas = nullptr;
    GraphicRaycaster* m_Raycaster = nullptr;
};

// Three full-screen buttons overlap. The one created last is drawn on top, has the greatest depth
// and so comes first, with index 0.
TEST_F(GraphicRaycasterTest, HitsComeDeepestFirstAndTheViewportBorderStillCounts)
{
    Button* back = NewButton("back", 0, 320);
    NewButton("middle", 0, 320);
    NewButton("front", 0, 320);
    Frame();
    // A negative start value, so the check below fails both when the depth was never read and when
    // the canvas gathered nothing.
    int32_t depth = -2;
    Managed([&] { depth = back->get_depth(); });
    ASSERT_GE(depth, 0) << "the canvas gathered no renderers";
    EXPECT_EQ(HitsAt(160, 120), (std::vector<std::string>{"front@0", "middle@1", "back@2"}));
    // The point (320, 240) is the outermost corner of the screen and still hits all three buttons,
    // while x = 321 is past the edge and hits none.
    EXPECT_EQ(HitsAt(320, 240).size(), 3u);
    EXPECT_TRUE(HitsAt(321, 120).empty());
    // Takes effect without another Frame: the next raycast already leaves the back button out.
    Managed([&] { back->set_raycastTarget(false); });
    EXPECT_EQ(HitsAt(160, 120).size(), 2u);
}

// A graphic raycaster on an object without a canvas finds nothing, and its
// camera and priorities raise a null reference instead of crashing.
TEST_F(GraphicRaycasterTest, ARaycasterWithoutACanvasHitsNothingAndRaisesForItsCamera)
{
    auto* lone = static_cast<GraphicRaycaster*>(AddScript(NewUIObject("no canvas"), UIClass("VelmoEngine.UI", "GraphicRaycaster")));
    // The camera and the two priorities all depend on the canvas, so each raises on its own.
    const std::function<void()> uses[] = {
        [&] { lone->get_eventCamera(); },
        [&] { lone->get_sortOrderPriority(); },
        [&] { lone->get_renderOrderPriority(); },
    };
    for (const auto& use : uses)
        EXPECT_EQ("System.NullReferenceException", ExceptionClassName(RunAsInternalCall(use)));
    // Unlike the three calls above, Raycast itself must not raise here; it returns and leaves the
    // list empty.
    Managed([&] {
        ES::PointerEventData* data = ES::PointerEventData::New(nullptr);
        XentraListRef<ES::RaycastResult> hits{xentra_list_new(xentra_list_class_get(XentraClassOf<ES::RaycastResult>::Get()), 0)};
        lone->Raycast(data, hits);
        EXPECT_EQ(0, hits.Count());
    });
}

// Between two raycasts with no frame between them, every kind of change that
// moves a graphic on the screen moves its hit: the raycaster keeps the
// graphics' screen boxes from one raycast to the next.
TEST_F(GraphicRaycasterTest, AHitFollowsEveryChangeThatMovesItsGraphicBetweenRaycasts)
{
    // A 20 x 20 cell at (x, y) under the parent, pivot and anchors at the
    // parent's lower left corner.
    auto newCell = [&](const char* name, VE::GameObject* parent, float x, float y) {
        // A cell named at (120, 40) covers x from 120 to 140 and y from 40 to 60, since its lower
        // left corner is its position.
        VE::GameObject* go = NewUIObject(name, parent);
        AddComponents(*Native(go), TypeOf<UI::CanvasRenderer>(), nullptr);
        Managed([&] {
            VE::RectTransform* rect = RectOf(go);
            rect->set_anchorMin({0, 0});
            rect->set_anchorMax({0, 0});
            rect->set_pivot({0, 0});
            rect->set_anchoredPosition({x, y});
            rect->set_sizeDelta({20, 20});
        });
        return static_cast<Button*>(AddScript(go, TestClass("Button")));
    };
    // Two parents, 100 wide and 240 high, at the canvas's lower left corner. The holder is there
    // to be scaled, the shelf to receive a cell.
    VE::GameObject* holder = NewUIObject("holder", m_CanvasObject);
    VE::GameObject* shelf = NewUIObject("shelf", m_CanvasObject);
    for (VE::GameObject* go : {holder, shelf})
        Managed([&] {
            VE::RectTransform* rect = RectOf(go);
            rect->set_anchorMin({0, 0});
            rect->set_anchorMax({0, 0});
            rect->set_pivot({0, 0});
            rect->set_sizeDelta({100, 240});
        });
    // The offset of 20 is the whole effect of the "moved across" case: a cell at x = 0 that joins
    // the shelf with its local place kept lands at x = 20.
    Managed([&] { RectOf(shelf)->set_anchoredPosition({20, 0}); });
    struct Case
    {
        const char* name;
        VE::GameObject* parent;
        float x, y;                    // the cell's place
        float probeX, probeY;          // off the cell before the change
        std::function<void(Button*)> change;  // puts the cell under the probe
    };
    // get_transform is cast here in one place, so that the cases below can stay on one line.
    auto transformOf = [](Button* cell) { return static_cast<VE::Transform*>(cell->get_transform()); };
    // Each case has a row of its own, 40 units above the last, so the cells never cover each
    // other's probes. "anchored" shifts x from 120-140 to 140-160 and "sized" stretches it to
    // 120-160, so both reach the probe at 150. "scaled" doubles the holder about its corner, which
    // turns 0-20 into 0-40 and reaches 30. "turned" swings 240-260 over to 220-240, around 230.
    const std::vector<Case> cases = {
        {"anchored", m_CanvasObject, 120, 0, 150, 10, [&](Button* c) { c->get_rectTransform()->set_anchoredPosition({140, 0}); }},
        // The local position stays: only the rectangle changes.
        {"sized", m_CanvasObject, 120, 40, 150, 50, [&](Button* c) { c->get_rectTransform()->set_sizeDelta({40, 20}); }},
        {"moved", m_CanvasObject, 120, 80, 150, 90,
         [&](Button* c) {
             // Moves through the local position instead of the anchored one: 20 to the right, with
             // height and depth kept.
             VE::Vector3 p = transformOf(c)->get_localPosition();
             transformOf(c)->set_localPosition({p.x + 20, p.y, p.z});
         }},
        {"scaled", holder, 0, 120, 30, 130, [&](Button*) { static_cast<VE::Transform*>(holder->get_transform())->set_localScale({2, 1, 1}); }},
        // A quarter turn about its lower left corner puts it left of it.
        {"turned", m_CanvasObject, 240, 160, 230, 170,
         [&](Button* c) { transformOf(c)->set_localRotation(VE::Quaternion::Euler(0, 0, 90)); }},
        {"moved across", m_CanvasObject, 0, 200, 30, 210,
         [&](Button* c) { transformOf(c)->SetParent(static_cast<VE::Transform*>(shelf->get_transform()), false); }},
    };
    // Runs parallel to cases: cells[i] is the cell that cases[i] changes.
    std::vector<Button*> cells;
    for (const Case& c : cases)
        cells.push_back(newCell(c.name, c.parent, c.x, c.y));
    Button* hidden = newCell("hidden", m_CanvasObject, 280, 0);
    // The only Frame in this test. The later answers must come from the raycaster noticing the
    // changes, not from a new gathering.
    Frame();
    EXPECT_EQ(HitsAt(290, 10), (std::vector<std::string>{"hidden@0"}));
    Managed([&] { hidden->set_enabled(false); });
    EXPECT_TRUE(HitsAt(290, 10).empty()) << "a disabled graphic leaves the canvas's graphics";
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const Case& c = cases[i];
        // Raycasts at the centre of the cell and then at the empty probe before the change, so the
        // raycaster has had the chance to keep the old box. A stale box would leave the probe
        // empty after the change.
        EXPECT_EQ(HitsAt(c.x + 10, c.y + 10), (std::vector<std::string>{std::string(c.name) + "@0"})) << c.name;
        EXPECT_TRUE(HitsAt(c.probeX, c.probeY).empty()) << c.name;
        // Only the change happens between the two raycasts at the probe, and the cell must now be
        // the single hit there.
        Managed([&] { c.change(cells[i]); });
        EXPECT_EQ(HitsAt(c.probeX, c.probeY), (std::vector<std::string>{std::string(c.name) + "@0"})) << c.name;
    }
}

// A graphic's raycast filters are the components of the moment on it and
// above it: a group added, or destroyed, between two raycasts counts at once.
TEST_F(GraphicRaycasterTest, AFilterAddedOrDestroyedBetweenRaycastsCountsAtOnce)
{
    Button* button = NewButton("button", 0, 320);
    VE::GameObject* holder = NewUIObject("holder", m_CanvasObject);
    // Puts the holder between the canvas and the button, so that the group added below sits on an
    // ancestor and not on the button. Passing false keeps the button's local placement.
    Managed([&] { static_cast<VE::Transform*>(button->get_transform())->SetParent(static_cast<VE::Transform*>(holder->get_transform()), false); });
    Frame();
    EXPECT_EQ(HitsAt(160, 120), (std::vector<std::string>{"button@0"}));
    // Added after a raycast has already hit the button, so filters remembered from that raycast
    // would miss it.
    auto* group = static_cast<UI::CanvasGroup*>(AddComponents(*Native(holder), TypeOf<UI::CanvasGroup>(), nullptr));
    group->SetBlocksRaycasts(false);
    EXPECT_TRUE(HitsAt(160, 120).empty()) << "the group above the button lets the pointer through";
    // The group was added natively, while DestroyImmediate takes a managed object, so the wrapper
    // is fetched, or made, first.
    Managed([&] { VE::Object::DestroyImmediate(static_cast<VE::Object*>(GetOrCreateManagedWrapper(group))); });
    EXPECT_EQ(HitsAt(160, 120), (std::vector<std::string>{"button@0"}));
}

// A filter that switches a graphic of the canvas off during the raycast
// shrinks the canvas's graphics under the walk: the walk ends with the set,
// and the graphics tested before still hit.
TEST_F(GraphicRaycasterTest, AFilterThatSwitchesAGraphicOffMidRaycastEndsTheWalkWithTheSet)
{
    // The buttons overlap and are tested in the order of creation: back is recorded, the switching
    // filter then disables last, and the walk finds the set one shorter and stops.
    NewButton("back", 0, 320);
    NewButton("switching", 0, 320, "SwitchingButton");
    Button* last = NewButton("last", 0, 320);
    Frame();
    SwitchingButton::s_SwitchedOff = last;
    std::vector<std::string> hits;
    // Uses TryHitsAt so that the static pointer below is reset before a result is checked,
    // whatever the raycast did.
    XentraException* raised = TryHitsAt(160, 120, hits);
    SwitchingButton::s_SwitchedOff = nullptr;
    EXPECT_EQ(nullptr, raised) << (raised ? ExceptionClassName(raised) : "");
    // The hits come out sorted by depth, so the switching button precedes back although it was
    // tested after it.
    EXPECT_EQ(hits, (std::vector<std::string>{"switching@0", "back@1"}));
}

// A raycast that a filter's failure ends leaves nothing of itself behind:
// the next raycast reports only its own hits.
TEST_F(GraphicRaycasterTest, ARaycastEndedByAFailingFilterLeavesNoHitsToTheNext)
{
    // Both buttons cover x from 0 to 100. The plain one has no filter of its own, so it can be
    // collected before the failing one raises.
    NewButton("left", 0, 100);
    NewButton("failing", 0, 100, "FailingFilterButton");
    Frame();
    FailingFilterButton::s_Raise = true;
    std::vector<std::string> hits;
    // TryHitsAt returns the exception; hits is not examined, since nothing is appended when the
    // raycast raises.
    EXPECT_NE(nullptr, TryHitsAt(50, 120, hits)) << "the filter's failure reaches the caller";
    // At x = 200 neither button is under the pointer, so a hit reported here could only be left
    // over from the raycast that failed.
    EXPECT_TRUE(HitsAt(200, 120).empty()) << "nothing under the pointer";
    // The filter has cleared its switch, so the same point now gives both buttons, the later one
    // first.
    EXPECT_EQ(HitsAt(50, 120), (std::vector<std::string>{"failing@0", "left@1"}));
}

TEST_F(GraphicRaycasterTest, AGraphicTurnedAwayIsSkippedUnlessReversedOnesCount)
{
    Button* turned = NewButton("turned", 0, 320);
    Managed([&] {
        // Turned about its centre, so it still covers the screen.
        VE::RectTransform* rect = turned->get_rectTransform();
        // With the pivot at half the width and the position at 160, the button of width 320 still
        // spans 0 to 320, and the half turn about the vertical axis maps that span onto itself. An
        // empty result therefore comes from its facing, not from its place.
        rect->set_pivot({0.5f, 0});
        rect->set_anchoredPosition({160, 0});
        static_cast<VE::Transform*>(turned->get_transform())->set_localRotation(VE::Quaternion::Euler(0, 180, 0));
    });
    Frame();
    EXPECT_TRUE(HitsAt(100, 120).empty());
    // Changes the raycaster alone; the graphic and the frame stay as they were.
    Managed([&] { m_Raycaster->set_ignoreReversedGraphics(false); });
    EXPECT_EQ(HitsAt(100, 120).size(), 1u);
}

TEST_F(GraphicRaycasterTest, ATapOnAButtonClicksItAndATapBesideItClicksNothing)
{
    // Left covers x from 0 to 100 and right covers 200 to 300, which leaves a gap between them for
    // the tap that must hit nothing.
    NewButton("left", 0, 100);
    NewButton("right", 200, 100);
    VE::GameObject* events = NewUIObject("events");
    auto* system = static_cast<ES::EventSystem*>(AddScript(events, UIClass("VelmoEngine.EventSystems", "EventSystem")));
    auto* module = static_cast<ES::StandaloneInputModule*>(AddScript(events, UIClass("VelmoEngine.EventSystems", "StandaloneInputModule")));
    module->m_InputOverride = static_cast<ES::BaseInput*>(AddScript(events, TestClass("TouchInput")));
    Frame();
    // The phases share one finger id and one place, and the last update, without touches, lets the
    // module see that the finger is gone.
    auto tap = [&](float x) {
        for (VE::TouchPhase phase : {VE::TouchPhase::Began, VE::TouchPhase::Ended})
        {
            VE::Touch touch{};
            touch.m_FingerId = 1;
            touch.m_Position = VE::Vector2{x, 120};
            touch.m_Phase = phase;
            s_Touches = {touch};
            Managed([&] { system->Update(); });
        }
        s_Touches.clear();
        Managed([&] { system->Update(); });
    };
    // The taps run right, gap, left. The gap tap leaves no entry, and the left button still gets
    // its own down and click after it.
    tap(250);
    tap(150);
    tap(50);
    EXPECT_EQ(UIJournal(), (std::vector<std::string>{"right:down", "right:click", "left:down", "left:click"}));
}
TEST_F(GraphicRaycasterTest, ATapOnAButtonFiresItsClickAndSelectsItAndATapOnEmptySpaceDeselects)
{
    // Two UI buttons, at x from 0 to 100 and from 200 to 300; the second is made non-interactable
    // below.
    VE::UI::Button* button = NewUIButton("button", 0, 100);
    VE::UI::Button* locked = NewUIButton("locked", 200, 100);
    ES::EventSystem* system = NewEventSystem();
    Managed([&] {
        XentraClass* log = XentraClassOf<ClickLog>::Get();
        // A null target fits the static method Clicked. Both buttons get the same listener, so a
        // click that got through to the locked one would add a second journal entry.
        auto* callback = static_cast<VE::Events::EventCallback*>(
            xentra_delegate_new(XentraClassOf<VE::Events::EventCallback>::Get(), nullptr, log->FindMethod("Clicked", 0)));
        button->get_onClick()->AddListener(callback);
        locked->get_onClick()->AddListener(callback);
        // The colour block is read out, changed and set back; changing the local copy alone would
        // not reach the button.
        VE::UI::ColorBlock colors = locked->get_colors();
        // Set before the button is locked, because the change to the disabled tint starts at that
        // moment and uses the fade time then in force.
        colors.m_FadeDuration = 0;
        locked->set_colors(colors);
        locked->set_interactable(false);
    });
    Frame();
    // Not interactable: the disabled tint (a fade of 0 applies at once).
    const ColorRGBAf disabled = static_cast<UI::CanvasRenderer*>(locked->get_targetGraphic()->get_canvasRenderer()->m_NativeObject)->GetColor();
    EXPECT_NEAR(disabled.r, 200.0f / 255.0f, 1e-5f);
    EXPECT_NEAR(disabled.a, 128.0f / 255.0f, 1e-5f);
    // The tap at 50 both clicks the button and selects its object.
    Tap(system, 50);
    Managed([&] { EXPECT_EQ(system->get_currentSelectedGameObject(), button->get_gameObject()); });
    // The tap on the locked button must not fire its listener. The selection is looked at only
    // after the following tap, at 150, which lands in the empty gap.
    Tap(system, 250);
    Tap(system, 150);
    Managed([&] { EXPECT_EQ(system->get_currentSelectedGameObject(), nullptr); });
    EXPECT_EQ(UIJournal(), (std::vector<std::string>{"UI: button clicked"}));
}

// From left to right: left at 0, upper and lower both at 100, none at 200. Each is 50 wide, so the
// neighbour searches run along one row.
TEST_F(GraphicRaycasterTest, SelectablesNavigateToTheBestPlacedNeighbourAndSnapBackWhenDisabled)
{
    VE::UI::Button* left = NewUIButton("left", 0, 50);
    VE::UI::Button* upper = NewUIButton("upper", 100, 50);
    VE::UI::Button* lower = NewUIButton("lower", 100, 50);
    VE::UI::Button* none = NewUIButton("none", 200, 50);
    Frame();
    Managed([&] {
        // upper and lower sit at the same place: the one enabled first wins.
        EXPECT_EQ(left->FindSelectableOnRight(), upper);
        // A button that cannot be interacted with is passed over, and its twin at the same place
        // is chosen instead.
        upper->set_interactable(false);
        EXPECT_EQ(left->FindSelectableOnRight(), lower);
        VE::UI::Navigation nav = none->get_navigation();
        nav.m_Mode = VE::UI::Navigation::Mode::None;
        none->set_navigation(nav);
        // Mode None stops the search from that button; the search from lower below shows that it
        // also keeps others from finding it.
        EXPECT_EQ(none->FindSelectableOnLeft(), nullptr);
        EXPECT_EQ(lower->FindSelectableOnRight(), nullptr); // "none" is never chosen
        nav.m_Mode = VE::UI::Navigation::Mode::Explicit;
        nav.m_SelectOnLeft = nullptr;
        // In explicit mode only the assigned neighbours count. The left one was set to null and
        // the right one was never assigned, so both directions give null although upper and lower
        // lie to the right.
        left->set_navigation(nav);
        EXPECT_EQ(left->FindSelectableOnLeft(), nullptr);
        EXPECT_EQ(left->FindSelectableOnRight(), nullptr);

        // Right-button presses change nothing; a left press selects and presses.
        ES::PointerEventData* data = ES::PointerEventData::New(nullptr);
        data->button = ES::InputButton::Right;
        lower->OnPointerDown(data);
        EXPECT_FALSE(lower->m_IsPointerDown);
        // The pointer enters and then presses, so both the inside and the down flag are in play
        // when the button is disabled below.
        lower->OnPointerEnter(data);
        data->button = ES::InputButton::Left;
        lower->OnPointerDown(data);
        EXPECT_EQ(lower->get_currentSelectionState(), VE::UI::Selectable::SelectionState::Pressed);
        lower->set_enabled(false);
        // Disabling clears the pointer and selection flags, so a button that is enabled again does
        // not come back pressed.
        EXPECT_FALSE(lower->m_IsPointerInside || lower->m_IsPointerDown || lower->m_HasSelection);
    });
    const ColorRGBAf white = static_cast<UI::CanvasRenderer*>(lower->get_targetGraphic()->get_canvasRenderer()->m_NativeObject)->GetColor();
    // A sum of 4 means that the four channels are at 1: the pressed tint is gone at once, without
    // a fade or a further frame.
    EXPECT_EQ(white.r + white.g + white.b + white.a, 4.0f);
}

TEST_F(GraphicRaycasterTest, AGroupThatForbidsInteractionDisablesTheSelectablesBelowIt)
{
    VE::UI::Button* button = NewUIButton("button", 0, 50);
    auto* group = static_cast<UI::CanvasGroup*>(AddComponents(*Native(m_CanvasObject), TypeOf<UI::CanvasGroup>(), nullptr));
    // The group sits on the canvas object, above the button, and forbids interaction for what lies
    // below it.
    group->SetInteractable(false);
    Managed([&] {
        // Called directly, so that the button takes in the changed groups before its answer is
        // read.
        button->OnCanvasGroupChanged();
        EXPECT_FALSE(button->IsInteractable());
    });
    auto* own = static_cast<UI::CanvasGroup*>(AddComponents(*Native(button->get_gameObject()), TypeOf<UI::CanvasGroup>(), nullptr));
    // A group on the button itself that ignores its parents ends the climb there. Its own
    // interactable setting was left alone, so the canvas's refusal no longer counts.
    own->SetIgnoreParentGroups(true);
    Managed([&] {
        button->OnCanvasGroupChanged();
        EXPECT_TRUE(button->IsInteractable());
    });
}

TEST_F(GraphicRaycasterTest, ASubmitWithoutFadeClicksAndReturnsAtOnce)
{
    VE::UI::Button* button = NewUIButton("button", 0, 50);
    Managed([&] {
        XentraClass* log = XentraClassOf<ClickLog>::Get();
        button->get_onClick()->AddListener(static_cast<VE::Events::EventCallback*>(
            xentra_delegate_new(XentraClassOf<VE::Events::EventCallback>::Get(), nullptr, log->FindMethod("Clicked", 0))));
        VE::UI::ColorBlock colors = button->get_colors();
        // Without a fade time the submit has no pressed period to wait out, so the colour can be
        // checked with no frame run in between.
        colors.m_FadeDuration = 0;
        button->set_colors(colors);
        button->OnSubmit(ES::BaseEventData::New(nullptr));
        ES::PointerEventData* right = ES::PointerEventData::New(nullptr);
        right->button = ES::InputButton::Right;
        // A click with the right button is ignored, so the single journal entry comes from the
        // submit.
        button->OnPointerClick(right);
    });
    EXPECT_EQ(UIJournal(), (std::vector<std::string>{"UI: button clicked"}));
    // Pressed, then straight back to normal in the coroutine's first step.
    const ColorRGBAf shown = static_cast<UI::CanvasRenderer*>(button->get_targetGraphic()->get_canvasRenderer()->m_NativeObject)->GetColor();
    EXPECT_EQ(shown.r, 1.0f);
}

TEST_F(GraphicRaycasterTest, TogglesInAGroupKeepOneOnAndReportEveryChange)
{
    // The group's holder is the parent of the toggles, but membership comes from the set_group
    // call below.
    VE::GameObject* holder = NewUIObject("group", m_CanvasObject);
    auto* group = static_cast<VE::UI::ToggleGroup*>(AddScript(holder, UIClass("VelmoEngine.UI", "ToggleGroup")));
    std::vector<VE::UI::Toggle*> toggles;
    for (const char* name : {"a", "b", "c"})
    {
        VE::GameObject* go = NewUIObject(name, holder);
        AddComponents(*Native(go), TypeOf<UI::CanvasRenderer>(), nullptr);
        AddScript(go, TestClass("Panel"));
        toggles.push_back(static_cast<VE::UI::Toggle*>(AddScript(go, UIClass("VelmoEngine.UI", "Toggle"))));
    }
    Managed([&] {
        XentraClass* log = XentraClassOf<ClickLog>::Get();
        for (VE::UI::Toggle* t : toggles)
        {
            t->set_group(group);
            // The event carries a bool, so the delegate is built from the one-argument method,
            // again with a null target.
            t->onValueChanged->AddListener(static_cast<VE::Events::EventCallbackT<bool>*>(
                xentra_delegate_new(XentraClassOf<VE::Events::EventCallbackT<bool> >::Get(), nullptr, log->FindMethod("Toggled", 1))));
        }
        toggles[0]->set_isOn(true);
        // Turning b on makes the group turn a off first: the journal reads on for a, off for a,
        // then on for b.
        toggles[1]->set_isOn(true);
        UIJournal().push_back("--");
        toggles[1]->set_isOn(true);   // unchanged: nothing sent
        // The group does not allow none to be on, so b stays on. The attempt is still reported,
        // with the value that holds, as the single "toggle on" between the separators.
        toggles[1]->set_isOn(false);  // the only one on stays on
        UIJournal().push_back("--");
        // Turns off even the last toggle, which the group refuses to a single toggle. The
        // switch-off rule itself still reads false afterwards.
        group->SetAllTogglesOff();
        EXPECT_FALSE(group->get_allowSwitchOff());
        EXPECT_FALSE(group->AnyTogglesOn());
        ES::PointerEventData* right = ES::PointerEventData::New(nullptr);
        right->button = ES::InputButton::Right;
        // A right-button click does not flip the toggle and sends nothing, so the journal ends
        // with the "off" from the group call.
        toggles[2]->OnPointerClick(right);
        EXPECT_FALSE(toggles[2]->get_isOn());
        // Null is not a member of the group, and notifying for a toggle that is not a member
        // raises an argument exception.
        EXPECT_EQ(Raise([&] { group->NotifyToggleOn(nullptr); }).klass, "System.ArgumentException");
    });
    const std::vector<std::string> expected = {"UI: toggle on", "UI: toggle off", "UI: toggle on", "--", "UI: toggle on", "--",
                                               "UI: toggle off"};
    EXPECT_EQ(UIJournal(), expected);
}
} // namespace

}  // namespace graphic_raycaster_tests
