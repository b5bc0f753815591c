/*
 * Turns sprite renderers into render queue nodes and draws those nodes one by one, in merged
 * batches or instanced. Extraction, on a worker or the main thread, takes references to a sprite's
 * mesh and device-buffer records, stores them with colour, flips and mask in the job's page buffer
 * and hangs the draw and cleanup callbacks on the node. Single and batched draws read the mesh
 * record's vertices and write transformed copies into the dynamic vertex buffer, while the
 * instanced path uses the device buffers. Both records must stay referenced until the cleanup
 * callback gives them back.
 */
#include "Runtime/Graphics/Sprites/SpriteRenderNode.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/BatchRendererInstancing.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Sprites/SpriteRenderData.h"
#include "Runtime/Graphics/Sprites/SpriteRenderer.h"
#include "Runtime/Math/BatchedVertexTransform.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// Resolved again by each start of the name table.
FastPropertyName s_RendererColor("_RendererColor");
FastPropertyName s_Flip("_Flip");
// Indexed by mask interaction 0 to 2. Null means not fetched yet: the first lookup fills all three
// slots, and ForgetMaskInteractionStencilStates empties them again.
const DeviceStencilState* s_MaskInteractionStates[3] = {nullptr, nullptr, nullptr};
SpriteDrawStats s_Stats;

const uint32_t kNormalBit = 1u << kShaderChannelNormal;
const uint32_t kColorBit = 1u << kShaderChannelColor;
const uint32_t kTangentBit = 1u << kShaderChannelTangent;
const uint32_t kUVBit = 1u << kShaderChannelTexCoord0;

// Where a node's source vertices are: positions (3 floats) in stream 0
// with the first texture coordinates (2 floats) of the same stream.
struct SpriteSource
{
    // All pointers here borrow from the node's mesh record, so a source is usable only while the
    // node holds its reference to that record.
    const uint8_t* vertices = nullptr;
    const uint8_t* uvs = nullptr;
    // One stride serves positions and texture coordinates, because GetSource accepts them only
    // from the same stream.
    uint32_t stride = 0;
    uint32_t vertexCount = 0;
    // Already moved to the start of the submesh's range when the mesh has exactly one submesh.
    const uint16_t* indices = nullptr;
    uint32_t indexCount = 0;
};

// Finds the node's vertices and indices and checks that they can be read as the batch kernel
// expects. On false, `out` may be partly filled and must not be used. The mesh pointer itself is
// not tested, so it must be set.
bool GetSource(const SpriteRenderNodeData& data, SpriteSource& out)
{
    const MeshSharedData& mesh = *data.meshData;
    const VertexData& v = mesh.m_VertexData;
    const ChannelInfo& pos = v.GetChannel(kShaderChannelVertex);
    const ChannelInfo& uv = v.GetChannel(kShaderChannelTexCoord0);
    // The kernel calls below read three floats and two floats per vertex at fixed steps and the
    // indices as 16-bit values; another format, stream split or index width would be misread.
    if (!v.HasChannel(kShaderChannelVertex) || !v.HasChannel(kShaderChannelTexCoord0) || pos.format != kVertexFormatFloat ||
        pos.dimension != 3 || uv.format != kVertexFormatFloat || uv.dimension != 2 || pos.stream != uv.stream ||
        mesh.m_IndexFormat != kIndexFormat16 || v.GetDataPtr() == nullptr)
        return false;
    uint32_t stride = 0;
    out.vertices = v.GetChannelData(kShaderChannelVertex, 0, stride);
    out.uvs = v.GetChannelData(kShaderChannelTexCoord0, 0, stride);
    out.stride = stride;
    out.vertexCount = v.GetVertexCount();
    out.indices = reinterpret_cast<const uint16_t*>(mesh.m_IndexBuffer.data());
    // The buffer is sized in bytes, two per index: 72 bytes are 36 indices.
    out.indexCount = static_cast<uint32_t>(mesh.m_IndexBuffer.size() / 2);
    // Only the single submesh's range is drawn.
    if (mesh.m_SubMeshes.size() == 1)
    {
        const SubMesh& sub = mesh.m_SubMeshes[0];
        // The submesh start is a byte offset. With firstByte 12 the range starts at index 6; in a
        // buffer of 36 indices at most 30 may follow.
        const uint32_t first = sub.firstByte / 2;
        // Testing `first` before subtracting keeps the unsigned difference from wrapping, and
        // comparing with the difference avoids a sum that could overflow.
        if (first > out.indexCount || sub.indexCount > out.indexCount - first)
            return false;
        out.indices += first;
        out.indexCount = sub.indexCount;
    }
    // In a batch each index is shifted by the vertices written before it, so one past this
    // sprite's vertices would land on a neighbour's or beyond the chunk. This scan costs one pass
    // over the indices per call, which is why the batching code keeps the sources it has found.
    for (uint32_t i = 0; i < out.indexCount; ++i)
        if (out.indices[i] >= out.vertexCount)
            return false;
    return out.vertexCount > 0 && out.indexCount > 0;
}

