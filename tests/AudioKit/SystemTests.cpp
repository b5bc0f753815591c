// The system: test drivers and their refusals, device-list changes, the
// virtual clock, the WAV recording and its repeatability, result texts.
#include "tests/AudioKit/AudioKitTestSupport.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <unistd.h>

using namespace AudioKit;
using namespace audiokit_test;

namespace
{
// Checks a System from the outside: what it answers when a driver or a call refuses, how many
// frames it mixes for a stretch of time, and which bytes its recording holds. Output, format and
// buffer size, where a test sets them, come before Init; then AdvanceVirtualClock or RenderBlocks
// pushes time on by hand, except where a running mixer is awaited through a locked tap. The
// recording tests stop the recording before they read the file back and delete it. Callbacks
// written as lambdas capture nothing and share static variables with their test, which are reset
// before use.
TestDriver Driver(const char* name, uint8_t id, int speakerMode)
{
    TestDriver d{};
    std::snprintf(d.name, sizeof(d.name), "%s", name);
    // Every byte of the guid holds the id, so a test can tell drivers apart by any single byte.
    std::memset(d.guid.data, id, sizeof(d.guid.data));
    d.speakerMode = speakerMode;
    d.nativeRate = 44100;
    return d;
}

// Reads a finished recording and removes it, so runs leave nothing behind.
std::vector<uint8_t> TakeRecording(const std::string& path)
{
    // The inner scope closes the stream before the file is removed. A file that cannot be opened
    // gives an empty vector, so callers check the size before they index into it.
    std::vector<uint8_t> bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::remove(path.c_str());
    return bytes;
}

// The process id keeps test processes running side by side off each other's files. Within one
// process the name alone tells recordings apart, so each needs its own.
std::string TempPath(const char* name)
{
    return std::string(::testing::TempDir()) + "/" + std::to_string(::getpid()) + "_" + name;
}
} // namespace

TEST(KitSystem, TestDriversRefuseWhatTheyAreToldTo)
{
    System* system = nullptr;
    ASSERT_EQ(SystemCreate(&system), kOK);
    ASSERT_EQ(system->SetOutput(kOutputTest), kOK);
    int count = -1;
    system->GetNumDrivers(&count);
    EXPECT_EQ(count, 0);

    TestDriver drivers[2] = {Driver("Speakers", 1, kSpeakerModeStereo), Driver("Headset", 2, kSpeakerModeMono)};
    // A bit mask indexed by the speaker mode's value. The driver's other refusals are a list of
    // accepted rates, here 44100 alone, and failsInit, which the second driver sets.
    drivers[0].refusedSpeakerModes = 1u << kSpeakerMode5Point1;
    drivers[0].acceptedRateCount = 1;
    drivers[0].acceptedRates[0] = 44100;
    drivers[1].failsInit = true;
    ASSERT_EQ(system->SetTestDrivers(drivers, 2), kOK);
    system->GetNumDrivers(&count);
    EXPECT_EQ(count, 2);
    char name[64] = {};
    Guid guid{};
    ASSERT_EQ(system->GetDriverInfo(1, name, sizeof(name), &guid), kOK);
    EXPECT_STREQ(name, "Headset");
    EXPECT_EQ(guid.data[5], 2);
    int speaker = -1;
    system->GetDriverCaps(1, nullptr, nullptr, nullptr, &speaker);
    EXPECT_EQ(speaker, kSpeakerModeMono);

    // No driver has been chosen yet, and the first one's limits already apply: its masked mode is
    // refused, and 48000 is not in its rate list. The refused format leaves the rate at 44100.
    EXPECT_EQ(system->SetSpeakerMode(kSpeakerMode5Point1), kErrInvalidSpeaker);
    EXPECT_EQ(system->SetSpeakerMode(kSpeakerModeStereo), kOK);
    EXPECT_EQ(system->SetSoftwareFormat(48000, kFormatPCMFloat, 0, 8, 1), kErrInvalidParam);
    int rate = 0;
    system->GetSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(rate, 44100);

    // Before Init, choosing a driver that cannot start succeeds, and the failure shows up in Init.
    // The system survives that: another driver can be chosen and Init called again.
    ASSERT_EQ(system->SetDriver(1), kOK);
    EXPECT_EQ(system->Init(32, 0, nullptr), kErrOutputInit);
    ASSERT_EQ(system->SetDriver(0), kOK);
    ASSERT_EQ(system->Init(32, 0, nullptr), kOK);
    system->GetSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(system->SetOutput(kOutputNoSound), kErrInitialized);
    // Switching to a device that cannot start keeps the current one.
    EXPECT_EQ(system->SetDriver(1), kErrOutputInit);
    int driver = -1;
    system->GetDriver(&driver);
    EXPECT_EQ(driver, 0);

    // Static because a lambda that captures nothing can still reach it; cleared by the next line
    // so that a repeated run in one process starts from zero.
    static int changes = 0;
    changes = 0;
    system->SetCallback([](System*, int type, void*, void*) -> Result {
        if (type == kSystemCallbackDeviceListChanged)
            ++changes;
        return kOK;
    });
    // The change is only noted here. The callback comes from the next Update, and once per change,
    // so the second Update must not report it again.
    system->SimulateDeviceListChange(drivers, 1);
    EXPECT_EQ(changes, 0);
    system->Update();
    EXPECT_EQ(changes, 1);
    system->Update();
    EXPECT_EQ(changes, 1);
    system->Release();
}

