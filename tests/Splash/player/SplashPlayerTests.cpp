// The splash screens over the engine starting headless: the shell's launch
// image with its activity indicator before the first frame, then the engine's
// splash sequence while the first scene loads, the scene coming in only
// once the sequence finished.
#include <gtest/gtest.h>
#include "tests/Support/ChildSanitizer.h"

#include <GLES3/gl3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Classes/DeviceSettings.h"
#include "Classes/InfoPlist.h"
#include "Classes/RenderingAPI.h"
#include "Classes/ShellBindings.h"
#include "Classes/UI/SplashScreen.h"
#include "Classes/Velmo/DisplayManager.h"
#include "Classes/Velmo/DisplaySurface.h"
#include "Classes/Velmo/VelmoAppController.h"
#include "Platform/Image/PNGFile.h"
#include "Platform/Shell/ShellRunLoop.h"
#include "Runtime/Graphics/Drawing/SplashScreen.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/Startup/EngineEntryPoints.h"
#include "Runtime/Utilities/PlatformBridge.h"
#include "tests/Classes/TestBundle.h"

using nlohmann::json;

namespace
{
// The blue launch image is 16 x 12, the same 4:3 shape as this display, so stretching it over the
// display keeps its proportions.
const int kWidth = 64, kHeight = 48;

// The main display's pixels, bottom row first, read inside its context.
std::vector<uint8_t> DisplayPixels()
{
    std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
    VelmoDisplaySurfaceGLES* s = DisplayManager::Instance()->mainDisplay()->surfaceGLES();
    // GL calls act on the current context, so the switch comes before the first query.
    ScopedEAGLContextSwitch scope(s->surfaceContext);
    GLint saved = 0;
    // The read framebuffer binding is saved here and put back after the read, because this runs in
    // the middle of the player's own frames and must leave its GL state as it was.
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &saved);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s->gl.displayFramebuffer);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(saved));
    return rgba;
}

// Pixel (x, y) counted from the top left.
bool IsColor(const std::vector<uint8_t>& rgba, int x, int y, int r, int g, int b)
{
    // Rows are stored bottom up, so y is turned round: pixel (1, 1) lies in row 46, at byte (46 *
    // 64 + 1) * 4 = 11780. There is no bounds check; the buffer must hold a whole display and the
    // coordinates must lie inside it.
    const uint8_t* p = rgba.data() + (size_t(kHeight - 1 - y) * kWidth + x) * 4;
    return std::abs(p[0] - r) <= 3 && std::abs(p[1] - g) <= 3 && std::abs(p[2] - b) <= 3;
}

// Filled by the splash callback, a lambda without captures that can reach only globals. It stays
// empty if the splash is not drawn, and a later draw overwrites it.
std::vector<uint8_t> g_ShellSplash;

// Gives each phase a colour of its own: the splash background is red and the camera clears to
// green, while the launch image is blue. One corner pixel then tells which phase a frame belongs
// to.
void EditBundle(BundleFiles& files)
{
    json& managers = files["globalgamemanagers"]["objects"];
    json& player = managers[0]["fields"];
    player["m_ShowVelmoSplashScreen"] = true;
    player["m_ShowVelmoSplashLogo"] = true;
    player["m_SplashScreenBackgroundColor"] = {{"r", 1}, {"g", 0}, {"b", 0}, {"a", 1}};
    player["m_SplashScreenOverlayOpacity"] = 0;
    player["m_SplashScreenAnimation"] = 0;
    // The push may reallocate the array and leave `player` dangling, so the field edits above have
    // to come first.
    managers.push_back(json::parse(R"({"class": "ScriptMapper", "pathID": 5, "fields": {"m_Shaders": {"m_ObjectToName": [
        {"first": {"file": "Resources/velmo_builtin_extra", "pathID": 101}, "second": "Hidden/Internal-GUITexture"}]}}})"));
    json& scene = files["level0"]["objects"];
    // Object and component name each other: the game object lists component 3, and the camera with
    // pathID 3 points back to game object 1.
    scene[0]["fields"]["m_Component"].push_back({{"component", {{"pathID", 3}}}});
    scene.push_back(json::parse(R"({"class": "Camera", "pathID": 3, "fields": {"m_GameObject": {"pathID": 1}, "m_Enabled": 1,
        "m_ClearFlags": 2, "m_BackGroundColor": {"r": 0, "g": 1, "b": 0, "a": 1},
        "m_NormalizedViewPortRect": {"x": 0, "y": 0, "width": 1, "height": 1}, "near clip plane": 0.3,
        "far clip plane": 100, "field of view": 60, "m_CullingMask": {"m_Bits": 4294967295}}})"));
}

bool WriteBundle(const std::string& dir, std::string& log)
{
    // Has to come first, since the steps below write into dir/bundle and an ofstream creates no
    // directories.
    if (!WriteTestBundle(dir, &EditBundle, log))
        return false;
    const std::string bundle = dir + "/bundle";
    // The tool's output and errors both go to builtin.log, which becomes the failure text if the
    // command exits with anything but 0.
    const std::string command = (VelmoTest::ChildAsanPrefix() + "'") + VELMO_DATA_TOOL + "' build '" +
                                VELMO_BUILTIN_DIR + "' '" + bundle + "/Data' > '" + dir + "/builtin.log' 2>&1";
    if (system(command.c_str()) != 0)
    {
        log = ReadWholeFile(dir + "/builtin.log");
        return false;
    }
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before anything reads it.
    std::ofstream(bundle + "/Info.plist") << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>UISupportedInterfaceOrientations</key><array>
    <string>UIInterfaceOrientationLandscapeLeft</string><string>UIInterfaceOrientationLandscapeRight</string></array>
  <key>Velmo_LoadingActivityIndicatorStyle</key><integer>0</integer>
</dict></plist>)";
    // The vector starts zeroed; setting bytes 2 and 3 of each pixel to 255 gives opaque blue.
    std::vector<uint8_t> blue(16 * 12 * 4);
    for (size_t i = 0; i < blue.size(); i += 4)
        blue[i + 2] = blue[i + 3] = 255;
    return WritePNGFile((bundle + "/LaunchImage-700-Landscape.png").c_str(), blue.data(), 16, 12, 16 * 4, false);
}
} // namespace

