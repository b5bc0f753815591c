/*
 * These tests upload, copy, update and delete textures on a real OpenGL ES device and check the
 * results in the texture records, the console output and the pixels. The fixture makes a device
 * for each test at the level held in m_Level, which a derived fixture lowers for OpenGL ES 2.0.
 * Pixels come back in two ways: ReadLevel attaches one level and layer to a framebuffer and sees
 * the stored texels, while DrawTexture samples the texture in a draw and so sees swizzles and
 * block decoding too. Some tests change the shared graphics caps or a GL entry point for a few
 * calls and then put the old value back.
 */
#include <cstring>
#include <string>
#include <gtest/gtest.h>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/CopyProgramGLES.h"
#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/opengles/GLESDefines.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"
#include "Runtime/GfxDevice/opengles/TextureUploadGLES.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "tests/GfxDeviceGLES/GLESTestSupport.h"

namespace
{
// Owns the device from SetUp to TearDown. The level is read in SetUp, which runs after the
// constructors, so a derived fixture can choose it in its own constructor.
class TextureOperationsGLES : public testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_TEST_GL_CONTEXT();
        m_Device = MakeQuietDeviceGLES(m_Level);
    }
    void TearDown() override
    {
        // The pointer is still null when SetUp ended before it made a device.
        if (m_Device != nullptr)
            VELMO_DELETE(m_Device, kMemGfxDevice);
    }
    GfxDeviceGLES& Device() { return *m_Device; }
    GLInterfaceGLES& Api() { return m_Device->GetInterface(); }

    // One level of one layer (cube face, array slice or 3D slice) of a
    // texture, read through a framebuffer attachment.
    std::vector<uint8_t> ReadLevel(TextureID texture, int level, int layer, int width, int height)
    {
        // The texture needs a record by now, since its GL name and target decide how it is
        // attached.
        const TextureGLES* record = FindTextureGLES((uint32_t)texture.m_ID);
        GLInterfaceGLES& api = Api();
        GLuint framebuffer = 0;
        api.glGenFramebuffers(1, &framebuffer);
        // The read framebuffer is rebound through the interface and later restored with the
        // context it belonged to, so the interface's view of the binding stays in step with GL.
        const GLContextObjectGLES read = api.GetFramebufferBinding(1);
        api.BindFramebuffer(1, framebuffer, api.GetCurrentContext());
        // A 2D texture has no layers and ignores the argument. The cube face targets follow one
        // another from positive X, so the layer is added to the first. The other targets take the
        // layer as it is; in a cube array, face 2 of cube 1 is layer 8.
        if (record->target == GL_TEXTURE_2D)
            api.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, record->name, level);
        else if (record->target == GL_TEXTURE_CUBE_MAP)
            api.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_CUBE_MAP_POSITIVE_X + layer,
                                       record->name, level);
        else
            api.glFramebufferTextureLayer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, record->name, level, layer);
        // Prefilled so that a read which fails leaves 0x55 behind and not zeros, which several
        // tests expect as real values.
        std::vector<uint8_t> pixels((size_t)width * height * 4, 0x55);
        // Rows are read without padding, as the size of the vector assumes.
        api.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        api.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        api.BindFramebuffer(1, read.name, read.context);
        // Deleted only after the earlier binding is back, because deleting a bound framebuffer
        // makes GL fall back to framebuffer 0.
        api.glDeleteFramebuffers(1, &framebuffer);
        return pixels;
    }

    // Draws a whole 2D texture into a fresh RGBA8 target and reads it back.
    std::vector<uint8_t> DrawTexture(TextureID texture, int width, int height)
    {
        GfxDeviceGLES& device = Device();
        // The target is always plain RGBA8, so the values read back are what the shader sampled,
        // whatever the format of the source texture.
        RenderSurfaceBase* target = device.CreateRenderColorSurface(device.CreateTextureID(), width, height, 1, 1, 2, 8, 0);
        RenderTargetSetup setup;
        InitRenderTargetSetup(setup, target, nullptr);
        device.SetRenderTargets(setup);
        device.SetViewport(RectInt(0, 0, width, height));
        const float black[4] = {0, 0, 0, 0};
        // Alpha is cleared to 0 as well, so texels the draw misses read as four zeros.
        device.Clear(kGfxClearColor, black, 1.0f, 0);
        // Source and destination rectangles have the same size, so texels map one to one and no
        // filtering blends them.
        device.GetFramebufferCache().GetCopyProgram().DrawRegion(device, Api(), width, height, (uint32_t)texture.m_ID, 0,
                                                                 0, width, height, 0, 0, width, height);
        std::vector<uint8_t> pixels((size_t)width * height * 4, 0x55);
        device.ReadPixels(0, 0, width, height, pixels.data());
        device.DestroyRenderSurface(target);
        return pixels;
    }

    // Shared by the tests of both fixtures, so that the same checks run at both context levels.
    void ExpectAlpha16SamplesThroughAlpha8();

    // The context level the device is made at.
    int m_Level = 2;

private:
    GfxDeviceGLES* m_Device = nullptr;
};

// Runs the inherited helpers on a device made at level 1, which is OpenGL ES 2.0.
class TextureOperationsES2GLES : public TextureOperationsGLES
{
protected:
    TextureOperationsES2GLES() { m_Level = 1; }
};

// A colour per (layer, level) so a level read from the wrong place shows.
uint8_t Shade(int layer, int level)
{
    // The largest case reaches layer 11, level 1: 20 + 330 + 7 = 357, which wraps to 101. Even
    // with the wrap, the shades of the layers and levels used in one case all differ.
    return (uint8_t)(20 + layer * 30 + level * 7);
}

bool AllPixels(const std::vector<uint8_t>& pixels, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    // Whole texels only. An empty vector gives false below, so a read that returned nothing cannot
    // pass as a match.
    for (size_t i = 0; i + 3 < pixels.size(); i += 4)
        if (pixels[i] != r || pixels[i + 1] != g || pixels[i + 2] != b || pixels[i + 3] != a)
            return false;
    return !pixels.empty();
}

