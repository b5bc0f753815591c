/*
 * Turns a stream of applied passes and added objects into draw callbacks, merging neighbours where
 * it can. ApplyShaderPass stores the pass state, its flags and the instancing layout; Add reads
 * these to draw an object alone or queue it, and Flush hands the queue to RenderBatch, which picks
 * the node's single or multiple callback. BreaksBatch tells a caller beforehand whether a node may
 * join the run. The queue is drawn with the pass state held at flush time, so it must be flushed
 * before another pass is applied. RenderSingle goes around the queue with a pass of its own.
 */
#include "Runtime/Camera/BatchRenderer.h"

#include "Runtime/Camera/BatchRendererInstancing.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ApplyShaderPass.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/SharedMaterialData.h"

namespace
{
// Packed into m_PassFlags: two single bits, then the batching mode in bits 2 and 3. Batching
// allowed with mode 2 gives 1 | 2 << 2 = 9.
enum PassFlagBits : uint8_t
{
    kPassAllowsBatching = 1 << 0,
    kPassMultiPass = 1 << 1,
    kPassBatchingModeShift = 2
};

// Kept in m_StateFlags. Bits 2 and 3 hold bits 1 and 2 of the node's batch flags moved up by one,
// so a node flag value of 2 is stored as 4.
enum StateFlagBits : uint8_t
{
    kStateInstancingKeyword = 1 << 0,
    kStateNodeInstancingShift = 2,
    kStateNodeInstancingMask = 3 << 2,
    kStatePropertiesFitInstancing = 1 << 4
};

int BatchingMode(uint8_t passFlags)
{
    return (passFlags >> kPassBatchingModeShift) & 3;
}

// A null shader, or one without its runtime part, gives mode 0, which puts no limit on batching in
// Add.
int ShaderBatchingMode(Shader* shader)
{
    ShaderLabShader* runtime = shader ? shader->GetShaderLabShader() : nullptr;
    return runtime ? (runtime->m_DisableBatching & 3) : 0;
}

int WorldTransformParamsIndex()
{
    // -2 means not looked up yet. The search starts from -1, so a name that is not found is
    // remembered too and not searched for again.
    static int s_Index = -2;
    if (s_Index == -2)
    {
        InitializeBuiltinParamNames();
        int index = -1;
        FindBuiltinVectorParam("velmo_WorldTransformParams", index);
        s_Index = index;
    }
    return s_Index;
}
}

// The pass state starts at -1, so Add drops objects until a pass has been applied. Without a
// graphics device m_Device stays null and the calls through it are skipped, while the draw
// callbacks still run.
BatchRenderer::BatchRenderer(void* instancingScratch, const RenderNodeQueue& queue, bool dynamicBatching, bool instancingWanted)
    : m_Builtins(nullptr), m_Device(nullptr), m_Properties(kMemTempAlloc), m_PendingProperties(0), m_Entries(kMemTempAlloc),
      m_DynamicBatching(dynamicBatching ? 1 : 0), m_InstancingAllowed(0), m_InstancingScratch(instancingScratch), m_Queue(&queue),
      m_DrawSingle(nullptr), m_DrawMultiple(nullptr), m_BatchFlags(0), m_BatchWord(0), m_PassState(-1), m_PassFlags(0),
      m_PropertyHash(0), m_InstancingHash(0), m_Instancing(nullptr), m_InstancingOn(0), m_StateFlags(kStatePropertiesFitInstancing)
{
    if (HasGfxDevice())
    {
        m_Device = &GetGfxDevice();
        m_Builtins = &m_Device->GetBuiltinParamValues();
    }
    const GraphicsCaps* caps = GetGraphicsCaps();
    m_InstancingAllowed = instancingWanted && caps && (caps->featureFlags & kGfxFeatureInstancing) ? 1 : 0;
    m_Entries.reserve(128);
}

BatchRenderer::~BatchRenderer()
{
    // The queue and the scratch memory are borrowed, only the instancing state is owned. Entries
    // still pending are dropped, not drawn, so the last run needs a Flush before this.
    VELMO_DELETE(m_Instancing, kMemRenderer);
}

