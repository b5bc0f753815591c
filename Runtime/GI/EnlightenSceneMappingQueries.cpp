/*
 * Looks up systems, renderers, atlases and terrain chunk grids in an EnlightenSceneMapping that
 * the caller passes in, and holds no state of its own. Indices stored in the mapping are
 * range-checked before use, for systems in SystemAt, so a missing link ends in null, 0, -1, false
 * or a zero hash. Hash lookups go in steps: hash to system index, index to system record, record
 * to atlas. Returned pointers lead into the mapping's own arrays, so they last only until those
 * arrays change.
 */
#include "Runtime/GI/EnlightenSceneMappingQueries.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/GI/LightmapSettings.h"

namespace
{
// The index is 64-bit so that callers can pass a signed id plus an offset, as
// GetTerrainChunkUVTransform does, without wrapping. With 3 systems, 2 gives the last record,
// while -1 and 3 give null.
const EnlightenSystemInformation* SystemAt(const EnlightenSceneMapping& mapping, int64_t index)
{
    const auto& systems = mapping.GetSystems();
    return index >= 0 && index < int64_t(systems.size()) ? &systems[size_t(index)] : nullptr;
}

// The instance id of a system's first renderer, 0 when it has none.
int32_t FirstRendererOfSystem(const EnlightenSceneMapping& mapping, int64_t systemIndex)
{
    const EnlightenSystemInformation* system = SystemAt(mapping, systemIndex);
    const auto& renderers = mapping.GetRenderers();
    if (system == nullptr || system->rendererIndex >= renderers.size())
        return 0;
    return renderers[system->rendererIndex].renderer.GetInstanceID();
}
} // namespace

const EnlightenRendererInformation* GetSystemRenderer(const EnlightenSceneMapping& mapping, int systemIndex)
{
    const EnlightenSystemInformation* system = SystemAt(mapping, systemIndex);
    const auto& renderers = mapping.GetRenderers();
    // A system can exist while its rendererIndex lies past the renderer array; that counts as
    // having no renderer.
    if (system == nullptr || system->rendererIndex >= renderers.size())
        return nullptr;
    return &renderers[system->rendererIndex];
}

uint32_t GetSystemRendererCount(const EnlightenSceneMapping& mapping, int systemIndex)
{
    const EnlightenSystemInformation* system = SystemAt(mapping, systemIndex);
    return system ? system->rendererSize : 0;
}

const EnlightenRendererInformation* FindRendererInformation(const EnlightenSceneMapping& mapping, int32_t rendererInstanceID)
{
    const int index = mapping.FindRendererIndex(rendererInstanceID);
    const auto& renderers = mapping.GetRenderers();
    return index >= 0 && size_t(index) < renderers.size() ? &renderers[size_t(index)] : nullptr;
}

Hash128 GetRendererInputSystemHash(const EnlightenSceneMapping& mapping, int32_t rendererInstanceID)
{
    const EnlightenRendererInformation* renderer = FindRendererInformation(mapping, rendererInstanceID);
    const EnlightenSystemInformation* system = renderer ? SystemAt(mapping, renderer->systemId) : nullptr;
    return system ? system->inputSystemHash : Hash128();
}

void GetRadiositySystemHashes(const EnlightenSceneMapping& mapping, dynamic_array<Hash128>& out)
{
    const auto& systems = mapping.GetSystems();
    // The new elements may stay unset because the loop below writes each one. The hash at position
    // i belongs to system i, so the position doubles as a system index.
    out.resize_uninitialized(systems.size());
    for (size_t i = 0; i < systems.size(); ++i)
        out[i] = systems[i].radiositySystemHash;
}

void GetProbesetHashes(const EnlightenSceneMapping& mapping, dynamic_array<Hash128>& out)
{
    const auto& probesets = mapping.GetProbesets();
    out.resize_uninitialized(probesets.size());
    for (size_t i = 0; i < probesets.size(); ++i)
        out[i] = probesets[i];
}

int FindSceneEntry(const dynamic_array<EnlightenSceneSystemRange>& entries, int32_t sceneHandle)
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].sceneHandle == sceneHandle)
            return int(i);
    return -1;
}

int FindSceneEntry(const EnlightenSceneMapping& mapping, int32_t sceneHandle)
{
    return FindSceneEntry(mapping.GetSceneRanges(), sceneHandle);
}

void AddSceneEntry(int32_t sceneHandle, int32_t firstSystem, int32_t systemCount, dynamic_array<EnlightenSceneSystemRange>& entries)
{
    EnlightenSceneSystemRange entry;
    entry.sceneHandle = sceneHandle;
    entry.firstSystem = firstSystem;
    entry.systemCount = systemCount;
    entries.push_back(entry);
}

int FindSystemIndex(const EnlightenSceneMapping& mapping, const Hash128& hash)
{
    const auto& systems = mapping.GetSystems();
    for (size_t i = 0; i < systems.size(); ++i)
        if (systems[i].inputSystemHash == hash)
            return int(i);
    return -1;
}

// A failed search passes -1 on to SystemAt, whose range check turns it into null. GetSystemAtlas
// accepts that null in turn, so FindSystemAtlas can chain the calls without checks.
const EnlightenSystemInformation* FindSystem(const EnlightenSceneMapping& mapping, const Hash128& hash)
{
    return SystemAt(mapping, FindSystemIndex(mapping, hash));
}

