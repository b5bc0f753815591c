/*
 * Collects the vertex streams, index buffer and declaration that a draw of a mesh binds, and
 * issues the draw. Init stores counted references to the mesh records, and Release gives them
 * back. GetMeshBuffers turns the record into bound streams, GetDrawInfo adds the range of one
 * submesh, and DrawMeshRenderingData hands both to the device. The normal-only format is shared by
 * all records and has to be registered before a draw asks for the extra stream.
 */
#include "Runtime/Graphics/MeshRenderer/MeshRenderingData.h"

#include <algorithm>

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"

namespace
{
StaticMeshVertexFormat s_NormalOnlyFormat;
const int kMaxBufferStreams = kMaxVertexStreams + 1;

// Appends behind the streams already in the output and stops at the first null buffer, so a mesh's
// streams must be packed from index 0. Streams beyond the limit are dropped.
void AppendStreams(const MeshDeviceBuffers& buffers, MeshBuffers& out)
{
    for (int s = 0; s < kMaxVertexStreamsMesh && buffers.vertexBuffers[s] != nullptr; ++s)
    {
        if (out.streamCount >= kMaxBufferStreams)
            return;
        out.streams[out.streamCount++] = VertexStreamSource{buffers.vertexBuffers[s], buffers.strides[s]};
    }
}
}

void RegisterMeshRenderingVertexFormats()
{
    // A nonzero mask marks the format as registered, so repeated calls do nothing.
    if (s_NormalOnlyFormat.channelMask == 0)
        RegisterStaticMeshVertexFormat(s_NormalOnlyFormat, 1u << kShaderChannelNormal);
}

const MeshVertexFormat* GetNormalOnlyVertexFormat()
{
    return s_NormalOnlyFormat.format;
}

void MeshRenderingData::Init(Mesh& mesh, Mesh* additional, int32_t rendererID, GfxBuffer* replacement,
                             GfxBuffer* extraStream, RenderNodeReferenceReserve* reserve)
{
    // Init overwrites the fields without reading them. It can therefore run on raw page memory,
    // but a record that still holds references must be released first.
    if (reserve != nullptr)
    {
        // Many renderers of one mesh: the job's reserve hands out their
        // references instead of every job thread counting on one line.
        sharedData = &mesh.GetSharedMeshRecord();
        deviceBuffers = &mesh.GetDeviceBuffersRecord();
        reserve->Take(sharedData->refCount);
        reserve->Take(deviceBuffers->refCount);
        additionalSharedData = additional ? &additional->GetSharedMeshRecord() : nullptr;
        additionalDeviceBuffers = additional ? &additional->GetDeviceBuffersRecord() : nullptr;
        if (additional != nullptr)
        {
            reserve->Take(additionalSharedData->refCount);
            reserve->Take(additionalDeviceBuffers->refCount);
        }
    }
    else
    {
        sharedData = mesh.AcquireSharedMeshData();
        deviceBuffers = mesh.AcquireDeviceBuffers();
        additionalSharedData = additional ? additional->AcquireSharedMeshData() : nullptr;
        additionalDeviceBuffers = additional ? additional->AcquireDeviceBuffers() : nullptr;
    }
    rendererInstanceID = rendererID;
    // These two buffers are borrowed: no reference is taken here and Release leaves them alone.
    replacementVertexBuffer = replacement;
    extraStreamVertexBuffer = extraStream;
}

void MeshRenderingData::Release()
{
    if (sharedData)
        sharedData->Release();
    if (additionalSharedData)
        additionalSharedData->Release();
    if (deviceBuffers)
        deviceBuffers->Release();
    if (additionalDeviceBuffers)
        additionalDeviceBuffers->Release();
    // Clearing the pointers makes a second Release harmless and lets GetMeshBuffers report failure
    // afterwards.
    sharedData = additionalSharedData = nullptr;
    deviceBuffers = additionalDeviceBuffers = nullptr;
}

