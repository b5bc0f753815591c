// Output voices read back from the tap on the output: blocks placed at their
// media time, resampled, scaled by volume and mute, held by a pause, dropped
// by a flush, and a voice that outlives its system.
#include "tests/AudioKit/AudioKitTestSupport.h"

#include <cmath>

using namespace AudioKit;
using namespace audiokit_test;

namespace
{
// Goertzel's amplitude of `hz` over frames [from, from + n) of one channel.
double Level(const TapCapture& tap, size_t from, size_t n, double hz, int channel = 0)
{
    const double c = 2.0 * std::cos(2.0 * M_PI * hz / kRate);
    double s1 = 0.0, s2 = 0.0;
    for (size_t i = from; i < from + n && i < tap.Frames(); ++i)
    {
        const double s0 = tap.At(i, channel) + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return std::sqrt(std::max(s1 * s1 + s2 * s2 - c * s1 * s2, 0.0)) * 2.0 / double(n);
}

double Peak(const TapCapture& tap, size_t from, size_t to)
{
    double peak = 0.0;
    for (size_t i = from; i < to && i < tap.Frames(); ++i)
        peak = std::max({peak, double(std::fabs(tap.At(i, 0))), double(std::fabs(tap.At(i, 1)))});
    return peak;
}

size_t Frames(double seconds) { return size_t(seconds * kRate); }
} // namespace

class KitOutputVoice : public KitFixture
{
public:
    void SetUp() override
    {
        KitFixture::SetUp();
        ASSERT_EQ(system->CreateOutputVoice(&voice), kOK);
    }
    void TearDown() override
    {
        if (voice)
            voice->Release();
        KitFixture::TearDown();
    }
    // A tone submitted in blocks of 1024 frames from `time` on.
    void SubmitTone(double time, double seconds, double hz, int rate, int channels, float amplitude = 0.5f)
    {
        const std::vector<float> tone = Sine(size_t(seconds * rate), hz, rate, amplitude);
        for (size_t at = 0; at < tone.size(); at += 1024)
        {
            const unsigned n = unsigned(std::min<size_t>(1024, tone.size() - at));
            std::vector<const float*> planes(size_t(channels), tone.data() + at);
            ASSERT_EQ(voice->Submit(time + double(at) / rate, rate, channels, n, planes.data()), kOK);
        }
    }
    void RenderSeconds(double seconds) { Render(unsigned(std::ceil(seconds * kRate / kBlock))); }

    OutputVoice* voice = nullptr;
};

TEST_F(KitOutputVoice, BlocksPlayAtTheirMediaTimeAtTheirFrequencyAndLevel)
{
    struct Case
    {
        int rate, channels;
        double hz;
    };
    // As recorded; a mono 44.1 kHz track resampled, on both output channels.
    const Case cases[] = {{48000, 2, 1000.0}, {44100, 1, 441.0}, {24000, 2, 750.0}};
    for (const Case& c : cases)
    {
        tap.samples.clear();
        ASSERT_EQ(voice->Flush(), kOK);
        ASSERT_EQ(voice->SetTime(10.0), kOK);
        SubmitTone(10.1, 0.2, c.hz, c.rate, c.channels);
        RenderSeconds(0.4);
        EXPECT_EQ(Peak(tap, 0, Frames(0.1) - 8), 0.0) << c.rate << ": silence before the block's time";
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_NEAR(Level(tap, Frames(0.12), Frames(0.16), c.hz, ch), 0.5, 0.01) << c.rate << " channel " << ch;
            EXPECT_LT(Level(tap, Frames(0.12), Frames(0.16), c.hz * 1.1, ch), 0.03) << c.rate << ": another frequency";
        }
        // Silence after the last block, once its last frame has faded.
        EXPECT_EQ(Peak(tap, Frames(0.302), tap.Frames()), 0.0) << c.rate << ": silence after the last block";
        double time = 0.0;
        ASSERT_EQ(voice->GetTime(&time), kOK);
        EXPECT_NEAR(time, 10.0 + double(tap.Frames()) / kRate, 1e-9);
    }
}

