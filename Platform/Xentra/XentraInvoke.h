#pragma once
// The runtime's parameterless call inline, for the engine's per-frame paths
// (script updates): a method registered with a plain C++ function of its
// target is called directly inside a managed frame, with a raised managed
// exception caught and handed back; every other method, and every call
// that cannot run, goes through its invoker (or is refused) in
// xentra_runtime_invoke_void_through_invoker. xentra_runtime_invoke_void is
// this same call, so both decide between the two ways once per call.

#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRuntime.h"

// The managed frames of the running invocations on this thread, innermost
// first: what stack traces list and what tells a raise that a catcher runs.
struct XentraManagedFrame
{
    const XentraMethod* method;
    XentraManagedFrame* previous;
};

// The thread's top frame is addressed at an offset from the thread pointer
// fixed when the program loads (at link time in an executable): no lookup
// call, which would make every invocation save its arguments first. The
// test build links the runtime as a shared object loaded at start-up.
extern constinit __attribute__((tls_model("initial-exec"))) thread_local XentraManagedFrame* t_XentraTopFrame;

// Opens a frame for the duration of a call. The outer frame is restored from
// a copy that a register keeps across the call, not read back from the
// frame: the compiler writes the frame's two words with one 16-byte store,
// and a load of its upper half after a short call waits for that store to
// leave for the cache instead of taking its value, which put every
// invocation of a run of calls behind the one before it.
struct XentraFramePush
{
    XentraManagedFrame* previous;
    explicit XentraFramePush(XentraManagedFrame& open) : previous(open.previous) { t_XentraTopFrame = &open; }
    ~XentraFramePush() { t_XentraTopFrame = previous; }
    XentraFramePush(const XentraFramePush&) = delete;
    XentraFramePush& operator=(const XentraFramePush&) = delete;
};

// The refused call of xentra_runtime_invoke_checked: stores the exception
// (a count mismatch, or the missing invoker or target raised in the
// method's frame) in *exception and returns null. Out of line and cold.
XentraObject* xentra_runtime_invoke_refused(const XentraMethod* method, void** args, XentraException** exception);

// xentra_runtime_invoke inline, for a caller that has already cleared
// *exception and tested the method: a native call into a managed method
// with arguments (the scripting invocation) then costs the method's own
// three tests, the frame and its invoker, with no call into the runtime
// in between. The method and exception are not null.
inline XentraObject* xentra_runtime_invoke_checked(const XentraMethod* method, void* target, void** args, XentraException** exception)
{
    const XentraInvoker invoker = method->GetInvoker();
    if (__builtin_expect(!invoker || (!args && method->GetParameterCount() > 0) || (!target && method->IsInstance()), 0))
        return xentra_runtime_invoke_refused(method, args, exception);
    // The open frame marks this call as a catcher for xentra_raise_exception.
    XentraManagedFrame frame{method, t_XentraTopFrame};
    XentraFramePush push(frame);
    try
    {
        return invoker(method, target, args);
    }
    catch (XentraManagedException& e)
    {
        *exception = e.Take();
        return nullptr;
    }
}

// Direct calls of parameterless methods one after another from one native
// loop (the behaviour managers' steady updates): each as
// xentra_runtime_invoke_void_direct, but in one frame the run keeps open
// from its start to its end, each call naming its method in it. Only the
// loop's own code runs between its calls; a raise closes the frame (the
// caller reopens it once the raise is reported), and so does a call through
// the invoker while it lasts. A run lives within one scope on one thread.
class XentraVoidCallRun
{
public:
    XentraVoidCallRun() : m_Frame{nullptr, t_XentraTopFrame} { Reopen(); }
    ~XentraVoidCallRun() { t_XentraTopFrame = m_Frame.previous; }
    XentraVoidCallRun(const XentraVoidCallRun&) = delete;
    XentraVoidCallRun& operator=(const XentraVoidCallRun&) = delete;

    // The method is not null. After a raise the frame is closed.
    XentraException* Invoke(const XentraMethod* method, void* target);
    // Opens the frame again after a call that raised.
    void Reopen() { t_XentraTopFrame = &m_Frame; }

private:
    XentraManagedFrame m_Frame;
};

// The call that the direct way does not make: a method without a direct
// call, or a call without a target. Through the method's invoker inside the
// method's frame; a method with parameters gets the count mismatch without
// a call, a missing invoker or a missing instance target raises in the
// method's frame. The method is not null.
XentraException* xentra_runtime_invoke_void_through_invoker(const XentraMethod* method, void* target);

inline XentraException* xentra_runtime_invoke_void_direct(const XentraMethod* method, void* target)
{
    if (!method)
        return nullptr;
    const XentraDirectCall direct = method->GetDirectCall();
    if (__builtin_expect(!direct || !target, 0))
        return xentra_runtime_invoke_void_through_invoker(method, target);
    // The open frame marks this call as a catcher for xentra_raise_exception.
    XentraManagedFrame frame{method, t_XentraTopFrame};
    XentraFramePush push(frame);
    try
    {
        direct(target);
        return nullptr;
    }
    catch (XentraManagedException& e)
    {
        return e.Take();
    }
}

inline XentraException* XentraVoidCallRun::Invoke(const XentraMethod* method, void* target)
{
    const XentraDirectCall direct = method->GetDirectCall();
    if (__builtin_expect(!direct || !target, 0))
    {
        t_XentraTopFrame = m_Frame.previous;
        XentraException* raised = xentra_runtime_invoke_void_through_invoker(method, target);
        if (!raised)
            Reopen();
        return raised;
    }
    m_Frame.method = method;
    try
    {
        direct(target);
        return nullptr;
    }
    catch (XentraManagedException& e)
    {
        t_XentraTopFrame = m_Frame.previous;
        return e.Take();
    }
}
