/*
 * Separates the settings that are stored with the slider from the references and drag state worked
 * out from them at run time. Axis and orientation are not kept as fields but computed from
 * m_Direction on each call, so they cannot drift apart from it. Writes made through set_value,
 * SetValue or set_normalizedValue end in the virtual Set, so overriding Set affects them together.
 * The canvas element methods are there to satisfy the interface and do no drawing.
 */
#pragma once
// A selectable holding a number between two limits, shown by stretching a
// fill rectangle and placing a handle along one axis, changed by pressing
// and dragging or by the navigation keys.

#include <cstdint>

#include "Managed/VelmoEngine.UI/UI/Controls/Selectable.h"
#include "Managed/VelmoEngine.UI/UI/Core/CanvasUpdateRegistry.h"
#include "Managed/VelmoEngine.UI/UI/Layout/LayoutGroup.h"
#include "Managed/VelmoEngine/Events.h"

namespace VelmoEngine
{
class Camera;

namespace UI
{
class Image;

class Slider : public Selectable, public EventSystems::IDragHandler, public EventSystems::IInitializePotentialDragHandler, public ICanvasElement
{
public:
    // Each direction combines an axis with an orientation, which get_axis and get_reverseValue
    // take apart again. A new direction would have to be added to both.
    enum class Direction : int32_t
    {
        LeftToRight = 0,
        RightToLeft = 1,
        BottomToTop = 2,
        TopToBottom = 3
    };
    // The numbers serve as a component index, 0 for x and 1 for y, so they must not be reordered.
    enum class Axis : int32_t
    {
        Horizontal = 0,
        Vertical = 1
    };
    class SliderEvent : public Events::VelmoEvent1<float>
    {
    };

    RectTransform* m_FillRect = nullptr;
    RectTransform* m_HandleRect = nullptr;
    Direction m_Direction = Direction::LeftToRight;
    float m_MinValue = 0;
    float m_MaxValue = 1;
    bool m_WholeNumbers = false;
    // Assigning this directly skips the clamp, the redraw and the listeners; use Set unless that
    // is intended.
    float m_Value = 0;
    SliderEvent* m_OnValueChanged = nullptr;
    // From here to m_HandleContainerRect the pointers are caches of the fill and handle
    // rectangles, written by UpdateCachedReferences. They go stale if a rectangle field is changed
    // without calling it.
    Image* m_FillImage = nullptr;
    Transform* m_FillTransform = nullptr;
    RectTransform* m_FillContainerRect = nullptr;
    Transform* m_HandleTransform = nullptr;
    RectTransform* m_HandleContainerRect = nullptr;
    // The spot where the handle was grabbed, in the handle's local coordinates, or zero after a
    // press beside it.
    Vector2 m_Offset = {0, 0};
    DrivenRectTransformTracker m_Tracker;

    void Ctor();

    RectTransform* get_fillRect() { return m_FillRect; }
    void set_fillRect(RectTransform* value);
    RectTransform* get_handleRect() { return m_HandleRect; }
    void set_handleRect(RectTransform* value);
    Direction get_direction() { return m_Direction; }
    void set_direction(Direction value);
    float get_minValue() { return m_MinValue; }
    void set_minValue(float value);
    float get_maxValue() { return m_MaxValue; }
    void set_maxValue(float value);
    bool get_wholeNumbers() { return m_WholeNumbers; }
    void set_wholeNumbers(bool value);
    virtual float get_value();
    // Calls the listeners on a change; to change the value quietly, call Set with false.
    virtual void set_value(float value) { Set(value, true); }
    float get_normalizedValue();
    void set_normalizedValue(float value);
    SliderEvent* get_onValueChanged() { return m_OnValueChanged; }
    void set_onValueChanged(SliderEvent* value) { m_OnValueChanged = value; }
    // A range of 0 to 5 gives steps of 0.5, while whole numbers step by 1 however wide the range
    // is.
    float get_stepSize() { return m_WholeNumbers ? 1.0f : (m_MaxValue - m_MinValue) * 0.1f; }
    Axis get_axis() { return m_Direction == Direction::LeftToRight || m_Direction == Direction::RightToLeft ? Axis::Horizontal : Axis::Vertical; }
    // True where the minimum lies at the right or the top, so that fractions are measured from the
    // far end of the anchors.
    bool get_reverseValue() { return m_Direction == Direction::RightToLeft || m_Direction == Direction::TopToBottom; }

    void SetValue(float input) { Set(input, true); }
    virtual void Set(float input, bool sendCallback);
    float ClampValue(float input);
    void SetDirection(Direction direction, bool includeRectLayouts);
    void UpdateCachedReferences();
    void UpdateVisuals();
    bool FilledFill();
    bool ShowsFill();
    bool ShowsHandle();
    void UpdateDrag(EventSystems::PointerEventData* eventData, Camera* cam);
    bool MayDrag(EventSystems::PointerEventData* eventData);

    void OnPointerDown(EventSystems::PointerEventData* eventData) override;
    void OnDrag(EventSystems::PointerEventData* eventData) override;
    // Without a threshold even the smallest pointer movement starts the drag, so fine adjustments
    // are not swallowed.
    void OnInitializePotentialDrag(EventSystems::PointerEventData* eventData) override { eventData->useDragThreshold = false; }
    void OnMove(EventSystems::AxisEventData* eventData) override;
    Selectable* FindSelectableOnLeft() override;
    Selectable* FindSelectableOnRight() override;
    Selectable* FindSelectableOnUp() override;
    Selectable* FindSelectableOnDown() override;

    // Empty because UpdateVisuals writes the anchors at the moment of change and leaves nothing
    // for a canvas rebuild.
    void Rebuild(CanvasUpdate) override {}
    Transform* get_transform() override;
    void LayoutComplete() override {}
    void GraphicUpdateComplete() override {}
    bool IsDestroyed() override { return Selectable::IsDestroyed(); }

    void OnEnable() override;
    void OnDisable() override;
    void OnRectTransformDimensionsChange() override;
    void OnDidApplyAnimationProperties() override;
};

// Half to even, as the value getter and the clamp round whole numbers.
float RoundHalfToEven(float value);

void RegisterSliderClass(XentraImage* image);
} // namespace UI
} // namespace VelmoEngine
