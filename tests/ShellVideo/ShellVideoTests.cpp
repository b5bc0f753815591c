// The shell's video pieces on a headless OpenGL ES device: the texture
// cache, the video player with its texture path, the aspect-fill rule and
// the full-screen playback objects.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "Classes/Video/FullScreenVideoPlayback.h"
#include "Classes/Video/VideoPlayer.h"
#include "Classes/RenderingAPI.h"
#include "Classes/Video/VideoTextureCache.h"
#include "Platform/EGL/HeadlessGLContext.h"
#include "Platform/Metal/MetalDevice.h"
#include "Platform/Metal/MetalResources.h"
#include "Platform/Video/MediaPlayer.h"
#include "Platform/Video/VideoDecoder.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/ShellSurfacesGLES.h"
#include "Runtime/GfxDevice/opengles/VideoTextureGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "tests/Support/LogCapture.h"
#include "tests/Video/support/RecordedOutput.h"
#include "tests/Video/support/VideoTestClip.h"

namespace
{
class ShellVideoTest : public testing::Test
{
protected:
    void SetUp() override
    {
        static HeadlessGLContext* context = CreateHeadlessGLContext(3);
        if (!context || !MakeHeadlessGLContextCurrent(context))
            GTEST_SKIP() << "no OpenGL ES 3 context";
        LogCapture::Begin(); // the device logs its capabilities
        LogCapture::KeepOffConsole();
        device = new GfxDeviceGLES(kMemGfxDevice);
        device->Init(kGLContextLevelES30);
        SetRealGfxDevice(device);
    }
    void TearDown() override
    {
        if (!device)
            return;
        SetRealGfxDevice(nullptr);
        delete device;
        LogCapture::End();
    }
    GLInterfaceGLES& GL() { return *GetRealGLInterfaceGLES(); }

    // The texture's pixels, read back, against the buffer's.
    bool TextureMatches(uint32_t name, const VideoPixelBuffer* b)
    {
        std::vector<uint8_t> read(size_t(b->width) * b->height * 4);
        if (!ReadVideoTextureGLES(GL(), name, b->width, b->height, read.data()))
            return false;
        for (uint32_t y = 0; y < b->height; ++y)
            if (std::memcmp(read.data() + size_t(y) * b->width * 4, b->data + size_t(y) * b->bytesPerRow, b->width * 4))
                return false;
        return true;
    }
    GfxDeviceGLES* device = nullptr;
};

struct RecordingDelegate : VideoPlayerDelegate
{
    int ready = 0, finished = 0, errors = 0;
    void onPlayerReady() override { ++ready; }
    void onPlayerDidFinishPlayingVideo() override { ++finished; }
    void onPlayerError(const VideoPlayerError*) override { ++errors; }
};
} // namespace

TEST_F(ShellVideoTest, CacheTexturesHoldThePixelBuffersPixels)
{
    VideoTextureCache* cache = CVCacheCreate();
    ASSERT_NE(cache, nullptr);
    VideoPixelBuffer* pixels = nullptr;
    VideoCacheTexture* target = CVCacheMakeTargetTexture(cache, 37, 21, &pixels);
    ASSERT_NE(target, nullptr);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels->width, 37u);
    EXPECT_EQ(pixels->height, 21u);
    EXPECT_GT(CVCacheTextureHandle(target), 0);
    EXPECT_LT(CVCacheTextureHandle(target), 1 << 20) << "a texture name, not an address";

    // A frame with a different value in every byte (rows padded in memory).
    for (uint32_t y = 0; y < 21; ++y)
        for (uint32_t x = 0; x < 37 * 4; ++x)
            pixels->data[y * pixels->bytesPerRow + x] = uint8_t(x * 7 + y * 13);
    VideoCacheTexture* t = CVCacheTextureFromImage(cache, pixels, 37, 21);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(TextureMatches(GetGLTextureFromCVTextureCache(t), pixels));

    // A released texture is reused, refilled, after a flush.
    const uint32_t name = GetGLTextureFromCVTextureCache(t);
    CVCacheTextureRelease(t);
    CVCacheFlush(cache);
    EXPECT_EQ(CVCacheFreeTextureCount(cache), 1);
    pixels->data[0] = 0xAB;
    VideoCacheTexture* again = CVCacheTextureFromImage(cache, pixels, 37, 21);
    EXPECT_EQ(GetGLTextureFromCVTextureCache(again), name);
    EXPECT_TRUE(TextureMatches(name, pixels));

    testing::internal::CaptureStdout();
    EXPECT_EQ(CVCacheTextureFromImage(cache, nullptr, 4, 4), nullptr);
    EXPECT_EQ(CVCacheTextureFromImage(cache, pixels, 64, 4), nullptr) << "larger than the image";
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Error at CVOpenGLESTextureCacheCreateTextureFromImage: "),
              std::string::npos);
    CVCacheTextureRelease(again);
    CVCacheTextureRelease(target);
    VideoPixelBufferRelease(pixels);
    CVCacheRelease(cache);

    // Without a device there is no cache.
    SetRealGfxDevice(nullptr);
    testing::internal::CaptureStdout();
    EXPECT_EQ(CVCacheCreate(), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error at CVOpenGLESTextureCacheCreate: -6660\n");
    SetRealGfxDevice(device);
}

