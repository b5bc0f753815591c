/*
 * Checks the small types that file access is built from: entries that bind a path to a handler,
 * accessors that open and close them, and lists that collect enumeration results. Entries look up
 * their handler in the process-wide file system when they are built, so each test runs between
 * CreateFileSystem and DestroyFileSystem. The cases concentrate on limits and lifetimes: overlong
 * paths, copied entries, repeated opens and closes, and growing lists.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/LocalFileSystem.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem.h"
#include "tests/AssetBundles/ArchiveTestSupport.h"
#include "tests/Support/LogCapture.h"

using namespace testsupport;

namespace
{
class FileEntryTest : public ::testing::Test
{
protected:
    void SetUp() override { CreateFileSystem(); }
    void TearDown() override { DestroyFileSystem(); }
    TempFolder m_Folder;
};

TEST_F(FileEntryTest, PathsTooLongToStoreLeaveTheEntryUnbound)
{
    // A path of exactly kMaxFilePathLength characters still fits, so the stored array has room for
    // the terminator beyond that length.
    std::string fits(kMaxFilePathLength, 'a');
    FileEntryData ok(fits.c_str());
    EXPECT_TRUE(ok.handler != nullptr);
    EXPECT_EQ(strlen(ok.path), size_t(kMaxFilePathLength));

    // A cut path could name another file: nothing may act on it.
    LogCapture::Scope log;
    std::string tooLong = m_Folder.path() + "/" + std::string(1500, 'b');
    FileEntryData entry(tooLong.c_str());
    EXPECT_EQ(entry.handler, nullptr);
    EXPECT_EQ(entry.fileHandler, nullptr);
    EXPECT_EQ(std::string(entry.path), tooLong.substr(0, kMaxFilePathLength));
    EXPECT_EQ(entry.error, kFileErrorFailed);
    EXPECT_FALSE(LogCapture::Entries().empty());
    FileAccessor accessor;
    EXPECT_FALSE(accessor.Open(tooLong.c_str(), kFileWrite));
    EXPECT_FALSE(DeleteFileEntry(entry, true));
    EXPECT_FALSE(GetFileSystem()->Delete(tooLong.c_str(), true));
    EXPECT_FALSE(LockFileEntry(entry, kFileLockExclusive, nullptr));
}

TEST_F(FileEntryTest, BackslashesBecomeSlashesAndCopiesKeepTheBinding)
{
    FileEntryData entry("a\\b\\c.txt");
    EXPECT_STREQ(entry.path, "a/b/c.txt");
    EXPECT_STREQ(entry.handler->GetName(), "Local");
    entry.error = 14;
    // The entry's own address serves as a non-null handle. A copy must take over the binding but
    // not the error or the open handle, or two entries would claim one open file.
    entry.handle = &entry;
    FileEntryData copy(entry);
    EXPECT_EQ(copy.handler, entry.handler);
    EXPECT_EQ(copy.error, 0);
    EXPECT_EQ(copy.handle, nullptr);
    FileEntryData assigned;
    assigned = entry;
    EXPECT_EQ(assigned.fileHandler, entry.fileHandler);
    EXPECT_EQ(assigned.handle, nullptr);
    // Cleared by hand, since this handle did not come from an open.
    entry.handle = nullptr;
}

TEST_F(FileEntryTest, AccessorCloseAndIFileEntriesServeOneCycle)
{
    FileAccessor never;
    // Closing an accessor that was never opened counts as success, unlike the second close below,
    // which fails.
    EXPECT_TRUE(never.Close());

    // The file is handed over to the entry and goes away with the accessor's close, so the test
    // does not delete it.
    MemoryFile* file = VELMO_NEW(MemoryFile, kMemFile, kMemFile, nullptr, kFileReadWrite);
    FileEntryData entry = MakeIFileEntry(kMemFile, file, true);
    EXPECT_EQ(entry.handler, nullptr);
    FileAccessor accessor;
    ASSERT_TRUE(accessor.Open(entry, kFileReadWrite));
    uint64_t n = 0;
    ASSERT_TRUE(accessor.Write(6, "abcdef", &n));
    // Overwrites two bytes at offset 2, turning "abcdef" into "abXYef" with the size still 6. The
    // zeroed 8-byte buffer supplies the terminator for the comparison.
    ASSERT_TRUE(accessor.WriteAt(2, 2, "XY", &n));
    char buf[8] = {};
    ASSERT_TRUE(accessor.ReadAt(0, 6, buf, &n));
    EXPECT_STREQ(buf, "abXYef");
    EXPECT_EQ(accessor.Size(), 6u);
    EXPECT_TRUE(accessor.Close());
    // The adapter and its file are gone.
    EXPECT_FALSE(accessor.Close());
    EXPECT_FALSE(accessor.Read(1, buf, &n));
}

// Counts this process's open descriptors by the links in /proc/self/fd. The descriptor used for
// the listing is counted too, but equally in both calls, so comparing two results is sound.
size_t OpenDescriptorCount()
{
    size_t count = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        count += e.is_symlink() ? 1 : 0;
    return count;
}

TEST_F(FileEntryTest, OpeningAnOpenAccessorAgainClosesTheFirstFile)
{
    std::string a = m_Folder.path() + "/a.txt", b = m_Folder.path() + "/b.txt";
    ASSERT_TRUE(WriteWholeFile(a, std::string("first")));
    ASSERT_TRUE(WriteWholeFile(b, std::string("second")));
    size_t before = OpenDescriptorCount();
    {
        FileAccessor accessor;
        ASSERT_TRUE(accessor.Open(a.c_str(), kFileRead));
        ASSERT_TRUE(accessor.Open(b.c_str(), kFileRead));
        char buf[8] = {};
        uint64_t n = 0;
        ASSERT_TRUE(accessor.ReadAt(0, 6, buf, &n));
        EXPECT_STREQ(buf, "second");
    }
    EXPECT_EQ(OpenDescriptorCount(), before);

    // An adapter entry serves one cycle: opened again, it stays the same open file.
    MemoryFile* file = VELMO_NEW(MemoryFile, kMemFile, kMemFile, nullptr, kFileReadWrite);
    FileEntryData entry = MakeIFileEntry(kMemFile, file, true);
    FileAccessor accessor;
    ASSERT_TRUE(accessor.Open(entry, kFileReadWrite));
    uint64_t n = 0;
    ASSERT_TRUE(accessor.Write(3, "abc", &n));
    ASSERT_TRUE(accessor.Open(entry, kFileReadWrite));
    EXPECT_EQ(accessor.Size(), 3u);
    EXPECT_TRUE(accessor.Close());
}

TEST_F(FileEntryTest, EnumerationFiltersTestTheLastComponent)
{
    // Bit 64 skips temporary files, 32 skips dot names, CVS and tilde names, 16 skips directories,
    // and 2 skips hidden files. Bit 8 skips files, but when hiddenAware is set it spares hidden
    // ones: ".f" stays with true and is skipped with false.
    struct
    {
        const char* name;
        bool directory;
        int filters;
        bool hiddenAware;
        bool skipped;
    } cases[] = {
        {"a.TMP", false, 64, true, true}, {"x.tmp", true, 64, true, false}, {".git", true, 32, true, true},
        {"CVS", true, 32, true, true},    {"notes~", false, 32, true, true}, {"notes", false, 32, true, false},
        {".h", false, 2, true, true},     {".h", true, 2, true, false},     {"f", false, 8, true, true},
        {".f", false, 8, true, false},    {".f", false, 8, false, true},    {"d", true, 16, false, true},
        {"d", true, 0, true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsFilteredEntryName(c.name, c.directory, c.filters, c.hiddenAware), c.skipped) << c.name << " " << c.filters;
}

TEST_F(FileEntryTest, ListsKeepRecordsInPlaceAcrossBlocks)
{
    FileEntryInfoList list(kMemDynamicArray);
    // The address of the first record must stay valid through 100 more appends. This empty record
    // takes index 0, so "p99" is found at index 100.
    const FileEntryInfo* first = &list.Append();
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(list.Append(("p" + std::to_string(i)).c_str(), false, false, DateTime()));
    EXPECT_EQ(list.size(), 101u);
    EXPECT_EQ(&list[0], first);
    EXPECT_STREQ(list[100].path, "p99");
    LogCapture::Scope log;
    // A path too long for a record is refused and logged, and the list does not grow.
    EXPECT_FALSE(list.Append(std::string(1100, 'x').c_str(), false, false, DateTime()));
    EXPECT_EQ(list.size(), 101u);
}
} // namespace
