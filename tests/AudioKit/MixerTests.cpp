// The mixer read back from a tap on the master: gains, panning, positions,
// loops, delays on the DSP clock, resampling, 3D and voice limits.
#include "tests/AudioKit/AudioKitTestSupport.h"

#include <algorithm>
#include <cmath>

using namespace AudioKit;
using namespace audiokit_test;

namespace
{
// Which sample of a Ramp a mixed value came from (gain g): -1 for silence.
long RampIndex(float v, float g)
{
    if (std::fabs(v) < 1e-9f)
        return -1;
    return std::lround(v / g * 65536.0f) - 1;
}

const float kCentre = std::cos(float(M_PI) * 0.25f); // equal-power gain at pan 0
} // namespace

class KitMixer : public KitFixture
{
};

TEST_F(KitMixer, VolumeAndPanGiveEqualPowerGains)
{
    struct Case
    {
        float volume, pan, left, right;
    };
    const Case cases[] = {
        {1.0f, 0.0f, kCentre, kCentre},
        {0.5f, 0.0f, 0.5f * kCentre, 0.5f * kCentre},
        {1.0f, -1.0f, 1.0f, 0.0f},
        {0.25f, 1.0f, 0.0f, 0.25f},
        {1.0f, 0.5f, std::cos(float(M_PI) * 0.375f), std::sin(float(M_PI) * 0.375f)},
    };
    std::vector<float> tone = Sine(4096, 1000.0);
    for (const Case& c : cases)
    {
        tap.samples.clear();
        Sound* sound = MakeSound(tone);
        Channel* channel = nullptr;
        ASSERT_EQ(system->PlaySound(kChannelFree, sound, true, &channel), kOK);
        ASSERT_EQ(channel->SetVolume(c.volume), kOK);
        ASSERT_EQ(channel->SetPan(c.pan), kOK);
        ASSERT_EQ(channel->SetPaused(false), kOK);
        Render(8);
        ASSERT_EQ(tap.Frames(), 8 * kBlock);
        for (size_t i = 0; i < tap.Frames(); i += 37)
        {
            EXPECT_NEAR(tap.At(i, 0), tone[i] * c.left, 1e-6f) << "frame " << i << " pan " << c.pan;
            EXPECT_NEAR(tap.At(i, 1), tone[i] * c.right, 1e-6f) << "frame " << i << " pan " << c.pan;
        }
        sound->Release();
        Render(1); // the stopped voice's tail
    }
}

TEST_F(KitMixer, StereoSoundKeepsItsSidesAndBalancesWithPan)
{
    std::vector<float> stereo;
    for (int i = 0; i < 1024; ++i)
        stereo.push_back(0.25f), stereo.push_back(-0.5f);
    Sound* sound = MakeSound(stereo, 2);
    Channel* channel = nullptr;
    ASSERT_EQ(system->PlaySound(kChannelFree, sound, true, &channel), kOK);
    channel->SetPan(0.5f);
    channel->SetPaused(false);
    Render(1);
    EXPECT_FLOAT_EQ(tap.At(10, 0), 0.25f * 0.5f);
    EXPECT_FLOAT_EQ(tap.At(10, 1), -0.5f);
}

TEST_F(KitMixer, PausedChannelIsSilentAndKeepsItsPlace)
{
    Sound* sound = MakeSound(Ramp(8192));
    Channel* channel = nullptr;
    ASSERT_EQ(system->PlaySound(kChannelFree, sound, true, &channel), kOK);
    channel->SetPan(-1.0f);
    Render(2);
    for (float v : tap.samples)
        ASSERT_EQ(v, 0.0f);
    bool playing = false;
    ASSERT_EQ(channel->IsPlaying(&playing), kOK);
    EXPECT_TRUE(playing);
    channel->SetPaused(false);
    Render(1);
    EXPECT_EQ(RampIndex(tap.At(2 * kBlock, 0), 1.0f), 0);
    unsigned pos = 0;
    channel->GetPosition(&pos, kTimeUnitPCM);
    EXPECT_EQ(pos, kBlock);
}

TEST_F(KitMixer, SeekLoopAndEndLandOnExactSamples)
{
    std::vector<float> ramp = Ramp(1000);
    Sound* sound = MakeSound(ramp, 1, kRate, kMode2D | kModeLoopNormal);
    ASSERT_EQ(sound->SetLoopPoints(100, kTimeUnitPCM, 199, kTimeUnitPCM), kOK);
    Channel* channel = nullptr;
    ASSERT_EQ(system->PlaySound(kChannelFree, sound, true, &channel), kOK);
    channel->SetPan(-1.0f);
    ASSERT_EQ(channel->SetPosition(150, kTimeUnitPCM), kOK);
    EXPECT_EQ(channel->SetPosition(1000, kTimeUnitPCM), kErrInvalidPosition);
    channel->SetPaused(false);
    Render(2);
    // 150..199, then 100..199 again and again; a voice entering mid-sound
    // glides in across its first block.
    EXPECT_LT(tap.At(0, 0), ramp[150] * 0.01f);
    for (size_t i = kBlock; i < 2 * kBlock; ++i)
    {
        long expected = i < 50 ? long(150 + i) : long(100 + (i - 50) % 100);
        ASSERT_EQ(RampIndex(tap.At(i, 0), 1.0f), expected) << "frame " << i;
    }

    // Turning the loop off plays on to the end, then the channel ends once.
    static int ends = 0;
    ends = 0;
    channel->SetCallback([](Channel*, int type, void*, void*) -> Result {
        if (type == kChannelCallbackEnd)
            ++ends;
        return kOK;
    });
    channel->SetMode(kModeLoopOff);
    tap.samples.clear();
    Render(4);
    size_t last = 0;
    for (size_t i = 0; i < tap.Frames(); ++i)
        if (tap.At(i, 0) != 0.0f)
            last = i;
    EXPECT_EQ(RampIndex(tap.At(last, 0), 1.0f), 999);
    EXPECT_EQ(ends, 0); // delivered on the main thread's update
    system->Update();
    EXPECT_EQ(ends, 1);
    bool playing = true;
    EXPECT_EQ(channel->IsPlaying(&playing), kErrInvalidHandle);
    EXPECT_FALSE(playing);
}

