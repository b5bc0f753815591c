/*
 * Answers the media loader's per-track questions from the audio track table m_Tracks and passes
 * set-up, tap writes and flushes to VideoAudioOutputTracks; a track index beyond the table reads
 * as disabled and without a target, so callers need no range check first.
 */
#include "Runtime/Video/AVFoundationVideoPlayback.h"

bool AVFoundationVideoPlayback::IsAudioTrackEnabled(uint16_t track) const
{
    return track < m_Tracks.entries.size() && m_Tracks.entries[track].enabled;
}

bool AVFoundationVideoPlayback::AudioTrackHasTarget(uint16_t track) const
{
    return track < m_Tracks.entries.size() && m_Tracks.entries[track].toSource && m_Tracks.entries[track].target != 0;
}

bool AVFoundationVideoPlayback::SetupAudioTrackOutput(uint16_t track, uint16_t channels, uint32_t sampleRate)
{
    return VideoAudioOutputTracks::Configure(m_Tracks, track, channels, sampleRate);
}

bool AVFoundationVideoPlayback::WriteAudioTrackSamples(uint16_t track, const float* samples, uint32_t frames)
{
    return VideoAudioOutputTracks::PushSamples(m_Tracks, track, samples, frames);
}

void AVFoundationVideoPlayback::ClearAudioTrackBuffers() { VideoAudioOutputTracks::DropBuffered(m_Tracks); }
