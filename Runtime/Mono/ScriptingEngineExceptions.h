#pragma once
// VelmoEngine.VelmoException, the exception engine code raises for
// engine-side failures reported to scripts.

#include "Runtime/Mono/ScriptingExceptions.h"

// The class comes from the core module's registry, found by name; when that
// module lacks it, System.Exception is raised instead. The message is cut
// at 5119 bytes.
[[noreturn]] void RaiseVelmoException(const char* format, ...) VELMO_SCRIPTING_PRINTF(1, 2);
ScriptingExceptionPtr CreateVelmoException(const char* format, ...) VELMO_SCRIPTING_PRINTF(1, 2);
