// The core library's monitors and threads.

#include "Platform/Xentra/XentraCorlibThreading.h"

#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unordered_map>
#include <vector>

#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/PlatformDevice.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const XentraCoreClasses& ThreadingCore() { return xentra_core_classes(); }

[[noreturn]] void RaiseThreadingError(const char* ns, const char* name, const char* message)
{
    XentraException* e = xentra_exception_from_name_msg(xentra_get_corlib(), ns, name, message);
    if (!e)
        e = xentra_exception_from_class_msg(ThreadingCore().systemException, message);
    xentra_raise_exception(e);
}

// ---- monitors ----------------------------------------------------------------------

// A thread in Wait. Each has its own condition: a pulse wakes the one
// thread it marks, not every thread waiting on the object (a pool's idle
// workers all wait on one lock object, and each woken thread would take the
// block's mutex only to find itself unmarked).
//
// A pulse only marks: the pulser still holds the monitor, so a thread woken
// then would only block again until the Exit. The marked threads are woken
// when the monitor becomes free, after the block's mutex is released, so a
// woken thread finds both free: one wake per hand-over. Waiter records are
// kept by their block for reuse and never freed, so a wake that arrives
// after its thread has left Wait reaches a record that still exists (the
// thread now waiting on it, if any, checks its mark and waits on).
struct MonitorWaiter
{
    bool marked = false;
    bool woken = false;
    std::condition_variable pulsed;
};

struct SyncBlock
{
    std::mutex mutex;
    std::condition_variable released; // the lock became free
    std::thread::id owner;
    int32_t depth = 0;
    int32_t entering = 0; // threads waiting on released
    // The threads in Wait, in the order they came: a pulse marks the first
    // unmarked one, so a thread that starts waiting later never takes it.
    std::list<MonitorWaiter*> waiters;
    std::vector<MonitorWaiter*> spare;
};

std::mutex& TableLock()
{
    static std::mutex lock;
    return lock;
}

// Blocks are never freed: an object's address keeps its monitor.
std::unordered_map<uintptr_t, SyncBlock*>& Table()
{
    static std::unordered_map<uintptr_t, SyncBlock*>* table = new std::unordered_map<uintptr_t, SyncBlock*>();
    return *table;
}

SyncBlock* BlockOf(XentraObject* obj)
{
    if (!obj)
        xentra_raise_exception(xentra_get_exception_argument_null("obj"));
    std::lock_guard<std::mutex> guard(TableLock());
    SyncBlock*& block = Table()[reinterpret_cast<uintptr_t>(obj)];
    if (!block)
        block = new SyncBlock();
    return block;
}

[[noreturn]] void RaiseNotHeld()
{
    RaiseThreadingError("System.Threading", "SynchronizationLockException", "Object synchronization method was called from an unsynchronized block of code.");
}

void Acquire(SyncBlock& b, std::unique_lock<std::mutex>& held, int32_t depth)
{
    const std::thread::id me = std::this_thread::get_id();
    while (b.depth > 0 && b.owner != me)
    {
        ++b.entering;
        b.released.wait(held);
        --b.entering;
    }
    b.owner = me;
    b.depth += depth;
}

// The monitor (depth 0) has become free: releases the block's mutex, then
// wakes the marked waiters not woken yet and one thread waiting to enter.
void Release(SyncBlock& b, std::unique_lock<std::mutex>& held)
{
    b.owner = std::thread::id();
    constexpr int kAfterUnlock = 16;
    MonitorWaiter* wake[kAfterUnlock];
    int count = 0;
    for (MonitorWaiter* waiter : b.waiters)
    {
        if (!waiter->marked || waiter->woken)
            continue;
        waiter->woken = true;
        if (count < kAfterUnlock)
            wake[count++] = waiter;
        else
            waiter->pulsed.notify_one(); // beyond the array: woken under the mutex
    }
    const bool entering = b.entering > 0;
    held.unlock();
    for (int i = 0; i < count; ++i)
        wake[i]->pulsed.notify_one();
    if (entering)
        b.released.notify_one();
}
} // namespace

void XentraMonitor::Enter(XentraObject* obj)
{
    SyncBlock* b = BlockOf(obj);
    std::unique_lock<std::mutex> held(b->mutex);
    Acquire(*b, held, 1);
}

