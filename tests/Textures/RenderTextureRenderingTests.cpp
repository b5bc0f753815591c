/*
 * Draws into render textures on the OpenGL ES device and checks the result by reading pixels back.
 * The fixture builds a device and a test runtime for each test over one shared headless context,
 * and skips where there is none. A test makes textures, selects a target with SetActive, clears it
 * to a colour and reads it back; switching to another target is what ends rendering into the
 * first. The device pointers and the caps are global, so TearDown has to undo what SetUp did.
 */
#include <gtest/gtest.h>
#include <vector>

#include "Platform/EGL/HeadlessGLContext.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"
#include "Runtime/GfxDevice/opengles/GLESDefines.h"
#include "Runtime/Graphics/LowerResBlitTexture.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/Runtime/TestRuntime.h"
#include "tests/Textures/TextureTestSupport.h"

namespace
{
// Render textures on the OpenGL ES device over a headless context, used as
// targets without a camera: made active, cleared and read back.
class RenderTextureRendering : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The context is made once for the process and reused. When it is missing the test is
        // skipped with m_Device still null, which is how TearDown knows that there is nothing to
        // undo.
        static HeadlessGLContext* context = CreateHeadlessGLContext(3);
        if (context == nullptr || !MakeHeadlessGLContextCurrent(context))
            GTEST_SKIP() << "no OpenGL ES 3 context can be created on this machine";
        LogCapture::Begin();
        m_SavedCaps = *GetGraphicsCaps();
        ResetGfxDeviceIDCounters();
        m_Device = VELMO_NEW(GfxDeviceGLES, kMemGfxDevice, kMemGfxDevice);
        m_Device->Init(2);
        SetGfxDevice(m_Device);
        SetRealGfxDevice(m_Device);
        TestRuntimeSetup setup;
        setup.registerClasses = [] {
            NamedObject::RegisterClass();
            RegisterTextureClasses();
        };
        StartTestRuntime(setup);
        LogCapture::Clear();
    }
    void TearDown() override
    {
        if (m_Device == nullptr)
            return;
        // The runtime stops while its device is still registered, and the device is unregistered
        // before it is deleted, so nothing is left pointing at a deleted device.
        StopTestRuntime();
        SetRealGfxDevice(nullptr);
        SetGfxDevice(nullptr);
        VELMO_DELETE(m_Device, kMemGfxDevice);
        *GetGraphicsCaps() = m_SavedCaps;
        LogCapture::End();
    }

    // Colours are given as bytes so that a test can compare them with what it reads back: 200
    // becomes 200 / 255 and returns as 200 from an 8-bit target.
    void ClearTo(uint8_t r, uint8_t g, uint8_t b)
    {
        const float color[4] = {r / 255.0f, g / 255.0f, b / 255.0f, 1.0f};
        m_Device->Clear(kGfxClearColor | kGfxClearDepth, color, 1.0f, 0);
    }
    // The buffer starts as 0x55, which is none of the colours used here, so a read that writes
    // nothing cannot pass for a match.
    std::vector<uint8_t> ReadActive(int width, int height)
    {
        std::vector<uint8_t> pixels((size_t)width * height * 4, 0x55);
        m_Device->ReadPixels(0, 0, width, height, pixels.data());
        return pixels;
    }
    // Does not call Create, so a test can still change settings afterwards, as the multisampling
    // one does with the depth format.
    RenderTexture* Make(int width, int height, int dimension, int depth, uint32_t flags, int samples = 1)
    {
        RenderTexture* texture = NewObject<RenderTexture>();
        texture->SetWidth(width);
        texture->SetHeight(height);
        texture->SetDimension(dimension);
        texture->SetVolumeDepth(depth);
        texture->SetAntiAliasing(samples);
        texture->SetCreationFlags(flags);
        texture->AwakeAfterLoad(kDefaultAwakeFromLoad);
        return texture;
    }

    GfxDeviceGLES* m_Device = nullptr;
    GraphicsCaps m_SavedCaps;
};

