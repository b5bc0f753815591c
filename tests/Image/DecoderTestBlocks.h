#pragma once
// Hand-built compressed blocks for the decoder tests.

#include <cstdint>
#include <vector>

namespace TestBlocks
{
// Appends a 64-bit word as 8 big-endian bytes (the ETC and EAC order).
inline void PushBigEndian(std::vector<uint8_t>& out, uint64_t word)
{
    for (int i = 7; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(word >> (8 * i)));
}

// An individual-mode ETC block of one colour in both halves (4-bit
// channels), table 0, every pixel index 0: the pixels are colour*17 + 2.
inline uint64_t SolidETC(uint32_t r4, uint32_t g4, uint32_t b4)
{
    return (uint64_t(r4) << 60) | (uint64_t(r4) << 56) | (uint64_t(g4) << 52) | (uint64_t(g4) << 48) |
           (uint64_t(b4) << 44) | (uint64_t(b4) << 40);
}

// A differential-mode block (5-bit base, zero deltas) with the given pixel
// indices (index of pixel (x, y) at [y][x]); bit 33 set (differential, or
// opaque for punch-through).
inline uint64_t DifferentialETC(uint32_t r5, uint32_t g5, uint32_t b5, uint32_t table, bool bit33, const int (&indices)[4][4])
{
    uint64_t word = (uint64_t(r5) << 59) | (uint64_t(g5) << 51) | (uint64_t(b5) << 43) | (uint64_t(table) << 37) |
                    (uint64_t(table) << 34) | (uint64_t(bit33 ? 1 : 0) << 33);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const int bit = 4 * x + y;
            word |= uint64_t(indices[y][x] & 1) << bit;
            word |= uint64_t((indices[y][x] >> 1) & 1) << (bit + 16);
        }
    return word;
}

// An EAC block with base, multiplier, table and one index for every pixel.
inline uint64_t EAC(uint32_t base, uint32_t multiplier, uint32_t table, uint32_t index)
{
    uint64_t word = (uint64_t(base) << 56) | (uint64_t(multiplier) << 52) | (uint64_t(table) << 48);
    for (int p = 0; p < 16; ++p)
        word |= uint64_t(index) << (45 - 3 * p);
    return word;
}

// A PVRTC block (little-endian modulation word, then colour word).
inline void PushPVRTC(std::vector<uint8_t>& out, uint32_t modulation, uint32_t colorA, uint32_t colorB, bool modeBit)
{
    const uint32_t color = (colorB << 16) | colorA | (modeBit ? 1u : 0u);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(modulation >> (8 * i)));
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(color >> (8 * i)));
}

// Opaque PVRTC colours: A (the low half, above the mode bit) with 5-5-4
// channels, B (the high half) with 5-bit channels.
inline uint32_t OpaqueA(uint32_t r5, uint32_t g5, uint32_t b4) { return 0x8000 | (r5 << 10) | (g5 << 5) | (b4 << 1); }
inline uint32_t OpaqueB(uint32_t r5, uint32_t g5, uint32_t b5) { return 0x8000 | (r5 << 10) | (g5 << 5) | b5; }

// An ASTC void-extent block of one colour (16-bit unorm channels).
inline void PushASTCVoidExtent(std::vector<uint8_t>& out, uint16_t r, uint16_t g, uint16_t b, uint16_t a)
{
    const uint64_t low = 0xFFFFFFFFFFFFFDFCull;
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<uint8_t>(low >> (8 * i)));
    for (uint16_t v : {r, g, b, a})
    {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    }
}
}
