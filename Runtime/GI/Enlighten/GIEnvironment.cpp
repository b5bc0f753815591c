/*
 * Fills six cube faces of linear RGBA floats with the sky that lights the scene, and picks the
 * lights that take part in real-time GI. RenderGIEnvironment chooses the source by ambient mode:
 * three colours, one flat colour, or a skybox drawn into a temporary target and read back.
 * Captured texels pass through ConvertFace and ConvertTexel, where the ambient intensity is
 * applied; colour fills go through FillFace without it. The capture changes device state, so it
 * saves what it touches first and puts it back before it returns.
 */
#include "Runtime/GI/Enlighten/GIEnvironment.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightingBuiltins.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Camera/SkyboxDrawing.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TemporaryRenderTexturePool.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Transform/Transform.h"

// The sRGB curve up to 1 and a plain 2.2 power above it, so bright colours keep growing instead of
// clamping: 0.5 gives about 0.214 and 2 gives about 4.59. Exactly 1 returns 1 with no rounding
// from pow. Negative input takes the linear segment and stays negative.
float GIGammaToLinear(float x)
{
    if (x <= 0.04045f)
        return x / 12.92f;
    if (x < 1.0f)
        return std::pow((x + 0.055f) / 1.055f, 2.4f);
    if (x == 1.0f)
        return 1.0f;
    return std::pow(x, 2.2f);
}

// The way back, with the same split at 1: 0.214 gives about 0.5 and 2 gives about 1.37. Unlike
// GIGammaToLinear it turns negative input into 0, which also keeps a negative base away from pow.
float GILinearToGamma(float x)
{
    if (x <= 0.0f)
        return 0.0f;
    if (x <= 0.0031308f)
        return 12.92f * x;
    if (x < 1.0f)
        return 1.055f * std::pow(x, 0.4166667f) - 0.055f;
    if (x == 1.0f)
        return 1.0f;
    return std::pow(x, 0.45454547f);
}

