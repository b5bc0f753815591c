#pragma once
// One entry point records every message, warning, error and assertion with
// its source location and a mode word. The log fills in a stack trace by a
// per-type setting, hands the entry to the engine's log callbacks and prints
// it on the console. Plain console printing is offered beside it.

#include <cstdarg>
#include <cstdint>

namespace core
{
template<class T> struct StringStorageDefault;
template<class T, class Storage> class basic_string;
typedef basic_string<char, StringStorageDefault<char> > string;
}

enum LogMessageFlags : int
{
    kLogError = 1 << 0,
    kLogAssert = 1 << 1,
    kLogLog = 1 << 2,
    kLogFatal = 1 << 4,
    kLogAssetImportError = 1 << 6,
    kLogAssetImportWarning = 1 << 7,
    kLogScriptingError = 1 << 8,
    kLogScriptingWarning = 1 << 9,
    kLogScriptingLog = 1 << 10,
    kLogScriptCompileError = 1 << 11,
    kLogScriptCompileWarning = 1 << 12,
    kLogStickyError = 1 << 13,
    kLogMayIgnoreLineNumber = 1 << 14,
    kLogReportBug = 1 << 15,
    kLogScriptingException = 1 << 17,
    kLogDontExtractStacktrace = 1 << 18,
    kLogGraphicsCompileError = 1 << 20,
    kLogScriptingAssertion = 1 << 21,

    // Modes passed by engine code.
    kLogModeError = 1,
    kLogModeFatal = 17,
    kLogModeWarning = 512,
    kLogModeLog = 4,
    kLogModeErrorLevel3 = 2052,
    kLogModeConsistency = 0x8011,
    kLogModeErrorNoStacktrace = 0x40001,
    kLogModeWarningNoStacktrace = 0x40200,
    kLogModeException = 0x20100
};

// The managed API's log types.
enum LogType : int
{
    LogType_Error = 0,
    LogType_Assert = 1,
    LogType_Warning = 2,
    LogType_Log = 3,
    LogType_Exception = 4,
    LogType_NumLevels = 5
};

// Stack-trace settings per log type.
enum StackTraceLogType : int
{
    kStackTraceLogNone = 0,
    kStackTraceLogScriptOnly = 1,
    kStackTraceLogFull = 2
};

// One message on its way through the log; built on the stack per message.
struct LogEntry
{
    const char* message;
    const char* stackTrace;         // empty unless filled in
    const char* strippedStackTrace; // empty unless filled in; shown on the console
    int errorNum;                   // 0 = none
    const char* file;               // engine callers pass an empty string
    int line;
    int mode;
    int instanceID;                 // context object, 0 = none
    int identifier;                 // 0 = none
    void* extra;                    // null in engine calls
    bool sendToCallbacks;
};

// Log type of a mode word (first match: exception, error, assert, warning).
LogType LogTypeFromMode(int mode);
// Console level of a mode word: 3, 2, 1 or 0.
int ConsoleLevelFromMode(int mode);

void LogMessage(const char* message, int errorNum, const char* file, int line, int mode, int instanceID, int identifier, void* extra);
// Fills in the stack traces of the entry, then LogOutput.
void LogDispatch(LogEntry& entry);
// Log callbacks and console output of a finished entry.
void LogOutput(const LogEntry& entry);

// Produces script stack traces: (message, out stack trace, out stripped stack
// trace, error number, in/out file, in/out line, mode, instance id).
typedef void (*StackTraceProvider)(const char* message, core::string& stackTrace, core::string& strippedStackTrace,
                                   int errorNum, core::string& file, int& line, int mode, int instanceID);
void SetStackTraceProvider(StackTraceProvider provider);

void SetStackTraceLogTypeAll(int value);
void SetStackTraceLogType(LogType type, int value);
int GetStackTraceLogType(LogType type);

#if defined(__GNUC__)
#define VELMO_LOG_PRINTF(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#else
#define VELMO_LOG_PRINTF(fmtIndex, firstArg)
#endif

// Console output. Plain ConsolePrint uses level 5; the log prints at 0 to 3.
enum { kConsolePrintLevel = 5, kConsolePrintLinesDefaultMaximum = 1023 };
void ConsolePrint(const char* format, ...) VELMO_LOG_PRINTF(1, 2);
void ConsolePrintAtLevel(int level, const char* format, ...) VELMO_LOG_PRINTF(2, 3);
void ConsoleVPrintAtLevel(int level, const char* format, va_list args);

// A hook sees every console print first; answering false suppresses it.
typedef bool (*ConsoleHook)(int level, const char* format, va_list args);
void SetConsoleHook(ConsoleHook hook);
ConsoleHook GetConsoleHook();

// Prints a long text line by line, each line cut to maximumLineLength
// characters (1023 when -1).
void ConsolePrintLines(const char* text, int maximumLineLength = -1);

// Engine call sites pass an empty file name and their line number.
#define VELMO_LOG_WITH_MODE(msg, mode, instanceID) LogMessage((msg), 0, "", __LINE__, (mode), (instanceID), 0, nullptr)
#define ErrorString(msg) VELMO_LOG_WITH_MODE(msg, kLogModeError, 0)
#define WarningString(msg) VELMO_LOG_WITH_MODE(msg, kLogModeWarning, 0)
#define LogString(msg) VELMO_LOG_WITH_MODE(msg, kLogModeLog, 0)
#define FatalErrorString(msg) VELMO_LOG_WITH_MODE(msg, kLogModeFatal, 0)
#define ErrorStringWithInstanceID(msg, id) VELMO_LOG_WITH_MODE(msg, kLogModeError, id)
#define WarningStringWithInstanceID(msg, id) VELMO_LOG_WITH_MODE(msg, kLogModeWarning, id)
