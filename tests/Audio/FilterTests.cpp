// Script filters ("OnAudioFilterRead") on a source and on the listener,
// heard in the tapped mix; and the video-audio ring with its fades, filled
// by a writer thread.
#include "tests/Audio/AudioTestSupport.h"

#include <atomic>
#include <cmath>
#include <thread>

#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/VideoAudioData.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "tests/Support/LogCapture.h"

namespace filter_tests
{

using namespace audio_test;

namespace
{
const float kCentre = 0.70710678f;
const float kStep = 1.0f / 32768.0f;

std::atomic<int> s_FilterCalls{0};
std::atomic<int> s_LastChannels{0};

float* Samples(XentraObject* data) { return static_cast<float*>(ScriptingArrayElementPtr(reinterpret_cast<ScriptingArrayPtr>(data), 0, 4)); }
uint32_t Length(XentraObject* data) { return ScriptingArrayLength(reinterpret_cast<ScriptingArrayPtr>(data)); }

// Halves what passes.
class HalfFilter : public VelmoEngine::MonoBehaviour
{
public:
    void OnAudioFilterRead(XentraObject* data, int32_t channels)
    {
        ++s_FilterCalls;
        s_LastChannels = channels;
        float* s = Samples(data);
        for (uint32_t i = 0, n = Length(data); i < n; ++i)
            s[i] *= 0.5f;
    }
};

// Writes a constant: a source without a clip plays it.
class ConstantFilter : public VelmoEngine::MonoBehaviour
{
public:
    void OnAudioFilterRead(XentraObject* data, int32_t)
    {
        float* s = Samples(data);
        for (uint32_t i = 0, n = Length(data); i < n; ++i)
            s[i] = 0.25f;
    }
};

void RegisterFilterScripts(XentraImage* image)
{
    XentraClassBuilder<HalfFilter, VelmoEngine::MonoBehaviour>(image, "AudioTests", "HalfFilter").Method("OnAudioFilterRead", &HalfFilter::OnAudioFilterRead);
    XentraClassBuilder<ConstantFilter, VelmoEngine::MonoBehaviour>(image, "AudioTests", "ConstantFilter")
        .Method("OnAudioFilterRead", &ConstantFilter::OnAudioFilterRead);
}

XentraImage* FilterImage() { return xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "AudioFilterScripts.dll")); }
} // namespace

class AudioFilterTest : public AudioTest
{
public:
    AudioFilterTest() { scripting = true; }
    void SetUp() override
    {
        static bool declared = [] {
            xentra_domain_get();
            xentra_declare_assembly("AudioFilterScripts.dll", &RegisterFilterScripts);
            return true;
        }();
        (void)declared;
        AudioTest::SetUp();
        SetIAudio(&m_Module);
        s_FilterCalls = 0;
    }
    void TearDown() override
    {
        AudioTest::TearDown();
        SetIAudio(nullptr);
    }
    MonoBehaviour* AddScript(GameObject& go, const char* className)
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
            Object::Produce(TypeOf<MonoBehaviour>(), TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
        behaviour->SetScriptByClass(xentra_class_from_name(FilterImage(), "AudioTests", className));
        go.AddComponent(behaviour);
        return behaviour;
    }
    AudioClip* RampClip(size_t frames)
    {
        std::vector<uint8_t> bytes = WavBytes(Ramp(frames), 1, kRate);
        std::string path = WriteResource("ramp.resource", bytes, 0);
        return MakeClip(path, 0, bytes.size(), 1, kRate, float(frames) / kRate);
    }
    void PlayAndRender(AudioSource* source, unsigned blocks)
    {
        source->Play(0.0);
        Frame();
        tap.clear();
        Render(blocks);
    }

    AudioModule m_Module;
};

