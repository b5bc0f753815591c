// Sources heard through the mix: a ramp clip whose every sample names its
// frame, so volumes, pans, seeks, loops, stops, delays, pauses and 3D
// roll-off read straight from the tapped output.
#include "tests/Audio/AudioTestSupport.h"
#include "tests/Serialize/SerializeTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioEffectPlugins.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/StoredForm.h"

namespace source_tests
{

using namespace audio_test;

namespace
{
const float kCentre = 0.70710678f; // equal-power gain of a centred mono signal
const float kStep = 1.0f / 32768.0f;
const float kTolerance = 2e-6f;
} // namespace

class AudioSourceTest : public AudioTest
{
public:
    AudioClip* RampClip(size_t frames, int loadType = 0)
    {
        std::vector<uint8_t> bytes = WavBytes(Ramp(frames), 1, kRate);
        std::string path = WriteResource("ramp.resource", bytes, 64);
        return MakeClip(path, 64, bytes.size(), 1, kRate, float(frames) / kRate, loadType);
    }
    AudioSource* Source2D(AudioClip* clip)
    {
        AudioSource* s = MakeSource("Source", clip);
        s->SetSpatialBlend(0.0f);
        return s;
    }
    // The frame of the ramp heard at tap frame `i` (0 when silent).
    float Heard(size_t i, float gain) const { return Left(i) / (gain * kStep); }
};

TEST_F(AudioSourceTest, CentredClipAtHalfVolumeGivesKnownSamples)
{
    StartAudio();
    AudioSource* source = Source2D(RampClip(4000));
    source->SetVolume(0.5f);
    source->Play();
    Frame();
    Render(4);
    ASSERT_EQ(Frames(), 4 * kBlock);
    for (size_t i = 0; i < Frames(); ++i)
    {
        ASSERT_NEAR(Left(i), 0.5f * kCentre * float(i + 1) * kStep, kTolerance) << i;
        ASSERT_NEAR(Right(i), Left(i), 1e-9f) << i;
    }
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_EQ(source->GetSamplePosition(), 4 * kBlock);
}

TEST_F(AudioSourceTest, PanAndManagerVolumeScaleTheSides)
{
    AudioManager* m = StartAudio();
    m->SetVolume(0.5f);
    AudioSource* source = Source2D(RampClip(2000));
    source->SetPanStereo(-1.0f);
    source->Play();
    Frame();
    Render(1);
    for (size_t i = 0; i < kBlock; ++i)
    {
        ASSERT_NEAR(Left(i), 0.5f * float(i + 1) * kStep, kTolerance) << i;
        ASSERT_EQ(Right(i), 0.0f) << i;
    }
}

TEST_F(AudioSourceTest, SeekStartsAtTheExactSample)
{
    StartAudio();
    AudioSource* source = Source2D(RampClip(4000));
    source->SetSamplePosition(1000);
    source->Play();
    Frame();
    Render(1);
    // Entering mid-clip, the voice glides in from silence across the block.
    EXPECT_NEAR(Heard(0, kCentre), 1001.0f / kBlock, 1e-3f);
    EXPECT_NEAR(Heard(kBlock - 1, kCentre), 1000.0f + kBlock, 1e-3f);
    // Seeking while playing lands on the next block: the place left fades
    // out over its tail while the new one glides in.
    source->SetSamplePosition(10);
    Render(1);
    EXPECT_NEAR(Heard(kBlock, kCentre), (1000.0f + kBlock + 1) * (1.0f - 1.0f / kVoiceTail) + 11.0f / kBlock, 1e-2f);
    EXPECT_NEAR(Heard(2 * kBlock - 1, kCentre), 10.0f + kBlock, 1e-3f);
    // Seconds clamp into the clip: past the end, negative and NaN.
    source->SetSecPosition(100.0f);
    EXPECT_LE(source->GetSamplePosition(), 4000u);
    source->Stop(true);
    source->SetSecPosition(-3.0f);
    EXPECT_EQ(source->GetSamplePosition(), 0u);
    source->SetSecPosition(std::nanf(""));
    EXPECT_EQ(source->GetSamplePosition(), 0u);
    source->SetSecPosition(0.5f);
    EXPECT_EQ(source->GetSamplePosition(), 4000u);
}

TEST_F(AudioSourceTest, LoopingClipWrapsAtItsLastSample)
{
    StartAudio();
    AudioSource* source = Source2D(RampClip(300));
    source->SetLoop(true);
    source->Play();
    Frame();
    Render(3);
    EXPECT_NEAR(Heard(299, kCentre), 300.0f, 1e-3f);
    EXPECT_NEAR(Heard(300, kCentre), 1.0f, 1e-3f);
    EXPECT_NEAR(Heard(600, kCentre), 1.0f, 1e-3f);
    EXPECT_NEAR(Heard(767, kCentre), 168.0f, 1e-3f);
    Frame();
    EXPECT_TRUE(source->IsPlaying());
}

TEST_F(AudioSourceTest, ClipEndsSilentAndStopsAtItsLength)
{
    StartAudio();
    AudioSource* source = Source2D(RampClip(300));
    source->Play();
    Frame();
    Render(2);
    EXPECT_NEAR(Heard(299, kCentre), 300.0f, 1e-3f);
    for (size_t i = 300; i < 2 * kBlock; ++i)
        ASSERT_EQ(Left(i), 0.0f) << i;
    Frame();
    EXPECT_FALSE(source->IsPlaying());
}

TEST_F(AudioSourceTest, StopFadesOutOverATailFromTheNextBlock)
{
    StartAudio();
    AudioSource* source = Source2D(RampClip(4000));
    source->Play();
    Frame();
    Render(1);
    source->Stop(true);
    EXPECT_FALSE(source->IsPlaying());
    Render(1);
    EXPECT_NEAR(Heard(kBlock - 1, kCentre), float(kBlock), 1e-3f);
    // The voice goes on from where it was, falling to silence.
    EXPECT_NEAR(Heard(kBlock, kCentre), float(kBlock + 1) * (1.0f - 1.0f / kVoiceTail), 1e-2f);
    for (size_t i = kBlock + 1; i < kBlock + kVoiceTail; ++i)
        ASSERT_LT(Left(i), Left(i - 1)) << i;
    for (size_t i = kBlock + kVoiceTail; i < 2 * kBlock; ++i)
        ASSERT_EQ(Left(i), 0.0f) << i;
}

TEST_F(AudioSourceTest, EveryWayASoundingSourceEndsFallsToSilenceOverItsTail)
{
    // One voice in all: a more important source takes it from the one
    // that sounds.
    StartAudio(AudioKit::kOutputNoSoundNRT, nullptr, 0, false)->GetSettingsForWriting().virtualVoiceCount = 1;
    StartAudio();
    struct Case
    {
        const char* name;
        void (*end)(AudioTest&, AudioSource*, AudioClip*);
    };
    const Case cases[] = {
        {"stopped", [](AudioTest&, AudioSource* s, AudioClip*) { s->Stop(true); }},
        {"disabled", [](AudioTest&, AudioSource* s, AudioClip*) { s->SetEnabled(false); }},
        {"its clip destroyed", [](AudioTest&, AudioSource*, AudioClip* c) { DestroyObjectImmediate(c); }},
        {"destroyed", [](AudioTest&, AudioSource* s, AudioClip*) { DestroyObjectImmediate(s->GetGameObjectPtr()); }},
        {"its voice taken", [](AudioTest& t, AudioSource*, AudioClip*) {
             const std::vector<float> silence(4000, 0.0f);
             std::vector<uint8_t> bytes = WavBytes(silence, 1, kRate);
             AudioSource* thief = t.MakeSource("Thief", t.MakeClip(t.WriteResource("silence.resource", bytes), 0, bytes.size(), 1, kRate, 4000.0f / kRate));
             thief->SetPriority(0);
             thief->Play();
             t.Frame();
         }},
    };
    // 1 kHz: two blocks end mid-wave.
    std::vector<uint8_t> bytes = WavBytes(Sine(8000, 1000.0), 1, kRate);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        tap.clear();
        // A file of its own: clips of one file share its sound.
        const std::string path = WriteResource((std::string(c.name) + ".resource").c_str(), bytes);
        AudioClip* clip = MakeClip(path, 0, bytes.size(), 1, kRate, 8000.0f / kRate);
        AudioSource* source = Source2D(clip);
        source->Play();
        Frame();
        Render(2);
        ASSERT_GT(std::fabs(Left(2 * kBlock - 1)), 0.2f) << "ended mid-wave";
        float own = 0.0f;
        for (size_t i = 1; i < 2 * kBlock; ++i)
            own = std::max(own, std::fabs(Left(i) - Left(i - 1)));
        c.end(*this, source, clip);
        Frame();
        Render(2);
        float largest = 0.0f;
        for (size_t i = 1; i < Frames(); ++i)
            largest = std::max(largest, std::fabs(Left(i) - Left(i - 1)));
        EXPECT_LE(largest, own * 1.01f);
        EXPECT_GT(std::fabs(Left(2 * kBlock + kVoiceTail / 2)), 0.0f) << "it falls rather than stops";
        for (size_t i = 2 * kBlock + kVoiceTail; i < 4 * kBlock; ++i)
            ASSERT_EQ(Left(i), 0.0f) << i;
    }
}