const EnlightenSystemAtlasInformation* GetSystemAtlas(const EnlightenSceneMapping& mapping, const EnlightenSystemInformation* system)
{
    const auto& atlases = mapping.GetSystemAtlases();
    if (system == nullptr || system->atlasIndex < 0 || size_t(system->atlasIndex) >= atlases.size())
        return nullptr;
    return &atlases[size_t(system->atlasIndex)];
}

const EnlightenSystemAtlasInformation* FindSystemAtlas(const EnlightenSceneMapping& mapping, const Hash128& hash)
{
    return GetSystemAtlas(mapping, FindSystem(mapping, hash));
}

bool FindTerrainChunksForRenderer(const EnlightenSceneMapping& mapping, int32_t* firstSystemId, int32_t rendererInstanceID,
                                  int32_t* numChunksInX, int32_t* numChunksInY)
{
    for (const EnlightenTerrainChunksInformation& chunks : mapping.GetTerrainChunks())
    {
        if (FirstRendererOfSystem(mapping, chunks.firstSystemId) != rendererInstanceID)
            continue;
        if (firstSystemId)
            *firstSystemId = chunks.firstSystemId;
        if (numChunksInX)
            *numChunksInX = chunks.numChunksInX;
        if (numChunksInY)
            *numChunksInY = chunks.numChunksInY;
        return true;
    }
    return false;
}

// Compares the hash with the first system of a grid, so the hash of a later chunk does not match
// that grid; GetTerrainChunkUVTransform walks through the later chunks too. The outputs stay
// untouched when the result is false.
bool FindTerrainChunksForSystemHash(const EnlightenSceneMapping& mapping, int32_t* numChunksInX, int32_t* numChunksInY,
                                    const Hash128& hash)
{
    for (const EnlightenTerrainChunksInformation& chunks : mapping.GetTerrainChunks())
    {
        const EnlightenSystemInformation* system = SystemAt(mapping, chunks.firstSystemId);
        if (system == nullptr || system->inputSystemHash != hash)
            continue;
        if (numChunksInX)
            *numChunksInX = chunks.numChunksInX;
        if (numChunksInY)
            *numChunksInY = chunks.numChunksInY;
        return true;
    }
    return false;
}

bool GetTerrainChunkUVTransform(const EnlightenSceneMapping& mapping, Vector4f& transform, int32_t rendererInstanceID,
                                const Hash128& hash)
{
    for (const EnlightenTerrainChunksInformation& chunks : mapping.GetTerrainChunks())
    {
        // Grids with a zero or negative count are skipped first, since both counts are divisors
        // below.
        if (chunks.numChunksInX <= 0 || chunks.numChunksInY <= 0 ||
            FirstRendererOfSystem(mapping, chunks.firstSystemId) != rendererInstanceID)
            continue;
        const int64_t count = int64_t(chunks.numChunksInX) * chunks.numChunksInY;
        for (int64_t j = 0; j < count; ++j)
        {
            const EnlightenSystemInformation* system = SystemAt(mapping, chunks.firstSystemId + j);
            // Chunk systems follow one another from firstSystemId, so once an index is past the
            // end, the rest of the grid is too. The search goes on with the next grid.
            if (system == nullptr)
                break;
            if (system->inputSystemHash != hash)
                continue;
            // Chunks are numbered row by row along X. In a grid of 4 by 2, chunk 5 has column 5 %
            // 4 = 1 and row 5 / 4 = 1, which gives the scale 0.25, 0.5 and the offset 0.25, 0.5.
            const float sx = 1.0f / float(chunks.numChunksInX), sy = 1.0f / float(chunks.numChunksInY);
            const float x = float(j % chunks.numChunksInX), y = float(j / chunks.numChunksInX);
            transform = Vector4f(sx, sy, sx * x, sy * y);
            return true;
        }
    }
    return false;
}

Vector4f GetRendererDynamicLightmapST(const EnlightenRendererData* rendererData, const EnlightenRendererInformation& record)
{
    const Vector4f& st = record.dynamicLightmapSTInSystem;
    if (rendererData == nullptr || !rendererData->HasDynamicLightmapScaleOffset())
        return st;
    const Vector4f own = rendererData->GetDynamicLightmapScaleOffset();
    const float a = own.x, b = own.y, c = own.z, d = own.w;
    // Undoes the renderer's own transform, then applies the record's. On one axis, own scale 0.5
    // and offset 0.25 with record scale 0.5 and offset 0.5 give scale 1 and offset 0.25. UV 1
    // becomes 0.75 by the own transform and then 1.0, the same as 1 * 0.5 + 0.5. The own scale is
    // a divisor and must not be zero.
    return Vector4f((1.0f / a) * st.x, (1.0f / b) * st.y, st.z - (c / a) * st.x, st.w - (d / b) * st.y);
}

void CollectSceneRenderers(dynamic_array<Object*>& out)
{
    dynamic_array<Object*> all(kMemTempAlloc);
    FindObjectsOfType(TypeOf<Renderer>(), all);
    out.clear();
    for (Object* object : all)
        if (!object->IsPersistent())
            out.push_back(object);
}

bool UsesRealtimeGI(const GISettings& settings)
{
    // Mode 1 with baked lightmaps off still counts as real-time, which agrees with
    // GISettings::Transfer storing that pair as mode 0. Mode 1 with baked lightmaps on gives
    // false.
    return settings.m_EnableRealtimeLightmaps && (settings.m_EnvironmentLightingMode == 0 || !settings.m_EnableBakedLightmaps);
}