TEST_F(AudioFilterTest, AScriptFilterOnASourceChangesWhatIsHeardUntilItsBehaviourIsDisabledOrDestroyed)
{
    StartAudio();
    AudioSource* source = MakeSource("Source", RampClip(20000));
    source->SetSpatialBlend(0.0f);
    MonoBehaviour* half = AddScript(*source->GetGameObjectPtr(), "HalfFilter");
    PlayAndRender(source, 2);
    ASSERT_NE(half->GetCustomFilterDSP(), nullptr);
    EXPECT_GT(s_FilterCalls.load(), 0);
    EXPECT_EQ(s_LastChannels.load(), 2);
    // Clip frame i + 1 at half level, centred.
    EXPECT_NEAR(Left(0), 0.5f * kCentre * 1.0f * kStep, 1e-7f);
    EXPECT_NEAR(Left(100), 0.5f * kCentre * 101.0f * kStep, 1e-7f);
    EXPECT_NEAR(Right(300), 0.5f * kCentre * 301.0f * kStep, 1e-7f);

    // Disabled, the behaviour's filter is bypassed: the clip is heard whole.
    half->SetEnabled(false);
    bool bypass = false;
    half->GetCustomFilterDSP()->GetBypass(&bypass);
    EXPECT_TRUE(bypass);
    const int calls = s_FilterCalls.load();
    tap.clear();
    Render(1);
    EXPECT_EQ(s_FilterCalls.load(), calls);
    EXPECT_NEAR(Left(0), kCentre * float(1 + 2 * kBlock) * kStep, 1e-6f);

    half->SetEnabled(true);
    tap.clear();
    Render(1);
    EXPECT_NEAR(Left(0), 0.5f * kCentre * float(1 + 3 * kBlock) * kStep, 1e-6f);

    // Destroyed, the filter leaves the source's chain.
    DestroyObjectImmediate(half);
    tap.clear();
    Render(1);
    EXPECT_NEAR(Left(0), kCentre * float(1 + 4 * kBlock) * kStep, 1e-6f);
    EXPECT_TRUE(AudioCustomFilter::GetLiveFilters().empty());
}

TEST_F(AudioFilterTest, ASourceWithoutAClipPlaysItsScriptFilter)
{
    StartAudio();
    AudioSource* source = MakeSource("Generator", nullptr);
    source->SetSpatialBlend(0.0f);
    MonoBehaviour* constant = AddScript(*source->GetGameObjectPtr(), "ConstantFilter");
    PlayAndRender(source, 2);
    ASSERT_NE(source->GetPlayingDSP(), nullptr);
    EXPECT_EQ(source->GetPlayingDSP(), constant->GetCustomFilterDSP());
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_NEAR(Left(10), 0.25f, 1e-6f);
    EXPECT_NEAR(Right(2 * kBlock - 1), 0.25f, 1e-6f);

    // Stopped, its voice falls to silence over a few milliseconds rather
    // than stepping from 0.25.
    source->Stop(true);
    EXPECT_EQ(source->GetPlayingDSP(), nullptr);
    tap.clear();
    Render(1);
    EXPECT_GT(Left(0), 0.24f);
    EXPECT_NEAR(Left(119), 0.125f, 0.005f);
    EXPECT_EQ(Left(kBlock - 1), 0.0f);

    // Played again, then its filter destroyed: the source lets go of it.
    PlayAndRender(source, 1);
    EXPECT_NEAR(Left(10), 0.25f, 1e-6f);
    DestroyObjectImmediate(constant);
    EXPECT_EQ(source->GetPlayingDSP(), nullptr);
    EXPECT_FALSE(source->IsPlaying());
    tap.clear();
    Render(1);
    EXPECT_GT(Left(0), 0.24f);
    EXPECT_EQ(Left(kBlock - 1), 0.0f);
}

// A listener added beside a source that plays the game object's script
// filter leaves the filter to the source, with the warning.
TEST_F(AudioFilterTest, AListenerBesideASourcePlayingTheFilterLeavesItAlone)
{
    StartAudio();
    AudioSource* source = MakeSource("Generator", nullptr);
    source->SetSpatialBlend(0.0f);
    MonoBehaviour* constant = AddScript(*source->GetGameObjectPtr(), "ConstantFilter");
    PlayAndRender(source, 1);
    ASSERT_NE(AddComponentByName(*source->GetGameObjectPtr(), "AudioListener", nullptr), nullptr);
    // Said when the listener joins and again when its game object reports
    // the new component.
    EXPECT_GE(LogCapture::Count("GameObject has both an AudioSource and an AudioListener attached."), 1);
    AudioCustomFilter* filter = AudioCustomFilter::FromDSP(constant->GetCustomFilterDSP());
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->GetListener(), nullptr);
    EXPECT_EQ(source->GetPlayingDSP(), constant->GetCustomFilterDSP());
    tap.clear();
    Render(1);
    EXPECT_NEAR(Left(10), 0.25f, 1e-6f);
}

