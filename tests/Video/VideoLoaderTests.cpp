// The media loader on clips of our own: opening from a path, a URL and a
// byte range, readiness and track properties, frames by media time, play,
// pause, seek, step, loop, rate scaling, end of clip, audio taps and direct
// tracks, and damaged input.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/Video/VideoDecoder.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/Video/AVFoundationMediaLoader.h"
#include "Runtime/Video/AVFoundationVideoPlayback.h"
#include "tests/Support/Http/LoopbackHttpServer.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/TempFolder.h"
#include "tests/Video/support/RecordedOutput.h"
#include "tests/Video/support/VideoTestClip.h"

namespace
{
// Records what the taps hand the engine side.
class RecordingPlayback : public AVFoundationVideoPlayback
{
public:
    bool enabled[2] = {true, true};
    bool target[2] = {true, true};
    std::atomic<int> frames[2] = {0, 0};
    std::atomic<int> writes{0};
    std::atomic<int> clears{0};
    std::atomic<bool> destroyed{false};
    std::atomic<bool> wroteAfterDestroy{false};
    uint16_t setupChannels[2] = {0, 0};
    uint32_t setupRate[2] = {0, 0};
    float firstPeak[2] = {0, 0};

    bool IsAudioTrackEnabled(uint16_t t) const override { return t < 2 && enabled[t]; }
    bool AudioTrackHasTarget(uint16_t t) const override { return t < 2 && target[t]; }
    bool SetupAudioTrackOutput(uint16_t t, uint16_t channels, uint32_t rate) override
    {
        setupChannels[t] = channels;
        setupRate[t] = rate;
        return true;
    }
    bool WriteAudioTrackSamples(uint16_t t, const float* samples, uint32_t n) override
    {
        if (destroyed.load())
            wroteAfterDestroy.store(true);
        for (uint32_t i = 0; i < n * setupChannels[t]; ++i)
            firstPeak[t] = std::max(firstPeak[t], std::fabs(samples[i]));
        frames[t] += int(n);
        ++writes;
        return true;
    }
    void ClearAudioTrackBuffers() override { ++clears; }
};

struct Events
{
    int ready = 0;
    int ended = 0;
    int seeks = 0;
    std::vector<std::string> errors;
    static void Ready(void* t) { ++static_cast<Events*>(t)->ready; }
    static void Ended(void* t) { ++static_cast<Events*>(t)->ended; }
    static void Seeked(void* t) { ++static_cast<Events*>(t)->seeks; }
    static void Error(void* t, const core::string& m) { static_cast<Events*>(t)->errors.push_back(m.c_str()); }
};

class MediaLoaderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CreateFileSystem();
        priv.playback = &playback;
        loader = new AVFoundationMediaLoader(&priv, false);
        loader->SetReadyCallback(&Events::Ready, &events);
        loader->SetReachedEndCallback(&Events::Ended, &events);
        loader->SetErrorCallback(&Events::Error, &events);
    }
    void TearDown() override
    {
        if (loader)
            loader->StopOutput();
        delete loader;
        DestroyFileSystem();
    }
    bool UpdateUntilReady(int limit = 50)
    {
        for (int i = 0; i < limit && !loader->IsReady(); ++i)
            loader->Update(0.0);
        return loader->IsReady();
    }
    // The colour of the frame the loader hands out at a media time.
    int FrameAt(double seconds)
    {
        VideoPixelBuffer* b = loader->copyPixelBufferForItemTime(MediaTimeMakeWithSeconds(seconds, 12800));
        if (!b)
            return -1;
        int found = -2;
        for (int f = 0; f < 8; ++f)
            if (VideoTestClip::PixelMatchesFrame(b->data + b->bytesPerRow * 20 + 4 * 30, f))
                found = f;
        VideoPixelBufferRelease(b);
        return found;
    }
    double Now() const { return MediaTimeGetSeconds(loader->GetCurrentTime()); }
    // Updates until the queued seek completions have run.
    void Settle()
    {
        for (int i = 0; i < 5; ++i)
            loader->Update(0.0);
    }

    RecordingPlayback playback;
    PlayerPriv priv;
    Events events;
    AVFoundationMediaLoader* loader = nullptr;
};
} // namespace

