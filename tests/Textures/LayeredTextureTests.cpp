// Array and volume textures: creation checks against the device's limits,
// and stored forms that must describe exactly the bytes they carry.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Graphics/AsyncUploadManager.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture2DArray.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/StoredForm.h"
#include "tests/Support/TempFolder.h"
#include "tests/Textures/TextureTestSupport.h"

namespace layered_texture_tests
{
namespace
{
// The version-1 layout of a 2D array with every stored value chosen by the
// test.
struct RawTexture2DArray
{
    core::string m_Name;
    int32_t m_ForcedFallbackFormat = 4;
    bool m_DownscaleFallback = false;
    int32_t m_Width = 4, m_Height = 4, m_Depth = 3, m_Format = kTexFormatRGBA32, m_MipCount = 1;
    // Matches the default shape: 4 x 4 pixels x 4 bytes x 3 slices = 192. It is stored separately,
    // so a test that changes the shape must set it too unless the two are meant to disagree.
    uint32_t m_DataSize = 192;
    GLTextureSettings m_TextureSettings;
    int32_t m_ColorSpace = 1;
    bool m_IsReadable = true;
    // Starts empty, which leaves m_StreamData as the only source of pixels. The stored length
    // comes from this array and not from m_DataSize.
    dynamic_array<UInt8> data{kMemTempAlloc};
    StreamingInfo m_StreamData;

    // The order of the calls is the stored layout. The Align calls follow the bools, whose single
    // bytes would otherwise leave the next value off its boundary.
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_ForcedFallbackFormat, "m_ForcedFallbackFormat");
        transfer.Transfer(m_DownscaleFallback, "m_DownscaleFallback");
        transfer.Align();
        transfer.Transfer(m_Width, "m_Width");
        transfer.Transfer(m_Height, "m_Height");
        transfer.Transfer(m_Depth, "m_Depth");
        transfer.Transfer(m_Format, "m_Format");
        transfer.Transfer(m_MipCount, "m_MipCount");
        transfer.Transfer(m_DataSize, "m_DataSize");
        transfer.Transfer(m_TextureSettings, "m_TextureSettings");
        transfer.Transfer(m_ColorSpace, "m_ColorSpace");
        transfer.Transfer(m_IsReadable, "m_IsReadable");
        transfer.Align();
        UInt32 count = (UInt32)data.size();
        transfer.TransferTypeless(&count, "image data");
        transfer.TransferTypelessData(count, data.data());
        transfer.TransferResourceImage("m_StreamData", m_StreamData);
    }
};

// The version-1 layout of a cube array: "m_CubemapCount" in place of the
// height and depth.
struct RawCubemapArray
{
    core::string m_Name;
    int32_t m_ForcedFallbackFormat = 4;
    bool m_DownscaleFallback = false;
    int32_t m_Width = 4, m_CubemapCount = 1, m_Format = kTexFormatRGBA32, m_MipCount = 3;
    // One cube of 4 x 4 RGBA32 with three mips: a face takes 64 + 16 + 4 = 84 bytes, and six faces
    // take 504.
    uint32_t m_DataSize = 504;
    GLTextureSettings m_TextureSettings;
    int32_t m_ColorSpace = 1;
    bool m_IsReadable = false;
    StreamingInfo m_StreamData;

    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_ForcedFallbackFormat, "m_ForcedFallbackFormat");
        transfer.Transfer(m_DownscaleFallback, "m_DownscaleFallback");
        transfer.Align();
        transfer.Transfer(m_Width, "m_Width");
        transfer.Transfer(m_CubemapCount, "m_CubemapCount");
        transfer.Transfer(m_Format, "m_Format");
        transfer.Transfer(m_MipCount, "m_MipCount");
        transfer.Transfer(m_DataSize, "m_DataSize");
        transfer.Transfer(m_TextureSettings, "m_TextureSettings");
        transfer.Transfer(m_ColorSpace, "m_ColorSpace");
        transfer.Transfer(m_IsReadable, "m_IsReadable");
        transfer.Align();
        // The embedded block is written with a length of zero in every case, so the pixels come
        // from m_StreamData or not at all.
        UInt32 count = 0;
        transfer.TransferTypeless(&count, "image data");
        transfer.TransferTypelessData(count, nullptr);
        transfer.TransferResourceImage("m_StreamData", m_StreamData);
    }
};

