/*
 * Describes every graphics format in one table and answers questions about formats from it:
 * component counts, flags, sizes, fallbacks and readable names. The table is built once, on first
 * use, from compact descriptions: regular groups, patches to them, BGR rows, a list of individual
 * rows and the ASTC pairs. The queries are reads of a row that never changes afterwards, so they
 * need no lock. A static object also registers the fallback lookup with the device layer at
 * start-up.
 */
#include "Runtime/Graphics/Image/GraphicsFormat.h"

#include <algorithm>
#include <cstdio>

#include "Runtime/Containers/String.h"
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
const uint32_t kNone = 0;
const uint32_t kNoRT = kRenderTextureFormatNone;

// Rows are indexed directly by format number. The constructor fills them in several passes, and
// their order matters.
struct FormatTable
{
    GfxFormatDesc rows[kGfxFormatCount];
    FormatTable();
};

uint32_t SwizzleOf(char c)
{
    switch (c)
    {
        case 'R': return kFormatSwizzleR;
        case 'G': return kFormatSwizzleG;
        case 'B': return kFormatSwizzleB;
        case 'A': return kFormatSwizzleA;
        case '0': return kFormatSwizzleZero;
        // Any other character, in practice '1', means a constant one.
        default: return kFormatSwizzleOne;
    }
}

// Writes every field of a row, so a later call for the same row replaces all that was there,
// including texture formats patched in between. The swizzle needs at least four characters. The
// name is kept as a pointer, so it must outlive the table; the callers pass literals.
void SetRow(GfxFormatDesc& d, int bytes, int bw, int bh, int bd, const char* swizzle, int color, int alpha,
            uint32_t flags, uint32_t fallback, uint32_t alphaFormat, uint32_t tf, uint32_t rt, const char* name)
{
    d.blockSize = static_cast<uint8_t>(bytes);
    d.blockWidth = static_cast<uint8_t>(bw);
    d.blockHeight = static_cast<uint8_t>(bh);
    d.blockDepth = static_cast<uint8_t>(bd);
    for (int i = 0; i < 4; ++i)
        d.swizzle[i] = SwizzleOf(swizzle[i]);
    d.colorComponents = static_cast<uint8_t>(color);
    d.alphaComponents = static_cast<uint8_t>(alpha);
    d.flags = flags;
    d.fallbackFormat = fallback;
    d.alphaFormat = alphaFormat;
    d.textureFormat = tf;
    d.renderTextureFormat = rt;
    d.name = name;
}

// Indexed by channel count minus 1. Missing colour channels read as 0 and missing alpha as 1.
const char* const kChannelSwizzles[4] = {"R001", "RG01", "RGB1", "RGBA"};

// Rows 1 to 52: thirteen groups of R, RG, RGB, RGBA.
struct RegularGroup
{
    // Bytes of one channel; a row's block size is this times its channel count.
    int componentBytes;
    uint32_t flags;
    bool fallsBackToRGBA; // 1-3 channels fall back to the group's 4-channel format
    // Fallback of the 4-channel format itself, where 0 means none.
    uint32_t rgbaFallback;
};

// Group g covers formats 4g + 1 to 4g + 4. The twelfth group, g = 11, holds 45 to 48, and its RGBA
// format 48 falls back to 52, the RGBA format of the last group.
const RegularGroup kRegularGroups[13] = {
    {1, 0x1C, true, 0}, {1, 0x18, true, 0}, {1, 0x28, true, 0}, {1, 0x50, true, 0}, {1, 0x60, true, 0},
    {2, 0x18, true, 0}, {2, 0x28, true, 0}, {2, 0x50, true, 0}, {2, 0x60, true, 0}, {4, 0x50, false, 0},
    {4, 0x60, false, 0}, {2, 0xA0, true, 52}, {4, 0xA0, true, 0},
};

// Gives a regular row the texture and render texture formats that its group can't supply, leaving
// its other fields alone.
struct Override
{
    int format;
    uint32_t tf;
    uint32_t rt;
};

