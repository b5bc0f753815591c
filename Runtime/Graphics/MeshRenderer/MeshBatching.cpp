/*
 * Turns a run of render queue entries into device draws by grouping consecutive entries that can
 * share one draw. RenderMeshBatch resolves an entry to its mesh and sub-mesh, then extends a group
 * while the following entries match the first one, so the queue's order is kept. Static groups
 * become index ranges over one shared vertex buffer. Dynamic groups are cut into chunks whose
 * vertices and indices jobs write into the device's dynamic buffer, and what fits neither path is
 * drawn on its own. Offsets and strip joins are fixed before the jobs start, and the jobs must
 * finish before the chunk is released and drawn.
 */
#include "Runtime/Graphics/MeshRenderer/MeshBatching.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "Runtime/Camera/BatchRendererInstancing.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/MeshRenderer/MeshRenderingData.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// Plain counters without locking. They are raised by the drawing code after its device calls, and
// the batch jobs do not touch them.
MeshBatchingStats s_Stats;

// A queue entry resolved to its geometry by NodeGeometry. The pointers are borrowed from the queue
// and the mesh data, so an item must not outlive the RenderMeshBatch call that made it.
struct BatchItem
{
    const RenderNode* node;
    const MeshRenderingData* data;
    const SubMesh* subMesh;
    // The node's index in the queue, not the position in the entry list; DrawSingle hands it to
    // the node's draw function.
    uint32_t entry;
    // The index as requested, without the clamp applied to subMesh.
    uint32_t subMeshIndex;
};

// One mesh of a dynamic batch, with where its output goes in the chunk.
struct DynamicBatchMesh
{
    const MeshSharedData* mesh;
    const SubMesh* subMesh;
    GfxDynamicBatchVertexSource source;
    Matrix4x4f matrix;
    uint32_t transformFlags;
    // Both offsets count elements from the start of the chunk, not bytes; the vertex offset is
    // multiplied by the stride when the job writes.
    uint32_t vertexOffset;
    uint32_t indexOffset;
    // Strips after the first are joined to the previous strip's last index.
    bool stitch;
    // Already rebased to the chunk's vertices, so the job writes it as it is. Read only when
    // stitch is set.
    uint16_t previousIndex;
};

// A slice of the mesh array handled by one job. The output pointers are the start of the whole
// chunk for every job; the meshes' own offsets keep the writes of different jobs apart.
struct DynamicBatchJob
{
    const DynamicBatchMesh* meshes;
    int meshCount;
    int topology;
    uint8_t* vertices;
    uint16_t* indices;
    uint32_t stride;
    uint32_t channels;
};

// A strip without indices writes nothing, not even the join to the strip
// before it.
uint32_t IndicesOf(const SubMesh& sub, bool stitch)
{
    // Must return exactly what DynamicBatchJobFunc writes, since chunk sizes and offsets are
    // summed from it. A quad gives two triangles, so 8 indices become 12. A strip of 5 takes 6
    // with its repeated last index and 8 when also joined; a strip of 4 takes 4 or 6. The strip
    // result is even in each case, so the next strip starts at an even position and keeps its
    // winding.
    switch (sub.topology)
    {
        case kMeshTopologyQuads: return sub.indexCount / 4 * 6;
        case kMeshTopologyTriangleStrip:
            return sub.indexCount == 0 ? 0 : sub.indexCount + (stitch ? 2 : 0) + (sub.indexCount & 1);
        default: return sub.indexCount;
    }
}

// Reads the index buffer as 16-bit values from the sub-mesh's byte offset, so callers must have
// checked for kIndexFormat16 first, as both dynamic batch tests do.
const uint16_t* SourceIndices(const MeshSharedData& mesh, const SubMesh& sub)
{
    return reinterpret_cast<const uint16_t*>(mesh.m_IndexBuffer.data() + sub.firstByte);
}

// The mesh's vertex streams as the batch transform reads them.
GfxDynamicBatchVertexSource VertexSourceOf(const VertexData& vd)
{
    // Only the stream locations are gathered here, no vertices are copied; the mesh's vertex data
    // has to stay in place until the jobs that use the source are done.
    GfxDynamicBatchVertexSource source = {};
    for (int i = 0; i < kMaxVertexStreams; ++i)
    {
        source.streams[i] = vd.GetStreamData(i);
        source.strides[i] = vd.GetStream(i).stride;
    }
    // The size comes from the destination array, so the channel table of the mesh must be at least
    // that large and have the same element layout.
    memcpy(source.channels, vd.GetChannels(), sizeof(source.channels));
    source.vertexCount = vd.GetVertexCount();
    return source;
}