class LayeredTextureTest : public TextureTest
{
protected:
    // The base SetUp runs first and the caps are changed on top of it. The features are added with
    // |= so that others stay as they were. A limit of 256 slices allows 42 cubes, since 42 x 6 =
    // 252 and 43 x 6 = 258.
    void SetUp() override
    {
        TextureTest::SetUp();
        GraphicsCaps& caps = *GetGraphicsCaps();
        caps.featureFlags |= kGfxFeature2DArray | kGfxFeatureCubeArray;
        caps.maxTextureArraySlices = 256;
    }
    // Returns what was logged since the last clearing and empties the log, so each call in a test
    // covers just the steps since the one before.
    static std::vector<std::string> Messages()
    {
        std::vector<std::string> out;
        for (const CapturedLog& entry : LogCapture::Entries())
            out.push_back(entry.message);
        LogCapture::Clear();
        return out;
    }
};
} // namespace

TEST_F(LayeredTextureTest, CreationChecksSizesFormatsAndLimits)
{
    Texture2DArray* array = NewObject<Texture2DArray>();
    // One slice is 4 x 4 x 4 = 64 bytes and three make 192, so index 191 below is the last byte
    // and shows that the 0xFF fill reaches the end.
    ASSERT_TRUE(array->InitTexture(4, 4, 3, kTexFormatRGBA32, false));
    EXPECT_EQ(192u, array->GetDataSize());
    EXPECT_EQ(64u, array->GetSliceDataSize());
    EXPECT_EQ(1, array->GetMipmapCount());
    EXPECT_EQ(0xFF, array->GetData()[191]);
    // Creating again on the same object replaces the first shape. With mips a slice holds 64 + 16
    // + 4 = 84 bytes and two slices hold 168.
    ASSERT_TRUE(array->InitTexture(4, 4, 2, kTexFormatRGBA32, true));
    EXPECT_EQ(3, array->GetMipmapCount());
    EXPECT_EQ(84u, array->GetSliceDataSize());
    EXPECT_EQ(168u, array->GetDataSize());

    CubemapArray* cubes = CreateCubemapArrayObject(0, kMemBaseObject);
    ASSERT_NE(nullptr, cubes);
    EXPECT_TRUE(cubes->InitTexture(8, 1, 1, kTexFormatRGBA32, false)) << "the height is checked, not stored";
    EXPECT_EQ(8, cubes->GetHeight());
    EXPECT_TRUE(cubes->InitTexture(8, 8, 42, kTexFormatRGBA32, false));
    Texture3D* volume = NewObject<Texture3D>();
    // Sizes of zero are accepted and give 4 bytes, the size of a single RGBA32 voxel.
    EXPECT_TRUE(volume->InitTexture(0, 0, 0, kTexFormatRGBA32, false));
    EXPECT_EQ(4u, volume->GetDataSize());
    GetGraphicsCaps()->npotSupport = 1;
    EXPECT_TRUE(volume->InitTexture(3, 4, 4, kTexFormatRGBA32, false));
    // Checks that the creations above logged nothing, and also empties the log so that the list of
    // refusals starts from here.
    EXPECT_TRUE(Messages().empty());

    EXPECT_FALSE(cubes->InitTexture(8, 8, 43, kTexFormatRGBA32, false));
    EXPECT_FALSE(volume->InitTexture(3, 4, 4, kTexFormatRGBA32, true));
    EXPECT_FALSE(volume->InitTexture(4, 4, 4, kTexFormatDXT1, false));
    EXPECT_FALSE(array->InitTexture(4, 4, 257, kTexFormatRGBA32, false));
    // The whole list is compared, so each refusal must log exactly one message and they must come
    // in the order of the four calls.
    const std::vector<std::string> refusals = {
        "TextureCubeArray has out of range cubemap count (got 43 max supported 42)",
        "NPOT Texture3D is not supported (3x4x4)",
        "Texture3D does not support compressed formats (format 10)",
        "Texture2DArray has out of range depth (got 257 max supported 256)"};
    EXPECT_EQ(refusals, Messages());
    EXPECT_EQ(168u, array->GetDataSize()) << "a refusal keeps the data";
}