TEST_F(MediaLoaderTest, PropertiesBeforeTheTrackIsKnown)
{
    EXPECT_EQ(loader->GetTimeScale(), 1000000000);
    EXPECT_EQ(loader->GetWidth(), 0u);
    EXPECT_EQ(loader->GetHeight(), 0u);
    EXPECT_EQ(loader->GetDuration(), 0.0);
    EXPECT_EQ(loader->GetFrameRate(), 0.0);
    EXPECT_EQ(MediaTimeCompare(loader->GetCurrentTime(), MediaTimeZero()), 0);
    AVFoundationMediaLoader split(&priv, true);
    EXPECT_EQ(split.GetPixelFormat(), 1);
    EXPECT_EQ(loader->GetPixelFormat(), 0);
}

TEST_F(MediaLoaderTest, OpensAFileBecomesReadyOnceAndPlaysFramesOnTheClock)
{
    ASSERT_TRUE(loader->OpenWithURL(core::string(("FiLe://" + VideoTestClip::Path()).c_str())));
    EXPECT_FALSE(loader->Open(core::string("file:///other.mp4"))); // an asset exists: no change
    loader->Play(); // before readiness: starts once the output is configured
    EXPECT_FALSE(loader->IsPlaying());
    ASSERT_TRUE(UpdateUntilReady());
    EXPECT_EQ(events.ready, 1);
    EXPECT_TRUE(events.errors.empty());
    EXPECT_EQ(loader->GetWidth(), 64u);
    EXPECT_EQ(loader->GetHeight(), 48u);
    EXPECT_NEAR(loader->GetFrameRate(), 25.0, 1e-6);
    EXPECT_NEAR(loader->GetDuration(), 1.0, 0.03);
    EXPECT_GT(loader->GetTimeScale(), 0);
    EXPECT_NE(loader->GetTimeScale(), 1000000000);
    EXPECT_EQ(loader->GetCompositionRateMultiplier(), 1);
    EXPECT_EQ(loader->GetReadChunkSize(), 131072u);
    EXPECT_TRUE(loader->IsPlaying());
    EXPECT_FLOAT_EQ(loader->GetPlaybackRate(), 1.0f);

    Settle();
    EXPECT_EQ(FrameAt(Now()), 0);
    EXPECT_EQ(FrameAt(Now()), -1) << "the same frame is not new twice";
    for (int i = 0; i < 5; ++i)
        loader->Update(0.04);
    EXPECT_NEAR(Now(), 0.2, 1e-3);
    EXPECT_EQ(FrameAt(Now()), 5);
    loader->Pause();
    loader->Update(0.5);
    EXPECT_NEAR(Now(), 0.2, 1e-3) << "paused: the clock stands";
    EXPECT_FALSE(loader->IsPlaying());
}

