// A display surface presenting into a real window (an X server of the
// test's own): a frame of the window's size is held back at present and
// handed to the window once the driver has drawn it, while the next frame is
// drawn. Whenever the hand-over happens, the window is given every frame in
// order, each once, with the colours it was drawn in. The test stands in for
// the engine's rendering (a clear of the framebuffer it renders into).
#include "Classes/RenderingAPI.h"
#include "Classes/UI/VelmoView.h"
#include "Classes/Velmo/DisplayManager.h"
#include "Classes/Velmo/DisplaySurface.h"
#include "Platform/EGL/HeadlessGLContext.h"
#include "Platform/Shell/ShellRunLoop.h"
#include "Platform/Shell/ShellWindow.h"
#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"
#include "Runtime/GfxDevice/opengles/ShellSurfacesGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "tests/GfxDeviceGLES/CountingDeviceGLES.h"
#include "tests/Support/VirtualDisplay.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <vector>

// Named: the test files of a program may compile as one.
namespace WindowCopyTests
{
bool QuietConsole(int, const char*, va_list) { return true; }

const int kWidth = 64, kHeight = 48;

// Frame k's colour (blue, green, red as the window holds them).
uint32_t FrameColour(int k)
{
    return (uint32_t)(10 + k * 20) | (uint32_t)(200 - k * 10) << 8 | (uint32_t)(k * 7) << 16;
}

// Where a frame is drawn: into the shell's own framebuffer, or, as the
// engine's cameras may, through a framebuffer of the engine's cache over the
// same colour buffer (colour only, unlike the shell's).
enum Through
{
    kShellFramebuffer,
    kCacheFramebuffer
};

void Clear(VelmoDisplaySurfaceGLES* s, int k, Through through = kShellFramebuffer)
{
    ScopedEAGLContextSwitch scope(s->surfaceContext);
    if (through == kCacheFramebuffer)
    {
        GfxDeviceGLES* device = GetRealGfxDeviceGLES();
        const GLContextObjectGLES framebuffer = device->GetFramebufferCache().GetColorOnlyFramebuffer(s->gl.engineColorSurface);
        ASSERT_NE(ShellEngineFramebufferGLES(s->gl), framebuffer.name);
        device->GetInterface().BindFramebuffer(0, framebuffer.name, framebuffer.context);
    }
    else
        GLESBindFramebuffer(0, ShellEngineFramebufferGLES(s->gl));
    glViewport(0, 0, (int)s->renderWidth, (int)s->renderHeight);
    const uint32_t c = FrameColour(k);
    glClearColor((float)((c >> 16) & 255) / 255.0f, (float)((c >> 8) & 255) / 255.0f, (float)(c & 255) / 255.0f, 1.0f);
    glClear(through == kCacheFramebuffer ? GL_COLOR_BUFFER_BIT : GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// When a frame's hand-over is looked at: not before the next present, once
// the driver is known to be done with it, or at once (drawn or not).
enum Look
{
    kAtNextPresent,
    kOnceDrawn,
    kAtOnce
};

struct Case
{
    int samples;
    const char* name;
};

class WindowCopy : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        if (access(kXvfbPath, X_OK) != 0)
            GTEST_SKIP() << "no Xvfb to open a window on (scripts/setup installs it)";
        ASSERT_TRUE(m_Display.Start());
        setenv("DISPLAY", m_Display.Name().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        m_Window = ShellWindow::Create(ShellWindowSettings{"copy", kWidth, kHeight, false}, m_RunLoop);
        ASSERT_NE(nullptr, m_Window);
        ASSERT_EQ(kShellModeWindowed, m_Window->GetMode());
        m_Window->PumpEvents();
        m_Window->SetPixelPresentObserver([this](const uint8_t* pixels, int stride, int width, int height) {
            Shown(pixels, stride, width, height);
        });
        m_View = new VelmoView(kWidth, kHeight, 1.0, m_Window);
        const int codes[] = {apiOpenGLES3};
        ASSERT_EQ(apiOpenGLES3, Shell::SelectRenderingAPI(codes, 1));
        m_Connection = new DisplayConnection(&m_Screen);
        m_Connection->CreateWithWindow(m_Window, m_View);
        m_Connection->InitRendering();
        Shell::SetCurrentEAGLContext(m_Connection->surfaceGLES()->surfaceContext);
        const ConsoleHook previous = GetConsoleHook();
        SetConsoleHook(QuietConsole);
        m_Device = new CountingDeviceGLES();
        m_Device->Init(2);
        SetConsoleHook(previous);
        SetRealGfxDevice(m_Device);
        InitRenderingGLES();
        m_Connection->RecreateSurface(RenderingSurfaceParams{GetParam().samples, -1, -1, 0, 0, 0, 0, 0});
    }
    void TearDown() override
    {
        delete m_Connection;
        if (m_Device != nullptr)
        {
            SetRealGfxDevice(nullptr);
            delete m_Device;
            Shell::SetCurrentEAGLContext(nullptr);
            Shell::ReleaseRenderingAPI();
        }
        delete m_View;
        delete m_Window;
        if (m_Window != nullptr)
            ShellWindow::ShutdownWindowSystem();
        unsetenv("DISPLAY");
    }

    // A frame given to the window: one colour all over, recorded once.
    void Shown(const uint8_t* pixels, int stride, int width, int height)
    {
        ASSERT_EQ(kWidth, width);
        ASSERT_EQ(kHeight, height);
        const uint32_t first = (uint32_t)pixels[0] | (uint32_t)pixels[1] << 8 | (uint32_t)pixels[2] << 16;
        int others = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const uint8_t* p = pixels + (size_t)y * stride + x * 4;
                others += ((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16) != first;
            }
        EXPECT_EQ(0, others) << "a frame of mixed colours reached the window";
        m_Shown.push_back(first);
    }

    // Each frame is drawn and presented, the next one is drawn over the
    // same buffers, and only then is the hand-over looked at, in turns.
    void PlayFrames(Through through);

    VirtualDisplay m_Display;
    ShellRunLoop m_RunLoop;
    ShellWindow* m_Window = nullptr;
    VelmoView* m_View = nullptr;
    ShellScreen m_Screen = {kWidth, kHeight, 1.0};
    DisplayConnection* m_Connection = nullptr;
    CountingDeviceGLES* m_Device = nullptr;
    std::vector<uint32_t> m_Shown;
};

void WindowCopy::PlayFrames(Through through)
{
    VelmoDisplaySurfaceGLES* s = m_Connection->surfaceGLES();
    ASSERT_NE(nullptr, s);
    ASSERT_EQ((uint32_t)kWidth, s->displayWidth);
    ASSERT_TRUE(m_View->PresentsToWindow());
    const Look looks[] = {kAtNextPresent, kOnceDrawn, kAtOnce, kOnceDrawn, kAtNextPresent, kAtNextPresent, kAtOnce};
    const int frames = (int)(sizeof(looks) / sizeof(looks[0]));
    std::vector<uint32_t> drawn;
    Clear(s, 0, through);
    for (int k = 0; k < frames; ++k)
    {
        m_Connection->Present();
        drawn.push_back(FrameColour(k));
        Clear(s, k + 1, through);
        if (looks[k] == kOnceDrawn)
        {
            {
                ScopedEAGLContextSwitch scope(s->surfaceContext);
                glFinish();
            }
            // From outside the surface's context, as a frame's start may
            // be: the switch into it rebinds its framebuffers.
            Shell::SetCurrentEAGLContext(nullptr);
            GLESFinishWindowCopy(s);
            Shell::SetCurrentEAGLContext(s->surfaceContext);
            EXPECT_EQ(drawn.size(), m_Shown.size()) << "frame " << k << ", drawn, was not handed over";
        }
        else if (looks[k] == kAtOnce)
            GLESFinishWindowCopy(s);
    }
    m_Connection->Present();
    drawn.push_back(FrameColour(frames));
    {
        ScopedEAGLContextSwitch scope(s->surfaceContext);
        glFinish();
    }
    GLESFinishWindowCopy(s);
    EXPECT_EQ(drawn, m_Shown);
}

TEST_P(WindowCopy, TheWindowIsGivenEveryFrameInOrderOnceWhileTheNextIsDrawn)
{
    PlayFrames(kShellFramebuffer);
}

// The engine's cameras reach the displayable buffer through framebuffers of
// their own as well: drawing through one hands the held frame over first,
// or the window would be given the next frame (without the overlay drawn
// over it at present) in its place.
TEST_P(WindowCopy, AFrameDrawnThroughAnotherFramebufferOverTheBufferHandsTheHeldOneOverFirst)
{
    if (GetParam().samples > 1)
        GTEST_SKIP() << "anti-aliased, the engine draws into its multisampled buffer; only the resolve writes the displayable one";
    PlayFrames(kCacheFramebuffer);
}

INSTANTIATE_TEST_SUITE_P(Surfaces, WindowCopy,
                         ::testing::Values(Case{0, "Direct"}, Case{4, "Multisampled"}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
} // namespace WindowCopyTests
