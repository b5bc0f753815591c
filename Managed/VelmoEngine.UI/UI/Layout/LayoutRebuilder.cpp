/*
 * Finds the layout root for a changed rect, queues a pooled rebuilder for it, and carries out the
 * rebuild when the canvas update reaches its layout stage. Marking climbs from the rect through
 * parents with an active layout group, then registers one rebuilder; if registration is refused,
 * the rebuilder goes straight back to the pool. A rebuild makes four recursive walks inside one
 * query scope: calculate and set the horizontal axis, then calculate and set the vertical.
 * Calculation acts on children before their parent, control on the parent before its children. A
 * rebuilder is identified by its rect's instance id, and it must be returned to the shared pool
 * after use, either on layout completion or by the forced path.
 */
#include "Managed/VelmoEngine.UI/UI/Layout/LayoutRebuilder.h"

#include <string>
#include <vector>

#include "Managed/VelmoEngine.UI/UI/Core/ManagedInterfaces.h"
#include "Managed/VelmoEngine.UI/UI/Core/ManagedText.h"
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
// Static storage, which the collector scans.
StackObjectPool<LayoutRebuilder>* s_Rebuilders = nullptr;
// Kept apart from the pool pointer, so the handler is added once however often the pool is asked
// for.
bool s_ReapplySubscribed = false;

namespace layout_rebuilder_local
{
// Asks the engine object whether it still exists, since a destroyed one can leave a pointer that
// is not null.
bool Alive(Object* o) { return Object::op_Implicit(o); }

// Self controllers first: a fitter sizes the rect before a group lays out
// the children in it. Takes a pooled list or a scope's gathering alike.
template <class Components>
void ActSelfControllersFirst(Components& components, LayoutRebuilder::ComponentAction action)
{
    // Two passes over the same components keep their relative order within each kind: group G,
    // fitter F, group H are acted on as F, G, H. The index takes its type from Count() because a
    // pooled list counts in int32_t and the scope's gathering in uint32_t.
    XentraClass* self = InterfaceClassOf<ILayoutSelfController>();
    for (decltype(components.Count()) i = 0; i < components.Count(); ++i)
        if (components.At(i)->GetClass()->IsSubclassOf(self))
            action(components.At(i));
    for (decltype(components.Count()) i = 0; i < components.Count(); ++i)
        if (!components.At(i)->GetClass()->IsSubclassOf(self))
            action(components.At(i));
}
} // namespace layout_rebuilder_local

// Counts disabled components too, unlike the stripped lists. The pooled list is only needed for
// the count, so it goes back before returning.
bool HasComponentImplementing(RectTransform* rect, XentraClass* interfaceClass)
{
    XentraListRef<Component*> list = ListPool<Component*>::Get();
    GetComponentsImplementing(rect, interfaceClass, list);
    const bool found = list.Count() > 0;
    ListPool<Component*>::Release(list);
    return found;
}

// These four adapters give the walks a plain function pointer per step. A component whose
// interface lookup yields null is passed over.
void CalculateHorizontal(Component* c)
{
    if (ILayoutElement* e = InterfaceOf<ILayoutElement>(c))
        e->CalculateLayoutInputHorizontal();
}
void CalculateVertical(Component* c)
{
    if (ILayoutElement* e = InterfaceOf<ILayoutElement>(c))
        e->CalculateLayoutInputVertical();
}
void SetHorizontal(Component* c)
{
    if (ILayoutController* e = InterfaceOf<ILayoutController>(c))
        e->SetLayoutHorizontal();
}
void SetVertical(Component* c)
{
    if (ILayoutController* e = InterfaceOf<ILayoutController>(c))
        e->SetLayoutVertical();
}

// A rect's components that are not disabled behaviours, taken from the open
// scope's gathering before the walk goes below the rect and acted on after.
// A rect has few, so they sit on the stack; they stay alive in the scope's
// gathered list meanwhile.
class EnabledComponents
{
public:
    EnabledComponents(RectTransform* rect, XentraClass* interfaceClass)
    {
        // One destroyed by a callback earlier in this walk is still in the
        // gathering: it is gone.
        const GatheredRange range = GatheredComponentsImplementing(rect, interfaceClass);
        for (uint32_t i = 0; i < range.count; ++i)
        {
            Component* c = GatheredComponentAt(range, i);
            if (!Object::op_Implicit(c))
                continue;
            // Components that are not behaviours have no enabled state and are always taken.
            if (!Generic::As<Behaviour>(c) || static_cast<Behaviour*>(c)->get_isActiveAndEnabled())
                Add(c);
        }
    }
    EnabledComponents(const EnabledComponents&) = delete;
    EnabledComponents& operator=(const EnabledComponents&) = delete;

