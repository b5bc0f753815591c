/*
 * Scrolls a content rect inside a view rect and keeps up to two scrollbars in step with it. Both
 * rects are held as cached bounds in the view's local space, and the offset and position
 * calculations depend on UpdateBounds having refreshed them. Input handlers and scrollbar
 * callbacks move the content; LateUpdate then applies spring, inertia and clamping, and compares
 * the result with the state saved by UpdatePrevData to decide whether scrollbars and listeners are
 * told. Layout is a second path: Rebuild caches scrollbar measurements before it,
 * SetLayoutHorizontal and SetLayoutVertical size the viewport and bars from them, and Rebuild
 * records the outcome afterwards.
 */
#include "Managed/VelmoEngine.UI/UI/Controls/ScrollRect.h"

#include <cmath>

#include "Managed/VelmoEngine.UI/EventSystems/EventData.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Scrollbar.h"
#include "Managed/VelmoEngine.UI/UI/Core/ManagedInterfaces.h"
#include "Managed/VelmoEngine.UI/UI/Core/StoredFields.h"
#include "Managed/VelmoEngine.UI/UI/Layout/LayoutRebuilder.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/RectTransform.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Managed/VelmoEngine/UIModule.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace UI
{
namespace
{
namespace scroll_rect_local
{
// Tests through the engine's own conversion instead of comparing pointers, so an object that was
// destroyed while a field still points to it counts as missing.
bool Alive(Object* o) { return Object::op_Implicit(o); }
} // namespace scroll_rect_local

// Returns a reference, so callers can write one component as well as read it; this is why they
// copy vectors into non-const locals first. Axis 0 is x and any other value is y.
float& Axis(Vector2& v, int32_t axis) { return axis == 0 ? v.x : v.y; }
float& Axis(Vector3& v, int32_t axis) { return axis == 0 ? v.x : v.y; }

// The driven properties, as the engine's flag values.
constexpr int32_t kDrivenView = 16134;
constexpr int32_t kDrivenHorizontalScrollbar = 5378;
constexpr int32_t kDrivenVerticalScrollbar = 10756;

// Builds flat bounds in the view's own space. A rect stores its minimum corner, so half the size
// is added to reach the centre: x = -50 with width 100 gives centre 0.
Bounds ViewBoundsOf(RectTransform* view)
{
    const Rect r = view->get_rect();
    Bounds b{};
    b.Ctor(Vector3{r.x + r.width * 0.5f, r.y + r.height * 0.5f, 0}, Vector3{r.width, r.height, 0});
    return b;
}

bool SameBounds(Bounds a, Bounds b) { return a.center == b.center && a.extents == b.extents; }

// A missing or destroyed scrollbar gives null, which UpdateCachedData reads as "no bar on this
// axis".
RectTransform* RectOfScrollbar(Scrollbar* scrollbar)
{
    if (!scroll_rect_local::Alive(scrollbar))
        return nullptr;
    return AsRectTransform(scrollbar->get_transform());
}
} // namespace

void ScrollRect::Ctor()
{
    m_OnValueChanged = static_cast<ScrollRectEvent*>(Events::NewInitialized(XentraClassOf<ScrollRectEvent>::Get()));
    // One buffer of four corners is allocated here and reused by each GetBounds call, so measuring
    // the content allocates no array per frame. InternalGetBounds reads exactly four entries.
    m_Corners = XentraArrayRef<Vector3>{xentra_array_new(XentraClassOf<Vector3>::Get(), 4)};
    if (!m_Corners)
        xentra_raise_out_of_memory();
}

// Adds or removes this object as a listener of the bar's value. A missing bar is a no-op, so
// callers can unhook the old bar and hook the new one without testing either.
void ScrollRect::ListenTo(Scrollbar* scrollbar, const char* method, bool add)
{
    if (!scroll_rect_local::Alive(scrollbar))
        return;
    // The method is looked up by name with one parameter, so the string must match a name
    // registered in RegisterScrollRectClass. A new delegate is made on each call, so removal can't
    // depend on passing the same delegate object that was added.
    auto* callback = static_cast<Events::EventCallbackT<float>*>(xentra_delegate_new(
        XentraClassOf<Events::EventCallbackT<float> >::Get(), this, XentraClassOf<ScrollRect>::Get()->FindMethod(method, 1)));
    if (add)
        scrollbar->get_onValueChanged()->AddListener(callback);
    else
        scrollbar->get_onValueChanged()->RemoveListener(callback);
}

// The measured view is dropped, so the next read takes the new viewport.
void ScrollRect::set_viewport(RectTransform* value)
{
    m_Viewport = value;
    m_ViewRect = nullptr;
    SetDirtyCaching();
}

void ScrollRect::set_horizontalScrollbar(Scrollbar* value)
{
    // The old bar is unhooked while the field still points to it; once the field is overwritten,
    // it could no longer be reached and would go on moving this content.
    ListenTo(m_HorizontalScrollbar, "SetHorizontalNormalizedPosition", false);
    m_HorizontalScrollbar = value;
    ListenTo(m_HorizontalScrollbar, "SetHorizontalNormalizedPosition", true);
    SetDirtyCaching();
}

void ScrollRect::set_verticalScrollbar(Scrollbar* value)
{
    ListenTo(m_VerticalScrollbar, "SetVerticalNormalizedPosition", false);
    m_VerticalScrollbar = value;
    ListenTo(m_VerticalScrollbar, "SetVerticalNormalizedPosition", true);
    SetDirtyCaching();
}

void ScrollRect::set_horizontalScrollbarVisibility(ScrollbarVisibility value)
{
    m_HorizontalScrollbarVisibility = value;
    // Visibility feeds the expand flags, which are computed only in UpdateCachedData, so the
    // change needs a registered rebuild and not just a layout mark.
    SetDirtyCaching();
}

void ScrollRect::set_verticalScrollbarVisibility(ScrollbarVisibility value)
{
    m_VerticalScrollbarVisibility = value;
    SetDirtyCaching();
}

void ScrollRect::set_horizontalScrollbarSpacing(float value)
{
    m_HorizontalScrollbarSpacing = value;
    // Spacing is read directly by the layout methods and is not cached, so marking the layout is
    // enough.
    SetDirty();
}

void ScrollRect::set_verticalScrollbarSpacing(float value)
{
    m_VerticalScrollbarSpacing = value;
    SetDirty();
}

// A destroyed viewport counts as none: the view falls back to its own rect.
RectTransform* ScrollRect::get_viewRect()
{
    if (!scroll_rect_local::Alive(m_ViewRect))
        m_ViewRect = m_Viewport;
    // Reached with a dead reference only when no live viewport is assigned. The fallback is cached
    // as well, so a later viewport is picked up only because set_viewport clears m_ViewRect.
    if (!scroll_rect_local::Alive(m_ViewRect))
    {
        RectTransform* own = AsRectTransform(get_transform());
        if (!own)
            xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().invalidCastException, "Specified cast is not valid."));
        m_ViewRect = own;
    }
    return m_ViewRect;
}

