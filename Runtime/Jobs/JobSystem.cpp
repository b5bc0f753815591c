#include "Runtime/Jobs/JobSystem.h"

#include "Runtime/Jobs/BackgroundJobWorker.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/PlatformDevice.h"

namespace
{
JobQueue* g_JobQueue = nullptr;
BackgroundJobWorker* g_BackgroundJobWorker = nullptr;

const size_t kWorkerTempAllocatorSize = 256 * 1024;
const int kMaxWorkerCount = 128;

// The given dependency when not empty; else nothing when asked, else the
// queue's default dependency.
JobFence ChooseDependency(JobQueue* queue, const JobFence& dependency, int flags)
{
    if (!dependency.IsEmpty())
        return dependency;
    if (flags & kJobFlagNoDefaultDependency)
        return JobFence();
    return queue->GetDefaultDependency();
}

int ModeFromFlags(int flags)
{
    return (flags & kJobFlagImmediate) ? kJobModeImmediate : kJobModeDeferred;
}

// Without a queue the work still gets done: on the calling thread, after
// its dependency, with an error in the log.
bool RunWithoutQueue(const JobFence& dependency)
{
    if (g_JobQueue)
        return false;
    ErrorString("The job system is not running; the job runs on the calling thread");
    JobFence wait = dependency;
    SyncJobFence(wait);
    return true;
}

void PrepareOutputFence(JobFence& fence)
{
    if (!fence.IsEmpty())
        SyncJobFence(fence);
}
} // namespace

void InitializeJobSystem()
{
    if (g_JobQueue)
    {
        ErrorString("The job system is already initialized");
        return;
    }
    CreateJobQueue("Velmo Job System", "Worker Thread", -1);
    g_BackgroundJobWorker = VELMO_NEW(BackgroundJobWorker, kMemThread);
}

JobQueue* CreateJobQueue(const char* threadGroupName, const char* workerName, int workerCount)
{
    if (g_JobQueue)
        return g_JobQueue;
    if (workerCount == -1)
        workerCount = GetProcessorCount() - 1;
    if (workerCount < 0)
        workerCount = 0;
    if (workerCount > kMaxWorkerCount)
        workerCount = kMaxWorkerCount;
    if (workerCount == 0)
        workerCount = 1; // there is always at least one worker thread
    g_JobQueue = new JobQueue(threadGroupName, workerName, workerCount, kWorkerTempAllocatorSize);
    return g_JobQueue;
}

void ShutdownJobSystemThreads()
{
    if (g_JobQueue)
        g_JobQueue->Shutdown(kJobQueueQuitNow);
    if (g_BackgroundJobWorker)
        g_BackgroundJobWorker->Shutdown();
}

void CleanupJobSystem()
{
    VELMO_DELETE(g_BackgroundJobWorker, kMemThread);
    g_BackgroundJobWorker = nullptr;
    delete g_JobQueue;
    g_JobQueue = nullptr;
}

JobQueue* GetJobQueue()
{
    return g_JobQueue;
}

BackgroundJobWorker* GetBackgroundJobWorker()
{
    return g_BackgroundJobWorker;
}

int GetJobWorkerCount()
{
    return g_JobQueue ? g_JobQueue->GetWorkerCount() : 0;
}

bool HelpJobQueueOnce()
{
    return g_JobQueue ? g_JobQueue->HelpOnce() : false;
}

void ClearJobFence(JobFence& fence)
{
    fence = JobFence();
}

void WaitForJobFence(const JobFence& fence)
{
    if (fence.IsEmpty())
        return;
    if (g_JobQueue)
    {
        g_JobQueue->WaitForGroup(fence.group, fence.version);
        return;
    }
    // Without a queue every group is gone with it: nothing to read, nothing
    // to wait for.
    ErrorString("Waiting for a job fence while the job system is not running");
}

void SyncJobFence(JobFence& fence)
{
    if (fence.IsEmpty())
        return;
    WaitForJobFence(fence);
    ClearJobFence(fence);
}

