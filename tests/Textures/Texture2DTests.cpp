/*
 * Follows Texture2D from creation to the graphics device: InitTexture and its limits, the stored
 * form and damaged variants of it, uploads, shared pixel data, and pixels streamed from a file.
 * Stored-form tests write a real texture or a RawTexture2D, which can hold values that contradict
 * each other, and read the bytes into a new object. Upload tests inspect the list of uploads that
 * the fixture's device records. Streaming tests create the file system and then the read manager,
 * step the uploads by hand with a bounded number of tries, and tear both down in reverse order.
 */
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Graphics/AsyncUploadManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Persistent/SerializedFileWriter.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/StoredForm.h"
#include "tests/Support/TempFolder.h"
#include "tests/Textures/TextureTestSupport.h"

namespace
{
// A Texture2D's stored form: its tree and little-endian bytes.
struct StoredTexture
{
    TypeTree tree{kMemTempAlloc};
    dynamic_array<UInt8> bytes{kMemTempAlloc};
};

// Tree and bytes come from the same write and belong together: a reader needs this tree to find
// the fields in these bytes.
void Store(Texture2D& texture, StoredTexture& out)
{
    WriteWithTypeTree(texture, "Texture2D", out.tree, out.bytes);
}

// The version-2 layout with every stored value chosen by the test.
struct RawTexture2D
{
    core::string m_Name;
    int32_t m_ForcedFallbackFormat = 4;
    bool m_DownscaleFallback = false;
    // The defaults form a consistent record: 4 x 4 texels of 4 bytes are the 64 bytes of
    // m_CompleteImageSize. A test that changes one of them has to change the others too, or it
    // gets a damaged record.
    int32_t m_Width = 4, m_Height = 4, m_CompleteImageSize = 64, m_TextureFormat = kTexFormatRGBA32, m_MipCount = 1;
    bool m_IsReadable = true;
    int32_t m_ImageCount = 1, m_TextureDimension = 2;
    GLTextureSettings m_TextureSettings;
    int32_t m_LightmapFormat = 0, m_ColorSpace = 1;
    dynamic_array<UInt8> data{kMemTempAlloc};
    int32_t byteCount = -1; // -1: the data's size
    StreamingInfo m_StreamData;
    int version = 2;
    bool mipMap = false;

    // Serves writing and reading alike. The order of the calls is the byte layout and the names go
    // into the type tree, so moving or renaming a line changes what the texture under test gets to
    // read.
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_ForcedFallbackFormat, "m_ForcedFallbackFormat");
        transfer.Transfer(m_DownscaleFallback, "m_DownscaleFallback");
        // Pads after the one-byte bool so that the integers that follow start aligned.
        transfer.Align();
        transfer.Transfer(m_Width, "m_Width");
        transfer.Transfer(m_Height, "m_Height");
        transfer.Transfer(m_CompleteImageSize, "m_CompleteImageSize");
        transfer.Transfer(m_TextureFormat, "m_TextureFormat");
        // Version 1 stores a bool where version 2 stores a level count. No padding follows it, so
        // in version 1 it lies directly before m_IsReadable and the two share the Align below.
        if (version == 1)
            transfer.Transfer(mipMap, "m_MipMap");
        else
            transfer.Transfer(m_MipCount, "m_MipCount");
        transfer.Transfer(m_IsReadable, "m_IsReadable");
        transfer.Align();
        transfer.Transfer(m_ImageCount, "m_ImageCount");
        transfer.Transfer(m_TextureDimension, "m_TextureDimension");
        transfer.Transfer(m_TextureSettings, "m_TextureSettings");
        transfer.Transfer(m_LightmapFormat, "m_LightmapFormat");
        transfer.Transfer(m_ColorSpace, "m_ColorSpace");
        // The count is stored apart from m_CompleteImageSize, so the two can disagree: with
        // byteCount at -1 and 60 bytes of data the record says 60 here and may still say 64 there.
        UInt32 count = byteCount < 0 ? (UInt32)data.size() : (UInt32)byteCount;
        transfer.TransferTypeless(&count, "image data");
        transfer.TransferTypelessData((UInt32)data.size(), data.data());
        transfer.TransferResourceImage("m_StreamData", m_StreamData);
    }
};

// Builds a record whose sizes agree with each other, as a base that tests then alter. The bytes
// count up from 0 and wrap after 255, so swapped or shifted pixels show up in a comparison.
RawTexture2D MakeRaw(int w, int h, int format, int mips)
{
    RawTexture2D raw;
    raw.m_Width = w;
    raw.m_Height = h;
    raw.m_TextureFormat = format;
    raw.m_MipCount = mips;
    // Covers the whole mip chain of one image; a 4 x 4 RGBA32 image with one level gives 64.
    raw.m_CompleteImageSize = (int32_t)CalculateMipMapChainSize(w, h, format, mips);
    raw.data.resize_initialized(raw.m_CompleteImageSize);
    for (size_t i = 0; i < raw.data.size(); ++i)
        raw.data[i] = (UInt8)i;
    return raw;
}

// Writes the raw record under the type name Texture2D and reads the result into a real texture.
// The flags affect the read alone; the bytes are written without them.
bool ReadRaw(RawTexture2D& raw, Texture2D& texture, TransferInstructionFlags flags = kNoTransferInstructionFlags)
{
    TypeTree tree(kMemTempAlloc);
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    WriteWithTypeTree(raw, "Texture2D", tree, bytes);
    return ReadThroughTypeTree(tree, bytes, texture, flags);
}
}

