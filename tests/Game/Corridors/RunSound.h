#pragma once
// A run's recorded sound (--audio-out, 16-bit PCM): its left channel, and
// the amplitude of one frequency over a quarter second of it.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/Game/GamePlayer.h"

namespace RunSound
{
struct Recording
{
    std::vector<float> left;
    int rate = 0;
};

// The left channel, or another one by its number (1: right).
inline Recording Read(const GameRun& run, uint16_t channel = 0)
{
    const std::vector<unsigned char> wav = ReadFileBytes(run.out + "/audio.wav");
    Recording r;
    uint16_t channels = 0;
    for (size_t at = 12; at + 8 <= wav.size();)
    {
        uint32_t size = 0;
        std::memcpy(&size, &wav[at + 4], 4);
        if (std::memcmp(&wav[at], "fmt ", 4) == 0 && at + 16 <= wav.size())
        {
            std::memcpy(&channels, &wav[at + 10], 2);
            std::memcpy(&r.rate, &wav[at + 12], 4);
        }
        else if (std::memcmp(&wav[at], "data", 4) == 0 && channels > 0)
        {
            const size_t step = 2u * channels, end = std::min<size_t>(wav.size(), at + 8 + size);
            for (size_t i = at + 8 + 2u * std::min<uint16_t>(channel, channels - 1); i + 2 <= end; i += step)
            {
                int16_t sample = 0;
                std::memcpy(&sample, &wav[i], 2);
                r.left.push_back(sample / 32768.0f);
            }
            break;
        }
        at += 8 + size + (size & 1);
    }
    return r;
}

// The recording from `seconds` on: a room's sound on the room's clock is
// After(Read(run), kIntroMovieSeconds).
inline Recording After(const Recording& r, double seconds)
{
    Recording part;
    part.rate = r.rate;
    const size_t from = std::min(r.left.size(), static_cast<size_t>(std::max(0.0, seconds) * r.rate));
    part.left.assign(r.left.begin() + static_cast<std::ptrdiff_t>(from), r.left.end());
    return part;
}

// Goertzel's filter over the quarter second from `seconds`; -1 past the end.
inline double ToneLevel(const Recording& r, double seconds, double hz)
{
    const size_t from = static_cast<size_t>(seconds * r.rate), n = static_cast<size_t>(r.rate / 4);
    if (r.rate <= 0 || from + n > r.left.size())
        return -1.0;
    const double c = 2.0 * std::cos(2.0 * M_PI * hz / r.rate);
    double s1 = 0.0, s2 = 0.0;
    for (size_t i = from; i < from + n; ++i)
    {
        const double s0 = r.left[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return std::sqrt(std::max(s1 * s1 + s2 * s2 - c * s1 * s2, 0.0)) * 2.0 / static_cast<double>(n);
}
} // namespace RunSound
