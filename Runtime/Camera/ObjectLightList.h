#pragma once
// The lights one object is drawn with in the forward path: one main
// directional light, a few per-pixel lights (each an additive pass), up to
// four per-vertex lights in the base pass, and the rest folded into the
// object's spherical-harmonics lighting. The record is written straight into
// one growing byte buffer shared by all objects of a camera.

#include <cstdint>

#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/PerObjectLighting.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/SphericalHarmonics.h"

// {active-light index, key}; candidates come sorted by key, largest first.
struct LightCandidate
{
    uint32_t lightIndex;
    float key;
};

enum ObjectLightingFlagBits : uint32_t
{
    kObjectLightmapped = 1u << 0,
    kObjectVertexLitPass = 1u << 1,
    kObjectProbeModeShift = 2,
    kObjectProbeModeMask = 7u << 2,
    kObjectNoAddPass = 1u << 5,
    kObjectNoAdditionalLights = 1u << 6
};

struct ObjectLightingFlags
{
    uint32_t flags = 0;
    int32_t pixelLightLimit = 4;
    const LightingSnapshot* snapshot = nullptr;

    int GetProbeMode() const { return static_cast<int>((flags & kObjectProbeModeMask) >> kObjectProbeModeShift); }
};

struct ObjectLightListHeader
{
    SphericalHarmonicsL2 sh;
    int32_t probeMode;
    const ActiveLight* mainLight;
    float mainLightOcclusion;
    int32_t pixelLightCount;
    int32_t vertexLightCount;
    float pixelFade;
    float vertexFade;
};

// A view of one record in the buffer.
struct ObjectLightList
{
    ObjectLightListHeader* header;
    const ActiveLight** lights;
    float* occlusion;

    int GetLightCount() const { return header->pixelLightCount + header->vertexLightCount; }
    const ActiveLight* GetPixelLight(int i) const { return lights[i]; }
    const ActiveLight* GetVertexLight(int i) const { return lights[header->pixelLightCount + i]; }
    float GetPixelOcclusion(int i) const { return occlusion[i]; }
    float GetVertexOcclusion(int i) const { return occlusion[header->pixelLightCount + i]; }
};

// The record at a position of the buffer.
ObjectLightList GetObjectLightList(dynamic_array<uint8_t>& buffer, size_t offset);

// Probe mode bits: 1 ambient SH only, 2 baked probes, 4 realtime probes.
int GetObjectProbeMode(const LightingSnapshot& snapshot, const RenderNode& node, bool realtimeGIOn);

// Appends one record and answers its position in the buffer.
size_t BuildObjectLightList(dynamic_array<uint8_t>& buffer, const LightCandidate* candidates, int candidateCount,
                            const ActiveLights& activeLights, const RenderNode& node, bool dropOffScreen,
                            const ObjectLightingFlags& flags, float occlusionBias);
void AddLightToObjectSH(const Vector3f& probePosition, const RenderNode& node, const ActiveLight& light,
                        SphericalHarmonicsL2& sh, float weight);
void SetObjectLightOcclusion(ObjectLightList& list, const RenderNode& node, const ObjectLightingFlags& flags,
                             float occlusionBias);

// ---- Candidates of the visible objects

struct PerObjectLightCandidates
{
    PerObjectLightCandidates() : candidates(kMemTempJobAlloc), offsets(kMemTempJobAlloc) {}

    dynamic_array<LightCandidate> candidates;
    // Node count + 1 entries; bit 31 marks a node lit by an off-screen light.
    dynamic_array<uint32_t> offsets;

    enum : uint32_t { kOffScreenBit = 0x80000000u };
    uint32_t Begin(int node) const { return offsets[static_cast<size_t>(node)] & ~kOffScreenBit; }
    uint32_t End(int node) const { return offsets[static_cast<size_t>(node) + 1] & ~kOffScreenBit; }
    bool HasOffScreen(int node) const { return (offsets[static_cast<size_t>(node)] & kOffScreenBit) != 0; }
};

// Does nothing without nodes or lights; else schedules the batch jobs and
// their combine step (readers wait for the fence). The nodes and lights
// must outlive the fence. In the deferred paths, drawnForward (one byte per
// node, may be null) marks the nodes that a material sends to the forward
// loop (queue above 2500, or a shader without the deferred pass).
void SchedulePerObjectLightJobs(int renderingPath, const RenderNode* nodes, int nodeCount, const uint8_t* drawnForward,
                                const ActiveLights& lights, PerObjectLightCandidates& output, JobFence& fence);
// Whether a spot light's cone touches a node's bounds.
bool SpotLightTouchesNode(const ActiveLight& light, const RenderNode& node);
