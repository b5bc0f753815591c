// The display record under Metal, over the layer's default device: the
// colour format table, proxies, targets and depth textures as sizes and
// sample counts ask, the late drawable, and presenting on the device's
// command buffer, read back from the layer.
#include <gtest/gtest.h>

#include <cstring>

#include "Classes/RenderingAPI.h"
#include "Classes/Velmo/DisplaySurfaceMetal.h"
#include "Classes/Video/VideoTextureCache.h"
#include "Platform/Metal/MetalCommandBuffer.h"
#include "Platform/Metal/MetalDescriptors.h"
#include "Platform/Metal/MetalDevice.h"
#include "Platform/Metal/MetalLayer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

namespace
{
// Joins a display record, a Metal layer and the graphics device, and follows frames from the
// engine's clear to the image the layer presents. The device reaches the shell through hook
// functions that carry no test object, so the running test's record is kept in this pointer for
// Queue to read. Build sizes the record and makes its textures, ClearAndPresent draws and presents
// one frame, and PresentedPixel reads the result back. The format table and the choice of
// rendering API are tested without a record.
VelmoDisplaySurfaceMTL* s_Record = nullptr;

// Hands out an added reference that the receiver has to give back; one left over would show in the
// live object count at teardown.
Metal::Device* RetainedDevice() { return Metal::RetainRef(Shell::GetMetalDevice()); }
// The device is created before the record exists and TearDown clears the pointer before deleting
// the device, so a call without a record has to be answered with null.
Metal::CommandQueue* Queue() { return s_Record != nullptr ? s_Record->commandQueue : nullptr; }
Metal::Texture* Acquire(void* record) { return MetalAcquireDrawable(static_cast<VelmoDisplaySurfaceMTL*>(record)); }

class MetalSurface : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Taken before anything is created, because TearDown compares against it after everything
        // has been released.
        liveBefore = Metal::GetLiveObjectCount();
        Metal::PushAutoreleasePool();
        Metal::ResetValidationErrors();
        // The shell's device answers no sample-count query: the shim gives
        // it one (1 and 4 samples).
        Metal::DeviceConfig config;
        config.sampleCountQuery = false;
        Metal::EnableDefaultDevice(config);
        const int codes[] = {apiMetal};
        // Selecting Metal works only while the layer has a default device, so that is enabled
        // first.
        ASSERT_EQ(apiMetal, Shell::SelectRenderingAPI(codes, 1));
        MetalShellHooks hooks;
        hooks.getDevice = RetainedDevice;
        hooks.getFrameworkBundle = Shell::GetMetalBundle;
        hooks.installShims = InstallMetalCompatibilityShims;
        hooks.getCommandQueue = Queue;
        hooks.acquireDrawable = Acquire;
        // The hooks have to be in place before CreateGfxDeviceMetal, which gets its Metal device
        // through them.
        SetMetalShellHooks(hooks);
        CreateTextureIDMap();
        device = static_cast<GfxDeviceMetal*>(CreateGfxDeviceMetal());
        ASSERT_NE(nullptr, device);
        SetRealGfxDevice(device);
        SetGfxDevice(device);
        layer = new Metal::Layer();
        // Metal allows a framebuffer-only drawable to be used just as a render attachment; these
        // are also copied into and read back.
        layer->SetFramebufferOnly(false);
        s_Record = record = CreateDisplaySurfaceMTL(layer);
        ASSERT_NE(nullptr, record);
        // A global setting, so TearDown puts it back to false for the tests that follow.
        supportsMultisampling = true;
    }

    void TearDown() override
    {
        // Submitted work may still use the record's textures, so the device is drained before the
        // record is destroyed.
        device->FinishRendering();
        device->GetMetalDevice()->WaitIdle();
        DestroyDisplaySurfaceMTL(record);
        s_Record = nullptr;
        Metal::ReleaseRef(layer);
        // Both global device pointers are cleared before the delete, so neither is left pointing
        // at a dead device.
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        VELMO_DELETE(device, kMemGfxDevice);
        DestroyTextureIDMap();
        SetMetalShellHooks(MetalShellHooks());
        Shell::ReleaseRenderingAPI();
        Metal::DisableDefaultDevice();
        supportsMultisampling = false;
        // Draining the pool releases the autoreleased objects. It must come before the live count
        // is compared, or they would look like leaks.
        Metal::PopAutoreleasePool();
        EXPECT_EQ(0u, Metal::GetValidationErrorCount()) << Metal::GetLastValidationError();
        EXPECT_EQ(liveBefore, Metal::GetLiveObjectCount());
    }

    // Builds the record as a display connection does for these sizes.
    void Build(uint32_t display, uint32_t render, int samples, int noDepthStencil = 0)
    {
        record->displayWidth = display;
        // Heights are half the widths: 64 gives a 64x32 display and 32 gives a 32x16 render size.
        record->displayHeight = display / 2;
        record->renderWidth = render;
        record->renderHeight = render / 2;
        record->sampleCount = samples;
        record->noDepthStencil = noDepthStencil;
        layer->SetDrawableSize(display, display / 2);
        MetalBuildDrawableProxies(record);
        MetalBuildTargetTextures(record);
        MetalBuildDepthTextures(record);
        // The engine surfaces wrap textures made by the calls above, so this follows them. The
        // frame start comes last, as it puts the colour surface on the frame's image.
        MetalWrapEngineSurfaces(record);
        MetalBeginDisplayFrame(record);
    }

    // One frame: the engine clears its colour surface, the shell presents.
    void ClearAndPresent(float r, float g, float b)
    {
        device->SetBackBufferColorDepthSurface(record->engineColorSurface, record->engineDepthSurface);
        RenderTargetSetup setup;
        std::memset(&setup, 0, sizeof(setup));
        setup.color[0] = device->GetBackBufferColorSurface();
        setup.depth = device->GetBackBufferDepthSurface();
        setup.colorCount = 1;
        // After the memset a zero would name the first face or slice, so both are set to -1 for
        // none.
        setup.cubeFace = -1;
        setup.depthSlice = -1;
        device->SetRenderTargets(setup);
        const float color[4] = {r, g, b, 1.0f};
        device->Clear(kGfxClearAll, color, 1.0f, 0);
        // Metal allows one open encoder per command buffer, so the render pass must end before
        // presenting can encode its own copy.
        device->EndMetalRenderPass(true);
        MetalPreparePresent(record);
        MetalPresentFrame(record);
        MetalEndDisplayFrame(record);
        // Submits the frame and waits for it, so that a pixel read afterwards comes from finished
        // work.
        device->FinishRendering();
        device->GetMetalDevice()->WaitIdle();
    }

    // The layer's presented image: the pixel at (x, y), top row first.
    std::vector<uint8_t> PresentedPixel(uint32_t x, uint32_t y)
    {
        std::vector<uint8_t> rgba;
        uint32_t width = 0, height = 0;
        // A failed read or a point outside the image gives an empty vector. It equals no expected
        // pixel, so the test fails without reading past the buffer.
        if (!layer->ReadPresentedPixels(rgba, width, height) || x >= width || y >= height)
            return {};
        // Four bytes a pixel, row by row: (10, 10) in a 64-wide image starts at byte (10 * 64 +
        // 10) * 4 = 2600.
        const uint8_t* p = &rgba[((size_t)y * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }

    int64_t liveBefore = 0;
    GfxDeviceMetal* device = nullptr;
    Metal::Layer* layer = nullptr;
    VelmoDisplaySurfaceMTL* record = nullptr;
};
} // namespace

