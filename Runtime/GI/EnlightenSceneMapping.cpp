/*
 * Stores, merges and splits the tables that tie renderers to GI systems, atlases and terrain
 * chunks. The tables refer to each other by array index, so adding a scene offsets the incoming
 * indices by the current counts, and removing one closes the gaps it leaves. Each scene's systems
 * form one contiguous run, recorded in m_SceneRanges, and that run decides which other records
 * belong to the scene. The renderer lookup is derived from m_Renderers and has to be rebuilt
 * whenever that array changes.
 */
#include "Runtime/GI/EnlightenSceneMapping.h"

#include "Runtime/Serialize/TransferInstantiation.h"

template<class TransferFunction>
void EnlightenRendererInformation::Transfer(TransferFunction& transfer)
{
    TRANSFER(renderer);
    TRANSFER(dynamicLightmapSTInSystem);
    TRANSFER(systemId);
    TRANSFER(instanceHash);
}

template<class TransferFunction>
void EnlightenSystemInformation::Transfer(TransferFunction& transfer)
{
    TRANSFER(rendererIndex);
    TRANSFER(rendererSize);
    TRANSFER(atlasIndex);
    TRANSFER(atlasOffsetX);
    TRANSFER(atlasOffsetY);
    TRANSFER(inputSystemHash);
    TRANSFER(radiositySystemHash);
}

template<class TransferFunction>
void EnlightenSystemAtlasInformation::Transfer(TransferFunction& transfer)
{
    TRANSFER(atlasSize);
    TRANSFER(atlasHash);
    TRANSFER(firstSystemId);
}

template<class TransferFunction>
void EnlightenTerrainChunksInformation::Transfer(TransferFunction& transfer)
{
    TRANSFER(firstSystemId);
    TRANSFER(numChunksInX);
    TRANSFER(numChunksInY);
}

// The order of these calls is the stored layout. Scene ranges are not stored; ResetSceneEntries
// makes them for a mapping that holds a single scene.
template<class TransferFunction>
void EnlightenSceneMapping::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Renderers);
    transfer.Align();
    TRANSFER(m_Systems);
    transfer.Align();
    TRANSFER(m_Probesets);
    transfer.Align();
    TRANSFER(m_SystemAtlases);
    transfer.Align();
    TRANSFER(m_TerrainChunks);
    transfer.Align();
    // The lookup is not stored either, so it is derived from the renderers just read.
    if (transfer.IsReading())
        RebuildRendererIndex();
}

INSTANTIATE_TEMPLATE_TRANSFER(EnlightenSceneMapping);

EnlightenSceneMapping::EnlightenSceneMapping()
    : m_Renderers(kMemDynamicArray), m_Systems(kMemDynamicArray), m_Probesets(kMemDynamicArray),
      m_SystemAtlases(kMemDynamicArray), m_TerrainChunks(kMemDynamicArray), m_SceneRanges(kMemDynamicArray)
{
}

int EnlightenSceneMapping::FindRendererIndex(int32_t rendererInstanceID) const
{
    auto it = m_RendererLookup.find(rendererInstanceID);
    return it == m_RendererLookup.end() ? -1 : it->second;
}

void EnlightenSceneMapping::RebuildRendererIndex()
{
    m_RendererLookup.clear();
    // Renderers with instance id 0 are left out, so looking up 0 gives -1. For a repeated id
    // emplace keeps the first record.
    for (size_t i = 0; i < m_Renderers.size(); ++i)
        if (const int32_t id = m_Renderers[i].renderer.GetInstanceID())
            m_RendererLookup.emplace(id, static_cast<int>(i));
}

void EnlightenSceneMapping::ResetSceneEntries(int32_t sceneHandle)
{
    m_SceneRanges.clear();
    if (m_Systems.empty())
        return;
    EnlightenSceneSystemRange range;
    range.sceneHandle = sceneHandle;
    range.firstSystem = 0;
    range.systemCount = static_cast<int32_t>(m_Systems.size());
    m_SceneRanges.push_back(range);
}

