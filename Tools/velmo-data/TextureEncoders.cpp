/*
 * Turns one level of RGBA32 pixels into the blocks of a compressed format. EncodeTextureLevel
 * picks the encoder from the format, and the encoder appends its blocks to the caller's vector.
 * The ETC and EAC path copies out 4x4 pixels, tries bases, tables and layouts by squared error,
 * and writes the winning 64-bit word big-endian. The PVRTC path averages pixels and places its
 * blocks by twiddled index, while ASTC is handed to astcenc. No state is kept between calls. At
 * the end the appended size is compared with CalculateImageSize, and a level that differs is cut
 * off again.
 */
#include "Tools/velmo-data/TextureEncoders.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include <astcenc.h>

#include "Runtime/Graphics/Image/TextureFormat.h"

namespace
{
// ---- ETC1 / ETC2 RGB (differential or individual mode)

const int kETCModifiers[8][2] = {{2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183}};

// A private copy of the block, so that the fitting code can address 16 pixels without knowing the
// level's width or where it ends.
struct Block4x4
{
    uint8_t rgba[16][4]; // pixel (x, y) at y * 4 + x; outside pixels repeat the edge
};

// Clamping the source coordinates fills a block that reaches past the level with its last column
// and row. With width 6, block bx 1 reads columns 4, 5, 5, 5. Width and height must be at least 1,
// since the clamp would otherwise give a negative coordinate.
Block4x4 FetchBlock(const uint8_t* rgba, int width, int height, int bx, int by)
{
    Block4x4 block;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const int sx = std::min(bx * 4 + x, width - 1);
            const int sy = std::min(by * 4 + y, height - 1);
            memcpy(block.rgba[y * 4 + x], rgba + ((size_t)sy * width + sx) * 4, 4);
        }
    return block;
}

// A decoder clamps base plus modifier the same way, so the errors measured with this are those of
// the decoded pixel: 250 + 42 counts as 255, not 292.
int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// ETC and EAC words are stored most significant byte first. Shifting the value, instead of copying
// its memory, makes the result independent of the host's byte order.
void PutBigEndian64(uint64_t value, std::vector<uint8_t>& out)
{
    for (int i = 7; i >= 0; --i)
        out.push_back((uint8_t)(value >> (i * 8)));
}

// The pixels of a half block: flip 0 splits into columns 0-1 / 2-3, flip 1
// into rows 0-1 / 2-3.
bool InHalf(int x, int y, int flip, int half) { return flip ? ((y >= 2) == (half == 1)) : ((x >= 2) == (half == 1)); }

// index is addressed by the pixel's place in the whole block, y * 4 + x, so the two halves fill
// different entries and PackIndices needs no remapping. Entries of the other half stay 0.
struct HalfFit
{
    int table;
    long error;
    uint8_t index[16];
};

// Best table and per-pixel modifiers for one half with the given base.
HalfFit FitHalf(const Block4x4& block, int flip, int half, const int base[3], bool punchThrough, bool opaque)
{
    // Each of the eight tables is tried with the nearest modifier for each pixel, and the lowest
    // summed squared error wins. Starting at LONG_MAX lets table 0 in; the strict comparison then
    // keeps the lower table on a tie.
    HalfFit best = {0, LONG_MAX, {}};
    for (int t = 0; t < 8; ++t)
    {
        HalfFit fit = {t, 0, {}};
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                if (!InHalf(x, y, flip, half))
                    continue;
                const uint8_t* p = block.rgba[y * 4 + x];
                // A transparent pixel adds nothing to fit.error, so its hidden colour has no say
                // in which table is chosen.
                if (punchThrough && !opaque && p[3] < 128)
                {
                    fit.index[y * 4 + x] = 2; // transparent
                    continue;
                }
                long bestError = LONG_MAX;
                for (int i = 0; i < 4; ++i)
                {
                    // Index: 0 +a, 1 +b, 2 -a, 3 -b (without opaque pixels in
                    // punch-through blocks: 0 means the base, 2 transparent).
                    if (punchThrough && !opaque && i == 2)
                        continue;
                    // Bit 0 of the index picks the size and bit 1 the sign. Table 2 holds 9 and
                    // 29, so index 3 means -29; on a base of 20 that gives -9, which is clamped to
                    // 0 before it is compared.
                    int modifier = (i & 1) ? kETCModifiers[t][1] : kETCModifiers[t][0];
                    if (i & 2)
                        modifier = -modifier;
                    if (punchThrough && !opaque && i == 0)
                        modifier = 0;
                    long error = 0;
                    for (int c = 0; c < 3; ++c)
                    {
                        const int d = Clamp255(base[c] + modifier) - p[c];
                        error += d * d;
                    }
                    if (error < bestError)
                    {
                        bestError = error;
                        fit.index[y * 4 + x] = (uint8_t)i;
                    }
                }
                fit.error += bestError;
            }
        if (fit.error < best.error)
            best = fit;
    }
    return best;
}

