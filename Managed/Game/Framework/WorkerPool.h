#pragma once
// Work items run on a fixed set of named background threads sharing one
// first-in-first-out queue. A null item is the stop marker: the worker that
// takes it ends. The callback runs items outside the lock, on up to the
// thread count of workers at once; what it raises ends its worker (the
// thread's top logs it).
//
// BackgroundWorkQueue: the game's one pool, over jobs that are delegates
// taking nothing; made on the first job with the larger of the processor
// count and 2 threads (whatever count was set before), always with the same
// callback; a job's failure, or an item that is no job, is logged and the
// worker goes on.

#include <cstdint>

#include "Managed/Game/Framework/ListUtility.h"
#include "Platform/Xentra/XentraCorlibCollections.h"
#include "Platform/Xentra/XentraCorlibThreading.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace Game
{
// The callback of a pool: a delegate taking one work item.
class WorkItemCallback : public XentraMulticastDelegate
{
public:
    void Invoke(XentraObject* item);
    static WorkItemCallback* Create(XentraObject* target, const char* methodName);
};

class WorkerPool : public XentraObject
{
public:
    XentraObject* lockObject = nullptr;
    XentraListRef<XentraManagedThread*> threads;
    XentraQueue* queue = nullptr;
    WorkItemCallback* callback = nullptr;

    static const char* const kWorkerNamePattern; // printf format with the index

    static WorkerPool* New(int32_t count, WorkItemCallback* callback);
    void Enqueue(XentraObject* item);
    // Keeps the count when it equals the requested one; otherwise the pool
    // gets the larger of the processor count and 2 workers.
    void Resize(int32_t requested);
    // Stop markers queue behind the pending work; every worker is joined.
    void Stop();
    bool HasThreads() { return threads.Count() > 0; }
    bool HasPendingWork() { return queue->get_Count() > 0; }
    int32_t GetThreadCount() { return threads.Count(); }
    int32_t GetPendingCount() { return queue->get_Count(); }
    void WorkerLoop();

private:
    void StartWorkers(int32_t from, int32_t to);
};

// A job of the background work queue: a delegate taking nothing.
class BackgroundJob : public XentraMulticastDelegate
{
public:
    void Invoke();
};

class BackgroundWorkQueue : public XentraObject
{
public:
    static WorkerPool* pool;
    static int32_t threadCount;
    static int32_t processorCount;
    static WorkItemCallback* workerCallback;

    static void InitStatics() { threadCount = 2; }
    static int32_t GetThreadCount() { return threadCount; }
    // Stored; a pool that exists is resized (WorkerPool::Resize).
    static void SetThreadCount(int32_t count);
    // Queues the job, making the pool on the first.
    static void Enqueue(BackgroundJob* job);
    // Stops the pool (its queued jobs run first) and drops it.
    static void Shutdown();
    // The pool's callback: runs one job and logs what it raises.
    static void RunWorkItem(XentraObject* item);
};

void RegisterWorkerPoolClasses(XentraImage* image);
} // namespace Game
