#include "Runtime/Files/AsyncReadManager.h"

#include <atomic>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

namespace
{
AsyncReadManager* s_AsyncReadManager = nullptr;

bool SamePath(const core::string& a, const core::string& b)
{
    return a.size() == b.size() && (a.empty() || memcmp(a.c_str(), b.c_str(), a.size()) == 0);
}
}

// ---------------------------------------------------------------------------
// Open-file cache

AsyncReadFileCache::AsyncReadFileCache(MemLabelId label) : m_Label(label), m_UseCounter(0), m_OpenCount(0)
{
    for (int i = 0; i < kSlotCount; ++i)
    {
        m_Paths[i] = core::string(label);
        m_LastUse[i] = 0;
    }
}

AsyncReadFileCache::~AsyncReadFileCache()
{
    CloseAll();
}

File* AsyncReadFileCache::Lookup(const core::string& path)
{
    const uint32_t use = ++m_UseCounter;
    for (int i = 0; i < kSlotCount; ++i)
    {
        if (m_LastUse[i] != 0 && SamePath(m_Paths[i], path))
        {
            m_LastUse[i] = use;
            return &m_Files[i];
        }
    }
    // Smallest stamp, lowest index among equals: free slots (stamp 0) first.
    int slot = 0;
    for (int i = 1; i < kSlotCount; ++i)
        if (m_LastUse[i] < m_LastUse[slot])
            slot = i;
    if (m_Files[slot].IsOpen())
        m_Files[slot].Close();
    if (!m_Files[slot].Open(path, kFileRead, kFileOpenNoOptions))
    {
        ErrorString(FormatString("Could not open file %s for read", path.c_str()).c_str());
        m_LastUse[slot] = 0;
        m_Paths[slot].clear();
        return nullptr;
    }
    ++m_OpenCount;
    m_LastUse[slot] = m_UseCounter;
    m_Paths[slot].assign(path);
    return &m_Files[slot];
}

void AsyncReadFileCache::Close(const core::string& path)
{
    for (int i = 0; i < kSlotCount; ++i)
    {
        if (m_LastUse[i] != 0 && SamePath(m_Paths[i], path))
        {
            if (m_Files[i].IsOpen())
                m_Files[i].Close();
            m_Paths[i].clear();
            m_LastUse[i] = 0;
            return;
        }
    }
}

void AsyncReadFileCache::CloseAll()
{
    for (int i = 0; i < kSlotCount; ++i)
    {
        if (m_Files[i].IsOpen())
            m_Files[i].Close();
        m_Paths[i].clear();
        m_LastUse[i] = 0;
    }
}

