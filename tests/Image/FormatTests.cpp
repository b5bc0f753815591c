// Device and stored pixel formats: the description table, size rules,
// classifications and descriptive names.

#include <initializer_list>
#include <utility>

#include <gtest/gtest.h>

#include "Runtime/Containers/String.h"
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/Graphics/Image/GraphicsFormat.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "tests/Support/LogCapture.h"

// Pins the two format numberings and the rules that connect them: device formats, written here as
// plain row numbers, and stored texture formats, mostly written as kTexFormat constants. The
// expected values are literals, so renumbering a row or changing a size rule fails here. Most
// tests loop over a case table or a number range and go on after a failure, naming the format
// concerned. The size tests cover both the bit-rate byte counts and the whole-block counts, which
// differ for some block formats.
TEST(GraphicsFormat, DescriptiveNamesOfEveryNamedRow)
{
    // Names are not unique keys: 55, 141 and 142 share one, as do 140 and 145. The last rows
    // sample the regular groups, where four successive numbers go from one channel to four.
    struct Case
    {
        int format;
        const char* name;
    } cases[] = {
        {0, "None"},
        {53, "R5G6B5 UNorm"},
        {54, "RGB5A1 UNorm"},
        {55, "RGBA4 UNorm"},
        {56, "RGB10A2 UNorm"},
        {57, "RGB10A2 UInt"},
        {58, "RGB10A2 SInt"},
        {59, "RGB9E5 UFloat"},
        {60, "RG11B10 UFloat"},
        {61, "Alpha8 UNorm"},
        {62, "Alpha16 UNorm"},
        {73, "B5G6B5 UNorm"},
        {74, "BGR5A1 UNorm"},
        {75, "BGRA4 UNorm"},
        {76, "BGR10A2 UNorm"},
        {77, "BGR10A2 UInt"},
        {78, "BGR10A2XR sRGB"},
        {79, "BGR10A2XR UNorm"},
        {80, "BGR10XR sRGB"},
        {81, "BGR10XR UNorm"},
        {82, "BGRA10XR sRGB"},
        {83, "BGRA10XR UNorm"},
        {84, "ARGB8 sRGB"},
        {85, "ARGB8 UNorm"},
        {86, "ARGB32 SFloat"},
        {87, "D16 UInt"},
        {88, "D24 UInt"},
        {89, "D24 UInt S8 UInt"},
        {90, "D32 SFloat"},
        {91, "D32 SFloat S8 UInt"},
        {92, "S8 UInt"},
        {93, "RGB Compressed DXT1 sRGB"},
        {94, "RGB Compressed DXT1 UNorm"},
        {95, "RGBA Compressed DXT3 sRGB"},
        {96, "RGBA Compressed DXT3 UNorm"},
        {97, "RGBA Compressed DXT5 sRGB"},
        {98, "RGBA Compressed DXT5 UNorm"},
        {99, "R Compressed BC4 UNorm"},
        {100, "R Compressed BC4 SNorm"},
        {101, "RG Compressed BC5 UNorm"},
        {102, "RG Compressed BC5 SNorm"},
        {103, "RGB Compressed BC6H UFloat"},
        {104, "RGB Compressed BC6H SFloat"},
        {105, "RGBA Compressed BC7 sRGB"},
        {106, "RGBA Compressed BC7 UNorm"},
        {107, "RGB Compressed PVRTC 2BPP sRGB"},
        {108, "RGB Compressed PVRTC 2BPP UNorm"},
        {109, "RGB Compressed PVRTC 4BPP sRGB"},
        {110, "RGB Compressed PVRTC 4BPP UNorm"},
        {111, "RGBA Compressed PVRTC 2BPP sRGB"},
        {112, "RGBA Compressed PVRTC 2BPP UNorm"},
        {113, "RGBA Compressed PVRTC 4BPP sRGB"},
        {114, "RGBA Compressed PVRTC 4BPP UNorm"},
        {115, "RGB Compressed ATC UNorm"},
        {116, "RGBA Compressed ATC UNorm"},
        {117, "RGB Compressed ETC UNorm"},
        {118, "RGB Compressed ETC2 sRGB"},
        {119, "RGB Compressed ETC2 UNorm"},
        {120, "RGBA Compressed ETC2 punchthrough sRGB"},
        {121, "RGBA Compressed ETC2 punchthrough UNorm"},
        {122, "RGBA Compressed ETC2 sRGB"},
        {123, "RGBA Compressed ETC2 UNorm"},
        {124, "R Compressed EAC UNorm"},
        {125, "R Compressed EAC SNorm"},
        {126, "RG Compressed EAC UNorm"},
        {127, "RG Compressed EAC SNorm"},
        {128, "RGBA Compressed ASTC4X4 sRGB"},
        {129, "RGBA Compressed ASTC4X4 UNorm"},
        {130, "RGBA Compressed ASTC5X5 sRGB"},
        {131, "RGBA Compressed ASTC5X5 UNorm"},
        {132, "RGBA Compressed ASTC6X6 sRGB"},
        {133, "RGBA Compressed ASTC6X6 UNorm"},
        {134, "RGBA Compressed ASTC8X8 sRGB"},
        {135, "RGBA Compressed ASTC8X8 UNorm"},
        {136, "RGBA Compressed ASTC10X10 sRGB"},
        {137, "RGBA Compressed ASTC10X10 UNorm"},
        {138, "RGBA Compressed ASTC12X12 sRGB"},
        {139, "RGBA Compressed ASTC12X12 UNorm"},
        {140, "YUV"},
        {141, "RGBA4 UNorm"},
        {142, "RGBA4 UNorm"},
        {143, "RGBA4"},
        {144, "RGBA4"},
        {145, "YUV"},
        {1, "R8 sRGB"}, {4, "RGBA8 sRGB"}, {8, "RGBA8 UNorm"}, {10, "RG8 SNorm"}, {16, "RGBA8 UInt"},
        {17, "R8 SInt"}, {22, "RG16 UNorm"}, {40, "RGBA32 UInt"}, {44, "RGBA32 SInt"}, {45, "R16 SFloat"},
        {52, "RGBA32 SFloat"}, {63, "BGR8 sRGB"}, {66, "BGRA8 UNorm"}, {72, "BGRA8 SInt"},
    };
    // The string comparison is needed because EXPECT_EQ on two char pointers would compare
    // addresses.
    for (const Case& c : cases)
        EXPECT_STREQ(c.name, GetFormatDescriptiveName(c.format).c_str()) << c.format;
}

