/*
 * Limits what UI shows in two ways: by stencil materials given to a graphic, and by clip
 * rectangles given to registered clippables. For the stencil, GetModifiedMaterial swaps the base
 * material for a shared copy and hands the canvas renderer a second one that undoes the first;
 * both are counted references in StencilMaterial and go back in OnDisable. For the rectangle,
 * hierarchy and target changes only raise flags, and PerformClipping later refreshes the list of
 * masks, combines their rectangles and passes the result on. Both components end enabling and
 * disabling with a MaskUtilities notification.
 */
#include "Managed/VelmoEngine.UI/UI/Graphics/Masks.h"

#include "Managed/VelmoEngine.UI/UI/Core/ListHelpers.h"
#include "Managed/VelmoEngine.UI/UI/Core/ManagedInterfaces.h"
#include "Managed/VelmoEngine.UI/UI/Core/ObjectPools.h"
#include "Managed/VelmoEngine.UI/UI/Core/StoredFields.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/MaskUtilities.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/MaskableGraphic.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/StencilMaterial.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Events.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/RectTransform.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Managed/VelmoEngine/UIModule.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace UI
{
namespace
{
namespace masks_local
{
// The engine's own test, under which a destroyed object counts as none although its pointer is not
// null.
bool Alive(Object* o) { return Object::op_Implicit(o); }
} // namespace masks_local

using Rendering::CompareFunction;
using Rendering::StencilOp;

// Room for the four corners of one rectangle; a failed allocation raises, so callers get a usable
// array.
XentraArrayRef<Vector3> NewCorners()
{
    XentraArrayRef<Vector3> corners{xentra_array_new(XentraClassOf<Vector3>::Get(), 4)};
    if (!corners)
        xentra_raise_out_of_memory();
    return corners;
}

// Exact comparison without tolerance: the smallest movement counts as a change, and a NaN never
// equals itself, so it counts as one each time.
bool SameRect(Rect a, Rect b) { return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height; }
} // namespace

// ---- Mask ----------------------------------------------------------------------

RectTransform* Mask::get_rectTransform()
{
    if (m_RectTransform == nullptr)
        m_RectTransform = Generic::GetComponent<RectTransform>(static_cast<Component*>(this));
    return m_RectTransform;
}

Graphic* Mask::get_graphic()
{
    // Only a null pointer starts a lookup, so a search that found nothing is repeated on the next
    // call.
    if (m_Graphic == nullptr)
        m_Graphic = Generic::GetComponent<Graphic>(static_cast<Component*>(this));
    return m_Graphic;
}

void Mask::set_showMaskGraphic(bool value)
{
    if (m_ShowMaskGraphic == value)
        return;
    // Stored before the graphic is marked dirty, because GetModifiedMaterial reads it to choose
    // the colour mask.
    m_ShowMaskGraphic = value;
    if (masks_local::Alive(get_graphic()))
        get_graphic()->SetMaterialDirty();
}

bool Mask::MaskEnabled() { return IsActive() && masks_local::Alive(get_graphic()); }

bool Mask::IsRaycastLocationValid(Vector2 sp, Camera* eventCamera)
{
    // A disabled mask filters nothing and lets the point through. An enabled one tests its
    // rectangle, not the shape its graphic draws.
    if (!get_isActiveAndEnabled())
        return true;
    return RectTransformUtility::RectangleContainsScreenPoint(get_rectTransform(), sp, eventCamera);
}

// The new material is taken before the old one is let go, so an unchanged
// configuration keeps its shared copy alive.
void Mask::Hold(Material*& held, Material* taken)
{
    // With an unchanged configuration the count goes from 1 to 2 in the caller's Add and back to 1
    // here; the other order would reach 0 and destroy the copy. A null held material, as on the
    // first call, is ignored by Remove.
    StencilMaterial::Remove(held);
    held = taken;
}

// Returns the material the graphic is drawn with, and as a side effect sets the renderer's pop
// material. The materials of the previous call are released on the way, so a caller must not keep
// an older result.
Material* Mask::GetModifiedMaterial(Material* baseMaterial)
{
    if (!MaskEnabled())
        return baseMaterial;
    Transform* own = static_cast<Transform*>(get_transform());
    Transform* root = MaskUtilities::FindRootSortOverrideCanvas(own);
    const int32_t depth = MaskUtilities::GetStencilDepth(own, root);
    // Depth counts from 0, so depths 0 to 7 use the bits 1 to 128 of an 8-bit stencil; depth 8
    // would need 256. The base material then goes back unmasked.
    if (depth >= kMaxDepth)
    {
        Debug::LogError("Attempting to use a stencil mask with depth > 8", get_gameObject());
        return baseMaterial;
    }
    // A colour mask of 0 still writes the stencil, but leaves the picture untouched, which hides
    // the graphic while it goes on masking.
    const int32_t colorMask = m_ShowMaskGraphic ? StencilMaterial::kColorWriteAll : 0;
    CanvasRenderer* renderer = get_graphic()->CanvasRendererOrRaise();
    // The outermost mask has no parent bits to test, so it writes 1 wherever it draws, and its
    // counterpart sets the same area back to zero.
    if (depth == 0)
    {
        Hold(m_MaskMaterial, StencilMaterial::AddFull(baseMaterial, 1, StencilOp::Replace, CompareFunction::Always, colorMask));
        Hold(m_UnmaskMaterial, StencilMaterial::AddFull(baseMaterial, 1, StencilOp::Zero, CompareFunction::Always, 0));
    }
    else
    {
        // One bit per level, with the lower bits belonging to the parents. At depth 2, bit is 4
        // and bit - 1 is 3: the mask draws only where the stencil holds both parent bits (read
        // mask 3) and writes 7 there. The unmask material passes the same test and writes 3 under
        // write mask 7, which clears bit 4 and keeps the parents' bits.
        const int32_t bit = 1 << depth;
        Hold(m_MaskMaterial, StencilMaterial::Add(baseMaterial, bit | (bit - 1), StencilOp::Replace, CompareFunction::Equal, colorMask,
                                                  bit - 1, bit | (bit - 1)));
        renderer->set_hasPopInstruction(true);
        Hold(m_UnmaskMaterial,
             StencilMaterial::Add(baseMaterial, bit - 1, StencilOp::Replace, CompareFunction::Equal, 0, bit - 1, bit | (bit - 1)));
    }
    // The single slot is declared before it is filled. The unmask material goes to the renderer,
    // while the mask material is returned for the graphic itself.
    renderer->set_popMaterialCount(1);
    renderer->SetPopMaterial(m_UnmaskMaterial, 0);
    return m_MaskMaterial;
}

// A destroyed graphic counts as none (it stays cached).
void Mask::OnEnable()
{
    UIBehaviour::OnEnable();
    if (Graphic* g = get_graphic(); masks_local::Alive(g))
    {
        g->CanvasRendererOrRaise()->set_hasPopInstruction(true);
        g->SetMaterialDirty();
    }
    // Sent last, once the base class has run and the mask's own graphic is marked.
    MaskUtilities::NotifyStencilStateChanged(this);
}

void Mask::OnDisable()
{
    UIBehaviour::OnDisable();
    if (Graphic* g = get_graphic(); masks_local::Alive(g))
    {
        // Makes the graphic ask for its material again, so that it stops using the stencil copy
        // released below.
        g->SetMaterialDirty();
        g->CanvasRendererOrRaise()->set_hasPopInstruction(false);
        // The renderer lets go of the unmask material before Remove, which destroys it at once if
        // this was the last reference.
        g->CanvasRendererOrRaise()->set_popMaterialCount(0);
    }
    StencilMaterial::Remove(m_MaskMaterial);
    // Without the reset, a later Hold or OnDisable would release the same reference twice, and so
    // lower the count of another mask sharing the copy.
    m_MaskMaterial = nullptr;
    StencilMaterial::Remove(m_UnmaskMaterial);
    m_UnmaskMaterial = nullptr;
    MaskUtilities::NotifyStencilStateChanged(this);
}

// ---- RectangularVertexClipper ----------------------------------------------------

RectangularVertexClipper* RectangularVertexClipper::New()
{
    RectangularVertexClipper* clipper = xentra_new<RectangularVertexClipper>();
    if (!clipper)
        xentra_raise_out_of_memory();
    // Both buffers are made once and overwritten by each GetCanvasRect call, so measuring
    // allocates no arrays.
    clipper->m_WorldCorners = NewCorners();
    clipper->m_CanvasCorners = NewCorners();
    return clipper;
}

// Turns the rectangle's world corners into the canvas's local space. Without a living canvas the
// result is the empty rectangle; a null transform raises.
Rect RectangularVertexClipper::GetCanvasRect(RectTransform* t, Canvas* c)
{
    if (!masks_local::Alive(c))
        return Rect{0, 0, 0, 0};
    Events::NotNull(t)->GetWorldCorners(m_WorldCorners);
    Transform* canvasTransform = static_cast<Transform*>(c->get_transform());
    for (int i = 0; i < 4; ++i)
        m_CanvasCorners.Data()[i] = canvasTransform->InverseTransformPoint(m_WorldCorners.Data()[i]);
    // Corners 0 and 2 lie diagonally opposite, and they describe the rectangle as long as it is
    // not turned relative to the canvas. Canvas corners (10, 20) and (110, 70) give x 10, y 20,
    // width 100, height 50.
    const Vector3* corners = m_CanvasCorners.Data();
    return Rect{corners[0].x, corners[0].y, corners[2].x - corners[0].x, corners[2].y - corners[0].y};
}

// ---- RectMask2D ------------------------------------------------------------------

void RectMask2D::Ctor()
{
    // The other methods use these three objects without a null check, so the constructor must have
    // run before any of them.
    m_VertexClipper = RectangularVertexClipper::New();
    m_ClipTargets = IndexedSet<XentraObject>::New();
    m_Clippers.list = xentra_list_new(XentraClassOf<XentraListRef<RectMask2D*> >::Get(), 0);
    if (!m_Clippers)
        xentra_raise_out_of_memory();
}

Rect RectMask2D::get_canvasRect()
{
    XentraListRef<Canvas*> canvases = ListPool<Canvas*>::Get();
    Generic::GetComponentsInParent<Canvas>(static_cast<Component*>(this), false, canvases.Get());
    // The search goes upwards from this object, so the last canvas found is the outermost. Masks
    // under the same outermost canvas are thus measured in one space, and their rectangles can be
    // compared.
    Canvas* canvas = canvases.Count() > 0 ? canvases.At(canvases.Count() - 1) : nullptr;
    // The canvas pointer has been read out by now; the list must not be touched once it is back in
    // the pool.
    ListPool<Canvas*>::Release(canvases);
    return m_VertexClipper->GetCanvasRect(get_rectTransform(), canvas);
}

RectTransform* RectMask2D::get_rectTransform()
{
    if (m_RectTransform == nullptr)
        m_RectTransform = Generic::GetComponent<RectTransform>(static_cast<Component*>(this));
    return m_RectTransform;
}

bool RectMask2D::IsRaycastLocationValid(Vector2 sp, Camera* eventCamera)
{
    if (!get_isActiveAndEnabled())
        return true;
    return RectTransformUtility::RectangleContainsScreenPoint(get_rectTransform(), sp, eventCamera);
}

void RectMask2D::PerformClipping()
{
    // Collecting the masks that apply here is done only after a flag was raised by a change of
    // targets, of parent, of canvas or by enabling.
    if (m_ShouldRecalculateClipRects)
    {
        MaskUtilities::GetRectMasksForClip(this, m_Clippers);
        m_ShouldRecalculateClipRects = false;
    }
    bool valid = true;
    XentraListRef<RectMask2D*> clippers = m_Clippers;
    // The rectangles are computed anew on each pass, so a mask that moved or changed size is
    // noticed here without any flag.
    const Rect clipRect = Clipping::FindCullAndClipWorldRect(
        clippers.Count(), [clippers](int32_t i) { return clippers.At(i)->get_canvasRect(); }, &valid);
    const bool clipRectChanged = !SameRect(clipRect, m_LastClipRectCanvasSpace);
    // An equal rectangle normally need not be sent again. m_ForceClip, raised when a target is
    // added or removed, sends it all the same, since a new target has not received it yet.
    if (clipRectChanged || m_ForceClip)
    {
        for (int32_t i = 0; i < m_ClipTargets->Count(); ++i)
            if (IClippable* clippable = InterfaceOf<IClippable>(m_ClipTargets->Get(i)))
                clippable->SetClipRect(clipRect, valid);
        // Stored before the cull pass, which reads both values from the fields.
        m_LastClipRectCanvasSpace = clipRect;
        m_LastClipRectValid = valid;
    }
    // A cull reaches scripts (the cull-state event), which may switch a
    // clippable off and so take it out of the set, moving the last one into
    // its place: the pass walks the clippables it started with, each one
    // while it is still registered.
    XentraListRef<XentraObject*> targets = ListPool<XentraObject*>::Get();
    for (int32_t i = 0; i < m_ClipTargets->Count(); ++i)
        if (!targets.Add(m_ClipTargets->Get(i)))
            xentra_raise_out_of_memory();
    for (int32_t i = 0; i < targets.Count(); ++i)
    {
        XentraObject* target = targets.At(i);
        if (!m_ClipTargets->Contains(target))
            continue;
        // A maskable graphic that has not moved under an unchanged rectangle keeps its cull state
        // and is skipped. Targets of other types are culled on each pass.
        MaskableGraphic* maskable = Generic::As<MaskableGraphic>(target);
        if (maskable && !maskable->CanvasRendererOrRaise()->get_hasMoved() && !clipRectChanged)
            continue;
        if (IClippable* clippable = InterfaceOf<IClippable>(target))
            clippable->Cull(m_LastClipRectCanvasSpace, m_LastClipRectValid);
    }
    ListPool<XentraObject*>::Release(targets);
}

void RectMask2D::AddClippable(XentraObject* clippable)
{
    if (clippable == nullptr)
        return;
    // Nothing is clipped here; the flags leave that to the next PerformClipping. Adding a target
    // twice keeps one entry but raises both flags again.
    m_ShouldRecalculateClipRects = true;
    if (!m_ClipTargets->Contains(clippable))
        m_ClipTargets->Add(clippable);
    m_ForceClip = true;
}

void RectMask2D::RemoveClippable(XentraObject* clippable)
{
    if (clippable == nullptr)
        return;
    m_ShouldRecalculateClipRects = true;
    // Switches clipping off on the target, which would otherwise keep the last rectangle it was
    // given. This happens even if the target is not in the set.
    if (IClippable* face = InterfaceOf<IClippable>(clippable))
        face->SetClipRect(Rect{0, 0, 0, 0}, false);
    m_ClipTargets->Remove(clippable);
    m_ForceClip = true;
}

void RectMask2D::OnEnable()
{
    UIBehaviour::OnEnable();
    m_ShouldRecalculateClipRects = true;
    // Paired with Unregister in OnDisable.
    ClipperRegistry::Register(this);
    MaskUtilities::NotifyRectMaskStateChanged(this);
}

void RectMask2D::OnDisable()
{
    UIBehaviour::OnDisable();
    // Targets are dropped without resetting their clip rectangles. RemoveClippable does not ask
    // for membership, so a target that leaves afterwards still has its clipping switched off.
    m_ClipTargets->Clear();
    // Drops the references to other masks; OnEnable raises the flag that has the list collected
    // again.
    ListClearReferences(m_Clippers.Get());
    ClipperRegistry::Unregister(this);
    MaskUtilities::NotifyRectMaskStateChanged(this);
}

void RectMask2D::OnTransformParentChanged()
{
    UIBehaviour::OnTransformParentChanged();
    // Under a new parent other masks may apply, so the collected list is out of date.
    m_ShouldRecalculateClipRects = true;
}

void RectMask2D::OnCanvasHierarchyChanged()
{
    UIBehaviour::OnCanvasHierarchyChanged();
    m_ShouldRecalculateClipRects = true;
}

void RegisterMaskClasses(XentraImage* image)
{
    const char* const ns = "VelmoEngine.UI";
    const uint16_t own = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<Mask, EventSystems::UIBehaviour> mask(image, ns, "Mask");
    mask.Implements(InterfaceClassOf<ICanvasRaycastFilter>()).Implements(InterfaceClassOf<IMaterialModifier>());
    Requires(mask, Generic::TypeOf<RectTransform>());
    SingleInstance(mask);
    ComponentMenu(mask, "UI/Mask", 13);
    mask.Field("m_RectTransform", &Mask::m_RectTransform, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("m_ShowMaskGraphic", &Mask::m_ShowMaskGraphic, kXentraFieldPrivate);
    // Stored names no field: it applies to the one added just before, which is why the chain is
    // broken here.
    Stored(mask, {"m_ShowGraphic"});
    mask.Field("m_Graphic", &Mask::m_Graphic, own)
        .Field("m_MaskMaterial", &Mask::m_MaskMaterial, own)
        .Field("m_UnmaskMaterial", &Mask::m_UnmaskMaterial, own)
        .Method("get_rectTransform", &Mask::get_rectTransform)
        .Method("get_graphic", &Mask::get_graphic)
        .Method("get_showMaskGraphic", &Mask::get_showMaskGraphic)
        .Method("set_showMaskGraphic", &Mask::set_showMaskGraphic)
        .VirtualMethod("MaskEnabled", &Mask::MaskEnabled)
        .VirtualMethod("IsRaycastLocationValid", &Mask::IsRaycastLocationValid)
        .VirtualMethod("GetModifiedMaterial", &Mask::GetModifiedMaterial);
    XentraClassBuilder<RectangularVertexClipper, XentraObject>(image, ns, "RectangularVertexClipper")
        .Field("m_WorldCorners", &RectangularVertexClipper::m_WorldCorners, kXentraFieldPrivate)
        .Field("m_CanvasCorners", &RectangularVertexClipper::m_CanvasCorners, kXentraFieldPrivate)
        .Method("GetCanvasRect", &RectangularVertexClipper::GetCanvasRect);
    // All fields are marked as not serialized: the constructor creates the helper objects, and the
    // rest is found or computed at run time.
    XentraClassBuilder<RectMask2D, EventSystems::UIBehaviour> rect(image, ns, "RectMask2D");
    rect.Implements(InterfaceClassOf<IClipper>()).Implements(InterfaceClassOf<ICanvasRaycastFilter>());
    Requires(rect, Generic::TypeOf<RectTransform>());
    SingleInstance(rect);
    ComponentMenu(rect, "UI/Rect Mask 2D", 13);
    rect.Field("m_VertexClipper", &RectMask2D::m_VertexClipper, own)
        .Field("m_RectTransform", &RectMask2D::m_RectTransform, own)
        .Field("m_ClipTargets", &RectMask2D::m_ClipTargets, own)
        .Field("m_ShouldRecalculateClipRects", &RectMask2D::m_ShouldRecalculateClipRects, own)
        .Field("m_Clippers", &RectMask2D::m_Clippers, own)
        .Field("m_LastClipRectCanvasSpace", &RectMask2D::m_LastClipRectCanvasSpace, own)
        .Field("m_LastClipRectValid", &RectMask2D::m_LastClipRectValid, own)
        .Field("m_ForceClip", &RectMask2D::m_ForceClip, own)
        .Constructor(&RectMask2D::Ctor)
        .Method("get_canvasRect", &RectMask2D::get_canvasRect)
        .Method("get_rectTransform", &RectMask2D::get_rectTransform)
        .VirtualMethod("IsRaycastLocationValid", &RectMask2D::IsRaycastLocationValid)
        .VirtualMethod("PerformClipping", &RectMask2D::PerformClipping)
        .VirtualMethod("AddClippable", &RectMask2D::AddClippable)
        .VirtualMethod("RemoveClippable", &RectMask2D::RemoveClippable);
}
} // namespace UI
} // namespace VelmoEngine