TEST_F(KitMixer, LoopCountPlaysTheLoopThatManyTimesMore)
{
    Sound* sound = MakeSound(Ramp(40), 1, kRate, kMode2D | kModeLoopNormal);
    sound->SetLoopPoints(10, kTimeUnitPCM, 19, kTimeUnitPCM);
    Channel* channel = nullptr;
    ASSERT_EQ(system->PlaySound(kChannelFree, sound, true, &channel), kOK);
    channel->SetPan(-1.0f);
    channel->SetLoopCount(2);
    channel->SetPaused(false);
    Render(1);
    std::vector<long> got;
    for (size_t i = 0; i < tap.Frames(); ++i)
        if (tap.At(i, 0) != 0.0f)
            got.push_back(RampIndex(tap.At(i, 0), 1.0f));
    std::vector<long> expected;
    for (long i = 0; i < 20; ++i) expected.push_back(i);
    for (int pass = 0; pass < 2; ++pass)
        for (long i = 10; i < 20; ++i) expected.push_back(i);
    for (long i = 20; i < 40; ++i) expected.push_back(i);
    EXPECT_EQ(got, expected);
}

TEST_F(KitMixer, DelaysOnTheDSPClockStartPauseAndStopAtTheirTick)
{
    Sound* sound = MakeSound(Ramp(8192));
    Channel* a = nullptr;
    Channel* b = nullptr;
    ASSERT_EQ(system->PlaySound(kChannelFree, sound, true, &a), kOK);
    ASSERT_EQ(system->PlaySound(kChannelFree, sound, true, &b), kOK);
    a->SetPan(-1.0f);
    b->SetPan(1.0f);
    // a starts at tick 300 and stops at 700; b starts at once and pauses at
    // 100. Each falls to silence over the next few milliseconds from its tick.
    ASSERT_EQ(a->SetDelay(kDelayDSPClockStart, 0, 300), kOK);
    ASSERT_EQ(a->SetDelay(kDelayDSPClockEnd, 0, 700), kOK);
    ASSERT_EQ(b->SetDelay(kDelayDSPClockPause, 0, 100), kOK);
    a->SetPaused(false);
    b->SetPaused(false);
    Render(4);
    const std::vector<float> ramp = Ramp(8192);
    const size_t fall = size_t(kRate) * 5 / 1000;
    for (size_t i = 0; i < tap.Frames(); ++i)
    {
        float left = i >= 300 && i < 700 ? ramp[i - 300] : 0.0f;
        if (i >= 700 && i < 700 + fall)
            left = ramp[i - 300] * (1.0f - float(i - 700 + 1) / float(fall));
        ASSERT_NEAR(tap.At(i, 0), left, 1e-7f) << i;
        float right = i < 100 ? ramp[i] : 0.0f;
        if (i >= 100 && i < 100 + fall)
            right = ramp[i] * (1.0f - float(i - 100 + 1) / float(fall));
        ASSERT_NEAR(tap.At(i, 1), right, 1e-7f) << i;
    }
    bool paused = false;
    b->GetPaused(&paused);
    EXPECT_TRUE(paused);
    // Held where its sound stopped, at the end of the fall.
    unsigned at = 0;
    b->GetPosition(&at, kTimeUnitPCM);
    EXPECT_EQ(at, 100 + fall);
    unsigned hi = 1, lo = 0;
    system->GetDSPClock(&hi, &lo);
    EXPECT_EQ(hi, 0u);
    EXPECT_EQ(lo, 4 * kBlock);
}

