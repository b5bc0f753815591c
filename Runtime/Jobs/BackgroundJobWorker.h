#pragma once
// A second, smaller job queue for long tasks at the lowest priority, and a
// way back: callbacks queued from any thread run on the main thread when the
// player loop calls RunMainThreadCallbacks once per frame.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/JobTypes.h"

class JobQueue;
struct LockFreeQueue;
struct LockFreeStack;

class BackgroundJobWorker
{
public:
    BackgroundJobWorker();
    ~BackgroundJobWorker();
    BackgroundJobWorker(const BackgroundJobWorker&) = delete;
    BackgroundJobWorker& operator=(const BackgroundJobWorker&) = delete;

    // One job on the background queue (deferred), after the dependency.
    JobFence ScheduleJob(JobFunc function, void* userData, const JobFence& dependency = JobFence());

    // Any thread: function(userData) will run on the main thread.
    void QueueMainThreadCallback(JobFunc function, void* userData);
    // Main thread: runs every queued callback.
    void RunMainThreadCallbacks();

    // Stops the workers once the queued work is done.
    void Shutdown();

    JobQueue* GetQueue() { return m_Queue; }

private:
    struct CallbackRecord
    {
        JobFunc function;
        void* userData;
    };

    JobQueue* m_Queue;
    LockFreeQueue* m_Callbacks;
    LockFreeStack* m_FreeNodes;
    MemLabelId m_Label;
};
