// The editing operations of Mesh: channel setters and extractors, index and
// submesh editing, bounds and normals, skin, transformed copies and the
// triangle-strip utilities.

#include <cmath>
#include <cstring>

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshStrips.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Only logs the mismatch. RemoveOrCheck, its caller, is what turns the setter back by returning
// false.
void LogOutOfBounds(int channel)
{
    ErrorString(FormatString("Mesh.%s is out of bounds. The supplied array needs to be the same size as the "
                             "Mesh.vertices array.",
                             GetShaderChannelName(channel))
                    .c_str());
}

// The mesh's positions, read where they lie when they are float triples
// (as meshes keep them), else converted once into the caller's scratch.
class PositionView
{
public:
    // The view keeps a raw pointer into either the vertex data or scratch, so scratch must outlive
    // it and the mesh's vertices must not be resized while it is in use. RecalculateNormals writes
    // its result only after its last read for this reason.
    PositionView(const Mesh& mesh, dynamic_array<Vector3f>& scratch)
    {
        const VertexData& data = mesh.GetVertexData();
        const ChannelInfo& info = data.GetChannel(kShaderChannelVertex);
        if (info.format == kVertexFormatFloat && info.dimension == 3)
            m_Data = data.GetChannelData(kShaderChannelVertex, 0, m_Stride);
        if (m_Data == nullptr)
        {
            // ExtractVertices writes nothing when the mesh has no position channel, so the zero
            // fill is what makes such a mesh read as points at the origin instead of uninitialised
            // memory.
            scratch.resize_initialized(mesh.GetVertexCount(), Vector3f(0, 0, 0));
            mesh.ExtractVertices(scratch.data());
            m_Data = reinterpret_cast<const uint8_t*>(scratch.data());
            m_Stride = sizeof(Vector3f);
        }
    }
    Vector3f operator[](uint32_t i) const
    {
        Vector3f v;
        // Channels may be interleaved with any stride, so the triple is copied out bytewise rather
        // than read through a cast pointer that might be misaligned.
        memcpy(&v, m_Data + (size_t)i * m_Stride, sizeof(v));
        return v;
    }

private:
    const uint8_t* m_Data = nullptr;
    uint32_t m_Stride = 0;
};

// Copies `count` elements of N bytes into a channel of the given stride.
template<size_t N>
void CopyIntoChannel(uint8_t* out, uint32_t stride, const uint8_t* source, uint32_t count)
{
    for (uint32_t v = 0; v < count; ++v)
        memcpy(out + (size_t)v * stride, source + (size_t)v * N, N);
}

// Source elements are tightly packed while the channel may be interleaved. The common sizes go to
// the template so that each memcpy has a constant length; other sizes take the plain loop.
void CopyIntoChannel(uint8_t* out, uint32_t stride, const void* source, size_t size, uint32_t count)
{
    const uint8_t* from = static_cast<const uint8_t*>(source);
    // Equal stride and size mean that nothing lies between the elements, so one block copy covers
    // them all. With a larger stride this would overwrite the neighbouring channels.
    if (stride == size)
        return (void)memcpy(out, from, size * count);
    switch (size)
    {
        case 4: return CopyIntoChannel<4>(out, stride, from, count);
        case 8: return CopyIntoChannel<8>(out, stride, from, count);
        case 12: return CopyIntoChannel<12>(out, stride, from, count);
        case 16: return CopyIntoChannel<16>(out, stride, from, count);
        default:
            for (uint32_t v = 0; v < count; ++v)
                memcpy(out + (size_t)v * stride, from + v * size, size);
    }
}

// Converts the vertex data's channel into caller memory of the format.
void ExtractChannel(const VertexData& data, int channel, void* out, VertexChannelFormat format)
{
    // A missing channel leaves the caller's memory untouched, so a caller that needs defined
    // values has to fill it beforehand, as PositionView does.
    if (!data.HasChannel(channel) || data.GetDataPtr() == nullptr)
        return;
    VertexData view;
    // The caller's memory is dressed up as vertex data holding just this channel, which lets the
    // general converter write straight into it. The memory must have room for one element per
    // vertex.
    view.WrapChannel(out, data.GetVertexCount(), channel, format);
    ConvertVertexDataChannels(data.GetVertexCount(), 1u << channel, data, view);
}
} // namespace

// The offset is in bytes but the count is in indices, and the output is 32 bits wide whatever the
// stored format. No range is checked here; AppendTriangles compares the submesh's range with the
// buffer size before calling.
void Mesh::ReadIndices(uint32_t byteOffset, uint32_t count, uint32_t* out) const
{
    // No indices to read: the caller's array may be empty and null.
    if (count == 0)
        return;
    const uint8_t* p = m_Shared->m_IndexBuffer.data() + byteOffset;
    if (m_Shared->m_IndexFormat == kIndexFormat32)
        return (void)memcpy(out, p, (size_t)count * 4);
    for (uint32_t i = 0; i < count; ++i)
    {
        uint16_t v;
        memcpy(&v, p + (size_t)i * 2, 2);
        out[i] = v;
    }
}