// Alpha is ignored. An empty buffer counts as a failure, so a read of no pixels does not pass.
bool AllRGB(const std::vector<uint8_t>& pixels, uint8_t r, uint8_t g, uint8_t b)
{
    for (size_t i = 0; i + 3 < pixels.size(); i += 4)
        if (pixels[i] != r || pixels[i + 1] != g || pixels[i + 2] != b)
            return false;
    return !pixels.empty();
}

TEST_F(RenderTextureRendering, TexturesMipsFacesAndSlicesAreTargets)
{
    struct Case
    {
        int dimension, size, depth;
        uint32_t flags;
        int mip, face, slice, layers;
    };
    // For dimension 4 the layer is chosen by face; the others pass face -1 and choose by slice.
    // The second case draws into mip 2 of a 16-pixel texture, so its target is 16 >> 2 = 4 pixels
    // wide.
    const Case cases[] = {{2, 16, 1, kRTAllowVerticalFlip, 0, -1, 0, 1},
                          {2, 16, 1, kRTMipMap, 2, -1, 0, 1},
                          {4, 8, 1, 0, 0, 2, 0, 6},
                          {3, 8, 4, 0, 0, -1, 3, 4},
                          {5, 8, 3, 0, 0, -1, 1, 3}};
    for (const Case& c : cases)
    {
        RenderTexture* texture = Make(c.size, c.size, c.dimension, c.depth, c.flags);
        ASSERT_TRUE(texture->Create()) << c.dimension;
        // Every layer is made black first. Only the chosen one is then cleared to green, so
        // drawing into a wrong layer shows up in the second loop.
        for (int layer = 0; layer < c.layers; ++layer)
        {
            RenderTexture::SetActive(texture, c.mip, c.dimension == 4 ? layer : -1, c.dimension == 4 ? 0 : layer);
            ClearTo(0, 0, 0);
        }
        RenderTexture::SetActive(texture, c.mip, c.face, c.slice);
        EXPECT_EQ(texture, RenderTexture::GetActive());
        ClearTo(0, 200, 0);
        const int size = c.size >> c.mip;
        EXPECT_TRUE(m_Device->GetViewport() == RectInt(0, 0, size, size));
        EXPECT_TRUE(AllRGB(ReadActive(size, size), 0, 200, 0)) << "dimension " << c.dimension;
        for (int layer = 0; layer < c.layers; ++layer)
        {
            const bool chosen = c.dimension == 4 ? layer == c.face : layer == c.slice;
            RenderTexture::SetActive(texture, c.mip, c.dimension == 4 ? layer : -1, c.dimension == 4 ? 0 : layer);
            EXPECT_TRUE(AllRGB(ReadActive(size, size), 0, chosen ? 200 : 0, 0)) << c.dimension << " " << layer;
        }
        // Only the texture made upside down inverts the projection.
        EXPECT_EQ((c.flags & kRTAllowVerticalFlip) != 0, m_Device->GetInvertProjectionMatrix());
        texture->Release();
        DestroyObject(texture);
    }
}

