/*
 * Exercises a stream buffer as growable memory, as a ring shared by one writing and one reading
 * thread, and as a read-only view of a caller's block. The writer takes room or stores a value,
 * WriteSubmitData publishes it, the reader asks for the same sizes and alignments in the same
 * sequence, and ReadReleaseData gives the room back. The threaded tests hand RunOnThreads a body
 * whose index picks the side, and check the captured results after it returns.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Threads/ThreadedStreamBuffer.h"
#include "JobsTestSupport.h"

namespace
{
std::vector<uint8_t> Pattern(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed;
    for (auto& b : bytes)
    {
        x = x * 1664525u + 1013904223u;
        // The top byte is kept because the low byte of such a generator repeats at least every 256
        // steps, which divides the 1024-byte ring below and could hide a chunk from the wrong lap.
        b = static_cast<uint8_t>(x >> 24);
    }
    return bytes;
}
} // namespace

TEST(ThreadedStreamBuffer, RecordPositionsFollowAlignmentAndSizeRounding)
{
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeGrowable, 0, kMemDefault);
    struct Case
    {
        size_t size;
        size_t alignment;
        ptrdiff_t expectedOffset;
    };
    // A record begins at the next multiple of its alignment, and its size is rounded up to that
    // alignment but to no less than 4. So after 1 byte at 0 the 2-byte record lands at 4, not 2.
    const Case cases[] = {
        {1, 1, 0},    // occupies 4
        {2, 2, 4},    // occupies 4
        {8, 16, 16},  // aligned to 16, occupies 16
        {3, 4, 32},   // occupies 4
        {20, 32, 64}, // aligned to 32, occupies 32
        {4, 4, 96},
    };
    for (const Case& c : cases)
    {
        char* p = static_cast<char*>(buffer.GetWriteDataPointer(c.size, c.alignment));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p - static_cast<const char*>(buffer.GetBuffer()), c.expectedOffset) << "size " << c.size;
    }
    EXPECT_EQ(buffer.GetCurrentSize(), 100u);
}

TEST(ThreadedStreamBuffer, GrowableBufferGrowsToDoubleOrToTheNeededEnd)
{
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeGrowable, 0, kMemDefault);
    buffer.WriteValueType<uint8_t>(7);
    // Twice the chunk size is taken as the capacity. One byte written into a buffer that began
    // with size 0 already gives 4096.
    EXPECT_EQ(buffer.GetMaxChunkSize() * 2, 4096u);
    // From 4 bytes used, 10000 more end at 10004: beyond twice 4096.
    ASSERT_NE(buffer.GetWriteDataPointer(10000, 4), nullptr);
    EXPECT_EQ(buffer.GetMaxChunkSize() * 2, 10004u);
    // A small step beyond doubles.
    ASSERT_NE(buffer.GetWriteDataPointer(8, 4), nullptr);
    EXPECT_EQ(buffer.GetMaxChunkSize() * 2, 20008u);

    // The same thread reads back what it recorded.
    buffer.WriteValueType<uint32_t>(0xABCDEF01u);
    buffer.WriteSubmitData();
    // Records carry no header, so each read must repeat the size and alignment of its write to
    // land on the same offset. The 7 was written before both growths and shows that the old
    // content is carried over.
    EXPECT_EQ(buffer.ReadValueType<uint8_t>(), 7);
    ASSERT_NE(buffer.GetReadDataPointer(10000, 4), nullptr);
    ASSERT_NE(buffer.GetReadDataPointer(8, 4), nullptr);
    EXPECT_EQ(buffer.ReadValueType<uint32_t>(), 0xABCDEF01u);
}

TEST(ThreadedStreamBuffer, RecordThatDoesNotFitBeforeTheEndStartsAtOffsetZero)
{
    ThreadedStreamBuffer ring(ThreadedStreamBuffer::kModeThreaded, 64, kMemDefault);
    const char* start = static_cast<const char*>(ring.GetBuffer());

    char* first = static_cast<char*>(ring.GetWriteDataPointer(40, 4));
    ASSERT_EQ(first, start);
    std::memset(first, 'a', 40);
    ring.WriteSubmitData();
    const char* read = static_cast<const char*>(ring.GetReadDataPointer(40, 4));
    ASSERT_EQ(read, start);
    // The release has to come before the next write: bytes 0..31 are needed again, and on a single
    // thread a writer waiting for space would wait forever.
    ring.ReadReleaseData();

    // 40 + 32 > 64: the record wraps; bytes 40..63 are skipped.
    char* second = static_cast<char*>(ring.GetWriteDataPointer(32, 4));
    ASSERT_EQ(second, start);
    std::memset(second, 'b', 32);
    ring.WriteSubmitData();
    // The reader finds the wrap by the same sum, 40 + 32 > 64, so it must ask for 32 bytes as the
    // writer did.
    const char* readSecond = static_cast<const char*>(ring.GetReadDataPointer(32, 4));
    ASSERT_EQ(readSecond, start);
    EXPECT_EQ(readSecond[31], 'b');
    ring.ReadReleaseData();
}

TEST(ThreadedStreamBuffer, StreamedPayloadThreeTimesTheRingPassesWithAConcurrentReader)
{
    const size_t kRing = 1024;
    ThreadedStreamBuffer ring(ThreadedStreamBuffer::kModeThreaded, kRing, kMemDefault);
    // 3 * 1024 + 12 = 3084 bytes cannot sit in the ring at once, so the streaming calls must
    // submit and release chunk by chunk themselves.
    std::vector<uint8_t> payload = Pattern(3 * kRing + 12, 1);
    std::vector<uint8_t> received(payload.size(), 0);
    uint32_t trailer = 0;

    auto body = [&](int index) {
        if (index == 0)
        {
            ring.WriteStreamingData(payload.data(), payload.size(), 16, ring.GetMaxChunkSize());
            ring.WriteValueType<uint32_t>(0x600DF00Du);
            ring.WriteSubmitData();
        }
        else
        {
            // Alignment and chunk size must match the writer's, or the two sides would cut the
            // payload at different offsets. The trailer read next shows that both ended at the
            // same place.
            ring.ReadStreamingData(received.data(), received.size(), 16, ring.GetMaxChunkSize());
            trailer = ring.ReadValueType<uint32_t>();
            ring.ReadReleaseData();
        }
    };
    RunOnThreads(2, body);
    EXPECT_EQ(received, payload);
    EXPECT_EQ(trailer, 0x600DF00Du);
}

TEST(ThreadedStreamBuffer, ManySmallRecordsThroughASmallRingInBothWaitDirections)
{
    // A 64-byte ring holds few records: the writer waits for space and the
    // reader waits for data many times; nothing is lost or reordered.
    ThreadedStreamBuffer ring(ThreadedStreamBuffer::kModeThreaded, 64, kMemDefault);
    const uint32_t kCount = 100000;
    uint64_t sum = 0;
    uint32_t outOfOrder = 0;
    auto body = [&](int index) {
        if (index == 0)
        {
            for (uint32_t i = 1; i <= kCount; ++i)
            {
                ring.WriteValueType<uint32_t>(i);
                if (i % 3 == 0)
                    ring.WriteValueType<uint64_t>(uint64_t(i) << 20);
                ring.WriteSubmitData();
            }
        }
        else
        {
            for (uint32_t i = 1; i <= kCount; ++i)
            {
                uint32_t v = ring.ReadValueType<uint32_t>();
                if (v != i)
                    ++outOfOrder;
                sum += v;
                // The && keeps the reader in step: the 8-byte value is read just on the turns
                // where the writer stored one.
                if (i % 3 == 0 && ring.ReadValueType<uint64_t>() != (uint64_t(i) << 20))
                    ++outOfOrder;
                ring.ReadReleaseData();
            }
        }
    };
    RunOnThreads(2, body);
    EXPECT_EQ(outOfOrder, 0u);
    EXPECT_EQ(sum, uint64_t(kCount) * (kCount + 1) / 2);
}

namespace
{
// Each side's wait hook runs on that side's thread only.
std::string s_ReaderWaits, s_WriterWaits;
void ReaderWaitHook(bool waiting) { s_ReaderWaits += waiting ? '[' : ']'; }
void WriterWaitHook(bool waiting) { s_WriterWaits += waiting ? '[' : ']'; }

// One or more sleeps, each reported before and after.
bool WholeWaits(const std::string& waits)
{
    // An empty string fails, so the caller also learns that the side slept at least once; an odd
    // length means a sleep with no reported end.
    if (waits.empty() || waits.size() % 2 != 0)
        return false;
    for (size_t i = 0; i < waits.size(); i += 2)
        if (waits.compare(i, 2, "[]") != 0)
            return false;
    return true;
}
} // namespace

// A side that sleeps for the other is woken by it and tells its own hook
// before and after each sleep; a side that never sleeps never does.
TEST(ThreadedStreamBuffer, SleepingSidesWakeAndReportTheirWaits)
{
    ThreadedStreamBuffer ring(ThreadedStreamBuffer::kModeThreaded, 256, kMemDefault);
    ring.SetReaderWaitHook(&ReaderWaitHook);
    ring.SetWriterWaitHook(&WriterWaitHook);
    s_ReaderWaits.clear();
    s_WriterWaits.clear();
    std::atomic<bool> firstRead(false), ringFull(false);
    uint32_t values[3] = {};
    std::string readerWaitsFirst, writerWaitsFirst;
    auto body = [&](int index) {
        if (index == 0)
        {
            // Index 0 is the reader here, unlike in the two threaded tests above.
            values[0] = ring.ReadValueType<uint32_t>(); // spins, then sleeps
            ring.ReadReleaseData();
            readerWaitsFirst = s_ReaderWaits;
            firstRead = true;
            // The 252-byte record is held until the writer sleeps; releasing it sooner would give
            // the writer its space without a sleep.
            while (!ringFull || ring.GetWriterSleeps() == 0) // until the writer sleeps
                ThreadSleep(0.001);
            ring.GetReadDataPointer(252, 4);
            ring.ReadReleaseData(); // wakes the writer
            values[1] = ring.ReadValueType<uint32_t>();
            values[2] = ring.ReadValueType<uint32_t>();
            ring.ReadReleaseData();
        }
        else
        {
            // Writing before the reader sleeps would let it find the value while spinning, and
            // readerWaitsFirst would stay empty.
            while (ring.GetReaderSleeps() == 0) // until the reader sleeps
                ThreadSleep(0.001);
            ring.WriteValueType<uint32_t>(42);
            ring.WriteSubmitData();
            // The 4 bytes at offset 0 must be free before they are needed for 43, or the writer
            // could sleep too early.
            while (!firstRead)
                ThreadSleep(0.001);
            writerWaitsFirst = s_WriterWaits;
            // The ring's end, then the 4 bytes the reader released: full.
            ring.GetWriteDataPointer(252, 4);
            // 42 took 0..3 and the large record 4..255, so 43 goes to 0..3 and 44 would need 4..7,
            // which the reader still holds.
            ring.WriteValueType<uint32_t>(43);
            ring.WriteSubmitData();
            ringFull = true;
            ring.WriteValueType<uint32_t>(44); // spins, then sleeps for space
            ring.WriteSubmitData();
        }
    };
    RunOnThreads(2, body);
    EXPECT_EQ(values[0], 42u);
    EXPECT_EQ(values[1], 43u);
    EXPECT_EQ(values[2], 44u);
    EXPECT_EQ(readerWaitsFirst, "[]");
    EXPECT_EQ(writerWaitsFirst, "");
    EXPECT_TRUE(WholeWaits(s_WriterWaits)) << s_WriterWaits;
    EXPECT_TRUE(WholeWaits(s_ReaderWaits)) << s_ReaderWaits;
}

TEST(ThreadedStreamBuffer, FixedBlockReadsItsDataAndRefusesToReadBeyond)
{
    uint32_t block[3] = {11, 22, 33};
    ThreadedStreamBuffer reader(block, sizeof(block));
    EXPECT_EQ(reader.ReadValueType<uint32_t>(), 11u);
    EXPECT_EQ(reader.ReadValueType<uint32_t>(), 22u);
    EXPECT_EQ(reader.ReadValueType<uint32_t>(), 33u);

    LogCapture log;
    EXPECT_EQ(reader.ReadValueType<uint32_t>(), 0u);
    EXPECT_TRUE(log.Contains("read beyond the end of the data"));
    EXPECT_EQ(reader.GetWriteDataPointer(4, 4), nullptr);
    EXPECT_TRUE(log.Contains("cannot write to a read-only buffer"));
    // The block belongs to the caller: destruction must leave it alone.
}

TEST(ThreadedStreamBuffer, RingRefusesRecordsLargerThanItself)
{
    ThreadedStreamBuffer ring(ThreadedStreamBuffer::kModeThreaded, 64, kMemDefault);
    LogCapture log;
    // 65 bytes could not fit even in an empty ring, so waiting for space would not end; the call
    // has to fail at once.
    EXPECT_EQ(ring.GetWriteDataPointer(65, 4), nullptr);
    EXPECT_TRUE(log.Contains("record larger than the ring buffer"));
    // The ring still works afterwards.
    ring.WriteValueType<uint32_t>(5);
    ring.WriteSubmitData();
    EXPECT_EQ(ring.ReadValueType<uint32_t>(), 5u);
}