// The single-index form of ReadIndices: byteOffset is the start of a submesh in bytes and i counts
// indices from there. It does not add the base vertex, so callers do that when they need a real
// vertex number.
uint32_t Mesh::ReadIndexAt(uint32_t byteOffset, uint32_t i) const
{
    const uint8_t* p = m_Shared->m_IndexBuffer.data() + byteOffset;
    if (m_Shared->m_IndexFormat == kIndexFormat32)
    {
        uint32_t v;
        memcpy(&v, p + (size_t)i * 4, 4);
        return v;
    }
    uint16_t v;
    memcpy(&v, p + (size_t)i * 2, 2);
    return v;
}

// ---- Channels

void Mesh::SetVertices(const Vector3f* positions, uint32_t count)
{
    const uint32_t current = GetVertexCount();
    // Shrinking is refused while a submesh still refers to a vertex that would vanish. The test
    // comes before UnshareMeshData, so a refused call leaves the mesh as it was.
    if (count < current && !AreIndicesInRange(count))
    {
        ErrorStringWithInstanceID("Mesh.vertices is too small. The supplied vertex array has less vertices than are "
                                  "referenced by the triangles array.",
                                  GetInstanceID());
        return;
    }
    UnshareMeshData();
    const bool countChanged = count != current;
    if (countChanged)
    {
        // When vertices are added, the other channels get default values for the new tail only.
        // Growing from 4 to 6 vertices initialises elements 4 and 5 and keeps 0 to 3. Positions
        // are left out because the copy below fills them.
        const uint32_t others = m_Shared->m_VertexData.GetChannelMask() & ~(1u << kShaderChannelVertex);
        ResizeVertices(count, m_Shared->m_VertexData.GetChannelMask() | (1u << kShaderChannelVertex));
        if (current != 0 && count > current && others != 0)
            m_Shared->m_VertexData.InitChannelDefaults(current, count - current, others);
    }
    VertexChannelFormats formats;
    memcpy(formats, GetDefaultChannelFormats(), sizeof(formats));
    VertexStreamMasks streams;
    GetStreamLayout(streams);
    const ChannelInfo& info = m_Shared->m_VertexData.GetChannel(kShaderChannelVertex);
    // The copy below writes 12 bytes per vertex, so the channel must hold three floats. Any other
    // layout is rebuilt first with the default formats, keeping the current stream layout.
    if (info.format != kVertexFormatFloat || info.dimension != 3)
        ResizeVertices(count, m_Shared->m_VertexData.GetChannelMask() | 1u, 1u, formats, streams);
    uint32_t stride = 0;
    uint8_t* out = m_Shared->m_VertexData.GetChannelData(kShaderChannelVertex, 0, stride);
    const uint32_t n = count < GetVertexCount() ? count : GetVertexCount();
    if (out != nullptr)
        CopyIntoChannel(out, stride, positions, 12, n);
    SetChannelsDirty(1u << kShaderChannelVertex, false);
    // Bounds are refreshed only when the vertex count changes. Moving the same number of vertices
    // leaves the old bounds in place until RecalculateBounds is called.
    if (countChanged)
        RecalculateBounds();
}

namespace
{
// Sets the channel to the format and copies `count` elements of `size` bytes.
void WriteChannel(Mesh& mesh, int channel, VertexChannelFormat format, const void* source, size_t size)
{
    // Starts from the default formats and overrides just the channel being written, so the format
    // asked for by the setter reaches ResizeVertices.
    VertexChannelFormats formats;
    memcpy(formats, GetDefaultChannelFormats(), sizeof(formats));
    formats[channel] = format;
    VertexStreamMasks streams;
    mesh.GetStreamLayout(streams);
    const VertexData& current = mesh.GetVertexData();
    const ChannelInfo& info = current.GetChannel(channel);
    // The channel is forced to be rebuilt only if its format or dimension differs. Setting float3
    // normals over float3 normals gives a mask of 0 and reuses the existing layout.
    const uint32_t forced = (info.format != format.format || info.dimension != format.dimension) ? 1u << channel : 0;
    mesh.ResizeVertices(mesh.GetVertexCount(), current.GetChannelMask() | (1u << channel), forced, formats, streams);
    VertexData& data = mesh.GetWritableVertexData();
    uint32_t stride = 0;
    // The pointer and stride are fetched after ResizeVertices because resizing can change both the
    // storage and the layout.
    uint8_t* out = data.GetChannelData(channel, 0, stride);
    if (out != nullptr)
        CopyIntoChannel(out, stride, source, size, data.GetVertexCount());
}

// The shared entry step of the channel setters. True means that the values should be written.
// False covers two cases: null or empty input, which removes the channel, and a wrong count, which
// logs an error and changes nothing. The setters need not tell them apart, since the removal marks
// the channel dirty here.
bool RemoveOrCheck(Mesh& mesh, int channel, const void* values, uint32_t count)
{
    if (values == nullptr || count == 0)
    {
        VertexStreamMasks streams;
        mesh.GetStreamLayout(streams);
        mesh.ResizeVertices(mesh.GetVertexCount(), mesh.GetVertexData().GetChannelMask() & ~(1u << channel), 0,
                            GetDefaultChannelFormats(), streams);
        mesh.SetChannelsDirty(1u << channel, false);
        return false;
    }
    if (count != mesh.GetVertexCount())
    {
        LogOutOfBounds(channel);
        return false;
    }
    return true;
}
} // namespace

