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
// whole and per interface asked for, as ranges of one flat list. An object's
// answers sit in one record. A rect transform, which nearly every query is
// about, keeps its record's index itself; any other component's record is
// found through a small table of record indices (open addressing over a
// power of two of 8-byte slots, at most half full). The table's probe was
// the largest single cost of a rebuild, where the rect's own line is read
// by the query anyway.
// Kept between scopes while no game object's components change (the
// engine's count of such changes holds), so a steady rebuild asks the engine
// nothing and allocates nothing; an outermost scope opening after a change
// starts them anew. Whether an object is active does not enter the answers
// (inactive objects' components are gathered too).
// Records and the gathered components are in the collector's scanned memory
// and zeroed when they are started anew: the records' objects stay alive
// (and their addresses unique) while their answers are kept; the table only
// names records.
// Indices into the flat list, which may grow (and move) while a range is
// walked: a walk reads each component through its index.
struct ComponentRange
{
    uint32_t first, count;
};
struct InterfaceAnswer
{
    const XentraClass* interfaceClass;
    ComponentRange range;
};
// A rect's sizes along one axis as a size query answered them in the open
// scope, for the group that asks again in its control walk. Trusted only in
// the outermost scope that took them, while no layout was marked and no
// component changed (nor any behaviour's active-and-enabled answer) since
// before they were taken.
struct KeptSizes
{
    uint64_t scope = 0; // 0: none
    int64_t state = 0;
    uint64_t marks = 0;
    float min = 0, preferred = 0, flexible = 0;
};
struct ObjectRecord
{
    // An object asks for few interfaces in a pass (element, controller,
    // group, ignorer); a further one replaces the oldest answer, which is
    // then gathered again when asked.
    enum { kAnswers = 4 };

    const Component* object;
    ComponentRange all;
    uint32_t answered; // answers given so far; the last kAnswers are kept
    InterfaceAnswer answers[kAnswers];
    KeptSizes sizes[2]; // per axis

    const ComponentRange* Find(const XentraClass* k) const
    {
        const uint32_t kept = answered < kAnswers ? answered : kAnswers;
        for (uint32_t i = 0; i < kept; ++i)
            if (answers[i].interfaceClass == k)
                return &answers[i].range;
        return nullptr;
    }
    void Keep(const XentraClass* k, ComponentRange range) { answers[answered++ % kAnswers] = InterfaceAnswer{k, range}; }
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
    // The engine's count of component changes the answers were gathered
    // under; -1 before the first scope.
    int64_t componentsChangedCount = -1;
    // The components of every record's object, all told: the answers past
    // these (evicted answers gathered again) are bounded by it.
    size_t gatheredWhole = 0;
    std::vector<ObjectRecord, gc_allocator<ObjectRecord> > records;
    // A slot holds its record's index plus one (0 is empty) and the upper
    // half of its object's hash, so a probe past another object's slot
    // rarely reads that object's record.
    struct Slot
    {
        uint32_t record;
        uint32_t tag;
    };
    std::vector<Slot> table;
    size_t tabled = 0; // records named in the table (rect transforms keep their own)
    std::vector<Component*, gc_allocator<Component*> > components;
    // The type object a record's gathering asks with, looked up once a
    // scope (the lookup takes the class lock); the class keeps it alive.
    XentraReflectionType* componentType = nullptr;
    // One entry per entry of `components`, filled by the size queries.
    std::vector<ElementKind, gc_allocator<ElementKind> > kinds;

    // Set when the components changed inside a scope: the next outermost
    // scope starts the kept answers anew.
    bool restart = false;
    // Counts the outermost scopes opened, so sizes kept in one are not read
    // in the next.
    uint64_t scopes = 0;
    // The engine's count of component and enabled changes, read when the
    // outermost scope opened and between a rebuild's walks: sizes taken
    // since are stamped with it (an earlier reading only refuses more).
    int64_t stateSeen = -1;
    // Layout marks so far (every change to what an element reports marks
    // its layout).
    uint64_t marks = 0;

