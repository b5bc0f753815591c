/*
 * Calls managed methods from native code and turns the outcome into a native result. The
 * constructors here find the method by name and store it even when null, so a failed lookup shows
 * only at the call. The inline Invoke handles the usual case and hands a null method or argument
 * conversion to InvokeMissingOrConverting; both pass a caught exception to ReportException. The
 * typed forms go through Invoke and interpret its result.
 */
#include "Runtime/Mono/ScriptingInvocation.h"

#include "Platform/Xentra/XentraInvoke.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingExceptionLog.h"

namespace
{
// Managed exceptions caught by an invocation end the process in this build
// while the runtime's unhandled-exception abort is on.
constexpr bool kScriptExceptionsAbort = true;

// The boxed value of the class, or null when the result is something else.
const void* UnboxedResult(ScriptingObjectPtr result, ScriptingClassPtr expected)
{
    // The class must match exactly, so a payload is not read as the wrong type: a boxed Int64
    // gives null here, and InvokeInt then returns 0.
    if (!result || ScriptingObjectGetClass(result) != expected)
        return nullptr;
    return ScriptingObjectUnbox(result);
}
} // namespace

ScriptingInvocation::ScriptingInvocation(ScriptingObjectPtr target, const char* methodName)
{
    // A null target has no class to search, so the method stays null and invoking logs an error.
    Init(target ? ScriptingFindMethodByName(ScriptingObjectGetClass(target), methodName) : nullptr, target);
}

ScriptingInvocation::ScriptingInvocation(ScriptingClassPtr klass, const char* methodName)
{
    Init(ScriptingFindMethodByName(klass, methodName), nullptr);
}

ScriptingInvocation::ScriptingInvocation(const char* assemblyName, const char* nameSpace, const char* className, const char* methodName)
{
    // Through the script manager's assembly list once it is loaded; before
    // that, straight from the named assembly.
    ScriptingClassPtr klass = FindScriptingClassInAssembly(assemblyName, nameSpace, className, kSearchAssemblyList);
    Init(ScriptingFindMethodByName(klass, methodName), nullptr);
}

ScriptingObjectPtr ScriptingInvocation::InvokeMissingOrConverting(ScriptingExceptionPtr* out, bool convertArguments)
{
    if (!method)
    {
        // The exception stays null here, so the caller cannot tell this from a method that
        // returned null.
        ErrorString("Cannot invoke a missing managed method");
        return nullptr;
    }
    ScriptingObjectPtr target = object ? object : static_cast<ScriptingObjectPtr>(objectValue);
    ScriptingObjectPtr result = ScriptingMethodInvoke(method, target, *this, out, convertArguments);
    // Invoke points out at the caller's variable or a local and clears it first, so it can be read
    // without a null test.
    if (__builtin_expect(!*out, 1))
        return result;
    ReportException(*out, logContext, logException);
    return nullptr;
}

__attribute__((noinline, cold)) void ScriptingInvocation::ReportException(ScriptingExceptionPtr exception, int32_t logContext, bool log)
{
    // An exception that ends the process is logged first even when the
    // caller meant to log it itself: the caller never gets the chance.
    const bool aborting = kScriptExceptionsAbort && xentra_get_unhandled_exception_abort();
    // With logging off and no abort, nothing is done here and the exception is left to the caller.
    if (log || aborting)
        LogManagedException(exception, logContext, nullptr, true);
    if (aborting)
        xentra_unhandled_exception(exception);
}

ScriptingObjectPtr ScriptingInvocation::Invoke()
{
    ScriptingExceptionPtr exception = nullptr;
    return Invoke(&exception, false);
}

ScriptingObjectPtr ScriptingInvocation::InvokeChecked(ScriptingExceptionPtr* exception)
{
    // The early return below bypasses Invoke, which would otherwise clear this; an exception from
    // an earlier call would then look like a new one.
    if (exception)
        *exception = nullptr;
    // Two arguments for a three-parameter method give null, with no exception and no log entry.
    if (!method || GetCount() != ScriptingMethodGetParameterCount(method))
        return nullptr;
    return Invoke(exception, false);
}

void ScriptingInvocation::ClampArgumentCount()
{
    if (!method)
        return;
    int parameters = ScriptingMethodGetParameterCount(method);
    // Three arguments for one parameter become one; one argument for three parameters stays one,
    // which InvokeChecked still refuses.
    if (count > parameters)
        count = parameters;
}

bool ScriptingInvocation::InvokeBool(ScriptingExceptionPtr* exception)
{
    ScriptingExceptionPtr local = nullptr;
    ScriptingObjectPtr result = Invoke(exception ? exception : &local, false);
    const void* value = UnboxedResult(result, xentra_core_classes().boolean);
    // False also covers a raise, a missing method and a result that is not a boxed Boolean.
    return value && *static_cast<const bool*>(value);
}

int32_t ScriptingInvocation::InvokeInt(ScriptingExceptionPtr* exception)
{
    ScriptingExceptionPtr local = nullptr;
    ScriptingObjectPtr result = Invoke(exception ? exception : &local, false);
    const void* value = UnboxedResult(result, xentra_core_classes().int32);
    return value ? *static_cast<const int32_t*>(value) : 0;
}

ScriptingStringPtr ScriptingInvocation::InvokeString(ScriptingExceptionPtr* exception)
{
    ScriptingExceptionPtr local = nullptr;
    // The cast checks nothing, so the method must be one that returns a string.
    return reinterpret_cast<ScriptingStringPtr>(Invoke(exception ? exception : &local, false));
}

ScriptingArrayPtr ScriptingInvocation::InvokeArray(ScriptingExceptionPtr* exception)
{
    ScriptingExceptionPtr local = nullptr;
    return reinterpret_cast<ScriptingArrayPtr>(Invoke(exception ? exception : &local, false));
}