void XentraMonitor::Exit(XentraObject* obj)
{
    SyncBlock* b = BlockOf(obj);
    std::unique_lock<std::mutex> held(b->mutex);
    if (b->depth == 0 || b->owner != std::this_thread::get_id())
    {
        held.unlock();
        RaiseNotHeld();
    }
    if (--b->depth == 0)
        Release(*b, held);
}

bool XentraMonitor::Wait(XentraObject* obj, int32_t millisecondsTimeout)
{
    SyncBlock* b = BlockOf(obj);
    std::unique_lock<std::mutex> held(b->mutex);
    if (b->depth == 0 || b->owner != std::this_thread::get_id())
    {
        held.unlock();
        RaiseNotHeld();
    }
    const int32_t depth = b->depth;
    b->depth = 0;
    MonitorWaiter* me = nullptr;
    if (b->spare.empty())
        me = new MonitorWaiter();
    else
    {
        me = b->spare.back();
        b->spare.pop_back();
    }
    me->marked = me->woken = false;
    b->waiters.push_back(me);
    Release(*b, held);
    held.lock();
    if (millisecondsTimeout < 0)
        me->pulsed.wait(held, [me] { return me->marked; });
    else
        me->pulsed.wait_for(held, std::chrono::milliseconds(millisecondsTimeout), [me] { return me->marked; });
    const bool signalled = me->marked;
    b->waiters.remove(me);
    b->spare.push_back(me);
    Acquire(*b, held, depth);
    return signalled;
}

namespace
{
void Signal(XentraObject* obj, bool all)
{
    SyncBlock* b = BlockOf(obj);
    std::unique_lock<std::mutex> held(b->mutex);
    if (b->depth == 0 || b->owner != std::this_thread::get_id())
    {
        held.unlock();
        RaiseNotHeld();
    }
    // A pulse marks only threads already waiting; the Exit that frees the
    // monitor wakes them.
    for (MonitorWaiter* waiter : b->waiters)
    {
        if (waiter->marked)
            continue;
        waiter->marked = true;
        if (!all)
            break;
    }
}
} // namespace

void XentraMonitor::Pulse(XentraObject* obj) { Signal(obj, false); }

void XentraMonitor::PulseAll(XentraObject* obj) { Signal(obj, true); }

// ---- threads -----------------------------------------------------------------------

void XentraThreadStart::Invoke()
{
    XentraException* exception = nullptr;
    xentra_delegate_invoke(this, nullptr, &exception);
    if (exception)
        xentra_raise_exception(exception);
}

XentraManagedThread* XentraManagedThread::New(XentraDelegate* start)
{
    if (!start)
        xentra_raise_exception(xentra_get_exception_argument_null("start"));
    XentraManagedThread* t = xentra_new<XentraManagedThread>();
    if (!t)
        xentra_raise_out_of_memory();
    t->_start = start;
    return t;
}

void XentraManagedThread::set_Name(XentraString* name)
{
    if (_name)
        xentra_raise_exception(xentra_exception_from_class_msg(ThreadingCore().invalidOperationException, "This property has already been set and cannot be modified."));
    _name = name;
}

namespace
{
struct StartRecord
{
    XentraGCHandle thread; // keeps the thread object alive while it runs
};

void* ThreadMain(void* argument)
{
    StartRecord* record = static_cast<StartRecord*>(argument);
    XentraThread* attached = xentra_thread_attach(xentra_domain_get());
    XentraManagedThread* self = static_cast<XentraManagedThread*>(xentra_gchandle_get_target(record->thread));
    const core::string name = self->_name ? xentra_string_to_utf8(self->_name) : core::string();
    if (!name.empty())
    {
        // The system keeps 15 bytes of a thread name.
        char shortName[16];
        snprintf(shortName, sizeof(shortName), "%s", name.c_str());
        pthread_setname_np(pthread_self(), shortName);
    }
    XentraException* exception = nullptr;
    xentra_delegate_invoke(self->_start, nullptr, &exception);
    if (exception)
    {
        XentraString* message = exception->message;
        ErrorString(FormatString("Unhandled exception in thread \"%s\": %s: %s\n%s", name.c_str(),
                                 exception->GetClass()->GetName(),
                                 message ? xentra_string_to_utf8(message).c_str() : "",
                                 exception->stackTrace ? xentra_string_to_utf8(exception->stackTrace).c_str() : "")
                        .c_str());
    }
    self->_state = XentraManagedThread::kStopped;
    self = nullptr;
    xentra_gchandle_free(record->thread);
    delete record;
    xentra_thread_detach(attached);
    return nullptr;
}
} // namespace