TEST_F(KitOutputVoice, VolumeMuteSpeedPauseAndFlush)
{
    struct Case
    {
        const char* name;
        float volume;
        bool mute;
        double speed;
        double hz;    // the frequency heard
        double level; // its amplitude
    };
    const Case cases[] = {
        {"full", 1.0f, false, 1.0, 500.0, 0.5},
        {"half volume", 0.5f, false, 1.0, 500.0, 0.25},
        {"muted", 1.0f, true, 1.0, 500.0, 0.0},
        {"double speed", 1.0f, false, 2.0, 1000.0, 0.5},
    };
    for (const Case& c : cases)
    {
        tap.samples.clear();
        voice->Flush();
        voice->SetTime(0.0);
        voice->SetVolume(c.volume);
        voice->SetMute(c.mute);
        voice->SetSpeed(c.speed);
        SubmitTone(0.0, 1.0, 500.0, kRate, 2);
        RenderSeconds(0.3);
        EXPECT_NEAR(Level(tap, Frames(0.05), Frames(0.2), c.hz), c.level, 0.01) << c.name;
        double time = 0.0;
        voice->GetTime(&time);
        EXPECT_NEAR(time, c.speed * double(tap.Frames()) / kRate, 1e-9) << c.name << ": a muted voice moves on too";
    }
    voice->SetVolume(1.0f);
    voice->SetMute(false);
    voice->SetSpeed(1.0);

    // A pause takes the voice down to silence over its ramp's frames, then
    // holds it where its sound stopped; it rises again and goes on from there.
    tap.samples.clear();
    double before = 0.0, after = 0.0;
    voice->GetTime(&before);
    voice->SetPaused(true);
    RenderSeconds(0.1);
    voice->GetTime(&after);
    const double fall = 64.0 / kRate; // the voice's ramp
    EXPECT_NEAR(after, before + fall, 1e-9);
    EXPECT_EQ(Peak(tap, Frames(fall), tap.Frames()), 0.0);
    voice->SetPaused(false);
    RenderSeconds(0.1);
    EXPECT_NEAR(Level(tap, Frames(0.1), Frames(0.1), 500.0), 0.5, 0.01);
    // A 500 Hz tone at 0.5 steps by at most 2 pi 500 / 48000 * 0.5 a frame.
    const double toneStep = 2.0 * M_PI * 500.0 / kRate * 0.5;
    double step = 0.0;
    for (size_t i = 1; i < tap.Frames(); ++i)
        step = std::max(step, double(std::fabs(tap.At(i, 0) - tap.At(i - 1, 0))));
    EXPECT_LT(step, toneStep * 1.05) << "no step at the pause or the resume";

    // A flush drops what is queued; the wave it stood in plays on, falling,
    // for a few milliseconds (an owner's seek), with no step on the way.
    tap.samples.clear();
    voice->Flush();
    double queued = -1.0;
    voice->GetQueuedSeconds(&queued);
    EXPECT_EQ(queued, 0.0);
    RenderSeconds(0.1);
    EXPECT_GT(Peak(tap, 0, Frames(0.002)), 0.2) << "it falls rather than stops";
    step = 0.0;
    for (size_t i = 1; i < tap.Frames(); ++i)
        step = std::max(step, double(std::fabs(tap.At(i, 0) - tap.At(i - 1, 0))));
    EXPECT_LT(step, toneStep * 1.05) << "no step at the flush";
    const double toneBend = toneStep * 2.0 * M_PI * 500.0 / kRate;
    double bend = 0.0;
    for (size_t i = 2; i < tap.Frames(); ++i)
        bend = std::max(bend, double(std::fabs(tap.At(i, 0) - 2.0f * tap.At(i - 1, 0) + tap.At(i - 2, 0))));
    EXPECT_LT(bend, toneBend * 1.5) << "no corner where it begins to fall";
    EXPECT_EQ(Peak(tap, Frames(0.006), tap.Frames()), 0.0) << "silent once the wave has fallen";
}