TEST_F(AudioSourceTest, ScheduledPlayStartsOnItsClockTick)
{
    AudioManager* m = StartAudio();
    AudioSource* source = Source2D(RampClip(4000));
    Render(2); // clock at 512
    // A delay counted from now: 300 frames later.
    source->Play(-300.0 / kRate);
    Frame();
    Render(3);
    for (size_t i = 0; i < 2 * kBlock + 300; ++i)
        ASSERT_EQ(Left(i), 0.0f) << i;
    EXPECT_NEAR(Heard(2 * kBlock + 300, kCentre), 1.0f, 1e-3f);
    EXPECT_NEAR(Heard(2 * kBlock + 301, kCentre), 2.0f, 1e-3f);
    // An absolute clock time, in seconds.
    source->Stop(true);
    Render(1); // the stopped voice's tail
    tap.clear();
    const uint64_t now = m->GetDSPClock();
    source->Play(double(now + 100) / kRate);
    Frame();
    Render(1);
    EXPECT_EQ(Left(99), 0.0f);
    EXPECT_NEAR(Heard(100, kCentre), 1.0f, 1e-3f);
}

TEST_F(AudioSourceTest, PauseHoldsThePositionAndResumesThere)
{
    AudioManager* m = StartAudio();
    // The source's own pause, the listener's pause of all audio and the
    // player's pause (the window hidden) all reach the voice the same way.
    struct Case
    {
        const char* name;
        void (*pause)(AudioManager*, AudioSource*, bool);
    };
    const Case cases[] = {
        {"source", [](AudioManager*, AudioSource* s, bool on) { on ? s->Pause() : s->UnPause(); }},
        {"listener", [](AudioManager* a, AudioSource*, bool on) { a->SetPaused(on); }},
        {"player", [](AudioManager* a, AudioSource*, bool on) { a->SetPlayerPaused(on); }},
    };
    AudioSource* source = Source2D(RampClip(4000));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        source->Stop(true);
        Render(1); // the last case's tail
        tap.clear();
        source->Play();
        Frame();
        Render(1);
        c.pause(m, source, true);
        Render(2);
        c.pause(m, source, false);
        Render(1);
        // The pause falls to silence over the voice's few milliseconds, and
        // the resume rises from it as fast: the ramp, some 500 steps high
        // there, moves a few steps a frame, where a cut would step by its
        // whole level.
        float largest = 0.0f;
        for (size_t i = 1; i < Frames(); ++i)
            largest = std::max(largest, std::fabs(Left(i) - Left(i - 1)));
        EXPECT_LT(largest, kCentre * kStep * 5.0f);
        EXPECT_NE(Left(kBlock + kVoiceTail / 2), 0.0f);
        for (size_t i = kBlock + kVoiceTail; i < 3 * kBlock; ++i)
            ASSERT_EQ(Left(i), 0.0f) << i;
        // Held where its sound stopped, it goes on from there.
        EXPECT_LT(Heard(3 * kBlock, kCentre), float(kBlock + kVoiceTail + 1) / float(kVoiceTail) * 1.01f);
        EXPECT_NEAR(Heard(3 * kBlock + kVoiceTail, kCentre), float(kBlock + 2 * kVoiceTail + 1), 1e-3f);
    }
    // A whole-audio pause delays a scheduled start by the paused time.
    source->Stop(true);
    tap.clear();
    source->Play(-200.0 / kRate);
    Frame();
    m->SetPaused(true);
    Frame();
    Render(2);
    m->SetPaused(false);
    Frame();
    Render(2);
    EXPECT_EQ(Left(2 * kBlock + 199), 0.0f);
    EXPECT_NEAR(Heard(2 * kBlock + 200, kCentre), 1.0f, 1e-3f);
}

