#include "Runtime/Camera/ForwardShaderRenderLoop.h"

#include <cmath>
#include <cstring>

#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/SharedMaterialData.h"

namespace
{
// Sub-shaders by render path: 0 vertex lit, 1 vertex lit with lightmaps,
// 2 forward.
const int kPathVertex = 0;
const int kPathVertexLM = 1;
const int kPathForward = 2;

ForwardRenderStats s_Stats;

struct ForwardObjectState
{
    const SharedMaterialData* material = nullptr;
    Shader* shader = nullptr;
    ShaderPass* pass = nullptr;
    uint32_t keywordWord = 0;
    uint32_t lightmapIndices = 0;
    int passType = -1;
    bool valid = false;

    bool SameAs(const ForwardObjectState& o) const
    {
        return valid && o.valid && material == o.material && shader == o.shader && pass == o.pass && keywordWord == o.keywordWord &&
               lightmapIndices == o.lightmapIndices;
    }
};

struct ForwardLoop
{
    RenderLoopContext* context;
    dynamic_array<RenderObjectData> objects;
    dynamic_array<uint8_t> objectFlags;
    dynamic_array<ForwardDrawEntry> drawList;
    bool dynamicBatching;
    bool instancing;

    ForwardLoop() : context(nullptr), objects(kMemTempJobAlloc), objectFlags(kMemTempJobAlloc), drawList(kMemTempJobAlloc),
                    dynamicBatching(false), instancing(false) {}
};

uint32_t LightmapWord(const RenderNode& node)
{
    return static_cast<uint32_t>(node.lightmapIndex) | static_cast<uint32_t>(node.realtimeLightmapIndex) << 16;
}

bool IsStaticBatched(const RenderNodeQueue& queue, const RenderObjectData& o)
{
    return queue.GetNode(static_cast<int>(o.nodeIndex)).staticBatchSubMeshCount != 0;
}

// Statically batched objects first, ordered by batch key, mesh key and first
// sub-mesh; 0 when that does not decide.
int CompareStaticBatching(const RenderNodeQueue& queue, const RenderObjectData& a, const RenderObjectData& b)
{
    const bool sa = IsStaticBatched(queue, a);
    const bool sb = IsStaticBatched(queue, b);
    if (sa != sb)
        return sa ? -1 : 1;
    if (!sa)
        return 0;
    if (a.batchKey != b.batchKey)
        return a.batchKey < b.batchKey ? -1 : 1;
    const RenderNode& na = queue.GetNode(static_cast<int>(a.nodeIndex));
    const RenderNode& nb = queue.GetNode(static_cast<int>(b.nodeIndex));
    const int32_t ka = static_cast<int32_t>(na.kindValue);
    const int32_t kb = static_cast<int32_t>(nb.kindValue);
    if (ka != kb)
        return ka < kb ? -1 : 1;
    if (na.staticBatchFirstSubMesh != nb.staticBatchFirstSubMesh)
        return na.staticBatchFirstSubMesh < nb.staticBatchFirstSubMesh ? -1 : 1;
    return 0;
}

int32_t ShaderID(Shader* shader)
{
    return shader ? shader->GetInstanceID() : 0;
}

uint32_t FloatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}
}

ForwardRenderStats& GetForwardRenderStats()
{
    return s_Stats;
}

bool ForwardShaderRenderLoop::OpaqueLess(const SortContext& c, const ForwardDrawEntry& ea, const ForwardDrawEntry& eb)
{
    const RenderObjectData& a = (*c.objects)[static_cast<size_t>(ea.objectIndex)];
    const RenderObjectData& b = (*c.objects)[static_cast<size_t>(eb.objectIndex)];
    if (a.sortingKey != b.sortingKey)
        return a.sortingKey < b.sortingKey;
    if (a.renderQueue != b.renderQueue)
        return a.renderQueue < b.renderQueue;
    const bool fa = (ea.flags & ForwardDrawEntry::kFirstPass) != 0;
    const bool fb = (eb.flags & ForwardDrawEntry::kFirstPass) != 0;
    if (fa != fb)
        return fa;
    if (const int s = CompareStaticBatching(*c.queue, a, b))
        return s < 0;
    if (c.distanceSort)
    {
        const uint32_t ba = FloatBits(a.sortDistance) >> 24;
        const uint32_t bb = FloatBits(b.sortDistance) >> 24;
        if (ba != bb)
            return ba < bb;
    }
    const uint32_t la = LightmapWord(c.queue->GetNode(static_cast<int>(a.nodeIndex)));
    const uint32_t lb = LightmapWord(c.queue->GetNode(static_cast<int>(b.nodeIndex)));
    if (la != lb)
        return la < lb;
    if (a.shader != b.shader)
        return ShaderID(a.shader) < ShaderID(b.shader);
    if (a.batchKey != b.batchKey)
        return a.batchKey < b.batchKey;
    if (ea.GetPassIndex() != eb.GetPassIndex())
        return ea.GetPassIndex() < eb.GetPassIndex();
    if (a.meshAndSubMesh != b.meshAndSubMesh)
        return a.meshAndSubMesh > b.meshAndSubMesh;
    if (a.sortDistance != b.sortDistance)
        return a.sortDistance > b.sortDistance;
    return ea.objectIndex < eb.objectIndex;
}

