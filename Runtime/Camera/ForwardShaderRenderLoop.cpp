/*
 * Draws a set of opaque or transparent objects with forward lighting. Render copies the objects,
 * gathers the culled lights and has ChoosePasses pick a sub-shader, build a light list and emit a
 * draw entry per used pass. SortDrawList orders those entries, then RenderSlice walks them,
 * queueing neighbours with equal state into one batch and placing projection nodes between them by
 * render queue. ForwardLoop carries the shared data through these steps; entries refer to objects
 * by index, so the object array must keep its order once they exist. Shadow maps are rendered
 * before the slice and released after the closing camera event.
 */
#include "Runtime/Camera/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/ProjectorRendering.h"
#include "Runtime/Camera/ReflectionProbes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ForwardShadows.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/LightKeywords.h"
#include "Runtime/Camera/LightShaderSetup.h"
#include "Runtime/Camera/LightingSnapshot.h"
#include "Runtime/Camera/ObjectLightList.h"
#include "Runtime/Camera/PerObjectLighting.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/GfxPassMarkers.h"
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

namespace forward_shader_render_loop_local
{
// Running totals: RenderSlice adds its batch's counts when it ends, and GetForwardRenderStats
// hands out a reference, so a caller can read or clear them.
ForwardRenderStats s_Stats;
} // namespace forward_shader_render_loop_local

// The state a run of batched draws has in common. RenderSlice builds one per entry and compares it
// with the last one it applied; a default-constructed state is invalid and equals nothing, so
// assigning one forces the next entry to apply its pass again.
struct ForwardObjectState
{
    const SharedMaterialData* material = nullptr;
    Shader* shader = nullptr;
    ShaderPass* pass = nullptr;
    uint32_t keywordWord = 0;
    uint32_t lightmapIndices = 0;
    // Objects sharing a lightmap at different rectangles never share a batch.
    float lightmapST[8] = {1, 1, 0, 0, 1, 1, 0, 0};
    ObjectLightList lights = ObjectLightList{nullptr, nullptr, nullptr};
    // SameAs leaves this out because the pass pointer already implies it. RenderSlice reads it to
    // choose the light setup.
    int passType = -1;
    bool valid = false;

    bool SameAs(const ForwardObjectState& o) const
    {
        return valid && o.valid && material == o.material && shader == o.shader && pass == o.pass && keywordWord == o.keywordWord &&
               lightmapIndices == o.lightmapIndices && std::memcmp(lightmapST, o.lightmapST, sizeof(lightmapST)) == 0 &&
               SameLights(lights, o.lights);
    }

    // Absolute tolerance, so tiny rounding differences in fades and occlusion do not split a
    // batch.
    static bool Near(float a, float b) { return std::fabs(a - b) <= 1e-6f; }
    // Lists match only with the same lights in the same order. Two missing lists are equal, one
    // missing list never equals a present one, and the ambient coefficients must match byte for
    // byte.
    static bool SameLights(const ObjectLightList& a, const ObjectLightList& b)
    {
        if (a.header == nullptr || b.header == nullptr)
            return a.header == b.header;
        const ObjectLightListHeader& ha = *a.header;
        const ObjectLightListHeader& hb = *b.header;
        if (ha.mainLight != hb.mainLight || !Near(ha.mainLightOcclusion, hb.mainLightOcclusion) ||
            ha.pixelLightCount != hb.pixelLightCount || ha.vertexLightCount != hb.vertexLightCount ||
            !Near(ha.pixelFade, hb.pixelFade) || !Near(ha.vertexFade, hb.vertexFade) || ha.probeMode != hb.probeMode ||
            std::memcmp(ha.sh.sh, hb.sh.sh, sizeof(ha.sh.sh)) != 0)
            return false;
        // The pixel and vertex counts had to match first, because b is indexed here with a's
        // count.
        for (int i = 0; i < a.GetLightCount(); ++i)
            if (a.lights[i] != b.lights[i] || !Near(a.occlusion[i], b.occlusion[i]))
                return false;
        return true;
    }
};

// The per-object trackers write straight to the device after the pending
// draws went out.
class ForwardBatchTarget : public PerObjectBatchTarget
{
public:
    explicit ForwardBatchTarget(BatchRenderer& batch) : m_Batch(batch) {}
    // Called before a tracker changes a per-object value: the draws already queued were collected
    // under the old value and must go out with it.
    void FlushPending() override { m_Batch.Flush(kBreakLightmaps); }
    ShaderPropertySheet* GetPerObjectSheet() override { return nullptr; }
    bool IsDirectMode() const override { return m_Batch.IsLODFadeDirect(); }

private:
    BatchRenderer& m_Batch;
};

// Everything one Render call shares between its steps. lightListOffsets and objectFlags run
// parallel to objects, and drawList refers to objects by index.
struct ForwardLoop
{
    RenderLoopContext* context;
    LightingSnapshot snapshot;
    const ActiveLights* activeLights;
    const ActiveLight* mainLight;
    TextureBindingInfo defaultSpotCookie;
    TextureBindingInfo attenuation;
    dynamic_array<RenderObjectData> objects;
    dynamic_array<uint32_t> lightListOffsets;
    // Light lists of varying length in one byte buffer. They are kept as offsets rather than
    // pointers because the buffer can move while ChoosePasses is still adding lists.
    dynamic_array<uint8_t> lightLists;
    dynamic_array<uint8_t> objectFlags;
    dynamic_array<ForwardDrawEntry> drawList;
    PerObjectLightCandidates candidates;
    bool haveCandidates;
    int pixelLightCount;
    bool dynamicBatching;
    bool instancing;
    // Distance shadow-mask fade: scale and bias (z, w of the shadow fade
    // values); off unless the project bakes shadow masks and the quality
    // level fades them by distance.
    bool shadowMaskFade;
    // The default turns the fade into no bias: with z = 0 and w = 1 the clamped value is 1 at any
    // distance, and 1 - 1 = 0.
    Vector4f shadowFade;
    ForwardShadows shadows;

