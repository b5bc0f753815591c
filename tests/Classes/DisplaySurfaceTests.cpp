// A display connection's OpenGL ES surface on a real headless context and
// the process's OpenGL ES device: what each surface request rebuilds, the
// engine surfaces wrapped around it, and the resolved image read back at
// present. The test stands in for the engine's rendering (a clear of the
// framebuffer the engine renders into).
#include "Classes/RenderingAPI.h"
#include "Classes/UI/VelmoView.h"
#include "Classes/Velmo/DisplayManager.h"
#include "Classes/Velmo/DisplaySurface.h"
#include "Classes/Video/VideoTextureCache.h"
#include "Platform/EGL/HeadlessGLContext.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Utilities/PlatformBridge.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"
#include "tests/GfxDeviceGLES/CountingDeviceGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"
#include "tests/Support/Runtime/TestRuntime.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <vector>

namespace
{
    bool Quiet(int, const char*, va_list) { return true; }

    // Each case runs on a context of the API given, with the device created
    // in the display's context as the player does.
    class DisplaySurfaceTest : public ::testing::TestWithParam<int>
    {
    protected:
        void SetUp() override
        {
            // A test before may have left the shell's interface and device
            // hooks installed: their rendering-context entries would make
            // current the context of a main display this fixture does not
            // have.
            SetShellInterface(ShellInterface());
            SetShellHooksGLES(ShellHooksGLES());
            const int codes[] = {GetParam()};
            ASSERT_EQ(GetParam(), Shell::SelectRenderingAPI(codes, 1));
            connection = new DisplayConnection(&screen);
            connection->CreateWithWindow(nullptr, &view);
            connection->InitRendering();
            Shell::SetCurrentEAGLContext(connection->surfaceGLES()->surfaceContext);
            const ConsoleHook previous = GetConsoleHook();
            SetConsoleHook(Quiet);
            device = new CountingDeviceGLES();
            device->Init(GetParam() == apiOpenGLES3 ? 2 : 1);
            SetConsoleHook(previous);
            SetRealGfxDevice(device);
            InitRenderingGLES();
        }
        void TearDown() override
        {
            delete connection;
            SetRealGfxDevice(nullptr);
            delete device;
            Shell::SetCurrentEAGLContext(nullptr);
            Shell::ReleaseRenderingAPI();
        }

        static RenderingSurfaceParams Params(int samples, int width, int height, bool noDepth)
        {
            return RenderingSurfaceParams{samples, width, height, 0, 0, 0, noDepth ? 1 : 0, 0};
        }

        // The engine's rendering: a clear of the framebuffer it renders into,
        // bound through the engine's state cache.
        static void RenderClear(VelmoDisplaySurfaceGLES* s, float r, float g, float b)
        {
            ScopedEAGLContextSwitch scope(s->surfaceContext);
            GLESBindFramebuffer(0, ShellEngineFramebufferGLES(s->gl));
            ASSERT_EQ((GLenum)GL_FRAMEBUFFER_COMPLETE, glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER));
            glViewport(0, 0, s->renderWidth, s->renderHeight);
            glClearColor(r, g, b, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }

        ShellScreen screen = {64, 48, 1.0};
        VelmoView view{64, 48, 1.0, nullptr};
        DisplayConnection* connection = nullptr;
        CountingDeviceGLES* device = nullptr;
    };
}

