#pragma once
// The sound scripts of the sample room, in the assembly "SampleScripts.dll".
//
// AudioCue plays its (non-looping) `source` `count` times, at frame
// `firstFrame` and then every `everyFrames` frames, and at frame
// `snapshotFrame` moves the room's mixer to `snapshot` over
// `transitionTime` seconds. It counts frames through VelmoEngine.Time, so
// the cues land on the same frames on every run, whenever the second
// scene's background load completes.
//
// Tremolo shapes what its source plays from the mixer thread
// ("OnAudioFilterRead"): a slow swell of `depth` at `rate` Hz, counted in
// the frames it has filtered at `sampleRate`, so two runs filter alike.

#include <cstdint>

#include "Managed/VelmoEngine/AudioModule.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"

class XentraImage;
class XentraObject;

namespace Samples
{
class AudioCue : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::AudioSource* source = nullptr;
    int32_t firstFrame = 30;
    int32_t everyFrames = 90;
    int32_t count = 3;
    VelmoEngine::Audio::AudioMixerSnapshot* snapshot = nullptr;
    int32_t snapshotFrame = 150;
    float transitionTime = 1.5f;

    void Update();
};

class Tremolo : public VelmoEngine::MonoBehaviour
{
public:
    float rate = 3.0f;
    float depth = 0.5f;
    int32_t sampleRate = 48000;

    void OnAudioFilterRead(XentraObject* data, int32_t channels);

    // Not serialized: frames filtered so far.
    int64_t m_Frames = 0;
};

// Adds the sound scripts to the sample assembly's image.
void RegisterAudioScripts(XentraImage* image);
} // namespace Samples
