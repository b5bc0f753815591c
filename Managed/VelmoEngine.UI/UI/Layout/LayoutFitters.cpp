/*
 * Turns changes on three layout components into layout work and registers those components with
 * the Xentra runtime. LayoutElement asks for a rebuild of its rect, while ContentSizeFitter asks
 * for one and then sizes its rect when layout calls SetLayoutHorizontal and, after it,
 * SetLayoutVertical. AspectRatioFitter works outside those two calls: UpdateRect resizes at once,
 * or one step later through the DelayedUpdateRect coroutine after enabling. Both fitters reach
 * their rect through CachedRect and note in m_Tracker what they drive, and both clear those notes
 * when disabled.
 */
#include "Managed/VelmoEngine.UI/UI/Layout/LayoutFitters.h"

#include <algorithm>

#include "Managed/VelmoEngine.UI/UI/Core/ListHelpers.h"
#include "Managed/VelmoEngine.UI/UI/Core/ManagedInterfaces.h"
#include "Managed/VelmoEngine.UI/UI/Core/StoredFields.h"
#include "Managed/VelmoEngine.UI/UI/Layout/LayoutRebuilder.h"
#include "Managed/VelmoEngine.UI/UI/Layout/LayoutUtility.h"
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
namespace layout_fitters_local
{
// Goes through op_Implicit instead of a plain null test, since an engine object can be destroyed
// while a pointer to it is still held.
bool Alive(Object* o) { return Object::op_Implicit(o); }
} // namespace layout_fitters_local

// Takes the cache by reference, so the result of the lookup lands in the caller's m_Rect field.
// The component search runs again only when that field does not hold a live rect.
RectTransform* CachedRect(RectTransform*& cache, Component* self)
{
    if (!layout_fitters_local::Alive(cache))
        cache = Generic::GetComponent<RectTransform>(self);
    return cache;
}

} // namespace

// ---- LayoutElement -------------------------------------------------------------

void LayoutElement::SetDirty()
{
    // An inactive element asks for nothing; OnEnable calls SetDirty once it is back, so values
    // changed in the meantime are picked up then.
    if (!IsActive())
        return;
    LayoutRebuilder::MarkLayoutForRebuild(AsRectTransform(get_transform()));
}

void LayoutElement::OnEnable()
{
    UIBehaviour::OnEnable();
    SetDirty();
}

void LayoutElement::OnDisable()
{
    SetDirty();
    UIBehaviour::OnDisable();
}

// ---- ContentSizeFitter ---------------------------------------------------------

void ContentSizeFitter::set_horizontalFit(FitMode value)
{
    // The setter does not size the rect itself. It asks for a rebuild, and the new mode takes
    // effect when layout calls SetLayoutHorizontal.
    if (SetPropertyUtility::SetStruct(m_HorizontalFit, value))
        SetDirty();
}

void ContentSizeFitter::set_verticalFit(FitMode value)
{
    if (SetPropertyUtility::SetStruct(m_VerticalFit, value))
        SetDirty();
}

RectTransform* ContentSizeFitter::get_rectTransform() { return CachedRect(m_Rect, this); }

// Fits one axis: 0 is the width, any other value the height. The fitter measures the same rect
// that it resizes, so the object's own reported sizes decide the result.
void ContentSizeFitter::HandleSelfFittingAlongAxis(int32_t axis)
{
    const FitMode fitting = axis == 0 ? m_HorizontalFit : m_VerticalFit;
    if (fitting == FitMode::Unconstrained)
    {
        // A free axis is recorded with 0 and returns before the resize below, so its present size
        // is left alone.
        m_Tracker.Add(this, get_rectTransform(), 0);
        return;
    }
    // The getter call also refreshes m_Rect, which the next statement reads directly. Without this
    // call first, m_Rect could still be null on the first fit.
    m_Tracker.Add(this, get_rectTransform(), axis == 0 ? 4096 : 8192);
    // Any constrained mode other than MinSize ends up with the preferred size.
    const float size = fitting == FitMode::MinSize ? LayoutUtility::GetMinSize(m_Rect, axis) : LayoutUtility::GetPreferredSize(m_Rect, axis);
    get_rectTransform()->SetSizeWithCurrentAnchors(static_cast<RectAxis>(axis), size);
}

