// The application controller in this process with the real engine on the
// test bundle: what each run-loop pass does from launch to termination. The
// engine starts once per process, so this is one test.
#include "tests/Classes/TestBundle.h"

#include "Classes/DeviceSettings.h"
#include "Classes/PlayerOptions.h"
#include "Classes/PlayerSession.h"
#include "Classes/RenderingAPI.h"
#include "Classes/ShellBindings.h"
#include "Classes/ShellNotifications.h"
#include "Classes/UI/ShellOverlay.h"
#include "Classes/UI/VelmoView.h"
#include "Classes/UI/VelmoViewController.h"
#include "Classes/Velmo/DisplayManager.h"
#include "Classes/Velmo/DisplaySurface.h"
#include "Classes/Velmo/VelmoAppController.h"
#include "Classes/Velmo/Sensors.h"
#include "Platform/EGL/HeadlessGLContext.h"
#include "Platform/Image/PNGFile.h"
#include "Platform/Overlay/OverlayAnimation.h"
#include "Platform/Overlay/OverlayApplication.h"
#include "Platform/Overlay/OverlayViewController.h"
#include "Platform/Shell/ShellInputScript.h"
#include "Platform/Shell/ShellRunLoop.h"
#include "Platform/Shell/ShellDisplayLink.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/opengles/ShellSurfacesGLES.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/Startup/EngineEntryPoints.h"
#include "Runtime/Utilities/PlatformBridge.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"

#include <GLES3/gl3.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    GLuint CompileShader(GLenum kind, const char* source)
    {
        const GLuint shader = glCreateShader(kind);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        return shader;
    }

    // A white triangle over the lower left of the viewport: its slanted edge
    // crosses pixels, which a multisampled surface resolves to blends.
    void DrawSlantedEdge()
    {
        const GLuint program = glCreateProgram();
        const GLuint vertex = CompileShader(GL_VERTEX_SHADER, "attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }");
        const GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, "precision mediump float; void main() { gl_FragColor = vec4(1.0); }");
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        glBindAttribLocation(program, 0, "p");
        glLinkProgram(program);
        const GLfloat corners[] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 0.7f};
        glUseProgram(program);
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        for (GLenum state : {GL_DEPTH_TEST, GL_BLEND, GL_CULL_FACE, GL_SCISSOR_TEST, GL_STENCIL_TEST})
            glDisable(state);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, corners);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glDisableVertexAttribArray(0);
        glUseProgram(0);
        glDeleteProgram(program);
        glDeleteShader(vertex);
        glDeleteShader(fragment);
    }

    // Pixels of the PNG whose red lies strictly between the clear's (0) and
    // the triangle's (255).
    int BlendedPixels(const std::string& path)
    {
        std::vector<uint8_t> pixels;
        int width = 0, height = 0;
        if (!ReadPNGFile(path.c_str(), pixels, width, height))
            return -1;
        int blended = 0, white = 0;
        for (size_t p = 0; p + 3 < pixels.size(); p += 4)
        {
            blended += pixels[p] > 0 && pixels[p] < 255;
            white += pixels[p] == 255;
        }
        // No triangle drawn shows as -1, not as an unsmoothed edge.
        return white > 0 ? blended : -1;
    }
}