TEST_F(KitMixer, ResamplerInterpolatesBetweenSourceSamples)
{
    // A 24 kHz ramp at a 48 kHz output: every other frame is a midpoint.
    std::vector<float> src = {0.0f, 0.5f, 1.0f, 0.5f, 0.0f, -0.5f, -1.0f, -0.5f};
    std::vector<float> longer;
    for (int i = 0; i < 256; ++i)
        longer.insert(longer.end(), src.begin(), src.end());
    Sound* sound = MakeSound(longer, 1, kRate / 2);
    Channel* channel = nullptr;
    ASSERT_EQ(system->PlaySound(kChannelFree, sound, true, &channel), kOK);
    channel->SetPan(-1.0f);
    channel->SetPaused(false);
    Render(1);
    for (size_t i = 0; i + 1 < 2 * longer.size() - 1 && i < kBlock; ++i)
    {
        float expected = i % 2 == 0 ? longer[i / 2] : 0.5f * (longer[i / 2] + longer[i / 2 + 1]);
        ASSERT_NEAR(tap.At(i, 0), expected, 1e-6f) << i;
    }
    // Frequency changes the step: at 96 kHz every other source sample is skipped.
    channel->SetFrequency(float(kRate * 2));
    unsigned before = 0;
    channel->GetPosition(&before, kTimeUnitPCM);
    Render(1);
    unsigned after = 0;
    channel->GetPosition(&after, kTimeUnitPCM);
    EXPECT_EQ(after - before, 2 * kBlock);
}

namespace
{
// A voice walked frame by frame: linear interpolation on a 32.32 position,
// the loop's last frame interpolating towards its first, the end of the
// sound ending the voice. Unlooped cases have loopEnd 0.
std::vector<float> WalkedVoice(const std::vector<float>& samples, int channels, int rate, uint32_t loopStart,
                               uint32_t loopEnd, size_t frames)
{
    const uint64_t length = samples.size() / size_t(channels);
    const uint64_t step = uint64_t(double(float(rate) / kRate) * 4294967296.0);
    const bool loops = loopEnd > 0;
    std::vector<float> out(frames * 2, 0.0f);
    uint64_t at = 0;
    for (size_t i = 0; i < frames; ++i)
    {
        const uint64_t index = at >> 32;
        if (index >= length)
            break;
        const float frac = float(double(at & 0xFFFFFFFFu) / 4294967296.0);
        const uint64_t next = loops && index >= loopEnd ? loopStart : index + 1;
        for (int c = 0; c < channels; ++c)
        {
            const float a = samples[index * channels + c];
            const float b = next < length ? samples[next * channels + c] : 0.0f;
            out[i * 2 + c] = frac == 0.0f ? a : a + (b - a) * frac;
        }
        at += step;
        if (loops && (at >> 32) > loopEnd)
            while ((at >> 32) > loopEnd)
                at -= uint64_t(loopEnd - loopStart + 1) << 32;
        else if (!loops && (at >> 32) >= length)
            break;
    }
    return out;
}
} // namespace

TEST_F(KitMixer, ResampledVoicesTurnAtTheirLoopAndStopAtTheirEnd)
{
    struct Case
    {
        int channels, rate;
        size_t frames;
        uint32_t loopStart, loopEnd;
    };
    const Case cases[] = {
        {1, 44100, 400, 100, 299}, // a turn inside the sound, fractional steps
        {1, 25000, 400, 100, 299}, // the loop's last frame read between it and the first
        {1, 44100, 400, 0, 399},   // the last frame interpolates towards the first
        {2, 20000, 200, 50, 149},
        {1, 100000, 700, 0, 0},    // steps of two frames and more, to the end
        {2, 17000, 300, 0, 0},
        {1, 48000, 333, 0, 0},     // whole steps end exactly on the last frame
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.channels << " channels at " << c.rate << " Hz, loop " << c.loopStart << "-"
                                        << c.loopEnd);
        tap.samples.clear();
        std::vector<float> samples;
        for (float v : Ramp(c.frames))
            for (int ch = 0; ch < c.channels; ++ch)
                samples.push_back(ch == 0 ? v : -2.0f * v);
        const bool loops = c.loopEnd > 0;
        Sound* sound = MakeSound(samples, c.channels, c.rate, kMode2D | (loops ? kModeLoopNormal : kModeLoopOff));
        if (loops)
            ASSERT_EQ(sound->SetLoopPoints(c.loopStart, kTimeUnitPCM, c.loopEnd, kTimeUnitPCM), kOK);
        Channel* channel = nullptr;
        ASSERT_EQ(system->PlaySound(kChannelFree, sound, true, &channel), kOK);
        channel->SetPan(c.channels == 1 ? -1.0f : 0.0f);
        channel->SetPaused(false);
        Render(4);
        ASSERT_EQ(tap.Frames(), 4 * kBlock);
        const std::vector<float> expected = WalkedVoice(samples, c.channels, c.rate, c.loopStart, c.loopEnd, tap.Frames());
        for (size_t i = 0; i < tap.Frames(); ++i)
            for (int o = 0; o < 2; ++o)
                ASSERT_FLOAT_EQ(tap.At(i, o), expected[i * 2 + o]) << "frame " << i << " side " << o;
        sound->Release();
        Render(1); // the stopped voice's tail
    }
}