namespace
{
void FillFace(float* buffer, int32_t resolution, int face, const float rgba[4])
{
    // Faces lie one after another, four floats a texel: at resolution 4, face 2 starts at float 2
    // * 4 * 4 * 4 = 128. The cast comes first so that the product is formed in size_t rather than
    // int.
    float* t = buffer + static_cast<size_t>(face) * resolution * resolution * 4;
    for (int32_t i = 0; i < resolution * resolution; ++i, t += 4)
        std::copy(rgba, rgba + 4, t);
}

// A colour through the 8-bit face image: clamped, rounded to a byte, then
// converted with intensity 1 as gamma.
void EightBitFaceColour(const ColorRGBAf& c, float out[4])
{
    const float in[3] = {c.r, c.g, c.b};
    for (int k = 0; k < 3; ++k)
    {
        // A channel of 0.5 becomes byte 128, then 128 / 255 = 0.502, then about 0.216 linear; a
        // channel of 2 stops at 255 and gives 1. The argument order of std::max also turns NaN
        // into 0 before the cast to int.
        const int b = static_cast<int>(std::min(1.0f, std::max(0.0f, in[k])) * 255.0f + 0.5f);
        out[k] = GIGammaToLinear(b / 255.0f);
    }
    out[3] = 1.0f;
}

// One texel of a captured face: gamma colours scaled and made linear, or
// linear ones taken through gamma first so the intensity scales what a
// viewer sees.
void ConvertTexel(const float in[3], float intensity, bool gamma, float* out)
{
    // The intensity multiplies the gamma value on both paths. A linear 0.214 at intensity 2 goes
    // to gamma 0.5, is doubled to 1 and ends as 1, where scaling it in linear space would give
    // 0.428.
    for (int k = 0; k < 3; ++k)
        out[k] = gamma ? GIGammaToLinear(intensity * in[k]) : GIGammaToLinear(intensity * GILinearToGamma(in[k]));
    out[3] = 1.0f;
}

// The read-back face into face f of the buffer, row by row: bytes (A, R,
// G, B) from an 8-bit target or floats (R, G, B, A) from a half-float one.
// Flipped when the device reads the bottom row first.
void ConvertFace(const std::vector<uint8_t>& image, int format, int32_t r, int face, float intensity, bool gamma, bool flip, float* buffer)
{
    float* out = buffer + static_cast<size_t>(face) * r * r * 4;
    for (int32_t y = 0; y < r; ++y)
        for (int32_t x = 0; x < r; ++x, out += 4)
        {
            // Only the source row is mirrored; the output is filled front to back. With r = 4 and
            // flip set, output row 0 reads image row 3.
            const size_t texel = static_cast<size_t>(flip ? r - 1 - y : y) * r + x;
            float rgb[3];
            // The float image has 16 bytes a texel, of which the first 12 are red, green and blue.
            // They are copied out with memcpy because the storage is a byte vector.
            if (format == kTexFormatRGBAFloat)
                std::memcpy(rgb, image.data() + texel * 16, sizeof(rgb));
            else
            {
                const uint8_t* b = image.data() + texel * 4;
                rgb[0] = b[1] / 255.0f, rgb[1] = b[2] / 255.0f, rgb[2] = b[3] / 255.0f;
            }
            ConvertTexel(rgb, intensity, gamma, out);
        }
}

// Four half-float channels.
const int kHalfFloatTarget = 2;

// The skybox pass that draws each face of a six-pass skybox.
const int kFaceSkyboxPass[6] = {2, 3, 4, 5, 0, 1};

// Only a shader whose active subshader has exactly six passes is drawn one pass a face, so face 0
// uses pass 2 and face 4 uses pass 0. Any other skybox, or one without a usable shader, is drawn
// as a sphere under the face's view matrix.
void DrawSkyboxForFace(Material& skybox, int face)
{
    Shader* shader = skybox.GetShader();
    ShaderLabShader* runtime = shader ? shader->GetShaderLabShader() : nullptr;
    if (runtime && !runtime->m_SubShaders.empty() && runtime->GetActiveSubShader().m_Passes.size() == 6)
        DrawSkyboxCubeFace(skybox, kFaceSkyboxPass[face]);
    else
        DrawSkyboxSphere(skybox);
}

void SetSkyboxMainLight(const RenderSettings& settings)
{
    // The sun's local -Z axis in world space, or (0, 0, -1) when there is no sun, object or
    // transform. SunDirection in GIInputHashes.cpp computes the same vector, so the two must
    // change together or a moved sun would not refresh the sky.
    Vector3f direction(0, 0, -1);
    if (Light* sun = settings.GetSun())
        if (GameObject* go = sun->GetGameObjectPtr())
            if (Transform* t = go->QueryComponent<Transform>())
                direction = t->TransformDirection(direction);
    const LightingBuiltinIndices& b = GetLightingBuiltins();
    // The zero w marks a direction rather than a position. The colour is black, so the skybox
    // shader gets the sun's direction but no light from it.
    SetBuiltinVector(b.worldSpaceLightPos0, Vector4f(direction.x, direction.y, direction.z, 0));
    SetBuiltinVector(b.lightColor0, Vector4f(0, 0, 0, 0));
}

// The skybox drawn into the six faces around the origin, read back and
// made linear. False without a frame or a render texture.
bool CaptureSkybox(const RenderSettings& settings, Material& skybox, int32_t r, float* buffer)
{
    GfxDevice& device = GetGfxDevice();
    // A frame is opened only when none is running, and each later return closes it only in that
    // case, so a caller's own frame is left open.
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
    {
        device.BeginFrame();
        if (!device.IsValidState())
        {
            device.EndFrame();
            return false;
        }
    }
    // A half-float target keeps a sky brighter than 1, read back as floats;
    // else an 8-bit one, read back as bytes.
    const GraphicsCaps* caps = GetGraphicsCaps();
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    RenderTexture* target = nullptr;
    // The image format has to follow the target that was really obtained: it sets the texel size,
    // the read-back layout and the branch ConvertFace takes.
    int imageFormat = kTexFormatRGBAFloat;
    if (caps && caps->supportsRenderTextureFormat[kHalfFloatTarget])
        target = GetTemporaryRenderTexture(pool, r, r, 1, kHalfFloatTarget, 0, 0, 1, 0);
    if (target == nullptr)
    {
        imageFormat = kTexFormatARGB32;
        target = GetTemporaryRenderTexture(pool, r, r, 1, kRTFormatARGB32, 0, 0, 1, 0);
    }
    if (target == nullptr)
    {
        if (beganFrame)
            device.EndFrame();
        return false;
    }

    // Everything the face loop changes is read before the first change, because the capture may
    // run in the middle of a caller's frame.
    RenderTexture* previous = RenderTexture::GetActive();
    const Matrix4x4f world = device.GetWorldMatrix(), view = device.GetViewMatrix(), projection = device.GetProjectionMatrix();
    const bool invertCulling = device.GetInvertCulling();
    const RectInt viewport = device.GetViewport();
    const bool scissor = device.IsScissorEnabled();
    const RectInt scissorRect = device.GetScissorRect();
    RenderTexture::SetActive(target);
    device.SetViewport(RectInt(0, 0, r, r));
    device.DisableScissor();
    device.SetInvertCulling(true);
    Matrix4x4f perspective;
    // A 90 degree view with aspect 1 covers one cube face exactly, so the six faces meet at their
    // edges without gaps or overlap.
    perspective.SetPerspective(90.0f, 1.0f, 0.1f, 10.0f);
    device.SetProjectionMatrix(perspective);
    device.SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    SetSkyboxMainLight(settings);
    // Tells ConvertTexel whether the values read back are gamma encoded, which holds for an sRGB
    // target or colour space 0.
    const bool gamma = (target->GetCreationFlags() & kRTSRGB) != 0 || GetActiveColorSpace() == 0;

    const int32_t texelBytes = imageFormat == kTexFormatRGBAFloat ? 16 : 4;
    const bool flip = caps == nullptr || !caps->readbackRowsTopFirst;
    std::vector<uint8_t> image(static_cast<size_t>(r) * r * texelBytes);
    bool ok = true;
    // One image buffer serves all six faces in turn. A failed read-back ends the loop, leaving the
    // faces converted so far in the caller's buffer while the function returns false.
    for (int face = 0; face < 6 && ok; ++face)
    {
        device.SetViewMatrix(GetCubeFaceViewMatrix(face, Vector3f(0, 0, 0)));
        device.UpdateViewProjectionMatrix();
        const float clear[4] = {0, 0, 0, 0};
        device.Clear(kGfxClearAll, clear, 1.0f, 0);
        DrawSkyboxForFace(skybox, face);
        ImageReference readback = MakeImageView(r, r, r * texelBytes, imageFormat, image.data());
        ok = device.ReadbackImage(readback, 0, 0, r, r, 0, 0);
        if (ok)
            ConvertFace(image, imageFormat, r, face, settings.m_AmbientIntensity, gamma, flip, buffer);
    }

    // Reached after a failed read-back too, so the state is restored and the target released on
    // that path as well.
    device.SetInvertCulling(invertCulling);
    RenderTexture::SetActive(previous);
    device.SetViewport(viewport);
    if (scissor)
        device.SetScissorRect(scissorRect);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
    ReleaseTemporaryRenderTexture(GetTemporaryRenderTexturePool(), target);
    if (beganFrame)
        device.EndFrame();
    return ok;
}
}

