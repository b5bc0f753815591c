/*
 * Stores baked lightmaps, light probes, GI settings and the system mapping, and derives texture id
 * tables from the lightmaps. The mode, GI settings and id tables sit in a reference-counted
 * SharedLightmapSettingsData: AcquireSharedData hands it out, and changes made here first call
 * UnshareData, so a holder keeps the values it acquired. Changes to the lightmap list end in
 * RebuildLightmapTextureIds, which brings the baked table back in line. Scene ranges record which
 * lightmaps belong to which scene handle, so that additive scenes can be appended and removed.
 */
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GI/LightmapSceneCallbacks.h"

#include <cstring>

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Utilities/Word.h"

TypeRecord LightmapSettings::s_TypeRecord;

namespace
{
LightProbeCountsQuery s_ProbeCounts = nullptr;
RealtimeGIOutputQuery s_RGB9e5Query = nullptr;

// Returns a new[] array that the owner frees with FreeTable, or null for an empty table. The byte
// copy needs LightmapTextureIds to stay a plain struct that owns nothing.
LightmapTextureIds* CopyTable(const LightmapTextureIds* source, int32_t count)
{
    if (count <= 0 || source == nullptr)
        return nullptr;
    LightmapTextureIds* table = new LightmapTextureIds[static_cast<size_t>(count)];
    std::memcpy(table, source, sizeof(LightmapTextureIds) * static_cast<size_t>(count));
    return table;
}

void FreeTable(LightmapTextureIds*& table)
{
    if (table)
        delete[] table;
    table = nullptr;
}

// Reports separately whether the texture exists, because the id alone cannot tell: a missing
// texture yields the black texture's id.
int32_t ResolveTextureId(const PPtr<Texture2D>& texture, bool& resolved)
{
    Texture2D* t = texture.Dereference();
    resolved = t != nullptr;
    return GetTextureIdOrBlack(t);
}
}

SharedLightmapSettingsData::~SharedLightmapSettingsData()
{
    FreeTable(bakedTextures);
    FreeTable(realtimeTextures);
}

void SharedLightmapSettingsData::Release()
{
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        // The label lives in the object being deleted, so it is copied out beforehand.
        const MemLabelId own = label;
        VELMO_DELETE(this, own);
    }
}

void SetLightProbeCountsQuery(LightProbeCountsQuery query)
{
    s_ProbeCounts = query;
}

void SetRealtimeGIOutputRGB9e5Query(RealtimeGIOutputQuery query)
{
    s_RGB9e5Query = query;
}

template<class TransferFunction>
void GISettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(m_BounceScale);
    TRANSFER(m_IndirectOutputScale);
    TRANSFER(m_AlbedoBoost);
    TRANSFER(m_TemporalCoherenceThreshold);
    // Changes only what is written. The mode in memory stays 1, so turning baked lightmaps on
    // again brings baked environment lighting back.
    if (transfer.IsWriting() && m_EnvironmentLightingMode == 1 && !m_EnableBakedLightmaps)
    {
        // Baked environment lighting without baked lightmaps is stored as
        // real-time.
        uint32_t stored = 0;
        transfer.Transfer(stored, "m_EnvironmentLightingMode");
    }
    else
        TRANSFER(m_EnvironmentLightingMode);
    TRANSFER(m_EnableBakedLightmaps);
    TRANSFER(m_EnableRealtimeLightmaps);
    transfer.Align();
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        // Data up to version 1 holds a flag in place of the mode: true becomes 0, false becomes 1.
        bool dynamicEnv = true;
        transfer.Transfer(dynamicEnv, "m_DynamicEnv");
        m_EnvironmentLightingMode = dynamicEnv ? 0 : 1;
    }
}

template<class TransferFunction>
void LightmapSettings::LightmapData::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(m_Lightmap);
    TRANSFER(m_DirLightmap);
    TRANSFER(m_ShadowMask);
    if (transfer.IsVersionSmallerOrEqual(1))
        transfer.Transfer(m_DirLightmap, "m_IndirectLightmap");
}

