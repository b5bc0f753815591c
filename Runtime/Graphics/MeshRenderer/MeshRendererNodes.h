#pragma once
// The render-node side of mesh renderers: extractors registered for their
// renderer type, and the node callbacks.

#include <cstdint>

class MeshRenderer;
class RenderNodeQueue;
struct LinearPageBuffer;
struct RenderMultipleArgs;

void RegisterMeshRendererNodeExtractors();
void UnregisterMeshRendererNodeExtractors();

// passState is the channel mask the applied pass reads (-1: unusable).
void DrawMeshRenderNode(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t passState, uint32_t subMesh);
void DrawMeshRenderNodes(const RenderNodeQueue& queue, const RenderMultipleArgs& args, int32_t passState);
void CleanupMeshRenderNode(RenderNodeQueue& queue, uint32_t nodeIndex);

// Appends one node for the renderer outside culling (command buffers); the
// node's index, or -1 without a cached mesh.
int32_t AddMeshRendererAsRenderNode(MeshRenderer& renderer, RenderNodeQueue& queue, LinearPageBuffer& buffer);
