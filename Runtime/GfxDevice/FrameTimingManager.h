#pragma once
// Frame timing capture. This platform offers no GPU frame timings: the
// manager exists from engine initialisation to shutdown and answers zeros.

#include <cstdint>

struct FrameTimingRecord
{
    uint64_t words[2];
};

class FrameTimingManager
{
public:
    FrameTimingManager() : m_Reserved(0) {}
    virtual ~FrameTimingManager() {}

    virtual void CaptureFrameTimings() {}
    virtual void ResetFrameTimings() {}
    virtual FrameTimingRecord GetLatestTimings() const { return FrameTimingRecord{{0, 0}}; }
    virtual uint64_t GetGpuTimerFrequency() const { return 0; }
    virtual uint64_t GetCpuTimerFrequency() const { return 0; }

private:
    [[maybe_unused]] uint64_t m_Reserved;
};

void CreateFrameTimingManager();
void DestroyFrameTimingManager();
FrameTimingManager* GetFrameTimingManager();
