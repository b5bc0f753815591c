// Script-fed streaming records: what a producer thread writes reaches the
// script object's ReceiveContentLength and ReceiveData through the
// manager's update on the main thread, a full buffer holds the producer
// back, and a script that refuses or raises ends the record.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/WebRequest/StreamingHandlerRecord.h"
#include "Runtime/WebRequest/VelmoWebRequestManager.h"
#include "tests/WebRequest/WebRequestWorld.h"

namespace
{
// Links a test to its receiver: the receiver records what it is given and reads from here how it
// should answer.
struct Journal
{
    std::string bytes;
    // One entry per ReceiveData call, holding the length passed, so the size shows the number of
    // calls.
    std::vector<int> chunks;
    // Stays empty when ReceiveContentLength was not called or raised.
    std::vector<int> lengths;
    int acceptedChunks = -1; // ReceiveData answers false after these; -1 never
    bool raiseOnLength = false;
};
// The runtime creates the receiver from its class, without constructor arguments, so it finds the
// journal through this pointer. It is set between SetUp and TearDown; a callback outside that span
// would meet null.
Journal* s_Journal = nullptr;

class StreamReceiver : public XentraObject
{
public:
    void ReceiveContentLength(int32_t length)
    {
        // Raises before recording, so a refused length leaves no entry.
        if (s_Journal->raiseOnLength)
            RaiseInvalidOperationException("the test refuses the length");
        s_Journal->lengths.push_back(length);
    }
    bool ReceiveData(XentraArray* data, int32_t length)
    {
        // Takes length bytes and not the array's own size, since a reused array may be longer than
        // the data in it.
        s_Journal->bytes.append(static_cast<const char*>(data->GetElements()), size_t(length));
        s_Journal->chunks.push_back(length);
        // The current chunk is already counted. With acceptedChunks at 1 the first call compares 1
        // < 1 and answers false, though its bytes are kept.
        return s_Journal->acceptedChunks < 0 || int(s_Journal->chunks.size()) < s_Journal->acceptedChunks;
    }
};

// Replaces Abort with a counter, to tell an end by refusal from an end by exception.
class CountingRecord : public StreamingHandlerRecord
{
public:
    using StreamingHandlerRecord::StreamingHandlerRecord;
    void Abort() override { ++aborts; }
    int aborts = 0;
};

void RegisterReceiver(XentraImage* image)
{
    // Namespace and class name must match the ones SetUp looks up.
    XentraClassBuilder<StreamReceiver, XentraObject>(image, "StreamingTests", "Receiver")
        .Method("ReceiveContentLength", &StreamReceiver::ReceiveContentLength)
        .Method("ReceiveData", &StreamReceiver::ReceiveData);
}

// The letters repeat after 23, so a lost or misplaced stretch changes the text unless the shift is
// a multiple of 23.
std::string Pattern(size_t count)
{
    std::string s(count, '\0');
    for (size_t i = 0; i < count; ++i)
        s[i] = char('a' + i % 23);
    return s;
}

class StreamingHandler : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A function-local static runs once per process, while SetUp runs for each test; the
        // assembly is declared once, before the world starts.
        static const bool declared = [] {
            xentra_declare_assembly("StreamingTests.dll", &RegisterReceiver);
            return true;
        }();
        (void)declared;
        StartWebRequestWorld();
        s_Journal = &journal;
        XentraImage* image = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "StreamingTests.dll"));
        receiver = xentra_object_new(xentra_class_from_name(image, "StreamingTests", "Receiver"));
    }
    // The journal is a member of the fixture and is destroyed soon after this.
    void TearDown() override { s_Journal = nullptr; }

    XentraArray* Bytes(size_t count) { return xentra_array_new(xentra_core_classes().byte, intptr_t(count)); }

    Journal journal;
    XentraObject* receiver = nullptr;
};
} // namespace

