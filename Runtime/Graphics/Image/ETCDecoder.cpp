/*
 * Decodes ETC, ETC2 and EAC blocks into pixels, and rebuilds the third component of two-channel
 * normal maps. The public DecodeXToY functions each pick a block kind and an output layout for
 * DecodeBlocks, which walks the source blocks, has each one decoded into a 4x4 RGBA scratch array
 * and stores the part that lies inside the destination. Colour blocks go through
 * DecodeETC2ColorBlock, which finds the block's mode and hands over to the routine for it; alpha
 * and one- or two-channel data go through DecodeEACBlock. No state is kept between calls, so calls
 * with separate destinations can run in parallel.
 */
#include "Runtime/Graphics/Image/ETCDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Graphics/Image/Image.h"

namespace
{
// A row is chosen by a half's 3-bit table number. In DecodeSubblocks bit 0 of the pixel index
// picks the small or large value, and bit 1 makes it negative.
const int kIntensityModifiers[8][2] = {{2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183}};
// Offsets that the T and H modes add to or subtract from a base colour, chosen by a 3-bit index.
const int kDistances[8] = {3, 6, 11, 16, 23, 32, 41, 64};
// A row is chosen by the 4-bit table number of an EAC block, and the entry in it by the pixel's
// 3-bit index.
const int kAlphaModifiers[16][8] = {
    {-3, -6, -9, -15, 2, 5, 8, 14}, {-3, -7, -10, -13, 2, 6, 9, 12}, {-2, -5, -8, -13, 1, 4, 7, 12},
    {-2, -4, -6, -13, 1, 3, 5, 12}, {-3, -6, -8, -12, 2, 5, 7, 11}, {-3, -7, -9, -11, 2, 6, 8, 10},
    {-4, -7, -8, -11, 3, 6, 7, 10}, {-3, -5, -8, -11, 2, 4, 7, 10}, {-2, -6, -8, -10, 1, 5, 7, 9},
    {-2, -5, -8, -10, 1, 4, 7, 9},  {-2, -4, -8, -10, 1, 3, 7, 9},  {-2, -5, -7, -10, 1, 4, 6, 9},
    {-3, -4, -7, -10, 2, 3, 6, 9},  {-1, -2, -3, -10, 0, 1, 2, 9},  {-4, -6, -8, -9, 3, 5, 7, 8},
    {-3, -5, -7, -9, 2, 4, 6, 8},
};

// Takes bits high down to low, both included, so Bits(word, 39, 37) yields a 3-bit value from 0 to
// 7.
inline uint32_t Bits(uint64_t word, int high, int low)
{
    return static_cast<uint32_t>((word >> low) & ((1ull << (high - low + 1)) - 1));
}

inline int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
// The Extend functions widen a field to 8 bits by repeating its top bits below it, so that 0 stays
// 0 and the largest value becomes 255. Extend5(31) is 248 | 7 = 255, and Extend5(16) is 128 | 4 =
// 132; a plain shift would stop at 248.
inline int Extend4(uint32_t v) { return static_cast<int>((v << 4) | v); }
inline int Extend5(uint32_t v) { return static_cast<int>((v << 3) | (v >> 2)); }
inline int Extend6(uint32_t v) { return static_cast<int>((v << 2) | (v >> 4)); }
inline int Extend7(uint32_t v) { return static_cast<int>((v << 1) | (v >> 6)); }

// 2-bit index of pixel (x, y): column-major bits, LSB plane then MSB plane.
inline int PixelIndex(uint64_t word, int x, int y)
{
    // Pixel (1, 2) has its low bit at 4 * 1 + 2 = 6 and its high bit at 22.
    const int bit = 4 * x + y;
    return static_cast<int>(((word >> bit) & 1) | (((word >> (bit + 16)) & 1) << 1));
}

inline void SetPixel(uint8_t (&pixels)[16][4], int x, int y, int r, int g, int b, int a)
{
    uint8_t* p = pixels[y * 4 + x];
    p[0] = static_cast<uint8_t>(r);
    p[1] = static_cast<uint8_t>(g);
    p[2] = static_cast<uint8_t>(b);
    p[3] = static_cast<uint8_t>(a);
}

// The channels must already lie in 0 to 255; a larger or negative one would spill into its
// neighbours.
inline uint32_t Pack(int r, int g, int b, int a)
{
    return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16) |
           (static_cast<uint32_t>(a) << 24);
}