TEST_F(KitMixer, GroupsScaleMuteAndPitchWhatPlaysThroughThem)
{
    ChannelGroup* parent = nullptr;
    ChannelGroup* child = nullptr;
    ASSERT_EQ(system->CreateChannelGroup("parent", &parent), kOK);
    ASSERT_EQ(system->CreateChannelGroup("child", &child), kOK);
    ASSERT_EQ(parent->AddGroup(child), kOK);
    EXPECT_EQ(child->AddGroup(parent), kErrInvalidParam); // no cycles
    parent->SetVolume(0.5f);
    child->SetVolume(0.5f);
    Sound* sound = MakeSound(std::vector<float>(4096, 1.0f));
    Channel* channel = nullptr;
    ASSERT_EQ(system->PlaySound(kChannelFree, sound, true, &channel), kOK);
    channel->SetPan(-1.0f);
    ASSERT_EQ(channel->SetChannelGroup(child), kOK);
    channel->SetPaused(false);
    Render(1);
    EXPECT_FLOAT_EQ(tap.At(5, 0), 0.25f);
    // A mute glides to silence across the next block.
    parent->SetMute(true);
    Render(2);
    EXPECT_EQ(tap.At(2 * kBlock + 5, 0), 0.0f);
    parent->SetMute(false);
    parent->SetPitch(2.0f);
    unsigned before = 0, after = 0;
    channel->GetPosition(&before, kTimeUnitPCM);
    Render(1);
    channel->GetPosition(&after, kTimeUnitPCM);
    EXPECT_EQ(after - before, 2 * kBlock);
    // Releasing a group hands its channels back to the master group.
    ASSERT_EQ(child->Release(), kOK);
    ChannelGroup* group = nullptr;
    ChannelGroup* master = nullptr;
    channel->GetChannelGroup(&group);
    system->GetMasterChannelGroup(&master);
    EXPECT_EQ(group, master);
}

namespace
{
Result TimesTwo(DSPState*, float* in, float* out, unsigned length, int inCh, int outCh)
{
    for (unsigned i = 0; i < length * unsigned(outCh); ++i)
        out[i] = in[i] * 2.0f;
    return kOK;
}
Result PlusOne(DSPState*, float* in, float* out, unsigned length, int inCh, int outCh)
{
    for (unsigned i = 0; i < length * unsigned(outCh); ++i)
        out[i] = in[i] + 1.0f;
    return kOK;
}
DSPUnitDefinition Describe(const char* name, DSPReadCallback read)
{
    DSPUnitDefinition d{};
    std::snprintf(d.name, sizeof(d.name), "%s", name);
    d.read = read;
    return d;
}
} // namespace

TEST_F(KitMixer, UnitsOnAGroupRunInTheOrderAddedAndBypassOrSilence)
{
    ChannelGroup* group = nullptr;
    ASSERT_EQ(system->CreateChannelGroup("fx", &group), kOK);
    DSPUnitDefinition d1 = Describe("times two", TimesTwo), d2 = Describe("plus one", PlusOne);
    DSP* times = nullptr;
    DSP* plus = nullptr;
    ASSERT_EQ(system->CreateDSP(&d1, &times), kOK);
    ASSERT_EQ(system->CreateDSP(&d2, &plus), kOK);
    DSPLink* connection = nullptr;
    ASSERT_EQ(group->AddDSP(times, &connection), kOK);
    ASSERT_EQ(group->AddDSP(plus, nullptr), kOK);
    Sound* sound = MakeSound(std::vector<float>(4096, 0.25f));
    Channel* channel = nullptr;
    ASSERT_EQ(system->PlaySound(kChannelFree, sound, true, &channel), kOK);
    channel->SetPan(-1.0f);
    channel->SetChannelGroup(group);
    channel->SetPaused(false);
    Render(1);
    EXPECT_FLOAT_EQ(tap.At(3, 0), 0.25f * 2.0f + 1.0f);
    EXPECT_FLOAT_EQ(tap.At(3, 1), 1.0f);

    times->SetBypass(true);
    Render(1);
    EXPECT_FLOAT_EQ(tap.At(kBlock + 3, 0), 1.25f);
    times->SetBypass(false);
    connection->SetMix(0.5f); // the signal into "times two", gliding there across the block
    Render(1);
    EXPECT_FLOAT_EQ(tap.At(3 * kBlock - 1, 0), 0.25f * 0.5f * 2.0f + 1.0f);

    // An inactive head silences everything below it.
    DSP* head = nullptr;
    group->GetDSPHead(&head);
    head->SetActive(false);
    Render(1);
    EXPECT_EQ(tap.At(3 * kBlock + 3, 0), 0.0f);
    head->SetActive(true);

    // Removing a unit joins its neighbours.
    ASSERT_EQ(times->Remove(), kOK);
    Render(1);
    EXPECT_FLOAT_EQ(tap.At(4 * kBlock + 3, 0), 1.25f);
    times->Release();
    plus->Release();
    Render(1);
    EXPECT_FLOAT_EQ(tap.At(5 * kBlock + 3, 0), 0.25f);
}