const Override kRegularOverrides[] = {
    {1, 63, 16}, {5, 63, 16}, {2, 62, 25}, {6, 62, 25}, {3, 3, kNoRT}, {7, 3, kNoRT}, {4, 4, 0}, {8, 4, 0},
    {22, kNone, 23}, {24, kNone, 10}, {32, kNone, 24}, {41, kNone, 19}, {42, kNone, 18}, {44, kNone, 17},
    {45, 15, 15}, {46, 16, 13}, {48, 17, 2}, {49, 18, 14}, {50, 19, 12}, {51, 23, kNoRT}, {52, 20, 11},
};

// One literal row. After the format number it carries the same values as SetRow's parameters,
// though the name comes second here and last there.
struct Row
{
    int format;
    const char* name;
    int bytes, bw, bh, bd;
    const char* swizzle;
    int color, alpha;
    uint32_t flags, fallback, alphaFormat, tf, rt;
};

// Every row outside the regular groups.
const Row kRows[] = {
    {0, "None", 0, 0, 0, 0, "0001", 0, 0, 0x0, 0, 0, 0, kNoRT},
    {53, "R5G6B5", 2, 1, 1, 1, "RGB1", 3, 0, 0x1A, 8, 55, 7, 4},
    {54, "RGB5A1", 2, 1, 1, 1, "RGBA", 3, 1, 0x1A, 8, 55, 0, 6},
    {55, "RGBA4", 2, 1, 1, 1, "RGBA", 3, 1, 0x1A, 8, 55, 13, 5},
    {56, "RGB10A2", 4, 1, 1, 1, "RGBA", 3, 1, 0x1A, 0, 56, 0, 8},
    {57, "RGB10A2", 4, 1, 1, 1, "RGBA", 3, 1, 0x52, 0, 57, 0, kNoRT},
    {58, "RGB10A2", 4, 1, 1, 1, "RGBA", 3, 1, 0x62, 0, 58, 0, kNoRT},
    {59, "RGB9E5", 4, 1, 1, 1, "RGB1", 3, 0, 0x92, 47, 48, 22, kNoRT},
    {60, "RG11B10", 4, 1, 1, 1, "RGB1", 3, 0, 0x92, 47, 48, 0, 22},
    {61, "", 1, 1, 1, 1, "000R", 0, 1, 0x18, 8, 61, 1, kNoRT},
    {62, "", 2, 1, 1, 1, "000R", 0, 1, 0x18, 61, 62, 9, kNoRT},
    {73, "B5G6B5", 2, 1, 1, 1, "BGR1", 3, 0, 0x1A, 53, 75, 0, kNoRT},
    {74, "BGR5A1", 2, 1, 1, 1, "BGRA", 3, 1, 0x1A, 54, 75, 0, kNoRT},
    {75, "BGRA4", 2, 1, 1, 1, "BGRA", 3, 1, 0x1A, 55, 75, 2, kNoRT},
    {76, "BGR10A2", 4, 1, 1, 1, "BGRA", 3, 1, 0x1A, 56, 76, 0, kNoRT},
    {77, "BGR10A2", 4, 1, 1, 1, "BGRA", 3, 1, 0x52, 57, 77, 0, kNoRT},
    {78, "BGR10A2XR", 4, 1, 1, 1, "BGRA", 3, 1, 0x1E, 0, 78, 0, kNoRT},
    {79, "BGR10A2XR", 4, 1, 1, 1, "BGRA", 3, 1, 0x1A, 0, 79, 0, kNoRT},
    {80, "BGR10XR", 4, 1, 1, 1, "BGR1", 3, 0, 0x1E, 0, 82, 0, kNoRT},
    {81, "BGR10XR", 4, 1, 1, 1, "BGR1", 3, 0, 0x1A, 0, 83, 0, 27},
    {82, "BGRA10XR", 8, 1, 1, 1, "BGRA", 3, 1, 0x1E, 0, 82, 0, kNoRT},
    {83, "BGRA10XR", 8, 1, 1, 1, "BGRA", 3, 1, 0x1A, 0, 83, 0, 26},
    {84, "", 4, 1, 1, 1, "ARGB", 3, 1, 0x1C, 4, 84, 5, kNoRT},
    {85, "", 4, 1, 1, 1, "ARGB", 3, 1, 0x18, 8, 85, 5, kNoRT},
    {86, "", 16, 1, 1, 1, "ARGB", 3, 1, 0xA0, 52, 86, 6, kNoRT},
    {87, "D16 UInt", 2, 1, 1, 1, "RGBA", 1, 0, 0x142, 0, 0, 0, kNoRT},
    {88, "D24 UInt", 3, 1, 1, 1, "RGBA", 1, 0, 0x142, 0, 0, 0, kNoRT},
    {89, "D24 UInt S8 UInt", 4, 1, 1, 1, "RGBA", 2, 0, 0x342, 0, 0, 0, kNoRT},
    {90, "D32 SFloat", 4, 1, 1, 1, "RGBA", 1, 0, 0x182, 0, 0, 0, kNoRT},
    {91, "D32 SFloat S8 UInt", 8, 1, 1, 1, "RGBA", 2, 0, 0x382, 0, 0, 0, kNoRT},
    {92, "S8 UInt", 1, 1, 1, 1, "RGBA", 1, 0, 0x242, 0, 0, 0, kNoRT},
    {93, "DXT1", 8, 4, 4, 1, "RGB1", 3, 0, 0x1D, 4, 97, 10, kNoRT},
    {94, "DXT1", 8, 4, 4, 1, "RGB1", 3, 0, 0x19, 8, 98, 10, kNoRT},
    {95, "DXT3", 16, 4, 4, 1, "RGBA", 3, 1, 0x1D, 4, 95, 11, kNoRT},
    {96, "DXT3", 16, 4, 4, 1, "RGBA", 3, 1, 0x19, 8, 96, 11, kNoRT},
    {97, "DXT5", 16, 4, 4, 1, "RGBA", 3, 1, 0x1D, 4, 97, 12, kNoRT},
    {98, "DXT5", 16, 4, 4, 1, "RGBA", 3, 1, 0x19, 8, 98, 12, kNoRT},
    {99, "BC4", 8, 4, 4, 1, "R001", 1, 0, 0x19, 5, 0, 26, kNoRT},
    {100, "BC4", 8, 4, 4, 1, "R001", 1, 0, 0x29, 10, 0, 0, kNoRT},
    {101, "BC5", 16, 4, 4, 1, "RG01", 2, 0, 0x19, 6, 0, 27, kNoRT},
    {102, "BC5", 16, 4, 4, 1, "RG01", 2, 0, 0x29, 10, 0, 0, kNoRT},
    {103, "BC6H", 16, 4, 4, 1, "RGB1", 3, 0, 0x91, 48, 0, 24, kNoRT},
    {104, "BC6H", 16, 4, 4, 1, "RGB1", 3, 0, 0xA1, 48, 0, 0, kNoRT},
    {105, "BC7", 16, 4, 4, 1, "RGBA", 3, 1, 0x1D, 4, 105, 25, kNoRT},
    {106, "BC7", 16, 4, 4, 1, "RGBA", 3, 1, 0x19, 8, 106, 25, kNoRT},
    {107, "PVRTC 2BPP", 32, 16, 8, 1, "RGB1", 3, 0, 0x41D, 4, 111, 30, kNoRT},
    {108, "PVRTC 2BPP", 32, 16, 8, 1, "RGB1", 3, 0, 0x419, 8, 112, 30, kNoRT},
    {109, "PVRTC 4BPP", 32, 8, 8, 1, "RGB1", 3, 0, 0x41D, 4, 113, 32, kNoRT},
    {110, "PVRTC 4BPP", 32, 8, 8, 1, "RGB1", 3, 0, 0x419, 8, 114, 32, kNoRT},
    {111, "PVRTC 2BPP", 32, 16, 8, 1, "RGBA", 3, 1, 0x41D, 4, 111, 31, kNoRT},
    {112, "PVRTC 2BPP", 32, 16, 8, 1, "RGBA", 3, 1, 0x419, 8, 112, 31, kNoRT},
    {113, "PVRTC 4BPP", 32, 8, 8, 1, "RGBA", 3, 1, 0x41D, 4, 113, 33, kNoRT},
    {114, "PVRTC 4BPP", 32, 8, 8, 1, "RGBA", 3, 1, 0x419, 8, 114, 33, kNoRT},
    {115, "ATC", 8, 4, 4, 1, "RGB1", 3, 0, 0x19, 8, 116, 35, kNoRT},
    {116, "ATC", 16, 4, 4, 1, "RGBA", 3, 1, 0x19, 8, 116, 36, kNoRT},
    {117, "ETC", 8, 4, 4, 1, "RGB1", 3, 0, 0x419, 8, 123, 34, kNoRT},
    {118, "ETC2", 8, 4, 4, 1, "RGB1", 3, 0, 0x41D, 4, 122, 45, kNoRT},
    {119, "ETC2", 8, 4, 4, 1, "RGB1", 3, 0, 0x419, 8, 123, 45, kNoRT},
    {120, "ETC2 punchthrough", 8, 4, 4, 1, "RGBA", 3, 1, 0x41D, 4, 122, 46, kNoRT},
    {121, "ETC2 punchthrough", 8, 4, 4, 1, "RGBA", 3, 1, 0x419, 8, 123, 46, kNoRT},
    {122, "ETC2", 16, 4, 4, 1, "RGBA", 3, 1, 0x41D, 4, 122, 47, kNoRT},
    {123, "ETC2", 16, 4, 4, 1, "RGBA", 3, 1, 0x419, 8, 123, 47, kNoRT},
    {124, "EAC", 8, 4, 4, 1, "R001", 1, 0, 0x419, 5, 0, 41, kNoRT},
    {125, "EAC", 8, 4, 4, 1, "R001", 1, 0, 0x429, 10, 0, 42, kNoRT},
    {126, "EAC", 16, 4, 4, 1, "RG01", 2, 0, 0x419, 6, 0, 43, kNoRT},
    {127, "EAC", 16, 4, 4, 1, "RG01", 2, 0, 0x429, 10, 0, 44, kNoRT},
    {140, "YUV", 2, 2, 2, 2, "0001", 3, 0, 0x0, 0, 0, 21, kNoRT},
    {141, "RGBA4", 2, 1, 1, 1, "RGBA", 3, 1, 0x1A, 55, 141, 13, 7},
    {142, "RGBA4", 2, 1, 1, 1, "RGBA", 3, 1, 0x1A, 55, 142, 13, 9},
    {143, "RGBA4", 2, 1, 1, 1, "RGBA", 3, 1, 0x11A, 55, 0, 13, 1},
    {144, "RGBA4", 2, 1, 1, 1, "RGBA", 3, 1, 0x11A, 55, 0, 13, 3},
    {145, "Video", 2, 2, 2, 2, "0001", 3, 0, 0x0, 0, 0, 0, 21},
};

