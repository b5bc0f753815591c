/*
 * Turns particle renderers into render nodes and draws those nodes from geometry held in dynamic
 * chunks. Preparing a node copies the renderer's frame state into the per-frame page buffer and
 * picks one of six draw functions by mesh mode and mask interaction. The draw functions later read
 * that copy, gather ranges for trails and then for particles, and submit each list in one call.
 * UpdateVertexFormat settles the stride, format and list hash that nodes carry, so it has to run
 * before the frame state is copied. The mask stencil states are shared statics that device
 * callbacks fill and clear.
 */
#include "Runtime/ParticleSystem/ParticleRendererDraw.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <xxhash.h>

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/Word.h"

namespace
{
namespace particle_renderer_draw_local
{
// The "last" values are overwritten as batches are drawn, while batches, trailDraws and
// particleDraws only count up here.
ParticleDrawStats s_Stats;
} // namespace particle_renderer_draw_local
// Indexed by mask interaction, 0 to 2. A null slot is not fetched yet or was forgotten at device
// cleanup; draws read slots 1 and 2 only.
const DeviceStencilState* s_MaskStates[3] = {nullptr, nullptr, nullptr};
StaticMeshVertexFormat s_TrailFormat24;
StaticMeshVertexFormat s_TrailFormat52;

// The channels add up to the strides used below: 12 bytes of position, 4 of colour and 8 of uv0
// make 24; 12 of normal and 16 of tangent on top make 52.
const uint32_t kTrailChannels24 = 13;  // position, colour, uv0
const uint32_t kTrailChannels52 = 143; // position, normal, colour, uv0, tangent

// Uses the registered static format when its holder is filled. Otherwise it builds the layout from
// the same channel mask and asks the format manager; that result is not put in the holder, so the
// next call looks again.
MeshVertexFormat* TrailFormat(bool lighting)
{
    StaticMeshVertexFormat& holder = lighting ? s_TrailFormat52 : s_TrailFormat24;
    if (holder.format != nullptr)
        return holder.format;
    VertexChannelsLayout layout = {};
    BuildChannelLayoutFromMask(lighting ? kTrailChannels52 : kTrailChannels24, GetDefaultChannelFormats(), layout.channels);
    return GetMeshVertexFormatManager().GetMeshVertexFormat(layout);
}

// Null for an index past the end of the queue. The cast holds only for nodes completed by
// FinishParticleNode, which points kindData at this type.
const ParticleRenderNodeData* NodeData(const RenderNodeQueue& queue, uint32_t index)
{
    if (index >= static_cast<uint32_t>(queue.GetTotalNodeCount()))
        return nullptr;
    return static_cast<const ParticleRenderNodeData*>(queue.GetNode(static_cast<int>(index)).kindData);
}

void DrawRanges(const DynamicGeometryChunk& chunk, MeshVertexFormat* format, uint32_t passChannels,
                const dynamic_array<ParticleDrawRange>& ranges)
{
    if (format == nullptr || ranges.empty())
        return;
    DynamicVBO& vbo = GetGfxDevice().GetDynamicVBO();
    VertexDeclaration* declaration = format->GetVertexDeclaration(passChannels, nullptr, false);
    vbo.DrawChunk(chunk, passChannels, format->GetChannelMask(), declaration, ranges.data(), static_cast<int>(ranges.size()));
}

// Takes the entries with sub-mesh 1, which stand for trails. The chunk of the first node that adds
// a range and the format of the first range's stride serve the whole list, so the nodes of one
// batch have to agree on both.
void DrawTrails(const RenderNodeQueue& queue, const RenderMultipleArgs& args, uint32_t passChannels,
                dynamic_array<ParticleDrawRange>& ranges)
{
    const DynamicGeometryChunk* chunk = nullptr;
    for (int i = 0; i < args.count; ++i)
    {
        if (args.entries[i].subMeshIndex != 1)
            continue;
        const ParticleRenderNodeData* node = NodeData(queue, args.entries[i].nodeIndex);
        if (node == nullptr)
            continue;
        // The size before and after tells whether the node added anything; a node without trail
        // vertices must not supply the chunk.
        const size_t before = ranges.size();
        AddTrailDrawRange(*node, ranges);
        if (chunk == nullptr && ranges.size() > before)
            chunk = &node->frame.trailChunk;
    }
    particle_renderer_draw_local::s_Stats.lastTrailRanges = static_cast<int32_t>(ranges.size());
    if (chunk == nullptr)
        return;
    DrawRanges(*chunk, TrailFormat(ranges[0].vertexStride == 52), passChannels, ranges);
    ++particle_renderer_draw_local::s_Stats.trailDraws;
}

// Takes the entries DrawTrails passes over. The first node that adds a range supplies the chunk
// and the vertex format for the whole list, so the nodes in a batch must share them. Nodes that
// add nothing are skipped before their property sheet is applied.
void DrawParticles(const RenderNodeQueue& queue, const RenderMultipleArgs& args, uint32_t passChannels, bool meshKind,
                   dynamic_array<ParticleDrawRange>& ranges)
{
    const ParticleRenderNodeData* first = nullptr;
    GfxDevice& device = GetGfxDevice();
    for (int i = 0; i < args.count; ++i)
    {
        if (args.entries[i].subMeshIndex == 1)
            continue;
        const ParticleRenderNodeData* node = NodeData(queue, args.entries[i].nodeIndex);
        if (node == nullptr)
            continue;
        const size_t before = ranges.size();
        AddParticleDrawRanges(*node, meshKind, ranges);
        if (ranges.size() == before)
            continue;
        if (first == nullptr)
            first = node;
        const RenderNode& rn = queue.GetNode(static_cast<int>(args.entries[i].nodeIndex));
        if (rn.propertySheet != nullptr)
            device.SetShaderPropertiesCopied(*rn.propertySheet);
    }
    particle_renderer_draw_local::s_Stats.lastParticleRanges = static_cast<int32_t>(ranges.size());
    if (first == nullptr)
        return;
    DrawRanges(first->frame.particleChunk, const_cast<MeshVertexFormat*>(first->frame.vertexFormat), passChannels, ranges);
    ++particle_renderer_draw_local::s_Stats.particleDraws;
}

// Kind packs two choices: Kind % 3 is the mask interaction, and Kind below 3 means mesh particles.
// Kind 5, for example, is non-mesh geometry with mask interaction 2. passState doubles as the mask
// of vertex channels the pass wants, and -1 means there is nothing to draw.
template<int Kind>
void DrawParticleRenderNodes(const RenderNodeQueue& queue, const RenderMultipleArgs& args, int32_t passState)
{
    if (passState == -1 || !HasGfxDevice() || args.count <= 0)
        return;
    GfxDevice& device = GetGfxDevice();
    device.SetWorldMatrixAndType(Matrix4x4f(Matrix4x4f::kIdentity), 0);
    const int mask = Kind % 3;
    particle_renderer_draw_local::s_Stats.lastMaskInteraction = mask;
    // The mask state is left as it is for the next draw to set its own.
    if (mask != 0)
    {
        // The slots are null after a device cleanup, so the states are fetched on first use if no
        // callback has done it.
        if (s_MaskStates[mask] == nullptr)
            CreateParticleMaskStencilStates();
        SetSpriteMaskStencilState(s_MaskStates[mask]);
    }
    dynamic_array<ParticleDrawRange> ranges(kMemTempAlloc);
    ranges.reserve(static_cast<size_t>(args.count) * 2);
    const uint32_t channels = static_cast<uint32_t>(passState);
    DrawTrails(queue, args, channels, ranges);
    // Both helpers submit the whole list they are given, so the trail ranges must be gone before
    // particle ranges are gathered, or they would be drawn again with the particle format.
    ranges.clear();
    DrawParticles(queue, args, channels, Kind < 3, ranges);
    ++particle_renderer_draw_local::s_Stats.batches;
}

// Wraps the node as a batch of one. The entry lives on this stack frame, which is enough because
// the drawing is done before the call returns.
template<int Kind>
void DrawParticleRenderNode(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t passState, uint32_t subMesh)
{
    BatchRendererEntry entry = {nodeIndex, subMesh};
    RenderMultipleArgs args = {};
    args.entries = &entry;
    args.count = 1;
    DrawParticleRenderNodes<Kind>(queue, args, passState);
}

// Both tables are indexed by the kind FinishParticleNode computes, so their order must match the
// template's reading of Kind.
const RenderNodeDrawSingle kDrawSingle[kParticleDrawKindCount] = {
    &DrawParticleRenderNode<0>, &DrawParticleRenderNode<1>, &DrawParticleRenderNode<2>,
    &DrawParticleRenderNode<3>, &DrawParticleRenderNode<4>, &DrawParticleRenderNode<5>};
const RenderNodeDrawMultiple kDrawMultiple[kParticleDrawKindCount] = {
    &DrawParticleRenderNodes<0>, &DrawParticleRenderNodes<1>, &DrawParticleRenderNodes<2>,
    &DrawParticleRenderNodes<3>, &DrawParticleRenderNodes<4>, &DrawParticleRenderNodes<5>};

// Steps 3 and 4 of a node: the frame state copied into the per-frame
// buffer, the callbacks and the batching words.
bool FinishParticleNode(ParticleSystemRenderer& renderer, LinearPageBuffer& buffer, RenderNode& node)
{
    void* room = buffer.Append(sizeof(ParticleRenderNodeData));
    if (room == nullptr)
        return false;
    // The frame state is copied by value, so a later change to the renderer's own state does not
    // alter a node already queued. The page buffer holds the memory, and no cleanup is set for it
    // on the node.
    ParticleRenderNodeData* data = new (room) ParticleRenderNodeData();
    data->frame = renderer.GetFrameState();
    data->renderMode = renderer.GetRenderMode();
    // Out-of-range settings are clamped, -1 to 0 and 7 to 2, because the value becomes part of a
    // table index.
    const int mask = std::min(std::max(renderer.GetMaskInteraction(), 0), 2);
    const bool mesh = data->renderMode == kParticleRenderMesh;
    const int kind = (mesh ? 0 : 3) + mask;
    node.kindData = data;
    // Mixes the stream list's hash with the trail lighting word, so a difference in either
    // normally gives a different batching word.
    node.batchWord = renderer.GetActiveListHash() ^ renderer.GetTrailLightingWord();
    node.drawSingle = kDrawSingle[kind];
    node.drawMultiple = kDrawMultiple[kind];
    node.drawCustom = nullptr;
    node.cleanup = nullptr;
    // Mesh particles with 32-bit indices (index format 1) are kept out of dynamic batching; other
    // particle nodes are allowed in.
    node.batchFlags = (!mesh || data->frame.meshDraw.indexFormat == 0) ? kRenderNodeDynamicBatching : 0;
    node.sortingFudge = renderer.GetSortingFudge();
    return true;
}

void PrepareNodes(RenderNodeExtractionJob& job)
{
    // The geometry of this camera's particles must be handed back to the
    // device before it is drawn.
    if (HasGfxDevice())
        GetGfxDevice().EndAllGeometryJobs();
    while (job.currentItem < job.endItem)
    {
        const RenderSceneNode& sceneNode = job.CurrentSceneNode();
        BaseRenderer* base = sceneNode.renderer;
        // The item is left unconsumed, so currentItem still points at the first node of another
        // renderer type when the loop ends.
        if (base == nullptr || base->GetRendererType() != kRendererParticleSystem)
            break;
        const float fade = job.CurrentLODFade();
        ++job.currentItem;
        if ((sceneNode.flags & RenderSceneNode::kRemovedWhileLocked) != 0)
            continue;
        ParticleSystemRenderer& renderer = static_cast<ParticleSystemRenderer&>(*static_cast<Renderer*>(base));
        RenderNode& node = job.nodes[job.nextOutputIndex];
        BaseRenderer::FillRenderNodeBase(renderer, node, fade);
        if (job.WantsProbes())
            BaseRenderer::FillRenderNodeProbes(renderer, node);
        BaseRenderer::FillRenderNodeMaterials(renderer, job.pageBuffer, node);
        // On failure the materials just filled in are released and nextOutputIndex stays put, so
        // the next renderer reuses this slot and the output has no gaps.
        if (!FinishParticleNode(renderer, job.pageBuffer, node))
        {
            ReleaseRenderNodeMaterials(node);
            continue;
        }
        ++job.nextOutputIndex;
    }
}

// Fills no node itself: it defers the work to the main thread and steps past one item so that
// extraction can go on.
void PrepareOnJob(RenderNodeExtractionJob& job)
{
    RenderNodeQueue::DeferToMainThread(job);
    ++job.currentItem;
}

void OnGraphicsInitialized() { CreateParticleMaskStencilStates(); }
} // namespace