// Volume and mute changed while a tone sounds (a movie's track muted or
// turned down by its player): the level glides to the new one over a few
// milliseconds, with no corner in the wave, where a step of the gain (or
// a mute's hold of the last frame) would click.
TEST_F(KitOutputVoice, VolumeAndMuteChangedMidWaveGlideToTheirNewLevel)
{
    struct Case
    {
        const char* what;
        void (*change)(OutputVoice&);
        double level; // the tone's amplitude after the change
    } cases[] = {
        {"muted", [](OutputVoice& v) { v.SetMute(true); }, 0.0},
        {"unmuted", [](OutputVoice& v) { v.SetMute(false); }, 0.5},
        {"turned down", [](OutputVoice& v) { v.SetVolume(0.25f); }, 0.125},
        {"turned up", [](OutputVoice& v) { v.SetVolume(1.0f); }, 0.5},
    };
    SubmitTone(0.0, 1.0, 375.0, kRate, 1); // 128 frames a period
    const double ownBend = 0.5 * std::pow(2.0 * M_PI * 375.0 / kRate, 2.0);
    for (const Case& c : cases)
    {
        Render(5);
        const size_t changed = tap.Frames();
        c.change(*voice);
        Render(5);
        double bend = 0.0;
        for (size_t i = changed - 64; i < tap.Frames(); ++i)
            bend = std::max(bend, double(std::fabs(tap.At(i, 0) - 2.0f * tap.At(i - 1, 0) + tap.At(i - 2, 0))));
        EXPECT_LE(bend, ownBend * 1.5) << c.what;
        EXPECT_NEAR(Level(tap, changed + Frames(0.008), 6 * 128, 375.0), c.level, 0.005) << c.what;
    }
}

// Blocks whose times were worked out apart (from a clip's timestamps, say)
// meet with the last bits of the seam's time differing: the wave goes on
// across the seam, where a gap of a fraction of a frame fell and rose again.
TEST_F(KitOutputVoice, BlocksThatMeetWithinAFractionOfAFramePlayOnAcrossTheSeam)
{
    const std::vector<float> tone = Sine(2048, 375.0, kRate);
    const double seam = 1024.0 / kRate;
    const float* first[] = {tone.data()};
    const float* second[] = {tone.data() + 1024};
    ASSERT_EQ(voice->Submit(0.0, kRate, 1, 1024, first), kOK);
    ASSERT_EQ(voice->Submit(std::nextafter(std::nextafter(seam, 1.0), 1.0), kRate, 1, 1024, second), kOK);
    RenderSeconds(0.04);
    double worst = 0.0;
    for (size_t i = 80; i < 1900; ++i)
        worst = std::max(worst, double(std::fabs(tap.At(i, 0) - tone[i])));
    EXPECT_LT(worst, 1e-4) << "the tone as submitted, past the voice's first rise";
}

// A voice that starts or stops in the middle of its wave (a constant level
// here) rises from silence and falls back to it over a few frames, where a
// cut would step the whole level at once: a click.
TEST_F(KitOutputVoice, AVoiceRisesAndFadesInsteadOfSteppingToAndFromSilence)
{
    const std::vector<float> level(size_t(Frames(0.1)), 0.5f);
    const float* planes[] = {level.data()};
    ASSERT_EQ(voice->Submit(0.05, kRate, 1, unsigned(level.size()), planes), kOK);
    RenderSeconds(0.2);
    double step = 0.0;
    for (size_t i = 1; i < tap.Frames(); ++i)
        step = std::max(step, double(std::fabs(tap.At(i, 0) - tap.At(i - 1, 0))));
    EXPECT_LT(step, 0.02) << "the largest step between neighbouring frames";
    EXPECT_NEAR(Peak(tap, Frames(0.1), Frames(0.11)), 0.5, 1e-6) << "the level itself, between the ramps";
    EXPECT_EQ(Peak(tap, Frames(0.152), tap.Frames()), 0.0);

    // Released by its owner while it sounds, it fades out too.
    tap.samples.clear();
    ASSERT_EQ(voice->SetTime(0.0), kOK);
    ASSERT_EQ(voice->Submit(0.0, kRate, 1, unsigned(level.size()), planes), kOK);
    RenderSeconds(0.05);
    ASSERT_EQ(voice->Release(), kOK);
    voice = nullptr;
    RenderSeconds(0.05);
    step = 0.0;
    for (size_t i = 1; i < tap.Frames(); ++i)
        step = std::max(step, double(std::fabs(tap.At(i, 0) - tap.At(i - 1, 0))));
    EXPECT_LT(step, 0.02) << "released mid-sound";
    EXPECT_EQ(Peak(tap, tap.Frames() - Frames(0.04), tap.Frames()), 0.0);
}