RectTransform* ScrollRect::get_rectTransform()
{
    // Looked up once and kept; only a null pointer triggers the lookup again.
    if (m_Rect == nullptr)
        m_Rect = Generic::GetComponent<RectTransform>(static_cast<Component*>(this));
    return m_Rect;
}

Transform* ScrollRect::get_transform() { return static_cast<Transform*>(Component::get_transform()); }

// The 0.01 margin keeps rounding from showing a bar: content of 100.005 in a view of 100 does not
// scroll, 100.02 does. Outside play mode the answer is always yes, so automatic bars stay visible
// and keep their room.
bool ScrollRect::get_hScrollingNeeded()
{
    if (Application::get_isPlaying())
        return m_ContentBounds.get_size().x > m_ViewBounds.get_size().x + 0.01f;
    return true;
}

bool ScrollRect::get_vScrollingNeeded()
{
    if (Application::get_isPlaying())
        return m_ContentBounds.get_size().y > m_ViewBounds.get_size().y + 0.01f;
    return true;
}

// Gives 0 when the left edges meet and 1 when the right edges meet. With view minimum 0, content
// minimum -50, content width 300 and view width 100, the result is 50 / 200 = 0.25. Values outside
// 0 to 1 are possible while the content is overstretched.
float ScrollRect::get_horizontalNormalizedPosition()
{
    UpdateBounds();
    // Content that does not exceed the view has no hidden length to divide by, so the answer is
    // just one end or the other.
    if (m_ContentBounds.get_size().x <= m_ViewBounds.get_size().x)
        return m_ViewBounds.get_min().x > m_ContentBounds.get_min().x ? 1.0f : 0.0f;
    return (m_ViewBounds.get_min().x - m_ContentBounds.get_min().x) / (m_ContentBounds.get_size().x - m_ViewBounds.get_size().x);
}

// Same calculation as for the horizontal axis, measured from the bottom: 0 shows the bottom of the
// content and 1 the top.
float ScrollRect::get_verticalNormalizedPosition()
{
    UpdateBounds();
    if (m_ContentBounds.get_size().y <= m_ViewBounds.get_size().y)
        return m_ViewBounds.get_min().y > m_ContentBounds.get_min().y ? 1.0f : 0.0f;
    return (m_ViewBounds.get_min().y - m_ContentBounds.get_min().y) / (m_ContentBounds.get_size().y - m_ViewBounds.get_size().y);
}

void ScrollRect::set_normalizedPosition(Vector2 value)
{
    // Each call refreshes the bounds itself, so the second axis is computed from the state the
    // first one left.
    SetNormalizedPosition(value.x, 0);
    SetNormalizedPosition(value.y, 1);
}

// Without content there is nothing to move.
void ScrollRect::SetNormalizedPosition(float value, int32_t axis)
{
    if (!scroll_rect_local::Alive(m_Content))
        return;
    // A pending layout could still change the content size, and the hidden length below would then
    // be computed from old measurements.
    EnsureLayoutHasRebuilt();
    UpdateBounds();
    Vector3 contentSize = m_ContentBounds.get_size();
    Vector3 viewSize = m_ViewBounds.get_size();
    Vector3 viewMin = m_ViewBounds.get_min();
    Vector3 contentMin = m_ContentBounds.get_min();
    // The inverse of the normalized position getters. With content 300, view 100, view minimum 0
    // and value 0.25, the hidden length is 200 and the content minimum must land at -50; if it is
    // now at 0, the local position drops by 50.
    const float hiddenLength = Axis(contentSize, axis) - Axis(viewSize, axis);
    const float contentBoundsMinPosition = Axis(viewMin, axis) - value * hiddenLength;
    Vector3 localPosition = m_Content->get_localPosition();
    const float newLocalPosition = Axis(localPosition, axis) + contentBoundsMinPosition - Axis(contentMin, axis);
    // Differences of up to 0.01 are ignored, so rounding in the round trip through a normalized
    // value neither moves the content nor stops its velocity.
    if (std::fabs(Axis(localPosition, axis) - newLocalPosition) > 0.01f)
    {
        Axis(localPosition, axis) = newLocalPosition;
        m_Content->set_localPosition(localPosition);
        // Remaining inertia would carry the content away from the position just set. Only this
        // axis is stopped.
        Axis(m_Velocity, axis) = 0;
        UpdateBounds();
    }
}

// Dragging, the wheel and MoveBy all move the content through here, so this is where a disabled
// axis is held at its current position. Content must be alive. Bounds are refreshed only after a
// real move.
void ScrollRect::SetContentAnchoredPosition(Vector2 position)
{
    const Vector2 current = m_Content->get_anchoredPosition();
    if (!m_Horizontal)
        position.x = current.x;
    if (!m_Vertical)
        position.y = current.y;
    if (position != current)
    {
        m_Content->set_anchoredPosition(position);
        UpdateBounds();
    }
}

// Tells how far the content would have to be pushed back if it were first moved by delta; nothing
// is moved. It works on the cached bounds, so UpdateBounds must have run since the last change.
Vector2 ScrollRect::CalculateOffset(Vector2 delta)
{
    return InternalCalculateOffset(m_ViewBounds, m_ContentBounds, m_Horizontal, m_Vertical, m_MovementType, delta);
}

