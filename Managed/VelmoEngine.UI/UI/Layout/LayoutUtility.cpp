#include "Managed/VelmoEngine.UI/UI/Layout/LayoutUtility.h"

#include <algorithm>

#include "Managed/VelmoEngine.UI/UI/Core/ManagedInterfaces.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/RectTransform.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace UI
{
void GetComponentsImplementing(Component* on, XentraClass* interfaceClass, XentraListRef<Component*> list)
{
    XentraList* raw = list.Get();
    on->GetComponentsForListInternal(xentra_class_get_type_object(XentraClassOf<Component>::Get()), raw);
    int32_t kept = 0;
    for (int32_t i = 0; i < list.Count(); ++i)
    {
        Component* c = list.At(i);
        if (c && interfaceClass && c->GetClass()->IsSubclassOf(interfaceClass))
            list.At(kept++) = c;
    }
    for (int32_t i = kept; i < raw->size; ++i)
        list.At(i) = nullptr;
    raw->size = kept;
    ++raw->version;
}

bool IsActiveBehaviour(Component* component)
{
    Behaviour* behaviour = Generic::As<Behaviour>(component);
    return behaviour && Object::op_Implicit(behaviour) && behaviour->get_isActiveAndEnabled();
}

RectTransform* AsRectTransform(XentraObject* transform) { return Generic::As<RectTransform>(transform); }

namespace
{
float MinWidth(ILayoutElement* e) { return e->get_minWidth(); }
float PreferredWidth(ILayoutElement* e) { return e->get_preferredWidth(); }
float FlexibleWidth(ILayoutElement* e) { return e->get_flexibleWidth(); }
float MinHeight(ILayoutElement* e) { return e->get_minHeight(); }
float PreferredHeight(ILayoutElement* e) { return e->get_preferredHeight(); }
float FlexibleHeight(ILayoutElement* e) { return e->get_flexibleHeight(); }
} // namespace

float LayoutUtility::GetMinSize(RectTransform* rect, int32_t axis) { return axis == 0 ? GetMinWidth(rect) : GetMinHeight(rect); }
float LayoutUtility::GetPreferredSize(RectTransform* rect, int32_t axis) { return axis == 0 ? GetPreferredWidth(rect) : GetPreferredHeight(rect); }
float LayoutUtility::GetFlexibleSize(RectTransform* rect, int32_t axis) { return axis == 0 ? GetFlexibleWidth(rect) : GetFlexibleHeight(rect); }
float LayoutUtility::GetMinWidth(RectTransform* rect) { return GetLayoutProperty(rect, &MinWidth, 0); }
float LayoutUtility::GetMinHeight(RectTransform* rect) { return GetLayoutProperty(rect, &MinHeight, 0); }
float LayoutUtility::GetFlexibleWidth(RectTransform* rect) { return GetLayoutProperty(rect, &FlexibleWidth, 0); }
float LayoutUtility::GetFlexibleHeight(RectTransform* rect) { return GetLayoutProperty(rect, &FlexibleHeight, 0); }

float LayoutUtility::GetPreferredWidth(RectTransform* rect)
{
    return std::max(GetLayoutProperty(rect, &MinWidth, 0), GetLayoutProperty(rect, &PreferredWidth, 0));
}

float LayoutUtility::GetPreferredHeight(RectTransform* rect)
{
    return std::max(GetLayoutProperty(rect, &MinHeight, 0), GetLayoutProperty(rect, &PreferredHeight, 0));
}

float LayoutUtility::GetLayoutProperty(RectTransform* rect, Selector property, float defaultValue)
{
    XentraObject* source = nullptr;
    return GetLayoutProperty(rect, property, defaultValue, &source);
}

float LayoutUtility::GetLayoutProperty(RectTransform* rect, Selector property, float defaultValue, XentraObject** source)
{
    *source = nullptr;
    if (!Object::op_Implicit(rect))
        return 0;
    float value = defaultValue;
    int32_t maxPriority = INT32_MIN;
    XentraListRef<Component*> components = ListPool<Component*>::Get();
    GetComponentsImplementing(rect, InterfaceClassOf<ILayoutElement>(), components);
    for (int32_t i = 0; i < components.Count(); ++i)
    {
        Component* component = components.At(i);
        if (Generic::As<Behaviour>(component) && !IsActiveBehaviour(component))
            continue;
        ILayoutElement* layoutComp = InterfaceOf<ILayoutElement>(component);
        if (!layoutComp)
            continue;
        const int32_t priority = layoutComp->get_layoutPriority();
        if (priority < maxPriority)
            continue;
        const float prop = property(layoutComp);
        if (prop < 0)
            continue;
        if (priority > maxPriority)
        {
            value = prop;
            maxPriority = priority;
            *source = component;
        }
        else if (prop > value)
        {
            value = prop;
            *source = component;
        }
    }
    ListPool<Component*>::Release(components);
    return value;
}

void RegisterLayoutUtilityClass(XentraImage* image)
{
    XentraClassBuilder<LayoutUtility, XentraObject>(image, "VelmoEngine.UI", "LayoutUtility", kXentraTypeAttrPublic | kXentraTypeAttrAbstract | kXentraTypeAttrSealed)
        .Method("GetMinSize", &LayoutUtility::GetMinSize)
        .Method("GetPreferredSize", &LayoutUtility::GetPreferredSize)
        .Method("GetFlexibleSize", &LayoutUtility::GetFlexibleSize)
        .Method("GetMinWidth", &LayoutUtility::GetMinWidth)
        .Method("GetPreferredWidth", &LayoutUtility::GetPreferredWidth)
        .Method("GetFlexibleWidth", &LayoutUtility::GetFlexibleWidth)
        .Method("GetMinHeight", &LayoutUtility::GetMinHeight)
        .Method("GetPreferredHeight", &LayoutUtility::GetPreferredHeight)
        .Method("GetFlexibleHeight", &LayoutUtility::GetFlexibleHeight);
}

void RegisterLayoutInterfaces(XentraImage* image)
{
    XentraClass* element = RegisterInterface<ILayoutElement>(image, "VelmoEngine.UI", "ILayoutElement");
    XentraClass* controller = RegisterInterface<ILayoutController>(image, "VelmoEngine.UI", "ILayoutController");
    XentraClass* group = RegisterInterface<ILayoutGroup>(image, "VelmoEngine.UI", "ILayoutGroup");
    XentraClass* self = RegisterInterface<ILayoutSelfController>(image, "VelmoEngine.UI", "ILayoutSelfController");
    RegisterInterface<ILayoutIgnorer>(image, "VelmoEngine.UI", "ILayoutIgnorer");
    (void)element;
    XentraClassBuilder<XentraObject>(group).Implements(controller);
    XentraClassBuilder<XentraObject>(self).Implements(controller);
}
} // namespace UI
} // namespace VelmoEngine
