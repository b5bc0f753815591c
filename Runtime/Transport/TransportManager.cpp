/*
 * Builds a transport manager from a test setup, runs its worker thread and takes everything down
 * in a fixed order. The destructor joins the worker first, then returns the messages waiting on
 * the hosts to their pool, store or group queue, then destroys the hosts and last the groups. The
 * process-wide pointer is set by InstallTransportManager and emptied by TransportShutdown, which
 * the registered clean-up step calls.
 */
#include "Runtime/Transport/TransportManager.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/ThreadsafeLinearAllocator.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/Transport/TransportUtilities.h"

namespace
{
TransportManager* s_Manager = nullptr;

const uint32_t kMessageBlockSize = 64;
const uint32_t kMessageBubbleSize = 16 * 1024;
const int kLinearBlockSize = 64 * 1024;

void CleanupStep(void*) { TransportShutdown(); }
} // namespace

TransportMessageGroup::TransportMessageGroup()
    : pool(kMemVnet, true, "TransportMessages", kMessageBlockSize, kMessageBubbleSize, 16)
{
}

TransportMessageStore::~TransportMessageStore()
{
    // The store owns the messages released into it, so they must have been made with VELMO_NEW
    // under kMemVnet.
    for (TransportMessage* m : messages)
        VELMO_DELETE(m, kMemVnet);
    messages.clear_dealloc();
}

TransportManager::TransportManager(const TransportTestSetup& setup) : m_Observer(setup.observer)
{
    for (TransportMessageGroup*& group : m_Groups)
        group = VELMO_NEW(TransportMessageGroup, kMemVnet);
    for (ThreadsafeLinearAllocator*& allocator : m_Allocators)
        allocator = VELMO_NEW(ThreadsafeLinearAllocator, kMemVnet, kLinearBlockSize, 4, "TransportLinearAllocator");
    // The count is clamped to what a uint8_t holds: 300 becomes 255 and -3 becomes 0. With no
    // hosts one slot is still built, its host null and its state 0.
    m_HostCount = uint8_t(setup.hostCount < 0 ? 0 : (setup.hostCount > 255 ? 255 : setup.hostCount));
    const int slots = m_HostCount ? m_HostCount : 1;
    m_Hosts = static_cast<TransportHostSlot*>(VELMO_MALLOC(kMemVnet, sizeof(TransportHostSlot) * size_t(slots)));
    m_Stores = static_cast<TransportMessageStore*>(VELMO_MALLOC(kMemVnet, sizeof(TransportMessageStore) * size_t(slots)));
    for (int h = 0; h < slots; ++h)
    {
        new (&m_Hosts[h]) TransportHostSlot();
        new (&m_Stores[h]) TransportMessageStore();
    }
    for (int h = 0; h < m_HostCount; ++h)
    {
        m_Hosts[h].host = VELMO_NEW(TransportHost, kMemVnet);
        m_Hosts[h].state = 1;
        // Messages of every source wait on the host's queue.
        for (int i = 0; i < setup.messagesPerHost; ++i)
        {
            // Source and group both follow i % 3, so five messages get the sources 0, 1, 2, 0, 1.
            // A pooled message must record the group whose pool it came from, because
            // ReleaseMessage picks the pool by that field.
            const uint8_t source = uint8_t(i % 3);
            TransportMessage* m = nullptr;
            if (source == TransportMessage::kFromPool)
                m = new (m_Groups[i % kTransportMessageGroupCount]->pool.Allocate(sizeof(TransportMessage))) TransportMessage();
            else
                m = VELMO_NEW(TransportMessage, kMemVnet);
            m->source = source;
            m->group = uint8_t(i % kTransportMessageGroupCount);
            m->host = uint8_t(h);
            m_Hosts[h].host->incoming.Enqueue(m);
        }
    }
    m_Counters = static_cast<TransportCounters*>(VELMO_MALLOC(kMemVnet, sizeof(TransportCounters)));
    *m_Counters = TransportCounters{{0, 0, 0, 0, 0}, TransportTimeMs()};
    m_StatisticsBlock = VELMO_MALLOC(kMemVnet, 256);
    m_Worker = VELMO_NEW(TransportWorker, kMemVnet);
    m_Extension = setup.extension;
    m_State = 2; // the worker never ran
    // If the thread fails to start, the state stays 2 and StopWorker has nothing to join.
    if (setup.startWorker && m_Worker->thread.Run(&WorkerMain, this))
        m_State = 1;
    m_Initialised = true;
}

void* TransportManager::WorkerMain(void* self)
{
    TransportManager& manager = *static_cast<TransportManager*>(self);
    for (;;)
    {
        manager.m_Worker->wake.WaitForSignal();
        // Quit is tested after each wake and before the counters are touched, so the wake that
        // ends the thread is not counted. The acquire pairs with the release store in StopWorker.
        if (manager.m_Worker->quit.load(std::memory_order_acquire))
            break;
        ++manager.m_Counters->counters[0];
    }
    // Everything the worker uses is still alive here.
    manager.Note("worker stopped");
    return nullptr;
}

void TransportManager::Note(const char* step) const
{
    if (m_Observer)
        m_Observer(step);
}