LightmapSettings::LightmapSettings(MemLabelId label, ObjectCreationMode mode)
    : LevelGameManager(label, mode), m_SharedData(VELMO_NEW(SharedLightmapSettingsData, kMemDefault, kMemDefault)),
      m_Lightmaps(kMemDynamicArray), m_SceneRanges(kMemDynamicArray), m_UseShadowmask(true)
{
}

LightmapSettings::~LightmapSettings()
{
    if (m_SharedData)
        m_SharedData->Release();
    m_SharedData = nullptr;
}

template<class TransferFunction>
void LightmapSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(11);
    // Loading overwrites the shared block in place, so the block has to be private first. The
    // reference below is taken only afterwards, since UnshareData may replace the block.
    if (transfer.IsReading() || (transfer.IsRemapPPtrTransfer() && transfer.IsReadingPPtr()))
        UnshareData();
    SharedLightmapSettingsData& shared = GetSharedData();
    TRANSFER(m_EnlightenSceneMapping);
    TRANSFER(m_LightProbes);
    TRANSFER(m_Lightmaps);
    transfer.Align();
    transfer.Transfer(shared.m_LightmapsMode, "m_LightmapsMode");
    transfer.Align();
    transfer.Transfer(shared.m_GISettings, "m_GISettings");
    TRANSFER(m_UseShadowmask);

    // The upgrade steps follow the normal fields so that they can override what was just read.
    // They are cumulative: version 1 data meets the version test of each step.
    if (transfer.IsVersionSmallerOrEqual(3))
        shared.m_LightmapsMode = 1;
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        shared.m_GISettings.m_EnableBakedLightmaps = true;
        shared.m_GISettings.m_EnableRealtimeLightmaps = false;
    }
    if (transfer.IsVersionSmallerOrEqual(8) && shared.m_LightmapsMode >= 2)
        shared.m_LightmapsMode = 1;
    if (transfer.IsVersionSmallerOrEqual(9))
    {
        // Here the setting was an integer under another name. DidReadLastProperty makes an absent
        // field count as false: a stored 2 gives true, a stored 0 or no field gives false.
        int32_t shadowMaskMode = 0;
        transfer.Transfer(shadowMaskMode, "m_ShadowMaskMode");
        m_UseShadowmask = transfer.DidReadLastProperty() && shadowMaskMode > 0;
    }
    if (transfer.IsVersionSmallerOrEqual(10))
        transfer.Transfer(m_UseShadowmask, "m_UseShadowMask");
}

IMPLEMENT_OBJECT_SERIALIZE(LightmapSettings);

void LightmapSettings::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // Texture ids are not serialized, so the table is built from the texture references after
    // loading.
    RebuildLightmapTextureIds();
}

void LightmapSettings::Reset()
{
    Super::Reset();
    m_UseShadowmask = true;
    UnshareData();
    GetSharedData().m_GISettings = GISettings();
}

SharedLightmapSettingsData& LightmapSettings::GetSharedData()
{
    if (m_SharedData == nullptr)
        m_SharedData = VELMO_NEW(SharedLightmapSettingsData, kMemDefault, kMemDefault);
    return *m_SharedData;
}

// The caller gets a reference of its own and must call Release on it. Until then the block stays
// alive, even past the destruction of these settings.
SharedLightmapSettingsData* LightmapSettings::AcquireSharedData()
{
    SharedLightmapSettingsData& shared = GetSharedData();
    shared.AddRef();
    return &shared;
}

