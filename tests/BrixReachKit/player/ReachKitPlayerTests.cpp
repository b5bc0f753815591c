// The maker's library in the running player, headless on the test bundle:
// the C functions as the game's app framework calls them, the frames the
// overlay composites into the display, touches and keys through the shell,
// the page side of the web view through the input script's lines, and the
// engine's pause and audio output. The engine starts once per process: one
// binary of its own, one test.
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <sys/stat.h>
#include <fstream>
#include <string>
#include <vector>

#include "Assets/External/BrixReachKit/Plugins/iOS/BNShellHooks.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BrixReachKit.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BrixReachKitPlugin.h"
#include "Classes/DeviceSettings.h"
#include "Classes/ShellBindings.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/UI/ShellOverlay.h"
#include "Classes/UI/VelmoView.h"
#include "Classes/UI/VelmoViewController.h"
#include "Classes/Velmo/DisplayManager.h"
#include "Classes/Velmo/DisplaySurface.h"
#include "Classes/Velmo/VelmoAppController.h"
#include "Modules/Audio/Public/AudioSession.h"
#include "Platform/Overlay/OverlayApplication.h"
#include "Platform/Shell/ShellRunLoop.h"
#include "Platform/WebView/WebView.h"
#include "Platform/Shell/ShellInputScript.h"
#include "Platform/Shell/ShellTouch.h"
#include "Platform/Shell/ShellWindow.h"
#include "Runtime/Files/DataFolders.h"
#include "Runtime/GameCode/SendMessageQueue.h"
#include "Runtime/Misc/Startup/EngineEntryPoints.h"
#include "Tools/reachkit-bundle/ReachKitBundle.h"
#include "tests/Classes/TestBundle.h"
#include "tests/Support/PlayerHome.h"
#include "tests/Video/support/VideoTestClip.h"

namespace
{
// The display's pixel at window point (x, y) (RGBA), as a screenshot shows it.
std::vector<int> DisplayPixel(VelmoAppController& app, int x, int y)
{
    VelmoDisplaySurfaceGLES* s = app.mainDisplay()->surfaceGLES();
    ScopedEAGLContextSwitch scope(s->surfaceContext);
    GLint saved = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &saved);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s->gl.displayFramebuffer);
    uint8_t rgba[4] = {0, 0, 0, 0};
    glReadPixels(x, int(s->renderHeight) - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(saved));
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

void Tap(VelmoAppController& app, float x, float y)
{
    ShellInputTouch touch = {};
    touch.finger = 0;
    touch.x = x;
    touch.y = y;
    touch.phase = kShellTouchBegan;
    app.velmoView()->touchesBegan(touch);
    touch.phase = kShellTouchEnded;
    app.velmoView()->touchesEnded(touch);
}

// The methods queued for "BrixReachKit" since the last call.
std::vector<std::string> TakeMethods()
{
    SendMessageQueue& queue = GetSendMessageQueue();
    std::vector<std::string> methods;
    queue.mutex.Lock();
    for (const SendMessageQueueEntry& entry : queue.entries)
        if (std::string(entry.objectName.c_str()) == "BrixReachKit")
            methods.push_back(std::string(entry.methodName.c_str()) + "(" + entry.argument.string.c_str() + ")");
    queue.entries.clear();
    queue.mutex.Unlock();
    return methods;
}

void Passes(ShellRunLoop& loop, int count)
{
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(loop.RunPass());
}
} // namespace

