#pragma once
// Asynchronous delegate calls: System.IAsyncResult, System.AsyncCallback and
// the call record System.Runtime.Remoting.Messaging.AsyncResult, with the
// begin and end halves every delegate class offers.
//
// A begin-invoke boxes the call's arguments into the record and hands it to
// one of the runtime's call workers; it returns at once. A worker is a
// thread attached to the runtime (the collector scans its stack), and the
// record stays held through a strong handle from the begin until the worker
// is done with it. The worker calls the delegate's members in order, keeps
// the last result or the exception raised, marks the call completed and
// then runs the completion callback, if any, with the record and its state.
// An exception the callback raises is logged; it ends neither the worker
// nor the process.
//
// An end-invoke waits for the call to complete, then returns its result or
// raises the exception the call raised, once per call.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

struct XentraCoreClasses;

// System.IAsyncResult. A managed class that derives from it in C++
// implements the interface through these virtual functions.
class XentraIAsyncResult : public XentraObject
{
public:
    virtual XentraObject* get_AsyncState() = 0;
    virtual bool get_IsCompleted() = 0;
    virtual bool get_CompletedSynchronously() = 0;
};

// System.AsyncCallback: told on the worker that a call has completed.
class XentraAsyncCallback : public XentraMulticastDelegate
{
public:
    // Runs the chain; an exception a member raises propagates.
    void Invoke(XentraIAsyncResult* result);
};

// The record of one asynchronous call.
class XentraAsyncResult : public XentraIAsyncResult
{
public:
    XentraObject* asyncState = nullptr;
    XentraDelegate* asyncDelegate = nullptr;
    XentraAsyncCallback* callback = nullptr;
    XentraArray* arguments = nullptr;     // object[], value types boxed
    XentraObject* returnValue = nullptr;  // boxed for value types, null for void
    XentraException* raised = nullptr;    // what the call raised
    bool completed = false;               // read and written under the calls' lock
    bool endInvokeCalled = false;

    XentraObject* get_AsyncState() override { return asyncState; }
    bool get_IsCompleted() override;
    bool get_CompletedSynchronously() override { return false; }
    XentraDelegate* get_AsyncDelegate() { return asyncDelegate; }
    bool get_EndInvokeCalled();
};

// Begins the call of the delegate with the arguments (an object[] holding
// one object per parameter, value types boxed; null for none) and returns
// its record. Raises inside a managed call: System.NullReferenceException
// for a null delegate, System.Reflection.TargetParameterCountException for
// an argument count that differs from the parameter count,
// System.NotSupportedException for a method with by-reference parameters,
// System.OutOfMemoryException when no record or worker can be had.
XentraAsyncResult* xentra_delegate_begin_invoke(XentraDelegate* delegate, XentraArray* arguments, XentraAsyncCallback* callback,
                                                XentraObject* state);
// Waits until the call of the record has completed, then returns its result
// (boxed for value types, null for void) or raises what it raised. Raises
// inside a managed call: System.ArgumentNullException ("result") for a
// null record, System.InvalidOperationException for a record of another
// delegate or an end-invoke called before on the record.
XentraObject* xentra_delegate_end_invoke(XentraDelegate* delegate, XentraIAsyncResult* result);

// The workers started so far (they stay, idle, for later calls).
int xentra_async_call_worker_count();

void XentraRegisterCorlibAsyncCalls(XentraImage* image, const XentraCoreClasses& core);

// ---- the typed halves of delegate classes written in C++ ---------------------------
//
//   XentraIAsyncResult* BeginInvoke(Camera* camera, XentraAsyncCallback* callback, XentraObject* state)
//   { return XentraBeginInvoke(this, callback, state, camera); }
//   void EndInvoke(XentraIAsyncResult* result) { XentraEndInvoke<void>(this, result); }

template<class A>
XentraObject* XentraBoxArgument(A value)
{
    if constexpr (kXentraIsObjectPointer<A>)
        return value;
    else
    {
        static_assert(!std::is_pointer_v<A> || std::is_same_v<A, void*>, "arguments are objects or values");
        XentraClass* klass = nullptr;
        if constexpr (std::is_same_v<A, void*>)
            klass = xentra_core_classes().intPtr;
        else
            klass = XentraClassOf<A>::Get();
        XentraObject* box = xentra_value_box(klass, &value);
        if (!box)
            xentra_raise_out_of_memory();
        return box;
    }
}

template<class... A>
XentraIAsyncResult* XentraBeginInvoke(XentraDelegate* delegate, XentraAsyncCallback* callback, XentraObject* state, A... args)
{
    XentraArray* boxed = xentra_array_new(xentra_core_classes().object, static_cast<intptr_t>(sizeof...(A)));
    if (!boxed)
        xentra_raise_out_of_memory();
    [[maybe_unused]] XentraObject** slot = static_cast<XentraObject**>(boxed->GetElements());
    ((*slot++ = XentraBoxArgument<A>(args)), ...);
    return xentra_delegate_begin_invoke(delegate, boxed, callback, state);
}

template<class R>
R XentraEndInvoke(XentraDelegate* delegate, XentraIAsyncResult* result)
{
    XentraObject* value = xentra_delegate_end_invoke(delegate, result);
    if constexpr (std::is_void_v<R>)
        return;
    else if constexpr (kXentraIsObjectPointer<R>)
        return static_cast<R>(value);
    else
        return value ? *static_cast<R*>(xentra_object_unbox(value)) : R{};
}
