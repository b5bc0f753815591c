/*
 * Runs work queued for a thread in the order it arrived. Each thread holds its current context in
 * a thread-local handle; InitializeSynchronizationContext installs one where none is set, and
 * ExecuteTasks drains the calling thread's context. Requests sit in a ring described by a head and
 * a count, both changed under the queue lock, and each request signals its optional event after
 * its callback returns.
 */
#include "Managed/VelmoEngine/SynchronizationContext.h"

#include <atomic>

#include "Managed/VelmoEngine/NativeForms.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Logging/LogAssert.h"

namespace VelmoEngine
{
namespace
{
// The thread's current context, held through a strong handle because
// thread-local storage is not scanned by the collector.
thread_local XentraGCHandle t_CurrentContext = kXentraNoHandle;
// Zero means that the thread has no id yet, which is why the counter starts at 1.
thread_local int32_t t_ManagedThreadId = 0;
std::atomic<int32_t> s_NextManagedThreadId{1};
}

// Ids follow the order in which threads first ask, not the order in which they start: the first
// thread to ask gets 1, the next 2. Just the shared counter needs to be atomic, as each thread
// reads and writes its own slot.
int32_t CurrentManagedThreadId()
{
    if (t_ManagedThreadId == 0)
        t_ManagedThreadId = s_NextManagedThreadId.fetch_add(1);
    return t_ManagedThreadId;
}

// The event stays signalled until Reset, however often get_IsSet reads it.
bool ManualResetEvent::Set()
{
    Mutex::AutoLock lock(m_Lock);
    m_Signalled = true;
    return true;
}

bool ManualResetEvent::Reset()
{
    Mutex::AutoLock lock(m_Lock);
    m_Signalled = false;
    return true;
}

bool ManualResetEvent::get_IsSet()
{
    Mutex::AutoLock lock(m_Lock);
    return m_Signalled;
}

void WorkRequest::Invoke()
{
    void* args[1] = {m_WorkState};
    XentraException* exception = nullptr;
    if (m_WorkCallback)
        xentra_delegate_invoke(m_WorkCallback, args, &exception);
    // The exception is collected first and raised here, past the delegate call. A request without
    // a callback skips to the signal, so its waiter is still released.
    if (exception)
        xentra_raise_exception(exception);
    if (m_WaitHandle)
        m_WaitHandle->Set();
}

void WorkRequest::MarshalToNative(WorkRequest*, void*) { RaiseNoNativeForm("m_WaitHandle", "WorkRequest"); }
WorkRequest WorkRequest::MarshalFromNative(void*) { RaiseNoNativeForm("m_WaitHandle", "WorkRequest"); }

void VelmoSynchronizationContext::Ctor()
{
    m_WorkQueue = xentra_array_new(XentraClassBinding<WorkRequest>::klass, kInitialCapacity);
    if (!m_WorkQueue)
        xentra_raise_out_of_memory();
    m_QueueHead = 0;
    m_QueueCount = 0;
    // The thread that constructs the context is the one recorded, so construction belongs on the
    // main script thread.
    m_MainThreadId = CurrentManagedThreadId();
}

bool VelmoSynchronizationContext::Enqueue(const WorkRequest& request)
{
    Mutex::AutoLock lock(m_QueueLock);
    uint32_t capacity = m_WorkQueue ? m_WorkQueue->GetLength() : 0;
    // Fullness is judged by the count, so every slot of the ring can be used. A missing array
    // counts as capacity 0, which forces the allocation below before any remainder is taken.
    if (static_cast<uint32_t>(m_QueueCount) == capacity)
    {
        uint32_t grown = capacity ? capacity * 2 : static_cast<uint32_t>(kInitialCapacity);
        XentraArray* bigger = xentra_array_new(XentraClassBinding<WorkRequest>::klass, grown);
        if (!bigger)
        {
            ErrorString("The synchronization context's work queue cannot grow: the work request was not queued");
            return false;
        }
        WorkRequest* to = static_cast<WorkRequest*>(bigger->GetElements());
        // Unrolls the ring so that the oldest request lands in slot 0. With capacity 20 and head
        // 15, entry 7 comes from slot (15 + 7) % 20 = 2.
        for (int32_t i = 0; i < m_QueueCount; ++i)
            to[i] = static_cast<WorkRequest*>(m_WorkQueue->GetElements())[(m_QueueHead + i) % capacity];
        m_WorkQueue = bigger;
        m_QueueHead = 0;
        // The index below needs the new capacity. After growing from 20 to 40, the request goes to
        // slot 20; with the old value it would wrap to 0 and overwrite the oldest one.
        capacity = grown;
    }
    static_cast<WorkRequest*>(m_WorkQueue->GetElements())[(m_QueueHead + m_QueueCount) % capacity] = request;
    ++m_QueueCount;
    return true;
}

void VelmoSynchronizationContext::RunQueuedWork()
{
    // The lock is recursive, so callbacks may queue more work meanwhile; the
    // scope releases it also when a callback raises.
    Mutex::AutoLock lock(m_QueueLock);
    while (m_QueueCount > 0)
    {
        // Read afresh each round, because a callback that enqueues may have replaced the array
        // with a larger one.
        WorkRequest* slots = static_cast<WorkRequest*>(m_WorkQueue->GetElements());
        uint32_t capacity = m_WorkQueue->GetLength();
        WorkRequest request = slots[m_QueueHead];
        // Clearing the slot lets go of the references, so the queue does not keep finished work
        // alive. Head and count also move before the callback runs: if it raises, this request is
        // not run again, and a nested drain starts at the next one.
        slots[m_QueueHead] = WorkRequest{nullptr, nullptr, nullptr};
        m_QueueHead = static_cast<int32_t>((m_QueueHead + 1) % capacity);
        --m_QueueCount;
        request.Invoke();
    }
}

XentraObject* VelmoSynchronizationContext::GetCurrent()
{
    return t_CurrentContext == kXentraNoHandle ? nullptr : xentra_gchandle_get_target(t_CurrentContext);
}

void VelmoSynchronizationContext::SetCurrent(XentraObject* context)
{
    // The new handle first: when it cannot be had the thread keeps the
    // context it had.
    XentraGCHandle handle = kXentraNoHandle;
    if (context)
    {
        handle = xentra_gchandle_new(context, false);
        if (handle == kXentraNoHandle)
            xentra_raise_out_of_memory();
    }
    // A strong handle keeps its target alive until freed, so the old one must be released when
    // replaced.
    if (t_CurrentContext != kXentraNoHandle)
        xentra_gchandle_free(t_CurrentContext);
    t_CurrentContext = handle;
}

void VelmoSynchronizationContext::InitializeSynchronizationContext()
{
    // A context already set is kept, whatever its class, so repeated calls change nothing.
    if (GetCurrent())
        return;
    VelmoSynchronizationContext* context = xentra_new<VelmoSynchronizationContext>();
    if (!context)
        xentra_raise_out_of_memory();
    // The queue is built before SetCurrent makes the context reachable.
    context->Ctor();
    SetCurrent(context);
}

void VelmoSynchronizationContext::ExecuteTasks()
{
    XentraObject* current = GetCurrent();
    // The exact class test makes the cast below valid; a context of another class, or none, is
    // left alone. The class is registered as sealed, so no subclass is missed.
    if (current && current->GetClass() == XentraClassBinding<VelmoSynchronizationContext>::klass)
        static_cast<VelmoSynchronizationContext*>(current)->RunQueuedWork();
}

// Must run before a context is constructed, since Ctor takes the element class of its array from
// the WorkRequest binding.
void RegisterSynchronizationContextClasses(XentraImage* image)
{
    const uint32_t pub = kXentraTypeAttrPublic;
    const uint16_t kAssemblyOnly = 0x3;
    XentraClassBuilder<ManualResetEvent, XentraObject>(image, "System.Threading", "ManualResetEvent", pub | kXentraTypeAttrSealed)
        .Method("Set", &ManualResetEvent::Set)
        .Method("Reset", &ManualResetEvent::Reset)
        .Method("get_IsSet", &ManualResetEvent::get_IsSet);
    XentraClassBuilder<WorkRequest>(image, "VelmoEngine", "WorkRequest", kXentraTypeAttrPublic | kXentraTypeAttrNestedPublic)
        .Field("m_WorkCallback", &WorkRequest::m_WorkCallback, kXentraFieldPrivate)
        .Field("m_WorkState", &WorkRequest::m_WorkState, kXentraFieldPrivate)
        .Field("m_WaitHandle", &WorkRequest::m_WaitHandle, kXentraFieldPrivate)
        .Method("Invoke", &WorkRequest::Invoke)
        .Method("MarshalToNative", &WorkRequest::MarshalToNative, kAssemblyOnly)
        .Method("MarshalFromNative", &WorkRequest::MarshalFromNative, kAssemblyOnly)
        .Method("CleanUpNative", &WorkRequest::CleanUpNative, kAssemblyOnly);
    XentraClassBuilder<VelmoSynchronizationContext, XentraObject>(image, "VelmoEngine", "VelmoSynchronizationContext",
                                                                  pub | kXentraTypeAttrSealed)
        .Field("m_WorkQueue", &VelmoSynchronizationContext::m_WorkQueue, kXentraFieldPrivate)
        .Field("m_MainThreadId", &VelmoSynchronizationContext::m_MainThreadId, kXentraFieldPrivate)
        .Constructor(&VelmoSynchronizationContext::Ctor)
        .Method("RunQueuedWork", &VelmoSynchronizationContext::RunQueuedWork, kXentraMethodPrivate)
        .Method("InitializeSynchronizationContext", &VelmoSynchronizationContext::InitializeSynchronizationContext, kXentraMethodPrivate)
        .Method("ExecuteTasks", &VelmoSynchronizationContext::ExecuteTasks, kXentraMethodPrivate);
}
} // namespace VelmoEngine
