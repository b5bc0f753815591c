#pragma once
// Size queries of one rect transform: every layout element on it combined by
// priority (a higher priority wins even with a smaller value; equal
// priorities take the largest; negative values are no opinion).

#include <cstdint>

#include "Managed/VelmoEngine.UI/UI/Layout/LayoutInterfaces.h"
#include "Platform/Xentra/XentraObject.h"

namespace VelmoEngine
{
namespace UI
{
class LayoutUtility : public XentraObject
{
public:
    typedef float (*Selector)(ILayoutElement* element);

    static float GetMinSize(RectTransform* rect, int32_t axis);
    static float GetPreferredSize(RectTransform* rect, int32_t axis);
    static float GetFlexibleSize(RectTransform* rect, int32_t axis);
    static float GetMinWidth(RectTransform* rect);
    static float GetPreferredWidth(RectTransform* rect);
    static float GetFlexibleWidth(RectTransform* rect);
    static float GetMinHeight(RectTransform* rect);
    static float GetPreferredHeight(RectTransform* rect);
    static float GetFlexibleHeight(RectTransform* rect);
    static float GetLayoutProperty(RectTransform* rect, Selector property, float defaultValue);
    // The element the value came from, or null.
    static float GetLayoutProperty(RectTransform* rect, Selector property, float defaultValue, XentraObject** source);
    // GetMinSize, GetPreferredSize and GetFlexibleSize along the axis in one
    // walk of the rect's elements: a layout group asks all three of every
    // child, and each element's liveness, state and priority are then read
    // once instead of once per query (the elements' size getters only read).
    static void GetSizes(RectTransform* rect, int32_t axis, float* min, float* preferred, float* flexible);
    // GetSizes, answered from the sizes GetSizes gave for the rect and axis
    // earlier in the open scope while nothing an element reports can have
    // changed since: no layout marked, no component added or destroyed, no
    // behaviour enabled, disabled, activated or deactivated. A group asks
    // its children when it calculates and again when it sets them.
    static void GetKeptSizes(RectTransform* rect, int32_t axis, float* min, float* preferred, float* flexible);
};

void RegisterLayoutUtilityClass(XentraImage* image);
} // namespace UI
} // namespace VelmoEngine
