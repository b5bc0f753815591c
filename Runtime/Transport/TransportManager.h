#pragma once
// The network transport's manager as far as its lifetime goes: hosts with
// their connections' incoming queues, a worker thread, message groups
// (a block pool and two queues each), linear allocators and per-host
// message stores. This build has no operation that configures or starts a
// transport, so the process-wide reference stays empty in the player and
// its clean-up step and suspend notice do nothing; tests make a manager
// with the test constructor to check the teardown.

#include <atomic>
#include <cstdint>

#include "Runtime/Allocator/FixedBlockPool.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transport/SpscQueue.h"

class ThreadsafeLinearAllocator;

enum { kTransportMessageGroupCount = 3, kTransportPlayerLoopSlot = 71 };

// A message in flight. A pooled message goes back to its group's pool, a
// stored one to its host's store; a shared one is counted and, at zero,
// queued as free on its group.
struct TransportMessage
{
    enum Source : uint8_t
    {
        kFromPool,
        kFromStore,
        kShared
    };
    std::atomic<int32_t> refCount{1};
    uint8_t source = kFromPool;
    uint8_t group = 0;
    uint8_t host = 0;
};

struct TransportMessageGroup
{
    TransportMessageGroup();
    FixedBlockPool pool;
    SpscQueue queues[2]; // [0] outgoing, [1] freed shared messages
};

// A host's spare messages.
struct TransportMessageStore
{
    TransportMessageStore() : messages(kMemVnet) {}
    ~TransportMessageStore();
    dynamic_array<TransportMessage*> messages;
};

class TransportHost
{
public:
    virtual ~TransportHost() {}
    SpscQueue incoming;
};

struct TransportHostSlot
{
    TransportHost* host = nullptr;
    int32_t state = 0; // 1 in use
    Mutex mutex;
};

struct TransportCounters
{
    uint32_t counters[5];
    uint32_t startTimeMs;
};

struct TransportWorker
{
    Thread thread;
    std::atomic<bool> quit{false};
    Semaphore wake;
};

// The owned object the manager destroys last among its parts.
class TransportExtension
{
public:
    virtual ~TransportExtension() {}
};

// What the test constructor makes: hosts in use, the worker running or
// not (state 2: it never ran), messages waiting on the hosts' queues.
struct TransportTestSetup
{
    int hostCount = 1;
    bool startWorker = true;
    int messagesPerHost = 0;
    TransportExtension* extension = nullptr; // owned by the manager
    // Told each teardown step by name, in order (may be null).
    void (*observer)(const char* step) = nullptr;
};

class TransportManager
{
public:
    explicit TransportManager(const TransportTestSetup& setup);
    ~TransportManager();
    TransportManager(const TransportManager&) = delete;
    TransportManager& operator=(const TransportManager&) = delete;

    bool IsInitialised() const { return m_Initialised; }
    int32_t GetState() const { return m_State; }
    TransportHostSlot& GetHostSlot(int index) { return m_Hosts[index]; }
    TransportMessageGroup& GetGroup(int index) { return *m_Groups[index]; }
    const TransportCounters* GetCounters() const { return m_Counters; }
    // Returns a message the way teardown drains it.
    void ReleaseMessage(TransportMessage* message);

private:
    static void* WorkerMain(void* self);
    void Note(const char* step) const;
    void StopWorker();
    void DrainHosts();
    void DestroyHosts();

    bool m_Initialised = false;
    int32_t m_State = 0;
    TransportMessageGroup* m_Groups[kTransportMessageGroupCount] = {};
    ThreadsafeLinearAllocator* m_Allocators[2] = {};
    uint8_t m_HostCount = 0;
    TransportHostSlot* m_Hosts = nullptr;
    TransportMessageStore* m_Stores = nullptr;
    TransportCounters* m_Counters = nullptr;
    void* m_StatisticsBlock = nullptr;
    TransportWorker* m_Worker = nullptr;
    TransportExtension* m_Extension = nullptr;
    void (*m_Observer)(const char*) = nullptr;
};

// The process-wide reference: none unless a caller installs a manager
// (which also puts the suspend notice among the pause callbacks).
TransportManager* GetTransportManager();
void InstallTransportManager(TransportManager* manager);

// Engine clean-up: with a manager, clears player-loop slot 71 and the
// engine's transport hook, removes the suspend notice, destroys and frees
// the manager. Nothing without one.
void TransportShutdown();
// Pause callback: logs that the network keeps working while a running
// transport is suspended.
void TransportSuspendNotice(bool paused);

// Registers the clean-up step (once per process).
void RegisterTransportModule();
