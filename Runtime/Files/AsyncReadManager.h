#pragma once
// Reads byte ranges of files on one background thread, so that the loaders
// can have data brought into memory while the main thread goes on. Requests
// are read in queue order; up to ten files stay open between requests.

#include <atomic>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Files/FileUtilities.h"


// A read request; owned by the caller, which must not free it before it has
// completed.
struct AsyncReadCommand
{
    enum Status : uint32_t
    {
        kCompleted = 0,
        kQueued = 1,
        kFailed = 2
    };

    core::string fileName;
    void* buffer = nullptr;
    uint64_t size = 0;
    uint64_t offset = 0;
    // Changed under the manager's queue lock; read without it by waiters.
    std::atomic<uint32_t> status{ kCompleted };
    // Non-zero: fails without reading when taken. Any thread may set it
    // while the request is queued.
    std::atomic<uint32_t> cancelled{ 0 };
    void* userData = nullptr;
    bool waiting = false;      // a thread blocks in SyncRequest on it
    Semaphore doneSemaphore;
};

// The files kept open between requests: least recently used slot is reused.
class AsyncReadFileCache
{
public:
    enum { kSlotCount = 10 };

    explicit AsyncReadFileCache(MemLabelId label);
    ~AsyncReadFileCache();

    // The open file of the path, opening it (in the least recently used
    // slot) when needed; null (logged) when it cannot be opened.
    File* Lookup(const core::string& path);
    void Close(const core::string& path);
    void CloseAll();

    // Whether the path is open, and how many times files were opened.
    bool IsOpen(const core::string& path) const;
    int GetOpenCount() const { return m_OpenCount; }

private:
    [[maybe_unused]] MemLabelId m_Label;
    File m_Files[kSlotCount];
    core::string m_Paths[kSlotCount];
    uint32_t m_LastUse[kSlotCount];
    uint32_t m_UseCounter;
    int m_OpenCount;
};

class AsyncReadManager
{
public:
    AsyncReadManager();
    ~AsyncReadManager();
    AsyncReadManager(const AsyncReadManager&) = delete;
    AsyncReadManager& operator=(const AsyncReadManager&) = delete;

    // Starts the reader thread.
    void Start();
    // Stops and joins the reader thread; requests still queued then, or
    // queued later, fail at once.
    void Stop();

    void Request(AsyncReadCommand& command);
    // Blocks until the request is no longer queued.
    void SyncRequest(AsyncReadCommand& command);
    // Reads on the calling thread, without queueing.
    void ReadImmediately(AsyncReadCommand& command);
    void CloseCachedFile(const core::string& path);

    // For inspection: whether a path is open in the cache, and the number
    // of opens the cache made.
    bool IsFileCached(const core::string& path);
    int GetFileOpenCount();

private:
    static void* ThreadEntry(void* self);
    void ThreadLoop();
    // Reads under the file lock; the status the request completes with.
    uint32_t Read(AsyncReadCommand& command);
    void Complete(AsyncReadCommand& command, uint32_t status);

    dynamic_array<AsyncReadCommand*> m_Queue;
    Mutex m_QueueLock;
    Thread m_Thread;
    Semaphore m_WakeSemaphore;
    AsyncReadFileCache m_FileCache;
    Mutex m_FileLock;
    bool m_Stopped; // under the queue lock
};

// The process-wide instance, from CreateAsyncReadManager to
// ReleaseAsyncReadManager; null outside that time.
void CreateAsyncReadManager();
void ReleaseAsyncReadManager();
AsyncReadManager* GetAsyncReadManagerPtr();
AsyncReadManager& GetAsyncReadManager();