TEST(VelmoAppController, PassesFromLaunchToTerminationAndTheLifecycleInBetween)
{
    char pattern[] = "/tmp/velmo-controller-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string dir = pattern;
    std::string log;
    // OpenGL ES 3, whose surfaces can be multisampled.
    ASSERT_TRUE(WriteTestBundle(dir, [](BundleFiles& files) { BuildSettingsFields(files)["m_GraphicsAPIs"] = {11}; }, log)) << log;
    const std::string tracePath = dir + "/trace.txt";
    FILE* trace = fopen(tracePath.c_str(), "w");
    ASSERT_NE(nullptr, trace);
    SetShellLogFile(trace);

    const std::string bundle = dir + "/bundle";
    Shell::SetBundlePath(bundle.c_str());
    InstallShellInterface();
    // The engine keeps the argument array: it outlives the test.
    static const char* argv[] = {"velmo-player"};
    InitRuntimeFromCommandLine(1, argv);

    ShellRunLoop loop;
    ASSERT_TRUE(InstallShellTerminationSignalHandlers());
    VelmoAppSettings settings;
    settings.bundlePath = Shell::GetBundlePath();
    settings.headless = true;
    settings.width = 64;
    settings.height = 48;
    settings.fixedStep = 0.02;
    LocalNotificationData launchNotification;
    launchNotification.alertBody = "launched from a notification";
    settings.launchLocalNotification = &launchNotification;
    // A notch of 4 points at the top and a bar of 2 at the bottom.
    settings.safeAreaInsets[0] = 4.0;
    settings.safeAreaInsets[2] = 2.0;
    VelmoAppController* app = new VelmoAppController(loop, settings);
    bool drawEdge = false;

    // The player's session: every 2nd presented frame as PNG, a touch at
    // frame time 0. Without a graphics device the test renders (a clear)
    // and presents each frame, as the device would at the end of it.
    PlayerOptions options;
    options.screenshotEvery = 2;
    options.screenshotDir = dir;
    PlayerSession session(options, *app);
    // Two fingers down together: the second must not end the first.
    const std::string touches = "0 began 0 10 20\n0 began 1 30 20\n";
    ShellInputScript script;
    ASSERT_TRUE(ParseShellInputScript(touches.data(), touches.size(), "inline", script));
    session.SetInputScript(script);
    app->setFrameHooks([&](uint64_t i) { session.WillRunFrame(i); },
                       [&](uint64_t i) {
                           VelmoDisplaySurfaceGLES* s = app->mainDisplay()->surfaceGLES();
                           if (s != nullptr && s->gl.displayFramebuffer != 0)
                           {
                               ScopedEAGLContextSwitch scope(s->surfaceContext);
                               // Into the framebuffer the engine renders
                               // into, through the engine's state cache.
                               GLESBindFramebuffer(0, ShellEngineFramebufferGLES(s->gl));
                               glViewport(0, 0, s->renderWidth, s->renderHeight);
                               glClearColor(0.0f, 0.5f, 1.0f, 1.0f);
                               glClear(GL_COLOR_BUFFER_BIT);
                               if (drawEdge)
                                   DrawSlantedEdge();
                           }
                           app->callbackPresent(FrameStatistics());
                           session.DidRunFrame(i);
                       });

    // View notifications, by name.
    std::vector<std::string> viewEvents;
    ShellNotificationCenter::Default().AddObserver(&viewEvents, nullptr, [&](const ShellNotification& n) {
        if (std::string(n.name).rfind("kVelmoView", 0) == 0)
            viewEvents.push_back(n.name);
    });

    // Launch: the engine without graphics, no frame. The interface takes the
    // window's shape (landscape left): the window does not turn.
    const size_t storedNotifications = GetStoredLocalNotifications().size();
    ASSERT_TRUE(app->didFinishLaunching());
    ASSERT_EQ(storedNotifications + 1, GetStoredLocalNotifications().size());
    EXPECT_EQ("launched from a notification", GetStoredLocalNotifications().back().alertBody);
    // Pixels from the bottom left: above the bar, below the notch.
    float safeArea[4];
    GetScreenManager().GetSafeArea(safeArea);
    EXPECT_EQ((std::vector<float>{0.0f, 2.0f, 64.0f, 42.0f}), std::vector<float>(safeArea, safeArea + 4));
    // The plug-ins' views over the game know the same notch and bar.
    ASSERT_NE(nullptr, Shell::GetOverlayWindow());
    const OverlayEdgeInsets overlayInsets = Shell::GetOverlayWindow()->rootViewController()->view()->safeAreaInsets();
    EXPECT_EQ((std::vector<double>{4, 0, 2, 0}),
              (std::vector<double>{overlayInsets.top, overlayInsets.left, overlayInsets.bottom, overlayInsets.right}));
    ASSERT_NE(nullptr, app->rootViewController());
    EXPECT_EQ(4, app->interfaceOrientation());
    EXPECT_NE(0, app->rootViewController()->supportedInterfaceOrientations() & (1 << 4));
    EXPECT_EQ((std::vector<std::string>{"kVelmoViewWillLayoutSubviews", "kVelmoViewDidLayoutSubviews"}), viewEvents);
    EXPECT_NE(0, Shell::VelmoSelectedRenderingAPI());
    EXPECT_FALSE(app->engineReady());
    EXPECT_FALSE(OverlayAnimator::AreAnimationsEnabled()) << "no view animates while the game starts";

    // Pass 1: the first activation only queues the start.
    ASSERT_TRUE(loop.RunPass());
    EXPECT_FALSE(app->engineReady());
    EXPECT_EQ(0u, app->engineFrameCount());

    // Pass 2: graphics, first scene and the two first frames; the display
    // link exists but has not ticked.
    ASSERT_TRUE(loop.RunPass());
    EXPECT_TRUE(app->engineReady());
    EXPECT_EQ(2u, app->engineFrameCount());
    EXPECT_TRUE(OverlayAnimator::AreAnimationsEnabled());
    ASSERT_NE(nullptr, app->velmoDisplayLink());
    EXPECT_EQ(0u, app->velmoDisplayLink()->GetTickCount());
    EXPECT_EQ((std::vector<std::string>{"kVelmoViewWillLayoutSubviews", "kVelmoViewDidLayoutSubviews",
                                        "kVelmoViewWillAppear", "kVelmoViewDidAppear"}),
              viewEvents);
    ShellNotificationCenter::Default().RemoveObserver(&viewEvents, nullptr);
    // Every frame's end starts a new frame of dynamic geometry.
    const uint32_t geometryFrame = DynamicVBO::GetMainThreadFrame();
    // The first frame was not presented; the second was, and was written.
    EXPECT_EQ(1, session.GetScreenshotCount());
    EXPECT_EQ(dir + "/frame-000002.png", session.GetLastScreenshot());
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(ReadPNGFile(session.GetLastScreenshot().c_str(), pixels, width, height));
    EXPECT_EQ(64, width);
    EXPECT_EQ(48, height);
    size_t clearColored = 0;
    for (size_t p = 0; p + 3 < pixels.size(); p += 4)
        clearColored += pixels[p] == 0 && pixels[p + 1] >= 127 && pixels[p + 1] <= 128 && pixels[p + 2] == 255;
    EXPECT_EQ(size_t(64 * 48), clearColored);
    EXPECT_EQ(0, GetTouchCount());

    // From pass 3 on each pass ticks one frame.
    ASSERT_TRUE(loop.RunPass());
    // The scripted touches at time 0 reached the engine before the first
    // tick's frame, both down.
    ASSERT_EQ(2, GetTouchCount());
    for (int i = 0; i < 2; ++i)
    {
        Touch touch;
        ASSERT_TRUE(GetTouch(i, touch));
        EXPECT_EQ(kTouchBegan, touch.phase) << "touch " << i;
    }
    ASSERT_TRUE(loop.RunPass());
    EXPECT_EQ(4u, app->engineFrameCount());
    EXPECT_EQ(2, session.GetScreenshotCount());
    EXPECT_EQ(geometryFrame + 2, DynamicVBO::GetMainThreadFrame());

    // Resigning active pauses after one more frame; while inactive the
    // display link ticks without frames.
    loop.SetApplicationActive(false);
    ASSERT_TRUE(loop.RunPass());
    EXPECT_TRUE(IsEnginePaused());
    EXPECT_TRUE(app->appInactive());
    const uint64_t pausedAt = app->engineFrameCount();
    EXPECT_EQ(5u, pausedAt);
    ASSERT_TRUE(loop.RunPass());
    EXPECT_EQ(pausedAt, app->engineFrameCount());

    // Background and back: the return resumes the engine the shell paused.
    loop.SetApplicationInBackground(true);
    ASSERT_TRUE(loop.RunPass());
    loop.SetApplicationInBackground(false);
    loop.SetApplicationActive(true);
    ASSERT_TRUE(loop.RunPass());
    EXPECT_FALSE(IsEnginePaused());
    EXPECT_FALSE(app->appInactive());
    ASSERT_TRUE(loop.RunPass());
    EXPECT_GT(app->engineFrameCount(), pausedAt);

    // The window's keyboard focus moves the engine's focus alone: frames go
    // on without it, and nothing pauses.
    app->windowFocusChanged(false);
    EXPECT_FALSE(GetPlayerFocus());
    EXPECT_FALSE(app->appInactive());
    EXPECT_FALSE(IsEnginePaused());
    const uint64_t unfocusedAt = app->engineFrameCount();
    ASSERT_TRUE(loop.RunPass());
    EXPECT_GT(app->engineFrameCount(), unfocusedAt);
    app->windowFocusChanged(true);
    EXPECT_TRUE(GetPlayerFocus());

    // A window resized on the virtual clock rebuilds its surface at the next
    // tick, and that tick's own frame fills the new surface: no frame besides
    // it, so the game stays one step per tick with the display link that
    // input scripts follow.
    SetVirtualClockStep(0.02);
    ASSERT_TRUE(loop.RunPass());
    app->velmoView()->layoutSubviews(settings.width + 8, settings.height);
    const double beforeResize = GetTimeSinceStartup();
    const uint64_t framesBeforeResize = app->engineFrameCount();
    ASSERT_TRUE(loop.RunPass());
    EXPECT_EQ(framesBeforeResize + 1, app->engineFrameCount());
    EXPECT_DOUBLE_EQ(beforeResize + 0.02, GetTimeSinceStartup());
    app->velmoView()->layoutSubviews(settings.width, settings.height);
    ASSERT_TRUE(loop.RunPass());

    // The surface takes the current quality level's anti-aliasing: a change
    // rebuilds it at the next tick, again with no frame besides the tick's.
    // Resolved, a slanted edge drawn with 4 samples is smoothed; without
    // samples it holds only the clear's and the triangle's values.
    drawEdge = true;
    const auto screenshotAfterPasses = [&] {
        const int shots = session.GetScreenshotCount();
        for (int i = 0; i < 3 && session.GetScreenshotCount() == shots; ++i)
            EXPECT_TRUE(loop.RunPass());
        return session.GetLastScreenshot();
    };
    QualitySetting& level = GetQualitySettings().GetCurrentMutable();
    const int bundleAntiAliasing = level.antiAliasing;
    // The bundle's level asks 2: the surface starts multisampled.
    EXPECT_EQ(supportsMultisampling ? 2 : 0, app->mainDisplay()->surface()->sampleCount);
    level.antiAliasing = 0;
    ASSERT_TRUE(loop.RunPass());
    EXPECT_EQ(0, app->mainDisplay()->surface()->sampleCount);
    EXPECT_EQ(0, BlendedPixels(screenshotAfterPasses()));
    level.antiAliasing = 4;
    const double before = GetTimeSinceStartup();
    const uint64_t framesBefore = app->engineFrameCount();
    ASSERT_TRUE(loop.RunPass());
    EXPECT_EQ(supportsMultisampling ? 4 : 0, app->mainDisplay()->surface()->sampleCount);
    EXPECT_EQ(framesBefore + 1, app->engineFrameCount());
    EXPECT_DOUBLE_EQ(before + 0.02, GetTimeSinceStartup());
    if (supportsMultisampling)
        EXPECT_GT(BlendedPixels(screenshotAfterPasses()), 20);
    level.antiAliasing = bundleAntiAliasing;
    drawEdge = false;
    SetVirtualClockStep(0.0);

    // Touches are pumped inside the tick only at the display's full rate
    // (60 headless) on a machine with more than one processor; -1 falls
    // back to the engine's rate (30 while scripts set none).
    app->callbackFramerateChange(120);
    EXPECT_EQ(Shell::QueryProcessorCount() > 1, app->processTouchesInFrame());
    app->callbackFramerateChange(30);
    EXPECT_FALSE(app->processTouchesInFrame());
    app->callbackFramerateChange(-1);
    EXPECT_FALSE(app->processTouchesInFrame());
    EXPECT_EQ(0.0, app->velmoDisplayLink()->GetPreferredFramesPerSecond()); // fixed step: as fast as possible

    // A script's fixed orientation request turns the interface at the next
    // tick; a request for autorotation brings the autorotating root back.
    VelmoViewControllerBase* autorotating = app->rootViewController();
    GetScreenManager().RequestOrientation(3);
    ASSERT_TRUE(loop.RunPass());
    EXPECT_EQ(3, app->interfaceOrientation());
    EXPECT_EQ(1 << 3, app->rootViewController()->supportedInterfaceOrientations());
    EXPECT_FALSE(IsOrientationChangeRequested()); // carried out once
    GetScreenManager().RequestOrientation(kAutoRotation);
    ASSERT_TRUE(loop.RunPass());
    EXPECT_EQ(autorotating, app->rootViewController());
    // Scripts disable the orientation the interface is in: a fresh
    // autorotating root (the spare) asks for the enabled ones again; the
    // next such refresh trades the two back. The interface keeps its
    // orientation: the window does not turn.
    EXPECT_EQ(3, app->interfaceOrientation());
    viewEvents.clear();
    ShellNotificationCenter::Default().AddObserver(&viewEvents, nullptr, [&](const ShellNotification& n) {
        if (std::string(n.name).rfind("kVelmoView", 0) == 0)
            viewEvents.push_back(n.name);
    });
    GetScreenManager().SetAllowedAutorotation(kAutorotateLandscapeLeft, false);
    VelmoViewControllerBase* spare = app->rootViewController();
    EXPECT_NE(autorotating, spare);
    EXPECT_EQ(0, spare->supportedInterfaceOrientations() & (1 << 3));
    EXPECT_EQ(3, app->interfaceOrientation());
    EXPECT_EQ((std::vector<std::string>{"kVelmoViewWillDisappear", "kVelmoViewDidDisappear", "kVelmoViewWillAppear",
                                        "kVelmoViewDidAppear", "kVelmoViewWillLayoutSubviews", "kVelmoViewDidLayoutSubviews"}),
              viewEvents);
    GetScreenManager().RequestOrientation(kAutoRotation);
    ASSERT_TRUE(loop.RunPass());
    EXPECT_EQ(autorotating, app->rootViewController());
    ShellNotificationCenter::Default().RemoveObserver(&viewEvents, nullptr);
    // Enabled again: nothing to refresh.
    GetScreenManager().SetAllowedAutorotation(kAutorotateLandscapeLeft, true);
    EXPECT_EQ(autorotating, app->rootViewController());

    RaiseShellMemoryWarning();
    ASSERT_TRUE(loop.RunPass());

    // SIGTERM: resign, then terminate (which cleans the engine up); the
    // pass that delivers it is the last. The motion sensors run through the
    // engine's clean-up and stop after it.
    Shell::MotionReadings motion;
    motion.gyroAvailable = true;
    Shell::SetMotionReadings(motion);
    Shell::StartMotionSensors();
    static int s_GyroDuringCleanup = -1;
    GetEngineCallbacks().beforePlayerCleanup.Register([] { s_GyroDuringCleanup = Shell::MotionHasGyro() ? 1 : 0; });
    raise(SIGTERM);
    EXPECT_FALSE(loop.RunPass());
    EXPECT_TRUE(loop.IsTerminated());
    EXPECT_EQ(1, s_GyroDuringCleanup);
    EXPECT_FALSE(Shell::MotionHasGyro());
    Shell::SetMotionReadings(Shell::MotionReadings());

    delete app;
    Shell::ReleaseRenderingAPI();
    SetShellLogFile(nullptr);
    fclose(trace);
    const std::vector<std::string> expected = {
        "-> applicationDidFinishLaunching()", "-> applicationDidBecomeActive()", "-> applicationWillResignActive()",
        "-> applicationDidEnterBackground()", "-> applicationWillEnterForeground()", "-> applicationDidBecomeActive()",
        "WARNING -> applicationDidReceiveMemoryWarning()", "-> applicationWillResignActive()",
        "-> applicationWillTerminate()"};
    EXPECT_EQ(expected, Lines(ReadWholeFile(tracePath)));
    std::filesystem::remove_all(dir);
}