ParticleDrawStats& GetParticleDrawStats() { return particle_renderer_draw_local::s_Stats; }

// Adds one range or none. The stride follows the lighting flag and has to match the format
// TrailFormat picks; index offset and count stay zero.
void AddTrailDrawRange(const ParticleRenderNodeData& node, dynamic_array<ParticleDrawRange>& out)
{
    const ParticleRenderFrameState& f = node.frame;
    if (f.particleCount == 0 || f.trailVertexCount == 0)
        return;
    out.push_back(ParticleDrawRange{f.trailLighting ? 52u : 24u, static_cast<uint32_t>(f.trailVertexByteOffset),
                                    static_cast<uint32_t>(f.trailVertexCount), 2, 0, 0});
}

// Mesh particles give a single range with 2- or 4-byte indices. Other modes give four vertices and
// six indices per particle, split into several ranges when there are more quads than one draw may
// hold.
void AddParticleDrawRanges(const ParticleRenderNodeData& node, bool meshKind, dynamic_array<ParticleDrawRange>& out)
{
    const ParticleRenderFrameState& f = node.frame;
    if (f.particleCount == 0)
        return;
    if (meshKind)
    {
        if (f.meshDraw.totalIndexCount == 0)
            return;
        out.push_back(ParticleDrawRange{f.vertexStride, static_cast<uint32_t>(f.vertexByteOffset), f.meshDraw.totalVertexCount,
                                        f.meshDraw.indexFormat == 1 ? 4u : 2u, static_cast<uint32_t>(f.indexByteOffset),
                                        f.meshDraw.totalIndexCount});
        return;
    }
    if (node.renderMode == kParticleRenderNone)
        return;
    const uint32_t n = static_cast<uint32_t>(f.particleCount);
    // With a limit of M quads, 2.5 M particles give ranges of M, M and M/2, and exactly M give one
    // range with no empty tail. The vertex offset moves on by whole ranges while the index offset
    // stays, so the ranges share the same indices.
    for (uint32_t j = 0; j * kParticleMaxQuadsPerDraw < n; ++j)
    {
        const uint32_t q = std::min<uint32_t>(n - j * kParticleMaxQuadsPerDraw, kParticleMaxQuadsPerDraw);
        out.push_back(ParticleDrawRange{f.vertexStride, static_cast<uint32_t>(f.vertexByteOffset) + j * kParticleMaxQuadsPerDraw * 4u * f.vertexStride,
                                        4 * q, 2, static_cast<uint32_t>(f.indexByteOffset), 6 * q});
    }
}

