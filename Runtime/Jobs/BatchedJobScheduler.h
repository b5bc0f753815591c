#pragma once
// Collects groups on one thread and hands them to the job queue together:
// one enqueue and one wake-up for the whole batch. A stack object; the
// destructor kicks what is still pending.

#include <cstdint>

#include "Runtime/Jobs/JobTypes.h"

class JobQueue;

class BatchedJobScheduler
{
public:
    // kickThreshold: kick once this many jobs are pending; -2 = the worker
    // count (at least 1), -1 = only on KickJobs and destruction. Flags:
    // kJobFlagNoDefaultDependency, kJobFlagWaiterRuns (kicks wake no
    // sleeping worker).
    explicit BatchedJobScheduler(int flags = kJobFlagNone, int kickThreshold = -2);
    ~BatchedJobScheduler();
    BatchedJobScheduler(const BatchedJobScheduler&) = delete;
    BatchedJobScheduler& operator=(const BatchedJobScheduler&) = delete;

    void ScheduleJob(JobFence& fence, JobFunc function, void* userData, const JobFence& dependency = JobFence());
    void ScheduleJobForEach(JobFence& fence, JobForEachFunc function, void* userData, int iterationCount, JobFunc completion = nullptr, const JobFence& dependency = JobFence());

    void KickJobs();

private:
    void Add(JobFence& fence, JobGroup* group, int jobCount);
    JobGroup* Allocate(int jobCount, const JobFence& dependency);

    JobQueue* m_Queue;
    JobGroup* m_FirstGroup;
    JobGroup* m_LastGroup;
    JobGroup* m_DefaultDependency;
    uint32_t m_DefaultDependencyVersion;
    int m_KickThreshold;
    int m_PendingJobs;
    bool m_WakeWorkers;
};
