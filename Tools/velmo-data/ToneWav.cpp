#include "Tools/velmo-data/ToneWav.h"

#include <algorithm>
#include <cmath>

namespace
{
void PutTone16(std::vector<uint8_t>& v, uint16_t x)
{
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}

void PutTone32(std::vector<uint8_t>& v, uint32_t x)
{
    PutTone16(v, uint16_t(x));
    PutTone16(v, uint16_t(x >> 16));
}

// The level of frame i of `frames`: 0 at the first and last frames, 1 once
// `fadeFrames` in from either end.
double FadeGain(uint32_t i, uint32_t frames, uint32_t fadeFrames)
{
    const uint32_t fromEdge = std::min(i, frames - 1 - i);
    if (fromEdge >= fadeFrames)
        return 1.0;
    return 0.5 - 0.5 * std::cos(M_PI * double(fromEdge) / double(fadeFrames));
}
} // namespace

std::vector<uint8_t> MakeSineWav(double hz, double seconds, double amplitude, int rate, int channels, double fadeSeconds)
{
    const uint32_t frames = static_cast<uint32_t>(std::lround(seconds * rate));
    const uint32_t data = frames * uint32_t(channels) * 2;
    // Never more than half the tone fades in, and half out.
    const uint32_t fadeFrames = std::min<uint32_t>(static_cast<uint32_t>(std::lround(std::max(fadeSeconds, 0.0) * rate)), frames / 2);
    std::vector<uint8_t> v;
    v.reserve(44 + data);
    v.insert(v.end(), {'R', 'I', 'F', 'F'});
    PutTone32(v, 36 + data);
    v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutTone32(v, 16);
    PutTone16(v, 1);
    PutTone16(v, uint16_t(channels));
    PutTone32(v, uint32_t(rate));
    PutTone32(v, uint32_t(rate * channels * 2));
    PutTone16(v, uint16_t(channels * 2));
    PutTone16(v, 16);
    v.insert(v.end(), {'d', 'a', 't', 'a'});
    PutTone32(v, data);
    // The samples are written in place: a clip of the game holds tens of
    // thousands, and a push per byte cost nearly as much as its sines.
    const size_t header = v.size();
    v.resize(header + data);
    uint8_t* out = v.data() + header;
    for (uint32_t i = 0; i < frames; ++i)
    {
        const double gain = fadeFrames > 0 ? FadeGain(i, frames, fadeFrames) : 1.0;
        long k = std::lrint(gain * amplitude * std::sin(2.0 * M_PI * hz * double(i) / rate) * 32768.0);
        k = k < -32768 ? -32768 : (k > 32767 ? 32767 : k);
        const uint16_t sample = uint16_t(int16_t(k));
        for (int c = 0; c < channels; ++c)
        {
            *out++ = uint8_t(sample);
            *out++ = uint8_t(sample >> 8);
        }
    }
    return v;
}
