// Voices ended mid-wave, and levels changed under a sounding voice, read
// back from the master: no step in the mix larger than the tone's own.
#include "tests/AudioKit/AudioKitTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace AudioKit;
using namespace audiokit_test;

namespace voice_tail_test
{
// 1 kHz: a period of 48 frames, so a block boundary falls mid-wave.
std::vector<float> Tone(float amplitude = 0.5f) { return Sine(16 * kBlock, 1000.0, kRate, amplitude); }

float OwnLargestStep(const std::vector<float>& tone)
{
    float s = 0.0f;
    for (size_t i = 1; i < tone.size(); ++i)
        s = std::max(s, std::fabs(tone[i] - tone[i - 1]));
    return s;
}

float LargestStep(const TapCapture& tap, int side, size_t from, size_t to)
{
    float largest = 0.0f;
    for (size_t i = from + 1; i < to; ++i)
        largest = std::max(largest, std::fabs(tap.At(i, side) - tap.At(i - 1, side)));
    return largest;
}

// The last frame of [from, to) that is not silent, or from - 1.
long LastSounding(const TapCapture& tap, size_t from, size_t to)
{
    long last = long(from) - 1;
    for (size_t i = from; i < to; ++i)
        if (tap.At(i, 0) != 0.0f || tap.At(i, 1) != 0.0f)
            last = long(i);
    return last;
}

const size_t kTail = size_t(kRate) * 5 / 1000; // the tail's few milliseconds
} // namespace voice_tail_test

using namespace voice_tail_test;

class VoiceTail : public KitFixture
{
public:
    Channel* PlayTone(Sound* sound, ChannelGroup* group = nullptr)
    {
        Channel* channel = nullptr;
        EXPECT_EQ(system->PlaySound(kChannelFree, sound, true, &channel), kOK);
        channel->SetPan(-1.0f);
        if (group)
            channel->SetChannelGroup(group);
        channel->SetPaused(false);
        return channel;
    }
    // The 1 kHz tone at 0.5 as a unit's samples, from its first frame.
    static float ToneValue(uint64_t k) { return 0.5f * float(std::sin(2.0 * M_PI * 1000.0 * double(k) / kRate)); }
    // Plays `tone` as a unit on a free channel, panned left; null on failure.
    Channel* PlayUnit(GeneratorUnit& tone, DSP*& unit)
    {
        DSPUnitDefinition d{};
        std::snprintf(d.name, sizeof(d.name), "%s", "tone");
        d.read = &GeneratorUnit::Read;
        d.userData = &tone;
        Channel* channel = nullptr;
        if (system->CreateDSP(&d, &unit) != kOK || system->PlayDSP(kChannelFree, unit, true, &channel) != kOK)
            return nullptr;
        channel->SetPan(-1.0f);
        channel->SetPaused(false);
        return channel;
    }
};

TEST_F(VoiceTail, AVoiceStoppedMidWaveFallsToZeroWithinItsTailAndItsChannelIsFreeAtOnce)
{
    const std::vector<float> tone = Tone();
    const float toneStep = OwnLargestStep(tone);
    Sound* sound = MakeSound(tone);
    Channel* channel = PlayTone(sound);
    Render(2);
    ASSERT_GT(std::fabs(tap.At(2 * kBlock - 1, 0)), 0.3f) << "stopped mid-wave";
    int index = -1;
    channel->GetIndex(&index);
    ASSERT_EQ(channel->Stop(), kOK);
    bool playing = true;
    channel->IsPlaying(&playing);
    EXPECT_FALSE(playing);
    // The channel is free for the next sound straight away.
    Channel* next = nullptr;
    ASSERT_EQ(system->PlaySound(kChannelFree, sound, true, &next), kOK);
    int nextIndex = -2;
    next->GetIndex(&nextIndex);
    EXPECT_EQ(nextIndex, index);
    next->IsPlaying(&playing);
    EXPECT_TRUE(playing);
    Render(2);
    EXPECT_LE(voice_tail_test::LargestStep(tap, 0, kBlock, 4 * kBlock), toneStep * 1.01f);
    const long last = LastSounding(tap, 2 * kBlock, 4 * kBlock);
    EXPECT_GT(last, long(2 * kBlock + kTail / 2)) << "the voice fades rather than stops";
    EXPECT_LT(last, long(2 * kBlock + kTail)) << "and is silent after its tail";
    next->Stop();
    sound->Release();
}

