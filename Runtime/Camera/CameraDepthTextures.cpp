// The camera's depth and depth-normals textures: which of them a render
// needs, and their rendering into temporary textures before the render loop.

#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/DepthReplacementPasses.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/LightKeywords.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxPassMarkers.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TemporaryRenderTexturePool.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/MaterialTextures.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
struct DepthTextureIDs
{
    int32_t depth, lastDepth, depthNormals, lastDepthNormals;
};

// Looked up per render: the name table may be rebuilt between runs of the
// engine in one process.
DepthTextureIDs GetDepthTextureIDs()
{
    return DepthTextureIDs{PropertyNameToID("_CameraDepthTexture"), PropertyNameToID("_LastCameraDepthTexture"),
                           PropertyNameToID("_CameraDepthNormalsTexture"), PropertyNameToID("_LastCameraDepthNormalsTexture")};
}

// The OpenGL ES and desktop GL deferred paths resolve their depth into the
// camera depth texture themselves.
bool DeferredProvidesDepth()
{
    // Without a device the answer is no, so DepthTexturesWanted may still set the depth bit for a
    // deferred camera; its own device check then returns 0.
    if (!HasGfxDevice())
        return false;
    const int renderer = GetGfxDevice().GetRenderer();
    return renderer == kGfxRendererOpenGLES3x || renderer == 17;
}

bool AnyShadowedDirectionalLight(const CullingResults& results)
{
    const CullingLightOutput* output = FindCullingLightOutput(results);
    if (output == nullptr)
        return false;
    // A set flag settles the question. An unset one does not, and the directional entries are then
    // searched one by one.
    if (output->activeLights.anyShadowedDirectional)
        return true;
    // Only the directional entries: they lead the list and were written on
    // this thread before culling started, while the light-culling job may
    // still be appending the local lights behind them.
    const ActiveLights& lights = output->activeLights;
    const ActiveLight* directional = lights.lights.data();
    for (int i = 0; i < lights.numDirLights; ++i)
        if (directional[i].type == kLightDirectional && directional[i].HasShadows())
            return true;
    return false;
}

// Screen-space shadows of the forward path read the depth texture.
bool ScreenSpaceShadowsNeedDepth(const CullingResults& results)
{
    // Needs cascaded shadow maps in the active tier, an assigned screen-space shadow shader and a
    // shadowed directional light. The settings are tested first, so the lights are searched only
    // when the answer can still be yes.
    const TierGraphicsSettings* tier = GetActiveTierSettings();
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (tier == nullptr || !tier->useCascadedShadowMaps || settings == nullptr)
        return false;
    if (settings->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows).m_Shader.IsNull())
        return false;
    return AnyShadowedDirectionalLight(results) && ShadowsAvailable(true);
}

void SetPassTexture(ShaderPassContext& context, int32_t name, RenderTexture* texture)
{
    TextureSamplingInfo info;
    GetTextureSamplingInfo(*texture, info);
    context.properties.SetTexture(TexturePropertyName(name), &info);
}

Shader* DepthNormalsShader()
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return nullptr;
    const BuiltinShaderSettings& entry = settings->GetBuiltinShaderSettings(kBuiltinShaderDepthNormals);
    // An unassigned entry, an id that no longer resolves and a shader without its ShaderLab part
    // all end as null. RenderDepthNormalsTexture then skips the pass together with both of its
    // camera events.
    Shader* shader = entry.m_Shader.IsNull() ? nullptr : PPtr<Shader>(entry.m_Shader.instanceID).Dereference();
    return shader && shader->GetShaderLabShader() ? shader : nullptr;
}
}

bool Camera::UsesDynamicResolution() const
{
    // The OpenGL ES devices have no dynamic resolution.
    const bool deviceSupports = false;
    if (m_CurrentTarget != 0)
    {
        RenderTexture* texture = PPtr<RenderTexture>(m_CurrentTarget).Dereference();
        return texture && (texture->GetCreationFlags() & kRTDynamicallyScalable) && deviceSupports;
    }
    // The first colour surface stands for the whole target; the depth surface is asked only when
    // there is no colour one. A surface that belongs to no render texture gives false.
    RenderSurfaceBase* surface = m_TargetColorSurfaces[0] ? m_TargetColorSurfaces[0] : m_TargetDepthSurface;
    if (surface)
    {
        RenderTexture* texture = RenderTexture::FindRenderTextureForSurface(surface);
        return texture && (texture->GetCreationFlags() & kRTDynamicallyScalable);
    }
    return m_AllowDynamicResolution && deviceSupports;
}