// Runs parallel to kASTCEdges: entry i of both describes the same block size.
const char* const kASTCNames[6] = {"ASTC4X4", "ASTC5X5", "ASTC6X6", "ASTC8X8", "ASTC10X10", "ASTC12X12"};
const int kASTCEdges[6] = {4, 5, 6, 8, 10, 12};

FormatTable::FormatTable()
{
    for (int g = 0; g < 13; ++g)
    {
        const RegularGroup& group = kRegularGroups[g];
        // The group's 4-channel format, 4 for g = 0 and 8 for g = 1. It is the fallback of
        // narrower formats and also the alpha format of all four rows.
        const uint32_t rgba = 1 + 4 * g + 3;
        for (int channels = 1; channels <= 4; ++channels)
        {
            const uint32_t fallback = channels == 4 ? group.rgbaFallback : (group.fallsBackToRGBA ? rgba : 0);
            // For g = 5 and three channels this fills row 23: 6 bytes, swizzle RGB1, three colour
            // components and no alpha.
            SetRow(rows[1 + 4 * g + channels - 1], channels * group.componentBytes, 1, 1, 1,
                   kChannelSwizzles[channels - 1], std::min(channels, 3), channels == 4 ? 1 : 0, group.flags,
                   fallback, rgba, kNone, kNoRT, "");
        }
    }
    // Must follow the loop above, as SetRow resets both fields to none.
    for (const Override& o : kRegularOverrides)
    {
        rows[o.format].textureFormat = o.tf;
        rows[o.format].renderTextureFormat = o.rt;
    }
    // Formats 63 to 72 are BGR and BGRA pairs that take the flags of the first five groups. Each
    // falls back to the same layout in RGB order: for g = 1, rows 65 and 66 fall back to 7 and 8.
    for (int g = 0; g < 5; ++g)
    {
        const int bgr = 63 + 2 * g;
        const uint32_t flags = kRegularGroups[g].flags;
        SetRow(rows[bgr], 3, 1, 1, 1, "BGR1", 3, 0, flags, 1 + 4 * g + 2, bgr + 1, kNone, kNoRT, "");
        SetRow(rows[bgr + 1], 4, 1, 1, 1, "BGRA", 3, 1, flags, 1 + 4 * g + 3, bgr + 1, kNone, kNoRT, "");
    }
    // Set after the loop for the same reason as the overrides: SetRow has just cleared them.
    rows[63].textureFormat = rows[65].textureFormat = 8;
    rows[64].textureFormat = rows[66].textureFormat = 14;
    rows[64].renderTextureFormat = rows[66].renderTextureFormat = 20;
    for (const Row& r : kRows)
        SetRow(rows[r.format], r.bytes, r.bw, r.bh, r.bd, r.swizzle, r.color, r.alpha, r.flags, r.fallback,
               r.alphaFormat, r.tf, r.rt, r.name);
    // Each block size takes two neighbouring rows with the same texture format but different flags
    // and fallbacks. For i = 3, the 8x8 blocks, these are rows 134 and 135 with texture format 51.
    for (int i = 0; i < 6; ++i)
    {
        const int edge = kASTCEdges[i];
        const uint32_t tf = 48 + i;
        SetRow(rows[128 + 2 * i], 16, edge, edge, 1, "RGBA", 3, 1, 0x1D, 4, 128 + 2 * i, tf, kNoRT, kASTCNames[i]);
        SetRow(rows[129 + 2 * i], 16, edge, edge, 1, "RGBA", 3, 1, 0x19, 8, 129 + 2 * i, tf, kNoRT, kASTCNames[i]);
    }
}

