#pragma once
// The GUI's calls of script code that catch what the code raises: a
// behaviour's GUI method and a window's function. The GUI decides what an
// exception means (the GUI's exit ends the pass quietly, anything else is
// logged against its owner) and the frame goes on; these calls never hand
// an exception to the runtime's unhandled-exception end of the process.

#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

// Calls the parameterless GUI method on the object; what it raised, or null.
ScriptingExceptionPtr CallGUIMethodCatching(ScriptingMethodPtr method, ScriptingObjectPtr target);
// GUI.CallWindowDelegate with a window's function and settings; what it
// raised, or null (nothing is called while the managed GUI is not loaded).
ScriptingExceptionPtr CallWindowFunctionCatching(ScriptingObjectPtr function, int32_t id, int32_t ownerInstanceID, ScriptingObjectPtr skin,
                                                 int32_t forceRect, float width, float height, ScriptingObjectPtr style);
// GUIUtility.EndGUIFromException: ends the managed side of the pass and
// answers whether the exception was the GUI's exit. False when the managed
// GUI is missing or the answer itself raised.
bool GUIExceptionEndsPassQuietly(ScriptingExceptionPtr exception);
// The exception as one log entry against the owner's instance id.
void LogGUIException(ScriptingExceptionPtr exception, int32_t ownerInstanceID);