// The per-node part of the kernel flags. Callers add what the pass needs, such as normals,
// tangents or colour.
uint32_t NodeFlags(const SpriteRenderNodeData& data)
{
    uint32_t flags = kBatchFacingNegativeZ;
    if (data.flipX)
        flags |= kBatchMirrorX;
    if (data.flipY)
        flags |= kBatchMirrorY;
    return flags;
}

uint32_t NodeColor(const SpriteRenderNodeData& data)
{
    return SpriteColorToVertexColor(ColorRGBAf(data.color[0], data.color[1], data.color[2], data.color[3])).GetUInt32();
}

// Only 1 and 2 set a state. For 0, or when no state object is available, the device's stencil
// state is left as it is.
void ApplyMaskInteraction(int maskInteraction)
{
    if (maskInteraction > 0 && maskInteraction < 3)
        if (const DeviceStencilState* state = GetMaskInteractionStencilState(maskInteraction))
            GetGfxDevice().SetStencilState(state, 1);
}

MeshVertexFormat* FormatForMask(uint32_t channels)
{
    VertexChannelsLayout layout = {};
    BuildChannelLayoutFromMask(channels, GetDefaultChannelFormats(), layout.channels);
    return GetMeshVertexFormatManager().GetMeshVertexFormat(layout);
}

// Colour and texture-coordinate bits filled between the lowest and the
// highest one set.
uint32_t CompleteChannelMask(uint32_t mask)
{
    // Bits 2 to 6 are the range being completed. For mask 0x49 (bits 0, 3 and 6) the middle is
    // 0x48, low is 3 and high is 6, so bits 3 to 6 (0x78) are filled and the result is 0x79.
    const uint32_t middle = mask & 0x7Cu;
    if (middle == 0)
        return mask;
    const int low = std::countr_zero(middle), high = 31 - std::countl_zero(middle);
    uint32_t filled = 0;
    for (int bit = low; bit <= high; ++bit)
        filled |= 1u << bit;
    return mask | filled;
}

// Tells whether two nodes may share a batch: the same completed channels must be present, and
// those from colour to the fourth texture coordinate must agree in format and dimension. The
// position format needs no comparison, since GetSource has already fixed it for both nodes.
bool SameLayout(const SpriteRenderNodeData& a, const SpriteRenderNodeData& b, uint32_t completed)
{
    const VertexData& va = a.meshData->m_VertexData;
    const VertexData& vb = b.meshData->m_VertexData;
    if ((va.GetChannelMask() & completed) != (vb.GetChannelMask() & completed))
        return false;
    for (int c = kShaderChannelColor; c <= kShaderChannelTexCoord3; ++c)
    {
        if ((completed & (1u << c)) == 0)
            continue;
        const ChannelInfo& ca = va.GetChannel(c);
        const ChannelInfo& cb = vb.GetChannel(c);
        if (ca.format != cb.format || ca.dimension != cb.dimension)
            return false;
    }
    return true;
}