// However a voice's block reaches its group (summed from a block of its own
// or added straight into the group's), the mix is the sum of each voice's
// block heard alone: two mono voices, a mono one with a stereo one placed in
// 3D, a voice
// through a unit at half level, and a voice whose unit also feeds a second
// unit that doubles it.
TEST_F(KitMixer, VoicesMixAsTheSumOfTheirBlocksHeardAlone)
{
    const std::vector<float> low = Sine(4096, 441.0, 44100, 0.37f), high = Sine(4096, 523.0, 32000, 0.61f);
    std::vector<float> wide(8192);
    for (size_t i = 0; i < 4096; ++i)
        wide[2 * i] = low[i] * 0.83f, wide[2 * i + 1] = high[i] * 0.29f;
    enum Route { kPlain, kHalf, kDoubled };
    auto play = [&](const std::vector<float>& samples, int channels, int rate, float pan, float volume, Route route) {
        // The stereo voice is placed in 3D: both its sides reach each speaker.
        Sound* sound = MakeSound(samples, channels, rate, (channels == 2 ? kMode3D : kMode2D) | kModeLoopOff);
        Channel* channel = nullptr;
        ASSERT_EQ(system->PlaySound(kChannelFree, sound, true, &channel), kOK);
        channel->SetPan(pan);
        channel->SetVolume(volume);
        const Vector position{1.7f, 0.0f, 0.9f}, velocity{0.0f, 0.0f, 0.0f};
        if (channels == 2)
            channel->Set3DAttributes(&position, &velocity);
        if (route != kPlain)
        {
            DSPUnitDefinition passing = Describe("passing", nullptr);
            DSP* pass = nullptr;
            DSPLink* link = nullptr;
            ASSERT_EQ(system->CreateDSP(&passing, &pass), kOK);
            ASSERT_EQ(channel->AddDSP(pass, &link), kOK);
            if (route == kHalf)
                link->SetMix(0.5f);
            else
            {
                DSP* unit = nullptr;
                ASSERT_EQ(link->GetInput(&unit), kOK);
                DSPUnitDefinition doubling = Describe("times two", TimesTwo);
                DSP* twice = nullptr;
                ASSERT_EQ(system->CreateDSP(&doubling, &twice), kOK);
                ASSERT_EQ(twice->AddInput(unit, nullptr), kOK);
                ChannelGroup* master = nullptr;
                DSP* head = nullptr;
                system->GetMasterChannelGroup(&master);
                master->GetDSPHead(&head);
                ASSERT_EQ(head->AddInput(twice, nullptr), kOK);
            }
        }
        channel->SetPaused(false);
    };
    auto mix = [&](auto&& voices) {
        Stop();
        tap = TapCapture();
        Start();
        voices();
        Render(2);
        return tap.samples;
    };
    const std::vector<float> a = mix([&] { play(low, 1, 44100, -0.3f, 0.7f, kPlain); });
    const std::vector<float> b = mix([&] { play(high, 1, 32000, 0.6f, 0.9f, kPlain); });
    const std::vector<float> c = mix([&] { play(wide, 2, 44100, 0.2f, 0.8f, kPlain); });
    const std::vector<float> ab = mix([&] {
        play(low, 1, 44100, -0.3f, 0.7f, kPlain);
        play(high, 1, 32000, 0.6f, 0.9f, kPlain);
    });
    const std::vector<float> ac = mix([&] {
        play(low, 1, 44100, -0.3f, 0.7f, kPlain);
        play(wide, 2, 44100, 0.2f, 0.8f, kPlain);
    });
    const std::vector<float> half = mix([&] { play(low, 1, 44100, -0.3f, 0.7f, kHalf); });
    const std::vector<float> doubled = mix([&] { play(low, 1, 44100, -0.3f, 0.7f, kDoubled); });
    ASSERT_EQ(a.size(), size_t(4 * kBlock));
    ASSERT_NE(a[101], 0.0f);
    for (size_t i = 0; i < a.size(); ++i)
    {
        ASSERT_EQ(ab[i], a[i] + b[i]) << "two mono voices, sample " << i;
        ASSERT_EQ(ac[i], a[i] + c[i]) << "a mono and a stereo voice, sample " << i;
        ASSERT_EQ(half[i], a[i] * 0.5f) << "through a unit at half, sample " << i;
        ASSERT_EQ(doubled[i], a[i] + a[i] * 2.0f) << "fed to two units, sample " << i;
    }
}

