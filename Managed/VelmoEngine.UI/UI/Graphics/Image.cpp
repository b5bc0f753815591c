/*
 * Manages an image element's sprite and fill settings, and derives from them the texture,
 * material, preferred size and raycast answer. Nearly everything starts from get_activeSprite,
 * where a living override sprite wins over the assigned one. Setters compare first and mark the
 * graphic dirty only on a real change, which leads into the rebuild queue of Graphic. The alpha
 * hit test maps a screen point into the rect, then into the sprite, then into the texture, undoing
 * the way each image type stretches or repeats the sprite.
 */
#include "Managed/VelmoEngine.UI/UI/Graphics/Image.h"

#include <string>

#include "Managed/VelmoEngine.UI/UI/Core/ManagedInterfaces.h"
#include "Managed/VelmoEngine.UI/UI/Core/SetPropertyUtility.h"
#include "Managed/VelmoEngine.UI/UI/Core/StoredFields.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Events.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/RectTransform.h"
#include "Managed/VelmoEngine/Sprite.h"
#include "Managed/VelmoEngine/Texture.h"
#include "Managed/VelmoEngine/UIModule.h"
#include "Managed/VelmoEngine/UnhandledErrors.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace UI
{
namespace
{
// Static storage, which the collector scans.
Material* s_ETC1DefaultUI = nullptr;

namespace image_local
{
bool Alive(Object* o) { return Object::op_Implicit(o); }
} // namespace image_local

// Returns a reference, so MapCoordinate can change one axis in place; axis 0 is x and axis 1 is y.
float& Component2(Vector2& v, int i) { return i == 0 ? v.x : v.y; }
// For a border, index i is the near side of axis i and i + 2 the far side: 0 and 2 for x, 1 and 3
// for y.
float Component4(Vector4 v, int i) { return i == 0 ? v.x : i == 1 ? v.y : i == 2 ? v.z : v.w; }
float RectSize(Rect r, int i) { return i == 0 ? r.width : r.height; }
} // namespace

void Image::Ctor()
{
    m_Type = Type::Simple;
    m_PreserveAspect = false;
    m_FillCenter = true;
    m_FillMethod = FillMethod::Radial360;
    m_FillAmount = 1.0f;
    m_FillClockwise = true;
    m_FillOrigin = 0;
    m_AlphaHitTestMinimumThreshold = 0.0f;
    MaskableGraphic::Ctor();
    // Has to follow the base constructor, as Graphic::Ctor turns the legacy path on. With it off,
    // UpdateGeometry uses the vertex helper path.
    set_useLegacyMeshGeneration(false);
}

// The sprite affects preferred size, mesh and texture, so all three kinds of dirt are marked.
void Image::set_sprite(Sprite* value)
{
    if (SetPropertyUtility::SetClass(m_Sprite, value))
        SetAllDirty();
}

void Image::set_overrideSprite(Sprite* value)
{
    if (SetPropertyUtility::SetClass(m_OverrideSprite, value))
        SetAllDirty();
}

// An override that is no longer alive falls back to m_Sprite without the field being cleared.
Sprite* Image::get_activeSprite() { return image_local::Alive(m_OverrideSprite) ? m_OverrideSprite : m_Sprite; }

void Image::set_type(Type value)
{
    if (SetPropertyUtility::SetStruct(m_Type, value))
        SetVerticesDirty();
}

void Image::set_preserveAspect(bool value)
{
    if (SetPropertyUtility::SetStruct(m_PreserveAspect, value))
        SetVerticesDirty();
}

void Image::set_fillCenter(bool value)
{
    if (SetPropertyUtility::SetStruct(m_FillCenter, value))
        SetVerticesDirty();
}

void Image::set_fillMethod(FillMethod value)
{
    if (!SetPropertyUtility::SetStruct(m_FillMethod, value))
        return;
    SetVerticesDirty();
    // The valid origins depend on the method: OnAfterDeserialize allows 0 to 1 for the linear ones
    // and 0 to 3 for the others. Going back to 0 keeps the value valid for the new method.
    m_FillOrigin = 0;
}

void Image::set_fillAmount(float value)
{
    // Clamped before the comparison, so setting 1.5 on a full image compares 1 with 1 and queues
    // nothing.
    if (SetPropertyUtility::SetStruct(m_FillAmount, Mathf::Clamp01(value)))
        SetVerticesDirty();
}

void Image::set_fillClockwise(bool value)
{
    if (SetPropertyUtility::SetStruct(m_FillClockwise, value))
        SetVerticesDirty();
}

void Image::set_fillOrigin(int32_t value)
{
    if (SetPropertyUtility::SetStruct(m_FillOrigin, value))
        SetVerticesDirty();
}

// Cached like the default material in Graphic, and fetched again if it is no longer alive.
Material* Image::get_defaultETC1GraphicMaterial()
{
    if (!image_local::Alive(s_ETC1DefaultUI))
        s_ETC1DefaultUI = Canvas::GetETC1SupportedCanvasMaterial();
    return s_ETC1DefaultUI;
}

bool Image::get_hasBorder()
{
    Sprite* sprite = get_activeSprite();
    // Any non-zero side makes the squared length positive, so one comparison covers all four
    // borders.
    return image_local::Alive(sprite) && Vector4::SqrMagnitude(sprite->get_border()) > 0.0f;
}

// Sprite pixels per canvas unit, relative to the canvas reference; either side counts as 100 when
// its object is missing. A sprite at 200 on a canvas at 100 gives 2, so 400 sprite pixels cover
// 200 units.
float Image::get_pixelsPerUnit()
{
    Sprite* sprite = get_activeSprite();
    const float spritePixelsPerUnit = image_local::Alive(sprite) ? sprite->get_pixelsPerUnit() : 100.0f;
    Canvas* c = get_canvas();
    const float referencePixelsPerUnit = image_local::Alive(c) ? c->get_referencePixelsPerUnit() : 100.0f;
    return spritePixelsPerUnit / referencePixelsPerUnit;
}

// Looks for a texture in order: the active sprite's, the material's, then the shared white one.
Texture* Image::get_mainTexture()
{
    Sprite* sprite = get_activeSprite();
    if (image_local::Alive(sprite))
        return sprite->get_texture();
    Material* m = get_material();
    if (image_local::Alive(m) && image_local::Alive(m->get_mainTexture()))
        return m->get_mainTexture();
    return Graphic::get_mainTexture();
}

// An assigned material always wins. Otherwise a sprite that keeps its alpha in a separate texture
// needs the ETC1 material, and the rest use the default.
Material* Image::get_material()
{
    if (image_local::Alive(m_Material))
        return m_Material;
    Sprite* sprite = get_activeSprite();
    if (image_local::Alive(sprite) && image_local::Alive(sprite->get_associatedAlphaSplitTexture()))
        return get_defaultETC1GraphicMaterial();
    return get_defaultMaterial();
}

void Image::SetNativeSize()
{
    Sprite* sprite = get_activeSprite();
    if (!image_local::Alive(sprite))
        return;
    const Rect r = sprite->get_rect();
    const float ppu = get_pixelsPerUnit();
    RectTransform* rect = get_rectTransform();
    // Bringing the anchors together makes sizeDelta the full size of the rect instead of an amount
    // added to the anchor span.
    rect->set_anchorMax(rect->get_anchorMin());
    rect->set_sizeDelta(Vector2{r.width / ppu, r.height / ppu});
    SetAllDirty();
}

void Image::UpdateMaterial()
{
    Graphic::UpdateMaterial();
    Sprite* sprite = get_activeSprite();
    if (!image_local::Alive(sprite))
    {
        // Removes the alpha texture a former sprite may have left on the renderer.
        CanvasRendererOrRaise()->SetAlphaTexture(nullptr);
        return;
    }
    Texture2D* alphaTex = sprite->get_associatedAlphaSplitTexture();
    if (image_local::Alive(alphaTex))
        CanvasRendererOrRaise()->SetAlphaTexture(alphaTex);
}

// Loaded values bypass the setters, so the same limits are applied here. Origin 2 with Horizontal
// becomes 0, origin 3 with Radial360 stays, and a fill amount of 1.5 becomes 1.
void Image::OnAfterDeserialize()
{
    const bool linear = m_FillMethod == FillMethod::Horizontal || m_FillMethod == FillMethod::Vertical;
    if (m_FillOrigin < 0 || (m_FillOrigin > 1 && linear) || m_FillOrigin > 3)
        m_FillOrigin = 0;
    m_FillAmount = Mathf::Clamp(m_FillAmount, 0.0f, 1.0f);
}

// Serves both axes, 0 for width and 1 for height; without a sprite the image asks for no space.
float Image::PreferredSize(int axis)
{
    Sprite* sprite = get_activeSprite();
    if (!image_local::Alive(sprite))
        return 0;
    // Sliced and tiled images can stretch or repeat their middle, so they ask only for the
    // sprite's minimum size; the others ask for its full size.
    if (m_Type == Type::Sliced || m_Type == Type::Tiled)
    {
        Vector2 minSize = Sprites::DataUtility::GetMinSize(sprite);
        return Component2(minSize, axis) / get_pixelsPerUnit();
    }
    return RectSize(sprite->get_rect(), axis) / get_pixelsPerUnit();
}

float Image::get_preferredWidth() { return PreferredSize(0); }
float Image::get_preferredHeight() { return PreferredSize(1); }

// Accepts the point if the sprite's alpha there reaches the threshold. A threshold of 0 or less
// turns the test off, one above 1 can never be reached and refuses all points, and an image
// without a sprite accepts them.
bool Image::IsRaycastLocationValid(Vector2 screenPoint, Camera* eventCamera)
{
    const float threshold = m_AlphaHitTestMinimumThreshold;
    if (threshold <= 0)
        return true;
    if (threshold > 1)
        return false;
    Sprite* sprite = get_activeSprite();
    if (!image_local::Alive(sprite))
        return true;
    Vector2 local{};
    if (!RectTransformUtility::ScreenToLocalPointInRectangle(get_rectTransform(), screenPoint, eventCamera, &local))
        return false;
    const Rect rect = GetPixelSnappedRect();
    const Vector2 pivot = get_rectTransform()->get_pivot();
    // The local point is measured from the pivot; this moves the origin to the lower left corner.
    // With pivot 0.5 and width 200, x -100 becomes 0 and x 50 becomes 150.
    local.x += pivot.x * rect.width;
    local.y += pivot.y * rect.height;
    local = MapCoordinate(local, rect);
    const Rect spriteRect = sprite->get_textureRect();
    const Vector2 normalized{local.x / spriteRect.width, local.y / spriteRect.height};
    Texture2D* texture = sprite->get_texture();
    // A sprite without a living texture raises a null reference here, outside the try block, so it
    // is not treated as an unreadable texture.
    if (!image_local::Alive(texture))
        Generic::RaiseNullReceiver();
    // The sprite may fill only part of its texture, so the position is turned into a fraction of
    // the whole texture. With a sprite area at x 32, width 64, in a texture 256 wide, 0.5 gives 64
    // / 256 = 0.25.
    const float x = Mathf::Lerp(spriteRect.x, spriteRect.x + spriteRect.width, normalized.x) / static_cast<float>(texture->get_width());
    const float y = Mathf::Lerp(spriteRect.y, spriteRect.y + spriteRect.height, normalized.y) / static_cast<float>(texture->get_height());
    try
    {
        return texture->GetPixelBilinear(x, y).a >= threshold;
    }
    catch (XentraManagedException& raised)
    {
        XentraException* e = raised.Take();
        // Only engine exceptions are taken as an unreadable texture; anything else is raised again
        // unchanged.
        if (!xentra_object_isinst(e, XentraClassOf<VelmoException>::Get()))
            xentra_raise_exception(e);
        const std::string message = e->message ? std::string(xentra_string_to_utf8(e->message).c_str()) : std::string();
        const std::string text = "Using alphaHitTestMinimumThreshold greater than 0 on Image whose sprite texture cannot be read. " + message +
                                 " Also make sure to disable sprite packing for this sprite.";
        Debug::LogError(text.c_str(), this);
        // When the alpha cannot be read, the error is logged and the image stays clickable over
        // its whole rect.
        return true;
    }
}

// Converts a point in the drawn rect, measured from its lower left corner, into sprite pixels. The
// caller must have checked that there is an active sprite, as it is used here without a test.
Vector2 Image::MapCoordinate(Vector2 local, Rect rect)
{
    Sprite* sprite = get_activeSprite();
    const Rect spriteRect = sprite->get_rect();
    // These types stretch the sprite evenly, so scaling is enough: x 150 in a rect 200 wide maps
    // to 75 in a sprite 100 wide.
    if (m_Type == Type::Simple || m_Type == Type::Filled)
        return Vector2{local.x * spriteRect.width / rect.width, local.y * spriteRect.height / rect.height};
    const Vector4 border = sprite->get_border();
    // Borders come in sprite pixels and are divided into rect units, then fitted to the rect. The
    // unscaled border is still needed below for the sprite side of the mapping.
    const Vector4 adjustedBorder = GetFittedBorders(Vector4::op_Division(border, get_pixelsPerUnit()), rect);
    for (int i = 0; i < 2; ++i)
    {
        float& value = Component2(local, i);
        const float size = RectSize(rect, i);
        const float spriteSize = RectSize(spriteRect, i);
        // Inside the near border the value is kept. The examples below take a rect 200 wide, a
        // sprite 100 wide and borders that stay 10 on both sides.
        if (value <= Component4(adjustedBorder, i))
            continue;
        if (size - value <= Component4(adjustedBorder, i + 2))
        {
            // The far border is measured from the far edge: 195 lies 5 from the end and becomes
            // 195 - 100 = 95, also 5 from the end of the sprite.
            value -= size - spriteSize;
            continue;
        }
        if (m_Type == Type::Sliced)
        {
            // The stretched middle is mapped in proportion: 100 lies halfway between 10 and 190,
            // which gives 50, halfway between 10 and 90.
            const float lerp = Mathf::InverseLerp(Component4(adjustedBorder, i), size - Component4(adjustedBorder, i + 2), value);
            value = Mathf::Lerp(Component4(border, i), spriteSize - Component4(border, i + 2), lerp);
        }
        else
        {
            // The middle repeats, so the value wraps within one tile: 100 - 10 = 90, wrapped at 80
            // gives 10, and adding the border back gives 20.
            value -= Component4(adjustedBorder, i);
            value = Mathf::Repeat(value, spriteSize - Component4(border, i) - Component4(border, i + 2));
            value += Component4(border, i);
        }
    }
    return local;
}

// Publishes Image, its two nested enums and its members to the managed runtime under the names
// given here.
void RegisterImageClass(XentraImage* image)
{
    // One text serves both the getter and the setter of the old property name.
    const char* const kAlphaThresholdObsolete =
        "eventAlphaThreshold has been deprecated. Use eventMinimumAlphaThreshold instead (VelmoUpgradable) -> alphaHitTestMinimumThreshold";
    const char* const ns = "VelmoEngine.UI";
    XentraClassBuilder<Image, MaskableGraphic> b(image, ns, "Image");
    ComponentMenu(b, "UI/Image", 11);
    b.Implements(XentraClassOf<ISerializationCallbackReceiver>::Get())
        .Implements(InterfaceClassOf<ILayoutElement>())
        .Implements(InterfaceClassOf<ICanvasRaycastFilter>());
    XentraClassBuilder<Image::Type>(image, ns, "Type")
        .NestedIn(b)
        .Value("Simple", Image::Type::Simple)
        .Value("Sliced", Image::Type::Sliced)
        .Value("Tiled", Image::Type::Tiled)
        .Value("Filled", Image::Type::Filled);
    XentraClassBuilder<Image::FillMethod>(image, ns, "FillMethod")
        .NestedIn(b)
        .Value("Horizontal", Image::FillMethod::Horizontal)
        .Value("Vertical", Image::FillMethod::Vertical)
        .Value("Radial90", Image::FillMethod::Radial90)
        .Value("Radial180", Image::FillMethod::Radial180)
        .Value("Radial360", Image::FillMethod::Radial360);
    b.Field("m_Sprite", &Image::m_Sprite, kXentraFieldPrivate);
    Stored(b, {"m_Frame"});
    // m_Type comes last in this chain so that the Stored call after it applies to m_Type; the
    // override sprite is not serialized and gets none.
    b.Field("m_OverrideSprite", &Image::m_OverrideSprite, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("m_Type", &Image::m_Type, kXentraFieldPrivate);
    Stored(b);
    b.Field("m_PreserveAspect", &Image::m_PreserveAspect, kXentraFieldPrivate);
    Stored(b);
    b.Field("m_FillCenter", &Image::m_FillCenter, kXentraFieldPrivate);
    Stored(b);
    b.Field("m_FillMethod", &Image::m_FillMethod, kXentraFieldPrivate);
    Stored(b);
    b.Field("m_FillAmount", &Image::m_FillAmount, kXentraFieldPrivate);
    Stored(b);
    // Belongs to m_FillAmount, the field added last, and matches the limits in set_fillAmount and
    // OnAfterDeserialize.
    ValueRange(b, 0, 1);
    b.Field("m_FillClockwise", &Image::m_FillClockwise, kXentraFieldPrivate);
    Stored(b);
    b.Field("m_FillOrigin", &Image::m_FillOrigin, kXentraFieldPrivate);
    Stored(b);
    // The threshold is not serialized, so a loaded image starts from the 0 set in Ctor, with the
    // alpha test off. Further down, AddQuad and RadialCut are each published twice under one name
    // for two C++ methods with different parameters.
    b.Field("m_AlphaHitTestMinimumThreshold", &Image::m_AlphaHitTestMinimumThreshold, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Constructor(&Image::Ctor)
        .Method("get_sprite", &Image::get_sprite)
        .Method("set_sprite", &Image::set_sprite)
        .Method("get_overrideSprite", &Image::get_overrideSprite)
        .Method("set_overrideSprite", &Image::set_overrideSprite)
        .Method("get_activeSprite", &Image::get_activeSprite, kXentraMethodPrivate)
        .Method("get_type", &Image::get_type)
        .Method("set_type", &Image::set_type)
        .Method("get_preserveAspect", &Image::get_preserveAspect)
        .Method("set_preserveAspect", &Image::set_preserveAspect)
        .Method("get_fillCenter", &Image::get_fillCenter)
        .Method("set_fillCenter", &Image::set_fillCenter)
        .Method("get_fillMethod", &Image::get_fillMethod)
        .Method("set_fillMethod", &Image::set_fillMethod)
        .Method("get_fillAmount", &Image::get_fillAmount)
        .Method("set_fillAmount", &Image::set_fillAmount)
        .Method("get_fillClockwise", &Image::get_fillClockwise)
        .Method("set_fillClockwise", &Image::set_fillClockwise)
        .Method("get_fillOrigin", &Image::get_fillOrigin)
        .Method("set_fillOrigin", &Image::set_fillOrigin)
        .Method("get_eventAlphaThreshold", &Image::get_eventAlphaThreshold)
        .MethodAttribute(XentraClassOf<XentraObsoleteAttribute>::Get(), NewObsolete(kAlphaThresholdObsolete, false))
        .Method("set_eventAlphaThreshold", &Image::set_eventAlphaThreshold)
        .MethodAttribute(XentraClassOf<XentraObsoleteAttribute>::Get(), NewObsolete(kAlphaThresholdObsolete, false))
        .Method("get_alphaHitTestMinimumThreshold", &Image::get_alphaHitTestMinimumThreshold)
        .Method("set_alphaHitTestMinimumThreshold", &Image::set_alphaHitTestMinimumThreshold)
        .Method("get_defaultETC1GraphicMaterial", &Image::get_defaultETC1GraphicMaterial)
        .Method("get_hasBorder", &Image::get_hasBorder)
        .Method("get_pixelsPerUnit", &Image::get_pixelsPerUnit)
        .VirtualMethod("get_mainTexture", &Image::get_mainTexture)
        .VirtualMethod("get_material", &Image::get_material)
        .VirtualMethod("SetNativeSize", &Image::SetNativeSize)
        .VirtualMethod("UpdateMaterial", &Image::UpdateMaterial)
        .VirtualMethod("OnPopulateMesh", &Image::OnPopulateMesh)
        .VirtualMethod("OnBeforeSerialize", &Image::OnBeforeSerialize)
        .VirtualMethod("OnAfterDeserialize", &Image::OnAfterDeserialize)
        .VirtualMethod("CalculateLayoutInputHorizontal", &Image::CalculateLayoutInputHorizontal)
        .VirtualMethod("CalculateLayoutInputVertical", &Image::CalculateLayoutInputVertical)
        .VirtualMethod("get_minWidth", &Image::get_minWidth)
        .VirtualMethod("get_preferredWidth", &Image::get_preferredWidth)
        .VirtualMethod("get_flexibleWidth", &Image::get_flexibleWidth)
        .VirtualMethod("get_minHeight", &Image::get_minHeight)
        .VirtualMethod("get_preferredHeight", &Image::get_preferredHeight)
        .VirtualMethod("get_flexibleHeight", &Image::get_flexibleHeight)
        .VirtualMethod("get_layoutPriority", &Image::get_layoutPriority)
        .VirtualMethod("IsRaycastLocationValid", &Image::IsRaycastLocationValid)
        .Method("MapCoordinate", &Image::MapCoordinate, kXentraMethodPrivate)
        .Method("GetDrawingDimensions", &Image::GetDrawingDimensions, kXentraMethodPrivate)
        .Method("GetFittedBorders", &Image::GetFittedBorders, kXentraMethodPrivate)
        .Method("GenerateSimpleSprite", &Image::GenerateSimpleSprite, kXentraMethodPrivate)
        .Method("GenerateSlicedSprite", &Image::GenerateSlicedSprite, kXentraMethodPrivate)
        .Method("GenerateTiledSprite", &Image::GenerateTiledSprite, kXentraMethodPrivate)
        .Method("GenerateFilledSprite", &Image::GenerateFilledSprite, kXentraMethodPrivate)
        .Method("AddQuad", &Image::AddQuadArrays, kXentraMethodPrivate | kXentraMethodStatic)
        .Method("AddQuad", &Image::AddQuad, kXentraMethodPrivate | kXentraMethodStatic)
        .Method("RadialCut", &Image::RadialCut, kXentraMethodPrivate | kXentraMethodStatic)
        .Method("RadialCut", &Image::RadialCutPoints, kXentraMethodPrivate | kXentraMethodStatic);
}
} // namespace UI
} // namespace VelmoEngine
