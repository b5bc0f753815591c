/*
 * Draws the preview with three cached debug materials and the device's immediate mode. Each pass
 * setter fills in its material's properties and returns the vertex channels of pass 0, which the
 * caller hands on to the draw, or -1, on which the caller draws nothing with that pass.
 * DrawGITexturePreview layers a frame quad, the texture quad and the UV wireframe in that order,
 * and the wireframe relies on the viewport and matrices set for the texture. DrawBoundsBox instead
 * uses the camera's view and projection as it finds them, so it must run while those are set.
 */
#include "Runtime/GI/Enlighten/GIPreviewDrawing.h"

#include <cmath>

#include "Runtime/Camera/LightingBuiltins.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GISystemTexture.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/MeshRenderer/MeshRenderer.h"
#include "Runtime/Graphics/MeshRenderer/MeshRenderingData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"

namespace
{
const ColorRGBAf kWireColour(125 / 255.0f, 176 / 255.0f, 250 / 255.0f, 95 / 255.0f);
const ColorRGBAf kFrameColour(1, 1, 1, 1);
const ColorRGBAf kNativeSizeFrameColour(242 / 255.0f, 184 / 255.0f, 68 / 255.0f, 1);

// A preview material, made once from its shader; null while the shader
// cannot be found (looked for again next time).
Material* PreviewMaterial(Material*& cached, const char* shaderName)
{
    // The cache is taken by reference, so a material made here lands in the caller's static and
    // later calls skip the lookup.
    if (cached == nullptr)
        if (ScriptMapper* mapper = GetScriptMapperPtr())
            if (Shader* shader = mapper->FindShader(core::string(shaderName)))
            {
                cached = Material::CreateMaterial(shader, 61);
            }
    return cached;
}

Material* s_TextureUV = nullptr;
Material* s_UV1sAsPositions = nullptr;
Material* s_UnlitColor = nullptr;

struct PropertyIds
{
    FastPropertyName mainTex, staticUV1, decodeHDR, convertToLinear, color;
    PropertyIds()
    {
        mainTex.Init("_MainTex");
        staticUV1.Init("_StaticUV1");
        decodeHDR.Init("_Decode_HDR");
        convertToLinear.Init("_ConvertToLinearSpace");
        color.Init("_Color");
    }
};

const PropertyIds& Ids()
{
    // Built on first use, so the property names are not registered during static initialisation.
    static const PropertyIds ids;
    return ids;
}

void SetLightmapScaleOffsetBuiltins(const Vector4f& st)
{
    // Both the baked and the real-time slot get the same value, so it applies whichever UV set the
    // shader picks.
    const LightingBuiltinIndices& b = GetLightingBuiltins();
    SetBuiltinVector(b.lightmapST, st);
    SetBuiltinVector(b.dynamicLightmapST, st);
}

// Works on a local copy of the global pass context, or on a default one when there is none. The
// result is the channel mask for drawing, or -1.
int32_t SetPass0(Material& material)
{
    ShaderPassContext context;
    if (ShaderPassContext* global = GetGlobalPassContextPtr())
        context.CopyFrom(*global);
    return material.SetPass(0, context, 0);
}

// Captures the viewport and the three matrices and puts them back on scope exit, so the early
// returns in DrawGITexturePreview restore the camera's state too. It holds a reference to the
// device, which must outlive it.
struct SavedTransforms
{
    explicit SavedTransforms(GfxDevice& d)
        : device(d), viewport(d.GetViewport()), view(d.GetViewMatrix()), world(d.GetWorldMatrix()), projection(d.GetProjectionMatrix())
    {
    }
    ~SavedTransforms()
    {
        device.SetViewport(viewport);
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(view);
        device.SetWorldMatrix(world);
    }
    GfxDevice& device;
    RectInt viewport;
    Matrix4x4f view, world, projection;
};

// Covers 0 to 1 in x and y with texture coordinates equal to the positions. Under the 0 to 1 ortho
// projection it fills whatever viewport is set, so the viewport alone decides place and size.
void DrawUnitQuad(GfxDevice& device, int32_t channels)
{
    static const float kCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    device.ImmediateBegin(kPrimitiveQuads, static_cast<uint32_t>(channels));
    for (const auto& c : kCorners)
    {
        device.ImmediateTexCoordAll(c[0], c[1], 0);
        device.ImmediateVertex(c[0], c[1], 0);
    }
    device.ImmediateEnd();
}

// The decode values, linear conversion and UV set of each GI texture type.
void TypeProperties(int32_t type, const Vector4f& bakedDecode, Vector4f& decode, float& toLinear, float& staticUV1)
{
    // 1 when the active colour space is 0, else 0. Only the emissive and irradiance types use it;
    // the others keep toLinear at 0.
    const float gammaProject = GetActiveColorSpace() == 0 ? 1.0f : 0.0f;
    decode = Vector4f(-1, 1, 0, 0);
    toLinear = 0.0f;
    staticUV1 = 0.0f;
    switch (type)
    {
        case kGITextureEmissive: toLinear = gammaProject; break;
        case kGITextureIrradiance:
            // Has to follow the same IsRealtimeGIOutputRGB9e5() choice that GetTypeInfo makes for
            // the texture format: RGB9e5 texels keep the default decode, RGBM ones need the
            // multiplier 5.
            decode = IsRealtimeGIOutputRGB9e5() ? Vector4f(-1, 1, 0, 0) : Vector4f(5, 1, 0, 0);
            toLinear = gammaProject;
            break;
        case kGITextureBaked:
            // The baked lightmap is the one type whose decode comes from the caller; the other
            // baked types below change only the UV set.
            decode = bakedDecode;
            staticUV1 = 1.0f;
            break;
        case kGITextureBakedDirectional:
        case 8:
        case kGITextureBakedAlbedo:
        case kGITextureBakedEmissive:
        case kGITextureBakedCharting:
        case kGITextureBakedTexelValidity: staticUV1 = 1.0f; break;
        default: break;
    }
}

Vector4f BakedDecodeValues()
{
    const LightmapSettings* settings = GetLightmapSettings();
    return settings ? settings->GetLightmapDecodeValues() : Vector4f(1, 1, 0, 0);
}
}