// Units whose inputs are silent are not mixed; what a block hears must not
// change for it: a voice that ends leaves silence (not its last block), a
// unit on a group with nothing playing still sounds, and a fader scales it.
TEST_F(KitMixer, SilentUnitsAreSkippedWithoutChangingTheMix)
{
    Sound* shortSound = MakeSound(std::vector<float>(300, 0.5f));
    Channel* channel = nullptr;
    ASSERT_EQ(system->PlaySound(kChannelFree, shortSound, false, &channel), kOK);
    channel->SetPan(-1.0f);
    Render(3);
    ASSERT_EQ(tap.Frames(), 3 * kBlock);
    EXPECT_FLOAT_EQ(tap.At(299, 0), 0.5f);
    for (size_t i = 300; i < 3 * kBlock; ++i)
        ASSERT_EQ(tap.At(i, 0), 0.0f) << "frame " << i << " after the voice ended";
    // A new voice on the freed channel sounds from its first sample.
    Sound* longSound = MakeSound(std::vector<float>(4096, 0.25f));
    ASSERT_EQ(system->PlaySound(kChannelFree, longSound, false, &channel), kOK);
    channel->SetPan(-1.0f);
    Render(1);
    EXPECT_FLOAT_EQ(tap.At(3 * kBlock, 0), 0.25f);
    EXPECT_FLOAT_EQ(tap.At(4 * kBlock - 1, 0), 0.25f);
    channel->Stop();
    Render(1); // its tail

    // A unit that sounds from silence, on a group with no voice, through its
    // fader at half and then muted.
    ChannelGroup* group = nullptr;
    ASSERT_EQ(system->CreateChannelGroup("source", &group), kOK);
    DSPUnitDefinition d = Describe("plus one", PlusOne);
    DSP* plus = nullptr;
    ASSERT_EQ(system->CreateDSP(&d, &plus), kOK);
    ASSERT_EQ(group->AddDSP(plus, nullptr), kOK);
    group->SetVolume(0.5f);
    Render(1);
    EXPECT_FLOAT_EQ(tap.At(5 * kBlock + 7, 0), 0.5f);
    EXPECT_FLOAT_EQ(tap.At(5 * kBlock + 7, 1), 0.5f);
    // Mute and unmute glide across a block.
    group->SetMute(true);
    Render(1);
    EXPECT_EQ(tap.At(7 * kBlock - 1, 0), 0.0f);
    group->SetMute(false);
    Render(1);
    EXPECT_FLOAT_EQ(tap.At(8 * kBlock - 1, 0), 0.5f);
    plus->Release();
    Render(1);
    EXPECT_EQ(tap.At(8 * kBlock + 7, 0), 0.0f);
    group->Release();
    shortSound->Release();
    longSound->Release();
}

TEST_F(KitMixer, PlayedUnitsRunAtTheirChannelsFrequency)
{
    // Half the output rate, twice it, and a 44.1 kHz track on 48 kHz.
    const float rates[] = {kRate / 2.0f, kRate * 2.0f, 44100.0f, float(kRate)};
    for (float frequency : rates)
    {
        SCOPED_TRACE(frequency);
        // Frame k of the unit's output holds k / 1000.
        GeneratorUnit ramp{[](uint64_t k) { return float(k) / 1000.0f; }};
        DSPUnitDefinition d = Describe("ramp", &GeneratorUnit::Read);
        d.userData = &ramp;
        DSP* unit = nullptr;
        ASSERT_EQ(system->CreateDSP(&d, &unit), kOK);
        Channel* channel = nullptr;
        ASSERT_EQ(system->PlayDSP(kChannelFree, unit, true, &channel), kOK);
        channel->SetFrequency(frequency);
        channel->SetPan(-1.0f);
        channel->SetPaused(false);
        const size_t start = tap.Frames();
        Render(8);
        const double step = frequency / kRate;
        // Each output frame reads the ramp at the channel's rate (a linear
        // ramp interpolates exactly).
        for (size_t i = 0; i < 8 * kBlock; i += 7)
            ASSERT_NEAR(tap.At(start + i, 0), double(i) * step / 1000.0, 1e-4) << i;
        // The unit ran as far as the channel read, not one block per block.
        const double read = 8.0 * kBlock * step;
        EXPECT_GE(double(ramp.next), read);
        EXPECT_LE(double(ramp.next), read + 2.0 * kBlock);
        // Paused, the unit falls silent within the next block and then
        // keeps its place.
        channel->SetPaused(true);
        Render(1);
        const uint64_t heldAt = ramp.next;
        const size_t pausedFrom = tap.Frames();
        EXPECT_EQ(tap.At(pausedFrom - 1, 0), 0.0f);
        // It falls from its level (a few units here) rather than cuts.
        float largest = 0.0f;
        for (size_t i = pausedFrom - kBlock; i < pausedFrom; ++i)
            largest = std::max(largest, std::fabs(tap.At(i, 0) - tap.At(i - 1, 0)));
        EXPECT_LT(largest, 0.05f);
        Render(2);
        EXPECT_EQ(tap.At(pausedFrom + 5, 0), 0.0f);
        EXPECT_EQ(ramp.next, heldAt);
        channel->Stop();
        unit->Release();
        tap.samples.clear();
    }
}

TEST_F(KitMixer, BuiltInLowPassDampsHighFrequencies)
{
    DSP* lowpass = nullptr;
    ASSERT_EQ(system->CreateDSPByType(kDSPTypeLowPass, &lowpass), kOK);
    DSP* other = nullptr;
    EXPECT_EQ(system->CreateDSPByType(7, &other), kErrUnsupported);
    ASSERT_EQ(lowpass->SetParameter(kLowPassCutoff, 500.0f), kOK);
    ChannelGroup* master = nullptr;
    system->GetMasterChannelGroup(&master);
    ASSERT_EQ(master->AddDSP(lowpass, nullptr), kOK);
    auto rms = [&](double hz) {
        tap.samples.clear();
        Sound* sound = MakeSound(Sine(16384, hz));
        Channel* channel = nullptr;
        system->PlaySound(kChannelFree, sound, false, &channel);
        Render(32);
        double sum = 0;
        for (size_t i = 4096; i < tap.Frames(); ++i)
            sum += double(tap.At(i, 0)) * tap.At(i, 0);
        sound->Release();
        return std::sqrt(sum / double(tap.Frames() - 4096));
    };
    double low = rms(100.0), high = rms(8000.0);
    EXPECT_GT(low, 0.2); // 0.5 amplitude at the centre gain: 0.25
    EXPECT_LT(high, low * 0.02);
}

