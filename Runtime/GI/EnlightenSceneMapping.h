#pragma once
// The mapping of renderers to real-time GI systems that a scene's lightmap
// settings carry: renderer records, systems, probe sets, system atlases and
// terrain chunks as stored, plus the runtime ranges of systems per open scene
// and a lookup from renderer instance id to its record.

#include <cstdint>
#include <map>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/Hash128.h"

// A 128-bit hash stored as the node "Hash128" with its sixteen bytes.
template<>
struct SerializeTraits<Hash128>
{
    static const char* GetTypeString(const Hash128* = nullptr) { return "Hash128"; }
    static constexpr bool IsBasicType() { return false; }
    static bool MightContainPPtr() { return false; }
    static constexpr size_t GetMinimumSerializedSize() { return 16; }
    template<class TransferFunction>
    static void Transfer(Hash128& data, TransferFunction& transfer) { data.Transfer(transfer); }
};

struct EnlightenRendererInformation
{
    DECLARE_SERIALIZE(EnlightenRendererInformation)
    PPtr<Object> renderer;
    Vector4f dynamicLightmapSTInSystem = Vector4f(1, 1, 0, 0);
    int32_t systemId = -1;
    Hash128 instanceHash;
};

struct EnlightenSystemInformation
{
    DECLARE_SERIALIZE_NO_PPTR(EnlightenSystemInformation)
    uint32_t rendererIndex = 0;
    uint32_t rendererSize = 0;
    int32_t atlasIndex = -1;
    int32_t atlasOffsetX = 0;
    int32_t atlasOffsetY = 0;
    Hash128 inputSystemHash;
    Hash128 radiositySystemHash;
};

struct EnlightenSystemAtlasInformation
{
    DECLARE_SERIALIZE_NO_PPTR(EnlightenSystemAtlasInformation)
    int32_t atlasSize = 0;
    Hash128 atlasHash;
    int32_t firstSystemId = 0;
};

struct EnlightenTerrainChunksInformation
{
    DECLARE_SERIALIZE_NO_PPTR(EnlightenTerrainChunksInformation)
    int32_t firstSystemId = 0;
    int32_t numChunksInX = 0;
    int32_t numChunksInY = 0;
};

// The systems of one open scene: a contiguous run of m_Systems.
struct EnlightenSceneSystemRange
{
    int32_t sceneHandle = 0;
    int32_t firstSystem = 0;
    int32_t systemCount = 0;
};

// An index shift that a removal produces: indices at least the threshold
// (and below 0xFFFE) get delta added.
struct LightmapIndexShift
{
    uint32_t threshold = 0xFFFFFFFFu;
    int32_t delta = 0;
    bool Moves() const { return delta != 0; }
    uint16_t Apply(uint16_t index) const
    {
        if (index >= 0xFFFE || index < threshold)
            return index;
        return static_cast<uint16_t>(static_cast<int32_t>(index) + delta);
    }
};

class EnlightenSceneMapping
{
public:
    DECLARE_SERIALIZE(EnlightenSceneMapping)

    EnlightenSceneMapping();

    const dynamic_array<EnlightenRendererInformation>& GetRenderers() const { return m_Renderers; }
    const dynamic_array<EnlightenSystemInformation>& GetSystems() const { return m_Systems; }
    const dynamic_array<Hash128>& GetProbesets() const { return m_Probesets; }
    const dynamic_array<EnlightenSystemAtlasInformation>& GetSystemAtlases() const { return m_SystemAtlases; }
    const dynamic_array<EnlightenTerrainChunksInformation>& GetTerrainChunks() const { return m_TerrainChunks; }
    const dynamic_array<EnlightenSceneSystemRange>& GetSceneRanges() const { return m_SceneRanges; }

    dynamic_array<EnlightenRendererInformation>& GetRenderersMutable() { return m_Renderers; }
    dynamic_array<EnlightenSystemInformation>& GetSystemsMutable() { return m_Systems; }
    dynamic_array<Hash128>& GetProbesetsMutable() { return m_Probesets; }
    dynamic_array<EnlightenSystemAtlasInformation>& GetSystemAtlasesMutable() { return m_SystemAtlases; }
    dynamic_array<EnlightenTerrainChunksInformation>& GetTerrainChunksMutable() { return m_TerrainChunks; }

    bool HasSystems() const { return !m_Systems.empty(); }
    int GetSystemAtlasCount() const { return static_cast<int>(m_SystemAtlases.size()); }

    // The record index of a renderer, -1 when it has none.
    int FindRendererIndex(int32_t rendererInstanceID) const;
    void RebuildRendererIndex();

    // The per-scene ranges become one range covering every system for the
    // scene, or none when there are no systems.
    void ResetSceneEntries(int32_t sceneHandle);
    // Appends another mapping: its cross-indices are offset by the current
    // counts and one scene range is added for the scene.
    void AddSceneMapping(int32_t sceneHandle, const EnlightenSceneMapping& other);
    // Removes the systems of the scene entry (FindSceneEntry) with their
    // renderers, atlases and terrain chunks; the shift of the real-time
    // (atlas) indices that follow.
    LightmapIndexShift RemoveSceneMapping(int entryIndex);
    void CopyFrom(const EnlightenSceneMapping& other);
    void Clear();

private:
    dynamic_array<EnlightenRendererInformation> m_Renderers;
    dynamic_array<EnlightenSystemInformation> m_Systems;
    dynamic_array<Hash128> m_Probesets;
    dynamic_array<EnlightenSystemAtlasInformation> m_SystemAtlases;
    dynamic_array<EnlightenTerrainChunksInformation> m_TerrainChunks;
    dynamic_array<EnlightenSceneSystemRange> m_SceneRanges;
    std::map<int32_t, int> m_RendererLookup;
};
