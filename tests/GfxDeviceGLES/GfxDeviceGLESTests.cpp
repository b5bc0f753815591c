/*
 * Drives the GLES device on a headless context and judges it by pixels read back, GL queries and
 * log lines. Most tests go through a helper that creates the device, builds the shell's
 * framebuffers, wraps them as engine surfaces and undoes this in its destructor; a frame then runs
 * from begin through clear and end to the present step that fills the display. Shell hooks,
 * graphics caps and the GL entry points in the device's interface are shared state that tests
 * replace to steer or count calls, so what they replace has to be put back before later code
 * relies on it.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "Platform/EGL/HeadlessGLContext.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/BufferPoolGLES.h"
#include "Runtime/GfxDevice/opengles/CopyProgramGLES.h"
#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/opengles/GLESDefines.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "tests/GfxDeviceGLES/CountingDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/ShellSurfacesGLES.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"
#include "tests/GfxDeviceGLES/GLESTestSupport.h"

namespace gfx_device_gles_tests
{

namespace
{
// What the shell hook reports as its rendering API. ScopedShellHooks does not reset it, so a test
// that changes it sets it back to 3 itself.
int s_ShellAPI = 3;
int s_Events[2] = {0, 0};
int s_Presents = 0;
int ShellAPI() { return s_ShellAPI; }
// The mask keeps the index inside the two counters. The creation test below sees event 0 when a
// device is made and event 1 when it is deleted.
void DeviceEvent(GfxDevice*, int, int event) { ++s_Events[event & 1]; }
void ReportStats(const GfxDeviceStats&) { ++s_Presents; }

// The hooks are global, so the destructor puts default ones back. Declared before a device in the
// same scope, this object outlives it, and the events of the device's destruction still reach the
// counters.
struct ScopedShellHooks
{
    ScopedShellHooks()
    {
        ShellHooksGLES hooks;
        hooks.getRenderingAPI = ShellAPI;
        hooks.notifyDeviceEvent = DeviceEvent;
        hooks.reportFrameStats = ReportStats;
        SetShellHooksGLES(hooks);
        s_Events[0] = s_Events[1] = 0;
        s_Presents = 0;
    }
    ~ScopedShellHooks() { SetShellHooksGLES(ShellHooksGLES()); }
};

// The device and a headless shell record over the current context.
struct DeviceWithShellSurface
{
    // The shell record is filled in before InitShellRenderingGLES, and that runs before Build,
    // because the later steps take sizes, API and sample count from the record.
    DeviceWithShellSurface(int level, int shellAPI, int renderW, int renderH, int displayW, int displayH, int samples)
    {
        ConsoleOutputCapture quiet;
        device = new CountingDeviceGLES();
        device->Init(level);
        shell.api = shellAPI;
        shell.renderWidth = renderW;
        shell.renderHeight = renderH;
        shell.displayWidth = displayW;
        shell.displayHeight = displayH;
        shell.sampleCount = samples;
        GLInterfaceGLES& api = device->GetInterface();
        InitShellRenderingGLES(api, shell);
        // GL keeps an error until somebody reads it. Checking after each stage ties an error to
        // the stage that raised it.
        EXPECT_TRUE(CheckGLError(api, "device", "", __LINE__));
        Build();
    }
    // The GL framebuffers come first because the engine surfaces wrap them. It may be called again
    // on a live record, as the rewrapping test does.
    void Build()
    {
        GLInterfaceGLES& api = device->GetInterface();
        BuildShellDisplayFramebufferGLES(api, shell);
        BuildShellTargetFramebuffersGLES(api, shell);
        BuildShellDepthBufferGLES(api, shell);
        EXPECT_TRUE(CheckGLError(api, "shell buffers", "", __LINE__));
        WrapShellEngineSurfacesGLES(*device, shell);
        EXPECT_TRUE(CheckGLError(api, "engine surfaces", "", __LINE__));
    }
    // Reverse of construction: the engine surfaces go while the device can still destroy them,
    // then the GL objects under them. The device is deleted last because api is a reference into
    // it.
    ~DeviceWithShellSurface()
    {
        GLInterfaceGLES& api = device->GetInterface();
        ReleaseShellEngineSurfacesGLES(*device, shell);
        ReleaseShellDisplayFramebufferGLES(api, shell);
        ReleaseShellTargetFramebuffersGLES(api, shell);
        ReleaseShellDepthBufferGLES(api, shell);
        delete device;
    }
    // The clear lands in the render target. PrepareShellPresentGLES runs after EndFrame and brings
    // the result to the display framebuffer, so DisplayPixels is meaningful after this returns,
    // not in the middle of a frame.
    void RenderClearedFrame(const float color[4])
    {
        device->BeginFrame();
        EXPECT_TRUE(CheckGLError(device->GetInterface(), "begin", "", __LINE__));
        device->Clear(kGfxClearAll, color, 1.0f, 0);
        EXPECT_TRUE(CheckGLError(device->GetInterface(), "clear", "", __LINE__));
        device->EndFrame();
        EXPECT_TRUE(CheckGLError(device->GetInterface(), "end", "", __LINE__));
        PrepareShellPresentGLES(*device, shell, false);
        device->PresentFrame();
    }
    std::vector<uint8_t> DisplayPixels()
    {
        // The fill of 0x55 matches none of the colours tested, which use 0 and 255, so a read that
        // writes nothing cannot pass as a rendered frame.
        std::vector<uint8_t> pixels((size_t)shell.displayWidth * shell.displayHeight * 4, 0x55);
        ReadShellDisplayPixelsGLES(device->GetInterface(), shell, pixels.data());
        return pixels;
    }
    CountingDeviceGLES* device;
    ShellSurfaceGLES shell;
};

// Most device tests run on a level-2 device over a 16 x 16 shell surface of
// API 3 without samples, on the test context.
class GfxDeviceGLESFrameTest : public testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_TEST_GL_CONTEXT();
        // The frame is created here rather than held by value, because its constructor already
        // issues GL calls and needs the context that the line above asks for.
        m_Frame = std::make_unique<DeviceWithShellSurface>(2, 3, 16, 16, 16, 16, 1);
    }
    void TearDown() override { m_Frame.reset(); }
    DeviceWithShellSurface& Frame() { return *m_Frame; }

private:
    std::unique_ptr<DeviceWithShellSurface> m_Frame;
};

// Compares red, green and blue exactly and ignores alpha. The bound i + 3 skips an incomplete
// pixel at the end, and an empty vector gives 0.
int CountPixels(const std::vector<uint8_t>& pixels, uint8_t r, uint8_t g, uint8_t b)
{
    int count = 0;
    for (size_t i = 0; i + 3 < pixels.size(); i += 4)
        if (pixels[i] == r && pixels[i + 1] == g && pixels[i + 2] == b)
            ++count;
    return count;
}

TEST(GfxDeviceGLES, LevelNamesAndRequestedLevels)
{
    const std::pair<int, const char*> names[] = {
        {0, " <OpenGL>"}, {1, " <OpenGL ES 2.0>"}, {2, " <OpenGL ES 3.0>"}, {4, " <OpenGL ES 3.1 AEP>"}, {12, " <OpenGL 4.5>"}};
    for (const auto& n : names)
        EXPECT_STREQ(n.second, GetContextLevelName(n.first).c_str());
    {
        // The argument changes the name of level 1 but not that of level 0. The scope ends the
        // override before the cases below run.
        static const char* argv[] = {"test_gfxdevice_gles", "-force-clamped"};
        ScopedArguments arguments(argv, 2);
        EXPECT_STREQ(" <OpenGL ES 2.0 (no extensions)>", GetContextLevelName(1).c_str());
        EXPECT_STREQ(" <OpenGL>", GetContextLevelName(0).c_str());
    }
    ScopedShellHooks hooks;
    struct Case
    {
        int renderer, shellAPI, level;
    };
    // Renderer 11 follows the shell's API: 2, 3, 4 and 7 give levels 1, 2, 3 and 4. Renderers 8,
    // 16 and 17 are tried with API 3 and give 1, 0 and 12, so they do not simply take the level
    // renderer 11 would get.
    const Case cases[] = {{8, 3, 1}, {11, 3, 2}, {11, 2, 1}, {11, 4, 3}, {11, 7, 4}, {17, 3, 12}, {16, 3, 0}};
    for (const Case& c : cases)
    {
        s_ShellAPI = c.shellAPI;
        EXPECT_EQ(c.level, RequestedContextLevelForRenderer(c.renderer)) << c.renderer << " " << c.shellAPI;
    }
    s_ShellAPI = 3;
}

TEST(GfxDeviceGLES, CreationForRenderersLogsTheLevel)
{
    REQUIRE_TEST_GL_CONTEXT();
    ScopedShellHooks hooks;
    struct Case
    {
        // The renderer asked for and the one the device reports can differ: 11 on a shell of API 2
        // falls back to level 1 and reports 8.
        int renderer, shellAPI, level, deviceRenderer;
        const char* line;
    };
    const Case cases[] = {
        {11, 3, 2, 11, "OPENGL LOG: Creating OpenGL ES 3."},
        {11, 2, 1, 8, "OPENGL LOG: Creating OpenGL ES 2.0 graphics device ; Context level  <OpenGL ES 2.0>"},
        {8, 3, 1, 8, "Context level  <OpenGL ES 2.0>"},
    };
    for (const Case& c : cases)
    {
        s_ShellAPI = c.shellAPI;
        // A fresh capture for every case, so the count of 1 below cannot include the log line of
        // an earlier case.
        ConsoleOutputCapture console;
        GfxDevice* device = CreateGfxDeviceGLES(c.renderer);
        ASSERT_NE(nullptr, device);
        GfxDeviceGLES* gles = static_cast<GfxDeviceGLES*>(device);
        EXPECT_EQ(c.level, gles->GetContextLevel());
        EXPECT_EQ(c.deviceRenderer, device->GetRenderer());
        EXPECT_TRUE(device->IsThreadable());
        EXPECT_EQ(1, console.Count(c.line)) << c.line;
        EXPECT_EQ(1, s_Events[0]);
        EXPECT_TRUE(CheckGLError(gles->GetInterface(), "creation", "", __LINE__));
        VELMO_DELETE(device, kMemGfxDevice);
        EXPECT_EQ(1, s_Events[1]);
        // One hooks object spans the loop, so the counters are cleared by hand for the next case.
        s_Events[0] = s_Events[1] = 0;
    }
    s_ShellAPI = 3;
}

// The two shared default vertex buffers exist from Init on and their GL
// storage goes with the device.
TEST(GfxDeviceGLES, SharedVertexBuffersLiveWithTheDevice)
{
    REQUIRE_TEST_GL_CONTEXT();
    GfxDeviceGLES* device = MakeQuietDeviceGLES(kGLContextLevelES30);
    const size_t buffersAfterInit = device->GetBufferList().GetCount();
    EXPECT_GE(buffersAfterInit, 2u);
    uint32_t stride = 0;
    GfxBuffer* shared = device->GetDefaultVertexBuffer(1, 1, &stride);
    ASSERT_NE(nullptr, shared);
    EXPECT_EQ(28u, stride);
    // Asking for a default buffer hands out one that exists already; a count that grew here would
    // mean it was created on demand.
    EXPECT_EQ(buffersAfterInit, device->GetBufferList().GetCount());
    const GLuint name = (GLuint)(uintptr_t)device->GetNativeBufferPointer(shared);
    ASSERT_NE(0u, name);
    // Looked up separately from the device's interface, because it is called once more after the
    // device is gone. The context itself stays current, so the query still works then.
    auto isBuffer = reinterpret_cast<PFNGLISBUFFERPROC>(LookupGLEntryPoint("glIsBuffer"));
    ASSERT_NE(nullptr, isBuffer);
    EXPECT_EQ(GL_TRUE, isBuffer(name));
    VELMO_DELETE(device, kMemGfxDevice);
    EXPECT_EQ(GL_FALSE, isBuffer(name));
}

// Counts the flushes and finishes the device issues.
int s_Flushes = 0, s_Finishes = 0;
// These stand in for GL entry points, so they need the GL calling convention. They do not forward,
// so nothing is flushed while they are installed.
void GL_APIENTRY CountFlush() { ++s_Flushes; }
void GL_APIENTRY CountFinish() { ++s_Finishes; }

TEST(GfxDeviceGLES, FrameRendersIntoTheShellSurfaceAndPresents)
{
    REQUIRE_TEST_GL_CONTEXT();
    ScopedShellHooks hooks;
    struct Case
    {
        int level, shellAPI;
        int renderW, renderH, displayW, displayH, samples;
    };
    // Off-screen target smaller than the display (copied by the built-in
    // program), the display itself, and a multisampled target.
    const Case cases[] = {{2, 3, 32, 24, 64, 48, 1}, {2, 3, 40, 30, 40, 30, 1}, {2, 3, 32, 24, 64, 48, 4},
                          {1, 2, 32, 24, 64, 48, 1}};
    for (const Case& c : cases)
    {
        DeviceWithShellSurface frame(c.level, c.shellAPI, c.renderW, c.renderH, c.displayW, c.displayH, c.samples);
        const float red[4] = {1, 0, 0, 1};
        frame.RenderClearedFrame(red);
        // A 32 x 24 target has 768 pixels and the 64 x 48 display 3072. Expecting all 3072 in red
        // shows that the copy scales to the full display instead of filling a corner.
        const std::vector<uint8_t> pixels = frame.DisplayPixels();
        EXPECT_EQ(c.displayW * c.displayH, CountPixels(pixels, 255, 0, 0)) << c.renderW << "x" << c.samples;
        EXPECT_EQ(1, s_Presents);
        // The hooks live for the whole test, so the present counter is cleared before the next
        // frame.
        s_Presents = 0;
        EXPECT_FALSE(frame.device->IsInsideFrame());

        const float blue[4] = {0, 0, 1, 1};
        // A second frame in another colour proves that the display is rewritten, not still showing
        // the first frame.
        frame.RenderClearedFrame(blue);
        EXPECT_EQ(c.displayW * c.displayH, CountPixels(frame.DisplayPixels(), 0, 0, 255));
        s_Presents = 0;
        EXPECT_TRUE(CheckGLError(frame.device->GetInterface(), "frame", "", __LINE__));
    }

    // One flush for FinishRendering, one finish for FlushCommands.
    DeviceWithShellSurface frame(2, 3, 16, 16, 16, 16, 1);
    GLInterfaceGLES& api = frame.device->GetInterface();
    // The interface belongs to the device, and the destructor of frame goes on using it, so both
    // entry points are saved here and put back at the end.
    PFNGLFLUSHPROC flush = api.glFlush;
    PFNGLFINISHPROC finish = api.glFinish;
    api.glFlush = CountFlush;
    api.glFinish = CountFinish;
    frame.device->FinishRendering();
    EXPECT_EQ(1, s_Flushes);
    EXPECT_EQ(0, s_Finishes);
    frame.device->FlushCommands();
    EXPECT_EQ(1, s_Flushes);
    EXPECT_EQ(1, s_Finishes);
    api.glFlush = flush;
    api.glFinish = finish;
}

TEST(GfxDeviceGLES, DetectsAndRendersOnAnES2Context)
{
    // Declared outside the inner scope, so the device and its shell objects are destroyed before
    // this context is.
    ScopedES2Context es2;
    REQUIRE_ES2_CONTEXT(es2);
    {
        ScopedShellHooks hooks;
        s_ShellAPI = 2;
        DeviceWithShellSurface frame(1, 2, 32, 24, 64, 48, 1);
        EXPECT_EQ(1, frame.device->GetContextLevel());
        // The caps must describe the context that is current now, not the ES 3 one that other
        // tests run on.
        EXPECT_EQ(1, GetGraphicsCaps()->isGLES20);
        const float green[4] = {0, 1, 0, 1};
        frame.RenderClearedFrame(green);
        EXPECT_EQ(64 * 48, CountPixels(frame.DisplayPixels(), 0, 255, 0));
        EXPECT_TRUE(CheckGLError(frame.device->GetInterface(), "es2 frame", "", __LINE__));
        s_ShellAPI = 3;
    }
}

TEST(GfxDeviceGLES, ReadPixelsResolvesAMultisampledBackBuffer)
{
    REQUIRE_TEST_GL_CONTEXT();
    DeviceWithShellSurface frame(2, 3, 24, 16, 24, 16, 4);
    // Without a multisampled framebuffer the test would pass without going through a resolve.
    ASSERT_NE(0u, frame.shell.msaaFramebuffer);
    frame.device->BeginFrame();
    const float green[4] = {0, 1, 0, 1};
    frame.device->Clear(kGfxClearAll, green, 1.0f, 0);
    std::vector<uint8_t> pixels(24 * 16 * 4, 0);
    // GL refuses glReadPixels on a multisampled framebuffer, so the device has to resolve first.
    // The read happens inside the frame, before EndFrame could have resolved anything for it.
    ASSERT_TRUE(frame.device->ReadPixels(0, 0, 24, 16, pixels.data()));
    EXPECT_EQ(24 * 16, CountPixels(pixels, 0, 255, 0));
    frame.device->EndFrame();
    EXPECT_TRUE(CheckGLError(frame.device->GetInterface(), "resolve", "", __LINE__));
}

TEST(GfxDeviceGLES, RewrappingDestroysTheSurfacesOfThePreviousWrap)
{
    REQUIRE_TEST_GL_CONTEXT();
    // Multisampled and off-screen: five engine surfaces per wrap.
    DeviceWithShellSurface frame(2, 3, 32, 24, 64, 48, 4);
    // Five surfaces of the wrap plus the device's two back-buffer records.
    const int afterFirstWrap = frame.device->live;
    EXPECT_EQ(7, afterFirstWrap);
    for (int rebuild = 0; rebuild < 3; ++rebuild)
    {
        frame.Build();
        // A wrap that kept the previous five surfaces would count 12, 17 and 22 here instead of
        // staying at 7.
        EXPECT_EQ(afterFirstWrap, frame.device->live) << rebuild;
    }
    const float red[4] = {1, 0, 0, 1};
    frame.RenderClearedFrame(red);
    EXPECT_EQ(64 * 48, CountPixels(frame.DisplayPixels(), 255, 0, 0));
    ReleaseShellEngineSurfacesGLES(*frame.device, frame.shell);
    // What is left are the device's own two records. The destructor of frame releases the engine
    // surfaces again, so the release has to accept a record that has none.
    EXPECT_EQ(2, frame.device->live);
}

TEST(GfxDeviceGLES, ES2MultisampledStorageFollowsMultisampleSupport)
{
    REQUIRE_TEST_GL_CONTEXT();
    GraphicsCaps caps;
    // No device is involved: the shell functions used here need just an interface and a record,
    // which lets the test choose support flags that the context would not report.
    GLInterfaceGLES api;
    InitQuietInterfaceGLES(api, caps);
    // An ES 2 shell record with multisampling but without discard support.
    ShellSurfaceGLES shell;
    shell.api = 2;
    shell.supportsMultisampling = 1;
    shell.supportsDiscardFramebuffer = 0;
    shell.supportsPackedDepthStencil = 1;
    shell.sampleCount = 4;
    shell.renderWidth = shell.displayWidth = 32;
    shell.renderHeight = shell.displayHeight = 16;
    BuildShellDisplayFramebufferGLES(api, shell);
    EXPECT_TRUE(CheckGLError(api, "display", "", __LINE__));
    BuildShellTargetFramebuffersGLES(api, shell);
    EXPECT_TRUE(CheckGLError(api, "targets", "", __LINE__));
    BuildShellDepthBufferGLES(api, shell);
    EXPECT_TRUE(CheckGLError(api, "depth", "", __LINE__));
    ASSERT_NE(0u, shell.msaaFramebuffer);
    // Target 0 is the one glCheckFramebufferStatus sees as GL_FRAMEBUFFER, the drawing side;
    // elsewhere in these tests target 1 is the reading side.
    api.BindFramebuffer(0, shell.msaaFramebuffer, api.GetCurrentContext());
    EXPECT_EQ((GLenum)GL_FRAMEBUFFER_COMPLETE, api.glCheckFramebufferStatus(GL_FRAMEBUFFER));
    GLint samples = 0;
    api.glBindRenderbuffer(GL_RENDERBUFFER, shell.msaaColorRenderbuffer);
    api.glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &samples);
    // The test asks for 4 samples but accepts any count above 1, because a driver may pick another
    // number than the one requested.
    EXPECT_GT(samples, 1);
    api.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    ReleaseShellDisplayFramebufferGLES(api, shell);
    ReleaseShellTargetFramebuffersGLES(api, shell);
    ReleaseShellDepthBufferGLES(api, shell);
    EXPECT_TRUE(CheckGLError(api, "es2 msaa", "", __LINE__));
}

TEST_F(GfxDeviceGLESFrameTest, FramebufferCacheHitsAndSurfaceLoss)
{
    GfxDeviceGLES& device = *Frame().device;
    FramebufferCacheGLES& cache = device.GetFramebufferCache();
    // Dimension 4 makes this a cube surface, unlike the 2 used for flat ones, so the face in the
    // setup selects what is attached.
    RenderSurfaceBase* cube = device.CreateRenderColorSurface(device.CreateTextureID(), 16, 16, 1, 1, 4, 8, 0);
    RenderSurfaceBase* depth = device.CreateRenderDepthSurface(TextureID(), 16, 16, 1, 1, 2, 2, 0);
    const size_t before = cache.GetFramebufferCount();
    RenderTargetSetup setup;
    InitRenderTargetSetup(setup, cube, depth);
    setup.cubeFace = 0;
    // Two lookups with an equal setup must give the same framebuffer and add one entry between
    // them.
    EXPECT_EQ(cache.GetOrCreateFramebuffer(setup), cache.GetOrCreateFramebuffer(setup));
    EXPECT_EQ(before + 1, cache.GetFramebufferCount());
    // The face belongs to the key: the same surfaces with face 3 instead of 0 need a second
    // framebuffer.
    setup.cubeFace = 3;
    cache.GetOrCreateFramebuffer(setup);
    EXPECT_EQ(before + 2, cache.GetFramebufferCount());

    // Rendering into face 3 and destroying the surface of that pass.
    device.SetRenderTargets(setup);
    const float white[4] = {1, 1, 1, 1};
    device.Clear(kGfxClearColor, white, 1.0f, 0);
    ConsoleOutputCapture console;
    // The surface is the active target now. Destroying it must drop both cached framebuffers, for
    // faces 0 and 3, and move the device back to the back buffer, so that nothing keeps drawing
    // into a deleted texture.
    device.DestroyRenderSurface(cube);
    EXPECT_EQ(1, console.Count("RenderTexture warning: Destroying active render texture. Switching to main context."));
    EXPECT_EQ(before, cache.GetFramebufferCount());
    EXPECT_EQ(device.GetBackBufferColorSurface(), device.GetActiveRenderColorSurface(0));
    device.DestroyRenderSurface(depth);
    EXPECT_TRUE(CheckGLError(device.GetInterface(), "cache", "", __LINE__));
}

// Framebuffers of a context that was not current when their surface went
// are deleted only once that context is current again.
TEST_F(GfxDeviceGLESFrameTest, ASurfaceDestroyedUnderAnotherContextIsPurgedOnActivation)
{
    GfxDeviceGLES& device = *Frame().device;
    FramebufferCacheGLES& cache = device.GetFramebufferCache();
    RenderSurfaceBase* color = device.CreateRenderColorSurface(device.CreateTextureID(), 16, 16, 1, 1, 2, 8, 0);
    const size_t before = cache.GetFramebufferCount();
    RenderTargetSetup setup;
    InitRenderTargetSetup(setup, color, nullptr);
    cache.GetOrCreateFramebuffer(setup);
    ASSERT_EQ(before + 1, cache.GetFramebufferCount());
    // This just records the loss. The count stays the same until OnContextActivated, since
    // framebuffer names belong to one context and cannot be deleted from another.
    cache.NoteForeignSurfaceDestroyed(static_cast<RenderSurfaceGLES*>(color));
    EXPECT_EQ(before + 1, cache.GetFramebufferCount());
    cache.OnContextActivated();
    EXPECT_EQ(before, cache.GetFramebufferCount());
    // The note above did not destroy the surface, so it is still released here in the normal way.
    device.DestroyRenderSurface(color);
    EXPECT_TRUE(CheckGLError(device.GetInterface(), "purge", "", __LINE__));
}

TEST_F(GfxDeviceGLESFrameTest, SurfacesSharingOneTextureReleaseItOnce)
{
    GfxDeviceGLES& device = *Frame().device;
    GLInterfaceGLES& api = device.GetInterface();
    const TextureID firstID = device.CreateTextureID();
    RenderSurfaceBase* first = device.CreateRenderColorSurface(firstID, 8, 8, 1, 1, 2, 8, 0);
    const TextureID secondID = device.CreateTextureID();
    // The alias gets its own texture ID but the same GL name, and both surfaces point at one
    // reference count, now 2.
    RenderSurfaceBase* second = device.CreateRenderSurfaceAlias(secondID, *first);
    ASSERT_NE(nullptr, FindTextureGLES((uint32_t)secondID.m_ID));
    // The name is copied out because the record it comes from is gone once the first surface is
    // destroyed, and the last check still needs it.
    const uint32_t name = FindTextureGLES((uint32_t)firstID.m_ID)->name;
    EXPECT_EQ(name, FindTextureGLES((uint32_t)secondID.m_ID)->name);
    EXPECT_EQ(2, *static_cast<RenderSurfaceGLES*>(first)->refCount);

    // Count 2 to 1: the alias's ID is forgotten but the GL texture has to survive, as the first
    // surface still uses it. The second destroy takes the count to 0 and deletes the texture.
    device.DestroyRenderSurface(second);
    EXPECT_EQ(nullptr, FindTextureGLES((uint32_t)secondID.m_ID));
    EXPECT_TRUE(api.glIsTexture(name));
    device.DestroyRenderSurface(first);
    EXPECT_EQ(nullptr, FindTextureGLES((uint32_t)firstID.m_ID));
    EXPECT_FALSE(api.glIsTexture(name));
}

TEST(CopyProgramGLES, SourcesByLevelAndEncoding)
{
    struct Case
    {
        // Variant 0 writes an alpha of 1.0, variant 1 passes the source alpha through; sRGB adds
        // the conversion to the colour part.
        int level, variant;
        bool sRGB;
        const char* first;
        const char* output;
    };
    const Case cases[] = {
        {1, 1, false, "\n#define ATTRIBUTE_IN attribute", "FRAG_COLOR = c;"},
        {2, 0, false, "#version 300 es\n", "FRAG_COLOR = vec4(c.rgb, 1.0);"},
        {2, 0, true, "#version 300 es\n", "FRAG_COLOR = vec4(LinearToSRGB(c.rgb), 1.0);"},
        {5, 1, true, "#version 150\n", "FRAG_COLOR = vec4(LinearToSRGB(c.rgb), c.a);"},
    };
    for (const Case& c : cases)
    {
        const std::string fragment = GetCopyProgramFragmentSource(c.level, c.variant, c.sRGB).c_str();
        // The match must be at position 0, since GLSL wants the version directive before other
        // code. Level 1 has no such directive and starts with its defines.
        EXPECT_EQ(0u, fragment.find(c.first)) << fragment;
        EXPECT_NE(std::string::npos, fragment.find(c.output)) << fragment;
        // Level 1 writes to the built-in gl_FragColor, while the later levels in the table declare
        // an output of their own.
        EXPECT_EQ(c.level == 1, fragment.find("#define FRAG_COLOR gl_FragColor") != std::string::npos);
        EXPECT_EQ(c.level != 1, fragment.find("#define DECLARE_FRAG_COLOR out vec4 fragColor") != std::string::npos);
        EXPECT_EQ(c.sRGB, fragment.find("vec3 LinearToSRGB(vec3 c)") != std::string::npos);
        const std::string vertex = GetCopyProgramVertexSource(c.level).c_str();
        EXPECT_EQ(0u, vertex.find(c.first));
        EXPECT_NE(std::string::npos, vertex.find("uvOffsetAndScale.zw + uvOffsetAndScale.xy"));
    }
}

TEST(ShellSurfaceBridgeGLES, OperationsReachTheRealDevice)
{
    REQUIRE_TEST_GL_CONTEXT();
    // The bridge must start without a device, so a test that registers one has to clear it again,
    // as this one does at its end.
    EXPECT_EQ(nullptr, GetRealGfxDeviceGLES());
    SurfaceDescGLES desc = {8, 8, 1, 1, 1, 0};
    // Without a registered device the request gives null rather than a surface.
    EXPECT_EQ(nullptr, CreateOrResetRenderSurface(nullptr, false, desc));

    DeviceWithShellSurface frame(2, 3, 16, 16, 16, 16, 1);
    // The frame still owns the device. The registration is taken back before frame goes out of
    // scope, so the bridge is not left with a dangling pointer.
    SetRealGfxDevice(frame.device);
    EXPECT_EQ(frame.device, GetRealGfxDeviceGLES());
    GLInterfaceGLES& api = frame.device->GetInterface();
    GLESBindFramebuffer(1, frame.shell.displayFramebuffer);
    EXPECT_EQ(frame.shell.displayFramebuffer, api.GetFramebufferBinding(1).name);
    RenderSurfaceBase* surface = CreateOrResetRenderSurface(nullptr, false, desc);
    ASSERT_NE(nullptr, surface);
    EXPECT_EQ((uint32_t)kSurfaceFlagSystem, surface->flags);
    EXPECT_EQ(8, surface->width);
    // The live count falling by one shows that the free function destroys through the registered
    // device and not past it.
    const int before = frame.device->live;
    DestroyRenderSurface(surface);
    EXPECT_EQ(before - 1, frame.device->live);
    // The extension string starts with a space, so the first name runs from index 1 to the next
    // space. For " GL_A GL_B" that space is at 5, and substr(1, 4) gives GL_A.
    EXPECT_TRUE(IsGLESExtensionSupported(GetGLExtensionString(api).substr(1, GetGLExtensionString(api).find(' ', 1) - 1).c_str()));
    SetRealGfxDevice(nullptr);
    EXPECT_TRUE(CheckGLError(api, "bridge", "", __LINE__));
}

// Reads a colour surface's texture through a framebuffer of its own.
std::vector<uint8_t> ReadSurface(GfxDeviceGLES& device, RenderSurfaceBase* surface, int width, int height)
{
    GLInterfaceGLES& api = device.GetInterface();
    // The read binding is saved and restored, so a check made in the middle of a frame does not
    // change what the device reads from afterwards.
    const GLContextObjectGLES read = api.GetFramebufferBinding(1);
    const GLContextObjectGLES framebuffer =
        device.GetFramebufferCache().GetColorOnlyFramebuffer(static_cast<RenderSurfaceGLES*>(surface));
    api.BindFramebuffer(1, framebuffer.name, framebuffer.context);
    std::vector<uint8_t> pixels((size_t)width * height * 4, 0);
    api.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    api.BindFramebuffer(1, read.name, read.context);
    return pixels;
}

TEST(GfxDeviceGLES, GrabCopiesTheCurrentTargetIntoATexture)
{
    REQUIRE_TEST_GL_CONTEXT();
    struct Case
    {
        int samples;
        int sourceFormat; // 0: the back buffer
        int x, y, width, height;
    };
    // Whole and partial grabs of a multisampled back buffer; a float target
    // grabbed into an 8-bit texture (no framebuffer copy can convert it).
    const Case cases[] = {{4, 0, 0, 0, 24, 16}, {4, 0, 4, 4, 8, 8}, {1, 0, 2, 2, 8, 8}, {1, 48, 0, 0, 24, 16}};
    for (const Case& c : cases)
    {
        DeviceWithShellSurface frame(2, 3, 24, 16, 24, 16, c.samples);
        GfxDeviceGLES& device = *frame.device;
        // Not every context can render to the float format. Such a case is left out, and frame
        // cleans up after itself on the way.
        if (c.sourceFormat != 0 && (GetGraphicsCaps()->formatCaps[c.sourceFormat] & kFormatUsageRender) == 0)
            continue;
        RenderSurfaceBase* floatTarget = nullptr;
        device.BeginFrame();
        if (c.sourceFormat != 0)
        {
            floatTarget = device.CreateRenderColorSurface(device.CreateTextureID(), 24, 16, 1, 1, 2, c.sourceFormat, 0);
            RenderTargetSetup setup;
            InitRenderTargetSetup(setup, floatTarget, nullptr);
            device.SetRenderTargets(setup);
        }
        const float magenta[4] = {1, 0, 1, 1};
        device.Clear(kGfxClearColor, magenta, 1.0f, 0);
        // The destination has the size of the grab and not of the source, so a partial grab must
        // fill it completely: the 8 x 8 case expects 64 magenta pixels.
        RenderSurfaceBase* grabbed = device.CreateRenderColorSurface(device.CreateTextureID(), c.width, c.height, 1, 1, 2, 8, 0);
        device.GrabIntoRenderTexture(grabbed, nullptr, c.x, c.y, c.width, c.height);
        EXPECT_TRUE(CheckGLError(device.GetInterface(), "grab", "", __LINE__)) << c.samples << " " << c.x;
        EXPECT_EQ(c.width * c.height, CountPixels(ReadSurface(device, grabbed, c.width, c.height), 255, 0, 255))
            << c.samples << " " << c.x << " " << c.sourceFormat;
        device.DestroyRenderSurface(grabbed);
        // The float target is still the active one here; destroying it sends the device back to
        // its back buffer before the frame ends.
        if (floatTarget != nullptr)
            device.DestroyRenderSurface(floatTarget);
        device.EndFrame();
    }
}

TEST_F(GfxDeviceGLESFrameTest, CopyProgramDrawRegionCopiesAndRestoresViewportAndScissor)
{
    GfxDeviceGLES& device = *Frame().device;
    GLInterfaceGLES& api = device.GetInterface();
    // A 2 x 2 texture, left column red, right column green.
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255};
    const TextureID texture = device.CreateTextureID();
    device.UploadTexture2D(texture, 2, texels, sizeof(texels), 2, 2, 8, 1, 0, 0);
    device.BeginFrame();
    const float black[4] = {0, 0, 0, 1};
    device.Clear(kGfxClearColor, black, 1.0f, 0);
    device.SetViewport(RectInt(0, 0, 16, 16));
    // This scissor covers 3 x 4 pixels. If the draw respected it, 12 pixels would turn green
    // instead of 8 * 16 = 128, so the copy must switch it off and then restore it.
    device.SetScissorRect(RectInt(1, 2, 3, 4));
    // The right column of the texture into the left half of the target.
    device.GetFramebufferCache().GetCopyProgram().DrawRegion(device, api, 2, 2, (uint32_t)texture.m_ID, 1, 0, 1, 2, 0,
                                                             0, 8, 16);
    EXPECT_TRUE(device.IsScissorEnabled());
    EXPECT_TRUE(device.GetScissorRect() == RectInt(1, 2, 3, 4));
    EXPECT_TRUE(device.GetViewport() == RectInt(0, 0, 16, 16));
    std::vector<uint8_t> pixels(16 * 16 * 4, 0);
    device.ReadPixels(0, 0, 16, 16, pixels.data());
    EXPECT_EQ(8 * 16, CountPixels(pixels, 0, 255, 0));
    // The other half stays black, which shows that the draw kept to its 8 x 16 destination.
    EXPECT_EQ(8 * 16, CountPixels(pixels, 0, 0, 0));
    device.EndFrame();
    device.DeleteTexture(texture);
    EXPECT_TRUE(CheckGLError(api, "draw region", "", __LINE__));
}

// The copy program binds through the device, so the device's own records of
// unit 0 (its texture and sampler object) stay true after a copy.
TEST(GfxDeviceGLES, CopyProgramDrawKeepsTheDeviceSamplerRecordsTrue)
{
    REQUIRE_TEST_GL_CONTEXT();
    DeviceWithShellSurface frame(3, 3, 16, 16, 16, 16, 1);
    GfxDeviceGLES& device = *frame.device;
    GLInterfaceGLES& api = device.GetInterface();
    // The test compares sampler object bindings, so it means nothing on a context without them.
    if ((GetGraphicsCaps()->featureFlags & kGfxFeatureCompute) == 0 || !GetGraphicsCaps()->gles.hasSamplerObjects)
        GTEST_SKIP() << "no sampler objects on this context";
    const uint8_t texels[4] = {0, 255, 0, 255};
    const TextureID texture = device.CreateTextureID();
    device.UploadTexture2D(texture, 2, texels, sizeof(texels), 1, 1, 8, 1, 0, 0);
    const uint32_t name = FindTextureGLES((uint32_t)texture.m_ID)->name;
    // Key 5: bilinear, clamped in U.
    const uint32_t key = 5;
    device.SetTextureGLES(0, name, GL_TEXTURE_2D, key);
    // The name GL has bound for this key is kept, to be compared after the copy.
    const GLint keyed = api.GetInteger(GL_SAMPLER_BINDING);
    ASSERT_NE(0, keyed);

    device.BeginFrame();
    // DrawFull is called directly, so the render pass that BeginFrame left pending is applied
    // first and the draw has its target bound.
    device.GetFramebufferCache().ApplyPendingRenderPass();
    CopyProgramGLES& program = device.GetFramebufferCache().GetCopyProgram();
    program.DrawFull(device, api, (uint32_t)texture.m_ID);
    // The copy leaves no sampler object on the unit, and the device must know that. If its record
    // still named the old one, the next call with the same key would be skipped as redundant and
    // the binding would stay 0.
    EXPECT_EQ(0, api.GetInteger(GL_SAMPLER_BINDING));
    device.SetTextureGLES(0, name, GL_TEXTURE_2D, key);
    EXPECT_EQ(keyed, api.GetInteger(GL_SAMPLER_BINDING));
    device.EndFrame();
    device.DeleteTexture(texture);
    EXPECT_TRUE(CheckGLError(api, "copy sampler", "", __LINE__));
}

TEST_F(GfxDeviceGLESFrameTest, FramebuffersTakeTheLabelTheirAttachmentsShare)
{
    GfxDeviceGLES& device = *Frame().device;
    GLInterfaceGLES& api = device.GetInterface();
    // ES 3.2 drivers export the core names that ES levels do not load.
    if (api.glObjectLabel == nullptr)
        api.glObjectLabel = (PFNGLOBJECTLABELPROC)LookupGLEntryPoint("glObjectLabel");
    if (api.glGetObjectLabel == nullptr)
        api.glGetObjectLabel = (PFNGLGETOBJECTLABELPROC)LookupGLEntryPoint("glGetObjectLabel");
    if (api.glObjectLabel == nullptr || api.glGetObjectLabel == nullptr)
        GTEST_SKIP() << "no object labels on this context";
    // Texture, renderbuffer and framebuffer labels use the same GL types
    // either way; the core entry points stand in for the extension here.
    const uint8_t khr = GetGraphicsCaps()->gles.hasDebugKHR;
    GetGraphicsCaps()->gles.hasDebugLabel = 1;
    GetGraphicsCaps()->gles.hasDebugKHR = 1;
    struct Case
    {
        const char* colorLabel;
        const char* depthLabel;
        const char* expected;
    };
    const Case cases[] = {{"shadow", "shadow", "shadow"}, {"left", "right", ""}};
    for (const Case& c : cases)
    {
        RenderSurfaceBase* color = device.CreateRenderColorSurface(device.CreateTextureID(), 8, 8, 1, 1, 2, 8, 0);
        // An empty TextureID gives a depth surface backed by a renderbuffer, so the two
        // attachments carry labels of different object types.
        RenderSurfaceBase* depth = device.CreateRenderDepthSurface(TextureID(), 8, 8, 1, 1, 2, 1, 0);
        api.SetObjectLabel(kGLObjectLabelTexture, FindTextureGLES((uint32_t)color->textureID.m_ID)->name, c.colorLabel);
        // For such a depth surface the renderbuffer name is found in colorRenderbuffer, despite
        // the field's name.
        api.SetObjectLabel(kGLObjectLabelRenderbuffer, static_cast<RenderSurfaceGLES*>(depth)->colorRenderbuffer,
                           c.depthLabel);
        RenderTargetSetup setup;
        InitRenderTargetSetup(setup, color, depth);
        // The attachments are labelled before this call because the framebuffer takes its label
        // when it is made. Fresh surfaces in each case keep the cache from answering with an
        // earlier framebuffer.
        const GLContextObjectGLES framebuffer = device.GetFramebufferCache().GetOrCreateFramebuffer(setup);
        char label[128] = {};
        int length = 0;
        api.GetObjectLabel(kGLObjectLabelFramebuffer, framebuffer.name, sizeof(label), &length, label);
        EXPECT_STREQ(c.expected, label);
        device.DestroyRenderSurface(color);
        device.DestroyRenderSurface(depth);
    }
    GetGraphicsCaps()->gles.hasDebugLabel = 0;
    GetGraphicsCaps()->gles.hasDebugKHR = khr;
    EXPECT_TRUE(CheckGLError(api, "labels", "", __LINE__));
}

// Two separate answers: whether the shell can tell at all, which is the return value, and whether
// the context was lost, which goes out through the reference.
bool s_ShellKnows = true;
bool s_ContextLost = false;
bool CheckLost(bool& lost)
{
    lost = s_ContextLost;
    return s_ShellKnows;
}

TEST_F(GfxDeviceGLESFrameTest, ContextLossRecoveryFollowsTheShell)
{
    GfxDeviceGLES& device = *Frame().device;
    ShellHooksGLES hooks;
    hooks.checkContextLost = CheckLost;
    SetShellHooksGLES(hooks);
    BufferPoolGLES& pool = GetBufferPoolGLES();
    // Acquiring and releasing at once leaves one free buffer in the pool. Whether it is still
    // there tells if the recovery dropped the GL objects.
    pool.Release(pool.Acquire(256, kDataBufferUniform, false));
    ASSERT_EQ(1u, pool.GetFreeCount(kDataBufferUniform));

    struct Case
    {
        bool knows, lost, result;
        size_t freeAfter;
    };
    // A shell that cannot tell makes the call fail and the pool is kept, even with lost set. A
    // known but intact context succeeds and keeps it, and a lost one succeeds and empties it. The
    // lost case comes last because the others need the buffer.
    const Case cases[] = {{false, true, false, 1}, {true, false, true, 1}, {true, true, true, 0}};
    for (const Case& c : cases)
    {
        s_ShellKnows = c.knows;
        s_ContextLost = c.lost;
        ConsoleOutputCapture quiet;
        EXPECT_EQ(c.result, device.HandleInvalidState());
        EXPECT_EQ(c.freeAfter, GetBufferPoolGLES().GetFreeCount(kDataBufferUniform));
    }
    SetShellHooksGLES(ShellHooksGLES());
    // The device keeps rendering after a recovery.
    const float red[4] = {1, 0, 0, 1};
    Frame().RenderClearedFrame(red);
    EXPECT_EQ(16 * 16, CountPixels(Frame().DisplayPixels(), 255, 0, 0));
}

// Reads by GL name through a temporary framebuffer, for textures that have no render surface. The
// texture must be a 2D one and level 0 is read, so width and height are those of level 0.
std::vector<uint8_t> ReadTexture(GLInterfaceGLES& api, uint32_t name, int width, int height)
{
    GLuint framebuffer = 0;
    api.glGenFramebuffers(1, &framebuffer);
    const GLContextObjectGLES read = api.GetFramebufferBinding(1);
    api.BindFramebuffer(1, framebuffer, api.GetCurrentContext());
    api.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
    std::vector<uint8_t> pixels((size_t)width * height * 4, 0);
    api.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // The earlier read framebuffer is bound again before the temporary one is deleted, so the
    // interface's record does not name a deleted object.
    api.BindFramebuffer(1, read.name, read.context);
    api.glDeleteFramebuffers(1, &framebuffer);
    return pixels;
}

TEST_F(GfxDeviceGLESFrameTest, TextureCopiesAndNames)
{
    GfxDeviceGLES& device = *Frame().device;
    GLInterfaceGLES& api = device.GetInterface();
    const uint8_t texels[16] = {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 100, 110, 120, 255};
    const TextureID source = device.CreateTextureID(), destination = device.CreateTextureID();
    device.UploadTexture2D(source, 2, texels, sizeof(texels), 2, 2, 8, 1, 0, 0);
    // A null source gives the destination its storage without texels, so matching bytes later can
    // come from the copy alone.
    device.UploadTexture2D(destination, 2, nullptr, 0, 2, 2, 8, 1, 0, 0);
    if (GetGraphicsCaps()->copyTextureSupport != 0)
    {
        device.CopyTexture(source, destination);
        EXPECT_EQ(std::vector<uint8_t>(texels, texels + 16),
                  ReadTexture(api, FindTextureGLES((uint32_t)destination.m_ID)->name, 2, 2));
    }
    // A texture too small for its mip chain is refused, not read past.
    ConsoleOutputCapture console;
    // Four texels of 4 bytes need 16 bytes and 8 are offered, so the upload must stop with one
    // warning.
    device.UploadTexture2D(destination, 2, texels, 8, 2, 2, 8, 1, 0, 0);
    EXPECT_EQ(1, console.Count("is smaller than its 1 layer(s) of 1 mip(s) of 2x2; upload skipped"));
    device.DeleteTexture(source);
    device.DeleteTexture(destination);
    EXPECT_EQ(nullptr, FindTextureGLES((uint32_t)source.m_ID));
    EXPECT_TRUE(CheckGLError(api, "texture copies", "", __LINE__));
}

TEST_F(GfxDeviceGLESFrameTest, FramebufferKeysAndMipLevelRendering)
{
    GfxDeviceGLES& device = *Frame().device;
    GLInterfaceGLES& api = device.GetInterface();
    FramebufferCacheGLES& cache = device.GetFramebufferCache();

    // A colour surface without a buffer of its own counts as no colour.
    SurfaceDescGLES desc = {16, 16, 1, 1, 0, 0};
    RenderSurfaceGLES* bufferless = CreateOrResetRenderSurface(device, nullptr, true, desc);
    RenderSurfaceBase* depth = device.CreateRenderDepthSurface(TextureID(), 16, 16, 1, 1, 2, 1, 0);
    RenderTargetSetup setup;
    InitRenderTargetSetup(setup, bufferless, depth);
    EXPECT_EQ(0u, MakeFramebufferKeyGLES(setup).colorCount);
    const GLContextObjectGLES framebuffer = cache.GetOrCreateFramebuffer(setup);
    api.BindFramebuffer(0, framebuffer.name, framebuffer.context);
    // Starting at -1 makes a query that wrote nothing differ from GL_NONE, which is 0.
    GLint drawBuffer = -1;
    api.glGetIntegerv(GL_DRAW_BUFFER0, &drawBuffer);
    EXPECT_EQ(GL_NONE, drawBuffer);
    // With no colour buffer to draw to, the framebuffer has to be complete on its depth attachment
    // alone.
    EXPECT_EQ((GLenum)GL_FRAMEBUFFER_COMPLETE, api.glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER));

    // Mip level 2 where levels other than 0 cannot be rendered to.
    GetGraphicsCaps()->gles.hasRenderToMipLevels = 0;
    RenderSurfaceBase* mipped = device.CreateRenderColorSurface(device.CreateTextureID(), 16, 16, 1, 1, 2, 8,
                                                                kSurfaceFlagMipmaps);
    // With a depth texture (and its stencil) beside it the warning is still
    // one per framebuffer made.
    RenderSurfaceBase* depthTexture = device.CreateRenderDepthSurface(device.CreateTextureID(), 16, 16, 1, 1, 2, 2, 0);
    RenderTargetSetup level2;
    InitRenderTargetSetup(level2, mipped, depthTexture);
    // Level 2 of a 16 x 16 surface is 4 x 4.
    level2.mipLevel = 2;
    {
        ConsoleOutputCapture console;
        cache.GetOrCreateFramebuffer(level2);
        // The second lookup finds the framebuffer in the cache. The warning belongs to making one,
        // so the count stays at 1.
        cache.GetOrCreateFramebuffer(level2);
        EXPECT_EQ(1, console.Count("Warning: Rendering to mipmap levels other than zero is not supported on this device"));
    }
    GetGraphicsCaps()->gles.hasRenderToMipLevels = 1;
    device.DestroyRenderSurface(depthTexture);
    device.DestroyRenderSurface(mipped);
    device.DestroyRenderSurface(depth);
    DestroyRenderSurface(device, bufferless);
    EXPECT_TRUE(CheckGLError(api, "keys", "", __LINE__));
}

// Counts the clears of the stencil buffer that reach GL.
int s_StencilClears = 0;
PFNGLCLEARPROC s_RealClear = nullptr;
// Unlike the flush counters this one forwards, because the tests that follow the clear need GL to
// carry it out. A clear of depth alone passes through uncounted.
void GL_APIENTRY CountStencilClear(GLbitfield mask)
{
    if (mask & GL_STENCIL_BUFFER_BIT)
        ++s_StencilClears;
    s_RealClear(mask);
}

// A stencil clear to the value a whole clear left, with nothing that may
// have written the stencil buffer since, is left out; anything that may
// have changed it keeps the next clear.
TEST_F(GfxDeviceGLESFrameTest, AStencilClearIsLeftOutOnlyWhileTheBufferIsKnownToHoldItsValue)
{
    DeviceWithShellSurface& frame = Frame();
    CountingDeviceGLES& device = *frame.device;
    GLInterfaceGLES& api = device.GetInterface();
    // Saved before the replacement goes in, since the counting function calls through this
    // pointer.
    s_RealClear = api.glClear;
    api.glClear = CountStencilClear;
    enum Between
    {
        kNothing,
        kStencilDraw,       // a draw with the stencil test on
        kDiscard,           // the shell discards the depth and stencil buffer
        kOtherFramebuffer,  // the second clear goes to another framebuffer
        kDeletedBuffer,     // a renderbuffer is deleted
    };
    struct Case
    {
        const char* name;
        RectInt scissor;  // of the first clear, through the device; empty: none
        Between between;
        uint32_t secondFlags;
        int secondValue;
        int expectedStencilClears;
    };
    const RectInt none = {0, 0, 0, 0};
    // The count is of stencil bits reaching GL, not of clears: in the case with depth the clear is
    // still issued but without its stencil bit, so it gives 0. A scissor of 16 x 16 covers the
    // target and counts as a whole clear, while 8 x 16 leaves half unknown and the next clear must
    // go through.
    const Case cases[] = {
        {"again", none, kNothing, GL_STENCIL_BUFFER_BIT, 0, 0},
        {"again with depth", none, kNothing, GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, 0, 0},
        {"another value", none, kNothing, GL_STENCIL_BUFFER_BIT, 1, 1},
        {"after a stencil draw", none, kStencilDraw, GL_STENCIL_BUFFER_BIT, 0, 1},
        {"after a discard", none, kDiscard, GL_STENCIL_BUFFER_BIT, 0, 1},
        {"other framebuffer", none, kOtherFramebuffer, GL_STENCIL_BUFFER_BIT, 0, 1},
        {"after a deletion", none, kDeletedBuffer, GL_STENCIL_BUFFER_BIT, 0, 1},
        {"first scissored to the target", {0, 0, 16, 16}, kNothing, GL_STENCIL_BUFFER_BIT, 0, 0},
        {"first scissored to a part", {0, 0, 8, 16}, kNothing, GL_STENCIL_BUFFER_BIT, 0, 1},
    };
    const float black[4] = {0, 0, 0, 0};
    const uint64_t context = api.GetCurrentContext();
    for (const Case& c : cases)
    {
        device.BeginFrame();
        // The previous case may have left a known value for this same framebuffer, so each case
        // starts from an unknown one.
        api.ForgetClearedStencil();
        if (c.scissor.width > 0)
            device.SetScissorRect(c.scissor);
        device.Clear(kGfxClearStencil, black, 1.0f, 0);
        // The scissor applies to the first clear alone; the second has to cover the whole buffer
        // for the comparison to hold.
        device.DisableScissor();
        const GLContextObjectGLES target = api.GetFramebufferBinding(0);
        // Name 0 means that no second framebuffer was made, and the cleanup below tests for it.
        GLContextObjectGLES other = {0, context};
        switch (c.between)
        {
            case kStencilDraw:
                // What matters is that a draw is issued with the stencil test on. No program or
                // vertex data is set up for it here, so errors it may raise are drained, to keep
                // them out of the final check.
                api.Enable(kGLEnableStencilTest);
                api.DrawArrays(0, 0, 3, 1);
                api.Disable(kGLEnableStencilTest);
                while (api.glGetError() != GL_NO_ERROR)
                {
                }
                break;
            case kDiscard:
                DiscardShellSurfaceGLES(device, frame.shell);
                break;
            case kOtherFramebuffer:
                other = api.CreateFramebuffer();
                api.BindFramebuffer(0, other.name, other.context);
                break;
            case kDeletedBuffer:
            {
                uint32_t renderbuffer = 0;
                // This renderbuffer is attached to nothing, yet deleting it makes the known value
                // count as lost, so the next clear goes through.
                api.glGenRenderbuffers(1, &renderbuffer);
                api.DeleteRenderbuffer(renderbuffer);
                break;
            }
            case kNothing:
                break;
        }
        // Reset after the first clear and the step between, so the count covers the second clear
        // alone.
        s_StencilClears = 0;
        api.Clear(c.secondFlags, black, false, c.secondValue, 1.0f);
        EXPECT_EQ(c.expectedStencilClears, s_StencilClears) << c.name;
        if (other.name != 0)
        {
            // An empty framebuffer refuses the clear that reached it.
            while (api.glGetError() != GL_NO_ERROR)
            {
            }
            // The device's own target is bound again before the extra framebuffer is deleted, and
            // EndFrame then works on the target it started with.
            api.BindFramebuffer(0, target.name, target.context);
            api.DeleteFramebuffer(other, target);
        }
        device.EndFrame();
    }
    // The fixture still uses this interface when it releases the frame, so the real entry point
    // goes back in before the test ends.
    api.glClear = s_RealClear;
    EXPECT_TRUE(CheckGLError(api, "stencil clears", "", __LINE__));
}
} // namespace

}  // namespace gfx_device_gles_tests
