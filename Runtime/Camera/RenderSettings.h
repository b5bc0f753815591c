#pragma once
// The scene's environment lighting: fog, ambient light (three colours or a
// spherical-harmonics probe), the skybox material, the default spot cookie
// and halo texture, flare and halo strengths, the default reflection and
// the sun. Applying it writes fog and ambient values into the global shader
// state and the device's built-in values.

#include <cstdint>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/SphericalHarmonics.h"

class Texture2D;
class Material;
class Cubemap;
class Light;
struct ShaderPassContext;

enum AmbientMode : int32_t
{
    kAmbientSkybox = 0,
    kAmbientTrilight = 1,
    kAmbientFlat = 3,
    kAmbientCustom = 4
};

enum FogMode : int32_t
{
    kFogDisabled = 0,
    kFogLinear = 1,
    kFogExp = 2,
    kFogExp2 = 3
};

class RenderSettings : public LevelGameManager
{
    DECLARE_OBJECT_CLASS(RenderSettings, LevelGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    RenderSettings(MemLabelId label, ObjectCreationMode mode);
    ~RenderSettings() override;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;

    void ApplyRenderSettings();
    void ApplyFog();
    void SetUseFog(bool fog);
    bool GetUseFog() const { return m_Fog; }
    void SetupAmbient() const;
    void UpdateAmbientProbe();
    void UpdateIndirectSpecularColor();

    Light* GetSun() const;
    Texture2D* GetSpotCookie() const;
    const ColorRGBAf& GetAmbientSkyColor() const { return m_AmbientSkyColor; }
    ColorRGBAf GetLegacyAmbient() const;
    const SphericalHarmonicsL2& GetAmbientProbe() const { return m_AmbientProbe; }
    const SphericalHarmonicsL2& GetEffectiveAmbientProbe() const { return m_EffectiveAmbientProbe; }
    const ColorRGBAf& GetIndirectSpecularColor() const { return m_IndirectSpecularColor; }
    float GetHaloStrength() const { return m_HaloStrength; }
    float GetFlareStrength() const { return m_FlareStrength; }
    float GetFlareFadeSpeed() const { return m_FlareFadeSpeed; }
    Material* GetSkyboxMaterial() const;

    ColorRGBAf m_AmbientSkyColor;
    ColorRGBAf m_AmbientEquatorColor;
    ColorRGBAf m_AmbientGroundColor;
    SphericalHarmonicsL2 m_AmbientProbe;
    float m_AmbientIntensity;
    int32_t m_AmbientMode;
    ColorRGBAf m_SubtractiveShadowColor;
    SphericalHarmonicsL2 m_EffectiveAmbientProbe;
    float m_HaloStrength;
    float m_FlareStrength;
    float m_FlareFadeSpeed;
    bool m_Fog;
    int32_t m_FogMode;
    ColorRGBAf m_FogColor;
    float m_LinearFogStart;
    float m_LinearFogEnd;
    float m_FogDensity;
    PPtr<Texture2D> m_SpotCookie;
    PPtr<Texture2D> m_HaloTexture;
    PPtr<Material> m_SkyboxMaterial;
    float m_ReflectionIntensity;
    int32_t m_DefaultReflectionMode;
    int32_t m_DefaultReflectionResolution;
    int32_t m_ReflectionBounces;
    PPtr<Cubemap> m_CustomReflection;
    PPtr<Cubemap> m_GeneratedSkyboxReflection;
    PPtr<Light> m_Sun;
    ColorRGBAf m_IndirectSpecularColor;
};

RenderSettings* GetRenderSettingsPtr();
RenderSettings& GetRenderSettings();

// 1 - exp(-(distance * density)^2).
float ComputeExp2FogAmount(float distance, float density);
// For every light of the light list: 0 halo and flare, 1 halo, 2 flare.
void RefreshLightHalosAndFlares(int which);
// The reflection resolution as the check stores it: the nearest power of
// two (halfway takes the larger), within 16..2048.
int ClampReflectionResolution(int resolution);

// The default reflection is handed to the reflection-probe code through
// this hook (cubemap instance id, intensity); none installed: nothing.
typedef void (*DefaultReflectionHook)(int32_t cubemapID, float intensity);
void SetDefaultReflectionHook(DefaultReflectionHook hook);
