/*
 * Draws one styled GUI element: the background first, then the text, then the image on top.
 * DrawStyle fixes the rectangle, picks a look with ChooseState, builds the text mesh to learn its
 * size, and lets LayoutContent place text and image before anything but the background is drawn.
 * Clipping works through a small texture whose matrix on the device is set from the visible
 * rectangle and narrowed for overflowing content. The two clip materials and that texture are
 * created on first use and cached with their instance ids, so a destroyed one is noticed and made
 * again.
 */
#include "Runtime/IMGUI/GUIStyleDrawing.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Callbacks/ModuleInterfaces.h"
#include "Runtime/Camera/GUITexture.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Drawing/DrawUtil.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/MaterialTextures.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/TextRenderingModule.h"

using TextRendering::Font;

namespace
{
// Held as an instance id, not a pointer, and resolved at each use; 0 means no default font is set.
int32_t s_GUIDefaultFont = 0;
// A cached object with the id it had when made: the id is what tells whether
// the object still lives, since the pointer may be to a destroyed one.
template<class T>
struct CachedObject
{
    T* object = nullptr;
    int32_t id = 0;

    T* Live() const { return object && id != 0 && IsStillRegistered(id, object) ? object : nullptr; }
    void Keep(T* value)
    {
        object = value;
        id = value ? value->GetInstanceID() : 0;
    }
};
CachedObject<Material> s_ClipMaterial;
CachedObject<Material> s_ClipTextMaterial;
CachedObject<Texture2D> s_ClipTexture;
// The 8-bit alpha texture format.
const int kAlpha8TextureFormat = 1;

template<class T>
T* Resolve(int32_t instanceID)
{
    // Id 0, an id that resolves to nothing and an object of another type all give null, so callers
    // need a single test.
    return instanceID != 0 ? dynamic_pptr_cast<T>(DereferenceInstanceID(instanceID)) : nullptr;
}

bool Usable(const GUIStyle& style, int index)
{
    // A state counts only if its background texture resolves; a text colour alone does not make it
    // eligible.
    return Resolve<Texture2D>(style.m_States[index].m_Background) != nullptr;
}

// The GUI layer's snapping: x and y rounded, the far edges rounded, the
// size taken between the rounded edges.
Rectf SnapRect(const Rectf& r)
{
    // Rounding the edges rather than the size keeps touching rectangles touching. With x 10.4 and
    // width 20.4 the edges are 10 and 31, so the width is 21; a neighbour that starts at 30.8 also
    // snaps to 31, leaving no gap.
    const float x = std::floor(r.x + 0.5f), y = std::floor(r.y + 0.5f);
    const float right = std::floor(r.x + r.width + 0.5f), bottom = std::floor(r.y + r.height + 0.5f);
    return Rectf(x, y, right - x, bottom - y);
}

ColorRGBA32 ToRGBA32(const ColorRGBAf& c)
{
    // Clamping comes before the conversion because a float outside the byte's range must not be
    // cast. Adding 0.5 rounds to nearest: 0.5 gives 127.5, then 128.
    auto byte = [](float v) { return static_cast<uint8_t>(std::max(0.0f, std::min(1.0f, v)) * 255.0f + 0.5f); };
    return ColorRGBA32(byte(c.r), byte(c.g), byte(c.b), byte(c.a));
}

ColorRGBAf Multiply(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return ColorRGBAf(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a);
}

// Scale of an image of (iw, ih) fitted beside text into rect (position 0).
float SideImageScale(const Rectf& rect, float iw, float ih, float tw)
{
    // The text keeps its full width and the image takes what is left, never enlarged. For a 100 by
    // 20 rect, a 40 by 40 image and text 70 wide, the limits are 0.5 and 0.75, so the scale is
    // 0.5. Text wider than the rect makes the second limit negative, and the clamp shrinks the
    // image to nothing. Both image sizes must be above zero, as they are divisors.
    return std::max(0.0f, std::min(1.0f, std::min(rect.height / ih, (rect.width - tw) / iw)));
}

Material* MakeClipMaterial(CachedObject<Material>& cache, const char* shaderName)
{
    if (Material* live = cache.Live())
        return live;
    // The stale entry is dropped before the shader lookup, so a failed lookup leaves the cache
    // empty and the next call tries again.
    cache.Keep(nullptr);
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper ? mapper->FindShader(core::string(shaderName)) : nullptr;
    if (shader == nullptr)
        return nullptr;
    cache.Keep(Material::CreateMaterial(shader, 61));
    // Called for its side effect: it makes sure the clip texture exists once there is a material
    // that samples it. The returned pointer is not needed here.
    GetGUIClipTexture();
    return cache.object;
}

// Holds references to the caller's style, state and content, so a request must not outlive the
// call it is made for.
struct TextMeshRequest
{
    const GUIStyle& style;
    const DisplayGUIState& state;
    const GUIContent& content;
    ColorRGBAf colour;
};

// Returns null when there is no text module; DrawStyle then lays the element out with a text size
// of zero.
TextRendering::CachedTextMesh* StyleTextMesh(const TextMeshRequest& request, const Rectf& contentRect)
{
    TextRendering::ITextRendering* text = GetTextRenderingInterface();
    if (text == nullptr)
        return nullptr;
    const GUIStyle& style = request.style;
    const Rectf rect = SnapRect(contentRect);
    float wrapWidth = 0.0f;
    if (style.m_WordWrap)
    {
        // Wrapping has to be decided before the text width is known, so the image is scaled here
        // against the whole rect, not against the space beside the text. For a 200 by 20 rect and
        // a 64 by 32 image the scale is 0.625, the image takes 40 and the text wraps at 160.
        // Without word wrap the width stays 0.
        wrapWidth = rect.width;
        Texture* image = Resolve<Texture>(request.content.image);
        if (style.m_ImagePosition == kGUIImageLeft && image && image->GetWidth() > 0 && image->GetHeight() > 0)
        {
            const float iw = static_cast<float>(image->GetWidth()), ih = static_cast<float>(image->GetHeight());
            const float s = std::max(0.0f, std::min(1.0f, std::min(rect.height / ih, rect.width / iw)));
            wrapWidth -= std::floor(iw * s + 0.5f);
        }
    }
    const std::u16string& s = request.content.text;
    // The display's pixel density and the scale of the GUI matrix multiply: 2 pixels per point
    // under a matrix scale of 1.5 asks for text at 3.
    const float ppp = request.state.pixelsPerPoint * request.state.clipStack.GetMatrixScale();
    return text->GetTextMesh(reinterpret_cast<const uint16_t*>(s.data()), static_cast<int>(s.size()), GetStyleFont(style),
                             style.m_Alignment, 3, style.m_RichText, true, ToRGBA32(request.colour), wrapWidth, 16.0f, 1.0f, ppp,
                             style.m_FontSize, style.m_FontStyle);
}

void DrawTextMesh(const GUIStyle& style, const Rectf& textRect, TextRendering::CachedTextMesh& mesh)
{
    Material* material = GetClipTextMaterial();
    GfxDevice* device = GetGfxDeviceUnchecked();
    Font* font = GetStyleFont(style);
    if (material == nullptr || device == nullptr || mesh.mesh == nullptr)
        return;
    material->UnshareMaterialData();
    material->SetColor(FastPropertyName("_Color").index, ColorRGBAf(1, 1, 1, 1));
    material->SetTexture(FastPropertyName("_MainTex").index, font ? font->GetFontTexture() : nullptr);
    // Both matrices are device state shared with other drawing. They are saved here, after the
    // last early return, so every path that changes them also reaches the restoring calls at the
    // end.
    const Matrix4x4f world = device->GetWorldMatrix();
    const Matrix4x4f view = device->GetViewMatrix();
    const Vector2f anchor = TextRendering::GetCachedMeshAnchorPoint(mesh, textRect);
    Matrix4x4f translation;
    // The anchor is rounded to whole units, so the mesh is not shifted by a fraction.
    translation.SetTranslate(Vector3f(std::floor(anchor.x + 0.5f), std::floor(anchor.y + 0.5f), 0.0f));
    device->SetViewMatrix(translation);
    device->SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    Shader* shader = material->GetShader();
    ShaderLabShader* runtime = shader ? shader->GetShaderLabShader() : nullptr;
    ShaderPassContext local;
    ShaderPassContext* global = GetGlobalPassContextPtr();
    ShaderPassContext& context = global ? *global : local;
    // Without a runtime shader the loop draws nothing, yet control still passes through the
    // restore below.
    for (int p = 0; runtime && p < material->GetPassCount(); ++p)
    {
        // A result of -1 means the pass supplies no channels to draw with, so only that pass is
        // skipped.
        const int32_t channels = material->SetPass(p, context, runtime->m_ActiveSubShader);
        if (channels != -1)
            DrawMeshNow(static_cast<uint32_t>(channels), *mesh.mesh, Matrix4x4f(Matrix4x4f::kIdentity), -1);
    }
    device->SetViewMatrix(view);
    device->SetWorldMatrix(world);
}
} // namespace

