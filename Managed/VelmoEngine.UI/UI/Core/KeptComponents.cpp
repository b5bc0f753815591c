#include "Managed/VelmoEngine.UI/UI/Core/KeptComponents.h"

#include <gc/gc_allocator.h>

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <vector>

#include "Managed/VelmoEngine.UI/UI/Core/ObjectPools.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace UI
{
namespace
{
// Keyed by the object asked about (a game object, or a component for the
// component's own listing): the two engine listings are kept apart. The
// map's nodes and the lists are in the collector's scanned memory and the
// table is a static, which the collector scans: a kept object stays alive,
// and its address unique, while it is kept.
struct KeptTable
{
    typedef std::unordered_map<XentraObject*, KeptRange, std::hash<XentraObject*>, std::equal_to<XentraObject*>,
                               gc_allocator<std::pair<XentraObject* const, KeptRange> > >
        Map;

    // Bounds past which the table starts anew.
    enum { kMaxObjects = 4096, kMaxComponents = 32768 };

    int64_t changes = -1;
    Map objects;
    std::vector<Component*, gc_allocator<Component*> > components;
    XentraReflectionType* componentType = nullptr;

    // Starts anew when any object's components changed since the last
    // look-up.
    void Refresh()
    {
        const int64_t now = Component::INTERNAL_GetComponentsChangedCount();
        if (now == changes && objects.size() < kMaxObjects && components.size() < kMaxComponents)
            return;
        objects.clear();
        std::fill(components.begin(), components.end(), nullptr);
        components.clear();
        changes = now;
    }
    XentraReflectionType* ComponentType()
    {
        if (!componentType)
            componentType = xentra_class_get_type_object(XentraClassOf<Component>::Get());
        return componentType;
    }
    // Keeps what the engine put in the list for the object.
    KeptRange Keep(XentraObject* object, XentraListRef<Component*> list)
    {
        const KeptRange range{static_cast<uint32_t>(components.size()), static_cast<uint32_t>(list.Count())};
        for (int32_t i = 0; i < list.Count(); ++i)
            components.push_back(list.At(i));
        objects.emplace(object, range);
        return range;
    }
};
KeptTable s_Kept;

template<class Fill>
KeptRange Find(XentraObject* object, Fill fill)
{
    s_Kept.Refresh();
    auto found = s_Kept.objects.find(object);
    if (found != s_Kept.objects.end())
        return found->second;
    XentraListRef<Component*> list = ListPool<Component*>::Get();
    fill(list);
    // The listing reaches no script, so the count it was made under holds.
    const KeptRange range = s_Kept.Keep(object, list);
    ListPool<Component*>::Release(list);
    return range;
}
} // namespace

KeptRange KeptComponentsOf(GameObject* go)
{
    return Find(go, [&](XentraListRef<Component*> list) {
        go->GetComponentsInternal(s_Kept.ComponentType(), false, false, true, false, list.Get());
    });
}

Component* KeptComponentAt(const KeptRange& range, uint32_t i) { return s_Kept.components[range.first + i]; }

void CopyKeptComponents(Component* on, XentraListRef<Component*> list)
{
    const KeptRange range = Find(on, [&](XentraListRef<Component*> fresh) { on->GetComponentsForListInternal(s_Kept.ComponentType(), fresh.Get()); });
    XentraList* raw = list.Get();
    for (int32_t i = 0; i < raw->size; ++i)
        list.At(i) = nullptr;
    raw->size = 0;
    ++raw->version;
    for (uint32_t i = 0; i < range.count; ++i)
        if (!list.Add(s_Kept.components[range.first + i]))
            xentra_raise_out_of_memory();
}
} // namespace UI
} // namespace VelmoEngine
