#pragma once
// What a worker learned about its idle gaps: the time from running out of
// work to the next work's arrival. A frame hands out its groups in the same
// order every frame, so the job a worker ran last before it went idle says
// which gap follows: a few microseconds of the main thread's work before
// the next group, or the rest of the frame. The worker polls the queues
// before it sleeps only after jobs whose recent gaps a poll caught, so a
// frame-paced player's workers sleep at once through its long gaps while a
// burst's short ones still cost no wake-up.
//
// Each job function (by address, in a small direct-mapped table) keeps a
// saturating score: a gap the poll would catch raises it, a longer one
// lowers it, and the worker polls while it is at least kWatchScore. A job
// never seen, or one whose slot another took, starts at the top, so new
// work polls as before until its gaps say otherwise.

#include <cstdint>

#include "Runtime/Jobs/JobTypes.h"

class IdleGapHistory
{
public:
    static const int kSlots = 64;
    static const int8_t kTopScore = 3;
    static const int8_t kWatchScore = 2;

    IdleGapHistory();

    // Whether to poll for work after running a job of this function.
    bool ShouldWatch(JobFunc lastJob) const;
    // The gap after such a job was short enough for a poll to catch it.
    void Record(JobFunc lastJob, bool caught);

private:
    struct Slot
    {
        JobFunc key;
        int8_t score;
    };
    static int SlotOf(JobFunc key);

    Slot m_Slots[kSlots];
};
