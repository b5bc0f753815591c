/*
 * Packs a mesh's streams into bit vectors of reduced precision and rebuilds a mesh from them.
 * Compress takes converted copies of the channels, the indices and the skin and quantises them
 * into separate PackedBitVectors, which Transfer stores. Decompress works in two phases: it first
 * checks item counts, bit widths, index values and the weight sequence against the vertex count,
 * and only then writes the index buffer, the vertex layout and the channels. Packing depends on
 * zero-filled bytes because bits are ORed in; reading floats and integers depends on IsConsistent
 * having shown that the bytes are there.
 */
#include "Runtime/Graphics/Mesh/CompressedMesh.h"

#include <cmath>
#include <cstring>

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/TransferInstantiation.h"

namespace
{
// Indexed by level - 1, in the field order of MeshCompressionSettings. A higher level keeps fewer
// bits: positions go from 20 to 16 to 10.
const MeshCompressionSettings kLevels[3] = {{20, 10, 16, 8}, {16, 8, 10, 6}, {10, 6, 8, 4}};

// Rounds up to whole bytes: 3 items of 10 bits are 30 bits, and (30 + 7) / 8 gives 4. The 64-bit
// product cannot wrap for a 32-bit item count and a width of at most 32.
uint64_t BytesFor(uint64_t bits, uint64_t items)
{
    return (bits * items + 7) / 8;
}

// Writes the low bits of value first, filling each byte from its least significant end. The 10-bit
// value 0x2AB at bit 6 puts its low two bits into byte 0 as 0xC0 and the other eight into byte 1
// as 0xAA. The target bits must be zero beforehand, and nothing checks the end of the data.
void WriteBits(uint8_t* data, uint64_t bitIndex, uint32_t value, int bits)
{
    for (int written = 0; written < bits;)
    {
        const uint64_t byte = bitIndex / 8;
        const int offset = (int)(bitIndex % 8);
        const int take = (8 - offset) < (bits - written) ? (8 - offset) : (bits - written);
        const uint32_t part = (value >> written) & ((1u << take) - 1);
        data[byte] = (uint8_t)(data[byte] | (part << offset));
        written += take;
        bitIndex += (uint64_t)take;
    }
}

// Mirror of WriteBits: bytes 0xC0 and 0xAA read from bit 6 give 3, then 0xAA << 2, together 0x2AB.
// The width must not exceed 32, or the shift by the bits already read would leave the range of the
// type.
uint32_t ReadBits(const uint8_t* data, uint64_t bitIndex, int bits)
{
    uint32_t value = 0;
    for (int read = 0; read < bits;)
    {
        const uint64_t byte = bitIndex / 8;
        const int offset = (int)(bitIndex % 8);
        const int take = (8 - offset) < (bits - read) ? (8 - offset) : (bits - read);
        const uint32_t part = ((uint32_t)data[byte] >> offset) & ((1u << take) - 1);
        value |= part << read;
        read += take;
        bitIndex += (uint64_t)take;
    }
    return value;
}

// The stored submeshes give byte offsets in the writer's index width, which
// the compressed form does not store: a mesh whose submeshes only fit as
// 4-byte indices was written with them, even when every value fits 16 bits.
bool SubMeshesNeedWideIndices(const Mesh& mesh, uint64_t indexCount)
{
    // True when every submesh starts on a multiple of the index size and ends within the buffer at
    // that size. With 9 indices, a submesh at byte 12 with 6 indices ends at 24 of 18 bytes for
    // 2-byte indices, but at 36 of 36 for 4-byte ones, so the mesh is wide.
    const auto fit = [&](uint64_t size) {
        for (int i = 0; i < mesh.GetSubMeshCount(); ++i)
        {
            const SubMesh& sub = mesh.GetSubMesh(i);
            if (sub.firstByte % size != 0 || sub.firstByte + (uint64_t)sub.indexCount * size > indexCount * size)
                return false;
        }
        return true;
    };
    // If both widths fit, as for one submesh starting at byte 0, the layout proves nothing and the
    // index values decide in Decompress.
    return !fit(2) && fit(4);
}

uint32_t MaxValue(int bits)
{
    // A shift by 32 is undefined for a 32-bit value, so the full width has its own case.
    return bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1);
}

