/*
 * Renders into real surfaces through GfxDeviceGLES and checks the pixels, framebuffers, barriers
 * and texture state that result. The usual path is to create surfaces, make one active with
 * Activate, fill it with ClearTo, switch to another or copy, then activate the result and compare
 * what ReadActive returns. Some tests replace a GL entry point or change the global graphics caps
 * for a while. Surfaces are destroyed by the test that made them, and CheckGLError then looks for
 * errors left by the steps before it.
 */
#include <gtest/gtest.h>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/opengles/GLESDefines.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"
#include "Runtime/Graphics/Image/Image.h"
#include "tests/GfxDeviceGLES/GLESTestSupport.h"

namespace
{
// Owns one device per test and wraps the three steps the tests repeat: activating a target,
// clearing it and reading it back. All three act on the device's active target, so Activate has to
// come first.
class RenderTargetsGLES : public testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_TEST_GL_CONTEXT();
        m_Device = MakeQuietDeviceGLES(2);
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
            VELMO_DELETE(m_Device, kMemGfxDevice);
    }
    GfxDeviceGLES& Device() { return *m_Device; }
    GLInterfaceGLES& Api() { return m_Device->GetInterface(); }

    // The tests pass -1 as the face for targets that are not cubes. Passing null for both surfaces
    // unbinds the current ones, which the tests do before destroying them.
    void Activate(RenderSurfaceBase* color, RenderSurfaceBase* depth, int mip, int face, int slice, int flags = 0)
    {
        RenderTargetSetup setup;
        InitRenderTargetSetup(setup, color, depth);
        setup.mipLevel = mip;
        setup.cubeFace = face;
        setup.depthSlice = slice;
        setup.flags = flags;
        Device().SetRenderTargets(setup);
    }
    void ClearTo(uint8_t r, uint8_t g, uint8_t b)
    {
        // Dividing by 255 makes an 8-bit target store the same byte again: 200 becomes about 0.784
        // and is written as 200. Alpha is always 1, and the depth and stencil values go unused
        // because only colour is cleared.
        const float color[4] = {r / 255.0f, g / 255.0f, b / 255.0f, 1.0f};
        Device().Clear(kGfxClearColor, color, 1.0f, 0);
    }
    std::vector<uint8_t> ReadActive(int width, int height)
    {
        // The fill of 0x55 (85) is a value no test clears to, so a read that writes nothing cannot
        // pass for black or for any expected colour.
        std::vector<uint8_t> pixels((size_t)width * height * 4, 0x55);
        Device().ReadPixels(0, 0, width, height, pixels.data());
        return pixels;
    }

private:
    GfxDeviceGLES* m_Device = nullptr;
};

bool AllRGB(const std::vector<uint8_t>& pixels, uint8_t r, uint8_t g, uint8_t b)
{
    for (size_t i = 0; i + 3 < pixels.size(); i += 4)
        if (pixels[i] != r || pixels[i + 1] != g || pixels[i + 2] != b)
            return false;
    // Alpha is not compared. An empty buffer counts as a failure, since otherwise a read of no
    // pixels would match every colour.
    return !pixels.empty();
}

TEST_F(RenderTargetsGLES, SwitchesCountOnlyWhenTheTargetsChange)
{
    GfxDeviceGLES& device = Device();
    RenderSurfaceBase* color = device.CreateRenderColorSurface(device.CreateTextureID(), 8, 8, 1, 1, 2, 8, 0);
    RenderSurfaceBase* depth = device.CreateRenderDepthSurface(TextureID(), 8, 8, 1, 1, 2, 2, 0);
    // The counter is compared with this starting value, so switches made before the test do not
    // matter.
    const uint32_t start = device.GetRenderTargetSwitchCount();
    Activate(color, depth, 0, -1, 0);
    Activate(color, depth, 0, -1, 0);
    EXPECT_EQ(start + 1, device.GetRenderTargetSwitchCount());
    // Asking for immediate application re-applies and counts every time.
    Activate(color, depth, 0, -1, 0, 0x10);
    Activate(color, depth, 0, -1, 0, 0x10);
    EXPECT_EQ(start + 3, device.GetRenderTargetSwitchCount());
    // A colour surface without storage beside a depth surface is a
    // depth-only target: the same as one without colour.
    RenderSurfaceBase* bufferless = device.CreateRenderColorSurface(TextureID(), 8, 8, 1, 1, 2, 8, kSurfaceFlagSystem);
    RenderTargetSetup depthOnly, withBufferless;
    InitRenderTargetSetup(depthOnly, nullptr, depth);
    // The two setups differ in their fields: this one has no colour at all, the other names a
    // colour surface that has no storage. The switch count shows whether the device still treats
    // them as the same target.
    depthOnly.colorCount = 0;
    InitRenderTargetSetup(withBufferless, bufferless, depth);
    device.SetRenderTargets(depthOnly);
    const uint32_t afterDepthOnly = device.GetRenderTargetSwitchCount();
    device.SetRenderTargets(withBufferless);
    EXPECT_EQ(afterDepthOnly, device.GetRenderTargetSwitchCount());
    Activate(color, depth, 0, -1, 0);
    for (RenderSurfaceBase* surface : {color, depth, bufferless})
        device.DestroyRenderSurface(surface);
    EXPECT_TRUE(CheckGLError(Api(), "switches", "", __LINE__));
}