void PrepareParticleRenderNodes(RenderNodeExtractionJob& job) { PrepareNodes(job); }
void PrepareParticleRenderNodesSecondary(RenderNodeExtractionJob& job) { PrepareNodes(job); }

// The single-node counterpart of PrepareNodes. A negative index from the base class is passed on
// untouched; if the page buffer has no room, the node's materials are released and -1 is returned.
int32_t ParticleSystemRenderer::FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args)
{
    const int32_t index = Super::FillRenderNode(queue, args);
    if (index < 0)
        return index;
    RenderNode& node = queue.GetNode(index);
    if (!FinishParticleNode(*this, *args.pageBuffer, node))
    {
        ReleaseRenderNodeMaterials(node);
        return -1;
    }
    return index;
}

void CreateParticleMaskStencilStates()
{
    // The device keeps one object per description and owns it.
    for (int kind = 0; kind < 3; ++kind)
        s_MaskStates[kind] = GetSpriteMaskStencilState(kind);
}

// Only drops the pointers, since the objects belong to the device. The next masked draw or setup
// callback fetches them again.
void ForgetParticleMaskStencilStates()
{
    for (const DeviceStencilState*& state : s_MaskStates)
        state = nullptr;
}

// Each registration is checked first, so calling this twice does not make a callback run twice.
void RegisterParticleMaskStencilCallbacks()
{
    CallbackArray& initialized = GetEngineCallbacks().initializedEngineGraphics;
    if (!initialized.IsRegistered(&OnGraphicsInitialized))
        initialized.Register(&OnGraphicsInitialized);
    if (!GfxDeviceSetupCallbacks.IsRegistered(&CreateParticleMaskStencilStates))
        GfxDeviceSetupCallbacks.Register(&CreateParticleMaskStencilStates);
    if (!GfxDeviceCleanupCallbacks.IsRegistered(&ForgetParticleMaskStencilStates))
        GfxDeviceCleanupCallbacks.Register(&ForgetParticleMaskStencilStates);
}

