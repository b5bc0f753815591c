/*
 * Changes the vertices of a graphic's mesh. ModifyMesh loads the mesh into a vertex helper, lets
 * the subclass's ModifyMeshHelper edit it and writes the result back. Shadow and Outline take the
 * triangles out as a pooled vertex list, lengthen it through ApplyShadowInPlace and put it back,
 * while PositionAsUV1 rewrites the vertices where they are. Setters, enabling and disabling only
 * mark the graphic's vertices dirty, so a change shows when the graphic next builds its mesh.
 */
#include "Managed/VelmoEngine.UI/UI/Graphics/MeshEffects.h"

#include <algorithm>

#include "Managed/VelmoEngine.UI/UI/Core/ManagedInterfaces.h"
#include "Managed/VelmoEngine.UI/UI/Core/ObjectPools.h"
#include "Managed/VelmoEngine.UI/UI/Core/StoredFields.h"
#include "Managed/VelmoEngine/Events.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mesh.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace UI
{
namespace
{
// Room for the count without reallocating while a pass appends.
void EnsureCapacity(XentraListRef<UIVertex> verts, int32_t neededCapacity)
{
    // Swaps in a larger backing array and leaves the size as it was, so a reference to an element
    // taken earlier still points into the old array. A null list raises.
    XentraList* raw = Events::NotNull(verts.Get());
    if (static_cast<int32_t>(raw->items->GetLength()) >= neededCapacity)
        return;
    XentraArray* grown = xentra_array_new(XentraClassOf<UIVertex>::Get(), neededCapacity);
    if (!grown)
        xentra_raise_out_of_memory();
    // Copies only the elements in use; the rest of the new array stays zeroed.
    std::copy(static_cast<UIVertex*>(raw->items->GetElements()), static_cast<UIVertex*>(raw->items->GetElements()) + raw->size,
              static_cast<UIVertex*>(grown->GetElements()));
    raw->items = grown;
    // The version tells running enumerators that the list changed under them.
    ++raw->version;
}
} // namespace

// For example 0.5 gives 127 (127.5 truncated), 2 gives 255 and -1 gives 0.
Color32 ToColor32(Color c)
{
    // Written so that NaN gives 0: its conversion to a byte is undefined.
    auto channel = [](float v) { return static_cast<uint8_t>((v > 0 ? (v > 1 ? 1 : v) : 0) * 255.0f); };
    return Color32{channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
}

Graphic* BaseMeshEffect::get_graphic()
{
    // A destroyed graphic fails this test too, so it is looked up again rather than kept.
    if (Object::op_Implicit(m_Graphic))
        return m_Graphic;
    m_Graphic = Generic::GetComponent<Graphic>(static_cast<Component*>(this));
    return m_Graphic;
}

void BaseMeshEffect::DirtyGraphic()
{
    if (Object::op_Implicit(get_graphic()))
        get_graphic()->SetVerticesDirty();
}

void BaseMeshEffect::OnEnable()
{
    UIBehaviour::OnEnable();
    DirtyGraphic();
}

void BaseMeshEffect::OnDisable()
{
    // Only marks the graphic. By the time the mesh is built again the effect is inactive, and
    // Shadow and Outline then leave the vertices alone.
    DirtyGraphic();
    UIBehaviour::OnDisable();
}

// An animation writes the fields directly, past the setters that would mark the graphic.
void BaseMeshEffect::OnDidApplyAnimationProperties() { DirtyGraphic(); }

void BaseMeshEffect::ModifyMesh(Mesh* mesh)
{
    VertexHelper* vh = xentra_new<VertexHelper>();
    if (!vh)
        xentra_raise_out_of_memory();
    vh->CtorWithMesh(mesh);
    try
    {
        // If this raises, FillMesh is not reached and the mesh keeps its vertices; the helper is
        // disposed on both paths, and the exception goes on to the caller.
        ModifyMeshHelper(vh);
        vh->FillMesh(mesh);
    }
    catch (XentraManagedException&)
    {
        vh->Dispose();
        throw;
    }
    vh->Dispose();
}

void Shadow::set_effectColor(Color value)
{
    // Marks the graphic even for an equal colour, unlike the distance setter.
    m_EffectColor = value;
    DirtyGraphic();
}

void Shadow::set_effectDistance(Vector2 value)
{
    // Clamped before the comparison: setting 700 while 600 is stored becomes 600 and counts as no
    // change.
    value.x = std::clamp(value.x, -kMaxEffectDistance, kMaxEffectDistance);
    value.y = std::clamp(value.y, -kMaxEffectDistance, kMaxEffectDistance);
    if (Vector2::op_Equality(m_EffectDistance, value))
        return;
    m_EffectDistance = value;
    DirtyGraphic();
}

void Shadow::set_useGraphicAlpha(bool value)
{
    m_UseGraphicAlpha = value;
    DirtyGraphic();
}

// Appends each vertex of [start, end) unchanged to the end of the list and turns the one in its
// old place into the shadow. Shadows therefore come earlier in the list and are drawn behind. Six
// vertices with the range 0 to 6 become twelve: 0 to 5 the shadow, 6 to 11 the originals.
void Shadow::ApplyShadowInPlace(XentraListRef<UIVertex> verts, Color32 color, int32_t start, int32_t end, float x, float y)
{
    // Each vertex in the range adds one, so this single growth covers the whole loop.
    EnsureCapacity(verts, verts.Count() + end - start);
    for (int32_t i = start; i < end; ++i)
    {
        UIVertex vt = verts.At(i);
        if (!verts.Add(vt))
            xentra_raise_out_of_memory();
        vt.position.x += x;
        vt.position.y += y;
        Color32 newColor = color;
        // Slot i still holds the original here, so its own alpha scales the shadow's: 127 and 128
        // give 16256 / 255 = 63. The product is computed as int and does not overflow a byte.
        if (m_UseGraphicAlpha)
            newColor.a = static_cast<uint8_t>((newColor.a * verts.At(i).color.a) / 255);
        vt.color = newColor;
        verts.At(i) = vt;
    }
}

void Shadow::ModifyMeshHelper(VertexHelper* vh)
{
    if (!IsActive())
        return;
    XentraListRef<UIVertex> output = ListPool<UIVertex>::Get();
    vh->GetUIVertexStream(output);
    // The count is read before the call, so the range covers just the original vertices and not
    // the ones being appended.
    ApplyShadow(output, ToColor32(m_EffectColor), 0, output.Count(), m_EffectDistance.x, m_EffectDistance.y);
    // The list already holds the originals, which would be drawn twice if the helper kept its own.
    vh->Clear();
    vh->AddUIVertexTriangleStream(output);
    ListPool<UIVertex>::Release(output);
}

void Outline::ModifyMeshHelper(VertexHelper* vh)
{
    if (!IsActive())
        return;
    XentraListRef<UIVertex> verts = ListPool<UIVertex>::Get();
    vh->GetUIVertexStream(verts);
    const int32_t n = verts.Count();
    // Four copies plus the originals; reserved at once, so the passes below find enough room and
    // do not reallocate.
    EnsureCapacity(verts, n * 5);
    const Color32 color = ToColor32(m_EffectColor);
    const Vector2 d = m_EffectDistance;
    // Each pass leaves the originals in the last n places, and the next pass starts from there.
    // With n = 6 they move from 0 to 6, 12, 18 and finally 24, ending at 24 to 29 on top of the
    // four copies. Changing a range would outline a copy instead of the original.
    ApplyShadowInPlace(verts, color, 0, n, d.x, d.y);
    ApplyShadowInPlace(verts, color, n, 2 * n, d.x, -d.y);
    ApplyShadowInPlace(verts, color, 2 * n, 3 * n, -d.x, d.y);
    ApplyShadowInPlace(verts, color, 3 * n, 4 * n, -d.x, -d.y);
    vh->Clear();
    vh->AddUIVertexTriangleStream(verts);
    ListPool<UIVertex>::Release(verts);
}

// Runs whether or not the effect is active, as the graphic calls it.
void PositionAsUV1::ModifyMeshHelper(VertexHelper* vh)
{
    UIVertex vert{};
    for (int32_t i = 0; i < vh->get_currentVertCount(); ++i)
    {
        vh->PopulateUIVertex(&vert, i);
        // The vertex is read whole and written back whole, so the other attributes survive; z is
        // dropped.
        vert.uv1 = Vector2{vert.position.x, vert.position.y};
        vh->SetUIVertex(vert, i);
    }
}

namespace
{
void ModifyVertexListThroughInterface(XentraObject* self, XentraListRef<UIVertex> verts)
{
    // An object that does not implement the interface is passed over silently.
    if (IVertexListModifier* modifier = InterfaceOf<IVertexListModifier>(self))
        modifier->ModifyVertexList(verts);
}
} // namespace

void RegisterMeshEffectClasses(XentraImage* image)
{
    const char* const ns = "VelmoEngine.UI";
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual | kXentraMethodAbstract;
    XentraClassBuilder<InterfaceClass<IVertexListModifier>, XentraObject> oldModifier(
        RegisterInterface<IVertexListModifier>(image, ns, "IVertexListModifier"));
    ObsoleteClass(oldModifier, "Use IMeshModifier instead", true);
    oldModifier.InstanceMethod("ModifyVertexList", &ModifyVertexListThroughInterface, slot);
    Obsolete(oldModifier, "use IMeshModifier.ModifyMesh (VertexHelper verts)  instead", true);
    XentraClassBuilder<BaseVertexListEffect, EventSystems::UIBehaviour> oldEffect(image, ns, "BaseVertexListEffect",
                                                                                 kXentraTypeAttrPublic | kXentraTypeAttrAbstract);
    oldEffect.Implements(InterfaceClassOf<IVertexListModifier>());
    ObsoleteClass(oldEffect, "Use BaseMeshEffect instead", true);
    oldEffect.VirtualMethod("ModifyVertexList", &BaseVertexListEffect::ModifyVertexList);
    Obsolete(oldEffect, "Use BaseMeshEffect.ModifyMeshes instead", true);
    XentraClassBuilder<BaseMeshEffect, EventSystems::UIBehaviour>(image, ns, "BaseMeshEffect", kXentraTypeAttrPublic | kXentraTypeAttrAbstract)
        .Implements(InterfaceClassOf<IMeshModifier>())
        .Field("m_Graphic", &BaseMeshEffect::m_Graphic, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Method("get_graphic", &BaseMeshEffect::get_graphic)
        .VirtualMethod("ModifyMesh", &BaseMeshEffect::ModifyMesh);
    // ModifyMeshHelper is registered under the managed name ModifyMesh, like the overload of the
    // base class that takes a Mesh; only the parameter type tells them apart.
    XentraClassBuilder<Shadow, BaseMeshEffect> b(image, ns, "Shadow");
    ComponentMenu(b, "UI/Effects/Shadow", 14);
    b.Field("m_EffectColor", &Shadow::m_EffectColor, kXentraFieldPrivate);
    // Applies to the field added just before, so each field needs its own call directly after it.
    Stored(b);
    b.Field("m_EffectDistance", &Shadow::m_EffectDistance, kXentraFieldPrivate);
    Stored(b);
    b.Field("m_UseGraphicAlpha", &Shadow::m_UseGraphicAlpha, kXentraFieldPrivate);
    Stored(b);
    b.Method("get_effectColor", &Shadow::get_effectColor)
        .Method("set_effectColor", &Shadow::set_effectColor)
        .Method("get_effectDistance", &Shadow::get_effectDistance)
        .Method("set_effectDistance", &Shadow::set_effectDistance)
        .Method("get_useGraphicAlpha", &Shadow::get_useGraphicAlpha)
        .Method("set_useGraphicAlpha", &Shadow::set_useGraphicAlpha)
        .Method("ApplyShadowInPlace", &Shadow::ApplyShadowInPlace)
        .Method("ApplyShadow", &Shadow::ApplyShadow)
        .VirtualMethod("ModifyMesh", &Shadow::ModifyMeshHelper);
    // Adds no fields: colour, distance and alpha setting come from Shadow.
    XentraClassBuilder<Outline, Shadow> outline(image, ns, "Outline");
    ComponentMenu(outline, "UI/Effects/Outline", 15);
    outline.VirtualMethod("ModifyMesh", &Outline::ModifyMeshHelper);
    XentraClassBuilder<PositionAsUV1, BaseMeshEffect> uv1(image, ns, "PositionAsUV1");
    ComponentMenu(uv1, "UI/Effects/Position As UV1", 16);
    uv1.VirtualMethod("ModifyMesh", &PositionAsUV1::ModifyMeshHelper);
}
} // namespace UI
} // namespace VelmoEngine