// Runs once per job record, with userData pointing at the record array. It writes only to the
// ranges reserved for its meshes, so records can run in parallel and in any order.
void DynamicBatchJobFunc(void* userData, unsigned index)
{
    const DynamicBatchJob& job = static_cast<const DynamicBatchJob*>(userData)[index];
    for (int i = 0; i < job.meshCount; ++i)
    {
        const DynamicBatchMesh& m = job.meshes[i];
        const SubMesh& sub = *m.subMesh;
        uint16_t* dst = job.indices + m.indexOffset;
        const uint16_t* src = SourceIndices(*m.mesh, sub);
        // The chunk's vertices of this mesh start at its vertex offset.
        const uint32_t base = m.vertexOffset;
        if (sub.topology == kMeshTopologyQuads)
        {
            // Quads are expanded into a temporary list first, because the rebasing copy works
            // index for index and cannot change the count.
            dynamic_array<uint16_t> triangles(kMemTempAlloc);
            triangles.resize_uninitialized(sub.indexCount / 4 * 6);
            const uint32_t count = ExpandQuadIndices(src, sub.indexCount, triangles.data());
            CopyIndicesWithOffset(dst, triangles.data(), count, sub.firstVertex, sub.baseVertex + base, false);
        }
        else if (sub.topology == kMeshTopologyTriangleStrip)
        {
            if (m.stitch)
            {
                // Repeating the previous strip's last index and this strip's first one yields only
                // triangles without area between the two. The second value is rebased by hand:
                // index 12 with first vertex 10, base vertex 0 and chunk offset 200 becomes 202.
                dst[0] = m.previousIndex;
                dst[1] = static_cast<uint16_t>(src[0] + sub.baseVertex - sub.firstVertex + base);
                dst += 2;
            }
            CopyIndicesWithOffset(dst, src, sub.indexCount, sub.firstVertex, sub.baseVertex + base, false);
            // Repeats the last index after it has been rebased, which fills the extra slot
            // IndicesOf reserved for an odd count. An empty strip is even and never gets here, so
            // there is no read before the start.
            if (sub.indexCount & 1)
                dst[sub.indexCount] = dst[sub.indexCount - 1];
        }
        else
            CopyIndicesWithOffset(dst, src, sub.indexCount, sub.firstVertex, sub.baseVertex + base, false);
        // Only the sub-mesh's vertex range is written, starting at the mesh's offset. That is why
        // the indices above have the first vertex taken off.
        TransformBatchVertices(job.vertices + static_cast<size_t>(m.vertexOffset) * job.stride, m.source, sub.firstVertex,
                               sub.vertexCount, job.channels, m.matrix, m.transformFlags);
    }
}

// The batch transform reads the sub-mesh's vertex range on the CPU: a range
// that leaves the mesh's vertices (a damaged file can say so) or a channel it
// cannot read keeps the node out of dynamic batches; it draws on its own.
bool BatchCanReadVertices(const BatchItem& item, uint32_t mask)
{
    const SubMesh& sub = *item.subMesh;
    return CanTransformBatchVertices(VertexSourceOf(item.data->sharedData->m_VertexData), sub.firstVertex, sub.vertexCount, mask);
}