TEST(MetalColorFormat, FollowsGamutAndColorSpace)
{
    // The numbers are raw Metal pixel format values: 80 is BGRA8Unorm, as the proxy test also
    // shows. In both pairs the sRGB variant is one higher.
    const struct
    {
        int wide, srgb;
        uint32_t format;
    } cases[] = {{0, 0, 80}, {0, 1, 81}, {1, 0, 554}, {1, 1, 555}};
    for (const auto& c : cases)
        EXPECT_EQ(c.format, MetalColorFormatFor(c.wide, c.srgb)) << c.wide << ", " << c.srgb;
}

TEST_F(MetalSurface, ProxiesTakeTheLayerFormatAndTheDrawableComesLate)
{
    // Set before Build, since the format chosen there follows it: without sRGB the expected value
    // is 80, not 81.
    record->srgbRendering = 0;
    Build(64, 64, 0);
    EXPECT_EQ(80u, record->colorFormat);
    EXPECT_EQ(Metal::kPixelFormatBGRA8Unorm, layer->GetPixelFormat());
    EXPECT_FALSE(layer->GetPresentsWithTransaction());
    EXPECT_TRUE(layer->GetDrawsAsynchronously());
    EXPECT_STREQ("kCGColorSpaceSRGB", layer->GetBackgroundColorSpace());
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_NE(nullptr, record->drawableProxies[i]);
        EXPECT_EQ(64u, record->drawableProxies[i]->GetWidth());
        EXPECT_EQ(-1, record->proxySlots[i].load());
    }
    // Same render and display size, no anti-aliasing: no targets, and the
    // engine renders into the proxy of the frame until it writes.
    EXPECT_EQ(nullptr, record->targetColorRT);
    EXPECT_EQ(nullptr, record->targetAAColorRT);
    EXPECT_EQ(record->drawableProxies[0], record->systemColorTexture);
    EXPECT_EQ(nullptr, record->drawable);
    EXPECT_EQ(0u, layer->GetPresentCount());

    ClearAndPresent(1.0f, 0.0f, 0.0f);
    EXPECT_EQ(1u, layer->GetPresentCount());
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), PresentedPixel(10, 10));

    // Each frame start puts the engine's colour surface back on the proxy.
    MetalBeginDisplayFrame(record);
    EXPECT_EQ(record->drawableProxies[0], record->systemColorTexture);
    // The engine draws through its surface object, so the texture in there has to return to the
    // proxy along with the record's pointer.
    EXPECT_EQ(record->drawableProxies[0], static_cast<RenderSurfaceMetal*>(record->engineColorSurface)->texture);
    ClearAndPresent(0.0f, 0.0f, 1.0f);
    EXPECT_EQ(2u, layer->GetPresentCount());
    // (63, 31) is the last pixel of the 64x32 image, so the clear must have reached the far
    // corner.
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 255, 255}), PresentedPixel(63, 31));
}

