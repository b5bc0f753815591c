#include "Runtime/Jobs/BackgroundJobWorker.h"

#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/PlatformDevice.h"

namespace
{
// 16 workers, or as many as the processors the process may run on when
// fewer: a process pinned to a few processors gets no more threads than it
// can run.
const int kMaxBackgroundWorkerCount = 16;

int BackgroundWorkerCount()
{
    const int processors = GetProcessorCount();
    return processors < kMaxBackgroundWorkerCount ? processors : kMaxBackgroundWorkerCount;
}
const size_t kBackgroundTempAllocatorSize = 32 * 1024;
} // namespace

BackgroundJobWorker::BackgroundJobWorker() : m_Queue(nullptr), m_Callbacks(nullptr), m_FreeNodes(nullptr), m_Label(kMemThread)
{
    m_Queue = VELMO_NEW(JobQueue, kMemJobScheduler, "BackgroundWorker", "BackgroundWorker", BackgroundWorkerCount(), kBackgroundTempAllocatorSize);
    for (int i = 0; i < m_Queue->GetWorkerCount(); ++i)
        m_Queue->GetWorker(i).SetPriority(kLowPriority);
    m_Callbacks = LockFreeQueue::Create(m_Label);
    m_FreeNodes = LockFreeStack::Create();
}

BackgroundJobWorker::~BackgroundJobWorker()
{
    Shutdown();
    VELMO_DELETE(m_Queue, kMemJobScheduler);
    m_Queue = nullptr;

    // Callbacks still queued are dropped without running. Every node handed
    // out by the queue carries the record of the entry it delivered; the
    // queue's remaining dummy only repeats one of those, so it is freed
    // without its record.
    while (LockFreeQueueNode* node = m_Callbacks->Dequeue())
        m_FreeNodes->Push(node);
    for (LockFreeNode* node = m_FreeNodes->PopAll(); node;)
    {
        LockFreeQueueNode* callbackNode = static_cast<LockFreeQueueNode*>(node);
        node = node->next;
        VELMO_FREE(m_Label, callbackNode->payload[0]);
        VELMO_FREE(m_Label, callbackNode);
    }
    LockFreeQueue::Destroy(m_Callbacks, m_Label);
    LockFreeStack::Destroy(m_FreeNodes);
}

JobFence BackgroundJobWorker::ScheduleJob(JobFunc function, void* userData, const JobFence& dependency)
{
    if (!function)
    {
        ErrorString("BackgroundJobWorker::ScheduleJob: no job function");
        return JobFence();
    }
    JobFence depends = dependency.IsEmpty() ? m_Queue->GetDefaultDependency() : dependency;
    JobGroup* group = m_Queue->AllocateGroup(1, depends.group, depends.version);
    JobEntry* entry = JobQueue::GetFirstEntry(group);
    entry->function = function;
    entry->userData = userData;
    entry->index = 0;
    return m_Queue->ScheduleGroup(group, kJobModeDeferred);
}

void BackgroundJobWorker::QueueMainThreadCallback(JobFunc function, void* userData)
{
    if (!function)
    {
        ErrorString("BackgroundJobWorker::QueueMainThreadCallback: no callback function");
        return;
    }
    LockFreeQueueNode* node = static_cast<LockFreeQueueNode*>(m_FreeNodes->Pop());
    if (!node)
    {
        node = static_cast<LockFreeQueueNode*>(VELMO_MALLOC_ALIGNED(m_Label, sizeof(LockFreeQueueNode), 16));
        node->payload[0] = VELMO_MALLOC(m_Label, sizeof(CallbackRecord));
        node->payload[1] = nullptr;
        node->payload[2] = nullptr;
    }
    CallbackRecord* record = static_cast<CallbackRecord*>(node->payload[0]);
    record->function = function;
    record->userData = userData;
    m_Callbacks->Enqueue(node);
}

void BackgroundJobWorker::RunMainThreadCallbacks()
{
    while (LockFreeQueueNode* node = m_Callbacks->Dequeue())
    {
        CallbackRecord* record = static_cast<CallbackRecord*>(node->payload[0]);
        record->function(record->userData);
        m_FreeNodes->Push(node);
    }
}

void BackgroundJobWorker::Shutdown()
{
    if (m_Queue)
        m_Queue->Shutdown(kJobQueueQuitWhenDone);
}
