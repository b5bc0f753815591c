/*
 * One behaviour starts a sound and a mixer transition at set frames, and the other changes the
 * volume of samples as they pass through it. AudioCue works from the global frame count and keeps
 * no state between updates. Tremolo keeps a running count of filtered frames, which carries its
 * wave from one buffer to the next.
 */
#include "Managed/Samples/AudioScripts.h"

#include <cmath>
#include <cstdio>

#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace Samples
{
void AudioCue::Update()
{
    const int32_t frame = VelmoEngine::Time::get_frameCount();
    const int32_t since = frame - firstFrame;
    // The test of everyFrames comes before the modulo and division, which would fail on zero. With
    // the defaults 30, 90 and 3, cues fall on frames 30, 120 and 210; at frame 300 the quotient is
    // 3, no longer below count. A cue whose frame passes while the behaviour isn't updating is not
    // made up later.
    if (source && since >= 0 && everyFrames > 0 && since % everyFrames == 0 && since / everyFrames < count)
    {
        source->PlayNow();
        char text[96];
        std::snprintf(text, sizeof(text), "AudioCue: cue %d at frame %d", since / everyFrames + 1, frame);
        VelmoEngine::Debug::Log(text, this);
    }
    if (snapshot && frame == snapshotFrame)
    {
        snapshot->TransitionTo(transitionTime);
        char text[96];
        std::snprintf(text, sizeof(text), "AudioCue: snapshot transition at frame %d", frame);
        VelmoEngine::Debug::Log(text, this);
    }
}

void Tremolo::OnAudioFilterRead(XentraObject* data, int32_t channels)
{
    XentraArray* array = reinterpret_cast<XentraArray*>(data);
    // Both divisors below are checked here; a bad value leaves the buffer as it came.
    if (!array || channels <= 0 || sampleRate <= 0)
        return;
    float* samples = static_cast<float*>(array->GetElements());
    // Samples are interleaved, one per channel in each frame. A remainder too short for a whole
    // frame is left unchanged.
    const uint32_t frames = array->GetLength() / uint32_t(channels);
    const double step = 2.0 * M_PI * rate / sampleRate;
    for (uint32_t f = 0; f < frames; ++f, ++m_Frames)
    {
        // The gain swings between 1 and 1 - depth. With depth 0.5, rate 3 and 48000 Hz it is 1 at
        // frame 0, 0.5 at frame 8000 and 1 again at 16000. All channels of a frame share it, so
        // their balance is kept.
        const float gain = 1.0f - depth * 0.5f * float(1.0 - std::cos(step * double(m_Frames)));
        for (int32_t c = 0; c < channels; ++c)
            samples[size_t(f) * channels + c] *= gain;
    }
}

void RegisterAudioScripts(XentraImage* image)
{
    XentraClassBuilder<AudioCue, VelmoEngine::MonoBehaviour>(image, "", "AudioCue")
        .Field("source", &AudioCue::source)
        .Field("firstFrame", &AudioCue::firstFrame)
        .Field("everyFrames", &AudioCue::everyFrames)
        .Field("count", &AudioCue::count)
        .Field("snapshot", &AudioCue::snapshot)
        .Field("snapshotFrame", &AudioCue::snapshotFrame)
        .Field("transitionTime", &AudioCue::transitionTime)
        .Method("Update", &AudioCue::Update);
    XentraClassBuilder<Tremolo, VelmoEngine::MonoBehaviour>(image, "", "Tremolo")
        .Field("rate", &Tremolo::rate)
        .Field("depth", &Tremolo::depth)
        .Field("sampleRate", &Tremolo::sampleRate)
        .Field("m_Frames", &Tremolo::m_Frames, kXentraFieldPrivate)
        .Method("OnAudioFilterRead", &Tremolo::OnAudioFilterRead);
}
} // namespace Samples
