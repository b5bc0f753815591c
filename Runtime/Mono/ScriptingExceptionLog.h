#pragma once
// Managed exceptions and stack traces in the engine log, through the core
// module's StackTraceUtility methods as its class registry holds them.

#include "Runtime/Containers/String.h"
#include "Runtime/Mono/ScriptingTypes.h"

struct ManagedExceptionText;

// Fills the record from the exception (message, processed and raw stack
// trace, file "currently not available on xentra", line -1); false, with
// the record left as it is, when the managed extraction itself raised.
bool ExtractExceptionText(ScriptingExceptionPtr exception, ManagedExceptionText& text);
// The raw trace post-processed by managed code; unchanged output when that
// fails or the method is missing.
void PostprocessStackTrace(const core::string& rawStackTrace, core::string& processedStackTrace);
// Logs the exception as one entry against the context object; prefix may be
// null. An exception whose text could not be extracted is not logged: the
// extraction's own error says what happened.
void LogManagedException(ScriptingExceptionPtr exception, int instanceID, const char* prefix, bool sendToCallbacks);
// The log's stack-trace provider: the managed stack of the calling thread
// from StackTraceUtility in "VelmoEngine.dll". The main thread looks the
// class up; another thread attached to the runtime uses the class the main
// thread last found (none before), a thread not attached gets no trace.
void ExtractManagedStackTraceForLog(const char* message, core::string& processedStackTrace, core::string& rawStackTrace, int errorNum,
                                    core::string& file, int& line, int mode, int instanceID);
// Drops the class kept for other threads (the provider is removed).
void ForgetManagedStackTraceClass();