// Under Metal the cache gives BGRA textures of the launch device holding the
// buffer's pixels, and the handle the engine gets is the texture's address.
TEST(VideoTextureCacheMetal, CacheTexturesAreBGRATexturesOfTheLaunchDevice)
{
    const int64_t liveBefore = Metal::GetLiveObjectCount();
    Metal::PushAutoreleasePool();
    Metal::EnableDefaultDevice();
    const int codes[] = {apiMetal};
    ASSERT_EQ(apiMetal, Shell::SelectRenderingAPI(codes, 1));

    VideoTextureCache* cache = CVCacheCreate();
    ASSERT_NE(nullptr, cache);
    VideoPixelBuffer* pixels = nullptr;
    VideoCacheTexture* target = CVCacheMakeTargetTexture(cache, 37, 21, &pixels);
    ASSERT_NE(nullptr, target);
    ASSERT_NE(nullptr, pixels);
    Metal::Texture* texture = static_cast<Metal::Texture*>(GetMetalTextureFromCVTextureCache(target));
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(Metal::kPixelFormatBGRA8Unorm, texture->GetPixelFormat());
    EXPECT_EQ(37u, texture->GetWidth());
    EXPECT_EQ(21u, texture->GetHeight());
    EXPECT_EQ(texture->GetDevice(), Shell::GetMetalDevice());
    EXPECT_EQ(reinterpret_cast<intptr_t>(texture), CVCacheTextureHandle(target));

    for (uint32_t y = 0; y < pixels->height; ++y)
        for (uint32_t x = 0; x < pixels->width * 4; ++x)
            pixels->data[size_t(y) * pixels->bytesPerRow + x] = uint8_t(x * 7 + y * 3);
    VideoCacheTexture* frame = CVCacheTextureFromImage(cache, pixels, 37, 21);
    ASSERT_NE(nullptr, frame);
    Metal::Texture* frameTexture = static_cast<Metal::Texture*>(GetMetalTextureFromCVTextureCache(frame));
    std::vector<uint8_t> read(37 * 21 * 4);
    ASSERT_TRUE(frameTexture->GetBytes(read.data(), 37 * 4, Metal::Region::Make2D(0, 0, 37, 21), 0));
    for (uint32_t y = 0; y < 21; ++y)
        EXPECT_EQ(0, std::memcmp(read.data() + y * 37 * 4, pixels->data + size_t(y) * pixels->bytesPerRow, 37 * 4)) << y;

    testing::internal::CaptureStdout();
    EXPECT_EQ(nullptr, CVCacheTextureFromImage(cache, pixels, 64, 4)) << "larger than the image";
    EXPECT_EQ("Error at CVOpenGLESTextureCacheCreateTextureFromImage: -6660\n", testing::internal::GetCapturedStdout());

    CVCacheTextureRelease(frame);
    CVCacheTextureRelease(target);
    CVCacheFlush(cache);
    VideoPixelBufferRelease(pixels);
    CVCacheRelease(cache);
    Shell::ReleaseRenderingAPI();
    Metal::DisableDefaultDevice();
    Metal::PopAutoreleasePool();
    EXPECT_EQ(liveBefore, Metal::GetLiveObjectCount());
}