// Instancing takes both sides: material and pass must offer it, and the node must ask for it. The
// keywords are settled before the pass is applied with them; the programs that come back then feed
// UpdateInstancing.
int32_t BatchRenderer::ApplyShaderPass(ShaderPassContext& context, const SharedMaterialData& material, Shader* shader, ShaderPass& pass,
                                       int passIndex, int32_t nodeBatchFlags, bool multiPass, GrabPassTextures* grabMap)
{
    const bool passInstanced = m_InstancingAllowed && (material.flags & kSharedMaterialInstancing) != 0 && pass.m_HasInstancingVariant;
    const bool nodeInstanced = (nodeBatchFlags & kRenderNodeInstancing) != 0;
    // The fit bit outlives the pass, the others are rebuilt. The node's bits are kept so that
    // BreaksBatch can compare later nodes with the one this pass was applied for.
    m_StateFlags = static_cast<uint8_t>((m_StateFlags & kStatePropertiesFitInstancing) | (passInstanced ? kStateInstancingKeyword : 0) |
                                        ((nodeBatchFlags & 6) << 1));
    // Both keywords are set on each path, since the context keeps what the previous object left.
    // They exclude each other: a node with both flags gets plain instancing if the pass offers it,
    // else the procedural one.
    if (passInstanced && nodeInstanced)
    {
        context.keywords.Enable(kKeywordInstancingOn);
        context.keywords.Disable(kKeywordProceduralInstancingOn);
    }
    else
    {
        context.keywords.Disable(kKeywordInstancingOn);
        if (nodeBatchFlags & kRenderNodeProceduralInstancing)
            context.keywords.Enable(kKeywordProceduralInstancingOn);
        else
            context.keywords.Disable(kKeywordProceduralInstancingOn);
    }

    SubProgram* programs[kPassSubProgramCount] = {};
    const int32_t state = ApplyMaterialPassFromSharedData(material, pass, context, shader, passIndex, grabMap, programs, nullptr);
    UpdateInstancing(passInstanced && nodeInstanced && state != -1, material, programs, state);
    ++m_Stats.setPasses;
    m_PassState = state;
    // Bit 0 of the state allows batching. -1 has that bit set as well, so it is ruled out first.
    uint8_t flags = state != -1 && (state & 1) ? kPassAllowsBatching : 0;
    if (multiPass)
        flags |= kPassMultiPass;
    flags |= static_cast<uint8_t>(ShaderBatchingMode(shader) << kPassBatchingModeShift);
    m_PassFlags = flags;
    return state;
}

// Lays the instancing buffers out again only when the pass's programs
// change; a pass without instanced values leaves instancing off.
void BatchRenderer::UpdateInstancing(bool on, const SharedMaterialData& material, SubProgram* const* programs, int32_t state)
{
    // Off until the layout proves usable, so the early return leaves the pass without instancing.
    m_InstancingOn = 0;
    if (!on)
        return;
    if (m_Instancing == nullptr)
        m_Instancing = VELMO_NEW(InstancingBatchState, kMemRenderer);
    bool changed = false;
    for (int s = 0; s < kPassSubProgramCount; ++s)
        changed = changed || m_Instancing->programs[s] != programs[s];
    if (changed)
    {
        const ProgramParameterSet* sets[kPassSubProgramCount] = {};
        for (int s = 0; s < kPassSubProgramCount; ++s)
        {
            m_Instancing->programs[s] = programs[s];
            sets[s] = programs[s] ? &programs[s]->GetParameterSet() : nullptr;
        }
        m_Instancing->layout = InstancingLayout();
        m_Instancing->layout.Build(sets);
    }
    // Values no renderer gives come from the material.
    m_Instancing->layout.defaultSheet = &material.properties;
    // Set even when the layout is reused, because two materials can share programs and still
    // differ in pass state. The material's sheet is held by pointer and must live until the run is
    // drawn.
    m_Instancing->channels = static_cast<uint32_t>(state);
    const InstancingLayout& layout = m_Instancing->layout;
    // An instance limit of 0 or 0xFFFFFFFF counts as unusable, like a layout without buffers.
    m_InstancingOn = !layout.buffers.empty() && layout.maxInstances > 0 && layout.maxInstances != 0xFFFFFFFFu ? 1 : 0;
}

// Sends the per-object values to the device and clears them, so that they are not sent again for
// the next object. A pending mark alone is enough for a push, even if the sheet holds nothing.
void BatchRenderer::PushPendingProperties()
{
    if (m_Properties.GetPendingCount() == 0 && m_Properties.IsEmpty() && !m_PendingProperties)
        return;
    m_Properties.MergePendingProperties();
    if (m_Device)
        m_Device->SetShaderPropertiesCopied(m_Properties);
    m_Properties.Clear(true);
    m_PendingProperties = 0;
}