void CorruptMesh()
{
    ErrorString("Corrupt compressed mesh");
}
} // namespace

bool GetMeshCompressionSettings(int level, MeshCompressionSettings& out)
{
    // For a level outside the table, out keeps what it held.
    if (level < 1 || level > 3)
        return false;
    out = kLevels[level - 1];
    return true;
}

// ---- PackedBitVector

template<class TransferFunction>
void PackedBitVector::Transfer(TransferFunction& transfer)
{
    // Field order and the two alignments are part of the stored layout. Range and start are
    // present only when m_HasRange is set, so writer and reader must construct the vector with the
    // same flag.
    TRANSFER(m_NumItems);
    if (m_HasRange)
    {
        TRANSFER(m_Range);
        TRANSFER(m_Start);
    }
    TRANSFER(m_Data);
    transfer.Align();
    TRANSFER(m_BitSize);
    transfer.Align();
}

bool PackedBitVector::IsConsistent() const
{
    // The width limit matters as much as the byte count: m_BitSize is a stored byte and could hold
    // up to 255, which the shifts in ReadBits cannot handle.
    return m_BitSize <= 32 && (uint64_t)m_Data.size() >= BytesFor(m_BitSize, m_NumItems);
}

uint32_t PackedBitVector::ReadValue(uint64_t index) const
{
    // A zero-width vector has no bytes to read and yields 0 for each index. The index is not
    // checked here; callers establish IsConsistent and the item range first.
    return m_BitSize == 0 ? 0 : ReadBits(m_Data.data(), index * m_BitSize, m_BitSize);
}

void PackedBitVector::PackFloats(const float* source, int components, size_t stride, size_t items, int bitSize,
                                 bool scaleWidthByRange)
{
    // Starting from the infinities lets the first ordinary value replace both. A NaN fails both
    // comparisons and so does not affect the range.
    float lo = INFINITY, hi = -INFINITY;
    for (size_t i = 0; i < items; ++i)
    {
        const float* item = reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(source) + i * stride);
        for (int c = 0; c < components; ++c)
        {
            lo = item[c] < lo ? item[c] : lo;
            hi = item[c] > hi ? item[c] : hi;
        }
    }
    m_NumItems = (uint32_t)(components * items);
    if (m_NumItems == 0)
        lo = hi = 0.0f;
    m_Range = hi - lo;
    m_Start = lo;
    // Widening by the range keeps the step size about constant: at 16 bits a range of 8 adds 3 and
    // uses 19 bits, while a range of 0.25 subtracts 2 and uses 14.
    if (scaleWidthByRange && m_Range > 0.0f && std::isfinite(m_Range))
        bitSize += (int)std::ceil(std::log2(m_Range));
    // A tiny range would give no usable width: keep 1 to 24 bits.
    if (lo == hi)
        bitSize = 0;
    else
        bitSize = bitSize < 1 ? 1 : (bitSize > 24 ? 24 : bitSize);
    m_BitSize = (uint8_t)bitSize;
    // Zero-filled: values are ORed in (a vector packed before keeps no bits).
    m_Data.clear();
    m_Data.resize_initialized((size_t)BytesFor(m_BitSize, m_NumItems), (uint8_t)0);
    if (m_BitSize == 0)
        return;
    // At the 24-bit limit the maximum is 16777215, which a float still represents exactly.
    const float maximum = (float)MaxValue(m_BitSize);
    const float scale = 1.0f / m_Range;
    uint64_t bit = 0;
    for (size_t i = 0; i < items; ++i)
    {
        const float* item = reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(source) + i * stride);
        for (int c = 0; c < components; ++c)
        {
            float t = (item[c] - m_Start) * scale;
            // NaN (and an infinite range's 0 x inf) packs as the start.
            t = !(t > 0.0f) ? 0.0f : (t > 1.0f ? 1.0f : t);
            // Rounds to the nearest step. With 10 bits, start -1 and range 2, the value 0 gives t
            // = 0.5 and q = 512, which unpacks to about 0.001. At 24 bits adding 0.5 can round the
            // float up to 16777216, hence the clamp that follows.
            uint32_t q = (uint32_t)(maximum * t + 0.5f);
            q = q > (uint32_t)maximum ? (uint32_t)maximum : q;
            WriteBits(m_Data.data(), bit, q, m_BitSize);
            bit += m_BitSize;
        }
    }
}