bool IsJobFenceDone(const JobFence& fence)
{
    // Without a queue the groups are gone, and so is their work.
    return fence.IsEmpty() || !g_JobQueue || JobQueue::IsGroupDone(fence.group, fence.version);
}

void ScheduleJob(JobFence& fence, JobFunc function, void* userData, int flags)
{
    ScheduleJobDepends(fence, function, userData, JobFence(), flags);
}

void ScheduleJobDepends(JobFence& fence, JobFunc function, void* userData, const JobFence& dependency, int flags)
{
    PrepareOutputFence(fence);
    if (!function)
    {
        ErrorString("ScheduleJob: no job function");
        return;
    }
    if (RunWithoutQueue(dependency))
    {
        function(userData);
        return;
    }
    JobFence depends = ChooseDependency(g_JobQueue, dependency, flags);
    JobGroup* group = g_JobQueue->AllocateGroup(1, depends.group, depends.version);
    JobEntry* entry = JobQueue::GetFirstEntry(group);
    entry->function = function;
    entry->userData = userData;
    entry->index = 0;
    fence = g_JobQueue->ScheduleGroup(group, ModeFromFlags(flags), (flags & kJobFlagWaiterRuns) == 0);
}

void ScheduleJobForEach(JobFence& fence, JobForEachFunc function, void* userData, int iterationCount, JobFunc completion, int flags)
{
    ScheduleJobForEachDepends(fence, function, userData, iterationCount, JobFence(), completion, flags);
}

void ScheduleJobForEachDepends(JobFence& fence, JobForEachFunc function, void* userData, int iterationCount, const JobFence& dependency, JobFunc completion, int flags)
{
    PrepareOutputFence(fence);
    if (!function || iterationCount < 0 || static_cast<uint32_t>(iterationCount) > kJobEntryIndexMask)
    {
        ErrorString("ScheduleJobForEach: no job function or an iteration count out of range");
        return;
    }
    if (iterationCount == 0)
        return; // an empty group: nothing runs, the fence stays empty
    if (RunWithoutQueue(dependency))
    {
        for (int i = 0; i < iterationCount; ++i)
            function(userData, static_cast<unsigned>(i));
        if (completion)
            completion(userData);
        return;
    }
    JobFence depends = ChooseDependency(g_JobQueue, dependency, flags);
    JobGroup* group = g_JobQueue->AllocateGroup(iterationCount, depends.group, depends.version);
    JobQueue::SetForEachJobs(group, function, userData, completion);
    fence = g_JobQueue->ScheduleGroup(group, ModeFromFlags(flags), (flags & kJobFlagWaiterRuns) == 0);
}

void ScheduleJobsMultiple(JobFence& fence, const JobInfo* jobs, int count, int flags)
{
    ScheduleJobsMultipleDepends(fence, jobs, count, JobFence(), flags);
}

void ScheduleJobsMultipleDepends(JobFence& fence, const JobInfo* jobs, int count, const JobFence& dependency, int flags)
{
    if (count == 0)
        return;
    PrepareOutputFence(fence);
    if (!jobs || count < 0 || static_cast<uint32_t>(count) > kJobEntryIndexMask)
    {
        ErrorString("ScheduleJobsMultiple: no jobs or a job count out of range");
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        if (!jobs[i].function)
        {
            ErrorString("ScheduleJobsMultiple: a job has no function");
            return;
        }
    }
    if (RunWithoutQueue(dependency))
    {
        for (int i = 0; i < count; ++i)
            jobs[i].function(jobs[i].userData);
        return;
    }
    JobFence depends = ChooseDependency(g_JobQueue, dependency, flags);
    JobGroup* group = g_JobQueue->AllocateGroup(count, depends.group, depends.version);
    int i = 0;
    for (JobEntry* entry = JobQueue::GetFirstEntry(group); entry; entry = static_cast<JobEntry*>(entry->next), ++i)
    {
        entry->function = jobs[i].function;
        entry->userData = jobs[i].userData;
        entry->index = kJobEntryMultiple;
    }
    fence = g_JobQueue->ScheduleGroup(group, ModeFromFlags(flags), (flags & kJobFlagWaiterRuns) == 0);
}
