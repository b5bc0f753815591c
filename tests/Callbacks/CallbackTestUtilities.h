/*
 * While a ConsoleCaptureScope lives, its hook appends each formatted print to one static string,
 * which is emptied when the next scope starts.
 */
#pragma once
// Console capture for the callback tests: every print joined into one text.

#include <cstdarg>
#include <cstdio>
#include <string>

#include "Runtime/Logging/LogAssert.h"

inline std::string& CapturedConsole()
{
    static std::string s_Text;
    return s_Text;
}

inline bool CaptureConsoleHook(int, const char* format, va_list args)
{
    // A longer print is cut to 1023 characters.
    char buffer[1024];
    vsnprintf(buffer, sizeof(buffer), format, args);
    CapturedConsole() += buffer;
    return false;
}

struct ConsoleCaptureScope
{
    ConsoleCaptureScope()
    {
        CapturedConsole().clear();
        SetConsoleHook(&CaptureConsoleHook);
    }
    // Sets no hook rather than an earlier one, so scopes must not be nested.
    ~ConsoleCaptureScope() { SetConsoleHook(nullptr); }
    const std::string& Text() const { return CapturedConsole(); }
};
