/*
 * Runs encoded PNG and JPEG bytes through the loader into live textures and compares the stored
 * pixels, format and mip count with values worked out by hand. The fixture installs a device that
 * counts uploads and starts a test runtime around it, so textures can be created and pushed
 * without real graphics. Most cases encode a tiny image, make a texture, decode into it and read
 * the first mip level back. Undecodable input still returns true and leaves a built-in error
 * image, so a true result alone does not prove a decode. The last tests drive the JPEG source
 * callbacks and the decoder classes directly, without the fixture.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/ImageDecoding/ImageLoader.h"
#include "Runtime/ImageDecoding/JpegDecoder.h"
#include "Runtime/ImageDecoding/PngDecoder.h"
#include "tests/GfxDevice/TestGfxDevice.h"
#include "tests/ImageDecoding/EncodedImages.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/Runtime/TestRuntime.h"

namespace
{
// Discards the pixels of an upload and counts the call. The count grows for the whole life of the
// device, so a test compares it with a value saved beforehand.
class CountingDevice : public TestGfxDevice
{
public:
    void UploadTexture2D(TextureID, TextureDimension, const uint8_t*, int, int, int, GraphicsFormat, int, uint32_t, int) override
    {
        ++uploads;
    }
    size_t uploads = 0;
};

// Gives 0 for a texture without data, so a size check fails with a message instead of
// dereferencing null.
int DataWidth(Texture2D* t) { return t->GetTextureData() ? t->GetTextureData()->width : 0; }
int DataHeight(Texture2D* t) { return t->GetTextureData() ? t->GetTextureData()->height : 0; }

class ImageLoaderTest : public ::testing::Test
{
protected:
    // The log capture starts first so that it covers the whole set-up, and the device is installed
    // before the runtime starts. TearDown undoes this in reverse: the runtime stops while the
    // device is still installed, and both global pointers are cleared before the device is
    // deleted.
    void SetUp() override
    {
        LogCapture::Begin();
        LogCapture::KeepOffConsole();
        device = VELMO_NEW(CountingDevice, kMemGfxDevice);
        SetGfxDevice(device);
        SetRealGfxDevice(device);
        TestRuntimeSetup setup;
        setup.registerClasses = [] {
            NamedObject::RegisterClass();
            RegisterTextureClasses();
        };
        StartTestRuntime(setup);
    }
    void TearDown() override
    {
        StopTestRuntime();
        SetRealGfxDevice(nullptr);
        SetGfxDevice(nullptr);
        VELMO_DELETE(device, kMemGfxDevice);
        LogCapture::End();
    }

    // Uses EXPECT and not ASSERT because a gtest ASSERT returns void and cannot stand in a
    // function that returns a value. A failed InitTexture is therefore reported, but the texture
    // is still handed back.
    Texture2D* NewTexture(int width = 2, int height = 2, int format = kTexFormatARGB32, bool mips = false)
    {
        Texture2D* t = CreateTexture2DObject(0, kMemBaseObject);
        EXPECT_TRUE(t->InitTexture(width, height, format, mips ? static_cast<int>(kTextureInitMipMaps) : 0, 1, -1, 0));
        return t;
    }

    // Dereferences the texture data without a check, so the texture must hold pixels in memory.
    static const uint8_t* Level0(Texture2D* t) { return t->GetTextureData()->data.data(); }
    // Copies n bytes with no bounds check. Callers pass the exact size they expect, such as 16 for
    // a 2x2 texture with four bytes per pixel.
    static std::vector<uint8_t> Bytes(Texture2D* t, size_t n) { return std::vector<uint8_t>(Level0(t), Level0(t) + n); }

    CountingDevice* device = nullptr;
};

std::vector<uint8_t> ErrorImageBytes()
{
    // The sizeof serves as an element count, which holds because the array's elements are single
    // bytes.
    return std::vector<uint8_t>(kErrorImagePixels, kErrorImagePixels + sizeof(kErrorImagePixels));
}

// A 2x2 RGBA PNG: top row red, green; bottom row blue, half-transparent white.
PngSpec RgbaSpec()
{
    // Rows are packed top row first, four bytes per pixel in R, G, B, A order, so each row takes 8
    // of the 16 bytes.
    PngSpec spec;
    spec.width = 2;
    spec.height = 2;
    spec.colorType = PNG_COLOR_TYPE_RGBA;
    spec.rows = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
    return spec;
}
} // namespace

// Turns each row into letters so that a mismatch prints as a readable picture.
TEST(ErrorImage, IsARedQuestionMarkOnWhite)
{
    // Stored row 0 (the bottom) is the dot, row 7 the top of the hook.
    auto row = [](int y) {
        std::string s;
        // Looks at the green byte, which is 0 in red and 255 in white. For x = 3, y = 0 the index
        // is 3 * 3 + 1 = 10.
        for (int x = 0; x < kErrorImageSize; ++x)
            s += kErrorImagePixels[(y * kErrorImageSize + x) * 3 + 1] == 0 ? 'R' : 'W';
        return s;
    };
    EXPECT_EQ("WWWRRWWW", row(0));
    EXPECT_EQ("WWWWWWWW", row(2));
    EXPECT_EQ("WWWWRRWW", row(4));
    EXPECT_EQ("WRRWWRRW", row(6));
    EXPECT_EQ("WWRRRRWW", row(7));
    // Pixel 3 of row 0 is the first R in "WWWRRWWW", and its three bytes start at 3 * 3 = 9.
    EXPECT_EQ(0xFF, kErrorImagePixels[3 * 3]); // red: FF 00 00
    EXPECT_EQ(0x00, kErrorImagePixels[3 * 3 + 2]);
}

// Each case breaks one thing at a time: the null pointer comes with a non-zero size, and the zero
// size comes with a valid pointer.
TEST_F(ImageLoaderTest, UndecodableDataGivesTheErrorImage)
{
    const std::vector<uint8_t> png = EncodePng(RgbaSpec());
    // Keeps the PNG signature at the front, so the data is recognised as PNG and fails later, when
    // the bytes run out.
    std::vector<uint8_t> truncated(png.begin(), png.begin() + std::ptrdiff_t(png.size() / 2));
    // The start-of-image marker followed by the first byte of another marker: enough to look like
    // a JPEG, with no header to read.
    std::vector<uint8_t> jpegHeaderOnly = {0xFF, 0xD8, 0xFF};
    const uint8_t text[] = "GIF89a";
    struct Case
    {
        const char* name;
        const uint8_t* data;
        uint32_t size;
    } cases[] = {
        {"null", nullptr, 10},
        {"empty", text, 0},
        {"unknown first byte", text, 6},
        {"truncated PNG", truncated.data(), uint32_t(truncated.size())},
        {"JPEG without image", jpegHeaderOnly.data(), uint32_t(jpegHeaderOnly.size())},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The starting texture differs from the error image in size, format and mip count, so none
        // of the checks below can pass on leftovers.
        Texture2D* t = NewTexture(4, 4, kTexFormatARGB32, true);
        const size_t uploads = device->uploads;
        EXPECT_TRUE(LoadImageIntoTexture(*t, c.data, c.size, false, false));
        EXPECT_EQ(8, DataWidth(t));
        EXPECT_EQ(8, DataHeight(t));
        EXPECT_EQ(kTexFormatRGB24, t->GetDataFormat());
        EXPECT_EQ(1, t->GetMipmapCount());
        // Comparing the whole image also proves that it was copied in its stored order, without a
        // second vertical flip.
        EXPECT_EQ(ErrorImageBytes(), Bytes(t, sizeof(kErrorImagePixels)));
        // Greater than, not equal to one more: the number of upload calls per load is left open.
        EXPECT_GT(device->uploads, uploads);
    }
}

// Checks both the channel order and the vertical flip, since each of the four pixels has a
// different colour.
TEST_F(ImageLoaderTest, PngDecodesAsArgbBottomRowFirst)
{
    const std::vector<uint8_t> png = EncodePng(RgbaSpec());
    Texture2D* t = NewTexture();
    ASSERT_TRUE(DecodeImageIntoTexture(*t, png.data(), uint32_t(png.size()), false, false));
    // The file's R, G, B, A becomes A, R, G, B in memory: half-transparent white (255, 255, 255,
    // 128) is stored as 128, 255, 255, 255.
    EXPECT_EQ(kTexFormatARGB32, t->GetDataFormat());
    // The file's bottom row (blue, white at half alpha) is stored first.
    const std::vector<uint8_t> expected = {255, 0, 0, 255, 128, 255, 255, 255, 255, 255, 0, 0, 255, 0, 255, 0};
    EXPECT_EQ(expected, Bytes(t, 16));
    EXPECT_TRUE(t->IsReadable());

    // Marked non-readable: the pixels live only on the device from now on.
    Texture2D* uploaded = NewTexture();
    ASSERT_TRUE(LoadImageIntoTexture(*uploaded, png.data(), uint32_t(png.size()), false, true));
    EXPECT_FALSE(uploaded->IsReadable());
    EXPECT_TRUE(uploaded->IsUnreloadable());
}

// Covers sources with fewer channels or another bit depth; all of them must come out as four 8-bit
// channels in A, R, G, B order.
TEST_F(ImageLoaderTest, GreyAndPaletteFilesAreExpandedToColour)
{
    // 1-bit grey, 8 pixels in one byte: 1 0 1 1 0 0 0 1.
    PngSpec grey;
    grey.width = 8;
    grey.colorType = PNG_COLOR_TYPE_GRAY;
    grey.bitDepth = 1;
    // 0xB1 is 1011 0001 in binary, and PNG puts the leftmost pixel in the highest bit.
    grey.rows = {0xB1};
    Texture2D* g = NewTexture();
    // The temporary vector lives until the end of the full expression, so its data pointer stays
    // valid during the decode. The second encode supplies just the size, which relies on both
    // encodes giving the same length.
    ASSERT_TRUE(DecodeImageIntoTexture(*g, EncodePng(grey).data(), uint32_t(EncodePng(grey).size()), false, false));
    const std::vector<uint8_t> pixels = Bytes(g, 32);
    const int bits[8] = {1, 0, 1, 1, 0, 0, 0, 1};
    for (int x = 0; x < 8; ++x)
    {
        // A 1-bit sample is scaled to the full range, so a set bit becomes 255 and not 1. Alpha is
        // 255 because the file has none.
        const uint8_t v = bits[x] ? 255 : 0;
        EXPECT_EQ((std::vector<uint8_t>{255, v, v, v}), std::vector<uint8_t>(pixels.begin() + x * 4, pixels.begin() + x * 4 + 4)) << x;
    }

    // A 4-bit palette with transparency on its second entry.
    PngSpec palette;
    palette.width = 2;
    palette.colorType = PNG_COLOR_TYPE_PALETTE;
    palette.bitDepth = 4;
    palette.palette = {10, 20, 30, 40, 50, 60};
    palette.transparency = {255, 7};
    // Two 4-bit indices share the byte, high half first: pixel 0 uses entry 0 (10, 20, 30, alpha
    // 255) and pixel 1 uses entry 1 (40, 50, 60, alpha 7).
    palette.rows = {0x01};
    Texture2D* p = NewTexture();
    ASSERT_TRUE(DecodeImageIntoTexture(*p, EncodePng(palette).data(), uint32_t(EncodePng(palette).size()), false, false));
    EXPECT_EQ((std::vector<uint8_t>{255, 10, 20, 30, 7, 40, 50, 60}), Bytes(p, 8));

    // Grey with alpha, 16 bits: stripped to 8 and spread over the colour.
    PngSpec greyAlpha;
    greyAlpha.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
    greyAlpha.bitDepth = 16;
    // One pixel with big-endian samples: grey 0x8000, then alpha 0x4000. Keeping the high bytes
    // gives 0x80 and 0x40, and alpha moves to the front.
    greyAlpha.rows = {0x80, 0x00, 0x40, 0x00};
    Texture2D* ga = NewTexture();
    ASSERT_TRUE(DecodeImageIntoTexture(*ga, EncodePng(greyAlpha).data(), uint32_t(EncodePng(greyAlpha).size()), false, false));
    EXPECT_EQ((std::vector<uint8_t>{0x40, 0x80, 0x80, 0x80}), Bytes(ga, 4));
}

TEST_F(ImageLoaderTest, ChecksumErrorsAreIgnoredAndInterlacedFilesRead)
{
    std::vector<uint8_t> png = EncodePng(RgbaSpec());
    const size_t idat = FindPngChunk(png, "IDAT");
    // Offset 0 belongs to the PNG signature, so it cannot be a chunk and serves as the "not found"
    // result.
    ASSERT_NE(0u, idat);
    // The offset points at the chunk's big-endian length field. Four type bytes follow it, so the
    // data begins at idat + 8 and the checksum at idat + 8 + length.
    const uint32_t length = uint32_t(png[idat]) << 24 | uint32_t(png[idat + 1]) << 16 | uint32_t(png[idat + 2]) << 8 | png[idat + 3];
    png[idat + 8 + length] ^= 0x5A; // the chunk's CRC
    Texture2D* t = NewTexture();
    ASSERT_TRUE(DecodeImageIntoTexture(*t, png.data(), uint32_t(png.size()), false, false));
    // The error image is 8 wide, so a width of 2 shows that the file itself was decoded.
    EXPECT_EQ(2, DataWidth(t));
    EXPECT_EQ(255, Bytes(t, 4)[3]); // blue, not the error image
    EXPECT_EQ(0, LogCapture::Count("PNG decoding"));

    // The same pixels stored interlaced must give the same 16 bytes as the plain file decoded
    // above.
    PngSpec interlaced = RgbaSpec();
    interlaced.interlaced = true;
    Texture2D* i = NewTexture();
    ASSERT_TRUE(DecodeImageIntoTexture(*i, EncodePng(interlaced).data(), uint32_t(EncodePng(interlaced).size()), false, false));
    EXPECT_EQ(Bytes(t, 16), Bytes(i, 16));
}

TEST_F(ImageLoaderTest, JpegDecodesAsRgbBottomRowFirst)
{
    // 16x16: the top half red, the bottom half blue.
    std::vector<uint8_t> rgb(16 * 16 * 3);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            uint8_t* p = &rgb[size_t(y * 16 + x) * 3];
            // Rows 0 to 7 are red and 8 to 15 blue. The rows checked later, 0 and 15, lie as far
            // from that edge as possible.
            p[0] = y < 8 ? 255 : 0;
            p[1] = 0;
            p[2] = y < 8 ? 0 : 255;
        }
    const std::vector<uint8_t> jpeg = EncodeJpeg(16, 16, rgb);
    Texture2D* t = NewTexture();
    ASSERT_TRUE(DecodeImageIntoTexture(*t, jpeg.data(), uint32_t(jpeg.size()), false, false));
    EXPECT_EQ(kTexFormatRGB24, t->GetDataFormat());
    EXPECT_EQ(16, DataWidth(t));
    const uint8_t* first = Level0(t);                  // stored row 0: the file's last row
    const uint8_t* last = Level0(t) + 15 * 16 * 3;     // stored row 15: the file's first row
    // JPEG is lossy, so the channels are tested against limits near 0 and 255 instead of exact
    // values.
    EXPECT_LT(first[0], 20);
    EXPECT_GT(first[2], 235);
    EXPECT_GT(last[0], 235);
    EXPECT_LT(last[2], 20);

    // A header that reports height 0 is undecodable.
    std::vector<uint8_t> flat = jpeg;
    // The bound i + 8 keeps the reads and writes below inside the vector. After the two marker
    // bytes come two of length and one of precision, which puts the height at i + 5 and i + 6.
    for (size_t i = 0; i + 8 < flat.size(); ++i)
        if (flat[i] == 0xFF && flat[i + 1] == 0xC0) // SOF0: length, precision, height, width
        {
            flat[i + 5] = flat[i + 6] = 0;
            break;
        }
    Texture2D* zero = NewTexture();
    // The call succeeds although the image is unusable; the pixels and the log show that the error
    // image was used.
    ASSERT_TRUE(DecodeImageIntoTexture(*zero, flat.data(), uint32_t(flat.size()), false, false));
    EXPECT_EQ(ErrorImageBytes(), Bytes(zero, sizeof(kErrorImagePixels)));
    EXPECT_GT(LogCapture::Count("JPEG decoding"), 0);
}

TEST_F(ImageLoaderTest, ATextureOfTheDecodedSizeAndFormatIsKept)
{
    const std::vector<uint8_t> png = EncodePng(RgbaSpec());
    Texture2D* same = NewTexture(2, 2, kTexFormatARGB32, true);
    // The pointer is kept to detect a reallocation: a matching texture must have its existing
    // storage overwritten in place.
    const SharedTextureData* before = same->GetTextureData();
    ASSERT_TRUE(LoadImageIntoTexture(*same, png.data(), uint32_t(png.size()), false, false));
    EXPECT_EQ(before, same->GetTextureData());
    // A 2x2 texture with mips has two levels, 2x2 and 1x1.
    EXPECT_EQ(2, same->GetMipmapCount());

    // Another size is re-made with the mip setting it had.
    Texture2D* other = NewTexture(64, 64, kTexFormatRGB24, true);
    // Both size and format differ here, so 64x64 RGB24 becomes 2x2 ARGB32. The full mip chain is
    // then counted for the new size, which gives two levels.
    ASSERT_TRUE(LoadImageIntoTexture(*other, png.data(), uint32_t(png.size()), false, false));
    EXPECT_EQ(2, DataWidth(other));
    EXPECT_EQ(kTexFormatARGB32, other->GetDataFormat());
    EXPECT_EQ(2, other->GetMipmapCount());
    Texture2D* flat = NewTexture(64, 64, kTexFormatRGB24, false);
    ASSERT_TRUE(LoadImageIntoTexture(*flat, png.data(), uint32_t(png.size()), false, false));
    EXPECT_EQ(1, flat->GetMipmapCount());
}

TEST_F(ImageLoaderTest, ACompressRequestIsNotHonouredWithoutADeviceThatAsks)
{
    const std::vector<uint8_t> png = EncodePng(RgbaSpec());
    Texture2D* t = NewTexture();
    // Asking for compression without the device capability is not an error; the texture stays
    // uncompressed.
    ASSERT_TRUE(LoadImageIntoTexture(*t, png.data(), uint32_t(png.size()), true, false));
    EXPECT_EQ(kTexFormatARGB32, t->GetDataFormat());

    // With the device's permission the pixels go to the scratch space and the
    // texture is left compressed, which no step of the loader fills: failure.
    GetGraphicsCaps()->allowRuntimeCompression = true;
    Texture2D* c = NewTexture();
    EXPECT_FALSE(LoadImageIntoTexture(*c, png.data(), uint32_t(png.size()), true, false));
    EXPECT_EQ(kTexFormatDXT5, c->GetDataFormat());
    GetGraphicsCaps()->allowRuntimeCompression = false;
}

namespace
{
// Delivers at most `most` bytes a call (a stream that arrives in pieces).
struct CountedReader
{
    // Counts down with each read; once it is 0, reads deliver nothing, which stands for the end of
    // the stream.
    size_t remaining;
    size_t most;
    static size_t Read(void* user, void* destination, size_t count)
    {
        // Delivers the smallest of what is left, what was asked for and the limit per call. The
        // user pointer must be a CountedReader.
        CountedReader& r = *static_cast<CountedReader*>(user);
        size_t n = r.remaining < count ? r.remaining : count;
        n = n < r.most ? n : r.most;
        // The filler 0xAB differs from both marker bytes, FF and D9, so a marker found in the
        // buffer was put there by the source.
        memset(destination, 0xAB, n);
        r.remaining -= n;
        return n;
    }
};
} // namespace

// Checks buffer sizes after each fill: data bytes plus two marker bytes whenever the reader
// delivers short.
TEST(JpegSource, ShortFillsEndWithAnEndOfImageMarkerEveryTime)
{
    jpeg_decompress_struct decompress;
    jpeg_error_mgr errors;
    // libjpeg needs the error manager in place before the create call, because that call can
    // already report errors through it.
    decompress.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&decompress);
    // One byte short of a full block: the marker takes the two bytes of room.
    CountedReader data{65535 + 3, 65535};
    ImageDecoderReader reader{&data, &CountedReader::Read};
    // Setting the source already performs the first fill, so the sizes can be checked before any
    // explicit refill: 65535 + 2 = 65537.
    SetJpegReaderSource(&decompress, &reader);
    EXPECT_EQ(65537u, decompress.src->bytes_in_buffer);
    EXPECT_EQ(0xFF, decompress.src->next_input_byte[65535]);
    EXPECT_EQ(JPEG_EOI, decompress.src->next_input_byte[65536]);
    // The rest: 3 bytes and the marker, then only the marker, again and again.
    FillJpegSourceBuffer(&decompress);
    EXPECT_EQ(5u, decompress.src->bytes_in_buffer);
    for (int i = 0; i < 2; ++i)
    {
        FillJpegSourceBuffer(&decompress);
        ASSERT_EQ(2u, decompress.src->bytes_in_buffer);
        EXPECT_EQ(0xFF, decompress.src->next_input_byte[0]);
        EXPECT_EQ(JPEG_EOI, decompress.src->next_input_byte[1]);
    }
    // Skipping past the buffer refills; skipping nothing does nothing.
    SkipJpegSourceData(&decompress, 0);
    EXPECT_EQ(2u, decompress.src->bytes_in_buffer);
    // The buffer holds 2 bytes. Skipping 5 uses those and refills, uses 2 more and refills again,
    // then takes 1 of the new 2, leaving 1.
    SkipJpegSourceData(&decompress, 5);
    EXPECT_EQ(1u, decompress.src->bytes_in_buffer);
    jpeg_destroy_decompress(&decompress);
}

// Uses the decoders without a texture: opening reads the header, so the size is known before any
// pixels are decoded.
TEST(ImageDecoders, HeaderOnlyAndMemorySource)
{
    const std::vector<uint8_t> png = EncodePng(RgbaSpec());
    PngDecoder decoder;
    decoder.OpenMemory(png.data(), png.size());
    EXPECT_FALSE(decoder.IsFailed());
    EXPECT_EQ(2u, decoder.GetWidth());
    EXPECT_EQ(2u, decoder.GetHeight());
    // A format the decoder does not write fails and forgets the size.
    std::vector<uint8_t> out(16);
    // The buffer and the stride of 8 would fit 2 pixels of 4 bytes, so it is the requested RGB24
    // format that makes this fail.
    decoder.Decode(out.data(), 8, false, kTexFormatRGB24);
    EXPECT_TRUE(decoder.IsFailed());
    EXPECT_EQ(0u, decoder.GetWidth());

    JpegDecoder none;
    none.OpenMemory(nullptr, 0);
    EXPECT_TRUE(none.IsFailed());

    const uint8_t bytes[5] = {1, 2, 3, 4, 5};
    ImageMemorySource source{bytes, 5};
    uint8_t into[8] = {};
    // Five bytes read in requests of 3, 8 and 8 give 3, 2 and 0: a short read and then zero at the
    // end, not an error.
    EXPECT_EQ(3u, ReadMemorySource(&source, into, 3));
    EXPECT_EQ(2u, ReadMemorySource(&source, into, 8));
    EXPECT_EQ(0u, ReadMemorySource(&source, into, 8));
    // The second read wrote bytes 4 and 5 to the front of the buffer, and the empty third read
    // left them alone.
    EXPECT_EQ(4, into[0]);
}
