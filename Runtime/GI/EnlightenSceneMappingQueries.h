#pragma once
// Lookups over a world's GI scene mapping: systems and their renderers by
// index, renderers by instance id, systems, atlases and terrain chunk grids
// by hash, the per-scene entries, and the dynamic lightmap scale and offset
// a renderer uses inside its system's lightmap.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/Math/Vector4.h"

class Object;
struct GISettings;

// The first renderer record of a system, null for an index out of range.
const EnlightenRendererInformation* GetSystemRenderer(const EnlightenSceneMapping& mapping, int systemIndex);
uint32_t GetSystemRendererCount(const EnlightenSceneMapping& mapping, int systemIndex);
const EnlightenRendererInformation* FindRendererInformation(const EnlightenSceneMapping& mapping, int32_t rendererInstanceID);
// The input hash of the renderer's system; the zero hash when the renderer
// (or its system) is not in the mapping.
Hash128 GetRendererInputSystemHash(const EnlightenSceneMapping& mapping, int32_t rendererInstanceID);
void GetRadiositySystemHashes(const EnlightenSceneMapping& mapping, dynamic_array<Hash128>& out);
void GetProbesetHashes(const EnlightenSceneMapping& mapping, dynamic_array<Hash128>& out);

// Index of the first entry of the scene, -1 when none.
int FindSceneEntry(const dynamic_array<EnlightenSceneSystemRange>& entries, int32_t sceneHandle);
int FindSceneEntry(const EnlightenSceneMapping& mapping, int32_t sceneHandle);
void AddSceneEntry(int32_t sceneHandle, int32_t firstSystem, int32_t systemCount, dynamic_array<EnlightenSceneSystemRange>& entries);

// The first system whose input hash is the given one.
int FindSystemIndex(const EnlightenSceneMapping& mapping, const Hash128& hash);
const EnlightenSystemInformation* FindSystem(const EnlightenSceneMapping& mapping, const Hash128& hash);
const EnlightenSystemAtlasInformation* GetSystemAtlas(const EnlightenSceneMapping& mapping, const EnlightenSystemInformation* system);
const EnlightenSystemAtlasInformation* FindSystemAtlas(const EnlightenSceneMapping& mapping, const Hash128& hash);

// The first terrain chunk grid whose first system's first renderer is the
// renderer; the chunk counts are written only where outputs are given.
bool FindTerrainChunksForRenderer(const EnlightenSceneMapping& mapping, int32_t* firstSystemId, int32_t rendererInstanceID,
                                  int32_t* numChunksInX, int32_t* numChunksInY);
bool FindTerrainChunksForSystemHash(const EnlightenSceneMapping& mapping, int32_t* numChunksInX, int32_t* numChunksInY,
                                    const Hash128& hash);
// Scale and offset of a chunk system's tile in its terrain's lightmap, for
// the chunk of the renderer's terrain whose input hash is the given one.
bool GetTerrainChunkUVTransform(const EnlightenSceneMapping& mapping, Vector4f& transform, int32_t rendererInstanceID,
                                const Hash128& hash);

// What a renderer's GI data tells about its dynamic lightmap placement: whether
// it carries a scale and offset of its own, and that scale and offset.
class EnlightenRendererData
{
public:
    virtual ~EnlightenRendererData() = default;
    virtual bool HasDynamicLightmapScaleOffset() const = 0;
    virtual Vector4f GetDynamicLightmapScaleOffset() const = 0;
};
// The record's scale and offset in its system, corrected by the renderer
// data's own when it has one.
Vector4f GetRendererDynamicLightmapST(const EnlightenRendererData* rendererData, const EnlightenRendererInformation& record);

// Every renderer object of the loaded scenes (not persistent assets).
void CollectSceneRenderers(dynamic_array<Object*>& out);

// Real-time GI is in use when real-time lightmaps are on and the environment
// is lit by it (mode 0) or there are no baked lightmaps.
bool UsesRealtimeGI(const GISettings& settings);
