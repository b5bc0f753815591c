/*
 * Collects the children a layout group arranges, keeps the group's total sizes, places children
 * and asks for new layout when needed. CalculateLayoutInputHorizontal refills m_RectChildren and
 * clears m_Tracker, so it has to run before code that walks the list or places children. Totals
 * are stored through SetLayoutInputForAxis, and GetStartOffset gives the position where the
 * content begins. Enabling the group, or resizing one that is a root, leads to SetDirty, which
 * marks the rect at once or, during a layout rebuild, through the DelayedSetDirty coroutine.
 */
#include "Managed/VelmoEngine.UI/UI/Layout/LayoutGroup.h"

#include "Managed/VelmoEngine.UI/UI/Core/CanvasUpdateRegistry.h"
#include "Managed/VelmoEngine.UI/UI/Core/ListHelpers.h"
#include "Managed/VelmoEngine.UI/UI/Core/ManagedInterfaces.h"
#include "Managed/VelmoEngine.UI/UI/Core/StoredFields.h"
#include "Managed/VelmoEngine.UI/UI/Layout/LayoutRebuilder.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/RectTransform.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace UI
{
namespace
{
namespace layout_group_local
{
bool Alive(Object* o) { return Object::op_Implicit(o); }
} // namespace layout_group_local

// Axis 0 is x and any other value is y, the same split the other axis tests here use.
void SetAxis(Vector2& v, int32_t axis, float value)
{
    if (axis == 0)
        v.x = value;
    else
        v.y = value;
}
} // namespace

void LayoutGroup::Ctor()
{
    RectOffset* padding = xentra_new<RectOffset>();
    XentraList* children = xentra_list_new(xentra_list_class_get(XentraClassOf<RectTransform>::Get()), 0);
    // Both allocations are tested before either is used, so a failure raises while the group's
    // fields are still untouched.
    if (!padding || !children)
        xentra_raise_out_of_memory();
    padding->Ctor();
    m_Padding = padding;
    m_RectChildren = XentraListRef<RectTransform*>{children};
}

void LayoutGroup::set_padding(RectOffset* value) { SetProperty(m_Padding, value); }

void LayoutGroup::set_childAlignment(TextAnchor value) { SetProperty(m_ChildAlignment, value); }

RectTransform* LayoutGroup::get_rectTransform()
{
    // Looks the rect up again when the cached one is null or destroyed, so use this getter and not
    // m_Rect.
    if (!layout_group_local::Alive(m_Rect))
        m_Rect = Generic::GetComponent<RectTransform>(static_cast<Component*>(this));
    return m_Rect;
}

float LayoutGroup::PaddingAlong(int32_t axis)
{
    return static_cast<float>(axis == 0 ? RectOffsetMembers::get_horizontal(m_Padding) : RectOffsetMembers::get_vertical(m_Padding));
}

// Just the side where the content starts, left or top; PaddingAlong covers both sides of the axis.
float LayoutGroup::LeadingPadding(int32_t axis)
{
    return static_cast<float>(axis == 0 ? RectOffsetMembers::get_left(m_Padding) : RectOffsetMembers::get_top(m_Padding));
}

void LayoutGroup::CalculateLayoutInputHorizontal()
{
    XentraList* raw = m_RectChildren.Get();
    // The list is emptied in place and reused. Clearing the slots keeps it from holding on to
    // former children, and raising the version lets an enumerator still running over it notice the
    // change.
    for (int32_t i = 0; i < raw->size; ++i)
        m_RectChildren.At(i) = nullptr;
    raw->size = 0;
    ++raw->version;
    XentraListRef<Component*> toIgnoreList = ListPool<Component*>::Get();
    RectTransform* rect = get_rectTransform();
    for (int32_t i = 0; i < rect->get_childCount(); ++i)
    {
        RectTransform* child = AsRectTransform(rect->GetChild(i));
        // Children that are inactive in the hierarchy, or have no live RectTransform, take up no
        // place in the layout.
        if (!layout_group_local::Alive(child) || !child->get_gameObject()->get_activeInHierarchy())
            continue;
        GetComponentsImplementing(child, InterfaceClassOf<ILayoutIgnorer>(), toIgnoreList);
        // A child without ignorers is taken. Otherwise a single ignorer that answers false is
        // enough: answers of true and false keep the child, true and true leave it out. The loop
        // stops at the first false.
        bool take = toIgnoreList.Count() == 0;
        for (int32_t j = 0; j < toIgnoreList.Count() && !take; ++j)
        {
            ILayoutIgnorer* ignorer = InterfaceOf<ILayoutIgnorer>(toIgnoreList.At(j));
            take = ignorer && !ignorer->get_ignoreLayout();
        }
        if (take && !m_RectChildren.Add(child))
            xentra_raise_out_of_memory();
    }
    ListPool<Component*>::Release(toIgnoreList);
    // Entries from the last pass go before new ones are added, which also lets go of children that
    // are no longer in the list.
    m_Tracker.Clear();
}

float LayoutGroup::GetAlignmentOnAxis(int32_t axis)
{
    const int32_t alignment = static_cast<int32_t>(m_ChildAlignment);
    return axis == 0 ? static_cast<float>(alignment % 3) * 0.5f : static_cast<float>(alignment / 3) * 0.5f;
}

// Shares out the space left over by the alignment. With a width of 300, content of 200, padding of
// 30 in total and 10 on the left, the surplus is 70, and centred content starts at 10 + 35 = 45.
// If the content is too large the surplus is negative: at a width of 200 it is -30, and the start
// becomes 10 - 15 = -5, before the edge.
float LayoutGroup::GetStartOffset(int32_t axis, float requiredSpaceWithoutPadding)
{
    const float requiredSpace = requiredSpaceWithoutPadding + PaddingAlong(axis);
    const Rect rect = get_rectTransform()->get_rect();
    const float availableSpace = axis == 0 ? rect.width : rect.height;
    const float surplusSpace = availableSpace - requiredSpace;
    return LeadingPadding(axis) + surplusSpace * GetAlignmentOnAxis(axis);
}

// Writes one component of each total, so the values stored for the other axis stay as they are.
void LayoutGroup::SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int32_t axis)
{
    SetAxis(m_TotalMinSize, axis, totalMin);
    SetAxis(m_TotalPreferredSize, axis, totalPreferred);
    SetAxis(m_TotalFlexibleSize, axis, totalFlexible);
}

