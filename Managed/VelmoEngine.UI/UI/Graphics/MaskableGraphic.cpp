/*
 * Keeps a graphic's stencil material, clip rectangle and cull state in step with the masks above
 * it, along two paths. For stencil masks, a change raises m_ShouldRecalculateStencil and dirties
 * the material, and GetModifiedMaterial counts the depth when it is next asked. For rect masks,
 * UpdateClipParent registers the graphic at once with the mask MaskUtilities finds, and Cull and
 * SetClipRect carry the results to the canvas renderer. m_ParentMask remembers that registration
 * so it can be undone, and m_MaskMaterial holds the stencil material until it is replaced or the
 * graphic is disabled.
 */
#include "Managed/VelmoEngine.UI/UI/Graphics/MaskableGraphic.h"

#include <cmath>

#include "Managed/VelmoEngine.UI/UI/Core/ManagedInterfaces.h"
#include "Managed/VelmoEngine.UI/UI/Core/StoredFields.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/MaskUtilities.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/Masks.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/StencilMaterial.h"
#include "Managed/VelmoEngine/Events.h"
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
namespace maskable_graphic_local
{
bool Alive(Object* o) { return Object::op_Implicit(o); }
} // namespace maskable_graphic_local

// Negative sizes turned into the same rect with positive ones.
Rect Normalised(Rect r)
{
    // An x of 10 with width -4 becomes x 6 with width 4: the same span, now measured from its low
    // edge.
    if (r.width < 0)
    {
        r.x += r.width;
        r.width = -r.width;
    }
    if (r.height < 0)
    {
        r.y += r.height;
        r.height = -r.height;
    }
    return r;
}

// Rects that only touch do not overlap.
bool Overlaps(Rect a, Rect b)
{
    // The comparisons take x and y as the low edges, so a mirrored rect has to be turned round
    // first. They are strict: a span from 0 to 10 and one starting at 10 fail on 10 < 10. A rect
    // of zero size strictly inside the other still overlaps.
    a = Normalised(a);
    b = Normalised(b);
    return b.x + b.width > a.x && b.x < a.x + a.width && b.y + b.height > a.y && b.y < a.y + a.height;
}

// The result may be null, so callers put it through Alive before using it.
Mask* MaskOn(Component* c) { return Generic::GetComponent<Mask>(c); }
} // namespace

void MaskableGraphic::Ctor()
{
    m_ShouldRecalculateStencil = true;
    m_Maskable = true;
    // An event that is already set is kept, along with its listeners.
    if (!m_OnCullStateChanged)
        m_OnCullStateChanged = static_cast<CullStateChangedEvent*>(Events::NewInitialized(XentraClassOf<CullStateChangedEvent>::Get()));
    // Four corners, allocated once and overwritten by each get_rootCanvasRect call, so reading the
    // rect needs no new array.
    m_Corners = XentraArrayRef<Vector3>{xentra_array_new(XentraClassOf<Vector3>::Get(), 4)};
    if (!m_Corners)
        xentra_raise_out_of_memory();
    // The base runs last, so its constructor already finds this class's fields set, as with C#
    // field initialisers.
    Graphic::Ctor();
}

void MaskableGraphic::set_maskable(bool value)
{
    if (value == m_Maskable)
        return;
    m_Maskable = value;
    // The flag must be up before the material is rebuilt, or GetModifiedMaterial would go on using
    // the cached depth.
    m_ShouldRecalculateStencil = true;
    SetMaterialDirty();
}

Material* MaskableGraphic::GetModifiedMaterial(Material* baseMaterial)
{
    // The hierarchy is searched once per raised flag, not on each material request. The count
    // stops at the canvas that overrides sorting, so masks above that canvas do not reach this
    // graphic.
    if (m_ShouldRecalculateStencil)
    {
        Transform* root = MaskUtilities::FindRootSortOverrideCanvas(get_transform());
        m_StencilValue = m_Maskable ? MaskUtilities::GetStencilDepth(get_transform(), root) : 0;
        m_ShouldRecalculateStencil = false;
    }
    Mask* maskComponent = MaskOn(this);
    // A graphic that is not maskable has depth 0 and keeps its base material. So does one with an
    // active Mask on its own object, whatever its depth.
    if (m_StencilValue > 0 && (!maskable_graphic_local::Alive(maskComponent) || !maskComponent->IsActive()))
    {
        // The shift count modulo 32 and unsigned arithmetic, as the managed
        // code computes it: past 31 masks neither overflows.
        const int32_t bits = static_cast<int32_t>((1u << (m_StencilValue & 31)) - 1u);
        // The mask has one low bit for each level: depth 1 gives 1, depth 2 gives 3, depth 3 gives
        // 7. The material compares for equality and keeps the stencil as it is, so drawing the
        // graphic does not disturb what the masks wrote.
        Material* maskMat = StencilMaterial::Add(baseMaterial, bits, Rendering::StencilOp::Keep, Rendering::CompareFunction::Equal,
                                                 StencilMaterial::kColorWriteAll, bits, 0);
        // The new material is taken before the old one is given up. When both calls yield the same
        // material, it thus never goes without a user in between.
        StencilMaterial::Remove(m_MaskMaterial);
        m_MaskMaterial = maskMat;
        return m_MaskMaterial;
    }
    // m_MaskMaterial is not touched on this path; the next masked call or OnDisable gives it up.
    return baseMaterial;
}

