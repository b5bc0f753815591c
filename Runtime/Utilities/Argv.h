#pragma once
// The process arguments, kept for the whole run: whether an option was given
// ("-name", compared without regard to ASCII case) and which values follow
// it, plus the run flags derived from them at start-up.

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"

// Stores the vector (element 0 included; it is referenced, not copied) and
// derives batch mode, test run, automated run and the log's stack-trace
// setting from it.
void SetupArgv(int argc, const char** argv);
int GetArgc();
const char** GetArgv();

bool HasCommandLineArgument(const char* name);
// Values following the first "-name": every element up to the first one that
// is not a value (empty, or "-" followed by anything but a digit).
dynamic_array<core::string> GetValuesForCommandLineArgument(const char* name);
core::string GetFirstValueForCommandLineArgument(const char* name);

// Whether an argument is an option ("-x"); "-", "-5" and non-dash texts are
// not. Shared with the boot configuration's argument merge.
bool IsCommandLineOption(const char* element);

bool IsBatchmode();
void SetBatchmode(bool value);
bool IsTestRun();
bool IsAutomatedRun();
bool IsInteractiveSession();
