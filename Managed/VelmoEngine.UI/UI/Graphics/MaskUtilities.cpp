/*
 * Searches upward from a graphic or clipper for the masks and canvases that affect it, passes a
 * mask's changes down to the components below it, and destroys engine objects in the way the
 * running mode calls for. MaskableGraphic takes its stencil depth and its clipping RectMask2D from
 * the upward searches, and the notifications make it run them again. Nothing is remembered between
 * calls: working lists are borrowed from ListPool and handed back at the end of each search, so a
 * list must not be read after its Release.
 */
#include "Managed/VelmoEngine.UI/UI/Graphics/MaskUtilities.h"

#include "Managed/VelmoEngine.UI/UI/Core/ListHelpers.h"
#include "Managed/VelmoEngine.UI/UI/Core/ManagedInterfaces.h"
#include "Managed/VelmoEngine.UI/UI/Core/ObjectPools.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/MaskableGraphic.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/Masks.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/RectTransform.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Managed/VelmoEngine/UIModule.h"
#include "Platform/Xentra/XentraClass.h"

namespace VelmoEngine
{
namespace UI
{
namespace
{
namespace mask_utilities_local
{
bool Alive(Object* o) { return Object::op_Implicit(o); }
} // namespace mask_utilities_local

Transform* TransformOf(Component* c) { return static_cast<Transform*>(c->get_transform()); }

// Calls the operation on every live component below the mask (inactive
// objects excluded) that implements I, the mask's own object excluded.
template<class I>
void NotifyBelow(Component* mask, void (I::*operation)())
{
    // The list is filled before the first call, so an operation that changes the hierarchy does
    // not disturb the walk. It may still destroy a later entry, which is why liveness is tested at
    // each step and not once up front.
    XentraListRef<Component*> components = ListPool<Component*>::Get();
    Generic::GetComponentsInChildren<Component>(mask, false, components.Get());
    GameObject* own = mask->get_gameObject();
    for (int32_t i = 0; i < components.Count(); ++i)
    {
        Component* c = components.At(i);
        if (!mask_utilities_local::Alive(c) || c->get_gameObject() == own)
            continue;
        if (I* face = InterfaceOf<I>(c))
            (face->*operation)();
    }
    ListPool<Component*>::Release(components);
}

// True when a canvas of the chain overrides sorting and the mask is neither
// on it nor below it: such a canvas breaks the mask's clipping.
bool SeparatedBySortingCanvas(XentraListRef<Canvas*> canvases, RectMask2D* mask)
{
    // With canvas A > mask > canvas B > graphic, A lies above the mask and passes whatever its
    // sorting. B lies below the mask, so the mask is cut off as soon as B overrides sorting.
    for (int32_t i = canvases.Count() - 1; i >= 0; --i)
    {
        Canvas* canvas = canvases.At(i);
        if (!MaskUtilities::IsDescendantOrSelf(TransformOf(canvas), TransformOf(mask)) && canvas->get_overrideSorting())
            return true;
    }
    return false;
}
} // namespace

// In MaskableGraphic the call raises the recalculation flag and dirties the material; the depth
// itself is counted later, in GetModifiedMaterial.
void MaskUtilities::NotifyStencilStateChanged(Component* mask) { NotifyBelow<IMaskable>(mask, &IMaskable::RecalculateMasking); }

// In MaskableGraphic this leads to UpdateClipParent, which asks GetRectMaskForClippable again and
// moves the registration at once.
void MaskUtilities::NotifyRectMaskStateChanged(Component* mask) { NotifyBelow<IClippable>(mask, &IClippable::RecalculateClipping); }

Transform* MaskUtilities::FindRootSortOverrideCanvas(Transform* start)
{
    XentraListRef<Canvas*> canvases = ListPool<Canvas*>::Get();
    Generic::GetComponentsInParent<Canvas>(start, false, canvases.Get());
    // Without a break the variable keeps the last canvas looked at, which gives the fallback when
    // none overrides sorting. It stays null only when the list is empty.
    Canvas* canvas = nullptr;
    for (int32_t i = 0; i < canvases.Count(); ++i)
    {
        canvas = canvases.At(i);
        if (canvas->get_overrideSorting())
            break;
    }
    Transform* result = canvas ? TransformOf(canvas) : nullptr;
    ListPool<Canvas*>::Release(canvases);
    return result;
}

int32_t MaskUtilities::GetStencilDepth(Transform* transform, Transform* stopAfter)
{
    int32_t depth = 0;
    // A graphic on the stop object itself has depth 0, even if that object carries a mask. Without
    // this exit the walk would start above the stop object and never meet it.
    if (transform == stopAfter)
        return depth;
    // The walk starts at the parent, so a mask on the transform's own object is not counted.
    Transform* t = transform->get_parent();
    XentraListRef<Mask*> masks = ListPool<Mask*>::Get();
    while (t != nullptr)
    {
        Generic::GetComponents<Mask>(t, masks.Get());
        for (int32_t i = 0; i < masks.Count(); ++i)
        {
            Mask* m = masks.At(i);
            // A mask whose graphic is inactive does not count. MaskableGraphic therefore notifies
            // the graphics below whenever it is enabled or disabled beside a Mask.
            if (mask_utilities_local::Alive(m) && m->MaskEnabled() && m->get_graphic()->IsActive())
            {
                ++depth;
                // One object adds at most one level, however many masks it holds.
                break;
            }
        }
        // Tested after counting, so a mask on the stop object is included: image below a masked
        // panel below a masked canvas, stopping at the canvas, gives 2. With a null stop the walk
        // runs to the top of the hierarchy.
        if (t == stopAfter)
            break;
        t = t->get_parent();
    }
    ListPool<Mask*>::Release(masks);
    return depth;
}

// Climbs from the child, so the cost follows its depth and not the size of the father's subtree.
// The ancestor comes first in the arguments; swapping them reverses the question. Null on either
// side gives false, even when both are null.
bool MaskUtilities::IsDescendantOrSelf(Transform* father, Transform* child)
{
    if (father == nullptr || child == nullptr)
        return false;
    if (father == child)
        return true;
    for (Transform* t = child->get_parent(); t != nullptr; t = t->get_parent())
        if (t == father)
            return true;
    return false;
}

RectMask2D* MaskUtilities::GetRectMaskForClippable(XentraObject* clippable)
{
    IClippable* face = InterfaceOf<IClippable>(clippable);
    if (!face)
        return nullptr;
    RectTransform* rect = face->get_clippableRectTransform();
    XentraListRef<RectMask2D*> masks = ListPool<RectMask2D*>::Get();
    XentraListRef<Canvas*> canvases = ListPool<Canvas*>::Get();
    RectMask2D* result = nullptr;
    Generic::GetComponentsInParent<RectMask2D>(static_cast<Component*>(rect), false, masks.Get());
    GameObject* own = face->get_clippableGameObject();
    // The first active mask that is not on the clippable's own object wins. A graphic sharing an
    // object with a RectMask2D is thus clipped by a mask further up, not by its neighbour.
    for (int32_t i = 0; i < masks.Count(); ++i)
    {
        RectMask2D* m = masks.At(i);
        if (m->get_gameObject() != own && m->IsActive())
        {
            result = m;
            break;
        }
    }
    // Only the mask chosen above is tested. If a sorting canvas separates it, the answer is null
    // and no mask further out is tried.
    if (result)
    {
        Generic::GetComponentsInParent<Canvas>(static_cast<Component*>(rect), false, canvases.Get());
        if (SeparatedBySortingCanvas(canvases, result))
            result = nullptr;
    }
    ListPool<RectMask2D*>::Release(masks);
    ListPool<Canvas*>::Release(canvases);
    return result;
}

void MaskUtilities::GetRectMasksForClip(RectMask2D* clipper, XentraListRef<RectMask2D*> masks)
{
    // The caller owns this list and may reuse it, so entries of an earlier search are dropped
    // first.
    ListClearReferences(masks.Get());
    XentraListRef<RectMask2D*> found = ListPool<RectMask2D*>::Get();
    XentraListRef<Canvas*> canvases = ListPool<Canvas*>::Get();
    // The search begins on the clipper's own object, and unlike GetRectMaskForClippable nothing
    // here excludes it.
    Generic::GetComponentsInParent<RectMask2D>(static_cast<Component*>(clipper), false, found.Get());
    Generic::GetComponentsInParent<Canvas>(static_cast<Component*>(clipper), false, canvases.Get());
    // Walking backwards turns the nearest-first search result round: found as inner, outer, the
    // masks are added as outer, inner. Each mask is tested by itself, so one that is inactive or
    // separated is left out while the others stay.
    for (int32_t i = found.Count() - 1; i >= 0; --i)
    {
        RectMask2D* m = found.At(i);
        if (!m->IsActive() || SeparatedBySortingCanvas(canvases, m))
            continue;
        if (!masks.Add(m))
            xentra_raise_out_of_memory();
    }
    ListPool<RectMask2D*>::Release(found);
    ListPool<Canvas*>::Release(canvases);
}

void DestroyUtility::Destroy(Object* obj)
{
    if (!mask_utilities_local::Alive(obj))
        return;
    if (Application::get_isPlaying())
    {
        // Detaching first takes the object out of its parent's children right away, so code that
        // walks them after this call no longer meets it. Only a GameObject is detached; for a
        // component, its object stays in place.
        if (GameObject* go = Generic::As<GameObject>(obj))
            static_cast<Transform*>(go->get_transform())->SetParent(nullptr, true);
        Object::Destroy(obj);
    }
    else
        Object::DestroyImmediate(obj);
}

void DestroyUtility::DestroyImmediate(Object* obj)
{
    if (!mask_utilities_local::Alive(obj))
        return;
    // The test is for the editor, not for play mode as in Destroy. Outside the editor this falls
    // back to Object::Destroy, without detaching the object from its parent.
    if (Application::get_isEditor())
        Object::DestroyImmediate(obj);
    else
        Object::Destroy(obj);
}

namespace
{
// The scripts' form: the rect masks of a clipper, outermost last.
Rect FindCullAndClipWorldRect(XentraListRef<RectMask2D*> rectMaskParents, bool* validRect)
{
    // Clipping works on a count and an accessor, so the managed list is wrapped here. Each mask's
    // canvas rect is asked for when the accessor is called, not gathered beforehand.
    return Clipping::FindCullAndClipWorldRect(
        rectMaskParents.Count(), [rectMaskParents](int32_t i) { return rectMaskParents.At(i)->get_canvasRect(); }, validRect);
}
} // namespace

void RegisterMaskUtilityClasses(XentraImage* image)
{
    const char* const ns = "VelmoEngine.UI";
    const uint16_t statics = kXentraTypeAttrPublic | kXentraTypeAttrAbstract;
    XentraClassBuilder<MaskUtilities, XentraObject>(image, ns, "MaskUtilities", statics)
        .Method("NotifyStencilStateChanged", &MaskUtilities::NotifyStencilStateChanged)
        .Method("NotifyRectMaskStateChanged", &MaskUtilities::NotifyRectMaskStateChanged)
        .Method("FindRootSortOverrideCanvas", &MaskUtilities::FindRootSortOverrideCanvas)
        .Method("GetStencilDepth", &MaskUtilities::GetStencilDepth)
        .Method("IsDescendantOrSelf", &MaskUtilities::IsDescendantOrSelf)
        .Method("GetRectMaskForClippable", &MaskUtilities::GetRectMaskForClippable)
        .Method("GetRectMasksForClip", &MaskUtilities::GetRectMasksForClip);
    XentraClassBuilder<DestroyUtility, XentraObject>(image, ns, "DestroyUtility", statics)
        .Method("Destroy", &DestroyUtility::Destroy)
        .Method("DestroyImmediate", &DestroyUtility::DestroyImmediate);
    // The unqualified name picks the list form defined just above, not the Clipping function it
    // forwards to; RectIntersect is registered directly.
    XentraClassBuilder<Clipping, XentraObject>(image, ns, "Clipping", statics | kXentraTypeAttrSealed)
        .Method("FindCullAndClipWorldRect", &FindCullAndClipWorldRect)
        .Method("RectIntersect", &Clipping::RectIntersect);
}
} // namespace UI
} // namespace VelmoEngine
