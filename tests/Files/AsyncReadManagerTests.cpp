/*
 * Exercises the asynchronous file reader, the data folder paths and the stored form of
 * StreamedResource. The reader tests write real files to a temporary folder, fill a command with
 * Prepare, then either queue it with Request and wait in SyncRequest, or read on the calling
 * thread with ReadImmediately. The outcome arrives in the command's atomic status, so command and
 * buffer must stay alive until the wait returns. The StreamedResource tests need no fixture: they
 * write to memory and read back, first as a plain stream and then through a type tree.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/DataFolders.h"
#include "Runtime/Files/StreamedResource.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SafeReadConverters.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/LocalFileSystem.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/StoredForm.h"
#include "tests/Support/TempFolder.h"

namespace
{
class AsyncReadTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_Folder.path().empty());
        LogCapture::Begin();
        CreateFileSystem();
        CreateAsyncReadManager();
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the manager keeps files open in its cache, so it goes before the
        // file system.
        ReleaseAsyncReadManager();
        DestroyFileSystem();
        LogCapture::End();
    }

    // Writes the content in binary mode, so the bytes on disk are exactly those given, and returns
    // the full path, which is also the name the cache queries take.
    core::string MakeFile(const std::string& name, const std::string& content)
    {
        const std::string path = m_Folder / name;
        FILE* f = fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        fwrite(content.data(), 1, content.size(), f);
        fclose(f);
        return core::string(path.c_str());
    }

    // Fills in the request only; status and cancelled keep what the command already holds. The
    // buffer is borrowed: it must have room for size bytes and outlive the read.
    static void Prepare(AsyncReadCommand& c, const core::string& path, void* buffer, uint64_t size, uint64_t offset)
    {
        c.fileName = path;
        c.buffer = buffer;
        c.size = size;
        c.offset = offset;
    }

    TempFolder m_Folder{ "async" };
};
}

TEST_F(AsyncReadTest, RequestsCompleteInQueueOrder)
{
    const core::string a = MakeFile("a.bin", "0123456789");
    const core::string b = MakeFile("b.bin", "abcdefghij");
    const int kCount = 64;
    // Held by pointer so that a command keeps its address while the vector grows; the reader still
    // uses queued ones after Request has returned.
    std::vector<std::unique_ptr<AsyncReadCommand> > commands;
    // Sized in full before the first request, since the commands point into these strings.
    std::vector<std::string> buffers(kCount, std::string(4, '\0'));
    for (int i = 0; i < kCount; ++i)
    {
        commands.emplace_back(new AsyncReadCommand());
        // Offsets run from 0 to 6, so four bytes always fit in the ten-byte files. Request 9, for
        // example, reads b at offset 2 and expects "cdef".
        Prepare(*commands.back(), i % 2 ? b : a, &buffers[i][0], 4, static_cast<uint64_t>(i % 7));
        GetAsyncReadManager().Request(*commands.back());
    }
    GetAsyncReadManager().SyncRequest(*commands.back());
    // Read first queued, first: every earlier request is finished too.
    for (int i = 0; i < kCount; ++i)
    {
        EXPECT_EQ(AsyncReadCommand::kCompleted, commands[i]->status.load()) << i;
        const std::string& source = i % 2 ? "abcdefghij" : "0123456789";
        EXPECT_EQ(source.substr(static_cast<size_t>(i % 7), 4), buffers[i]) << i;
    }
    // The 64 reads alternate between two files, yet each is opened once because both stay in the
    // cache.
    EXPECT_EQ(2, GetAsyncReadManager().GetFileOpenCount());
}

TEST_F(AsyncReadTest, FailuresCompleteWithStatusTwo)
{
    const core::string small = MakeFile("small.bin", "12345");
    char buffer[16];
    struct Case
    {
        const char* what;
        core::string path;
        uint64_t size;
        uint64_t offset;
        // Copied to the command before it is queued, so the reader is certain to find the request
        // already cancelled.
        uint32_t cancelled;
        bool immediately;
    };
    const core::string missing((m_Folder / "missing.bin").c_str());
    // The small file has five bytes. Eight from the start are too many, and so are four from
    // offset 3, which would end at 7: a read that starts inside the file but cannot be filled
    // fails as a whole.
    const Case cases[] = {
        { "missing file", missing, 4, 0, 0, false },
        { "past the end", small, 8, 0, 0, false },
        { "cancelled", small, 2, 0, 1, false },
        { "missing file, on the calling thread", missing, 4, 0, 0, true },
        { "past the end, on the calling thread", small, 4, 3, 0, true },
    };
    for (const Case& c : cases)
    {
        // Each case starts with an empty log, so a message from an earlier missing file cannot
        // satisfy the check below.
        LogCapture::Clear();
        AsyncReadCommand command;
        Prepare(command, c.path, buffer, c.size, c.offset);
        command.cancelled = c.cancelled;
        if (c.immediately)
            GetAsyncReadManager().ReadImmediately(command);
        else
        {
            GetAsyncReadManager().Request(command);
            GetAsyncReadManager().SyncRequest(command);
        }
        EXPECT_EQ(AsyncReadCommand::kFailed, command.status.load()) << c.what;
        if (c.path == missing)
        {
            EXPECT_TRUE(LogCapture::Contains((std::string("Could not open file ") + missing.c_str() + " for read").c_str())) << c.what;
        }
    }
    // A short read leaves the file cached; a failed open leaves no slot.
    EXPECT_TRUE(GetAsyncReadManager().IsFileCached(small));
    EXPECT_FALSE(GetAsyncReadManager().IsFileCached(missing));

    // The failed reads must not spoil the cached file: reading exactly its five bytes still
    // succeeds.
    AsyncReadCommand good;
    Prepare(good, small, buffer, 5, 0);
    GetAsyncReadManager().ReadImmediately(good);
    EXPECT_EQ(AsyncReadCommand::kCompleted, good.status.load());
    EXPECT_EQ(0, memcmp(buffer, "12345", 5));
    GetAsyncReadManager().SyncRequest(good); // not queued: returns at once
}

TEST_F(AsyncReadTest, OpenFileCacheKeepsTenFiles)
{
    std::vector<core::string> paths;
    for (int i = 0; i < 11; ++i)
        paths.push_back(MakeFile("f" + std::to_string(i), "data"));
    char buffer[4];
    for (int round = 0; round < 2; ++round)
    {
        AsyncReadCommand c;
        Prepare(c, paths[0], buffer, 4, 0);
        GetAsyncReadManager().ReadImmediately(c);
    }
    EXPECT_EQ(1, GetAsyncReadManager().GetFileOpenCount()); // the same file twice opens once
    // File 0 holds one slot and files 1 to 9 fill the other nine, so file 10 is the one that
    // forces a slot to be given up.
    for (int i = 1; i < 11; ++i)
    {
        AsyncReadCommand c;
        Prepare(c, paths[i], buffer, 4, 0);
        GetAsyncReadManager().ReadImmediately(c);
        EXPECT_EQ(AsyncReadCommand::kCompleted, c.status.load());
    }
    // The eleventh file took the least recently used slot: the first file's.
    EXPECT_FALSE(GetAsyncReadManager().IsFileCached(paths[0]));
    for (int i = 1; i < 11; ++i)
        EXPECT_TRUE(GetAsyncReadManager().IsFileCached(paths[i])) << i;

    GetAsyncReadManager().CloseCachedFile(paths[5]);
    EXPECT_FALSE(GetAsyncReadManager().IsFileCached(paths[5]));
}

TEST_F(AsyncReadTest, RequestsAfterShutdownFailAtOnce)
{
    const core::string path = MakeFile("late.bin", "late");
    char buffer[4];
    // Once stopped, nothing takes requests from the queue, so Request itself has to mark the
    // command failed; otherwise SyncRequest would wait forever. TearDown still releases the
    // manager, so releasing after a stop has to work too.
    GetAsyncReadManager().Stop();
    AsyncReadCommand command;
    Prepare(command, path, buffer, 4, 0);
    GetAsyncReadManager().Request(command);
    EXPECT_EQ(AsyncReadCommand::kFailed, command.status.load());
    GetAsyncReadManager().SyncRequest(command); // must not block
}

// Requests made from other threads while the reader stops: each one ends
// completed or failed and its wait returns, whichever side of the stop it
// was queued on. Each thread goes on until its requests fail.
TEST_F(AsyncReadTest, RequestsRacingTheShutdownAllEnd)
{
    // As long as the buffer the threads read into, so a read is not failed for being short and a
    // failure points to the stop.
    const core::string path = MakeFile("race.bin", std::string(64, 'r'));
    enum { kThreads = 4 };
    std::atomic<int> completed{ 0 }, failed{ 0 }, other{ 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            char buffer[64];
            for (;;)
            {
                // A new command for each round, on the thread's own stack. It may go out of scope
                // only because SyncRequest does not return until the request has ended.
                AsyncReadCommand command;
                Prepare(command, path, buffer, sizeof(buffer), 0);
                GetAsyncReadManager().Request(command);
                GetAsyncReadManager().SyncRequest(command);
                const uint32_t status = command.status.load();
                if (status == AsyncReadCommand::kFailed)
                {
                    failed.fetch_add(1);
                    return;
                }
                (status == AsyncReadCommand::kCompleted ? completed : other).fetch_add(1);
            }
        });
    // The stop waits for 100 finished reads, so that it meets a queue in use and not threads that
    // have yet to start.
    while (completed.load() < 100)
        std::this_thread::yield();
    GetAsyncReadManager().Stop();
    for (std::thread& t : threads)
        t.join();
    // A thread leaves its loop at its first failure, so there is one failure per thread. A status
    // counted in other would mean that a wait returned before its request had ended.
    EXPECT_EQ(kThreads, failed.load());
    EXPECT_EQ(0, other.load());
}

// A queued request cancelled by another thread ends once: failed without
// its bytes when the reader took it after the cancel, read otherwise.
TEST_F(AsyncReadTest, RequestsCancelledFromOtherThreadsEnd)
{
    const core::string path = MakeFile("c.bin", std::string(4096, 'c'));
    // Whether the cancel or the reader comes first is up to timing, so the race is run many times
    // and both outcomes are accepted.
    for (int i = 0; i < 50; ++i)
    {
        // Zeroed so that a request which failed through the cancel can be told from one that had
        // its bytes written.
        std::vector<char> buffer(4096, 0);
        AsyncReadCommand command;
        Prepare(command, path, buffer.data(), buffer.size(), 0);
        GetAsyncReadManager().Request(command);
        std::thread canceller([&] { command.cancelled = 1; });
        canceller.join();
        GetAsyncReadManager().SyncRequest(command);
        const uint32_t status = command.status.load();
        ASSERT_TRUE(status == AsyncReadCommand::kCompleted || status == AsyncReadCommand::kFailed) << status;
        // The last byte is checked because it is set only if the read reached the end of the
        // buffer.
        EXPECT_EQ(status == AsyncReadCommand::kCompleted ? 'c' : 0, buffer[4095]) << i;
    }
}

// The wait is made on a thread that did not queue the request. If completion did not wake it, or
// were missed because it came before the wait began, the join would hang.
TEST_F(AsyncReadTest, WaitersOnOtherThreadsWake)
{
    const core::string path = MakeFile("w.bin", std::string(4096, 'x'));
    std::vector<char> buffer(4096);
    AsyncReadCommand command;
    Prepare(command, path, buffer.data(), buffer.size(), 0);
    GetAsyncReadManager().Request(command);
    std::thread waiter([&] { GetAsyncReadManager().SyncRequest(command); });
    waiter.join();
    EXPECT_EQ(AsyncReadCommand::kCompleted, command.status.load());
}

namespace
{
// The answer CachesFolder gives. It is a global because the function handed to
// SetPersistentDataFolderPathFunction is a plain one and cannot capture a local.
core::string s_CachesFolder;
core::string CachesFolder() { return s_CachesFolder; }
}

TEST_F(AsyncReadTest, DataFolders)
{
    SetApplicationPath((m_Folder / "Game.app").c_str());
    const core::string data = GetDataFolderPath();
    const core::string contents = GetApplicationContentsPath();
    // The setting outlives the test, so it is emptied as soon as both paths have been taken. The
    // streaming-assets check further down compares two calls made under the same setting.
    SetApplicationPath("");
    EXPECT_FALSE(contents.empty());
    EXPECT_EQ(contents + "/Data", data);
    EXPECT_EQ(GetDataFolderPath() + "/Raw", GetStreamingAssetsPath());
    EXPECT_EQ(core::string("Shared"), GetSharedDataFolder());

    // The persistent-data folder comes from its own function (on Linux the
    // data folder with the company and product folders), made on demand.
    SetPersistentDataFolderPathFunction(&CachesFolder);
    // The function is asked again on each call: the results below follow this variable as it
    // changes, and an empty folder gives an empty path.
    s_CachesFolder = core::string();
    EXPECT_EQ(core::string(), GetPersistentDataPath());
    s_CachesFolder = AppFolderIn(core::string((m_Folder / "Data").c_str()), "Company", "Product");
    EXPECT_EQ(core::string((m_Folder / "Data/Company/Product").c_str()), s_CachesFolder);
    EXPECT_EQ(s_CachesFolder, GetPersistentDataPath()); // created with its parents
    struct stat st;
    EXPECT_EQ(0, stat(s_CachesFolder.c_str(), &st));
    EXPECT_EQ(s_CachesFolder, GetPersistentDataPath()); // exists now
    s_CachesFolder = core::string((std::string(MakeFile("plain", "x").c_str()) + "/below").c_str());
    EXPECT_EQ(core::string(), GetPersistentDataPath()); // a file stands in the way
    // Taken out again so that later tests do not get this test's folder.
    SetPersistentDataFolderPathFunction(nullptr);
    // Names that would leave their folder stay inside it.
    EXPECT_EQ(core::string("/base/_../a_b"), AppFolderIn("/base", "..", "a/b"));
    // Empty names are replaced by defaults, but an empty base gives an empty path and not one that
    // starts at the root, such as "/C/P".
    EXPECT_EQ(core::string("/base/DefaultCompany/DefaultProduct"), AppFolderIn("/base", "", ""));
    EXPECT_EQ(core::string(), AppFolderIn("", "C", "P"));
}

TEST(StreamedResource, EqualityAndPlainStream)
{
    StreamedResource a;
    a.m_Source = "archive:/CAB-1/CAB-1.resS";
    a.m_Offset = 64;
    a.m_Size = 1000;
    StreamedResource b = a;
    EXPECT_TRUE(a == b);
    // One field differs at a time, first the size and then the source, so each is shown to count
    // in the comparison by itself.
    b.m_Size = 999;
    EXPECT_FALSE(a == b);
    b = a;
    b.m_Source = "archive:/CAB-1/CAB-2.resS";
    EXPECT_TRUE(a != b);

    dynamic_array<UInt8> data(kMemTempAlloc);
    {
        // The write is completed, and writer and cacher are gone, before the size of data is
        // checked.
        MemoryCacheWriter cacher(data);
        BinaryStreamWriter writer;
        writer.GetCachedWriter().InitWrite(cacher);
        writer.Transfer(a, "m_Resource");
        writer.GetCachedWriter().CompleteWriting();
    }
    // Path (length, 25 bytes, 3 zero bytes), offset and size as 64-bit values.
    ASSERT_EQ(4u + 28u + 16u, data.size());
    StreamedResource c;
    {
        MemoryCacheReader cacher(data);
        BinaryStreamReader reader;
        reader.GetCachedReader().InitRead(cacher, 0, data.size());
        reader.Transfer(c, "m_Resource");
        reader.GetCachedReader().End();
    }
    EXPECT_TRUE(a == c);
}

namespace
{
// A class that stores a resource, as an asset does.
struct ResourceOwner
{
    StreamedResource m_Resource;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(m_Resource, "m_Resource"); }
};

// The resource as an older file may hold it: a 32-bit offset and no size.
struct NarrowResource
{
    core::string m_Source;
    UInt32 m_Offset = 0;
    DECLARE_SERIALIZE_NO_PPTR(NarrowResource)
};
template<class TransferFunction>
void NarrowResource::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Source, "m_Source", kHideInEditorMask);
    transfer.Transfer(m_Offset, "m_Offset", kHideInEditorMask);
}
struct NarrowOwner
{
    NarrowResource m_Resource;
    // Stores the field under the type name StreamedResource, so the tree looks like an older form
    // of that class and the reader matches its fields by name instead of meeting an unrelated
    // type.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.TransferWithTypeString(m_Resource, "m_Resource", "StreamedResource"); }
};
}

// Checks the shape of the written tree, then reads twice through trees: bytes in the other byte
// order with the current layout, and an older, narrower layout that needs conversion.
TEST(StreamedResource, TypeTreeAndConvertingReads)
{
    ResourceOwner owner;
    TypeTree tree;
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    WriteWithTypeTree(owner, "Owner", tree, bytes);
    TypeTreeIterator resource = tree.Root().Children();
    EXPECT_STREQ("m_Resource", resource.Name());
    EXPECT_STREQ("StreamedResource", resource.Type());
    const struct
    {
        const char* name;
        const char* type;
        // A string has no fixed size, which the tree gives as -1.
        SInt32 byteSize;
    } fields[] = { { "m_Source", "string", -1 }, { "m_Offset", "UInt64", 8 }, { "m_Size", "UInt64", 8 } };
    TypeTreeIterator field = resource.Children();
    for (const auto& f : fields)
    {
        ASSERT_FALSE(field.IsNull()) << f.name;
        EXPECT_STREQ(f.name, field.Name());
        EXPECT_STREQ(f.type, field.Type());
        // The alignment flags are masked off because they differ between the fields: the string is
        // padded and the two numbers are not. What is left must be the same for all three.
        EXPECT_EQ(1u, field.MetaFlags() & ~static_cast<UInt32>(kAlignBytesFlag | kAnyChildUsesAlignBytesFlag)) << f.name;
        EXPECT_EQ(f.byteSize, field.ByteSize()) << f.name;
        field = field.Next();
    }
    EXPECT_TRUE(field.IsNull());
    // Below m_Source lies its Array node, whose children are the length and then the element;
    // hence the Next() to reach the char.
    TypeTreeIterator text = resource.Children().Children();
    EXPECT_STREQ("Array", text.Name());
    EXPECT_STREQ("char", text.Children().Next().Type());
    EXPECT_STREQ("data", text.Children().Next().Name());
    EXPECT_NE(0u, text.MetaFlags() & kAlignBytesFlag); // aligned after the bytes

    // A stream of the other byte order: the length and both 64-bit values
    // are swapped.
    const UInt8 swapped[] = { 0, 0, 0, 5, 'a', '.', 'r', 'e', 's', 0, 0, 0,
                              0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                              0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88 };
    // The tree written above is used again, as only the byte order differs. The bytes are a length
    // of 5, five characters, three zeros to round 9 up to 12, and two 8-byte values.
    bytes.clear();
    for (UInt8 b : swapped)
        bytes.push_back(b);
    ResourceOwner read;
    EXPECT_TRUE(ReadValueThroughTypeTree(tree, bytes, read, "Owner", kSwapEndianess));
    EXPECT_STREQ("a.res", read.m_Resource.m_Source.c_str());
    // No two bytes are alike, so a wrong swap shows: swapping each 32-bit half by itself would
    // give 0x0506070801020304 on a little-endian machine.
    EXPECT_EQ(0x0102030405060708ull, read.m_Resource.m_Offset);
    EXPECT_EQ(0x1122334455667788ull, read.m_Resource.m_Size);

    // An older form: the 32-bit offset is widened, the missing size stays.
    RegisterBuiltinConverters();
    NarrowOwner narrow;
    narrow.m_Resource.m_Source = "old.res";
    // The top bit is set on purpose: widening it as a signed value would give 0xFFFFFFFFFFFFFFF0.
    narrow.m_Resource.m_Offset = 0xFFFFFFF0u;
    TypeTree narrowTree;
    dynamic_array<UInt8> narrowBytes(kMemTempAlloc);
    WriteWithTypeTree(narrow, "Owner", narrowTree, narrowBytes);
    // Neither zero nor the size left by the read before, so a reset of the field missing from the
    // older form would be noticed.
    read.m_Resource.m_Size = 77;
    EXPECT_TRUE(ReadValueThroughTypeTree(narrowTree, narrowBytes, read, "Owner"));
    EXPECT_STREQ("old.res", read.m_Resource.m_Source.c_str());
    EXPECT_EQ(0xFFFFFFF0ull, read.m_Resource.m_Offset);
    EXPECT_EQ(77u, read.m_Resource.m_Size);
    // Pairs with RegisterBuiltinConverters above, which the read from 32 to 64 bits relied on.
    TypeTreeReader::CleanupRegistries();
}
