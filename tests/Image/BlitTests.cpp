// Blits: conversion between formats, point, bilinear and high-quality
// scaling, offsets and flips, half and float rules.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageBlit.h"
#include "Runtime/Graphics/Image/ImageMipmaps.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "tests/Support/LogCapture.h"

namespace
{
// Takes ints so that test literals need no casts; each value is narrowed to a byte, so anything
// outside 0 to 255 would wrap.
std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(static_cast<uint8_t>(v));
    return out;
}

// A single-channel test pattern in an Alpha8 image.
std::vector<uint8_t> Gradient(int width, int height)
{
    // Rows are packed without padding, and while the width stays at 10 or less each value reads as
    // row digit then column digit: 23 is row 2, column 3. Expected results can therefore name the
    // source pixel they came from.
    std::vector<uint8_t> v(width * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            v[y * width + x] = static_cast<uint8_t>(10 * y + x);
    return v;
}
} // namespace

TEST(Blit, NoScaleCopiesOrConvertsTheOverlap)
{
    std::vector<uint8_t> src(4 * 4 * 4);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<uint8_t>(i);
    // The 0xEE fill differs from the source bytes expected here, so a pixel the blit skipped would
    // fail the comparison.
    std::vector<uint8_t> same(2 * 3 * 4, 0xEE);
    BlitImageView(MakeImageView(2, 3, 8, kTexFormatRGBA32, same.data()), MakeImageView(4, 4, 16, kTexFormatRGBA32, src.data()),
                  kImageBlitNoScale);
    // The two views have different row sizes, so row 1 starts at byte 8 in the destination and
    // byte 16 in the source. Comparing there catches a copy that uses one stride for both.
    EXPECT_EQ(0, memcmp(same.data() + 8, src.data() + 16, 8));
    std::vector<uint8_t> argb(2 * 3 * 4, 0xEE);
    BlitImageView(MakeImageView(2, 3, 8, kTexFormatARGB32, argb.data()), MakeImageView(4, 4, 16, kTexFormatRGBA32, src.data()),
                  kImageBlitNoScale);
    // Row 2, pixel 1 of the source is bytes 36..39 (r, g, b, a).
    EXPECT_EQ(Bytes({39, 36, 37, 38}), std::vector<uint8_t>(argb.begin() + 20, argb.begin() + 24));
}

TEST(Blit, IntegerConversions)
{
    // Each case is a single pixel given as raw bytes. 16-bit formats are written low byte first,
    // so {0x34, 0x12} is 0x1234: nibbles 1, 2, 3, 4 widen to 0x11, 0x22, 0x33, 0x44. Missing
    // channels follow two rules: a source without alpha reads as opaque (255), while Alpha8
    // supplies black colour.
    struct Case
    {
        int sourceFormat;
        std::vector<uint8_t> source;
        int destinationFormat;
        std::vector<uint8_t> expected;
    } cases[] = {
        {kTexFormatRGB565, Bytes({0xFF, 0xFF}), kTexFormatARGB32, Bytes({255, 255, 255, 255})},
        {kTexFormatARGB1555, Bytes({0x00, 0x80}), kTexFormatRGBA32, Bytes({0, 0, 0, 255})},
        {kTexFormatARGB1555, Bytes({0x1F, 0x00}), kTexFormatRGBA32, Bytes({0, 0, 255, 0})},
        {kTexFormatRGB24, Bytes({1, 2, 3}), kTexFormatBGR24, Bytes({3, 2, 1})},
        {kTexFormatAlpha8, Bytes({77}), kTexFormatARGB32, Bytes({77, 0, 0, 0})},
        {kTexFormatRGB24, Bytes({1, 2, 3}), kTexFormatAlpha8, Bytes({255})},
        {kTexFormatRGBA4444, Bytes({0x34, 0x12}), kTexFormatRGBA32, Bytes({0x11, 0x22, 0x33, 0x44})},
        {kTexFormatRGBA32, Bytes({0x11, 0x22, 0x33, 0x44}), kTexFormatARGB4444, Bytes({0x23, 0x41})},
        {kTexFormatARGB4444, Bytes({0x00, 0xF0}), kTexFormatRGB565, Bytes({0, 0})}, // alpha only: black
        {kTexFormatBGRA32, Bytes({1, 2, 3, 4}), kTexFormatABGR32, Bytes({4, 1, 2, 3})},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> dst(c.expected.size(), 0xEE);
        std::vector<uint8_t> src = c.source;
        // With one pixel per image the row size equals the pixel size, so the vector lengths serve
        // as strides. The length of the expected bytes must therefore match the destination
        // format.
        BlitImageView(MakeImageView(1, 1, static_cast<int>(dst.size()), c.destinationFormat, dst.data()),
                      MakeImageView(1, 1, static_cast<int>(src.size()), c.sourceFormat, src.data()), kImageBlitNoScale);
        EXPECT_EQ(c.expected, dst) << c.sourceFormat << " -> " << c.destinationFormat;
    }
}