// The sources are those the batch was grouped by, one per entry.
bool DrawSpriteBatch(const SpriteDrawNode* nodes, const int* entries, const SpriteSource* sources, int count, uint32_t totalVertices,
                     uint32_t totalIndices, uint32_t passChannels)
{
    if (count == 0 || totalVertices == 0 || totalIndices == 0)
        return false;
    // Normal, colour and tangent written when the pass reads them.
    uint32_t flags = 0;
    // Position and the first texture coordinates are written for every pass; the rest is optional.
    // `flags` decides what the kernel writes and how large a vertex is, `channels` what the vertex
    // format declares, so a bit added to one needs its partner in the other.
    uint32_t channels = (1u << kShaderChannelVertex) | kUVBit;
    if (passChannels & kNormalBit)
        flags |= kBatchGenerateNormal, channels |= kNormalBit;
    if (passChannels & kColorBit)
        flags |= kBatchWriteColor, channels |= kColorBit;
    if (passChannels & kTangentBit)
        flags |= kBatchGenerateTangent, channels |= kTangentBit;
    MeshVertexFormat* format = FormatForMask(channels);
    VertexDeclaration* declaration = format->GetVertexDeclaration(passChannels, nullptr, false);
    // The 8 is the size in bytes of the two texture coordinate floats, the same value the kernel
    // calls below get.
    const uint32_t stride = GetBatchOutputVertexSize(false, false, 8, flags);

    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle handle = vbo.NewChunkHandle();
    // Without a chunk nothing is drawn or counted, yet the result is true; false is kept for an
    // empty batch.
    if (!vbo.GetChunkShortIndices(stride, totalVertices, totalIndices, kPrimitiveTriangles, handle) || handle.vertices == nullptr ||
        handle.indices == nullptr)
        return true;
    uint8_t* out = static_cast<uint8_t*>(handle.vertices);
    uint16_t* indices = static_cast<uint16_t*>(handle.indices);
    // `base` counts the vertices written so far and `written` the indices; both advance only after
    // a whole sprite is in the chunk.
    uint32_t base = 0, written = 0;
    // Without a normal, a tangent or a colour to write, the facing and the
    // flips change only the matrix: the flips are folded into it here, so
    // that the vertices go through the plain position-and-coordinates
    // kernel rather than the general loop (the same arithmetic).
    const bool positionsOnly = (flags & (kBatchGenerateNormal | kBatchGenerateTangent | kBatchWriteColor)) == 0;
    // Runs of nodes share one colour: it is converted once per run.
    const float* lastColor = nullptr;
    uint32_t color = 0;
    for (int i = 0; i < count; ++i)
    {
        const SpriteDrawNode& node = nodes[entries[i]];
        const SpriteSource& source = sources[i];
        if (positionsOnly)
        {
            const SpriteRenderNodeData& data = *node.data;
            if (data.flipX == 0 && data.flipY == 0)
                TransformVerticesForBatch(out, node.worldMatrix, source.vertexCount, source.vertices, -1, -1, source.stride, source.uvs,
                                          8, source.stride, 0);
            else
            {
                // The flips go into a copy, so the node's own matrix stays unchanged. A sprite
                // flipped in x only is scaled by (-1, 1, 1).
                Matrix4x4f mirrored = node.worldMatrix;
                mirrored.Scale(Vector3f(data.flipX ? -1.0f : 1.0f, data.flipY ? -1.0f : 1.0f, 1.0f));
                TransformVerticesForBatch(out, mirrored, source.vertexCount, source.vertices, -1, -1, source.stride, source.uvs, 8,
                                          source.stride, 0);
            }
        }
        else
        {
            // The comparison is bytewise against the previous node's stored colour, so equal
            // neighbours skip the conversion. The pointer refers into node data, which has to stay
            // alive through the loop.
            if (lastColor == nullptr || memcmp(lastColor, node.data->color, sizeof(node.data->color)) != 0)
            {
                color = NodeColor(*node.data);
                lastColor = node.data->color;
            }
            // The flag word joins what the whole batch writes with this node's flips and colour,
            // so differently tinted or flipped sprites can share one draw.
            TransformVerticesForBatch(out, node.worldMatrix, source.vertexCount, source.vertices, -1, -1, source.stride, source.uvs, 8,
                                      source.stride, MakeBatchFlagWord(flags | NodeFlags(*node.data), color));
        }
        out += static_cast<size_t>(source.vertexCount) * stride;
        // Indices are rebased onto the shared vertex range. With two four-vertex sprites, index 2
        // of the second becomes 2 + 4 = 6. The grouping's vertex limit bounds how large these
        // 16-bit values get.
        for (uint32_t k = 0; k < source.indexCount; ++k)
            indices[written + k] = static_cast<uint16_t>(source.indices[k] + base);
        base += source.vertexCount;
        written += source.indexCount;
        ++s_Stats.batchedSprites;
    }
    // The chunk is released with the counts really written before it is drawn.
    vbo.ReleaseChunk(handle, base, written);
    // The vertices are already in world space, so the world matrix must be identity or they would
    // be transformed twice.
    device.SetWorldMatrixAndType(Matrix4x4f(Matrix4x4f::kIdentity), 0);
    vbo.DrawChunk(handle, passChannels, format->GetChannelMask(), declaration, nullptr, 0);
    ++s_Stats.batches;
    return true;
}
}

