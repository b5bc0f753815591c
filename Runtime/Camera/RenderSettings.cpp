/*
 * Keeps a scene's fog, ambient, halo, flare and default-reflection settings and pushes them into
 * the built-in shader values, the global property sheet and the light and reflection managers.
 * Loading ends in AwakeAfterLoad, which calls ApplyRenderSettings if the object is the current
 * settings manager; a change of active scene calls it too. That method first derives the effective
 * ambient probe, then writes fog, refreshes each light's halo and flare, hands the default
 * reflection to an installed hook and derives the indirect specular colour. The ambient colours
 * themselves are written separately by SetupAmbient, which uses the specular colour stored by the
 * last such derivation. The class callbacks create the managers and install the hooks that this
 * flow relies on.
 */
#include "Runtime/Camera/RenderSettings.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightProbeProxyVolume.h"
#include "Runtime/Camera/LightingBuiltins.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialTextures.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

TypeRecord RenderSettings::s_TypeRecord;

template<>
struct SerializeTraits<SphericalHarmonicsL2>
{
    // These traits describe the probe as a plain block of 27 floats, so its smallest stored size
    // is 27 * 4 = 108 bytes, and it holds no object references.
    static const char* GetTypeString(const SphericalHarmonicsL2* = nullptr) { return "SphericalHarmonicsL2"; }
    static constexpr bool IsBasicType() { return false; }
    static bool MightContainPPtr() { return false; }
    static constexpr size_t GetMinimumSerializedSize() { return 27 * sizeof(float); }
    template<class TransferFunction>
    static void Transfer(SphericalHarmonicsL2& sh, TransferFunction& transfer)
    {
        // The padding space in names such as "sh[ 0]" is part of the stored field name. Changing
        // it would stop matching data that was saved by name.
        static const char* const kNames[27] = {"sh[ 0]", "sh[ 1]", "sh[ 2]", "sh[ 3]", "sh[ 4]", "sh[ 5]", "sh[ 6]",
                                               "sh[ 7]", "sh[ 8]", "sh[ 9]", "sh[10]", "sh[11]", "sh[12]", "sh[13]",
                                               "sh[14]", "sh[15]", "sh[16]", "sh[17]", "sh[18]", "sh[19]", "sh[20]",
                                               "sh[21]", "sh[22]", "sh[23]", "sh[24]", "sh[25]", "sh[26]"};
        for (int i = 0; i < 27; ++i)
            transfer.Transfer(sh.sh[i], kNames[i]);
    }
};