void Mesh::SetNormals(const Vector3f* normals, uint32_t count)
{
    if (!RemoveOrCheck(*this, kShaderChannelNormal, normals, count))
        return;
    WriteChannel(*this, kShaderChannelNormal, VertexChannelFormat{kVertexFormatFloat, 3}, normals, 12);
    SetChannelsDirty(1u << kShaderChannelNormal, false);
}

void Mesh::SetTangents(const Vector4f* tangents, uint32_t count)
{
    if (!RemoveOrCheck(*this, kShaderChannelTangent, tangents, count))
        return;
    WriteChannel(*this, kShaderChannelTangent, VertexChannelFormat{kVertexFormatFloat, 4}, tangents, 16);
    SetChannelsDirty(1u << kShaderChannelTangent, false);
}

void Mesh::SetUVs(int set, const float* values, int dimension, uint32_t count)
{
    // There are four sets with one to four floats each. Set 2 with dimension 2 writes the channel
    // kShaderChannelTexCoord0 + 2, 8 bytes per vertex.
    if (set < 0 || set > 3 || dimension < 1 || dimension > 4)
        return;
    const int channel = kShaderChannelTexCoord0 + set;
    if (!RemoveOrCheck(*this, channel, values, count))
        return;
    WriteChannel(*this, channel, VertexChannelFormat{kVertexFormatFloat, (uint8_t)dimension}, values,
                       (size_t)dimension * 4);
    SetChannelsDirty(1u << channel, false);
}

void Mesh::SetColors32(const ColorRGBA32* colors, uint32_t count)
{
    if (!RemoveOrCheck(*this, kShaderChannelColor, colors, count))
        return;
    // SetColors32 and SetColors share one channel but store it differently, 4 bytes against 16 per
    // vertex. Calling one after the other therefore rebuilds the channel in the new format.
    WriteChannel(*this, kShaderChannelColor, VertexChannelFormat{kVertexFormatColor, 4}, colors, 4);
    SetChannelsDirty(1u << kShaderChannelColor, false);
}

void Mesh::SetColors(const ColorRGBAf* colors, uint32_t count)
{
    if (!RemoveOrCheck(*this, kShaderChannelColor, colors, count))
        return;
    WriteChannel(*this, kShaderChannelColor, VertexChannelFormat{kVertexFormatFloat, 4}, colors, 16);
    SetChannelsDirty(1u << kShaderChannelColor, false);
}

void Mesh::ExtractVertices(Vector3f* out) const
{
    ExtractChannel(GetVertexData(), kShaderChannelVertex, out, VertexChannelFormat{kVertexFormatFloat, 3});
}

void Mesh::ExtractNormals(Vector3f* out) const
{
    ExtractChannel(GetVertexData(), kShaderChannelNormal, out, VertexChannelFormat{kVertexFormatFloat, 3});
}

void Mesh::ExtractTangents(Vector4f* out) const
{
    ExtractChannel(GetVertexData(), kShaderChannelTangent, out, VertexChannelFormat{kVertexFormatFloat, 4});
}

void Mesh::ExtractUVs(int set, float* out, int dimension) const
{
    // An invalid set or dimension returns without writing, so the output keeps whatever the caller
    // had in it.
    if (set < 0 || set > 3 || dimension < 1 || dimension > 4)
        return;
    ExtractChannel(GetVertexData(), kShaderChannelTexCoord0 + set, out,
                   VertexChannelFormat{kVertexFormatFloat, (uint8_t)dimension});
}

void Mesh::ExtractColors32(ColorRGBA32* out) const
{
    ExtractChannel(GetVertexData(), kShaderChannelColor, out, VertexChannelFormat{kVertexFormatColor, 4});
}

void Mesh::ExtractColors(ColorRGBAf* out) const
{
    // The result is float colours whichever format the channel is stored in, because
    // ExtractChannel converts.
    ExtractChannel(GetVertexData(), kShaderChannelColor, out, VertexChannelFormat{kVertexFormatFloat, 4});
}