// Play on a paused source resumes its channel where it stood, at the volume
// and pitch it had; a disabled source only says it cannot play.
TEST_F(AudioSourceTest, PlayResumesAPausedSourceWithItsVolumeAndPitch)
{
    StartAudio();
    AudioSource* source = Source2D(RampClip(8000));
    source->SetVolume(0.5f);
    source->SetPitch(2.0f);
    source->Play();
    Frame();
    Render(1);
    source->Pause();
    Frame();
    Render(1);
    source->Play();
    Frame();
    Render(2);
    const float gain = 0.5f * kCentre;
    // Silent once the pause has fallen, ...
    for (size_t i = kBlock + kVoiceTail; i < 2 * kBlock; ++i)
        ASSERT_EQ(Left(i), 0.0f) << i;
    // ... then, risen again, two ramp frames per mixed frame, going on from
    // where the fall left it.
    const size_t risen = 2 * kBlock + kVoiceTail + 100;
    EXPECT_NEAR(Heard(risen, gain), float(2 * (kBlock + 2 * kVoiceTail + 100) + 1), 1e-2f);
    EXPECT_NEAR(Heard(risen + 1, gain) - Heard(risen, gain), 2.0f, 1e-2f);

    source->SetEnabled(false);
    LogCapture::Clear();
    source->Play();
    EXPECT_EQ(LogCapture::Count("Can not play a disabled audio source"), 1);
    EXPECT_FALSE(source->IsPlaying());
}

// A source stored as version 2 kept its curve times in world units; the
// upgrade scales them by the max distance, unless that distance is 0.
TEST_F(AudioSourceTest, VersionTwoCurvesScaleByAPositiveMaxDistanceOnly)
{
    for (float maxDistance : {400.0f, 0.0f})
    {
        SCOPED_TRACE(maxDistance);
        AudioSource* stored = MakeSource("Stored", nullptr);
        stored->SetMinDistance(0.0f);
        stored->SetMaxDistance(400.0f);
        AnimationCurve::Keyframe keys[2] = {AnimationCurve::Keyframe(0.0f, 1.0f), AnimationCurve::Keyframe(200.0f, 0.0f)};
        stored->GetCustomCurve(0).Assign(keys, keys + 2);
        TypeTree tree;
        GenerateTypeTree(*stored, tree, "AudioSource");
        tree.GetNode(0).m_Version = 2;
        dynamic_array<UInt8> data = WriteToMemory(*stored);
        if (maxDistance == 0.0f)
        {
            // The stored max distance becomes 0, as old data may hold.
            const float from = 400.0f, to = 0.0f;
            size_t replaced = 0;
            for (size_t i = 0; i + 4 <= data.size(); ++i)
                if (std::memcmp(data.data() + i, &from, 4) == 0)
                    std::memcpy(data.data() + i, &to, 4), ++replaced;
            ASSERT_EQ(replaced, 1u);
        }
        AudioSource* read = MakeSource("Read", nullptr);
        SafeReadFromMemory(tree, data, *read, "AudioSource");
        const AnimationCurve& curve = read->GetCustomCurve(0);
        ASSERT_EQ(curve.GetKeyCount(), 2);
        const float expected = maxDistance > 0.0f ? 0.5f : 200.0f;
        EXPECT_FLOAT_EQ(curve.GetKey(1).time, expected);
        EXPECT_TRUE(std::isfinite(curve.GetKey(1).inSlope));
    }
}