namespace
{
// Null means that nobody takes the default reflection, and ApplyRenderSettings then skips that
// step.
DefaultReflectionHook s_DefaultReflectionHook = nullptr;

bool IsLinearColorSpace() { return GetActiveColorSpace() == 1; }

// The colour settings are treated as gamma values. They are converted when the project renders in
// linear space and passed through otherwise; alpha is never converted.
ColorRGBAf ToActiveSpace(const ColorRGBAf& c)
{
    if (!IsLinearColorSpace())
        return c;
    return ColorRGBAf(LightGammaToLinear(c.r), LightGammaToLinear(c.g), LightGammaToLinear(c.b), c.a);
}

// Unlike ToActiveSpace, this converts whatever the active colour space is, because
// UpdateAmbientProbe builds its probe from linear colours in both cases.
ColorRGBAf GammaToLinearRGB(const ColorRGBAf& c)
{
    return ColorRGBAf(LightGammaToLinear(c.r), LightGammaToLinear(c.g), LightGammaToLinear(c.b), c.a);
}

Vector4f ToVector(const ColorRGBAf& c) { return Vector4f(c.r, c.g, c.b, c.a); }

void SetSheetTexture(ShaderPropertySheet& sheet, const char* name, Texture* texture)
{
    // A null texture still writes the property, with texture id 0, so an earlier binding under the
    // same name does not stay in the sheet.
    FastPropertyName id(name);
    TextureSamplingInfo info;
    if (texture)
        GetTextureSamplingInfo(*texture, info);
    else
        info.textureID = 0;
    sheet.SetTexture(TexturePropertyName(id.index), &info);
}

void SetSheetVector(ShaderPropertySheet& sheet, const char* name, const Vector4f& v)
{
    const float value[4] = {v.x, v.y, v.z, v.w};
    sheet.SetVector(FastPropertyName(name).index, value, 0);
}

void SetSheetFloat(ShaderPropertySheet& sheet, const char* name, float v)
{
    sheet.SetFloat(FastPropertyName(name).index, 0, v);
}

// A light's halo strength and flare values from the current settings.
float HookHaloStrength()
{
    // The settings are looked up on each call, so the hook follows a change of the current
    // settings object. The fallback equals the constructor's default, as it does in the two hooks
    // below.
    RenderSettings* s = GetRenderSettingsPtr();
    return s ? s->GetHaloStrength() : 0.5f;
}
float HookFlareStrength()
{
    RenderSettings* s = GetRenderSettingsPtr();
    return s ? s->GetFlareStrength() : 1.0f;
}
float HookFlareFadeSpeed()
{
    RenderSettings* s = GetRenderSettingsPtr();
    return s ? s->GetFlareFadeSpeed() : 3.0f;
}

// The callback's two arguments are not needed: the settings manager that is current at the time of
// the call is the one applied.
void ApplyActiveRenderSettings(int, int)
{
    if (RenderSettings* settings = GetRenderSettingsPtr())
        settings->ApplyRenderSettings();
}

// Does nothing while there is no reflection probe manager, so the hook may be called at any point
// of startup or shutdown.
void ForwardDefaultReflection(int32_t cubemapID, float intensity)
{
    if (ReflectionProbeManager* manager = GetReflectionProbeManagerPtr())
        manager->SetDefaultReflection(cubemapID, intensity);
}

void InitializeRenderSettingsClass()
{
    // The managers are created before the hook that forwards to one of them is installed.
    // CleanupRenderSettingsClass goes the other way round and removes the callback and the hook
    // before it destroys the managers.
    CreateLightManager();
    CreateReflectionProbeManager();
    CreateLightProbeProxyVolumeManager();
    SetDefaultReflectionHook(&ForwardDefaultReflection);
    // The current hook set is read, three entries are replaced and the whole set is written back,
    // so the other entries keep their values.
    LightHaloFlareHooks hooks = GetLightHaloFlareHooks();
    hooks.haloStrength = &HookHaloStrength;
    hooks.flareStrength = &HookFlareStrength;
    hooks.flareFadeSpeed = &HookFlareFadeSpeed;
    SetLightHaloFlareHooks(hooks);
    GetEngineCallbacks().activeSceneChanged.Register(&ApplyActiveRenderSettings);
}

void PostInitializeRenderSettingsClass()
{
    // The built-in textures ("VelmoAttenuation" among them) need the device.
    if (HasGfxDevice())
        InitializeBuiltinTextures();
}

void CleanupRenderSettingsClass()
{
    // Unregistering needs the same function pointer that was registered in
    // InitializeRenderSettingsClass.
    GetEngineCallbacks().activeSceneChanged.Unregister(&ApplyActiveRenderSettings);
    SetDefaultReflectionHook(nullptr);
    DestroyLightProbeProxyVolumeManager();
    DestroyReflectionProbeManager();
    DestroyLightManager();
}
}

// The defaults here are repeated in Reset, so a changed default has to be edited in both places.
// The built-in spot cookie is not looked up here; Reset and ApplyRenderSettings do that.
RenderSettings::RenderSettings(MemLabelId label, ObjectCreationMode mode)
    : LevelGameManager(label, mode),
      m_AmbientSkyColor(0.212f, 0.227f, 0.259f, 1.0f),
      m_AmbientEquatorColor(0.114f, 0.125f, 0.133f, 1.0f),
      m_AmbientGroundColor(0.047f, 0.043f, 0.035f, 1.0f),
      m_AmbientIntensity(1.0f),
      m_AmbientMode(kAmbientSkybox),
      m_SubtractiveShadowColor(0.42f, 0.478f, 0.627f, 1.0f),
      m_HaloStrength(0.5f),
      m_FlareStrength(1.0f),
      m_FlareFadeSpeed(3.0f),
      m_Fog(false),
      m_FogMode(kFogExp2),
      m_FogColor(0.5f, 0.5f, 0.5f, 1.0f),
      m_LinearFogStart(0.0f),
      m_LinearFogEnd(300.0f),
      m_FogDensity(0.01f),
      m_ReflectionIntensity(1.0f),
      m_DefaultReflectionMode(0),
      m_DefaultReflectionResolution(128),
      m_ReflectionBounces(1),
      m_IndirectSpecularColor(0, 0, 0, 1)
{
    // Both probes start at zero, so a reader that comes before the first UpdateAmbientProbe sees
    // no ambient light instead of undefined numbers.
    m_AmbientProbe.SetZero();
    m_EffectiveAmbientProbe.SetZero();
}