// Turns an overshoot into a damped one that grows ever more slowly and approaches viewSize without
// reaching it. An overshoot of 100 in a view of 100 gives (1 - 1 / 1.55) * 100, about 35.5. The
// sign of the input is kept.
float ScrollRect::RubberDelta(float overStretching, float viewSize)
{
    const float sign = overStretching >= 0 ? 1.0f : -1.0f;
    return (1 - 1 / (std::fabs(overStretching) * 0.55f / viewSize + 1)) * viewSize * sign;
}

void ScrollRect::SetDirty()
{
    if (!IsActive())
        return;
    LayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
}

// Registering this element leads to Rebuild, whose pre-layout step refreshes the cached scrollbar
// data. SetDirty leaves that out and only marks the layout.
void ScrollRect::SetDirtyCaching()
{
    if (!IsActive())
        return;
    CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(this);
    LayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
}

// Live content is part of being active. OnBeginDrag, OnDrag and OnScroll rely on this when they
// use m_Content without testing it again.
bool ScrollRect::IsActive() { return UIBehaviour::IsActive() && scroll_rect_local::Alive(m_Content); }

void ScrollRect::OnInitializePotentialDrag(EventSystems::PointerEventData* eventData)
{
    if (eventData->button != EventSystems::InputButton::Left)
        return;
    // Ends a running glide before any drag starts. Only the velocity is written, so content is not
    // needed and IsActive is not asked.
    m_Velocity = Vector2{0, 0};
}

void ScrollRect::OnBeginDrag(EventSystems::PointerEventData* eventData)
{
    if (eventData->button != EventSystems::InputButton::Left || !IsActive())
        return;
    UpdateBounds();
    m_PointerStartLocalCursor = Vector2{0, 0};
    // The pointer is taken in the view's local space, so it can be subtracted from later drag
    // positions measured the same way.
    RectTransformUtility::ScreenToLocalPointInRectangle(get_viewRect(), eventData->position, eventData->get_pressEventCamera(),
                                                        &m_PointerStartLocalCursor);
    m_ContentStartPosition = m_Content->get_anchoredPosition();
    // While this is set, MoveBy neither springs nor glides the content, and samples its velocity
    // instead.
    m_Dragging = true;
}

void ScrollRect::OnDrag(EventSystems::PointerEventData* eventData)
{
    if (eventData->button != EventSystems::InputButton::Left || !IsActive())
        return;
    Vector2 localCursor{0, 0};
    if (!RectTransformUtility::ScreenToLocalPointInRectangle(get_viewRect(), eventData->position, eventData->get_pressEventCamera(), &localCursor))
        return;
    UpdateBounds();
    // Computed from the start of the drag and not from the previous event, so edge corrections
    // made along the way do not add up and the content follows the pointer again once it returns.
    Vector2 position = m_ContentStartPosition + (localCursor - m_PointerStartLocalCursor);
    // The cached bounds describe the content where it is now, so the delta is taken from the
    // current anchored position and not from the drag start.
    const Vector2 offset = CalculateOffset(position - m_Content->get_anchoredPosition());
    position = position + offset;
    if (m_MovementType == MovementType::Elastic)
    {
        // The offset has already put the content exactly at the edge; subtracting the rubber part
        // gives back some of the overshoot. Dragged 100 past the left edge of a view 100 wide,
        // offset is -100 and RubberDelta about -35.5, so the content rests about 35.5 past the
        // edge.
        if (offset.x != 0)
            position.x = position.x - RubberDelta(offset.x, m_ViewBounds.get_size().x);
        if (offset.y != 0)
            position.y = position.y - RubberDelta(offset.y, m_ViewBounds.get_size().y);
    }
    SetContentAnchoredPosition(position);
}

// The velocity is left alone, so MoveBy can carry on with inertia. There is no IsActive test, so
// the flag is cleared even if the content died during the drag.
void ScrollRect::OnEndDrag(EventSystems::PointerEventData* eventData)
{
    if (eventData->button != EventSystems::InputButton::Left)
        return;
    m_Dragging = false;
}

void ScrollRect::OnScroll(EventSystems::PointerEventData* data)
{
    if (!IsActive())
        return;
    EnsureLayoutHasRebuilt();
    UpdateBounds();
    // The vertical sign is flipped: scrolling up moves the content down and brings its upper part
    // into view.
    Vector2 delta{data->scrollDelta.x, -data->scrollDelta.y};
    if (m_Vertical && !m_Horizontal)
    {
        if (std::fabs(delta.x) > std::fabs(delta.y))
            delta.y = delta.x;
        delta.x = 0;
    }
    // With a single enabled axis, the stronger component drives it. A wheel step of (0, 3) has
    // become (0, -3) here and turns into (-3, 0), so a plain vertical wheel scrolls a
    // horizontal-only rect.
    if (m_Horizontal && !m_Vertical)
    {
        if (std::fabs(delta.y) > std::fabs(delta.x))
            delta.x = delta.y;
        delta.y = 0;
    }
    Vector2 position = m_Content->get_anchoredPosition();
    position = position + delta * m_ScrollSensitivity;
    // Only Clamped is corrected at once. Under Elastic the content may overshoot here, and MoveBy
    // springs it back.
    if (m_MovementType == MovementType::Clamped)
        position = position + CalculateOffset(position - m_Content->get_anchoredPosition());
    SetContentAnchoredPosition(position);
    UpdateBounds();
}

void ScrollRect::Rebuild(CanvasUpdate executing)
{
    if (executing == CanvasUpdate::Prelayout)
        UpdateCachedData();
    if (executing == CanvasUpdate::PostLayout)
    {
        // The bounds come first because the scrollbars are computed from them. Saving the state
        // last makes the outcome of this layout the baseline, so by itself it raises no value
        // change in the next LateUpdate.
        UpdateBounds();
        UpdateScrollbars(Vector2{0, 0});
        UpdatePrevData();
        // From here on EnsureLayoutHasRebuilt no longer forces a canvas pass, until OnDisable
        // clears the flag.
        m_HasRebuiltLayout = true;
    }
}

