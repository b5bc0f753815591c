// ETC/ETC2/EAC, PVRTC and ASTC decoding and the decompression dispatcher.

#include <gtest/gtest.h>

#include <astcenc.h>

#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Graphics/Image/ASTCDecoder.h"
#include "Runtime/Graphics/Image/ETCDecoder.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/PVRTCDecoder.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "tests/Image/DecoderTestBlocks.h"
#include "tests/Support/LogCapture.h"

using namespace TestBlocks;

namespace
{
struct RGBA
{
    uint8_t r, g, b, a;
    bool operator==(const RGBA& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};
std::ostream& operator<<(std::ostream& os, const RGBA& c)
{
    return os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}
RGBA At(const std::vector<uint8_t>& image, int width, int x, int y)
{
    const uint8_t* p = &image[(y * width + x) * 4];
    return RGBA{p[0], p[1], p[2], p[3]};
}
} // namespace

TEST(ETCDecoder, BlocksInRowMajorOrder)
{
    std::vector<uint8_t> data;
    PushBigEndian(data, SolidETC(1, 0, 0));
    PushBigEndian(data, SolidETC(0, 1, 0));
    PushBigEndian(data, SolidETC(0, 0, 1));
    PushBigEndian(data, SolidETC(1, 1, 1));
    std::vector<uint8_t> out(8 * 8 * 4);
    DecodeETCToRGBA32(out.data(), data.data(), data.size(), 8, 8, 8, 8);
    EXPECT_EQ((RGBA{19, 2, 2, 255}), At(out, 8, 0, 0));
    EXPECT_EQ((RGBA{2, 19, 2, 255}), At(out, 8, 7, 3));
    EXPECT_EQ((RGBA{2, 2, 19, 255}), At(out, 8, 0, 4));
    EXPECT_EQ((RGBA{19, 19, 19, 255}), At(out, 8, 7, 7));

    std::vector<uint16_t> rgb565(64);
    DecodeETCToRGB565(rgb565.data(), data.data(), data.size(), 8, 8, 8, 8);
    EXPECT_EQ((19 >> 3) << 11 | (2 >> 2) << 5 | (2 >> 3), rgb565[0]);
}

TEST(ETCDecoder, EdgeBlocksAreClippedToTheDestination)
{
    std::vector<uint8_t> data;
    for (int i = 0; i < 4; ++i)
        PushBigEndian(data, SolidETC(i + 1, 0, 0));
    // Exactly 6x6 pixels: ASan catches any write past the destination.
    std::vector<uint8_t> exact(6 * 6 * 4, 0xEE);
    DecodeETCToRGBA32(exact.data(), data.data(), data.size(), 6, 6, 6, 6);
    EXPECT_EQ(19, At(exact, 6, 3, 3).r);
    EXPECT_EQ(36, At(exact, 6, 5, 0).r);
    EXPECT_EQ(53, At(exact, 6, 0, 5).r);
    EXPECT_EQ(70, At(exact, 6, 5, 5).r);
    std::vector<uint8_t> whole(8 * 8 * 4, 0xEE);
    DecodeETCToRGBA32(whole.data(), data.data(), data.size(), 6, 6, 8, 8);
    EXPECT_EQ(70, At(whole, 8, 7, 7).r);
}

TEST(ETCDecoder, ReadsStayInsideTheLevel)
{
    // The bit-rate rule stores a 5x5 level in 13 bytes; its four blocks need
    // 32. Missing bytes read as 0 (an all-zero block decodes to 2, 2, 2).
    std::vector<uint8_t> data;
    PushBigEndian(data, SolidETC(15, 15, 15));
    data.resize(CalculateImageSize(5, 5, kTexFormatETC_RGB4), 0);
    ASSERT_EQ(13u, data.size());
    std::vector<uint8_t> out(8 * 8 * 4);
    DecodeETCToRGBA32(out.data(), data.data(), data.size(), 5, 5, 8, 8);
    EXPECT_EQ((RGBA{255, 255, 255, 255}), At(out, 8, 0, 0));
    EXPECT_EQ((RGBA{2, 2, 2, 255}), At(out, 8, 4, 4));
    std::vector<uint8_t> rgba8(CalculateImageSize(5, 5, kTexFormatETC2_RGBA8));
    DecodeETC2RGBA8ToRGBA32(out.data(), rgba8.data(), rgba8.size(), 5, 5, 8, 8);
    EXPECT_EQ((RGBA{2, 2, 2, 0}), At(out, 8, 4, 4));
}

TEST(ETCDecoder, PunchThroughTransparencyAndModifiers)
{
    const int indices[4][4] = {{2, 0, 1, 3}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    std::vector<uint8_t> data;
    PushBigEndian(data, DifferentialETC(16, 16, 16, 0, false, indices)); // opaque bit 0
    std::vector<uint8_t> out(16 * 4);
    DecodeETC2RGBA1ToRGBA32(out.data(), data.data(), data.size(), 4, 4, 4, 4);
    EXPECT_EQ((RGBA{0, 0, 0, 0}), At(out, 4, 0, 0));
    EXPECT_EQ((RGBA{132, 132, 132, 255}), At(out, 4, 1, 0)); // index 0: the base itself
    EXPECT_EQ((RGBA{140, 140, 140, 255}), At(out, 4, 2, 0)); // +8
    EXPECT_EQ((RGBA{124, 124, 124, 255}), At(out, 4, 3, 0)); // -8
    std::vector<uint16_t> rgba4444(16, 0xEEEE);
    DecodeETC2RGBA1ToRGBA4444(rgba4444.data(), data.data(), data.size(), 4, 4, 4, 4);
    EXPECT_EQ(0, rgba4444[0]);
    EXPECT_EQ(0x888F, rgba4444[4]);

    // With the opaque bit every pixel is opaque and index 2 is -2.
    data.clear();
    PushBigEndian(data, DifferentialETC(16, 16, 16, 0, true, indices));
    DecodeETC2RGBA1ToRGBA32(out.data(), data.data(), data.size(), 4, 4, 4, 4);
    EXPECT_EQ((RGBA{130, 130, 130, 255}), At(out, 4, 0, 0));
    EXPECT_EQ((RGBA{134, 134, 134, 255}), At(out, 4, 1, 0));
}

TEST(ETCDecoder, AlphaAndEACChannels)
{
    std::vector<uint8_t> rgba8;
    PushBigEndian(rgba8, EAC(128, 0, 5, 7));
    PushBigEndian(rgba8, SolidETC(2, 4, 6));
    std::vector<uint8_t> out(16 * 4);
    DecodeETC2RGBA8ToRGBA32(out.data(), rgba8.data(), rgba8.size(), 4, 4, 4, 4);
    EXPECT_EQ((RGBA{36, 70, 104, 128}), At(out, 4, 2, 3));
    std::vector<uint16_t> rgba4444(16);
    DecodeETC2RGBA8ToRGBA4444(rgba4444.data(), rgba8.data(), rgba8.size(), 4, 4, 4, 4);
    EXPECT_EQ(8, rgba4444[5] & 0xF);

    std::vector<uint8_t> r;
    PushBigEndian(r, EAC(100, 2, 0, 3)); // -15 x 2
    DecodeEACRToRGBA32(out.data(), r.data(), r.size(), 4, 4, 4, 4);
    EXPECT_EQ((RGBA{70, 0, 0, 255}), At(out, 4, 1, 2));
    std::vector<uint8_t> rg;
    PushBigEndian(rg, EAC(250, 15, 0, 7)); // +14 x 15, clamped
    PushBigEndian(rg, EAC(10, 15, 0, 3));  // -15 x 15, clamped
    DecodeEACRGToRGBA32(out.data(), rg.data(), rg.size(), 4, 4, 4, 4);
    EXPECT_EQ((RGBA{255, 0, 0, 255}), At(out, 4, 3, 3));

    // Per-pixel indices: pixel (x, y) at bits 47 - 12x - 3y.
    uint64_t word = (uint64_t(100) << 56) | (uint64_t(1) << 52);
    word |= uint64_t(7) << (45 - 3 * (4 * 1 + 2)); // pixel (1, 2): +14
    uint8_t values[16];
    DecodeEACBlock(word, values);
    EXPECT_EQ(114, values[2 * 4 + 1]);
    EXPECT_EQ(97, values[0]);
}

TEST(ETCDecoder, UnpackNormalMaps)
{
    uint8_t pixels[8] = {0, 128, 0, 128, 0, 255, 0, 255};
    UnpackNormalMapXY(pixels, 2);
    EXPECT_EQ((RGBA{128, 128, 254, 255}), (RGBA{pixels[0], pixels[1], pixels[2], pixels[3]}));
    EXPECT_EQ((RGBA{255, 255, 0, 255}), (RGBA{pixels[4], pixels[5], pixels[6], pixels[7]}));
}

TEST(PVRTCDecoder, SolidBlocksAndModulation)
{
    // 8x8 at 4 bits per pixel: 2x2 blocks, A black, B white.
    struct Case
    {
        uint32_t modulation;
        bool punch;
        RGBA expected;
    } cases[] = {
        {0x00000000, false, {0, 0, 0, 255}},     {0xFFFFFFFF, false, {255, 255, 255, 255}},
        {0x55555555, false, {96, 96, 96, 255}},  {0xAAAAAAAA, false, {159, 159, 159, 255}},
        {0x55555555, true, {128, 128, 128, 255}}, {0xAAAAAAAA, true, {128, 128, 128, 0}},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> data;
        for (int i = 0; i < 4; ++i)
            PushPVRTC(data, c.modulation, OpaqueA(0, 0, 0), OpaqueB(31, 31, 31), c.punch);
        std::vector<uint8_t> out(8 * 8 * 4);
        ASSERT_TRUE(DecodePVRTC(data.data(), data.size(), 8, 8, false, out.data(), 8, 8));
        EXPECT_EQ(c.expected, At(out, 8, 5, 3)) << std::hex << c.modulation << " " << c.punch;
    }
}

// Colour A is the low half of a block's colour word, so modulation 0 takes
// it and modulation 3 the high half, B (bytes written by hand).
TEST(PVRTCDecoder, ModulationZeroTakesColourAFromTheLowHalf)
{
    const uint8_t colors[4] = {0xE0, 0x83, 0x00, 0xFC}; // A opaque green, B opaque red
    for (uint32_t modulation : {0x00000000u, 0xFFFFFFFFu})
    {
        std::vector<uint8_t> data;
        for (int i = 0; i < 4; ++i)
        {
            for (int k = 0; k < 4; ++k)
                data.push_back(static_cast<uint8_t>(modulation >> (8 * k)));
            data.insert(data.end(), colors, colors + 4);
        }
        std::vector<uint8_t> out(8 * 8 * 4);
        ASSERT_TRUE(DecodePVRTC(data.data(), data.size(), 8, 8, false, out.data(), 8, 8));
        EXPECT_EQ(modulation == 0 ? (RGBA{0, 255, 0, 255}) : (RGBA{255, 0, 0, 255}), At(out, 8, 5, 3)) << std::hex << modulation;
    }
}

TEST(PVRTCDecoder, TwoBitsPerPixelModes)
{
    std::vector<uint8_t> direct;
    for (int i = 0; i < 4; ++i)
        PushPVRTC(direct, 0x0000FFFF, OpaqueA(0, 0, 0), OpaqueB(31, 31, 31), false);
    std::vector<uint8_t> out(16 * 8 * 4);
    ASSERT_TRUE(DecodePVRTC(direct.data(), direct.size(), 16, 8, true, out.data(), 16, 8));
    EXPECT_EQ(255, At(out, 16, 3, 1).r); // rows 0 and 1 of each block take B
    EXPECT_EQ(0, At(out, 16, 3, 2).r);

    // Interpolated: every stored value 3, so the others interpolate to 8 too.
    std::vector<uint8_t> interpolated;
    for (int i = 0; i < 4; ++i)
        PushPVRTC(interpolated, 0xFFFFFFFE, OpaqueA(0, 0, 0), OpaqueB(31, 31, 31), true);
    ASSERT_TRUE(DecodePVRTC(interpolated.data(), interpolated.size(), 16, 8, true, out.data(), 16, 8));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(255, At(out, 16, x, y).g) << x << "," << y;
}

TEST(PVRTCDecoder, MortonOrderOnARectangularGrid)
{
    // 16x8 at 4 bits per pixel: 4x2 blocks; block centres carry their own colour.
    std::vector<uint8_t> data;
    for (uint32_t index = 0; index < 8; ++index)
        PushPVRTC(data, 0, OpaqueA(index * 4, 0, 0), OpaqueB(0, 0, 0), false);
    std::vector<uint8_t> out(16 * 8 * 4);
    ASSERT_TRUE(DecodePVRTC(data.data(), data.size(), 16, 8, false, out.data(), 16, 8));
    const uint32_t expectedIndex[2][4] = {{0, 2, 4, 6}, {1, 3, 5, 7}};
    for (int by = 0; by < 2; ++by)
        for (int bx = 0; bx < 4; ++bx)
        {
            const uint32_t v = expectedIndex[by][bx] * 4;
            EXPECT_EQ((v << 3) | (v >> 2), At(out, 16, bx * 4 + 2, by * 4 + 2).r) << bx << "," << by;
        }
}

TEST(PVRTCDecoder, RefusesSizesWithoutAMortonOrder)
{
    // 24x24 at 4 bits per pixel: 36 blocks whose Morton indices reach 51.
    std::vector<uint8_t> data(CalculateImageSize(24, 24, kTexFormatPVRTC_RGB4), 0);
    std::vector<uint8_t> out(24 * 24 * 4, 0xEE);
    EXPECT_FALSE(DecodePVRTC(data.data(), data.size(), 24, 24, false, out.data(), 24, 24));
    EXPECT_EQ(0xEE, out[0]);
    EXPECT_TRUE(DecodePVRTC(data.data(), data.size(), 16, 0, false, out.data(), 16, 16));
    // A 1x1 image still reads its 2x2 blocks, and no more than the data holds.
    std::vector<uint8_t> tiny(8, 0);
    uint8_t pixel[4] = {};
    EXPECT_TRUE(DecodePVRTC(tiny.data(), tiny.size(), 1, 1, false, pixel, 1, 1));
}

namespace
{
std::vector<uint8_t> CompressASTC(const std::vector<uint8_t>& rgba, int width, int height, int edge)
{
    astcenc_config config;
    EXPECT_EQ(ASTCENC_SUCCESS, astcenc_config_init(ASTCENC_PRF_LDR, edge, edge, 1, ASTCENC_PRE_FASTEST, 0, &config));
    astcenc_context* context = nullptr;
    EXPECT_EQ(ASTCENC_SUCCESS, astcenc_context_alloc(&config, 1, &context));
    void* slices[1] = {const_cast<uint8_t*>(rgba.data())};
    astcenc_image image{static_cast<unsigned>(width), static_cast<unsigned>(height), 1, ASTCENC_TYPE_U8, slices};
    const astcenc_swizzle swizzle = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    std::vector<uint8_t> out(((width + edge - 1) / edge) * ((height + edge - 1) / edge) * 16);
    EXPECT_EQ(ASTCENC_SUCCESS, astcenc_compress_image(context, &image, &swizzle, out.data(), out.size(), 0));
    astcenc_context_free(context);
    return out;
}
} // namespace

TEST(ASTCDecoder, VoidExtentAndCompressedImages)
{
    std::vector<uint8_t> block;
    PushASTCVoidExtent(block, 0xFFFF, 0x8080, 0x0000, 0xFFFF);
    uint8_t out[6 * 6 * 4];
    ASSERT_TRUE(DecodeASTC(block.data(), block.size(), 6, 6, 6, out, 6, 6));
    EXPECT_EQ((RGBA{255, 128, 0, 255}), (RGBA{out[140], out[141], out[142], out[143]}));

    // 7x7 in 5x5 blocks: a stored level of 64 bytes, decoded row by row into a
    // wider destination.
    std::vector<uint8_t> image(7 * 7 * 4);
    for (int i = 0; i < 7 * 7; ++i)
    {
        image[i * 4] = static_cast<uint8_t>(i * 5);
        image[i * 4 + 1] = 40;
        image[i * 4 + 2] = 200;
        image[i * 4 + 3] = 255;
    }
    const std::vector<uint8_t> data = CompressASTC(image, 7, 7, 5);
    ASSERT_EQ(CalculateImageSize(7, 7, kTexFormatASTC_RGBA_5x5), data.size());
    std::vector<uint8_t> wide(10 * 10 * 4, 0xEE);
    ASSERT_TRUE(DecodeASTC(data.data(), data.size(), 7, 7, 5, wide.data(), 10, 10));
    EXPECT_EQ(0xEE, wide[(0 * 10 + 7) * 4]);
    EXPECT_EQ(0xEE, wide[(7 * 10 + 0) * 4]);
    EXPECT_NEAR(48 * 5, wide[(6 * 10 + 6) * 4], 12);
    EXPECT_NEAR(40, wide[(3 * 10 + 3) * 4 + 1], 4);

    // Truncated data reads as zero blocks instead of past the buffer.
    std::vector<uint8_t> shortData(data.begin(), data.begin() + 16);
    EXPECT_TRUE(DecodeASTC(shortData.data(), shortData.size(), 7, 7, 5, wide.data(), 10, 10));
    EXPECT_FALSE(DecodeASTC(data.data(), data.size(), 7, 7, 7, wide.data(), 10, 10));
}

TEST(ASTCDecoder, ConcurrentDecodesShareOneContextPerBlockSize)
{
    std::vector<uint8_t> block;
    PushASTCVoidExtent(block, 0x0000, 0xFFFF, 0x0000, 0xFFFF);
    std::vector<std::thread> threads;
    std::vector<int> ok(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            uint8_t out[4 * 4 * 4];
            for (int i = 0; i < 20; ++i)
                ok[t] += DecodeASTC(block.data(), block.size(), 4, 4, 4, out, 4, 4) && out[1] == 255 ? 1 : 0;
        });
    for (std::thread& t : threads)
        t.join();
    for (int v : ok)
        EXPECT_EQ(20, v);
}

TEST(Decompression, DispatcherNarrowsAndRefuses)
{
    std::vector<uint8_t> eac;
    PushBigEndian(eac, EAC(100, 0, 0, 0));
    PushBigEndian(eac, EAC(50, 0, 0, 0));
    // EAC into one- and two-byte destinations: exactly sized buffers.
    std::vector<uint8_t> r8(16, 0);
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatEAC_R, kTexFormatR8, 4, 4, eac.data(), 8, 4, 4, r8.data()));
    EXPECT_EQ(100, r8[15]);
    std::vector<uint8_t> rg16(32, 0);
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatEAC_RG, kTexFormatRG16, 4, 4, eac.data(), 16, 4, 4, rg16.data()));
    EXPECT_EQ(100, rg16[30]);
    EXPECT_EQ(50, rg16[31]);

    std::vector<uint8_t> etc;
    PushBigEndian(etc, SolidETC(1, 2, 3));
    std::vector<uint8_t> argb(16 * 4, 0);
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatETC_RGB4, kTexFormatARGB32, 4, 4, etc.data(), 8, 4, 4, argb.data()));
    EXPECT_EQ((RGBA{255, 19, 36, 53}), At(argb, 4, 3, 3));
    std::vector<uint8_t> untouched(16 * 4, 0xEE);
    EXPECT_FALSE(DecompressNativeTextureFormat(kTexFormatETC_RGB4, kTexFormatDXT1, 4, 4, etc.data(), 8, 4, 4, untouched.data()));
    EXPECT_FALSE(DecompressNativeTextureFormat(kTexFormatDXT5, kTexFormatRGBA32, 4, 4, etc.data(), 8, 4, 4, untouched.data()));
    EXPECT_FALSE(DecompressNativeTextureFormat(kTexFormatEAC_R_SIGNED, kTexFormatRGBA32, 4, 4, etc.data(), 8, 4, 4, untouched.data()));
    EXPECT_FALSE(DecompressNativeTextureFormat(kTexFormatETC_RGB4_3DS, kTexFormatRGBA32, 4, 4, etc.data(), 8, 4, 4, untouched.data()));
    EXPECT_FALSE(DecompressNativeTextureFormat(kTexFormatPVRTC_RGB4, kTexFormatRGBA32, 24, 24, etc.data(), 8, 24, 24, untouched.data()));
    for (uint8_t v : untouched)
        ASSERT_EQ(0xEE, v);
}