TEST(GraphicsFormat, RegularRowsFollowTheirGroups)
{
    // Row 22 is RG16 UNorm, so 21 is its one-channel neighbour: 2 bytes a pixel, with the
    // four-channel row 24 as both fallback and alpha format.
    const GfxFormatDesc& r16 = GetGfxFormatDesc(21);
    EXPECT_EQ(2, r16.blockSize);
    EXPECT_EQ(24u, r16.fallbackFormat);
    EXPECT_EQ(24u, r16.alphaFormat);
    // Four half channels take 8 bytes. The fallback keeps the channel count and widens to 32-bit
    // floats, row 52.
    const GfxFormatDesc& rgbaHalf = GetGfxFormatDesc(48);
    EXPECT_EQ(8, rgbaHalf.blockSize);
    EXPECT_EQ(52u, rgbaHalf.fallbackFormat);
    EXPECT_EQ(17u, rgbaHalf.textureFormat);
    EXPECT_EQ(2u, rgbaHalf.renderTextureFormat);
    EXPECT_EQ(0u, GetGfxFormatDesc(38).fallbackFormat); // 32-bit integers end their chain
    // Two-channel formats read the missing blue as zero and the missing alpha as one.
    const GfxFormatDesc& rg8 = GetGfxFormatDesc(6);
    EXPECT_EQ(kFormatSwizzleZero, rg8.swizzle[2]);
    EXPECT_EQ(kFormatSwizzleOne, rg8.swizzle[3]);
    EXPECT_EQ(62u, rg8.textureFormat);
    // BGR rows come in pairs, without and with alpha. The fallback 15 is the row with the same
    // three channels in RGB order, just before RGBA8 UInt at 16; the alpha format is the other
    // half of the pair.
    const GfxFormatDesc& bgr = GetGfxFormatDesc(69);
    EXPECT_EQ(15u, bgr.fallbackFormat);
    EXPECT_EQ(70u, bgr.alphaFormat);
    EXPECT_EQ(kRenderTextureFormatNone, GetGfxFormatDesc(3).renderTextureFormat);
    EXPECT_EQ(20u, GetGfxFormatDesc(64).renderTextureFormat);
    EXPECT_EQ(10, GetGfxFormatDesc(136).blockWidth);
}

