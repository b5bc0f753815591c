/*
 * Checks Texture2D's pixel access from the CPU side: float and 8-bit reads and writes on a chosen
 * mip level, bilinear sampling, argument checks and ReadPixels. The fixture builds a texture, the
 * test calls the accessors, and the results are compared together with the exact log messages.
 * Messages() empties the log as it returns it, so a comparison covers what was logged since the
 * previous drain.
 */
#include <cstring>
#include <vector>

#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Color.h"
#include "tests/Support/LogCapture.h"
#include "tests/Textures/TextureTestSupport.h"

namespace
{
class PixelAccessTest : public TextureTest
{
protected:
    // A failed InitTexture is recorded but does not stop the test, and the texture is returned all
    // the same. The fixed name matters, because messages that quote the texture are compared
    // whole.
    Texture2D* MakeTexture(int width, int height, int format, bool mips)
    {
        Texture2D* texture = NewObject<Texture2D>();
        texture->SetName("pixels");
        EXPECT_TRUE(texture->InitTexture(width, height, format, mips ? static_cast<int>(kTextureInitMipMaps) : 0, 1, -1, 0));
        return texture;
    }
    // Copies the texts before clearing the capture, so calling it for its side effect alone
    // discards what was logged so far.
    static std::vector<std::string> Messages()
    {
        std::vector<std::string> out;
        for (const CapturedLog& entry : LogCapture::Entries())
            out.push_back(entry.message);
        LogCapture::Clear();
        return out;
    }
};
}

TEST_F(PixelAccessTest, ReadsAndWritesGoThroughTheChosenLevel)
{
    Texture2D* texture = MakeTexture(4, 4, kTexFormatRGBA32, true);
    std::vector<ColorRGBAf> level1(4, ColorRGBAf(1.0f, 0.0f, 0.5f, 1.0f));
    // Level 1 of a 4 x 4 texture is 2 x 2, so these four colours fill it exactly.
    texture->SetPixels(0, 0, 2, 2, 4, level1.data(), 1, 0);
    std::vector<ColorRGBA32> read(4);
    ASSERT_TRUE(texture->GetPixels32Rect(0, 0, 2, 2, 1, read.data(), 0));
    // 0.5 * 255 is 127.5, which is stored rounded up as 128.
    EXPECT_EQ(ColorRGBA32(255, 0, 128, 255), read[3]);

    std::vector<ColorRGBA32> whole(16, ColorRGBA32(10, 20, 30, 40));
    texture->SetPixels32(0, whole.data(), 16);
    std::vector<ColorRGBAf> floats(16);
    ASSERT_TRUE(texture->GetPixels(0, 0, 4, 4, 0, floats.data(), 0));
    EXPECT_NEAR(20.0f / 255.0f, floats[5].g, 1e-6f);
    // Level 0 holds one colour throughout, so the sample must equal it whatever the filter weights
    // are.
    const ColorRGBAf sample = texture->GetPixelBilinear(0, 0.5f, 0.5f);
    EXPECT_NEAR(30.0f / 255.0f, sample.b, 1e-5f);
    EXPECT_TRUE(Messages().empty());

    // One colour too few changes nothing.
    std::vector<ColorRGBA32> shortRow(15, ColorRGBA32(0, 0, 0, 0));
    texture->SetPixels32(0, shortRow.data(), 15);
    EXPECT_EQ(std::vector<std::string>{"SetPixels32 called with invalid number of pixels in the array"}, Messages());
    ASSERT_TRUE(texture->GetPixels32Rect(0, 0, 1, 1, 0, read.data(), 0));
    EXPECT_EQ(ColorRGBA32(10, 20, 30, 40), read[0]);
}

