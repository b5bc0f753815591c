/*
 * Loads a 16-bit WAV recording into memory and measures how loud a stretch of it is.
 */
#include "tests/Support/RecordedMix.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

double RecordedMix::Level(double from, double to) const
{
    // Cut to a whole frame before multiplying by channels, so the range starts on the first
    // channel: 0.5 s at 48000 Hz stereo gives index 48000.
    const size_t first = static_cast<size_t>(std::max(0.0, from * rate)) * channels;
    const size_t last = std::min(samples.size(), static_cast<size_t>(std::max(0.0, to * rate)) * channels);
    double sum = 0;
    // Dividing by 32768 maps a sample of 16384 to 0.5 and keeps the lowest, -32768, at -1.
    for (size_t i = first; i < last; ++i)
        sum += (samples[i] / 32768.0) * (samples[i] / 32768.0);
    return last > first ? std::sqrt(sum / static_cast<double>(last - first)) : 0.0;
}

// RIFF, WAVE, then the format's channels, rate and sample bits at their
// fixed places.
RecordedMix ReadRecordedMix(const std::string& path)
{
    RecordedMix mix;
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The size test comes first, because the compares and the fixed offsets below read inside the
    // first 44 bytes.
    if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return mix;
    uint16_t channels = 0, bits = 0;
    uint32_t rate = 0;
    std::memcpy(&channels, bytes.data() + 22, 2);
    std::memcpy(&rate, bytes.data() + 24, 4);
    std::memcpy(&bits, bytes.data() + 34, 2);
    if (bits != 16 || channels == 0)
        return mix;
    mix.channels = channels;
    mix.rate = static_cast<int>(rate);
    // Everything after the header counts as samples; an odd last byte is dropped.
    mix.samples.resize((bytes.size() - 44) / 2);
    std::memcpy(mix.samples.data(), bytes.data() + 44, mix.samples.size() * 2);
    return mix;
}
