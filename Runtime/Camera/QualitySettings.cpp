/*
 * Stores the quality levels, keeps an index to the current one and pushes that level's values to
 * other modules through a table of function pointers. Loading fills the list, the range checks
 * repair it, and waking picks the level to use from the player preferences before applying it.
 * Readers reach the current level through an accessor that repairs an unusable index first, so an
 * empty list does no harm there. Setters write into the current level only, and those that need
 * range checks run them over the whole list.
 */
#include "Runtime/Camera/QualitySettings.h"

#include <algorithm>

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Misc/PlayerPrefs.h"

TypeRecord QualitySettings::s_TypeRecord;

namespace
{
// Holds null pointers until a module installs hooks. Each hook is tested before its call, so a
// level can be applied before that.
QualityApplyHooks s_ApplyHooks;

// The index is the row in MakeDefaultLevels. Transfer also uses these names to rename a list of
// exactly six levels from an older file.
const char* const kLevelNames[6] = {"Very Low", "Low", "Medium", "High", "Very High", "Ultra"};
// Field names under which files of version 3 or less keep their six fixed levels. Position
// matters: "Good" at index 3 is read into the default level "High".
const char* const kOldLevelFields[6] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};

template<class T>
T ClampValue(T v, T lo, T hi)
{
    return std::min(std::max(v, lo), hi);
}

// Forces each checked field to a value the renderer has a case for. Running it again on its own
// result changes nothing, so callers may repeat it freely.
void CheckLevel(QualitySetting& q)
{
    q.pixelLightCount = std::max(q.pixelLightCount, 0);
    q.shadows = ClampValue(q.shadows, 0, 2);
    q.shadowResolution = ClampValue(q.shadowResolution, 0, 3);
    q.shadowProjection = ClampValue(q.shadowProjection, 0, 1);
    q.shadowCascades = ClampValue(q.shadowCascades, 1, 4);
    // Leaves 1, 2 or 4 cascades: a stored 3 drops to 2.
    if (q.shadowCascades == 3)
        q.shadowCascades = 2;
    // Rounds down to 0, 2, 4 or 8 samples: 1 becomes 0, 3 becomes 2, 6 becomes 4 and 16 becomes 8.
    if (q.antiAliasing <= 1)
        q.antiAliasing = 0;
    else if (q.antiAliasing <= 3)
        q.antiAliasing = 2;
    else if (q.antiAliasing <= 7)
        q.antiAliasing = 4;
    else
        q.antiAliasing = 8;
    q.shadowDistance = std::max(q.shadowDistance, 0.0f);
    q.shadowNearPlaneOffset = std::max(q.shadowNearPlaneOffset, 0.0f);
    q.blendWeights = ClampValue(q.blendWeights, 1, 4);
    if (q.blendWeights == 3)
        q.blendWeights = 2;
    q.textureQuality = ClampValue(q.textureQuality, 0, 10);
    q.anisotropicTextures = ClampValue(q.anisotropicTextures, 0, 2);
    q.vSyncCount = ClampValue(q.vSyncCount, 0, 4);
    // Written as a negated comparison so that a NaN, for which every comparison is false, also
    // ends at 0.01.
    if (!(q.lodBias > 0.01f))
        q.lodBias = 0.01f;
    q.maximumLODLevel = ClampValue(q.maximumLODLevel, 0, 7);
}
}

// Replaces the whole table, so a field left null in the argument removes the hook set before. The
// current level is not applied again here.
void SetQualityApplyHooks(const QualityApplyHooks& hooks)
{
    s_ApplyHooks = hooks;
}

const QualityApplyHooks& GetQualityApplyHooks()
{
    return s_ApplyHooks;
}

// Matches the first row of MakeDefaultLevels. Fields that table has no column for, such as the
// cascade splits, shadow projection and async upload sizes, keep these values in all six default
// levels.
QualitySetting::QualitySetting()
    : name("Very Low"),
      pixelLightCount(0),
      shadows(0),
      shadowResolution(0),
      shadowProjection(1),
      shadowCascades(1),
      shadowDistance(15.0f),
      shadowNearPlaneOffset(3.0f),
      shadowCascade2Split(0.33333334f),
      shadowCascade4Split(0.06666667f, 0.2f, 0.46666667f),
      shadowmaskMode(0),
      blendWeights(1),
      textureQuality(1),
      anisotropicTextures(0),
      antiAliasing(0),
      vSyncCount(0),
      softParticles(false),
      softVegetation(false),
      realtimeReflectionProbes(false),
      billboardsFaceCameraPosition(false),
      lodBias(0.3f),
      maximumLODLevel(0),
      particleRaycastBudget(4),
      asyncUploadTimeSlice(2),
      asyncUploadBufferSize(4),
      resolutionScalingFixedDPIFactor(1.0f)
{
}