TEST_F(VoiceTail, AVoiceStolenForAnotherFallsToZeroWithinItsTail)
{
    Stop();
    Start(1, 1);
    const std::vector<float> tone = Tone();
    const float toneStep = OwnLargestStep(tone);
    Sound* sound = MakeSound(tone);
    Channel* victim = PlayTone(sound);
    Render(2);
    // A silent sound that matters more takes the only channel.
    Sound* quiet = MakeSound(std::vector<float>(4 * kBlock, 0.0f));
    quiet->SetDefaults(float(kRate), 1.0f, 0.0f, 10);
    Channel* thief = nullptr;
    ASSERT_EQ(system->PlaySound(kChannelFree, quiet, false, &thief), kOK);
    EXPECT_EQ(thief, victim);
    Render(2);
    EXPECT_LE(voice_tail_test::LargestStep(tap, 0, kBlock, 4 * kBlock), toneStep * 1.01f);
    const long last = LastSounding(tap, 2 * kBlock, 4 * kBlock);
    EXPECT_GT(last, long(2 * kBlock + kTail / 2));
    EXPECT_LT(last, long(2 * kBlock + kTail));
    quiet->Release();
    sound->Release();
}

TEST_F(VoiceTail, AVoiceEndedOnTheDSPClockFallsFromItsTickAndHasStoppedThere)
{
    // The fall begins at the end's tick and runs at a tail's pace, whether
    // the block holds it, a tail carries it into the next, the tick is a
    // block's first frame, or a pause's fall is under way at the tick (it
    // keeps its own pace).
    struct Case
    {
        const char* name;
        unsigned end;
        unsigned pause; // 0 for none
    };
    const Case cases[] = {
        {"fall within the block", 2 * kBlock + 10, 0},
        {"fall into the next block", 2 * kBlock + 100, 0},
        {"tick on a block's first frame", 3 * kBlock, 0},
        {"pause falling at the tick", 2 * kBlock + 150, 2 * kBlock + 50},
    };
    const std::vector<float> tone = Tone();
    const float toneStep = OwnLargestStep(tone);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case on a fresh clock.
        Stop();
        Start();
        tap.samples.clear();
        Sound* sound = MakeSound(tone);
        Channel* channel = PlayTone(sound);
        Render(2);
        ASSERT_EQ(channel->SetDelay(kDelayDSPClockEnd, 0, c.end), kOK);
        if (c.pause)
            ASSERT_EQ(channel->SetDelay(kDelayDSPClockPause, 0, c.pause), kOK);
        Render(3);
        bool playing = true;
        channel->IsPlaying(&playing);
        EXPECT_FALSE(playing) << "stopped at its tick";
        EXPECT_LE(voice_tail_test::LargestStep(tap, 0, 0, tap.Frames()), toneStep * 1.01f);
        const size_t from = c.pause ? c.pause : c.end;
        for (size_t i = from; i < from + kTail; ++i)
            ASSERT_NEAR(tap.At(i, 0), tone[i] * (1.0f - float(i - from + 1) / float(kTail)), 1e-6f) << i;
        EXPECT_EQ(LastSounding(tap, 0, tap.Frames()), long(from + kTail) - 2) << "silent once fallen";
    }
    // A voice whose start comes after its end never sounds.
    tap.samples.clear();
    Sound* sound = MakeSound(tone);
    Channel* channel = nullptr;
    ASSERT_EQ(system->PlaySound(kChannelFree, sound, true, &channel), kOK);
    unsigned hi = 0, lo = 0;
    system->GetDSPClock(&hi, &lo);
    channel->SetDelay(kDelayDSPClockStart, 0, lo + 200);
    channel->SetDelay(kDelayDSPClockEnd, 0, lo + 100);
    channel->SetPaused(false);
    Render(2);
    EXPECT_EQ(LastSounding(tap, 0, tap.Frames()), -1);
    sound->Release();
}