TEST_P(DisplaySurfaceTest, RequestsRebuildOnlyWhatChangedAndWrapNoLeaks)
{
    const int baseline = device->live;

    // Display size: the engine renders straight into the display framebuffer.
    connection->RecreateSurface(Params(0, -1, -1, false));
    VelmoDisplaySurfaceGLES* s = connection->surfaceGLES();
    ASSERT_NE(nullptr, s);
    EXPECT_NE(0u, s->gl.displayFramebuffer);
    EXPECT_EQ(0u, s->gl.targetFramebuffer);
    EXPECT_EQ(0u, s->gl.msaaFramebuffer);
    EXPECT_NE(0u, s->gl.depthRenderbuffer);
    EXPECT_EQ(nullptr, s->systemColorBuffer);
    ASSERT_NE(nullptr, s->engineColorSurface);
    EXPECT_EQ(64, s->engineColorSurface->width);
    EXPECT_EQ(64u, s->renderWidth);
    const RenderSurfaceBase* firstColor = s->engineColorSurface;
    const uint32_t firstDepth = s->gl.depthRenderbuffer;

    // The same request again rebuilds nothing.
    connection->RecreateSurface(Params(0, -1, -1, false));
    EXPECT_EQ(firstDepth, s->gl.depthRenderbuffer);
    EXPECT_EQ(firstColor, s->engineColorSurface);

    // A smaller rendering size with 4 samples: off-screen target and, where
    // multisampling is supported, a multisampled framebuffer (the count reads
    // 0 elsewhere); the display buffer stays and the engine colour surface is
    // re-wrapped in place.
    const uint32_t displayRenderbuffer = s->gl.displayColorRenderbuffer;
    connection->RecreateSurface(Params(4, 32, 24, false));
    EXPECT_EQ(displayRenderbuffer, s->gl.displayColorRenderbuffer);
    EXPECT_NE(0u, s->gl.targetFramebuffer);
    EXPECT_EQ(supportsMultisampling, s->gl.msaaFramebuffer != 0);
    EXPECT_EQ(supportsMultisampling ? 4 : 0, s->sampleCount);
    EXPECT_EQ(firstColor, s->engineColorSurface);
    EXPECT_EQ(32, s->engineColorSurface->width);
    ASSERT_NE(nullptr, s->systemColorBuffer);
    EXPECT_EQ(64, s->systemColorBuffer->width);
    EXPECT_EQ(supportsMultisampling, s->gl.resolvedColorSurface != nullptr);

    // The resolved image is what a capture reads at present; the copy then
    // fills the whole display buffer with it.
    RenderClear(s, 1.0f, 0.0f, 0.0f);
    s->captureRequested = true;
    connection->Present();
    EXPECT_TRUE(s->captureDone);
    EXPECT_FALSE(s->captureRequested);
    ASSERT_EQ(32u * 24u * 4u, s->capturedPixels.size());
    EXPECT_EQ(255, s->capturedPixels[0]);
    EXPECT_EQ(0, s->capturedPixels[1]);
    EXPECT_EQ(255, s->capturedPixels[s->capturedPixels.size() - 4]);
    {
        ScopedEAGLContextSwitch scope(s->surfaceContext);
        std::vector<uint8_t> display(64u * 48u * 4u, 0x55);
        ASSERT_TRUE(ReadShellDisplayPixelsGLES(device->GetInterface(), s->gl, display.data()));
        EXPECT_EQ(255, display[0]);
        EXPECT_EQ(255, display[display.size() - 4]);
        EXPECT_EQ(0, display[display.size() - 3]);
    }

    // Another rebuild destroys the system surfaces it replaces.
    connection->RecreateSurface(Params(1, 16, 12, true));
    EXPECT_EQ(0u, s->gl.msaaFramebuffer);
    EXPECT_EQ(0u, s->gl.depthRenderbuffer);
    EXPECT_EQ(nullptr, s->gl.resolvedColorSurface);
    // engine colour and depth, system colour and depth, and the device's
    // own back-buffer pair that copies the engine's
    EXPECT_EQ(baseline + 6, device->live);

    // A video-cache request puts the engine into an off-screen target even
    // at the display size: the texture of a video texture cache, whose image
    // the present copies to the display.
    connection->RecreateSurface(RenderingSurfaceParams{0, -1, -1, 0, 0, 0, 0, 1});
    EXPECT_EQ(s->displayWidth, s->renderWidth);
    EXPECT_NE(0u, s->gl.targetFramebuffer);
    EXPECT_NE(nullptr, s->systemColorBuffer);
    ASSERT_NE(nullptr, s->videoTextureCache);
    ASSERT_NE(nullptr, s->videoPixelBuffer);
    EXPECT_EQ(GetGLTextureFromCVTextureCache(static_cast<VideoCacheTexture*>(s->videoCacheTexture)), s->gl.targetColorRT);
    RenderClear(s, 0.0f, 1.0f, 0.0f);
    connection->Present();
    {
        ScopedEAGLContextSwitch scope(s->surfaceContext);
        std::vector<uint8_t> display(64u * 48u * 4u, 0x55);
        ASSERT_TRUE(ReadShellDisplayPixelsGLES(device->GetInterface(), s->gl, display.data()));
        EXPECT_EQ((std::vector<int>{0, 255, 0}), (std::vector<int>{display[0], display[1], display[2]}));
    }
    // A new rendering resolution keeps the target in a cache.
    connection->RequestRenderingResolution(8, 6);
    connection->Present();
    EXPECT_EQ(8u, s->renderWidth);
    EXPECT_EQ(1, s->wantsVideoCache);
    ASSERT_NE(nullptr, s->videoCacheTexture);
    EXPECT_EQ(GetGLTextureFromCVTextureCache(static_cast<VideoCacheTexture*>(s->videoCacheTexture)), s->gl.targetColorRT);

    delete connection;
    connection = nullptr;
    EXPECT_EQ(baseline + 2, device->live) << "every engine surface is destroyed with the connection";
}

