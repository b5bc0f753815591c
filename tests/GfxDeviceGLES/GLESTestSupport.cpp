/*
 * Implements the shared fixtures of the GLES backend tests. Console output is captured by a static
 * hook that reaches the live ConsoleOutputCapture through one file-level pointer, so captures are
 * meant to live one at a time. The quiet start-up helpers hold such a capture just for the
 * duration of the initialisation. The ES 3 context is kept for the whole process, and
 * ScopedES2Context hands control back to it when it ends.
 */
#include "tests/GfxDeviceGLES/GLESTestSupport.h"

#include <cstdio>

#include "Platform/EGL/HeadlessGLContext.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLESDefines.h"
#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

namespace
{
ConsoleOutputCapture* s_Capture = nullptr;
}

HeadlessGLContext* AcquireTestGLContext()
{
    // Created on the first call only, so a failed creation is remembered as null; making it
    // current is repeated on every call.
    static HeadlessGLContext* context = CreateHeadlessGLContext(3);
    if (context != nullptr && !MakeHeadlessGLContextCurrent(context))
        return nullptr;
    return context;
}

ConsoleOutputCapture::ConsoleOutputCapture()
    : m_Previous(GetConsoleHook())
{
    // Set before the hook is installed, so the hook finds its object from the first line.
    s_Capture = this;
    SetConsoleHook(&ConsoleOutputCapture::Hook);
}

ConsoleOutputCapture::~ConsoleOutputCapture()
{
    SetConsoleHook(m_Previous);
    s_Capture = nullptr;
}

int ConsoleOutputCapture::Count(const std::string& needle) const
{
    int count = 0;
    for (const std::string& line : m_Lines)
        if (line.find(needle) != std::string::npos)
            ++count;
    return count;
}

bool ConsoleOutputCapture::Hook(int, const char* format, va_list args)
{
    char buffer[4096];
    // Longer messages are cut to 4095 characters, and Count cannot find text beyond that.
    vsnprintf(buffer, sizeof(buffer), format, args);
    if (s_Capture != nullptr)
        s_Capture->m_Lines.push_back(buffer);
    return false;
}

void InitQuietInterfaceGLES(GLInterfaceGLES& api, GraphicsCaps& caps)
{
    ConsoleOutputCapture quiet;
    int level = kGLContextLevelES30;
    api.InitForDevice(caps, level);
}

GfxDeviceGLES* MakeQuietDeviceGLES(int level)
{
    ConsoleOutputCapture quiet;
    GfxDeviceGLES* device = VELMO_NEW(GfxDeviceGLES, kMemGfxDevice, kMemGfxDevice);
    device->Init(level);
    return device;
}

ScopedES2Context::ScopedES2Context() : m_Context(CreateHeadlessGLContext(2)) {}

ScopedES2Context::~ScopedES2Context()
{
    if (m_Context == nullptr)
        return;
    DestroyHeadlessGLContext(m_Context);
    // Makes the shared ES 3 context current again for the tests that follow.
    AcquireTestGLContext();
}

bool ScopedES2Context::MakeCurrent() { return MakeHeadlessGLContextCurrent(m_Context); }

std::vector<uint8_t> ReadTexturePixelsGLES(GLInterfaceGLES& api, uint32_t name, int width, int height, int level)
{
    // The entry point can be null, in which case the barrier is skipped.
    if (api.glMemoryBarrier != nullptr)
        api.glMemoryBarrier(GL_FRAMEBUFFER_BARRIER_BIT);
    GLuint framebuffer = 0;
    api.glGenFramebuffers(1, &framebuffer);
    // Saved with its owning context and restored below, so the caller's read binding survives.
    const GLContextObjectGLES read = api.GetFramebufferBinding(1);
    api.BindFramebuffer(1, framebuffer, api.GetCurrentContext());
    api.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, level);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0);
    api.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    api.BindFramebuffer(1, read.name, read.context);
    api.glDeleteFramebuffers(1, &framebuffer);
    return pixels;
}
