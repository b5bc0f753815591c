#include "Runtime/UI/CanvasGeometryJobs.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/UI/CanvasBatching.h"

namespace UI
{
namespace
{
const int kMinEntriesPerRange = 1024;
const int kMaxRanges = 16;
std::atomic<int> s_BufferCreations(0);

struct CanvasGeometryBuild
{
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    uint32_t itemCount = 0;
    CanvasBatchItem* items = nullptr;
    int32_t* order = nullptr;
    CanvasGeometryRange* ranges = nullptr;
    MinMaxAABB bounds;
};

// The build's record through its two stages: the items prepared range by
// range, then one completion that combines them, sorts them and builds the
// batches (in the job that finishes the last range, with no hand-over to
// further dependent jobs between these steps: a combine, a sort and a batch
// job chained by fences measured 13-43 % slower a build).
struct CanvasItemJobData
{
    JobBatchRange ranges[kMaxRanges];
    uint32_t keptCount[kMaxRanges];
    uint32_t vertexSum[kMaxRanges];
    uint32_t indexSum[kMaxRanges];
    MinMaxAABB boxes[kMaxRanges];
    int rangeCount = 0;
    bool notWorldSpace = true;
    CanvasGeometryBuild* build = nullptr;
    const CanvasDrawEntry* entries = nullptr;
    // The sort's and the batches' settings.
    float bucketSize = 0.0f;
    int32_t canvasCellSize = 0;
    uint32_t canvasColour = 0;
    CanvasBatchData* batchData = nullptr;
};

// The write job's record: the device fills the mapped pointers first.
struct CanvasUpdateRecord
{
    GfxBufferWriteJobArgument mapped;
    JobFence buildFence;
    CanvasGeometryBuild* build;
    bool linear;
    uint32_t channelFlags;
    uint32_t stride;
};

template<class T>
T* NewTemp()
{
    return VELMO_NEW(T, kMemTempJobAlloc);
}

bool IsEmptyBox(const MinMaxAABB& box)
{
    return (box.m_Min.x == INFINITY && box.m_Min.y == INFINITY && box.m_Min.z == INFINITY) ||
           (box.m_Max.x == -INFINITY && box.m_Max.y == -INFINITY && box.m_Max.z == -INFINITY);
}

void PrepareItemsJob(void* userData, unsigned range)
{
    CanvasItemJobData& job = *static_cast<CanvasItemJobData*>(userData);
    const JobBatchRange& r = job.ranges[range];
    CanvasBatchItem* out = job.build->items + static_cast<size_t>(r.start) * kMaxCanvasDraws;
    uint32_t position = 0;
    LiveMaterialCheck materials;
    for (int e = r.start; e < r.start + r.count; ++e)
    {
        const CanvasDrawEntry& entry = job.entries[e];
        for (int k = 0; k == 0 || k < entry.drawCount; ++k)
        {
            CanvasBatchItem& item = out[position];
            const bool kept = PrepareCanvasBatchItem(item, entry, k, job.notWorldSpace, &materials);
            item.itemIndex = static_cast<int32_t>(position);
            if (!kept)
                continue;
            job.vertexSum[range] += item.subMesh.vertexCount;
            job.indexSum[range] += item.subMesh.indexCount;
            job.boxes[range].Encapsulate(item.bounds);
            ++position;
        }
    }
    job.keptCount[range] = position;
}

void CombineItems(CanvasItemJobData& job)
{
    CanvasGeometryBuild& build = *job.build;
    uint32_t target = 0;
    for (int range = 0; range < job.rangeCount; ++range)
    {
        const CanvasBatchItem* source = build.items + static_cast<size_t>(job.ranges[range].start) * kMaxCanvasDraws;
        // Ranges move forward onto themselves: memmove is overlap-safe.
        if (job.keptCount[range] != 0 && source != build.items + target)
            std::memmove(build.items + target, source, sizeof(CanvasBatchItem) * job.keptCount[range]);
        target += job.keptCount[range];
        build.vertexCount += job.vertexSum[range];
        build.indexCount += job.indexSum[range];
        if (job.vertexSum[range] != 0)
            build.bounds.Encapsulate(job.boxes[range]);
    }
    build.itemCount = target;
    for (uint32_t i = 0; i < target; ++i)
        build.items[i].itemIndex = static_cast<int32_t>(i);
}

void SortItems(const CanvasItemJobData& job)
{
    CanvasGeometryBuild& build = *job.build;
    job.batchData->buildOrder.resize_uninitialized(build.itemCount);
    build.order = job.batchData->buildOrder.data();
    int32_t cell = 120;
    if (build.itemCount != 0 && !IsEmptyBox(build.bounds))
        cell = CanvasCellSizeOfExtent(std::max(build.bounds.m_Max.x - build.bounds.m_Min.x, build.bounds.m_Max.y - build.bounds.m_Min.y),
                                      job.bucketSize);
    cell = std::max(cell, job.canvasCellSize);
    SortCanvasBatchOrder(build.items, static_cast<int>(build.itemCount), build.order, cell, job.batchData->sortScratch);
}

void BuildBatches(const CanvasItemJobData& job)
{
    CanvasGeometryBuild& build = *job.build;
    job.batchData->buildRanges.resize_uninitialized(build.itemCount);
    build.ranges = build.itemCount ? job.batchData->buildRanges.data() : nullptr;
    const float colour[4] = {(job.canvasColour & 0xFF) / 255.0f, ((job.canvasColour >> 8) & 0xFF) / 255.0f,
                             ((job.canvasColour >> 16) & 0xFF) / 255.0f, ((job.canvasColour >> 24) & 0xFF) / 255.0f};
    BuildCanvasBatches(*job.batchData, build.items, build.order, build.ranges, static_cast<int>(build.itemCount), colour);
    build.items = nullptr;
    build.order = nullptr;
}

// The completion of the prepared ranges: the steps that each need all
// items, one after the other.
void CombineSortAndBuildJob(void* userData)
{
    CanvasItemJobData& job = *static_cast<CanvasItemJobData*>(userData);
    CombineItems(job);
    SortItems(job);
    BuildBatches(job);
    VELMO_DELETE(&job, kMemTempJobAlloc);
}

// One channel of a range's vertices, looked up once per range: the first
// vertex's bytes, the stride, the format and dimension (base null when the
// mesh lacks the channel; the other fields are read only when it is not).
// Looked up in place: a cursor built and then copied is read back wider
// than it was written, a stall on every item.
struct ChannelCursor
{
    const uint8_t* base = nullptr;
    uint32_t stride;
    int format;
    int dimension;