// A headless play that keeps only some frames: while the screen is
// skipped, the engine's clears into any of the screen's framebuffers are
// dropped and a present copies nothing, a render texture is still drawn,
// and a read of the screen is counted (it reads a frame not drawn).
TEST_P(DisplaySurfaceTest, ASkippedScreenDropsItsDrawsOnlyAndCountsAReadOfIt)
{
    const RenderingSurfaceParams shapes[] = {Params(0, -1, -1, false), Params(4, 32, 24, false)};
    for (const RenderingSurfaceParams& shape : shapes)
    {
        SCOPED_TRACE(shape.requestedWidth);
        connection->RecreateSurface(shape);
        VelmoDisplaySurfaceGLES* s = connection->surfaceGLES();
        ASSERT_NE(nullptr, s);
        ScopedEAGLContextSwitch scope(s->surfaceContext);
        GLInterfaceGLES& api = device->GetInterface();
        const auto engineClear = [&](uint32_t framebuffer, float r, float g, float b) {
            GLESBindFramebuffer(0, framebuffer);
            glViewport(0, 0, s->renderWidth, s->renderHeight);
            const float colour[4] = {r, g, b, 1.0f};
            api.Clear(GL_COLOR_BUFFER_BIT, colour, false, 0, 1.0f);
        };
        const auto capture = [&]() {
            s->captureRequested = true;
            connection->Present();
            EXPECT_TRUE(s->captureDone);
            s->captureDone = false;
            return s->capturedPixels.size() >= 4 ? std::vector<int>{s->capturedPixels[0], s->capturedPixels[1], s->capturedPixels[2]}
                                                 : std::vector<int>{};
        };

        // A render texture of the engine's own, not the screen's.
        GLuint texture = 0, textureFramebuffer = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &textureFramebuffer);
        GLESBindFramebuffer(0, textureFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);

        engineClear(ShellEngineFramebufferGLES(s->gl), 1.0f, 0.0f, 0.0f);
        EXPECT_EQ((std::vector<int>{255, 0, 0}), capture());

        GLESSetScreenDrawsSkipped(true);
        engineClear(ShellEngineFramebufferGLES(s->gl), 0.0f, 1.0f, 0.0f);
        engineClear(textureFramebuffer, 0.0f, 0.0f, 1.0f);
        connection->Present();
        EXPECT_EQ(0u, GLESTakeSkippedScreenReads());
        uint8_t rgba[4] = {};
        GLESBindFramebuffer(0, textureFramebuffer);
        ASSERT_TRUE(device->ReadPixels(0, 0, 1, 1, rgba));
        EXPECT_EQ(255, rgba[2]) << "the render texture is drawn";
        EXPECT_EQ(0u, GLESTakeSkippedScreenReads());
        GLESBindFramebuffer(0, ShellEngineFramebufferGLES(s->gl));
        ASSERT_TRUE(device->ReadPixels(0, 0, 1, 1, rgba));
        // (A multisampled screen is resolved, then read: two reads of it.)
        EXPECT_LE(1u, GLESTakeSkippedScreenReads());
        EXPECT_EQ(0u, GLESTakeSkippedScreenReads());

        GLESSetScreenDrawsSkipped(false);
        EXPECT_EQ((std::vector<int>{255, 0, 0}), capture()) << "the skipped clear left the screen as it was";
        engineClear(ShellEngineFramebufferGLES(s->gl), 0.0f, 1.0f, 0.0f);
        EXPECT_EQ((std::vector<int>{0, 255, 0}), capture());
        device->ReadPixels(0, 0, 1, 1, rgba);
        EXPECT_EQ(0u, GLESTakeSkippedScreenReads());

        GLContextObjectGLES owned = {textureFramebuffer, api.GetCurrentContext()};
        api.DeleteFramebuffer(owned, GLContextObjectGLES{0, api.GetCurrentContext()});
        glDeleteTextures(1, &texture);
    }
}

INSTANTIATE_TEST_SUITE_P(Apis, DisplaySurfaceTest, ::testing::Values((int)apiOpenGLES3, (int)apiOpenGLES2),
                         [](const ::testing::TestParamInfo<int>& info) { return info.param == apiOpenGLES3 ? "ES3" : "ES2"; });

