/*
 * Decodes a PVRTC image into RGBA32 rows, working on the whole block grid first and on pixels
 * last. DecodePVRTC checks the size, derives the grid and hands over to PVRTCImage::Decode, which
 * fills two tables: a modulation weight per grid pixel and two expanded colours per block. The
 * pixel loop then blends the colours of the four surrounding blocks and mixes A and B by the
 * pixel's weight. Both tables must be complete before the first pixel is written, because blending
 * and weight interpolation wrap around to the opposite edge of the grid.
 */
#include "Runtime/Graphics/Image/PVRTCDecoder.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace
{
struct Color8
{
    int r, g, b, a;
};

// Colours of one block, expanded to 8 bits per channel.
struct BlockColors
{
    Color8 a;
    Color8 b;
};

// The top bits are repeated in the low ones so that full scale stays full scale: 31 gives 248 | 7
// = 255, where a plain shift would stop at 248.
inline int Expand5(uint32_t v) { return static_cast<int>((v << 3) | (v >> 2)); }
inline int Expand4To5(uint32_t v) { return static_cast<int>((v << 1) | (v >> 3)); }
inline int Expand3To5(uint32_t v) { return static_cast<int>((v << 2) | (v >> 1)); }
// The largest input, 7, becomes 14 and then 14 * 16 + 14 = 238, so a translucent colour never
// reaches alpha 255.
inline int Expand3Alpha(uint32_t v) { return static_cast<int>(((v << 1) << 4) | (v << 1)); } // 3 bits as 4, then 8

// Colour A is the low half of the colour word above the mode bit (opaque:
// 5-5-4, translucent: 3-4-4-3), colour B the high half (opaque: 5-5-5,
// translucent: 3-4-4-4). Modulation 0 is all A, the largest all B.
BlockColors UnpackColors(uint32_t colorWord)
{
    BlockColors c;
    // Bit 15 of each half picks that half's layout, so a block can pair an opaque A with a
    // translucent B. Bit 0 of the word is the mode bit, which is why A's blue starts at bit 1 and
    // is one bit shorter than B's.
    const uint32_t a = colorWord & 0xFFFF;
    if (a & 0x8000)
        c.a = {Expand5((a >> 10) & 31), Expand5((a >> 5) & 31), Expand5(Expand4To5((a >> 1) & 15)), 255};
    else
        c.a = {Expand5(Expand4To5((a >> 8) & 15)), Expand5(Expand4To5((a >> 4) & 15)), Expand5(Expand3To5((a >> 1) & 7)),
               Expand3Alpha((a >> 12) & 7)};
    const uint32_t b = colorWord >> 16;
    if (b & 0x8000)
        c.b = {Expand5((b >> 10) & 31), Expand5((b >> 5) & 31), Expand5(b & 31), 255};
    else
        c.b = {Expand5(Expand4To5((b >> 8) & 15)), Expand5(Expand4To5((b >> 4) & 15)), Expand5(Expand4To5(b & 15)),
               Expand3Alpha((b >> 12) & 7)};
    return c;
}

bool IsPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

// Morton index of a block: bits of y and x interleaved (y lowest) up to the
// smaller grid side, the larger side's remaining bits above.
uint32_t MortonIndex(uint32_t x, uint32_t y, uint32_t blocksX, uint32_t blocksY)
{
    // In a grid 4 blocks wide and 2 high the loop runs once: block (3, 1) gets 1 from y, 2 from x,
    // and its remaining x bit adds 1 << 2, giving 7, the last of 8. Both sides must be powers of
    // two, or an index could run past the block count.
    const uint32_t minimum = std::min(blocksX, blocksY);
    uint32_t index = 0;
    int shift = 0;
    for (uint32_t bit = 1; bit < minimum; bit <<= 1, ++shift)
    {
        if (y & bit)
            index |= 1u << (2 * shift);
        if (x & bit)
            index |= 1u << (2 * shift + 1);
    }
    const uint32_t rest = (blocksX > blocksY ? x : y) >> shift;
    return index | (rest << (2 * shift));
}

struct BlockData
{
    uint32_t modulation;
    uint32_t color;
};

// Modulation weights (out of 8) of one block's pixels; 16 means the weight
// 4 with punched-through alpha.
void UnpackModulation4(const BlockData& block, int (&weights)[4][8])
{
    const bool punchThrough = (block.color & 1) != 0;
    static const int kDirect[4] = {0, 3, 5, 8};
    static const int kPunch[4] = {0, 4, 16, 8};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            // Pixel (1, 2) reads bits 18 and 19. Columns 4 to 7 stay unset here, so callers may
            // only use the first four.
            const int v = (block.modulation >> (2 * (y * 4 + x))) & 3;
            weights[y][x] = punchThrough ? kPunch[v] : kDirect[v];
        }
}

