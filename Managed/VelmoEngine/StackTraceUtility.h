#pragma once
// VelmoEngine.StackTraceUtility: the stack-trace texts the engine attaches
// to log entries and to reports of script exceptions. The engine calls four
// of its static methods by name (ExtractStackTrace, PostprocessStacktrace,
// ExtractStringFromExceptionInternal, SetProjectFolder).
//
// Frame lines read "Namespace.Class:Method (ParamType,ParamType)", followed
// by " (at file:line)" when the frame knows its source position.

#include <cstdint>

#include "Platform/Xentra/XentraObject.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"

class XentraImage;

// One frame of a managed call stack as the formatter reads it. A frame
// without a method or without a declaring class writes nothing.
struct StackTraceFrame
{
    bool hasMethod = true;
    bool hasDeclaringType = true;
    core::string nameSpace;
    core::string className;
    core::string methodName;
    dynamic_array<core::string> parameterTypes;
    bool hasFileName = false;
    core::string fileName;
    int32_t line = 0;
};

// The calling thread's managed call stack, innermost first, without the
// first skipFrames frames. This runtime keeps no source positions, so no
// frame has a file name.
void CaptureStackTraceFrames(int skipFrames, dynamic_array<StackTraceFrame>& frames);

// The number of distinct exceptions met when following the inner exceptions
// from first: the walk ends at an exception without inner one, or before an
// exception already met, as inner-exception fields can be written to point
// back into their own chain. 0 for null.
int32_t ExceptionChainLength(XentraException* first);

class StackTraceUtility : public XentraObject
{
public:
    static XentraString* projectFolder;

    static void SetProjectFolder(XentraString* folder);
    static XentraString* ExtractStackTrace();
    static void ExtractStringFromExceptionInternal(XentraObject* exception, XentraString** message, XentraString** stackTrace);
    static XentraString* PostprocessStacktrace(XentraString* oldString, bool stripEngineInternalInformation);
    static bool IsSystemFrameLine(XentraObject* line);

    // The same on engine strings, for the managed members above and for tests.
    static core::string FormatStackTrace(const dynamic_array<StackTraceFrame>& frames);
    static core::string Postprocess(const core::string& oldString, bool strip);
    static bool IsSystemFrameText(const core::string& line);
    static core::string ProjectFolder();
};

void RegisterManagedStackTraceClasses(XentraImage* image);