    ForwardLoop() : context(nullptr), activeLights(nullptr), mainLight(nullptr), objects(kMemTempJobAlloc),
                    lightListOffsets(kMemTempJobAlloc), lightLists(kMemTempJobAlloc), objectFlags(kMemTempJobAlloc),
                    drawList(kMemTempJobAlloc), haveCandidates(false), pixelLightCount(4), dynamicBatching(false), instancing(false),
                    shadowMaskFade(false), shadowFade(0, 0, 0, 1)
    {
    }

    // Ask only for objects that have draw entries, or whose list was just built. An object
    // ChoosePasses skipped keeps offset 0, which may be the start of another object's list.
    ObjectLightList LightsOf(int objectIndex)
    {
        return GetObjectLightList(lightLists, lightListOffsets[static_cast<size_t>(objectIndex)]);
    }
};

namespace forward_shader_render_loop_local
{
// Packs both lightmap indices into one value that can be compared at once: baked in the low 16
// bits, realtime in the high 16. Baked 3 with realtime 1 gives 0x00010003.
uint32_t LightmapWord(const RenderNode& node)
{
    return static_cast<uint32_t>(node.lightmapIndex) | static_cast<uint32_t>(node.realtimeLightmapIndex) << 16;
}

// Copies the bytes because reading a float through an integer pointer is undefined behaviour. For
// non-negative floats the resulting integers sort in the same order as the floats.
uint32_t FloatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
} // namespace forward_shader_render_loop_local
}

// An entry with everything the draw orders compare, read once: compared in
// place, every step of the sort followed both entries into their objects
// and render nodes (thousands of scattered nodes on a sprite frame).
struct ForwardSortRecord
{
    // A copy, not a reference, so SortDrawList can write the sorted result over the list the
    // records were made from.
    ForwardDrawEntry entry;
    const Shader* shader;
    int32_t shaderID;
    uint32_t sortingKey;
    uint32_t sortingGroup;
    uint32_t batchKey;
    uint32_t nodeIndex;
    uint32_t lightmap;
    uint32_t meshAndSubMesh;
    uint32_t kindValue;
    float sortDistance;
    int16_t renderQueue;
    uint16_t materialIndex;
    uint16_t staticBatchFirstSubMesh;
    uint16_t canvasOrder;
    bool staticBatched;
};

ForwardSortRecord MakeSortRecord(const ForwardShaderRenderLoop::SortContext& c, const ForwardDrawEntry& e)
{
    const RenderObjectData& o = (*c.objects)[static_cast<size_t>(e.objectIndex)];
    const RenderNode& node = c.queue->GetNode(static_cast<int>(o.nodeIndex));
    ForwardSortRecord r;
    r.entry = e;
    r.shader = o.shader;
    r.shaderID = o.shader ? o.shader->GetInstanceID() : 0;
    r.sortingKey = o.sortingKey;
    r.sortingGroup = o.sortingGroup;
    r.batchKey = o.batchKey;
    r.nodeIndex = o.nodeIndex;
    r.lightmap = forward_shader_render_loop_local::LightmapWord(node);
    r.meshAndSubMesh = o.meshAndSubMesh;
    r.kindValue = node.kindValue;
    r.sortDistance = o.sortDistance;
    r.renderQueue = o.renderQueue;
    r.materialIndex = o.materialIndex;
    r.staticBatchFirstSubMesh = node.staticBatchFirstSubMesh;
    r.canvasOrder = node.canvasOrder;
    r.staticBatched = node.staticBatchSubMeshCount != 0;
    return r;
}

bool IsFirstPass(const ForwardSortRecord& r)
{
    return (r.entry.flags & ForwardDrawEntry::kFirstPass) != 0;
}

// Statically batched objects first, ordered by batch key, mesh key and first
// sub-mesh; 0 when that does not decide.
int CompareStaticBatching(const ForwardSortRecord& a, const ForwardSortRecord& b)
{
    if (a.staticBatched != b.staticBatched)
        return a.staticBatched ? -1 : 1;
    // The flags are equal at this point, so testing a alone shows that neither object is
    // statically batched.
    if (!a.staticBatched)
        return 0;
    if (a.batchKey != b.batchKey)
        return a.batchKey < b.batchKey ? -1 : 1;
    // Compared as signed numbers, so values with the top bit set come first: 0xFFFFFFFF is read as
    // -1 and sorts before 1.
    const int32_t ka = static_cast<int32_t>(a.kindValue);
    const int32_t kb = static_cast<int32_t>(b.kindValue);
    if (ka != kb)
        return ka < kb ? -1 : 1;
    if (a.staticBatchFirstSubMesh != b.staticBatchFirstSubMesh)
        return a.staticBatchFirstSubMesh < b.staticBatchFirstSubMesh ? -1 : 1;
    return 0;
}

