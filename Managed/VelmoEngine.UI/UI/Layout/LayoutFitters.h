/*
 * Holds the settings of three layout components and ties a change in them to the work that
 * follows. LayoutElement answers size queries straight from its fields and marks its rect for
 * rebuild when one changes. ContentSizeFitter resizes in its SetLayout methods, so its setters
 * merely request a layout. AspectRatioFitter leaves those methods empty and resizes from
 * UpdateRect, directly or by way of DelayedUpdateRect.
 */
#pragma once
// Layout element (overrides the sizes an object reports and can leave it
// out of its parent's layout), content size fitter (sizes its own rect to
// the sizes its object reports) and aspect ratio fitter (keeps its rect at
// a width-to-height ratio).

#include <cstdint>

#include "Managed/VelmoEngine.UI/EventSystems/UIBehaviour.h"
#include "Managed/VelmoEngine.UI/UI/Layout/LayoutGroup.h"
#include "Managed/VelmoEngine.UI/UI/Layout/LayoutInterfaces.h"

namespace VelmoEngine
{
namespace UI
{
class LayoutElement : public EventSystems::UIBehaviour, public ILayoutElement, public ILayoutIgnorer
{
public:
    bool m_IgnoreLayout = false;
    // The size fields start at -1 and the getters pass that on unchanged, so code reading them
    // through ILayoutElement has to expect negative values.
    float m_MinWidth = -1;
    float m_MinHeight = -1;
    float m_PreferredWidth = -1;
    float m_PreferredHeight = -1;
    float m_FlexibleWidth = -1;
    float m_FlexibleHeight = -1;
    int32_t m_LayoutPriority = 1;

    bool get_ignoreLayout() override { return m_IgnoreLayout; }
    void set_ignoreLayout(bool value) { Set(m_IgnoreLayout, value); }
    float get_minWidth() override { return m_MinWidth; }
    void set_minWidth(float value) { Set(m_MinWidth, value); }
    float get_minHeight() override { return m_MinHeight; }
    void set_minHeight(float value) { Set(m_MinHeight, value); }
    float get_preferredWidth() override { return m_PreferredWidth; }
    void set_preferredWidth(float value) { Set(m_PreferredWidth, value); }
    float get_preferredHeight() override { return m_PreferredHeight; }
    void set_preferredHeight(float value) { Set(m_PreferredHeight, value); }
    float get_flexibleWidth() override { return m_FlexibleWidth; }
    void set_flexibleWidth(float value) { Set(m_FlexibleWidth, value); }
    float get_flexibleHeight() override { return m_FlexibleHeight; }
    void set_flexibleHeight(float value) { Set(m_FlexibleHeight, value); }
    int32_t get_layoutPriority() override { return m_LayoutPriority; }
    void set_layoutPriority(int32_t value) { Set(m_LayoutPriority, value); }
    // Nothing to calculate: the sizes are plain fields that are ready at any time.
    void CalculateLayoutInputHorizontal() override {}
    void CalculateLayoutInputVertical() override {}

    void SetDirty();
    void OnEnable() override;
    void OnDisable() override;
    // Together with OnBeforeTransformParentChanged this marks on both sides of a move, once under
    // the old parent and once under the new one, so both places can be laid out again.
    void OnTransformParentChanged() override { SetDirty(); }
    void OnDidApplyAnimationProperties() override { SetDirty(); }
    void OnBeforeTransformParentChanged() override { SetDirty(); }

private:
    // T is deduced from both arguments, so the value must have exactly the field's type; an int
    // passed for a float field does not compile.
    template<class T>
    void Set(T& current, T value)
    {
        if (SetPropertyUtility::SetStruct(current, value))
            SetDirty();
    }
};

class ContentSizeFitter : public EventSystems::UIBehaviour, public ILayoutController, public ILayoutSelfController
{
public:
    enum class FitMode : int32_t
    {
        Unconstrained = 0,
        MinSize = 1,
        PreferredSize = 2
    };

    FitMode m_HorizontalFit = FitMode::Unconstrained;
    FitMode m_VerticalFit = FitMode::Unconstrained;
    // Cache filled by get_rectTransform; read it directly only after that getter has run in the
    // same step.
    RectTransform* m_Rect = nullptr;
    DrivenRectTransformTracker m_Tracker;

    FitMode get_horizontalFit() { return m_HorizontalFit; }
    void set_horizontalFit(FitMode value);
    FitMode get_verticalFit() { return m_VerticalFit; }
    void set_verticalFit(FitMode value);
    RectTransform* get_rectTransform();
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;
    void HandleSelfFittingAlongAxis(int32_t axis);
    void SetDirty();
    void OnEnable() override;
    void OnDisable() override;
    // Asks for a new layout instead of fitting on the spot, so the sizes are measured again in the
    // regular pass.
    void OnRectTransformDimensionsChange() override { SetDirty(); }
};

class AspectRatioFitter : public EventSystems::UIBehaviour, public ILayoutController, public ILayoutSelfController
{
public:
    enum class AspectMode : int32_t
    {
        None = 0,
        WidthControlsHeight = 1,
        HeightControlsWidth = 2,
        FitInParent = 3,
        EnvelopeParent = 4
    };
    // The ratio in use never reaches 0 or below.
    static constexpr float kMinAspectRatio = 0.001f;

    AspectMode m_AspectMode = AspectMode::None;
    // Kept as assigned, even at 0 or below. UpdateRect applies the floor to a local copy, so the
    // getter can return a ratio other than the one in use.
    float m_AspectRatio = 1;
    RectTransform* m_Rect = nullptr;
    DrivenRectTransformTracker m_Tracker;

    AspectMode get_aspectMode() { return m_AspectMode; }
    void set_aspectMode(AspectMode value);
    float get_aspectRatio() { return m_AspectRatio; }
    void set_aspectRatio(float value);
    RectTransform* get_rectTransform();
    // Both layout calls do nothing, as the rect is already kept up to date by UpdateRect.
    void SetLayoutHorizontal() override {}
    void SetLayoutVertical() override {}
    void UpdateRect();
    float GetSizeDeltaToProduceSize(float size, int32_t axis);
    Vector2 GetParentSize();
    void SetDirty(bool delayed);

    void OnEnable() override;
    void OnDisable() override;
    // Runs at once, so a new width or height carries over to the other side without waiting for a
    // layout pass.
    void OnRectTransformDimensionsChange() override { UpdateRect(); }
};

// The aspect fitter's one-frame deferred update.
class DelayedUpdateRect : public XentraIEnumerator
{
public:
    // 0 before the first step, 1 while waiting, -1 when finished or disposed.
    int32_t m_State = 0;
    AspectRatioFitter* fitter = nullptr;

    bool MoveNext() override;
    XentraObject* get_Current() override { return nullptr; }
    void Reset() override;
    // Sends a later MoveNext to its default case, so an update still waiting is dropped.
    void Dispose() { m_State = -1; }
};

void RegisterLayoutFitterClasses(XentraImage* image);
} // namespace UI
} // namespace VelmoEngine