SpriteDrawStats& GetSpriteDrawStats()
{
    return s_Stats;
}

// Takes one reference to each of the two records, either through the extraction job's reserve or
// by incrementing the counts directly; Release gives them back in both cases. The render data must
// already have its mesh and device buffers, since both are dereferenced without a test.
void SpriteRenderNodeData::Fill(SpriteRenderData& renderData, const float colorRGBA[4], bool flipXValue, bool flipYValue, int mask,
                                RenderNodeReferenceReserve* reserve)
{
    deviceBuffers = renderData.GetDeviceBuffers();
    if (reserve != nullptr)
    {
        meshData = &renderData.GetMeshData();
        reserve->Take(deviceBuffers->refCount);
        reserve->Take(meshData->refCount);
    }
    else
    {
        AddRefDeviceBuffers(deviceBuffers);
        meshData = renderData.AcquireSharedMeshData();
    }
    memcpy(color, colorRGBA, sizeof(color));
    flipX = flipXValue ? 1 : 0;
    flipY = flipYValue ? 1 : 0;
    // Anything outside 0 to 2 becomes 0, so 5 is stored as 0. Later code can then use the value as
    // an index into the state cache.
    maskInteraction = mask >= 0 && mask <= 2 ? mask : 0;
}

// Gives back the references taken by Fill and clears both pointers. When the struct has been
// copied, only one of the copies may be released, because copying adds no reference.
void SpriteRenderNodeData::Release()
{
    if (meshData != nullptr)
        meshData->Release();
    meshData = nullptr;
    ReleaseSpriteDeviceBuffers(deviceBuffers);
    deviceBuffers = nullptr;
}

const DeviceStencilState* GetMaskInteractionStencilState(int maskInteraction)
{
    if (maskInteraction < 0 || maskInteraction > 2)
        return nullptr;
    // One empty slot refills all three. If the slot is still null afterwards, null is returned and
    // the next call tries again.
    if (s_MaskInteractionStates[maskInteraction] == nullptr)
        CreateMaskInteractionStencilStates();
    return s_MaskInteractionStates[maskInteraction];
}

void CreateMaskInteractionStencilStates()
{
    // The device keeps one object per description, so the same come back.
    for (int kind = 0; kind < 3; ++kind)
        s_MaskInteractionStates[kind] = GetSpriteMaskStencilState(kind);
}

// Only drops the cached pointers and destroys nothing; the next lookup fetches the states anew.
void ForgetMaskInteractionStencilStates()
{
    for (const DeviceStencilState*& state : s_MaskInteractionStates)
        state = nullptr;
}

// Draws one sprite with its vertices left in sprite space. It does not set the world matrix, so
// the caller must have put the node's matrix on the device. Colour and flips are written into the
// vertices, and a node without usable source data draws nothing.
void DrawSpriteNodeSingle(const SpriteDrawNode& node, uint32_t passChannelMask)
{
    SpriteSource source;
    if (node.data == nullptr || !GetSource(*node.data, source))
        return;
    // Colour is written whatever the pass reads, unlike in a batch, where it depends on the pass
    // mask.
    uint32_t flags = kBatchWriteColor | NodeFlags(*node.data);
    if (passChannelMask & kNormalBit)
        flags |= kBatchGenerateNormal;
    if (passChannelMask & kTangentBit)
        flags |= kBatchGenerateTangent;
    MeshVertexFormat* format = GetSpriteVertexFormat(passChannelMask);
    VertexDeclaration* declaration = format->GetVertexDeclaration(passChannelMask, nullptr, false);
    const uint32_t stride = GetBatchOutputVertexSize(false, false, 8, flags);

    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle handle = vbo.NewChunkHandle();
    if (!vbo.GetChunkShortIndices(stride, source.vertexCount, source.indexCount, kPrimitiveTriangles, handle) ||
        handle.vertices == nullptr || handle.indices == nullptr)
        return;
    // A plain copy is enough here: the chunk holds one sprite, so its first vertex is vertex 0 and
    // no rebasing is needed.
    memcpy(handle.indices, source.indices, static_cast<size_t>(source.indexCount) * 2);
    // The identity matrix keeps positions in sprite space; the flips still take effect through the
    // flag word.
    TransformVerticesForBatch(static_cast<uint8_t*>(handle.vertices), Matrix4x4f(Matrix4x4f::kIdentity), source.vertexCount,
                              source.vertices, -1, -1, source.stride, source.uvs, 8, source.stride,
                              MakeBatchFlagWord(flags, NodeColor(*node.data)));
    vbo.ReleaseChunk(handle, source.vertexCount, source.indexCount);
    // Set after the chunk has been filled but before DrawChunk, which draws with whatever the
    // device holds then.
    if (node.customProperties != nullptr)
        device.SetShaderPropertiesCopied(*node.customProperties);
    ApplyMaskInteraction(node.data->maskInteraction);
    vbo.DrawChunk(handle, passChannelMask, format->GetChannelMask(), declaration, nullptr, 0);
    ++s_Stats.singleDraws;
}