TEST_F(VoiceTail, APlayedUnitEndedOnTheDSPClockFallsFromItsTick)
{
    GeneratorUnit tone{ToneValue};
    DSP* unit = nullptr;
    Channel* channel = PlayUnit(tone, unit);
    ASSERT_NE(channel, nullptr);
    Render(2);
    const size_t end = 2 * kBlock + 10; // the fall fits in the block
    ASSERT_EQ(channel->SetDelay(kDelayDSPClockEnd, 0, unsigned(end)), kOK);
    Render(2);
    bool playing = true;
    channel->IsPlaying(&playing);
    EXPECT_FALSE(playing);
    EXPECT_LE(voice_tail_test::LargestStep(tap, 0, 0, tap.Frames()), OwnLargestStep(Tone()) * 1.01f);
    EXPECT_EQ(LastSounding(tap, 0, tap.Frames()), long(end + kTail) - 2);
    unit->Release();
}

TEST_F(VoiceTail, APlayedUnitStoppedMidWaveFallsToZeroWithinItsTail)
{
    // A script's unit, as a source with only a filter plays it: stopped at
    // the wave's peak, its voice would step from 0.5 to silence.
    GeneratorUnit tone{ToneValue};
    DSP* unit = nullptr;
    Channel* channel = PlayUnit(tone, unit);
    ASSERT_NE(channel, nullptr);
    Render(2);
    ASSERT_GT(std::fabs(tap.At(2 * kBlock - 1, 0)), 0.3f) << "stopped mid-wave";
    ASSERT_EQ(channel->Stop(), kOK);
    bool playing = true;
    channel->IsPlaying(&playing);
    EXPECT_FALSE(playing);
    // The unit goes at once, as its owner releases it after the stop.
    unit->Release();
    Render(2);
    EXPECT_LE(voice_tail_test::LargestStep(tap, 0, 0, tap.Frames()), OwnLargestStep(Tone()) * 1.01f);
    const long last = LastSounding(tap, 2 * kBlock, 4 * kBlock);
    EXPECT_GT(last, long(2 * kBlock + kTail / 2)) << "the voice fades rather than stops";
    EXPECT_LT(last, long(2 * kBlock + kTail)) << "and is silent after its tail";
}

