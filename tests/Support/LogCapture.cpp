/*
 * Two taps fill the record: a callback on the engine's log list appends each entry, and a console
 * hook, installed only on request, formats each print and stores it beside its level. Begin
 * empties the record and registers the callback; End puts the earlier hook back and unregisters,
 * but leaves the record readable. Writers and the clearing functions share one mutex, while the
 * readers take no lock.
 */
#include "tests/Support/LogCapture.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
bool s_Capturing = false;
std::mutex s_EntriesMutex;
bool s_OffConsole = false;
ConsoleHook s_PreviousConsoleHook = nullptr;
// The level of each print of Console, in the same order.
std::vector<int> s_ConsoleLevels;

void Capture(const LogEntry& entry, LogType, bool)
{
    std::lock_guard<std::mutex> lock(s_EntriesMutex);
    // A null string becomes an empty one, since std::string cannot be built from a null pointer.
    LogCapture::Entries().push_back(CapturedLog{ entry.mode, entry.instanceID, entry.message ? entry.message : "",
                                                 entry.file ? entry.file : "", entry.line,
                                                 entry.stackTrace ? entry.stackTrace : "",
                                                 entry.strippedStackTrace ? entry.strippedStackTrace : "" });
}

bool RecordConsole(int level, const char* format, va_list args)
{
    // vsnprintf uses up the list it is given, so the measuring pass and the writing pass each get
    // their own copy.
    va_list copy;
    va_copy(copy, args);
    const int length = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0)
    {
        va_copy(copy, args);
        // The size counts the terminator, which falls on the string's own closing null: "abc" has
        // length 3 and passes 4.
        vsnprintf(&text[0], text.size() + 1, format, copy);
        va_end(copy);
    }
    std::lock_guard<std::mutex> lock(s_EntriesMutex);
    LogCapture::Console().push_back(text);
    s_ConsoleLevels.push_back(level);
    return false;
}
}

namespace LogCapture
{
std::vector<CapturedLog>& Entries()
{
    static std::vector<CapturedLog> s_Entries;
    return s_Entries;
}

std::vector<std::string>& Console()
{
    static std::vector<std::string> s_Console;
    return s_Console;
}

void Begin()
{
    Clear();
    if (s_Capturing)
        return;
    GetEngineCallbacks().logMessage.Register(&Capture);
    s_Capturing = true;
}

void End()
{
    // Undone ahead of the capture check, so a hook installed without Begin is removed too.
    if (s_OffConsole)
    {
        SetConsoleHook(s_PreviousConsoleHook);
        s_OffConsole = false;
    }
    if (!s_Capturing)
        return;
    GetEngineCallbacks().logMessage.Unregister(&Capture);
    s_Capturing = false;
}

void KeepOffConsole()
{
    // A second pass would save RecordConsole itself as the earlier hook, and End would then leave
    // it installed.
    if (s_OffConsole)
        return;
    s_PreviousConsoleHook = GetConsoleHook();
    SetConsoleHook(&RecordConsole);
    s_OffConsole = true;
}

std::vector<std::string> ConsoleAtLevel(int level)
{
    std::vector<std::string> prints;
    const std::vector<std::string>& console = Console();
    // Both records grow together; a caller that emptied Console() alone left
    // older levels at the front.
    if (s_ConsoleLevels.size() < console.size())
        return prints;
    // With 5 levels and 3 prints, first is 2, so print 0 pairs with level 2 and print 2 with level
    // 4.
    const size_t first = s_ConsoleLevels.size() - console.size();
    for (size_t i = 0; i < console.size(); ++i)
        if (s_ConsoleLevels[first + i] == level)
            prints.push_back(console[i]);
    return prints;
}

void ClearConsole()
{
    std::lock_guard<std::mutex> lock(s_EntriesMutex);
    Console().clear();
    s_ConsoleLevels.clear();
}

void Clear()
{
    std::lock_guard<std::mutex> lock(s_EntriesMutex);
    Entries().clear();
    Console().clear();
    s_ConsoleLevels.clear();
}

int Count(const char* text)
{
    int n = 0;
    for (const CapturedLog& log : Entries())
        if (log.message.find(text) != std::string::npos)
            ++n;
    return n;
}

int CountExactly(const char* text)
{
    int n = 0;
    for (const CapturedLog& log : Entries())
        n += log.message == text;
    return n;
}

bool Contains(const char* text)
{
    return Count(text) > 0;
}

std::vector<std::string> Messages()
{
    std::vector<std::string> messages;
    for (const CapturedLog& log : Entries())
        messages.push_back(log.message);
    return messages;
}
}
