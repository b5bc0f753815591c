/*
 * Collects vertices given one at a time and draws them through the device's dynamic vertex buffer.
 * Begin fixes the topology and channel mask and acquires a chunk; the attribute setters change a
 * current vertex, and Vertex copies the whole of it into the chunk. A full chunk is drawn and
 * replaced in the middle of a batch, and End draws what remains. Attributes keep their values from
 * one vertex to the next until Begin resets them.
 */
#include "Runtime/GfxDevice/ImmediateMode.h"

#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
const uint8_t kFloatFormat = 0;
const int kVertexStage = 1;
// Byte offsets and float counts of position, normal, colour and four texture coordinates. Each
// offset is the previous one plus four bytes per float: colour starts at 24 and has 4 floats, so
// the next channel starts at 40. They must match ImmediateVertexData, which Vertex copies as raw
// bytes.
const uint8_t kChannelOffsets[ImmediateVertexFormat::kChannelCount] = {0, 12, 24, 40, 52, 64, 76};
const uint8_t kChannelDimensions[ImmediateVertexFormat::kChannelCount] = {3, 3, 4, 3, 3, 3, 3};
}

ImmediateVertexFormat::ImmediateVertexFormat()
{
    std::memset(&m_Layout, 0, sizeof(m_Layout));
    for (int c = 0; c < kChannelCount; ++c)
        m_Layout.channels[c] = ChannelInfo{0, kChannelOffsets[c], kFloatFormat, kChannelDimensions[c]};
    for (VertexDeclaration*& d : m_Declarations)
        d = nullptr;
}

void ImmediateVertexFormat::BuildLayout(uint32_t channelMask, VertexChannelsLayout& out) const
{
    std::memset(&out, 0, sizeof(out));
    // Chosen channels keep their full-vertex offsets, because vertices are written whole whatever
    // the mask. Mask 5 gives channels 0 and 2 at offsets 0 and 24, with no packing.
    for (int c = 0; c < kChannelCount; ++c)
        if (channelMask & (1u << c))
            out.channels[c] = m_Layout.channels[c];
}

VertexDeclaration* ImmediateVertexFormat::GetVertexDeclaration(GfxDevice& device, uint32_t channelMask)
{
    // The mask indexes the cache directly, so stray high bits must go first. Each mask's
    // declaration is then requested from the device once and reused.
    channelMask &= kAllChannels;
    if (m_Declarations[channelMask] == nullptr)
    {
        VertexChannelsLayout layout;
        BuildLayout(channelMask, layout);
        m_Declarations[channelMask] = device.GetVertexDeclaration(layout);
    }
    return m_Declarations[channelMask];
}

ImmediateModeState::ImmediateModeState(GfxDevice& owner)
    : device(&owner)
    , channelMask(ImmediateVertexFormat::kAllChannels)
    , vertexFormat(VELMO_NEW(ImmediateVertexFormat, kMemGfxDevice))
    , writePointer(nullptr)
    , topology(kPrimitiveTriangles)
    , count(0)
    , skipShaderCheck(0)
{
    chunk = DynamicVBOChunkHandle();
    ResetCurrentVertex();
    saved = current;
}

ImmediateModeState::~ImmediateModeState()
{
    VELMO_DELETE(vertexFormat, kMemGfxDevice);
    vertexFormat = nullptr;
}

void ImmediateModeState::ResetCurrentVertex()
{
    std::memset(&current, 0, sizeof(current));
    for (float& c : current.color)
        c = 1.0f;
}

int ImmediateModeState::PrimitiveCount(int topology, int vertexCount)
{
    // Incomplete primitives are dropped: 7 vertices make 2 triangles, 5 strip triangles, 1 quad or
    // 6 line-strip segments.
    switch (topology)
    {
        case kPrimitiveTriangles: return vertexCount / 3;
        case kPrimitiveTriangleStrip: return vertexCount > 2 ? vertexCount - 2 : 0;
        case kPrimitiveQuads: return vertexCount / 4;
        case kPrimitiveLines: return vertexCount / 2;
        case kPrimitiveLineStrip: return vertexCount > 1 ? vertexCount - 1 : 0;
        case kPrimitivePoints: return vertexCount;
        default: return 0;
    }
}

