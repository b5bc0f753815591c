/*
 * Turns line draw records into ranges of a single dynamic vertex chunk and issues them as one
 * draw. The first record supplies the chunk and the vertex format for the whole batch, so
 * LineDrawRecordsShareDraw has to hold between it and the others.
 */
#include "Runtime/Graphics/Lines/LineDraw.h"

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Lines/LineRenderer.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/VertexData.h"

namespace
{
struct LineVertexFormat
{
    MeshVertexFormat* format = nullptr;
    uint32_t stride = 0;
};

// One of the two fixed line vertex formats (24 bytes, or 52 with normal
// and tangent).
LineVertexFormat GetLineVertexFormat(bool lighting)
{
    VertexChannelsLayout layout = {};
    LineVertexFormat result;
    result.stride = BuildChannelLayoutFromMask(GetLineVertexChannels(lighting), GetDefaultChannelFormats(), layout.channels);
    result.format = GetMeshVertexFormatManager().GetMeshVertexFormat(layout);
    return result;
}

// The chunk is one of bytes: a range's first vertex is counted in bytes,
// its vertices in line vertices of the format's stride.
bool MakeLineRange(const LineDrawRecord& record, uint32_t stride, DynamicVBODrawRange& range)
{
    // The offset must fall on a whole vertex of this format: byte 240 is vertex 10 at stride 24,
    // but at stride 52 it lies inside a vertex and the record is refused.
    if (record.vertexCount == 0 || stride == 0 || record.vertexByteOffset % stride != 0)
        return false;
    range = {stride, record.vertexByteOffset, record.vertexCount, 0, 0, 0};
    return true;
}
} // namespace

uint32_t GetLineVertexChannels(bool lighting)
{
    uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
    if (lighting)
        channels |= (1u << kShaderChannelNormal) | (1u << kShaderChannelTangent);
    return channels;
}

bool LineDrawRecordsShareDraw(const LineDrawRecord& a, const LineDrawRecord& b)
{
    // The chunk number alone is not enough; records with equal numbers but different frame stamps
    // do not match.
    return a.lighting == b.lighting && a.chunk.chunkNumber == b.chunk.chunkNumber && a.chunk.frameStamp == b.chunk.frameStamp;
}

bool DrawLineDrawRecords(DynamicVBO& vbo, const LineDrawRecord* const* records, int count, uint32_t passChannels,
                         DynamicVBODrawRange* ranges)
{
    // The count is tested first, so an empty list is never read.
    if (count <= 0 || !vbo.IsChunkHandleCurrent(records[0]->chunk))
        return false;
    const LineVertexFormat line = GetLineVertexFormat(records[0]->lighting);
    if (line.format == nullptr)
        return false;
    int rangeCount = 0;
    // The index moves on only for an accepted record, so the next one reuses a refused record's
    // slot. The caller's array needs room for count ranges.
    for (int i = 0; i < count; ++i)
        if (MakeLineRange(*records[i], line.stride, ranges[rangeCount]))
            ++rangeCount;
    if (rangeCount == 0)
        return false;
    VertexDeclaration* declaration = line.format->GetVertexDeclaration(passChannels, nullptr, false);
    // All ranges are read from the first record's chunk, so a record of another chunk would draw
    // unrelated bytes.
    vbo.DrawChunk(records[0]->chunk, passChannels, line.format->GetChannelMask(), declaration, ranges, rangeCount);
    return true;
}

bool DrawLineDrawRecord(GfxDevice&, DynamicVBO& vbo, const LineDrawRecord& record, uint32_t passChannels)
{
    const LineDrawRecord* records[1] = {&record};
    DynamicVBODrawRange range;
    return DrawLineDrawRecords(vbo, records, 1, passChannels, &range);
}