void MaskableGraphic::Cull(Rect clipRect, bool validRect)
{
    // Without a valid rect nothing can be visible, so the graphic is culled. Otherwise the clip
    // rect must be in root canvas space, the space of the rect it is compared with.
    const bool cull = !validRect || !Overlaps(clipRect, get_rootCanvasRect());
    UpdateCull(cull);
}

void MaskableGraphic::UpdateCull(bool cull)
{
    CanvasRenderer* renderer = CanvasRendererOrRaise();
    // Read before the renderer is written, since the write would hide the difference. Listeners,
    // profiler marker and vertex rebuild follow only on a real change, so a mask may call this
    // repeatedly with the same answer.
    const bool changed = renderer->get_cull() != cull;
    renderer->set_cull(cull);
    if (!changed)
        return;
    UISystemProfilerApi::AddMarker(xentra_string_new("MaskableGraphic.cullingChanged"), this);
    // Listeners run after the renderer has taken the new state, so they see it when they query the
    // renderer.
    Events::NotNull(m_OnCullStateChanged)->Invoke(cull);
    SetVerticesDirty();
}

void MaskableGraphic::SetClipRect(Rect clipRect, bool validRect)
{
    // An invalid rect switches clipping off here, whereas Cull takes the same flag as a reason to
    // hide the graphic.
    if (validRect)
        CanvasRendererOrRaise()->EnableRectClipping(clipRect);
    else
        CanvasRendererOrRaise()->DisableRectClipping();
}

void MaskableGraphic::RecalculateMasking()
{
    m_ShouldRecalculateStencil = true;
    SetMaterialDirty();
}

Rect MaskableGraphic::get_rootCanvasRect()
{
    get_rectTransform()->GetWorldCorners(m_Corners);
    Vector3* corners = m_Corners.Data();
    if (Canvas* c = get_canvas(); maskable_graphic_local::Alive(c))
    {
        Transform* root = static_cast<Transform*>(c->get_rootCanvas()->get_transform());
        // The corners are converted in place, so m_Corners no longer holds world positions
        // afterwards.
        for (int i = 0; i < 4; ++i)
            corners[i] = root->InverseTransformPoint(corners[i]);
    }
    // Corners 0 and 2 are opposite: (10, 20) and (110, 70) give x 10, y 20, width 100, height 50.
    // A mirrored graphic yields a negative width or height, which Overlaps puts right.
    return Rect{corners[0].x, corners[0].y, corners[2].x - corners[0].x, corners[2].y - corners[0].y};
}

void MaskableGraphic::UpdateClipParent()
{
    // A graphic that is not maskable or not active gets no parent, so the same code also serves to
    // leave a mask.
    RectMask2D* newParent = m_Maskable && IsActive() ? MaskUtilities::GetRectMaskForClippable(this) : nullptr;
    // IsActive is reached only when the new parent equals the old one, which is known not to be
    // null here, so a null new parent is never dereferenced.
    if (m_ParentMask != nullptr && (newParent != m_ParentMask || !newParent->IsActive()))
    {
        m_ParentMask->RemoveClippable(this);
        // The old mask will no longer update this graphic. If it had culled it, the graphic would
        // stay hidden without this reset.
        UpdateCull(false);
    }
    // Also runs when the parent is unchanged, so the same graphic may be added to its mask more
    // than once.
    if (newParent != nullptr && newParent->IsActive())
        newParent->AddClippable(this);
    m_ParentMask = newParent;
}