void ScrollRect::UpdateCachedData()
{
    Transform* transform = get_transform();
    m_HorizontalScrollbarRect = RectOfScrollbar(m_HorizontalScrollbar);
    m_VerticalScrollbarRect = RectOfScrollbar(m_VerticalScrollbar);
    const bool viewIsChild = get_viewRect()->get_parent() == transform;
    // A missing bar counts as a child, so having just one scrollbar does not prevent the viewport
    // from expanding.
    const bool hScrollbarIsChild = !m_HorizontalScrollbarRect || m_HorizontalScrollbarRect->get_parent() == transform;
    const bool vScrollbarIsChild = !m_VerticalScrollbarRect || m_VerticalScrollbarRect->get_parent() == transform;
    // The layout methods set anchors and sizes relative to the parent, which only fits together if
    // view and bars share this transform as parent. Without a viewport the view is this rect
    // itself, which is not its own child, so expansion stays off.
    const bool allAreChildren = viewIsChild && hScrollbarIsChild && vScrollbarIsChild;
    m_HSliderExpand = allAreChildren && m_HorizontalScrollbarRect && m_HorizontalScrollbarVisibility == ScrollbarVisibility::AutoHideAndExpandViewport;
    m_VSliderExpand = allAreChildren && m_VerticalScrollbarRect && m_VerticalScrollbarVisibility == ScrollbarVisibility::AutoHideAndExpandViewport;
    // The thickness is taken before layout and stays fixed for the pass; SetLayoutHorizontal and
    // UpdateScrollbarLayout both subtract it.
    m_HSliderHeight = m_HorizontalScrollbarRect ? m_HorizontalScrollbarRect->get_rect().height : 0;
    m_VSliderWidth = m_VerticalScrollbarRect ? m_VerticalScrollbarRect->get_rect().width : 0;
}

void ScrollRect::OnEnable()
{
    UIBehaviour::OnEnable();
    ListenTo(m_HorizontalScrollbar, "SetHorizontalNormalizedPosition", true);
    ListenTo(m_VerticalScrollbar, "SetVerticalNormalizedPosition", true);
    CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(this);
}

void ScrollRect::OnDisable()
{
    CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(this);
    ListenTo(m_HorizontalScrollbar, "SetHorizontalNormalizedPosition", false);
    ListenTo(m_VerticalScrollbar, "SetVerticalNormalizedPosition", false);
    // The next use after enabling must not trust the old layout, so EnsureLayoutHasRebuilt has to
    // work again.
    m_HasRebuiltLayout = false;
    m_Tracker.Clear();
    m_Velocity = Vector2{0, 0};
    // Called directly because SetDirty would do nothing if IsActive already answers no, for
    // example when the content is gone.
    LayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
    UIBehaviour::OnDisable();
}

// Makes sure that at least one layout pass has completed since enabling. Inside a running pass it
// does nothing, so scrollbar or position updates made from there cannot start a nested one.
void ScrollRect::EnsureLayoutHasRebuilt()
{
    // The registry's pass runs the pending layout.
    if (!m_HasRebuiltLayout && !CanvasUpdateRegistry::IsRebuildingLayout())
        Canvas::SendWillRenderCanvases();
}

// Unscaled time keeps spring and inertia running while the game's time scale is zero.
void ScrollRect::LateUpdate() { MoveBy(Time::get_unscaledDeltaTime()); }

void ScrollRect::MoveBy(float deltaTime)
{
    if (!scroll_rect_local::Alive(m_Content))
        return;
    EnsureLayoutHasRebuilt();
    UpdateBounds();
    // With a zero delta this is the present overstretch: zero when the content covers the view on
    // each enabled axis.
    Vector2 offset = CalculateOffset(Vector2{0, 0});
    // A frame without time moves nothing and estimates no velocity (it
    // would be a division by zero that never springs back); what a drag
    // moved in it is still reported.
    const bool timed = deltaTime > 0;
    if (timed && !m_Dragging && (offset != Vector2{0, 0} || m_Velocity != Vector2{0, 0}))
    {
        Vector2 position = m_Content->get_anchoredPosition();
        for (int32_t axis = 0; axis < 2; ++axis)
        {
            if (m_MovementType == MovementType::Elastic && Axis(offset, axis) != 0)
            {
                float speed = Axis(m_Velocity, axis);
                Vector2 anchored = m_Content->get_anchoredPosition();
                const float current = Axis(anchored, axis);
                // The target is the position at which the edge meets the view again. The axis
                // velocity goes in and comes back through speed, so a fast glide past the edge
                // slows down and returns smoothly instead of jumping.
                Axis(position, axis) = Mathf::SmoothDamp(current, current + Axis(offset, axis), &speed, m_Elasticity, INFINITY, deltaTime);
                // Speeds below one unit per second are cut to zero, so the movement ends instead
                // of creeping on.
                if (std::fabs(speed) < 1)
                    speed = 0;
                Axis(m_Velocity, axis) = speed;
            }
            else if (m_Inertia)
            {
                // The rate is the share of speed kept after one second, whatever the frame rate:
                // at 0.25, two steps of half a second each multiply by 0.5, which again makes
                // 0.25.
                Axis(m_Velocity, axis) *= std::pow(m_DecelerationRate, deltaTime);
                if (std::fabs(Axis(m_Velocity, axis)) < 1)
                    Axis(m_Velocity, axis) = 0;
                Axis(position, axis) += Axis(m_Velocity, axis) * deltaTime;
            }
            else
                Axis(m_Velocity, axis) = 0;
        }
        // The glide step may have crossed an edge, so it is cut back before being applied. The new
        // offset is also what the scrollbars receive further down.
        if (m_MovementType == MovementType::Clamped)
        {
            offset = CalculateOffset(position - m_Content->get_anchoredPosition());
            position = position + offset;
        }
        SetContentAnchoredPosition(position);
    }
    if (timed && m_Dragging && m_Inertia)
    {
        // Must run before UpdatePrevData below, or the difference would be zero. Blending smooths
        // uneven pointer movement: a frame of 0.02 seconds gives the new sample a weight of 0.2.
        // The result is the speed at which the content glides after release.
        const Vector2 newVelocity = (m_Content->get_anchoredPosition() - m_PrevPosition) / deltaTime;
        m_Velocity = Vector2::Lerp(m_Velocity, newVelocity, deltaTime * 10);
    }
    // Compares state instead of tracking who moved what, so changes by drag, glide, outside code
    // or a resized view are all noticed.
    if (!SameBounds(m_ViewBounds, m_PrevViewBounds) || !SameBounds(m_ContentBounds, m_PrevContentBounds) ||
        m_Content->get_anchoredPosition() != m_PrevPosition)
    {
        UpdateScrollbars(offset);
        UISystemProfilerApi::AddMarker(xentra_string_new("ScrollRect.value"), this);
        Events::NotNull(m_OnValueChanged)->Invoke(get_normalizedPosition());
        // Saved after the listeners have run, so a move one of them makes through
        // SetNormalizedPosition is already recorded and does not by itself raise the event again
        // next frame.
        UpdatePrevData();
    }
    // Outside the change test on purpose of correctness: the axis switches and visibility modes
    // can change while bounds and position stay the same.
    UpdateScrollbarVisibility();
}

