/*
 * Checks texture copies of four sizes: whole textures, elements, single mips and regions. A
 * successful copy is judged by the CPU bytes of the destination and by the calls the device
 * recorded, a refused one mostly by its logged message. The device's lists grow through a test, so
 * their counts are running totals, and an unchanged total shows that refused copies never got that
 * far. Textures are filled with byte ramps, which lets the tests tell from which offset copied
 * bytes came.
 */
#include <cstring>

#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture2DArray.h"
#include "Runtime/Graphics/TextureCopy.h"
#include "tests/Support/LogCapture.h"
#include "tests/Textures/TestTexture.h"
#include "tests/Textures/TextureTestSupport.h"

namespace
{
class TextureCopyTest : public TextureTest
{
protected:
    // Byte i of the CPU data, mips included, becomes (fill + i) modulo 256. An 8x8 RGBA32 level
    // has 256 bytes, so each value occurs in it once. The upload keeps the mips, so the ramp
    // written into the smaller levels is not replaced by generated ones.
    Texture2D* MakeTexture(int width, int height, int format, bool mips, uint8_t fill)
    {
        Texture2D* texture = NewObject<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(width, height, format, mips ? static_cast<int>(kTextureInitMipMaps) : 0, 1, -1, 0));
        SharedTextureData* data = texture->GetTextureData();
        for (size_t i = 0; i < data->data.size(); ++i)
            data->data[i] = (uint8_t)(fill + i);
        texture->UpdateImageDataKeepMips();
        return texture;
    }
    static const uint8_t* Pixels(Texture2D* texture) { return texture->GetTextureData()->data.data(); }
    // back() is undefined on an empty list, so an empty log is answered with an empty string and
    // the comparison fails normally.
    static std::string LastMessage()
    {
        return LogCapture::Entries().empty() ? std::string() : LogCapture::Entries().back().message;
    }
};
}

TEST_F(TextureCopyTest, WholeCopiesMirrorTheCPUDataAndRefuseMismatches)
{
    Texture2D* a = MakeTexture(8, 8, kTexFormatRGBA32, false, 1);
    Texture2D* b = MakeTexture(8, 8, kTexFormatRGBA32, false, 100);
    ASSERT_TRUE(CopyTexture(a, b));
    // The ramps start at 1 and 100, so the buffers differed at every byte before the copy.
    EXPECT_EQ(0, std::memcmp(Pixels(a), Pixels(b), 8 * 8 * 4));
    ASSERT_EQ(1u, device->copies.size());
    EXPECT_EQ(a->GetTextureID(), device->copies[0].source);
    EXPECT_EQ(b->GetTextureID(), device->copies[0].destination);

    struct Case { Texture* src; Texture* dst; const char* message; };
    Texture2D* small = MakeTexture(4, 8, kTexFormatRGBA32, false, 0);
    Texture2D* mipped = MakeTexture(8, 8, kTexFormatRGBA32, true, 0);
    Texture2D* other = MakeTexture(8, 8, kTexFormatRGB24, false, 0);
    // A full 8x8 chain has the levels 8, 4, 2 and 1, hence 4 mips; the byte sizes are 8 * 8 * 4 =
    // 256 and 8 * 8 * 3 = 192. The small and mipped textures differ in byte size too, so their
    // rows also fix the order of the checks: dimensions and mip counts are reported before data
    // sizes.
    const Case cases[] = {
        {nullptr, b, "Graphics.CopyTexture called with null source texture"},
        {a, nullptr, "Graphics.CopyTexture called with null destination texture"},
        {a, small, "Graphics.CopyTexture called with mismatching texture sizes (src 8x8x1 dst 4x8x1)"},
        {a, mipped, "Graphics.CopyTexture called with mismatching mip counts (src 1 dst 4)"},
        {a, a, "Graphics.CopyTexture(Texture, Texture) called with identical source and destination texture."},
        {a, other, "Graphics.CopyTexture called with mismatching texture data sizes, perhaps formats are incompatible? (srcsize=256 dstsize=192)"},
    };
    for (const Case& c : cases)
    {
        // Cleared for each row, so that a message left by an earlier row cannot satisfy this one.
        LogCapture::Clear();
        EXPECT_FALSE(CopyTexture(c.src, c.dst)) << c.message;
        EXPECT_EQ(c.message, LastMessage());
    }
    EXPECT_EQ(1u, device->copies.size());

    // A texture without CPU data (a render target) is copied on the GPU only.
    TestTexture* target = NewObject<TestTexture>();
    target->width = target->height = 8;
    EXPECT_TRUE(CopyTexture(target, b));
    EXPECT_EQ(2u, device->copies.size());
}

