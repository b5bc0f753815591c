#pragma once
// One entry point records every message, warning, error and assertion with
// its source location and a mode word.

#include <cstdint>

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

void LogMessage(const char* message, int errorNum, const char* file, int line, int mode, int instanceID, int identifier, void* extra);

// Engine call sites pass an empty file name and their line number.
#define VELMO_LOG_WITH_MODE(msg, mode, instanceID) LogMessage((msg), 0, "", __LINE__, (mode), (instanceID), 0, nullptr)
#define ErrorString(msg) VELMO_LOG_WITH_MODE(msg, kLogModeError, 0)
#define WarningString(msg) VELMO_LOG_WITH_MODE(msg, kLogModeWarning, 0)
#define LogString(msg) VELMO_LOG_WITH_MODE(msg, kLogModeLog, 0)
#define FatalErrorString(msg) VELMO_LOG_WITH_MODE(msg, kLogModeFatal, 0)
#define ErrorStringWithInstanceID(msg, id) VELMO_LOG_WITH_MODE(msg, kLogModeError, id)
#define WarningStringWithInstanceID(msg, id) VELMO_LOG_WITH_MODE(msg, kLogModeWarning, id)