// Works by overwriting: hover is chosen first, focus replaces it, and active replaces both, so the
// order of the tests is the priority. Candidates without a background are passed over; a focused
// control whose style has no focus background therefore shows the hover one, even when the pointer
// is elsewhere.
int ChooseState(const GUIStyle& style, const DisplayGUIState& state, bool hover, bool active, bool on, bool focus)
{
    const int base = on ? kGUIStateOnNormal : kGUIStateNormal;
    // Relies on hover, active and focus following normal in that order, in the plain group and in
    // the "on" group alike.
    const int hoverState = base + 1, activeState = base + 2, focusState = base + 3;
    int chosen = -1;
    if (hover && Usable(style, hoverState))
        chosen = hoverState;
    if (focus)
    {
        if (Usable(style, focusState))
            chosen = focusState;
        else if (Usable(style, hoverState))
            chosen = hoverState;
    }
    // Active needs hover as well, so a pressed control loses its pressed look while the pointer is
    // off it.
    if (hover && active && Usable(style, activeState))
        chosen = activeState;
    if (!on)
        return state.enabled == 0 || chosen < 0 || !Usable(style, chosen) ? kGUIStateNormal : chosen;
    // The "on" group falls back in two steps, first to its own normal state and then to the plain
    // one. A disabled toggle that is on shows the "on" normal background if it has one, otherwise
    // state kGUIStateNormal, which is returned even without a background.
    if (state.enabled == 0 || chosen < 0 || !Usable(style, chosen))
        chosen = kGUIStateOnNormal;
    return Usable(style, chosen) ? chosen : kGUIStateNormal;
}