void ContentSizeFitter::SetLayoutHorizontal()
{
    // Cleared here and not in SetLayoutVertical, so one clear serves both axes. The horizontal
    // call therefore has to come first: run second, it would wipe the entry just made for the
    // vertical axis.
    m_Tracker.Clear();
    HandleSelfFittingAlongAxis(0);
}

void ContentSizeFitter::SetLayoutVertical() { HandleSelfFittingAlongAxis(1); }

void ContentSizeFitter::SetDirty()
{
    if (!IsActive())
        return;
    LayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
}

void ContentSizeFitter::OnEnable()
{
    UIBehaviour::OnEnable();
    SetDirty();
}

void ContentSizeFitter::OnDisable()
{
    // The tracker is emptied and the rebuild requested directly, not through SetDirty, so the
    // request does not depend on the IsActive test while the component is being disabled.
    m_Tracker.Clear();
    LayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
    UIBehaviour::OnDisable();
}

// ---- AspectRatioFitter ---------------------------------------------------------

void AspectRatioFitter::set_aspectMode(AspectMode value)
{
    // With false the rect is updated inside the setter, so an active fitter already has its new
    // size when the call returns.
    if (SetPropertyUtility::SetStruct(m_AspectMode, value))
        SetDirty(false);
}

void AspectRatioFitter::set_aspectRatio(float value)
{
    if (SetPropertyUtility::SetStruct(m_AspectRatio, value))
        SetDirty(false);
}

RectTransform* AspectRatioFitter::get_rectTransform() { return CachedRect(m_Rect, this); }

// Gives 0 by 0 when there is no live parent rect, so the size calculations go on with zeros
// instead of reading through a null pointer.
Vector2 AspectRatioFitter::GetParentSize()
{
    RectTransform* parent = AsRectTransform(get_rectTransform()->get_parent());
    if (!layout_fitters_local::Alive(parent))
        return Vector2{0, 0};
    const Rect r = parent->get_rect();
    return Vector2{r.width, r.height};
}

// A size delta counts from the span between the anchors, so that span is taken off the wanted
// size. With a parent width of 200 and anchors at 0.25 and 0.75 the span is 100, and a wanted
// width of 150 gives 50. When both anchors meet in one point, the result is the size itself.
float AspectRatioFitter::GetSizeDeltaToProduceSize(float size, int32_t axis)
{
    const Vector2 p = GetParentSize();
    const Vector2 anchorMin = get_rectTransform()->get_anchorMin();
    const Vector2 anchorMax = get_rectTransform()->get_anchorMax();
    return axis == 0 ? size - p.x * (anchorMax.x - anchorMin.x) : size - p.y * (anchorMax.y - anchorMin.y);
}

