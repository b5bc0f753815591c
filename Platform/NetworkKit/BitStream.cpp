/*
 * Packs values into a byte vector one bit at a time, the first bit of each byte being its most
 * significant. Typed writes go through WriteBigEndian to WriteBit, which moves m_BitsUsed; reads
 * mirror them through ReadBigEndian and ReadBit, which move m_ReadOffset. ReadBit checks nothing
 * itself, so the public reads compare their size with the unread count first.
 */
#include "Platform/NetworkKit/BitStream.h"

#include <cstring>

namespace NetworkKit
{
// A bit count larger than the buffer also means all of it: 2 bytes with bits 11 give 11 valid
// bits, with bits 20 they give 16.
BitStream::BitStream(const uint8_t* data, uint32_t bytes, uint32_t bits)
    : m_Data(data, data + bytes), m_BitsUsed(bits && bits <= bytes * 8 ? bits : bytes * 8)
{
}

void BitStream::Reset()
{
    m_Data.clear();
    m_BitsUsed = 0;
    m_ReadOffset = 0;
}

void BitStream::WriteBit(bool bit)
{
    // A zero byte is added at each byte boundary, since bits are only ever OR-ed in. Bit 10 lands
    // in byte 1 under the mask 0x20.
    if (m_BitsUsed % 8 == 0)
        m_Data.push_back(0);
    if (bit)
        m_Data[m_BitsUsed / 8] |= uint8_t(0x80u >> (m_BitsUsed % 8));
    ++m_BitsUsed;
}

bool BitStream::ReadBit()
{
    const bool bit = (m_Data[m_ReadOffset / 8] & (0x80u >> (m_ReadOffset % 8))) != 0;
    ++m_ReadOffset;
    return bit;
}

void BitStream::Write(bool bit)
{
    WriteBit(bit);
}

// Value bits above the given width are dropped; 0x1234 in 2 bytes goes out as 0x12, 0x34.
void BitStream::WriteBigEndian(uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
    {
        const uint8_t byte = uint8_t(value >> (8 * i));
        for (int b = 7; b >= 0; --b)
            WriteBit(((byte >> b) & 1) != 0);
    }
}

bool BitStream::ReadBigEndian(uint64_t& value, int bytes)
{
    if (GetUnreadBitCount() < uint32_t(bytes) * 8)
        return false;
    uint64_t v = 0;
    for (int i = 0; i < bytes * 8; ++i)
        v = (v << 1) | (ReadBit() ? 1 : 0);
    value = v;
    return true;
}

void BitStream::Write(float v)
{
    // The bit pattern is copied, not converted: 1.0f is sent as 0x3F800000.
    uint32_t bits;
    memcpy(&bits, &v, 4);
    Write(bits);
}

void BitStream::Write(double v)
{
    uint64_t bits;
    memcpy(&bits, &v, 8);
    Write(bits);
}

void BitStream::WriteBytes(const void* data, size_t count)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < count; ++i)
        WriteBigEndian(p[i], 1);
}

void BitStream::WriteBits(const uint8_t* data, uint32_t bits, bool rightAligned)
{
    const uint32_t whole = bits / 8, rest = bits % 8;
    for (uint32_t i = 0; i < whole; ++i)
        WriteBigEndian(data[i], 1);
    // With no partial byte, data[whole] may lie past the caller's buffer, so it is not touched.
    if (!rest)
        return;
    const uint8_t last = data[whole];
    for (uint32_t b = 0; b < rest; ++b)
        WriteBit(rightAligned ? ((last >> (rest - 1 - b)) & 1) != 0 : ((last >> (7 - b)) & 1) != 0);
}

void BitStream::WriteStream(const BitStream& other)
{
    // Copies from the other stream's first bit, whatever its read position.
    for (uint32_t i = 0; i < other.m_BitsUsed; ++i)
        WriteBit((other.m_Data[i / 8] & (0x80u >> (i % 8))) != 0);
}

void BitStream::WriteCompressedString(const std::string& text)
{
    // Longer text is cut to 65535 bytes so that its length fits the 16-bit field.
    const size_t n = text.size() > 0xFFFF ? 0xFFFF : text.size();
    Write(uint16_t(n));
    WriteBytes(text.data(), n);
}

bool BitStream::Read(bool& bit)
{
    if (GetUnreadBitCount() < 1)
        return false;
    bit = ReadBit();
    return true;
}

// The raw bits are narrowed to the target type, so an int16_t of -2, sent as 0xFFFE, reads back as
// -2.
#define VELMO_NETKIT_READ(Type, Bytes)        \
    bool BitStream::Read(Type& v)             \
    {                                         \
        uint64_t raw;                         \
        if (!ReadBigEndian(raw, Bytes))       \
            return false;                     \
        v = Type(raw);                        \
        return true;                          \
    }
VELMO_NETKIT_READ(uint8_t, 1)
VELMO_NETKIT_READ(int8_t, 1)
VELMO_NETKIT_READ(uint16_t, 2)
VELMO_NETKIT_READ(int16_t, 2)
VELMO_NETKIT_READ(uint32_t, 4)
VELMO_NETKIT_READ(int32_t, 4)
VELMO_NETKIT_READ(uint64_t, 8)
VELMO_NETKIT_READ(int64_t, 8)
#undef VELMO_NETKIT_READ

bool BitStream::Read(float& v)
{
    uint32_t bits;
    if (!Read(bits))
        return false;
    memcpy(&v, &bits, 4);
    return true;
}

bool BitStream::Read(double& v)
{
    uint64_t bits;
    if (!Read(bits))
        return false;
    memcpy(&v, &bits, 8);
    return true;
}

bool BitStream::ReadBytes(void* data, size_t count)
{
    // Compared in 64 bits, because a count of 0x20000000 times 8 would wrap to 0 in 32.
    if (uint64_t(GetUnreadBitCount()) < uint64_t(count) * 8)
        return false;
    uint8_t* p = static_cast<uint8_t*>(data);
    for (size_t i = 0; i < count; ++i)
    {
        uint64_t byte;
        ReadBigEndian(byte, 1);
        p[i] = uint8_t(byte);
    }
    return true;
}

bool BitStream::ReadBits(uint8_t* data, uint32_t bits, bool rightAligned)
{
    if (GetUnreadBitCount() < bits)
        return false;
    const uint32_t whole = bits / 8, rest = bits % 8;
    ReadBytes(data, whole);
    if (!rest)
        return true;
    // Three last bits 101 are stored as 0x05 when right-aligned and as 0xA0 otherwise; the unused
    // bits are zero.
    uint8_t last = 0;
    for (uint32_t b = 0; b < rest; ++b)
        last = uint8_t((last << 1) | (ReadBit() ? 1 : 0));
    data[whole] = rightAligned ? last : uint8_t(last << (8 - rest));
    return true;
}

bool BitStream::ReadCompressedString(std::string& text, uint32_t maxCharacters)
{
    // Reading the length moves the position before the text is known to fit, so a refusal has to
    // put it back.
    const uint32_t start = m_ReadOffset;
    uint16_t n = 0;
    if (!Read(n) || n > maxCharacters || GetUnreadBitCount() < uint32_t(n) * 8)
    {
        m_ReadOffset = start;
        return false;
    }
    text.resize(n);
    ReadBytes(&text[0], n);
    return true;
}
} // namespace NetworkKit