TEST_F(VoiceTail, PausedAndResumedMidWaveAVoiceFallsAndRisesWithoutAStepAndKeepsItsPlace)
{
    // Every way a voice is paused takes the same path: its own pause, its
    // group's, a group's above that, the master's, and a pause due on the
    // DSP clock mid-block (whose fall runs on into the next block).
    enum Path
    {
        kOwn,
        kGroup,
        kParent,
        kMaster,
        kClock
    };
    struct Case
    {
        const char* name;
        Path path;
    };
    const Case cases[] = {
        {"channel", kOwn}, {"its group", kGroup}, {"the group above", kParent}, {"master", kMaster}, {"DSP clock", kClock},
    };
    const std::vector<float> tone = Tone();
    const float toneStep = OwnLargestStep(tone);
    ChannelGroup* parent = nullptr;
    ChannelGroup* group = nullptr;
    ChannelGroup* master = nullptr;
    ASSERT_EQ(system->CreateChannelGroup("parent", &parent), kOK);
    ASSERT_EQ(system->CreateChannelGroup("group", &group), kOK);
    ASSERT_EQ(parent->AddGroup(group), kOK);
    ASSERT_EQ(system->GetMasterChannelGroup(&master), kOK);
    Sound* sound = MakeSound(tone);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        tap.samples.clear();
        Channel* channel = PlayTone(sound, group);
        Render(2);
        const size_t begun = tap.Frames();
        ASSERT_GT(std::fabs(tap.At(begun - 1, 0)), 0.1f) << "paused mid-wave";
        unsigned playedBefore = 0;
        channel->GetPosition(&playedBefore, kTimeUnitPCM);
        unsigned hi = 0, lo = 0;
        system->GetDSPClock(&hi, &lo);
        size_t pauseAt = begun;
        auto pause = [&](bool on) {
            switch (c.path)
            {
            case kOwn: channel->SetPaused(on); break;
            case kGroup: group->SetPaused(on); break;
            case kParent: parent->SetPaused(on); break;
            case kMaster: master->SetPaused(on); break;
            case kClock:
                if (on)
                    channel->SetDelay(kDelayDSPClockPause, 0, lo + 100);
                else
                    channel->SetPaused(false);
                break;
            }
        };
        if (c.path == kClock)
            pauseAt += 100;
        pause(true);
        Render(4);
        EXPECT_LE(voice_tail_test::LargestStep(tap, 0, 0, tap.Frames()), toneStep * 1.01f);
        const long last = LastSounding(tap, begun, tap.Frames());
        EXPECT_GT(last, long(pauseAt + kTail / 2)) << "the voice falls rather than stops";
        EXPECT_LT(last, long(pauseAt + kTail)) << "and is silent once fallen";
        bool paused = c.path != kOwn && c.path != kClock;
        channel->GetPaused(&paused);
        EXPECT_EQ(paused, c.path == kOwn || c.path == kClock);
        bool playing = false;
        channel->IsPlaying(&playing);
        EXPECT_TRUE(playing) << "pause is not stop";
        // It stands where its sound stopped, the fall's frames played.
        unsigned held = 0;
        channel->GetPosition(&held, kTimeUnitPCM);
        EXPECT_EQ(held, playedBefore + (pauseAt - begun) + kTail);

        pause(false);
        const size_t resumed = tap.Frames();
        Render(2);
        EXPECT_LE(voice_tail_test::LargestStep(tap, 0, 0, tap.Frames()), toneStep * 1.01f);
        // It rises from silence, then plays on from the sample it stood at.
        EXPECT_LT(std::fabs(tap.At(resumed, 0)), toneStep);
        for (size_t i = 0; i < kTail; ++i)
            ASSERT_LE(std::fabs(tap.At(resumed + i, 0)), std::fabs(tone[held + i]) + 1e-6f) << i;
        for (size_t i = kTail; i < 2 * kBlock; ++i)
            ASSERT_EQ(tap.At(resumed + i, 0), tone[held + i]) << i;
        unsigned after = 0;
        channel->GetPosition(&after, kTimeUnitPCM);
        EXPECT_EQ(after, held + 2 * kBlock);

        // Stopped once its fall is over, a paused voice leaves no tail.
        pause(true);
        Render(1);
        const size_t stopped = tap.Frames();
        channel->Stop();
        pause(false);
        Render(1);
        EXPECT_EQ(LastSounding(tap, stopped, tap.Frames()), long(stopped) - 1);
    }
    sound->Release();
}

TEST_F(VoiceTail, AVoiceResumedMidFallRisesAgainFromWhereItHadFallen)
{
    const std::vector<float> tone = Tone();
    const float toneStep = OwnLargestStep(tone);
    Sound* sound = MakeSound(tone);
    Channel* channel = PlayTone(sound);
    Render(2);
    // The fall begins at frame 612; a block later 84 of its frames are still to come.
    ASSERT_EQ(channel->SetDelay(kDelayDSPClockPause, 0, 2 * kBlock + 100), kOK);
    Render(1);
    ASSERT_GT(kTail, 3 * kBlock - (2 * kBlock + 100));
    channel->SetPaused(false);
    Render(2);
    EXPECT_LE(voice_tail_test::LargestStep(tap, 0, 0, tap.Frames()), toneStep * 1.01f);
    // It never fell silent, so it never stopped: past its rise it plays on
    // as if never paused.
    EXPECT_GT(std::fabs(tap.At(3 * kBlock - 1, 0)), 0.0f);
    for (size_t i = 3 * kBlock + kTail; i < 5 * kBlock; ++i)
        ASSERT_EQ(tap.At(i, 0), tone[i]) << i;
    unsigned at = 0;
    channel->GetPosition(&at, kTimeUnitPCM);
    EXPECT_EQ(at, 5 * kBlock);
    sound->Release();
}

