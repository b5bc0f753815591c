#pragma once
// The real-time GI runtime: loads the GI data of the loaded scenes, hands
// systems, probe sets, lights and the sky to the kit's update manager, runs
// one kit update step a frame, and publishes the atlas textures as the
// real-time lightmaps and the solved probe SH as the probes' coefficients.

#include <atomic>
#include <map>
#include <vector>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Runtime/GI/Enlighten/SortedHashSet.h"
#include "Runtime/Utilities/Hash128.h"

class VelmoInputLightFalloffTable;

class EnlightenSceneMapping;
struct EnlightenTerrainChunksInformation;
class LightmapSettings;
class Light;
class LightProbes;
class Texture2D;

class EnlightenRuntimeManager
{
public:
    EnlightenRuntimeManager();
    ~EnlightenRuntimeManager();

    // What the scene loading and the lightmap settings call.
    // A renderer's emission changed (animated): its texels in the system's
    // emission take the colour (gamma RGB), and the system's new emission
    // goes to the kit with the next update. False for a renderer without
    // real-time GI or a system whose emission was not rendered yet.
    bool SetRendererEmissive(int32_t rendererInstanceID, const float colour[4]);
    bool MarkRendererAlbedoDirty(int32_t rendererInstanceID);
    void LoadSceneGI(int32_t sceneHandle, int loadMode);
    void SynchronizeSceneGI(int32_t sceneHandle, bool additive, const core::string& folder, bool skipProbeSets);
    bool IntegrateSceneGI(int32_t budgetMs, int32_t sceneHandle, LightmapSettings* settings, int loadMode);
    void MarkAllAlbedoDirty();
    void InvalidateEnvironment();
    void SuspendUpdates() { m_UpdatesSuspended.store(true); }
    bool AreUpdatesSuspended() const { return m_UpdatesSuspended.load(); }

    // The per-frame update.
    void Update();

    // Remaining milliseconds, or -1 when the budget ran out.
    int32_t LoadSystemData(const core::string& folder, const std::vector<Hash128>& wanted, int32_t budgetMs);
    int32_t LoadProbeSetData(const core::string& folder, const std::vector<Hash128>& wanted, int32_t budgetMs);

    HLRTManager* GetUpdateManager() const { return m_UpdateManager; }
    const RadiosityDataRegistry& GetRegistry() const { return m_Registry; }
    // 27 floats per light probe: 9 coefficients for each of red, green, blue.
    const dynamic_array<float>& GetProbeCoefficients() const { return m_ProbeCoefficients; }
    // The realtime lightmap texture of a system (by data hash): 0 the
    // irradiance, 1 the directionality, 2 the albedo; null at any missing
    // step from the data hash to the texture.
    Texture2D* GetSystemAtlasTexture(const Hash128& dataHash, int32_t textureIndex) const;
    // Flushes the kit, then copies the atlas texels (for tests and previews):
    // output 0 irradiance, 1 directionality, 2 the systems' albedo.
    std::vector<uint32_t> ReadAtlasTexels(int atlasIndex, int output);
    int32_t GetAtlasCount() const { return static_cast<int32_t>(m_AtlasTable.size()); }
    int32_t GetSystemCount() const { return static_cast<int32_t>(m_SystemTable.size()); }
    int32_t GetProbeSetCount() const { return static_cast<int32_t>(m_ProbeSetTable.size()); }
    size_t GetLightCount() const { return m_LightTable.size(); }
    int32_t GetTextureGeneration() const { return m_TextureGeneration; }
    int32_t GetWorkerCountInUse() const { return m_WorkerCount; }

