/*
 * Carries errors that nothing caught, and text written to the console, from the managed runtime
 * into the engine. An unhandled error enters through the runtime hook, is logged link by link
 * along its chain, and is then handed to the native handler as strings. Console text enters
 * through the writer installed as the console's output, which can keep a lone high surrogate
 * between writes. The writer's methods share that held unit under one lock, and the lock is
 * released before the engine is called.
 */
#include "Managed/VelmoEngine/UnhandledErrors.h"

#include <cstring>

#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/DelegateUtility.h"
#include "Managed/VelmoEngine/InternalCalls.h"
#include "Managed/VelmoEngine/ObjectStack.h"
#include "Managed/VelmoEngine/Formatting.h"
#include "Managed/VelmoEngine/StackTraceUtility.h"
#include "Managed/VelmoEngine/VelmoEngineAssembly.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
InternalCall<void (*)(XentraString*, XentraString*, XentraString*)> s_NativeHandler(
    "VelmoEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler(System.String,System.String,System.String)");
InternalCall<void (*)(XentraString*)> s_WriteToLog("VelmoEngine.VelmoLogWriter::WriteStringToVelmoLog(System.String)");

// Set by the first registration and not cleared here, so the hook is installed once.
bool s_Registered = false;

// Guards the high surrogate a log writer holds; writes come from any thread.
Mutex s_LogWriterLock;

inline bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }

// The hook supplies only the error, so the sender is passed as null; the handler ignores it.
void OnRuntimeUnhandledException(XentraException* exception)
{
    UnhandledExceptionHandler::OnUnhandledError(nullptr, exception);
}
} // namespace

void UnhandledExceptionHandler::RegisterUECatcher()
{
    if (s_Registered)
        return;
    s_Registered = true;
    xentra_set_unhandled_exception_hook(&OnRuntimeUnhandledException);
}

bool UnhandledExceptionHandler::IsRegistered() { return s_Registered; }

void UnhandledExceptionHandler::OnUnhandledError(XentraObject*, XentraObject* errorObject)
{
    // Anything that is not an exception turns into null here, which makes the cast below valid.
    XentraObject* error = errorObject ? xentra_object_isinst(errorObject, xentra_core_classes().exception) : nullptr;
    if (!error)
    {
        s_NativeHandler(nullptr, nullptr, nullptr);
        return;
    }
    XentraException* e = static_cast<XentraException*>(error);
    LogErrorChain(e);
    // Only the outermost error's type name, message and stack trace are sent, in that order; inner
    // errors appear in the log alone.
    s_NativeHandler(xentra_string_new(xentra_object_get_class(e)->GetName()), e->message, xentra_exception_get_stack_trace(e));
}

void UnhandledExceptionHandler::LogErrorChain(XentraException* error)
{
    XentraException* e = error;
    // The length is counted before the walk, so a chain that loops back on itself still ends: with
    // errors A and B pointing at each other, a count of 2 logs A, then B, and stops.
    for (int32_t left = ExceptionChainLength(error); left > 0; --left, e = e->inner)
        VelmoEngine::Debug::LogException(e); // through the logger: its switch and handler apply
}

void VelmoException::Construct()
{
    message = xentra_string_new("An engine error occurred.");
    // The unsigned constant is above the int32_t maximum, so the cast stores the same bits as
    // -2147467261.
    hResult = static_cast<int32_t>(kDefaultHResult);
}

void VelmoLogWriter::Install()
{
    VelmoLogWriter* writer = xentra_new<VelmoLogWriter>();
    if (!writer)
        xentra_raise_out_of_memory();
    XentraConsole::SetOut(writer);
}

XentraEncoding* VelmoLogWriter::get_Encoding()
{
    XentraEncoding* utf8 = XentraEncoding::GetUTF8();
    if (!utf8)
        xentra_raise_out_of_memory();
    return utf8;
}

