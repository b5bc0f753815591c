#pragma once
// Small helpers of the allocator tests.

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "Runtime/Allocator/AllocatorSanitizer.h"
#include "Runtime/Logging/LogAssert.h"

// Reads allocator bookkeeping next to a block (poisoned in the sanitizer
// build).
template<class T>
T Peek(const void* p)
{
    T v;
    CopyAllocatorBytes(&v, p, sizeof(T));
    return v;
}

// Collects everything printed on the console (log messages included) while
// it lives, without printing it.
class ConsoleText
{
public:
    ConsoleText() : m_Previous(GetConsoleHook())
    {
        s_Current = this;
        SetConsoleHook(&Hook);
    }
    ~ConsoleText()
    {
        SetConsoleHook(m_Previous);
        s_Current = nullptr;
    }
    const std::string& Text() const { return m_Text; }
    bool Has(const char* s) const { return m_Text.find(s) != std::string::npos; }
    size_t Count(const char* s) const
    {
        size_t n = 0;
        for (size_t pos = m_Text.find(s); pos != std::string::npos; pos = m_Text.find(s, pos + 1))
            ++n;
        return n;
    }
    void Clear() { m_Text.clear(); }

private:
    static bool Hook(int, const char* format, va_list args)
    {
        char buffer[4096];
        va_list copy;
        va_copy(copy, args);
        vsnprintf(buffer, sizeof(buffer), format, copy);
        va_end(copy);
        // Allocator messages may come from several threads at once.
        static std::mutex s_Lock;
        std::lock_guard<std::mutex> guard(s_Lock);
        if (s_Current)
            s_Current->m_Text += buffer;
        return false;
    }
    static inline ConsoleText* s_Current = nullptr;
    std::string m_Text;
    ConsoleHook m_Previous;
};