TEST_F(AudioFilterTest, AScriptFilterOnTheListenerProcessesTheWholeMix)
{
    StartAudio();
    AudioListener* listener = MakeListener("Ears");
    MonoBehaviour* half = AddScript(*listener->GetGameObjectPtr(), "HalfFilter");
    listener->ApplyFilters();
    AudioSource* source = MakeSource("Source", RampClip(8000));
    source->SetSpatialBlend(0.0f);
    PlayAndRender(source, 1);
    AudioCustomFilter* filter = AudioCustomFilter::FromDSP(half->GetCustomFilterDSP());
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->GetListener(), listener);
    EXPECT_NEAR(Left(50), 0.5f * kCentre * 51.0f * kStep, 1e-7f);

    half->SetEnabled(false);
    tap.clear();
    Render(1);
    EXPECT_NEAR(Left(50), kCentre * float(51 + kBlock) * kStep, 1e-6f);
}

TEST_F(AudioFilterTest, TheFilterCopiesOnlyTheSmallerOfItsInAndOutAreas)
{
    StartAudio();
    GameObject* go = CreateGameObjectWithComponents("Filter", {"Transform"});
    MonoBehaviour* half = AddScript(*go, "HalfFilter");
    AudioKit::DSP* dsp = half->GetOrCreateCustomFilterDSP();
    ASSERT_NE(dsp, nullptr);
    AudioKit::DSPState state{dsp, nullptr};
    // Four frames, one channel in and two out: four samples written, the
    // other four cleared.
    float in[16];
    for (int i = 0; i < 16; ++i)
        in[i] = float(i + 1);
    float out[16];
    std::fill(out, out + 16, 7.0f);
    EXPECT_EQ(AudioCustomFilter::ReadCallback(&state, in, out, 4, 1, 2), AudioKit::kOK);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(out[i], 0.5f * float(i + 1));
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ(out[i], 0.0f);
    EXPECT_EQ(out[8], 7.0f);
    // Two in and one out: only four samples reach the out area.
    std::fill(out, out + 16, 7.0f);
    EXPECT_EQ(AudioCustomFilter::ReadCallback(&state, in, out, 4, 2, 1), AudioKit::kOK);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(out[i], 0.5f * float(i + 1));
    EXPECT_EQ(out[4], 7.0f);
}

// ---------------------------------------------------------------- video audio
TEST(VideoAudioRing, CapacityIsTheLargestPowerOfTwoBelowEightSecondsOfBytes)
{
    EXPECT_EQ(VideoAudioData::RingCapacityFor(2, 48000), 524288u);
    EXPECT_EQ(VideoAudioData::RingCapacityFor(1, 22050), 131072u);
    EXPECT_EQ(VideoAudioData::RingCapacityFor(6, 48000), 2097152u);
    const float* t = VideoAudioData::FadeTable();
    EXPECT_EQ(t[0], 0.0f);
    EXPECT_NEAR(t[32], 0.5f, 1e-7f);
    EXPECT_NEAR(t[63], float(0.5 - 0.5 * std::cos(63.0 * M_PI / 64.0)), 1e-7f);
}

