// The worker pool in process: items run on named workers, a null item stops
// one worker, stopping runs the pending work first, and a job's failure in
// the background work queue is logged while the workers go on. Results are read
// after the workers are joined, so nothing depends on thread timing.
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/WorkerPool.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "tests/Game/GameRuntime.h"
#include "tests/Support/LogCapture.h"

namespace
{
using Game::WorkerPool;

std::mutex s_Mutex;
std::vector<int32_t> s_Ran;
std::set<std::string> s_Workers;

class NumberedItem : public XentraObject
{
public:
    int32_t number = 0;
};

class ItemRunner : public XentraObject
{
public:
    void Run(XentraObject* item)
    {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        std::lock_guard<std::mutex> hold(s_Mutex);
        s_Ran.push_back(static_cast<NumberedItem*>(item)->number);
        s_Workers.insert(name);
    }
    void Fail() { Game::RaiseInvalidOperation("the job failed"); }
    void Succeed()
    {
        std::lock_guard<std::mutex> hold(s_Mutex);
        s_Ran.push_back(-1);
    }
};

void RegisterItems(XentraImage* image)
{
    XentraClassBuilder<NumberedItem, XentraObject>(image, "WorkerPoolTests", "NumberedItem");
    XentraClassBuilder<ItemRunner, XentraObject>(image, "WorkerPoolTests", "ItemRunner")
        .Method("Run", &ItemRunner::Run)
        .Method("Fail", &ItemRunner::Fail)
        .Method("Succeed", &ItemRunner::Succeed);
}

class WorkerPoolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartGameRuntime();
        static bool registered = [] {
            xentra_declare_assembly("WorkerPoolTests.dll", &RegisterItems);
            return xentra_domain_assembly_open(xentra_domain_get(), "WorkerPoolTests") != nullptr;
        }();
        ASSERT_TRUE(registered);
        s_Ran.clear();
        s_Workers.clear();
    }

    XentraObject* Item(int32_t number)
    {
        NumberedItem* item = xentra_new<NumberedItem>();
        item->number = number;
        return item;
    }
};
} // namespace

TEST_F(WorkerPoolTest, StoppingRunsThePendingItemsFirstOnNamedWorkers)
{
    std::string raised = RaisedBy([&] {
        ItemRunner* runner = xentra_new<ItemRunner>();
        WorkerPool* pool = WorkerPool::New(3, Game::WorkItemCallback::Create(runner, "Run"));
        EXPECT_EQ(3, pool->GetThreadCount());
        EXPECT_TRUE(pool->HasThreads());
        for (int32_t i = 0; i < 10; ++i)
            pool->Enqueue(Item(i));
        pool->Stop();
        EXPECT_EQ(3, pool->GetThreadCount()); // the list stays
        EXPECT_FALSE(pool->HasPendingWork());
        for (int32_t i = 0; i < pool->GetThreadCount(); ++i)
            EXPECT_FALSE(pool->threads.At(i)->get_IsAlive());
    });
    ASSERT_EQ("", raised);
    std::vector<int32_t> ran = s_Ran;
    std::sort(ran.begin(), ran.end());
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), ran);
    for (const std::string& name : s_Workers)
        EXPECT_TRUE(name == "Velmo worker 0" || name == "Velmo worker 1" || name == "Velmo worker 2") << name;
}

TEST_F(WorkerPoolTest, ANullItemStopsOneWorkerInsteadOfRunning)
{
    std::string raised = RaisedBy([&] {
        ItemRunner* runner = xentra_new<ItemRunner>();
        WorkerPool* pool = WorkerPool::New(2, Game::WorkItemCallback::Create(runner, "Run"));
        pool->Enqueue(nullptr);
        for (int32_t i = 0; i < 3; ++i)
            pool->Enqueue(Item(i));
        // One worker is left to take the items and one of the two markers;
        // the other marker finds no worker.
        pool->Stop();
        EXPECT_EQ(1, pool->GetPendingCount());
    });
    ASSERT_EQ("", raised);
    std::vector<int32_t> ran = s_Ran;
    std::sort(ran.begin(), ran.end());
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), ran);
    EXPECT_EQ(1u, s_Workers.size());
}