int32_t SetGITextureUVPass(Texture2D& texture, int32_t type, const Vector4f& scaleOffset, const Vector4f& bakedDecode)
{
    Material* material = PreviewMaterial(s_TextureUV, "Hidden/GIDebug/TextureUV");
    if (material == nullptr)
        return -1;
    Vector4f decode;
    float toLinear, staticUV1;
    TypeProperties(type, bakedDecode, decode, toLinear, staticUV1);
    // The material is shared between calls, so each property is written every time, and before
    // SetPass0, which sets the pass up from them.
    material->SetTexture(Ids().mainTex.index, &texture);
    material->SetFloat(Ids().staticUV1.index, staticUV1);
    material->SetColor(Ids().decodeHDR.index, ColorRGBAf(decode.x, decode.y, decode.z, decode.w));
    material->SetFloat(Ids().convertToLinear.index, toLinear);
    SetLightmapScaleOffsetBuiltins(scaleOffset);
    return SetPass0(*material);
}

int32_t SetUV1sAsPositionsPass(const ColorRGBAf& colour, const Vector4f& scaleOffset, int32_t uvMode)
{
    Material* material = PreviewMaterial(s_UV1sAsPositions, "Hidden/GIDebug/UV1sAsPositions");
    if (material == nullptr)
        return -1;
    material->SetColor(Ids().color.index, colour);
    // Mode 0, the baked UVs, turns the static UV1 switch on; other modes read the real-time set.
    material->SetFloat(Ids().staticUV1.index, uvMode == 0 ? 1.0f : 0.0f);
    SetLightmapScaleOffsetBuiltins(scaleOffset);
    return SetPass0(*material);
}

int32_t SetUnlitColorPass(const ColorRGBAf& colour)
{
    Material* material = PreviewMaterial(s_UnlitColor, "Unlit/Color");
    if (material == nullptr)
        return -1;
    material->SetColor(Ids().color.index, colour);
    return SetPass0(*material);
}

// Fits to the width first, then limits the height and derives the width from it, which keeps the
// aspect ratio. A 1024 x 512 texture on 1920 x 1080 at scale 1 has limits 1910 and 1070: height
// min(955, 1070) = 955, width 1910. A square one is held by the height and gives 1070 x 1070. w
// and h must be above 0, as both are divided by, directly or through the aspect.
void FitGIPreviewSize(int32_t w, int32_t h, int32_t screenWidth, int32_t screenHeight, float scale, int32_t& outWidth, int32_t& outHeight)
{
    const int32_t maxWidth = static_cast<int32_t>((screenWidth - 10 + 0.5f) * scale);
    const int32_t maxHeight = static_cast<int32_t>((screenHeight - 10 + 0.5f) * scale);
    const float aspect = static_cast<float>(h) / static_cast<float>(w);
    outHeight = std::min(static_cast<int32_t>(aspect * maxWidth), maxHeight);
    outWidth = static_cast<int32_t>(outHeight / aspect);
}