void UnregisterParticleMaskStencilCallbacks()
{
    GfxDeviceSetupCallbacks.Unregister(&CreateParticleMaskStencilStates);
    GfxDeviceCleanupCallbacks.Unregister(&ForgetParticleMaskStencilStates);
    ForgetParticleMaskStencilStates();
}

// The flag limits registration to one time per process, however often the render nodes are
// registered and unregistered.
void RegisterTrailVertexFormats()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterStaticMeshVertexFormat(s_TrailFormat24, kTrailChannels24);
    RegisterStaticMeshVertexFormat(s_TrailFormat52, kTrailChannels52);
}

void RegisterParticleRenderNodes()
{
    RegisterTrailVertexFormats();
    RegisterRenderNodeExtractor(kRendererParticleSystem, &PrepareParticleRenderNodes, &PrepareOnJob, nullptr, nullptr);
}

void UnregisterParticleRenderNodes() { UnregisterRenderNodeExtractor(kRendererParticleSystem); }

// ---- vertex format

int GetParticleStreamWidth(int id)
{
    // Widths are in floats and indexed by stream id. Streams with a vertex channel of their own
    // have width 0, as does an id outside the table.
    static const int8_t kWidths[kMaxParticleStreams] = {
        0, 0, 0, 0,             // position, normal, tangent, colour: vertex channels
        2, 2, 2, 2,             // uv0 to uv3
        1, 1, 3, 1,             // sheet blend, sheet frame, centre, corner index
        1, 2, 3, 1, 3, 1, 3,    // sizes, spins, spin rates
        3, 1, 1, 1,             // velocity, speed, age fraction, inverse lifetime
        1, 2, 3, 4, 1, 2, 3, 4, // fixed and aging randoms
        1, 2, 3, 4, 1, 2, 3, 4, // custom data 1 and 2
        1, 2, 3, 1, 2, 3};      // noise channels A and B
    return id >= 0 && id < kMaxParticleStreams ? kWidths[id] : 0;
}