void ScrollRect::UpdatePrevData()
{
    m_PrevPosition = scroll_rect_local::Alive(m_Content) ? m_Content->get_anchoredPosition() : Vector2{0, 0};
    m_PrevViewBounds = m_ViewBounds;
    m_PrevContentBounds = m_ContentBounds;
}

void ScrollRect::UpdateScrollbars(Vector2 offset)
{
    if (scroll_rect_local::Alive(m_HorizontalScrollbar))
    {
        const float width = m_ContentBounds.get_size().x;
        // The handle shows the visible share of the content and shrinks while overstretched: view
        // 100, content 400 and offset 20 give 80 / 400 = 0.2 instead of 0.25. Content without
        // width gets a full handle, which avoids dividing by zero.
        m_HorizontalScrollbar->set_size(width > 0 ? Mathf::Clamp01((m_ViewBounds.get_size().x - std::fabs(offset.x)) / width) : 1);
        m_HorizontalScrollbar->set_value(get_horizontalNormalizedPosition());
    }
    if (scroll_rect_local::Alive(m_VerticalScrollbar))
    {
        const float height = m_ContentBounds.get_size().y;
        m_VerticalScrollbar->set_size(height > 0 ? Mathf::Clamp01((m_ViewBounds.get_size().y - std::fabs(offset.y)) / height) : 1);
        m_VerticalScrollbar->set_value(get_verticalNormalizedPosition());
    }
}

void ScrollRect::UpdateScrollbarVisibility()
{
    UpdateOneScrollbarVisibility(get_vScrollingNeeded(), m_Vertical, m_VerticalScrollbarVisibility, m_VerticalScrollbar);
    UpdateOneScrollbarVisibility(get_hScrollingNeeded(), m_Horizontal, m_HorizontalScrollbarVisibility, m_HorizontalScrollbar);
}

void ScrollRect::UpdateOneScrollbarVisibility(bool xScrollingNeeded, bool xAxisEnabled, ScrollbarVisibility scrollbarVisibility,
                                              Scrollbar* scrollbar)
{
    if (!scroll_rect_local::Alive(scrollbar))
        return;
    // A permanent bar follows the axis switch alone, so it disappears when that axis is disabled.
    // The automatic modes look only at whether the content exceeds the view.
    const bool wanted = scrollbarVisibility == ScrollbarVisibility::Permanent ? xAxisEnabled : xScrollingNeeded;
    GameObject* go = scrollbar->get_gameObject();
    // This runs every frame, so the object is switched only when its state really differs.
    if (go->get_activeSelf() != wanted)
        go->SetActive(wanted);
}

// Measures without the fitting step of UpdateBounds, so the content keeps its real size even when
// it is smaller than the view.
void ScrollRect::RecomputeBounds()
{
    m_ViewBounds = ViewBoundsOf(get_viewRect());
    m_ContentBounds = GetBounds();
}

void ScrollRect::SetLayoutHorizontal()
{
    // Claims from the previous pass are dropped here and only here within a pass;
    // SetLayoutVertical adds the scrollbars to the same tracker later.
    m_Tracker.Clear();
    RectTransform* view = get_viewRect();
    // The view is first stretched over its whole parent, so the need for bars is judged without
    // any bar taking room and does not depend on the previous pass.
    if (m_HSliderExpand || m_VSliderExpand)
    {
        m_Tracker.Add(this, view, kDrivenView);
        view->set_anchorMin(Vector2{0, 0});
        view->set_anchorMax(Vector2{1, 1});
        view->set_sizeDelta(Vector2{0, 0});
        view->set_anchoredPosition(Vector2{0, 0});
        // The content's own layout may depend on the view size, so it has to be redone before
        // measuring.
        LayoutRebuilder::ForceRebuildLayoutImmediate(m_Content);
        RecomputeBounds();
    }
    // Makes room for the vertical bar: width 20 and spacing 3 give a size delta of -23. The
    // narrower view can change the content's size, hence another rebuild and measurement.
    if (m_VSliderExpand && get_vScrollingNeeded())
    {
        view->set_sizeDelta(Vector2{-(m_VSliderWidth + m_VerticalScrollbarSpacing), view->get_sizeDelta().y});
        LayoutRebuilder::ForceRebuildLayoutImmediate(m_Content);
        RecomputeBounds();
    }
    // Tested after the vertical bar took its width, since the narrower view may be what makes
    // horizontal scrolling necessary.
    if (m_HSliderExpand && get_hScrollingNeeded())
    {
        view->set_sizeDelta(Vector2{view->get_sizeDelta().x, -(m_HSliderHeight + m_HorizontalScrollbarSpacing)});
        RecomputeBounds();
    }
    // Catches the case where the horizontal bar makes the vertical one necessary. With a view of
    // 100 by 100, content of 120 by 95 and bars of 20 without spacing, height fits at first; the
    // horizontal bar then leaves 80, and 95 no longer fits. A zero x delta shows that the vertical
    // bar has not taken its room yet.
    if (m_VSliderExpand && get_vScrollingNeeded() && view->get_sizeDelta().x == 0 && view->get_sizeDelta().y < 0)
        view->set_sizeDelta(Vector2{-(m_VSliderWidth + m_VerticalScrollbarSpacing), view->get_sizeDelta().y});
}