TEST_F(RenderTextureRendering, MultisampledTexturesResolveWhenTheTargetChanges)
{
    if (!GetGraphicsCaps()->hasMultiSample)
        GTEST_SKIP() << "no multisampling here";
    RenderTexture* multisampled = Make(8, 8, 2, 1, 0, 4);
    // Without depth: the resolved colour is read back alone below.
    multisampled->SetDepthFormat(0);
    RenderTexture* other = Make(8, 8, 2, 1, 0);
    ASSERT_TRUE(multisampled->Create());
    ASSERT_NE(nullptr, multisampled->GetResolvedColorSurface());
    EXPECT_EQ(4, multisampled->GetColorSurface()->samples);
    RenderTexture::SetActive(multisampled);
    ClearTo(200, 0, 200);
    // Switching away resolves into the texture that shaders sample.
    RenderTexture::SetActive(other);
    ClearTo(0, 0, 0);
    const TextureGLES* record = FindTextureGLES((uint32_t)multisampled->GetTextureID().m_ID);
    ASSERT_NE(nullptr, record);
    RenderSurfaceBase* resolved = multisampled->GetResolvedColorSurface();
    // Binds the resolved surface itself, so the pixels read below are those that the resolve wrote
    // and not the multisampled ones.
    RenderTexture::SetActiveSurfaces(1, &resolved, multisampled->GetDepthSurface(), nullptr, 0, -1, 0, 0x20);
    const std::vector<uint8_t> pixels = ReadActive(8, 8);
    EXPECT_TRUE(AllRGB(pixels, 200, 0, 200)) << (int)pixels[0] << " " << (int)pixels[1] << " " << (int)pixels[2];
    RenderTexture::SetActive(other);
    DestroyObject(multisampled);
    DestroyObject(other);
}

TEST_F(RenderTextureRendering, MipsGenerateAndGrabsLandInTheTexture)
{
    // Automatic mips: the chain is there once rendering into level 0 ended.
    RenderTexture* mipped = Make(16, 16, 2, 1, kRTMipMap | kRTAutoGenerateMips);
    RenderTexture* other = Make(16, 16, 2, 1, 0);
    ASSERT_TRUE(mipped->Create());
    EXPECT_EQ(5, mipped->GetMipmapCount());
    RenderTexture::SetActive(mipped);
    ClearTo(0, 0, 250);
    RenderTexture::SetActive(other);
    ClearTo(10, 10, 10);
    // Level 20 does not exist: a 16-pixel texture has levels 0 to 4, and the request ends on the
    // last one, a single pixel. The test never clears that level itself, so its colour has to come
    // from the generated mips.
    RenderTexture::SetActive(mipped, 20);
    EXPECT_EQ(4, m_Device->GetActiveMipLevel());
    EXPECT_TRUE(AllRGB(ReadActive(1, 1), 0, 0, 250));

    // A grab of the current target (other) into a texture.
    RenderTexture* grabbed = Make(8, 8, 2, 1, 0);
    RenderTexture::SetActive(other);
    // The rectangle starts at -4, outside the target, and the whole 8 x 8 texture must still end
    // up with the colour.
    grabbed->GrabPixels(-4, -4, 12, 12);
    RenderTexture::SetActive(grabbed);
    EXPECT_TRUE(AllRGB(ReadActive(8, 8), 10, 10, 10));
    for (RenderTexture* texture : {mipped, other, grabbed})
        DestroyObject(texture);
}
} // namespace

TEST_F(RenderTextureRendering, LowerResBlitTextureStandsForTheNativeTextureItWraps)
{
    LowerResBlitTexture* blit = NewObject<LowerResBlitTexture>();
    blit->SetSize(64, 32, true);
    EXPECT_EQ(64, blit->GetWidth());
    EXPECT_EQ(32, blit->GetHeight());
    EXPECT_EQ(kTexDim2D, blit->GetDimension());
    float x = 0, y = 0;
    blit->GetTexelSize(x, y);
    EXPECT_FLOAT_EQ(1.0f / 64, x);
    EXPECT_FLOAT_EQ(-1.0f / 32, y);
    // This texture is made directly in OpenGL, so the test deletes it itself. It has to be bound
    // once, because glIsTexture does not report a name as a texture before that.
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    const TextureID id = blit->GetTextureID();
    m_Device->RegisterNativeTexture(id, (intptr_t)name, kTexDim2D);
    EXPECT_EQ((intptr_t)name, m_Device->GetNativeTexturePointer(id));
    // Destroying it forgets the mapping and leaves the wrapped texture alone.
    DestroyObject(blit);
    EXPECT_EQ(0, m_Device->GetNativeTexturePointer(id));
    EXPECT_TRUE(glIsTexture(name));
    glDeleteTextures(1, &name);
}