    // Forgets which objects were answered, keeping the gathered components
    // (ranges handed out in the open scope still read them) until the
    // outermost scope starts anew.
    void ForgetRecords()
    {
        if (tabled != 0)
            std::fill(table.begin(), table.end(), Slot{0, 0});
        tabled = 0;
        std::fill(records.begin(), records.end(), ObjectRecord());
        records.clear();
        restart = true;
    }
    void Clear()
    {
        restart = false;
        componentType = nullptr;
        gatheredWhole = 0;
        if (tabled != 0)
            std::fill(table.begin(), table.end(), Slot{0, 0});
        tabled = 0;
        std::fill(records.begin(), records.end(), ObjectRecord());
        records.clear();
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
    static uint64_t Hash(const Component* c)
    {
        uint64_t x = reinterpret_cast<uintptr_t>(c);
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdull;
        return x ^ (x >> 33);
    }
    // A rect transform (a sealed class) keeps its record's index itself; other
    // components are found through the table.
    static RectTransform* KeepsItsRecord(const Component* c)
    {
        return c && c->GetClass() == XentraClassOf<RectTransform>::Get() ? static_cast<RectTransform*>(const_cast<Component*>(c)) : nullptr;
    }
    // The object's record in the open scope, or null.
    ObjectRecord* Find(const Component* c)
    {
        if (RectTransform* rect = KeepsItsRecord(c))
        {
            // An index from records started anew since names another
            // object's record or none.
            const uint32_t at = rect->m_LayoutQueryRecord;
            return at != 0 && at <= records.size() && records[at - 1].object == c ? &records[at - 1] : nullptr;
        }
        if (!c || table.empty())
            return nullptr;
        const uint64_t h = Hash(c);
        const uint32_t tag = static_cast<uint32_t>(h >> 32);
        const size_t mask = table.size() - 1;
        for (size_t i = h & mask; table[i].record != 0; i = (i + 1) & mask)
            if (table[i].tag == tag && records[table[i].record - 1].object == c)
                return &records[table[i].record - 1];
        return nullptr;
    }
    void Place(const Component* c, uint32_t record)
    {
        const uint64_t h = Hash(c);
        const size_t mask = table.size() - 1;
        size_t i = h & mask;
        while (table[i].record != 0)
            i = (i + 1) & mask;
        table[i] = Slot{record + 1, static_cast<uint32_t>(h >> 32)};
    }
    void Grow()
    {
        std::vector<Slot> old(std::max<size_t>(16, table.size() * 2), Slot{0, 0});
        old.swap(table);
        for (const Slot& slot : old)
            if (slot.record != 0)
                Place(records[slot.record - 1].object, slot.record - 1);
    }
    // A new record for the object, holding all its components.
    ObjectRecord& Add(Component* c)
    {
        XentraListRef<Component*> list = ListPool<Component*>::Get();
        if (!componentType)
            componentType = xentra_class_get_type_object(XentraClassOf<Component>::Get());
        c->GetComponentsForListInternal(componentType, list.Get());
        const uint32_t first = static_cast<uint32_t>(components.size());
        for (int32_t i = 0; i < list.Count(); ++i)
            components.push_back(list.At(i));
        ListPool<Component*>::Release(list);
        ObjectRecord record = {};
        record.object = c;
        record.all = ComponentRange{first, static_cast<uint32_t>(components.size()) - first};
        gatheredWhole += record.all.count;
        if (RectTransform* rect = KeepsItsRecord(c))
            rect->m_LayoutQueryRecord = static_cast<uint32_t>(records.size()) + 1;
        else
        {
            if ((tabled + 1) * 2 > table.size())
                Grow();
            Place(c, static_cast<uint32_t>(records.size()));
            ++tabled;
        }
        records.push_back(record);
        return records.back();
    }
    Component* At(const ComponentRange& r, uint32_t i) const { return components[r.first + i]; }
};
LayoutQueryCache s_LayoutQueries;

bool Implements(Component* c, XentraClass* interfaceClass) { return c && interfaceClass && c->GetClass()->IsSubclassOf(interfaceClass); }

// The object's components implementing the interface, gathered once per
// object and interface while a scope is open (only call with one open).
ComponentRange GatheredImplementing(Component* on, XentraClass* interfaceClass)
{
    LayoutQueryCache& cache = s_LayoutQueries;
    ObjectRecord* record = cache.Find(on);
    if (record)
    {
        if (const ComponentRange* known = record->Find(interfaceClass))
            return *known;
    }
    else
        record = &cache.Add(on);
    // Appending to the components never moves the records.
    const ComponentRange all = record->all;
    const uint32_t first = static_cast<uint32_t>(cache.components.size());
    for (uint32_t i = 0; i < all.count; ++i)
    {
        Component* c = cache.components[all.first + i];
        if (Implements(c, interfaceClass))
            cache.components.push_back(c);
    }
    const ComponentRange range{first, static_cast<uint32_t>(cache.components.size()) - first};
    record->Keep(interfaceClass, range);
    return range;
}
} // namespace

