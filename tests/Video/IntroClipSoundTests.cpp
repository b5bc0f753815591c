// The game's intro movies as the build writes them: their tone read back
// through the decoder falls to silence at the end of the clip, and played
// on the audio output to the end it leaves no tick, whether its blocks run
// out before the movie stops or the movie stops first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Platform/AudioKit/AudioKit.h"
#include "Platform/Video/MediaAudioOutput.h"
#include "Platform/Video/VideoDecoder.h"
#include "tests/Video/support/RecordedOutput.h"

namespace
{
const char* const kIntros[] = {"intro-1080", "intro-844", "intro-580", "intro-small"};
constexpr double kToneHz = 392.0;

std::string IntroPath(const char* name) { return std::string(VELMO_GAME_RAW) + "/" + name + ".mp4"; }

// The largest sample-to-sample step and bend (second difference) over [from, to).
double Step(const std::vector<float>& s, size_t from, size_t to)
{
    double m = 0.0;
    for (size_t i = std::max<size_t>(from, 1); i < to && i < s.size(); ++i)
        m = std::max(m, double(std::fabs(s[i] - s[i - 1])));
    return m;
}
double Bend(const std::vector<float>& s, size_t from, size_t to)
{
    double m = 0.0;
    for (size_t i = std::max<size_t>(from, 2); i < to && i < s.size(); ++i)
        m = std::max(m, double(std::fabs(s[i] - 2.0f * s[i - 1] + s[i - 2])));
    return m;
}
double Peak(const std::vector<float>& s, size_t from, size_t to)
{
    double m = 0.0;
    for (size_t i = from; i < to && i < s.size(); ++i)
        m = std::max(m, double(std::fabs(s[i])));
    return m;
}

// Every sample of the clip's first audio track's first channel, in order,
// as the decoder hands them out while a consumer's clock runs to past the end.
std::vector<float> DecodeTone(const std::string& path, int& rate, double& duration)
{
    std::vector<float> left;
    VideoDecoder decoder;
    std::string error;
    EXPECT_TRUE(decoder.OpenFile(path, error)) << path << ": " << error;
    if (decoder.GetAudioTracks().empty())
    {
        ADD_FAILURE() << path << " has no sound";
        return left;
    }
    rate = int(decoder.GetAudioTracks()[0].sampleRate);
    duration = decoder.GetDuration();
    decoder.SetAudioHandler([&left](const AudioBlock& b) {
        if (b.track == 0 && !b.channels.empty())
            left.insert(left.end(), b.channels[0].begin(), b.channels[0].begin() + b.frames);
    });
    decoder.Start();
    for (double t = 0.0; t < duration + 0.5; t += 0.04)
    {
        decoder.SetClock(t);
        if (VideoPixelBuffer* frame = decoder.CopyFrameForTime(t))
            VideoPixelBufferRelease(frame);
        decoder.WaitForAudio(t + 0.2);
    }
    decoder.Stop();
    return left;
}

// An intro on the output as the overlay's movie player plays it: each frame
// moves the picture's clock and sets the sound in step with it, then the
// mix moves on; at the end the sound is released and its fade mixed.
class IntroOnOutput
{
public:
    explicit IntroOnOutput(const char* name)
    {
        std::string error;
        opened = decoder.OpenFile(IntroPath(name), error);
        EXPECT_TRUE(opened) << name << ": " << error;
        audio.reset(new MediaAudioOutput(&decoder));
        audio->SetTrackDirect(0, true);
        decoder.SetAudioHandler([this](const AudioBlock& b) { audio->Submit(b); });
        decoder.Start();
    }
    ~IntroOnOutput() { decoder.Stop(); }
    void Frame(double clockStep, double mixStep)
    {
        time += clockStep;
        decoder.SetClock(time);
        if (VideoPixelBuffer* frame = decoder.CopyFrameForTime(time))
            VideoPixelBufferRelease(frame);
        audio->SetClock(time, 1.0);
        output.Advance(mixStep);
    }
    const std::vector<float>& Finish()
    {
        audio->Stop();
        output.Advance(0.1);
        decoder.Stop();
        return output.Left();
    }

    RecordedOutput output;
    VideoDecoder decoder;
    std::unique_ptr<MediaAudioOutput> audio;
    bool opened = false;
    double time = 0.0;
};
} // namespace