// Each key decides only when all earlier ones tie. Sorting key and queue are binding; the keys
// after them mostly bring equal state together so RenderSlice can batch it. Changing this order
// changes how long the batches get, and it must remain a strict order for the sort to work.
bool OpaqueRecordLess(bool distanceSort, const ForwardSortRecord& a, const ForwardSortRecord& b)
{
    if (a.sortingKey != b.sortingKey)
        return a.sortingKey < b.sortingKey;
    if (a.renderQueue != b.renderQueue)
        return a.renderQueue < b.renderQueue;
    // Within one sorting key and queue, the first passes of all objects are drawn before any
    // object's further passes.
    const bool fa = IsFirstPass(a), fb = IsFirstPass(b);
    if (fa != fb)
        return fa;
    if (const int s = CompareStaticBatching(a, b))
        return s < 0;
    if (distanceSort)
    {
        // The top eight bits are the sign and most of the exponent, which gives coarse buckets a
        // factor of four wide: 0.5 up to 2 gives 0x3F, 2 up to 8 gives 0x40. Within a bucket the
        // state keys below decide, so batching survives. Among negative values the smaller
        // magnitude comes first (-1 gives 0xBF, -4 gives 0xC0), in line with the descending
        // distance test further down.
        const uint32_t ba = forward_shader_render_loop_local::FloatBits(a.sortDistance) >> 24;
        const uint32_t bb = forward_shader_render_loop_local::FloatBits(b.sortDistance) >> 24;
        if (ba != bb)
            return ba < bb;
    }
    if (a.lightmap != b.lightmap)
        return a.lightmap < b.lightmap;
    // The pointers test for equality but the instance ids give the order, so the result does not
    // depend on where shaders lie in memory.
    if (a.shader != b.shader)
        return a.shaderID < b.shaderID;
    if (a.batchKey != b.batchKey)
        return a.batchKey < b.batchKey;
    if (a.entry.GetPassIndex() != b.entry.GetPassIndex())
        return a.entry.GetPassIndex() < b.entry.GetPassIndex();
    // The direction does not matter for batching: equal meshes end up next to each other either
    // way.
    if (a.meshAndSubMesh != b.meshAndSubMesh)
        return a.meshAndSubMesh > b.meshAndSubMesh;
    // The exact distance comes after the state keys, so it only orders draws that already agree on
    // shader, batch key, pass and mesh.
    if (a.sortDistance != b.sortDistance)
        return a.sortDistance > b.sortDistance;
    if (a.canvasOrder != b.canvasOrder)
        return a.canvasOrder > b.canvasOrder;
    return a.entry.objectIndex < b.entry.objectIndex;
}

// Distance comes ahead of the state keys here, unlike in the opaque order, because blended results
// depend on the order of drawing. Lightmap, shader and batch key only group entries that tie on
// everything before them.
bool TransparentRecordLess(const ForwardSortRecord& a, const ForwardSortRecord& b)
{
    if (a.sortingKey != b.sortingKey)
        return a.sortingKey < b.sortingKey;
    if (a.renderQueue != b.renderQueue)
        return a.renderQueue < b.renderQueue;
    // The smaller value is drawn first, the reverse of the opaque tie-break: -10 goes before -2.
    if (a.sortDistance != b.sortDistance)
        return a.sortDistance < b.sortDistance;
    // The top 4096 group values, 0xFFFFF000 and up, do not order against each other. 0xFFFFF000
    // and 0xFFFFF001 fall through to the next key, while group 5 still sorts before both.
    if (a.sortingGroup != b.sortingGroup && !(a.sortingGroup > 0xFFFFEFFFu && b.sortingGroup > 0xFFFFEFFFu))
        return a.sortingGroup < b.sortingGroup;
    if (a.canvasOrder != b.canvasOrder)
        return a.canvasOrder < b.canvasOrder;
    // Materials of one node that tie so far are drawn in slot order, ahead of any grouping by
    // state.
    if (a.nodeIndex == b.nodeIndex && a.batchKey != b.batchKey && a.materialIndex != b.materialIndex)
        return a.materialIndex < b.materialIndex;
    const bool fa = IsFirstPass(a), fb = IsFirstPass(b);
    if (fa != fb)
        return fa;
    if (const int s = CompareStaticBatching(a, b))
        return s < 0;
    if (a.lightmap != b.lightmap)
        return a.lightmap < b.lightmap;
    if (a.shader != b.shader)
        return a.shaderID < b.shaderID;
    if (a.batchKey != b.batchKey)
        return a.batchKey < b.batchKey;
    if (a.entry.GetPassIndex() != b.entry.GetPassIndex())
        return a.entry.GetPassIndex() < b.entry.GetPassIndex();
    return a.entry.objectIndex < b.entry.objectIndex;
}

// The draw list in the order the loop draws it. The sort moves record
// numbers; the records stay where they were made.
void SortDrawList(const ForwardShaderRenderLoop::SortContext& c, dynamic_array<ForwardDrawEntry>& list, bool opaque)
{
    const int count = static_cast<int>(list.size());
    if (count < 2)
        return;
    dynamic_array<ForwardSortRecord> records(kMemTempAlloc);
    dynamic_array<uint32_t> order(kMemTempAlloc);
    // Left uninitialized because the loop below writes every element before anything reads it.
    records.resize_uninitialized(list.size());
    order.resize_uninitialized(list.size());
    for (int i = 0; i < count; ++i)
    {
        records[static_cast<size_t>(i)] = MakeSortRecord(c, list[static_cast<size_t>(i)]);
        order[static_cast<size_t>(i)] = static_cast<uint32_t>(i);
    }
    // Taken after the resize; records must not grow while the comparisons use this pointer.
    const ForwardSortRecord* r = records.data();
    const bool distanceSort = c.distanceSort;
    // Both orders end on the object and pass, so no two entries compare
    // equal and a list already in order (objects met in draw order, as a
    // still frame of a sprite scene mostly is) is the sort's result as it
    // stands: one pass over it settles that.
    auto sortBy = [&](auto less) {
        int i = 1;
        while (i < count && less(static_cast<uint32_t>(i - 1), static_cast<uint32_t>(i)))
            ++i;
        if (i < count)
            RenderObjectSort(order.data(), count, less);
    };
    if (opaque)
        sortBy([r, distanceSort](uint32_t a, uint32_t b) { return OpaqueRecordLess(distanceSort, r[a], r[b]); });
    else
        sortBy([r](uint32_t a, uint32_t b) { return TransparentRecordLess(r[a], r[b]); });
    // Reads from the copies in the records, so overwriting the list in place loses no entry.
    for (int i = 0; i < count; ++i)
        list[static_cast<size_t>(i)] = r[order[static_cast<size_t>(i)]].entry;
}
}

ForwardRenderStats& GetForwardRenderStats()
{
    return forward_shader_render_loop_local::s_Stats;
}

// Builds both records anew on each call, which suits a single comparison. SortDrawList applies the
// same rule to records built once per entry.
bool ForwardShaderRenderLoop::OpaqueLess(const SortContext& c, const ForwardDrawEntry& ea, const ForwardDrawEntry& eb)
{
    return OpaqueRecordLess(c.distanceSort, MakeSortRecord(c, ea), MakeSortRecord(c, eb));
}