// Either split puts 8 pixels in a half, so count is never 0, and adding count / 2 rounds to
// nearest: a sum of 1020 gives 1024 / 8 = 128. Alpha is ignored, so transparent pixels weigh in
// with their colour.
void HalfAverage(const Block4x4& block, int flip, int half, int average[3])
{
    int sum[3] = {0, 0, 0}, count = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            if (InHalf(x, y, flip, half))
            {
                for (int c = 0; c < 3; ++c)
                    sum[c] += block.rgba[y * 4 + x][c];
                ++count;
            }
    for (int c = 0; c < 3; ++c)
        average[c] = (sum[c] + count / 2) / count;
}

// The format numbers pixels column by column and keeps the two index bits in separate planes, high
// bits in 16-31 and low bits in 0-15. Pixel (1, 2) is entry 9 of the index array but bit 6 of each
// plane; an index of 2 there sets bit 22 only.
uint32_t PackIndices(const HalfFit& first, const HalfFit& second, int flip)
{
    uint32_t msb = 0, lsb = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const int p = y * 4 + x;
            const uint8_t index = InHalf(x, y, flip, 0) ? first.index[p] : second.index[p];
            const int bit = x * 4 + y;
            msb |= (uint32_t)((index >> 1) & 1) << bit;
            lsb |= (uint32_t)(index & 1) << bit;
        }
    return (msb << 16) | lsb;
}