TEST_F(AudioSourceTest, RolloffRules)
{
    EXPECT_FLOAT_EQ(AudioSource::ComputeRolloff(0, 10.0f, 1.0f, 500.0f, 1.0f, nullptr), 0.1f);
    EXPECT_FLOAT_EQ(AudioSource::ComputeRolloff(0, 0.5f, 1.0f, 500.0f, 1.0f, nullptr), 1.0f);
    // A roll-off scale of 2 doubles the distance past the minimum.
    EXPECT_FLOAT_EQ(AudioSource::ComputeRolloff(0, 10.0f, 1.0f, 500.0f, 2.0f, nullptr), 1.0f / 19.0f);
    EXPECT_FLOAT_EQ(AudioSource::ComputeRolloff(1, 10.0f, 0.0f, 20.0f, 1.0f, nullptr), 0.5f);
    EXPECT_FLOAT_EQ(AudioSource::ComputeRolloff(1, 30.0f, 0.0f, 20.0f, 1.0f, nullptr), 0.0f);
    EXPECT_FLOAT_EQ(AudioSource::ComputeRolloff(1, 5.0f, 5.0f, 5.0f, 1.0f, nullptr), 1.0f);
    // Doppler: a source closing at 34 m/s with factor and level 1 is a tenth higher.
    const Vector3f away(0, 0, 10);
    EXPECT_FLOAT_EQ(AudioSource::ComputeDopplerPitch(away, Vector3f(0, 0, -34), 10.0f, 1.0f, 1.0f, 1.0f), 1.1f);
    EXPECT_FLOAT_EQ(AudioSource::ComputeDopplerPitch(away, Vector3f(0, 0, 34), 10.0f, 1.0f, 1.0f, 1.0f), 0.9f);
    EXPECT_FLOAT_EQ(AudioSource::ComputeDopplerPitch(away, Vector3f(0, 0, 34), 10.0f, 1.0f, 1.0f, 0.5f), 0.95f);
    EXPECT_FLOAT_EQ(AudioSource::ComputeDopplerPitch(away, Vector3f(0, 0, 34), 10.0f, 1.0f, 0.0f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(AudioSource::ComputeDopplerPitch(away, Vector3f(0, 0, 34), 0.0f, 1.0f, 1.0f, 1.0f), 1.0f);
    // Reverb-zone mix as a room level in millibels.
    EXPECT_EQ(AudioSource::ComputeRoomLevel(0.5f), -602);
    EXPECT_EQ(AudioSource::ComputeRoomLevel(1.1f), 1000);
    EXPECT_EQ(AudioSource::ComputeRoomLevel(0.0f), -10000);
}

// Each update gives the playing channel the room send of the source's
// reverb-zone mix, kept on the kit channel; bypassing the zones silences it.
TEST_F(AudioSourceTest, TheChannelsRoomSendFollowsTheReverbZoneMix)
{
    StartAudio();
    MakeListener("Listener");
    AudioSource* source = MakeSource("Source", RampClip(20000));
    AnimationCurve& mix = source->GetCustomCurve(3);
    ASSERT_EQ(1, mix.GetKeyCount());
    mix.GetKey(0).value = 0.5f;
    source->Play();
    struct Case
    {
        bool bypass;
        int32_t room;
    };
    for (const Case& c : {Case{false, -602}, Case{true, -10000}})
    {
        SCOPED_TRACE(c.bypass ? "bypassed" : "mixed");
        source->SetBypassReverbZones(c.bypass);
        Frame();
        SoundChannelInstance* channel = source->GetMainChannel().Get();
        ASSERT_NE(nullptr, channel);
        ASSERT_NE(nullptr, channel->GetFMODChannel());
        AudioKit::ChannelReverbRecord kit;
        ASSERT_EQ(AudioKit::kOK, channel->GetFMODChannel()->GetReverbProperties(&kit));
        EXPECT_EQ(c.room, kit.room);
        AudioKit::ChannelReverbRecord buffered;
        channel->getReverbProperties(&buffered);
        EXPECT_EQ(c.room, buffered.room);
    }
}

TEST_F(AudioSourceTest, SettersClampTheirValues)
{
    StartAudio();
    AudioSource* source = MakeSource("Source", nullptr);
    source->SetMinDistance(-1.0f);
    EXPECT_EQ(source->GetMinDistance(), 0.0f);
    source->SetMinDistance(1.0f);
    source->SetMaxDistance(0.5f);
    EXPECT_EQ(source->GetMaxDistance(), 1.0f);
    source->SetPriority(400);
    EXPECT_EQ(source->GetPriority(), 256);
    source->SetSpatialBlend(3.0f);
    EXPECT_EQ(source->GetSpatialBlend(), 1.0f);
    source->SetSpread(720.0f);
    EXPECT_EQ(source->GetCustomCurve(2 /* spread */).GetKey(0).value, 1.0f);
    // With no clip and no script filter there is nothing to play, and
    // nothing to say.
    source->Play();
    EXPECT_EQ(LogCapture::Count("Only custom filters can be played."), 0);
    EXPECT_FALSE(source->IsPlaying());
}

TEST_F(AudioSourceTest, NaNSettingsNeverReachTheMix)
{
    StartAudio();
    AudioSource* source = Source2D(RampClip(2000));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A stored NaN volume and pan read back as their defaults.
    source->SetVolume(0.123f);
    source->SetPanStereo(-0.321f);
    dynamic_array<UInt8> data = WriteToMemory(*source);
    for (const float from : {0.123f, -0.321f})
    {
        size_t replaced = 0;
        for (size_t i = 0; i + 4 <= data.size(); ++i)
            if (std::memcmp(data.data() + i, &from, 4) == 0)
                std::memcpy(data.data() + i, &nan, 4), ++replaced;
        ASSERT_EQ(replaced, 1u);
    }
    ReadFromMemory<BinaryStreamReader>(data, *source);
    source->CheckConsistency();
    EXPECT_EQ(source->GetVolume(), 1.0f);
    EXPECT_EQ(source->GetPanStereo(), 0.0f);

    // A script's NaN is refused with a word, as a NaN pitch is.
    source->SetVolume(0.5f);
    source->SetPanStereo(-1.0f);
    LogCapture::Clear();
    source->SetVolume(nan);
    source->SetPanStereo(nan);
    source->SetPitch(nan);
    source->SetSpatialBlend(nan);
    source->SetDopplerLevel(nan);
    source->SetSpread(nan);
    source->SetMaxDistance(nan);
    EXPECT_EQ(LogCapture::Count("Attempt to set volume to NaN value in AudioSource::SetVolume ignored!"), 1);
    EXPECT_EQ(LogCapture::Count("Attempt to set stereo pan to NaN value in AudioSource::SetPanStereo ignored!"), 1);
    source->Play();
    Frame();
    Render(1);
    EXPECT_EQ(LogCapture::Count("A value was NaN"), 0);
    for (size_t i = 0; i < kBlock; ++i)
    {
        ASSERT_NEAR(Left(i), 0.5f * float(i + 1) * kStep, kTolerance) << i;
        ASSERT_EQ(Right(i), 0.0f) << i;
    }
}

// A stored pitch beyond any value (an animated one, say) is not handed to the
// channel when the source plays: the source plays at its default pitch.
TEST_F(AudioSourceTest, AnInfiniteStoredPitchNeverReachesTheChannel)
{
    StartAudio();
    AudioSource* source = Source2D(RampClip(2000));
    source->SetVolume(0.5f);
    source->SetPanStereo(-1.0f);
    source->SetPitch(0.777f);
    dynamic_array<UInt8> data = WriteToMemory(*source);
    const float from = 0.777f, infinity = std::numeric_limits<float>::infinity();
    size_t replaced = 0;
    for (size_t i = 0; i + 4 <= data.size(); ++i)
        if (std::memcmp(data.data() + i, &from, 4) == 0)
            std::memcpy(data.data() + i, &infinity, 4), ++replaced;
    ASSERT_EQ(replaced, 1u);
    ReadFromMemory<BinaryStreamReader>(data, *source);
    source->Play();
    Frame();
    Render(1);
    EXPECT_EQ(source->GetPitch(), 1.0f);
    for (size_t i = 0; i < kBlock; ++i)
        ASSERT_NEAR(Left(i), 0.5f * float(i + 1) * kStep, kTolerance) << i;
}

// A source added at run time wakes with play-on-awake on and no clip yet
// (its owner sets the clip after): it plays nothing, says nothing and mixes
// silence, and plays once given a clip.
TEST_F(AudioSourceTest, ASourceAddedWithoutAClipPlaysNothingOnAwake)
{
    StartAudio();
    ASSERT_NE(MakeListener("Listener"), nullptr);
    AudioSource* source = MakeSource("Added", nullptr, true);
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(source->GetPlayOnAwake());
    EXPECT_FALSE(source->IsPlaying());
    Frame();
    Render(1);
    EXPECT_EQ(LogCapture::Count("Only custom filters can be played."), 0);
    for (float sample : tap)
        ASSERT_EQ(sample, 0.0f);
    source->SetAudioClip(RampClip(8000));
    source->Play();
    EXPECT_TRUE(source->IsPlaying());
}

TEST_F(AudioSourceTest, ThreeDSourceIsAttenuatedByItsDistance)
{
    StartAudio();
    AudioListener* listener = MakeListener("Listener");
    ASSERT_NE(listener, nullptr);
    AudioSource* source = MakeSource("Source", RampClip(8000));
    source->SetSpatialBlend(1.0f);
    source->SetDopplerLevel(0.0f);
    source->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, 10));
    source->Play();
    Frame();
    Frame();
    Render(1);
    // Straight ahead at ten times the minimum distance: a tenth, centred.
    for (size_t i = 0; i < kBlock; ++i)
    {
        ASSERT_NEAR(Left(i), 0.1f * kCentre * float(i + 1) * kStep, kTolerance) << i;
        ASSERT_NEAR(Right(i), Left(i), kTolerance) << i;
    }
    // Moved to the right at the same distance: all on the right side (the
    // levels glide there over a block, then hold).
    source->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(10, 0, 0));
    tap.clear();
    Frame();
    Render(2);
    EXPECT_NEAR(Left(kBlock + 10), 0.0f, kTolerance);
    EXPECT_NEAR(Right(kBlock + 10), 0.1f * float(2 * kBlock + 11) * kStep, kTolerance);
    // Linear roll-off half-way to the maximum distance.
    source->SetRolloffMode(kRolloffLinear);
    source->SetMinDistance(0.0f);
    source->SetMaxDistance(20.0f);
    tap.clear();
    Frame();
    Render(2);
    EXPECT_NEAR(Right(kBlock + 10), 0.5f * float(4 * kBlock + 11) * kStep, kTolerance);
}