// A target switch under single-pass stereo starts the stereo part again on
// the new targets: two-pass stereo from the left eye.
TEST_F(RenderTargetsGLES, TargetSwitchReappliesSinglePassStereo)
{
    GfxDeviceGLES& device = Device();
    RenderSurfaceBase* first = device.CreateRenderColorSurface(device.CreateTextureID(), 8, 8, 1, 1, 2, 8, 0);
    RenderSurfaceBase* second = device.CreateRenderColorSurface(device.CreateTextureID(), 8, 8, 1, 1, 2, 8, 0);
    Activate(first, nullptr, 0, -1, 0);
    device.SetSinglePassStereo(1);
    SinglePassStereoSupport& stereo = device.GetSinglePassStereoSupport();
    // Moves to eye 1 first, because a restart goes to eye 0 and would not be noticeable from
    // there.
    stereo.SwitchEye();
    ASSERT_EQ(1, stereo.GetCurrentEye());
    Activate(first, nullptr, 0, -1, 0); // the same targets: nothing starts again
    EXPECT_EQ(1, stereo.GetCurrentEye());
    Activate(second, nullptr, 0, -1, 0);
    EXPECT_EQ(0, stereo.GetCurrentEye());
    device.SetSinglePassStereo(0);
    for (RenderSurfaceBase* surface : {first, second})
        device.DestroyRenderSurface(surface);
    EXPECT_TRUE(CheckGLError(Api(), "stereo switch", "", __LINE__));
}

// GL entry points are plain function pointers and carry no user data, so the count and the real
// function have to live at file scope.
int s_Clears = 0;
PFNGLCLEARPROC s_RealClear = nullptr;
void GL_APIENTRY CountClear(GLbitfield mask)
{
    ++s_Clears;
    s_RealClear(mask);
}

// Where the driver asks for it, a pass whose loads are not needed starts
// cleared; a clear of the whole target right away is the only clear.
TEST_F(RenderTargetsGLES, DontCareLoadsAreClearedWhereTheDriverAsks)
{
    GfxDeviceGLES& device = Device();
    GLInterfaceGLES& api = Api();
    RenderSurfaceBase* color = device.CreateRenderColorSurface(device.CreateTextureID(), 8, 8, 1, 1, 2, 8, 0);
    RenderSurfaceBase* depth = device.CreateRenderDepthSurface(TextureID(), 8, 8, 1, 1, 2, 2, 0);
    Activate(color, depth, 0, -1, 0);
    s_RealClear = api.glClear;
    api.glClear = CountClear;
    // A reference into the global caps, so that each case can switch the driver's wish on or off.
    // It is set to 0 again at the end, as the caps are not owned by this test.
    uint8_t& clears = GetGraphicsCaps()->gles.clearsOnDontCareLoads;
    struct Case
    {
        bool enabled;
        bool explicitClear;
        int expectedClears;
        uint8_t expectedRed, expectedGreen; // of the pixels after the pass
    };
    // Without the clears the discarded contents are undefined: not read.
    const Case cases[] = {{true, false, 1, 0, 0}, {true, true, 1, 0, 200}, {false, false, 0, 0, 0}};
    for (const Case& c : cases)
    {
        // Fills the target with red before the count is reset, so black afterwards has to come
        // from the clear and not from older contents.
        ClearTo(200, 0, 0);
        clears = c.enabled ? 1 : 0;
        s_Clears = 0;
        device.GetFramebufferCache().BeginRenderPassByIndex(2, true);
        // Beginning the pass leaves it pending. The explicit clear sets it going; without one it
        // is applied by hand, so that its own clear has run before the count is read.
        if (c.explicitClear)
            ClearTo(0, 200, 0);
        else
            device.GetFramebufferCache().ApplyPendingRenderPass();
        EXPECT_EQ(c.expectedClears, s_Clears) << c.enabled << c.explicitClear;
        if (c.enabled)
            EXPECT_TRUE(AllRGB(ReadActive(8, 8), c.expectedRed, c.expectedGreen, 0)) << c.explicitClear;
    }
    clears = 0;
    api.glClear = s_RealClear;
    for (RenderSurfaceBase* surface : {color, depth})
        device.DestroyRenderSurface(surface);
    EXPECT_TRUE(CheckGLError(api, "don't-care clears", "", __LINE__));
}