bool PackedBitVector::UnpackFloats(float* destination, int components, size_t stride, size_t firstValue,
                                   int64_t count) const
{
    // A zero or negative component count must be turned away before the division below.
    if (!IsConsistent() || components <= 0)
        return false;
    // A negative count means all whole items; values left over after dividing by components are
    // not unpacked.
    const uint64_t items = count < 0 ? m_NumItems / (uint32_t)components : (uint64_t)count;
    if (firstValue + items * (uint64_t)components > m_NumItems)
        return false;
    // With zero bits ReadValue returns 0, so each output equals m_Start whatever the scale; the
    // separate case avoids dividing by a maximum of 0.
    const double scale = m_BitSize == 0 ? (double)m_Range : (double)m_Range / (double)MaxValue(m_BitSize);
    uint64_t index = firstValue;
    for (uint64_t i = 0; i < items; ++i)
    {
        // Only the components are written, so other channels interleaved within the same stride
        // keep their bytes.
        float* item = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(destination) + i * stride);
        for (int c = 0; c < components; ++c)
            item[c] = (float)(scale * (double)ReadValue(index++) + (double)m_Start);
    }
    return true;
}

void PackedBitVector::PackInts(const uint32_t* values, size_t count)
{
    uint32_t largest = 0;
    for (size_t i = 0; i < count; ++i)
        largest = values[i] > largest ? values[i] : largest;
    // Finds the smallest width that holds the largest value: 5 needs 3 bits, and a list of zeros
    // needs none and stores no data. Testing bits < 32 first keeps the shift defined.
    int bits = 0;
    while (bits < 32 && (largest >> bits) != 0)
        ++bits;
    m_NumItems = (uint32_t)count;
    m_BitSize = (uint8_t)bits;
    // Zero-filled: values are ORed in (a vector packed before keeps no bits).
    m_Data.clear();
    m_Data.resize_initialized((size_t)BytesFor(m_BitSize, m_NumItems), (uint8_t)0);
    for (size_t i = 0; i < count && bits > 0; ++i)
        WriteBits(m_Data.data(), (uint64_t)i * bits, values[i], bits);
}

bool PackedBitVector::UnpackInts(uint32_t* destination) const
{
    // The destination must have room for m_NumItems values. It is left untouched when the check
    // fails.
    if (!IsConsistent())
        return false;
    for (uint32_t i = 0; i < m_NumItems; ++i)
        destination[i] = ReadValue(i) & MaxValue(m_BitSize);
    return true;
}

// Stores each quaternion in 32 bits: 2 for the position of the largest component, 1 for its sign,
// then 9 + 10 + 10 for the other three. The largest value itself is left out and rebuilt from unit
// length, so the input has to be normalised. m_BitSize is not set here.
void PackedBitVector::PackQuats(const Quaternionf* values, size_t count)
{
    m_NumItems = (uint32_t)count;
    m_Data.clear();
    m_Data.resize_initialized(count * 4, (uint8_t)0);
    for (size_t i = 0; i < count; ++i)
    {
        const float q[4] = {values[i].x, values[i].y, values[i].z, values[i].w};
        int largest = 0;
        for (int k = 1; k < 4; ++k)
            if (std::fabs(q[k]) > std::fabs(q[largest]))
                largest = k;
        uint64_t bit = (uint64_t)i * 32;
        WriteBits(m_Data.data(), bit, (uint32_t)largest | (q[largest] < 0.0f ? 4u : 0u), 3);
        bit += 3;
        for (int k = 0; k < 4; ++k)
        {
            if (k == largest)
                continue;
            // The component after the largest, wrapping round, gets 9 bits so that the total is
            // 32. For (0, 0, 0, 1) the largest is w, so x is stored as 255 of 511, and y and z as
            // 511 of 1023.
            const int bits = k == (largest + 1) % 4 ? 9 : 10;
            float t = (q[k] + 1.0f) / 2.0f;
            t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
            WriteBits(m_Data.data(), bit, (uint32_t)((float)MaxValue(bits) * t), bits);
            bit += bits;
        }
    }
}