// An external screen that connects gets a connection and a place in the
// engine's display list after the main screen's; when it goes, its
// connection and every engine surface over it go too, and the list shrinks.
TEST_P(DisplaySurfaceTest, AnExternalScreenJoinsAndLeavesTheDisplayList)
{
    const int baseline = device->live;
    ShellScreen mainScreen = {32, 32, 1.0};
    ShellScreen external = {64, 48, 1.0};
    ClearDisplayTable();
    DisplayManager::Initialize(&mainScreen);
    DisplayManager* manager = DisplayManager::Instance();
    manager->updateDisplayListInVelmo();
    manager->screenDidConnect(&external);
    EXPECT_EQ(2u, manager->displayCount());
    ASSERT_EQ(2, GetDisplayTableCount());
    EXPECT_EQ(&mainScreen, GetDisplayInfo(0)->connection);
    EXPECT_EQ(&external, GetDisplayInfo(1)->connection);

    DisplayConnection* connection = manager->display(&external);
    ASSERT_NE(nullptr, connection);
    connection->CreateWithWindow(nullptr, &view);
    connection->RecreateSurface(Params(0, 32, 24, false));
    ASSERT_NE(nullptr, connection->surface());
    EXPECT_LT(baseline, device->live);

    manager->screenDidDisconnect(&external);
    EXPECT_EQ(1u, manager->displayCount());
    EXPECT_FALSE(manager->displayAvailable(&external));
    EXPECT_EQ(&mainScreen, GetDisplayInfo(0)->connection);
    EXPECT_EQ(nullptr, GetDisplayInfo(1));
    // (an external screen's pair never becomes the device's back buffer, so
    // no back-buffer pair was made for it)
    EXPECT_EQ(baseline, device->live) << "the screen's engine surfaces go with its connection";
    DisplayManager::Destroy();
    ClearDisplayTable();
}

// The engine asks for the sizes of an external screen that never rendered:
// the screen's connection makes its own view and surfaces first, at the
// screen's size, and the main screen's size the engine knows stays.
TEST_P(DisplaySurfaceTest, AnExternalScreensSizesMakeItsViewAndSurfacesFirst)
{
    ShellScreen mainScreen = {32, 32, 1.0};
    ShellScreen external = {40, 24, 1.0};
    ClearDisplayTable();
    DisplayManager::Initialize(&mainScreen);
    DisplayManager* manager = DisplayManager::Instance();
    manager->screenDidConnect(&external);
    DisplayConnection* connection = manager->display(&external);
    ASSERT_NE(nullptr, connection);
    EXPECT_EQ(nullptr, connection->view());
    const int reportedWidth = GetScreenManager().GetWidth(), reportedHeight = GetScreenManager().GetHeight();

    int width = -1, height = -1;
    GetDisplaySystemSizeShell(&external, &width, &height);
    EXPECT_EQ(40, width);
    EXPECT_EQ(24, height);
    ASSERT_NE(nullptr, connection->view());
    ASSERT_NE(nullptr, connection->surfaceGLES());
    EXPECT_NE(0u, connection->surfaceGLES()->gl.displayFramebuffer);
    EXPECT_NE(nullptr, connection->surface()->engineColorSurface);
    width = height = -1;
    GetDisplayRenderingSizeShell(&external, &width, &height);
    EXPECT_EQ(40, width);
    EXPECT_EQ(24, height);
    EXPECT_EQ(reportedWidth, GetScreenManager().GetWidth()) << "the external screen's view reports nothing";
    EXPECT_EQ(reportedHeight, GetScreenManager().GetHeight());

    // A screen the manager does not know answers nothing.
    ShellScreen unknown = {8, 8, 1.0};
    width = height = -1;
    GetDisplaySystemSizeShell(&unknown, &width, &height);
    EXPECT_EQ(-1, width);
    manager->screenDidDisconnect(&external);
    DisplayManager::Destroy();
    ClearDisplayTable();
}

namespace
{
    // The display fixture with the object model started, so that cameras
    // render on the process's device.
    class DisplayCameraTest : public DisplaySurfaceTest
    {
    protected:
        void SetUp() override
        {
            DisplaySurfaceTest::SetUp();
            TestRuntimeSetup setup;
            setup.registerClasses = [] {
                Behaviour::RegisterClass();
                RegisterCameraModuleClasses();
                RegisterLightingClasses();
                Shader::RegisterClass();
                ScriptMapper::RegisterClass();
                Material::RegisterClass();
                Mesh::RegisterClass();
                RegisterTextureClasses();
            };
            setup.afterTypesIndexed = [] { GetMessageHandler().SetBaseType(TypeOf<Object>()); };
            StartTestRuntime(setup);
            GetMessageHandler().Initialize();
            SetGfxDevice(device);
            GetScreenManager().SetScreenSize(64, 48);
        }
        void TearDown() override
        {
            SetGfxDevice(nullptr);
            Shader::UnloadDefaultShaders();
            StopTestRuntime();
            DisplayManager::Destroy();
            ClearDisplayTable();
            DisplaySurfaceTest::TearDown();
        }

