/*
 * Unpacks 4 x 4 texture blocks into RGBA bytes with plain integer arithmetic. For ETC2, DecodeETC2
 * walks the blocks row by row, reads each as big-endian words and hands every pixel to
 * DecodeETC2Pixel, which finds the colour mode from the word itself; with alpha on,
 * DecodeAlphaPixel's value then replaces the opaque alpha. PVRTC needs the colours of four
 * neighbouring blocks for one pixel, plus the modulation bits of the pixel's own block, so
 * ReferenceDecodePVRTC4 loops over the pixels of the whole image instead. Nothing is kept between
 * calls.
 */
#include "bench/Image/ReferenceDecoders.h"

#include <algorithm>

namespace
{
uint64_t ReadBigEndian(const uint8_t* p)
{
    uint64_t word = 0;
    for (int i = 0; i < 8; ++i)
        word = (word << 8) | p[i];
    return word;
}

uint64_t ReadLittleEndian(const uint8_t* p)
{
    uint64_t word = 0;
    for (int i = 7; i >= 0; --i)
        word = (word << 8) | p[i];
    return word;
}

// Bits high..low, both inclusive, moved down to bit 0: Field(word, 39, 37) gives 0..7. The result
// is an int, so a field must stay under 32 bits to remain non-negative.
int Field(uint64_t word, int high, int low) { return static_cast<int>((word >> low) & ((1ull << (high - low + 1)) - 1)); }
int Clamp(int v) { return std::min(255, std::max(0, v)); }
// Three-bit two's complement: 0..3 stay as they are and 4..7 become -4..-1, so 5 gives -3.
int SignExtend3(int v) { return v >= 4 ? v - 8 : v; }

// ---- ETC2 colour block

const int kModifierTable[8][2] = {{2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183}};
const int kDistanceTable[8] = {3, 6, 11, 16, 23, 32, 41, 64};

// The pixel's 2-bit index: pixels are numbered down the columns, the most
// significant bits in bits 31..16, the least in 15..0.
int PixelIndex(uint64_t word, int x, int y)
{
    const int k = x * 4 + y;
    return static_cast<int>((((word >> (16 + k)) & 1) << 1) | ((word >> k) & 1));
}

// The casts keep the low 8 bits, so callers must pass values already within 0..255.
void Store(uint8_t* p, int r, int g, int b, int a)
{
    p[0] = static_cast<uint8_t>(r);
    p[1] = static_cast<uint8_t>(g);
    p[2] = static_cast<uint8_t>(b);
    p[3] = static_cast<uint8_t>(a);
}

// Individual and differential modes: two half blocks, each a base colour
// moved by the modifier its table and the pixel's index select.
void DecodeHalves(uint64_t word, const int base[2][3], int x, int y, uint8_t* out)
{
    const bool flip = Field(word, 32, 32) != 0;
    // With flip set the halves lie one above the other, otherwise side by side.
    const int half = flip ? (y >= 2 ? 1 : 0) : (x >= 2 ? 1 : 0);
    const int table = half == 0 ? Field(word, 39, 37) : Field(word, 36, 34);
    const int index = PixelIndex(word, x, y);
    const int magnitude = kModifierTable[table][index & 1];
    // The index's high bit is the sign and its low bit picks the column: table 0 with index 3
    // gives -8.
    const int modifier = index >= 2 ? -magnitude : magnitude;
    Store(out, Clamp(base[half][0] + modifier), Clamp(base[half][1] + modifier), Clamp(base[half][2] + modifier), 255);
}

// No clamping here: the caller has to fill paint with values in 0..255.
void DecodePaint(uint64_t word, const int paint[4][3], int x, int y, uint8_t* out)
{
    const int* c = paint[PixelIndex(word, x, y)];
    Store(out, c[0], c[1], c[2], 255);
}

// These widen a field to 8 bits by repeating its top bits below it, so that 0 stays 0 and the
// largest value reaches 255: Extend5(31) = 248 | 7.
int Extend4(int v) { return v * 17; }
int Extend5(int v) { return (v << 3) | (v >> 2); }
int Extend6(int v) { return (v << 2) | (v >> 4); }
int Extend7(int v) { return (v << 1) | (v >> 6); }

void DecodeETC2Pixel(uint64_t word, int x, int y, uint8_t* out)
{
    // Bit 33 clear means individual mode: two independent colours of 4 bits a channel.
    if (Field(word, 33, 33) == 0)
    {
        const int base[2][3] = {{Extend4(Field(word, 63, 60)), Extend4(Field(word, 55, 52)), Extend4(Field(word, 47, 44))},
                                {Extend4(Field(word, 59, 56)), Extend4(Field(word, 51, 48)), Extend4(Field(word, 43, 40))}};
        DecodeHalves(word, base, x, y, out);
        return;
    }
    const int r = Field(word, 63, 59), g = Field(word, 55, 51), b = Field(word, 47, 43);
    // The second colour is the first plus a signed delta per channel. A sum outside 0..31 is no
    // colour but the mark of another mode: r = 30 with delta 3 gives 33 and selects T mode. Red is
    // tested before green and green before blue, and this order must stay, since a T block's other
    // bits may push green or blue out of range too.
    const int r2 = r + SignExtend3(Field(word, 58, 56)), g2 = g + SignExtend3(Field(word, 50, 48)),
              b2 = b + SignExtend3(Field(word, 42, 40));
    if (r2 < 0 || r2 > 31)
    {
        // T mode.
        const int c1[3] = {Extend4((Field(word, 60, 59) << 2) | Field(word, 57, 56)), Extend4(Field(word, 55, 52)),
                           Extend4(Field(word, 51, 48))};
        const int c2[3] = {Extend4(Field(word, 47, 44)), Extend4(Field(word, 43, 40)), Extend4(Field(word, 39, 36))};
        // Bit 33 lies between the two parts of the distance index and is skipped, as it is the
        // mode bit tested above.
        const int d = kDistanceTable[(Field(word, 35, 34) << 1) | Field(word, 32, 32)];
        int paint[4][3];
        for (int c = 0; c < 3; ++c)
        {
            paint[0][c] = c1[c];
            paint[1][c] = Clamp(c2[c] + d);
            paint[2][c] = c2[c];
            paint[3][c] = Clamp(c2[c] - d);
        }
        DecodePaint(word, paint, x, y, out);
        return;
    }
    if (g2 < 0 || g2 > 31)
    {
        // H mode.
        const int r1 = Field(word, 62, 59), g1 = (Field(word, 58, 56) << 1) | Field(word, 52, 52),
                  b1 = (Field(word, 51, 51) << 3) | Field(word, 49, 47);
        const int rb = Field(word, 46, 43), gb = Field(word, 42, 39), bb = Field(word, 38, 35);
        // The lowest bit of the distance index is not stored: it comes from which of the two
        // packed colours is larger, with equal colours giving 1. The comparison uses the 4-bit
        // values, red weighing most.
        const int order = ((r1 << 8) | (g1 << 4) | b1) >= ((rb << 8) | (gb << 4) | bb) ? 1 : 0;
        const int d = kDistanceTable[(Field(word, 34, 34) << 2) | (Field(word, 32, 32) << 1) | order];
        const int c1[3] = {Extend4(r1), Extend4(g1), Extend4(b1)};
        const int c2[3] = {Extend4(rb), Extend4(gb), Extend4(bb)};
        int paint[4][3];
        for (int c = 0; c < 3; ++c)
        {
            paint[0][c] = Clamp(c1[c] + d);
            paint[1][c] = Clamp(c1[c] - d);
            paint[2][c] = Clamp(c2[c] + d);
            paint[3][c] = Clamp(c2[c] - d);
        }
        DecodePaint(word, paint, x, y, out);
        return;
    }
    if (b2 < 0 || b2 > 31)
    {
        // Planar mode: an origin colour and its horizontal and vertical
        // ends, extrapolated over the block.
        const int ro = Extend6(Field(word, 62, 57)), go = Extend7((Field(word, 56, 56) << 6) | Field(word, 54, 49)),
                  bo = Extend6((Field(word, 48, 48) << 5) | (Field(word, 44, 43) << 3) | Field(word, 41, 39));
        const int rh = Extend6((Field(word, 38, 34) << 1) | Field(word, 32, 32)), gh = Extend7(Field(word, 31, 25)),
                  bh = Extend6(Field(word, 24, 19));
        const int rv = Extend6(Field(word, 18, 13)), gv = Extend7(Field(word, 12, 6)), bv = Extend6(Field(word, 5, 0));
        // The ends h and v belong to x = 4 and y = 4, one step past the block, and the + 2 rounds
        // the division by 4. With o = 0, h = 255, x = 3 and y = 0 this is 767 >> 2 = 191. Steep
        // slopes can leave 0..255, hence the clamp.
        auto plane = [&](int o, int h, int v) { return Clamp((x * (h - o) + y * (v - o) + 4 * o + 2) >> 2); };
        Store(out, plane(ro, rh, rv), plane(go, gh, gv), plane(bo, bh, bv), 255);
        return;
    }
    // All three sums are in 0..31 here, so this is plain differential mode and both colours extend
    // from 5 bits.
    const int base[2][3] = {{Extend5(r), Extend5(g), Extend5(b)}, {Extend5(r2), Extend5(g2), Extend5(b2)}};
    DecodeHalves(word, base, x, y, out);
}

// ---- EAC alpha block

const int kAlphaTable[16][8] = {
    {-3, -6, -9, -15, 2, 5, 8, 14}, {-3, -7, -10, -13, 2, 6, 9, 12}, {-2, -5, -8, -13, 1, 4, 7, 12}, {-2, -4, -6, -13, 1, 3, 5, 12},
    {-3, -6, -8, -12, 2, 5, 7, 11}, {-3, -7, -9, -11, 2, 6, 8, 10},  {-4, -7, -8, -11, 3, 6, 7, 10}, {-3, -5, -8, -11, 2, 4, 7, 10},
    {-2, -6, -8, -10, 1, 5, 7, 9},  {-2, -5, -8, -10, 1, 4, 7, 9},   {-2, -4, -8, -10, 1, 3, 7, 9},  {-2, -5, -7, -10, 1, 4, 6, 9},
    {-3, -4, -7, -10, 2, 3, 6, 9},  {-1, -2, -3, -10, 0, 1, 2, 9},   {-4, -6, -8, -9, 3, 5, 7, 8},   {-3, -5, -7, -9, 2, 4, 6, 8}};

int DecodeAlphaPixel(uint64_t word, int x, int y)
{
    const int base = Field(word, 63, 56), multiplier = Field(word, 55, 52), table = Field(word, 51, 48);
    const int k = x * 4 + y;
    // Column order as in the colour block, but counted from the top: pixel 0 has bits 47..45 and
    // pixel 15 has bits 2..0.
    const int index = Field(word, 47 - 3 * k, 45 - 3 * k);
    // With base 100, multiplier 2, table 0 and index 3 this gives 100 - 15 * 2 = 70. A multiplier
    // of 0 leaves the base for the whole block.
    return Clamp(base + kAlphaTable[table][index] * multiplier);
}

// rgba must hold width * height * 4 bytes, rows tightly packed. The divisions by 4 drop any
// partial block at the right or bottom.
void DecodeETC2(const uint8_t* blocks, int width, int height, bool alpha, uint8_t* rgba)
{
    const int blockBytes = alpha ? 16 : 8;
    for (int by = 0; by < height / 4; ++by)
        for (int bx = 0; bx < width / 4; ++bx)
        {
            const uint8_t* block = blocks + (static_cast<size_t>(by) * (width / 4) + bx) * blockBytes;
            // With alpha a block is 16 bytes, the alpha word first and the colour word after it.
            const uint64_t color = ReadBigEndian(block + (alpha ? 8 : 0));
            const uint64_t alphaWord = alpha ? ReadBigEndian(block) : 0;
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                {
                    uint8_t* out = rgba + ((static_cast<size_t>(by) * 4 + y) * width + bx * 4 + x) * 4;
                    // This writes all four bytes, alpha as 255, so the alpha value has to be
                    // stored after it.
                    DecodeETC2Pixel(color, x, y, out);
                    if (alpha)
                        out[3] = static_cast<uint8_t>(DecodeAlphaPixel(alphaWord, x, y));
                }
        }
}

// ---- PVRTC 4 bpp

struct Color
{
    int c[4]; // red, green, blue, alpha, 8 bits each
};

int Extend3To5(int v) { return (v << 2) | (v >> 1); }
int Extend4To5(int v) { return (v << 1) | (v >> 3); }
// The 3 bits become 4 with a zero at the bottom, so the largest value, 7, gives 14 * 17 = 238: the
// translucent form cannot reach full opacity.
int Alpha3(int v) { return Extend4(v << 1); }

// Colour A: bits 47..33 of the block, its opaque form 5-5-4.
Color ColorA(uint64_t block)
{
    const int h = Field(block, 47, 32);
    // The top bit chooses the opaque form; otherwise three alpha bits follow it and the colour
    // channels shrink to 4-4-3. Bit 0 of h is left out of both, because it is the block's
    // modulation mode flag.
    if (h & 0x8000)
        return {{Extend5((h >> 10) & 31), Extend5((h >> 5) & 31), Extend5(Extend4To5((h >> 1) & 15)), 255}};
    return {{Extend5(Extend4To5((h >> 8) & 15)), Extend5(Extend4To5((h >> 4) & 15)), Extend5(Extend3To5((h >> 1) & 7)), Alpha3((h >> 12) & 7)}};
}

// Colour B: bits 63..48, its opaque form 5-5-5.
Color ColorB(uint64_t block)
{
    const int h = Field(block, 63, 48);
    if (h & 0x8000)
        return {{Extend5((h >> 10) & 31), Extend5((h >> 5) & 31), Extend5(h & 31), 255}};
    return {{Extend5(Extend4To5((h >> 8) & 15)), Extend5(Extend4To5((h >> 4) & 15)), Extend5(Extend4To5(h & 15)), Alpha3((h >> 12) & 7)}};
}

// Block (x, y)'s place in the data: the bits of y and x interleaved, y's lowest.
size_t Twiddle(int x, int y)
{
    // x = 3, y = 1 gives 1 from y and 2 + 8 from x, index 11.
    size_t index = 0;
    for (int bit = 0; bit < 16; ++bit)
        index |= (static_cast<size_t>((y >> bit) & 1) << (2 * bit)) | (static_cast<size_t>((x >> bit) & 1) << (2 * bit + 1));
    return index;
}
} // namespace