// Fills the item only on success and leaves it untouched on failure, so callers may read it only
// after a true result. Requiring a buffer format here lets the batching code use deviceBuffers
// without further null tests.
bool NodeGeometry(const RenderNodeQueue& queue, const BatchRendererEntry& entry, BatchItem& out)
{
    if (static_cast<int>(entry.nodeIndex) >= queue.GetTotalNodeCount())
        return false;
    const RenderNode& node = queue.GetNode(static_cast<int>(entry.nodeIndex));
    const int kind = node.GetRendererType();
    if ((kind != 1 && kind < 11) || node.kindData == nullptr)
        return false;
    const MeshRenderingData* data = static_cast<const MeshRenderingData*>(node.kindData);
    if (data->sharedData == nullptr || data->deviceBuffers == nullptr || data->deviceBuffers->format == nullptr ||
        data->sharedData->m_SubMeshes.empty())
        return false;
    const dynamic_array<SubMesh>& subs = data->sharedData->m_SubMeshes;
    out.node = &node;
    out.data = data;
    // An index past the end falls back to the last sub-mesh: with 3 sub-meshes, index 7 selects
    // number 2. The empty list was refused above, so the subtraction cannot wrap.
    out.subMesh = &subs[std::min<size_t>(entry.subMeshIndex, subs.size() - 1)];
    out.entry = entry.nodeIndex;
    out.subMeshIndex = entry.subMeshIndex;
    return true;
}

// Tests whether an item may open a dynamic group; RenderMeshBatch repeats most of these tests for
// the items that follow. Line strips are kept out because strips placed one after another would be
// connected by a visible line. The extra 1 for a triangle strip covers the repeated index of an
// odd count.
bool CanStartDynamic(const BatchItem& item, uint32_t mask, bool batchingAllowed)
{
    const SubMesh& sub = *item.subMesh;
    const MeshSharedData& mesh = *item.data->sharedData;
    return batchingAllowed && item.data->additionalDeviceBuffers == nullptr && sub.topology != kMeshTopologyLineStrip &&
           item.data->deviceBuffers->vertexBuffers[0] != nullptr &&
           sub.indexCount + (sub.topology == kMeshTopologyTriangleStrip ? 1 : 0) < kDynamicBatchMaxIndices &&
           (item.node->batchFlags & kRenderNodeDynamicBatching) != 0 && mesh.m_IndexFormat == kIndexFormat16 &&
           HasPackedVertexLayout(mesh) && IsDynamicBatchable(mesh, mask, sub.vertexCount, false) && BatchCanReadVertices(item, mask);
}

void DrawSingle(const RenderNodeQueue& queue, const BatchItem& item, int32_t passState)
{
    const RenderNode& node = *item.node;
    // The world transform is set before the callback, so the node's draw function runs with it in
    // place.
    GetGfxDevice().SetWorldMatrixAndType(node.worldMatrix, static_cast<int>(node.transformType));
    if (node.drawSingle != nullptr)
        node.drawSingle(queue, item.entry, passState, item.subMeshIndex);
    ++s_Stats.singleDraws;
}

// Draws the whole group with the first item's matrix and buffers. The caller must therefore pass
// only items that share the vertex buffer, format, topology and kindValue.
void DrawStaticBatchRanges(const BatchItem* items, int count, uint32_t channelMask)
{
    GfxDevice& device = GetGfxDevice();
    device.SetWorldMatrixAndType(items[0].node->worldMatrix, 0);
    const MeshRenderingData& data = *items[0].data;
    const uint32_t indexSize = data.sharedData->GetIndexSize();
    dynamic_array<DrawBuffersRange> ranges(kMemTempAlloc);
    for (int i = 0; i < count; ++i)
    {
        const SubMesh& sub = *items[i].subMesh;
        if (!ranges.empty())
        {
            DrawBuffersRange& last = ranges.back();
            const bool listTopology = sub.topology == kMeshTopologyTriangles;
            // Triangle lists that lie back to back in the index buffer can be drawn as one range.
            // With 2-byte indices, a range at byte 0 with 300 indices is extended by a sub-mesh
            // that starts at byte 600. Strips are not merged this way, as the seam would form
            // extra triangles.
            if (listTopology && last.topology == sub.topology && sub.firstByte == last.firstIndexByte + indexSize * last.indexCount)
            {
                // The end must be taken before firstVertex is lowered, or the old vertex count
                // would be added to the new start. Vertices 100 to 149 merged with 0 to 99 give
                // end 150, first vertex 0 and count 150.
                const uint32_t end = std::max(last.firstVertex + last.vertexCount, sub.firstVertex + sub.vertexCount);
                last.indexCount += sub.indexCount;
                last.firstVertex = std::min(last.firstVertex, sub.firstVertex);
                last.vertexCount = end - last.firstVertex;
                continue;
            }
        }
        DrawBuffersRange range = DrawBuffersRange();
        range.topology = sub.topology;
        range.firstIndexByte = sub.firstByte;
        range.indexCount = sub.indexCount;
        range.baseVertex = sub.baseVertex;
        range.firstVertex = sub.firstVertex;
        range.vertexCount = sub.vertexCount;
        // The device draws neither quads nor stored strips: their converted triangles.
        if (sub.topology == kMeshTopologyQuads || sub.topology == kMeshTopologyTriangleStrip)
        {
            range.topology = kMeshTopologyTriangles;
            range.firstIndexByte = sub.convertedFirstByte;
            range.indexCount = sub.convertedIndexCount;
        }
        ranges.push_back(range);
    }
    MeshBuffers buffers;
    if (!data.GetMeshBuffers(channelMask, buffers, false, false))
        return;
    device.DrawBuffersWithIndexBuffer(buffers.indexBuffer, buffers.streams, buffers.streamCount, ranges.data(),
                                      static_cast<int>(ranges.size()), buffers.declaration, channelMask);
    ++s_Stats.staticBatches;
}