// Kept inside a function so that the first query builds the table, even one made while other
// files' static objects are still being constructed.
const FormatTable& Table()
{
    static const FormatTable table; // thread-safe one-time build
    return table;
}

// Numbers outside the table give 0, the value that also ends a chain, so a caller can follow
// fallbacks until it sees 0. Format 100 leads to 10, then 12, then 0.
int32_t FallbackOfFormat(int32_t format)
{
    if (format <= 0 || format >= kGfxFormatCount)
        return 0;
    return static_cast<int32_t>(Table().rows[format].fallbackFormat);
}

// The device layer walks fallback chains through this table, registered at
// start-up wherever this file is linked.
struct RegisterFallback
{
    RegisterFallback() { RegisterGfxFormatFallbacks(); }
} s_RegisterFallback;

// An average by integer division, exact only when the components are equally wide. Format 60 has 4
// bytes for three components and gives 1. Rows without components give 0 and avoid a division by
// zero.
int BytesPerComponent(const GfxFormatDesc& d)
{
    const int components = d.colorComponents + d.alphaComponents;
    return components == 0 ? 0 : d.blockSize / components;
}

// Multiplies before dividing to keep fractions of a byte: 2 bytes over four components give 4
// bits, where the byte version gives 0.
int BitsPerComponent(const GfxFormatDesc& d)
{
    const int components = d.colorComponents + d.alphaComponents;
    return components == 0 ? 0 : d.blockSize * 8 / components;
}

