// Image views, owned images and the non-converting image operations.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "tests/Support/LogCapture.h"

// A view keeps its pixel pointer only if both sizes are positive and the format counts as
// addressable. R8, ARGB1555 and RGB9e5Float do; Alpha16, Gray8, DXT1 and 0 do not. The format
// itself is stored either way.
TEST(ImageView, PixelsKeptOnlyForAddressableFormatsWithArea)
{
    uint8_t buffer[64];
    struct Case
    {
        int width, height, format;
        bool keeps;
    } cases[] = {
        {0, 4, kTexFormatRGBA32, false}, {4, -1, kTexFormatRGBA32, false}, {4, 4, kTexFormatAlpha16, false},
        {4, 4, kTexFormatGray8, false},  {4, 4, kTexFormatDXT1, false},     {4, 4, kTexFormatR8, true},
        {4, 4, kTexFormatARGB1555, true}, {4, 4, kTexFormatRGB9e5Float, true}, {4, 4, 0, false},
    };
    for (const Case& c : cases)
    {
        const ImageReference view = MakeImageView(c.width, c.height, 16, c.format, buffer);
        EXPECT_EQ(c.keeps, view.HasPixels()) << c.format << " " << c.width << "x" << c.height;
        EXPECT_EQ(c.format, view.format);
    }
}

TEST(ImageView, SubViewClipsWithoutShrinkingAMovedOrigin)
{
    std::vector<uint8_t> pixels(10 * 10 * 4);
    const ImageReference view = MakeImageView(10, 10, 40, kTexFormatRGBA32, pixels.data());
    const ImageReference sub = GetSubImageView(view, -3, 2, 5, 20);
    // The origin moves from -3 to 0 while the width stays 5 instead of shrinking to 2. The height
    // is cut from 20 to the 8 rows left from row 2 on.
    EXPECT_EQ(5, sub.width);
    EXPECT_EQ(8, sub.height);
    EXPECT_EQ(pixels.data() + 2 * 40, sub.pixels);
    // Column 12 lies past the 10 columns of the view, so no area is left.
    EXPECT_FALSE(GetSubImageView(view, 12, 0, 4, 4).HasPixels());
    const ImageReference none = GetSubImageView(ImageReference(), 0, 0, 4, 4);
    EXPECT_FALSE(none.HasPixels());
    EXPECT_EQ(0, none.width);
    // A caller's size reaching past the int range clips to the view.
    const ImageReference huge = GetSubImageView(view, 3, 2, INT_MAX, INT_MAX);
    EXPECT_EQ(7, huge.width);
    EXPECT_EQ(8, huge.height);
    EXPECT_EQ(pixels.data() + 2 * 40 + 3 * 4, huge.pixels);
}

TEST(ImageView, FlipSwapsOuterRowsAndKeepsTheMiddle)
{
    // Each row is one RGHalf pixel, two 16-bit values in 4 bytes. Rows 0 and 2 trade places and
    // row 1 is its own mirror.
    uint16_t half[3][2] = {{1, 2}, {3, 4}, {5, 6}};
    ImageReference view = MakeImageView(1, 3, 4, kTexFormatRGHalf, half);
    FlipImageViewY(view);
    EXPECT_EQ(5, half[0][0]);
    EXPECT_EQ(6, half[0][1]);
    EXPECT_EQ(3, half[1][0]);
    EXPECT_EQ(1, half[2][0]);
    uint8_t rgb[2][6] = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
    ImageReference rgbView = MakeImageView(2, 2, 6, kTexFormatRGB24, rgb);
    FlipImageViewY(rgbView);
    EXPECT_EQ(7, rgb[0][0]);
    EXPECT_EQ(6, rgb[1][5]);
}

