/*
 * Answers size and classification questions about stored pixel formats from one constant table
 * indexed by the format's number. A row names a size rule, which CalculateImageSize applies; the
 * mip functions halve the edges and add up its results. A second group of functions starts from
 * GetTextureBlockLayout and counts whole blocks, which can come to more bytes than the size rule
 * gives, and IsMipChainBlockComplete compares the two level by level. The file keeps no mutable
 * state, so the functions can be called in any order.
 */
#include "Runtime/Graphics/Image/TextureFormat.h"

#include <algorithm>

namespace
{
// How the byte size of an image follows from its edges. The row rule multiplies bytes per pixel by
// the area, the B rules count whole blocks, and the P and E rules count bits per pixel over a
// minimum area. Crunched rows carry the row rule with 0 bytes per pixel, so their computed size is
// 0.
enum SizeRule : uint8_t
{
    kRuleRow,
    kRuleB8x4,   // 8-byte 4x4 blocks
    kRuleB16,    // 16-byte NxN blocks
    kRuleP2,
    kRuleP4,
    kRuleE4,
    kRuleE8
};

enum Props : uint8_t
{
    kAlpha = 1 << 0,
    kCompressed = 1 << 1,
    kBlock4x4 = 1 << 2,
    kHalf = 1 << 3,
    kFloat = 1 << 4,
    kHDR = 1 << 5
};

struct TextureFormatInfo
{
    uint8_t bytesPerPixel;
    SizeRule rule;
    // Used as a divisor by the 16-byte block rule, so a row with that rule needs a nonzero value;
    // the PVRTC, ETC and EAC rows leave it 0.
    uint8_t blockEdge; // N of the 16-byte NxN blocks
    int16_t gfx;
    int16_t gfxSRGB; // -1: the linear one
    uint8_t minimumSize;
    uint8_t props;
};

const uint8_t kAC = kAlpha | kCompressed;
const uint8_t kC4 = kCompressed | kBlock4x4;
const uint8_t kAC4 = kAlpha | kCompressed | kBlock4x4;

// The row position is the format number, so rows must stay in numeric order and the gap at 37 to
// 40 keeps placeholder rows. Dropping one would give the formats after it their neighbour's data.
const TextureFormatInfo kFormats[kTexFormatTotalCount] = {
    /* 0 */ {0, kRuleRow, 0, 0, -1, 1, 0},
    /* 1 Alpha8 */ {1, kRuleRow, 0, 61, -1, 1, kAlpha},
    /* 2 ARGB4444 */ {2, kRuleRow, 0, 75, -1, 1, kAlpha},
    /* 3 RGB24 */ {3, kRuleRow, 0, 7, 3, 1, 0},
    /* 4 RGBA32 */ {4, kRuleRow, 0, 8, 4, 1, kAlpha},
    /* 5 ARGB32 */ {4, kRuleRow, 0, 85, 84, 1, kAlpha},
    /* 6 ARGBFloat */ {16, kRuleRow, 0, 86, -1, 1, kAlpha | kFloat | kHDR},
    /* 7 RGB565 */ {2, kRuleRow, 0, 53, -1, 1, 0},
    /* 8 BGR24 */ {3, kRuleRow, 0, 65, 63, 1, 0},
    /* 9 Alpha16 */ {2, kRuleRow, 0, 62, -1, 1, kAlpha},
    /* 10 DXT1 */ {0, kRuleB8x4, 4, 94, 93, 4, kC4},
    /* 11 DXT3 */ {0, kRuleB16, 4, 96, 95, 4, kAC4},
    /* 12 DXT5 */ {0, kRuleB16, 4, 98, 97, 4, kAC4},
    /* 13 RGBA4444 */ {2, kRuleRow, 0, 55, -1, 1, kAlpha},
    /* 14 BGRA32 */ {4, kRuleRow, 0, 66, 64, 1, kAlpha},
    /* 15 RHalf */ {2, kRuleRow, 0, 45, -1, 1, kHalf | kHDR},
    /* 16 RGHalf */ {4, kRuleRow, 0, 46, -1, 1, kHalf | kHDR},
    /* 17 RGBAHalf */ {8, kRuleRow, 0, 48, -1, 1, kAlpha | kHalf | kHDR},
    /* 18 RFloat */ {4, kRuleRow, 0, 49, -1, 1, kFloat | kHDR},
    /* 19 RGFloat */ {8, kRuleRow, 0, 50, -1, 1, kFloat | kHDR},
    /* 20 RGBAFloat */ {16, kRuleRow, 0, 52, -1, 1, kAlpha | kFloat | kHDR},
    /* 21 YUV */ {2, kRuleRow, 0, 140, -1, 1, 0},
    /* 22 RGB9E5 */ {4, kRuleRow, 0, 59, -1, 1, kHDR},
    /* 23 RGBFloat */ {12, kRuleRow, 0, 51, -1, 1, kFloat | kHDR},
    /* 24 BC6H */ {0, kRuleB16, 4, 103, -1, 4, kC4 | kHDR},
    /* 25 BC7 */ {0, kRuleB16, 4, 106, 105, 4, kAC4},
    /* 26 BC4 */ {0, kRuleB8x4, 4, 99, -1, 4, kC4},
    /* 27 BC5 */ {0, kRuleB16, 4, 101, -1, 4, kC4},
    /* 28 DXT1Crunched */ {0, kRuleRow, 0, 94, 93, 1, kC4},
    /* 29 DXT5Crunched */ {0, kRuleRow, 0, 98, 97, 1, kAC4},
    /* 30 PVRTC2RGB */ {0, kRuleP2, 0, 108, 107, 16, kCompressed},
    /* 31 PVRTC2RGBA */ {0, kRuleP2, 0, 112, 111, 16, kAC},
    /* 32 PVRTC4RGB */ {0, kRuleP4, 0, 110, 109, 8, kCompressed},
    /* 33 PVRTC4RGBA */ {0, kRuleP4, 0, 114, 113, 8, kAC},
    /* 34 ETCRGB */ {0, kRuleE4, 0, 117, 118, 4, kC4},
    /* 35 ATCRGB */ {0, kRuleB8x4, 4, 115, -1, 4, kC4},
    /* 36 ATCRGBA */ {0, kRuleB16, 4, 116, -1, 4, kAC4},
    /* 37 */ {0, kRuleRow, 0, 0, -1, 1, 0},
    /* 38 */ {0, kRuleRow, 0, 0, -1, 1, 0},
    /* 39 */ {0, kRuleRow, 0, 0, -1, 1, 0},
    /* 40 */ {0, kRuleRow, 0, 0, -1, 1, 0},
    /* 41 EACR */ {0, kRuleE4, 0, 124, -1, 4, kC4},
    /* 42 EACRSigned */ {0, kRuleE4, 0, 125, -1, 4, kC4},
    /* 43 EACRG */ {0, kRuleE8, 0, 126, -1, 4, kC4},
    /* 44 EACRGSigned */ {0, kRuleE8, 0, 127, -1, 4, kC4},
    /* 45 ETC2RGB */ {0, kRuleE4, 0, 119, 118, 4, kC4},
    /* 46 ETC2RGBA1 */ {0, kRuleE4, 0, 121, 120, 4, kAC4},
    /* 47 ETC2RGBA8 */ {0, kRuleE8, 0, 123, 122, 4, kAC4},
    /* 48 ASTCRGB4x4 */ {0, kRuleB16, 4, 129, 128, 1, kCompressed},
    /* 49 ASTCRGB5x5 */ {0, kRuleB16, 5, 131, 130, 1, kCompressed},
    /* 50 ASTCRGB6x6 */ {0, kRuleB16, 6, 133, 132, 1, kCompressed},
    /* 51 ASTCRGB8x8 */ {0, kRuleB16, 8, 135, 134, 1, kCompressed},
    /* 52 ASTCRGB10x10 */ {0, kRuleB16, 10, 137, 136, 1, kCompressed},
    /* 53 ASTCRGB12x12 */ {0, kRuleB16, 12, 139, 138, 1, kCompressed},
    /* 54 ASTCRGBA4x4 */ {0, kRuleB16, 4, 129, 128, 1, kAC},
    /* 55 ASTCRGBA5x5 */ {0, kRuleB16, 5, 131, 130, 1, kAC},
    /* 56 ASTCRGBA6x6 */ {0, kRuleB16, 6, 133, 132, 1, kAC},
    /* 57 ASTCRGBA8x8 */ {0, kRuleB16, 8, 135, 134, 1, kAC},
    /* 58 ASTCRGBA10x10 */ {0, kRuleB16, 10, 137, 136, 1, kAC},
    /* 59 ASTCRGBA12x12 */ {0, kRuleB16, 12, 139, 138, 1, kAC},
    /* 60 ETCRGBLegacy */ {0, kRuleE4, 0, 117, -1, 8, 0},
    /* 61 ETCRGBA8Legacy */ {0, kRuleE8, 0, 123, -1, 8, kAlpha},
    /* 62 RG16 */ {2, kRuleRow, 0, 6, 6, 1, 0},
    /* 63 R8 */ {1, kRuleRow, 0, 5, 5, 1, 0},
    /* 64 ETCRGBCrunched */ {0, kRuleRow, 0, 117, 118, 4, kC4},
    /* 65 ETC2RGBA8Crunched */ {0, kRuleRow, 0, 123, 122, 4, kAC4},
};

// The answer for numbers outside the table: 0 bytes per pixel, no flags and device format 0.
const TextureFormatInfo kNoInfo = {0, kRuleRow, 0, 0, -1, 1, 0};

const TextureFormatInfo& Info(TextureFormat format)
{
    // Both bounds matter, since the number is a signed value used as an array index.
    if (format >= 0 && format < kTexFormatTotalCount)
        return kFormats[format];
    return kNoInfo;
}

// Division rounded up, for a nonzero b: DivUp(5, 4) is (5 + 3) / 4 = 2.
uint64_t DivUp(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

namespace texture_format_local
{
// Index of the top set bit, or -1 for 0. For 256 it takes nine shifts to reach 0, which gives 8.
int HighestBit(uint32_t v)
{
    int bit = -1;
    while (v != 0)
    {
        v >>= 1;
        ++bit;
    }
    return bit;
}
} // namespace texture_format_local
} // namespace

int GetBytesPerPixel(TextureFormat format)
{
    // The three internal formats lie outside the table, so they are answered before the lookup,
    // which would give 0 for them. Compressed formats do get 0.
    switch (format)
    {
        case kTexFormatABGR32: return 4;
        case kTexFormatGray8: return 1;
        case kTexFormatARGB1555: return 2;
        default: return Info(format).bytesPerPixel;
    }
}

int ComputeRowBytes(int width, TextureFormat format) { return width * GetBytesPerPixel(format); }

bool IsValidTextureFormat(TextureFormat format)
{
    // Leaves out 0, the placeholder rows 37 to 40 and the internal formats from 1000 up, even
    // though a lookup on those still returns a row.
    return (format >= 1 && format <= 36) || (format >= 41 && format <= 65);
}

bool IsCompressedTextureFormat(TextureFormat format) { return (Info(format).props & kCompressed) != 0; }
bool HasAlphaTextureFormat(TextureFormat format) { return (Info(format).props & kAlpha) != 0; }
bool IsHalfTextureFormat(TextureFormat format) { return (Info(format).props & kHalf) != 0; }
bool IsFloatTextureFormat(TextureFormat format) { return (Info(format).props & kFloat) != 0; }
bool IsHDRTextureFormat(TextureFormat format) { return (Info(format).props & kHDR) != 0; }
bool IsCrunchedTextureFormat(TextureFormat format)
{
    return format == kTexFormatDXT1Crunched || format == kTexFormatDXT5Crunched ||
           format == kTexFormatETC_RGB4Crunched || format == kTexFormatETC2_RGBA8Crunched;
}
// This test and the ASTC one below compare with the ends of a run of enum values (30 to 33 and 48
// to 59), so they depend on those numbers staying consecutive.
bool IsPVRTCTextureFormat(TextureFormat format) { return format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatPVRTC_RGBA4; }
bool IsASTCTextureFormat(TextureFormat format)
{
    return format >= kTexFormatASTC_RGB_4x4 && format <= kTexFormatASTC_RGBA_12x12;
}
int GetTextureFormatBlockWidth(TextureFormat format) { return (Info(format).props & kBlock4x4) != 0 ? 4 : 1; }
int GetTextureFormatMinimumSize(TextureFormat format) { return Info(format).minimumSize; }

GraphicsFormat TextureFormatToGfxFormat(TextureFormat format, bool sRGB)
{
    const TextureFormatInfo& info = Info(format);
    // A format without an sRGB variant falls back to its linear device format: DXT1 gives 93 for
    // sRGB and 94 otherwise, while BC4 gives 99 both times.
    return (sRGB && info.gfxSRGB >= 0) ? info.gfxSRGB : info.gfx;
}

uint64_t CalculateImageSize(int width, int height, TextureFormat format)
{
    if (width < 1 || height < 1)
        return 0;
    const TextureFormatInfo& info = Info(format);
    // The products are formed in 64 bits because they can exceed an int: 32768 x 32768 pixels of
    // 16 bytes are 2^34 bytes.
    const uint64_t w = static_cast<uint64_t>(width);
    const uint64_t h = static_cast<uint64_t>(height);
    switch (info.rule)
    {
        // Partial blocks count as whole ones: 5 x 5 DXT1 is 2 * 2 * 8 = 32 bytes.
        case kRuleB8x4: return DivUp(w, 4) * DivUp(h, 4) * 8;
        case kRuleB16: return DivUp(w, info.blockEdge) * DivUp(h, info.blockEdge) * 16;
        // Small PVRTC images are sized as 16 x 8 at 2 bits per pixel or 8 x 8 at 4 bits; both
        // minimums come to 32 bytes.
        case kRuleP2: return (std::max<uint64_t>(w, 16) * std::max<uint64_t>(h, 8) * 2 + 7) / 8;
        case kRuleP4: return (std::max<uint64_t>(w, 8) * std::max<uint64_t>(h, 8) * 4 + 7) / 8;
        // Counts bits over the exact edges once they reach 4, not whole blocks: 6 x 6 gives (36 *
        // 4 + 7) / 8 = 18 bytes, though its four blocks take 32.
        case kRuleE4: return (std::max<uint64_t>(w, 4) * std::max<uint64_t>(h, 4) * 4 + 7) / 8;
        case kRuleE8: return std::max<uint64_t>(w, 4) * std::max<uint64_t>(h, 4);
        case kRuleRow:
        // Asks GetBytesPerPixel instead of reading the row, so that the internal formats get a
        // size too.
        default: return static_cast<uint64_t>(GetBytesPerPixel(format)) * w * h;
    }
}

uint64_t CalculateMipLevelSize(int width, int height, TextureFormat format, int level)
{
    // Each edge halves on its own and stops at 1, so 8 x 2 runs through 4 x 1 and 2 x 1 to 1 x 1.
    // The level must be 0 to 31 for the shifts to be defined.
    return CalculateImageSize(std::max(width >> level, 1), std::max(height >> level, 1), format);
}

uint64_t CalculateMipMapChainSize(int width, int height, TextureFormat format, int mipCount)
{
    if (width == 0 || height == 0 || mipCount < 1)
        return 0;
    uint64_t total = 0;
    // The cap at 32 keeps the shift in CalculateMipLevelSize defined. Levels past 1 x 1 still add
    // the size of a 1 x 1 image each.
    for (int level = 0; level < mipCount && level < 32; ++level)
        total += CalculateMipLevelSize(width, height, format, level);
    return total;
}

uint64_t CalculateFullMipMapChainSize(int width, int height, TextureFormat format)
{
    return CalculateMipMapChainSize(width, height, format, CalculateMipMapCount(width, height, 1));
}

int CalculateMipMapCount(int width, int height, int depth)
{
    // The longest edge decides: 256 x 64 x 1 has top bit 8 and so 9 levels, from 256 down to 1.
    // Edges that are all 0 give -1 + 1 = 0.
    const int bits = std::max({texture_format_local::HighestBit(static_cast<uint32_t>(width)), texture_format_local::HighestBit(static_cast<uint32_t>(height)),
                               texture_format_local::HighestBit(static_cast<uint32_t>(depth))});
    return bits + 1;
}

// On false the layout is left untouched, so the result must be tested before the layout is read.
bool GetTextureBlockLayout(TextureFormat format, TextureBlockLayout& layout)
{
    const TextureFormatInfo& info = Info(format);
    switch (info.rule)
    {
        case kRuleB8x4: layout = {4, 4, 8}; return true;
        case kRuleB16: layout = {info.blockEdge, info.blockEdge, 16}; return true;
        case kRuleP2: layout = {8, 4, 8}; return true;
        case kRuleP4: layout = {4, 4, 8}; return true;
        case kRuleE4: layout = {4, 4, 8}; return true;
        case kRuleE8: layout = {4, 4, 16}; return true;
        default: return false;
    }
}

uint64_t CalculateBlockCoveredImageSize(int width, int height, TextureFormat format)
{
    TextureBlockLayout layout;
    // The layout is filled by the last test here, so the code below may read it. Empty images and
    // formats without blocks take the size rule instead.
    if (width < 1 || height < 1 || !GetTextureBlockLayout(format, layout))
        return CalculateImageSize(width, height, format);
    uint64_t columns = DivUp(static_cast<uint64_t>(width), layout.blockWidth);
    uint64_t rows = DivUp(static_cast<uint64_t>(height), layout.blockHeight);
    // With this minimum the result agrees with the size rule for small images: 4 x 4 at 2 bits is
    // 2 * 2 * 8 = 32 bytes both ways.
    if (IsPVRTCTextureFormat(format))
    {
        // A PVRTC image is at least 2 x 2 blocks.
        columns = std::max<uint64_t>(columns, 2);
        rows = std::max<uint64_t>(rows, 2);
    }
    return columns * rows * layout.blockBytes;
}

uint64_t CalculateBlockRowBytes(int width, TextureFormat format)
{
    TextureBlockLayout layout;
    if (width < 1)
        return 0;
    if (!GetTextureBlockLayout(format, layout))
        return static_cast<uint64_t>(ComputeRowBytes(width, format));
    // A DXT1 row of 10 pixels is 3 blocks, 24 bytes. A 2-bit PVRTC row of 8 pixels is raised below
    // from one block to two, 16 bytes.
    uint64_t columns = DivUp(static_cast<uint64_t>(width), layout.blockWidth);
    if (IsPVRTCTextureFormat(format))
        columns = std::max<uint64_t>(columns, 2);
    return columns * layout.blockBytes;
}

bool IsMipChainBlockComplete(int width, int height, TextureFormat format, int mipCount)
{
    for (int level = 0; level < mipCount && level < 32; ++level)
    {
        const int w = std::max(width >> level, 1);
        const int h = std::max(height >> level, 1);
        // A 12 x 12 ETC chain passes level 0 with 72 of 72 bytes and fails at level 1, where 6 x 6
        // holds 18 of 32. Formats without blocks pass, because both sides are then the same size.
        if (CalculateImageSize(w, h, format) < CalculateBlockCoveredImageSize(w, h, format))
            return false;
    }
    return true;
}
