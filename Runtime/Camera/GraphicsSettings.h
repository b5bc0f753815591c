#pragma once
// The project-wide choice of built-in feature shaders, always-included
// shaders, transparency sorting and the per-tier rendering options.

#include <cstdint>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/CameraTypes.h"
#include "Runtime/Math/Vector3.h"

struct BuiltinShaderSettings
{
    ShaderRef m_Shader;
    int32_t m_Mode = 1; // 0: the feature is off
    DECLARE_SERIALIZE(BuiltinShaderSettings)
};

struct TierGraphicsSettings
{
    int32_t renderingPath = 0;
    int32_t hdrMode = 0;
    int32_t realtimeGICPUUsage = 0;
    bool useCascadedShadowMaps = false;
    bool prefer32BitShadowMaps = false;
    bool enableLPPV = false;
    bool useHDR = false;
    DECLARE_SERIALIZE_NO_PPTR(TierGraphicsSettings)
};

// Stored as an array of exactly one unsigned int.
struct ShaderDefineBits
{
    uint32_t bits = 0;
    static const char* GetTypeString() { return "fixed_bitset"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct PlatformShaderDefines
{
    int32_t shaderPlatform = 0;
    ShaderDefineBits defines_Tier1;
    ShaderDefineBits defines_Tier2;
    ShaderDefineBits defines_Tier3;
    DECLARE_SERIALIZE_NO_PPTR(PlatformShaderDefines)
};

enum BuiltinShaderType
{
    kBuiltinShaderDeferred = 0,
    kBuiltinShaderDeferredReflections = 1,
    kBuiltinShaderLegacyDeferred = 2,
    kBuiltinShaderScreenSpaceShadows = 3,
    kBuiltinShaderDepthNormals = 4,
    kBuiltinShaderMotionVectors = 5,
    kBuiltinShaderLightHalo = 6,
    kBuiltinShaderLensFlare = 7
};

class GraphicsSettings : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(GraphicsSettings, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    GraphicsSettings(MemLabelId label, ObjectCreationMode mode);
    ~GraphicsSettings() override;

    void ResetFromSiblings() override;
    void Reset() override { ResetFromSiblings(); }

    // The setting a type names; any other value gives the deferred one.
    const BuiltinShaderSettings& GetBuiltinShaderSettings(int type) const;
    // The settings of a graphics tier (0..2; others clamp).
    const TierGraphicsSettings& GetTierSettings(int tier) const;
    TierGraphicsSettings& GetTierSettings(int tier);
    // Copies the defines of the shader platform when listed.
    void SelectPlatformShaderDefines(int shaderPlatform);
    // Warms up every preloaded collection that resolves; others are skipped.
    void WarmUpPreloadedShaders();
    const PlatformShaderDefines& GetActivePlatformDefines() const { return m_ActiveDefines; }
    // GI workers for n available: n scaled by the tier's CPU usage percentage.
    static int GetRealtimeGIWorkerCount(int tierCPUUsage, int workers);
    // The sprites' default material id (0 when asked for none).
    int32_t GetSpritesDefaultMaterial(bool none) const;
    int32_t GetCustomRenderPipeline() const { return m_CustomRenderPipeline.instanceID; }
    // Installs the light refresh the light switches trigger when read.
    static void SetLightRefreshFunction(void (*refresh)());

    BuiltinShaderSettings m_Deferred;
    BuiltinShaderSettings m_DeferredReflections;
    BuiltinShaderSettings m_ScreenSpaceShadows;
    BuiltinShaderSettings m_LegacyDeferred;
    BuiltinShaderSettings m_MotionVectors;
    BuiltinShaderSettings m_DepthNormals;
    BuiltinShaderSettings m_LightHalo;
    BuiltinShaderSettings m_LensFlare;
    dynamic_array<ShaderRef> m_AlwaysIncludedShaders;
    dynamic_array<ShaderVariantCollectionRef> m_PreloadedShaders;
    MaterialRef m_SpritesDefaultMaterial;
    MonoBehaviourRef m_CustomRenderPipeline;
    TierGraphicsSettings m_TierSettings_Tier1;
    TierGraphicsSettings m_TierSettings_Tier2;
    TierGraphicsSettings m_TierSettings_Tier3;
    dynamic_array<PlatformShaderDefines> m_ShaderDefinesPerShaderCompiler;
    PlatformShaderDefines m_ActiveDefines;
    int32_t m_TransparencySortMode;
    Vector3f m_TransparencySortAxis;
    bool m_LightsUseLinearIntensity;
    bool m_LightsUseColorTemperature;

private:
    template<class TransferFunction> void TransferLightSwitches(TransferFunction& transfer);
};

GraphicsSettings* GetGraphicsSettingsPtr();
// Once the global managers are loaded with graphics: selects the device's
// platform defines now and queues the preloaded warm-up (once) for just
// before the first scene loads. Nothing without graphics settings.
void GraphicsSettingsAfterManagersLoaded();
GraphicsSettings& GetGraphicsSettings();
// The active tier's settings (tier 1 when no device is there).
const TierGraphicsSettings* GetActiveTierSettings();

class Material;
// Makes the slot hold a material (hide flags 61) for the setting's shader
// when its active subshader has at least `passes` passes; else logs and
// leaves the slot alone. Answers the slot's material.
Material* LoadCustomShaderMaterial(const BuiltinShaderSettings& setting, PPtr<Material>& slot, int passes);