TEST(KitSystem, ResultTextsAndSpeakerChannels)
{
    EXPECT_STREQ(ErrorText(kErrFormat), "Unsupported file or audio format.");
    EXPECT_STREQ(ErrorText(kErrFileNotFound), "Nothing exists at that path.");
    EXPECT_STREQ(ErrorText(kErrFileEOF), "The bytes ran out before the data the call needs.");
    // A positive code without a text and a negative one both get the fallback text, so a lookup
    // must guard both ends of its range.
    EXPECT_STREQ(ErrorText(96), "Unknown error.");
    EXPECT_STREQ(ErrorText(-1), "Unknown error.");
    // The engine's messages quote this one (a seek retried, a deferred play).
    EXPECT_STREQ(ErrorText(kErrNotReady), "Operation could not be performed because specified sound/DSP connection is not ready.");
    // Indexed by the numeric value of the speaker mode, so reordering those constants breaks this
    // table.
    const int expected[] = {2, 1, 2, 4, 5, 6, 8, 2};
    for (int mode = 0; mode < 8; ++mode)
        EXPECT_EQ(SpeakerModeChannels(mode), expected[mode]) << mode;
    unsigned level = 0;
    EXPECT_EQ(DebugGetLevel(&level), kErrUnsupported);
}

class KitClock : public KitFixture
{
};

TEST_F(KitClock, VirtualTimeRendersTheWholeBlocksItHasReached)
{
    // 0.0166667 s at 48 kHz is 800 frames: 3 blocks of 256 the first frame,
    // then blocks as the total crosses each boundary.
    uint64_t total = 0;
    // The step is a hair above 1/60 s, which keeps exact block boundaries on the reached side:
    // after 8 steps the time is 6400.01 frames, so 25 blocks are due, not 24. After 60 steps it is
    // 48000.1 frames, or 187 whole blocks, which is 47872.
    double t = 0;
    for (int frame = 1; frame <= 60; ++frame)
    {
        ASSERT_EQ(system->AdvanceVirtualClock(0.0166667), kOK);
        t += 0.0166667;
        unsigned hi = 0, lo = 0;
        system->GetDSPClock(&hi, &lo);
        // The clock comes as two 32-bit halves. The high one is widened before the shift, since
        // shifting a 32-bit value by 32 is undefined.
        total = (uint64_t(hi) << 32) | lo;
        ASSERT_EQ(total, uint64_t(t * kRate) / kBlock * kBlock) << frame;
    }
    EXPECT_EQ(total, 47872u);
    EXPECT_EQ(system->AdvanceVirtualClock(-1.0), kErrInvalidParam);
}

