#pragma once
// The stored form of a compressed mesh: every stream quantised into a
// packed bit vector (values of m_BitSize bits each, least significant bit
// first), normals and tangents as two components plus sign bits, skin
// weights in steps of 1/31.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/SerializeUtility.h"

class Mesh;
struct Quaternionf;

struct PackedBitVector
{
    uint32_t m_NumItems = 0;
    float m_Range = 0.0f;
    float m_Start = 0.0f;
    dynamic_array<uint8_t> m_Data;
    uint8_t m_BitSize = 0;
    // Float vectors store the range and start; integer ones do not.
    bool m_HasRange = false;

    explicit PackedBitVector(bool hasRange = false) : m_Data(kMemVertexData), m_HasRange(hasRange) {}

    // Quantises components x items floats (items `stride` bytes apart);
    // `scaleWidthByRange` adds ceil(log2(range)) to the bit size. The bit
    // size is kept within 1..24 (0 when all values are equal).
    void PackFloats(const float* source, int components, size_t stride, size_t items, int bitSize,
                    bool scaleWidthByRange);
    // count -1: every item. False when the values asked for are not stored.
    bool UnpackFloats(float* destination, int components, size_t stride, size_t firstValue, int64_t count) const;
    void PackInts(const uint32_t* values, size_t count);
    bool UnpackInts(uint32_t* destination) const;
    void PackQuats(const Quaternionf* values, size_t count);
    bool UnpackQuats(Quaternionf* destination) const;

    // The stored bytes cover m_NumItems values of at most 32 bits.
    bool IsConsistent() const;
    bool IsEmpty() const { return m_NumItems == 0; }
    uint32_t ReadValue(uint64_t index) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "PackedBitVector"; }
    static constexpr bool MightContainPPtr() { return false; }
};

// Bit widths of one compression level: positions, normals and tangents,
// texture coordinates, colours.
struct MeshCompressionSettings
{
    int positionBits, normalBits, uvBits, colorBits;
};
// Levels 1 to 3; false for other levels.
bool GetMeshCompressionSettings(int level, MeshCompressionSettings& out);

struct CompressedMesh
{
    PackedBitVector m_Vertices{true}, m_UV{true}, m_Normals{true}, m_Tangents{true};
    PackedBitVector m_Weights, m_NormalSigns, m_TangentSigns;
    PackedBitVector m_FloatColors{true};
    PackedBitVector m_BoneIndices, m_Triangles;
    uint32_t m_UVInfo = 0;

    bool IsEmpty() const { return m_Vertices.m_NumItems == 0 && m_Triangles.m_NumItems == 0; }
    void Compress(const Mesh& mesh, const MeshCompressionSettings& settings);
    // Logs "Corrupt compressed mesh" and leaves the mesh unchanged when the
    // vectors do not fit together.
    bool Decompress(Mesh& mesh) const;

    DECLARE_SERIALIZE_NO_PPTR(CompressedMesh)
};