// Gives this object a private copy of the block if someone else holds a reference, and does
// nothing at a count of 1. The texture tables are duplicated instead of shared by pointer, because
// a block deletes its tables in its destructor.
void LightmapSettings::UnshareData()
{
    if (m_SharedData == nullptr || m_SharedData->GetRefCount() == 1)
        return;
    const SharedLightmapSettingsData& old = *m_SharedData;
    SharedLightmapSettingsData* copy = VELMO_NEW(SharedLightmapSettingsData, kMemDefault, kMemDefault);
    copy->label = old.label;
    copy->m_LightmapsMode = old.m_LightmapsMode;
    copy->hasShadowMask = old.hasShadowMask;
    copy->bakedTextures = CopyTable(old.bakedTextures, old.bakedCount);
    copy->bakedCount = copy->bakedTextures ? old.bakedCount : 0;
    copy->realtimeTextures = CopyTable(old.realtimeTextures, old.realtimeCount);
    copy->realtimeCount = copy->realtimeTextures ? old.realtimeCount : 0;
    copy->m_GISettings = old.m_GISettings;
    // Released only after the copy: the other holder may have let go meanwhile, and this call
    // would then delete the old block.
    m_SharedData->Release();
    m_SharedData = copy;
}

// Even a caller that just reads through this can trigger a copy. The reference points into the
// present block and should not be kept, since a later UnshareData can replace that block.
GISettings& LightmapSettings::GetGISettingsMutable()
{
    UnshareData();
    return GetSharedData().m_GISettings;
}

void LightmapSettings::SetLightmapsMode(int32_t mode)
{
    UnshareData();
    GetSharedData().m_LightmapsMode = mode;
}

Object* LightmapSettings::GetLightProbes() const
{
    return m_LightProbes.instanceID != 0 ? DereferenceInstanceID(m_LightProbes.instanceID) : nullptr;
}

namespace
{
bool ProbeCounts(Object* probes, int& positions, int& tetrahedra)
{
    positions = tetrahedra = 0;
    return probes && s_ProbeCounts && s_ProbeCounts(*probes, positions, tetrahedra);
}
}

bool LightmapSettings::HasLightProbePositions() const
{
    int positions, tetrahedra;
    return ProbeCounts(GetLightProbes(), positions, tetrahedra) && positions > 0;
}

bool LightmapSettings::HasLightProbeTetrahedra() const
{
    int positions, tetrahedra;
    return ProbeCounts(GetLightProbes(), positions, tetrahedra) && tetrahedra > 0;
}

void LightmapSettings::SetLightmaps(const dynamic_array<LightmapData>& lightmaps)
{
    m_Lightmaps.assign(lightmaps.begin(), lightmaps.end());
    RebuildLightmapTextureIds();
}

void LightmapSettings::RebuildLightmapTextureIds()
{
    // Another holder of the block may still use the table freed below, so the unshare has to come
    // first.
    UnshareData();
    SharedLightmapSettingsData& shared = GetSharedData();
    FreeTable(shared.bakedTextures);
    shared.bakedCount = 0;
    shared.hasShadowMask = false;
    if (m_Lightmaps.empty())
        return;
    const int32_t count = static_cast<int32_t>(m_Lightmaps.size());
    shared.bakedTextures = new LightmapTextureIds[static_cast<size_t>(count)];
    shared.bakedCount = count;
    for (int32_t i = 0; i < count; ++i)
    {
        bool resolved = false;
        LightmapTextureIds& ids = shared.bakedTextures[i];
        ids.lightmap = ResolveTextureId(m_Lightmaps[i].m_Lightmap, resolved);
        ids.directional = ResolveTextureId(m_Lightmaps[i].m_DirLightmap, resolved);
        ids.shadowMask = ResolveTextureId(m_Lightmaps[i].m_ShadowMask, resolved);
        // The flag resolved is overwritten by each call, so here it speaks for the shadow mask
        // alone. One lightmap with a shadow mask is enough to set hasShadowMask.
        if (resolved)
            shared.hasShadowMask = true;
    }
}

// Copies ids; a null pointer or a count of 0 or less clears the table. The pointer must not lead
// into this object's own table, which is freed before the copy.
void LightmapSettings::SetRealtimeLightmapTextureIds(const LightmapTextureIds* ids, int count)
{
    UnshareData();
    SharedLightmapSettingsData& shared = GetSharedData();
    FreeTable(shared.realtimeTextures);
    shared.realtimeCount = 0;
    if (count <= 0 || ids == nullptr)
        return;
    shared.realtimeTextures = CopyTable(ids, count);
    shared.realtimeCount = count;
}