TEST(ImageView, ClearTakesTheTopBitsOfSelectedChannels)
{
    uint16_t rgb565 = 0;
    ClearImageView(MakeImageView(1, 1, 2, kTexFormatRGB565, &rgb565), ColorRGBA32(255, 128, 7, 0), kImageChannelsColor);
    // The low bits are dropped without rounding: 255 >> 3 = 31, 128 >> 2 = 32 and 7 >> 3 = 0,
    // where rounding 7 to the nearest of the 31 steps would give 1.
    EXPECT_EQ((31 << 11) | (32 << 5) | 0, rgb565);
    const uint16_t before = rgb565;
    // RGB565 has no alpha bits, so an alpha-only clear changes nothing.
    ClearImageView(MakeImageView(1, 1, 2, kTexFormatRGB565, &rgb565), ColorRGBA32(0, 0, 0, 255), kImageChannelsAlpha);
    EXPECT_EQ(before, rgb565);

    uint16_t argb1555 = 0x1234;
    // The single alpha bit takes the top bit of the alpha byte: 0x80 turns 0x1234 into 0x9234, and
    // 0x7F clears the bit again. The colour bits stay because their channels are not selected.
    ClearImageView(MakeImageView(1, 1, 2, kTexFormatARGB1555, &argb1555), ColorRGBA32(0, 0, 0, 0x80), kImageChannelsAlpha);
    EXPECT_EQ(0x9234, argb1555);
    ClearImageView(MakeImageView(1, 1, 2, kTexFormatARGB1555, &argb1555), ColorRGBA32(0, 0, 0, 0x7F), kImageChannelsAlpha);
    EXPECT_EQ(0x1234, argb1555);

    uint8_t argb[4] = {1, 2, 3, 4};
    ClearImageView(MakeImageView(1, 1, 4, kTexFormatARGB32, argb), ColorRGBA32(10, 20, 30, 40), kImageChannelsAll);
    // Bytes lie in the order A, R, G, B: 40, 10, 20, 30.
    EXPECT_EQ(0, memcmp(argb, "\x28\x0a\x14\x1e", 4));

    LogCapture::Scope capture;
    float rgbaFloat[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    ClearImageView(MakeImageView(1, 1, 16, kTexFormatRGBAFloat, rgbaFloat), ColorRGBA32(0, 0, 0, 0), kImageChannelsAll);
    // A float image is refused with one message, and its pixels keep their 0.5.
    EXPECT_EQ(1, LogCapture::CountExactly("Clearing float images not supported in player"));
    EXPECT_EQ(0.5f, rgbaFloat[0]);
}

TEST(ImageView, ExtendEdgesRepeatsLastContentColumnAndRow)
{
    uint32_t pixels[8][8] = {};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            pixels[y][x] = 100 * y + x + 1;
    ExtendImageEdges(MakeImageView(8, 8, 32, kTexFormatRGBA32, pixels), 5, 3);
    EXPECT_EQ(pixels[0][4], pixels[0][7]);
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(pixels[2][x], pixels[7][x]) << x;
    // The corner takes the last content pixel, row 2 and column 4: 100 * 2 + 4 + 1 = 205.
    EXPECT_EQ(205u, pixels[7][7]);
}

TEST(ImageView, PaddedBlockCopyZeroFillsAndBoundsItsReads)
{
    // A 5x5 ETC level of 13 stored bytes covers 2x2 blocks: the rest reads as 0.
    std::vector<uint8_t> source(13, 0xAB);
    std::vector<uint8_t> destination(4 * 4 * 8, 0xEE);
    // The four blocks would need 32 bytes, so reading must stop after 13. The 16x16 slot holds 4x4
    // blocks of 8 bytes, and with the last argument true its remaining bytes are zeroed.
    CopyBlockImagePadded(kTexFormatETC_RGB4, source.data(), source.size(), 5, 5, destination.data(), 16, 16, true);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(0xAB, destination[i]) << i;
    for (int i = 13; i < 16; ++i)
        EXPECT_EQ(0, destination[i]) << i;
    for (size_t i = 16; i < destination.size(); ++i)
        EXPECT_EQ(0, destination[i]) << i;

    // ASTC 6x6: one block row of 2 blocks into a 3-block-wide slot.
    std::vector<uint8_t> astc(32, 7);
    std::vector<uint8_t> slot(3 * 2 * 16, 0xEE);
    CopyBlockImagePadded(kTexFormatASTC_RGBA_6x6, astc.data(), astc.size(), 12, 6, slot.data(), 18, 12, false);
    // With the last argument false the padding is left alone: two 16-byte blocks fill bytes 0 to
    // 31, and byte 32 starts the third, untouched block.
    EXPECT_EQ(7, slot[31]);
    EXPECT_EQ(0xEE, slot[32]);
}

TEST(OwnedImage, AllocatesReusesAndReplacesItsBuffer)
{
    OwnedImage empty(0, 5, kTexFormatRGBA32);
    EXPECT_FALSE(empty.HasPixels());

    OwnedImage image(4, 4, kTexFormatRGBA32);
    ASSERT_TRUE(image.HasPixels());
    EXPECT_EQ(16, image.rowBytes);
    // The image needs 4 * 4 * 4 = 64 bytes; the 16 bytes after them must be allocated and zero as
    // well.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(0, image.pixels[64 + i]);
    uint8_t* first = image.pixels;
    // With the last argument false a smaller image stays in the buffer it has, and only the layout
    // changes: a row is now 2 * 4 = 8 bytes.
    image.Reinitialize(2, 2, kTexFormatRGBA32, false);
    EXPECT_EQ(first, image.pixels);
    EXPECT_EQ(8, image.rowBytes);

    OwnedImage exact(4, 4, kTexFormatRGBA32);
    exact.Reinitialize(2, 2, kTexFormatRGBA32, true);
    EXPECT_TRUE(exact.HasPixels());
    EXPECT_EQ(2, exact.width);

    uint8_t rgb[2 * 3] = {1, 2, 3, 4, 5, 6};
    OwnedImage copy;
    // A 2x1 RGB24 view is taken over in its own format, with nothing converted.
    copy.Assign(MakeImageView(2, 1, 6, kTexFormatRGB24, rgb), false);
    ASSERT_TRUE(copy.HasPixels());
    EXPECT_EQ(kTexFormatRGB24, copy.format);
    EXPECT_EQ(0, memcmp(copy.pixels, rgb, 6));
    FreeOwnedImagePixels(copy);
    EXPECT_FALSE(copy.HasPixels());
}

TEST(PixelFormatDesc, ChannelLayouts)
{
    const PixelFormatDesc& argb4444 = GetPixelFormatDesc(kTexFormatARGB4444);
    EXPECT_EQ(0xF000u, argb4444.alpha.mask);
    EXPECT_EQ(0x0F00u, argb4444.red.mask);
    const PixelFormatDesc& rgbaHalf = GetPixelFormatDesc(kTexFormatRGBAHalf);
    EXPECT_TRUE(rgbaHalf.isHalf);
    // In this half format the alpha shift is 3 and the mask is 1 << 3 = 8, so they name the fourth
    // channel and not bits within a 16-bit value.
    EXPECT_EQ(3, rgbaHalf.alpha.shift);
    EXPECT_EQ(8u, rgbaHalf.alpha.mask);
    // RGB9e5Float shares the red mask of RGBA32, so its mask does not describe the packed 9-bit
    // field.
    EXPECT_EQ(GetPixelFormatDesc(kTexFormatRGBA32).red.mask, GetPixelFormatDesc(kTexFormatRGB9e5Float).red.mask);
    EXPECT_EQ(0x8000u, GetPixelFormatDesc(kTexFormatARGB1555).alpha.mask);
}