// ---- Indices and submeshes

bool Mesh::SetIndices(const void* indices, uint32_t count, int subMesh, int topology, uint32_t flags,
                      uint32_t baseVertex)
{
    UnshareMeshData();
    // A null array is accepted when count is 0, which empties the submesh, or with kIndicesNoData,
    // which only reserves room.
    if (indices == nullptr && count != 0 && (flags & kIndicesNoData) == 0)
    {
        ErrorStringWithInstanceID("failed setting triangles. triangles is NULL", GetInstanceID());
        return false;
    }
    if (subMesh < 0 || subMesh >= GetSubMeshCount())
    {
        ErrorStringWithInstanceID("Failed setting triangles. Submesh index is out of bounds.", GetInstanceID());
        return false;
    }
    if (topology == kMeshTopologyTriangles && count % 3 != 0)
    {
        ErrorStringWithInstanceID(
            "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.",
            GetInstanceID());
        return false;
    }
    const bool given16 = (flags & kIndices16Bit) != 0;
    // Reads the source in the width given by the flags. That width is independent of the mesh's
    // own index format, so 16-bit input can fill a 32-bit buffer.
    const auto sourceIndex = [&](uint32_t i) -> uint32_t {
        if (given16)
        {
            uint16_t v;
            memcpy(&v, static_cast<const uint8_t*>(indices) + (size_t)i * 2, 2);
            return v;
        }
        uint32_t v;
        memcpy(&v, static_cast<const uint8_t*>(indices) + (size_t)i * 4, 4);
        return v;
    };
    // All validation ends here, before the index buffer or the submesh is touched, so a rejected
    // call leaves both intact. With kIndicesNoData there may be no source to read, hence the skip.
    if ((flags & (kIndicesNoData | kIndicesNoRangeCheck)) == 0)
    {
        const uint32_t vertexCount = GetVertexCount();
        // Summed in 64 bits: a large index plus the base vertex must not
        // wrap around to a vertex that exists.
        for (uint32_t i = 0; i < count; ++i)
            if (static_cast<uint64_t>(sourceIndex(i)) + baseVertex >= vertexCount)
            {
                ErrorStringWithInstanceID(FormatString("Failed setting triangles. Some indices are referencing out of "
                                                       "bounds vertices. IndexCount: %d, VertexCount: %d",
                                                       (int)count, (int)vertexCount)
                                              .c_str(),
                                          GetInstanceID());
                return false;
            }
    }

    MeshSharedData& shared = *m_Shared;
    const uint32_t size = shared.GetIndexSize();
    SubMesh& sub = shared.m_SubMeshes[subMesh];
    const size_t oldBytes = (size_t)size * sub.indexCount, newBytes = (size_t)size * count;
    const size_t start = sub.firstByte;
    dynamic_array<uint8_t>& buffer = shared.m_IndexBuffer;
    // The buffer may be shorter than the submesh's recorded range. Padding it with zeros keeps the
    // tail sizes computed below from wrapping below zero.
    if (start + oldBytes > buffer.size())
        buffer.resize_initialized(start + oldBytes, (uint8_t)0);
    // Submeshes lie back to back, so a new size means sliding everything after this one. With
    // 16-bit indices, cutting submesh 0 from 6 indices to 3 moves the tail from byte 12 to byte 6
    // and drops the last 6 bytes.
    if (newBytes < oldBytes)
    {
        const size_t cut = oldBytes - newBytes;
        memmove(buffer.data() + start + newBytes, buffer.data() + start + oldBytes, buffer.size() - start - oldBytes);
        buffer.resize_uninitialized(buffer.size() - cut);
    }
    else if (newBytes > oldBytes)
    {
        // The tail is measured before the resize, since afterwards the buffer size already
        // includes the growth. The ranges can overlap, which is why memmove is used.
        const size_t grow = newBytes - oldBytes, tail = buffer.size() - start - oldBytes;
        buffer.resize_uninitialized(buffer.size() + grow);
        memmove(buffer.data() + start + newBytes, buffer.data() + start + oldBytes, tail);
        // The opened gap holds no defined values yet. Under kIndicesNoData nothing is copied
        // later, so the added entries read as index 0.
        memset(buffer.data() + start + oldBytes, 0, grow);
    }
    sub.indexCount = count;
    sub.topology = topology;
    // Each later start is derived from the submesh before it, so the loop must run in ascending
    // order and after indexCount is set. In the example of 6 indices cut to 3, submesh 1 now
    // starts at 0 + 2 * 3 = 6.
    for (size_t k = (size_t)subMesh + 1; k < shared.m_SubMeshes.size(); ++k)
        shared.m_SubMeshes[k].firstByte =
            shared.m_SubMeshes[k - 1].firstByte + size * shared.m_SubMeshes[k - 1].indexCount;
    if ((flags & kIndicesNoData) == 0)
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint32_t v = sourceIndex(i);
            if (size == 4)
                memcpy(buffer.data() + start + (size_t)i * 4, &v, 4);
            else
            {
                const uint16_t small = (uint16_t)v;
                memcpy(buffer.data() + start + (size_t)i * 2, &small, 2);
            }
        }
    // Must be set before the range and bounds are updated: the bounds read it, and
    // UpdateSubMeshVertexRange resets it to 0 for an empty submesh.
    sub.baseVertex = baseVertex;
    // Takes the whole mesh as the submesh's vertex range and box, which spares a pass over the
    // indices.
    if (flags & kIndicesUseMeshBounds)
    {
        sub.firstVertex = 0;
        sub.vertexCount = GetVertexCount();
        sub.localAABB = m_LocalAABB;
    }
    else
    {
        UpdateSubMeshVertexRange(subMesh);
        if ((flags & kIndicesNoBounds) == 0)
            RecalculateSubMeshBounds(subMesh);
    }
    SetChannelsDirty(0, true);
    return true;
}