    uint32_t Count() const { return m_Count; }
    // The first eight entries are read from the inline array and later ones from the vector, so
    // index 8 is m_More[0] and index 9 is m_More[1].
    Component* At(uint32_t i) const { return i < kInline ? m_Inline[i] : m_More[i - kInline]; }

private:
    enum { kInline = 8 };
    void Add(Component* c)
    {
        if (m_Count < kInline)
            m_Inline[m_Count] = c;
        else
            m_More.push_back(c);
        ++m_Count;
    }
    Component* m_Inline[kInline];
    uint32_t m_Count = 0;
    std::vector<Component*> m_More;
};

LayoutRebuilder* NewRebuilder()
{
    LayoutRebuilder* made = xentra_new<LayoutRebuilder>();
    if (!made)
        xentra_raise_out_of_memory();
    return made;
}

bool RebuilderEquals(XentraObject* self, XentraObject* other) { return static_cast<LayoutRebuilder*>(self)->Equals(other); }
int32_t RebuilderHash(XentraObject* self) { return static_cast<LayoutRebuilder*>(self)->GetHashCode(); }
} // namespace

// Creates the pool on first use and also hooks the engine's reapply event there, so the event can
// start marking layouts only once something has asked for the pool.
StackObjectPool<LayoutRebuilder>* LayoutRebuilder::Rebuilders()
{
    if (!s_Rebuilders)
        s_Rebuilders = StackObjectPool<LayoutRebuilder>::New(&NewRebuilder, nullptr, [](LayoutRebuilder* r) { r->Clear(); });
    if (!s_ReapplySubscribed)
    {
        // Set before the handler is added, so a nested call arriving meanwhile would not add a
        // second one.
        s_ReapplySubscribed = true;
        const XentraMethod* handler = XentraClassOf<LayoutRebuilder>::Get()->FindMethod("ReapplyDrivenProperties", 1);
        XentraDelegate* d = xentra_delegate_new(XentraClassOf<RectTransform::ReapplyDrivenProperties>::Get(), nullptr, handler);
        RectTransform::add_reapplyDrivenProperties(static_cast<RectTransform::ReapplyDrivenProperties*>(d));
    }
    return s_Rebuilders;
}

// The id is copied rather than asked for later, so the hash stays the same while the rebuilder is
// queued, even if the rect is destroyed. A null controller gives 0.
void LayoutRebuilder::Initialize(RectTransform* controller)
{
    m_ToRebuild = controller;
    m_CachedHashFromTransform = controller ? controller->GetInstanceID() : 0;
}

// Drops the rect, so an idle pooled rebuilder does not keep it reachable.
void LayoutRebuilder::Clear()
{
    m_ToRebuild = nullptr;
    m_CachedHashFromTransform = 0;
}

// Equality rests on the hash alone: two rebuilders for the rect with instance id 42 are equal
// though they are separate objects. That lets a second request for a root be recognised as a
// repeat of the first.
bool LayoutRebuilder::Equals(XentraObject* other) { return other && static_cast<int32_t>(ItemEquality::Hash(other)) == GetHashCode(); }

XentraString* LayoutRebuilder::ToString()
{
    const std::string text = "Layout rebuild of " + ObjectText(m_ToRebuild);
    return xentra_string_new(text.c_str());
}

Transform* LayoutRebuilder::get_transform() { return m_ToRebuild; }

bool LayoutRebuilder::IsDestroyed() { return !layout_rebuilder_local::Alive(m_ToRebuild); }

// Hands the rebuilder back for reuse, so the caller must not touch it afterwards.
void LayoutRebuilder::LayoutComplete() { Rebuilders()->Release(this); }

// The order of the walks matters. Widths are set before any vertical input is calculated, so an
// element can derive its height from its final width, as wrapped text does. Stages other than
// Layout do nothing.
void LayoutRebuilder::Rebuild(CanvasUpdate executing)
{
    if (executing != CanvasUpdate::Layout)
        return;
    // Each walk sees the components a callback of the walks before it added
    // or destroyed.
    LayoutQueryScope queries;
    PerformLayoutCalculation(m_ToRebuild, &CalculateHorizontal);
    LayoutQueryScope::SeeComponentChanges();
    PerformLayoutControl(m_ToRebuild, &SetHorizontal);
    LayoutQueryScope::SeeComponentChanges();
    PerformLayoutCalculation(m_ToRebuild, &CalculateVertical);
    LayoutQueryScope::SeeComponentChanges();
    PerformLayoutControl(m_ToRebuild, &SetVertical);
}

