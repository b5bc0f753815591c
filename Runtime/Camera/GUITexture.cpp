/*
 * Draws a texture into a screen rectangle as one quad, or as a three-by-three grid when borders
 * are given. The shorter DrawGUITexture overloads fill in defaults and pass on to the full one.
 * That one writes pixel-snapped vertices to a dynamic chunk, sets the rectangle, corner radii and
 * border widths on the material, then draws the chunk once for each chosen pass. The materials and
 * the vertex format are file-wide and made when first needed, so a draw needs no earlier set-up
 * call.
 */
#include "Runtime/Camera/GUITexture.h"

#include <algorithm>
#include <cmath>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Utilities/Word.h"

namespace
{
struct GUIVertex
{
    float x, y, z;
    ColorRGBA32 color;
    float u, v;
};
// Position 12, colour 4 and texture coordinates 8 bytes. This size is the stride asked of the
// chunk, and kGUIChannels must describe the same members, so change them together.
static_assert(sizeof(GUIVertex) == 24, "GUI vertices are 24 bytes");

const uint32_t kGUIChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
StaticMeshVertexFormat s_GUIFormat;

// Held by id: a material destroyed with the objects of a finished run is
// made again on the next use.
PPtr<Material> s_TextureMaterial;
PPtr<Material> s_RoundedRectMaterial;

struct GUIPropertyIDs
{
    int32_t mainTex = PropertyNameToID("_MainTex");
    int32_t rect = PropertyNameToID("_Rect");
    int32_t borderWidths = PropertyNameToID("_BorderWidths");
    int32_t cornerRadiuses = PropertyNameToID("_CornerRadiuses");
};
// A function static, so the names are looked up on first use and not during static initialisation.
const GUIPropertyIDs& Ids()
{
    static const GUIPropertyIDs s_Ids;
    return s_Ids;
}

// Does nothing while the held material is alive. Without a mapper or shader the holder stays as it
// is, and the next call tries again.
void MakeMaterial(PPtr<Material>& holder, const char* shaderName)
{
    if (holder.Dereference() != nullptr)
        return;
    ScriptMapper* mapper = GetScriptMapperPtr();
    if (Shader* shader = mapper ? mapper->FindShader(shaderName) : nullptr)
        holder = Material::CreateMaterial(shader, 61);
}

void MakeMaterials()
{
    MakeMaterial(s_TextureMaterial, "Hidden/Internal-GUITexture");
    MakeMaterial(s_RoundedRectMaterial, "Hidden/Internal-GUIRoundedRect");
}

MeshVertexFormat* GUIFormat()
{
    if (s_GUIFormat.format == nullptr)
    {
        VertexChannelsLayout layout = {};
        BuildChannelLayoutFromMask(kGUIChannels, GetDefaultChannelFormats(), layout.channels);
        s_GUIFormat.format = GetMeshVertexFormatManager().GetMeshVertexFormat(layout);
    }
    return s_GUIFormat.format;
}

bool IsPOT(int v)
{
    // v & (v - 1) clears the lowest set bit: 64 gives 0, while 96 leaves 64. The v > 0 test turns
    // away zero, which would otherwise pass.
    return v > 0 && (v & (v - 1)) == 0;
}

// The scale that maps the data part of a padded texture.
void TextureDataScale(const Texture& texture, float& sx, float& sy)
{
    sx = sy = 1.0f;
    const int w = texture.GetWidth();
    const int h = texture.GetHeight();
    if (texture.GetDimension() != kTexDim2D || (IsPOT(w) && IsPOT(h)) || texture.IsNonPowerOfTwoAllowed() ||
        texture.GetUsageMode() == 6)
        return;
    const int m = texture.HasMipMap() ? GetMasterTextureLimit() : 0;
    const int gw = std::max(texture.GetGPUWidth() >> m, 1);
    const int gh = std::max(texture.GetGPUHeight() >> m, 1);
    // Sizes are shifted down by the mip limit first, and the divisor is held at 1 or more so it
    // can't become zero. A 100 by 50 image in 128 by 64 storage gives 0.78125 on both axes.
    sx = static_cast<float>(w >> m) / static_cast<float>(gw);
    sy = static_cast<float>(h >> m) / static_cast<float>(gh);
}

float Clamp(float v, float lo, float hi)
{
    return std::min(std::max(v, lo), hi);
}
}

Vector2f SnapGUIPoint(const Vector2f& point)
{
    // Halves go up for either sign: 2.5 becomes 3 and -2.5 becomes -2, so snapping doesn't change
    // direction at the origin.
    return Vector2f(std::floor(point.x + 0.5f), std::floor(point.y + 0.5f));
}

Rectf SnapGUIRect(const Rectf& rect)
{
    const float left = std::floor(rect.x + 0.5f);
    const float top = std::floor(rect.y + 0.5f);
    const float right = std::floor(rect.x + rect.width + 0.5f);
    const float bottom = std::floor(rect.y + rect.height + 0.5f);
    return Rectf(left, top, right - left, bottom - top);
}