// Finds the span of stored indices, without the base vertex. Indices 4, 9 and 6 give firstVertex 4
// and vertexCount 9 - 4 + 1 = 6, counting vertices in between that are not used.
void Mesh::UpdateSubMeshVertexRange(int subMesh)
{
    SubMesh& sub = m_Shared->m_SubMeshes[subMesh];
    if (sub.indexCount == 0)
    {
        // An empty submesh has no lowest index, so without this exit the starting value of lo
        // would end up in firstVertex.
        sub.baseVertex = sub.firstVertex = sub.vertexCount = 0;
        return;
    }
    uint32_t lo = 0xFFFFFFFFu, hi = 0;
    for (uint32_t i = 0; i < sub.indexCount; ++i)
    {
        const uint32_t v = ReadIndexAt(sub.firstByte, i);
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
    }
    sub.firstVertex = lo;
    sub.vertexCount = hi - lo + 1;
}

// Zero or less drops all submeshes and indices, a smaller count cuts from the end, and a larger
// one adds empty submeshes. The bounds are recalculated only when the count is not reduced.
void Mesh::SetSubMeshCount(int count, bool recalculateBounds)
{
    UnshareMeshData();
    MeshSharedData& shared = *m_Shared;
    if (count <= 0)
    {
        shared.m_IndexBuffer.clear_dealloc();
        shared.m_SubMeshes.clear_dealloc();
        return;
    }
    if ((size_t)count < shared.m_SubMeshes.size())
    {
        // Cutting at the first dropped submesh is enough because they are packed in order. With
        // 16-bit submeshes of 6, 3 and 3 indices starting at bytes 0, 12 and 18, a count of 1
        // keeps the first 12 bytes.
        const uint32_t cut = shared.m_SubMeshes[count].firstByte;
        if (cut < shared.m_IndexBuffer.size())
            shared.m_IndexBuffer.resize_uninitialized(cut);
        shared.m_SubMeshes.resize_uninitialized(count);
        return;
    }
    while (shared.m_SubMeshes.size() < (size_t)count)
    {
        SubMesh sub;
        // New submeshes start at the end of the buffer, and as they hold nothing, several added
        // together share that start. SetIndices moves the later ones along when an earlier one is
        // filled.
        sub.firstByte = (uint32_t)shared.m_IndexBuffer.size();
        shared.m_SubMeshes.push_back(sub);
    }
    if (recalculateBounds)
        RecalculateBounds();
}

// Does not convert. A real change of format discards all indices and leaves one empty submesh, so
// the format has to be chosen before the indices are set. Asking for the current format keeps
// everything.
void Mesh::SetIndexFormat(int format)
{
    if (format == m_Shared->m_IndexFormat)
        return;
    UnshareMeshData();
    m_Shared->m_SubMeshes.clear();
    m_Shared->m_SubMeshes.push_back(SubMesh());
    m_Shared->m_IndexBuffer.clear_dealloc();
    m_Shared->m_IndexFormat = format;
}