// Halves once per level and stops at 1, as mip sizes do: 100 gives 12 at level 3, and 2 gives 1 at
// level 3. The shift binds tighter than the comparison, so the test is on the shifted size.
int LevelSize(int size, int level)
{
    return size >> level > 0 ? size >> level : 1;
}

TEST_F(TextureOperationsGLES, EveryDimensionUploadsEveryLevelAndLayer)
{
    struct Case
    {
        int dimension;
        int width, height, depth; // depth: 3D depth, array layers or cube count
        int mips;
    };
    // The 5 x 3 texture covers sizes that are neither even nor powers of two. The non-square 4 x 2
    // ones reach height 1 before width 1, or at least show swapped sides.
    const Case cases[] = {{2, 4, 2, 1, 3}, {2, 5, 3, 1, 1}, {4, 4, 4, 1, 3}, {3, 4, 4, 2, 2},
                          {5, 4, 2, 3, 2}, {6, 2, 2, 2, 2}};
    for (const Case& c : cases)
    {
        if (c.dimension == 6 && (GetGraphicsCaps()->featureFlags & kGfxFeatureCubeArray) == 0)
            continue;
        // Layers of the data and their depth: cubes have 6 faces, cube arrays
        // 6 per cube, 3D textures one layer of `depth` slices.
        const int layers = c.dimension == 4 ? 6 : c.dimension == 5 ? c.depth : c.dimension == 6 ? c.depth * 6 : 1;
        const int sliceDepth = c.dimension == 3 ? c.depth : 1;
        // The data holds the full mip chain of layer 0, then that of layer 1, and so on, which is
        // the order the uploads below take it in.
        std::vector<uint8_t> data;
        for (int layer = 0; layer < layers; ++layer)
            for (int level = 0; level < c.mips; ++level)
            {
                // A volume also halves its depth: 4 x 4 x 2 has 32 texels at level 0 and 2 x 2 x 1
                // = 4 at level 1. For the other dimensions the depth factor stays 1.
                const size_t texels = (size_t)LevelSize(c.width, level) * LevelSize(c.height, level) *
                                      LevelSize(sliceDepth, level);
                for (size_t t = 0; t < texels; ++t)
                {
                    // Green carries the level and blue the layer, so a failure message tells which
                    // image was read instead.
                    const uint8_t texel[4] = {Shade(layer, level), (uint8_t)level, (uint8_t)layer, 255};
                    data.insert(data.end(), texel, texel + 4);
                }
            }
        // The bytes of one layer with all its levels. For the cube that is (16 + 4 + 1) * 4 = 84.
        const size_t layerSize = data.size() / layers;
        GfxDeviceGLES& device = Device();
        const TextureID texture = device.CreateTextureID();
        // The 2D and 3D uploads take the size of all the data, while cubes and arrays take the
        // stride from one layer or face to the next.
        switch (c.dimension)
        {
            case 2: device.UploadTexture2D(texture, 2, data.data(), (int)data.size(), c.width, c.height, 8, c.mips, 0, 0); break;
            case 4: device.UploadTextureCube(texture, data.data(), (int)layerSize, c.width, 8, c.mips, 0); break;
            case 3: device.UploadTexture3D(texture, data.data(), (int)data.size(), c.width, c.height, c.depth, 8, c.mips, 0); break;
            case 5: device.UploadTexture2DArray(texture, data.data(), layerSize, c.width, c.height, c.depth, 8, c.mips, 0); break;
            case 6: device.UploadTextureCubeArray(texture, data.data(), layerSize, c.width, c.depth, 8, c.mips, 0); break;
        }
        const TextureGLES* record = FindTextureGLES((uint32_t)texture.m_ID);
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(kTextureTargetByDimensionGLES[c.dimension], record->target);
        EXPECT_EQ(c.mips, record->mipCount);
        // The record counts faces as depth: 6 for the cube and 12 for the array of two cubes.
        // Elsewhere it is the depth or the layer count.
        EXPECT_EQ(c.dimension == 4 ? 6 : c.dimension == 6 ? c.depth * 6 : c.depth, record->depth);
        for (int layer = 0; layer < layers; ++layer)
            for (int level = 0; level < c.mips; ++level)
            {
                // 3D textures: slice 0 of each level carries the level's colour.
                const std::vector<uint8_t> pixels =
                    ReadLevel(texture, level, layer, LevelSize(c.width, level), LevelSize(c.height, level));
                EXPECT_TRUE(AllPixels(pixels, Shade(layer, level), (uint8_t)level, (uint8_t)layer, 255))
                    << "dimension " << c.dimension << " layer " << layer << " level " << level << ": "
                    << (int)pixels[0] << "," << (int)pixels[1] << "," << (int)pixels[2];
            }
        device.DeleteTexture(texture);
        // Deleting has to drop the record too, or the id would still lead to a GL name that is
        // gone.
        EXPECT_EQ(nullptr, FindTextureGLES((uint32_t)texture.m_ID));
        EXPECT_TRUE(CheckGLError(Api(), "dimension", "", __LINE__)) << c.dimension;
    }
}