// Heard in the mix: a ramp whose source recedes from the listener at 34 m/s
// steps by 0.9 of its own step per output frame, and by 1.1 when it closes.
TEST_F(AudioSourceTest, ARecedingSourcePlaysAtTheDopplerPitch)
{
    StartAudio();
    MakeListener("Listener");
    AudioSource* source = MakeSource("Source", RampClip(48000));
    source->SetSpatialBlend(1.0f);
    source->SetRolloffMode(kRolloffLinear);
    source->SetMinDistance(0.0f);
    source->SetMaxDistance(100000.0f);
    Transform* t = source->GetGameObject().QueryComponent<Transform>();
    t->SetPosition(Vector3f(0, 0, 10));
    source->Play();
    Frame();
    Frame();
    float inverseDelta = 1.0f;
    if (TimeManager* time = GetTimeManagerPtr())
        inverseDelta = time->GetInverseDeltaTime();
    const float step = 34.0f / inverseDelta;
    for (float sign : {1.0f, -1.0f})
    {
        SCOPED_TRACE(sign > 0 ? "receding" : "closing");
        t->SetPosition(t->GetPosition() + Vector3f(0, 0, sign * step));
        Frame();
        tap.clear();
        Render(1);
        const float distance = t->GetPosition().z;
        const float gain = kCentre * (1.0f - distance / 100000.0f);
        const float slope = (Left(200) - Left(100)) / (100.0f * gain * kStep);
        EXPECT_NEAR(slope, sign > 0 ? 0.9f : 1.1f, 2e-3f);
        EXPECT_NEAR(Right(150), Left(150), kTolerance) << "straight ahead";
    }
}

// A source on a rigid body takes the body's velocity, not its own movement:
// a body receding at 34 m/s is heard at 0.9 of the pitch while it stands.
class AudioSourceOnABodyTest : public AudioSourceTest
{
public:
    AudioSourceOnABodyTest() { physics = true; }
};

TEST_F(AudioSourceOnABodyTest, ASourceOnABodyTakesTheBodysVelocityForDoppler)
{
    StartAudio();
    MakeListener("Listener");
    AudioSource* source = MakeSource("Source", RampClip(48000));
    source->SetSpatialBlend(1.0f);
    source->SetRolloffMode(kRolloffLinear);
    source->SetMinDistance(0.0f);
    source->SetMaxDistance(100000.0f);
    source->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, 10));
    ASSERT_NE(nullptr, AddComponentByName(source->GetGameObject(), "Rigidbody", nullptr));
    Rigidbody* body = source->GetGameObject().QueryComponent<Rigidbody>();
    body->SetUseGravity(false);
    body->SetVelocity(Vector3f(0, 0, 34));
    source->Play();
    Frame();
    Frame();
    Frame();
    tap.clear();
    Render(1);
    const float gain = kCentre * (1.0f - 10.0f / 100000.0f);
    EXPECT_NEAR((Left(200) - Left(100)) / (100.0f * gain * kStep), 0.9f, 2e-3f);
}