// Compacts the list in place and keeps the order: A, disabled B, C becomes A, C with size 2.
// Components that are not behaviours stay.
void LayoutRebuilder::StripDisabledBehavioursFromList(XentraListRef<Component*> components)
{
    XentraList* raw = components.Get();
    int32_t kept = 0;
    for (int32_t i = 0; i < raw->size; ++i)
    {
        Component* c = components.At(i);
        if (Generic::As<Behaviour>(c) && !static_cast<Behaviour*>(c)->get_isActiveAndEnabled())
            continue;
        components.At(kept++) = c;
    }
    // Clears the leftover slots while the old size still covers them; once the size shrinks they
    // would go on holding their components unseen.
    for (int32_t i = kept; i < raw->size; ++i)
        components.At(i) = nullptr;
    raw->size = kept;
    ++raw->version;
}

// Children go first because a group's sizes are totals of what its children report. A child
// without a rect transform arrives here as null and ends at the first check.
void LayoutRebuilder::PerformLayoutCalculation(RectTransform* rect, ComponentAction action)
{
    if (!layout_rebuilder_local::Alive(rect))
        return;
    if (LayoutQueryScope::IsOpen())
    {
        // The same walk over the scope's gathering, without filling lists.
        const EnabledComponents components(rect, InterfaceClassOf<ILayoutElement>());
        // A group that is disabled still lets the walk go down to its children, although it is not
        // acted on itself. With neither an enabled element nor a group, the walk stops here.
        if (components.Count() > 0 || GatheredComponentsImplementing(rect, InterfaceClassOf<ILayoutGroup>()).count > 0)
        {
            // The child count is read again on each turn, since a callback below may change it.
            for (int32_t i = 0; i < rect->get_childCount(); ++i)
                PerformLayoutCalculation(AsRectTransform(rect->GetChild(i)), action);
            for (uint32_t i = 0; i < components.Count(); ++i)
                action(components.At(i));
        }
        return;
    }
    // Taken when no scope is open; Rebuild holds one, so its walks use the branch above. Each
    // level of the recursion keeps its own pooled list until its children are done.
    XentraListRef<Component*> components = ListPool<Component*>::Get();
    GetComponentsImplementing(rect, InterfaceClassOf<ILayoutElement>(), components);
    StripDisabledBehavioursFromList(components);
    // A subtree without layout of its own here is its own layout root.
    if (components.Count() > 0 || HasComponentImplementing(rect, InterfaceClassOf<ILayoutGroup>()))
    {
        for (int32_t i = 0; i < rect->get_childCount(); ++i)
            PerformLayoutCalculation(AsRectTransform(rect->GetChild(i)), action);
        for (int32_t i = 0; i < components.Count(); ++i)
            action(components.At(i));
    }
    ListPool<Component*>::Release(components);
}

// The parent goes first because its controllers set the rects that the children then lay out
// within. A rect without an enabled controller ends the walk, so nothing below it is visited, and
// here a disabled group does not carry the walk on.
void LayoutRebuilder::PerformLayoutControl(RectTransform* rect, ComponentAction action)
{
    if (!layout_rebuilder_local::Alive(rect))
        return;
    if (LayoutQueryScope::IsOpen())
    {
        const EnabledComponents components(rect, InterfaceClassOf<ILayoutController>());
        if (components.Count() > 0)
        {
            layout_rebuilder_local::ActSelfControllersFirst(components, action);
            for (int32_t i = 0; i < rect->get_childCount(); ++i)
                PerformLayoutControl(AsRectTransform(rect->GetChild(i)), action);
        }
        return;
    }
    XentraListRef<Component*> components = ListPool<Component*>::Get();
    GetComponentsImplementing(rect, InterfaceClassOf<ILayoutController>(), components);
    StripDisabledBehavioursFromList(components);
    if (components.Count() > 0)
    {
        layout_rebuilder_local::ActSelfControllersFirst(components, action);
        for (int32_t i = 0; i < rect->get_childCount(); ++i)
            PerformLayoutControl(AsRectTransform(rect->GetChild(i)), action);
    }
    ListPool<Component*>::Release(components);
}

