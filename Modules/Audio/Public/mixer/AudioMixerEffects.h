#pragma once
// The mixer's own DSP units, as native effect descriptions the effect host
// runs on the kit's mixing thread: the group fader inside a chain
// ("EmbeddedFader") and at its end ("VUFader"), Send and Receive through
// side-chain slices, and the side-chain ducking compressor "Duck Volume".
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "Modules/Audio/Public/AudioEffectPlugins.h"

namespace AudioKit
{
class DSP;
class DSPLink;
}

enum : uint32_t
{
    kFaderApplyGain = 1,
    kFaderMasterGroup = 2,
    kFaderSuspendDetector = 4
};

inline constexpr int32_t kNoFaderHoldRequest = INT32_MIN;

// Shared by the main thread and the fader's processing on the mixing thread:
// the fields both touch are atomics, and each value has one writer; a fader
// may see a value from the frame before.
struct FaderState
{
    std::atomic<float> targetGain{1.0f};    // main thread
    float currentGain = 1.0f;               // fader
    float detectorCoefficient = 0.0f;       // set before the unit runs
    std::atomic<float> detectorLevel{0.0f}; // fader: smoothed power
    std::atomic<uint32_t> flags{0};         // main thread
    // Frames the suspend hold has left (-1 while suspended): counted down by
    // the fader alone. The main thread asks for a new hold through
    // holdRequest, which the fader takes at its next block.
    std::atomic<int32_t> holdCounter{0};
    std::atomic<int32_t> holdRequest{kNoFaderHoldRequest};
};

// One effect of the mixer runtime.
struct MixerEffectRecord
{
    AudioKit::DSP* dsp = nullptr;
    AudioKit::DSPLink* wetConnection = nullptr;
    AudioKit::DSPLink* dryConnection = nullptr;
    // A Send's level: set on the main thread, ramped to by its processing.
    std::atomic<float> wetGain{0.0f};
    std::atomic<float> currentSendLevel{0.0f};
    // A Send switched off waits, still running, until it has faded to silence.
    bool bypassPending = false;
    float* sideChainBuffer = nullptr;
    size_t sideChainLength = 0;
};

struct DuckVolumeState
{
    float envelope = 0.0f;
    float gain = 0.0f;
    float gainStep = 0.0f;
    float parameters[7] = {};
    int32_t updateCounter = 0;
};

enum DuckVolumeParameter
{
    kDuckThreshold,
    kDuckRatio,
    kDuckAttackTime,
    kDuckReleaseTime,
    kDuckMakeUpGain,
    kDuckKnee,
    kDuckSidechainMix,
    kDuckParameterCount
};

void InitFaderState(FaderState& state, int sampleRate);
// Main thread: asks the fader for a new hold, and reads the hold counting a
// request the fader has not taken yet.
void RequestFaderHold(FaderState& state, int32_t frames);
int32_t FaderHold(const FaderState& state);

// The callbacks, reachable for tests.
int FaderProcess(EffectInstanceState* state, float* in, float* out, unsigned frames, int inChannels, int outChannels);
int SendProcess(EffectInstanceState* state, float* in, float* out, unsigned frames, int inChannels, int outChannels);
int ReceiveProcess(EffectInstanceState* state, float* in, float* out, unsigned frames, int inChannels, int outChannels);
int DuckVolumeProcess(EffectInstanceState* state, float* in, float* out, unsigned frames, int inChannels, int outChannels);

// The shared types of the internal effects (created on first use, living
// for the process).
enum MixerInternalEffect
{
    kInternalDuckVolume,
    kInternalReceive,
    kInternalSend,
    kInternalEmbeddedFader,
    kInternalVUFader,
    kInternalEffectCount
};
EffectPluginType* GetMixerInternalEffectType(MixerInternalEffect which);

// Decibels to a linear gain with the fast base-2 exponential; -80 dB or
// below is exactly 0.
float MixerDecibelsToGain(float dB);
// 10^(dB/10) with the same exponential (the suspend threshold).
float MixerDecibelsToPower(float dB);
