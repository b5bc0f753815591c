/*
 * Turns a message and its mode word into an entry, adds a stack trace where the settings ask for
 * one, and hands it to the engine's callbacks and then the console. Control runs from LogMessage
 * through LogDispatch to LogOutput; console text passes through ConsoleVPrintAtLevel, where an
 * installed hook may swallow it. The trace settings, the provider and the hook are process-wide
 * atomics that can change while other threads log, whereas the nesting depth is kept per thread.
 */
#include "Runtime/Logging/LogAssert.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Threads/CurrentThread.h"

namespace
{
// Stack-trace setting per log type; the sixth entry is never consulted.
std::atomic<int> s_StackTraceLogTypes[LogType_NumLevels + 1] = {
    {kStackTraceLogScriptOnly}, // error
    {kStackTraceLogScriptOnly}, // assert
    {kStackTraceLogScriptOnly}, // warning
    {kStackTraceLogNone},       // log
    {kStackTraceLogScriptOnly}, // exception
    {kStackTraceLogScriptOnly},
};

std::atomic<StackTraceProvider> s_StackTraceProvider{nullptr};
std::atomic<ConsoleHook> s_ConsoleHook{nullptr};

// Depth of LogOutput calls in progress on this thread.
thread_local int t_LogOutputDepth = 0;

const char kUnsupportedStackTrace[] = "Stacktrace is not supported on this platform.";

// The console stream is the process's standard output, taken on first use.
FILE* ConsoleStream()
{
    static FILE* s_Stream = stdout;
    return s_Stream;
}
} // namespace

// Several bits may be set at once, so the order of the tests decides. kLogModeException is
// 0x20100: its 0x100 is also in the error mask, and it comes out as an exception only because
// 0x20000 is tested first.
LogType LogTypeFromMode(int mode)
{
    if (mode & 0x20000)
        return LogType_Exception;
    if (mode & 0x102951)
        return LogType_Error;
    if (mode & 0x200002)
        return LogType_Assert;
    if (mode & 0x1280)
        return LogType_Warning;
    return LogType_Log;
}

// The masks differ from those of LogTypeFromMode, so type and level are independent:
// kLogModeErrorLevel3 (2052 = 0x804) is an error by bit 0x800 yet prints at level 3 by bit 0x4.
int ConsoleLevelFromMode(int mode)
{
    if (mode & 0x404)
        return 3;
    if (mode & 0x280)
        return 2;
    if (mode & 0x200002)
        return 1;
    return 0;
}

void SetStackTraceProvider(StackTraceProvider provider)
{
    s_StackTraceProvider.store(provider);
}

void SetStackTraceLogTypeAll(int value)
{
    for (int i = 0; i <= LogType_NumLevels; ++i)
        s_StackTraceLogTypes[i].store(value);
}

void SetStackTraceLogType(LogType type, int value)
{
    if (type < 0 || type >= LogType_NumLevels)
    {
        ErrorString("SetStackTraceLogType: the log type is out of range");
        return;
    }
    s_StackTraceLogTypes[type].store(value);
}

int GetStackTraceLogType(LogType type)
{
    if (type < 0 || type >= LogType_NumLevels)
        return kStackTraceLogNone;
    return s_StackTraceLogTypes[type].load();
}

void LogMessage(const char* message, int errorNum, const char* file, int line, int mode, int instanceID, int identifier, void* extra)
{
    LogEntry entry;
    entry.message = message ? message : "";
    entry.stackTrace = "";
    entry.strippedStackTrace = "";
    entry.errorNum = errorNum;
    entry.file = file ? file : "";
    entry.line = line;
    entry.mode = mode;
    entry.instanceID = instanceID;
    entry.identifier = identifier;
    entry.extra = extra;
    entry.sendToCallbacks = true;
    LogDispatch(entry);
}

// The local strings own the text that the entry may point to afterwards, so they must outlive
// LogOutput. Once this returns, the caller must not read the traces or the file through the entry.
void LogDispatch(LogEntry& entry)
{
    core::string stackTrace(kMemLog);
    core::string strippedStackTrace(kMemLog);
    core::string file(kMemLog);

    entry.stackTrace = "";
    entry.strippedStackTrace = "";
    if ((entry.mode & 0x40000) == 0)
    {
        switch (GetStackTraceLogType(LogTypeFromMode(entry.mode)))
        {
            case kStackTraceLogFull:
                entry.stackTrace = kUnsupportedStackTrace;
                entry.strippedStackTrace = kUnsupportedStackTrace;
                break;
            case kStackTraceLogScriptOnly:
                if (StackTraceProvider provider = s_StackTraceProvider.load())
                {
                    // The provider may change file and line, so it works on copies. The pointers
                    // are taken only after it returns, since growing a string can move its buffer.
                    file.assign(entry.file ? entry.file : "");
                    int line = entry.line;
                    provider(entry.message, stackTrace, strippedStackTrace, entry.errorNum, file, line, entry.mode, entry.instanceID);
                    entry.stackTrace = stackTrace.c_str();
                    entry.strippedStackTrace = strippedStackTrace.c_str();
                    entry.file = file.c_str();
                    entry.line = line;
                }
                break;
            default:
                break;
        }
    }
    LogOutput(entry);
}