LayoutQueryScope::LayoutQueryScope()
{
    LayoutQueryCache& cache = s_LayoutQueries;
    if (cache.depth++ > 0)
        return;
    // Answers re-gathered after an eviction append: a kept cache that has
    // grown well past its objects' components starts anew as well.
    const int64_t changes = Component::INTERNAL_GetComponentsChangedCount();
    if (changes != cache.componentsChangedCount || cache.restart || cache.components.size() > 8 * cache.gatheredWhole + 4096)
        cache.Clear();
    cache.componentsChangedCount = changes;
    ++cache.scopes;
    cache.stateSeen = Component::INTERNAL_GetComponentsOrEnabledChangedCount();
}

bool LayoutQueryScope::IsOpen() { return s_LayoutQueries.depth > 0; }

void LayoutQueryScope::SeeComponentChanges()
{
    LayoutQueryCache& cache = s_LayoutQueries;
    if (cache.depth == 0)
        return;
    cache.stateSeen = Component::INTERNAL_GetComponentsOrEnabledChangedCount();
    const int64_t changes = Component::INTERNAL_GetComponentsChangedCount();
    if (changes == cache.componentsChangedCount)
        return;
    cache.ForgetRecords();
    cache.componentsChangedCount = changes;
}

GatheredRange GatheredComponentsImplementing(Component* on, XentraClass* interfaceClass)
{
    const ComponentRange range = GatheredImplementing(on, interfaceClass);
    return GatheredRange{range.first, range.count};
}

Component* GatheredComponentAt(const GatheredRange& range, uint32_t i) { return s_LayoutQueries.components[range.first + i]; }

LayoutQueryScope::~LayoutQueryScope() { --s_LayoutQueries.depth; }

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

void NoteLayoutMarked() { ++s_LayoutQueries.marks; }

void LayoutUtility::GetSizes(RectTransform* rect, int32_t axis, float* min, float* preferred, float* flexible)
{
    *min = *preferred = *flexible = 0;
    if (!Object::op_Implicit(rect))
        return;
    // Stamped before the elements are asked: a change while they answer
    // leaves the stamp behind the count.
    const uint64_t marks = s_LayoutQueries.marks;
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
    LayoutQueryCache& cache = s_LayoutQueries;
    if (cache.depth == 0 || axis < 0 || axis > 1)
        return;
    // The elements' getters only read, so the record found above is still
    // the rect's.
    if (ObjectRecord* record = cache.Find(rect))
        record->sizes[axis] = KeptSizes{cache.scopes, cache.stateSeen, marks, *min, *preferred, *flexible};
}

void LayoutUtility::GetKeptSizes(RectTransform* rect, int32_t axis, float* min, float* preferred, float* flexible)
{
    LayoutQueryCache& cache = s_LayoutQueries;
    if (cache.depth > 0 && (axis == 0 || axis == 1) && Object::op_Implicit(rect))
    {
        const ObjectRecord* record = cache.Find(rect);
        const KeptSizes* kept = record ? &record->sizes[axis] : nullptr;
        if (kept && kept->scope == cache.scopes && kept->marks == cache.marks &&
            kept->state == Component::INTERNAL_GetComponentsOrEnabledChangedCount())
        {
            *min = kept->min;
            *preferred = kept->preferred;
            *flexible = kept->flexible;
            return;
        }
    }
    GetSizes(rect, axis, min, preferred, flexible);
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
