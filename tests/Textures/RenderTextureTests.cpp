/*
 * Checks render textures and the screen manager's blit texture against a recording device. The
 * fixture sets the caps to fixed limits; tests then change settings on a texture, call Create and
 * look at the surfaces, the captured log or what the device has recorded. Settings can be changed
 * until Create succeeds, and after that the setters refuse and log. The caps, the log and the
 * screen size are shared state, so they are set, cleared or put back around the steps that depend
 * on them.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/LowerResBlitTexture.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/StoredForm.h"
#include "tests/Support/TestObjects.h"
#include "tests/Textures/TextureTestSupport.h"

namespace
{
// Render textures over the recording device, with caps of a device that
// renders every format at up to 2048 pixels and 4 samples.
class RenderTextureTest : public TextureTest
{
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        GraphicsCaps& caps = *GetGraphicsCaps();
        caps.maxRenderTextureSize = 2048;
        caps.npotRenderTextureSupport = 2;
        caps.hasMultiSample = 1;
        caps.hasDepthTextures = 1;
        caps.has3DTextures = 1;
        for (uint8_t& supported : caps.supportsRenderTextureFormat)
            supported = 1;
        // Bit n of a sample mask stands for n samples, so these masks allow 1, 2 and 4.
        for (uint64_t& mask : caps.supportedMSAASampleCounts)
            mask = (1u << 1) | (1u << 2) | (1u << 4);
        for (uint64_t& mask : caps.supportedDepthMSAASampleCounts)
            mask = (1u << 1) | (1u << 2) | (1u << 4);
        // Cleared last, so that the counts in a test cover just what the test itself logged.
        LogCapture::Clear();
    }
    // Leaves the texture uncreated and everything but the size at its default, which includes a
    // depth buffer. Tests that want colour alone set the depth format to 0.
    RenderTexture* Make(int width, int height)
    {
        RenderTexture* texture = NewObject<RenderTexture>();
        texture->SetWidth(width);
        texture->SetHeight(height);
        return texture;
    }
};

TEST_F(RenderTextureTest, NewTexturesHaveTheDefaultSettings)
{
    RenderTexture* texture = NewObject<RenderTexture>();
    const RenderTextureDesc& d = texture->GetDesc();
    EXPECT_EQ(256, d.m_Width);
    EXPECT_EQ(256, d.m_Height);
    EXPECT_EQ(1, d.m_AntiAliasing);
    EXPECT_EQ(2, d.m_DepthFormat);
    EXPECT_EQ(2, d.m_Dimension);
    EXPECT_EQ(0, d.m_ColorFormat);
    EXPECT_EQ(0x82u, d.m_CreationFlags);
    EXPECT_EQ(1, texture->GetSettings().m_WrapU);
    EXPECT_EQ(1, texture->GetSettings().m_WrapW);
    EXPECT_TRUE(texture->GetDepthTextureID().IsValid());
    EXPECT_NE(texture->GetTextureID(), texture->GetDepthTextureID());
    // 256 x 256 x (4 colour + 4 depth bytes).
    EXPECT_EQ(524288u, texture->GetRuntimeMemorySize());
    // The device's formats for render-texture formats, with sRGB forms.
    EXPECT_EQ(4, GetGraphicsFormatForRenderTextureFormat(0, true));
    EXPECT_EQ(8, GetGraphicsFormatForRenderTextureFormat(0, false));
    EXPECT_EQ(143, GetGraphicsFormatForRenderTextureFormat(1, true));
    EXPECT_EQ(0, GetGraphicsFormatForRenderTextureFormat(28, false));
}

TEST_F(RenderTextureTest, CreateValidatesAgainstTheDevice)
{
    struct Case
    {
        int width, height, dimension;
        const char* message; // null: created
        int createdWidth;
    };
    // The limit is 2048. 8192 x 8192 is brought down to it and created, but 3000 x 3000 is
    // refused, so an oversized request does not always fail. The 256 x 128 case has the dimension
    // of a cube, whose sides must match.
    const Case cases[] = {
        {0, 64, 2, "RenderTexture.Create failed: width & height must be larger than 0", 0},
        {256, 128, 4, "RenderTexture.Create failed: cube maps must be power of two and width must match height", 0},
        {3000, 3000, 2, "RenderTexture.Create failed: requested size is too large.", 0},
        {8192, 8192, 2, nullptr, 2048},
        {100, 60, 2, nullptr, 100},
    };
    for (const Case& c : cases)
    {
        LogCapture::Clear();
        RenderTexture* texture = Make(c.width, c.height);
        texture->SetDimension(c.dimension);
        EXPECT_EQ(c.message == nullptr, texture->Create()) << c.width;
        if (c.message != nullptr)
        {
            EXPECT_EQ(1, LogCapture::Count(c.message));
            EXPECT_FALSE(texture->IsCreated());
        }
        else
            EXPECT_EQ(c.createdWidth, texture->GetWidth());
        DestroyObject(texture);
    }
    // An unsupported format.
    GetGraphicsCaps()->supportsRenderTextureFormat[3] = 0;
    // Format 3 was just switched off in the caps. SetUp turns every format on again for the next
    // test.
    RenderTexture* shadow = Make(64, 64);
    shadow->SetColorFormat(3);
    EXPECT_FALSE(shadow->Create());
    EXPECT_EQ(1, LogCapture::Count("RenderTexture.Create failed: format unsupported - 3."));
    DestroyObject(shadow);
}

TEST_F(RenderTextureTest, SamplesMipsAndDepthBuffers)
{
    // 64 samples clamp to 32; with a depth buffer the masks allow 4 of 8.
    RenderTexture* noDepth = Make(64, 64);
    // Without a depth buffer the masks set up by the fixture do not lower the count: 64 ends as
    // 32, although their highest bit is for 4.
    noDepth->SetDepthFormat(0);
    noDepth->SetAntiAliasing(64);
    ASSERT_TRUE(noDepth->Create());
    EXPECT_EQ(32, noDepth->GetColorSurface()->samples);
    RenderTexture* withDepth = Make(64, 64);
    // 8 is not in the masks, so the count drops to the next one that is, 4. Mips are asked for as
    // well, to show that multisampling leaves a single level.
    withDepth->SetAntiAliasing(8);
    withDepth->SetMipMap(true);
    ASSERT_TRUE(withDepth->Create());
    EXPECT_EQ(4, withDepth->GetColorSurface()->samples);
    // Multisampled: no mips, and a resolved surface carries the texture id.
    EXPECT_EQ(1, withDepth->GetMipmapCount());
    ASSERT_NE(nullptr, withDepth->GetResolvedColorSurface());
    EXPECT_EQ(withDepth->GetTextureID(), withDepth->GetResolvedColorSurface()->textureID);
    EXPECT_FALSE(withDepth->GetColorSurface()->textureID.IsValid());

    // A depth texture asked for without a depth buffer gets a 16-bit one.
    RenderTexture* depthTexture = Make(32, 32);
    depthTexture->SetColorFormat(1);
    depthTexture->SetDepthFormat(0);
    ASSERT_TRUE(depthTexture->Create());
    EXPECT_EQ(1, depthTexture->GetDepthFormat());
    EXPECT_EQ(1, LogCapture::Count("RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth "
                                   "buffer. Changing to a 16 bit depth buffer."));
    // For a depth format the depth surface carries the texture's own id, so sampling the texture
    // reads the depth.
    EXPECT_EQ(depthTexture->GetTextureID(), depthTexture->GetDepthSurface()->textureID);
    for (RenderTexture* texture : {noDepth, withDepth, depthTexture})
        DestroyObject(texture);
}

TEST_F(RenderTextureTest, CreatedSurfacesAreChargedToTheDeviceUntilReleased)
{
    GfxDevice& device = GetGfxDevice();
    // The device may already hold other surfaces, so the charges are compared with what was there
    // before.
    const int64_t before = device.GetRenderTextureMemory();
    RenderTexture* first = Make(256, 256);
    RenderTexture* second = Make(64, 32);
    second->SetDepthFormat(0);
    ASSERT_TRUE(first->Create());
    ASSERT_TRUE(second->Create());
    // The first texture has colour and depth, 256 x 256 x 8 = 524288 bytes. The second has colour
    // only, 64 x 32 x 4 = 8192.
    EXPECT_EQ(before + 524288 + 64 * 32 * 4, device.GetRenderTextureMemory());
    first->Release();
    EXPECT_EQ(before + 64 * 32 * 4, device.GetRenderTextureMemory());
    first->Release(); // nothing held any more: nothing given back twice
    DestroyObject(second);
    EXPECT_EQ(before, device.GetRenderTextureMemory());
    DestroyObject(first);
}

// Without a rendering camera the back buffer's viewport is the screen as the
// screen manager reports it (the surface's own size until the shell reports
// one); a render texture is always covered whole.
TEST_F(RenderTextureTest, BackBufferViewportFollowsTheScreenSize)
{
    GfxDevice& gfx = GetGfxDevice();
    // The two surfaces act as the back buffer. Their 64 x 48 differs from each screen size set
    // below, so the viewport shows which of the two it came from.
    RenderSurfaceBase* color = gfx.CreateRenderColorSurface(gfx.CreateTextureID(), 64, 48, 1, 1, 2, 8, 0);
    RenderSurfaceBase* depth = gfx.CreateRenderDepthSurface(TextureID(), 64, 48, 1, 1, 2, 2, 0);
    ASSERT_TRUE(color != nullptr && depth != nullptr);
    gfx.SetBackBufferColorDepthSurface(color, depth);
    ScreenManagerIPhone& screen = GetScreenManager();
    // The screen manager outlives this test, so its size is kept here and put back at the end.
    const int savedWidth = screen.GetWidth(), savedHeight = screen.GetHeight();

    // A size of 0 x 0 stands for a shell that has reported none. The viewport is set when a target
    // is made active, so SetActive is repeated after each change of size.
    screen.SetScreenSize(0, 0);
    RenderTexture::SetActive(nullptr);
    EXPECT_TRUE(gfx.GetViewport() == RectInt(0, 0, 64, 48));
    screen.SetScreenSize(320, 200);
    RenderTexture::SetActive(nullptr);
    EXPECT_TRUE(gfx.GetViewport() == RectInt(0, 0, 320, 200));
    RenderTexture* texture = Make(32, 16);
    RenderTexture::SetActive(texture);
    EXPECT_TRUE(gfx.GetViewport() == RectInt(0, 0, 32, 16));
    RenderTexture::SetActive(nullptr);
    EXPECT_TRUE(gfx.GetViewport() == RectInt(0, 0, 320, 200));

    screen.SetScreenSize(savedWidth, savedHeight);
    DestroyObject(texture);
    gfx.DestroyRenderSurface(color);
    gfx.DestroyRenderSurface(depth);
}

// Surface hints reach the surfaces that the selection names, and only once
// the texture has surfaces.
TEST_F(RenderTextureTest, SurfaceHintsReachTheSelectedSurfaces)
{
    RenderTexture* texture = Make(64, 64);
    // Multisampling gives the texture a resolved surface besides colour and depth, so there are
    // three surfaces for a hint to reach.
    texture->SetAntiAliasing(4);
    std::vector<RecordingTextureDevice::SurfaceHint>& hints = device->surfaceHints;
    texture->SetSurfaceHint(true);
    texture->SetSurfaceHintEx(0x1E, 3, -4, true, 0.25f);
    EXPECT_TRUE(hints.empty());
    ASSERT_TRUE(texture->Create());
    RenderSurfaceBase* color = texture->GetColorSurface();
    RenderSurfaceBase* resolved = texture->GetResolvedColorSurface();
    RenderSurfaceBase* depth = texture->GetDepthSurface();
    ASSERT_NE(nullptr, resolved);

    // One call reaches the three surfaces in a fixed order: colour, resolved, depth. The false it
    // passes is recorded as value 0.
    texture->SetSurfaceHint(false);
    ASSERT_EQ(3u, hints.size());
    EXPECT_EQ(color, hints[0].surface);
    EXPECT_EQ('c', hints[0].kind);
    EXPECT_EQ(resolved, hints[1].surface);
    EXPECT_EQ('c', hints[1].kind);
    EXPECT_EQ(depth, hints[2].surface);
    EXPECT_EQ('d', hints[2].kind);
    for (const auto& hint : hints)
        EXPECT_EQ(0, hint.value);

    struct Case
    {
        uint32_t bits;
        std::vector<std::pair<RenderSurfaceBase*, char>> reached;
        std::vector<int> depthSelectors;
    };
    // Bit 0x2 selects colour, 0x4 the resolved surface, and 0x8 and 0x10 the depth surface with
    // selector 0 and 1. 0x1E is all four together, so depth is reached twice; 0x1 selects nothing.
    const Case cases[] = {
        {0x1E, {{color, 'C'}, {resolved, 'C'}, {depth, 'D'}, {depth, 'D'}}, {0, 1}},
        {0x2, {{color, 'C'}}, {}},
        {0x4, {{resolved, 'C'}}, {}},
        {0x10, {{depth, 'D'}}, {1}},
        {0x1, {}, {}},
    };
    for (const Case& c : cases)
    {
        hints.clear();
        texture->SetSurfaceHintEx(c.bits, 3, -4, true, 0.25f);
        ASSERT_EQ(c.reached.size(), hints.size()) << std::hex << c.bits;
        // Advances only on depth hints, because depthSelectors has no entries for the colour ones.
        size_t selector = 0;
        for (size_t i = 0; i < hints.size(); ++i)
        {
            EXPECT_EQ(c.reached[i].first, hints[i].surface) << std::hex << c.bits << " " << i;
            EXPECT_EQ(c.reached[i].second, hints[i].kind);
            EXPECT_EQ(3, hints[i].a);
            EXPECT_EQ(-4, hints[i].b);
            EXPECT_TRUE(hints[i].c);
            EXPECT_EQ(0.25f, hints[i].d);
            if (hints[i].kind == 'D')
                EXPECT_EQ(c.depthSelectors[selector++], hints[i].value);
        }
    }
    DestroyObject(texture);
}

// In linear colour space sRGB reads and writes apply to colour formats, not
// to the device's default HDR format, however the texture names it.
TEST_F(RenderTextureTest, TheDefaultHDRFormatIsNeverSRGB)
{
    PlayerSettings* settings = MakeGameManager<PlayerSettings>(kPlayerSettings);
    settings->m_ActiveColorSpace = 1;
    struct Case
    {
        int format;
        int colorSpace;
    };
    // Format 9 stands for the default HDR format; the last case asks the device which format that
    // is, so both ways of naming it are covered.
    const Case cases[] = {{0, 1}, {9, 0}, {device->GetDefaultHDRRenderTextureFormat(), 0}};
    for (const Case& c : cases)
    {
        RenderTexture* texture = Make(32, 32);
        texture->SetColorFormat(c.format);
        texture->SetSRGBReadWrite(true);
        ASSERT_TRUE(texture->Create()) << c.format;
        EXPECT_EQ(c.colorSpace, texture->GetStoredColorSpace()) << c.format;
        // Bit 0x4 of the colour surface's flags must agree with the colour space stored in the
        // texture.
        EXPECT_EQ(c.colorSpace != 0, (texture->GetColorSurface()->flags & 0x4) != 0) << c.format;
        DestroyObject(texture);
    }
}

TEST_F(RenderTextureTest, SettersRefuseChangesOnceCreated)
{
    RenderTexture* texture = Make(64, 64);
    // Script depth bits and default formats.
    const int depths[][2] = {{24, 2}, {16, 1}, {0, 0}};
    for (const auto& d : depths)
    {
        texture->SetDepthBits(d[0]);
        EXPECT_EQ(d[1], texture->GetDepthFormat());
    }
    // 7 is an alias: the device's default format is stored in its place at once, before Create.
    texture->SetColorFormat(7);
    EXPECT_EQ(device->GetDefaultRenderTextureFormat(), texture->GetColorFormat());
    texture->SetColorFormat(28);
    EXPECT_EQ(1, LogCapture::Count("Invalid RenderTextureFormat!"));
    texture->SetAntiAliasing(0);
    EXPECT_EQ(1, LogCapture::Count("Invalid antiAliasing value (must be at least 1)"));
    // Dimension 3 cannot be bound as multisampled, which gives the message. It is set back to 2 so
    // that the creation below is of a plain 2D texture.
    texture->SetDimension(3);
    texture->SetBindTextureMS(true);
    EXPECT_EQ(1, LogCapture::Count("Invalid operation for this texture type"));
    texture->SetDimension(2);
    ASSERT_TRUE(texture->Create());

    LogCapture::Clear();
    // 64 is the width it already has, and the message is still expected: what counts is that the
    // texture is created, not whether the value differs.
    texture->SetWidth(64);
    texture->SetHeight(32);
    texture->SetVolumeDepth(4);
    texture->SetAntiAliasing(2);
    texture->SetBindTextureMS(true);
    texture->SetColorFormat(2);
    texture->SetDepthFormat(1);
    texture->SetDimension(4);
    texture->SetMipMap(true);
    texture->SetAutoGenerateMips(false);
    texture->SetSRGBReadWrite(true);
    texture->SetUseDynamicScale(true);
    // The descriptor is refused as a whole. If it went on to the single setters, their messages
    // would be counted twice below.
    texture->SetRenderTextureDesc(RenderTextureDesc());
    const char* messages[] = {"width", "height", "volume depth", "anti-aliasing", "bind as Texture2DMS", "color format",
                              "depth format", "dimension", "mipmap mode", "mipmap generation", "sRGB mode",
                              "dynamic scaling", "render texture desc"};
    for (const char* what : messages)
    {
        const std::string message = std::string("Setting ") + what + " of already created render texture is not supported!";
        EXPECT_EQ(1, LogCapture::Count(message.c_str())) << what;
    }
    EXPECT_EQ(64, texture->GetHeight());
    EXPECT_EQ(0, texture->GetColorFormat());
    // A dimension outside the range is refused before the created check.
    texture->SetDimension(1);
    EXPECT_EQ(1, LogCapture::Count("Setting unsupported RenderTexture dimension 1 (only 2D, Cube, 3D, 2DArray, "
                                   "CubeArray are supported)"));
    texture->GenerateMips();
    EXPECT_EQ(1, LogCapture::Count("RenderTexture.GenerateMips failed: render texture does not have mip maps (set "
                                   "useMipMap to true)."));
    DestroyObject(texture);

    RenderTexture* automatic = Make(64, 64);
    // Automatic generation is on by default, so asking for mips is enough to have GenerateMips
    // refuse.
    automatic->SetMipMap(true);
    ASSERT_TRUE(automatic->Create());
    automatic->GenerateMips();
    EXPECT_EQ(1, LogCapture::Count("RenderTexture.GenerateMips failed:  mipmaps for this render texture are generated "
                                   "automatically (set autoGenerateMips to false to disable that behavior)."));
    DestroyObject(automatic);
}

// A descriptor is copied whole; the setters then check their fields, and
// a refused value puts the field back.
TEST_F(RenderTextureTest, ADescriptorIsCopiedWholeAndCheckedBySetters)
{
    RenderTexture* texture = Make(64, 64);
    RenderTextureDesc desc;
    desc.m_Width = 128;
    // Three of these values go through a check: 7 becomes the device's default format, 5 is no
    // depth format and ends as 2, and 0 samples end as 1. Two messages come of it, since 7 is
    // valid.
    desc.m_ColorFormat = 7;
    desc.m_DepthFormat = 5;
    desc.m_AntiAliasing = 0;
    desc.m_ShadowSamplingMode = 1;
    desc.m_VolumeDepth = 3;
    texture->SetRenderTextureDesc(desc);
    const RenderTextureDesc& d = texture->GetDesc();
    EXPECT_EQ(128, d.m_Width);
    EXPECT_EQ(device->GetDefaultRenderTextureFormat(), d.m_ColorFormat);
    EXPECT_EQ(2, d.m_DepthFormat);
    EXPECT_EQ(1, d.m_AntiAliasing);
    EXPECT_EQ(3, d.m_VolumeDepth);
    // Not a shadow map: the sampling mode is kept as the descriptor gave it.
    EXPECT_EQ(1, d.m_ShadowSamplingMode);
    EXPECT_EQ(1, LogCapture::Count("Invalid DepthBufferFormat!"));
    EXPECT_EQ(1, LogCapture::Count("Invalid antiAliasing value (must be at least 1)"));
    DestroyObject(texture);
}

// A stored render texture with the fields a file may carry, any values.
struct StoredRenderTexture
{
    int32_t m_Width = 32;
    int32_t m_DepthFormat = 7;
    int32_t m_Dimension = 9;
    // Fields are matched by name on reading, so the ones not written here are missing from the
    // file and keep what the new texture had.
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(m_Width, "m_Width");
        transfer.Transfer(m_DepthFormat, "m_DepthFormat");
        transfer.Transfer(m_Dimension, "m_Dimension");
    }
};

TEST_F(RenderTextureTest, StoredFormRoundTripsAndBadValuesFallBack)
{
    RenderTexture* stored = Make(128, 64);
    stored->SetAntiAliasing(4);
    stored->SetColorFormat(2);
    stored->SetDepthFormat(1);
    stored->SetMipMap(true);
    stored->SetSRGBReadWrite(true);
    stored->SetDimension(5);
    stored->SetVolumeDepth(3);
    stored->SetBindTextureMS(false);
    stored->SetFilterMode(2);
    TypeTree tree(kMemTempAlloc);
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    WriteWithTypeTree(*stored, "RenderTexture", tree, bytes);
    RenderTexture* read = NewObject<RenderTexture>();
    ASSERT_TRUE(ReadThroughTypeTree(tree, bytes, *read));
    read->AwakeAfterLoad(kDidLoadFromDisk);
    const RenderTextureDesc& r = read->GetDesc();
    EXPECT_EQ(128, r.m_Width);
    EXPECT_EQ(64, r.m_Height);
    EXPECT_EQ(4, r.m_AntiAliasing);
    EXPECT_EQ(2, r.m_ColorFormat);
    EXPECT_EQ(1, r.m_DepthFormat);
    // Only the bits in 0x407 are compared; the other flags are left out of the check.
    EXPECT_EQ(stored->GetCreationFlags() & 0x407u, r.m_CreationFlags & 0x407u);
    EXPECT_EQ(5, r.m_Dimension);
    EXPECT_EQ(3, r.m_VolumeDepth);
    EXPECT_EQ(2, read->GetSettings().m_FilterMode);

    // A file's depth format and dimension outside their ranges are refused
    // with the setters' messages and fall back to the defaults; fields the
    // file lacks keep their values.
    StoredRenderTexture bad;
    TypeTree badTree(kMemTempAlloc);
    dynamic_array<UInt8> badBytes(kMemTempAlloc);
    WriteWithTypeTree(bad, "RenderTexture", badTree, badBytes);
    RenderTexture* fallback = NewObject<RenderTexture>();
    // Reading itself succeeds with the bad values in it. They are checked by AwakeAfterLoad, so
    // the log is cleared in between and the messages counted below come from that call.
    ASSERT_TRUE(ReadThroughTypeTree(badTree, badBytes, *fallback));
    EXPECT_EQ(1, fallback->GetVolumeDepth());
    LogCapture::Clear();
    fallback->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_EQ(1, LogCapture::Count("Invalid DepthBufferFormat!"));
    EXPECT_EQ(1, LogCapture::Count("Setting unsupported RenderTexture dimension 9"));
    EXPECT_EQ(2, fallback->GetDepthFormat());
    EXPECT_EQ(2, fallback->GetDimension());
    EXPECT_TRUE(fallback->Create());
    for (RenderTexture* texture : {stored, read, fallback})
        DestroyObject(texture);
}
} // namespace

// The screen manager makes its lower-resolution blit texture once, as a
// hidden runtime object, and destroys it when it goes.
TEST_F(RenderTextureTest, TheScreenManagerKeepsOneLowerResBlitTexture)
{
    // Declared outside the block, so the texture can be looked up by number once it is gone,
    // without using its pointer.
    int32_t id = 0;
    {
        // The block ends the manager's life, and its destructor must destroy the texture with it.
        ScreenManagerIPhone manager;
        Texture* texture = manager.GetLowerResBlitTexture();
        ASSERT_NE(nullptr, texture);
        EXPECT_EQ(texture, manager.GetLowerResBlitTexture());
        EXPECT_TRUE(texture->Is<LowerResBlitTexture>());
        EXPECT_EQ(61, texture->GetHideFlags());
        id = texture->GetInstanceID();
        EXPECT_NE(0, id);
        // Shows that the lookup works while the texture lives, so the null after the block means
        // it was destroyed.
        EXPECT_EQ(texture, Object::IDToPointer(id));
    }
    EXPECT_EQ(nullptr, Object::IDToPointer(id));
}