void LogOutput(const LogEntry& entry)
{
    // Entries raised while two outputs are in progress on this thread (a
    // callback that logs from inside a callback that logs) are dropped.
    if (t_LogOutputDepth >= 2)
        return;
    // Every path from here must reach the decrement at the end: a return in between would leave
    // the depth raised, and two of those would silence the thread for good. An outer entry runs at
    // depth 1, one logged by its callback at depth 2, and one logged from there is dropped.
    ++t_LogOutputDepth;

    const LogType type = LogTypeFromMode(entry.mode);
    if (entry.sendToCallbacks)
        GetEngineCallbacks().logMessage.Invoke(entry, type, CurrentThreadIsMainThread());

    const char* message = entry.message ? entry.message : "";
    const char* stripped = entry.strippedStackTrace ? entry.strippedStackTrace : "";
    // The message, with the stripped stack trace on the lines below it.
    core::string joined(kMemLog);
    const char* consoleText = message;
    if (stripped[0] != 0)
    {
        joined.assign(message);
        joined.append("\n");
        joined.append(stripped);
        consoleText = joined.c_str();
    }

    const int level = ConsoleLevelFromMode(entry.mode);
    // A trace setting other than none, or bit 0x100 or 0x200, selects the long form with file and
    // line. A text with line breaks gets the bracket on a line of its own and a blank line after
    // it.
    if (GetStackTraceLogType(type) != kStackTraceLogNone || (entry.mode & 0x300) != 0)
    {
        char errorText[32] = "";
        if (entry.errorNum != 0)
            snprintf(errorText, sizeof(errorText), "Error: %i ", entry.errorNum);
        const bool newline = strchr(consoleText, '\n') != nullptr;
        ConsolePrintAtLevel(level, "%s %s(%sFilename: %s Line: %i)%s", consoleText, newline ? "\n" : "", errorText,
                            entry.file ? entry.file : "", entry.line, newline ? "\n\n" : "\n");
    }
    else
    {
        ConsolePrintAtLevel(level, "%s\n", message);
    }

    --t_LogOutputDepth;
}

void SetConsoleHook(ConsoleHook hook)
{
    s_ConsoleHook.store(hook);
}

ConsoleHook GetConsoleHook()
{
    return s_ConsoleHook.load();
}

void ConsoleVPrintAtLevel(int level, const char* format, va_list args)
{
    if (format == nullptr)
        return;
    if (ConsoleHook hook = s_ConsoleHook.load())
    {
        // A va_list that has been read cannot be read again, so the hook gets a copy and vfprintf
        // keeps the original.
        va_list hookArgs;
        va_copy(hookArgs, args);
        bool print = hook(level, format, hookArgs);
        va_end(hookArgs);
        if (!print)
            return;
    }
    FILE* stream = ConsoleStream();
    vfprintf(stream, format, args);
    fflush(stream);
}

void ConsolePrintAtLevel(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ConsoleVPrintAtLevel(level, format, args);
    va_end(args);
}

void ConsolePrint(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ConsoleVPrintAtLevel(kConsolePrintLevel, format, args);
    va_end(args);
}

void ConsolePrintLines(const char* text, int maximumLineLength)
{
    if (text == nullptr)
        return;
    if (maximumLineLength < 0)
        maximumLineLength = kConsolePrintLinesDefaultMaximum;
    if (maximumLineLength == 0)
        return; // no piece could make progress

    char buffer[kConsolePrintLinesDefaultMaximum + 1];
    char* line = buffer;
    core::string large(kMemLog); // for a maximum above the stack buffer
    if (maximumLineLength > kConsolePrintLinesDefaultMaximum)
    {
        large.resize(static_cast<size_t>(maximumLineLength) + 1);
        if (large.size() != static_cast<size_t>(maximumLineLength) + 1)
            maximumLineLength = kConsolePrintLinesDefaultMaximum; // no memory: the stack buffer's lines
        else
            line = large.data();
    }

    const char* p = text;
    while (*p == '\r' || *p == '\n')
        ++p;
    // Each pass takes at least one character, because p stands on neither the terminator nor a
    // line break and the maximum is at least 1. With a maximum of 4, "abcdefghij" prints as abcd,
    // efgh and ij. Runs of line breaks are skipped whole, so blank lines are not printed.
    while (*p != 0)
    {
        // A line longer than the maximum continues as the next piece.
        size_t length = 0;
        while (p[length] != 0 && p[length] != '\r' && p[length] != '\n' && length < static_cast<size_t>(maximumLineLength))
            ++length;
        memcpy(line, p, length);
        line[length] = 0;
        ConsolePrint("%s\n", line);
        p += length;
        while (*p == '\r' || *p == '\n')
            ++p;
    }
}