// Walks the entries in order and merges neighbours into runs, each drawn with one call. Only
// consecutive entries are merged, so the given drawing order is kept. `entries` holds indices into
// `nodes`, and an entry that cannot be batched is drawn alone in its place.
void DrawSpriteNodeBatch(const SpriteDrawNode* nodes, const int* entries, int count, uint32_t passChannelMask, bool dynamicBatching)
{
    if (count <= 0)
        return;
    GfxDevice& device = GetGfxDevice();
    // Colour and flips are baked into batched vertices.
    ShaderPropertySheet sheet(kMemTempAlloc);
    if (nodes[entries[0]].customProperties != nullptr)
        sheet.CopyFrom(*nodes[entries[0]].customProperties);
    const float white[4] = {1, 1, 1, 1}, noFlip[4] = {1, 1, 0, 0};
    // These are set after the copy so that they override values from the custom properties.
    // Neutral values keep a shader that multiplies by them from applying colour and flip twice: a
    // baked x flip times -1 would turn the sprite back, and a tint of 0.5 would become 0.25.
    sheet.SetVector(s_RendererColor.index, white, 0);
    sheet.SetVector(s_Flip.index, noFlip, 0);
    device.SetShaderPropertiesCopied(sheet);

    const uint32_t completed = CompleteChannelMask(passChannelMask);
    // Weighs the vertex count in the batching limit. A completed mask of 0x79 has five channels,
    // so a sprite of 20 vertices counts as 100.
    const uint32_t channelCount = static_cast<uint32_t>(std::popcount(completed));
    auto drawAlone = [&](int entry) {
        const SpriteDrawNode& node = nodes[entry];
        // DrawSpriteNodeSingle relies on the matrix already being set, and a preceding batch
        // leaves identity on the device.
        device.SetWorldMatrixAndType(node.worldMatrix, node.transformType);
        DrawSpriteNodeSingle(node, passChannelMask);
    };
    // Larger sprites are left out of batches. The vertex limits are inclusive, while the index
    // count must stay below its limit.
    auto batchable = [&](const SpriteSource& s) {
        return s.vertexCount <= kSpriteBatchMaxVerticesPerSprite && s.vertexCount * channelCount <= kSpriteBatchMaxVertexChannelProduct &&
               s.indexCount < kSpriteBatchMaxIndicesPerSprite && s.indexCount > 0;
    };

    // Each entry's source, found once while grouping and used to fill.
    dynamic_array<SpriteSource> sources(kMemTempAlloc);
    // One slot per entry, at the same position, so a run starting at `i` can pass both arrays
    // offset by `i`.
    sources.resize_initialized(static_cast<size_t>(count));
    int i = 0;
    while (i < count)
    {
        const SpriteDrawNode& first = nodes[entries[i]];
        SpriteSource& source = sources[static_cast<size_t>(i)];
        // The order of the tests matters: GetSource must have filled `source` before `batchable`
        // reads it. Nodes without data also go to drawAlone, where DrawSpriteNodeSingle skips
        // them.
        if (!dynamicBatching || first.data == nullptr || !GetSource(*first.data, source) || !batchable(source))
        {
            drawAlone(entries[i]);
            ++i;
            continue;
        }
        uint32_t vertices = source.vertexCount, indices = source.indexCount;
        int end = i + 1;
        while (end < count)
        {
            const SpriteDrawNode& next = nodes[entries[end]];
            SpriteSource& s = sources[static_cast<size_t>(end)];
            // The stencil state is set once for the whole run, so a different mask interaction has
            // to start a new one.
            if (next.data == nullptr || next.data->maskInteraction != first.data->maskInteraction)
                break;
            // Nodes of one sprite share its mesh record: its source and
            // layout are those of the node before.
            const SpriteRenderNodeData& previous = *nodes[entries[end - 1]].data;
            // The previous entry has already passed every check, so its source is copied without
            // scanning the indices again. Its counts still go into the totals, since each sprite
            // writes its own vertices.
            if (next.data->meshData == previous.meshData)
                s = sources[static_cast<size_t>(end - 1)];
            else if (!GetSource(*next.data, s) || !batchable(s) || !SameLayout(*first.data, *next.data, completed))
                break;
            // Tested before the sprite is added, so a run may reach the limits exactly but never
            // pass them by adding a sprite.
            if (vertices + s.vertexCount > kSpriteBatchMaxVertices || indices + s.indexCount > kSpriteBatchMaxIndices)
                break;
            vertices += s.vertexCount;
            indices += s.indexCount;
            ++end;
        }
        // A run may consist of a single sprite; it still takes the batch path with its vertices in
        // world space.
        ApplyMaskInteraction(first.data->maskInteraction);
        DrawSpriteBatch(nodes, entries + i, sources.data() + i, end - i, vertices, indices, passChannelMask);
        i = end;
    }
}

