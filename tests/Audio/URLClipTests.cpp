// Clips made from a download: the type from the URL, the set-up errors, a
// sample that waits for the whole download, a stream that plays what has
// arrived, and the kit's four stream callbacks over the download's bytes.
#include "tests/Audio/AudioTestSupport.h"

#include <mutex>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/URLDownloadData.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "tests/Support/LogCapture.h"

namespace url_clip_tests
{

using namespace audio_test;

namespace
{
const float kCentre = 0.70710678f;
const float kStep = 1.0f / 32768.0f;

// A download whose bytes arrive when the test hands them over.
class TestDownload : public URLDownloadData
{
public:
    explicit TestDownload(std::vector<uint8_t> whole) : m_Whole(std::move(whole)) {}
    void AddRef() override { ++refs; }
    void Release() override { --refs; }
    bool IsDone() const override { return m_Arrived == m_Whole.size(); }
    void Lock() override { m_Mutex.lock(); }
    void Unlock() override { m_Mutex.unlock(); }
    size_t GetTotalSize() const override { return m_Whole.size(); }
    const uint8_t* GetData() const override { return m_Whole.data(); }
    size_t GetDataSize() const override { return m_Arrived; }
    void Arrive(size_t count) { m_Arrived = std::min(m_Whole.size(), m_Arrived + count); }

    int refs = 1;

private:
    std::vector<uint8_t> m_Whole;
    size_t m_Arrived = 0;
    std::mutex m_Mutex;
};
} // namespace

class URLClipTest : public AudioTest
{
public:
    float Heard(size_t i) const { return Left(i) / (kCentre * kStep); }

    // Plays the clip and answers the frame of its first sample, checking the
    // ramp it holds from there.
    void ExpectRampPlays(AudioClip* clip, size_t frames)
    {
        AudioSource* source = MakeSource("Source", clip);
        source->SetSpatialBlend(0.0f);
        source->Play();
        for (int i = 0; i < 5 && !source->IsPlaying(); ++i)
            Frame();
        ASSERT_TRUE(source->IsPlaying());
        Frame();
        Render(8);
        size_t first = 0;
        while (first < Frames() && Left(first) == 0.0f)
            ++first;
        ASSERT_LT(first, Frames());
        for (size_t i = first; i < first + frames && i < Frames(); ++i)
            ASSERT_NEAR(Heard(i), float(i - first + 1), 1e-2f) << i;
    }