// A cutoff dropped at once from the top of the range to its floor under a
// playing tone: the filter takes the tone away without ringing, so no sample
// comes out louder than the tone through the filter's own resonance peak
// (1.155 at the default resonance of 1), and a fifth of a second on the
// tone is gone.
TEST_F(KitMixer, ALowPassCutoffDroppedUnderAPlayingToneNeverRingsAboveTheTone)
{
    DSP* lowpass = nullptr;
    ASSERT_EQ(system->CreateDSPByType(kDSPTypeLowPass, &lowpass), kOK);
    ChannelGroup* master = nullptr;
    system->GetMasterChannelGroup(&master);
    ASSERT_EQ(master->AddDSP(lowpass, nullptr), kOK);
    for (const double hz : {262.0, 55.0, 1000.0})
    {
        ASSERT_EQ(lowpass->SetParameter(kLowPassCutoff, 22000.0f), kOK);
        tap.samples.clear();
        Sound* sound = MakeSound(Sine(48000, hz));
        Channel* channel = nullptr;
        system->PlaySound(kChannelFree, sound, false, &channel);
        Render(40);
        float level = 0.0f;
        for (size_t i = 0; i < tap.Frames(); ++i)
            level = std::max(level, std::fabs(tap.At(i, 0)));
        ASSERT_GT(level, 0.3f) << hz;
        const size_t stepAt = tap.Frames();
        ASSERT_EQ(lowpass->SetParameter(kLowPassCutoff, 0.0f), kOK);
        Render(80);
        float after = 0.0f, tail = 0.0f;
        for (size_t i = stepAt; i < tap.Frames(); ++i)
            after = std::max(after, std::fabs(tap.At(i, 0)));
        for (size_t i = stepAt + kRate / 5; i < tap.Frames(); ++i)
            tail = std::max(tail, std::fabs(tap.At(i, 0)));
        EXPECT_LE(after, level * 1.16f) << hz << " Hz";
        EXPECT_LT(tail, level * 0.05f) << hz << " Hz";
        channel->Stop();
        sound->Release();
        Render(40);
    }
    lowpass->Remove();
    lowpass->Release();
}

namespace
{
float g_Attenuation = 1.0f;
float g_LastDistance = -1.0f;
float Rolloff(Channel*, float distance)
{
    g_LastDistance = distance;
    return g_Attenuation;
}
} // namespace

TEST_F(KitMixer, ThreeDPlacesAndAttenuatesByTheRolloffCallback)
{
    ASSERT_EQ(system->Set3DRolloffCallback(Rolloff), kOK);
    Vector listener{0, 0, 0}, forward{0, 0, 1}, up{0, 1, 0};
    system->Set3DListenerAttributes(0, &listener, nullptr, &forward, &up);
    Sound* sound = MakeSound(std::vector<float>(8192, 1.0f), 1, kRate, kMode3D | kModeLoopOff);
    struct Case
    {
        Vector pos;
        float attenuation, panLevel, left, right;
    };
    const float c = kCentre;
    const Case cases[] = {
        {{3, 0, 0}, 0.25f, 1.0f, 0.0f, 0.25f},          // to the right, fully 3D
        {{-3, 0, 0}, 0.5f, 1.0f, 0.5f, 0.0f},           // to the left
        {{0, 0, 4}, 0.5f, 1.0f, 0.5f * c, 0.5f * c},     // ahead
        {{3, 0, 0}, 0.25f, 0.0f, c, c},                 // pan level 0: plain 2D
        {{3, 0, 0}, 0.5f, 0.5f, 0.5f * c, 0.5f * c + 0.5f * 0.5f}, // half 2D, half 3D
    };
    for (const Case& k : cases)
    {
        tap.samples.clear();
        g_Attenuation = k.attenuation;
        Channel* channel = nullptr;
        ASSERT_EQ(system->PlaySound(kChannelFree, sound, true, &channel), kOK);
        channel->Set3DAttributes(&k.pos, nullptr);
        channel->Set3DPanLevel(k.panLevel);
        channel->SetPaused(false);
        system->Update(); // asks the roll-off callback
        Render(1);
        EXPECT_NEAR(tap.At(7, 0), k.left, 1e-5f) << k.pos.x << " " << k.panLevel;
        EXPECT_NEAR(tap.At(7, 1), k.right, 1e-5f) << k.pos.x << " " << k.panLevel;
        channel->Stop();
        Render(1); // its tail
    }
    EXPECT_FLOAT_EQ(g_LastDistance, 3.0f);

    // Without a callback the kit's own log roll-off applies: min 1 at 10 -> 0.1.
    system->Set3DRolloffCallback(nullptr);
    tap.samples.clear();
    Channel* channel = nullptr;
    ASSERT_EQ(system->PlaySound(kChannelFree, sound, true, &channel), kOK);
    Vector far{-10, 0, 0};
    channel->Set3DAttributes(&far, nullptr);
    channel->Set3DMinMaxDistance(1.0f, 500.0f);
    channel->SetPaused(false);
    Render(1);
    EXPECT_NEAR(tap.At(7, 0), 0.1f, 1e-6f);
}