void ScrollRect::SetLayoutVertical()
{
    UpdateScrollbarLayout();
    RecomputeBounds();
}

// A scrollbar given since the last pre-layout has no cached rect yet: it is
// laid out from the next pass on.
void ScrollRect::UpdateScrollbarLayout()
{
    // The flag of the vertical bar decides here, because it is the vertical bar's room that the
    // horizontal bar must leave free in the corner.
    if (m_VSliderExpand && scroll_rect_local::Alive(m_HorizontalScrollbar) && scroll_rect_local::Alive(m_HorizontalScrollbarRect))
    {
        RectTransform* r = m_HorizontalScrollbarRect;
        m_Tracker.Add(this, r, kDrivenHorizontalScrollbar);
        // Only the values along the bar's length are driven; the y components are read back and
        // written unchanged, so height and vertical placement stay as set up.
        r->set_anchorMin(Vector2{0, r->get_anchorMin().y});
        r->set_anchorMax(Vector2{1, r->get_anchorMax().y});
        r->set_anchoredPosition(Vector2{0, r->get_anchoredPosition().y});
        // Shortened by the same amount as the view, so both end at the same place; full length
        // when no vertical bar is needed.
        r->set_sizeDelta(Vector2{get_vScrollingNeeded() ? -(m_VSliderWidth + m_VerticalScrollbarSpacing) : 0, r->get_sizeDelta().y});
    }
    // The mirrored case: the vertical bar leaves the corner free for the horizontal one, and its x
    // values are kept.
    if (m_HSliderExpand && scroll_rect_local::Alive(m_VerticalScrollbar) && scroll_rect_local::Alive(m_VerticalScrollbarRect))
    {
        RectTransform* r = m_VerticalScrollbarRect;
        m_Tracker.Add(this, r, kDrivenVerticalScrollbar);
        r->set_anchorMin(Vector2{r->get_anchorMin().x, 0});
        r->set_anchorMax(Vector2{r->get_anchorMax().x, 1});
        r->set_anchoredPosition(Vector2{r->get_anchoredPosition().x, 0});
        r->set_sizeDelta(Vector2{r->get_sizeDelta().x, get_hScrollingNeeded() ? -(m_HSliderHeight + m_HorizontalScrollbarSpacing) : 0});
    }
}

void ScrollRect::UpdateBounds()
{
    m_ViewBounds = ViewBoundsOf(get_viewRect());
    m_ContentBounds = GetBounds();
    if (!scroll_rect_local::Alive(m_Content))
        return;
    Vector3 contentSize = m_ContentBounds.get_size();
    Vector3 contentPos = m_ContentBounds.get_center();
    // Content smaller than the view is treated as if it filled it, so there is no gap for
    // CalculateOffset to correct just because the content is small.
    FitContentBounds(m_ViewBounds, m_Content->get_pivot(), &contentSize, &contentPos);
    m_ContentBounds.set_size(contentSize);
    m_ContentBounds.set_center(contentPos);
}

// Enlarges the content bounds to at least the view size on each axis, keeping the pivot point in
// place. For view 100, content 60 and pivot 0, the excess is 40: the centre moves by +20 and the
// size becomes 100, so the left edge stays where it was. Pivot 0.5 grows evenly on both sides.
void ScrollRect::FitContentBounds(Bounds viewBounds, Vector2 contentPivot, Vector3* contentSize, Vector3* contentPos)
{
    const Vector3 excess = viewBounds.get_size() - *contentSize;
    if (excess.x > 0)
    {
        contentPos->x -= excess.x * (contentPivot.x - 0.5f);
        contentSize->x = viewBounds.get_size().x;
    }
    if (excess.y > 0)
    {
        contentPos->y -= excess.y * (contentPivot.y - 0.5f);
        contentSize->y = viewBounds.get_size().y;
    }
}

// Goes through world corners, so scale and rotation between content and view are included; rotated
// content gives the upright box around it. Without content the bounds are empty.
Bounds ScrollRect::GetBounds()
{
    if (!scroll_rect_local::Alive(m_Content))
        return Bounds{};
    m_Content->GetWorldCorners(m_Corners);
    return InternalGetBounds(m_Corners, get_viewRect()->get_worldToLocalMatrix());
}

