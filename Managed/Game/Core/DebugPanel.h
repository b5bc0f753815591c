#pragma once
// The hidden debug panel and the switch that shows it. DebugPanel builds
// named controls (buttons, toggles, sliders, labels, drop-downs) from
// prefabs into named sections of a UI canvas, each bound to a callback;
// DebugSceneSwitcher shows and hides the panel on a five-finger hold (or Q
// and A held together), toggles two extra objects, reloads scenes and ticks
// the registered debug tickers.

#include <cstdint>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/VelmoEngine/Events.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"

namespace VelmoEngine
{
class GameObject;
class Transform;
class WaitForEndOfFrame;
namespace UI
{
class Button;
class Dropdown;
class Slider;
class Text;
class Toggle;
class VerticalLayoutGroup;
} // namespace UI
} // namespace VelmoEngine

namespace Game
{
// The controls' callbacks: a method and its target, or a native function
// (code outside the scripts adding its own controls), which is then called
// with the same argument.
class ButtonCallback : public XentraMulticastDelegate
{
public:
    using NativeFunction = void (*)();
    NativeFunction nativeFunction = nullptr;

    static ButtonCallback* FromNative(NativeFunction function);
    void Invoke()
    {
        if (nativeFunction)
            nativeFunction();
        else
            VelmoEngine::Events::InvokeCallbackChain(this, nullptr);
    }
};

template<class T>
class ValueCallback : public XentraMulticastDelegate
{
public:
    using NativeFunction = void (*)(T);
    NativeFunction nativeFunction = nullptr;

    void Invoke(T value)
    {
        if (nativeFunction)
        {
            nativeFunction(value);
            return;
        }
        void* args[] = {VelmoEngine::Events::ArgumentSlot(value)};
        VelmoEngine::Events::InvokeCallbackChain(this, args);
    }
};
class ToggleCallback : public ValueCallback<bool>
{
public:
    static ToggleCallback* FromNative(NativeFunction function);
};
class SliderCallback : public ValueCallback<float>
{
public:
    static SliderCallback* FromNative(NativeFunction function);
};
class DropdownCallback : public ValueCallback<int32_t>
{
public:
    static DropdownCallback* FromNative(NativeFunction function);
};

// What a control's event calls: the callback with the control's new value.
class ButtonClosure : public XentraObject
{
public:
    ButtonCallback* callback = nullptr;
    void OnEvent();
};
class ToggleClosure : public XentraObject
{
public:
    ToggleCallback* callback = nullptr;
    void OnEvent(bool value);
};
class SliderClosure : public XentraObject
{
public:
    SliderCallback* callback = nullptr;
    void OnEvent(float value);
};
class DropdownClosure : public XentraObject
{
public:
    DropdownCallback* callback = nullptr;
    void OnEvent(int32_t value);
};

class DebugPanel;

// The panel's refresh after a change: one end-of-frame wait, then the
// settings registry's end of frame.
class DebugRefreshRoutine : public XentraIEnumerator
{
public:
    DebugPanel* panel = nullptr;
    int32_t step = 0;
    XentraObject* current = nullptr;

    bool MoveNext() override;
    XentraObject* get_Current() override { return current; }
    void Reset() override;
};

class DebugPanel : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Component* panelRoot = nullptr;
    VelmoEngine::UI::Button* buttonPrefab = nullptr;
    VelmoEngine::UI::Slider* sliderPrefab = nullptr;
    VelmoEngine::Component* otherPrefab = nullptr;
    VelmoEngine::UI::Dropdown* dropdownPrefab = nullptr;
    VelmoEngine::UI::Toggle* togglePrefab = nullptr;
    VelmoEngine::UI::VerticalLayoutGroup* sectionPrefab = nullptr;
    VelmoEngine::UI::Text* labelPrefab = nullptr;
    VelmoEngine::WaitForEndOfFrame* endOfFrameWait = nullptr;

    static bool changed;
    static bool refreshPending;
    static int32_t lastChangeFrame;
    static DebugPanel* instance;

    void Ctor();
    void Awake();
    void OnDestroy();

    VelmoEngine::UI::Button* AddButton(XentraString* name, ButtonCallback* callback, XentraString* section);
    VelmoEngine::UI::Toggle* AddToggle(XentraString* name, ToggleCallback* callback, bool isOn, XentraString* section);
    VelmoEngine::UI::Slider* AddSlider(XentraString* name, SliderCallback* callback, XentraString* section, float min, float max,
                                       float value);
    VelmoEngine::UI::Text* AddLabel(XentraString* name, XentraString* unused, XentraString* section);
    VelmoEngine::UI::Dropdown* AddDropdown(XentraString* name, XentraListRef<XentraString*> options, DropdownCallback* callback,
                                           int32_t value, XentraString* section);
    VelmoEngine::Transform* FindSection(XentraString* name);
    // The section of that name already on the panel, or null (makes none).
    VelmoEngine::Transform* FindExistingSection(XentraString* name);
    VelmoEngine::UI::VerticalLayoutGroup* CreateSection(XentraString* name, XentraString* name2);
    // The prefab's clone named `name`, its control of the prefab's type
    // (also named), its first other text showing the name, active under
    // the parent (the panel root for none).
    VelmoEngine::Component* CreateControl(XentraString* name, VelmoEngine::Component* prefab, VelmoEngine::Transform* parent);

    static DebugPanel* GetInstance() { return instance; }
    static void SetInstance(DebugPanel* panel) { instance = panel; }
    static void ClearInstance() { instance = nullptr; }
    static XentraString* GetSectionName(XentraString* name);
    static void MarkChanged();
    static int32_t GetChangedCode() { return changed ? -1 : 0; }
    static void ScheduleRefresh(DebugPanel* host);
    static void EnsureRegistry();

private:
    VelmoEngine::Transform* SectionsParent();
};

// A per-frame hook the switcher runs after its gesture check.
class DebugTicker : public XentraObject
{
public:
    virtual void Begin() {}
    virtual void Tick() {}
};

class DebugSceneSwitcher : public VelmoEngine::MonoBehaviour
{
public:
    bool gestureLatch = false;
    float holdTime = 0.0f;
    VelmoEngine::GameObject* panelObject = nullptr;
    VelmoEngine::GameObject* extraObjectA = nullptr;
    VelmoEngine::GameObject* extraObjectB = nullptr;
    int32_t startSceneIndex = 0;
    XentraListRef<DebugTicker*> tickers;

    static DebugSceneSwitcher* instance;
    static bool visible;
    static bool disabled;

    void Ctor();
    void Start() { Setup(); }
    void OnDestroy();
    void Setup();
    void Update();
    void SetVisible(bool v);
    void ToggleObjectA() { ToggleObject(extraObjectA); }
    void ToggleObjectB() { ToggleObject(extraObjectB); }
    void HideAndDisable();
    void DisableAndHide();
    void DoNothing() {}

    static DebugSceneSwitcher* GetInstance() { return instance; }
    static void ClearInstance() { instance = nullptr; }
    static bool IsVisible() { return visible; }
    static void LoadScene(int32_t buildIndex);
    static void ReloadScene();
    static void ToggleCollectiblesAndReload();
    static void ToggleCollectiblesAndReloadFromMenu() { ToggleCollectiblesAndReload(); }

private:
    static void ToggleObject(VelmoEngine::GameObject* target);
    void AddOwnButton(const char* name, const char* method);
};

void RegisterDebugPanelClasses(XentraImage* image);
} // namespace Game