template<class TransferFunction>
void QualitySetting::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(name);
    TRANSFER(pixelLightCount);
    TRANSFER(shadows);
    TRANSFER(shadowResolution);
    TRANSFER(shadowProjection);
    TRANSFER(shadowCascades);
    TRANSFER(shadowDistance);
    TRANSFER(shadowNearPlaneOffset);
    TRANSFER(shadowCascade2Split);
    TRANSFER(shadowCascade4Split);
    TRANSFER(shadowmaskMode);
    TRANSFER(blendWeights);
    TRANSFER(textureQuality);
    TRANSFER(anisotropicTextures);
    TRANSFER(antiAliasing);
    TRANSFER(softParticles);
    // Spelled out instead of using the macro because this field passes an extra flag.
    transfer.Transfer(softVegetation, "softVegetation", kHideInEditorMask);
    TRANSFER(realtimeReflectionProbes);
    TRANSFER(billboardsFaceCameraPosition);
    // The bools above take single bytes; the padding puts the following numbers back on an aligned
    // offset.
    transfer.Align();
    TRANSFER(vSyncCount);
    TRANSFER(lodBias);
    TRANSFER(maximumLODLevel);
    TRANSFER(particleRaycastBudget);
    TRANSFER(asyncUploadTimeSlice);
    TRANSFER(asyncUploadBufferSize);
    TRANSFER(resolutionScalingFixedDPIFactor);
    transfer.Align();
    // Version 1 stored a plain on/off switch. It replaces the count: true gives 1, false or a
    // missing field gives 0.
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        bool syncToVBL = false;
        transfer.Transfer(syncToVBL, "syncToVBL");
        vSyncCount = syncToVBL ? 1 : 0;
    }
}