// Compares only callbacks and batch words with the current run. A caller has to ask BreaksBatch
// and flush when property sheets differ, or the object may be drawn with the sheet of the run's
// first object.
void BatchRenderer::Add(const BatchRendererEntry& entry)
{
    // The dropped object's values go with it, or the next object would inherit them.
    if (m_PassState == -1)
    {
        m_PendingProperties = 0;
        m_Properties.Clear(true);
        return;
    }
    if (entry.nodeIndex >= static_cast<uint32_t>(m_Queue->GetTotalNodeCount()))
        return;
    PushPendingProperties();
    const RenderNode& node = m_Queue->GetNode(static_cast<int>(entry.nodeIndex));
    if (node.drawSingle != m_DrawSingle || node.drawMultiple != m_DrawMultiple || node.batchFlags != m_BatchFlags ||
        node.batchWord != m_BatchWord)
    {
        Flush(kBreakNone);
        m_DrawSingle = node.drawSingle;
        m_DrawMultiple = node.drawMultiple;
        m_BatchFlags = node.batchFlags;
        m_BatchWord = node.batchWord;
    }
    const int mode = BatchingMode(m_PassFlags);
    // With instancing off, an object is also drawn alone when pass or node rules out dynamic
    // batching, or when the shader's mode forbids it. Mode 1 always does; mode 2 does so only
    // during a fade, so lodFade 0.5 is drawn alone and lodFade 0 can be queued.
    const bool alone = node.drawMultiple == nullptr ||
                       (!m_InstancingOn && ((m_PassFlags & kPassAllowsBatching) == 0 || (node.batchFlags & kRenderNodeDynamicBatching) == 0 ||
                                            mode == 1 || (mode == 2 && node.lodFade != 0.0f)));
    if (alone)
    {
        // The pending run goes first, which keeps the order in which objects were added.
        Flush(kBreakNone);
        RenderBatch(&entry, 1, m_PassState);
        m_PropertyHash = node.propertySheetHashes[0];
        return;
    }
    if (m_Entries.empty())
    {
        m_PropertyHash = node.propertySheetHashes[0];
        bool shareSheet = node.propertySheet != nullptr;
        if (m_InstancingOn)
        {
            // Per-renderer values that fit go into the instance buffers.
            m_InstancingHash = node.propertySheetHashes[1];
            const bool fits = m_InstancingHash == 0 || node.propertySheet == nullptr ||
                              m_Instancing->layout.IsSheetCompatible(*node.propertySheet);
            m_StateFlags = static_cast<uint8_t>(fits ? (m_StateFlags | kStatePropertiesFitInstancing)
                                                     : (m_StateFlags & ~kStatePropertiesFitInstancing));
            // A sheet that fits is not bound, as the instance buffers carry its values. One that
            // does not fit is bound for the whole run, and BreaksBatch then admits only nodes with
            // the same full hash.
            shareSheet = shareSheet && !fits;
        }
        if (shareSheet && m_Device)
            m_Device->SetShaderPropertiesShared(*node.propertySheet);
    }
    m_Entries.push_back(entry);
}

void BatchRenderer::Flush(int)
{
    if (m_Entries.empty())
        return;
    // RenderBatch reads the entries in place, so they are cleared only after it returns.
    RenderBatch(m_Entries.data(), static_cast<int>(m_Entries.size()), m_PassState);
    m_Entries.clear();
}

// The callbacks come from the first entry, so a run must share them. A lone entry still takes the
// multiple path when instancing is on and the node has that callback. Node indices are not checked
// here; Add and RenderSingle do that.
void BatchRenderer::RenderBatch(const BatchRendererEntry* entries, int count, int32_t passState)
{
    if (count <= 0)
        return;
    const RenderNode& first = m_Queue->GetNode(static_cast<int>(entries[0].nodeIndex));
    if (count == 1 && (!m_InstancingOn || first.drawMultiple == nullptr))
    {
        if (first.drawSingle == nullptr)
            return;
        if (m_Device)
            m_Device->SetWorldMatrixAndType(first.worldMatrix, static_cast<int>(first.transformType));
        first.drawSingle(*m_Queue, entries[0].nodeIndex, passState, entries[0].subMeshIndex);
        ++m_Stats.draws;
        return;
    }
    if (first.drawMultiple == nullptr)
        return;
    RenderMultipleArgs args;
    // The entry list is borrowed, so a callback may use it only during the call.
    args.entries = entries;
    args.count = count;
    args.notMultiPass = (m_PassFlags & kPassMultiPass) == 0;
    args.dynamicBatching = m_DynamicBatching && args.notMultiPass;
    args.instancing = m_InstancingOn ? m_Instancing : nullptr;
    first.drawMultiple(*m_Queue, args, passState);
    ++m_Stats.draws;
    if (count > 1)
        ++m_Stats.mergedRuns;
}