TEST_F(TextureOperationsGLES, ShortDataAndReshapedTextures)
{
    GfxDeviceGLES& device = Device();
    const TextureID texture = device.CreateTextureID();
    // 512 bytes, more than any length passed with it below, so a refusal can only come from the
    // length argument and not from the buffer. All bytes are zero.
    const std::vector<uint8_t> red(8 * 8 * 4 * 2, 0);
    {
        // Two levels of 4 x 4 need 80 bytes: 64 are refused, not read past.
        ConsoleOutputCapture console;
        device.UploadTexture2D(texture, 2, red.data(), 64, 4, 4, 8, 2, 0, 0);
        EXPECT_EQ(1, console.Count("upload skipped"));
        // A cube face stride shorter than its chain is refused the same way.
        device.UploadTextureCube(device.CreateTextureID(), red.data(), 40, 4, 8, 2, 0);
        // A face with two levels needs 64 + 16 = 80 bytes, against a stride of 40. The count goes
        // on from the first refusal, hence 2.
        EXPECT_EQ(2, console.Count("upload skipped"));
    }
    // The same id uploaded again at another size gets storage of that size.
    std::vector<uint8_t> green(8 * 8 * 4, 0);
    // Starting at byte 1, i is the green byte and i + 2 the alpha byte of the same texel, which
    // gives 0, 255, 0, 255.
    for (size_t i = 1; i < green.size(); i += 4)
        green[i] = green[i + 2] = 255;
    // The small 2 x 2 image comes first, so the 8 x 8 one cannot fit in the storage already there.
    device.UploadTexture2D(texture, 2, red.data(), 16, 2, 2, 8, 1, 0, 0);
    device.UploadTexture2D(texture, 2, green.data(), (int)green.size(), 8, 8, 8, 1, 0, 0);
    EXPECT_EQ(8, FindTextureGLES((uint32_t)texture.m_ID)->width);
    EXPECT_TRUE(AllPixels(ReadLevel(texture, 0, 0, 8, 8), 0, 255, 0, 255));
    // A sub-rectangle of one level.
    const std::vector<uint8_t> white(2 * 2 * 4, 255);
    device.UploadTextureSubData2D(texture, white.data(), (int)white.size(), 0, 3, 3, 2, 2, 8);
    const std::vector<uint8_t> pixels = ReadLevel(texture, 0, 0, 8, 8);
    // Texel (3, 3) is the first corner of the white rectangle and (3, 2) lies just outside it. Red
    // tells them apart, since the green texture has none.
    EXPECT_EQ(255, pixels[(3 * 8 + 3) * 4]);
    EXPECT_EQ(0, pixels[(2 * 8 + 3) * 4]);
    device.DeleteTexture(texture);
    EXPECT_TRUE(CheckGLError(Api(), "short data", "", __LINE__));
}

TEST_F(TextureOperationsGLES, SamplerSettingsBeforeTheTextureExistsMakeItsObject)
{
    GfxDeviceGLES& device = Device();
    GLInterfaceGLES& api = Api();
    const GfxTextureSamplerSettings point = {kTexFilterNearest, kTexWrapClamp, kTexWrapClamp, kTexWrapClamp, 1, 0.0f};
    // Binds the texture on unit 0 through the interface and asks GL for the value. The start value
    // -1 matches none of the expected constants, so a failed query shows.
    auto parameter = [&api](const TextureGLES* record, GLenum name) {
        GLint value = -1;
        api.BindTextureOnUnit(0, record->name, record->target);
        api.glGetTexParameteriv(record->target, name, &value);
        return value;
    };
    struct Case
    {
        int dimension;
        uint32_t target; // 0: no texture object is made
    };
    // The dimensions 7 and -1 have no texture target here, and for them not even a record may be
    // left behind.
    const Case cases[] = {{2, GL_TEXTURE_2D}, {4, GL_TEXTURE_CUBE_MAP}, {3, GL_TEXTURE_3D}, {7, 0}, {-1, 0}};
    for (const Case& c : cases)
    {
        const TextureID texture = device.CreateTextureID();
        device.SetTextureParams(texture, c.dimension, point);
        const TextureGLES* record = FindTextureGLES((uint32_t)texture.m_ID);
        if (c.target == 0)
        {
            EXPECT_EQ(nullptr, record) << c.dimension;
            continue;
        }
        ASSERT_NE(nullptr, record) << c.dimension;
        EXPECT_NE(0u, record->name);
        EXPECT_EQ(c.target, record->target);
        // A new GL texture starts with GL_NEAREST_MIPMAP_LINEAR and, for these targets, GL_REPEAT,
        // so both values show that the settings really arrived.
        EXPECT_EQ(GL_NEAREST, parameter(record, GL_TEXTURE_MIN_FILTER)) << c.dimension;
        EXPECT_EQ(GL_CLAMP_TO_EDGE, parameter(record, GL_TEXTURE_WRAP_S)) << c.dimension;
        device.DeleteTexture(texture);
    }

    // A record without a GL texture gets one; texture 0 keeps its defaults.
    const TextureID bare = device.CreateTextureID();
    // Makes the record alone, without a GL object behind it, so the name has to come from the
    // settings call.
    GetOrCreateTextureGLES((uint32_t)bare.m_ID);
    device.SetTextureParams(bare, 2, point);
    const TextureGLES* record = FindTextureGLES((uint32_t)bare.m_ID);
    EXPECT_NE(0u, record->name);
    // A local record with name 0 makes the helper query texture 0. If the settings had been
    // applied before a name was generated, they would have landed there and replaced the default
    // filter.
    TextureGLES none = {};
    none.target = GL_TEXTURE_2D;
    EXPECT_EQ(GL_NEAREST_MIPMAP_LINEAR, parameter(&none, GL_TEXTURE_MIN_FILTER));

    // A render texture made afterwards renders into that object.
    const uint32_t name = record->name;
    RenderSurfaceBase* surface = device.CreateRenderColorSurface(bare, 4, 4, 1, 1, 2, 8, 0);
    // The name must not change: a new object would lose the settings made before and leave the
    // first one behind.
    EXPECT_EQ(name, FindTextureGLES((uint32_t)bare.m_ID)->name);
    device.DestroyRenderSurface(surface);
    device.DeleteTexture(bare);
    EXPECT_TRUE(CheckGLError(api, "sampler settings", "", __LINE__));

    // A multisampled texture target cannot take the 2D object the settings
    // made: it gets a texture of its own target.
    if (GetGraphicsCaps()->gles.maxSamples < 4 || api.glTexStorage2DMultisample == nullptr)
        return;
    const TextureID multisampled = device.CreateTextureID();
    // GL ties a texture name to the target of its first bind, so the 2D name made here can never
    // be used as a multisampled texture.
    device.SetTextureParams(multisampled, 2, point);
    surface = device.CreateRenderColorSurface(multisampled, 4, 4, 4, 1, 2, 8, 0x4000);
    EXPECT_EQ((uint32_t)GL_TEXTURE_2D_MULTISAMPLE, FindTextureGLES((uint32_t)multisampled.m_ID)->target);
    EXPECT_TRUE(CheckGLError(api, "multisampled texture", "", __LINE__));
    device.DestroyRenderSurface(surface);
    device.DeleteTexture(multisampled);
}

