#pragma once
// The managed runtime's error and console machinery joined to the engine:
// the unhandled-error hook that logs an error chain and hands the error's
// texts to the engine, the engine's own error type, and the text writer
// console output goes through.

#include <cstdint>

#include "Platform/Xentra/XentraObject.h"

class XentraImage;

class UnhandledExceptionHandler : public XentraObject
{
public:
    // Installs the handler on the runtime's unhandled-error event once;
    // later calls reuse it.
    static void RegisterUECatcher();
    // The event's handler: the error object of the event (null or not an
    // error: the engine gets three null strings and nothing is logged).
    static void OnUnhandledError(XentraObject* sender, XentraObject* errorObject);
    // Logs the error, then its inner error, until one has none.
    static void LogErrorChain(XentraException* error);
    static bool IsRegistered();
};

// VelmoEngine.VelmoException
class VelmoException : public XentraException
{
public:
    enum : uint32_t { kDefaultHResult = 0x80004003u };
    // Kept here because the base error type has no error-code field.
    int32_t hResult = static_cast<int32_t>(kDefaultHResult);

    void Construct();
};

// VelmoEngine.VelmoLogWriter
class VelmoLogWriter : public XentraObject
{
public:
    // The writer console output goes to, once installed.
    static VelmoLogWriter* s_ConsoleOut;

    static void Install();
    void WriteChar(char16_t c);
    void WriteString(XentraString* text);
};

void RegisterManagedErrorClasses(XentraImage* image);