RenderSettings::~RenderSettings()
{
}

void RenderSettings::Reset()
{
    Super::Reset();
    m_AmbientSkyColor = ColorRGBAf(0.212f, 0.227f, 0.259f, 1.0f);
    m_AmbientEquatorColor = ColorRGBAf(0.114f, 0.125f, 0.133f, 1.0f);
    m_AmbientGroundColor = ColorRGBAf(0.047f, 0.043f, 0.035f, 1.0f);
    m_AmbientIntensity = 1.0f;
    m_AmbientMode = kAmbientSkybox;
    m_SubtractiveShadowColor = ColorRGBAf(0.42f, 0.478f, 0.627f, 1.0f);
    m_HaloStrength = 0.5f;
    m_FlareStrength = 1.0f;
    m_FlareFadeSpeed = 3.0f;
    m_Fog = false;
    m_FogMode = kFogExp2;
    m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    m_LinearFogStart = 0.0f;
    m_LinearFogEnd = 300.0f;
    m_FogDensity = 0.01f;
    BuiltinResourceManager* builtins = GetBuiltinResourceManager();
    // The cookie is held as an instance id. Without a resource manager the id is 0, and
    // ApplyRenderSettings tries the lookup again later.
    m_SpotCookie = PPtr<Texture2D>(builtins ? builtins->GetResourceInstanceID(TypeOf<Texture2D>(), "Soft.psd") : 0);
    m_HaloTexture = PPtr<Texture2D>();
    m_ReflectionIntensity = 1.0f;
    m_DefaultReflectionMode = 0;
    m_DefaultReflectionResolution = 128;
    m_ReflectionBounces = 1;
    m_CustomReflection = PPtr<Cubemap>();
    m_IndirectSpecularColor = ColorRGBAf(0, 0, 0, 1);
}

// Finds the smallest power of two that is not below the input, then compares it with the one
// beneath. For 90 the candidates are 128 and 64, and 64 wins with a distance of 26 against 38; 96
// is equally far from both and stays at 128. Zero and negative input end up at 16.
int ClampReflectionResolution(int resolution)
{
    int p = 0;
    if (resolution > 0)
    {
        p = 1;
        // The second condition stops the shift at 2^30, since one more would overflow a signed
        // int. Inputs above that end at the 2048 limit anyway.
        while (p < resolution && p < (1 << 30))
            p <<= 1;
        const int lower = p >> 1;
        if (p != resolution && lower > 0 && resolution - lower < p - resolution)
            p = lower;
    }
    return std::clamp(p, 16, 2048);
}

void RenderSettings::CheckConsistency()
{
    Super::CheckConsistency();
    // Values that are not finite (damaged data) take their defaults first:
    // clamping keeps a NaN.
    for (auto [value, fallback] : {std::pair<float*, float>{&m_AmbientIntensity, 1.0f}, {&m_HaloStrength, 0.5f},
                                   {&m_FlareStrength, 1.0f}, {&m_FlareFadeSpeed, 3.0f}, {&m_LinearFogStart, 0.0f},
                                   {&m_LinearFogEnd, 300.0f}, {&m_FogDensity, 0.01f}, {&m_ReflectionIntensity, 1.0f}})
        if (!std::isfinite(*value))
            *value = fallback;
    // From here on the floats are finite, so the clamps and the comparison of the fog distances
    // give well-defined results.
    m_FogDensity = std::clamp(m_FogDensity, 0.0f, 1.0f);
    m_HaloStrength = std::clamp(m_HaloStrength, 0.0f, 1.0f);
    m_DefaultReflectionResolution = ClampReflectionResolution(m_DefaultReflectionResolution);
    // Keeps the end beyond the start: a start of 50 with an end of 20 gives an end of 50.01. At
    // very large distances 0.01 is lost in float rounding and the two can still be equal, which is
    // why ApplyFog tests the gap again before dividing.
    if (m_LinearFogEnd < m_LinearFogStart + 0.01f)
        m_LinearFogEnd = m_LinearFogStart + 0.01f;
    // The stored bounce count always ends up within 1..5.
    if (m_ReflectionBounces <= 0)
        m_ReflectionBounces = 1;
    if (m_ReflectionBounces > 5)
        m_ReflectionBounces = 5;
}