// One ETC block (ETC1-compatible modes; with punchThrough the ETC2 RGBA1
// form, whose differential bit is the opaque bit).
uint64_t EncodeETCBlock(const Block4x4& block, bool punchThrough)
{
    // A single pixel with alpha under 128 clears this for the whole block. The visible pixels of
    // both halves then lose index 2, and index 0 becomes the plain base.
    bool opaque = true;
    if (punchThrough)
        for (const auto& p : block.rgba)
            opaque = opaque && p[3] >= 128;
    uint64_t bestBits = 0;
    long bestError = LONG_MAX;
    // Both splits compete through the same bestError, each with a differential candidate and,
    // outside punch-through, an individual one. On a tie the earlier candidate stays.
    for (int flip = 0; flip < 2; ++flip)
    {
        int a[3], b[3];
        HalfAverage(block, flip, 0, a);
        HalfAverage(block, flip, 1, b);
        // Differential: 5-bit bases, the second within -4..3 of the first.
        int q1[3], q2[3], d[3];
        for (int c = 0; c < 3; ++c)
        {
            // Adding 127 rounds to the nearest of 32 steps: an average of 128 gives (3968 + 127) /
            // 255 = 16.
            q1[c] = (a[c] * 31 + 127) / 255;
            q2[c] = (b[c] * 31 + 127) / 255;
            // Clamping moves q2 towards q1, so q1 + d stays within 0..31. ETC2 depends on this,
            // because a sum outside that range switches the decoder to another block mode. With q1
            // = 10 and q2 = 20, d becomes 3 and q2 becomes 13.
            d[c] = std::max(-4, std::min(3, q2[c] - q1[c]));
            q2[c] = q1[c] + d[c];
        }
        int base1[3], base2[3];
        for (int c = 0; c < 3; ++c)
        {
            // A decoder widens five bits to eight by repeating the top three, and the fit has to
            // measure against the same colour: 13 becomes 104 | 3 = 107, and 31 becomes 255.
            base1[c] = (q1[c] << 3) | (q1[c] >> 2);
            base2[c] = (q2[c] << 3) | (q2[c] >> 2);
        }
        HalfFit f1 = FitHalf(block, flip, 0, base1, punchThrough, opaque);
        HalfFit f2 = FitHalf(block, flip, 1, base2, punchThrough, opaque);
        // The mask stores a difference as three-bit two's complement, so -1 becomes 7 and -4
        // becomes 4. Bit 33 marks differential mode in a plain block. The first half's table must
        // sit at bit 37 and the second's at bit 34, matching the half numbers InHalf uses.
        uint64_t bits = ((uint64_t)q1[0] << 59) | ((uint64_t)(d[0] & 7) << 56) | ((uint64_t)q1[1] << 51) |
                        ((uint64_t)(d[1] & 7) << 48) | ((uint64_t)q1[2] << 43) | ((uint64_t)(d[2] & 7) << 40) |
                        ((uint64_t)f1.table << 37) | ((uint64_t)f2.table << 34) |
                        ((uint64_t)(punchThrough ? (opaque ? 1 : 0) : 1) << 33) | ((uint64_t)flip << 32) |
                        PackIndices(f1, f2, flip);
        if (f1.error + f2.error < bestError)
        {
            bestError = f1.error + f2.error;
            bestBits = bits;
        }
        if (punchThrough)
            continue; // punch-through has no individual mode
        // Individual: two 4-bit bases.
        int i1[3], i2[3];
        for (int c = 0; c < 3; ++c)
        {
            // Multiplying a four-bit value by 17 repeats its nibble, as a decoder does: an average
            // of 100 quantises to 6 and is fitted as 102. The bases are coarser than five bits,
            // but the two halves may differ by any amount.
            i1[c] = ((a[c] * 15 + 127) / 255) * 17;
            i2[c] = ((b[c] * 15 + 127) / 255) * 17;
        }
        f1 = FitHalf(block, flip, 0, i1, false, true);
        f2 = FitHalf(block, flip, 1, i2, false, true);
        // Dividing by 17 gets the four-bit values back exactly. Bit 33 is left at 0, which is what
        // tells a decoder that the block is in individual mode.
        bits = ((uint64_t)(i1[0] / 17) << 60) | ((uint64_t)(i2[0] / 17) << 56) | ((uint64_t)(i1[1] / 17) << 52) |
               ((uint64_t)(i2[1] / 17) << 48) | ((uint64_t)(i1[2] / 17) << 44) | ((uint64_t)(i2[2] / 17) << 40) |
               ((uint64_t)f1.table << 37) | ((uint64_t)f2.table << 34) | ((uint64_t)flip << 32) | PackIndices(f1, f2, flip);
        if (f1.error + f2.error < bestError)
        {
            bestError = f1.error + f2.error;
            bestBits = bits;
        }
    }
    return bestBits;
}

// ---- EAC (alpha of ETC2 RGBA8, and the R / RG formats), 8-bit formula

const int kEACModifiers[16][8] = {
    {-3, -6, -9, -15, 2, 5, 8, 14}, {-3, -7, -10, -13, 2, 6, 9, 12}, {-2, -5, -8, -13, 1, 4, 7, 12},
    {-2, -4, -6, -13, 1, 3, 5, 12}, {-3, -6, -8, -12, 2, 5, 7, 11}, {-3, -7, -9, -11, 2, 6, 8, 10},
    {-4, -7, -8, -11, 3, 6, 7, 10}, {-3, -5, -8, -11, 2, 4, 7, 10}, {-2, -6, -8, -10, 1, 5, 7, 9},
    {-2, -5, -8, -10, 1, 4, 7, 9},  {-2, -4, -8, -10, 1, 3, 7, 9},  {-2, -5, -7, -10, 1, 4, 6, 9},
    {-3, -4, -7, -10, 2, 3, 6, 9},  {-1, -2, -3, -10, 0, 1, 2, 9},  {-4, -6, -8, -9, 3, 5, 7, 8},
    {-3, -5, -7, -9, 2, 4, 6, 8}};