// A stored or assigned ratio of 0 or below would divide by zero: the ratio in
// use has a small positive floor.
void AspectRatioFitter::UpdateRect()
{
    if (!IsActive())
        return;
    // Cleared before the mode is looked at, so a change to None also lets go of what the former
    // mode drove.
    m_Tracker.Clear();
    // Kept positive; a ratio that is not a number takes the floor too.
    const float ratio = m_AspectRatio > kMinAspectRatio ? m_AspectRatio : kMinAspectRatio;
    RectTransform* rect = get_rectTransform();
    switch (m_AspectMode)
    {
    case AspectMode::WidthControlsHeight:
        m_Tracker.Add(this, rect, 8192);
        // The width is read and stays as it is: at a ratio of 1.6, a width of 320 gives a height
        // of 200.
        rect->SetSizeWithCurrentAnchors(RectAxis::Vertical, rect->get_rect().width / ratio);
        break;
    case AspectMode::HeightControlsWidth:
        m_Tracker.Add(this, rect, 4096);
        // The reverse case: a height of 200 at a ratio of 1.6 gives a width of 320.
        rect->SetSizeWithCurrentAnchors(RectAxis::Horizontal, rect->get_rect().height * ratio);
        break;
    case AspectMode::FitInParent:
    case AspectMode::EnvelopeParent:
    {
        m_Tracker.Add(this, rect, 16134);
        // The anchors are stretched over the whole parent before a delta is worked out, because
        // GetSizeDeltaToProduceSize reads them back. Their span is then the full parent, and the
        // delta is the wanted size minus the parent size.
        rect->set_anchorMin(Vector2{0, 0});
        rect->set_anchorMax(Vector2{1, 1});
        rect->set_anchoredPosition(Vector2{0, 0});
        const Vector2 p = GetParentSize();
        // Tests whether the parent is wider than the ratio asks for; the mode then picks the side
        // to match. For a parent of 200 by 100 and a ratio of 1, 100 < 200 holds. FitInParent
        // matches the height: the width delta is 100 - 200 = -100, a 100 by 100 rect inside the
        // parent. EnvelopeParent matches the width: the height delta is 200 - 100 = 100, a 200 by
        // 200 rect that covers it.
        if ((p.y * ratio < p.x) != (m_AspectMode == AspectMode::FitInParent))
            rect->set_sizeDelta(Vector2{0, GetSizeDeltaToProduceSize(p.x / ratio, 1)});
        else
            rect->set_sizeDelta(Vector2{GetSizeDeltaToProduceSize(p.y * ratio, 0), 0});
        break;
    }
    // None keeps the rect at its present size and leaves the tracker empty.
    default:
        break;
    }
}

void AspectRatioFitter::SetDirty(bool delayed)
{
    if (!delayed)
    {
        UpdateRect();
        return;
    }
    // UpdateRect tests IsActive again when the coroutine reaches it, so a fitter that is inactive
    // by then resizes nothing.
    DelayedUpdateRect* routine = xentra_new<DelayedUpdateRect>();
    if (!routine)
        xentra_raise_out_of_memory();
    // Has to be set before the coroutine starts, because its second step calls UpdateRect through
    // this pointer.
    routine->fitter = this;
    StartCoroutine(routine);
}

void AspectRatioFitter::OnEnable()
{
    UIBehaviour::OnEnable();
    // Delayed, unlike the setters, so the rect is not resized within the enable call itself.
    SetDirty(true);
}

void AspectRatioFitter::OnDisable()
{
    // The size last given to the rect stays; disabling drops the tracker entries and asks for a
    // rebuild, but restores no earlier size.
    m_Tracker.Clear();
    LayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
    UIBehaviour::OnDisable();
}

bool DelayedUpdateRect::MoveNext()
{
    switch (m_State)
    {
    // The first step does no work: returning true makes the coroutine wait, and the update comes
    // with the next call.
    case 0:
        m_State = 1;
        return true;
    case 1:
        // The end state is set before the update runs, so a further MoveNext falls to the default
        // case and cannot repeat it.
        m_State = -1;
        fitter->UpdateRect();
        return false;
    default:
        return false;
    }
}

void DelayedUpdateRect::Reset() { RaiseResetNotSupported(); }