TEST_F(VoiceTail, ManyVoicesStoppedTogetherInTheirOwnGroupsAllFallToZero)
{
    // More groups than tails play whole: the oldest fall on a shorter fade.
    const int voices = 40;
    const float amplitude = 0.01f;
    const std::vector<float> tone = Tone(amplitude);
    Sound* sound = MakeSound(tone);
    std::vector<ChannelGroup*> groups(voices);
    std::vector<Channel*> channels(voices);
    for (int v = 0; v < voices; ++v)
    {
        ASSERT_EQ(system->CreateChannelGroup("voice", &groups[size_t(v)]), kOK);
        channels[size_t(v)] = PlayTone(sound, groups[size_t(v)]);
    }
    Render(2);
    for (Channel* c : channels)
        c->Stop();
    // A group released before its tail has played hands the tail on.
    groups[voices - 1]->Release();
    Render(2);
    EXPECT_LE(voice_tail_test::LargestStep(tap, 0, kBlock, 4 * kBlock), OwnLargestStep(tone) * voices * 1.01f);
    EXPECT_LT(LastSounding(tap, 2 * kBlock, 4 * kBlock), long(2 * kBlock + kTail));
    for (int v = 0; v < voices - 1; ++v)
        groups[size_t(v)]->Release();
    sound->Release();
}

TEST_F(VoiceTail, GroupVolumesMutesAndConnectionLevelsGlideUnderASoundingVoice)
{
    struct Case
    {
        const char* name;
        void (*change)(ChannelGroup*);
        float after; // the group's gain once the change has glided in
    };
    const Case cases[] = {
        {"group volume 1 to 0.2", [](ChannelGroup* g) { g->SetVolume(0.2f); }, 0.2f},
        {"group muted", [](ChannelGroup* g) { g->SetMute(true); }, 0.0f},
        {"connection level 1 to 0.3", [](ChannelGroup* g) {
             DSP* head = nullptr;
             DSPLink* link = nullptr;
             g->GetDSPHead(&head);
             head->GetOutput(0, nullptr, &link);
             link->SetMix(0.3f);
         }, 0.3f},
    };
    const std::vector<float> tone = Tone();
    const float toneStep = OwnLargestStep(tone);
    for (const Case& c : cases)
    {
        tap.samples.clear();
        ChannelGroup* group = nullptr;
        ASSERT_EQ(system->CreateChannelGroup("faded", &group), kOK);
        Sound* sound = MakeSound(tone);
        Channel* channel = PlayTone(sound, group);
        Render(2);
        c.change(group);
        Render(2);
        EXPECT_LE(voice_tail_test::LargestStep(tap, 0, kBlock, 3 * kBlock), toneStep * 1.01f) << c.name;
        for (size_t i = 3 * kBlock; i < 4 * kBlock; ++i)
            ASSERT_NEAR(tap.At(i, 0), tone[i] * c.after, 1e-6f) << c.name << ", frame " << i;
        channel->Stop();
        group->Release();
        sound->Release();
        Render(1);
    }
}