void EnlightenSceneMapping::AddSceneMapping(int32_t sceneHandle, const EnlightenSceneMapping& other)
{
    // The bases must be taken before anything is appended. With 2 systems present, an incoming
    // systemId of 1 becomes 3.
    const uint32_t rendererBase = static_cast<uint32_t>(m_Renderers.size());
    const int32_t systemBase = static_cast<int32_t>(m_Systems.size());
    const int32_t atlasBase = static_cast<int32_t>(m_SystemAtlases.size());
    for (EnlightenRendererInformation r : other.m_Renderers)
    {
        // A negative id means no system and must stay negative; adding the base could turn it into
        // a valid index of another scene.
        if (r.systemId >= 0)
            r.systemId += systemBase;
        m_Renderers.push_back(r);
    }
    for (EnlightenSystemInformation s : other.m_Systems)
    {
        s.rendererIndex += rendererBase;
        if (s.atlasIndex >= 0)
            s.atlasIndex += atlasBase;
        m_Systems.push_back(s);
    }
    // Probe sets are not merged: the light probes stay those of the scene
    // that was loaded first, and a scene's removal could not take its sets
    // out again.
    for (EnlightenSystemAtlasInformation a : other.m_SystemAtlases)
    {
        a.firstSystemId += systemBase;
        m_SystemAtlases.push_back(a);
    }
    for (EnlightenTerrainChunksInformation t : other.m_TerrainChunks)
    {
        t.firstSystemId += systemBase;
        m_TerrainChunks.push_back(t);
    }
    // A range is added even when the other mapping has no systems; its count is then 0.
    EnlightenSceneSystemRange range;
    range.sceneHandle = sceneHandle;
    range.firstSystem = systemBase;
    range.systemCount = static_cast<int32_t>(other.m_Systems.size());
    m_SceneRanges.push_back(range);
    RebuildRendererIndex();
}