    void Look(const VertexData& vertices, int channel, uint32_t firstVertex)
    {
        base = vertices.GetChannelData(channel, firstVertex, stride);
        if (base)
        {
            format = vertices.GetChannel(channel).format;
            dimension = vertices.GetChannel(channel).dimension;
        }
    }
    const uint8_t* At(uint32_t k) const { return base + static_cast<size_t>(k) * stride; }
};

// A channel as floats: 'count' components or the defaults.
void ReadFloats(const ChannelCursor& channel, uint32_t k, int count, const float* defaults, float* out)
{
    std::copy(defaults, defaults + count, out);
    if (channel.base == nullptr)
        return;
    const uint8_t* p = channel.At(k);
    const int n = std::min(count, channel.dimension);
    for (int i = 0; i < n; ++i)
    {
        if (channel.format == kVertexFormatFloat)
            std::memcpy(&out[i], p + 4 * i, 4);
        else if (channel.format == kVertexFormatFloat16)
        {
            uint16_t half;
            std::memcpy(&half, p + 2 * i, 2);
            out[i] = VertexHalfToFloat(half);
        }
    }
}

uint8_t ToByte(float v)
{
    return static_cast<uint8_t>(static_cast<int>(std::max(0.0f, std::min(1.0f, v)) * 255.0f + 0.5f));
}

void ReadColour(const ChannelCursor& channel, uint32_t k, float out[4])
{
    uint8_t bytes[4] = {255, 255, 255, 255};
    if (channel.base != nullptr)
    {
        const uint8_t* p = channel.At(k);
        if (channel.format == kVertexFormatColor || channel.format == kVertexFormatUNorm8)
            std::memcpy(bytes, p, 4);
        else if (channel.format == kVertexFormatFloat)
            for (int i = 0; i < 4; ++i)
            {
                float f;
                std::memcpy(&f, p + 4 * i, 4);
                bytes[i] = ToByte(f);
            }
    }
    for (int i = 0; i < 4; ++i)
        out[i] = bytes[i] / 255.0f;
}

// The channels a range's vertices are read from: those the canvas's channel
// flags write (position, colour and first uvs always; the others are left
// empty, and never read, when their flag is off).
struct RangeChannels
{
    ChannelCursor position, normal, colour, tangent;
    ChannelCursor uv[4];

