/*
 * Translates lighting data into shader state for a draw: lightmap indices, a light's baking output
 * and its shadow settings become keywords, built-in textures and vectors. The setup functions
 * write both the on and the off case of the keywords they handle, so a context can be reused from
 * draw to draw. Beside them stand queries that combine build settings, device capabilities and the
 * current quality level, the arithmetic of the shadow fade, and the choice of the subshader that
 * replaces an object's own.
 */
#include "Runtime/Camera/LightKeywords.h"

#include <algorithm>
#include <limits>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/LightingBuiltins.h"
#include "Runtime/Camera/LightingSnapshot.h"
#include "Runtime/Camera/PerObjectLighting.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/ShadowCulling.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderRuntime.h"

namespace
{
// Resolved again by each start of the name table.
FastPropertyName s_LightmapHDR("velmo_Lightmap_HDR");
FastPropertyName s_DynamicLightmapHDR("velmo_DynamicLightmap_HDR");

void SetKeyword(ShaderKeywordSet& k, int bit, bool on)
{
    if (on)
        k.Enable(bit);
    else
        k.Disable(bit);
}

int WhiteTextureID()
{
    Texture2D* white = GetBuiltinWhiteTexture();
    return white != nullptr ? static_cast<int>(white->GetTextureID().m_ID) : 0;
}

const QualitySetting* CurrentQuality()
{
    QualitySettings* q = GetQualitySettingsPtr();
    // Null also when there are no levels, so GetCurrent is not asked for a level that doesn't
    // exist. Callers treat null as the feature being off.
    return q != nullptr && q->GetLevelCount() > 0 ? &q->GetCurrent() : nullptr;
}

// Shadow maps need depth textures, a shadow-map render texture format and
// render textures at all.
bool HasShadowCaps(const GraphicsCaps& caps)
{
    return caps.hasDepthTextures != 0 && caps.supportsRenderTextureFormat[kRTFormatShadowMap] != 0 &&
           caps.maxRenderTextureSize > 0;
}

// Soft shadows are held back on the oldest GL ES level.
bool SoftShadowsRestricted(const GraphicsCaps& caps)
{
    return caps.isGLES20 != 0;
}

int FindTag(const ShaderTagMap& tags, int32_t tag)
{
    ShaderTagMap::const_iterator it = tags.find(tag);
    // -1 stands for a missing tag, so callers take any negative value as no value.
    return it != tags.end() ? it->second : -1;
}
}

LightmapBakeMode GetLightmapBakeMode(const SharedLightData& light)
{
    LightmapBakeMode mode;
    mode.mixedLightingMode = light.m_BakingOutput.lightmapBakeMode.mixedLightingMode;
    // Area lights count as baked even when isBaked is false. For other lights the stored bake type
    // is used only once they are baked; until then they are realtime.
    if (light.m_Type == kLightArea)
        mode.lightmapBakeType = kLightmapBakeBaked;
    else if (light.m_BakingOutput.isBaked)
        mode.lightmapBakeType = light.m_BakingOutput.lightmapBakeMode.lightmapBakeType;
    else
        mode.lightmapBakeType = kLightmapBakeRealtime;
    return mode;
}

bool IsShadowMaskLight(const SharedLightData& light)
{
    const LightmapBakeMode mode = GetLightmapBakeMode(light);
    // Both tests are needed: the mixed lighting mode is copied for every light, also for those
    // that are not mixed.
    return mode.lightmapBakeType == kLightmapBakeMixed && mode.mixedLightingMode == 2;
}

void SetupLightmapState(const LightmapData& data, uint16_t staticIndex, uint16_t realtimeIndex, ShaderPassContext& state)
{
    ShaderKeywordSet& k = state.keywords;
    const LightingBuiltinIndices& b = GetLightingBuiltins();
    // Indices from kLightmapIndexFirstSpecial upwards are markers and not positions in the
    // lightmap list, so they must not reach GetStatic or GetRealtime.
    const bool noStatic = staticIndex >= kLightmapIndexFirstSpecial;
    const bool noRealtime = realtimeIndex >= kLightmapIndexFirstSpecial;
    // The directional keyword is shared by both kinds of lightmap, so it is forced off only when
    // the object has neither.
    if (noStatic && noRealtime)
        k.Disable(kKeywordDirLightmapCombined);
    else
        SetKeyword(k, kKeywordDirLightmapCombined, data.directional == 1 && data.lightmapsMode != 2);

    if (noStatic)
        k.Disable(kKeywordLightmapOn);
    else
    {
        k.Enable(kKeywordLightmapOn);
        const LightmapEntry e = data.GetStatic(staticIndex);
        SetBuiltinTexture(b.texLightmap, e.lightmap, 2);
        SetBuiltinTexture(b.texLightmapInd, e.directional, 2);
    }

    if (noRealtime)
        k.Disable(kKeywordDynamicLightmapOn);
    else
    {
        k.Enable(kKeywordDynamicLightmapOn);
        const LightmapEntry e = data.GetRealtime(realtimeIndex);
        SetBuiltinTexture(b.texDynamicLightmap, e.lightmap, 2);
        if (data.directional != 0)
            SetBuiltinTexture(b.texDynamicDirectionality, e.directional, 2);
    }
}