bool MeshRenderingData::GetMeshBuffers(uint32_t channelMask, MeshBuffers& out, bool skipIndexBuffer, bool addExtraStream) const
{
    // A record without shared data counts as zero vertices, so success here guarantees a non-null
    // sharedData, which GetDrawInfo relies on.
    const uint32_t vertexCount = sharedData ? sharedData->m_VertexData.GetVertexCount() : 0;
    if (deviceBuffers == nullptr || deviceBuffers->format == nullptr || vertexCount == 0)
    {
        out = MeshBuffers();
        return false;
    }
    // When the index buffer is skipped, the caller's streams stay and this mesh's are added behind
    // them; the index buffer and declaration are left as they were.
    if (!skipIndexBuffer)
    {
        out.indexBuffer = deviceBuffers->indexBuffer;
        out.streamCount = 0;
    }
    const int first = out.streamCount;
    AppendStreams(*deviceBuffers, out);
    if (replacementVertexBuffer != nullptr)
    {
        // The replacement needs a counted slot even if the mesh supplied no stream. Otherwise only
        // the buffer is exchanged and the stride of the mesh's stream 0 stays in force.
        if (out.streamCount == first)
            ++out.streamCount;
        out.streams[first].buffer = replacementVertexBuffer;
    }
    out.availableChannels = deviceBuffers->format->GetChannelMask();
    uint32_t requested = channelMask;
    const MeshVertexFormat* extra = nullptr;
    if (additionalDeviceBuffers != nullptr && additionalDeviceBuffers->format != nullptr)
    {
        const int before = out.streamCount;
        AppendStreams(*additionalDeviceBuffers, out);
        if (out.streamCount > before)
        {
            out.availableChannels |= additionalDeviceBuffers->format->GetChannelMask();
            extra = additionalDeviceBuffers->format;
        }
    }
    if (addExtraStream && extraStreamVertexBuffer != nullptr && out.streamCount <= 3)
    {
        // The skinned renderer passes its previous skinned vertices here, which are laid out with
        // the stride of stream 0. Shaders receive them through the normal channel.
        out.streams[out.streamCount] = VertexStreamSource{extraStreamVertexBuffer, out.streams[0].stride};
        ++out.streamCount;
        requested |= 1u << kShaderChannelNormal;
        out.availableChannels |= 1u << kShaderChannelNormal;
        extra = GetNormalOnlyVertexFormat();
    }
    if (!skipIndexBuffer)
    {
        // Requested channels that no stream offers come from a default stream. With requested 1011
        // and available 0011 in binary, 1000 is missing and the stream is added.
        if ((requested & ~out.availableChannels) != 0 && out.streamCount < kMaxBufferStreams)
            AddDefaultVertexStream(GetGfxDevice(), out.streams, out.streamCount, vertexCount, requested,
                                   out.availableChannels);
        out.declaration = deviceBuffers->format->GetVertexDeclaration(requested, extra, false);
    }
    return out.indexBuffer != nullptr || out.streamCount > 0;
}

bool MeshRenderingData::GetDrawInfo(uint32_t channelMask, int subMesh, MeshBuffers& out, DrawBuffersRange& range,
                                    bool skipIndexBuffer) const
{
    if (!GetMeshBuffers(channelMask, out, skipIndexBuffer, false))
        return false;
    const dynamic_array<SubMesh>& subMeshes = sharedData->m_SubMeshes;
    if (subMeshes.empty())
        return false;
    // Out-of-range submeshes are clamped: of three submeshes, 5 selects index 2 and -1 selects
    // index 0.
    const SubMesh& sub = subMeshes[static_cast<size_t>(std::clamp(subMesh, 0, static_cast<int>(subMeshes.size()) - 1))];
    range = DrawBuffersRange();
    range.topology = sub.topology;
    range.firstIndexByte = sub.firstByte;
    range.indexCount = sub.indexCount;
    range.baseVertex = sub.baseVertex;
    range.firstVertex = sub.firstVertex;
    range.vertexCount = sub.vertexCount;
    // The device draws neither quads nor the mesh's strips (whose repeated
    // indices the upload already turned into triangles): both take their
    // converted triangles, appended after the mesh's own indices.
    if (sub.topology == kMeshTopologyQuads || sub.topology == kMeshTopologyTriangleStrip)
    {
        range.topology = kMeshTopologyTriangles;
        range.firstIndexByte = sub.convertedFirstByte;
        range.indexCount = sub.convertedIndexCount;
    }
    return true;
}

void DrawMeshRenderingData(GfxDevice& device, const MeshRenderingData& data, uint32_t channelMask, int subMesh)
{
    MeshBuffers buffers;
    DrawBuffersRange range;
    if (!data.GetDrawInfo(channelMask, subMesh, buffers, range, false))
        return;
    // With an index buffer, a count of zero means there is nothing to draw. Without one the index
    // count is no criterion, so the draw goes ahead.
    if (buffers.indexBuffer != nullptr && range.indexCount == 0)
        return;
    device.DrawBuffers(buffers.indexBuffer, buffers.indexBuffer ? data.sharedData->m_IndexFormat : kIndexFormatNone,
                       buffers.streams, buffers.streamCount, &range, 1, buffers.declaration, channelMask);
}