// Starts with an empty list and index 0. The list gets its levels from Reset, from Transfer or
// from the first consistency check.
QualitySettings::QualitySettings(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_QualitySettings(label), m_StrippedMaximumLODLevel(0), m_CurrentQuality(0)
{
}

QualitySettings::~QualitySettings()
{
}

void QualitySettings::MakeDefaultLevels(dynamic_array<QualitySetting>& levels)
{
    struct Row
    {
        int pixelLights, shadows, resolution, cascades;
        float distance;
        int shadowmask, blendWeights, textureQuality, aniso, aa, vsync;
        bool soft, vegetation, probes, billboards;
        float lodBias;
        int budget;
    };
    // Columns follow the members of Row. Row 3, "High", reads as 2 pixel lights, shadows 2,
    // resolution 1, 2 cascades and a distance of 40.
    static const Row rows[6] = {
        {0, 0, 0, 1, 15, 0, 1, 1, 0, 0, 0, false, false, false, false, 0.3f, 4},
        {0, 0, 0, 1, 20, 0, 2, 0, 0, 0, 0, false, false, false, false, 0.4f, 16},
        {1, 1, 0, 1, 20, 0, 2, 0, 1, 0, 1, false, false, false, false, 0.7f, 64},
        {2, 2, 1, 2, 40, 1, 2, 0, 1, 0, 1, false, true, true, true, 1.0f, 256},
        {3, 2, 2, 2, 70, 1, 4, 0, 2, 2, 1, true, true, true, true, 1.5f, 1024},
        {4, 2, 2, 4, 150, 1, 4, 0, 2, 2, 1, true, true, true, true, 2.0f, 4096},
    };
    levels.clear();
    for (int i = 0; i < 6; ++i)
    {
        const Row& r = rows[i];
        // A fresh object for each row, so that fields without a column start from the
        // constructor's values and not from the previous row's.
        QualitySetting q;
        q.name = kLevelNames[i];
        q.pixelLightCount = r.pixelLights;
        q.shadows = r.shadows;
        q.shadowResolution = r.resolution;
        q.shadowCascades = r.cascades;
        q.shadowDistance = r.distance;
        q.shadowmaskMode = r.shadowmask;
        q.blendWeights = r.blendWeights;
        q.textureQuality = r.textureQuality;
        q.anisotropicTextures = r.aniso;
        q.antiAliasing = r.aa;
        q.vSyncCount = r.vsync;
        q.softParticles = r.soft;
        q.softVegetation = r.vegetation;
        q.realtimeReflectionProbes = r.probes;
        q.billboardsFaceCameraPosition = r.billboards;
        q.lodBias = r.lodBias;
        q.particleRaycastBudget = r.budget;
        levels.push_back(q);
    }
}

void QualitySettings::Reset()
{
    Super::Reset();
    MakeDefaultLevels(m_QualitySettings);
    // Index 5 is the last of the six default levels, "Ultra".
    m_CurrentQuality = 5;
}

void QualitySettings::CheckConsistency()
{
    Super::CheckConsistency();
    // An empty list gets one level, the default "High", not all six. The index is then clamped to
    // 0.
    if (m_QualitySettings.empty())
    {
        dynamic_array<QualitySetting> defaults(kMemTempAlloc);
        MakeDefaultLevels(defaults);
        m_QualitySettings.push_back(defaults[3]);
    }
    for (QualitySetting& q : m_QualitySettings)
        CheckLevel(q);
    // Has to come after the empty case: with no levels the upper bound would be -1 and the index
    // would leave here as -1.
    m_CurrentQuality = ClampValue(m_CurrentQuality, 0, GetLevelCount() - 1);
}

void QualitySettings::EnsureUsableCurrentLevel() const
{
    // Readers come here before any check may have run (a level list read
    // empty, a stored index out of range): make the list consistent once.
    if (m_CurrentQuality < 0 || m_CurrentQuality >= GetLevelCount())
        const_cast<QualitySettings*>(this)->CheckConsistency();
}

// The reference points into the level list, so it holds only until the list is resized or
// reassigned.
const QualitySetting& QualitySettings::GetCurrent() const
{
    EnsureUsableCurrentLevel();
    return m_QualitySettings[static_cast<size_t>(m_CurrentQuality)];
}

// Writing through this reference runs no range check and calls no hook; that is left to the
// caller.
QualitySetting& QualitySettings::GetCurrentMutable()
{
    EnsureUsableCurrentLevel();
    return m_QualitySettings[static_cast<size_t>(m_CurrentQuality)];
}

void QualitySettings::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    EnsureUsableCurrentLevel();
    // A stored player preference wins over the index from the file, which serves as the default.
    // The preference may come from a longer list: 5 with three levels is clamped to 2.
    const int level = PlayerPrefsGetInt("VelmoGraphicsQuality", m_CurrentQuality);
    m_CurrentQuality = ClampValue(level, 0, GetLevelCount() - 1);
    // No previous level and no screen check: at load only the texture and LOD hooks are called.
    ApplySettings(-1, false);
}

// Hands the current level to the installed hooks. The index has to be changed before this call,
// with the old one passed in, since the screen check compares the two levels.
void QualitySettings::ApplySettings(int previousLevel, bool checkScreenChanges)
{
    const QualitySetting& level = GetCurrent();
    if (s_ApplyHooks.setAnisotropicFiltering)
        s_ApplyHooks.setAnisotropicFiltering(level.anisotropicTextures);
    if (s_ApplyHooks.setMasterTextureLimit)
        s_ApplyHooks.setMasterTextureLimit(level.textureQuality);
    if (s_ApplyHooks.hasLODManager && s_ApplyHooks.hasLODManager())
    {
        if (s_ApplyHooks.setLODBias)
            s_ApplyHooks.setLODBias(level.lodBias);
        int maximum = level.maximumLODLevel;
        // In play mode the larger of the two limits counts: a level asking for 0 with a stripped
        // level of 2 sets 2.
        if (IsInPlayMode() && m_StrippedMaximumLODLevel > maximum)
            maximum = m_StrippedMaximumLODLevel;
        if (s_ApplyHooks.setMaximumLODLevel)
            s_ApplyHooks.setMaximumLODLevel(maximum);
    }
    // An index outside the list, such as -1, means there is nothing to compare with, so the screen
    // is left alone.
    if (checkScreenChanges && previousLevel >= 0 && previousLevel < GetLevelCount())
    {
        const QualitySetting& previous = m_QualitySettings[static_cast<size_t>(previousLevel)];
        if ((previous.antiAliasing != level.antiAliasing || previous.vSyncCount != level.vSyncCount) &&
            s_ApplyHooks.reapplyScreenSettings)
            s_ApplyHooks.reapplyScreenSettings();
    }
}