namespace
{
float KitListenerX(AudioManager* manager)
{
    AudioKit::Vector position{};
    manager->GetKitSystem()->Get3DListenerAttributes(0, &position, nullptr, nullptr, nullptr);
    return position.x;
}
} // namespace

// Every enabled listener is the kit's listener 0 in the order they were
// enabled, so the later-enabled one is in effect and is the one reported;
// enabling the earlier one again makes it the later.
TEST_F(AudioSourceTest, TheListenerEnabledLastIsTheOneInEffect)
{
    StartAudio();
    AudioListener* first = MakeListener("First");
    AudioListener* second = MakeListener("Second");
    first->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(1, 0, 0));
    second->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(2, 0, 0));
    Frame();
    EXPECT_EQ(manager->GetFirstListener(), second);
    EXPECT_EQ(KitListenerX(manager), 2.0f);
    first->SetEnabled(false);
    first->SetEnabled(true);
    Frame();
    EXPECT_EQ(manager->GetFirstListener(), first);
    EXPECT_EQ(KitListenerX(manager), 1.0f);
}

// A listener under a rigid body follows it in the fixed step only.
TEST_F(AudioSourceOnABodyTest, AListenerUnderABodyMovesInTheFixedStepOnly)
{
    StartAudio();
    GameObject* body = CreateGameObjectWithComponents("Body", {"Transform", "Rigidbody"});
    ASSERT_NE(body, nullptr);
    body->QueryComponent<Rigidbody>()->SetUseGravity(false);
    AudioListener* listener = MakeListener("Ears");
    listener->GetGameObject().QueryComponent<Transform>()->SetParent(body->QueryComponent<Transform>());
    listener->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(3, 0, 0));
    Frame();
    EXPECT_EQ(KitListenerX(manager), 0.0f);
    manager->FixedUpdate();
    EXPECT_EQ(KitListenerX(manager), 3.0f);
}

namespace
{
double g_FakeRealClock = 0.0;
double FakeRealClock() { return g_FakeRealClock; }
} // namespace

// A run written to a file mixes as the real clock passes. No frames run while
// the player is paused, yet the pause must come out as the device played it:
// silent for its length, the sound going on after it.
TEST_F(AudioSourceTest, APauseOnTheRealClockIsMixedSilentForItsLength)
{
    AudioManager* m = StartAudio();
    g_FakeRealClock = 10.0;
    m->FollowRealClock(&FakeRealClock);
    AudioSource* source = Source2D(RampClip(300));
    source->SetLoop(true);
    source->Play();
    g_FakeRealClock = 10.1;
    Frame();
    g_FakeRealClock = 10.2;
    m->SetPlayerPaused(true);
    const size_t pausedAt = Frames();
    g_FakeRealClock = 11.2;
    m->SetPlayerPaused(false);
    const size_t resumedAt = Frames();
    g_FakeRealClock = 11.3;
    Frame();

    EXPECT_EQ(Frames(), size_t(1.3 * kRate) / kBlock * kBlock);
    EXPECT_EQ(pausedAt, size_t(0.2 * kRate) / kBlock * kBlock);
    EXPECT_NEAR(double(resumedAt - pausedAt) / kRate, 1.0, double(kBlock) / kRate);
    EXPECT_NE(Left(pausedAt - 1), 0.0f);
    for (size_t i = pausedAt + kBlock + kVoiceTail; i < resumedAt; ++i)
        ASSERT_EQ(Left(i), 0.0f) << i;
    EXPECT_NE(Left(Frames() - 1), 0.0f);
    EXPECT_EQ(m->GetPausedDSPTicks(), resumedAt - pausedAt);
}

TEST_F(AudioSourceTest, RecordedWavIsIdenticalFromRunToRun)
{
    std::vector<char> runs[2];
    for (int run = 0; run < 2; ++run)
    {
        const std::string wav = folder + "/run" + std::to_string(run) + ".wav";
        AudioManager* m = StartAudio(AudioKit::kOutputNoSoundNRT, nullptr, 0, false);
        m->SetRecordingPath(wav.c_str());
        m->AwakeAfterLoad(kDefaultAwakeFromLoad);
        std::vector<uint8_t> bytes = WavBytes(Sine(6000, 440.0), 1, kRate);
        std::string path = WriteResource("sine.resource", bytes);
        AudioSource* source = MakeSource("Sine", MakeClip(path, 0, bytes.size(), 1, kRate, 6000.0f / kRate));
        source->SetSpatialBlend(0.0f);
        source->SetVolume(0.5f);
        source->Play();
        for (int f = 0; f < 10; ++f)
        {
            Frame();
            m->AdvanceVirtualClock(1.0 / 60.0);
        }
        DestroyObject(source->GetGameObjectPtr());
        DestroyObject(m);
        manager = nullptr;
        std::ifstream in(wav, std::ios::binary);
        runs[run].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(runs[0].size(), 44u + 4u * 7000u);
    EXPECT_EQ(runs[0], runs[1]);
    // A centred sine at half volume: sample 12 of 440 Hz in 16-bit stereo.
    const int16_t* s = reinterpret_cast<const int16_t*>(runs[0].data() + 44);
    const double expected = 0.5 * kCentre * std::lrint(0.5 * std::sin(2.0 * M_PI * 440.0 * 12 / kRate) * 32768.0);
    EXPECT_NEAR(s[24], expected, 1.0);
    EXPECT_EQ(s[24], s[25]);
}

namespace
{
// The first stored form of a source: volumes limits and a roll-off factor
// in place of the curves, and a field it did not read yet.
struct SourceVersion1
{
    bool m_PlayOnAwake = false;
    float m_Volume = 0.8f;
    float m_Pitch = 1.5f;
    float m_MinVolume = 0.1f;
    float m_MaxVolume = 0.9f;
    float m_RolloffFactor = 0.5f;
    bool Loop = true;
    int Priority = 5;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        TRANSFER(m_PlayOnAwake);
        transfer.Align();
        TRANSFER(m_Volume);
        TRANSFER(m_Pitch);
        TRANSFER(m_MinVolume);
        TRANSFER(m_MaxVolume);
        TRANSFER(m_RolloffFactor);
        TRANSFER(Loop);
        transfer.Align();
        TRANSFER(Priority);
    }
};
} // namespace

