#pragma once
// The activity room's recordings: the mix the player wrote, and the level
// of one tone in it over a window.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/Game/GamePlayer.h"

namespace RoomAudio
{
// The left channel of the run's 16-bit stereo recording, from the room's
// sound on: after the intro movie's, so that it follows the room's clock.
inline std::vector<float> RecordedLeft(const GameRun& run, int& rate)
{
    const std::vector<unsigned char> wav = ReadFileBytes(run.out + "/audio.wav");
    std::vector<float> left;
    rate = 0;
    for (size_t at = 12; at + 8 <= wav.size();)
    {
        uint32_t size = 0;
        std::memcpy(&size, &wav[at + 4], 4);
        if (std::memcmp(&wav[at], "fmt ", 4) == 0 && at + 16 <= wav.size())
            std::memcpy(&rate, &wav[at + 12], 4);
        if (std::memcmp(&wav[at], "data", 4) == 0)
        {
            const size_t skip = 4 * static_cast<size_t>(kIntroMovieSeconds * rate);
            for (size_t i = at + 8 + skip; i + 4 <= wav.size() && i + 4 <= at + 8 + size; i += 4)
            {
                int16_t sample = 0;
                std::memcpy(&sample, &wav[i], 2);
                left.push_back(sample / 32768.0f);
            }
            break;
        }
        at += 8 + size + (size & 1);
    }
    return left;
}

// The level of one frequency over a short window (Goertzel's filter).
inline double ToneLevelOver(const std::vector<float>& samples, int rate, double seconds, double hz, double window)
{
    const size_t from = static_cast<size_t>(seconds * rate), n = static_cast<size_t>(rate * window);
    if (rate <= 0 || n == 0 || from + n > samples.size())
        return -1.0;
    const double c = 2.0 * std::cos(2.0 * M_PI * hz / rate);
    double s1 = 0.0, s2 = 0.0;
    for (size_t i = from; i < from + n; ++i)
    {
        const double s0 = samples[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return std::sqrt(std::max(s1 * s1 + s2 * s2 - c * s1 * s2, 0.0)) * 2.0 / static_cast<double>(n);
}
} // namespace RoomAudio
using RoomAudio::RecordedLeft;
using RoomAudio::ToneLevelOver;