bool PackedBitVector::UnpackQuats(Quaternionf* destination) const
{
    // Four bytes per item are checked directly, because PackQuats leaves m_BitSize alone and
    // IsConsistent would test another width.
    if ((uint64_t)m_Data.size() < (uint64_t)m_NumItems * 4)
        return false;
    for (uint32_t i = 0; i < m_NumItems; ++i)
    {
        uint64_t bit = (uint64_t)i * 32;
        const uint32_t head = ReadBits(m_Data.data(), bit, 3);
        bit += 3;
        const int largest = (int)(head & 3);
        float q[4];
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k)
        {
            if (k == largest)
                continue;
            const int bits = k == (largest + 1) % 4 ? 9 : 10;
            q[k] = (float)((double)ReadBits(m_Data.data(), bit, bits) / ((double)MaxValue(bits) / 2.0) - 1.0);
            bit += bits;
            sum += q[k] * q[k];
        }
        // Squares of a unit quaternion sum to 1, which gives back the omitted component. Stored
        // values that sum to more than 1 give 0 instead of the root of a negative number.
        const float rest = 1.0f - sum;
        q[largest] = rest > 0.0f ? std::sqrt(rest) : 0.0f;
        if (head & 4)
            q[largest] = -q[largest];
        destination[i] = Quaternionf(q[0], q[1], q[2], q[3]);
    }
    return true;
}

// ---- CompressedMesh

template<class TransferFunction>
void CompressedMesh::Transfer(TransferFunction& transfer)
{
    // The vectors carry no tag for their place beyond name and order, so both belong to the stored
    // format.
    TRANSFER(m_Vertices);
    TRANSFER(m_UV);
    TRANSFER(m_Normals);
    TRANSFER(m_Tangents);
    TRANSFER(m_Weights);
    TRANSFER(m_NormalSigns);
    TRANSFER(m_TangentSigns);
    TRANSFER(m_FloatColors);
    TRANSFER(m_BoneIndices);
    TRANSFER(m_Triangles);
    TRANSFER(m_UVInfo);
}

INSTANTIATE_TEMPLATE_TRANSFER(PackedBitVector);
INSTANTIATE_TEMPLATE_TRANSFER(CompressedMesh);