// HDR targets are half-float only where the context renders into them.
TEST_F(RenderTargetsGLES, DefaultHDRFormatFollowsHalfFloatRendering)
{
    // A reference to the caps entry that decides the HDR format. Its detected bits are saved and
    // put back at the end, because the caps are shared.
    uint32_t& halfFloat = GetGraphicsCaps()->formatCaps[48];
    const uint32_t detected = halfFloat;
    // Only the render bit is changed, on here and off below, so both outcomes are tested whatever
    // the driver supports.
    halfFloat = detected | kFormatUsageRender;
    EXPECT_EQ(2, Device().GetDefaultHDRRenderTextureFormat());
    halfFloat = detected & ~kFormatUsageRender;
    EXPECT_EQ(Device().GetDefaultRenderTextureFormat(), Device().GetDefaultHDRRenderTextureFormat());
    // The default format is the back buffer's: 565 where the context has it.
    int& backBuffer = GetGraphicsCaps()->gles.backBufferFormatKind;
    const int found = backBuffer;
    // The render bit is still off here, so the HDR format has to follow the default one for both
    // kinds.
    for (const int kind : {4, 0})
    {
        backBuffer = kind;
        EXPECT_EQ(kind, Device().GetDefaultRenderTextureFormat());
        EXPECT_EQ(kind, Device().GetDefaultHDRRenderTextureFormat());
    }
    backBuffer = found;
    halfFloat = detected;
}

TEST_F(RenderTargetsGLES, FacesSlicesAndMipsAreRenderedAndReadBack)
{
    struct Case
    {
        int dimension, size, depth;
        uint32_t flags;
        int face, slice, mip, layers; // layers: faces or slices cleared first
    };
    // The chosen layers are not the first ones: face 3 of 6, slice 2 of 4 and slice 1 of 3. Code
    // that ignored the selection would draw into layer 0 and fail. The last case has a single
    // layer and selects mip level 2 instead.
    const Case cases[] = {{4, 8, 1, 0, 3, 0, 0, 6},
                          {3, 8, 4, 0, -1, 2, 0, 4},
                          {5, 8, 3, 0, -1, 1, 0, 3},
                          {2, 16, 1, kSurfaceFlagMipmaps, -1, 0, 2, 1}};
    for (const Case& c : cases)
    {
        GfxDeviceGLES& device = Device();
        RenderSurfaceBase* target =
            device.CreateRenderColorSurface(device.CreateTextureID(), c.size, c.size, 1, c.depth, c.dimension, 8, c.flags);
        // Every face or slice black, then the chosen one red.
        for (int layer = 0; layer < c.layers; ++layer)
        {
            // Dimension 4 selects by cube face and the others by slice, so the selector that is
            // not used gets its neutral value: -1 for the face, 0 for the slice.
            Activate(target, nullptr, c.mip, c.dimension == 4 ? layer : -1, c.dimension == 4 ? 0 : layer);
            ClearTo(0, 0, 0);
        }
        Activate(target, nullptr, c.mip, c.face, c.slice);
        ClearTo(255, 0, 0);
        // A level halves the size once per step: 16 >> 2 gives 4, so the mip case reads 4 x 4
        // pixels. The other cases use level 0 and read all 8 x 8.
        const int levelSize = c.size >> c.mip;
        EXPECT_TRUE(AllRGB(ReadActive(levelSize, levelSize), 255, 0, 0)) << "dimension " << c.dimension;
        // The read above only shows that the active target is red. Going through all layers again
        // shows that the clear reached the chosen one and left its neighbours black.
        for (int layer = 0; layer < c.layers; ++layer)
        {
            const bool chosen = c.dimension == 4 ? layer == c.face : layer == c.slice;
            Activate(target, nullptr, c.mip, c.dimension == 4 ? layer : -1, c.dimension == 4 ? 0 : layer);
            EXPECT_TRUE(AllRGB(ReadActive(levelSize, levelSize), chosen ? 255 : 0, 0, 0))
                << "dimension " << c.dimension << " layer " << layer;
        }
        Activate(nullptr, nullptr, 0, -1, 0);
        device.DestroyRenderSurface(target);
        EXPECT_TRUE(CheckGLError(Api(), "layers", "", __LINE__)) << c.dimension;
    }
}

