#pragma once
// The lightmap settings every scene carries: its baked lightmap sets, its
// light-probe data, the mapping of renderers to real-time GI systems and the
// GI settings. The active scene's manager serves every open scene; the mode,
// GI settings and texture tables live in a reference-counted record that
// render jobs hold while they draw, copied before the manager changes it.

#include <atomic>
#include <cstdint>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/LightingSnapshot.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/Math/Vector4.h"

class Texture2D;

struct GISettings
{
    DECLARE_SERIALIZE_NO_PPTR(GISettings)
    float m_BounceScale = 1.0f;
    float m_IndirectOutputScale = 1.0f;
    float m_AlbedoBoost = 1.0f;
    float m_TemporalCoherenceThreshold = 1.0f;
    uint32_t m_EnvironmentLightingMode = 0;
    bool m_EnableBakedLightmaps = true;
    bool m_EnableRealtimeLightmaps = true;
};

// Texture ids of one lightmap set: baked (lightmap, directional, shadow mask)
// or real-time (irradiance, directionality, albedo), as the render loops
// read them.
using LightmapTextureIds = LightmapEntry;

struct SharedLightmapSettingsData
{
    MemLabelId label;
    std::atomic<int32_t> refCount;
    int32_t m_LightmapsMode = 1;
    bool hasShadowMask = false;
    LightmapTextureIds* bakedTextures = nullptr;
    int32_t bakedCount = 0;
    LightmapTextureIds* realtimeTextures = nullptr;
    int32_t realtimeCount = 0;
    GISettings m_GISettings;

    explicit SharedLightmapSettingsData(MemLabelId l) : label(l), refCount(1) {}
    ~SharedLightmapSettingsData();
    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one destroys the record.
    void Release();
    int32_t GetRefCount() const { return refCount.load(std::memory_order_relaxed); }
};

// The run of m_Lightmaps that one open scene owns.
struct SceneLightmapRange
{
    int32_t sceneHandle = 0;
    int32_t firstLightmap = 0;
    int32_t lightmapCount = 0;
};

// A reference to the scene's light-probe data, stored as "PPtr<LightProbes>".
struct LightProbesReference
{
    int32_t instanceID = 0;
    static const char* GetTypeString() { return "PPtr<LightProbes>"; }
    static bool MightContainPPtr() { return true; }
    static constexpr size_t GetMinimumSerializedSize() { return 12; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.TransferPPtr(instanceID); }
};

// What the lighting side tells of a light-probe object: its probe and
// tetrahedron counts. Installed by the light-probe code; none: no probes.
typedef bool (*LightProbeCountsQuery)(Object& probes, int& positionCount, int& tetrahedronCount);
void SetLightProbeCountsQuery(LightProbeCountsQuery query);

enum { kMaxLightmaps = 0xFFFD };

class LightmapSettings : public LevelGameManager
{
    DECLARE_OBJECT_CLASS(LightmapSettings, LevelGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    struct LightmapData
    {
        DECLARE_SERIALIZE(LightmapData)
        PPtr<Texture2D> m_Lightmap;
        PPtr<Texture2D> m_DirLightmap;
        PPtr<Texture2D> m_ShadowMask;
    };

    LightmapSettings(MemLabelId label, ObjectCreationMode mode);
    ~LightmapSettings() override;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override {}
    void Reset() override;

    SharedLightmapSettingsData& GetSharedData();
    // The record with one more reference, which the caller releases.
    SharedLightmapSettingsData* AcquireSharedData();
    void UnshareData();
    GISettings& GetGISettingsMutable();
    const GISettings& GetGISettings() const { return m_SharedData->m_GISettings; }

    int32_t GetLightmapsMode() const { return m_SharedData->m_LightmapsMode; }
    void SetLightmapsMode(int32_t mode);
    bool GetUseShadowmask() const { return m_UseShadowmask; }
    void SetUseShadowmask(bool use) { m_UseShadowmask = use; }

    EnlightenSceneMapping& GetEnlightenSceneMapping() { return m_EnlightenSceneMapping; }
    const EnlightenSceneMapping& GetEnlightenSceneMapping() const { return m_EnlightenSceneMapping; }

    int32_t GetLightProbesID() const { return m_LightProbes.instanceID; }
    void SetLightProbesID(int32_t id) { m_LightProbes.instanceID = id; }
    Object* GetLightProbes() const;
    bool HasLightProbePositions() const;
    bool HasLightProbeTetrahedra() const;

    const dynamic_array<LightmapData>& GetLightmaps() const { return m_Lightmaps; }
    // Replaces the lightmap sets and rebuilds the texture table.
    void SetLightmaps(const dynamic_array<LightmapData>& lightmaps);
    const dynamic_array<SceneLightmapRange>& GetSceneRanges() const { return m_SceneRanges; }

    Vector4f GetLightmapDecodeValues() const;
    Vector4f GetRealtimeLightmapDecodeValues() const;

    void SetRealtimeLightmapTextureIds(const LightmapTextureIds* ids, int count);
    void RebuildLightmapTextureIds();

    // Scene bookkeeping: appends a scene's lightmaps (refused past the limit,
    // answering false), removes a scene's run and answers the index shift.
    bool AppendLightmaps(int32_t sceneHandle, const dynamic_array<LightmapData>& lightmaps);
    LightmapIndexShift RemoveSceneLightmaps(int32_t sceneHandle);
    // The ranges become one range for the scene covering every lightmap
    // (left as they are when there are none).
    void SetSingleSceneRange(int32_t sceneHandle);
    // Takes the previous active manager's lightmaps, probes and mapping.
    void CopyLightmapsFrom(const LightmapSettings& previous);

private:
    SharedLightmapSettingsData* m_SharedData;
    LightProbesReference m_LightProbes;
    dynamic_array<LightmapData> m_Lightmaps;
    dynamic_array<SceneLightmapRange> m_SceneRanges;
    EnlightenSceneMapping m_EnlightenSceneMapping;
    bool m_UseShadowmask;
};

// The active scene's manager (game-manager slot 26), null when none.
LightmapSettings* GetLightmapSettings();
LightmapSettings* GetLightmapSettingsPtr();
// Of the active manager, unshared first so the caller may change it.
GISettings* GetGISettings();
// The texture's device id, or the black texture's for null.
int32_t GetTextureIdOrBlack(Texture2D* texture);
const char* GetLightmapsModeName(int32_t mode);

// Whether the GI runtime's irradiance output is RGB9e5; installed by the GI
// runtime (none: not RGB9e5).
typedef bool (*RealtimeGIOutputQuery)();
void SetRealtimeGIOutputRGB9e5Query(RealtimeGIOutputQuery query);

void RegisterLightmapSettingsClasses();