void ReferenceDecodeETC2RGB(const uint8_t* blocks, int width, int height, uint8_t* rgba) { DecodeETC2(blocks, width, height, false, rgba); }

void ReferenceDecodeETC2RGBA8(const uint8_t* blocks, int width, int height, uint8_t* rgba) { DecodeETC2(blocks, width, height, true, rgba); }

void ReferenceDecodePVRTC4(const uint8_t* blocks, int width, int height, uint8_t* rgba)
{
    const int blocksX = width / 4, blocksY = height / 4;
    auto block = [&](int bx, int by) {
        // Adding the count first turns -1 into the last block, as % of a negative number would
        // stay negative.
        bx = (bx + blocksX) % blocksX;
        by = (by + blocksY) % blocksY;
        return ReadLittleEndian(blocks + Twiddle(bx, by) * 8);
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // A block's colours sit at its centre: the pixel blends the
            // four blocks around it, wrapping at the edges.
            const int fx = x - 2, fy = y - 2;
            // Adding 4 before dividing rounds down rather than toward zero: x = 0 has fx = -2,
            // which gives bx = -1 and u = 2. So u and v stay in 0..3.
            const int bx = (fx + 4) / 4 - 1, by = (fy + 4) / 4 - 1;
            const int u = fx - bx * 4, v = fy - by * 4;
            const uint64_t corners[4] = {block(bx, by), block(bx + 1, by), block(bx, by + 1), block(bx + 1, by + 1)};
            // The weights add up to 16, which the rounded shift by 4 below takes out again.
            const int weights[4] = {(4 - u) * (4 - v), u * (4 - v), (4 - u) * v, u * v};
            int a[4] = {}, b[4] = {};
            for (int k = 0; k < 4; ++k)
            {
                const Color ca = ColorA(corners[k]), cb = ColorB(corners[k]);
                for (int c = 0; c < 4; ++c)
                {
                    a[c] += ca.c[c] * weights[k];
                    b[c] += cb.c[c] * weights[k];
                }
            }
            // The pixel's own block gives its modulation: 0, 3/8, 5/8 or all
            // of colour B, or in punch-through mode 0, 1/2, 1/2 with no
            // alpha, or all of B.
            const uint64_t own = block(x / 4, y / 4);
            // Two bits per pixel along the rows, from bit 0 up: pixel (1, 2) of a block has bits
            // 19..18.
            const int index = Field(own, 2 * ((y % 4) * 4 + x % 4) + 1, 2 * ((y % 4) * 4 + x % 4));
            const bool punchThrough = Field(own, 32, 32) != 0;
            static const int kStandard[4] = {0, 3, 5, 8}, kPunchThrough[4] = {0, 4, 4, 8};
            const int w = punchThrough ? kPunchThrough[index] : kStandard[index];
            uint8_t* out = rgba + (static_cast<size_t>(y) * width + x) * 4;
            for (int c = 0; c < 4; ++c)
            {
                const int ca = (a[c] + 8) >> 4, cb = (b[c] + 8) >> 4;
                // w counts eighths of colour B, and + 4 rounds: ca = 100, cb = 200, w = 3 gives
                // 1104 >> 3 = 138.
                out[c] = static_cast<uint8_t>((ca * (8 - w) + cb * w + 4) >> 3);
            }
            if (punchThrough && index == 2)
                out[3] = 0;
        }
}
