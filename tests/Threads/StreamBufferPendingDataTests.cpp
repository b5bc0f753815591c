#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Threads/ThreadedStreamBuffer.h"

// The reader asks whether a read would find submitted bytes without waiting:
// unsubmitted records do not count, and neither the readable limit known so
// far nor the ring's wrap hides records submitted since.
TEST(ThreadedStreamBufferPendingData, AnswersForSubmittedBytesOnlyAcrossTheWrap)
{
    ThreadedStreamBuffer ring(ThreadedStreamBuffer::kModeThreaded, 64, kMemDefault);
    EXPECT_FALSE(ring.HasSubmittedData());

    ring.WriteValueType<uint64_t>(1);
    EXPECT_FALSE(ring.HasSubmittedData()); // written, not submitted
    ring.WriteValueType<uint64_t>(2);
    ring.WriteSubmitData();
    EXPECT_TRUE(ring.HasSubmittedData());

    EXPECT_EQ(1u, ring.ReadValueType<uint64_t>());
    EXPECT_TRUE(ring.HasSubmittedData()); // within the limit read so far
    EXPECT_EQ(2u, ring.ReadValueType<uint64_t>());
    EXPECT_FALSE(ring.HasSubmittedData());
    ring.ReadReleaseData();

    // 16 bytes used: 48 more fit exactly, so the reader ends at the ring's
    // end; the next record starts again at offset 0.
    void* tail = ring.GetWriteDataPointer(48, 8);
    ASSERT_NE(nullptr, tail);
    std::memset(tail, 'a', 48);
    ring.WriteSubmitData();
    ASSERT_NE(nullptr, ring.GetReadDataPointer(48, 8));
    ring.ReadReleaseData();
    EXPECT_FALSE(ring.HasSubmittedData());
    ring.WriteValueType<uint64_t>(3);
    EXPECT_FALSE(ring.HasSubmittedData());
    ring.WriteSubmitData();
    EXPECT_TRUE(ring.HasSubmittedData());
    EXPECT_EQ(3u, ring.ReadValueType<uint64_t>());
    EXPECT_FALSE(ring.HasSubmittedData());

}

TEST(ThreadedStreamBufferPendingData, SkippedTailIsNoDataTheWrappedRecordIs)
{
    ThreadedStreamBuffer ring(ThreadedStreamBuffer::kModeThreaded, 64, kMemDefault);
    void* first = ring.GetWriteDataPointer(40, 8);
    ASSERT_NE(nullptr, first);
    std::memset(first, 'a', 40);
    ring.WriteSubmitData();
    ASSERT_NE(nullptr, ring.GetReadDataPointer(40, 8));
    ring.ReadReleaseData();
    EXPECT_FALSE(ring.HasSubmittedData());

    // 40 + 32 > 64: the record starts again at offset 0.
    void* wrapped = ring.GetWriteDataPointer(32, 8);
    ASSERT_NE(nullptr, wrapped);
    std::memset(wrapped, 'b', 32);
    EXPECT_FALSE(ring.HasSubmittedData());
    ring.WriteSubmitData();
    EXPECT_TRUE(ring.HasSubmittedData());
    const char* read = static_cast<const char*>(ring.GetReadDataPointer(32, 8));
    ASSERT_EQ(static_cast<const char*>(ring.GetBuffer()), read);
    EXPECT_EQ('b', read[31]);
    EXPECT_FALSE(ring.HasSubmittedData());
}

TEST(ThreadedStreamBufferPendingData, FixedBlockHasDataUntilReadToItsEnd)
{
    const uint32_t words[2] = { 7, 9 };
    ThreadedStreamBuffer fixed(words, sizeof(words));
    EXPECT_TRUE(fixed.HasSubmittedData());
    EXPECT_EQ(7u, fixed.ReadValueType<uint32_t>());
    EXPECT_TRUE(fixed.HasSubmittedData());
    EXPECT_EQ(9u, fixed.ReadValueType<uint32_t>());
    EXPECT_FALSE(fixed.HasSubmittedData());
}