void QualitySettings::SetVSyncCount(int count)
{
    QualitySetting& level = GetCurrentMutable();
    if (level.vSyncCount == count)
        return;
    level.vSyncCount = count;
    // The raw count is already stored at this point and is clamped here, so 9 ends as 4 before the
    // screen hook runs.
    CheckConsistency();
    if (s_ApplyHooks.reapplyScreenSettings)
        s_ApplyHooks.reapplyScreenSettings();
}

// Stores the sample count and lets the range check round it, so 5 ends as 4. Unlike SetVSyncCount
// it calls no hook.
void QualitySettings::SetAntiAliasing(int samples)
{
    QualitySetting& level = GetCurrentMutable();
    if (level.antiAliasing == samples)
        return;
    level.antiAliasing = samples;
    CheckConsistency();
}

// Touches only the current level and calls no hook, which lets the reflection probes swap the
// distance around a render and put it back.
void QualitySettings::SetShadowDistance(float distance)
{
    GetCurrentMutable().shadowDistance = std::max(distance, 0.0f);
}

template<class TransferFunction>
void QualitySettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    TRANSFER(m_CurrentQuality);
    TRANSFER(m_QualitySettings);
    transfer.Align();
    // Up to version 4 the level came from a separate mobile default, 2 if absent, which replaces
    // the index read above.
    if (transfer.IsVersionSmallerOrEqual(4))
    {
        int32_t mobile = 2;
        transfer.Transfer(mobile, "m_DefaultMobileQuality");
        m_CurrentQuality = mobile;
        if (m_QualitySettings.size() == 6)
            for (int i = 0; i < 6; ++i)
                m_QualitySettings[static_cast<size_t>(i)].name = kLevelNames[i];
    }
    // Runs after the version 4 step and replaces its list. The six default levels are made first
    // and the old fields are then read over them.
    if (transfer.IsVersionSmallerOrEqual(3))
    {
        dynamic_array<QualitySetting> levels(kMemTempAlloc);
        MakeDefaultLevels(levels);
        for (int i = 0; i < 6; ++i)
            transfer.Transfer(levels[static_cast<size_t>(i)], kOldLevelFields[i]);
        // Files this old had none of the four switches: they start off.
        if (transfer.IsVersionSmallerOrEqual(2))
            for (QualitySetting& q : levels)
                q.softParticles = q.softVegetation = q.realtimeReflectionProbes = q.billboardsFaceCameraPosition = false;
        m_QualitySettings.assign(levels.begin(), levels.end());
    }
    TRANSFER(m_StrippedMaximumLODLevel);
}

IMPLEMENT_OBJECT_SERIALIZE(QualitySettings);

void QualitySettings::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<QualitySettings>("QualitySettings", "", 47, kTypeIsSealed));
}

QualitySettings* GetQualitySettingsPtr()
{
    return dynamic_pptr_cast<QualitySettings>(GetGameManager(kQualitySettings));
}

// Dereferences without a check, so it may be called only when the settings manager exists. Others
// use the pointer form.
QualitySettings& GetQualitySettings()
{
    return *GetQualitySettingsPtr();
}

// On false both outputs keep the values the caller gave them.
bool GetCurrentQualityLevelForPlatform(int& antiAliasing, float& resolutionScalingFixedDPIFactor)
{
    QualitySettings* settings = GetQualitySettingsPtr();
    if (settings == nullptr)
        return false;
    const QualitySetting& level = settings->GetCurrent();
    antiAliasing = level.antiAliasing;
    resolutionScalingFixedDPIFactor = level.resolutionScalingFixedDPIFactor;
    return true;
}

int GetQualityMSAASampleCount()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (caps && !caps->hasMultiSample)
        return 1;
    QualitySettings* settings = GetQualitySettingsPtr();
    if (settings == nullptr)
        return 1;
    // A level with anti-aliasing off stores 0, which becomes 1 sample here; 4 stays 4.
    return ClampValue(settings->GetCurrent().antiAliasing, 1, 8);
}
