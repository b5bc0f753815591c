#include "Runtime/Graphics/Lines/LineDraw.h"

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Lines/LineRenderer.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/VertexData.h"

uint32_t GetLineVertexChannels(bool lighting)
{
    uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
    if (lighting)
        channels |= (1u << kShaderChannelNormal) | (1u << kShaderChannelTangent);
    return channels;
}

bool DrawLineDrawRecord(GfxDevice& device, DynamicVBO& vbo, const LineDrawRecord& record, uint32_t passChannels)
{
    if (record.vertexCount == 0 || !vbo.IsChunkHandleCurrent(record.chunk))
        return false;
    const uint32_t channels = GetLineVertexChannels(record.lighting);
    VertexChannelsLayout layout = {};
    const uint32_t stride = BuildChannelLayoutFromMask(channels, GetDefaultChannelFormats(), layout.channels);
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetMeshVertexFormat(layout);
    if (format == nullptr || stride == 0 || record.vertexByteOffset % stride != 0)
        return false;
    VertexDeclaration* declaration = format->GetVertexDeclaration(passChannels, nullptr, false);
    // The chunk is one of bytes: its first vertex is counted in bytes, the
    // range's vertices in line vertices of the given stride.
    const DynamicVBODrawRange range = {stride, record.vertexByteOffset, record.vertexCount, 0, 0, 0};
    vbo.DrawChunk(record.chunk, passChannels, format->GetChannelMask(), declaration, &range, 1);
    (void)device;
    return true;
}
