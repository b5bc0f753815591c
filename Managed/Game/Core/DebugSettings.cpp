#include "Managed/Game/Core/DebugSettings.h"

#include <cmath>
#include <limits>
#include <string>

#include "Managed/Game/Core/DebugPanel.h"
#include "Managed/Game/Core/OverlayFader.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Button.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Dropdown.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Slider.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Toggle.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/Text.h"
#include "Managed/VelmoEngine.UI/UI/Layout/HorizontalOrVerticalLayoutGroup.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/SceneManagement.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraDictionary.h"
#include "Platform/Xentra/XentraKeptStrings.h"

namespace Game
{
using VelmoEngine::Object;
namespace UI = VelmoEngine::UI;

XentraDictionary* DebugSettings::entries = nullptr;
XentraListRef<XentraString*> DebugSettings::removals;
bool DebugSettings::pushing = false;

namespace
{
const float kUnset = std::numeric_limits<float>::infinity();

DebugPanel* Panel()
{
    DebugPanel* panel = DebugPanel::GetInstance();
    if (!Object::op_Implicit(panel))
        RaiseNullReference();
    return panel;
}

VelmoEngine::GameObject* ObjectOf(VelmoEngine::Component* control)
{
    return Object::op_Implicit(control) ? control->get_gameObject() : nullptr;
}

// Sets a control from the registry's side: its listeners hear the value,
// but the entry does not take it for the player's.
template<class F>
void Push(F&& set)
{
    DebugSettings::pushing = true;
    XentraException* e = CatchManaged(set);
    DebugSettings::pushing = false;
    if (e)
        xentra_raise_exception(e);
}

const char* KindName(DebugSettingKind kind)
{
    switch (kind)
    {
    case DebugSettingKind::Button: return "button";
    case DebugSettingKind::Toggle: return "toggle";
    case DebugSettingKind::Dropdown: return "drop-down";
    case DebugSettingKind::Slider: return "slider";
    case DebugSettingKind::Label: return "label";
    case DebugSettingKind::Section: return "section";
    case DebugSettingKind::Plain: break;
    }
    return "setting";
}
} // namespace

// ---- entries ---------------------------------------------------------------------

void DebugSettingEntry::NoteEvent()
{
    if (DebugSettings::pushing)
        return;
    DebugPanel::MarkChanged();
    eventFrame = DebugPanel::lastChangeFrame;
}

// The window spans the change's frame and the one after it, whether or not
// its refresh ran (a scene change can end the refresh's host first).
bool DebugSettingEntry::ChangedInWindow() const
{
    return DebugSettings::WindowOpen() && eventFrame == DebugPanel::lastChangeFrame &&
           VelmoEngine::Time::get_frameCount() <= DebugPanel::lastChangeFrame + 1;
}

void DebugSettingEntry::ClearControl()
{
    if (Object::op_Implicit(controlObject))
        Object::Destroy(controlObject);
    controlObject = nullptr;
    section = nullptr;
    name = nullptr;
    control = nullptr;
}

VelmoEngine::GameObject* ButtonSetting::CreateControl()
{
    control = Panel()->AddButton(name, NewDelegateOf<ButtonCallback>(this, "OnEvent", 0), section);
    return ObjectOf(control);
}

VelmoEngine::GameObject* ToggleSetting::CreateControl()
{
    control = Panel()->AddToggle(name, NewDelegateOf<ToggleCallback>(this, "OnEvent", 1), value, section);
    return ObjectOf(control);
}

void ToggleSetting::OnEvent(bool v)
{
    NoteEvent();
    value = v;
}

VelmoEngine::GameObject* DropdownSetting::CreateControl()
{
    control = Panel()->AddDropdown(name, options, NewDelegateOf<DropdownCallback>(this, "OnEvent", 1), value, nullptr);
    return ObjectOf(control);
}

void DropdownSetting::OnEvent(int32_t v)
{
    NoteEvent();
    value = v;
}

VelmoEngine::GameObject* SliderSetting::CreateControl()
{
    control = Panel()->AddSlider(name, NewDelegateOf<SliderCallback>(this, "OnEvent", 1), section, minimum, maximum, value);
    return ObjectOf(control);
}

void SliderSetting::OnEvent(float v)
{
    NoteEvent();
    value = v;
}

VelmoEngine::GameObject* LabelSetting::CreateControl()
{
    UI::Text* label = Panel()->AddLabel(name, text, section);
    control = label;
    label->set_text(text);
    return ObjectOf(control);
}

VelmoEngine::GameObject* SectionSetting::CreateControl()
{
    // The section's own object: its parent holds every section and the
    // panel root, and goes only with the panel.
    UI::VerticalLayoutGroup* made = Panel()->CreateSection(name, name);
    control = made;
    return ObjectOf(control);
}

// ---- the registry ----------------------------------------------------------------

void DebugSettings::Setup()
{
    entries = XentraDictionary::New(0, XentraStringComparer::get_Ordinal());
    removals = NewList<XentraString*>();
}

bool DebugSettings::WindowOpen() { return DebugPanel::changed || DebugPanel::refreshPending; }

void DebugSettings::CloseWindowLater()
{
    if (DebugPanel::changed && DebugSceneSwitcher::IsVisible() && VelmoEngine::Time::get_frameCount() > DebugPanel::lastChangeFrame)
        DebugPanel::ScheduleRefresh(Panel());
}

void DebugSettings::Refresh(DebugSettingEntry* entry, XentraString* section)
{
    entry->section = GetSection(section);
    if (!Object::op_Implicit(entry->controlObject))
        entry->controlObject = entry->CreateControl();
    entry->touchedFrame = DebugPanel::lastChangeFrame;
}

template<class E>
E* DebugSettings::Entry(XentraString* name, XentraString* section, DebugSettingKind kind, bool& made)
{
    if (!name)
        RaiseArgument("DebugSettings: a setting needs a name");
    if (!entries)
        Setup();
    CloseWindowLater();
    XentraObject* found = nullptr;
    made = !entries->TryGetValue(name, &found);
    if (made)
    {
        E* entry = NewObject<E>();
        entry->touchedFrame = DebugPanel::lastChangeFrame;
        entry->section = section;
        entry->name = name;
        return entry;
    }
    DebugSettingEntry* entry = static_cast<DebugSettingEntry*>(found);
    if (!entry || entry->Kind() != kind)
    {
        VelmoEngine::Debug::LogError(("DebugSettings: \"" + Utf8(name) + "\" is already a setting of another kind than a " +
                                      KindName(kind))
                                         .c_str());
        return nullptr;
    }
    Refresh(entry, section);
    return static_cast<E*>(entry);
}

namespace
{
// Callers ask for a label every frame: the log hears of it when it is made
// and when its text changes, not on every ask.
void LogLabel(XentraString* name, XentraString* text)
{
    VelmoEngine::Debug::Log(("DebugSettings: label \"" + Utf8(name) + "\" shows \"" + (text ? Utf8(text) : std::string()) + "\"").c_str());
}

// A new entry's control is made at once with its value; it is registered
// and refreshed like any other after that.
template<class E>
void Register(E* entry, XentraString* section)
{
    // The section first, so that one the registry makes is its own entry
    // (and goes when nobody asks for it), not one the control makes.
    entry->section = DebugSettings::GetSection(section);
    entry->controlObject = entry->CreateControl();
    DebugSettings::entries->Add(entry->name, entry);
    entry->touchedFrame = DebugPanel::lastChangeFrame;
}
} // namespace

bool DebugSettings::Button(XentraString* name, XentraString* section)
{
    if (!DebugSceneSwitcher::IsVisible())
        return false;
    bool made = false;
    ButtonSetting* entry = Entry<ButtonSetting>(name, section, DebugSettingKind::Button, made);
    if (!entry)
        return false;
    if (made)
        Register(entry, section);
    // Once per press: in the frame after it, when the refresh is scheduled.
    return entry->ChangedInWindow() && !DebugPanel::changed;
}

bool DebugSettings::Toggle(XentraString* name, bool value, XentraString* section)
{
    if (!DebugSceneSwitcher::IsVisible())
        return value;
    bool made = false;
    ToggleSetting* entry = Entry<ToggleSetting>(name, section, DebugSettingKind::Toggle, made);
    if (!entry)
        return value;
    if (made)
    {
        entry->value = value;
        Register(entry, section);
    }
    if (value == entry->value || entry->ChangedInWindow())
        return entry->value;
    UI::Toggle* toggle = static_cast<UI::Toggle*>(entry->control);
    if (Object::op_Implicit(toggle))
        Push([&] { toggle->set_isOn(value); });
    entry->value = value;
    return value;
}

int32_t DebugSettings::Dropdown(XentraString* name, XentraListRef<XentraString*> options, int32_t value, XentraString* section)
{
    if (!DebugSceneSwitcher::IsVisible())
        return value;
    bool made = false;
    DropdownSetting* entry = Entry<DropdownSetting>(name, section, DebugSettingKind::Dropdown, made);
    if (!entry)
        return value;
    if (made)
    {
        entry->options = options;
        entry->value = value;
        Register(entry, section);
    }
    if (entry->ChangedInWindow())
        return entry->value;
    if (value == entry->value)
        return value;
    UI::Dropdown* dropdown = static_cast<UI::Dropdown*>(entry->control);
    if (Object::op_Implicit(dropdown))
        Push([&] { dropdown->set_value(value); });
    entry->value = value;
    return value;
}

float DebugSettings::Slider(XentraString* name, float min, float max, float value, XentraString* section)
{
    if (value != kUnset && !DebugSceneSwitcher::IsVisible())
        return value;
    bool made = false;
    SliderSetting* entry = Entry<SliderSetting>(name, section, DebugSettingKind::Slider, made);
    if (!entry)
        return value;
    if (made)
    {
        entry->value = value;
        entry->minimum = min;
        entry->maximum = max;
        Register(entry, section);
        // A first read without a value takes what the slider shows (its
        // range clamps the unset value), not +infinity.
        UI::Slider* shown = static_cast<UI::Slider*>(entry->control);
        if (value == kUnset && Object::op_Implicit(shown))
            entry->value = shown->get_value();
    }
    if (value == kUnset || entry->ChangedInWindow() || value == entry->value)
        return entry->value;
    UI::Slider* slider = static_cast<UI::Slider*>(entry->control);
    if (Object::op_Implicit(slider))
        Push([&] { slider->set_value(value); });
    entry->value = value;
    return value;
}

float DebugSettings::SliderRead(XentraString* name, float min, float max, XentraString* section)
{
    return Slider(name, min, max, kUnset, section);
}

XentraString* DebugSettings::Label(XentraString* name, XentraString* text, XentraString* section)
{
    if (!DebugSceneSwitcher::IsVisible())
        return text;
    bool made = false;
    LabelSetting* entry = Entry<LabelSetting>(name, section, DebugSettingKind::Label, made);
    if (!entry)
        return text;
    if (made)
    {
        entry->text = text;
        Register(entry, section);
        LogLabel(name, text);
    }
    if (entry->ChangedInWindow())
        return entry->text;
    if (!StringEquals(text, entry->text))
    {
        UI::Text* label = static_cast<UI::Text*>(entry->control);
        if (Object::op_Implicit(label))
            label->set_text(text);
        entry->text = text;
        LogLabel(name, text);
    }
    return entry->text;
}

XentraString* DebugSettings::GetSection(XentraString* name)
{
    // A hidden panel makes nothing: the name goes back as it came.
    if (!name || !DebugSceneSwitcher::IsVisible())
        return name;
    if (!entries)
        Setup();
    XentraObject* found = nullptr;
    const bool known = entries->TryGetValue(name, &found) && found;
    // A setting of another kind under the name keeps it; the panel's own
    // section of that name serves.
    if (known && static_cast<DebugSettingEntry*>(found)->Kind() != DebugSettingKind::Section)
        return DebugPanel::GetSectionName(name);
    if (known)
    {
        DebugSettingEntry* section = static_cast<DebugSettingEntry*>(found);
        // A scene change takes the panel and its sections with it.
        if (!Object::op_Implicit(section->controlObject))
            section->controlObject = section->CreateControl();
        section->touchedFrame = DebugPanel::lastChangeFrame;
        return name;
    }
    // A section someone else made on the panel is used as it is; looking
    // must not make one, or the registry's own would never be its entry.
    VelmoEngine::Transform* existing = Panel()->FindExistingSection(name);
    if (Object::op_Implicit(existing))
        return existing->get_name();
    SectionSetting* entry = NewObject<SectionSetting>();
    entry->name = name;
    entry->touchedFrame = DebugPanel::lastChangeFrame;
    entry->controlObject = entry->CreateControl();
    entries->set_Item(name, entry);
    return name;
}

void DebugSettings::EndFrame()
{
    if (!entries)
        Setup();
    for (int32_t i = 0; i < entries->get_Count(); ++i)
    {
        DebugSettingEntry* entry = static_cast<DebugSettingEntry*>(entries->ValueAt(i));
        if (!entry || entry->touchedFrame >= DebugPanel::lastChangeFrame)
            continue;
        entry->ClearControl();
        ListAdd(removals, entries->KeyAt(i));
    }
    if (removals.Count() == 0)
        return;
    // The dictionary keeps no removal of its own: the kept entries go into
    // a new one in their order.
    XentraDictionary* kept = XentraDictionary::New(0, XentraStringComparer::get_Ordinal());
    for (int32_t i = 0; i < entries->get_Count(); ++i)
    {
        bool removed = false;
        for (int32_t r = 0; r < removals.Count() && !removed; ++r)
            removed = StringEquals(removals.At(r), entries->KeyAt(i));
        if (!removed)
            kept->Add(entries->KeyAt(i), entries->ValueAt(i));
    }
    entries = kept;
    ListClear(removals);
}

void DebugSettings::Clear()
{
    if (!entries)
        Setup();
    ListClear(removals);
    entries = XentraDictionary::New(0, XentraStringComparer::get_Ordinal());
}

// ---- the inspection behaviour ----------------------------------------------------

void DebugRoomInspector::Ctor()
{
    fadeColorNames = NewList<XentraString*>();
    for (const char* colour : {"White", "Black", "Default"})
        ListAdd(fadeColorNames, xentra_string_new(colour));
}

float DebugRoomInspector::Flash()
{
    Overlay::ScreenFader* fader = Overlay::ScreenFader::instance;
    if (!Object::op_Implicit(fader))
        return -1.0f;
    if (fadeColor == 1)
        return fader->FadeFromColor(false, VelmoEngine::Color{0.0f, 0.0f, 0.0f, 1.0f});
    if (fadeColor == 2)
        return fader->FadeFromDefault(false);
    return fader->FadeFromWhite(false);
}

void DebugRoomInspector::Update()
{
    if (!DebugSceneSwitcher::IsVisible())
        return;
    XentraString* section = xentra_string_intern("Room");
    fadeColor = DebugSettings::Dropdown(xentra_string_intern("Fade Colour"), fadeColorNames, fadeColor, section);
    if (DebugSettings::Button(xentra_string_intern("Flash"), section))
        Flash();
    if (DebugSettings::Button(xentra_string_intern("Reload"), section))
        DebugSceneSwitcher::ReloadScene();
    if (DebugSettings::Button(xentra_string_intern("Toggle Collectibles"), section))
        DebugSceneSwitcher::ToggleCollectiblesAndReload();
    const std::string room = Utf8(VelmoEngine::SceneManagement::SceneManager::GetActiveScene().get_name());
    if (!roomText || Utf8(roomText) != "Room " + room)
        roomText = xentra_string_new(("Room " + room).c_str());
    DebugSettings::Label(xentra_string_intern("Room Name"), roomText, section);
}

void RegisterDebugSettingsClasses(XentraImage* image)
{
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<DebugSettingEntry, XentraObject>(image, "", "DebugSettingEntry", kXentraTypeAttrPublic | kXentraTypeAttrAbstract)
        .Field("touchedFrame", &DebugSettingEntry::touchedFrame)
        .Field("eventFrame", &DebugSettingEntry::eventFrame)
        .Field("controlObject", &DebugSettingEntry::controlObject)
        .Field("section", &DebugSettingEntry::section)
        .Field("name", &DebugSettingEntry::name)
        .Field("control", &DebugSettingEntry::control);
    XentraClassBuilder<ButtonSetting, DebugSettingEntry>(image, "", "ButtonSetting").Method("OnEvent", &ButtonSetting::OnEvent);
    XentraClassBuilder<ToggleSetting, DebugSettingEntry>(image, "", "ToggleSetting")
        .Field("value", &ToggleSetting::value)
        .Method("OnEvent", &ToggleSetting::OnEvent);
    XentraClassBuilder<DropdownSetting, DebugSettingEntry>(image, "", "DropdownSetting")
        .Field("options", &DropdownSetting::options)
        .Field("value", &DropdownSetting::value)
        .Method("OnEvent", &DropdownSetting::OnEvent);
    XentraClassBuilder<SliderSetting, DebugSettingEntry>(image, "", "SliderSetting")
        .Field("value", &SliderSetting::value)
        .Field("minimum", &SliderSetting::minimum)
        .Field("maximum", &SliderSetting::maximum)
        .Method("OnEvent", &SliderSetting::OnEvent);
    XentraClassBuilder<LabelSetting, DebugSettingEntry>(image, "", "LabelSetting").Field("text", &LabelSetting::text);
    XentraClassBuilder<SectionSetting, DebugSettingEntry>(image, "", "SectionSetting");
    XentraClassBuilder<DebugSettings, XentraObject>(image, "", "DebugSettings")
        .StaticField("entries", &DebugSettings::entries, kXentraFieldPrivate)
        .StaticField("removals", &DebugSettings::removals, kXentraFieldPrivate)
        .StaticField("pushing", &DebugSettings::pushing, kXentraFieldPrivate)
        .Method("Setup", &DebugSettings::Setup)
        .Method("Button", &DebugSettings::Button)
        .Method("Toggle", &DebugSettings::Toggle)
        .Method("Dropdown", &DebugSettings::Dropdown)
        .Method("Slider", &DebugSettings::Slider)
        .Method("SliderRead", &DebugSettings::SliderRead)
        .Method("Label", &DebugSettings::Label)
        .Method("GetSection", &DebugSettings::GetSection)
        .Method("EndFrame", &DebugSettings::EndFrame)
        .Method("Clear", &DebugSettings::Clear);
    XentraClassBuilder<DebugRoomInspector, VelmoEngine::MonoBehaviour>(image, "", "DebugRoomInspector")
        .Field("fadeColor", &DebugRoomInspector::fadeColor)
        .Field("fadeColorNames", &DebugRoomInspector::fadeColorNames, state)
        .Field("roomText", &DebugRoomInspector::roomText, state)
        .Constructor(&DebugRoomInspector::Ctor)
        .Method("Update", &DebugRoomInspector::Update, kXentraMethodPrivate)
        .Method("Flash", &DebugRoomInspector::Flash);
}
} // namespace Game
