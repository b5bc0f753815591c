#pragma once
// Bound functions of Application, SystemInfo, Time, PlayerPrefs, Debug,
// DebugLogHandler, VelmoLogWriter, UnhandledExceptionHandler, LayerMask,
// SortingLayer and PropertyNameUtils, and the hook that forwards engine log
// entries to the managed log callback.

#include "Runtime/Callbacks/CallbackArray.h"

// Registers (true) or removes (false) the forwarder of log entries to the
// managed Application.CallLogCallback; registering twice keeps one entry.
void SetLogCallbackDefined(bool defined);
bool IsLogCallbackDefined();

// Called with 0 before and 1 after the preferences delete every key; made
// on first use.
CallbackArray1<int>& GetPlayerPrefsCallbacks();

// The mode word of a debug log entry of the managed log type.
int DebugLogModeFromLogType(int logType);
