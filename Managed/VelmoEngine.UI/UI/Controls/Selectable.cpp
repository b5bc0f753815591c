/*
 * Turns pointer, selection and navigation events into one visual state and finds the neighbour to
 * move to. The event handlers record a flag such as m_IsPointerInside and then call
 * EvaluateAndTransitionToSelectionState, which works out the state and passes it to
 * DoStateTransition to tint, swap a sprite or fire an animation trigger. Enabled objects register
 * in one shared list, which FindSelectable searches for the best neighbour in a direction. Whether
 * input counts depends on the object's own switch and on the canvas groups above it, which
 * OnCanvasGroupChanged reduces to one flag. Derived controls reuse the navigation through
 * StepAlongAxis, which changes a value when no neighbour lies that way.
 */
#include "Managed/VelmoEngine.UI/UI/Controls/Selectable.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/Image.h"

#include <cmath>
#include <limits>

#include "Managed/VelmoEngine.UI/EventSystems/EventSystem.h"
#include "Managed/VelmoEngine.UI/UI/Core/ListHelpers.h"
#include "Managed/VelmoEngine.UI/UI/Core/ManagedInterfaces.h"
#include "Managed/VelmoEngine.UI/UI/Core/SetPropertyUtility.h"
#include "Managed/VelmoEngine.UI/UI/Core/StoredFields.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/Graphic.h"
#include "Managed/VelmoEngine.UI/UI/Layout/LayoutInterfaces.h"
#include "Managed/VelmoEngine/AnimatorApi.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/RectTransform.h"
#include "Managed/VelmoEngine/UIModule.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace UI
{
using EventSystems::EventSystem;

namespace
{
// Static storage, which the collector scans.
XentraList* s_SelectableList = nullptr;

namespace selectable_local
{
// Tests for a usable engine object and not merely a non-null pointer, since a destroyed object can
// still be referenced.
bool Alive(Object* o) { return Object::op_Implicit(o); }
} // namespace selectable_local
// Alpha is scaled along with the colour, so a multiplier below 1 also makes the tint more
// transparent.
Color Multiply(Color c, float f) { return Color{c.r * f, c.g * f, c.b * f, c.a * f}; }
float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

} // namespace

// The list is created on first use and then shared by all callers, who get a reference to it and
// not a copy. OnEnable adds to it and OnDisable removes, so enabling or disabling objects while
// walking it shifts the indices.
XentraListRef<Selectable*> Selectable::get_allSelectables()
{
    if (!s_SelectableList)
    {
        s_SelectableList = xentra_list_new(xentra_list_class_get(XentraClassOf<Selectable>::Get()), 0);
        if (!s_SelectableList)
            xentra_raise_out_of_memory();
    }
    return XentraListRef<Selectable*>{s_SelectableList};
}

void Selectable::Ctor()
{
    m_AnimationTriggers = static_cast<AnimationTriggers*>(Events::NewInitialized(XentraClassOf<AnimationTriggers>::Get()));
    // The list is allocated once per object and reused by OnCanvasGroupChanged, which saves an
    // allocation on each change of a group.
    XentraList* cache = xentra_list_new(xentra_list_class_get(XentraClassOf<CanvasGroup>::Get()), 0);
    if (!m_AnimationTriggers || !cache)
        xentra_raise_out_of_memory();
    m_CanvasGroupCache = XentraListRef<CanvasGroup*>{cache};
}

// This setter and the similar ones below call OnSetProperty after a real change, so assigning an
// equal value does not restart a transition.
void Selectable::set_navigation(Navigation value)
{
    if (SetPropertyUtility::SetStruct(m_Navigation, value))
        OnSetProperty();
}

void Selectable::set_transition(Transition value)
{
    if (SetPropertyUtility::SetStruct(m_Transition, value))
        OnSetProperty();
}

void Selectable::set_colors(ColorBlock value)
{
    if (SetPropertyUtility::SetStruct(m_Colors, value))
        OnSetProperty();
}

void Selectable::set_spriteState(SpriteState value)
{
    if (SetPropertyUtility::SetStruct(m_SpriteState, value))
        OnSetProperty();
}

void Selectable::set_animationTriggers(AnimationTriggers* value)
{
    // SetClass is the variant for references, where SetStruct above compares values; replacing the
    // object counts as a change, while editing the triggers inside it goes unnoticed here.
    if (SetPropertyUtility::SetClass(m_AnimationTriggers, value))
        OnSetProperty();
}

void Selectable::set_targetGraphic(Graphic* value)
{
    if (SetPropertyUtility::SetClass(m_TargetGraphic, value))
        OnSetProperty();
}

void Selectable::set_interactable(bool value)
{
    if (!SetPropertyUtility::SetStruct(m_Interactable, value))
        return;
    EventSystem* current = EventSystem::get_current();
    // m_Interactable already holds the new value. An object that has just been switched off must
    // not stay selected, but the selection is dropped only if it is this very object, so that
    // another one keeps its own.
    if (!m_Interactable && selectable_local::Alive(current) && Object::op_Equality(current->get_currentSelectedGameObject(), get_gameObject()))
        current->SetSelectedGameObjectAlone(nullptr);
    // While the object was not interactable, EvaluateAndTransitionToSelectionState returned early
    // and the stored state went stale. It is worked out again from the recorded flags before
    // OnSetProperty runs.
    if (m_Interactable)
        UpdateSelectionState(nullptr);
    OnSetProperty();
}

// Looked up on each call and not cached, so an Animator added or removed later is noticed; the
// result can be null.
Animator* Selectable::get_animator() { return Generic::GetComponent<Animator>(static_cast<Component*>(this)); }

// A destroyed target graphic counts as none: the object's own graphic
// takes its place.
void Selectable::Awake()
{
    if (!selectable_local::Alive(m_TargetGraphic))
        m_TargetGraphic = Generic::GetComponent<Graphic>(static_cast<Component*>(this));
}

void Selectable::OnCanvasGroupChanged()
{
    bool groupAllowInteraction = true;
    // Climbs from this object towards the root. Groups on the object itself count as well as those
    // on its ancestors.
    for (Transform* t = static_cast<Transform*>(get_transform()); selectable_local::Alive(t);)
    {
        // Refills the shared cache with the groups of this one level.
        t->GetComponentsForListInternal(xentra_class_get_type_object(XentraClassOf<CanvasGroup>::Get()), m_CanvasGroupCache.Get());
        bool shouldBreak = false;
        for (int32_t i = 0; i < m_CanvasGroupCache.Count(); ++i)
        {
            CanvasGroup* group = m_CanvasGroupCache.At(i);
            // One blocking group is enough, and nothing further up could undo it, so the climb
            // ends after this level.
            if (!group->get_interactable())
            {
                groupAllowInteraction = false;
                shouldBreak = true;
            }
            // Cuts off the ancestors but not the other groups on the same object, which is why the
            // inner loop carries on. A parent group that is interactable and ignores its parents
            // keeps the control usable even under a blocked grandparent.
            if (group->get_ignoreParentGroups())
                shouldBreak = true;
        }
        if (shouldBreak)
            break;
        t = t->get_parent();
    }
    // Compared with the last result, so a group change that makes no difference to this object
    // starts no transition.
    if (groupAllowInteraction != m_GroupsAllowInteraction)
    {
        m_GroupsAllowInteraction = groupAllowInteraction;
        OnSetProperty();
    }
}

void Selectable::OnEnable()
{
    UIBehaviour::OnEnable();
    // Registration makes the object a candidate for FindSelectable from now on; OnDisable has to
    // undo it.
    if (!get_allSelectables().Add(this))
        xentra_raise_out_of_memory();
    // An object selected before it was enabled starts out highlighted. Pressed is not considered,
    // because the pointer flags were cleared when it was last disabled.
    m_CurrentSelectionState = m_HasSelection ? SelectionState::Highlighted : SelectionState::Normal;
    // The instant form skips the fade, so the object appears in its proper look at once.
    InternalEvaluateAndTransitionToSelectionState(true);
}

void Selectable::OnDisable()
{
    // Removed first, so that searches no longer find an object that is on its way out.
    ListRemove(get_allSelectables(), this);
    InstantClearState();
    UIBehaviour::OnDisable();
}

// Sets the neutral look directly instead of going through DoStateTransition, whose
// active-in-hierarchy test would drop the reset on an inactive object.
void Selectable::InstantClearState()
{
    // Without a triggers object the name is null, and TriggerAnimation ignores a null name.
    XentraString* triggerName = m_AnimationTriggers ? m_AnimationTriggers->m_NormalTrigger : nullptr;
    // Forgets the input as well as the look. Otherwise an object disabled under the pointer could
    // come back pressed or highlighted although the pointer has long gone.
    m_IsPointerInside = false;
    m_IsPointerDown = false;
    m_HasSelection = false;
    switch (m_Transition)
    {
    case Transition::ColorTint:
        // The neutral tint is white, not m_NormalColor: it takes away the state's colouring
        // altogether.
        StartColorTween(Color{1, 1, 1, 1}, true);
        break;
    case Transition::SpriteSwap:
        // A null override removes the swapped sprite.
        DoSpriteSwap(nullptr);
        break;
    case Transition::Animation:
        TriggerAnimation(triggerName);
        break;
    default:
        break;
    }
}

// Collects the colour, the sprite and the trigger for the state first, and then uses the one that
// m_Transition calls for. A new state therefore needs its own case in the first switch, and a new
// kind of transition one in the second.
void Selectable::DoStateTransition(SelectionState state, bool instant)
{
    Color tintColor;
    Sprite* transitionSprite = nullptr;
    XentraString* triggerName = nullptr;
    switch (state)
    {
    case SelectionState::Normal:
        // Sets no sprite, so a sprite swap back to Normal clears the override and shows the
        // image's own sprite.
        tintColor = m_Colors.m_NormalColor;
        triggerName = m_AnimationTriggers ? m_AnimationTriggers->m_NormalTrigger : nullptr;
        break;
    case SelectionState::Highlighted:
        tintColor = m_Colors.m_HighlightedColor;
        transitionSprite = m_SpriteState.m_HighlightedSprite;
        triggerName = m_AnimationTriggers ? m_AnimationTriggers->m_HighlightedTrigger : nullptr;
        break;
    case SelectionState::Pressed:
        tintColor = m_Colors.m_PressedColor;
        transitionSprite = m_SpriteState.m_PressedSprite;
        triggerName = m_AnimationTriggers ? m_AnimationTriggers->m_PressedTrigger : nullptr;
        break;
    case SelectionState::Disabled:
        tintColor = m_Colors.m_DisabledColor;
        transitionSprite = m_SpriteState.m_DisabledSprite;
        triggerName = m_AnimationTriggers ? m_AnimationTriggers->m_DisabledTrigger : nullptr;
        break;
    default:
        tintColor = Color{0, 0, 0, 1};
        triggerName = xentra_string_new("");
        break;
    }
    // An inactive object gets no transition. OnEnable evaluates the state again, so the look is
    // brought up to date when the object returns.
    if (!get_gameObject()->get_activeInHierarchy())
        return;
    switch (m_Transition)
    {
    case Transition::ColorTint:
        // The multiplier can lift a dark tint: a component of 0.5 with a multiplier of 2 becomes
        // 1.
        StartColorTween(Multiply(tintColor, m_Colors.m_ColorMultiplier), instant);
        break;
    case Transition::SpriteSwap:
        DoSpriteSwap(transitionSprite);
        break;
    case Transition::Animation:
        TriggerAnimation(triggerName);
        break;
    default:
        break;
    }
}

// A destroyed target graphic counts as none.
void Selectable::StartColorTween(Color targetColor, bool instant)
{
    if (!selectable_local::Alive(m_TargetGraphic))
        return;
    // The tween runs over m_FadeDuration; a duration of 0 applies the colour without a fade.
    m_TargetGraphic->CrossFadeColor(targetColor, instant ? 0.0f : m_Colors.m_FadeDuration, true, true);
}

// Null when the target graphic is of another kind than Image; DoSpriteSwap then does nothing.
Image* Selectable::get_image() { return Generic::As<Image>(m_TargetGraphic); }
// Writes the field directly, unlike set_targetGraphic: there is no comparison and no
// OnSetProperty, so the new image takes on the state's look with the next transition.
void Selectable::set_image(Image* value) { m_TargetGraphic = value; }

void Selectable::DoSpriteSwap(Sprite* newSprite)
{
    Image* target = get_image();
    if (target == nullptr)
        return;
    target->set_overrideSprite(newSprite);
}

void Selectable::TriggerAnimation(XentraString* triggername)
{
    Animator* animator = get_animator();
    // The animator must exist, be enabled and have something bound to it, and the name must not be
    // blank. The name test also covers a missing m_AnimationTriggers: the callers then pass a null
    // name, so the lines below are not reached with a null object.
    if (m_Transition != Transition::Animation || !selectable_local::Alive(animator) || !animator->get_isActiveAndEnabled() ||
        !animator->get_hasBoundPlayables() || triggername == nullptr || triggername->GetLength() == 0)
        return;
    // An animator trigger stays set until a transition uses it up. Clearing the four state
    // triggers first keeps a leftover from an earlier state from firing after the new one, for
    // instance when the pointer crosses the control quickly.
    animator->ResetTriggerString(m_AnimationTriggers->m_NormalTrigger);
    animator->ResetTriggerString(m_AnimationTriggers->m_PressedTrigger);
    animator->ResetTriggerString(m_AnimationTriggers->m_HighlightedTrigger);
    animator->ResetTriggerString(m_AnimationTriggers->m_DisabledTrigger);
    animator->SetTriggerString(triggername);
}

// Needs the button held and the pointer inside. Sliding off with the button down ends the pressed
// look, and sliding back brings it on again.
bool Selectable::IsPressed() { return IsActive() && m_IsPointerInside && m_IsPointerDown; }

bool Selectable::IsHighlighted(EventSystems::BaseEventData* eventData)
{
    // Pressed takes precedence, so the two states exclude each other.
    if (!IsActive() || IsPressed())
        return false;
    // Being selected is enough by itself for the highlight, whatever the pointer does.
    bool selected = m_HasSelection;
    // A pointer event also tells which object was pressed, which allows the finer test below; for
    // other events, or none, the pointer being inside decides.
    if (auto* pointerData = Generic::As<EventSystems::PointerEventData>(eventData))
    {
        GameObject* press = pointerData->get_pointerPress();
        GameObject* self = get_gameObject();
        // Three cases add the highlight: the press began here and the pointer has slid off; the
        // button is up, the pointer is inside and the press was on this object; or nothing is
        // pressed at all. With a press that began on another object, moving over this one does not
        // light it up.
        selected |= (m_IsPointerDown && !m_IsPointerInside && Object::op_Equality(press, self)) ||
                    (!m_IsPointerDown && m_IsPointerInside && Object::op_Equality(press, self)) ||
                    (!m_IsPointerDown && m_IsPointerInside && Object::op_Equality(press, nullptr));
    }
    else
        selected |= m_IsPointerInside;
    return selected;
}

// The order sets the priority: Pressed, then Highlighted, then Normal. Disabled is not stored
// here; it is laid over the result when the look is chosen.
void Selectable::UpdateSelectionState(EventSystems::BaseEventData* eventData)
{
    if (IsPressed())
        m_CurrentSelectionState = SelectionState::Pressed;
    else if (IsHighlighted(eventData))
        m_CurrentSelectionState = SelectionState::Highlighted;
    else
        m_CurrentSelectionState = SelectionState::Normal;
}

void Selectable::EvaluateAndTransitionToSelectionState(EventSystems::BaseEventData* eventData)
{
    // The event handlers have set their flags by now, so the input is remembered even though the
    // look does not change.
    if (!IsActive() || !IsInteractable())
        return;
    UpdateSelectionState(eventData);
    InternalEvaluateAndTransitionToSelectionState(false);
}

void Selectable::InternalEvaluateAndTransitionToSelectionState(bool instant)
{
    // Works on a local copy so that Disabled does not overwrite the stored state, which is needed
    // again once the object becomes interactable.
    SelectionState transitionState = m_CurrentSelectionState;
    if (IsActive() && !IsInteractable())
        transitionState = SelectionState::Disabled;
    DoStateTransition(transitionState, instant);
}

Vector3 Selectable::GetPointOnRectEdge(RectTransform* rect, Vector2 dir)
{
    if (rect == nullptr)
        return Vector3{0, 0, 0};
    if (Vector2::op_Inequality(dir, Vector2{0, 0}))
    {
        // Scales the direction until its larger component is 1 and so reaches the edge of the box.
        // For a rectangle 100 by 40 centred on the origin, (0.5, 0.25) becomes (1, 0.5) and the
        // point is (50, 10). A zero direction skips the division and gives the centre.
        const float m = std::max(std::abs(dir.x), std::abs(dir.y));
        dir = Vector2{dir.x / m, dir.y / m};
    }
    const Rect r = rect->get_rect();
    const Vector2 center{r.x + r.width * 0.5f, r.y + r.height * 0.5f};
    return Vector3{center.x + r.width * dir.x * 0.5f, center.y + r.height * dir.y * 0.5f, 0};
}

// Searches the shared list for the object that best combines lying in the given world direction
// with being near. Returns null when nothing lies ahead.
Selectable* Selectable::FindSelectable(Vector3 dir)
{
    const float length = std::sqrt(Dot(dir, dir));
    // A direction too short to normalise becomes zero; each dot product below is then zero as
    // well, and nothing is found.
    dir = length > 1e-5f ? Vector3{dir.x / length, dir.y / length, dir.z / length} : Vector3{0, 0, 0};
    Transform* self = static_cast<Transform*>(get_transform());
    // The rectangle is known in local space, so the world direction is turned back by the object's
    // rotation before the edge point is looked up.
    const Vector3 localDir = Quaternion::Inverse(self->get_rotation()) * dir;
    const Vector3 edge = GetPointOnRectEdge(AsRectTransform(self), Vector2{localDir.x, localDir.y});
    // Distances are measured from the edge facing the direction, not from the centre, so a wide
    // control does not favour neighbours that lie beside its own middle.
    const Vector3 pos = self->TransformPoint(edge);
    float maxScore = -std::numeric_limits<float>::infinity();
    Selectable* bestPick = nullptr;
    XentraListRef<Selectable*> all = get_allSelectables();
    for (int32_t i = 0; i < all.Count(); ++i)
    {
        Selectable* sel = all.At(i);
        // The object itself is in the list too and has to be passed over.
        if (sel == this || !selectable_local::Alive(sel))
            continue;
        // Objects that cannot be used or have opted out of navigation are not offered as targets.
        if (!sel->IsInteractable() || sel->m_Navigation.m_Mode == Navigation::Mode::None)
            continue;
        Transform* selTransform = static_cast<Transform*>(sel->get_transform());
        // Used for a candidate without a RectTransform, whose own origin then serves as its
        // centre.
        Vector3 selCenter{0, 0, 0};
        if (RectTransform* selRect = AsRectTransform(selTransform))
        {
            const Rect r = selRect->get_rect();
            selCenter = Vector3{r.x + r.width * 0.5f, r.y + r.height * 0.5f, 0};
        }
        const Vector3 world = selTransform->TransformPoint(selCenter);
        const Vector3 myVector{world.x - pos.x, world.y - pos.y, world.z - pos.z};
        const float dot = Dot(dir, myVector);
        // Skips whatever is level with the edge point or behind it. It also catches a candidate
        // lying exactly on that point, which would otherwise mean dividing by zero below.
        if (dot <= 0)
            continue;
        // This equals the cosine of the angle divided by the distance, so being off course costs
        // as much as being further away. A target 100 straight ahead scores 100 / 10000 = 0.01,
        // and one at 50 ahead and 50 aside scores 50 / 5000 = 0.01 too.
        const float score = dot / Dot(myVector, myVector);
        // The strict comparison leaves a tie with the candidate that comes first in the list.
        if (score > maxScore)
        {
            maxScore = score;
            bestPick = sel;
        }
    }
    return bestPick;
}

namespace
{
// Reads the mode as flags: bit 1 allows a search to the left and right, bit 2 one up and down, and
// a mode with both bits allows all four.
bool HasBit(Navigation::Mode mode, int32_t bit) { return (static_cast<int32_t>(mode) & bit) != 0; }
} // namespace

Selectable* Selectable::FindSelectableOnLeft()
{
    // Explicit mode is tested first and does no search. It returns the assigned neighbour as it
    // is, possibly null or destroyed, so callers test the result before using it.
    if (m_Navigation.m_Mode == Navigation::Mode::Explicit)
        return Generic::As<Selectable>(m_Navigation.m_SelectOnLeft);
    // The direction is turned with the object, so on a rotated control left means its own left
    // side and not that of the screen.
    return HasBit(m_Navigation.m_Mode, 1) ? FindSelectable(static_cast<Transform*>(get_transform())->get_rotation() * Vector3{-1, 0, 0}) : nullptr;
}

Selectable* Selectable::FindSelectableOnRight()
{
    if (m_Navigation.m_Mode == Navigation::Mode::Explicit)
        return Generic::As<Selectable>(m_Navigation.m_SelectOnRight);
    return HasBit(m_Navigation.m_Mode, 1) ? FindSelectable(static_cast<Transform*>(get_transform())->get_rotation() * Vector3{1, 0, 0}) : nullptr;
}

Selectable* Selectable::FindSelectableOnUp()
{
    if (m_Navigation.m_Mode == Navigation::Mode::Explicit)
        return Generic::As<Selectable>(m_Navigation.m_SelectOnUp);
    // Up and down depend on the second bit, so a mode that allows just sideways moves gives null
    // here.
    return HasBit(m_Navigation.m_Mode, 2) ? FindSelectable(static_cast<Transform*>(get_transform())->get_rotation() * Vector3{0, 1, 0}) : nullptr;
}

Selectable* Selectable::FindSelectableOnDown()
{
    if (m_Navigation.m_Mode == Navigation::Mode::Explicit)
        return Generic::As<Selectable>(m_Navigation.m_SelectOnDown);
    return HasBit(m_Navigation.m_Mode, 2) ? FindSelectable(static_cast<Transform*>(get_transform())->get_rotation() * Vector3{0, -1, 0}) : nullptr;
}

void Selectable::Navigate(EventSystems::AxisEventData* eventData, Selectable* sel)
{
    // Without a usable, active target the event is left untouched and the selection stays where it
    // was.
    if (selectable_local::Alive(sel) && sel->IsActive())
        eventData->set_selectedObject(sel->get_gameObject());
}

// The finder methods are virtual, so a derived control can hold back a direction by returning
// null, and Navigate then does nothing.
void Selectable::OnMove(EventSystems::AxisEventData* eventData)
{
    switch (eventData->moveDir)
    {
    case EventSystems::MoveDirection::Right:
        Navigate(eventData, FindSelectableOnRight());
        break;
    case EventSystems::MoveDirection::Up:
        Navigate(eventData, FindSelectableOnUp());
        break;
    case EventSystems::MoveDirection::Left:
        Navigate(eventData, FindSelectableOnLeft());
        break;
    case EventSystems::MoveDirection::Down:
        Navigate(eventData, FindSelectableOnDown());
        break;
    default:
        break;
    }
}

// A destroyed explicit neighbour is no neighbour.
bool Selectable::StepAlongAxis(EventSystems::AxisEventData* eventData, bool horizontal, bool reverse, float value, float step, float* result)
{
    // Decides between changing a control's value and moving on. It returns false, leaving result
    // unwritten, when the move is across the control's axis or a neighbour lies that way.
    // Otherwise the value goes one step: 0.5 with a step of 0.1 moves left to 0.4, or to 0.6 when
    // reversed. The result is not clamped here, so the caller has to do that.
    switch (eventData->moveDir)
    {
    case EventSystems::MoveDirection::Left:
        if (!horizontal || selectable_local::Alive(FindSelectableOnLeft()))
            return false;
        *result = reverse ? value + step : value - step;
        return true;
    case EventSystems::MoveDirection::Right:
        if (!horizontal || selectable_local::Alive(FindSelectableOnRight()))
            return false;
        *result = reverse ? value - step : value + step;
        return true;
    // Up raises the value as Right does, and Down lowers it as Left does, unless the control is
    // reversed.
    case EventSystems::MoveDirection::Up:
        if (horizontal || selectable_local::Alive(FindSelectableOnUp()))
            return false;
        *result = reverse ? value - step : value + step;
        return true;
    case EventSystems::MoveDirection::Down:
        if (horizontal || selectable_local::Alive(FindSelectableOnDown()))
            return false;
        *result = reverse ? value + step : value - step;
        return true;
    default:
        return false;
    }
}

void Selectable::OnPointerDown(EventSystems::PointerEventData* eventData)
{
    // Other buttons change neither the selection nor the pressed state.
    if (eventData->button != EventSystems::InputButton::Left)
        return;
    EventSystem* current = EventSystem::get_current();
    // A press also selects the object, unless it takes no part in navigation. The event goes
    // along, so that the selection handlers can see what caused the change.
    if (IsInteractable() && m_Navigation.m_Mode != Navigation::Mode::None && selectable_local::Alive(current))
        current->SetSelectedGameObject(get_gameObject(), eventData);
    // Set even when the object is not interactable; the evaluation that follows then leaves the
    // look alone.
    m_IsPointerDown = true;
    EvaluateAndTransitionToSelectionState(eventData);
}

void Selectable::OnPointerUp(EventSystems::PointerEventData* eventData)
{
    if (eventData->button != EventSystems::InputButton::Left)
        return;
    m_IsPointerDown = false;
    // The object usually remains selected after the release, so the look goes back to Highlighted
    // and not to Normal.
    EvaluateAndTransitionToSelectionState(eventData);
}

void Selectable::OnPointerEnter(EventSystems::PointerEventData* eventData)
{
    // The flag must be set before the evaluation, which reads it. It is kept up to date on a
    // non-interactable object as well, because set_interactable relies on it later.
    m_IsPointerInside = true;
    EvaluateAndTransitionToSelectionState(eventData);
}

void Selectable::OnPointerExit(EventSystems::PointerEventData* eventData)
{
    m_IsPointerInside = false;
    EvaluateAndTransitionToSelectionState(eventData);
}

void Selectable::OnSelect(EventSystems::BaseEventData* eventData)
{
    m_HasSelection = true;
    EvaluateAndTransitionToSelectionState(eventData);
}

void Selectable::OnDeselect(EventSystems::BaseEventData* eventData)
{
    // Losing the selection does not by itself mean Normal: with the pointer still inside, the
    // evaluation may keep the highlight.
    m_HasSelection = false;
    EvaluateAndTransitionToSelectionState(eventData);
}

void Selectable::Select()
{
    EventSystem* current = EventSystem::get_current();
    // A call made from inside a selection handler is ignored, since the event system is then in
    // the middle of a change and a nested one would interfere with it.
    if (!selectable_local::Alive(current) || current->get_alreadySelecting())
        return;
    current->SetSelectedGameObjectAlone(get_gameObject());
}

// Makes the class known under its managed names. Stored and Tooltip get just the builder and act
// on the field registered before them, so the order of these lines matters.
void RegisterSelectableClass(XentraImage* image)
{
    using S = Selectable;
    using namespace EventSystems;
    const char* const ns = "VelmoEngine.UI";
    XentraClassBuilder<S, UIBehaviour> b(image, ns, "Selectable");
    ComponentMenu(b, "UI/Selectable", 70);
    RunsInEditMode(b);
    SelectionBase(b);
    SingleInstance(b);
    // One list of the event interfaces that the class answers to; a handler method added to the
    // class needs its interface here as well.
    for (XentraClass* handler : {InterfaceClassOf<IMoveHandler>(), InterfaceClassOf<IPointerDownHandler>(), InterfaceClassOf<IPointerUpHandler>(),
                                 InterfaceClassOf<IPointerEnterHandler>(), InterfaceClassOf<IPointerExitHandler>(),
                                 InterfaceClassOf<ISelectHandler>(), InterfaceClassOf<IDeselectHandler>()})
        b.Implements(handler);
    XentraClassBuilder<S::Transition>(image, ns, "Transition")
        .NestedIn(b)
        .Value("None", S::Transition::None)
        .Value("ColorTint", S::Transition::ColorTint)
        .Value("SpriteSwap", S::Transition::SpriteSwap)
        .Value("Animation", S::Transition::Animation);
    XentraClassBuilder<S::SelectionState>(image, ns, "SelectionState")
        .NestedIn(b)
        .Value("Normal", S::SelectionState::Normal)
        .Value("Highlighted", S::SelectionState::Highlighted)
        .Value("Pressed", S::SelectionState::Pressed)
        .Value("Disabled", S::SelectionState::Disabled);
    // These fields are the saved settings, in contrast to the group marked as not serialised
    // further down.
    const uint16_t stored = kXentraFieldPrivate;
    b.Field("m_Navigation", &S::m_Navigation, stored);
    Stored(b, {"navigation"});
    b.Field("m_Transition", &S::m_Transition, stored);
    Stored(b, {"transition"});
    b.Field("m_Colors", &S::m_Colors, stored);
    Stored(b, {"colors"});
    b.Field("m_SpriteState", &S::m_SpriteState, stored);
    Stored(b, {"spriteState"});
    b.Field("m_AnimationTriggers", &S::m_AnimationTriggers, stored);
    Stored(b, {"animationTriggers"});
    b.Field("m_Interactable", &S::m_Interactable, stored);
    Stored(b);
    Tooltip(b, "Can the Selectable be interacted with?");
    b.Field("m_TargetGraphic", &S::m_TargetGraphic, stored);
    Stored(b, {"highlightGraphic", "m_HighlightGraphic"});
    // State that is rebuilt while running: the input flags, the group result and the cache. Saving
    // it would bring back a pointer or a selection that no longer exists.
    const uint16_t own = kXentraFieldPrivate | kXentraFieldNotSerialized;
    // The names in quotes are what managed code looks up and may differ from the C++ ones, as with
    // the three input flags. IsPressed is registered twice, the second time for the overload that
    // takes an event, and the attribute call after it applies to that overload.
    b.Field("m_GroupsAllowInteraction", &S::m_GroupsAllowInteraction, own)
        .Field("m_CurrentSelectionState", &S::m_CurrentSelectionState, own)
        .Field("<isPointerInside>k__BackingField", &S::m_IsPointerInside, own)
        .Field("<isPointerDown>k__BackingField", &S::m_IsPointerDown, own)
        .Field("<hasSelection>k__BackingField", &S::m_HasSelection, own)
        .Field("m_CanvasGroupCache", &S::m_CanvasGroupCache, own)
        .Constructor(&S::Ctor)
        .Method("get_allSelectables", &S::get_allSelectables)
        .Method("get_navigation", &S::get_navigation)
        .Method("set_navigation", &S::set_navigation)
        .Method("get_transition", &S::get_transition)
        .Method("set_transition", &S::set_transition)
        .Method("get_colors", &S::get_colors)
        .Method("set_colors", &S::set_colors)
        .Method("get_spriteState", &S::get_spriteState)
        .Method("set_spriteState", &S::set_spriteState)
        .Method("get_animationTriggers", &S::get_animationTriggers)
        .Method("set_animationTriggers", &S::set_animationTriggers)
        .Method("get_targetGraphic", &S::get_targetGraphic)
        .Method("get_image", &S::get_image)
        .Method("set_image", &S::set_image)
        .Method("set_targetGraphic", &S::set_targetGraphic)
        .Method("get_interactable", &S::get_interactable)
        .Method("set_interactable", &S::set_interactable)
        .Method("get_animator", &S::get_animator)
        .Method("get_currentSelectionState", &S::get_currentSelectionState)
        .Method("get_isPointerInside", &S::get_isPointerInside, kXentraMethodPrivate)
        .Method("set_isPointerInside", &S::set_isPointerInside, kXentraMethodPrivate)
        .Method("get_isPointerDown", &S::get_isPointerDown, kXentraMethodPrivate)
        .Method("set_isPointerDown", &S::set_isPointerDown, kXentraMethodPrivate)
        .Method("get_hasSelection", &S::get_hasSelection, kXentraMethodPrivate)
        .Method("set_hasSelection", &S::set_hasSelection, kXentraMethodPrivate)
        .VirtualMethod("IsInteractable", &S::IsInteractable)
        .VirtualMethod("InstantClearState", &S::InstantClearState)
        .VirtualMethod("DoStateTransition", &S::DoStateTransition)
        .VirtualMethod("FindSelectableOnLeft", &S::FindSelectableOnLeft)
        .VirtualMethod("FindSelectableOnRight", &S::FindSelectableOnRight)
        .VirtualMethod("FindSelectableOnUp", &S::FindSelectableOnUp)
        .VirtualMethod("FindSelectableOnDown", &S::FindSelectableOnDown)
        .VirtualMethod("OnMove", &S::OnMove)
        .VirtualMethod("OnPointerDown", &S::OnPointerDown)
        .VirtualMethod("OnPointerUp", &S::OnPointerUp)
        .VirtualMethod("OnPointerEnter", &S::OnPointerEnter)
        .VirtualMethod("OnPointerExit", &S::OnPointerExit)
        .VirtualMethod("OnSelect", &S::OnSelect)
        .VirtualMethod("OnDeselect", &S::OnDeselect)
        .VirtualMethod("Select", &S::Select)
        .Method("IsPressed", &S::IsPressed)
        .Method("IsPressed", &S::IsPressedForEvent)
        .MethodAttribute(XentraClassOf<XentraObsoleteAttribute>::Get(), NewObsolete("Is Pressed no longer requires eventData", false))
        .Method("IsHighlighted", &S::IsHighlighted)
        .Method("UpdateSelectionState", &S::UpdateSelectionState, kXentraMethodPrivate)
        .Method("EvaluateAndTransitionToSelectionState", &S::EvaluateAndTransitionToSelectionState, kXentraMethodPrivate)
        .Method("InternalEvaluateAndTransitionToSelectionState", &S::InternalEvaluateAndTransitionToSelectionState, kXentraMethodPrivate)
        .Method("OnSetProperty", &S::OnSetProperty, kXentraMethodPrivate)
        .Method("StartColorTween", &S::StartColorTween, kXentraMethodPrivate)
        .Method("DoSpriteSwap", &S::DoSpriteSwap, kXentraMethodPrivate)
        .Method("TriggerAnimation", &S::TriggerAnimation, kXentraMethodPrivate)
        .Method("Navigate", &S::Navigate, kXentraMethodPrivate)
        .Method("FindSelectable", &S::FindSelectable)
        .Method("GetPointOnRectEdge", &S::GetPointOnRectEdge);
}
} // namespace UI
} // namespace VelmoEngine