TEST_F(KitClock, ASuspendedOutputMixesNothingAndResumesWhereItStopped)
{
    auto clock = [this] {
        unsigned hi = 0, lo = 0;
        system->GetDSPClock(&hi, &lo);
        return (uint64_t(hi) << 32) | lo;
    };
    ASSERT_EQ(system->AdvanceVirtualClock(0.1), kOK);
    const uint64_t before = clock();
    ASSERT_EQ(system->MixerSuspend(), kOK);
    bool suspended = false;
    ASSERT_EQ(system->IsMixerSuspended(&suspended), kOK);
    EXPECT_TRUE(suspended);
    // This second of suspended time is dropped, not caught up on after the resume.
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(system->AdvanceVirtualClock(0.1), kOK);
    EXPECT_EQ(clock(), before);
    ASSERT_EQ(system->MixerResume(), kOK);
    ASSERT_EQ(system->AdvanceVirtualClock(0.1), kOK);
    // The part of a block left over before the suspend still counts. The first 0.1 s is 4800
    // frames: 18 blocks, with 192 frames left. The second brings the total to 9600, so 37 blocks
    // or 9472 frames, where two separate roundings would give 36 blocks.
    EXPECT_EQ(clock(), uint64_t(0.2 * kRate) / kBlock * kBlock);
}

namespace
{
// The mix as the real-clock mixer thread hands it out, read from the test's thread.
struct LockedTap
{
    std::mutex lock;
    std::vector<float> samples; // stereo
    // Runs on the mixer's thread. It keeps only the first channel of each frame, so an index into
    // samples is a frame number.
    static void Tap(const float* s, unsigned frames, int channels, void* user)
    {
        LockedTap* t = static_cast<LockedTap*>(user);
        std::lock_guard<std::mutex> guard(t->lock);
        for (unsigned i = 0; i < frames; ++i)
            t->samples.push_back(s[size_t(i) * channels]);
    }
    size_t Frames()
    {
        std::lock_guard<std::mutex> guard(lock);
        return samples.size();
    }
    // Returns a snapshot, because the mixer may append, and so move the vector's storage, as soon
    // as the lock is released.
    std::vector<float> Copy()
    {
        std::lock_guard<std::mutex> guard(lock);
        return samples;
    }
    // Waits (up to a generous 20 s) until the test holds.
    template<typename F>
    bool WaitFor(F&& holds)
    {
        // The lock is not held while waiting: the condition takes it through Frames or Copy, and a
        // std::mutex must not be locked twice by one thread. On a timeout the result is false, so
        // callers assert it.
        for (int i = 0; i < 20000; ++i)
        {
            if (holds())
                return true;
            usleep(1000);
        }
        return false;
    }
};
} // namespace