bool ForwardShaderRenderLoop::TransparentLess(const SortContext& c, const ForwardDrawEntry& ea, const ForwardDrawEntry& eb)
{
    return TransparentRecordLess(MakeSortRecord(c, ea), MakeSortRecord(c, eb));
}

float ForwardShaderRenderLoop::ShadowMaskOcclusionBias(bool distanceFade, const Vector4f& fade, const RenderNode& node,
                                                      const Vector3f& cameraPosition)
{
    if (!distanceFade)
        return 0.0f;
    // A node with a proxy volume takes the full bias whatever its distance.
    if (node.probes.lightProbeProxyVolumeIndex != -1)
        return 1.0f;
    // Measured to the centre of the bounds, so a large object has one value for its whole surface.
    const float distance = Magnitude(node.worldBounds.GetCenter() - cameraPosition);
    return 1.0f - std::clamp(distance * fade.z + fade.w, 0.0f, 1.0f);
}

// Decides in three steps: soft-vegetation passes need the quality setting, the light mode must
// suit the object's path, and the material must not have switched the pass off. A forward-add pass
// counts only when the object has additive lights, so objects without them get no entry for it.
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
    // The range test also guards the table lookup below. A pass type outside the table cannot be
    // disabled by the material and keeps the answer reached so far.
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
namespace forward_shader_render_loop_local
{
// Null when the object's material index lies beyond the node's materials; both callers skip such
// objects.
const SharedMaterialData* MaterialOf(const RenderNodeQueue& queue, const RenderObjectData& o)
{
    const RenderNode& node = queue.GetNode(static_cast<int>(o.nodeIndex));
    return o.materialIndex < node.materialCount ? node.materials[o.materialIndex].sharedMaterial : nullptr;
}
} // namespace forward_shader_render_loop_local

// Sub-shader, flags and draw entries of every object.
void ChoosePasses(ForwardLoop& loop, bool vertexLitForced)
{
    const RenderNodeQueue& queue = *loop.context->nodeQueue;
    const QualitySettings* quality = GetQualitySettingsPtr();
    const bool softVegetation = quality ? quality->GetCurrent().softVegetation : false;
    // Zeroed for all objects up front, because objects skipped in the loop below never write their
    // slots.
    loop.objectFlags.resize_initialized(loop.objects.size(), static_cast<uint8_t>(0));
    loop.lightListOffsets.resize_initialized(loop.objects.size(), 0u);
    // An empty set to refer to when the culling gave no lights, so the light lists are still
    // built, without any lights in them.
    static const ActiveLights kNoLights;
    const ActiveLights& lights = loop.activeLights ? *loop.activeLights : kNoLights;
    for (size_t i = 0; i < loop.objects.size(); ++i)
    {
        RenderObjectData& o = loop.objects[i];
        const RenderNode& node = queue.GetNode(static_cast<int>(o.nodeIndex));
        const SharedMaterialData* material = forward_shader_render_loop_local::MaterialOf(queue, o);
        ShaderLabShader* runtime = o.shader ? o.shader->GetShaderLabShader() : nullptr;
        if (material == nullptr || runtime == nullptr)
            continue;
        // Indices 0xFFFE and 0xFFFF mean the node has no baked lightmap.
        uint8_t flags = node.lightmapIndex < 0xFFFE ? kForwardLightmapped : 0;
        flags |= static_cast<uint8_t>(GetObjectProbeMode(loop.snapshot, node, loop.snapshot.realtimeGIOn) << kForwardProbeModeShift);
        // -1 means no sub-shader has been chosen yet; an index that is already set is kept.
        if (o.subShaderIndex == -1)
        {
            // A shader without a forward sub-shader falls back to its vertex-lit one, with the
            // lightmapped variant for lightmapped nodes. The flag set with it makes PassIsUsed
            // look for vertex passes.
            const int forward = runtime->m_PathSubShader[kPathForward];
            if (vertexLitForced || forward == -1)
            {
                o.subShaderIndex = static_cast<int16_t>(runtime->m_PathSubShader[(flags & kForwardLightmapped) ? kPathVertexLM : kPathVertex]);
                flags |= kForwardVertexLit;
            }
            else
                o.subShaderIndex = static_cast<int16_t>(forward);
        }
        // The path table can hold -1 for a path the shader lacks. Such an object gets no entries
        // and is not drawn.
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

        ObjectLightingFlags lighting;
        lighting.flags = flags;
        lighting.pixelLightLimit = loop.pixelLightCount;
        lighting.snapshot = &loop.snapshot;
        const LightCandidate* candidates = nullptr;
        int candidateCount = 0;
        // Candidates of all nodes lie in one array, and a node's range ends where the next begins,
        // so the offset after the node's own must exist. With offsets 0, 2, 5, node 1 has the
        // three candidates from 2 to 4.
        if (loop.haveCandidates && o.nodeIndex + 1 < loop.candidates.offsets.size())
        {
            const uint32_t begin = loop.candidates.Begin(static_cast<int>(o.nodeIndex));
            candidates = loop.candidates.candidates.data() + begin;
            candidateCount = static_cast<int>(loop.candidates.End(static_cast<int>(o.nodeIndex)) - begin);
        }
        const float occlusionBias =
            ForwardShaderRenderLoop::ShadowMaskOcclusionBias(loop.shadowMaskFade, loop.shadowFade, node, loop.context->cameraPosition);
        // Must come before the shadow registration and the additive-light test below, which both
        // read the finished list.
        loop.lightListOffsets[i] = static_cast<uint32_t>(
            BuildObjectLightList(loop.lightLists, candidates, candidateCount, lights, node, true, lighting, occlusionBias));
        loop.shadows.AddObject(node, loop.LightsOf(static_cast<int>(i)), sub.m_ForwardAddShadows, loop.context->viewMatrix);
        const bool hasAdditiveLights = loop.LightsOf(static_cast<int>(i)).header->pixelLightCount > 0;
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
            // The pass index sits in the low bits and the light mode above it, so the sort and the
            // slice can read both without going to the pass.
            entry.flags = static_cast<uint32_t>(p) | static_cast<uint32_t>(type) << ForwardDrawEntry::kPassTypeShift;
            // Marks the first pass that is used, which need not be pass 0. If pass 0 is rejected
            // and passes 1 and 2 are kept, the entry for pass 1 gets the flag.
            if (loop.drawList.size() == firstEntry)
                entry.flags |= ForwardDrawEntry::kFirstPass;
            // 6 covers the probe mode bits 2 and 4, the same bits RenderSlice tests for probe
            // lighting. RenderSlice then strips the instancing flag from these nodes.
            if ((flags & kForwardLightmapped) || (flags & (6u << kForwardProbeModeShift)))
                entry.flags |= ForwardDrawEntry::kNoInstancing;
            loop.drawList.push_back(entry);
        }
        // The number of used passes is known only after the loop, so the entries are marked
        // afterwards. They are reached by index because the list may have moved while growing.
        if (loop.drawList.size() - firstEntry > 1)
        {
            for (size_t e = firstEntry; e < loop.drawList.size(); ++e)
                loop.drawList[e].flags |= ForwardDrawEntry::kMultiPass;
        }
    }
}