// Pure geometry: it touches neither the device nor the style. For a 100 by 20 rect at the origin
// with a 40 by 40 image left of 30 by 10 text and alignment 4, the image shrinks to 20 by 20, the
// total is 50 by 20 and the content starts at x 25; the image lands at (25, 0) and the text at
// (46, 5).
GUIContentLayout LayoutContent(const Rectf& R, Vector2f imageSize, Vector2f textSize, int imagePosition, int alignment,
                               const Vector2f& contentOffset)
{
    GUIContentLayout out = {Rectf(0, 0, 0, 0), Rectf(0, 0, 0, 0), Vector2f(0, 0)};
    float iw = imageSize.x, ih = imageSize.y;
    const float tw = textSize.x, th = textSize.y;
    // An image with a zero side skips the scaling, which would otherwise divide by zero.
    if (iw > 0 && ih > 0)
    {
        float s = 1.0f;
        if (imagePosition == kGUIImageLeft)
            s = SideImageScale(R, iw, ih, tw);
        else if (imagePosition == kGUIImageAbove)
            s = std::max(0.0f, std::min(1.0f, std::min(R.width / iw, (R.height - th) / ih)));
        else if (imagePosition == kGUIImageOnly)
            s = std::min(1.0f, std::min(R.height / ih, R.width / iw));
        // The scaled size is rounded before the totals are formed, so alignment works with the
        // size that is really drawn.
        iw = std::floor(iw * s + 0.5f);
        ih = std::floor(ih * s + 0.5f);
    }
    Vector2f total;
    switch (imagePosition)
    {
        case kGUIImageLeft: total = Vector2f(iw + tw, std::max(ih, th)); break;
        case kGUIImageAbove: total = Vector2f(std::max(iw, tw), ih + th); break;
        case kGUIImageOnly: total = Vector2f(iw, ih); break;
        case kGUITextOnly: total = Vector2f(tw, th); break;
        // An unknown image position returns the zeroed layout, whose zero widths make DrawStyle
        // draw neither text nor image.
        default: return out;
    }
    out.totalSize = total;
    // The tables read the alignment as three rows of three, left to right and top to bottom.
    // Alignment 5 gives 1 and 0.5: right edge, middle height. A value outside 0 to 8 is treated as
    // top left.
    static const float kHorizontal[9] = {0, 0.5f, 1, 0, 0.5f, 1, 0, 0.5f, 1};
    static const float kVertical[9] = {0, 0, 0, 0.5f, 0.5f, 0.5f, 1, 1, 1};
    const bool known = alignment >= 0 && alignment < 9;
    const float h = known ? kHorizontal[alignment] : 0.0f, v = known ? kVertical[alignment] : 0.0f;
    // The factor multiplies the free space, which may be negative. Centred content 120 wide in a
    // rect 100 wide starts 10 to the left and so overflows equally on both sides.
    const float ox = contentOffset.x + R.x + h * (R.width - total.x);
    const float oy = contentOffset.y + R.y + v * (R.height - total.y);
    if (imagePosition == kGUIImageLeft)
    {
        if (iw > 0)
            out.imageRect = Rectf(ox, oy + (total.y - ih) / 2, iw, ih);
        if (tw > 0)
            out.textRect = Rectf(iw > 0 ? ox + iw + 1 : ox, oy + (total.y - th) / 2, tw, th);
    }
    else if (imagePosition == kGUIImageAbove || imagePosition == kGUIImageOnly)
    {
        // For an image alone the total width equals the image width, so the centring term is zero
        // and only the rounding of x remains.
        out.imageRect = Rectf(std::floor(ox + (total.x - iw) / 2 + 0.5f), oy, iw, ih);
        if (imagePosition == kGUIImageAbove)
            out.textRect = Rectf(ox + (total.x - tw) / 2, oy + ih, tw, th);
    }
    else
        out.textRect = Rectf(ox, oy, tw, th);
    return out;
}