// Adds to what out already holds, which lets GetAllTriangles gather several submeshes. Quads and
// strips are turned into triangle lists; on failure out is left unchanged.
bool Mesh::AppendTriangles(dynamic_array<uint32_t>& out, int subMesh, bool addBaseVertex) const
{
    if (subMesh < 0 || subMesh >= GetSubMeshCount())
    {
        ErrorStringWithInstanceID("Failed getting triangles. Submesh index is out of bounds.", GetInstanceID());
        return false;
    }
    const SubMesh& sub = m_Shared->m_SubMeshes[subMesh];
    if (sub.topology == kMeshTopologyLines || sub.topology == kMeshTopologyLineStrip ||
        sub.topology == kMeshTopologyPoints)
    {
        ErrorStringWithInstanceID("Failed getting triangles. Submesh topology is lines or points.", GetInstanceID());
        return false;
    }
    // Computed in 64 bits so that a large index count times the index size cannot wrap and pass
    // the test.
    if ((uint64_t)sub.firstByte + (uint64_t)sub.indexCount * m_Shared->GetIndexSize() > m_Shared->m_IndexBuffer.size())
        return false;
    const uint32_t add = addBaseVertex ? sub.baseVertex : 0;
    const size_t start = out.size();
    if (sub.topology == kMeshTopologyTriangles)
    {
        // Triangles read straight into place.
        out.resize_uninitialized(start + sub.indexCount);
        ReadIndices(sub.firstByte, sub.indexCount, out.data() + start);
    }
    else
    {
        dynamic_array<uint32_t> raw(kMemTempAlloc);
        raw.resize_uninitialized(sub.indexCount);
        ReadIndices(sub.firstByte, sub.indexCount, raw.data());
        if (sub.topology == kMeshTopologyQuads)
            for (uint32_t q = 0; q + 4 <= sub.indexCount; q += 4)
            {
                const uint32_t tris[6] = {raw[q], raw[q + 1], raw[q + 2], raw[q], raw[q + 2], raw[q + 3]};
                out.insert(out.end(), tris, tris + 6);
            }
        else if (sub.topology == kMeshTopologyTriangleStrip)
            AppendStripAsTriangles(raw.data(), sub.indexCount, out);
    }
    // Starts at the old end of out, so triangles appended earlier do not get this submesh's base
    // vertex.
    if (add != 0)
        for (size_t i = start; i < out.size(); ++i)
            out[i] += add;
    return true;
}

bool Mesh::GetTriangles(dynamic_array<uint32_t>& out, int subMesh, bool addBaseVertex) const
{
    out.clear();
    return AppendTriangles(out, subMesh, addBaseVertex);
}

// The base vertex is added so that triangles from all submeshes index the same vertex array. The
// result of each call is ignored: a submesh of lines or points logs an error and adds nothing.
void Mesh::GetAllTriangles(dynamic_array<uint32_t>& out) const
{
    out.clear();
    for (int s = 0; s < GetSubMeshCount(); ++s)
        AppendTriangles(out, s, true);
}

// Returns the indices as stored, in the submesh's own topology. Unlike GetTriangles it therefore
// accepts lines and points and does not split quads or strips.
bool Mesh::GetIndices(dynamic_array<uint32_t>& out, int subMesh, bool addBaseVertex) const
{
    out.clear();
    if (subMesh < 0 || subMesh >= GetSubMeshCount())
    {
        ErrorStringWithInstanceID("Failed getting indices. Submesh index is out of bounds.", GetInstanceID());
        return false;
    }
    const SubMesh& sub = m_Shared->m_SubMeshes[subMesh];
    if ((uint64_t)sub.firstByte + (uint64_t)sub.indexCount * m_Shared->GetIndexSize() > m_Shared->m_IndexBuffer.size())
        return false;
    for (uint32_t i = 0; i < sub.indexCount; ++i)
        out.push_back(ReadIndexAt(sub.firstByte, i) + (addBaseVertex ? sub.baseVertex : 0));
    return true;
}

// Tells whether the mesh could live with vertexCount vertices; SetVertices asks this before
// shrinking. A submesh whose range runs past the index buffer counts as a failure.
bool Mesh::AreIndicesInRange(uint32_t vertexCount) const
{
    if (m_Shared->m_IndexBuffer.empty())
        return true;
    const uint32_t size = m_Shared->GetIndexSize();
    for (const SubMesh& sub : m_Shared->m_SubMeshes)
    {
        if ((uint64_t)sub.firstByte + (uint64_t)sub.indexCount * size > m_Shared->m_IndexBuffer.size())
            return false;
        // The base vertex is part of the test: index 5 with base vertex 10 needs at least 16
        // vertices.
        for (uint32_t i = 0; i < sub.indexCount; ++i)
            if (ReadIndexAt(sub.firstByte, i) + sub.baseVertex >= vertexCount)
                return false;
    }
    return true;
}

// ---- Bounds and normals

void Mesh::RecalculateBounds()
{
    UnshareMeshData();
    const uint32_t count = GetVertexCount();
    if (count == 0 || !GetVertexData().HasChannel(kShaderChannelVertex))
        m_LocalAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    else
    {
        dynamic_array<Vector3f> scratch(kMemTempAlloc);
        const PositionView positions(*this, scratch);
        MinMaxAABB box;
        for (uint32_t i = 0; i < count; ++i)
            box.Encapsulate(positions[i]);
        // Shape vertices store offsets, so each is added to its base position and the box also
        // covers the displaced points. Entries that refer to a vertex beyond the count are
        // skipped.
        for (const BlendShapeVertex& v : m_Shapes.vertices)
            if (v.index < count)
                box.Encapsulate(positions[v.index] + v.vertex);
        m_LocalAABB = AABB(box);
    }
    // Uses the silent update for each submesh so that the change is announced once at the end and
    // not once per submesh.
    for (int s = 0; s < GetSubMeshCount(); ++s)
        UpdateSubMeshBounds(s);
    NotifyBoundsChanged();
}

