/*
 * Gives each test a fresh AudioKit system whose mix can be compared sample by sample. SetUp starts
 * it with float output at 48 kHz in 256-frame blocks; Render advances the mix by whole blocks, and
 * the tap appends what was mixed to `tap.samples`. MakeSound hands a float vector to the system
 * through a read callback whose source and position are static, so sounds are made one at a time.
 * TearDown releases the system, and a test may also stop and restart it midway.
 */
#pragma once
// A kit running on the virtual clock with a tap on the master output, and
// small helpers that make sounds from float samples.
#include "Platform/AudioKit/AudioKit.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace audiokit_test
{
const int kRate = 48000;
const unsigned kBlock = 256;

struct TapCapture
{
    std::vector<float> samples; // interleaved
    int channels = 0;
    static void Tap(const float* s, unsigned frames, int channels, void* user)
    {
        TapCapture* t = static_cast<TapCapture*>(user);
        t->channels = channels;
        t->samples.insert(t->samples.end(), s, s + size_t(frames) * channels);
    }
    float At(size_t frame, int channel) const { return samples[frame * channels + channel]; }
    // Zero until the tap has run once, as `channels` is still 0 then; 512 stereo samples give 256
    // frames.
    size_t Frames() const { return channels ? samples.size() / channels : 0; }
};

class KitFixture : public ::testing::Test
{
public:
    void SetUp() override { Start(); }
    void TearDown() override { Stop(); }

    void Start(int maxChannels = 32, int realChannels = 32, int speakerMode = AudioKit::kSpeakerModeStereo)
    {
        ASSERT_EQ(AudioKit::SystemCreate(&system), AudioKit::kOK);
        ASSERT_EQ(system->SetOutput(AudioKit::kOutputNoSoundNRT), AudioKit::kOK);
        ASSERT_EQ(system->SetSoftwareFormat(kRate, AudioKit::kFormatPCMFloat, 0, 8, 1), AudioKit::kOK);
        ASSERT_EQ(system->SetDSPBufferSize(kBlock, 4), AudioKit::kOK);
        ASSERT_EQ(system->SetSpeakerMode(speakerMode), AudioKit::kOK);
        ASSERT_EQ(system->SetSoftwareChannels(realChannels), AudioKit::kOK);
        ASSERT_EQ(system->Init(maxChannels, 0, nullptr), AudioKit::kOK);
        ASSERT_EQ(system->SetVirtualClock(true), AudioKit::kOK);
        ASSERT_EQ(system->SetOutputTap(&TapCapture::Tap, &tap), AudioKit::kOK);
    }
    // May be called twice: a test that stops the system itself leaves null here, and TearDown then
    // does nothing.
    void Stop()
    {
        if (system)
            system->Release();
        system = nullptr;
    }
    void Render(unsigned blocks) { ASSERT_EQ(system->RenderBlocks(blocks), AudioKit::kOK); }

    // A sample sound holding `samples` (interleaved float) at `rate`.
    AudioKit::Sound* MakeSound(const std::vector<float>& samples, int channels = 1, int rate = kRate,
                               unsigned mode = AudioKit::kMode2D | AudioKit::kModeLoopOff)
    {
        AudioKit::SoundOpenInfo info{};
        info.recordSize = sizeof(info);
        info.channelCount = channels;
        info.sampleRate = rate;
        info.sampleFormat = AudioKit::kFormatPCMFloat;
        // Length is in bytes, not frames: 2000 floats give 8000.
        info.length = static_cast<unsigned>(samples.size() * sizeof(float));
        // Set before CreateSound, whose callback reads through them. The vector is borrowed, and
        // callers pass temporaries such as Ramp(8192), so the pointer is good only while that
        // argument lives.
        current = &samples;
        cursor = 0;
        info.readPCM = &KitFixture::ReadSamples;
        AudioKit::Sound* sound = nullptr;
        EXPECT_EQ(system->CreateSound(nullptr, mode | AudioKit::kModeOpenUser | AudioKit::kModeCreateSample, &info, &sound),
                  AudioKit::kOK);
        return sound;
    }
    // Past the end of the vector the rest of the request is filled with silence and still reported
    // as kOK.
    static AudioKit::Result ReadSamples(AudioKit::Sound*, void* data, unsigned bytes)
    {
        size_t n = bytes / sizeof(float);
        float* out = static_cast<float*>(data);
        for (size_t i = 0; i < n; ++i)
            out[i] = cursor < current->size() ? (*current)[cursor++] : 0.0f;
        return AudioKit::kOK;
    }

    AudioKit::System* system = nullptr;
    TapCapture tap;
    static inline const std::vector<float>* current = nullptr;
    static inline size_t cursor = 0;
};

// A source unit played with PlayDSP: frame k of its output, counting across
// calls, holds value(k) in every channel.
struct GeneratorUnit
{
    float (*value)(uint64_t frame) = nullptr;
    uint64_t next = 0;
    // `next` moves once per frame, after every channel has been written, so two calls of 256
    // frames leave it at 512.
    static AudioKit::Result Read(AudioKit::DSPState* state, float*, float* out, unsigned length, int, int outCh)
    {
        GeneratorUnit* unit = static_cast<GeneratorUnit*>(state->unitData);
        for (unsigned i = 0; i < length; ++i, ++unit->next)
            for (int c = 0; c < outCh; ++c)
                out[i * unsigned(outCh) + unsigned(c)] = unit->value(unit->next);
        return AudioKit::kOK;
    }
};

// Starts at one step, not zero, so the first sample can be told from silence: sample 0 is 1/65536,
// sample 99 is 100/65536.
inline std::vector<float> Ramp(size_t n, float scale = 1.0f / 65536.0f)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = (float(i) + 1.0f) * scale;
    return v;
}

inline std::vector<float> Sine(size_t n, double hz, int rate = kRate, float amplitude = 0.5f)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * hz * double(i) / rate));
    return v;
}
} // namespace audiokit_test
