/*
 * Keeps the precomputed radiosity data of systems and probe sets in maps keyed by hash, and owns
 * the kit objects in them. LoadSystem and LoadProbeSet read missing chunks from a folder and note
 * finished hashes as new; CommitLoaded then moves those to the loaded sets, which the NotIn
 * removals compare with a wanted set. Whatever way a record with data leaves, it goes through one
 * of the Release overloads. EnsureBuffers separately builds a system's working buffers from its
 * loaded chunks.
 */
#include "Runtime/GI/Enlighten/RadiosityData.h"

#include <cstring>

namespace
{
// Allocation and release must use the same index for a buffer, so that its memory is freed under
// the note it was allocated with.
const char* const kBufferNotes[] = {"albedoTextureData", "emissiveTextureData", "dynamicMaterialWorkspace", "albedoBuffer",
                                    "emissiveBuffer"};

void Release(RadiosityDataSystem& s)
{
    // The buffers go first, ahead of the workspace and material they were created from. The final
    // assignment resets the record, leaving no stale pointers behind.
    s.ReleaseBuffers();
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

void RadiosityDataSystem::ReleaseBuffers()
{
    Geo::KitFree(dynamicMaterialWorkspace, kBufferNotes[2]);
    Geo::KitFree(albedoBuffer, kBufferNotes[3]);
    Geo::KitFree(emissiveBuffer, kBufferNotes[4]);
    Geo::KitFree(albedoTextureData, kBufferNotes[0]);
    Geo::KitFree(emissiveTextureData, kBufferNotes[1]);
    // Cleared pointers keep a later call from freeing the same memory twice; EnsureBuffers calls
    // this at its start and again when it fails.
    dynamicMaterialWorkspace = nullptr;
    albedoBuffer = nullptr;
    emissiveBuffer = nullptr;
    albedoTextureData = nullptr;
    emissiveTextureData = nullptr;
}

bool RadiosityDataSystem::GetOutputSize(int32_t& width, int32_t& height) const
{
    return core && Enlighten::GetTextureSize(core, 1, width, height);
}

bool RadiosityDataSystem::EnsureBuffers()
{
    // This early exit leaves existing buffers alone. Past it they are always discarded and
    // rebuilt, so a repeated call loses their contents, and any later failure leaves the system
    // with no buffers at all.
    if (!core || !material || !inputWorkspace)
        return false;
    ReleaseBuffers();
    int32_t w = 0, h = 0;
    const uint32_t workspaceBytes = Enlighten::CalcDynamicMaterialWorkspaceSize(material);
    const uint32_t albedoBytes = Enlighten::CalcAlbedoBufferSize(inputWorkspace);
    const uint32_t emissiveBytes = Enlighten::CalcEmissiveBufferSize(inputWorkspace);
    // Sizes are checked before anything is allocated: each workspace size must be nonzero and each
    // output side between 1 and 4096.
    if (workspaceBytes == 0 || albedoBytes == 0 || emissiveBytes == 0 || !GetOutputSize(w, h) || w <= 0 || h <= 0 || w > 4096 ||
        h > 4096)
        return false;
    dynamicMaterialWorkspace = Enlighten::CreateDynamicMaterialWorkspace(material, Geo::KitAlloc(workspaceBytes, 16, kBufferNotes[2]));
    albedoBuffer = Enlighten::CreateAlbedoBuffer(inputWorkspace, Geo::KitAlloc(albedoBytes, 16, kBufferNotes[3]));
    emissiveBuffer = Enlighten::CreateEmissiveBuffer(inputWorkspace, Geo::KitAlloc(emissiveBytes, 16, kBufferNotes[4]));
    // Albedo takes 4 bytes per texel and emissive 8, so a 64 x 32 output needs 8192 and 16384
    // bytes. Both start out zeroed.
    const size_t texels = static_cast<size_t>(w) * h;
    albedoTextureData = static_cast<uint8_t*>(Geo::KitAlloc(texels * 4, 16, kBufferNotes[0]));
    emissiveTextureData = static_cast<uint16_t*>(Geo::KitAlloc(texels * 8, 16, kBufferNotes[1]));
    if (albedoTextureData)
        std::memset(albedoTextureData, 0, texels * 4);
    if (emissiveTextureData)
        std::memset(emissiveTextureData, 0, texels * 8);
    // Success also requires that the material workspace and the albedo buffer agree on their
    // cluster count. Otherwise everything is released, so callers never see a partial set.
    if (dynamicMaterialWorkspace && albedoBuffer && emissiveBuffer && albedoTextureData && emissiveTextureData &&
        dynamicMaterialWorkspace->clusterCount == albedoBuffer->clusterCount)
        return true;
    ReleaseBuffers();
    return false;
}

RadiosityDataRegistry::~RadiosityDataRegistry()
{
    Clear();
}

const RadiosityDataSystem* RadiosityDataRegistry::FindSystem(const Hash128& hash) const
{
    auto it = m_Systems.find(hash);
    // A record that still lacks chunks is treated as not found.
    return it != m_Systems.end() && it->second.IsComplete() ? &it->second : nullptr;
}

RadiosityDataSystem* RadiosityDataRegistry::FindSystem(const Hash128& hash)
{
    auto it = m_Systems.find(hash);
    return it != m_Systems.end() && it->second.IsComplete() ? &it->second : nullptr;
}

const RadiosityDataProbeSet* RadiosityDataRegistry::FindProbeSet(const Hash128& hash) const
{
    auto it = m_ProbeSets.find(hash);
    return it != m_ProbeSets.end() && it->second.IsComplete() ? &it->second : nullptr;
}

Enlighten::InputWorkspace* const* RadiosityDataRegistry::FindInputWorkspace(const Hash128& hash) const
{
    auto it = m_Systems.find(hash);
    // Unlike FindSystem, this also answers for incomplete records, so the pointer behind the
    // returned address can itself be null. The address lies inside the record and must not be used
    // after the system is removed.
    return it != m_Systems.end() ? &it->second.inputWorkspace : nullptr;
}

bool RadiosityDataRegistry::LoadSystem(const core::string& folder, const Hash128& hash)
{
    // A record comes into being only with a chunk that loaded.
    auto found = m_Systems.find(hash);
    RadiosityDataSystem loaded;
    // An existing record is completed in place and only its missing chunks are read. If the core
    // alone failed last time, the other three stay and the next call tries just the core.
    RadiosityDataSystem& s = found != m_Systems.end() ? found->second : loaded;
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
    if (&s == &loaded)
    {
        if (!loaded.inputWorkspace && !loaded.visibility && !loaded.core && !loaded.material)
            return false;
        // The map's copy now owns the chunks, and the local record is not released. From here
        // found->second must be used, because s still refers to the local one.
        found = m_Systems.emplace(hash, loaded).first;
    }
    return FinishSystem(folder, hash, found->second, ok);
}

bool RadiosityDataRegistry::FinishSystem(const core::string& folder, const Hash128& hash, RadiosityDataSystem& s, bool ok)
{
    // A core comes with its albedo texture and chart map (the second read
    // only after the first): without them the whole system goes, leaving no
    // partial record.
    if (s.core && (!s.albedoTexture || !s.chartMap))
    {
        const bool rest = (s.albedoTexture || LoadRGBXTextureFile(s.albedoTexture, folder, hash, -1, false)) &&
                          (s.chartMap || LoadTexelChartMapFile(s.chartMap, folder, hash, -1, false));
        if (!rest)
        {
            // This destroys the record s refers to, so s must not be touched afterwards.
            RemoveSystem(hash);
            return false;
        }
    }
    // An incomplete record stays in the map for a later attempt, but its hash is not listed as
    // new.
    if (!ok || !s.IsComplete())
        return false;
    m_NewSystems.push(hash);
    return true;
}

bool RadiosityDataRegistry::LoadProbeSet(const core::string& folder, const Hash128& hash)
{
    RadiosityDataProbeSet& p = m_ProbeSets[hash];
    if (!p.core && !LoadProbeSetCoreFile(p.core, folder, hash, -1, false))
    {
        // A plain erase is enough here: positions are read only after the core, so a record
        // without a core holds nothing to release.
        m_ProbeSets.erase(hash);
        return false;
    }
    // Positions that fail to read take the probe set with them.
    if (!p.positions && !LoadProbeSetPositionsFile(p.positions, folder, hash, -1, false))
    {
        RemoveProbeSet(hash);
        return false;
    }
    m_NewProbeSets.push(hash);
    return true;
}

void RadiosityDataRegistry::RemoveSystem(const Hash128& hash)
{
    auto it = m_Systems.find(hash);
    if (it != m_Systems.end())
    {
        // Release has to come before the erase, which would drop the only pointers to the kit
        // objects. Both hash sets are cleaned even when no record exists.
        Release(it->second);
        m_Systems.erase(it);
    }
    m_LoadedSystems.erase(hash);
    m_NewSystems.erase(hash);
}

void RadiosityDataRegistry::RemoveProbeSet(const Hash128& hash)
{
    auto it = m_ProbeSets.find(hash);
    if (it != m_ProbeSets.end())
    {
        Release(it->second);
        m_ProbeSets.erase(it);
    }
    m_LoadedProbeSets.erase(hash);
    m_NewProbeSets.erase(hash);
}

namespace
{
void CommitInto(SortedHashSet& loaded, SortedHashSet& fresh)
{
    for (const auto& e : fresh.elements())
        loaded.push(e.key);
    fresh.clear();
}

std::vector<Hash128> LoadedNotIn(const SortedHashSet& loaded, const SortedHashSet& wanted)
{
    std::vector<Hash128> toAdd, gone;
    std::vector<SortedHashSet::Element> toRemove;
    // The difference gives both directions, and only the removals are used: loaded {A, B, C}
    // against wanted {B, D} yields A and C.
    loaded.ComputeDifference(wanted, toAdd, toRemove);
    for (const auto& e : toRemove)
        gone.push_back(e.key);
    return gone;
}
}

void RadiosityDataRegistry::CommitLoaded()
{
    CommitInto(m_LoadedSystems, m_NewSystems);
    CommitInto(m_LoadedProbeSets, m_NewProbeSets);
}

void RadiosityDataRegistry::RemoveSystemsNotIn(const SortedHashSet& wanted)
{
    // The loop runs over copied hashes because RemoveSystem changes m_LoadedSystems. Systems that
    // are new but not yet committed are not considered.
    for (const Hash128& h : LoadedNotIn(m_LoadedSystems, wanted))
        RemoveSystem(h);
}

void RadiosityDataRegistry::RemoveProbeSetsNotIn(const SortedHashSet& wanted)
{
    for (const Hash128& h : LoadedNotIn(m_LoadedProbeSets, wanted))
        RemoveProbeSet(h);
}

void RadiosityDataRegistry::RemoveUnusedSystems(const std::function<bool(const Hash128&)>& inUse)
{
    // Hashes are gathered first, since RemoveSystem erases from the map being walked. This covers
    // every record, including incomplete and uncommitted ones.
    SortedHashSet unused;
    for (const auto& s : m_Systems)
        if (!inUse(s.first))
            unused.push(s.first);
    for (const auto& e : unused.elements())
        RemoveSystem(e.key);
}

void RadiosityDataRegistry::Clear()
{
    // Records are released directly here, because RemoveSystem would erase from the map during the
    // loop.
    for (auto& s : m_Systems)
        Release(s.second);
    for (auto& p : m_ProbeSets)
        Release(p.second);
    m_Systems.clear();
    m_ProbeSets.clear();
    m_LoadedSystems.clear();
    m_NewSystems.clear();
    m_LoadedProbeSets.clear();
    m_NewProbeSets.clear();
}
