#pragma once
// Collects console output through the console hook while it lives.

#include <cstdarg>
#include <string>
#include <vector>

#include "Runtime/Logging/LogAssert.h"

class ConsoleCapture
{
public:
    struct Print
    {
        int level;
        std::string text;
    };

    explicit ConsoleCapture(bool passThrough = false);
    ~ConsoleCapture();

    const std::vector<Print>& Prints() const { return m_Prints; }
    std::string Text() const; // every print joined
    void Clear() { m_Prints.clear(); }

private:
    static bool Hook(int level, const char* format, va_list args);
    std::vector<Print> m_Prints;
    ConsoleHook m_Previous;
};