TEST(GraphicsFormat, Classifications)
{
    EXPECT_TRUE(IsAlphaOnlyFormat(61));
    EXPECT_FALSE(IsAlphaOnlyFormat(8));
    EXPECT_TRUE(IsFloat32Format(52));
    EXPECT_FALSE(IsFloat32Format(48));
    EXPECT_TRUE(IsHalfFormat(48));
    // Unnormalized takes in floats (52) as well as integers (16); only formats such as UNorm 8 are
    // excluded.
    EXPECT_TRUE(IsUnnormalizedFormat(52));
    EXPECT_TRUE(IsUnnormalizedFormat(16));
    EXPECT_FALSE(IsUnnormalizedFormat(8));
    // Row 143 is named RGBA4 yet counts as depth, so the descriptive name cannot be used to detect
    // depth formats.
    EXPECT_TRUE(IsDepthFormat(143));
    EXPECT_TRUE(IsStencilFormat(89));
    EXPECT_TRUE(IsCompressedFormat(117));
    // This is the smallest side in pixels, not a byte count. ATC (115) reports 1 although its
    // image size is counted in whole blocks.
    EXPECT_EQ(16, GetFormatMinimumSize(107));
    EXPECT_EQ(4, GetFormatMinimumSize(117));
    EXPECT_EQ(1, GetFormatMinimumSize(115));
    EXPECT_EQ(34, GfxFormatToTextureFormat(117));
    // The argument is not the sample count: 2 maps to 4 samples.
    const MultisampleRenderUsage usage = GetMultisampleRenderUsage(2);
    EXPECT_EQ(6, usage.usageBit);
    EXPECT_EQ(4, usage.samples);
    // Render texture formats have a numbering of their own: 3 is a depth format here, while device
    // row 3 is a three-channel colour format.
    EXPECT_TRUE(IsDepthRenderTextureFormat(3));
    EXPECT_TRUE(IsHDRRenderTextureFormat(22));
    EXPECT_FALSE(IsHDRRenderTextureFormat(0));
}

TEST(GraphicsFormat, ImageSizes)
{
    // Two rules meet here. Bit-rate formats round pixels x bits / 8 up: 5x5 at 4 bits is 12.5, so
    // 13. ATC and ASTC count whole blocks: 5x5 in format 115 is 2x2 blocks of 8 bytes, 32. PVRTC
    // is first raised to its minimum size, so 8x8 at 2 bits takes 32 bytes, not 16. A zero side
    // gives 0.
    struct Case
    {
        int width, height, format;
        uint64_t size;
    } cases[] = {
        {8, 8, 108, 32}, {8, 8, 110, 32}, {5, 5, 119, 13}, {5, 5, 115, 32}, {3, 3, 8, 36},
        {1, 1, 107, 32}, {0, 4, 8, 0}, {7, 7, 131, 64}, {4, 4, 123, 16},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.size, ComputeFormatImageSize(c.width, c.height, c.format)) << c.width << "x" << c.height << " " << c.format;
    // A volume is its slice size times its depth: 36 bytes x 3.
    EXPECT_EQ(36u * 3, ComputeFormatVolumeSize(3, 3, 3, 8));
}

TEST(GraphicsFormat, FallbackChainsReachTheDeviceLayer)
{
    // The table registers itself as the fallback source of the caps queries.
    EXPECT_EQ(8, GetGfxFormatFallback(117));
    EXPECT_EQ(52, GetGfxFormatFallback(48));
    // RGBA8 UNorm has no fallback; 0, the None format, ends the chain.
    EXPECT_EQ(0, GetGfxFormatFallback(8));
}

TEST(GraphicsFormat, DecompressionWarning)
{
    // The capture must be in place before the warning is issued.
    LogCapture::Scope capture;
    WarnFormatNotSupported(110);
    // Stops the test if nothing was logged, since the next check reads entry 0.
    ASSERT_EQ(1u, LogCapture::Console().size());
    EXPECT_EQ("WARNING: RGB Compressed PVRTC 4BPP UNorm format is not supported, decompressing texture\n",
              LogCapture::Console()[0]);
}

