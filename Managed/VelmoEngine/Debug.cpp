#include "Managed/VelmoEngine/Debug.h"

#include <cstring>

#include "Managed/VelmoEngine/Formatting.h"
#include "Managed/VelmoEngine/InternalCalls.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraKeptStrings.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
// ---- Logger --------------------------------------------------------------------

namespace
{
// The one-argument array a message is logged as, with "{0}" as its format.
XentraArrayRef<XentraObject*> OneArgument(XentraObject* value)
{
    XentraArrayRef<XentraObject*> args;
    args.array = xentra_array_new(xentra_core_classes().object, 1);
    if (!args.array)
        xentra_raise_out_of_memory();
    static_cast<XentraObject**>(args.array->GetElements())[0] = value;
    return args;
}

// The format every message is logged with, made once and held.
XentraString* MessageFormat()
{
    static XentraString* format = [] {
        XentraString* made = xentra_string_new("{0}");
        xentra_gchandle_new(made, false);
        return made;
    }();
    return format;
}
} // namespace


void Logger::CtorWithHandler(LogHandlerInterface* handler)
{
    logHandler = handler;
    logEnabled = true;
    filterLogType = LogType::Log;
}

bool Logger::PassesFilter(LogType logType)
{
    if (!logEnabled)
        return false;
    if (logType == LogType::Exception)
        return true;
    if (filterLogType == LogType::Exception)
        return false;
    return static_cast<int32_t>(logType) <= static_cast<int32_t>(filterLogType);
}

XentraString* Logger::MessageText(XentraObject* message)
{
    if (!message)
        return xentra_string_new("Null");
    // A string formats as itself.
    if (message->GetClass() == xentra_core_classes().string)
        return static_cast<XentraString*>(message);
    return ApiString::Format(MessageFormat(), OneArgument(message));
}

LogHandlerInterface* Logger::HandlerOrRaise()
{
    if (!logHandler)
        RaiseNullReference();
    return logHandler;
}

void Logger::Log(LogType logType, XentraObject* message) { LogWithContext(logType, message, nullptr); }

void Logger::LogWithContext(LogType logType, XentraObject* message, Object* context)
{
    if (!PassesFilter(logType))
        return;
    LogHandlerInterface* handler = HandlerOrRaise();
    XentraString* text = MessageText(message);
    // The engine's own handler formats "{0}" of one string as that string:
    // it takes the text with no argument array between.
    if (handler->GetClass() == XentraClassOf<DebugLogHandler>::Get())
        return DebugLogHandler::Internal_Log(logType, text, context);
    handler->LogFormat(logType, context, MessageFormat(), OneArgument(text));
}

void Logger::LogFormat(LogType logType, Object* context, XentraString* format, XentraArrayRef<XentraObject*> args)
{
    if (PassesFilter(logType))
        HandlerOrRaise()->LogFormat(logType, context, format, args);
}

void Logger::LogException(XentraException* exception, Object* context)
{
    if (logEnabled)
        HandlerOrRaise()->LogException(exception, context);
}

// ---- DebugLogHandler -------------------------------------------------------------

void DebugLogHandler::Internal_Log(LogType level, XentraString* message, Object* context)
{
    static InternalCall<void (*)(int32_t, XentraString*, XentraObject*)> s_Call(
        "VelmoEngine.DebugLogHandler::Internal_Log(VelmoEngine.LogType,System.String,VelmoEngine.Object)");
    s_Call(static_cast<int32_t>(level), message, context);
}

void DebugLogHandler::Internal_LogException(XentraException* exception, Object* context)
{
    static InternalCall<void (*)(XentraException*, XentraObject*)> s_Call(
        "VelmoEngine.DebugLogHandler::Internal_LogException(System.Exception,VelmoEngine.Object)");
    s_Call(exception, context);
}

void DebugLogHandler::LogFormat(LogType logType, Object* context, XentraString* format, XentraArrayRef<XentraObject*> args)
{
    Internal_Log(logType, ApiString::Format(format, args), context);
}

void DebugLogHandler::LogException(XentraException* exception, Object* context) { Internal_LogException(exception, context); }

