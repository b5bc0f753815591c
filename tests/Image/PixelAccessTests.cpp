// Reading and writing pixels of images as colours, with region decoding of
// compressed images.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Platform/Crunch/Crunch.h"
#include "Runtime/Graphics/Image/ETCDecoder.h"
#include "Runtime/Graphics/Image/ImagePixels.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "tests/Image/DecoderTestBlocks.h"
#include "tests/Support/LogCapture.h"

using namespace TestBlocks;

namespace
{
// Compares the channels one by one without stopping, so a failure reports each channel that
// differs. A NaN in either colour fails, since no difference to it is within the tolerance.
void ExpectColor(const ColorRGBAf& expected, const ColorRGBAf& actual, float tolerance = 1e-6f)
{
    EXPECT_NEAR(expected.r, actual.r, tolerance);
    EXPECT_NEAR(expected.g, actual.g, tolerance);
    EXPECT_NEAR(expected.b, actual.b, tolerance);
    EXPECT_NEAR(expected.a, actual.a, tolerance);
}
} // namespace

TEST(PixelAccess, WrapModes)
{
    // With clamp 0 the coordinate repeats, and negative values wrap upwards: -1 gives 3 and -5
    // gives 3, where the plain C++ remainder would be -1. With clamp 1 it stops at the edges 0 and
    // 3.
    struct Case
    {
        int c, clamp, expected;
    } cases[] = {{-1, 0, 3}, {-4, 0, 0}, {9, 0, 1}, {-5, 0, 3}, {-1, 1, 0}, {9, 1, 3}, {2, 1, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, WrapImageCoordinate(c.c, 4, c.clamp)) << c.c << " clamp " << c.clamp;
    // A size of zero gives 0 instead of dividing by it.
    EXPECT_EQ(0, WrapImageCoordinate(5, 0, 0));
}

TEST(PixelAccess, TableReads)
{
    ColorRGBAf c;
    const uint16_t red565 = 0xF800;
    ASSERT_TRUE(ReadPixelAsColor(reinterpret_cast<const uint8_t*>(&red565), kTexFormatRGB565, c));
    // RGB565 stores no alpha, so it reads as 1.
    ExpectColor(ColorRGBAf(1, 0, 0, 1), c);
    const uint16_t alpha1555 = 0x8000;
    ASSERT_TRUE(ReadPixelAsColor(reinterpret_cast<const uint8_t*>(&alpha1555), kTexFormatARGB1555, c));
    ExpectColor(ColorRGBAf(0, 0, 0, 1), c);
    // The floats are stored as A, R, G, B, so the first one, 0.25, ends up as alpha.
    const float argb[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    ASSERT_TRUE(ReadPixelAsColor(reinterpret_cast<const uint8_t*>(argb), kTexFormatARGBFloat, c));
    ExpectColor(ColorRGBAf(0.5f, 0.75f, 1.0f, 0.25f), c);
    // The nibbles from the top are A = F, R = 0, G = F and B = 0, which reads as opaque green.
    const uint16_t argb4444 = 0xF0F0;
    ASSERT_TRUE(ReadPixelAsColor(reinterpret_cast<const uint8_t*>(&argb4444), kTexFormatARGB4444, c));
    ExpectColor(ColorRGBAf(0, 1, 0, 1), c);
    const uint8_t r8 = 1;
    // R8 pixels can be kept in a view, yet this read does not support the format and returns
    // false.
    EXPECT_FALSE(ReadPixelAsColor(&r8, kTexFormatR8, c));

    LogCapture::Scope capture;
    uint8_t pixel[2] = {};
    // A failed read through a view gives opaque white and logs one message.
    ExpectColor(ColorRGBAf(1, 1, 1, 1), GetImagePixel(MakeImageView(1, 1, 2, kTexFormatRG16, pixel), 0, 0));
    EXPECT_EQ(1, LogCapture::Count("Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, RGBAFloat, RGBAHalf"));
}

// A rectangle of a four-byte image read row by row gives, bit for bit, the
// colours of the single-pixel read, channels in each format's order.
TEST(PixelAccess, FourByteRectanglesMatchSinglePixelReads)
{
    // The rectangle covers columns 2 to 5 and rows 1 to 3, so it touches no edge of the image. A
    // wrong row step or origin would pick other pixels.
    const int width = 7, height = 5, x = 2, y = 1, w = 4, h = 3;
    std::vector<uint8_t> pixels(width * height * 4);
    // Since 37 is odd, i * 37 + 11 repeats only after 256 steps. The 140 bytes are therefore all
    // different, and a swapped channel or shifted pixel cannot match by chance.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 37 + 11);
    for (TextureFormat format : {kTexFormatRGBA32, kTexFormatARGB32, kTexFormatBGRA32})
    {
        std::vector<ColorRGBAf> out(w * h);
        ASSERT_TRUE(GetImagePixels(pixels.data(), pixels.size(), width, height, format, x, y, w, h, out.data())) << format;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
            {
                ColorRGBAf expected;
                ASSERT_TRUE(ReadPixelAsColor(&pixels[((y + j) * width + x + i) * 4], format, expected));
                // The bytes are compared without a tolerance, so both paths must convert a channel
                // with the same float arithmetic.
                EXPECT_EQ(0, memcmp(&expected, &out[j * w + i], sizeof(ColorRGBAf))) << format << " at " << i << "," << j;
            }
    }
}

TEST(PixelAccess, RGB9E5)
{
    // The value of a channel is mantissa * 2^(exponent - 24). For 1.0 that is 256 * 2^(16 - 24),
    // hence mantissa 256 and exponent 16.
    const uint32_t one = EncodeRGB9E5(ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(256u, one & 0x1FF);
    EXPECT_EQ(16u, one >> 27);
    ExpectColor(ColorRGBAf(1, 0, 0, 1), DecodeRGB9E5(one));
    // The largest value is 511 * 2^(31 - 24) = 65408, and 70000 clamps to it.
    ExpectColor(ColorRGBAf(65408, 0, 0, 1), DecodeRGB9E5(EncodeRGB9E5(ColorRGBAf(70000, 0, 0, 1))));
    // NaN and negative channels are both stored as 0.
    ExpectColor(ColorRGBAf(0, 0, 0, 1), DecodeRGB9E5(EncodeRGB9E5(ColorRGBAf(NAN, -1, 0, 1))));
    // The largest channel picks the shared exponent. For 2.0 it is 17, a step of 1/128, so the
    // mantissas are 64, 256 and 16 and all three values survive exactly.
    const ColorRGBAf mixed = DecodeRGB9E5(EncodeRGB9E5(ColorRGBAf(0.5f, 2.0f, 0.125f, 1)));
    ExpectColor(ColorRGBAf(0.5f, 2.0f, 0.125f, 1), mixed);
    // 511.9 rounds to the next exponent.
    const uint32_t carried = EncodeRGB9E5(ColorRGBAf(511.9f, 0, 0, 1));
    // At exponent 24 the step is 1 and 511.9 would round to 512, one more than nine bits hold. The
    // encoder moves to exponent 25 and stores 256, which is 256 * 2 = 512.
    EXPECT_EQ(256u, carried & 0x1FF);
    EXPECT_EQ(16u + 9u, carried >> 27);
}

TEST(PixelAccess, RectangleChecksInOrder)
{
    LogCapture::Scope capture;
    std::vector<uint8_t> rgba(4 * 4 * 4);
    std::vector<ColorRGBAf> out(16);
    EXPECT_FALSE(GetImagePixels(rgba.data(), rgba.size(), 4, 4, kTexFormatRGBA32, 0, 0, 0, 2, out.data()));
    EXPECT_EQ(1, LogCapture::CountExactly("Width and height must be positive"));
    // This rectangle breaks both limits, but -2 + 7 = 5 is compared with the width first, so the
    // message names the far edge.
    EXPECT_FALSE(GetImagePixels(rgba.data(), rgba.size(), 4, 4, kTexFormatRGBA32, -2, 0, 7, 1, out.data()));
    EXPECT_EQ(1, LogCapture::CountExactly("Texture rectangle is out of bounds (-2 + 7 > 4)"));
    // Here -1 + 1 = 0 is within the height, so only the check for a negative start can refuse it.
    EXPECT_FALSE(GetImagePixels(rgba.data(), rgba.size(), 4, 4, kTexFormatRGBA32, 0, -1, 1, 1, out.data()));
    EXPECT_EQ(1, LogCapture::CountExactly("Texture rectangle is out of bounds (-1 < 0)"));
    std::vector<uint8_t> dxt(16);
    // DXT5 is refused even when the rectangle covers the whole image.
    EXPECT_FALSE(GetImagePixels(dxt.data(), dxt.size(), 4, 4, kTexFormatDXT5, 0, 0, 4, 4, out.data()));
    std::vector<uint8_t> pvrtc(CalculateImageSize(16, 16, kTexFormatPVRTC_RGB4));
    // PVRTC is refused for a part of the image, while the same data read as a full 16x16 rectangle
    // succeeds below. The two refusals share one message, hence the count of 2.
    EXPECT_FALSE(GetImagePixels(pvrtc.data(), pvrtc.size(), 16, 16, kTexFormatPVRTC_RGB4, 0, 0, 8, 8, out.data()));
    EXPECT_EQ(2, LogCapture::CountExactly("Cannot access pixel data of compressed texture formats which cannot be partially decompressed (such as Crunch)."));
    std::vector<ColorRGBAf> whole(256);
    EXPECT_TRUE(GetImagePixels(pvrtc.data(), pvrtc.size(), 16, 16, kTexFormatPVRTC_RGB4, 0, 0, 16, 16, whole.data()));
}

// A script's rectangle may reach past the int range: it is refused as out
// of bounds, with the sizes it asked for, never summed with an overflow.
TEST(PixelAccess, RectanglesPastTheIntRangeAreRefused)
{
    LogCapture::Scope capture;
    std::vector<uint8_t> rgba(4 * 4 * 4);
    std::vector<ColorRGBAf> out(16);
    std::vector<ColorRGBA32> out32(16);
    const int kMax = 2147483647;
    EXPECT_FALSE(GetImagePixels(rgba.data(), rgba.size(), 4, 4, kTexFormatRGBA32, kMax, 0, 1, 1, out.data()));
    EXPECT_EQ(1, LogCapture::CountExactly("Texture rectangle is out of bounds (2147483647 + 1 > 4)"));
    // The same holds for y and height: the start 2 is valid, and only the sum with the height goes
    // past the range.
    EXPECT_FALSE(GetImagePixels32(rgba.data(), rgba.size(), 4, 4, kTexFormatRGBA32, 0, 2, 1, kMax, out32.data()));
    EXPECT_EQ(1, LogCapture::CountExactly("Texture rectangle is out of bounds (2 + 2147483647 > 4)"));
    const ColorRGBAf colors[1] = {ColorRGBAf(1, 1, 1, 1)};
    // The write has its own message without numbers. One colour is enough for a 1x1 rectangle, so
    // the array size cannot be the reason for the refusal.
    EXPECT_FALSE(SetImagePixels(rgba.data(), 4, 4, kTexFormatRGBA32, 3, kMax, 1, 1, 1, colors));
    EXPECT_FALSE(SetImagePixels(rgba.data(), 4, 4, kTexFormatRGBA32, kMax, 0, 1, 1, 1, colors));
    EXPECT_EQ(2, LogCapture::CountExactly("Texture rectangle is out of bounds"));
}

TEST(PixelAccess, ReadsOfPerPixelFormats)
{
    const uint8_t alpha = 0x40;
    ColorRGBA32 out32;
    ASSERT_TRUE(GetImagePixels32(&alpha, 1, 1, 1, kTexFormatAlpha8, 0, 0, 1, 1, &out32));
    // Alpha8 has no colour, so the colour channels read as white; 0x40 is 64.
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 64), out32);
    const uint16_t rgb565 = 0x07E0;
    ASSERT_TRUE(GetImagePixels32(reinterpret_cast<const uint8_t*>(&rgb565), 2, 1, 1, kTexFormatRGB565, 0, 0, 1, 1, &out32));
    // 0x07E0 sets all six green bits, which expand to the full 255.
    EXPECT_EQ(ColorRGBA32(0, 255, 0, 255), out32);
    const uint8_t bgra[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ColorRGBA32 two[2];
    ASSERT_TRUE(GetImagePixels32(bgra, 8, 2, 1, kTexFormatBGRA32, 0, 0, 2, 1, two));
    // The second pixel is stored as B = 5, G = 6, R = 7, A = 8.
    EXPECT_EQ(ColorRGBA32(7, 6, 5, 8), two[1]);
    const float rgbaFloat[4] = {2.0f, -1.0f, 0.5f, 1.0f};
    ASSERT_TRUE(GetImagePixels32(reinterpret_cast<const uint8_t*>(rgbaFloat), 16, 1, 1, kTexFormatRGBAFloat, 0, 0, 1, 1, &out32));
    // Floats are clamped to 0..1 before they become bytes: 2.0 gives 255 and -1.0 gives 0. The
    // product 0.5 * 255 = 127.5 rounds up to 128.
    EXPECT_EQ(ColorRGBA32(255, 0, 128, 255), out32);

    LogCapture::Scope capture;
    const uint8_t argb4444[2] = {};
    ColorRGBAf c;
    // Rectangle reads support fewer formats than ReadPixelAsColor, which does accept ARGB4444.
    EXPECT_FALSE(GetImagePixels(argb4444, 2, 1, 1, kTexFormatARGB4444, 0, 0, 1, 1, &c));
    EXPECT_EQ(1, LogCapture::Count("Unsupported texture format"));
}

TEST(PixelAccess, WrappedAndBilinearSamples)
{
    // A 4x1 Alpha8 row: 0, 85, 170, 255.
    const uint8_t row[4] = {0, 85, 170, 255};
    // The two arguments after the format are the clamp flags. With repeat, -1 lands on texel 3, -4
    // on texel 0 and 9 on texel 1; with clamp, -1 and 9 land on the first and last texel.
    EXPECT_FLOAT_EQ(1.0f, GetImagePixelWrapped(row, 4, 4, 1, kTexFormatAlpha8, 0, 0, -1, 0).a);
    EXPECT_FLOAT_EQ(0.0f, GetImagePixelWrapped(row, 4, 4, 1, kTexFormatAlpha8, 0, 0, -4, 0).a);
    EXPECT_FLOAT_EQ(85 / 255.0f, GetImagePixelWrapped(row, 4, 4, 1, kTexFormatAlpha8, 0, 0, 9, 0).a);
    EXPECT_FLOAT_EQ(0.0f, GetImagePixelWrapped(row, 4, 4, 1, kTexFormatAlpha8, 1, 1, -1, 0).a);
    EXPECT_FLOAT_EQ(1.0f, GetImagePixelWrapped(row, 4, 4, 1, kTexFormatAlpha8, 1, 1, 9, 0).a);

    EXPECT_FLOAT_EQ(0.0f, GetImagePixelBilinear(row, 4, 4, 1, kTexFormatAlpha8, 1, 1, 0.0f, 0.0f).a);
    EXPECT_FLOAT_EQ(1.0f, GetImagePixelBilinear(row, 4, 4, 1, kTexFormatAlpha8, 1, 1, 1.0f, 0.0f).a);
    // The position is u * width with no half-texel offset. With repeat, 1.0 * 4 = 4 wraps to texel
    // 0; with clamp, as in the line before, it stays on texel 3.
    EXPECT_FLOAT_EQ(0.0f, GetImagePixelBilinear(row, 4, 4, 1, kTexFormatAlpha8, 0, 0, 1.0f, 0.0f).a);
    // 0.375 * 4 = 1.5 lies halfway between texels 1 and 2: (85 + 170) / 2 = 127.5.
    EXPECT_NEAR(127.5f / 255.0f, GetImagePixelBilinear(row, 4, 4, 1, kTexFormatAlpha8, 1, 1, 0.375f, 0.0f).a, 1e-6f);

    // A position that is not a number samples texel 0; one beyond any image
    // clamps to the edge texel.
    EXPECT_FLOAT_EQ(0.0f, GetImagePixelBilinear(row, 4, 4, 1, kTexFormatAlpha8, 1, 1, NAN, NAN).a);
    // 1e30 does not fit an int, and converting such a float is undefined in C++, so the position
    // has to be bounded before the conversion.
    EXPECT_FLOAT_EQ(1.0f, GetImagePixelBilinear(row, 4, 4, 1, kTexFormatAlpha8, 1, 1, 1e30f, 0.0f).a);
    EXPECT_FLOAT_EQ(0.0f, GetImagePixelBilinear(row, 4, 4, 1, kTexFormatAlpha8, 1, 1, -1e30f, 0.0f).a);
}

TEST(PixelAccess, Writes)
{
    LogCapture::Scope capture;
    uint8_t alpha = 0;
    const ColorRGBAf bright(0, 0, 0, 1.5f);
    ASSERT_TRUE(SetImagePixels(&alpha, 1, 1, kTexFormatAlpha8, 0, 0, 1, 1, 1, &bright));
    // An alpha of 1.5 is clamped to 1 and does not wrap around in the byte.
    EXPECT_EQ(255, alpha);
    uint8_t rgb[6] = {};
    const ColorRGBAf colors[2] = {ColorRGBAf(-0.1f, 0.5f, 1, 1), ColorRGBAf(NAN, 0, 0.2f, 1)};
    ASSERT_TRUE(SetImagePixels(rgb, 2, 1, kTexFormatRGB24, 0, 0, 2, 1, 2, colors));
    // Negative and NaN channels are written as 0, 0.5 becomes 127.5 and rounds to 128, and 0.2 *
    // 255 gives 51.
    EXPECT_EQ(0, rgb[0]);
    EXPECT_EQ(128, rgb[1]);
    EXPECT_EQ(0, rgb[3]);
    EXPECT_EQ(51, rgb[5]);
    uint16_t half[4];
    ASSERT_TRUE(SetImagePixels(reinterpret_cast<uint8_t*>(half), 1, 1, kTexFormatRGBAHalf, 0, 0, 1, 1, 1, colors));
    // 0x3800 is 0.5 as a half float: exponent field 14 and an empty mantissa, so 2^(14 - 15).
    EXPECT_EQ(0x3800, half[1]);

    uint8_t bgra[4];
    // BGRA32 can be read but not written.
    EXPECT_FALSE(SetImagePixels(bgra, 1, 1, kTexFormatBGRA32, 0, 0, 1, 1, 1, colors));
    uint8_t dxt[8];
    // The width of -1 is invalid too, but the format is checked first, so this call logs the same
    // message as the one before.
    EXPECT_FALSE(SetImagePixels(dxt, 4, 4, kTexFormatDXT1, 0, 0, -1, 1, 1, colors));
    EXPECT_EQ(2, LogCapture::CountExactly("Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats"));
    uint8_t rgba[16];
    // A 2x2 rectangle needs 4 colours and the count passed is 3.
    EXPECT_FALSE(SetImagePixels(rgba, 2, 2, kTexFormatRGBA32, 0, 0, 2, 2, 3, colors));
    EXPECT_EQ(1, LogCapture::CountExactly("Array size must be at least width*height"));
    // Two colours are enough for 2x1, but columns 1 and 2 do not fit a width of 2.
    EXPECT_FALSE(SetImagePixels(rgba, 2, 2, kTexFormatRGBA32, 1, 0, 2, 1, 2, colors));
    EXPECT_EQ(1, LogCapture::CountExactly("Texture rectangle is out of bounds"));
}

TEST(PixelAccess, RegionsDecodeOnlyTheirBlocks)
{
    // A 12x8 ETC2 image: six blocks, each a solid red level of its index.
    std::vector<uint8_t> etc;
    // The blocks lie three to a row. A solid block of level n decodes to n * 17 + 2, so the red
    // value tells which block a pixel came from.
    for (uint32_t i = 0; i < 6; ++i)
        PushBigEndian(etc, SolidETC(i + 1, 0, 0));
    std::vector<ColorRGBA32> out(4);
    // The 2x2 rectangle at (7, 3) straddles a block corner, so each of its pixels comes from a
    // different block.
    ASSERT_TRUE(GetImagePixels32(etc.data(), etc.size(), 12, 8, kTexFormatETC2_RGB, 7, 3, 2, 2, out.data()));
    EXPECT_EQ(2 * 17 + 2, out[0].r); // (7, 3): block 1
    EXPECT_EQ(3 * 17 + 2, out[1].r); // (8, 3): block 2
    EXPECT_EQ(5 * 17 + 2, out[2].r); // (7, 4): block 4
    EXPECT_EQ(6 * 17 + 2, out[3].r);
    EXPECT_NEAR((6 * 17 + 2) / 255.0f, GetImagePixelWrapped(etc.data(), etc.size(), 12, 8, kTexFormatETC2_RGB, 0, 0, 11, 7).r, 1e-6f);

    // A 6x6 level stored in 18 bytes: whole-block rows of 16 bytes; the
    // second block row lies past the data and reads as zero blocks.
    std::vector<uint8_t> stored;
    PushBigEndian(stored, SolidETC(15, 0, 0));
    PushBigEndian(stored, SolidETC(0, 15, 0));
    // At 4 bits per pixel the size is 6 * 6 / 2 = 18 bytes, less than the 32 that four whole
    // blocks take. Only the first two blocks are complete.
    stored.resize(CalculateImageSize(6, 6, kTexFormatETC_RGB4), 0);
    ASSERT_EQ(18u, stored.size());
    ColorRGBA32 pixel;
    ASSERT_TRUE(GetImagePixels32(stored.data(), stored.size(), 6, 6, kTexFormatETC_RGB4, 5, 1, 1, 1, &pixel));
    // Pixel (5, 1) is in the second block: 15 * 17 + 2 = 257 clamps to 255, and the empty channels
    // decode to 2.
    EXPECT_EQ(ColorRGBA32(2, 255, 2, 255), pixel);
    ASSERT_TRUE(GetImagePixels32(stored.data(), stored.size(), 6, 6, kTexFormatETC_RGB4, 5, 5, 1, 1, &pixel));
    EXPECT_EQ(ColorRGBA32(2, 2, 2, 255), pixel);

    // ASTC 6x6 at (7, 7) reads the block that starts at (6, 6).
    std::vector<uint8_t> astc;
    // The blocks have red values 0, 0x4000, 0x8000 and 0xC000, so the last of the 2x2 blocks is
    // the brightest.
    for (int i = 0; i < 4; ++i)
        PushASTCVoidExtent(astc, static_cast<uint16_t>(i * 0x4000), 0, 0, 0xFFFF);
    DecodedImageRegion region;
    ASSERT_TRUE(DecodeImageRegion(astc.data(), astc.size(), 12, 12, kTexFormatASTC_RGBA_6x6, 7, 7, 1, 1, region));
    // The decoded image is one whole block and not the single pixel asked for. The offsets lead
    // from the block's corner to the pixel: 7 - 6 = 1 on both axes.
    EXPECT_EQ(6, region.image.width);
    EXPECT_EQ(1, region.offsetX);
    EXPECT_EQ(1, region.offsetY);
    // Row 1, byte 4 is the red byte of pixel (1, 1) in the block, the one asked for. 0xC000 scales
    // to about 191, hence the tolerance of 1.
    EXPECT_NEAR(0xC0, region.image.GetRowPtr(1)[4], 1);
}

TEST(PixelAccess, CrunchedETCIsDecrunchedFirst)
{
    std::vector<uint8_t> blocks;
    for (uint32_t i = 0; i < 4; ++i)
        PushBigEndian(blocks, SolidETC(0, 0, i + 1));
    std::vector<uint8_t> container;
    ASSERT_TRUE(crunch::WriteContainer(crunch::kFormatETC1, 8, 8, 1, 1, blocks.data(), blocks.size(), container));
    ColorRGBA32 pixel;
    ASSERT_TRUE(GetImagePixels32(container.data(), container.size(), 8, 8, kTexFormatETC_RGB4Crunched, 6, 6, 1, 1, &pixel));
    // Pixel (6, 6) is in the last of the four blocks, whose blue level is 4.
    EXPECT_EQ(ColorRGBA32(2, 2, 4 * 17 + 2, 255), pixel);
    const ColorRGBAf sample = GetImagePixelBilinear(container.data(), container.size(), 8, 8, kTexFormatETC_RGB4Crunched, 1, 1,
                                                    0.0f, 0.0f);
    EXPECT_NEAR((17 + 2) / 255.0f, sample.b, 1e-6f);
    LogCapture::Scope capture;
    // The container was written as 8x8, so a request that claims 16x16 is refused and logs one
    // message.
    EXPECT_FALSE(GetImagePixels32(container.data(), container.size(), 16, 16, kTexFormatETC_RGB4Crunched, 0, 0, 1, 1, &pixel));
    EXPECT_EQ(1, LogCapture::CountExactly("Failed getting crunch texture info."));
}