TEST(Blit, UnconvertiblePairsAreLoggedAndLeaveTheDestination)
{
    // The capture has to be in place before the first blit, because the test recognises a refusal
    // by its log message as well as by the unchanged destination.
    LogCapture::Scope capture;
    uint8_t r8 = 9;
    uint8_t rgba[4] = {1, 2, 3, 4};
    BlitImageView(MakeImageView(1, 1, 4, kTexFormatRGBA32, rgba), MakeImageView(1, 1, 1, kTexFormatR8, &r8), kImageBlitNoScale);
    EXPECT_EQ(1, LogCapture::CountExactly("Remapping between formats 63 -> 4 is not supported"));
    EXPECT_EQ(1, rgba[0]);

    std::vector<uint16_t> half(32 * 32 * 4);
    // The source is all zeros, so a destination still holding 7 shows that nothing was written.
    // Both views have 256-byte rows, 16 pixels of 16 bytes against 32 pixels of 8, so the formats
    // differ although the strides agree.
    std::vector<float> floats(16 * 16 * 4, 7.0f);
    BlitImageView(MakeImageView(16, 16, 256, kTexFormatRGBAFloat, floats.data()),
                  MakeImageView(32, 32, 256, kTexFormatRGBAHalf, half.data()), kImageBlitBilinearScale);
    EXPECT_EQ(1, LogCapture::CountExactly("Bilinear floating-point blitter is not supported for different pixel formats"));
    EXPECT_EQ(7.0f, floats[0]);
}

TEST(Blit, BilinearDownAndUp)
{
    // The second output pixel covers source values 2, 3, 12 and 13: 2 and 12 across, then 7 down,
    // where the exact mean is 7.5.
    std::vector<uint8_t> src = Gradient(4, 4);
    std::vector<uint8_t> half(4);
    BlitImageView(MakeImageView(2, 2, 2, kTexFormatAlpha8, half.data()), MakeImageView(4, 4, 4, kTexFormatAlpha8, src.data()),
                  kImageBlitBilinearScale);
    // Pixels 0, 1, 10, 11 average to 5 (truncated at each stage); 12, 13, 22, 23 to 17.
    EXPECT_EQ(Bytes({5, 7, 25, 27}), half);
    // The same truncation in a single block: 10 and 11 give 10, 20 and 21 give 20, and those give
    // 15 instead of 15.5.
    std::vector<uint8_t> block = Bytes({10, 11, 20, 21});
    uint8_t one = 0;
    BlitImageView(MakeImageView(1, 1, 1, kTexFormatAlpha8, &one), MakeImageView(2, 2, 2, kTexFormatAlpha8, block.data()),
                  kImageBlitBilinearScale);
    EXPECT_EQ(15, one);

    // Enlarging maps the end pixels onto the end pixels, so the step is (2 - 1) / (5 - 1) = 0.25
    // source pixels and the values rise by 50. Mapping by pixel centres would give 20 for the
    // second pixel.
    std::vector<uint8_t> two = Bytes({0, 200});
    std::vector<uint8_t> five(5);
    BlitImageView(MakeImageView(5, 1, 5, kTexFormatAlpha8, five.data()), MakeImageView(2, 1, 2, kTexFormatAlpha8, two.data()),
                  kImageBlitBilinearScale);
    EXPECT_EQ(Bytes({0, 50, 100, 150, 200}), five);
}

