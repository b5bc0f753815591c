#pragma once
// The audio tracks of one video player and where each one plays: the
// AudioSource that takes it (by instance id) and the ring the decoder's tap
// pushes interleaved float frames into.
#include <cstdint>
#include <vector>

class VideoAudioData;

struct VideoAudioTrack
{
    int32_t target = 0;               // instance id of the AudioSource
    VideoAudioData* output = nullptr; // one reference held by the table; none until configured
    uint16_t channels = 0;
    bool enabled = true;
    bool toSource = false;
};

struct VideoAudioTrackTable
{
    VideoAudioTrackTable() = default;
    VideoAudioTrackTable(const VideoAudioTrackTable&) = delete;
    VideoAudioTrackTable& operator=(const VideoAudioTrackTable&) = delete;
    // Lets go of every output; one whose source is gone is freed.
    ~VideoAudioTrackTable();
    std::vector<VideoAudioTrack> entries;
};

namespace VideoAudioOutputTracks
{
// False only when the source exists and its output could not be made.
bool Configure(VideoAudioTrackTable& table, uint16_t track, uint16_t channels, uint32_t sampleRate);
// Audio tap thread. Frames that do not fit in the ring are dropped (logged).
bool PushSamples(VideoAudioTrackTable& table, uint16_t track, const float* samples, uint32_t frames);
// The frames buffered in every configured output are dropped.
void DropBuffered(VideoAudioTrackTable& table);
} // namespace VideoAudioOutputTracks