// ---- Debug -----------------------------------------------------------------------

Logger* Debug::s_Logger = nullptr;

Logger* Debug::get_logger()
{
    if (!s_Logger)
    {
        DebugLogHandler* handler = xentra_new<DebugLogHandler>();
        Logger* logger = xentra_new<Logger>();
        if (!handler || !logger)
            xentra_raise_out_of_memory();
        logger->CtorWithHandler(handler);
        s_Logger = logger;
    }
    return s_Logger;
}

void Debug::Log(XentraObject* message) { get_logger()->Log(LogType::Log, message); }
void Debug::LogContext(XentraObject* message, Object* context) { get_logger()->LogWithContext(LogType::Log, message, context); }
void Debug::LogWarning(XentraObject* message) { get_logger()->Log(LogType::Warning, message); }
void Debug::LogWarningContext(XentraObject* message, Object* context)
{
    get_logger()->LogWithContext(LogType::Warning, message, context);
}
void Debug::LogError(XentraObject* message) { get_logger()->Log(LogType::Error, message); }
void Debug::LogErrorContext(XentraObject* message, Object* context) { get_logger()->LogWithContext(LogType::Error, message, context); }
void Debug::LogFormat(XentraString* format, XentraArrayRef<XentraObject*> args)
{
    get_logger()->LogFormat(LogType::Log, nullptr, format, args);
}
void Debug::LogWarningFormat(Object* context, XentraString* format, XentraArrayRef<XentraObject*> args)
{
    get_logger()->LogFormat(LogType::Warning, context, format, args);
}
void Debug::LogErrorFormat(Object* context, XentraString* format, XentraArrayRef<XentraObject*> args)
{
    get_logger()->LogFormat(LogType::Error, context, format, args);
}
void Debug::LogException(XentraException* exception) { get_logger()->LogException(exception, nullptr); }
void Debug::LogExceptionContext(XentraException* exception, Object* context) { get_logger()->LogException(exception, context); }

namespace
{
// The message string of a line written by C++ script code: a text logged
// again (a behaviour's periodic line, the same at every turn of its cycle)
// gets the string it had, so only a new text makes one.
XentraString* KeptMessage(const char* text)
{
    static XentraKeptStrings* kept = new XentraKeptStrings(XentraKeptStrings::kMaxSlots); // lives to process exit
    return text ? kept->Get(text, static_cast<uint32_t>(std::strlen(text))) : nullptr;
}
} // namespace

void Debug::Log(const char* text, Object* context) { LogContext(KeptMessage(text), context); }
void Debug::LogWarning(const char* text, Object* context) { LogWarningContext(KeptMessage(text), context); }
void Debug::LogError(const char* text, Object* context) { LogErrorContext(KeptMessage(text), context); }

void Debug::DrawLine(Vector3 start, Vector3 end, Color color, float duration, bool depthTest)
{
    static InternalCall<void (*)(Vector3*, Vector3*, Color*, float, bool)> s_Call(
        "VelmoEngine.Debug::INTERNAL_CALL_DrawLine(VelmoEngine.Vector3&,VelmoEngine.Vector3&,VelmoEngine.Color&,System.Single,"
        "System.Boolean)");
    s_Call(&start, &end, &color, duration, depthTest);
}

void Debug::DrawLineWhite(Vector3 start, Vector3 end) { DrawLine(start, end, Color::get_white(), 0.0f, true); }
void Debug::DrawRay(Vector3 start, Vector3 dir, Color color, float duration, bool depthTest)
{
    DrawLine(start, start + dir, color, duration, depthTest);
}
void Debug::DrawRayTimed(Vector3 start, Vector3 dir, Color color, float duration) { DrawRay(start, dir, color, duration, true); }
void Debug::DrawRayColored(Vector3 start, Vector3 dir, Color color) { DrawRay(start, dir, color, 0.0f, true); }
void Debug::DrawRayWhite(Vector3 start, Vector3 dir) { DrawRay(start, dir, Color::get_white(), 0.0f, true); }

