/*
 * Issues mesh and vertex-buffer-free draws at once on the current graphics device. The mesh calls
 * form a chain: the matrix forms set the world matrix and go on to DrawMeshRaw, which gathers the
 * buffers, and then to DrawMeshSubMesh, which settles the submesh index. No shader pass is applied
 * here, so the caller does that first and hands the mesh calls its channel mask. Procedural draws
 * check what the device can do before they reach it, then count themselves in the frame
 * statistics.
 */
#include "Runtime/Graphics/Drawing/DrawUtil.h"

#include <cstring>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/MeshRenderer/MeshRenderingData.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Renderers that draw UI meshes through the dynamic vertex buffer.
bool DrawsCanvasThroughDynamicVBO(int renderer) { return renderer == 16 || renderer == 18 || renderer == 23; }

// One call counts as one draw call and one batch however many instances it holds; the vertices
// argument is already the total over them.
void CountProceduralDraw(GfxDevice& device, int64_t vertices)
{
    GfxDeviceStats& stats = device.GetFrameStats();
    ++stats.drawCalls;
    ++stats.batches;
    stats.vertices += static_cast<int32_t>(vertices);
    stats.primitives += static_cast<int32_t>(vertices);
    stats.triangles += static_cast<int32_t>(vertices);
}
} // namespace

void DrawMeshSubMesh(GfxDevice& device, const MeshRenderingData& buffers, uint32_t channelMask, int subMesh)
{
    const MeshSharedData* data = buffers.sharedData;
    if (data == nullptr)
        return;
    const int count = static_cast<int>(data->m_SubMeshes.size());
    if (subMesh >= count)
        subMesh = count - 1;
    // Has to follow the upper clamp: with no submeshes that one yields -1, which this turns into
    // 0. With three submeshes, 5 becomes 2 and -1 becomes 0.
    if (subMesh < 0)
        subMesh = 0;
    DrawMeshRenderingData(device, buffers, channelMask, subMesh);
}

void DrawMeshRaw(uint32_t channelMask, Mesh& mesh, int subMesh, Mesh* extraStreams)
{
    GfxDevice& device = GetGfxDevice();
    MeshRenderingData buffers;
    buffers.Init(mesh, extraStreams, 0, nullptr, nullptr);
    DrawMeshSubMesh(device, buffers, channelMask, subMesh);
    // The buffers are held for this one draw only, so it has to be issued before they are
    // released.
    buffers.Release();
}

void DrawMeshNow(uint32_t channelMask, Mesh& mesh, int subMesh, const Matrix4x4f& matrix, int transformType)
{
    GfxDevice& device = GetGfxDevice();
    // Kept as a copy, since the next call overwrites the device's matrix; it goes back after the
    // last submesh.
    const Matrix4x4f saved = device.GetWorldMatrix();
    device.SetWorldMatrixAndType(matrix, transformType);
    if (subMesh < 0)
    {
        for (int s = 0; s < mesh.GetSubMeshCount(); ++s)
            DrawMeshRaw(channelMask, mesh, s);
    }
    else
        DrawMeshRaw(channelMask, mesh, subMesh);
    device.SetWorldMatrix(saved);
}

void DrawMeshNow(uint32_t channelMask, Mesh& mesh, const Matrix4x4f& matrix, int subMesh)
{
    DrawMeshNow(channelMask, mesh, subMesh, matrix, 1);
}

void DrawCanvasMesh(uint32_t channelMask, Mesh& mesh, MeshVertexFormat& format)
{
    const MeshSharedData* data = &mesh.GetSharedData();
    if (data->m_IndexBuffer.empty())
        return;
    GfxDevice& device = GetGfxDevice();
    if (!DrawsCanvasThroughDynamicVBO(device.GetRenderer()))
    {
        DrawMeshRaw(channelMask, mesh, 0);
        return;
    }
    const VertexData& vertices = data->m_VertexData;
    const uint32_t stride = vertices.GetVertexSize();
    const uint32_t vertexCount = vertices.GetVertexCount();
    const uint32_t indexSize = mesh.GetIndexFormat() == kIndexFormat32 ? 4u : 2u;
    // The index buffer is sized in bytes: 12 bytes of 16-bit indices give 6 indices, two
    // triangles.
    const uint32_t indexCount = static_cast<uint32_t>(data->m_IndexBuffer.size() / indexSize);
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    if (!vbo.GetChunk(stride, vertexCount, indexSize, indexCount, kPrimitiveTriangles, chunk))
        return;
    const uint8_t* source = vertices.GetDataPtr();
    if (source != nullptr && chunk.vertices != nullptr)
        std::memcpy(chunk.vertices, source, size_t(vertexCount) * stride);
    if (indexCount > 0 && chunk.indices != nullptr)
        std::memcpy(chunk.indices, data->m_IndexBuffer.data(), size_t(indexCount) * indexSize);
    // Hands the chunk back with the counts actually written. All writes to its memory come before
    // this, and the draw then works from the handle.
    vbo.ReleaseChunk(chunk, vertexCount, indexCount);
    vbo.DrawChunk(chunk, channelMask, format.GetChannelMask(),
                  format.GetVertexDeclaration(channelMask, nullptr, false), nullptr, 0);
}

void DrawProcedural(int topology, int vertexCount, int instanceCount)
{
    // A single instance needs no instancing support, so a count of 1 passes on every device.
    if (instanceCount > 1 && (GetGraphicsCaps()->featureFlags & kGfxFeatureInstancing) == 0)
    {
        ErrorString("Can't do instanced Graphics.DrawProcedural");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    device.DrawProcedural(topology, vertexCount, instanceCount);
    CountProceduralDraw(device, int64_t(vertexCount) * int64_t(instanceCount));
}

void DrawProceduralIndirect(int topology, ComputeBufferID argsBuffer, uint32_t argsOffset)
{
    const GraphicsCaps& caps = *GetGraphicsCaps();
    if ((caps.featureFlags & kGfxFeatureCompute) == 0 || !caps.gles.hasDrawIndirect)
    {
        ErrorString("Can't do indirect Graphics.DrawProcedural");
        return;
    }
    if (argsBuffer.m_ID == 0)
    {
        ErrorString("Graphics.DrawProceduralIndirect with invalid buffer");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    device.DrawProceduralIndirect(topology, argsBuffer, argsOffset);
    // The real counts sit in the arguments buffer and are not read here, so the statistics take 1
    // in their place.
    CountProceduralDraw(device, 1);
}
