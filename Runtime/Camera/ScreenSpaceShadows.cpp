/*
 * Turns a shadow map into a screen texture with one full-screen quad. CollectScreenSpaceShadows
 * drives the work: it gets the cached material, sets the shader keywords for collecting, takes a
 * temporary target, picks a subshader, draws the quad with far-plane rays on its corners, then
 * sets the keywords for receivers. The light's command buffers run on either side of the draw, so
 * the order of these steps decides what state they see. The material and its shader ID are kept
 * between calls and must change together.
 */
#include "Runtime/Camera/ScreenSpaceShadows.h"

#include <cmath>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/ShadowMapRendering.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TemporaryRenderTexturePool.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
Material* s_Material = nullptr;
int32_t s_MaterialShader = 0;
bool s_DisabledLogged = false;

// Plain log messages that go to the log once per run.
const int kLogOnceMode = 512;

// Nine packed floats, 36 bytes; the offsets 0, 12 and 24 in QuadFormat() and the channel mask must
// follow any change here.
struct QuadVertex
{
    float x, y, z;
    float u, v, w;
    float rx, ry, rz;
};
const uint32_t kQuadChannels =
    (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0) | (1u << kShaderChannelTexCoord1);

MeshVertexFormat* QuadFormat()
{
    VertexChannelsLayout layout = {};
    layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, 0, 3};
    layout.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 12, 0, 3};
    layout.channels[kShaderChannelTexCoord1] = ChannelInfo{0, 24, 0, 3};
    return GetMeshVertexFormatManager().GetMeshVertexFormat(layout);
}

// Missing build or quality settings, or an empty level list, give false, which leads to hard
// shadows.
bool SoftShadowsAllowedFor(int lightShadowType)
{
    const BuildSettings* build = GetBuildSettingsPtr();
    QualitySettings* qs = GetQualitySettingsPtr();
    if (build == nullptr || qs == nullptr || qs->GetLevelCount() == 0)
        return false;
    const QualitySetting& q = qs->GetCurrent();
    const GraphicsCaps& caps = *GetGraphicsCaps();
    // Soft filtering needs compared, filtered lookups; the oldest ES level
    // is held back.
    return build->hasShadows && build->hasSoftShadows && lightShadowType == 2 && q.shadowDistance > 0.0f &&
           caps.isGLES20 == 0 && q.shadows == 2 && caps.hasNativeShadowMaps != 0;
}

// A camera with its implicit projection never needs it. For a custom matrix the last row decides:
// an orthographic row 0, 0, 0, 1 gives false, while a perspective row 0, 0, -1, 0 gives true.
bool NeedsInverseProjection(const Camera& camera)
{
    if (camera.IsImplicitProjection())
        return false;
    const Matrix4x4f& p = camera.GetProjectionMatrix();
    return !(p.Get(3, 0) == 0.0f && p.Get(3, 1) == 0.0f && p.Get(3, 2) == 0.0f && p.Get(3, 3) == 1.0f);
}

int FindTagInShader(const char* value, void* user)
{
    const Shader* shader = static_cast<const Shader*>(user);
    return shader->FindSubShaderWithTag(RegisterShaderTag("ShadowmapFilter"), RegisterShaderTag(value));
}

// Sets or clears each shadow keyword explicitly, because the collecting pass left its own values
// in the same set. The depth keyword has to go, as receivers sample the collected texture instead.
void SetShadowReceiverKeywords(ShaderKeywordSet& k, int lightShadowType, int shadowProjection, bool soft)
{
    if (soft)
        k.Enable(kKeywordShadowsSoft);
    else
        k.Disable(kKeywordShadowsSoft);
    k.Disable(kKeywordShadowsDepth);
    k.Disable(kKeywordShadowsCube);
    k.Enable(kKeywordShadowsScreen);
    if (lightShadowType != 0 && shadowProjection == 1)
        k.Enable(kKeywordShadowsSplitSpheres);
    else
        k.Disable(kKeywordShadowsSplitSpheres);
}

