#pragma once
// Forwards every error, assertion and exception the engine logs on the main
// thread, with its stack trace and a short context (the active scene and
// the time since start), to the crash-report breadcrumb log. Installed once
// by the start-up loader. An error logged while the context is being built
// gets an empty context instead of recursing.

#include "Managed/VelmoEngine/Application.h"
#include "Platform/Xentra/XentraObject.h"

namespace Game
{
class ErrorReporter : public XentraObject
{
public:
    static bool installed;
    static bool building;
    static VelmoEngine::LogMessageHandler* listener;

    static void Install();
    static void OnLogMessage(XentraString* message, XentraString* stackTrace, VelmoEngine::LogType type);
    static XentraString* BuildContext();
    // Tests: back to not installed, the listener taken off.
    static void Reset();
};

void RegisterErrorReporterClasses(XentraImage* image);
} // namespace Game
