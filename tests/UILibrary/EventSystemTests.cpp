// Event delivery, the event system's frame, selection and hit order, and the
// input module base's shared steps.

#include <functional>
#include <string>
#include <vector>

#include "Managed/VelmoEngine.UI/EventSystems/BaseRaycaster.h"
#include "Managed/VelmoEngine.UI/EventSystems/EventData.h"
#include "Managed/VelmoEngine.UI/EventSystems/EventSystem.h"
#include "Managed/VelmoEngine.UI/EventSystems/ExecuteEvents.h"
#include "Managed/VelmoEngine.UI/EventSystems/InputModules.h"
#include "Managed/VelmoEngine.UI/UI/Core/ManagedInterfaces.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Selectable.h"
#include "Managed/VelmoEngine.UI/UI/Core/ManagedText.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include <limits>
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "tests/UILibrary/UILibraryFixture.h"

namespace event_system_tests
{

namespace
{
namespace VE = VelmoEngine;
namespace ES = VelmoEngine::EventSystems;
using ES::ExecuteEvents;

// Converts the managed name to UTF-8, so that journal entries can be compared with plain string
// literals.
std::string NameOf(VE::Object* o) { return VE::UI::Utf8(o->get_name()); }

// Journals "<object>:<event>".
class Handler : public ES::UIBehaviour,
                public ES::IPointerEnterHandler,
                public ES::IPointerExitHandler,
                public ES::IPointerClickHandler,
                public ES::ISelectHandler,
                public ES::IDeselectHandler
{
public:
    // The throw comes after the journal entry, so a handler that fails still shows that it was
    // reached.
    bool m_ThrowOnClick = false;
    // When set, OnSelect tries to select this object while the system is still delivering the
    // current selection; null leaves the handler passive.
    VE::GameObject* m_SelectOnSelect = nullptr;

    void Log(const char* event) { UIJournal().push_back(NameOf(get_gameObject()) + ":" + event); }
    void OnPointerEnter(ES::PointerEventData*) override { Log("enter"); }
    void OnPointerExit(ES::PointerEventData*) override { Log("exit"); }
    void OnPointerClick(ES::PointerEventData*) override
    {
        Log("click");
        if (m_ThrowOnClick)
            RaiseInvalidOperationException("click failed");
    }
    // Uses the system carried by the event data, not the current one, so a selection sent with
    // data that has no system must not meet a set m_SelectOnSelect.
    void OnSelect(ES::BaseEventData* data) override
    {
        Log("select");
        if (m_SelectOnSelect)
            data->m_EventSystem->SetSelectedGameObjectAlone(m_SelectOnSelect);
    }
    // Missing data gets its own wording, so a test that expects plain "deselect" also proves that
    // event data was passed.
    void OnDeselect(ES::BaseEventData* data) override { Log(data ? "deselect" : "deselect without data"); }
};

// Journals the event system's calls; whether it is supported and asks to
// activate is set per test.
class Module : public ES::BaseInputModule
{
public:
    // Read anew at each call, so a test can change a module's support and wishes between two
    // updates.
    bool m_Supported = true;
    bool m_WantsActivation = true;
    // Holds the pointer only, so the text must outlive the module; the tests pass string literals.
    const char* m_Label = "";
    void Log(const char* event) { UIJournal().push_back(std::string(m_Label) + ":" + event); }
    void Process() override { Log("process"); }
    void UpdateModule() override { Log("update"); }
    void ActivateModule() override { Log("activate"); }
    void DeactivateModule() override { Log("deactivate"); }
    bool IsModuleSupported() override { return m_Supported; }
    // Both conditions must hold: m_WantsActivation can only veto, and when it is true the base
    // class still has its say.
    bool ShouldActivateModule() override { return m_WantsActivation && BaseInputModule::ShouldActivateModule(); }
    // Answers true for any pointer, so the event system's own answer shows whether it has a
    // current module to ask.
    bool IsPointerOverGameObject(int32_t) override { return true; }
};

// Finds no hits and has no camera. It serves as the module of hits that the tests build by hand,
// with a priority they can set.
class Raycaster : public ES::BaseRaycaster
{
public:
    // The lowest possible value, so a raycaster left alone ranks below one given a priority such
    // as 5.
    int32_t m_SortOrder = INT32_MIN;
    void Raycast(ES::PointerEventData*, XentraListRef<ES::RaycastResult>) override {}
    VE::Camera* get_eventCamera() override { return nullptr; }
    int32_t get_sortOrderPriority() override { return m_SortOrder; }
};

// A derived input source, which a module passes over for its default.
class DerivedInput : public ES::BaseInput
{
};

// Gives the C++ test classes their runtime classes under the "UITests" namespace; the fixture's
// helpers then look them up by the names given here.
void RegisterEventTestClasses(XentraImage* image)
{
    using VE::UI::InterfaceClassOf;
    // The handler interfaces are declared to the runtime class one by one, next to the C++ base
    // list. A new handler base on Handler needs its line here too, since event delivery asks for
    // handlers by interface.
    XentraClassBuilder<Handler, ES::UIBehaviour>(image, "UITests", "Handler")
        .Implements(InterfaceClassOf<ES::IPointerEnterHandler>())
        .Implements(InterfaceClassOf<ES::IPointerExitHandler>())
        .Implements(InterfaceClassOf<ES::IPointerClickHandler>())
        .Implements(InterfaceClassOf<ES::ISelectHandler>())
        .Implements(InterfaceClassOf<ES::IDeselectHandler>())
        .Field("m_SelectOnSelect", &Handler::m_SelectOnSelect);
    XentraClassBuilder<Module, ES::BaseInputModule>(image, "UITests", "Module");
    XentraClassBuilder<Raycaster, ES::BaseRaycaster>(image, "UITests", "Raycaster");
    XentraClassBuilder<DerivedInput, ES::BaseInput>(image, "UITests", "DerivedInput");
}

// The comma expression runs AddTestClasses while the globals are initialised, ahead of the tests
// that look the classes up; the bool only gives that call something to initialise.
const bool s_Registered = (UILibraryTest::AddTestClasses(&RegisterEventTestClasses), true);

// Typed helpers over AddScript. Their casts are unchecked, so the class name in each helper must
// match the type it returns.
class EventSystemTest : public UILibraryTest
{
protected:
    Handler* AddHandler(VE::GameObject* object) { return static_cast<Handler*>(AddScript(object, TestClass("Handler"))); }
    ES::EventSystem* AddEventSystem(VE::GameObject* object)
    {
        return static_cast<ES::EventSystem*>(AddScript(object, UIClass("VelmoEngine.EventSystems", "EventSystem")));
    }
    Module* AddModule(VE::GameObject* object, const char* name)
    {
        // The label is assigned after the component has been added, so anything journalled while
        // it is being added would carry the empty label.
        Module* module = static_cast<Module*>(AddScript(object, TestClass("Module")));
        module->m_Label = name;
        return module;
    }
    // Returns whether the target had a handler for the click, not whether one succeeded: a handler
    // that throws, or that refuses the data, still makes the result true.
    static bool Click(VE::GameObject* target, ES::BaseEventData* data)
    {
        return ExecuteEvents::Execute<ES::IPointerClickHandler>(target, data, &ExecuteEvents::pointerClickHandler);
    }
};

// Four clicks, of which only the first reaches handler bodies. The journal shows who ran, and the
// captured log shows what failed.
TEST_F(EventSystemTest, ExecuteCallsTheActiveHandlersOfTheObjectInComponentOrder)
{
    VE::GameObject* target = NewUIObject("target");
    VE::GameObject* hidden = NewUIObject("hidden");
    Handler* first = AddHandler(target);
    AddHandler(target);
    Handler* disabled = AddHandler(target);
    AddHandler(hidden);
    Managed([&] {
        ES::PointerEventData* data = ES::PointerEventData::New(nullptr);
        // The first handler fails and the second must still get the click: two journal entries,
        // but one logged failure.
        first->m_ThrowOnClick = true;
        // Disabling one component removes that handler alone, while the inactive object below
        // loses its only handler, so the click on it returns false.
        disabled->set_enabled(false);
        hidden->SetActive(false);
        EXPECT_TRUE(Click(target, data));
        EXPECT_FALSE(Click(hidden, data));
        EXPECT_FALSE(Click(nullptr, data));
        // Pointer kinds refuse other event data: logged per handler.
        EXPECT_TRUE(Click(target, ES::BaseEventData::New(nullptr)));
    });
    // Both entries come from the first click. The last click, with plain event data, is refused
    // before the handler body runs and so leaves no entry, only the two log lines counted below,
    // one for each enabled handler.
    EXPECT_EQ(UIJournal(), (std::vector<std::string>{"target:click", "target:click"}));
    EXPECT_EQ(CountLogged("click failed"), 1);
    EXPECT_EQ(CountLogged("passed to event expecting VelmoEngine.EventSystems.PointerEventData"), 2);
}

// The handlers an object is asked for are its components of the moment:
// ones added, disabled or destroyed since the last event count as they now
// are.
TEST_F(EventSystemTest, EachEventFindsTheHandlersTheObjectHasAtThatTime)
{
    // The clicks find one, two, one and no handler in turn. The "--" entries split the journal, so
    // the expected list shows which click produced which entries.
    VE::GameObject* target = NewUIObject("target");
    Handler* first = AddHandler(target);
    Managed([&] {
        ES::PointerEventData* data = ES::PointerEventData::New(nullptr);
        EXPECT_TRUE(Click(target, data));
        UIJournal().push_back("--");
        // Added after the object has already been clicked once, so a handler list remembered from
        // that click would miss it.
        Handler* second = AddHandler(target);
        EXPECT_TRUE(Click(target, data));
        UIJournal().push_back("--");
        // Destroys at once instead of at the end of a frame, so the very next click must do
        // without the first handler.
        VE::Object::DestroyImmediate(first);
        EXPECT_TRUE(Click(target, data));
        UIJournal().push_back("--");
        second->set_enabled(false);
        EXPECT_FALSE(Click(target, data));
        second->set_enabled(true);
        // Only asks who would handle a click and delivers nothing, which is why the journal ends
        // with a separator.
        EXPECT_EQ(ExecuteEvents::GetEventHandler<ES::IPointerClickHandler>(target), target);
        VE::Object::DestroyImmediate(second);
        EXPECT_EQ(ExecuteEvents::GetEventHandler<ES::IPointerClickHandler>(target), nullptr);
    });
    EXPECT_EQ(UIJournal(), (std::vector<std::string>{"target:click", "--", "target:click", "target:click", "--", "target:click", "--"}));
}

// Only top and middle have handlers, so an event sent to leaf has to climb. It stops at the first
// object that handles it: top gets nothing, although it could handle the click as well.
TEST_F(EventSystemTest, HierarchyDeliveryFindsTheNearestHandlingAncestor)
{
    VE::GameObject* top = NewUIObject("top");
    VE::GameObject* middle = NewUIObject("middle", top);
    VE::GameObject* leaf = NewUIObject("leaf", middle);
    AddHandler(top);
    AddHandler(middle);
    Managed([&] {
        ES::PointerEventData* data = ES::PointerEventData::New(nullptr);
        EXPECT_EQ(ExecuteEvents::ExecuteHierarchy<ES::IPointerClickHandler>(leaf, data, &ExecuteEvents::pointerClickHandler), middle);
        EXPECT_EQ(ExecuteEvents::GetEventHandler<ES::IPointerClickHandler>(leaf), middle);
        // With middle inactive the search starts at top itself, which shows that the starting
        // object counts as a candidate.
        middle->SetActive(false);
        EXPECT_EQ(ExecuteEvents::GetEventHandler<ES::IPointerClickHandler>(top), top);
        // Handler does not implement the drag interface, so the climb runs out of parents and
        // yields null.
        EXPECT_EQ(ExecuteEvents::GetEventHandler<ES::IDragHandler>(top), nullptr);
        EXPECT_EQ(ExecuteEvents::ExecuteHierarchy<ES::IPointerClickHandler>(nullptr, data, &ExecuteEvents::pointerClickHandler), nullptr);
    });
    XentraClass* click = ES::EventHandlerInterface(4);
    // An empty list reference stands for a script passing null as the result list. Raise reports
    // the class of the exception that comes out.
    EXPECT_EQ(Raise([&] { ExecuteEvents::GetEventList(click, top, XentraListRef<XentraObject*>{}); }).klass, "System.ArgumentNullException");
    // One entry in all: the GetEventHandler queries deliver nothing, and the hierarchy call on a
    // null root has nobody to deliver to.
    EXPECT_EQ(UIJournal(), (std::vector<std::string>{"middle:click"}));
}

// Both systems are enabled as they are added, first before second, and the later one does not take
// over.
TEST_F(EventSystemTest, TheFirstEnabledSystemIsCurrent)
{
    VE::GameObject* a = NewUIObject("a");
    VE::GameObject* b = NewUIObject("b");
    ES::EventSystem* first = AddEventSystem(a);
    ES::EventSystem* second = AddEventSystem(b);
    Managed([&] {
        EXPECT_EQ(ES::EventSystem::get_current(), first);
        // Setting a system as current moves it ahead of the others. The first is put back
        // afterwards, so that disabling it shows the hand-over to the second.
        ES::EventSystem::set_current(second);
        EXPECT_EQ(ES::EventSystem::get_current(), second);
        ES::EventSystem::set_current(first);
        first->set_enabled(false);
        EXPECT_EQ(ES::EventSystem::get_current(), second);
        // With the last enabled system gone there is no current one, so callers of get_current
        // must expect null.
        second->set_enabled(false);
        EXPECT_EQ(ES::EventSystem::get_current(), nullptr);
    });
}

// Four updates are traced through the journal. The idle module is added first but does not ask to
// be activated, so eager, the second, becomes current.
TEST_F(EventSystemTest, AModuleIsActivatedInOneFrameAndProcessedFromTheNext)
{
    VE::GameObject* holder = NewUIObject("events");
    ES::EventSystem* system = AddEventSystem(holder);
    Module* idle = AddModule(holder, "idle");
    Module* eager = AddModule(holder, "eager");
    Managed([&] {
        idle->m_WantsActivation = false;
        // No update has run yet and so no module is current: the answer is false, although Module
        // itself would say true.
        EXPECT_FALSE(system->IsPointerOverGameObject());
        // The first update only activates eager; the second is the first to call its Process.
        system->Update();
        system->Update();
        EXPECT_TRUE(system->IsPointerOverGameObject());
        // The current module stops asking: the first supported one takes over.
        eager->m_WantsActivation = false;
        system->Update();
        // Neither module asks or is supported from here on, yet both are still updated and eager,
        // already current, is still processed.
        idle->m_Supported = false;
        eager->m_Supported = false;
        system->Update();
    });
    // One row for each update. A change of module takes the place of that frame's processing, so
    // the first row ends in "activate" and has no "process".
    const std::vector<std::string> expected = {
        "idle:update", "eager:update", "eager:activate",
        "idle:update", "eager:update", "eager:process",
        "idle:update", "eager:update", "eager:process",
        "idle:update", "eager:update", "eager:process"};
    EXPECT_EQ(UIJournal(), expected);
    Managed([&] { system->set_enabled(false); });
    // Disabling the system deactivates its current module. Only the last entry is looked at, so
    // the four rows checked above do not matter here.
    EXPECT_EQ(UIJournal().back(), "eager:deactivate");
}

// Selects a twice, then b, then nothing, while b's handler tries to pass the selection on to c
// from inside its own select event.
TEST_F(EventSystemTest, SelectionSendsDeselectThenSelectAndRefusesReentry)
{
    VE::GameObject* holder = NewUIObject("events");
    VE::GameObject* a = NewUIObject("a");
    VE::GameObject* b = NewUIObject("b");
    VE::GameObject* c = NewUIObject("c");
    ES::EventSystem* system = AddEventSystem(holder);
    AddHandler(a);
    Handler* greedy = AddHandler(b);
    AddHandler(c);
    Managed([&] {
        system->SetSelectedGameObjectAlone(a);
        // Selecting the object that is already selected sends no events: the journal holds one
        // "a:select".
        system->SetSelectedGameObjectAlone(a);
        greedy->m_SelectOnSelect = c;
        // Sends a its deselect, then b its select. The nested request for c arrives during that
        // second event and is refused with one log line, so b stays selected and c journals
        // nothing.
        system->SetSelectedGameObjectAlone(b);
        EXPECT_EQ(system->get_currentSelectedGameObject(), b);
        // The re-entry guard is lifted once the outer selection ends; if it stayed set, the
        // deselection below would be refused as well.
        EXPECT_FALSE(system->get_alreadySelecting());
        system->SetSelectedGameObjectAlone(nullptr);
        EXPECT_EQ(system->get_currentSelectedGameObject(), nullptr);
    });
    // The old object hears of its deselection before the new one is told of its selection, and
    // clearing to null sends only the deselect.
    EXPECT_EQ(UIJournal(), (std::vector<std::string>{"a:select", "a:deselect", "b:select", "b:deselect"}));
    EXPECT_EQ(CountLogged(") while already selecting an object"), 1);
}

// The selection a selectable gives up when it stops being interactable is
// cleared with the system's own event data, as any one-argument selection.
TEST_F(EventSystemTest, ASelectableThatTurnsNonInteractableIsDeselectedWithEventData)
{
    VE::GameObject* holder = NewUIObject("events");
    VE::GameObject* field = NewUIObject("field");
    ES::EventSystem* system = AddEventSystem(holder);
    // The selectable and the handler share one object, so the handler sees the events that the
    // selectable's own selection changes cause.
    auto* selectable = static_cast<VE::UI::Selectable*>(AddScript(field, UIClass("VelmoEngine.UI", "Selectable")));
    AddHandler(field);
    Managed([&] {
        system->SetSelectedGameObjectAlone(field);
        // The selection is cleared inside this call, with no update of the system between it and
        // the check below.
        selectable->set_interactable(false);
        EXPECT_EQ(system->get_currentSelectedGameObject(), nullptr);
    });
    // Had the event come without data, the second entry would read "field:deselect without data".
    EXPECT_EQ(UIJournal(), (std::vector<std::string>{"field:select", "field:deselect"}));
}

// A positive result sorts the left hit after the right one. In the first five cases the winning
// hit has the larger index, so a comparer that skipped the tested key and fell through to the
// index would give the opposite sign.
TEST_F(EventSystemTest, HitsSortByModuleKeysThenLayerOrderDepthDistanceAndIndex)
{
    VE::GameObject* holder = NewUIObject("casters");
    Raycaster* near = static_cast<Raycaster*>(AddScript(holder, TestClass("Raycaster")));
    Raycaster* far = static_cast<Raycaster*>(AddScript(holder, TestClass("Raycaster")));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Managed([&] {
        // far keeps the lowest priority, so near wins the first case at 5 although far's hit has
        // the higher order and depth, 9 against 0.
        near->m_SortOrder = 5;
        // Fields the lambda does not set are the same in both hits of a case, so they cannot
        // decide the result.
        auto hit = [](Raycaster* module, int32_t order, int32_t depth, float distance, float index) {
            ES::RaycastResult r{};
            r.module = module;
            r.sortingOrder = order;
            r.depth = depth;
            r.distance = distance;
            r.index = index;
            return r;
        };
        const struct
        {
            ES::RaycastResult lhs, rhs;
            int sign;
        } cases[] = {
            {hit(far, 9, 9, 0, 0), hit(near, 0, 0, 0, 1), 1},  // another module's priority first
            {hit(far, 1, 0, 0, 0), hit(far, 2, 0, 0, 1), 1},   // higher order first
            {hit(far, 0, 7, 0, 1), hit(far, 0, 3, 0, 0), -1},  // deeper first
            {hit(far, 0, 3, 2, 0), hit(far, 0, 3, 1, 1), 1},   // nearer first
            {hit(far, 0, 3, nan, 1), hit(far, 0, 3, 1, 0), -1}, // NaN lowest
            {hit(far, 0, 3, 1, 4), hit(far, 0, 3, 1, 2), 1},   // earlier index first
        };
        int n = 0;
        for (const auto& c : cases)
        {
            const int32_t result = ES::EventSystem::RaycastComparer(c.lhs, c.rhs);
            // Only the sign of the result is compared; the size of the number is not part of the
            // rule.
            EXPECT_EQ(result > 0 ? 1 : (result < 0 ? -1 : 0), c.sign) << "case " << n++;
        }
    });
}

// A script's missing result list, or a hit its raycaster left without a
// module, is its null reference, not a crash of the sort.
TEST_F(EventSystemTest, RaycastAllWithoutAListOrAHitWithoutAModuleRaisesANullReference)
{
    VE::GameObject* holder = NewUIObject("casters");
    Raycaster* caster = static_cast<Raycaster*>(AddScript(holder, TestClass("Raycaster")));
    ES::EventSystem* system = static_cast<ES::EventSystem*>(AddScript(NewUIObject("system"), UIClass("VelmoEngine.EventSystems", "EventSystem")));
    // The three uses are a null result list, a hit without a module on the left, and the same on
    // the right, because either side of the comparison can be the incomplete one.
    const std::function<void()> uses[] = {
        [&] { system->RaycastAll(ES::PointerEventData::New(system), XentraListRef<ES::RaycastResult>{}); },
        [&] {
            ES::RaycastResult hit{}, moduleless{};
            hit.module = caster;
            ES::EventSystem::RaycastComparer(moduleless, hit);
        },
        [&] {
            ES::RaycastResult hit{}, moduleless{};
            hit.module = caster;
            ES::EventSystem::RaycastComparer(hit, moduleless);
        },
    };
    // RunAsInternalCall hands back the raised exception, so a use that raised nothing would fail
    // the name comparison.
    for (const auto& use : uses)
        EXPECT_EQ("System.NullReferenceException", ExceptionClassName(RunAsInternalCall(use)));
}

// The pair (0.5, 0.3) has a length of about 0.58 and counts as no move, while (-0.7, 0.2), at
// about 0.73, moves left. At (0.7, 0.7) the axes tie and the vertical one wins.
TEST_F(EventSystemTest, MoveDirectionsFollowTheDeadZoneAndTheLargerAxis)
{
    const struct
    {
        float x, y;
        ES::MoveDirection expected;
    } cases[] = {
        {0.5f, 0.3f, ES::MoveDirection::None}, {0.7f, 0.7f, ES::MoveDirection::Up}, {-0.7f, 0.2f, ES::MoveDirection::Left},
        {0, -1, ES::MoveDirection::Down},      {1, 0.5f, ES::MoveDirection::Right},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ES::BaseInputModule::DetermineMoveDirectionDefault(c.x, c.y), c.expected) << c.x << "," << c.y;
    // Scripts reach the form without a dead zone too.
    const XentraMethod* twoArguments = UIClass("VelmoEngine.EventSystems", "BaseInputModule")->FindMethod("DetermineMoveDirection", 2);
    // Ends the test here if the overload is not registered, before a null method could be invoked.
    ASSERT_NE(twoArguments, nullptr);
    Managed([&] {
        float x = 0.5f, y = 0.3f;
        // The runtime takes value arguments by address, so x and y must stay alive through the
        // call. A static method gets null as its instance, and the enum result comes back boxed.
        void* args[2] = {&x, &y};
        XentraException* raised = nullptr;
        XentraObject* boxed = xentra_runtime_invoke(twoArguments, nullptr, args, &raised);
        ASSERT_EQ(raised, nullptr);
        EXPECT_EQ(*static_cast<ES::MoveDirection*>(xentra_object_unbox(boxed)), ES::MoveDirection::None);
    });
}

// Event data made without an event system has no module or selection to
// reach: a script asking for them gets a null reference, not a crash.
TEST_F(EventSystemTest, EventDataWithoutASystemRaisesANullReferenceForItsSelection)
{
    // The uses read the module, read the selection and write the selection. Writing null raises
    // too, since it is the system that cannot be reached, not the value.
    const std::function<void(ES::BaseEventData*)> uses[] = {
        [](ES::BaseEventData* data) { data->get_currentInputModule(); },
        [](ES::BaseEventData* data) { data->get_selectedObject(); },
        [](ES::BaseEventData* data) { data->set_selectedObject(nullptr); },
    };
    // Fresh data is made inside each guarded call, so no use sees state left by the one before it.
    for (const auto& use : uses)
        EXPECT_EQ("System.NullReferenceException", ExceptionClassName(RunAsInternalCall([&] { use(ES::PointerEventData::New(nullptr)); })));
}

// The pointer moves from outside to child, to sibling, to parent and out again. One event data
// object carries the hover state from step to step.
TEST_F(EventSystemTest, PointerEnterAndExitStopAtTheCommonRoot)
{
    VE::GameObject* holder = NewUIObject("events");
    VE::GameObject* parent = NewUIObject("parent");
    VE::GameObject* child = NewUIObject("child", parent);
    VE::GameObject* sibling = NewUIObject("sibling", parent);
    AddEventSystem(holder);
    Module* module = AddModule(holder, "module");
    for (VE::GameObject* o : {parent, child, sibling})
        AddHandler(o);
    Managed([&] {
        ES::PointerEventData* data = ES::PointerEventData::New(nullptr);
        // Entering from outside covers the whole chain, the child first and then its parent.
        module->HandlePointerExitAndEnter(data, child);
        UIJournal().push_back("--");
        // The parent is the common root of both objects: it receives neither exit nor enter, so
        // only child leaves and sibling is entered.
        module->HandlePointerExitAndEnter(data, sibling);
        UIJournal().push_back("--");
        // Moving up to the parent exits the sibling alone. The parent was hovered already, is not
        // entered a second time, and is the one object left in the list.
        module->HandlePointerExitAndEnter(data, parent);
        EXPECT_EQ(data->hovered.Count(), 1);
        UIJournal().push_back("--");
        // A null target means the pointer is over nothing: what is still hovered is exited, and
        // both the list and pointerEnter are emptied.
        module->HandlePointerExitAndEnter(data, nullptr);
        EXPECT_EQ(data->hovered.Count(), 0);
        EXPECT_EQ(data->pointerEnter, nullptr);
    });
    const std::vector<std::string> expected = {"child:enter", "parent:enter", "--", "child:exit", "sibling:enter", "--",
                                               "sibling:exit", "--", "parent:exit"};
    EXPECT_EQ(UIJournal(), expected);
}

TEST_F(EventSystemTest, PointerPressKeepsThePreviousTargetAndHitsNeedLiveObjects)
{
    VE::GameObject* a = NewUIObject("a");
    VE::GameObject* b = NewUIObject("b");
    VE::GameObject* holder = NewUIObject("casters");
    Raycaster* module = static_cast<Raycaster*>(AddScript(holder, TestClass("Raycaster")));
    Managed([&] {
        ES::PointerEventData* data = ES::PointerEventData::New(nullptr);
        data->set_pointerPress(a);
        // Setting the same target again is no change, so a is not recorded as its own predecessor
        // and lastPress stays null.
        data->set_pointerPress(a);
        EXPECT_EQ(data->lastPress, nullptr);
        // Releasing the press moves the old target into lastPress.
        data->set_pointerPress(nullptr);
        EXPECT_EQ(data->lastPress, a);
        data->position = VE::Vector2{4, 4};
        // A position that was set directly does not make the pointer count as moving; no delta has
        // been given here.
        EXPECT_FALSE(data->IsPointerMoving());

        ES::RaycastResult empty{};
        EXPECT_FALSE(empty.get_isValid());
        EXPECT_EQ(VE::UI::Utf8(empty.ToString()), "");
        empty.Clear();
        // A cleared hit has a world normal pointing up, not a zero vector.
        EXPECT_EQ(empty.worldNormal.y, 1.0f);

        XentraListRef<ES::RaycastResult> hits{xentra_list_new(xentra_list_class_get(XentraClassOf<ES::RaycastResult>::Get()), 0)};
        ES::RaycastResult first{};
        first.m_GameObject = a;
        first.module = module;
        // Copied from the first hit and then given b, so the two differ only in the object hit.
        ES::RaycastResult second = first;
        second.m_GameObject = b;
        hits.Add(first);
        hits.Add(second);
        EXPECT_TRUE(hits.At(0).get_isValid());
        // The list still holds the hit on a, but its object is gone: the hit turns invalid in
        // place and the search passes on to b.
        VE::Object::DestroyImmediate(a);
        EXPECT_FALSE(hits.At(0).get_isValid());
        EXPECT_EQ(ES::BaseInputModule::FindFirstRaycast(hits).m_GameObject, b);
    });
}

// Scripts make pointer data with its event system and reach its state
// through properties of the fields' names.
TEST_F(EventSystemTest, PointerDataIsMadeWithItsSystemAndReadThroughProperties)
{
    VE::GameObject* holder = NewUIObject("events");
    auto* system = static_cast<ES::EventSystem*>(AddScript(holder, UIClass("VelmoEngine.EventSystems", "EventSystem")));
    XentraClass* klass = UIClass("VelmoEngine.EventSystems", "PointerEventData");
    Managed([&] {
        // Allocates the object without running a constructor, so the constructor is found by its
        // argument count and invoked separately, as a script's "new" would do in one step.
        auto* data = static_cast<ES::PointerEventData*>(xentra_object_new(klass));
        const XentraMethod* ctor = klass->FindMethod(".ctor", 1);
        ASSERT_NE(nullptr, ctor);
        void* ctorArgs[] = {system};
        XentraException* raised = nullptr;
        xentra_runtime_invoke(ctor, data, ctorArgs, &raised);
        ASSERT_EQ(nullptr, raised);
        EXPECT_EQ(system, data->m_EventSystem);
        // The checks from here on cover what the constructor sets up: a hover list, a pointer id
        // of -1, and the drag threshold switched on.
        EXPECT_TRUE(data->hovered) << "the hover list is made";
        EXPECT_EQ(-1, data->pointerId);
        EXPECT_TRUE(data->useDragThreshold);

        VE::Vector2 position{3, 4};
        // The vector is passed by address, as value-type arguments are.
        void* setArgs[] = {&position};
        xentra_runtime_invoke(klass->FindMethod("set_position", 1), data, setArgs, &raised);
        ASSERT_EQ(nullptr, raised);
        EXPECT_EQ(3, data->position.x);
        // Written directly to the field and read back through the registered getter, the reverse
        // of the position check above.
        data->clickCount = 2;
        XentraObject* count = xentra_runtime_invoke(klass->FindMethod("get_clickCount", 0), data, nullptr, &raised);
        ASSERT_TRUE(count);
        EXPECT_EQ(2, *static_cast<int32_t*>(xentra_object_unbox(count)));
        // These properties are only looked up, not called: a getter without arguments and a setter
        // with one must be registered under each name.
        for (const char* property : {"pointerEnter", "lastPress", "rawPointerPress", "pointerDrag", "pointerCurrentRaycast",
                                     "pointerPressRaycast", "eligibleForClick", "pointerId", "delta", "pressPosition", "worldPosition",
                                     "worldNormal", "clickTime", "scrollDelta", "useDragThreshold", "dragging", "button"})
        {
            EXPECT_TRUE(klass->FindMethod((std::string("get_") + property).c_str(), 0)) << property;
            EXPECT_TRUE(klass->FindMethod((std::string("set_") + property).c_str(), 1)) << property;
        }
    });
}

// A derived input sits on the object before the module does, yet the module's default is an input
// of exactly the base class.
TEST_F(EventSystemTest, TheDefaultInputIsAPlainBaseInputOfTheModulesObject)
{
    VE::GameObject* holder = NewUIObject("events");
    AddEventSystem(holder);
    AddScript(holder, TestClass("DerivedInput"));
    Module* module = AddModule(holder, "module");
    Managed([&] {
        ES::BaseInput* input = module->get_input();
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(input->GetClass(), XentraClassOf<ES::BaseInput>::Get());
        // The second request returns the same component, so asking repeatedly does not pile up
        // inputs on the object.
        EXPECT_EQ(module->get_input(), input);
        ES::BaseInput* derived = VE::Generic::GetComponent<DerivedInput>(holder);
        // An override wins even after the default has been made, and this is the way to have a
        // derived input used.
        module->m_InputOverride = derived;
        EXPECT_EQ(module->get_input(), derived);
    });
}
} // namespace

}  // namespace event_system_tests