void DrawDynamicBatchChunk(const BatchItem* items, int count, uint32_t passChannels, uint32_t mask)
{
    const MeshSharedData& first = *items[0].data->sharedData;
    // The widened mask already contains the pass channels, so the output holds just the pass
    // channels that the mesh has. The widening matters for the tests that admit a mesh, not for
    // the layout. Reading the first mesh is enough because the group shares one channel mask.
    const uint32_t channels = mask & first.m_VertexData.GetChannelMask() & passChannels;
    // Positions, normals and tangents as floats; the other channels keep
    // their stored formats (the same for every mesh of the batch).
    VertexChannelsLayout layout = {};
    const uint32_t stride = BuildBatchVertexLayout(first.m_VertexData.GetChannels(), channels, layout.channels);
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetMeshVertexFormat(layout);
    if (format == nullptr || stride == 0)
        return;
    VertexDeclaration* declaration = format->GetVertexDeclaration(passChannels, nullptr, false);

    // The jobs turn quads into triangle lists, so the chunk is requested and drawn as triangles.
    const int topology = items[0].subMesh->topology == kMeshTopologyQuads ? kMeshTopologyTriangles : items[0].subMesh->topology;
    dynamic_array<DynamicBatchMesh> meshes(kMemTempJobAlloc);
    // The elements start uninitialised, so the loop below has to assign every field; a field added
    // to DynamicBatchMesh must be set there too.
    meshes.resize_uninitialized(static_cast<size_t>(count));
    uint32_t vertices = 0, indices = 0;
    int lastWriter = -1; // the last mesh that wrote indices
    for (int i = 0; i < count; ++i)
    {
        DynamicBatchMesh& m = meshes[static_cast<size_t>(i)];
        m.mesh = items[i].data->sharedData;
        m.subMesh = items[i].subMesh;
        m.source = VertexSourceOf(m.mesh->m_VertexData);
        m.matrix = items[i].node->worldMatrix;
        m.transformFlags = items[i].node->transformType;
        m.vertexOffset = vertices;
        m.indexOffset = indices;
        // Joins to the last mesh that wrote indices, not simply to the one before. With strips of
        // 5, 0 and 4 indices, the third is joined to the first; the empty one writes nothing and
        // is skipped.
        m.stitch = lastWriter >= 0 && topology == kMeshTopologyTriangleStrip && m.subMesh->indexCount > 0;
        m.previousIndex = 0;
        if (m.stitch)
        {
            // The last index the previous strip wrote (its odd repeat included).
            const DynamicBatchMesh& p = meshes[static_cast<size_t>(lastWriter)];
            const uint16_t* src = SourceIndices(*p.mesh, *p.subMesh);
            // Worked out here from the source indices, so no job depends on another job's output.
            // A last index of 19 with first vertex 10, base vertex 0 and chunk offset 100 gives
            // 109.
            m.previousIndex = static_cast<uint16_t>(src[p.subMesh->indexCount - 1] + p.subMesh->baseVertex -
                                                    p.subMesh->firstVertex + p.vertexOffset);
        }
        if (m.subMesh->indexCount > 0)
            lastWriter = i;
        vertices += m.subMesh->vertexCount;
        indices += IndicesOf(*m.subMesh, m.stitch);
    }
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle handle = vbo.NewChunkHandle();
    // The totals from the loop above size the chunk, so they must be final by now.
    if (!vbo.GetChunkShortIndices(stride, vertices, indices, topology, handle) || handle.vertices == nullptr ||
        handle.indices == nullptr)
        return;
    // Job records of up to 64 meshes within the index budget. A strip's
    // join to the strip before it was worked out above, so records may
    // split a run of strips.
    const int workers = std::max(1, GetJobWorkerCount());
    // Splits the index limit over the workers but does not go below 4000, so small batches are not
    // cut into many tiny jobs.
    const uint32_t budget = std::max<uint32_t>(kDynamicBatchMaxIndices / static_cast<uint32_t>(workers), 4000);
    dynamic_array<DynamicBatchJob> jobs(kMemTempJobAlloc);
    for (int i = 0; i < count;)
    {
        DynamicBatchJob job = {};
        job.meshes = &meshes[static_cast<size_t>(i)];
        job.topology = topology;
        job.vertices = static_cast<uint8_t*>(handle.vertices);
        job.indices = static_cast<uint16_t*>(handle.indices);
        job.stride = stride;
        job.channels = channels;
        uint32_t jobIndices = 0;
        // The budget is tested before a mesh is added, so a job can pass it by one mesh: at a
        // budget of 4000, meshes of 1500 indices go three to a job. Taking the first mesh without
        // a budget test guarantees that the outer loop advances.
        while (i < count && job.meshCount < kDynamicBatchMeshesPerJob &&
               (job.meshCount == 0 || jobIndices < budget))
        {
            jobIndices += IndicesOf(*meshes[static_cast<size_t>(i)].subMesh, meshes[static_cast<size_t>(i)].stitch);
            ++job.meshCount;
            ++i;
        }
        jobs.push_back(job);
    }
    JobFence fence;
    ScheduleJobForEach(fence, &DynamicBatchJobFunc, jobs.data(), static_cast<int>(jobs.size()));
    // The jobs write into the mapped chunk and read the two temporary arrays, so they have to be
    // finished before the chunk is released or this function returns.
    SyncJobFence(fence);
    vbo.ReleaseChunk(handle, vertices, indices);
    // One property sheet serves the whole chunk, taken from the first item.
    if (items[0].node->propertySheet != nullptr)
        device.SetShaderPropertiesShared(*items[0].node->propertySheet);
    // The node matrices were already applied to the vertices by the jobs, so a world matrix other
    // than identity would transform them twice.
    device.SetWorldMatrixAndType(Matrix4x4f(Matrix4x4f::kIdentity), 0);
    vbo.DrawChunk(handle, passChannels, format->GetChannelMask(), declaration, nullptr, 0);
    ++s_Stats.dynamicBatches;
    s_Stats.dynamicBatchedMeshes += count;
}

