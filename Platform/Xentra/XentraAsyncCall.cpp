// Asynchronous delegate calls and the runtime's call workers.

#include "Platform/Xentra/XentraAsyncCall.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "Platform/Xentra/XentraClass.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Workers are started while every one is busy, up to this many; a call
// queued beyond them waits for the first worker to come free. The bound is
// high so that calls whose members wait on other queued calls still find a
// worker.
constexpr int kMaxWorkers = 64;

// The queue of calls not yet taken, and the one lock of every call's state:
// its completion and its end-invoke. Records are managed objects, so the
// queue holds them through strong handles.
struct CallQueue
{
    // Guards the members below, and also the completed and endInvokeCalled flags of every record.
    std::mutex lock;
    std::condition_variable queued;    // a call came in
    std::condition_variable completed; // some call completed
    std::deque<XentraGCHandle> pending;
    // Counts a worker from the decision to start it, before its thread exists, so the limit also
    // holds while several callers queue at once.
    int workers = 0;
    // Workers inside NextCall's wait. A woken worker still counts until it has the lock again, and
    // its call is still in pending until then, so the two numbers can be compared.
    int idle = 0;
};

CallQueue& Calls()
{
    // Allocated once and never destroyed: the workers are detached and may still be waiting on
    // these conditions while static objects are torn down at exit.
    static CallQueue* queue = new CallQueue();
    return *queue;
}

[[noreturn]] void RaiseNamed(const char* name, const char* message)
{
    // When no exception can be made from the name, the general system exception carries the same
    // message, so the raise below does not receive this null.
    XentraException* e = xentra_exception_from_name_msg(xentra_get_corlib(), "System", name, message);
    if (!e)
        e = xentra_exception_from_class_msg(xentra_core_classes().systemException, message);
    xentra_raise_exception(e);
}

[[noreturn]] void RaiseInvalidOperation(const char* message)
{
    xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().invalidOperationException, message));
}

core::string DescribeException(XentraException* e)
{
    return FormatString("%s: %s\n%s", e->GetClass()->GetFullName().c_str(), e->message ? xentra_string_to_utf8(e->message).c_str() : "",
                        e->stackTrace ? xentra_string_to_utf8(e->stackTrace).c_str() : "");
}

// Every member of the delegate in order, each with the record's arguments
// converted for its method; the last result is the call's.
void RunCall(XentraAsyncResult* call)
{
    XentraArray* arguments = call->arguments;
    const int count = arguments ? static_cast<int>(arguments->GetLength()) : 0;
    void** args = arguments ? static_cast<void**>(arguments->GetElements()) : nullptr;
    XentraDelegate* d = call->asyncDelegate;
    // A delegate without an invocation list is its own single member.
    const uint32_t members = d->invocationList ? d->invocationList->GetLength() : 1;
    XentraObject* result = nullptr;
    for (uint32_t i = 0; i < members; ++i)
    {
        XentraDelegate* m = d->invocationList ? static_cast<XentraDelegate**>(d->invocationList->GetElements())[i] : d;
        XentraException* raised = nullptr;
        // Each member overwrites the result of the one before. With three members where the second
        // raises, the third is not run, the first one's result is dropped and the record keeps
        // only the exception.
        result = xentra_runtime_invoke_convert_args(m->method, m->target, args, count, &raised);
        if (raised)
        {
            call->raised = raised;
            result = nullptr;
            break;
        }
    }
    // Result and exception are stored before Complete sets the flag under the lock; a thread that
    // sees completed under that lock therefore sees both in full.
    call->returnValue = result;
}

void Complete(XentraAsyncResult* call)
{
    CallQueue& q = Calls();
    {
        std::lock_guard<std::mutex> held(q.lock);
        call->completed = true;
    }
    // One condition serves all calls, so every waiter is woken and tests its own record; waking
    // just one could pick a thread that waits for another call.
    q.completed.notify_all();
}

void RunCallback(XentraAsyncResult* call)
{
    XentraAsyncCallback* callback = call->callback;
    if (!callback)
        return;
    void* args[1] = {call};
    XentraException* raised = nullptr;
    // Passing raised keeps a callback's exception here, where it is logged, so the worker goes on
    // to free the handle and take the next call.
    xentra_delegate_invoke(callback, args, &raised);
    if (raised)
        ErrorString(FormatString("Unhandled exception in the callback of an asynchronous call: %s", DescribeException(raised).c_str()).c_str());
}

// Takes the next call off the queue, waiting while there is none.
XentraGCHandle NextCall(CallQueue& q)
{
    std::unique_lock<std::mutex> held(q.lock);
    ++q.idle;
    // The predicate is tested before the first sleep, so a call queued while this worker was busy
    // is taken without needing a new notification.
    q.queued.wait(held, [&q] { return !q.pending.empty(); });
    --q.idle;
    const XentraGCHandle handle = q.pending.front();
    q.pending.pop_front();
    return handle;
}