TEST_F(RenderTargetsGLES, DefaultFramebufferMadeFromSurfacesIsRenderedAndDroppedWithThem)
{
    GfxDeviceGLES& device = Device();
    RenderSurfaceBase* color = device.CreateRenderColorSurface(device.CreateTextureID(), 8, 8, 1, 1, 2, 8, 0);
    RenderSurfaceBase* depth = device.CreateRenderDepthSurface(TextureID(), 8, 8, 1, 1, 2, 2, 0);
    FramebufferCacheGLES& framebuffers = device.GetFramebufferCache();
    // The casts rely on both surfaces having been created by this device.
    const GLContextObjectGLES made = framebuffers.CreateDefaultFramebufferFromSurfaces(
        static_cast<RenderSurfaceGLES*>(color), static_cast<RenderSurfaceGLES*>(depth));
    // Name 0 is the context's own framebuffer, so a made one has to have another name.
    ASSERT_TRUE(IsValidGLName(made.name) && made.name != 0);
    EXPECT_TRUE(framebuffers.GetDefaultFramebuffer() == made);
    // glCheckFramebufferStatus reports on whatever is bound to the given target, so the
    // framebuffer is bound first, inside the same expression.
    EXPECT_EQ(GL_FRAMEBUFFER_COMPLETE, [&] {
        Api().BindFramebuffer(0, made.name, made.context);
        return Api().glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
    }());

    // A pass on the default setup renders into the surfaces.
    framebuffers.BeginRenderPassByIndex(0, false);
    ClearTo(0, 255, 0);
    EXPECT_TRUE(AllRGB(ReadActive(8, 8), 0, 255, 0));

    // Entered again as the default (as a context switch does), it stays
    // the cache's: it goes with the surfaces, and the default is the
    // context's own again rather than a deleted name.
    framebuffers.SetupDefaultFramebufferFromSurfaces(made, static_cast<RenderSurfaceGLES*>(color),
                                                     static_cast<RenderSurfaceGLES*>(depth));
    device.DestroyRenderSurface(color);
    device.DestroyRenderSurface(depth);
    EXPECT_EQ(0u, framebuffers.GetDefaultFramebuffer().name);
    EXPECT_TRUE(CheckGLError(Api(), "default from surfaces", "", __LINE__));
}

TEST_F(RenderTargetsGLES, BackBufferPairDrawsThroughItsOwnFramebuffer)
{
    GfxDeviceGLES& device = Device();
    RenderSurfaceBase* color = device.CreateRenderColorSurface(device.CreateTextureID(), 8, 8, 1, 1, 2, 8, 0);
    RenderSurfaceBase* depth = device.CreateRenderDepthSurface(TextureID(), 8, 8, 1, 1, 2, 2, 0);
    FramebufferCacheGLES& framebuffers = device.GetFramebufferCache();
    RenderTargetSetup setup;
    InitRenderTargetSetup(setup, color, depth);
    // Created through the cache before the pair is declared as the back buffer. The default then
    // has to become this very object, not a second framebuffer for the same surfaces.
    const GLContextObjectGLES own = framebuffers.GetOrCreateFramebuffer(setup);
    // If the two were equal already, the comparison after SetBackBufferColorDepthSurface would
    // show nothing.
    ASSERT_NE(own.name, framebuffers.GetDefaultFramebuffer().name);

    device.SetBackBufferColorDepthSurface(color, depth);
    EXPECT_TRUE(framebuffers.GetDefaultFramebuffer() == own);
    framebuffers.BeginRenderPassByIndex(0, false);
    ClearTo(0, 0, 255);
    EXPECT_TRUE(framebuffers.GetActiveFramebuffer() == own);
    EXPECT_TRUE(AllRGB(ReadActive(8, 8), 0, 0, 255));

    device.DestroyRenderSurface(color);
    device.DestroyRenderSurface(depth);
    EXPECT_TRUE(CheckGLError(Api(), "back-buffer pair", "", __LINE__));
}

