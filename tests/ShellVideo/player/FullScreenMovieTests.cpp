// A full-screen movie over the engine running headless on the test bundle:
// the engine pauses while it plays, the shell draws its frames into the
// display, its sound is in the recording of the player's sound, and the
// engine resumes at the end or at a touch-down.
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Classes/DeviceSettings.h"
#include "Classes/RenderingAPI.h"
#include "Classes/ShellBindings.h"
#include "Classes/UI/VelmoView.h"
#include "Classes/Velmo/DisplayManager.h"
#include "Classes/Velmo/DisplaySurface.h"
#include "Classes/Velmo/VelmoAppController.h"
#include "Classes/Video/FullScreenVideoPlayback.h"
#include "Classes/Video/FullScreenVideoShell.h"
#include "Platform/Shell/ShellRunLoop.h"
#include "Platform/Shell/ShellTouch.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/Startup/EngineEntryPoints.h"
#include "Runtime/Utilities/PlatformBridge.h"
#include "tests/Classes/TestBundle.h"
#include "tests/Support/RecordedMix.h"
#include "tests/Video/support/VideoTestClip.h"

namespace
{
// The display's centre pixel (RGBA).
void CentrePixel(VelmoAppController& app, uint8_t rgba[4])
{
    VelmoDisplaySurfaceGLES* s = app.mainDisplay()->surfaceGLES();
    ScopedEAGLContextSwitch scope(s->surfaceContext);
    GLint saved = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &saved);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s->gl.displayFramebuffer);
    glReadPixels(int(s->renderWidth / 2), int(s->renderHeight / 2), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(saved));
}

bool ShowsFrame(VelmoAppController& app, int frame)
{
    uint8_t rgba[4];
    CentrePixel(app, rgba);
    const uint8_t bgra[4] = {rgba[2], rgba[1], rgba[0], rgba[3]};
    return VideoTestClip::PixelMatchesFrame(bgra, frame);
}

// The first and one past the last frame from 'from' on whose first channel
// is louder than 'level'.
void LoudSpan(const RecordedMix& r, size_t from, int level, size_t& first, size_t& end)
{
    first = end = 0;
    for (size_t f = from; f < r.Frames(); ++f)
        if (std::abs(int(r.samples[f * size_t(r.channels)])) > level)
        {
            if (end == 0)
                first = f;
            end = f + 1;
        }
}
} // namespace