// The constants zero and one give '\0', which the name builder takes as nothing to add. The lookup
// relies on the four channel codes being 0 to 3 in this order.
char SwizzleLetter(uint32_t s)
{
    static const char kLetters[4] = {'R', 'G', 'B', 'A'};
    return s < 4 ? kLetters[s] : '\0';
}
} // namespace

void RegisterGfxFormatFallbacks() { SetGraphicsFormatFallbackFunction(&FallbackOfFormat); }

// Indexes without a range test, unlike FallbackOfFormat, so format must lie below kGfxFormatCount.
// The queries below that go through here share this precondition.
const GfxFormatDesc& GetGfxFormatDesc(GraphicsFormat format) { return Table().rows[format]; }
int GetColorComponentCount(GraphicsFormat format) { return GetGfxFormatDesc(format).colorComponents; }
int GetAlphaComponentCount(GraphicsFormat format) { return GetGfxFormatDesc(format).alphaComponents; }
bool IsCompressedFormat(GraphicsFormat format) { return (GetGfxFormatDesc(format).flags & kFormatFlagCompressed) != 0; }
bool IsAlphaOnlyFormat(GraphicsFormat format)
{
    const GfxFormatDesc& d = GetGfxFormatDesc(format);
    return d.alphaComponents == 1 && d.colorComponents == 0;
}
bool IsDepthFormat(GraphicsFormat format) { return (GetGfxFormatDesc(format).flags & kFormatFlagDepth) != 0; }
bool IsStencilFormat(GraphicsFormat format) { return (GetGfxFormatDesc(format).flags & kFormatFlagStencil) != 0; }
bool IsFloatFormat(GraphicsFormat format) { return (GetGfxFormatDesc(format).flags & kFormatFlagFloat) != 0; }
// Needs the float flag as well as the width, since an integer format can have 4 bytes per
// component too. Format 52 has 16 / (3 + 1) = 4 bytes.
bool IsFloat32Format(GraphicsFormat format)
{
    return IsFloatFormat(format) && BytesPerComponent(GetGfxFormatDesc(format)) == 4;
}
bool IsHalfFormat(GraphicsFormat format)
{
    return IsFloatFormat(format) && BytesPerComponent(GetGfxFormatDesc(format)) == 2;
}
// The integer flag wins: a format that carries both it and the normalized flag counts as
// unnormalized.
bool IsUnnormalizedFormat(GraphicsFormat format)
{
    const uint32_t flags = GetGfxFormatDesc(format).flags;
    return (flags & kFormatFlagNormalized) == 0 || (flags & kFormatFlagInteger) != 0;
}
bool IsSRGBFormat(GraphicsFormat format) { return (GetGfxFormatDesc(format).flags & kFormatFlagSRGB) != 0; }
int GetBlockSize(GraphicsFormat format) { return GetGfxFormatDesc(format).blockSize; }
// The smallest side an image of this format may have, taken as the longest side of the block: a
// flagged 16x8 block gives 16. Formats without the flag have no minimum beyond 1.
int GetFormatMinimumSize(GraphicsFormat format)
{
    const GfxFormatDesc& d = GetGfxFormatDesc(format);
    if ((d.flags & kFormatFlagBlockMinimum) == 0)
        return 1;
    return std::max({d.blockWidth, d.blockHeight, d.blockDepth});
}
TextureFormat GfxFormatToTextureFormat(GraphicsFormat format)
{
    return static_cast<TextureFormat>(GetGfxFormatDesc(format).textureFormat);
}
GraphicsFormat GetGfxFormatFallback(GraphicsFormat format) { return FallbackOfFormat(format); }