TEST(Blit, BilinearThroughAWorkingFormat)
{
    // RGB565 into RGBA32 scales in RGBA32 after converting each source row.
    std::vector<uint16_t> src = {0xF800, 0x001F, 0xF800, 0x001F};
    // Both rows are red then blue, so the midpoint is 127.5 in each of those channels and
    // truncates to 127. Alpha is 255 because RGB565 carries none.
    std::vector<uint8_t> dst(4);
    BlitImageView(MakeImageView(1, 1, 4, kTexFormatRGBA32, dst.data()), MakeImageView(2, 2, 4, kTexFormatRGB565, src.data()),
                  kImageBlitBilinearScale);
    EXPECT_EQ(Bytes({127, 0, 127, 255}), dst);
    // The 565 kernel blends its fields with 32 levels.
    std::vector<uint16_t> wide = {0xF800, 0x0000};
    uint16_t out = 0;
    // The midpoint weight is 16 of 32 levels: the red field gives 31 * 16 / 32 = 15 after
    // truncation, which sits at bit 11 of the packed pixel.
    BlitImageView(MakeImageView(1, 1, 2, kTexFormatRGB565, &out), MakeImageView(2, 1, 4, kTexFormatRGB565, wide.data()),
                  kImageBlitBilinearScale);
    EXPECT_EQ(15 << 11, out);
}

TEST(Blit, PointScaleSamplesPixelCentres)
{
    std::vector<uint8_t> four = Bytes({1, 2, 3, 4});
    std::vector<uint8_t> two(2);
    // Destination pixel 0 has its centre at 0.5, which scales by 4 / 2 to source position 1.0 and
    // picks index 1, value 2. Pixel 1 lands on 3.0 and picks value 4. Sampling from left edges
    // would give 1 and 3.
    BlitImageView(MakeImageView(2, 1, 2, kTexFormatAlpha8, two.data()), MakeImageView(4, 1, 4, kTexFormatAlpha8, four.data()),
                  kImageBlitPointScale);
    EXPECT_EQ(Bytes({2, 4}), two);
    // Enlarges the result of the previous blit, so the source is {2, 4}. The centres fall at 0.25,
    // 0.75, 1.25 and 1.75, which repeats each pixel twice.
    std::vector<uint8_t> up(4);
    BlitImageView(MakeImageView(4, 1, 4, kTexFormatAlpha8, up.data()), MakeImageView(2, 1, 2, kTexFormatAlpha8, two.data()),
                  kImageBlitPointScale);
    EXPECT_EQ(Bytes({2, 2, 4, 4}), up);
}