// A byte comparison: 0.0 and -0.0 count as different, which only costs a repeated upload.
bool SameSH(const SphericalHarmonicsL2& a, const SphericalHarmonicsL2& b)
{
    return std::memcmp(&a, &b, sizeof(SphericalHarmonicsL2)) == 0;
}

// The extra nodes (projections) come after the ordinary ones, in the order
// the loop meets their queues; the cursor is the next one to consider.
struct ExtraNodeCursor
{
    // Moves only forward, so each extra node is considered once; this relies on the nodes being
    // ordered by queue.
    int next = 0;
    int end = 0;
    bool enabled = true;

    // Skips the extra nodes below the queue.
    void SkipBelow(const RenderNodeQueue& queue, int renderQueue)
    {
        while (next < end && GetProjectorNodeQueue(queue.GetNode(next)) < renderQueue)
            ++next;
    }
    // Draws the projection nodes with a queue below the limit (at most the
    // limit when inclusive).
    bool DrawUpTo(const RenderNodeQueue& queue, int limit, bool inclusive, ShaderPassContext& passContext)
    {
        bool drew = false;
        while (enabled && next < end)
        {
            const RenderNode& node = queue.GetNode(next);
            const int renderQueue = GetProjectorNodeQueue(node);
            // With limit 2000, an inclusive call still draws queue 2000 while an exclusive one
            // stops before it. Stopping leaves the cursor on that node for a later call.
            if (inclusive ? renderQueue > limit : renderQueue >= limit)
                break;
            if (node.nodeKind == kRenderNodeProjection && node.drawSingle)
            {
                // The batch drawn before may have left instancing on, and a projection is drawn
                // singly.
                passContext.keywords.Disable(kKeywordInstancingOn);
                node.drawSingle(queue, static_cast<uint32_t>(next), 0, 0);
                drew = true;
            }
            ++next;
        }
        // True tells the caller that device state changed, so it must not build on the state
        // applied before.
        return drew;
    }
};

