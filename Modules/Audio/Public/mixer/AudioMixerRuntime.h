#pragma once
// The live graph of one mixer: a kit channel group per mixer group arranged
// as the group tree, a kit DSP unit per effect in each group's chain, a
// fader at the end of each group, and side-chain slices joining Sends to
// Receive and Duck Volume. Each frame the update evaluates every parameter
// (snapshot, running transition, script overrides), pushes only changed
// values to the kit and suspends or resumes the mixer by its level.
#include <cstdint>
#include <vector>

#include "Modules/Audio/Public/mixer/AudioMixerConstant.h"
#include "Modules/Audio/Public/mixer/AudioMixerEffects.h"

namespace AudioKit
{
class ChannelGroup;
class DSP;
class System;
}

struct AudioMixerRuntime
{
    const AudioMixerConstant* constant = nullptr;
    std::vector<AudioKit::ChannelGroup*> groups;
    std::vector<AudioKit::DSP*> tailFaders;
    std::vector<FaderState> inlineFaderStates;
    std::vector<FaderState> tailFaderStates;
    std::vector<MixerEffectRecord> effects;
    uint32_t parameterCount = 0;
    std::vector<float> transitionStartValues;
    std::vector<float> currentValues;
    std::vector<float> appliedValues;
    std::vector<uint8_t> changed;
    std::vector<float> exposedOverrides;
    float transitionProgress = 1.0f;
    float transitionDuration = 0.0f;
    int32_t targetSnapshot = 0;
    std::vector<uint8_t> groupMuted;
    AudioKit::ChannelGroup* muteGroup = nullptr;
    std::vector<float> sideChainArea;
    int outputSampleRate = 48000;
    // Kit calls made by the last update (a settled mixer makes none but the
    // playing test).
    uint32_t kitCallsLastUpdate = 0;
};

// Null when the kit refuses the groups the graph needs.
AudioMixerRuntime* CreateAudioMixerRuntime(const AudioMixerConstant& constant, AudioKit::System* system, int startSnapshot,
                                           bool suspendEnabled);
void DestroyAudioMixerRuntime(AudioMixerRuntime* runtime, AudioKit::System* system);
void UpdateAudioMixerRuntime(const AudioMixerConstant& constant, AudioMixerRuntime& runtime, AudioKit::System* system, float deltaTime,
                             float suspendThreshold);
void TransitionToSnapshot(AudioMixerRuntime& runtime, int snapshot, float duration);
void SetExposedParameter(AudioMixerRuntime& runtime, int index, float value);
void ClearExposedParameter(AudioMixerRuntime& runtime, int index);
void ClearAllExposedParameters(AudioMixerRuntime& runtime);
float GetExposedParameter(const AudioMixerConstant& constant, const AudioMixerRuntime& runtime, int index);
AudioKit::ChannelGroup* GetRuntimeGroupChannelGroup(const AudioMixerConstant& constant, const AudioMixerRuntime& runtime, const GUID& guid);
void AttachToParentChannelGroup(AudioMixerRuntime& runtime, AudioKit::ChannelGroup* parent);
void SetGroupMute(const AudioMixerConstant& constant, AudioMixerRuntime& runtime, int group, bool muted);
void ApplyEffectBypass(const AudioMixerConstant& constant, AudioMixerRuntime& runtime);
void SetSuspended(AudioMixerRuntime& runtime, bool suspend);
bool IsSuspended(const AudioMixerRuntime& runtime);
bool IsChannelGroupPlaying(AudioKit::ChannelGroup* group);

// The value of a transition of `type` at progress t from a to b.
float EvaluateMixerTransition(int type, float t, float a, float b);
