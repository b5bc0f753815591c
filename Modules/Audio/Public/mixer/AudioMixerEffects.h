#pragma once
// The mixer's own DSP units, as native effect descriptions the effect host
// runs on the kit's mixing thread: the group fader inside a chain
// ("EmbeddedFader") and at its end ("VUFader"), Send and Receive through
// side-chain slices, and the side-chain ducking compressor "Duck Volume".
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

struct FaderState
{
    float targetGain = 1.0f;
    float currentGain = 1.0f;
    float detectorCoefficient = 0.0f;
    float detectorLevel = 0.0f;
    uint32_t flags = 0;
    int32_t holdCounter = 0;
};

// One effect of the mixer runtime.
struct MixerEffectRecord
{
    AudioKit::DSP* dsp = nullptr;
    AudioKit::DSPLink* wetConnection = nullptr;
    AudioKit::DSPLink* dryConnection = nullptr;
    float wetGain = 0.0f;
    float currentSendLevel = 0.0f;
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