bool ForwardShaderRenderLoop::TransparentLess(const SortContext& c, const ForwardDrawEntry& ea, const ForwardDrawEntry& eb)
{
    const RenderObjectData& a = (*c.objects)[static_cast<size_t>(ea.objectIndex)];
    const RenderObjectData& b = (*c.objects)[static_cast<size_t>(eb.objectIndex)];
    if (a.sortingKey != b.sortingKey)
        return a.sortingKey < b.sortingKey;
    if (a.renderQueue != b.renderQueue)
        return a.renderQueue < b.renderQueue;
    if (a.sortDistance != b.sortDistance)
        return a.sortDistance < b.sortDistance;
    if (a.sortingGroup != b.sortingGroup && !(a.sortingGroup > 0xFFFFEFFFu && b.sortingGroup > 0xFFFFEFFFu))
        return a.sortingGroup < b.sortingGroup;
    if (a.nodeIndex == b.nodeIndex && a.batchKey != b.batchKey && a.materialIndex != b.materialIndex)
        return a.materialIndex < b.materialIndex;
    const bool fa = (ea.flags & ForwardDrawEntry::kFirstPass) != 0;
    const bool fb = (eb.flags & ForwardDrawEntry::kFirstPass) != 0;
    if (fa != fb)
        return fa;
    if (const int s = CompareStaticBatching(*c.queue, a, b))
        return s < 0;
    const uint32_t la = LightmapWord(c.queue->GetNode(static_cast<int>(a.nodeIndex)));
    const uint32_t lb = LightmapWord(c.queue->GetNode(static_cast<int>(b.nodeIndex)));
    if (la != lb)
        return la < lb;
    if (a.shader != b.shader)
        return ShaderID(a.shader) < ShaderID(b.shader);
    if (a.batchKey != b.batchKey)
        return a.batchKey < b.batchKey;
    if (ea.GetPassIndex() != eb.GetPassIndex())
        return ea.GetPassIndex() < eb.GetPassIndex();
    return ea.objectIndex < eb.objectIndex;
}

bool ForwardShaderRenderLoop::PassIsUsed(bool softVegetation, int passFlags, int passType, bool lightmapped, bool vertexLit,
                                         bool hasAdditiveLights, const SharedMaterialDataView& material)
{
    if ((passFlags & kPassFlagSoftVegetation) && !softVegetation)
        return false;
    bool used;
    if (vertexLit)
        used = passType == kPassAlways || (passType == kPassVertex && !lightmapped) || (passType == kPassVertexLM && lightmapped);
    else
        used = passType == kPassAlways || passType == kPassForwardBase || (passType == kPassForwardAdd && hasAdditiveLights);
    if (!used || material.count == 0 || passType < 0 || passType >= kShaderLightModeCount)
        return used;
    const int32_t tag = g_ShaderLightModeTags[passType];
    for (int i = 0; i < material.count; ++i)
    {
        if (material.disabledPasses[i] == tag)
            return false;
    }
    return true;
}

