#pragma once
// Forward shading of one list of a camera: per object the sub-shader and the
// passes to draw, a draw list sorted in opaque or transparent order, then the
// draws in slices through a batch renderer.

#include <cstdint>

#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Containers/DynamicArray.h"

class ShaderPass;
struct CullingResults;
struct RenderLoopContext;

enum ShaderPassTypeValue
{
    kPassAlways = 0,
    kPassVertex = 1,
    kPassVertexLM = 2,
    kPassVertexLMRGBM = 3,
    kPassForwardBase = 4,
    kPassForwardAdd = 5
};

enum ForwardObjectFlags : uint8_t
{
    kForwardLightmapped = 1 << 0,
    kForwardVertexLit = 1 << 1,
    kForwardProbeModeShift = 2,
    kForwardNoFirstSubShaderFlag = 1 << 5,
    kForwardSecondSubShaderFlag = 1 << 6
};

struct ForwardDrawEntry
{
    ShaderPass* pass;
    int32_t objectIndex;
    uint32_t flags;

    enum : uint32_t
    {
        kPassIndexMask = 0xFFu,
        kPassTypeShift = 8,
        kFirstPass = 1u << 24,
        kMultiPass = 1u << 25,
        kGrabPass = 1u << 26,
        kNoInstancing = 1u << 27
    };
    int GetPassIndex() const { return static_cast<int>(flags & kPassIndexMask); }
    int GetPassType() const { return static_cast<int>((flags >> kPassTypeShift) & 0xFFu); }
};

// Counters of the last forward draws, for frame statistics.
struct ForwardRenderStats
{
    int draws = 0;
    int setPasses = 0;
    int mergedRuns = 0;
};
ForwardRenderStats& GetForwardRenderStats();

// What PassIsUsed reads of a material: the tag ids of its disabled passes.
struct SharedMaterialDataView
{
    const int32_t* disabledPasses;
    int count;
};

struct RenderNode;

namespace ForwardShaderRenderLoop
{
// Draws the list; opaque selects the opaque sort, queue range and camera
// events; clearState clears the camera's viewport first.
void Render(RenderLoopContext& context, dynamic_array<RenderObjectData>& objects, CullingResults& results, bool opaque,
            bool deferredFallback, bool clearState);
// The probe-occlusion bias of an object under distance shadow-mask fading:
// 1 near the camera (real-time shadows), falling to 0 over the last fifth of
// the shadow distance (the baked occlusion alone); 1 for objects lit by a
// probe proxy volume; 0 without the fade. fade holds the shadow fade values.
float ShadowMaskOcclusionBias(bool distanceFade, const Vector4f& fade, const RenderNode& node, const Vector3f& cameraPosition);
bool PassIsUsed(bool softVegetation, int passFlags, int passType, bool lightmapped, bool vertexLit, bool hasAdditiveLights,
                const SharedMaterialDataView& material);
// The draw-list orders (a goes before b); exposed for tests.
struct SortContext
{
    const dynamic_array<RenderObjectData>* objects;
    const class RenderNodeQueue* queue;
    bool distanceSort;
};
bool OpaqueLess(const SortContext& context, const ForwardDrawEntry& a, const ForwardDrawEntry& b);
bool TransparentLess(const SortContext& context, const ForwardDrawEntry& a, const ForwardDrawEntry& b);
}