// The textures are borrowed from the temporary pool. Clearing the pointers turns a second call
// into a no-op, so no texture is handed back twice.
void Camera::ReleaseDepthTextures()
{
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    if (m_DepthTexture)
        ReleaseTemporaryRenderTexture(pool, m_DepthTexture);
    if (m_DepthNormalsTexture)
        ReleaseTemporaryRenderTexture(pool, m_DepthNormalsTexture);
    m_DepthTexture = nullptr;
    m_DepthNormalsTexture = nullptr;
}

// Returns a bit set: 1 asks for the depth texture, 2 for depth-normals. A forward camera in mode 2
// whose screen-space shadows need depth gets 3. A deferred camera in mode 3 gets 1 if it must
// render depth here, and 0 if its path provides the depth, because deferred paths drop bit 2 in
// either case.
int Camera::DepthTexturesWanted(const CullingResults& results) const
{
    const int path = GetRenderingPath();
    const bool deferred = path == 2 || path == 3;
    int mode = m_DepthTextureMode;
    const bool deferredDepth = DeferredProvidesDepth();
    if (deferred && !deferredDepth)
        mode |= 1;
    // Every replacement shader blocks the screen-space shadow request.
    if (!deferred && results.replacementShader == 0 && ScreenSpaceShadowsNeedDepth(results))
        mode |= 1;
    if (deferred && deferredDepth)
        mode &= ~1;
    if (deferred)
        mode &= ~2;
    if (!HasGfxDevice() || !IsValidToRender())
        return 0;
    // Other bits of the camera's mode are cut off, so 5 becomes 1 and the caller's test against 0
    // means that neither texture is wanted.
    return mode & 3;
}

void Camera::RenderDepthTextures(CullingResults& results, uint32_t renderFlags)
{
    ShaderPassContext* context = GetGlobalPassContextPtr();
    if (context == nullptr)
        return;
    // The pass context is global, so the keyword is cleared before the early return below;
    // otherwise a camera without a depth texture would keep the setting left by an earlier render.
    context->keywords.Disable(kKeywordSoftParticlesOn);
    const QualitySettings* quality = GetQualitySettingsPtr();
    // An orthographic camera turns soft particles off whatever the quality level says. Missing
    // quality settings leave them on for a perspective camera.
    const bool softOff = m_Orthographic || (quality && !quality->GetCurrent().softParticles);
    const int path = GetRenderingPath();
    const bool deferred = path == 2 || path == 3;
    // Deferred cameras get the keyword before the mode is known: a path that resolves its own
    // depth yields mode 0 and returns early, yet its particles can still read depth. Forward
    // cameras get it further down, and only with bit 1 set.
    if (deferred && !softOff)
        context->keywords.Enable(kKeywordSoftParticlesOn);

    const int mode = DepthTexturesWanted(results);
    if (mode == 0)
        return;
    if ((mode & 1) && !softOff)
        context->keywords.Enable(kKeywordSoftParticlesOn);
    if (mode & 1)
    {
        GfxPassMarker marker("Depth texture");
        RenderDepthTexture(results, *context, renderFlags);
    }
    if (mode & 2)
    {
        GfxPassMarker marker("Depth-normals texture");
        RenderDepthNormalsTexture(results, *context, renderFlags);
    }
    // The OpenGL ES devices forget the camera's target with the textures'.
    SetupViewport();
}