TEST_F(StreamingHandler, BytesReachTheScriptInOrderAcrossBlocksAndTheBufferHoldsTheProducerBack)
{
    // A little more than one block, so a full buffer spans a block boundary.
    const uint32_t limit = StreamingHandlerRecord::kBlockSize + 1000;
    const std::string body = Pattern(3 * StreamingHandlerRecord::kBlockSize + 77);
    StreamingHandlerRecord record(receiver, nullptr, limit);
    std::atomic<bool> done{ false };
    std::atomic<uint64_t> mostBuffered{ 0 };
    record.SetContentLength(uint32_t(body.size()));
    // Nothing has been pumped and no producer runs yet, so the amount taken is exact and not a
    // matter of timing.
    const uint32_t first = record.Write(reinterpret_cast<const uint8_t*>(body.data()), uint32_t(body.size()));
    EXPECT_EQ(first, limit) << "a write takes what fits below the limit";
    EXPECT_EQ(record.Write(reinterpret_cast<const uint8_t*>(body.data()) + first, 1), 0u) << "and nothing while full";
    std::thread producer([&] {
        size_t at = first;
        while (at < body.size())
        {
            const uint32_t n = record.Write(reinterpret_cast<const uint8_t*>(body.data()) + at, uint32_t(body.size() - at));
            at += n;
            // Only this thread writes the maximum, so a separate load and store lose no update.
            mostBuffered.store(std::max<uint64_t>(mostBuffered.load(), record.GetBufferedBytes()));
            if (n == 0)
                record.WaitForRoom();
        }
        done.store(true);
    });
    // done is read before the buffer. Once it is true the last byte has been written, so an empty
    // buffer then means that everything was delivered.
    while (!done.load() || record.GetBufferedBytes() > 0)
    {
        EXPECT_FALSE(record.Pump());
        std::this_thread::yield();
    }
    producer.join();

    EXPECT_EQ(journal.lengths, std::vector<int>{ int(body.size()) });
    EXPECT_TRUE(journal.bytes == body) << "the bytes arrive whole and in order";
    EXPECT_LE(mostBuffered.load(), limit) << "the producer waits while the buffer is full";
    EXPECT_EQ(record.GetBlockCount(), 1) << "blocks read to their end are freed";
    // An empty buffer alone does not finish a record; Pump answered false until this call.
    record.Complete();
    EXPECT_TRUE(record.Pump()) << "a completed record reports finished";
}

TEST_F(StreamingHandler, APreallocatedArrayLimitsEachChunk)
{
    StreamingHandlerRecord record(receiver, Bytes(4), 1024);
    ASSERT_EQ(record.Write(reinterpret_cast<const uint8_t*>("0123456789"), 10), 10u);
    EXPECT_FALSE(record.Pump());
    // One Pump hands over everything in pieces of the array's size: ten bytes through four are 4,
    // 4 and 2.
    EXPECT_EQ(journal.chunks, (std::vector<int>{ 4, 4, 2 }));
    EXPECT_EQ(journal.bytes, "0123456789");
    EXPECT_TRUE(journal.lengths.empty()) << "no content length was given";
    EXPECT_EQ(record.GetBufferedBytes(), 0u);
}

TEST_F(StreamingHandler, AScriptThatRefusesOrRaisesEndsTheRecord)
{
    {
        journal.acceptedChunks = 1;
        // Two bytes per chunk cut "abcdef" into three; the refusal of the first leaves four bytes
        // undelivered.
        CountingRecord record(receiver, Bytes(2), 64);
        record.Write(reinterpret_cast<const uint8_t*>("abcdef"), 6);
        EXPECT_TRUE(record.Pump()) << "a false answer finishes the record";
        EXPECT_EQ(record.aborts, 1);
        EXPECT_EQ(journal.bytes, "ab") << "nothing more is handed over";
        EXPECT_EQ(record.Write(reinterpret_cast<const uint8_t*>("x"), 1), 0u) << "a finished record takes nothing";
        record.WaitForRoom(); // returns at once
    }
    {
        // Clears the first half's bytes and chunks and sets acceptedChunks back to -1, so that the
        // exception is the one reason to stop.
        journal = Journal();
        journal.raiseOnLength = true;
        CountingRecord record(receiver, nullptr, 64);
        record.SetContentLength(10);
        record.Write(reinterpret_cast<const uint8_t*>("abc"), 3);
        EXPECT_TRUE(record.Pump()) << "an exception from ReceiveContentLength finishes the record";
        // An exception ends the record without Abort, unlike a false answer, and the three waiting
        // bytes are not handed over.
        EXPECT_EQ(record.aborts, 0);
        EXPECT_TRUE(journal.chunks.empty());
    }
}

TEST_F(StreamingHandler, TheManagersUpdateDropsFinishedRecords)
{
    journal.acceptedChunks = 1;
    VelmoWebRequestManager manager;
    // Allocated on the heap because the manager takes the record over and drops it; the test must
    // not touch it after Update.
    StreamingHandlerRecord* record = VELMO_NEW(StreamingHandlerRecord, kMemWebRequest, receiver, nullptr, 64);
    record->Write(reinterpret_cast<const uint8_t*>("abc"), 3);
    manager.AddStreamingHandler(record);
    // One update delivers the chunk, gets the false answer and removes the record, so the count is
    // already zero.
    manager.Update();
    EXPECT_EQ(journal.bytes, "abc");
    EXPECT_EQ(manager.GetStreamingHandlerCount(), 0);
}
