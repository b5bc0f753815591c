/*
 * Keeps one process-wide record of malloc'd texts: identity slots are set by index, the exception
 * texts are filled on the main thread just before the trap, and a replaced copy is freed here.
 */
#include "Runtime/Misc/CrashInformation.h"

#include <cstdlib>
#include <cstring>

#include "Runtime/Threads/CurrentThread.h"

namespace
{
CrashInformation s_Crash = {};

// Plain heap copies: the block must stay readable whatever state the
// engine's allocators are in.
const char* Copy(const char* text)
{
    if (!text)
        return nullptr;
    const size_t n = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (copy)
        std::memcpy(copy, text, n + 1);
    return copy;
}

void Replace(const char*& slot, const char* text)
{
    // Copied before the old text is freed, so `text` may be the very pointer the slot holds; a
    // null text or a failed malloc leaves the slot null.
    const char* copy = Copy(text);
    std::free(const_cast<char*>(slot));
    slot = copy;
}
}

const CrashInformation& GetCrashInformation()
{
    return s_Crash;
}

void SetCrashIdentityText(int index, const char* text)
{
    if (index < 0 || index >= kCrashIdentityTextCount)
        return;
    Replace(s_Crash.identity[index], text);
}

void NativeUnhandledExceptionHandler(const char* exceptionType, const char* message, const char* stackTrace)
{
    if (!CurrentThreadIsMainThread())
        return;
    s_Crash.crashed = true;
    Replace(s_Crash.exceptionType, exceptionType);
    Replace(s_Crash.message, message);
    Replace(s_Crash.stackTrace, stackTrace);
    __builtin_trap();
}
