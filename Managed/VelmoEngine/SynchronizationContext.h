#pragma once
// The synchronization context of the main script thread: a queue of work
// requests that the engine drains from the player loop ("ExecuteTasks"),
// installed by the engine when scripting starts
// ("InitializeSynchronizationContext").

#include <cstdint>

#include "Platform/Xentra/XentraObject.h"
#include "Runtime/Threads/Mutex.h"

class XentraImage;

namespace VelmoEngine
{
// Signalled once a request's callback has run, for a caller that waits.
class ManualResetEvent : public XentraObject
{
public:
    bool Set();
    bool Reset();
    bool get_IsSet();

private:
    Mutex m_Lock;
    bool m_Signalled = false;
};

struct WorkRequest
{
    XentraDelegate* m_WorkCallback; // takes one object: m_WorkState
    XentraObject* m_WorkState;
    ManualResetEvent* m_WaitHandle; // or null

    // Runs the callback with the state; then signals the wait handle. A
    // raised exception leaves the handle unsignalled.
    void Invoke();

    // Its references have no native form: converting either way raises the
    // marshalling error, and cleaning a native copy up does nothing.
    static void MarshalToNative(WorkRequest* managed, void* native);
    static WorkRequest MarshalFromNative(void* native);
    static void CleanUpNative(void*) {}
};

class VelmoSynchronizationContext : public XentraObject
{
public:
    enum { kInitialCapacity = 20 };

    // First-in first-out queue of WorkRequest values kept in a managed
    // array used as a ring; guarded by m_QueueLock, held for a whole drain.
    XentraArray* m_WorkQueue = nullptr;
    int32_t m_QueueHead = 0;
    int32_t m_QueueCount = 0;
    int32_t m_MainThreadId = 0;

    void Ctor();
    // Runs every queued request in order, also those queued meanwhile; a
    // raising callback leaves the requests behind it queued.
    void RunQueuedWork();
    // Adds a request at the back (used by native owners of the queue).
    // False, with an error, when the queue cannot grow: the request is not
    // queued and the requests already queued stay as they were.
    bool Enqueue(const WorkRequest& request);
    int32_t GetQueuedCount() const { return m_QueueCount; }

    // The context of the calling thread, or null.
    static XentraObject* GetCurrent();
    // Null unsets it. Raises System.OutOfMemoryException when the handle
    // that holds the context cannot be had; the thread keeps its context.
    static void SetCurrent(XentraObject* context);

    static void InitializeSynchronizationContext();
    static void ExecuteTasks();

private:
    Mutex m_QueueLock;
};

// The managed id of the calling thread.
int32_t CurrentManagedThreadId();

void RegisterSynchronizationContextClasses(XentraImage* image);
} // namespace VelmoEngine