TEST_F(KitClock, ASuspendedOutputFallsToSilenceAndRisesFromItOnTheRealClock)
{
    Stop();
    ASSERT_EQ(SystemCreate(&system), kOK);
    ASSERT_EQ(system->SetOutput(kOutputNoSound), kOK);
    ASSERT_EQ(system->SetSoftwareFormat(kRate, kFormatPCMFloat, 0, 8, 1), kOK);
    ASSERT_EQ(system->SetDSPBufferSize(kBlock, 4), kOK);
    ASSERT_EQ(system->Init(8, 0, nullptr), kOK);
    LockedTap tap;
    ASSERT_EQ(system->SetOutputTap(&LockedTap::Tap, &tap), kOK);
    // 997 Hz: no sample of the wave falls on an exact zero.
    const std::vector<float> tone = Sine(size_t(kRate) * 4, 997.0);
    float toneStep = 0.0f;
    for (size_t i = 1; i < tone.size(); ++i)
        toneStep = std::max(toneStep, std::fabs(tone[i] - tone[i - 1]));
    Sound* sound = MakeSound(tone, 1, kRate, kMode2D | kModeLoopNormal);
    Channel* channel = nullptr;
    ASSERT_EQ(system->PlaySound(kChannelFree, sound, true, &channel), kOK);
    // Hard left puts the tone in the one channel the tap keeps. It is set while the voice is
    // paused, so no frame sounds at another pan.
    channel->SetPan(-1.0f);
    channel->SetPaused(false);
    ASSERT_TRUE(tap.WaitFor([&] { return tap.Frames() >= 4 * kBlock; }));

    ASSERT_EQ(system->MixerSuspend(), kOK);
    const size_t suspended = tap.Frames();
    // One more block is mixed, falling to silence, and then nothing.
    ASSERT_TRUE(tap.WaitFor([&] {
        const std::vector<float> s = tap.Copy();
        return s.size() > suspended && s.back() == 0.0f;
    }));
    const size_t fallen = tap.Frames();
    // A block lasts about 5.3 ms, so a mixer still running would add some nine blocks in this
    // time.
    usleep(50000);
    EXPECT_EQ(tap.Frames(), fallen) << "the mixer stops after the fall";
    ASSERT_EQ(system->MixerResume(), kOK);
    ASSERT_TRUE(tap.WaitFor([&] { return tap.Frames() >= fallen + 4 * kBlock; }));
    ASSERT_EQ(system->MixerSuspend(), kOK);

    // No frames arrive during the suspend, so the end of the fall and the start of the rise lie
    // side by side here, and the loop below measures that join as well.
    const std::vector<float> mix = tap.Copy();
    float largest = 0.0f;
    for (size_t i = 1; i < mix.size(); ++i)
        largest = std::max(largest, std::fabs(mix[i] - mix[i - 1]));
    EXPECT_LE(largest, toneStep * 1.01f) << "no step at the suspend or the resume";
    // 240 frames, so the fall fits in one block of 256 and leaves its last 16 frames at exact
    // zero. The check halfway, at frame 120 of that block, rules out a plain cut to silence.
    const size_t fall = size_t(kRate) * 5 / 1000;
    for (size_t i = fallen - kBlock + fall; i < fallen; ++i)
        ASSERT_EQ(mix[i], 0.0f) << i;
    EXPECT_GT(std::fabs(mix[fallen - kBlock + fall / 2]), 0.0f);
    // It rises from silence.
    EXPECT_LT(std::fabs(mix[fallen]), toneStep);
    sound->Release();
    Stop(); // before the tap goes
}

TEST_F(KitClock, MixerThreadIsAnnouncedToTheCaller)
{
    Stop();
    // Atomic because the callback may run on the thread it announces. It is installed before Init
    // so that no start is missed, and it ignores the calls made when a thread ends.
    static std::atomic<int> started{0};
    started = 0;
    ASSERT_EQ(SystemCreate(&system), kOK);
    system->SetOutput(kOutputNoSoundNRT);
    system->SetThreadCallback([](bool starting, void*) { started += starting ? 1 : 0; }, nullptr);
    ASSERT_EQ(system->Init(8, 0, nullptr), kOK);
    system->SetVirtualClock(true);
    system->RenderBlocks(1);
    EXPECT_EQ(started.load(), 1);
}

namespace
{
// One fixed little scene mixed to a WAV file.
std::vector<uint8_t> RecordScene(const std::string& path)
{
    System* system = nullptr;
    SystemCreate(&system);
    system->SetOutput(kOutputNoSoundNRT);
    system->SetSoftwareFormat(kRate, kFormatPCMFloat, 0, 8, 1);
    system->SetDSPBufferSize(kBlock, 4);
    // Asked for before Init here, but after it in the tests further down, so both orders have to
    // produce a file.
    system->StartRecording(path.c_str());
    system->Init(16, 0, nullptr);
    system->SetVirtualClock(true);
    std::vector<float> tone = Sine(24000, 440.0, 24000, 0.5f);
    SoundOpenInfo info{};
    info.recordSize = sizeof(info);
    info.channelCount = 1;
    info.sampleRate = 24000;
    info.sampleFormat = kFormatPCMFloat;
    info.length = unsigned(tone.size() * sizeof(float));
    static const std::vector<float>* src;
    static size_t at;
    // Both are set on each call, so the second recording reads from the first sample again; a
    // leftover position would make the two files differ. The tone outlives the system that reads
    // it.
    src = &tone;
    at = 0;
    info.readPCM = [](Sound*, void* data, unsigned bytes) -> Result {
        float* out = static_cast<float*>(data);
        for (unsigned i = 0; i < bytes / 4; ++i)
            out[i] = at < src->size() ? (*src)[at++] : 0.0f;
        return kOK;
    };
    Sound* sound = nullptr;
    system->CreateSound(nullptr, kModeOpenUser | kModeCreateSample | kModeLoopNormal | kMode3D, &info, &sound);
    Channel* channel = nullptr;
    system->PlaySound(kChannelFree, sound, true, &channel);
    channel->SetVolume(0.8f);
    channel->SetPaused(false);
    for (int frame = 0; frame < 30; ++frame)
    {
        // The source moves from x = -15 to 14 while its rate cycles through five values from 24000
        // to 24960, so panning, distance and resampling all have to repeat exactly.
        Vector pos{float(frame) - 15.0f, 0.0f, 2.0f};
        channel->Set3DAttributes(&pos, nullptr);
        channel->SetFrequency(24000.0f * (1.0f + 0.01f * float(frame % 5)));
        system->Update();
        system->AdvanceVirtualClock(1.0 / 60.0);
    }
    system->StopRecording();
    system->Release();
    return TakeRecording(path);
}
} // namespace

