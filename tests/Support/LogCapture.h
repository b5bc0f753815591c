#pragma once
// Captures what the engine logs while a test runs, through the log's
// callback list, so that tests can assert on messages, modes and the
// context object.

#include <cstdint>
#include <string>
#include <vector>

struct CapturedLog
{
    int mode;
    int32_t instanceID;
    std::string message;
};

namespace LogCapture
{
// Empties the record and starts capturing; Begin while capturing only empties.
void Begin();
void End();

std::vector<CapturedLog>& Entries();
void Clear();
// Entries whose message contains the text.
int Count(const char* text);
bool Contains(const char* text);
// The messages alone, in order.
std::vector<std::string> Messages();
}
