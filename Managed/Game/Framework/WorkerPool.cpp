/*
 * Runs work items on background threads and builds the game's single job queue on top.
 * BackgroundWorkQueue::Enqueue makes the pool when there is none and passes the job to
 * WorkerPool::Enqueue, which queues it and wakes a worker; WorkerLoop takes it out and calls the
 * callback, which leads to RunWorkItem and the job's own Invoke. The queue is shared by callers
 * and workers and is changed only while lockObject is held. Stop ends the workers through the same
 * queue, so shutting down follows the order of the work.
 */
#include "Managed/Game/Framework/WorkerPool.h"

#include <algorithm>
#include <cstdio>

#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
const char* const WorkerPool::kWorkerNamePattern = "Velmo worker %d";
// Null means no pool is running. Shutdown sets it back to null, so a later Enqueue builds a new
// pool.
WorkerPool* BackgroundWorkQueue::pool = nullptr;
int32_t BackgroundWorkQueue::threadCount = 2;
int32_t BackgroundWorkQueue::processorCount = 0;
// Kept across Shutdown, so a second pool reuses the delegate of the first.
WorkItemCallback* BackgroundWorkQueue::workerCallback = nullptr;

namespace
{
// One processor gives 2 workers, eight give 8.
int32_t PoolSize() { return std::max(VelmoEngine::SystemInfo::get_processorCount(), 2); }

// RunWorkItem is static, so the delegate has no target. The method is found by name and argument
// count, which have to match its entry in RegisterWorkerPoolClasses.
WorkItemCallback* NewWorkerCallback()
{
    const XentraMethod* run = XentraClassBinding<BackgroundWorkQueue>::klass->FindMethod("RunWorkItem", 1);
    auto* callback = static_cast<WorkItemCallback*>(xentra_delegate_new(XentraClassBinding<WorkItemCallback>::klass, nullptr, run));
    if (!callback)
        xentra_raise_out_of_memory();
    return callback;
}
} // namespace

void WorkItemCallback::Invoke(XentraObject* item)
{
    void* args[1] = {item};
    InvokeDelegateOrRaise(this, args);
}

WorkItemCallback* WorkItemCallback::Create(XentraObject* target, const char* methodName)
{
    return static_cast<WorkItemCallback*>(NewDelegate(XentraClassBinding<WorkItemCallback>::klass, target, methodName, 1));
}

WorkerPool* WorkerPool::New(int32_t count, WorkItemCallback* callback)
{
    WorkerPool* p = xentra_new<WorkerPool>();
    if (!p)
        xentra_raise_out_of_memory();
    // The lock, queue, callback and list have to be in place before StartWorkers, because a
    // started thread may enter WorkerLoop at once.
    p->lockObject = xentra_object_new(xentra_core_classes().object);
    p->queue = XentraQueue::New();
    p->callback = callback;
    // A negative count asks for an empty list, and the loop in StartWorkers then starts nothing.
    p->threads = NewList<XentraManagedThread*>(count > 0 ? count : 0);
    p->StartWorkers(0, count);
    return p;
}

// Starts workers numbered from up to, but not including, to, so growing from 4 to 8 adds numbers 4
// to 7. WorkerLoop is bound by name and therefore has to stay registered although it is private.
void WorkerPool::StartWorkers(int32_t from, int32_t to)
{
    for (int32_t i = from; i < to; ++i)
    {
        XentraManagedThread* t =
            XentraManagedThread::New(NewDelegate(XentraClassBinding<XentraThreadStart>::klass, this, "WorkerLoop", 0));
        t->set_IsBackground(true);
        char name[64];
        snprintf(name, sizeof(name), kWorkerNamePattern, i);
        t->set_Name(xentra_string_new(name));
        ListAdd(threads, t);
        t->Start();
    }
}

// Pulse needs the lock held. One item wakes at most one waiting worker; a busy worker finds the
// item when it next checks the count.
void WorkerPool::Enqueue(XentraObject* item)
{
    XentraMonitorScope hold(lockObject);
    queue->Enqueue(item);
    XentraMonitor::Pulse(lockObject);
}

void WorkerPool::WorkerLoop()
{
    for (;;)
    {
        XentraObject* item = nullptr;
        {
            XentraMonitorScope hold(lockObject);
            // Wait gives up the lock while sleeping. The count is tested again after waking
            // because another worker may have taken the item first.
            while (queue->get_Count() == 0)
                XentraMonitor::Wait(lockObject);
            item = queue->Dequeue();
        }
        // Tested after the lock is released, like the callback below, so a long job doesn't hold
        // up Enqueue or the other workers.
        if (!item)
            return;
        callback->Invoke(item);
    }
}

// Each worker consumes exactly one marker, so as many markers as threads end them all. They are
// all queued before the first Join, since any worker may take any marker. Call it from outside the
// pool: a worker joining itself would wait forever. The list keeps the ended threads; Resize
// replaces it afterwards and Shutdown drops the whole pool.
void WorkerPool::Stop()
{
    for (int32_t i = 0; i < threads.Count(); ++i)
        Enqueue(nullptr);
    for (int32_t i = 0; i < threads.Count(); ++i)
        threads.At(i)->Join();
}

