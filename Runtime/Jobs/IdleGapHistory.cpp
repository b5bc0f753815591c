/*
 * Keeps a score per hashed job address; Record moves the scores that ShouldWatch turns into a
 * decision to poll or sleep.
 */
#include "Runtime/Jobs/IdleGapHistory.h"

#include <cstdint>

IdleGapHistory::IdleGapHistory()
{
    for (Slot& slot : m_Slots)
        slot = Slot{nullptr, kTopScore};
}

int IdleGapHistory::SlotOf(JobFunc key)
{
    // Functions lie at least 16 bytes apart; the multiply mixes the higher
    // bits into the index.
    const uint64_t bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key)) >> 4;
    // The shift leaves the top 6 bits, 0 to 63, so it must change together with kSlots.
    return static_cast<int>((bits * 0x9E3779B97F4A7C15ull) >> 58);
}

bool IdleGapHistory::ShouldWatch(JobFunc lastJob) const
{
    const Slot& slot = m_Slots[SlotOf(lastJob)];
    return slot.key != lastJob || slot.score >= kWatchScore;
}

void IdleGapHistory::Record(JobFunc lastJob, bool caught)
{
    Slot& slot = m_Slots[SlotOf(lastJob)];
    if (slot.key != lastJob)
        slot = Slot{lastJob, kTopScore};
    // From 3, one miss gives 2 and still polls; a second gives 1 and stops.
    if (caught)
        slot.score = slot.score < kTopScore ? static_cast<int8_t>(slot.score + 1) : kTopScore;
    else if (slot.score > 0)
        --slot.score;
}
