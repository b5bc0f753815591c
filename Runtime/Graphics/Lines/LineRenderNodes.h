#pragma once
// Lines and trails in the render loop: the node extraction of renderer
// types 7 and 6 (main thread: the run's strips are built into one chunk of
// the dynamic vertex buffer for the current camera, then each gets a node
// that draws its range of that chunk), their node callbacks, and the
// transform jobs that keep their bounds up to date (a trail also records a
// point as its transform moves).

struct RenderMultipleArgs;
class RenderNodeQueue;

void RegisterLineRenderNodes();
void UnregisterLineRenderNodes();
void RegisterTrailRenderNodes();
void UnregisterTrailRenderNodes();

// Node callbacks: the strip is in world space, drawn with an identity world
// matrix at the node's byte offset.
void DrawLineRenderNode(const RenderNodeQueue& queue, unsigned nodeIndex, int passState, unsigned subMesh);
void DrawLineRenderNodes(const RenderNodeQueue& queue, const RenderMultipleArgs& args, int passState);
