#include "Managed/VelmoEngine.UI/UI/Layout/LayoutUtility.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <gc/gc_allocator.h>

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
namespace
{
// The gathered components of each object asked about inside the open scopes,
// whole (interface null) and per interface asked for: an open-addressing
// table of (object, interface) keys (a power of two of slots, at most half
// full) over ranges of one flat list. Kept between scopes, so a steady
// rebuild allocates nothing.
// A slot holds its key and range itself, so a look-up reads one slot per
// probe; slots of earlier scopes are told apart by their generation, so
// closing a scope touches none of them. The keys are only compared, never
// followed; the gathered components are followed, so their list lives in
// the collector's scanned memory and is zeroed when a scope closes.
struct GatheredComponents
{
    const Component* object;
    const XentraClass* interfaceClass;
    uint32_t first, count;
    uint32_t generation;
};
// Indices into the flat list, which may grow (and move) while a range is
// walked: a walk reads each component through its index.
struct ComponentRange
{
    uint32_t first, count;
};
// What a size query reads of a gathered component's class, worked out the
// first time a query meets it in a scope: the component as a behaviour
// (null for another component) and as a layout element. A class does not
// change, so neither does this; whether the behaviour is alive and enabled
// is still asked on every query.
struct ElementKind
{
    bool known = false;
    Behaviour* behaviour = nullptr;
    ILayoutElement* element = nullptr;
};
struct LayoutQueryCache
{
    int32_t depth = 0;
    uint32_t generation = 1;
    size_t used = 0;
    std::vector<GatheredComponents> slots;
    std::vector<Component*, gc_allocator<Component*> > components;
    // One entry per entry of `components`, filled by the size queries.
    std::vector<ElementKind, gc_allocator<ElementKind> > kinds;

    void Clear()
    {
        if (++generation == 0)
        {
            for (GatheredComponents& slot : slots)
                slot.generation = 0;
            generation = 1;
        }
        used = 0;
        std::fill(components.begin(), components.end(), nullptr);
        components.clear();
        std::fill(kinds.begin(), kinds.end(), ElementKind());
        kinds.clear();
    }
    const ElementKind& KindAt(const ComponentRange& r, uint32_t i)
    {
        const size_t at = r.first + i;
        if (kinds.size() < components.size())
            kinds.resize(components.size());
        ElementKind& kind = kinds[at];
        if (!kind.known)
        {
            Component* c = components[at];
            kind.behaviour = Generic::As<Behaviour>(c);
            kind.element = InterfaceOf<ILayoutElement>(c);
            kind.known = true;
        }
        return kind;
    }
    static size_t Hash(const Component* c, const XentraClass* k)
    {
        uint64_t x = reinterpret_cast<uintptr_t>(c) * 31u + reinterpret_cast<uintptr_t>(k);
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdull;
        return static_cast<size_t>(x ^ (x >> 33));
    }
    const GatheredComponents* Find(const Component* c, const XentraClass* k) const
    {
        if (slots.empty())
            return nullptr;
        const size_t mask = slots.size() - 1;
        for (size_t i = Hash(c, k) & mask;; i = (i + 1) & mask)
        {
            const GatheredComponents& e = slots[i];
            if (e.generation != generation)
                return nullptr;
            if (e.object == c && e.interfaceClass == k)
                return &e;
        }
    }
    // Adds the key over the components appended since `first`.
    void Insert(const Component* c, const XentraClass* k, uint32_t first)
    {
        if ((used + 1) * 2 > slots.size())
            Grow();
        Place(GatheredComponents{c, k, first, static_cast<uint32_t>(components.size()) - first, generation});
        ++used;
    }
    void Place(const GatheredComponents& entry)
    {
        const size_t mask = slots.size() - 1;
        size_t i = Hash(entry.object, entry.interfaceClass) & mask;
        while (slots[i].generation == generation)
            i = (i + 1) & mask;
        slots[i] = entry;
    }
    void Grow()
    {
        std::vector<GatheredComponents> old(std::max<size_t>(64, slots.size() * 2), GatheredComponents{nullptr, nullptr, 0, 0, 0});
        old.swap(slots);
        for (const GatheredComponents& e : old)
            if (e.generation == generation)
                Place(e);
    }
    ComponentRange Range(const GatheredComponents& e) const { return {e.first, e.count}; }
    Component* At(const ComponentRange& r, uint32_t i) const { return components[r.first + i]; }
};
LayoutQueryCache s_LayoutQueries;

bool Implements(Component* c, XentraClass* interfaceClass) { return c && interfaceClass && c->GetClass()->IsSubclassOf(interfaceClass); }

// The object's components implementing the interface, gathered once per
// object and interface while a scope is open (only call with one open).
ComponentRange GatheredImplementing(Component* on, XentraClass* interfaceClass)
{
    LayoutQueryCache& cache = s_LayoutQueries;
    if (const GatheredComponents* known = cache.Find(on, interfaceClass))
        return cache.Range(*known);
    const GatheredComponents* all = cache.Find(on, nullptr);
    if (!all)
    {
        XentraListRef<Component*> list = ListPool<Component*>::Get();
        on->GetComponentsForListInternal(xentra_class_get_type_object(XentraClassOf<Component>::Get()), list.Get());
        const uint32_t first = static_cast<uint32_t>(cache.components.size());
        for (int32_t i = 0; i < list.Count(); ++i)
            cache.components.push_back(list.At(i));
        ListPool<Component*>::Release(list);
        cache.Insert(on, nullptr, first);
        all = cache.Find(on, nullptr);
    }
    const uint32_t allFirst = all->first, allCount = all->count;
    const uint32_t first = static_cast<uint32_t>(cache.components.size());
    for (uint32_t i = 0; i < allCount; ++i)
    {
        Component* c = cache.components[allFirst + i];
        if (Implements(c, interfaceClass))
            cache.components.push_back(c);
    }
    cache.Insert(on, interfaceClass, first);
    return cache.Range(*cache.Find(on, interfaceClass));
}
} // namespace

