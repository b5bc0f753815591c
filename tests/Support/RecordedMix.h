#pragma once
// A recording of the player's sound: the 16-bit WAV file that --audio-out
// writes (its canonical 44-byte header, then the samples, channels
// interleaved).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct RecordedMix
{
    std::vector<int16_t> samples;
    int channels = 0, rate = 0;

    size_t Frames() const { return channels ? samples.size() / channels : 0; }
    // Root mean square of [from, to) seconds of the recording, 0 to 1.
    double Level(double from, double to) const;
};
// Empty when the file is missing or is not such a recording.
RecordedMix ReadRecordedMix(const std::string& path);