namespace
{
// Writes the stream ids in vertex order, closed by the end mark. The list is zeroed first because
// the hash later covers all its bytes, including those behind the mark. Custom streams win over
// the mesh's channels, and without either a fixed list of four is used.
void BuildActiveList(const ParticleSystemRenderer& r, uint8_t* list, uint32_t& strideStart)
{
    std::memset(list, 0, kParticleStreamListBytes);
    strideStart = 0;
    int n = 0;
    if (r.GetUseCustomVertexStreams())
    {
        while (n < kMaxParticleStreams && r.GetConfiguredStreams()[n] != kParticleStreamEnd)
        {
            list[n] = r.GetConfiguredStreams()[n];
            ++n;
        }
    }
    else if (r.GetRenderMode() == kParticleRenderMesh && r.GetCachedMesh(0) != nullptr)
    {
        const VertexData& vd = r.GetCachedMesh(0)->GetVertexData();
        // u is one past the highest texture channel present, so gaps are filled: a mesh with
        // channels 0 and 2 gets uv0, uv1 and uv2.
        int u = 0;
        for (int c = 0; c < 4; ++c)
            if (vd.HasChannel(kShaderChannelTexCoord0 + c))
                u = c + 1;
        list[n++] = kParticleStreamPosition;
        if (vd.HasChannel(kShaderChannelNormal))
            list[n++] = kParticleStreamNormal;
        list[n++] = kParticleStreamColor;
        for (int c = 0; c < u; ++c)
            list[n++] = static_cast<uint8_t>(kParticleStreamUV0 + c);
        if (vd.HasChannel(kShaderChannelTangent))
            list[n++] = kParticleStreamTangent;
        // Texture coordinate 1 is declared with four components here.
        if (u >= 2)
            strideStart = 8;
    }
    else
    {
        const uint8_t defaults[] = {kParticleStreamPosition, kParticleStreamNormal, kParticleStreamColor, kParticleStreamUV0};
        std::memcpy(list, defaults, sizeof(defaults));
        n = 4;
    }
    list[n] = kParticleStreamEnd;
}
} // namespace

