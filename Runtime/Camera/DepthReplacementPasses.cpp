/*
 * Draws visible objects into depth or replacement targets. The entry points walk the node queue or
 * a render-object list, turn each accepted material slot into an entry with a packed sort key, and
 * pass the filled pass to its run function. That function sorts the entries on a job, draws them
 * in chunks on the calling thread and then drops its reference to the pass. Entries refer to nodes
 * by index, so the queue must stay unchanged until the run function returns.
 */
#include "Runtime/Camera/DepthReplacementPasses.h"

#include <cstring>

#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/PerObjectLighting.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/SharedMaterialData.h"

namespace
{
// Runs only add to these counters and nothing here resets them. GetDepthPassStats returns the
// block by reference, so a caller that wants figures for one frame has to zero it or take
// differences.
DepthPassStats s_Stats;

// Chunks stay on the stack up to this many.
const int kMaxStackChunks = 249;
const int kEntriesPerChunk = 256;

uint32_t DepthFloatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

// Falls back to identity without a current camera; the node paths then sort by world z and the
// chunks draw with an identity view.
Matrix4x4f CurrentViewMatrix()
{
    Camera* camera = GetCurrentCamera();
    return camera ? camera->GetWorldToViewMatrix() : Matrix4x4f(Matrix4x4f::kIdentity);
}

float NodeViewDepth(const Matrix4x4f& view, const RenderNode& node)
{
    return view.MultiplyPoint3(node.worldBounds.GetCenter()).z;
}

int MaterialQueue(const RenderNodeMaterial& material)
{
    return GetRenderObjectQueue(material.customRenderQueue, material.sharedMaterial ? material.sharedMaterial->shader : nullptr);
}

// Maps a material slot to a submesh. In a static batch, slots past the last submesh repeat it:
// with first submesh 10 and count 3, slot 1 gives 11 and slot 4 gives 12. With count 0 the slot is
// added unclamped, which also keeps count - 1 from wrapping round.
uint32_t NodeSubMesh(const RenderNode& node, uint32_t materialIndex)
{
    const uint32_t count = node.staticBatchSubMeshCount;
    return node.staticBatchFirstSubMesh + ((materialIndex < count || count == 0) ? materialIndex : count - 1);
}

// The shader an entry draws with, and its subshader; -1 when the object is
// not drawn by this selection.
int ChooseSubShader(const SharedMaterialData& material, const ReplacementShader& replacement, Shader*& shader)
{
    // The shader is written out even when the result is -1, so callers may use it only after
    // testing the index.
    shader = replacement.shader ? replacement.shader : material.shader;
    if (material.shader == nullptr || shader == nullptr || shader->GetShaderLabShader() == nullptr)
        return -1;
    return SelectReplacementSubshader(*material.shader, replacement, &material.tagOverrides);
}

// Adds one material slot to the pass, or returns false and leaves the pass untouched. Callers
// ignore the result, since slots without shared data, a matching subshader or a shadow-caster pass
// are simply not part of the depth pass.
bool AddDepthEntry(DepthPass& pass, const RenderNode& node, uint32_t nodeIndex, uint32_t materialIndex,
                   const ReplacementShader& replacement, float depth)
{
    if (materialIndex >= static_cast<uint32_t>(node.materialCount))
        return false;
    const RenderNodeMaterial& material = node.materials[materialIndex];
    // Queue 2500 is the last one accepted; 2501 and up are left out. The null test also protects
    // the dereferences below.
    if (material.sharedMaterial == nullptr || MaterialQueue(material) > 2500)
        return false;
    Shader* shader = nullptr;
    const int sub = ChooseSubShader(*material.sharedMaterial, replacement, shader);
    if (sub < 0)
        return false;
    int passIndex = 0;
    // Tested here to keep undrawable slots out of the list. The entry does not store the pass, so
    // RenderDepthChunk looks it up again.
    if (shader->GetShadowCasterPassToUse(sub, passIndex) == nullptr)
        return false;
    DepthPassEntry entry;
    entry.sortKey = MakeDepthPassSortKey(node, material.sharedMaterial->ownerID, depth, sub);
    entry.nodeIndex = nodeIndex;
    entry.subShaderIndex = sub;
    entry.shader = shader;
    entry.materialIndex = materialIndex;
    pass.entries.push_back(entry);
    return true;
}

// Unlike AddDepthEntry it has no queue limit and asks for no caster pass, so high-queue materials
// are kept, but a replacement shader is required. The sorting values are copied from the node so
// that the sort job can compare entries without reading the queue.
bool AddReplacementEntry(ReplacementPass& pass, const RenderNode& node, uint32_t nodeIndex, uint32_t materialIndex,
                         const ReplacementShader& replacement, float depth)
{
    if (materialIndex >= static_cast<uint32_t>(node.materialCount))
        return false;
    const RenderNodeMaterial& material = node.materials[materialIndex];
    if (material.sharedMaterial == nullptr || replacement.shader == nullptr)
        return false;
    Shader* shader = nullptr;
    const int sub = ChooseSubShader(*material.sharedMaterial, replacement, shader);
    if (sub < 0)
        return false;
    ReplacementPassEntry entry;
    entry.sortKey = MakeDepthPassSortKey(node, material.sharedMaterial->ownerID, depth, sub);
    entry.nodeIndex = nodeIndex;
    entry.subShaderIndex = sub;
    entry.shader = shader;
    entry.materialIndex = materialIndex;
    entry.lodFade = node.lodFade;
    entry.sortingKey = node.sortingKey;
    entry.sortingGroup = node.sortingGroup;
    entry.tieValue = node.canvasOrder;
    pass.entries.push_back(entry);
    return true;
}

bool DepthEntryLess(const DepthPassEntry& a, const DepthPassEntry& b)
{
    if (a.sortKey != b.sortKey)
        return a.sortKey < b.sortKey;
    return a.materialIndex < b.materialIndex;
}

// The sorting key outranks the packed key, so subshader, batch and depth matter only among entries
// that share it. On a full tie the larger tie value goes first: 7 is drawn before 3.
bool ReplacementEntryLess(const ReplacementPassEntry& a, const ReplacementPassEntry& b)
{
    if (a.sortingKey != b.sortingKey)
        return a.sortingKey < b.sortingKey;
    if (a.sortKey != b.sortKey)
        return a.sortKey < b.sortKey;
    return a.tieValue > b.tieValue;
}

// Job entry point; data is the pass itself. The pass must outlive the job, and its entries must
// not be read or changed until sortFence has been synced.
void SortDepthEntries(void* data)
{
    DepthPass& pass = *static_cast<DepthPass*>(data);
    RenderObjectSort(pass.entries.data(), static_cast<int>(pass.entries.size()), &DepthEntryLess);
}

void SortReplacementEntries(void* data)
{
    ReplacementPass& pass = *static_cast<ReplacementPass*>(data);
    RenderObjectSort(pass.entries.data(), static_cast<int>(pass.entries.size()), &ReplacementEntryLess);
}

// Target of the per-object trackers: values go to the device after the
// pending draws.
class PassBatchTarget : public PerObjectBatchTarget
{
public:
    explicit PassBatchTarget(BatchRenderer& batch) : m_Batch(batch) {}
    void FlushPending() override { m_Batch.Flush(kBreakMaterial); }
    ShaderPropertySheet* GetPerObjectSheet() override { return nullptr; }
    bool IsDirectMode() const override { return m_Batch.IsLODFadeDirect(); }

private:
    BatchRenderer& m_Batch;
};

// One chunk's own copy of the shared pass context.
struct DepthOrReplacementPassScratch
{
    // Filled from the caller's context before any drawing, so keywords set by one chunk do not
    // carry over to the next.
    ShaderPassContext context;
    int firstEntry = 0;
    int entryCount = 0;
};

const SharedMaterialData* EntryMaterial(const RenderNode& node, uint32_t materialIndex)
{
    return materialIndex < static_cast<uint32_t>(node.materialCount) ? node.materials[materialIndex].sharedMaterial : nullptr;
}

// Clears x and z of the bias vector; the current value is read first so that y and w survive.
// Nothing is written when the parameter is not found.
void SetShadowBiasZero()
{
    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    InitializeBuiltinParamNames();
    int index = -1;
    if (!FindBuiltinVectorParam("velmo_LightShadowBias", index) || index < 0)
        return;
    Vector4f bias = values.GetVector(index);
    bias.x = 0.0f;
    bias.z = 0.0f;
    values.SetVector(index, bias);
}

// Draws one range of sorted entries, merging neighbours while material, shader, state word and
// fade stay the same and BatchRenderer reports no break. The sort key only brings likely matches
// together: its fields are truncated, so the real values are compared here.
void RenderDepthChunk(DepthPass& pass, const RenderNodeQueue& queue, DepthOrReplacementPassScratch& scratch)
{
    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& context = scratch.context;
    BatchRenderer batch(nullptr, queue, pass.dynamicBatching != 0, pass.instancing != 0);
    PassBatchTarget target(batch);
    LODFadeTracker lodFade;
    lodFade.Begin(&target);
    device.SetViewMatrix(pass.viewMatrix);
    SetShadowBiasZero();
    SetShadowKeywords(context, kLightDirectional, 1, pass.shadowProjection, false, false);

    const SharedMaterialData* lastMaterial = nullptr;
    Shader* lastShader = nullptr;
    uint32_t lastWord = 0;
    bool haveState = false;
    for (int i = scratch.firstEntry; i < scratch.firstEntry + scratch.entryCount; ++i)
    {
        const DepthPassEntry& entry = pass.entries[static_cast<size_t>(i)];
        const RenderNode& node = queue.GetNode(static_cast<int>(entry.nodeIndex));
        const SharedMaterialData* material = EntryMaterial(node, entry.materialIndex);
        int passIndex = 0;
        ShaderPass* casterPass = entry.shader->GetShadowCasterPassToUse(entry.subShaderIndex, passIndex);
        if (material == nullptr || casterPass == nullptr)
            continue;
        // Packs state that needs a new pass setup: subshader in bits 0 to 14, the transformType
        // flip in bit 15, the fade sign in bits 16 and 17. Subshader 2, flipped, with fade 0.5
        // gives 0x18002; unflipped with fade -0.5 it gives 0x30002.
        const uint32_t word = (static_cast<uint32_t>(entry.subShaderIndex) & 0x7FFFu) | ((node.transformType & 4u) ? 1u << 15 : 0u) |
                              (node.lodFade > 0.0f ? 0x10000u : 0u) | (node.lodFade < 0.0f ? 0x30000u : 0u);
        // The state word holds just the sign of the fade: 0.3 followed by 0.6 packs to the same
        // bits, so the tracker's result has to join the test below.
        const bool newFade = lodFade.Set(node.lodFade, context);
        const bool changed = !haveState || newFade || material != lastMaterial || entry.shader != lastShader || word != lastWord;
        if (changed || batch.BreaksBatch(node, node.batchFlags) != 0)
        {
            // Pending nodes must be drawn before keywords, flip sign and pass change, or they
            // would go out with the state of the new entry.
            batch.Flush(changed ? kBreakMaterial : kBreakPass);
            haveState = true;
            lastMaterial = material;
            lastShader = entry.shader;
            lastWord = word;
            SetLODFadeKeywords(context, node.lodFade == 0.0f ? 0 : (node.lodFade < 0.0f ? -1 : 1));
            BatchRenderer::SetFlipSign(device, (node.transformType & 4u) != 0);
            batch.ApplyShaderPass(context, *material, entry.shader, *casterPass, passIndex, node.batchFlags, false, nullptr);
        }
        batch.Add(BatchRendererEntry{entry.nodeIndex, NodeSubMesh(node, entry.materialIndex)});
    }
    batch.Flush(kBreakEndOfList);
    context.keywords.Disable(kKeywordInstancingOn);
}

// Sends each entry through all passes of its subshader before the next entry starts. Fade,
// keywords and flip sign are set anew for every drawn entry, so no state is compared between
// neighbours.
void RenderReplacementChunk(ReplacementPass& pass, const RenderNodeQueue& queue, DepthOrReplacementPassScratch& scratch)
{
    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& context = scratch.context;
    BatchRenderer batch(nullptr, queue, pass.dynamicBatching != 0, true);
    device.SetViewMatrix(pass.viewMatrix);
    for (int i = scratch.firstEntry; i < scratch.firstEntry + scratch.entryCount; ++i)
    {
        const ReplacementPassEntry& entry = pass.entries[static_cast<size_t>(i)];
        const RenderNode& node = queue.GetNode(static_cast<int>(entry.nodeIndex));
        const SharedMaterialData* material = EntryMaterial(node, entry.materialIndex);
        ShaderLabShader* runtime = entry.shader->GetShaderLabShader();
        if (material == nullptr || runtime == nullptr || entry.subShaderIndex >= static_cast<int>(runtime->m_SubShaders.size()))
            continue;
        SetLODFadeDirect(context, entry.lodFade);
        SetLODFadeKeywords(context, entry.lodFade == 0.0f ? 0 : (entry.lodFade < 0.0f ? -1 : 1));
        BatchRenderer::SetFlipSign(device, (node.transformType & 4u) != 0);
        SubShader& sub = *runtime->m_SubShaders[static_cast<size_t>(entry.subShaderIndex)];
        const uint32_t subMesh = NodeSubMesh(node, entry.materialIndex);
        for (size_t p = 0; p < sub.m_Passes.size(); ++p)
            batch.RenderSingle(context, *material, entry.shader, *sub.m_Passes[p], static_cast<int>(p), nullptr, entry.nodeIndex,
                               subMesh, false);
    }
    context.keywords.Disable(kKeywordInstancingOn);
}

// Splits n entries into chunks and draws them in order; the device records
// on this thread, so chunks run one after another.
template<class Pass, class ChunkFunction>
void RunChunks(Pass& pass, const RenderNodeQueue& queue, ShaderPassContext& passContext, ChunkFunction chunkFunction)
{
    SyncJobFence(pass.sortFence);
    const int n = static_cast<int>(pass.entries.size());
    const int recording = HasGfxDevice() ? GetGfxDevice().GetMaxAsyncCommandJobs() : 1;
    // 600 entries ask for 600 / 256 + 1 = 3 chunks of 200. 256 entries already ask for 2, and an
    // empty pass still gets one chunk, which sets the view matrix but draws no entries.
    int chunks = n / kEntriesPerChunk + 1;
    // The device's job limit can lower the count, making chunks larger. A limit below 1 still
    // leaves one chunk, which keeps the division by chunks valid.
    if (recording < chunks)
        chunks = recording < 1 ? 1 : recording;
    DepthOrReplacementPassScratch* stackScratch[kMaxStackChunks];
    dynamic_array<DepthOrReplacementPassScratch*> heapScratch(kMemTempAlloc);
    DepthOrReplacementPassScratch** scratch = stackScratch;
    if (chunks > kMaxStackChunks)
    {
        heapScratch.resize_uninitialized(static_cast<size_t>(chunks));
        scratch = heapScratch.data();
    }
    const int per = n / chunks;
    for (int c = 0; c < chunks; ++c)
    {
        scratch[c] = VELMO_NEW(DepthOrReplacementPassScratch, kMemTempAlloc);
        scratch[c]->context.CopyFrom(passContext);
        scratch[c]->firstEntry = c * per;
        // The last chunk takes the remainder: 601 entries in 3 chunks give 200, 200 and 201.
        scratch[c]->entryCount = c == chunks - 1 ? n - c * per : per;
    }
    for (int c = 0; c < chunks; ++c)
        chunkFunction(pass, queue, *scratch[c]);
    for (int c = 0; c < chunks; ++c)
        VELMO_DELETE(scratch[c], kMemTempAlloc);
    s_Stats.chunks += chunks;
}

bool BuildDynamicBatching(bool noDynamicBatching)
{
    const BuildSettings* build = GetBuildSettingsPtr();
    return build && build->enableDynamicBatching && !noDynamicBatching;
}

template<class Pass>
void ReleasePass(Pass* pass)
{
    // fetch_sub returns the count before the decrement, so 1 marks the last holder, which deletes
    // the pass. The label must match the one the pass was allocated with.
    if (pass->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        VELMO_DELETE(pass, kMemTempJobAlloc);
}

void InitDepthPass(DepthPass& pass, CullingResults& results, bool noDynamicBatching)
{
    pass.cullingResults = &results;
    pass.viewMatrix = CurrentViewMatrix();
    const QualitySettings* quality = GetQualitySettingsPtr();
    pass.shadowProjection = quality ? quality->GetCurrent().shadowProjection : 1;
    pass.dynamicBatching = BuildDynamicBatching(noDynamicBatching) ? 1 : 0;
    pass.instancing = 1;
}

// Takes over the caller's reference, so the pass must not be touched after this returns. Entries
// are counted and sorted even when there is no device to draw with.
void RunDepthPass(DepthPass* pass, const RenderNodeQueue& queue, ShaderPassContext& passContext)
{
    s_Stats.depthEntries += static_cast<int>(pass->entries.size());
    ScheduleJob(pass->sortFence, &SortDepthEntries, pass);
    if (HasGfxDevice())
        RunChunks(*pass, queue, passContext, &RenderDepthChunk);
    // Without a device RunChunks is skipped and this is the only wait; releasing earlier could
    // free the entries under the running sort job.
    SyncJobFence(pass->sortFence);
    ReleasePass(pass);
}

void RunReplacementPass(ReplacementPass* pass, const RenderNodeQueue& queue, ShaderPassContext& passContext)
{
    s_Stats.replacementEntries += static_cast<int>(pass->entries.size());
    ScheduleJob(pass->sortFence, &SortReplacementEntries, pass);
    if (HasGfxDevice())
        RunChunks(*pass, queue, passContext, &RenderReplacementChunk);
    SyncJobFence(pass->sortFence);
    ReleasePass(pass);
}

Camera* ContextCamera(RenderLoopContext& context)
{
    return context.camera;
}

RenderTexture* TargetTexture(const Camera& camera)
{
    const int32_t id = camera.GetCurrentTargetID();
    return id != 0 ? PPtr<RenderTexture>(id).Dereference() : nullptr;
}

// The colour of one texture over the depth of another.
void SetActiveColorAndDepth(RenderTexture* color, RenderTexture* depth)
{
    RenderSurfaceBase* colors[1] = {color->GetColorSurface()};
    RenderTexture* textures[1] = {color};
    RenderTexture::SetActiveSurfaces(1, colors, depth->GetDepthSurface(), textures, 0, -1, 0, 0);
}
}

DepthPassStats& GetDepthPassStats()
{
    return s_Stats;
}

// Fields from the high bits down: subshader 56-63, static batch 42-55, depth 32-41, material
// 24-31, first submesh 16-23, mesh 0-15. Higher fields decide first, so objects are grouped by
// subshader and batch before depth counts. Each field is cut to its width, so different objects
// can share a key.
uint64_t MakeDepthPassSortKey(const RenderNode& node, int32_t materialInstanceID, float depth, int subShaderIndex)
{
    const uint64_t mesh = node.kindValue;
    uint64_t key = mesh & 0xFFFFu;
    key |= static_cast<uint64_t>(node.staticBatchFirstSubMesh & 0xFFu) << 16;
    key |= static_cast<uint64_t>((static_cast<uint32_t>(materialInstanceID) >> 1) & 0xFFu) << 24;
    // Keeps the sign, the exponent and the top mantissa bit, so near-equal depths fall through to
    // material and mesh. Among depths of one sign a larger magnitude gives a larger field: -1
    // gives 766, -1.5 gives 767 and -2 gives 768.
    key |= static_cast<uint64_t>(DepthFloatBits(depth) >> 22) << 32;
    // Objects outside a static batch share the largest value the field can hold, so they come last
    // in their subshader, ordered by depth.
    const uint64_t batch = node.staticBatchSubMeshCount != 0 ? (mesh & 0x3FFFu) : 0x3FFFu;
    key |= batch << 42;
    key |= static_cast<uint64_t>(static_cast<uint32_t>(subShaderIndex) & 0xFFu) << 56;
    return key;
}

DepthPass::DepthPass()
    : GfxDeviceAsyncCommand::Arg(kMemTempJobAlloc), cullingResults(nullptr), entries(kMemTempJobAlloc),
      viewMatrix(Matrix4x4f::kIdentity), shadowProjection(1), dynamicBatching(0), instancing(1)
{
}

DepthPass::~DepthPass() = default;

ReplacementPass::ReplacementPass()
    : GfxDeviceAsyncCommand::Arg(kMemTempJobAlloc), cullingResults(nullptr), entries(kMemTempJobAlloc),
      viewMatrix(Matrix4x4f::kIdentity), dynamicBatching(0)
{
}

ReplacementPass::~ReplacementPass() = default;

void RenderDepthPassForNodes(CullingResults& results, const ReplacementShader& replacement, bool noDynamicBatching,
                             ShaderPassContext& passContext)
{
    const RenderNodeQueue* queue = results.nodeQueue;
    if (queue == nullptr || queue->GetNodeCount() == 0)
        return;
    DepthPass* pass = VELMO_NEW(DepthPass, kMemTempJobAlloc);
    InitDepthPass(*pass, results, noDynamicBatching);
    for (int n = 0; n < queue->GetNodeCount(); ++n)
    {
        const RenderNode& node = queue->GetNode(n);
        // A node is left out only when both bits are set; 0x40 or 0x80 alone still draws.
        if ((node.rendererFlags & 0xC0u) == 0xC0u)
            continue;
        const float depth = NodeViewDepth(pass->viewMatrix, node);
        for (int m = 0; m < node.materialCount; ++m)
            AddDepthEntry(*pass, node, static_cast<uint32_t>(n), static_cast<uint32_t>(m), replacement, depth);
    }
    RunDepthPass(pass, *queue, passContext);
}

void RenderDepthPassForList(const dynamic_array<RenderObjectData>& objects, CullingResults& results,
                            const ReplacementShader& replacement, bool noDynamicBatching, ShaderPassContext& passContext)
{
    const RenderNodeQueue* queue = results.nodeQueue;
    if (objects.empty() || queue == nullptr)
        return;
    DepthPass* pass = VELMO_NEW(DepthPass, kMemTempJobAlloc);
    InitDepthPass(*pass, results, noDynamicBatching);
    for (const RenderObjectData& o : objects)
    {
        // Indices that do not fit the queue are skipped. Unlike the node path, this one does not
        // test rendererFlags and sorts by the distance stored with the object.
        if (o.nodeIndex >= static_cast<uint32_t>(queue->GetNodeCount()))
            continue;
        AddDepthEntry(*pass, queue->GetNode(static_cast<int>(o.nodeIndex)), o.nodeIndex, o.materialIndex, replacement, o.sortDistance);
    }
    RunDepthPass(pass, *queue, passContext);
}

void RenderReplacementPassForNodes(CullingResults& results, Shader* replacementShader, const char* tagName,
                                   ShaderPassContext& passContext)
{
    const RenderNodeQueue* queue = results.nodeQueue;
    if (queue == nullptr || queue->GetNodeCount() == 0 || replacementShader == nullptr)
        return;
    ReplacementShader replacement;
    replacement.shader = replacementShader;
    replacement.tag = tagName && tagName[0] ? RegisterShaderTag(tagName) : 0;
    ReplacementPass* pass = VELMO_NEW(ReplacementPass, kMemTempJobAlloc);
    pass->cullingResults = &results;
    pass->viewMatrix = CurrentViewMatrix();
    pass->dynamicBatching = BuildDynamicBatching(false) ? 1 : 0;
    for (int n = 0; n < queue->GetNodeCount(); ++n)
    {
        const RenderNode& node = queue->GetNode(n);
        const float depth = NodeViewDepth(pass->viewMatrix, node);
        for (int m = 0; m < node.materialCount; ++m)
            AddReplacementEntry(*pass, node, static_cast<uint32_t>(n), static_cast<uint32_t>(m), replacement, depth);
    }
    RunReplacementPass(pass, *queue, passContext);
}

void RenderReplacementPassForList(const dynamic_array<RenderObjectData>& objects, CullingResults& results,
                                  const ReplacementShader& replacement, ShaderPassContext& passContext)
{
    const RenderNodeQueue* queue = results.nodeQueue;
    if (objects.empty() || queue == nullptr || replacement.shader == nullptr)
        return;
    ReplacementPass* pass = VELMO_NEW(ReplacementPass, kMemTempJobAlloc);
    pass->cullingResults = &results;
    pass->viewMatrix = CurrentViewMatrix();
    pass->dynamicBatching = BuildDynamicBatching(false) ? 1 : 0;
    for (const RenderObjectData& o : objects)
    {
        if (o.nodeIndex >= static_cast<uint32_t>(queue->GetNodeCount()))
            continue;
        AddReplacementEntry(*pass, queue->GetNode(static_cast<int>(o.nodeIndex)), o.nodeIndex, o.materialIndex, replacement,
                            o.sortDistance);
    }
    RunReplacementPass(pass, *queue, passContext);
}

// Draws the list again into the depth texture and then the depth-normals texture, as the camera's
// mode bits ask: 1 for depth, 2 for depth-normals, 3 for both. The depth step also needs leftover
// 0 and device support. A null depthTexture ends the call before either step, even if
// depthNormalsTexture is given.
void RenderAfterForwardDepthTextures(RenderLoopContext& context, RenderTexture* depthTexture, RenderTexture* depthNormalsTexture,
                                     const dynamic_array<RenderObjectData>& objects, bool separateDepth, int leftover,
                                     bool restoreTarget, ShaderPassContext& passContext)
{
    Camera* camera = ContextCamera(context);
    if (depthTexture == nullptr || objects.empty() || camera == nullptr || context.cullingResults == nullptr)
        return;
    CullingResults& results = *context.cullingResults;
    const GraphicsCaps* caps = GetGraphicsCaps();
    const int mode = camera->GetDepthTextureMode();
    if (leftover == 0 && caps && caps->hasDepthTextures && (mode & 1))
    {
        RenderTexture* target = TargetTexture(*camera);
        // With separate depth, or no target texture to borrow from, the depth texture is bound by
        // itself. Otherwise its colour is paired with the target's depth surface, so the list is
        // drawn against the depth already there.
        if (separateDepth || target == nullptr)
            RenderTexture::SetActive(depthTexture);
        else
            SetActiveColorAndDepth(depthTexture, target);
        RenderDepthPassForList(objects, results, ReplacementShader(), false, passContext);
        // The pass has changed the active surfaces and the view matrix, so the camera is set up
        // again. The viewport is set either way, through the flag or by the call below.
        camera->SetupRender(camera->GetRenderMatrices(), restoreTarget ? static_cast<uint32_t>(kCameraRenderSetupViewport) : 0u);
        if (!restoreTarget)
            camera->SetupViewport();
    }
    if (depthNormalsTexture != nullptr && (mode & 2))
    {
        GraphicsSettings* settings = GetGraphicsSettingsPtr();
        Shader* shader = settings ? PPtr<Shader>(settings->GetBuiltinShaderSettings(kBuiltinShaderDepthNormals).m_Shader.instanceID).Dereference() : nullptr;
        if (shader == nullptr || shader->GetShaderLabShader() == nullptr)
            return;
        RenderTexture* target = TargetTexture(*camera);
        if (target)
            SetActiveColorAndDepth(depthNormalsTexture, target);
        else
            RenderTexture::SetActive(depthNormalsTexture);
        ReplacementShader replacement;
        replacement.shader = shader;
        replacement.tag = RegisterShaderTag("RenderType");
        RenderReplacementPassForList(objects, results, replacement, passContext);
        camera->SetupRender(camera->GetRenderMatrices(), kCameraRenderSetupViewport);
    }
}
