#pragma once
// Drawing one light's shadow map from its finished job header: a temporary
// render texture named "Shadowmap", cleared, then one pass per directional
// cascade tile, per point-light cube face or once for a spot light. Each
// pass hands its casters to the device in chunks; a chunk sorts its casters
// by a 64-bit key and draws them through the shared batch renderer.

#include <cstdint>

#include "Runtime/Camera/ShadowMapJob.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

class RenderTexture;
class RenderNodeQueue;
struct ShaderPassContext;

// The light events around a shadow map (the light's command buffers run on
// them).
enum LightEvent
{
    kLightEventBeforeShadowMap = 0,
    kLightEventAfterShadowMap = 1,
    kLightEventBeforeScreenspaceMask = 2,
    kLightEventAfterScreenspaceMask = 3,
    kLightEventBeforeShadowMapPass = 4,
    kLightEventAfterShadowMapPass = 5
};

// Runs the command buffers a light holds for an event, for the passes of
// the mask; installed by the command-buffer code (none: nothing runs).
typedef void (*LightCommandBufferExecutor)(const SharedLightData& light, int event, int passMask, ShaderPassContext& state);
void SetLightCommandBufferExecutor(LightCommandBufferExecutor executor);
void ExecuteLightCommandBuffers(const SharedLightData& light, int event, int passMask, ShaderPassContext& state);

// One chunk of casters of one pass, as the device runs it.
struct ShadowMapJobHeaderScratch : public GfxDeviceAsyncCommand::Arg
{
    explicit ShadowMapJobHeaderScratch(MemLabelId label);
    ~ShadowMapJobHeaderScratch() override;
    // Called after the chunk ran; shadows need nothing here.
    virtual void OnComplete() {}
    // The last release destroys the scratch.
    void Release();

    ShaderPassContext passState;
    dynamic_array<ShadowCasterEntry> casters;
    bool dynamicBatching = false;
    int32_t passIndex = 0;
};

struct ShadowCasterDrawItem
{
    uint64_t key;
    int32_t entryIndex;
    int32_t partIndex;
};
static_assert(sizeof(ShadowCasterDrawItem) == 16, "draw items are 16 bytes");

// Counters of the shadow drawing, for tests and statistics.
struct ShadowRenderStats
{
    int maps = 0;
    int passes = 0;
    int chunks = 0;
    int casters = 0;
    // Maps taken back unchanged from an earlier render instead of drawn.
    int reused = 0;
};
ShadowRenderStats& GetShadowRenderStats();

// The light's map, or null when no texture could be had. Waits for the
// header's job. A spot or point light whose map from its previous render
// is still free and untouched in the temporary pool, and whose map would
// come out the same (the light, the map's size and matrices, every caster
// with its mesh, material and placement), takes that map back instead of
// drawing it again.
RenderTexture* RenderShadowMap(ShadowMapJobHeader& header, ShaderPassContext& passState, uint32_t renderTargetFlags);
// A light's clean-up drops what was kept of its last map (by the light's
// owner id); the count of kept records is for tests.
void ForgetKeptShadowMap(int32_t lightOwnerID);
int GetKeptShadowMapCount();

void ShareShaderStateWithScratches(ShadowMapJobHeaderScratch* const* scratches, int count, const ShaderPassContext& state);
void RenderShadowCasterChunk(ShadowMapJobHeaderScratch& scratch, const ShadowMapJobHeader& header);
// visibility: one byte per entry (bit 0 = in the face frustum), or null to
// use the entries' pass masks.
void RenderShadowCasters(int passIndex, const ShadowCullData& cull, ShaderPassContext& state, const ShadowCasterEntry* entries,
                         int entryCount, const ShadowCasterPart* parts, const RenderNodeQueue& nodes, bool dynamicBatching,
                         const uint8_t* visibility);
// Appends one item per part of the entry; answers the new count.
int AddShadowCasterDrawItems(const ShadowCasterEntry& entry, int entryIndex, const RenderNodeQueue& nodes,
                             const ShadowCasterPart* parts, const Matrix4x4f& worldToClip, int itemCount,
                             ShadowCasterDrawItem* items);
// The sort key of one caster part.
uint64_t ShadowCasterSortKey(const RenderNode& node, const ShadowCasterPart& part, float depth01);