// Writes pixel i from a colour packed R in the low byte up to A in the high.
inline void StorePacked(uint8_t (&pixels)[16][4], int i, uint32_t packed)
{
    pixels[i][0] = static_cast<uint8_t>(packed);
    pixels[i][1] = static_cast<uint8_t>(packed >> 8);
    pixels[i][2] = static_cast<uint8_t>(packed >> 16);
    pixels[i][3] = static_cast<uint8_t>(packed >> 24);
}

// Handles blocks made of two halves, each with its own base colour and modifier table. The eight
// possible colours are worked out first, so each pixel is only a lookup. With base 132 and table 0
// the indices 0 to 3 give 134, 140, 130 and 124 in that channel.
void DecodeSubblocks(uint64_t word, const int (&base)[2][3], bool transparentMode, uint8_t (&pixels)[16][4])
{
    const int tables[2] = {static_cast<int>(Bits(word, 39, 37)), static_cast<int>(Bits(word, 36, 34))};
    // Set, the halves lie one above the other; clear, they lie side by side.
    const bool flip = Bits(word, 32, 32) != 0;
    // The four colours of each half, by 2-bit index.
    uint32_t palette[2][4];
    for (int sub = 0; sub < 2; ++sub)
        for (int index = 0; index < 4; ++index)
        {
            if (transparentMode && index == 2)
            {
                // All four channels become 0, so the pixel is transparent black and not merely a
                // colour with no alpha.
                palette[sub][index] = 0;
                continue;
            }
            // Without the opaque bit the small modifiers are zero.
            const int magnitude = (transparentMode && (index & 1) == 0) ? 0 : kIntensityModifiers[tables[sub]][index & 1];
            const int modifier = (index & 2) ? -magnitude : magnitude;
            palette[sub][index] = Pack(Clamp255(base[sub][0] + modifier), Clamp255(base[sub][1] + modifier),
                                       Clamp255(base[sub][2] + modifier), 255);
        }
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const int sub = flip ? (y >= 2) : (x >= 2);
            StorePacked(pixels, y * 4 + x, palette[sub][PixelIndex(word, x, y)]);
        }
}

// Last step of both the T and H modes: the callers supply four clamped colours and the pixel
// indices choose among them. In transparent mode index 2 becomes transparent black, as in
// DecodeSubblocks.
void DecodePaintColors(uint64_t word, const int (&paint)[4][3], bool transparentMode, uint8_t (&pixels)[16][4])
{
    uint32_t palette[4];
    for (int index = 0; index < 4; ++index)
        palette[index] = (transparentMode && index == 2) ? 0 : Pack(paint[index][0], paint[index][1], paint[index][2], 255);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            StorePacked(pixels, y * 4 + x, palette[PixelIndex(word, x, y)]);
}

// Reached when the red sum overflows. One colour is used as it is, the other gives three: itself,
// and itself plus and minus a distance.
void DecodeTMode(uint64_t word, bool transparentMode, uint8_t (&pixels)[16][4])
{
    // Red is split around bit 58, the sign bit of the red delta. That bit and bits 63 to 61 carry
    // no colour here, which leaves them free to force the overflow that selects this mode.
    const int c1[3] = {Extend4((Bits(word, 60, 59) << 2) | Bits(word, 57, 56)), Extend4(Bits(word, 55, 52)),
                       Extend4(Bits(word, 51, 48))};
    const int c2[3] = {Extend4(Bits(word, 47, 44)), Extend4(Bits(word, 43, 40)), Extend4(Bits(word, 39, 36))};
    // Bit 33 sits between the index bits and is skipped, because it is the differential or opaque
    // flag.
    const int d = kDistances[(Bits(word, 35, 34) << 1) | Bits(word, 32, 32)];
    int paint[4][3];
    for (int c = 0; c < 3; ++c)
    {
        paint[0][c] = c1[c];
        paint[1][c] = Clamp255(c2[c] + d);
        paint[2][c] = c2[c];
        paint[3][c] = Clamp255(c2[c] - d);
    }
    DecodePaintColors(word, paint, transparentMode, pixels);
}