// Version 1 kept a roll-off factor and volume limits: they become a custom
// roll-off curve over distance / maximum distance; nothing else is read.
TEST_F(AudioSourceTest, VersionOneRolloffBecomesACustomCurve)
{
    SourceVersion1 old;
    TypeTree tree;
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    WriteWithTypeTree(old, "AudioSource", tree, bytes);
    AudioSource* read = MakeSource("Read", nullptr);
    ASSERT_TRUE(ReadThroughTypeTree(tree, bytes, *read));
    EXPECT_FLOAT_EQ(read->GetVolume(), 0.8f);
    EXPECT_FLOAT_EQ(read->GetPitch(), 1.5f);
    EXPECT_TRUE(read->GetLoop());
    EXPECT_FALSE(read->GetPlayOnAwake());
    EXPECT_EQ(read->GetPriority(), 128) << "not read from version 1";
    EXPECT_EQ(read->GetRolloffMode(), int(kRolloffCustom));
    // V / ((d - 1) R + 1) within [0.1, 0.9], keys at 0, 0.1, 0.2, ... 409.6 and 500.
    const AnimationCurve& curve = read->GetCustomCurve(0);
    ASSERT_EQ(curve.GetKeyCount(), 15);
    EXPECT_FLOAT_EQ(curve.GetKey(0).time, 0.0f);
    EXPECT_FLOAT_EQ(curve.GetKey(0).value, 0.9f);
    EXPECT_FLOAT_EQ(curve.GetKey(5).time, 1.6f / 500.0f);
    EXPECT_FLOAT_EQ(curve.GetKey(5).value, 0.8f / (0.6f * 0.5f + 1.0f));
    EXPECT_FLOAT_EQ(curve.GetKey(14).time, 1.0f);
    EXPECT_FLOAT_EQ(curve.GetKey(14).value, 0.1f);
}

// A negative pitch needs the samples whole: a compressed clip is refused
// unless it is decompressed when loaded.
TEST_F(AudioSourceTest, NegativePitchFollowsTheClipsLoadType)
{
    StartAudio();
    for (int loadType : {kAudioLoadDecompressOnLoad, kAudioLoadCompressedInMemory})
    {
        LogCapture::Clear();
        AudioClip* clip = RampClip(4000, loadType);
        clip->SetCompressionFormat(kAudioCompressionAAC);
        AudioSource* source = MakeSource("Source", clip);
        source->SetPitch(-1.0f);
        const bool allowed = loadType == kAudioLoadDecompressOnLoad;
        EXPECT_EQ(source->GetPitch(), allowed ? -1.0f : 1.0f) << loadType;
        EXPECT_EQ(LogCapture::Count("Attempt to set pitch to a negative value"), allowed ? 0 : 1) << loadType;
    }
}

namespace
{
// A spatializer plug-in that doubles what passes.
int DoubleProcess(EffectInstanceState*, float* in, float* out, unsigned frames, int inChannels, int)
{
    for (unsigned i = 0; i < frames * unsigned(inChannels); ++i)
        out[i] = 2.0f * in[i];
    return 0;
}
NativeEffectDescription MakeDoublingSpatializer()
{
    NativeEffectDescription d;
    d.flags = kNativeEffectSpatializer;
    d.process = &DoubleProcess;
    snprintf(d.name, sizeof(d.name), "%s", "DoublingSpatializer");
    return d;
}
const NativeEffectDescription s_DoublingSpatializer = MakeDoublingSpatializer();
int OfferDoublingSpatializer(const NativeEffectDescription** out, int capacity)
{
    if (capacity > 0)
        out[0] = &s_DoublingSpatializer;
    return 1;
}
} // namespace

// Spatialize turned on gives the source the project's spatializer DSP, in
// its chain at once; turned off takes it out again.
TEST_F(AudioSourceTest, SpatializeBringsTheSpatializerIntoTheChain)
{
    RegisterNativeEffectPlugin(&OfferDoublingSpatializer);
    AudioManager* manager = StartAudio();
    manager->SetSpatializerPlugin("DoublingSpatializer");
    AudioSource* source = Source2D(RampClip(20000));
    source->Play();
    Frame();
    Render(1);
    EXPECT_NEAR(Heard(100, kCentre), 101.0f, 1e-3f);
    source->SetSpatialize(true);
    tap.clear();
    Render(1);
    EXPECT_NEAR(Heard(100, 2.0f * kCentre), float(kBlock + 101), 1e-2f) << "doubled by the spatializer";
    source->SetSpatialize(false);
    tap.clear();
    Render(1);
    EXPECT_NEAR(Heard(100, kCentre), float(2 * kBlock + 101), 1e-2f);
    UnregisterNativeEffectPlugin(&OfferDoublingSpatializer);
}