    void CreateUpdateManager();
    bool NeedsUpdateManagerRebuild() const;
    void SetWorkerProperties(bool force);
    void PublishRealtimeLightmaps();
    void RemoveAll(bool removeData);
    // Destroys the textures of every atlas record no system uses and frees
    // those records; a record still in use keeps its textures and stays
    // until the per-frame update finds it unused.
    void ReleaseAtlasRecords();
    // Whether the kit still holds the system of this data hash.
    bool IsSystemInUse(const Hash128& dataHash) const;
    // Renders the system's albedo and emission with the meta pass again and
    // queues them for the kit; false when it cannot.
    bool RerenderAlbedo(const Geo::GeoGuid& systemGuid);
    // The 16 falloff values lights hand to the kit, made on first use.
    const float* GetLightFalloffTable();
    // The same table as the shared object the lights' records reference;
    // the manager keeps one reference.
    VelmoInputLightFalloffTable* GetLightFalloffTableObject();
    int32_t GetAlbedoGeneration() const { return m_AlbedoGeneration; }
    size_t GetAlbedoRerenderQueueLength() const { return m_AlbedoRerenderQueue.size(); }
    size_t GetAlbedoApplyQueueLength() const { return m_AlbedoApplyQueue.size(); }

    // What a GI texture of one system shows, for the texture job: the
    // texels as the destination texture's raw data (RGBA bytes, packed
    // RGB9e5 or half floats). 0 when filled, else the job's result code.
    struct SystemTexels
    {
        int32_t width = 0, height = 0;
        std::vector<uint8_t> bytes;
    };
    int32_t ReadSystemTexels(const Hash128& systemGuid, int32_t type, SystemTexels& out);
    int32_t ReadChunkGridTexels(const EnlightenSceneMapping& mapping, int64_t firstSystem, const EnlightenTerrainChunksInformation& grid,
                                int32_t type, int32_t w, int32_t h, SystemTexels& out);
    // Changes when the type, the system or the generation the type's
    // content follows changes.
    Hash128 GetTextureJobKey(const Hash128& systemGuid, int32_t type) const;

private:
    struct SystemEntry
    {
        AtlasedSystem* system = nullptr;
    };
    struct ProbeSetEntry
    {
        // The kit probe set and its output update counter when last read.
        Enlighten::ProbeSet* set = nullptr;
        int32_t lastUpdateCounter = 0;
    };
    using SystemDifference = std::vector<SortedHashMap<Geo::GeoGuid>::Element>;

    void SyncSystems(const std::vector<Hash128>& wanted, bool remove, bool removeData);
    void SyncProbeSets(const std::vector<Hash128>& wanted, bool remove, bool removeData);
    void SyncAllLoaded();
    bool AddSystem(const Hash128& dataHash);
    void RemoveSystem(const Hash128& dataHash, const Geo::GeoGuid& guid, bool removeData);
    void RemoveProbeSet(const Hash128& dataHash, const Geo::GeoGuid& guid, bool removeData);
    // Adds the probe sets that are missing, their first probes in the
    // coefficient buffer following each other in hash order where the light
    // probes do not say; the count added.
    int32_t AddMissingProbeSets(const std::vector<Hash128>& wanted);
    bool AddProbeSet(const Hash128& dataHash, int32_t firstProbe);
    void ResizeProbeOutput(int32_t count);
    // Lays the probe output out anew for the light probes (the wanted probe
    // sets one after another without them) when its size or the probe sets
    // it holds change.
    void PrepareProbeOutput(LightProbes* lightProbes, const std::vector<Hash128>& wantedProbeSets, const SortedHashSet& desiredProbeSets);
    // The lightmap settings whose mapping and light probes systems and
    // probe sets are added from: the loading scene's while its GI is
    // integrated, else the active ones.
    const LightmapSettings* SourceSettings() const;
    // Where the kit writes an output (0 irradiance, 1 directionality) of
    // the system: its first texel in the atlas image, null without an atlas.
    // Takes one reference on the atlas record (made for a new atlas hash)
    // and sets the system's atlas; output 1 also copies the system's
    // precomputed albedo into the atlas's albedo texture.
    void* GetAtlasTexturePixels(const Geo::GeoGuid& guid, AtlasedSystem& system, int32_t outputIndex, const EnlightenSceneMapping& mapping);
    // Bytes per row of the system's atlas for the output; 0 without one.
    int32_t GetAtlasRowBytes(const Geo::GeoGuid& guid, int32_t outputIndex, const EnlightenSceneMapping& mapping) const;
    SystemAtlasTextures* FindAtlasOfIndex(int32_t atlasIndex) const;
    // Records no system uses any more, with their textures (each frame).
    void ReleaseUnusedAtlases();
    void UpdateLights();
    // Sends one light to the kit under its key; false when nothing was sent.
    bool SendLight(Light& light, const Hash128& key);
    void UpdateEnvironment();
    // The data hash of a system or probe set the kit holds; (0, 0) unknown.
    Hash128 DataHashOf(const Geo::GeoGuid& guid) const;
    // False (the caller stops) when the re-render ran out of time this frame.
    bool RunAlbedoRerender();
    void RunAlbedoApply();
    bool ApplyAlbedo(const Geo::GeoGuid& systemGuid);