Vector4f LightmapSettings::GetLightmapDecodeValues() const
{
    // The first lightmap stands for the whole list, so the decode values suit the others only if
    // they share its format.
    Texture2D* texture = m_Lightmaps.empty() ? nullptr : m_Lightmaps[0].m_Lightmap.Dereference();
    if (texture == nullptr)
        return Vector4f(1, 1, 0, 0);
    const int format = texture->GetUsageMode();
    // The texture's stored color space counts only while the active color space is 1. Otherwise
    // space is 0, and usage mode 2, for example, gives 5, 1, 0, 1.
    const int space = GetActiveColorSpace() == 1 ? texture->GetStoredColorSpace() : 0;
    switch (format)
    {
        case 2:
        case 5:
        case 9:
            return space != 0 ? Vector4f(34.493242f, 2.2f, 0, 1) : Vector4f(5.0f, 1.0f, 0, 1);
        case 1:
        case 7:
            return Vector4f(space != 0 ? 4.594794f : 2.0f, 1.0f, 0, 0);
        case 4:
            return Vector4f(2.0f, 1.0f, -1.0f, 0);
        default:
            return Vector4f(1, 1, 0, 0);
    }
}

Vector4f LightmapSettings::GetRealtimeLightmapDecodeValues() const
{
    const bool rgb9e5 = s_RGB9e5Query && s_RGB9e5Query();
    const float y = GetActiveColorSpace() == 0 ? 1.0f / 2.2f : 1.0f;
    return Vector4f(rgb9e5 ? 1.0f : 5.0f, y, 0, 0);
}

// ---------------------------------------------------------------------------
// Scene bookkeeping

bool LightmapSettings::AppendLightmaps(int32_t sceneHandle, const dynamic_array<LightmapData>& lightmaps)
{
    if (lightmaps.empty())
        return true;
    const size_t current = m_Lightmaps.size();
    // Keeps the total below 65534, so that no index reaches the reserved 0xFFFE. 65530 plus 3 is
    // accepted; 65530 plus 4 is refused with nothing changed. MergeAdditiveScene tests the same
    // bound before it moves indices, so the two must stay equal.
    if (current + lightmaps.size() >= 0xFFFE)
    {
        ErrorString(FormatString("Can't append %i lightmaps, since that would exceed the %i lightmaps limit. ",
                                 static_cast<int>(lightmaps.size()), static_cast<int>(kMaxLightmaps))
                        .c_str());
        return false;
    }
    for (const LightmapData& d : lightmaps)
        m_Lightmaps.push_back(d);
    SceneLightmapRange range;
    range.sceneHandle = sceneHandle;
    range.firstLightmap = static_cast<int32_t>(current);
    range.lightmapCount = static_cast<int32_t>(lightmaps.size());
    m_SceneRanges.push_back(range);
    RebuildLightmapTextureIds();
    return true;
}

// Cuts the scene's lightmaps out and returns how the indices behind them move. With three ranges
// of 2, 3 and 4 lightmaps starting at 0, 2 and 5, removing the second moves the third to 2 and
// returns threshold 5 and delta -3. A scene without a range returns an untouched shift.
LightmapIndexShift LightmapSettings::RemoveSceneLightmaps(int32_t sceneHandle)
{
    LightmapIndexShift shift;
    size_t index = m_SceneRanges.size();
    for (size_t i = 0; i < m_SceneRanges.size(); ++i)
        if (m_SceneRanges[i].sceneHandle == sceneHandle)
        {
            index = i;
            break;
        }
    if (index == m_SceneRanges.size())
        return shift;
    const SceneLightmapRange range = m_SceneRanges[index];
    const size_t first = static_cast<size_t>(range.firstLightmap);
    // The end is clamped to the list, because SetLightmaps can replace the list with a shorter one
    // and leaves the ranges alone.
    const size_t end = std::min(m_Lightmaps.size(), first + static_cast<size_t>(range.lightmapCount));
    if (first < end)
        m_Lightmaps.erase(m_Lightmaps.begin() + first, m_Lightmaps.begin() + end);
    m_SceneRanges.erase(m_SceneRanges.begin() + index);
    for (size_t i = index; i < m_SceneRanges.size(); ++i)
        m_SceneRanges[i].firstLightmap -= range.lightmapCount;
    RebuildLightmapTextureIds();
    // After the erase, an index equal to the size means the removed range was the last one, so no
    // later lightmap moved.
    if (index == m_SceneRanges.size())
        return shift;
    shift.threshold = static_cast<uint32_t>(range.firstLightmap + range.lightmapCount);
    shift.delta = -range.lightmapCount;
    return shift;
}

