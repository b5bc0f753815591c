/*
 * Turns pointer input, animation and property writes into one clamped value and draws that value
 * through the anchors of a fill and a handle rectangle. Most changes run through Set, which
 * clamps, stores, redraws and then tells the listeners; animation writes the field directly and is
 * caught up in OnDidApplyAnimationProperties. Drawing depends on the container and image pointers
 * that UpdateCachedReferences derives from the two rectangles, so that method has to run before
 * UpdateVisuals whenever a rectangle changes. Dragging works the other way round, from a screen
 * point to a fraction of the container and then to a value.
 */
#include "Managed/VelmoEngine.UI/UI/Controls/Slider.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/Image.h"

#include <cmath>

#include "Managed/VelmoEngine.UI/UI/Core/ManagedInterfaces.h"
#include "Managed/VelmoEngine.UI/UI/Core/SetPropertyUtility.h"
#include "Managed/VelmoEngine.UI/UI/Core/StoredFields.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/RectTransform.h"
#include "Managed/VelmoEngine/UIModule.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace UI
{
namespace
{
namespace slider_local
{
// Asks the engine's own conversion to bool instead of testing the pointer, because a destroyed
// object can still sit behind a pointer that is not null.
bool Alive(Object* o) { return Object::op_Implicit(o); }
} // namespace slider_local
float AxisOf(Vector2 v, int32_t axis) { return axis == 0 ? v.x : v.y; }
// Both branches of the conditional name a float of v, so the assignment writes into the caller's
// vector. Axis 0 is x, any other number is y.
void SetComponent(Vector2& v, int32_t axis, float value) { (axis == 0 ? v.x : v.y) = value; }
} // namespace

// The result follows the current floating point rounding mode; in the default mode ties go to the
// even neighbour, so 2.5 gives 2 and 3.5 gives 4.
float RoundHalfToEven(float value) { return std::nearbyint(value); }

void Slider::Ctor()
{
    m_OnValueChanged = static_cast<SliderEvent*>(Events::NewInitialized(XentraClassOf<SliderEvent>::Get()));
    if (!m_OnValueChanged)
        xentra_raise_out_of_memory();
}

void Slider::set_fillRect(RectTransform* value)
{
    // The cached container and image must be refreshed first, since UpdateVisuals decides from
    // them whether and how the fill is drawn.
    if (SetPropertyUtility::SetClass(m_FillRect, value))
    {
        UpdateCachedReferences();
        UpdateVisuals();
    }
}

void Slider::set_handleRect(RectTransform* value)
{
    if (SetPropertyUtility::SetClass(m_HandleRect, value))
    {
        UpdateCachedReferences();
        UpdateVisuals();
    }
}

void Slider::set_direction(Direction value)
{
    // The value does not depend on the direction, so only the drawing changes and no listener is
    // called.
    if (SetPropertyUtility::SetStruct(m_Direction, value))
        UpdateVisuals();
}

// A clamp that changes the value tells the listeners.
void Slider::set_minValue(float value)
{
    if (SetPropertyUtility::SetStruct(m_MinValue, value))
    {
        Set(m_Value, true);
        // Set returns early when the value still fits, yet its fraction has moved, so the redraw
        // is needed here as well. With a value of 5 in 0 to 10, raising the minimum to 2 keeps 5
        // but moves the fraction from 0.5 to 0.375.
        UpdateVisuals();
    }
}

void Slider::set_maxValue(float value)
{
    if (SetPropertyUtility::SetStruct(m_MaxValue, value))
    {
        // Lowering the maximum from 10 to 5 with a value of 8 stores 5 and reports it; with a
        // value of 3 nothing is reported.
        Set(m_Value, true);
        UpdateVisuals();
    }
}

void Slider::set_wholeNumbers(bool value)
{
    if (SetPropertyUtility::SetStruct(m_WholeNumbers, value))
    {
        // Switching whole numbers on rounds the stored value for good, for example 2.4 to 2.
        // Switching them off again does not bring the fraction back.
        Set(m_Value, true);
        UpdateVisuals();
    }
}

// Rounds on reading too, so a value that reached the field without passing through ClampValue is
// still seen as whole.
float Slider::get_value() { return m_WholeNumbers ? RoundHalfToEven(m_Value) : m_Value; }

float Slider::get_normalizedValue()
{
    // An empty range has no meaningful fraction and would lead to a division by zero, so it counts
    // as 0.
    if (Mathf::Approximately(m_MinValue, m_MaxValue))
        return 0;
    return Mathf::InverseLerp(m_MinValue, m_MaxValue, get_value());
}

// The interpolated value still passes through the clamp and the rounding. In 0 to 10 with whole
// numbers, 0.33 becomes 3.3 and is stored as 3, so the fraction reads back as 0.3.
void Slider::set_normalizedValue(float value) { set_value(Mathf::Lerp(m_MinValue, m_MaxValue, value)); }

float Slider::ClampValue(float input)
{
    float newValue = Mathf::Clamp(input, m_MinValue, m_MaxValue);
    if (m_WholeNumbers)
        newValue = RoundHalfToEven(newValue);
    return newValue;
}

void Slider::Set(float input, bool sendCallback)
{
    const float newValue = ClampValue(input);
    // The clamped value is compared, not the input, so pushing further against a limit neither
    // redraws nor calls the listeners. It also ends the recursion when a listener writes the same
    // value back.
    if (m_Value == newValue)
        return;
    // The value is stored and drawn before the listeners run, so one that reads the slider sees
    // the new state.
    m_Value = newValue;
    UpdateVisuals();
    if (sendCallback)
    {
        UISystemProfilerApi::AddMarker(xentra_string_new("Slider value"), this);
        Events::NotNull(m_OnValueChanged)->Invoke(newValue);
    }
}

void Slider::SetDirection(Direction direction, bool includeRectLayouts)
{
    // Both facts have to be read before set_direction overwrites the field they are derived from.
    const Axis oldAxis = get_axis();
    const bool oldReverse = get_reverseValue();
    set_direction(direction);
    if (!includeRectLayouts)
        return;
    RectTransform* self = AsRectTransform(get_transform());
    // The swap comes before the mirror, which works on the new axis. From LeftToRight to
    // TopToBottom both run, the mirror vertically; to BottomToTop only the swap runs; to
    // RightToLeft only the mirror runs, horizontally.
    if (get_axis() != oldAxis)
        RectTransformUtility::SwapLayoutAxes(self, true, true);
    if (get_reverseValue() != oldReverse)
        RectTransformUtility::MirrorLayoutOnAxis(self, static_cast<int32_t>(get_axis()), true, true);
}

// The qualified call reaches the component's own method; an unqualified one would come back to
// this override and never end.
Transform* Slider::get_transform() { return static_cast<Transform*>(Component::get_transform()); }

void Slider::UpdateCachedReferences()
{
    // The slider's own rectangle is refused as a fill and cleared in the else branch, because
    // UpdateVisuals would otherwise drive the anchors of the slider itself. The handle below
    // follows the same rule.
    if (slider_local::Alive(m_FillRect) && m_FillRect != get_transform())
    {
        m_FillTransform = m_FillRect;
        m_FillImage = Generic::GetComponent<Image>(static_cast<VelmoEngine::Component*>(m_FillRect));
        // Anchors are fractions of the parent rectangle, so the parent is the area over which the
        // fill is stretched.
        Transform* parent = m_FillTransform->get_parent();
        if (slider_local::Alive(parent))
            m_FillContainerRect = Generic::GetComponent<RectTransform>(static_cast<VelmoEngine::Component*>(parent));
    }
    else
    {
        m_FillRect = nullptr;
        m_FillContainerRect = nullptr;
        m_FillImage = nullptr;
    }
    if (slider_local::Alive(m_HandleRect) && m_HandleRect != get_transform())
    {
        m_HandleTransform = m_HandleRect;
        Transform* parent = m_HandleTransform->get_parent();
        if (slider_local::Alive(parent))
            m_HandleContainerRect = Generic::GetComponent<RectTransform>(static_cast<VelmoEngine::Component*>(parent));
    }
    else
    {
        m_HandleRect = nullptr;
        m_HandleContainerRect = nullptr;
    }
}

// A filled fill image shows the fraction as its fill amount under full
// anchors; any other fill shows it by its anchors.
bool Slider::FilledFill() { return slider_local::Alive(m_FillImage) && m_FillImage->get_type() == Image::Type::Filled; }

// A destroyed fill or handle counts as none: the value still changes.
bool Slider::ShowsFill() { return slider_local::Alive(m_FillContainerRect) && slider_local::Alive(m_FillRect); }
bool Slider::ShowsHandle() { return slider_local::Alive(m_HandleContainerRect) && slider_local::Alive(m_HandleRect); }

void Slider::UpdateVisuals()
{
    // Starting from an empty tracker releases a rectangle that is no longer shown; those still in
    // use are added again below.
    m_Tracker.Clear();
    const int32_t axis = static_cast<int32_t>(get_axis());
    if (ShowsFill())
    {
        m_Tracker.Add(this, m_FillRect, 3840);
        Vector2 anchorMin{0, 0};
        Vector2 anchorMax{1, 1};
        // At a fraction of 0.25, LeftToRight puts the upper anchor at 0.25 on x, so the fill grows
        // from the left. RightToLeft puts the lower anchor at 0.75, so it covers the right
        // quarter. The other axis stays stretched from 0 to 1.
        if (FilledFill())
            m_FillImage->set_fillAmount(get_normalizedValue());
        else if (get_reverseValue())
            SetComponent(anchorMin, axis, 1 - get_normalizedValue());
        else
            SetComponent(anchorMax, axis, get_normalizedValue());
        m_FillRect->set_anchorMin(anchorMin);
        m_FillRect->set_anchorMax(anchorMax);
    }
    if (ShowsHandle())
    {
        m_Tracker.Add(this, m_HandleRect, 3840);
        Vector2 anchorMin{0, 0};
        Vector2 anchorMax{1, 1};
        // Both anchors get the same number on the axis, so the handle sits at a point and is not
        // stretched along it. A fraction of 0.25 is placed at 0.75 when reversed.
        const float shown = get_reverseValue() ? 1 - get_normalizedValue() : get_normalizedValue();
        SetComponent(anchorMin, axis, shown);
        SetComponent(anchorMax, axis, shown);
        m_HandleRect->set_anchorMin(anchorMin);
        m_HandleRect->set_anchorMax(anchorMax);
    }
}

void Slider::UpdateDrag(EventSystems::PointerEventData* eventData, Camera* cam)
{
    // The handle's container is preferred, so that the handle follows the pointer; a slider
    // without one measures along the fill's container.
    RectTransform* clickRect = slider_local::Alive(m_HandleContainerRect) ? m_HandleContainerRect : m_FillContainerRect;
    const int32_t axis = static_cast<int32_t>(get_axis());
    if (!slider_local::Alive(clickRect))
        return;
    const Rect r = clickRect->get_rect();
    const float size = axis == 0 ? r.width : r.height;
    // Written as a negation so that NaN is turned away along with zero and negative sizes before
    // the division below.
    if (!(size > 0))
        return;
    Vector2 localCursor{0, 0};
    if (!RectTransformUtility::ScreenToLocalPointInRectangle(clickRect, eventData->position, cam, &localCursor))
        return;
    // Subtracting the rectangle's corner turns the local point into a distance from its lower
    // left. With x at -100, a width of 200, no offset and a cursor at 50, that is 150, or a
    // fraction of 0.75. The offset keeps the grabbed spot of the handle under the pointer.
    localCursor = Vector2{localCursor.x - r.x - m_Offset.x, localCursor.y - r.y - m_Offset.y};
    const float val = Mathf::Clamp01(AxisOf(localCursor, axis) / size);
    // The clamp before this means a drag beyond the container's ends settles on a limit.
    set_normalizedValue(get_reverseValue() ? 1 - val : val);
}

bool Slider::MayDrag(EventSystems::PointerEventData* eventData)
{
    return IsActive() && IsInteractable() && eventData->button == EventSystems::InputButton::Left;
}

void Slider::OnPointerDown(EventSystems::PointerEventData* eventData)
{
    if (!MayDrag(eventData))
        return;
    Selectable::OnPointerDown(eventData);
    // Clears the offset of an earlier grab, which would otherwise shift a press beside the handle.
    m_Offset = Vector2{0, 0};
    // A press on the handle only remembers where it was grabbed, so the value does not jump. A
    // press elsewhere goes to the outer else and moves the value there at once.
    if (ShowsHandle() &&
        RectTransformUtility::RectangleContainsScreenPoint(m_HandleRect, eventData->position, eventData->get_enterEventCamera()))
    {
        Vector2 localMousePos{0, 0};
        if (RectTransformUtility::ScreenToLocalPointInRectangle(m_HandleRect, eventData->position, eventData->get_pressEventCamera(), &localMousePos))
            m_Offset = localMousePos;
    }
    else
        UpdateDrag(eventData, eventData->get_pressEventCamera());
}

void Slider::OnDrag(EventSystems::PointerEventData* eventData)
{
    // The conditions are tested again for each drag event, so a slider that is disabled or made
    // non-interactable in the middle of a drag stops following the pointer.
    if (MayDrag(eventData))
        UpdateDrag(eventData, eventData->get_pressEventCamera());
}

void Slider::OnMove(EventSystems::AxisEventData* eventData) { MoveAlongAxis(this, eventData); }

Selectable* Slider::FindSelectableOnLeft()
{
    // Left and right pass true as the second argument, up and down pass false. When the test
    // holds, no neighbour is offered in that direction and the base search is skipped.
    return StaysOnAxis(get_axis() == Axis::Horizontal, true) ? nullptr : Selectable::FindSelectableOnLeft();
}

Selectable* Slider::FindSelectableOnRight()
{
    return StaysOnAxis(get_axis() == Axis::Horizontal, true) ? nullptr : Selectable::FindSelectableOnRight();
}

Selectable* Slider::FindSelectableOnUp()
{
    return StaysOnAxis(get_axis() == Axis::Horizontal, false) ? nullptr : Selectable::FindSelectableOnUp();
}

Selectable* Slider::FindSelectableOnDown()
{
    return StaysOnAxis(get_axis() == Axis::Horizontal, false) ? nullptr : Selectable::FindSelectableOnDown();
}

void Slider::OnEnable()
{
    Selectable::OnEnable();
    UpdateCachedReferences();
    // Enabling is silent even if the stored value has to be clamped. The caches are filled before
    // this because Set may draw, and the redraw after it covers the case where Set finds nothing
    // to change.
    Set(m_Value, false);
    UpdateVisuals();
}

void Slider::OnDisable()
{
    // Gives up the hold on the fill and handle while disabled; OnEnable takes it again through
    // UpdateVisuals.
    m_Tracker.Clear();
    Selectable::OnDisable();
}

void Slider::OnRectTransformDimensionsChange()
{
    UIBehaviour::OnRectTransformDimensionsChange();
    if (IsActive())
        UpdateVisuals();
}

void Slider::OnDidApplyAnimationProperties()
{
    // An animation writes m_Value directly, past Set, so it is clamped here without the comparison
    // that Set would make.
    m_Value = ClampValue(m_Value);
    // Without a fill or handle to read from, this stays equal to the current fraction, so no event
    // is sent.
    float oldNormalizedValue = get_normalizedValue();
    const int32_t axis = static_cast<int32_t>(get_axis());
    // The previous fraction is recovered from what is still drawn, so this must happen before
    // UpdateVisuals overwrites it. Each branch undoes the matching one there: a reversed fill
    // drawn with a lower anchor of 0.75 gives 0.25. If the animated value now stands at 0.5, the
    // listeners are called.
    if (ShowsFill() && FilledFill())
        oldNormalizedValue = m_FillImage->get_fillAmount();
    else if (ShowsFill())
        oldNormalizedValue = get_reverseValue() ? 1 - AxisOf(m_FillRect->get_anchorMin(), axis) : AxisOf(m_FillRect->get_anchorMax(), axis);
    else if (ShowsHandle())
        oldNormalizedValue = get_reverseValue() ? 1 - AxisOf(m_HandleRect->get_anchorMin(), axis) : AxisOf(m_HandleRect->get_anchorMin(), axis);
    UpdateVisuals();
    if (oldNormalizedValue != get_normalizedValue())
    {
        UISystemProfilerApi::AddMarker(xentra_string_new("Slider value"), this);
        Events::NotNull(m_OnValueChanged)->Invoke(m_Value);
    }
}

void RegisterSliderClass(XentraImage* image)
{
    using S = Slider;
    const char* const ns = "VelmoEngine.UI";
    XentraClassBuilder<S, Selectable> b(image, ns, "Slider");
    ComponentMenu(b, "UI/Slider", 33);
    Requires(b, Generic::TypeOf<RectTransform>());
    b.Implements(InterfaceClassOf<EventSystems::IDragHandler>())
        .Implements(InterfaceClassOf<EventSystems::IInitializePotentialDragHandler>())
        .Implements(InterfaceClassOf<ICanvasElement>());
    RegisterDirectionAndAxis<S>(image, ns, b);
    XentraClassBuilder<S::SliderEvent, Events::VelmoEvent1<float> >(image, ns, "SliderEvent", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .NestedIn(b);
    const uint16_t stored = kXentraFieldPrivate;
    b.Field("m_FillRect", &S::m_FillRect, stored);
    // Stored receives only the builder and no field name, so it has to follow directly after the
    // Field call it is meant for.
    Stored(b);
    b.Field("m_HandleRect", &S::m_HandleRect, stored);
    Stored(b);
    b.Field("m_Direction", &S::m_Direction, stored);
    Stored(b);
    b.Field("m_MinValue", &S::m_MinValue, stored);
    Stored(b);
    b.Field("m_MaxValue", &S::m_MaxValue, stored);
    Stored(b);
    b.Field("m_WholeNumbers", &S::m_WholeNumbers, stored);
    Stored(b);
    b.Field("m_Value", &S::m_Value, kXentraFieldFamily);
    Stored(b);
    b.Field("m_OnValueChanged", &S::m_OnValueChanged, stored);
    Stored(b);
    // These fields are left out of serialization because they can be rebuilt: OnEnable derives the
    // references and the tracker's contents, and a press sets the offset.
    const uint16_t own = kXentraFieldPrivate | kXentraFieldNotSerialized;
    // SetValue and the two-argument Set are both registered as Set, so the name alone does not
    // tell them apart; the parameters do.
    b.Field("m_FillImage", &S::m_FillImage, own)
        .Field("m_FillTransform", &S::m_FillTransform, own)
        .Field("m_FillContainerRect", &S::m_FillContainerRect, own)
        .Field("m_HandleTransform", &S::m_HandleTransform, own)
        .Field("m_HandleContainerRect", &S::m_HandleContainerRect, own)
        .Field("m_Offset", &S::m_Offset, own)
        .Field("m_Tracker", &S::m_Tracker, own)
        .Constructor(&S::Ctor)
        .Method("get_fillRect", &S::get_fillRect)
        .Method("set_fillRect", &S::set_fillRect)
        .Method("get_handleRect", &S::get_handleRect)
        .Method("set_handleRect", &S::set_handleRect)
        .Method("get_direction", &S::get_direction)
        .Method("set_direction", &S::set_direction)
        .Method("get_minValue", &S::get_minValue)
        .Method("set_minValue", &S::set_minValue)
        .Method("get_maxValue", &S::get_maxValue)
        .Method("set_maxValue", &S::set_maxValue)
        .Method("get_wholeNumbers", &S::get_wholeNumbers)
        .Method("set_wholeNumbers", &S::set_wholeNumbers)
        .VirtualMethod("get_value", &S::get_value)
        .VirtualMethod("set_value", &S::set_value)
        .Method("get_normalizedValue", &S::get_normalizedValue)
        .Method("set_normalizedValue", &S::set_normalizedValue)
        .Method("get_onValueChanged", &S::get_onValueChanged)
        .Method("set_onValueChanged", &S::set_onValueChanged)
        .Method("get_stepSize", &S::get_stepSize)
        .Method("Set", &S::SetValue)
        .VirtualMethod("Set", &S::Set)
        .Method("SetDirection", &S::SetDirection)
        .VirtualMethod("OnPointerDown", &S::OnPointerDown)
        .VirtualMethod("OnDrag", &S::OnDrag)
        .VirtualMethod("OnInitializePotentialDrag", &S::OnInitializePotentialDrag)
        .VirtualMethod("OnMove", &S::OnMove)
        .VirtualMethod("FindSelectableOnLeft", &S::FindSelectableOnLeft)
        .VirtualMethod("FindSelectableOnRight", &S::FindSelectableOnRight)
        .VirtualMethod("FindSelectableOnUp", &S::FindSelectableOnUp)
        .VirtualMethod("FindSelectableOnDown", &S::FindSelectableOnDown)
        .Method("Rebuild", &S::Rebuild)
        .Method("LayoutComplete", &S::LayoutComplete)
        .Method("GraphicUpdateComplete", &S::GraphicUpdateComplete);
}
} // namespace UI
} // namespace VelmoEngine