void TransportManager::ReleaseMessage(TransportMessage* message)
{
    // Pooled and stored messages go back at once whatever their refCount. A shared one with a
    // count of 2 survives the first call, and the second call sees the old value 1 and queues it
    // on its group. The host and group named in the message must still exist.
    switch (message->source)
    {
        case TransportMessage::kFromPool:
            m_Groups[message->group]->pool.Deallocate(message);
            break;
        case TransportMessage::kFromStore:
            m_Stores[message->host].messages.push_back(message);
            break;
        default:
            if (message->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
                m_Groups[message->group]->queues[1].Enqueue(message);
            break;
    }
}

void TransportManager::StopWorker()
{
    if (m_State == 2)
        return;
    // The flag has to be set before the signal; otherwise the worker could wake, find it false and
    // wait again, and the join would not return.
    m_Worker->quit.store(true, std::memory_order_release);
    *m_Counters = TransportCounters{{0, 0, 0, 0, 0}, TransportTimeMs()};
    m_Worker->wake.Signal();
    m_Worker->thread.WaitForExit(false);
    Note("worker joined");
}

void TransportManager::DrainHosts()
{
    // Runs after the worker is joined and while stores and groups are alive, since ReleaseMessage
    // hands messages to both.
    for (int h = 0; h < m_HostCount; ++h)
    {
        if (m_Hosts[h].state != 1 || !m_Hosts[h].host)
            continue;
        while (void* element = m_Hosts[h].host->incoming.Dequeue())
            ReleaseMessage(static_cast<TransportMessage*>(element));
    }
    Note("hosts drained");
}

void TransportManager::DestroyHosts()
{
    // The same slot count as in the constructor, so the spare slot of a manager without hosts is
    // destroyed too. The arrays are raw blocks filled by placement new, hence the explicit
    // destructor calls before each block is freed.
    const int slots = m_HostCount ? m_HostCount : 1;
    for (int h = 0; h < slots; ++h)
        m_Stores[h].~TransportMessageStore();
    FreeWithLabel(m_Stores, kMemVnet);
    for (int h = 0; h < slots; ++h)
        VELMO_DELETE(m_Hosts[h].host, kMemVnet);
    for (int h = 0; h < slots; ++h)
        m_Hosts[h].~TransportHostSlot();
    FreeWithLabel(m_Hosts, kMemVnet);
    m_Stores = nullptr;
    m_Hosts = nullptr;
    Note("hosts destroyed");
}

TransportManager::~TransportManager()
{
    // The worker reads m_Worker and writes m_Counters, so it must be joined before either is
    // freed. With a running worker the observer hears: worker stopped (on the worker's own
    // thread), worker joined, hosts drained, hosts destroyed, groups destroyed.
    StopWorker();
    DrainHosts();
    FreeWithLabel(m_Counters, kMemVnet);
    FreeWithLabel(m_StatisticsBlock, kMemVnet);
    m_Counters = nullptr;
    m_StatisticsBlock = nullptr;
    VELMO_DELETE(m_Worker, kMemVnet);
    m_Worker = nullptr;
    DestroyHosts();
    VELMO_DELETE(m_Extension, kMemVnet);
    m_Extension = nullptr;
    m_Initialised = false;
    // Freed shared messages wait on their groups' queues until the groups go.
    for (TransportMessageGroup* group : m_Groups)
        while (void* element = group->queues[1].Dequeue())
            VELMO_DELETE(static_cast<TransportMessage*>(element), kMemVnet);
    for (ThreadsafeLinearAllocator* allocator : m_Allocators)
        VELMO_DELETE(allocator, kMemVnet);
    for (TransportMessageGroup* group : m_Groups)
        VELMO_DELETE(group, kMemVnet);
    Note("groups destroyed");
}

TransportManager* GetTransportManager()
{
    return s_Manager;
}

void InstallTransportManager(TransportManager* manager)
{
    // Only the pointer is stored; a manager installed before is not destroyed here. The check
    // keeps the notice registered once over repeated installs, and installing null leaves it
    // registered.
    s_Manager = manager;
    if (manager && !GetEngineCallbacks().playerPauseChanged.IsRegistered(&TransportSuspendNotice))
        GetEngineCallbacks().playerPauseChanged.Register(&TransportSuspendNotice);
}

void TransportShutdown()
{
    if (!s_Manager)
        return;
    PlayerLoopCallbacks& table = GetPlayerLoopCallbacks();
    table.slots[kTransportPlayerLoopSlot] = nullptr;
    SetNetworkTransportInterface(nullptr);
    GetEngineCallbacks().playerPauseChanged.Unregister(&TransportSuspendNotice);
    // Deletion uses kMemVnet, so an installed manager must have been allocated with that label.
    // The pointer is cleared afterwards, which makes a second shutdown do nothing.
    VELMO_DELETE(s_Manager, kMemVnet);
    s_Manager = nullptr;
}

void TransportSuspendNotice(bool paused)
{
    if (paused && s_Manager && s_Manager->IsInitialised())
        LogString("Network layer will still work after application suspends");
}

void RegisterTransportModule()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterRuntimeInitializeAndCleanup::Register(nullptr, &CleanupStep, 0, nullptr);
}