void XentraManagedThread::Start()
{
    if (_state != kUnstarted)
        RaiseThreadingError("System.Threading", "ThreadStateException", "Thread is running or terminated; it cannot restart.");
    StartRecord* record = new StartRecord{xentra_gchandle_new(this, false)};
    _state = kRunning;
    pthread_t handle;
    if (pthread_create(&handle, nullptr, &ThreadMain, record) != 0)
    {
        _state = kUnstarted;
        xentra_gchandle_free(record->thread);
        delete record;
        xentra_raise_out_of_memory();
    }
    _handle = static_cast<uint64_t>(handle);
}

void XentraManagedThread::Join()
{
    if (_handle == 0)
        return;
    const pthread_t handle = static_cast<pthread_t>(_handle);
    _handle = 0;
    pthread_join(handle, nullptr);
}

// The processors the process may run on, as the engine's own thread pools
// count them: a player pinned to a few reports those to managed code.
int32_t XentraManagedThread::GetProcessorCount()
{
    return static_cast<int32_t>(::GetProcessorCount());
}

// ---- registration --------------------------------------------------------------------

namespace
{
class SynchronizationLockException : public XentraException
{
};
class ThreadStateException : public XentraException
{
};
class MonitorStatics : public XentraObject
{
};

void MonitorEnter(XentraObject* obj) { XentraMonitor::Enter(obj); }
void MonitorExit(XentraObject* obj) { XentraMonitor::Exit(obj); }
bool MonitorWait(XentraObject* obj) { return XentraMonitor::Wait(obj); }
void MonitorPulse(XentraObject* obj) { XentraMonitor::Pulse(obj); }
void MonitorPulseAll(XentraObject* obj) { XentraMonitor::PulseAll(obj); }
} // namespace

void XentraRegisterCorlibThreading(XentraImage* image, const XentraCoreClasses& core)
{
    const uint32_t pub = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    const uint32_t staticClass = kXentraTypeAttrPublic | kXentraTypeAttrAbstract | kXentraTypeAttrSealed;
    XentraClassBuilder<SynchronizationLockException, XentraException>(image, "System.Threading", "SynchronizationLockException", pub, 0,
                                                                      core.systemException);
    XentraClassBuilder<ThreadStateException, XentraException>(image, "System.Threading", "ThreadStateException", pub, 0, core.systemException);
    XentraClassBuilder<XentraThreadStart, XentraMulticastDelegate>(image, "System.Threading", "ThreadStart", kXentraTypeAttrPublic | kXentraTypeAttrSealed)
        .Method("Invoke", &XentraThreadStart::Invoke, kXentraMethodPublic | kXentraMethodVirtual);
    XentraClassBuilder<MonitorStatics, XentraObject>(image, "System.Threading", "Monitor", staticClass)
        .Method("Enter", &MonitorEnter)
        .Method("Exit", &MonitorExit)
        .Method("Wait", &MonitorWait)
        .Method("Pulse", &MonitorPulse)
        .Method("PulseAll", &MonitorPulseAll);
    XentraClassBuilder<XentraManagedThread, XentraObject>(image, "System.Threading", "Thread", pub | kXentraTypeAttrSealed)
        .Field("_start", &XentraManagedThread::_start, kXentraFieldPrivate)
        .Field("_name", &XentraManagedThread::_name, kXentraFieldPrivate)
        .Field("_isBackground", &XentraManagedThread::_isBackground, kXentraFieldPrivate)
        .Field("_state", &XentraManagedThread::_state, kXentraFieldPrivate)
        .Method("get_Name", &XentraManagedThread::get_Name)
        .Method("set_Name", &XentraManagedThread::set_Name)
        .Method("get_IsBackground", &XentraManagedThread::get_IsBackground)
        .Method("set_IsBackground", &XentraManagedThread::set_IsBackground)
        .Method("get_IsAlive", &XentraManagedThread::get_IsAlive)
        .Method("Start", &XentraManagedThread::Start)
        .Method("Join", &XentraManagedThread::Join);
}