// Bytes of one image under one of three rules, chosen by the format's flags. Arithmetic is in 64
// bits, so large sides don't overflow, and a side below 1 gives 0.
uint64_t ComputeFormatImageSize(int width, int height, GraphicsFormat format)
{
    if (width < 1 || height < 1)
        return 0;
    const GfxFormatDesc& d = GetGfxFormatDesc(format);
    const uint64_t w = static_cast<uint64_t>(width);
    const uint64_t h = static_cast<uint64_t>(height);
    if ((d.flags & kFormatFlagBlockMinimum) != 0)
    {
        // Flagged formats are sized by bits per pixel, with each side raised to at least one block
        // but not rounded to whole blocks. An 8-byte 4x4 block has 4 bits per pixel, so 5x5 takes
        // 100 bits, or 13 bytes. A 32-byte 16x8 block has 2 bits, so 4x4 counts as 16x8 and takes
        // 32 bytes.
        const uint64_t bits = (d.blockSize * 8u / d.blockWidth) / d.blockHeight;
        return (bits * std::max<uint64_t>(w, d.blockWidth) * std::max<uint64_t>(h, d.blockHeight) + 7) / 8;
    }
    // Other compressed formats round up to whole blocks: 5x5 pixels in 8-byte 4x4 blocks take 2 *
    // 2 * 8 = 32 bytes.
    if ((d.flags & kFormatFlagCompressed) != 0)
        return ((w + d.blockWidth - 1) / d.blockWidth) * ((h + d.blockHeight - 1) / d.blockHeight) * d.blockSize;
    return w * h * d.blockSize;
}