// A tone released mid-wave, as a movie's sound is when the movie ends: the
// wave bends no more sharply at the release than it does on its own, and
// is silent a few milliseconds later.
TEST_F(KitOutputVoice, AToneReleasedMidWavePlaysOnFadingWithoutACorner)
{
    SubmitTone(0.0, 0.2, 392.0, kRate, 1);
    RenderSeconds(0.05);
    const size_t released = tap.Frames();
    ASSERT_GT(Peak(tap, released - 64, released), 0.3) << "released while it sounds";
    ASSERT_EQ(voice->Release(), kOK);
    voice = nullptr;
    RenderSeconds(0.05);
    auto bend = [&](size_t from, size_t to) {
        double b = 0.0;
        for (size_t i = from + 2; i < to; ++i)
            b = std::max(b, double(std::fabs(tap.At(i, 0) - 2.0f * tap.At(i - 1, 0) + tap.At(i - 2, 0))));
        return b;
    };
    const double own = bend(Frames(0.01), released);
    EXPECT_LE(bend(released - 64, tap.Frames()), own * 1.5) << "at the release";
    EXPECT_EQ(Peak(tap, released + Frames(0.01), tap.Frames()), 0.0);
}

TEST_F(KitOutputVoice, AVoiceReleasedAsItsPauseBeginsPlaysOutItsFallOnItsOwnSamples)
{
    // A movie closed right after its pause: the voice's fall to silence,
    // begun by the pause, is not cut by the release.
    SubmitTone(0.0, 0.2, 1000.0, kRate, 1);
    Render(10);
    const size_t paused = tap.Frames();
    ASSERT_GT(std::fabs(tap.At(paused - 1, 0)), 0.3) << "paused mid-wave";
    ASSERT_EQ(voice->SetPaused(true), kOK);
    ASSERT_EQ(voice->Release(), kOK);
    voice = nullptr;
    Render(2);
    const std::vector<float> tone = Sine(Frames(0.2), 1000.0, kRate);
    double own = 0.0, step = 0.0;
    for (size_t i = 1; i < tone.size(); ++i)
        own = std::max(own, double(std::fabs(tone[i] - tone[i - 1])));
    for (size_t i = paused - kBlock; i < tap.Frames(); ++i)
        step = std::max(step, double(std::fabs(tap.At(i, 0) - tap.At(i - 1, 0))));
    EXPECT_LE(step, own * 1.01);
    EXPECT_GT(Peak(tap, paused + 20, paused + 21), 0.1) << "it falls rather than stops";
    EXPECT_EQ(Peak(tap, paused + 64, tap.Frames()), 0.0) << "silent once fallen";
}

// Set to another time while it sounds (its owner puts it back in step with
// the picture): the wave it stood in falls while the wave at the new time
// rises, instead of jumping mid-wave, and from then on it plays the wave at
// the new time.
TEST_F(KitOutputVoice, AToneMovedToAnotherTimeMidWaveCrossFadesToTheWaveThere)
{
    const double hz = 500.0;
    SubmitTone(0.0, 1.0, hz, kRate, 1);
    RenderSeconds(0.1);
    const size_t moved = tap.Frames();
    const double to = 0.2371;
    ASSERT_EQ(voice->SetTime(to), kOK);
    RenderSeconds(0.1);
    const double own = 0.5 * 2.0 * M_PI * hz / kRate;
    double step = 0.0;
    for (size_t i = 1; i < tap.Frames(); ++i)
        step = std::max(step, double(std::fabs(tap.At(i, 0) - tap.At(i - 1, 0))));
    EXPECT_LE(step, own * 1.4) << "the largest step between neighbouring frames";
    double off = 0.0;
    for (size_t i = moved + Frames(0.01); i < tap.Frames(); ++i)
    {
        const double want = 0.5 * std::sin(2.0 * M_PI * hz * (to + double(i - moved) / kRate));
        off = std::max(off, std::fabs(double(tap.At(i, 0)) - want));
    }
    EXPECT_LT(off, 1e-3) << "the wave at the new time";
}

