// Cubemaps: the creation checks of square, possibly non-power-of-two faces,
// the one cube upload of all six faces, and mip rebuilding per face.

#include <string>
#include <vector>

#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "tests/Support/LogCapture.h"
#include "tests/Textures/TextureTestSupport.h"

namespace cubemap_texture_tests
{
namespace
{
// One recorded cube upload. The bytes are a copy, so they outlive the texture's own pixels, which
// Apply may drop.
struct CubeUpload
{
    TextureID id;
    int faceDataSize, size, mipCount;
    uint32_t flags;
    std::vector<uint8_t> bytes;
};

class CubeRecordingDevice : public RecordingTextureDevice
{
public:
    void UploadTextureCube(TextureID id, const uint8_t* data, int faceDataSize, int size, GraphicsFormat, int mipCount,
                           uint32_t flags) override
    {
        // The six faces lie back to back, faceDataSize bytes each, so a 4x4 RGBA32 cube gives 6 *
        // 64 = 384 bytes. The call is only recorded, not passed to the base device.
        cubes.push_back({id, faceDataSize, size, mipCount, flags, std::vector<uint8_t>(data, data + faceDataSize * 6)});
    }
    std::vector<CubeUpload> cubes;
};

class CubemapTextureTest : public TextureTest
{
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        // The cube uploads are watched on a device of their own.
        cubeDevice = VELMO_NEW(CubeRecordingDevice, kMemGfxDevice);
        SetGfxDevice(cubeDevice);
        SetRealGfxDevice(cubeDevice);
    }
    void TearDown() override
    {
        // The base device goes back in before the base TearDown runs, and cubeDevice is deleted
        // last, when it is no longer the current device.
        SetRealGfxDevice(device);
        SetGfxDevice(device);
        TextureTest::TearDown();
        VELMO_DELETE(cubeDevice, kMemGfxDevice);
    }
    // Makes a cube whose creation is expected to succeed, with the mip flag set only for more than
    // one level. The check is an EXPECT because an ASSERT cannot be used in a function that
    // returns a value.
    Cubemap* MakeCube(int size, int format, int mipCount)
    {
        Cubemap* cube = NewObject<Cubemap>();
        cube->SetName("cube");
        const uint32_t flags = mipCount > 1 ? static_cast<uint32_t>(kTextureInitMipMaps) : 0u;
        EXPECT_TRUE(cube->InitTexture(size, size, format, flags, 1, mipCount, 0));
        return cube;
    }
    CubeRecordingDevice* cubeDevice = nullptr;
};
} // namespace

TEST_F(CubemapTextureTest, FacesMustBeSquareAndNonPowerOfTwoNeedsTheCaps)
{
    Cubemap* cube = NewObject<Cubemap>();
    EXPECT_FALSE(cube->InitTexture(64, 32, kTexFormatRGBA32, 0, 1, 1, 0));
    // With npotSupport at 1 a 48x48 face is accepted with a single level but not with three; at 0
    // even the single level is refused.
    GetGraphicsCaps()->npotSupport = 1;
    EXPECT_TRUE(cube->InitTexture(48, 48, kTexFormatRGBA32, 0, 1, 1, 0));
    EXPECT_EQ(6, cube->GetTextureData()->imageCount) << "six faces whatever the image count asked";
    EXPECT_FALSE(cube->InitTexture(48, 48, kTexFormatRGBA32, 0, 1, 3, 0)) << "a mip chain needs full support";
    GetGraphicsCaps()->npotSupport = 0;
    EXPECT_FALSE(cube->InitTexture(48, 48, kTexFormatRGBA32, 0, 1, 1, 0));
    // One message per refused call, in call order; the accepted 48x48 cube logs nothing.
    const std::vector<std::string> expected = {"Cubemap faces must be square", "NPOT Cubemaps are not supported",
                                               "NPOT Cubemaps are not supported"};
    EXPECT_EQ(expected, LogCapture::Messages());

    ASSERT_EQ(6u, cube->GetSourceTextures().size());
    for (const PPtr<Texture2D>& source : cube->GetSourceTextures())
        EXPECT_EQ(0, source.GetInstanceID());
}