// Slices are simply repeated; the block depth plays no part.
uint64_t ComputeFormatVolumeSize(int width, int height, int depth, GraphicsFormat format)
{
    return depth < 1 ? 0 : ComputeFormatImageSize(width, height, format) * static_cast<uint64_t>(depth);
}

// Builds a name in up to three parts: the channels, the width or codec name, and the number type.
// An alpha-only format of one byte starts as Alpha8, and a plain one-channel format of one byte as
// R8, because the constant channels of its swizzle add no letters.
core::string GetFormatDescriptiveName(GraphicsFormat format)
{
    if (format == kGfxFormatNone)
        return core::string("None");
    if (format == kGfxFormatYUV || format == kGfxFormatVideo)
        return core::string("YUV");
    const GfxFormatDesc& d = GetGfxFormatDesc(format);
    core::string name;
    // Packed formats use the name from the table, since their components can differ in width and
    // no single bit count would fit.
    if ((d.flags & kFormatFlagPacked) != 0)
        name += d.name;
    else if (IsAlphaOnlyFormat(format))
        name += "Alpha";
    else
    {
        for (uint32_t s : d.swizzle)
            if (char c = SwizzleLetter(s))
                name += c;
    }
    if ((d.flags & kFormatFlagCompressed) != 0)
    {
        name += " Compressed ";
        name += d.name;
    }
    else if ((d.flags & kFormatFlagPacked) == 0)
    {
        char bits[16];
        snprintf(bits, sizeof(bits), "%d", BitsPerComponent(d));
        name += bits;
    }
    // Depth and stencil names in the table already state their number types, as in "D24 UInt S8
    // UInt", so a suffix would repeat them.
    if ((d.flags & (kFormatFlagDepth | kFormatFlagStencil)) != 0)
        return name;
    const uint32_t f = d.flags;
    const bool isUnsigned = (f & kFormatFlagUnsigned) != 0;
    const bool isSigned = (f & kFormatFlagSigned) != 0;
    // The first match wins, so the order counts: an sRGB format is named sRGB even if it is also
    // unsigned and normalized, and the integer names are left for what is neither float nor
    // normalized.
    if (f & kFormatFlagSRGB)
        name += " sRGB";
    else if ((f & kFormatFlagFloat) && isUnsigned)
        name += " UFloat";
    else if ((f & kFormatFlagFloat) && isSigned)
        name += " SFloat";
    else if ((f & kFormatFlagNormalized) && isUnsigned)
        name += " UNorm";
    else if ((f & kFormatFlagNormalized) && isSigned)
        name += " SNorm";
    else if (IsUnnormalizedFormat(format) && isUnsigned)
        name += " UInt";
    else if (IsUnnormalizedFormat(format) && isSigned)
        name += " SInt";
    return name;
}

void WarnFormatNotSupported(GraphicsFormat format)
{
    // The temporary string lives until the end of the whole statement, so its c_str() stays valid
    // during the call.
    ConsolePrint("WARNING: %s format is not supported, decompressing texture\n",
                 GetFormatDescriptiveName(format).c_str());
}

MultisampleRenderUsage GetMultisampleRenderUsage(int index)
{
    static const MultisampleRenderUsage kUsages[4] = {{4, 1}, {5, 2}, {6, 4}, {7, 8}};
    // The mask wraps the index into the four entries, so 5 reads entry 1 and no index can leave
    // the array.
    return kUsages[index & 3];
}

// These are the render texture formats that rows 143 and 144 of the table carry.
bool IsDepthRenderTextureFormat(RenderTextureFormat format) { return format == 1 || format == 3; }

bool IsHDRRenderTextureFormat(RenderTextureFormat format)
{
    switch (format)
    {
        // The codes given in the table to formats 45, 46, 48, 49, 50, 52 and 60. The list is
        // separate from the table, so a change to those rows has to be repeated here.
        case 2: case 11: case 12: case 13: case 14: case 15: case 22: return true;
        default: return false;
    }
}