TEST(TextureFormat, StoredImageSizes)
{
    // Crunched data has no size that follows from its dimensions, so it reports 0. The bit-rate
    // formats give 50 bytes for 10x10 PVRTC at 4 bits and 13 for 5x5 ETC, while DXT and ASTC round
    // up to blocks: 13x13 in 12x12 blocks is 2x2 x 16 = 64. A 2x2 ETC2 RGBA8 image is raised to
    // one full block of 16 bytes.
    struct Case
    {
        int width, height, format;
        uint64_t size;
    } cases[] = {
        {1, 1, kTexFormatDXT1, 8}, {5, 5, kTexFormatDXT5, 64}, {7, 7, kTexFormatASTC_RGB_5x5, 64},
        {1, 1, kTexFormatPVRTC_RGB2, 32}, {1, 1, kTexFormatPVRTC_RGBA4, 32}, {5, 5, kTexFormatETC_RGB4, 13},
        {2, 2, kTexFormatETC2_RGBA8, 16}, {0, 16, kTexFormatRGBA32, 0}, {64, 64, kTexFormatDXT1Crunched, 0},
        {3, 2, kTexFormatRGB24, 18}, {13, 13, kTexFormatASTC_RGBA_12x12, 64}, {10, 10, kTexFormatPVRTC_RGB4, 50},
        {6, 6, kTexFormatEAC_RG, 36}, {2, 3, kTexFormatRGBFloat, 72},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.size, CalculateImageSize(c.width, c.height, c.format)) << c.width << "x" << c.height << " " << c.format;
    // 4x4, 2x2 and 1x1 at 4 bytes a pixel: 64 + 16 + 4.
    EXPECT_EQ(84u, CalculateMipMapChainSize(4, 4, kTexFormatRGBA32, 3));
    // Sides stop shrinking at 1, so levels requested past the last one still count 4 bytes each.
    EXPECT_EQ(12u, CalculateMipMapChainSize(1, 1, kTexFormatRGBA32, 3));
    EXPECT_EQ(0u, CalculateMipMapChainSize(0, 4, kTexFormatRGBA32, 3));
    EXPECT_EQ(0u, CalculateMipMapChainSize(4, 4, kTexFormatRGBA32, 0));
    // Level 2 of 8x8 is 2x2, 16 bytes for that level alone.
    EXPECT_EQ(16u, CalculateMipLevelSize(8, 8, kTexFormatRGBA32, 2));
    // Seven levels down to 1x1 hold 5461 pixels of 4 bytes.
    EXPECT_EQ(21844u, CalculateFullMipMapChainSize(64, 64, kTexFormatRGBA32));
}

// 2^14 x 2^14 x 2^4 is exactly 2^32, which 32-bit arithmetic would wrap to 0. Both size functions
// must therefore widen before they multiply.
TEST(TextureFormat, ImageSizesBeyondThirtyTwoBits)
{
    EXPECT_EQ(16384ull * 16384 * 16, CalculateImageSize(16384, 16384, kTexFormatRGBAFloat));
    EXPECT_EQ(16384ull * 16384 * 16, ComputeFormatImageSize(16384, 16384, 52));
}

// The largest side decides: the count is the number of halvings down to 1, plus one. 300 goes 150,
// 75, 37, 18, 9, 4, 2, 1, which makes 9 levels, and 100 makes 7. An empty image has none.
TEST(TextureFormat, MipCounts)
{
    EXPECT_EQ(1, CalculateMipMapCount(1, 1, 1));
    EXPECT_EQ(9, CalculateMipMapCount(256, 128, 1));
    EXPECT_EQ(9, CalculateMipMapCount(300, 1, 1));
    EXPECT_EQ(0, CalculateMipMapCount(0, 0, 0));
    EXPECT_EQ(7, CalculateMipMapCount(100, 60, 1));
}