void Mesh::RecalculateSubMeshBounds(int subMesh)
{
    UpdateSubMeshBounds(subMesh);
    NotifyBoundsChanged();
}

void Mesh::UpdateSubMeshBounds(int subMesh)
{
    SubMesh& sub = m_Shared->m_SubMeshes[subMesh];
    const uint32_t count = GetVertexCount();
    // The indices are read through a raw pointer below, so their whole range must lie within the
    // buffer. A submesh that fails this, or is empty, gets a zero box at the origin.
    if (sub.indexCount == 0 || count == 0 ||
        (uint64_t)sub.firstByte + (uint64_t)sub.indexCount * m_Shared->GetIndexSize() > m_Shared->m_IndexBuffer.size())
    {
        sub.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        return;
    }
    dynamic_array<Vector3f> scratch(kMemTempAlloc);
    const PositionView positions(*this, scratch);
    MinMaxAABB box;
    // The indices read in their own width, one loop per format.
    const uint8_t* indices = m_Shared->m_IndexBuffer.data() + sub.firstByte;
    // Applies the base vertex and drops indices that point past the vertices, since the position
    // view does no checking of its own.
    auto add = [&](uint32_t index) {
        const uint32_t v = index + sub.baseVertex;
        if (v < count)
            box.Encapsulate(positions[v]);
    };
    if (m_Shared->m_IndexFormat == kIndexFormat32)
        for (uint32_t i = 0; i < sub.indexCount; ++i)
        {
            uint32_t index;
            memcpy(&index, indices + (size_t)i * 4, 4);
            add(index);
        }
    else
        for (uint32_t i = 0; i < sub.indexCount; ++i)
        {
            uint16_t index;
            memcpy(&index, indices + (size_t)i * 2, 2);
            add(index);
        }
    // If every index was dropped, the box never received a point and is not valid, so a zero box
    // takes its place.
    sub.localAABB = box.IsValid() ? AABB(box) : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

void Mesh::RecalculateNormals()
{
    UnshareMeshData();
    const uint32_t count = GetVertexCount();
    if (count == 0)
        return;
    const uint32_t want = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal);
    // Adds the normal channel if the mesh lacks it. This happens before the position view is made,
    // because a resize would leave the view's pointer stale.
    if ((GetVertexData().GetChannelMask() & want) != want)
        ResizeVertices(count, GetVertexData().GetChannelMask() | want);
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    GetAllTriangles(triangles);
    dynamic_array<Vector3f> scratch(kMemTempAlloc), normals(kMemTempAlloc);
    normals.resize_initialized(count, Vector3f(0, 0, 0));
    const PositionView positions(*this, scratch);
    for (size_t t = 0; t + 3 <= triangles.size(); t += 3)
    {
        const uint32_t a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
        if (a >= count || b >= count || c >= count)
            continue;
        // The cross product is left unnormalised, so large faces weigh more in the sum. With edges
        // (2, 0, 0) and (0, 1, 0) it is (0, 0, 2), twice the triangle's area of 1.
        const Vector3f n = Cross(positions[b] - positions[a], positions[c] - positions[a]);
        normals[a] += n;
        normals[b] += n;
        normals[c] += n;
    }
    for (Vector3f& n : normals)
    {
        const float sq = SqrMagnitude(n);
        // Vertices used by no triangle, or only by degenerate ones, have a zero sum. They keep the
        // zero normal rather than being divided by zero.
        if (sq != 0.0f)
            n = n * (1.0f / std::sqrt(sq));
    }
    WriteChannel(*this, kShaderChannelNormal, VertexChannelFormat{kVertexFormatFloat, 3}, normals.data(), 12);
    SetChannelsDirty(1u << kShaderChannelNormal, false);
}

// ---- Skin

void Mesh::SetBindposes(const Matrix4x4f* matrices, uint32_t count)
{
    UnshareMeshData();
    m_Shared->m_BindPose.assign(matrices, matrices + count);
    // The bone bounds belong to the previous bind poses, so they are dropped with them.
    m_BoneBounds.clear_dealloc();
}

