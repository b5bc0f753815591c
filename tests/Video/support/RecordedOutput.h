#pragma once
// An audio kit output on the virtual clock (the process's output system
// while it lives) whose mix is captured from the tap on the output, and the
// level of one frequency in what it captured.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Platform/AudioKit/AudioKit.h"

class RecordedOutput
{
public:
    static constexpr int kRate = 48000;

    RecordedOutput()
    {
        AudioKit::SystemCreate(&m_System);
        m_System->SetOutput(AudioKit::kOutputNoSoundNRT);
        m_System->SetSoftwareFormat(kRate, AudioKit::kFormatPCMFloat, 0, 8, 1);
        m_System->SetDSPBufferSize(256, 4);
        m_System->SetSpeakerMode(AudioKit::kSpeakerModeStereo);
        EXPECT_EQ(m_System->Init(32, 0, nullptr), AudioKit::kOK);
        m_System->SetVirtualClock(true);
        m_System->SetOutputTap(&RecordedOutput::Tap, this);
    }
    ~RecordedOutput() { m_System->Release(); }
    RecordedOutput(const RecordedOutput&) = delete;
    RecordedOutput& operator=(const RecordedOutput&) = delete;

    AudioKit::System* System() const { return m_System; }
    void Advance(double seconds) { m_System->AdvanceVirtualClock(seconds); }
    double Seconds() const { return double(m_Left.size()) / kRate; }
    const std::vector<float>& Left() const { return m_Left; }

    // Goertzel's amplitude of `hz` on the left channel over [from, from + length) seconds.
    double Level(double hz, double from, double length = 0.2) const
    {
        const size_t begin = size_t(from * kRate), n = size_t(length * kRate);
        EXPECT_LE(begin + n, m_Left.size()) << "not recorded that far";
        const double c = 2.0 * std::cos(2.0 * M_PI * hz / kRate);
        double s1 = 0.0, s2 = 0.0;
        for (size_t i = begin; i < begin + n && i < m_Left.size(); ++i)
        {
            const double s0 = m_Left[i] + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        return std::sqrt(std::max(s1 * s1 + s2 * s2 - c * s1 * s2, 0.0)) * 2.0 / double(n);
    }
    // The loudest left sample from `from` seconds on.
    double PeakFrom(double from) const
    {
        double peak = 0.0;
        for (size_t i = size_t(from * kRate); i < m_Left.size(); ++i)
            peak = std::max(peak, double(std::fabs(m_Left[i])));
        return peak;
    }

private:
    static void Tap(const float* samples, unsigned frames, int channels, void* user)
    {
        RecordedOutput* self = static_cast<RecordedOutput*>(user);
        for (unsigned f = 0; f < frames; ++f)
            self->m_Left.push_back(samples[size_t(f) * channels]);
    }

    AudioKit::System* m_System = nullptr;
    std::vector<float> m_Left;
};
