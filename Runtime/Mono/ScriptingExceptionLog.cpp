#include "Runtime/Mono/ScriptingExceptionLog.h"

#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/ScriptingStackTrace.h"
#include "Runtime/Threads/CurrentThread.h"

#include <atomic>

namespace
{
ScriptingMethodPtr PostprocessMethod()
{
    const CoreModuleScriptingClasses* core = GetCoreModuleScriptingClasses();
    return core ? core->stackTraceUtility_PostprocessStacktrace : nullptr;
}
} // namespace

bool ExtractExceptionText(ScriptingExceptionPtr exception, ManagedExceptionText& text)
{
    const CoreModuleScriptingClasses* core = GetCoreModuleScriptingClasses();
    ScriptingMethodPtr extractor = core ? core->stackTraceUtility_ExtractStringFromExceptionInternal : nullptr;
    return ExtractExceptionTextWith(extractor, PostprocessMethod(), exception, text);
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
    if (!ExtractExceptionText(exception, text))
        return;
    LogManagedExceptionText(text, instanceID, prefix, sendToCallbacks);
}

namespace
{
// The class as the main thread last found it: other threads attached to the
// runtime take it from here, since the lookup walks the script manager's
// assemblies, which the main thread owns and changes.
std::atomic<ScriptingClassPtr> s_MainThreadStackTraceUtility{nullptr};
} // namespace

void ForgetManagedStackTraceClass()
{
    s_MainThreadStackTraceUtility.store(nullptr);
}

void ExtractManagedStackTraceForLog(const char* message, core::string& processedStackTrace, core::string& rawStackTrace, int errorNum,
                                    core::string& file, int& line, int mode, int)
{
    // Finding the stack-trace class can log (an engine assembly that does not
    // open), and that entry asks for a stack trace again: it gets none.
    static thread_local bool s_Extracting = false;
    if ((mode & kLogModeNoStackTrace) != 0 || s_Extracting)
        return;
    s_Extracting = true;
    ScriptingClassPtr utility = nullptr;
    if (CurrentThreadIsMainThread())
    {
        utility = FindScriptingClass("VelmoEngine.dll", "VelmoEngine", "StackTraceUtility");
        s_MainThreadStackTraceUtility.store(utility);
    }
    else
        utility = s_MainThreadStackTraceUtility.load();
    ExtractManagedStackTraceWith(utility, PostprocessMethod(), message, processedStackTrace, rawStackTrace, errorNum, file, line, mode);
    s_Extracting = false;
}