TEST_F(TextureTest, FreshTexture2D)
{
    Texture2D* texture = NewObject<Texture2D>();
    // Without pixel data the two format getters differ: one reports -1, the other falls back to
    // ARGB32.
    EXPECT_EQ(-1, texture->GetTextureFormat());
    EXPECT_EQ(kTexFormatARGB32, texture->GetDataFormat());
    EXPECT_TRUE(texture->IsReadable());
    EXPECT_TRUE(texture->IsPowerOfTwo());
    EXPECT_FALSE(texture->IsUploaded());
    // The scaled and unscaled device textures have separate IDs even before anything is uploaded.
    EXPECT_NE(texture->GetMainTextureID(), texture->GetUnscaledTextureID());
    EXPECT_EQ(nullptr, texture->GetTextureData());
}

TEST_F(TextureTest, InitTextureSizesAndLimits)
{
    LogCapture::Scope capture;
    // Here mips is the requested level count and npot the device's support level; the last three
    // columns are the expected GPU size and level count. With support level 1 the mipmapped 100 x
    // 60 texture rounds up to 128 x 64, whose chain has 8 levels instead of 7. A request for 12
    // levels on 64 x 64, which has at most 7, gives a single level. DXT1 works in 4 x 4 blocks, so
    // 10 x 10 becomes 12 x 12.
    struct Case { int w, h, format; uint32_t flags; int mips, npot; bool ok; int glW, glH, mipCount; } cases[] = {
        {100, 60, kTexFormatRGBA32, kTextureInitMipMaps, -1, 2, true, 100, 60, 7},
        {100, 60, kTexFormatRGBA32, kTextureInitMipMaps, -1, 1, true, 128, 64, 8},
        {64, 64, kTexFormatRGBA32, kTextureInitMipMaps, 12, 2, true, 64, 64, 1},
        {10, 10, kTexFormatDXT1, 0, 1, 2, true, 12, 12, 1},
        // Without the mipmap flag only one level is made, whatever the count.
        {4, 4, kTexFormatRGBA32, 0, 3, 2, true, 4, 4, 1},
        {16385, 1, kTexFormatRGBA32, 0, 1, 2, false, 0, 0, 0},
        {-1, 4, kTexFormatRGBA32, 0, 1, 2, false, 0, 0, 0},
        {4, 4, 37, 0, 1, 2, false, 0, 0, 0},
        // 16384^2 RGBAFloat is 2^32 bytes: too large for a 32-bit byte count.
        {16384, 16384, kTexFormatRGBAFloat, 0, 1, 2, false, 0, 0, 0},
        {16384, 16384, kTexFormatRGBAFloat, kTextureInitMipMaps | kTextureInitNoFill, -1, 2, false, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        // The capabilities are shared state, so each row sets its own value before it creates a
        // texture.
        GetGraphicsCaps()->npotSupport = c.npot;
        Texture2D* texture = NewObject<Texture2D>();
        EXPECT_EQ(c.ok, texture->InitTexture(c.w, c.h, c.format, c.flags, 1, c.mips, 0)) << c.w << "x" << c.h;
        if (!c.ok)
        {
            // A refused InitTexture must leave no pixel data behind; the checks after this block
            // need that data and are skipped.
            EXPECT_EQ(nullptr, texture->GetTextureData());
            continue;
        }
        EXPECT_EQ(c.glW, texture->GetGPUWidth());
        EXPECT_EQ(c.glH, texture->GetGPUHeight());
        EXPECT_EQ(c.mipCount, texture->GetMipmapCount());
        ASSERT_NE(nullptr, texture->GetTextureData());
        EXPECT_EQ(c.mipCount, texture->GetTextureData()->mipCount);
        // Pixels made without kTextureInitNoFill start out as 0xCD bytes.
        EXPECT_EQ(0xCD, texture->GetTextureData()->data[0]);
        DestroyObject(texture);
    }
    // The widths 16385 and -1 account for the two size messages and format 37 for the other. The
    // 16384 x 16384 rows lie within the size range and fail on their byte count, so they do not
    // add to either number.
    EXPECT_EQ(2, LogCapture::CountExactly("Texture has out of range width / height"));
    EXPECT_EQ(1, LogCapture::CountExactly("TextureFormat is invalid!"));
}

TEST_F(TextureTest, WritingWithoutDataWritesEmptyRecord)
{
    Texture2D* texture = NewObject<Texture2D>();
    StoredTexture stored;
    Store(*texture, stored);
    RawTexture2D raw;
    // Presets the fields to 7, so that a field the read did not touch cannot pass for a stored 0.
    raw.m_Width = raw.m_Height = raw.m_CompleteImageSize = raw.m_TextureFormat = raw.m_ImageCount = 7;
    ASSERT_TRUE(ReadValueThroughTypeTree(stored.tree, stored.bytes, raw, "Texture2D"));
    EXPECT_EQ(0, raw.m_Width);
    EXPECT_EQ(0, raw.m_Height);
    EXPECT_EQ(0, raw.m_CompleteImageSize);
    EXPECT_EQ(0, raw.m_TextureFormat);
    EXPECT_EQ(1, raw.m_MipCount);
    EXPECT_EQ(0, raw.m_ImageCount);
    EXPECT_EQ(0u, raw.data.size());
    // And it reads back as a texture without pixels, silently.
    LogCapture::Scope capture;
    Texture2D* copy = NewObject<Texture2D>();
    ASSERT_TRUE(ReadThroughTypeTree(stored.tree, stored.bytes, *copy));
    EXPECT_EQ(0u, LogCapture::Entries().size());
    EXPECT_EQ(0, copy->GetWidth());
}

TEST_F(TextureTest, PixelsRoundTripThroughTheStoredForm)
{
    Texture2D* texture = NewObject<Texture2D>();
    // The full chain is 4 x 2, 2 x 1 and 1 x 1, which makes 11 texels or 44 bytes. The fill below
    // therefore reaches 43 * 3 = 129 and does not wrap.
    ASSERT_TRUE(texture->InitTexture(4, 2, kTexFormatRGBA32, kTextureInitMipMaps, 1, -1, 0));
    SharedTextureData& data = *texture->GetTextureData();
    for (size_t i = 0; i < data.imageSize; ++i)
        data.data[i] = (uint8_t)(i * 3);
    texture->SetFilterMode(0);
    StoredTexture stored;
    Store(*texture, stored);
    Texture2D* copy = NewObject<Texture2D>();
    ASSERT_TRUE(ReadThroughTypeTree(stored.tree, stored.bytes, *copy));
    ASSERT_NE(nullptr, copy->GetTextureData());
    EXPECT_EQ(4, copy->GetWidth());
    EXPECT_EQ(2, copy->GetHeight());
    EXPECT_EQ(3, copy->GetMipmapCount());
    EXPECT_EQ(0, copy->GetFilterMode());
    EXPECT_EQ(0, memcmp(data.data.data(), copy->GetTextureData()->data.data(), data.imageSize));
    // Also through the plain binary reader.
    Texture2D* plain = NewObject<Texture2D>();
    // This reader matches no names against a tree. It takes the bytes in the order of the
    // texture's own transfer, so it also proves that the written layout is the current one.
    MemoryCacheReader cacher(stored.bytes);
    BinaryStreamReader reader;
    reader.GetCachedReader().InitRead(cacher, 0, stored.bytes.size());
    plain->VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
    ASSERT_NE(nullptr, plain->GetTextureData());
    EXPECT_EQ(0, memcmp(data.data.data(), plain->GetTextureData()->data.data(), data.imageSize));
}

TEST_F(TextureTest, VersionOneMipMapFlagGivesTheFullChain)
{
    for (bool mipMap : {true, false})
    {
        // Version 1 stores just the flag, so the reader has to derive the count from the size:
        // 100, 50, 25, 12, 6, 3, 1 is 7 levels. The raw data is made for that same count,
        // otherwise the image size would not match the chain.
        RawTexture2D raw = MakeRaw(100, 60, kTexFormatRGBA32, mipMap ? 7 : 1);
        raw.version = 1;
        raw.mipMap = mipMap;
        Texture2D* texture = NewObject<Texture2D>();
        ASSERT_TRUE(ReadRaw(raw, *texture));
        EXPECT_EQ(mipMap ? 7 : 1, texture->GetMipmapCount());
        EXPECT_NE(nullptr, texture->GetTextureData());
    }
}

TEST_F(TextureTest, ByteSwappedSixteenBitPixelsAreSwappedBack)
{
    // RGB565 has 16-bit texels, which depend on byte order. RGBA32 is four separate bytes and must
    // come through unchanged.
    for (int format : {(int)kTexFormatRGB565, (int)kTexFormatRGBA32})
    {
        RawTexture2D raw = MakeRaw(2, 2, format, 1);
        TypeTree tree(kMemTempAlloc);
        dynamic_array<UInt8> bytes(kMemTempAlloc);
        WriteWithTypeTree(raw, "Texture2D", tree, bytes);
        // What a big-endian file holds: fields swapped, pixel bytes as a
        // big-endian writer leaves them (16-bit units swapped by the tool).
        ASSERT_TRUE(SwapObjectDataByTypeTree(tree, bytes.data(), bytes.size(), true));
        if (format == kTexFormatRGB565)
        {
            // The stream info with its empty path takes the last 12 bytes. For 2 x 2 RGB565 the 8
            // pixel bytes therefore start 20 bytes before the end.
            const size_t start = bytes.size() - 12 - raw.data.size(); // data, then the stream info
            // Turns the bytes 0, 1, 2, 3 into 1, 0, 3, 2; the swapping read has to restore the
            // first order.
            for (size_t i = 0; i < raw.data.size(); i += 2)
                std::swap(bytes[start + i], bytes[start + i + 1]);
        }
        Texture2D* texture = NewObject<Texture2D>();
        ASSERT_TRUE(ReadThroughTypeTree(tree, bytes, *texture, kSwapEndianess));
        ASSERT_NE(nullptr, texture->GetTextureData());
        EXPECT_EQ(format, texture->GetTextureFormat());
        EXPECT_EQ(0, memcmp(raw.data.data(), texture->GetTextureData()->data.data(), raw.data.size())) << format;
    }
}

TEST_F(TextureTest, DamagedRecordsKeepNoPixels)
{
    // Each row breaks one rule and keeps the rest plausible. For example, 4 x 4 RGBA32 with 3
    // levels needs 64 + 16 + 4 = 84 bytes while the record claims 64, and a 4 x 4 texture has at
    // most 3 levels, so 9 is refused. The two-image row does store all of its 128 bytes.
    struct Case { const char* what; int w, h, format, mips, images, complete, byteCount, dataBytes; } cases[] = {
        {"bad format", 4, 4, 37, 1, 1, 64, -1, 64},
        {"too wide", 20000, 1, kTexFormatAlpha8, 1, 1, 20000, -1, 20000},
        {"negative height", 4, -4, kTexFormatRGBA32, 1, 1, 64, -1, 64},
        {"no mips", 4, 4, kTexFormatRGBA32, 0, 1, 64, -1, 64},
        {"too many mips", 4, 4, kTexFormatRGBA32, 9, 1, 64, -1, 64},
        {"two images", 4, 4, kTexFormatRGBA32, 1, 2, 64, -1, 128},
        {"image size below the chain", 4, 4, kTexFormatRGBA32, 3, 1, 64, -1, 64},
        {"byte count not the images", 4, 4, kTexFormatRGBA32, 1, 1, 64, -1, 60},
        {"no bytes and no stream", 4, 4, kTexFormatRGBA32, 1, 1, 64, -1, 0},
    };
    for (const Case& c : cases)
    {
        // Opened inside the loop so that the count of one message applies to this record alone.
        LogCapture::Scope capture;
        RawTexture2D raw;
        raw.m_Width = c.w;
        raw.m_Height = c.h;
        raw.m_TextureFormat = c.format;
        raw.m_MipCount = c.mips;
        raw.m_ImageCount = c.images;
        raw.m_CompleteImageSize = c.complete;
        raw.byteCount = c.byteCount;
        raw.data.resize_initialized(c.dataBytes);
        Texture2D* texture = NewObject<Texture2D>();
        // The result is left unchecked. What counts is that no pixels are kept and that one
        // message names the object.
        ReadRaw(raw, *texture);
        EXPECT_EQ(nullptr, texture->GetTextureData()) << c.what;
        ASSERT_EQ(1u, LogCapture::Entries().size()) << c.what;
        EXPECT_EQ(texture->GetInstanceID(), LogCapture::Entries()[0].instanceID);
        // Has to follow the count above, because uploading without pixels logs a message of its
        // own.
        texture->UploadTexture();
        EXPECT_TRUE(LogCapture::Contains("No texture data available to upload")) << c.what;
        EXPECT_TRUE(device->uploads.empty());
    }
}

TEST_F(TextureTest, TruncatedImageDataIsRefused)
{
    LogCapture::Scope capture;
    RawTexture2D raw = MakeRaw(8, 8, kTexFormatRGBA32, 1);
    TypeTree tree(kMemTempAlloc);
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    WriteWithTypeTree(raw, "Texture2D", tree, bytes);
    // Cuts off the 12 bytes of stream info and 88 of the 256 pixel bytes, so the stored count
    // promises more than the 168 bytes that remain.
    bytes.resize_uninitialized(bytes.size() - 100);
    Texture2D* texture = NewObject<Texture2D>();
    MemoryCacheReader cacher(bytes);
    BinaryStreamReader reader;
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    texture->VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
    EXPECT_EQ(nullptr, texture->GetTextureData());
    // The same short bytes again through the type tree, since the two readers reach the image data
    // by different routes.
    Texture2D* other = NewObject<Texture2D>();
    ReadThroughTypeTree(tree, bytes, *other);
    EXPECT_EQ(nullptr, other->GetTextureData());
}

TEST_F(TextureTest, StreamedRecordsKeepABufferOnlyWhenReadable)
{
    for (bool readable : {false, true})
    {
        RawTexture2D raw = MakeRaw(4, 4, kTexFormatRGBA32, 1);
        // m_CompleteImageSize keeps the 64 that MakeRaw worked out, so just the inline bytes go.
        // The stream info below takes their place; without it the record would count as damaged.
        raw.data.clear_dealloc();
        raw.m_IsReadable = readable;
        raw.m_StreamData.path = "archive:/tex.resS";
        raw.m_StreamData.size = 64;
        Texture2D* texture = NewObject<Texture2D>();
        ASSERT_TRUE(ReadRaw(raw, *texture));
        ASSERT_NE(nullptr, texture->GetTextureData());
        // A readable texture gets room for its 64 bytes of pixels plus 4 extra bytes. One that is
        // not readable keeps the description with an empty buffer.
        EXPECT_EQ(readable ? 64u + 4u : 0u, texture->GetTextureData()->data.size());
    }
}

TEST_F(TextureTest, UploadSharesThePixelsAndDropsThemWhenNotReadable)
{
    Texture2D* texture = NewObject<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1, 0));
    texture->GetTextureData()->data[0] = 7;
    texture->UploadTexture();
    ASSERT_EQ(1u, device->uploads.size());
    EXPECT_EQ(3u, device->uploads[0].flags);
    EXPECT_EQ(64u, device->uploads[0].bytes.size());
    EXPECT_EQ(7, device->uploads[0].bytes[0]);
    EXPECT_TRUE(texture->IsUploaded());
    // After the upload the device ID leads back to the texture object.
    EXPECT_EQ(texture, FindTextureByID(texture->GetMainTextureID()));
    // The upload has given up its reference by now, which leaves the texture as the sole holder.
    EXPECT_EQ(1, texture->GetTextureData()->refCount.load());

    // The second argument gives up readability: the pixels go up once more and the CPU copy is
    // then released.
    texture->Apply(false, true);
    EXPECT_EQ(1u, device->uploads[1].flags);
    EXPECT_EQ(nullptr, texture->GetTextureData());
    EXPECT_FALSE(texture->IsReloadable());
    const size_t before = device->uploads.size();
    // A changed limit uploads reloadable textures again. This one has no pixels left to send, so
    // the number of uploads must stay the same.
    SetMasterTextureLimit(1, true);
    EXPECT_EQ(before, device->uploads.size());
}

