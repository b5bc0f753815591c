#include "Runtime/Mono/ScriptingExceptionLog.h"

#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/ScriptingStackTrace.h"
#include "Runtime/Threads/CurrentThread.h"

namespace
{
ScriptingMethodPtr PostprocessMethod()
{
    const CoreModuleScriptingClasses* core = GetCoreModuleScriptingClasses();
    return core ? core->stackTraceUtility_PostprocessStacktrace : nullptr;
}
} // namespace

void ExtractExceptionText(ScriptingExceptionPtr exception, ManagedExceptionText& text)
{
    const CoreModuleScriptingClasses* core = GetCoreModuleScriptingClasses();
    ExtractExceptionTextWith(core ? core->stackTraceUtility_ExtractStringFromExceptionInternal : nullptr, PostprocessMethod(), exception,
                             text);
}

void PostprocessStackTrace(const core::string& rawStackTrace, core::string& processedStackTrace)
{
    PostprocessStackTraceWith(PostprocessMethod(), rawStackTrace, processedStackTrace);
}

void LogManagedException(ScriptingExceptionPtr exception, int instanceID, const char* prefix, bool sendToCallbacks)
{
    if (!exception)
        return;
    ManagedExceptionText text;
    ExtractExceptionText(exception, text);
    LogManagedExceptionText(text, instanceID, prefix, sendToCallbacks);
}

void ExtractManagedStackTraceForLog(const char* message, core::string& processedStackTrace, core::string& rawStackTrace, int errorNum,
                                    core::string& file, int& line, int mode, int)
{
    // Finding the stack-trace class can log (an engine assembly that does not
    // open), and that entry asks for a stack trace again: it gets none.
    // The lookup walks the script manager's assemblies, which the main
    // thread owns and changes: an entry logged on another thread (the
    // collector's finalizer thread, a loading thread) carries no trace.
    static thread_local bool s_Extracting = false;
    if ((mode & kLogModeNoStackTrace) != 0 || s_Extracting || !CurrentThreadIsMainThread())
        return;
    s_Extracting = true;
    ScriptingClassPtr utility = FindScriptingClass("VelmoEngine.dll", "VelmoEngine", "StackTraceUtility");
    ExtractManagedStackTraceWith(utility, PostprocessMethod(), message, processedStackTrace, rawStackTrace, errorNum, file, line, mode);
    s_Extracting = false;
}