// Reached when the green sum overflows. Two base colours each give a pair, plus and minus the same
// distance.
void DecodeHMode(uint64_t word, bool transparentMode, uint8_t (&pixels)[16][4])
{
    const uint32_t r1 = Bits(word, 62, 59);
    const uint32_t g1 = (Bits(word, 58, 56) << 1) | Bits(word, 52, 52);
    const uint32_t b1 = (Bits(word, 51, 51) << 3) | Bits(word, 49, 47);
    const uint32_t r2 = Bits(word, 46, 43), g2 = Bits(word, 42, 39), b2 = Bits(word, 38, 35);
    // The order of the two colours carries the lowest bit of the distance index, with equal
    // colours counting as 1. Bit 34 set, bit 32 clear and order 1 give index 5, a distance of 32.
    // The comparison uses the raw 4-bit fields, red first.
    const uint32_t order = ((r1 << 8) | (g1 << 4) | b1) >= ((r2 << 8) | (g2 << 4) | b2) ? 1 : 0;
    const int d = kDistances[(Bits(word, 34, 34) << 2) | (Bits(word, 32, 32) << 1) | order];
    const int c1[3] = {Extend4(r1), Extend4(g1), Extend4(b1)};
    const int c2[3] = {Extend4(r2), Extend4(g2), Extend4(b2)};
    int paint[4][3];
    for (int c = 0; c < 3; ++c)
    {
        paint[0][c] = Clamp255(c1[c] + d);
        paint[1][c] = Clamp255(c1[c] - d);
        paint[2][c] = Clamp255(c2[c] + d);
        paint[3][c] = Clamp255(c2[c] - d);
    }
    DecodePaintColors(word, paint, transparentMode, pixels);
}

// Reached when the blue sum overflows. There are no pixel indices: the low 32 bits hold colour
// data, and the block is a gradient through three colours. Its pixels are always opaque, which is
// why it takes no transparency flag.
void DecodePlanarMode(uint64_t word, uint8_t (&pixels)[16][4])
{
    const int o[3] = {Extend6(Bits(word, 62, 57)), Extend7((Bits(word, 56, 56) << 6) | Bits(word, 54, 49)),
                      Extend6((Bits(word, 48, 48) << 5) | (Bits(word, 44, 43) << 3) | Bits(word, 41, 39))};
    const int h[3] = {Extend6((Bits(word, 38, 34) << 1) | Bits(word, 32, 32)), Extend7(Bits(word, 31, 25)),
                      Extend6(Bits(word, 24, 19))};
    const int v[3] = {Extend6(Bits(word, 18, 13)), Extend7(Bits(word, 12, 6)), Extend6(Bits(word, 5, 0))};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            // o is the colour at (0, 0), h the one at x = 4 and v the one at y = 4, both just
            // outside the block. The + 2 rounds the division by 4. With o = 0 and h = 255, row 0
            // gets 64 at x = 1 and 191 at x = 3. Sums can leave 0 to 255 when h and v both lie far
            // from o, hence the clamp.
            int c[3];
            for (int k = 0; k < 3; ++k)
                c[k] = Clamp255((x * (h[k] - o[k]) + y * (v[k] - o[k]) + 4 * o[k] + 2) >> 2);
            SetPixel(pixels, x, y, c[0], c[1], c[2], 255);
        }
}

// ---------------------------------------------------------------------------
// Block walking.

inline uint64_t ReadBigEndian64(const uint8_t* src, size_t srcSize, size_t offset)
{
    uint64_t word = 0;
    // The usual case, where the whole word is present and no byte needs its own check.
    if (offset + 8 <= srcSize)
    {
        for (int i = 0; i < 8; ++i)
            word = (word << 8) | src[offset + i];
        return word;
    }
    // At the end of short data each byte is tested. With 5 bytes left, they fill the top of the
    // word and the last three bytes are 0; an offset past the end gives 0.
    for (int i = 0; i < 8; ++i)
        word = (word << 8) | (offset + i < srcSize ? src[offset + i] : 0);
    return word;
}

// How a block is stored. The first two kinds and kBlockEACR take 8 bytes a block, the other two
// take 16.
enum BlockKind
{
    kBlockETC,
    kBlockETC2Punch,
    kBlockETC2RGBA8,
    kBlockEACR,
    kBlockEACRG
};