LayoutQueryScope::LayoutQueryScope() { ++s_LayoutQueries.depth; }

LayoutQueryScope::~LayoutQueryScope()
{
    if (--s_LayoutQueries.depth == 0)
        s_LayoutQueries.Clear();
}

void GetComponentsImplementing(Component* on, XentraClass* interfaceClass, XentraListRef<Component*> list)
{
    XentraList* raw = list.Get();
    if (s_LayoutQueries.depth > 0)
    {
        for (int32_t i = 0; i < raw->size; ++i)
            list.At(i) = nullptr;
        raw->size = 0;
        ++raw->version;
        const ComponentRange range = GatheredImplementing(on, interfaceClass);
        for (uint32_t i = 0; i < range.count; ++i)
            list.Add(s_LayoutQueries.At(range, i));
        return;
    }
    // Emptied first: entries past the new count would keep their components
    // alive. The engine answers a query by interface from the object's cache.
    for (int32_t i = 0; i < raw->size; ++i)
        list.At(i) = nullptr;
    raw->size = 0;
    on->GetComponentsForListInternal(xentra_class_get_type_object(interfaceClass), raw);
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
    auto consider = [&](Component* component, Behaviour* behaviour, ILayoutElement* layoutComp) {
        // A behaviour counts while active and enabled; other components always.
        if (behaviour && (!Object::op_Implicit(behaviour) || !behaviour->get_isActiveAndEnabled()))
            return;
        if (!layoutComp)
            return;
        const int32_t priority = layoutComp->get_layoutPriority();
        if (priority < maxPriority)
            return;
        const float prop = property(layoutComp);
        if (prop < 0)
            return;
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
    };
    if (s_LayoutQueries.depth > 0)
    {
        const ComponentRange range = GatheredImplementing(rect, InterfaceClassOf<ILayoutElement>());
        for (uint32_t i = 0; i < range.count; ++i)
        {
            // Read the kind before the component: filling it may grow the
            // kinds, never the components.
            const ElementKind kind = s_LayoutQueries.KindAt(range, i);
            consider(s_LayoutQueries.At(range, i), kind.behaviour, kind.element);
        }
        return value;
    }
    XentraListRef<Component*> components = ListPool<Component*>::Get();
    GetComponentsImplementing(rect, InterfaceClassOf<ILayoutElement>(), components);
    for (int32_t i = 0; i < components.Count(); ++i)
    {
        Component* c = components.At(i);
        consider(c, Generic::As<Behaviour>(c), InterfaceOf<ILayoutElement>(c));
    }
    ListPool<Component*>::Release(components);
    return value;
}

namespace
{
// One property's combination by priority, as GetLayoutProperty makes it.
struct PropertyByPriority
{
    float value = 0;
    int32_t priority = INT32_MIN;

    void Consider(ILayoutElement* element, int32_t elementPriority, LayoutUtility::Selector property)
    {
        if (elementPriority < priority)
            return;
        const float prop = property(element);
        if (prop < 0)
            return;
        if (elementPriority > priority)
        {
            value = prop;
            priority = elementPriority;
        }
        else if (prop > value)
            value = prop;
    }
};

struct SizesByPriority
{
    LayoutUtility::Selector minOf, preferredOf, flexibleOf;
    PropertyByPriority min, preferred, flexible;

    void Consider(Behaviour* behaviour, ILayoutElement* element)
    {
        if (behaviour && (!Object::op_Implicit(behaviour) || !behaviour->get_isActiveAndEnabled()))
            return;
        if (!element)
            return;
        const int32_t priority = element->get_layoutPriority();
        min.Consider(element, priority, minOf);
        preferred.Consider(element, priority, preferredOf);
        flexible.Consider(element, priority, flexibleOf);
    }
};
} // namespace

void LayoutUtility::GetSizes(RectTransform* rect, int32_t axis, float* min, float* preferred, float* flexible)
{
    *min = *preferred = *flexible = 0;
    if (!Object::op_Implicit(rect))
        return;
    SizesByPriority sizes{axis == 0 ? &MinWidth : &MinHeight, axis == 0 ? &PreferredWidth : &PreferredHeight,
                          axis == 0 ? &FlexibleWidth : &FlexibleHeight, {}, {}, {}};
    if (s_LayoutQueries.depth > 0)
    {
        const ComponentRange range = GatheredImplementing(rect, InterfaceClassOf<ILayoutElement>());
        for (uint32_t i = 0; i < range.count; ++i)
        {
            const ElementKind kind = s_LayoutQueries.KindAt(range, i);
            sizes.Consider(kind.behaviour, kind.element);
        }
    }
    else
    {
        XentraListRef<Component*> components = ListPool<Component*>::Get();
        GetComponentsImplementing(rect, InterfaceClassOf<ILayoutElement>(), components);
        for (int32_t i = 0; i < components.Count(); ++i)
        {
            Component* c = components.At(i);
            sizes.Consider(Generic::As<Behaviour>(c), InterfaceOf<ILayoutElement>(c));
        }
        ListPool<Component*>::Release(components);
    }
    *min = sizes.min.value;
    *preferred = std::max(sizes.min.value, sizes.preferred.value);
    *flexible = sizes.flexible.value;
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