void Camera::RenderDepthTexture(CullingResults& results, ShaderPassContext& passContext, uint32_t renderFlags)
{
    (void)renderFlags;
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    // A texture left from an earlier render goes back to the pool before a new one is taken. The
    // pointer is null in between, so a failed request leaves nothing that could be released again.
    if (m_DepthTexture)
        ReleaseTemporaryRenderTexture(pool, m_DepthTexture);
    m_DepthTexture = nullptr;
    const uint32_t flags = UsesDynamicResolution() ? static_cast<uint32_t>(kTempRTDynamicallyScalable) : 0u;
    RenderTexture* texture = GetTemporaryRenderTexture(pool, -1, -1, kDepthFormat24, kRTFormatDepth, flags, 1, 1, 0);
    if (texture == nullptr)
        return;
    // Stored before activation: if SetActive fails, ReleaseDepthTextures can still return the
    // texture to the pool.
    m_DepthTexture = texture;
    texture->SetName("Camera DepthTexture");
    texture->SetFilterMode(kTexFilterNearest);
    if (!RenderTexture::SetActive(texture))
        return;
    GfxDevice& device = GetGfxDevice();
    const float white[4] = {1, 1, 1, 1};
    // An active scissor rectangle would limit the clear to a part of the texture and leave old
    // contents of the pooled texture around it.
    device.DisableScissor();
    device.Clear(kGfxClearAll, white, 1.0f, 0);
    SetupRender(GetRenderMatrices(), 0);
    // Runs after the clear and the matrix setup, so what the attached command buffers draw is kept
    // and the depth pass adds to it.
    ExecuteCameraEvent(*this, kCameraEventBeforeDepthTexture, passContext, results.nodeQueue);
    RenderDepthPassForNodes(results, ReplacementShader(), false, passContext);
    const DepthTextureIDs ids = GetDepthTextureIDs();
    // Bound once the drawing is done, so the pass does not sample its own target, but ahead of the
    // after event, whose command buffers can then read it. Both names refer to the same texture.
    SetPassTexture(passContext, ids.depth, texture);
    SetPassTexture(passContext, ids.lastDepth, texture);
    ExecuteCameraEvent(*this, kCameraEventAfterDepthTexture, passContext, results.nodeQueue);
}

void Camera::RenderDepthNormalsTexture(CullingResults& results, ShaderPassContext& passContext, uint32_t renderFlags)
{
    (void)renderFlags;
    // Looked up before the pool is touched, so without a usable shader no temporary texture is
    // taken.
    Shader* shader = DepthNormalsShader();
    if (shader == nullptr)
        return;
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    if (m_DepthNormalsTexture)
        ReleaseTemporaryRenderTexture(pool, m_DepthNormalsTexture);
    m_DepthNormalsTexture = nullptr;
    const uint32_t flags = UsesDynamicResolution() ? static_cast<uint32_t>(kTempRTDynamicallyScalable) : 0u;
    RenderTexture* texture = GetTemporaryRenderTexture(pool, -1, -1, kDepthFormat24, kRTFormatARGB32, flags, 1, 1, 0);
    if (texture == nullptr)
        return;
    m_DepthNormalsTexture = texture;
    texture->SetName("Camera DepthNormalsTexture");
    texture->SetFilterMode(kTexFilterNearest);
    // A failure here skips the clear, the drawing, both events and the binding, so the shader
    // properties keep whatever they held before.
    if (!RenderTexture::SetActive(texture))
        return;
    GfxDevice& device = GetGfxDevice();
    const float clearColor[4] = {0.5f, 0.5f, 1.0f, 1.0f};
    device.DisableScissor();
    device.Clear(kGfxClearAll, clearColor, 1.0f, 0);
    SetupRender(GetRenderMatrices(), 0);
    ExecuteCameraEvent(*this, kCameraEventBeforeDepthNormalsTexture, passContext, results.nodeQueue);
    RenderReplacementPassForNodes(results, shader, "RenderType", passContext);
    const DepthTextureIDs ids = GetDepthTextureIDs();
    // As with the depth texture, binding waits until the replacement pass has finished writing and
    // comes before the after event.
    SetPassTexture(passContext, ids.depthNormals, texture);
    SetPassTexture(passContext, ids.lastDepthNormals, texture);
    ExecuteCameraEvent(*this, kCameraEventAfterDepthNormalsTexture, passContext, results.nodeQueue);
}