void LightmapSettings::SetSingleSceneRange(int32_t sceneHandle)
{
    if (m_Lightmaps.empty())
        return;
    m_SceneRanges.clear();
    SceneLightmapRange range;
    range.sceneHandle = sceneHandle;
    range.lightmapCount = static_cast<int32_t>(m_Lightmaps.size());
    m_SceneRanges.push_back(range);
}

// This object's lightmaps mode, GI settings and shadowmask flag stay as they are. The baked ids
// are rebuilt from the copied references, while the real-time ids are copied directly, since no
// texture references are kept for them here.
void LightmapSettings::CopyLightmapsFrom(const LightmapSettings& previous)
{
    m_LightProbes = previous.m_LightProbes;
    m_Lightmaps.assign(previous.m_Lightmaps.begin(), previous.m_Lightmaps.end());
    m_SceneRanges.assign(previous.m_SceneRanges.begin(), previous.m_SceneRanges.end());
    m_EnlightenSceneMapping.CopyFrom(previous.m_EnlightenSceneMapping);
    RebuildLightmapTextureIds();
    const SharedLightmapSettingsData* shared = previous.m_SharedData;
    SetRealtimeLightmapTextureIds(shared ? shared->realtimeTextures : nullptr, shared ? shared->realtimeCount : 0);
}

// ---------------------------------------------------------------------------

LightmapSettings* GetLightmapSettings()
{
    return dynamic_pptr_cast<LightmapSettings>(GetGameManager(kLightmapSettings));
}

LightmapSettings* GetLightmapSettingsPtr()
{
    return GetLightmapSettings();
}

GISettings* GetGISettings()
{
    LightmapSettings* settings = GetLightmapSettings();
    return settings ? &settings->GetGISettingsMutable() : nullptr;
}

int32_t GetTextureIdOrBlack(Texture2D* texture)
{
    if (texture)
        return static_cast<int32_t>(texture->GetTextureID().m_ID);
    // Without the built-in textures (no device yet) there is no black id.
    Texture2D* black = GetBuiltinBlackTexture();
    return black ? static_cast<int32_t>(black->GetTextureID().m_ID) : 0;
}

const char* GetLightmapsModeName(int32_t mode)
{
    return mode == 0 ? "Non-Directional" : "Directional";
}

void InstallLightmapSnapshotSource();

namespace
{
void InitializeRealtimeGIRuntime(void*)
{
    CreateEnlightenRuntime();
}

// The real-time GI runtime starts with the engine's modules. It registers
// here, in the file every build with lightmap settings links, so that no
// build that reads GI mappings goes without the runtime that uses them.
RegisterRuntimeInitializeAndCleanup s_RealtimeGIRuntime(&InitializeRealtimeGIRuntime, nullptr, 0);
}

void LightmapSettings::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<LightmapSettings>("LightmapSettings", "", 157, kTypeIsSealed);
    GetTypeRegistry().RegisterType(desc);
}

// The scene callbacks are also registered at engine initialization; the later of the two
// registrations changes nothing, because handlers already present are skipped.
void RegisterLightmapSettingsClasses()
{
    LightmapSettings::RegisterClass();
    InstallLightmapSnapshotSource();
    RegisterLightmapSceneCallbacks();
}