void SetLightmapDecodeValues(const Vector4f& staticDecode, const Vector4f& realtimeDecode, ShaderPassContext& state)
{
    state.properties.SetVector(s_LightmapHDR.index, staticDecode.GetPtr(), 0);
    state.properties.SetVector(s_DynamicLightmapHDR.index, realtimeDecode.GetPtr(), 0);
}

void SetupLightShadowMaskState(bool mixing, const SharedLightData& light, const LightmapData& data, uint16_t staticIndex,
                               uint16_t /*realtimeIndex*/, ShaderPassContext& state)
{
    ShaderKeywordSet& k = state.keywords;
    const LightingBuiltinIndices& b = GetLightingBuiltins();
    const int channel = light.m_BakingOutput.occlusionMaskChannel;
    // Builds a vector that picks one channel: 2 gives (0, 0, 1, 0). This lasts only for shadow
    // mask lights, as the other branch below sets the selector again.
    if (channel >= 0 && channel < 4)
    {
        Vector4f selector(0, 0, 0, 0);
        selector[channel] = 1.0f;
        SetBuiltinVector(b.occlusionMaskSelector, selector);
    }
    const bool shadowMask = IsShadowMaskLight(light);
    if (shadowMask)
    {
        k.Enable(kKeywordShadowsShadowmask);
        SetKeyword(k, kKeywordLightmapShadowMixing, mixing);
        const int id = staticIndex < kLightmapIndexFirstSpecial ? data.GetStatic(staticIndex).shadowMask : 0;
        // Without a mask of its own the object gets the white texture, which reads as 1 in
        // whichever channel the selector picks.
        SetBuiltinTexture(b.texShadowMask, id != 0 ? id : WhiteTextureID(), 2);
    }
    else
    {
        // The keyword set goes off, and the selector and texture get neutral values in place of
        // those of an earlier light. Mixing follows the light's own bake state here, not the
        // argument.
        SetBuiltinVector(b.occlusionMaskSelector, Vector4f(1, 0, 0, 0));
        k.Disable(kKeywordShadowsShadowmask);
        SetKeyword(k, kKeywordLightmapShadowMixing, GetLightBakeState(light) != 0);
        SetBuiltinTexture(b.texShadowMask, WhiteTextureID(), 2);
    }
}

void SetShadowKeywords(ShaderPassContext& state, int lightType, int shadowType, int shadowProjection, bool screenSpace,
                       bool softAllowed)
{
    ShaderKeywordSet& k = state.keywords;
    SetKeyword(k, kKeywordShadowsSoft, shadowType == 2 && softAllowed);
    // Split spheres apply to directional lights that cast shadows, with projection 1.
    SetKeyword(k, kKeywordShadowsSplitSpheres, shadowProjection == 1 && shadowType != 0 && lightType == kLightDirectional);
    // Depth, screen and cube exclude each other, so all three are cleared before one is chosen.
    // Screen space wins over the light type. One of them ends up on even for shadowType 0, so
    // drawing without shadows takes ClearShadowKeywords instead.
    k.Disable(kKeywordShadowsDepth);
    k.Disable(kKeywordShadowsScreen);
    k.Disable(kKeywordShadowsCube);
    if (screenSpace)
        k.Enable(kKeywordShadowsScreen);
    else if (lightType == kLightPoint)
        k.Enable(kKeywordShadowsCube);
    else
        k.Enable(kKeywordShadowsDepth);
}

void ClearShadowKeywords(ShaderPassContext& state)
{
    ShaderKeywordSet& k = state.keywords;
    // Relies on the shadow keywords being numbered in one run from ShadowsDepth to
    // ShadowsSingleCascade. A new shadow keyword outside that run would stay on.
    for (int bit = kKeywordShadowsDepth; bit <= kKeywordShadowsSingleCascade; ++bit)
        k.Disable(bit);
}

bool SoftShadowsAllowed()
{
    BuildSettings* build = GetBuildSettingsPtr();
    const QualitySetting* q = CurrentQuality();
    if (build == nullptr || q == nullptr)
        return false;
    // A quality value of 0 means no shadows and 1 doesn't allow soft ones, hence the test for more
    // than 1.
    return build->hasShadows && build->hasSoftShadows && !SoftShadowsRestricted(*GetGraphicsCaps()) && q->shadows > 1 &&
           q->shadowDistance > 0.0f;
}