TEST_F(RenderTargetsGLES, ImageReadBackConvertsIntoThePlaceGiven)
{
    GfxDeviceGLES& device = Device();
    RenderSurfaceBase* target = device.CreateRenderColorSurface(device.CreateTextureID(), 8, 8, 1, 1, 2, 8, 0);
    Activate(target, nullptr, 0, -1, 0);
    // Three different channel values, so that swapped channels would be noticed.
    ClearTo(30, 60, 90);
    // A 4 x 4 RGB24 image; a 2 x 2 rectangle lands at (1, 2), the rest stays.
    std::vector<uint8_t> pixels(4 * 4 * 3, 0);
    // The view has rows of 12 bytes, 4 pixels of 3 bytes. It writes through to the vector, which
    // is where the results are checked.
    ImageReference image = MakeImageView(4, 4, 12, 3, pixels.data());
    EXPECT_TRUE(device.ReadbackImage(image, 3, 3, 2, 2, 1, 2));
    // Pixel (x, y) starts at byte (y * 4 + x) * 3. The first pixel written, (1, 2), has its red at
    // 27, and the last, (2, 3), has its blue at 44. Pixels (1, 1) at 15 and (3, 2) at 33 lie just
    // above and just right of the rectangle and have to stay 0.
    EXPECT_EQ(30, pixels[(2 * 4 + 1) * 3]);
    EXPECT_EQ(90, pixels[(3 * 4 + 2) * 3 + 2]);
    EXPECT_EQ(0, pixels[(1 * 4 + 1) * 3]);
    EXPECT_EQ(0, pixels[(2 * 4 + 3) * 3]);
    Activate(nullptr, nullptr, 0, -1, 0);
    device.DestroyRenderSurface(target);
    EXPECT_TRUE(CheckGLError(Api(), "read-back", "", __LINE__));
}

// GL cannot read a multisampled framebuffer: the image is read from a
// resolved copy of the target.
TEST_F(RenderTargetsGLES, ImageReadBackOfAMultisampledTargetReadsItsResolvedPixels)
{
    if (!GetGraphicsCaps()->hasMultiSample || GetGraphicsCaps()->hasMultiSampleAutoResolve)
        GTEST_SKIP() << "no multisampled targets to resolve here";
    GfxDeviceGLES& device = Device();
    RenderSurfaceBase* target = device.CreateRenderColorSurface(TextureID(), 8, 8, 4, 1, 2, 8, 0);
    Activate(target, nullptr, 0, -1, 0);
    ClearTo(30, 60, 90);
    std::vector<uint8_t> pixels(4 * 4 * 3, 0);
    ImageReference image = MakeImageView(4, 4, 12, 3, pixels.data());
    // The rectangle starts at (2, 2) and fills the whole 4 x 4 image, so its corners show that the
    // full area was copied.
    EXPECT_TRUE(device.ReadbackImage(image, 2, 2, 4, 4, 0, 0));
    EXPECT_EQ(30, pixels[0]);
    // Pixel (3, 3) is the last one: its green is byte 46 and its blue byte 47 of 48.
    EXPECT_EQ(60, pixels[(3 * 4 + 3) * 3 + 1]);
    EXPECT_EQ(90, pixels[(3 * 4 + 3) * 3 + 2]);
    // The target stays bound for drawing.
    ClearTo(0, 255, 0);
    // The first clear had a green of 60. Reading 255 shows that the second clear reached the
    // target, so the read-back did not leave its resolved copy bound in its place.
    std::vector<uint8_t> rgba(4 * 4 * 4, 0);
    device.ReadPixels(0, 0, 4, 4, rgba.data());
    EXPECT_EQ(255, rgba[1]);
    Activate(nullptr, nullptr, 0, -1, 0);
    device.DestroyRenderSurface(target);
    EXPECT_TRUE(CheckGLError(Api(), "multisampled read-back", "", __LINE__));
}