// A stored array keeps its pixels only when the bytes are the size its
// format, size and mips give; a streamed one keeps none but knows its slices.
TEST_F(LayeredTextureTest, StoredArraysCarryExactlyTheirBytes)
{
    // In a case, bytes is how much pixel data the file carries and dataSize is what its m_DataSize
    // claims. Zero bytes marks the streamed case, which still reports a slice size where a refused
    // array reports 0.
    struct Case
    {
        const char* what;
        int32_t width, depth, format, mips;
        uint32_t bytes, dataSize;
        bool readable, kept;
        uint64_t sliceSize;
    } cases[] = {
        {"exact", 4, 3, kTexFormatRGBA32, 1, 192, 192, true, true, 64},
        {"streamed, not readable", 4, 3, kTexFormatRGBA32, 1, 0, 192, false, false, 64},
        {"fewer bytes than the slices", 4, 3, kTexFormatRGBA32, 1, 100, 192, true, false, 0},
        {"more slices than bytes", 4, 30, kTexFormatRGBA32, 1, 192, 192, true, false, 0},
        {"bad format", 4, 3, 37, 1, 192, 192, true, false, 0},
        {"too many mips", 4, 3, kTexFormatRGBA32, 9, 192, 192, true, false, 0},
    };
    // With 30 slices, 30 x 64 = 1920 bytes would be needed. The stored size and the data both say
    // 192, so they agree with each other and the array is still refused.
    for (const Case& c : cases)
    {
        LogCapture::Clear();
        RawTexture2DArray raw;
        raw.m_Width = raw.m_Height = c.width;
        raw.m_Depth = c.depth;
        raw.m_Format = c.format;
        raw.m_MipCount = c.mips;
        raw.m_DataSize = c.dataSize;
        raw.m_IsReadable = c.readable;
        raw.data.resize_initialized(c.bytes, UInt8(7));
        // With no embedded bytes the pixels are named by a place in the resource file. No such
        // file is made here; only the description is checked.
        if (c.bytes == 0)
        {
            raw.m_StreamData.offset = 16;
            raw.m_StreamData.size = 192;
            raw.m_StreamData.path = "archive:/array.resS";
        }
        TypeTree tree(kMemTempAlloc);
        dynamic_array<UInt8> bytes(kMemTempAlloc);
        WriteWithTypeTree(raw, "Texture2DArray", tree, bytes);
        Texture2DArray* array = NewObject<Texture2DArray>();
        ReadThroughTypeTree(tree, bytes, *array);
        EXPECT_EQ(c.kept, array->GetData() != nullptr) << c.what;
        EXPECT_EQ(c.kept ? c.bytes : 0u, array->GetDataSize()) << c.what;
        EXPECT_EQ(c.sliceSize, array->GetSliceDataSize()) << c.what;
        // Having no pixels is an error only if the file carried some. The streamed case ends
        // without pixels too, but must log nothing.
        const bool refused = !c.kept && c.bytes != 0;
        EXPECT_EQ(refused ? 1u : 0u, LogCapture::Entries().size()) << c.what;
        if (c.bytes == 0)
            EXPECT_EQ(std::string("archive:/array.resS"), std::string(array->GetStreamData().path.c_str()));
        // An upload reads no more than the texture holds.
        array->UploadTexture();
    }
}

