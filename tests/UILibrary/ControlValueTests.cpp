// The selectables' stored settings and the event trigger.

#include <string>
#include <vector>

#include "Managed/VelmoEngine.UI/EventSystems/EventTrigger.h"
#include "Managed/VelmoEngine.UI/UI/Controls/SelectableValueTypes.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "tests/UILibrary/UILibraryFixture.h"

namespace control_value_tests
{

namespace
{
namespace VE = VelmoEngine;
namespace ES = VelmoEngine::EventSystems;
using VE::UI::ColorBlock;
using VE::UI::Navigation;

ES::EventTrigger* s_Trigger = nullptr;

// Callbacks that journal and change the trigger's entries.
class TriggerListeners : public XentraObject
{
public:
    static ES::EventTrigger::Entry* NewEntry(ES::EventTriggerType kind, const char* method)
    {
        auto* entry = static_cast<ES::EventTrigger::Entry*>(VE::Events::NewInitialized(XentraClassOf<ES::EventTrigger::Entry>::Get()));
        entry->eventID = kind;
        XentraClass* self = XentraClassOf<TriggerListeners>::Get();
        entry->callback->AddListener(static_cast<VE::Events::EventCallbackT<XentraObject*>*>(
            xentra_delegate_new(XentraClassOf<VE::Events::EventCallbackT<XentraObject*> >::Get(), nullptr, self->FindMethod(method, 1))));
        return entry;
    }
    static void First(XentraObject*) { UIJournal().push_back("first"); }
    static void Second(XentraObject*) { UIJournal().push_back("second"); }
    static void Grow(XentraObject*)
    {
        UIJournal().push_back("grow");
        s_Trigger->get_triggers().Add(NewEntry(ES::EventTriggerType::PointerClick, "Second"));
    }
    static void Shrink(XentraObject*)
    {
        UIJournal().push_back("shrink");
        XentraList* raw = s_Trigger->get_triggers().Get();
        raw->size = 0;
        ++raw->version;
    }
};

void RegisterTriggerTestClasses(XentraImage* image)
{
    XentraClassBuilder<TriggerListeners, XentraObject>(image, "UITests", "TriggerListeners")
        .Method("First", &TriggerListeners::First)
        .Method("Second", &TriggerListeners::Second)
        .Method("Grow", &TriggerListeners::Grow)
        .Method("Shrink", &TriggerListeners::Shrink);
}

const bool s_Registered = (UILibraryTest::AddTestClasses(&RegisterTriggerTestClasses), true);

class ControlValueTest : public UILibraryTest
{
};

TEST_F(ControlValueTest, ColourBlocksCompareColoursWithinTheToleranceAndFloatsExactly)
{
    const ColorBlock base = ColorBlock::get_defaultColorBlock();
    EXPECT_NEAR(base.m_HighlightedColor.r, 0.96078f, 1e-5f);
    EXPECT_NEAR(base.m_DisabledColor.a, 0.50196f, 1e-5f);
    ColorBlock nearly = base;
    nearly.m_PressedColor.r += 1e-6f;
    EXPECT_TRUE(ColorBlock::op_Equality(base, nearly));
    ColorBlock slower = base;
    slower.m_FadeDuration += 1e-6f;
    EXPECT_TRUE(ColorBlock::op_Inequality(base, slower));
    Managed([&] {
        EXPECT_FALSE(base.EqualsObject(nullptr));
        EXPECT_FALSE(base.EqualsObject(xentra_string_new("ColorBlock")));
        ColorBlock copy = base;
        EXPECT_TRUE(base.EqualsObject(xentra_value_box(XentraClassOf<ColorBlock>::Get(), &copy)));
    });
}

TEST_F(ControlValueTest, ADestroyedNavigationTargetEqualsNone)
{
    VE::GameObject* target = NewUIObject("target");
    Managed([&] {
        Navigation withTarget = Navigation::get_defaultNavigation();
        withTarget.m_SelectOnUp = target;
        EXPECT_FALSE(withTarget.Equals(Navigation::get_defaultNavigation()));
        VE::Object::DestroyImmediate(target);
        EXPECT_TRUE(withTarget.Equals(Navigation::get_defaultNavigation()));
        Navigation other = Navigation::get_defaultNavigation();
        other.m_Mode = Navigation::Mode::Explicit;
        EXPECT_FALSE(other.Equals(Navigation::get_defaultNavigation()));
    });
}

TEST_F(ControlValueTest, TheTriggerRunsTheEntriesOfTheKindInOrder)
{
    (void)TestClass("TriggerListeners");
    VE::GameObject* holder = NewUIObject("trigger");
    s_Trigger = static_cast<ES::EventTrigger*>(AddScript(holder, UIClass("VelmoEngine.EventSystems", "EventTrigger")));
    Managed([&] {
        ES::PointerEventData* data = ES::PointerEventData::New(nullptr);
        s_Trigger->OnPointerClick(data); // no entries yet
        auto* plain = static_cast<ES::EventTrigger::Entry*>(VE::Events::NewInitialized(XentraClassOf<ES::EventTrigger::Entry>::Get()));
        EXPECT_EQ(plain->eventID, ES::EventTriggerType::PointerClick);
        ASSERT_NE(plain->callback, nullptr);
        XentraListRef<ES::EventTrigger::Entry*> entries = s_Trigger->get_triggers();
        entries.Add(TriggerListeners::NewEntry(ES::EventTriggerType::PointerClick, "First"));
        entries.Add(TriggerListeners::NewEntry(ES::EventTriggerType::PointerDown, "Second"));
        entries.Add(TriggerListeners::NewEntry(ES::EventTriggerType::PointerClick, "Grow"));
        s_Trigger->OnPointerClick(data);
        UIJournal().push_back("--");
        s_Trigger->OnPointerClick(data);
        UIJournal().push_back("--");
        // Emptying the list from a callback ends the walk there.
        entries.Add(TriggerListeners::NewEntry(ES::EventTriggerType::Submit, "Shrink"));
        entries.Add(TriggerListeners::NewEntry(ES::EventTriggerType::Submit, "First"));
        s_Trigger->OnSubmit(data);
    });
    const std::vector<std::string> expected = {"first", "grow", "--", "first", "grow", "second", "--", "shrink"};
    EXPECT_EQ(UIJournal(), expected);
    s_Trigger = nullptr;
}
} // namespace

}  // namespace control_value_tests