void RenderSettings::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // The shader state is global, so a settings object that is loaded but is not the current
    // manager must not write to it.
    if (mode == 0 && GetGameManager(kRenderSettings) == this)
        ApplyRenderSettings();
}

Material* RenderSettings::GetSkyboxMaterial() const
{
    return m_SkyboxMaterial.Dereference();
}

Light* RenderSettings::GetSun() const
{
    // An explicitly assigned sun wins. If the reference is unset or its light is gone, the search
    // for a main directional light decides.
    if (Light* sun = m_Sun.Dereference())
        return sun;
    return FindMainDirectionalLight(true);
}

Texture2D* RenderSettings::GetSpotCookie() const
{
    return m_SpotCookie.Dereference();
}

ColorRGBAf RenderSettings::GetLegacyAmbient() const
{
    // Halving comes after the conversion, so in linear space it halves the linear value and not
    // the gamma one.
    ColorRGBAf c = ToActiveSpace(m_AmbientSkyColor);
    return c * 0.5f;
}

// Writes the derived probe and leaves the stored m_AmbientProbe alone, so it can be repeated after
// a settings change without adding up.
void RenderSettings::UpdateAmbientProbe()
{
    SphericalHarmonicsL2& sh = m_EffectiveAmbientProbe;
    const bool hasSkybox = GetSkyboxMaterial() != nullptr;
    if (m_AmbientMode == kAmbientSkybox && hasSkybox)
    {
        // The intensity is a gamma value and is made linear before it scales the probe. Zeroing
        // first matters because AddWeighted accumulates.
        sh.SetZero();
        sh.AddWeighted(m_AmbientProbe, LightGammaToLinear(m_AmbientIntensity));
        return;
    }
    if (m_AmbientMode == kAmbientCustom)
    {
        // A custom probe is taken as it is; m_AmbientIntensity has no effect in this mode.
        sh = m_AmbientProbe;
        return;
    }
    const ColorRGBAf sky = GammaToLinearRGB(m_AmbientSkyColor);
    ColorRGBAf equator = GammaToLinearRGB(m_AmbientEquatorColor);
    ColorRGBAf ground = GammaToLinearRGB(m_AmbientGroundColor);
    // Skybox mode arrives here when there is no skybox material and then behaves like flat mode.
    // With three equal colours both directional terms below are zero, which leaves a uniform
    // probe.
    if (m_AmbientMode == kAmbientFlat || m_AmbientMode == kAmbientSkybox)
        equator = ground = sky;
    sh.SetZero();
    // The equator colour is the base from all directions, and the lights from above and below add
    // just the difference to it. A difference may be negative, when sky or ground is darker than
    // the equator.
    sh.AddAmbient(equator);
    sh.AddDirectionalLight(Vector3f(0, 1, 0), sky - equator);
    sh.AddDirectionalLight(Vector3f(0, -1, 0), ground - equator);
}

void RenderSettings::UpdateIndirectSpecularColor()
{
    // Without a skybox there is nothing to reflect, so the colour is opaque black whatever the
    // stored probe holds.
    if (GetSkyboxMaterial() == nullptr)
    {
        m_IndirectSpecularColor = ColorRGBAf(0, 0, 0, 1);
        return;
    }
    // The 27 values are three runs of nine, one per colour channel, so 0, 9 and 18 are the first
    // coefficients of red, green and blue. They come from the stored probe, not the effective one,
    // so m_AmbientIntensity plays no part. Alpha carries the reflection intensity.
    ColorRGBAf c(m_AmbientProbe.sh[0] * m_ReflectionIntensity, m_AmbientProbe.sh[9] * m_ReflectionIntensity,
                 m_AmbientProbe.sh[18] * m_ReflectionIntensity, m_ReflectionIntensity);
    // The probe is linear, so its colour goes back to gamma when the project does not render in
    // linear space. Alpha keeps the plain intensity.
    if (!IsLinearColorSpace())
        c = ColorRGBAf(LightLinearToGamma(c.r), LightLinearToGamma(c.g), LightLinearToGamma(c.b), c.a);
    m_IndirectSpecularColor = c;
}