void RegisterLayoutFitterClasses(XentraImage* image)
{
    const char* const ns = "VelmoEngine.UI";
    // For caches, trackers and coroutine state, which are rebuilt while running and so are kept
    // out of serialization.
    const uint16_t own = kXentraFieldPrivate | kXentraFieldNotSerialized;
    {
        using E = LayoutElement;
        XentraClassBuilder<E, EventSystems::UIBehaviour> b(image, ns, "LayoutElement");
        ComponentMenu(b, "Layout/Layout Element", 140);
        Requires(b, Generic::TypeOf<RectTransform>());
        RunsInEditMode(b);
        // The runtime needs the interfaces named here as well as in the C++ base list: LayoutGroup
        // looks for ILayoutIgnorer by its runtime class when it decides which children to leave
        // out.
        b.Implements(InterfaceClassOf<ILayoutElement>()).Implements(InterfaceClassOf<ILayoutIgnorer>());
        b.Field("m_IgnoreLayout", &E::m_IgnoreLayout, kXentraFieldPrivate);
        // Stored is given no field, so it depends on following directly after the Field call it
        // belongs to. Keep each pair together when adding or moving fields.
        Stored(b);
        b.Field("m_MinWidth", &E::m_MinWidth, kXentraFieldPrivate);
        Stored(b);
        b.Field("m_MinHeight", &E::m_MinHeight, kXentraFieldPrivate);
        Stored(b);
        b.Field("m_PreferredWidth", &E::m_PreferredWidth, kXentraFieldPrivate);
        Stored(b);
        b.Field("m_PreferredHeight", &E::m_PreferredHeight, kXentraFieldPrivate);
        Stored(b);
        b.Field("m_FlexibleWidth", &E::m_FlexibleWidth, kXentraFieldPrivate);
        Stored(b);
        b.Field("m_FlexibleHeight", &E::m_FlexibleHeight, kXentraFieldPrivate);
        Stored(b);
        b.Field("m_LayoutPriority", &E::m_LayoutPriority, kXentraFieldPrivate);
        Stored(b);
        b.VirtualMethod("get_ignoreLayout", &E::get_ignoreLayout)
            .VirtualMethod("set_ignoreLayout", &E::set_ignoreLayout)
            .VirtualMethod("CalculateLayoutInputHorizontal", &E::CalculateLayoutInputHorizontal)
            .VirtualMethod("CalculateLayoutInputVertical", &E::CalculateLayoutInputVertical)
            .VirtualMethod("get_minWidth", &E::get_minWidth)
            .VirtualMethod("set_minWidth", &E::set_minWidth)
            .VirtualMethod("get_minHeight", &E::get_minHeight)
            .VirtualMethod("set_minHeight", &E::set_minHeight)
            .VirtualMethod("get_preferredWidth", &E::get_preferredWidth)
            .VirtualMethod("set_preferredWidth", &E::set_preferredWidth)
            .VirtualMethod("get_preferredHeight", &E::get_preferredHeight)
            .VirtualMethod("set_preferredHeight", &E::set_preferredHeight)
            .VirtualMethod("get_flexibleWidth", &E::get_flexibleWidth)
            .VirtualMethod("set_flexibleWidth", &E::set_flexibleWidth)
            .VirtualMethod("get_flexibleHeight", &E::get_flexibleHeight)
            .VirtualMethod("set_flexibleHeight", &E::set_flexibleHeight)
            .VirtualMethod("get_layoutPriority", &E::get_layoutPriority)
            .VirtualMethod("set_layoutPriority", &E::set_layoutPriority)
            .Method("SetDirty", &E::SetDirty);
    }
    {
        using F = ContentSizeFitter;
        XentraClassBuilder<F, EventSystems::UIBehaviour> b(image, ns, "ContentSizeFitter");
        ComponentMenu(b, "Layout/Content Size Fitter", 141);
        Requires(b, Generic::TypeOf<RectTransform>());
        RunsInEditMode(b);
        b.Implements(InterfaceClassOf<ILayoutController>()).Implements(InterfaceClassOf<ILayoutSelfController>());
        XentraClassBuilder<F::FitMode>(image, ns, "FitMode")
            .NestedIn(b)
            .Value("Unconstrained", F::FitMode::Unconstrained)
            .Value("MinSize", F::FitMode::MinSize)
            .Value("PreferredSize", F::FitMode::PreferredSize);
        b.Field("m_HorizontalFit", &F::m_HorizontalFit, kXentraFieldFamily);
        Stored(b);
        b.Field("m_VerticalFit", &F::m_VerticalFit, kXentraFieldFamily);
        Stored(b);
        // These two have no Stored call: get_rectTransform finds the rect again when needed, and
        // the next layout pass refills the tracker.
        b.Field("m_Rect", &F::m_Rect, own)
            .Field("m_Tracker", &F::m_Tracker, own)
            .Method("get_horizontalFit", &F::get_horizontalFit)
            .Method("set_horizontalFit", &F::set_horizontalFit)
            .Method("get_verticalFit", &F::get_verticalFit)
            .Method("set_verticalFit", &F::set_verticalFit)
            .Method("get_rectTransform", &F::get_rectTransform)
            .VirtualMethod("SetLayoutHorizontal", &F::SetLayoutHorizontal)
            .VirtualMethod("SetLayoutVertical", &F::SetLayoutVertical)
            .Method("SetDirty", &F::SetDirty);
    }
    {
        using A = AspectRatioFitter;
        XentraClassBuilder<A, EventSystems::UIBehaviour> b(image, ns, "AspectRatioFitter");
        ComponentMenu(b, "Layout/Aspect Ratio Fitter", 142);
        Requires(b, Generic::TypeOf<RectTransform>());
        // Limited to one per object, as two aspect fitters would each resize the same rect by
        // their own mode and ratio.
        SingleInstance(b);
        RunsInEditMode(b);
        b.Implements(InterfaceClassOf<ILayoutController>()).Implements(InterfaceClassOf<ILayoutSelfController>());
        XentraClassBuilder<A::AspectMode>(image, ns, "AspectMode")
            .NestedIn(b)
            .Value("None", A::AspectMode::None)
            .Value("WidthControlsHeight", A::AspectMode::WidthControlsHeight)
            .Value("HeightControlsWidth", A::AspectMode::HeightControlsWidth)
            .Value("FitInParent", A::AspectMode::FitInParent)
            .Value("EnvelopeParent", A::AspectMode::EnvelopeParent);
        b.Field("m_AspectMode", &A::m_AspectMode, kXentraFieldPrivate);
        Stored(b);
        b.Field("m_AspectRatio", &A::m_AspectRatio, kXentraFieldPrivate);
        Stored(b);
        b.Field("m_Rect", &A::m_Rect, own)
            .Field("m_Tracker", &A::m_Tracker, own)
            .Method("get_aspectMode", &A::get_aspectMode)
            .Method("set_aspectMode", &A::set_aspectMode)
            .Method("get_aspectRatio", &A::get_aspectRatio)
            .Method("set_aspectRatio", &A::set_aspectRatio)
            .Method("get_rectTransform", &A::get_rectTransform)
            .VirtualMethod("SetLayoutHorizontal", &A::SetLayoutHorizontal)
            .VirtualMethod("SetLayoutVertical", &A::SetLayoutVertical)
            .Method("UpdateRect", &A::UpdateRect)
            .Method("GetSizeDeltaToProduceSize", &A::GetSizeDeltaToProduceSize)
            .Method("GetParentSize", &A::GetParentSize)
            .VirtualMethod("SetDirty", &A::SetDirty);
        // The runtime name differs from the C++ class name, so a lookup by name has to use this
        // string.
        XentraClassBuilder<DelayedUpdateRect, XentraIEnumerator>(image, ns, "<DelayedSetDirty>c__Iterator1", kXentraTypeAttrSealed)
            .Field("m_State", &DelayedUpdateRect::m_State, own)
            .Field("fitter", &DelayedUpdateRect::fitter, own)
            .VirtualMethod("MoveNext", &DelayedUpdateRect::MoveNext)
            .VirtualMethod("get_Current", &DelayedUpdateRect::get_Current)
            .VirtualMethod("Reset", &DelayedUpdateRect::Reset)
            .Method("Dispose", &DelayedUpdateRect::Dispose);
    }
}
} // namespace UI
} // namespace VelmoEngine
