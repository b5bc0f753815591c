/*
 * Gathers pointer drags, wheel input, canvas rebuilds and layout callbacks into one component, so
 * that input, frame updates and layout work on the same fields. The settings come first; most of
 * their setters just store the value, while those for the viewport, the scrollbars and the bars'
 * visibility and spacing are defined out of line because they do more than an inline store.
 * Setters for a single normalised axis lead to the virtual SetNormalizedPosition with an axis
 * number. LateUpdate hands the frame time to MoveBy, which keeps the motion step independent of
 * the clock. The geometry helpers are static and receive their bounds as arguments, so they can be
 * run without an instance.
 */
#pragma once
// A content rectangle scrolled inside a view by drags and the scroll wheel:
// elastic, clamped or unrestricted edges, inertia after release, the
// normalised position reported to listeners and two optional scrollbars,
// and scrollbars that hide (and give their space to the view) when the
// content fits.

#include "Managed/VelmoEngine.UI/EventSystems/ExecuteEvents.h"
#include "Managed/VelmoEngine.UI/EventSystems/UIBehaviour.h"
#include "Managed/VelmoEngine.UI/UI/Core/CanvasUpdateRegistry.h"
#include "Managed/VelmoEngine.UI/UI/Layout/LayoutGroup.h"
#include "Managed/VelmoEngine.UI/UI/Layout/LayoutInterfaces.h"
#include "Managed/VelmoEngine/Events.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
namespace UI
{
// A forward declaration is enough because this header holds Scrollbar by pointer and calls nothing
// on it; code that uses a bar's members needs Scrollbar.h as well.
class Scrollbar;

// The event, canvas and layout interfaces are separate bases, so a pointer to one of them can have
// a different address from the ScrollRect itself. Convert with a proper cast, not by
// reinterpreting the pointer.
class ScrollRect : public EventSystems::UIBehaviour,
                   public EventSystems::IInitializePotentialDragHandler,
                   public EventSystems::IBeginDragHandler,
                   public EventSystems::IEndDragHandler,
                   public EventSystems::IDragHandler,
                   public EventSystems::IScrollHandler,
                   public ICanvasElement,
                   public ILayoutElement,
                   public ILayoutController
{
public:
    // The choice applies to both axes at once; m_Horizontal and m_Vertical decide separately which
    // axes take part.
    enum class MovementType : int32_t
    {
        Unrestricted = 0,
        Elastic = 1,
        Clamped = 2
    };
    // Chosen separately for the two bars. The third value concerns the viewport as well as the
    // bar, which is why the visibility setters are not plain stores like set_inertia.
    enum class ScrollbarVisibility : int32_t
    {
        Permanent = 0,
        AutoHide = 1,
        AutoHideAndExpandViewport = 2
    };
    class ScrollRectEvent : public Events::VelmoEvent1<Vector2>
    {
    };

    // Set by a plain store: set_content neither marks the layout dirty nor recomputes the bounds,
    // so a caller that swaps the content must not expect either to have happened when the setter
    // returns.
    RectTransform* m_Content = nullptr;
    bool m_Horizontal = true;
    bool m_Vertical = true;
    // The initialisers from here on give a new component elastic edges with inertia switched on,
    // and bars that stay visible with no spacing.
    MovementType m_MovementType = MovementType::Elastic;
    float m_Elasticity = 0.1f;
    bool m_Inertia = true;
    float m_DecelerationRate = 0.135f;
    float m_ScrollSensitivity = 1.0f;
    // May stay null. Read the effective rectangle through get_viewRect(), not through this field,
    // which holds just what was assigned.
    RectTransform* m_Viewport = nullptr;
    Scrollbar* m_HorizontalScrollbar = nullptr;
    Scrollbar* m_VerticalScrollbar = nullptr;
    ScrollbarVisibility m_HorizontalScrollbarVisibility = ScrollbarVisibility::Permanent;
    ScrollbarVisibility m_VerticalScrollbarVisibility = ScrollbarVisibility::Permanent;
    float m_HorizontalScrollbarSpacing = 0;
    float m_VerticalScrollbarSpacing = 0;
    ScrollRectEvent* m_OnValueChanged = nullptr;

    // Working state starts here. Apart from m_Velocity, none of the fields below has a setter of
    // its own, so outside code should go through the methods that keep them in step with one
    // another.
    Vector2 m_PointerStartLocalCursor = {0, 0};
    Vector2 m_ContentStartPosition = {0, 0};
    // Starts null, as do m_Rect and the scrollbar rectangles. Unlike get_content(), the getters
    // get_viewRect() and get_rectTransform() are not simple returns of a field, so use them
    // instead of reading the pointers directly.
    RectTransform* m_ViewRect = nullptr;
    Bounds m_ContentBounds = {};
    Bounds m_ViewBounds = {};
    // Callers can read and replace it. Assigning a velocity does not move the content by itself;
    // StopMovement() clears it.
    Vector2 m_Velocity = {0, 0};
    bool m_Dragging = false;
    // This position and the two bounds below form one snapshot of a position, the content bounds
    // and the view bounds. Keep the three together: a mix of old and new values would show a
    // change that did not happen.
    Vector2 m_PrevPosition = {0, 0};
    Bounds m_PrevContentBounds = {};
    Bounds m_PrevViewBounds = {};
    bool m_HasRebuiltLayout = false;
    // These flags and the two sizes below are kept per bar, so one bar can give up its space while
    // the other keeps it.
    bool m_HSliderExpand = false;
    bool m_VSliderExpand = false;
    float m_HSliderHeight = 0;
    float m_VSliderWidth = 0;
    RectTransform* m_Rect = nullptr;
    RectTransform* m_HorizontalScrollbarRect = nullptr;
    RectTransform* m_VerticalScrollbarRect = nullptr;
    DrivenRectTransformTracker m_Tracker;
    XentraArrayRef<Vector3> m_Corners;

    void Ctor();

    RectTransform* get_content() { return m_Content; }
    void set_content(RectTransform* value) { m_Content = value; }
    bool get_horizontal() { return m_Horizontal; }
    void set_horizontal(bool value) { m_Horizontal = value; }
    bool get_vertical() { return m_Vertical; }
    void set_vertical(bool value) { m_Vertical = value; }
    MovementType get_movementType() { return m_MovementType; }
    void set_movementType(MovementType value) { m_MovementType = value; }
    float get_elasticity() { return m_Elasticity; }
    void set_elasticity(float value) { m_Elasticity = value; }
    bool get_inertia() { return m_Inertia; }
    void set_inertia(bool value) { m_Inertia = value; }
    float get_decelerationRate() { return m_DecelerationRate; }
    void set_decelerationRate(float value) { m_DecelerationRate = value; }
    float get_scrollSensitivity() { return m_ScrollSensitivity; }
    void set_scrollSensitivity(float value) { m_ScrollSensitivity = value; }
    RectTransform* get_viewport() { return m_Viewport; }
    void set_viewport(RectTransform* value);
    Scrollbar* get_horizontalScrollbar() { return m_HorizontalScrollbar; }
    void set_horizontalScrollbar(Scrollbar* value);
    Scrollbar* get_verticalScrollbar() { return m_VerticalScrollbar; }
    void set_verticalScrollbar(Scrollbar* value);
    ScrollbarVisibility get_horizontalScrollbarVisibility() { return m_HorizontalScrollbarVisibility; }
    void set_horizontalScrollbarVisibility(ScrollbarVisibility value);
    ScrollbarVisibility get_verticalScrollbarVisibility() { return m_VerticalScrollbarVisibility; }
    void set_verticalScrollbarVisibility(ScrollbarVisibility value);
    float get_horizontalScrollbarSpacing() { return m_HorizontalScrollbarSpacing; }
    void set_horizontalScrollbarSpacing(float value);
    float get_verticalScrollbarSpacing() { return m_VerticalScrollbarSpacing; }
    void set_verticalScrollbarSpacing(float value);
    ScrollRectEvent* get_onValueChanged() { return m_OnValueChanged; }
    void set_onValueChanged(ScrollRectEvent* value) { m_OnValueChanged = value; }
    Vector2 get_velocity() { return m_Velocity; }
    void set_velocity(Vector2 value) { m_Velocity = value; }
    RectTransform* get_viewRect();
    RectTransform* get_rectTransform();
    bool get_hScrollingNeeded();
    bool get_vScrollingNeeded();
    float get_horizontalNormalizedPosition();
    // Axis 0 is horizontal and axis 1 vertical. The same numbers are used by all four single-axis
    // setters here, and an override of SetNormalizedPosition has to keep to them.
    void set_horizontalNormalizedPosition(float value) { SetNormalizedPosition(value, 0); }
    float get_verticalNormalizedPosition();
    void set_verticalNormalizedPosition(float value) { SetNormalizedPosition(value, 1); }
    // Built afresh from the two axis getters on each call, so it costs as much as calling both.
    Vector2 get_normalizedPosition() { return Vector2{get_horizontalNormalizedPosition(), get_verticalNormalizedPosition()}; }
    void set_normalizedPosition(Vector2 value);
    void SetHorizontalNormalizedPosition(float value) { SetNormalizedPosition(value, 0); }
    void SetVerticalNormalizedPosition(float value) { SetNormalizedPosition(value, 1); }
    virtual void SetNormalizedPosition(float value, int32_t axis);
    // Zeroes the velocity and nothing else: the content stays where it is, an elastic overshoot
    // included, and m_Dragging is left alone, so a drag in progress goes on.
    void StopMovement() { m_Velocity = Vector2{0, 0}; }
    // Virtual, like SetNormalizedPosition, so that a derived class can adjust or refuse a
    // position; code that moves the content should call this instead of writing to the rectangle.
    virtual void SetContentAnchoredPosition(Vector2 position);
    Vector2 CalculateOffset(Vector2 delta);
    static float RubberDelta(float overStretching, float viewSize);
    void SetDirty();
    void SetDirtyCaching();
    bool IsActive() override;

    void OnInitializePotentialDrag(EventSystems::PointerEventData* eventData) override;
    void OnBeginDrag(EventSystems::PointerEventData* eventData) override;
    void OnDrag(EventSystems::PointerEventData* eventData) override;
    void OnEndDrag(EventSystems::PointerEventData* eventData) override;
    void OnScroll(EventSystems::PointerEventData* eventData) override;

    void Rebuild(CanvasUpdate executing) override;
    Transform* get_transform() override;
    void LayoutComplete() override {}
    void GraphicUpdateComplete() override {}
    // The qualified name makes this a direct call to the base version. An unqualified call would
    // come back here and recurse without end.
    bool IsDestroyed() override { return UIBehaviour::IsDestroyed(); }

    // Both calculation passes are empty because the sizes below are constants: there is nothing to
    // measure before they are read.
    void CalculateLayoutInputHorizontal() override {}
    void CalculateLayoutInputVertical() override {}
    // Each size and the priority are reported as -1, a value that no real width or height can
    // have, so the scroll view puts forward no size of its own, however large its content is.
    float get_minWidth() override { return -1; }
    float get_preferredWidth() override { return -1; }
    float get_flexibleWidth() override { return -1; }
    float get_minHeight() override { return -1; }
    float get_preferredHeight() override { return -1; }
    float get_flexibleHeight() override { return -1; }
    int32_t get_layoutPriority() override { return -1; }
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;

    void OnEnable() override;
    void OnDisable() override;
    // A size change takes the SetDirty path, not SetDirtyCaching.
    void OnRectTransformDimensionsChange() override { SetDirty(); }
    // Not an override of a C++ base method, unlike OnEnable and OnDisable above, so renaming it
    // here would raise no compile error.
    void LateUpdate();
    // The frame's motion over the frame time (LateUpdate passes the
    // engine's unscaled one).
    void MoveBy(float deltaTime);

    void UpdateBounds();
    static Bounds InternalGetBounds(XentraArrayRef<Vector3> corners, Matrix4x4 viewWorldToLocalMatrix);
    // Returns nothing: the results come back through contentSize and contentPos, which must both
    // point to values filled in beforehand. The view bounds and the pivot are passed by value and
    // stay unchanged for the caller.
    static void FitContentBounds(Bounds viewBounds, Vector2 contentPivot, Vector3* contentSize, Vector3* contentPos);
    // Takes the axis switches and the movement type as arguments, so the same sum can be made for
    // settings other than those of one instance.
    static Vector2 InternalCalculateOffset(Bounds viewBounds, Bounds contentBounds, bool horizontal, bool vertical,
                                           MovementType movementType, Vector2 delta);

private:
    void UpdateCachedData();
    Bounds GetBounds();
    void UpdateScrollbars(Vector2 offset);
    void UpdatePrevData();
    void UpdateScrollbarVisibility();
    // Static for the same reason as the bounds helpers: one body serves both bars, and the caller
    // passes the values of the matching axis.
    static void UpdateOneScrollbarVisibility(bool xScrollingNeeded, bool xAxisEnabled, ScrollbarVisibility scrollbarVisibility,
                                             Scrollbar* scrollbar);
    void UpdateScrollbarLayout();
    void EnsureLayoutHasRebuilt();
    // The flag selects between adding and removing, so both go through one body and use the same
    // scrollbar and method name; a listener added under one name has to be removed under the same
    // one.
    void ListenTo(Scrollbar* scrollbar, const char* method, bool add);
    void RecomputeBounds();
};

void RegisterScrollRectClass(XentraImage* image);
} // namespace UI
} // namespace VelmoEngine