// An array whose pixels are in the resource file arrives through the
// asynchronous upload, sampled across its mips as its settings ask.
TEST_F(LayeredTextureTest, StreamedArraysKeepTrilinearFilteringAcrossTheirMips)
{
    TempFolder folder;
    const std::string path = folder / "array.resS";
    // The pixels start 16 bytes into the file, as the stream offset below says, and fill it to the
    // end: 2 x 84 = 168.
    const std::vector<uint8_t> file(16 + 168, 0x5A); // two 4 x 4 slices of 3 mips
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    fwrite(file.data(), 1, file.size(), f);
    // Closing flushes the buffered bytes, so the whole file is written before the read manager has
    // to read it.
    fclose(f);
    CreateFileSystem();
    CreateAsyncReadManager();

    RawTexture2DArray raw;
    raw.m_Depth = 2;
    raw.m_MipCount = 3;
    raw.m_DataSize = 168;
    raw.m_IsReadable = false;
    raw.m_TextureSettings.m_FilterMode = kTexFilterTrilinear;
    raw.m_StreamData.path = path.c_str();
    raw.m_StreamData.offset = 16;
    raw.m_StreamData.size = 168;
    TypeTree tree(kMemTempAlloc);
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    WriteWithTypeTree(raw, "Texture2DArray", tree, bytes);
    Texture2DArray* array = NewObject<Texture2DArray>();
    ReadThroughTypeTree(tree, bytes, *array);
    array->AwakeOnLoadingThread();
    // The command keeps the texture's mip count as its skipped mips, which
    // layered textures leave unused.
    ASSERT_NE(nullptr, array->GetAsyncUploadHandle().command);
    EXPECT_EQ(3, array->GetAsyncUploadHandle().command->skippedMips);

    SetAsyncUploadSettings(2, 4);
    // Each step lets this thread do its share of the upload, then sleeps to give the reading time.
    // The limit of 500 steps keeps an upload that never finishes from hanging the test.
    for (int step = 0; step < 500 && !AsyncUploadManager::IsUploadDone(array->GetAsyncUploadHandle()); ++step)
    {
        UpdateAsyncResourceUpload();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The loop does not stop at the first match, so what is checked is the last sampler recorded
    // for this texture.
    const RecordedSampler* sampler = nullptr;
    for (const RecordedSampler& s : device->samplers)
        if (s.id == array->GetTextureID() && s.dimension == kTexDim2DArray)
            sampler = &s;
    ASSERT_NE(nullptr, sampler);
    EXPECT_EQ(kTexFilterTrilinear, sampler->settings.filterMode);
    EXPECT_TRUE(LogCapture::Entries().empty());
    ReleaseAsyncReadManager();
    DestroyFileSystem();
}
// A cube array's pixels in the resource file arrive the same way: the six
// faces of each cube read as one block, one face's chain per layer.
TEST_F(LayeredTextureTest, StreamedCubeArraysUploadEveryFaceFromTheResourceFile)
{
    TempFolder folder;
    const std::string path = folder / "cubes.resS";
    const std::vector<uint8_t> file(16 + 504, 0x5A); // six 4 x 4 faces of 3 mips
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    fwrite(file.data(), 1, file.size(), f);
    fclose(f);
    CreateFileSystem();
    CreateAsyncReadManager();

    RawCubemapArray raw;
    raw.m_StreamData.path = path.c_str();
    raw.m_StreamData.offset = 16;
    raw.m_StreamData.size = 504;
    TypeTree tree(kMemTempAlloc);
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    WriteWithTypeTree(raw, "CubemapArray", tree, bytes);
    CubemapArray* cubes = NewObject<CubemapArray>();
    ReadThroughTypeTree(tree, bytes, *cubes);
    EXPECT_EQ(nullptr, cubes->GetData());
    cubes->AwakeOnLoadingThread();
    // The command describes the block as a whole and by layer: 504 bytes in all, 84 for one face
    // with its mips, and a depth of 6 layers for the single cube.
    const AsyncUploadCommand* command = cubes->GetAsyncUploadHandle().command;
    ASSERT_NE(nullptr, command);
    EXPECT_EQ(504u, command->dataSize);
    EXPECT_EQ(84u, command->arrayDataSize);
    EXPECT_EQ(1, command->cubeCount);
    EXPECT_EQ(6, command->depth);

    SetAsyncUploadSettings(2, 4);
    for (int step = 0; step < 500 && !AsyncUploadManager::IsUploadDone(cubes->GetAsyncUploadHandle()); ++step)
    {
        UpdateAsyncResourceUpload();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(AsyncUploadManager::IsUploadDone(cubes->GetAsyncUploadHandle()));
    bool sampled = false;
    for (const RecordedSampler& s : device->samplers)
        sampled |= s.id == cubes->GetTextureID() && s.dimension == kTexDimCubeArray;
    EXPECT_TRUE(sampled);
    EXPECT_TRUE(LogCapture::Entries().empty());
    ReleaseAsyncReadManager();
    DestroyFileSystem();
}

// Apply rebuilds the mips it can (slice by slice, or volume level by level),
// uploads in any case, and an unreadable texture lets its pixels go.
TEST_F(LayeredTextureTest, ApplyRebuildsMipsUploadsAndDropsAnUnreadableCopy)
{
    GetGraphicsCaps()->has3DTextures = true;
    Texture2DArray* array = NewObject<Texture2DArray>();
    array->AwakeAfterLoad(static_cast<AwakeFromLoadMode>(4));
    EXPECT_FALSE(array->IsUploaded()) << "nothing to upload yet";
    ASSERT_TRUE(array->InitTexture(4, 4, 2, kTexFormatRGBA32, true));
    // Only level 0 of each slice is filled, 64 bytes, and with different values, so the smaller
    // levels can get 40 or 80 only from their own slice. Slice 1 starts 84 bytes in, after the
    // whole chain of slice 0.
    memset(array->GetData(), 40, 64);
    memset(array->GetData() + array->GetSliceDataSize(), 80, 64);
    array->Apply(true);
    EXPECT_TRUE(array->IsUploaded());
    // Level 0 takes 64 bytes and level 1 takes 16, so level 2 starts at 80. For slice 1 the offset
    // is 84 + 64 = 148.
    EXPECT_EQ(40, array->GetData()[64 + 16]) << "slice 0, level 2";
    EXPECT_EQ(80, array->GetData()[array->GetSliceDataSize() + 64]) << "slice 1, level 1";

    Texture2DArray* compressed = NewObject<Texture2DArray>();
    ASSERT_TRUE(compressed->InitTexture(4, 4, 2, kTexFormatDXT1, true));
    compressed->Apply(true);
    EXPECT_TRUE(compressed->IsUploaded()) << "a refused rebuild still uploads";
    EXPECT_EQ(std::vector<std::string>{"Rebuilding mipmaps of compressed 2DArray textures is not supported"}, Messages());

    Texture3D* volume = NewObject<Texture3D>();
    ASSERT_TRUE(volume->InitTexture(2, 2, 2, kTexFormatRGBAFloat, true));
    float* voxels = reinterpret_cast<float*>(volume->GetData());
    // The volume has 8 voxels of 4 floats. Floats 0 to 15 are the first slice and 16 to 31 the
    // second, so float 32 opens level 1, a single voxel: (4 x 1 + 4 x 3) / 8 = 2.
    for (int i = 0; i < 16; ++i)
        voxels[i] = 1.0f;
    for (int i = 16; i < 32; ++i)
        voxels[i] = 3.0f;
    volume->Apply(true);
    EXPECT_TRUE(volume->IsUploaded());
    EXPECT_EQ(2.0f, reinterpret_cast<float*>(volume->GetData())[32]) << "level 1 averages the two slices";
    // The flag is cleared before Apply so that this call drops the pixels. With none left,
    // extracting an image must fail without a message.
    volume->SetIsReadable(false);
    volume->Apply(false);
    EXPECT_EQ(nullptr, volume->GetData());
    ImageReference image;
    EXPECT_FALSE(volume->ExtractImageFromData(image, 0, false, 0));
    EXPECT_TRUE(Messages().empty());
}
} // namespace layered_texture_tests