class KitFewVoices : public KitFixture
{
protected:
    void SetUp() override { Start(2, 1); }
};

TEST_F(KitFewVoices, VirtualVoicesTakeOverWhenRealOnesRunOut)
{
    auto& f = *this;
    Sound* sound = f.MakeSound(std::vector<float>(48000, 1.0f));
    Channel* important = nullptr;
    Channel* minor = nullptr;
    ASSERT_EQ(f.system->PlaySound(kChannelFree, sound, true, &minor), kOK);
    ASSERT_EQ(f.system->PlaySound(kChannelFree, sound, true, &important), kOK);
    minor->SetPriority(200);
    important->SetPriority(10);
    minor->SetPan(-1.0f);
    important->SetPan(1.0f);
    minor->SetPaused(false);
    important->SetPaused(false);
    f.Render(1);
    bool virt = false;
    minor->IsVirtual(&virt);
    EXPECT_TRUE(virt);
    important->IsVirtual(&virt);
    EXPECT_FALSE(virt);
    EXPECT_EQ(f.tap.At(5, 0), 0.0f);
    EXPECT_FLOAT_EQ(f.tap.At(5, 1), 1.0f);
    // A virtual voice keeps its place.
    unsigned pos = 0;
    minor->GetPosition(&pos, kTimeUnitPCM);
    EXPECT_EQ(pos, kBlock);

    // Both virtual channels are busy: a less important sound gets no channel,
    // a more important one takes the least important voice.
    sound->SetDefaults(float(kRate), 1.0f, 0.0f, 250);
    Channel* none = nullptr;
    EXPECT_EQ(f.system->PlaySound(kChannelFree, sound, true, &none), kErrChannelAlloc);
    sound->SetDefaults(float(kRate), 1.0f, 0.0f, 100);
    Channel* stealer = nullptr;
    ASSERT_EQ(f.system->PlaySound(kChannelFree, sound, true, &stealer), kOK);
    EXPECT_EQ(stealer, minor);
}

namespace
{
// The largest step between neighbouring frames of one side of the tap, over [from, to).
float LargestStep(const TapCapture& tap, int side, size_t from, size_t to)
{
    float largest = 0.0f;
    for (size_t i = from + 1; i < to; ++i)
        largest = std::max(largest, std::fabs(tap.At(i, side) - tap.At(i - 1, side)));
    return largest;
}
} // namespace

TEST_F(KitMixer, LevelChangesGlideAcrossTheNextBlockAndSteadyVoicesStayExact)
{
    struct Case
    {
        const char* name;
        void (*change)(Channel*);
        float left; // the left side's gain after the change
    };
    const Case cases[] = {
        {"volume 1 to 0.2", [](Channel* c) { c->SetVolume(0.2f); }, 0.2f},
        {"pan left to right", [](Channel* c) { c->SetPan(1.0f); }, 0.0f},
        {"muted", [](Channel* c) { c->SetMute(true); }, 0.0f},
    };
    // 1 kHz: a period of 48 frames, so a block boundary falls away from the zero crossings.
    const std::vector<float> tone = Sine(8 * kBlock, 1000.0);
    const float toneStep = [&] {
        float s = 0.0f;
        for (size_t i = 1; i < tone.size(); ++i)
            s = std::max(s, std::fabs(tone[i] - tone[i - 1]));
        return s;
    }();
    for (const Case& c : cases)
    {
        tap.samples.clear();
        Sound* sound = MakeSound(tone);
        Channel* channel = nullptr;
        ASSERT_EQ(system->PlaySound(kChannelFree, sound, true, &channel), kOK);
        channel->SetPan(-1.0f);
        channel->SetPaused(false);
        Render(2);
        c.change(channel);
        Render(2);
        ASSERT_EQ(tap.Frames(), 4 * kBlock);
        for (int side = 0; side < 2; ++side)
            EXPECT_LE(LargestStep(tap, side, kBlock, 3 * kBlock), toneStep * 1.05f) << c.name << ", side " << side;
        // The glide ends at the new level, held from the next block on.
        for (size_t i = 3 * kBlock; i < 4 * kBlock; ++i)
            ASSERT_EQ(tap.At(i, 0), tone[i] * c.left) << c.name << ", frame " << i;
        channel->Stop();
        sound->Release();
    }

    // A voice whose levels are set again to what they were plays the very
    // samples it would have, from its first frame on.
    tap.samples.clear();
    Sound* sound = MakeSound(tone);
    Channel* channel = nullptr;
    ASSERT_EQ(system->PlaySound(kChannelFree, sound, true, &channel), kOK);
    channel->SetPan(-1.0f);
    channel->SetVolume(0.5f);
    channel->SetPaused(false);
    for (int block = 0; block < 4; ++block)
    {
        channel->SetVolume(0.5f);
        channel->SetPan(-1.0f);
        Render(1);
    }
    for (size_t i = 0; i < 4 * kBlock; ++i)
    {
        ASSERT_EQ(tap.At(i, 0), tone[i] * 0.5f) << "frame " << i;
        ASSERT_EQ(tap.At(i, 1), 0.0f) << "frame " << i;
    }
    sound->Release();
}
