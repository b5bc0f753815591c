/*
 * Turns managed exceptions and managed call stacks into text for engine log entries by invoking
 * managed methods and converting the strings they return. For an exception,
 * ExtractExceptionTextWith fills a ManagedExceptionText, which LogManagedExceptionText then copies
 * field by field into a LogEntry. For an ordinary log line, ExtractManagedStackTraceWith asks
 * managed code for the current stack instead. Both extraction paths end in
 * PostprocessStackTraceWith, which keeps the raw and processed traces separate. Exceptions raised
 * by the invoked methods are caught in local slots and reported as text, not passed on.
 */
#include "Runtime/Mono/ScriptingStackTrace.h"

#include "Platform/Xentra/XentraKeptStrings.h"
#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingArguments.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// The result of a string-returning call, or null when it is something else.
ScriptingStringPtr AsString(ScriptingObjectPtr object)
{
    // The class must be exactly the core string class, because the static_cast below checks
    // nothing at run time.
    if (!object || ScriptingObjectGetClass(object) != xentra_core_classes().string)
        return nullptr;
    return static_cast<ScriptingStringPtr>(object);
}

// The raw traces handed to the post-processor: the same trace again (a log
// line written from the same place) goes as the same string.
XentraKeptStrings& KeptRawTraces()
{
    static XentraKeptStrings* kept = new XentraKeptStrings(4); // lives to process exit
    return *kept;
}
} // namespace

ManagedExceptionText::ManagedExceptionText()
    : message(kMemString), processedStackTrace(kMemString), stackTrace(kMemString), errorNum(0), file(kMemString), line(0)
{
}

void PostprocessStackTraceWith(ScriptingMethodPtr postprocess, const core::string& rawStackTrace, core::string& processedStackTrace)
{
    if (!postprocess)
        return;
    ScriptingArguments args;
    args.AddString(KeptRawTraces().Get(rawStackTrace));
    args.AddBoolean(true);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = ScriptingMethodInvoke(postprocess, nullptr, args, &exception, false);
    // Tested before the result is used, so a failed call leaves the caller's processedStackTrace
    // untouched.
    if (exception)
    {
        ConsolePrint("Failed to postprocess stacktrace\n");
        return;
    }
    processedStackTrace = ScriptingStringToCoreDirect(AsString(result));
}

bool ExtractExceptionTextWith(ScriptingMethodPtr extractor, ScriptingMethodPtr postprocess, ScriptingExceptionPtr exception,
                              ManagedExceptionText& text)
{
    // True here means there was nothing to extract: text has not been written, so success alone
    // does not prove that the record was filled.
    if (!exception)
        return true;
    // Without the extracting method the record still gets its fixed fields
    // (no message, no stack trace).
    ScriptingObjectPtr messageSlot = nullptr;
    // Both slots start null and the extractor writes through their addresses, so a slot that is
    // still null afterwards means no string was delivered.
    ScriptingObjectPtr stackSlot = nullptr;
    if (extractor)
    {
        ScriptingArguments args;
        args.AddObject(exception);
        args.AddOutReference(&messageSlot);
        args.AddOutReference(&stackSlot);
        ScriptingExceptionPtr second = nullptr;
        ScriptingMethodInvoke(extractor, nullptr, args, &second, false);
        // This exit comes before the first write to text, which is what keeps the record unchanged
        // on failure.
        if (second)
        {
            core::string error(kMemString);
            error = "Couldn't extract exception string from exception (another exception of class '";
            error += ScriptingClassGetName(ScriptingObjectGetClass(second));
            error += "' was thrown while processing the stack trace)";
            ErrorString(error.c_str());
            return false;
        }
    }

    // The message is assigned only when one was delivered; the fields further down are overwritten
    // on every pass that gets here.
    if (messageSlot)
        text.message = ScriptingStringToCoreDirect(AsString(messageSlot));
    core::string raw(kMemString);
    if (stackSlot)
        raw = ScriptingStringToCoreDirect(AsString(stackSlot));
    // Starts empty, so when post-processing is missing or raises, the record gets an empty
    // processed trace but still keeps the raw one.
    core::string processed(kMemString);
    PostprocessStackTraceWith(postprocess, raw, processed);
    text.processedStackTrace = processed;
    text.stackTrace = raw;
    text.errorNum = 0;
    text.file = "currently not available on xentra";
    text.line = -1;
    return true;
}

void LogManagedExceptionText(const ManagedExceptionText& text, int instanceID, const char* prefix, bool sendToCallbacks)
{
    core::string message(kMemString);
    if (prefix)
        message = prefix;
    message += text.message;

    LogEntry entry;
    // The pointer is taken only after prefix and text are joined, since a later append could move
    // the buffer.
    entry.message = message.c_str();
    entry.stackTrace = text.processedStackTrace.c_str();
    entry.strippedStackTrace = text.stackTrace.c_str();
    entry.errorNum = text.errorNum;
    entry.file = text.file.c_str();
    entry.line = text.line;
    entry.mode = kManagedExceptionLogMode;
    entry.instanceID = instanceID;
    entry.identifier = 0;
    entry.extra = nullptr;
    entry.sendToCallbacks = sendToCallbacks;
    LogOutput(entry);
}

void ExtractManagedStackTraceWith(ScriptingClassPtr stackTraceUtility, ScriptingMethodPtr postprocess, const char* message,
                                  core::string& processedStackTrace, core::string& rawStackTrace, int errorNum,
                                  const core::string& file, int line, int mode)
{
    // Mode 0x40000 stops here, while 0x4000 passes and only drops the location line below. The
    // thread test must precede the managed calls.
    if ((mode & kLogModeNoStackTrace) != 0 || !ScriptingThreadIsAttached())
        return;
    if (!stackTraceUtility)
        return;
    ScriptingMethodPtr extract = ScriptingFindMethod(stackTraceUtility, "ExtractStackTrace", 0);
    if (!extract)
        return;

    ScriptingArguments args;
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = ScriptingMethodInvoke(extract, nullptr, args, &exception, false);
    if (exception)
    {
        ConsolePrint("Failed to extract xentra stacktrace from Log message\n");
        return;
    }
    rawStackTrace = ScriptingStringToCoreDirect(AsString(result));
    // An empty trace ends here, so the location line is never logged as if it were a trace by
    // itself.
    if (rawStackTrace.empty())
        return;
    if ((mode & kLogModeNoFileAndLine) == 0)
    {
        // "%s\n[%s line %d]", built piecewise so that no trace length is cut.
        rawStackTrace += "\n[";
        rawStackTrace += file;
        rawStackTrace += FormatString(" line %d]", line);
    }
    PostprocessStackTraceWith(postprocess, rawStackTrace, processedStackTrace);
}