void MaskableGraphic::OnEnable()
{
    Graphic::OnEnable();
    m_ShouldRecalculateStencil = true;
    UpdateClipParent();
    SetMaterialDirty();
    // A Mask here counts towards the depth of the graphics below only while its graphic is active.
    // Enabling this graphic can therefore change their depth, and they have to count again.
    if (maskable_graphic_local::Alive(MaskOn(this)))
        MaskUtilities::NotifyStencilStateChanged(this);
}

void MaskableGraphic::OnDisable()
{
    Graphic::OnDisable();
    m_ShouldRecalculateStencil = true;
    SetMaterialDirty();
    // With the component now inactive, no parent is found: the graphic leaves its rect mask and
    // its culling is lifted.
    UpdateClipParent();
    StencilMaterial::Remove(m_MaskMaterial);
    // Cleared so that a later GetModifiedMaterial does not give up the same material a second
    // time.
    m_MaskMaterial = nullptr;
    if (maskable_graphic_local::Alive(MaskOn(this)))
        MaskUtilities::NotifyStencilStateChanged(this);
}

void MaskableGraphic::HierarchyChanged()
{
    // An inactive graphic can skip the work, because OnEnable raises the flag and looks for the
    // parent mask anyway.
    if (!get_isActiveAndEnabled())
        return;
    m_ShouldRecalculateStencil = true;
    UpdateClipParent();
    SetMaterialDirty();
}

void MaskableGraphic::OnTransformParentChanged()
{
    Graphic::OnTransformParentChanged();
    HierarchyChanged();
}

void MaskableGraphic::OnCanvasHierarchyChanged()
{
    Graphic::OnCanvasHierarchyChanged();
    HierarchyChanged();
}

void RegisterMaskableGraphicClass(XentraImage* image)
{
    const char* const ns = "VelmoEngine.UI";
    // The interfaces come first because Implements below needs their registered classes.
    RegisterInterface<IClippable>(image, ns, "IClippable");
    RegisterInterface<IMaskable>(image, ns, "IMaskable");
    const uint16_t own = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<MaskableGraphic, Graphic> b(image, ns, "MaskableGraphic", kXentraTypeAttrPublic | kXentraTypeAttrAbstract);
    b.Implements(InterfaceClassOf<IClippable>())
        .Implements(InterfaceClassOf<IMaskable>())
        .Implements(InterfaceClassOf<IMaterialModifier>());
    XentraClassBuilder<MaskableGraphic::CullStateChangedEvent, Events::VelmoEvent1<bool> >(
        image, ns, "CullStateChangedEvent", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .NestedIn(b);
    // Among the fields listed by name in this function, m_OnCullStateChanged alone lacks the
    // NotSerialized flag. The working state needs no saving: the constructor sets it up, and the
    // mask searches fill in parent, depth and material again.
    b.Field("m_ShouldRecalculateStencil", &MaskableGraphic::m_ShouldRecalculateStencil, kXentraFieldFamily | kXentraFieldNotSerialized)
        .Field("m_MaskMaterial", &MaskableGraphic::m_MaskMaterial, kXentraFieldFamily | kXentraFieldNotSerialized)
        .Field("m_ParentMask", &MaskableGraphic::m_ParentMask, own)
        .Field("m_Maskable", &MaskableGraphic::m_Maskable, own)
        .Field("m_OnCullStateChanged", &MaskableGraphic::m_OnCullStateChanged, kXentraFieldPrivate);
    Stored(b);
    b.Field("m_StencilValue", &MaskableGraphic::m_StencilValue, kXentraFieldFamily | kXentraFieldNotSerialized)
        .Field("m_Corners", &MaskableGraphic::m_Corners, own)
        .Constructor(&MaskableGraphic::Ctor)
        .Method("get_maskable", &MaskableGraphic::get_maskable)
        .Method("set_maskable", &MaskableGraphic::set_maskable)
        .Method("get_onCullStateChanged", &MaskableGraphic::get_onCullStateChanged)
        .Method("set_onCullStateChanged", &MaskableGraphic::set_onCullStateChanged)
        .VirtualMethod("GetModifiedMaterial", &MaskableGraphic::GetModifiedMaterial)
        .VirtualMethod("Cull", &MaskableGraphic::Cull)
        .VirtualMethod("SetClipRect", &MaskableGraphic::SetClipRect)
        .VirtualMethod("RecalculateClipping", &MaskableGraphic::RecalculateClipping)
        .VirtualMethod("RecalculateMasking", &MaskableGraphic::RecalculateMasking)
        .Method("get_rootCanvasRect", &MaskableGraphic::get_rootCanvasRect);
}
} // namespace UI
} // namespace VelmoEngine