TEST(VideoAudioRing, AnEmptyRingIsSilentAndAnUnderrunFadesOutThenInAfterSilence)
{
    VideoAudioData data(1, 48000);
    std::vector<float> out(256, 9.0f);
    data.Render(out.data(), 256);
    for (float v : out)
        EXPECT_EQ(v, 0.0f);
    EXPECT_TRUE(data.IsFadedOut());

    // 100 frames of 1.0 into a 256-frame block: 64 frames of silence, a
    // 64-frame fade-in, and since the ring ran dry the last 64 read fade out.
    std::vector<float> ones(100, 1.0f);
    EXPECT_EQ(data.Write(ones.data(), 100), 0u);
    data.Render(out.data(), 256);
    const float* t = VideoAudioData::FadeTable();
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(out[i], 0.0f);
    // Frames 64..163 carry the data: the first 36 only faded in, the last 64
    // faded in where they overlap and out.
    EXPECT_EQ(out[64], 0.0f);
    EXPECT_NEAR(out[64 + 10], t[10], 1e-6f);
    EXPECT_NEAR(out[64 + 50], t[50] * t[63 - 14], 1e-6f);
    EXPECT_EQ(out[64 + 80], t[63 - 44]);
    EXPECT_EQ(out[163], 0.0f); // the last frame read: fade-out gain t[0] = 0
    for (int i = 164; i < 256; ++i)
        EXPECT_EQ(out[i], 0.0f);
    EXPECT_TRUE(data.IsFadedOut());

    // A full block after that starts again with 64 frames of silence.
    std::vector<float> more(400, 1.0f);
    data.Write(more.data(), 400);
    data.Render(out.data(), 256);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(out[i], 0.0f);
    EXPECT_NEAR(out[64 + 5], t[5], 1e-6f);
    EXPECT_EQ(out[64 + 64], 1.0f);
    EXPECT_EQ(out[255], 1.0f);
    EXPECT_FALSE(data.IsFadedOut());
}

TEST(VideoAudioRing, AFlushDropsWhatIsBufferedFadingOutItsFirstFrames)
{
    VideoAudioData data(2, 48000);
    std::vector<float> in(2 * 1000, 1.0f);
    data.Write(in.data(), 1000);
    std::vector<float> out(2 * 256);
    data.Render(out.data(), 256); // starts with silence and a fade-in
    EXPECT_EQ(out[2 * 200], 1.0f);
    const uint32_t buffered = data.GetBufferedFrames();
    EXPECT_EQ(buffered, 1000u - 192u);
    data.Flush();
    EXPECT_EQ(data.GetFramesToDrop(), buffered);
    std::vector<float> after(2 * 50, 0.5f);
    data.Write(after.data(), 50);
    data.Render(out.data(), 256);
    const float* t = VideoAudioData::FadeTable();
    // The first 64 dropped frames are faded out, the rest discarded; then the
    // new frames fade in and, the ring empty, fade out again.
    EXPECT_NEAR(out[0], t[63], 1e-6f);
    EXPECT_NEAR(out[2 * 63 + 1], t[0], 1e-6f);
    EXPECT_EQ(data.GetFramesToDrop(), 0u);
    EXPECT_EQ(data.GetBufferedFrames(), 0u);
    EXPECT_EQ(out[2 * 64], 0.0f); // the new data's fade-in starts at 0
    EXPECT_GT(out[2 * (64 + 20)], 0.0f);
    EXPECT_EQ(out[2 * (64 + 50)], 0.0f);
}

// Writes `frames` mono frames of one level.
static void WriteLevel(VideoAudioData& data, uint32_t frames, float level)
{
    std::vector<float> samples(frames, level);
    data.Write(samples.data(), frames);
}

TEST(VideoAudioRing, ASecondFlushBeforeAReadDropsNothingWrittenAfterTheFirst)
{
    // A short looping video can flush twice before the mixer reads: the
    // frames buffered at the first flush are already counted, so the second
    // adds only what was written since, and later frames are heard.
    VideoAudioData data(1, 48000);
    WriteLevel(data, 300, 1.0f);
    data.Flush();
    WriteLevel(data, 200, 0.5f);
    data.Flush();
    EXPECT_EQ(data.GetFramesToDrop(), 500u);
    data.Flush(); // nothing new: nothing added
    EXPECT_EQ(data.GetFramesToDrop(), 500u);
    std::vector<float> out(1024);
    data.Render(out.data(), 1024);
    EXPECT_EQ(data.GetFramesToDrop(), 0u);
    WriteLevel(data, 1000, 0.25f);
    data.Render(out.data(), 512);
    EXPECT_EQ(data.GetBufferedFrames(), 1000u - (512u - 64u));
    EXPECT_EQ(out[200], 0.25f);
}