void DrawStyle(const GUIStyle& style, DisplayGUIState& S, const Rectf& given, const GUIContent& content, bool isHover,
               bool isActive, bool on, bool hasKeyboardFocus)
{
    Rectf rect = given;
    // A fixed size of 0 means none; otherwise it replaces the caller's size, and this happens
    // before snapping so that the final edges are whole.
    if (style.m_FixedWidth != 0.0f)
        rect.width = style.m_FixedWidth;
    if (style.m_FixedHeight != 0.0f)
        rect.height = style.m_FixedHeight;
    rect = SnapRect(rect);
    // Since ChooseState accepts active only together with hover, switching hover off in the shared
    // state suppresses the pressed look too.
    const bool hover = isHover && S.shared && S.shared->hoverAllowed;
    const int chosen = ChooseState(style, S, hover, isActive, on, hasKeyboardFocus);
    const float alphaScale = S.enabled == 0 ? 0.5f : 1.0f;
    const Rectf& visible = S.clipStack.GetVisibleRect();

    // Set before the first draw, because the clip matrix on the device may still belong to an
    // earlier rectangle.
    GUIClipStack::SetDeviceClipTextureMatrix(visible);
    if (Texture2D* background = Resolve<Texture2D>(style.m_States[chosen].m_Background))
    {
        ColorRGBAf colour = Multiply(S.color, S.backgroundColor);
        colour.a *= alphaScale;
        const RectOffset& over = style.m_Offsets[kGUIOffsetOverflow];
        const RectOffset& border = style.m_Offsets[kGUIOffsetBorder];
        // Overflow enlarges the background alone. With a left overflow of 4 it starts 4 units
        // further left, while padding and content are still measured from the unexpanded rect.
        const Rectf grown(rect.x - over.left, rect.y - over.top, rect.width + over.left + over.right,
                          rect.height + over.top + over.bottom);
        DrawGUITexture(grown, background, border.left, border.right, border.top, border.bottom, ToRGBA32(colour), GetClipMaterial(),
                       1.0f, -1);
    }

    // The image is tinted with A and the text with T, which adds the state's text colour. The
    // background colour of the GUI state affects neither.
    ColorRGBAf A = Multiply(S.color, S.contentColor);
    A.a *= alphaScale;
    // T takes A's halved alpha when the GUI is disabled.
    const ColorRGBAf T = Multiply(style.m_States[chosen].m_TextColor, A);
    const RectOffset& pad = style.m_Offsets[kGUIOffsetPadding];
    const Rectf contentRect(rect.x + pad.left, rect.y + pad.top, rect.width - pad.left - pad.right, rect.height - pad.top - pad.bottom);

    TextRendering::CachedTextMesh* mesh = nullptr;
    Vector2f textSize(0, 0);
    if (style.m_ImagePosition != kGUIImageOnly && !content.text.empty())
    {
        // The mesh is built ahead of the layout because its rectangle is the only source of the
        // text size.
        mesh = StyleTextMesh(TextMeshRequest{style, S, content, T}, contentRect);
        if (mesh)
            textSize = Vector2f(mesh->rect.width, mesh->rect.height);
    }
    Texture* image = style.m_ImagePosition != kGUITextOnly ? Resolve<Texture>(content.image) : nullptr;
    const Vector2f imageSize = image ? Vector2f(static_cast<float>(image->GetWidth()), static_cast<float>(image->GetHeight()))
                                     : Vector2f(0, 0);
    const Vector2f offset(style.m_ContentOffset[0], style.m_ContentOffset[1]);
    GUIContentLayout layout = LayoutContent(contentRect, imageSize, textSize, style.m_ImagePosition, style.m_Alignment, offset);
    layout.textRect = SnapRect(layout.textRect);

    bool clipped = false;
    // Clipping to the content rect is set up only when the content exceeds it in some direction;
    // content that fits stays under the visible rectangle set above.
    if (style.m_TextClipping != 0 && (contentRect.width < layout.totalSize.x || contentRect.height < layout.totalSize.y))
    {
        const float x0 = contentRect.x + offset.x + style.offsetPair[0], y0 = contentRect.y + offset.y + style.offsetPair[1];
        const float left = std::max(x0, visible.x), top = std::max(y0, visible.y);
        const float right = std::min(x0 + contentRect.width, visible.x + visible.width);
        const float bottom = std::min(y0 + contentRect.height, visible.y + visible.height);
        // The intersection is clamped at zero, so rectangles that do not meet give an empty clip
        // and not a negative size.
        const Rectf clip(left, top, std::max(0.0f, right - left), std::max(0.0f, bottom - top));
        // Leaving here is possible without restoring anything: the device still has the visible
        // rectangle, and the background is already drawn.
        if (clip.width <= 0.0f || clip.height <= 0.0f)
            return;
        GUIClipStack::SetDeviceClipTextureMatrix(clip);
        clipped = true;
    }
    if (mesh && layout.textRect.width != 0.0f)
        DrawTextMesh(style, layout.textRect, *mesh);
    if (image && layout.imageRect.width != 0.0f)
        DrawGUITexture(layout.imageRect, image, 0, 0, 0, 0, ToRGBA32(A), GetClipMaterial(), 1.0f, -1);
    // Puts the wider clip back so that the narrowed one does not carry over to whatever is drawn
    // next.
    if (clipped)
        GUIClipStack::SetDeviceClipTextureMatrix(visible);
}