TEST_F(VoiceTail, AVoiceStartedOrMovedMidSoundGlidesInWithoutAStep)
{
    struct Case
    {
        const char* name;
        unsigned startAt; // set before the voice first sounds
        unsigned seekTo;  // set after two blocks, 0 for none
    };
    const Case cases[] = {
        {"started at frame 200", 200, 0},
        {"moved from frame 512 to 1012", 0, 1012},
    };
    const std::vector<float> tone = Tone();
    const float toneStep = OwnLargestStep(tone);
    for (const Case& c : cases)
    {
        tap.samples.clear();
        Sound* sound = MakeSound(tone);
        Channel* channel = nullptr;
        ASSERT_EQ(system->PlaySound(kChannelFree, sound, true, &channel), kOK);
        channel->SetPan(-1.0f);
        if (c.startAt)
        {
            Render(1); // silence before the voice
            ASSERT_EQ(channel->SetPosition(c.startAt, kTimeUnitPCM), kOK);
        }
        channel->SetPaused(false);
        Render(2);
        if (c.seekTo)
            ASSERT_EQ(channel->SetPosition(c.seekTo, kTimeUnitPCM), kOK);
        Render(2);
        const size_t blocks = c.startAt ? 5 : 4;
        EXPECT_LE(voice_tail_test::LargestStep(tap, 0, 0, blocks * kBlock), toneStep * 1.1f) << c.name;
        // Past the glide the voice plays its own samples from where it was put.
        const size_t from = c.seekTo ? 3 * kBlock : 2 * kBlock;
        const size_t first = c.seekTo ? c.seekTo + kBlock : c.startAt + kBlock;
        for (size_t i = from; i < from + kBlock; ++i)
            ASSERT_EQ(tap.At(i, 0), tone[first + i - from]) << c.name << ", frame " << i;
        channel->Stop();
        sound->Release();
        Render(1);
    }
}

TEST_F(VoiceTail, AVoiceUnheardUnderAnInactiveGroupLeavesNoTail)
{
    // A suspended group pulls nothing from below it: a voice stopped there
    // and the group woken in the same update has nothing to fade out.
    const std::vector<float> tone = Tone();
    ChannelGroup* group = nullptr;
    ASSERT_EQ(system->CreateChannelGroup("suspended", &group), kOK);
    Sound* sound = MakeSound(tone);
    Channel* channel = PlayTone(sound, group);
    Render(1);
    DSP* head = nullptr;
    group->GetDSPHead(&head);
    head->SetActive(false);
    Render(1);
    channel->Stop();
    head->SetActive(true);
    Render(1);
    EXPECT_EQ(LastSounding(tap, kBlock, 3 * kBlock), long(kBlock) - 1);
    group->Release();
    sound->Release();
}

namespace voice_tail_test
{
Result Tenth(DSPState*, float* in, float* out, unsigned length, int, int outCh)
{
    for (unsigned i = 0; i < length * unsigned(outCh); ++i)
        out[i] = in[i] * 0.1f;
    return kOK;
}
} // namespace voice_tail_test

TEST_F(VoiceTail, ATailKeepsTheLevelOfAUnitReleasedBeforeItPlays)
{
    // A mixer torn down stops its voices and then releases its groups'
    // units and the groups themselves, all before the next block: the
    // voices' tails still sound at the level the units gave them.
    const std::vector<float> tone = Tone();
    ChannelGroup* group = nullptr;
    ChannelGroup* inner = nullptr;
    ASSERT_EQ(system->CreateChannelGroup("faded", &group), kOK);
    ASSERT_EQ(system->CreateChannelGroup("source", &inner), kOK);
    ASSERT_EQ(group->AddGroup(inner), kOK);
    DSPUnitDefinition tenth{};
    std::snprintf(tenth.name, sizeof(tenth.name), "%s", "tenth");
    tenth.read = voice_tail_test::Tenth;
    DSP* fader = nullptr;
    ASSERT_EQ(system->CreateDSP(&tenth, &fader), kOK);
    ASSERT_EQ(group->AddDSP(fader, nullptr), kOK);
    Sound* sound = MakeSound(tone);
    Channel* channel = PlayTone(sound, inner);
    Render(2);
    channel->Stop();
    inner->Release();
    fader->Release();
    group->Release();
    Render(2);
    const float heard = OwnLargestStep(tone) * 0.1f;
    EXPECT_LE(voice_tail_test::LargestStep(tap, 0, kBlock, 4 * kBlock), heard * 1.01f);
    EXPECT_LT(LastSounding(tap, 2 * kBlock, 4 * kBlock), long(2 * kBlock + kTail));
    sound->Release();
}
