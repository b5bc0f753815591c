/*
 * Gathers the fences of several for-each schedules in one allocated block and replaces them with a
 * single fence. Create comes first, AddForEach appends, and ScheduleCombine passes the block to
 * CombineFencesJob, which waits for the fences and frees it. Until that hand-over the holder owns
 * the block.
 */
#include "Runtime/Jobs/JobFenceList.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
void WaitForListFences(JobFenceListBlock* list)
{
    JobFence* fences = list->Fences();
    for (int i = 0; i < list->count; ++i)
        WaitForJobFence(fences[i]);
}

// The combining job: waits for every fence, then frees the list.
void CombineFencesJob(void* userData)
{
    JobFenceListBlock* list = static_cast<JobFenceListBlock*>(userData);
    WaitForListFences(list);
    VELMO_FREE(kMemTempJobAlloc, list);
}
} // namespace

void JobFenceList::Create(JobFenceList& holder, int capacity)
{
    SyncJobFence(holder.fence);
    if (holder.list)
    {
        // A list that was never combined: its work must still be done
        // before the list goes.
        WaitForListFences(holder.list);
        VELMO_FREE(kMemTempJobAlloc, holder.list);
        holder.list = nullptr;
    }
    if (capacity < 0)
    {
        ErrorString("JobFenceList::Create: negative capacity");
        capacity = 0;
    }
    // The extra zeroed fence gives ScheduleCombine a first element to read even when the capacity
    // is 0 or nothing was added.
    size_t size = sizeof(JobFenceListBlock) + sizeof(JobFence) * (static_cast<size_t>(capacity) + 1);
    JobFenceListBlock* list = static_cast<JobFenceListBlock*>(VELMO_MALLOC(kMemTempJobAlloc, size));
    std::memset(static_cast<void*>(list), 0, size);
    list->capacity = capacity;
    holder.list = list;
}

void JobFenceList::AddForEach(JobFenceList& holder, JobForEachFunc function, void* userData, int iterationCount, const JobFence& dependency, JobFunc completion, int flags)
{
    JobFence added;
    ScheduleJobForEachDepends(added, function, userData, iterationCount, dependency, completion, flags);
    if (!holder.list)
    {
        // Nowhere to keep the fence: the work is waited for here.
        ErrorString("JobFenceList::AddForEach: the list was not created");
        SyncJobFence(added);
        return;
    }
    JobFenceListBlock* list = holder.list;
    if (list->count >= list->capacity)
    {
        // The work is already scheduled but its fence will not be in the list, so the combined
        // fence could not cover it; it is finished here instead.
        ErrorString("JobFenceList::AddForEach: the list is full; waiting for the work here");
        SyncJobFence(added);
        return;
    }
    list->Fences()[list->count++] = added;
}

void JobFenceList::ScheduleCombine(JobFenceList& holder, int flags)
{
    JobFenceListBlock* list = holder.list;
    if (!list)
        return;
    // The holder lets go before scheduling because the job frees the block, perhaps before
    // ScheduleJobDepends returns. Nothing may touch the list after that call, and the first fence
    // is copied out for the same reason.
    holder.list = nullptr;
    list->scheduled = 1;
    // The first fence is the job's dependency; the others are waited for inside the job.
    JobFence first = list->Fences()[0];
    ScheduleJobDepends(holder.fence, CombineFencesJob, list, first, flags);
}