TEST(FullScreenMovie, PausesTheEngineDrawsItsFramesAndEndsAtTheEndOrATouch)
{
    char pattern[] = "/tmp/velmo-movie-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string dir = pattern;
    std::string log;
    // With an audio manager: the engine's sound output, which the movie's
    // sound plays on.
    const auto withAudio = [](BundleFiles& files) {
        files["globalgamemanagers"]["objects"].push_back(
            {{"class", "AudioManager"}, {"pathID", 4}, {"fields", {{"m_Volume", 1}, {"m_SampleRate", 48000}, {"m_DSPBufferSize", 1024}}}});
    };
    ASSERT_TRUE(WriteTestBundle(dir, withAudio, log)) << log;
    const std::string bundle = dir + "/bundle";
    Shell::SetBundlePath(bundle.c_str());
    InstallShellInterface();
    // The player's sound goes to a WAV file, mixed on the frames' fixed step
    // (the engine keeps the arguments).
    static const std::string wav = dir + "/sound.wav";
    static const char* argv[] = {"velmo-player", "-audio-out", wav.c_str()};
    InitRuntimeFromCommandLine(3, argv);
    SetVirtualClockStep(0.04);

    ShellRunLoop loop;
    VelmoAppSettings settings;
    settings.bundlePath = Shell::GetBundlePath();
    settings.headless = true;
    settings.width = 64;
    settings.height = 48;
    settings.fixedStep = 0.04;
    VelmoAppController* app = new VelmoAppController(loop, settings);
    ASSERT_TRUE(app->didFinishLaunching());
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(loop.RunPass());
    ASSERT_TRUE(app->engineReady());
    ASSERT_FALSE(IsEnginePaused());
    const size_t movieStart = ReadRecordedMix(wav).Frames();

    // Played to its end: the engine runs no frame meanwhile, the display
    // shows the movie's frames, and the end resumes the engine.
    PlayFullScreenMovie("file://" + VideoTestClip::Path(), VideoColor(), 1, 1);
    EXPECT_TRUE(IsEnginePaused());
    const uint64_t frames = app->engineFrameCount();
    const int drawn = FullScreenVideoFramesDrawn();
    bool sawFrame5 = false;
    for (int i = 0; i < 60 && IsFullScreenVideoPlaying(); ++i)
    {
        ASSERT_TRUE(loop.RunPass());
        if (IsFullScreenVideoPlaying())
        {
            EXPECT_EQ(app->engineFrameCount(), frames);
        }
        sawFrame5 = sawFrame5 || ShowsFrame(*app, 5);
    }
    EXPECT_FALSE(IsFullScreenVideoPlaying());
    EXPECT_GE(FullScreenVideoFramesDrawn() - drawn, 20);
    EXPECT_TRUE(sawFrame5);
    EXPECT_FALSE(IsEnginePaused());
    ASSERT_TRUE(loop.RunPass());
    ASSERT_TRUE(loop.RunPass());
    EXPECT_GT(app->engineFrameCount(), frames);

    // The movie's one second of tones is in the recording from the frame
    // it started at (the bundle itself is silent), though no engine frame
    // ran meanwhile to mix it.
    const RecordedMix sound = ReadRecordedMix(wav);
    ASSERT_GT(sound.rate, 0);
    size_t first = 0, end = 0;
    LoudSpan(sound, movieStart, 2000, first, end);
    ASSERT_GT(end, first) << "the recording holds no sound from the movie's start on";
    const double rate = sound.rate;
    EXPECT_NEAR(double(first - movieStart) / rate, 0.0, 0.05);
    EXPECT_NEAR(double(end - first) / rate, 1.0, 0.1);

    // Cancelled by a touch-down on the view; the game does not get it.
    PlayFullScreenMovie("file://" + VideoTestClip::Path(), VideoColor(), 2, 1);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(loop.RunPass());
    ASSERT_TRUE(IsFullScreenVideoPlaying());
    EXPECT_TRUE(IsEnginePaused());
    ShellInputTouch touch = {};
    touch.finger = 0;
    touch.x = 10;
    touch.y = 10;
    app->velmoView()->touchesBegan(touch);
    EXPECT_FALSE(IsFullScreenVideoPlaying());
    EXPECT_FALSE(IsEnginePaused());
    // The rest of that touch stays the movie's: no touch the game never saw
    // come down moves or lifts in its frames (a tap on what lies beneath).
    touch.x = 12;
    app->velmoView()->touchesMoved(touch);
    ASSERT_TRUE(loop.RunPass());
    EXPECT_EQ(0, GetTouchCount());
    app->velmoView()->touchesEnded(touch);
    ASSERT_TRUE(loop.RunPass());
    EXPECT_EQ(0, GetTouchCount());
    // The finger's next touch is the game's again.
    app->velmoView()->touchesBegan(touch);
    ASSERT_TRUE(loop.RunPass());
    EXPECT_EQ(1, GetTouchCount());
    app->velmoView()->touchesEnded(touch);
    ASSERT_TRUE(loop.RunPass());

    // A movie that cannot play ends at its start; the engine runs again.
    PlayFullScreenMovie("file://" + dir + "/missing.mp4", VideoColor(), 1, 1);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(loop.RunPass());
    EXPECT_FALSE(IsFullScreenVideoPlaying());
    EXPECT_FALSE(IsEnginePaused());

    loop.RequestQuit();
    while (loop.RunPass())
    {
    }
    StopFullScreenVideo();
    delete app;
    Shell::ReleaseRenderingAPI();
    std::filesystem::remove_all(dir);
}