// Every test against the run uses the system numbering from before the removal, so the run's
// bounds and the atlas and renderer figures are gathered before any table is replaced. Example
// used below: scenes with 2, 3 and 1 systems and 1, 2 and 1 atlases, of which the middle one goes,
// so firstSystem is 2 and endSystem is 5.
LightmapIndexShift EnlightenSceneMapping::RemoveSceneMapping(int entryIndex)
{
    LightmapIndexShift shift;
    if (entryIndex < 0 || static_cast<size_t>(entryIndex) >= m_SceneRanges.size())
        return shift;
    const size_t rangeIndex = static_cast<size_t>(entryIndex);
    const EnlightenSceneSystemRange range = m_SceneRanges[rangeIndex];
    const int32_t firstSystem = range.firstSystem;
    const int32_t endSystem = range.firstSystem + range.systemCount;
    // A range that does not fit the systems array only loses its entry; the tables stay as they
    // are and the returned shift moves nothing.
    if (firstSystem < 0 || endSystem > static_cast<int32_t>(m_Systems.size()))
    {
        m_SceneRanges.erase(m_SceneRanges.begin() + rangeIndex);
        return shift;
    }

    // The scene's renderers, atlases and terrain chunks are the ones whose
    // system lies in its run.
    auto inRun = [&](int32_t system) { return system >= firstSystem && system < endSystem; };
    // First index and count describe the scene's atlases fully only because AddSceneMapping
    // appends them as one block. In the example they are 1 and 2.
    int32_t firstAtlas = -1, atlasCount = 0;
    for (size_t i = 0; i < m_SystemAtlases.size(); ++i)
        if (inRun(m_SystemAtlases[i].firstSystemId))
        {
            if (firstAtlas < 0)
                firstAtlas = static_cast<int32_t>(i);
            ++atlasCount;
        }
    // The renderers' block is measured from the systems: its length is the sum of their
    // rendererSize, its start the lowest rendererIndex. The start stays at 0xFFFFFFFF when the run
    // is empty.
    int32_t removedRenderers = 0;
    uint32_t firstRenderer = 0xFFFFFFFFu;
    for (int32_t s = firstSystem; s < endSystem; ++s)
    {
        removedRenderers += static_cast<int32_t>(m_Systems[s].rendererSize);
        if (m_Systems[s].rendererIndex < firstRenderer)
            firstRenderer = m_Systems[s].rendererIndex;
    }

    dynamic_array<EnlightenRendererInformation> renderers(kMemDynamicArray);
    for (const EnlightenRendererInformation& r : m_Renderers)
        if (!inRun(r.systemId))
        {
            EnlightenRendererInformation kept = r;
            // Systems behind the run move down by its length: system 5 becomes 2. Renderers
            // without a system have a negative id, so they are kept unchanged.
            if (kept.systemId >= endSystem)
                kept.systemId -= range.systemCount;
            renderers.push_back(kept);
        }
    m_Renderers.swap(renderers);

    dynamic_array<EnlightenSystemInformation> systems(kMemDynamicArray);
    for (int32_t s = 0; s < static_cast<int32_t>(m_Systems.size()); ++s)
    {
        if (inRun(s))
            continue;
        EnlightenSystemInformation kept = m_Systems[s];
        // Only systems whose renderers start behind the removed block move down, by the number of
        // renderers removed.
        if (firstRenderer != 0xFFFFFFFFu && kept.rendererIndex > firstRenderer)
            kept.rendererIndex -= static_cast<uint32_t>(removedRenderers);
        // In the example atlas 3 becomes 1, while atlas 0 keeps its index.
        if (firstAtlas >= 0 && kept.atlasIndex >= firstAtlas + atlasCount)
            kept.atlasIndex -= atlasCount;
        systems.push_back(kept);
    }
    m_Systems.swap(systems);

    dynamic_array<EnlightenSystemAtlasInformation> atlases(kMemDynamicArray);
    for (const EnlightenSystemAtlasInformation& a : m_SystemAtlases)
        if (!inRun(a.firstSystemId))
        {
            EnlightenSystemAtlasInformation kept = a;
            if (kept.firstSystemId >= endSystem)
                kept.firstSystemId -= range.systemCount;
            atlases.push_back(kept);
        }
    m_SystemAtlases.swap(atlases);

    dynamic_array<EnlightenTerrainChunksInformation> chunks(kMemDynamicArray);
    for (const EnlightenTerrainChunksInformation& t : m_TerrainChunks)
        if (!inRun(t.firstSystemId))
        {
            EnlightenTerrainChunksInformation kept = t;
            if (kept.firstSystemId >= endSystem)
                kept.firstSystemId -= range.systemCount;
            chunks.push_back(kept);
        }
    m_TerrainChunks.swap(chunks);

    // This has to be settled before the erase changes the number of ranges.
    const bool last = rangeIndex + 1 == m_SceneRanges.size();
    m_SceneRanges.erase(m_SceneRanges.begin() + rangeIndex);
    // After the erase, rangeIndex names the scene that followed. Ranges are appended in system
    // order, so exactly those from here on start behind the run; the example's last scene moves
    // from 5 to 2.
    for (size_t i = rangeIndex; i < m_SceneRanges.size(); ++i)
        m_SceneRanges[i].firstSystem -= range.systemCount;
    RebuildRendererIndex();
    // Behind the last scene no atlas indices remain to be moved. In the example the threshold is 3
    // and the delta -2, so Apply turns 3 into 1.
    if (!last && atlasCount > 0)
    {
        shift.threshold = static_cast<uint32_t>(firstAtlas + atlasCount);
        shift.delta = -atlasCount;
    }
    return shift;
}

void EnlightenSceneMapping::CopyFrom(const EnlightenSceneMapping& other)
{
    m_Renderers.assign(other.m_Renderers.begin(), other.m_Renderers.end());
    m_Systems.assign(other.m_Systems.begin(), other.m_Systems.end());
    m_Probesets.assign(other.m_Probesets.begin(), other.m_Probesets.end());
    m_SystemAtlases.assign(other.m_SystemAtlases.begin(), other.m_SystemAtlases.end());
    m_TerrainChunks.assign(other.m_TerrainChunks.begin(), other.m_TerrainChunks.end());
    m_SceneRanges.assign(other.m_SceneRanges.begin(), other.m_SceneRanges.end());
    // The renderers were copied in the same order, so the other lookup's indices fit here without
    // a rebuild.
    m_RendererLookup = other.m_RendererLookup;
}

void EnlightenSceneMapping::Clear()
{
    m_Renderers.clear();
    m_Systems.clear();
    m_Probesets.clear();
    m_SystemAtlases.clear();
    m_TerrainChunks.clear();
    m_SceneRanges.clear();
    // Entries left here would make FindRendererIndex return indices into an empty array.
    m_RendererLookup.clear();
}