// How a block at 2 bits per pixel fills its missing weights: from left and right, from above and
// below, or from all four neighbours. A direct block has none missing.
enum Mode2
{
    kMode2Direct,
    kMode2Both,
    kMode2Horizontal,
    kMode2Vertical
};

// 2 bits per pixel: one bit per pixel, or stored 2-bit values on the
// checkerboard with the others interpolated (-1 until filled).
Mode2 UnpackModulation2(const BlockData& block, int (&weights)[4][8])
{
    static const int kStored[4] = {0, 3, 5, 8};
    uint32_t bits = block.modulation;
    if ((block.color & 1) == 0)
    {
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x, bits >>= 1)
                weights[y][x] = (bits & 1) ? 8 : 0;
        return kMode2Direct;
    }
    // With bit 0 clear, four neighbours are averaged and the centre pixel keeps its full two bits;
    // only pixel (0, 0) is then cut to one.
    Mode2 mode = kMode2Both;
    if (bits & 1)
    {
        // The low bits of pixel (0, 0) and the centre pixel (4, 2) select the
        // interpolation direction; those two pixels keep one bit each.
        mode = (bits & (1u << 20)) ? kMode2Vertical : kMode2Horizontal;
        // Bit 20 was spent on the direction, so the centre's high bit is copied over it: the pair
        // becomes 0 or 3, the weight 0 or 8. This has to follow the mode test, which still needs
        // the original bit.
        if (bits & (1u << 21))
            bits |= 1u << 20;
        else
            bits &= ~(1u << 20);
    }
    if (bits & 2)
        bits |= 1;
    else
        bits &= ~1u;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
        {
            // Stored pixels are those where x and y have equal parity: 16 pixels of two bits use
            // up the 32 bits. Row 2 starts at bit 16, which puts pixel (4, 2) at bits 20 and 21.
            if (((x ^ y) & 1) == 0)
            {
                weights[y][x] = kStored[bits & 3];
                bits >>= 2;
            }
            else
                weights[y][x] = -1;
        }
    return mode;
}

// Borrows the source bytes, which must stay valid until Decode returns.
class PVRTCImage
{
public:
    PVRTCImage(const uint8_t* src, size_t srcSize, int blocksX, int blocksY, bool twoBpp)
        : m_Src(src), m_SrcSize(srcSize), m_BlocksX(blocksX), m_BlocksY(blocksY), m_TwoBpp(twoBpp),
          m_BlockWidth(twoBpp ? 8 : 4)
    {
    }

    void Decode(uint8_t* dst, int width, int height, int dstWidth);

private:
    BlockData ReadBlock(int bx, int by) const
    {
        bx = (bx % m_BlocksX + m_BlocksX) % m_BlocksX;
        by = (by % m_BlocksY + m_BlocksY) % m_BlocksY;
        const size_t offset = static_cast<size_t>(MortonIndex(bx, by, m_BlocksX, m_BlocksY)) * 8;
        // A block cut off by the end of the data keeps the bytes it has; one wholly past the end
        // yields colour 0, alpha 0 and weight 0 instead of an error.
        uint8_t bytes[8] = {};
        if (offset < m_SrcSize)
            memcpy(bytes, m_Src + offset, std::min<size_t>(8, m_SrcSize - offset));
        BlockData block;
        block.modulation = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
        block.color = bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (static_cast<uint32_t>(bytes[7]) << 24);
        return block;
    }