// Climbs while each parent has an active group. For a label in row R in column C under a plain
// panel, the root moves from the label to R, then to C, and stops at the panel. A group above such
// a gap is not reached.
void LayoutRebuilder::MarkLayoutForRebuild(RectTransform* rect)
{
    // Comes before the checks, so sizes kept by an open scope are refused even when this call
    // queues nothing.
    NoteLayoutMarked();
    if (!layout_rebuilder_local::Alive(rect) || !layout_rebuilder_local::Alive(rect->get_gameObject()))
        return;
    XentraListRef<Component*> comps = ListPool<Component*>::Get();
    RectTransform* layoutRoot = rect;
    for (RectTransform* parent = AsRectTransform(layoutRoot->get_parent()); layout_rebuilder_local::Alive(parent) && layout_rebuilder_local::Alive(parent->get_gameObject());
         parent = AsRectTransform(parent->get_parent()))
    {
        GetComponentsImplementing(parent, InterfaceClassOf<ILayoutGroup>(), comps);
        bool validLayoutGroup = false;
        for (int32_t i = 0; i < comps.Count() && !validLayoutGroup; ++i)
            validLayoutGroup = IsActiveBehaviour(comps.At(i));
        if (!validLayoutGroup)
            break;
        layoutRoot = parent;
    }
    // A root that moved is already known to have an active group. If it did not move, the rect
    // itself must have an active controller, or there is nothing to rebuild.
    if (layoutRoot != rect || ValidController(layoutRoot, comps))
        MarkLayoutRootForRebuild(layoutRoot);
    ListPool<Component*>::Release(comps);
}

// The list is scratch space lent by the caller, and its earlier contents are replaced.
bool LayoutRebuilder::ValidController(RectTransform* layoutRoot, XentraListRef<Component*> comps)
{
    if (!layout_rebuilder_local::Alive(layoutRoot))
        return false;
    GetComponentsImplementing(layoutRoot, InterfaceClassOf<ILayoutController>(), comps);
    for (int32_t i = 0; i < comps.Count(); ++i)
        if (IsActiveBehaviour(comps.At(i)))
            return true;
    return false;
}

void LayoutRebuilder::MarkLayoutRootForRebuild(RectTransform* controller)
{
    if (!layout_rebuilder_local::Alive(controller))
        return;
    LayoutRebuilder* rebuilder = Rebuilders()->Get();
    rebuilder->Initialize(controller);
    // Once accepted, the rebuilder belongs to the queue until LayoutComplete releases it; when
    // refused, it has to be released here.
    if (!CanvasUpdateRegistry::TryRegisterCanvasElementForLayoutRebuild(rebuilder))
        Rebuilders()->Release(rebuilder);
}

// Runs at once without the registry, so LayoutComplete is not what returns the rebuilder and this
// method releases it itself. The given rect is used as the root as it stands, without climbing to
// its parents.
void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform* layoutRoot)
{
    LayoutRebuilder* rebuilder = Rebuilders()->Get();
    rebuilder->Initialize(layoutRoot);
    rebuilder->Rebuild(CanvasUpdate::Layout);
    Rebuilders()->Release(rebuilder);
}

// Looked up by name and argument count when the pool is first made, so it must stay registered
// under this name with one parameter.
void LayoutRebuilder::ReapplyDrivenProperties(RectTransform* driven) { MarkLayoutForRebuild(driven); }

void RegisterLayoutRebuilderClass(XentraImage* image)
{
    const uint16_t own = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<LayoutRebuilder, XentraObject>(image, "VelmoEngine.UI", "LayoutRebuilder")
        .Implements(InterfaceClassOf<ICanvasElement>())
        .Field("m_ToRebuild", &LayoutRebuilder::m_ToRebuild, own)
        .Field("m_CachedHashFromTransform", &LayoutRebuilder::m_CachedHashFromTransform, own)
        .Method("MarkLayoutForRebuild", &LayoutRebuilder::MarkLayoutForRebuild)
        .Method("ForceRebuildLayoutImmediate", &LayoutRebuilder::ForceRebuildLayoutImmediate)
        .Method("ReapplyDrivenProperties", &LayoutRebuilder::ReapplyDrivenProperties, kXentraMethodPrivate)
        .Method("Rebuild", &LayoutRebuilder::Rebuild)
        .Method("get_transform", &LayoutRebuilder::get_transform)
        .Method("LayoutComplete", &LayoutRebuilder::LayoutComplete)
        .Method("GraphicUpdateComplete", &LayoutRebuilder::GraphicUpdateComplete)
        .Method("IsDestroyed", &LayoutRebuilder::IsDestroyed)
        .VirtualMethod("GetHashCode", &LayoutRebuilder::GetHashCode)
        .VirtualMethod("Equals", &LayoutRebuilder::Equals)
        .VirtualMethod("ToString", &LayoutRebuilder::ToString);
    // Lets code holding a plain object reach this class's equality and hash; Equals above relies
    // on it to hash the other object.
    ItemEquality::Register(XentraClassOf<LayoutRebuilder>::Get(), &RebuilderEquals, &RebuilderHash);
    // After its element class, which its stack field holds.
    StackObjectPool<LayoutRebuilder>::RegisterClass(image, "ObjectPool`1<VelmoEngine.UI.LayoutRebuilder>");
}
} // namespace UI
} // namespace VelmoEngine
