#pragma once
// The named quality levels and the current one: the light budgets, shadow
// options, anti-aliasing, texture and LOD limits every rendering part reads.

#include <cstdint>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeUtility.h"

struct QualitySetting
{
    QualitySetting();

    core::string name;
    int32_t pixelLightCount;
    int32_t shadows;
    int32_t shadowResolution;
    int32_t shadowProjection;
    int32_t shadowCascades;
    float shadowDistance;
    float shadowNearPlaneOffset;
    float shadowCascade2Split;
    Vector3f shadowCascade4Split;
    int32_t shadowmaskMode;
    int32_t blendWeights;
    int32_t textureQuality;
    int32_t anisotropicTextures;
    int32_t antiAliasing;
    int32_t vSyncCount;
    bool softParticles;
    bool softVegetation;
    bool realtimeReflectionProbes;
    bool billboardsFaceCameraPosition;
    float lodBias;
    int32_t maximumLODLevel;
    int32_t particleRaycastBudget;
    int32_t asyncUploadTimeSlice;
    int32_t asyncUploadBufferSize;
    float resolutionScalingFixedDPIFactor;

    DECLARE_SERIALIZE_NO_PPTR(QualitySetting)
};

// What applying a level does outside the camera code: texture limits, LOD
// settings and the screen's re-application. Installed by those modules.
struct QualityApplyHooks
{
    void (*setAnisotropicFiltering)(int mode) = nullptr;
    // Sets the master texture limit; the texture code reloads on a change.
    void (*setMasterTextureLimit)(int limit) = nullptr;
    // Whether a level-of-detail manager exists, and its two settings.
    bool (*hasLODManager)() = nullptr;
    void (*setLODBias)(float bias) = nullptr;
    void (*setMaximumLODLevel)(int level) = nullptr;
    void (*reapplyScreenSettings)() = nullptr;
};
void SetQualityApplyHooks(const QualityApplyHooks& hooks);
const QualityApplyHooks& GetQualityApplyHooks();

class QualitySettings : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(QualitySettings, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    QualitySettings(MemLabelId label, ObjectCreationMode mode);
    ~QualitySettings() override;

    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    // The six default levels, "Very Low" to "Ultra".
    static void MakeDefaultLevels(dynamic_array<QualitySetting>& levels);

    int GetCurrentLevel() const { return m_CurrentQuality; }
    int GetLevelCount() const { return static_cast<int>(m_QualitySettings.size()); }
    // The current level; the list is made consistent first when its index
    // would not hold.
    const QualitySetting& GetCurrent() const;
    QualitySetting& GetCurrentMutable();
    const dynamic_array<QualitySetting>& GetLevels() const { return m_QualitySettings; }

    void SetVSyncCount(int count);
    void SetAntiAliasing(int samples);
    float GetShadowDistance() const { return GetCurrent().shadowDistance; }
    void SetShadowDistance(float distance);
    void ApplySettings(int previousLevel, bool checkScreenChanges);

    dynamic_array<QualitySetting> m_QualitySettings;
    int32_t m_StrippedMaximumLODLevel;
    int32_t m_CurrentQuality;

private:
    void EnsureUsableCurrentLevel() const;
};

QualitySettings* GetQualitySettingsPtr();
QualitySettings& GetQualitySettings();
// The current level's anti-aliasing and fixed-DPI factor for the platform
// queries; false without quality settings.
bool GetCurrentQualityLevelForPlatform(int& antiAliasing, float& resolutionScalingFixedDPIFactor);
// The current level's anti-aliasing sample count (1 without settings).
int GetQualityMSAASampleCount();