TEST_F(TextureCopyTest, ElementCopiesCheckMipsAndElementsFirst)
{
    Texture2D* a = MakeTexture(8, 8, kTexFormatRGBA32, true, 1);
    Texture2D* b = MakeTexture(8, 8, kTexFormatRGBA32, true, 100);
    Texture2D* single = MakeTexture(8, 8, kTexFormatRGBA32, false, 100);
    EXPECT_FALSE(CopyTextureElement(a, 0, single, 0));
    EXPECT_EQ("Graphics.CopyTexture called with mismatching mip counts (src 4 dst 1)", LastMessage());
    EXPECT_TRUE(device->elementCopies.empty());

    ASSERT_TRUE(CopyTextureElement(a, 0, b, 0));
    EXPECT_EQ(0, std::memcmp(Pixels(a), Pixels(b), a->GetTextureData()->data.size() - 4));
    // The element goes to the device one level at a time: 8x8, 4x4, 2x2 and 1x1.
    EXPECT_EQ(4u, device->elementCopies.size());

    // One mip into another of the same size only.
    EXPECT_TRUE(CopyTextureElementMip(a, 0, 1, a, 0, 2) == false);
    EXPECT_EQ("Graphics.CopyTexture called with mismatching sizes (src 4x4 dst 2x2)", LastMessage());
    // Four mips are numbered 0 to 3, so 4 is the first invalid level.
    EXPECT_FALSE(CopyTextureElementMip(a, 0, 4, b, 0, 0));
    EXPECT_EQ("Graphics.CopyTexture called with invalid source mip level (got 4, have 4 mips)", LastMessage());
    EXPECT_FALSE(CopyTextureElementMip(a, 1, 0, b, 0, 0));
    EXPECT_EQ("Graphics.CopyTexture called with invalid source element index (got 1, have 1 elements/layers)", LastMessage());
    EXPECT_FALSE(CopyTextureElementMip(a, 0, 0, b, 0, -1));
    // Only the destination mip is wrong, so the message is logged against b and not against the
    // source.
    EXPECT_EQ(b->GetInstanceID(), LogCapture::Entries().back().instanceID);
    // Texture, element and mip all match here. Sharing only the texture is not what this check
    // refuses: mips 1 and 2 of a were turned down above for their sizes.
    EXPECT_FALSE(CopyTextureElementMip(a, 0, 2, a, 0, 2));
    EXPECT_EQ("Graphics.CopyTexture called with identical source and destination element (srcElement 0, srcMip 2, dstElement 0, dstMip 2).",
              LastMessage());
}

TEST_F(TextureCopyTest, RegionCopiesConvertCPUPixelsAndCheckBounds)
{
    Texture2D* a = MakeTexture(8, 8, kTexFormatRGBA32, false, 0);
    Texture2D* b = MakeTexture(8, 8, kTexFormatARGB32, false, 0);
    uint8_t* src = a->GetTextureData()->data.data();
    const uint8_t rgba[4] = {10, 20, 30, 40};
    std::memcpy(src + (1 * 8 + 2) * 4, rgba, 4); // (2, 1)
    // A 3x2 region placed at (5, 6) ends at 5 + 3 = 8 and 6 + 2 = 8, exactly on the edge of the
    // destination, and must still be accepted.
    ASSERT_TRUE(CopyTextureRegion(a, 0, 0, 2, 1, 3, 2, b, 0, 0, 5, 6));
    // The same pixel with alpha moved to the front, as the destination format stores it; a plain
    // byte copy would fail here.
    const uint8_t argb[4] = {40, 10, 20, 30};
    EXPECT_EQ(0, std::memcmp(Pixels(b) + (6 * 8 + 5) * 4, argb, 4));
    ASSERT_EQ(1u, device->regionCopies.size());

    EXPECT_TRUE(CopyTextureRegion(a, 0, 0, 0, 0, 0, 0, b, 0, 0, 0, 0)); // an empty region reaches the device
    EXPECT_EQ(2u, device->regionCopies.size());
    EXPECT_FALSE(CopyTextureRegion(a, 0, 0, 0, 0, -1, 2, b, 0, 0, 0, 0));
    EXPECT_EQ("Graphics.CopyTexture called with negative region coordinate or size (srcX 0, srcY 0, srcWidth -1, srcHeight 2, dstX 0, dstY 0)",
              LastMessage());
    // 6 + 3 = 9 passes the source width of 8; the destination case below fails in the same way
    // with 7 + 3 = 10.
    EXPECT_FALSE(CopyTextureRegion(a, 0, 0, 6, 0, 3, 2, b, 0, 0, 0, 0));
    EXPECT_EQ("Graphics.CopyTexture called with region not fitting in source element (srcX 6, srcY 0, srcWidth 3, srcHeight 2, srcMip 0)",
              LastMessage());
    EXPECT_FALSE(CopyTextureRegion(a, 0, 0, 0, 0, 3, 2, b, 0, 0, 7, 0));
    EXPECT_EQ("Graphics.CopyTexture called with region not fitting in destination element (dstX 7, dstY 0, srcWidth 3, srcHeight 2, dstMip 0)",
              LastMessage());
    EXPECT_EQ(2u, device->regionCopies.size());

    // Compressed data keeps its CPU copy with a warning; the GPU copy is made.
    Texture2D* etc = MakeTexture(8, 8, kTexFormatETC2_RGB, false, 0);
    // ETC2 RGB packs each 4x4 block into 8 bytes, so the four blocks of an 8x8 texture take 32.
    const std::vector<uint8_t> before(Pixels(etc), Pixels(etc) + 32);
    LogCapture::Clear();
    EXPECT_TRUE(CopyTextureRegion(a, 0, 0, 0, 0, 4, 4, etc, 0, 0, 0, 0));
    EXPECT_EQ("Graphics.CopyTexture with a region will not copy readable texture data for compressed formats (destination texture format 45)",
              LastMessage());
    EXPECT_EQ(0, std::memcmp(before.data(), Pixels(etc), 32));
    EXPECT_EQ(3u, device->regionCopies.size());
}

