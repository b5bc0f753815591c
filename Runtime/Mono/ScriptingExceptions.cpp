/*
 * Turns printf-style arguments into managed exceptions from the core library, then returns or
 * raises them. The variadic functions, stamped out by two macros, collect their arguments and pass
 * them to one va_list creator, which formats the text and finds the class by name. Raising ends in
 * xentra_raise_exception, which does not come back, and the null guards rely on that to return
 * only non-null values.
 */
#include "Runtime/Mono/ScriptingExceptions.h"

#include <cstdio>

#include "Platform/Xentra/XentraRuntime.h"

namespace
{
ScriptingExceptionPtr CreateSystemException(const char* name, const char* format, va_list args)
{
    return ScriptingCreateException("System", name, format, args);
}
} // namespace

ScriptingExceptionPtr ScriptingCreateException(const char* nameSpace, const char* name, const char* format, va_list args)
{
    char message[kScriptingExceptionMessageBufferSize];
    message[0] = 0;
    // With a null format the message stays the empty string set above.
    if (format)
        vsnprintf(message, sizeof(message), format, args);
    // The image is the core library whatever the namespace, so a class defined in another assembly
    // is not found here.
    return xentra_exception_from_name_msg(xentra_get_corlib(), nameSpace, name, message);
}

void ScriptingRaiseException(const char* nameSpace, const char* name, const char* format, va_list args)
{
    // A missing class was logged; the runtime raises a null reference in
    // place of a null exception.
    xentra_raise_exception(ScriptingCreateException(nameSpace, name, format, args));
}

void ScriptingRaiseSystemException(const char* name, const char* format, va_list args)
{
    ScriptingRaiseException("System", name, format, args);
}

// The argument list is closed between creating and raising, because nothing after the raise runs.
// RaiseArgumentException("bad index %d", 7) raises System.ArgumentException with the message "bad
// index 7".
#define VELMO_DEFINE_SYSTEM_RAISER(function, className)  \
    void function(const char* format, ...)               \
    {                                                     \
        va_list args;                                     \
        va_start(args, format);                           \
        ScriptingExceptionPtr e = CreateSystemException(className, format, args); \
        va_end(args);                                     \
        xentra_raise_exception(e);                        \
    }

// The same steps without the raise: the caller gets the exception, or null when the class is
// missing, and decides what to do with it.
#define VELMO_DEFINE_SYSTEM_CREATOR(function, className) \
    ScriptingExceptionPtr function(const char* format, ...) \
    {                                                    \
        va_list args;                                    \
        va_start(args, format);                          \
        ScriptingExceptionPtr e = CreateSystemException(className, format, args); \
        va_end(args);                                    \
        return e;                                        \
    }

VELMO_DEFINE_SYSTEM_RAISER(RaiseArgumentException, "ArgumentException")
VELMO_DEFINE_SYSTEM_RAISER(RaiseNullReferenceException, "NullReferenceException")
VELMO_DEFINE_SYSTEM_RAISER(RaiseInvalidOperationException, "InvalidOperationException")
VELMO_DEFINE_SYSTEM_RAISER(RaiseIndexOutOfRangeException, "IndexOutOfRangeException")

VELMO_DEFINE_SYSTEM_CREATOR(CreateArgumentException, "ArgumentException")
VELMO_DEFINE_SYSTEM_CREATOR(CreateNullReferenceExceptionFormatted, "NullReferenceException")
VELMO_DEFINE_SYSTEM_CREATOR(CreateInvalidOperationException, "InvalidOperationException")

#undef VELMO_DEFINE_SYSTEM_RAISER
#undef VELMO_DEFINE_SYSTEM_CREATOR

ScriptingExceptionPtr CreateNullReferenceException()
{
    // There is nothing to format, so this skips the 5120-byte stack buffer.
    return xentra_exception_from_name_msg(xentra_get_corlib(), "System", "NullReferenceException", "");
}

void ThrowNullReferenceForUnassigned() { xentra_raise_exception(CreateNullReferenceException()); }

ScriptingExceptionPtr CreateArgumentNullException(const char* parameterName)
{
    // The argument is a parameter name, not a format, so a percent sign in it is not expanded
    // here.
    return xentra_get_exception_argument_null(parameterName);
}

void RaiseArgumentNullException(const char* parameterName) { xentra_raise_exception(CreateArgumentNullException(parameterName)); }

ScriptingArrayPtr ScriptingNullCheckArray(ScriptingArrayPtr array)
{
    // A null array leaves through the raise, so callers can use the returned value directly in an
    // expression.
    if (!array)
        RaiseNullReferenceException("(null)");
    return array;
}

void* ScriptingNullCheckPointer(void* pointer)
{
    if (!pointer)
        RaiseNullReferenceException("(null)");
    return pointer;
}

ScriptingObjectPtr ScriptingNullCheckSystemType(ScriptingObjectPtr typeObject)
{
    if (!typeObject)
        RaiseNullReferenceException("(null)");
    return typeObject;
}

void ScriptingRaiseManagedException(ScriptingExceptionPtr exception) { xentra_raise_exception(exception); }
