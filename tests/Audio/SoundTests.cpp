// Clips and their sound handles: blocking and background loads, channels
// asked for before the sound is ready or deferred by the kit, opens that
// never complete, bad resource windows, unloading and streaming.
#include "tests/Audio/AudioTestSupport.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <unistd.h>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "tests/Support/LogCapture.h"

namespace sound_tests
{

using namespace audio_test;

namespace
{
const float kCentre = 0.70710678f;
const float kStep = 1.0f / 32768.0f;
} // namespace

class AudioSoundTest : public AudioTest
{
public:
    AudioClip* RampClip(size_t frames, int loadType, bool background, size_t padding = 32)
    {
        std::vector<uint8_t> bytes = WavBytes(Ramp(frames), 1, kRate);
        std::string path = WriteResource("ramp.resource", bytes, padding);
        AudioClip* clip = static_cast<AudioClip*>(Object::Produce(TypeOf<AudioClip>(), TypeOf<AudioClip>(), 0, kMemBaseObject,
                                                                  kCreateObjectDefault));
        StreamedResource resource;
        resource.m_Source = path.c_str();
        resource.m_Offset = padding;
        resource.m_Size = bytes.size();
        clip->SetResource(resource);
        clip->SetFormat(1, kRate, 16, float(frames) / kRate);
        clip->SetLoadType(loadType);
        clip->SetLoadInBackground(background);
        clip->AwakeAfterLoad(kDefaultAwakeFromLoad);
        return clip;
    }
    float Heard(size_t i) const { return Left(i) / (kCentre * kStep); }
};

// A channel without a kit channel answers from its buffer; stopped, it is
// gone at once and its references see no target.
TEST_F(AudioSoundTest, AnUnboundChannelAnswersFromItsBufferAndStopsAtOnce)
{
    StartAudio();
    SoundChannel channel = SoundChannel::Create(SoundHandle(), true);
    SoundChannel other = channel;
    ASSERT_TRUE(channel.IsValid());
    EXPECT_EQ(channel->SetPositionPCM(1234), AudioKit::kOK);
    EXPECT_EQ(channel->setDelay(AudioKit::kDelayDSPClockStart, 1, 2), AudioKit::kOK);
    bool playing = true, isVirtual = false;
    uint32_t position = 0, high = 0, low = 0;
    channel->isPlaying(&playing);
    channel->isVirtual(&isVirtual);
    channel->GetPositionPCM(&position);
    channel->getDelay(AudioKit::kDelayDSPClockStart, &high, &low);
    EXPECT_FALSE(playing);
    EXPECT_TRUE(isVirtual);
    EXPECT_EQ(position, 1234u);
    EXPECT_EQ(high, 1u);
    EXPECT_EQ(low, 2u);
    channel->Stop();
    EXPECT_FALSE(channel.IsValid());
    EXPECT_FALSE(other.IsValid());
}

TEST_F(AudioSoundTest, BlockingLoadIsReadyAtOnce)
{
    StartAudio();
    AudioClip* clip = RampClip(1000, 0, false);
    EXPECT_EQ(clip->GetLoadState(), SoundHandle::kLoaded);
    EXPECT_EQ(clip->GetScriptLoadState(), 2);
    EXPECT_FLOAT_EQ(clip->GetLength(), 1000.0f / kRate);
    EXPECT_EQ(clip->GetFrequency(), kRate);
    EXPECT_TRUE(clip->UnloadAudioData());
    EXPECT_EQ(clip->GetLoadState(), SoundHandle::kUnloaded);
    EXPECT_TRUE(clip->LoadAudioData());
    EXPECT_EQ(clip->GetLoadState(), SoundHandle::kLoaded);
}

// An AAC clip's decoded frames begin with the encoder's 2112 priming
// frames: looping, it wraps from its stored length past them back to frame
// 2112, loaded at once or in the background.
TEST_F(AudioSoundTest, AnAACClipLoopsPastItsPrimingFrames)
{
    StartAudio();
    for (bool background : {false, true})
    {
        AudioClip* clip = RampClip(6000, 0, background);
        clip->SetFormat(1, kRate, 16, 3000.0f / kRate);
        clip->SetCompressionFormat(kAudioCompressionAAC);
        clip->ReloadFromDisk();
        for (int i = 0; i < 200 && clip->GetLoadState() != SoundHandle::kLoaded; ++i)
            Frame();
        ASSERT_EQ(clip->GetLoadState(), SoundHandle::kLoaded);
        AudioSource* source = MakeSource("Source", clip);
        source->SetSpatialBlend(0.0f);
        source->SetLoop(true);
        source->Play();
        Frame();
        tap.clear();
        Render(22);
        EXPECT_NEAR(Heard(5112), 5113.0f, 1e-3f) << background;
        EXPECT_NEAR(Heard(5113), 2113.0f, 1e-3f) << background;
        source->Stop(true);
        Frame();
    }
}

TEST_F(AudioSoundTest, KitModeFollowsChannelsLengthLoadTypeAndFormat)
{
    struct Case
    {
        int channels;
        float length;
        int loadType;
        int format;
        bool tracker;
        bool background;
        unsigned mode;
        bool streamed;
    };
    const Case cases[] = {
        {1, 1.0f, 0, 0, false, false, 0x152, false},
        {2, 0.3f, 2, 0, false, false, 0x252, false}, // a short stream is a compressed sample
        {2, 0.6f, 2, 0, false, false, 0xD2, true},
        {6, 1.0f, 1, 1, false, false, 0xD2, true}, // many channels, compressed: streamed
        {6, 1.0f, 1, 0, false, false, 0x252, false},
        {1, 1.0f, 0, 4, false, false, 0x132, false},
        {1, 1.0f, 1, 0, true, false, 0x4252, true},
        {1, 1.0f, 0, 0, true, true, 0x4152, false}, // tracker: blocking, with the error
        {1, 1.0f, 0, 0, false, true, 0x10152, false},
    };
    LogCapture::Clear();
    for (const Case& c : cases)
    {
        AudioClip* clip = static_cast<AudioClip*>(Object::Produce(TypeOf<AudioClip>(), TypeOf<AudioClip>(), 0, kMemBaseObject,
                                                                  kCreateObjectDefault));
        clip->SetFormat(c.channels, kRate, 16, c.length);
        clip->SetLoadType(c.loadType);
        clip->SetCompressionFormat(c.format);
        clip->SetTrackerFormat(c.tracker);
        clip->SetLoadInBackground(c.background);
        EXPECT_EQ(clip->GetKitMode(), c.mode) << c.channels << " ch, load type " << c.loadType << ", format " << c.format;
        EXPECT_EQ(clip->IsStreamed(), c.streamed) << c.channels << " ch, load type " << c.loadType;
    }
    EXPECT_EQ(LogCapture::Count("At present background loading of tracked music files is not supported"), 2); // GetKitMode and IsStreamed
}

TEST_F(AudioSoundTest, ClipsLoadedOrUnloadedAtRunTimeReturnToTheirSettingWhenPlayModeEnds)
{
    StartAudio();
    AudioClip* loaded = RampClip(1000, 0, false);
    loaded->SetPreloadAudioData(false);
    loaded->UnloadAudioData();
    ASSERT_EQ(loaded->GetLoadState(), SoundHandle::kUnloaded);
    loaded->LoadAudioData();
    AudioClip* unloaded = RampClip(1000, 0, false, 64); // its own resource window, not a shared sound
    unloaded->UnloadAudioData();
    ASSERT_EQ(loaded->GetLoadState(), SoundHandle::kLoaded);
    ASSERT_EQ(unloaded->GetLoadState(), SoundHandle::kUnloaded);
    GetEngineCallbacks().exitPlayMode.Invoke();
    EXPECT_EQ(loaded->GetLoadState(), SoundHandle::kUnloaded);
    EXPECT_EQ(unloaded->GetLoadState(), SoundHandle::kLoaded);
    EXPECT_TRUE(manager->GetSoundManager()->m_ModifiedClips.Empty());
}

TEST_F(AudioSoundTest, ChannelAskedForDuringABackgroundLoadPlaysWithItsSettings)
{
    StartAudio();
    AudioClip* clip = RampClip(4000, 0, true);
    AudioSource* source = MakeSource("Source", clip);
    source->SetSpatialBlend(0.0f);
    source->SetVolume(0.25f);
    source->Play();
    // Until the sound is ready the channel waits with its settings kept.
    for (int i = 0; i < 200 && clip->GetLoadState() != SoundHandle::kLoaded; ++i)
        Frame();
    ASSERT_EQ(clip->GetLoadState(), SoundHandle::kLoaded);
    Frame();
    tap.clear();
    Render(1);
    EXPECT_TRUE(source->IsPlaying());
    ASSERT_GT(Left(10), 0.0f);
    // The volume given before the load applies: consecutive frames step by a quarter.
    EXPECT_NEAR(Heard(11) - Heard(10), 0.25f, 1e-3f);
}

TEST_F(AudioSoundTest, AChannelTheKitDefersOnALoadedSoundStartsAtTheNextUpdate)
{
    AudioManager* m = StartAudio();
    AudioClip* clip = RampClip(4000, 0, false);
    ASSERT_EQ(clip->GetLoadState(), SoundHandle::kLoaded);
    AudioSource* source = MakeSource("Source", clip);
    source->SetSpatialBlend(0.0f);
    m->GetKitSystem()->DeferNextPlays(1);
    source->Play();
    EXPECT_EQ(LogCapture::Count("Streaming system overload -- deferring playback."), 1);
    Frame();
    tap.clear();
    Render(1);
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_NEAR(Heard(10), 11.0f, 1e-3f) << "the retried channel plays from the start";
}

TEST_F(AudioSoundTest, AnOpenThatNeverCompletesIsReleasedAfterABoundedWait)
{
    AudioManager* m = StartAudio();
    m->GetSoundManager()->SetLoadWaitLimit(0.05);
    m->GetKitSystem()->HoldNonBlockingOpens(true);
    AudioClip* clip = RampClip(4000, 0, true);
    Frame();
    EXPECT_NE(clip->GetLoadState(), SoundHandle::kLoaded);
    // Unloading waits for the open only as long as the limit allows, and
    // says that it cut a load short.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(clip->UnloadAudioData());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(LogCapture::Count("Dynamically unloading a sound that hasn't finished loading yet."), 1);
    EXPECT_EQ(LogCapture::Count("before it finished loading."), 1);
    EXPECT_EQ(clip->GetLoadState(), SoundHandle::kUnloaded);
    m->GetKitSystem()->HoldNonBlockingOpens(false);
}

// A background load advances one state per update: the opened bank hands
// over its sub-sound, and the sub-sound's own open is asked about next time.
TEST_F(AudioSoundTest, BackgroundLoadTakesOneStepPerUpdate)
{
    StartAudio();
    AudioClip* clip = RampClip(4000, 0, true);
    EXPECT_EQ(clip->GetLoadState(), SoundHandle::kLoadingFSB);
    for (int i = 0; i < 200 && clip->GetLoadState() == SoundHandle::kLoadingFSB; ++i)
        Frame();
    EXPECT_EQ(clip->GetLoadState(), SoundHandle::kLoadingSound);
    Frame();
    EXPECT_EQ(clip->GetLoadState(), SoundHandle::kLoaded);
}

// The sound layer is the main thread's: a source's channel reached from any
// other thread (a script filter running on the mixer, say) stops the process
// with the layer's message instead of racing the main thread.
TEST_F(AudioSoundTest, AChannelReachedOffTheMainThreadStopsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            StartAudio();
            AudioSource* source = MakeSource("Source", RampClip(4000, 0, false));
            source->Play();
            Frame();
            ::dup2(STDERR_FILENO, STDOUT_FILENO); // the log's console is standard output
            std::thread other([source] { source->Pause(); });
            other.join();
        },
        ::testing::ExitedWithCode(1), "Function SoundChannelInstance \\*SoundChannel::operator->\\(\\) const may only be called from main thread!");
}