bool ShadowsAvailable(bool requireDistance)
{
    BuildSettings* build = GetBuildSettingsPtr();
    if (build == nullptr || !build->hasShadows || !HasShadowCaps(*GetGraphicsCaps()))
        return false;
    const QualitySetting* q = CurrentQuality();
    if (q == nullptr || q->shadows == 0)
        return false;
    // With requireDistance false, a shadow distance of 0 is accepted too.
    return q->shadowDistance > 0.0f || !requireDistance;
}

void GetShadowFadeCenterAndType(const ShadowCullData& data, Vector4f& out, float& distance, float& fadeRadius)
{
    // w tells the two fade types apart: 1 for a fade around the sphere's centre, 0 for the plain
    // shadow distance.
    out = Vector4f(data.shadowCullCenter.x, data.shadowCullCenter.y, data.shadowCullCenter.z,
                   data.useSphereCulling ? 1.0f : 0.0f);
    distance = data.shadowDistance;
    fadeRadius = data.useSphereCulling ? data.shadowCullRadius : data.shadowDistance;
}

Vector4f ComputeShadowFadeValues(float farPlane, float strength, float distance, float fadeRadius)
{
    Vector4f v;
    v.x = 1.0f - strength;
    // The fade at depth d is d * z + w: 0 at start, 1 at fadeRadius, over a band of a fifth of the
    // distance. With distance and radius 100, start is 80, z is 0.05 and w is -4, so depth 90
    // gives 0.5. distance must be above zero as well, since it is divided by.
    if (fadeRadius > 0.0f)
    {
        v.y = farPlane / distance;
        const float start = fadeRadius - 0.2f * distance;
        v.z = 1.0f / (fadeRadius - start);
        v.w = -start * v.z;
    }
    else
    {
        // With no radius, z = 0 and w = 1 make the fade 1 at every depth, so shadows are fully
        // faded out.
        v.y = std::numeric_limits<float>::infinity();
        v.z = 0.0f;
        v.w = 1.0f;
    }
    return v;
}

void ComputeShadowFadeValues(const Camera& camera, Vector4f& out, float strength, float distance, float fadeRadius)
{
    out = ComputeShadowFadeValues(camera.GetFarClipPlane(), strength, distance, fadeRadius);
}

void SetDeviceWorldMatrixAndType(const Matrix4x4f& matrix, int transformType)
{
    GetGfxDevice().SetWorldMatrixAndType(matrix, transformType);
}

bool GetSoftVegetation()
{
    const QualitySetting* q = CurrentQuality();
    return q != nullptr && q->softVegetation;
}

bool PassAllowedByQuality(int passIndex, Material& material)
{
    Shader* shader = material.GetShader();
    // A shader, subshader or pass that can't be found counts as allowed; only a pass that carries
    // the soft vegetation flag can be refused.
    if (shader == nullptr || shader->GetShaderLabShader() == nullptr)
        return true;
    ShaderLabShader& runtime = *shader->GetShaderLabShader();
    if (runtime.m_SubShaders.size() == 0)
        return true;
    SubShader& sub = runtime.GetActiveSubShader();
    if (passIndex < 0 || passIndex >= static_cast<int>(sub.m_Passes.size()))
        return true;
    const ShaderPass* pass = sub.m_Passes[passIndex];
    return (pass->m_Flags & kPassFlagSoftVegetation) == 0 || GetSoftVegetation();
}

int SelectReplacementSubshader(const Shader& objectShader, const ReplacementShader& replacement,
                               const MaterialTagList* materialTags)
{
    if (replacement.shader == nullptr)
        return objectShader.GetActiveSubShaderIndex();
    // Without a tag to match, every object takes the replacement's first subshader.
    if (replacement.tag <= 0)
        return 0;
    int value = -1;
    if (materialTags != nullptr)
    {
        MaterialTagList::const_iterator it =
            std::lower_bound(materialTags->begin(), materialTags->end(), std::make_pair(replacement.tag, INT32_MIN));
        if (it != materialTags->end() && it->first == replacement.tag)
            value = it->second;
    }
    // The material's tag comes first; the tag of the object's active subshader is used only when
    // the material has none or a negative value.
    if (value < 0)
    {
        ShaderLabShader* runtime = objectShader.GetShaderLabShader();
        if (runtime != nullptr && runtime->m_SubShaders.size() != 0)
            value = FindTag(runtime->GetActiveSubShader().m_Tags, replacement.tag);
    }
    // Must return before the loop: FindTag gives -1 for replacement subshaders without the tag,
    // and an object without it would match them.
    if (value < 0)
        return -1;
    ShaderLabShader* rep = replacement.shader->GetShaderLabShader();
    if (rep == nullptr)
        return -1;
    for (size_t i = 0; i < rep->m_SubShaders.size(); ++i)
        if (FindTag(rep->m_SubShaders[i]->m_Tags, replacement.tag) == value)
            return static_cast<int>(i);
    return -1;
}