// On a device without non-power-of-two textures a 100 x 60 texture goes up
// at 128 x 64: padded (edges repeated) when its usage says so, else scaled,
// with the padded pixels kept as a second, unscaled texture.
TEST_F(TextureTest, NonPowerOfTwoUploadsArePaddedOrScaled)
{
    GetGraphicsCaps()->npotSupport = 0;
    for (int usage : {(int)kTexUsageAlwaysPadded, 0})
    {
        // The checks below use fixed indices, so each usage mode starts with an empty list.
        device->uploads.clear();
        Texture2D* texture = NewObject<Texture2D>();
        ASSERT_TRUE(texture->InitTexture(100, 60, kTexFormatRGBA32, 0, 1, -1, 0));
        texture->SetUsageMode(usage);
        uint8_t* pixels = texture->GetTextureData()->data.data();
        for (int i = 0; i < 100 * 60; ++i)
        {
            const int x = i % 100;
            // Only the last column is bright, which tells a repeated edge (200) from ordinary
            // content (10).
            const uint8_t value = x == 99 ? 200 : 10;
            pixels[i * 4 + 0] = pixels[i * 4 + 1] = pixels[i * 4 + 2] = value;
            pixels[i * 4 + 3] = 255;
        }
        texture->UploadTexture();
        EXPECT_EQ(128, texture->GetGPUWidth());
        EXPECT_EQ(64, texture->GetGPUHeight());
        // The padded image repeats the last column out to the edge.
        auto padded = [](const RecordedUpload& upload) {
            // Looks at the first row, four bytes per texel: column 98 is still dark, 99 is the
            // last real column, and 100 to 127 are padding that copies it.
            return upload.width == 128 && upload.height == 64 && upload.bytes[99 * 4] == 200 &&
                   upload.bytes[127 * 4] == 200 && upload.bytes[100 * 4] == 200 && upload.bytes[98 * 4] == 10;
        };
        float tx = 0, ty = 0;
        texture->GetTexelSize(tx, ty);
        if (usage == kTexUsageAlwaysPadded)
        {
            ASSERT_EQ(1u, device->uploads.size());
            EXPECT_EQ(texture->GetMainTextureID(), device->uploads[0].id);
            EXPECT_TRUE(padded(device->uploads[0]));
            EXPECT_FALSE(texture->HasUnscaledTexture());
            // A padded texture reports the texel size of the 128 x 64 image, while the scaled one
            // below reports that of its 100 x 60 source.
            EXPECT_FLOAT_EQ(1.0f / 128, tx);
            EXPECT_FLOAT_EQ(1.0f / 64, ty);
        }
        else
        {
            // The order matters to the checks: the scaled image goes up first under the main ID,
            // then the padded one under the unscaled ID.
            ASSERT_EQ(2u, device->uploads.size());
            const RecordedUpload& scaled = device->uploads[0];
            EXPECT_EQ(texture->GetMainTextureID(), scaled.id);
            EXPECT_EQ(128, scaled.width);
            // Scaling spreads the bright column over the last few texels.
            EXPECT_EQ(10, scaled.bytes[100 * 4]);
            EXPECT_GT(scaled.bytes[127 * 4], 100);
            EXPECT_TRUE(padded(device->uploads[1]));
            EXPECT_EQ(texture->GetUnscaledTextureID(), device->uploads[1].id);
            EXPECT_TRUE(texture->HasUnscaledTexture());
            // Once an unscaled texture exists, GetTextureID returns it instead of the main one.
            EXPECT_EQ(texture->GetUnscaledTextureID(), texture->GetTextureID());
            EXPECT_FLOAT_EQ(1.0f / 100, tx);
            EXPECT_FLOAT_EQ(1.0f / 60, ty);
        }
        DestroyObject(texture);
    }
}