bool Mesh::SetBoneWeights(const BoneWeights4* weights, uint32_t count)
{
    UnshareMeshData();
    // Runs ahead of the count check, so the caches are cleared even when the weights are rejected;
    // the old weights stay in that case.
    ClearSkinCaches();
    if (count == 0)
    {
        m_Shared->m_Skin.clear_dealloc();
        return true;
    }
    if (count != GetVertexCount())
    {
        ErrorStringWithInstanceID("Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as "
                                  "the Mesh.vertices array.",
                                  GetInstanceID());
        return false;
    }
    m_Shared->m_Skin.assign(weights, weights + count);
    SetChannelsDirty(GetVertexData().GetChannelMask(), false);
    // Skinned meshes keep position, normal and tangent in stream 0.
    FixUnsupportedFormats();
    return true;
}

// ---- Whole mesh

void Mesh::CopyTransformed(const Mesh& source, const Matrix4x4f& matrix)
{
    UnshareMeshData();
    MeshSharedData& shared = *m_Shared;
    const VertexData& from = source.GetVertexData();
    // The copy is built aside and swapped in, and the old vertex data goes away with the local.
    // From here on GetVertexCount returns the source's count.
    VertexData copy(from, kVertexChannelsAll, GetMemoryLabel());
    shared.m_VertexData.Swap(copy);
    const uint32_t count = GetVertexCount();
    VertexData& data = shared.m_VertexData;
    uint32_t stride = 0;
    if (uint8_t* p = data.GetChannelData(kShaderChannelVertex, 0, stride))
        if (data.GetChannel(kShaderChannelVertex).format == kVertexFormatFloat &&
            data.GetChannel(kShaderChannelVertex).dimension >= 3)
            for (uint32_t v = 0; v < count; ++v)
            {
                Vector3f point;
                memcpy(&point, p + (size_t)v * stride, 12);
                point = matrix.MultiplyPoint3(point);
                memcpy(p + (size_t)v * stride, &point, 12);
            }
    // Normals need the inverse transpose to stay perpendicular under uneven scaling. Doubling x
    // turns the surface direction (1, -1, 0) into (2, -1, 0); the normal (1, 1, 0) becomes (0.5,
    // 1, 0), and their dot product is still 0. Tangents lie in the surface and use the plain
    // matrix.
    Matrix3x3f normalMatrix(matrix);
    normalMatrix.InvertTranspose();
    const Matrix3x3f tangentMatrix(matrix);
    const auto renormalise = [](Vector3f v) {
        const float length = Magnitude(v);
        // Vectors too short to have a reliable direction become zero, which avoids dividing by a
        // length near zero.
        return length > 1e-5f ? v / length : Vector3f(0, 0, 0);
    };
    if (uint8_t* p = data.GetChannelData(kShaderChannelNormal, 0, stride))
        if (data.GetChannel(kShaderChannelNormal).format == kVertexFormatFloat &&
            data.GetChannel(kShaderChannelNormal).dimension == 3)
            for (uint32_t v = 0; v < count; ++v)
            {
                Vector3f n;
                memcpy(&n, p + (size_t)v * stride, 12);
                n = renormalise(normalMatrix.MultiplyVector3(n));
                memcpy(p + (size_t)v * stride, &n, 12);
            }
    if (uint8_t* p = data.GetChannelData(kShaderChannelTangent, 0, stride))
        if (data.GetChannel(kShaderChannelTangent).format == kVertexFormatFloat &&
            data.GetChannel(kShaderChannelTangent).dimension == 4)
            for (uint32_t v = 0; v < count; ++v)
            {
                Vector3f t;
                // Only x, y and z are read and written back. The fourth component, the sign used
                // to build the bitangent, is kept as copied.
                memcpy(&t, p + (size_t)v * stride, 12);
                t = renormalise(tangentMatrix.MultiplyVector3(t));
                memcpy(p + (size_t)v * stride, &t, 12);
            }
    const MeshSharedData& other = source.GetSharedData();
    shared.m_IndexBuffer = other.m_IndexBuffer;
    shared.m_IndexFormat = other.m_IndexFormat;
    shared.m_SubMeshes = other.m_SubMeshes;
    shared.m_Skin = other.m_Skin;
    m_LocalAABB = source.GetLocalAABB();
    // Every channel the source has was replaced, and so were the indices, hence the true. The skin
    // caches go too because the weights are new.
    SetChannelsDirty(from.GetChannelMask(), true);
    ClearSkinCaches();
}

// Reverses the bytes of each index in place, turning 1, 2 into 2, 1 for 16 bits and 1, 2, 3, 4
// into 4, 3, 2, 1 for 32 bits. A second call restores the buffer.
void Mesh::SwapIndexBytes()
{
    UnshareMeshData();
    dynamic_array<uint8_t>& buffer = m_Shared->m_IndexBuffer;
    const size_t size = m_Shared->GetIndexSize();
    // Stepping by the index size keeps bytes from crossing between neighbours, and an incomplete
    // index at the end is left alone.
    for (size_t i = 0; i + size <= buffer.size(); i += size)
        for (size_t k = 0; k < size / 2; ++k)
            std::swap(buffer[i + k], buffer[i + size - 1 - k]);
}