// An exhaustive search: for each base, table and multiplier, the 16 pixels take their nearest of
// eight values, and the combination with the least squared error is kept. The channel argument
// lets alpha, red and green share it.
uint64_t EncodeEACBlock(const Block4x4& block, int channel)
{
    int lo = 255, hi = 0;
    for (const auto& p : block.rgba)
    {
        lo = std::min<int>(lo, p[channel]);
        hi = std::max<int>(hi, p[channel]);
    }
    uint64_t bestBits = 0;
    long bestError = LONG_MAX;
    // Bases are tried within 2 of the middle of the block's range, cut to 0..255. The multiplier
    // starts at 1, since 0 would put all eight entries on the base.
    for (int base = std::max(0, (lo + hi) / 2 - 2); base <= std::min(255, (lo + hi) / 2 + 2); ++base)
        for (int t = 0; t < 16; ++t)
            for (int m = 1; m < 16; ++m)
            {
                long error = 0;
                uint64_t indices = 0;
                // The column loop is the outer one because pixels are stored column by column,
                // first pixel highest. After 16 shifts by three, pixel (0, 0) is in bits 45-47,
                // below the table number at bit 48.
                for (int x = 0; x < 4; ++x)
                    for (int y = 0; y < 4; ++y)
                    {
                        const int value = block.rgba[y * 4 + x][channel];
                        int bestIndex = 0;
                        long bestPixel = LONG_MAX;
                        for (int i = 0; i < 8; ++i)
                        {
                            const long d = Clamp255(base + kEACModifiers[t][i] * m) - value;
                            if (d * d < bestPixel)
                            {
                                bestPixel = d * d;
                                bestIndex = i;
                            }
                        }
                        error += bestPixel;
                        indices = (indices << 3) | (uint64_t)bestIndex;
                    }
                if (error < bestError)
                {
                    bestError = error;
                    bestBits = ((uint64_t)base << 56) | ((uint64_t)m << 52) | ((uint64_t)t << 48) | indices;
                }
                // Nothing can beat an exact match, so the search ends here. A flat block of 100
                // starts at base 98, and table 0 with multiplier 1 reaches 98 + 2 = 100 at index
                // 4, so the first combination is already returned.
                if (bestError == 0)
                    return bestBits;
            }
    return bestBits;
}

bool EncodeETCFamily(int format, const uint8_t* rgba, int width, int height, std::vector<uint8_t>& out)
{
    // Partial blocks count as whole ones: a 6x5 level gives 2x2 blocks, written row by row.
    const int bw = std::max(1, (width + 3) / 4), bh = std::max(1, (height + 3) / 4);
    for (int by = 0; by < bh; ++by)
        for (int bx = 0; bx < bw; ++bx)
        {
            const Block4x4 block = FetchBlock(rgba, width, height, bx, by);
            switch (format)
            {
                case kTexFormatETC_RGB4:
                case kTexFormatETC2_RGB: PutBigEndian64(EncodeETCBlock(block, false), out); break;
                case kTexFormatETC2_RGBA1: PutBigEndian64(EncodeETCBlock(block, true), out); break;
                case kTexFormatETC2_RGBA8:
                    // The order is fixed by the format: the alpha word comes before the colour
                    // word, and for EAC_RG red comes before green.
                    PutBigEndian64(EncodeEACBlock(block, 3), out);
                    PutBigEndian64(EncodeETCBlock(block, false), out);
                    break;
                case kTexFormatEAC_R: PutBigEndian64(EncodeEACBlock(block, 0), out); break;
                case kTexFormatEAC_RG:
                    PutBigEndian64(EncodeEACBlock(block, 0), out);
                    PutBigEndian64(EncodeEACBlock(block, 1), out);
                    break;
                // This leaves on the first block, before anything has been appended, so out is
                // unchanged.
                default: return false;
            }
        }
    return true;
}

// ---- PVRTC: one colour per block (both colours the block's average,
// modulation 0), blocks in twiddled order.