TEST_F(TextureOperationsGLES, CompressedTexturesDrawTheirBlocks)
{
    // One DXT1 block of solid red, one of solid blue: an 8 x 4 texture.
    const uint8_t blocks[16] = {0x00, 0xF8, 0x00, 0x00, 0, 0, 0, 0, 0x1F, 0x00, 0x00, 0x00, 0, 0, 0, 0};
    const int format = 94;
    if ((GetGraphicsCaps()->formatCaps[format] & kFormatUsageSample) == 0)
        GTEST_SKIP() << "DXT1 cannot be sampled here";
    GfxDeviceGLES& device = Device();
    const TextureID texture = device.CreateTextureID();
    // The 16 bytes are two blocks of 8, and a block covers 4 x 4 texels, which fills the 8 x 4
    // image exactly.
    device.UploadTexture2D(texture, 2, blocks, sizeof(blocks), 8, 4, format, 1, 0, 0);
    EXPECT_TRUE(CheckGLError(Api(), "compressed upload", "", __LINE__));
    // Read back by drawing, because a compressed texture cannot be attached to a framebuffer.
    // Pixel 0 lies in the first block and pixel 7 in the second.
    const std::vector<uint8_t> pixels = DrawTexture(texture, 8, 4);
    EXPECT_EQ(255, pixels[0]);
    EXPECT_EQ(0, pixels[2]);
    EXPECT_EQ(0, pixels[7 * 4]);
    EXPECT_EQ(255, pixels[7 * 4 + 2]);
    device.DeleteTexture(texture);
}

TEST_F(TextureOperationsGLES, SwizzledFormatsSampleInChannelOrder)
{
    if (!GetGraphicsCaps()->gles.hasTextureSwizzle)
        GTEST_SKIP() << "no texture swizzle here";
    // BGRA32 stores blue first: sampling gives red 30, green 20, blue 10.
    const uint8_t bgra[4 * 4] = {10, 20, 30, 255, 10, 20, 30, 255, 10, 20, 30, 255, 10, 20, 30, 255};
    GfxDeviceGLES& device = Device();
    const TextureID texture = device.CreateTextureID();
    device.UploadTexture2D(texture, 2, bgra, sizeof(bgra), 2, 2, 66, 1, 0, 0);
    // A swizzle acts only on sampling, so this has to go through a draw. ReadLevel would show the
    // channels in stored order.
    const std::vector<uint8_t> pixels = DrawTexture(texture, 2, 2);
    EXPECT_EQ(30, pixels[0]);
    EXPECT_EQ(20, pixels[1]);
    EXPECT_EQ(10, pixels[2]);
    device.DeleteTexture(texture);
    EXPECT_TRUE(CheckGLError(Api(), "swizzle", "", __LINE__));
}

// OpenGL ES 2.0 has red textures here but no swizzle: alpha and BGRA
// textures still sample in their channel order.
TEST_F(TextureOperationsES2GLES, AlphaAndBGRATexturesSampleInChannelOrderWithoutTheSwizzle)
{
    // Makes sure the device really came up at the lower level, without which the cases below would
    // test the other path again.
    ASSERT_EQ(1, GetGraphicsCaps()->gles.level);
    struct Case
    {
        const char* name;
        int format;
        std::vector<uint8_t> texels;
        uint8_t expected[4];
    } const cases[] = {
        {"alpha", 61, std::vector<uint8_t>(4, 200), {0, 0, 0, 200}},
        {"BGRA", 66, {10, 20, 30, 255, 10, 20, 30, 255, 10, 20, 30, 255, 10, 20, 30, 255}, {30, 20, 10, 255}},
    };
    GfxDeviceGLES& device = Device();
    for (const Case& c : cases)
    {
        // A format this device cannot sample is passed over, and the other case still runs.
        if ((GetGraphicsCaps()->formatCaps[c.format] & kFormatUsageSample) == 0)
            continue;
        const TextureID texture = device.CreateTextureID();
        device.UploadTexture2D(texture, 2, c.texels.data(), (int)c.texels.size(), 2, 2, c.format, 1, 0, 0);
        // No sampler objects here: the texture's own filter makes it complete.
        GfxTextureSamplerSettings point = {kTexFilterNearest, kTexWrapClamp, kTexWrapClamp, kTexWrapClamp, 1, 0.0f};
        // GL's default minifying filter wants a full mip chain. With one level and that filter the
        // texture would be incomplete and sample as black, so the settings come before the draw.
        device.SetTextureParams(texture, kTexDim2D, point);
        const std::vector<uint8_t> pixels = DrawTexture(texture, 2, 2);
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_EQ(c.expected[channel], pixels[(size_t)channel]) << c.name << " channel " << channel;
        device.DeleteTexture(texture);
        EXPECT_TRUE(CheckGLError(Api(), c.name, "", __LINE__));
    }
}