TEST_F(TextureTest, MipSkippingAndThePlaceholder)
{
    Texture2D* texture = NewObject<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(64, 32, kTexFormatRGBA32, kTextureInitMipMaps, 1, -1, 0));
    ASSERT_EQ(7, texture->GetMipmapCount());
    // Asks for three skipped levels. The upload stops at two, where the shorter side is 32 >> 2 =
    // 8.
    SetMasterTextureLimit(3, false);
    texture->UploadTexture();
    ASSERT_EQ(1u, device->uploads.size());
    EXPECT_EQ(16, device->uploads[0].width); // two levels skipped: 32 >> 3 would be 4
    EXPECT_EQ(8, device->uploads[0].height);
    EXPECT_EQ(5, device->uploads[0].mipCount);
    // Just the remaining levels are sent: 128 + 32 + 8 + 2 + 1 = 171 texels, or 684 bytes.
    EXPECT_EQ(CalculateMipMapChainSize(16, 8, kTexFormatRGBA32, 5), device->uploads[0].bytes.size());
    // The limit is global, so it is put back before the next texture is uploaded.
    SetMasterTextureLimit(0, false);

    GetGraphicsCaps()->maxTextureSize = 2048;
    Texture2D* big = NewObject<Texture2D>();
    // With a single level there is no smaller one to fall back to when 4096 exceeds the device's
    // 2048, so a one-texel placeholder goes up instead. The no-fill flag spares writing 64 MiB.
    ASSERT_TRUE(big->InitTexture(4096, 4096, kTexFormatRGBA32, kTextureInitNoFill, 1, 1, 0));
    big->UploadTexture();
    const RecordedUpload& upload = device->uploads.back();
    EXPECT_EQ(1, upload.width);
    EXPECT_EQ(1, upload.height);
    EXPECT_EQ(std::vector<uint8_t>({255, 128, 128, 255}), upload.bytes);
}

