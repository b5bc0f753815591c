#pragma once
// The object model with the audio classes, an audio manager on the kit's
// virtual clock (48 kHz, 256-frame blocks, stereo) and a tap on its master
// output; WAV fixtures written to a temporary folder.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Modules/Audio/Public/AudioManager.h"
#include "Platform/AudioKit/AudioKit.h"

class AudioClip;
class AudioSource;
class AudioListener;
class GameObject;
class MonoManager;

namespace audio_test
{
const int kRate = 48000;
const unsigned kBlock = 256;
// A stopped voice fades out over its tail: 5 ms.
const size_t kVoiceTail = size_t(kRate) * 5 / 1000;

// 16-bit PCM WAV bytes of mono or interleaved samples (k/32768 stored as k).
std::vector<uint8_t> WavBytes(const std::vector<float>& samples, int channels, int rate);
std::vector<float> Sine(size_t frames, double hz, int rate = kRate, float amplitude = 0.5f);
// Frames (i + 1) / 32768: each mixed value names the sample it came from.
std::vector<float> Ramp(size_t frames);

class AudioTest : public ::testing::Test
{
public:
    void SetUp() override;
    void TearDown() override;

    // Starts the manager; the settings and output may be changed first.
    AudioManager* StartAudio(int output = AudioKit::kOutputNoSoundNRT, const AudioKit::TestDriver* drivers = nullptr,
                             int driverCount = 0, bool start = true);
    void Render(unsigned blocks);
    // One player frame of audio: the manager's and the sound manager's update.
    void Frame();
    // A resource file in the temporary folder holding `bytes` after `padding` bytes.
    std::string WriteResource(const char* name, const std::vector<uint8_t>& bytes, size_t padding = 0);
    AudioClip* MakeClip(const std::string& path, uint64_t offset, uint64_t size, int channels, int rate, float length,
                        int loadType = 0);
    AudioSource* MakeSource(const char* name, AudioClip* clip, bool playOnAwake = false);
    AudioListener* MakeListener(const char* name);

    float Left(size_t frame) const { return tap[frame * 2]; }
    float Right(size_t frame) const { return tap[frame * 2 + 1]; }
    size_t Frames() const { return tap.size() / 2; }

    // Set by a fixture before SetUp: the engine also hosts scripts, with the
    // managed audio module loaded and its internal calls registered.
    bool scripting = false;
    MonoManager* scripts = nullptr;
    // Set by a fixture before SetUp: the 3D physics runs beside the audio.
    bool physics = false;

    AudioManager* manager = nullptr;
    std::vector<float> tap;
    std::string folder;
};
} // namespace audio_test