// Alpha16 where the device samples it only through its fallback, Alpha8:
// the texels are narrowed and sample as alpha, in an alpha texture or in a
// red one through its swizzle.
void TextureOperationsGLES::ExpectAlpha16SamplesThroughAlpha8()
{
    GraphicsCaps& caps = *GetGraphicsCaps();
    const uint32_t saved = caps.formatCaps[62];
    // With the bit gone, the upload has to choose the fallback. The caps are shared with the other
    // tests, so the bit is taken away only around the upload and then restored.
    caps.formatCaps[62] &= ~kFormatUsageSample;
    ASSERT_NE(0u, caps.formatCaps[61] & kFormatUsageSample);
    // Multiples of 257, so the narrowing to 8 bits is exact: 12850 / 257 = 50, 51400 / 257 = 200
    // and 65535 / 257 = 255.
    const uint16_t texels[4] = {0, 12850, 51400, 65535};
    GfxDeviceGLES& device = Device();
    const TextureID texture = device.CreateTextureID();
    device.UploadTexture2D(texture, 2, (const uint8_t*)texels, (int)sizeof(texels), 4, 1, 62, 1, 0, 0);
    caps.formatCaps[62] = saved;
    // The record names the format that was stored, not the one that was asked for.
    EXPECT_EQ(61, FindTextureGLES((uint32_t)texture.m_ID)->format);
    GfxTextureSamplerSettings point = {kTexFilterNearest, kTexWrapClamp, kTexWrapClamp, kTexWrapClamp, 1, 0.0f};
    device.SetTextureParams(texture, kTexDim2D, point);
    const std::vector<uint8_t> pixels = DrawTexture(texture, 4, 1);
    const uint8_t alpha[4] = {0, 50, 200, 255};
    for (int x = 0; x < 4; ++x)
    {
        // Red must stay 0. A red texture sampled without its channels being moved would show the
        // alpha values here.
        EXPECT_EQ(0, pixels[(size_t)x * 4]) << "red of texel " << x;
        EXPECT_EQ(alpha[x], pixels[(size_t)x * 4 + 3]) << "alpha of texel " << x;
    }
    device.DeleteTexture(texture);
    EXPECT_TRUE(CheckGLError(Api(), "alpha16", "", __LINE__));
}

TEST_F(TextureOperationsGLES, Alpha16SampledThroughItsFallbackReadsAsAlpha)
{
    ExpectAlpha16SamplesThroughAlpha8();
}

// The same checks on the lower level, where the fallback has to work without a texture swizzle.
TEST_F(TextureOperationsES2GLES, Alpha16SampledThroughItsFallbackReadsAsAlpha)
{
    ExpectAlpha16SamplesThroughAlpha8();
}

TEST_F(TextureOperationsGLES, UnsupportedCompressedFormatsAreDecompressed)
{
    // One solid ETC block (pixels 10*17+2, 5*17+2, 2*17+2) and one solid
    // ASTC 4x4 void-extent block (red, opaque).
    const uint64_t etc = (10ull << 60) | (10ull << 56) | (5ull << 52) | (5ull << 48) | (2ull << 44) | (2ull << 40);
    std::vector<uint8_t> etcBlock;
    // An ETC block is stored with its most significant byte first, so the loop runs down from byte
    // 7.
    for (int i = 7; i >= 0; --i)
        etcBlock.push_back((uint8_t)(etc >> (8 * i)));
    std::vector<uint8_t> astcBlock;
    const uint64_t low = 0xFFFFFFFFFFFFFDFCull;
    // ASTC goes the other way, with the least significant byte first. This half is the void-extent
    // header, and the colour follows.
    for (int i = 0; i < 8; ++i)
        astcBlock.push_back((uint8_t)(low >> (8 * i)));
    // Red, green, blue and alpha as 16-bit values, low byte first, which brings the block to 16
    // bytes.
    for (uint16_t v : {(uint16_t)0xFFFF, (uint16_t)0, (uint16_t)0, (uint16_t)0xFFFF})
    {
        astcBlock.push_back((uint8_t)v);
        astcBlock.push_back((uint8_t)(v >> 8));
    }
    struct Case
    {
        int format;
        const std::vector<uint8_t>* block;
        uint8_t r, g, b;
    };
    // The ETC colours follow from the sums above: 10 * 17 + 2 = 172, 5 * 17 + 2 = 87 and 2 * 17 +
    // 2 = 36.
    const Case cases[] = {{119, &etcBlock, 172, 87, 36}, {129, &astcBlock, 255, 0, 0}};
    GraphicsCaps& caps = *GetGraphicsCaps();
    for (const Case& c : cases)
    {
        // The device is told it cannot sample the format.
        const uint32_t saved = caps.formatCaps[c.format];
        caps.formatCaps[c.format] &= ~kFormatUsageSample;
        GfxDeviceGLES& device = Device();
        const TextureID texture = device.CreateTextureID();
        {
            ConsoleOutputCapture console;
            device.UploadTexture2D(texture, 2, c.block->data(), (int)c.block->size(), 4, 4, c.format, 1, 0, 0);
            // The whole line is matched, and it may come only once per upload.
            EXPECT_EQ(1, console.Count("WARNING: " + std::to_string(c.format) +
                                       " format is not supported, decompressing texture\n"));
        }
        caps.formatCaps[c.format] = saved;
        // Stored as plain format 8, the texture can be attached to a framebuffer, so ReadLevel may
        // be used on it.
        EXPECT_EQ(8, FindTextureGLES((uint32_t)texture.m_ID)->format);
        EXPECT_TRUE(AllPixels(ReadLevel(texture, 0, 0, 4, 4), c.r, c.g, c.b, 255)) << c.format;
        device.DeleteTexture(texture);
        EXPECT_TRUE(CheckGLError(Api(), "decompressed", "", __LINE__)) << c.format;
    }
}