TEST_F(AudioSoundTest, WindowPastTheFileFailsWithTheEnginesMessage)
{
    StartAudio();
    std::vector<uint8_t> bytes = WavBytes(Ramp(100), 1, kRate);
    std::string path = WriteResource("short.resource", bytes);
    AudioClip* clip = MakeClip(path, 4096, bytes.size(), 1, kRate, 100.0f / kRate);
    EXPECT_EQ(LogCapture::Count("Error: Cannot create FMOD::Sound instance for resource"), 1);
    EXPECT_EQ(clip->GetLoadState(), SoundHandle::kFailed);
    EXPECT_EQ(clip->GetScriptLoadState(), 3);
    // Loading again answers true, as it always does, and asks nothing anew.
    EXPECT_TRUE(clip->LoadAudioData());
    EXPECT_EQ(clip->GetScriptLoadState(), 3);
    EXPECT_EQ(LogCapture::Count("Error: Cannot create FMOD::Sound instance for resource"), 1);
    AudioSource* source = MakeSource("Source", clip);
    source->Play();
    Frame();
    Render(1);
    EXPECT_FALSE(source->IsPlaying());
    for (size_t i = 0; i < Frames(); ++i)
        ASSERT_EQ(Left(i), 0.0f);
}

TEST_F(AudioSoundTest, UnloadingStopsTheClipsChannels)
{
    StartAudio();
    AudioClip* clip = RampClip(4000, 0, false);
    AudioSource* source = MakeSource("Source", clip);
    source->SetSpatialBlend(0.0f);
    source->Play();
    Frame();
    Render(1);
    EXPECT_TRUE(source->IsPlaying());
    clip->UnloadAudioData();
    Frame();
    EXPECT_FALSE(source->IsPlaying());
    tap.clear();
    Render(1);
    for (size_t i = kVoiceTail; i < Frames(); ++i)
        ASSERT_EQ(Left(i), 0.0f) << i << ", after the stopped voice's tail";
}