// Walks sorted entries and, for each, either adds it to the open batch or flushes and applies a
// new pass. Queued draws use whatever state is set when they are flushed, so every state change
// here must follow a flush, made directly or by a tracker through the target. The scissor found on
// entry is restored on exit.
void RenderSlice(ForwardLoop& loop, ShaderPassContext& passContext, int first, int end, ExtraNodeCursor& extra,
                 int& currentQueue, int endQueue, bool lastSlice)
{
    GfxDevice& device = GetGfxDevice();
    const bool scissorOn = device.IsScissorEnabled();
    const RectInt scissor = device.GetScissorRect();
    const RenderNodeQueue& queue = *loop.context->nodeQueue;
    BatchRenderer batch(nullptr, queue, loop.dynamicBatching, loop.instancing);
    ForwardBatchTarget target(batch);
    AmbientSHTracker ambient;
    ambient.Begin(&target, passContext);
    ReflectionProbeTracker reflections;
    reflections.Begin(&target, ReflectionProbeData());
    ProxyVolumeTracker volumes;
    volumes.Begin(&target);
    LODFadeTracker lodFade;
    lodFade.Begin(&target);
    LightmapSTCache lightmapST;
    lightmapST.Begin(&target);
    SphericalHarmonicsL2 zeroSH;
    zeroSH.SetZero();
    // Passed to the shadow setup calls and tested after the loop, so the shadow keywords are
    // cleared only if they were set.
    bool shadowKeywordsSet = false;
    // Shadow-mask lights draw with the mixing variant under the quality
    // level's shadow-mask mode 0.
    const QualitySettings* quality = GetQualitySettingsPtr();
    // The level count is tested before the current level is read.
    const bool shadowMaskMixing = quality != nullptr && quality->GetLevelCount() > 0 && quality->GetCurrent().shadowmaskMode == 0;
    const Rectf viewport(static_cast<float>(loop.context->viewport.x), static_cast<float>(loop.context->viewport.y),
                         static_cast<float>(loop.context->viewport.width), static_cast<float>(loop.context->viewport.height));
    // The whole target: both eyes side by side in double-wide stereo.
    const RenderSurfaceBase* colorTarget = device.GetActiveRenderColorSurface(0);
    const int stereoWidth = colorTarget != nullptr ? colorTarget->width : loop.context->viewport.width;
    ForwardObjectState previous;
    int previousType = -1;
    // Projections below the starting queue belong to another pass: the transparent pass starts at
    // 2501 and leaves those up to 2500 to the opaque one.
    extra.SkipBelow(queue, currentQueue);
    for (int i = first; i < end; ++i)
    {
        const ForwardDrawEntry& entry = loop.drawList[static_cast<size_t>(i)];
        const RenderObjectData& o = loop.objects[static_cast<size_t>(entry.objectIndex)];
        const RenderNode& node = queue.GetNode(static_cast<int>(o.nodeIndex));
        // Queued draws must go out before a projection is drawn between them. Moving to queue 2100
        // draws the pending projections up to and including 2100, so they precede that queue's
        // entries. currentQueue never goes down.
        if (o.renderQueue > currentQueue)
        {
            batch.Flush(kBreakEndOfList);
            // A projection drawn between entries leaves no state the next
            // entry may keep.
            if (extra.DrawUpTo(queue, o.renderQueue, true, passContext))
            {
                previous = ForwardObjectState();
                previousType = -1;
            }
            currentQueue = o.renderQueue;
        }
        ForwardObjectState state;
        state.material = forward_shader_render_loop_local::MaterialOf(queue, o);
        state.shader = o.shader;
        state.pass = entry.pass;
        state.passType = entry.GetPassType();
        // The low 15 bits hold the sub-shader index, bit 15 the flipped transform, bit 16 any LOD
        // fade, bit 17 a negative one, and bit 18, set below, shadow receiving. Sub-shader 2 with
        // a fade of -0.5 gives 0x30002.
        state.keywordWord = (static_cast<uint32_t>(o.subShaderIndex) & 0x7FFFu) | ((node.transformType & 4u) ? 1u << 15 : 0u) |
                            (node.lodFade != 0.0f ? 1u << 16 : 0u) | (node.lodFade < 0.0f ? 1u << 17 : 0u);
        const bool receives = loop.shadows.IsReceiver(node);
        if (receives)
            state.keywordWord |= 1u << 18;
        state.lightmapIndices = forward_shader_render_loop_local::LightmapWord(node);
        // Copied only for a real lightmap. Otherwise the defaults stay, so stale rectangles on
        // nodes without lightmaps cannot split a batch.
        if (node.lightmapIndex < 0xFFFE)
            std::memcpy(state.lightmapST, node.lightmapST.GetPtr(), sizeof(float) * 4);
        if (node.realtimeLightmapIndex < 0xFFFE)
            std::memcpy(state.lightmapST + 4, node.realtimeLightmapST.GetPtr(), sizeof(float) * 4);
        state.lights = loop.LightsOf(entry.objectIndex);
        state.valid = state.material != nullptr;
        if (!state.valid)
            continue;
        int32_t nodeFlags = node.batchFlags;
        if (entry.flags & ForwardDrawEntry::kNoInstancing)
            nodeFlags &= ~kRenderNodeInstancing;

        // The node's reflection probes, whatever the pass: unlit passes may
        // sample them too. A change flushes the batch.
        reflections.Set(NodeReflectionData(node));
        // The node's proxy volume, likewise; only with realtime GI available.
        if (loop.snapshot.realtimeGIOn)
        {
            const int probeMode = (loop.objectFlags[static_cast<size_t>(entry.objectIndex)] >> kForwardProbeModeShift) & 7;
            SetObjectProxyVolume(volumes, node, probeMode);
        }

        // The fade value is no part of the compared state: a new one ends
        // the run and needs the pass applied again.
        const bool newFade = lodFade.Set(node.lodFade, passContext);

        const bool forwardAdd = state.passType == kPassForwardAdd;
        // Additive passes always rebuild because they draw once per light, and the entry after one
        // rebuilds because those draws changed the state. BreaksBatch is asked last, for limits
        // the compared state does not cover.
        bool rebuild = forwardAdd || previousType == kPassForwardAdd || newFade || !state.SameAs(previous);
        if (!rebuild && batch.BreaksBatch(node, nodeFlags) != 0)
            rebuild = true;
        previousType = state.passType;
        if (!rebuild)
        {
            batch.Add(BatchRendererEntry{o.nodeIndex, o.subMesh});
            continue;
        }
        // Sends the old run while its state is still set; everything below replaces that state.
        batch.Flush(kBreakMaterial);
        previous = state;
        SetLODFadeKeywords(passContext, node.lodFade == 0.0f ? 0 : (node.lodFade < 0.0f ? -1 : 1));
        // Bit 15 of the keyword word holds the same transform bit, so a batch never mixes flipped
        // and unflipped nodes.
        BatchRenderer::SetFlipSign(device, (node.transformType & 4u) != 0);

        SetObjectLightmapScaleOffsets(lightmapST, node);
        if (state.passType == kPassVertexLM)
            SetVertexLitLightmapMatrix(node);
        const ObjectLightListHeader& header = *state.lights.header;
        if (state.passType == kPassForwardBase)
        {
            const bool useProbes = (header.probeMode & (2 | 4)) != 0;
            // Uploads only on a change. The tracker's last values are updated by hand because this
            // path does not go through the tracker itself.
            if (!SameSH(header.sh, ambient.last) || ambient.lastMode != header.probeMode)
            {
                SetAmbientSH(&target, passContext, header.sh, useProbes);
                ambient.last = header.sh;
                ambient.lastMode = header.probeMode;
            }
        }
        else if (!SameSH(ambient.last, zeroSH) || ambient.lastMode != 0)
        {
            // Passes other than forward base draw with zero ambient, so they do not pick up the
            // previous object's. It is set once and stays until the next base pass.
            SetAmbientSH(&target, passContext, zeroSH, false);
            ambient.last = zeroSH;
            ambient.lastMode = 0;
        }

        const bool multiPass = (entry.flags & ForwardDrawEntry::kMultiPass) != 0;
        if (forwardAdd)
        {
            // One unbatched draw per additive light.
            for (int k = 0; k < header.pixelLightCount; ++k)
            {
                const ActiveLight& light = *state.lights.GetPixelLight(k);
                if (light.lightData == nullptr)
                    continue;
                // Only the last pixel light takes the list's fade. With three lights and a
                // pixelFade of 0.25, a third light with fade 0.8 is drawn at 0.2, while the first
                // two keep their own fades.
                float fade = light.fade;
                if (k == header.pixelLightCount - 1)
                    fade *= header.pixelFade;
                SetupForwardAddLight(*light.lightData, passContext, light.cookieBinding, loop.defaultSpotCookie, loop.attenuation,
                                     fade);
                SetupLightShadowMaskState(shadowMaskMixing, *light.lightData, loop.snapshot.lightmaps, node.lightmapIndex,
                                          node.realtimeLightmapIndex, passContext);
                // A directional light reaches the whole view, so only local lights are limited to
                // their screen rectangle.
                const bool local = light.type != kLightDirectional;
                if (local)
                    SetLightScissorRect(light.screenRects, false, 0, viewport, true, stereoWidth, device);
                loop.shadows.SetupAddShadows(shadowKeywordsSet, light, receives, passContext);
                // Drawn at once rather than queued, because the next light overwrites the state
                // set up above.
                batch.RenderSingle(passContext, *state.material, state.shader, *state.pass, entry.GetPassIndex(), nullptr,
                                   o.nodeIndex, o.subMesh, false);
                // Restored after each local light, so a directional light or a later entry is not
                // cut to this rectangle.
                if (local)
                    EnableLightScissor(scissorOn, scissor, device);
            }
            continue;
        }
        if (state.passType == kPassVertex || state.passType == kPassVertexLM)
        {
            // An earlier draw may have left its own world matrix; the vertex lights are set up
            // under identity instead.
            device.SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
            SetupVertexLitPass(state.lights, passContext);
        }
        else if (state.passType == kPassForwardBase)
        {
            SetupForwardBaseLights(state.lights, passContext, loop.defaultSpotCookie, loop.attenuation);
            loop.shadows.SetupBaseShadows(shadowKeywordsSet, state.lights, receives, passContext);
            if (header.mainLight != nullptr && header.mainLight->lightData != nullptr)
                SetupLightShadowMaskState(shadowMaskMixing, *header.mainLight->lightData, loop.snapshot.lightmaps,
                                          node.lightmapIndex, node.realtimeLightmapIndex, passContext);
            else
                passContext.keywords.Disable(kKeywordShadowsShadowmask);
        }
        else if (state.passType == kPassAlways)
            SetupVertexLitLights(0, nullptr, passContext);
        // Like the other keyword changes above, this must come before ApplyShaderPass, which picks
        // the shader variant from the context's keywords.
        SetupLightmapState(loop.snapshot.lightmaps, node.lightmapIndex, node.realtimeLightmapIndex, passContext);
        batch.ApplyShaderPass(passContext, *state.material, state.shader, *state.pass, entry.GetPassIndex(), nodeFlags, multiPass,
                              nullptr);
        // Opens the new run; the entries that follow join it as long as nothing asks for a
        // rebuild.
        batch.Add(BatchRendererEntry{o.nodeIndex, o.subMesh});
    }
    // The last run goes out while its state still holds, before the keywords and scissor are put
    // back and before the statistics are read.
    batch.Flush(kBreakEndOfList);
    passContext.keywords.Disable(kKeywordInstancingOn);
    if (shadowKeywordsSet)
        ClearShadowKeywords(passContext);
    EnableLightScissor(scissorOn, scissor, device);
    if (lastSlice)
    {
        // Draws the projections left after the last entry. The end is exclusive: the opaque pass
        // ends at 2501, so it draws queues up to 2500.
        extra.SkipBelow(queue, currentQueue);
        extra.DrawUpTo(queue, endQueue, false, passContext);
    }
    forward_shader_render_loop_local::s_Stats.draws += batch.GetStats().draws;
    forward_shader_render_loop_local::s_Stats.setPasses += batch.GetStats().setPasses;
    forward_shader_render_loop_local::s_Stats.mergedRuns += batch.GetStats().mergedRuns;
}
}