namespace
{
const SharedMaterialData* MaterialOf(const RenderNodeQueue& queue, const RenderObjectData& o)
{
    const RenderNode& node = queue.GetNode(static_cast<int>(o.nodeIndex));
    return o.materialIndex < node.materialCount ? node.materials[o.materialIndex].sharedMaterial : nullptr;
}

// Sub-shader, flags and draw entries of every object.
void ChoosePasses(ForwardLoop& loop, bool vertexLitForced)
{
    const RenderNodeQueue& queue = *loop.context->nodeQueue;
    const QualitySettings* quality = GetQualitySettingsPtr();
    const bool softVegetation = quality ? quality->GetCurrent().softVegetation : false;
    loop.objectFlags.resize_initialized(loop.objects.size(), static_cast<uint8_t>(0));
    for (size_t i = 0; i < loop.objects.size(); ++i)
    {
        RenderObjectData& o = loop.objects[i];
        const RenderNode& node = queue.GetNode(static_cast<int>(o.nodeIndex));
        const SharedMaterialData* material = MaterialOf(queue, o);
        ShaderLabShader* runtime = o.shader ? o.shader->GetShaderLabShader() : nullptr;
        if (material == nullptr || runtime == nullptr)
            continue;
        uint8_t flags = node.lightmapIndex < 0xFFFE ? kForwardLightmapped : 0;
        if (o.subShaderIndex == -1)
        {
            const int forward = runtime->m_PathSubShader[kPathForward];
            if (vertexLitForced || forward == -1)
            {
                o.subShaderIndex = static_cast<int16_t>(runtime->m_PathSubShader[(flags & kForwardLightmapped) ? kPathVertexLM : kPathVertex]);
                flags |= kForwardVertexLit;
            }
            else
                o.subShaderIndex = static_cast<int16_t>(forward);
        }
        if (o.subShaderIndex < 0 || o.subShaderIndex >= static_cast<int>(runtime->m_SubShaders.size()))
            continue;
        SubShader& sub = *runtime->m_SubShaders[static_cast<size_t>(o.subShaderIndex)];
        if ((flags & kForwardVertexLit) == 0)
        {
            if (!sub.m_HasVertexForwardOrPrepass)
                flags |= kForwardNoFirstSubShaderFlag;
            if (sub.m_ForwardBaseOnlyDirectional)
                flags |= kForwardSecondSubShaderFlag;
        }
        loop.objectFlags[i] = flags;

        // Without active lights an object has no additive lights.
        const bool hasAdditiveLights = false;
        const SharedMaterialDataView view{material->disabledPasses.data(), static_cast<int>(material->disabledPasses.size())};
        const size_t firstEntry = loop.drawList.size();
        for (size_t p = 0; p < sub.m_Passes.size(); ++p)
        {
            ShaderPass* pass = sub.m_Passes[p];
            const int type = pass->GetLightMode();
            if (!ForwardShaderRenderLoop::PassIsUsed(softVegetation, pass->m_Flags, type, (flags & kForwardLightmapped) != 0,
                                                     (flags & kForwardVertexLit) != 0, hasAdditiveLights, view))
                continue;
            ForwardDrawEntry entry;
            entry.pass = pass;
            entry.objectIndex = static_cast<int32_t>(i);
            entry.flags = static_cast<uint32_t>(p) | static_cast<uint32_t>(type) << ForwardDrawEntry::kPassTypeShift;
            if (loop.drawList.size() == firstEntry)
                entry.flags |= ForwardDrawEntry::kFirstPass;
            if ((flags & kForwardLightmapped) || (flags & (6u << kForwardProbeModeShift)))
                entry.flags |= ForwardDrawEntry::kNoInstancing;
            loop.drawList.push_back(entry);
        }
        if (loop.drawList.size() - firstEntry > 1)
        {
            for (size_t e = firstEntry; e < loop.drawList.size(); ++e)
                loop.drawList[e].flags |= ForwardDrawEntry::kMultiPass;
        }
    }
}

void RenderSlice(ForwardLoop& loop, ShaderPassContext& passContext, int first, int end)
{
    GfxDevice& device = GetGfxDevice();
    const bool scissorOn = device.IsScissorEnabled();
    const RectInt scissor = device.GetScissorRect();
    const RenderNodeQueue& queue = *loop.context->nodeQueue;
    BatchRenderer batch(nullptr, queue, loop.dynamicBatching, loop.instancing);
    ForwardObjectState previous;
    int previousType = -1;
    for (int i = first; i < end; ++i)
    {
        const ForwardDrawEntry& entry = loop.drawList[static_cast<size_t>(i)];
        const RenderObjectData& o = loop.objects[static_cast<size_t>(entry.objectIndex)];
        const RenderNode& node = queue.GetNode(static_cast<int>(o.nodeIndex));
        ForwardObjectState state;
        state.material = MaterialOf(queue, o);
        state.shader = o.shader;
        state.pass = entry.pass;
        state.passType = entry.GetPassType();
        state.keywordWord = (static_cast<uint32_t>(o.subShaderIndex) & 0x7FFFu) | ((node.transformType & 4u) ? 1u << 15 : 0u) |
                            (node.lodFade != 0.0f ? 1u << 16 : 0u) | (node.lodFade < 0.0f ? 1u << 17 : 0u);
        state.lightmapIndices = LightmapWord(node);
        state.valid = state.material != nullptr;
        if (!state.valid)
            continue;
        int32_t nodeFlags = node.batchFlags;
        if (entry.flags & ForwardDrawEntry::kNoInstancing)
            nodeFlags &= ~kRenderNodeInstancing;

        const bool forwardAdd = state.passType == kPassForwardAdd;
        bool rebuild = forwardAdd || previousType == kPassForwardAdd || !state.SameAs(previous);
        if (!rebuild && batch.BreaksBatch(node, nodeFlags) != 0)
            rebuild = true;
        previousType = state.passType;
        if (!rebuild)
        {
            batch.Add(BatchRendererEntry{o.nodeIndex, o.subMesh});
            continue;
        }
        batch.Flush(kBreakMaterial);
        previous = state;
        BatchRenderer::SetFlipSign(device, (node.transformType & 4u) != 0);
        const bool multiPass = (entry.flags & ForwardDrawEntry::kMultiPass) != 0;
        if (forwardAdd)
        {
            // Additive passes are drawn once per additive light, unbatched;
            // without lights there is none to draw.
            continue;
        }
        if (state.passType == kPassVertex || state.passType == kPassVertexLM)
            device.SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
        batch.ApplyShaderPass(passContext, *state.material, state.shader, *state.pass, entry.GetPassIndex(), nodeFlags, multiPass,
                              nullptr);
        batch.Add(BatchRendererEntry{o.nodeIndex, o.subMesh});
    }
    batch.Flush(kBreakEndOfList);
    passContext.keywords.Disable(kKeywordInstancingOn);
    if (scissorOn)
        device.SetScissorRect(scissor);
    else
        device.DisableScissor();
    s_Stats.draws += batch.GetStats().draws;
    s_Stats.setPasses += batch.GetStats().setPasses;
    s_Stats.mergedRuns += batch.GetStats().mergedRuns;
}
}