TEST(KitRecording, WavHoldsTheMixAsSixteenBitPcmAndRepeatsExactly)
{
    std::vector<uint8_t> a = RecordScene(TempPath("a.wav"));
    std::vector<uint8_t> b = RecordScene(TempPath("b.wav"));
    // Stops the test before the header reads below could run past a short file.
    ASSERT_GT(a.size(), 44u);
    EXPECT_EQ(a, b);
    // Header: 16-bit PCM, stereo, 48 kHz, sizes finished.
    auto le32 = [&](size_t at) { return uint32_t(a[at]) | uint32_t(a[at + 1]) << 8 | uint32_t(a[at + 2]) << 16 | uint32_t(a[at + 3]) << 24; };
    EXPECT_EQ(std::memcmp(a.data(), "RIFF", 4), 0);
    EXPECT_EQ(le32(4), a.size() - 8);
    EXPECT_EQ(a[20] | a[21] << 8, 1);
    EXPECT_EQ(a[22] | a[23] << 8, 2);
    EXPECT_EQ(le32(24), uint32_t(kRate));
    EXPECT_EQ(a[34] | a[35] << 8, 16);
    EXPECT_EQ(le32(40), a.size() - 44);
    // Half a second of virtual time: whole blocks only.
    EXPECT_EQ((a.size() - 44) / 4, uint64_t(0.5 * kRate) / kBlock * kBlock);
}

TEST(KitRecording, AMixPastFullScaleIsLimitedNotCutOff)
{
    const std::string path = TempPath("loud.wav");
    System* system = nullptr;
    ASSERT_EQ(SystemCreate(&system), kOK);
    system->SetOutput(kOutputNoSoundNRT);
    system->SetSoftwareFormat(kRate, kFormatPCMFloat, 0, 8, 1);
    system->SetDSPBufferSize(kBlock, 4);
    ASSERT_EQ(system->Init(4, 0, nullptr), kOK);
    ASSERT_EQ(system->StartRecording(path.c_str()), kOK);
    system->SetVirtualClock(true);
    // Two full-scale tones on the right: the mix peaks at twice full scale.
    std::vector<float> tone = Sine(kBlock * 8, 1000.0, kRate, 1.0f);
    std::vector<int16_t> pcm(tone.size());
    // Scaling by 32767 keeps a sample of +1.0 within int16_t, which 32768 would overflow.
    for (size_t i = 0; i < tone.size(); ++i)
        pcm[i] = int16_t(std::lrint(tone[i] * 32767.0));
    SoundOpenInfo info{};
    info.recordSize = sizeof(info);
    info.channelCount = 1;
    info.sampleRate = kRate;
    info.sampleFormat = kFormatPCM16;
    info.length = unsigned(pcm.size() * 2);
    Sound* sound = nullptr;
    ASSERT_EQ(system->CreateSound(reinterpret_cast<const char*>(pcm.data()), kModeOpenMemory | kModeOpenRaw, &info, &sound), kOK);
    // Both voices are started before any block is rendered, so they run in phase and their peaks
    // add up.
    for (int i = 0; i < 2; ++i)
    {
        Channel* channel = nullptr;
        system->PlaySound(kChannelFree, sound, true, &channel);
        channel->SetPan(1.0f);
        channel->SetPaused(false);
    }
    system->RenderBlocks(4);
    system->StopRecording();
    std::vector<uint8_t> bytes = TakeRecording(path);
    ASSERT_EQ(bytes.size(), 44u + kBlock * 4 * 4);
    int loudest = 0, atFullScale = 0;
    for (size_t i = 0; i < kBlock * 4; ++i)
    {
        int16_t right;
        // Skips the 44-byte header and the left sample. The size asserted above keeps the last
        // read, at byte 4138, inside the 4140 bytes.
        std::memcpy(&right, bytes.data() + 46 + i * 4, 2);
        loudest = std::max(loudest, std::abs(int(right)));
        // Clipping would pile samples up at 32767, so none may reach 32700. With the check on the
        // loudest sample, the peak has to land between 29491 and 32699.
        atFullScale += std::abs(int(right)) >= 32700 ? 1 : 0;
    }
    EXPECT_EQ(0, atFullScale);
    EXPECT_GT(loudest, int(0.9 * 32767)); // held near the ceiling, not turned down
    system->Release();
}

