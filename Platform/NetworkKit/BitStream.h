#pragma once
// The kit's bit stream: values written and read bit by bit, integers and
// floats in network (big-endian) byte order, with a read position that a
// short read never passes. Bits are packed as written, no padding.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace NetworkKit
{
class BitStream
{
public:
    BitStream() = default;
    // A stream over a copy of the bytes (bits: the number of valid bits,
    // all of them when 0).
    BitStream(const uint8_t* data, uint32_t bytes, uint32_t bits = 0);

    void Reset();
    void Write(bool bit);
    void Write(uint8_t v) { WriteBigEndian(v, 1); }
    void Write(int8_t v) { WriteBigEndian(uint8_t(v), 1); }
    void Write(uint16_t v) { WriteBigEndian(v, 2); }
    void Write(int16_t v) { WriteBigEndian(uint16_t(v), 2); }
    void Write(uint32_t v) { WriteBigEndian(v, 4); }
    void Write(int32_t v) { WriteBigEndian(uint32_t(v), 4); }
    void Write(uint64_t v) { WriteBigEndian(v, 8); }
    void Write(int64_t v) { WriteBigEndian(uint64_t(v), 8); }
    void Write(float v);
    void Write(double v);
    // Bytes as they are, at the current bit position.
    void WriteBytes(const void* data, size_t count);
    // `bits` bits from memory: whole bytes first, each as 8 bits from its
    // most significant; with rightAligned the last partial byte gives its
    // low bits (most significant of them first).
    void WriteBits(const uint8_t* data, uint32_t bits, bool rightAligned = true);
    // The stream's own bits appended (bit exact).
    void WriteStream(const BitStream& other);
    // The kit's compressed string: a 16-bit length and the bytes.
    void WriteCompressedString(const std::string& text);

    // Each answers false, leaving the value and the position alone, when
    // too few bits remain.
    bool Read(bool& bit);
    bool Read(uint8_t& v);
    bool Read(int8_t& v);
    bool Read(uint16_t& v);
    bool Read(int16_t& v);
    bool Read(uint32_t& v);
    bool Read(int32_t& v);
    bool Read(uint64_t& v);
    bool Read(int64_t& v);
    bool Read(float& v);
    bool Read(double& v);
    bool ReadBytes(void* data, size_t count);
    bool ReadBits(uint8_t* data, uint32_t bits, bool rightAligned = true);
    // False for a longer text than maxCharacters, or a short stream.
    bool ReadCompressedString(std::string& text, uint32_t maxCharacters);

    uint32_t GetBitCount() const { return m_BitsUsed; }
    uint32_t GetByteCount() const { return (m_BitsUsed + 7) / 8; }
    uint32_t GetReadOffset() const { return m_ReadOffset; }
    void SetReadOffset(uint32_t bits) { m_ReadOffset = bits > m_BitsUsed ? m_BitsUsed : bits; }
    uint32_t GetUnreadBitCount() const { return m_BitsUsed - m_ReadOffset; }
    void SkipBits(uint32_t bits) { SetReadOffset(m_ReadOffset + bits); }
    const uint8_t* GetData() const { return m_Data.data(); }
    uint8_t* GetData() { return m_Data.data(); }

private:
    void WriteBigEndian(uint64_t value, int bytes);
    bool ReadBigEndian(uint64_t& value, int bytes);
    void WriteBit(bool bit);
    bool ReadBit();

    std::vector<uint8_t> m_Data;
    uint32_t m_BitsUsed = 0;
    uint32_t m_ReadOffset = 0;
};
} // namespace NetworkKit