TEST_F(MetalSurface, MultisampledTargetResolvesIntoATargetCopiedToTheDrawable)
{
    // Eight samples on a device that does four; same render and display
    // size: a resolve-only target (no label) besides the multisampled one.
    Build(64, 64, 8);
    ASSERT_NE(nullptr, record->targetAAColorRT);
    ASSERT_NE(nullptr, record->targetColorRT);
    // The shim reports 1 and 4 samples, so the request for 8 drops to 4.
    EXPECT_EQ(4u, record->targetAAColorRT->GetSampleCount());
    EXPECT_EQ("targetAAColorRT", record->targetAAColorRT->GetLabel());
    EXPECT_EQ("", record->targetColorRT->GetLabel());
    EXPECT_EQ(1u, record->targetColorRT->GetSampleCount());
    ASSERT_NE(nullptr, record->depthTexture);
    ASSERT_NE(nullptr, record->stencilTexture);
    // Metal wants one sample count across the attachments of a pass, so depth and stencil follow
    // the lowered count of 4, not the 8 asked for.
    EXPECT_EQ(4u, record->depthTexture->GetSampleCount());
    EXPECT_EQ(Metal::kTextureType2DMultisample, record->stencilTexture->GetTextureType());

    ClearAndPresent(0.0f, 1.0f, 0.0f);
    EXPECT_EQ(1u, layer->GetPresentCount());
    // Green here has passed through both steps: the resolve into the single-sample target and the
    // copy to the drawable.
    EXPECT_EQ((std::vector<uint8_t>{0, 255, 0, 255}), PresentedPixel(32, 16));
}

