/*
 * Loads encoded images into textures and compares what the graphics device returns with the pixels
 * that were encoded. Each test encodes a file in memory, passes it through the loader on the
 * shared fixture and reads the texture back as four bytes per pixel. The size of the result is
 * asserted before single pixels are picked from it.
 */
#include <gtest/gtest.h>

#include <png.h>

#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/ImageDecoding/ImageLoader.h"
#include "tests/ImageDecoding/EncodedImages.h"
#include "tests/Textures/TextureGLTestSupport.h"

namespace
{
class ImageLoaderPixelTest : public TextureGLTest
{
protected:
    // Expects success even for damaged files, because the loader then fills the texture with its
    // error image. A failed expectation does not stop the test, and the texture is returned
    // regardless.
    Texture2D* Load(const std::vector<uint8_t>& bytes)
    {
        Texture2D* t = CreateTexture2DObject(0, kMemBaseObject);
        EXPECT_TRUE(LoadImageIntoTexture(*t, bytes.data(), uint32_t(bytes.size()), false, true));
        return t;
    }
};

// Copies the four bytes of one pixel: with width 2, pixel (1, 1) starts at byte 12. Nothing is
// bounds-checked, so the caller asserts the size first.
std::vector<uint8_t> Pixel(const std::vector<uint8_t>& rgba, int width, int x, int y)
{
    const size_t at = size_t(y * width + x) * 4;
    return std::vector<uint8_t>(rgba.begin() + std::ptrdiff_t(at), rgba.begin() + std::ptrdiff_t(at + 4));
}
} // namespace

TEST_F(ImageLoaderPixelTest, DecodedPngAndTheErrorImageReadBackFromTheDevice)
{
    PngSpec spec;
    spec.width = 2;
    spec.height = 2;
    spec.colorType = PNG_COLOR_TYPE_RGBA;
    // The file's top row is red and green, its bottom row blue and half-transparent white. Four
    // different pixels reveal a flip on either axis.
    spec.rows = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
    Texture2D* png = Load(EncodePng(spec));
    const std::vector<uint8_t> pixels = ReadBack(png->GetTextureID(), 2, 2);
    ASSERT_EQ(16u, pixels.size());
    // Device row 0 is the file's bottom row.
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 255, 255}), Pixel(pixels, 2, 0, 0));
    EXPECT_EQ((std::vector<uint8_t>{255, 255, 255, 128}), Pixel(pixels, 2, 1, 0));
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), Pixel(pixels, 2, 0, 1));
    EXPECT_EQ((std::vector<uint8_t>{0, 255, 0, 255}), Pixel(pixels, 2, 1, 1));

    // Damaged bytes: the red question mark on white.
    std::vector<uint8_t> damaged = EncodePng(spec);
    // The closing chunk of a PNG takes 12 bytes, so cutting 30 also removes 18 bytes of what comes
    // before it.
    damaged.resize(damaged.size() - 30);
    Texture2D* error = Load(damaged);
    // The error image is 8x8 whatever size the file had.
    const std::vector<uint8_t> mark = ReadBack(error->GetTextureID(), 8, 8);
    ASSERT_EQ(256u, mark.size());
    const std::vector<uint8_t> white = {255, 255, 255, 255}, red = {255, 0, 0, 255};
    EXPECT_EQ(white, Pixel(mark, 8, 0, 0));
    EXPECT_EQ(red, Pixel(mark, 8, 3, 0)); // the dot
    EXPECT_EQ(white, Pixel(mark, 8, 3, 2));
    EXPECT_EQ(red, Pixel(mark, 8, 2, 7)); // the top of the hook
}

TEST_F(ImageLoaderPixelTest, DecodedJpegReadsBackFromTheDevice)
{
    std::vector<uint8_t> rgb(8 * 8 * 3);
    for (size_t i = 0; i < rgb.size(); i += 3)
    {
        rgb[i] = 40;
        rgb[i + 1] = 200;
        rgb[i + 2] = 120;
    }
    Texture2D* t = Load(EncodeJpeg(8, 8, rgb));
    const std::vector<uint8_t> pixels = ReadBack(t->GetTextureID(), 8, 8);
    ASSERT_EQ(256u, pixels.size());
    const std::vector<uint8_t> p = Pixel(pixels, 8, 4, 4);
    // JPEG is lossy, so even a flat colour may come back a few levels off.
    EXPECT_NEAR(40, p[0], 4);
    EXPECT_NEAR(200, p[1], 4);
    EXPECT_NEAR(120, p[2], 4);
    // JPEG stores no alpha, so the texture must read as opaque.
    EXPECT_EQ(255, p[3]);
}
