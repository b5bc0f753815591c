#pragma once
// Two passes that draw visible objects with state chosen for them instead
// of their lighting passes: the depth pass (opaque objects through their
// shadow-caster pass, for the camera depth texture) and the replacement
// pass (each object with the subshader of a replacement shader whose tag
// value matches the object's). Either takes every visible node of the
// culling results or a render-object list. Entries are sorted on a job,
// then drawn in chunks, each with its own copy of the pass context.

#include <cstdint>

#include "Runtime/Camera/LightKeywords.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Matrix4x4.h"

class RenderTexture;
class Shader;
struct CullingResults;
struct RenderLoopContext;
struct RenderNode;
struct ShaderPassContext;
class SharedMaterialData;

struct DepthPassEntry
{
    uint64_t sortKey;
    uint32_t nodeIndex;
    int32_t subShaderIndex;
    Shader* shader;
    uint32_t materialIndex;
};

struct ReplacementPassEntry
{
    uint64_t sortKey;
    uint32_t nodeIndex;
    int32_t subShaderIndex;
    Shader* shader;
    uint32_t materialIndex;
    float lodFade;
    uint32_t sortingKey;
    uint32_t sortingGroup;
    uint16_t tieValue;
};

// The 64-bit order of both entry kinds: subshader, static batch, depth,
// material and mesh; ascending keys put nearer objects first in a group.
uint64_t MakeDepthPassSortKey(const RenderNode& node, int32_t materialInstanceID, float depth, int subShaderIndex);

struct DepthPass : GfxDeviceAsyncCommand::Arg
{
    CullingResults* cullingResults;
    dynamic_array<DepthPassEntry> entries;
    JobFence sortFence;
    Matrix4x4f viewMatrix;
    int32_t shadowProjection;
    uint8_t dynamicBatching;
    uint8_t instancing;

    DepthPass();
    ~DepthPass() override;
};

struct ReplacementPass : GfxDeviceAsyncCommand::Arg
{
    CullingResults* cullingResults;
    dynamic_array<ReplacementPassEntry> entries;
    JobFence sortFence;
    Matrix4x4f viewMatrix;
    uint8_t dynamicBatching;

    ReplacementPass();
    ~ReplacementPass() override;
};

// Counters of the last passes run, for tests and frame statistics.
struct DepthPassStats
{
    int depthEntries = 0;
    int replacementEntries = 0;
    int chunks = 0;
};
DepthPassStats& GetDepthPassStats();

// Every visible node of the culling results (their node queue).
void RenderDepthPassForNodes(CullingResults& results, const ReplacementShader& replacement, bool noDynamicBatching,
                             ShaderPassContext& passContext);
void RenderDepthPassForList(const dynamic_array<RenderObjectData>& objects, CullingResults& results,
                            const ReplacementShader& replacement, bool noDynamicBatching, ShaderPassContext& passContext);
// Resolves the tag name to its id; a tag name of null or "" is no tag.
void RenderReplacementPassForNodes(CullingResults& results, Shader* replacementShader, const char* tagName,
                                   ShaderPassContext& passContext);
void RenderReplacementPassForList(const dynamic_array<RenderObjectData>& objects, CullingResults& results,
                                  const ReplacementShader& replacement, ShaderPassContext& passContext);

// Adds a list the forward loop has just drawn in colour to the camera's
// depth and depth-normals textures. leftover 0 is the transparent list;
// separateDepth tells whether the loop made the depth texture alone.
void RenderAfterForwardDepthTextures(RenderLoopContext& context, RenderTexture* depthTexture, RenderTexture* depthNormalsTexture,
                                     const dynamic_array<RenderObjectData>& objects, bool separateDepth, int leftover,
                                     bool restoreTarget, ShaderPassContext& passContext);
