#pragma once
// Lines and trails in the render loop: the per-camera preparation after
// culling (each kind's visible strips built by geometry jobs into one chunk
// of the dynamic vertex buffer), the node extraction of renderer types 7
// and 6 (main thread: the jobs are ended, then each strip gets a node that
// draws its range of that chunk), their node callbacks, the transform jobs
// that keep their bounds up to date, and the trail system that records a
// trail's points from the transforms that moved.

#include <cstdint>

struct LineDrawRecord;
struct RenderMultipleArgs;
struct RenderNode;
struct RenderNodeFillArgs;
struct LinearPageBuffer;
class RenderNodeQueue;

void RegisterLineRenderNodes();
void UnregisterLineRenderNodes();
void RegisterTrailRenderNodes();
void UnregisterTrailRenderNodes();
// The trail system's index in the transform change dispatch (-1 while not
// registered).
int GetTrailTransformSystem();

// Batching keys of the node kinds (plus 1 with lighting data).
enum { kLineBatchKey = 14, kTrailBatchKey = 12 };

// The strip part of a node whose base and materials are filled: a copy of
// the draw record in the page buffer, the draw callbacks and the batching
// key. False when the page buffer is full.
bool AttachStripRecord(const LineDrawRecord& record, uint32_t batchKey, LinearPageBuffer& buffer, RenderNode& node);
// The node of a line or trail (R) that the last preparation built, filled
// at args.nodeIndex; -1 for a strip without geometry or without a draw
// record of the current chunk. Ends the strips' geometry jobs first.
template<class R>
int32_t FillStripRenderNode(R& renderer, RenderNodeQueue& queue, const RenderNodeFillArgs& args, uint32_t batchKey);
// Appends the strip's node to the queue; its index, or -1 (nothing added).
template<class R>
int32_t AddStripRenderNode(R& renderer, RenderNodeQueue& queue, LinearPageBuffer& buffer);

// Node callbacks: the strip is in world space, drawn with an identity world
// matrix at the node's byte offset, with the node's per-renderer values. A
// batch of strips of one chunk is one draw of the chunk with a range each.
void DrawLineRenderNode(const RenderNodeQueue& queue, unsigned nodeIndex, int passState, unsigned subMesh);
void DrawLineRenderNodes(const RenderNodeQueue& queue, const RenderMultipleArgs& args, int passState);