TEST_F(TextureCopyTest, DepthRegionsCopyOnlyWholeLevels)
{
    TestTexture* depth = NewObject<TestTexture>();
    TestTexture* other = NewObject<TestTexture>();
    depth->depth = true;
    // The levels are 4x4, so a 2x4 region covers half of one and is refused for a depth texture.
    EXPECT_FALSE(CopyTextureRegion(depth, 0, 0, 0, 0, 2, 4, other, 0, 0, 0, 0));
    EXPECT_EQ("Graphics.CopyTexture called with depth resource with region not fitting whole subresource", LastMessage());
    EXPECT_TRUE(CopyTextureRegion(depth, 0, 0, 0, 0, 4, 4, other, 0, 0, 0, 0));
    // A region that covers the whole level is handed to the device as an element copy instead of a
    // region copy.
    EXPECT_TRUE(device->regionCopies.empty());
    EXPECT_EQ(1u, device->elementCopies.size());
}

TEST_F(TextureCopyTest, VolumeCopiesMirrorTheDepthSliceOfTheLevel)
{
    // 4x4x4 RGBA32 with mips: level 0 is four 64-byte slices, level 1 two
    // 16-byte slices from byte 256.
    auto makeVolume = [&](uint8_t fill) {
        Texture3D* volume = NewObject<Texture3D>();
        EXPECT_TRUE(volume->InitTexture(4, 4, 4, kTexFormatRGBA32, true));
        for (uint64_t i = 0; i < volume->GetDataSize(); ++i)
            volume->GetData()[i] = (uint8_t)(fill + i);
        return volume;
    };
    // The start values are 128 apart, so a and b differ at every offset until something is copied.
    Texture3D* a = makeVolume(0);
    Texture3D* b = makeVolume(128);
    const std::vector<uint8_t> before(b->GetData(), b->GetData() + b->GetDataSize());

    // Slice 2 of a starts at 2 * 64 = 128 and slice 1 of b at 64. The snapshot then shows that
    // slice 0 and everything from byte 128 on, smaller levels included, were left alone.
    ASSERT_TRUE(CopyTextureElementMip(a, 2, 0, b, 1, 0));
    EXPECT_EQ(0, std::memcmp(b->GetData() + 64, a->GetData() + 128, 64));
    EXPECT_EQ(0, std::memcmp(b->GetData(), before.data(), 64));
    EXPECT_EQ(0, std::memcmp(b->GetData() + 128, before.data() + 128, before.size() - 128));

    // The element counts slices within the chosen level: slice 1 of level 1 starts at 256 + 16 =
    // 272 and lands in slice 0 at 256.
    ASSERT_TRUE(CopyTextureElementMip(a, 1, 1, b, 0, 1));
    EXPECT_EQ(0, std::memcmp(b->GetData() + 256, a->GetData() + 256 + 16, 16));
    EXPECT_EQ(0, std::memcmp(b->GetData() + 272, before.data() + 272, 16));

    // A 2x2 region of slice 3 from (1, 1) lands at (0, 0) of slice 0.
    ASSERT_TRUE(CopyTextureRegion(a, 3, 0, 1, 1, 2, 2, b, 0, 0, 0, 0));
    // Each row of the region is two pixels, or 8 bytes. The rows start at 192 + 20 = 212 and 192 +
    // 36 = 228 in a, and land at 0 and 16 in b, one 16-byte row apart.
    EXPECT_EQ(0, std::memcmp(b->GetData(), a->GetData() + 192 + (1 * 4 + 1) * 4, 8));
    EXPECT_EQ(0, std::memcmp(b->GetData() + 16, a->GetData() + 192 + (2 * 4 + 1) * 4, 8));
    EXPECT_EQ(3u, device->elementCopies.size() + device->regionCopies.size());
}