TEST_F(AudioSoundTest, StreamedClipPlaysTheSameSamples)
{
    StartAudio();
    AudioClip* clip = RampClip(30000, 2, false); // streams are at least half a second
    EXPECT_TRUE(clip->IsStreamed());
    AudioSource* source = MakeSource("Source", clip);
    source->SetSpatialBlend(0.0f);
    source->Play();
    for (int i = 0; i < 5 && !source->IsPlaying(); ++i)
        Frame();
    Frame();
    Render(8);
    size_t first = 0;
    while (first < Frames() && Left(first) == 0.0f)
        ++first;
    ASSERT_LT(first, Frames());
    for (size_t i = first; i < first + 1500 && i < Frames(); ++i)
        ASSERT_NEAR(Heard(i), float(i - first + 1), 1e-2f) << i;
}

// A stream feeds one voice: a second source playing the clip while the
// first still plays opens the resource again, and the two are heard together.
TEST_F(AudioSoundTest, AStreamPlayedTwiceAtOnceOpensItsResourceAgain)
{
    StartAudio();
    AudioClip* clip = RampClip(30000, 2, false);
    ASSERT_TRUE(clip->IsStreamed());
    AudioSource* first = MakeSource("First", clip);
    AudioSource* second = MakeSource("Second", clip);
    first->SetSpatialBlend(0.0f);
    second->SetSpatialBlend(0.0f);
    first->Play();
    Frame();
    Render(1);
    const SoundHandle::Instance* opened = clip->GetSoundHandle().Get();
    second->Play();
    Frame();
    tap.clear();
    Render(1);
    EXPECT_TRUE(first->IsPlaying());
    EXPECT_TRUE(second->IsPlaying());
    EXPECT_NE(clip->GetSoundHandle().Get(), opened) << "the clip's handle names the new opening";
    EXPECT_EQ(manager->GetSoundManager()->GetLoadedCount(), 2);
    // Each sample is the sum of both ramps: the first a block ahead.
    EXPECT_NEAR(Heard(100), float(kBlock + 101) + 101.0f, 1e-2f);
    first->Stop(true);
    Frame();
    tap.clear();
    Render(2);
    EXPECT_TRUE(second->IsPlaying());
    EXPECT_NEAR(Heard(kBlock + 100), float(2 * kBlock + 101), 1e-2f) << "the second plays on alone";
}