void RenderSettings::ApplyFog()
{
    const LightingBuiltinIndices& b = GetLightingBuiltins();
    // The switch overrides the mode: with m_Fog off the chosen mode stays stored but everything
    // below acts as disabled.
    const int mode = m_Fog ? m_FogMode : kFogDisabled;
    const float start = m_LinearFogStart, end = m_LinearFogEnd, density = m_FogDensity;
    if (mode == kFogDisabled)
    {
        // Shaders can read these values even without a fog keyword, so the disabled case replaces
        // what an earlier scene left behind with far distances and zero density.
        SetBuiltinVector(b.fogStart, Vector4f(10000, 10000, 10000, 10000));
        SetBuiltinVector(b.fogEnd, Vector4f(20000, 20000, 20000, 20000));
        SetBuiltinVector(b.fogDensity, Vector4f(0, 0, 0, 0));
        SetBuiltinVector(b.fogParams, Vector4f(0, 0, 0, 0));
    }
    else
    {
        SetBuiltinVector(b.fogStart, Vector4f(start, start, start, start));
        SetBuiltinVector(b.fogEnd, Vector4f(end, end, end, end));
        SetBuiltinVector(b.fogDensity, Vector4f(density, density, density, density));
        Vector4f params(density * 1.2011224f, density * 1.442695f, 0, 0);
        // With z and w the linear factor is distance * z + w, which is 1 at the start and 0 at the
        // end. For 0 to 300, z is -1/300 and w is 1, so a distance of 150 gives 0.5. If the
        // distances nearly coincide both stay 0, which avoids a division by zero.
        if (mode == kFogLinear && std::fabs(end - start) > 0.0001f)
        {
            params.z = -1.0f / (end - start);
            params.w = end / (end - start);
        }
        SetBuiltinVector(b.fogParams, params);
    }
    SetBuiltinVector(b.fogColor, ToVector(ToActiveSpace(m_FogColor)));
    if (ShaderPassContext* context = GetGlobalPassContextPtr())
    {
        // All three are cleared first, so at most one fog keyword is on afterwards, and none when
        // fog is disabled.
        context->keywords.Disable(kKeywordFogLinear);
        context->keywords.Disable(kKeywordFogExp);
        context->keywords.Disable(kKeywordFogExp2);
        if (mode == kFogLinear)
            context->keywords.Enable(kKeywordFogLinear);
        else if (mode == kFogExp)
            context->keywords.Enable(kKeywordFogExp);
        else if (mode == kFogExp2)
            context->keywords.Enable(kKeywordFogExp2);
    }
}

// Applies the change at once. Code that writes m_Fog or another fog field directly has to call
// ApplyFog itself.
void RenderSettings::SetUseFog(bool fog)
{
    m_Fog = fog;
    ApplyFog();
}

// Reads m_IndirectSpecularColor as it stands, so after a change to the skybox, the probe or the
// reflection intensity UpdateIndirectSpecularColor has to run first.
void RenderSettings::SetupAmbient() const
{
    const LightingBuiltinIndices& b = GetLightingBuiltins();
    SetBuiltinVector(b.lightModelAmbient, ToVector(GetLegacyAmbient()));
    SetBuiltinVector(b.ambientSky, ToVector(ToActiveSpace(m_AmbientSkyColor)));
    SetBuiltinVector(b.ambientEquator, ToVector(ToActiveSpace(m_AmbientEquatorColor)));
    SetBuiltinVector(b.ambientGround, ToVector(ToActiveSpace(m_AmbientGroundColor)));
    SetBuiltinVector(b.indirectSpecColor, ToVector(m_IndirectSpecularColor));
    SetBuiltinVector(b.shadowColor, ToVector(ToActiveSpace(m_SubtractiveShadowColor)));
}