TEST_F(RenderTargetsGLES, MultisampledTargetsResolveIntoTheirTexture)
{
    if (!GetGraphicsCaps()->hasMultiSample)
        GTEST_SKIP() << "no multisampling here";
    GfxDeviceGLES& device = Device();
    RenderSurfaceBase* multisampled = device.CreateRenderColorSurface(TextureID(), 8, 8, 4, 1, 2, 8, 0);
    RenderSurfaceBase* resolved = device.CreateRenderColorSurface(device.CreateTextureID(), 8, 8, 1, 1, 2, 8, 0);
    EXPECT_EQ(4, multisampled->samples);
    Activate(multisampled, nullptr, 0, -1, 0);
    ClearTo(0, 255, 0);
    // The resolved surface has not been drawn to, so the green read from it below can only come
    // from this copy.
    device.ResolveColorSurface(multisampled, resolved);
    Activate(resolved, nullptr, 0, -1, 0);
    EXPECT_TRUE(AllRGB(ReadActive(8, 8), 0, 255, 0));

    // Resolving into a surface without a texture, or from a single-sampled
    // one, reports the null buffers; a depth surface is no colour surface.
    RenderSurfaceBase* depth = device.CreateRenderDepthSurface(TextureID(), 8, 8, 1, 1, 2, 2, 0);
    // Capturing starts after the successful resolve, so only the three refused ones below are
    // counted.
    ConsoleOutputCapture console;
    device.ResolveColorSurface(multisampled, multisampled);
    device.ResolveColorSurface(resolved, resolved);
    EXPECT_EQ(2, console.Count("RenderTexture: Resolving NULL buffers."));
    device.ResolveColorSurface(depth, resolved);
    EXPECT_EQ(1, console.Count("RenderTexture: Resolving non-color surfaces."));
    Activate(nullptr, nullptr, 0, -1, 0);
    for (RenderSurfaceBase* surface : {multisampled, resolved, depth})
        device.DestroyRenderSurface(surface);
    EXPECT_TRUE(CheckGLError(Api(), "resolve", "", __LINE__));
}

std::vector<GLbitfield> s_MemoryBarriers;
// Records the bits without forwarding them. The test runs no shader, so there is no real image
// write that GL would have to wait for.
void GL_APIENTRY RecordMemoryBarrier(GLbitfield bits) { s_MemoryBarriers.push_back(bits); }

// A resolve or a grab into a texture a shader wrote waits for that write
// once, with the barrier its kind of copy needs; the next one needs none.
TEST_F(RenderTargetsGLES, CopiesIntoShaderWrittenTexturesWaitOnceForTheWrite)
{
    GfxDeviceGLES& device = Device();
    const PFNGLMEMORYBARRIERPROC realBarrier = Api().glMemoryBarrier;
    Api().glMemoryBarrier = RecordMemoryBarrier;
    // As a dispatch that wrote the texture as an image marks it.
    auto markWritten = [&device](RenderSurfaceBase* surface) {
        device.MarkShaderWrite(FindTextureGLES((uint32_t)surface->textureID.m_ID)->writeStamp);
        device.FlushPendingBarriers();
    };
    struct Case
    {
        bool resolve;
        GLbitfield barrier;
    };
    // A grab writes the destination as a texture update, a resolve writes it as a framebuffer
    // attachment, and glMemoryBarrier has a separate bit for each.
    for (const Case c : {Case{false, GL_TEXTURE_UPDATE_BARRIER_BIT}, Case{true, GL_FRAMEBUFFER_BARRIER_BIT}})
    {
        if (c.resolve && !GetGraphicsCaps()->hasMultiSample)
            continue;
        s_MemoryBarriers.clear();
        // A resolve needs a source with several samples, so that case asks for 4; the grab reads a
        // single-sampled one.
        RenderSurfaceBase* source = device.CreateRenderColorSurface(TextureID(), 8, 8, c.resolve ? 4 : 1, 1, 2, 8, 0);
        RenderSurfaceBase* written = device.CreateRenderColorSurface(device.CreateTextureID(), 8, 8, 1, 1, 2, 8, 0);
        Activate(source, nullptr, 0, -1, 0);
        ClearTo(0, 255, 0);
        markWritten(written);
        // The copy runs twice after one marked write. The first has to wait for it and the second
        // must not, so two copies leave one recorded barrier.
        for (int i = 0; i < 2; ++i)
        {
            if (c.resolve)
                device.ResolveColorSurface(source, written);
            else
                device.GrabIntoRenderTexture(written, nullptr, 0, 0, 8, 8);
        }
        // Stops the test when the count is wrong, since the next line reads the first element.
        ASSERT_EQ(1u, s_MemoryBarriers.size()) << c.resolve;
        EXPECT_EQ(c.barrier, s_MemoryBarriers[0]) << c.resolve;
        // The pixels show that the copies themselves took place, not just the barrier.
        Activate(written, nullptr, 0, -1, 0);
        EXPECT_TRUE(AllRGB(ReadActive(8, 8), 0, 255, 0)) << c.resolve;
        Activate(nullptr, nullptr, 0, -1, 0);
        device.DestroyRenderSurface(source);
        device.DestroyRenderSurface(written);
    }
    Api().glMemoryBarrier = realBarrier;
    EXPECT_TRUE(CheckGLError(Api(), "barriers", "", __LINE__));
}