    AudioModule module;
};

TEST_F(URLClipTest, ASampleWaitsForTheWholeDownloadThenPlaysIt)
{
    StartAudio();
    TestDownload download(WavBytes(Ramp(1000), 1, kRate));
    AudioClip* clip = module.CreateAudioClipFromURLData(&download, "http://example.test/sounds/Ramp.WAV", false, false, 0);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(download.refs, 2);
    EXPECT_FALSE(clip->IsReadyToPlay());
    EXPECT_EQ(clip->GetScriptLoadState(), 0);
    download.Arrive(100);
    EXPECT_FALSE(clip->IsReadyToPlay());
    download.Arrive(1 << 20);
    EXPECT_TRUE(clip->IsReadyToPlay());
    EXPECT_EQ(clip->GetScriptLoadState(), 2);
    EXPECT_NEAR(clip->GetLength(), 1000.0f / kRate, 1e-3f);
    EXPECT_EQ(clip->GetFrequency(), kRate);
    ExpectRampPlays(clip, 1000);
}

TEST_F(URLClipTest, AStreamStartsOnTheBytesThatHaveArrived)
{
    StartAudio();
    TestDownload download(WavBytes(Ramp(30000), 1, kRate));
    download.Arrive(1 << 20);
    AudioClip* clip = module.CreateAudioClipFromURLData(&download, "http://example.test/ramp", true, false, AudioKit::kSoundTypeWAV);
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(clip->IsReadyToPlay());
    ExpectRampPlays(clip, 1500);
}

// A clip fed at run time belongs to no file: a rebuilt audio system (a new
// buffer size here; a device reset does the same) makes its sound again.
TEST_F(URLClipTest, ADownloadedClipPlaysAgainAfterTheAudioSystemIsRebuilt)
{
    StartAudio();
    TestDownload download(WavBytes(Ramp(1000), 1, kRate));
    download.Arrive(1 << 20);
    AudioClip* clip = module.CreateAudioClipFromURLData(&download, "http://example.test/ramp.wav", false, false, 0);
    ASSERT_NE(clip, nullptr);
    ASSERT_TRUE(clip->IsReadyToPlay());
    manager->GetSettingsForWriting().dspBufferSize = int(kBlock * 2);
    manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
    ASSERT_EQ(manager->GetDSPBufferSize(), int(kBlock * 2));
    EXPECT_FALSE(clip->GetSoundHandle().IsNull());
    ExpectRampPlays(clip, 1000);
}

// A clip fed at run time that is destroyed takes its sound with it: the
// looping source falls silent after the stopped voice's tail.
TEST_F(URLClipTest, DestroyingADownloadedClipStopsItsSound)
{
    StartAudio();
    TestDownload download(WavBytes(Ramp(1000), 1, kRate));
    download.Arrive(1 << 20);
    AudioClip* clip = module.CreateAudioClipFromURLData(&download, "http://example.test/ramp.wav", false, false, 0);
    ASSERT_NE(clip, nullptr);
    AudioSource* source = MakeSource("Source", clip);
    source->SetSpatialBlend(0.0f);
    source->SetLoop(true);
    source->Play();
    Frame();
    Render(1);
    ASSERT_TRUE(source->IsPlaying());
    DestroyObjectImmediate(clip);
    Frame();
    EXPECT_FALSE(source->IsPlaying());
    tap.clear();
    Render(2);
    for (size_t i = kVoiceTail; i < Frames(); ++i)
        ASSERT_EQ(Left(i), 0.0f) << i << ", after the stopped voice's tail";
}

// A movie's clip is a 22050 Hz mono stream of the 16-bit samples its
// producer queues; it plays them once a whole read's worth has arrived.
TEST_F(URLClipTest, AMovieClipPlaysTheSamplesItsProducerQueues)
{
    StartAudio();
    AudioClip* clip = static_cast<AudioClip*>(Object::Produce(TypeOf<AudioClip>(), TypeOf<AudioClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    clip->Reset();
    int movie = 0;
    ASSERT_TRUE(clip->SetupFromURLData(nullptr, nullptr, &movie, false, false, 0));
    EXPECT_TRUE(clip->IsReadyToPlay());
    EXPECT_EQ(clip->GetFrequency(), 22050);
    EXPECT_EQ(clip->GetLength(), 0.0f);
    const std::vector<int16_t> samples(3 * 4096, 16384);
    clip->QueueAudioData(samples.data(), samples.size() * sizeof(int16_t));
    AudioSource* source = MakeSource("Screen", clip);
    source->SetSpatialBlend(0.0f);
    source->Play();
    Frame();
    Render(16);
    size_t first = 0;
    while (first < Frames() && Left(first) == 0.0f)
        ++first;
    ASSERT_LT(first + 1000, Frames());
    EXPECT_NEAR(Left(first + 1000), 0.5f * kCentre, 1e-4f);
    EXPECT_NEAR(Right(first + 1000), 0.5f * kCentre, 1e-4f);
    DestroyObject(clip);
}

// A source playing a downloaded clip keeps its pitch within [0, 3]; a clip
// from a file takes any finite pitch until its stored data is checked.
TEST_F(URLClipTest, ASourceOfADownloadedClipClampsItsPitch)
{
    StartAudio();
    TestDownload download(WavBytes(Ramp(1000), 1, kRate));
    download.Arrive(1 << 20);
    AudioClip* downloaded = module.CreateAudioClipFromURLData(&download, "http://example.test/ramp.wav", false, false, 0);
    ASSERT_NE(downloaded, nullptr);
    AudioSource* source = MakeSource("Source", downloaded);
    const float cases[][2] = {{4.0f, 3.0f}, {-1.0f, 0.0f}, {2.5f, 2.5f}};
    for (const auto& c : cases)
    {
        source->SetPitch(c[0]);
        EXPECT_EQ(source->GetPitch(), c[1]) << c[0];
    }
    source->SetAudioClip(nullptr);
    source->SetPitch(4.0f);
    EXPECT_EQ(source->GetPitch(), 4.0f);
}

TEST_F(URLClipTest, SetUpRefusesAnUnknownTypeAndAStreamedTracker)
{
    StartAudio();
    struct Case
    {
        const char* url;
        bool stream;
        int type;
        const char* message;
    };
    const Case cases[] = {
        {"http://example.test/sound.ogg2", false, 0,
         "Unable to determine the audio type from the URL (http://example.test/sound.ogg2) . Please specify the type."},
        {"http://example.test/songs.ogg/song", false, 0, "Unable to determine the audio type from the URL"},
        {"http://example.test/song.xm", true, 0,
         "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they can play."},
        {"http://example.test/song", true, AudioKit::kSoundTypeIT, "Tracker files (XM/IT/MOD/S3M)"},
    };
    for (const Case& c : cases)
    {
        TestDownload download(WavBytes(Ramp(100), 1, kRate));
        LogCapture::Clear();
        EXPECT_EQ(module.CreateAudioClipFromURLData(&download, c.url, c.stream, false, c.type), nullptr) << c.url;
        EXPECT_EQ(LogCapture::Count(c.message), 1) << c.url;
        EXPECT_EQ(download.refs, 1) << c.url;
    }
    // The same tracker URL without streaming waits for its download.
    TestDownload download(WavBytes(Ramp(100), 1, kRate));
    AudioClip* clip = module.CreateAudioClipFromURLData(&download, "http://example.test/song.xm", false, false, 0);
    ASSERT_NE(clip, nullptr);
    EXPECT_FALSE(clip->IsReadyToPlay());
    EXPECT_EQ(download.refs, 2);
    DestroyObject(clip);
    EXPECT_EQ(download.refs, 1);
}

TEST(URLDownloadStream, CallbacksReadOnlyWhatHasArrived)
{
    TestDownload download({1, 2, 3, 4, 5, 6, 7, 8});
    const char* name = reinterpret_cast<const char*>(static_cast<URLDownloadData*>(&download));
    unsigned size = 0;
    void* handle = nullptr;
    EXPECT_EQ(URLDownloadStream::Open(name, 0, &size, &handle, nullptr), AudioKit::kErrNotReady);
    download.Arrive(5);
    ASSERT_EQ(URLDownloadStream::Open(name, 0, &size, &handle, nullptr), AudioKit::kOK);
    EXPECT_EQ(size, 8u);
    uint8_t bytes[8] = {};
    unsigned got = 0;
    EXPECT_EQ(URLDownloadStream::Read(handle, bytes, 3, &got, nullptr), AudioKit::kOK);
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(URLDownloadStream::Read(handle, bytes, 4, &got, nullptr), AudioKit::kErrFileEOF);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(bytes[0], 4);
    EXPECT_EQ(bytes[1], 5);
    EXPECT_EQ(URLDownloadStream::Seek(handle, 6, nullptr), AudioKit::kErrFileCouldNotSeek); // not arrived yet
    download.Arrive(3);
    EXPECT_EQ(URLDownloadStream::Seek(handle, 6, nullptr), AudioKit::kOK);
    EXPECT_EQ(URLDownloadStream::Read(handle, bytes, 2, &got, nullptr), AudioKit::kOK);
    EXPECT_EQ(bytes[0], 7);
    EXPECT_EQ(URLDownloadStream::Seek(handle, 9, nullptr), AudioKit::kErrFileCouldNotSeek); // past the whole
    EXPECT_EQ(URLDownloadStream::Close(handle, nullptr), AudioKit::kOK);
    for (AudioKit::Result r : {URLDownloadStream::Open(nullptr, 0, &size, &handle, nullptr), URLDownloadStream::Close(nullptr, nullptr),
                               URLDownloadStream::Read(nullptr, bytes, 1, &got, nullptr), URLDownloadStream::Seek(nullptr, 0, nullptr)})
        EXPECT_EQ(r, AudioKit::kErrInvalidParam);
}

} // namespace url_clip_tests
