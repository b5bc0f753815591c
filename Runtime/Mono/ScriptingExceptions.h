#pragma once
// Managed exceptions raised by native code. Internal calls report bad
// arguments to their managed caller by raising an exception: the raise
// unwinds the native frames up to the managed caller and does not return.
// Raisers must run on an attached thread inside an internal call or a
// managed call. Messages are printf-formatted into a 5120-byte buffer, so a
// message longer than 5119 bytes is cut there.

#include <cstdarg>

#include "Runtime/Mono/ScriptingTypes.h"

#if defined(__GNUC__)
#define VELMO_SCRIPTING_PRINTF(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#else
#define VELMO_SCRIPTING_PRINTF(fmtIndex, firstArg)
#endif

enum { kScriptingExceptionMessageBufferSize = 5120 };

// A new exception of the class (core library image) with the formatted
// message; null when the class is missing (logged).
ScriptingExceptionPtr ScriptingCreateException(const char* nameSpace, const char* name, const char* format, va_list args);
[[noreturn]] void ScriptingRaiseException(const char* nameSpace, const char* name, const char* format, va_list args);
// In namespace "System".
[[noreturn]] void ScriptingRaiseSystemException(const char* name, const char* format, va_list args);

[[noreturn]] void RaiseArgumentException(const char* format, ...) VELMO_SCRIPTING_PRINTF(1, 2);
[[noreturn]] void RaiseNullReferenceException(const char* format, ...) VELMO_SCRIPTING_PRINTF(1, 2);
[[noreturn]] void RaiseInvalidOperationException(const char* format, ...) VELMO_SCRIPTING_PRINTF(1, 2);
[[noreturn]] void RaiseIndexOutOfRangeException(const char* format, ...) VELMO_SCRIPTING_PRINTF(1, 2);

// The same exceptions returned without raising them.
ScriptingExceptionPtr CreateArgumentException(const char* format, ...) VELMO_SCRIPTING_PRINTF(1, 2);
ScriptingExceptionPtr CreateNullReferenceExceptionFormatted(const char* format, ...) VELMO_SCRIPTING_PRINTF(1, 2);
ScriptingExceptionPtr CreateInvalidOperationException(const char* format, ...) VELMO_SCRIPTING_PRINTF(1, 2);

// A System.NullReferenceException with an empty message.
ScriptingExceptionPtr CreateNullReferenceException();
// Raised when a bound native object is missing.
[[noreturn]] void ThrowNullReferenceForUnassigned();

// A System.ArgumentNullException naming the parameter.
ScriptingExceptionPtr CreateArgumentNullException(const char* parameterName);
[[noreturn]] void RaiseArgumentNullException(const char* parameterName);

// Null guards: the argument when it is set, else a raised
// System.NullReferenceException with the message "(null)".
ScriptingArrayPtr ScriptingNullCheckArray(ScriptingArrayPtr array);
void* ScriptingNullCheckPointer(void* pointer);
ScriptingObjectPtr ScriptingNullCheckSystemType(ScriptingObjectPtr typeObject);

// Raises an existing exception object; the runtime records the managed call
// stack in it before its first raise.
[[noreturn]] void ScriptingRaiseManagedException(ScriptingExceptionPtr exception);
