/*
 * Queues callbacks that note their id in s_Ran and checks which drain runs them. An entry queued
 * with later set to true waits for the second RunEndOfFrameCallbacks; the others run at the first.
 * Queueing works only between ExecuteInitializations and ExecuteCleanup, and the clean-up drains
 * what is left.
 */
#include <gtest/gtest.h>

#include <vector>

#include "CallbackTestUtilities.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Callbacks/EndOfFrameCallbacks.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Threads/Thread.h"

namespace
{
std::vector<int> s_Ran;

// Like a graphics cache's deferred deletor: records itself, then deletes itself.
class RecordingCallback : public EndOfFrameCallback
{
public:
    explicit RecordingCallback(int id) : m_Id(id) {}
    void Invoke() override
    {
        // The id must be read before the delete, which ends the object's life.
        s_Ran.push_back(m_Id);
        VELMO_DELETE(this, kMemDefault);
    }

private:
    int m_Id;
};

bool Queue(int id, bool later)
{
    return EnqueueEndOfFrameCallback(VELMO_NEW(RecordingCallback, kMemDefault, id), later);
}

void* QueueFromWorker(void*)
{
    for (int i = 0; i < 100; ++i)
        Queue(1000 + i, false);
    return nullptr;
}
} // namespace

TEST(EndOfFrameCallbacks, RunAtTheNextDrainOrTheOneAfter)
{
    ExecuteInitializations();
    s_Ran.clear();
    ASSERT_TRUE(Queue(1, false));
    ASSERT_TRUE(Queue(2, true));
    ASSERT_TRUE(Queue(3, false));
    RunEndOfFrameCallbacks();
    EXPECT_EQ(s_Ran, (std::vector<int>{1, 3}));
    // Entry 2, queued as later, was passed over by the first drain and runs now; the third drain
    // finds nothing.
    RunEndOfFrameCallbacks();
    EXPECT_EQ(s_Ran, (std::vector<int>{1, 3, 2}));
    RunEndOfFrameCallbacks();
    EXPECT_EQ(s_Ran.size(), 3u);

    // Other threads may queue.
    s_Ran.clear();
    Thread worker;
    ASSERT_TRUE(worker.Run(&QueueFromWorker, nullptr, 0, -1));
    // The drain must not start until all 100 are queued, or the size check could fail.
    worker.WaitForExit(false);
    RunEndOfFrameCallbacks();
    ASSERT_EQ(s_Ran.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(s_Ran[i], 1000 + i);

    // The clean-up runs whatever is pending in either queue.
    s_Ran.clear();
    Queue(4, true);
    Queue(5, false);
    ExecuteCleanup();
    // 4 was queued first but as later, so the clean-up runs 5 ahead of it.
    EXPECT_EQ(s_Ran, (std::vector<int>{5, 4}));
}

TEST(EndOfFrameCallbacks, QueueingWithoutTheRuntimeIsRefused)
{
    ConsoleCaptureScope console;
    RecordingCallback* callback = VELMO_NEW(RecordingCallback, kMemDefault, 9);
    EXPECT_FALSE(EnqueueEndOfFrameCallback(callback, false));
    EXPECT_NE(console.Text().find("EnqueueEndOfFrameCallback"), std::string::npos);
    RunEndOfFrameCallbacks(); // nothing to run
    // A refused callback stays with the caller, who has to delete it.
    VELMO_DELETE(callback, kMemDefault);
}
