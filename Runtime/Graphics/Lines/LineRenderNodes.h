#pragma once
// Lines and trails in the render loop: the per-camera preparation after
// culling (each kind's visible strips built by geometry jobs into one chunk
// of the dynamic vertex buffer), the node extraction of renderer types 7
// and 6 (main thread: the jobs are ended, then each strip gets a node that
// draws its range of that chunk), their node callbacks, the transform jobs
// that keep their bounds up to date, and the trail system that records a
// trail's points from the transforms that moved.

struct RenderMultipleArgs;
class RenderNodeQueue;

void RegisterLineRenderNodes();
void UnregisterLineRenderNodes();
void RegisterTrailRenderNodes();
void UnregisterTrailRenderNodes();
// The trail system's index in the transform change dispatch (-1 while not
// registered).
int GetTrailTransformSystem();

// Node callbacks: the strip is in world space, drawn with an identity world
// matrix at the node's byte offset.
void DrawLineRenderNode(const RenderNodeQueue& queue, unsigned nodeIndex, int passState, unsigned subMesh);
void DrawLineRenderNodes(const RenderNodeQueue& queue, const RenderMultipleArgs& args, int passState);
