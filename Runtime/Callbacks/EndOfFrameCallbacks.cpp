/*
 * Defers callbacks through two lock-free queues, one of them current at a time.
 * EnqueueEndOfFrameCallback wraps a callback in a node and puts it on the current queue, or on the
 * other one with later. RunEndOfFrameCallbacks drains the current queue and then swaps the two.
 * Both queues and the index sit in one record behind s_Queues; while that pointer is null, queuing
 * fails and running does nothing.
 */
#include "Runtime/Callbacks/EndOfFrameCallbacks.h"

#include <atomic>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/AtomicQueue.h"

namespace
{
struct EndOfFrameQueues
{
    std::atomic<int> current;
    LockFreeQueue* queues[2];
};

std::atomic<EndOfFrameQueues*> s_Queues{nullptr};

void DrainQueue(LockFreeQueue* queue)
{
    // A callback queued for this queue while it drains may run in this drain.
    while (LockFreeQueueNode* node = queue->Dequeue())
    {
        EndOfFrameCallback* callback = static_cast<EndOfFrameCallback*>(node->payload[0]);
        VELMO_FREE(kMemThread, node);
        if (callback != nullptr)
            callback->Invoke();
    }
}

void InitializeEndOfFrameCallbacks(void*)
{
    if (s_Queues.load() != nullptr)
        return;
    EndOfFrameQueues* queues = VELMO_NEW(EndOfFrameQueues, kMemDefault);
    if (queues == nullptr)
        return;
    queues->current.store(0);
    queues->queues[0] = LockFreeQueue::Create(kMemThread);
    queues->queues[1] = LockFreeQueue::Create(kMemThread);
    // Published last, so a thread that loads a non-null pointer also sees the index and both queue
    // pointers.
    s_Queues.store(queues);
}

void CleanupEndOfFrameCallbacks(void*)
{
    EndOfFrameQueues* queues = s_Queues.load();
    if (queues == nullptr)
        return;
    // Every pending callback runs, whichever queue holds it.
    RunEndOfFrameCallbacks();
    // One run drains one queue and flips the index, so a second is needed: from index 1, queue 1
    // drains first, then queue 0.
    RunEndOfFrameCallbacks();
    s_Queues.store(nullptr);
    LockFreeQueue::Destroy(queues->queues[0], kMemThread);
    LockFreeQueue::Destroy(queues->queues[1], kMemThread);
    VELMO_DELETE(queues, kMemDefault);
}

RegisterRuntimeInitializeAndCleanup s_EndOfFrameRegistration(&InitializeEndOfFrameCallbacks, &CleanupEndOfFrameCallbacks);
} // namespace

bool EnqueueEndOfFrameCallback(EndOfFrameCallback* callback, bool later)
{
    EndOfFrameQueues* queues = s_Queues.load(std::memory_order_acquire);
    if (queues == nullptr)
    {
        ErrorString("EnqueueEndOfFrameCallback: the end-of-frame queues do not exist (runtime not initialised)");
        return false;
    }
    LockFreeQueueNode* node = static_cast<LockFreeQueueNode*>(VELMO_MALLOC_NULL(kMemThread, sizeof(LockFreeQueueNode)));
    if (node == nullptr)
    {
        ErrorString("EnqueueEndOfFrameCallback: out of memory for a queue node");
        return false;
    }
    node->next = nullptr;
    node->payload[0] = callback;
    node->payload[1] = nullptr;
    node->payload[2] = nullptr;
    int index = queues->current.load(std::memory_order_acquire);
    // Flips between the two queues: 0 becomes 1 and 1 becomes 0.
    if (later)
        index ^= 1;
    queues->queues[index]->Enqueue(node);
    return true;
}

void RunEndOfFrameCallbacks()
{
    EndOfFrameQueues* queues = s_Queues.load(std::memory_order_acquire);
    if (queues == nullptr)
        return;
    int index = queues->current.load(std::memory_order_acquire);
    DrainQueue(queues->queues[index]);
    // The flip waits for the drain to end, so a callback that queues with later while draining
    // lands in the other queue and runs next time.
    queues->current.store(index ^ 1, std::memory_order_release);
}