TEST_F(AudioSoundTest, TruncatedAndGarbledBytesFailWithoutACrash)
{
    StartAudio();
    const std::vector<uint8_t> wav = WavBytes(Ramp(2000), 1, kRate);
    std::vector<std::vector<uint8_t>> cases;
    for (size_t cut : {size_t(4), size_t(12), size_t(30), size_t(43)})
        cases.emplace_back(wav.begin(), wav.begin() + cut); // the header cut short
    std::vector<uint8_t> garbled(400);
    for (size_t i = 0; i < garbled.size(); ++i)
        garbled[i] = uint8_t((i * 2654435761u) >> 13);
    for (const char* magic : {"OggS", "ID3\x03", "RIFF", "IMPM", "\xff\xfb\x90\x00"})
    {
        std::vector<uint8_t> bytes = garbled;
        std::memcpy(bytes.data(), magic, 4);
        cases.push_back(bytes);
    }
    int index = 0;
    for (const std::vector<uint8_t>& bytes : cases)
    {
        const std::string name = "bad" + std::to_string(index++) + ".resource";
        AudioClip* clip = MakeClip(WriteResource(name.c_str(), bytes), 0, bytes.size(), 1, kRate, 0.1f);
        EXPECT_EQ(clip->GetLoadState(), SoundHandle::kFailed) << name;
        AudioSource* source = MakeSource(name.c_str(), clip);
        source->Play();
        Frame();
        EXPECT_FALSE(source->IsPlaying()) << name;
    }
    EXPECT_EQ(LogCapture::Count("Error: Cannot create FMOD::Sound instance for resource"), int(cases.size()));
    // A whole file whose data chunk claims more than is there plays what it has.
    std::vector<uint8_t> short_data(wav.begin(), wav.begin() + 44 + 600);
    AudioClip* clip = MakeClip(WriteResource("short.resource", short_data), 0, short_data.size(), 1, kRate, 0.1f);
    EXPECT_NE(clip->GetLoadState(), SoundHandle::kUnloaded);
    Render(2);
}

}  // namespace sound_tests