TEST_F(TextureTest, UnsharingLeavesTheOtherHolderUntouched)
{
    Texture2D* texture = NewObject<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, 1, 0));
    SharedTextureData* shared = texture->GetTextureData();
    // Makes the test a second holder. With a single reference there would be nothing to separate
    // from.
    RetainSharedTextureData(shared);
    texture->UnshareTextureData();
    // The texture now owns a copy and has dropped its reference to the old block, so the write
    // below must not show there.
    ASSERT_NE(shared, texture->GetTextureData());
    texture->GetTextureData()->data[0] = 1;
    EXPECT_EQ(0xCD, shared->data[0]);
    EXPECT_EQ(1, shared->refCount.load());
    // Gives back the test's own reference, and comes last because the checks above still read the
    // block.
    ReleaseSharedTextureData(shared);
}

// A command whose read would take 2 GiB or more of the ring fails at once
// (logged) and counts as issued and completed, so the ring still grows for a
// later read larger than it and is freed once the queue is empty.
TEST_F(TextureTest, AStreamedReadTooLargeForTheRingFailsWithoutStallingTheOthers)
{
    LogCapture::KeepOffConsole();
    TempFolder folder;
    const std::string path = folder / "big.resS";
    const int width = 1024, height = 768; // 3 MiB: more than the 1 MiB ring a 1 MiB setting makes
    std::vector<uint8_t> file(size_t(width) * height * 4);
    for (size_t i = 0; i < file.size(); ++i)
        file[i] = uint8_t(i * 7);
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    fwrite(file.data(), 1, file.size(), f);
    fclose(f);
    CreateFileSystem();
    CreateAsyncReadManager();
    {
        // The inner scope destroys the manager before the read manager and the file system it
        // works with are torn down.
        AsyncUploadManager manager;
        // Queues one single-level 2D texture read from the start of the file. Data size and upload
        // size are the same, so nothing has to be converted on the way.
        auto queue = [&](int w, int h, uint64_t size, int format = kTexFormatRGBA32) {
            AsyncUploadCommand* command = manager.AllocateCommand();
            command->textureID = device->CreateTextureID();
            command->path = path.c_str();
            command->name = "streamed";
            command->format = format;
            command->width = command->dataWidth = w;
            command->height = command->dataHeight = h;
            command->dataSize = size;
            command->PackSettings(1, 1, kTexDim2D, 0, 1, 0, 0, 0);
            return manager.QueueCommand(command);
        };
        // Steps the manager until the handle is done, at most 1000 times with a short sleep in
        // between, so a stalled queue fails the test instead of hanging it.
        auto run = [&](const AsyncUploadHandle& handle) {
            for (int step = 0; step < 1000 && !AsyncUploadManager::IsUploadDone(handle); ++step)
            {
                manager.AsyncResourceUpload(*device, 2, 1, TextureID());
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return AsyncUploadManager::IsUploadDone(handle);
        };
        // 32768 x 16384 x 4 bytes is exactly 2^31, the first size that is refused. The small read
        // is queued behind it before either has run, so a stall would show there.
        const AsyncUploadHandle huge = queue(32768, 16384, uint64_t(1) << 31);
        const AsyncUploadHandle small = queue(4, 4, 64);
        // Done also covers a failed command; the missing upload and the logged line tell the
        // difference.
        EXPECT_TRUE(run(huge));
        EXPECT_TRUE(run(small));
        const AsyncUploadHandle large = queue(width, height, file.size());
        ASSERT_TRUE(run(large)) << "the ring did not grow for the 3 MiB read";
        // The refused command made no upload, so index 0 is the small texture and index 1 the
        // large one.
        ASSERT_EQ(2u, device->uploads.size());
        EXPECT_EQ(width, device->uploads[1].width);
        EXPECT_TRUE(file == device->uploads[1].bytes);
        EXPECT_EQ(manager.GetIssuedCount(), manager.GetCompletedCount());
        // One more step with nothing queued lets the manager release the ring.
        manager.AsyncResourceUpload(*device, 2, 1, TextureID());
        EXPECT_EQ(0u, manager.GetRingSize()) << "the ring stays after the queue emptied";
        // A block of exactly the 1 MiB ring (DXT1 1024 x 2048, no extra
        // bytes) waits for a larger ring rather than for ever.
        const AsyncUploadHandle exact = queue(1024, 2048, 1u << 20, kTexFormatDXT1);
        EXPECT_TRUE(run(exact)) << "a block of the ring's size never fitted";
        EXPECT_EQ(3u, device->uploads.size());
        int failures = 0;
        // Counts the lines that carry the name given in queue. Every command there has that name,
        // so a second failing read would raise the count.
        for (const std::string& line : LogCapture::Console())
            failures += line.find("async texture load: failed to load streamed") != std::string::npos;
        EXPECT_EQ(1, failures);
    }
    ReleaseAsyncReadManager();
    DestroyFileSystem();
}


// Back-to-back batches: the ring goes when the queue empties, its memory
// stays for the next batch of the same ring size (which reads from offset 0
// again), goes when a ring of another size is made, and is freed after the
// idle steps.
TEST_F(TextureTest, AStreamedBatchReadsIntoTheLastBatchsRingMemoryUntilTheManagerIdles)
{
    TempFolder folder;
    const std::string path = folder / "batches.resS";
    // Four images of 64 bytes each; a batch reads two neighbouring ones, chosen by file offset.
    std::vector<uint8_t> file(4 * 64);
    for (size_t i = 0; i < file.size(); ++i)
        file[i] = uint8_t(i * 5 + 3);
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    fwrite(file.data(), 1, file.size(), f);
    fclose(f);
    CreateFileSystem();
    CreateAsyncReadManager();
    {
        AsyncUploadManager manager;
        // Queues images first and first + 1, then steps with the given ring size until both are
        // done or the tries run out. The return value says whether both finished.
        auto batch = [&](int first, int bufferMiB) {
            std::vector<AsyncUploadHandle> handles;
            for (int i = first; i < first + 2; ++i)
            {
                AsyncUploadCommand* command = manager.AllocateCommand();
                command->textureID = device->CreateTextureID();
                command->path = path.c_str();
                command->format = kTexFormatRGBA32;
                command->width = command->dataWidth = command->height = command->dataHeight = 4;
                command->dataSize = 64;
                command->fileOffset = uint64_t(i) * 64;
                command->PackSettings(1, 1, kTexDim2D, 0, 1, 0, 0, 0);
                handles.push_back(manager.QueueCommand(command));
            }
            for (int step = 0; step < 1000; ++step)
            {
                manager.AsyncResourceUpload(*device, 2, bufferMiB, TextureID());
                // Right after the first step no spare may be left: there was none yet, the new
                // ring took it over, or it had another size and was dropped.
                if (step == 0)
                {
                    EXPECT_EQ(0u, manager.GetSpareRingCapacity()) << "the ring did not take the spare memory";
                }
                if (AsyncUploadManager::IsUploadDone(handles[0]) && AsyncUploadManager::IsUploadDone(handles[1]))
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return AsyncUploadManager::IsUploadDone(handles[0]) && AsyncUploadManager::IsUploadDone(handles[1]);
        };
        // The ring is the setting's size (a power of two already).
        const uint32_t oneMiB = 1u << 20, fourMiB = 4u << 20;
        const struct
        {
            int first, bufferMiB;
            // The first two batches share a ring size, so the second can reuse the memory. The
            // third asks for 4 MiB and must end with a spare of that size instead.
            uint32_t spare;
        } batches[] = {{0, 1, oneMiB}, {2, 1, oneMiB}, {1, 4, fourMiB}};
        size_t uploaded = 0;
        for (const auto& b : batches)
        {
            ASSERT_TRUE(batch(b.first, b.bufferMiB)) << "batch from image " << b.first;
            EXPECT_EQ(0u, manager.GetRingSize());
            EXPECT_EQ(b.spare, manager.GetSpareRingCapacity()) << "batch from image " << b.first;
            // Stops the test when an upload is missing, because the loop below indexes the
            // recorded uploads directly.
            ASSERT_EQ(uploaded + 2, device->uploads.size());
            for (int i = 0; i < 2; ++i)
            {
                // The batch starting at image 2 must match file bytes 128 to 255. Data left over
                // from the earlier batch in the reused memory would differ.
                const auto begin = file.begin() + (b.first + i) * 64;
                EXPECT_TRUE(std::vector<uint8_t>(begin, begin + 64) == device->uploads[uploaded + i].bytes)
                    << "image " << b.first + i;
            }
            uploaded += 2;
        }
        // Runs one step fewer than the idle limit, so the memory must still be there; the single
        // step after the check reaches the limit and frees it.
        for (int step = 1; step < AsyncUploadManager::kSpareRingIdleSteps; ++step)
            manager.AsyncResourceUpload(*device, 2, 4, TextureID());
        EXPECT_EQ(fourMiB, manager.GetSpareRingCapacity());
        manager.AsyncResourceUpload(*device, 2, 4, TextureID());
        EXPECT_EQ(0u, manager.GetSpareRingCapacity()) << "the idle manager keeps the ring's memory";
    }
    ReleaseAsyncReadManager();
    DestroyFileSystem();
}

// A block-compressed texture whose size is not a whole number of blocks is
// prepared (decompressed into its upload image) by a job when the job
// system has workers, inline when it has none: the uploads are the same and
// keep the read order, the plain texture queued after it waiting for it.
TEST_F(TextureTest, StreamedPreparationRunsAsAJobAndKeepsTheUploadOrder)
{
    TempFolder folder;
    const std::string path = folder / "prepared.resS";
    // The first 32 bytes serve as the compressed texture, the 64 after them as the plain one.
    std::vector<uint8_t> file(32 + 64);
    for (size_t i = 0; i < file.size(); ++i)
        file[i] = uint8_t(i * 11 + 7);
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    fwrite(file.data(), 1, file.size(), f);
    fclose(f);
    CreateFileSystem();
    CreateAsyncReadManager();
    // Remembered because run() replaces the job system, which the process shares with other tests.
    const bool hadJobs = GetJobQueue() != nullptr;
    // Runs the same two commands under a job system with the given number of workers; 0 leaves it
    // without a queue. The threads stop before the cleanup, and the local manager is gone before
    // the next run replaces the queue.
    auto run = [&](int workers) {
        ShutdownJobSystemThreads();
        CleanupJobSystem();
        if (workers > 0)
            CreateJobQueue("Test Jobs", "Worker Thread", workers);
        device->uploads.clear();
        AsyncUploadManager manager;
        // 6 x 6 ETC (four 4 x 4 blocks) into an 8 x 8 RGBA32 upload image.
        AsyncUploadCommand* prepared = manager.AllocateCommand();
        prepared->textureID = device->CreateTextureID();
        prepared->path = path.c_str();
        prepared->format = kTexFormatETC_RGB4;
        prepared->width = prepared->dataWidth = prepared->height = prepared->dataHeight = 6;
        prepared->dataSize = 32;
        prepared->flags = kAsyncUploadPrepare;
        // 6 x 6 rounds up to whole blocks, 8 x 8, so the source is 4 blocks * 8 bytes = 32 and the
        // RGBA32 result 8 * 8 * 4 = 256. The test supplies no buffer for either image.
        prepared->uploadImage = {nullptr, 8 * 8 * 4, 8, 8, 1, kTexFormatRGBA32, 1};
        prepared->sourceFormatImage = {nullptr, 32, 8, 8, 1, kTexFormatETC_RGB4, 1};
        prepared->PackSettings(1, 1, kTexDim2D, 0, 1, 0, 0, 0);
        AsyncUploadCommand* plain = manager.AllocateCommand();
        plain->textureID = device->CreateTextureID();
        plain->path = path.c_str();
        plain->format = kTexFormatRGBA32;
        plain->width = plain->dataWidth = plain->height = plain->dataHeight = 4;
        plain->dataSize = 64;
        plain->fileOffset = 32;
        plain->PackSettings(1, 1, kTexDim2D, 0, 1, 0, 0, 0);
        // The queue order is what the test is about: the plain texture needs no preparation and
        // could otherwise overtake the first.
        const AsyncUploadHandle handles[] = {manager.QueueCommand(prepared), manager.QueueCommand(plain)};
        // Waiting for the second handle is enough, as it must not finish before the first; the
        // check after the loop confirms both.
        for (int step = 0; step < 1000 && !AsyncUploadManager::IsUploadDone(handles[1]); ++step)
        {
            manager.AsyncResourceUpload(*device, 2, 1, TextureID());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(AsyncUploadManager::IsUploadDone(handles[0]) && AsyncUploadManager::IsUploadDone(handles[1]));
        // Returned by value, since the next run clears the device's list.
        return device->uploads;
    };
    const std::vector<RecordedUpload> inline_ = run(0);
    const std::vector<RecordedUpload> jobs = run(2);
    ShutdownJobSystemThreads();
    CleanupJobSystem();
    // Brings the job system back only if the test found one running.
    if (hadJobs)
        InitializeJobSystem();
    ReleaseAsyncReadManager();
    DestroyFileSystem();
    // The assertions wait until everything is torn down, because a failing ASSERT leaves the test
    // at once and would skip the cleanup.
    ASSERT_EQ(2u, inline_.size());
    ASSERT_EQ(2u, jobs.size());
    EXPECT_EQ(8, inline_[0].width) << "the prepared image goes first";
    EXPECT_EQ(4, inline_[1].width);
    // The plain texture's bytes can be compared with the file itself; the decoded image is
    // compared between the two runs below.
    EXPECT_TRUE(std::vector<uint8_t>(file.begin() + 32, file.end()) == inline_[1].bytes);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(inline_[i].width, jobs[i].width) << i;
        EXPECT_EQ(inline_[i].format, jobs[i].format) << i;
        EXPECT_TRUE(inline_[i].bytes == jobs[i].bytes) << "upload " << i;
    }
}

// A streamed texture's pixels come from its resource file through the
// asynchronous upload, one time slice per call, without a synchronous wait.
TEST_F(TextureTest, StreamedPixelsArriveThroughTheAsynchronousUpload)
{
    TempFolder folder;
    const std::string path = folder / "tex.resS";
    // Gives the texture a non-zero offset, so a read that ignored it would return 0xEE bytes.
    std::vector<uint8_t> file(16, 0xEE); // another texture's bytes first
    for (int i = 0; i < 64; ++i)
        file.push_back(uint8_t(3 * i + 1));
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    fwrite(file.data(), 1, file.size(), f);
    fclose(f);
    CreateFileSystem();
    CreateAsyncReadManager();

    RawTexture2D raw = MakeRaw(4, 4, kTexFormatRGBA32, 1);
    raw.data.clear_dealloc();
    // Without readability the record keeps no CPU buffer, so the pixels must travel from the file
    // to the device.
    raw.m_IsReadable = false;
    raw.m_StreamData.path = path.c_str();
    raw.m_StreamData.offset = 16;
    raw.m_StreamData.size = 64;
    Texture2D* texture = NewObject<Texture2D>();
    ASSERT_TRUE(ReadRaw(raw, *texture));
    // Starts the streaming for the loaded record, but nothing may reach the device until the
    // upload is stepped below.
    texture->AwakeOnLoadingThread();
    EXPECT_TRUE(device->uploads.empty());

    SetAsyncUploadSettings(2, 4);
    // Ends at the first recorded upload; the limit of 500 steps turns a read that never arrives
    // into a failure.
    for (int step = 0; step < 500 && device->uploads.empty(); ++step)
    {
        UpdateAsyncResourceUpload();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(1u, device->uploads.size());
    EXPECT_EQ(4, device->uploads[0].width);
    // The expected bytes start at offset 16, where the record's stream info points, and run to the
    // end of the file.
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 16, file.end()), device->uploads[0].bytes);
    EXPECT_TRUE(LogCapture::Entries().empty());
    ReleaseAsyncReadManager();
    DestroyFileSystem();
}
