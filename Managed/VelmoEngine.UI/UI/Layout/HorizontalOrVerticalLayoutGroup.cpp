/*
 * Lays children out in a single row or column, with one shared algorithm for both directions.
 * CalcAlongAxis adds up the children's minimum, preferred and flexible sizes and reports the
 * totals, and SetChildrenAlongAxis later reads those totals back to share out the real size.
 * Totals for an axis must therefore be calculated before children are placed on it. Both get child
 * sizes from GetChildSizes, so measuring and placing follow the same control and expand settings.
 * The concrete groups differ in the isVertical flag they pass.
 */
#include "Managed/VelmoEngine.UI/UI/Layout/HorizontalOrVerticalLayoutGroup.h"

#include <algorithm>

#include "Managed/VelmoEngine.UI/UI/Core/StoredFields.h"
#include "Managed/VelmoEngine.UI/UI/Layout/LayoutUtility.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/RectTransform.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace VelmoEngine
{
namespace UI
{
// Fills all three outputs on either path, so callers may pass uninitialized variables. The placing
// pass sets kept to true, which selects the other LayoutUtility call; the flag has no effect when
// the group does not control the size.
void HorizontalOrVerticalLayoutGroup::GetChildSizes(RectTransform* child, int32_t axis, bool controlSize, bool childForceExpand, float* min,
                                                    float* preferred, float* flexible, bool kept)
{
    if (controlSize)
    {
        if (kept)
            LayoutUtility::GetKeptSizes(child, axis, min, preferred, flexible);
        else
            LayoutUtility::GetSizes(child, axis, min, preferred, flexible);
    }
    else
    {
        *min = SizeAlong(child->get_sizeDelta(), axis);
        *preferred = *min;
        *flexible = 0;
    }
    // Raises the flexible size to at least 1, so a child with 0 gets a share and one with 3 keeps
    // its larger share. This applies to uncontrolled children too: their slot grows though their
    // own size does not.
    if (childForceExpand)
        *flexible = std::max(*flexible, 1.0f);
}

void HorizontalOrVerticalLayoutGroup::CalcAlongAxis(int32_t axis, bool isVertical)
{
    const float combinedPadding = PaddingAlong(axis);
    const bool controlSize = axis == 0 ? m_ChildControlWidth : m_ChildControlHeight;
    const bool childForceExpandSize = axis == 0 ? m_ChildForceExpandWidth : m_ChildForceExpandHeight;
    float totalMin = combinedPadding;
    float totalPreferred = combinedPadding;
    float totalFlexible = 0;
    // True when the axis runs across the stacking direction: a vertical group on axis 0 or a
    // horizontal group on axis 1. Children then overlap in range instead of following one another.
    const bool alongOtherAxis = isVertical ^ (axis == 1);
    for (int32_t i = 0; i < m_RectChildren.Count(); ++i)
    {
        float min, preferred, flexible;
        GetChildSizes(m_RectChildren.At(i), axis, controlSize, childForceExpandSize, &min, &preferred, &flexible);
        if (alongOtherAxis)
        {
            // Across the stack the largest child decides, so the totals are maxima with the
            // padding included in each candidate.
            totalMin = std::max(min + combinedPadding, totalMin);
            totalPreferred = std::max(preferred + combinedPadding, totalPreferred);
            totalFlexible = std::max(flexible, totalFlexible);
        }
        else
        {
            totalMin += min + m_Spacing;
            totalPreferred += preferred + m_Spacing;
            totalFlexible += flexible;
        }
    }
    // The loop adds a gap after every child, so the last one is removed: 3 children of 50 with
    // spacing 10 and padding 20 give 20 + 180 - 10 = 190. Without children no gap was added, and
    // only the padding remains.
    if (!alongOtherAxis && m_RectChildren.Count() > 0)
    {
        totalMin -= m_Spacing;
        totalPreferred -= m_Spacing;
    }
    // Keeps the preferred total from falling below the minimum, which SetChildrenAlongAxis relies
    // on when it interpolates between them.
    totalPreferred = std::max(totalMin, totalPreferred);
    SetLayoutInputForAxis(totalMin, totalPreferred, totalFlexible, axis);
}

void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(int32_t axis, bool isVertical)
{
    const Rect r = get_rectTransform()->get_rect();
    const float size = axis == 0 ? r.width : r.height;
    const bool controlSize = axis == 0 ? m_ChildControlWidth : m_ChildControlHeight;
    const bool childForceExpandSize = axis == 0 ? m_ChildForceExpandWidth : m_ChildForceExpandHeight;
    const float alignmentOnAxis = GetAlignmentOnAxis(axis);
    const bool alongOtherAxis = isVertical ^ (axis == 1);
    if (alongOtherAxis)
    {
        const float innerSize = size - PaddingAlong(axis);
        for (int32_t i = 0; i < m_RectChildren.Count(); ++i)
        {
            RectTransform* child = m_RectChildren.At(i);
            float min, preferred, flexible;
            GetChildSizes(child, axis, controlSize, childForceExpandSize, &min, &preferred, &flexible, true);
            // A child takes the inner size within its own limits. With inner size 180, minimum 50
            // and preferred 100 it gets 100, or the full 180 if it is flexible. The minimum wins
            // even when it is larger than the inner size.
            const float requiredSpace = Mathf::Clamp(innerSize, min, flexible > 0 ? size : preferred);
            const float startOffset = GetStartOffset(axis, requiredSpace);
            // A controlled child is resized to the slot. Any other keeps its size and is aligned
            // within it: a child of 100 in a slot of 180 with alignment 0.5 moves in by 40.
            if (controlSize)
                SetChildAlongAxisWithSize(child, axis, startOffset, requiredSpace);
            else
                SetChildAlongAxis(child, axis, startOffset + (requiredSpace - SizeAlong(child->get_sizeDelta(), axis)) * alignmentOnAxis);
        }
        return;
    }
    float pos = LeadingPadding(axis);
    // Children that cannot grow leave space over, so the whole block is aligned. Padding is taken
    // off because GetStartOffset is given the content size alone.
    if (GetTotalFlexibleSize(axis) == 0 && GetTotalPreferredSize(axis) < size)
        pos = GetStartOffset(axis, GetTotalPreferredSize(axis) - PaddingAlong(axis));
    float minMaxLerp = 0;
    // Tells how far children grow from minimum to preferred: totals of 100 and 300 in a size of
    // 200 give 0.5. Equal totals are skipped, since they would divide by 0.
    if (GetTotalMinSize(axis) != GetTotalPreferredSize(axis))
        minMaxLerp = Mathf::Clamp01((size - GetTotalMinSize(axis)) / (GetTotalPreferredSize(axis) - GetTotalMinSize(axis)));
    float itemFlexibleMultiplier = 0;
    // Space beyond the preferred total is split per flexible unit: size 400, preferred 300 and a
    // flexible total of 2 give 50 for each unit.
    if (size > GetTotalPreferredSize(axis) && GetTotalFlexibleSize(axis) > 0)
        itemFlexibleMultiplier = (size - GetTotalPreferredSize(axis)) / GetTotalFlexibleSize(axis);
    for (int32_t i = 0; i < m_RectChildren.Count(); ++i)
    {
        RectTransform* child = m_RectChildren.At(i);
        float min, preferred, flexible;
        GetChildSizes(child, axis, controlSize, childForceExpandSize, &min, &preferred, &flexible, true);
        // With a lerp of 0.5, a child with minimum 40 and preferred 100 gets 70. The flexible part
        // adds to this only when the group is larger than its preferred total.
        const float childSize = Mathf::Lerp(min, preferred, minMaxLerp) + flexible * itemFlexibleMultiplier;
        if (controlSize)
            SetChildAlongAxisWithSize(child, axis, pos, childSize);
        else
            SetChildAlongAxis(child, axis, pos + (childSize - SizeAlong(child->get_sizeDelta(), axis)) * alignmentOnAxis);
        // Advances by the slot rather than by the child's own size, so an uncontrolled child still
        // takes up its full share.
        pos += childSize + m_Spacing;
    }
}

// The base pass comes first, before the children are measured. Passing false makes the width the
// stacking direction, so widths add up.
void HorizontalLayoutGroup::CalculateLayoutInputHorizontal()
{
    LayoutGroup::CalculateLayoutInputHorizontal();
    CalcAlongAxis(0, false);
}

// Here the width lies across the stack, so the widest child sets it.
void VerticalLayoutGroup::CalculateLayoutInputHorizontal()
{
    LayoutGroup::CalculateLayoutInputHorizontal();
    CalcAlongAxis(0, true);
}

namespace
{
// Shared by both concrete groups. The methods are taken from G, so each class registers its own
// overrides under the common base.
template<class G>
void RegisterConcrete(XentraImage* image, const char* name, const char* menu, int32_t order)
{
    XentraClassBuilder<G, HorizontalOrVerticalLayoutGroup> b(image, "VelmoEngine.UI", name);
    ComponentMenu(b, menu, order);
    b.VirtualMethod("CalculateLayoutInputHorizontal", &G::CalculateLayoutInputHorizontal)
        .VirtualMethod("CalculateLayoutInputVertical", &G::CalculateLayoutInputVertical)
        .VirtualMethod("SetLayoutHorizontal", &G::SetLayoutHorizontal)
        .VirtualMethod("SetLayoutVertical", &G::SetLayoutVertical);
}
} // namespace

// The abstract base is described before the two concrete classes that name it as their parent.
// Settings are registered once here and not repeated for them.
void RegisterHorizontalOrVerticalLayoutGroupClasses(XentraImage* image)
{
    using G = HorizontalOrVerticalLayoutGroup;
    XentraClassBuilder<G, LayoutGroup> b(image, "VelmoEngine.UI", "HorizontalOrVerticalLayoutGroup", kXentraTypeAttrPublic | kXentraTypeAttrAbstract);
    b.Field("m_Spacing", &G::m_Spacing, kXentraFieldFamily);
    Stored(b);
    b.Field("m_ChildForceExpandWidth", &G::m_ChildForceExpandWidth, kXentraFieldFamily);
    Stored(b);
    b.Field("m_ChildForceExpandHeight", &G::m_ChildForceExpandHeight, kXentraFieldFamily);
    Stored(b);
    b.Field("m_ChildControlWidth", &G::m_ChildControlWidth, kXentraFieldFamily);
    Stored(b);
    b.Field("m_ChildControlHeight", &G::m_ChildControlHeight, kXentraFieldFamily);
    Stored(b);
    b.Method("get_spacing", &G::get_spacing)
        .Method("set_spacing", &G::set_spacing)
        .Method("get_childForceExpandWidth", &G::get_childForceExpandWidth)
        .Method("set_childForceExpandWidth", &G::set_childForceExpandWidth)
        .Method("get_childForceExpandHeight", &G::get_childForceExpandHeight)
        .Method("set_childForceExpandHeight", &G::set_childForceExpandHeight)
        .Method("get_childControlWidth", &G::get_childControlWidth)
        .Method("set_childControlWidth", &G::set_childControlWidth)
        .Method("get_childControlHeight", &G::get_childControlHeight)
        .Method("set_childControlHeight", &G::set_childControlHeight)
        .Method("CalcAlongAxis", &G::CalcAlongAxis)
        .Method("SetChildrenAlongAxis", &G::SetChildrenAlongAxis);
    RegisterConcrete<HorizontalLayoutGroup>(image, "HorizontalLayoutGroup", "Layout/Horizontal Layout Group", 150);
    RegisterConcrete<VerticalLayoutGroup>(image, "VerticalLayoutGroup", "Layout/Vertical Layout Group", 151);
}
} // namespace UI
} // namespace VelmoEngine