TEST(Decompression, WarningsNameTheFamily)
{
    LogCapture::Scope capture;
    WarnCompressedFormatUnsupported(kTexFormatPVRTC_RGBA2);
    WarnCompressedFormatUnsupported(kTexFormatETC2_RGBA8Crunched);
    WarnCompressedFormatUnsupported(kTexFormatRGBA32);
    ASSERT_EQ(3u, LogCapture::Console().size());
    EXPECT_EQ("WARNING: PVRTC texture format is not supported, decompressing texture\n", LogCapture::Console()[0]);
    EXPECT_EQ("WARNING: ETC2 texture format is not supported, decompressing texture\n", LogCapture::Console()[1]);
    EXPECT_EQ("WARNING: Compressed texture format (4) is not supported, decompressing texture\n", LogCapture::Console()[2]);
}

TEST(Decompression, ExtractedLevelsReadOnlyTheirOwnBytes)
{
    // A 7x7 ASTC 6x6 level holds 4 blocks (64 bytes); decoding it at the
    // scratch size (12x12) would need the same 4 blocks, at 8x8 rounding 9.
    std::vector<uint8_t> level;
    for (int i = 0; i < 4; ++i)
        PushASTCVoidExtent(level, 0xFFFF, 0, 0, 0xFFFF);
    ASSERT_EQ(CalculateImageSize(7, 7, kTexFormatASTC_RGBA_6x6), level.size());
    std::vector<uint8_t> dst(8 * 8 * 4, 0);
    ASSERT_TRUE(ExtractImageLevelConverted(level.data(), level.size(), 7, 7, kTexFormatASTC_RGBA_6x6,
                                           MakeImageView(8, 8, 32, kTexFormatRGBA32, dst.data()), 0, false));
    EXPECT_EQ((RGBA{255, 0, 0, 255}), At(dst, 8, 7, 7)); // edge extended
    std::vector<uint8_t> five(CalculateImageSize(5, 5, kTexFormatASTC_RGBA_5x5));
    std::vector<uint8_t> small(2 * 2 * 4);
    EXPECT_TRUE(ExtractImageLevelConverted(five.data(), five.size(), 5, 5, kTexFormatASTC_RGBA_5x5,
                                           MakeImageView(2, 2, 8, kTexFormatRGBA32, small.data()), 2, false));
    std::vector<uint8_t> rgb(3 * 2);
    EXPECT_FALSE(ExtractImageLevelConverted(rgb.data(), rgb.size(), 2, 2, kTexFormatRGB24,
                                            MakeImageView(2, 2, 8, kTexFormatRGBA32, small.data()), 0, false));
    EXPECT_FALSE(ExtractImageLevelConverted(rgb.data(), rgb.size(), 4, 4, kTexFormatDXT1,
                                            MakeImageView(2, 2, 8, kTexFormatRGBA32, small.data()), 0, false));
}

