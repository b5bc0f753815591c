#include "Runtime/GI/Enlighten/RadiosityData.h"

namespace
{
void Release(RadiosityDataSystem& s)
{
    Enlighten::DeleteInputWorkspace(s.inputWorkspace);
    Enlighten::DeleteVisibilityData(s.visibility);
    Enlighten::DeleteClusterAlbedoWorkspaceMaterialData(s.material);
    Enlighten::DeleteRadSystemCore(s.core);
    DestroyRGBXTexture(s.albedoTexture);
    DestroyTexelChartMap(s.chartMap);
    s = RadiosityDataSystem();
}

void Release(RadiosityDataProbeSet& p)
{
    Enlighten::DeleteRadProbeSetCore(p.core);
    DestroyProbeSetPositions(p.positions);
    p = RadiosityDataProbeSet();
}
}

RadiosityDataRegistry::~RadiosityDataRegistry()
{
    Clear();
}

const RadiosityDataSystem* RadiosityDataRegistry::FindSystem(const Hash128& hash) const
{
    auto it = m_Systems.find(hash);
    return it != m_Systems.end() && it->second.IsComplete() ? &it->second : nullptr;
}

const RadiosityDataProbeSet* RadiosityDataRegistry::FindProbeSet(const Hash128& hash) const
{
    auto it = m_ProbeSets.find(hash);
    return it != m_ProbeSets.end() && it->second.IsComplete() ? &it->second : nullptr;
}

bool RadiosityDataRegistry::LoadSystem(const core::string& folder, const Hash128& hash)
{
    RadiosityDataSystem& s = m_Systems[hash];
    bool ok = true;
    // Every load runs whatever the others gave.
    if (!s.inputWorkspace)
        ok = LoadInputWorkspaceFile(s.inputWorkspace, folder, hash, -1, false) && ok;
    if (!s.visibility)
        ok = LoadVisibilityDataFile(s.visibility, folder, hash, -1, false) && ok;
    if (!s.core)
        ok = LoadSystemCoreFile(s.core, folder, hash, -1, false) && ok;
    if (!s.material)
        ok = LoadMaterialDataFile(s.material, folder, hash, -1, false) && ok;
    // A core comes with its albedo texture and chart map (the second read
    // only after the first): without them the whole system goes, leaving no
    // partial record.
    if (s.core && (!s.albedoTexture || !s.chartMap))
    {
        const bool rest = (s.albedoTexture || LoadRGBXTextureFile(s.albedoTexture, folder, hash, -1, false)) &&
                          (s.chartMap || LoadTexelChartMapFile(s.chartMap, folder, hash, -1, false));
        if (!rest)
        {
            RemoveSystem(hash);
            return false;
        }
    }
    return ok && s.IsComplete();
}

bool RadiosityDataRegistry::LoadProbeSet(const core::string& folder, const Hash128& hash)
{
    RadiosityDataProbeSet& p = m_ProbeSets[hash];
    if (!p.core && !LoadProbeSetCoreFile(p.core, folder, hash, -1, false))
    {
        m_ProbeSets.erase(hash);
        return false;
    }
    // Positions that fail to read take the probe set with them.
    if (!p.positions && !LoadProbeSetPositionsFile(p.positions, folder, hash, -1, false))
    {
        RemoveProbeSet(hash);
        return false;
    }
    return p.IsComplete();
}

void RadiosityDataRegistry::RemoveSystem(const Hash128& hash)
{
    auto it = m_Systems.find(hash);
    if (it == m_Systems.end())
        return;
    Release(it->second);
    m_Systems.erase(it);
}

void RadiosityDataRegistry::RemoveProbeSet(const Hash128& hash)
{
    auto it = m_ProbeSets.find(hash);
    if (it == m_ProbeSets.end())
        return;
    Release(it->second);
    m_ProbeSets.erase(it);
}

void RadiosityDataRegistry::RemoveSystemsNotIn(const std::map<Hash128, int>& wanted)
{
    for (auto it = m_Systems.begin(); it != m_Systems.end();)
        if (wanted.count(it->first) == 0)
        {
            Release(it->second);
            it = m_Systems.erase(it);
        }
        else
            ++it;
}

void RadiosityDataRegistry::RemoveProbeSetsNotIn(const std::map<Hash128, int>& wanted)
{
    for (auto it = m_ProbeSets.begin(); it != m_ProbeSets.end();)
        if (wanted.count(it->first) == 0)
        {
            Release(it->second);
            it = m_ProbeSets.erase(it);
        }
        else
            ++it;
}

void RadiosityDataRegistry::Clear()
{
    for (auto& s : m_Systems)
        Release(s.second);
    for (auto& p : m_ProbeSets)
        Release(p.second);
    m_Systems.clear();
    m_ProbeSets.clear();
}