TEST(Blit, OffsetsClipAndFlipsReverseRows)
{
    std::vector<uint8_t> src = Gradient(4, 4);
    std::vector<uint8_t> dst(4 * 4, 0xEE);
    // An x offset of -2 drops source columns 0 and 1, and a y offset of 3 leaves room for source
    // row 0 alone. Values 2 and 3 land at the start of the last row, and the rest keeps its fill.
    BlitImageViewAt(MakeImageView(4, 4, 4, kTexFormatAlpha8, dst.data()), -2, 3, MakeImageView(4, 4, 4, kTexFormatAlpha8, src.data()));
    EXPECT_EQ(Bytes({2, 3, 0xEE, 0xEE}), std::vector<uint8_t>(dst.begin() + 12, dst.end()));
    EXPECT_EQ(0xEE, dst[0]);
    // Offsets far outside the destination place nothing, whatever their size.
    std::vector<uint8_t> untouched = dst;
    // These extremes guard the clipping arithmetic: INT_MAX - 1 plus a width of 4 does not fit in
    // an int, and neither does the negation of INT_MIN used below.
    BlitImageViewAt(MakeImageView(4, 4, 4, kTexFormatAlpha8, dst.data()), INT_MAX - 1, INT_MAX,
                    MakeImageView(4, 4, 4, kTexFormatAlpha8, src.data()));
    BlitImageViewAt(MakeImageView(4, 4, 4, kTexFormatAlpha8, dst.data()), INT_MIN, INT_MIN,
                    MakeImageView(4, 4, 4, kTexFormatAlpha8, src.data()));
    EXPECT_EQ(untouched, dst);

    std::vector<uint8_t> flipped(4 * 4);
    // The last argument turns on the flip. Destination row 0 receives source row 3, and the
    // columns keep their order.
    BlitImage(MakeImageView(4, 4, 4, kTexFormatAlpha8, flipped.data()), 0, 0, MakeImageView(4, 4, 4, kTexFormatAlpha8, src.data()),
              false, kImageBlitNoScale, true);
    EXPECT_EQ(Bytes({30, 31, 32, 33}), std::vector<uint8_t>(flipped.begin(), flipped.begin() + 4));
}

TEST(Blit, FloatConversions)
{
    float rFloat[2] = {2.0f, -0.5f};
    uint8_t argb[8];
    // Values are clamped before they become bytes, so 2.0 gives 255 and -0.5 gives 0. The channels
    // RFloat lacks read as 1.0, hence 255 for alpha, green and blue; in ARGB order red is the
    // second byte of each pixel.
    BlitImageView(MakeImageView(2, 1, 8, kTexFormatARGB32, argb), MakeImageView(2, 1, 8, kTexFormatRFloat, rFloat), kImageBlitNoScale);
    EXPECT_EQ(Bytes({255, 255, 255, 255, 255, 0, 255, 255}), std::vector<uint8_t>(argb, argb + 8));

    float rgba[4];
    float one = 0.25f;
    BlitImageView(MakeImageView(1, 1, 16, kTexFormatRGBAFloat, rgba), MakeImageView(1, 1, 4, kTexFormatRFloat, &one), kImageBlitNoScale);
    EXPECT_EQ(0.25f, rgba[0]);
    EXPECT_EQ(1.0f, rgba[1]);
    EXPECT_EQ(1.0f, rgba[3]);

    float argbFloat[4] = {0.1f, 0.2f, 0.3f, 0.4f}; // A, R, G, B
    uint16_t half[4];
    // The channels must be reordered as well as narrowed: red moves from index 1 to index 0, and
    // alpha from index 0 to index 3.
    BlitImageView(MakeImageView(1, 1, 8, kTexFormatRGBAHalf, half), MakeImageView(1, 1, 16, kTexFormatARGBFloat, argbFloat), kImageBlitNoScale);
    EXPECT_EQ(FloatToHalfRounded(0.2f), half[0]);
    EXPECT_EQ(FloatToHalfRounded(0.1f), half[3]);

    uint8_t bytes[4] = {255, 0, 51, 255};
    float widened[4];
    // Bytes widen by dividing by 255, so 51 becomes 0.2. That value has no exact float form, so
    // the check allows a few units in the last place.
    BlitImageView(MakeImageView(1, 1, 16, kTexFormatRGBAFloat, widened), MakeImageView(1, 1, 4, kTexFormatRGBA32, bytes), kImageBlitNoScale);
    EXPECT_FLOAT_EQ(1.0f, widened[0]);
    EXPECT_FLOAT_EQ(0.2f, widened[2]);
}

