/*
 * Keeps the project's graphics choices and puts them to work once the engine is up. Registering
 * the class ties StartModule and StopModule to the type; starting creates the camera registry and
 * hooks GraphicsSettingsAfterManagersLoaded to the moment the player's graphics are ready. That
 * function copies the shader defines for the running device into m_ActiveDefines and queues the
 * warm-up of the preloaded shaders. Rendering code reaches the single settings object through
 * GetGraphicsSettingsPtr and may find none. Reading stored data can also call back into the lights
 * through s_LightRefresh.
 */
#include "Runtime/Camera/GraphicsSettings.h"

#include <algorithm>

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/BuiltinMaterials.h"
#include "Runtime/Shaders/ShaderDrawStates.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderBinaryData.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Utilities/Word.h"

TypeRecord GraphicsSettings::s_TypeRecord;

namespace
{
// Null until SetLightRefreshFunction is called, so it is tested before each call. It holds one
// function; installing another replaces it.
void (*s_LightRefresh)() = nullptr;
}

template<class TransferFunction>
void BuiltinShaderSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Mode);
    TRANSFER(m_Shader);
}

template<class TransferFunction>
void TierGraphicsSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(renderingPath);
    TRANSFER(hdrMode);
    TRANSFER(realtimeGICPUUsage);
    TRANSFER(useCascadedShadowMaps);
    TRANSFER(prefer32BitShadowMaps);
    TRANSFER(enableLPPV);
    TRANSFER(useHDR);
    transfer.Align();
}

template<class TransferFunction>
void ShaderDefineBits::Transfer(TransferFunction& transfer)
{
    dynamic_array<uint32_t> words(kMemTempAlloc);
    words.push_back(bits);
    transfer.TransferSTLStyleArray(words);
    transfer.Align();
    // An empty stored array reads as 0, and words after the first are dropped.
    if (transfer.IsReading())
        bits = words.empty() ? 0 : words[0];
}

template<class TransferFunction>
void PlatformShaderDefines::Transfer(TransferFunction& transfer)
{
    TRANSFER(shaderPlatform);
    TRANSFER(defines_Tier1);
    TRANSFER(defines_Tier2);
    TRANSFER(defines_Tier3);
    transfer.Align();
}

GraphicsSettings::GraphicsSettings(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode),
      m_AlwaysIncludedShaders(label),
      m_PreloadedShaders(label),
      m_ShaderDefinesPerShaderCompiler(label),
      m_TransparencySortMode(0),
      m_TransparencySortAxis(0, 0, 1),
      m_LightsUseLinearIntensity(false),
      m_LightsUseColorTemperature(false)
{
}

GraphicsSettings::~GraphicsSettings()
{
}

// Shader references, the always-included list, the sprites material, the render pipeline and the
// platform defines keep their values; only the feature modes go back to 1.
void GraphicsSettings::ResetFromSiblings()
{
    for (BuiltinShaderSettings* s : {&m_Deferred, &m_DeferredReflections, &m_ScreenSpaceShadows, &m_LegacyDeferred,
                                     &m_MotionVectors, &m_DepthNormals, &m_LightHalo, &m_LensFlare})
        s->m_Mode = 1;
    m_PreloadedShaders.clear();
    m_TierSettings_Tier1 = TierGraphicsSettings();
    m_TierSettings_Tier2 = TierGraphicsSettings();
    m_TierSettings_Tier3 = TierGraphicsSettings();
    m_TransparencySortMode = 0;
    m_TransparencySortAxis = Vector3f(0, 0, 1);
    m_LightsUseLinearIntensity = false;
    m_LightsUseColorTemperature = false;
}

const BuiltinShaderSettings& GraphicsSettings::GetBuiltinShaderSettings(int type) const
{
    switch (type)
    {
        case kBuiltinShaderDeferredReflections: return m_DeferredReflections;
        case kBuiltinShaderLegacyDeferred: return m_LegacyDeferred;
        case kBuiltinShaderScreenSpaceShadows: return m_ScreenSpaceShadows;
        case kBuiltinShaderDepthNormals: return m_DepthNormals;
        case kBuiltinShaderMotionVectors: return m_MotionVectors;
        case kBuiltinShaderLightHalo: return m_LightHalo;
        case kBuiltinShaderLensFlare: return m_LensFlare;
        // Also serves kBuiltinShaderDeferred itself, so there is a member to refer to for whatever
        // value comes in.
        default: return m_Deferred;
    }
}

const TierGraphicsSettings& GraphicsSettings::GetTierSettings(int tier) const
{
    // Shares the choice of tier with the other overload, which only picks a member and writes
    // nothing.
    return const_cast<GraphicsSettings*>(this)->GetTierSettings(tier);
}