    RangeChannels(const VertexData& v, uint32_t first, uint32_t channelFlags)
    {
        position.Look(v, kShaderChannelVertex, first);
        colour.Look(v, kShaderChannelColor, first);
        uv[0].Look(v, kShaderChannelTexCoord0, first);
        if (channelFlags & 8)
            normal.Look(v, kShaderChannelNormal, first);
        if (channelFlags & 16)
            tangent.Look(v, kShaderChannelTangent, first);
        for (int set = 1; set < 4; ++set)
            if (channelFlags & (1u << (set - 1)))
                uv[set].Look(v, kShaderChannelTexCoord0 + set, first);
    }
};

// Vertex k of the range at the write pointer, every channel by its format.
uint8_t* WriteVertex(uint8_t* w, const RangeChannels& channels, uint32_t k, const CanvasGeometryRange& range,
                     const CanvasUpdateRecord& record)
{
    static const float kZero[4] = {0, 0, 0, 0};
    static const float kNormal[3] = {0, 0, -1};
    static const float kTangent[4] = {1, 0, 0, -1};
    float v[4];
    ReadFloats(channels.position, k, 3, kZero, v);
    const Vector3f position = range.matrix.MultiplyPoint3(Vector3f(v[0], v[1], v[2]));
    std::memcpy(w, &position, 12);
    w += 12;
    if (record.channelFlags & 8)
    {
        // Defaults for a mesh without the channel are written as they
        // stand, unturned by the element's matrix (the tangent's too).
        ReadFloats(channels.normal, k, 3, kNormal, v);
        const Vector3f normal = channels.normal.base ? range.matrix.MultiplyVector3(Vector3f(v[0], v[1], v[2])) : Vector3f(v[0], v[1], v[2]);
        std::memcpy(w, &normal, 12);
        w += 12;
    }
    float c[4];
    ReadColour(channels.colour, k, c);
    for (int i = 0; i < 4; ++i)
    {
        const float channel = record.linear && i < 3 ? GammaToLinearSpace(c[i]) : c[i];
        *w++ = ToByte(channel * range.color[i]);
    }
    for (int set = 0; set < 4; ++set)
        if (set == 0 || (record.channelFlags & (1u << (set - 1))))
        {
            ReadFloats(channels.uv[set], k, 2, kZero, v);
            std::memcpy(w, v, 8);
            w += 8;
        }
    if (record.channelFlags & 16)
    {
        ReadFloats(channels.tangent, k, 4, kTangent, v);
        const Vector3f t = channels.tangent.base ? range.matrix.MultiplyVector3(Vector3f(v[0], v[1], v[2])) : Vector3f(v[0], v[1], v[2]);
        const float tangent[4] = {t.x, t.y, t.z, v[3]};
        std::memcpy(w, tangent, 16);
        w += 16;
    }
    return w;
}

// The common layout, read without a format test per component: float
// positions, byte colours (or none) and float first uvs (or none), and no
// further channels written. The same bytes as WriteVertex.
bool IsPlainLayout(const RangeChannels& c, uint32_t channelFlags)
{
    return channelFlags == 0 && c.position.base && c.position.format == kVertexFormatFloat && c.position.dimension >= 3 &&
           (!c.colour.base || c.colour.format == kVertexFormatColor || c.colour.format == kVertexFormatUNorm8) &&
           (!c.uv[0].base || (c.uv[0].format == kVertexFormatFloat && c.uv[0].dimension >= 2));
}

// Whether a range's colour leaves the mesh's colour bytes as they are: a
// byte b gives ToByte(b / 255 * 1) = b for every b (the test of the vertex
// colours holds this), and in gamma space nothing else touches it.
bool KeepsColourBytes(const CanvasGeometryRange& range, bool linear)
{
    return !linear && range.color[0] == 1.0f && range.color[1] == 1.0f && range.color[2] == 1.0f && range.color[3] == 1.0f;
}

uint8_t* WritePlainVertices(uint8_t* w, const RangeChannels& channels, const CanvasGeometryRange& range, bool linear)
{
    static const uint8_t kWhite[4] = {255, 255, 255, 255};
    static const float kNoUV[2] = {0, 0};
    const bool keepBytes = KeepsColourBytes(range, linear);
    for (uint32_t k = 0; k < range.vertexCount; ++k)
    {
        Vector3f p;
        std::memcpy(&p, channels.position.At(k), 12);
        const Vector3f position = range.matrix.MultiplyPoint3(p);
        std::memcpy(w, &position, 12);
        w += 12;
        const uint8_t* bytes = channels.colour.base ? channels.colour.At(k) : kWhite;
        if (keepBytes)
        {
            std::memcpy(w, bytes, 4);
            w += 4;
        }
        else
            for (int i = 0; i < 4; ++i)
            {
                const float c = bytes[i] / 255.0f;
                const float channel = linear && i < 3 ? GammaToLinearSpace(c) : c;
                *w++ = ToByte(channel * range.color[i]);
            }
        std::memcpy(w, channels.uv[0].base ? static_cast<const void*>(channels.uv[0].At(k)) : kNoUV, 8);
        w += 8;
    }
    return w;
}

void PrefetchMeshRecord(const MeshSharedData* mesh)
{
    if (mesh == nullptr)
        return;
    __builtin_prefetch(&mesh->m_VertexData);
    __builtin_prefetch(reinterpret_cast<const uint8_t*>(&mesh->m_VertexData) + 64);
    __builtin_prefetch(&mesh->m_IndexBuffer);
}

void PrefetchMeshGeometry(const CanvasGeometryRange& range)
{
    if (!range.drawn || range.meshData == nullptr)
        return;
    const uint8_t* vertices = range.meshData->m_VertexData.GetDataPtr();
    const uint8_t* indices = range.meshData->m_IndexBuffer.data();
    if (vertices)
        __builtin_prefetch(vertices);
    if (indices)
        __builtin_prefetch(indices + range.firstIndexByte);
}

// The build's arrays belong to the batch data, which keeps them.
void FreeBuild(CanvasGeometryBuild* build, CanvasUpdateRecord* record)
{
    if (build)
        VELMO_DELETE(build, kMemTempJobAlloc);
    if (record)
        VELMO_DELETE(record, kMemTempJobAlloc);
}

void WriteCanvasGeometryJob(void* userData)
{
    CanvasUpdateRecord& record = *static_cast<CanvasUpdateRecord*>(userData);
    if (!record.buildFence.IsEmpty())
        WaitForJobFence(record.buildFence);
    CanvasGeometryBuild& build = *record.build;
    uint8_t* vertexOut = static_cast<uint8_t*>(record.mapped.vertices);
    uint16_t* indexOut = static_cast<uint16_t*>(record.mapped.indices);
    const bool mapped = vertexOut != nullptr && indexOut != nullptr;
    uint32_t vertexPosition = 0, indexPosition = 0;
    for (uint32_t i = 0; i < build.itemCount && build.ranges; ++i)
    {
        // Each item's mesh lies in memory of its own: its record is asked
        // for two items ahead and its vertices and indices one ahead, so
        // that the write does not wait on each in turn.
        if (i + 2 < build.itemCount)
            PrefetchMeshRecord(build.ranges[i + 2].meshData);
        if (i + 1 < build.itemCount)
            PrefetchMeshGeometry(build.ranges[i + 1]);
        const CanvasGeometryRange& range = build.ranges[i];
        if (!range.drawn || range.meshData == nullptr)
            continue;
        const VertexData& vertices = static_cast<const MeshSharedData*>(range.meshData)->m_VertexData;
        const dynamic_array<uint8_t>& indices = range.meshData->m_IndexBuffer;
        const bool fits = (static_cast<uint64_t>(vertexPosition) + range.vertexCount) * record.stride <= record.mapped.vertexBytes &&
                          (static_cast<uint64_t>(indexPosition) + range.indexCount) * 2 <= record.mapped.indexBytes &&
                          range.firstVertex + static_cast<uint64_t>(range.vertexCount) <= vertices.GetVertexCount() &&
                          range.firstIndexByte + static_cast<uint64_t>(range.indexCount) * 2 <= indices.size();
        if (mapped && fits)
        {
            uint8_t* w = vertexOut + static_cast<size_t>(vertexPosition) * record.stride;
            const RangeChannels channels(vertices, range.firstVertex, record.channelFlags);
            if (IsPlainLayout(channels, record.channelFlags))
                WritePlainVertices(w, channels, range, record.linear);
            else
                for (uint32_t v = 0; v < range.vertexCount; ++v)
                    w = WriteVertex(w, channels, v, range, record);
            const uint8_t* source = indices.data() + range.firstIndexByte;
            for (uint32_t k = 0; k < range.indexCount; ++k)
            {
                uint16_t index;
                std::memcpy(&index, source + 2 * k, 2);
                indexOut[indexPosition + k] =
                    static_cast<uint16_t>(index + vertexPosition - range.firstVertex - range.baseVertex);
            }
        }
        vertexPosition += range.vertexCount;
        indexPosition += range.indexCount;
    }
    FreeBuild(&build, &record);
}
} // namespace

uint32_t CanvasChannelMaskFromFlags(uint32_t flags)
{
    uint32_t mask = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
    if (flags & 8)
        mask |= 1u << kShaderChannelNormal;
    for (int bit = 0; bit < 3; ++bit)
        if (flags & (1u << bit))
            mask |= 1u << (bit + kShaderChannelTexCoord1);
    if (flags & 16)
        mask |= 1u << kShaderChannelTangent;
    return mask;
}

uint32_t CanvasVertexStride(uint32_t flags)
{
    uint32_t stride = 24;
    if (flags & 8)
        stride += 12;
    for (int bit = 0; bit < 3; ++bit)
        if (flags & (1u << bit))
            stride += 8;
    if (flags & 16)
        stride += 16;
    return stride;
}

int GetCanvasBufferCreationCount()
{
    return s_BufferCreations.load(std::memory_order_relaxed);
}

void PrepareCanvasBuffers(CanvasBatchData& data, uint32_t vertexCount, uint32_t indexCount, uint32_t channelFlags)
{
    const uint32_t mask = CanvasChannelMaskFromFlags(channelFlags);
    if (data.channelMask != mask || data.vertexFormat == nullptr)
    {
        VertexChannelFormats formats;
        std::memcpy(formats, GetDefaultChannelFormats(), sizeof(formats));
        formats[kShaderChannelVertex] = VertexChannelFormat{kVertexFormatFloat, 3};
        formats[kShaderChannelNormal] = VertexChannelFormat{kVertexFormatFloat, 3};
        formats[kShaderChannelColor] = VertexChannelFormat{kVertexFormatColor, 4};
        for (int c = kShaderChannelTexCoord0; c <= kShaderChannelTexCoord3; ++c)
            formats[c] = VertexChannelFormat{kVertexFormatFloat, 2};
        formats[kShaderChannelTangent] = VertexChannelFormat{kVertexFormatFloat, 4};
        VertexChannelsLayout layout = {};
        BuildChannelLayoutFromMask(mask, formats, layout.channels);
        data.vertexFormat = GetMeshVertexFormatManager().GetMeshVertexFormat(layout);
        data.channelMask = mask;
    }
    data.stride = CanvasVertexStride(channelFlags);
    const uint64_t vertexBytes = static_cast<uint64_t>(data.stride) * vertexCount;
    const uint64_t indexBytes = 2ull * indexCount;
    if (data.buffers != nullptr)
    {
        const bool keep = data.buffers->refCount.load() == 1 && data.buffers->vertexBuffer && data.buffers->indexBuffer &&
                          data.buffers->vertexBuffer->GetSize() >= vertexBytes && data.buffers->indexBuffer->GetSize() >= indexBytes;
        if (keep)
            return;
        data.buffers->Release();
        data.buffers = nullptr;
    }
    if ((vertexBytes == 0 && indexBytes == 0) || !HasGfxDevice())
        return;
    GfxBufferDesc vertexDesc;
    vertexDesc.size = std::max<uint64_t>(vertexBytes, 1);
    vertexDesc.target = kGfxBufferTargetVertex;
    vertexDesc.usage = kGfxBufferUsageDynamic;
    GfxBufferDesc indexDesc = vertexDesc;
    indexDesc.size = std::max<uint64_t>(indexBytes, 1);
    indexDesc.target = kGfxBufferTargetIndex;
    data.buffers = VELMO_NEW(CanvasBatchGeometry, kMemGfxDevice, kMemGfxDevice);
    data.buffers->vertexBuffer = GetGfxDevice().CreateBuffer(vertexDesc, nullptr);
    data.buffers->indexBuffer = GetGfxDevice().CreateBuffer(indexDesc, nullptr);
    s_BufferCreations.fetch_add(1, std::memory_order_relaxed);
}

bool LiveMaterialCheck::IsLive(int32_t material)
{
    if (material != m_Last || m_Last == 0)
    {
        m_Last = material;
        m_LastLive = FindLiveObject(material) != nullptr;
    }
    return m_LastLive;
}

bool PrepareCanvasBatchItem(CanvasBatchItem& item, const CanvasDrawEntry& entry, int k, bool notWorldSpace, LiveMaterialCheck* materials)
{
    item.drawable = 0;
    item.nestedCanvas = entry.nestedCanvas;
    item.localToCanvas = entry.localToCanvas;
    item.bounds = entry.canvasBounds;
    item.rect = entry.rect;
    item.color = entry.color;
    item.inheritedAlpha = entry.groupAlpha;
    item.flat = entry.flat;
    if (entry.nestedCanvas)
    {
        item.material = 0;
        item.texture = item.alphaTexture = 0;
        item.texelSize = Vector4f();
        item.subMesh = SubMesh();
        item.subMesh.localAABB = AABB();
        item.meshData = entry.meshData;
        item.alphaOnly = item.clipEnabled = 0;
        item.clipRect = Rectf();
        item.drawable = 1;
        return true;
    }
    if (entry.cull || entry.meshData == nullptr || k >= entry.drawCount)
        return false;
    const MinMaxAABB& b = entry.canvasBounds;
    if (notWorldSpace && (IsEmptyBox(b) || b.m_Min.x >= b.m_Max.x || b.m_Min.y >= b.m_Max.y))
        return false;
    if (!(entry.groupAlpha > 0.0f) || !(entry.color.a > 0.0f))
        return false;
    const SubMesh& subMesh = entry.subMeshes[k];
    if (subMesh.vertexCount == 0 || subMesh.indexCount == 0)
        return false;
    // A job thread: the registry is read under its lock (once per run of
    // items of one material when the caller keeps a check).
    if (entry.materials[k] == 0 || !(materials ? materials->IsLive(entry.materials[k]) : FindLiveObject(entry.materials[k]) != nullptr))
        return false;
    item.material = entry.materials[k];
    item.texture = entry.textureID;
    item.alphaTexture = entry.alphaTextureID;
    item.texelSize = entry.mainTexelSize;
    item.subMesh = subMesh;
    item.clipRect = entry.clipRect;
    item.alphaOnly = entry.alphaOnly;
    item.clipEnabled = entry.clipEnabled;
    // No reference of the item's own: the entry holds one for as long as
    // the chain runs, since every change or release of the entries waits
    // for the chain first. A count per item was an atomic on each mesh's
    // own cache line, twice a build.
    item.meshData = entry.meshData;
    item.drawable = 1;
    return true;
}

void BuildCanvasGeometry(CanvasBatchData& data, int entryCount, const CanvasDrawEntry* entries, uint32_t vertexCount,
                         uint32_t indexCount, const CanvasGeometrySettings& settings, float canvasAlpha)
{
    if (data.uploadHandle != 0 && HasGfxDevice())
        GetGfxDevice().EndGeometryJob(data.uploadHandle);
    data.uploadHandle = 0;
    data.batches.clear();
    data.usedDrawCalls = 0;
    data.bounds = MinMaxAABB();
    PrepareCanvasBuffers(data, vertexCount, indexCount, settings.channelFlags);
    if (entryCount <= 0 || vertexCount == 0 || indexCount == 0)
        return;
    const float scaled = std::floor(canvasAlpha * 255.0f + 0.5f);
    const uint32_t alphaByte = static_cast<uint32_t>(static_cast<int64_t>(scaled == scaled ? std::max(-1.0e9f, std::min(1.0e9f, scaled)) : 0)) & 0xFF;
    const uint32_t canvasColour = alphaByte << 24 | 0xFFFFFFu;

    CanvasGeometryBuild* build = NewTemp<CanvasGeometryBuild>();
    data.buildItems.resize_uninitialized(static_cast<size_t>(entryCount) * kMaxCanvasDraws);
    build->items = data.buildItems.data();
    CanvasItemJobData* itemJob = NewTemp<CanvasItemJobData>();
    itemJob->rangeCount = SplitIntoJobBatches(itemJob->ranges, entryCount, kMinEntriesPerRange);
    itemJob->notWorldSpace = settings.notWorldSpace;
    itemJob->build = build;
    itemJob->entries = entries;
    itemJob->bucketSize = settings.bucketSize;
    itemJob->canvasCellSize = settings.canvasCellSize;
    itemJob->canvasColour = canvasColour;
    itemJob->batchData = &data;
    for (int r = 0; r < kMaxRanges; ++r)
    {
        itemJob->keptCount[r] = itemJob->vertexSum[r] = itemJob->indexSum[r] = 0;
        itemJob->boxes[r] = MinMaxAABB();
    }
    // One range makes the chain serial, and the write job scheduled just
    // below wakes the one worker it needs (without a device the write runs
    // here at once): a wake-up here as well cost the main thread a second
    // system call, about a tenth of a build, for a worker with nothing left
    // to take. Several ranges wake workers to run beside each other.
    ScheduleJobForEach(data.fence, &PrepareItemsJob, itemJob, itemJob->rangeCount, &CombineSortAndBuildJob,
                       itemJob->rangeCount > 1 ? kJobFlagNone : kJobFlagWaiterRuns);

    CanvasUpdateRecord* record = NewTemp<CanvasUpdateRecord>();
    record->mapped = GfxBufferWriteJobArgument{nullptr, nullptr, 0, 0};
    record->buildFence = data.fence;
    record->build = build;
    record->linear = IsSheetLinearColorSpace();
    record->channelFlags = settings.channelFlags;
    record->stride = data.stride;
    if (!HasGfxDevice() || data.buffers == nullptr)
    {
        // Without a device no buffers exist: the writer only releases.
        WriteCanvasGeometryJob(record);
        return;
    }
    GfxDevice& device = GetGfxDevice();
    data.uploadHandle = device.AllocateGeometryJobHandle();
    GfxBufferWriteJobEntry entry;
    entry.handle = data.uploadHandle;
    entry.argument = &record->mapped;
    entry.vertexBuffer = data.buffers->vertexBuffer;
    entry.vertexOffset = 0;
    entry.vertexBytes = static_cast<int32_t>(data.stride * vertexCount);
    entry.indexBuffer = data.buffers->indexBuffer;
    entry.indexOffset = 0;
    entry.indexBytes = static_cast<int32_t>(2 * indexCount);
    device.ScheduleBufferWriteJobs(reinterpret_cast<void*>(&WriteCanvasGeometryJob), &entry, 1, false);
}
} // namespace UI