TEST_F(MetalSurface, SmallerRenderSizeIsBlitAspectFittedAndDepthStaysWithoutDepthRequest)
{
    // A 32x16 render target shown on a 64x32 display, depth and stencil
    // asked away: both textures are still made.
    Build(64, 32, 0, 1);
    ASSERT_NE(nullptr, record->targetColorRT);
    EXPECT_EQ("targetColorRT", record->targetColorRT->GetLabel());
    EXPECT_EQ(32u, record->targetColorRT->GetWidth());
    ASSERT_NE(nullptr, record->depthTexture);
    ASSERT_NE(nullptr, record->stencilTexture);
    EXPECT_EQ(Metal::kPixelFormatDepth32Float, record->depthTexture->GetPixelFormat());
    EXPECT_EQ(Metal::kPixelFormatStencil8, record->stencilTexture->GetPixelFormat());

    ClearAndPresent(1.0f, 1.0f, 0.0f);
    EXPECT_EQ(1u, layer->GetPresentCount());
    // 32x16 and 64x32 have the same shape, so the fit scales by 2 both ways and leaves no bars.
    // Opposite corners must both be yellow.
    EXPECT_EQ((std::vector<uint8_t>{255, 255, 0, 255}), PresentedPixel(0, 0));
    EXPECT_EQ((std::vector<uint8_t>{255, 255, 0, 255}), PresentedPixel(63, 31));
}

TEST_F(MetalSurface, AVideoCacheTargetIsTheCachesTextureCopiedToTheDrawable)
{
    // At the display size a video-cache request still renders off screen,
    // into a texture of the shell's video texture cache.
    record->wantsVideoCache = 1;
    Build(64, 64, 0);
    ASSERT_NE(nullptr, record->videoTextureCache);
    ASSERT_NE(nullptr, record->videoPixelBuffer);
    ASSERT_NE(nullptr, record->targetColorRT);
    // Compares the objects themselves: the engine must render into the cache's own texture, not
    // into a second one of the same size.
    EXPECT_EQ(GetMetalTextureFromCVTextureCache(static_cast<VideoCacheTexture*>(record->videoCacheTexture)), record->targetColorRT);
    EXPECT_EQ("targetColorRT", record->targetColorRT->GetLabel());
    EXPECT_EQ(64u, record->targetColorRT->GetWidth());

    ClearAndPresent(0.0f, 1.0f, 0.0f);
    EXPECT_EQ(1u, layer->GetPresentCount());
    EXPECT_EQ((std::vector<uint8_t>{0, 255, 0, 255}), PresentedPixel(40, 20));
}

TEST_F(MetalSurface, FrameWithoutDrawablePresentsNothing)
{
    Build(64, 64, 0);
    // Nothing wrote the displayable image: no drawable, no present.
    MetalPreparePresent(record);
    MetalPresentFrame(record);
    MetalEndDisplayFrame(record);
    device->FinishRendering();
    device->GetMetalDevice()->WaitIdle();
    EXPECT_EQ(0u, layer->GetPresentCount());
    // Acquiring for a null record answers null as well.
    EXPECT_EQ(nullptr, MetalAcquireDrawable(nullptr));
}

TEST(MetalRenderingAPI, MetalStartsOnlyWithTheLayersDefaultDevice)
{
    // The order is the preference: Metal is tried first and OpenGL ES 3 is the fallback.
    const int codes[] = {apiMetal, apiOpenGLES3};
    Metal::EnableDefaultDevice();
    EXPECT_EQ(apiMetal, Shell::SelectRenderingAPI(codes, 2));
    EXPECT_NE(nullptr, Shell::GetMetalDevice());
    EXPECT_EQ(nullptr, Shell::GetEAGLContext());
    // The first choice is released before the default device goes away, so the second selection
    // starts with nothing held over.
    Shell::ReleaseRenderingAPI();
    Metal::DisableDefaultDevice();

    // The same list now falls through to its second entry, and no Metal device may remain behind
    // it.
    EXPECT_EQ(apiOpenGLES3, Shell::SelectRenderingAPI(codes, 2));
    EXPECT_EQ(nullptr, Shell::GetMetalDevice());
    Shell::ReleaseRenderingAPI();
}