// A job that raises, an item that is no job and a null item are each logged
// by the queue's callback, and the worker goes on with the next item.
TEST_F(WorkerPoolTest, AFailingWorkItemIsLoggedAndTheOthersRun)
{
    LogCapture::Begin();
    std::string raised = RaisedBy([&] {
        ItemRunner* runner = xentra_new<ItemRunner>();
        auto job = [&](const char* method) {
            return static_cast<Game::BackgroundJob*>(Game::NewDelegate(XentraClassBinding<Game::BackgroundJob>::klass, runner, method, 0));
        };
        Game::BackgroundWorkQueue::Enqueue(job("Fail"));
        Game::BackgroundWorkQueue::Enqueue(job("Succeed"));
        Game::BackgroundWorkQueue::pool->Enqueue(xentra_new<NumberedItem>());
        Game::BackgroundWorkQueue::Enqueue(job("Succeed"));
        EXPECT_GE(Game::BackgroundWorkQueue::pool->GetThreadCount(), 2);
        Game::BackgroundWorkQueue::Shutdown();
        EXPECT_EQ(nullptr, Game::BackgroundWorkQueue::pool);
        Game::BackgroundWorkQueue::RunWorkItem(nullptr);
    });
    ASSERT_EQ("", raised);
    EXPECT_EQ((std::vector<int32_t>{-1, -1}), s_Ran);
    EXPECT_EQ(1, LogCapture::Count("BackgroundWorkQueue: a work item raised System.InvalidOperationException"));
    EXPECT_EQ(1, LogCapture::Count("BackgroundWorkQueue: a work item raised System.InvalidCastException"));
    EXPECT_EQ(1, LogCapture::Count("BackgroundWorkQueue: a work item raised System.NullReferenceException"));
    LogCapture::End();
}

// The game's pool comes with the first job, as many workers as processors
// and at least 2, whatever thread count was set before it, and the count
// reads that; a count set while the pool exists resizes it; a shutdown
// without a pool does nothing, and the next job after one makes a new pool
// with the same callback.
TEST_F(WorkerPoolTest, TheWorkQueueMakesItsPoolOnTheFirstJobAndAgainAfterAShutdown)
{
    std::string raised = RaisedBy([&] {
        ItemRunner* runner = xentra_new<ItemRunner>();
        auto job = [&] {
            return static_cast<Game::BackgroundJob*>(Game::NewDelegate(XentraClassBinding<Game::BackgroundJob>::klass, runner, "Succeed", 0));
        };
        using Game::BackgroundWorkQueue;
        const int32_t expected = std::max(VelmoEngine::SystemInfo::get_processorCount(), 2);
        BackgroundWorkQueue::Shutdown();
        BackgroundWorkQueue::Shutdown();
        EXPECT_EQ(nullptr, BackgroundWorkQueue::pool);
        BackgroundWorkQueue::SetThreadCount(expected + 6);
        EXPECT_EQ(expected + 6, BackgroundWorkQueue::GetThreadCount());
        EXPECT_EQ(nullptr, BackgroundWorkQueue::pool);
        BackgroundWorkQueue::Enqueue(job());
        Game::WorkerPool* first = BackgroundWorkQueue::pool;
        ASSERT_NE(nullptr, first);
        EXPECT_EQ(expected, first->GetThreadCount());
        EXPECT_EQ(expected, BackgroundWorkQueue::GetThreadCount());
        EXPECT_EQ(VelmoEngine::SystemInfo::get_processorCount(), BackgroundWorkQueue::processorCount);
        Game::WorkItemCallback* callback = BackgroundWorkQueue::workerCallback;
        BackgroundWorkQueue::SetThreadCount(expected + 1);
        EXPECT_EQ(expected + 1, BackgroundWorkQueue::GetThreadCount());
        EXPECT_EQ(expected, first->GetThreadCount());
        BackgroundWorkQueue::Shutdown();
        EXPECT_EQ(nullptr, BackgroundWorkQueue::pool);
        BackgroundWorkQueue::Enqueue(job());
        ASSERT_NE(nullptr, BackgroundWorkQueue::pool);
        EXPECT_NE(first, BackgroundWorkQueue::pool);
        EXPECT_EQ(callback, BackgroundWorkQueue::workerCallback);
        EXPECT_EQ(callback, BackgroundWorkQueue::pool->callback);
        EXPECT_EQ(expected, BackgroundWorkQueue::pool->GetThreadCount());
        BackgroundWorkQueue::Shutdown();
    });
    ASSERT_EQ("", raised);
    EXPECT_EQ((std::vector<int32_t>{-1, -1}), s_Ran);
}
