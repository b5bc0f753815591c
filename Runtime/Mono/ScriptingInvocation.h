#pragma once
// The one way native code calls a managed method: the arguments, the method
// and its target, invoked with any managed exception caught. A raised
// exception is handed back, logged against the log context unless logging
// is switched off, and, while the runtime's abort-on-unhandled-exception
// setting is on, reported as unhandled and fatal after the log entry.

#include <cstdint>

#include "Platform/Xentra/XentraInvoke.h"
#include "Runtime/Mono/ScriptingArguments.h"

struct ScriptingInvocation : ScriptingArguments
{
    ScriptingMethodPtr method;
    ScriptingObjectPtr object;
    // The unboxed value-type target, used when object is null.
    void* objectValue;
    int32_t logContext;
    bool logException;

    // Static call.
    explicit ScriptingInvocation(ScriptingMethodPtr method);
    ScriptingInvocation(ScriptingObjectPtr target, ScriptingMethodPtr method);
    // The first method of the name in the target's class or its bases.
    ScriptingInvocation(ScriptingObjectPtr target, const char* methodName);
    // Static; the first method of the name in the class or its bases.
    ScriptingInvocation(ScriptingClassPtr klass, const char* methodName);
    // Static; the class looked up in the named assembly.
    ScriptingInvocation(const char* assemblyName, const char* nameSpace, const char* className, const char* methodName);

    // The result object, or null when the method raised (the exception goes
    // to *exception). Inline up to the method's invoker: the caller's record
    // is then read where it was built, with no call in between.
    ScriptingObjectPtr Invoke(ScriptingExceptionPtr* exception, bool convertArguments = false);
    ScriptingObjectPtr Invoke();
    // Calls only when the argument count equals the method's parameter
    // count; otherwise null without a call.
    ScriptingObjectPtr InvokeChecked(ScriptingExceptionPtr* exception);
    // Lowers the argument count to the method's parameter count.
    void ClampArgumentCount();

    // The call of a parameterless method on the target without an argument
    // record, logged and fatal under the same rules as Invoke with logging
    // on: the per-frame paths' invocation, which builds nothing a call that
    // succeeds does not need, with the runtime's call inline in it. False
    // when the method raised.
    static bool InvokeWithoutArguments(ScriptingMethodPtr method, ScriptingObjectPtr target, int32_t logContext)
    {
        ScriptingExceptionPtr exception = xentra_runtime_invoke_void_direct(method, target);
        if (__builtin_expect(exception == nullptr, 1))
            return true;
        ReportException(exception, logContext);
        return false;
    }
    // InvokeWithoutArguments for a run of calls from one native loop, in one
    // frame the run keeps open (XentraVoidCallRun); the method is not null.
    // A raise is reported with the frame closed, which opens again for the
    // next call.
    struct Run
    {
        XentraVoidCallRun calls;
        bool InvokeWithoutArguments(ScriptingMethodPtr method, ScriptingObjectPtr target, int32_t logContext)
        {
            ScriptingExceptionPtr exception = calls.Invoke(method, target);
            if (__builtin_expect(exception == nullptr, 1))
                return true;
            ReportException(exception, logContext);
            calls.Reopen();
            return false;
        }
    };
    // The log entry of a raised exception against the log context, then the
    // unhandled-exception report while the runtime's abort setting is on.
    static void ReportException(ScriptingExceptionPtr exception, int32_t logContext, bool log = true);

    // True when nothing was raised and the method returned true.
    bool InvokeBool(ScriptingExceptionPtr* exception = nullptr);
    // 0 when something was raised, else the returned int.
    int32_t InvokeInt(ScriptingExceptionPtr* exception = nullptr);
    ScriptingStringPtr InvokeString(ScriptingExceptionPtr* exception = nullptr);
    ScriptingArrayPtr InvokeArray(ScriptingExceptionPtr* exception = nullptr);

private:
    void Init(ScriptingMethodPtr method, ScriptingObjectPtr target);
    // Invoke's rare forms: a missing method, or arguments converted to the
    // parameters' types first.
    ScriptingObjectPtr InvokeMissingOrConverting(ScriptingExceptionPtr* out, bool convertArguments);
};

inline ScriptingObjectPtr ScriptingInvocation::Invoke(ScriptingExceptionPtr* exception, bool convertArguments)
{
    ScriptingExceptionPtr local = nullptr;
    ScriptingExceptionPtr* out = exception ? exception : &local;
    *out = nullptr;
    if (__builtin_expect(!method || convertArguments, 0))
        return InvokeMissingOrConverting(out, convertArguments);
    ScriptingObjectPtr target = object ? object : static_cast<ScriptingObjectPtr>(objectValue);
    // The runtime's call inline: the method is tested and *out cleared here.
    ScriptingObjectPtr result = xentra_runtime_invoke_checked(method, target, InArgs(), out);
    if (__builtin_expect(!*out, 1))
        return result;
    ReportException(*out, logContext, logException);
    return nullptr;
}

// Inline, as the argument record is: one is made for every call from
// native code.
inline void ScriptingInvocation::Init(ScriptingMethodPtr targetMethod, ScriptingObjectPtr target)
{
    method = targetMethod;
    object = target;
    objectValue = nullptr;
    logContext = 0;
    logException = true;
}

inline ScriptingInvocation::ScriptingInvocation(ScriptingMethodPtr targetMethod) { Init(targetMethod, nullptr); }

inline ScriptingInvocation::ScriptingInvocation(ScriptingObjectPtr target, ScriptingMethodPtr targetMethod) { Init(targetMethod, target); }
