/*
 * Exercises a pointer queue, the reset of a connection and the teardown of the transport manager.
 * The fixture empties a shared list of step names, starts a test runtime and captures the log; the
 * manager's observer and the extension's destructor then append to that list as the teardown
 * reaches them. The shutdown tests compare the whole list, so a step that is missing, extra or out
 * of order fails them. The queue and connection tests run without the fixture.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Transport/SpscQueue.h"
#include "Runtime/Transport/TransportManager.h"
#include "Runtime/Transport/TransportUtilities.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/Runtime/TestRuntime.h"

namespace
{
std::vector<std::string> s_Steps;
void Observe(const char* step) { s_Steps.push_back(step); }

class Extension : public TransportExtension
{
public:
    ~Extension() override { s_Steps.push_back("extension destroyed"); }
};

// Only its address matters: placed in the player loop slot, it shows whether a shutdown cleared
// the slot or left it alone.
void Marker() {}

class TransportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Steps.clear();
        TestRuntimeSetup setup;
        setup.gameManagerClasses = false;
        StartTestRuntime(setup);
        LogCapture::Begin();
        LogCapture::KeepOffConsole();
    }
    void TearDown() override
    {
        LogCapture::End();
        // Takes down a manager that a test left installed when an assertion ended it early; this
        // has to come before the runtime stops.
        TransportShutdown();
        StopTestRuntime();
    }
};

// The queue carries bare pointers, so small integers are cast to them and back. Elements start at
// 1, because 0 would become the null that Dequeue returns for an empty queue.
int Element(void* p) { return int(reinterpret_cast<intptr_t>(p)); }
void* Element(int i) { return reinterpret_cast<void*>(intptr_t(i)); }
} // namespace

TEST(SpscQueue, FirstInFirstOutAndNodesAreReused)
{
    SpscQueue queue;
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(queue.Enqueue(Element(i)));
    EXPECT_EQ(3, queue.GetCount());
    EXPECT_EQ(1, Element(queue.Dequeue()));
    EXPECT_EQ(2, Element(queue.Dequeue()));
    EXPECT_EQ(3, Element(queue.Dequeue()));
    EXPECT_EQ(nullptr, queue.Dequeue());
    EXPECT_EQ(0, queue.GetCount());

    // A steady stream takes no new nodes once the first ones are passed.
    const int32_t nodes = queue.GetAllocatedNodeCount();
    for (int i = 0; i < 1000; ++i)
    {
        ASSERT_TRUE(queue.Enqueue(Element(i + 1)));
        ASSERT_EQ(i + 1, Element(queue.Dequeue()));
    }
    EXPECT_EQ(nodes, queue.GetAllocatedNodeCount());

    // No node to be had: false and nothing queued.
    SetSpscQueueAllocationFailsForTests(true);
    // Made after the switch is on, so it can have no spare nodes to fall back on, as the first
    // queue has.
    SpscQueue fresh;
    EXPECT_FALSE(fresh.Enqueue(Element(7)));
    EXPECT_EQ(0, fresh.GetCount());
    EXPECT_EQ(nullptr, fresh.Dequeue());
    // The switch is not tied to one queue, so leaving it on would make later tests fail.
    SetSpscQueueAllocationFailsForTests(false);
}

TEST(SpscQueue, OneProducerAndOneConsumerThread)
{
    SpscQueue queue;
    const int n = 200000;
    std::thread producer([&] {
        for (int i = 1; i <= n; ++i)
            while (!queue.Enqueue(Element(i)))
            {
            }
    });
    int expected = 1;
    // The consumer polls: null means nothing has arrived yet. The expected number moves on only
    // with an element, so a lost, repeated or swapped one is caught at once.
    while (expected <= n)
        if (void* e = queue.Dequeue())
        {
            ASSERT_EQ(expected++, Element(e));
        }
    producer.join();
    EXPECT_EQ(nullptr, queue.Dequeue());
}

TEST(TransportConnection, ResetGivesAFreshConnection)
{
    TransportConfiguration config;
    TransportConnection connection;
    connection.configuration = &config;
    // Fields are dirtied first, so that the cleared values checked below can only come from Reset.
    connection.sendCounter = 9;
    connection.statistics[5] = 1;
    connection.lockWord = 3;
    connection.pending = VELMO_MALLOC(kMemVnet, 32);
    // Settings 1 to 4 give headers of 12, 16, 20 and 24; 0, 5 and -1 all give 6.
    const int settings[] = {0, 1, 2, 3, 4, 5, -1};
    const uint16_t sizes[] = {6, 12, 16, 20, 24, 6, 6};
    for (int i = 0; i < 7; ++i)
    {
        config.acknowledgementSetting = settings[i];
        connection.Reset();
        EXPECT_EQ(sizes[i], connection.headerSize) << settings[i];
    }
    EXPECT_EQ(3, connection.state);
    EXPECT_EQ(nullptr, connection.pending);
    EXPECT_EQ(0, connection.lockWord.load());
    EXPECT_EQ(0u, connection.sendCounter);
    EXPECT_EQ(0, connection.statistics[5]);
    EXPECT_EQ(~0ull, connection.window[7]);
    EXPECT_EQ(0xFF, connection.ackBuffer[0]);
    EXPECT_EQ(connection.lastReceiveTime - 1500u, connection.lastSendTime);
}

TEST_F(TransportTest, WithoutAManagerShutdownAndPauseDoNothing)
{
    GetPlayerLoopCallbacks().slots[kTransportPlayerLoopSlot] = &Marker;
    GetEngineCallbacks().playerPauseChanged.Invoke(true);
    TransportShutdown();
    EXPECT_EQ(&Marker, GetPlayerLoopCallbacks().slots[kTransportPlayerLoopSlot]);
    EXPECT_TRUE(LogCapture::Entries().empty());
    GetPlayerLoopCallbacks().slots[kTransportPlayerLoopSlot] = nullptr;
}

TEST_F(TransportTest, ShutdownJoinsTheWorkerBeforeAnythingItUsesGoes)
{
    TransportTestSetup setup;
    setup.hostCount = 2;
    setup.messagesPerHost = 6;
    // The manager takes the extension over: nothing here deletes it, yet its destructor reports
    // during the shutdown.
    setup.extension = VELMO_NEW(Extension, kMemVnet);
    setup.observer = &Observe;
    InstallTransportManager(VELMO_NEW(TransportManager, kMemVnet, setup));
    ASSERT_EQ(1, GetTransportManager()->GetState());
    GetPlayerLoopCallbacks().slots[kTransportPlayerLoopSlot] = &Marker;

    // Paused while it runs: the notice.
    GetEngineCallbacks().playerPauseChanged.Invoke(false);
    EXPECT_EQ(0, LogCapture::Count("Network layer will still work after application suspends"));
    GetEngineCallbacks().playerPauseChanged.Invoke(true);
    EXPECT_EQ(1, LogCapture::Count("Network layer will still work after application suspends"));

    TransportShutdown();
    EXPECT_EQ(nullptr, GetTransportManager());
    EXPECT_EQ(nullptr, GetPlayerLoopCallbacks().slots[kTransportPlayerLoopSlot]);
    EXPECT_FALSE(GetEngineCallbacks().playerPauseChanged.IsRegistered(&TransportSuspendNotice));
    // The join comes before the hosts are drained, so no worker can still be using them; the
    // extension outlives the hosts and the groups go last.
    EXPECT_EQ((std::vector<std::string>{"worker stopped", "worker joined", "hosts drained", "hosts destroyed",
                                        "extension destroyed", "groups destroyed"}),
              s_Steps);
}

TEST_F(TransportTest, AManagerWhoseWorkerNeverRanIsTornDownToo)
{
    TransportTestSetup setup;
    setup.startWorker = false;
    setup.messagesPerHost = 3;
    setup.observer = &Observe;
    InstallTransportManager(VELMO_NEW(TransportManager, kMemVnet, setup));
    // State 2 instead of 1 marks a manager without a running worker. Its step list has no worker
    // entries, and no extension entry since none was given.
    EXPECT_EQ(2, GetTransportManager()->GetState());
    TransportShutdown();
    EXPECT_EQ((std::vector<std::string>{"hosts drained", "hosts destroyed", "groups destroyed"}), s_Steps);
}