// Corners run bottom-left, bottom-right, top-right, top-left and must match the order of
// ComputeFarPlaneRays, or pixels get the wrong ray.
void DrawQuad(Material& material, int subShader, const Vector3f rays[4], float u0, float u1, ShaderPassContext& state)
{
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    if (!vbo.GetChunkShortIndices(sizeof(QuadVertex), 4, 6, kPrimitiveTriangles, chunk))
        return;
    QuadVertex* v = static_cast<QuadVertex*>(chunk.vertices);
    const float xs[4] = {0, 1, 1, 0}, ys[4] = {0, 0, 1, 1};
    const float us[4] = {u0, u1, u1, u0};
    // The z of 0.1 lies inside the -1 to 100 depth range of the projection the caller loads.
    for (int i = 0; i < 4; ++i)
        v[i] = QuadVertex{xs[i], ys[i], 0.1f, us[i], ys[i], 0.0f, rays[i].x, rays[i].y, rays[i].z};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    std::copy(indices, indices + 6, static_cast<uint16_t*>(chunk.indices));
    vbo.ReleaseChunk(chunk, 4, 6);
    const int32_t channels = material.SetPass(0, state, subShader);
    // With no usable pass nothing is drawn, yet the caller still returns its target, holding the
    // clear colour and whatever the command buffers drew.
    if (channels == -1)
        return;
    VertexDeclaration* declaration = QuadFormat()->GetVertexDeclaration(static_cast<uint32_t>(channels), nullptr, false);
    vbo.DrawChunk(chunk, static_cast<uint32_t>(channels), kQuadChannels, declaration, nullptr, 0);
}
}

Material* GetScreenSpaceShadowMaterial()
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return nullptr;
    const BuiltinShaderSettings& setting = settings->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows);
    if (setting.m_Mode == 0)
        return nullptr;
    Object* object = Object::IDToPointer(setting.m_Shader.instanceID, true);
    Shader* shader = object != nullptr && object->Is<Shader>() ? static_cast<Shader*>(object) : nullptr;
    if (shader == nullptr)
        return nullptr;
    // The cache holds only while the settings name the same shader; a new shader must pass the
    // check below before the existing material is switched to it.
    if (s_Material != nullptr && s_MaterialShader == shader->GetInstanceID())
        return s_Material;
    ShaderLabShader* runtime = shader->GetShaderLabShader();
    const int passes = runtime != nullptr && runtime->m_SubShaders.size() != 0
                           ? static_cast<int>(runtime->GetActiveSubShader().m_Passes.size())
                           : 0;
    // Rejects the shader before the cache is touched, so the old material and its ID still match.
    if (passes < 1)
    {
        char message[128];
        std::snprintf(message, sizeof(message), "This custom render path shader needs to have at least %i passes.", 1);
        ErrorStringWithInstanceID(message, shader->GetInstanceID());
        return nullptr;
    }
    if (s_Material == nullptr)
        s_Material = Material::CreateMaterial(shader, 61);
    else
        s_Material->SetShader(shader);
    s_MaterialShader = shader->GetInstanceID();
    return s_Material;
}

// Clears pointer and ID together, so the next request creates a new material.
void ResetScreenSpaceShadowMaterial()
{
    s_Material = nullptr;
    s_MaterialShader = 0;
}

// Tries the most specific tag first. With both flags set, if the first tag is missing and PCF_SOFT
// is subshader 2, the result is 2. With neither flag no tag is looked up, and a failed lookup also
// ends as 0.
int ChooseScreenSpaceShadowSubShader(bool softAllowed, bool inverseProjection, int (*findTag)(const char*, void*), void* user)
{
    int found = -1;
    if (softAllowed && inverseProjection)
        found = findTag("PCF_SOFT_FORCE_INV_PROJECTION_IN_PS", user);
    if (softAllowed && found < 0)
        found = findTag("PCF_SOFT", user);
    if (!softAllowed && inverseProjection)
        found = findTag("HardShadow_FORCE_INV_PROJECTION_IN_PS", user);
    return found >= 1 ? found : 0;
}