        // One frame of the screen cameras.
        void RenderCameras(bool kept)
        {
            device->BeginFrame();
            SetScreenRenderLoopsSkipped(!kept);
            GetCameraRegistry().RenderCameras(0);
            SetScreenRenderLoopsSkipped(false);
            device->EndFrame();
        }

        // The first pixel of the image a display shows.
        static std::vector<int> FirstPixel(VelmoDisplaySurfaceGLES* s)
        {
            std::vector<uint8_t> pixels;
            EXPECT_TRUE(GLESReadResolvedPixels(s, pixels));
            return pixels.size() < 4 ? std::vector<int>{} : std::vector<int>{pixels[0], pixels[1], pixels[2]};
        }
    };
}

// A camera aimed at an external screen's surfaces draws there, also in a
// frame whose screen drawing nobody keeps, and not on the main screen; when
// the screen disconnects the camera goes back to the back buffer and draws
// on the main screen, at its size.
TEST_P(DisplayCameraTest, ACameraOnAnExternalScreenGoesBackToTheMainOneWhenItDisconnects)
{
    connection->RecreateSurface(Params(0, -1, -1, false));
    VelmoDisplaySurfaceGLES* mainSurface = connection->surfaceGLES();
    ASSERT_NE(nullptr, mainSurface);
    ShellScreen mainScreen = {64, 48, 1.0};
    ShellScreen external = {32, 16, 1.0};
    VelmoView externalView{32, 16, 1.0, nullptr};
    DisplayManager::Initialize(&mainScreen);
    DisplayManager* manager = DisplayManager::Instance();
    manager->screenDidConnect(&external);
    DisplayConnection* externalConnection = manager->display(&external);
    ASSERT_NE(nullptr, externalConnection);
    externalConnection->CreateWithWindow(nullptr, &externalView);
    externalConnection->RecreateSurface(Params(0, -1, -1, false));
    VelmoDisplaySurfaceGLES* externalSurface = externalConnection->surfaceGLES();
    ASSERT_NE(nullptr, externalSurface);

    GameObject* go = CreateGameObjectWithComponents("Camera", {"Transform", "Camera"});
    Camera* camera = go->QueryComponent<Camera>();
    camera->SetClearFlags(kCameraClearSolidColor);
    RenderSurfaceBase* colors[1] = {externalSurface->engineColorSurface};
    RenderTexture* owners[1] = {nullptr};
    ASSERT_TRUE(camera->SetTargetBuffers(1, colors, externalSurface->engineDepthSurface, owners));
    EXPECT_EQ(32, camera->GetPixelRect().width);
    EXPECT_FLOAT_EQ(2.0f, camera->GetAspect());
    for (bool kept : {true, false})
    {
        SCOPED_TRACE(kept ? "kept frame" : "unkept frame");
        RenderClear(mainSurface, 0, 0, 0);
        RenderClear(externalSurface, 0, 0, 0);
        camera->SetBackgroundColor(ColorRGBAf(1, 0, 0, 1));
        RenderCameras(kept);
        EXPECT_EQ((std::vector<int>{255, 0, 0}), FirstPixel(externalSurface));
        EXPECT_EQ((std::vector<int>{0, 0, 0}), FirstPixel(mainSurface));
    }

    manager->screenDidDisconnect(&external);
    EXPECT_FALSE(camera->HasExplicitTargetBuffers());
    EXPECT_EQ(GetGfxDevice().GetBackBufferColorSurface(), camera->GetTargetColorSurface(0));
    EXPECT_EQ(GetGfxDevice().GetBackBufferDepthSurface(), camera->GetTargetDepthSurface());
    EXPECT_EQ(64, camera->GetPixelRect().width);
    EXPECT_FLOAT_EQ(64.0f / 48.0f, camera->GetAspect());
    RenderClear(mainSurface, 0, 0, 0);
    camera->SetBackgroundColor(ColorRGBAf(0, 1, 0, 1));
    RenderCameras(true);
    EXPECT_EQ((std::vector<int>{0, 255, 0}), FirstPixel(mainSurface));
}

INSTANTIATE_TEST_SUITE_P(Apis, DisplayCameraTest, ::testing::Values((int)apiOpenGLES3, (int)apiOpenGLES2),
                         [](const ::testing::TestParamInfo<int>& info) { return info.param == apiOpenGLES3 ? "ES3" : "ES2"; });