// The requested number only decides whether anything happens; PoolSize sets the new size. With 4
// workers and 8 processors, a request for 6 starts four more. With 8 workers there, a request for
// 4 finishes the queued work, ends all eight and starts eight new ones.
void WorkerPool::Resize(int32_t requested)
{
    if (requested == threads.Count())
        return;
    const int32_t target = PoolSize();
    if (threads.Count() < target)
    {
        StartWorkers(threads.Count(), target);
        return;
    }
    Stop();
    threads = NewList<XentraManagedThread*>(target);
    StartWorkers(0, target);
}

void BackgroundJob::Invoke() { InvokeDelegateOrRaise(this, nullptr); }

// GetThreadCount returns this stored number, not the pool's own count: after a request for 6 on
// eight processors it reads 6 while the pool runs 8.
void BackgroundWorkQueue::SetThreadCount(int32_t count)
{
    threadCount = count;
    if (pool)
        pool->Resize(count);
}

void BackgroundWorkQueue::Enqueue(BackgroundJob* job)
{
    // A null item is the pool's stop marker: queued, it would end a worker.
    if (!job)
        RaiseNullReference();
    if (!pool)
    {
        processorCount = VelmoEngine::SystemInfo::get_processorCount();
        threadCount = std::max(processorCount, 2);
        if (!workerCallback)
            workerCallback = NewWorkerCallback();
        pool = WorkerPool::New(threadCount, workerCallback);
    }
    pool->Enqueue(job);
}

// Blocks until the queued jobs have run and the workers have ended. Without a pool it returns at
// once, so a repeated call does nothing.
void BackgroundWorkQueue::Shutdown()
{
    if (!pool)
        return;
    pool->Stop();
    pool = nullptr;
}

void BackgroundWorkQueue::RunWorkItem(XentraObject* item)
{
    // WorkerLoop has no catch of its own, so an exception leaving this method would end the
    // worker. The cast sits inside the guarded part, so a wrong item is logged too.
    XentraException* failed = CatchManaged([&] {
        BackgroundJob* job = VelmoEngine::Generic::CastTo<BackgroundJob>(item);
        if (!job)
            RaiseNullReference();
        job->Invoke();
    });
    // Logged rather than dropped: the caller reads no result back from a
    // job, so a silent failure would leave no trace anywhere.
    if (failed)
        VelmoEngine::Debug::LogError(("BackgroundWorkQueue: a work item raised " + ExceptionText(failed)).c_str());
}

// The delegates look up WorkerLoop and RunWorkItem by the names given here, so a changed string
// breaks thread start or the worker callback. The delegate types come first because the later
// classes hold them in fields.
void RegisterWorkerPoolClasses(XentraImage* image)
{
    const uint32_t sealed = kXentraTypeAttrPublic | kXentraTypeAttrSealed;
    XentraClassBuilder<WorkItemCallback, XentraMulticastDelegate>(image, "", "WorkItemCallback", sealed)
        .Method("Invoke", &WorkItemCallback::Invoke, kXentraMethodPublic | kXentraMethodVirtual);
    XentraClassBuilder<BackgroundJob, XentraMulticastDelegate>(image, "", "BackgroundJob", sealed)
        .Method("Invoke", &BackgroundJob::Invoke, kXentraMethodPublic | kXentraMethodVirtual);
    XentraClassBuilder<WorkerPool, XentraObject>(image, "", "WorkerPool")
        .Field("lockObject", &WorkerPool::lockObject, kXentraFieldPrivate)
        .Field("threads", &WorkerPool::threads, kXentraFieldPrivate)
        .Field("queue", &WorkerPool::queue, kXentraFieldPrivate)
        .Field("callback", &WorkerPool::callback, kXentraFieldPrivate)
        .Method("Enqueue", &WorkerPool::Enqueue)
        .Method("Resize", &WorkerPool::Resize)
        .Method("Stop", &WorkerPool::Stop)
        .Method("HasThreads", &WorkerPool::HasThreads)
        .Method("HasPendingWork", &WorkerPool::HasPendingWork)
        .Method("GetThreadCount", &WorkerPool::GetThreadCount)
        .Method("GetPendingCount", &WorkerPool::GetPendingCount)
        .Method("WorkerLoop", &WorkerPool::WorkerLoop, kXentraMethodPrivate);
    const uint16_t statics = kXentraMethodPublic | kXentraMethodStatic;
    XentraClassBuilder<BackgroundWorkQueue, XentraObject>(image, "", "BackgroundWorkQueue")
        .StaticField("pool", &BackgroundWorkQueue::pool, kXentraFieldPrivate)
        .StaticField("threadCount", &BackgroundWorkQueue::threadCount, kXentraFieldPrivate)
        .StaticField("processorCount", &BackgroundWorkQueue::processorCount, kXentraFieldPrivate)
        .StaticField("workerCallback", &BackgroundWorkQueue::workerCallback, kXentraFieldPrivate)
        .Method("InitStatics", &BackgroundWorkQueue::InitStatics, statics)
        .Method("GetThreadCount", &BackgroundWorkQueue::GetThreadCount, statics)
        .Method("SetThreadCount", &BackgroundWorkQueue::SetThreadCount, statics)
        .Method("Enqueue", &BackgroundWorkQueue::Enqueue, statics)
        .Method("Shutdown", &BackgroundWorkQueue::Shutdown, statics)
        .Method("RunWorkItem", &BackgroundWorkQueue::RunWorkItem, kXentraMethodPrivate | kXentraMethodStatic);
}
} // namespace Game