void RegisterDebugClasses(XentraImage* image)
{
    const uint32_t interfaceFlags = kXentraTypeAttrPublic | kXentraTypeAttrInterface | kXentraTypeAttrAbstract;
    const uint16_t abstractMethod = kXentraMethodPublic | kXentraMethodVirtual | kXentraMethodAbstract;
    XentraClass* handlerInterface = XentraClassBuilder<LogHandlerInterface, XentraObject>(image, "VelmoEngine", "LogHandlerInterface", interfaceFlags)
                                        .Method("LogFormat", &LogHandlerInterface::LogFormat, abstractMethod)
                                        .Method("LogException", &LogHandlerInterface::LogException, abstractMethod);
    XentraClassBuilder<LoggerInterface, LogHandlerInterface>(image, "VelmoEngine", "LoggerInterface", interfaceFlags)
        .Method("Log", &LoggerInterface::Log, abstractMethod)
        .Method("Log", &LoggerInterface::LogWithContext, abstractMethod)
        .Method("LogFormat", &LogHandlerInterface::LogFormat, abstractMethod)
        .Method("LogException", &LogHandlerInterface::LogException, abstractMethod)
        .Implements(handlerInterface);
    XentraClassBuilder<Logger, LoggerInterface>(image, "VelmoEngine", "Logger")
        .Field("<logHandler>k__BackingField", &Logger::logHandler, kXentraFieldPrivate)
        .Field("<logEnabled>k__BackingField", &Logger::logEnabled, kXentraFieldPrivate)
        .Field("<filterLogType>k__BackingField", &Logger::filterLogType, kXentraFieldPrivate)
        .Method(".ctor", &Logger::CtorWithHandler, kXentraMethodPublic | kXentraMethodSpecialName)
        .Method("get_logHandler", &Logger::get_logHandler)
        .Method("set_logHandler", &Logger::set_logHandler)
        .Method("get_logEnabled", &Logger::get_logEnabled)
        .Method("set_logEnabled", &Logger::set_logEnabled)
        .Method("get_filterLogType", &Logger::get_filterLogType)
        .Method("set_filterLogType", &Logger::set_filterLogType)
        .Method("PassesFilter", &Logger::PassesFilter)
        .Method("MessageText", &Logger::MessageText, kXentraMethodPrivate)
        .Implements(handlerInterface);
    XentraClassBuilder<DebugLogHandler, LogHandlerInterface>(image, "VelmoEngine", "DebugLogHandler", kXentraTypeAttrSealed)
        .Constructor(&DebugLogHandler::Ctor)
        .Method("Internal_Log", &DebugLogHandler::Internal_Log, kXentraMethodPrivate)
        .Method("Internal_LogException", &DebugLogHandler::Internal_LogException, kXentraMethodPrivate);

    XentraClassBuilder<Debug, XentraObject>(image, "VelmoEngine", "Debug", kXentraTypeAttrPublic | kXentraTypeAttrSealed)
        .StaticField("s_Logger", &Debug::s_Logger, kXentraFieldPrivate)
        .Method("get_logger", &Debug::get_logger)
        .Method("Log", static_cast<void (*)(XentraObject*)>(&Debug::Log))
        .Method("Log", &Debug::LogContext)
        .Method("LogWarning", static_cast<void (*)(XentraObject*)>(&Debug::LogWarning))
        .Method("LogWarning", &Debug::LogWarningContext)
        .Method("LogError", static_cast<void (*)(XentraObject*)>(&Debug::LogError))
        .Method("LogError", &Debug::LogErrorContext)
        .Method("LogFormat", &Debug::LogFormat)
        .Method("LogWarningFormat", &Debug::LogWarningFormat)
        .Method("LogErrorFormat", &Debug::LogErrorFormat)
        .Method("LogException", &Debug::LogException)
        .Method("LogException", &Debug::LogExceptionContext)
        .Method("DrawLine", &Debug::DrawLine)
        .Method("DrawLine", &Debug::DrawLineWhite)
        .Method("DrawRay", &Debug::DrawRay)
        .Method("DrawRay", &Debug::DrawRayTimed)
        .Method("DrawRay", &Debug::DrawRayColored)
        .Method("DrawRay", &Debug::DrawRayWhite);
}
} // namespace VelmoEngine
