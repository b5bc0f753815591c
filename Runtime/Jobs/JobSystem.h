#pragma once
// The engine's job system: one process-wide job queue with a worker per
// processor (minus the main thread) and the background worker for long
// low-priority tasks. Jobs are scheduled from the main thread and from jobs;
// every scheduling call returns a fence in its first argument, which the
// caller waits on before using the results.

#include "Runtime/Jobs/JobTypes.h"

class JobQueue;
class BackgroundJobWorker;

// Start-up: the main queue ("Velmo Job System", workers "Worker Thread") and
// the background worker.
void InitializeJobSystem();
// Creates the main queue (when none exists yet) and answers it. A worker
// count of -1 means the processor count minus 1; the count is clamped to
// 0..128 and 0 becomes 1.
JobQueue* CreateJobQueue(const char* threadGroupName, const char* workerName, int workerCount);
// Stops the workers: the main queue at once, the background queue after its
// remaining work.
void ShutdownJobSystemThreads();
// Destroys the background worker and the main queue.
void CleanupJobSystem();

JobQueue* GetJobQueue();
BackgroundJobWorker* GetBackgroundJobWorker();
int GetJobWorkerCount();
// Runs one queued job on the calling thread; false when there was none.
bool HelpJobQueueOnce();

void ClearJobFence(JobFence& fence);
// Waits until the fence is done (running queued jobs meanwhile), then
// empties it.
void SyncJobFence(JobFence& fence);
void WaitForJobFence(const JobFence& fence);
bool IsJobFenceDone(const JobFence& fence);

// Each first syncs the output fence when it is not empty. Flags are
// JobScheduleFlags. The dependency, when not empty, must be done before the
// jobs start.
void ScheduleJob(JobFence& fence, JobFunc function, void* userData, int flags = kJobFlagNone);
void ScheduleJobDepends(JobFence& fence, JobFunc function, void* userData, const JobFence& dependency, int flags = kJobFlagNone);
// Iteration i calls function(userData, i); completion (when given) runs once
// with userData after every iteration and before the fence is done.
void ScheduleJobForEach(JobFence& fence, JobForEachFunc function, void* userData, int iterationCount, JobFunc completion = nullptr, int flags = kJobFlagNone);
void ScheduleJobForEachDepends(JobFence& fence, JobForEachFunc function, void* userData, int iterationCount, const JobFence& dependency, JobFunc completion = nullptr, int flags = kJobFlagNone);
// One group of count independent jobs; count 0 leaves the fence as it was.
void ScheduleJobsMultiple(JobFence& fence, const JobInfo* jobs, int count, int flags = kJobFlagNone);
void ScheduleJobsMultipleDepends(JobFence& fence, const JobInfo* jobs, int count, const JobFence& dependency, int flags = kJobFlagNone);
