/*
 * Formats a printf-style message and wraps it in a managed exception, which one entry point
 * returns and the other raises. Both go through the same va_list helper, so class choice and
 * truncation do not differ between them.
 */
#include "Runtime/Mono/ScriptingEngineExceptions.h"

#include <cstdio>

#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"

namespace
{
ScriptingExceptionPtr NewVelmoException(const char* format, va_list args)
{
    char message[kScriptingExceptionMessageBufferSize];
    message[0] = 0;
    if (format)
        vsnprintf(message, sizeof(message), format, args);
    const CoreModuleScriptingClasses* core = GetCoreModuleScriptingClasses();
    ScriptingClassPtr klass = core ? core->velmoException : nullptr;
    ScriptingExceptionPtr exception = klass ? xentra_exception_from_class_msg(klass, message) : nullptr;
    // Reached when the registry is absent, its class is null, or the creation above gave null.
    if (!exception)
        exception = xentra_exception_from_class_msg(xentra_core_classes().exception, message);
    return exception;
}
} // namespace

ScriptingExceptionPtr CreateVelmoException(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ScriptingExceptionPtr exception = NewVelmoException(format, args);
    va_end(args);
    return exception;
}

void RaiseVelmoException(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ScriptingExceptionPtr exception = NewVelmoException(format, args);
    // Closed before the raise, which does not return.
    va_end(args);
    xentra_raise_exception(exception);
}