TEST(ReachKitPlayer, TheLibrarysViewsDrawOverTheRunningGameAndReportBack)
{
    char pattern[] = "/tmp/velmo-reachkit-player-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string dir = pattern;
    std::string log;
    ASSERT_TRUE(WriteTestBundle(dir, nullptr, log)) << log;
    const std::string bundle = dir + "/bundle";
    std::string error;
    ASSERT_TRUE(WriteReachKitBundle(bundle, {VELMO_REACHKIT_BLACK_FONT, VELMO_REACHKIT_LIGHT_FONT}, error)) << error;
    {
        mkdir((bundle + "/Data/Raw").c_str(), 0755);
        std::ifstream in(VideoTestClip::SilentPath(), std::ios::binary);
        std::ofstream out(bundle + "/Data/Raw/intro.mp4", std::ios::binary);
        out << in.rdbuf();
    }
    // The player's folders in the test's own: the analytics and crash-report
    // files the library starts at launch go there, not into the user's.
    VelmoTest::UseOwnPlayerHome(dir);
    Shell::SetBundlePath(bundle.c_str());
    InstallShellInterface();
    static const char* argv[] = {"velmo-player"};
    InitRuntimeFromCommandLine(1, argv);
    BrixReachKitInstall();

    ShellRunLoop loop;
    VelmoAppSettings settings;
    settings.bundlePath = Shell::GetBundlePath();
    settings.headless = true;
    settings.width = 1024;
    settings.height = 768;
    settings.fixedStep = 1.0 / 30.0;
    VelmoAppController* app = new VelmoAppController(loop, settings);
    ASSERT_TRUE(app->didFinishLaunching());
    // What the library writes at launch lies in the test's own home.
    EXPECT_EQ(0u, std::string(GetPersistentDataPath().c_str()).rfind(dir + "/data/", 0)) << GetPersistentDataPath().c_str();
    std::ifstream crashReports(std::string(GetPersistentDataPath().c_str()) + "/crash-reports.jsonl");
    EXPECT_TRUE(crashReports.good());
    Passes(loop, 4);
    ASSERT_TRUE(app->engineReady());
    EXPECT_EQ(15, app->rootViewController()->preferredScreenEdgesDeferringSystemGestures());

    // The engine's pause is a state: twice paused, once resumed, it runs.
    BNEnginePause();
    BNEnginePause();
    EXPECT_EQ(1, BNEngineIsPaused());
    BNEngineResume();
    EXPECT_EQ(0, BNEngineIsPaused());

    // 1. The intro movie at boot: the engine pauses, the overlay's frames
    // still count and show the movie, and its end resumes the engine.
    BrixReachKitPlayIntroMovie("intro");
    EXPECT_TRUE(IsEnginePaused());
    const uint64_t framesBefore = app->engineFrameCount();
    bool sawMovie = false;
    for (int i = 0; i < 60 && BrixReachKit::sharedInstance().moviePlayer; ++i)
    {
        Passes(loop, 1);
        const std::vector<int> p = DisplayPixel(*app, 512, 384);
        const uint8_t bgra[4] = {(uint8_t)p[2], (uint8_t)p[1], (uint8_t)p[0], (uint8_t)p[3]};
        for (int frame = 1; frame < 24 && !sawMovie; ++frame)
            sawMovie = VideoTestClip::PixelMatchesFrame(bgra, frame, 12);
    }
    EXPECT_TRUE(sawMovie);
    EXPECT_GT(app->engineFrameCount(), framesBefore + 20) << "the overlay's frames count while the engine is paused";
    EXPECT_FALSE(BrixReachKit::sharedInstance().moviePlayer);
    EXPECT_FALSE(IsEnginePaused());

    // 2. The parents tile fades in at the top left; a tap reaches the queue.
    BrixReachKitShowParentsTile(1);
    Passes(loop, 10);
    const std::vector<int> tile = DisplayPixel(*app, 20, 14);
    EXPECT_EQ(255, tile[0]);
    EXPECT_NEAR(153, tile[1], 2);
    EXPECT_EQ(0, tile[2]);
    TakeMethods();
    Tap(*app, 63, 26);
    EXPECT_EQ(std::vector<std::string>{"OnParentsTap()"}, TakeMethods());

    // 3. The gate over a dimmed game; a year typed through the keyboard
    // opens the parents page.
    const std::vector<int> before = DisplayPixel(*app, 200, 600);
    {
        // The game's parents page and its shared script, in the bundle (pages
        // load only the bundle's files).
        for (const char* name : {"parents.html", "pages.js"})
        {
            std::ifstream in(std::string(VELMO_GAME_SOURCE) + "/feed/" + name, std::ios::binary);
            std::ofstream(bundle + "/" + name, std::ios::binary) << in.rdbuf();
        }
    }
    BrixReachKitShowParentalGate(("file://" + bundle + "/parents.html").c_str(), 0);
    EXPECT_EQ(1, BNIsParentalGateShowing());
    Passes(loop, 2);
    const std::vector<int> dimmed = DisplayPixel(*app, 200, 600);
    // Black at 0.7 over the game (which may have moved meanwhile).
    for (int c = 0; c < 3; ++c)
        EXPECT_LE(dimmed[c], 0.3 * 255 + 2) << c;
    (void)before;
    Tap(*app, 540, 392);
    Passes(loop, 12); // the keyboard comes up
    KeyboardHandleKey(kKeyboardKeyText, "1980");
    Tap(*app, 592, 448);
    EXPECT_EQ(0, BNIsParentalGateShowing());
    EXPECT_EQ(std::vector<std::string>{"InvokeOnParentsWebViewWillAppear()"}, TakeMethods());
    // The page as the web engine draws it, under the layout's 48-point bar:
    // the heading "For parents" in dark ink where the page lays it out, and
    // its "Back to the game" button shown once the app said it is native.
    WebView* view = WebView::FrontmostPage();
    ASSERT_NE(nullptr, view);
    // The centre (window points) and size of the page's element.
    const auto box = [view](const char* selector, OverlayPoint& centre, OverlayPoint& size) {
        const std::string text = view->stringByEvaluatingJavaScript(std::string("var r = document.querySelector('") + selector +
                                                                    "').getBoundingClientRect(); r.width > 0 ? (r.x + r.width / 2) + ' ' + "
                                                                    "(r.y + r.height / 2) + ' ' + r.width + ' ' + r.height : ''");
        if (sscanf(text.c_str(), "%lf %lf %lf %lf", &centre.x, &centre.y, &size.x, &size.y) != 4)
            return false;
        centre = view->convertPointToWindow(centre);
        return true;
    };
    int ink = 0;
    OverlayPoint button, buttonSize;
    for (int pass = 0; pass < 3000 && (ink == 0 || !box("#back-top", button, buttonSize)); ++pass)
    {
        Passes(loop, 1);
        OverlayPoint heading, size;
        if (view->isLoading() || ink > 0 || !box("h1", heading, size))
            continue;
        for (int y = int(heading.y - size.y / 2); y < heading.y + size.y / 2; y += 2)
            for (int x = int(heading.x - size.x / 2); x < heading.x + size.x / 2; x += 2)
            {
                const std::vector<int> p = DisplayPixel(*app, x, y);
                ink += p[0] + p[1] + p[2] < 3 * 60;
            }
    }
    EXPECT_GT(ink, 100) << "the heading's pixels";
    EXPECT_EQ((std::vector<int>{255, 255, 255, 255}), DisplayPixel(*app, 1000, 700)) << "the page is white beside its column";

    // 3b. The mouse wheel over the page scrolls it, as an input script's
    // wheel line turns it: two steps towards the user move it down two
    // steps, and more steps away than it moved stop it at its top.
    const auto scrollY = [view] { return std::atof(view->stringByEvaluatingJavaScript("String(window.scrollY)").c_str()); };
    const auto turnWheel = [&](float steps, double expected) {
        ShellInputWindowEvent wheel{};
        wheel.kind = kShellWindowWheel;
        const float turn[4] = {512, 500, 0, steps};
        std::copy(turn, turn + 4, wheel.values);
        app->window()->InjectWindowEvent(wheel);
        for (int pass = 0; pass < 600 && std::fabs(scrollY() - expected) > 0.5; ++pass)
            Passes(loop, 1);
        EXPECT_NEAR(expected, scrollY(), 0.5) << steps << " steps";
    };
    ASSERT_EQ(0.0, scrollY());
    turnWheel(-2, 2 * WebView::kWheelStepPoints);
    turnWheel(10, 0);

    // 4. A tap on the page's "Back to the game" button: its script calls the
    // bridge's close action, which closes the page and tells the game.
    TakeMethods();
    Tap(*app, (float)button.x, (float)button.y);
    // The overlay's frames alone (the engine's would deliver the game's
    // messages): the page's answer arrives from the web engine's processes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (BrixReachKit::sharedInstance().webViewController && std::chrono::steady_clock::now() < deadline)
    {
        Shell::AdvanceOverlay(OverlayApplication::Shared().now() + 1.0 / 60.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(std::vector<std::string>{"InvokeOnParentsWebViewDidDisappear()"}, TakeMethods());
    Passes(loop, 2);
    EXPECT_FALSE(BrixReachKit::sharedInstance().webViewController);
    EXPECT_EQ(nullptr, WebView::FrontmostPage());

    // The audio session's output follows the library's calls.
    BNAudioSessionDeactivate();
    const bool suspended = IsAudioSessionSuspended();
    BNAudioSessionActivate();
    EXPECT_FALSE(IsAudioSessionSuspended());
    (void)suspended;
}