TEST(TextureFormat, DeviceFormatsAndBack)
{
    // The flag asks for the sRGB row. Formats without one keep their linear row, as RGB565 does,
    // and R8 stays at 5 although row 1 is named R8 sRGB.
    EXPECT_EQ(118, TextureFormatToGfxFormat(kTexFormatETC_RGB4, true));
    EXPECT_EQ(117, TextureFormatToGfxFormat(kTexFormatETC_RGB4, false));
    EXPECT_EQ(53, TextureFormatToGfxFormat(kTexFormatRGB565, true));
    EXPECT_EQ(5, TextureFormatToGfxFormat(kTexFormatR8, true));
    EXPECT_EQ(94, TextureFormatToGfxFormat(kTexFormatDXT1Crunched, false));
    // Every plain stored format's device row names it back; the crunched and
    // legacy formats borrow the rows of their block formats, ASTC with alpha
    // shares the rows of ASTC without, and ETC's sRGB row is ETC2's.
    for (int f = 1; f < kTexFormatTotalCount; ++f)
    {
        // The validity check also skips the gap from 37 to 40, which has no formats to convert.
        if (!IsValidTextureFormat(f) || IsCrunchedTextureFormat(f) || f == 60 || f == 61)
            continue;
        // The six ASTC formats with alpha lie directly after the six without, so 54 comes back as
        // 48.
        const int expected = f >= kTexFormatASTC_RGBA_4x4 && f <= kTexFormatASTC_RGBA_12x12 ? f - 6 : f;
        EXPECT_EQ(expected, GfxFormatToTextureFormat(TextureFormatToGfxFormat(f, false))) << f;
        if (f != kTexFormatETC_RGB4)
        {
            // This also holds for formats without an sRGB row, because both flag values then lead
            // to the same row.
            EXPECT_EQ(expected, GfxFormatToTextureFormat(TextureFormatToGfxFormat(f, true))) << f;
        }
    }
}

TEST(TextureFormat, Classifications)
{
    EXPECT_FALSE(IsValidTextureFormat(0));
    EXPECT_FALSE(IsValidTextureFormat(38));
    EXPECT_TRUE(IsValidTextureFormat(65));
    // 65 is the last stored format; numbers past the end must answer false, however large.
    EXPECT_FALSE(IsValidTextureFormat(66));
    EXPECT_FALSE(IsValidTextureFormat(1000));
    EXPECT_EQ(4, ComputeRowBytes(1, kTexFormatABGR32));
    EXPECT_EQ(10, ComputeRowBytes(10, kTexFormatGray8));
    // Block formats have no byte size per pixel, so their pixel row size is 0;
    // CalculateBlockRowBytes covers rows of blocks.
    EXPECT_EQ(0, ComputeRowBytes(8, kTexFormatDXT1));
    EXPECT_TRUE(IsCompressedTextureFormat(kTexFormatETC2_RGBA8Crunched));
    // The 3DS formats are not classed as compressed, though they have a minimum size of 8.
    EXPECT_FALSE(IsCompressedTextureFormat(kTexFormatETC_RGB4_3DS));
    EXPECT_TRUE(HasAlphaTextureFormat(kTexFormatETC_RGBA8_3DS));
    EXPECT_FALSE(HasAlphaTextureFormat(kTexFormatRGB24));
    EXPECT_TRUE(IsHDRTextureFormat(kTexFormatBC6H));
    EXPECT_TRUE(IsHalfTextureFormat(kTexFormatRGHalf));
    EXPECT_TRUE(IsFloatTextureFormat(kTexFormatARGBFloat));
    EXPECT_EQ(4, GetTextureFormatBlockWidth(kTexFormatDXT5Crunched));
    // A width of 1 does not mean uncompressed: ASTC and PVRTC report it too.
    EXPECT_EQ(1, GetTextureFormatBlockWidth(kTexFormatASTC_RGB_4x4));
    EXPECT_EQ(1, GetTextureFormatBlockWidth(kTexFormatPVRTC_RGB4));
    EXPECT_EQ(16, GetTextureFormatMinimumSize(kTexFormatPVRTC_RGBA2));
    EXPECT_EQ(8, GetTextureFormatMinimumSize(kTexFormatETC_RGB4_3DS));
    EXPECT_EQ(4, GetTextureFormatMinimumSize(kTexFormatETC_RGB4Crunched));
    // The crunched formats differ here: DXT1 reports 1 where ETC reports 4.
    EXPECT_EQ(1, GetTextureFormatMinimumSize(kTexFormatDXT1Crunched));
}

