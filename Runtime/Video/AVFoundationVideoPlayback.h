#pragma once
// The engine's playback object for one video clip, as far as the media
// loader's audio side sees it: per audio track whether it is enabled and
// whether an audio source takes it, the output set-up, sample writes from
// the taps and the flush when playback is back at time zero. The default
// answers come from the audio track table (the track outputs).
#include <cstdint>

#include "Runtime/Video/VideoAudioOutputTracks.h"

class AVFoundationVideoPlayback
{
public:
    virtual ~AVFoundationVideoPlayback() {}
    virtual bool IsAudioTrackEnabled(uint16_t track) const;
    virtual bool AudioTrackHasTarget(uint16_t track) const;
    virtual bool SetupAudioTrackOutput(uint16_t track, uint16_t channels, uint32_t sampleRate);
    // Audio tap thread.
    virtual bool WriteAudioTrackSamples(uint16_t track, const float* samples, uint32_t frames);
    virtual void ClearAudioTrackBuffers();

    VideoAudioTrackTable& GetAudioTracks() { return m_Tracks; }

private:
    VideoAudioTrackTable m_Tracks;
};