TEST_F(ShellVideoTest, PlayerToTextureFollowsTheClockWithTheDecodedPixels)
{
    VideoPlayer player;
    RecordingDelegate events;
    player.delegate = &events;
    EXPECT_EQ(player.durationSeconds(), 0.0f);
    EXPECT_EQ(player.curFrameTexture(), 0);
    ASSERT_TRUE(player.loadVideo("file://" + VideoTestClip::Path()));
    EXPECT_FALSE(player.readyToPlay());
    player.Update(0);
    ASSERT_TRUE(player.readyToPlay());
    EXPECT_EQ(events.ready, 1);
    EXPECT_NEAR(player.durationSeconds(), 1.0f, 0.03f);
    EXPECT_EQ(player.videoSize().width, 64);
    ASSERT_TRUE(player.playToTexture());

    player.Update(0.2);
    const intptr_t handle = player.curFrameTexture();
    ASSERT_NE(handle, 0);
    EXPECT_EQ(player.curFrameTexture(), handle) << "same time: same texture, no new sample";
    // The reader reads past the frames whose time has come: the texture is
    // the first frame after the clock, with the pixels a decoder gives.
    VideoDecoder reference;
    std::string error;
    ASSERT_TRUE(reference.OpenFile(VideoTestClip::Path(), error));
    reference.Start();
    VideoPixelBuffer* frame = reference.CopyFrameForTime(0.24 + 1e-7);
    ASSERT_NE(frame, nullptr);
    EXPECT_NEAR(frame->presentationTime, 0.24, 1e-6);
    EXPECT_TRUE(VideoTestClip::PixelMatchesFrame(frame->data, 6));
    EXPECT_TRUE(TextureMatches(uint32_t(handle), frame));
    VideoPixelBufferRelease(frame);

    // Seconds seek to the nearest whole second (3 s: the clip's end).
    player.seekTo(2.6f);
    EXPECT_NEAR(MediaTimeGetSeconds(player.player()->GetCurrentTime()), 1.0, 0.03);
    EXPECT_EQ(events.finished, 0);
    // The reader runs out at the end: the cache goes, no texture.
    player.rewind();
    player.resume();
    for (int i = 0; i < 40; ++i)
    {
        player.Update(0.04);
        player.curFrameTexture();
    }
    EXPECT_EQ(events.finished, 1);
    EXPECT_EQ(player.curFrameTexture(), 0);
    player.unloadPlayer();
    EXPECT_FALSE(player.readyToPlay());
}

// The clip's sound (a 440 Hz stereo track and an 880 Hz mono one, both at
// half scale) plays on the audio output on the player's clock, at the
// volume set for all its tracks, and stops with the player.
TEST(ShellVideoPlayerSound, EveryAudioTrackPlaysAtTheVolumeSetAndStopsWithThePlayer)
{
    RecordedOutput output;
    VideoPlayer player;
    RecordingDelegate events;
    player.delegate = &events;
    EXPECT_FALSE(player.setAudioVolume(0.5f)) << "not ready";
    ASSERT_TRUE(player.loadVideo("file://" + VideoTestClip::Path()));
    player.Update(0);
    ASSERT_TRUE(player.readyToPlay());
    auto run = [&](double seconds) {
        for (int i = 0; i < int(std::lround(seconds * 60)); ++i)
        {
            player.Update(1.0 / 60);
            output.Advance(1.0 / 60);
        }
    };
    ASSERT_TRUE(player.playVideoPlayer());
    run(0.4);
    EXPECT_NEAR(output.Level(440, 0.1), 0.5, 0.03);
    EXPECT_NEAR(output.Level(880, 0.1), 0.5, 0.03);
    ASSERT_TRUE(player.setAudioVolume(0.5f));
    run(0.3);
    EXPECT_NEAR(output.Level(440, 0.45), 0.25, 0.02);
    EXPECT_NEAR(output.Level(880, 0.45), 0.25, 0.02);
    player.unloadPlayer();
    run(0.2);
    EXPECT_EQ(output.PeakFrom(0.72), 0.0);
}