// A non-zero list hash marks the format as built, so work is done again only after the hash has
// been set back to zero. A plain mesh with normals and two uv sets starts at 8 bytes and adds 28
// for position, normal and colour and 16 for the uvs, giving 52.
void ParticleSystemRenderer::UpdateVertexFormat()
{
    if (m_ActiveListHash != 0)
        return;
    uint32_t stride = 0;
    BuildActiveList(*this, m_ActiveStreams, stride);
    uint32_t packed = 0, uvStreams = 0, channelMask = 0;
    VertexChannelFormat formats[kShaderChannelCount] = {};
    m_WantsNoiseSum = m_WantsNoiseImpulse = false;
    int pending = 0, closed = 0;
    bool hasPosition = false;
    // Texture channels past the fourth fall onto the fourth's slot, so they are not declared
    // separately, though their bytes still count in the stride.
    auto closeChannel = [&](int dimension) {
        const int channel = kShaderChannelTexCoord0 + std::min(closed, 3);
        formats[channel] = VertexChannelFormat{kVertexFormatFloat, static_cast<uint8_t>(dimension)};
        channelMask |= 1u << channel;
        ++closed;
    };
    for (int i = 0; i < kMaxParticleStreams && m_ActiveStreams[i] != kParticleStreamEnd; ++i)
    {
        const int id = m_ActiveStreams[i];
        if (id > kParticleStreamEnd)
        {
            ErrorStringWithInstanceID(FormatString("Unexpected Particle System vertex stream (%d)", id).c_str(), GetInstanceID());
            continue;
        }
        switch (id)
        {
        case kParticleStreamPosition:
            stride += 12, hasPosition = true;
            formats[kShaderChannelVertex] = VertexChannelFormat{kVertexFormatFloat, 3};
            channelMask |= 1u << kShaderChannelVertex;
            continue;
        case kParticleStreamNormal:
            stride += 12;
            formats[kShaderChannelNormal] = VertexChannelFormat{kVertexFormatFloat, 3};
            channelMask |= 1u << kShaderChannelNormal;
            continue;
        case kParticleStreamTangent:
            stride += 16;
            formats[kShaderChannelTangent] = VertexChannelFormat{kVertexFormatFloat, 4};
            channelMask |= 1u << kShaderChannelTangent;
            continue;
        case kParticleStreamColor:
            stride += 4;
            formats[kShaderChannelColor] = VertexChannelFormat{kVertexFormatColor, 4};
            channelMask |= 1u << kShaderChannelColor;
            continue;
        default: break;
        }
        const int w = GetParticleStreamWidth(id);
        if (id >= kParticleStreamUV0 && id <= kParticleStreamUV3)
            ++uvStreams;
        if (id >= kParticleStreamNoiseTotalX && id <= kParticleStreamNoiseTotalXYZ)
            m_WantsNoiseSum = true;
        if (id >= kParticleStreamNoiseLatestX && id <= kParticleStreamNoiseLatestXYZ)
            m_WantsNoiseImpulse = true;
        packed += 4u * uint32_t(w);
        // Custom streams are packed tightly into groups of four floats. uv0 (2) and centre (3)
        // make 5: one full channel is closed and 1 float stays pending, closed after the loop. At
        // most 3 floats wait and a stream has at most 4, so one close per stream is enough.
        if (m_UseCustomVertexStreams)
        {
            pending += w;
            if (pending >= 4)
            {
                closeChannel(4);
                pending -= 4;
            }
        }
        else
            closeChannel(closed == 1 ? 4 : 2);
    }
    if (pending > 0)
        closeChannel(pending);
    stride += packed;
    // A list without a position still gets one, and the offsets below run in channel order, so its
    // place in the list does not matter.
    if (!hasPosition)
    {
        stride += 12;
        formats[kShaderChannelVertex] = VertexChannelFormat{kVertexFormatFloat, 3};
        channelMask |= 1u << kShaderChannelVertex;
    }
    m_VertexStride = static_cast<uint16_t>(stride);
    m_PackedByteCount = static_cast<uint16_t>(packed);
    m_UVStreamCount = static_cast<uint16_t>(uvStreams);

    // Channels in vertex order; a channel whose offset no longer fits the
    // layout's byte (packed streams past the declared ones) is left out.
    VertexChannelsLayout layout = {};
    uint32_t offset = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((channelMask & (1u << c)) == 0)
            continue;
        // The tangent is placed from the end, because undeclared packed streams take room the
        // running offset misses. With a position, five full packed channels and a tangent the
        // stride is 108: the tangent sits at 92, while the running offset would say 76.
        if (c == kShaderChannelTangent)
            offset = stride - 16;
        if (offset <= 255)
            layout.channels[c] = ChannelInfo{0, static_cast<uint8_t>(offset), formats[c].format, formats[c].dimension};
        offset += uint32_t(GetVertexFormatSize(formats[c].format)) * formats[c].dimension;
    }
    m_FrameState.vertexFormat = GetMeshVertexFormatManager().GetMeshVertexFormat(layout);
    m_FrameState.vertexStride = stride;
    m_ActiveListHash = XXH32(m_ActiveStreams, kParticleStreamListBytes, 0x8F37154Bu);
    // Passes on which noise values the streams read, along with the render mode. Without a game
    // object or a particle system on it, nothing is told.
    if (ParticleSystem* system = GetGameObjectPtr() ? GetGameObjectPtr()->QueryComponent<ParticleSystem>() : nullptr)
        system->SetRendererRequirements(m_RenderMode, m_WantsNoiseSum, m_WantsNoiseImpulse);
}