TEST(TextureUploadGLES, ImageSizesOfBlockFormats)
{
    struct Case
    {
        int width, height, format;
        size_t bytes;
    };
    // 4 x 4 blocks, bit-rate minimums, ASTC 5 x 5, plain pixels.
    const Case cases[] = {{1, 1, 94, 8},   {5, 5, 98, 64},  {7, 7, 131, 64}, {1, 1, 108, 32},
                          {2, 2, 123, 16}, {5, 5, 119, 13}, {3, 2, 7, 18},   {4, 4, 52, 256}};
    for (const Case& c : cases)
        EXPECT_EQ(c.bytes, TextureImageSizeGLES(c.width, c.height, c.format)) << c.format;
    // Three levels of 4 x 4 RGBA8.
    EXPECT_EQ(84u, TextureChainSizeGLES(4, 4, 1, 8, 3));
}

TEST_F(TextureOperationsGLES, CopiesCheckRecordsAndFormatGroups)
{
    GfxDeviceGLES& device = Device();
    if (GetGraphicsCaps()->copyTextureSupport == 0)
        GTEST_SKIP() << "no texture copies here";
    // 100 x 4 with mips, each level filled with its own colour.
    std::vector<uint8_t> data;
    // The seven widths are 100, 50, 25, 12, 6, 3 and 1. Red rises by 30 a level up to 190, so it
    // still fits in a byte.
    for (int level = 0; level < 7; ++level)
        for (int t = 0; t < LevelSize(100, level) * LevelSize(4, level); ++t)
        {
            const uint8_t texel[4] = {(uint8_t)(10 + level * 30), 1, 2, 255};
            data.insert(data.end(), texel, texel + 4);
        }
    const TextureID source = device.CreateTextureID(), destination = device.CreateTextureID();
    const TextureID floats = device.CreateTextureID(), halves = device.CreateTextureID();
    device.UploadTexture2D(source, 2, data.data(), (int)data.size(), 100, 4, 8, 7, 0, 0);
    const std::vector<uint8_t> zero(16 * 4 * 4, 0);
    device.UploadTexture2D(destination, 2, zero.data(), (int)zero.size(), 16, 4, 8, 1, 0, 0);
    device.UploadTexture2D(floats, 2, zero.data(), (int)zero.size(), 16, 4, 49, 1, 0, 0);
    // No data is given, because this texture is only the target of a copy that must be refused and
    // its texels are never read.
    device.UploadTexture2D(halves, 2, nullptr, 0, 16, 4, 48, 1, 0, 0);

    // Mip 3 of 100 x 4 is 12 x 1: only that region changes.
    device.CopyTextureRegion(source, 0, 3, destination, 0, 0);
    const std::vector<uint8_t> pixels = ReadLevel(destination, 0, 0, 16, 4);
    // Level 3 has red 10 + 3 * 30 = 100. Pixel 11 is the last one copied, pixel 12 lies just to
    // its right and pixel 16 starts the next row.
    EXPECT_EQ(100, pixels[0]);
    EXPECT_EQ(100, pixels[11 * 4]);
    EXPECT_EQ(0, pixels[12 * 4]);
    EXPECT_EQ(0, pixels[16 * 4]);
    // A rectangle at a position.
    device.CopyTextureRegionToTexture(source, 0, 0, 0, 0, 2, 2, destination, 0, 0, 14, 2);
    const std::vector<uint8_t> moved = ReadLevel(destination, 0, 0, 16, 4);
    EXPECT_EQ(10, moved[(2 * 16 + 14) * 4]);
    EXPECT_EQ(10, moved[(3 * 16 + 15) * 4]);
    EXPECT_EQ(0, moved[(1 * 16 + 14) * 4]);

    // Captures from here to the end of the test, so the counts below cover all the copies that
    // follow.
    ConsoleOutputCapture console;
    device.CopyTexture(destination, floats); // RGBA8 and R32 float: both 4-byte blocks
    EXPECT_EQ(0, console.Count("Graphics.CopyTexture"));
    // The sizes agree, but the blocks have 4 and 8 bytes, so the raw bits cannot be carried over.
    device.CopyTexture(destination, halves);
    EXPECT_EQ(1, console.Count("Graphics.CopyTexture can only copy between same texture format groups (OpenGL internal "
                               "formats: src=32856, blockSize=4 ; dst=34842, blockSize=8)"));
    // No texture has this id. The copy must be refused with a message that names the missing side,
    // once as the source and once as the destination.
    device.CopyTexture(TextureID(12345), destination);
    EXPECT_EQ(1, console.Count("Graphics.CopyTexture could not find source GL texture object. Maybe it is a "
                               "RenderTexture that is not created yet?"));
    device.CopyTexture(destination, TextureID(12345));
    EXPECT_EQ(1, console.Count("Graphics.CopyTexture could not find destination GL texture object. Maybe it is a "
                               "RenderTexture that is not created yet?"));
    for (TextureID id : {source, destination, floats, halves})
        device.DeleteTexture(id);
    EXPECT_TRUE(CheckGLError(Api(), "copies", "", __LINE__));
}

