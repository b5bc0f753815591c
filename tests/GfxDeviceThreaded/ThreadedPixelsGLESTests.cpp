// The OpenGL ES device headless, driven directly, through the client in
// pass-through and through the client with its worker thread (which owns
// the context): the pixels read back must be the same bytes.

#include <gtest/gtest.h>

#include <cstdarg>
#include <functional>
#include <vector>

#include "Platform/EGL/HeadlessGLContext.h"
#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
HeadlessGLContext* TestContext()
{
    static HeadlessGLContext* context = CreateHeadlessGLContext(3);
    return context;
}

void MakeTestContextCurrent() { MakeHeadlessGLContextCurrent(TestContext()); }
void ReleaseTestContext() { ClearCurrentGLContext(); }

bool Quiet(int, const char*, va_list) { return true; }

enum Mode
{
    kDirect,
    kPassThrough,
    kThreaded
};

// The device of a mode over a fresh OpenGL ES device; the context moves
// between threads through the shell hooks, as in the player.
class GLESRig
{
public:
    explicit GLESRig(Mode mode) : m_PreviousHooks(GetShellHooksGLES())
    {
        ShellHooksGLES hooks = m_PreviousHooks;
        hooks.makeContextCurrent = &MakeTestContextCurrent;
        hooks.releaseContext = &ReleaseTestContext;
        SetShellHooksGLES(hooks);
        MakeTestContextCurrent();
        const ConsoleHook previous = GetConsoleHook();
        SetConsoleHook(&Quiet);
        m_Backend = VELMO_NEW(GfxDeviceGLES, kMemGfxDevice, kMemGfxDevice);
        m_Backend->Init(kGLContextLevelES30);
        SetConsoleHook(previous);
        if (mode == kDirect)
        {
            device = m_Backend;
            SetRealGfxDevice(m_Backend);
        }
        else
        {
            m_Client = CreateGfxDeviceClientWithBackend(m_Backend, mode == kThreaded);
            device = m_Client;
        }
        SetGfxDevice(device);
    }
    ~GLESRig()
    {
        SetGfxDevice(nullptr);
        if (m_Client != nullptr)
            VELMO_DELETE(m_Client, kMemGfxDevice);
        else
        {
            VELMO_DELETE(m_Backend, kMemGfxDevice);
            SetRealGfxDevice(nullptr);
        }
        SetShellHooksGLES(m_PreviousHooks);
        MakeTestContextCurrent();
    }

    GfxDevice* device = nullptr;

private:
    ShellHooksGLES m_PreviousHooks;
    GfxDeviceGLES* m_Backend = nullptr;
    GfxDeviceClient* m_Client = nullptr;
};

const int kSize = 16;

struct PixelScript
{
    const char* name;
    std::function<void(GfxDevice&)> run;
};

void ClearTo(GfxDevice& d, float r, float g, float b)
{
    const float color[4] = {r, g, b, 1.0f};
    d.Clear(kGfxClearAll, color, 1.0f, 0);
}

const PixelScript kPixelScripts[] = {
    {"scissored clears",
     [](GfxDevice& d) {
         ClearTo(d, 0, 0, 0);
         d.SetScissorRect(RectInt(4, 2, 8, 6));
         ClearTo(d, 1, 0, 0);
         d.SetScissorRect(RectInt(0, 12, 3, 3));
         ClearTo(d, 0, 0.5f, 1);
         d.DisableScissor();
     }},
    {"viewports and a second target",
     [](GfxDevice& d) {
         ClearTo(d, 0.25f, 0.25f, 0.25f);
         RenderSurfaceBase* color = d.CreateRenderColorSurface(d.CreateTextureID(), kSize, kSize, 1, 1, 2, 8, 0);
         RenderTargetSetup other;
         InitRenderTargetSetup(other, color, nullptr);
         d.SetRenderTargets(other);
         ClearTo(d, 0, 1, 0);
         d.DestroyRenderSurface(color);
         RenderSurfaceBase* active = d.GetActiveRenderColorSurface(0);
         (void)active;
     }},
};

class ThreadedPixels : public ::testing::TestWithParam<PixelScript>
{
};

TEST_P(ThreadedPixels, EveryModeReadsBackTheSameBytes)
{
    if (TestContext() == nullptr)
        GTEST_SKIP() << "no OpenGL ES 3 context can be created on this machine";
    std::vector<uint8_t> pixels[3];
    for (int mode = kDirect; mode <= kThreaded; ++mode)
    {
        GLESRig rig(static_cast<Mode>(mode));
        GfxDevice& d = *rig.device;
        RenderSurfaceBase* color = d.CreateRenderColorSurface(d.CreateTextureID(), kSize, kSize, 1, 1, 2, 8, 0);
        RenderSurfaceBase* depth = d.CreateRenderDepthSurface(TextureID(), kSize, kSize, 1, 1, 2, 2, 0);
        RenderTargetSetup setup;
        InitRenderTargetSetup(setup, color, depth);
        d.SetRenderTargets(setup);
        d.SetViewport(RectInt(0, 0, kSize, kSize));
        d.BeginFrame();
        GetParam().run(d);
        d.SetRenderTargets(setup);
        pixels[mode].assign(kSize * kSize * 4, 0x55);
        ASSERT_TRUE(d.ReadPixels(0, 0, kSize, kSize, pixels[mode].data())) << mode;
        d.EndFrame();
        d.DestroyRenderSurface(color);
        d.DestroyRenderSurface(depth);
        d.FinishRendering();
    }
    EXPECT_EQ(pixels[kDirect], pixels[kPassThrough]);
    EXPECT_EQ(pixels[kDirect], pixels[kThreaded]);
}

INSTANTIATE_TEST_SUITE_P(GLES, ThreadedPixels, ::testing::ValuesIn(kPixelScripts),
                         [](const ::testing::TestParamInfo<PixelScript>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST(ThreadedPixels, ScissoredClearLandsWhereItShould)
{
    if (TestContext() == nullptr)
        GTEST_SKIP() << "no OpenGL ES 3 context can be created on this machine";
    GLESRig rig(kThreaded);
    GfxDevice& d = *rig.device;
    RenderSurfaceBase* color = d.CreateRenderColorSurface(d.CreateTextureID(), kSize, kSize, 1, 1, 2, 8, 0);
    RenderTargetSetup setup;
    InitRenderTargetSetup(setup, color, nullptr);
    d.SetRenderTargets(setup);
    d.SetViewport(RectInt(0, 0, kSize, kSize));
    ClearTo(d, 0, 0, 0);
    d.SetScissorRect(RectInt(4, 2, 8, 6));
    ClearTo(d, 1, 0, 0);
    d.DisableScissor();
    std::vector<uint8_t> pixels(kSize * kSize * 4, 0x55);
    ASSERT_TRUE(d.ReadPixels(0, 0, kSize, kSize, pixels.data()));
    const uint8_t* inside = &pixels[(4 * kSize + 6) * 4];
    const uint8_t* outside = &pixels[(12 * kSize + 1) * 4];
    EXPECT_EQ(255, inside[0]);
    EXPECT_EQ(0, inside[1]);
    EXPECT_EQ(0, outside[0]);
    EXPECT_EQ(255, outside[3]);
    d.DestroyRenderSurface(color);
}
} // namespace