// Null when the material couldn't be made, so callers must check.
Material* GetGUITextureMaterial()
{
    MakeMaterials();
    return s_TextureMaterial.Dereference();
}

Material* GetGUIRoundedRectMaterial()
{
    MakeMaterials();
    return s_RoundedRectMaterial.Dereference();
}

void RegisterGUIVertexFormat()
{
    if (s_GUIFormat.channelMask == 0)
        RegisterStaticMeshVertexFormat(s_GUIFormat, kGUIChannels);
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int leftBorder, int rightBorder,
                    int topBorder, int bottomBorder, ColorRGBA32 color, float borderScale, const float borderWidths[4],
                    const float cornerRadiuses[4], Material* material, int pass)
{
    MakeMaterials();
    if (texture == nullptr)
    {
        ErrorString("DrawGUITexture: texture is null");
        return;
    }
    if (!HasGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    float texelX = 0.0f, texelY = 0.0f;
    texture->GetTexelSize(texelX, texelY);
    // Turns fractions of the source rectangle into texture coordinates; the factor is 1 when a
    // texel is exactly 1/width.
    const float su = texelX * static_cast<float>(texture->GetWidth());
    const float sv = texelY * static_cast<float>(texture->GetHeight());
    const Rectf snapped = SnapGUIRect(screenRect);
    const float L = snapped.x, T = snapped.y, R = snapped.x + snapped.width, B = snapped.y + snapped.height;
    const float uL = su * sourceRect.x, uR = su * (sourceRect.x + sourceRect.width);
    // Screen y grows downwards and v upwards, so the source's lower v goes with the bottom edge B.
    const float vB = sv * sourceRect.y, vT = sv * (sourceRect.y + sourceRect.height);

    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    const bool borders = leftBorder != 0 || rightBorder != 0 || topBorder != 0 || bottomBorder != 0;
    uint32_t vertexCount = 0, indexCount = 0;
    if (!borders)
    {
        if (!vbo.GetChunkShortIndices(sizeof(GUIVertex), 4, 6, kPrimitiveTriangles, chunk))
            return;
        GUIVertex* v = static_cast<GUIVertex*>(chunk.vertices);
        v[0] = GUIVertex{L, B, 0, color, uL, vB};
        v[1] = GUIVertex{R, B, 0, color, uR, vB};
        v[2] = GUIVertex{L, T, 0, color, uL, vT};
        v[3] = GUIVertex{R, T, 0, color, uR, vT};
        uint16_t* i = static_cast<uint16_t*>(chunk.indices);
        // Vertices run bottom-left, bottom-right, top-left, top-right; the two triangles share the
        // edge 1-2.
        const uint16_t quad[6] = {0, 2, 1, 1, 2, 3};
        std::copy(quad, quad + 6, i);
        vertexCount = 4;
        indexCount = 6;
    }
    else
    {
        // Four by four vertices make nine cells, each with two triangles: 9 * 6 = 54 indices.
        if (!vbo.GetChunkShortIndices(sizeof(GUIVertex), 16, 54, kPrimitiveTriangles, chunk))
            return;
        const Vector2f inner0 = SnapGUIPoint(Vector2f(L + leftBorder, B - bottomBorder));
        const Vector2f inner1 = SnapGUIPoint(Vector2f(R - rightBorder, T + topBorder));
        const float xs[4] = {L, inner0.x, inner1.x, R};
        // Borders are screen pixels in xs but texels times borderScale here. With a 1/64 texel, an
        // 8 pixel border covers 0.125 of the texture at scale 1 and 0.25 at scale 2, while its
        // size on screen stays the same.
        const float us[4] = {uL, uL + leftBorder * texelX * borderScale, uR - rightBorder * texelX * borderScale, uR};
        const float ys[4] = {B, inner0.y, inner1.y, T};
        const float vs[4] = {vB, vB + bottomBorder * texelY * borderScale, vT - topBorder * texelY * borderScale, vT};
        GUIVertex* v = static_cast<GUIVertex*>(chunk.vertices);
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                v[row * 4 + column] = GUIVertex{xs[column], ys[row], 0, color, us[column], vs[row]};
        uint16_t* out = static_cast<uint16_t*>(chunk.indices);
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
            {
                // The cell's bottom-left vertex; the row above is 4 further on. Row 1, column 2
                // gives 6, with 10, 7 and 11 as its other corners.
                const uint16_t i = static_cast<uint16_t>(row * 4 + column);
                const uint16_t cell[6] = {i, static_cast<uint16_t>(i + 4), static_cast<uint16_t>(i + 1),
                                          static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 4), static_cast<uint16_t>(i + 5)};
                out = std::copy(cell, cell + 6, out);
            }
        vertexCount = 16;
        indexCount = 54;
    }
    // Writing ends here, with the counts really used; the pass loop below draws from this same
    // chunk.
    vbo.ReleaseChunk(chunk, vertexCount, indexCount);

    Material* mat = material ? material : s_TextureMaterial.Dereference();
    if (mat == nullptr)
        return;
    mat->UnshareMaterialData();
    const GUIPropertyIDs& ids = Ids();
    mat->SetTexture(ids.mainTex, texture);
    float scale[2];
    TextureDataScale(*texture, scale[0], scale[1]);
    const float offset[2] = {0.0f, 0.0f};
    mat->SetTextureScaleAndOffset(ids.mainTex, scale, offset);
    const float w = screenRect.width, h = screenRect.height;
    // The shader is given the unsnapped rectangle, with negative sizes raised to zero; only the
    // vertices are snapped.
    const float rect[4] = {screenRect.x, screenRect.y, std::max(w, 0.0f), std::max(h, 0.0f)};
    mat->SetVectorNotSaved(ids.rect, rect);
    // A radius can't exceed half the shorter side: in a 100 by 40 rectangle, 30 is cut to 20.
    const float maxRadius = std::min(w * 0.5f, h * 0.5f);
    float radii[4];
    for (int i = 0; i < 4; ++i)
        radii[i] = Clamp(cornerRadiuses[i], 0.0f, std::max(maxRadius, 0.0f));
    mat->SetVectorNotSaved(ids.cornerRadiuses, radii);
    float widths[4];
    // All four widths zero means no frame: each width becomes the full side, so the border covers
    // the whole rectangle.
    if (borderWidths[0] == 0 && borderWidths[1] == 0 && borderWidths[2] == 0 && borderWidths[3] == 0)
    {
        widths[0] = w;
        widths[1] = h;
        widths[2] = w;
        widths[3] = h;
    }
    else
    {
        // Each width is held to its side less the radius of the same index: with w 100 and radius
        // 20, a width of 90 becomes 80.
        widths[0] = Clamp(borderWidths[0], 0.0f, std::max(w - radii[0], 0.0f));
        widths[1] = Clamp(borderWidths[1], 0.0f, std::max(h - radii[1], 0.0f));
        widths[2] = Clamp(borderWidths[2], 0.0f, std::max(w - radii[2], 0.0f));
        widths[3] = Clamp(borderWidths[3], 0.0f, std::max(h - radii[3], 0.0f));
    }
    mat->SetVectorNotSaved(ids.borderWidths, widths);

    const int passCount = mat->GetPassCount();
    // Checked before the range is formed, since a negative pass is valid and draws every pass of
    // the material.
    if (pass >= passCount)
    {
        ErrorString(FormatString("Invalid pass number (%d) for Graphics.DrawTexture. Material=%s, npasses=%d", pass,
                                 mat->GetName(), passCount)
                        .c_str());
        return;
    }
    Shader* shader = mat->GetShader();
    ShaderLabShader* runtime = shader ? shader->GetShaderLabShader() : nullptr;
    if (runtime == nullptr)
        return;
    MeshVertexFormat* format = GUIFormat();
    const int first = pass < 0 ? 0 : pass;
    const int end = pass < 0 ? passCount : pass + 1;
    ShaderPassContext local;
    ShaderPassContext* global = GetGlobalPassContextPtr();
    // Uses the global pass context when there is one, so its state reaches the shader; otherwise a
    // fresh local one serves this call.
    ShaderPassContext& context = global ? *global : local;
    for (int p = first; p < end; ++p)
    {
        const int32_t channels = mat->SetPass(p, context, runtime->m_ActiveSubShader);
        // SetPass answers the channels the pass reads, which choose the vertex declaration; -1
        // skips this pass, and later ones are still tried.
        if (channels == -1)
            continue;
        VertexDeclaration* declaration = format->GetVertexDeclaration(static_cast<uint32_t>(channels), nullptr, false);
        vbo.DrawChunk(chunk, static_cast<uint32_t>(channels), kGUIChannels, declaration, nullptr, 0);
    }
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, ColorRGBA32 color, Material* material, int pass)
{
    // Zero widths select the full fill and zero radii give square corners.
    const float zero[4] = {0, 0, 0, 0};
    DrawGUITexture(screenRect, texture, Rectf(0, 0, 1, 1), 0, 0, 0, 0, color, 1.0f, zero, zero, material, pass);
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, int leftBorder, int rightBorder, int topBorder, int bottomBorder,
                    ColorRGBA32 color, Material* material, float borderScale, int pass)
{
    // The integer borders only cut the grid and its texture coordinates; the shader's own border
    // widths and radii stay zero here.
    const float zero[4] = {0, 0, 0, 0};
    DrawGUITexture(screenRect, texture, Rectf(0, 0, 1, 1), leftBorder, rightBorder, topBorder, bottomBorder, color, borderScale,
                   zero, zero, material, pass);
}
