/*
 * SetUp builds the GL context, the device and the shell surfaces in that order, and TearDown takes
 * the surfaces apart while the device still exists. A test then makes cameras, calls RenderFrame
 * and looks at the copied pixels through At or ExpectPixel. When no context can be made the test
 * is skipped and m_Device stays null, so derived fixtures must check it before using the device.
 */
#pragma once
// The camera fixture on the real OpenGL ES 3 device, headless: a 64x48
// engine surface, frames of the camera walk and pixels read back.

#include <cmath>
#include <vector>

#include "Platform/EGL/HeadlessGLContext.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/ShellSurfacesGLES.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"
#include "tests/Camera/CameraTestSupport.h"
#include "tests/Support/LogCapture.h"

const int kWidth = 64;
const int kHeight = 48;

struct Pixel
{
    int r, g, b;
};

class CameraRenderTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        // Static, so creation is tried once per process and the context is shared by the tests
        // that follow.
        static HeadlessGLContext* context = CreateHeadlessGLContext(3);
        if (context == nullptr || !MakeHeadlessGLContextCurrent(context))
            GTEST_SKIP() << "no OpenGL ES 3 context can be created on this machine";
        // The device's start-up report stays off the test output.
        LogCapture::KeepOffConsole();
        m_Device = VELMO_NEW(GfxDeviceGLES, kMemGfxDevice, kMemGfxDevice);
        m_Device->Init(kGLContextLevelES30);
        m_Shell.api = 3;
        // Render and display sizes are equal and there is one sample, so pixels are read back
        // without scaling or resolving.
        m_Shell.renderWidth = m_Shell.displayWidth = kWidth;
        m_Shell.renderHeight = m_Shell.displayHeight = kHeight;
        m_Shell.sampleCount = 1;
        GLInterfaceGLES& api = m_Device->GetInterface();
        // The framebuffers and the depth buffer must exist before they are wrapped as surfaces the
        // device can use.
        InitShellRenderingGLES(api, m_Shell);
        BuildShellDisplayFramebufferGLES(api, m_Shell);
        BuildShellTargetFramebuffersGLES(api, m_Shell);
        BuildShellDepthBufferGLES(api, m_Shell);
        WrapShellEngineSurfacesGLES(*m_Device, m_Shell);
        SetGfxDevice(m_Device);
        SetRealGfxDevice(m_Device);
        // A camera without an explicit aspect follows the screen, so the screen must match the
        // surface: 64 / 48 gives 1.333.
        GetScreenManager().SetScreenSize(kWidth, kHeight);
    }
    void TearDown() override
    {
        if (m_Device)
        {
            // Cached declarations belong to the device going away.
            ClearStaticMeshVertexFormats();
            GetMeshVertexFormatManager().Clear();
            // The global pointers are cleared before the device is deleted, so nothing can reach
            // it through them afterwards.
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
            GLInterfaceGLES& api = m_Device->GetInterface();
            // The wrappers go first, then the GL objects they refer to, and the device last
            // because both steps need it.
            ReleaseShellEngineSurfacesGLES(*m_Device, m_Shell);
            ReleaseShellDisplayFramebufferGLES(api, m_Shell);
            ReleaseShellTargetFramebuffersGLES(api, m_Shell);
            ReleaseShellDepthBufferGLES(api, m_Shell);
            VELMO_DELETE(m_Device, kMemGfxDevice);
            m_Device = nullptr;
        }
        // Done for skipped tests too: a default set replaces any services that a test installed.
        SetPlayerRenderServices(PlayerRenderServices());
        CameraTest::TearDown();
    }

    // A solid background makes the camera's viewport show up as a flat colour, even with nothing
    // to draw.
    Camera* MakeColoredCamera(const char* name, float r, float g, float b, const Rectf& viewport = Rectf(0, 0, 1, 1))
    {
        Camera* camera = MakeCamera(name);
        camera->SetClearFlags(kCameraClearSolidColor);
        camera->SetBackgroundColor(ColorRGBAf(r, g, b, 1));
        camera->SetNormalizedViewportRect(viewport);
        return camera;
    }

    // One frame: the back buffer cleared to black, then the camera walk.
    void RenderFrame()
    {
        m_Device->BeginFrame();
        const float black[4] = {0, 0, 0, 1};
        // A scissor left by an earlier draw would keep part of the old picture out of the clear.
        m_Device->DisableScissor();
        m_Device->Clear(kGfxClearAll, black, 1.0f, 0);
        // Offscreen cameras go first, so that their textures are finished when the other cameras
        // sample them.
        GetCameraRegistry().RenderOffscreenCameras();
        GetCameraRegistry().RenderCameras(0);
        m_Pixels.assign(kWidth * kHeight * 4, 0);
        ASSERT_TRUE(m_Device->ReadPixels(0, 0, kWidth, kHeight, m_Pixels.data()));
        m_Device->EndFrame();
    }

    // Needs pixels that were read before and a position inside the surface; neither is checked.
    // Each pixel takes 4 bytes, so (1, 1) starts at (64 + 1) * 4 = 260. Alpha is left out.
    Pixel At(int x, int y) const
    {
        const uint8_t* p = &m_Pixels[(static_cast<size_t>(y) * kWidth + x) * 4];
        return Pixel{p[0], p[1], p[2]};
    }

    // Allows a difference of 1 per channel, since a value such as 0.5 may be stored as 127 or 128.
    void ExpectPixel(int x, int y, int r, int g, int b)
    {
        const Pixel p = At(x, y);
        EXPECT_NEAR(r, p.r, 1) << x << "," << y;
        EXPECT_NEAR(g, p.g, 1) << x << "," << y;
        EXPECT_NEAR(b, p.b, 1) << x << "," << y;
    }

    // The name table is set up before the search. An unknown name gives NaN in all four parts,
    // which fails any equality or tolerance check, so a mistyped name cannot pass as a zero
    // vector.
    Vector4f BuiltinVector(const char* name)
    {
        int index = -1;
        InitializeBuiltinParamNames();
        FindBuiltinVectorParam(name, index);
        return index >= 0 ? m_Device->GetBuiltinParamValues().GetVector(index) : Vector4f(NAN, NAN, NAN, NAN);
    }

    GfxDeviceGLES* m_Device = nullptr;
    ShellSurfaceGLES m_Shell;
    std::vector<uint8_t> m_Pixels;
};
