#pragma once
// The GI data loaded from a scene's GI folder, by data hash: per system its
// input workspace, visibility, material data and core (the four loads that
// make it usable) with the optional albedo texture and chart map; per probe
// set its core and positions.

#include <functional>
#include <map>

#include "Platform/GIKit/GIKitMaterial.h"
#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include "Runtime/GI/Enlighten/SortedHashSet.h"

struct RadiosityDataSystem
{
    Enlighten::InputWorkspace* inputWorkspace = nullptr;
    Enlighten::VisibilityData* visibility = nullptr;
    Enlighten::ClusterAlbedoWorkspaceMaterialData* material = nullptr;
    Enlighten::RadSystemCore* core = nullptr;
    Geo::GeoRGBXTexture* albedoTexture = nullptr;
    TexelChartMap* chartMap = nullptr;
    // The radiosity buffers, made on first use: the rendered albedo (RGBA
    // bytes) and emission (RGBA half floats, alpha 0 where no renderer
    // covers the texel) of the output texels, the clusters' material as last
    // set, and the per-cluster albedo and emission the solver reads.
    uint8_t* albedoTextureData = nullptr;
    uint16_t* emissiveTextureData = nullptr;
    Enlighten::DynamicMaterialWorkspace* dynamicMaterialWorkspace = nullptr;
    Enlighten::AlbedoBuffer* albedoBuffer = nullptr;
    Enlighten::EmissiveBuffer* emissiveBuffer = nullptr;

    bool IsComplete() const { return inputWorkspace && visibility && material && core; }
    // Makes the five buffers anew; false (none kept) without a core,
    // material data or input workspace, or when one cannot be made.
    bool EnsureBuffers();
    void ReleaseBuffers();
    // Each null when the buffers cannot be made.
    uint8_t* GetAlbedoTextureData() { return albedoTextureData || EnsureBuffers() ? albedoTextureData : nullptr; }
    uint16_t* GetEmissiveTextureData() { return emissiveTextureData || EnsureBuffers() ? emissiveTextureData : nullptr; }
    Enlighten::DynamicMaterialWorkspace* GetDynamicMaterialWorkspace()
    {
        return dynamicMaterialWorkspace || EnsureBuffers() ? dynamicMaterialWorkspace : nullptr;
    }
    Enlighten::AlbedoBuffer* GetAlbedoBuffer() { return albedoBuffer || EnsureBuffers() ? albedoBuffer : nullptr; }
    Enlighten::EmissiveBuffer* GetEmissiveBuffer() { return emissiveBuffer || EnsureBuffers() ? emissiveBuffer : nullptr; }
    bool GetOutputSize(int32_t& width, int32_t& height) const;
};

struct RadiosityDataProbeSet
{
    Enlighten::RadProbeSetCore* core = nullptr;
    ProbeSetPositions* positions = nullptr;
    bool IsComplete() const { return core && positions; }
};

class RadiosityDataRegistry
{
public:
    RadiosityDataRegistry() = default;
    ~RadiosityDataRegistry();
    RadiosityDataRegistry(const RadiosityDataRegistry&) = delete;
    RadiosityDataRegistry& operator=(const RadiosityDataRegistry&) = delete;

    const RadiosityDataSystem* FindSystem(const Hash128& hash) const;
    RadiosityDataSystem* FindSystem(const Hash128& hash);
    const RadiosityDataProbeSet* FindProbeSet(const Hash128& hash) const;
    // The address of the system's input-workspace field (whether or not the
    // system is complete); null for a system the registry does not hold.
    Enlighten::InputWorkspace* const* FindInputWorkspace(const Hash128& hash) const;
    // Loads the system's four required chunks and its optional ones; false
    // when any required chunk failed (what loaded stays). A complete system
    // joins the newly loaded ones.
    bool LoadSystem(const core::string& folder, const Hash128& hash);
    bool LoadProbeSet(const core::string& folder, const Hash128& hash);
    // Releases the record and forgets the hash in both sets of its kind.
    void RemoveSystem(const Hash128& hash);
    void RemoveProbeSet(const Hash128& hash);
    // What was loaded since the last commit counts as loaded from now on.
    void CommitLoaded();
    // Removes the loaded ones the scene no longer wants.
    void RemoveSystemsNotIn(const SortedHashSet& wanted);
    void RemoveProbeSetsNotIn(const SortedHashSet& wanted);
    // Removes every system the owner says it no longer uses.
    void RemoveUnusedSystems(const std::function<bool(const Hash128&)>& inUse);
    void Clear();

    const std::map<Hash128, RadiosityDataSystem>& GetSystems() const { return m_Systems; }
    const std::map<Hash128, RadiosityDataProbeSet>& GetProbeSets() const { return m_ProbeSets; }
    const SortedHashSet& GetLoadedSystems() const { return m_LoadedSystems; }
    const SortedHashSet& GetNewlyLoadedSystems() const { return m_NewSystems; }
    const SortedHashSet& GetLoadedProbeSets() const { return m_LoadedProbeSets; }
    const SortedHashSet& GetNewlyLoadedProbeSets() const { return m_NewProbeSets; }

private:
    // The optional chunks of a system whose required ones were read.
    bool FinishSystem(const core::string& folder, const Hash128& hash, RadiosityDataSystem& system, bool ok);

    SortedHashSet m_LoadedSystems, m_NewSystems;
    std::map<Hash128, RadiosityDataSystem> m_Systems;
    SortedHashSet m_LoadedProbeSets, m_NewProbeSets;
    std::map<Hash128, RadiosityDataProbeSet> m_ProbeSets;
};