enum OutputKind
{
    kOutputRGBA32,
    kOutputRGB565,
    kOutputRGBA4444
};

template<BlockKind kind>
void DecodeBlock(const uint8_t* src, size_t srcSize, size_t index, uint8_t (&pixels)[16][4])
{
    // kind is a compile-time constant, so each instantiation has one fixed case. index counts
    // blocks, not bytes; the case turns it into an offset.
    switch (kind)
    {
        case kBlockETC:
            DecodeETC2ColorBlock(ReadBigEndian64(src, srcSize, index * 8), false, pixels);
            break;
        case kBlockETC2Punch:
            DecodeETC2ColorBlock(ReadBigEndian64(src, srcSize, index * 8), true, pixels);
            break;
        case kBlockETC2RGBA8:
        {
            uint8_t alpha[16];
            DecodeEACBlock(ReadBigEndian64(src, srcSize, index * 16), alpha);
            DecodeETC2ColorBlock(ReadBigEndian64(src, srcSize, index * 16 + 8), false, pixels);
            // Must come after the colour half, which writes 255 into every alpha.
            for (int i = 0; i < 16; ++i)
                pixels[i][3] = alpha[i];
            break;
        }
        case kBlockEACR:
        case kBlockEACRG:
        {
            const size_t stride = kind == kBlockEACR ? 8 : 16;
            // Green starts at 0 and stays so for the one-channel kind, which never decodes a
            // second half.
            uint8_t red[16], green[16] = {};
            DecodeEACBlock(ReadBigEndian64(src, srcSize, index * stride), red);
            if (kind == kBlockEACRG)
                DecodeEACBlock(ReadBigEndian64(src, srcSize, index * stride + 8), green);
            for (int i = 0; i < 16; ++i)
            {
                pixels[i][0] = red[i];
                pixels[i][1] = green[i];
                pixels[i][2] = 0;
                pixels[i][3] = 255;
            }
            break;
        }
    }
}

template<OutputKind output>
inline void StorePixel(uint8_t* dst, const uint8_t* p)
{
    switch (output)
    {
        case kOutputRGBA32:
            memcpy(dst, p, 4);
            break;
        case kOutputRGB565:
        {
            // Keeps the top bits without rounding and drops alpha: (255, 128, 8) becomes 31, 32
            // and 1, packed as 0xFC01. memcpy stores it in the machine's byte order and needs no
            // alignment of dst.
            const uint16_t v = static_cast<uint16_t>(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3));
            memcpy(dst, &v, 2);
            break;
        }
        case kOutputRGBA4444:
        {
            // Red takes the highest nibble and alpha the lowest: (0x12, 0x34, 0x56, 0x78) becomes
            // 0x1357.
            const uint16_t v = static_cast<uint16_t>(((p[0] >> 4) << 12) | ((p[1] >> 4) << 8) | ((p[2] >> 4) << 4) | (p[3] >> 4));
            memcpy(dst, &v, 2);
            break;
        }
    }
}

template<BlockKind kind, OutputKind output>
void DecodeBlocks(void* dst, const void* src, size_t srcSize, int srcWidth, int srcHeight, int dstWidth, int dstHeight)
{
    // Bad arguments leave the destination untouched, and the caller gets no sign of it.
    if (dst == nullptr || src == nullptr || srcWidth < 1 || srcHeight < 1 || dstWidth < 1 || dstHeight < 1)
        return;
    const int bytesPerPixel = output == kOutputRGBA32 ? 4 : 2;
    const size_t pitch = static_cast<size_t>(dstWidth) * bytesPerPixel;
    // The source size sets the block layout and the destination size only clips it. A width of 6
    // is stored as (6 + 3) / 4 = 2 blocks per row.
    const int blocksPerRow = (srcWidth + 3) / 4;
    const int blockRows = (srcHeight + 3) / 4;
    uint8_t* out = static_cast<uint8_t*>(dst);
    uint8_t pixels[16][4];
    for (int by = 0; by < blockRows; ++by)
    {
        // With a destination height of 6, block row 1 writes 6 - 4 = 2 rows and block row 2 gives
        // -2, which ends the walk. Pixels of the destination beyond the source's blocks are not
        // written.
        const int rows = std::min(dstHeight - 4 * by, 4);
        if (rows <= 0)
            break;
        for (int bx = 0; bx < blocksPerRow; ++bx)
        {
            const int columns = std::min(dstWidth - 4 * bx, 4);
            if (columns <= 0)
                break;
            // The index is computed from blocksPerRow and not counted up, so blocks skipped by the
            // column clip don't shift the rows after them.
            DecodeBlock<kind>(static_cast<const uint8_t*>(src), srcSize, static_cast<size_t>(by) * blocksPerRow + bx,
                              pixels);
            for (int y = 0; y < rows; ++y)
            {
                uint8_t* row = out + (static_cast<size_t>(4 * by + y)) * pitch + static_cast<size_t>(4 * bx) * bytesPerPixel;
                for (int x = 0; x < columns; ++x)
                    StorePixel<output>(row + x * bytesPerPixel, pixels[y * 4 + x]);
            }
        }
    }
}
} // namespace

