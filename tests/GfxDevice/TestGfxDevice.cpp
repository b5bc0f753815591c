/*
 * Gathers the log's messages through a callback registered only while a LogCollector lives. The
 * list is a single static shared by all instances and emptied by each constructor, so messages
 * stay readable until the next collector is made.
 */
#include "TestGfxDevice.h"

#include <algorithm>

#include "Runtime/Callbacks/GlobalCallbacks.h"

namespace
{
std::vector<std::string>& Collected()
{
    static std::vector<std::string> messages;
    return messages;
}

void Collect(const LogEntry& entry, LogType, bool)
{
    Collected().push_back(entry.message);
}
}

LogCollector::LogCollector()
{
    Collected().clear();
    GetEngineCallbacks().logMessage.Register(&Collect);
}

LogCollector::~LogCollector()
{
    GetEngineCallbacks().logMessage.Unregister(&Collect);
}

const std::vector<std::string>& LogCollector::Messages() const { return Collected(); }

bool LogCollector::Contains(const std::string& text) const { return Count(text) > 0; }

// Counts whole-message matches, not substrings.
size_t LogCollector::Count(const std::string& text) const
{
    return std::count(Collected().begin(), Collected().end(), text);
}