// Tries the style's own font, then the default set by id, then the built-in one. The result can
// still be null, which DrawTextMesh allows for by setting a null texture.
Font* GetStyleFont(const GUIStyle& style)
{
    if (Font* font = Resolve<Font>(style.m_Font))
        return font;
    if (Font* font = Resolve<Font>(s_GUIDefaultFont))
        return font;
    return LoadDefaultFont();
}

Font* LoadDefaultFont()
{
    Font* font = TextRendering::GetBuiltinDefaultFont();
    if (font == nullptr)
        LogString("Couldn't load default font or font material!");
    return font;
}

void SetGUIDefaultFont(int32_t instanceID)
{
    s_GUIDefaultFont = instanceID;
}

int32_t GetGUIDefaultFont()
{
    return s_GUIDefaultFont;
}

Material* GetClipMaterial()
{
    return MakeClipMaterial(s_ClipMaterial, "Hidden/Internal-GUITextureClip");
}

Material* GetClipTextMaterial()
{
    return MakeClipMaterial(s_ClipTextMaterial, "Hidden/Internal-GUITextureClipText");
}

Texture2D* GetGUIClipTexture()
{
    if (Texture2D* live = s_ClipTexture.Live())
        return live;
    // Cleared first so that a failed creation below leaves no stale pointer and the next call
    // starts again.
    s_ClipTexture.Keep(nullptr);
    Texture2D* texture = static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->SetName("VelmoGUIClip");
    texture->SetHideFlags(61);
    texture->SetIsReadable(true);
    const int size = 16;
    if (!texture->InitTexture(size, size, kAlpha8TextureFormat, 0, 1, -1, 0))
    {
        DestroyObject(texture);
        return nullptr;
    }
    // Writes 255 inside and 0 along the one-texel border: of the 16 by 16 texels, the inner 14 by
    // 14 are opaque. As sampling is clamped, coordinates beyond the texture repeat the border and
    // read 0, which is what hides pixels outside the clip rectangle. Filling the border would end
    // that.
    if (SharedTextureData* data = texture->GetTextureData())
        if (uint8_t* texels = GetSharedTextureLevel(*data, 0, 0))
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    texels[y * size + x] = x != 0 && y != 0 && x != size - 1 && y != size - 1 ? 255 : 0;
    texture->SetFilterMode(0);
    texture->SetWrapMode(1);
    texture->Apply(false, false);
    // Point filtering and clamping reach the uploaded texture.
    texture->ApplySettings();
    // Cached only once it is filled and uploaded, so Live does not hand out a half-built texture.
    s_ClipTexture.Keep(texture);
    if (ShaderPassContext* context = GetGlobalPassContextPtr())
    {
        // The sampling info is read after the upload and the settings, so it describes the
        // finished texture. It goes into the global pass context and not into either clip
        // material.
        TextureSamplingInfo info;
        GetTextureSamplingInfo(*texture, info);
        context->properties.SetTexture(TexturePropertyName(FastPropertyName("_GUIClipTexture").index), &info);
    }
    return texture;
}

void ForgetGUIStyleResources()
{
    // Only the cached references are dropped; the objects themselves are not destroyed here. The
    // next request builds new ones, and with the font id at 0 GetStyleFont goes from the style's
    // font straight to the built-in one.
    s_ClipMaterial.Keep(nullptr);
    s_ClipTextMaterial.Keep(nullptr);
    s_ClipTexture.Keep(nullptr);
    s_GUIDefaultFont = 0;
}