    void FillWeights(std::unique_ptr<int[]>& weights, int pixelsX, int pixelsY) const;

    const uint8_t* m_Src;
    size_t m_SrcSize;
    int m_BlocksX, m_BlocksY;
    bool m_TwoBpp;
    int m_BlockWidth;
};

void PVRTCImage::FillWeights(std::unique_ptr<int[]>& weights, int pixelsX, int pixelsY) const
{
    std::unique_ptr<Mode2[]> modes(new Mode2[static_cast<size_t>(m_BlocksX) * m_BlocksY]);
    for (int by = 0; by < m_BlocksY; ++by)
        for (int bx = 0; bx < m_BlocksX; ++bx)
        {
            int block[4][8];
            const BlockData data = ReadBlock(bx, by);
            if (m_TwoBpp)
                modes[by * m_BlocksX + bx] = UnpackModulation2(data, block);
            else
                UnpackModulation4(data, block);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < m_BlockWidth; ++x)
                    weights[static_cast<size_t>(by * 4 + y) * pixelsX + bx * m_BlockWidth + x] = block[y][x];
        }
    if (!m_TwoBpp)
        return;
    // Interpolated pixels take their neighbours across block edges (wrapping).
    auto at = [&](int x, int y) {
        x = (x % pixelsX + pixelsX) % pixelsX;
        y = (y % pixelsY + pixelsY) % pixelsY;
        return weights[static_cast<size_t>(y) * pixelsX + x];
    };
    for (int y = 0; y < pixelsY; ++y)
        for (int x = 0; x < pixelsX; ++x)
        {
            int& w = weights[static_cast<size_t>(y) * pixelsX + x];
            // The neighbours of a missing weight have the opposite parity, so they are stored
            // values or lie in direct blocks. Blocks are 8 x 4, so this also holds across block
            // edges and the wrap, and filling in place never reads a -1.
            if (w >= 0)
                continue;
            switch (modes[(y / 4) * m_BlocksX + x / 8])
            {
                // The added constants round to nearest: neighbours 3 and 8 give 12 / 2 = 6.
                case kMode2Horizontal: w = (at(x - 1, y) + at(x + 1, y) + 1) / 2; break;
                case kMode2Vertical: w = (at(x, y - 1) + at(x, y + 1) + 1) / 2; break;
                default: w = (at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1) + 2) / 4; break;
            }
        }
}