TEST(IntroClipSound, TheToneFallsToSilenceAtTheEndOfEveryIntro)
{
    for (const char* name : kIntros)
    {
        SCOPED_TRACE(name);
        int rate = 0;
        double duration = 0.0;
        const std::vector<float> s = DecodeTone(IntroPath(name), rate, duration);
        ASSERT_GT(rate, 0);
        ASSERT_GT(s.size(), size_t(1.9 * rate)) << "the whole tone";
        // The tone's own wave, away from its ends.
        const size_t mid0 = size_t(0.5 * rate), mid1 = size_t(1.5 * rate);
        ASSERT_NEAR(Peak(s, mid0, mid1), 0.5, 0.05);
        const double ownStep = Step(s, mid0, mid1);
        ASSERT_NEAR(ownStep, 0.5 * 2.0 * M_PI * kToneHz / rate, 0.005);
        // It fades out with never a larger step than the wave's own, and is
        // silent over the clip's last tenth of a second: the game lets go of
        // the sound when the picture ends, and the sound may trail it by a
        // few frames.
        const size_t tail = size_t((duration - 0.3) * rate);
        EXPECT_LE(Step(s, tail, s.size()), ownStep * 1.05);
        EXPECT_LT(Peak(s, size_t((duration - 0.1) * rate), s.size()), 0.005) << "the last tenth of a second";
    }
}

// The intro played to its end on the output as the overlay's movie player
// plays it (the clock set every frame, the sound released when the movie
// finishes): when the frames step past the end of its sound, the voice's
// blocks run out first; when the sound trails the picture, the release
// comes while blocks are left.
TEST(IntroClipSound, TheMixedIntroEndsWithoutATick)
{
    struct Case
    {
        const char* what;
        double frameStep;
        double overrun; // how far past the clip's end the last frame steps
    } cases[] = {
        {"the blocks run out", 1.0 / 60, 0.05},
        {"released before its blocks run out", 1.0 / 50, -0.04},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        IntroOnOutput intro("intro-1080");
        ASSERT_TRUE(intro.opened);
        const double duration = intro.decoder.GetDuration();
        const int frames = int(std::ceil((duration + c.overrun) / c.frameStep - 1e-6));
        for (int i = 1; i <= frames; ++i)
            intro.Frame(c.frameStep, c.frameStep);
        const std::vector<float>& s = intro.Finish();
        const int rate = RecordedOutput::kRate;
        const size_t mid0 = size_t(0.5 * rate), mid1 = size_t(1.5 * rate);
        ASSERT_NEAR(Peak(s, mid0, mid1), 0.5, 0.05) << "the tone plays";
        const double ownStep = Step(s, mid0, mid1), ownBend = Bend(s, mid0, mid1);
        const size_t end0 = size_t((duration - 0.3) * rate);
        EXPECT_LE(Step(s, end0, s.size()), ownStep * 1.05);
        EXPECT_LE(Bend(s, end0, s.size()), ownBend * 1.5) << "no corner where the sound stops";
        EXPECT_EQ(Peak(s, s.size() - size_t(0.05 * rate), s.size()), 0.0);
    }
}

// A hitch on the real clock sets the sound back in step with the picture
// mid-tone: the frame clock runs ahead of the mix (the mixer held back) or
// the mix runs ahead of the frame clock, past the output's tolerance. The
// wave it stood in falls while the wave at the picture's time rises, so no
// sample steps much beyond the tone's own step; a jump there stepped by up
// to twice the tone's level.
TEST(IntroClipSound, ASoundSetBackInStepWithThePictureMidToneCrossFades)
{
    struct Case
    {
        const char* what;
        double clockStep; // the hitch frame's step of the picture's clock
        double mixStep;   // and of the mix
    } cases[] = {
        {"the picture runs ahead of the mix", 0.2, 1.0 / 60},
        {"the mix runs ahead of the picture", 1.0 / 60, 0.2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        IntroOnOutput intro("intro-580");
        ASSERT_TRUE(intro.opened);
        for (int i = 1; i <= 60; ++i)
        {
            const bool hitch = i == 40;
            intro.Frame(hitch ? c.clockStep : 1.0 / 60, hitch ? c.mixStep : 1.0 / 60);
        }
        const std::vector<float>& s = intro.Finish();
        const int rate = RecordedOutput::kRate;
        const size_t mid0 = size_t(0.2 * rate), mid1 = size_t(0.6 * rate);
        ASSERT_NEAR(Peak(s, mid0, mid1), 0.5, 0.05) << "the tone plays";
        const double ownStep = Step(s, mid0, mid1);
        // The two waves' weights move along a raised cosine over a few
        // milliseconds: a little more than the wave's own step.
        EXPECT_LE(Step(s, mid0, s.size()), ownStep * 1.4);
    }
}