TEST_F(ShellVideoTest, PlayerErrorsGoToTheDelegateWithALine)
{
    VideoPlayer player;
    RecordingDelegate events;
    player.delegate = &events;
    EXPECT_FALSE(player.loadVideo(""));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(player.loadVideo("file:///nonexistent/clip.mp4"));
    player.Update(0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(events.errors, 1);
    EXPECT_EQ(out.rfind("[prepareAsset]Error: ", 0), 0u) << out;
    EXPECT_FALSE(player.playToTexture());

    VideoPlayer stream;
    stream.delegate = &events;
    ASSERT_TRUE(stream.loadVideo(VideoTestClip::Path()));
    stream.Update(0);
    ASSERT_TRUE(stream.readyToPlay());
    EXPECT_TRUE(VideoPlayer::CanPlayToTexture("file:///a.mp4"));
    EXPECT_FALSE(VideoPlayer::CanPlayToTexture("https://example.invalid/a.mp4"));
}

TEST_F(ShellVideoTest, PlayerOpensOnlyFilesAndHttpStreams)
{
    const std::string clip = VideoTestClip::Path();
    const struct
    {
        std::string url;
        bool plays;
    } cases[] = {
        {"file://" + clip, true},
        {clip, true},
        {"concat:" + clip + "|" + clip, false},
        {"subfile,,start,0,end,0,,:" + clip, false},
        {"pipe:0", false},
    };
    for (const auto& c : cases)
    {
        VideoPlayer player;
        RecordingDelegate events;
        player.delegate = &events;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(player.loadVideo(c.url));
        player.Update(0);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(player.readyToPlay(), c.plays) << c.url;
        EXPECT_EQ(events.errors, c.plays ? 0 : 1) << c.url;
        if (!c.plays)
            EXPECT_EQ(out.rfind("[prepareAsset]Error: ", 0), 0u) << out;
    }
    // An http location is tried over the network (nothing listens on port 1).
    VideoDecoder decoder;
    std::string error;
    EXPECT_FALSE(decoder.OpenURL("http://127.0.0.1:1/clip.mp4", error));
    EXPECT_EQ(error.find("only file"), std::string::npos) << error;
}

TEST(VideoPlayerAspect, FillOnlyWhenWithinAPixel)
{
    const struct
    {
        VideoSize video, screen;
        bool fill;
    } cases[] = {
        {{1920, 1080}, {1334, 750}, true},  {{1920, 1080}, {1920, 1080}, true}, {{1920, 1080}, {1136, 640}, false},
        {{1920, 1080}, {2048, 1536}, false}, {{640, 480}, {1024, 768}, true},  {{1920, 1080}, {667, 375}, true},
        {{1920, 1080}, {568, 320}, false},  {{1920, 1080}, {812, 375}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VideoPlayer::CheckScalingModeAspectFill(c.video, c.screen), c.fill)
            << c.screen.width << "x" << c.screen.height;
}

TEST_F(ShellVideoTest, FullScreenMovieKinds)
{
    // Player-view kind: started on the next turn, presented when ready,
    // decoded on the clock to the end, then gone.
    EXPECT_FALSE(IsFullScreenVideoPlaying());
    PlayFullScreenMovie("file://" + VideoTestClip::Path(), VideoColor(), 2, 1);
    ASSERT_TRUE(IsFullScreenVideoPlaying());
    ASSERT_NE(currentAVKitVideoPlayback, nullptr);
    EXPECT_EQ(currentAVKitVideoPlayback->videoPlayer, nullptr) << "nothing starts before the next turn";
    EXPECT_TRUE(currentAVKitVideoPlayback->prefersStatusBarHidden());
    int frames = 0;
    for (int i = 0; i < 60 && IsFullScreenVideoPlaying(); ++i)
        if (VideoPixelBuffer* f = TickFullScreenVideo(0.04, VideoSize{1024, 768}))
        {
            ++frames;
            VideoPixelBufferRelease(f);
        }
    EXPECT_FALSE(IsFullScreenVideoPlaying());
    EXPECT_GE(frames, 20);

    // A touch-down ends a cancel-on-touch movie at once.
    PlayFullScreenMovie("file://" + VideoTestClip::Path(), VideoColor(), 2, 1);
    TickFullScreenVideo(0.04, VideoSize{1024, 768});
    TickFullScreenVideo(0.04, VideoSize{1024, 768});
    ASSERT_TRUE(IsFullScreenVideoPlaying());
    EXPECT_TRUE(FullScreenVideoTouchBegan());
    EXPECT_FALSE(IsFullScreenVideoPlaying());
    // Without cancel-on-touch the touch is the movie's but ends nothing.
    PlayFullScreenMovie("file://" + VideoTestClip::Path(), VideoColor(), 0, 1);
    TickFullScreenVideo(0.04, VideoSize{1024, 768});
    EXPECT_TRUE(FullScreenVideoTouchBegan());
    EXPECT_TRUE(IsFullScreenVideoPlaying());
    TryResumeFullScreenVideo();
    StopFullScreenVideo();
    EXPECT_FALSE(IsFullScreenVideoPlaying());
    EXPECT_FALSE(FullScreenVideoTouchBegan());

    // Movie-player kind whose player cannot be made ends at its start.
    currentMPVideoPlayback = new MPVideoPlayback("file:///nonexistent.mp4", VideoColor(), 0, 1, true);
    EXPECT_TRUE(IsFullScreenVideoPlaying());
    TickFullScreenVideo(0.04, VideoSize{1024, 768});
    EXPECT_FALSE(IsFullScreenVideoPlaying());

    // Movie-player kind: a 1920 × 1080-like fit on a matching screen turns
    // to aspect fill; it plays to the end.
    currentMPVideoPlayback = new MPVideoPlayback("file://" + VideoTestClip::Path(), VideoColor(), 0, 1, false);
    MPVideoPlayback* mp = currentMPVideoPlayback;
    for (int i = 0; i < 3; ++i)
        TickFullScreenVideo(0.04, VideoSize{640, 480});
    ASSERT_EQ(currentMPVideoPlayback, mp);
    ASSERT_NE(mp->moviePlayer, nullptr);
    EXPECT_EQ(mp->moviePlayer->scalingMode, 2);
    for (int i = 0; i < 60 && IsFullScreenVideoPlaying(); ++i)
        VideoPixelBufferRelease(TickFullScreenVideo(0.04, VideoSize{640, 480}));
    EXPECT_FALSE(IsFullScreenVideoPlaying());
    StopFullScreenVideo();
}

// Last in the program: a route change is remembered for the rest of the
// process. Before it a paused texture player stays paused; after it the
// next texture request plays it again, even though the user paused it.
TEST_F(ShellVideoTest, AfterAnAudioRouteChangeATextureRequestResumesAPausedPlayer)
{
    VideoPlayer player;
    ASSERT_TRUE(player.loadVideo("file://" + VideoTestClip::Path()));
    player.Update(0);
    ASSERT_TRUE(player.playToTexture());
    player.Update(0.1);
    ASSERT_NE(player.curFrameTexture(), 0);
    player.pause();
    player.Update(0.1);
    player.curFrameTexture();
    EXPECT_FALSE(player.isPlaying());
    // A full-screen movie of the movie-player kind, paused.
    currentMPVideoPlayback = new MPVideoPlayback("file://" + VideoTestClip::Path(), VideoColor(), 0, 1, false);
    MPVideoPlayback* mp = currentMPVideoPlayback;
    TickFullScreenVideo(0.04, VideoSize{640, 480});
    ASSERT_NE(mp->moviePlayer, nullptr);
    mp->moviePlayer->pause();
    EXPECT_FALSE(mp->moviePlayer->player.isPlaying());

    FullScreenVideoAudioRouteChanged();
    EXPECT_TRUE(mp->moviePlayer->player.isPlaying()) << "the movie plays on";
    EXPECT_FALSE(player.isPlaying()) << "the change alone plays nothing";
    player.curFrameTexture();
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(player.player()->GetRate(), 1.0f);
    StopFullScreenVideo();
}