void RenderSettings::ApplyRenderSettings()
{
    if (ShaderPassContext* context = GetGlobalPassContextPtr())
    {
        ShaderPropertySheet& sheet = context->properties;
        // Gives the per-light properties neutral starting values: white textures and a black light
        // colour, so a pass drawn before a light has set them adds no stale light.
        SetSheetTexture(sheet, "_LightTextureB0", GetBuiltinAttenuationTexture());
        SetSheetTexture(sheet, "_LightTexture0", GetBuiltinWhiteTexture());
        SetSheetTexture(sheet, "_ShadowMapTexture", GetBuiltinWhiteTexture());
        SetSheetFloat(sheet, "_LightAsQuad", 0.0f);
        SetSheetVector(sheet, "_LightPos", Vector4f(0, 0, 0, 1));
        SetSheetVector(sheet, "_LightDir", Vector4f(0, 0, 1, 0));
        SetSheetVector(sheet, "_LightColor", Vector4f(0, 0, 0, 0));
        SetSheetVector(sheet, "velmo_Lightmap_HDR", Vector4f(0, 0, 0, 0));
        SetSheetVector(sheet, "velmo_DynamicLightmap_HDR", Vector4f(0, 0, 0, 0));
    }
    // Covers both a cookie that was never set and one whose texture no longer exists.
    if (m_SpotCookie.Dereference() == nullptr)
    {
        BuiltinResourceManager* builtins = GetBuiltinResourceManager();
        m_SpotCookie = PPtr<Texture2D>(builtins ? builtins->GetResourceInstanceID(TypeOf<Texture2D>(), "Soft.psd") : 0);
    }
    UpdateAmbientProbe();
    ApplyFog();
    if (ShaderPassContext* context = GetGlobalPassContextPtr())
    {
        Texture* halo = m_HaloTexture.Dereference();
        // The settings' own halo texture is preferred, and the built-in one stands in when it is
        // missing.
        SetSheetTexture(context->properties, "_HaloFalloff", halo ? halo : GetBuiltinHaloTexture());
    }
    RefreshLightHalosAndFlares(0);
    if (s_DefaultReflectionHook)
    {
        // Mode 0 selects the cubemap generated from the skybox, and other values select the custom
        // one. The hook gets an instance id, which may be 0 or belong to a texture that is not
        // loaded.
        const int32_t cube = m_DefaultReflectionMode == 0 ? m_GeneratedSkyboxReflection.GetInstanceID()
                                                          : m_CustomReflection.GetInstanceID();
        s_DefaultReflectionHook(cube, m_ReflectionIntensity);
    }
    UpdateIndirectSpecularColor();
}