// A run of batchable meshes as chunks that each stay below the batch's
// index limit.
void DrawDynamicBatch(const BatchItem* items, int count, uint32_t passChannels, uint32_t mask)
{
    for (int start = 0; start < count;)
    {
        // The first mesh is taken without a limit test, so each pass of the outer loop makes
        // progress.
        int end = start + 1;
        uint32_t indices = IndicesOf(*items[start].subMesh, false);
        while (end < count)
        {
            // Counted as joined even where the chunk later needs no join, for example after empty
            // strips, so the sum is never below what the chunk writes.
            const uint32_t more = IndicesOf(*items[end].subMesh, true);
            // RenderMeshBatch admits a group whose total equals the limit, while a chunk must stay
            // below it. In that case the mesh that reaches the limit starts a second chunk.
            if (indices + more >= kDynamicBatchMaxIndices)
                break;
            indices += more;
            ++end;
        }
        DrawDynamicBatchChunk(items + start, end - start, passChannels, mask);
        start = end;
    }
}
} // namespace

// Hands out the live counters by reference, so a caller's changes, such as a reset, act on them
// directly.
MeshBatchingStats& GetMeshBatchingStats()
{
    return s_Stats;
}

// Fills the gaps between the lowest and highest set bits among bits 2 to 6 and leaves the other
// bits alone. For 0x29 the middle part is 0x28, bits 3 and 5, so bit 4 is added and the result is
// 0x39.
uint32_t WidenChannelMask(uint32_t mask)
{
    const uint32_t middle = mask & 0x7Cu;
    // Without this exit the bit counts below would be taken of zero and give no usable range.
    if (middle == 0)
        return mask;
    const int low = std::countr_zero(middle), high = 31 - std::countl_zero(middle);
    for (int bit = low; bit <= high; ++bit)
        mask |= 1u << bit;
    return mask;
}