void ComputeFarPlaneRays(const Camera& camera, Vector3f rays[4])
{
    const float far = camera.GetProjectionFar();
    const float xs[4] = {0, 1, 1, 0}, ys[4] = {0, 0, 1, 1};
    Matrix4x4f flip;
    // View space looks down negative z, so the flip makes ray depth positive: with far = 100, a
    // corner at view z -100 becomes +100.
    flip.SetScale(Vector3f(1, 1, -1));
    const Matrix4x4f toCamera = flip * camera.GetWorldToViewMatrix();
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f world = camera.ViewportToWorldPoint(Vector3f(xs[i], ys[i], far));
        rays[i] = toCamera.MultiplyPoint3(world);
    }
}

RenderTexture* CollectScreenSpaceShadows(Camera& camera, const SharedLightData& light, RenderTexture* shadowMap,
                                         int lightShadowType, int shadowProjection, ShaderPassContext& state,
                                         uint32_t renderTargetFlags)
{
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    const bool stereo = camera.IsStereoEnabled();
    Material* material = GetScreenSpaceShadowMaterial();
    if (material == nullptr)
    {
        if (!s_DisabledLogged)
        {
            s_DisabledLogged = true;
            LogMessage("Screenspace cascaded shadow map support is disabled in graphics settings", 0, __FILE__, __LINE__,
                       kLogOnceMode, 0, 0, nullptr);
        }
        // A mono camera's map is released on every return path, so the caller must not use it
        // afterwards; a stereo camera's map is never released here.
        if (!stereo)
            ReleaseTemporaryRenderTexture(pool, shadowMap);
        return nullptr;
    }
    ShaderKeywordSet& k = state.keywords;
    for (int bit : {kKeywordShadowsDepth, kKeywordShadowsScreen, kKeywordShadowsCube, kKeywordShadowsSoft,
                    kKeywordShadowsSplitSpheres})
        k.Disable(bit);
    // The quad pass samples the shadow map itself, so it runs with the depth keyword; the
    // receivers' set replaces it after the draw.
    k.Enable(kKeywordShadowsDepth);
    if (lightShadowType != 0 && shadowProjection == 1)
        k.Enable(kKeywordShadowsSplitSpheres);

    RenderTexture* target = GetTemporaryRenderTexture(pool, -1, -1, kDepthFormatNone, kRTFormatARGB32, 0u, 0, 1, 0);
    if (target == nullptr)
    {
        if (!stereo)
            ReleaseTemporaryRenderTexture(pool, shadowMap);
        return nullptr;
    }
    target->SetName("Screenspace ShadowMap");
    RenderTexture::SetActive(target, 0, -1, 0, renderTargetFlags);
    GfxDevice& device = GetGfxDevice();
    const float clearColor[4] = {1, 0, 1, 0};
    device.Clear(kGfxClearColor, clearColor, 1.0f, 0);
    LoadOrthoProjection(device, -1.0f, 100.0f);
    material->SetTexture(PropertyNameToID("_ShadowMapTexture"), shadowMap);

    // Runs once the target is active and cleared but before the quad, so the quad draws over
    // whatever these commands leave there.
    ExecuteLightCommandBuffers(light, kLightEventBeforeScreenspaceMask, -1, state);
    const bool soft = SoftShadowsAllowedFor(lightShadowType);
    const bool inverse = NeedsInverseProjection(camera);
    const int subShader = ChooseScreenSpaceShadowSubShader(soft, inverse, &FindTagInShader, material->GetShader());

    Vector3f rays[4];
    ComputeFarPlaneRays(camera, rays);
    device.SaveStereoMatrices();
    // The quad's corners are given directly in the space of the loaded projection, so no object
    // transform may apply.
    device.SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    DrawQuad(*material, subShader, rays, 0.0f, 1.0f, state);
    device.RestoreStereoMatrices();

    // Must follow the draw, which samples the map; once released, the pool may hand the texture
    // out again.
    if (!stereo)
        ReleaseTemporaryRenderTexture(pool, shadowMap);
    // Set before the after-screenspace buffers, so those already run with the receivers' keywords.
    SetShadowReceiverKeywords(k, lightShadowType, shadowProjection, soft && lightShadowType == 2);
    ExecuteLightCommandBuffers(light, kLightEventAfterScreenspaceMask, -1, state);
    return target;
}