    // The containers by the kit's GUIDs, and the indexes from data hashes.
    SortedKeyQueue<Geo::GeoGuid> m_AlbedoRerenderQueue, m_AlbedoApplyQueue;
    int32_t m_AlbedoGeneration = 0;
    int32_t m_TextureGeneration = 0;
    RadiosityDataRegistry m_Registry;
    int32_t m_WorkerCount = 1;
    HLRTManager* m_UpdateManager = nullptr;
    HLRTThreadGroup* m_ThreadGroup = nullptr;
    Enlighten::UpdateManagerWorkerProperties m_WorkerProperties;
    std::map<Geo::GeoGuid, Hash128> m_DataHashIndex;
    std::map<Geo::GeoGuid, SystemEntry> m_SystemTable;
    std::map<Hash128, SystemAtlasTextures*> m_AtlasTable;
    // Light key -> the light's instance id.
    SortedHashMap<int32_t> m_LightTable;
    std::map<Geo::GeoGuid, ProbeSetEntry> m_ProbeSetTable;
    dynamic_array<float> m_ProbeCoefficients;
    // Data hash -> kit GUID of what the kit holds, for cheap scene diffs.
    SortedHashMap<Geo::GeoGuid> m_SystemIndex, m_ProbeSetIndex;
    Hash128 m_LastEnvironmentHash;
    int32_t m_EnvironmentResolution = 8;
    std::vector<float> m_Environment;
    Geo::GeoGuid m_EnvironmentGuid = Geo::GeoGuid::Create(0, 8);
    std::atomic<bool> m_UpdatesSuspended{false};
    uint32_t m_ProcessorCount;
    VelmoInputLightFalloffTable* m_LightFalloffTable = nullptr;
    int32_t m_OutputFormat = 22;
    int32_t m_LightmapsMode = 0;
    core::string m_Folder;
    const LightmapSettings* m_SourceSettings = nullptr;
};

EnlightenRuntimeManager* GetEnlightenRuntimeManager();
bool IsEnlightenRuntimeCreated();
bool IsRealtimeGIOutputRGB9e5();
// Irradiance output texture format: 22 (RGB9e5) or 4 (RGBM in RGBA32).
int GetRealtimeGIOutputFormat();
void UpdateRealtimeGIOutputFormat();
core::string GetSceneGIPath(int32_t sceneHandle);
core::string GetSceneGIDataFolder(const core::string& scenePath);
// The key a light takes part in real-time GI under: its GI state hash
// carried on by the hash of its baking values, so any change that the kit
// sees gives the light a new key.
Hash128 GetRealtimeGILightKey(Light& light);
// Made at engine start, destroyed at player clean-up; tests make their own.
void CreateEnlightenRuntime();
void DestroyEnlightenRuntime();