// Leaves m_PassState and the pending list alone but replaces the applied pass and turns instancing
// off. Pending entries must be flushed before, and a later Add needs a new ApplyShaderPass.
void BatchRenderer::RenderSingle(ShaderPassContext& context, const SharedMaterialData& material, Shader* shader, ShaderPass& pass,
                                 int passIndex, GrabPassTextures* grabMap, uint32_t nodeIndex, uint32_t subMesh, bool useCustom)
{
    context.keywords.Disable(kKeywordInstancingOn);
    m_StateFlags &= static_cast<uint8_t>(~kStateInstancingKeyword);
    m_InstancingOn = 0;
    const int32_t state = ApplyMaterialPassFromSharedData(material, pass, context, shader, passIndex, grabMap, nullptr, nullptr);
    ++m_Stats.setPasses;
    // Done even if the pass turns out unusable, so that the values do not reach the next object.
    PushPendingProperties();
    if (state == -1 || nodeIndex >= static_cast<uint32_t>(m_Queue->GetTotalNodeCount()))
        return;
    const RenderNode& node = m_Queue->GetNode(static_cast<int>(nodeIndex));
    // A node without a custom callback falls through to the ordinary single draw.
    if (useCustom && node.drawCustom)
    {
        if (m_Device)
            m_Device->SetWorldMatrixAndType(node.worldMatrix, static_cast<int>(node.transformType));
        node.drawCustom(*m_Queue, nodeIndex, state, subMesh, useCustom);
        ++m_Stats.draws;
        return;
    }
    const BatchRendererEntry entry{nodeIndex, subMesh};
    RenderBatch(&entry, 1, state);
}

bool BatchRenderer::IsLODFadeDirect() const
{
    return m_InstancingOn && m_Instancing != nullptr && (m_Instancing->layout.builtinsUsed & (1u << kInstancedLODFade)) != 0;
}

// Not a pure question: it can store a new instancing hash and fit bit. After a nonzero answer the
// caller should flush, so that Add sets both up again from the first object of the next run.
int BatchRenderer::BreaksBatch(const RenderNode& node, int32_t nodeBatchFlags)
{
    // These bits chose the keywords in ApplyShaderPass, so a node that differs needs the pass
    // applied again.
    if ((m_StateFlags & kStateInstancingKeyword) &&
        ((nodeBatchFlags & 6) << 1) != (m_StateFlags & kStateNodeInstancingMask))
        return kBreakInstancingFlags;
    if (node.propertySheetHashes[0] == m_PropertyHash)
        return kBreakNone;
    if ((m_StateFlags & kStateInstancingKeyword) == 0)
        return kBreakPropertyHash;
    // Instanced runs carry per-renderer values in the instance buffer.
    const bool hadFit = (m_StateFlags & kStatePropertiesFitInstancing) != 0;
    if (node.propertySheetHashes[1] != m_InstancingHash)
    {
        // Values the instance buffer cannot carry would be lost in the run.
        m_InstancingHash = node.propertySheetHashes[1];
        const bool fits = m_InstancingHash == 0 || node.propertySheet == nullptr || m_Instancing == nullptr ||
                          m_Instancing->layout.IsSheetCompatible(*node.propertySheet);
        m_StateFlags = static_cast<uint8_t>(fits ? (m_StateFlags | kStatePropertiesFitInstancing)
                                                 : (m_StateFlags & ~kStatePropertiesFitInstancing));
        // Both sides must fit. If the run's sheet was bound whole, even a node that fits ends the
        // run, since that sheet would act on it too.
        return hadFit && fits ? kBreakNone : kBreakInstancingProperties;
    }
    return hadFit ? kBreakNone : kBreakInstancingProperties;
}

void BatchRenderer::SetFlipSign(GfxDevice& device, bool mirrored)
{
    const int index = WorldTransformParamsIndex();
    if (index < 0)
        return;
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    // Read first and written back whole, so that x, y and z keep their values and only the sign in
    // w changes.
    Vector4f v = values.GetVector(index);
    v.w = mirrored ? -1.0f : 1.0f;
    values.SetVector(index, v);
}
