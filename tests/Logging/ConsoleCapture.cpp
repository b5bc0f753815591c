/*
 * Formats each message that reaches the console hook and stores it, with its level, in a capture's
 * list. The hook is a static function without an object, so the constructor passes it the list and
 * the pass-through answer in file statics.
 */
#include "ConsoleCapture.h"

#include <cstdio>

static ConsoleCapture* s_Active = nullptr;
static std::vector<ConsoleCapture::Print>* s_Target = nullptr;
static bool s_PassThrough = false;

ConsoleCapture::ConsoleCapture(bool passThrough) : m_Previous(GetConsoleHook())
{
    s_Active = this;
    s_Target = &m_Prints;
    s_PassThrough = passThrough;
    SetConsoleHook(&ConsoleCapture::Hook);
}

ConsoleCapture::~ConsoleCapture()
{
    SetConsoleHook(m_Previous);
    s_Active = nullptr;
    s_Target = nullptr;
}

std::string ConsoleCapture::Text() const
{
    std::string all;
    for (const Print& p : m_Prints)
        all += p.text;
    return all;
}

bool ConsoleCapture::Hook(int level, const char* format, va_list args)
{
    va_list copy;
    // Measuring uses up a va_list, so it runs on a copy and args stays fresh for the real
    // formatting.
    va_copy(copy, args);
    int length = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0)
        vsnprintf(&text[0], text.size() + 1, format, args);
    if (s_Target)
        s_Target->push_back({level, text});
    return s_PassThrough;
}
