/*
 * Turns a value between 0 and 1 into handle anchors, and pointer input back into a value. Value
 * changes from dragging, paging and set_value go through Set, which clamps, moves the handle and
 * tells the listeners; size and direction setters go straight to UpdateVisuals. The handle's
 * parent is cached as the track, so UpdateCachedReferences has to run before anything is drawn or
 * dragged. Holding the pointer down starts a ClickRepeat coroutine that pages while
 * m_IsPointerDownAndNotDragging stays true, and both the start of a drag and the release of the
 * pointer clear that flag.
 */
#include "Managed/VelmoEngine.UI/UI/Controls/Scrollbar.h"

#include <algorithm>
#include <cmath>

#include "Managed/VelmoEngine.UI/UI/Core/ListHelpers.h"
#include "Managed/VelmoEngine.UI/UI/Core/ManagedInterfaces.h"
#include "Managed/VelmoEngine.UI/UI/Core/SetPropertyUtility.h"
#include "Managed/VelmoEngine.UI/UI/Core/StoredFields.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/RectTransform.h"
#include "Managed/VelmoEngine/UIModule.h"
#include "Managed/VelmoEngine/YieldInstructions.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace UI
{
namespace
{
namespace scrollbar_local
{
// Object::op_Implicit is the engine's own test for a usable object. A plain null check would let
// through a pointer whose engine object has been destroyed.
bool Alive(Object* o) { return Object::op_Implicit(o); }
} // namespace scrollbar_local

// Axis 0 writes x and any other number writes y, which matches the numbering of Scrollbar::Axis.
void SetAxis(Vector2& v, int32_t axis, float value) { (axis == 0 ? v.x : v.y) = value; }
} // namespace

// The event must exist before the first notifying Set, because Set passes m_OnValueChanged through
// Events::NotNull on its way to Invoke.
void Scrollbar::Ctor()
{
    m_OnValueChanged = static_cast<ScrollEvent*>(Events::NewInitialized(XentraClassOf<ScrollEvent>::Get()));
    if (!m_OnValueChanged)
        xentra_raise_out_of_memory();
}

void Scrollbar::set_handleRect(RectTransform* value)
{
    // SetClass reports whether the reference changed, so assigning the same handle again does no
    // work. The references are refreshed first because UpdateVisuals tests the cached track and
    // would otherwise judge the new handle by the old parent.
    if (SetPropertyUtility::SetClass(m_HandleRect, value))
    {
        UpdateCachedReferences();
        UpdateVisuals();
    }
}

void Scrollbar::set_direction(Direction value)
{
    if (SetPropertyUtility::SetStruct(m_Direction, value))
        UpdateVisuals();
}

float Scrollbar::get_value()
{
    // With 5 steps there are 4 intervals, so a stored 0.6 becomes 2.4, rounds to 2 and is returned
    // as 0.5. At 0 or 1 steps the value is continuous, and the test also keeps the divisor from
    // being zero. Just the returned value is rounded; m_Value keeps the raw input. In the default
    // rounding mode a tie goes to the even step.
    float val = m_Value;
    if (m_NumberOfSteps > 1)
        val = std::nearbyint(val * (m_NumberOfSteps - 1)) / (m_NumberOfSteps - 1);
    return val;
}

void Scrollbar::set_size(float value)
{
    // Clamping comes before the comparison, so setting 1.5 on a bar whose size is already 1 counts
    // as no change.
    if (SetPropertyUtility::SetStruct(m_Size, std::clamp(value, 0.0f, 1.0f)))
        UpdateVisuals();
}

void Scrollbar::set_numberOfSteps(int32_t value)
{
    if (SetPropertyUtility::SetStruct(m_NumberOfSteps, value))
    {
        // Passing the raw value through Set again lets listeners hear of a value that the new
        // steps have moved: 0.6 with 5 steps is reported as 0.5.
        Set(m_Value, true);
        // Needed even after Set, which can return early. Going from 5 steps to 0 with a raw 0.6,
        // Set compares 0.6 with 0.6 and leaves, while the handle still stands at 0.5 and has to
        // move.
        UpdateVisuals();
    }
}

// The stored raw value is compared with the new stepped one.
void Scrollbar::Set(float input, bool sendCallback)
{
    // Must be read before the next line overwrites the field, as it is the old side of the
    // comparison.
    const float currentValue = m_Value;
    m_Value = std::clamp(input, 0.0f, 1.0f);
    // With 5 steps, a stored 0.5 and an input of 0.6, the new stepped value is 0.5 again, so
    // nobody is told and the handle stays; the raw 0.6 is kept all the same.
    if (currentValue == get_value())
        return;
    // The handle is moved before the listeners run, so a listener that looks at it finds it in its
    // new place.
    UpdateVisuals();
    if (sendCallback)
    {
        UISystemProfilerApi::AddMarker(xentra_string_new("Scrollbar.value"), this);
        // Listeners get the stepped value, not the raw input.
        Events::NotNull(m_OnValueChanged)->Invoke(get_value());
    }
}

void Scrollbar::SetDirection(Direction direction, bool includeRectLayouts)
{
    // Both are derived from m_Direction, so they must be read before set_direction changes it.
    const Axis oldAxis = get_axis();
    const bool oldReverse = get_reverseValue();
    set_direction(direction);
    if (!includeRectLayouts)
        return;
    // From here on the whole layout is turned, not just the handle. Going from LeftToRight to
    // TopToBottom changes both the axis and the reversal, so the rectangle has its axes swapped
    // and is then mirrored.
    RectTransform* self = AsRectTransform(get_transform());
    if (get_axis() != oldAxis)
        RectTransformUtility::SwapLayoutAxes(self, true, true);
    // get_axis() now gives the new axis, so the mirroring runs along the direction the bar has
    // after the swap.
    if (get_reverseValue() != oldReverse)
        RectTransformUtility::MirrorLayoutOnAxis(self, static_cast<int32_t>(get_axis()), true, true);
}

Transform* Scrollbar::get_transform() { return static_cast<Transform*>(Component::get_transform()); }

// The track is whatever rectangle the handle is parented to. The result is cached and refreshed
// here when the handle is assigned or the component is enabled, so moving the handle to another
// parent takes effect after one of those.
void Scrollbar::UpdateCachedReferences()
{
    if (scrollbar_local::Alive(m_HandleRect) && scrollbar_local::Alive(m_HandleRect->get_parent()))
        m_ContainerRect = Generic::GetComponent<RectTransform>(static_cast<VelmoEngine::Component*>(m_HandleRect->get_parent()));
    else
        m_ContainerRect = nullptr;
}

// A destroyed handle or track counts as none: the value still changes, and
// nothing is moved or dragged.
bool Scrollbar::HasTrack() { return scrollbar_local::Alive(m_ContainerRect) && scrollbar_local::Alive(m_HandleRect); }

void Scrollbar::UpdateVisuals()
{
    // Cleared before the track test, so that a bar that has lost its handle does not keep the
    // entry made for it earlier.
    m_Tracker.Clear();
    if (!HasTrack())
        return;
    m_Tracker.Add(this, m_HandleRect, 3840);
    // Anchors of 0 and 1 make the handle fill the track across its sliding direction; just the
    // sliding axis is overwritten below.
    Vector2 anchorMin{0, 0};
    Vector2 anchorMax{1, 1};
    // The handle can travel over the part of the track it does not cover. Value 0.25 with size 0.2
    // gives 0.25 * 0.8 = 0.2, so the handle spans 0.2 to 0.4, or 0.6 to 0.8 when reversed. At
    // value 1 the far edge lands on the end of the track.
    const float movement = get_value() * (1 - m_Size);
    const int32_t axis = static_cast<int32_t>(get_axis());
    if (get_reverseValue())
    {
        SetAxis(anchorMin, axis, 1 - movement - m_Size);
        SetAxis(anchorMax, axis, 1 - movement);
    }
    else
    {
        SetAxis(anchorMin, axis, movement);
        SetAxis(anchorMax, axis, movement + m_Size);
    }
    m_HandleRect->set_anchorMin(anchorMin);
    m_HandleRect->set_anchorMax(anchorMax);
}

void Scrollbar::UpdateDrag(EventSystems::PointerEventData* eventData)
{
    // Tests the button and the track itself, although OnDrag has done so, so it does not depend on
    // its caller for either.
    if (eventData->button != EventSystems::InputButton::Left || !HasTrack())
        return;
    Vector2 localCursor{0, 0};
    // Fails when the pointer cannot be mapped onto the track's plane; the value then stays as it
    // was.
    if (!RectTransformUtility::ScreenToLocalPointInRectangle(m_ContainerRect, eventData->position, eventData->get_pressEventCamera(),
                                                             &localCursor))
        return;
    const Rect container = m_ContainerRect->get_rect();
    // Taking off m_Offset keeps the grabbed point of the handle under the pointer, and taking off
    // the container's x and y measures from its lower-left corner, whatever its pivot is.
    const Vector2 handleCenterRelativeToContainerCorner{localCursor.x - m_Offset.x - container.x, localCursor.y - m_Offset.y - container.y};
    const Rect handle = m_HandleRect->get_rect();
    const Vector2 sizeDelta = m_HandleRect->get_sizeDelta();
    // Goes from the handle's centre to its near corner. Width minus sizeDelta is the part that
    // comes from the anchors, which is the part the value controls. For a track 100 wide starting
    // at x = -50, size 0.2 and a cursor at 10, the centre is at 60, the corner at 50 and the value
    // 50 / 80 = 0.625.
    const Vector2 handleCorner{handleCenterRelativeToContainerCorner.x - (handle.width - sizeDelta.x) * 0.5f,
                               handleCenterRelativeToContainerCorner.y - (handle.height - sizeDelta.y) * 0.5f};
    const float parentSize = get_axis() == Axis::Horizontal ? container.width : container.height;
    const float remainingSize = parentSize * (1 - m_Size);
    // A handle that fills the track has nowhere to go. Leaving here also avoids dividing by zero
    // below.
    if (remainingSize <= 0)
        return;
    // The corner is measured from the left or the bottom, so the two reversed directions take the
    // complement. A drag past either end gives a result outside 0 to 1, which Set clamps.
    switch (m_Direction)
    {
    case Direction::LeftToRight:
        Set(handleCorner.x / remainingSize, true);
        break;
    case Direction::RightToLeft:
        Set(1.0f - handleCorner.x / remainingSize, true);
        break;
    case Direction::BottomToTop:
        Set(handleCorner.y / remainingSize, true);
        break;
    case Direction::TopToBottom:
        Set(1.0f - handleCorner.y / remainingSize, true);
        break;
    }
}

bool Scrollbar::MayDrag(EventSystems::PointerEventData* eventData)
{
    return IsActive() && IsInteractable() && eventData->button == EventSystems::InputButton::Left;
}

void Scrollbar::OnBeginDrag(EventSystems::PointerEventData* eventData)
{
    // Cleared before any test, so the click repeat stops paging even when the drag itself is
    // turned down.
    m_IsPointerDownAndNotDragging = false;
    if (!MayDrag(eventData) || !HasTrack())
        return;
    // Reset for each drag. When the press was off the handle it stays zero, and the first drag
    // event brings the handle's centre under the pointer.
    m_Offset = Vector2{0, 0};
    Vector2 localMousePos{0, 0};
    if (RectTransformUtility::RectangleContainsScreenPoint(m_HandleRect, eventData->position, eventData->get_enterEventCamera()) &&
        RectTransformUtility::ScreenToLocalPointInRectangle(m_HandleRect, eventData->position, eventData->get_pressEventCamera(), &localMousePos))
    {
        const Rect r = m_HandleRect->get_rect();
        // The distance from the handle's centre to the pointer. With a handle from -10 to 10 and
        // the pointer at 4, the offset is 4, and UpdateDrag subtracts it again.
        m_Offset = Vector2{localMousePos.x - (r.x + r.width * 0.5f), localMousePos.y - (r.y + r.height * 0.5f)};
    }
}

void Scrollbar::OnDrag(EventSystems::PointerEventData* eventData)
{
    // Asked on every drag event, because the bar can be disabled or made non-interactable while
    // the drag is under way.
    if (!MayDrag(eventData))
        return;
    if (HasTrack())
        UpdateDrag(eventData);
}

void Scrollbar::OnPointerDown(EventSystems::PointerEventData* eventData)
{
    if (!MayDrag(eventData))
        return;
    // The base class takes care of selection and the pressed look before paging begins.
    Selectable::OnPointerDown(eventData);
    // Must be true before the coroutine takes its first step, since ClickRepeat::MoveNext reads it
    // there and would finish at once without paging.
    m_IsPointerDownAndNotDragging = true;
    ClickRepeat* repeat = xentra_new<ClickRepeat>();
    if (!repeat)
        xentra_raise_out_of_memory();
    repeat->scrollbar = this;
    // The repeat holds the event object, not a copy of the position, so each step pages towards
    // the position the object has at that time.
    repeat->eventData = eventData;
    m_PointerDownRepeat = StartCoroutine(repeat);
}

void Scrollbar::OnPointerUp(EventSystems::PointerEventData* eventData)
{
    Selectable::OnPointerUp(eventData);
    // Cleared whichever button was released. The coroutine is not stopped here; it notices the
    // flag at its next step and ends itself.
    m_IsPointerDownAndNotDragging = false;
}

void Scrollbar::PageTowards(EventSystems::PointerEventData* eventData)
{
    // Without a handle there is no plane to map the pointer onto.
    if (!scrollbar_local::Alive(m_HandleRect))
        return;
    // Nothing happens while the pointer is over the handle, so paging halts once the handle has
    // reached it, though the repeat goes on running.
    Vector2 localMousePos{0, 0};
    if (RectTransformUtility::RectangleContainsScreenPoint(m_HandleRect, eventData->position, eventData->get_enterEventCamera()) ||
        !RectTransformUtility::ScreenToLocalPointInRectangle(m_HandleRect, eventData->position, eventData->get_pressEventCamera(), &localMousePos))
        return;
    // The coordinate is local to the handle, so its sign tells on which side of the handle's pivot
    // the pointer lies.
    const float axisCoordinate = get_axis() == Axis::Horizontal ? localMousePos.x : localMousePos.y;
    // A page is as long as the handle. With value 0.5 and size 0.2, a pointer on the negative side
    // leads to 0.3, or to 0.7 when the direction is reversed. Set clamps the last page at the
    // ends.
    if (axisCoordinate < 0)
        set_value(get_reverseValue() ? get_value() + m_Size : get_value() - m_Size);
    else
        set_value(get_reverseValue() ? get_value() - m_Size : get_value() + m_Size);
}

bool ClickRepeat::MoveNext()
{
    // State 0 means still running and -1 finished; a finished repeat goes on answering false.
    if (m_State != 0)
        return false;
    // Pages first and waits afterwards, so a short click still moves one page. The state stays 0,
    // which sends the next step through the same test.
    if (scrollbar->m_IsPointerDownAndNotDragging)
    {
        scrollbar->PageTowards(eventData);
        current = xentra_new<WaitForEndOfFrame>();
        return true;
    }
    // Reached once the pointer was released or a drag took over.
    if (scrollbar->m_PointerDownRepeat)
        scrollbar->StopCoroutine(static_cast<Coroutine*>(scrollbar->m_PointerDownRepeat));
    m_State = -1;
    current = nullptr;
    return false;
}

void ClickRepeat::Reset() { RaiseResetNotSupported(); }

void Scrollbar::OnMove(EventSystems::AxisEventData* eventData) { MoveAlongAxis(this, eventData); }

Selectable* Scrollbar::FindSelectableOnLeft()
{
    // A null here reads as no neighbour, and Selectable::StepAlongAxis takes that as leave to
    // change the value. The second argument is true for left and right and false for up and down,
    // so a bar can keep the moves along its own axis and let the others navigate.
    return StaysOnAxis(get_axis() == Axis::Horizontal, true) ? nullptr : Selectable::FindSelectableOnLeft();
}

Selectable* Scrollbar::FindSelectableOnRight()
{
    return StaysOnAxis(get_axis() == Axis::Horizontal, true) ? nullptr : Selectable::FindSelectableOnRight();
}

Selectable* Scrollbar::FindSelectableOnUp()
{
    return StaysOnAxis(get_axis() == Axis::Horizontal, false) ? nullptr : Selectable::FindSelectableOnUp();
}

Selectable* Scrollbar::FindSelectableOnDown()
{
    return StaysOnAxis(get_axis() == Axis::Horizontal, false) ? nullptr : Selectable::FindSelectableOnDown();
}

void Scrollbar::OnEnable()
{
    Selectable::OnEnable();
    UpdateCachedReferences();
    // Clamps the stored value without telling listeners, so enabling a bar does not look like user
    // input.
    Set(m_Value, false);
    // Set may have returned early because the value did not change, yet the handle still has to be
    // placed for the references just refreshed.
    UpdateVisuals();
}

void Scrollbar::OnDisable()
{
    m_Tracker.Clear();
    Selectable::OnDisable();
}

void Scrollbar::OnRectTransformDimensionsChange()
{
    // The base runs whether or not the bar is active; the handle is redrawn for active bars alone,
    // and OnEnable catches up for the others.
    UIBehaviour::OnRectTransformDimensionsChange();
    if (IsActive())
        UpdateVisuals();
}

// Binds the C++ members to their managed names. Stored, ValueRange and SpaceAbove receive just the
// builder, so each must directly follow the field it is meant for; moving a Field line without its
// followers would mark the wrong one.
void RegisterScrollbarClass(XentraImage* image)
{
    using S = Scrollbar;
    const char* const ns = "VelmoEngine.UI";
    XentraClassBuilder<S, Selectable> b(image, ns, "Scrollbar");
    ComponentMenu(b, "UI/Scrollbar", 34);
    Requires(b, Generic::TypeOf<RectTransform>());
    b.Implements(InterfaceClassOf<EventSystems::IBeginDragHandler>())
        .Implements(InterfaceClassOf<EventSystems::IDragHandler>())
        .Implements(InterfaceClassOf<EventSystems::IInitializePotentialDragHandler>())
        .Implements(InterfaceClassOf<ICanvasElement>());
    RegisterDirectionAndAxis<S>(image, ns, b);
    XentraClassBuilder<S::ScrollEvent, Events::VelmoEvent1<float> >(image, ns, "ScrollEvent", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .NestedIn(b);
    const uint16_t stored = kXentraFieldPrivate;
    b.Field("m_HandleRect", &S::m_HandleRect, stored);
    Stored(b);
    b.Field("m_Direction", &S::m_Direction, stored);
    Stored(b);
    b.Field("m_Value", &S::m_Value, stored);
    Stored(b);
    ValueRange(b, 0, 1);
    b.Field("m_Size", &S::m_Size, stored);
    Stored(b);
    ValueRange(b, 0, 1);
    b.Field("m_NumberOfSteps", &S::m_NumberOfSteps, stored);
    Stored(b);
    // The range is data attached to the field; set_numberOfSteps does not enforce it.
    ValueRange(b, 0, 11);
    b.Field("m_OnValueChanged", &S::m_OnValueChanged, stored);
    Stored(b);
    SpaceAbove(b, 6);
    // Runtime state, kept out of serialisation: OnEnable finds the track again, and the other
    // fields are filled by drags and presses.
    const uint16_t own = kXentraFieldPrivate | kXentraFieldNotSerialized;
    // The two Set entries are overloads: SetValue is the one-argument form, which notifies, and
    // Set takes the callback flag. The names in quotes are the managed ones and need not match the
    // C++ member names.
    b.Field("m_ContainerRect", &S::m_ContainerRect, own)
        .Field("m_Offset", &S::m_Offset, own)
        .Field("m_Tracker", &S::m_Tracker, own)
        .Field("m_PointerDownRepeat", &S::m_PointerDownRepeat, own)
        .Field("isPointerDownAndNotDragging", &S::m_IsPointerDownAndNotDragging, own)
        .Constructor(&S::Ctor)
        .Method("get_handleRect", &S::get_handleRect)
        .Method("set_handleRect", &S::set_handleRect)
        .Method("get_direction", &S::get_direction)
        .Method("set_direction", &S::set_direction)
        .Method("get_value", &S::get_value)
        .Method("set_value", &S::set_value)
        .Method("get_size", &S::get_size)
        .Method("set_size", &S::set_size)
        .Method("get_numberOfSteps", &S::get_numberOfSteps)
        .Method("set_numberOfSteps", &S::set_numberOfSteps)
        .Method("get_onValueChanged", &S::get_onValueChanged)
        .Method("set_onValueChanged", &S::set_onValueChanged)
        .Method("get_stepSize", &S::get_stepSize)
        .Method("Set", &S::SetValue)
        .Method("Set", &S::Set)
        .Method("SetDirection", &S::SetDirection)
        .VirtualMethod("OnInitializePotentialDrag", &S::OnInitializePotentialDrag)
        .VirtualMethod("OnBeginDrag", &S::OnBeginDrag)
        .VirtualMethod("OnDrag", &S::OnDrag)
        .VirtualMethod("OnPointerDown", &S::OnPointerDown)
        .VirtualMethod("OnPointerUp", &S::OnPointerUp)
        .VirtualMethod("OnMove", &S::OnMove)
        .VirtualMethod("FindSelectableOnLeft", &S::FindSelectableOnLeft)
        .VirtualMethod("FindSelectableOnRight", &S::FindSelectableOnRight)
        .VirtualMethod("FindSelectableOnUp", &S::FindSelectableOnUp)
        .VirtualMethod("FindSelectableOnDown", &S::FindSelectableOnDown)
        .Method("Rebuild", &S::Rebuild)
        .Method("LayoutComplete", &S::LayoutComplete)
        .Method("GraphicUpdateComplete", &S::GraphicUpdateComplete);
    XentraClassBuilder<ClickRepeat, XentraIEnumerator>(image, ns, "<ClickRepeat>c__Iterator0", kXentraTypeAttrSealed)
        .Field("scrollbar", &ClickRepeat::scrollbar, own)
        .Field("eventData", &ClickRepeat::eventData, own)
        .Field("current", &ClickRepeat::current, own)
        .VirtualMethod("MoveNext", &ClickRepeat::MoveNext)
        .VirtualMethod("get_Current", &ClickRepeat::get_Current)
        .VirtualMethod("Reset", &ClickRepeat::Reset);
}
} // namespace UI
} // namespace VelmoEngine