void PVRTCImage::Decode(uint8_t* dst, int width, int height, int dstWidth)
{
    const int pixelsX = m_BlocksX * m_BlockWidth;
    const int pixelsY = m_BlocksY * 4;
    // The grid can exceed the image: 4 x 4 pixels at 4 bits still use 2 x 2 blocks, so 64 weights
    // are built and 16 are used.
    std::unique_ptr<int[]> weights(new int[static_cast<size_t>(pixelsX) * pixelsY]);
    FillWeights(weights, pixelsX, pixelsY);
    // Per block: colour A then colour B, red, green, blue, alpha.
    std::unique_ptr<int[]> colors(new int[static_cast<size_t>(m_BlocksX) * m_BlocksY * 8]);
    for (int by = 0; by < m_BlocksY; ++by)
        for (int bx = 0; bx < m_BlocksX; ++bx)
        {
            const BlockColors c = UnpackColors(ReadBlock(bx, by).color);
            int* out = &colors[(static_cast<size_t>(by) * m_BlocksX + bx) * 8];
            const int values[8] = {c.a.r, c.a.g, c.a.b, c.a.a, c.b.r, c.b.g, c.b.b, c.b.a};
            memcpy(out, values, sizeof(values));
        }
    const int halfX = m_BlockWidth / 2;
    const int totalShift = m_TwoBpp ? 5 : 4; // the four weights sum to 32 or 16
    const int round = 1 << (totalShift - 1);
    // Per column: the colour offsets of the blocks left and right of the
    // pixel and the horizontal weight, the same on every row.
    struct Column
    {
        int c0, c1, wx;
    };
    std::unique_ptr<Column[]> columns(new Column[static_cast<size_t>(width)]);
    for (int x = 0; x < width; ++x)
    {
        const int fx = x - halfX;
        // Division rounds toward zero, so pixels left of the first block centre need -1 set
        // explicitly. With 4-pixel blocks, x = 0 gives fx = -2, bx0 = -1 and wx = 2, halfway
        // between the last block (by wrapping) and block 0.
        const int bx0 = fx >= 0 ? fx / m_BlockWidth : -1;
        columns[x] = {((bx0 + m_BlocksX) % m_BlocksX) * 8, ((bx0 + 1) % m_BlocksX) * 8, fx - bx0 * m_BlockWidth};
    }
    for (int y = 0; y < height; ++y)
    {
        // Block colours sit at block centres; a pixel blends the four around it.
        const int fy = y - 2;
        const int by0 = fy >= 0 ? fy / 4 : -1;
        const int wy = fy - by0 * 4;
        const int* row0 = &colors[static_cast<size_t>((by0 + m_BlocksY) % m_BlocksY) * m_BlocksX * 8];
        const int* row1 = &colors[static_cast<size_t>((by0 + 1) % m_BlocksY) * m_BlocksX * 8];
        const int* weightRow = &weights[static_cast<size_t>(y) * pixelsX];
        uint8_t* out = dst + static_cast<size_t>(y) * dstWidth * 4;
        for (int x = 0; x < width; ++x, out += 4)
        {
            const Column& column = columns[x];
            const int* p = row0 + column.c0;
            const int* q = row0 + column.c1;
            const int* r = row1 + column.c0;
            const int* s = row1 + column.c1;
            const int wx = column.wx;
            const int wp = (m_BlockWidth - wx) * (4 - wy), wq = wx * (4 - wy), wr = (m_BlockWidth - wx) * wy, ws = wx * wy;
            int weight = weightRow[x];
            // 16 is a marker and must become 4 before the mix, where 8 - 16 would be negative. The
            // pixel keeps the even blend as its colour and loses its alpha after the channel loop.
            const bool punched = weight == 16;
            if (punched)
                weight = 4;
            for (int c = 0; c < 4; ++c)
            {
                const int a = (p[c] * wp + q[c] * wq + r[c] * wr + s[c] * ws + round) >> totalShift;
                const int b = (p[c + 4] * wp + q[c + 4] * wq + r[c + 4] * wr + s[c + 4] * ws + round) >> totalShift;
                // Weight 3 between 0 and 255 gives (765 + 4) >> 3 = 96.
                out[c] = static_cast<uint8_t>((a * (8 - weight) + b * weight + 4) >> 3);
            }
            if (punched)
                out[3] = 0;
        }
    }
}
} // namespace

void GetPVRTCBlockGrid(int width, int height, bool twoBitsPerPixel, int& blocksX, int& blocksY)
{
    // The minimum of 2 matters for small images: 8 x 8 at 2 bits per pixel has 8 / 8 = 1 block
    // across, raised to 2.
    blocksX = std::max(2, width / (twoBitsPerPixel ? 8 : 4));
    blocksY = std::max(2, height / 4);
}

bool DecodePVRTC(const uint8_t* src, size_t srcSize, int width, int height, bool twoBitsPerPixel, uint8_t* dst,
                 int dstWidth, int dstHeight)
{
    // Tested first because 0 is not a power of two and would be refused below.
    if (height == 0)
        return true;
    if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height) || src == nullptr || dst == nullptr || dstWidth < 1)
        return false;
    int blocksX, blocksY;
    GetPVRTCBlockGrid(width, height, twoBitsPerPixel, blocksX, blocksY);
    PVRTCImage image(src, srcSize, blocksX, blocksY, twoBitsPerPixel);
    // The output is clipped to the destination, while the unclipped dstWidth stays the row stride.
    // Destination pixels beyond the image are left as they were.
    image.Decode(dst, std::min(width, dstWidth), std::min(height, dstHeight), dstWidth);
    return true;
}