// Every stored format's classification against the format lists.
TEST(TextureFormat, ClassificationsOfEveryFormat)
{
    // Ranges include both ends, so a single format is written as a pair such as {9, 9}.
    auto in = [](int f, std::initializer_list<std::pair<int, int>> ranges) {
        for (const auto& r : ranges)
            if (f >= r.first && f <= r.second)
                return true;
        return false;
    };
    // The invalid numbers 0 and 37 to 40 are checked as well and must come out false in each
    // classification.
    for (int f = 0; f <= 65; ++f)
    {
        const TextureFormat format = (TextureFormat)f;
        // Adds the format number to any failure in this iteration, since the checks below carry no
        // message of their own.
        SCOPED_TRACE(f);
        EXPECT_EQ(in(f, {{1, 36}, {41, 65}}), IsValidTextureFormat(format));
        EXPECT_EQ(in(f, {{10, 12}, {24, 36}, {41, 59}, {64, 65}}), IsCompressedTextureFormat(format));
        EXPECT_EQ(in(f, {{1, 2}, {4, 6}, {9, 9}, {11, 14}, {17, 17}, {20, 20}, {25, 25}, {29, 29}, {31, 31},
                         {33, 33}, {36, 36}, {46, 47}, {54, 59}, {61, 61}, {65, 65}}),
                  HasAlphaTextureFormat(format));
        EXPECT_EQ(in(f, {{15, 17}}), IsHalfTextureFormat(format));
        EXPECT_EQ(in(f, {{6, 6}, {18, 20}, {23, 23}}), IsFloatTextureFormat(format));
        EXPECT_EQ(in(f, {{6, 6}, {15, 20}, {22, 24}}), IsHDRTextureFormat(format));
        EXPECT_EQ(in(f, {{10, 12}, {24, 29}, {34, 36}, {41, 47}, {64, 65}}) ? 4 : 1, GetTextureFormatBlockWidth(format));
        // The first matching range wins. Formats 28 and 29 appear in the block width list above
        // but not here, so they have 4-wide blocks and a minimum size of 1.
        const int minimum = in(f, {{30, 31}}) ? 16 : in(f, {{32, 33}, {60, 61}}) ? 8
                          : in(f, {{10, 12}, {24, 27}, {34, 36}, {41, 47}, {64, 65}}) ? 4 : 1;
        EXPECT_EQ(minimum, GetTextureFormatMinimumSize(format));
        // A block format has no whole number of bytes per pixel, so callers must treat 0 as a sign
        // to use the size functions.
        if (IsCompressedTextureFormat(format))
            EXPECT_EQ(0, GetBytesPerPixel(format));
    }
}

TEST(TextureFormat, WholeBlockCoverage)
{
    // The bit-rate rules give a 5x5 ETC level 13 bytes where its four blocks
    // need 32; levels at or below one block, and multiples of it, are whole.
    EXPECT_EQ(32u, CalculateBlockCoveredImageSize(5, 5, kTexFormatETC_RGB4));
    EXPECT_EQ(64u, CalculateBlockCoveredImageSize(5, 5, kTexFormatETC2_RGBA8));
    // 10x10 covers 3x3 blocks of 8 bytes, 72, where the bit-rate rule gives 50.
    EXPECT_EQ(72u, CalculateBlockCoveredImageSize(10, 10, kTexFormatPVRTC_RGB4));
    // One pixel still takes 2x2 PVRTC blocks, the same 32 bytes the bit-rate rule reaches through
    // its minimum size.
    EXPECT_EQ(32u, CalculateBlockCoveredImageSize(1, 1, kTexFormatPVRTC_RGB2));
    // Five pixels span two blocks of 8 bytes; for uncompressed formats the result is simply pixels
    // x bytes, as in the RGBA32 check below.
    EXPECT_EQ(16u, CalculateBlockRowBytes(5, kTexFormatETC_RGB4));
    EXPECT_EQ(16u, CalculateBlockRowBytes(4, kTexFormatPVRTC_RGB4)); // at least two blocks
    EXPECT_EQ(12u, CalculateBlockRowBytes(3, kTexFormatRGBA32));
    EXPECT_FALSE(IsMipChainBlockComplete(5, 5, kTexFormatETC_RGB4, 1));
    EXPECT_FALSE(IsMipChainBlockComplete(24, 20, kTexFormatETC_RGB4, 4)); // level 2 is 6x5
    // Power-of-two sides halve through multiples of the block until they fall below it, where the
    // minimum size already gives one full block.
    EXPECT_TRUE(IsMipChainBlockComplete(64, 32, kTexFormatETC2_RGBA8, 7));
    // DXT sizes are always counted in whole blocks, so even a 5x5 level is complete; the same size
    // in ETC is not.
    EXPECT_TRUE(IsMipChainBlockComplete(5, 5, kTexFormatDXT1, 3));
    EXPECT_TRUE(IsMipChainBlockComplete(64, 64, kTexFormatPVRTC_RGBA2, 7));
    // An uncompressed format has no partial blocks, so odd sides pass.
    EXPECT_TRUE(IsMipChainBlockComplete(7, 3, kTexFormatRGB24, 3));
}