TEST(SplashPlayer, TheLaunchImageThenTheEngineSplashShowBeforeTheFirstScene)
{
    char pattern[] = "/tmp/velmo-splash-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable array, and the name is copied only
    // afterwards.
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string dir = pattern;
    std::string log;
    ASSERT_TRUE(WriteBundle(dir, log)) << log;
    const std::string bundle = dir + "/bundle";
    Shell::SetBundlePath(bundle.c_str());
    Shell::ReloadInfoPlist();
    InstallShellInterface();
    static const char* argv[] = {"velmo-player"};
    InitRuntimeFromCommandLine(1, argv);
    // The virtual clock and the app's fixed step share this value, so time can be counted in
    // frames: 2 s are 40 frames and half a second is 10.
    const double step = 0.05;
    SetVirtualClockStep(step);

    ShellRunLoop loop;
    VelmoAppSettings settings;
    settings.bundlePath = Shell::GetBundlePath();
    settings.headless = true;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.fixedStep = step;
    VelmoAppController* app = new VelmoAppController(loop, settings);
    // Installed before launching, so that a splash drawn during the launch is caught too.
    SetSplashScreenDrawnCallback([] { g_ShellSplash = DisplayPixels(); });
    ASSERT_TRUE(app->didFinishLaunching());
    EXPECT_TRUE(IsSplashScreenShown());
    EXPECT_EQ("LaunchImage-700-Landscape", GetSplashContent().name);
    EXPECT_EQ(0, GetActivityIndicatorStyle());

    // The shell's splash: the launch image stretched over the display, the
    // large white indicator in its centre (the brightest spoke points up),
    // gone once the game's view is up.
    std::vector<std::vector<uint8_t>> frames;
    // Filled together with `frames`, so the same index means the same frame. The hook holds
    // references to both vectors, which outlive the app deleted at the end.
    std::vector<int> splashStates;
    app->setFrameHooks(nullptr, [&](uint64_t) {
        frames.push_back(DisplayPixels());
        splashStates.push_back(GetSplashScreenState());
    });
    for (int i = 0; i < 4 && !app->engineReady(); ++i)
        ASSERT_TRUE(loop.RunPass());
    ASSERT_TRUE(app->engineReady());
    // Stops the test here, because IsColor would index into an empty buffer.
    ASSERT_FALSE(g_ShellSplash.empty()) << "the splash was not drawn before the first frame";
    EXPECT_TRUE(IsColor(g_ShellSplash, 1, 1, 0, 0, 255));
    // An unstretched 16 x 12 image could not cover both this corner and the opposite one.
    EXPECT_TRUE(IsColor(g_ShellSplash, kWidth - 2, kHeight - 2, 0, 0, 255));
    // Samples (32, 10), 14 pixels above the centre at (32, 24).
    EXPECT_TRUE(IsColor(g_ShellSplash, kWidth / 2, kHeight / 2 - 14, 255, 255, 255)) << "the indicator's head spoke";
    EXPECT_TRUE(IsColor(g_ShellSplash, kWidth / 2, kHeight / 2, 0, 0, 255)) << "the indicator's hollow centre";
    EXPECT_FALSE(IsSplashScreenShown());
    EXPECT_EQ(-1, GetActivityIndicatorStyle());

    // The engine's sequence: the engine logo alone for 2 s over the red
    // background and the half-second fade; only then may the first scene
    // activate, behind the fade started again, and the camera's green shows.
    for (int i = 0; i < 120 && frames.size() < 80; ++i)
        ASSERT_TRUE(loop.RunPass());
    // 80 frames are 4 s, well past the 2.5 s sequence. The limit of 120 passes keeps a stalled
    // player from looping for ever.
    ASSERT_GE(frames.size(), size_t(80));
    EXPECT_EQ(kSplashShowingLogos, splashStates.front());
    // The frame count stands for "not found", so a green that never appears fails the upper limit
    // below.
    size_t firstGreen = frames.size();
    for (size_t i = 0; i < frames.size() && firstGreen == frames.size(); ++i)
        if (IsColor(frames[i], 1, 1, 0, 255, 0))
            firstGreen = i;
    // 38 frames are 1.9 s, two frames short of the logo's 2 s.
    for (size_t i = 0; i < 38; ++i)
        EXPECT_TRUE(IsColor(frames[i], 1, 1, 255, 0, 0)) << "frame " << i << " does not show the splash background";
    // 2 s of logo, then the half-second fade over the activated scene, at
    // 0.05 s a frame.
    EXPECT_GE(firstGreen, size_t(41));
    // Logo and fade take 2.5 s, or 50 frames; the limit leaves two more.
    EXPECT_LE(firstGreen, size_t(52)) << "the scene did not show at the fade's end";
    EXPECT_EQ(kSplashFinished, splashStates.back());
    EXPECT_EQ(nullptr, GetFirstSceneLoadOperation()) << "the first scene's load was not handed over";

    loop.RequestQuit();
    // Runs the remaining passes until the loop reports its end, so the app is deleted only after
    // the loop has stopped.
    while (loop.RunPass())
    {
    }
    SetSplashScreenDrawnCallback(nullptr);
    delete app;
    Shell::ReleaseRenderingAPI();
    std::filesystem::remove_all(dir);
}
