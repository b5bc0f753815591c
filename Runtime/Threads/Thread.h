#pragma once
// A thread of the engine: a named POSIX thread with a priority class, a quit
// flag its body polls, and a per-thread temporary allocator that exists while
// the body runs.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <pthread.h>

#include "Runtime/Threads/Mutex.h"

// Priority classes, 0 (lowest) to 5 (highest); 2 is normal.
enum ThreadPriority : int
{
    kLowPriority = 0,
    kBelowNormalPriority = 1,
    kNormalPriority = 2,
    kAboveNormalPriority = 3,
    kHighPriority = 4,
    kRealtimeAudioPriority = 5
};

// Linux accepts thread names of at most 15 characters.
enum { kMaxPlatformThreadNameLength = 15 };

// Cuts a thread name to what the platform accepts (never inside a UTF-8
// sequence); out must hold kMaxPlatformThreadNameLength + 1 characters.
// A null name yields the empty text.
void MakePlatformThreadName(const char* name, char* out);

class Thread
{
public:
    typedef void* (*EntryFunction)(void* userData);

    Thread();
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the thread running entry(userData). stackSize 0 takes the
    // default stack and lets the priority choose the start-up scheduling
    // class; processorMask -1 means any processor. Answers false (logged)
    // when the thread could not be created; the object is then not running.
    bool Run(EntryFunction entry, void* userData, size_t stackSize = 0, int processorMask = -1);

    // Asks the body to return; the body polls IsQuitSignaled.
    void SignalQuit();
    bool IsQuitSignaled() const { return m_QuitRequested.load(std::memory_order_acquire); }

    // Joins the thread (signalling quit first when asked and running).
    void WaitForExit(bool signalQuit = true);

    bool IsRunning() const { return m_Running.load(std::memory_order_acquire); }

    void SetPriority(int priority);
    int GetPriority() const { return m_Priority; }

    // The name is copied; threads see it cut to the platform's limit.
    void SetName(const char* name);
    const char* GetName() const { return m_HasName ? m_Name : nullptr; }

    // Block size of the per-thread temporary allocator (default 64 KB).
    void SetTempAllocatorSize(size_t size) { m_TempAllocatorSize = size; }
    size_t GetTempAllocatorSize() const { return m_TempAllocatorSize; }

    int GetProcessorMask() const { return m_ProcessorMask; }

    // The entry result of the last run, valid once WaitForExit returned.
    void* GetExitCode() const { return m_ExitCode; }

private:
    static void* ThreadEntry(void* self);
    void ApplyPriority();

    pthread_t m_Handle;
    bool m_HasHandle;
    int m_CreationPriority; // scheduling value right after start (see Thread.cpp)
    bool m_ApplyStartClass; // default stack: the priority picks the start-up class
    int m_ProcessorMask;
    int m_SystemThreadId;   // kernel thread id while running, 0 otherwise
    pthread_t m_SystemHandle; // the handle as the thread itself sees it
    Mutex m_PriorityMutex;  // guards the two above and priority changes

    void* m_UserData;
    EntryFunction m_Entry;
    void* m_ExitCode;
    std::atomic<bool> m_Running;
    std::atomic<bool> m_QuitRequested;
    int m_Priority;
    size_t m_TempAllocatorSize;
    bool m_HasName;
    char m_Name[64];
};

// Sleeps for the given time; ThreadSleep(0) serves as a short yield.
void ThreadSleep(double seconds);

// The processor's spin-wait hint, for busy-wait loops.
void CpuYield();

// The calling thread, once woken, waits for the running thread's turn to end
// instead of taking its processor at once; it keeps its share of processor
// time and its priority. False when the system refused.
bool WakeCurrentThreadWithoutPreempting();