// Describes the node's device buffers for a draw that does not rewrite vertices. The results
// borrow the buffers, so the node must keep its references until the draw is issued. On false
// `out` is empty and `range` untouched.
bool GetSpriteNodeMeshBuffers(const SpriteRenderNodeData& data, uint32_t passChannelMask, MeshBuffers& out, SubMeshDrawRange& range)
{
    out = MeshBuffers();
    const MeshDeviceBuffers* buffers = data.deviceBuffers;
    const MeshSharedData* mesh = data.meshData;
    if (buffers == nullptr || mesh == nullptr || buffers->format == nullptr || mesh->m_VertexData.GetVertexCount() == 0 ||
        buffers->indexBuffer == nullptr || mesh->m_SubMeshes.size() != 1 || !HasGfxDevice())
        return false;
    out.indexBuffer = buffers->indexBuffer;
    // Streams are taken up to the first empty slot: with buffers in slots 0 and 1 and none in slot
    // 2, streamCount becomes 2.
    for (int s = 0; s < kMaxVertexStreamsMesh && buffers->vertexBuffers[s] != nullptr; ++s)
        out.streams[out.streamCount++] = VertexStreamSource{buffers->vertexBuffers[s], buffers->strides[s]};
    out.availableChannels = buffers->format->GetChannelMask();
    const uint32_t vertexCount = mesh->m_VertexData.GetVertexCount();
    // Comes after the mesh's own streams are counted and the available channels are known, since
    // it works from both and may add to them.
    AddDefaultVertexStream(GetGfxDevice(), out.streams, out.streamCount, vertexCount, passChannelMask, out.availableChannels);
    out.declaration = buffers->format->GetVertexDeclaration(passChannelMask, nullptr, false);
    const SubMesh& sub = mesh->m_SubMeshes[0];
    range.topology = sub.topology == kMeshTopologyQuads ? kMeshTopologyTriangles : sub.topology;
    range.firstByte = sub.firstByte;
    range.indexCount = sub.indexCount;
    range.baseVertex = sub.baseVertex;
    range.firstVertex = sub.firstVertex;
    range.vertexCount = sub.vertexCount;
    return true;
}

// ---- Render node queue

namespace
{
// Gathers the queue node's fields for the drawing functions. Data and property sheet are borrowed
// from the node, not referenced again.
SpriteDrawNode MakeDrawNode(const RenderNode& node)
{
    SpriteDrawNode draw;
    draw.data = static_cast<const SpriteRenderNodeData*>(node.kindData);
    draw.worldMatrix = node.worldMatrix;
    draw.transformType = static_cast<int>(node.transformType);
    draw.customProperties = node.propertySheet;
    return draw;
}
} // namespace