// A whole-texture copy of a cube or an array carries every face or layer.
TEST_F(TextureOperationsGLES, CopiesOfLayeredTexturesCarryEveryLayer)
{
    GfxDeviceGLES& device = Device();
    if (GetGraphicsCaps()->copyTextureSupport == 0)
        GTEST_SKIP() << "no texture copies here";
    for (const int dimension : {4, 5})
    {
        const int layers = dimension == 4 ? 6 : 3;
        // The destination starts as zeros with alpha 0, so a layer the copy leaves out fails the
        // comparison.
        std::vector<uint8_t> data, zero((size_t)layers * 4 * 4 * 4, 0);
        for (int layer = 0; layer < layers; ++layer)
            for (int t = 0; t < 4 * 4; ++t)
            {
                // Shade and layer number differ from layer to layer, so layers copied in the wrong
                // order fail as well as missing ones.
                const uint8_t texel[4] = {Shade(layer, 0), 7, (uint8_t)layer, 255};
                data.insert(data.end(), texel, texel + 4);
            }
        const TextureID source = device.CreateTextureID(), destination = device.CreateTextureID();
        for (const TextureID id : {source, destination})
        {
            const uint8_t* texels = id == source ? data.data() : zero.data();
            // The stride of 64 bytes is one 4 x 4 layer, since there is only one level.
            if (dimension == 4)
                device.UploadTextureCube(id, texels, 4 * 4 * 4, 4, 8, 1, 0);
            else
                device.UploadTexture2DArray(id, texels, 4 * 4 * 4, 4, 4, layers, 8, 1, 0);
        }
        device.CopyTexture(source, destination);
        for (int layer = 0; layer < layers; ++layer)
            EXPECT_TRUE(AllPixels(ReadLevel(destination, 0, layer, 4, 4), Shade(layer, 0), 7, (uint8_t)layer, 255))
                << "dimension " << dimension << " layer " << layer;
        device.DeleteTexture(source);
        device.DeleteTexture(destination);
        EXPECT_TRUE(CheckGLError(Api(), "layered copies", "", __LINE__)) << dimension;
    }
}

// Slices of a volume and layers of an array meet one to one, both ways.
TEST_F(TextureOperationsGLES, CopiesBetweenVolumesAndArraysCarryEverySlice)
{
    GfxDeviceGLES& device = Device();
    if (GetGraphicsCaps()->copyTextureSupport == 0 || !GetGraphicsCaps()->has3DTextures)
        GTEST_SKIP() << "no texture copies or volumes here";
    const int slices = 3;
    std::vector<uint8_t> data, zero((size_t)slices * 4 * 4 * 4, 0);
    for (int slice = 0; slice < slices; ++slice)
        for (int t = 0; t < 4 * 4; ++t)
        {
            const uint8_t texel[4] = {Shade(slice, 0), 9, (uint8_t)slice, 255};
            data.insert(data.end(), texel, texel + 4);
        }
    // The first round copies from the volume to the array, the second from the array to the
    // volume.
    for (const bool fromVolume : {true, false})
    {
        const TextureID source = device.CreateTextureID(), destination = device.CreateTextureID();
        for (const TextureID id : {source, destination})
        {
            const uint8_t* texels = id == source ? data.data() : zero.data();
            // True for the source when copying from a volume and for the destination when copying
            // to one, so each round makes exactly one texture of either kind. The volume takes all
            // 192 bytes, the array a stride of 64.
            if ((id == source) == fromVolume)
                device.UploadTexture3D(id, texels, (int)data.size(), 4, 4, slices, 8, 1, 0);
            else
                device.UploadTexture2DArray(id, texels, 4 * 4 * 4, 4, 4, slices, 8, 1, 0);
        }
        device.CopyTexture(source, destination);
        for (int slice = 0; slice < slices; ++slice)
            EXPECT_TRUE(AllPixels(ReadLevel(destination, 0, slice, 4, 4), Shade(slice, 0), 9, (uint8_t)slice, 255))
                << (fromVolume ? "volume to array" : "array to volume") << " slice " << slice;
        device.DeleteTexture(source);
        device.DeleteTexture(destination);
        EXPECT_TRUE(CheckGLError(Api(), "volume copies", "", __LINE__)) << fromVolume;
    }
}

TEST_F(TextureOperationsGLES, DeletingABoundTextureClearsItsUnit)
{
    GfxDeviceGLES& device = Device();
    GLInterfaceGLES& api = Api();
    const std::vector<uint8_t> texels(4 * 4, 200);
    const TextureID texture = device.CreateTextureID();
    device.UploadTexture2D(texture, 2, texels.data(), (int)texels.size(), 2, 2, 8, 1, 0, 0);
    GfxTextureParam param = {};
    param.textureID = texture;
    param.textureIndex = 5;
    device.SetTextures(0, 1, &param);
    // Kept in a local because the record, and the name in it, is gone after DeleteTexture.
    const uint32_t name = FindTextureGLES((uint32_t)texture.m_ID)->name;
    device.DeleteTexture(texture);
    // Asks GL directly for the binding on unit 5, the index the texture was set at.
    api.glActiveTexture(GL_TEXTURE5);
    GLint bound = -1;
    api.glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(0, bound);
    // The object must be gone as well, not just unbound.
    EXPECT_FALSE(api.glIsTexture(name));
    // A new texture on the same unit is bound again.
    const TextureID next = device.CreateTextureID();
    device.UploadTexture2D(next, 2, texels.data(), (int)texels.size(), 2, 2, 8, 1, 0, 0);
    param.textureID = next;
    device.SetTextures(0, 1, &param);
    api.glActiveTexture(GL_TEXTURE5);
    api.glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ((GLint)FindTextureGLES((uint32_t)next.m_ID)->name, bound);
    device.DeleteTexture(next);
    // The calls to glActiveTexture above went past the device, so what it remembers of the GL
    // state is dropped here.
    device.InvalidateState();
    EXPECT_TRUE(CheckGLError(api, "delete bound", "", __LINE__));
}

// Slot 1 counts event 8 and slot 0 counts all other events.
int s_Events[2];
bool s_GiveData;
uint8_t s_PluginPixels[4 * 4 * 4];
// Plays the plugin's side of an update. On event 7 it hands over its pixels if s_GiveData is set;
// they are static, so the pointer stays good after the callback returns.
void PluginUpdate(int event, void* data)
{
    GfxExternalTextureRecord* record = static_cast<GfxExternalTextureRecord*>(data);
    ++s_Events[event == 8];
    if (event == 7 && s_GiveData)
        record->data = s_PluginPixels;
}