void LayoutGroup::SetChildAlongAxis(RectTransform* rect, int32_t axis, float pos)
{
    if (!layout_group_local::Alive(rect))
        return;
    m_Tracker.Add(this, rect, axis == 0 ? kDrivenPositionX : kDrivenPositionY);
    // This call sets a size along with the position, so the child's own size delta is passed back
    // in. The tracker entry above covers the position alone, as the size remains the child's.
    rect->SetInsetAndSizeFromParentEdge(axis == 0 ? RectEdge::Left : RectEdge::Top, pos, SizeAlong(rect->get_sizeDelta(), axis));
}

void LayoutGroup::SetChildAlongAxisWithSize(RectTransform* rect, int32_t axis, float pos, float size)
{
    if (!layout_group_local::Alive(rect))
        return;
    // Position and size are both recorded as driven, because here the group decides both.
    m_Tracker.Add(this, rect, axis == 0 ? kDrivenPositionSizeX : kDrivenPositionSizeY);
    rect->SetInsetAndSizeFromParentEdge(axis == 0 ? RectEdge::Left : RectEdge::Top, pos, size);
}

// Looks at the direct parent only: a layout group further up, with a plain object in between,
// still leaves this one a root. A group without a parent is a root too.
bool LayoutGroup::get_isRootLayoutGroup()
{
    Transform* parent = get_rectTransform()->get_parent();
    if (!layout_group_local::Alive(parent))
        return true;
    XentraListRef<Component*> groups = ListPool<Component*>::Get();
    GetComponentsImplementing(parent, InterfaceClassOf<ILayoutGroup>(), groups);
    const bool root = groups.Count() == 0;
    ListPool<Component*>::Release(groups);
    return root;
}

void LayoutGroup::SetDirty()
{
    // Comes before the IsActive test, so it also runs for a group that is inactive.
    NoteLayoutMarked();
    if (!IsActive())
        return;
    // A change that arrives while layouts are being rebuilt is not marked on the spot but left to
    // the coroutine, which marks the rect in its second step.
    if (!CanvasUpdateRegistry::IsRebuildingLayout())
    {
        LayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
        return;
    }
    DelayedSetDirty* routine = xentra_new<DelayedSetDirty>();
    if (!routine)
        xentra_raise_out_of_memory();
    // The routine holds the rect and not the group, so its later step marks directly and does not
    // pass through SetDirty again.
    routine->rectTransform = get_rectTransform();
    StartCoroutine(routine);
}

void LayoutGroup::OnEnable()
{
    UIBehaviour::OnEnable();
    SetDirty();
}

void LayoutGroup::OnDisable()
{
    // Marks directly, since SetDirty would return early for an inactive group and could leave the
    // request to a coroutine on a component that is being disabled.
    m_Tracker.Clear();
    LayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
    UIBehaviour::OnDisable();
}

void LayoutGroup::OnRectTransformDimensionsChange()
{
    UIBehaviour::OnRectTransformDimensionsChange();
    // A nested group leaves this to its parent group, which is the one that sets its place and
    // size; marking here as well would add a request for each level.
    if (get_isRootLayoutGroup())
        SetDirty();
}

bool DelayedSetDirty::MoveNext()
{
    switch (m_State)
    {
    // Waits one step without marking, so the request comes after the call that started the
    // coroutine.
    case 0:
        m_State = 1;
        return true;
    case 1:
        // Set before the mark, so the request is made once even if MoveNext is called again.
        m_State = -1;
        LayoutRebuilder::MarkLayoutForRebuild(rectTransform);
        return false;
    default:
        return false;
    }
}

void DelayedSetDirty::Reset() { RaiseResetNotSupported(); }

