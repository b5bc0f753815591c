#pragma once
// VelmoEngine.Debug, the static log API of scripts, over one Logger that
// filters by log type and turns messages into text, over DebugLogHandler,
// the sink that hands texts and exceptions to the engine's log. Scripts may
// build their own loggers over any sink.

#include <cstdint>

#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Object.h"
#include "Managed/VelmoEngine/ValueTypes.h"

class XentraImage;

namespace VelmoEngine
{
// VelmoEngine.LogHandlerInterface
class LogHandlerInterface : public XentraObject
{
public:
    virtual void LogFormat(LogType logType, Object* context, XentraString* format, XentraArrayRef<XentraObject*> args) = 0;
    virtual void LogException(XentraException* exception, Object* context) = 0;
};

// VelmoEngine.LoggerInterface: a sink that also takes message objects.
class LoggerInterface : public LogHandlerInterface
{
public:
    virtual void Log(LogType logType, XentraObject* message) = 0;
    virtual void LogWithContext(LogType logType, XentraObject* message, Object* context) = 0;
};

class Logger : public LoggerInterface
{
public:
    LogHandlerInterface* logHandler = nullptr;
    bool logEnabled = false;
    LogType filterLogType = LogType::Log;

    // Over the handler, enabled, filtering at Log (everything passes).
    void CtorWithHandler(LogHandlerInterface* handler);

    LogHandlerInterface* get_logHandler() { return logHandler; }
    void set_logHandler(LogHandlerInterface* handler) { logHandler = handler; }
    bool get_logEnabled() { return logEnabled; }
    void set_logEnabled(bool value) { logEnabled = value; }
    LogType get_filterLogType() { return filterLogType; }
    void set_filterLogType(LogType value) { filterLogType = value; }

    // Exceptions always pass an enabled logger; other types pass unless the
    // filter is Exception or the type is above the filter.
    bool PassesFilter(LogType logType);
    // "Null" for null, else the message's own text.
    static XentraString* MessageText(XentraObject* message);

    void Log(LogType logType, XentraObject* message) override;
    void LogWithContext(LogType logType, XentraObject* message, Object* context) override;
    void LogFormat(LogType logType, Object* context, XentraString* format, XentraArrayRef<XentraObject*> args) override;
    void LogException(XentraException* exception, Object* context) override;

private:
    LogHandlerInterface* HandlerOrRaise();
};

class DebugLogHandler : public LogHandlerInterface
{
public:
    void Ctor() {}
    // Composite formatting of the format over the arguments (errors of the
    // formatting propagate), then the engine's log.
    void LogFormat(LogType logType, Object* context, XentraString* format, XentraArrayRef<XentraObject*> args) override;
    void LogException(XentraException* exception, Object* context) override;

    static void Internal_Log(LogType level, XentraString* message, Object* context);
    static void Internal_LogException(XentraException* exception, Object* context);
};

class Debug : public XentraObject
{
public:
    static Logger* s_Logger;

    // The static logger, made on first use.
    static Logger* get_logger();

    static void Log(XentraObject* message);
    static void LogContext(XentraObject* message, Object* context);
    static void LogWarning(XentraObject* message);
    static void LogWarningContext(XentraObject* message, Object* context);
    static void LogError(XentraObject* message);
    static void LogErrorContext(XentraObject* message, Object* context);
    static void LogFormat(XentraString* format, XentraArrayRef<XentraObject*> args);
    static void LogWarningFormat(Object* context, XentraString* format, XentraArrayRef<XentraObject*> args);
    static void LogErrorFormat(Object* context, XentraString* format, XentraArrayRef<XentraObject*> args);
    static void LogException(XentraException* exception);
    static void LogExceptionContext(XentraException* exception, Object* context);

    static void DrawLine(Vector3 start, Vector3 end, Color color, float duration, bool depthTest);
    static void DrawLineWhite(Vector3 start, Vector3 end);
    static void DrawRay(Vector3 start, Vector3 dir, Color color, float duration, bool depthTest);
    static void DrawRayTimed(Vector3 start, Vector3 dir, Color color, float duration);
    static void DrawRayColored(Vector3 start, Vector3 dir, Color color);
    static void DrawRayWhite(Vector3 start, Vector3 dir);

    // Native-side helpers for scripts written in C++: the text as a message.
    static void Log(const char* text, Object* context = nullptr);
    static void LogWarning(const char* text, Object* context = nullptr);
    static void LogError(const char* text, Object* context = nullptr);
};

void RegisterDebugClasses(XentraImage* image);
} // namespace VelmoEngine