TierGraphicsSettings& GraphicsSettings::GetTierSettings(int tier)
{
    // Tiers count from 0 but the members from 1: -1 and 0 give m_TierSettings_Tier1, 1 gives
    // m_TierSettings_Tier2, 2 and 5 give m_TierSettings_Tier3.
    if (tier <= 0)
        return m_TierSettings_Tier1;
    return tier == 1 ? m_TierSettings_Tier2 : m_TierSettings_Tier3;
}

// The first matching entry wins. It is copied, so later edits to the list do not show until this
// runs again; without a match the earlier selection stays.
void GraphicsSettings::SelectPlatformShaderDefines(int shaderPlatform)
{
    for (const PlatformShaderDefines& d : m_ShaderDefinesPerShaderCompiler)
        if (d.shaderPlatform == shaderPlatform)
        {
            m_ActiveDefines = d;
            return;
        }
}

void GraphicsSettings::WarmUpPreloadedShaders()
{
    // Leaves before the data folder list is read, which would be wasted work with nothing to warm
    // up.
    if (m_PreloadedShaders.empty())
        return;
    ShaderDrawStates states;
    states.ReadDataFolderList();
    for (const ShaderVariantCollectionRef& entry : m_PreloadedShaders)
        if (ShaderVariantCollection* collection = PPtr<ShaderVariantCollection>(entry.instanceID).Dereference())
            collection->WarmUp(&states);
}

// The product is cut down to a whole number and raised to at least 1: 8 workers at 50 give 4, 3
// workers at 25 give 0.75 and so 1. Usage above 100 counts as 100, and usage 0 still yields one
// worker.
int GraphicsSettings::GetRealtimeGIWorkerCount(int tierCPUUsage, int workers)
{
    const float fraction = std::clamp(tierCPUUsage / 100.0f, 0.0f, 1.0f);
    return std::max(1, std::min(workers, static_cast<int>(workers * fraction)));
}

int32_t GraphicsSettings::GetSpritesDefaultMaterial(bool none) const
{
    if (none)
        return 0;
    // A default material from GetBuiltinDefaultMaterial wins over the one stored here. The stored
    // id is returned without being resolved.
    Material* pipeline = GetBuiltinDefaultMaterial(7);
    return pipeline ? pipeline->GetInstanceID() : m_SpritesDefaultMaterial.instanceID;
}

void GraphicsSettings::SetLightRefreshFunction(void (*refresh)())
{
    s_LightRefresh = refresh;
}

template<class TransferFunction>
void GraphicsSettings::TransferLightSwitches(TransferFunction& transfer)
{
    // Read into locals so that the members still hold the old values for the comparisons below.
    // When writing, the locals merely carry the members out.
    bool linear = m_LightsUseLinearIntensity;
    bool temperature = m_LightsUseColorTemperature;
    transfer.Transfer(linear, "m_LightsUseLinearIntensity");
    transfer.Transfer(temperature, "m_LightsUseColorTemperature");
    if (!transfer.IsReading())
        return;
    if (transfer.IsVersionSmallerOrEqual(10))
    {
        // Older data had neither switch; lights are derived as before.
        m_LightsUseLinearIntensity = false;
        m_LightsUseColorTemperature = false;
        return;
    }
    // The member is set before the refresh so that the callback sees the new value. If both
    // switches go from false to true, the refresh runs twice: first with only the linear switch
    // on, then with both.
    if (linear != m_LightsUseLinearIntensity)
    {
        m_LightsUseLinearIntensity = linear;
        if (s_LightRefresh)
            s_LightRefresh();
    }
    if (temperature != m_LightsUseColorTemperature)
    {
        m_LightsUseColorTemperature = temperature;
        if (s_LightRefresh)
            s_LightRefresh();
    }
}