void RegisterLayoutGroupClasses(XentraImage* image)
{
    const char* const ns = "VelmoEngine.UI";
    XentraClassBuilder<DrivenRectTransformTracker>(image, "VelmoEngine", "DrivenRectTransformTracker")
        .Method("Add", &DrivenRectTransformTracker::Add)
        .Method("Clear", &DrivenRectTransformTracker::Clear);
    XentraClassBuilder<DelayedSetDirty, XentraIEnumerator>(image, ns, "<DelayedSetDirty>c__Iterator0", kXentraTypeAttrSealed)
        .Field("m_State", &DelayedSetDirty::m_State, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("rectTransform", &DelayedSetDirty::rectTransform, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .VirtualMethod("MoveNext", &DelayedSetDirty::MoveNext)
        .VirtualMethod("get_Current", &DelayedSetDirty::get_Current)
        .VirtualMethod("Reset", &DelayedSetDirty::Reset)
        .Method("Dispose", &DelayedSetDirty::Dispose);
    const uint16_t own = kXentraFieldPrivate | kXentraFieldNotSerialized;
    // Registered as abstract: this class gathers children and offers the placing steps, while a
    // concrete group supplies the totals and the arrangement.
    XentraClassBuilder<LayoutGroup, EventSystems::UIBehaviour> b(image, ns, "LayoutGroup", kXentraTypeAttrPublic | kXentraTypeAttrAbstract);
    Requires(b, Generic::TypeOf<RectTransform>());
    SingleInstance(b);
    RunsInEditMode(b);
    // get_isRootLayoutGroup searches the parent for ILayoutGroup by runtime class, so nested
    // groups are recognised through this entry.
    b.Implements(InterfaceClassOf<ILayoutElement>()).Implements(InterfaceClassOf<ILayoutController>()).Implements(InterfaceClassOf<ILayoutGroup>());
    b.Field("m_Padding", &LayoutGroup::m_Padding, kXentraFieldFamily);
    Stored(b);
    b.Field("m_ChildAlignment", &LayoutGroup::m_ChildAlignment, kXentraFieldFamily);
    Stored(b, {"m_Alignment"});
    // SetChildAlongAxis is registered twice below, for the form without a size and the form with
    // one, so a lookup by name must also consider the parameters.
    b.Field("m_Rect", &LayoutGroup::m_Rect, own)
        .Field("m_Tracker", &LayoutGroup::m_Tracker, kXentraFieldFamily | kXentraFieldNotSerialized)
        .Field("m_TotalMinSize", &LayoutGroup::m_TotalMinSize, own)
        .Field("m_TotalPreferredSize", &LayoutGroup::m_TotalPreferredSize, own)
        .Field("m_TotalFlexibleSize", &LayoutGroup::m_TotalFlexibleSize, own)
        .Field("m_RectChildren", &LayoutGroup::m_RectChildren, own)
        .Constructor(&LayoutGroup::Ctor)
        .Method("get_padding", &LayoutGroup::get_padding)
        .Method("set_padding", &LayoutGroup::set_padding)
        .Method("get_childAlignment", &LayoutGroup::get_childAlignment)
        .Method("set_childAlignment", &LayoutGroup::set_childAlignment)
        .Method("get_rectTransform", &LayoutGroup::get_rectTransform)
        .Method("get_rectChildren", &LayoutGroup::get_rectChildren)
        .VirtualMethod("CalculateLayoutInputHorizontal", &LayoutGroup::CalculateLayoutInputHorizontal)
        .VirtualMethod("get_minWidth", &LayoutGroup::get_minWidth)
        .VirtualMethod("get_preferredWidth", &LayoutGroup::get_preferredWidth)
        .VirtualMethod("get_flexibleWidth", &LayoutGroup::get_flexibleWidth)
        .VirtualMethod("get_minHeight", &LayoutGroup::get_minHeight)
        .VirtualMethod("get_preferredHeight", &LayoutGroup::get_preferredHeight)
        .VirtualMethod("get_flexibleHeight", &LayoutGroup::get_flexibleHeight)
        .VirtualMethod("get_layoutPriority", &LayoutGroup::get_layoutPriority)
        .Method("GetTotalMinSize", &LayoutGroup::GetTotalMinSize)
        .Method("GetTotalPreferredSize", &LayoutGroup::GetTotalPreferredSize)
        .Method("GetTotalFlexibleSize", &LayoutGroup::GetTotalFlexibleSize)
        .Method("GetStartOffset", &LayoutGroup::GetStartOffset)
        .Method("GetAlignmentOnAxis", &LayoutGroup::GetAlignmentOnAxis)
        .Method("SetLayoutInputForAxis", &LayoutGroup::SetLayoutInputForAxis)
        .Method("SetChildAlongAxis", &LayoutGroup::SetChildAlongAxis)
        .Method("SetChildAlongAxis", &LayoutGroup::SetChildAlongAxisWithSize)
        .Method("get_isRootLayoutGroup", &LayoutGroup::get_isRootLayoutGroup)
        .Method("SetDirty", &LayoutGroup::SetDirty)
        .Method("OnTransformChildrenChanged", &LayoutGroup::OnTransformChildrenChanged);
}
} // namespace UI
} // namespace VelmoEngine
