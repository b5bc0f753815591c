#pragma once
// The managed runtime's error and console machinery joined to the engine:
// the unhandled-error hook that logs an error chain and hands the error's
// texts to the engine, the engine's own error type, and the text writer
// console output goes through.

#include <cstdint>

#include "Platform/Xentra/XentraCorlibText.h"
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
    // Logs the error, then its inner error, until one has none or its inner
    // error was logged already.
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

// VelmoEngine.VelmoLogWriter: the text writer scripts' console output goes
// through once installed. Its writes go to the engine's console printer;
// every other write of the text writer ends in these two. As the
// class library's writers do, it holds a high surrogate written on its own
// until the next write, so that a pair written one unit at a time prints as
// its one character.
class VelmoLogWriter : public XentraTextWriter
{
public:
    // Creates a writer and makes it the class library's console output.
    static void Install();
    // The class library's shared UTF-8 encoding.
    XentraEncoding* get_Encoding() override;
    // A one-character string (a held high surrogate first, in the same
    // string); a high surrogate is held instead.
    void WriteChar(char16_t c) override;
    // The text unchanged, after a held high surrogate; null prints nothing.
    void WriteString(XentraString* text) override;
    // Prints a held high surrogate, which the engine replaces.
    void Flush() override;

private:
    char16_t TakeHeldHigh();

    // Not a managed field: the high surrogate held, or 0.
    char16_t m_HeldHigh = 0;
};

// VelmoEngine.ClassLibraryInitializer: the engine calls its static Init by
// name when scripting starts.
class ClassLibraryInitializer : public XentraObject
{
public:
    // Installs the engine's log writer as the console output.
    static void Init();
};

void RegisterManagedErrorClasses(XentraImage* image);
