#pragma once
// The GI data loaded from a scene's GI folder, by data hash: per system its
// input workspace, visibility, material data and core (the four loads that
// make it usable) with the optional albedo texture and chart map; per probe
// set its core and positions.

#include <map>

#include "Runtime/GI/Enlighten/GIDataFiles.h"

struct RadiosityDataSystem
{
    Enlighten::InputWorkspace* inputWorkspace = nullptr;
    Enlighten::VisibilityData* visibility = nullptr;
    Enlighten::ClusterAlbedoWorkspaceMaterialData* material = nullptr;
    Enlighten::RadSystemCore* core = nullptr;
    Geo::GeoRGBXTexture* albedoTexture = nullptr;
    TexelChartMap* chartMap = nullptr;
    bool IsComplete() const { return inputWorkspace && visibility && material && core; }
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
    const RadiosityDataProbeSet* FindProbeSet(const Hash128& hash) const;
    // Loads the system's four required chunks and its optional ones; false
    // when any required chunk failed (what loaded stays).
    bool LoadSystem(const core::string& folder, const Hash128& hash);
    bool LoadProbeSet(const core::string& folder, const Hash128& hash);
    void RemoveSystem(const Hash128& hash);
    void RemoveProbeSet(const Hash128& hash);
    void RemoveSystemsNotIn(const std::map<Hash128, int>& wanted);
    void RemoveProbeSetsNotIn(const std::map<Hash128, int>& wanted);
    void Clear();

    const std::map<Hash128, RadiosityDataSystem>& GetSystems() const { return m_Systems; }
    const std::map<Hash128, RadiosityDataProbeSet>& GetProbeSets() const { return m_ProbeSets; }

private:
    std::map<Hash128, RadiosityDataSystem> m_Systems;
    std::map<Hash128, RadiosityDataProbeSet> m_ProbeSets;
};
