/*
 * Declares the slider-like bar and the coroutine that pages it while the pointer is held. The raw
 * value, the size, the step count and the direction are the inputs; the axis, the reversal and the
 * step length are worked out from them on each call and not stored. ClickRepeat reaches into the
 * bar for m_IsPointerDownAndNotDragging and m_PointerDownRepeat, so these fields are the link by
 * which the pointer handlers start and end the paging.
 */
#pragma once
// A selectable whose handle slides inside its parent rectangle: the value
// (optionally in steps) places the handle and the size sets its length.
// Dragging moves it, holding the track pages towards the pointer once per
// player-loop step, and navigation steps the value.

#include <cstdint>

#include "Managed/VelmoEngine.UI/UI/Controls/Selectable.h"
#include "Managed/VelmoEngine.UI/UI/Core/CanvasUpdateRegistry.h"
#include "Managed/VelmoEngine.UI/UI/Layout/LayoutGroup.h"
#include "Managed/VelmoEngine/Events.h"

namespace VelmoEngine
{
namespace UI
{
class Scrollbar : public Selectable,
                  public EventSystems::IBeginDragHandler,
                  public EventSystems::IDragHandler,
                  public EventSystems::IInitializePotentialDragHandler,
                  public ICanvasElement
{
public:
    // The number is what the registered m_Direction field holds, so changing the numbering would
    // alter the meaning of directions already saved.
    enum class Direction : int32_t
    {
        LeftToRight = 0,
        RightToLeft = 1,
        BottomToTop = 2,
        TopToBottom = 3
    };
    // The values double as axis indices: UpdateVisuals and SetDirection cast them to int32_t, with
    // 0 for x and 1 for y.
    enum class Axis : int32_t
    {
        Horizontal = 0,
        Vertical = 1
    };
    class ScrollEvent : public Events::VelmoEvent1<float>
    {
    };

    RectTransform* m_HandleRect = nullptr;
    Direction m_Direction = Direction::LeftToRight;
    // The raw value, clamped by Set but not rounded to steps. Read it through get_value() to get
    // the stepped one.
    float m_Value = 0;
    // The share of the track that the handle covers, from 0 to 1, and also the length of one page.
    float m_Size = 0.2f;
    // 0 and 1 both mean a continuous value; rounding starts at 2, which allows just the two ends.
    int32_t m_NumberOfSteps = 0;
    ScrollEvent* m_OnValueChanged = nullptr;
    // The handle's parent, derived from m_HandleRect by UpdateCachedReferences; do not set it
    // separately.
    RectTransform* m_ContainerRect = nullptr;
    // Where the handle was grabbed, measured from its centre; valid for one drag and reset by
    // OnBeginDrag.
    Vector2 m_Offset = {0, 0};
    DrivenRectTransformTracker m_Tracker;
    XentraObject* m_PointerDownRepeat = nullptr;
    // The condition under which ClickRepeat keeps paging: set on a press, cleared by a release or
    // by the start of a drag.
    bool m_IsPointerDownAndNotDragging = false;

    void Ctor();

    RectTransform* get_handleRect() { return m_HandleRect; }
    void set_handleRect(RectTransform* value);
    Direction get_direction() { return m_Direction; }
    void set_direction(Direction value);
    float get_value();
    void set_value(float value) { Set(value, true); }
    float get_size() { return m_Size; }
    void set_size(float value);
    int32_t get_numberOfSteps() { return m_NumberOfSteps; }
    void set_numberOfSteps(int32_t value);
    ScrollEvent* get_onValueChanged() { return m_OnValueChanged; }
    void set_onValueChanged(ScrollEvent* value) { m_OnValueChanged = value; }
    // With n steps there are n - 1 intervals, so 5 steps give 0.25. A continuous bar uses 0.1, and
    // the test also keeps 1 step from dividing by zero.
    float get_stepSize() { return m_NumberOfSteps > 1 ? 1.0f / (m_NumberOfSteps - 1) : 0.1f; }
    Axis get_axis() { return m_Direction == Direction::LeftToRight || m_Direction == Direction::RightToLeft ? Axis::Horizontal : Axis::Vertical; }
    // True for the two directions in which value 0 lies at the right or the top, the opposite end
    // from where rectangle coordinates start.
    bool get_reverseValue() { return m_Direction == Direction::RightToLeft || m_Direction == Direction::TopToBottom; }

    void SetValue(float input) { Set(input, true); }
    void Set(float input, bool sendCallback);
    void SetDirection(Direction direction, bool includeRectLayouts);
    void UpdateCachedReferences();
    void UpdateVisuals();
    bool HasTrack();
    void UpdateDrag(EventSystems::PointerEventData* eventData);
    bool MayDrag(EventSystems::PointerEventData* eventData);
    // One page towards the pointer when it is off the handle.
    void PageTowards(EventSystems::PointerEventData* eventData);

    // Without the threshold a drag begins with the first movement, so the handle does not lag
    // behind the pointer at the start.
    void OnInitializePotentialDrag(EventSystems::PointerEventData* eventData) override { eventData->useDragThreshold = false; }
    void OnBeginDrag(EventSystems::PointerEventData* eventData) override;
    void OnDrag(EventSystems::PointerEventData* eventData) override;
    void OnPointerDown(EventSystems::PointerEventData* eventData) override;
    void OnPointerUp(EventSystems::PointerEventData* eventData) override;
    void OnMove(EventSystems::AxisEventData* eventData) override;
    Selectable* FindSelectableOnLeft() override;
    Selectable* FindSelectableOnRight() override;
    Selectable* FindSelectableOnUp() override;
    Selectable* FindSelectableOnDown() override;

    // Nothing is left for a canvas rebuild, because UpdateVisuals places the handle as soon as a
    // setter changes something.
    void Rebuild(CanvasUpdate) override {}
    Transform* get_transform() override;
    void LayoutComplete() override {}
    void GraphicUpdateComplete() override {}
    bool IsDestroyed() override { return Selectable::IsDestroyed(); }

    void OnEnable() override;
    void OnDisable() override;
    void OnRectTransformDimensionsChange() override;
};

// The click repeat: one page per player-loop step while the track is held.
class ClickRepeat : public XentraIEnumerator
{
public:
    // This and eventData must be set before the coroutine starts, since MoveNext uses both without
    // a null test.
    Scrollbar* scrollbar = nullptr;
    EventSystems::PointerEventData* eventData = nullptr;
    XentraObject* current = nullptr;
    // 0 while the repeat is running, -1 once it has ended.
    int32_t m_State = 0;

    bool MoveNext() override;
    XentraObject* get_Current() override { return current; }
    void Reset() override;
};

void RegisterScrollbarClass(XentraImage* image);
} // namespace UI
} // namespace VelmoEngine