void SpriteRenderNodeDrawSingle(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t passState, uint32_t)
{
    // passState carries the pass's channel mask in a signed integer; -1 means there is nothing to
    // draw with, and must be caught before the cast would turn it into a mask with every bit set.
    if (passState == -1 || nodeIndex >= static_cast<uint32_t>(queue.GetTotalNodeCount()))
        return;
    const SpriteDrawNode draw = MakeDrawNode(queue.GetNode(static_cast<int>(nodeIndex)));
    if (draw.data != nullptr)
        DrawSpriteNodeSingle(draw, static_cast<uint32_t>(passState));
}

// The instanced path draws every sprite of the run from its own device
// buffers; colour and flips come from the instance data, not the vertices.
static bool SetUpInstancedSprite(const void* rendererData, uint32_t channels, uint32_t, InstancedMeshDraw& draw)
{
    if (rendererData == nullptr)
        return false;
    MeshBuffers buffers;
    SubMeshDrawRange range;
    if (!GetSpriteNodeMeshBuffers(*static_cast<const SpriteRenderNodeData*>(rendererData), channels, buffers, range))
        return false;
    draw.indexBuffer = buffers.indexBuffer;
    // The count is clamped first so that the copy below takes no more than kMaxVertexStreams
    // streams.
    draw.streamCount = std::min(buffers.streamCount, static_cast<int>(kMaxVertexStreams));
    std::copy(buffers.streams, buffers.streams + draw.streamCount, draw.streams);
    draw.declaration = buffers.declaration;
    draw.range.topology = range.topology;
    draw.range.firstIndexByte = range.firstByte;
    draw.range.indexCount = range.indexCount;
    draw.range.baseVertex = range.baseVertex;
    draw.range.firstVertex = range.firstVertex;
    draw.range.vertexCount = range.vertexCount;
    // An empty range is reported as false although the draw has been filled in.
    return range.indexCount != 0;
}

void SpriteRenderNodeDrawBatch(const RenderNodeQueue& queue, const RenderMultipleArgs& args, int32_t passState)
{
    if (passState == -1 || args.count <= 0)
        return;
    // The instancer gets the whole run and calls SetUpInstancedSprite for the buffers, so the node
    // list below is not built.
    if (args.instancing)
    {
        DrawRenderNodesInstanced(queue, args, &SetUpInstancedSprite);
        return;
    }
    dynamic_array<SpriteDrawNode> nodes(kMemTempAlloc);
    dynamic_array<int> entries(kMemTempAlloc);
    nodes.reserve(static_cast<size_t>(args.count));
    entries.reserve(static_cast<size_t>(args.count));
    for (int i = 0; i < args.count; ++i)
    {
        const uint32_t index = args.entries[i].nodeIndex;
        // Bad indices and nodes without data are dropped and the rest packed together. If the
        // second of three entries is dropped, two nodes remain and `entries` is 0, 1. If none
        // remain, DrawSpriteNodeBatch returns at once.
        if (index >= static_cast<uint32_t>(queue.GetTotalNodeCount()))
            continue;
        const SpriteDrawNode draw = MakeDrawNode(queue.GetNode(static_cast<int>(index)));
        if (draw.data == nullptr)
            continue;
        entries.push_back(static_cast<int>(nodes.size()));
        nodes.push_back(draw);
    }
    DrawSpriteNodeBatch(nodes.data(), entries.data(), static_cast<int>(entries.size()), static_cast<uint32_t>(passState),
                        args.dynamicBatching);
}

// Gives back the references the node has held since extraction. The data's memory is not freed
// here, as it lies in the page buffer; clearing the pointer makes a second cleanup do nothing.
void SpriteRenderNodeCleanup(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    if (nodeIndex >= static_cast<uint32_t>(queue.GetTotalNodeCount()))
        return;
    RenderNode& node = queue.GetNode(static_cast<int>(nodeIndex));
    if (node.kindData != nullptr)
        static_cast<SpriteRenderNodeData*>(node.kindData)->Release();
    node.kindData = nullptr;
}

