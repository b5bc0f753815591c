#pragma once
// Children in one row (horizontal group) or one column (vertical group):
// along the main axis one after another with spacing, shrinking together
// towards their minimum sizes and sharing spare space by flexibility; along
// the other axis each child on its own inside the padded rect.

#include "Managed/VelmoEngine.UI/UI/Layout/LayoutGroup.h"

namespace VelmoEngine
{
namespace UI
{
class HorizontalOrVerticalLayoutGroup : public LayoutGroup
{
public:
    float m_Spacing = 0.0f;
    bool m_ChildForceExpandWidth = true;
    bool m_ChildForceExpandHeight = true;
    bool m_ChildControlWidth = true;
    bool m_ChildControlHeight = true;

    float get_spacing() { return m_Spacing; }
    void set_spacing(float value) { SetProperty(m_Spacing, value); }
    bool get_childForceExpandWidth() { return m_ChildForceExpandWidth; }
    void set_childForceExpandWidth(bool value) { SetProperty(m_ChildForceExpandWidth, value); }
    bool get_childForceExpandHeight() { return m_ChildForceExpandHeight; }
    void set_childForceExpandHeight(bool value) { SetProperty(m_ChildForceExpandHeight, value); }
    bool get_childControlWidth() { return m_ChildControlWidth; }
    void set_childControlWidth(bool value) { SetProperty(m_ChildControlWidth, value); }
    bool get_childControlHeight() { return m_ChildControlHeight; }
    void set_childControlHeight(bool value) { SetProperty(m_ChildControlHeight, value); }

    void CalcAlongAxis(int32_t axis, bool isVertical);
    void SetChildrenAlongAxis(int32_t axis, bool isVertical);
    // The control walk asks with `kept`: the sizes the calculation walk
    // read, while nothing has changed them since.
    void GetChildSizes(RectTransform* child, int32_t axis, bool controlSize, bool childForceExpand, float* min, float* preferred,
                       float* flexible, bool kept = false);
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup
{
public:
    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override { CalcAlongAxis(1, false); }
    void SetLayoutHorizontal() override { SetChildrenAlongAxis(0, false); }
    void SetLayoutVertical() override { SetChildrenAlongAxis(1, false); }
};

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup
{
public:
    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override { CalcAlongAxis(1, true); }
    void SetLayoutHorizontal() override { SetChildrenAlongAxis(0, true); }
    void SetLayoutVertical() override { SetChildrenAlongAxis(1, true); }
};

void RegisterHorizontalOrVerticalLayoutGroupClasses(XentraImage* image);
} // namespace UI
} // namespace VelmoEngine