TEST(Blit, ScalingBetweenFloatAndInteger)
{
    // The red columns are 0 and 1, so a blit that took alpha from red would give about half of
    // 255, which the expected 255 rules out.
    std::vector<float> src = {0.0f, 1.0f, 0.0f, 1.0f};
    uint8_t dst = 0;
    BlitImageView(MakeImageView(1, 1, 4, kTexFormatAlpha8, &dst), MakeImageView(2, 2, 8, kTexFormatRFloat, src.data()),
                  kImageBlitBilinearScale);
    EXPECT_EQ(255, dst); // RFloat has no alpha: 1.0
    float rgbaFloat[4] = {};
    std::vector<uint8_t> bytes = Bytes({0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255, 255, 255, 255});
    // The tight tolerance shows that precision is not lost to bytes before blending: a byte
    // midpoint of 127 or 128 would widen to about 0.498 or 0.502, not 0.5.
    BlitImageView(MakeImageView(1, 1, 16, kTexFormatRGBAFloat, rgbaFloat), MakeImageView(2, 2, 8, kTexFormatRGBA32, bytes.data()),
                  kImageBlitBilinearScale);
    EXPECT_NEAR(0.5f, rgbaFloat[0], 1e-6f);
}

TEST(Blit, HalfRounding)
{
    // The pairs cover the edges of the half range. 65504 is the largest finite half, and 65520,
    // midway to the next step, rounds up to infinity. Small values become subnormals in units of
    // 2^-24: 1e-5 is about 167.8 units and rounds to 168, or 0x00A8, while 1e-9 is far below half
    // a unit and becomes zero.
    struct Case
    {
        float value;
        uint16_t half;
    } cases[] = {
        {1.0f, 0x3C00}, {-2.0f, 0xC000}, {-0.0f, 0x8000}, {65504.0f, 0x7BFF}, {65520.0f, 0x7C00},
        {1e-5f, 0x00A8}, {1e-9f, 0x0000}, {INFINITY, 0x7C00}, {5.9604645e-8f, 0x0001}, {1e6f, 0x7C00},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.half, FloatToHalfRounded(c.value)) << c.value;
    // NaN is checked by its bits since it never compares equal to itself. The nonzero mantissa is
    // what separates 0x7F00 from infinity, 0x7C00.
    EXPECT_EQ(0x7F00, FloatToHalfRounded(NAN));
    EXPECT_EQ(5.9604645e-8f, HalfToFloat(0x0001));
    EXPECT_EQ(-0.0f, HalfToFloat(0x8000));
    // Negative and positive zero compare equal, so the line above would accept either; the sign
    // needs its own check.
    EXPECT_TRUE(std::signbit(HalfToFloat(0x8000)));
    EXPECT_EQ(65504.0f, HalfToFloat(0x7BFF));
    EXPECT_TRUE(std::isinf(HalfToFloat(0x7C00)));
}

TEST(Blit, HighQualityScaleGoesThroughTheRescaler)
{
    // A uniform image must survive filtering unchanged, provided the weights for each output pixel
    // add up to one, so a wrong normalisation shows up as a value other than 200.
    std::vector<uint8_t> src(8 * 8 * 4, 200);
    std::vector<uint8_t> dst(4 * 4 * 4, 0);
    BlitImageView(MakeImageView(4, 4, 16, kTexFormatRGBA32, dst.data()), MakeImageView(8, 8, 32, kTexFormatRGBA32, src.data()),
                  kImageBlitHighQualityScale);
    for (uint8_t v : dst)
        EXPECT_EQ(200, v);
    // RGB565 works in RGB24 on both sides of the rescale.
    std::vector<uint16_t> src565(8 * 8, 0xFFFF);
    std::vector<uint16_t> dst565(2 * 2, 0);
    BlitImageView(MakeImageView(2, 2, 4, kTexFormatRGB565, dst565.data()), MakeImageView(8, 8, 16, kTexFormatRGB565, src565.data()),
                  kImageBlitHighQualityScale);
    // The last pixel is checked, which started as 0. White stays exact through the working format:
    // the full fields 31 and 63 widen to 255 and pack back to full.
    EXPECT_EQ(0xFFFF, dst565[3]);
}