void ImmediateModeState::AcquireChunk()
{
    chunk = DynamicVBOChunkHandle();
    count = 0;
    writePointer = nullptr;
    DynamicVBO& vbo = device->GetDynamicVBO();
    // No indices; quads name a 16-bit index size, which a device without
    // native quads needs to draw them as triangles.
    const uint32_t indexStride = topology == kPrimitiveQuads ? 2 : 0;
    // On failure both the handle and the write pointer end up empty, so no vertex is written
    // through a stale pointer.
    if (vbo.GetChunk(sizeof(ImmediateVertexData), kChunkVertices, indexStride, 0, topology, chunk) &&
        chunk.vertices != nullptr)
        writePointer = static_cast<uint8_t*>(chunk.vertices);
    else
        chunk = DynamicVBOChunkHandle();
}

void ImmediateModeState::Begin(int newTopology, uint32_t mask)
{
    if (IsOpen())
        return;
    channelMask = mask == 0xFFFFFFFFu ? ImmediateVertexFormat::kAllChannels : static_cast<int32_t>(mask);
    // Must be set before AcquireChunk, which passes the topology on with its request.
    topology = newTopology;
    skipShaderCheck = 0;
    AcquireChunk();
    ResetCurrentVertex();
}

void ImmediateModeState::Vertex(float x, float y, float z)
{
    if (!IsOpen())
        return;
    current.position[0] = x;
    current.position[1] = y;
    current.position[2] = z;
    std::memcpy(writePointer, &current, sizeof(current));
    writePointer += sizeof(current);
    ++count;
    // Keeps the last vertex but one, since current will hold only the last when the chunk fills.
    // If chunks held 6 vertices, saved would be the fifth and current the sixth, and the seventh
    // would complete triangle 5-6-7 in the next chunk.
    if (count == kChunkVertices - 1 && topology == kPrimitiveTriangleStrip)
        saved = current;
    // Triangle, quad and line lists carry nothing into the next chunk, so a full chunk has to end
    // on a whole primitive; a kChunkVertices divisible by 12 satisfies all three.
    if (count < kChunkVertices)
        return;

    // The chunk is full: draw it and go on in a new one. A strip carries its
    // last two vertices, a line strip its last one, so that no triangle or
    // segment is lost across the split.
    DrawAndCloseChunk();
    AcquireChunk();
    if (!IsOpen())
        return;
    if (topology == kPrimitiveTriangleStrip)
    {
        std::memcpy(writePointer, &saved, sizeof(saved));
        std::memcpy(writePointer + sizeof(saved), &current, sizeof(current));
        writePointer += 2 * sizeof(current);
        count = 2;
    }
    else if (topology == kPrimitiveLineStrip)
    {
        std::memcpy(writePointer, &current, sizeof(current));
        writePointer += sizeof(current);
        count = 1;
    }
}

void ImmediateModeState::Normal(float x, float y, float z)
{
    current.normal[0] = x;
    current.normal[1] = y;
    current.normal[2] = z;
}

void ImmediateModeState::Color(float r, float g, float b, float a)
{
    current.color[0] = r;
    current.color[1] = g;
    current.color[2] = b;
    current.color[3] = a;
}

void ImmediateModeState::TexCoordAll(float x, float y, float z)
{
    for (float* t : current.texCoords)
    {
        t[0] = x;
        t[1] = y;
        t[2] = z;
    }
}

void ImmediateModeState::TexCoord(int unit, float x, float y, float z)
{
    if (unit < 0 || unit > 3)
        return;
    current.texCoords[unit][0] = x;
    current.texCoords[unit][1] = y;
    current.texCoords[unit][2] = z;
}

void ImmediateModeState::DrawAndCloseChunk()
{
    const int primitives = PrimitiveCount(topology, count);
    bool error = false;
    if (!skipShaderCheck && !device->IsShaderStageActive(kVertexStage))
    {
        LogMessage("GL.End requires material.SetPass before!", 0, "", 174, kLogModeError, 0, 0, nullptr);
        error = true;
    }
    DynamicVBO& vbo = device->GetDynamicVBO();
    VertexDeclaration* declaration = vertexFormat->GetVertexDeclaration(*device, static_cast<uint32_t>(channelMask));
    // The chunk is released with the number of vertices really written, before the draw, and also
    // when the draw is skipped. A strip that ends right after a split holds only its 2 carried
    // vertices, which make 0 primitives, so nothing is drawn twice.
    vbo.ReleaseChunk(chunk, static_cast<uint32_t>(count), 0);
    if (primitives > 0 && !error)
        vbo.DrawChunk(chunk, static_cast<uint32_t>(channelMask), static_cast<uint32_t>(channelMask), declaration,
                      nullptr, 0);
    chunk = DynamicVBOChunkHandle();
    writePointer = nullptr;
    count = 0;
}

void ImmediateModeState::End()
{
    if (!IsOpen())
        return;
    DrawAndCloseChunk();
}
