#pragma once
// The base of every interactive control: the visual selection state derived
// from pointer, selection and interactability, shown by colour tint, sprite
// swap or animator triggers, and navigation to explicit or geometrically
// best-placed neighbours. All enabled selectables are kept in enable order.

#include <cstdint>

#include "Managed/VelmoEngine.UI/EventSystems/ExecuteEvents.h"
#include "Managed/VelmoEngine.UI/EventSystems/UIBehaviour.h"
#include "Managed/VelmoEngine.UI/UI/Controls/SelectableValueTypes.h"

namespace VelmoEngine
{
class Animator;
class CanvasGroup;
class RectTransform;

namespace UI
{
class Graphic;
class Image;

class Selectable : public EventSystems::UIBehaviour,
                   public EventSystems::IMoveHandler,
                   public EventSystems::IPointerDownHandler,
                   public EventSystems::IPointerUpHandler,
                   public EventSystems::IPointerEnterHandler,
                   public EventSystems::IPointerExitHandler,
                   public EventSystems::ISelectHandler,
                   public EventSystems::IDeselectHandler
{
public:
    enum class Transition : int32_t
    {
        None = 0,
        ColorTint = 1,
        SpriteSwap = 2,
        Animation = 3
    };
    enum class SelectionState : int32_t
    {
        Normal = 0,
        Highlighted = 1,
        Pressed = 2,
        Disabled = 3
    };

    Navigation m_Navigation = Navigation::get_defaultNavigation();
    Transition m_Transition = Transition::ColorTint;
    ColorBlock m_Colors = ColorBlock::get_defaultColorBlock();
    SpriteState m_SpriteState = {};
    AnimationTriggers* m_AnimationTriggers = nullptr;
    bool m_Interactable = true;
    Graphic* m_TargetGraphic = nullptr;
    bool m_GroupsAllowInteraction = true;
    SelectionState m_CurrentSelectionState = SelectionState::Normal;
    bool m_IsPointerInside = false;
    bool m_IsPointerDown = false;
    bool m_HasSelection = false;
    XentraListRef<CanvasGroup*> m_CanvasGroupCache;

    void Ctor();

    static XentraListRef<Selectable*> get_allSelectables();
    Navigation get_navigation() { return m_Navigation; }
    void set_navigation(Navigation value);
    Transition get_transition() { return m_Transition; }
    void set_transition(Transition value);
    ColorBlock get_colors() { return m_Colors; }
    void set_colors(ColorBlock value);
    SpriteState get_spriteState() { return m_SpriteState; }
    void set_spriteState(SpriteState value);
    AnimationTriggers* get_animationTriggers() { return m_AnimationTriggers; }
    void set_animationTriggers(AnimationTriggers* value);
    Graphic* get_targetGraphic() { return m_TargetGraphic; }
    // The target graphic when it is an image.
    Image* get_image();
    void set_image(Image* value);
    void set_targetGraphic(Graphic* value);
    bool get_interactable() { return m_Interactable; }
    void set_interactable(bool value);
    Animator* get_animator();
    SelectionState get_currentSelectionState() { return m_CurrentSelectionState; }
    bool get_isPointerInside() { return m_IsPointerInside; }
    void set_isPointerInside(bool value) { m_IsPointerInside = value; }
    bool get_isPointerDown() { return m_IsPointerDown; }
    void set_isPointerDown(bool value) { m_IsPointerDown = value; }
    bool get_hasSelection() { return m_HasSelection; }
    void set_hasSelection(bool value) { m_HasSelection = value; }

    virtual bool IsInteractable() { return m_GroupsAllowInteraction && m_Interactable; }
    virtual void InstantClearState();
    virtual void DoStateTransition(SelectionState state, bool instant);
    virtual Selectable* FindSelectableOnLeft();
    virtual Selectable* FindSelectableOnRight();
    virtual Selectable* FindSelectableOnUp();
    virtual Selectable* FindSelectableOnDown();
    void OnMove(EventSystems::AxisEventData* eventData) override;
    void OnPointerDown(EventSystems::PointerEventData* eventData) override;
    void OnPointerUp(EventSystems::PointerEventData* eventData) override;
    void OnPointerEnter(EventSystems::PointerEventData* eventData) override;
    void OnPointerExit(EventSystems::PointerEventData* eventData) override;
    void OnSelect(EventSystems::BaseEventData* eventData) override;
    void OnDeselect(EventSystems::BaseEventData* eventData) override;
    virtual void Select();

    bool IsPressed();
    // The form of old code, which passed the event it answered.
    bool IsPressedForEvent(EventSystems::BaseEventData*) { return IsPressed(); }
    bool IsHighlighted(EventSystems::BaseEventData* eventData);
    void UpdateSelectionState(EventSystems::BaseEventData* eventData);
    void EvaluateAndTransitionToSelectionState(EventSystems::BaseEventData* eventData);
    void InternalEvaluateAndTransitionToSelectionState(bool instant);
    Selectable* FindSelectable(Vector3 dir);
    static Vector3 GetPointOnRectEdge(RectTransform* rect, Vector2 dir);
    static void Navigate(EventSystems::AxisEventData* eventData, Selectable* sel);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnCanvasGroupChanged() override;
    void OnDidApplyAnimationProperties() override { OnSetProperty(); }

protected:
    friend void RegisterSelectableClass(XentraImage* image);
    // For controls holding a value along one axis: the value a move along
    // that axis gives when no selectable lies beyond it in that direction;
    // false when navigation takes the move. A move without a direction is
    // taken by neither.
    bool StepAlongAxis(EventSystems::AxisEventData* eventData, bool horizontal, bool reverse, float value, float step, float* result);
    // Automatic navigation never leaves such a control along its own axis.
    bool StaysOnAxis(bool horizontal, bool horizontalMove) const
    {
        return m_Navigation.m_Mode == Navigation::Mode::Automatic && horizontal == horizontalMove;
    }
    // The axis-bound form of OnMove: a step along the axis, else navigation.
    template<class Control>
    void MoveAlongAxis(Control* control, EventSystems::AxisEventData* eventData)
    {
        if (!IsActive() || !IsInteractable() || eventData->moveDir == EventSystems::MoveDirection::None)
        {
            if (eventData->moveDir != EventSystems::MoveDirection::None)
                Selectable::OnMove(eventData);
            return;
        }
        float newValue = 0;
        if (StepAlongAxis(eventData, control->get_axis() == Control::Axis::Horizontal, control->get_reverseValue(), control->get_value(),
                          control->get_stepSize(), &newValue))
            control->Set(newValue, true);
        else
            Selectable::OnMove(eventData);
    }
    void OnSetProperty() { InternalEvaluateAndTransitionToSelectionState(false); }
    void StartColorTween(Color targetColor, bool instant);
    void DoSpriteSwap(Sprite* newSprite);
    void TriggerAnimation(XentraString* triggername);
};

void RegisterSelectableClass(XentraImage* image);
} // namespace UI
} // namespace VelmoEngine