// The rescaler treats alpha as premultiplied (a transparent texel's colour
// still counts), enlarges with the smoothing cubic B-spline, and shrinks
// float images with a kernel that has no negative lobes.
TEST(Blit, HighQualityScaleFiltersAndAlpha)
{
    // A fully transparent red texel beside an opaque green one. Equal weights give 127.5 for both
    // colours, whereas weighting colour by alpha would remove the red.
    const uint8_t pair[8] = {255, 0, 0, 0, 0, 255, 0, 255};
    uint8_t one[4] = {};
    BlitImageView(MakeImageView(1, 1, 4, kTexFormatRGBA32, one), MakeImageView(2, 1, 8, kTexFormatRGBA32, const_cast<uint8_t*>(pair)),
                  kImageBlitHighQualityScale);
    EXPECT_NEAR(128, one[0], 2) << "the transparent red is not weighted out";
    EXPECT_NEAR(128, one[1], 2);

    const uint8_t peak[12] = {0, 0, 0, 255, 255, 0, 0, 255, 0, 0, 0, 255};
    std::vector<uint8_t> wide(9 * 4, 0);
    // Output pixel 4 has its centre at 4.5 / 3 = 1.5, the centre of the middle source texel. Its
    // black neighbours add nothing, leaving 255 * 4/6 = 170; a filter that passes through the
    // source values would give 255.
    BlitImageView(MakeImageView(9, 1, 36, kTexFormatRGBA32, wide.data()), MakeImageView(3, 1, 12, kTexFormatRGBA32, const_cast<uint8_t*>(peak)),
                  kImageBlitHighQualityScale);
    EXPECT_NEAR(170, wide[4 * 4], 2) << "the B-spline: 1/6, 4/6, 1/6 at a source texel's centre";

    std::vector<float> impulse(16 * 4, 0.0f), half(8 * 4, -1.0f);
    for (int c = 0; c < 4; ++c)
        impulse[8 * 4 + c] = 1.0f;
    // Output pixel 2 is centred at source position 5.0 and the impulse at 8.5. The distance of 3.5
    // source pixels is 1.75 once the kernel is stretched by two for the halving. The source mean
    // of 1/16 over eight outputs makes the expected total 0.5.
    BlitImageView(MakeImageView(8, 1, 8 * 16, kTexFormatRGBAFloat, half.data()), MakeImageView(16, 1, 16 * 16, kTexFormatRGBAFloat, impulse.data()),
                  kImageBlitHighQualityScale);
    EXPECT_GT(half[2 * 4], 0.0f) << "no negative lobe 1.75 kernel units from the impulse";
    float total = 0;
    for (int x = 0; x < 8; ++x)
        total += half[x * 4];
    EXPECT_NEAR(0.5f, total, 1e-4f) << "a halving keeps the mean";
}

