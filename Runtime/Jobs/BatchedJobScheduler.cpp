/*
 * Builds job groups, chains them through their holders from m_FirstGroup to m_LastGroup, and gives
 * the queue the whole chain in one call. Both schedule methods sync a fence that is still in use,
 * take a group from Allocate, fill its entries and pass it to Add, which writes the fence and
 * kicks at the threshold. Nothing here locks, so one thread at a time may use the object.
 */
#include "Runtime/Jobs/BatchedJobScheduler.h"

#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"

BatchedJobScheduler::BatchedJobScheduler(int flags, int kickThreshold)
    : m_Queue(GetJobQueue()), m_FirstGroup(nullptr), m_LastGroup(nullptr), m_DefaultDependency(nullptr),
      m_DefaultDependencyVersion(0), m_KickThreshold(kickThreshold), m_PendingJobs(0), m_WakeWorkers((flags & kJobFlagWaiterRuns) == 0)
{
    // With 8 workers the threshold becomes 8; with none it becomes 1, so every added group is
    // kicked at once.
    if (m_KickThreshold == -2)
    {
        int workers = GetJobWorkerCount();
        m_KickThreshold = workers < 1 ? 1 : workers;
    }
    if (m_Queue && !(flags & kJobFlagNoDefaultDependency))
    {
        JobFence fence = m_Queue->GetDefaultDependency();
        m_DefaultDependency = fence.group;
        m_DefaultDependencyVersion = fence.version;
    }
}

BatchedJobScheduler::~BatchedJobScheduler()
{
    KickJobs();
}

JobGroup* BatchedJobScheduler::Allocate(int jobCount, const JobFence& dependency)
{
    if (dependency.IsEmpty())
        return m_Queue->AllocateGroup(jobCount, m_DefaultDependency, m_DefaultDependencyVersion);
    return m_Queue->AllocateGroup(jobCount, dependency.group, dependency.version);
}

void BatchedJobScheduler::Add(JobFence& fence, JobGroup* group, int jobCount)
{
    // Referenced by the batch (and then by the deferred queue) until a
    // worker takes it from there. No other thread sees the group before the
    // fence is handed out, so plain stores do.
    group->count.store(group->count.load(std::memory_order_relaxed) | kJobGroupQueuedMark, std::memory_order_relaxed);
    group->mode = kJobModeDeferred;
    // ScheduleGroupChain stops at the last group, not at a null link, so the last holder's link is
    // left as it is.
    if (m_LastGroup)
        SetNodeNext(m_LastGroup->holder, group->holder);
    else
        m_FirstGroup = group;
    m_LastGroup = group;

    fence.group = group;
    // A group's tag goes from t to t + 1 when it starts and to t + 2 when it finishes: at tag 6
    // the fence gets version 8, and tags 6 and 7 mean not done. This must be read before KickJobs,
    // after which a worker may move the tag on.
    fence.version = static_cast<uint32_t>(group->state.LoadTag() + 2);
    m_PendingJobs += jobCount;
    if (m_KickThreshold > 0 && m_PendingJobs >= m_KickThreshold)
        KickJobs();
}

void BatchedJobScheduler::ScheduleJob(JobFence& fence, JobFunc function, void* userData, const JobFence& dependency)
{
    if (!fence.IsEmpty())
        SyncJobFence(fence);
    if (!function)
    {
        ErrorString("BatchedJobScheduler::ScheduleJob: no job function");
        return;
    }
    if (!m_Queue)
    {
        ::ScheduleJobDepends(fence, function, userData, dependency);
        return;
    }
    JobGroup* group = Allocate(1, dependency);
    JobEntry* entry = JobQueue::GetFirstEntry(group);
    entry->function = function;
    entry->userData = userData;
    entry->index = 0;
    Add(fence, group, 1);
}

void BatchedJobScheduler::ScheduleJobForEach(JobFence& fence, JobForEachFunc function, void* userData, int iterationCount, JobFunc completion, const JobFence& dependency)
{
    if (!fence.IsEmpty())
        SyncJobFence(fence);
    // An entry's index shares its word with the kJobEntryMultiple and kJobEntryHasIndex bits, so
    // it has to fit the mask.
    if (!function || iterationCount < 0 || static_cast<uint32_t>(iterationCount) > kJobEntryIndexMask)
    {
        ErrorString("BatchedJobScheduler::ScheduleJobForEach: no job function or an iteration count out of range");
        return;
    }
    // Zero iterations make no group, so the completion does not run either.
    if (iterationCount == 0)
        return;
    if (!m_Queue)
    {
        ::ScheduleJobForEachDepends(fence, function, userData, iterationCount, dependency, completion);
        return;
    }
    JobGroup* group = Allocate(iterationCount, dependency);
    JobQueue::SetForEachJobs(group, function, userData, completion);
    Add(fence, group, iterationCount);
}

void BatchedJobScheduler::KickJobs()
{
    // Also taken when there is no queue, since such jobs never join the chain.
    if (!m_FirstGroup)
        return;
    m_Queue->ScheduleGroupChain(m_FirstGroup, m_LastGroup, m_WakeWorkers);
    m_FirstGroup = nullptr;
    m_LastGroup = nullptr;
    m_PendingJobs = 0;
}
