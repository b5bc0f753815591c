/*
 * Checks block-wise and direct reads of a file through FileCacherRead, with real files on disk.
 * Files are filled from ByteAt, so HoldsFileBytes can tell from a position alone what a buffer
 * must hold, and no copy of the contents is kept. The tests go from block limits and the reuse of
 * the two slots to read-ahead, ranges over several blocks, failed reads and pinned blocks. Locked
 * blocks are unlocked again even when the lock gave null. The last test covers the factory that
 * opens a store for a serialized file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Persistent/FileCacherRead.h"
#include "Runtime/Persistent/SerializedFile.h"
#include "Runtime/Serialize/CachedReader.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "tests/Persistent/PersistentTestSupport.h"

namespace
{
const UInt64 kBlock = 256;

// The first term repeats after 256 bytes, as 131 * 256 is a multiple of 256, so alone it would
// make the blocks equal. The second adds 17 per block: bytes 0, 256 and 512 are 0, 17 and 34.
UInt8 ByteAt(size_t i)
{
    // Differs between blocks, so a block read from the wrong offset shows.
    return static_cast<UInt8>(i * 131 + (i >> 8) * 17);
}

class FileCacherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The file system comes up before the read manager and goes down after it in TearDown.
        CreateFileSystem();
        CreateAsyncReadManager();
        ASSERT_FALSE(m_Folder.path().empty());
    }
    void TearDown() override
    {
        ReleaseAsyncReadManager();
        DestroyFileSystem();
    }

    // Returns the path of a file of `size` pattern bytes. Calls with the same name write the same
    // file anew, since "wb" empties it first, and size 0 leaves an empty file.
    core::string MakeFile(size_t size, const char* name = "data.bin")
    {
        std::string path = m_Folder / name;
        FILE* f = fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        for (size_t i = 0; i < size; ++i)
            fputc(ByteAt(i), f);
        fclose(f);
        return core::string(path.c_str());
    }

    static bool HoldsFileBytes(const UInt8* data, size_t position, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
            if (data[i] != ByteAt(position + i))
                return false;
        return true;
    }

    TempFolder m_Folder{ "cacher" };
};
}

TEST_F(FileCacherTest, BlocksStopAtTheEndOfTheFile)
{
    struct Case
    {
        size_t fileSize;
        int block;
        size_t length; // 0: no block
    };
    // 1000 bytes are three full blocks and 232 bytes, so block 3 is short and block 4, at 1024,
    // starts past the end. In a file of 1024 bytes block 3 is full and block 4 starts exactly at
    // the end.
    const Case cases[] = {
        { 1000, 0, 256 }, { 1000, 2, 256 }, { 1000, 3, 232 }, { 1000, 4, 0 }, { 1024, 3, 256 }, { 1024, 4, 0 },
        { 0, 0, 0 }, { 1000, -1, 0 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "file " << c.fileSize << " block " << c.block);
        FileCacherRead cacher(kMemSerialization, MakeFile(c.fileSize), kBlock, false);
        EXPECT_EQ(cacher.GetFileLength(), c.fileSize);
        EXPECT_EQ(cacher.GetCacheSize(), kBlock);
        UInt8* start = nullptr;
        UInt8* end = nullptr;
        cacher.LockCacheBlock(c.block, &start, &end);
        // For a refused block both pointers are null and their difference is 0, so one check
        // serves both outcomes.
        ASSERT_EQ(static_cast<size_t>(end - start), c.length);
        EXPECT_EQ(start == nullptr, c.length == 0);
        if (start)
        {
            EXPECT_TRUE(HoldsFileBytes(start, c.block * kBlock, c.length));
        }
        cacher.UnlockCacheBlock(c.block);
    }
}

TEST_F(FileCacherTest, LockedBlocksAreReadOnceAndTheirHandleClosedAtTheEnd)
{
    // The inner scope ends the cacher's life before the last check: the file stays cached in the
    // read manager while the cacher exists and must be released with it.
    core::string path = MakeFile(1000);
    {
        FileCacherRead cacher(kMemSerialization, path, kBlock, false);
        UInt8* first = nullptr;
        UInt8* end = nullptr;
        cacher.LockCacheBlock(1, &first, &end);
        cacher.UnlockCacheBlock(1);
        UInt8* again = nullptr;
        cacher.LockCacheBlock(1, &again, &end);
        cacher.UnlockCacheBlock(1);
        // The same address and a count of 1 show that an unlocked block stays in its slot and is
        // served from there.
        EXPECT_EQ(first, again);
        EXPECT_EQ(cacher.GetBlockReadCount(), 1u);
        EXPECT_TRUE(HoldsFileBytes(again, 256, 256));
        EXPECT_TRUE(GetAsyncReadManager().IsFileCached(cacher.GetPathName()));
    }
    EXPECT_FALSE(GetAsyncReadManager().IsFileCached(path));
}

TEST_F(FileCacherTest, ReadAheadFetchesTheNextBlockIntoTheOtherSlot)
{
    FileCacherRead cacher(kMemSerialization, MakeFile(1200), kBlock, true);
    UInt8* start = nullptr;
    UInt8* end = nullptr;
    cacher.LockCacheBlock(3, &start, &end);
    // Which slot takes block 3 is left open; the test finds it and expects block 4 in the other.
    // The count of 2 includes the block fetched ahead.
    const int slot3 = cacher.GetSlotBlock(0) == 3 ? 0 : 1;
    EXPECT_EQ(cacher.GetSlotBlock(1 - slot3), 4);
    EXPECT_EQ(cacher.GetBlockReadCount(), 2u);
    cacher.UnlockCacheBlock(3);

    cacher.LockCacheBlock(4, &start, &end);
    // Block 4 starts at 1024, which leaves 1200 - 1024 = 176 bytes.
    ASSERT_EQ(end - start, 176);
    EXPECT_TRUE(HoldsFileBytes(start, 1024, 176));
    // Block 4 is the last: nothing is fetched past it.
    EXPECT_EQ(cacher.GetBlockReadCount(), 2u);
    cacher.UnlockCacheBlock(4);

    // Reading the whole file block by block with read-ahead gives the file.
    std::vector<UInt8> all(1200);
    ReadFileCache(cacher, all.data(), 0, all.size());
    EXPECT_TRUE(HoldsFileBytes(all.data(), 0, all.size()));
}

TEST_F(FileCacherTest, RangesAcrossBlocksAndDirectReads)
{
    LogCapture::Scope capture;
    FileCacherRead cacher(kMemSerialization, MakeFile(1000), kBlock, false);
    struct Case
    {
        UInt64 position;
        UInt64 size;
    };
    // The first range takes 56 bytes of block 0, blocks 1 and 2 whole and 32 bytes of block 3. The
    // others are the whole file, its last byte, exactly one block, and nothing.
    const Case ranges[] = { { 200, 600 }, { 0, 1000 }, { 999, 1 }, { 256, 256 }, { 10, 0 } };
    for (const Case& c : ranges)
    {
        SCOPED_TRACE(testing::Message() << c.position << "+" << c.size);
        // The extra byte at the end must keep 0xEE, which shows a write past the requested size.
        // It also gives the empty range a buffer.
        std::vector<UInt8> viaBlocks(c.size + 1, 0xEE);
        ReadFileCache(cacher, viaBlocks.data(), c.position, c.size);
        EXPECT_TRUE(HoldsFileBytes(viaBlocks.data(), c.position, c.size));
        EXPECT_EQ(viaBlocks[c.size], 0xEE);
        std::vector<UInt8> direct(c.size + 1, 0xEE);
        cacher.DirectRead(direct.data(), c.position, c.size);
        EXPECT_TRUE(HoldsFileBytes(direct.data(), c.position, c.size));
        EXPECT_EQ(direct[c.size], 0xEE);
    }
    EXPECT_TRUE(LogCapture::Messages().empty());

    // Past the end: refused, logged, zeros.
    const Case outside[] = { { 900, 101 }, { 1000, 1 }, { 5000, 16 } };
    for (const Case& c : outside)
    {
        SCOPED_TRACE(testing::Message() << c.position << "+" << c.size);
        LogCapture::Clear();
        // Filled with 0xEE first, so the zeros expected below must have been written by the
        // refused read.
        std::vector<UInt8> direct(c.size, 0xEE);
        cacher.DirectRead(direct.data(), c.position, c.size);
        EXPECT_EQ(direct, std::vector<UInt8>(c.size, 0));
        EXPECT_TRUE(LogCapture::Contains("m_FileSize - position < size"));
    }
}

TEST_F(FileCacherTest, FailedReadsAreReportedAndGiveNoBytes)
{
    LogCapture::Scope capture;
    core::string path = MakeFile(1000);
    FileCacherRead cacher(kMemSerialization, path, kBlock, true);
    // The length was taken at construction; the file shrinks afterwards.
    ASSERT_EQ(truncate(path.c_str(), 300), 0);

    UInt8* start = nullptr;
    UInt8* end = nullptr;
    cacher.LockCacheBlock(0, &start, &end); // queues block 1, which now comes back short
    ASSERT_EQ(end - start, 256);
    cacher.UnlockCacheBlock(0);
    // The short read-ahead of block 1 stays silent until somebody locks that block.
    EXPECT_TRUE(LogCapture::Messages().empty());
    // Block 1 has 44 bytes left on disk and block 2 none. Asking for block 1 again shows that a
    // failed block is not kept as a good one: it gives null and logs anew.
    for (int block : { 1, 2, 1 })
    {
        SCOPED_TRACE(block);
        LogCapture::Clear();
        cacher.LockCacheBlock(block, &start, &end);
        EXPECT_EQ(start, nullptr);
        EXPECT_EQ(end, nullptr);
        cacher.UnlockCacheBlock(block);
        EXPECT_TRUE(LogCapture::Contains("Could not read 256 bytes at offset")) << block;
    }

    LogCapture::Clear();
    std::vector<UInt8> direct(400, 0xEE);
    // Bytes 200 to 599 lie within the remembered length of 1000, so the range is accepted and the
    // read itself fails. Even the 100 bytes still on disk come back as zeros.
    cacher.DirectRead(direct.data(), 200, direct.size());
    EXPECT_EQ(direct, std::vector<UInt8>(400, 0));
    EXPECT_TRUE(LogCapture::Contains("Could not read 400 bytes at offset 200"));

    // A cursor over the damaged range reads zeros, not stale block bytes.
    CachedReader reader;
    reader.InitRead(cacher, 0, 1000);
    std::vector<UInt8> bytes(600, 0xEE);
    reader.Read(bytes.data(), 250);
    // This read starts at 250 and crosses into block 1: 6 bytes come from block 0, and the 244
    // from the failed block are zeros.
    reader.Read(bytes.data() + 250, 250);
    EXPECT_TRUE(HoldsFileBytes(bytes.data(), 0, 256));
    EXPECT_EQ(std::vector<UInt8>(bytes.begin() + 256, bytes.begin() + 500), std::vector<UInt8>(244, 0));
    reader.End();
}

TEST_F(FileCacherTest, TwoPinnedBlocksAreNeverRefilled)
{
    LogCapture::Scope capture;
    FileCacherRead cacher(kMemSerialization, MakeFile(1000), kBlock, false);
    UInt8* a = nullptr;
    UInt8* b = nullptr;
    UInt8* c = nullptr;
    UInt8* end = nullptr;
    cacher.LockCacheBlock(0, &a, &end);
    cacher.LockCacheBlock(1, &b, &end);
    // Both slots are pinned, so the third block is refused, and the pointers already handed out
    // keep their bytes.
    cacher.LockCacheBlock(2, &c, &end);
    EXPECT_EQ(c, nullptr);
    EXPECT_TRUE(LogCapture::Contains("cannot be read while two other blocks are locked"));
    EXPECT_TRUE(HoldsFileBytes(a, 0, 256));
    EXPECT_TRUE(HoldsFileBytes(b, 256, 256));
    cacher.UnlockCacheBlock(2);
    cacher.UnlockCacheBlock(0);
    cacher.LockCacheBlock(2, &c, &end);
    EXPECT_EQ(c, a); // the unpinned slot is reused
    EXPECT_TRUE(HoldsFileBytes(c, 512, 256));
    EXPECT_TRUE(HoldsFileBytes(b, 256, 256));
    cacher.UnlockCacheBlock(2);
    cacher.UnlockCacheBlock(1);
}

TEST_F(FileCacherTest, SerializedFileStoreOpensOnlyFilesThatExist)
{
    core::string path = MakeFile(100);
    CacheReaderBase* store = CreateSerializedFileStore(kMemSerialization, path, 0, 0);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->GetCacheSize(), UInt64(kSerializedFileCacheBlockSize));
    EXPECT_EQ(store->GetFileLength(), 100u);
    // The caller owns the store and deletes it with the memory label it was created with.
    VELMO_DELETE(store, kMemSerialization);
    core::string missing = core::string((m_Folder / "missing.bin").c_str());
    EXPECT_EQ(CreateSerializedFileStore(kMemSerialization, missing, 0, 0), nullptr);
    // A folder exists but is no file, so it gives no store either.
    EXPECT_EQ(CreateSerializedFileStore(kMemSerialization, core::string(m_Folder.path().c_str()), 0, 0), nullptr);
}
