#pragma once
// An on/off selectable whose check graphic shows its state and whose event
// reports every change, and the group that keeps at most one member on.

#include <cstdint>

#include "Managed/VelmoEngine.UI/UI/Controls/Selectable.h"
#include "Managed/VelmoEngine.UI/UI/Core/CanvasUpdateRegistry.h"
#include "Managed/VelmoEngine/Events.h"

namespace VelmoEngine
{
namespace UI
{
class Graphic;
class ToggleGroup;

class Toggle : public Selectable, public EventSystems::IPointerClickHandler, public EventSystems::ISubmitHandler, public ICanvasElement
{
public:
    enum class ToggleTransition : int32_t
    {
        None = 0,
        Fade = 1
    };
    class ToggleEvent : public Events::VelmoEvent1<bool>
    {
    };

    ToggleTransition toggleTransition = ToggleTransition::Fade;
    Graphic* graphic = nullptr;
    ToggleGroup* m_Group = nullptr;
    ToggleEvent* onValueChanged = nullptr;
    bool m_IsOn = false;

    void Ctor();
    ToggleGroup* get_group() { return m_Group; }
    void set_group(ToggleGroup* value);
    bool get_isOn() { return m_IsOn; }
    void set_isOn(bool value) { Set(value, true); }
    void Set(bool value, bool sendCallback);
    void SetValue(bool value) { Set(value, true); }
    void SetToggleGroup(ToggleGroup* newGroup, bool setMemberValue);
    void PlayEffect(bool instant);
    void InternalToggle();
    void OnPointerClick(EventSystems::PointerEventData* eventData) override;
    void OnSubmit(EventSystems::BaseEventData* eventData) override;

    void Rebuild(CanvasUpdate) override {}
    Transform* get_transform() override;
    void LayoutComplete() override {}
    void GraphicUpdateComplete() override {}
    bool IsDestroyed() override { return Selectable::IsDestroyed(); }

    void OnEnable() override;
    void OnDisable() override;
    void Start() override { PlayEffect(true); }
    void OnDidApplyAnimationProperties() override;
};

class ToggleGroup : public EventSystems::UIBehaviour
{
public:
    bool m_AllowSwitchOff = false;
    XentraListRef<Toggle*> m_Toggles;

    void Ctor();
    bool get_allowSwitchOff() { return m_AllowSwitchOff; }
    void set_allowSwitchOff(bool value) { m_AllowSwitchOff = value; }
    void RegisterToggle(Toggle* toggle);
    void UnregisterToggle(Toggle* toggle);
    // Raises System.ArgumentException for a toggle that is not a member.
    void NotifyToggleOn(Toggle* toggle);
    bool AnyTogglesOn();
    // The members that are on, found as the sequence is walked.
    XentraIEnumerator* ActiveToggles();
    void SetAllTogglesOff();

private:
    void ValidateToggleIsInGroup(Toggle* toggle);
};

// The walk of ActiveToggles.
class ActiveTogglesWalk : public XentraIEnumerator
{
public:
    ToggleGroup* group = nullptr;
    int32_t next = 0;
    Toggle* current = nullptr;

    bool MoveNext() override;
    XentraObject* get_Current() override { return current; }
    void Reset() override;
};

void RegisterToggleClasses(XentraImage* image);
} // namespace UI
} // namespace VelmoEngine