TEST_F(PixelAccessTest, BadArgumentsAreReportedWithTheTexture)
{
    Texture2D* texture = MakeTexture(4, 4, kTexFormatRGBA32, false);
    std::vector<ColorRGBAf> colors(16);
    // The texture has one level and one image, so level 1 fails first and image 1 fails next, each
    // with its own message.
    EXPECT_FALSE(texture->GetPixels(0, 0, 1, 1, 1, colors.data(), 0));
    EXPECT_FALSE(texture->GetPixels(0, 0, 1, 1, 0, colors.data(), 1));
    // A refused sample still returns a colour, and that colour is white.
    const ColorRGBAf white = texture->GetPixelBilinear(1, 0.5f, 0.5f);
    EXPECT_EQ(1.0f, white.r);
    const std::vector<std::string> expected = {"Invalid mip level", "GetPixels called on an undefined image (valid values are 0 - 0",
                                               "GetPixelBilinear called on an undefined image (valid values are 0 - 0"};
    EXPECT_EQ(expected, Messages());

    // Width 0 is fine even without data; a dropped CPU copy logs once.
    Texture2D* bare = NewObject<Texture2D>();
    bare->SetName("bare");
    EXPECT_TRUE(bare->GetPixels(0, 0, 0, 4, 0, colors.data(), 0));
    bare->SetIsReadable(false);
    EXPECT_FALSE(bare->GetPixels(0, 0, 1, 1, 0, colors.data(), 0));
    EXPECT_FALSE(bare->GetPixels(0, 0, 1, 1, 0, colors.data(), 0));
    const std::vector<std::string> once = {
        "Texture 'bare' is not readable, the texture memory can not be accessed from scripts. You can make the texture "
        "readable in the Texture Import Settings."};
    EXPECT_EQ(once, Messages());

    // InitTexture accepts a width of 0, so the refusal comes from the read.
    Texture2D* degenerate = MakeTexture(0, 8, kTexFormatRGBA32, false);
    EXPECT_FALSE(degenerate->GetPixels(0, 0, 1, 1, 0, colors.data(), 0));
    EXPECT_EQ(std::vector<std::string>{"Texture 'pixels' is degenerate (dimensions 0x8)"}, Messages());
}

TEST_F(PixelAccessTest, CrunchDataThatDoesNotDecodeIsReported)
{
    Texture2D* texture = MakeTexture(8, 8, kTexFormatDXT1Crunched, false);
    // Zeroed bytes replace the pixels and carry no valid crunch header, so the info query and the
    // decoding both log, in that order.
    texture->GetTextureData()->data.resize_initialized(64, uint8_t(0));
    std::vector<ColorRGBA32> colors(64);
    EXPECT_FALSE(texture->GetPixels32(0, colors.data(), 64));
    const std::vector<std::string> expected = {"Failed getting crunch texture info.", "Decrunching failed."};
    EXPECT_EQ(expected, Messages());
}

TEST_F(PixelAccessTest, ScriptPixelBlocksRefuseNegativeAndOverflowingSizes)
{
    EXPECT_EQ(kScriptPixelBlockValid, CheckScriptPixelBlock(4, 4));
    // An empty block is valid; a size is refused for a negative side or an overflowing product.
    EXPECT_EQ(kScriptPixelBlockValid, CheckScriptPixelBlock(0, 4));
    EXPECT_EQ(kScriptPixelBlockNegative, CheckScriptPixelBlock(-2, 3));
    EXPECT_EQ(kScriptPixelBlockNegative, CheckScriptPixelBlock(3, -2));
    EXPECT_EQ(kScriptPixelBlockNegative, CheckScriptPixelBlock(-65536, -65536)); // the product is positive
    // 65536 * 65536 is 2^32, more than a 32-bit int can hold.
    EXPECT_EQ(kScriptPixelBlockOverflow, CheckScriptPixelBlock(65536, 65536));
}

TEST_F(PixelAccessTest, ReadPixelsChecksItsTargetAndClipsTheSource)
{
    Texture2D* texture = MakeTexture(8, 8, kTexFormatRGBA32, false);
    // Column 8 is one past the last column of an 8 wide target, and the next call asks for a
    // negative width; neither may reach the device.
    texture->ReadPixels(0, 0, 0, 4, 4, 8, 0, false, false);
    texture->ReadPixels(0, 0, 0, -1, 4, 0, 0, false, false);
    Texture2D* packed = MakeTexture(8, 8, kTexFormatRGB565, false);
    // Drops the messages of the two calls above, so the check below sees the packed texture's own.
    Messages();
    packed->ReadPixels(0, 0, 0, 4, 4, 0, 0, false, false);
    const std::vector<std::string> messages = Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ("Unsupported texture format for ReadPixels - needs to be RGBA32, ARGB32, RGB24, RGBAFloat or RGBAHalf",
              messages.back());
    EXPECT_EQ(0u, device->readbacks.size());

    // The source starts 10 columns left of the screen, so the left edge moves to 0 and the width
    // falls from 100 to 90 before the target limits it.
    texture->ReadPixels(0, -10, 0, 100, 4, 0, 0, false, false);
    ASSERT_EQ(1u, device->readbacks.size());
    EXPECT_EQ(0, device->readbacks[0].left);
    EXPECT_EQ(8, device->readbacks[0].width); // 90 columns clipped to the texture's 8
}