// Finds the mode of a colour block. Without the differential bit an ordinary block has two
// separate 4-bit base colours. Otherwise the second base is the first plus a signed delta, and a
// sum outside 0 to 31 is no colour but the sign of another mode.
void DecodeETC2ColorBlock(uint64_t word, bool punchThrough, uint8_t (&pixels)[16][4])
{
    const bool diff = Bits(word, 33, 33) != 0;
    // Punch-through blocks are always differential; their bit 33 is opaque.
    const bool transparentMode = punchThrough && !diff;
    if (!punchThrough && !diff)
    {
        const int base[2][3] = {{Extend4(Bits(word, 63, 60)), Extend4(Bits(word, 55, 52)), Extend4(Bits(word, 47, 44))},
                                {Extend4(Bits(word, 59, 56)), Extend4(Bits(word, 51, 48)), Extend4(Bits(word, 43, 40))}};
        DecodeSubblocks(word, base, false, pixels);
        return;
    }
    const int r = static_cast<int>(Bits(word, 63, 59)), g = static_cast<int>(Bits(word, 55, 51)),
              b = static_cast<int>(Bits(word, 47, 43));
    // Reads three bits as -4 to 3, so 5 means -3. Red 30 with delta 3 gives 33, which selects the
    // T mode.
    auto signed3 = [](uint32_t v) { return static_cast<int>(v) - ((v & 4) ? 8 : 0); };
    const int r2 = r + signed3(Bits(word, 58, 56)), g2 = g + signed3(Bits(word, 50, 48)), b2 = b + signed3(Bits(word, 42, 40));
    // The order of the tests is part of the format: once red overflows the block is T mode,
    // whatever green and blue do.
    if (r2 < 0 || r2 > 31)
        DecodeTMode(word, transparentMode, pixels);
    else if (g2 < 0 || g2 > 31)
        DecodeHMode(word, transparentMode, pixels);
    else if (b2 < 0 || b2 > 31)
        DecodePlanarMode(word, pixels);
    else
    {
        const int base[2][3] = {{Extend5(r), Extend5(g), Extend5(b)}, {Extend5(r2), Extend5(g2), Extend5(b2)}};
        DecodeSubblocks(word, base, transparentMode, pixels);
    }
}

// Builds eight values as base + modifier * multiplier, then looks each pixel up by its 3-bit
// index. Base 100, multiplier 3 and table 0 give 100 - 45 = 55 at index 3 and 100 + 42 = 142 at
// index 7; a multiplier of 0 gives the base everywhere. The index of pixel (1, 2) starts at bit 45
// - 12 - 6 = 27.
void DecodeEACBlock(uint64_t word, uint8_t (&values)[16])
{
    const int base = static_cast<int>(Bits(word, 63, 56));
    const int multiplier = static_cast<int>(Bits(word, 55, 52));
    const int* modifiers = kAlphaModifiers[Bits(word, 51, 48)];
    uint8_t palette[8];
    for (int index = 0; index < 8; ++index)
        palette[index] = static_cast<uint8_t>(Clamp255(base + modifiers[index] * multiplier));
    // Indices run column by column from bit 47 down.
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
            values[y * 4 + x] = palette[(word >> (45 - 12 * x - 3 * y)) & 7];
}

