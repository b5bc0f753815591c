#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Serialize/CachedReader.h"
#include "Runtime/Serialize/CachedWriter.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "tests/Serialize/SerializeTestSupport.h"

namespace cache_tests
{

namespace
{
const char* const kCorrupted = "The file 'MemoryStream' is corrupted! Remove it and launch velmo again!\n[Position out of bounds!]";

dynamic_array<UInt8> Sequence(size_t n)
{
    dynamic_array<UInt8> data(kMemTempAlloc);
    for (size_t i = 0; i < n; ++i)
        data.push_back(static_cast<UInt8>(i * 7 + 3));
    return data;
}

// The value the bytes at the offset hold, in this machine's byte order.
template<class T>
T ValueAt(const dynamic_array<UInt8>& data, size_t offset)
{
    T value;
    memcpy(&value, data.data() + offset, sizeof(T));
    return value;
}

// A cached reader over a window of a byte sequence held in memory.
struct SequenceReader
{
    SequenceReader(size_t size, UInt64 start, UInt64 windowSize) : data(Sequence(size)), cacher(data)
    {
        reader.InitRead(cacher, start, windowSize);
    }
    explicit SequenceReader(size_t size) : SequenceReader(size, 0, size) {}

    dynamic_array<UInt8> data;
    MemoryCacheReader cacher;
    CachedReader reader;
};

// A cached writer into blocks in memory that has written a byte sequence.
struct BlockSequenceWriter
{
    explicit BlockSequenceWriter(size_t size) : data(Sequence(size)), cacher(kMemTempAlloc)
    {
        writer.InitWrite(cacher);
        writer.WriteBulk(data.data(), data.size());
    }