// Draws the given objects for one pass of the camera. The list is copied and sorted internally;
// the caller's objects change only in the sub-shader index written back.
void ForwardShaderRenderLoop::Render(RenderLoopContext& context, dynamic_array<RenderObjectData>& objects, CullingResults& results,
                                     bool opaque, bool deferredFallback, bool clearState)
{
    // Leaves before the lightmap source is acquired. Past that point the function must run to its
    // end, where the source is released.
    if (!HasGfxDevice() || context.nodeQueue == nullptr || context.camera == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    Camera& camera = *context.camera;
    ForwardLoop loop;
    loop.context = &context;
    loop.objects.assign(objects.begin(), objects.end());
    const bool vertexLitPath = results.parameters.renderingPath == 0;
    const QualitySettings* quality = GetQualitySettingsPtr();
    // Vertex-lit rendering allows no pixel lights; without quality settings the limit is 4.
    loop.pixelLightCount = vertexLitPath ? 0 : (quality ? quality->GetCurrent().pixelLightCount : 4);
    if (const RenderSettings* settings = GetRenderSettingsPtr())
        loop.snapshot.ambientSH = settings->GetEffectiveAmbientProbe();
    const LightmapSnapshotSource* lightmapSource = GetLightmapSnapshotSource();
    void* lightmapToken = lightmapSource ? lightmapSource->acquire(loop.snapshot) : nullptr;
    // The lights of the culling, and each visible node's light candidates.
    if (CullingLightOutput* lights = const_cast<CullingLightOutput*>(FindCullingLightOutput(results)))
    {
        // The active lights are filled by jobs and may not be read until these finish.
        lights->WaitForJobs();
        loop.activeLights = &lights->activeLights;
        if (lights->activeLights.GetCount() > 0 && context.nodeQueue->GetNodeCount() > 0)
        {
            // In the deferred paths a node lit only here (no lightmap, no
            // probes) still needs its lights: mark the nodes this loop draws.
            const int path = results.parameters.renderingPath;
            dynamic_array<uint8_t> drawnHere(kMemTempAlloc);
            if (path == 2 || path == 3)
            {
                drawnHere.resize_initialized(static_cast<size_t>(context.nodeQueue->GetNodeCount()), static_cast<uint8_t>(0));
                for (const RenderObjectData& o : loop.objects)
                    if (o.nodeIndex < drawnHere.size())
                        drawnHere[o.nodeIndex] = 1;
            }
            JobFence fence;
            // Takes the address of the first node, which the count test above makes valid. The
            // fence is awaited at once because ChoosePasses reads the candidates and the temporary
            // marks must outlive the jobs.
            SchedulePerObjectLightJobs(path, &context.nodeQueue->GetNode(0), context.nodeQueue->GetNodeCount(),
                                       drawnHere.empty() ? nullptr : drawnHere.data(), lights->activeLights,
                                       loop.candidates, fence);
            SyncJobFence(fence);
            // The offsets are usable only with one per node plus a closing one; otherwise objects
            // get no candidates.
            loop.haveCandidates = loop.candidates.offsets.size() == static_cast<size_t>(context.nodeQueue->GetNodeCount()) + 1;
        }
    }
    // A starting size only: one header per object. The lights of each list come on top and may
    // make the buffer grow.
    loop.lightLists.reserve(loop.objects.size() * sizeof(ObjectLightListHeader));
    // Must precede ChoosePasses, which registers each drawn object with the shadows.
    loop.shadows.Begin(opaque, vertexLitPath, results);
    loop.shadowMaskFade = loop.snapshot.useShadowmask && quality != nullptr && quality->GetLevelCount() > 0 &&
                          quality->GetCurrent().shadowmaskMode == 1;
    if (loop.shadowMaskFade)
    {
        const CullingLightOutput* output = FindCullingLightOutput(results);
        Vector4f centre;
        float distance = 0.0f, radius = 0.0f;
        if (output != nullptr && output->hasShadowCullData)
            GetShadowFadeCenterAndType(output->shadowCullData, centre, distance, radius);
        ComputeShadowFadeValues(camera, loop.shadowFade, 1.0f, distance, radius);
    }
    ChoosePasses(loop, vertexLitPath);
    // Both arrays have the same length and order, since only the draw entries are sorted and never
    // the objects.
    for (size_t i = 0; i < objects.size(); ++i)
        objects[i].subShaderIndex = loop.objects[i].subShaderIndex;

    SortContext sort;
    sort.objects = &loop.objects;
    sort.queue = context.nodeQueue;
    const int sortMode = camera.GetOpaqueSortMode();
    // The caps report no GPU with hidden-surface removal, so the default
    // mode sorts by distance too.
    sort.distanceSort = sortMode == 1 || sortMode == 0;
    SortDrawList(sort, loop.drawList, opaque);

    ShaderPassContext* globalContext = GetGlobalPassContextPtr();
    // Needs the light lists ChoosePasses built, since it registered its objects with them. With no
    // main shadow and no other records, no shadow map is rendered.
    if (loop.shadows.PrepareShadows(camera, results) != nullptr || loop.shadows.GetOtherRecords().size() != 0)
    {
        ShaderPassContext shadowContext;
        loop.shadows.RenderShadowMaps(camera, context, globalContext ? *globalContext : shadowContext);
    }
    ShaderPassContext decodeContext;
    // With a global context the slice receives these values through its copy of it. Without one
    // they are set again on the slice's own context below.
    SetLightmapDecodeValues(loop.snapshot.lightmapDecode, loop.snapshot.realtimeLightmapDecode,
                            globalContext ? *globalContext : decodeContext);
    // Set after the shadow maps, which are drawn from the lights' views.
    device.SetViewMatrix(context.viewMatrix);
    if (clearState)
    {
        GfxPassMarker marker("Clear");
        camera.ClearTarget(false);
    }
    GfxPassMarker marker(deferredFallback ? "Forward leftovers" : (opaque ? "Opaque" : "Transparent"));
    if (const RenderSettings* settings = GetRenderSettingsPtr())
        settings->SetupAmbient();
    // The cursor over the projection nodes is taken before the event's
    // buffers add draw nodes of their own to the queue.
    ExtraNodeCursor extra;
    // Extra nodes follow the ordinary ones: with 100 ordinary nodes and 103 in total, the cursor
    // runs over nodes 100 to 102.
    extra.next = context.nodeQueue->GetNodeCount();
    extra.end = context.nodeQueue->GetTotalNodeCount();
    extra.enabled = context.callerFlag == 0;
    ExecuteCameraEvent(camera, opaque ? kCameraEventBeforeForwardOpaque : kCameraEventBeforeForwardAlpha, context.nodeQueue);
    loop.mainLight = loop.activeLights ? loop.activeLights->GetMainLight() : nullptr;
    loop.defaultSpotCookie = GetDefaultSpotCookieBinding();
    loop.attenuation = GetDefaultPointAttenuationBinding();
    const BuildSettings* build = GetBuildSettingsPtr();
    loop.dynamicBatching = !deferredFallback && build && build->enableDynamicBatching;
    loop.instancing = context.cameraType != 4;

    // One slice: the device runs slices one after another on this thread.
    // Projection nodes draw in queue order among the entries, so a pass with
    // no entries still draws those of its queues.
    const int count = static_cast<int>(loop.drawList.size());
    if (count > 0 || extra.next < extra.end)
    {
        // A copy, so the keywords the slice switches do not carry over into the global context.
        ShaderPassContext passContext;
        if (ShaderPassContext* global = GetGlobalPassContextPtr())
            passContext.CopyFrom(*global);
        else // the player has no global context to carry the decode values
            SetLightmapDecodeValues(loop.snapshot.lightmapDecode, loop.snapshot.realtimeLightmapDecode, passContext);
        // The starting queue and the exclusive end bound the projections only; entries are drawn
        // whatever their queue. Opaque covers 0 to 2500 and transparent 2501 to 4999.
        int currentQueue = opaque ? 0 : 2501;
        RenderSlice(loop, passContext, 0, count, extra, currentQueue, opaque ? 2501 : 5000, true);
    }
    // Set again because draws in the slice may have changed it, and the event's buffers below
    // expect the camera's view.
    device.SetViewMatrix(context.viewMatrix);
    ExecuteCameraEvent(camera, opaque ? kCameraEventAfterForwardOpaque : kCameraEventAfterForwardAlpha, context.nodeQueue);
    // Released only after the slice and the closing event, both of which may still sample the
    // maps.
    loop.shadows.ReleaseShadowMaps();
    if (lightmapSource)
        lightmapSource->release(lightmapToken);
}