// Kept out of line so that the record pointer belongs to a frame that ends with the call. The
// collector scans worker stacks, and a pointer left in the endless loop's frame could keep a
// finished record alive.
__attribute__((noinline)) void RunOne(XentraGCHandle handle)
{
    XentraAsyncResult* call = static_cast<XentraAsyncResult*>(xentra_gchandle_get_target(handle));
    // The order matters: completion comes before the callback, so a callback that ends the invoke
    // finds the call completed. The other way round it would wait on its own worker forever.
    RunCall(call);
    Complete(call);
    RunCallback(call);
    // Freed last, because until here the handle keeps the record alive for the callback as well.
    xentra_gchandle_free(handle);
}

void* WorkerMain(void*)
{
    pthread_setname_np(pthread_self(), "XentraAsyncCall");
    CallQueue& q = Calls();
    if (!xentra_thread_attach(xentra_domain_get()))
    {
        // The runtime stopped: the calls queued stay for a later worker.
        std::lock_guard<std::mutex> held(q.lock);
        // Gives back the place counted in Queue. The idle count is untouched, since this thread
        // never reached NextCall.
        --q.workers;
        return nullptr;
    }
    for (;;)
        RunOne(NextCall(q));
}

// Queues the held call, starting a worker when none is free.
void Queue(XentraGCHandle handle)
{
    CallQueue& q = Calls();
    std::unique_lock<std::mutex> held(q.lock);
    q.pending.push_back(handle);
    // Compares with the whole queue, not just this call. With one idle worker and one pending call
    // nothing is started; if a second call arrives before that worker wakes, 1 < 2 starts another.
    const bool start = q.idle < static_cast<int>(q.pending.size()) && q.workers < kMaxWorkers;
    if (start)
        ++q.workers;
    // The lock is released before the thread is created, so workers and other callers are not held
    // up by it.
    held.unlock();
    q.queued.notify_one();
    if (!start)
        return;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const bool started = pthread_create(&thread, &attributes, &WorkerMain, nullptr) == 0;
    pthread_attr_destroy(&attributes);
    if (started)
        return;
    // The counts may have changed while the lock was free, so whether any worker remains is
    // decided only after taking it again.
    held.lock();
    --q.workers;
    // Without any worker the call would never run: take it back.
    if (q.workers > 0)
        return;
    // Searches for this handle because other callers may have queued theirs behind it in the
    // meantime.
    for (auto it = q.pending.begin(); it != q.pending.end(); ++it)
        if (*it == handle)
        {
            q.pending.erase(it);
            break;
        }
    held.unlock();
    // The record will not reach a worker, so the handle that RunOne would have freed is freed
    // here, before the raise that does not return.
    xentra_gchandle_free(handle);
    xentra_raise_out_of_memory();
}
} // namespace

bool XentraAsyncResult::get_IsCompleted()
{
    std::lock_guard<std::mutex> held(Calls().lock);
    return completed;
}

bool XentraAsyncResult::get_EndInvokeCalled()
{
    std::lock_guard<std::mutex> held(Calls().lock);
    return endInvokeCalled;
}

void XentraAsyncCallback::Invoke(XentraIAsyncResult* result)
{
    void* args[1] = {result};
    XentraException* raised = nullptr;
    xentra_delegate_invoke(this, args, &raised);
    if (raised)
        xentra_raise_exception(raised);
}

XentraAsyncResult* xentra_delegate_begin_invoke(XentraDelegate* delegate, XentraArray* arguments, XentraAsyncCallback* callback,
                                                XentraObject* state)
{
    if (!delegate)
        xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().nullReferenceException,
                                                               "Object reference not set to an instance of an object"));
    const XentraMethod* method = delegate->method;
    const int count = arguments ? static_cast<int>(arguments->GetLength()) : 0;
    // Only the delegate's own method is checked, also when it has several members; RunCall later
    // converts the same arguments for each member's method.
    if (count != method->GetParameterCount())
        xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().targetParameterCountException,
                                                               "Parameter count mismatch."));
    // All refusals come before the record is created, so a refused call leaves nothing in the
    // queue.
    for (int i = 0; i < count; ++i)
        if (method->GetParameterType(i)->byRef)
            RaiseNamed("NotSupportedException", "Asynchronous calls of methods with by-reference parameters are not supported.");
    XentraAsyncResult* call = xentra_new<XentraAsyncResult>();
    if (!call)
        xentra_raise_out_of_memory();
    call->asyncDelegate = delegate;
    call->arguments = arguments;
    call->callback = callback;
    call->asyncState = state;
    // Queue takes over the handle: it ends up freed by the worker or, when no worker can be had,
    // by Queue itself. The record is filled in beforehand because a worker may take it at once.
    Queue(xentra_gchandle_new(call, false));
    return call;
}