bool RenderGIEnvironment(int32_t resolution, float* buffer)
{
    if (buffer == nullptr || resolution <= 0)
        return false;
    const RenderSettings* settings = GetRenderSettingsPtr();
    if (settings == nullptr)
        return false;
    if (settings->m_AmbientMode == kAmbientTrilight)
    {
        float equator[4], sky[4], ground[4];
        EightBitFaceColour(settings->m_AmbientEquatorColor, equator);
        EightBitFaceColour(settings->m_AmbientSkyColor, sky);
        EightBitFaceColour(settings->m_AmbientGroundColor, ground);
        // In the order +X, -X, +Y, -Y, +Z, -Z: the sky colour goes up, the ground colour down and
        // the equator colour to the four sides.
        const float* faces[6] = {equator, equator, sky, ground, equator, equator};
        for (int f = 0; f < 6; ++f)
            FillFace(buffer, resolution, f, faces[f]);
        return true;
    }
    // A sky to capture needs a device to draw it: without one there is no
    // environment (a flat colour would light the scene wrongly).
    if (settings->m_AmbientMode == kAmbientSkybox)
        if (Material* skybox = settings->GetSkyboxMaterial())
            return HasGfxDevice() && CaptureSkybox(*settings, *skybox, resolution, buffer);
    // Also reached in skybox mode when no skybox material is set.
    const ColorRGBAf& c = settings->m_AmbientSkyColor;
    // This path skips the byte rounding of the three-colour one, so a channel of 2 stays bright at
    // about 4.59 instead of stopping at 1, and alpha is kept.
    const float flat[4] = {GIGammaToLinear(c.r), GIGammaToLinear(c.g), GIGammaToLinear(c.b), c.a};
    for (int f = 0; f < 6; ++f)
        FillFace(buffer, resolution, f, flat);
    return true;
}

void GetLightBakingValues(const SharedLightData& light, int32_t& bakeType, int32_t& mixedMode)
{
    const LightBakingOutput& baking = light.m_BakingOutput;
    mixedMode = baking.lightmapBakeMode.mixedLightingMode;
    // The light type is tested first, so an area light counts as baked whatever its baking output
    // says, and GatherRealtimeGILights therefore never takes one.
    bakeType = light.m_Type == kLightArea ? kLightmapBakeBaked : baking.isBaked ? baking.lightmapBakeMode.lightmapBakeType : kLightmapBakeRealtime;
}

int GatherRealtimeGILights(dynamic_array<Light*>& lights)
{
    int count = 0;
    LightManager& manager = GetLightManager();
    for (LightListNode* n = manager.First(); n != manager.End(); n = n->next)
    {
        Light* light = n->light;
        if (light == nullptr || light->IsPersistent() || !light->GetEnabled())
            continue;
        GameObject* go = light->GetGameObjectPtr();
        const SharedLightData& d = light->GetLightData();
        int32_t bakeType = 0, mixedMode = 0;
        GetLightBakingValues(d, bakeType, mixedMode);
        const bool realtime = bakeType == kLightmapBakeRealtime;
        if (go == nullptr || !go->IsActive() || d.m_Intensity <= 0.0f || !realtime)
            continue;
        // The list is not cleared first, so entries already in it stay and are left out of the
        // returned count.
        lights.push_back(light);
        ++count;
    }
    return count;
}