uint32_t TwiddleIndex(uint32_t x, uint32_t y, uint32_t blocksX, uint32_t blocksY)
{
    // Interleaves the bits of both coordinates, y in the even places and x in the odd, as far as
    // the shorter side reaches; the longer side's remaining bits go on top. In 8x4 blocks, x = 5
    // and y = 2 give 2 + 4 = 6 from the low bits and 1 << 4 from the rest, so 22. The indices are
    // free of gaps only when both counts are powers of two.
    const uint32_t minDim = std::min(blocksX, blocksY);
    uint32_t twiddled = 0, shift = 0;
    for (uint32_t bit = 1; bit < minDim; bit <<= 1, ++shift)
    {
        if (y & bit)
            twiddled |= 1u << (2 * shift);
        if (x & bit)
            twiddled |= 1u << (2 * shift + 1);
    }
    const uint32_t rest = (blocksX > blocksY ? x : y) >> shift;
    return twiddled | (rest << (2 * shift));
}

bool EncodePVRTC(int format, const uint8_t* rgba, int width, int height, std::vector<uint8_t>& out, std::string& error)
{
    const bool twoBit = format == kTexFormatPVRTC_RGB2 || format == kTexFormatPVRTC_RGBA2;
    const bool alpha = format == kTexFormatPVRTC_RGBA2 || format == kTexFormatPVRTC_RGBA4;
    const int blockW = twoBit ? 8 : 4;
    // PVRTC data covers at least 2x2 blocks, so small levels are widened to 8x8, or 16x8 at two
    // bits. The test below looks at the widened size, which is why a level 2 pixels wide passes.
    const int w = std::max(width, twoBit ? 16 : 8), h = std::max(height, 8);
    if ((w & (w - 1)) || (h & (h - 1)))
    {
        error = "PVRTC needs power-of-two sizes";
        return false;
    }
    const uint32_t bx = w / blockW, by = h / 4;
    // The zero fill also supplies the modulation word: the loop writes only the last four bytes of
    // each block.
    std::vector<uint8_t> blocks((size_t)bx * by * 8, 0);
    for (uint32_t y = 0; y < by; ++y)
        for (uint32_t x = 0; x < bx; ++x)
        {
            int sum[4] = {0, 0, 0, 0}, count = 0;
            for (int py = 0; py < 4; ++py)
                for (int px = 0; px < blockW; ++px)
                {
                    // Clamping repeats the level's last column and row where the widened size
                    // reaches past the real one.
                    const int sx = std::min<int>(x * blockW + px, width - 1), sy = std::min<int>(y * 4 + py, height - 1);
                    const uint8_t* p = rgba + ((size_t)sy * width + sx) * 4;
                    for (int c = 0; c < 4; ++c)
                        sum[c] += p[c];
                    ++count;
                }
            int c[4];
            for (int i = 0; i < 4; ++i)
                c[i] = (sum[i] + count / 2) / count;
            uint32_t colorA, colorB;
            // The opaque form spends no bits on alpha and has finer colour steps, so nearly opaque
            // averages use it too. Its top bit marks it as opaque; the translucent form leaves
            // that bit 0 and keeps three bits of alpha.
            if (!alpha || c[3] >= 248)
            {
                colorA = 0x8000u | ((uint32_t)(c[0] >> 3) << 10) | ((uint32_t)(c[1] >> 3) << 5) | ((uint32_t)(c[2] >> 4) << 1);
                colorB = 0x8000u | ((uint32_t)(c[0] >> 3) << 10) | ((uint32_t)(c[1] >> 3) << 5) | (uint32_t)(c[2] >> 3);
            }
            else
            {
                colorA = ((uint32_t)(c[3] >> 5) << 12) | ((uint32_t)(c[0] >> 4) << 8) | ((uint32_t)(c[1] >> 4) << 4) | ((uint32_t)(c[2] >> 5) << 1);
                colorB = ((uint32_t)(c[3] >> 5) << 12) | ((uint32_t)(c[0] >> 4) << 8) | ((uint32_t)(c[1] >> 4) << 4) | (uint32_t)(c[2] >> 4);
            }
            // Colour A has one bit less of blue than colour B, because bit 0 of the word is the
            // modulation mode flag. The mask keeps that flag 0.
            const uint32_t colors = (colorB << 16) | (colorA & 0xFFFEu);
            uint8_t* block = blocks.data() + (size_t)TwiddleIndex(x, y, bx, by) * 8;
            for (int i = 0; i < 4; ++i)
                block[4 + i] = (uint8_t)(colors >> (8 * i));
        }
    out.insert(out.end(), blocks.begin(), blocks.end());
    return true;
}

// ---- ASTC through the codec