bool IsDynamicBatchable(const MeshSharedData& mesh, uint32_t channelMask, uint32_t vertexCount, bool extraFlag)
{
    if (vertexCount > kDynamicBatchMaxMeshVertices || mesh.m_VertexData.GetDataPtr() == nullptr)
        return false;
    // The cost is vertices times requested channels, whether or not the mesh has them: 100
    // vertices with 5 mask bits count as 500. Callers here pass the widened mask, so filled gaps
    // count as well.
    if (vertexCount * static_cast<uint32_t>(std::popcount(channelMask)) > kDynamicBatchMaxMeshAttributes)
        return false;
    if (mesh.batchingAllowed == 0)
        return false;
    return !extraFlag && mesh.exclusionWord == 0;
}

// These channels keep their stored format in a batch, and the layout is built from the first mesh
// alone. A mesh with another format or dimension would be read wrongly by the shader, so it must
// not join.
bool HaveSameChannelFormats(const MeshSharedData& mesh, uint32_t channelMask, const MeshSharedData& reference)
{
    for (int c = kShaderChannelColor; c <= kShaderChannelTexCoord3; ++c)
    {
        if ((channelMask & (1u << c)) == 0)
            continue;
        const ChannelInfo& a = mesh.m_VertexData.GetChannel(c);
        const ChannelInfo& b = reference.m_VertexData.GetChannel(c);
        if (a.format != b.format || a.dimension != b.dimension)
            return false;
    }
    return true;
}

// Sums the sizes of the channels present, not the stream strides. Three float positions and a
// channel of four one-byte values make 16 bytes and pass; with three one-byte values the sum is 15
// and the mesh is refused.
bool HasPackedVertexLayout(const MeshSharedData& mesh)
{
    const VertexData& vd = mesh.m_VertexData;
    uint32_t bytes = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        const ChannelInfo& info = vd.GetChannel(c);
        if (info.dimension == 0)
            continue;
        const bool geometric = c == kShaderChannelVertex || c == kShaderChannelNormal || c == kShaderChannelTangent;
        // The batch transform reads these as floats wherever they are.
        if (geometric && info.format != kVertexFormatFloat)
            return false;
        bytes += static_cast<uint32_t>(GetVertexFormatSize(info.format)) * info.dimension;
    }
    return bytes % 4 == 0;
}

// The buffers of one sub-mesh for an instanced run.
static bool SetUpInstancedMesh(const void* rendererData, uint32_t channels, uint32_t subMesh, InstancedMeshDraw& draw)
{
    if (rendererData == nullptr)
        return false;
    MeshBuffers buffers;
    if (!static_cast<const MeshRenderingData*>(rendererData)->GetDrawInfo(channels, static_cast<int>(subMesh), buffers, draw.range, false))
        return false;
    draw.indexBuffer = buffers.indexBuffer;
    // The clamp comes before the copy so that at most kMaxVertexStreams entries are written to the
    // draw.
    draw.streamCount = std::min(buffers.streamCount, static_cast<int>(kMaxVertexStreams));
    std::copy(buffers.streams, buffers.streams + draw.streamCount, draw.streams);
    draw.declaration = buffers.declaration;
    // A mesh without an index buffer is accepted whatever its range says; with one, an empty index
    // range means there is nothing to draw.
    return buffers.indexBuffer == nullptr || draw.range.indexCount != 0;
}