// Like the entry points below, only binds a block kind and an output layout. The 16-bit outputs
// need dstWidth * 2 bytes a row, the RGBA32 ones dstWidth * 4.
void DecodeETCToRGB565(void* dst, const void* src, size_t srcSize, int srcWidth, int srcHeight, int dstWidth, int dstHeight)
{
    DecodeBlocks<kBlockETC, kOutputRGB565>(dst, src, srcSize, srcWidth, srcHeight, dstWidth, dstHeight);
}
void DecodeETC2RGBA1ToRGBA4444(void* dst, const void* src, size_t srcSize, int srcWidth, int srcHeight, int dstWidth, int dstHeight)
{
    DecodeBlocks<kBlockETC2Punch, kOutputRGBA4444>(dst, src, srcSize, srcWidth, srcHeight, dstWidth, dstHeight);
}
void DecodeETC2RGBA8ToRGBA4444(void* dst, const void* src, size_t srcSize, int srcWidth, int srcHeight, int dstWidth, int dstHeight)
{
    DecodeBlocks<kBlockETC2RGBA8, kOutputRGBA4444>(dst, src, srcSize, srcWidth, srcHeight, dstWidth, dstHeight);
}
void DecodeETCToRGBA32(void* dst, const void* src, size_t srcSize, int srcWidth, int srcHeight, int dstWidth, int dstHeight)
{
    DecodeBlocks<kBlockETC, kOutputRGBA32>(dst, src, srcSize, srcWidth, srcHeight, dstWidth, dstHeight);
}
void DecodeETC2RGBA1ToRGBA32(void* dst, const void* src, size_t srcSize, int srcWidth, int srcHeight, int dstWidth, int dstHeight)
{
    DecodeBlocks<kBlockETC2Punch, kOutputRGBA32>(dst, src, srcSize, srcWidth, srcHeight, dstWidth, dstHeight);
}
void DecodeETC2RGBA8ToRGBA32(void* dst, const void* src, size_t srcSize, int srcWidth, int srcHeight, int dstWidth, int dstHeight)
{
    DecodeBlocks<kBlockETC2RGBA8, kOutputRGBA32>(dst, src, srcSize, srcWidth, srcHeight, dstWidth, dstHeight);
}
// The single channel lands in red, with green and blue 0 and alpha 255.
void DecodeEACRToRGBA32(void* dst, const void* src, size_t srcSize, int srcWidth, int srcHeight, int dstWidth, int dstHeight)
{
    DecodeBlocks<kBlockEACR, kOutputRGBA32>(dst, src, srcSize, srcWidth, srcHeight, dstWidth, dstHeight);
}
void DecodeEACRGToRGBA32(void* dst, const void* src, size_t srcSize, int srcWidth, int srcHeight, int dstWidth, int dstHeight)
{
    DecodeBlocks<kBlockEACRG, kOutputRGBA32>(dst, src, srcSize, srcWidth, srcHeight, dstWidth, dstHeight);
}

// Works in place on 4-byte pixels. x and y map 0 to 255 onto -1 to 1, but z is stored as 0 to 255
// for 0 to 1. Alpha and green of 128 give x and y near 0.004 and a z of 254.996, cut to 254.
void UnpackNormalMapXY(uint8_t* pixels, int count)
{
    for (int i = 0; i < count; ++i, pixels += 4)
    {
        const float x = pixels[3] / 255.0f * 2.0f - 1.0f;
        const float y = pixels[1] / 255.0f * 2.0f - 1.0f;
        const float radicand = 1.0f - x * x - y * y;
        // Rounded or filtered x and y can lie outside the unit circle; z is then 0, which avoids
        // the root of a negative number.
        const float z = radicand > 0.0f ? std::sqrt(radicand) * 255.0f : 0.0f;
        const uint32_t zi = std::min(static_cast<uint32_t>(z), 255u);
        // Alpha must be copied to red before it is overwritten with 255 below.
        pixels[0] = pixels[3];
        pixels[2] = static_cast<uint8_t>(zi);
        pixels[3] = 255;
    }
}

// Goes row by row through GetRowPtr and touches only width pixels of each. The rows must hold
// 4-byte pixels, as the routine steps 4 bytes at a time.
void UnpackNormalMapImage(const ImageReference& image)
{
    if (!image.HasPixels())
        return;
    for (int y = 0; y < image.height; ++y)
        UnpackNormalMapXY(image.GetRowPtr(y), image.width);
}