bool AsyncReadFileCache::IsOpen(const core::string& path) const
{
    for (int i = 0; i < kSlotCount; ++i)
        if (m_LastUse[i] != 0 && SamePath(m_Paths[i], path))
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// Manager

AsyncReadManager::AsyncReadManager() : m_Queue(kMemFile), m_FileCache(kMemFile), m_Stopped(false)
{
    m_Queue.reserve(16);
    m_Thread.SetName("AsyncReadManager");
}

AsyncReadManager::~AsyncReadManager()
{
    Stop();
    m_FileCache.CloseAll();
}

void AsyncReadManager::Start()
{
    {
        Mutex::AutoLock lock(m_QueueLock);
        m_Stopped = false;
    }
    if (!m_Thread.Run(&AsyncReadManager::ThreadEntry, this))
    {
        // Without a reader thread every request fails at once.
        Mutex::AutoLock lock(m_QueueLock);
        m_Stopped = true;
    }
}

void AsyncReadManager::Stop()
{
    if (m_Thread.IsRunning())
    {
        m_Thread.SignalQuit();
        std::atomic_thread_fence(std::memory_order_seq_cst);
        m_WakeSemaphore.Signal();
        m_Thread.WaitForExit(false);
    }
    // Whatever is still queued (queued after the last wake) fails now, and
    // so does every later request: nobody is left to read them.
    Mutex::AutoLock lock(m_QueueLock);
    m_Stopped = true;
    for (AsyncReadCommand* command : m_Queue)
    {
        const bool waiting = command->waiting;
        command->status = AsyncReadCommand::kFailed;
        if (waiting)
            command->doneSemaphore.Signal();
    }
    m_Queue.clear();
}

void AsyncReadManager::Request(AsyncReadCommand& command)
{
    {
        Mutex::AutoLock lock(m_QueueLock);
        if (m_Stopped)
        {
            command.status = AsyncReadCommand::kFailed;
            return;
        }
        command.status = AsyncReadCommand::kQueued;
        m_Queue.push_back(&command);
    }
    m_WakeSemaphore.Signal();
}

void AsyncReadManager::SyncRequest(AsyncReadCommand& command)
{
    if (command.status != AsyncReadCommand::kQueued)
        return;
    m_QueueLock.Lock();
    if (command.status != AsyncReadCommand::kQueued)
    {
        m_QueueLock.Unlock();
        return;
    }
    command.waiting = true;
    m_QueueLock.Unlock();
    command.doneSemaphore.WaitForSignal();
    Mutex::AutoLock lock(m_QueueLock);
    command.waiting = false;
}

uint32_t AsyncReadManager::Read(AsyncReadCommand& command)
{
    Mutex::AutoLock lock(m_FileLock);
    File* file = m_FileCache.Lookup(command.fileName);
    if (!file)
        return AsyncReadCommand::kFailed;
    const uint64_t read = file->ReadAt(command.offset, command.buffer, command.size);
    return read == command.size ? AsyncReadCommand::kCompleted : AsyncReadCommand::kFailed;
}

void AsyncReadManager::ReadImmediately(AsyncReadCommand& command)
{
    command.status = Read(command);
}

void AsyncReadManager::CloseCachedFile(const core::string& path)
{
    Mutex::AutoLock lock(m_FileLock);
    m_FileCache.Close(path);
}

bool AsyncReadManager::IsFileCached(const core::string& path)
{
    Mutex::AutoLock lock(m_FileLock);
    return m_FileCache.IsOpen(path);
}

int AsyncReadManager::GetFileOpenCount()
{
    Mutex::AutoLock lock(m_FileLock);
    return m_FileCache.GetOpenCount();
}

void AsyncReadManager::Complete(AsyncReadCommand& command, uint32_t status)
{
    // The waiting flag is read before the status is published: an owner
    // that polls the status (without waiting) may free the request as soon
    // as it sees it completed. A waiting owner cannot: it blocks on the
    // semaphore and then takes this lock.
    Mutex::AutoLock lock(m_QueueLock);
    const bool waiting = command.waiting;
    command.status = status;
    if (waiting)
        command.doneSemaphore.Signal();
}

void* AsyncReadManager::ThreadEntry(void* self)
{
    static_cast<AsyncReadManager*>(self)->ThreadLoop();
    return nullptr;
}

void AsyncReadManager::ThreadLoop()
{
    dynamic_array<AsyncReadCommand*> taken(kMemFile);
    taken.reserve(16);
    while (!m_Thread.IsQuitSignaled())
    {
        m_WakeSemaphore.WaitForSignal();
        {
            Mutex::AutoLock lock(m_QueueLock);
            taken.assign(m_Queue.begin(), m_Queue.end());
            m_Queue.clear();
        }
        // First queued, first read.
        for (AsyncReadCommand* command : taken)
        {
            if (command->cancelled.load(std::memory_order_relaxed) != 0)
            {
                Complete(*command, AsyncReadCommand::kFailed);
                continue;
            }
            Complete(*command, Read(*command));
        }
        taken.clear();
    }
}

void CreateAsyncReadManager()
{
    if (s_AsyncReadManager)
        return;
    void* memory = AllocateWithLabel(sizeof(AsyncReadManager), 16, kMemFile, kAllocateOptionNone, "", __LINE__);
    if (!memory)
    {
        ErrorString("CreateAsyncReadManager: out of memory.");
        return;
    }
    s_AsyncReadManager = new (memory) AsyncReadManager();
    s_AsyncReadManager->Start();
}

void ReleaseAsyncReadManager()
{
    if (!s_AsyncReadManager)
        return;
    AsyncReadManager* manager = s_AsyncReadManager;
    s_AsyncReadManager = nullptr;
    manager->Stop();
    manager->~AsyncReadManager();
    FreeWithLabel(manager, kMemFile);
}

AsyncReadManager* GetAsyncReadManagerPtr()
{
    return s_AsyncReadManager;
}

AsyncReadManager& GetAsyncReadManager()
{
    return *s_AsyncReadManager;
}