TEST_F(RenderTargetsGLES, GeneratedMipsFollowTheNextPass)
{
    GfxDeviceGLES& device = Device();
    GLInterfaceGLES& api = Api();
    const uint32_t generated = kSurfaceFlagMipmaps | kSurfaceFlagGeneratedMips;
    RenderSurfaceBase* mipped = device.CreateRenderColorSurface(device.CreateTextureID(), 16, 16, 1, 1, 2, 8, generated);
    RenderSurfaceBase* other = device.CreateRenderColorSurface(device.CreateTextureID(), 16, 16, 1, 1, 2, 8, 0);
    RenderSurfaceBase* doomed = device.CreateRenderColorSurface(device.CreateTextureID(), 16, 16, 1, 1, 2, 8, generated);
    Activate(mipped, nullptr, 0, -1, 0);
    ClearTo(0, 0, 255);
    // The next pass generates the chain before anything is drawn into it.
    Activate(other, nullptr, 0, -1, 0);
    ClearTo(0, 0, 0);
    // Level 3 of a 16-pixel surface is 2 x 2. Only level 0 was cleared to blue, so blue here has
    // to come from the generated chain.
    Activate(mipped, nullptr, 3, -1, 0);
    EXPECT_TRUE(AllRGB(ReadActive(2, 2), 0, 0, 255));

    // A listed surface that goes is removed from the list, every entry of it.
    device.AddPendingMips(doomed);
    // The doomed surface is listed on both sides of another one. Removing only its first entry
    // would leave a destroyed surface in the list for the next pass to work on.
    device.AddPendingMips(mipped);
    device.AddPendingMips(doomed);
    device.DestroyRenderSurface(doomed);
    Activate(other, nullptr, 0, -1, 0);
    ClearTo(0, 0, 0);
    EXPECT_TRUE(CheckGLError(api, "mips", "", __LINE__));
    Activate(nullptr, nullptr, 0, -1, 0);
    device.DestroyRenderSurface(mipped);
    device.DestroyRenderSurface(other);
}

TEST_F(RenderTargetsGLES, ShadowMapDepthTexturesCompareOnlySingleSampled)
{
    GfxDeviceGLES& device = Device();
    GLInterfaceGLES& api = Api();
    struct Case
    {
        int samples;
        GLint compareMode;
    };
    const Case cases[] = {{1, GL_COMPARE_REF_TO_TEXTURE}, {4, GL_NONE}};
    for (const Case& c : cases)
    {
        RenderSurfaceBase* depth = device.CreateRenderDepthSurface(device.CreateTextureID(), 8, 8, c.samples, 1, 2, 2,
                                                                   kSurfaceFlagShadowMap);
        const TextureGLES* texture = FindTextureGLES((uint32_t)depth->textureID.m_ID);
        // -1 is no compare mode, so a query that wrote nothing fails the comparison below.
        GLint mode = -1;
        if (texture != nullptr && texture->target == GL_TEXTURE_2D)
        {
            // glGetTexParameteriv reads the texture bound to the active unit, so the depth texture
            // is bound first.
            api.BindTextureOnUnit(0, texture->name, texture->target);
            api.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &mode);
        }
        else
            mode = GL_NONE; // multisampled depth storage takes no compare state
        EXPECT_EQ(c.compareMode, mode) << c.samples;
        // The depth texture can be rendered into.
        Activate(nullptr, depth, 0, -1, 0);
        // The colour argument has to be supplied but is not used, because only the depth flag is
        // given.
        const float none[4] = {0, 0, 0, 0};
        Device().Clear(kGfxClearDepth, none, 0.5f, 0);
        Activate(nullptr, nullptr, 0, -1, 0);
        device.DestroyRenderSurface(depth);
    }
    EXPECT_TRUE(CheckGLError(api, "shadow maps", "", __LINE__));
}
} // namespace