    dynamic_array<UInt8> data;
    BlockMemoryCacheWriter cacher;
    CachedWriter writer;
};

// Counts the store's direct reads and remembers every block it locks.
class CountingReader : public MemoryCacheReader
{
public:
    using MemoryCacheReader::MemoryCacheReader;
    void DirectRead(void* destination, UInt64 position, UInt64 size) override
    {
        directReads.push_back(size);
        MemoryCacheReader::DirectRead(destination, position, size);
    }
    std::vector<UInt64> directReads;
};

class CountingWriter : public MemoryCacheWriter
{
public:
    using MemoryCacheWriter::MemoryCacheWriter;
    void LockCacheBlock(int block, UInt8** start, UInt8** end) override
    {
        locked.push_back(block);
        MemoryCacheWriter::LockCacheBlock(block, start, end);
    }
    std::vector<int> locked;
};
}

TEST(MemoryCache, ReaderBlocksStopAtTheEndOfTheData)
{
    dynamic_array<UInt8> data = Sequence(300);
    MemoryCacheReader reader(data);
    UInt8* start = nullptr;
    UInt8* end = nullptr;
    reader.LockCacheBlock(1, &start, &end);
    EXPECT_EQ(start, data.data() + 256);
    EXPECT_EQ(end, data.data() + 300);
    reader.UnlockCacheBlock(1);
    reader.LockCacheBlock(2, &start, &end);
    EXPECT_EQ(start, nullptr);
    reader.UnlockCacheBlock(2);
    EXPECT_EQ(reader.GetLockCount(), 0);
    EXPECT_EQ(reader.GetPathName(), "MemoryStream");
    EXPECT_EQ(reader.GetAddressOfMemory(), data.data());
}

TEST(MemoryCache, Writing600BytesLocksThreeBlocksAndKeepsExactly600)
{
    dynamic_array<UInt8> out(kMemTempAlloc);
    CountingWriter cacher(out);
    CachedWriter writer;
    writer.InitWrite(cacher);
    dynamic_array<UInt8> data = Sequence(600);
    writer.WriteBulk(data.data(), data.size());
    EXPECT_TRUE(writer.CompleteWriting());
    EXPECT_EQ(cacher.locked, (std::vector<int>{ 0, 1, 2 }));
    ASSERT_EQ(out.size(), 600u);
    EXPECT_EQ(out.capacity(), 600u);
    EXPECT_EQ(memcmp(out.data(), data.data(), 600), 0);
    EXPECT_EQ(cacher.GetLockCount(), 0);
}

TEST(MemoryCache, BaseStoresHaveNoContiguousMemory)
{
    LogCapture::Scope capture;
    BlockMemoryCacheWriter writer(kMemTempAlloc);
    EXPECT_EQ(writer.GetAddressOfMemory(), nullptr);
    EXPECT_EQ(LogCapture::CountExactly("GetAddressOfMemory called on CacheWriterBase which does not support it"), 1);
}

TEST(MemoryCache, BlockWriterRoundTripThroughBlockReader)
{
    BlockSequenceWriter s(700);
    ASSERT_TRUE(s.writer.CompleteWriting());
    EXPECT_EQ(s.cacher.GetFileLength(), 700u);
    EXPECT_EQ(s.cacher.GetCacheBlockCount(), 3u);

    MemoryCacherReadBlocks blocks(s.cacher.GetCacheBlocks(), s.cacher.GetFileLength(), s.cacher.GetCacheSize());
    EXPECT_EQ(blocks.GetPathName(), "none");
    dynamic_array<UInt8> copy(700, kMemTempAlloc);
    // A range over three blocks lands in the right places.
    ReadFileCache(blocks, copy.data(), 0, 700);
    EXPECT_EQ(memcmp(copy.data(), s.data.data(), 700), 0);
    UInt8 part[300];
    ReadFileCache(blocks, part, 200, 300);
    EXPECT_EQ(memcmp(part, s.data.data() + 200, 300), 0);
}

TEST(MemoryCache, BlockWriterCompletedAtZeroKeepsOneBlock)
{
    BlockSequenceWriter s(600);
    s.writer.SetPosition(0);
    EXPECT_TRUE(s.writer.CompleteWriting());
    EXPECT_EQ(s.cacher.GetFileLength(), 0u);
    EXPECT_EQ(s.cacher.GetCacheBlockCount(), 1u);
}

TEST(CachedReader, ReadAcrossABlockEndTakesBytesFromBoth)
{
    SequenceReader s(512);
    s.reader.SetPosition(254);
    UInt32 value = 0;
    s.reader.Read(value);
    EXPECT_EQ(value, ValueAt<UInt32>(s.data, 254));
    EXPECT_EQ(s.reader.GetPosition(), 258u);
    EXPECT_EQ(s.reader.End(), 258u);
    EXPECT_EQ(s.cacher.GetLockCount(), 0);
}

TEST(CachedReader, ReadsPastTheWindowAreRefusedOnceWithZeros)
{
    LogCapture::Scope capture;
    SequenceReader s(64, 8, 16); // the object is bytes 8..23
    s.reader.SetPosition(23);
    UInt8 last = 0;
    s.reader.Read(last);
    EXPECT_EQ(last, s.data[23]);
    EXPECT_TRUE(LogCapture::Messages().empty());

    UInt8 beyond = 0xAA;
    s.reader.Read(beyond);
    EXPECT_EQ(beyond, 0);
    EXPECT_EQ(LogCapture::CountExactly(kCorrupted), 1);
    EXPECT_TRUE(s.reader.IsOutOfBounds());

    // Later reads, also positional ones inside the window, give zeros silently.
    UInt32 again = 0xFFFFFFFF;
    s.reader.Read(again);
    EXPECT_EQ(again, 0u);
    EXPECT_EQ(s.reader.ReadUInt32At(8), 0u);
    EXPECT_EQ(LogCapture::Messages().size(), 1u);
}

TEST(CachedReader, ObjectWindowCutsEveryBlockAtBothEnds)
{
    LogCapture::Scope capture;
    dynamic_array<UInt8> data = Sequence(1024);
    struct Case
    {
        UInt64 start, size, readAt;
        size_t width;
        bool ok;
    };
    // Windows starting and ending inside blocks; reads just in and just out.
    const Case cases[] = {
        { 100, 20, 116, 4, true },  { 100, 20, 117, 4, false }, { 100, 20, 96, 4, false },
        { 100, 400, 496, 4, true }, { 100, 400, 497, 4, false }, { 300, 300, 299, 1, false },
        { 300, 300, 599, 1, true }, { 300, 300, 600, 1, false },
        // A size whose window end wraps around is an empty window.
        { 300, ~UInt64(0) - 200, 300, 4, false },
    };
    for (const Case& c : cases)
    {
        LogCapture::Clear();
        MemoryCacheReader cacher(data);
        CachedReader reader;
        reader.InitRead(cacher, c.start, c.size);
        UInt8 bytes[8] = { 1, 1, 1, 1, 1, 1, 1, 1 };
        reader.ReadAt(c.readAt, bytes, c.width);
        if (c.ok)
        {
            EXPECT_EQ(memcmp(bytes, data.data() + c.readAt, c.width), 0) << c.start << " " << c.readAt;
            EXPECT_TRUE(LogCapture::Messages().empty());
        }
        else
        {
            EXPECT_EQ(bytes[0], 0) << c.start << " " << c.readAt;
            EXPECT_EQ(LogCapture::CountExactly(kCorrupted), 1) << c.start << " " << c.readAt;
        }
    }
}

TEST(CachedReader, InlineReadPastTheObjectEndMidBlockIsRefused)
{
    LogCapture::Scope capture;
    SequenceReader s(256, 10, 6);
    UInt32 a = 0;
    UInt32 b = 0x12345678;
    s.reader.Read(a);
    s.reader.Read(b); // 2 bytes left in the object
    EXPECT_EQ(b, 0u);
    EXPECT_EQ(LogCapture::CountExactly(kCorrupted), 1);
}

TEST(CachedReader, AlignRoundsTheStreamPositionUp)
{
    dynamic_array<UInt8> data = Sequence(64);
    const UInt64 cases[][2] = { { 4, 4 }, { 5, 8 }, { 6, 8 }, { 7, 8 }, { 8, 8 } };
    for (const auto& c : cases)
    {
        MemoryCacheReader cacher(data);
        CachedReader reader;
        reader.InitRead(cacher, 0, data.size());
        reader.SetPosition(c[0]);
        reader.Align();
        EXPECT_EQ(reader.GetPosition(), c[1]) << c[0];
    }
}

TEST(CachedReader, BulkReadCopiesWholeBlocksDirectly)
{
    dynamic_array<UInt8> data = Sequence(1024);
    CountingReader cacher(data.data(), data.size());
    CachedReader reader;
    reader.InitRead(cacher, 0, data.size());
    dynamic_array<UInt8> out(896, kMemTempAlloc);
    reader.ReadBulk(out.data(), 896); // three and a half blocks
    EXPECT_EQ(cacher.directReads, (std::vector<UInt64>{ 768 }));
    EXPECT_EQ(memcmp(out.data(), data.data(), 896), 0);
    EXPECT_EQ(reader.GetPosition(), 896u);

    // From the middle of a block: the rest of the block first.
    reader.SetPosition(10);
    reader.ReadBulk(out.data(), 600);
    EXPECT_EQ(memcmp(out.data(), data.data() + 10, 600), 0);
    EXPECT_EQ(reader.GetPosition(), 610u);
}

TEST(CachedReader, SkipAndPositionalReads)
{
    SequenceReader s(600);
    s.reader.Skip(300);
    EXPECT_EQ(s.reader.GetPosition(), 300u);
    EXPECT_EQ(s.reader.ReadUInt16At(255), ValueAt<UInt16>(s.data, 255));
    EXPECT_EQ(s.reader.ReadSInt64At(508), ValueAt<SInt64>(s.data, 508));
    EXPECT_EQ(s.reader.GetPosition(), 516u);
    EXPECT_EQ(s.reader.ReadByteAt(3), s.data[3]);
}

TEST(CachedWriter, AlignWritesZerosAndCompletionFixesTheLength)
{
    dynamic_array<UInt8> out(kMemTempAlloc);
    MemoryCacheWriter cacher(out);
    CachedWriter writer;
    writer.InitWrite(cacher);
    const char text[5] = { 'a', 'b', 'c', 'd', 'e' };
    writer.Write(text, 5);
    writer.Align();
    EXPECT_EQ(writer.GetPosition(), 8u);
    writer.CompleteWriting();
    ASSERT_EQ(out.size(), 8u);
    EXPECT_EQ(out[5], 0);
    EXPECT_EQ(out[7], 0);

    dynamic_array<UInt8> empty(kMemTempAlloc);
    MemoryCacheWriter emptyCacher(empty);
    CachedWriter emptyWriter;
    emptyWriter.InitWrite(emptyCacher);
    EXPECT_TRUE(emptyWriter.CompleteWriting());
    EXPECT_EQ(empty.size(), 0u);
}

TEST(CachedReader, WindowLargerThanTheStoreStopsAtTheStoreEnd)
{
    LogCapture::Scope capture;
    SequenceReader s(300, 250, 200);
    dynamic_array<UInt8> out(100, static_cast<UInt8>(1), kMemTempAlloc);
    s.reader.ReadBulk(out.data(), 50);
    EXPECT_EQ(memcmp(out.data(), s.data.data() + 250, 50), 0);
    EXPECT_TRUE(LogCapture::Messages().empty());
    s.reader.ReadBulk(out.data(), 8); // past the store, inside the window
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(LogCapture::CountExactly(kCorrupted), 1);
    EXPECT_EQ(s.reader.End(), 300u);
    EXPECT_EQ(s.cacher.GetLockCount(), 0);
}

}  // namespace cache_tests
