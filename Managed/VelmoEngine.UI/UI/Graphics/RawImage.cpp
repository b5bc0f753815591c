/*
 * Draws a texture as a single rectangle of four vertices and two triangles. get_mainTexture
 * decides which texture counts, and both the native size and the mesh are worked out from its
 * answer. The setters only mark what has to be built again.
 */
#include "Managed/VelmoEngine.UI/UI/Graphics/RawImage.h"

#include "Managed/VelmoEngine.UI/UI/Core/StoredFields.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/MeshEffects.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/RectTransform.h"
#include "Managed/VelmoEngine/Texture.h"
#include "Platform/Xentra/XentraClass.h"

namespace VelmoEngine
{
namespace UI
{
namespace
{
namespace raw_image_local
{
bool Alive(Object* o) { return Object::op_Implicit(o); }
} // namespace raw_image_local
} // namespace

void RawImage::Ctor()
{
    // Set before the base constructor runs, as managed field initialisers are; the value shows the
    // whole texture.
    m_UVRect = Rect{0, 0, 1, 1};
    MaskableGraphic::Ctor();
    set_useLegacyMeshGeneration(false);
}

void RawImage::set_texture(Texture* value)
{
    if (Object::op_Equality(m_Texture, value))
        return;
    m_Texture = value;
    // The vertices depend on the texture too: its texel size scales the coordinates, and without a
    // texture there are none.
    SetVerticesDirty();
    SetMaterialDirty();
}

void RawImage::set_uvRect(Rect value)
{
    if (m_UVRect.x == value.x && m_UVRect.y == value.y && m_UVRect.width == value.width && m_UVRect.height == value.height)
        return;
    m_UVRect = value;
    // The material does not depend on this rectangle, so it is left alone.
    SetVerticesDirty();
}

Texture* RawImage::get_mainTexture()
{
    // The own texture comes first, then the material's, then the base class's default. A destroyed
    // texture counts as missing and falls through to the next.
    if (raw_image_local::Alive(m_Texture))
        return m_Texture;
    Material* m = get_material();
    if (raw_image_local::Alive(m) && raw_image_local::Alive(m->get_mainTexture()))
        return m->get_mainTexture();
    return Graphic::get_mainTexture();
}

void RawImage::SetNativeSize()
{
    Texture* tex = get_mainTexture();
    if (!raw_image_local::Alive(tex))
        return;
    // Only the shown part counts: a texture 256 wide with a uv width of 0.5 gives 128.
    const int32_t w = Mathf::RoundToInt(static_cast<float>(tex->get_width()) * m_UVRect.width);
    const int32_t h = Mathf::RoundToInt(static_cast<float>(tex->get_height()) * m_UVRect.height);
    RectTransform* rect = get_rectTransform();
    // With both anchors on one point, sizeDelta is the size itself; with spread anchors it would
    // be added to the span between them.
    rect->set_anchorMax(rect->get_anchorMin());
    rect->set_sizeDelta(Vector2{static_cast<float>(w), static_cast<float>(h)});
}

void RawImage::OnPopulateMesh(VertexHelper* vh)
{
    Texture* tex = get_mainTexture();
    // Cleared before the texture test, so a graphic without a texture ends with an empty mesh.
    vh->Clear();
    if (!raw_image_local::Alive(tex))
        return;
    const Rect r = GetPixelSnappedRect();
    // Left, bottom, right, top: below, z and w stand for the right and top edges.
    const Vector4 v{r.x, r.y, r.x + r.width, r.y + r.height};
    const Vector2 texel = tex->get_texelSize();
    // Equals 1 when the texel size is one over the width, as in 256 * (1 / 256); otherwise it
    // corrects the coordinates by the ratio of the two.
    const float scaleX = static_cast<float>(tex->get_width()) * texel.x;
    const float scaleY = static_cast<float>(tex->get_height()) * texel.y;
    const Color32 color32 = ToColor32(get_color());
    const Rect uv = m_UVRect;
    const float xMin = uv.x, yMin = uv.y, xMax = uv.x + uv.width, yMax = uv.y + uv.height;
    // Bottom left, top left, top right, bottom right, which are the indices 0 to 3 used below.
    // Coordinates outside 0 to 1 are passed on unclamped.
    vh->AddVertSimple(Vector3{v.x, v.y, 0}, color32, Vector2{xMin * scaleX, yMin * scaleY});
    vh->AddVertSimple(Vector3{v.x, v.w, 0}, color32, Vector2{xMin * scaleX, yMax * scaleY});
    vh->AddVertSimple(Vector3{v.z, v.w, 0}, color32, Vector2{xMax * scaleX, yMax * scaleY});
    vh->AddVertSimple(Vector3{v.z, v.y, 0}, color32, Vector2{xMax * scaleX, yMin * scaleY});
    // Both triangles share the diagonal from 0 to 2 and run the same way round, so they face the
    // same side.
    vh->AddTriangle(0, 1, 2);
    vh->AddTriangle(2, 3, 0);
}

void RegisterRawImageClass(XentraImage* image)
{
    XentraClassBuilder<RawImage, MaskableGraphic> b(image, "VelmoEngine.UI", "RawImage");
    ComponentMenu(b, "UI/Raw Image", 12);
    b.Field("m_Texture", &RawImage::m_Texture, kXentraFieldPrivate);
    // Must directly follow the field it applies to, since it does not name it.
    Stored(b, {"m_Tex"});
    b.Field("m_UVRect", &RawImage::m_UVRect, kXentraFieldPrivate);
    Stored(b);
    b.Constructor(&RawImage::Ctor)
        .Method("get_texture", &RawImage::get_texture)
        .Method("set_texture", &RawImage::set_texture)
        .Method("get_uvRect", &RawImage::get_uvRect)
        .Method("set_uvRect", &RawImage::set_uvRect)
        .VirtualMethod("get_mainTexture", &RawImage::get_mainTexture)
        .VirtualMethod("SetNativeSize", &RawImage::SetNativeSize)
        .VirtualMethod("OnPopulateMesh", &RawImage::OnPopulateMesh);
}
} // namespace UI
} // namespace VelmoEngine