namespace
{
// An alias names its source's GL texture under a texture id of its own; the
// GL texture lives until the last of the two is released.
TEST_F(RenderTargetsGLES, AliasedSurfacesShareOneTextureUntilTheLastRelease)
{
    GfxDeviceGLES& device = Device();
    RenderSurfaceBase* source = device.CreateRenderColorSurface(device.CreateTextureID(), 8, 8, 1, 1, 2, 8, 0);
    ASSERT_NE(nullptr, source);
    // The ids and the GL name are copied out, because the surfaces and their records are gone by
    // the time they are checked.
    const TextureID sourceID = source->textureID;
    const TextureGLES* record = FindTextureGLES((uint32_t)sourceID.m_ID);
    ASSERT_NE(nullptr, record);
    const GLuint name = record->name;
    RenderSurfaceBase* alias = device.CreateRenderSurfaceAlias(device.CreateTextureID(), *source);
    ASSERT_NE(nullptr, alias);
    const TextureID aliasID = alias->textureID;
    const TextureGLES* aliasRecord = FindTextureGLES((uint32_t)aliasID.m_ID);
    ASSERT_NE(nullptr, aliasRecord);
    EXPECT_EQ(name, aliasRecord->name);

    device.DestroyRenderSurface(source);
    EXPECT_EQ(nullptr, FindTextureGLES((uint32_t)sourceID.m_ID));
    ASSERT_NE(nullptr, FindTextureGLES((uint32_t)aliasID.m_ID));
    // glIsTexture asks GL itself, so it shows that the texture object is alive and not only the
    // alias's record.
    EXPECT_TRUE(glIsTexture(name));
    // The alias still renders into the shared texture.
    Activate(alias, nullptr, 0, -1, 0);
    ClearTo(0, 255, 0);
    EXPECT_TRUE(AllRGB(ReadActive(8, 8), 0, 255, 0));
    Activate(nullptr, nullptr, 0, -1, 0);

    // The alias is the last user, so now both its record and the GL texture have to go.
    device.DestroyRenderSurface(alias);
    EXPECT_EQ(nullptr, FindTextureGLES((uint32_t)aliasID.m_ID));
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_TRUE(CheckGLError(Api(), "aliased surfaces", "", __LINE__));
}

TEST_F(RenderTargetsGLES, LegacyFormatTablesFollowTheDetectedFormats)
{
    // Before detection only render-texture formats 7 and 9 answer yes; after
    // it the tables follow the per-format bits of the detected formats.
    const GraphicsCaps defaults;
    EXPECT_EQ(0, defaults.supportsRenderTextureFormat[0]);
    EXPECT_EQ(1, defaults.supportsRenderTextureFormat[7]);
    const GraphicsCaps& caps = *GetGraphicsCaps();
    EXPECT_EQ(1, caps.supportsRenderTextureFormat[0]);       // ARGB32
    EXPECT_EQ(1, caps.supportsBlendingOnRenderTextureFormat[0]);
    EXPECT_EQ(1, caps.supportsTextureFormat[4]);             // RGBA32
    EXPECT_EQ(0, caps.supportsTextureFormat[0]);             // no format
    // Checked in one direction only: a render-texture format reported as supported has to map to a
    // real graphics format, while nothing is asked of the unsupported ones.
    for (int format = 0; format < kRenderTextureFormatCount; ++format)
        if (caps.supportsRenderTextureFormat[format])
        {
            EXPECT_NE(0, GetRenderTextureGraphicsFormat(format, false)) << format;
        }
}
} // namespace
