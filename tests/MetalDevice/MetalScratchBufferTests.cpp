// The scratch buffer's chunk recycling by frame number, and the bounded
// semaphore that limits frames in flight.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Platform/Metal/MetalDevice.h"
#include "Runtime/GfxDevice/metal/BoundedSemaphore.h"
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"

namespace
{
class ScratchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        device = new Metal::Device(Metal::DeviceConfig());
        clock.frame = 1;
        clock.completed = 0;
    }
    void TearDown() override
    {
        clock.frame = 1;
        clock.completed = 0;
        ReleaseRetiredMetalChunks(true);
        device->Release();
    }
    // Advances to the next frame, with every earlier frame completed.
    void NextFrame(bool completeEarlier)
    {
        ++clock.frame;
        if (completeEarlier)
            clock.completed = clock.frame.load();
    }
    Metal::Device* device = nullptr;
    MetalFrameClock& clock = GetMetalFrameClock();
};
}

TEST_F(ScratchTest, AllocationsShareAChunkPerFrameAndBigRequestsGetAPowerOfTwo)
{
    MetalScratchBuffer scratch(device, 0, 0x400000, 16, 4);
    MetalScratchAllocation a, b;
    uint8_t* first = scratch.Allocate(10, &a, 16);
    uint8_t* second = scratch.Allocate(8, &b, 16);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(a.buffer, b.buffer);
    EXPECT_EQ(b.offset, 16u); // 10 rounded up to the alignment
    EXPECT_EQ(second, first + 16);
    EXPECT_EQ(a.buffer->GetLabel(), "ScratchBuffer0_0");
    EXPECT_EQ(a.buffer->Length(), 0x400000u);

    // The next frame never lands in the chunk of the previous one, even with
    // room left in it.
    NextFrame(false);
    MetalScratchAllocation c;
    scratch.Allocate(8, &c, 16);
    EXPECT_NE(c.buffer, a.buffer);
    EXPECT_EQ(c.buffer->GetLabel(), "ScratchBuffer0_1");

    MetalScratchAllocation big;
    scratch.Allocate(5 * 1024 * 1024, &big, 16);
    EXPECT_EQ(big.buffer->Length(), 8u * 1024 * 1024);
    for (MetalScratchAllocation* x : {&a, &b, &c, &big})
        x->Release();
}

TEST_F(ScratchTest, FreeChunksAreReusedAndAFullPoolRenewsItsOldestBuffer)
{
    MetalScratchBuffer scratch(device, 1, 256, 2, 1);
    MetalScratchAllocation first;
    scratch.Allocate(64, &first, 0);
    Metal::Buffer* firstBuffer = first.buffer;
    first.Release();
    // Completed: the pooled chunk is free and long enough, so it comes back.
    NextFrame(true);
    MetalScratchAllocation again;
    scratch.Allocate(64, &again, 0);
    EXPECT_EQ(again.buffer, firstBuffer);
    again.Release();
    // A free chunk shorter than the request is not reused as it is.
    NextFrame(true);
    MetalScratchAllocation longer;
    scratch.Allocate(1000, &longer, 0);
    EXPECT_EQ(longer.buffer->Length(), 1024u);
    longer.Release();
    // Nothing completes: with maxChunks (2) pooled, no record is added; the
    // oldest pooled record gets a fresh buffer.
    NextFrame(false);
    scratch.Allocate(64, nullptr, 0);
    NextFrame(false);
    scratch.Allocate(64, nullptr, 0);
    EXPECT_LE(scratch.GetPoolSize(), 2u);
    const int created = scratch.GetBuffersCreated();
    NextFrame(false);
    scratch.Allocate(64, nullptr, 0);
    EXPECT_EQ(scratch.GetBuffersCreated(), created + 1);
    EXPECT_LE(scratch.GetPoolSize(), 2u);
}

TEST_F(ScratchTest, TrimmingReleasesAThirdOfTheFreeSurplusEverySixtiethFrame)
{
    MetalScratchBuffer scratch(device, 0, 1024, 16, 4);
    // One chunk a frame with nothing completed: fifteen pooled and one
    // current, the most maxChunks allows (a measured need of one chunk a
    // frame: target 3).
    int frames = 0;
    for (; frames < 16; ++frames)
    {
        scratch.BeginFrame();
        scratch.Allocate(16, nullptr, 0);
        ++clock.frame;
    }
    ASSERT_EQ(scratch.GetPoolSize(), 15u);
    EXPECT_EQ(scratch.GetTargetChunks(), 3);
    // The GPU finished the frames of the ten oldest pooled chunks.
    const int32_t eleventh = scratch.GetPool()[10]->frame;
    clock.completed = eleventh;
    for (; frames < 60; ++frames)
    {
        scratch.BeginFrame();
        ++clock.frame;
    }
    // Ten free: max(1, (10 - 1) / 3) = 3 go, the oldest first.
    EXPECT_EQ(scratch.GetPoolSize(), 12u);
    EXPECT_EQ(scratch.GetPool().front()->frame, eleventh - 7);

    // With fewer than two free chunks at a check nothing goes.
    clock.completed = scratch.GetPool().front()->frame + 1; // one free
    for (; frames < 120; ++frames)
    {
        scratch.BeginFrame();
        ++clock.frame;
    }
    EXPECT_EQ(scratch.GetPoolSize(), 12u);
}

TEST(BoundedSemaphore, NeverRisesAboveItsMaximumAndReleasesWaiters)
{
    BoundedSemaphore semaphore(0, 2);
    semaphore.Signal(5);
    EXPECT_EQ(semaphore.GetCount(), 2);
    semaphore.Signal(1); // full: nothing changes
    EXPECT_EQ(semaphore.GetCount(), 2);
    semaphore.Wait();
    semaphore.Wait();
    std::atomic<bool> passed{false};
    std::thread waiter([&] {
        semaphore.Wait();
        passed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(passed.load());
    semaphore.Signal(1);
    waiter.join();
    EXPECT_TRUE(passed.load());
    EXPECT_EQ(semaphore.GetCount(), 0);
}
