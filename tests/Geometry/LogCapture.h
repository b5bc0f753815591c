/*
 * Routes console output into one static text buffer while an instance lives, then restores the
 * previous hook. Constructing another instance clears the shared text, so nested captures lose
 * what the outer one collected.
 */
#pragma once
// Collects what the log prints while a test runs.

#include <cstdarg>
#include <cstdio>
#include <string>

#include "Runtime/Logging/LogAssert.h"

class LogCapture
{
public:
    LogCapture() : m_Previous(GetConsoleHook())
    {
        Text().clear();
        SetConsoleHook(&Hook);
    }
    ~LogCapture() { SetConsoleHook(m_Previous); }
    bool Contains(const char* text) const { return Text().find(text) != std::string::npos; }
    bool Empty() const { return Text().empty(); }

private:
    static std::string& Text()
    {
        static std::string text;
        return text;
    }
    static bool Hook(int, const char* format, va_list args)
    {
        char buffer[1024];
        va_list copy;
        // vsnprintf consumes the list it is given, so it works on a copy and the caller's list
        // stays usable.
        va_copy(copy, args);
        vsnprintf(buffer, sizeof(buffer), format, copy);
        va_end(copy);
        Text() += buffer;
        return false;
    }
    ConsoleHook m_Previous;
};