TEST_F(KitOutputVoice, ABlockBeforeTheQueuesEndReplacesWhatFollowsAndBadBlocksAreRefused)
{
    SubmitTone(0.0, 0.5, 500.0, kRate, 2);
    SubmitTone(0.1, 0.1, 800.0, kRate, 2); // from 0.1 on only this
    double queued = 0.0;
    voice->GetQueuedSeconds(&queued);
    EXPECT_NEAR(queued, 0.2, 1e-3);
    RenderSeconds(0.3);
    EXPECT_NEAR(Level(tap, 0, Frames(0.08), 500.0), 0.5, 0.02);
    EXPECT_NEAR(Level(tap, Frames(0.11), Frames(0.08), 800.0), 0.5, 0.02);
    EXPECT_EQ(Peak(tap, Frames(0.202), tap.Frames()), 0.0);

    const float sample = 0.0f;
    const float* planes[1] = {&sample};
    EXPECT_EQ(voice->Submit(0.0, 0, 1, 1, planes), kErrInvalidParam);
    EXPECT_EQ(voice->Submit(0.0, kRate, 0, 1, planes), kErrInvalidParam);
    EXPECT_EQ(voice->Submit(NAN, kRate, 1, 1, planes), kErrInvalidParam);
    const float* missing[2] = {&sample, nullptr};
    EXPECT_EQ(voice->Submit(0.0, kRate, 2, 1, missing), kErrInvalidParam);
    EXPECT_EQ(voice->Submit(0.0, kRate, 1, 1, nullptr), kErrInvalidParam);
    // A full queue refuses more, unless the voice has passed its blocks
    // without a mix (a suspended output).
    voice->Flush();
    voice->SetTime(0.0);
    const std::vector<float> silence(64, 0.0f);
    const float* plane[1] = {silence.data()};
    Result last = kOK;
    for (int i = 0; i < 300 && last == kOK; ++i)
        last = voice->Submit(i * 64.0 / kRate, kRate, 1, 64, plane);
    EXPECT_EQ(last, kErrMemory);
    voice->SetTime(1.0);
    EXPECT_EQ(voice->Submit(1.0, kRate, 1, 64, plane), kOK);

    EXPECT_EQ(voice->SetSpeed(-1.0), kErrInvalidFloat);
    EXPECT_EQ(voice->SetTime(INFINITY), kErrInvalidFloat);
}

TEST_F(KitOutputVoice, TheOutputSystemIsTheLastInitialisedAndTheVoiceOutlivesIt)
{
    EXPECT_EQ(GetOutputSystem(), system);
    SubmitTone(0.0, 0.5, 500.0, kRate, 2);
    // Across a Close and Init the voice plays on where it was.
    ASSERT_EQ(system->Close(), kOK);
    EXPECT_EQ(GetOutputSystem(), nullptr);
    ASSERT_EQ(system->Init(32, 0, nullptr), kOK);
    ASSERT_EQ(system->SetVirtualClock(true), kOK);
    EXPECT_EQ(GetOutputSystem(), system);
    RenderSeconds(0.1);
    EXPECT_NEAR(Level(tap, Frames(0.01), Frames(0.08), 500.0), 0.5, 0.01);
    // A released system leaves the voice inert; releasing it then is safe.
    Stop();
    EXPECT_EQ(GetOutputSystem(), nullptr);
    EXPECT_EQ(voice->Flush(), kOK);
}