// A clip at an http address streams: the loader becomes ready on what the
// server sends and hands out its frames on the clock, as from a file.
TEST_F(MediaLoaderTest, OpensAnHttpURLAndPlaysWhatTheServerSends)
{
    std::ifstream in(VideoTestClip::Path(), std::ios::binary);
    const std::string clip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The whole clip, or the byte range a request asks for.
    LoopbackHttpServer server([&clip](const TestHttpRequest& request) {
        TestHttpResponse response;
        response.headers = {{"Content-Type", "video/mp4"}, {"Accept-Ranges", "bytes"}};
        size_t from = 0, to = clip.size() - 1;
        const std::string range = request.Header("Range");
        if (std::sscanf(range.c_str(), "bytes=%zu-%zu", &from, &to) >= 1 && from < clip.size())
        {
            to = std::min(to, clip.size() - 1);
            response.status = 206;
            response.headers.push_back(
                {"Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(to) + "/" + std::to_string(clip.size())});
        }
        response.body = clip.substr(from, to - from + 1);
        return response;
    });
    ASSERT_GT(server.Port(), 0);
    ASSERT_TRUE(loader->OpenWithURL(core::string(server.Url("/clips/test.mp4").c_str())));
    ASSERT_TRUE(UpdateUntilReady());
    EXPECT_TRUE(events.errors.empty()) << events.errors[0];
    EXPECT_GE(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests()[0].target, "/clips/test.mp4");
    EXPECT_EQ(loader->GetWidth(), 64u);
    loader->Play();
    Settle();
    for (int i = 0; i < 5; ++i)
        loader->Update(0.04);
    EXPECT_EQ(FrameAt(Now()), 5);
}

TEST_F(MediaLoaderTest, SeekWithCallbackStepLoopAndEnd)
{
    ASSERT_TRUE(loader->OpenWithURL(core::string(VideoTestClip::Path().c_str())));
    ASSERT_TRUE(UpdateUntilReady());
    loader->SeekTo(MediaTimeMakeWithSeconds(0.5, 600), true, &Events::Seeked, &events, MediaTimeZero(), MediaTimeZero());
    Settle();
    EXPECT_EQ(events.seeks, 1);
    EXPECT_NEAR(Now(), 0.5, 1e-3);
    EXPECT_EQ(FrameAt(0.5), 12 % 8);

    ASSERT_TRUE(loader->CanStep());
    loader->StepForwards();
    EXPECT_NEAR(Now(), 0.52, 1e-3);
    EXPECT_EQ(FrameAt(Now()), 13 % 8);

    // Looping: the end seeks back to zero and still reports the end.
    loader->SetLoop(true);
    loader->Play();
    for (int i = 0; i < 30 && events.ended == 0; ++i)
        loader->Update(0.04);
    EXPECT_EQ(events.ended, 1);
    Settle();
    EXPECT_LT(Now(), 0.2);
    EXPECT_TRUE(loader->IsPlaying());

    // Without looping the player pauses at the end.
    loader->SetLoop(false);
    for (int i = 0; i < 40 && events.ended == 1; ++i)
        loader->Update(0.04);
    EXPECT_EQ(events.ended, 2);
    EXPECT_FLOAT_EQ(loader->GetPlayerRate(), 0.0f);
    EXPECT_NEAR(Now(), 1.0, 0.03);

    // Stop goes back to zero and replaces a stored seek callback by none.
    loader->Stop();
    Settle();
    EXPECT_EQ(events.seeks, 1);
    EXPECT_NEAR(Now(), 0.0, 1e-6);
}

TEST_F(MediaLoaderTest, RateSplitsIntoMultiplierAndPlayerRate)
{
    ASSERT_TRUE(loader->OpenWithURL(core::string(VideoTestClip::Path().c_str())));
    ASSERT_TRUE(UpdateUntilReady());
    loader->Play();
    loader->Update(0.2);
    struct Case
    {
        float rate;
        int multiplier;
        float playerRate;
    } cases[] = {{1.4f, 1, 1.4f}, {3.0f, 4, 0.75f}, {1.0f, 1, 1.0f}, {2.5f, 2, 1.25f}, {2.0f, 2, 1.0f},
                 {1.0f, 1, 1.0f}, {2.0f, 1, 2.0f}, {-3.0f, 4, -0.75f}, {0.0f, 1, 0.0f}};
    for (const Case& c : cases)
    {
        const double before = Now();
        loader->SetPlaybackRate(c.rate);
        EXPECT_EQ(loader->GetCompositionRateMultiplier(), c.multiplier) << c.rate;
        EXPECT_FLOAT_EQ(loader->GetPlayerRate(), c.playerRate) << c.rate;
        // During a multiplier change the pending media time is the answer.
        EXPECT_NEAR(Now(), before, 1e-3) << c.rate;
        Settle();
        EXPECT_NEAR(Now(), before, 2e-3) << c.rate;
    }
    // Media time advances at the requested rate whatever the split.
    loader->SetPlaybackRate(3.0f);
    Settle();
    const double t0 = Now();
    loader->Update(0.1);
    EXPECT_NEAR(Now() - t0, 0.3, 2e-3);
}

TEST_F(MediaLoaderTest, EndOfClipDuringAMultiplierChangeIsIgnored)
{
    ASSERT_TRUE(loader->OpenWithURL(core::string(VideoTestClip::Path().c_str())));
    ASSERT_TRUE(UpdateUntilReady());
    loader->SetLoop(true);
    loader->Play();
    loader->SeekTo(MediaTimeMakeWithSeconds(0.9, 600));
    Settle();
    loader->SetPlaybackRate(3.0f); // change pending until its seek completes
    loader->PlayerReachedEnd();
    loader->RunQueued();
    EXPECT_EQ(events.ended, 0);
}

TEST_F(MediaLoaderTest, PlaysAByteRangeInsideALargerFile)
{
    uint64_t offset = 0, size = 0;
    const std::string& path = VideoTestClip::EmbeddedPath(offset, size);
    ASSERT_TRUE(loader->OpenWithFile(core::string(path.c_str()), offset, size));
    ASSERT_TRUE(UpdateUntilReady());
    EXPECT_TRUE(events.errors.empty());
    EXPECT_EQ(loader->GetWidth(), 64u);
    loader->SeekTo(MediaTimeMakeWithSeconds(0.84, 600));
    Settle();
    EXPECT_EQ(FrameAt(0.84), 21 % 8);
    EXPECT_EQ(loader->GetNumAudioTracks(), 2);
}

TEST_F(MediaLoaderTest, TapsDivertAudioToTheEngineUntilStopOutput)
{
    playback.target[1] = false; // the mono track plays directly
    ASSERT_TRUE(loader->OpenWithURL(core::string(VideoTestClip::Path().c_str())));
    ASSERT_TRUE(UpdateUntilReady());
    EXPECT_EQ(loader->GetNumAudioTracks(), 2);
    EXPECT_EQ(loader->GetNumAudioChannels(0), 2);
    EXPECT_EQ(loader->GetNumAudioChannels(1), 1);
    EXPECT_EQ(loader->GetNumAudioChannels(2), 0);
    EXPECT_EQ(std::string(loader->GetAudioLanguageCode(0).c_str()), "eng");
    EXPECT_EQ(std::string(loader->GetAudioLanguageCode(1).c_str()), "");
    EXPECT_EQ(std::string(loader->GetAudioLanguageCode(7).c_str()), "");
    EXPECT_EQ(playback.setupChannels[0], 2);
    EXPECT_EQ(playback.setupRate[0], 48000u);

    loader->Play();
    for (int i = 0; i < 10; ++i)
        loader->Update(0.05);
    // The decoder's thread delivers the audio up to a little ahead of the clock.
    for (int i = 0; i < 200 && playback.frames[0] < 24000; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(playback.frames[0].load(), 24000);
    EXPECT_EQ(playback.frames[1].load(), 0) << "a direct track never reaches the engine";
    EXPECT_GT(playback.firstPeak[0], 0.3f);

    // A seek back to the start drops the engine's buffered samples.
    const int clearsBefore = playback.clears.load();
    loader->SeekTo(MediaTimeZero());
    Settle();
    for (int i = 0; i < 200 && playback.clears.load() == clearsBefore; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(playback.clears.load(), clearsBefore);

    // After StopOutput no tap writes, so the playback object may go.
    loader->StopOutput();
    playback.destroyed = true;
    const int writes = playback.writes.load();
    loader->Update(0.3);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(playback.writes.load(), writes);
    EXPECT_FALSE(playback.wroteAfterDestroy.load());
    EXPECT_TRUE(loader->IsTerminated());
}

TEST_F(MediaLoaderTest, DirectVolumeAndMuteKeepTheWholeMix)
{
    playback.target[1] = false;
    ASSERT_TRUE(loader->OpenWithURL(core::string(VideoTestClip::Path().c_str())));
    ASSERT_TRUE(UpdateUntilReady());
    EXPECT_FALSE(loader->GetDirectAudioMute(2));
    EXPECT_FLOAT_EQ(loader->GetDirectAudioVolume(1), 1.0f);
    loader->SetDirectAudioMute(true, 1);
    loader->SetDirectAudioVolume(0.5f, 1); // stored, not applied while muted
    auto mix = loader->GetAudioMix();
    ASSERT_EQ(mix.size(), 2u);
    EXPECT_TRUE(mix[0].tapped);
    EXPECT_EQ(mix[1].track, 1);
    EXPECT_FLOAT_EQ(mix[1].volume, 0.0f);
    loader->SetDirectAudioMute(false, 1);
    mix = loader->GetAudioMix();
    ASSERT_EQ(mix.size(), 2u) << "the tap stays in the mix";
    EXPECT_TRUE(mix[0].tapped);
    EXPECT_FLOAT_EQ(mix[1].volume, 0.5f);
    EXPECT_FLOAT_EQ(loader->GetDirectAudioVolume(1), 0.5f);
}

TEST_F(MediaLoaderTest, DirectTracksPlayOnTheAudioOutputAtTheirVolumeOnThePlayersClock)
{
    RecordedOutput output;
    playback.target[0] = playback.target[1] = false; // both tracks play directly
    ASSERT_TRUE(loader->OpenWithURL(core::string(VideoTestClip::Path().c_str())));
    ASSERT_TRUE(UpdateUntilReady());
    loader->SetDirectAudioVolume(0.5f, 0);
    loader->SetDirectAudioMute(true, 1);
    // Frames as the player runs them: the clip's clock, then the mix.
    auto run = [&](double seconds) {
        for (int i = 0; i < int(std::lround(seconds * 60)); ++i)
        {
            loader->Update(1.0 / 60);
            output.Advance(1.0 / 60);
        }
    };
    loader->Play();
    run(0.5);
    EXPECT_NEAR(output.Level(440, 0.1), 0.25, 0.02) << "the stereo track at half volume";
    EXPECT_LT(output.Level(880, 0.1), 0.005) << "the mono track muted";
    loader->SetDirectAudioMute(false, 1);
    run(0.3);
    EXPECT_NEAR(output.Level(880, 0.55), 0.5, 0.03) << "unmuted, 44.1 kHz played at 48 kHz";
    EXPECT_NEAR(output.Level(440, 0.55), 0.25, 0.02);
    // A pause holds the sound; playing on goes on from where it stood, to
    // the end of the clip, and silence after it.
    loader->Pause();
    run(0.2);
    EXPECT_LT(output.Level(440, 0.82, 0.15), 0.005);
    loader->Play();
    run(0.5);
    EXPECT_NEAR(output.Level(440, 1.02, 0.15), 0.25, 0.02);
    EXPECT_EQ(output.PeakFrom(1.3), 0.0);
    // After StopOutput the direct tracks are silent too.
    loader->SeekTo(MediaTimeZero());
    loader->Play();
    loader->StopOutput();
    run(0.3);
    EXPECT_EQ(output.PeakFrom(1.5), 0.0);
}

// A seek while a direct track sounds, forwards and back, and the seek that
// rescales the clip for a new rate: the sound crosses from the wave it stood
// in to the wave at the new time with never a larger step or a sharper bend
// than the tone's own, where a cut mid-wave would click.
TEST_F(MediaLoaderTest, ASeekWhileTheSoundPlaysCrossesToTheNewTimeWithoutAClick)
{
    struct Case
    {
        const char* what;
        double seekTo; // media seconds; negative: a rate change instead
        double speed;  // how fast the tone plays after it
    } cases[] = {{"forwards", 0.6131, 1.0}, {"back", 0.1017, 1.0}, {"a new rate", -1.0, 2.5}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        RecordedOutput output;
        playback.target[0] = false; // the stereo 440 Hz track plays directly
        playback.enabled[1] = false;
        ASSERT_TRUE(loader->OpenWithURL(core::string(VideoTestClip::Path().c_str())));
        ASSERT_TRUE(UpdateUntilReady());
        auto run = [&](int frames) {
            for (int i = 0; i < frames; ++i)
            {
                loader->Update(1.0 / 60);
                output.Advance(1.0 / 60);
            }
        };
        loader->Play();
        run(21);
        const size_t seekAt = output.Left().size();
        if (c.seekTo >= 0.0)
            loader->SeekTo(MediaTimeMakeWithSeconds(c.seekTo, 48000));
        else
            loader->SetPlaybackRate(float(c.speed));
        run(9);
        const std::vector<float>& s = output.Left();
        const int rate = RecordedOutput::kRate;
        ASSERT_GT(s.size(), seekAt + size_t(0.1 * rate));
        auto most = [&](size_t from, size_t to, int order) {
            double m = 0.0;
            for (size_t i = from + 2; i < to; ++i)
                m = std::max(m, double(std::fabs(order == 1 ? s[i] - s[i - 1] : s[i] - 2.0f * s[i - 1] + s[i - 2])));
            return m;
        };
        // The tone's own wave, well into the clip and before the seek.
        const size_t own0 = size_t(0.12 * rate), own1 = seekAt - size_t(0.02 * rate);
        ASSERT_NEAR(output.Level(440, 0.12), 0.5, 0.05) << "the tone plays";
        const double ownStep = most(own0, own1, 1), ownBend = most(own0, own1, 2);
        const size_t end = seekAt + size_t(0.1 * rate);
        EXPECT_LE(most(own1, end, 1), ownStep * c.speed * 1.1) << "no step at the seek";
        EXPECT_LE(most(own1, end, 2), ownBend * c.speed * c.speed * 1.5) << "no corner at the seek";
        EXPECT_NEAR(output.Level(440 * c.speed, double(seekAt) / rate + 0.03, 0.05), 0.5, 0.05) << "the tone goes on";
    }
}

TEST_F(MediaLoaderTest, ClipWithoutAudioConfiguresNothing)
{
    ASSERT_TRUE(loader->OpenWithURL(core::string(VideoTestClip::SilentPath().c_str())));
    ASSERT_TRUE(UpdateUntilReady());
    EXPECT_EQ(loader->GetNumAudioTracks(), 0);
    EXPECT_TRUE(loader->GetAudioMix().empty());
    EXPECT_FALSE(loader->GetDirectAudioMute(0));
}

TEST_F(MediaLoaderTest, DamagedAndMissingClipsFailWithoutACrash)
{
    TempFolder folder("video-bad");
    std::ifstream in(VideoTestClip::Path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string truncated = folder / "truncated.mp4";
    std::ofstream(truncated, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size() / 3));
    const std::string garbage = folder / "garbage.mp4";
    std::ofstream(garbage, std::ios::binary) << std::string(4096, '\x5a');

    for (const std::string& path : {truncated, garbage})
    {
        LogCapture::Scope capture;
        events.errors.clear();
        ASSERT_TRUE(loader->OpenWithURL(core::string(path.c_str())));
        for (int i = 0; i < 20; ++i)
            loader->Update(0.04);
        // Tracks that fail to load are retried four times, then reported.
        ASSERT_EQ(events.errors.size(), 1u) << path;
        EXPECT_EQ(events.errors[0], "Player failed to load \"file://" + path + "\"");
        EXPECT_EQ(loader->GetStatus(), 2);
        EXPECT_FALSE(loader->IsReady());
        loader->Close();
        loader->SetErrorCallback(&Events::Error, &events);
    }
    // A range past the file's end reads nothing and fails the same way.
    uint64_t offset = 0, size = 0;
    const std::string& embedded = VideoTestClip::EmbeddedPath(offset, size);
    events.errors.clear();
    ASSERT_TRUE(loader->OpenWithFile(core::string(embedded.c_str()), 1u << 30, 100));
    for (int i = 0; i < 20; ++i)
        loader->Update(0.0);
    EXPECT_EQ(events.errors.size(), 1u);
    EXPECT_EQ(loader->GetStatus(), 2);
    // An empty URL and a missing file for a byte range fail at once.
    EXPECT_FALSE(loader->OpenWithURL(core::string("")));
    EXPECT_EQ(loader->GetStatus(), 2);
    EXPECT_FALSE(loader->OpenWithFile(core::string((folder / "none.bin").c_str()), 0, 0));
    EXPECT_EQ(loader->GetStatus(), 2);
}

// A clip with sound and no picture loads its tracks: the missing video
// track is reported once, the status stays as it was and the loader never
// becomes ready (no reopening, as for tracks that fail to load).
TEST_F(MediaLoaderTest, AClipWithoutAVideoTrackIsReportedAndNeverReady)
{
    const std::string& path = VideoTestClip::AudioOnlyPath();
    LogCapture::Scope capture;
    ASSERT_TRUE(loader->OpenWithURL(core::string(path.c_str())));
    for (int i = 0; i < 20; ++i)
        loader->Update(0.04);
    ASSERT_EQ(events.errors.size(), 1u);
    EXPECT_EQ(events.errors[0], "No video tracks found in file://" + path);
    EXPECT_EQ(loader->GetStatus(), 0);
    EXPECT_FALSE(loader->IsReady());
    EXPECT_EQ(events.ready, 0);
    EXPECT_EQ(loader->GetWidth(), 0u);
    EXPECT_EQ(loader->GetNumAudioTracks(), 0);
    // A seek has no picture to move and completes at once.
    loader->SeekTo(MediaTimeMakeWithSeconds(0.5, 600), true, &Events::Seeked, &events, MediaTimeZero(), MediaTimeZero());
    Settle();
    EXPECT_EQ(events.seeks, 1);
}

TEST(MediaLoaderURL, BackslashesAreLoggedAndReplaced)
{
    CreateFileSystem();
    {
        LogCapture::Scope capture;
        PlayerPriv priv;
        AVFoundationMediaLoader loader(&priv, false);
        std::string withBackslash = VideoTestClip::Path();
        withBackslash[withBackslash.rfind('/')] = '\\';
        ASSERT_TRUE(loader.OpenWithURL(core::string(withBackslash.c_str())));
        EXPECT_TRUE(LogCapture::Contains("URL passed to VideoPlayer contains '\\' which is explicitly forbidden by RFC 2396. They were changed to '/'."));
        for (int i = 0; i < 10 && !loader.IsReady(); ++i)
            loader.Update(0);
        EXPECT_TRUE(loader.IsReady());
        loader.StopOutput();
    }
    DestroyFileSystem();
}
