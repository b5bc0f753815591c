#pragma once
// A list of fences that one combining job waits for, so that a caller waits
// on a single fence for many independent groups. The list block lives under
// "TempJobAlloc" and is freed by the combining job.

#include <cstdint>

#include "Runtime/Jobs/JobTypes.h"

struct JobFenceListBlock
{
    int32_t capacity;
    int32_t count;
    uint64_t scheduled; // 1 once the combining job owns the block
    // Followed by capacity + 1 fences.
    JobFence* Fences() { return reinterpret_cast<JobFence*>(this + 1); }
};

struct JobFenceList
{
    // The combined fence once ScheduleCombine ran; the list block until then.
    JobFence fence;
    JobFenceListBlock* list = nullptr;

    // Syncs and clears the holder, then gives it a list with room for
    // capacity fences.
    static void Create(JobFenceList& holder, int capacity);
    // Schedules a for-each into a new fence and appends it to the list.
    static void AddForEach(JobFenceList& holder, JobForEachFunc function, void* userData, int iterationCount, const JobFence& dependency, JobFunc completion, int flags);
    // Hands the list to one job that waits for every fence in it; the
    // holder's fence becomes that job's fence.
    static void ScheduleCombine(JobFenceList& holder, int flags);
};
