/*
 * Supplies the byte writer and reader that the format functions are built on, and the linked graph
 * they convert to and from bytes. ByteWriter appends to a buffer it owns, while ByteReader walks
 * over borrowed memory and reports failure through its return values. In a LinkedGraph, outputs
 * refer to inputs by identifier, not by position.
 */
#pragma once
// The kit's own byte formats (packages and linked graphs), little-endian,
// read within their bounds. Internal to the kit.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/ProceduralKit/ProceduralKit.h"

namespace ProceduralKit
{
class ByteWriter
{
public:
    void U8(uint8_t v) { m_Bytes.push_back(v); }
    // Shifting makes the result independent of the machine's byte order: 0x00010203 is stored as
    // 03 02 01 00.
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_Bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    // Stores the bit pattern, so no precision is lost as it would be through text.
    void F32(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        U32(bits);
    }
    // A 32-bit length and then the bytes, with no terminator; an empty string takes 4 bytes.
    void Text(const std::string& s)
    {
        U32(static_cast<uint32_t>(s.size()));
        m_Bytes.insert(m_Bytes.end(), s.begin(), s.end());
    }
    std::vector<uint8_t>& Bytes() { return m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
};

// Every read past the end fails and leaves the reader failed.
class ByteReader
{
public:
    // The memory must outlive the reader. Null data counts as empty whatever size says, so the
    // first read fails.
    ByteReader(const void* data, size_t size) : m_Data(static_cast<const uint8_t*>(data)), m_Size(data ? size : 0) {}
    bool U8(uint8_t& v)
    {
        if (!Need(1))
            return false;
        v = m_Data[m_Offset++];
        return true;
    }
    bool U32(uint32_t& v)
    {
        if (!Need(4))
            return false;
        v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(m_Data[m_Offset + i]) << (8 * i);
        m_Offset += 4;
        return true;
    }
    bool I32(int32_t& v)
    {
        uint32_t u;
        if (!U32(u))
            return false;
        v = static_cast<int32_t>(u);
        return true;
    }
    bool F32(float& v)
    {
        uint32_t bits;
        if (!U32(bits))
            return false;
        std::memcpy(&v, &bits, 4);
        return true;
    }
    bool Text(std::string& s)
    {
        uint32_t n;
        if (!U32(n) || !Need(n))
            return false;
        s.assign(reinterpret_cast<const char*>(m_Data + m_Offset), n);
        m_Offset += n;
        return true;
    }
    // A count of records of at least minimumBytes each that the rest can hold.
    bool Count(uint32_t& n, size_t minimumBytes)
    {
        // Dividing avoids the overflow that n * minimumBytes could run into: with 100 bytes left
        // and a minimum of 28, up to 3 pass. A count that is too large returns false without
        // marking the reader failed, so callers must stop on the result.
        return U32(n) && (minimumBytes == 0 || n <= (m_Size - m_Offset) / minimumBytes);
    }
    bool AtEnd() const { return m_Offset == m_Size; }

private:
    bool Need(size_t n)
    {
        // m_Offset never passes m_Size, so the subtraction cannot wrap, whereas adding a large n
        // to the offset could.
        if (m_Failed || n > m_Size - m_Offset)
        {
            m_Failed = true;
            return false;
        }
        return true;
    }
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Offset = 0;
    bool m_Failed = false;
};

struct LinkedInput
{
    uint32_t identifier = 0;
    uint32_t type = kValueFloat1;
    uint32_t role = kRoleOrdinary;
    float defaults[4] = {0, 0, 0, 0};
    bool constant = false;
    // Used in place of pushed values and defaults once constant is set.
    int32_t constantValues[4] = {0, 0, 0, 0};
};

struct LinkedOutput
{
    uint32_t identifier = 0;
    bool shuffled = false;
    // A graph output.
    uint8_t colour[4] = {0, 0, 0, 255};
    // 0 means no input, as in the other input references below.
    uint32_t colourInput = 0;
    uint32_t imageInput = 0;
    uint32_t pattern = kPatternFlat;
    // Log2 of the side, so 3 is 8 pixels; used when sizeInput finds no input.
    uint8_t log2Width = 3;
    uint8_t log2Height = 3;
    uint32_t sizeInput = 0;
    uint32_t seedInput = 0;
    // A shuffled output.
    ShuffledOutputDesc desc = {};
};

struct LinkedGraph
{
    std::vector<LinkedInput> inputs;
    std::vector<LinkedOutput> outputs;
};

std::vector<uint8_t> WriteLinked(const LinkedGraph& graph);
bool ReadLinked(const void* data, size_t size, LinkedGraph& graph);

// Component count of a value type; 0 for images, strings and fonts.
uint32_t ValueComponentCount(uint32_t type);
bool IsIntegerValue(uint32_t type);
} // namespace ProceduralKit
