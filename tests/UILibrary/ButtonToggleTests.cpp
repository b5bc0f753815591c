// The button's click and submit, and toggles alone and in groups: which
// presses count, the order in which a group's members report, switching
// off the last member, and moving a member between groups.

#include <string>
#include <vector>

#include "Managed/VelmoEngine.UI/EventSystems/EventData.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Button.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Toggle.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/Image.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/UIModule.h"
#include "Managed/VelmoEngine/Events.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "tests/UILibrary/UILibraryFixture.h"

namespace button_toggle_tests
{

namespace
{
namespace VE = VelmoEngine;
namespace ES = VelmoEngine::EventSystems;
using VE::UI::Button;
using VE::UI::Toggle;
using VE::UI::ToggleGroup;

Button* s_Button = nullptr;

class ControlLog : public XentraObject
{
public:
    int32_t id = 0;
    void Changed(bool on) { UIJournal().push_back(std::to_string(id) + (on ? " on" : " off")); }
    static void Clicked() { UIJournal().push_back("click"); }
    static void ClickedAndLocked()
    {
        UIJournal().push_back("click");
        s_Button->set_interactable(false);
    }
};

void RegisterButtonToggleTestClasses(XentraImage* image)
{
    XentraClassBuilder<ControlLog, XentraObject>(image, "UITests", "ControlLog")
        .Field("id", &ControlLog::id)
        .Method("Changed", &ControlLog::Changed)
        .Method("Clicked", &ControlLog::Clicked)
        .Method("ClickedAndLocked", &ControlLog::ClickedAndLocked);
}

const bool s_Registered = (UILibraryTest::AddTestClasses(&RegisterButtonToggleTestClasses), true);

class ButtonToggleTest : public UILibraryTest
{
protected:
    void TearDown() override
    {
        s_Button = nullptr;
        UILibraryTest::TearDown();
    }
    static ES::PointerEventData* Press(ES::InputButton button)
    {
        ES::PointerEventData* data = ES::PointerEventData::New(nullptr);
        data->button = button;
        return data;
    }
    Button* NewButton(const char* listener)
    {
        auto* button = static_cast<Button*>(AddScript(NewUIObject("button"), UIClass("VelmoEngine.UI", "Button")));
        Managed([&] {
            button->get_onClick()->AddListener(static_cast<VE::Events::EventCallback*>(xentra_delegate_new(
                XentraClassOf<VE::Events::EventCallback>::Get(), nullptr, XentraClassOf<ControlLog>::Get()->FindMethod(listener, 0))));
        });
        return button;
    }
    // A toggle whose changes journal "<id> on" or "<id> off".
    Toggle* NewToggle(int32_t id, ToggleGroup* group)
    {
        auto* toggle = static_cast<Toggle*>(AddScript(NewUIObject("toggle"), UIClass("VelmoEngine.UI", "Toggle")));
        Managed([&] {
            auto* log = static_cast<ControlLog*>(VE::Events::NewInitialized(XentraClassOf<ControlLog>::Get()));
            log->id = id;
            toggle->onValueChanged->AddListener(static_cast<VE::Events::EventCallbackT<bool>*>(xentra_delegate_new(
                XentraClassOf<VE::Events::EventCallbackT<bool> >::Get(), log, XentraClassOf<ControlLog>::Get()->FindMethod("Changed", 1))));
            toggle->set_group(group);
        });
        return toggle;
    }
    ToggleGroup* NewGroup()
    {
        return static_cast<ToggleGroup*>(AddScript(NewUIObject("group"), UIClass("VelmoEngine.UI", "ToggleGroup")));
    }
};
} // namespace

// Only a left click on an interactable button clicks; a submit clicks too,
// and its pressed look lasts until the unscaled frame times reach the fade.
TEST_F(ButtonToggleTest, ALeftClickOrSubmitClicksAndTheSubmittedLookWaitsOutTheFade)
{
    Button* button = NewButton("Clicked");
    Managed([&] {
        button->OnPointerClick(Press(ES::InputButton::Right));
        button->OnPointerClick(Press(ES::InputButton::Middle));
    });
    EXPECT_TRUE(UIJournal().empty()) << "other buttons raise nothing";
    Managed([&] { button->OnPointerClick(Press(ES::InputButton::Left)); });
    EXPECT_EQ((std::vector<std::string>{"click"}), UIJournal());
    Managed([&] {
        button->set_interactable(false);
        button->OnPointerClick(Press(ES::InputButton::Left));
        button->OnSubmit(Press(ES::InputButton::Left));
        button->set_interactable(true);
        button->OnSubmit(Press(ES::InputButton::Left));
    });
    EXPECT_EQ((std::vector<std::string>{"click", "click"}), UIJournal()) << "a locked button takes neither";

    VE::UI::OnFinishSubmit* wait = nullptr;
    Managed([&] {
        wait = xentra_new<VE::UI::OnFinishSubmit>();
        wait->button = button;
    });
    AdvanceTime(0.04);
    std::vector<bool> steps;
    for (int i = 0; i < 5; ++i)
    {
        AdvanceTime(0.04);
        Managed([&] { steps.push_back(wait->MoveNext()); });
    }
    // The default fade is 0.1 s: 0.04, 0.08 and 0.12 are added before a
    // frame each, then the state of the moment is shown.
    EXPECT_EQ((std::vector<bool>{true, true, true, false, false}), steps);
}

// A listener that locks the button during its submit keeps the pressed look
// and its wait from starting: the tint stays the locked one (the wait would
// end on the stored normal state).
TEST_F(ButtonToggleTest, ASubmitWhoseListenerLocksTheButtonKeepsTheLockedLook)
{
    s_Button = NewButton("ClickedAndLocked");
    VE::GameObject* targetObject = NewUIObject("target");
    AddComponents(*static_cast<::GameObject*>(targetObject->m_NativeObject), TypeOf<UI::CanvasRenderer>(), nullptr);
    auto* target = static_cast<VE::UI::Image*>(AddScript(targetObject, UIClass("VelmoEngine.UI", "Image")));
    Managed([&] {
        VE::UI::ColorBlock colors = s_Button->get_colors();
        colors.m_FadeDuration = 0;
        s_Button->set_colors(colors);
        s_Button->set_targetGraphic(target);
        s_Button->OnSubmit(Press(ES::InputButton::Left));
        s_Button->OnSubmit(Press(ES::InputButton::Left));
    });
    EXPECT_EQ((std::vector<std::string>{"click"}), UIJournal());
    Managed([&] {
        const VE::Color shown = target->get_canvasRenderer()->GetColor();
        const VE::Color locked = s_Button->get_colors().m_DisabledColor;
        EXPECT_FLOAT_EQ(locked.r, shown.r);
        EXPECT_FLOAT_EQ(locked.a, shown.a);
    });
}

TEST_F(ButtonToggleTest, AGroupKeepsOneMemberOnAndTheOthersReportOffFirst)
{
    ToggleGroup* group = NewGroup();
    Toggle* t0 = NewToggle(0, group);
    Toggle* t1 = NewToggle(1, group);
    Toggle* t2 = NewToggle(2, group);
    Managed([&] {
        t0->set_isOn(true);
        t2->OnPointerClick(Press(ES::InputButton::Right));
        t1->OnPointerClick(Press(ES::InputButton::Left));
    });
    EXPECT_EQ((std::vector<std::string>{"0 on", "0 off", "1 on"}), UIJournal()) << "a right click does nothing";
    UIJournal().clear();
    Managed([&] {
        t1->set_isOn(true);
        t1->set_isOn(false);
    });
    EXPECT_TRUE(t1->get_isOn()) << "the last member on stays on";
    EXPECT_EQ((std::vector<std::string>{"1 on"}), UIJournal()) << "and reports it; the same value reports nothing";
    UIJournal().clear();

    // The members on are found as the walk goes, not when it is asked for.
    XentraIEnumerator* walk = nullptr;
    Managed([&] {
        walk = group->ActiveToggles();
        t2->set_isOn(true);
        ASSERT_TRUE(walk->MoveNext());
        EXPECT_EQ(t2, walk->get_Current());
        EXPECT_FALSE(walk->MoveNext());
        group->SetAllTogglesOff();
    });
    EXPECT_EQ((std::vector<std::string>{"1 off", "2 on", "2 off"}), UIJournal());
    EXPECT_FALSE(group->get_allowSwitchOff()) << "switching all off keeps the setting";
    Managed([&] { EXPECT_FALSE(group->AnyTogglesOn()); });
}

// A member that is on moves into another group: there the others switch off,
// and the old group no longer lists it. A toggle that is not a member cannot
// be reported on.
TEST_F(ButtonToggleTest, AToggleMovedIntoAnotherGroupSwitchesItsNewMembersOff)
{
    ToggleGroup* first = NewGroup();
    ToggleGroup* second = NewGroup();
    Toggle* moving = NewToggle(0, first);
    NewToggle(1, first);
    Toggle* resident = NewToggle(2, second);
    Managed([&] {
        moving->set_isOn(true);
        resident->set_isOn(true);
    });
    UIJournal().clear();
    Managed([&] { moving->set_group(second); });
    EXPECT_EQ((std::vector<std::string>{"2 off"}), UIJournal());
    EXPECT_EQ(1, first->m_Toggles.Count());
    EXPECT_EQ(2, second->m_Toggles.Count());
    EXPECT_EQ("System.ArgumentException", ExceptionClassName(RunAsInternalCall([&] { first->NotifyToggleOn(moving); })));
    Managed([&] {
        moving->set_enabled(false);
        EXPECT_EQ(1, second->m_Toggles.Count()) << "a disabled toggle leaves the list";
        EXPECT_EQ(second, moving->get_group()) << "and keeps its group";
        resident->set_isOn(true);
        moving->set_enabled(true);
    });
    EXPECT_EQ(2, second->m_Toggles.Count());
    EXPECT_TRUE(moving->get_isOn()) << "re-enabled on, it switches nobody off";
    EXPECT_TRUE(resident->get_isOn());
}

}  // namespace button_toggle_tests