Bounds ScrollRect::InternalGetBounds(XentraArrayRef<Vector3> corners, Matrix4x4 viewWorldToLocalMatrix)
{
    // Starting from the extreme float values makes the first corner replace both limits.
    Vector3 vMin{3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
    Vector3 vMax{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    for (int32_t j = 0; j < 4; ++j)
    {
        const Vector3 v = viewWorldToLocalMatrix.MultiplyPoint3x4(corners.At(j));
        vMin = Vector3::Min(v, vMin);
        vMax = Vector3::Max(v, vMax);
    }
    Bounds bounds{};
    // Starts as a point at the minimum and is stretched to the maximum, which leaves centre and
    // extents to Bounds.
    bounds.Ctor(vMin, Vector3{0, 0, 0});
    bounds.Encapsulate(vMax);
    return bounds;
}

// Returns the correction that closes a gap between content edge and view edge after moving by
// delta; a disabled axis gets zero. Content from -10 to 190 in a view from 0 to 100, moved by 30,
// starts at 20, so the offset is -20.
Vector2 ScrollRect::InternalCalculateOffset(Bounds viewBounds, Bounds contentBounds, bool horizontal, bool vertical,
                                            MovementType movementType, Vector2 delta)
{
    Vector2 offset{0, 0};
    if (movementType == MovementType::Unrestricted)
        return offset;
    Vector2 min{contentBounds.get_min().x, contentBounds.get_min().y};
    Vector2 max{contentBounds.get_max().x, contentBounds.get_max().y};
    if (horizontal)
    {
        min.x += delta.x;
        max.x += delta.x;
        // At most one of the two tests can hold when the content is at least as wide as the view,
        // which UpdateBounds ensures. For narrower bounds the left edge would win.
        if (min.x > viewBounds.get_min().x)
            offset.x = viewBounds.get_min().x - min.x;
        else if (max.x < viewBounds.get_max().x)
            offset.x = viewBounds.get_max().x - max.x;
    }
    if (vertical)
    {
        min.y += delta.y;
        max.y += delta.y;
        // The top edge is tested first, so bounds lower than the view would be aligned to the top.
        if (max.y < viewBounds.get_max().y)
            offset.y = viewBounds.get_max().y - max.y;
        else if (min.y > viewBounds.get_min().y)
            offset.y = viewBounds.get_min().y - min.y;
    }
    return offset;
}

// Describes the class to the runtime. Names are plain strings matched at run time, so renaming
// SetHorizontalNormalizedPosition or SetVerticalNormalizedPosition here also means changing the
// strings passed to ListenTo.
void RegisterScrollRectClass(XentraImage* image)
{
    using S = ScrollRect;
    const char* const ns = "VelmoEngine.UI";
    XentraClassBuilder<S, EventSystems::UIBehaviour> b(image, ns, "ScrollRect");
    ComponentMenu(b, "UI/Scroll Rect", 37);
    SelectionBase(b);
    RunsInEditMode(b);
    SingleInstance(b);
    b.Implements(InterfaceClassOf<EventSystems::IInitializePotentialDragHandler>())
        .Implements(InterfaceClassOf<EventSystems::IBeginDragHandler>())
        .Implements(InterfaceClassOf<EventSystems::IEndDragHandler>())
        .Implements(InterfaceClassOf<EventSystems::IDragHandler>())
        .Implements(InterfaceClassOf<EventSystems::IScrollHandler>())
        .Implements(InterfaceClassOf<ICanvasElement>())
        .Implements(InterfaceClassOf<ILayoutElement>())
        .Implements(InterfaceClassOf<ILayoutController>());
    // get_viewRect and get_rectTransform count on this component: the first raises a cast
    // exception if the object's transform is of another kind.
    Requires(b, Generic::TypeOf<RectTransform>());
    // Unrestricted is never corrected at the edges, Elastic may pass them and is sprung back in
    // MoveBy, and Clamped stops there.
    XentraClassBuilder<S::MovementType>(image, ns, "MovementType")
        .NestedIn(b)
        .Value("Unrestricted", S::MovementType::Unrestricted)
        .Value("Elastic", S::MovementType::Elastic)
        .Value("Clamped", S::MovementType::Clamped);
    // Permanent follows the axis switch and AutoHide the need to scroll; the third mode hides in
    // the same way but also resizes the view to use the freed room.
    XentraClassBuilder<S::ScrollbarVisibility>(image, ns, "ScrollbarVisibility")
        .NestedIn(b)
        .Value("Permanent", S::ScrollbarVisibility::Permanent)
        .Value("AutoHide", S::ScrollbarVisibility::AutoHide)
        .Value("AutoHideAndExpandViewport", S::ScrollbarVisibility::AutoHideAndExpandViewport);
    XentraClassBuilder<S::ScrollRectEvent, Events::VelmoEvent1<Vector2> >(image, ns, "ScrollRectEvent",
                                                                          kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .NestedIn(b);
    const uint16_t priv = kXentraFieldPrivate;
    b.Field("m_Content", &S::m_Content, priv);
    // Stored receives only the builder, not a field name, so each call has to stay directly behind
    // the field it belongs to.
    Stored(b);
    b.Field("m_Horizontal", &S::m_Horizontal, priv);
    Stored(b);
    b.Field("m_Vertical", &S::m_Vertical, priv);
    Stored(b);
    b.Field("m_MovementType", &S::m_MovementType, priv);
    Stored(b);
    b.Field("m_Elasticity", &S::m_Elasticity, priv);
    Stored(b);
    b.Field("m_Inertia", &S::m_Inertia, priv);
    Stored(b);
    b.Field("m_DecelerationRate", &S::m_DecelerationRate, priv);
    Stored(b);
    b.Field("m_ScrollSensitivity", &S::m_ScrollSensitivity, priv);
    Stored(b);
    b.Field("m_Viewport", &S::m_Viewport, priv);
    Stored(b);
    b.Field("m_HorizontalScrollbar", &S::m_HorizontalScrollbar, priv);
    Stored(b);
    b.Field("m_VerticalScrollbar", &S::m_VerticalScrollbar, priv);
    Stored(b);
    b.Field("m_HorizontalScrollbarVisibility", &S::m_HorizontalScrollbarVisibility, priv);
    Stored(b);
    b.Field("m_VerticalScrollbarVisibility", &S::m_VerticalScrollbarVisibility, priv);
    Stored(b);
    b.Field("m_HorizontalScrollbarSpacing", &S::m_HorizontalScrollbarSpacing, priv);
    Stored(b);
    b.Field("m_VerticalScrollbarSpacing", &S::m_VerticalScrollbarSpacing, priv);
    Stored(b);
    b.Field("m_OnValueChanged", &S::m_OnValueChanged, priv);
    Stored(b);
    // Working state that is not serialized: it comes from the constructor, input, layout passes or
    // lazy lookups.
    const uint16_t own = kXentraFieldPrivate | kXentraFieldNotSerialized;
    b.Field("m_PointerStartLocalCursor", &S::m_PointerStartLocalCursor, own)
        .Field("m_ContentStartPosition", &S::m_ContentStartPosition, own)
        .Field("m_ViewRect", &S::m_ViewRect, own)
        .Field("m_ContentBounds", &S::m_ContentBounds, own)
        .Field("m_ViewBounds", &S::m_ViewBounds, own)
        .Field("m_Velocity", &S::m_Velocity, own)
        .Field("m_Dragging", &S::m_Dragging, own)
        .Field("m_PrevPosition", &S::m_PrevPosition, own)
        .Field("m_PrevContentBounds", &S::m_PrevContentBounds, own)
        .Field("m_PrevViewBounds", &S::m_PrevViewBounds, own)
        .Field("m_HasRebuiltLayout", &S::m_HasRebuiltLayout, own)
        .Field("m_HSliderExpand", &S::m_HSliderExpand, own)
        .Field("m_VSliderExpand", &S::m_VSliderExpand, own)
        .Field("m_HSliderHeight", &S::m_HSliderHeight, own)
        .Field("m_VSliderWidth", &S::m_VSliderWidth, own)
        .Field("m_Rect", &S::m_Rect, own)
        .Field("m_HorizontalScrollbarRect", &S::m_HorizontalScrollbarRect, own)
        .Field("m_VerticalScrollbarRect", &S::m_VerticalScrollbarRect, own)
        .Field("m_Corners", &S::m_Corners, own)
        .Constructor(&S::Ctor)
        .Method("get_content", &S::get_content)
        .Method("set_content", &S::set_content)
        .Method("get_horizontal", &S::get_horizontal)
        .Method("set_horizontal", &S::set_horizontal)
        .Method("get_vertical", &S::get_vertical)
        .Method("set_vertical", &S::set_vertical)
        .Method("get_movementType", &S::get_movementType)
        .Method("set_movementType", &S::set_movementType)
        .Method("get_elasticity", &S::get_elasticity)
        .Method("set_elasticity", &S::set_elasticity)
        .Method("get_inertia", &S::get_inertia)
        .Method("set_inertia", &S::set_inertia)
        .Method("get_decelerationRate", &S::get_decelerationRate)
        .Method("set_decelerationRate", &S::set_decelerationRate)
        .Method("get_scrollSensitivity", &S::get_scrollSensitivity)
        .Method("set_scrollSensitivity", &S::set_scrollSensitivity)
        .Method("get_viewport", &S::get_viewport)
        .Method("set_viewport", &S::set_viewport)
        .Method("get_horizontalScrollbar", &S::get_horizontalScrollbar)
        .Method("set_horizontalScrollbar", &S::set_horizontalScrollbar)
        .Method("get_verticalScrollbar", &S::get_verticalScrollbar)
        .Method("set_verticalScrollbar", &S::set_verticalScrollbar)
        .Method("get_horizontalScrollbarVisibility", &S::get_horizontalScrollbarVisibility)
        .Method("set_horizontalScrollbarVisibility", &S::set_horizontalScrollbarVisibility)
        .Method("get_verticalScrollbarVisibility", &S::get_verticalScrollbarVisibility)
        .Method("set_verticalScrollbarVisibility", &S::set_verticalScrollbarVisibility)
        .Method("get_horizontalScrollbarSpacing", &S::get_horizontalScrollbarSpacing)
        .Method("set_horizontalScrollbarSpacing", &S::set_horizontalScrollbarSpacing)
        .Method("get_verticalScrollbarSpacing", &S::get_verticalScrollbarSpacing)
        .Method("set_verticalScrollbarSpacing", &S::set_verticalScrollbarSpacing)
        .Method("get_onValueChanged", &S::get_onValueChanged)
        .Method("set_onValueChanged", &S::set_onValueChanged)
        .Method("get_velocity", &S::get_velocity)
        .Method("set_velocity", &S::set_velocity)
        .Method("get_viewRect", &S::get_viewRect, kXentraMethodPrivate)
        .Method("get_rectTransform", &S::get_rectTransform)
        .Method("get_hScrollingNeeded", &S::get_hScrollingNeeded, kXentraMethodPrivate)
        .Method("get_vScrollingNeeded", &S::get_vScrollingNeeded, kXentraMethodPrivate)
        .Method("get_horizontalNormalizedPosition", &S::get_horizontalNormalizedPosition)
        .Method("set_horizontalNormalizedPosition", &S::set_horizontalNormalizedPosition)
        .Method("get_verticalNormalizedPosition", &S::get_verticalNormalizedPosition)
        .Method("set_verticalNormalizedPosition", &S::set_verticalNormalizedPosition)
        .Method("get_normalizedPosition", &S::get_normalizedPosition)
        .Method("set_normalizedPosition", &S::set_normalizedPosition)
        .Method("SetHorizontalNormalizedPosition", &S::SetHorizontalNormalizedPosition, kXentraMethodPrivate)
        .Method("SetVerticalNormalizedPosition", &S::SetVerticalNormalizedPosition, kXentraMethodPrivate)
        .VirtualMethod("SetNormalizedPosition", &S::SetNormalizedPosition)
        .Method("StopMovement", &S::StopMovement)
        .VirtualMethod("SetContentAnchoredPosition", &S::SetContentAnchoredPosition)
        .Method("CalculateOffset", &S::CalculateOffset, kXentraMethodPrivate)
        .Method("RubberDelta", &S::RubberDelta, kXentraMethodPrivate | kXentraMethodStatic)
        .Method("SetDirty", &S::SetDirty, kXentraMethodPrivate)
        .Method("SetDirtyCaching", &S::SetDirtyCaching, kXentraMethodPrivate)
        .VirtualMethod("OnInitializePotentialDrag", &S::OnInitializePotentialDrag)
        .VirtualMethod("OnBeginDrag", &S::OnBeginDrag)
        .VirtualMethod("OnDrag", &S::OnDrag)
        .VirtualMethod("OnEndDrag", &S::OnEndDrag)
        .VirtualMethod("OnScroll", &S::OnScroll)
        .VirtualMethod("Rebuild", &S::Rebuild)
        .VirtualMethod("LayoutComplete", &S::LayoutComplete)
        .VirtualMethod("GraphicUpdateComplete", &S::GraphicUpdateComplete)
        .VirtualMethod("CalculateLayoutInputHorizontal", &S::CalculateLayoutInputHorizontal)
        .VirtualMethod("CalculateLayoutInputVertical", &S::CalculateLayoutInputVertical)
        .VirtualMethod("get_minWidth", &S::get_minWidth)
        .VirtualMethod("get_preferredWidth", &S::get_preferredWidth)
        .VirtualMethod("get_flexibleWidth", &S::get_flexibleWidth)
        .VirtualMethod("get_minHeight", &S::get_minHeight)
        .VirtualMethod("get_preferredHeight", &S::get_preferredHeight)
        .VirtualMethod("get_flexibleHeight", &S::get_flexibleHeight)
        .VirtualMethod("get_layoutPriority", &S::get_layoutPriority)
        .VirtualMethod("SetLayoutHorizontal", &S::SetLayoutHorizontal)
        .VirtualMethod("SetLayoutVertical", &S::SetLayoutVertical)
        .Method("LateUpdate", &S::LateUpdate)
        .Method("UpdateBounds", &S::UpdateBounds, kXentraMethodPrivate);
}
} // namespace UI
} // namespace VelmoEngine