// The device formats' fallbacks convert plain images too: Alpha16 narrows to
// Alpha8 (rounded), a pair nothing converts reports it and writes nothing.
TEST(Decompression, FormatImagesConvertOrRefuse)
{
    const uint16_t alpha16[4] = {0, 12850, 51400, 65535};
    std::vector<uint8_t> alpha8(4, 0xEE);
    ASSERT_TRUE(ConvertFormatImagesPacked(62, alpha16, sizeof(alpha16), 61, alpha8.data(), 2, 2, 1));
    EXPECT_EQ((std::vector<uint8_t>{0, 50, 200, 255}), alpha8);
    EXPECT_FALSE(ConvertFormatImagesPacked(62, alpha16, sizeof(alpha16) - 1, 61, alpha8.data(), 2, 2, 1)) << "short";

    // Padded destination rows stay as they were past each row.
    std::vector<uint8_t> padded(8, 0xEE);
    ASSERT_TRUE(ConvertFormatImages(62, alpha16, sizeof(alpha16), 61, padded.data(), 4, 2, 2, 1));
    EXPECT_EQ((std::vector<uint8_t>{0, 50, 0xEE, 0xEE, 200, 255, 0xEE, 0xEE}), padded);

    const uint8_t rgba[4] = {10, 20, 30, 40};
    std::vector<uint8_t> untouched(8, 0xEE);
    EXPECT_FALSE(ConvertFormatImagesPacked(8, rgba, sizeof(rgba), 62, untouched.data(), 1, 1, 1)) << "into Alpha16";
    EXPECT_FALSE(ConvertFormatImagesPacked(29, rgba, sizeof(rgba), 5, untouched.data(), 1, 1, 1)) << "no stored format";
    for (uint8_t v : untouched)
        ASSERT_EQ(0xEE, v);
    std::vector<uint8_t> bgra(4, 0);
    ASSERT_TRUE(ConvertFormatImagesPacked(8, rgba, sizeof(rgba), 66, bgra.data(), 1, 1, 1));
    EXPECT_EQ((std::vector<uint8_t>{30, 20, 10, 40}), bgra);
}