void DrawGITexturePreview(Texture2D* texture, int32_t uvMode, Renderer* renderer, int32_t type, float scale)
{
    if (texture == nullptr || texture->GetWidth() <= 0 || texture->GetHeight() <= 0)
        return;
    GfxDevice& device = GetGfxDevice();
    SavedTransforms saved(device);
    int32_t w = texture->GetWidth(), h = texture->GetHeight();
    if (scale > 0)
    {
        ScreenManagerIPhone& screen = GetScreenManager();
        FitGIPreviewSize(texture->GetWidth(), texture->GetHeight(), screen.GetWidth(), screen.GetHeight(), scale, w, h);
    }
    Matrix4x4f ortho;
    ortho.SetOrtho(0, 1, 1, 0, -1, 1);
    device.SetProjectionMatrix(ortho);
    device.SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    device.SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));

    // The frame's colour tells the two modes apart: white when fitted to the screen, orange at
    // native size.
    const int32_t frame = SetUnlitColorPass(scale > 0 ? kFrameColour : kNativeSizeFrameColour);
    if (frame == -1)
        return;
    // Starts one pixel before the texture's viewport and is two larger each way. The texture quad
    // drawn next covers all but a one-pixel border, so the frame has to come first.
    device.SetViewport(RectInt(4, 4, w + 2, h + 2));
    DrawUnitQuad(device, frame);
    const int32_t textured = SetGITextureUVPass(*texture, type, Vector4f(1, 1, 0, 0), BakedDecodeValues());
    if (textured == -1)
        return;
    device.SetViewport(RectInt(5, 5, w, h));
    DrawUnitQuad(device, textured);
    if (renderer != nullptr && scale > 0 && dynamic_cast<MeshRenderer*>(renderer) != nullptr)
        DrawRendererUVLayout(uvMode, *renderer);
}

void DrawRendererUVLayout(int32_t uvMode, Renderer& renderer)
{
    // Mode -1 asks for the texture alone.
    if (uvMode == -1)
        return;
    // Identity is the fallback: for a renderer missing from the mapping in mode 1, and in mode 0
    // for one that is part of a static batch, where lightmapST is not applied.
    Vector4f st(1, 1, 0, 0);
    if (uvMode == 1)
    {
        if (const LightmapSettings* settings = GetLightmapSettings())
        {
            const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
            const int index = mapping.FindRendererIndex(renderer.GetInstanceID());
            if (index >= 0)
                st = mapping.GetRenderers()[static_cast<size_t>(index)].dynamicLightmapSTInSystem;
        }
    }
    else if (uvMode == 0 && renderer.GetStaticBatchInfo().subMeshCount == 0)
        st = renderer.GetRenderData().lightmapST;
    const int32_t channels = SetUV1sAsPositionsPass(kWireColour, st, uvMode);
    MeshRenderer* meshRenderer = dynamic_cast<MeshRenderer*>(&renderer);
    MeshRenderingData data;
    // PrepareRenderingData comes last in the test, so it is not called when the pass or the cast
    // failed. Once it succeeds, the function runs through to data.Release().
    if (channels == -1 || meshRenderer == nullptr || !meshRenderer->PrepareRenderingData(data))
        return;
    GfxDevice& device = GetGfxDevice();
    // Wireframe is device state that SavedTransforms does not cover, so it is switched off again
    // by hand after the last slot.
    device.SetWireframe(true);
    for (int slot = 0; slot < renderer.GetMaterialCount(); ++slot)
        DrawMeshRenderingData(device, data, static_cast<uint32_t>(channels), renderer.GetSubsetIndex(slot));
    device.SetWireframe(false);
    data.Release();
}

void DrawBoundsBox(const AABB& bounds)
{
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f world = device.GetWorldMatrix();
    // The corners below are already in world space, so the world matrix must be identity while
    // they are drawn.
    device.SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    const int32_t channels = SetUnlitColorPass(kWireColour);
    if (channels != -1)
    {
        // One percent larger than the bounds on each side.
        const Vector3f e = bounds.GetExtent() * 1.01f;
        const Vector3f lo = bounds.GetCenter() - e, hi = bounds.GetCenter() + e;
        // Corners 0 to 3 go round the bottom face and 4 to 7 round the top in the same order, so
        // corner i + 4 lies straight above corner i. The face loops and the upright edges both
        // depend on this order.
        const Vector3f c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z},
                               {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
        auto loop = [&](int first) {
            device.ImmediateBegin(kPrimitiveLines, static_cast<uint32_t>(channels));
            for (int i = 0; i < 4; ++i)
            {
                const Vector3f& a = c[first + i];
                // The modulo closes the loop: for first = 4 and i = 3 the edge runs from corner 7
                // back to corner 4.
                const Vector3f& b = c[first + (i + 1) % 4];
                device.ImmediateVertex(a.x, a.y, a.z);
                device.ImmediateVertex(b.x, b.y, b.z);
            }
            device.ImmediateEnd();
        };
        loop(0); // bottom face
        loop(4); // top face
        for (int i = 0; i < 4; ++i)
        {
            device.ImmediateBegin(kPrimitiveLines, static_cast<uint32_t>(channels));
            device.ImmediateVertex(c[i].x, c[i].y, c[i].z);
            device.ImmediateVertex(c[i + 4].x, c[i + 4].y, c[i + 4].z);
            device.ImmediateEnd();
        }
    }
    device.SetWorldMatrix(world);
}