namespace
{
// A spatializer that passes its input on and keeps the data record it is
// given; made with an attenuation callback of its own when asked.
SpatializerData* s_SeenData = nullptr;
void* s_SeenOwner = &s_SeenData;
bool s_GiveAttenuationCallback = false;
int HalfAttenuation(EffectInstanceState*, float, float, float* out)
{
    *out = 0.5f;
    return 0;
}
int KeepDataCreate(EffectInstanceState* state)
{
    s_SeenData = static_cast<SpatializerData*>(state->spatializerData);
    s_SeenOwner = state->ownerData;
    if (s_GiveAttenuationCallback)
        s_SeenData->distanceAttenuation = &HalfAttenuation;
    return 0;
}
int PassProcess(EffectInstanceState*, float* in, float* out, unsigned frames, int inChannels, int)
{
    std::copy(in, in + frames * unsigned(inChannels), out);
    return 0;
}
NativeEffectDescription MakePassingSpatializer()
{
    NativeEffectDescription d;
    d.flags = kNativeEffectSpatializer;
    d.create = &KeepDataCreate;
    d.process = &PassProcess;
    snprintf(d.name, sizeof(d.name), "%s", "PassingSpatializer");
    return d;
}
const NativeEffectDescription s_PassingSpatializer = MakePassingSpatializer();
int OfferPassingSpatializer(const NativeEffectDescription** out, int capacity)
{
    if (capacity > 0)
        out[0] = &s_PassingSpatializer;
    return 1;
}
} // namespace

// A spatialized source is not panned by the kit: the spatializer gets the
// source's matrix and blend, and the distance attenuation reaches the sound
// through the source's volume (the plug-in's own answer when it gives one).
TEST_F(AudioSourceTest, ASpatializedSourceLeavesPanningToTheSpatializerAndAttenuatesThroughItsVolume)
{
    RegisterNativeEffectPlugin(&OfferPassingSpatializer);
    AudioManager* manager = StartAudio();
    manager->SetSpatializerPlugin("PassingSpatializer");
    MakeListener("Listener");
    AudioSource* source = MakeSource("Source", RampClip(20000));
    source->SetSpatialBlend(1.0f);
    source->SetDopplerLevel(0.0f);
    source->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(10, 0, 0));
    s_GiveAttenuationCallback = false;
    source->SetSpatialize(true);
    source->Play();
    Frame();
    Frame();
    Render(1);
    ASSERT_NE(s_SeenData, nullptr);
    EXPECT_EQ(s_SeenOwner, nullptr) << "a plug-in's owner data is the host's own, never the source";
    EXPECT_FLOAT_EQ(s_SeenData->spatialBlend, 1.0f);
    EXPECT_FLOAT_EQ(s_SeenData->sourceMatrix[12], 10.0f);
    AudioKit::ChannelReverbRecord reverb;
    source->GetMainChannel()->getReverbProperties(&reverb);
    EXPECT_EQ(-10000, reverb.room) << "the spatializer takes the reverb send";
    // Ten minimum distances to the right: a tenth on both sides alike.
    EXPECT_NEAR(Left(10), 0.1f * kCentre * float(11) * kStep, kTolerance);
    EXPECT_NEAR(Right(10), Left(10), kTolerance);

    source->SetSpatialize(false);
    s_GiveAttenuationCallback = true;
    source->SetSpatialize(true);
    Frame();
    Frame();
    tap.clear();
    Render(2); // the level glides to the plug-in's over a block
    const float frame = float(source->GetSamplePosition()) - float(kBlock) + 11.0f;
    EXPECT_NEAR(Left(kBlock + 10), 0.5f * kCentre * frame * kStep, 1e-5f) << "the plug-in's attenuation";
    EXPECT_NEAR(Right(kBlock + 10), Left(kBlock + 10), kTolerance);
    UnregisterNativeEffectPlugin(&OfferPassingSpatializer);
    s_SeenData = nullptr;
}

namespace
{
// An ambisonic decoder that triples what passes and keeps the record it is given.
AmbisonicSpatializerData* s_SeenAmbisonic = nullptr;
int TripleProcess(EffectInstanceState* state, float* in, float* out, unsigned frames, int inChannels, int)
{
    s_SeenAmbisonic = static_cast<AmbisonicSpatializerData*>(state->userData);
    for (unsigned i = 0; i < frames * unsigned(inChannels); ++i)
        out[i] = 3.0f * in[i];
    return 0;
}
NativeEffectDescription MakeTriplingDecoder()
{
    NativeEffectDescription d;
    d.flags = kNativeEffectAmbisonicDecoder;
    d.process = &TripleProcess;
    snprintf(d.name, sizeof(d.name), "%s", "TriplingDecoder");
    return d;
}
const NativeEffectDescription s_TriplingDecoder = MakeTriplingDecoder();
int OfferTriplingDecoder(const NativeEffectDescription** out, int capacity)
{
    if (capacity > 0)
        out[0] = &s_TriplingDecoder;
    return 1;
}
} // namespace

// An ambisonic clip plays through the project's decoder on its channel,
// unpanned by the kit, and the decoder reads the source's record; without
// a decoder the source says so and plays the clip as it is.
TEST_F(AudioSourceTest, AnAmbisonicClipPlaysThroughTheDecoder)
{
    RegisterNativeEffectPlugin(&OfferTriplingDecoder);
    AudioManager* manager = StartAudio();
    manager->SetAmbisonicDecoderPlugin("TriplingDecoder");
    AudioClip* clip = RampClip(20000);
    clip->SetAmbisonic(true);
    AudioSource* source = Source2D(clip);
    source->SetPanStereo(1.0f);
    source->Play();
    Frame();
    Frame();
    tap.clear();
    Render(1);
    ASSERT_NE(s_SeenAmbisonic, nullptr);
    EXPECT_EQ(s_SeenAmbisonic->outputChannels, 2);
    EXPECT_FLOAT_EQ(s_SeenAmbisonic->stereoPan, 1.0f);
    const float frame = float(source->GetSamplePosition()) - float(kBlock) + 11.0f;
    EXPECT_NEAR(Left(10), 3.0f * kCentre * frame * kStep, 1e-5f) << "tripled, and not panned by the kit";
    EXPECT_NEAR(Right(10), Left(10), kTolerance);

    source->Stop(true);
    manager->SetAmbisonicDecoderPlugin("NoSuchDecoder");
    LogCapture::Clear();
    source->Play();
    EXPECT_EQ(LogCapture::Count("Audio source is playing an ambisonic audio clip, but an ambisonic decoder could not be created successfully."), 1);
    UnregisterNativeEffectPlugin(&OfferTriplingDecoder);
    s_SeenAmbisonic = nullptr;
}

}  // namespace source_tests
