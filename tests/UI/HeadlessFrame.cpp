/*
 * Brings up a real OpenGL ES 3 device over an offscreen shell surface and turns what it draws into
 * bytes a test can inspect. Start must succeed before the rest is used; each frame then runs
 * Begin, the caller's drawing and ReadBack, which fills the pixel buffer that At and KeepIfFailed
 * read. Stop takes the device down again, while the GL context stays for the next Start.
 */
#include "tests/UI/HeadlessFrame.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "Platform/EGL/HeadlessGLContext.h"
#include "Platform/Image/PNGFile.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"
#include "tests/Support/LogCapture.h"

bool HeadlessFrame::Start(int w, int h)
{
    // Made once per process and shared by later Starts; a null result is kept too, so creation is
    // not tried again. Returning false here leaves device null, which Stop checks.
    static HeadlessGLContext* context = CreateHeadlessGLContext(3);
    if (context == nullptr || !MakeHeadlessGLContextCurrent(context))
        return false;
    width = w;
    height = h;
    LogCapture::KeepOffConsole();
    device = VELMO_NEW(GfxDeviceGLES, kMemGfxDevice, kMemGfxDevice);
    device->Init(kGLContextLevelES30);
    m_Shell = ShellSurfaceGLES();
    m_Shell.api = 3;
    m_Shell.renderWidth = m_Shell.displayWidth = w;
    m_Shell.renderHeight = m_Shell.displayHeight = h;
    m_Shell.sampleCount = 1;
    GLInterfaceGLES& api = device->GetInterface();
    InitShellRenderingGLES(api, m_Shell);
    BuildShellDisplayFramebufferGLES(api, m_Shell);
    BuildShellTargetFramebuffersGLES(api, m_Shell);
    BuildShellDepthBufferGLES(api, m_Shell);
    WrapShellEngineSurfacesGLES(*device, m_Shell);
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    GetScreenManager().SetScreenSize(w, h);
    return true;
}

void HeadlessFrame::Stop()
{
    if (device == nullptr)
        return;
    // Cached declarations belong to the device going away.
    ClearStaticMeshVertexFormats();
    GetMeshVertexFormatManager().Clear();
    // The global pointers are cleared first, but the device itself must outlive the surface
    // releases below, which go through it and its interface.
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    GLInterfaceGLES& api = device->GetInterface();
    ReleaseShellEngineSurfacesGLES(*device, m_Shell);
    ReleaseShellDisplayFramebufferGLES(api, m_Shell);
    ReleaseShellTargetFramebuffersGLES(api, m_Shell);
    ReleaseShellDepthBufferGLES(api, m_Shell);
    VELMO_DELETE(device, kMemGfxDevice);
    device = nullptr;
}

void HeadlessFrame::Begin(float r, float g, float b, float a)
{
    device->BeginFrame();
    const float color[4] = {r, g, b, a};
    device->SetViewport(RectInt(0, 0, width, height));
    // A scissor left on by the previous frame would confine the clear to its rectangle.
    device->DisableScissor();
    device->Clear(kGfxClearAll, color, 1.0f, 0);
}

void HeadlessFrame::ReadBack()
{
    // Zeroed first, so a failed read does not show the previous frame. The check is non-fatal, so
    // EndFrame still closes what Begin opened.
    pixels.assign(static_cast<size_t>(width) * height * 4, 0);
    EXPECT_TRUE(device->ReadPixels(0, 0, width, height, pixels.data()));
    device->EndFrame();
}

FramePixel HeadlessFrame::At(int x, int y) const
{
    // Four bytes a pixel, row 0 at the bottom: in a frame 64 wide, At(20, 15) starts at byte (15 *
    // 64 + 20) * 4 = 3920.
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
    return FramePixel{p[0], p[1], p[2], p[3]};
}

void HeadlessFrame::KeepIfFailed(const std::string& name) const
{
    if (!::testing::Test::HasFailure() || pixels.empty())
        return;
    // Beside the test program in the build tree, whatever folder it was
    // started from: a run from the checkout must not leave frames there.
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path folder = error ? std::filesystem::path(".") : program.parent_path();
    // Rows are read bottom up.
    WritePNGFile((folder / (name + ".png")).c_str(), pixels.data(), width, height, width * 4, true);
}
