#pragma once
// The base of the components that arrange the children of their own rect:
// padding and child alignment, the children taking part, the three totals
// per axis reported as a layout element, the start offset of a block of
// content, the placing of one child along one axis, and the dirtying rules.

#include <cstdint>
#include <type_traits>

#include "Managed/VelmoEngine.UI/EventSystems/UIBehaviour.h"
#include "Managed/VelmoEngine.UI/UI/Core/SetPropertyUtility.h"
#include "Managed/VelmoEngine.UI/UI/Layout/LayoutInterfaces.h"
#include "Managed/VelmoEngine/TextRenderingModule.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class RectOffset;
class RectTransform;

// Records which rect-transform properties a component drives; both
// operations are empty.
struct DrivenRectTransformTracker
{
    uint8_t m_Unused = 0;
    void Add(Object* driver, RectTransform* rectTransform, int32_t drivenProperties) {}
    void Clear() {}
};

namespace UI
{
class LayoutGroup : public EventSystems::UIBehaviour, public ILayoutElement, public ILayoutController, public ILayoutGroup
{
public:
    enum : int32_t
    {
        kDrivenPositionX = 3842,
        kDrivenPositionY = 3844,
        kDrivenPositionSizeX = 7938,
        kDrivenPositionSizeY = 12036
    };

    RectOffset* m_Padding = nullptr;
    TextAnchor m_ChildAlignment = TextAnchor::UpperLeft;
    RectTransform* m_Rect = nullptr;
    DrivenRectTransformTracker m_Tracker;
    Vector2 m_TotalMinSize = {0, 0};
    Vector2 m_TotalPreferredSize = {0, 0};
    Vector2 m_TotalFlexibleSize = {0, 0};
    XentraListRef<RectTransform*> m_RectChildren;

    void Ctor();

    RectOffset* get_padding() { return m_Padding; }
    void set_padding(RectOffset* value);
    TextAnchor get_childAlignment() { return m_ChildAlignment; }
    void set_childAlignment(TextAnchor value);
    RectTransform* get_rectTransform();
    XentraListRef<RectTransform*> get_rectChildren() { return m_RectChildren; }

    void CalculateLayoutInputHorizontal() override;
    float get_minWidth() override { return m_TotalMinSize.x; }
    float get_preferredWidth() override { return m_TotalPreferredSize.x; }
    float get_flexibleWidth() override { return m_TotalFlexibleSize.x; }
    float get_minHeight() override { return m_TotalMinSize.y; }
    float get_preferredHeight() override { return m_TotalPreferredSize.y; }
    float get_flexibleHeight() override { return m_TotalFlexibleSize.y; }
    int32_t get_layoutPriority() override { return 0; }

    float GetTotalMinSize(int32_t axis) { return axis == 0 ? m_TotalMinSize.x : m_TotalMinSize.y; }
    float GetTotalPreferredSize(int32_t axis) { return axis == 0 ? m_TotalPreferredSize.x : m_TotalPreferredSize.y; }
    float GetTotalFlexibleSize(int32_t axis) { return axis == 0 ? m_TotalFlexibleSize.x : m_TotalFlexibleSize.y; }
    float GetStartOffset(int32_t axis, float requiredSpaceWithoutPadding);
    float GetAlignmentOnAxis(int32_t axis);
    void SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int32_t axis);
    void SetChildAlongAxis(RectTransform* rect, int32_t axis, float pos);
    void SetChildAlongAxisWithSize(RectTransform* rect, int32_t axis, float pos, float size);
    bool get_isRootLayoutGroup();
    void SetDirty();

    // Set-if-changed for the group's own properties: a change queues layout.
    template<class T>
    void SetProperty(T& currentValue, T newValue)
    {
        if constexpr (std::is_pointer_v<T>)
        {
            if ((currentValue == nullptr && newValue == nullptr) ||
                (currentValue != nullptr && SetPropertyUtility::ClassEquals(currentValue, newValue)))
                return;
        }
        else if (SetPropertyUtility::StructEquals(currentValue, newValue))
            return;
        currentValue = newValue;
        SetDirty();
    }

    void OnEnable() override;
    void OnDisable() override;
    void OnRectTransformDimensionsChange() override;
    void OnDidApplyAnimationProperties() override { SetDirty(); }
    void OnTransformChildrenChanged() { SetDirty(); }

    // The padding along the axis, and its leading side.
    float PaddingAlong(int32_t axis);
    float LeadingPadding(int32_t axis);
    static float SizeAlong(Vector2 v, int32_t axis) { return axis == 0 ? v.x : v.y; }
};

// The one-frame coroutine of a group dirtied inside a layout pass.
class DelayedSetDirty : public XentraIEnumerator
{
public:
    int32_t m_State = 0;
    RectTransform* rectTransform = nullptr;

    bool MoveNext() override;
    XentraObject* get_Current() override { return nullptr; }
    void Reset() override;
    void Dispose() { m_State = -1; }
};

void RegisterLayoutGroupClasses(XentraImage* image);
} // namespace UI
} // namespace VelmoEngine