int ASTCBlockEdge(int format)
{
    // Works because the RGB formats and then the RGBA formats run through the same six block sizes
    // in the same order. An offset of 8 from the first format gives 8 % 6 = 2, so edge 6.
    static const int edges[6] = {4, 5, 6, 8, 10, 12};
    return edges[(format - kTexFormatASTC_RGB_4x4) % 6];
}

bool EncodeASTC(int format, const uint8_t* rgba, int width, int height, std::vector<uint8_t>& out, std::string& error)
{
    const int edge = ASTCBlockEdge(format);
    astcenc_config config;
    if (astcenc_config_init(ASTCENC_PRF_LDR, edge, edge, 1, ASTCENC_PRE_FASTEST, 0, &config) != ASTCENC_SUCCESS)
    {
        error = "the ASTC codec refuses the block size";
        return false;
    }
    astcenc_context* context = nullptr;
    if (astcenc_context_alloc(&config, 1, &context) != ASTCENC_SUCCESS)
    {
        error = "the ASTC codec cannot start";
        return false;
    }
    // The codec's image takes non-const slice pointers, hence a copy of the caller's const pixels.
    // It must outlive the compress call.
    std::vector<uint8_t> pixels(rgba, rgba + (size_t)width * height * 4);
    void* slices[1] = {pixels.data()};
    astcenc_image image = {(unsigned)width, (unsigned)height, 1, ASTCENC_TYPE_U8, slices};
    const astcenc_swizzle swizzle = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    // An ASTC block is 16 bytes whatever its edge, and partial blocks count whole: 10x10 pixels at
    // edge 6 need 2 * 2 * 16 = 64 bytes.
    const size_t size = (size_t)((width + edge - 1) / edge) * ((height + edge - 1) / edge) * 16;
    std::vector<uint8_t> blocks(size);
    const astcenc_error result = astcenc_compress_image(context, &image, &swizzle, blocks.data(), size, 0);
    // Freed before the result is looked at, so that the failure path releases the context as well.
    astcenc_context_free(context);
    if (result != ASTCENC_SUCCESS)
    {
        error = std::string("ASTC compression failed: ") + astcenc_get_error_string(result);
        return false;
    }
    out.insert(out.end(), blocks.begin(), blocks.end());
    return true;
}
}

bool CanEncodeTextureFormat(int format)
{
    switch (format)
    {
        case kTexFormatETC_RGB4:
        case kTexFormatETC2_RGB:
        case kTexFormatETC2_RGBA1:
        case kTexFormatETC2_RGBA8:
        case kTexFormatEAC_R:
        case kTexFormatEAC_RG:
        case kTexFormatPVRTC_RGB2:
        case kTexFormatPVRTC_RGBA2:
        case kTexFormatPVRTC_RGB4:
        case kTexFormatPVRTC_RGBA4: return true;
        default: return IsASTCTextureFormat(format);
    }
}

bool EncodeTextureLevel(int format, const uint8_t* rgba, int width, int height, std::vector<uint8_t>& out,
                        std::string& error)
{
    // Remembers where this level begins, since out may already hold the levels before it.
    const size_t start = out.size();
    bool ok = false;
    if (IsASTCTextureFormat(format))
        ok = EncodeASTC(format, rgba, width, height, out, error);
    else if (IsPVRTCTextureFormat(format))
        ok = EncodePVRTC(format, rgba, width, height, out, error);
    else if (CanEncodeTextureFormat(format))
        ok = EncodeETCFamily(format, rgba, width, height, out);
    else
        error = "the tool has no encoder for format " + std::to_string(format);
    // Runs after encoding, because the encoders round up to whole blocks on their own and the size
    // rule may not. The message reads out.size() before the resize takes the level's bytes away;
    // earlier levels are left in place.
    if (ok && out.size() - start != CalculateImageSize(width, height, format))
    {
        error = "level " + std::to_string(width) + "x" + std::to_string(height) + " of format " + std::to_string(format) +
                " does not fit its size rule (whole blocks need " + std::to_string(out.size() - start) + " bytes, the rule gives " +
                std::to_string(CalculateImageSize(width, height, format)) + ")";
        out.resize(start);
        return false;
    }
    return ok;
}
