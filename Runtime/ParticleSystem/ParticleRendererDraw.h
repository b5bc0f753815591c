#pragma once
// How particle renderers become draws: their render nodes in a camera's
// node queue (a copy of the frame state the geometry preparation left), the
// draw callbacks (the trails of a batch first, then its particles, each in
// one call from the device's dynamic buffer chunk), the sprite-mask stencil
// states and the two fixed trail vertex formats.

#include <cstdint>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/ParticleSystem/ParticleRenderingTypes.h"

class RenderNodeQueue;
struct RenderMultipleArgs;
struct RenderNodeExtractionJob;
struct BatchRendererEntry;

// The per-node block in the queue's per-frame buffer.
struct ParticleRenderNodeData
{
    ParticleRenderFrameState frame;
    int32_t renderMode;
};

// One range of a draw: vertex stride, vertex byte offset, vertex count,
// index size, index byte offset, index count.
typedef DynamicVBODrawRange ParticleDrawRange;

// Kinds of the draw callbacks: 0 to 2 meshes with mask interaction 0 to 2,
// 3 to 5 billboards.
enum { kParticleDrawKindCount = 6 };

void RegisterParticleRenderNodes();
void UnregisterParticleRenderNodes();
void RegisterParticleMaskStencilCallbacks();
void UnregisterParticleMaskStencilCallbacks();
void CreateParticleMaskStencilStates();
void ForgetParticleMaskStencilStates();
void RegisterTrailVertexFormats();

// The render-node preparation of renderer type 8.
void PrepareParticleRenderNodes(RenderNodeExtractionJob& job);
void PrepareParticleRenderNodesSecondary(RenderNodeExtractionJob& job);

// The ranges of one node (appended to `out`): the trail range for sub-mesh
// 1, the particle ranges otherwise (billboard nodes in pieces of at most
// 16384 quads through the shared quad list).
void AddTrailDrawRange(const ParticleRenderNodeData& node, dynamic_array<ParticleDrawRange>& out);
void AddParticleDrawRanges(const ParticleRenderNodeData& node, bool meshKind, dynamic_array<ParticleDrawRange>& out);

// The counters of the draws issued (tests and benchmarks).
struct ParticleDrawStats
{
    int32_t trailDraws = 0;
    int32_t particleDraws = 0;
    int32_t batches = 0;
    int32_t lastTrailRanges = 0;
    int32_t lastParticleRanges = 0;
    int32_t lastMaskInteraction = -1;
};
ParticleDrawStats& GetParticleDrawStats();