TEST(KitRecording, KnownGainGivesKnownSixteenBitValues)
{
    const std::string path = TempPath("known.wav");
    System* system = nullptr;
    ASSERT_EQ(SystemCreate(&system), kOK);
    system->SetOutput(kOutputNoSoundNRT);
    system->SetSoftwareFormat(kRate, kFormatPCMFloat, 0, 8, 1);
    system->SetDSPBufferSize(kBlock, 4);
    ASSERT_EQ(system->Init(4, 0, nullptr), kOK);
    ASSERT_EQ(system->StartRecording(path.c_str()), kOK);
    system->SetVirtualClock(true);
    std::vector<float> tone = Sine(kBlock * 4, 1000.0, kRate, 1.0f);
    SoundOpenInfo info{};
    info.recordSize = sizeof(info);
    info.channelCount = 1;
    info.sampleRate = kRate;
    info.sampleFormat = kFormatPCM16;
    std::vector<int16_t> pcm(tone.size());
    for (size_t i = 0; i < tone.size(); ++i)
        pcm[i] = int16_t(std::lrint(tone[i] * 32767.0));
    info.length = unsigned(pcm.size() * 2);
    Sound* sound = nullptr;
    ASSERT_EQ(system->CreateSound(reinterpret_cast<const char*>(pcm.data()), kModeOpenMemory | kModeOpenRaw, &info, &sound), kOK);
    Channel* channel = nullptr;
    system->PlaySound(kChannelFree, sound, true, &channel);
    channel->SetVolume(0.5f);
    channel->SetPan(1.0f);
    channel->SetPaused(false);
    system->RenderBlocks(4);
    system->StopRecording();
    std::vector<uint8_t> bytes = TakeRecording(path);
    ASSERT_EQ(bytes.size(), 44u + kBlock * 4 * 4);
    // 13 shares no factor with the tone's period of 48 frames, so the 79 frames checked cover
    // every phase of the wave.
    for (size_t i = 0; i < kBlock * 4; i += 13)
    {
        int16_t left, right;
        std::memcpy(&left, bytes.data() + 44 + i * 4, 2);
        std::memcpy(&right, bytes.data() + 46 + i * 4, 2);
        // Samples are read in by dividing by 32768 and written out by multiplying by 32767: a
        // stored 32767 at half volume comes back as 16383. The match is exact from the first block
        // on, so neither a fade-in nor the limiter may touch this mix.
        const float x = pcm[i] / 32768.0f;
        EXPECT_EQ(right, int16_t(std::lrintf(x * 0.5f * 32767.0f))) << i;
        EXPECT_EQ(left, 0) << i;
    }
    system->Release();
}