void CompressedMesh::Compress(const Mesh& mesh, const MeshCompressionSettings& settings)
{
    // Vectors for channels the mesh lacks are not touched, so they stay empty only when this
    // object starts out empty, as the local one in Mesh::Transfer does.
    const VertexData& data = mesh.GetVertexData();
    const uint32_t n = mesh.GetVertexCount();
    dynamic_array<float> scratch(kMemTempAlloc);

    // Positions through the converting extractor, whatever their format.
    if (data.HasChannel(kShaderChannelVertex) && n > 0)
    {
        scratch.resize_initialized((size_t)n * 3, 0.0f);
        mesh.ExtractVertices(reinterpret_cast<Vector3f*>(scratch.data()));
        m_Vertices.PackFloats(scratch.data(), 3, 12, n, settings.positionBits, false);
    }

    // The real index values, so 32-bit meshes keep theirs.
    const uint32_t indexCount = mesh.GetTotalIndexCount();
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    indices.resize_uninitialized(indexCount);
    for (uint32_t i = 0; i < indexCount; ++i)
        indices[i] = mesh.ReadIndexAt(0, i);
    m_Triangles.PackInts(indices.data(), indices.size());

    m_UVInfo = 0;
    scratch.clear();
    for (int set = 0; set < 4; ++set)
    {
        const int channel = kShaderChannelTexCoord0 + set;
        if (!data.HasChannel(channel) || n == 0)
            continue;
        const int dimension = data.GetChannel(channel).dimension;
        // Each set takes four bits: 4 marks it present and the low two hold dimension - 1. Two
        // sets of two components give 0x55.
        m_UVInfo |= (uint32_t)(4 | (dimension - 1)) << (4 * set);
        // Sets are laid end to end, not interleaved: all values of one set, then all of the next.
        // Decompress steps through them in the same order.
        const size_t at = scratch.size();
        scratch.resize_initialized(at + (size_t)n * dimension, 0.0f);
        mesh.ExtractUVs(set, scratch.data() + at, dimension);
    }
    // Packing all sets as one item of many components gives them one shared range, start and bit
    // size.
    if (!scratch.empty())
        m_UV.PackFloats(scratch.data(), (int)scratch.size(), scratch.size() * 4, 1, settings.uvBits, true);

    dynamic_array<uint32_t> signs(kMemTempAlloc);
    if (data.HasChannel(kShaderChannelNormal) && n > 0)
    {
        dynamic_array<Vector3f> normals(kMemTempAlloc);
        normals.resize_initialized(n, Vector3f(0, 0, 0));
        mesh.ExtractNormals(normals.data());
        // Two components with the stride of a whole vector: x and y are packed, z is skipped.
        // Decompress derives z from unit length, so only its sign is stored besides.
        m_Normals.PackFloats(&normals[0].x, 2, sizeof(Vector3f), n, settings.normalBits, false);
        signs.resize_uninitialized(n);
        for (uint32_t v = 0; v < n; ++v)
            signs[v] = normals[v].z > 0.0f ? 1 : 0;
        m_NormalSigns.PackInts(signs.data(), n);
    }
    if (data.HasChannel(kShaderChannelTangent) && n > 0)
    {
        dynamic_array<Vector4f> tangents(kMemTempAlloc);
        tangents.resize_initialized(n, Vector4f(0, 0, 0, 0));
        mesh.ExtractTangents(tangents.data());
        m_Tangents.PackFloats(&tangents[0].x, 2, sizeof(Vector4f), n, settings.normalBits, false);
        // Two entries per vertex: the sign of z, then the sign of w. A value of exactly 0 is
        // stored as negative.
        signs.resize_uninitialized((size_t)n * 2);
        for (uint32_t v = 0; v < n; ++v)
        {
            signs[v * 2] = tangents[v].z > 0.0f ? 1 : 0;
            signs[v * 2 + 1] = tangents[v].w > 0.0f ? 1 : 0;
        }
        m_TangentSigns.PackInts(signs.data(), (size_t)n * 2);
    }
    if (data.HasChannel(kShaderChannelColor) && n > 0)
    {
        dynamic_array<ColorRGBAf> colors(kMemTempAlloc);
        colors.resize_initialized(n, ColorRGBAf(0, 0, 0, 0));
        mesh.ExtractColors(colors.data());
        m_FloatColors.PackFloats(&colors[0].r, 4, sizeof(ColorRGBAf), n, settings.colorBits, false);
    }

    const dynamic_array<BoneWeights4>& skin = mesh.GetSkin();
    if (!skin.empty())
    {
        dynamic_array<uint32_t> weights(kMemTempAlloc), bones(kMemTempAlloc);
        for (const BoneWeights4& w : skin)
        {
            // Position of the last nonzero weight; zeros before it are still stored, because slots
            // are identified by order alone.
            int last = 0;
            for (int k = 0; k < 4; ++k)
                if (w.weight[k] != 0.0f)
                    last = k;
            uint32_t sum = 0;
            int l = 0;
            // Stops once the weights reach 31 steps or three are stored; a fourth is never
            // written. Weights 0.4, 0.3, 0.2, 0.1 become 12, 9, 6 and the reader derives 31 - 27 =
            // 4 for the last.
            for (; l <= last && sum <= 30 && l < 3; ++l)
            {
                const uint32_t stored = (uint32_t)(w.weight[l] * 31.0f);
                weights.push_back(stored);
                bones.push_back((uint32_t)w.boneIndex[l]);
                sum += stored;
            }
            // The reader ends a vertex at a sum of 31 or after the third weight. With a real
            // fourth weight only its bone is added; otherwise the truncation loss goes to the last
            // stored weight, so 0.5 and 0.5 become 15 and 16 and the vertex ends after two.
            if (last == 3 && sum <= 30)
                bones.push_back((uint32_t)w.boneIndex[3]);
            else if (last < 3 && sum <= 30 && !weights.empty())
                weights.back() += 31 - sum;
        }
        m_Weights.PackInts(weights.data(), weights.size());
        m_BoneIndices.PackInts(bones.data(), bones.size());
    }
}