TEST(VideoAudioRing, AFlushWhileFadedOutDropsSilentlyInsteadOfFadingOutFromFullLevel)
{
    // Nothing has sounded yet (the fader starts faded out) when the video
    // loops back and flushes what it had buffered: those frames are never
    // heard, so no fade-out from full level may follow the silence; the new
    // frames rise from silence as after any gap.
    VideoAudioData data(1, 48000);
    WriteLevel(data, 1000, 1.0f);
    data.Flush();
    WriteLevel(data, 1000, 0.5f);
    std::vector<float> out(256, 9.0f);
    data.Render(out.data(), 256);
    const float* t = VideoAudioData::FadeTable();
    EXPECT_EQ(data.GetFramesToDrop(), 0u);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(out[i], 0.0f) << i;
    EXPECT_NEAR(out[64 + 10], 0.5f * t[10], 1e-6f);
    EXPECT_EQ(out[200], 0.5f);
    EXPECT_EQ(data.GetBufferedFrames(), 1000u - 192u);
    EXPECT_FALSE(data.IsFadedOut());
}

TEST(VideoAudioRing, AWriterThreadAndTheReaderMeetWithoutLosingFrames)
{
    VideoAudioData data(2, 8000); // a ring of 65536 bytes: 8192 frames
    EXPECT_EQ(data.GetCapacity(), 65536u);
    const uint32_t total = 50000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        std::vector<float> frames(2 * 100);
        uint32_t next = 0;
        while (next < total)
        {
            const uint32_t n = std::min<uint32_t>(100, total - next);
            for (uint32_t i = 0; i < n; ++i)
                frames[2 * i] = frames[2 * i + 1] = float(next + i);
            const uint32_t dropped = data.Write(frames.data(), n);
            next += n - dropped;
            if (dropped)
                std::this_thread::yield();
        }
        done = true;
    });
    // Blocks read while at least a block is buffered carry consecutive
    // frames (after the first block's silence and fade-in); the last ones
    // fade out.
    std::vector<float> out(2 * 256);
    float last = -1.0f;
    bool ordered = true;
    bool first = true;
    while (!done || data.GetBufferedFrames() > 0)
    {
        const uint32_t buffered = data.GetBufferedFrames();
        if (buffered < 512 && !done)
        {
            std::this_thread::yield();
            continue;
        }
        data.Render(out.data(), 256);
        const bool whole = buffered > 256;
        for (int i = first ? 128 : 0; whole && i < 256; ++i)
        {
            const float v = out[2 * i];
            if (v != out[2 * i + 1] || (last >= 0.0f && v != last + 1.0f))
            {
                if (ordered)
                    ADD_FAILURE() << "at " << i << ": " << v << " after " << last;
                ordered = false;
            }
            last = v;
        }
        first = false;
    }
    writer.join();
    EXPECT_TRUE(ordered);
    // Only the final fade-out hides the last frames.
    EXPECT_GE(last, float(total - 512));
    EXPECT_EQ(data.GetBufferedFrames(), 0u);
}

TEST_F(AudioFilterTest, AVideoAudioOutputPlaysItsRingInsideTheSourceAndReleasesWithIt)
{
    StartAudio();
    AudioSource* source = MakeSource("Screen", nullptr);
    source->SetSpatialBlend(0.0f);
    source->SetVolume(0.5f);
    VideoAudioData* data = source->CreateVideoAudioOutput(2, kRate);
    ASSERT_NE(data, nullptr);
    ASSERT_NE(data->GetDSP(), nullptr);
    EXPECT_EQ(source->GetVideoAudioOutputs().Count(), 1);
    std::vector<float> in(2 * 1024, 0.8f);
    data->Write(in.data(), 1024);
    Frame();
    tap.clear();
    Render(2);
    // Silence, the fade-in, then the track at the source's volume.
    EXPECT_EQ(Left(10), 0.0f);
    EXPECT_NEAR(Left(200), 0.4f, 1e-6f);
    EXPECT_NEAR(Right(300), 0.4f, 1e-6f);

    // A producer's overflow: what does not fit is reported back.
    std::vector<float> big(2 * 70000, 0.1f);
    EXPECT_EQ(data->Write(big.data(), 70000), 70000u - (65536u - (1024u - 448u)));

    // Held by a video track as well, the output outlives its source,
    // released, and is freed when the track lets go; held by the source
    // alone, it goes with the source.
    const int32_t live = VideoAudioData::GetLiveCount();
    data->AddReference();
    VideoAudioData* alone = source->CreateVideoAudioOutput(1, kRate);
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(VideoAudioData::GetLiveCount(), live + 1);
    DestroyObjectImmediate(source->GetGameObjectPtr());
    EXPECT_TRUE(data->IsReleased());
    EXPECT_EQ(data->GetDSP(), nullptr);
    EXPECT_EQ(VideoAudioData::GetLiveCount(), live);
    data->RemoveReference();
    EXPECT_EQ(VideoAudioData::GetLiveCount(), live - 1);
}