template<class TransferFunction>
void RenderSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(8);
    if (transfer.IsRemapPPtrTransfer())
    {
        // A remap pass is interested in object references alone, so it visits just these and
        // returns before the version upgrades. A new PPtr member has to be added both here and to
        // the full list below.
        TRANSFER(m_SkyboxMaterial);
        TRANSFER(m_HaloTexture);
        TRANSFER(m_SpotCookie);
        TRANSFER(m_CustomReflection);
        TRANSFER(m_GeneratedSkyboxReflection);
        TRANSFER(m_Sun);
        return;
    }
    // The order of these fields and the Align calls define the stored layout. The effective probe
    // is left out because UpdateAmbientProbe derives it again.
    TRANSFER(m_Fog);
    transfer.Align();
    TRANSFER(m_FogColor);
    TRANSFER(m_FogMode);
    TRANSFER(m_FogDensity);
    TRANSFER(m_LinearFogStart);
    TRANSFER(m_LinearFogEnd);
    TRANSFER(m_AmbientSkyColor);
    TRANSFER(m_AmbientEquatorColor);
    TRANSFER(m_AmbientGroundColor);
    TRANSFER(m_AmbientIntensity);
    TRANSFER(m_AmbientMode);
    transfer.Align();
    TRANSFER(m_SubtractiveShadowColor);
    TRANSFER(m_SkyboxMaterial);
    TRANSFER(m_HaloStrength);
    TRANSFER(m_FlareStrength);
    TRANSFER(m_FlareFadeSpeed);
    TRANSFER(m_HaloTexture);
    TRANSFER(m_SpotCookie);
    TRANSFER(m_DefaultReflectionMode);
    TRANSFER(m_DefaultReflectionResolution);
    TRANSFER(m_ReflectionBounces);
    TRANSFER(m_ReflectionIntensity);
    TRANSFER(m_CustomReflection);
    TRANSFER(m_AmbientProbe);
    TRANSFER(m_GeneratedSkyboxReflection);
    TRANSFER(m_Sun);
    TRANSFER(m_IndirectSpecularColor);

    // The upgrade steps run from oldest to newest and build on each other, so data of version 1
    // passes through all that apply. This first one spreads the single old ambient colour over all
    // three and selects flat mode.
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        ColorRGBAf ambient = m_AmbientSkyColor;
        transfer.Transfer(ambient, "m_AmbientLight");
        m_AmbientSkyColor = m_AmbientEquatorColor = m_AmbientGroundColor = ambient;
        m_AmbientMode = kAmbientFlat;
    }
    if (transfer.IsVersionSmallerOrEqual(4) && m_AmbientMode == kAmbientFlat)
        m_AmbientSkyColor = m_AmbientEquatorColor;
    // UpdateAmbientProbe converts the intensity from gamma to linear, so older linear values are
    // stored as gamma here to give the same result.
    if (transfer.IsVersionSmallerOrEqual(5))
    {
        if (m_AmbientMode != kAmbientTrilight && IsLinearColorSpace())
            m_AmbientIntensity = LightLinearToGamma(m_AmbientIntensity);
        m_ReflectionIntensity = LightLinearToGamma(m_ReflectionIntensity);
    }
    // The flat and trilight paths do not apply the intensity, so it is multiplied into the colours
    // once: a sky value of 0.2 with intensity 2 becomes 0.4. This has to follow the step above,
    // whose converted intensity it uses.
    if (transfer.IsVersionSmallerOrEqual(6))
    {
        m_AmbientSkyColor *= m_AmbientIntensity;
        m_AmbientEquatorColor *= m_AmbientIntensity;
        m_AmbientGroundColor *= m_AmbientIntensity;
    }
    if (transfer.IsVersionSmallerOrEqual(7))
        transfer.Transfer(m_SubtractiveShadowColor, "m_MixedShadowColor");
}

IMPLEMENT_OBJECT_SERIALIZE(RenderSettings);

void RenderSettings::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<RenderSettings>("RenderSettings", "", 104, kTypeIsSealed);
    desc.initCallback = &InitializeRenderSettingsClass;
    desc.postInitCallback = &PostInitializeRenderSettingsClass;
    desc.cleanupCallback = &CleanupRenderSettingsClass;
    GetTypeRegistry().RegisterType(desc);
    // Ties two older field names to the ones Transfer asks for, "m_AmbientLight" in its version 1
    // step and "m_AmbientIntensity" in the main list.
    TypeTreeReader::RegisterRenamedField("RenderSettings", "m_Ambient", "m_AmbientLight");
    TypeTreeReader::RegisterRenamedField("RenderSettings", "m_AmbientSkyboxAmount", "m_AmbientIntensity");
}

RenderSettings* GetRenderSettingsPtr()
{
    return dynamic_pptr_cast<RenderSettings>(GetGameManager(kRenderSettings));
}

// There is no null check, so call this where a settings manager is known to exist and use
// GetRenderSettingsPtr elsewhere.
RenderSettings& GetRenderSettings()
{
    return *GetRenderSettingsPtr();
}

float ComputeExp2FogAmount(float distance, float density)
{
    // Squaring makes the fog grow slowly near the camera. A distance of 100 at density 0.01 gives
    // f = 1 and an amount of about 0.63, and distance 0 gives 0.
    const float f = distance * density;
    return 1.0f - std::exp(-(f * f));
}

void RefreshLightHalosAndFlares(int which)
{
    LightManager* manager = GetLightManagerPtr();
    if (manager == nullptr)
        return;
    // The next pointer is read after the light's updates, so neither update may take the light off
    // the list.
    for (LightListNode* n = manager->First(); n != manager->End(); n = n->next)
    {
        if (which == 0 || which == 1)
            n->light->UpdateHalo();
        if (which == 0 || which == 2)
            n->light->UpdateFlare();
    }
}

void SetDefaultReflectionHook(DefaultReflectionHook hook)
{
    s_DefaultReflectionHook = hook;
}
