// The selectables' stored settings and events, and the event trigger.

#include <functional>
#include <string>
#include <vector>

#include "Managed/VelmoEngine.UI/EventSystems/EventTrigger.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Button.h"
#include "Managed/VelmoEngine.UI/UI/Controls/InputField.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Scrollbar.h"
#include "Managed/VelmoEngine.UI/UI/Controls/SelectableValueTypes.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Slider.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Toggle.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/Image.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/Text.h"
#include "Managed/VelmoEngine/Events.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "tests/UILibrary/UILibraryFixture.h"

namespace control_value_tests
{

namespace
{
namespace VE = VelmoEngine;
namespace ES = VelmoEngine::EventSystems;
using VE::UI::ColorBlock;
using VE::UI::Navigation;

// Exercises the stored settings and events of the UI controls and the event trigger, partly
// through the runtime's property accessors, as a script would, and partly by direct calls. Test
// classes are registered during static initialization, so that delegates and stored listeners can
// find their methods by name. Callbacks write to the shared journal, which the tests compare with
// an expected order. This pointer lets the static callbacks reach the trigger under test; the test
// that runs them sets it before the first event and clears it at the end.
ES::EventTrigger* s_Trigger = nullptr;

// Callbacks that journal and change the trigger's entries.
class TriggerListeners : public XentraObject
{
public:
    // Builds an entry for the event kind whose callback runs one of the static methods below. The
    // method is looked up by name with one parameter, so it has to be registered under that name
    // in RegisterTriggerTestClasses.
    static ES::EventTrigger::Entry* NewEntry(ES::EventTriggerType kind, const char* method)
    {
        auto* entry = static_cast<ES::EventTrigger::Entry*>(VE::Events::NewInitialized(XentraClassOf<ES::EventTrigger::Entry>::Get()));
        entry->eventID = kind;
        XentraClass* self = XentraClassOf<TriggerListeners>::Get();
        // The delegate gets a null target because the methods are static.
        entry->callback->AddListener(static_cast<VE::Events::EventCallbackT<XentraObject*>*>(
            xentra_delegate_new(XentraClassOf<VE::Events::EventCallbackT<XentraObject*> >::Get(), nullptr, self->FindMethod(method, 1))));
        return entry;
    }
    static void First(XentraObject*) { UIJournal().push_back("first"); }
    static void Second(XentraObject*) { UIJournal().push_back("second"); }
    // Appends to the list while the trigger is walking it, to show that an entry added during an
    // event waits for the next one.
    static void Grow(XentraObject*)
    {
        UIJournal().push_back("grow");
        s_Trigger->get_triggers().Add(NewEntry(ES::EventTriggerType::PointerClick, "Second"));
    }
    static void Shrink(XentraObject*)
    {
        UIJournal().push_back("shrink");
        // Empties the list through its raw fields: the size drops to zero and the version rises to
        // mark the change, while the array behind it stays as it was.
        XentraList* raw = s_Trigger->get_triggers().Get();
        raw->size = 0;
        ++raw->version;
    }
};

// A component whose method stored entries name: it takes the event data.
class TriggerTarget : public VE::MonoBehaviour
{
public:
    // The journal text tells a call with data from one with null, so a listener that is reached
    // but loses its argument still fails the test.
    void Hit(ES::BaseEventData* data) { UIJournal().push_back(data ? "hit with data" : "hit"); }
};

// The strings given here are the ones NewEntry, TestClass and the stored listener look up; a
// renamed method must change in those places too.
void RegisterTriggerTestClasses(XentraImage* image)
{
    XentraClassBuilder<TriggerTarget, VE::MonoBehaviour>(image, "UITests", "TriggerTarget").Method("Hit", &TriggerTarget::Hit);
    XentraClassBuilder<TriggerListeners, XentraObject>(image, "UITests", "TriggerListeners")
        .Method("First", &TriggerListeners::First)
        .Method("Second", &TriggerListeners::Second)
        .Method("Grow", &TriggerListeners::Grow)
        .Method("Shrink", &TriggerListeners::Shrink);
}

// The comma expression runs the registration while the program's static objects are set up, before
// a test starts, and leaves true as the value of the constant.
const bool s_Registered = (UILibraryTest::AddTestClasses(&RegisterTriggerTestClasses), true);

class ControlValueTest : public UILibraryTest
{
protected:
    // Writes the property through its setter as a script does, then reads
    // it back through its getter: the boxed result.
    static XentraObject* RoundTrip(XentraClass* klass, void* self, const char* property, void* value)
    {
        // The accessors follow the set_ and get_ naming of properties: "maxSize" becomes
        // set_maxSize and get_maxSize.
        const std::string setter = std::string("set_") + property;
        const std::string getter = std::string("get_") + property;
        const XentraMethod* set = klass->FindMethod(setter.c_str(), 1);
        const XentraMethod* get = klass->FindMethod(getter.c_str(), 0);
        // A missing accessor fails the test under the property's name, and the early return keeps
        // the null method from being invoked.
        EXPECT_TRUE(set && get) << property;
        if (!set || !get)
            return nullptr;
        // The invoke call takes a pointer to the data for a value type and the object itself for a
        // reference type, which is why callers pass &size but name or target directly.
        void* args[1] = {value};
        XentraException* raised = nullptr;
        xentra_runtime_invoke(set, self, args, &raised);
        // The getter is skipped when the setter raised, so the first exception is the one
        // reported.
        XentraObject* read = raised ? nullptr : xentra_runtime_invoke(get, self, nullptr, &raised);
        EXPECT_EQ(nullptr, raised) << property;
        return read;
    }
    template<class T>
    static T Unboxed(XentraObject* boxed)
    {
        // A failed round trip gives null here and turns into a default value, so the caller's
        // comparison fails instead of reading through a null pointer.
        return boxed ? *static_cast<T*>(xentra_object_unbox(boxed)) : T{};
    }
};

// The stored settings' plain properties, as scripts reach them.
TEST_F(ControlValueTest, TheStoredSettingsReadAndWriteThroughTheirProperties)
{
    Managed([&] {
        ColorBlock block = ColorBlock::get_defaultColorBlock();
        XentraClass* blockClass = UIClass("VelmoEngine.UI", "ColorBlock");
        const char* colours[] = {"normalColor", "highlightedColor", "pressedColor", "disabledColor"};
        // Runs parallel to the names above: entry i is the field that property i must write.
        VE::Color* fields[] = {&block.m_NormalColor, &block.m_HighlightedColor, &block.m_PressedColor, &block.m_DisabledColor};
        for (int i = 0; i < 4; ++i)
        {
            // The red parts are about 0.1, 0.2, 0.3 and 0.4, so a property wired to a neighbour's
            // field shows up as a wrong value.
            VE::Color c{0.1f * static_cast<float>(i + 1), 0.5f, 0.25f, 1};
            EXPECT_EQ(c.r, Unboxed<VE::Color>(RoundTrip(blockClass, &block, colours[i], &c)).r) << colours[i];
            // The accessors run on the local struct itself, not on a boxed copy, so the write must
            // be visible in its field.
            EXPECT_EQ(c.r, fields[i]->r) << colours[i];
        }
        float multiplier = 3, fade = 0.4f;
        EXPECT_EQ(3.0f, Unboxed<float>(RoundTrip(blockClass, &block, "colorMultiplier", &multiplier)));
        EXPECT_EQ(0.4f, Unboxed<float>(RoundTrip(blockClass, &block, "fadeDuration", &fade)));
        EXPECT_EQ(0.4f, block.m_FadeDuration);

        Navigation navigation = Navigation::get_defaultNavigation();
        XentraClass* navigationClass = UIClass("VelmoEngine.UI", "Navigation");
        // An enumeration crosses the invoke call as its underlying 32-bit integer.
        int32_t mode = static_cast<int32_t>(Navigation::Mode::Explicit);
        EXPECT_EQ(mode, Unboxed<int32_t>(RoundTrip(navigationClass, &navigation, "mode", &mode)));
        VE::GameObject* target = NewUIObject("target");
        // References come back unboxed, so the test compares identity: the getter must return the
        // very object that was set.
        for (const char* side : {"selectOnUp", "selectOnDown", "selectOnLeft", "selectOnRight"})
            EXPECT_EQ(target, RoundTrip(navigationClass, &navigation, side, target)) << side;
        EXPECT_EQ(target, navigation.m_SelectOnRight);

        auto* triggers = static_cast<VE::UI::AnimationTriggers*>(VE::Events::NewInitialized(XentraClassOf<VE::UI::AnimationTriggers>::Get()));
        // One string object serves the four triggers, and the pointer comparison below shows that
        // it is stored as it is.
        XentraString* name = xentra_string_new("Poke");
        for (const char* trigger : {"normalTrigger", "highlightedTrigger", "pressedTrigger", "disabledTrigger"})
            EXPECT_EQ(name, RoundTrip(XentraClassOf<VE::UI::AnimationTriggers>::Get(), triggers, trigger, name)) << trigger;
        EXPECT_EQ(name, triggers->m_DisabledTrigger);

        VE::UI::FontData* font = VE::UI::FontData::get_defaultFontData();
        XentraClass* fontClass = UIClass("VelmoEngine.UI", "FontData");
        int32_t size = 300;
        float spacing = 1.5f;
        bool on = true;
        EXPECT_EQ(300, Unboxed<int32_t>(RoundTrip(fontClass, font, "maxSize", &size)));
        EXPECT_EQ(1.5f, Unboxed<float>(RoundTrip(fontClass, font, "lineSpacing", &spacing)));
        EXPECT_TRUE(Unboxed<bool>(RoundTrip(fontClass, font, "bestFit", &on)));
        // FontData is a class here and not a struct, so the setter works on the object behind the
        // pointer.
        EXPECT_EQ(300, font->m_MaxSize);
    });
}

// The selectable's pointer and selection flags and the input field's
// mobile-input setting, as scripts reach them.
TEST_F(ControlValueTest, TheSelectableFlagsAndTheMobileInputSettingReadAndWriteThroughTheirProperties)
{
    auto* button = static_cast<VE::UI::Button*>(AddScript(NewUIObject("button"), UIClass("VelmoEngine.UI", "Button")));
    auto* field = static_cast<VE::UI::InputField*>(AddScript(NewUIObject("field"), UIClass("VelmoEngine.UI", "InputField")));
    Managed([&] {
        // The flags are looked up on the base class Selectable and invoked on a Button.
        XentraClass* selectable = UIClass("VelmoEngine.UI", "Selectable");
        for (const char* flag : {"isPointerInside", "isPointerDown", "hasSelection"})
        {
            bool on = true;
            EXPECT_TRUE(Unboxed<bool>(RoundTrip(selectable, button, flag, &on))) << flag;
        }
        EXPECT_TRUE(button->m_IsPointerInside && button->m_IsPointerDown && button->m_HasSelection);
        bool hide = true;
        // The returned value is left aside; the stored field checked below is what the setter has
        // to change.
        RoundTrip(UIClass("VelmoEngine.UI", "InputField"), field, "shouldHideMobileInput", &hide);
        EXPECT_TRUE(field->m_HideMobileInput);
    });
}

// A target graphic destroyed before the selectable wakes counts as none: the
// object's own graphic takes its place.
TEST_F(ControlValueTest, AwakeReplacesADestroyedTargetGraphicWithTheObjectsOwnGraphic)
{
    auto newImage = [&](VE::GameObject* object) {
        // The renderer is added by hand before the image, which draws through it.
        AddComponents(*static_cast<::GameObject*>(object->m_NativeObject), TypeOf<UI::CanvasRenderer>(), nullptr);
        return static_cast<VE::UI::Image*>(AddScript(object, UIClass("VelmoEngine.UI", "Image")));
    };
    VE::GameObject* targetObject = NewUIObject("target");
    VE::UI::Image* target = newImage(targetObject);
    VE::GameObject* buttonObject = NewUIObject("button");
    VE::UI::Image* own = newImage(buttonObject);
    auto* button = static_cast<VE::UI::Button*>(AddScript(buttonObject, UIClass("VelmoEngine.UI", "Button")));
    Managed([&] {
        button->set_targetGraphic(target);
        // Destroying the object leaves the managed wrapper of its image in place, so the button
        // still holds a pointer that is not null but counts as none.
        VE::Object::DestroyImmediate(targetObject);
        // Awake is called by hand after the destruction, since this order is the point of the
        // test: target set, target destroyed, then the choice of a graphic.
        button->Awake();
    });
    EXPECT_EQ(static_cast<VE::UI::Graphic*>(own), button->get_targetGraphic());
}

TEST_F(ControlValueTest, ColourBlocksCompareColoursWithinTheToleranceAndFloatsExactly)
{
    const ColorBlock base = ColorBlock::get_defaultColorBlock();
    // The defaults are byte colours divided by 255: 245 / 255 is about 0.96078 and 128 / 255 about
    // 0.50196.
    EXPECT_NEAR(base.m_HighlightedColor.r, 0.96078f, 1e-5f);
    EXPECT_NEAR(base.m_DisabledColor.a, 0.50196f, 1e-5f);
    ColorBlock nearly = base;
    // The same step of 1e-6 is used twice: in a colour it stays within the tolerance, in the fade
    // duration below it already makes the blocks differ.
    nearly.m_PressedColor.r += 1e-6f;
    EXPECT_TRUE(ColorBlock::op_Equality(base, nearly));
    ColorBlock slower = base;
    slower.m_FadeDuration += 1e-6f;
    EXPECT_TRUE(ColorBlock::op_Inequality(base, slower));
    Managed([&] {
        EXPECT_FALSE(base.EqualsObject(nullptr));
        // An object of another class is unequal even though its text is the struct's name; the
        // boxed copy further down is equal by value.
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
        // Checked while the target is alive, so that the equality after the destruction can only
        // come from the destruction.
        EXPECT_FALSE(withTarget.Equals(Navigation::get_defaultNavigation()));
        VE::Object::DestroyImmediate(target);
        EXPECT_TRUE(withTarget.Equals(Navigation::get_defaultNavigation()));
        Navigation other = Navigation::get_defaultNavigation();
        // With no targets on either side the mode alone has to make the two differ.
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
        // With an empty list the event must pass without a journal entry, so the expected order
        // below starts at the next click.
        s_Trigger->OnPointerClick(data); // no entries yet
        auto* plain = static_cast<ES::EventTrigger::Entry*>(VE::Events::NewInitialized(XentraClassOf<ES::EventTrigger::Entry>::Get()));
        // A new entry listens for pointer clicks and has its callback already in place, which
        // NewEntry relies on when it adds a listener.
        EXPECT_EQ(plain->eventID, ES::EventTriggerType::PointerClick);
        ASSERT_NE(plain->callback, nullptr);
        // This refers to the trigger's own list, so entries added through it later are seen by the
        // trigger without being set again.
        XentraListRef<ES::EventTrigger::Entry*> entries = s_Trigger->get_triggers();
        entries.Add(TriggerListeners::NewEntry(ES::EventTriggerType::PointerClick, "First"));
        entries.Add(TriggerListeners::NewEntry(ES::EventTriggerType::PointerDown, "Second"));
        entries.Add(TriggerListeners::NewEntry(ES::EventTriggerType::PointerClick, "Grow"));
        // The walk runs First, skips the PointerDown entry and runs Grow. Grow appends a click
        // entry for Second as the fourth, which this walk no longer reaches.
        s_Trigger->OnPointerClick(data);
        UIJournal().push_back("--");
        // Now the entry appended by the first click runs after Grow, and Grow appends one more,
        // which leaves five entries in the list.
        s_Trigger->OnPointerClick(data);
        UIJournal().push_back("--");
        // Emptying the list from a callback ends the walk there.
        entries.Add(TriggerListeners::NewEntry(ES::EventTriggerType::Submit, "Shrink"));
        // Sits behind Shrink for the same event kind; its missing "first" in the journal shows
        // that the walk checks the current size as well as the count it started with.
        entries.Add(TriggerListeners::NewEntry(ES::EventTriggerType::Submit, "First"));
        s_Trigger->OnSubmit(data);
    });
    const std::vector<std::string> expected = {"first", "grow", "--", "first", "grow", "second", "--", "shrink"};
    EXPECT_EQ(UIJournal(), expected);
    // The trigger belongs to this test, so the static pointer must not outlive it.
    s_Trigger = nullptr;
}

// An entry stored with the scene names a method taking the event data: the
// entry's event finds it and passes the data on.
TEST_F(ControlValueTest, AStoredEntryCallsAMethodTakingTheEventData)
{
    VE::GameObject* holder = NewUIObject("trigger");
    auto* trigger = static_cast<ES::EventTrigger*>(AddScript(holder, UIClass("VelmoEngine.EventSystems", "EventTrigger")));
    auto* target = static_cast<VE::Object*>(AddScript(holder, TestClass("TriggerTarget")));
    Managed([&] {
        auto* entry = static_cast<ES::EventTrigger::Entry*>(VE::Events::NewInitialized(XentraClassOf<ES::EventTrigger::Entry>::Get()));
        auto* listener = static_cast<VE::Events::PersistentListener*>(
            VE::Events::NewInitialized(XentraClassOf<VE::Events::PersistentListener>::Get()));
        // Fills in what a stored listener needs: the object, the method's name, how the argument
        // is passed and whether the call is on.
        listener->m_TargetObject = target;
        listener->m_Method = xentra_string_new("Hit");
        // In this mode the listener passes on the argument of the event itself instead of a value
        // stored with the entry.
        listener->m_ListenerMode = VE::Events::ListenerMode::EventArguments;
        listener->m_ListenerState = VE::Events::ListenerState::On;
        entry->callback->m_PersistentGroup->m_Entries.Add(listener);
        // The listener was put straight into the stored list, so the event has to be told to build
        // its calls again before it is raised.
        entry->callback->MarkPersistentCallsDirty();
        trigger->get_triggers().Add(entry);
        trigger->OnPointerClick(ES::PointerEventData::New(nullptr));
    });
    EXPECT_EQ((std::vector<std::string>{"hit with data"}), UIJournal());
}

// A script may set a control's event to null: using the control then raises
// the null reference that the event dispatch logs, instead of a crash.
TEST_F(ControlValueTest, AControlWhoseEventWasSetToNullRaisesANullReference)
{
    VE::GameObject* imageObject = NewUIObject("image");
    AddComponents(*static_cast<::GameObject*>(imageObject->m_NativeObject), TypeOf<UI::CanvasRenderer>(), nullptr);
    auto* image = static_cast<VE::UI::Image*>(AddScript(imageObject, UIClass("VelmoEngine.UI", "Image")));
    auto* button = static_cast<VE::UI::Button*>(AddScript(NewUIObject("button"), UIClass("VelmoEngine.UI", "Button")));
    auto* toggle = static_cast<VE::UI::Toggle*>(AddScript(NewUIObject("toggle"), UIClass("VelmoEngine.UI", "Toggle")));
    auto* slider = static_cast<VE::UI::Slider*>(AddScript(NewUIObject("slider"), UIClass("VelmoEngine.UI", "Slider")));
    auto* scrollbar = static_cast<VE::UI::Scrollbar*>(AddScript(NewUIObject("scrollbar"), UIClass("VelmoEngine.UI", "Scrollbar")));
    Managed([&] {
        image->set_onCullStateChanged(nullptr);
        button->set_onClick(nullptr);
        // The toggle's event is a public field, while the other controls go through a setter.
        toggle->onValueChanged = nullptr;
        slider->set_onValueChanged(nullptr);
        scrollbar->set_onValueChanged(nullptr);
    });
    const struct
    {
        const char* control;
        std::function<void()> use;
    } cases[] = {
        {"image", [&] { image->Cull(VE::Rect{0, 0, 0, 0}, false); }},
        {"button", [&] {
             ES::PointerEventData* click = ES::PointerEventData::New(nullptr);
             button->OnPointerClick(click);
         }},
        {"toggle", [&] { toggle->set_isOn(true); }},
        {"slider", [&] { slider->set_value(0.5f); }},
        {"scrollbar", [&] { scrollbar->set_value(0.5f); }},
    };
    // RunAsInternalCall gives back the exception the action raised, and the class name shows that
    // it is the managed null reference.
    for (const auto& c : cases)
        EXPECT_EQ("System.NullReferenceException", ExceptionClassName(RunAsInternalCall(c.use))) << c.control;
}

// A destroyed check graphic counts as none: the toggle switches and tells its
// listeners without a fade.
TEST_F(ControlValueTest, AToggleWhoseCheckGraphicWasDestroyedSwitchesWithoutAFade)
{
    VE::GameObject* checkObject = NewUIObject("check");
    AddComponents(*static_cast<::GameObject*>(checkObject->m_NativeObject), TypeOf<UI::CanvasRenderer>(), nullptr);
    auto* check = static_cast<VE::UI::Image*>(AddScript(checkObject, UIClass("VelmoEngine.UI", "Image")));
    auto* toggle = static_cast<VE::UI::Toggle*>(AddScript(NewUIObject("toggle"), UIClass("VelmoEngine.UI", "Toggle")));
    Managed([&] {
        toggle->graphic = check;
        // Destroys the image alone and leaves its object alive, unlike the tests that destroy the
        // whole object.
        VE::Object::DestroyImmediate(check);
        toggle->set_isOn(true);
    });
    EXPECT_TRUE(toggle->get_isOn());
    // A fade started on the destroyed graphic would log about its coroutine container, so a count
    // of zero shows that none was tried.
    EXPECT_EQ(0, CountLogged("Coroutine container"));
}

// A destroyed target graphic counts as none: tint and sprite-swap transitions
// do nothing, and the control keeps answering pointers.
TEST_F(ControlValueTest, AControlWhoseTargetGraphicWasDestroyedChangesStateWithoutATransition)
{
    for (const auto transition : {VE::UI::Selectable::Transition::ColorTint, VE::UI::Selectable::Transition::SpriteSwap})
    {
        // Each transition gets a target and a button of its own, because the pass destroys the
        // target.
        VE::GameObject* targetObject = NewUIObject("target");
        AddComponents(*static_cast<::GameObject*>(targetObject->m_NativeObject), TypeOf<UI::CanvasRenderer>(), nullptr);
        auto* target = static_cast<VE::UI::Image*>(AddScript(targetObject, UIClass("VelmoEngine.UI", "Image")));
        auto* button = static_cast<VE::UI::Button*>(AddScript(NewUIObject("button"), UIClass("VelmoEngine.UI", "Button")));
        Managed([&] {
            button->set_transition(transition);
            button->set_targetGraphic(target);
            // The transition and target are set while the graphic is alive; from here on the
            // button holds a destroyed one.
            VE::Object::DestroyImmediate(targetObject);
        });
        XentraException* raised = RunAsInternalCall([&] {
            ES::PointerEventData* data = ES::PointerEventData::New(nullptr);
            button->OnPointerEnter(data);
            button->OnPointerDown(data);
            // Disabling is part of the sequence because it also has to clear the look of the
            // target graphic.
            button->set_enabled(false);
        });
        EXPECT_EQ(nullptr, raised) << static_cast<int>(transition) << ": " << ExceptionClassName(raised);
        // Disabling the component does not replace the recorded state, so the one left by the
        // pointer press is still there.
        EXPECT_EQ(button->get_currentSelectionState(), VE::UI::Selectable::SelectionState::Pressed) << static_cast<int>(transition);
    }
}
} // namespace

}  // namespace control_value_tests