bool CompressedMesh::Decompress(Mesh& mesh) const
{
    const PackedBitVector* vectors[] = {&m_Vertices, &m_UV, &m_Normals, &m_Tangents, &m_Weights,
                                        &m_NormalSigns, &m_TangentSigns, &m_FloatColors, &m_BoneIndices, &m_Triangles};
    // Failures accumulate in one flag, and nothing is written to the mesh until all checks have
    // passed.
    bool valid = true;
    for (const PackedBitVector* v : vectors)
        valid &= v->IsConsistent();
    const uint64_t n = m_Vertices.m_NumItems / 3;
    valid &= m_Vertices.m_NumItems % 3 == 0;
    // A zero-bit vector stores no bytes per item, so its length is bounded
    // by the vertices (at most 4 items per vertex), never by its own bytes;
    // zero-bit positions (every vertex at one point) by 65536 vertices.
    valid &= m_Vertices.m_BitSize != 0 || n <= 65536;
    for (const PackedBitVector* v : vectors)
        valid &= v->m_BitSize != 0 || (uint64_t)v->m_NumItems <= 4 * (n > 0 ? n : 1);
    valid &= m_Normals.IsEmpty() || (m_Normals.m_NumItems == 2 * n && m_NormalSigns.m_NumItems == n);
    valid &= m_Tangents.IsEmpty() || (m_Tangents.m_NumItems == 2 * n && m_TangentSigns.m_NumItems == 2 * n);
    valid &= m_FloatColors.IsEmpty() || m_FloatColors.m_NumItems == 4 * n;

    // Texture coordinate sets and the values they take.
    int dimensions[4] = {0, 0, 0, 0};
    uint64_t uvValues = 0;
    if (m_UVInfo != 0)
        for (int set = 0; set < 4; ++set)
            if ((m_UVInfo >> (4 * set)) & 4)
            {
                dimensions[set] = (int)((m_UVInfo >> (4 * set)) & 3) + 1;
                uvValues += n * dimensions[set];
            }
    // Without set information, two components per set are assumed, and the item count tells one
    // set from two: for 100 vertices, 200 values are one set and 400 are two.
    if (m_UVInfo == 0 && !m_UV.IsEmpty())
    {
        dimensions[0] = 2;
        if (n != 0 && m_UV.m_NumItems == 4 * n)
            dimensions[1] = 2;
        uvValues = n * (dimensions[0] + dimensions[1]);
    }
    valid &= m_UV.m_NumItems == uvValues || (m_UV.IsEmpty() && uvValues == 0);

    dynamic_array<uint32_t> triangles(kMemTempAlloc), weights(kMemTempAlloc), bones(kMemTempAlloc);
    bool wide = false;
    if (valid)
    {
        triangles.resize_uninitialized(m_Triangles.m_NumItems);
        valid &= m_Triangles.UnpackInts(triangles.data());
        // An index must name an existing vertex, and a single one above 65535 makes the whole
        // buffer 32-bit.
        for (uint32_t index : triangles)
        {
            valid &= index < n;
            wide |= index > 0xFFFF;
        }
    }
    if (valid && !m_Weights.IsEmpty())
    {
        weights.resize_uninitialized(m_Weights.m_NumItems);
        bones.resize_uninitialized(m_BoneIndices.m_NumItems);
        valid &= m_Weights.UnpackInts(weights.data()) && m_BoneIndices.UnpackInts(bones.data());
        // Walk the weights as the decoder does: vertices and bones must fit.
        uint64_t vertex = 0, bone = 0;
        int slot = 0;
        uint32_t sum = 0;
        for (uint32_t w : weights)
        {
            ++bone;
            sum += w;
            if (sum >= 31)
                ++vertex, slot = 0, sum = 0;
            else if (slot == 2)
                ++bone, ++vertex, slot = 0, sum = 0;
            else
                ++slot;
        }
        // Fewer vertices than n may be covered; the rest keep the default weights they get below.
        valid &= vertex <= n && bone <= bones.size();
    }
    if (!valid)
    {
        CorruptMesh();
        return false;
    }
    wide |= SubMeshesNeedWideIndices(mesh, triangles.size());

    // First write to the mesh. This also unshares its record, so others holding the old one do not
    // see the change.
    MeshSharedData& shared = mesh.GetWritableSharedData();
    shared.m_IndexFormat = wide ? kIndexFormat32 : kIndexFormat16;
    const uint32_t indexSize = wide ? 4 : 2;
    shared.m_IndexBuffer.resize_uninitialized(triangles.size() * indexSize);
    for (size_t i = 0; i < triangles.size(); ++i)
    {
        if (wide)
            memcpy(shared.m_IndexBuffer.data() + i * 4, &triangles[i], 4);
        else
        {
            const uint16_t v = (uint16_t)triangles[i];
            memcpy(shared.m_IndexBuffer.data() + i * 2, &v, 2);
        }
    }

    VertexChannelFormats formats;
    memcpy(formats, GetDefaultChannelFormats(), sizeof(formats));
    uint32_t channels = 0;
    if (!m_Vertices.IsEmpty())
        channels |= 1u << kShaderChannelVertex;
    if (!m_Normals.IsEmpty())
        channels |= 1u << kShaderChannelNormal;
    for (int set = 0; set < 4; ++set)
        if (dimensions[set] != 0)
        {
            channels |= 1u << (kShaderChannelTexCoord0 + set);
            formats[kShaderChannelTexCoord0 + set] = VertexChannelFormat{kVertexFormatFloat, (uint8_t)dimensions[set]};
        }
    if (!m_Tangents.IsEmpty())
        channels |= 1u << kShaderChannelTangent;
    // Colours whose whole range lies within 0 to 1 go into the four-byte format. A start of 0 with
    // a range of 2 would lose its upper half there, so it is kept as floats.
    const bool floatColors =
        !m_FloatColors.IsEmpty() && (m_FloatColors.m_Start < 0.0f || m_FloatColors.m_Start + m_FloatColors.m_Range > 1.0f);
    if (!m_FloatColors.IsEmpty())
    {
        channels |= 1u << kShaderChannelColor;
        formats[kShaderChannelColor] = VertexChannelFormat{(uint8_t)(floatColors ? kVertexFormatFloat : kVertexFormatColor), 4};
    }
    // Must come before GetStreamLayout, which picks the skinned layout by whether m_Skin is empty.
    if (!weights.empty())
        shared.m_Skin.resize_initialized((size_t)n, BoneWeights4());
    VertexStreamMasks streams;
    mesh.GetStreamLayout(streams);
    // Passing the channels as forced too makes the resize lay them out in these formats even if
    // the mesh already has them in others.
    mesh.ResizeVertices((uint32_t)n, channels, channels, formats, streams);

    VertexData& data = mesh.GetWritableVertexData();
    uint32_t stride = 0;
    if (uint8_t* p = data.GetChannelData(kShaderChannelVertex, 0, stride))
        m_Vertices.UnpackFloats(reinterpret_cast<float*>(p), 3, stride, 0, -1);
    uint64_t uvStart = 0;
    for (int set = 0; set < 4; ++set)
    {
        if (dimensions[set] == 0)
            continue;
        if (uint8_t* p = data.GetChannelData(kShaderChannelTexCoord0 + set, 0, stride))
            m_UV.UnpackFloats(reinterpret_cast<float*>(p), dimensions[set], stride, (size_t)uvStart, (int64_t)n);
        // Advances even if the channel pointer was null, so that the next set still starts at its
        // own values.
        uvStart += n * dimensions[set];
    }
    dynamic_array<float> pairs(kMemTempAlloc);
    dynamic_array<uint32_t> signBits(kMemTempAlloc);
    if (n > 0 && !m_Normals.IsEmpty())
    {
        pairs.resize_uninitialized((size_t)n * 2);
        signBits.resize_uninitialized((size_t)n);
        m_Normals.UnpackFloats(pairs.data(), 2, 8, 0, -1);
        m_NormalSigns.UnpackInts(signBits.data());
        uint8_t* p = data.GetChannelData(kShaderChannelNormal, 0, stride);
        for (uint64_t v = 0; p != nullptr && v < n; ++v)
        {
            Vector3f normal(pairs[v * 2], pairs[v * 2 + 1], 0.0f);
            // Rounding can push x and y just outside the unit circle. The pair is then normalised
            // with z at 0; otherwise z is the positive root and the stored sign may flip it.
            const float zz = 1.0f - normal.x * normal.x - normal.y * normal.y;
            if (zz >= 0.0f)
                normal.z = std::sqrt(zz);
            else
                normal = NormalizeSafe(normal);
            if (signBits[v] == 0)
                normal.z = -normal.z;
            memcpy(p + v * stride, &normal, 12);
        }
    }
    if (n > 0 && !m_Tangents.IsEmpty())
    {
        pairs.resize_uninitialized((size_t)n * 2);
        signBits.resize_uninitialized((size_t)n * 2);
        m_Tangents.UnpackFloats(pairs.data(), 2, 8, 0, -1);
        m_TangentSigns.UnpackInts(signBits.data());
        uint8_t* p = data.GetChannelData(kShaderChannelTangent, 0, stride);
        for (uint64_t v = 0; p != nullptr && v < n; ++v)
        {
            Vector3f t(pairs[v * 2], pairs[v * 2 + 1], 0.0f);
            const float zz = 1.0f - t.x * t.x - t.y * t.y;
            if (zz >= 0.0f)
                t.z = std::sqrt(zz);
            else
                t = NormalizeSafe(t);
            if (signBits[v * 2] == 0)
                t.z = -t.z;
            // The fourth component is rebuilt as exactly 1 or -1; its original magnitude is not
            // stored.
            const float tangent[4] = {t.x, t.y, t.z, signBits[v * 2 + 1] == 1 ? 1.0f : -1.0f};
            memcpy(p + v * stride, tangent, 16);
        }
    }
    if (n > 0 && !m_FloatColors.IsEmpty())
    {
        dynamic_array<ColorRGBAf> colors(kMemTempAlloc);
        colors.resize_initialized((size_t)n, ColorRGBAf(0, 0, 0, 0));
        m_FloatColors.UnpackFloats(&colors[0].r, 4, sizeof(ColorRGBAf), 0, -1);
        uint8_t* p = data.GetChannelData(kShaderChannelColor, 0, stride);
        for (uint64_t v = 0; p != nullptr && v < n; ++v)
        {
            if (floatColors)
                memcpy(p + v * stride, &colors[v], 16);
            else
            {
                const ColorRGBA32 c(colors[v]);
                memcpy(p + v * stride, &c, 4);
            }
        }
    }
    if (!weights.empty())
    {
        size_t vertex = 0, bone = 0;
        int slot = 0;
        uint32_t sum = 0;
        // Repeats the walk made during validation, which has shown that bones holds each entry
        // read here. The vertex bound is still needed: leftover weights may begin a vertex n that
        // has no element.
        for (size_t i = 0; i < weights.size() && vertex < shared.m_Skin.size(); ++i)
        {
            BoneWeights4& w = shared.m_Skin[vertex];
            w.weight[slot] = (float)weights[i] / 31.0f;
            w.boneIndex[slot] = (int32_t)bones[bone++];
            sum += weights[i];
            if (sum >= 31)
            {
                for (int k = slot + 1; k < 4; ++k)
                    w.weight[k] = 0.0f, w.boneIndex[k] = 0;
                ++vertex, slot = 0, sum = 0;
            }
            else if (slot == 2)
            {
                // Three weights below 31 imply a fourth, which takes the remainder and one more
                // bone: 12, 9 and 6 leave 4 / 31.
                w.weight[3] = (float)(31 - sum) / 31.0f;
                w.boneIndex[3] = (int32_t)bones[bone++];
                ++vertex, slot = 0, sum = 0;
            }
            else
                ++slot;
        }
    }
    return true;
}
