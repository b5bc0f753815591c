#pragma once
// Immediate-mode settings over the debug panel. Game code asks
// DebugSettings for a named button, toggle, drop-down, slider, label or
// section every frame it wants one; the first ask makes the panel control,
// later asks push the caller's value into it, except in the change window
// after the player used a control, when the player's value is returned so
// the caller can adopt it. Entries nobody asked for since the last change
// are destroyed when the window closes. Everything is inert while the
// panel is hidden.
//
// The change window: a player's event marks a change at its frame F; the
// first ask of a later frame schedules the panel's refresh, which closes
// the window at the end of that frame. So every caller asking once a frame
// sees the player's value at least once, and a button's press exactly once
// (in the frame after the press).

#include <cstdint>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Platform/Xentra/XentraDictionary.h"

namespace VelmoEngine
{
class GameObject;
} // namespace VelmoEngine

namespace Game
{
enum class DebugSettingKind
{
    Plain,
    Button,
    Toggle,
    Dropdown,
    Slider,
    Label,
    Section
};

class DebugSettingEntry : public XentraObject
{
public:
    int32_t touchedFrame = 0;
    int32_t eventFrame = -1;
    VelmoEngine::GameObject* controlObject = nullptr;
    XentraString* section = nullptr;
    XentraString* name = nullptr;
    VelmoEngine::Component* control = nullptr;

    virtual VelmoEngine::GameObject* CreateControl() { return nullptr; }
    virtual DebugSettingKind Kind() const { return DebugSettingKind::Plain; }
    // What every control's event does first: a player's event (not one of
    // our own pushes) marks a change and stamps the entry with it.
    void NoteEvent();
    // The player changed this entry's control in the open change window.
    bool ChangedInWindow() const;
    void ClearControl();
};

class ButtonSetting : public DebugSettingEntry
{
public:
    VelmoEngine::GameObject* CreateControl() override;
    DebugSettingKind Kind() const override { return DebugSettingKind::Button; }
    void OnEvent() { NoteEvent(); }
};

class ToggleSetting : public DebugSettingEntry
{
public:
    bool value = false;
    VelmoEngine::GameObject* CreateControl() override;
    DebugSettingKind Kind() const override { return DebugSettingKind::Toggle; }
    void OnEvent(bool v);
};

class DropdownSetting : public DebugSettingEntry
{
public:
    XentraListRef<XentraString*> options;
    int32_t value = 0;
    VelmoEngine::GameObject* CreateControl() override;
    DebugSettingKind Kind() const override { return DebugSettingKind::Dropdown; }
    void OnEvent(int32_t v);
};

class SliderSetting : public DebugSettingEntry
{
public:
    float value = 0.0f;
    float minimum = 0.0f;
    float maximum = 0.0f;
    VelmoEngine::GameObject* CreateControl() override;
    DebugSettingKind Kind() const override { return DebugSettingKind::Slider; }
    void OnEvent(float v);
};

class LabelSetting : public DebugSettingEntry
{
public:
    XentraString* text = nullptr;
    VelmoEngine::GameObject* CreateControl() override;
    DebugSettingKind Kind() const override { return DebugSettingKind::Label; }
};

class SectionSetting : public DebugSettingEntry
{
public:
    VelmoEngine::GameObject* CreateControl() override;
    DebugSettingKind Kind() const override { return DebugSettingKind::Section; }
};

class DebugSettings : public XentraObject
{
public:
    static XentraDictionary* entries;
    static XentraListRef<XentraString*> removals;
    // Set while the registry itself sets a control, so that the control's
    // own event is not taken for the player's.
    static bool pushing;

    static void Setup();
    static bool Button(XentraString* name, XentraString* section);
    static bool Toggle(XentraString* name, bool value, XentraString* section);
    static int32_t Dropdown(XentraString* name, XentraListRef<XentraString*> options, int32_t value, XentraString* section);
    static float Slider(XentraString* name, float min, float max, float value, XentraString* section);
    static float SliderRead(XentraString* name, float min, float max, XentraString* section);
    static XentraString* Label(XentraString* name, XentraString* text, XentraString* section);
    static XentraString* GetSection(XentraString* name);
    static void EndFrame();
    static void Clear();

    // The change window is open from a player's event until the refresh
    // after it has run.
    static bool WindowOpen();

private:
    template<class E>
    static E* Entry(XentraString* name, XentraString* section, DebugSettingKind kind, bool& made);
    static void Refresh(DebugSettingEntry* entry, XentraString* section);
    static void CloseWindowLater();
};

// The world resources' inspection behaviour: while the panel shows, it asks
// for a flash button with its fade colour, reload and toggle-collectibles
// buttons, and a label naming the room.
class DebugRoomInspector : public VelmoEngine::MonoBehaviour
{
public:
    int32_t fadeColor = 0;
    XentraListRef<XentraString*> fadeColorNames;
    XentraString* roomText = nullptr;

    void Ctor();
    void Update();
    // The flash in the chosen colour; the fade's duration, -1 without a fader.
    float Flash();
};

void RegisterDebugSettingsClasses(XentraImage* image);
} // namespace Game