TEST_F(TextureOperationsGLES, ExternalTextureUpdatesAndNativeTextures)
{
    GfxDeviceGLES& device = Device();
    const TextureID texture = device.CreateTextureID();
    device.UploadTexture2D(texture, 2, nullptr, 0, 4, 4, 8, 1, 0, 0);
    memset(s_PluginPixels, 77, sizeof(s_PluginPixels));
    // In the first round the plugin offers no pixels, in the second it does. Both must call it
    // exactly once for event 7 and once for event 8.
    for (bool give : {false, true})
    {
        s_Events[0] = s_Events[1] = 0;
        s_GiveData = give;
        GfxExternalTextureRecord record = {};
        record.textureID = texture;
        device.UpdateExternalTexture(PluginUpdate, &record);
        EXPECT_EQ(1, s_Events[0]);
        EXPECT_EQ(1, s_Events[1]);
        EXPECT_EQ(4u, record.width);
        EXPECT_EQ(4u, record.rowBytes);
    }
    // The 64 bytes given in the second round fill the 4 x 4 texture completely.
    EXPECT_TRUE(AllPixels(ReadLevel(texture, 0, 0, 4, 4), 77, 77, 77, 77));

    // A GL texture made outside the device, registered under another id.
    const TextureID native = device.CreateTextureID();
    // Two ids now lead to one GL texture.
    device.RegisterNativeTexture(native, (intptr_t)FindTextureGLES((uint32_t)texture.m_ID)->name, 2);
    EXPECT_EQ(device.GetNativeTexturePointer(texture), device.GetNativeTexturePointer(native));
    EXPECT_EQ((uint32_t)GL_TEXTURE_2D, FindTextureGLES((uint32_t)native.m_ID)->target);
    EXPECT_TRUE(device.UnregisterNativeTexture(native));
    // The id gives 0 once it is unregistered, and a second attempt reports that nothing was there.
    EXPECT_EQ(0, device.GetNativeTexturePointer(native));
    EXPECT_FALSE(device.UnregisterNativeTexture(native)) << "no longer present";
    // Unregistering must leave the GL texture alone, since the device did not make it for that id
    // and the first id still uses it.
    EXPECT_TRUE(Api().glIsTexture((GLuint)device.GetNativeTexturePointer(texture)));
    device.DeleteTexture(texture);
}

TEST_F(TextureOperationsGLES, SparseTexturesWithoutDeviceSupport)
{
    GfxDeviceGLES& device = Device();
    const TextureID texture = device.CreateTextureID();
    // Starting from 0 shows that the 1 x 1 tile size checked below was written by the call.
    int32_t tileWidth = 0, tileHeight = 0;
    {
        ConsoleOutputCapture console;
        device.CreateSparseTexture(texture, 1000, 512, 8, 1, &tileWidth, &tileHeight);
        EXPECT_EQ(1, console.Count("Sparse textures on OpenGL must be multiple of tile size."));
    }
    // glGetError hands out one recorded error at a time, so it is called until none is left. The
    // check at the end then sees only errors of the tile upload.
    while (Api().glGetError() != GL_NO_ERROR)
    {
    }
    EXPECT_EQ(1, tileWidth);
    EXPECT_EQ(1, tileHeight);
    EXPECT_FALSE(IsSparseTextureGLES((uint32_t)texture.m_ID));
    // Tile uploads of an unregistered texture do nothing.
    const std::vector<uint8_t> tile(16, 1);
    device.UploadSparseTextureTile(texture, 0, 0, 0, tile.data(), (int)tile.size(), 8);
    EXPECT_TRUE(CheckGLError(Api(), "sparse", "", __LINE__));
    device.DeleteTexture(texture);
}

// A global because the GL entry point is a plain function pointer. The recorder does not pass the
// call on to GL.
std::vector<GLbitfield> s_UploadBarriers;
void GL_APIENTRY RecordUploadBarrier(GLbitfield bits) { s_UploadBarriers.push_back(bits); }

// A CPU upload into a texture a shader wrote waits for that write first, once.
TEST_F(TextureOperationsGLES, UploadsIntoShaderWrittenTexturesWaitForTheWrite)
{
    GfxDeviceGLES& device = Device();
    const PFNGLMEMORYBARRIERPROC realBarrier = Api().glMemoryBarrier;
    Api().glMemoryBarrier = RecordUploadBarrier;
    const std::vector<uint8_t> texels(4 * 4 * 4, 90);
    const TextureID texture = device.CreateTextureID();
    device.UploadTexture2D(texture, 2, texels.data(), (int)texels.size(), 4, 4, 8, 1, 0, 0);
    // As a dispatch that wrote the texture as an image marks it.
    auto markWritten = [&device, texture]() {
        // The record is looked up by id each time, so the mark lands on whatever record the
        // uploads left in place.
        device.MarkShaderWrite(FindTextureGLES((uint32_t)texture.m_ID)->writeStamp);
        device.FlushPendingBarriers();
    };
    for (bool subData : {false, true})
    {
        // Cleared before the mark and not after it, so a barrier issued by the marking or its
        // flush would also be counted.
        s_UploadBarriers.clear();
        markWritten();
        // The first upload after the write needs the barrier. The second finds no new write and
        // must not issue another, so two uploads give one entry.
        for (int i = 0; i < 2; ++i)
        {
            if (subData)
                device.UploadTextureSubData2D(texture, texels.data(), 2 * 2 * 4, 0, 1, 1, 2, 2, 8);
            else
                device.UploadTexture2D(texture, 2, texels.data(), (int)texels.size(), 4, 4, 8, 1, 0, 0);
        }
        ASSERT_EQ(1u, s_UploadBarriers.size()) << subData;
        EXPECT_EQ((GLbitfield)GL_TEXTURE_UPDATE_BARRIER_BIT, s_UploadBarriers[0]) << subData;
    }
    // The real function returns before the texture is deleted, so barriers from here on reach GL.
    Api().glMemoryBarrier = realBarrier;
    device.DeleteTexture(texture);
    EXPECT_TRUE(CheckGLError(Api(), "upload barriers", "", __LINE__));
}
} // namespace