TEST(Mipmaps, TwoDimensionalChains)
{
    // 4x4 RGBA32: level 1 pixel (0, 0) from 10, 11 / 20, 21 is 15; level 2 from level 1.
    std::vector<uint8_t> chain(CalculateFullMipMapChainSize(4, 4, kTexFormatRGBA32), 0);
    const int values[4][4] = {{10, 11, 50, 50}, {20, 21, 50, 50}, {90, 90, 0, 0}, {90, 90, 0, 0}};
    // Writes the red byte of each level 0 pixel. Level 0 takes 64 bytes, so level 1 starts at byte
    // 64 and level 2 at byte 80.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            chain[(y * 4 + x) * 4] = static_cast<uint8_t>(values[y][x]);
    GenerateMipMaps(chain.data(), 4, 4, 1, kTexFormatRGBA32);
    EXPECT_EQ(15, chain[64]);
    EXPECT_EQ(50, chain[68]);
    EXPECT_EQ(90, chain[72]);
    // Each pairwise step truncates: 65 / 2 = 32, 90 / 2 = 45, then 77 / 2 = 38.
    EXPECT_EQ((((15 + 50) / 2) + ((90 + 0) / 2)) / 2, chain[80]);

    // The tenth byte is the single-pixel level 1. With an odd 3x3 source the expected result is
    // the centre texel itself, 99, and not an average, which over all nine would be about 15.
    uint8_t three[9 + 1] = {1, 2, 3, 4, 99, 6, 7, 8, 9, 0};
    GenerateMipMaps(three, 3, 3, 1, kTexFormatAlpha8);
    EXPECT_EQ(99, three[9]);

    // Height stays at 1 while the width halves, so neighbours are averaged along the row: 0 and 10
    // give 5, then 5 and 25 give 15, then 15 and 55 give 35.
    uint8_t row[8 + 4 + 2 + 1] = {0, 10, 20, 30, 40, 50, 60, 70};
    GenerateMipMaps(row, 8, 1, 1, kTexFormatAlpha8);
    EXPECT_EQ(Bytes({5, 25, 45, 65, 15, 55, 35}), std::vector<uint8_t>(row + 8, row + 15));
}

TEST(Mipmaps, VolumesAverageSlicePairs)
{
    // Two slices of 16 floats, followed by one RGBA pixel for level 1. Filling the slices with 1
    // and 3 makes 2 reachable only if both take part equally.
    std::vector<float> volume(2 * 2 * 2 * 4 + 4, 0.0f);
    for (int i = 0; i < 16; ++i)
        volume[i] = 1.0f;
    for (int i = 16; i < 32; ++i)
        volume[i] = 3.0f;
    GenerateMipMaps(reinterpret_cast<uint8_t*>(volume.data()), 2, 2, 2, kTexFormatRGBAFloat);
    for (int i = 32; i < 36; ++i)
        EXPECT_EQ(2.0f, volume[i]);

    // 4x4x3: level 1 is 2x2x1 from slices 0 and 1; slice 2 takes no part.
    std::vector<uint8_t> bytes(4 * 4 * 3 * 4 + 2 * 2 * 4 + 4, 0);
    std::fill(bytes.begin(), bytes.begin() + 64, 100);
    std::fill(bytes.begin() + 64, bytes.begin() + 128, 201);
    std::fill(bytes.begin() + 128, bytes.begin() + 192, 0);
    // The mean of 100 and 201 truncates to 150; counting the zero slice as well would give about
    // 100. The two checks cover the first and last byte of level 1.
    GenerateMipMaps(bytes.data(), 4, 4, 3, kTexFormatRGBA32);
    EXPECT_EQ(150, bytes[192]);
    EXPECT_EQ(150, bytes[192 + 15]);
}

TEST(Mipmaps, RefusalsLeaveTheBuffer)
{
    LogCapture::Scope capture;
    uint8_t pixel[4] = {1, 2, 3, 4};
    GenerateMipMaps(pixel, 0, 8, 1, kTexFormatRGBA32);
    EXPECT_EQ(1, LogCapture::CountExactly("Invalid width (0) or height (8) used for creating mipmaps."));
    // A 1x1x1 image is already at its smallest level, so there is nothing to generate and nothing
    // to log.
    GenerateMipMaps(pixel, 1, 1, 1, kTexFormatRGBA32);
    std::vector<uint8_t> dxt(CalculateFullMipMapChainSize(8, 8, kTexFormatDXT5), 0x5A);
    GenerateMipMaps(dxt.data(), 8, 8, 1, kTexFormatDXT5);
    // The single entry is the invalid-size message from the first call, which shows that the 1x1
    // and DXT5 calls return silently. The 0x5A fill then shows that the compressed data was left
    // as it was.
    EXPECT_EQ(1u, LogCapture::Entries().size());
    for (uint8_t v : dxt)
        EXPECT_EQ(0x5A, v);
}