XentraObject* xentra_delegate_end_invoke(XentraDelegate* delegate, XentraIAsyncResult* result)
{
    if (!result)
        xentra_raise_exception(xentra_get_exception_argument_null("result"));
    XentraAsyncResult* call = static_cast<XentraAsyncResult*>(xentra_object_isinst(result, XentraClassBinding<XentraAsyncResult>::klass));
    // The cast gives null for a result of another class, which is refused like a foreign record.
    // Delegates are compared by identity, so an equal but separate delegate object does not match.
    if (!call || call->asyncDelegate != delegate)
        RaiseInvalidOperation("The IAsyncResult object provided does not match this delegate.");
    CallQueue& q = Calls();
    {
        std::unique_lock<std::mutex> held(q.lock);
        if (call->endInvokeCalled)
        {
            // The raise does not return, so the lock is released by hand first instead of relying
            // on the end of the scope.
            held.unlock();
            RaiseInvalidOperation("EndInvoke can only be called once for each asynchronous operation.");
        }
        // Set before the wait, which releases the lock: a second end-invoke arriving meanwhile is
        // refused at once instead of waiting too.
        call->endInvokeCalled = true;
        q.completed.wait(held, [call] { return call->completed; });
    }
    // Read without the lock, since the worker no longer writes these two fields once completed is
    // set.
    if (call->raised)
        xentra_raise_exception(call->raised);
    return call->returnValue;
}

int xentra_async_call_worker_count()
{
    std::lock_guard<std::mutex> held(Calls().lock);
    // Includes workers whose threads are still starting, and those busy as well as idle.
    return Calls().workers;
}

void XentraRegisterCorlibAsyncCalls(XentraImage* image, const XentraCoreClasses& core)
{
    const uint16_t abstractMethod = kXentraMethodPublic | kXentraMethodVirtual | kXentraMethodAbstract;
    const uint16_t virtualMethod = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<XentraIAsyncResult, XentraObject>(image, "System", "IAsyncResult", kXentraTypeAttrPublic | kXentraTypeAttrInterface |
                                                                                              kXentraTypeAttrAbstract)
        .Method("get_AsyncState", &XentraIAsyncResult::get_AsyncState, abstractMethod)
        .Method("get_IsCompleted", &XentraIAsyncResult::get_IsCompleted, abstractMethod)
        .Method("get_CompletedSynchronously", &XentraIAsyncResult::get_CompletedSynchronously, abstractMethod);
    XentraClassBuilder<XentraAsyncCallback, XentraMulticastDelegate>(image, "System", "AsyncCallback", kXentraTypeAttrPublic | kXentraTypeAttrSealed)
        .Method("Invoke", &XentraAsyncCallback::Invoke, virtualMethod);
    // Binds the C++ members to their managed names, which can differ: callback, for example, is
    // registered as async_callback.
    XentraClassBuilder<XentraAsyncResult, XentraIAsyncResult>(image, "System.Runtime.Remoting.Messaging", "AsyncResult", kXentraTypeAttrPublic)
        .Field("async_state", &XentraAsyncResult::asyncState, kXentraFieldPrivate)
        .Field("async_delegate", &XentraAsyncResult::asyncDelegate, kXentraFieldPrivate)
        .Field("async_callback", &XentraAsyncResult::callback, kXentraFieldPrivate)
        .Field("call_arguments", &XentraAsyncResult::arguments, kXentraFieldPrivate)
        .Field("return_value", &XentraAsyncResult::returnValue, kXentraFieldPrivate)
        .Field("raised_exception", &XentraAsyncResult::raised, kXentraFieldPrivate)
        .Field("completed", &XentraAsyncResult::completed, kXentraFieldPrivate)
        .Field("endinvoke_called", &XentraAsyncResult::endInvokeCalled, kXentraFieldPrivate)
        .Method("get_AsyncState", &XentraAsyncResult::get_AsyncState, virtualMethod)
        .Method("get_IsCompleted", &XentraAsyncResult::get_IsCompleted, virtualMethod)
        .Method("get_CompletedSynchronously", &XentraAsyncResult::get_CompletedSynchronously, virtualMethod)
        .Method("get_AsyncDelegate", &XentraAsyncResult::get_AsyncDelegate, virtualMethod)
        .Method("get_EndInvokeCalled", &XentraAsyncResult::get_EndInvokeCalled);
}
