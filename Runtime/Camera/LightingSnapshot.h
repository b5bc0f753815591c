#pragma once
// What the render loops take of the scene's lighting for one render: the
// ambient probe, the baked light probes and the lightmaps. The lightmap
// settings fill it; the loops and the per-object lighting only read it.

#include <cstdint>

#include "Runtime/Camera/LightProbeLookup.h"
#include "Runtime/Math/SphericalHarmonics.h"
#include "Runtime/Math/Vector4.h"

// Baked shadow occlusion of one probe for up to four lights.
struct LightProbeOcclusion
{
    int32_t lightIndex[4] = {-1, -1, -1, -1};
    float occlusion[4] = {0, 0, 0, 0};
    int8_t channel[4] = {-1, -1, -1, -1};
};

struct LightProbeSetData
{
    LightProbeTetrahedralization tetrahedralization;
    const SphericalHarmonicsL2* bakedSH = nullptr;
    int32_t bakedCount = 0;
    const LightProbeOcclusion* occlusion = nullptr;
    int32_t occlusionCount = 0;
    const SphericalHarmonicsL2* realtimeSH = nullptr;
    int32_t realtimeCount = 0;
    float realtimeIntensity = 1.0f;

    bool HasCells() const { return tetrahedralization.cellCount > 0; }
    int32_t GetProbeCount() const { return tetrahedralization.positionCount; }
};

struct LightmapEntry
{
    int32_t lightmap = 0;
    int32_t directional = 0;
    int32_t shadowMask = 0;
};

struct LightmapData
{
    int32_t lightmapsMode = 0;
    int32_t directional = 0;
    const LightmapEntry* entries = nullptr;
    int32_t count = 0;
    // Realtime entries: lightmap, directionality, third texture.
    const LightmapEntry* realtimeEntries = nullptr;
    int32_t realtimeCount = 0;

    // An index outside the array reads an entry of zero ids.
    LightmapEntry GetStatic(int index) const { return index >= 0 && index < count ? entries[index] : LightmapEntry(); }
    LightmapEntry GetRealtime(int index) const
    {
        return index >= 0 && index < realtimeCount ? realtimeEntries[index] : LightmapEntry();
    }
};

struct LightingSnapshot
{
    SphericalHarmonicsL2 ambientSH;
    const LightProbeSetData* probes = nullptr;
    LightmapData lightmaps;
    Vector4f lightmapDecode = Vector4f(1, 1, 0, 0);
    Vector4f realtimeLightmapDecode = Vector4f(1, 1, 0, 0);
    bool realtimeGIOn = false;
    // The lightmap settings' "m_UseShadowmask".
    bool useShadowmask = false;

    LightingSnapshot() { ambientSH.SetZero(); }
};

// The lightmap settings fill the lightmap part of a render's snapshot and keep
// what they hand out alive until the render gives back the token acquire
// answered. None installed: no lightmaps.
struct LightmapSnapshotSource
{
    void* (*acquire)(LightingSnapshot& snapshot);
    void (*release)(void* token);
    // The light probes the lightmap settings hold; null without any.
    const LightProbeSetData* (*lightProbes)();
    // The lightmap settings' "m_UseShadowmask".
    bool (*useShadowmask)();
};
void SetLightmapSnapshotSource(const LightmapSnapshotSource* source);
const LightmapSnapshotSource* GetLightmapSnapshotSource();
// Whether the lightmaps keep shadow masks; false without lightmap settings.
bool GetLightmapsUseShadowmask();
// Holds the lightmap settings' part of a snapshot for the length of one
// render: filled at Acquire, given back when the holder goes.
class LightmapSnapshotHold
{
public:
    LightmapSnapshotHold() = default;
    ~LightmapSnapshotHold();
    LightmapSnapshotHold(const LightmapSnapshotHold&) = delete;
    LightmapSnapshotHold& operator=(const LightmapSnapshotHold&) = delete;
    void Acquire(LightingSnapshot& snapshot);

private:
    void* m_Token = nullptr;
};
// The scene's light probes as the renderers' probe samples read them; null
// without a source or probes.
const LightProbeSetData* GetSceneLightProbeData();