TEST_F(CubemapTextureTest, UploadSendsAllFacesClampsAndDropsAnUnreadableCopy)
{
    Cubemap* cube = MakeCube(4, kTexFormatRGBA32, 1);
    SharedTextureData& data = *cube->GetTextureData();
    // Marks the first byte of each face with 10 to 15, so a face sent from the wrong offset can be
    // told by its value.
    for (int face = 0; face < 6; ++face)
        data.data[static_cast<size_t>(face) * data.imageSize] = static_cast<uint8_t>(10 + face);
    // Starts from 0 on all axes, so the 1 found afterwards must have been set by Apply.
    cube->GetSettings().m_WrapU = cube->GetSettings().m_WrapV = cube->GetSettings().m_WrapW = 0;
    cube->Apply(false, false);
    ASSERT_EQ(1u, cubeDevice->cubes.size());
    // This refers into the vector, so its checks come before the second Apply, whose push_back may
    // move the elements.
    const CubeUpload& upload = cubeDevice->cubes[0];
    EXPECT_EQ(64, upload.faceDataSize);
    EXPECT_EQ(4, upload.size);
    EXPECT_EQ(1u, upload.flags);
    EXPECT_EQ(15, upload.bytes[5 * 64]) << "face 5 at five face sizes";
    EXPECT_EQ(1, cube->GetSettings().m_WrapU);
    EXPECT_EQ(1, cube->GetSettings().m_WrapV);
    EXPECT_EQ(1, cube->GetSettings().m_WrapW);
    EXPECT_NE(nullptr, cube->GetTextureData()) << "a readable cube keeps its pixels";

    cube->Apply(false, true);
    EXPECT_EQ(2u, cubeDevice->cubes.size());
    EXPECT_EQ(nullptr, cube->GetTextureData()) << "an unreadable one lets them go";
    EXPECT_TRUE(LogCapture::Messages().empty());
}

TEST_F(CubemapTextureTest, MipsAreRebuiltPerFaceButNotForCompressedFaces)
{
    Cubemap* cube = MakeCube(4, kTexFormatRGBA32, 3);
    SharedTextureData& data = *cube->GetTextureData();
    ASSERT_EQ(3, data.mipCount);
    // Only level 0, the first 64 bytes of a face, is filled. A uniform face averages to its own
    // value, so level 1 at byte 64 (2x2, 16 bytes) and level 2 at byte 80 must both hold 20 *
    // face.
    for (int face = 0; face < 6; ++face)
        for (int i = 0; i < 64; ++i)
            data.data[static_cast<size_t>(face) * data.imageSize + i] = static_cast<uint8_t>(20 * face);
    cube->RebuildMipMap();
    for (int face = 0; face < 6; ++face)
    {
        const uint8_t* faceData = cube->GetTextureData()->data.data() + static_cast<size_t>(face) * data.imageSize;
        EXPECT_EQ(20 * face, faceData[64]) << "level 1 of face " << face;
        EXPECT_EQ(20 * face, faceData[64 + 16]) << "level 2 of face " << face;
    }

    Cubemap* compressed = MakeCube(4, kTexFormatDXT1, 3);
    // Copied first, since RebuildMipMap must leave a DXT1 cube byte for byte as it was and log one
    // message.
    const std::vector<uint8_t> before(compressed->GetTextureData()->data.begin(), compressed->GetTextureData()->data.end());
    compressed->RebuildMipMap();
    const std::vector<uint8_t> after(compressed->GetTextureData()->data.begin(), compressed->GetTextureData()->data.end());
    EXPECT_EQ(before, after);
    EXPECT_EQ(std::vector<std::string>{"Rebuilding mipmaps of compressed textures is not supported"}, LogCapture::Messages());
}
} // namespace cubemap_texture_tests