char16_t VelmoLogWriter::TakeHeldHigh()
{
    // Reading and clearing happen under one lock, so two threads cannot both print the same held
    // unit.
    Mutex::AutoLock lock(s_LogWriterLock);
    const char16_t held = m_HeldHigh;
    m_HeldHigh = 0;
    return held;
}

void VelmoLogWriter::WriteChar(char16_t c)
{
    char16_t units[2];
    int32_t count = 0;
    {
        Mutex::AutoLock lock(s_LogWriterLock);
        if (m_HeldHigh)
            units[count++] = m_HeldHigh;
        // A new high surrogate replaces the one just moved into units. Writing D83D and then DE00
        // prints nothing at first, then both units together; writing D83D twice prints the first
        // alone and keeps the second.
        m_HeldHigh = IsHighSurrogate(c) ? c : 0;
        if (!m_HeldHigh)
            units[count++] = c;
    }
    if (count)
        s_WriteToLog(xentra_string_new_utf16(units, count));
}

void VelmoLogWriter::WriteString(XentraString* text)
{
    // Null text leaves the held unit in place for the next write.
    const char16_t held = text ? TakeHeldHigh() : 0;
    if (held)
    {
        // One text: the engine joins the held unit with a low surrogate
        // that starts the text, and replaces it otherwise.
        const int32_t length = text->GetLength();
        XentraString* joined = xentra_string_new_size(length + 1);
        if (!joined)
            xentra_raise_out_of_memory();
        joined->GetChars()[0] = held;
        std::memcpy(joined->GetChars() + 1, text->GetChars(), static_cast<size_t>(length) * sizeof(char16_t));
        text = joined;
    }
    s_WriteToLog(text);
}

void VelmoLogWriter::Flush()
{
    const char16_t held = TakeHeldHigh();
    if (held)
        s_WriteToLog(xentra_string_new_utf16(&held, 1));
}

void ClassLibraryInitializer::Init() { VelmoLogWriter::Install(); }

void RegisterManagedErrorClasses(XentraImage* image)
{
    // Sealed and abstract together describe a static class: it can be neither derived from nor
    // instantiated.
    const uint16_t staticClass = kXentraTypeAttrPublic | kXentraTypeAttrSealed | kXentraTypeAttrAbstract;
    XentraClassBuilder<UnhandledExceptionHandler, XentraObject>(image, "VelmoEngine", "UnhandledExceptionHandler", staticClass)
        .Method("RegisterUECatcher", &UnhandledExceptionHandler::RegisterUECatcher)
        .Method("OnUnhandledError", &UnhandledExceptionHandler::OnUnhandledError, kXentraMethodPrivate)
        .Method("LogErrorChain", &UnhandledExceptionHandler::LogErrorChain, kXentraMethodPrivate);
    XentraClassBuilder<VelmoException, XentraException>(image, "VelmoEngine", "VelmoException")
        .Field("_HResult", &VelmoException::hResult, kXentraFieldPrivate)
        .Constructor(&VelmoException::Construct);
    XentraClassBuilder<VelmoLogWriter, XentraTextWriter>(image, "VelmoEngine", "VelmoLogWriter", kXentraTypeAttrSealed)
        .Method("Install", &VelmoLogWriter::Install)
        .Method("get_Encoding", &VelmoLogWriter::get_Encoding, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("Write", &VelmoLogWriter::WriteChar, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("Write", &VelmoLogWriter::WriteString, kXentraMethodPublic | kXentraMethodVirtual);
    XentraClassBuilder<ClassLibraryInitializer, XentraObject>(image, "VelmoEngine", "ClassLibraryInitializer", staticClass)
        .Method("Init", &ClassLibraryInitializer::Init);
}

void RegisterManagedDiagnosticsClasses(XentraImage* image)
{
    RegisterManagedStackTraceClasses(image);
    RegisterManagedErrorClasses(image);
}

void RegisterManagedBindingSupportClasses(XentraImage* image)
{
    RegisterManagedFormattingClasses(image);
    RegisterManagedCallbackBindingClasses(image);
    RegisterManagedObjectStackClass(image);
}