namespace
{
// Handles the job's consecutive sprite items, at most one output node each. Every path that
// continues must advance currentItem, or the loop would repeat the same item forever;
// nextOutputIndex advances only when a node is complete, so a slot abandoned halfway is reused by
// the next sprite.
void PrepareSpriteNodes(RenderNodeExtractionJob& job, bool onJob)
{
    while (job.currentItem < job.endItem)
    {
        const RenderSceneNode& sceneNode = job.CurrentSceneNode();
        BaseRenderer* base = sceneNode.renderer;
        // Stops without advancing, so currentItem still points at the item that is not a sprite.
        if (base == nullptr || base->GetRendererType() != kRendererSprite)
            break;
        if ((sceneNode.flags & RenderSceneNode::kRemovedWhileLocked) != 0)
        {
            ++job.currentItem;
            continue;
        }
        SpriteRenderer& renderer = static_cast<SpriteRenderer&>(*static_cast<Renderer*>(base));
        const float lodFade = job.CurrentLODFade();
        if (renderer.GetCachedSprite() == nullptr)
        {
            ++job.currentItem;
            continue;
        }
        // A worker hands a renderer it cannot prepare to the main thread; on the main thread the
        // sprite is left out. Deferring comes before the increment, while currentItem still names
        // this renderer.
        if (!renderer.PrepareRenderData(onJob))
        {
            if (onJob)
                RenderNodeQueue::DeferToMainThread(job);
            ++job.currentItem;
            continue;
        }
        SpriteRenderNodeData data;
        // From here `data` holds references, so each later exit has to release them or pass them
        // on to the stored copy.
        if (!renderer.AcquireNodeData(data, &job.references))
        {
            ++job.currentItem;
            continue;
        }
        RenderNode& node = job.nodes[job.nextOutputIndex];
        BaseRenderer::FillRenderNodeBase(renderer, node, lodFade);
        if (job.WantsProbes())
            BaseRenderer::FillRenderNodeProbes(renderer, node);
        if (onJob)
        {
            if (!BaseRenderer::TryFillRenderNodeMaterials(renderer, job, node))
            {
                // Undoes what has been collected so far, because the deferred item is not finished
                // from this slot. The property sheet pointer is cleared so that the reused slot
                // does not keep a released sheet.
                data.Release();
                if (node.propertySheet != nullptr)
                {
                    node.propertySheet->Release();
                    node.propertySheet = nullptr;
                }
                RenderNodeQueue::DeferToMainThread(job);
                ++job.currentItem;
                continue;
            }
        }
        else
            BaseRenderer::FillRenderNodeMaterials(renderer, job.pageBuffer, node);
        SpriteRenderNodeData* stored = static_cast<SpriteRenderNodeData*>(job.pageBuffer.Append(sizeof(SpriteRenderNodeData)));
        if (stored == nullptr)
        {
            // With no room for the node data, the sprite is dropped on either thread, and both its
            // record references and its materials are given back.
            data.Release();
            ReleaseRenderNodeMaterials(node);
            ++job.currentItem;
            continue;
        }
        // The stored copy takes over the references; `data` is deliberately not released on this
        // path, as that would give them back while the node still uses them.
        new (stored) SpriteRenderNodeData(data);
        AttachSpriteRenderNode(node, *stored, renderer.GetCachedSprite()->GetSpriteID(), 3);
        ++job.nextOutputIndex;
        ++job.currentItem;
    }
}

void PrepareSpriteRenderNodes(RenderNodeExtractionJob& job)
{
    PrepareSpriteNodes(job, false);
}

void PrepareSpriteRenderNodesJob(RenderNodeExtractionJob& job)
{
    PrepareSpriteNodes(job, true);
}
} // namespace

// Ties a filled data block to its node. `data` is kept by address and must outlive the node's use.
// Installing the cleanup callback here means that the references are returned through the queue.
void AttachSpriteRenderNode(RenderNode& node, SpriteRenderNodeData& data, uint32_t meshID, int32_t batchFlags)
{
    node.kindData = &data;
    node.kindValue = meshID;
    node.batchFlags = batchFlags;
    node.drawSingle = &SpriteRenderNodeDrawSingle;
    node.drawMultiple = &SpriteRenderNodeDrawBatch;
    node.cleanup = &SpriteRenderNodeCleanup;
}

// Registers the main-thread and the worker version of the same extraction loop and returns the
// renderer type they serve.
int RegisterSpriteRenderNodePreparation()
{
    RegisterRenderNodeExtractor(kRendererSprite, &PrepareSpriteRenderNodes, &PrepareSpriteRenderNodesJob, nullptr, nullptr);
    return kRendererSprite;
}

void UnregisterSpriteRenderNodePreparation()
{
    UnregisterRenderNodeExtractor(kRendererSprite);
}
