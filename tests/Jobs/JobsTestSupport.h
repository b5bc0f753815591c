/*
 * Captures formatted log output into one shared string, and runs a callable in parallel on engine
 * threads. The console hook appends under a mutex that lookups also take, so a search never
 * overlaps an append. Since the string and the hook are shared, only one capture should live at a
 * time.
 */
#pragma once
// Small helpers shared by the job and lock-free list tests.

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"

// Collects the console output of the log while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        Text().clear();
        SetConsoleHook(&Hook);
    }
    ~LogCapture() { SetConsoleHook(nullptr); }

    bool Contains(const char* text) const
    {
        std::lock_guard<std::mutex> lock(Lock());
        return Text().find(text) != std::string::npos;
    }

private:
    static std::string& Text()
    {
        static std::string text;
        return text;
    }
    static std::mutex& Lock()
    {
        static std::mutex mutex;
        return mutex;
    }
    static bool Hook(int, const char* format, va_list args)
    {
        // Messages longer than 1023 characters are cut here, so a search cannot find text past
        // that point.
        char buffer[1024];
        vsnprintf(buffer, sizeof(buffer), format, args);
        std::lock_guard<std::mutex> lock(Lock());
        Text() += buffer;
        return false;
    }
};

// Runs body(index) on count engine threads and joins them.
template<class Body>
void RunOnThreads(int count, Body& body)
{
    struct Start
    {
        Body* body;
        int index;
    };
    static_assert(sizeof(Start) > 0, "");
    Thread threads[16];
    // Threads get pointers into this array and to body, so both must outlive the joins below. A
    // count above 16 is capped at 16.
    Start starts[16];
    for (int i = 0; i < count && i < 16; ++i)
    {
        starts[i] = {&body, i};
        threads[i].Run([](void* data) -> void* {
            Start* start = static_cast<Start*>(data);
            (*start->body)(start->index);
            return nullptr;
        }, &starts[i]);
    }
    for (int i = 0; i < count && i < 16; ++i)
        threads[i].WaitForExit(false);
}