void ForwardShaderRenderLoop::Render(RenderLoopContext& context, dynamic_array<RenderObjectData>& objects, CullingResults& results,
                                     bool opaque, bool deferredFallback, bool clearState)
{
    if (!HasGfxDevice() || context.nodeQueue == nullptr || context.camera == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    Camera& camera = *context.camera;
    ForwardLoop loop;
    loop.context = &context;
    loop.objects.assign(objects.begin(), objects.end());
    ChoosePasses(loop, results.parameters.renderingPath == 0);
    for (size_t i = 0; i < objects.size(); ++i)
        objects[i].subShaderIndex = loop.objects[i].subShaderIndex;

    SortContext sort;
    sort.objects = &loop.objects;
    sort.queue = context.nodeQueue;
    const int sortMode = camera.GetOpaqueSortMode();
    // The caps report no GPU with hidden-surface removal, so the default
    // mode sorts by distance too.
    sort.distanceSort = sortMode == 1 || sortMode == 0;
    if (opaque)
        RenderObjectSort(loop.drawList.data(), static_cast<int>(loop.drawList.size()),
                         [&sort](const ForwardDrawEntry& a, const ForwardDrawEntry& b) { return OpaqueLess(sort, a, b); });
    else
        RenderObjectSort(loop.drawList.data(), static_cast<int>(loop.drawList.size()),
                         [&sort](const ForwardDrawEntry& a, const ForwardDrawEntry& b) { return TransparentLess(sort, a, b); });

    device.SetViewMatrix(context.viewMatrix);
    if (clearState)
        camera.ClearTarget(false);
    const BuildSettings* build = GetBuildSettingsPtr();
    loop.dynamicBatching = !deferredFallback && build && build->enableDynamicBatching;
    loop.instancing = context.cameraType != 4;

    // One slice: the device runs slices one after another on this thread.
    const int count = static_cast<int>(loop.drawList.size());
    if (count > 0)
    {
        ShaderPassContext passContext;
        if (ShaderPassContext* global = GetGlobalPassContextPtr())
            passContext.CopyFrom(*global);
        RenderSlice(loop, passContext, 0, count);
    }
    device.SetViewMatrix(context.viewMatrix);
}