template<class TransferFunction>
void GraphicsSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(12);
    TRANSFER(m_Deferred);
    TRANSFER(m_DeferredReflections);
    TRANSFER(m_ScreenSpaceShadows);
    TRANSFER(m_LegacyDeferred);
    TRANSFER(m_DepthNormals);
    TRANSFER(m_MotionVectors);
    TRANSFER(m_LightHalo);
    TRANSFER(m_LensFlare);
    TRANSFER(m_AlwaysIncludedShaders);
    transfer.Align();
    TRANSFER(m_PreloadedShaders);
    transfer.Align();
    TRANSFER(m_SpritesDefaultMaterial);
    TRANSFER(m_CustomRenderPipeline);
    // A remap pass is after object references, and the fields below hold none. A new field with a
    // reference must therefore go above this line.
    if (transfer.IsRemapPPtrTransfer())
        return;
    TRANSFER(m_TransparencySortMode);
    TRANSFER(m_TransparencySortAxis);
    TRANSFER(m_TierSettings_Tier1);
    TRANSFER(m_TierSettings_Tier2);
    TRANSFER(m_TierSettings_Tier3);
    TRANSFER(m_ShaderDefinesPerShaderCompiler);
    transfer.Align();
    TransferLightSwitches(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(GraphicsSettings);

namespace
{
void WarmUpPreloadedAtStart()
{
    // Looked up when the callback runs, since the settings may be absent by then.
    if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
        settings->WarmUpPreloadedShaders();
}

void RegisterStartupHook()
{
    CallbackArray& ready = GetEngineCallbacks().playerGraphicsReady;
    // The check keeps a repeated start from running the hook twice.
    if (!ready.IsRegistered(&GraphicsSettingsAfterManagersLoaded))
        ready.Register(&GraphicsSettingsAfterManagersLoaded);
}

// Also takes back the warm-up callback, which GraphicsSettingsAfterManagersLoaded adds rather than
// RegisterStartupHook.
void UnregisterStartupHook()
{
    GetEngineCallbacks().playerGraphicsReady.Unregister(&GraphicsSettingsAfterManagersLoaded);
    GetEngineCallbacks().beforeFirstSceneLoad.Unregister(&WarmUpPreloadedAtStart);
}

void StartModule()
{
    CreateCameraRegistry();
    RegisterStartupHook();
}

void StopModule()
{
    // Reverse of StartModule: the hooks go before the registry is destroyed.
    UnregisterStartupHook();
    DestroyCameraRegistry();
}
} // namespace

void GraphicsSettingsAfterManagersLoaded()
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return;
    // Queued before the device is looked for, so the warm-up is registered even when no platform
    // defines can be selected.
    CallbackArray& later = GetEngineCallbacks().beforeFirstSceneLoad;
    if (!later.IsRegistered(&WarmUpPreloadedAtStart))
        later.Register(&WarmUpPreloadedAtStart);
    if (GfxDevice* device = GetRealGfxDeviceUnchecked())
        settings->SelectPlatformShaderDefines(static_cast<int>(GetShaderCompilerPlatform(device->GetRenderer())));
}

void GraphicsSettings::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<GraphicsSettings>("GraphicsSettings", "", 30, kTypeIsSealed);
    desc.initCallback = &StartModule;
    desc.cleanupCallback = &StopModule;
    GetTypeRegistry().RegisterType(desc);
}

GraphicsSettings* GetGraphicsSettingsPtr()
{
    return dynamic_pptr_cast<GraphicsSettings>(GetGameManager(kGraphicsSettings));
}

// The settings must exist; code that may run without them uses GetGraphicsSettingsPtr and tests
// the result.
GraphicsSettings& GetGraphicsSettings()
{
    return *GetGraphicsSettingsPtr();
}

const TierGraphicsSettings* GetActiveTierSettings()
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return nullptr;
    const GraphicsCaps* caps = GetGraphicsCaps();
    // Without caps the index is 1, which is m_TierSettings_Tier2.
    return &settings->GetTierSettings(caps ? caps->activeTier : 1);
}

// Answers null when the setting names no loadable shader or the shader has too few passes; the
// slot may then still hold an older material, so use the result, not the slot. m_Mode is not
// looked at here.
Material* LoadCustomShaderMaterial(const BuiltinShaderSettings& setting, PPtr<Material>& slot, int passes)
{
    Shader* shader = setting.m_Shader.IsNull() ? nullptr : PPtr<Shader>(setting.m_Shader.instanceID).Dereference();
    // A material kept from an earlier shader must not stand in for a setting
    // that now names none or a refused one.
    if (shader == nullptr)
        return nullptr;
    // The order of the tests matters: the active subshader may be asked for only once the runtime
    // exists and has at least one subshader.
    ShaderLabShader* runtime = shader->GetShaderLabShader();
    if (runtime == nullptr || runtime->m_SubShaders.empty() ||
        static_cast<int>(runtime->GetActiveSubShader().m_Passes.size()) < passes)
    {
        ErrorStringWithInstanceID(FormatString("This custom render path shader needs to have at least %i passes.", passes).c_str(),
                                  shader->GetInstanceID());
        return nullptr;
    }
    // A material already in the slot is kept and only given the new shader, so others holding it
    // see the change.
    Material* material = slot.Dereference();
    if (material == nullptr)
    {
        material = Material::CreateMaterial(shader, 61);
        slot = material;
    }
    else if (material->GetShader() != shader)
        material->SetShader(shader);
    return material;
}