// A disabled source's video track falls silent; enabled again, it is heard
// at the source's volume.
TEST_F(AudioFilterTest, DisablingASourceMutesItsVideoAudioOutput)
{
    StartAudio();
    AudioSource* source = MakeSource("Screen", nullptr);
    source->SetSpatialBlend(0.0f);
    source->SetVolume(0.5f);
    VideoAudioData* data = source->CreateVideoAudioOutput(2, kRate);
    ASSERT_NE(data, nullptr);
    std::vector<float> in(2 * 16384, 0.8f);
    data->Write(in.data(), 16384);
    Frame();
    tap.clear();
    Render(2);
    ASSERT_NEAR(Left(300), 0.4f, 1e-6f);

    source->SetEnabled(false);
    Frame();
    tap.clear();
    Render(4);
    // Past the channel's fade, nothing of the track is heard.
    EXPECT_EQ(Left(Frames() - 1), 0.0f);
    EXPECT_EQ(Right(Frames() - 1), 0.0f);

    source->SetEnabled(true);
    Frame();
    tap.clear();
    Render(4);
    EXPECT_NEAR(Left(Frames() - 1), 0.4f, 1e-6f);

    DestroyObjectImmediate(source->GetGameObjectPtr());
}

// A filter added beside a playing source joins its chain on the component
// message, before the next frame.
TEST_F(AudioFilterTest, AFilterAddedToAPlayingSourceJoinsItsChainAtOnce)
{
    StartAudio();
    AudioSource* source = MakeSource("Source", RampClip(20000));
    source->SetSpatialBlend(0.0f);
    PlayAndRender(source, 1);
    EXPECT_NEAR(Left(100), kCentre * 101.0f * kStep, 1e-6f);
    GameObject& go = *source->GetGameObjectPtr();
    MonoBehaviour* half = AddScript(go, "HalfFilter");
    MessageData data(TypeOf<Velmo::Component>(), reinterpret_cast<intptr_t>(half));
    go.SendMessageAny(kDidAddComponent, data);
    tap.clear();
    Render(1);
    EXPECT_NEAR(Left(100), 0.5f * kCentre * float(kBlock + 101) * kStep, 1e-6f);
}

// A rebuild of the audio system gives a DSP again only to the script filters
// of active game objects, making it for those that had none yet; a filter
// whose game object is inactive waits for a source or listener to ask.
TEST_F(AudioFilterTest, ARebuildGivesDSPsOnlyToTheFiltersOfActiveGameObjects)
{
    AudioManager* manager = StartAudio();
    AudioSource* source = MakeSource("Source", RampClip(20000));
    source->SetSpatialBlend(0.0f);
    MonoBehaviour* half = AddScript(*source->GetGameObjectPtr(), "HalfFilter");
    PlayAndRender(source, 1);
    ASSERT_NE(half->GetCustomFilterDSP(), nullptr);
    MonoBehaviour* bare = AddScript(*CreateGameObjectWithComponents("Bare", {"Transform"}), "HalfFilter");
    ASSERT_EQ(bare->GetCustomFilter(), nullptr);

    source->GetGameObjectPtr()->SetActive(false);
    manager->ReloadAudioSystem();
    EXPECT_EQ(half->GetCustomFilterDSP(), nullptr) << "inactive";
    EXPECT_NE(bare->GetCustomFilterDSP(), nullptr) << "active, made at the rebuild";

    source->GetGameObjectPtr()->SetActive(true);
    PlayAndRender(source, 1);
    ASSERT_NE(half->GetCustomFilterDSP(), nullptr);
    EXPECT_NEAR(Left(100), 0.5f * kCentre * 101.0f * kStep, 1e-6f);
}

}  // namespace filter_tests
