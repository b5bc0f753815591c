#pragma once
// Captures what the engine logs while a test runs, through the log's
// callback list, so that tests can assert on messages, modes and the
// context object, and where each message was logged from.

#include <cstdint>
#include <string>
#include <vector>

struct CapturedLog
{
    int mode;
    int32_t instanceID;
    std::string message;
    std::string file;
    int line;
    std::string stackTrace;
    std::string strippedStackTrace;
};

namespace LogCapture
{
// Empties the record and starts capturing; Begin while capturing only empties.
// Entries may come from any thread; read them once the logging threads are done.
void Begin();
void End();
// Keeps what the log and the engine print off the console until End; each
// print is recorded in Console() instead.
void KeepOffConsole();
// The console prints kept off since Begin, formatted, one entry per print.
std::vector<std::string>& Console();
// The prints of Console made at one console level (kConsolePrintLevel for
// ConsolePrint, 0 to 3 for the log's own prints), in order.
std::vector<std::string> ConsoleAtLevel(int level);
// Empties the console record alone, keeping the entries.
void ClearConsole();

std::vector<CapturedLog>& Entries();
// Empties the entries and the console record.
void Clear();
// Entries whose message contains the text.
int Count(const char* text);
// Entries whose message is the text exactly.
int CountExactly(const char* text);
bool Contains(const char* text);
// The messages alone, in order.
std::vector<std::string> Messages();

// Captures, with the console kept quiet (and its prints recorded), while it
// lives: for a test that checks the log or the console prints of a few steps. Not for use inside another capture.
class Scope
{
public:
    Scope()
    {
        Begin();
        KeepOffConsole();
    }
    ~Scope() { End(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};
}