// Here passState doubles as the channel mask of the pass, and -1 means there is nothing to draw
// with. It goes unchanged to the single draws.
void RenderMeshBatch(const RenderNodeQueue& queue, const RenderMultipleArgs& args, int32_t passState)
{
    if (passState == -1 || args.count <= 0 || !HasGfxDevice())
        return;
    if (args.instancing)
    {
        DrawRenderNodesInstanced(queue, args, &SetUpInstancedMesh);
        return;
    }
    const uint32_t channelMask = static_cast<uint32_t>(passState);
    const uint32_t mask = WidenChannelMask(channelMask);
    GfxDevice& device = GetGfxDevice();
    dynamic_array<BatchItem> group(kMemTempAlloc);
    int i = 0;
    while (i < args.count)
    {
        BatchItem item;
        if (!NodeGeometry(queue, args.entries[i], item))
        {
            ++i;
            continue;
        }
        group.clear();
        group.push_back(item);
        ++i;
        if (item.node->IsStaticBatched())
        {
            const GfxBuffer* vb = item.data->deviceBuffers->vertexBuffers[0];
            // Strips are charged 1 extra index for the first and 3 for each later one, so two
            // strips of 10 count as 11 + 13 = 24 towards the limit.
            uint32_t total = item.subMesh->indexCount + (item.subMesh->topology == kMeshTopologyTriangleStrip ? 1 : 0);
            BatchItem next;
            // NodeGeometry has to come before the other tests on next, since it fills next. The
            // comparisons are made with the group's first item, so the members all match one
            // another.
            while (i < args.count && NodeGeometry(queue, args.entries[i], next) && next.node->IsStaticBatched() &&
                   next.node->kindValue == item.node->kindValue && next.subMesh->topology == item.subMesh->topology &&
                   next.data->deviceBuffers->vertexBuffers[0] == vb && next.data->deviceBuffers->format == item.data->deviceBuffers->format)
            {
                const uint32_t more = next.subMesh->indexCount + (next.subMesh->topology == kMeshTopologyTriangleStrip ? 3 : 0);
                // The index i is not advanced for the refused entry, so that entry opens the next
                // group.
                if (total + more > kStaticBatchMaxIndices)
                    break;
                total += more;
                group.push_back(next);
                ++i;
            }
            DrawStaticBatchRanges(group.data(), static_cast<int>(group.size()), channelMask);
            continue;
        }
        if (CanStartDynamic(item, mask, args.dynamicBatching))
        {
            uint32_t vertices = item.subMesh->vertexCount;
            uint32_t indices = IndicesOf(*item.subMesh, false);
            const uint32_t vertexMask = item.data->sharedData->m_VertexData.GetChannelMask();
            BatchItem next;
            // The tests mirror CanStartDynamic and add those that tie a mesh to the first one:
            // topology, channel formats and the full channel mask. A static batched node ends the
            // run, as it takes the other path.
            while (i < args.count && NodeGeometry(queue, args.entries[i], next) && !next.node->IsStaticBatched() &&
                   (next.node->batchFlags & kRenderNodeDynamicBatching) != 0 && next.data->additionalDeviceBuffers == nullptr &&
                   next.subMesh->topology == item.subMesh->topology && next.data->sharedData->m_IndexFormat == kIndexFormat16 &&
                   HasPackedVertexLayout(*next.data->sharedData) &&
                   IsDynamicBatchable(*next.data->sharedData, mask, next.subMesh->vertexCount, false) &&
                   HaveSameChannelFormats(*next.data->sharedData, mask, *item.data->sharedData) &&
                   next.data->sharedData->m_VertexData.GetChannelMask() == vertexMask && BatchCanReadVertices(next, mask))
            {
                const uint32_t v = vertices + next.subMesh->vertexCount;
                const uint32_t n = indices + IndicesOf(*next.subMesh, true);
                // The vertex limit is enforced only here. DrawDynamicBatch splits by index count
                // alone and relies on the group's vertex total being within bounds.
                if (v > kDynamicBatchMaxVertices || n > kDynamicBatchMaxIndices)
                    break;
                vertices = v;
                indices = n;
                group.push_back(next);
                ++i;
            }
            // A group with no vertices or no indices at all is dropped here, also when it holds a
            // single item.
            if (vertices == 0 || indices == 0)
                continue;
            if (group.size() > 1)
            {
                DrawDynamicBatch(group.data(), static_cast<int>(group.size()), channelMask, mask);
                continue;
            }
        }
        (void)device;
        // Reached by items that cannot start a dynamic group and by groups that found no partner;
        // in both cases the group holds exactly one item.
        DrawSingle(queue, group[0], passState);
    }
}
