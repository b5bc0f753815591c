#pragma once
// Managed exceptions turned into engine log entries, and managed stack
// traces attached to log entries. The work is done by managed methods of the
// core module's StackTraceUtility class; these functions receive those
// methods (as the core class registry holds them) and never raise: a failure
// inside the stack-trace machinery prints one console line and leaves the
// entry without the managed trace.

#include "Runtime/Containers/String.h"
#include "Runtime/Mono/ScriptingTypes.h"

// The fields of a log entry, filled from a managed exception.
struct ManagedExceptionText
{
    core::string message;
    core::string processedStackTrace;
    core::string stackTrace;
    int errorNum;
    core::string file;
    int line;

    ManagedExceptionText();
};

enum
{
    kManagedExceptionLogMode = 0x20100,
    kLogModeNoStackTrace = 0x40000,
    kLogModeNoFileAndLine = 0x4000
};

// Calls postprocess(raw, true) statically and stores its result in
// processed; a missing method or a raised exception leaves processed as it
// is (the latter prints "Failed to postprocess stacktrace").
void PostprocessStackTraceWith(ScriptingMethodPtr postprocess, const core::string& rawStackTrace, core::string& processedStackTrace);

// Fills the record through extractor(exception, out message, out stack
// trace), then post-processes the stack trace. When the extractor itself
// raises, logs which exception class it raised, leaves the record as it is
// and returns false.
bool ExtractExceptionTextWith(ScriptingMethodPtr extractor, ScriptingMethodPtr postprocess, ScriptingExceptionPtr exception,
                              ManagedExceptionText& text);

// Logs the record as one exception entry (mode 0x20100), the prefix (when
// given) directly before the message; the entry goes straight to the log's
// output without asking for another stack trace.
void LogManagedExceptionText(const ManagedExceptionText& text, int instanceID, const char* prefix, bool sendToCallbacks);

// The log's stack-trace hook, given the StackTraceUtility class and its
// post-processing method: on an attached thread and unless the mode asks for
// no stack trace, calls StackTraceUtility.ExtractStackTrace(), appends
// "[file line n]" unless the mode says not to, and post-processes the result.
void ExtractManagedStackTraceWith(ScriptingClassPtr stackTraceUtility, ScriptingMethodPtr postprocess, const char* message,
                                  core::string& processedStackTrace, core::string& rawStackTrace, int errorNum,
                                  const core::string& file, int line, int mode);
