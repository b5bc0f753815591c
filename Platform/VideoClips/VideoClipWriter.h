#pragma once
// Writes small clips of our own with libavcodec's encoders (MPEG-4 part 2
// video, AAC audio, in an MP4 file): how tests and tools make their video
// fixtures. Each frame's BGRA pixels come from a callback; each audio track
// is a sine tone of its own frequency.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct VideoClipAudioTrack
{
    int channels = 2;
    int sampleRate = 48000;
    double frequency = 440.0;
    // Seconds over which the tone falls to silence, reaching it quietSeconds
    // before the clip's end (no fade: it sounds on to the end of the last
    // encoder frame, past the clip's end, and stops there mid-wave).
    double fadeOutSeconds = 0.0;
    double quietSeconds = 0.0;
    std::string language; // ISO 639-2 code, empty for none
};

struct VideoClipDescription
{
    int width = 64;
    int height = 48;
    int frameRate = 25;
    int frameCount = 25;
    int keyFrameInterval = 5;
    int quality = 2; // MPEG-4 quantiser, 2 (best) to 31
    // Fills 'bgra' (width × height × 4 bytes, rows packed) for frame i.
    std::function<void(int frame, uint8_t* bgra)> drawFrame;
    std::vector<VideoClipAudioTrack> audioTracks;
    // False: no video track, only the audio tracks over frameCount frames'
    // time.
    bool video = true;
};

// False with 'error' set when the file cannot be written.
bool WriteVideoClip(const std::string& path, const VideoClipDescription& clip, std::string& error);

// The colour tests give frame i: distinct, far apart after compression.
void VideoClipFrameColor(int frame, uint8_t bgra[4]);
